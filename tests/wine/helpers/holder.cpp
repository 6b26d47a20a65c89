// Holds a file open until its standard input ends, printing "holding" once
// it is open.
//   holder.exe write <path>   open for writing, others may only read
//   holder.exe remove <path>  open and delete it: the name stays, pending
//                             deletion, until the holder lets go
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

HANDLE OpenForWriting(const wchar_t* path) {
  return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenAndRemove(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, DELETE | GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const bool remove = std::wcscmp(argv[1], L"remove") == 0;
  const HANDLE file = remove ? OpenAndRemove(argv[2]) : OpenForWriting(argv[2]);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("failed %lu\n", GetLastError());
    return 3;
  }
  std::printf("holding\n");
  std::fflush(stdout);
  char received;
  DWORD got = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, &received, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
