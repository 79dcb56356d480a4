/* What each step of starting a child costs on Windows (or under wine).
 *
 * Usage: nv_bench_start_probe CHILD [ROUNDS [STARTS [VARIANTS]]]
 *
 * Starts CHILD (an absolute path to a program that exits at once) and waits
 * for it, again and again, in one variant after the other: a plain
 * CreateProcessW, then the steps our start path takes, one at a time and all
 * together. Variants take turns round by round (ROUNDS rounds of STARTS
 * starts each), so every one sees the machine as it was at about the same
 * time (VARIANTS, e.g. "0,1,7", picks some by their line number from 0); each
 * line gives the median time of one start-and-wait and its ratio
 * to the plain start. A start that fails is counted with its error code and
 * not timed (wine's ERROR_NOT_ENOUGH_QUOTA, 1359 "internal error", shows up
 * here).
 *
 * Not a test: a tool to find where the time goes. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#ifndef PROC_THREAD_ATTRIBUTE_JOB_LIST
#define PROC_THREAD_ATTRIBUTE_JOB_LIST ProcThreadAttributeValue(13, FALSE, TRUE, FALSE)
#endif

enum step {
    pipes = 1 << 0,        /* stdin, stdout, stderr on pipes, passed by a handle list */
    null_stdin = 1 << 1,   /* stdin on NUL instead of a pipe */
    suspended = 1 << 2,    /* CREATE_SUSPENDED, then ResumeThread */
    job = 1 << 3,          /* AssignProcessToJobObject while suspended */
    job_list = 1 << 4,     /* the job named at creation: PROC_THREAD_ATTRIBUTE_JOB_LIST */
    no_window = 1 << 5,    /* CREATE_NO_WINDOW */
    new_group = 1 << 6,    /* CREATE_NEW_PROCESS_GROUP */
    environment = 1 << 7,  /* an explicit CREATE_UNICODE_ENVIRONMENT block */
    detached = 1 << 8,     /* DETACHED_PROCESS: no console at all */
};

struct variant {
    const char* name;
    unsigned steps;
};

static const struct variant variants[] = {
    {"plain CreateProcessW + wait", 0},
    {"+ pipes (handle list)", pipes},
    {"+ pipes + environment block", pipes | environment},
    {"+ pipes, NUL stdin", pipes | null_stdin},
    {"+ pipes + CREATE_SUSPENDED/ResumeThread", pipes | suspended},
    {"+ pipes + suspended + job", pipes | suspended | job},
    {"+ pipes + job list attribute", pipes | job_list},
    {"+ pipes + CREATE_NO_WINDOW", pipes | no_window},
    {"+ pipes + CREATE_NEW_PROCESS_GROUP", pipes | new_group},
    {"+ pipes + DETACHED_PROCESS", pipes | detached},
    {"old start path (pipes + env)", pipes | environment},
    {"new start path (+NUL, suspended, job, no window)",
     pipes | environment | null_stdin | suspended | job | no_window},
    {"new, job at creation (+NUL, job list, no window)", pipes | environment | null_stdin | job_list | no_window},
    {"new without CREATE_NO_WINDOW", pipes | environment | null_stdin | suspended | job},
    {"new, DETACHED_PROCESS for CREATE_NO_WINDOW", pipes | environment | null_stdin | suspended | job | detached},
    {"plain + CREATE_NEW_PROCESS_GROUP", new_group},
    {"new without CREATE_NO_WINDOW, own process group", pipes | environment | null_stdin | suspended | job | new_group},
    {"new, DETACHED_PROCESS, own process group",
     pipes | environment | null_stdin | suspended | job | detached | new_group},
};
enum { variant_count = sizeof variants / sizeof variants[0] };

static HANDLE the_job;
static wchar_t* environment_copy;

