#pragma once

#include "foundation/text/VString.h"

#include <cstdint>
#include <vector>

namespace VFoundation {

// Room and kind of the volume that holds a path.
struct VDiskInfo {
    enum Kind : int {
        kNotExamined = 0,
        kFixed = 2,
        kRemovable = 3,
        kOptical = 4,
        kNetwork = 5,
    };

    VDiskInfo();

    uint64_t m_freeBytes = 0; // what an unprivileged user may still write
    uint64_t m_usedBytes = 0; // total minus free
    uint64_t m_totalBytes = 0;
    VString m_label;
    VString m_description;
    int m_kind = kNotExamined;
    VString m_path;
};

// Fills the record for the volume of `path` and returns true; false (record untouched) when
// the volume cannot be examined.
bool GetDiskInfo(const VString& path, VDiskInfo& info);

// Told when a volume is mounted or unmounted.
class VDiskInfoDelegate {
public:
    virtual ~VDiskInfoDelegate() = default;
    virtual void VolumesChanged() = 0;
};

// Forwards the system's mount-table changes to a list of delegates that it does not own. The
// notices arrive on the main context of the thread that made the first notifier.
class VDiskInfoNotifier {
public:
    explicit VDiskInfoNotifier(std::vector<VDiskInfoDelegate*>* delegates);
    ~VDiskInfoNotifier();
    VDiskInfoNotifier(const VDiskInfoNotifier&) = delete;
    VDiskInfoNotifier& operator=(const VDiskInfoNotifier&) = delete;

    // Calls every delegate in list order.
    void VolumesChanged();

private:
    std::vector<VDiskInfoDelegate*>* m_delegates;
    void* m_monitor = nullptr;
    unsigned long m_handler = 0;
};

// The library's shared notifier: made on request, released at library shut-down.
VDiskInfoNotifier* CreateDiskInfoNotifier(std::vector<VDiskInfoDelegate*>* delegates);
void ReleaseDiskInfoNotifier();

} // namespace VFoundation
