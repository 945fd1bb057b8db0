// Resolving an output path component by component, with the shared-directory rules.
#include "frame/output_target.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Walks a path one component at a time, holding a descriptor of the directory reached so far and
// looking up each name relative to it, so that the directory whose owner and mode were judged is
// the one used. A symbolic link is replaced by the components of its text, which then go through
// the same checks. The walk ends in a directory descriptor plus a name for a file to create or
// replace, an open descriptor for a device or FIFO, or a reason for refusal. Descriptors in the
// result belong to the caller, who gives them back through release_output_target.
constexpr int max_links = 40;  // as the kernel: more are a loop
constexpr long proc_super_magic = 0x9fa0;

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    // In dir.reset(open_directory(dir.fd, ...)) the argument is evaluated first, so the old
    // directory is still open while the new one is opened from it.
    void reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// The origin matters when a directory is missing: one named in the path is created, one named only
// by a link's text is not.
struct Component {
    std::string name;
    bool from_path = false;  // one of the path's own components, not of a link's text
};

// The components of text, in order; "" and "." are kept out, ".." kept.
std::deque<Component> split_components(const std::string& text, bool from_path) {
    std::deque<Component> out;
    std::string::size_type at = 0;
    // An empty piece between slashes is dropped, so "a//./b" gives a and b. ".." stays because its
    // meaning depends on the directory really reached, after links.
    while (at <= text.size()) {
        const std::string::size_type slash = std::min(text.find('/', at), text.size());
        std::string name = text.substr(at, slash - at);
        if (!name.empty() && name != ".") out.push_back({std::move(name), from_path});
        at = slash + 1;
    }
    return out;
}

bool ends_in_directory(const std::string& text) {
    if (text.empty()) return false;
    if (text.back() == '/') return true;
    const std::string::size_type slash = text.rfind('/');
    const std::string last = text.substr(slash == std::string::npos ? 0 : slash + 1);
    return last == "." || last == "..";
}

