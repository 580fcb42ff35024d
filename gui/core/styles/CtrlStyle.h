#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/VObject.h"
#include "foundation/text/VString.h"
#include "gui/core/styles/CtrlStyleAttribute.h"
#include "gui/core/styles/StyleAttributeDeclaration.h"
#include "gui/graphics/NamedObject.h"

namespace VCtrl {

using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

// The base attributes every style knows, in index order (StyleAttributeDeclaration.h gives the
// form). Scalar and Scaler: the two names are spelt differently, and skins use them so.
#define ZP_BASE_STYLE_ATTRIBUTES(X)                                                                                    \
    X(OptDrawShadow, "optDrawShadow", Bool, false)                                                                     \
    X(OptDrawBorder, "optDrawBorder", Bool, true)                                                                      \
    X(OptDrawText, "optDrawText", Bool, true)                                                                          \
    X(OptRoundTopLeft, "optRoundTopLeft", Bool, true)                                                                  \
    X(OptRoundTopRight, "optRoundTopRight", Bool, true)                                                                \
    X(OptRoundBottomLeft, "optRoundBottomLeft", Bool, true)                                                            \
    X(OptRoundBottomRight, "optRoundBottomRight", Bool, true)                                                          \
    X(ColBorder, "colBorder", Colour, StandardColourValue(&VColour::StandardControlBorder))                            \
    X(ColAltBorder, "colAltBorder", Colour, StandardColourValue(&VColour::StandardControlBorderDarker))                \
    X(ColFill, "colFill", Colour, StandardColourValue(&VColour::StandardControlBackground))                            \
    X(ColAltFill, "colAltFill", Colour, StandardColourValue(&VColour::StandardControlHighlight))                       \
    X(ColFillHighlight, "colFillHighlight", Colour, StandardColourValue(&VColour::StandardControlHighlightDarker))     \
    X(ColText, "colText", Colour, StandardColourValue(&VColour::StandardControlText))                                  \
    X(ColAltText, "colAltText", Colour, StandardColourValue(&VColour::StandardControlText))                            \
    X(ColDisabledOverlay, "colDisabledOverlay", Colour,                                                                \
      StandardColourValue(&VColour::StandardControlBackground).WithAlpha(0.5f))                                        \
    X(RealDisabledAlpha, "realDisabledAlpha", Real, 0.7f)                                                              \
    X(RealCornerRounding, "realCornerRounding", Real, 0.0f)                                                            \
    X(RealBorderWidth, "realBorderWidth", Real, 1.0f)                                                                  \
    X(RealTextOffset, "realTextOffset", Real, 0.0f)                                                                    \
    X(RealShadowOpacity, "realShadowOpacity", Real, 1.0f)                                                              \
    X(RealShadowAngle, "realShadowAngle", Real, 135.0f)                                                                \
    X(RealShadowSize, "realShadowSize", Real, 3.0f)                                                                    \
    X(RealShadowDistance, "realShadowDistance", Real, 3.0f)                                                            \
    X(RealShadowBlur, "realShadowBlur", Real, 0.25f)                                                                   \
    X(RealMacroValueScalar, "realMacroValueScalar", Real, 200.0f)                                                      \
    X(RealMicroValueScaler, "realMicroValueScaler", Real, 2000.0f)                                                     \
    X(Font, "font", Font, VFont::MakeFont("Tahoma", 12))                                                               \
    X(EnumDisabledDrawMode, "enumDisabledDrawMode", Enum, 1)                                                           \
    X(EnumTextHorizontalAlign, "enumTextHorizontalAlign", Enum, 1)                                                     \
    X(EnumTextVerticalAlign, "enumTextVerticalAlign", Enum, 1)                                                         \
    X(EnumTextShortenAlgorithm, "enumTextShortenAlgorithm", Enum, 0)                                                   \
    X(EnumShadowStyle, "enumShadowStyle", Enum, 0)

// A control's look: a reference-counted table of typed attribute values addressed by index,
// with an ordered list of parent styles. A value this style does not set is looked up in its
// parents, depth first and in list order, and when no ancestor sets it, the default of the
// style's class applies. The base attributes every style knows come first; a style subclass
// numbers its own on from its parent's end (V_DECLARE_STYLE_ATTRIBUTES). Styles are shared by name (the style-name registry) and by
// control class (the class defaults). GUI thread only.
//
// The implementation is split: CtrlStyle.cpp (values, lookups, the base attribute table),
// CtrlStyleRegistry.cpp (registry, built-in and class default styles), CtrlStyleSkin.cpp (the
// skin form).
class CtrlStyle : public VObject, public NamedObject<CtrlStyle> {
    V_DECLARE_CLASS(CtrlStyle)

