// The PNG encoder: checksum known answers, exact bytes of small files, stored-block
// boundaries, round trips through libpng, and failures of the file writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <thread>

#include "frame/png_writer.h"
#include "support/png_decode.h"
#include "support/shared_tmp.h"

namespace fs = std::filesystem;

namespace {

const uint8_t* text_bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// Reads four bytes, most significant first, as PNG lengths, CRCs and the Adler trailer of a zlib
// stream are stored: {0, 0, 0, 13} gives 13. Widening before the shift keeps a top byte of 0x80 or
// more out of a signed int's sign bit. There is no bounds check, so callers first assert a size
// that covers at + 3.
uint32_t be32_at(const Bytes& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// A file that cannot be opened yields empty bytes rather than an error, so a missing picture shows
// up as a failed comparison with the expected content.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The seed fixes the picture: the standard defines the output of mt19937, so a failing case
// repeats exactly. Noise also makes swapped channels, shifted rows or pixels taken from another
// picture visible in a comparison.
Bytes random_pixels(int width, int height, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes rgb(static_cast<size_t>(width) * height * 3);
    for (uint8_t& b : rgb) b = static_cast<uint8_t>(gen());
    return rgb;
}

// The file write_png_rgb writes for the image at a plain new path, in a directory of its
// own: what it must write wherever a path leads.
Bytes png_written_plainly(int width, int height, const Bytes& rgb) {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array and
    // not a pointer to a literal. The array then holds the real directory name used below.
    char name[] = "/tmp/png_reference_XXXXXX";
    if (!mkdtemp(name)) return {};
    const fs::path p = fs::path(name) / "reference.png";
    std::string error;
    // A failed write gives empty bytes, as does a failed mkdtemp above. Callers that compare
    // against a pipe's content therefore assert that the reference is not empty, or two failures
    // could look like a match.
    const Bytes bytes = write_png_rgb(p.string(), width, height, rgb, &error) ? read_file(p) : Bytes{};
    fs::remove_all(name);
    return bytes;
}

// Gives each test a new directory under /tmp, removed with all its content afterwards. Because
// nothing else writes there, a test can compare the complete list of names and so notice a
// temporary file the writer left behind.
class PngFileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char name[] = "/tmp/png_writer_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Lists one directory, not its subfolders; the default empty path stands for the test's own
    // directory. The order in which a directory is read is unspecified, so the names are sorted to
    // make them comparable with a literal list.
    std::vector<std::string> entries(const fs::path& in = {}) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(in.empty() ? dir : in))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Asks about the name itself without following a link, so a FIFO that was replaced by a regular
// file, or by a link to some other FIFO, does not pass.
bool is_fifo_node(const fs::path& p) { return fs::symlink_status(p).type() == fs::file_type::fifo; }

// Reads exactly size bytes from fd on a thread of its own (a FIFO's reader); gives up
// when nothing arrives for 30 s, so a writer that went elsewhere fails the test.
struct FifoReader {
    // Filled by the thread without a lock, so other code may look at it only after joining the
    // thread. It is declared before the thread because members are initialised in that order, and
    // the thread uses it as soon as it starts.
    Bytes got;
    std::thread thread;
    // The lambda keeps a pointer to this object, so the reader must stay where it was constructed
    // until the thread is joined. The descriptor is borrowed: the caller closes it, and only after
    // the join.
    FifoReader(int fd, size_t size) : thread([this, fd, size] {
        uint8_t buf[65536];
        // The byte count ends the loop, not end of file. The tests hold a write end of the same
        // pipe open themselves in several places, so end of file would not arrive there.
        while (got.size() < size) {
            pollfd p {fd, POLLIN, 0};
            // A result of 0 is the timeout and a negative one an error. Both stop the reading with
            // got shorter than asked, which the comparison with the expected file then reports.
            if (poll(&p, 1, 30000) <= 0) break;
            // The limit keeps the last read from taking bytes beyond the expected file: with 67413
            // expected and 65536 already read, it asks for 1877.
            const ssize_t n = read(fd, buf, std::min(sizeof buf, size - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
    }) {}
    // Destroying a std::thread that is still joinable ends the program, so this covers a scope
    // left before the test's own join. After an explicit join it does nothing.
    ~FifoReader() { if (thread.joinable()) thread.join(); }
};

}  // namespace

TEST(Checksums, Crc32KnownAnswers) {
    // The register starts as all ones and is inverted at the end, so with no bytes in between the
    // two cancel to 0. The null pointer must not be read when the length is 0.
    EXPECT_EQ(crc32_png(nullptr, 0), 0u);
    const char* fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(crc32_png(text_bytes(fox), std::strlen(fox)), 0x414FA339u);
    // This is the CRC of an IEND chunk, whose data is empty, so only the four type letters are
    // summed. The same value closes the one-pixel file checked further down.
    EXPECT_EQ(crc32_png(text_bytes("IEND"), 4), 0xAE426082u);
    // Chaining continues the register: "The quick " then the rest.
    EXPECT_EQ(crc32_png(text_bytes(fox + 10), std::strlen(fox) - 10, crc32_png(text_bytes(fox), 10)), 0x414FA339u);
}

TEST(Checksums, Adler32KnownAnswers) {
    // Adler-32 keeps two sums, the low half starting at 1 and the high half at 0, so empty input
    // gives 1.
    EXPECT_EQ(adler32(nullptr, 0), 1u);
    EXPECT_EQ(adler32(text_bytes("a"), 1), 0x00620062u);
    // Worked through: the low sum is 1 + 97 + 98 + 99 = 295 = 0x0127, and the high sum adds the
    // low one after each byte, 98 + 196 + 295 = 589 = 0x024D.
    EXPECT_EQ(adler32(text_bytes("abc"), 3), 0x024D0127u);
    // Large enough for both sums to wrap modulo 65521 many times.
    Bytes ff(100000, 0xFF);
    // A plain reference that reduces after each byte, so neither sum can overflow and the result
    // does not depend on how the tested function batches its reductions. The 100000 bytes of 255
    // take the low sum alone past the modulus about 389 times.
    uint64_t s1 = 1, s2 = 0;
    for (uint8_t b : ff) { s1 = (s1 + b) % 65521; s2 = (s2 + s1) % 65521; }
    EXPECT_EQ(adler32(ff.data(), ff.size()), static_cast<uint32_t>((s2 << 16) | s1));
}

TEST_F(PngFileTest, OneWhitePixelIsTheKnownFile) {
    const Bytes white = {255, 255, 255};
    std::string error;
    ASSERT_TRUE(write_png_rgb(dir / "white.png", 1, 1, white, &error)) << error;
    const Bytes file = read_file(dir / "white.png");
    // The total is 8 bytes of signature, 25 of IHDR (12 of framing and 13 of data), 27 of IDAT (12
    // and 15) and 12 of an empty IEND. It must be asserted first, since the fixed offsets below
    // index straight into the file.
    ASSERT_EQ(file.size(), 72u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    // A chunk's length counts its data only, leaving out the length field, the type and the CRC.
    EXPECT_EQ(be32_at(file, 8), 13u);
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
    // Width 1 and height 1 as four-byte numbers, then bit depth 8, colour type 2 (RGB without a
    // palette or alpha), and zeros for compression, filter method and no interlacing.
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 29), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    // A chunk's CRC covers the type and the data but not the length, hence 17 bytes from offset
    // 12: 4 of type and 13 of data.
    EXPECT_EQ(be32_at(file, 29), crc32_png(file.data() + 12, 17));
    EXPECT_EQ(be32_at(file, 33), 15u);
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
    // In order: the zlib header 78 01; a final stored block 01 with length 4 and its complement
    // FFFB, both low byte first; the filter byte 0 and the white pixel; then the Adler-32, high
    // byte first. Its low sum is 1 + 0 + 3 * 255 = 766 = 0x02FE and its high sum 1 + 256 + 511 +
    // 766 = 1534 = 0x05FE.
    EXPECT_EQ(Bytes(file.begin() + 41, file.begin() + 56),
              (Bytes{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x05, 0xFE, 0x02, 0xFE}));
    EXPECT_EQ(be32_at(file, 56), crc32_png(file.data() + 37, 19));
    EXPECT_EQ(be32_at(file, 60), 0u);
    EXPECT_EQ(std::string(file.begin() + 64, file.begin() + 68), "IEND");
    EXPECT_EQ(Bytes(file.begin() + 68, file.end()), (Bytes{0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngBytes, StoredBlocksSplitAt65535) {
    struct Case { size_t size; std::vector<size_t> blocks; };
    // The sizes sit on the edges of the 16-bit block length. Empty input still needs one block,
    // because a deflate stream must contain a final one; exactly 65535 bytes must not be followed
    // by an empty second block; one byte more must.
    const Case cases[] = {{0, {0}}, {65535, {65535}}, {65536, {65535, 1}}, {2 * 65535 + 7, {65535, 65535, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes data(c.size);
        // The pattern repeats after 256 bytes, and 65535 is not a multiple of that. A second block
        // copied from the start of the data instead of from offset 65535 would therefore differ.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
        const Bytes z = zlib_stored_stream(data);
        // Two header bytes, five per block, the data itself and four of checksum: 65536 bytes in
        // two blocks make 2 + 10 + 65536 + 4 = 65552. The assertion also keeps the indexing below
        // inside the stream.
        ASSERT_EQ(z.size(), 2 + 5 * c.blocks.size() + c.size + 4);
        EXPECT_EQ(z[0], 0x78);
        EXPECT_EQ(z[1], 0x01);
        // zlib requires the first two bytes, read as one big-endian number, to be a multiple of
        // 31; 0x7801 is 30721 = 31 * 991. A decoder rejects a header that breaks this.
        EXPECT_EQ(((z[0] << 8) | z[1]) % 31, 0);
        // Two positions move together: at is the header of the current block in the stream,
        // consumed the offset of that block's first byte in the input.
        size_t at = 2, consumed = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            const size_t len = c.blocks[b];
            // Bit 0 marks the last block and the two bits above it are zero for a stored one.
            // Stored data starts on a byte boundary, so the header takes a whole byte, which is 1
            // for the last block and 0 for the others.
            EXPECT_EQ(z[at], b + 1 == c.blocks.size() ? 1 : 0);
            EXPECT_EQ(z[at + 1] | (z[at + 2] << 8), static_cast<int>(len));
            // The length is repeated with its bits inverted, low byte first: for the last block of
            // 7 bytes the field is 0xFFF8. A decoder uses the pair to tell a stored block from
            // damaged data.
            EXPECT_EQ(z[at + 3] | (z[at + 4] << 8), static_cast<int>(~len & 0xFFFF));
            EXPECT_TRUE(std::equal(z.begin() + at + 5, z.begin() + at + 5 + len, data.begin() + consumed));
            at += 5 + len;
            consumed += len;
        }
        // After the last block at points to the trailer, which is big-endian, unlike the block
        // lengths. The checksum is over the data without any block headers; for the empty case it
        // is 1.
        EXPECT_EQ(be32_at(z, at), adler32(data.data(), data.size()));
    }
}

TEST(PngBytes, FilteredRowsStartWithFilterNone) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2
    // Each row becomes one filter byte of 0 followed by its 3 * width colour bytes unchanged, so
    // two rows of six bytes turn into 14. The filter byte is part of what gets compressed and
    // checksummed.
    EXPECT_EQ(png_filtered_rows(2, 2, rgb.data()), (Bytes{0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}));
}

TEST_F(PngFileTest, LibpngDecodesExactlyThePixelsWritten) {
    // 47 x 33 is odd in both directions; 160 x 140 has 67340 bytes of filtered data,
    // which cross the first stored-block boundary.
    const int sizes[][2] = {{1, 1}, {47, 33}, {160, 140}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        const Bytes rgb = random_pixels(size[0], size[1], 1234u + static_cast<unsigned>(size[0]));
        const fs::path p = dir / ("img" + std::to_string(size[0]) + ".png");
        std::string error;
        ASSERT_TRUE(write_png_rgb(p, size[0], size[1], rgb, &error)) << error;
        const Bytes file = read_file(p);
        // The bytes that enter the zlib stream: every row has one filter byte and three per pixel,
        // so 160 x 140 gives 140 * 481 = 67340.
        const size_t r = static_cast<size_t>(size[1]) * (1 + 3 * size[0]);
        // The 57 is the signature and three chunks without the IDAT data: 8 + 25 + 12 + 12. The
        // division rounds up to the number of stored blocks, so 67340 bytes need two and the file
        // has 57 + 2 + 10 + 67340 + 4 = 67413 bytes.
        EXPECT_EQ(file.size(), 57 + 2 + 5 * ((r + 65534) / 65535) + r + 4);
        int w = 0, h = 0;
        const Bytes decoded = decode_png(p, w, h, error);
        ASSERT_FALSE(decoded.empty()) << error;
        EXPECT_EQ(w, size[0]);
        EXPECT_EQ(h, size[1]);
        EXPECT_TRUE(decoded == rgb);
    }
    // Only the finished pictures may remain. img160 sorts before img47 because names compare
    // character by character, and img1.png comes first because the dot sorts before digits.
    EXPECT_EQ(entries(), (std::vector<std::string>{"img1.png", "img160.png", "img47.png"}));
}

TEST_F(PngFileTest, CreatesMissingDirectoriesAndReplacesAnExistingFile) {
    // Neither shots nor 2024 exists yet, so the first write has to make both levels; the second
    // finds them in place and must accept that.
    const fs::path p = dir / "shots" / "2024" / "a.png";
    const Bytes first = random_pixels(5, 4, 1), second = random_pixels(3, 2, 2);
    std::string error;
    ASSERT_TRUE(write_png_rgb(p, 5, 4, first, &error)) << error;
    ASSERT_TRUE(write_png_rgb(p, 3, 2, second, &error)) << error;
    int w = 0, h = 0;
    EXPECT_EQ(decode_png(p, w, h, error), second) << error;
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Counts the entries beside the picture: the replaced file must not survive under another
    // name, nor any temporary one.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PngFileTest, FailuresNameThePathAndLeaveNoFileBehind) {
    fs::create_directory(dir / "existing_dir");
    std::ofstream(dir / "plain_file") << "x";
    const Bytes rgb = random_pixels(4, 4, 3);
    // Two targets that cannot become a picture: a name already held by a directory, and a path
    // that goes through a regular file as if it were a folder, so its parent cannot be created
    // either.
    const std::string paths[] = {(dir / "existing_dir").string(), (dir / "plain_file" / "shot.png").string()};
    for (const std::string& p : paths) {
        std::string error;
        EXPECT_FALSE(write_png_rgb(p, 4, 4, rgb, &error));
        EXPECT_EQ(error, "cannot write screenshot " + p);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"existing_dir", "plain_file"}));
    EXPECT_TRUE(fs::is_empty(dir / "existing_dir"));
    std::string error;
    // A 4 x 4 picture needs 48 bytes and only 10 are given. The size has to be checked before the
    // pixels are used, or the encoder would read past the buffer; the caller sees the same message
    // as for a failed write.
    EXPECT_FALSE(write_png_rgb((dir / "short.png").string(), 4, 4, Bytes(10), &error));
    EXPECT_EQ(error, "cannot write screenshot " + (dir / "short.png").string());
}

TEST_F(PngFileTest, AFailingWriteIsReportedAndKeepsThePreviousPicture) {
    // A file size limit makes the writes fail part-way, as a full disk would.
    const fs::path p = dir / "shot.png";
    const Bytes old_rgb = random_pixels(2, 2, 4);
    std::string error;
    ASSERT_TRUE(write_png_rgb(p, 2, 2, old_rgb, &error)) << error;
    const Bytes before = read_file(p);

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets an unprivileged
    // process raise the soft one again afterwards.
    small.rlim_cur = 1000;
    // By default SIGXFSZ kills the process when a write goes over the limit. While it is ignored,
    // the write call returns an error instead, which is the path under test.
    auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 47 x 33 file would take 4754 bytes, well over the limit of 1000, while the 82-byte
    // picture already on disk is not affected.
    const bool ok = write_png_rgb(p, 47, 33, random_pixels(47, 33, 5), &error);
    // The limit applies to all files this process writes, test reports included, so it is put back
    // before any expectation can print something.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot write screenshot " + p.string());
    // Comparing the bytes shows that the new picture was not written over the old one: the old
    // file must hold its full content after a failure part-way through the new one.
    EXPECT_EQ(read_file(p), before);
    EXPECT_EQ(entries(), (std::vector<std::string>{"shot.png"}));
}

TEST_F(PngFileTest, ALinkToARegularFileReplacesThatFileInItsOwnDirectoryAndStaysALink) {
    // Relative, absolute and chained links, and a link whose directory is itself reached
    // through a link; each target is replaced whole while every link keeps its text.
    fs::create_directories(dir / "real" / "deep");
    fs::create_directory(dir / "links");
    std::ofstream(dir / "real" / "a.png") << "old";
    std::ofstream(dir / "real" / "deep" / "b.png") << "old";
    fs::create_symlink("../real/a.png", dir / "links" / "relative.png");
    fs::create_symlink(dir / "real" / "deep" / "b.png", dir / "links" / "absolute.png");
    fs::create_symlink("relative.png", dir / "links" / "chain.png");
    // Opening deep_link/up.png leads to real/deep/up.png, whose text ../a.png starts from
    // real/deep and so means real/a.png. Dropping deep_link/.. as plain text would instead point
    // to a.png in the test's directory.
    fs::create_directory_symlink("real/deep", dir / "deep_link");
    fs::create_symlink("../a.png", dir / "real" / "deep" / "up.png");
    struct Case { fs::path link; std::vector<fs::path> links_kept; fs::path target; };
    const Case cases[] = {
        {dir / "links" / "relative.png", {dir / "links" / "relative.png"}, dir / "real" / "a.png"},
        {dir / "links" / "absolute.png", {dir / "links" / "absolute.png"}, dir / "real" / "deep" / "b.png"},
        {dir / "links" / "chain.png", {dir / "links" / "chain.png", dir / "links" / "relative.png"},
         dir / "real" / "a.png"},
        {dir / "deep_link" / "up.png", {dir / "real" / "deep" / "up.png", dir / "deep_link"}, dir / "real" / "a.png"},
    };
    unsigned seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.string());
        std::vector<fs::path> texts;
        // The link texts are read before the write, so the later check catches a link that was
        // recreated with other text as well as one turned into a regular file.
        for (const fs::path& l : c.links_kept) texts.push_back(fs::read_symlink(l));
        // A new seed for each case matters because three of the four cases end at the same a.png:
        // a picture left by the case before cannot pass for this one.
        const Bytes rgb = random_pixels(3, 2, ++seed);
        std::string error;
        ASSERT_TRUE(write_png_rgb(c.link.string(), 3, 2, rgb, &error)) << error;
        EXPECT_EQ(read_file(c.target), png_written_plainly(3, 2, rgb));
        for (size_t i = 0; i < c.links_kept.size(); ++i) {
            EXPECT_TRUE(fs::is_symlink(c.links_kept[i])) << c.links_kept[i];
            EXPECT_EQ(fs::read_symlink(c.links_kept[i]), texts[i]);
        }
        // All three folders are listed, since a temporary file could be left beside the link,
        // beside a link in the middle of the chain or beside the target.
        EXPECT_EQ(entries(dir / "links"), (std::vector<std::string>{"absolute.png", "chain.png", "relative.png"}));
        EXPECT_EQ(entries(dir / "real"), (std::vector<std::string>{"a.png", "deep"}));
        EXPECT_EQ(entries(dir / "real" / "deep"), (std::vector<std::string>{"b.png", "up.png"}));
    }
}

TEST_F(PngFileTest, ADanglingLinkCreatesTheFileItNames) {
    fs::create_directory(dir / "out");
    fs::create_symlink("out/made.png", dir / "shot.png");
    const Bytes rgb = random_pixels(4, 3, 20);
    std::string error;
    ASSERT_TRUE(write_png_rgb((dir / "shot.png").string(), 4, 3, rgb, &error)) << error;
    // The link must survive with its text; the file appears where the text leads, resolved from
    // the link's own directory.
    EXPECT_EQ(fs::read_symlink(dir / "shot.png"), "out/made.png");
    EXPECT_EQ(read_file(dir / "out" / "made.png"), png_written_plainly(4, 3, rgb));
    EXPECT_EQ(entries(dir / "out"), (std::vector<std::string>{"made.png"}));

    // A link into a directory that does not exist is not followed by making directories.
    fs::create_symlink("nowhere/x.png", dir / "lost.png");
    // This differs from a path given directly, whose missing folders are made: here the missing
    // folder is named only by a link's text, so the write is refused, and the listing below shows
    // that no folder nowhere was created.
    EXPECT_FALSE(write_png_rgb((dir / "lost.png").string(), 4, 3, rgb, &error));
    EXPECT_EQ(error, "cannot write screenshot " + (dir / "lost.png").string());
    EXPECT_EQ(entries(), (std::vector<std::string>{"lost.png", "out", "shot.png"}));
}

TEST_F(PngFileTest, DirectoriesSocketsAndLinkLoopsAreRefusedAndLeftAsTheyWere) {
    fs::create_directory(dir / "d");
    fs::create_directory_symlink("d", dir / "to_dir");
    fs::create_symlink("to_dir", dir / "to_to_dir");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "sock").string();
    // Strictly less, because sun_path must also hold the terminating zero that strcpy copies.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    // Binding is what creates the socket node in the directory. It is a name that exists but
    // cannot be opened for writing as a file.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::vector<std::string> before = entries();
    const Bytes rgb = random_pixels(4, 4, 30);
    for (const char* name : {"d", "to_dir", "to_to_dir", "loop_a", "sock"}) {
        SCOPED_TRACE(name);
        const std::string p = (dir / name).string();
        std::string error;
        EXPECT_FALSE(write_png_rgb(p, 4, 4, rgb, &error));
        EXPECT_EQ(error, "cannot write screenshot " + p);
        EXPECT_EQ(entries(), before);
        // The names to_dir and to_to_dir both end at d, so a writer that followed them and put a
        // file inside would leave it here, where the listing of the outer directory does not show
        // it.
        EXPECT_TRUE(fs::is_empty(dir / "d"));
    }
    EXPECT_EQ(fs::read_symlink(dir / "to_dir"), "d");
    EXPECT_EQ(fs::symlink_status(dir / "sock").type(), fs::file_type::socket);
    close(sock);
}

TEST_F(PngFileTest, NamesUpToTheLongestValidOneAreWritten) {
    const Bytes rgb = random_pixels(2, 2, 40);
    for (size_t length : {size_t{200}, size_t{254}, size_t{255}}) {
        SCOPED_TRACE(length);
        // 255 bytes is the usual Linux limit for one name. A writer that goes through a temporary
        // name therefore cannot build it by lengthening the final one; 254 and 255 would fail if
        // it did.
        const std::string name = std::string(length - 4, 'n') + ".png";
        std::string error;
        ASSERT_TRUE(write_png_rgb((dir / name).string(), 2, 2, rgb, &error)) << error;
        EXPECT_EQ(entries(), (std::vector<std::string>{name}));
        fs::remove(dir / name);
    }
}

TEST_F(PngFileTest, AFifoIsWrittenInPlaceAndOneWithoutAReaderFailsAtOnce) {
    const fs::path fifo = dir / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe.png", dir / "link.png");
    // 160 x 140 is more than a pipe holds, so the writer must wait for the reader.
    const Bytes rgb = random_pixels(160, 140, 50);
    // The reference is written before the FIFO is opened, since the reader has to know beforehand
    // how many bytes to wait for.
    const Bytes expected = png_written_plainly(160, 140, rgb);
    ASSERT_FALSE(expected.empty());
    for (const char* name : {"pipe.png", "link.png"}) {
        SCOPED_TRACE(name);
        // On Linux, opening a FIFO for both directions returns at once, without waiting for a
        // peer. The descriptor counts as a reader for the writer's open, and as a writer too, so
        // the reading side ends by byte count.
        const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a reader that never sees EOF
        ASSERT_GE(fd, 0);
        std::string error;
        bool ok = false;
        {
            // Reading must already be under way on another thread: the 67413 bytes do not fit into
            // a pipe of the default 65536, so a write with nobody reading could not finish.
            FifoReader reader(fd, expected.size());
            ok = write_png_rgb((dir / name).string(), 160, 140, rgb, &error);
            reader.thread.join();
            EXPECT_TRUE(reader.got == expected);
        }
        // Closed only after the reader has been joined. It is also the last reader, so when the
        // loop below starts the FIFO has none.
        close(fd);
        EXPECT_TRUE(ok) << error;
        EXPECT_TRUE(is_fifo_node(fifo));
        EXPECT_EQ(entries(), (std::vector<std::string>{"link.png", "pipe.png"}));
    }
    // With no reader, an ordinary blocking open for writing would wait without end and hang the
    // test. The writer has to report failure instead and leave the FIFO and the link as they are.
    for (const char* name : {"pipe.png", "link.png"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(write_png_rgb((dir / name).string(), 160, 140, rgb, &error));
        EXPECT_EQ(error, "cannot write screenshot " + (dir / name).string());
        EXPECT_TRUE(is_fifo_node(fifo));
        EXPECT_EQ(entries(), (std::vector<std::string>{"link.png", "pipe.png"}));
    }
}

TEST_F(PngFileTest, AProcLinkToAPipeIsWrittenInPlace) {
    // /proc/self/fd/N of a pipe reads as "pipe:[inode]", a name no directory holds, as
    // /dev/stdout does when standard output is a pipe.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const Bytes rgb = random_pixels(160, 140, 70);
    const Bytes expected = png_written_plainly(160, 140, rgb);
    ASSERT_FALSE(expected.empty());
    // The link stands for the write end of the pipe. Its text cannot be resolved as a path, so the
    // picture has to go through an open of the link itself.
    const std::string p = "/proc/self/fd/" + std::to_string(fds[1]);
    std::string error;
    bool ok = false;
    {
        FifoReader reader(fds[0], expected.size());
        ok = write_png_rgb(p, 160, 140, rgb, &error);
        reader.thread.join();
        EXPECT_TRUE(reader.got == expected);
    }
    EXPECT_TRUE(ok) << error;
    close(fds[0]);
    close(fds[1]);
    // A /proc link to a deleted file is neither recreated nor replaced.
    const fs::path gone = dir / "gone.png";
    // The file is kept open while its name is removed. The kernel then marks the text of the /proc
    // link as deleted, so the text names no existing file.
    const int fd = open(gone.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    fs::remove(gone);
    const std::string q = "/proc/self/fd/" + std::to_string(fd);
    EXPECT_FALSE(write_png_rgb(q, 160, 140, rgb, &error));
    EXPECT_EQ(error, "cannot write screenshot " + q);
    close(fd);
    // An empty directory shows both halves of the rule: the old name was not made again, and no
    // file was created under the link's text with its deleted mark.
    EXPECT_TRUE(fs::is_empty(dir));
}

namespace {

// Runs body in a child process inside a private mount namespace (a user namespace too
// when not root) with a tmpfs mounted on `at`; the child's complaint comes back as text,
// empty when body succeeded.
std::string in_private_tmpfs(const fs::path& at, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    // The ids are taken before unshare, because inside a new user namespace they read as the
    // overflow id until the maps have been written.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    // The namespaces are changed in a child so that the test process keeps its own view of the
    // mounts. The child also has a single thread, which unshare requires for a new user namespace.
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        close(fds[0]);
        // Sends the text and ends the child, so nothing after a call to it runs. _exit skips exit
        // handlers and destructors, which keeps the copy of the test framework in the child from
        // reporting or cleaning up a second time.
        auto say = [&](const std::string& text) {
            if (write(fds[1], text.data(), text.size()) < 0) {}
            _exit(text.empty() ? 0 : 1);
        };
        // The kernel takes an id map in a single write, so a short write counts as failure and is
        // not continued.
        auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) close(fd);
            return ok;
        };
        if (uid == 0) {
            if (unshare(CLONE_NEWNS) != 0) say(std::string("unshare: ") + std::strerror(errno));
        } else {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say(std::string("unshare: ") + std::strerror(errno));
            // The order matters: an unprivileged process may write gid_map only after setgroups
            // has been denied. A map such as 0 1000 1 makes outer user 1000 appear as 0 inside,
            // for a range of one id, which gives the child the right to mount.
            if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                say("cannot map the user namespace");
        }
        // Mount points are often shared between namespaces. Without this step the tmpfs mounted
        // next could also appear outside the child.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            say(std::string("mount private: ") + std::strerror(errno));
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") != 0) say(std::string("mount tmpfs: ") + std::strerror(errno));
        say(body());
    }
    // The parent's copy of the write end has to go, or the read loop would wait for an end of file
    // that its own descriptor holds back.
    close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe has been read to its end. The other way round, a child with
    // more text than the pipe holds would block in its write while the parent waited for it.
    waitpid(child, &status, 0);
    // A crash inside the body becomes a message too, so a child killed by a signal cannot pass for
    // one that succeeded with no text.
    if (!WIFEXITED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0 && text.empty()) return "child failed";
    return text;
}

}  // namespace

