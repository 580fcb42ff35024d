#include "foundation/serialization/VXMLFileIOTinyXml.h"

#include <tinyxml2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VFoundation {

namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

bool NameMatches(const XMLElement* element, const char* name)
{
    return name == nullptr || strcasecmp(element->Name(), name) == 0;
}

// Depth of the deepest element below `node` (its element children are depth 1), walked
// without recursion so that measuring a hostile document cannot itself overflow the stack, and
// through the elements' parent links, so that the walk needs no memory of its own.
int MaxElementDepth(const XMLNode* node)
{
    int deepest = 0;
    int depth = 1;
    const XMLElement* element = node->FirstChildElement();
    while (element) {
        deepest = std::max(deepest, depth);
        if (const XMLElement* child = element->FirstChildElement()) {
            element = child;
            ++depth;
            continue;
        }
        // Up until an element with a next sibling, or back at `node`.
        while (element) {
            if (const XMLElement* next = element->NextSiblingElement()) {
                element = next;
                break;
            }
            const XMLNode* parent = element->Parent();
            --depth;
            element = parent && parent != node ? parent->ToElement() : nullptr;
        }
    }
    return deepest;
}

void PrintElement(std::string& out, const XMLElement* element, int level)
{
    out.append(static_cast<size_t>(level) * 4, ' ');
    out += '<';
    out += element->Name();
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next()) {
        const char* value = attribute->Value();
        // A value holding a double quote is wrapped in single quotes; the quote is escaped either way.
        const char quote = std::strchr(value, '"') ? '\'' : '"';
        out += ' ';
        out += attribute->Name();
        out += '=';
        out += quote;
        AppendXMLEscaped(out, value);
        out += quote;
    }
    const XMLElement* child = element->FirstChildElement();
    if (!child) {
        out += " />\n";
        return;
    }
    out += ">\n";
    for (; child; child = child->NextSiblingElement())
        PrintElement(out, child, level + 1);
    out.append(static_cast<size_t>(level) * 4, ' ');
    out += "</";
    out += element->Name();
    out += ">\n";
}

// Parses the file at `path` when it is a regular file. Anything else is refused before a byte is
// read: a named pipe would block the caller until some writer came, a device could never end.
bool LoadRegularFile(tinyxml2::XMLDocument& document, const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    FILE* file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        ::close(fd);
        return false;
    }
    const bool loaded = document.LoadFile(file) == tinyxml2::XML_SUCCESS;
    std::fclose(file);
    return loaded;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Creates a temporary file beside `target` (mode 0666 less the umask, like a new file) and
// opens it for writing; -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& temporary)
{
    static std::atomic<unsigned> s_counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter.fetch_add(1));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool WriteInPlace(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

} // namespace

