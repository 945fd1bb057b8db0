// Test bed: small tmpfs mounts in private namespaces, through unshare(1) or unshare(2).
#include "support/small_tmpfs.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Paths and the size arrive as arguments, so nothing is ever quoted into the script.
constexpr const char* tmpfs_script =
    "set -e\n"
    "folder=$1; size=$2; shift 2\n"
    "mount -t tmpfs -o size=\"$size\" tmpfs \"$folder/mnt\"\n"
    "cp -a \"$folder/seed/.\" \"$folder/mnt/\"\n"
    "set +e\n"
    "\"$@\"\n"
    "status=$?\n"
    "cp -a \"$folder/mnt/.\" \"$folder/after/\"\n"
    "exit $status\n";

bool write_proc_file(const char* path, const std::string& text) {
    std::ofstream f(path);
    f << text;
    f.flush();
    return static_cast<bool>(f);
}

// In the forked child: a mount namespace of its own (inside a user namespace when not
// root), private propagation, and the tmpfs over dir. Empty on success.
std::string enter_namespace(const std::string& dir, const std::string& size) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    } else {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
        if (!write_proc_file("/proc/self/setgroups", "deny") ||
            !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user namespace";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private propagation: ") + std::strerror(errno);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return "";
}

}  // namespace

SmallTmpfs::SmallTmpfs(std::string tmpfs_size) : size(std::move(tmpfs_size)) {
    char tmpl[] = "/tmp/warmtrace-tmpfs-XXXXXX";
    if (!mkdtemp(tmpl)) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    folder = tmpl;
    for (const char* sub : {"seed", "after", "mnt"}) std::filesystem::create_directory(folder + "/" + sub);
}

SmallTmpfs::~SmallTmpfs() {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::vector<std::string> SmallTmpfs::wrap(const std::vector<std::string>& argv) const {
    std::vector<std::string> wrapped{"/usr/bin/unshare"};
    if (geteuid() != 0) {
        wrapped.push_back("--user");
        wrapped.push_back("--map-root-user");
    }
    // A pid namespace of its own, killed with unshare: a test that gives up and kills the
    // wrapper takes the command down too, instead of leaving it holding the output pipes.
    wrapped.insert(wrapped.end(), {"--mount", "--pid", "--kill-child=SIGKILL", "--", "/bin/sh", "-c", tmpfs_script, "sh", folder, size});
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

bool SmallTmpfs::run_inside(const std::function<std::string()>& body, std::string* out) const {
    return in_forked_child([this] { return enter_namespace(folder + "/mnt", size); }, body, out);
}

namespace {

pid_t only_child_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;) children.push_back(child);
    return children.size() == 1 ? children[0] : -1;
}

}  // namespace

pid_t SmallTmpfs::command_pid(pid_t wrapper) {
    const pid_t shell = only_child_of(wrapper);
    return shell > 0 ? only_child_of(shell) : -1;
}

void write_filler(const std::string& path, size_t bytes) {
    std::ofstream f(path, std::ios::binary);
    const std::string zeros(bytes, '\0');
    f << zeros;
    f.flush();
    if (!f) ADD_FAILURE() << "cannot write " << path;
}
