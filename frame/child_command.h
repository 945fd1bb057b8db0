// Programs started without waiting for them, and the look at whether one has ended.
// The child gets none of this process's descriptors but the standard ones and nothing
// of its state but the environment; nothing here ever waits for it.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// What starting a child gave: its process id, or the failure.
struct ChildStart {
    pid_t pid = -1;
    int error = 0;           // the errno of the failure, 0 when started
    std::string error_text;  // "cannot start /bin/sh: No such file or directory"; empty when started
    bool started() const { return pid > 0; }
};

// Starts the program at argv[0] (a path: PATH is not searched) with argv and this
// process's environment, to which `added` ("NAME=value" each) is added, replacing a
// variable of the same name. Standard input is /dev/null; standard output goes to this
// process's standard error, so whatever the child writes, and however much, never comes
// between the lines of our standard output, and when nobody reads it, the child waits,
// not we; standard error is ours. Every other descriptor is closed in the child, whatever
// its close-on-exec flag, so that a daemon it forks holds nothing of ours (the X
// connection, a log file). The child's signal mask is empty and SIGPIPE is at its
// default, whatever this process (which ignores it, and blocks signals in its main
// thread) has. Safe with other threads running: posix_spawn, nothing run after a fork.
ChildStart start_child(const std::vector<std::string>& argv, const std::vector<std::string>& added);

// Whether the child pid has ended, looked at without waiting (waitpid with WNOHANG):
// true once it has, and then it is reaped and status holds its wait status. A pid that
// is no longer a child of this process counts as ended, with status -1.
bool child_ended(pid_t pid, int& status);
