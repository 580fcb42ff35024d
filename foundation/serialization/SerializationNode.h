#pragma once

#include "foundation/core/VObject.h"
#include "foundation/serialization/NodeAttributes.h"
#include "foundation/serialization/TreeNode.h"
#include "foundation/text/SString.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace VFoundation {

class VClass;

// One element of the tree that objects save themselves into and load themselves from: a type
// (class or element name), a name telling siblings apart, a version, named text attributes
// (ordered by name) and ordered children. kSerializeSave saves; any other direction loads.
//
// One Serialize serves both directions; a loader tests HasAttribute first, so that a missing
// attribute keeps the member's value:
//   void Preset::Serialize(SerializationNode* node, int direction)
//   {
//       if (IsSaving(direction)) {
//           node->SetAttribute("name", m_name);
//           node->SetIntAttribute("gain", m_gain);
//       } else {
//           if (node->HasAttribute("name"))
//               m_name = node->GetAttribute("name");
//           if (node->HasAttribute("gain"))
//               m_gain = node->GetIntAttribute("gain");
//       }
//       node->SerializeChildObject("range", m_range, direction); // a VRange child, either way
//   }
// XML object files (XMLObjectFile.h) turn a node tree into a file and back.
class SerializationNode : public TreeNode<SerializationNode*> {
public:
    using Attribute = NodeAttribute;
    using AttributeMap = NodeAttributes;

    SerializationNode(const SString& type, const SString& name, unsigned version);
    ~SerializationNode() override;
    SerializationNode(const SerializationNode&) = delete;
    SerializationNode& operator=(const SerializationNode&) = delete;

    const SString& GetType() const { return m_type; }
    const SString& GetName() const { return m_name; }
    void SetName(SString name) { m_name = std::move(name); }
    unsigned GetVersion() const { return m_version; }
    void SetVersion(unsigned version) { m_version = version; }

    // The attributes, walked in name order by writers and inspectors. Adding or erasing one may
    // move the others (see NodeAttributes); the setters below take care of values that alias them.
    const AttributeMap& GetAttributes() const { return m_attributes; }
    AttributeMap& GetAttributes() { return m_attributes; }

    SerializationNode* AddChild(const SString& type, const SString& name, unsigned version);
    std::vector<SerializationNode*> GetChildrenOfType(const SString& type);

    // Objects as child elements named by their class.
    SerializationNode* SaveChildObject(const SString& name, VObject* object);
    bool LoadChildObject(const SString& name, VObject* object);
    bool SerializeChildObject(const SString& name, VObject* object, int direction);
    bool SerializeChildObject(const SString& name, VObject& object, int direction);
    bool LoadChildObjectOfClass(const SString& name, VObjectRef<VObject>& out, VClass* cls);
    bool SerializeChild(const SString& type, const SString& name, ISerializable* object, int direction);

    // Attributes as text. Readers take the name as any string type, looked at without a copy.
    void SetAttribute(const SString& name, const SString& value, std::shared_ptr<SString> defaultText);
    void SetAttribute(const SString& name, const SString& value, const char* defaultText = nullptr);
    void SetAttribute(const SString& name, const char* value, const char* defaultText = nullptr);
    const SString& GetAttribute(AttributeMap::Key name);
    const SString& GetAttribute(AttributeMap::Key name) const;
    const SString& GetAttribute(AttributeMap::Key name, const SString& fallback) const;
    bool HasAttribute(AttributeMap::Key name) const;
    bool ReadAttribute(AttributeMap::Key name, SString& out) const;
    bool SerializeAttribute(const SString& name, SString& value, int direction);
    void SerializeAttribute(const SString& name, SString& value, int direction, const SString& fallback);

    // Typed attributes: numbers as text; the type's maximum as default means "no default".
    void SetIntAttribute(const SString& name, int value, int defaultValue = INT_MAX);
    void SetShortAttribute(const SString& name, int16_t value, int16_t defaultValue = INT16_MAX);
    void SetUIntAttribute(const SString& name, unsigned value, unsigned defaultValue = UINT_MAX);
    void SetSizeAttribute(const SString& name, size_t value, size_t defaultValue = SIZE_MAX);
    void SetInt64Attribute(const SString& name, int64_t value, int64_t defaultValue = INT64_MAX);
    void SetFloatAttribute(const SString& name, int precision, float value, float defaultValue = FLT_MAX);
    void SetDoubleAttribute(const SString& name, int precision, double value, double defaultValue = DBL_MAX);
    void SetBoolAttribute(const SString& name, bool value);
    void SetBoolAttribute(const SString& name, bool value, bool defaultValue);

    int GetIntAttribute(AttributeMap::Key name) const;
    // A 16-bit number; a text beyond the range reads as the nearest limit.
    int16_t GetShortAttribute(AttributeMap::Key name) const;
    unsigned GetUIntAttribute(AttributeMap::Key name) const;
    size_t GetSizeAttribute(AttributeMap::Key name) const;
    float GetFloatAttribute(AttributeMap::Key name) const;
    double GetDoubleAttribute(AttributeMap::Key name) const;
    bool GetBoolAttribute(AttributeMap::Key name) const;

    bool SerializeBoolAttribute(const SString& name, bool& value, int direction);
    void SerializeBoolAttribute(const SString& name, bool& value, int direction, bool defaultValue);

private:
    SerializationNode* FindChild(const SString& type, const SString& name) const;

    AttributeMap m_attributes;
    SString m_type;
    SString m_name;
    unsigned m_version = 1;
    // The children by type, made on the first GetChildrenOfType: most nodes are never asked.
    std::unique_ptr<std::map<SString, std::vector<ChildRef>>> m_childrenByType;
};

// Number text as the files hold it: locale-independent, `precision` significant digits in
// general notation for floating point.
SString FormatNodeNumber(double value, int precision);

} // namespace VFoundation
