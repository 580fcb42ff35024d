/*
 * Turns a name, a size and a bold flag into a Pango font description and keeps them in step.
 * Construction, copying and loading from a skin all go through SetFont, which frees the old
 * description, drops the cached heights and takes a new revision. The heights are read from Pango
 * at the first request after that.
 */
#include "gui/graphics/text/VFont.h"

#include "foundation/serialization/SerializationNode.h"
#include "gui/graphics/text/FontLibrary.h"

#include <pango/pango.h>

#include <algorithm>
#include <atomic>

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

// What a skin's font form reads when it names no font: such a form changes nothing.
constexpr const char* kNotLoaded = "NotLoaded";

// Counts up from 1, so 0, the revision a fresh TextLayout holds, matches no font.
uint64_t NextRevision()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

} // namespace

void VFont::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VFont()); }

V_IMPLEMENT_CLASS(VFont, "VFont", &VObject::GetStaticClass, nullptr, &NamedObject<VFont>::ClearRegistry)

VFont::VFont(VClass* cls) : VObject(ThisClassOr(cls)) { SetFont("Tahoma", kDefaultSize, false); }

VFont::VFont(const SString& name, int size, bool bold, VClass* cls) : VObject(ThisClassOr(cls))
{
    SetFont(name, size, bold);
}

VFont::VFont(const VFont& other) : VObject(other), NamedObject<VFont>()
{
    SetFont(other.m_fontName, other.m_size, other.m_bold);
}

VFont& VFont::operator=(const VFont& other)
{
    // Setting a font to itself would still take a new revision and make each line built from it
    // look out of date.
    if (this != &other)
        SetFont(other.m_fontName, other.m_size, other.m_bold);
    return *this;
}

VFont::~VFont() { ReleasePlatformFont(); }

VObjectRef<VFont> VFont::MakeFont(const char* name, int size)
{
    return VObjectRef<VFont>(new VFont(name, size, false));
}

// For example 0 and -5 give 12, 14 stays 14 and 5000 gives 1000.
int VFont::KeepSizeInRange(int size) { return size < 1 ? kDefaultSize : std::min(size, kMaxSize); }

bool VFont::SetFont(const SString& name, int size, bool bold)
{
    ReleasePlatformFont();
    m_revision = NextRevision();
    m_postScriptName = GetPostScriptName(name);
    // The name is kept as it was asked for: copies and saved skins carry this one, while the font
    // library gets the resolved name.
    m_fontName = name;
    m_size = KeepSizeInRange(size);
    m_bold = bold;
    bool boldFound = false;
    m_platformFont = FontLibrary::Describe(m_postScriptName, m_size, bold, boldFound);
    if (!m_platformFont)
        return false;
    return boldFound;
}

void VFont::ReleasePlatformFont()
{
    if (m_platformFont)
        pango_font_description_free(m_platformFont);
    m_platformFont = nullptr;
    m_metrics.reset();
}

double VFont::GetXHeight() const
{
    // One read fills both heights, so whichever getter comes first also serves the other until the
    // next SetFont.
    if (!m_metrics)
        m_metrics = PangoText::ReadFontMetrics(*this);
    return m_metrics->xHeight;
}

double VFont::GetCapHeight() const
{
    if (!m_metrics)
        m_metrics = PangoText::ReadFontMetrics(*this);
    return m_metrics->capHeight;
}

SString VFont::GetPostScriptName(const SString& name)
{
    SString found = FontLibrary::FindPostScriptName(name);
    return found.IsEmpty() ? name : found;
}

std::vector<SString> VFont::GetAvailableFontFamilies() { return FontLibrary::ListFamilies(); }

void VFont::Serialize(SerializationNode* node, int direction)
{
    if (VFoundation::IsSaving(direction)) {
        if (HasName())
            node->SetName(GetName());
        node->SetIntAttribute("fontSize", m_size);
        node->SetAttribute("fontName", m_fontName);
        // Written only for bold, since loading takes a missing weight as regular.
        if (m_bold)
            node->SetAttribute("weight", "bold");
        return;
    }
    SetName(node->GetName());
    const SString name = node->HasAttribute("fontName") ? node->GetAttribute("fontName") : SString(kNotLoaded);
    // A missing size becomes -1, which fails the test for a positive size below.
    int size = node->HasAttribute("fontSize") ? node->GetIntAttribute("fontSize") : -1;
    // Being present is enough to win: a "vSize" of 0 beside a "fontSize" of 14 leaves the font
    // unchanged.
    if (node->HasAttribute("vSize"))
        size = node->GetIntAttribute("vSize");
    const SString weight = node->HasAttribute("weight") ? node->GetAttribute("weight") : SString();
    if (size > 0 && name != kNotLoaded)
        SetFont(name, size, weight == "bold");
}

} // namespace VCtrl
