// Finds the "Application Error" box of a process, prints what it shows and
// whether the process still runs and the NC file is free, then presses OK.
//   box_reader.exe <pid> <nc file> <timeout in ms>
// Output, one "key value" per line; the text has CR and LF written as \r, \n.
// Exit code 0 when the box was found and pressed, 2 when none appeared.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Search {
  DWORD pid;
  HWND box;
};

std::wstring WindowText(HWND window) {
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto got =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

// UTF-8, with CR, LF and the backslash escaped so that it stays on one line.
std::string Escaped(const std::wstring& text) {
  std::wstring escaped;
  for (const wchar_t c : text) {
    if (c == L'\r') {
      escaped += L"\\r";
    } else if (c == L'\n') {
      escaped += L"\\n";
    } else if (c == L'\\') {
      escaped += L"\\\\";
    } else {
      escaped += c;
    }
  }
  const int size = static_cast<int>(escaped.size());
  std::string bytes(static_cast<std::size_t>(size) * 3, '\0');
  const int length = WideCharToMultiByte(CP_UTF8, 0, escaped.data(), size, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
  wchar_t title[64];
  GetWindowTextW(window, title, 64);
  if (std::wstring(title) != L"Application Error") return TRUE;
  search->box = window;
  return FALSE;
}

BOOL CALLBACK AddChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, AddChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64];
  GetClassNameW(window, name, 64);
  return name;
}

// Opening without sharing succeeds only when no one else has the file open.
bool FileIsFree(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool StillRuns(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 3;
  Search search{static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)), nullptr};
  const DWORD timeout = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
  const DWORD start = GetTickCount();
  while (EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search)) && search.box == nullptr) {
    if (GetTickCount() - start > timeout) {
      std::printf("found no\n");
      return 2;
    }
    Sleep(50);
  }
  HWND box = search.box;
  std::printf("found yes\n");
  std::printf("title %s\n", Escaped(WindowText(box)).c_str());
  std::printf("topmost %s\n", (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "yes" : "no");
  std::printf("owner %s\n", GetWindow(box, GW_OWNER) ? "yes" : "no");
  HWND ok = nullptr;
  for (HWND child : Children(box)) {
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    const std::wstring kind = ClassOf(child);
    if (kind == L"Button" && IsWindowVisible(child)) {
      std::printf("button %d %s\n", GetDlgCtrlID(child), Escaped(WindowText(child)).c_str());
      if (GetDlgCtrlID(child) == IDOK) ok = child;
    } else if (kind == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
      const bool shown = SendMessageW(child, STM_GETICON, 0, 0) != 0 && IsWindowVisible(child);
      std::printf("icon %s\n", shown ? "yes" : "no");
    } else if (kind == L"Static" && GetDlgCtrlID(child) == 0xFFFF) {
      std::printf("text %s\n", Escaped(WindowText(child)).c_str());
    }
  }
  std::printf("running %s\n", StillRuns(search.pid) ? "yes" : "no");
  std::printf("file-free %s\n", FileIsFree(argv[2]) ? "yes" : "no");
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  std::printf("pressed yes\n");
  return 0;
}
