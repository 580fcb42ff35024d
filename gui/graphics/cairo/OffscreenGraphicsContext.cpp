#include "gui/graphics/cairo/OffscreenGraphicsContext.h"

#include "gui/graphics/cairo/GraphicsContextCairo.h"

#include <cairo.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

// The largest side of a Cairo image surface.
constexpr float kLargestSide = 32767.0f;

// The key under which a bitmap's surface holds its pixel buffer (freed with the surface).
const cairo_user_data_key_t kPixelsKey{};

std::atomic<uint64_t> g_bitmapBytesMade{0};

// A surface over a zeroed buffer with rows of 16-byte multiples, owning the buffer; null on
// failure.
cairo_surface_t* CreateBitmap(int width, int height)
{
    const size_t rowBytes = (static_cast<size_t>(width) * 4 + 15) & ~static_cast<size_t>(15);
    void* pixels = std::calloc(rowBytes * static_cast<size_t>(height), 1);
    if (!pixels)
        return nullptr;
    g_bitmapBytesMade += rowBytes * static_cast<size_t>(height);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(rowBytes));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kPixelsKey, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::free(pixels);
        return nullptr;
    }
    return surface;
}

} // namespace

uint64_t OffscreenGraphicsContext::GetBitmapBytesMade() { return g_bitmapBytesMade.load(); }

OffscreenGraphicsContext::~OffscreenGraphicsContext()
{
    End();
    ReleaseDrawing();
}

bool OffscreenGraphicsContext::Begin(unsigned width, unsigned height, int x, int y, float scale)
{
    if (m_drawing)
        End();
    if (width == 0 || height == 0)
        return false;
    const float pixelWidth = std::ceil(static_cast<float>(width) * scale);
    const float pixelHeight = std::ceil(static_cast<float>(height) * scale);
    if (!(pixelWidth >= 1.0f && pixelHeight >= 1.0f && pixelWidth <= kLargestSide && pixelHeight <= kLargestSide))
        return false; // also a scale that is not a number
    const TSize<int> pixels(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight));
    m_surface = CreateBitmap(pixels.w, pixels.h);
    if (!m_surface)
        return false;
    m_cairo = cairo_create(m_surface);
    m_context = std::make_unique<GraphicsContextCairo>();
    m_context->BeginDraw(m_cairo, pixels, scale);
    if (!m_context->IsDrawing()) {
        ReleaseDrawing();
        return false;
    }
    m_context->SaveState();
    // In pixels: at a scale above 1 larger than the area, so every child drawn into it is drawn.
    m_context->SetDirtyRect(TRect<int>(x, y, pixels.w, pixels.h));
    m_context->SetLocalDirtyRect(TRect<int>(0, 0, pixels.w, pixels.h));
    m_drawing = true;
    return true;
}

bool OffscreenGraphicsContext::End()
{
    if (!m_drawing || !m_context)
        return true;
    m_drawing = false;
    m_context->RestoreState();
    m_context->EndDraw();
    cairo_surface_flush(m_surface);
    const bool drawn = cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_t* surface = drawn ? std::exchange(m_surface, nullptr) : nullptr;
    ReleaseDrawing();
    if (!surface)
        return false;
    VObjectRef<VImage> image(new VImage());
    image->SetImageAndPath(surface, "OFFSCREEN"); // the image takes over the surface and its pixels
    m_image = image;
    return true;
}

void OffscreenGraphicsContext::ReleaseDrawing()
{
    m_context.reset();
    if (m_cairo)
        cairo_destroy(m_cairo);
    m_cairo = nullptr;
    if (m_surface)
        cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_drawing = false;
}

} // namespace VCtrl
