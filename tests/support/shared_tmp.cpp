// Test bed: private mount namespaces with a shared /tmp, and children run as other users.
#include "support/shared_tmp.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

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
    int fds[2];
    if (pipe(fds) != 0) {
        *out = "pipe failed";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *out = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string setup;
        if (unshare(CLONE_NEWNS) != 0) setup = std::string("unshare: ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            setup = std::string("private propagation: ") + std::strerror(errno);
        // The first byte says whether the namespace could be set up.
        write_all(fds[1], setup.empty() ? "+" + body() : "-" + setup);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    const int status = wait_status(pid);
    if (text.empty() || status != 0) {
        *out = "the child died before reporting (status " + std::to_string(status) + ")";
        return false;
    }
    *out = text.substr(1);
    return text[0] == '+';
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
            if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
                _exit(255);
        }
        _exit(body());
    }
    const int status = wait_status(pid);
    return status == 255 ? -1 : status;
}
