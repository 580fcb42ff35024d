#pragma once

#include "foundation/core/VObject.h"

namespace VCtrl {

// Holds a reference to an object for a scope, so that the code it calls (a handler, a listener,
// a notification) cannot destroy it by dropping the last reference elsewhere. An object that
// nobody owns yet, or any more (reference count 0: being built or being destroyed), is left
// alone: the guard's own release would delete it.
class KeepAlive {
public:
    explicit KeepAlive(VFoundation::VObject* object)
        : m_object(object && object->GetReferenceCount() > 0 ? object : nullptr)
    {
        if (m_object)
            m_object->AddReference();
    }
    ~KeepAlive()
    {
        if (m_object)
            m_object->ReleaseReference();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    VFoundation::VObject* m_object;
};

} // namespace VCtrl
