// Start and end of the process.
#pragma once

// The program's main block; the start-up calls it once.
void ProgramMain();

// Initialises the run-time units, runs the main block under the outermost
// error handler and finalises the units again. Returns the exit code: 0 after
// a normal run, 1 after an uncaught error has been reported.
int InitExe(int argc, char** argv);
