#include "foundation/serialization/XMLObjectFile.h"

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/VXMLFileIOTinyXml.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace VFoundation {

namespace {

// Up to this many attributes of an element are sorted by name before they are read.
constexpr size_t kAttributesSortedOnStack = 32;

unsigned ParseVersion(const char* text)
{
    // The usual version, a few plain digits, without a stream.
    unsigned version = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9' && p - text < 9; ++p)
        version = version * 10 + static_cast<unsigned>(*p - '0');
    if (p != text && *p == 0)
        return version;
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    // No number stores 0; one beyond the range stores the largest version.
    version = 0;
    stream >> version;
    return version;
}

bool LoadFromOpenCursor(VXMLFileIOTinyXml& cursor, SerializationNode* root, bool versionAsAttribute)
{
    if (!cursor.Down(root->GetType().c_str())) {
        cursor.Close();
        return false;
    }
    ReadXMLAttributes(cursor, root, versionAsAttribute);
    ReadXMLChildren(cursor, root, versionAsAttribute);
    cursor.Up();
    cursor.Close();
    return true;
}

int TreeDepth(const SerializationNode* node)
{
    int deepest = 0;
    for (const auto& child : node->GetChildren())
        deepest = std::max(deepest, TreeDepth(child.get()));
    return deepest + 1;
}

// The element's attributes as text in the order they are written: "name" (when the node has
// one), "version" (when not 1), then the node's attributes by name. An attribute of the node
// called "name" or "version" gives its value to the one already written, in its place.
bool CollectAttributes(const SerializationNode* node, std::string& versionText,
                       std::vector<std::pair<const char*, const char*>>& out)
{
    out.clear();
    if (!node->GetName().IsEmpty())
        out.emplace_back("name", node->GetName().c_str());
    if (node->GetVersion() != 1) {
        versionText = std::to_string(node->GetVersion());
        out.emplace_back("version", versionText.c_str());
    }
    const size_t leading = out.size();
    for (const auto& entry : node->GetAttributes()) {
        const auto& name = entry.first;
        const auto& value = entry.second.value;
        if (!IsValidXMLName(name.c_str()))
            return false;
        const auto same = std::find_if(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(leading),
                                       [&](const auto& written) { return name == written.first; });
        if (same != out.begin() + static_cast<std::ptrdiff_t>(leading))
            same->second = value.c_str();
        else
            out.emplace_back(name.c_str(), value.c_str());
    }
    return true;
}

// Prints the node and its children in the files' fixed layout: four spaces a level, a value
// holding a double quote wrapped in single quotes, an element without children closed in place.
bool PrintNode(std::string& out, const SerializationNode* node, int level)
{
    // Names that cannot stand in a well-formed file fail the save instead of writing a broken one.
    const char* type = node->GetType().c_str();
    std::string versionText;
    std::vector<std::pair<const char*, const char*>> attributes;
    if (!IsValidXMLName(type) || !CollectAttributes(node, versionText, attributes))
        return false;
    out.append(static_cast<size_t>(level) * 4, ' ');
    out += '<';
    out += type;
    for (const auto& [name, value] : attributes) {
        const char quote = std::strchr(value, '"') ? '\'' : '"';
        out += ' ';
        out += name;
        out += '=';
        out += quote;
        AppendXMLEscaped(out, value);
        out += quote;
    }
    if (node->GetChildren().empty()) {
        out += " />\n";
        return true;
    }
    out += ">\n";
    for (const auto& child : node->GetChildren())
        if (!PrintNode(out, child.get(), level + 1))
            return false;
    out.append(static_cast<size_t>(level) * 4, ' ');
    out += "</";
    out += type;
    out += ">\n";
    return true;
}

// The whole file for `root`; false leaves nothing to save.
bool PrintDocument(const SerializationNode* root, std::string& out)
{
    // A file deeper than the readers accept would be written but never read back.
    if (!root || TreeDepth(root) > kMaxXMLDepth)
        return false;
    out.reserve(1 << 16);
    return PrintNode(out, root, 0);
}

void ReadAttributes(const tinyxml2::XMLElement* element, SerializationNode* node, bool versionAsAttribute)
{
    // "name" and (unless kept as an attribute) "version" are the node's own; the rest are stored.
    // (The first letter settles most names without a call.)
    auto isName = [](const char* name) { return name[0] == 'n' && std::strcmp(name, "name") == 0; };
    auto isNodesOwn = [versionAsAttribute, isName](const char* name) {
        return isName(name) || (!versionAsAttribute && name[0] == 'v' && std::strcmp(name, "version") == 0);
    };
    SerializationNode::AttributeMap& map = node->GetAttributes();
    auto store = [&map](const tinyxml2::XMLAttribute* attribute) {
        map.insert_or_assign(SString(attribute->Name()),
                             SerializationNode::Attribute{SString(attribute->Value()), nullptr});
    };
    // A well-formed element has no two attributes of one name, so storing them in name order gives
    // what storing them in document order would; in name order each one is added at the end.
    std::array<const tinyxml2::XMLAttribute*, kAttributesSortedOnStack> sorted{};
    size_t count = 0;
    bool beyondTheStack = false;
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        const char* name = attribute->Name();
        if (isName(name))
            node->SetName(SString(attribute->Value()));
        else if (isNodesOwn(name))
            node->SetVersion(ParseVersion(attribute->Value()));
        else if (count < sorted.size())
            sorted[count++] = attribute;
        else
            beyondTheStack = true;
    }
    if (beyondTheStack) {
        // More than the stack holds: in document order, each put in its place.
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
             attribute = attribute->Next())
            if (!isNodesOwn(attribute->Name()))
                store(attribute);
        return;
    }
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count),
              [](const tinyxml2::XMLAttribute* a, const tinyxml2::XMLAttribute* b) {
                  return std::strcmp(a->Name(), b->Name()) < 0; // bytes as unsigned values
              });
    map.reserve(map.size() + count);
    for (size_t i = 0; i < count; ++i)
        store(sorted[i]);
}

