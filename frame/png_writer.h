// A self-contained PNG encoder for 8-bit RGB images: stored (uncompressed) deflate blocks
// in a zlib stream, with its own CRC-32 and Adler-32. The byte building is pure; only
// write_png_chunk and write_png_rgb touch files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The PNG CRC-32 (reflected polynomial EDB88320, preset and final complement), bit by
// bit. Chains like zlib's crc32: crc32_png(b, crc32_png(a)) is the CRC of a then b.
uint32_t crc32_png(const uint8_t* data, size_t size, uint32_t previous = 0);

// The zlib Adler-32 of data (s1 starts at 1, s2 at 0, modulo 65521).
uint32_t adler32(const uint8_t* data, size_t size);

// The 13 IHDR data bytes: width, height, depth 8, colour type 2, no interlace.
Bytes png_ihdr_data(int width, int height);

// Each row of rgb (width x height x 3 bytes, top row first) preceded by filter byte 0.
Bytes png_filtered_rows(int width, int height, const uint8_t* rgb);

// Header 78 01, the data in stored blocks of at most 65535 bytes (the last one marked
// final), then the Adler-32 of the data, big-endian. Empty data gives one empty final block.
Bytes zlib_stored_stream(const Bytes& data);

// Writes one chunk to file: length, type, data, CRC of type and data, all integers
// big-endian; false when any write fails.
bool write_png_chunk(FILE* file, const char type[4], const Bytes& data);

// What path names for the writer, symbolic links followed one by one (each relative
// to the directory of the link): a regular file to replace, a missing name to create
// (also the end of a dangling link, as editors do), a character device or FIFO to
// write in place, or anything else (a directory, a block device, a socket, a loop of
// more than 40 links, an unreadable path) to refuse. path is the file finally named.
// A /proc link whose text names no file (/dev/stdout on a pipe) counts only when it
// leads to a FIFO or device, written in place through the path as given.
enum class PngTargetKind { refuse, create, replace, in_place };
struct PngTarget {
    PngTargetKind kind = PngTargetKind::refuse;
    std::string path;
};
PngTarget resolve_png_target(const std::string& path);

// Writes the image (signature, IHDR, one IDAT holding the zlib stream, IEND) to what
// path names (resolve_png_target): creates the parent directories, then writes a
// regular file as a short-named temporary file in the directory of the file finally named and renames it over that file, so the file is
// replaced whole or not at all and a symbolic link on the way stays a link; writes a
// character device or FIFO in place (a FIFO without a reader fails at once). Every
// write, the flush and the close are checked; on any failure the temporary file is
// removed and *error is "cannot write screenshot " + path. Also false, with the same
// text, unless width and height are positive and rgb holds exactly width x height x 3 bytes.
bool write_png_rgb(const std::string& path, int width, int height, const Bytes& rgb, std::string* error);
