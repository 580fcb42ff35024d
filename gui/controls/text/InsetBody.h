#pragma once

namespace VCtrl {

class Ctrl;
class GraphicsContext;

// The body of an inset field (text boxes, the tempo box): the control's fill and border without a
// drop shadow and, when its style sets "optDrawShadow", an inner shadow from the top edge, shaped
// like the body (plain, rounded, or rounded at some corners only).
void DrawInsetBody(Ctrl& control, GraphicsContext& gc);

} // namespace VCtrl
