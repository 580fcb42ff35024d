#pragma once

// A left-button event as GDK makes it, for the tests that play presses and releases into the
// pointer translation: of a window at the screen's origin, so that the point is on the screen too.

#include <gdk/gdk.h>

#include <cstdint>

namespace ZpTest {

inline GdkEvent LeftButtonEvent(GdkEventType type, uint32_t time, double x, double y)
{
    GdkEvent event{};
    event.button.type = type;
    event.button.button = 1;
    event.button.time = time;
    event.button.x = event.button.x_root = x;
    event.button.y = event.button.y_root = y;
    return event;
}

} // namespace ZpTest