void ReadChildren(const tinyxml2::XMLElement* element, SerializationNode* node, bool versionAsAttribute);

// The element becomes a new child node of `parent` (its first text as the attribute "child-text").
SerializationNode* ReadElement(const tinyxml2::XMLElement* element, SerializationNode* parent, bool versionAsAttribute)
{
    SerializationNode* child = parent->AddChild(SString(element->Name()), SString(), 1);
    ReadAttributes(element, child, versionAsAttribute);
    for (const tinyxml2::XMLNode* inner = element->FirstChild(); inner; inner = inner->NextSibling()) {
        if (inner->ToText()) {
            child->SetAttribute(SString("child-text"), SString(inner->Value()), std::shared_ptr<SString>());
            break;
        }
    }
    ReadChildren(element, child, versionAsAttribute);
    return child;
}

// Each child element becomes a child node.
void ReadChildren(const tinyxml2::XMLElement* element, SerializationNode* node, bool versionAsAttribute)
{
    size_t count = 0;
    for (const tinyxml2::XMLElement* childElement = element->FirstChildElement(); childElement;
         childElement = childElement->NextSiblingElement())
        ++count;
    node->GetChildren().reserve(node->GetChildren().size() + count);
    for (const tinyxml2::XMLElement* childElement = element->FirstChildElement(); childElement;
         childElement = childElement->NextSiblingElement())
        ReadElement(childElement, node, versionAsAttribute);
}

} // namespace

bool IsValidXMLName(const char* name)
{
    if (!name || !*name)
        return false;
    auto isStart = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    };
    if (!isStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char* p = name + 1; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!isStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool ReadXMLAttributes(VXMLFileIOTinyXml& cursor, SerializationNode* node, bool versionAsAttribute)
{
    const tinyxml2::XMLElement* element = cursor.GetElement();
    if (!element)
        return false;
    ReadAttributes(element, node, versionAsAttribute);
    return true;
}

bool ReadXMLChildren(VXMLFileIOTinyXml& cursor, SerializationNode* node, bool versionAsAttribute)
{
    if (const tinyxml2::XMLElement* element = cursor.GetElement())
        ReadChildren(element, node, versionAsAttribute);
    return true;
}

SerializationNode* ReadXMLElement(VXMLFileIOTinyXml& cursor, SerializationNode* parent, bool versionAsAttribute)
{
    const tinyxml2::XMLElement* element = cursor.GetElement();
    return element && parent ? ReadElement(element, parent, versionAsAttribute) : nullptr;
}

bool WriteXMLNode(VXMLFileIOTinyXml& cursor, const SerializationNode* node)
{
    // Names that cannot stand in a well-formed file fail the save instead of writing a broken one.
    std::string versionText;
    std::vector<std::pair<const char*, const char*>> attributes;
    if (!IsValidXMLName(node->GetType().c_str()) || !CollectAttributes(node, versionText, attributes) ||
        !cursor.Down(node->GetType().c_str()))
        return false;
    for (const auto& [name, value] : attributes)
        cursor.SetAttribute(name, value);
    for (const auto& child : node->GetChildren())
        if (!WriteXMLNode(cursor, child.get()))
            return false;
    return cursor.Up();
}

bool LoadXMLFile(const SString& path, SerializationNode* root)
{
    VXMLFileIOTinyXml cursor;
    if (!root || !cursor.OpenFileForReading(path.c_str()))
        return false;
    return LoadFromOpenCursor(cursor, root, false);
}

bool LoadXMLString(const SString& text, SerializationNode* root, bool versionAsAttribute)
{
    VXMLFileIOTinyXml cursor;
    if (!root || !cursor.OpenStringForReading(text.c_str(), text.Length()))
        return false;
    return LoadFromOpenCursor(cursor, root, versionAsAttribute);
}

// Saving prints the tree straight into the file's text, without a document in between.
bool SaveXMLFile(const SString& path, const SerializationNode* root)
{
    std::string text;
    return PrintDocument(root, text) && !path.IsEmpty() && ReplaceFileContents(path.Str(), text);
}

SString SaveXMLString(const SerializationNode* root)
{
    std::string text;
    if (!PrintDocument(root, text))
        return SString();
    return SString(std::move(text));
}

} // namespace VFoundation
