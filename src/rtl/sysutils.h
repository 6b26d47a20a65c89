// Errors of the run-time library, and the report of an error that nothing
// caught. Every error carries its class name, its message and the address of
// the code that raised it, which the report shows relative to its module.
#pragma once

#include <cstdint>

#include "ustring.h"

class Exception {
 public:
  explicit Exception(UnicodeString message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  virtual const char* ClassName() const { return "Exception"; }
  const UnicodeString& Message() const { return message_; }
  const void* RaiseAddress() const { return raise_address_; }
  void SetRaiseAddress(const void* address) { raise_address_ = address; }

 private:
  UnicodeString message_;
  const void* raise_address_ = nullptr;
};

#define TORVALEK_EXCEPTION_CLASS(Name, Base)                      \
  class Name : public Base {                                      \
   public:                                                        \
    using Base::Base;                                             \
    const char* ClassName() const override { return #Name; }     \
  }

TORVALEK_EXCEPTION_CLASS(EExternal, Exception);
TORVALEK_EXCEPTION_CLASS(EIntError, EExternal);
TORVALEK_EXCEPTION_CLASS(ERangeError, EIntError);
TORVALEK_EXCEPTION_CLASS(EHeapException, Exception);
TORVALEK_EXCEPTION_CLASS(EOutOfMemory, EHeapException);
TORVALEK_EXCEPTION_CLASS(EEncodingError, Exception);
TORVALEK_EXCEPTION_CLASS(EStreamError, Exception);
TORVALEK_EXCEPTION_CLASS(EFileStreamError, EStreamError);
TORVALEK_EXCEPTION_CLASS(EFOpenError, EFileStreamError);
TORVALEK_EXCEPTION_CLASS(EFCreateError, EFileStreamError);
TORVALEK_EXCEPTION_CLASS(EFilerError, EStreamError);
TORVALEK_EXCEPTION_CLASS(EReadError, EFilerError);
TORVALEK_EXCEPTION_CLASS(EWriteError, EFilerError);

#undef TORVALEK_EXCEPTION_CLASS

// Throws `error` with the address of the code that called Raise as its raise
// address. Never inlined, so that the return address is the raiser's own.
template <class E>
[[noreturn]] __attribute__((noinline)) void Raise(E error) {
  error.SetRaiseAddress(__builtin_extract_return_addr(__builtin_return_address(0)));
  throw error;
}

// Runs `work`, turning an allocation failure into EOutOfMemory.
template <class Work>
decltype(auto) OutOfMemoryAsError(Work&& work);

[[noreturn]] void RaiseOutOfMemory();

template <class Work>
decltype(auto) OutOfMemoryAsError(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

// Messages of the file errors: the full path first, then the system's text.
UnicodeString FormatFileMessage(std::string_view format, const UnicodeString& fileName,
                                const UnicodeString& reason);
[[noreturn]] void RaiseOpenError(const UnicodeString& fileName, int systemError);
[[noreturn]] void RaiseOpenError(const UnicodeString& fileName, const UnicodeString& reason);
[[noreturn]] void RaiseCreateError(const UnicodeString& fileName, int systemError);
[[noreturn]] void RaiseCreateError(const UnicodeString& fileName, const UnicodeString& reason);
[[noreturn]] void RaiseReadError(const UnicodeString& fileName, const UnicodeString& reason);
[[noreturn]] void RaiseWriteError();

// The system's text less every trailing character up to U+0020 and every
// trailing period, in any mix.
UnicodeString TrimSystemMessage(UnicodeString text);

// The system's text for an error code, trimmed.
UnicodeString SysErrorMessage(int code);

// `path` made absolute against `currentDirectory` and lexically normalised
// ("." and ".." resolved without looking at the disk, repeated separators
// collapsed), as POSIX paths are. A trailing separator stays.
UnicodeString ExpandPosixPath(std::u16string_view currentDirectory, std::u16string_view path);

// The full path of `fileName`, as the system's full-path call gives it.
UnicodeString ExpandFileName(const UnicodeString& fileName);

// True for an existing file that is not a directory, following links.
bool FileExists(const UnicodeString& fileName);

// The report of an uncaught error, cut after its 1,024th character:
// "Exception <class> in module <module> at <offset>." CR LF <message>[.] CR LF
UnicodeString ExceptionErrorMessage(std::string_view className, const UnicodeString& moduleName,
                                    std::uint64_t offsetInModule, const UnicodeString& message);

// Builds the report of `error` and shows it the platform's way.
void ShowException(const Exception& error);
