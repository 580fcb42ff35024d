/*
 * Draws a single-line text and lets the user edit it in a native edit box borrowed from the root.
 * A click leads through StartEdit and BeginNativeEdit, which installs this box's handlers on the
 * borrowed box and opens it over the control. The native box's events come back through those
 * handlers: a commit goes to CommitEdit, while a lost focus closes the edit and leaves the text
 * alone. EndEdit closes the edit from this side when the control is disabled, removed, reloaded or
 * destroyed, or when the root is resized. Drawing and the cache keys are both derived from the
 * stored text, the placeholder and the password flag.
 */
#include "gui/controls/text/CtrlTextBox.h"

#include <cmath>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/text/CtrlPopupEditBox.h"
#include "gui/controls/text/InsetBody.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/popups/ToolTipProvider.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/drawing/ShadowMap.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlTextBox, Ctrl)

namespace {

constexpr const char* kBullet = "\xE2\x80\xA2"; // U+2022

// Characters of UTF-8 text: every byte but the continuation bytes (10xxxxxx) starts one.
int CountCharacters(const SString& text)
{
    int count = 0;
    // "é" is stored as C3 A9: C3 & C0 gives C0 and is counted, A9 & C0 gives 80 and is skipped, so
    // the two bytes count as one character.
    for (const char c : text.Str()) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

} // namespace

CtrlTextBox::CtrlTextBox(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls)) {}

// The link is cleared before EndEdit, so that an event the native box sends while closing finds a
// null pointer instead of a half-destroyed control.
CtrlTextBox::~CtrlTextBox()
{
    *m_editLink = nullptr;
    // Also stops listening to the root's size changes.
    EndEdit();
}

VObjectRef<CtrlTextBox> CtrlTextBox::New() { return VObjectRef<CtrlTextBox>(new CtrlTextBox()); }

VObjectRef<CtrlStyle> CtrlTextBox::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, true);
    return style;
}

void CtrlTextBox::Serialize(SerializationNode* node, int direction)
{
    // EndEdit picks the native box by m_password, which the load below may change, so the edit has
    // to end while the flag still names the box that was opened.
    if (!VFoundation::IsSaving(direction))
        EndEdit();
    Ctrl::Serialize(node, direction);
    node->SerializeBoolAttribute("optSingleClickEdit", m_singleClickEdit, direction, true);
    node->SerializeBoolAttribute("optSendOnFocusLost", m_sendOnFocusLost, direction, true);
    node->SerializeBoolAttribute("optIsEditable", m_editable, direction, true);
    node->SerializeBoolAttribute("optIsPassword", m_password, direction, false);
    node->SerializeBoolAttribute("optSupportsDnD", m_supportsDnD, direction, true);
    node->SerializeAttribute("placeholder", m_placeholder, direction, SString());
}

// --- Editing ---

void CtrlTextBox::SetText(const VString& text)
{
    if (m_text == text)
        return;
    ReleaseDrawingCache();
    m_text = text;
    Invalidate();
}

void CtrlTextBox::StartEdit()
{
    if (GetRoot())
        BeginNativeEdit(GetAbsoluteBounds(), true);
}

// Does nothing without a root or when the root supplies no usable edit box. The handlers go in
// before BeginEdit because the native box is shared with the root's other text boxes, and its
// events must reach this one from the start.
void CtrlTextBox::BeginNativeEdit(const TRect<int>& rect, bool watchResize)
{
    CtrlRoot* root = GetRoot();
    if (!root)
        return;
    root->ShowToolTip(VString(), this, false, kToolTipBelowCentred);
    VObjectRef<Ctrl> box = root->GetPopupEditBox(m_password);
    auto* popup = dynamic_cast<CtrlPopupEditBox*>(box.Get());
    if (!popup)
        return;
    InstallEditHandlers(*popup);
    if (watchResize)
        root->AddListener(&m_resizedListener, CtrlEvent::eResized);
    popup->BeginEdit(rect, m_text, GetEffectiveStyle(), nullptr, m_sendOnFocusLost);
}

void CtrlTextBox::InstallEditHandlers(CtrlPopupEditBox& box)
{
    // The handlers hold a copy of the shared link and not the control itself. The link's slot
    // therefore stays valid after the control is gone, and each handler tests it for null before
    // use.
    const std::shared_ptr<CtrlTextBox*> link = m_editLink;
    box.SetEventHandler(CtrlEvent::eAction, [link](const CtrlEvent& event) {
        if (CtrlTextBox* self = *link) {
            VObjectRef<VString> text = event.GetValue().ToString();
            // An event value that yields no string is committed as an empty text.
            self->CommitEdit(text ? *text : VString());
        }
    });
    box.SetEventHandler(CtrlEvent::eFocusLost, [link](const CtrlEvent& event) {
        CtrlTextBox* self = *link;
        if (!self)
            return;
        // Listeners may let go of the control while the events below run, so it is held until the
        // handler is done.
        KeepAlive hold(self);
        if (CtrlRoot* root = self->GetRoot())
            root->EndPopupEdit(self->m_password);
        // Owners that opened the edit (an in-place editor) learn that it ended without a value.
        self->RaiseEventAt(CtrlEvent::eFocusLost, event.GetPoint(), event.GetModifiers());
    });
    box.SetEventHandler(CtrlEvent::eCharacter, [link](const CtrlEvent& event) {
        if (CtrlTextBox* self = *link) {
            // The event arrives const and names the native box as its source, so a copy is
            // readdressed and sent on.
            CtrlEvent copy(event);
            copy.SetSource(self);
            self->SendEvent(copy);
        }
    });
    box.SetEventHandler(CtrlEvent::eTabKey, [link](const CtrlEvent& event) {
        if (CtrlTextBox* self = *link)
            self->RaiseEventAt(CtrlEvent::eTabKey, TPoint<int>(), event.GetModifiers());
    });
}

