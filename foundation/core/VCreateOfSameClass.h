#pragma once

#include "foundation/core/VObject.h"

namespace VFoundation {

// A new object of `object`'s own (most-derived) class, made through the class registry so that
// clones of derived classes stay derived; null when the class cannot be created or is not a T.
template <class T>
VObjectRef<T> CreateOfSameClass(const VObject& object)
{
    VObjectRef<VObject> created;
    VClass::CreateInstance(created, object.GetClass());
    return VObjectRef<T>::CastFrom(created);
}

} // namespace VFoundation