TEST_F(PngFileTest, ACharacterDeviceIsWrittenInPlaceNeverReplaced) {
    // The null device node in a private tmpfs: made with mknod as root; in a user namespace,
    // where mknod is refused, /dev/null is bind-mounted onto a file there instead.
    const fs::path devdir = dir / "dev";
    fs::create_directory(devdir);
    // The body runs in the child, where a failed expectation would not reach this process. It
    // returns its complaint as text instead, and the parent compares that with the empty string.
    const std::string complaint = in_private_tmpfs(devdir, [&]() -> std::string {
        const fs::path node = devdir / "null";
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            // A bind mount needs an existing target, and a file is needed for a file, so an empty
            // one is created to carry the device.
            std::ofstream(node).close();
            if (mount("/dev/null", node.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("bind /dev/null: ") + std::strerror(errno);
        }
        fs::create_symlink("null", devdir / "link");
        const Bytes rgb = random_pixels(47, 33, 60);
        for (const fs::path& p : {node, devdir / "link"}) {
            std::string error;
            if (!write_png_rgb(p.string(), 47, 33, rgb, &error)) return p.string() + ": " + error;
            // lstat looks at the node itself, and the device number is compared as well as the
            // type. A picture renamed over the node would show as a regular file.
            struct stat st {};
            if (lstat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, 3))
                return p.string() + ": the node is no longer the null device";
            if (!fs::is_symlink(devdir / "link")) return p.string() + ": the link was replaced";
            if (entries(devdir) != std::vector<std::string>{"link", "null"}) return p.string() + ": stray files";
        }
        return "";
    });
    EXPECT_EQ(complaint, "");
}

