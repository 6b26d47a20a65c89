// Prints the ANSI code page that the system gives this process.
#include <windows.h>

#include <cstdio>

int wmain() {
  std::printf("%u\n", GetACP());
  return 0;
}
