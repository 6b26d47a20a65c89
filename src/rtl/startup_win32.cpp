// The Windows entry point: a GUI program with no window of its own. The
// command line is read from the system where it is needed, so nothing here
// passes arguments on.
#include <windows.h>

#include "system.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return InitExe(0, nullptr); }
