// Standard output silenced while the program in process prints its samples.
#pragma once
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

struct Quiet {
    int saved = -1;
    Quiet() {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};
