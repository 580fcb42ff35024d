/*
 * Stores one level, peak and clip flag per channel and paints them as zoned bars over a decibel
 * scale. Fed values are made finite in SetChannel, so the drawing code can compare them freely.
 * Each layer computes its own Layout from the size, style and channel count, then walks the
 * channels through ForEachLane, which merges those too thin to tell apart. LevelToPixel places
 * scale marks, zone edges, bars and peaks alike, which keeps them aligned. The scale layer can be
 * cached, so whatever changes its look must change the cache key or release the cache, as
 * SetChannelCount does.
 */
#include "gui/special/meters/CtrlMultiChannelDBMeter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/FormatShortString.h"
#include "gui/graphics/text/LayoutString.h"
#include "gui/graphics/text/VFont.h"
#include "gui/special/ValueControlSupport.h"
#include "gui/special/meters/CtrlMultiChannelDBMeterStyle.h"

namespace VCtrl {

using Style = CtrlMultiChannelDBMeterStyle;
using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiChannelDBMeter, Ctrl)

namespace {

constexpr int kNewChannelCount = 2;
// Tolerance around both 0 and the minimum level within which a peak draws no marker. Near -90,
// neighbouring floats are about 7.6e-6 apart, so there it amounts to a test for equality.
constexpr float kNoPeak = 1e-6f;
// The zone tests use strict less-than, so a level of exactly -30 already counts as middle and one
// of exactly -9 as loud.
constexpr float kMidZoneDB = -30.0f;
constexpr float kLoudZoneDB = -9.0f;
constexpr float kFirstMarkDB = -3.0f;
// Bars and lit clip boxes stand this far inside their channel.
constexpr float kBarInset = 2.0f;
// Extent of a number's box along the bars. DrawScale centres the box by starting it 7 before the
// mark, so that offset must stay half of this width.
constexpr float kNumberWidth = 14.0f;
// Up to this many scale marks a pixel are each drawn; beyond, they are sampled.
constexpr double kMarkSamplesPerPixel = 4.0;

} // namespace

// The channels begin with Channel's own defaults. Their -90 equals the default minimum, so a new
// meter shows bars of no length and no peak markers.
CtrlMultiChannelDBMeter::CtrlMultiChannelDBMeter(VObjectRef<CtrlStyle> style, VClass* cls)
    : Ctrl(std::move(style), ThisClassOr(cls)),
      m_channels(kNewChannelCount)
{}

CtrlMultiChannelDBMeter::~CtrlMultiChannelDBMeter() = default;

VObjectRef<CtrlStyle> CtrlMultiChannelDBMeter::MakeDefaultStyle()
{
    VObjectRef<Style> style = Style::Create();
    style->SetInt(Style::kIntMarkingSize, 12);
    style->SetInt(Style::kIntClipDimension, 10);
    style->SetColour(Style::kColPeak, VColour::Green());
    style->SetColour(Style::kColClip, VColour::Red());
    style->SetColour(Style::kColMinDB, VColour::Green());
    style->SetColour(Style::kColMidDB, VColour::Yellow());
    style->SetColour(Style::kColMaxDB, VColour::Orange());
    style->SetColour(Style::kColMarkingText, VColour::StandardControlBorder());
    style->SetColour(Style::kColMarkingLines, VColour::StandardControlBorder().WithAlpha(0.25f));
    style->SetFont(CtrlStyle::kFont, VFont::MakeFont("Tahoma", 8));
    return style;
}

// The last arguments match the initial values of the members in the header; change the two
// together.
void CtrlMultiChannelDBMeter::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    node->SerializeBoolAttribute("optIsLinear", m_isLinear, direction, false);
    SerializeAttribute(node, "realMinLevel", m_minLevel, direction, -90.0f);
    SerializeAttribute(node, "realMaxLevel", m_maxLevel, direction, 0.0f);
}

// --- Feeding and input ---

void CtrlMultiChannelDBMeter::SetChannelCount(int count)
{
    const size_t wanted = static_cast<size_t>(std::max(0, count));
    if (wanted == m_channels.size())
        return;
    // The cached scale is keyed with the count; the one for the old count is of no more use.
    ReleaseDrawingCache();
    // Growing keeps the present channels' values and appends default ones, while shrinking drops
    // the tail. The cache is released above while the old count still stands, so a key built at
    // that moment still names the old scale.
    m_channels.resize(wanted);
    Invalidate();
}

