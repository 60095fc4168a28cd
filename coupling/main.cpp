/*
 * Hands the command line to run_program and returns its status.
 */
#include "coupling/loop.h"

int main(int argc, char** argv) { return evolvo::coupling::run_program(argc, argv); }
