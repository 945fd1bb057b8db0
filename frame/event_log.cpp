// The CSV event log writer and its process-wide instance.
#include "frame/event_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/output_target.h"

EventLog event_log;
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// One line on standard error for the first lost row, written with one call and without
// stdio's lock (the main thread may hold a stream's lock while blocked on a stalled pipe).
void note_lost_row(EventLog& log, int reason) {
    if (!log.rows_lost) {
        const std::string why = reason == ETIMEDOUT ? "a write did not finish in time" : std::strerror(reason);
        const std::string line = log.app + ": cannot write logging file " + log.path + ": " + why + "\n";
        if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
            // Nowhere left to say it; the exit status still tells.
        }
    }
    log.rows_lost = true;
}

void finish_log(EventLog& log) {
    if (log.file && !log.closed) {
        log.append_row({}, "shutdown");
        // Nothing is buffered in the stream (rows go straight to its descriptor), but a
        // failing close can still report a write the file system could not keep.
        if (std::fclose(log.file) != 0) note_lost_row(log, errno);
        log.file = nullptr;
        log.closed = true;
    }
}

// A descriptor closed when it goes out of scope (closing also drops a lock taken on it).
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Never blocks (a FIFO swapped in after the check), never becomes a controlling terminal
// and never follows a link put in the file's place after the walk.
int open_log_file_at(int dir_fd, const std::string& name, int flags) {
    return ::openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
}

std::string not_regular_reason(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
}

// Another instance holds the lock only while it checks and writes a header, so a lock
// still held after about a second belongs to something else: go on without it then, as
// on a file system that has no locks, rather than hang at start-up.
bool lock_for_header(int fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const timespec step{0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    return false;
}

// The file's first line as the 4096-byte buffer of a line reader sees it: at most 4095
// bytes, up to and including the first line feed, NUL bytes and all. False for an empty file.
bool read_first_line(int fd, std::string* line) {
    char buffer[4095];
    size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = pread(fd, buffer + got, sizeof buffer - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const void* feed = std::memchr(buffer + got, '\n', static_cast<size_t>(n));
        got += static_cast<size_t>(n);
        if (feed) {
            got = static_cast<size_t>(static_cast<const char*>(feed) - buffer) + 1;
            break;
        }
    }
    line->assign(buffer, got);
    return got > 0;
}

// Length of the UTF-8 sequence starting at text[i] when it is well formed (no overlong
// forms, surrogates or values past U+10FFFF), else 0.
size_t utf8_sequence_length(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    return length;
}

}  // namespace

std::string escape_control_bytes(const std::string& text) {
    std::string shown;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7f) {
            shown += static_cast<char>(b);
            ++i;
            continue;
        }
        // U+0080..U+009F are the C1 controls, C2 80..C2 9F in UTF-8.
        const size_t length = utf8_sequence_length(text, i);
        const bool c1 = length == 2 && b == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        if (length > 0 && !c1) {
            shown.append(text, i, length);
            i += length;
            continue;
        }
        const size_t escaped = c1 ? 2 : 1;
        for (size_t k = 0; k < escaped; ++k) {
            static const char digits[] = "0123456789abcdef";
            const unsigned char e = static_cast<unsigned char>(text[i + k]);
            shown += "\\x";
            shown += digits[e >> 4];
            shown += digits[e & 15];
        }
        i += escaped;
    }
    return shown;
}

std::string log_header_line(const std::vector<std::string>& extra_columns) {
    std::string line = "timestamp,app,event";
    for (const std::string& name : extra_columns) line += "," + name;
    return line;
}

std::string format_log_row(const std::string& timestamp, const std::string& app, const char* event,
                           size_t column_count, const std::vector<std::string>& values) {
    std::string row = timestamp + "," + app + "," + event;
    for (size_t i = 0; i < column_count; ++i) {
        row += ',';
        if (i < values.size()) row += values[i];
    }
    row += '\n';
    return row;
}

