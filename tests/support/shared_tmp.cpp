// Test bed: private mount namespaces with a shared /tmp, and children run as other users.
#include "support/shared_tmp.h"

#include "support/process.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Collects the child pid and turns its end into one number. A signal landing in the parent makes
// waitpid fail with EINTR, so the wait is repeated; a child that did not exit by itself yields -1.
int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool in_private_mounts(const std::function<std::string()>& body, std::string* out) {
    if (geteuid() != 0) {
        *out = "needs root: links of another user in a shared /tmp are made by switching users";
        return false;
    }
    return in_forked_child(
        [] {
            if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
            // A new namespace still has the propagation type of the old mounts, so without this
            // step a mount over /tmp could spread back to the host.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("private propagation: ") + std::strerror(errno);
            return std::string();
        },
        body, out);
}

std::string mount_shared_tmp() {
    if (mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777,size=8m") != 0)
        return std::string("mount tmpfs on /tmp: ") + std::strerror(errno);
    return "";
}

void unmount_shared_tmp() { umount2("/tmp", MNT_DETACH); }

int run_as(uid_t uid, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (uid != geteuid()) {
            // Groups go first and the user last, because once root's user id is given up the
            // process may no longer change its groups.
            if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
                _exit(255);
        }
        // _exit skips the exit handlers and stdio buffers inherited from the parent. Only the low
        // eight bits survive, and 255 is taken for a failed switch, so body should return 0 to
        // 254.
        _exit(body());
    }
    const int status = wait_status(pid);
    return status == 255 ? -1 : status;
}
