// The standard colours: a fixed table of 47 named colours, built at framework start-up,
// registered under their names and reachable through VColour's accessors.

#include "gui/graphics/VColour.h"

#include <stdexcept>

using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

// A plain literal type, so the whole table can be constexpr; the VColour objects are made from it
// later, on the heap. Components are in 0..255, and an alpha of 255 is opaque.
struct StandardColourRow {
    const char* name;
    int red;
    int green;
    int blue;
    int alpha;
};

// Table order is the list order; the accessors below index into it. Names that share a value
// ("Aqua" and "Cyan") are distinct entries, and "Red", "Green" and "Blue" are softened shades.
constexpr StandardColourRow kStandardColours[VColour::kStandardColourCount] = {
    {"Aqua", 0, 255, 255, 255},
    {"Azure", 240, 255, 255, 255},
    {"Black", 0, 0, 0, 255},
    {"Beige", 245, 245, 220, 255},
    {"Blue", 22, 101, 220, 255},
    {"Chartreuse", 127, 255, 0, 255},
    {"Cyan", 0, 255, 255, 255},
    {"DarkGrey", 64, 64, 64, 255},
    {"Fuchsia", 255, 0, 255, 255},
    {"Gold", 255, 215, 0, 255},
    {"Green", 82, 202, 82, 255},
    {"Grey", 128, 128, 128, 255},
    {"Lavender", 200, 200, 250, 255},
    {"LightBlue", 128, 128, 255, 255},
    {"LightGrey", 192, 192, 192, 255},
    {"Lime", 0, 255, 0, 255},
    {"Magenta", 255, 0, 255, 255},
    {"Maroon", 128, 0, 0, 255},
    {"Mauve", 200, 192, 200, 255},
    {"Navy", 0, 0, 128, 255},
    {"Olive", 128, 128, 0, 255},
    {"Orange", 255, 128, 0, 255},
    {"PaleGreen", 200, 255, 200, 255},
    {"Purple", 128, 0, 128, 255},
    {"Pink", 255, 200, 200, 255},
    {"Red", 220, 22, 22, 255},
    {"Silver", 192, 192, 192, 255},
    {"Slate", 112, 128, 144, 255},
    {"Turquoise", 72, 209, 204, 255},
    {"Teal", 0, 128, 128, 255},
    {"White", 255, 255, 255, 255},
    {"Yellow", 255, 255, 0, 255},
    {"Transparent", 0, 0, 0, 0},
    {"ZarnworksBlue", 37, 112, 226, 255},
    {"OddrinViolet", 109, 1, 175, 255},
    {"StandardControlBackground", 255, 255, 255, 255},
    {"StandardControlBackgroundDark", 195, 195, 195, 255},
    {"StandardControlBorder", 100, 100, 100, 255},
    {"StandardControlBorderLighter", 200, 200, 200, 255},
    {"StandardControlBorderDarker", 80, 80, 80, 255},
    {"StandardControlText", 0, 0, 0, 255},
    {"StandardControlWebLinkText", 57, 62, 219, 255},
    {"StandardControlDisabledText", 180, 180, 180, 255},
    {"StandardControlHighlight", 0, 228, 161, 255},
    {"StandardControlHighlightDarker", 18, 180, 132, 255},
    {"StandardControlHighlightDarkest", 21, 135, 102, 255},
    {"StandardControlMenuFill", 252, 252, 252, 255},
};

using StandardColourList = std::vector<VObjectRef<VColour>>;

// Null before InitStandardColours and after ReleaseStandardColours.
StandardColourList* g_standardColours = nullptr;

} // namespace