// The text is stored and the native box closed before eAction goes out, so a listener reads the
// new text and may start another edit. SetText is virtual: in CtrlValueBox it parses the text, and
// what is shown afterwards can differ from what was typed. eAction is raised even when the text
// did not change.
void CtrlTextBox::CommitEdit(const VString& text)
{
    KeepAlive hold(this);
    SetText(text);
    if (CtrlRoot* root = GetRoot())
        root->EndPopupEdit(m_password);
    Invalidate();
    RaiseEvent(CtrlEvent::eAction);
}

void CtrlTextBox::EndEdit()
{
    CtrlRoot* root = GetRoot();
    if (!root)
        return;
    root->RemoveListener(&m_resizedListener);
    root->EndPopupEdit(m_password);
    ShowStandardCursor(kArrowCursor);
    Invalidate();
}

bool CtrlTextBox::IsEditing()
{
    CtrlRoot* root = GetRoot();
    return root && root->HasPopupEditBox(m_password) && !root->IsPopupEditHidden(m_password);
}

// Events from a source other than the owner's current root are ignored, as are other event types.
void CtrlTextBox::ResizedListener::HandleControlEvent(const CtrlEvent& event)
{
    CtrlRoot* root = m_owner->GetRoot();
    if (!root || event.GetSource() != root || event.GetType() != CtrlEvent::eResized)
        return;
    m_owner->EndEdit();
}

// --- Input ---

bool CtrlTextBox::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    // Single-click and double-click editing exclude each other: this handler needs
    // m_singleClickEdit set, the double-click handler needs it clear. A box that is not editable
    // leaves both clicks to Ctrl.
    if (!(m_editable && m_singleClickEdit))
        return Ctrl::OnMouseLButtonDown(point, modifiers);
    StartEdit();
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

bool CtrlTextBox::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    if (!(m_editable && !m_singleClickEdit))
        return Ctrl::OnMouseLButtonDblClick(point, modifiers);
    StartEdit();
    Ctrl::OnMouseLButtonDblClick(point, modifiers);
    return true;
}

void CtrlTextBox::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    if (!enabled)
        EndEdit();
    Ctrl::SetEnabled(enabled);
    Invalidate();
}

// EndEdit works through the root and returns early without one, so the edit has to be closed
// before the control is detached.
void CtrlTextBox::OnRemovingFromRoot() { EndEdit(); }

bool CtrlTextBox::CanShowToolTip() { return !IsEditing(); }

bool CtrlTextBox::OnDragDrop(const TPoint<int>& point, int modifiers, VObject* items, ICtrlDragSource* source)
{
    // The class test guards the cast below, and other kinds of item go to Ctrl. SetText is virtual
    // here too, so a string dropped on a value box is parsed as a number.
    if (m_supportsDnD && items && items->IsKindOf(VString::GetStaticClass())) {
        SetText(*static_cast<VString*>(items));
        RaiseEventAt(CtrlEvent::eAction, point, modifiers);
        return true;
    }
    return Ctrl::OnDragDrop(point, modifiers, items, source);
}

// --- Drawing ---

void CtrlTextBox::Draw(GraphicsContext& gc)
{
    DrawBody(gc);
    DrawTextLayer(gc);
}

void CtrlTextBox::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBody(gc);
    else
        DrawTextLayer(gc);
}

void CtrlTextBox::DrawBody(GraphicsContext& gc) { DrawInsetBody(*this, gc); }

void CtrlTextBox::DrawTextLayer(GraphicsContext& gc, const std::optional<TRect<float>>& rect)
{
    SColour colour = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    // colour is passed by reference: GetDisplayText dims it when the placeholder is what gets
    // drawn.
    SString shown = GetDisplayText(colour);
    if (shown.IsEmpty())
        return;
    const TRect<float> box = ApplyTextOffset(rect ? *rect : GetLocalRectF(kPixelAlign));
    // Shortening applies to real text; bullets and the placeholder are drawn as they are.
    if (!m_password && !m_text.IsEmpty())
        shown = ShortenText(shown, gc, -1.0f);
    gc.DrawText(box, shown, colour, GetStyleFont(CtrlStyle::kFont), static_cast<uint8_t>(GetTextHorizontalAlign(1)),
                static_cast<uint8_t>(GetTextVerticalAlign(1)));
}

// The password test comes first, so "abc" gives three bullets and an empty password gives an empty
// string, not the placeholder.
SString CtrlTextBox::GetDisplayText(SColour& colour) const
{
    if (m_password) {
        SString bullets;
        for (int i = CountCharacters(m_text); i > 0; --i)
            bullets += kBullet;
        return bullets;
    }
    if (!m_text.IsEmpty())
        return m_text;
    if (m_placeholder.IsEmpty())
        return SString();
    colour = colour.Lighter(0.75f).WithAlpha(0.6f);
    return m_placeholder;
}

// "abc" gives "pword_3". Passwords of equal length share a key, which is correct because their
// bullets look the same.
SString CtrlTextBox::PasswordCacheText(const SString& password)
{
    return SString().Format("pword_%d", CountCharacters(password));
}

Ctrl::CacheEntries CtrlTextBox::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    SString shown;
    if (m_password)
        shown = PasswordCacheText(m_text);
    else
        shown = m_text.IsEmpty() ? m_placeholder : SString(m_text);
    // The order matches DrawLayer: entry 0 is the body, entry 1 the text. With key "k" and text
    // "Hi" the keys are "k" and "k_text_Hi", so a change of text leaves the body's key as it was.
    return {{key, GetLocalRect()}, {key + "_text_" + shown, GetLocalRect()}};
}

} // namespace VCtrl
