/*
 * Loads picture files into shared image objects that each own one Cairo surface, and saves them
 * back as PNG or JPEG. Load picks the file that suits the current image scale, looks for it in a
 * process-wide cache, and only then reads and decodes it. The cache, the resource directory and
 * the scale live in one shared state; the class hooks switch the cache on and off. When an image
 * gives up its surface, the live drawing contexts are told first.
 */
#include "gui/graphics/images/VImage.h"

#include "foundation/files/VFileSystem.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/ImageCodec.h"
#include "gui/graphics/text/FormatShortString.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VData;
using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

using ImageArray = VFoundation::VObjectArrayTmpl<VImage>;

struct ImageState {
    VObjectRef<ImageArray> cache;
    SString resourceDirectory;
    float imageScale = 1.0f;
};

ImageState& State()
{
    static ImageState* state = new ImageState(); // lives until the process ends
    return *state;
}

constexpr float kScaleTolerance = 1e-6f;
// No display is denser than this; it keeps the search for integer variants short.
constexpr float kLargestScale = 16.0f;

// An empty path or a directory counts as missing, so the search goes on to the next candidate.
bool IsExistingFile(const SString& path)
{
    bool isDirectory = false;
    return !path.IsEmpty() && VFoundation::FileExists(path, &isDirectory) && !isDirectory;
}

// The path with a suffix before the extension of its file name ("a.png" and "@2x" give
// "a@2x.png"; a name without extension gets the suffix at the end).
SString WithSuffix(const SString& path, const SString& suffix)
{
    const int dot = path.ReverseFindChar('.');
    const int slash = path.ReverseFindChar('/');
    // A dot before the last slash belongs to a directory name: "skin.v2/icon" with "@2x" becomes
    // "skin.v2/icon@2x".
    if (dot < 0 || dot < slash)
        return path + suffix;
    return path.Left(static_cast<unsigned>(dot)) + suffix + path.Mid(static_cast<unsigned>(dot), path.Length() - dot);
}

} // namespace

void VImage::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VImage()); }

V_IMPLEMENT_CLASS(VImage, "VImage", &VObject::GetStaticClass, &VImage::InitClass, &VImage::TermClass)

VImage::VImage(VClass* cls) : VObject(ThisClassOr(cls)) {}

VImage::~VImage() { ReleasePlatformImage(); }

void VImage::InitClass() { SetCacheEnabled(true); }

// The shared state is never destroyed, so the cache and the directory are emptied here. The image
// scale keeps its value.
void VImage::TermClass()
{
    SetCacheEnabled(false);
    State().resourceDirectory.Clear();
}

// Tries the path as given, then the same path under the resource directory, each with its scale
// variants. Returns null when neither names a file, or when the file cannot be read or decoded.
VObjectRef<VImage> VImage::Load(const SString& path)
{
    GetStaticClass(); // the class hook turns the cache on
    ImageState& state = State();
    SString candidate = ResolveScaleVariant(path, state.imageScale);
    VFoundation::NormalizePathSeparators(candidate);
    if (!IsExistingFile(candidate)) {
        candidate = state.resourceDirectory.WithPathComponent(path);
        VFoundation::NormalizePathSeparators(candidate);
        candidate = ResolveScaleVariant(candidate, state.imageScale);
        if (!IsExistingFile(candidate))
            return nullptr;
    }
    // Looked up by the resolved file name, because that is the path CreateFromData stores in the
    // image. A hit skips the disk, so a file changed since then is not noticed while its image
    // stays cached.
    if (VObjectRef<VImage> cached = FindCached(candidate))
        return cached;
    VObjectRef<VData> bytes = VFoundation::LoadFile(candidate.c_str());
    if (!bytes)
        return nullptr;
    VObjectRef<VImage> image = CreateFromData(*bytes, candidate);
    if (image)
        AddToCache(path, image);
    return image;
}

VObjectRef<VImage> VImage::CreateFromData(const VData& bytes, const SString& path)
{
    cairo_surface_t* surface = ImageCodec::Decode(bytes.GetData(), bytes.GetLength());
    if (!surface)
        return nullptr;
    // Made only after decoding succeeds; the image takes over the single reference Decode returns.
    VObjectRef<VImage> image(new VImage());
    image->SetImageAndPath(surface, path);
    return image;
}

