// PNG encoding with stored deflate blocks, and writing the file safely.
#include "frame/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A stored block gives its length in 16 bits, so longer data has to be split.
constexpr size_t stored_block_max = 65535;

void put_be32(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Deflate stores block lengths low byte first, while PNG and the zlib checksum use high byte
// first; the two helpers are not interchangeable.
void put_le16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The CRC covers the type and the data but not the length field. Feeding the first result into the
// second call gives the CRC of both pieces joined.
uint32_t chunk_crc(const char type[4], const Bytes& data) {
    const uint32_t crc = crc32_png(reinterpret_cast<const uint8_t*>(type), 4);
    return crc32_png(data.data(), data.size(), crc);
}

Bytes chunk_prefix(const char type[4], const Bytes& data) {
    Bytes head;
    put_be32(head, static_cast<uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    return head;
}

bool write_all(FILE* file, const uint8_t* data, size_t size) {
    // The empty case is settled first because data() of an empty vector may be null.
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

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
    // The argument is evaluated before the old descriptor is closed, so reset(open_directory(fd,
    // name)) can still open relative to the old one. A failed open stores -1.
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

struct Component {
    std::string name;
    bool from_path = false;  // one of the path's own components, not of a link's text
};

// The components of text, in order; "" and "." are kept out, ".." kept.
std::deque<Component> split_components(const std::string& text, bool from_path) {
    std::deque<Component> out;
    std::string::size_type at = 0;
    while (at <= text.size()) {
        // A missing slash is clamped to the end of the text, which makes the last component end
        // there and the next at pass the loop's limit. "a//b/" gives "a" and "b".
        const std::string::size_type slash = std::min(text.find('/', at), text.size());
        std::string name = text.substr(at, slash - at);
        if (!name.empty() && name != ".") out.push_back({std::move(name), from_path});
        at = slash + 1;
    }
    return out;
}

// Text of this form can only name a directory, never a file to write. split_components drops a
// final slash or ".", so the question must be asked of the text itself.
bool ends_in_directory(const std::string& text) {
    if (text.empty()) return false;
    if (text.back() == '/') return true;
    const std::string::size_type slash = text.rfind('/');
    const std::string last = text.substr(slash == std::string::npos ? 0 : slash + 1);
    return last == "." || last == "..";
}

int open_directory(int dir, const char* name) {
    // O_PATH gives a handle for lookups without needing read permission on the directory.
    // O_NOFOLLOW makes the open fail if the name has become a link since it was examined.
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
    const int fd = ::openat(dir, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | extra_flags);
    struct stat now {};
    // Device and inode of the opened file are compared with those examined earlier, because the
    // name may have come to mean another file in between.
    if (fd >= 0 && fstat(fd, &now) == 0 && is_device_or_fifo(now.st_mode) && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A fresh file in dir (0666 before the umask). The name stays short whatever the
// target's name is, so it always fits NAME_MAX.
int create_temporary(int dir, std::string& temp_name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_name = ".png-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = ::openat(dir, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already in use is worth another attempt; any other error would repeat.
        // O_EXCL also refuses an existing link, so the file is always newly made.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// SIGPIPE held pending for this thread while it lives, so a reader that goes away
// fails the write with EPIPE instead of ending the process; a SIGPIPE that the write
// raised is taken away before the old mask returns.
struct SigpipeHeld {
    sigset_t old {};
    bool was_blocked = false;
    bool was_pending = false;
    SigpipeHeld() {
        sigset_t pipe_set;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
        was_blocked = sigismember(&old, SIGPIPE) == 1;
        sigset_t pending;
        // Asked after blocking, so a signal found here predates the writes, and the destructor
        // leaves it for its owner.
        was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld() {
        sigset_t pending;
        if (!was_blocked && !was_pending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe_set;
            sigemptyset(&pipe_set);
            sigaddset(&pipe_set, SIGPIPE);
            // A zero timeout takes the pending signal without waiting for one.
            const timespec none {0, 0};
            while (sigtimedwait(&pipe_set, nullptr, &none) == -1 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

// Writes all of data to fd. When fd would block, waits for it and for cancel_fd.
PngWrite write_fd_all(int fd, const uint8_t* data, size_t size, int cancel_fd) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Would-block is the only error that leads to waiting; it arises for descriptors opened
        // with O_NONBLOCK, as open_in_place does.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return PngWrite::failed;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {cancel_fd, POLLIN, 0}};
        // The wait has no time limit, so cancel_fd is the only way to give up on a reader that has
        // stalled. It is looked at only here: a write that never blocks runs to its end. With a
        // negative cancel_fd one entry is polled and fds[1].revents stays 0.
        const int ready = poll(fds, cancel_fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) return PngWrite::failed;
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return PngWrite::cancelled;
        // POLLERR or POLLHUP on fd: the next write says what happened.
    }
    return PngWrite::written;
}

PngWrite write_png_fd(int fd, int width, int height, const Bytes& rgb, int cancel_fd) {
    // Everything is encoded in memory before the first byte goes out. The image stream stays a
    // part of its own, so it is not copied again. The head is 41 bytes: signature 8, IHDR 8 + 13 +
    // 4, and the 8 that open IDAT. The tail is 16: the CRC of IDAT and the empty IEND.
    const Bytes stream = zlib_stored_stream(png_filtered_rows(width, height, rgb.data()));
    Bytes head(png_signature, png_signature + sizeof png_signature);
    const Bytes ihdr = png_ihdr_data(width, height);
    const Bytes ihdr_head = chunk_prefix("IHDR", ihdr);
    head.insert(head.end(), ihdr_head.begin(), ihdr_head.end());
    head.insert(head.end(), ihdr.begin(), ihdr.end());
    put_be32(head, chunk_crc("IHDR", ihdr));
    const Bytes idat_head = chunk_prefix("IDAT", stream);
    head.insert(head.end(), idat_head.begin(), idat_head.end());
    Bytes tail;
    put_be32(tail, chunk_crc("IDAT", stream));
    const Bytes iend_head = chunk_prefix("IEND", {});
    tail.insert(tail.end(), iend_head.begin(), iend_head.end());
    put_be32(tail, chunk_crc("IEND", {}));
    const SigpipeHeld held;
    const Bytes* const parts[] = {&head, &stream, &tail};
    for (const Bytes* part : parts) {
        const PngWrite w = write_fd_all(fd, part->data(), part->size(), cancel_fd);
        if (w != PngWrite::written) return w;
    }
    return PngWrite::written;
}

// Writes a temporary next to the target and renames it over the target, so the old file stays
// whole until the new one is complete. Being in the same directory keeps the rename within one
// file system. The lock, when given, spans the temporary's life from creation to rename or
// removal.
PngWrite write_replacing(const PngTarget& target, int width, int height, const Bytes& rgb,
                         const PngWriteControl& control) {
    if (control.temp_lock) pthread_mutex_lock(control.temp_lock);
    std::string temp_name;
    const int fd = create_temporary(target.dir_fd, temp_name);
    PngWrite w = PngWrite::failed;
    if (fd >= 0) {
        w = write_png_fd(fd, width, height, rgb, control.cancel_fd);
        // close can report a write error that came late, so its result is needed before the
        // rename.
        if (::close(fd) != 0 && w == PngWrite::written) w = PngWrite::failed;
        if (w == PngWrite::written && renameat(target.dir_fd, temp_name.c_str(), target.dir_fd, target.name.c_str()) != 0)
            w = PngWrite::failed;
        if (w != PngWrite::written) unlinkat(target.dir_fd, temp_name.c_str(), 0);
    }
    if (control.temp_lock) pthread_mutex_unlock(control.temp_lock);
    return w;
}

}  // namespace

uint32_t crc32_png(const uint8_t* data, size_t size, uint32_t previous) {
    // Undoes the final inversion of the previous call, which is what lets calls be chained; a
    // previous of 0 starts afresh.
    uint32_t crc = ~previous;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t adler32(const uint8_t* data, size_t size) {
    uint32_t s1 = 1, s2 = 0;
    for (size_t i = 0; i < size; ++i) {
        // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half. The
        // single byte 97 gives s1 = 98 and s2 = 98, hence 0x00620062; no data gives 1.
        s1 = (s1 + data[i]) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    return (s2 << 16) | s1;
}

Bytes png_ihdr_data(int width, int height) {
    Bytes ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // depth 8, truecolour RGB, deflate, filter 0, no interlace
    return ihdr;
}

Bytes png_filtered_rows(int width, int height, const uint8_t* rgb) {
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    Bytes out;
    out.reserve(static_cast<size_t>(height) * (row_bytes + 1));
    for (int y = 0; y < height; ++y) {
        // Each row starts with its filter type, 0 for none. A 2x2 image has rows of 6 bytes and
        // gives 2 * 7 = 14 bytes.
        out.push_back(0);
        const uint8_t* row = rgb + static_cast<size_t>(y) * row_bytes;
        out.insert(out.end(), row, row + row_bytes);
    }
    return out;
}

Bytes zlib_stored_stream(const Bytes& data) {
    // Rounded up: 65536 bytes take two blocks, of 65535 and 1. Empty data still gets one block,
    // because the stream must contain a final one.
    const size_t blocks = data.empty() ? 1 : (data.size() + stored_block_max - 1) / stored_block_max;
    Bytes out;
    out.reserve(2 + 5 * blocks + data.size() + 4);
    out.push_back(0x78);  // deflate, 32 KiB window
    out.push_back(0x01);  // fastest level, no dictionary; 0x7801 is a multiple of 31
    for (size_t b = 0; b < blocks; ++b) {
        const size_t start = b * stored_block_max;
        const size_t len = std::min(stored_block_max, data.size() - start);
        out.push_back(b + 1 == blocks ? 0x01 : 0x00);  // BFINAL in bit 0, type 00 stored
        put_le16(out, static_cast<uint16_t>(len));
        // The complement lets a decoder check the length: 0x0001 is followed by 0xFFFE.
        put_le16(out, static_cast<uint16_t>(~len));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + len));
    }
    // The checksum is of the data itself, without the block headers.
    put_be32(out, adler32(data.data(), data.size()));
    return out;
}

bool write_png_chunk(FILE* file, const char type[4], const Bytes& data) {
    const Bytes head = chunk_prefix(type, data);
    Bytes tail;
    put_be32(tail, chunk_crc(type, data));
    return write_all(file, head.data(), head.size()) && write_all(file, data.data(), data.size()) &&
           write_all(file, tail.data(), tail.size());
}

bool may_follow_link(uid_t euid, uid_t link_owner, mode_t dir_mode, uid_t dir_owner) {
    // Both bits must be set, as in a /tmp of mode 1777. There, user 1000 may follow links owned by
    // 1000 or by the directory's owner, but not one made by user 1001.
    const bool shared = (dir_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link_owner == euid || link_owner == dir_owner;
}

PngTarget resolve_png_target(const std::string& path) {
    if (path.empty() || ends_in_directory(path)) return {};
    const uid_t euid = geteuid();
    std::deque<Component> todo = split_components(path, true);
    Fd dir(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string spelled = path[0] == '/' ? "/" : "";
    int links = 0, raced = 0;
    bool trusted_links = true;  // every link so far is the user's or root's
    while (dir.fd >= 0 && !todo.empty()) {
        const Component c = todo.front();
        todo.pop_front();
        const bool last = todo.empty();
        struct stat dir_st {}, st {};
        if (fstat(dir.fd, &dir_st) != 0) return {};
        if (c.name == "..") {
            // Looked up from the directory actually reached, so after a link it means the parent
            // of the link's target.
            dir.reset(open_directory(dir.fd, ".."));
            spelled = joined(spelled, "..");
            continue;
        }
        if (fstatat(dir.fd, c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return {};
            if (last) {
                // The file is not made here; the caller gets the directory and the name to create
                // in it.
                PngTarget t{PngTargetKind::create, joined(spelled, c.name), dir.release(), c.name, -1};
                return t;
            }
            // Only the path's own directories are made, and not endlessly if another
            // process keeps removing them.
            if (!c.from_path) return {};
            if (mkdirat(dir.fd, c.name.c_str(), 0777) != 0 && (errno != EEXIST || ++raced > max_links)) return {};
            // The component is put back so that the next pass examines what is now there, whether
            // it was made here or by another process.
            todo.push_front(c);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > max_links || !may_follow_link(euid, st.st_uid, dir_st.st_mode, dir_st.st_uid)) return {};
            trusted_links = trusted_links && (st.st_uid == euid || st.st_uid == 0);
            std::string text(PATH_MAX, '\0');
            const ssize_t n = readlinkat(dir.fd, c.name.c_str(), text.data(), text.size());
            // A result that fills the buffer may have been cut short, so it is refused.
            if (n <= 0 || static_cast<size_t>(n) >= text.size()) return {};
            text.resize(static_cast<size_t>(n));
            // The text must be that of the link whose owner was judged.
            struct stat again {};
            if (fstatat(dir.fd, c.name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != st.st_ino ||
                again.st_uid != st.st_uid || !S_ISLNK(again.st_mode))
                return {};
            if (on_proc(dir.fd)) {
                // A kernel link: what it leads to may have no name ("pipe:[N]"), or a
                // name that is gone (a deleted file).
                struct stat target {};
                if (fstatat(dir.fd, c.name.c_str(), &target, 0) != 0) return {};
                if (is_device_or_fifo(target.st_mode)) {
                    if (!last || !trusted_links) return {};
                    // No O_NOFOLLOW here: the link itself has to be followed, since its text may
                    // not be a usable path.
                    const int fd = open_in_place(dir.fd, c.name.c_str(), target, 0);
                    if (fd < 0) return {};
                    return {PngTargetKind::in_place, joined(spelled, c.name), -1, "", fd};
                }
                if (!(S_ISREG(target.st_mode) && target.st_nlink > 0) && !S_ISDIR(target.st_mode)) return {};
            }
            if (last && ends_in_directory(text)) return {};
            std::deque<Component> more = split_components(text, false);
            // The link's text goes in front of what is left. With out pointing to "a/b",
            // "out/pic.png" continues as a, b, pic.png. A relative text goes on from dir, which
            // still is the directory holding the link.
            todo.insert(todo.begin(), more.begin(), more.end());
            if (text[0] == '/') {
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                spelled.assign(1, '/');  // not = "/": GCC 12 at -O3 misreads that copy as overlapping
            }
            if (todo.empty()) return {};  // a link to "/"
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (last) return {};
            dir.reset(open_directory(dir.fd, c.name.c_str()));
            spelled = joined(spelled, c.name);
            continue;
        }
        if (!last) return {};
        if (S_ISREG(st.st_mode)) return {PngTargetKind::replace, joined(spelled, c.name), dir.release(), c.name, -1};
        if (is_device_or_fifo(st.st_mode) && trusted_links) {
            // st describes something that is not a link, so a link found under the name now must
            // make the open fail.
            const int fd = open_in_place(dir.fd, c.name.c_str(), st, O_NOFOLLOW);
            if (fd >= 0) return {PngTargetKind::in_place, joined(spelled, c.name), -1, "", fd};
        }
        return {};
    }
    // Reached when a directory could not be opened, which leaves dir.fd at -1.
    return {};
}

void release_png_target(PngTarget& target) {
    if (target.dir_fd >= 0) ::close(target.dir_fd);
    if (target.fd >= 0) ::close(target.fd);
    // Cleared so that a second call closes nothing.
    target.dir_fd = target.fd = -1;
}

PngWrite write_png_rgb_until(const std::string& path, int width, int height, const Bytes& rgb,
                             const PngWriteControl& control, std::string* error) {
    // The signs are checked before the casts, which would turn a negative size into a huge one;
    // multiplying as size_t avoids int overflow. A 100x50 image needs exactly 15000 bytes.
    const bool shape_ok = width > 0 && height > 0 &&
                          rgb.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    PngWrite w = PngWrite::failed;
    if (shape_ok) {
        PngTarget target = resolve_png_target(path);
        if (target.kind == PngTargetKind::in_place) {
            // A device or FIFO receives the bytes directly, so what was sent before a failure or a
            // cancel cannot be taken back.
            w = write_png_fd(target.fd, width, height, rgb, control.cancel_fd);
            const int fd = target.fd;
            // Ownership is dropped before closing, or release_png_target would close the same
            // number again.
            target.fd = -1;
            if (::close(fd) != 0 && w == PngWrite::written) w = PngWrite::failed;
        } else if (target.kind != PngTargetKind::refuse) {
            w = write_replacing(target, width, height, rgb, control);
        }
        release_png_target(target);
    }
    // A cancelled write leaves error untouched; only a failure sets it.
    if (w == PngWrite::failed && error) *error = "cannot write screenshot " + path;
    return w;
}

bool write_png_rgb(const std::string& path, int width, int height, const Bytes& rgb, std::string* error) {
    return write_png_rgb_until(path, width, height, rgb, PngWriteControl{}, error) == PngWrite::written;
}
