// CtrlStyle: values, lookups through the parents, the base attribute table and enum names.

#include "gui/core/styles/CtrlStyle.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/text/StringTokenizer.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SString;
using VFoundation::VString;
using Type = CtrlStyleAttribute::eType;

V_IMPLEMENT_CLASS(CtrlStyle, "CtrlStyle", &VObject::GetStaticClass, &CtrlStyle::InitClassDefaultStyles,
                  &CtrlStyle::ReleaseRegistries)

void CtrlStyle::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new CtrlStyle()); }

namespace {

constexpr unsigned kTableStep = 32;

// The styles one lookup has entered. Style graphs are a few styles deep, so the first ones
// live in place and only unusual graphs make the set allocate (a hashed set, so that a long
// chain costs linear time).
class VisitedStyles {
public:
    // False when style was entered before (a loop, or a style shared by two branches that
    // has already answered "not here").
    bool Enter(const CtrlStyle* style)
    {
        if (std::find(m_inline.begin(), m_inline.begin() + m_inlineCount, style) != m_inline.begin() + m_inlineCount)
            return false;
        if (m_inlineCount < m_inline.size()) {
            m_inline[m_inlineCount++] = style;
            return true;
        }
        if (!m_more)
            m_more = std::make_unique<std::unordered_set<const CtrlStyle*>>();
        return m_more->insert(style).second;
    }

private:
    std::array<const CtrlStyle*, 8> m_inline{};
    size_t m_inlineCount = 0;
    std::unique_ptr<std::unordered_set<const CtrlStyle*>> m_more; // made only for a wide graph
};

// The styles a lookup has still to enter. A drawn frame reads a hundred or more attributes
// through the parents, so the first few wait in place and only a wide graph makes it allocate.
class PendingStyles {
public:
    bool IsEmpty() const { return m_inlineCount == 0 && m_more.empty(); }
    void Push(const CtrlStyle* style)
    {
        if (m_more.empty() && m_inlineCount < m_inline.size())
            m_inline[m_inlineCount++] = style;
        else
            m_more.push_back(style);
    }
    // The last one pushed; only while not empty.
    const CtrlStyle* Pop()
    {
        if (!m_more.empty()) {
            const CtrlStyle* style = m_more.back();
            m_more.pop_back();
            return style;
        }
        return m_inline[--m_inlineCount];
    }

private:
    std::array<const CtrlStyle*, 16> m_inline{};
    size_t m_inlineCount = 0;
    std::vector<const CtrlStyle*> m_more; // pushed after the inline ones were all taken
};

// Depth first through the parents, in list order, skipping null entries and styles already
// entered. A style entered before has either answered "not here" or is on the current path
// (a loop), so skipping it changes no answer of an acyclic graph. The path is kept on a stack
// of its own, so a long chain of parents never deepens the call stack.
const CtrlStyleAttribute* FindInAncestry(const CtrlStyle& start, unsigned index)
{
    VisitedStyles visited;
    PendingStyles pending;
    pending.Push(&start);
    while (!pending.IsEmpty()) {
        const CtrlStyle* style = pending.Pop();
        if (!visited.Enter(style))
            continue;
        if (const CtrlStyleAttribute* own = style->GetOwnAttribute(index))
            return own;
        const CtrlStyle::Parents& parents = style->GetParents();
        for (auto parent = parents.rbegin(); parent != parents.rend(); ++parent) {
            if (*parent)
                pending.Push(parent->Get()); // the first parent on top: entered next
        }
    }
    return nullptr;
}

// --- Enum names ---

using EnumNames = std::map<int, SString>;

// A value-to-name map from a comma-separated list, numbered from 0, white space skipped.
EnumNames SplitNames(const char* list)
{
    EnumNames names;
    VFoundation::StringTokenizer pieces(list, ',');
    SString piece;
    for (int number = 0; pieces.NextToken(piece); ++number)
        names[number] = piece.Trimmed(SString::kTrimEveryWhitespace);
    return names;
}

const EnumNames& DisabledDrawModeNames()
{
    static const EnumNames names = SplitNames("NormalDrawing, AlphaOut, ColourOverlay");
    return names;
}

const EnumNames& ShadowStyleNames()
{
    static const EnumNames names = SplitNames("Blurred, Solid");
    return names;
}

const EnumNames& FixedNames(unsigned index)
{
    static const EnumNames horizontal = {{0, "left"}, {1, "center"}, {2, "right"}};
    static const EnumNames vertical = {{0, "top"}, {1, "center"}, {2, "bottom"}};
    static const EnumNames shorten = {{0, "none"}, {1, "lessUsed"}, {2, "middle"}, {3, "end"}};
    switch (index) {
    case CtrlStyle::kEnumTextHorizontalAlign: return horizontal;
    case CtrlStyle::kEnumTextVerticalAlign: return vertical;
    default: return shorten;
    }
}

const EnumNames* EnumNamesOf(unsigned index)
{
    switch (index) {
    case CtrlStyle::kEnumDisabledDrawMode: return &DisabledDrawModeNames();
    case CtrlStyle::kEnumShadowStyle: return &ShadowStyleNames();
    case CtrlStyle::kEnumTextHorizontalAlign:
    case CtrlStyle::kEnumTextVerticalAlign:
    case CtrlStyle::kEnumTextShortenAlgorithm: return &FixedNames(index);
    default: return nullptr;
    }
}

} // namespace

