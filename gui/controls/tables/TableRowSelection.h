#pragma once

#include <set>
#include <vector>

namespace VCtrl {

// A selection of rows (or of columns): distinct indexes in ascending order and an anchor, the
// index a range extends from and that is drawn as the primary selection (-1: none).
class TableRowSelection {
public:
    static constexpr int kNoAnchor = -1;

    // Empty, without an anchor.
    void Clear();
    // Exactly index, which becomes the anchor.
    void Select(int index);
    // Adds index when absent and removes it when present. Toggling the anchor leaves none;
    // toggling while there is none makes index the anchor, even when the toggle removes it.
    void Toggle(int index);
    // Every index from the anchor to index, both included; index becomes the anchor when there
    // is none. The anchor does not move.
    void Extend(int index);

    int GetCount() const { return static_cast<int>(m_indexes.size()); }
    bool Contains(int index) const { return m_indexes.count(index) != 0; }
    int GetAnchor() const { return m_anchor; }
    // Clears rows and appends the indexes in ascending order.
    void GetRows(std::vector<int>& rows) const;

private:
    std::set<int> m_indexes;
    int m_anchor = kNoAnchor;
};

} // namespace VCtrl
