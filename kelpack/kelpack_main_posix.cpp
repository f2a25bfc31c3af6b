#include <iostream>

#include "kelpack/commands.h"

// Linux hands the arguments over as bytes, UTF-8 by convention, which is what the commands take.
int main(int argc, char** argv) {
  return RunKelpack(Arguments(argv + 1, argv + argc), std::cout, std::cerr, Terminal{StderrIsTerminal()});
}
