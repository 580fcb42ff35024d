#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
} // namespace tinyxml2

namespace VFoundation {

// Deepest element nesting an object file may have. Files reach us from servers and from the
// user's file manager, so a pathologically nested file is refused instead of exhausting the stack.
constexpr int kMaxXMLDepth = 90;

// A cursor that walks (reading) or builds (writing) an XML document one element at a time.
// Parsing is tinyxml2's; printing is our own so written files keep their fixed layout.
class VXMLFileIOTinyXml {
public:
    enum Mode { kClosed = 0, kReading = 1, kWriting = 2 };

    VXMLFileIOTinyXml();
    virtual ~VXMLFileIOTinyXml();
    VXMLFileIOTinyXml(const VXMLFileIOTinyXml&) = delete;
    VXMLFileIOTinyXml& operator=(const VXMLFileIOTinyXml&) = delete;

    bool OpenFileForReading(const char* path);
    bool OpenStringForReading(const char* text, size_t length);
    bool OpenFileForWriting(const char* path);
    bool Close();

    bool Down(const char* name);
    bool Next(const char* name);
    bool Up();
    bool DownToText();

    const char* GetElementName() const;
    bool GetText(const char** out) const;
    bool GetAttribute(const char* name, const char** out) const;
    bool GetAttributes(std::map<std::string, std::string>& out) const;
    bool SetAttribute(const char* name, const char* value);
    // Calls `visit(name, value)` for each attribute, in document order; false when the cursor is
    // not on an element. Saves the copies GetAttributes makes, and `visit` is called where it
    // stands: a reader calls this for every element of a large file.
    template <class Visit>
    bool VisitAttributes(const Visit& visit) const
    {
        return VisitAttributesWith(&visit, [](const void* context, const char* name, const char* value) {
            (*static_cast<const Visit*>(context))(name, value);
        });
    }

    int GetMode() const { return m_mode; }
    // Reading: the element the cursor stands on (null on the document or on text).
    const tinyxml2::XMLElement* GetElement() const;

    // The document as it would be written by Close, in the fixed layout.
    std::string PrintDocument() const;

private:
    using AttributeVisitor = void (*)(const void* context, const char* name, const char* value);
    bool VisitAttributesWith(const void* context, AttributeVisitor visit) const;
    void Reset();
    // Reading: moves to the first element from `first` on (siblings) whose name matches.
    bool MoveToElement(tinyxml2::XMLNode* first, const char* name);
    // Writing: appends a new element under `parent` and moves to it.
    bool AppendElement(tinyxml2::XMLNode* parent, const char* name);

    std::unique_ptr<tinyxml2::XMLDocument> m_document;
    tinyxml2::XMLNode* m_current = nullptr;
    int m_mode = kClosed;
    std::string m_path;
};

// Appends `value` escaped for an attribute value: & < > " ' and control characters as references.
void AppendXMLEscaped(std::string& out, const char* value);

// Replaces the file at `path` by `bytes` as a whole (a temporary file renamed over it once every
// byte is written; an existing file keeps its permissions, a link keeps pointing where it did).
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

} // namespace VFoundation
