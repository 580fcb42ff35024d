/*
 * Keeps two number-to-name tables, one for anchor edges and one for anchor modes, and translates
 * edges both ways but modes only from name to number. Each table is a function-local static handed
 * out by mutable reference, and the lookups go through the same accessors. InitClassAnchorNames
 * therefore changes what later lookups match and return; a lookup made before it still sees the
 * long names such as "Top".
 */
#include "gui/core/CtrlAnchorNames.h"

#include "foundation/text/StringTokenizer.h"
#include "gui/core/Ctrl.h"

#include <string_view>

namespace VCtrl {

using VFoundation::SString;

namespace {

// Numbers the pieces of a comma-separated list from 0, white space skipped.
AnchorNameMap NumberPieces(const char* list)
{
    AnchorNameMap names;
    VFoundation::StringTokenizer pieces(list, ',');
    SString piece;
    for (int number = 0; pieces.NextToken(piece); ++number)
        names[number] = piece.Trimmed(SString::kTrimEveryWhitespace);
    return names;
}

} // namespace

AnchorNameMap& MakeAnchorEdgeNameMap()
{
    static AnchorNameMap names = NumberPieces("Top, Left, Bottom, Right");
    return names;
}

int AnchorEdgeFromName(const char* text)
{
    // Entries are visited in number order, so if two edges shared a name the lower number would
    // win.
    for (const auto& [edge, name] : MakeAnchorEdgeNameMap()) {
        if (name == text)
            return edge;
    }
    return kNoEdge;
}

SString AnchorEdgeName(int edge)
{
    const AnchorNameMap& names = MakeAnchorEdgeNameMap();
    const auto entry = names.find(edge);
    return entry != names.end() ? entry->second : SString("None");
}

AnchorNameMap& MakeAnchorModeNameMap()
{
    static AnchorNameMap names = NumberPieces("None, FixedNear, FixedFar, LockedNear, LockedFar, Relative, Center, "
                                              "Opposite");
    return names;
}

int AnchorModeFromName(const std::string& text)
{
    // The text up to its first NUL, measured once: every skin anchor is read here.
    const std::string_view wanted(text.c_str());
    for (const auto& [mode, name] : MakeAnchorModeNameMap()) {
        if (std::string_view(name.Str()) == wanted)
            return mode;
    }
    return kUnnamedAnchorMode;
}

void Ctrl::InitClassAnchorNames()
{
    // Entries are overwritten in place, so running this again changes nothing.
    AnchorNameMap& edges = MakeAnchorEdgeNameMap();
    edges[0] = "ARTop";
    edges[1] = "ARLeft";
    edges[2] = "ARBottom";
    edges[3] = "ARRight";
    AnchorNameMap& modes = MakeAnchorModeNameMap();
    modes[1] = "FNear";
    modes[2] = "FFar";
    modes[3] = "LNear";
    modes[4] = "LFar";
}

} // namespace VCtrl
