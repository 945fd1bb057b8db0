// PNG encoding with stored deflate blocks, and writing the file safely.
#include "frame/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/parent_dirs.h"

namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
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
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// The directory part of path with its trailing '/', or "" for a bare name.
std::string directory_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A fresh file in directory (0666 before the umask). The name stays short whatever
// the target's name is, so it always fits NAME_MAX.
FILE* create_temporary(const std::string& directory, std::string& temp_path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = directory + ".png-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "wb");
            if (!file) {
                ::close(fd);
                unlink(temp_path.c_str());
            }
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// Opens a character device or FIFO for writing where it is. O_NONBLOCK makes a FIFO
// without a reader fail (ENXIO) instead of waiting forever; the writes then block as usual.
FILE* open_in_place(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    const int flags = fcntl(fd, F_GETFL);
    FILE* file = nullptr;
    if (fstat(fd, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) && flags != -1 &&
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

bool write_png_stream(FILE* file, int width, int height, const Bytes& rgb) {
    bool ok = write_all(file, png_signature, sizeof png_signature) &&
              write_png_chunk(file, "IHDR", png_ihdr_data(width, height)) &&
              write_png_chunk(file, "IDAT", zlib_stored_stream(png_filtered_rows(width, height, rgb.data()))) &&
              write_png_chunk(file, "IEND", {});
    ok = std::fflush(file) == 0 && ok;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

uint32_t crc32_png(const uint8_t* data, size_t size, uint32_t previous) {
    uint32_t crc = ~previous;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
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
        out.push_back(0);
        const uint8_t* row = rgb + static_cast<size_t>(y) * row_bytes;
        out.insert(out.end(), row, row + row_bytes);
    }
    return out;
}

Bytes zlib_stored_stream(const Bytes& data) {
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
    return write_all(file, head.data(), head.size()) && write_all(file, data.data(), data.size()) &&
           write_all(file, tail.data(), tail.size());
}

PngTarget resolve_png_target(const std::string& path) {
    std::string current = path;
    // As the kernel does, give up after 40 links.
    for (int links = 0; links <= 40; ++links) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return {};
            if (links == 0 || stat(path.c_str(), &st) != 0) return {PngTargetKind::create, current};
            // The kernel follows what the link's text does not name: a /proc link such as
            // /dev/stdout to "pipe:[N]". Only a FIFO or device there is usable, in place.
            if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return {PngTargetKind::in_place, path};
            return {};
        }
        if (S_ISREG(st.st_mode)) return {PngTargetKind::replace, current};
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return {PngTargetKind::in_place, current};
        if (!S_ISLNK(st.st_mode)) return {};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return {};
        link.resize(static_cast<size_t>(n));
        current = link[0] == '/' ? link : directory_of(current) + link;
    }
    return {};
}

bool write_png_rgb(const std::string& path, int width, int height, const Bytes& rgb, std::string* error) {
    const bool shape_ok = width > 0 && height > 0 &&
                          rgb.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    bool ok = false;
    if (shape_ok) {
        make_parent_dirs(path);
        const PngTarget target = resolve_png_target(path);
        if (target.kind == PngTargetKind::in_place) {
            FILE* file = open_in_place(target.path);
            ok = file && write_png_stream(file, width, height, rgb);
        } else if (target.kind != PngTargetKind::refuse) {
            std::string temp_path;
            FILE* file = create_temporary(directory_of(target.path), temp_path);
            if (file) {
                ok = write_png_stream(file, width, height, rgb) &&
                     std::rename(temp_path.c_str(), target.path.c_str()) == 0;
                if (!ok) unlink(temp_path.c_str());
            }
        }
    }
    if (!ok && error) *error = "cannot write screenshot " + path;
    return ok;
}
