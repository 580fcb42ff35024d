/*
 * Shows a toggle's state as a filled triangle that points to one edge when off and to another when
 * on, and animates the change. The state itself lives in the base button; m_angle is what gets
 * drawn, and an animation run by the root moves it from one edge's angle to the other's. The
 * animation's callbacks reach the button only through a weak reference to m_turnLink, so dropping
 * that link cuts them off at once. StopTurning does this, and it runs before the button leaves its
 * root or is destroyed.
 */
#include "gui/controls/buttons/CtrlDisclosureButton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/animation/Animation.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/drawing/GraphicsTransform.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlDisclosureButton, CtrlButton)

namespace {

// The length of a whole turn whatever its angle: a quarter turn and a half turn both take this
// long.
constexpr float kTurnMs = 175.0f;
// Must equal the initial value of m_scaling in the class, or a button loaded without the attribute
// would differ from a new one.
constexpr float kDefaultScaling = 0.3f;
// One past the edges: no edge, which points the arrow down.
constexpr int kNoEdge = 4;

// The skin name of an edge; empty for an index that names none.
SString EdgeName(int edge)
{
    const AnchorNameMap& names = MakeAnchorEdgeNameMap();
    auto found = names.find(edge);
    // An index found in the map is still refused unless it lies in 0 to 3.
    return found == names.end() || edge < 0 || edge >= kNoEdge ? SString() : found->second;
}

// The reverse of EdgeName. An unknown name gives kNoEdge, which EdgeAngle turns into 0, an arrow
// pointing down.
int EdgeFromName(const SString& name)
{
    for (const auto& [edge, text] : MakeAnchorEdgeNameMap()) {
        if (edge >= 0 && edge < kNoEdge && text == name)
            return edge;
    }
    return kNoEdge;
}

// Saves an edge as its name with the default's name beside it; loads a name (the default when
// missing) as its edge.
void SerializeEdge(SerializationNode* node, const char* attribute, int& edge, int defaultEdge, int direction)
{
    // When saving, this is the text written; when loading, it is overwritten and then turned back
    // into an index.
    SString name = EdgeName(edge);
    node->SerializeAttribute(attribute, name, direction, EdgeName(defaultEdge));
    if (!VFoundation::IsSaving(direction))
        edge = EdgeFromName(name);
}

} // namespace

