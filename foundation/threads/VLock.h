#pragma once

#include <semaphore.h>

#include "foundation/core/VObject.h"

namespace VFoundation {

// A semaphore with a maximum count of one. Registered for completeness; it has no operations.
class VLock : public VObject {
    V_DECLARE_CLASS(VLock)

    explicit VLock(VClass* cls = nullptr);
    ~VLock() override;

private:
    bool m_created = false;
    sem_t m_semaphore;
};

} // namespace VFoundation
