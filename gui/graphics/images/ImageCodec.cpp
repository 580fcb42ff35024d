#include "gui/graphics/images/ImageCodec.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace VCtrl::ImageCodec {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, ObjectUnref>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, ObjectUnref>;

// c × a / 255, rounded to nearest, exactly.
inline uint32_t Premultiply(uint32_t component, uint32_t alpha)
{
    const uint32_t t = component * alpha + 0x80;
    return ((t >> 8) + t) >> 8;
}

inline uint8_t Unpremultiply(uint32_t component, uint32_t alpha)
{
    if (alpha == 0)
        return 0;
    const uint32_t value = (component * 255 + alpha / 2) / alpha;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

inline uint32_t PremultipliedPixel(const guint8* rgba, uint32_t alpha)
{
    return alpha << 24 | Premultiply(rgba[0], alpha) << 16 | Premultiply(rgba[1], alpha) << 8 |
           Premultiply(rgba[2], alpha);
}

const cairo_user_data_key_t kPixbufKey{};

// An RGBA pixbuf whose rows have the surface's stride becomes the surface's memory: each pixel
// turns into premultiplied ARGB where it lies, so that a decoded image is held once, never
// twice. The surface keeps the pixbuf alive.
cairo_surface_t* SurfaceInPlace(GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        guint8* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            guint8* pixel = row + static_cast<ptrdiff_t>(x) * 4;
            const uint32_t value = PremultipliedPixel(pixel, pixel[3]);
            std::memcpy(pixel, &value, sizeof(value));
        }
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(surface, &kPixbufKey, pixbuf, &g_object_unref) == CAIRO_STATUS_SUCCESS) {
        g_object_ref(pixbuf);
        return surface;
    }
    cairo_surface_destroy(surface);
    return nullptr;
}

// A pixbuf of 8-bit RGB or RGBA into a premultiplied ARGB32 surface.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (hasAlpha ? 4 : 3))
        return nullptr;
    if (hasAlpha && gdk_pixbuf_get_rowstride(pixbuf) == cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width))
        return SurfaceInPlace(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int targetStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const guint8* in = source + static_cast<ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            out[x] = PremultipliedPixel(in, hasAlpha ? in[3] : 255);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The formats images come in. Anything else is refused before a decoder sees it, so that
// the less travelled loaders never read outside input.
const char* SniffType(const void* bytes, size_t length)
{
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
    if (!bytes)
        return nullptr;
    if (length >= sizeof(kPng) && std::memcmp(bytes, kPng, sizeof(kPng)) == 0)
        return "png";
    if (length >= sizeof(kJpeg) && std::memcmp(bytes, kJpeg, sizeof(kJpeg)) == 0)
        return "jpeg";
    return nullptr;
}

// Runs when the header is read, before the decoder allocates the pixels. A size of 0 × 0 makes
// the decoder stop with an error instead of allocating.
void CheckPixelBudget(GdkPixbufLoader* loader, int width, int height, gpointer overBudget)
{
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (width > 0 && height > 0 && pixels <= kMaxDecodedPixels)
        return;
    *static_cast<bool*>(overBudget) = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The bytes in small steps, so that decoding stops soon after the header of an image over
// the budget: one step of compressed data expands to a few megabytes at most.
bool WriteInSteps(GdkPixbufLoader* loader, const guchar* bytes, size_t length, const bool& overBudget)
{
    constexpr size_t kStep = 4096;
    for (size_t offset = 0; offset < length && !overBudget; offset += kStep) {
        GError* error = nullptr;
        const bool written = gdk_pixbuf_loader_write(loader, bytes + offset, std::min(kStep, length - offset), &error);
        g_clear_error(&error);
        if (!written)
            return false;
    }
    return !overBudget;
}

} // namespace

cairo_surface_t* Decode(const void* bytes, size_t length)
{
    const char* type = SniffType(bytes, length);
    if (!type)
        return nullptr;
    LoaderPtr loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
    if (!loader)
        return nullptr;
    bool overBudget = false;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(&CheckPixelBudget), &overBudget);
    const bool written = WriteInSteps(loader.get(), static_cast<const guchar*>(bytes), length, overBudget);
    // Closed in every case, so that the loader never complains of being dropped while open.
    GError* error = nullptr;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    if (!written || !closed || overBudget)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()); // owned by the loader
    return pixbuf ? SurfaceFromPixbuf(pixbuf) : nullptr;
}

namespace {

// The surface's pixels, unpremultiplied, as a pixbuf fit for the file type; null when the
// surface cannot be read.
PixbufPtr PixbufForFile(cairo_surface_t* surface, FileType type)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0)
        return nullptr;
    const bool withAlpha = type == FileType::Png && format == CAIRO_FORMAT_ARGB32;
    PixbufPtr pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, width, height));
    if (!pixbuf)
        return nullptr;
    const unsigned char* source = cairo_image_surface_get_data(surface);
    const int sourceStride = cairo_image_surface_get_stride(surface);
    guint8* target = gdk_pixbuf_get_pixels(pixbuf.get());
    const int targetStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const int channels = withAlpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source + static_cast<ptrdiff_t>(y) * sourceStride);
        guint8* out = target + static_cast<ptrdiff_t>(y) * targetStride;
        for (int x = 0; x < width; ++x, out += channels) {
            const uint32_t pixel = in[x];
            const uint32_t alpha = format == CAIRO_FORMAT_ARGB32 ? pixel >> 24 : 255;
            out[0] = Unpremultiply((pixel >> 16) & 0xFF, alpha);
            out[1] = Unpremultiply((pixel >> 8) & 0xFF, alpha);
            out[2] = Unpremultiply(pixel & 0xFF, alpha);
            if (withAlpha)
                out[3] = static_cast<guint8>(alpha);
        }
    }
    return pixbuf;
}

const char* PixbufTypeName(FileType type) { return type == FileType::Png ? "png" : "jpeg"; }

} // namespace

bool Encode(cairo_surface_t* surface, const char* path, FileType type)
{
    PixbufPtr pixbuf = path ? PixbufForFile(surface, type) : nullptr;
    if (!pixbuf)
        return false;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf.get(), path, PixbufTypeName(type), &error, nullptr);
    g_clear_error(&error);
    return saved;
}

bool EncodeToBytes(cairo_surface_t* surface, FileType type, std::string& bytes)
{
    PixbufPtr pixbuf = PixbufForFile(surface, type);
    if (!pixbuf)
        return false;
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, PixbufTypeName(type), &error, nullptr);
    g_clear_error(&error);
    if (encoded)
        bytes.assign(buffer, size);
    g_free(buffer);
    return encoded;
}

} // namespace VCtrl::ImageCodec
