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

/* Reads the pipe to its end into a buffer grown by realloc. */
static DWORD WINAPI drain(LPVOID argument) {
    struct drained* into = (struct drained*)argument;
    for (;;) {
        if (into->capacity - into->size < chunk) {
            size_t capacity = into->capacity ? into->capacity * 2 : chunk;
            char* grown = (char*)realloc(into->data, capacity);
            if (!grown) {
                into->failed = 1;
                return 0;
            }
            into->data = grown;
            into->capacity = capacity;
        }
        DWORD got = 0;
        if (!ReadFile(into->pipe, into->data + into->size, (DWORD)(into->capacity - into->size), &got, NULL)) {
            /* The writer closed its end: the end of the stream. */
            if (GetLastError() != ERROR_BROKEN_PIPE) into->failed = 1;
            return 0;
        }
        if (got == 0) return 0;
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

int baseline_capture(char* const argv[], struct baseline_output* result) {
    memset(result, 0, sizeof *result);
    result->exit_code = -1;
    /* The child's ends are inheritable, ours are not. */
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
    HANDLE in_read = NULL, in_write = NULL, out_read = NULL, out_write = NULL, err_read = NULL, err_write = NULL;
    struct drained out = {0}, err = {0};
    char* line = command_line(argv);
    int failed = 1;
    if (!line || !CreatePipe(&in_read, &in_write, &inheritable, 0) ||
        !CreatePipe(&out_read, &out_write, &inheritable, 0) || !CreatePipe(&err_read, &err_write, &inheritable, 0))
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
    if (!CreateProcessA(argv[0], line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &started)) goto done;
    CloseHandle(started.hThread);
    /* Keep only our ends: the read ends of the outputs. */
    CloseHandle(in_read);
    CloseHandle(in_write);
    CloseHandle(out_write);
    CloseHandle(err_write);
    in_read = in_write = out_write = err_write = NULL;
    out.pipe = out_read;
    err.pipe = err_read;
    HANDLE reader = CreateThread(NULL, 0, drain, &out, 0, NULL);
    if (!reader) {
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hProcess);
        goto done;
    }
    drain(&err);
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    DWORD code = 0;
    failed = out.failed || err.failed;
    if (WaitForSingleObject(started.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(started.hProcess, &code))
        failed = 1;
    else
        result->exit_code = (int)code;
    CloseHandle(started.hProcess);
done:
    free(line);
    HANDLE left[] = {in_read, in_write, out_read, out_write, err_read, err_write};
    for (size_t i = 0; i < sizeof left / sizeof left[0]; ++i) {
        if (left[i]) CloseHandle(left[i]);
    }
    result->out = out.data;
    result->out_size = out.size;
    result->err = err.data;
    result->err_size = err.size;
    if (failed) errno = EIO;
    return failed ? -1 : 0;
}
