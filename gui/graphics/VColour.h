#pragma once

// The object form of a colour: reference counted, serializable, copyable and able to carry a
// name. Named colours live in the named-colour registry (NamedObject<VColour>), which the
// colour text parser consults first, so skins and styles can write "StandardControlHighlight"
// instead of numbers.
//
// The 47 standard colours are built by InitStandardColours, the class init hook that runs
// when the "VColour" class record is first requested (framework start-up requests it first),
// and freed with the whole named-colour registry by ReleaseStandardColours, the class term
// hook that framework shut-down runs. Both are safe to call directly and repeatedly.

#include "foundation/core/VObject.h"
#include "gui/graphics/NamedObject.h"
#include "gui/graphics/SColour.h"

#include <vector>

namespace VCtrl {

class VColour : public VFoundation::VCopyableObject, public NamedObject<VColour>, public SColour {
    V_DECLARE_CLASS(VColour)

    // Opaque black without a name (the class factory's colour), or a packed 0xBBGGRR value.
    explicit VColour(int packed = 0, const char* name = nullptr, VFoundation::VClass* cls = nullptr);
    VColour(int red, int green, int blue, int alpha, const char* name = nullptr, VFoundation::VClass* cls = nullptr);
    explicit VColour(const SColour& colour, VFoundation::VClass* cls = nullptr);
    // Components and name.
    VColour(const VColour& other);
    ~VColour() override = default;

    // Components and name; the object keeps its class and reference count.
    VColour& operator=(const VColour& other);
    // Components only; the name stays.
    VColour& operator=(const SColour& components);

    // Skin form. Saving sets the node's name to the colour's name (when it has one) and writes
    // "colour" as ToString text. Loading takes the node's name, then either "colour" (a colour
    // text) with an optional "modifier" ("lighter=", "darker=", "alpha=" 0..1 or "hue="
    // 0..360 degrees), or the integer attributes "red", "green", "blue" and "alpha".
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    // A new colour with the same components and name; the copy is not registered.
    VFoundation::VObjectRef<VFoundation::VCopyableObject> Clone() const override;

    // --- Standard colours ---

    static constexpr int kStandardColourCount = 47;

    // Builds the 47 standard colours in table order and registers each under its name
    // (kRegisterReplace). Does nothing while they exist.
    static void InitStandardColours();
    // Frees the named-colour registry (skin colours included), then the standard colours.
    static void ReleaseStandardColours();
    // The standard colours in table order; empty before InitStandardColours.
    static const std::vector<VFoundation::VObjectRef<VColour>>& GetStandardColours();

    // The shared standard colours themselves, not copies: a skin that redefines one of these
    // names changes what they return. Each throws std::out_of_range while the standard
    // colours do not exist.
    static VColour& Black();
    static VColour& Blue();
    static VColour& DarkGrey();
    static VColour& Green();
    static VColour& Grey();
    static VColour& LightBlue();
    static VColour& LightGrey();
    static VColour& Orange();
    static VColour& Purple();
    static VColour& Red();
    static VColour& White();
    static VColour& Yellow();
    static VColour& Transparent();
    static VColour& ZarnworksBlue();
    static VColour& StandardControlBackground();
    static VColour& StandardControlBackgroundDark();
    static VColour& StandardControlBorder();
    static VColour& StandardControlBorderLighter();
    static VColour& StandardControlBorderDarker();
    static VColour& StandardControlText();
    static VColour& StandardControlHighlight();
    static VColour& StandardControlHighlightDarker();
    static VColour& StandardControlMenuFill();

private:
    void ApplyModifier(const VFoundation::SString& modifier);
    static VColour& StandardColourAt(size_t index);
};

} // namespace VCtrl