// The extension alone picks the format, in any letter case: "Photo.JPG" is written as JPEG. An
// extension other than png, jpg or jpeg returns false before a file is touched.
bool VImage::SaveToFile(const SString& path, const VImage* image)
{
    SString extension = path.GetExtension();
    extension.MakeLower();
    ImageCodec::FileType type;
    if (extension == "png")
        type = ImageCodec::FileType::Png;
    else if (extension == "jpeg" || extension == "jpg")
        type = ImageCodec::FileType::Jpeg;
    else
        return false;
    if (!image || !image->m_surface)
        return false;
    return ImageCodec::Encode(image->m_surface, path.c_str(), type);
}

// On failure bytes keeps its former content, since EncodeToBytes assigns it only after encoding
// has succeeded.
bool VImage::EncodePng(const VImage* image, std::string& bytes)
{
    return image && image->m_surface && ImageCodec::EncodeToBytes(image->m_surface, ImageCodec::FileType::Png, bytes);
}

// Takes over the caller's reference without adding one; ReleasePlatformImage drops it later. The
// old surface goes first, so passing the surface already held needs an extra reference.
void VImage::SetImage(cairo_surface_t* surface)
{
    ReleasePlatformImage();
    m_surface = surface;
    if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        m_width = cairo_image_surface_get_width(surface);
        m_height = cairo_image_surface_get_height(surface);
    }
}

size_t VImage::GetPixelBytes() const
{
    if (!m_surface || cairo_surface_get_type(m_surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return 0;
    // The stride counts any padding at the end of a row; an ARGB32 surface of 100 by 50 with
    // stride 400 takes 20000 bytes.
    return static_cast<size_t>(cairo_image_surface_get_stride(m_surface)) * static_cast<size_t>(m_height);
}

void VImage::SetImageAndPath(cairo_surface_t* surface, const SString& path)
{
    SetImage(surface);
    m_path = path;
}

// Does nothing without a surface, so the destructor may run after an earlier release. Clearing the
// pointer keeps the reference from being dropped twice.
void VImage::ReleasePlatformImage()
{
    if (!m_surface)
        return;
    // No context may keep a copy of a picture that is gone (or draw it in place of the next one).
    GraphicsContextCairo::ReleaseImageInLiveContexts(this);
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_width = 0;
    m_height = 0;
}

const SString& VImage::GetResourceDirectory() { return State().resourceDirectory; }

void VImage::SetResourceDirectory(const SString& path) { State().resourceDirectory = path; }

float VImage::GetImageScale() { return State().imageScale; }

// Affects later calls of Load only; images already loaded keep their surface.
void VImage::SetImageScale(float scale) { State().imageScale = scale; }

// Enabling again keeps the existing list. While disabled, FindCached finds nothing and AddToCache
// does nothing, so each Load reads its file.
void VImage::SetCacheEnabled(bool enabled)
{
    ImageState& state = State();
    if (!enabled)
        state.cache.Reset();
    else if (!state.cache)
        state.cache = VObjectRef<ImageArray>(new ImageArray());
}

// A linear search by exact path; empty slots are skipped.
VObjectRef<VImage> VImage::FindCached(const SString& path)
{
    const VObjectRef<ImageArray>& cache = State().cache;
    if (!cache)
        return nullptr;
    for (size_t i = 0; i < cache->GetCount(); ++i) {
        VImage* image = cache->GetAt(i);
        if (image && image->m_path == path)
            return VObjectRef<VImage>(image);
    }
    return nullptr;
}

void VImage::AddToCache(const SString& path, VImage* image)
{
    const VObjectRef<ImageArray>& cache = State().cache;
    if (!cache || !image || FindCached(path))
        return;
    cache->Append(VObjectRef<VObject>(image));
}

SString VImage::ResolveScaleVariant(const SString& path, float scale)
{
    // An "@" anywhere in the path, even in a directory name, means the caller has already chosen a
    // variant.
    if (path.FindChar('@') >= 0 || !(scale - 1.0f > kScaleTolerance)) // scales up to 1 (and NaN) have none
        return path;
    SString candidate = WithSuffix(path, FormatShortString("@%0.03fx", static_cast<double>(scale)));
    if (IsExistingFile(candidate))
        return candidate;
    // The limit applies before the conversion, so even an infinite scale becomes 16 and fits
    // unsigned. The loop ends at 2, because the plain path stands for 1.
    for (unsigned n = static_cast<unsigned>(std::ceil(std::min(scale, kLargestScale))); n >= 2; --n) {
        candidate = WithSuffix(path, FormatShortString("@%ux", n));
        if (IsExistingFile(candidate))
            return candidate;
    }
    return path;
}

} // namespace VCtrl
