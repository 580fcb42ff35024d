#include "foundation/serialization/XMLObjectFile.h"

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/VXMLFileIOTinyXml.h"

#include <cstring>
#include <locale>
#include <map>
#include <sstream>
#include <string>

namespace VFoundation {

namespace {

unsigned ParseVersion(const char* text)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    // No number stores 0; one beyond the range stores the largest version.
    unsigned version = 0;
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

// Builds the document for `root` in a cursor opened for writing; false leaves nothing to save.
bool BuildDocument(VXMLFileIOTinyXml& cursor, const SString& path, const SerializationNode* root)
{
    if (!root)
        return false;
    cursor.OpenFileForWriting(path.c_str());
    // A file deeper than the readers accept would be written but never read back.
    if (TreeDepth(root) > kMaxXMLDepth)
        return false;
    return WriteXMLNode(cursor, root);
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
    // A well-formed element has no two attributes of one name, so taking them in document order
    // gives what taking them in name order would; the node's map orders them by name anyway.
    return cursor.VisitAttributes([&](const char* name, const char* value) {
        if (std::strcmp(name, "name") == 0)
            node->SetName(SString(value));
        else if (!versionAsAttribute && std::strcmp(name, "version") == 0)
            node->SetVersion(ParseVersion(value));
        else
            node->GetAttributes().insert_or_assign(SString(name),
                                                   SerializationNode::Attribute{SString(value), nullptr});
    });
}

bool ReadXMLChildren(VXMLFileIOTinyXml& cursor, SerializationNode* node, bool versionAsAttribute)
{
    if (!cursor.Down(nullptr))
        return true;
    do {
        SerializationNode* child = node->AddChild(SString(cursor.GetElementName()), SString(), 1);
        ReadXMLAttributes(cursor, child, versionAsAttribute);
        if (cursor.DownToText()) {
            const char* text = nullptr;
            if (cursor.GetText(&text))
                child->SetAttribute(SString("child-text"), SString(text), std::shared_ptr<SString>());
            cursor.Up();
        }
        ReadXMLChildren(cursor, child, versionAsAttribute);
    } while (cursor.Next(nullptr));
    cursor.Up();
    return true;
}

bool WriteXMLNode(VXMLFileIOTinyXml& cursor, const SerializationNode* node)
{
    // Names that cannot stand in a well-formed file fail the save instead of writing a broken one.
    if (!IsValidXMLName(node->GetType().c_str()) || !cursor.Down(node->GetType().c_str()))
        return false;
    if (!node->GetName().IsEmpty())
        cursor.SetAttribute("name", node->GetName().c_str());
    if (node->GetVersion() != 1)
        cursor.SetAttribute("version", std::to_string(node->GetVersion()).c_str());
    for (const auto& [name, attribute] : node->GetAttributes()) {
        if (!IsValidXMLName(name.c_str()))
            return false;
        cursor.SetAttribute(name.c_str(), attribute.value.c_str());
    }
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

bool SaveXMLFile(const SString& path, const SerializationNode* root)
{
    VXMLFileIOTinyXml cursor;
    if (!BuildDocument(cursor, path, root))
        return false;
    return cursor.Close();
}

SString SaveXMLString(const SerializationNode* root)
{
    VXMLFileIOTinyXml cursor;
    if (!BuildDocument(cursor, SString(), root))
        return SString();
    return SString(cursor.PrintDocument());
}

} // namespace VFoundation
