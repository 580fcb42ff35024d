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

// The edge numbers of the controls that name an edge (anchor panel, collapse panel, ...).
enum eAnchorEdge : int { kEdgeTop = 0, kEdgeLeft = 1, kEdgeBottom = 2, kEdgeRight = 3, kNoEdge = 4 };
// Whether edge is one of the four edges (not kNoEdge nor a number out of range).
inline constexpr bool IsAnchorEdge(int edge) { return edge >= kEdgeTop && edge <= kEdgeRight; }

// The edge whose name equals text exactly (whole text, case-sensitive); kNoEdge when none does.
int AnchorEdgeFromName(const char* text);
// The name skins write for edge; "None", which reads back as kNoEdge, for a number that has no name.
VFoundation::SString AnchorEdgeName(int edge);

// The names of the anchor modes 0 to 7 in skins, built once on first use. The "Ctrl" class
// init gives modes 1 to 4 their short names, so the names in effect are "None", "FNear",
// "FFar", "LNear", "LFar", "Relative", "Center", "Opposite".
AnchorNameMap& MakeAnchorModeNameMap();

// The anchor mode a skin names: the mode whose name is exactly text, 8 (no mode) when none is.
int AnchorModeFromName(const std::string& text);
inline constexpr int kUnnamedAnchorMode = 8;

} // namespace VCtrl
