// A self-contained PNG encoder for 8-bit RGB images: stored (uncompressed) deflate blocks
// in a zlib stream, with its own CRC-32 and Adler-32. The byte building is pure; only
// write_png_chunk, resolve_png_target and the writers touch files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <sys/types.h>
#include <string>
#include <vector>

#include "frame/output_target.h"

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

// How a write that may wait for its reader ends.
enum class PngWrite { written, failed, cancelled };
struct PngWriteControl {
    int cancel_fd = -1;                    // readable: stop waiting (a signal, the window closing)
    pthread_mutex_t* temp_lock = nullptr;  // held from creating the temporary file until it is renamed or removed
};

// Writes the image (signature, IHDR, one IDAT holding the zlib stream, IEND) to what
// path names (resolve_output_target: another user's link or file in a sticky directory
// is refused, "cannot write screenshot <path>: <reason>"). A regular file is written as a short-named temporary
// file in the directory of the file finally named and renamed over that file, so the
// file is replaced whole or not at all and a symbolic link on the way stays a link. A
// character device or FIFO is written in place without blocking (a FIFO without a
// reader fails at once); while its reader does not read, the writer waits on it and on
// control.cancel_fd together and gives up, with cancelled, once cancel_fd is readable.
// A reader that goes away fails the write (SIGPIPE is held off meanwhile, whatever its
// disposition). Every write and the close are checked; on failure the temporary file is
// removed and *error is "cannot write screenshot " + path. Also that failure unless
// width and height are positive and rgb holds exactly width x height x 3 bytes.
PngWrite write_png_rgb_until(const std::string& path, int width, int height, const Bytes& rgb,
                             const PngWriteControl& control, std::string* error);

// write_png_rgb_until that cannot be cancelled; true when written.
bool write_png_rgb(const std::string& path, int width, int height, const Bytes& rgb, std::string* error);
