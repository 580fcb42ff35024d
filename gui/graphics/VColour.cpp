/*
 * Makes, copies, saves and loads colour objects that join a class record, an optional name and the
 * colour components. Each of these three comes from its own base, so constructors and assignments
 * decide which bases they touch. Loading sets the name first, then the components, and a modifier
 * last, because it changes the colour just read.
 */
#include "gui/graphics/VColour.h"

#include "foundation/serialization/SerializationNode.h"
#include "gui/graphics/NumberText.h"

#include <algorithm>

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VCopyableObject;
using VFoundation::VObjectRef;

namespace VCtrl {

void VColour::CreateInstance(VObjectRef<VFoundation::VObject>& out)
{
    out = VObjectRef<VFoundation::VObject>(new VColour());
}

V_IMPLEMENT_CLASS(VColour, "VColour", &VFoundation::VObject::GetStaticClass, &VColour::InitStandardColours,
                  &VColour::ReleaseStandardColours)

VColour::VColour(int packed, const char* name, VClass* cls) : VCopyableObject(ThisClassOr(cls)), SColour(packed)
{
    // A null name leaves the colour unnamed, and Serialize then writes no node name.
    if (name)
        SetName(name);
}

VColour::VColour(int red, int green, int blue, int alpha, const char* name, VClass* cls)
    : VCopyableObject(ThisClassOr(cls)),
      SColour(red, green, blue, alpha)
{
    if (name)
        SetName(name);
}

VColour::VColour(const SColour& colour, VClass* cls) : VCopyableObject(ThisClassOr(cls)), SColour(colour) {}

VColour::VColour(const VColour& other) = default;

VColour& VColour::operator=(const VColour& other)
{
    // Only the component and name bases are assigned. Leaving out VCopyableObject is what lets the
    // object keep its own class and reference count.
    if (this != &other) {
        SColour::operator=(other);
        NamedObject<VColour>::operator=(other);
    }
    return *this;
}

VColour& VColour::operator=(const SColour& components)
{
    SColour::operator=(components);
    return *this;
}

void VColour::Serialize(SerializationNode* node, int direction)
{
    if (VFoundation::IsSaving(direction)) {
        if (HasName())
            node->SetName(GetName());
        // The text holds the components as they are now, so a modifier applied on loading is
        // already part of it and is not written separately.
        node->SetAttribute("colour", ToString());
        return;
    }

    SetName(node->GetName());
    // "colour" wins: when it is present the separate component attributes are not read, and a
    // modifier counts only in this form.
    if (node->HasAttribute("colour")) {
        SetFromString(node->GetAttribute("colour"));
        SString modifier;
        if (node->ReadAttribute("modifier", modifier))
            ApplyModifier(modifier);
        return;
    }
    // A missing alpha means opaque, not 0, which would make the colour invisible.
    const int alpha = node->HasAttribute("alpha") ? node->GetIntAttribute("alpha") : 255;
    Set(node->GetIntAttribute("red"), node->GetIntAttribute("green"), node->GetIntAttribute("blue"), alpha);
}

// One of "lighter=x", "darker=x", "alpha=x" (x in 0..1) or "hue=x" (degrees, 0..360); the first
// prefix that matches applies, anything else is ignored.
void VColour::ApplyModifier(const SString& modifier)
{
    // For "lighter=0.25" the number is read from "0.25". The callers clamp the result, so 1.5
    // counts as 1.
    auto valueAfter = [&modifier](const char* prefix) {
        return ReadLeadingFloat(modifier.WithoutPrefix(prefix).c_str());
    };
    if (modifier.StartsWith("lighter="))
        Lighten(std::clamp(valueAfter("lighter="), 0.0f, 1.0f));
    else if (modifier.StartsWith("darker="))
        Darken(std::clamp(valueAfter("darker="), 0.0f, 1.0f));
    else if (modifier.StartsWith("alpha="))
        SetAlphaF(std::clamp(valueAfter("alpha="), 0.0f, 1.0f));
    else if (modifier.StartsWith("hue="))
        SetHueDegrees(std::clamp(valueAfter("hue="), 0.0f, 360.0f));
}

VObjectRef<VCopyableObject> VColour::Clone() const { return VObjectRef<VCopyableObject>(new VColour(*this)); }

} // namespace VCtrl
