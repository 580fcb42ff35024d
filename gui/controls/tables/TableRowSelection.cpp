/*
 * Keeps a selection as an ordered set plus an anchor, and each change to the set settles the
 * anchor too.
 */
#include "gui/controls/tables/TableRowSelection.h"

#include <algorithm>

namespace VCtrl {

void TableRowSelection::Clear()
{
    m_indexes.clear();
    m_anchor = kNoAnchor;
}

void TableRowSelection::Select(int index)
{
    m_indexes.clear();
    m_indexes.insert(index);
    m_anchor = index;
}

void TableRowSelection::Toggle(int index)
{
    if (m_anchor == index)
        m_anchor = kNoAnchor;
    else if (m_anchor == kNoAnchor)
        m_anchor = index;
    if (!m_indexes.erase(index))
        m_indexes.insert(index);
}

void TableRowSelection::Extend(int index)
{
    if (m_anchor == kNoAnchor)
        m_anchor = index;
    // The range replaces what was selected: with anchor 5, Extend(2) leaves 2 to 5, and a
    // following Extend(7) leaves 5 to 7.
    m_indexes.clear();
    const int last = std::max(m_anchor, index);
    for (int i = std::min(m_anchor, index); i <= last; ++i)
        m_indexes.insert(i);
}

void TableRowSelection::GetRows(std::vector<int>& rows) const { rows.assign(m_indexes.begin(), m_indexes.end()); }

} // namespace VCtrl
