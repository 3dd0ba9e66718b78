/*
 * Fallback runGadget that prints an error and returns 1, using neither argument.
 */
#include <cstdio>

#include "sim_options.h"

int runGadget(HubModel&, const SimOptions&) {
    std::fprintf(stderr, "vorn-hub-sim: the USB gadget front is not built in\n");
    return 1;
}
