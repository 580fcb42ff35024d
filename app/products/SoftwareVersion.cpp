#include "app/products/SoftwareVersion.h"

#include "foundation/files/VFileSystem.h"
#include "foundation/serialization/VXMLFileIOTinyXml.h"
#include "foundation/text/StringTokenizer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

using VFoundation::SString;

namespace {

// C atoi (leading white space, optional sign, leading digits; anything else is 0), with
// numbers beyond the 32-bit range held at its ends instead of left undefined.
int32_t LeadingNumber(const SString& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Splits text at '.' and lets the first four parts replace the start texts.
SoftwareVersion FromDottedText(const SString& text, const std::array<const char*, 4>& startTexts)
{
    std::array<SString, 4> texts;
    std::copy(startTexts.begin(), startTexts.end(), texts.begin());
    VFoundation::StringTokenizer tokenizer(text, '.');
    SString token;
    for (size_t i = 0; i < texts.size() && tokenizer.NextToken(token); ++i)
        texts[i] = token;
    return {LeadingNumber(texts[0]), LeadingNumber(texts[1]), LeadingNumber(texts[2]), LeadingNumber(texts[3])};
}

// An executable inside a bundle ("X.app/Contents/MacOS/X") stands for the bundle.
SString BundleOf(const SString& path)
{
    if (path.Find("Contents/MacOS") < 0)
        return path;
    std::string bundle = path.Str();
    for (int i = 0; i < 3; ++i) {
        const size_t slash = bundle.rfind('/');
        if (slash == std::string::npos)
            break;
        bundle.resize(slash);
    }
    return SString(bundle);
}

bool IsElement(VFoundation::VXMLFileIOTinyXml& xml, const char* name)
{
    return std::strcmp(xml.GetElementName(), name) == 0;
}

// The text inside the cursor's element ("" when it has none); the cursor stays on the element.
std::string ElementText(VFoundation::VXMLFileIOTinyXml& xml)
{
    if (!xml.DownToText())
        return {};
    const char* text = nullptr;
    std::string result = xml.GetText(&text) && text ? text : "";
    xml.Up();
    return result;
}

// The "CFBundleVersion" string of an XML property list: <plist><dict> holds key elements, each
// followed by its value element. A binary property list does not parse and gives nothing.
bool ReadBundleVersionText(const SString& plistPath, std::string& version)
{
    VFoundation::VXMLFileIOTinyXml xml;
    if (!xml.OpenFileForReading(plistPath.c_str()) || !xml.Down("plist") || !IsElement(xml, "plist") ||
        !xml.Down("dict") || !IsElement(xml, "dict"))
        return false;
    for (bool more = xml.Down(nullptr); more; more = xml.Next(nullptr)) {
        if (!IsElement(xml, "key") || ElementText(xml) != "CFBundleVersion")
            continue;
        if (!xml.Next(nullptr) || !IsElement(xml, "string"))
            return false;
        version = ElementText(xml);
        return true;
    }
    return false;
}

} // namespace

SoftwareVersion SoftwareVersion::Parse(const SString& text) { return FromDottedText(text, {"-1", "-1", "-1", "0"}); }

SoftwareVersion SoftwareVersion::ReadFromBundle(const SString& path)
{
    const SString bundle = BundleOf(path);
    if (bundle.IsEmpty() || !VFoundation::IsDirectory(bundle))
        return None();
    std::string version;
    if (!ReadBundleVersionText(bundle.WithPathComponent("Contents/Info.plist"), version))
        return None();
    return FromDottedText(SString(version), {"", "", "", "0"});
}

VFoundation::VString SoftwareVersion::ToString() const
{
    return VFoundation::VString(VFoundation::FormatString("%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]));
}

bool SoftwareVersion::IsNone() const { return std::find(parts.begin(), parts.end(), kNonePart) != parts.end(); }

bool SoftwareVersion::IsMultiple() const { return std::find(parts.begin(), parts.end(), kMultiplePart) != parts.end(); }
