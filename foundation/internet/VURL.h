#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/VString.h"

#include <string>
#include <string_view>

namespace VInternet {

using VFoundation::VClass;
using VFoundation::VCopyableObject;
using VFoundation::VObject;
using VFoundation::VObjectRef;
using VFoundation::VString;

// One URL text as a copyable object, and the way to show a page in the user's default browser.
// libcurl is initialised for the whole process when the first transfer loads it (lib/lazycurl).
class VURL : public VCopyableObject {
    V_DECLARE_CLASS(VURL)
    explicit VURL(VClass* cls = nullptr);
    VURL(const VURL& other);
    ~VURL() override = default;

    VURL& operator=(const VURL& other);
    bool operator==(const VURL& other) const;

    bool IsEqual(const VObject* other) const override;
    VObjectRef<VCopyableObject> Clone() const override;

    const VString& GetText() const { return *m_url; }
    void SetText(const char* text) { *m_url = text; }

    // Opens a page in the default browser. Without a base the file name is a local path;
    // with a base that is an existing folder the joined path is a local file; any other base
    // is an address to which the file name is appended. Local paths become properly escaped
    // file:// URIs. True when a handler was started.
    static bool OpenURLWithDefaultBrowser(const char* basePath, const char* fileName);
    // The address OpenURLWithDefaultBrowser hands to the system.
    static VFoundation::SString MakeBrowserTarget(const char* basePath, const char* fileName);

private:
    VObjectRef<VString> m_url;
};

// Percent-encoding: letters, digits, "-", "." and "_" stay; every other byte becomes "%XX".
void UrlEncode(const VString& text, VString& out);
// The same encoding appended to `out`, for callers that build many URLs from one prefix.
void AppendUrlEncoded(std::string_view text, std::string& out);
// Percent-decoding: each "%" followed by two hex digits becomes that byte; anything else stays.
std::string UrlDecode(std::string_view text);
// The name a browser saves the file of a URL under: the last segment of its path, percent-decoded.
// Neither the host, the query nor the fragment is part of it, so a signed link gives the file's own
// name; empty when the path is empty or ends with "/". A text without "://" is a path: its last
// component, as written. What the name may hold is the caller's to judge.
std::string UrlFileName(std::string_view url);

} // namespace VInternet
