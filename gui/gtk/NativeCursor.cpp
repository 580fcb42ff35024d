#include "gui/gtk/NativeCursor.h"

#include <map>
#include <utility>

namespace VCtrl {

NativeCursor::NativeCursor(std::string name, cairo_surface_t* image, int hotX, int hotY)
    : m_name(std::move(name)),
      m_image(image),
      m_hotX(hotX),
      m_hotY(hotY)
{}

NativeCursor::~NativeCursor()
{
    Forget();
    if (m_image)
        cairo_surface_destroy(m_image);
}

std::shared_ptr<NativeCursor> NativeCursor::Named(const std::string& name)
{
    // Main thread only, as every cursor operation. The shared cursors live until the process ends.
    static std::map<std::string, std::shared_ptr<NativeCursor>> shared;
    auto& cursor = shared[name];
    if (!cursor)
        cursor.reset(new NativeCursor(name, nullptr, 0, 0));
    return cursor;
}

std::shared_ptr<NativeCursor> NativeCursor::FromSurface(cairo_surface_t* image, int hotX, int hotY)
{
    if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return std::shared_ptr<NativeCursor>(new NativeCursor(std::string(), copy, hotX, hotY));
}

GdkCursor* NativeCursor::Realise(GdkDisplay* display)
{
    if (!display)
        return nullptr;
    if (display == m_display)
        return m_cursor;
    Forget();
    m_display = GDK_DISPLAY(g_object_ref(display));
    if (m_image)
        m_cursor = gdk_cursor_new_from_surface(display, m_image, m_hotX, m_hotY);
    else
        m_cursor = gdk_cursor_new_from_name(display, m_name.c_str());
    return m_cursor;
}

void NativeCursor::Forget()
{
    if (m_cursor)
        g_object_unref(m_cursor);
    if (m_display)
        g_object_unref(m_display);
    m_cursor = nullptr;
    m_display = nullptr;
}

} // namespace VCtrl