void CtrlMultiChannelDBMeter::SetChannel(int index, const Channel& channel)
{
    if (index < 0 || index >= GetChannelCount())
        return;
    // The whole channel is copied first, clip flag and tag included. A clip cleared by a click
    // therefore lights again as soon as the feeder passes one with clipped set.
    Channel& stored = m_channels[static_cast<size_t>(index)];
    stored = channel;
    // Levels are kept beyond the range too, but always as numbers.
    const float low = m_isLinear ? 0.0f : m_minLevel;
    const float high = m_isLinear ? 1.0f : m_maxLevel;
    // A finite +6 with a maximum of 0 stays 6, while positive infinity becomes 0. NaN must not get
    // through: it fails every comparison, which would make the zone choice and the loudest-level
    // merge in ForEachLane meaningless.
    stored.level = Finite(channel.level, low, high);
    stored.reserved = Finite(channel.reserved, low, high);
    stored.peak = Finite(channel.peak, low, high);
    Invalidate();
}

bool CtrlMultiChannelDBMeter::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    bool anyCleared = false;
    for (Channel& channel : m_channels) {
        // The flag has to be read before the next line resets it, or a clear would never be
        // noticed and repainted.
        anyCleared = anyCleared || channel.clipped;
        channel.clipped = false;
    }
    if (anyCleared)
        Invalidate();
    // The base handler runs whether or not a flag was cleared, and its result alone decides what
    // the caller is told about the click.
    return Ctrl::OnMouseLButtonDown(point, modifiers);
}

// --- Cache ---

Ctrl::CacheEntries CtrlMultiChannelDBMeter::GetCacheEntries()
{
    const SString key = GetDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    // The order of the entries follows the layer numbers of DrawLayer: the scale first with its
    // key, then the bars without one.
    return {{key, GetLocalRect()}, {SString(), GetLocalRect()}};
}

SString CtrlMultiChannelDBMeter::GetDrawingCacheKey()
{
    const SString key = MakeDrawingCacheKey();
    // An empty key must stay empty. With the suffix added it would pass the test in
    // GetCacheEntries and be used as a real key.
    if (key.IsEmpty())
        return key;
    // Channel thickness depends on the count, so two meters of one size with 2 and 6 channels need
    // different backgrounds; the suffixes "_m2" and "_m6" keep them apart.
    return key + VFoundation::FormatString("_m%d", GetChannelCount());
}

// --- Geometry ---

float CtrlMultiChannelDBMeter::LevelToPixel(bool isFraction, float value) const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const double clip = style ? style->GetInt(Style::kIntClipDimension) : 0;
    // In double: a range from the lowest float to the highest is wider than a float holds.
    const double f =
        isFraction ? value : (value - static_cast<double>(m_minLevel)) / (static_cast<double>(m_maxLevel) - m_minLevel);
    const double w = GetWidth();
    const double h = GetHeight();
    // The top of the range stops short of the clip box. With a length of 210, a clip of 10 and a
    // range of -90 to 0, -45 dB gives f = 0.5 and lands at 100 when horizontal. When vertical it
    // lands at 210 - 100 = 110, because y grows downwards. Flooring puts marks and zone edges on
    // the same whole positions.
    const double along = IsHorizontal() ? std::floor(f * (w - clip)) : std::floor(h - f * (h - clip));
    // A level far beyond the range lies far beyond the meter's end, within the drawing's reach.
    return FarClamped(along);
}

