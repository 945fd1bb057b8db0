// posix_spawn with file actions, and waitpid with WNOHANG.
#include "frame/child_command.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// environ with `added` in it: a variable named in added is left out of environ's part.
std::vector<std::string> child_environment(const std::vector<std::string>& added) {
    std::vector<std::string> env;
    const auto added_name = [&](const char* variable) {
        for (const std::string& a : added) {
            const size_t name = a.find('=');
            if (std::strncmp(variable, a.c_str(), name) == 0 && variable[name] == '=') return true;
        }
        return false;
    };
    for (char** v = environ; v && *v; ++v)
        if (!added_name(*v)) env.emplace_back(*v);
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

ChildStart start_child(const std::vector<std::string>& argv, const std::vector<std::string>& added) {
    ChildStart result;
    if (argv.empty()) {
        result.error = EINVAL;
        result.error_text = "cannot start a program without a name";
        return result;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = child_environment(added);
    std::vector<char*> arg_list = pointers(args);
    std::vector<char*> env_list = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // In this order in the child: 0 from /dev/null, 1 a copy of 2, then all from 3 closed.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t no_signals, pipe_signal;
    sigemptyset(&no_signals);
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0].c_str(), &actions, &attributes, arg_list.data(), env_list.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        result.error = error;
        result.error_text = "cannot start " + args[0] + ": " + std::strerror(error);
        return result;
    }
    result.pid = pid;
    return result;
}

bool child_ended(pid_t pid, int& status) {
    int wait_status = 0;
    pid_t got;
    do got = waitpid(pid, &wait_status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    status = got == pid ? wait_status : -1;
    return true;
}