CtrlStyle::CtrlStyle(VClass* cls) : VObject(ThisClassOr(cls)) {}

CtrlStyle::~CtrlStyle() = default;

CtrlStyle& CtrlStyle::operator=(const CtrlStyle& other)
{
    if (this == &other)
        return *this;
    // other may live only through this style's parents, which the next line lets go.
    VObjectRef<CtrlStyle> hold;
    if (other.GetReferenceCount() > 0)
        hold = const_cast<CtrlStyle*>(&other);
    // A parent that is this style itself goes: a style re-read under its own name would
    // otherwise hold itself, a loop that references never free.
    m_parents.clear();
    for (const VObjectRef<CtrlStyle>& parent : other.m_parents) {
        if (parent.Get() != this)
            m_parents.push_back(parent);
    }
    SetName(other.GetName());
    m_attributes.clear();
    size_t count = other.m_attributes.size();
    if (GetClass() != other.GetClass())
        count = std::min<size_t>(count, kBaseAttributeCount); // only the base attributes cross
    for (size_t i = 0; i < count; ++i) {
        if (other.m_attributes[i])
            SetAttribute(static_cast<unsigned>(i), *other.m_attributes[i]);
    }
    return *this;
}

// --- The class's table ---

const char* CtrlStyle::GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const
{
    V_STYLE_ATTRIBUTE_TABLE(ZP_BASE_STYLE_ATTRIBUTES)
    return AnswerAttributeInfo(rows, kAttributeBegin, index, type, defaultValue);
}

void CtrlStyle::GetAttributeRange(int& first, int& end) const
{
    first = kAttributeBegin;
    end = kAttributeEnd;
}

int CtrlStyle::ConvertEnumValue(unsigned index, uint8_t& value, VString& text, bool toText, bool countOnly) const
{
    const EnumNames* names = EnumNamesOf(index);
    if (!names)
        return 0;
    if (countOnly)
        return static_cast<int>(names->size());
    if (toText) {
        auto found = names->find(value);
        if (found != names->end()) // a value past the names leaves the text as it is
            text = found->second;
        return 0;
    }
    for (const auto& [number, name] : *names) {
        if (name == text) {
            value = static_cast<uint8_t>(number);
            break;
        }
    }
    return 0;
}

// --- Effective values ---

const CtrlStyleAttribute* CtrlStyle::GetOwnAttribute(unsigned index) const
{
    return index < m_attributes.size() ? m_attributes[index].get() : nullptr;
}

const CtrlStyleAttribute* CtrlStyle::FindEffectiveAttribute(unsigned index) const
{
    if (const CtrlStyleAttribute* own = GetOwnAttribute(index))
        return own; // the common case, without the visit bookkeeping
    return FindInAncestry(*this, index);
}

template <class Field>
auto CtrlStyle::ReadEffective(unsigned index, Field field) const
{
    if (const CtrlStyleAttribute* found = FindEffectiveAttribute(index))
        return field(*found);
    // The default of the style the read started on, so a subclass's defaults apply to its own
    // indices; an index the class does not define leaves the attribute empty.
    CtrlStyleAttribute fallback;
    GetAttributeInfo(index, nullptr, &fallback);
    return field(fallback);
}

bool CtrlStyle::HasAttribute(unsigned index) const { return FindEffectiveAttribute(index) != nullptr; }

int CtrlStyle::GetInt(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetInt(); });
}

uint8_t CtrlStyle::GetEnum(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetEnum(); });
}

bool CtrlStyle::GetBool(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetBool(); });
}

float CtrlStyle::GetReal(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetReal(); });
}

TRect<int> CtrlStyle::GetRect(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetRect(); });
}

TPoint<int> CtrlStyle::GetPoint(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetPoint(); });
}

