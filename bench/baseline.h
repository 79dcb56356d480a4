/* The plain C loops the bench holds our code against: what a programmer
 * writes with nothing but the system's own calls when all that matters is
 * speed. They are the yardstick, so they do no more than the job: start the
 * child with its three standard streams on pipes, drain both outputs, wait
 * for it. posix_baseline.c does it with posix_spawn and poll(2) in one
 * thread; windows_baseline.c with CreateProcess and a second thread for the
 * second pipe (Windows cannot wait on anonymous pipes). */
#ifndef NV_BENCH_BASELINE_H
#define NV_BENCH_BASELINE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct baseline_output {
    char* out;
    size_t out_size;
    char* err;
    size_t err_size;
    int exit_code; /* -1 when the child ended without one */
    /* baseline_capture_floor's blocks: how much each holds */
    size_t out_room;
    size_t err_room;
};

/* Runs argv[0] (an absolute path; argv ends with NULL) with stdin, stdout and
 * stderr on pipes. Closes stdin at once, reads both outputs to their ends into
 * buffers that grow as needed, and waits for the child. Returns 0, or -1 with
 * errno set when something failed. Free the buffers with
 * baseline_capture_free. */
int baseline_capture(char* const argv[], struct baseline_output* result);

void baseline_capture_free(struct baseline_output* result);

/* The pipe's own floor for a capture whose size is known in advance.
 * baseline_floor_blocks, outside the time taken, allocates a block of
 * exactly each size and writes it once, so that no page of it faults later.
 * baseline_capture_floor then makes the same start as baseline_capture, but
 * with both output pipes of 1 MiB (POSIX: raised with F_SETPIPE_SZ, where the
 * system allows it; Windows: CreatePipe asked for a buffer of that size),
 * and reads each output on a thread of its own, 1 MiB at a time, into its
 * block. What is left is the system moving bytes through the pipes: no
 * capture of unknown size can do better. The capture fails (-1, EMSGSIZE)
 * when an output is longer than its block, and with EAGAIN when the start
 * failed in a way that may pass (POSIX: posix_spawn's own EAGAIN; Windows:
 * any failed CreateProcess, since under wine one fails now and then). Free
 * with baseline_capture_free. */
int baseline_floor_blocks(size_t out_size, size_t err_size, struct baseline_output* blocks);
int baseline_capture_floor(char* const argv[], struct baseline_output* blocks);

/* For baseline_floor_blocks (baseline.c): asks for large pages behind a
 * block about to be written, where the system offers them to any process
 * (POSIX: MADV_HUGEPAGE; Windows: no, they need a privilege). */
void baseline_advise_large_pages(char* block, size_t size);

/* POSIX only (posix_baseline.c): lists a folder once with readdir, names only; returns how many entries it
 * holds (with "." and ".."), or -1 with errno set. */
long baseline_list_folder(const char* path);

#ifdef __cplusplus
}
#endif

#endif