CtrlMultiChannelDBMeter::Layout CtrlMultiChannelDBMeter::ComputeLayout() const
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    Layout layout;
    layout.bounds = GetLocalRectF(kExact);
    layout.horizontal = IsHorizontal();
    const TRect<float>& r = layout.bounds;
    const int markingSize = std::max(0, style ? style->GetInt(Style::kIntMarkingSize) : 0);
    const float across = layout.horizontal ? r.h : r.w;
    // The numbers go when two bands of their size would not fit across the meter: with a marking
    // size of 12, below 24 units.
    const bool hidden =
        static_cast<float>(2 * markingSize) > across || (style && style->GetBool(Style::kOptHideMarkingText));
    // A depth of 0 does double duty: it gives the band's room to the channels and tells DrawScale
    // to leave out the numbers.
    layout.textDepth = hidden ? 0.0f : static_cast<float>(markingSize);
    const int spacing = style ? style->GetInt(Style::kIntChannelSpacing) : 0;
    layout.spacing = static_cast<float>(spacing);
    layout.clip = static_cast<float>(std::max(0, style ? style->GetInt(Style::kIntClipDimension) : 0));

    const int n = static_cast<int>(m_channels.size());
    // In 64 bits: a style's spacing near the end of int would overflow the product.
    const auto gaps = static_cast<float>((static_cast<int64_t>(n) + 1) * spacing);
    if (layout.horizontal) {
        layout.channelArea =
            TRect<float>(r.x, r.y + layout.textDepth, r.w, std::max(0.0f, r.h - (r.y + layout.textDepth)));
        // There is one gap more than there are channels, as gaps also stand before the first and
        // after the last. A height of 100 with a text depth of 12, spacing 2 and two channels
        // leaves 88 - 6 = 82, so each is 41 thick. When the gaps alone exceed the area, the
        // thickness is 0.
        layout.thickness = n > 0 ? std::max(0.0f, (layout.channelArea.h - gaps) / static_cast<float>(n)) : 0.0f;
    } else {
        layout.channelArea =
            TRect<float>(r.x + layout.textDepth, r.y, std::max(0.0f, r.w - (r.x + layout.textDepth)), r.h);
        layout.thickness = n > 0 ? std::max(0.0f, (layout.channelArea.w - gaps) / static_cast<float>(n)) : 0.0f;
    }
    return layout;
}

float CtrlMultiChannelDBMeter::ChannelOffset(const Layout& layout, int index)
{
    // With thickness 41 and spacing 2 the channels start at 2 and 45. ForEachLane inverts this
    // formula to find the visible indices, so the two must change together.
    return layout.spacing + static_cast<float>(index) * (layout.thickness + layout.spacing);
}

TRect<float> CtrlMultiChannelDBMeter::ChannelRect(const Layout& layout, int index)
{
    return LaneRect(layout, ChannelOffset(layout, index), layout.thickness);
}

TRect<float> CtrlMultiChannelDBMeter::LaneRect(const Layout& layout, float offset, float thickness)
{
    // Thickness is passed separately because a merged lane can be thicker than layout.thickness.
    const TRect<float>& ca = layout.channelArea;
    if (layout.horizontal)
        return TRect<float>(ca.x, ca.y + offset, ca.w, thickness);
    return TRect<float>(ca.x + offset, ca.y, thickness, ca.h);
}

bool CtrlMultiChannelDBMeter::HasPeakMarker(float peak) const
{
    // The second test catches the initial peak of -90 while the minimum is also -90; the first
    // catches a fraction of 0 in linear mode.
    return std::fabs(peak) >= kNoPeak && std::fabs(peak - m_minLevel) >= kNoPeak;
}

void CtrlMultiChannelDBMeter::ForEachLane(const Layout& layout, float scale,
                                          const std::function<void(const Lane&)>& draw) const
{
    const int n = GetChannelCount();
    if (n == 0)
        return;
    // Channels more than this far outside the meter leave no mark on it: every part of a channel
    // (its separator, a lit clip box or peak marker thinner than their insets) lies within it.
    constexpr double kReach = 4.0;
    const double areaStart = layout.horizontal ? layout.channelArea.y : layout.channelArea.x;
    const double extent = layout.horizontal ? layout.bounds.h : layout.bounds.w;
    const double pitch = static_cast<double>(layout.thickness) + layout.spacing;
    double first = 0.0;
    double last = n - 1;
    // Solves ChannelOffset for the indices at the meter's two edges, so that channels far outside
    // are not even visited. Floor and ceil may let in a channel too many, which visible then
    // rejects. A pitch of zero or less cannot be divided by this way, so all channels are walked.
    if (pitch > 0.0) {
        first = std::max(first, std::floor((-kReach - layout.thickness - areaStart - layout.spacing) / pitch));
        last = std::min(last, std::ceil((extent + kReach - areaStart - layout.spacing) / pitch));
    }
    auto visible = [&](float offset) {
        return areaStart + offset + layout.thickness + kReach > 0.0 && areaStart + offset - kReach < extent;
    };
    // Works in pixels of the drawing, not units. With the area at 0, offsets 3.1 and 3.6 share
    // pixel 3 at scale 1 but fall on 6 and 7 at scale 2, where they stay separate lanes.
    auto pixelOf = [&](float offset) { return std::floor((areaStart + offset) * scale); };

    // Channels thinner than a pixel that start on the same pixel row are drawn as one lane.
    std::optional<Lane> lane;
    double lanePixel = 0.0;
    for (auto i = static_cast<int>(first); i <= static_cast<int>(last); ++i) {
        const float offset = ChannelOffset(layout, i);
        if (!visible(offset))
            continue;
        const Channel& channel = m_channels[static_cast<size_t>(i)];
        const double pixel = pixelOf(offset);
        if (lane && pixel == lanePixel) {
            // The lane keeps its first offset and stretches to the end of the present channel,
            // covering the gaps between them.
            lane->thickness = offset + layout.thickness - lane->offset;
            lane->channel.level = std::max(lane->channel.level, channel.level);
            // A plain maximum would be wrong here: a peak of 0 draws no marker yet is greater than
            // -20, so it would hide the -20 marker of a neighbour in the same lane.
            if (HasPeakMarker(channel.peak) &&
                (!HasPeakMarker(lane->channel.peak) || channel.peak > lane->channel.peak))
                lane->channel.peak = channel.peak;
            lane->channel.clipped = lane->channel.clipped || channel.clipped;
            lane->last = i == n - 1;
            continue;
        }
        // A lane is complete only once a channel on another pixel turns up, so it is drawn at that
        // point. The final one has no successor and is drawn after the loop.
        if (lane)
            draw(*lane);
        lane = Lane{offset, layout.thickness, channel, i == n - 1};
        lanePixel = pixel;
    }
    if (lane)
        draw(*lane);
}

