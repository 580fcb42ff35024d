#pragma once

#include <cstdint>

namespace VFoundation {

// Keeps the computer awake for as long as the object exists. Flag 2 blocks idle sleep through
// a logind "idle" inhibitor on the system bus; flag 1 keeps the display on through the
// session's screen-saver inhibitor. Where no bus or service answers, nothing is held and
// nothing is reported.
class VPowerManagementContext {
public:
    enum : int {
        kNoDisplaySleep = 1,
        kNoIdleSleep = 2,
    };

    VPowerManagementContext(int flags, const char* reason);
    virtual ~VPowerManagementContext();

    VPowerManagementContext(const VPowerManagementContext&) = delete;
    VPowerManagementContext& operator=(const VPowerManagementContext&) = delete;

    // Whether the system granted each hold (for diagnostics and tests).
    bool HoldsIdleInhibitor() const;
    bool HoldsDisplayInhibitor() const;

private:
    // Display first, then idle: the order of the pair the object owns.
    struct Assertions {
        uint32_t displayCookie = 0; // screen-saver cookie, 0 when none
        void* sessionBus = nullptr; // the connection the cookie belongs to, held while it lives
        int idleFd = -1;            // logind inhibitor descriptor, -1 when none
    };
    Assertions* m_assertions = nullptr;
};

} // namespace VFoundation
