/* See baseline.h. */
#define _GNU_SOURCE
#include "baseline.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

enum { chunk = 64 * 1024 };

struct growing_buffer {
    char* data;
    size_t size;
    size_t capacity;
};

/* Reads once from fd into the buffer. Returns the count read, 0 at end of
 * stream, -1 on error. realloc of a large block moves pages instead of
 * copying bytes, which is what a C programmer gets for free. */
static ssize_t read_some(int fd, struct growing_buffer* into) {
    if (into->capacity - into->size < chunk) {
        size_t capacity = into->capacity ? into->capacity * 2 : chunk;
        char* grown = realloc(into->data, capacity);
        if (!grown) return -1;
        into->data = grown;
        into->capacity = capacity;
    }
    for (;;) {
        ssize_t n = read(fd, into->data + into->size, into->capacity - into->size);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) into->size += (size_t)n;
        return n;
    }
}

static void close_all(int fds[6]) {
    for (int i = 0; i < 6; ++i) {
        if (fds[i] >= 0) close(fds[i]);
        fds[i] = -1;
    }
}

/* Starts argv[0] with its three standard streams on pipes; keeps only the
 * read ends of the outputs (*out_fd, *err_fd), each raised to `pipe_size`
 * bytes when that is not 0 and the system allows it. */
static int start_child(char* const argv[], int pipe_size, pid_t* pid, int* out_fd, int* err_fd) {
    /* in[0] in[1] out[0] out[1] err[0] err[1] */
    int fds[6] = {-1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        if (pipe2(fds + 2 * i, O_CLOEXEC) != 0) {
            close_all(fds);
            return -1;
        }
    }
    if (pipe_size > 0) {
        fcntl(fds[2], F_SETPIPE_SZ, pipe_size);
        fcntl(fds[4], F_SETPIPE_SZ, pipe_size);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[3], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[5], 2);
    int rc = posix_spawn(pid, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        close_all(fds);
        errno = rc;
        return -1;
    }
    *out_fd = fds[2];
    *err_fd = fds[4];
    fds[2] = fds[4] = -1;
    close_all(fds);
    return 0;
}

/* Drains both outputs at once with poll(2): each readable one is read once
 * by `read_some`. Closes both. Returns 0, or -1 when a read failed. */
static int drain_both(int out_fd, int err_fd, struct growing_buffer* out, struct growing_buffer* err,
                      ssize_t (*read_some)(int, struct growing_buffer*)) {
    struct pollfd watched[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    struct growing_buffer* buffers[2] = {out, err};
    int open_streams = 2;
    int failed = 0;
    while (open_streams > 0 && !failed) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            failed = 1;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            ssize_t n = read_some(watched[i].fd, buffers[i]);
            if (n < 0) failed = 1;
            if (n <= 0) {
                watched[i].fd = -1; /* poll(2) skips negative descriptors */
                --open_streams;
            }
        }
    }
    close(out_fd);
    close(err_fd);
    return failed ? -1 : 0;
}

static int finish(pid_t pid, int failed, struct growing_buffer* out, struct growing_buffer* err,
                  struct baseline_output* result) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            failed = 1;
            break;
        }
    }
    result->out = out->data;
    result->out_size = out->size;
    result->err = err->data;
    result->err_size = err->size;
    if (WIFEXITED(status)) result->exit_code = WEXITSTATUS(status);
    return failed ? -1 : 0;
}

int baseline_capture(char* const argv[], struct baseline_output* result) {
    memset(result, 0, sizeof *result);
    result->exit_code = -1;
    pid_t pid;
    int out_fd, err_fd;
    if (start_child(argv, 0, &pid, &out_fd, &err_fd) != 0) return -1;
    struct growing_buffer out = {0}, err = {0};
    const int failed = drain_both(out_fd, err_fd, &out, &err, read_some);
    return finish(pid, failed, &out, &err, result);
}

enum { floor_pipe = 1024 * 1024, floor_read = 1024 * 1024 };

/* Reads at most floor_read bytes into the block, which was sized and
 * written beforehand: one byte of room more than expected shows an output
 * that is too long. */
static ssize_t read_into_block(int fd, struct growing_buffer* into) {
    size_t room = into->capacity - into->size;
    if (room == 0) {
        errno = EMSGSIZE;
        return -1;
    }
    if (room > floor_read) room = floor_read;
    for (;;) {
        ssize_t n = read(fd, into->data + into->size, room);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) into->size += (size_t)n;
        return n;
    }
}

void baseline_advise_large_pages(char* block, size_t size) {
    /* Huge pages where the system offers them, as the best capture gets
     * too: copying into small pages costs a TLB miss every 4 KiB. */
#ifdef MADV_HUGEPAGE
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = ((uintptr_t)block + page - 1) / page * page;
    const uintptr_t end = ((uintptr_t)block + size) / page * page;
    if (end > first) madvise((void*)first, end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

struct block_reader {
    int fd;
    struct growing_buffer* into;
    int failed;
};

/* Reads one output to its end into its block. */
static void* read_block_to_end(void* argument) {
    struct block_reader* reader = argument;
    ssize_t n;
    while ((n = read_into_block(reader->fd, reader->into)) > 0) {
    }
    reader->failed = n < 0;
    close(reader->fd);
    return NULL;
}

int baseline_capture_floor(char* const argv[], struct baseline_output* blocks) {
    struct growing_buffer out = {blocks->out, 0, blocks->out_room};
    struct growing_buffer err = {blocks->err, 0, blocks->err_room};
    pid_t pid;
    int out_fd, err_fd;
    if (start_child(argv, floor_pipe, &pid, &out_fd, &err_fd) != 0) return -1;
    /* Each output on a CPU of its own, as a writer of two streams at once
     * can feed both: one blocking reader thread per pipe. */
    struct block_reader readers[2] = {{out_fd, &out, 0}, {err_fd, &err, 0}};
    pthread_t err_thread;
    const int threaded = pthread_create(&err_thread, NULL, read_block_to_end, &readers[1]) == 0;
    read_block_to_end(&readers[0]);
    if (threaded) pthread_join(err_thread, NULL);
    else read_block_to_end(&readers[1]);
    return finish(pid, readers[0].failed || readers[1].failed, &out, &err, blocks);
}

long baseline_list_folder(const char* path) {
    DIR* folder = opendir(path);
    if (!folder) return -1;
    long count = 0;
    while (readdir(folder)) ++count;
    closedir(folder);
    return count;
}
