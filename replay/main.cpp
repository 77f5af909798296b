/*
 * Hands the command line and standard streams to ReplayMain, whose result is the exit code.
 */
#include <iostream>

#include "replay/scenario.h"

int main(int argc, char* argv[]) {
  return kestrel::replay::ReplayMain(argc, argv, std::cout, std::cerr);
}
