// The PNG encoder: checksum known answers, exact bytes of small files, stored-block
// boundaries, round trips through libpng, and failures of the file writer.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "frame/png_writer.h"
#include "support/png_decode.h"

namespace fs = std::filesystem;

namespace {

const uint8_t* text_bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

uint32_t be32_at(const Bytes& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes random_pixels(int width, int height, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes rgb(static_cast<size_t>(width) * height * 3);
    for (uint8_t& b : rgb) b = static_cast<uint8_t>(gen());
    return rgb;
}

class PngFileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        char name[] = "/tmp/png_writer_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST(Checksums, Crc32KnownAnswers) {
    EXPECT_EQ(crc32_png(nullptr, 0), 0u);
    const char* fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(crc32_png(text_bytes(fox), std::strlen(fox)), 0x414FA339u);
    EXPECT_EQ(crc32_png(text_bytes("IEND"), 4), 0xAE426082u);
    // Chaining continues the register: "The quick " then the rest.
    EXPECT_EQ(crc32_png(text_bytes(fox + 10), std::strlen(fox) - 10, crc32_png(text_bytes(fox), 10)), 0x414FA339u);
}

TEST(Checksums, Adler32KnownAnswers) {
    EXPECT_EQ(adler32(nullptr, 0), 1u);
    EXPECT_EQ(adler32(text_bytes("a"), 1), 0x00620062u);
    EXPECT_EQ(adler32(text_bytes("abc"), 3), 0x024D0127u);
    // Large enough for both sums to wrap modulo 65521 many times.
    Bytes ff(100000, 0xFF);
    uint64_t s1 = 1, s2 = 0;
    for (uint8_t b : ff) { s1 = (s1 + b) % 65521; s2 = (s2 + s1) % 65521; }
    EXPECT_EQ(adler32(ff.data(), ff.size()), static_cast<uint32_t>((s2 << 16) | s1));
}

TEST(PngBytes, OneWhitePixelIsTheKnownFile) {
    const Bytes white = {255, 255, 255};
    const Bytes file = png_file_bytes(1, 1, white.data());
    ASSERT_EQ(file.size(), 72u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(be32_at(file, 8), 13u);
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 29), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    EXPECT_EQ(be32_at(file, 29), crc32_png(file.data() + 12, 17));
    EXPECT_EQ(be32_at(file, 33), 15u);
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
    EXPECT_EQ(Bytes(file.begin() + 41, file.begin() + 56),
              (Bytes{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x05, 0xFE, 0x02, 0xFE}));
    EXPECT_EQ(be32_at(file, 56), crc32_png(file.data() + 37, 19));
    EXPECT_EQ(be32_at(file, 60), 0u);
    EXPECT_EQ(std::string(file.begin() + 64, file.begin() + 68), "IEND");
    EXPECT_EQ(Bytes(file.begin() + 68, file.end()), (Bytes{0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngBytes, StoredBlocksSplitAt65535) {
    struct Case { size_t size; std::vector<size_t> blocks; };
    const Case cases[] = {{0, {0}}, {65535, {65535}}, {65536, {65535, 1}}, {2 * 65535 + 7, {65535, 65535, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes data(c.size);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
        const Bytes z = zlib_stored_stream(data);
        ASSERT_EQ(z.size(), 2 + 5 * c.blocks.size() + c.size + 4);
        EXPECT_EQ(z[0], 0x78);
        EXPECT_EQ(z[1], 0x01);
        EXPECT_EQ(((z[0] << 8) | z[1]) % 31, 0);
        size_t at = 2, consumed = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            const size_t len = c.blocks[b];
            EXPECT_EQ(z[at], b + 1 == c.blocks.size() ? 1 : 0);
            EXPECT_EQ(z[at + 1] | (z[at + 2] << 8), static_cast<int>(len));
            EXPECT_EQ(z[at + 3] | (z[at + 4] << 8), static_cast<int>(~len & 0xFFFF));
            EXPECT_TRUE(std::equal(z.begin() + at + 5, z.begin() + at + 5 + len, data.begin() + consumed));
            at += 5 + len;
            consumed += len;
        }
        EXPECT_EQ(be32_at(z, at), adler32(data.data(), data.size()));
    }
}

TEST(PngBytes, FilteredRowsStartWithFilterNone) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2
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
        EXPECT_EQ(file, png_file_bytes(size[0], size[1], rgb.data()));
        const size_t r = static_cast<size_t>(size[1]) * (1 + 3 * size[0]);
        EXPECT_EQ(file.size(), 57 + 2 + 5 * ((r + 65534) / 65535) + r + 4);
        int w = 0, h = 0;
        const Bytes decoded = decode_png(p, w, h, error);
        ASSERT_FALSE(decoded.empty()) << error;
        EXPECT_EQ(w, size[0]);
        EXPECT_EQ(h, size[1]);
        EXPECT_TRUE(decoded == rgb);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"img1.png", "img160.png", "img47.png"}));
}

TEST_F(PngFileTest, CreatesMissingDirectoriesAndReplacesAnExistingFile) {
    const fs::path p = dir / "shots" / "2024" / "a.png";
    const Bytes first = random_pixels(5, 4, 1), second = random_pixels(3, 2, 2);
    std::string error;
    ASSERT_TRUE(write_png_rgb(p, 5, 4, first, &error)) << error;
    ASSERT_TRUE(write_png_rgb(p, 3, 2, second, &error)) << error;
    EXPECT_EQ(read_file(p), png_file_bytes(3, 2, second.data()));
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PngFileTest, FailuresNameThePathAndLeaveNoFileBehind) {
    fs::create_directory(dir / "existing_dir");
    std::ofstream(dir / "plain_file") << "x";
    const Bytes rgb = random_pixels(4, 4, 3);
    const std::string paths[] = {(dir / "existing_dir").string(), (dir / "plain_file" / "shot.png").string()};
    for (const std::string& p : paths) {
        std::string error;
        EXPECT_FALSE(write_png_rgb(p, 4, 4, rgb, &error));
        EXPECT_EQ(error, "cannot write screenshot " + p);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"existing_dir", "plain_file"}));
    EXPECT_TRUE(fs::is_empty(dir / "existing_dir"));
    std::string error;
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
    small.rlim_cur = 1000;
    auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = write_png_rgb(p, 47, 33, random_pixels(47, 33, 5), &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "cannot write screenshot " + p.string());
    EXPECT_EQ(read_file(p), before);
    EXPECT_EQ(entries(), (std::vector<std::string>{"shot.png"}));
}
