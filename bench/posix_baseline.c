/* See baseline.h. */
#define _GNU_SOURCE
#include "baseline.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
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

int baseline_capture(char* const argv[], struct baseline_output* result) {
    memset(result, 0, sizeof *result);
    result->exit_code = -1;
    /* in[0] in[1] out[0] out[1] err[0] err[1] */
    int fds[6] = {-1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        if (pipe2(fds + 2 * i, O_CLOEXEC) != 0) {
            close_all(fds);
            return -1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[3], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[5], 2);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        close_all(fds);
        errno = rc;
        return -1;
    }
    /* Keep only our ends: the read ends of the outputs. */
    close(fds[0]);
    close(fds[1]);
    close(fds[3]);
    close(fds[5]);
    fds[0] = fds[1] = fds[3] = fds[5] = -1;

    struct growing_buffer out = {0}, err = {0};
    struct pollfd watched[2] = {{fds[2], POLLIN, 0}, {fds[4], POLLIN, 0}};
    struct growing_buffer* buffers[2] = {&out, &err};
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
    close_all(fds);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            failed = 1;
            break;
        }
    }
    result->out = out.data;
    result->out_size = out.size;
    result->err = err.data;
    result->err_size = err.size;
    if (WIFEXITED(status)) result->exit_code = WEXITSTATUS(status);
    return failed ? -1 : 0;
}

long baseline_list_folder(const char* path) {
    DIR* folder = opendir(path);
    if (!folder) return -1;
    long count = 0;
    while (readdir(folder)) ++count;
    closedir(folder);
    return count;
}
