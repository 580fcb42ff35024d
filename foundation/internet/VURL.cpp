#include "foundation/internet/VURL.h"

#include "foundation/files/VFileSystem.h"
#include "foundation/logging/VLog.h"

#include <gio/gio.h>

#include <array>
#include <exception>
#include <string>

namespace VInternet {

using VFoundation::LogPrintf;
using VFoundation::SString;

namespace {

// A local path as a file:// URI; relative paths are taken from the working folder.
SString FileUri(const SString& path)
{
    // GLib makes a URI only from an absolute path, so this step comes first. A path it cannot
    // convert gives null, which becomes an empty result.
    gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
    SString result(uri ? uri : "");
    g_free(uri);
    g_free(absolute);
    return result;
}

SString TargetFor(const char* basePath, const char* fileName)
{
    // Backslashes are turned before the leading separators are stripped, so "\docs\a.html" and
    // "docs/a.html" both end as "/docs/a.html": without a base the name is taken from the root.
    if (!basePath) {
        SString path(fileName);
        path.ReplaceChar('\\', '/');
        // Always one leading separator: "//x" would name a different root.
        while (path.CharAt(0) == '/')
            path = path.Mid(1, path.Length());
        return FileUri(SString("/") + path);
    }
    SString joined(basePath);
    joined.AppendPathComponent(fileName);
    // Only the base is tested here, so a page missing from an existing folder still gives a file
    // URI.
    if (VFoundation::IsDirectory(SString(basePath))) {
        joined.ReplaceChar('\\', '/');
        return FileUri(joined);
    }
    // A local file given as a plain path still needs a URI; anything else is an address and a
    // page name.
    if (joined.CharAt(0) == '/' && VFoundation::PathExists(joined))
        return FileUri(joined);
    return joined;
}

} // namespace

void VURL::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VURL()); }

V_IMPLEMENT_CLASS(VURL, "VURL", &VObject::GetStaticClass, nullptr, nullptr)

VURL::VURL(VClass* cls) : VCopyableObject(ThisClassOr(cls)), m_url(new VString()) {}

// The copy gets a text object of its own; sharing m_url would let SetText on one change the other.
VURL::VURL(const VURL& other)
    : VCopyableObject(other.GetClass()),
      m_url(new VString(static_cast<const VFoundation::SString&>(*other.m_url)))
{}

VURL& VURL::operator=(const VURL& other)
{
    *m_url = static_cast<const SString&>(*other.m_url);
    return *this;
}

bool VURL::operator==(const VURL& other) const
{
    return static_cast<const SString&>(*m_url) == static_cast<const SString&>(*other.m_url);
}

bool VURL::IsEqual(const VObject* other) const
{
    // The kind is checked before the cast below, which checks nothing itself.
    if (!other || !other->IsKindOf(GetStaticClass()))
        return false;
    return *this == *static_cast<const VURL*>(other);
}

VObjectRef<VCopyableObject> VURL::Clone() const { return VObjectRef<VCopyableObject>(new VURL(*this)); }

bool VURL::OpenURLWithDefaultBrowser(const char* basePath, const char* fileName)
{
    try {
        const SString target = MakeBrowserTarget(basePath, fileName);
        GError* error = nullptr;
        // An empty target skips the launch and leaves error null, which the log line then reports
        // as "no address".
        if (!target.IsEmpty() && g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error))
            return true;
        LogPrintf("VURL::OpenURLWithDefaultBrowser: %s\n", error ? error->message : "no address");
        g_clear_error(&error);
        return false;
    } catch (...) {
        LogPrintf("Exception in VURL::OpenURLWithDefaultBrowser\n");
        LogPrintf("  urlBasePath: %s\n", basePath ? basePath : "NULL");
        LogPrintf("  urlFileName: %s\n", fileName ? fileName : "NULL");
        return false;
    }
}

SString VURL::MakeBrowserTarget(const char* basePath, const char* fileName) { return TargetFor(basePath, fileName); }

void AppendUrlEncoded(std::string_view text, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    // One table look-up a byte: a package names tens of thousands of files.
    static constexpr auto kKept = [] {
        std::array<bool, 256> kept{};
        for (int c = 0; c < 256; ++c)
            kept[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
        return kept;
    }();
    // Room is made for the worst case, three bytes for each input byte, and the unused rest is cut
    // at the end: "a b" reserves 9 and keeps the 5 of "a%20b". The resize may move the buffer, so
    // `text` must not point into `out`.
    const size_t start = out.size();
    out.resize(start + text.size() * 3);
    char* write = out.data() + start;
    for (const char byte : text) {
        // A plain char may be negative, which would index outside the table.
        const auto c = static_cast<unsigned char>(byte);
        if (kKept[c]) {
            *write++ = byte;
        } else {
            *write++ = '%';
            *write++ = kHex[c >> 4];
            *write++ = kHex[c & 15];
        }
    }
    out.resize(static_cast<size_t>(write - out.data()));
}

void UrlEncode(const VString& text, VString& out)
{
    // Built apart from `out`, so both arguments may be the same object.
    std::string encoded;
    AppendUrlEncoded(text.Str(), encoded);
    out = SString(std::move(encoded));
}

std::string UrlDecode(std::string_view text)
{
    const auto hexValue = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text: "%4" at the end stays as written, and so does
        // "%4G".
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        // For "%2F" this is 2 * 16 + 15 = 47, a "/". Output is not scanned again, so "%2541" gives
        // "%41".
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string UrlFileName(std::string_view url)
{
    const size_t scheme = url.find("://");
    // Without any "/", npos + 1 wraps to 0 and the whole text is the name.
    if (scheme == std::string_view::npos)
        return std::string(url.substr(url.rfind('/') + 1));
    // The path starts at the first "/" after the host; a query or a fragment may come first.
    const size_t path = url.find_first_of("/?#", scheme + 3);
    if (path == std::string_view::npos || url[path] != '/')
        return std::string();
    const std::string_view segments = url.substr(path, url.find_first_of("?#", path) - path);
    // Split first, decoded after: "%2F" does not separate segments, but the name returned may then
    // hold a "/".
    return UrlDecode(segments.substr(segments.rfind('/') + 1));
}

} // namespace VInternet
