// Test bed: a small tmpfs that exists only in a private mount namespace, for full-disk
// faults without touching the machine's own file systems.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A fresh temporary folder on the host holding seed/ (copied into the tmpfs before the
// command starts), after/ (the tmpfs's content copied out once the command has ended)
// and mnt/, where the command sees the tmpfs; outside the namespace mnt/ stays empty.
struct SmallTmpfs {
    explicit SmallTmpfs(std::string size);  // mount's size=, for example "4k" (one page)
    ~SmallTmpfs();                          // removes the whole folder
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    std::string size;
    std::string folder;

    std::string seed(const std::string& name) const { return folder + "/seed/" + name; }
    std::string after(const std::string& name) const { return folder + "/after/" + name; }
    std::string inside(const std::string& name) const { return folder + "/mnt/" + name; }

    // argv run by a shell in private mount and pid namespaces (unshare as root, with
    // --user --map-root-user otherwise), which mounts the tmpfs, copies the seed in,
    // runs argv as its child, copies the tmpfs out and exits with argv's status.
    // Killing the wrapper kills argv too.
    std::vector<std::string> wrap(const std::vector<std::string>& argv) const;
    // The process id of argv's process under a running wrapper (for signals), or -1.
    static pid_t command_pid(pid_t wrapper);

    // Runs body in a forked child with the tmpfs mounted over mnt/ in a namespace of its
    // own (no seed, nothing copied out). True with body's text in *out, or false with
    // what went wrong in *out.
    bool run_inside(const std::function<std::string()>& body, std::string* out) const;
};

// A file of `bytes` zero bytes.
void write_filler(const std::string& path, size_t bytes);
