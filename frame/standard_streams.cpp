// Closed standard descriptors filled, SIGPIPE ignored, and a broken standard output given up.
#include "frame/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor for a standard slot: the null device, or the root directory without one.
int open_placeholder(const char* null_path, int flags) {
    const int fd = open(null_path, flags | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return fd;
    if (fd >= 0) close(fd);
    return open("/", O_RDONLY | O_DIRECTORY);
}

// Makes `target` a copy of the placeholder, whatever number open handed out.
void fill_descriptor(int target, const char* null_path, int flags) {
    const int fd = open_placeholder(null_path, flags);
    if (fd < 0 || fd == target) return;
    dup2(fd, target);
    close(fd);
}

bool output_was_closed = false;

// The queue between stdout and descriptor 1. Made once and never freed: the writer
// thread may still be blocked in a write when the process ends.
struct OutputQueue {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;     // bytes arrived
    pthread_cond_t written = PTHREAD_COND_INITIALIZER;  // the writer took some away
    std::string app;
    std::string pending;       // bytes not yet written, in order
    bool writing = false;      // the writer holds a piece taken from pending
    bool direct = false;       // descriptor 1's poll says when a write would wait
    bool reserved = false;     // stdout carries the screenshot
    bool gone = false;         // the reader went away (EPIPE)
    bool failed = false;       // a write error other than EPIPE happened
    bool drop_said = false;
    bool count_said = false;
    unsigned long dropped_lines = 0;
};
OutputQueue* output_queue = nullptr;

// One line on standard error with one write, bypassing stdio's locks.
void say(const std::string& line) {
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nowhere left to say it.
    }
}

unsigned long lines_in(const char* data, size_t size) {
    unsigned long n = 0;
    for (size_t i = 0; i < size; ++i) n += data[i] == '\n';
    return n == 0 && size > 0 ? 1 : n;
}

// What a failed write of descriptor 1 means, with q.mutex held: after EPIPE nothing
// more is written; another error is said once.
void note_write_error(OutputQueue& q, int err) {
    if (err == EPIPE) {
        q.gone = true;
        q.pending.clear();
        fill_descriptor(STDOUT_FILENO, null_device_path, O_WRONLY);
    } else if (err != 0) {
        if (!q.failed) say(q.app + ": cannot write standard output: " + std::strerror(err) + "\n");
        q.failed = true;
    }
}

// Writes from the caller as much as descriptor 1 takes without waiting, in pieces of at
// most PIPE_BUF each after a poll that says it has room for one; with q.mutex held and
// nothing queued. The count of bytes taken: what is left is the writer thread's.
size_t write_without_waiting(OutputQueue& q, const char* data, size_t size) {
    size_t done = 0;
    while (done < size && !q.gone) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        const int ready = poll(&out, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        // POLLERR: a write fails at once and says why.
        if (ready != 1 || (out.revents & (POLLOUT | POLLERR)) == 0) break;
        const ssize_t n = write(STDOUT_FILENO, data + done, std::min<size_t>(size - done, PIPE_BUF));
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            // Lost as the writer's lines are: nothing of this piece is tried again.
            note_write_error(q, n < 0 ? errno : ENOSPC);
            return size;
        }
    }
    return done;
}

ssize_t queue_write(void*, const char* data, size_t size) {
    OutputQueue& q = *output_queue;
    pthread_mutex_lock(&q.mutex);
    // Behind anything that waits, to keep the order; else as much as fits at once.
    if (!q.reserved && !q.gone && q.direct && q.pending.empty() && !q.writing) {
        const size_t done = write_without_waiting(q, data, size);
        data += done;
        size -= done;
    }
    if (size > 0 && !q.reserved && !q.gone) {
        if (q.pending.size() + size <= output_queue_bytes) {
            q.pending.append(data, size);
            pthread_cond_signal(&q.work);
        } else {
            q.dropped_lines += lines_in(data, size);
            if (!q.drop_said) say(q.app + ": standard output is not being read; lines are dropped\n");
            q.drop_said = true;
        }
    }
    pthread_mutex_unlock(&q.mutex);
    return static_cast<ssize_t>(size);
}

