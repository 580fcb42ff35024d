#pragma once

#include "foundation/core/VObject.h"
#include "gui/graphics/images/VImage.h"

#include <cstdint>
#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VCtrl {

class GraphicsContextCairo;

// Drawing through the ordinary drawing interface into a bitmap in memory, with the result as a
// VImage. Begin makes a zeroed (fully transparent) premultiplied ARGB32 bitmap of the area at
// the scale, its rows rounded up to 16 bytes, and a drawing context on it in which one drawing
// unit is scale pixels; End hands the bitmap to a new image, which owns the pixels from then
// on, so the image outlives this object. Used by the cached renderer of the control framework:
//
//     OffscreenGraphicsContext offscreen;
//     if (offscreen.Begin(rect.w, rect.h, 0, 0, scale)) {
//         offscreen.GetContext()->SetOrigin(-rect.x, -rect.y); // the area lands at the corner
//         control->DrawLayer(*offscreen.GetContext(), layer);
//         offscreen.End();
//         VObjectRef<VImage> image = offscreen.GetImage();
//         image->SetPath(cacheKey);
//     }
//     ... gc.DrawImage(image, rect.pos, rect.size, (0, 0), (image width, height)) on later redraws.
//
// GUI thread only.
class OffscreenGraphicsContext {
public:
    OffscreenGraphicsContext() = default;
    OffscreenGraphicsContext(const OffscreenGraphicsContext&) = delete;
    OffscreenGraphicsContext& operator=(const OffscreenGraphicsContext&) = delete;
    // Ends a drawing still open (so it still yields its image), then lets go of the result.
    virtual ~OffscreenGraphicsContext();

    // Starts drawing into a new bitmap of ceil(width × scale) × ceil(height × scale) pixels for
    // an area of width × height drawing units lying at (x, y) of the root. The context's dirty
    // rectangle becomes (x, y, pixel size) and its local one (0, 0, pixel size). A drawing
    // still open is ended first. False, with nothing kept, for an empty or too large area (a
    // side of more than 32767 pixels), a scale that gives no pixels, or no memory.
    bool Begin(unsigned width, unsigned height, int x, int y, float scale);
    // Finishes the drawing and makes its bitmap the result image, with the path "OFFSCREEN".
    // True at once when no drawing is open (the result stays). False when the bitmap went
    // wrong; the previous result stays then.
    bool End();

    bool IsDrawing() const { return m_drawing; }
    // The context to draw on between Begin and End; null otherwise.
    GraphicsContextCairo* GetContext() const { return m_drawing ? m_context.get() : nullptr; }
    // The result of the last successful End (null before).
    VFoundation::VObjectRef<VImage> GetImage() const { return m_image; }

    // How many bytes of bitmaps Begin has made in this process so far: what drawing offscreen
    // has cost, for a caller that must keep it bounded.
    static uint64_t GetBitmapBytesMade();

private:
    void ReleaseDrawing();

    std::unique_ptr<GraphicsContextCairo> m_context;
    VFoundation::VObjectRef<VImage> m_image;
    bool m_drawing = false;
    cairo_surface_t* m_surface = nullptr; // owns the pixel buffer
    cairo_t* m_cairo = nullptr;
};

} // namespace VCtrl
