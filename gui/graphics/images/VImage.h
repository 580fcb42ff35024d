#pragma once

#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/SString.h"
#include "foundation/values/VData.h"

#include <cstddef>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace VCtrl {

// The framework's bitmap: one platform image (a premultiplied ARGB32 Cairo image surface) with
// its pixel size and the path it came from. Images named by path are loaded through a
// process-wide cache, so each file is decoded once and shared. Drawing contexts may keep copies
// made for their targets; an image that lets go of its picture tells every live context to drop
// them first. GUI thread only.
class VImage : public VFoundation::VObject {
    V_DECLARE_CLASS(VImage)

    explicit VImage(VFoundation::VClass* cls = nullptr);
    VImage(const VImage&) = delete;
    VImage& operator=(const VImage&) = delete;
    ~VImage() override;

    // The image at a path: the path itself (its resolution variant for the image scale) or, when
    // that is no file, the path under the resource directory. A path loaded before gives the same
    // object. Null when no file is found or it cannot be decoded; nothing is cached then.
    static VFoundation::VObjectRef<VImage> Load(const VFoundation::SString& path);
    // A new image decoded from the bytes (any format gdk-pixbuf reads), or null.
    static VFoundation::VObjectRef<VImage> CreateFromData(const VFoundation::VData& bytes,
                                                          const VFoundation::SString& path);
    // Writes the image as PNG (".png") or JPEG (".jpg", ".jpeg"), whatever the letter case; any
    // other extension writes nothing and gives false.
    static bool SaveToFile(const VFoundation::SString& path, const VImage* image);
    // The PNG file of the image, for a caller that writes it itself; false without a picture.
    static bool EncodePng(const VImage* image, std::string& bytes);

    // Takes over the caller's reference to the surface (null empties the image); the picture it
    // held before is released first.
    void SetImage(cairo_surface_t* surface);
    void SetImageAndPath(cairo_surface_t* surface, const VFoundation::SString& path);
    // Names the image anew (a cached offscreen image takes its cache key).
    void SetPath(const VFoundation::SString& path) { m_path = path; }
    // Tells every live drawing context to drop what it made of the picture, then releases it.
    void ReleasePlatformImage();

    cairo_surface_t* GetPlatformImage() const { return m_surface; }
    const VFoundation::SString& GetPath() const { return m_path; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The bytes of the picture's pixels (its rows times their stride); 0 without a picture.
    size_t GetPixelBytes() const;

    // The folder against which Load retries a path that is no file (the skin loader sets it to
    // the skin's folder while it reads a skin).
    static const VFoundation::SString& GetResourceDirectory();
    static void SetResourceDirectory(const VFoundation::SString& path);

    // The display scale for which Load looks for resolution variants (1.0: none).
    static float GetImageScale();
    static void SetImageScale(float scale);

    // The image cache: on (an empty cache when there is none) or off (the cache is released).
    static void SetCacheEnabled(bool enabled);
    static VFoundation::VObjectRef<VImage> FindCached(const VFoundation::SString& path);
    // Appends the image unless the cache already holds one with that path.
    static void AddToCache(const VFoundation::SString& path, VImage* image);

    // The variant of a path for a display scale: "a@1.500x.png" for scale 1.5, else the integer
    // variants from the next whole scale down to 2 ("a@2x.png"); the path itself when none
    // exists, when the scale is 1 or less, or when the path has an "@" already.
    static VFoundation::SString ResolveScaleVariant(const VFoundation::SString& path, float scale);

    // Class hooks: the cache is turned on when the class is registered; the term hook releases
    // the cache and the resource directory.
    static void InitClass();
    static void TermClass();

private:
    cairo_surface_t* m_surface = nullptr;
    VFoundation::SString m_path;
    int m_width = 0;
    int m_height = 0;
};

} // namespace VCtrl
