#pragma once

#include "gui/core/renderers/GraphicsRenderer.h"

namespace VCtrl {

// A renderer that paints a control once per size into a bitmap the root keeps.
class CachedGraphicsRenderer : public GraphicsRenderer {
    V_DECLARE_CLASS(CachedGraphicsRenderer)

    explicit CachedGraphicsRenderer(VClass* cls = nullptr) : GraphicsRenderer(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