    // The base attributes, named as skins name them; ZP_BASE_STYLE_ATTRIBUTES lists them.
    enum eAttribute : unsigned {
        ZP_BASE_STYLE_ATTRIBUTES(V_STYLE_ATTRIBUTE_ENUMERATOR) kAttributeEnd,
        kBaseAttributeCount = kAttributeEnd,
    };
    static constexpr unsigned kAttributeBegin = 0;

    // ConvertEnumValue's flags.
    static constexpr bool kToText = true;
    static constexpr bool kToValue = false;
    static constexpr bool kCountOnly = true;
    static constexpr bool kConvert = false;
    // RegisterClassDefaultStyle's flag.
    static constexpr bool kAddApplicationParent = true;
    static constexpr bool kAsItIs = false;

    using Parents = std::vector<VObjectRef<CtrlStyle>>;
    using Attributes = std::vector<std::unique_ptr<CtrlStyleAttribute>>;

    // Subclasses pass their own class record.
    explicit CtrlStyle(VClass* cls = nullptr);
    CtrlStyle(const CtrlStyle&) = delete;
    // Takes other's parents, name and attributes; only the base attributes cross between
    // different style classes.
    CtrlStyle& operator=(const CtrlStyle& other);
    // Deletes the attributes and releases the parents and the name; the registry is not
    // touched (it holds its own reference, so a registered style outlives this).
    ~CtrlStyle() override;

    // --- The class's attribute table ---
    // The attribute's name, or null when the class has none at index. type receives the type
    // code and defaultValue the default (for a font a new object each call); either may be null.
    virtual const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const;
    // First and one-past-last index of the class's own attributes: 0 and kBaseAttributeCount for CtrlStyle.
    virtual void GetAttributeRange(int& first, int& end) const;
    // Names of enum values (attributes kEnumDisabledDrawMode to kEnumShadowStyle). countOnly answers the number of names;
    // toText puts the name of value into text (text stays as it is for a value past the names);
    // otherwise the first name equal to text (byte for byte) sets value, and text that matches
    // no name leaves value alone. Answers 0 except for countOnly; nothing for other indices.
    virtual int ConvertEnumValue(unsigned index, uint8_t& value, VFoundation::VString& text, bool toText,
                                 bool countOnly) const;

    // --- Skin form (CtrlStyleSkin.cpp) ---
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    void WriteToNode(VFoundation::SerializationNode* node) override;
    void ReadFromNode(VFoundation::SerializationNode* node) override;

    // --- Effective values: own, then the parents depth first, then the class default ---
    // A style that is reached again during one lookup (a parent loop made by a skin) adds
    // nothing, so a loop ends and an attribute set nowhere else counts as unset.
    bool HasAttribute(unsigned index) const;
    int GetInt(unsigned index) const;
    uint8_t GetEnum(unsigned index) const;
    bool GetBool(unsigned index) const;
    float GetReal(unsigned index) const;
    TRect<int> GetRect(unsigned index) const;
    TPoint<int> GetPoint(unsigned index) const;
    SColour GetColour(unsigned index) const;
    VObjectRef<VImage> GetImage(unsigned index) const;
    VObjectRef<VFont> GetFont(unsigned index) const;

