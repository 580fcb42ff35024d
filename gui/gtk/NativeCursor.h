#pragma once

// What the pointer looks like, apart from any display: a cursor of the theme by its CSS name
// ("default", "text", "ew-resize", ...) or an image with its hot spot. It becomes a GdkCursor
// for a display the first time it is shown there; named cursors are shared per name, so
// every cursor object of one name has the same native cursor.

#include <gdk/gdk.h>

#include <memory>
#include <string>

namespace VCtrl {

class NativeCursor {
public:
    // The one native cursor of a theme name.
    static std::shared_ptr<NativeCursor> Named(const std::string& name);
    // A cursor of its own from a copy of an image surface (later drawing into the image does not
    // change the cursor) and the hot spot in the image's pixels, (0, 0) being its top-left pixel.
    // Null without an image or for a surface that is not an image surface.
    static std::shared_ptr<NativeCursor> FromSurface(cairo_surface_t* image, int hotX, int hotY);

    ~NativeCursor();
    NativeCursor(const NativeCursor&) = delete;
    NativeCursor& operator=(const NativeCursor&) = delete;

    // The theme name; empty for an image cursor.
    const std::string& GetName() const { return m_name; }
    cairo_surface_t* GetImage() const { return m_image; }
    int GetHotX() const { return m_hotX; }
    int GetHotY() const { return m_hotY; }

    // The GdkCursor for the display (borrowed; kept until the cursor is shown on another display
    // or goes). Null when the display has no such cursor.
    GdkCursor* Realise(GdkDisplay* display);

private:
    // Takes over the reference to the image.
    NativeCursor(std::string name, cairo_surface_t* image, int hotX, int hotY);
    void Forget();

    std::string m_name;
    cairo_surface_t* m_image = nullptr;
    int m_hotX = 0;
    int m_hotY = 0;
    GdkDisplay* m_display = nullptr; // the display m_cursor belongs to (referenced)
    GdkCursor* m_cursor = nullptr;   // null also when the display lacks the cursor
};

} // namespace VCtrl
