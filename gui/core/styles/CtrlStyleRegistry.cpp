// CtrlStyle: the style-name registry, the built-in styles and the class default styles.

#include <map>

#include "foundation/core/VClass.h"
#include "gui/core/styles/ClassDefaultStyles.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

namespace {

using ClassDefaults = std::map<VClass*, VObjectRef<CtrlStyle>>;

ClassDefaults* g_classDefaults = nullptr;

// The two built-ins stay until the process ends, after the registries are gone.
VObjectRef<CtrlStyle>& ApplicationStyleRef()
{
    static VObjectRef<CtrlStyle> style;
    return style;
}

VObjectRef<CtrlStyle>& InvisibleStyleRef()
{
    static VObjectRef<CtrlStyle> style;
    return style;
}

VObjectRef<CtrlStyle> MakeNamedStyle(const char* name)
{
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    style->SetName(name);
    return style;
}

// Answers the recorded default of cls, or null.
const VObjectRef<CtrlStyle>* FindClassDefault(VClass* cls)
{
    if (!g_classDefaults || !cls)
        return nullptr;
    auto found = g_classDefaults->find(cls);
    return found != g_classDefaults->end() ? &found->second : nullptr;
}

} // namespace

VObjectRef<CtrlStyle> CtrlStyle::FindStyleByName(const VFoundation::SString& name)
{
    return VObjectRef<CtrlStyle>(NamedObject<CtrlStyle>::Find(name));
}

const VObjectRef<CtrlStyle>& CtrlStyle::GetApplicationStyle()
{
    VObjectRef<CtrlStyle>& style = ApplicationStyleRef();
    if (style)
        return style;
    style = MakeNamedStyle("ApplicationStyle");
    NamedObject<CtrlStyle>::Register(style, kRegisterReplace);
    // Every base attribute set to its default, so that any style below it reads the table.
    for (unsigned i = 0; i < kBaseAttributeCount; ++i) {
        CtrlStyleAttribute value;
        style->GetAttributeInfo(i, nullptr, &value);
        style->SetAttribute(i, value);
    }
    return style;
}

const VObjectRef<CtrlStyle>& CtrlStyle::GetInvisibleStyle()
{
    VObjectRef<CtrlStyle>& style = InvisibleStyleRef();
    if (style)
        return style;
    style = MakeNamedStyle("InvisibleStyle");
    NamedObject<CtrlStyle>::Register(style, kRegisterReplace);
    VColour::GetStaticClass(); // the standard colours
    style->SetColour(kColAltFill, VColour::Transparent());
    style->SetColour(kColFill, VColour::Transparent());
    style->SetBool(kOptDrawBorder, false);
    style->SetBool(kOptDrawText, false);
    style->AddParent(ApplicationStyleRef()); // as it is: made first by the class init
    return style;
}

void CtrlStyle::RegisterClassDefaultStyle(VClass* cls, const VObjectRef<CtrlStyle>& style, bool addApplicationParent)
{
    if (!style)
        return;
    if (addApplicationParent)
        style->AddParent(ApplicationStyleRef());
    if (g_classDefaults && cls)
        g_classDefaults->emplace(cls, style); // a class keeps the first default recorded for it
}

void CtrlStyle::InitClassDefaultStyles()
{
    if (g_classDefaults)
        return;
    g_classDefaults = new ClassDefaults();
    VColour::GetStaticClass(); // the standard colours, which the default styles use
    RecordClassDefaultStyles();
}

void CtrlStyle::ReleaseRegistries()
{
    // Taken out first, so that styles released below never see a half-freed table.
    ClassDefaults* defaults = g_classDefaults;
    g_classDefaults = nullptr;
    delete defaults;
    NamedObject<CtrlStyle>::ClearRegistry();
}

const VObjectRef<CtrlStyle>& GetClassDefaultStyle(VClass* cls)
{
    CtrlStyle::GetApplicationStyle();
    CtrlStyle::GetInvisibleStyle();
    const VObjectRef<CtrlStyle>* found = FindClassDefault(cls);
    return found ? *found : CtrlStyle::GetApplicationStyle();
}

const VObjectRef<CtrlStyle>& GetClassDefaultStyleInherited(VClass* cls)
{
    CtrlStyle::GetApplicationStyle();
    CtrlStyle::GetInvisibleStyle();
    VClass* ctrlClass = VClass::FindClass("Ctrl");
    for (VClass* c = cls; c; c = c->GetParent()) {
        if (c == ctrlClass && c != cls)
            break; // "Ctrl" answers only for itself
        if (const VObjectRef<CtrlStyle>* found = FindClassDefault(c))
            return *found;
    }
    return CtrlStyle::GetApplicationStyle();
}

} // namespace VCtrl
