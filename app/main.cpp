// The lumivane executable: see app/cli/run_lumivane.h.

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/run_lumivane.h"

// Drops argv[0], the program's own name, and returns RunLumivane's result as the exit status.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return QORV::LMV::RunLumivane(args, std::cin, std::cout, std::cerr);
}
