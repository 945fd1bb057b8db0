// The CSV event log: header checks on existing files, row format, the shutdown row,
// rows from several threads, and creating the directories of an output file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "frame/event_log.h"
#include "frame/parent_dirs.h"
#include "support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

// Two value columns, so a complete row has five fields. A row given fewer values than this is
// padded with empty ones, and that is why a shutdown row ends in two commas.
const std::vector<std::string> columns = {"max_temp_millic", "battery_percent"};
// Spelled out by hand rather than built with log_header_line, so a change in that function makes
// the comparisons below fail. If columns changes, this text has to change with it.
const std::string header = "timestamp,app,event,max_temp_millic,battery_percent";

// Reads in binary so that carriage returns and NUL bytes come back as stored. A file that cannot
// be opened gives an empty string, the same as an empty file.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// so the bytes have been handed over before the next statement opens the file.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Splits at line feeds and drops them, but keeps a carriage return. "a\nb\n" and "a\nb" both give
// two lines, and "" gives none, so the number of lines does not tell whether the last one was
// finished.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Twenty characters of timestamp and a comma, 21 in all. Only the shape is checked, not whether
// the digits form a real date.
const std::regex timestamp_field("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z,");

// A row with a timestamp of the expected shape followed by `rest`.
bool is_row(const std::string& line, const std::string& rest) {
    // The order matters: a match proves that the line has at least 21 characters, and on a shorter
    // line substr(21) would throw.
    return std::regex_search(line, timestamp_field) && line.substr(21) == rest;
}

// A fresh temporary directory that is also the working directory.
class LogDirTest : public ::testing::Test {
protected:
    fs::path dir, old_cwd;
    void SetUp() override {
        // mkdtemp writes the name it picked over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/event_log_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        old_cwd = fs::current_path();
        // The working directory belongs to the whole process. The relative paths in these tests,
        // such as "run.csv", depend on it, as do the error messages that quote them.
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so that the next test does not start in a
        // working directory that no longer exists.
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
};

// Fields of a report sent back from a child process; the unit separator is in no field.
std::string join_fields(const std::vector<std::string>& fields) {
    // Each field is followed by a separator, the last one included, so empty fields survive at the
    // end too: {"a", ""} becomes two separators after the "a" and splits back into two fields.
    std::string joined;
    for (const std::string& f : fields) joined += f + '\x1f';
    return joined;
}

// Text after the last separator is dropped. A plain message such as "open failed: ..." holds no
// separator and gives no fields at all, so the callers' check of the field count fails and prints
// the message.
std::vector<std::string> split_fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = text.find('\x1f', start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    return fields;
}

// Standard error of this (child) process sent into a pipe, read back by `taken`.
struct StderrCapture {
    int fds[2] = {-1, -1};
    // The pipe is non-blocking because this process keeps the write end open itself: a blocking
    // read in `taken` would wait for ever once the pipe was empty. Standard error is not put back
    // afterwards.
    StderrCapture() {
        if (pipe2(fds, O_NONBLOCK) == 0) dup2(fds[1], STDERR_FILENO);
    }
    std::string taken() const {
        std::string text;
        char buf[1024];
        // An empty pipe makes read return -1, which ends the loop. What was read is gone from the
        // pipe, so a second call gives only what was written since the first.
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        return text;
    }
};

}  // namespace

TEST(EventLogFormat, HeaderRowsAndTimestamps) {
    EXPECT_EQ(log_header_line(columns), header);
    EXPECT_EQ(log_header_line({}), "timestamp,app,event");
    EXPECT_EQ(format_log_row("T", "warmtrace", "sample", 2, {"51000", "80"}), "T,warmtrace,sample,51000,80\n");
    // The number is the count of value fields to write: a missing value leaves its field empty,
    // and further down a value beyond the count is dropped.
    EXPECT_EQ(format_log_row("T", "warmtrace", "sample", 2, {"51000"}), "T,warmtrace,sample,51000,\n");
    EXPECT_EQ(format_log_row("T", "warmtrace", "shutdown", 2, {}), "T,warmtrace,shutdown,,\n");
    EXPECT_EQ(format_log_row("T", "warmtrace", "sample", 1, {"1", "2"}), "T,warmtrace,sample,1\n");
    // No quoting: a comma in a value shifts the columns of that row.
    EXPECT_EQ(format_log_row("T", "a", "sample", 2, {"4,5", ""}), "T,a,sample,4,5,\n");
    EXPECT_EQ(format_utc_timestamp(0), "1970-01-01T00:00:00Z");
    // 1797822430 is 20808 days of 86400 seconds and 11230 seconds more, and those are 3 hours, 7
    // minutes and 10 seconds.
    EXPECT_EQ(format_utc_timestamp(1797822430), "2026-12-21T03:07:10Z");
}