void VColour::InitStandardColours()
{
    // This test also ends the nested call described below: it sees a list that is non-null though
    // still empty, and returns, so the outer call alone fills it.
    if (g_standardColours)
        return;
    // The list exists before the first colour is made: making it may request the class record,
    // whose init hook is this function, and that nested call must find the list.
    g_standardColours = new StandardColourList();
    // Room for every row up front, so adding colours never moves the references already stored.
    g_standardColours->reserve(kStandardColourCount);
    for (const StandardColourRow& row : kStandardColours) {
        VObjectRef<VColour> colour(new VColour(row.red, row.green, row.blue, row.alpha, row.name));
        // Appending in table order makes list position i the colour of row i, which the fixed
        // indexes of the accessors rely on. The registry is then handed the same object, not a
        // second one.
        g_standardColours->push_back(colour);
        NamedObject<VColour>::Register(colour, kRegisterReplace);
    }
}

void VColour::ReleaseStandardColours()
{
    // Done before the null test, so the registry is emptied even when no standard colours exist.
    NamedObject<VColour>::ClearRegistry();
    StandardColourList* list = g_standardColours;
    // The global is cleared before any colour goes, so from here on the accessors throw and
    // GetStandardColours gives the empty list, instead of either reaching into a list that is
    // being taken apart.
    g_standardColours = nullptr;
    if (!list)
        return;
    // The standard leaves the order in which a vector destroys its elements open, so popping fixes
    // it. Each pop drops only the list's reference; a colour that is still held elsewhere lives
    // on.
    while (!list->empty())
        list->pop_back(); // last first
    delete list;
}

const std::vector<VObjectRef<VColour>>& VColour::GetStandardColours()
{
    // Callers get a reference to the live list, not a copy, so it must not be kept past
    // ReleaseStandardColours. One taken before initialisation refers to this empty list and stays
    // empty afterwards.
    static const StandardColourList kNone;
    return g_standardColours ? *g_standardColours : kNone;
}

VColour& VColour::StandardColourAt(size_t index)
{
    // The size test matters while the list is being filled too: Black, at index 2, throws until
    // three colours have been added.
    if (!g_standardColours || index >= g_standardColours->size())
        throw std::out_of_range("standard colours are not initialised");
    return *(*g_standardColours)[index];
}

// The indexes are row numbers counted from 0 and nothing checks them against the names. A row
// inserted at the top of the table would make Black return "Azure", so a change to the row order
// needs every index after it adjusted.
VColour& VColour::Black() { return StandardColourAt(2); }
VColour& VColour::Blue() { return StandardColourAt(4); }
VColour& VColour::DarkGrey() { return StandardColourAt(7); }
VColour& VColour::Green() { return StandardColourAt(10); }
VColour& VColour::Grey() { return StandardColourAt(11); }
VColour& VColour::LightBlue() { return StandardColourAt(13); }
VColour& VColour::LightGrey() { return StandardColourAt(14); }
VColour& VColour::Orange() { return StandardColourAt(21); }
VColour& VColour::Purple() { return StandardColourAt(23); }
VColour& VColour::Red() { return StandardColourAt(25); }
VColour& VColour::White() { return StandardColourAt(30); }
VColour& VColour::Yellow() { return StandardColourAt(31); }
VColour& VColour::Transparent() { return StandardColourAt(32); }
VColour& VColour::ZarnworksBlue() { return StandardColourAt(33); }
// Row 34, "OddrinViolet", has no accessor here, hence the step from 33 to 35.
VColour& VColour::StandardControlBackground() { return StandardColourAt(35); }
VColour& VColour::StandardControlBackgroundDark() { return StandardColourAt(36); }
VColour& VColour::StandardControlBorder() { return StandardColourAt(37); }
VColour& VColour::StandardControlBorderLighter() { return StandardColourAt(38); }
VColour& VColour::StandardControlBorderDarker() { return StandardColourAt(39); }
VColour& VColour::StandardControlText() { return StandardColourAt(40); }
// Rows 41 and 42, the web link and disabled texts, are passed over; they are reached through the
// list or by name.
VColour& VColour::StandardControlHighlight() { return StandardColourAt(43); }
VColour& VColour::StandardControlHighlightDarker() { return StandardColourAt(44); }
// The last row: 46 is kStandardColourCount - 1.
VColour& VColour::StandardControlMenuFill() { return StandardColourAt(46); }

} // namespace VCtrl
