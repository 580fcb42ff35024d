/*
 * Keeps one unowned pointer to the window back end's cursor source and forwards requests to it, so
 * a source must be unregistered before it is destroyed.
 */
#include "gui/core/StandardCursors.h"

namespace VCtrl {

namespace {
IStandardCursorSource* g_cursorSource = nullptr;
} // namespace

void SetStandardCursorSource(IStandardCursorSource* source) { g_cursorSource = source; }

VMouseCursor* GetStandardCursor(unsigned id)
{
    return g_cursorSource ? g_cursorSource->GetStandardCursor(id) : nullptr;
}

void ShowStandardCursor(unsigned id)
{
    if (g_cursorSource)
        g_cursorSource->SetCurrent(g_cursorSource->GetStandardCursor(id));
}

} // namespace VCtrl
