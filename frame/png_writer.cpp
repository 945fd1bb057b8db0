// PNG encoding with stored deflate blocks, and writing the file safely.
#include "frame/png_writer.h"

#include "frame/output_target.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Turns an RGB picture into a PNG held in memory and puts it where a path leads.
// write_png_rgb_until checks the picture's size, has the path resolved, then either writes
// straight to an open device or FIFO or goes through a temporary file that is renamed over the
// target. Both ways meet in write_png_fd, which calls the pure byte builders first and writes only
// when every length and checksum is known. The PngWrite result travels back up unchanged, except
// that a failed close or rename turns written into failed.
constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A stored block gives its length in 16 bits, so this is the most one block can hold.
constexpr size_t stored_block_max = 65535;

void put_be32(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_le16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The CRC covers the type and the data but not the length, so the type's CRC is passed on as the
// start value for the data.
uint32_t chunk_crc(const char type[4], const Bytes& data) {
    const uint32_t crc = crc32_png(reinterpret_cast<const uint8_t*>(type), 4);
    return crc32_png(data.data(), data.size(), crc);
}

// The length counts the data alone, neither the type nor the CRC that follows.
Bytes chunk_prefix(const char type[4], const Bytes& data) {
    Bytes head;
    put_be32(head, static_cast<uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    return head;
}

bool write_all(FILE* file, const uint8_t* data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// A fresh file in dir (0666 before the umask) under a name nobody can guess (64 random
// bits), so that names planted beforehand cannot make the write fail. The name stays
// short whatever the target's name is, so it always fits NAME_MAX.
int create_temporary(int dir, std::string& temp_name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
            // An interrupted call uses up one of the 100 attempts, so the loop always ends.
            if (errno == EINTR) continue;
            return -1;
        }
        char name[32];
        std::snprintf(name, sizeof name, ".png-%016llx", static_cast<unsigned long long>(bits));
        temp_name = name;
        // O_EXCL makes an existing name, even a dangling link, fail with EEXIST. Only that error
        // draws a new name; any other is returned at once as -1, and temp_name then names no file
        // of ours.
        const int fd = ::openat(dir, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
        // A SIGPIPE already pending here was not raised by our write, so the destructor must leave
        // it for its owner.
        was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld() {
        sigset_t pending;
        if (!was_blocked && !was_pending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe_set;
            sigemptyset(&pipe_set);
            sigaddset(&pipe_set, SIGPIPE);
            const timespec none {0, 0};
            // The zero timeout makes this take the signal without ever sleeping. It must come
            // before the mask is restored, or unblocking would deliver the signal and could end
            // the process.
            while (sigtimedwait(&pipe_set, nullptr, &none) == -1 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
};

// Writes all of data to fd. When fd would block, waits for it and for cancel_fd.
PngWrite write_fd_all(int fd, const uint8_t* data, size_t size, int cancel_fd) {
    size_t done = 0;
    while (done < size) {
        // A write may take only part: if a pipe accepts 65536 of 100000 bytes, the next round
        // offers the remaining 34464 from there.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing counts as failure, since trying again could loop for ever.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return PngWrite::failed;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {cancel_fd, POLLIN, 0}};
        // Without a cancel_fd only the first entry is polled; the second keeps revents 0, so the
        // test for cancelling below stays false. cancel_fd is looked at only once a write would
        // block, so a reader that keeps up gets the whole picture.
        const int ready = poll(fds, cancel_fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) return PngWrite::failed;
        if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return PngWrite::cancelled;
        // POLLERR or POLLHUP on fd: the next write says what happened.
    }
    return PngWrite::written;
}

// head ends with the length and type of IDAT and tail begins with its CRC, so the large stream is
// written from its own buffer without another copy. The caller keeps ownership of fd.
PngWrite write_png_fd(int fd, int width, int height, const Bytes& rgb, int cancel_fd) {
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

PngWrite write_replacing(const OutputTarget& target, int width, int height, const Bytes& rgb,
                         const PngWriteControl& control) {
    // Held across the whole write, including any wait, so whoever gets the lock finds no temporary
    // file half done.
    if (control.temp_lock) pthread_mutex_lock(control.temp_lock);
    std::string temp_name;
    const int fd = create_temporary(target.dir_fd, temp_name);
    PngWrite w = PngWrite::failed;
    if (fd >= 0) {
        w = write_png_fd(fd, width, height, rgb, control.cancel_fd);
        // Closing can report a write error that came late, so it has to succeed before the rename
        // replaces the old file.
        if (::close(fd) != 0 && w == PngWrite::written) w = PngWrite::failed;
        // Both names are relative to the same open directory, so the rename stays there even if
        // the path to it changes meanwhile.
        if (w == PngWrite::written && renameat(target.dir_fd, temp_name.c_str(), target.dir_fd, target.name.c_str()) != 0)
            w = PngWrite::failed;
        // Cancelled ends here too, not just failed.
        if (w != PngWrite::written) unlinkat(target.dir_fd, temp_name.c_str(), 0);
    }
    if (control.temp_lock) pthread_mutex_unlock(control.temp_lock);
    return w;
}

}  // namespace

uint32_t crc32_png(const uint8_t* data, size_t size, uint32_t previous) {
    // Undoes the final complement of the previous part; a previous of 0 gives the all-ones preset.
    uint32_t crc = ~previous;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction yields all ones when the low bit is set and 0 otherwise, which selects
        // the polynomial without a branch: 2 becomes 1, while 1 becomes EDB88320.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t adler32(const uint8_t* data, size_t size) {
    uint32_t s1 = 1, s2 = 0;
    for (size_t i = 0; i < size; ++i) {
        s1 = (s1 + data[i]) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    // Both sums stay below 65521 and so fit 16 bits each. The single byte 97 gives s1 = 98 and s2
    // = 98, hence 0x00620062.
    return (s2 << 16) | s1;
}

Bytes png_ihdr_data(int width, int height) {
    Bytes ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // depth 8, truecolour RGB, deflate, filter 0, no interlace
    return ihdr;
}

// The caller must supply width x height x 3 bytes, as nothing is checked here. A 2 x 2 picture has
// rows of 6 bytes and gives 14, with filter bytes at 0 and 7.
Bytes png_filtered_rows(int width, int height, const uint8_t* rgb) {
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    Bytes out;
    out.reserve(static_cast<size_t>(height) * (row_bytes + 1));
    for (int y = 0; y < height; ++y) {
        out.push_back(0);
        const uint8_t* row = rgb + static_cast<size_t>(y) * row_bytes;
        out.insert(out.end(), row, row + row_bytes);
    }
    return out;
}

Bytes zlib_stored_stream(const Bytes& data) {
    // Rounds up: 65536 bytes need two blocks, of 65535 and 1. Empty data still needs one, because
    // the stream must contain a final block.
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
        // The format repeats the length complemented as a check; a length of 1 is stored as 01 00
        // FE FF.
        put_le16(out, static_cast<uint16_t>(~len));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + len));
    }
    put_be32(out, adler32(data.data(), data.size()));
    return out;
}

bool write_png_chunk(FILE* file, const char type[4], const Bytes& data) {
    const Bytes head = chunk_prefix(type, data);
    Bytes tail;
    put_be32(tail, chunk_crc(type, data));
    // Stops at the first part that fails. Success means stdio took the bytes; a later flush or
    // close can still fail.
    return write_all(file, head.data(), head.size()) && write_all(file, data.data(), data.size()) &&
           write_all(file, tail.data(), tail.size());
}

PngWrite write_png_rgb_until(const std::string& path, int width, int height, const Bytes& rgb,
                             const PngWriteControl& control, std::string* error) {
    // The signs are tested first, because a negative size would turn into a huge one in the cast.
    const bool shape_ok = width > 0 && height > 0 &&
                          rgb.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    PngWrite w = PngWrite::failed;
    // Kept apart from target so the text outlives its release. Only a reason beginning with
    // "refusing" reaches the message; "Is a directory" does not. When cancelled, *error is left
    // untouched.
    std::string reason;
    if (shape_ok) {
        OutputTarget target = resolve_output_target(path);
        reason = target.reason;
        if (target.kind == OutputKind::in_place) {
            w = write_png_fd(target.fd, width, height, rgb, control.cancel_fd);
            const int fd = target.fd;
            // The descriptor is closed here to check the result, so target must forget it or the
            // release would close it twice.
            target.fd = -1;
            if (::close(fd) != 0 && w == PngWrite::written) w = PngWrite::failed;
        } else if (target.kind != OutputKind::refuse) {
            // Creating and replacing share this path, since the rename works whether or not the
            // name exists.
            w = write_replacing(target, width, height, rgb, control);
        }
        release_output_target(target);
    }
    // A refusal by the rules for shared directories says why; other failures as before.
    if (w == PngWrite::failed && error)
        *error = "cannot write screenshot " + path + (reason.rfind("refusing", 0) == 0 ? ": " + reason : "");
    return w;
}

bool write_png_rgb(const std::string& path, int width, int height, const Bytes& rgb, std::string* error) {
    // The default control has neither cancel_fd nor lock, so a device or FIFO whose reader stalls
    // is waited on without limit.
    return write_png_rgb_until(path, width, height, rgb, PngWriteControl{}, error) == PngWrite::written;
}
