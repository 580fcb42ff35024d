#pragma once

#include "foundation/core/VObject.h"

#include <map>

namespace VFoundation {

// Orders keys by their text; a null key comes before every other key.
template <class K>
struct VDictionaryKeyLess {
    bool operator()(const VObjectRef<K>& a, const VObjectRef<K>& b) const
    {
        if (!a || !b)
            return !a && b;
        return *a < *b;
    }
};

// An ordered map from text keys to objects. It registers no class of its own (its class is
// "VObject") and its Serialize does nothing: saved, it is an empty element, and loading it
// changes nothing. Users work on the map directly.
template <class K, class V>
class VDictionary : public VCopyableObject {
public:
    using Map = std::map<VObjectRef<K>, VObjectRef<V>, VDictionaryKeyLess<K>>;

    VDictionary() : VCopyableObject(VObject::GetStaticClass()) {}
    VDictionary(const VDictionary&) = delete;
    VDictionary& operator=(const VDictionary&) = delete;
    ~VDictionary() override
    {
        // Each entry's value goes before its key.
        for (auto& entry : m_map)
            entry.second.Reset();
        m_map.clear();
    }

    void Serialize(SerializationNode*, int) override {}

    VObjectRef<VCopyableObject> Clone() const override
    {
        auto* copy = new VDictionary<K, V>();
        VObjectRef<VCopyableObject> result(copy);
        copy->m_map = m_map;
        return result;
    }

    // Inserting an existing key leaves the existing entry.
    bool Insert(const VObjectRef<K>& key, const VObjectRef<V>& value) { return m_map.emplace(key, value).second; }
    size_t GetCount() const { return m_map.size(); }

    Map m_map;
};

} // namespace VFoundation