int CtrlMultiChannelDBMeter::ScaleStep(float length)
{
    // Only the length counts, not the width of the range. The limits are exclusive: a length of
    // exactly 50 already takes step 12.
    if (length < 50.0f)
        return 18;
    if (length < 100.0f)
        return 12;
    if (length < 200.0f)
        return 9;
    if (length < 250.0f)
        return 6;
    return 3;
}

// --- Drawing ---

void CtrlMultiChannelDBMeter::Draw(GraphicsContext& gc)
{
    // The scale layer fills the whole channel area, so it has to come before the bars or it would
    // cover them.
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlMultiChannelDBMeter::DrawLayer(GraphicsContext& gc, int layer)
{
    // Computed anew for each layer because the layers may be drawn at different times, the scale
    // into a cache and the bars live. They line up because both start from the same size, style
    // and count.
    const Layout layout = ComputeLayout();
    if (layer == 0)
        DrawScale(gc, layout);
    else
        DrawBars(gc, layout);
}

void CtrlMultiChannelDBMeter::ForEachMark(const Layout& layout, int step,
                                          const std::function<void(double, float)>& draw) const
{
    // A mark every step dB from -3 down to just above the bottom of the range.
    const double below = static_cast<double>(kFirstMarkDB) - m_minLevel;
    // A minimum of -3 or higher leaves no room for a mark; the negated form also stops a NaN.
    if (!(below > 0.0))
        return;
    // Rounding up leaves out a mark on the bottom itself. From -90 with step 9, 87 / 9 gives 10
    // marks, -3 to -84; from -93 it is exactly 10 again, and -93 gets none.
    const double count = std::ceil(below / step);
    const double length = layout.horizontal ? layout.channelArea.w : layout.channelArea.h;
    const double samples = kMarkSamplesPerPixel * (std::max(length, 0.0) + 1.0);
    if (count <= samples) {
        for (int k = 0; k < static_cast<int>(count); ++k) {
            const float d = kFirstMarkDB - static_cast<float>(k * step);
            draw(d, LevelToPixel(false, d));
        }
        return;
    }
    // A range far wider than the meter puts many marks on each pixel, up to more than a loop can
    // count: the marks are then sampled evenly, several a pixel, and each pixel shows the first
    // that lands on it.
    std::optional<float> lastPixel;
    for (int i = 0; i < static_cast<int>(samples); ++i) {
        // Spreads the samples over all mark numbers and snaps each to a real mark. With 3000 marks
        // and 756 samples, the first marks taken are 0, 3, 7 and 11.
        const double d = kFirstMarkDB - std::floor(i * count / samples) * step;
        // At very large magnitudes the subtraction can round down to the minimum itself, which is
        // not to be marked.
        if (!(d > m_minLevel))
            break;
        const float p = LevelToPixel(false, static_cast<float>(d));
        // An empty optional equals no value, so the first mark is always drawn.
        if (lastPixel == p)
            continue;
        draw(d, p);
        lastPixel = p;
    }
}

LayoutString& CtrlMultiChannelDBMeter::LabelLayout()
{
    // Created on first use and then shared by all the numbers, so DrawScale sets the text and look
    // afresh for every mark before drawing it.
    if (m_labelLayouts.empty())
        m_labelLayouts.push_back(std::make_shared<LayoutString>());
    return *m_labelLayouts.front();
}

void CtrlMultiChannelDBMeter::DrawScale(GraphicsContext& gc, const Layout& layout)
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    if (!style)
        return;
    const TRect<float>& ca = layout.channelArea;
    const SColour border = style->GetColour(CtrlStyle::kColBorder);
    gc.FillRect(ca, style->GetColour(CtrlStyle::kColFill));

    const SColour channelBack = style->GetColour(Style::kColChannelBack);
    const SColour clipArea = style->GetColour(Style::kColClipArea);
    ForEachLane(layout, gc.GetScale(), [&](const Lane& lane) {
        const TRect<float> channel = LaneRect(layout, lane.offset, lane.thickness);
        gc.FillRect(channel, channelBack);
        const TRect<float> clipBox = layout.horizontal ? TRect<float>(ca.x + ca.w - layout.spacing - layout.clip,
                                                                      channel.y, layout.clip, channel.h)
                                                       : TRect<float>(channel.x, ca.y, channel.w, layout.clip);
        gc.FillRect(clipBox, clipArea);
        // No line follows the last channel; the frame drawn at the end closes that side.
        if (lane.last)
            return;
        TRect<float> r = channel;
        // A line one unit wide centred on a half pixel fills one row of pixels at scale 1 instead
        // of blurring over two.
        r.AlignToHalfPixels();
        if (layout.horizontal)
            gc.DrawLine(TPoint<float>(r.x, r.y + r.h + 1), TPoint<float>(r.x + r.w, r.y + r.h + 1), border,
                        GraphicsContext::kDashSolid, 1.0f);
        else
            gc.DrawLine(TPoint<float>(r.x + r.w + 1, r.y), TPoint<float>(r.x + r.w + 1, r.y + r.h), border,
                        GraphicsContext::kDashSolid, 1.0f);
    });

    const SColour lines = style->GetColour(Style::kColMarkingLines);
    const bool numbers = layout.textDepth > 0.0f;
    // The marks are walked when either lines or numbers would show. Fully transparent lines alone
    // do not stop the numbers.
    if (lines.GetAlpha() != 0 || numbers) {
        const int step = ScaleStep(layout.horizontal ? ca.w : ca.h);
        const SColour text = style->GetColour(Style::kColMarkingText);
        const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
        const float textOffset = style->GetReal(CtrlStyle::kRealTextOffset);
        LayoutString& label = LabelLayout();
        ForEachMark(layout, step, [&](double d, float p) {
            if (layout.horizontal)
                gc.FillRect(TRect<float>(p, ca.y, 1, ca.h), lines);
            else
                gc.FillRect(TRect<float>(ca.x, p, ca.w, 1), lines);
            if (!numbers)
                return;
            label.SetText(FormatShortString("%.0f", std::floor(std::fabs(d))));
            label.SetColour(text);
            label.SetFont(font);
            label.SetVerticalAlignment(1);
            label.SetHorizontalAlignment(layout.horizontal ? 1 : 2);
            if (layout.horizontal) {
                label.SetSize(TSize<float>(kNumberWidth, layout.textDepth));
                gc.DrawLayoutString(label, TPoint<float>(p - 7, layout.bounds.y));
            } else {
                // The box ends textOffset short of the channel area, which keeps the numbers off
                // the bars.
                label.SetSize(TSize<float>(layout.textDepth - textOffset, kNumberWidth));
                gc.DrawLayoutString(label, TPoint<float>(layout.bounds.x, p - 7));
            }
        });
    }

    // Stroked last, so that the backgrounds and mark lines reaching the area's edge do not paint
    // over the border.
    TRect<float> frame = ca;
    frame.AlignToHalfPixels();
    gc.StrokeRect(frame, border, GraphicsContext::kDashSolid, 1.0f);
}

