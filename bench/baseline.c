/* See baseline.h: what both yardsticks share. */
#include "baseline.h"

#include <stdlib.h>

void baseline_capture_free(struct baseline_output* result) {
    free(result->out);
    free(result->err);
    result->out = result->err = NULL;
    result->out_size = result->err_size = 0;
}
