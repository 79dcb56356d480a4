/* See baseline.h: what both yardsticks share. */
#include "baseline.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* Leaves null pointers and zero sizes, so a second call frees nothing. */
void baseline_capture_free(struct baseline_output* result) {
    free(result->out);
    free(result->err);
    result->out = result->err = NULL;
    result->out_size = result->err_size = 0;
}

static int prefaulted_block(size_t size, char** block) {
    /* One byte more than expected shows an output that is too long. */
    const size_t room = size + 1;
    *block = malloc(room);
    if (!*block) return -1;
    /* The advice has to precede the memset, whose first writes make the system back the pages. */
    baseline_advise_large_pages(*block, room);
    memset(*block, 0, room);
    return 0;
}

int baseline_floor_blocks(size_t out_size, size_t err_size, struct baseline_output* blocks) {
    memset(blocks, 0, sizeof *blocks);
    blocks->exit_code = -1;
    /* The memset above lets the clean-up run even when the first allocation failed: free(NULL)
       does nothing. */
    if (prefaulted_block(out_size, &blocks->out) != 0 || prefaulted_block(err_size, &blocks->err) != 0) {
        baseline_capture_free(blocks);
        /* Set after the frees, which may change errno themselves. */
        errno = ENOMEM;
        return -1;
    }
    blocks->out_room = out_size + 1;
    blocks->err_room = err_size + 1;
    return 0;
}
