#include "foundation/threads/VLock.h"

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VLock, VObject)

VLock::VLock(VClass* cls) : VObject(ThisClassOr(cls))
{
    // Made with a count of 1 and then signalled once more (nothing in the system takes it); a
    // failure to make it is not reported.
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
