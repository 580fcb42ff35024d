#pragma once

// The native edit field's rules that need no display: where it lies, its colours in CSS, and
// its undo history.

#include <optional>
#include <string>
#include <vector>

#include "gui/graphics/Geometry.h"
#include "gui/graphics/SColour.h"

namespace VCtrl {

// The field's frame in view pixels for rect (root coordinates): never lower than 22, a lower
// control getting a field centred on it; everything times the window's scale.
TRect<int> PlaceEditField(const TRect<int>& rect, double scale);
inline constexpr int kMinimumEditFieldHeight = 22;

// The colour as a CSS rgba() value, its alpha with a decimal point whatever the user's locale
// (GTK's CSS parser reads no other).
std::string CssRgba(const SColour& colour);

// What Ctrl+Z and Ctrl+Shift+Z step through: the texts the field held during one edit, oldest
// first (GTK 3 entries keep none of their own).
class EditUndoStack {
public:
    // A new edit starting with text.
    void Reset(const std::string& text);
    // The field now holds text; forgets what was undone.
    void Record(const std::string& text);
    // The text before the current one, which becomes current; none at the oldest.
    std::optional<std::string> Undo();
    // The text undone last, which becomes current; none when nothing was undone.
    std::optional<std::string> Redo();

    static constexpr size_t kMaxSteps = 100;

private:
    std::vector<std::string> m_texts;
    size_t m_current = 0;
};

} // namespace VCtrl
