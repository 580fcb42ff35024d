/*
 * Stores the settings shared by the stacking containers and calls the virtual LayoutContents after
 * each change, so a subclass supplies only the arithmetic. Setup, InsertChild and DetachChild run
 * the panel's operation first and lay out only when it succeeded. The lock is not tested here: the
 * calls are made regardless, and a subclass's LayoutContents returns early through CanLayOut.
 */
#include "gui/core/containers/CtrlContainer.h"

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/SkinAttributes.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using VFoundation::SerializationNode;

V_IMPLEMENT_CREATABLE_CLASS(CtrlContainer, CtrlPanel)

namespace {
// The same value the spacing members start with, so a skin that leaves a spacing out gets 2.
constexpr int kDefaultSpacing = 2;
} // namespace

VObjectRef<CtrlStyle> CtrlContainer::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    style->SetColour(CtrlStyle::kColBorder, VColour::Transparent());
    return style;
}

void CtrlContainer::SetLayout(int intraSpacing, int topSpacing, int bottomSpacing, int leftSpacing, int rightSpacing,
                              bool isVertical)
{
    // The first five layouts work with a mixture of new and old settings; only the last one sees
    // them all. On a locked container the subclasses skip all six.
    m_intraSpacing = intraSpacing;
    LayoutContents();
    m_topSpacing = topSpacing;
    LayoutContents();
    m_bottomSpacing = bottomSpacing;
    LayoutContents();
    m_leftSpacing = leftSpacing;
    LayoutContents();
    m_rightSpacing = rightSpacing;
    LayoutContents();
    m_isVertical = isVertical;
    LayoutContents();
}

void CtrlContainer::SetIsVertical(bool isVertical)
{
    m_isVertical = isVertical;
    LayoutContents();
}

void CtrlContainer::SetLayoutFromTop(bool fromTop)
{
    m_layoutFromTop = fromTop;
    LayoutContents();
}

void CtrlContainer::SetChildPositionsLocked(bool locked)
{
    if (m_childPositionsLocked && !locked) {
        // The lock has to be off before the call, or CanLayOut would refuse the layout.
        m_childPositionsLocked = false;
        LayoutContents();
    }
    m_childPositionsLocked = locked;
}

void CtrlContainer::Serialize(SerializationNode* node, int direction)
{
    node->SerializeBoolAttribute("optIsVertical", m_isVertical, direction, true);
    node->SerializeBoolAttribute("optLayoutFromTop", m_layoutFromTop, direction, true);
    SerializeAttribute(node, "intIntraSpacing", m_intraSpacing, direction, kDefaultSpacing, kUnsignedText);
    SerializeAttribute(node, "intTopSpacing", m_topSpacing, direction, kDefaultSpacing, kUnsignedText);
    SerializeAttribute(node, "intBottomSpacing", m_bottomSpacing, direction, kDefaultSpacing, kUnsignedText);
    SerializeAttribute(node, "intLeftSpacing", m_leftSpacing, direction, kDefaultSpacing, kUnsignedText);
    SerializeAttribute(node, "intRightSpacing", m_rightSpacing, direction, kDefaultSpacing, kUnsignedText);
    node->SerializeBoolAttribute("optChildPositionsAreLocked", m_childPositionsLocked, direction, false);
    // Comes after the settings, so a child added while the panel's part is read is laid out with
    // the new values.
    CtrlPanel::Serialize(node, direction);
    if (!VFoundation::IsSaving(direction))
        LayoutContents();
}

bool CtrlContainer::Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener)
{
    if (!CtrlPanel::Setup(id, rect, parent, listener))
        return false;
    LayoutContents();
    return true;
}

bool CtrlContainer::InsertChild(Ctrl* child)
{
    if (!CtrlPanel::InsertChild(child))
        return false;
    // The new child is already counted here, so the others make room for it in the same pass.
    LayoutContents();
    return true;
}

bool CtrlContainer::DetachChild(Ctrl* child)
{
    if (!CtrlPanel::DetachChild(child))
        return false;
    LayoutContents();
    return true;
}

} // namespace VCtrl
