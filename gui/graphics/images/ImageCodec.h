#pragma once

#include <cstddef>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace VCtrl {

// Decoding and encoding of image files through gdk-pixbuf. In memory an image is a Cairo image
// surface in premultiplied ARGB32, the form Cairo draws fastest.
namespace ImageCodec {

// The largest image decoded: 16 megapixels, 64 MB as a surface. Images are files anyone can
// hand the framework, and a small compressed file can describe a huge picture.
inline constexpr long long kMaxDecodedPixels = 4096LL * 4096;

// Decodes a PNG or JPEG file's bytes. Returns a new surface holding one reference, or null when
// the bytes are no PNG or JPEG, are damaged, or describe more than kMaxDecodedPixels pixels
// (refused from the header, before the pixels are decoded).
cairo_surface_t* Decode(const void* bytes, size_t length);

enum class FileType { Png, Jpeg };

// Writes the surface (an ARGB32 or RGB24 image surface) to the path; JPEG drops the alpha and
// uses gdk-pixbuf's default quality. False when the surface cannot be read or the file cannot
// be written.
bool Encode(cairo_surface_t* surface, const char* path, FileType type);
// The same file's bytes, for a caller that writes them itself.
bool EncodeToBytes(cairo_surface_t* surface, FileType type, std::string& bytes);

} // namespace ImageCodec

} // namespace VCtrl