TEST(LinkRule, TheKernelsRuleForLinksInSharedDirectories) {
    // The inputs are the follower's id, the owner of the link, and the mode and owner of the
    // directory that holds the link; follows is the expected answer.
    struct Case { uid_t euid, link_owner; mode_t dir_mode; uid_t dir_owner; bool follows; };
    const Case cases[] = {
        {0, 65534, S_ISVTX | 0777, 0, false},    // root, a link by nobody in /tmp
        {1000, 65534, S_ISVTX | 0777, 0, false},  // a user, the same link
        {0, 0, S_ISVTX | 0777, 0, true},          // the follower's own link
        {1000, 1000, S_ISVTX | 0777, 0, true},
        {1000, 0, S_ISVTX | 0777, 0, true},       // the directory owner's link
        {0, 65534, S_ISVTX | 0777, 65534, true},  // a shared directory of the link's owner
        {0, 65534, 0777, 0, true},                // world-writable, not sticky
        {0, 65534, S_ISVTX | 0775, 0, true},      // sticky, not world-writable
        {0, 65534, 0755, 65534, true},            // another user's own directory
        {0, 65534, S_ISVTX | 0773, 0, false},     // any world-writable sticky mode
    };
    // The rows add up to one rule: a link is refused only when its directory is both sticky and
    // writable by others, and the link belongs neither to the follower nor to the directory's
    // owner. Thus 0773 with the sticky bit refuses and 0775 does not, as only the former has the
    // write bit for others.
    for (const Case& c : cases)
        EXPECT_EQ(may_follow_link(c.euid, c.link_owner, c.dir_mode, c.dir_owner), c.follows)
            << c.euid << " follows " << c.link_owner << "'s link in " << std::oct << c.dir_mode << std::dec << " of "
            << c.dir_owner;
}

