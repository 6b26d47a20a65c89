// The system calls of the POSIX save, gathered in one table so that tests can
// make any of them fail.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct SaveSystemCalls {
  int (*mkostemp)(char* pathTemplate, int flags);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The table in use; tests replace entries and restore them afterwards.
SaveSystemCalls& CurrentSaveSystemCalls();