static double now_seconds(void) {
    static LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

static DWORD WINAPI drain(LPVOID pipe) {
    char buffer[4096];
    DWORD got;
    while (ReadFile((HANDLE)pipe, buffer, sizeof buffer, &got, NULL) && got) {
    }
    return 0;
}

/* One start and wait. Returns 0, or the error code of the step that failed. */
static DWORD start_once(const wchar_t* child, unsigned steps, double* seconds) {
    HANDLE ours[3] = {0}, theirs[3] = {0};
    HANDLE readers[2] = {0};
    DWORD error = 0;
    const double start = now_seconds();
    STARTUPINFOEXW startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = 0;
    SIZE_T list_size = 0;
    LPPROC_THREAD_ATTRIBUTE_LIST list = NULL;
    BOOL inherit = FALSE;
    if (steps & pipes) {
        for (int i = 0; i < 3; ++i) {
            if (i == 0 && (steps & null_stdin)) {
                SECURITY_ATTRIBUTES attributes = {sizeof attributes, NULL, TRUE};
                theirs[0] = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                        OPEN_EXISTING, 0, NULL);
                continue;
            }
            HANDLE read_end, write_end;
            CreatePipe(&read_end, &write_end, NULL, 0);
            ours[i] = i == 0 ? write_end : read_end;
            theirs[i] = i == 0 ? read_end : write_end;
            SetHandleInformation(theirs[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = theirs[0];
        startup.StartupInfo.hStdOutput = theirs[1];
        startup.StartupInfo.hStdError = theirs[2];
        inherit = TRUE;
    }
    const int attributes = ((steps & pipes) ? 1 : 0) + ((steps & job_list) ? 1 : 0);
    if (attributes) {
        InitializeProcThreadAttributeList(NULL, attributes, 0, &list_size);
        list = (LPPROC_THREAD_ATTRIBUTE_LIST)malloc(list_size);
        InitializeProcThreadAttributeList(list, attributes, 0, &list_size);
        if (steps & pipes)
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, theirs, 3 * sizeof(HANDLE), NULL,
                                      NULL);
        if ((steps & job_list) &&
            !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &the_job, sizeof the_job, NULL,
                                       NULL)) {
            error = GetLastError();
            goto done;
        }
        startup.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    if (steps & (suspended | job)) flags |= CREATE_SUSPENDED;
    if (steps & no_window) flags |= CREATE_NO_WINDOW;
    if (steps & new_group) flags |= CREATE_NEW_PROCESS_GROUP;
    if (steps & detached) flags |= DETACHED_PROCESS;
    if (steps & environment) flags |= CREATE_UNICODE_ENVIRONMENT;
    wchar_t command_line[MAX_PATH + 3];
    swprintf(command_line, MAX_PATH + 3, L"\"%ls\"", child);
    PROCESS_INFORMATION started;
    if (!CreateProcessW(child, command_line, NULL, NULL, inherit, flags,
                        (steps & environment) ? environment_copy : NULL, NULL, &startup.StartupInfo, &started)) {
        error = GetLastError();
        goto done;
    }
    if ((steps & job) && !AssignProcessToJobObject(the_job, started.hProcess)) error = GetLastError();
    if (flags & CREATE_SUSPENDED) ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    for (int i = 0; i < 3; ++i) {
        if (theirs[i]) CloseHandle(theirs[i]);
        theirs[i] = NULL;
    }
    if (ours[0]) CloseHandle(ours[0]);
    ours[0] = NULL;
    if (steps & pipes) {
        readers[0] = CreateThread(NULL, 0, drain, ours[1], 0, NULL);
        readers[1] = CreateThread(NULL, 0, drain, ours[2], 0, NULL);
        WaitForMultipleObjects(2, readers, TRUE, INFINITE);
        CloseHandle(readers[0]);
        CloseHandle(readers[1]);
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hProcess);
done:
    for (int i = 0; i < 3; ++i) {
        if (ours[i]) CloseHandle(ours[i]);
        if (theirs[i]) CloseHandle(theirs[i]);
    }
    if (list) {
        DeleteProcThreadAttributeList(list);
        free(list);
    }
    *seconds = now_seconds() - start;
    return error;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double median(double* values, int count) {
    if (count == 0) return 0;
    qsort(values, (size_t)count, sizeof *values, by_value);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: nv_bench_start_probe CHILD [ROUNDS [STARTS]]\n");
        return 2;
    }
    const wchar_t* child = argv[1];
    const int rounds = argc > 2 ? _wtoi(argv[2]) : 5;
    const int starts = argc > 3 ? _wtoi(argv[3]) : 20;
    int chosen[variant_count];
    for (int v = 0; v < variant_count; ++v) chosen[v] = argc <= 4;
    for (const wchar_t* pick = argc > 4 ? argv[4] : L""; *pick;) {
        wchar_t* end;
        const long v = wcstol(pick, &end, 10);
        if (end == pick || v < 0 || v >= variant_count) {
            fprintf(stderr, "no variant %ls\n", pick);
            return 2;
        }
        chosen[v] = 1;
        pick = *end == L',' ? end + 1 : end;
    }
    the_job = CreateJobObjectW(NULL, NULL);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(the_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    wchar_t* block = GetEnvironmentStringsW();
    size_t length = 0;
    while (block[length]) length += wcslen(block + length) + 1;
    environment_copy = (wchar_t*)malloc((length + 1) * sizeof(wchar_t));
    memcpy(environment_copy, block, (length + 1) * sizeof(wchar_t));
    FreeEnvironmentStringsW(block);

    printf("console code page: %u (0: no console of our own)\n", GetConsoleCP());
    double* times[variant_count];
    int timed[variant_count] = {0};
    int failed[variant_count] = {0};
    DWORD last_error[variant_count] = {0};
    for (int v = 0; v < variant_count; ++v) times[v] = (double*)malloc(sizeof(double) * (size_t)(rounds * starts));
    for (int v = 0; v < variant_count; ++v) { /* warm-up */
        if (!chosen[v]) continue;
        double seconds;
        start_once(child, variants[v].steps, &seconds);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int v = 0; v < variant_count; ++v) {
            for (int i = 0; chosen[v] && i < starts; ++i) {
                double seconds;
                const DWORD error = start_once(child, variants[v].steps, &seconds);
                if (error) {
                    ++failed[v];
                    last_error[v] = error;
                } else {
                    times[v][timed[v]++] = seconds;
                }
            }
        }
    }
    double plain = 0;
    for (int v = 0; v < variant_count; ++v) {
        if (!chosen[v]) continue;
        const double typical = median(times[v], timed[v]);
        if (plain == 0) plain = typical;
        printf("%2d %-52s %8.2f ms  x%.2f  (%d timed", v, variants[v].name, typical * 1e3,
               plain > 0 ? typical / plain : 0, timed[v]);
        if (failed[v]) printf(", %d failed, last error %lu", failed[v], (unsigned long)last_error[v]);
        printf(")\n");
    }
    return 0;
}
