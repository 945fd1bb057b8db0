// Standard descriptors: closed ones filled before anything else is opened, SIGPIPE
// ignored, and standard output given up after EPIPE. Each case runs in a forked child,
// since it closes and replaces this process's own descriptors.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/standard_streams.h"

namespace {

// Runs body in a child and returns its exit status: 0 when every check held, else the
// number of the first check that failed (-1 when the child did not exit).
int in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool same_file(int fd, const char* path) {
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           a.st_rdev == b.st_rdev;
}

bool same_open_file(int a, int b) {
    struct stat x {}, y {};
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool is_directory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string temp_dir() {
    char name[] = "/tmp/warmtrace-streams-XXXXXX";
    return mkdtemp(name) ? name : "";
}

}  // namespace

TEST(GuardStandardStreams, ClosedDescriptorsGetTheNullDevice) {
    struct Case {
        const char* label;
        bool close_in, close_out, close_err;
    };
    const Case cases[] = {
        {"stdin", true, false, false}, {"stdout", false, true, false},     {"stderr", false, false, true},
        {"all three", true, true, true}, {"stdout and stderr", false, true, true}, {"none", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(in_child([&] {
                      const bool closed[3] = {c.close_in, c.close_out, c.close_err};
                      // An open one must stay what it was: here all of them are a pipe's ends.
                      int p[2];
                      if (pipe(p) != 0) return 10;
                      for (int fd = 0; fd <= 2; ++fd) {
                          if (closed[fd]) close(fd);
                          else dup2(fd == 0 ? p[0] : p[1], fd);
                      }
                      guard_standard_streams();
                      // The next file opened lands above the standard three.
                      const int next = open("/", O_RDONLY);
                      if (next <= 2) return 1;
                      for (int fd = 0; fd <= 2; ++fd) {
                          if (closed[fd] && !same_file(fd, "/dev/null")) return 2 + fd;
                          if (!closed[fd] && !same_open_file(fd, fd == 0 ? p[0] : p[1])) return 5 + fd;
                      }
                      return 0;
                  }),
                  0);
    }
}

TEST(GuardStandardStreams, WithoutAUsableNullDeviceTheRootDirectoryHoldsThePlace) {
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string regular = dir + "/null";
    std::FILE* f = std::fopen(regular.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A missing null device, and a regular file where it should be (never written to).
    for (const std::string& null_path : {dir + "/missing", regular}) {
        SCOPED_TRACE(null_path);
        EXPECT_EQ(in_child([&] {
                      close(1);
                      guard_standard_streams(null_path.c_str());
                      if (!is_directory(1)) return 1;
                      if (std::printf("lost\n") > 0 && std::fflush(stdout) == 0) return 2;
                      if (open("/", O_RDONLY) <= 2) return 3;
                      return 0;
                  }),
                  0);
        struct stat st {};
        ASSERT_EQ(stat(regular.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
    }
    unlink(regular.c_str());
    rmdir(dir.c_str());
}

TEST(GuardStandardStreams, IgnoresSigpipe) {
    EXPECT_EQ(in_child([] {
                  std::signal(SIGPIPE, SIG_DFL);
                  guard_standard_streams();
                  struct sigaction now {};
                  sigaction(SIGPIPE, nullptr, &now);
                  if (now.sa_handler != SIG_IGN) return 1;
                  // A write to a pipe without a reader fails instead of ending the process.
                  int p[2];
                  if (pipe(p) != 0) return 2;
                  close(p[0]);
                  if (write(p[1], "x", 1) != -1 || errno != EPIPE) return 3;
                  return 0;
              }),
              0);
}

TEST(FlushStandardOutput, GoneReaderTurnsOutputToTheNullDevice) {
    EXPECT_EQ(in_child([] {
                  guard_standard_streams();
                  int p[2];
                  if (pipe(p) != 0) return 1;
                  dup2(p[1], 1);
                  close(p[1]);
                  std::printf("read\n");
                  if (!flush_standard_output()) return 2;
                  char buf[8] = {};
                  if (read(p[0], buf, sizeof buf) != 5) return 3;
                  close(p[0]);  // the reader goes away, as head does
                  std::printf("t=  1s   48.0 C\n");
                  if (flush_standard_output()) return 4;
                  if (!same_file(1, "/dev/null")) return 5;
                  std::printf("t=  2s   48.0 C\n");
                  if (!flush_standard_output()) return 6;
                  if (std::ferror(stdout)) return 7;
                  return 0;
              }),
              0);
}

TEST(FlushStandardOutput, OtherErrorsKeepTheDescriptor) {
    const std::string dir = temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/out";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(in_child([&] {
                  // Standard output opened for reading only: each write fails with EBADF.
                  const int fd = open(file.c_str(), O_RDONLY);
                  if (fd < 0) return 1;
                  dup2(fd, 1);
                  close(fd);
                  std::printf("refused\n");
                  if (flush_standard_output()) return 2;
                  if (!same_file(1, file.c_str())) return 3;
                  if (std::ferror(stdout)) return 4;  // cleared, so the next line is tried again
                  return 0;
              }),
              0);
    unlink(file.c_str());
    rmdir(dir.c_str());
}
