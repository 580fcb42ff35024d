#pragma once

namespace VCtrl {

// The window back end's mouse cursor; the core only passes pointers to it around.
class VMouseCursor;

// Ids of the standard cursors that the core names.
inline constexpr unsigned kArrowCursor = 0;
inline constexpr unsigned kOpenHandCursor = 2;
inline constexpr unsigned kUpDownResizeCursor = 3;
inline constexpr unsigned kLeftRightResizeCursor = 4;
inline constexpr unsigned kDiagonalResizeCursor = 9;

// How the core reaches the window back end's cursors: the back end implements this and
// registers it at start-up (SetStandardCursorSource).
class IStandardCursorSource {
public:
    virtual ~IStandardCursorSource() = default;
    // The cursor made once for id (borrowed); null for an unknown id.
    virtual VMouseCursor* GetStandardCursor(unsigned id) = 0;
    // Makes the cursor the one shown, when it differs from the current one; null does nothing.
    virtual bool SetCurrent(VMouseCursor* cursor) = 0;
};

// Registers the source (borrowed; null unregisters it).
void SetStandardCursorSource(IStandardCursorSource* source);
// The registered source's cursor for id; null while no source is registered.
VMouseCursor* GetStandardCursor(unsigned id);
// Shows the standard cursor id; nothing while no source is registered.
void ShowStandardCursor(unsigned id);

} // namespace VCtrl
