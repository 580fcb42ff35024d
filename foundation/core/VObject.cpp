#include "foundation/core/VObject.h"

namespace VFoundation {

// The root class: no parent and no create function (plain VObjects are never made by name).
void VObject::CreateInstance(VObjectRef<VObject>& out) { out.Reset(); }

VClass* VObject::GetStaticClass()
{
    VClass* cls = s_staticClass.load(std::memory_order_acquire);
    if (cls)
        return cls;
    return VClass::Obtain(s_staticClass, "VObject", nullptr, nullptr, nullptr, nullptr, sizeof(VObject));
}

VObjectRef<VObject> VObject::Create() { return VObjectRef<VObject>(); }

VObject::VObject(VClass* cls) : m_class(ThisClassOr(cls)) { m_class->InstanceCreated(); }

VObject::VObject(const VObject& other) : VObject(other.m_class) {}

VObject::~VObject()
{
    if (m_class->InstanceDestroyed()) {
        // The registry was torn down while this object lived: its descriptor is ours to free.
        try {
            VClass::DestroyOrphan(m_class);
        } catch (...) {
            // A destructor cannot pass the exit hook's exception on.
        }
    }
}

void VObject::ReleaseReference()
{
    // One read and one branch before the single atomic decrement: an object that was never
    // referenced ignores a stray release. (Releasing a reference one does not hold is a bug
    // no check here could make safe.)
    if (m_refCount.load(std::memory_order_relaxed) <= 0)
        return;
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

const char* VObject::GetClassName() const { return m_class->GetName(); }

void VObject::Serialize(SerializationNode* node, int direction)
{
    if (IsSaving(direction))
        WriteToNode(node);
    else
        ReadFromNode(node);
}

void VObject::DestroyStaticClass()
{
    VClass* cls = s_staticClass.load(std::memory_order_acquire);
    if (!cls)
        return;
    if (cls->GetExistingCount() > 0) {
        cls->SetOrphaned();
        return;
    }
    VClass::DestroyOrphan(cls);
}

// VCopyableObject is abstract.
V_IMPLEMENT_ABSTRACT_CLASS(VCopyableObject, VObject)

} // namespace VFoundation
