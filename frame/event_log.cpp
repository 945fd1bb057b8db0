// The CSV event log writer and its process-wide instance.
#include "frame/event_log.h"

#include <cerrno>
#include <cstring>

#include "frame/parent_dirs.h"

EventLog event_log;
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

void finish_log(EventLog& log) {
    if (log.file && !log.closed) {
        log.append_row({}, "shutdown");
        std::fclose(log.file);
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

std::string header_mismatch_message(const std::string& path, const std::string& found, const std::string& expected) {
    return "logging file " + path + " exists with different header '" + found + "', expected '" + expected +
           "'; refusing to append/truncate";
}

EventLog::~EventLog() { finish_log(*this); }

bool EventLog::open(const std::string& path, const std::string& app_name,
                    const std::vector<std::string>& columns, std::string* error) {
    app = app_name;
    extra_columns = columns;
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
    file = out;
    closed = false;
    if (ends_mid_line) std::fputs("\n", file);
    if (!has_header) std::fputs((log_header_line(extra_columns) + "\n").c_str(), file);
    std::fflush(file);
    return true;
}

void EventLog::append_row(const std::vector<std::string>& values, const char* event) {
    if (!file) return;
    const std::string row = format_log_row(format_utc_timestamp(std::time(nullptr)), app, event,
                                           extra_columns.size(), values);
    std::fwrite(row.data(), 1, row.size(), file);
    std::fflush(file);
}

void write_shutdown_row() {
    pthread_mutex_lock(&log_mutex);
    finish_log(event_log);
    pthread_mutex_unlock(&log_mutex);
}
