// The thin layer between the run-time library and the operating system. One
// header; os_posix.cpp and os_win32.cpp implement it and the build picks one.
// Nothing above this layer knows which system it runs on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bytes.h"
#include "ustring.h"

namespace os {

// Called once at start-up with what the C run-time handed to the entry point
// (the POSIX build takes its arguments from there; Windows reads its command
// line from the system instead).
void InitProcess(int argc, char** argv);

// The index-th command-line argument, index 0 the program; empty when absent.
UnicodeString ParamStr(int index);

// The code of the last failed system call (errno, GetLastError).
int LastError();
// The system's own text for an error code, untrimmed; empty when it has none.
UnicodeString SystemErrorText(int code);

UnicodeString FullPathName(const UnicodeString& path);

// See FileExists in sysutils.h.
bool FileExists(const UnicodeString& path);

// The system's ANSI code page (POSIX: 1252, the stand-in).
unsigned AnsiCodePage();
// Largest number of bytes one character takes in `codePage`; 0 when the
// system does not support that code page.
unsigned CodePageMaxCharSize(unsigned codePage);
// Code-page conversions as the system does them (flags 0, no default
// character). Raise EEncodingError for a code page the system lacks.
std::u16string DecodeCodePage(unsigned codePage, std::string_view bytes);
std::string EncodeCodePage(unsigned codePage, std::u16string_view text);

// Reads the whole regular file at `path` (one open, for reading, sharing only
// reading). Raises EFOpenError when it cannot be opened or is not a regular
// file, ERangeError when it is 2,147,483,640 bytes or longer (before reading
// anything), EReadError when a read fails or the file ends before or after
// its size, and EOutOfMemory when its bytes do not fit in memory. The bytes
// are placed with RoomToGrow(size) bytes of room before them.
ByteBuffer ReadWholeFile(const UnicodeString& path);

// Where an address lies: the file name (without directory) of the module whose
// image holds it, and the address relative to that module's load address.
struct ModuleAddress {
  UnicodeString moduleName;
  std::uint64_t offset = 0;
};
ModuleAddress LocateAddress(const void* address);

// Shows the report of an uncaught error: a message box titled "Application
// Error" where there is a desktop, standard error elsewhere. Returns when the
// user has seen it (the box is closed).
void ShowErrorReport(const UnicodeString& text);

// What the application object's initialisation needs of the system: COM for
// the main thread on Windows, nothing elsewhere.
void InitializeApplicationServices();

}  // namespace os