SColour CtrlStyle::GetColour(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetColour(); });
}

VObjectRef<VImage> CtrlStyle::GetImage(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetImage(); });
}

VObjectRef<VFont> CtrlStyle::GetFont(unsigned index) const
{
    return ReadEffective(index, [](const CtrlStyleAttribute& a) { return a.GetFont(); });
}

// --- Values set here ---

CtrlStyleAttribute& CtrlStyle::MakeAttribute(unsigned index)
{
    const size_t length = m_attributes.size();
    if (index >= length) {
        // Grows in steps of 32, so the length stays a multiple of 32 and covers index.
        const size_t missing = index - length;
        m_attributes.resize(length + missing / kTableStep * kTableStep + kTableStep);
    }
    std::unique_ptr<CtrlStyleAttribute>& entry = m_attributes[index];
    if (!entry)
        entry = std::make_unique<CtrlStyleAttribute>();
    return *entry;
}

void CtrlStyle::SetInt(unsigned index, int value) { MakeAttribute(index).SetInt(ClampGeometry(value)); }

void CtrlStyle::SetEnum(unsigned index, int value) { MakeAttribute(index).SetEnum(value); }

void CtrlStyle::SetBool(unsigned index, bool value) { MakeAttribute(index).SetBool(value); }

void CtrlStyle::SetReal(unsigned index, float value) { MakeAttribute(index).SetReal(ClampGeometryReal(value)); }

void CtrlStyle::SetRect(unsigned index, const TRect<int>& value) { MakeAttribute(index).SetRect(value); }

void CtrlStyle::SetPoint(unsigned index, const TPoint<int>& value) { MakeAttribute(index).SetPoint(value); }

void CtrlStyle::SetColour(unsigned index, const SColour& value) { MakeAttribute(index).SetColour(value); }

void CtrlStyle::SetImage(unsigned index, VObjectRef<VImage> value) { MakeAttribute(index).SetImage(std::move(value)); }

void CtrlStyle::SetFont(unsigned index, VObjectRef<VFont> value) { MakeAttribute(index).SetFont(std::move(value)); }

void CtrlStyle::SetObject(unsigned index, VObjectRef<VObject> value)
{
    MakeAttribute(index).SetObject(std::move(value));
}

void CtrlStyle::SetAttribute(unsigned index, const CtrlStyleAttribute& a)
{
    switch (a.GetType()) {
    case Type::kInt: SetInt(index, a.GetInt()); break;
    case Type::kReal: SetReal(index, a.GetReal()); break;
    case Type::kBool: SetBool(index, a.GetBool()); break;
    case Type::kRect: SetRect(index, a.GetRect()); break;
    case Type::kPoint: SetPoint(index, a.GetPoint()); break;
    case Type::kColour: SetColour(index, a.GetColour()); break;
    case Type::kImage: SetImage(index, a.GetImage()); break;
    case Type::kFont: SetFont(index, a.GetFont()); break;
    case Type::kObject: SetObject(index, a.GetObject()); break;
    case Type::kEnum: SetEnum(index, a.GetEnum()); break;
    default: break;
    }
}

void CtrlStyle::SetAttributesFrom(const VObjectRef<CtrlStyle>& other)
{
    if (!other || other.Get() == this)
        return;
    for (size_t i = 0; i < other->m_attributes.size(); ++i) {
        if (other->m_attributes[i])
            SetAttribute(static_cast<unsigned>(i), *other->m_attributes[i]);
    }
}

void CtrlStyle::ClearAttribute(unsigned index)
{
    if (index < m_attributes.size())
        m_attributes[index].reset();
}

void CtrlStyle::AddParent(VObjectRef<CtrlStyle> parent)
{
    if (parent.Get() != this)
        m_parents.push_back(std::move(parent));
}

size_t CtrlStyle::GetAncestryDepth(size_t limit) const
{
    // Level by level, each level without repeats, so that styles shared by many branches are
    // counted once per level and a loop ends at the limit.
    std::vector<const CtrlStyle*> level{this};
    std::vector<const CtrlStyle*> next;
    std::unordered_set<const CtrlStyle*> seen;
    for (size_t depth = 0;; ++depth) {
        next.clear();
        seen.clear();
        for (const CtrlStyle* style : level) {
            for (const VObjectRef<CtrlStyle>& parent : style->m_parents) {
                if (parent && seen.insert(parent.Get()).second)
                    next.push_back(parent.Get());
            }
        }
        if (next.empty())
            return depth;
        if (depth == limit)
            return limit + 1;
        level.swap(next);
    }
}

} // namespace VCtrl
