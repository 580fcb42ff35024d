#pragma once

// A style class's own attributes are written once, as a list macro of entries
//     X(Name, "skinName", Type, defaultValue)
// Name is the enumerator without its k, "skinName" the name skins use (Name with a small first
// letter), Type a CtrlStyleAttribute type without its k (Int, Real, Bool, Rect, Point, Colour,
// Image, Font, Enum) and defaultValue the value handed to Set<Type>. The default is only
// expanded in the class's .cpp, so the header need not include what the default names.
//
// In the class body, V_DECLARE_STYLE_ATTRIBUTES(ParentStyle, LIST) yields the enum (numbered on
// from ParentStyle::kAttributeEnd), kAttributeBegin, kAttributeEnd and the two overrides; in the
// .cpp, V_IMPLEMENT_STYLE_ATTRIBUTES(Class, LIST) (StyleAttributeTable.h) yields the table and
// the overrides' bodies. gui/core/styles/README.md shows a whole example.

#define V_STYLE_ATTRIBUTE_ENUMERATOR(Name, skinName, Type, defaultValue) k##Name,

// Leaves the access at public.
#define V_DECLARE_STYLE_ATTRIBUTES(ParentStyle, List)                                                                  \
public:                                                                                                                \
    using AttributeParent = ParentStyle;                                                                               \
    enum eOwnAttribute : unsigned {                                                                                    \
        kBeforeOwnAttributes = ParentStyle::kAttributeEnd - 1,                                                         \
        List(V_STYLE_ATTRIBUTE_ENUMERATOR) kAttributeEnd                                                               \
    };                                                                                                                 \
    static constexpr unsigned kAttributeBegin = ParentStyle::kAttributeEnd;                                            \
    /* Answers its own attributes and passes every other index to the parent's table. */                               \
    const char* GetAttributeInfo(unsigned index, int* type, ::VCtrl::CtrlStyleAttribute* defaultValue) const override; \
    void GetAttributeRange(int& first, int& end) const override;