namespace {

// What a file tree holds, entry by entry: type, inode, size, owner and mode, and a
// link's text. Equal snapshots mean nothing was created, replaced or changed.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot snapshot_tree(const fs::path& root) {
    TreeSnapshot snap;
    std::error_code ec;
    // The iterator does not descend through links to directories, so a planted link is recorded
    // once, as a link, and its target only at its real place. An error ends the walk with what was
    // gathered so far.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0) continue;
        // A folder's size on tmpfs counts its entries, which the entries themselves show.
        std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                            std::to_string(S_ISDIR(st.st_mode) ? 0 : st.st_size) + " " + std::to_string(st.st_uid);
        if (S_ISLNK(st.st_mode)) entry += " -> " + fs::read_symlink(it->path(), ec).string();
        // The inode number makes a replaced file visible even if its size and mode are the same.
        // Contents and times are not recorded, so a test that cares about a file's text has to
        // read it as well.
        snap[it->path().string()] = entry;
    }
    return snap;
}

// Compares in two passes: names from before that vanished or differ, then names that exist only
// afterwards. An empty result means the snapshots are equal; each finding starts with a space so
// it can be appended to a case's other complaints.
std::string describe_changes(const TreeSnapshot& before, const TreeSnapshot& after) {
    std::string text;
    for (const auto& [path, entry] : before) {
        const auto it = after.find(path);
        if (it == after.end()) text += " gone: " + path;
        else if (it->second != entry) text += " changed: " + path;
    }
    for (const auto& [path, entry] : after)
        if (!before.count(path)) text += " new: " + path;
    return text;
}

