/*
 * Hands the command line to run_program with the system's seam and returns its exit status.
 */
#include "fit/program.h"

int main(int argc, char** argv) {
    evolvo::fit::SystemSeam seam;
    return evolvo::fit::run_program(argc, argv, seam);
}
