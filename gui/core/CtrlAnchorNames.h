#pragma once

#include <map>
#include <string>

#include "foundation/text/SString.h"

namespace VCtrl {

using AnchorNameMap = std::map<int, VFoundation::SString>;

// The names of the anchor edges (0 Top, 1 Left, 2 Bottom, 3 Right) in skins, built once on first
// use. The "Ctrl" class init renames them "ARTop", "ARLeft", "ARBottom", "ARRight", so skins
// always carry those names.
AnchorNameMap& MakeAnchorEdgeNameMap();

// The names of the anchor modes 0 to 7 in skins, built once on first use. The "Ctrl" class
// init gives modes 1 to 4 their short names, so the names in effect are "None", "FNear",
// "FFar", "LNear", "LFar", "Relative", "Center", "Opposite".
AnchorNameMap& MakeAnchorModeNameMap();

// The anchor mode a skin names: the mode whose name is exactly text, 8 (no mode) when none is.
int AnchorModeFromName(const std::string& text);
inline constexpr int kUnnamedAnchorMode = 8;

} // namespace VCtrl
