#pragma once

#include <iterator>
#include <span>
#include <string_view>

#include "gui/core/styles/CtrlStyleAttribute.h"
#include "gui/graphics/SColour.h"

namespace VCtrl {

class VColour;

// One row of a style class's attribute table: the skin name, the type code and how the default
// is made.
struct StyleAttributeRow {
    const char* name;
    int type;
    void (*fillDefault)(CtrlStyleAttribute& attribute);
};

// Answers a class's GetAttributeInfo for the rows that start at index first: the row's name,
// type and default; null when index lies outside the rows.
const char* AnswerAttributeInfo(std::span<const StyleAttributeRow> rows, unsigned first, unsigned index, int* type,
                                CtrlStyleAttribute* defaultValue);

// True when skinName is the enumerator name Name (without its k) with a small first letter.
constexpr bool SkinNameFitsEnumerator(std::string_view skinName, std::string_view name)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return !skinName.empty() && skinName.size() == name.size() && skinName[0] == lower(name[0]) &&
           skinName[0] != name[0] && skinName.substr(1) == name.substr(1);
}

// The position of the row named skinName, or the row count when none has that name.
template <size_t N>
constexpr unsigned StyleAttributeRowOf(const StyleAttributeRow (&rows)[N], std::string_view skinName)
{
    for (unsigned i = 0; i < N; ++i) {
        if (skinName == rows[i].name)
            return i;
    }
    return N;
}

// The current value of a standard colour (VColour::Grey and its companions). The standard
// colours exist from the framework's start-up to its shut-down; outside that, transparent black.
SColour StandardColourValue(VColour& (*standardColour)());

} // namespace VCtrl

// --- The table a style class's attribute list yields (StyleAttributeDeclaration.h) ---

#define V_STYLE_ATTRIBUTE_ROW(Name, skinName, Type, defaultValue)                                                      \
    {skinName, ::VCtrl::CtrlStyleAttribute::k##Type, [](::VCtrl::CtrlStyleAttribute& a) { a.Set##Type(defaultValue); }},

// Each entry's skin name is its enumerator's name, and its row sits at its enumerator's index.
#define V_STYLE_ATTRIBUTE_CHECK(Name, skinName, Type, defaultValue)                                                    \
    static_assert(::VCtrl::SkinNameFitsEnumerator(skinName, #Name), "skin name " skinName " does not fit k" #Name);    \
    static_assert(::VCtrl::StyleAttributeRowOf(rows, skinName) == k##Name - kAttributeBegin,                           \
                  "the row of " skinName " is not at k" #Name);

// In a member function of the style class: the rows of List as the constant array rows, checked.
#define V_STYLE_ATTRIBUTE_TABLE(List)                                                                                  \
    static constexpr ::VCtrl::StyleAttributeRow rows[] = {List(V_STYLE_ATTRIBUTE_ROW)};                                \
    static_assert(std::size(rows) == kAttributeEnd - kAttributeBegin);                                                 \
    List(V_STYLE_ATTRIBUTE_CHECK)

// The bodies of the overrides V_DECLARE_STYLE_ATTRIBUTES declares; in the class's .cpp, inside
// namespace VCtrl, with whatever the defaults name included.
#define V_IMPLEMENT_STYLE_ATTRIBUTES(ThisClass, List)                                                                  \
    const char* ThisClass::GetAttributeInfo(unsigned index, int* type, ::VCtrl::CtrlStyleAttribute* defaultValue)      \
        const                                                                                                          \
    {                                                                                                                  \
        V_STYLE_ATTRIBUTE_TABLE(List)                                                                                  \
        if (const char* name = ::VCtrl::AnswerAttributeInfo(rows, kAttributeBegin, index, type, defaultValue))         \
            return name;                                                                                               \
        return AttributeParent::GetAttributeInfo(index, type, defaultValue);                                           \
    }                                                                                                                  \
    void ThisClass::GetAttributeRange(int& first, int& end) const                                                      \
    {                                                                                                                  \
        first = static_cast<int>(kAttributeBegin);                                                                     \
        end = static_cast<int>(kAttributeEnd);                                                                         \
    }
