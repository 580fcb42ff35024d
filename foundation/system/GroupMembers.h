#pragma once

// Whether a group has members besides the user and the superuser: those listed in its entry of the
// user database, and those who hold it as their primary group, who write where it may without
// being listed. The superuser may do anything anyway, so it is nobody else. A group the database
// cannot tell about, or a database that cannot be read to its end, counts as having others.
//
// The database is asked once per group, and enumerated once in all, whatever the number of
// entries judged: one of these serves one walk (a Run, a package's download), where a directory
// service may answer each enumeration over the network. Any thread.
//
//   GroupMembers groups;
//   if (groups.HasOthers(info.st_gid)) ... the group may write for someone else

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace VFoundation {

class GroupMembers {
public:
    GroupMembers();

    uid_t User() const { return m_user; }
    bool HasOthers(gid_t group);

    // Whether `user` is somebody besides the user and the superuser.
    bool IsOther(uid_t user) const { return user != m_user && user != 0; }

private:
    bool ListsOthers(gid_t group) const;
    // The primary groups of every user besides the user and the superuser; none where the
    // database cannot be enumerated to its end.
    const std::optional<std::set<gid_t>>& OthersPrimaryGroups();

    const uid_t m_user;
    std::string m_userName;
    std::mutex m_lock;
    std::map<gid_t, bool> m_answers;
    bool m_enumerated = false;
    std::optional<std::set<gid_t>> m_othersPrimary;
};

} // namespace VFoundation