void* output_writer(void*) {
    // Its write may hang for good (a hung file system): a signal handed to it would never be handled.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    OutputQueue& q = *output_queue;
    pthread_mutex_lock(&q.mutex);
    for (;;) {
        while (q.pending.empty()) pthread_cond_wait(&q.work, &q.mutex);
        std::string piece;
        piece.swap(q.pending);
        q.writing = true;
        pthread_mutex_unlock(&q.mutex);
        size_t done = 0;
        int err = 0;
        while (done < piece.size()) {
            const ssize_t n = write(STDOUT_FILENO, piece.data() + done, piece.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        pthread_mutex_lock(&q.mutex);
        q.writing = false;
        note_write_error(q, err);
        pthread_cond_broadcast(&q.written);
    }
    return nullptr;
}

void drain_at_exit() { finish_standard_output(0); }

}  // namespace

void queue_standard_output(const char* app_name) {
    if (output_queue) return;
    output_queue = new OutputQueue;
    output_queue->app = app_name;
    // A pipe or a socket with room takes a piece of PIPE_BUF without waiting, and the null
    // device never waits. A regular file always polls ready, also on a hung network file
    // system, and a terminal with a little room blocks on a longer line: those go through
    // the thread.
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0)
        output_queue->direct = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(1));
    cookie_io_functions_t io {};
    io.write = queue_write;
    FILE* stream = fopencookie(nullptr, "w", io);
    pthread_t thread;
    if (!stream || pthread_create(&thread, nullptr, output_writer, nullptr) != 0) {
        if (stream) std::fclose(stream);
        delete output_queue;
        output_queue = nullptr;
        return;
    }
    pthread_detach(thread);
    pthread_setname_np(thread, output_writer_name);
    std::fflush(stdout);
    setvbuf(stream, nullptr, _IOFBF, BUFSIZ);
    stdout = stream;
    std::atexit(drain_at_exit);
}

void reserve_standard_output() {
    if (!output_queue) return;
    pthread_mutex_lock(&output_queue->mutex);
    output_queue->reserved = true;
    output_queue->pending.clear();
    pthread_mutex_unlock(&output_queue->mutex);
}

bool standard_output_was_closed() { return output_was_closed; }

int finish_standard_output(int status) {
    // Another thread may hold stdout's lock while it prints; the queue takes lines that
    // were flushed, and every line is flushed as it is printed.
    if (ftrylockfile(stdout) == 0) {
        std::fflush(stdout);
        funlockfile(stdout);
    }
    if (!output_queue) return status;
    OutputQueue& q = *output_queue;
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += static_cast<long>(drain_wait_ms) * 1000000L;
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    pthread_mutex_lock(&q.mutex);
    while ((!q.pending.empty() || q.writing) && !q.gone) {
        if (pthread_cond_clockwait(&q.written, &q.mutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT) break;
    }
    if (!q.gone && !q.pending.empty()) {
        q.dropped_lines += lines_in(q.pending.data(), q.pending.size());
        q.pending.clear();
    }
    if (q.dropped_lines > 0 && !q.count_said) {
        say(q.app + ": standard output was not read: " + std::to_string(q.dropped_lines) + " lines dropped\n");
        q.count_said = true;
    }
    const bool failed = q.failed;
    pthread_mutex_unlock(&q.mutex);
    return status == 0 && failed ? 1 : status;
}

void guard_standard_streams(const char* null_path) {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            fill_descriptor(fd, null_path, O_RDWR);
            if (fd == STDOUT_FILENO) output_was_closed = true;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

bool flush_standard_output(const char* null_path) {
    if (output_queue) {
        std::fflush(stdout);
        pthread_mutex_lock(&output_queue->mutex);
        const bool ok = !output_queue->failed && !output_queue->gone;
        pthread_mutex_unlock(&output_queue->mutex);
        return ok;
    }
    // Every line is flushed as it is printed, so a failed write is this flush's or
    // the printf's just before it, and errno still holds its cause.
    flockfile(stdout);
    const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok) {
        if (errno == EPIPE) fill_descriptor(STDOUT_FILENO, null_path, O_WRONLY);
        std::clearerr(stdout);
    }
    funlockfile(stdout);
    return ok;
}
