#pragma once

#include <utility>

#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

class GraphicsContextPath;

// A panel shaped like a callout: a rectangular body with a triangular pointer that sticks out of
// one of its edges and points at what opened it. It can show itself as a popup over a window,
// on a focus panel that closes it on a click outside (ShowPopup). The base of the colour and font
// pickers.
//
// The pointer is D (the anchor dimension) deep and D wide at its base; its tip lies A (the anchor
// point) pixels from the body's left side (top and bottom edges) or top side (left and right
// edges). The body is the panel without the pointer's depth on the anchor edge.
class CtrlAnchorPanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlAnchorPanel)

    explicit CtrlAnchorPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {
        SetShadowInPaintRect(true); // the paint rectangle, and so the cache, covers the shadow
    }

    // The class default: a three-quarter opaque background, a border, a lighter shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // Each stores its part and drops the drawing cache; none repaints (whoever changes the anchor
    // of a shown panel invalidates it).
    virtual void SetAnchorPoint(int anchorPoint);
    virtual void SetAnchorEdge(int anchorEdge);
    virtual void SetAnchorDimension(int anchorDimension);
    virtual void SetAnchor(int anchorPoint, int anchorEdge, int anchorDimension);
    int GetAnchorPoint() const { return m_anchorPoint; }
    int GetAnchorEdge() const { return m_anchorEdge; }
    int GetAnchorDimension() const { return m_anchorDimension; }

    // Opens the panel as a popup over owner's window: on a new focus panel covering the root,
    // which closes it on a press outside it, at offsetRect moved by owner's position in the
    // window, shown, with the anchor given. Nothing without an owner or outside a window.
    virtual void ShowPopup(const TRect<int>& offsetRect, Ctrl* owner, int anchorPoint, int anchorEdge,
                           int anchorDimension);

    // The part of the panel left for content: the body inset by inset on every side; empty
    // without an anchor edge.
    TRect<int> GetContentRect(int inset) const;

    // The body's outline with the pointer, clockwise from the body's top-left corner, in the
    // panel's coordinates: the path the body is filled and stroked with. Empty without an anchor
    // edge. cornerRadius and corners (top-left, top-right, bottom-left, bottom-right) shape the
    // body's corners as the style's rounding does.
    void MakeOutline(GraphicsContextPath& path, float cornerRadius, const bool corners[4]) const;

    // Layer 0 is the callout body: the outline filled (casting the style's shadow when it asks for
    // one) and stroked, border or not; any other layer the children. Draw and the cache entries
    // are the panel's, which go through these layers.
    void DrawLayer(GraphicsContext& gc, int layer) override;

    // The anchor point and dimension, then the edge by its name, then the control's attributes.
    // A panel read from a skin without "intAnchorPoint" gets 10 (one made in code starts at 50).
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

private:
    void DrawBody(GraphicsContext& gc);

    int m_anchorEdge = kEdgeRight;
    int m_anchorDimension = 20;
    int m_anchorPoint = 50;
};

} // namespace VCtrl