void CtrlMultiChannelDBMeter::DrawBars(GraphicsContext& gc, const Layout& layout)
{
    if (!GetEffectiveStyle())
        return;
    ForEachLane(layout, gc.GetScale(), [&](const Lane& lane) {
        const TRect<float> channel = LaneRect(layout, lane.offset, lane.thickness);
        if (layout.horizontal)
            DrawHorizontalBar(gc, layout, lane, channel.y);
        else
            DrawVerticalBar(gc, layout, lane, channel.x);
    });
}

void CtrlMultiChannelDBMeter::DrawHorizontalBar(GraphicsContext& gc, const Layout& layout, const Lane& lane, float y0)
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const Channel& channel = lane.channel;
    const float t = lane.thickness;
    const TRect<float>& r = layout.bounds;
    if (channel.clipped)
        gc.FillRect(TRect<float>(r.w - layout.clip - layout.spacing + kBarInset, y0 + kBarInset,
                                 layout.clip - 2 * kBarInset, t - 2 * kBarInset),
                    style->GetColour(Style::kColClip));
    const float p30 = LevelToPixel(false, kMidZoneDB);
    const float p9 = LevelToPixel(false, kLoudZoneDB);
    const float p = LevelToPixel(m_isLinear, channel.level);
    auto part = [&](float from, float to, unsigned colour) {
        // A lane thinner than twice the inset, 4 units, gets a size of 0 here, not a negative one.
        gc.FillRect(TRect<float>(from, y0 + kBarInset, std::max(0.0f, to - from), std::max(0.0f, t - 2 * kBarInset)),
                    style->GetColour(colour));
    };
    // The zone is chosen by position, not level, so the same test serves linear mode. On a width
    // of 210 with clip 10 and a range of -90 to 0, the edges lie at 133 and 180; a fraction of 0.8
    // lands at 160 and ends in the middle zone.
    if (p < p30) {
        part(r.x, p, Style::kColMinDB);
    } else if (p < p9) {
        part(p30, p, Style::kColMidDB);
        part(r.x, p30, Style::kColMinDB);
    } else {
        part(p9, p, Style::kColMaxDB);
        part(p30, p9, Style::kColMidDB);
        part(0.0f, p30, Style::kColMinDB);
    }
    if (HasPeakMarker(channel.peak)) {
        const float pp = LevelToPixel(m_isLinear, channel.peak);
        // The marker takes the middle quarter of the bar: 0.375 on either side and 0.25 between. A
        // lane 20 thick has an inner size of 16, so the marker starts 6 in and is 4 thick.
        const float inner = t - 2 * kBarInset;
        gc.FillRect(TRect<float>(pp, y0 + kBarInset + 0.375f * inner, 2, 0.25f * inner),
                    style->GetColour(Style::kColPeak));
    }
}