std::string format_utc_timestamp(time_t moment) {
    struct tm utc {};
    char text[32] = "";
    if (gmtime_r(&moment, &utc)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool append_whole(int fd, const std::string& text) {
    size_t done = 0;
    off_t start = -1;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            // With O_APPEND the offset now ends this first piece, wherever the file ended.
            if (done == 0 && static_cast<size_t>(n) < text.size()) start = lseek(fd, 0, SEEK_CUR) - n;
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int reason = n < 0 ? errno : ENOSPC;  // a write of nothing at all: no room
        if (start >= 0 && ftruncate(fd, start) != 0) {
            // The partial line stays; nothing better is possible here.
        }
        errno = reason;
        return false;
    }
    return true;
}

std::string header_mismatch_message(const std::string& path, const std::string& found, const std::string& expected) {
    return "logging file " + path + " exists with different header '" + escape_control_bytes(found) + "', expected '" + expected +
           "'; refusing to append/truncate";
}

EventLog::~EventLog() { finish_log(*this); }

bool EventLog::open(const std::string& log_path, const std::string& app_name,
                    const std::vector<std::string>& columns, std::string* error) {
    app = app_name;
    extra_columns = columns;
    path = log_path;
    rows_lost = false;
    auto refuse = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    const std::string cannot_open = "cannot open logging file " + path + ": ";

    // Anything but a regular file is refused before it is opened: opening a device can
    // act on it, and a FIFO would block until a writer came.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(cannot_open + not_regular_reason(st));

    // The path is walked as the screenshot's is (no link or file of another user in a
    // sticky world-writable directory, directories made without following links), and
    // the file opened in the directory the walk reached, never again by name.
    Descriptor in;
    Descriptor out;
    for (int attempt = 0;; ++attempt) {
        OutputTarget target = resolve_output_target(path);
        Descriptor dir(target.dir_fd);
        target.dir_fd = -1;
        if (target.kind == OutputKind::in_place) {
            const struct stat found = target.st;
            release_output_target(target);
            return refuse(cannot_open + not_regular_reason(found));
        }
        if (target.kind == OutputKind::refuse) return refuse(cannot_open + target.reason);
        const bool create = target.kind == OutputKind::create;
        // O_EXCL: a file planted after the walk is not taken for a new one.
        out.fd = open_log_file_at(dir.fd, target.name, O_WRONLY | O_APPEND | (create ? O_CREAT | O_EXCL : 0));
        if (out.fd < 0 && create && errno == EEXIST && attempt < 3) continue;
        if (out.fd < 0) return refuse(cannot_open + std::strerror(errno));
        if (fstat(out.fd, &st) != 0) return refuse(cannot_open + std::strerror(errno));
        if (!S_ISREG(st.st_mode)) return refuse(cannot_open + not_regular_reason(st));
        if (!create && (st.st_dev != target.st.st_dev || st.st_ino != target.st.st_ino)) {
            close(out.fd);
            out.fd = -1;
            if (attempt < 3) continue;
            return refuse(cannot_open + "the file changed while it was opened");
        }
        // Not readable by this user: that counts as having no header.
        in.fd = open_log_file_at(dir.fd, target.name, O_RDONLY);
        struct stat read_st {};
        if (in.fd >= 0 && (fstat(in.fd, &read_st) != 0 || read_st.st_ino != st.st_ino || read_st.st_dev != st.st_dev)) {
            close(in.fd);
            in.fd = -1;
        }
        break;
    }
    device = st.st_dev;
    inode = st.st_ino;
    const int lock_fd = in.fd >= 0 ? in.fd : out.fd;
    const bool locked = lock_for_header(lock_fd);

    bool has_header = false;
    bool ends_mid_line = false;
    std::string line;
    if (in.fd >= 0 && read_first_line(in.fd, &line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        const std::string expected = log_header_line(extra_columns);
        if (line != expected) return refuse(header_mismatch_message(path, line, expected));
        has_header = true;
        char last = 0;
        ends_mid_line = fstat(in.fd, &st) == 0 && pread(in.fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
    }
    // Rows go straight to the descriptor, each with one write, never through the stream's buffer.
    // Built by appending: GCC 12 at -O3 misreads "literal + temporary" here as an overlapping copy.
    std::string preamble = ends_mid_line ? "\n" : "";
    if (!has_header) preamble += log_header_line(extra_columns) + '\n';
    if (!append_whole(out.fd, preamble)) return refuse("cannot write logging file " + path + ": " + std::strerror(errno));
    FILE* stream = fdopen(out.fd, "a");
    if (!stream) return refuse(cannot_open + std::strerror(errno));
    out.fd = -1;
    if (locked) flock(lock_fd, LOCK_UN);
    file = stream;
    closed = false;
    return true;
}

bool EventLog::append_row(const std::vector<std::string>& values, const char* event) {
    // Closed with a file: its shutdown row is under way.
    if (!file || (closed && std::strcmp(event, "shutdown") != 0)) return false;
    const std::string row = format_log_row(format_utc_timestamp(std::time(nullptr)), app, event,
                                           extra_columns.size(), values);
    if (append_whole(fileno(file), row)) return true;
    note_lost_row(*this, errno);
    return false;
}

int exit_status_after_log(int status) {
    pthread_mutex_lock(&log_mutex);
    const bool lost = event_log.rows_lost;
    pthread_mutex_unlock(&log_mutex);
    return status == 0 && lost ? 1 : status;
}

namespace {

// A write of the log in progress outside log_mutex (append_sample_row), and the shutdown
// row's own writer; both guarded by log_mutex.
bool log_writing = false;
pthread_cond_t log_written = PTHREAD_COND_INITIALIZER;
constexpr long shutdown_wait_ms = 400;

timespec deadline_after(long ms) {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_nsec += ms * 1000000L;
    t.tv_sec += t.tv_nsec / 1000000000L;
    t.tv_nsec %= 1000000000L;
    return t;
}

// Waits, holding log_mutex, until no write is in progress or the deadline passes.
bool wait_for_log_writes(const timespec& deadline) {
    while (log_writing)
        if (pthread_cond_clockwait(&log_written, &log_mutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT) return !log_writing;
    return true;
}

void* shutdown_writer(void*) {
    pthread_mutex_lock(&log_mutex);
    FILE* file = event_log.file;
    const std::string row = format_log_row(format_utc_timestamp(std::time(nullptr)), event_log.app, "shutdown",
                                           event_log.extra_columns.size(), {});
    pthread_mutex_unlock(&log_mutex);
    const bool whole = append_whole(fileno(file), row);
    const int reason = errno;
    const bool closed_well = std::fclose(file) == 0;
    const int close_reason = errno;
    pthread_mutex_lock(&log_mutex);
    if (!whole) note_lost_row(event_log, reason);
    else if (!closed_well) note_lost_row(event_log, close_reason);
    event_log.file = nullptr;
    log_writing = false;
    pthread_cond_broadcast(&log_written);
    pthread_mutex_unlock(&log_mutex);
    return nullptr;
}

}  // namespace

namespace {

// Writes the row outside log_mutex, once no other write is in progress; with wait_ms 0
// a write in progress is not waited for. False when the row was not written.
bool append_row_outside_lock(const std::vector<std::string>& values, const char* event, long wait_ms) {
    pthread_mutex_lock(&log_mutex);
    if (wait_ms > 0 && log_writing && !wait_for_log_writes(deadline_after(wait_ms)) && event_log.file &&
        !event_log.closed)
        note_lost_row(event_log, ETIMEDOUT);
    if (!event_log.file || event_log.closed || log_writing) {
        pthread_mutex_unlock(&log_mutex);
        return false;
    }
    log_writing = true;
    const int fd = fileno(event_log.file);
    const std::string row = format_log_row(format_utc_timestamp(std::time(nullptr)), event_log.app, event,
                                           event_log.extra_columns.size(), values);
    pthread_mutex_unlock(&log_mutex);
    const bool whole = append_whole(fd, row);
    const int reason = errno;
    pthread_mutex_lock(&log_mutex);
    if (!whole) note_lost_row(event_log, reason);
    log_writing = false;
    pthread_cond_broadcast(&log_written);
    pthread_mutex_unlock(&log_mutex);
    return whole;
}

}  // namespace

bool append_sample_row(const std::vector<std::string>& values) { return append_row_outside_lock(values, "sample", 0); }

bool append_event_row(const std::vector<std::string>& values, const char* event) {
    return append_row_outside_lock(values, event, shutdown_wait_ms);
}

void note_event_row_lost() {
    pthread_mutex_lock(&log_mutex);
    if (event_log.file && !event_log.closed) note_lost_row(event_log, ETIMEDOUT);
    pthread_mutex_unlock(&log_mutex);
}

void write_shutdown_row() {
    pthread_mutex_lock(&log_mutex);
    if (!event_log.file || event_log.closed) {
        pthread_mutex_unlock(&log_mutex);
        return;
    }
    const timespec deadline = deadline_after(shutdown_wait_ms);
    // A row still being written (a file system whose writes hang) is not waited for long.
    if (!wait_for_log_writes(deadline)) {
        event_log.closed = true;
        note_lost_row(event_log, ETIMEDOUT);
        pthread_mutex_unlock(&log_mutex);
        return;
    }
    event_log.closed = true;
    log_writing = true;
    // The shutdown row is written by a thread of its own, so that a write that hangs
    // cannot keep the process from ending; it is waited for a bounded time.
    pthread_t thread;
    if (pthread_create(&thread, nullptr, shutdown_writer, nullptr) != 0) {
        pthread_mutex_unlock(&log_mutex);
        shutdown_writer(nullptr);
        return;
    }
    pthread_detach(thread);
    if (!wait_for_log_writes(deadline)) note_lost_row(event_log, ETIMEDOUT);
    pthread_mutex_unlock(&log_mutex);
}