TEST_F(LogDirTest, NewFileInMissingDirectoriesGetsHeaderThenRows) {
    EventLog log;
    std::string error;
    ASSERT_TRUE(log.open("logs/2024/run.csv", "warmtrace", columns, &error)) << error;
    EXPECT_FALSE(log.closed);
    log.append_row({"51000", "80"}, "sample");
    // One value for two columns. Its comma is written as it is and the padding adds another, so
    // the row ends in "4,5," and reads as three value fields.
    log.append_row({"4,5"}, "sample");
    // The log is still open here, so the rows must reach the file without a close, and there is no
    // shutdown row to count yet.
    const auto lines = lines_of(read_text("logs/2024/run.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], header);
    EXPECT_TRUE(is_row(lines[1], "warmtrace,sample,51000,80")) << lines[1];
    EXPECT_TRUE(is_row(lines[2], "warmtrace,sample,4,5,")) << lines[2];
}

TEST_F(LogDirTest, ExistingFilesThatAreAccepted) {
    // `kept` is what the file must begin with after the open: the old bytes untouched, plus at
    // most a header for an empty file or the line feed that was missing at the end.
    struct Case { const char* name; std::string before; std::string kept; };
    const std::string row = "2020-01-01T00:00:00Z,warmtrace,sample,1,2";
    const Case cases[] = {
        {"matching header", header + "\n" + row + "\n", header + "\n" + row + "\n"},
        {"header with CRLF", header + "\r\n" + row + "\r\n", header + "\r\n" + row + "\r\n"},
        {"empty file", "", header + "\n"},
        {"header without line feed", header, header + "\n"},
        {"last row cut off", header + "\n" + row + "\n2020-01-01T00:00:05Z,warm", header + "\n" + row +
                                                                                        "\n2020-01-01T00:00:05Z,warm\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("run.csv", c.before);
        EventLog log;
        std::string error;
        ASSERT_TRUE(log.open("run.csv", "warmtrace", columns, &error)) << error;
        log.append_row({"51000", "80"}, "sample");
        const std::string after = read_text("run.csv");
        ASSERT_EQ(after.substr(0, c.kept.size()), c.kept);
        // Whatever follows `kept` must be exactly one row. In the CRLF case the old line ends
        // stay, while the new row ends in a bare line feed, since is_row would not accept a
        // carriage return.
        const auto added = lines_of(after.substr(c.kept.size()));
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(is_row(added[0], "warmtrace,sample,51000,80")) << added[0];
    }
}

TEST_F(LogDirTest, DifferentHeaderIsRefusedAndFileLeftAlone) {
    // The found header is a prefix of the expected one, which is still a mismatch. Its carriage
    // return does not appear in the message.
    const std::string before = "timestamp,app,event\r\n2020-01-01T00:00:00Z,other,sample\n";
    write_text("run.csv", before);
    EventLog log;
    std::string error;
    EXPECT_FALSE(log.open("run.csv", "warmtrace", columns, &error));
    EXPECT_EQ(error, "logging file run.csv exists with different header 'timestamp,app,event', expected '" + header +
                         "'; refusing to append/truncate");
    EXPECT_TRUE(log.closed);
    EXPECT_EQ(log.file, nullptr);
    // Appending to a log that was refused must do nothing, and the comparison of the whole file
    // after it would show any byte added.
    log.append_row({"1", "2"}, "sample");
    EXPECT_EQ(read_text("run.csv"), before);
}

TEST_F(LogDirTest, UnopenablePathsReportTheSystemError) {
    fs::create_directory("run.csv");
    write_text("plain", "x");
    // The first path names a directory itself. In the second a regular file stands where a
    // directory is needed, so the parent cannot be created and the open reports why.
    const std::pair<std::string, int> cases[] = {{(dir / "run.csv").string(), EISDIR}, {"plain/run.csv", ENOTDIR}};
    for (const auto& [path, err] : cases) {
        EventLog log;
        std::string error;
        EXPECT_FALSE(log.open(path, "warmtrace", columns, &error));
        EXPECT_EQ(error, "cannot open logging file " + path + ": " + std::strerror(err));
        EXPECT_TRUE(log.closed);
    }
    EXPECT_EQ(read_text("plain"), "x");
}

TEST_F(LogDirTest, ShutdownRowIsWrittenOnce) {
    std::string error;
    ASSERT_TRUE(event_log.open("run.csv", "warmtrace", columns, &error)) << error;
    // append_row on the shared log is called with log_mutex held, and write_shutdown_row after it
    // is released. The threaded tests follow the same pattern.
    pthread_mutex_lock(&log_mutex);
    event_log.append_row({"51000", "80"}, "sample");
    pthread_mutex_unlock(&log_mutex);
    write_shutdown_row();
    write_shutdown_row();
    EXPECT_TRUE(event_log.closed);
    EXPECT_EQ(event_log.file, nullptr);
    event_log.append_row({"1", "2"}, "sample");
    const auto lines = lines_of(read_text("run.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(is_row(lines[2], "warmtrace,shutdown,,")) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 10), "shutdown,,");
}

TEST_F(LogDirTest, DestroyingAnOpenLogWritesItsShutdownRow) {
    {
        // The inner scope makes the destructor run before the file is read.
        EventLog log;
        std::string error;
        ASSERT_TRUE(log.open("run.csv", "warmtrace", columns, &error)) << error;
    }
    const auto lines = lines_of(read_text("run.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(is_row(lines[1], "warmtrace,shutdown,,")) << lines[1];
}

TEST_F(LogDirTest, RowsFromSeveralThreadsNeverInterleaveAndStopAtShutdown) {
    std::string error;
    ASSERT_TRUE(event_log.open("run.csv", "warmtrace", columns, &error)) << error;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            // Each thread repeats a letter of its own, 200 times in both fields, so a row mixed
            // from two threads would hold more than one letter.
            const std::string value(200, static_cast<char>('a' + t));
            for (int i = 0; i < 300; ++i) {
                pthread_mutex_lock(&log_mutex);
                event_log.append_row({value, value}, "sample");
                pthread_mutex_unlock(&log_mutex);
            }
        });
    }
    std::this_thread::yield();
    // Runs while the writers may still be appending. Rows offered after it are dropped, so
    // anything from 0 to 1200 sample rows can be in the file, but the shutdown row must be the
    // last line.
    write_shutdown_row();
    for (auto& w : writers) w.join();
    const auto lines = lines_of(read_text("run.csv"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), header);
    EXPECT_TRUE(is_row(lines.back(), "warmtrace,shutdown,,")) << lines.back();
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        // The expected value is rebuilt from the line's last letter, because the order of the
        // threads is not known. The '?' avoids calling back() on an empty line, which then fails
        // the check.
        const std::string value(200, lines[i].empty() ? '?' : lines[i].back());
        ASSERT_TRUE(is_row(lines[i], "warmtrace,sample," + value + "," + value)) << "line " << i;
    }
}

// An alarm's row comes from the main thread while the worker writes its sample rows:
// it waits for a sample row being written rather than being dropped, as the worker's
// own rows are when another write is in progress.
TEST_F(LogDirTest, EventRowsWaitForARowBeingWrittenAndAreNeverDropped) {
    EXPECT_FALSE(append_event_row({"1", "2"}, "alarm")) << "not open";
    std::string error;
    ASSERT_TRUE(event_log.open("run.csv", "warmtrace", columns, &error)) << error;
    std::thread worker([] {
        const std::string value(300, 's');
        for (int i = 0; i < 2000; ++i) append_sample_row({value, "1"});
    });
    int written = 0;
    for (int i = 0; i < 200; ++i) written += append_event_row({std::to_string(i), ""}, i % 2 ? "alarm_over" : "alarm");
    worker.join();
    EXPECT_EQ(written, 200);
    write_shutdown_row();
    EXPECT_FALSE(append_event_row({"1", "2"}, "alarm")) << "after the shutdown row";
    const auto lines = lines_of(read_text("run.csv"));
    ASSERT_GE(lines.size(), 202u);
    EXPECT_EQ(lines.front(), header);
    EXPECT_TRUE(is_row(lines.back(), "warmtrace,shutdown,,")) << lines.back();
    int next = 0;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        if (is_row(lines[i], "warmtrace,sample," + std::string(300, 's') + ",1")) continue;
        const std::string event = next % 2 ? "alarm_over" : "alarm";
        ASSERT_TRUE(is_row(lines[i], "warmtrace," + event + "," + std::to_string(next) + ",")) << "line " << i;
        ++next;
    }
    EXPECT_EQ(next, 200) << "the event rows in their order";
}

TEST_F(LogDirTest, ParentDirectoriesOfRelativeAbsoluteAndDotPaths) {
    make_parent_dirs("logs/2024/run.csv");
    EXPECT_TRUE(fs::is_directory("logs/2024"));
    make_parent_dirs((dir / "abs" / "x" / "run.csv").string());
    EXPECT_TRUE(fs::is_directory(dir / "abs" / "x"));
    make_parent_dirs("./out/a.csv");
    EXPECT_TRUE(fs::is_directory("out"));
    make_parent_dirs("out/../back/a.csv");
    EXPECT_TRUE(fs::is_directory("back"));
    // Nothing to create, and a failure (a file in the way) is ignored.
    make_parent_dirs("plain.csv");
    write_text("file", "x");
    make_parent_dirs("file/sub/a.csv");
    EXPECT_TRUE(fs::is_regular_file("file"));
    std::vector<std::string> names;
    // Lists the top level to show that nothing else was made: "plain.csv" is missing, as only
    // directories are created and not the file itself, and "back" lies beside "out", not in it.
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"abs", "back", "file", "logs", "out"}));
}