void CtrlMultiChannelDBMeter::DrawVerticalBar(GraphicsContext& gc, const Layout& layout, const Lane& lane, float x0)
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const Channel& channel = lane.channel;
    const float t = lane.thickness;
    const TRect<float>& r = layout.bounds;
    const float bottom = r.y + r.h;
    if (channel.clipped)
        gc.FillRect(TRect<float>(x0 + kBarInset, r.y + kBarInset, t - 2 * kBarInset, layout.clip - 2 * kBarInset),
                    style->GetColour(Style::kColClip));
    const float p = LevelToPixel(m_isLinear, channel.level);
    auto part = [&](float from, float to, unsigned colour) {
        gc.FillRect(TRect<float>(x0 + kBarInset, from, std::max(0.0f, t - 2 * kBarInset), std::max(0.0f, to - from)),
                    style->GetColour(colour));
    };
    // In linear mode the whole bar takes the lowest zone's colour. Otherwise the level is compared
    // in dB, so the zone does not depend on pixel rounding.
    if (m_isLinear || channel.level < kMidZoneDB) {
        part(p, bottom, Style::kColMinDB);
    } else {
        const float p30 = LevelToPixel(false, kMidZoneDB);
        if (channel.level < kLoudZoneDB) {
            part(p, p30, Style::kColMidDB);
        } else {
            const float p9 = LevelToPixel(false, kLoudZoneDB);
            // Louder means a smaller y, so each part runs from its loud edge down to its quiet
            // one. At height 210 with clip 10 and a range of -90 to 0, a level of -6 gives parts
            // 23 to 30, 30 to 76 and 76 to 210.
            part(p, p9, Style::kColMaxDB);
            part(p9, p30, Style::kColMidDB);
        }
        part(p30, bottom, Style::kColMinDB);
    }
    // Drawn after the bar so that the marker stays visible when the level reaches past the peak.
    if (HasPeakMarker(channel.peak)) {
        const float pp = LevelToPixel(m_isLinear, channel.peak);
        const float inner = t - 2 * kBarInset;
        gc.FillRect(TRect<float>(x0 + kBarInset + 0.375f * inner, pp, 0.25f * inner, 2),
                    style->GetColour(Style::kColPeak));
    }
}

} // namespace VCtrl
