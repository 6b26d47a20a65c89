/*
 * The POSIX entry point hands its command-line arguments straight to the run-time start-up.
 */
#include "system.h"

int main(int argc, char** argv) { return InitExe(argc, argv); }
