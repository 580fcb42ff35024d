#pragma once

#include "foundation/text/SString.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VFoundation {

// One named attribute of a serialization node.
struct NodeAttribute {
    SString value;
    std::shared_ptr<SString> defaultText; // written by the typed setters; null when none
};

// The named attributes of one serialization node, in name order (bytes as unsigned values, as
// SString compares them), with the lookups of a map. They are kept side by side in one block:
// a node holds a handful, and skins and object files load tens of thousands of them, where an
// entry of its own per attribute cost an allocation and well over a hundred bytes each.
//
// Unlike a map's, entries move when one is added or removed: a reference to an attribute (or an
// iterator) stays valid until the next attribute is added or erased. Assigning to an existing
// attribute moves nothing. A name is never changed in place: that would break the order.
class NodeAttributes {
public:
    using value_type = std::pair<SString, NodeAttribute>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    // An attribute name as any of the usual string types, looked at without a copy.
    class Key {
    public:
        Key(const SString& name) : m_name(name.Str()) {}
        Key(const std::string& name) : m_name(name) {}
        Key(const char* name) : m_name(name ? name : "") {}
        Key(std::string_view name) : m_name(name) {}
        std::string_view View() const { return m_name; }

    private:
        std::string_view m_name;
    };

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void reserve(size_t count) { m_entries.reserve(count); }
    void clear() { m_entries.clear(); }

    iterator find(Key name);
    const_iterator find(Key name) const;
    // Throw std::out_of_range when there is no attribute of that name.
    NodeAttribute& at(Key name);
    const NodeAttribute& at(Key name) const;
    // The attribute of that name, added without text when missing.
    NodeAttribute& operator[](Key name);
    // Stores the attribute under its name, replacing one already there; true when it was added.
    std::pair<iterator, bool> insert_or_assign(SString name, NodeAttribute attribute);
    // The number of attributes erased: 0 or 1.
    size_t erase(Key name);
    iterator erase(const_iterator position);

private:
    size_t LowerBound(std::string_view name) const;

    std::vector<value_type> m_entries;
};

} // namespace VFoundation