CtrlDisclosureButton::CtrlDisclosureButton(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlButton(std::move(style), ThisClassOr(cls))
{
    SetSendOnMouseDown(true);
    // A new button is given the angle of its state directly, with no turn: -90 when off with the
    // initial edges.
    m_angle = EdgeAngle(EdgeOf(GetBoolValue()));
}

// The root may still hold the animation, whose callbacks carry a plain pointer to this button
// inside the link.
CtrlDisclosureButton::~CtrlDisclosureButton() { StopTurning(); }

VObjectRef<CtrlStyle> CtrlDisclosureButton::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    // The on state draws with the Alt fill, so both fills have to be transparent for the body to
    // stay invisible.
    style->SetColour(CtrlStyle::kColAltFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

float CtrlDisclosureButton::EdgeAngle(int edge)
{
    // Right is -90 rather than 270, so the default change from right (off) to bottom (on) runs -90
    // to 0, a quarter turn. The turn follows the plain difference of the angles, not the shortest
    // way: top to right runs from 180 to -90, three quarters round.
    switch (edge) {
    case kTop: return 180.0f;
    case kLeft: return 90.0f;
    case kBottom: return 0.0f;
    case kRight: return -90.0f;
    default: return 0.0f;
    }
}

std::array<TPoint<float>, 3> CtrlDisclosureButton::ArrowTriangle(int w, int h)
{
    // For 30 x 20 the side is 20 and the square starts at (5, 0), giving the corners (5, 0), (25,
    // 0) and (15, 20). The halves are whole-number divisions, so the square starts on a whole
    // pixel.
    const int side = std::min(w, h);
    const float x0 = static_cast<float>(w / 2 - side / 2);
    const float y0 = static_cast<float>(h / 2 - side / 2);
    const float s = static_cast<float>(side);
    return {TPoint<float>(x0, y0), TPoint<float>(x0 + s, y0), TPoint<float>(x0 + 0.5f * s, y0 + s)};
}

void CtrlDisclosureButton::Serialize(SerializationNode* node, int direction)
{
    CtrlButton::Serialize(node, direction);
    SerializeAttribute(node, "realScaling", m_scaling, direction, kDefaultScaling);
    if (!VFoundation::IsSaving(direction))
        CtrlButton::SetMomentary(false);
    SerializeEdge(node, "enumOnEdge", m_onEdge, kBottom, direction);
    SerializeEdge(node, "enumOffEdge", m_offEdge, kRight, direction);
    // Follows the reading of both edges, because EdgeOf chooses between them.
    if (!VFoundation::IsSaving(direction)) {
        // The arrow points where the loaded edges say, without a turn.
        StopTurning();
        m_angle = EdgeAngle(EdgeOf(GetBoolValue()));
        Invalidate();
    }
}

// --- State ---

void CtrlDisclosureButton::SetValue(bool on)
{
    // Read before the base class stores the new state; afterwards the old one is lost.
    const bool previous = GetBoolValue();
    CtrlButton::SetValue(on);
    // Until the first tick the arrow has to be drawn at the old state's angle although the state
    // is already new.
    m_angle = EdgeAngle(EdgeOf(previous));
    CtrlRoot* root = GetRoot();
    if (on == previous || !root) {
        m_angle = EdgeAngle(EdgeOf(on));
        Invalidate();
        return;
    }
    // A change while turning starts a new turn from the previous state's angle.
    StopTurning();
    const float start = EdgeAngle(EdgeOf(!on));
    const float end = EdgeAngle(EdgeOf(on));
    // The button holds the only lasting strong reference to the link; the callbacks get weak ones,
    // so resetting m_turnLink is enough to silence them.
    auto link = std::make_shared<TurnLink>(TurnLink{this});
    std::weak_ptr<TurnLink> weak = link;
    auto animation = std::make_shared<Animation>(EaseLinear, kTurnMs);
    // Linear between the two angles: from -90 to 0, a progress of 0.5 gives -45.
    animation->SetValueCallback([weak, start, end](const Animation* turn, float) {
        if (auto held = weak.lock()) {
            held->button->m_angle = start + turn->GetEasedProgress() * (end - start);
            held->button->Invalidate();
        }
    });
    animation->SetFinishedCallback([weak](const Animation*) {
        // The root drops a finished turn from its list; the button lets go of it too.
        if (auto held = weak.lock()) {
            held->button->m_animation.reset();
            // The local reference keeps the link alive until the callback returns, although the
            // button drops its own here.
            held->button->m_turnLink.reset();
        }
    });
    m_turnLink = std::move(link);
    // A copy is kept because StopTurning needs the same pointer to take the animation out of the
    // root. Link and animation are both stored before the root receives the animation.
    m_animation = animation;
    root->AddAnimation(std::move(animation));
    Invalidate();
}

void CtrlDisclosureButton::SetMomentary(bool) { CtrlButton::SetMomentary(false); }

void CtrlDisclosureButton::SetScaling(float scaling)
{
    // Taken without a range check; 1 would fill the whole square of ArrowTriangle.
    m_scaling = scaling;
    Invalidate();
}

void CtrlDisclosureButton::StopTurning()
{
    // The link goes first, so a callback that still fires, even with no root to remove the
    // animation from, changes nothing. m_angle is left alone; callers that want an end position
    // set it themselves.
    m_turnLink.reset();
    if (!m_animation)
        return;
    if (CtrlRoot* root = GetRoot())
        root->RemoveAnimation(m_animation);
    m_animation.reset();
}

void CtrlDisclosureButton::OnRemovingFromRoot()
{
    // Comes before the base class's part, while the root that holds the animation can still be
    // asked to remove it.
    StopTurning();
    CtrlButton::OnRemovingFromRoot();
}

// --- Drawing ---

void CtrlDisclosureButton::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlDisclosureButton::DrawLayer(GraphicsContext& gc, int layer)
{
    // With the default style both fills are transparent and the border is off, so the arrow alone
    // shows the state.
    const bool on = GetBoolValue();
    if (layer == 0)
        DrawBackground(gc, on ? CtrlStyle::kColAltFill : CtrlStyle::kColFill,
                       on ? CtrlStyle::kColAltBorder : CtrlStyle::kColBorder, kCastShadow);
    else
        DrawArrow(gc);
}

void CtrlDisclosureButton::DrawArrow(GraphicsContext& gc)
{
    const auto corners = ArrowTriangle(GetWidth(), GetHeight());
    AutoGraphicsContextPath arrow(&gc);
    if (auto path = arrow.GetPath().lock()) {
        path->MoveTo(corners[0]);
        path->LineTo(corners[1]);
        path->LineTo(corners[2]);
        path->CloseSubpath();
    }
    const TPoint<float> centre(static_cast<float>(GetWidth()) * 0.5f, static_cast<float>(GetHeight()) * 0.5f);
    GraphicsTransform transform;
    // Degrees become radians here: -90 gives about -1.57. Rotation and scaling share one centre,
    // so the arrow turns in place; at scaling 0.3 a 20 x 20 button gets an arrow 6 wide before
    // rotation, from 7 to 13.
    transform.AddRotation(centre, m_angle * std::numbers::pi_v<float> / 180.0f);
    transform.AddScale(TPoint<float>(m_scaling, m_scaling), centre);
    AutoGraphicsContextPath turned(&gc, arrow, transform);
    const SColour colour = GetStyleColour(GetBoolValue() ? CtrlStyle::kColAltText : CtrlStyle::kColText,
                                          StandardColourValue(&VColour::StandardControlText));
    gc.FillPath(turned.GetPath(), colour);
}

Ctrl::CacheEntries CtrlDisclosureButton::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    // Rounding down gives each key exactly one degree, also below zero: -45.5 goes to -46, whereas
    // cutting off the fraction would put -0.5 and 0.5 under the same key.
    const SString arrow = key + SString().Format("arrow_%d", static_cast<int>(std::floor(m_angle)));
    return {{key, GetLocalRect()}, {arrow, GetLocalRect()}};
}

} // namespace VCtrl
