// Preloaded into rpcbind inside the test namespace: a user namespace made
// without privileges refuses setgroups, which rpcbind calls when it changes
// to its own account, so the call is answered as done (there are no other
// groups to drop there).
#include <grp.h>

extern "C" int setgroups(size_t, const gid_t*) { return 0; }
