// Closed standard descriptors filled, SIGPIPE ignored, and a broken standard output given up.
#include "frame/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor for a standard slot: the null device, or the root directory without one.
int open_placeholder(const char* null_path, int flags) {
    const int fd = open(null_path, flags | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return fd;
    if (fd >= 0) close(fd);
    return open("/", O_RDONLY | O_DIRECTORY);
}

// Makes `target` a copy of the placeholder, whatever number open handed out.
void fill_descriptor(int target, const char* null_path, int flags) {
    const int fd = open_placeholder(null_path, flags);
    if (fd < 0 || fd == target) return;
    dup2(fd, target);
    close(fd);
}

}  // namespace

void guard_standard_streams(const char* null_path) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) fill_descriptor(fd, null_path, O_RDWR);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

bool flush_standard_output(const char* null_path) {
    // Every line is flushed as it is printed, so a failed write is this flush's or
    // the printf's just before it, and errno still holds its cause.
    flockfile(stdout);
    const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok) {
        if (errno == EPIPE) fill_descriptor(STDOUT_FILENO, null_path, O_WRONLY);
        std::clearerr(stdout);
    }
    funlockfile(stdout);
    return ok;
}