// Two pages of tmpfs, one taken by a filler: the log fills the other until a row no
// longer fits, then gets its space back when the filler goes.
TEST(EventLogFullDisk, RowsAreWholeOrNotWrittenAndTheLossIsSaidOnce) {
    SmallTmpfs disk("8k");
    const std::string log_path = disk.inside("run.csv");
    std::string report;
    ASSERT_TRUE(disk.run_inside(
        [&] {
            // Set up before the log is opened, so that the message about the first lost row is
            // caught.
            StderrCapture err;
            write_filler(disk.inside("filler"), 4096);
            std::string error;
            if (!event_log.open(log_path, "warmtrace", columns, &error)) return "open failed: " + error;
            int written = 0;
            // The loop ends at the first row that does not fit. The header takes 52 bytes and each
            // row 47, so with 4096 bytes 86 rows fit, 4094 bytes in all. The limit of 1000 ends
            // the loop if the disk never fills.
            pthread_mutex_lock(&log_mutex);
            while (written < 1000 && event_log.append_row({"51000", "80"}, "sample")) ++written;
            // Two more rows are lost after the one that ended the loop, so three losses have to
            // produce a single message.
            const bool later_lost = !event_log.append_row({"51000", "80"}, "sample") &&
                                    !event_log.append_row({"51000", "80"}, "sample");
            pthread_mutex_unlock(&log_mutex);
            const std::string full = read_text(log_path);
            // Two statuses packed into one number: 1 for a status of 0 and an unchanged 2 give 1 *
            // 10 + 2 = 12.
            const std::string status_full = std::to_string(exit_status_after_log(0) * 10 + exit_status_after_log(2));
            // Taken before space is freed. This empties the pipe, so the second call at the end
            // shows whether anything more was said.
            const std::string message = err.taken();
            // Space comes back: the next rows are written again.
            unlink(disk.inside("filler").c_str());
            pthread_mutex_lock(&log_mutex);
            const bool again = event_log.append_row({"1", "2"}, "sample");
            pthread_mutex_unlock(&log_mutex);
            write_shutdown_row();
            return join_fields({std::to_string(written), later_lost ? "later lost" : "later written", full, status_full,
                                message, again ? "written again" : "lost again", read_text(log_path),
                                err.taken()});
        },
        &report))
        << report;
    const auto f = split_fields(report);
    ASSERT_EQ(f.size(), 8u) << report;
    const int written = std::stoi(f[0]);
    EXPECT_GT(written, 10);
    EXPECT_LT(written, 1000);
    EXPECT_EQ(f[1], "later lost");
    // Full: the header and whole rows only, the file cut back to the end of the last one.
    const std::string& full = f[2];
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(full.back(), '\n');
    EXPECT_LE(full.size(), 4096u);
    auto lines = lines_of(full);
    ASSERT_EQ(lines.size(), static_cast<size_t>(written) + 1);
    EXPECT_EQ(lines[0], header);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(is_row(lines[i], "warmtrace,sample,51000,80")) << lines[i];
    EXPECT_EQ(f[3], "12");  // a lost row turns status 0 into 1 and leaves others alone
    EXPECT_EQ(f[4], "warmtrace: cannot write logging file " + log_path + ": " + std::strerror(ENOSPC) + "\n");
    EXPECT_EQ(f[5], "written again");
    lines = lines_of(f[6]);
    // The header, the rows from before the disk filled, the one written after space came back and
    // the shutdown row: 86 rows would give 89 lines.
    ASSERT_EQ(lines.size(), static_cast<size_t>(written) + 3);
    EXPECT_EQ(f[6].substr(0, full.size()), full);
    EXPECT_TRUE(is_row(lines[lines.size() - 2], "warmtrace,sample,1,2")) << lines[lines.size() - 2];
    EXPECT_TRUE(is_row(lines.back(), "warmtrace,shutdown,,")) << lines.back();
    EXPECT_EQ(f[7], "");  // said once only
}

