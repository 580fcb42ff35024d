/*
 * Reports the room and kind of the volume holding a path, and passes mount changes on to
 * delegates. GetDiskInfo takes the sizes from statvfs and the kind from the mount table and sysfs.
 * Separately, a GIO signal reaches a plain callback, which recovers the notifier from its data
 * pointer and has it call the delegates. One shared notifier lives in a global, which is replaced
 * on each request and emptied on release.
 */
#include "foundation/files/VDiskInfo.h"

#include "foundation/files/MountedDrive.h"

#include <gio/gio.h>
#include <gio/gunixmounts.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <sys/statvfs.h>

namespace VFoundation {

namespace {

bool IsNetworkFileSystem(const std::string& type)
{
    static const char* const kNetwork[] = {
        "nfs",       "nfs4",   "cifs",  "smb3",       "smbfs",          "ncpfs",       "afs",         "ceph",
        "glusterfs", "lustre", "davfs", "fuse.sshfs", "fuse.glusterfs", "fuse.davfs2", "fuse.rclone", "fuse.s3fs"};
    for (const char* name : kNetwork)
        if (type == name)
            return true;
    return false;
}

// A file that is missing or holds no number counts as false.
bool ReadFlag(const std::string& path)
{
    std::ifstream in(path);
    int value = 0;
    return (in >> value) && value != 0;
}

// The block device's removable attribute; a partition asks its whole disk.
bool IsRemovableDevice(const std::string& device)
{
    const std::string base = "/sys/dev/block/" + device;
    if (ReadFlag(base + "/removable"))
        return true;
    // The entry is a link into the device tree, so ".." starts from its target: for a partition,
    // that is the folder of its disk.
    return ReadFlag(base + "/../removable");
}

int KindOf(const std::string& path)
{
    std::ifstream table("/proc/self/mountinfo");
    SMountedDrive mount;
    // Mount number 0 makes the search go by path, which must therefore be free of links.
    if (!FindMountInTable(table, 0, path, mount))
        return VDiskInfo::kFixed;
    // Asked before the removable flag, which optical drives commonly set as well.
    if (mount.m_type == "iso9660" || mount.m_type == "udf")
        return VDiskInfo::kOptical;
    if (IsNetworkFileSystem(mount.m_type))
        return VDiskInfo::kNetwork;
    if (IsRemovableDevice(mount.m_device))
        return VDiskInfo::kRemovable;
    return VDiskInfo::kFixed;
}

std::unique_ptr<VDiskInfoNotifier> g_sharedNotifier;

void OnMountsChanged(GUnixMountMonitor*, gpointer notifier)
{
    static_cast<VDiskInfoNotifier*>(notifier)->VolumesChanged();
}

} // namespace

VDiskInfo::VDiskInfo() : m_label("Unknown"), m_description("Unknown") {}

bool GetDiskInfo(const VString& path, VDiskInfo& info)
{
    struct statvfs volume {};
    if (path.IsEmpty() || statvfs(path.c_str(), &volume) != 0)
        return false;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero.
    const uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    const uint64_t total = static_cast<uint64_t>(volume.f_blocks) * unit;
    const uint64_t available = static_cast<uint64_t>(volume.f_bavail) * unit;
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string canonical = resolved ? resolved : path.Str();
    std::free(resolved);

    info.m_freeBytes = available;
    info.m_totalBytes = total;
    // Blocks reserved for the superuser count as used: of 100 blocks with 20 free, 5 of them
    // reserved, 15 are available and 85 used.
    info.m_usedBytes = total - available;
    info.m_label = path;
    info.m_path = path;
    info.m_kind = KindOf(canonical);
    return true;
}

// Keeps only the pointer, so the list must outlive the notifier.
VDiskInfoNotifier::VDiskInfoNotifier(std::vector<VDiskInfoDelegate*>* delegates) : m_delegates(delegates)
{
    GUnixMountMonitor* monitor = g_unix_mount_monitor_get();
    m_monitor = monitor;
    m_handler = g_signal_connect(monitor, "mounts-changed", G_CALLBACK(OnMountsChanged), this);
}

VDiskInfoNotifier::~VDiskInfoNotifier()
{
    auto* monitor = static_cast<GUnixMountMonitor*>(m_monitor);
    // The monitor may live on after our reference goes, and would then call back into a destroyed
    // notifier.
    g_signal_handler_disconnect(monitor, m_handler);
    g_object_unref(monitor);
}

void VDiskInfoNotifier::VolumesChanged()
{
    if (!m_delegates)
        return;
    // A delegate must not add to or remove from the list during its call, as that would upset this
    // loop.
    for (VDiskInfoDelegate* delegate : *m_delegates)
        if (delegate)
            delegate->VolumesChanged();
}

VDiskInfoNotifier* CreateDiskInfoNotifier(std::vector<VDiskInfoDelegate*>* delegates)
{
    // Destroys any earlier notifier, so pointers returned before are no longer valid.
    g_sharedNotifier = std::make_unique<VDiskInfoNotifier>(delegates);
    return g_sharedNotifier.get();
}

void ReleaseDiskInfoNotifier() { g_sharedNotifier.reset(); }

} // namespace VFoundation
