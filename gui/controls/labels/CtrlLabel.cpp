#include "gui/controls/labels/CtrlLabel.h"

#include <cmath>

#include "foundation/serialization/SerializationNode.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlLabel, Ctrl)

namespace {

constexpr float kNoRotation = 1e-6f;
// Reals in skins carry 16 significant digits.
constexpr int kRealPrecision = 16;

} // namespace

VObjectRef<CtrlLabel> CtrlLabel::New() { return VObjectRef<CtrlLabel>(new CtrlLabel()); }

VObjectRef<CtrlStyle> CtrlLabel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 1);
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

void CtrlLabel::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    SString text = m_text;
    node->SerializeAttribute("text", text, direction, SString());
    if (VFoundation::IsSaving(direction)) {
        node->SetFloatAttribute("rotation", kRealPrecision, m_rotation, 0.0f);
        return;
    }
    m_text = text;
    m_rotation = node->GetFloatAttribute("rotation");
}

void CtrlLabel::SetText(const VString& text)
{
    if (m_text == text)
        return;
    ReleaseDrawingCache();
    m_text = text;
    Invalidate();
}

bool CtrlLabel::IsRotated() const { return std::fabs(m_rotation) >= kNoRotation; }

} // namespace VCtrl
