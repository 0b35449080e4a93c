#include "host/privileges.h"

#include <unistd.h>

void privileges_set_aside()
{
    // The group first: once the user is the real one, the group may not change.
    if (getegid() != getgid() && setegid(getgid()) != 0) { /* a group the user is in */ }
    if (geteuid() != getuid() && seteuid(getuid()) != 0) { /* already the real user */ }
}

bool privileges_take_back()
{
    uid_t real_user, effective_user, saved_user;
    gid_t real_group, effective_group, saved_group;
    if (getresuid(&real_user, &effective_user, &saved_user) != 0 ||
        getresgid(&real_group, &effective_group, &saved_group) != 0)
        return false;
    // The user first: a group of the owner's may need the owner's rights to be taken.
    return (effective_user == saved_user || seteuid(saved_user) == 0) &&
           (effective_group == saved_group || setegid(saved_group) == 0);
}

bool privileges_give_up()
{
    uid_t user = getuid();
    gid_t group = getgid();
    return setresgid(group, group, group) == 0 && setresuid(user, user, user) == 0;
}
