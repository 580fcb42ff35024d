/*
 * Compares, saves, loads and copies a tagged value. The type tag inherited from SValue says which
 * payload member is meaningful, so the methods that touch the payload here switch on it first.
 * WriteToNode and ReadFromNode are a pair: attribute names and the form of each value must stay in
 * step, or saved values stop loading.
 */
#include "foundation/values/VValue.h"

#include "foundation/core/VCreateOfSameClass.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/VString.h"

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VValue, VObject)

VValue::VValue(VClass* cls) : VCopyableObject(ThisClassOr(cls)) {}

VValue::VValue(const VValue& other) : VCopyableObject(other), SValue(other) {}

// Assigns the value part alone; the VCopyableObject base of the target is left as it was.
VValue& VValue::operator=(const VValue& other)
{
    SValue::operator=(other);
    return *this;
}

VValue::~VValue() = default;

bool VValue::IsEqual(const VObject* other) const
{
    // The exact class match is what makes the static_cast below valid.
    if (!other || other->GetClass() != GetClass())
        return false;
    const auto* value = static_cast<const VValue*>(static_cast<const VCopyableObject*>(other));
    // Nothing is converted: an int 1 and a double 1.0 are unequal.
    if (value->m_type != m_type)
        return false;
    switch (m_type) {
    case kUnknown: return true;
    case kBool: return m_payload.b == value->m_payload.b;
    case kChar: return m_payload.c == value->m_payload.c;
    case kInt: return m_payload.i == value->m_payload.i;
    case kFloat: return m_payload.f == value->m_payload.f;
    case kDouble: return m_payload.d == value->m_payload.d;
    case kString:
    case kObject: {
        const VObject* mine = m_type == kString ? static_cast<const VObject*>(m_payload.s) : m_payload.o;
        const VObject* theirs =
            m_type == kString ? static_cast<const VObject*>(value->m_payload.s) : value->m_payload.o;
        // Two empty holders are equal; an empty one never equals a held object.
        if (!mine || !theirs)
            return mine == theirs;
        // Held objects are compared by content through their own IsEqual, whereas kPointer
        // compares addresses.
        return mine->IsEqual(theirs);
    }
    case kPointer: return m_payload.p == value->m_payload.p;
    default: return true;
    }
}

void VValue::WriteToNode(SerializationNode* node)
{
    node->SetAttribute("type", TypeName(m_type), nullptr);
    switch (m_type) {
    case kBool: node->SetBoolAttribute("value", m_payload.b); break;
    case kChar: node->SetIntAttribute("value", m_payload.c); break;
    case kInt: node->SetIntAttribute("value", m_payload.i); break;
    case kFloat: node->SetFloatAttribute("value", 16, m_payload.f); break;
    case kDouble: node->SetDoubleAttribute("value", 16, m_payload.d); break;
    case kString:
        node->SetAttribute("value", m_payload.s ? static_cast<const SString&>(*m_payload.s) : SString(), nullptr);
        break;
    case kObject:
        // An empty holder writes its type and no child, which ReadFromNode accepts.
        if (m_payload.o)
            node->SerializeChildObject("value", m_payload.o, kSerializeSave);
        break;
    default: break;
    }
}

void VValue::ReadFromNode(SerializationNode* node)
{
    // Must come before m_type is overwritten, as the old tag tells which payload is held.
    ReleaseHeld();
    m_type = TypeFromName(node->GetAttribute("type").c_str());
    switch (m_type) {
    case kBool: m_payload.b = node->GetAttribute("value") == "true"; break;
    // Keeps the low byte and reads it as signed: -1 masks to 255 and casts back to -1, while 200
    // becomes -56.
    case kChar: m_payload.c = static_cast<int8_t>(node->GetIntAttribute("value") & 0xFF); break;
    case kInt: m_payload.i = node->GetIntAttribute("value"); break;
    case kFloat: m_payload.f = node->GetFloatAttribute("value"); break;
    case kDouble: m_payload.d = node->GetDoubleAttribute("value"); break;
    case kString: {
        m_type = kUnknown; // SetString starts from an empty holder
        SetString(node->GetAttribute("value"));
        break;
    }
    case kObject: {
        const auto& children = node->GetChildren();
        if (children.empty())
            break;
        // The first child's element type names the class to create; if that class is not found, no
        // object is loaded.
        VClass* cls = VClass::FindClass(children.front()->GetType().c_str());
        if (!cls)
            break;
        VObjectRef<VObject> object;
        // Detach passes the reference to the payload, so it outlives the local holder.
        if (node->LoadChildObjectOfClass("value", object, cls))
            m_payload.o = object.Detach();
        break;
    }
    default: break;
    }
}

// The copy has this object's own class, but only its SValue part is assigned here. If creation
// fails, the result is an empty reference.
VObjectRef<VCopyableObject> VValue::Clone() const
{
    VObjectRef<VValue> copy = CreateOfSameClass<VValue>(*this);
    if (!copy)
        return VObjectRef<VCopyableObject>();
    *static_cast<SValue*>(copy.Get()) = *this;
    return VObjectRef<VCopyableObject>(copy);
}

} // namespace VFoundation
