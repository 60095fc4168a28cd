/*
 * Hands the command line, the real seam and the standard streams to run_program, whose result is
 * the exit status.
 */
#include <iostream>

#include "plot/program.h"

int main(int argc, char** argv) {
    return evolvo::plot::run_program(argc, argv, evolvo::plot::real_seam(), std::cout, std::cerr);
}
