/*
 * Owns one native edit field through an opaque handle and passes each request on to the native
 * backend. The field has to be created before an edit can begin; without a field or a backend,
 * showing, hiding and moving do nothing. The destructor gives the field back.
 */
#include "gui/controls/text/CtrlPopupEditBox.h"

#include "gui/core/backend/NativeEditBox.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPopupEditBox, Ctrl)

namespace {
constexpr int kMinimumEditHeight = 14;
} // namespace

CtrlPopupEditBox::~CtrlPopupEditBox() { DestroyNativeEditBox(); }

bool CtrlPopupEditBox::CreateNativeEditBox(const TRect<int>& rect, CtrlRoot* root, bool password)
{
    m_root = root;
    m_password = password;
    if (INativeEditBoxes* boxes = GetNativeEditBoxes())
        m_nativeBox = boxes->Create(root, rect, nullptr, this, password);
    return m_nativeBox != nullptr;
}

void CtrlPopupEditBox::DestroyNativeEditBox()
{
    // The member is emptied before the backend call, so a second call, or one made during Destroy,
    // finds no field to destroy again.
    void* box = m_nativeBox;
    m_nativeBox = nullptr;
    if (box && GetNativeEditBoxes())
        GetNativeEditBoxes()->Destroy(box);
}

void CtrlPopupEditBox::BeginEdit(const TRect<int>& rect, const VFoundation::SString& text,
                                 const VObjectRef<CtrlStyle>& style, ICtrlListener* listener, bool sendOnFocusLost)
{
    m_sendOnFocusLost = sendOnFocusLost;
    if (m_nativeBox && GetNativeEditBoxes())
        GetNativeEditBoxes()->Show(m_nativeBox, AdjustEditRect(rect), style.Get(), VString(text), listener, m_password);
}

void CtrlPopupEditBox::EndEdit()
{
    if (m_nativeBox && GetNativeEditBoxes())
        GetNativeEditBoxes()->Hide(m_nativeBox);
}

bool CtrlPopupEditBox::IsHidden() const
{
    // Without a native field the answer is false, so false alone does not prove that an edit is
    // showing.
    return m_nativeBox && GetNativeEditBoxes() && GetNativeEditBoxes()->IsHidden(m_nativeBox);
}

void CtrlPopupEditBox::SetRect(const TRect<int>& rect)
{
    if (m_nativeBox && GetNativeEditBoxes())
        GetNativeEditBoxes()->SetRect(m_nativeBox, rect);
}

TRect<int> CtrlPopupEditBox::AdjustEditRect(const TRect<int>& rect)
{
    TRect<int> adjusted = rect;
    // An odd shortfall puts its extra pixel above: an 11-high box moves up by 2 and so gains 1
    // below.
    if (adjusted.h < kMinimumEditHeight) {
        // Integer division rounds toward zero: a 10-high box moves up by 2.
        adjusted.y += (adjusted.h - (kMinimumEditHeight + 1)) / 2;
        adjusted.h = kMinimumEditHeight;
    }
    // Only the left edge moves; the width stays, so x = -5 with width 50 becomes 0 to 50.
    if (adjusted.x < 0)
        adjusted.x = 0;
    return adjusted;
}

} // namespace VCtrl
