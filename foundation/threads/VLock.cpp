#include "foundation/threads/VLock.h"

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VLock, VObject)

VLock::VLock(VClass* cls) : VObject(cls ? cls : GetStaticClass())
{
    // Initial count 1, then signalled once more as the original did; a failure is not reported.
    m_created = sem_init(&m_semaphore, 0, 1) == 0;
    if (m_created)
        sem_post(&m_semaphore);
}

VLock::~VLock()
{
    if (m_created)
        sem_destroy(&m_semaphore);
}

} // namespace VFoundation