// The bytes go to a temporary file that is renamed over the old one only when every byte was
// written, so a full disk or a crash mid-write never leaves a cut file in place of the old one.
bool ReplaceFileContents(const std::string& path, const std::string& bytes)
{
    std::string target = path;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            return false;
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    std::string temporary;
    const int fd = CreateTemporaryBeside(target, temporary);
    if (fd < 0)
        // A folder we may not add files to can still hold a file we may rewrite in place.
        return (errno == EACCES || errno == EPERM) && exists && WriteInPlace(target, bytes);
    bool written = WriteAll(fd, bytes);
    if (written && exists)
        written = ::fchmod(fd, existing.st_mode & 07777) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

void AppendXMLEscaped(std::string& out, const char* value)
{
    const auto plain = [](unsigned char c) {
        return c >= 32 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
    };
    for (const char* p = value; *p; ++p) {
        // Runs of characters that need no reference go in whole.
        const char* run = p;
        while (plain(static_cast<unsigned char>(*p)))
            ++p;
        out.append(run, static_cast<size_t>(p - run));
        if (!*p)
            break;
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 32) {
                char reference[8];
                std::snprintf(reference, sizeof reference, "&#x%02X;", c);
                out += reference;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

VXMLFileIOTinyXml::VXMLFileIOTinyXml()
    // Text content is condensed as the files have always been read: runs of white space become one.
    : m_document(std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::COLLAPSE_WHITESPACE))
{}

VXMLFileIOTinyXml::~VXMLFileIOTinyXml() = default;

void VXMLFileIOTinyXml::Reset()
{
    m_path.clear();
    m_mode = kClosed;
    m_document->Clear();
    m_current = nullptr;
}

bool VXMLFileIOTinyXml::OpenFileForReading(const char* path)
{
    Reset();
    if (!path)
        return false;
    m_path = path;
    if (!LoadRegularFile(*m_document, path) || MaxElementDepth(m_document.get()) > kMaxXMLDepth) {
        Reset();
        return false;
    }
    m_mode = kReading;
    m_current = m_document.get();
    return true;
}

bool VXMLFileIOTinyXml::OpenStringForReading(const char* text, size_t length)
{
    Reset();
    if (!text || length == 0)
        return false;
    // tinyxml2 copies exactly `length` bytes and terminates the copy itself.
    if (m_document->Parse(text, length) != tinyxml2::XML_SUCCESS || MaxElementDepth(m_document.get()) > kMaxXMLDepth) {
        Reset();
        return false;
    }
    m_mode = kReading;
    m_current = m_document.get();
    return true;
}

bool VXMLFileIOTinyXml::OpenFileForWriting(const char* path)
{
    Reset();
    m_path = path ? path : "";
    m_mode = kWriting;
    m_current = m_document.get();
    return true;
}

std::string VXMLFileIOTinyXml::PrintDocument() const
{
    std::string out;
    for (const XMLElement* top = m_document->FirstChildElement(); top; top = top->NextSiblingElement())
        PrintElement(out, top, 0);
    return out;
}

bool VXMLFileIOTinyXml::Close()
{
    if (m_mode == kClosed)
        return false;
    bool result = true;
    if (m_mode == kWriting)
        result = !m_path.empty() && ReplaceFileContents(m_path, PrintDocument());
    Reset();
    return result;
}

bool VXMLFileIOTinyXml::MoveToElement(XMLNode* first, const char* name)
{
    for (XMLNode* node = first; node; node = node->NextSibling()) {
        XMLElement* element = node->ToElement();
        if (element && NameMatches(element, name)) {
            m_current = element;
            return true;
        }
    }
    return false;
}

bool VXMLFileIOTinyXml::AppendElement(XMLNode* parent, const char* name)
{
    if (!name)
        return false;
    XMLNode* added = parent->InsertEndChild(m_document->NewElement(name));
    if (!added)
        return false;
    m_current = added;
    return true;
}

bool VXMLFileIOTinyXml::Down(const char* name)
{
    if (!m_current)
        return false;
    if (m_mode == kReading)
        return MoveToElement(m_current->FirstChild(), name);
    return m_mode == kWriting && AppendElement(m_current, name);
}

bool VXMLFileIOTinyXml::Next(const char* name)
{
    if (!m_current)
        return false;
    if (m_mode == kReading)
        return MoveToElement(m_current->NextSibling(), name);
    // The new element follows the current one: it goes under the current element's parent.
    return m_mode == kWriting && AppendElement(m_current->Parent() ? m_current->Parent() : m_current, name);
}

bool VXMLFileIOTinyXml::Up()
{
    if (!m_current || !m_current->Parent())
        return false;
    m_current = m_current->Parent();
    return true;
}

bool VXMLFileIOTinyXml::DownToText()
{
    if (m_mode != kReading || !m_current)
        return false;
    for (XMLNode* child = m_current->FirstChild(); child; child = child->NextSibling()) {
        if (child->ToText()) {
            m_current = child;
            return true;
        }
    }
    return false;
}

const XMLElement* VXMLFileIOTinyXml::GetElement() const
{
    return m_mode == kReading && m_current ? m_current->ToElement() : nullptr;
}

const char* VXMLFileIOTinyXml::GetElementName() const
{
    if (!m_current || !m_current->Value())
        return "";
    return m_current->Value();
}

bool VXMLFileIOTinyXml::GetText(const char** out) const
{
    if (!m_current || !m_current->ToText() || !out)
        return false;
    *out = m_current->Value();
    return true;
}

bool VXMLFileIOTinyXml::GetAttribute(const char* name, const char** out) const
{
    const XMLElement* element = m_current ? m_current->ToElement() : nullptr;
    if (!element || !name || !out)
        return false;
    const char* value = element->Attribute(name);
    if (!value)
        return false;
    *out = value;
    return true;
}

bool VXMLFileIOTinyXml::GetAttributes(std::map<std::string, std::string>& out) const
{
    const XMLElement* element = m_current ? m_current->ToElement() : nullptr;
    if (!element)
        return false;
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        out.emplace(attribute->Name(), attribute->Value());
    return true;
}

bool VXMLFileIOTinyXml::VisitAttributesWith(const void* context, AttributeVisitor visit) const
{
    const XMLElement* element = m_current ? m_current->ToElement() : nullptr;
    if (!element)
        return false;
    for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        visit(context, attribute->Name(), attribute->Value());
    return true;
}

bool VXMLFileIOTinyXml::SetAttribute(const char* name, const char* value)
{
    XMLElement* element = m_current ? m_current->ToElement() : nullptr;
    if (!element || !name)
        return false;
    element->SetAttribute(name, value ? value : "");
    return true;
}

} // namespace VFoundation
