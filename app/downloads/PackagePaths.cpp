#include "app/downloads/PackagePaths.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;

namespace PackagePaths {

namespace {

constexpr bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool HasControlOrNul(std::string_view text)
{
    for (const char c : text)
        if (IsControl(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// The path with its existing part resolved by realpath and the rest appended as written; empty
// when the existing part cannot be resolved.
std::string Resolve(const std::string& text)
{
    namespace fs = std::filesystem;
    std::string trimmed = text;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::error_code ec;
    // Not normalised first: ".." after a symbolic link means what the kernel makes of it.
    const fs::path path = fs::absolute(fs::path(trimmed), ec);
    if (ec || trimmed.empty())
        return std::string();
    fs::path missing;
    fs::path existing = path;
    for (;;) {
        struct stat st {};
        if (lstat(existing.c_str(), &st) == 0)
            break;
        if (errno != ENOENT || existing == existing.root_path() || !existing.has_relative_path())
            return std::string();
        missing = existing.filename() / missing;
        existing = existing.parent_path();
    }
    char resolved[PATH_MAX];
    if (!realpath(existing.c_str(), resolved))
        return std::string();
    fs::path result(resolved);
    if (!missing.empty())
        result /= missing;
    std::string out = result.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The folder as SameFolder compares it.
std::string ComparableFolder(const std::string& text)
{
    std::string folder = Resolve(text);
    if (!folder.empty())
        return folder;
    folder = std::filesystem::path(text).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

enum class PathShape { kPlain, kHoldsControl, kNotRelative };
enum HiddenNames { kHiddenRefused, kHiddenTaken };

// The shape of a relative path of one or more names separated by "/". A name that is empty (an
// empty path, a leading "/", "//"), "." or "..", longer than a file system takes, or holding "\"
// makes it no relative path; so does a hidden name where those are refused. Otherwise a NUL or
// control character anywhere is noted, not a reason to look no further: "../Icon\r" stays refused.
PathShape ShapeOf(std::string_view text, HiddenNames hidden)
{
    // The bytes that need a look of their own, found by one table look-up each: a ticket's every
    // file path is judged before it is taken.
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> special{};
        for (int c = 0; c < 256; ++c)
            special[c] = IsControl(static_cast<unsigned char>(c)) || c == '\\' || c == '/';
        return special;
    }();
    bool control = false;
    size_t nameStart = 0;
    for (size_t at = 0;; ++at) {
        const bool end = at == text.size();
        if (!end && !kSpecial[static_cast<unsigned char>(text[at])])
            continue;
        if (!end && text[at] == '\\')
            return PathShape::kNotRelative;
        if (!end && text[at] != '/') {
            control = true;
            continue;
        }
        const std::string_view name = text.substr(nameStart, at - nameStart);
        if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes ||
            (hidden == kHiddenRefused && name.front() == '.'))
            return PathShape::kNotRelative;
        if (end)
            return control ? PathShape::kHoldsControl : PathShape::kPlain;
        nameStart = at + 1;
    }
}

} // namespace

bool IsPlainRelativePath(const SString& path) { return ShapeOf(path.Str(), kHiddenRefused) == PathShape::kPlain; }

FileInPackage JudgeFileInPackage(const SString& path)
{
    switch (ShapeOf(path.Str(), kHiddenTaken)) {
    case PathShape::kPlain: return FileInPackage::kTaken;
    case PathShape::kHoldsControl: return FileInPackage::kLeftOut;
    case PathShape::kNotRelative: break;
    }
    return FileInPackage::kRefused;
}

bool IsPlainFileName(const SString& name) { return IsPlainRelativePath(name) && name.FindChar('/') < 0; }

bool IsHttpsUrl(const SString& url)
{
    static constexpr std::string_view kScheme = "https://";
    const std::string_view text(url.Str());
    if (text.size() <= kScheme.size() || HasControlOrNul(text) || !url.StartsWith("https://", SString::kIgnoreCase))
        return false;
    const char first = text[kScheme.size()];
    return first != '/' && first != '?' && first != '#' && first != ' ';
}

bool ResolvesInside(const SString& path, const SString& folder)
{
    const std::string inner = Resolve(path.Str());
    const std::string outer = Resolve(folder.Str());
    if (inner.empty() || outer.empty())
        return false;
    if (inner == outer || outer == "/")
        return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

bool SameFolder(const SString& a, const SString& b) { return ComparableFolder(a.Str()) == ComparableFolder(b.Str()); }

SString Printable(const SString& text)
{
    std::string out = text.Str();
    for (char& c : out)
        if (IsControl(static_cast<unsigned char>(c)))
            c = '?';
    return SString(out);
}

} // namespace PackagePaths
