#include "gui/controls/labels/CtrlProgressBar.h"

#include <algorithm>
#include <cmath>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/animation/Animation.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlProgressBar, Ctrl)

namespace {

constexpr float kValueTolerance = 1e-6f;
constexpr float kSweepSeconds = 2.5f;
// The part of the width an indeterminate segment covers.
constexpr float kSweepSegment = 0.4f;
constexpr float kSweepArcDegrees = 30.0f;
// From this height the bar sits inside the track.
constexpr int kInsetFromHeight = 7;
constexpr int kInset = 2;

} // namespace

CtrlProgressBar::CtrlProgressBar(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls)) {}

CtrlProgressBar::~CtrlProgressBar()
{
    // A bar leaves its root before it goes, which stops the sweep; should an animation still be
    // held anywhere, its callbacks no longer reach the bar.
    m_sweepLink.reset();
}

CtrlProgressBar::BarGeometry CtrlProgressBar::ComputeBar(int w, int h, float value, bool indeterminate)
{
    const float width = static_cast<float>(w);
    float segment;
    float x;
    if (indeterminate) {
        segment = std::round(width * kSweepSegment);
        x = (width + segment) * value - segment;
    } else {
        segment = std::round(width * value);
        x = 0.0f;
    }
    BarGeometry bar;
    if (h >= kInsetFromHeight) {
        bar.rect = TRect<float>(x + kInset, kInset, segment - 2 * kInset, static_cast<float>(h - 2 * kInset));
        bar.clip = TRect<int>(kInset, kInset, w - 2 * kInset, h - 2 * kInset);
    } else {
        bar.rect = TRect<float>(x, 0.0f, segment, static_cast<float>(h));
        bar.clip = TRect<int>(0, 0, w, h);
    }
    return bar;
}

void CtrlProgressBar::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    // Loading the mode does not start the sweep: the dialog that shows the bar does.
    node->SerializeBoolAttribute("optIsIndeterminate", m_indeterminate, direction, false);
}

// --- Value ---

void CtrlProgressBar::SetValue(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    const bool moved = std::fabs(clamped - m_value) > kValueTolerance;
    m_value = clamped;
    if (moved)
        Invalidate();
}

// --- The sweep ---

void CtrlProgressBar::SetIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    if (indeterminate)
        StartAnimation(kSweepSeconds);
}

void CtrlProgressBar::StartAnimation(float seconds)
{
    if (!m_indeterminate)
        return;
    CtrlRoot* root = GetRoot();
    if (!root) {
        m_startPending = true;
        return;
    }
    // The sweep before stops driving the bar: out of the root's list (the root steps a copy
    // of its list, so this is safe from inside its step) and cut off from the bar.
    StopAnimation();
    auto link = std::make_shared<SweepLink>(SweepLink{this});
    std::weak_ptr<SweepLink> weak = link;
    auto animation = std::make_shared<Animation>(EaseLinear, seconds * 1000.0f);
    animation->SetValueCallback([weak](const Animation* sweep, float) {
        if (auto held = weak.lock()) {
            held->bar->m_value = sweep->GetEasedProgress();
            held->bar->Invalidate();
        }
    });
    animation->SetFinishedCallback([weak](const Animation*) {
        if (auto held = weak.lock()) {
            // The root drops the finished sweep; the next one starts unless the mode was left.
            CtrlProgressBar* bar = held->bar;
            bar->m_value = 0.0f;
            bar->m_animation.reset();
            bar->m_sweepLink.reset();
            bar->StartAnimation(kSweepSeconds);
        }
    });
    m_sweepLink = std::move(link);
    m_animation = animation;
    root->AddAnimation(std::move(animation));
}

void CtrlProgressBar::StopAnimation()
{
    m_startPending = false;
    m_sweepLink.reset();
    if (!m_animation)
        return;
    if (CtrlRoot* root = GetRoot())
        root->RemoveAnimation(m_animation);
    m_animation.reset();
}

void CtrlProgressBar::OnAddedToRoot()
{
    Ctrl::OnAddedToRoot();
    if (m_startPending) {
        m_startPending = false;
        StartAnimation(kSweepSeconds);
    }
}

void CtrlProgressBar::OnRemovingFromRoot()
{
    StopAnimation();
    Ctrl::OnRemovingFromRoot();
}

// --- Drawing ---

void CtrlProgressBar::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlProgressBar::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawTrack(gc);
    else
        DrawBar(gc);
}

TRect<float> CtrlProgressBar::CircleRect(float b) const
{
    const TRect<float> local = GetLocalRectF(kPixelAlign);
    return TRect<float>(local.x + b / 2, local.y + b / 2, local.w - b, local.h - b);
}

void CtrlProgressBar::DrawTrack(GraphicsContext& gc)
{
    if (GetWidth() != GetHeight()) {
        DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
        return;
    }
    const float b = GetBorderWidth();
    const TRect<float> circle = CircleRect(b);
    gc.FillEllipse(circle,
                   GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground)));
    // Only a style that asks for a border gets one; the attribute's table default does not count.
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const bool border = style && style->HasAttribute(CtrlStyle::kOptDrawBorder) &&
                        style->GetBool(CtrlStyle::kOptDrawBorder) && std::fabs(b) >= kValueTolerance;
    if (border)
        gc.StrokeEllipse(circle,
                         GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder)),
                         GraphicsContext::kDashSolid, b);
}

void CtrlProgressBar::DrawBar(GraphicsContext& gc)
{
    const SColour fill =
        GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::StandardControlBackground));
    if (GetWidth() == GetHeight()) {
        const float b = GetBorderWidth();
        const float start = m_indeterminate ? m_value * 360.0f : 270.0f;
        const float sweep = m_indeterminate ? kSweepArcDegrees : m_value * 360.0f;
        gc.StrokeArc(CircleRect(b), true, fill, GraphicsContext::kDashSolid, start, sweep, b);
        return;
    }
    const SColour outline = GetStyleColour(CtrlStyle::kColAltBorder, fill.Darker(0.4f));
    const BarGeometry bar = ComputeBar(GetWidth(), GetHeight(), m_value, m_indeterminate);
    ClipRectContext clip(&gc, bar.clip);
    if (bar.rect.w <= 0.0f)
        return;
    TRect<float> rect = bar.rect;
    rect.AlignToHalfPixels();
    gc.FillRect(rect, fill);
    gc.StrokeRect(rect, outline, GraphicsContext::kDashSolid, 1.0f);
}

Ctrl::CacheEntries CtrlProgressBar::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    const SString barKey =
        m_indeterminate ? SString() : key + SString().Format("bar_%0.3f", static_cast<double>(m_value));
    return {{key, GetLocalRect()}, {barKey, GetLocalRect()}};
}

} // namespace VCtrl
