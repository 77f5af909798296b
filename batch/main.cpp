/*
 * Runs BatchMain on the process's standard streams.
 */
#include <unistd.h>

#include <iostream>

#include "batch/batch.h"

int main(int argc, char* argv[]) {
  // With err redirected to a file, no bar is drawn.
  return kestrel::batch::BatchMain(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
