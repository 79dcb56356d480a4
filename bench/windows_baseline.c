/* See baseline.h: the Windows loop, with CreateProcessA and anonymous pipes. */
#define WIN32_LEAN_AND_MEAN
#include "baseline.h"

#include <windows.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

enum { chunk = 64 * 1024 };

struct drained {
    HANDLE pipe;
    char* data;
    size_t size;
    size_t capacity;
    int failed;
};

/* Ends a read to the end: closes our end of the pipe, so that a child still
 * writing to it after a failed read gets an error rather than waiting for
 * a reader that has gone. */
static DWORD finished(struct drained* into, int failed) {
    into->failed = failed;
    CloseHandle(into->pipe);
    into->pipe = NULL;
    return 0;
}

/* Reads the pipe to its end into a buffer grown by realloc. */
static DWORD WINAPI drain(LPVOID argument) {
    struct drained* into = (struct drained*)argument;
    for (;;) {
        if (into->capacity - into->size < chunk) {
            size_t capacity = into->capacity ? into->capacity * 2 : chunk;
            char* grown = (char*)realloc(into->data, capacity);
            if (!grown) return finished(into, 1);
            into->data = grown;
            into->capacity = capacity;
        }
        DWORD got = 0;
        if (!ReadFile(into->pipe, into->data + into->size, (DWORD)(into->capacity - into->size), &got, NULL)) {
            /* The writer closed its end: the end of the stream. */
            return finished(into, GetLastError() != ERROR_BROKEN_PIPE);
        }
        if (got == 0) return finished(into, 0);
        into->size += got;
    }
}

/* argv as one command line, each argument quoted (the bench's children take
 * plain arguments: no quotes or trailing backslashes to escape). */
static char* command_line(char* const argv[]) {
    size_t length = 1;
    for (int i = 0; argv[i]; ++i) length += strlen(argv[i]) + 3;
    char* line = (char*)malloc(length);
    if (!line) return NULL;
    line[0] = '\0';
    for (int i = 0; argv[i]; ++i) {
        if (i) strcat(line, " ");
        strcat(line, "\"");
        strcat(line, argv[i]);
        strcat(line, "\"");
    }
    return line;
}

/* The child's three standard streams, and our ends of them. */
struct started_child {
    HANDLE process;
    HANDLE out_read;
    HANDLE err_read;
};

/* Starts argv[0] with its three standard streams on pipes whose buffers
 * CreatePipe is asked to make `pipe_size` bytes (0: the system's default),
 * with CreateProcess's `flags`; keeps only the process and the read ends of
 * the outputs. Fails with EAGAIN when CreateProcess does, EIO otherwise. */
static int start_child(char* const argv[], DWORD pipe_size, DWORD flags, struct started_child* child) {
    /* The child's ends are inheritable, ours are not. */
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
    HANDLE in_read = NULL, in_write = NULL, out_read = NULL, out_write = NULL, err_read = NULL, err_write = NULL;
    char* line = command_line(argv);
    int failed = 1, not_started = 0;
    if (!line || !CreatePipe(&in_read, &in_write, &inheritable, 0) ||
        !CreatePipe(&out_read, &out_write, &inheritable, pipe_size) ||
        !CreatePipe(&err_read, &err_write, &inheritable, pipe_size))
        goto done;
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION started;
    if (!CreateProcessA(argv[0], line, NULL, NULL, TRUE, flags, NULL, NULL, &startup, &started)) {
        not_started = 1;
        goto done;
    }
    CloseHandle(started.hThread);
    child->process = started.hProcess;
    child->out_read = out_read;
    child->err_read = err_read;
    out_read = err_read = NULL;
    failed = 0;
done:
    free(line);
    /* Keep only our ends: the read ends of the outputs. */
    HANDLE left[] = {in_read, in_write, out_read, out_write, err_read, err_write};
    for (size_t i = 0; i < sizeof left / sizeof left[0]; ++i) {
        if (left[i]) CloseHandle(left[i]);
    }
    if (failed) errno = not_started ? EAGAIN : EIO;
    return failed ? -1 : 0;
}

/* Runs `read_to_end` on both outputs at once, the first on a thread of its
 * own (anonymous pipes cannot be waited on together), then waits for the
 * child. Each read closes its pipe at its end; the process handle is closed
 * here. Returns 0, or -1 when a read or the wait failed. */
static int drain_and_wait(struct started_child* child, struct drained* out, struct drained* err,
                          DWORD(WINAPI* read_to_end)(LPVOID), int* exit_code) {
    out->pipe = child->out_read;
    err->pipe = child->err_read;
    int failed = 1;
    HANDLE reader = CreateThread(NULL, 0, read_to_end, out, 0, NULL);
    if (!reader) {
        TerminateProcess(child->process, 1);
        CloseHandle(child->out_read);
        CloseHandle(child->err_read);
    } else {
        read_to_end(err);
        WaitForSingleObject(reader, INFINITE);
        CloseHandle(reader);
        DWORD code = 0;
        failed = out->failed || err->failed;
        if (WaitForSingleObject(child->process, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(child->process, &code))
            failed = 1;
        else
            *exit_code = (int)code;
    }
    CloseHandle(child->process);
    if (failed) errno = EIO;
    return failed ? -1 : 0;
}

int baseline_capture(char* const argv[], struct baseline_output* result) {
    memset(result, 0, sizeof *result);
    result->exit_code = -1;
    struct started_child child;
    if (start_child(argv, 0, 0, &child) != 0) return -1;
    struct drained out = {0}, err = {0};
    const int rc = drain_and_wait(&child, &out, &err, drain, &result->exit_code);
    result->out = out.data;
    result->out_size = out.size;
    result->err = err.data;
    result->err_size = err.size;
    return rc;
}

enum { floor_pipe = 1024 * 1024, floor_read = 1024 * 1024 };

/* Reads the pipe to its end into its block, which was sized and written
 * beforehand, at most floor_read bytes at a time: one byte of room more
 * than expected shows an output that is too long. */
static DWORD WINAPI read_block_to_end(LPVOID argument) {
    struct drained* into = (struct drained*)argument;
    for (;;) {
        size_t room = into->capacity - into->size;
        if (room == 0) return finished(into, 1);
        if (room > floor_read) room = floor_read;
        DWORD got = 0;
        if (!ReadFile(into->pipe, into->data + into->size, (DWORD)room, &got, NULL))
            return finished(into, GetLastError() != ERROR_BROKEN_PIPE);
        /* A zero-byte write reaches us as a read of nothing; only a broken
         * pipe ends the stream. */
        into->size += got;
    }
}

/* Large pages would need a privilege no ordinary process holds: the block
 * keeps ordinary pages. */
void baseline_advise_large_pages(char* block, size_t size) {
    (void)block;
    (void)size;
}

int baseline_capture_floor(char* const argv[], struct baseline_output* blocks) {
    /* No console for the child: its three streams are pipes. Started
     * without a console of our own, flags of 0 would give it a new one, a
     * console host process under wine, which at 1 MiB cost the floor more
     * than the bytes did. */
    struct started_child child;
    if (start_child(argv, floor_pipe, DETACHED_PROCESS, &child) != 0) return -1;
    struct drained out = {NULL, blocks->out, 0, blocks->out_room, 0};
    struct drained err = {NULL, blocks->err, 0, blocks->err_room, 0};
    const int rc = drain_and_wait(&child, &out, &err, read_block_to_end, &blocks->exit_code);
    blocks->out_size = out.size;
    blocks->err_size = err.size;
    if (rc != 0 && (out.size == out.capacity || err.size == err.capacity)) errno = EMSGSIZE;
    return rc;
}
