#include "foundation/serialization/NodeAttributes.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace VFoundation {

namespace {

// Up to this many entries a lookup reads them in turn; beyond, it halves.
constexpr size_t kScannedEntries = 16;

std::string_view NameOf(const NodeAttributes::value_type& entry) { return entry.first.Str(); }

} // namespace

size_t NodeAttributes::LowerBound(std::string_view name) const
{
    const auto found = std::lower_bound(
        m_entries.begin(), m_entries.end(), name,
        [](const value_type& entry, std::string_view wanted) { return NameOf(entry).compare(wanted) < 0; });
    return static_cast<size_t>(found - m_entries.begin());
}

NodeAttributes::iterator NodeAttributes::find(Key name)
{
    // Among a handful of entries, comparing lengths first settles most without reading a byte.
    const std::string_view wanted = name.View();
    if (m_entries.size() <= kScannedEntries)
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [wanted](const value_type& entry) { return NameOf(entry) == wanted; });
    const size_t index = LowerBound(wanted);
    if (index == m_entries.size() || NameOf(m_entries[index]) != wanted)
        return m_entries.end();
    return m_entries.begin() + static_cast<std::ptrdiff_t>(index);
}

NodeAttributes::const_iterator NodeAttributes::find(Key name) const
{
    return const_cast<NodeAttributes*>(this)->find(name);
}

NodeAttribute& NodeAttributes::at(Key name)
{
    const auto found = find(name);
    if (found == m_entries.end())
        throw std::out_of_range("no attribute \"" + std::string(name.View()) + "\"");
    return found->second;
}

const NodeAttribute& NodeAttributes::at(Key name) const { return const_cast<NodeAttributes*>(this)->at(name); }

NodeAttribute& NodeAttributes::operator[](Key name)
{
    const size_t index = LowerBound(name.View());
    if (index < m_entries.size() && NameOf(m_entries[index]) == name.View())
        return m_entries[index].second;
    // The name is copied before the entries move: it may be one of their own names.
    value_type entry{SString(std::string(name.View())), NodeAttribute{}};
    return m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry))->second;
}

std::pair<NodeAttributes::iterator, bool> NodeAttributes::insert_or_assign(SString name, NodeAttribute attribute)
{
    // Readers that add in name order find their place at the end without a search.
    if (m_entries.empty() || NameOf(m_entries.back()).compare(name.Str()) < 0) {
        m_entries.emplace_back(std::move(name), std::move(attribute));
        return {std::prev(m_entries.end()), true};
    }
    const size_t index = LowerBound(name.Str());
    const auto position = m_entries.begin() + static_cast<std::ptrdiff_t>(index);
    if (index < m_entries.size() && position->first == name) {
        position->second = std::move(attribute);
        return {position, false};
    }
    return {m_entries.insert(position, value_type(std::move(name), std::move(attribute))), true};
}

size_t NodeAttributes::erase(Key name)
{
    const auto found = find(name);
    if (found == m_entries.end())
        return 0;
    m_entries.erase(found);
    return 1;
}

NodeAttributes::iterator NodeAttributes::erase(const_iterator position) { return m_entries.erase(position); }

} // namespace VFoundation
