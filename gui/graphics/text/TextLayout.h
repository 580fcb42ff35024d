#pragma once

#include "gui/graphics/drawing/CachedGraphicsPrimitive.h"

namespace VCtrl {

// One laid-out line of text that a drawing context caches for a LayoutString while the request
// is unchanged. The context's text drawing fills it; this class carries only the primitive
// flags that the request's setters and the context's cache run on.
class TextLayout : public CachedGraphicsPrimitive {};

} // namespace VCtrl