    // --- Values set in this style (neither index nor type is checked) ---
    // Ints and reals are kept within the geometry bound (-kMaxGeometry .. kMaxGeometry), a real
    // that is not a number as 0: every style number is a size, radius, width, offset, count or
    // factor that drawing adds and multiplies, and none means more.
    void SetInt(unsigned index, int value);
    void SetEnum(unsigned index, int value);
    void SetBool(unsigned index, bool value);
    void SetReal(unsigned index, float value);
    void SetRect(unsigned index, const TRect<int>& value);
    void SetPoint(unsigned index, const TPoint<int>& value);
    void SetColour(unsigned index, const SColour& value);
    void SetImage(unsigned index, VObjectRef<VImage> value);
    void SetFont(unsigned index, VObjectRef<VFont> value);
    void SetObject(unsigned index, VObjectRef<VObject> value);
    // The setter of the given attribute's type, with its value.
    void SetAttribute(unsigned index, const CtrlStyleAttribute& attribute);
    // SetAttribute for every attribute set directly in other (not in its parents).
    void SetAttributesFrom(const VObjectRef<CtrlStyle>& other);
    // Deletes the attribute set directly at index; the table keeps its length.
    void ClearAttribute(unsigned index);
    // The attribute set directly in this style at index, or null.
    const CtrlStyleAttribute* GetOwnAttribute(unsigned index) const;
    // The table's length: grown in whole table steps, covering every index ever set.
    size_t GetAttributeTableLength() const { return m_attributes.size(); }

    // --- Parents ---
    // Appends, with no test for null, duplicates or loops; only this style itself is refused.
    void AddParent(VObjectRef<CtrlStyle> parent);
    const Parents& GetParents() const { return m_parents; }
    // The most parent steps from this style to an ancestor without parents: 0 for a style
    // without parents, limit + 1 for anything deeper than limit (a loop included).
    size_t GetAncestryDepth(size_t limit) const;
    // Skins refuse a style whose ancestry is deeper than this: real themes are a few styles
    // deep, and a file can chain thousands.
    static constexpr size_t kMaxAncestryDepth = 64;
    // The parent list itself, for tools that reorder or empty it in place.
    Parents& EditParents() { return m_parents; }

    // --- Registry and built-in styles (CtrlStyleRegistry.cpp) ---
    // The style registered under exactly that name; null for the empty name or none.
    static VObjectRef<CtrlStyle> FindStyleByName(const VFoundation::SString& name);
    // "ApplicationStyle": no parent, every base attribute set to its default. Made on first call.
    static const VObjectRef<CtrlStyle>& GetApplicationStyle();
    // "InvisibleStyle": transparent fills, no border, no text, under ApplicationStyle.
    static const VObjectRef<CtrlStyle>& GetInvisibleStyle();
    // Records style as the default of cls unless cls has one; addApplicationParent first
    // appends ApplicationStyle to its parents (every call, even when nothing is recorded).
    static void RegisterClassDefaultStyle(VClass* cls, const VObjectRef<CtrlStyle>& style, bool addApplicationParent);
    // Class hooks of the "CtrlStyle" record: the class defaults and built-ins are made when the
    // class registers; the registry and the class defaults are freed at framework shut-down.
    static void InitClassDefaultStyles();
    static void ReleaseRegistries();

private:
    CtrlStyleAttribute& MakeAttribute(unsigned index);
    // The attribute that answers a read of index: found in this style or its ancestry, or null.
    const CtrlStyleAttribute* FindEffectiveAttribute(unsigned index) const;
    // The effective value of one field: field(attribute found), else field(class default).
    template <class Field>
    auto ReadEffective(unsigned index, Field field) const;

    Parents m_parents;
    Attributes m_attributes;
};

// The default style recorded for exactly cls; ApplicationStyle when there is none.
const VObjectRef<CtrlStyle>& GetClassDefaultStyle(VClass* cls);
// The same along cls's base classes (stopping before "Ctrl" unless cls is "Ctrl").
const VObjectRef<CtrlStyle>& GetClassDefaultStyleInherited(VClass* cls);

} // namespace VCtrl
