/*
 * Registers the class with InitClass as its initialiser, which fills the shared list of window
 * names.
 */
#include "foundation/values/VWindowFunction.h"

namespace VFoundation {

void VWindowFunction::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VWindowFunction()); }
V_IMPLEMENT_CLASS(VWindowFunction, "VWindowFunction", &VObject::GetStaticClass, &VWindowFunction::InitClass, nullptr)

void VWindowFunction::InitClass()
{
    VObjectRef<VObjectArrayTmpl<VString>> names(new VObjectArrayTmpl<VString>(7));
    // Position is meaning here: Blackman is index 2, so inserting a name earlier would renumber
    // those after it.
    for (const char* name : {"Rectangle", "Triangle", "Blackman", "Blackman Harris", "Nuttall", "Hanning", "Hamming"})
        names->Append(VString::Create(name));
    s_windowNames = names;
}

} // namespace VFoundation