TEST(EventLogFullDisk, AHeaderThatCannotBeWrittenRefusesTheLog) {
    struct Case { const char* name; std::string before; };
    // The second file fills its 4096 bytes exactly: 51 of header, a line feed and 4044 of 'x'. Its
    // header is right, so only the missing line feed at the end stands in the way.
    const Case cases[] = {
        {"new file", ""},
        // The line feed that ends an earlier run's cut-off row cannot be written either.
        {"last row cut off", header + "\n" + std::string(4096 - header.size() - 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTmpfs disk("4k");
        const std::string log_path = disk.inside("logs/run.csv");
        std::string report;
        ASSERT_TRUE(disk.run_inside(
            [&] {
                if (!c.before.empty()) {
                    fs::create_directory(disk.inside("logs"));
                    write_text(log_path, c.before);
                }
                // Takes what the old content leaves of the single page: all 4096 bytes for the new
                // file, none for the full one.
                write_filler(disk.inside("filler"), 4096 - c.before.size());
                EventLog log;
                std::string error;
                const bool opened = log.open(log_path, "warmtrace", columns, &error);
                return join_fields({opened ? "opened" : "refused", error, log.closed ? "closed" : "open",
                                    read_text(log_path)});
            },
            &report))
            << report;
        const auto f = split_fields(report);
        ASSERT_EQ(f.size(), 4u) << report;
        EXPECT_EQ(f[0], "refused");
        EXPECT_EQ(f[1], "cannot write logging file " + log_path + ": " + std::strerror(ENOSPC));
        EXPECT_EQ(f[2], "closed");
        // For the new file this expects no content, and read_text gives the same for an empty file
        // as for one that does not exist.
        EXPECT_EQ(f[3], c.before);
    }
}

TEST_F(LogDirTest, NoRowLostKeepsTheExitStatus) {
    std::string error;
    ASSERT_TRUE(event_log.open("run.csv", "warmtrace", columns, &error)) << error;
    pthread_mutex_lock(&log_mutex);
    EXPECT_TRUE(event_log.append_row({"51000", "80"}, "sample"));
    pthread_mutex_unlock(&log_mutex);
    write_shutdown_row();
    // Holds only while this process has lost no row. The full-disk tests lose theirs in a child
    // process, so they do not disturb this.
    EXPECT_EQ(exit_status_after_log(0), 0);
    EXPECT_EQ(exit_status_after_log(1), 1);
}

TEST(EventLogRefusal, ControlBytesAreShownEscaped) {
    // Literals are split after some escapes, as in "\x9b" "31m", because a hex escape would
    // otherwise take the digits after it as its own. The explicit length of 3 keeps the NUL and
    // what follows it.
    const std::pair<std::string, std::string> cases[] = {
        {"timestamp,app,event", "timestamp,app,event"},
        {"a\x1b]2;owned\x07z", "a\\x1b]2;owned\\x07z"},
        {std::string("h\0g", 3), "h\\x00g"},
        {"tab\there\x7f", "tab\\x09here\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
        // C1 controls (CSI is U+009B) and what is not UTF-8: raw 8-bit, overlong, a
        // surrogate, cut off, past U+10FFFF.
        {"\xc2\x9b" "31m", "\\xc2\\x9b" "31m"},
        {"\x9b" "31m\xff", "\\x9b" "31m\\xff"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"end\xe2\x82", "end\\xe2\\x82"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escape_control_bytes(text), shown);
}

TEST_F(LogDirTest, FirstLinesThatAreRefused) {
    const std::string expected = "', expected '" + header + "'; refusing to append/truncate";
    struct Case { const char* name; std::string before; std::string shown; };
    // A NUL must not pass for the end of the line: the header followed by one is refused, although
    // a header that simply ends without a line feed is accepted. The shown text stops at the first
    // line feed and leaves out a carriage return before it.
    const Case cases[] = {
        {"NUL and garbage after the header", header + std::string("\0garbage\n", 9) + "2020-01-01T00:00:00Z,x\n",
         header + "\\x00garbage"},
        {"NUL in place of the line feed", header + std::string("\0", 1), header + "\\x00"},
        {"terminal escapes", "\x1b]2;owned\x07\x1b[2Jtimestamp\r\n", "\\x1b]2;owned\\x07\\x1b[2Jtimestamp"},
        {"header with a trailing space", header + " \n", header + " "},
        {"an empty first line", "\n" + header + "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("run.csv", c.before);
        EventLog log;
        std::string error;
        EXPECT_FALSE(log.open("run.csv", "warmtrace", columns, &error));
        EXPECT_EQ(error, "logging file run.csv exists with different header '" + c.shown + expected);
        EXPECT_TRUE(log.closed);
        EXPECT_EQ(read_text("run.csv"), c.before);
    }
}

TEST_F(LogDirTest, OnlyRegularFilesAreUsedAndLinksToThemFollowed) {
    // Nobody reads from this FIFO, so an ordinary write-only open would wait for ever. The refusal
    // has to come without that wait.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_directory("folder");
    fs::create_symlink("fifo", "link-to-fifo");
    fs::create_symlink("folder", "link-to-folder");
    const std::pair<std::string, std::string> refused[] = {
        {"fifo", "not a regular file"},
        {"link-to-fifo", "not a regular file"},
        {"link-to-folder", std::strerror(EISDIR)},
    };
    for (const auto& [path, reason] : refused) {
        SCOPED_TRACE(path);
        EventLog log;
        std::string error;
        EXPECT_FALSE(log.open(path, "warmtrace", columns, &error));
        EXPECT_EQ(error, "cannot open logging file " + path + ": " + reason);
        EXPECT_TRUE(log.closed);
    }
    // A refused path is left as it was: the FIFO is not replaced by a file, and nothing is created
    // in the folder.
    EXPECT_TRUE(fs::is_fifo("fifo"));
    EXPECT_TRUE(fs::is_empty("folder"));

    // A link to a regular file (and a link to a link) is followed: the rows go to the target.
    const std::string before = header + "\n";
    write_text("target.csv", before);
    fs::create_symlink("target.csv", "link.csv");
    fs::create_symlink("link.csv", "link-to-link.csv");
    for (const char* path : {"link.csv", "link-to-link.csv"}) {
        EventLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, "warmtrace", columns, &error)) << error;
        // The log is destroyed at the end of each pass and adds its shutdown row, so the file
        // grows by two lines a pass: 1 + 2 * 2 = 5. The second pass finds the header in place and
        // adds none.
        log.append_row({"51000", "80"}, "sample");
    }
    EXPECT_TRUE(fs::is_symlink("link.csv"));
    const auto lines = lines_of(read_text("target.csv"));
    ASSERT_EQ(lines.size(), 5u);  // two runs of a row and a shutdown row each
    EXPECT_EQ(lines[0], header);
    EXPECT_TRUE(is_row(lines[1], "warmtrace,sample,51000,80")) << lines[1];
    EXPECT_TRUE(is_row(lines[4], "warmtrace,shutdown,,")) << lines[4];
}

// A device node that exists only in a private namespace: /dev/null bound over a file on
// the private tmpfs.
TEST(EventLogDevices, ADeviceNodeIsRefused) {
    SmallTmpfs disk("64k");
    std::string report;
    ASSERT_TRUE(disk.run_inside(
        [&] {
            const std::string node = disk.inside("null");
            // A bind mount needs an existing target, so an empty file is made first.
            write_text(node, "");
            if (mount("/dev/null", node.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return std::string("bind mount: ") + std::strerror(errno);
            struct stat st {};
            // Makes sure that the mount really shows a character device; otherwise the refusal
            // below would say nothing about devices. The early returns carry no separator, so they
            // fail the field count and are printed.
            if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::string("no device node");
            EventLog log;
            std::string error;
            const bool opened = log.open(node, "warmtrace", columns, &error);
            return join_fields({opened ? "opened" : "refused", error});
        },
        &report))
        << report;
    const auto f = split_fields(report);
    ASSERT_EQ(f.size(), 2u) << report;
    EXPECT_EQ(f[0], "refused");
    EXPECT_EQ(f[1], "cannot open logging file " + disk.inside("null") + ": not a regular file");
}

// Many processes released at one moment onto a log that does not exist yet.
TEST_F(LogDirTest, InstancesStartedTogetherOnANewLogWriteOneHeader) {
    // Whether two processes collide depends on timing, so the start is repeated: 20 rounds of 24
    // processes, each round on a file of its own.
    constexpr int rounds = 20, instances = 24;
    for (int round = 0; round < rounds; ++round) {
        const std::string path = "run" + std::to_string(round) + ".csv";
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < instances; ++i) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The read below returns only when no process holds the write end any more, so
                // each child must give up its inherited copy or it would keep itself waiting.
                close(gate[1]);
                char byte;
                // Every child waits here until the parent closes the gate.
                if (read(gate[0], &byte, 1) < 0) _exit(3);
                EventLog log;
                std::string error;
                if (!log.open(path, "warmtrace", columns, &error)) _exit(2);
                // _exit runs no destructors, so no child writes a shutdown row, and its sample row
                // must already be in the file by then. The exit codes tell a failed open (2), gate
                // (3) and row (4) apart.
                _exit(log.append_row({std::to_string(i), ""}, "sample") ? 0 : 4);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const auto lines = lines_of(read_text(path));
        // One header and one row from each child, 25 lines. A row lost to another process's write
        // would make the count too low.
        ASSERT_EQ(lines.size(), static_cast<size_t>(instances) + 1) << "round " << round;
        EXPECT_EQ(lines[0], header);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), header), 1) << "round " << round;
    }
}

// Something that holds the lock and never lets go (here this process, through a
// descriptor of its own): the log is opened anyway instead of waiting for ever.
TEST_F(LogDirTest, ALockHeldElsewhereDoesNotStopTheStart) {
    write_text("run.csv", "");
    // A flock lock belongs to the open file description, so this separate open conflicts with the
    // log's own even within one process.
    const int holder = ::open("run.csv", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EventLog log;
    std::string error;
    EXPECT_TRUE(log.open("run.csv", "warmtrace", columns, &error)) << error;
    EXPECT_TRUE(log.append_row({"1", "2"}, "sample"));
    close(holder);
    const auto lines = lines_of(read_text("run.csv"));
    // The header and the row both went in while the lock was held elsewhere. The log is still
    // open, so there is no shutdown row.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], header);
}
