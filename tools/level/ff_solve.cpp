// A stand-alone front for the solve command, until the level toolkit program carries it.
#include <iostream>

#include "solver.h"

int main(int argc, char** argv) {
    return solve_command(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
