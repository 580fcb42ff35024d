/*
 * Answers lookups in a style class's attribute rows and reads the standard colours for defaults at
 * call time.
 */
#include "gui/core/styles/StyleAttributeTable.h"

#include <stdexcept>

#include "gui/graphics/VColour.h"

namespace VCtrl {

const char* AnswerAttributeInfo(std::span<const StyleAttributeRow> rows, unsigned first, unsigned index, int* type,
                                CtrlStyleAttribute* defaultValue)
{
    // An index below first is refused before the unsigned subtraction could wrap; with first 10
    // and 3 rows, 12 gives row 2 and 13 null.
    if (index < first || index - first >= rows.size())
        return nullptr;
    const StyleAttributeRow& row = rows[index - first];
    if (type)
        *type = row.type;
    if (defaultValue)
        row.fillDefault(*defaultValue);
    return row.name;
}

SColour StandardColourValue(VColour& (*standardColour)())
{
    VColour::GetStaticClass(); // its registration builds the standard colours
    try {
        return standardColour();
    } catch (const std::out_of_range&) {
        return SColour(0, 0, 0, 0); // after the shut-down
    }
}

} // namespace VCtrl
