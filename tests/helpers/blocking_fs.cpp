// A FUSE file system for tests whose reads or writes hang, as a hung driver's or a dead
// NFS server's do. Usage: blocking_fs MOUNTPOINT read|read-later|write.
// read: "type" holds "acpitz\n"; reading "temp" hangs. read-later: "temp" holds
// "45000\n" for its first two opens (discovery and the first sample) and hangs after.
// Each read that hangs first says "temp read hangs\n" on standard output. write:
// "run.csv" takes its first two writes (the log's header and first row) and hangs on
// every later one.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

bool write_mode = false;
int temp_opens_answered = 0;  // opens of temp whose reads are answered
std::mutex file_mutex;
int temp_opens = 0;
std::string log_content;
int writes_taken = 0;

[[noreturn]] void hang() {
    for (;;) pause();
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    const std::string name = path + 1;
    if (!write_mode && (name == "temp" || name == "type")) {
        st->st_mode = S_IFREG | 0444;
        st->st_size = 4096;
    } else if (write_mode && name == "run.csv") {
        std::lock_guard<std::mutex> lock(file_mutex);
        st->st_mode = S_IFREG | 0644;
        st->st_size = static_cast<off_t>(log_content.size());
    } else {
        return -ENOENT;
    }
    st->st_nlink = 1;
    st->st_uid = getuid();
    st->st_gid = getgid();
    return 0;
}

int fs_open(const char* path, fuse_file_info* fi) {
    const std::string name = path + 1;
    if (!write_mode && (name == "temp" || name == "type")) {
        fi->direct_io = 1;
        std::lock_guard<std::mutex> lock(file_mutex);
        fi->fh = name == "temp" ? static_cast<uint64_t>(++temp_opens) : 0;
        return 0;
    }
    if (write_mode && name == "run.csv") {
        fi->direct_io = 1;
        return 0;
    }
    return -ENOENT;
}

int fs_read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const std::string name = path + 1;
    std::string text;
    if (name == "temp" && static_cast<int>(fi->fh) > temp_opens_answered) {
        if (write(STDOUT_FILENO, "temp read hangs\n", 16) < 0) {
            // The test then waits in vain and says so.
        }
        hang();
    }
    if (name == "temp") text = "45000\n";
    if (name == "type") text = "acpitz\n";
    if (name == "run.csv") {
        std::lock_guard<std::mutex> lock(file_mutex);
        text = log_content;
    }
    if (offset >= static_cast<off_t>(text.size())) return 0;
    const size_t n = std::min(size, text.size() - static_cast<size_t>(offset));
    std::memcpy(buf, text.data() + offset, n);
    return static_cast<int>(n);
}

int fs_write(const char* path, const char* buf, size_t size, off_t, fuse_file_info*) {
    if (std::strcmp(path, "/run.csv") != 0) return -EACCES;
    {
        std::lock_guard<std::mutex> lock(file_mutex);
        if (writes_taken < 2) {
            ++writes_taken;
            log_content.append(buf, size);
            return static_cast<int>(size);
        }
    }
    hang();
}

int fs_truncate(const char*, off_t, fuse_file_info*) { return 0; }

int fs_readdir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    if (write_mode) {
        fill(buf, "run.csv", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    } else {
        fill(buf, "temp", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
        fill(buf, "type", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    write_mode = std::strcmp(argv[2], "write") == 0;
    if (std::strcmp(argv[2], "read-later") == 0) temp_opens_answered = 2;
    fuse_operations ops {};
    ops.getattr = fs_getattr;
    ops.open = fs_open;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.truncate = fs_truncate;
    ops.readdir = fs_readdir;
    // fuse_main's arguments: the program, the mount point, in the foreground, any others.
    std::string fg = "-f";
    std::string allow = "-oallow_other,default_permissions";
    char* args[] = {argv[0], argv[1], fg.data(), allow.data(), nullptr};
    return fuse_main(4, args, &ops, nullptr);
}