// O_PATH is enough for a base of further lookups and needs no read permission. O_NOFOLLOW makes
// the open fail if the name was turned into a link after it was examined.
int open_directory(int dir, const char* name) {
    return ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool on_proc(int dir) {
    struct statfs fs {};
    return fstatfs(dir, &fs) == 0 && static_cast<long>(fs.f_type) == proc_super_magic;
}

bool is_device_or_fifo(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

// Opens a character device or FIFO for writing without blocking: a FIFO without a
// reader fails (ENXIO) instead of waiting for one. -1 unless it is still what st says.
int open_in_place(int dir, const char* name, const struct stat& st, int extra_flags) {
    // O_NOCTTY keeps a terminal from becoming the controlling one. Callers add O_NOFOLLOW for a
    // plain directory entry and nothing for a kernel link, which has to be followed.
    const int fd = ::openat(dir, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | extra_flags);
    struct stat now {};
    if (fd >= 0 && fstat(fd, &now) == 0 && is_device_or_fifo(now.st_mode) && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// The spelled path serves messages and the result's path; the walk itself looks names up through
// descriptors.
std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}


// Both bits are required: mode 1777, usual for /tmp, qualifies, while 0777 without the sticky bit
// does not.
bool shared_directory(mode_t dir_mode) { return (dir_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH); }

OutputTarget refused(std::string reason) {
    OutputTarget t;
    t.reason = std::move(reason);
    return t;
}

OutputTarget refused_errno(int err) { return refused(std::strerror(err)); }

std::string of_user(const char* what, const std::string& name, uid_t owner) {
    return std::string("refusing ") + what + " " + name + ", owned by user " + std::to_string(owner) +
           " in a sticky world-writable directory";
}

}  // namespace

// In a shared directory a link is followed only if it belongs to the user or to the directory's
// owner. Root gets no exception: with euid 0, a link of user 1000 in root's /tmp is refused.
bool may_follow_link(uid_t euid, uid_t link_owner, mode_t dir_mode, uid_t dir_owner) {
    return !shared_directory(dir_mode) || link_owner == euid || link_owner == dir_owner;
}

bool may_write_existing(uid_t euid, uid_t file_owner, mode_t dir_mode, uid_t dir_owner) {
    return !shared_directory(dir_mode) || file_owner == euid || file_owner == dir_owner;
}

OutputTarget resolve_output_target(const std::string& path) {
    if (path.empty()) return refused_errno(ENOENT);
    // Checked before the walk, so that "new/out/" is refused without creating "new".
    if (ends_in_directory(path)) return refused_errno(EISDIR);
    const uid_t euid = geteuid();
    std::deque<Component> todo = split_components(path, true);
    Fd dir(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string spelled = path[0] == '/' ? "/" : "";
    int links = 0, raced = 0;
    bool trusted_links = true;  // every link so far is the user's or root's
    if (dir.fd < 0) return refused_errno(errno);
    while (!todo.empty()) {
        // Catches a directory that a previous turn failed to open.
        if (dir.fd < 0) return refused_errno(errno);
        const Component c = todo.front();
        todo.pop_front();
        const bool last = todo.empty();
        struct stat dir_st {}, st {};
        if (fstat(dir.fd, &dir_st) != 0) return refused_errno(errno);
        if (c.name == "..") {
            dir.reset(open_directory(dir.fd, ".."));
            spelled = joined(spelled, "..");
            continue;
        }
        const std::string here = joined(spelled, c.name);
        if (fstatat(dir.fd, c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return refused_errno(errno);
            // Nothing is created here; the caller gets the directory and the name. A link whose
            // target is missing also ends here, with the target's directory and name.
            if (last) {
                OutputTarget t;
                t.kind = OutputKind::create;
                t.path = here;
                t.dir_fd = dir.release();
                t.name = c.name;
                return t;
            }
            // Only the path's own directories are made, and not endlessly if another
            // process keeps removing them.
            if (!c.from_path) return refused_errno(ENOENT);
            if (mkdirat(dir.fd, c.name.c_str(), 0777) != 0 && (errno != EEXIST || ++raced > max_links))
                return refused_errno(errno);
            // Put back rather than entered directly, so the next turn examines what is really
            // there, even if another process made it.
            todo.push_front(c);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > max_links) return refused_errno(ELOOP);
            if (!may_follow_link(euid, st.st_uid, dir_st.st_mode, dir_st.st_uid))
                return refused(of_user("to follow the link", here, st.st_uid));
            trusted_links = trusted_links && (st.st_uid == euid || st.st_uid == 0);
            // readlinkat neither terminates the text nor reports truncation, so a completely
            // filled buffer is treated as too long.
            std::string text(PATH_MAX, '\0');
            const ssize_t n = readlinkat(dir.fd, c.name.c_str(), text.data(), text.size());
            if (n <= 0 || static_cast<size_t>(n) >= text.size()) return refused_errno(n < 0 ? errno : ENAMETOOLONG);
            text.resize(static_cast<size_t>(n));
            // The text must be that of the link whose owner was judged.
            struct stat again {};
            if (fstatat(dir.fd, c.name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != st.st_ino ||
                again.st_uid != st.st_uid || !S_ISLNK(again.st_mode))
                return refused("the link " + here + " changed while it was read");
            if (on_proc(dir.fd)) {
                // A kernel link: what it leads to may have no name ("pipe:[N]"), or a
                // name that is gone (a deleted file).
                struct stat target {};
                if (fstatat(dir.fd, c.name.c_str(), &target, 0) != 0) return refused_errno(errno);
                if (is_device_or_fifo(target.st_mode)) {
                    if (!last) return refused_errno(ENOTDIR);
                    if (!trusted_links) return refused("refusing a device or FIFO reached through a link of another user");
                    const int fd = open_in_place(dir.fd, c.name.c_str(), target, 0);
                    if (fd < 0) return refused_errno(errno);
                    OutputTarget t;
                    t.kind = OutputKind::in_place;
                    t.path = here;
                    t.fd = fd;
                    t.st = target;
                    return t;
                }
                // The link text of a deleted file no longer names it, so walking that text could
                // lead to a different file.
                if (S_ISREG(target.st_mode) && target.st_nlink == 0) return refused("the file behind " + here + " is deleted");
                if (!S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) return refused("not a regular file");
            }
            if (last && ends_in_directory(text)) return refused_errno(EISDIR);
            std::deque<Component> more = split_components(text, false);
            // The link's components go in front of what remains: with c left to do, a link to
            // "x/y" makes the queue x, y, c. Relative text continues from the directory holding
            // the link.
            todo.insert(todo.begin(), more.begin(), more.end());
            if (text[0] == '/') {
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                spelled.assign(1, '/');  // not = "/": GCC 12 at -O3 misreads that copy as overlapping
            }
            if (todo.empty()) return refused_errno(EISDIR);  // a link to "/"
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (last) return refused_errno(EISDIR);
            dir.reset(open_directory(dir.fd, c.name.c_str()));
            spelled = here;
            continue;
        }
        if (!last) return refused_errno(ENOTDIR);
        // Ownership is judged before the type, so the rule covers devices and FIFOs as well as
        // regular files.
        if (!may_write_existing(euid, st.st_uid, dir_st.st_mode, dir_st.st_uid))
            return refused(of_user("to write", here, st.st_uid));
        if (S_ISREG(st.st_mode)) {
            OutputTarget t;
            t.kind = OutputKind::replace;
            t.path = here;
            t.dir_fd = dir.release();
            t.name = c.name;
            t.st = st;
            return t;
        }
        if (!is_device_or_fifo(st.st_mode)) return refused("not a regular file");
        if (!trusted_links) return refused("refusing a device or FIFO reached through a link of another user");
        const int fd = open_in_place(dir.fd, c.name.c_str(), st, O_NOFOLLOW);
        if (fd < 0) return refused_errno(errno);
        OutputTarget t;
        t.kind = OutputKind::in_place;
        t.path = here;
        t.fd = fd;
        t.st = st;
        return t;
    }
    return refused_errno(ENOENT);
}

// Resetting both to -1 makes a second call harmless.
void release_output_target(OutputTarget& target) {
    if (target.dir_fd >= 0) ::close(target.dir_fd);
    if (target.fd >= 0) ::close(target.fd);
    target.dir_fd = target.fd = -1;
}

// stat follows links, so a link leading to the file counts as the file. Inode numbers are unique
// only within one device, hence both are compared.
bool output_is_file(const std::string& path, const struct stat& st) {
    struct stat now {};
    return !path.empty() && ::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}
