// vorn-hub: the hub from the command line.

#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) { return runVornHub({argv + 1, argv + argc}); }
