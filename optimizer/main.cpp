/*
 * Hands the command line to the run and returns its status.
 */
#include "optimizer/lauf.h"

int main(int argc, char** argv) { return evolvo::lauf(argc, argv); }
