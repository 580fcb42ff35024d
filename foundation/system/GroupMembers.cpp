/*
 * Decides whether a group holds anyone besides the effective user and root. HasOthers tries its
 * cache, then the primary groups of other users, then the group's own member list, holding m_lock
 * throughout. A lookup that fails or stops early counts as finding others.
 */
#include "foundation/system/GroupMembers.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace VFoundation {

namespace {

// The user database is enumerated through one stream of the process's: one thread at a time.
std::mutex& Enumerating()
{
    static std::mutex lock;
    return lock;
}

std::string NameOf(uid_t user)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(user, &entry, text.data(), text.size(), &found) == 0 && found)
        return found->pw_name;
    // With an empty name, ListsOthers takes the user's own listing for somebody else's.
    return std::string();
}

} // namespace

// m_user must stay declared before m_userName, which is looked up from it.
GroupMembers::GroupMembers() : m_user(geteuid()), m_userName(NameOf(m_user)) {}

bool GroupMembers::HasOthers(gid_t group)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto known = m_answers.find(group);
    if (known != m_answers.end())
        return known->second;
    const std::optional<std::set<gid_t>>& primary = OthersPrimaryGroups();
    const bool others = !primary || primary->count(group) != 0 || ListsOthers(group);
    // Answers reached through a failed lookup are kept too.
    m_answers.emplace(group, others);
    return others;
}

bool GroupMembers::ListsOthers(gid_t group) const
{
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> text(65536);
    int result = 0;
    // Grows from 64 KiB fourfold up to 16 MiB; ERANGE at that size falls through to the failure
    // below.
    while ((result = getgrgid_r(group, &entry, text.data(), text.size(), &found)) == ERANGE && text.size() < (1u << 24))
        text.resize(text.size() * 4);
    if (result != 0 || !found)
        return true;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (*member != m_userName && std::strcmp(*member, "root") != 0)
            return true;
    return false;
}

const std::optional<std::set<gid_t>>& GroupMembers::OthersPrimaryGroups()
{
    if (m_enumerated)
        return m_othersPrimary;
    // Set before reading, so a failed enumeration is not tried again.
    m_enumerated = true;
    const std::lock_guard<std::mutex> hold(Enumerating());
    std::set<gid_t> groups;
    std::vector<char> text(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int result = 0;
    setpwent();
    for (;;) {
        result = getpwent_r(&entry, text.data(), text.size(), &found);
        if (result == ERANGE && text.size() < (1u << 20)) {
            text.resize(text.size() * 2); // the same entry is read again into more room
            continue;
        }
        if (result != 0 || !found)
            break;
        if (IsOther(found->pw_uid))
            groups.insert(found->pw_gid);
    }
    endpwent();
    // getpwent_r reports the end as ENOENT; after another error the set stays empty of value, and
    // HasOthers answers true for every group not yet cached.
    if (result == 0 || result == ENOENT)
        m_othersPrimary = std::move(groups);
    return m_othersPrimary;
}

} // namespace VFoundation
