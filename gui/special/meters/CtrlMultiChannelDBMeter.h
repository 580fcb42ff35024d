#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "gui/core/Ctrl.h"

namespace VCtrl {

class LayoutString;

// Several audio channels side by side: one bar per channel in three zones (below -30 dB, -30 to
// -9 dB, above -9 dB), a small peak marker, a clip box at the loud end that lights while the
// channel's clip flag is set (a left click clears them all) and a decibel scale whose step follows
// the meter's length. Horizontal when wider than high (bars grow to the right, channels stacked
// downwards), else vertical (bars grow upwards, channels left to right).
//
// Layer 0 (channel backgrounds, scale and numbers) is the expensive part and is cached under a
// key holding the size and the channel count; layer 1 (the bars) is drawn live.
class CtrlMultiChannelDBMeter : public Ctrl {
    V_DECLARE_CLASS(CtrlMultiChannelDBMeter)

    // One channel. Levels and peaks are in dB, or fractions 0..1 in linear mode; reserved and
    // tag are carried for the feeder and not drawn.
    struct Channel {
        float level = -90.0f;
        float reserved = -90.0f;
        float peak = -90.0f;
        bool clipped = false;
        int32_t tag = 0;
    };

    explicit CtrlMultiChannelDBMeter(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlMultiChannelDBMeter() override;

    // The class's default style: the scale band, the level colours and a small font.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return MakeDefaultStyle(); }

    // The base attributes, then "optIsLinear", "realMinLevel" and "realMaxLevel".
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    // Clears every clip flag (repainting when one was set), then the base handler.
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    void Draw(GraphicsContext& gc) override;
    // 0: backgrounds and scale; any other: the bars.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: layer 0 under GetDrawingCacheKey, layer 1 live.
    CacheEntries GetCacheEntries() override;
    // The control's key followed by "_m<channel count>"; empty without a UID.
    VFoundation::SString GetDrawingCacheKey() override;

    // --- Feeding ---
    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    // A new count of channels (new ones at rest); the cached scale goes with the old count.
    void SetChannelCount(int count);
    // Nothing for an index outside the channels. Levels are kept beyond the range; NaN is taken
    // as the bottom of the range, the infinities as its ends.
    void SetChannel(int index, const Channel& channel);
    const Channel& GetChannel(int index) const { return m_channels.at(static_cast<size_t>(index)); }

    bool IsHorizontal() const { return GetWidth() > GetHeight(); }
    // The position of a value along the bars in whole pixels: a fraction when isFraction, else dB.
    float LevelToPixel(bool isFraction, float value) const;

    // The geometry both layers share.
    struct Layout {
        TRect<float> bounds;
        TRect<float> channelArea;
        float textDepth = 0.0f;
        float spacing = 0.0f;
        float clip = 0.0f;
        float thickness = 0.0f;
        bool horizontal = true;
    };
    Layout ComputeLayout() const;
    // Channel i's rectangle in the layout, and its offset across the bars from the channel area's
    // edge.
    static TRect<float> ChannelRect(const Layout& layout, int index);
    static float ChannelOffset(const Layout& layout, int index);

    // What is drawn for one channel, or for a run of channels thinner than a pixel that start on
    // the same pixel row (column when vertical): the run's lane spans them all and shows the
    // loudest level and peak among them, lit when any of them clipped. Lanes are what make the
    // cost of a draw follow the pixels, not the channels.
    struct Lane {
        float offset = 0.0f;
        float thickness = 0.0f;
        Channel channel;
        // Holds the last channel, which has no separator after it.
        bool last = false;
    };
    // Calls draw for every lane that leaves a mark on the meter, in channel order; scale is the
    // drawing's pixels a unit.
    void ForEachLane(const Layout& layout, float scale, const std::function<void(const Lane&)>& draw) const;
    // Calls draw with each scale mark's level and position along the bars: every step dB from -3
    // down to the bottom of the range, at most a few a pixel.
    void ForEachMark(const Layout& layout, int step, const std::function<void(double, float)>& draw) const;
    // The scale step in dB for a channel area of this length along the bars.
    static int ScaleStep(float length);

    bool m_isLinear = false;
    float m_minLevel = -90.0f;
    float m_maxLevel = 0.0f;

private:
    void DrawScale(GraphicsContext& gc, const Layout& layout);
    void DrawBars(GraphicsContext& gc, const Layout& layout);
    void DrawHorizontalBar(GraphicsContext& gc, const Layout& layout, const Lane& lane, float y0);
    void DrawVerticalBar(GraphicsContext& gc, const Layout& layout, const Lane& lane, float x0);
    static TRect<float> LaneRect(const Layout& layout, float offset, float thickness);
    // A peak of exactly 0 or exactly the bottom of the range draws no marker.
    bool HasPeakMarker(float peak) const;
    LayoutString& LabelLayout();

    std::vector<Channel> m_channels;
    std::vector<std::shared_ptr<LayoutString>> m_labelLayouts;
};

} // namespace VCtrl
