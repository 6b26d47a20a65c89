// Prints a file's attributes as GetFileAttributesW gives them, in hex, after
// setting them first when asked.
//   attributes.exe <path> [<hex attributes to set>]
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (argc > 2 && !SetFileAttributesW(argv[1], std::wcstoul(argv[2], nullptr, 16))) return 3;
  std::printf("%lx\n", GetFileAttributesW(argv[1]));
  return 0;
}
