// The CSV event log writer and its process-wide instance.
#include "frame/event_log.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "frame/parent_dirs.h"

EventLog event_log;
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// One line on standard error for the first lost row, written with one call and without
// stdio's lock (the main thread may hold a stream's lock while blocked on a stalled pipe).
void note_lost_row(EventLog& log, int reason) {
    if (!log.rows_lost) {
        const std::string line = log.app + ": cannot write logging file " + log.path + ": " + std::strerror(reason) + "\n";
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

}  // namespace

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
    return "logging file " + path + " exists with different header '" + found + "', expected '" + expected +
           "'; refusing to append/truncate";
}

EventLog::~EventLog() { finish_log(*this); }

bool EventLog::open(const std::string& log_path, const std::string& app_name,
                    const std::vector<std::string>& columns, std::string* error) {
    app = app_name;
    extra_columns = columns;
    path = log_path;
    rows_lost = false;
    make_parent_dirs(path);

    bool has_header = false;
    bool ends_mid_line = false;
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, in)) {
            std::string line = buffer;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            const std::string expected = log_header_line(extra_columns);
            if (line != expected) {
                std::fclose(in);
                if (error) *error = header_mismatch_message(path, line, expected);
                return false;
            }
            has_header = true;
            ends_mid_line = std::fseek(in, -1, SEEK_END) == 0 && std::fgetc(in) != '\n';
        }
        std::fclose(in);
    }

    FILE* out = std::fopen(path.c_str(), "a");
    if (!out) {
        if (error) *error = "cannot open logging file " + path + ": " + std::strerror(errno);
        return false;
    }
    // Rows go straight to the descriptor, each with one write, never through the stream's buffer.
    const std::string preamble = (ends_mid_line ? "\n" : "") + (has_header ? "" : log_header_line(extra_columns) + "\n");
    if (!append_whole(fileno(out), preamble)) {
        if (error) *error = "cannot write logging file " + path + ": " + std::strerror(errno);
        std::fclose(out);
        return false;
    }
    file = out;
    closed = false;
    return true;
}

bool EventLog::append_row(const std::vector<std::string>& values, const char* event) {
    if (!file) return false;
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

void write_shutdown_row() {
    pthread_mutex_lock(&log_mutex);
    finish_log(event_log);
    pthread_mutex_unlock(&log_mutex);
}
