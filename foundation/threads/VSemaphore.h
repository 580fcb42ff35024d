#pragma once

#include <semaphore.h>

#include "foundation/core/VObject.h"

namespace VFoundation {

class VString;

// Named counting semaphore that starts at zero.
class VSemaphore : public VObject {
    V_DECLARE_CLASS(VSemaphore)

    explicit VSemaphore(VClass* cls = nullptr);
    // Constructs and creates in one go.
    explicit VSemaphore(const char* name, VClass* cls = nullptr);
    ~VSemaphore() override;

    // Creates the semaphore (count 0); 0 on success, else an errno value.
    int Create(const char* name);
    // Signals count times; true when every signal succeeded. count <= 0 signals nothing.
    bool Signal(int count = 1);
    // milliseconds <= 0 waits without limit. False when a timed wait runs out, or when the
    // system's wait fails for another reason than an interruption (reported on the log); an
    // interrupted wait goes on.
    bool Wait(int milliseconds = 0);

    // The name given to Create (empty before).
    const char* GetName() const;
    bool IsCreated() const { return m_created; }

private:
    bool ReportWaitError(int error) const;

    sem_t m_semaphore;
    bool m_created = false;
    VObjectRef<VString> m_name;
};

} // namespace VFoundation
