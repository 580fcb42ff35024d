#pragma once

#include <array>
#include <memory>
#include <utility>

#include "gui/controls/buttons/CtrlButton.h"

namespace VCtrl {

class Animation;

// The small triangular arrow that opens and closes a section or a tree node: a toggle button that
// acts on the press and draws, in place of a caption, a filled triangle pointing towards one edge
// while closed (off) and towards another while open (on). In a window it turns between the two
// over 175 milliseconds; outside one it turns at once. Layer 0 is the body, layer 1 the arrow.
class CtrlDisclosureButton : public CtrlButton {
    V_DECLARE_CLASS(CtrlDisclosureButton)

    // The edges an arrow can point to, as the anchor edges of skins name them.
    enum eEdge : int { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };

    explicit CtrlDisclosureButton(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlDisclosureButton() override;

    // The class's default style: transparent fills, no border, no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // The rotation (degrees) of an arrow pointing to edge; the unturned arrow points down (0).
    // An index outside the four edges gives 0.
    static float EdgeAngle(int edge);
    // The three corners of the unturned arrow of a w x h button: down-pointing, filling the
    // centred square of the smaller side.
    static std::array<TPoint<float>, 3> ArrowTriangle(int w, int h);

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Layer 0, then layer 1.
    void Draw(GraphicsContext& gc) override;
    // Layer 0 is the body, any other the arrow.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the body under the control's key (the same in both states), the
    // arrow under the key followed by "arrow_" and the whole degrees of its angle.
    CacheEntries GetCacheEntries() override;

    using CtrlButton::SetValue;
    // Stores the state and turns the arrow: over 175 ms in a root, at once outside one.
    void SetValue(bool on) override;
    // Always a toggle.
    void SetMomentary(bool momentary) override;
    bool IsMomentary() const override { return false; }

    // The arrow's size as a fraction of the smaller side (0.3 by default).
    void SetScaling(float scaling);
    float GetScaling() const { return m_scaling; }
    float GetAngle() const { return m_angle; }
    int GetOnEdge() const { return m_onEdge; }
    int GetOffEdge() const { return m_offEdge; }
    bool IsTurning() const { return static_cast<bool>(m_animation); }

    // Stops a turn; the arrow keeps the angle it reached.
    void OnRemovingFromRoot() override;

private:
    // The link between the button and the callbacks of its current turn (see the progress bar).
    struct TurnLink {
        CtrlDisclosureButton* button;
    };

    void StopTurning();
    void DrawArrow(GraphicsContext& gc);
    int EdgeOf(bool on) const { return on ? m_onEdge : m_offEdge; }

    std::shared_ptr<Animation> m_animation;
    std::shared_ptr<TurnLink> m_turnLink;
    int m_offEdge = kRight;
    int m_onEdge = kBottom;
    float m_angle = 0.0f;
    float m_scaling = 0.3f;
};

} // namespace VCtrl