// The owner of a planted link, relative to the user of the run. When the run is as root, self and
// root are the same id.
enum class Who { self, other, root };
struct Plant {
    Who who;
    const char* at;
    const char* text;  // a symbolic link's text, or the file a hard link shares
    // When set, text must name an existing file, because a hard link shares that file instead of
    // storing a name.
    bool hard = false;
};

// The scene of one case on a fresh shared /tmp: the user's own folder home with a
// victim file, a FIFO and the null device; another user's folder other; a folder only
// root may write, locked; a read-only file system ro holding old.png.
std::string set_the_scene(uid_t self) {
    // The file system comes first, since everything below has to land in the private /tmp and not
    // in the real one. An empty string means the scene is complete.
    if (std::string e = mount_shared_tmp(); !e.empty()) return e;
    std::error_code ec;
    fs::create_directories("/tmp/home", ec);
    fs::create_directories("/tmp/other", ec);
    fs::create_directories("/tmp/locked", ec);
    fs::create_directories("/tmp/ro", ec);
    if (ec) return "mkdir: " + ec.message();
    std::ofstream("/tmp/home/victim.conf") << "secret\n";
    // mkfifo and mknod apply the umask to the mode they are given, so the null device gets its
    // mode a second time through chmod, to be writable by every user. The locked folder loses its
    // write bits, which stops an unprivileged user but not root.
    if (chmod("/tmp/home/victim.conf", 0600) != 0 || mkfifo("/tmp/home/fifo", 0600) != 0 ||
        mknod("/tmp/home/null", S_IFCHR | 0666, makedev(1, 3)) != 0 || chmod("/tmp/home/null", 0666) != 0 ||
        chmod("/tmp/locked", 0555) != 0)
        return std::string("scene: ") + std::strerror(errno);
    // Done after the files exist, as they are created under the id of the calling process. The
    // null device is left out and keeps its creator as owner, though it lies in the user's folder.
    for (const char* p : {"/tmp/home", "/tmp/home/victim.conf", "/tmp/home/fifo"})
        if (lchown(p, self, self) != 0) return std::string("chown: ") + std::strerror(errno);
    if (chown("/tmp/other", nobody_uid, nobody_uid) != 0) return std::string("chown: ") + std::strerror(errno);
    // Mounted writable first, because old.png must be put there before the remount turns the file
    // system read-only.
    if (mount("tmpfs", "/tmp/ro", "tmpfs", 0, "size=1m") != 0) return std::string("mount ro: ") + std::strerror(errno);
    std::ofstream("/tmp/ro/old.png") << "old";
    if (mount(nullptr, "/tmp/ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string("remount ro: ") + std::strerror(errno);
    return "";
}

// Reads until end of file or an error. On a non-blocking descriptor it therefore returns what is
// waiting at the moment; on a blocking one each write end must be closed first, or it would not
// return.
std::string read_available(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
}

}  // namespace

// The screenshot path in a shared, sticky /tmp, as root and as an unprivileged user,
// with links planted by the user, by another user (nobody) and by root.
TEST(PngSharedTmp, LinksOfOtherUsersAreNeverFollowedIntoTheUsersFiles) {
    enum class Expect { refused, file, in_fifo, in_device };
    struct Case {
        const char* name;
        // Planted in this order, each under the id of its owner, because the rules being tested
        // depend on who owns a link.
        std::vector<Plant> plants;
        const char* path;
        Expect expect;
        const char* file;                       // Expect::file: the file written
        Expect expect_unprivileged = Expect::refused;  // where it differs (see below)
        // A separate flag is needed because refused, the default of the field above, is also a
        // real expectation and could not mark an unset one.
        bool differs = false;
    };
    const Case cases[] = {
        {"other's link to the user's file", {{Who::other, "/tmp/shot.png", "/tmp/home/victim.conf"}},
         "/tmp/shot.png", Expect::refused, nullptr},
        {"other's dangling link", {{Who::other, "/tmp/shot.png", "/tmp/home/made.png"}}, "/tmp/shot.png",
         Expect::refused, nullptr},
        {"other's link to a device", {{Who::other, "/tmp/shot.png", "/tmp/home/null"}}, "/tmp/shot.png",
         Expect::refused, nullptr},
        {"other's link to a FIFO", {{Who::other, "/tmp/shot.png", "/tmp/home/fifo"}}, "/tmp/shot.png",
         Expect::refused, nullptr},
        {"own link to the user's file", {{Who::self, "/tmp/shot.png", "/tmp/home/victim.conf"}}, "/tmp/shot.png",
         Expect::file, "/tmp/home/victim.conf"},
        {"own dangling link", {{Who::self, "/tmp/shot.png", "home/made.png"}}, "/tmp/shot.png", Expect::file,
         "/tmp/home/made.png"},
        {"own link to a device", {{Who::self, "/tmp/shot.png", "/tmp/home/null"}}, "/tmp/shot.png",
         Expect::in_device, nullptr},
        {"own link to a FIFO", {{Who::self, "/tmp/shot.png", "/tmp/home/fifo"}}, "/tmp/shot.png", Expect::in_fifo,
         nullptr},
        {"root's link in root's /tmp", {{Who::root, "/tmp/shot.png", "/tmp/home/victim.conf"}}, "/tmp/shot.png",
         Expect::file, "/tmp/home/victim.conf"},
        {"own link, then other's", {{Who::self, "/tmp/shot.png", "relay.png"},
                                    {Who::other, "/tmp/relay.png", "/tmp/home/victim.conf"}},
         "/tmp/shot.png", Expect::refused, nullptr},
        {"other's link, then own", {{Who::other, "/tmp/shot.png", "/tmp/home/relay.png"},
                                    {Who::self, "/tmp/home/relay.png", "victim.conf"}},
         "/tmp/shot.png", Expect::refused, nullptr},
        // Outside a shared directory the kernel follows anyone's link; only a device or
        // FIFO is never reached through a link that is not the user's.
        {"own link, then other's in other's folder, to a file",
         {{Who::self, "/tmp/shot.png", "other/relay.png"}, {Who::other, "/tmp/other/relay.png", "/tmp/home/victim.conf"}},
         "/tmp/shot.png", Expect::file, "/tmp/home/victim.conf"},
        {"own link, then other's in other's folder, to a FIFO",
         {{Who::self, "/tmp/shot.png", "other/relay.png"}, {Who::other, "/tmp/other/relay.png", "/tmp/home/fifo"}},
         "/tmp/shot.png", Expect::refused, nullptr},
        {"other's link in other's folder to a device", {{Who::other, "/tmp/other/shot.png", "/tmp/home/null"}},
         "/tmp/other/shot.png", Expect::refused, nullptr},
        {"through other's directory link", {{Who::other, "/tmp/d", "/tmp/home"}}, "/tmp/d/shot.png",
         Expect::refused, nullptr},
        {"through other's directory link, into a folder to make", {{Who::other, "/tmp/d", "/tmp/home"}},
         "/tmp/d/sub/shot.png", Expect::refused, nullptr},
        {"through own directory link", {{Who::self, "/tmp/d", "home"}}, "/tmp/d/sub/shot.png", Expect::file,
         "/tmp/home/sub/shot.png"},
        {"own link loop", {{Who::self, "/tmp/a.png", "b.png"}, {Who::self, "/tmp/b.png", "a.png"}}, "/tmp/a.png",
         Expect::refused, nullptr},
        {"other's link loop", {{Who::other, "/tmp/a.png", "b.png"}, {Who::other, "/tmp/b.png", "a.png"}},
         "/tmp/a.png", Expect::refused, nullptr},
        // Root may write a folder whose mode says otherwise; the user may not.
        {"own link into a folder not writable", {{Who::self, "/tmp/shot.png", "locked/x.png"}}, "/tmp/shot.png",
         Expect::file, "/tmp/locked/x.png", Expect::refused, true},
        {"own link onto a read-only file system", {{Who::self, "/tmp/shot.png", "ro/new.png"}}, "/tmp/shot.png",
         Expect::refused, nullptr},
        {"a file on a read-only file system", {}, "/tmp/ro/old.png", Expect::refused, nullptr},
        // Made by root here, as fs.protected_hardlinks would not let nobody: the name is
        // replaced, the file it shared stays as it was.
        {"a hard link to the user's file", {{Who::root, "/tmp/shot.png", "/tmp/home/victim.conf", true}},
         "/tmp/shot.png", Expect::file, "/tmp/shot.png"},
        {"a new name in /tmp", {}, "/tmp/new.png", Expect::file, "/tmp/new.png"},
        {"new folders in /tmp", {}, "/tmp/shots/2024/a.png", Expect::file, "/tmp/shots/2024/a.png"},
        {"a FIFO named directly", {}, "/tmp/home/fifo", Expect::in_fifo, nullptr},
        {"a device named directly", {}, "/tmp/home/null", Expect::in_device, nullptr},
    };
    const Bytes rgb = random_pixels(2, 2, 80);  // 82 bytes: a pipe holds them all
    const Bytes expected = png_written_plainly(2, 2, rgb);
    ASSERT_FALSE(expected.empty());
    const std::string png(expected.begin(), expected.end());
    // The full table runs once for each identity. As root, the links marked self and root have the
    // same owner; as the plain user they differ.
    for (const uid_t self : {uid_t{0}, plain_uid}) {
        SCOPED_TRACE(self == 0 ? "as root" : "as an unprivileged user");
        std::string out;
        const bool ran = in_private_mounts([&]() -> std::string {
            std::string complaints;
            for (const Case& c : cases) {
                const std::string setup = set_the_scene(self);
                // A scene that cannot be built ends the run at this case, together with the
                // complaints gathered so far, as later cases need the same scene.
                if (!setup.empty()) return complaints + c.name + ": " + setup;
                for (const Plant& p : c.plants) {
                    const uid_t owner = p.who == Who::self ? self : p.who == Who::other ? nobody_uid : 0;
                    // The link is made by a process running as its owner, so the kernel records
                    // the right owner. A failure is noted as a complaint, because a case whose
                    // link is absent would be testing something else.
                    if (run_as(owner, [&] { return (p.hard ? link(p.text, p.at) : symlink(p.text, p.at)) == 0 ? 0 : 1; }) != 0)
                        complaints += std::string(c.name) + ": cannot plant " + p.at + "\n";
                }
                // Opened without blocking, so it returns although there is no writer yet. It stays
                // open in all cases: a refused write to the FIFO is then due to the rule and not
                // to a missing reader, and stray bytes are seen.
                const int reader = open("/tmp/home/fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                const TreeSnapshot before = snapshot_tree("/tmp");
                // The picture is written under the tested id, and the result comes back as a
                // number: 0 for written, 1 for refused with a correct message, 2 for refused with
                // some other message.
                const int status = run_as(self, [&] {
                    std::string error;
                    if (write_png_rgb(c.path, 2, 2, rgb, &error)) return 0;
                    // Refused by the rules for shared directories, the message says so.
                    const std::string plain = std::string("cannot write screenshot ") + c.path;
                    // The two comparisons are joined before the conditional is applied. rfind with
                    // position 0 tests for a prefix, so the reason that follows the word refusing
                    // is left open.
                    return error == plain || error.rfind(plain + ": refusing ", 0) == 0 ? 1 : 2;
                });
                const Expect expect = self != 0 && c.differs ? c.expect_unprivileged : c.expect;
                const std::string fifo_got = read_available(reader);
                close(reader);
                TreeSnapshot after = snapshot_tree("/tmp");
                std::string wrong;
                if (status != (expect == Expect::refused ? 1 : 0))
                    wrong += " status " + std::to_string(status);
                if (fifo_got != (expect == Expect::in_fifo ? png : "")) wrong += " the FIFO got " + std::to_string(fifo_got.size()) + " bytes";
                if (expect == Expect::file) {
                    struct stat st {};
                    std::ifstream in(c.file, std::ios::binary);
                    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    if (got != png) wrong += std::string(" ") + c.file + " is not the picture";
                    // The finished file must belong to the user who asked for it, even where it
                    // took the place of a file with another owner or was reached through root's
                    // link.
                    if (lstat(c.file, &st) != 0 || st.st_uid != self) wrong += " not the user's file";
                    // The file, and the folders made on the way to it.
                    for (fs::path p = c.file; p != "/tmp"; p = p.parent_path())
                        if (!before.count(p.string()) || p == c.file) after.erase(p.string());
                    // The target is taken out of both snapshots, since a replaced file has a new
                    // inode. The rest must be equal: for /tmp/shots/2024/a.png the two new folders
                    // were dropped from after as well, while folders that existed before stay in
                    // and are compared.
                    TreeSnapshot without = before;
                    without.erase(c.file);
                    const std::string changes = describe_changes(without, after);
                    if (!changes.empty()) wrong += changes;
                } else {
                    // For a refusal nothing may have changed. The same holds for a FIFO or a
                    // device written in place, where the node must keep its inode, mode and owner.
                    const std::string changes = describe_changes(before, after);
                    if (!changes.empty()) wrong += changes;
                }
                std::ifstream victim("/tmp/home/victim.conf");
                const std::string secret((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
                // Reads the victim's text unless the case is meant to write that very file. In the
                // hard link case the target is /tmp/shot.png, so the victim must keep its text
                // although both names shared one file before.
                if (!(expect == Expect::file && std::string(c.file) == "/tmp/home/victim.conf") && secret != "secret\n")
                    wrong += " the victim changed";
                if (!wrong.empty()) complaints += std::string(c.name) + ":" + wrong + "\n";
                // Taken down after each case so that the next scene starts with an empty /tmp and
                // no link or picture carries over.
                unmount_shared_tmp();
            }
            return complaints;
        }, &out);
        ASSERT_TRUE(ran) << out;
        EXPECT_EQ(out, "");
    }
}

// /dev/stdout is root's link to the kernel's /proc/self/fd/1: it reaches a pipe for any user.
TEST(PngSharedTmp, StandardOutputOnAPipeIsWrittenInPlaceForAnyUser) {
    const Bytes rgb = random_pixels(2, 2, 81);
    const Bytes expected = png_written_plainly(2, 2, rgb);
    ASSERT_FALSE(expected.empty());
    const std::string png(expected.begin(), expected.end());
    for (const uid_t self : {uid_t{0}, plain_uid, nobody_uid}) {
        SCOPED_TRACE(self);
        std::string out;
        const bool ran = in_private_mounts([&]() -> std::string {
            std::string complaints;
            for (const char* path : {"/dev/stdout", "/proc/self/fd/1"}) {
                // The user's own pipe: a pipe of root's cannot be opened again by another user.
                const int status = run_as(self, [&] {
                    int fds[2];
                    // Makes the pipe this process's standard output, which is what both tested
                    // paths refer to. Status 3 marks a failed preparation, apart from a refused
                    // write (1) and wrong bytes (2).
                    if (pipe(fds) != 0 || dup2(fds[1], 1) != 1) return 3;
                    close(fds[1]);
                    std::string error;
                    if (!write_png_rgb(path, 2, 2, rgb, &error)) return 1;
                    // Descriptor 1 is the last write end, as the other copy was closed above.
                    // Without closing it the read below would wait for more bytes instead of
                    // reaching end of file.
                    close(1);
                    // Reading after the write in the same process works only because the small
                    // picture fits into the pipe whole; a larger one would stall with nobody
                    // reading.
                    return read_available(fds[0]) == png ? 0 : 2;
                });
                if (status != 0) complaints += std::string(path) + ": status " + std::to_string(status) + "\n";
            }
            return complaints;
        }, &out);
        ASSERT_TRUE(ran) << out;
        EXPECT_EQ(out, "");
    }
}

namespace {

// Checks pred every 10 ms until it holds or deadline_ms pass; whether it held.
bool poll_for(const std::function<bool()>& pred, int deadline_ms) {
    // The steady clock is used so that a change of the system time neither shortens nor stretches
    // the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // deadline of 0, and it gets a last test after the final sleep.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(10000);
    }
    return true;
}

// Bytes waiting in a pipe or FIFO, or -1.
int bytes_waiting(int fd) {
    int n = -1;
    // The -1 of a failed query lies below any fill level waited for, so a poll on it runs into its
    // deadline instead of succeeding.
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

}  // namespace

// A FIFO whose reader stops reading: the writer waits without blocking and gives way to
// the cancel descriptor; a reader that goes away fails it (with SIGPIPE at its default,
// as in this test program, the process lives on); a reader that comes back gets it all.
TEST_F(PngFileTest, AStalledFifoWriteGivesWayToCancellingAndFailsWhenTheReaderGoes) {
    const fs::path fifo = dir / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Bytes rgb = random_pixels(160, 140, 90);  // more than a pipe holds
    const Bytes expected = png_written_plainly(160, 140, rgb);
    ASSERT_FALSE(expected.empty());
    // signal returns the handler that was set before, so this also asserts that the default was in
    // force. With it, a SIGPIPE that the writer let through would kill the whole test program.
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    enum class Then { cancel, reader_closes, reader_returns };
    // The message is given only as its beginning; the path is added at the comparison. A cancelled
    // write is a result of its own and leaves the error text empty.
    const struct { const char* name; Then then; PngWrite result; const char* error; } cases[] = {
        {"cancelled", Then::cancel, PngWrite::cancelled, ""},
        {"reader gone", Then::reader_closes, PngWrite::failed, "cannot write screenshot "},
        {"reader back", Then::reader_returns, PngWrite::written, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened for reading only, unlike in the FIFO test above, so that closing this descriptor
        // really leaves the FIFO without a reader. O_NONBLOCK lets the open return before the
        // writer arrives.
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int pipe_size = fcntl(reader, F_GETPIPE_SZ);
        int cancel[2];
        // The writer is handed the read end. A byte written to the other end makes it readable,
        // which is the signal to give up.
        ASSERT_EQ(pipe2(cancel, O_CLOEXEC), 0);
        std::string error;
        PngWrite result = PngWrite::failed;
        // The thread writes result and error without a lock, so this thread looks at them only
        // after the join.
        std::thread writer([&] {
            result = write_png_rgb_until(fifo.string(), 160, 140, rgb, PngWriteControl{cancel[0], nullptr}, &error);
        });
        // The writer is stuck once the FIFO is full: less than a page of room left.
        int waiting = 0;
        // With a capacity of 65536 this waits for more than 61440 bytes. The picture has 67413, so
        // at least 1877 cannot be placed until someone reads, and the action below meets a writer
        // that is still at work.
        const bool full = poll_for([&] { return (waiting = bytes_waiting(reader)) > pipe_size - 4096; }, 30000);
        Bytes got;
        if (c.then == Then::cancel) {
            ASSERT_EQ(write(cancel[1], "x", 1), 1);
        } else if (c.then == Then::reader_closes) {
            close(reader);
            // Marks the descriptor as closed, so the cleanup at the end of the loop does not close
            // the same number a second time.
            reader = -1;
        } else {
            // The descriptor is non-blocking, but the reader polls before each read, so it waits
            // for the writer to refill the FIFO. All bytes must arrive, those queued during the
            // stall included.
            FifoReader drain(reader, expected.size());
            drain.thread.join();
            got = drain.got;
        }
        writer.join();
        // Checked only after the join: leaving the test with the writer still joinable would end
        // the program in the thread's destructor.
        EXPECT_TRUE(full) << "the FIFO never filled: " << waiting << " of " << pipe_size;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, *c.error ? c.error + fifo.string() : "");
        if (c.then == Then::reader_returns) {
            EXPECT_TRUE(got == expected);
        }
        if (reader >= 0) close(reader);
        close(cancel[0]);
        close(cancel[1]);
        // In all three outcomes the FIFO must still be there and alone, with no temporary file and
        // no picture in its place.
        EXPECT_EQ(entries(), (std::vector<std::string>{"pipe.png"}));
    }
}
