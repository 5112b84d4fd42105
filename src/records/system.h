// The one seam between the record layer and the operating system's file
// services. Every open, read, write, lseek, ftruncate, fcntl, fstat and
// close of the record layer goes through here, so that a test can make the
// Nth call fail with an error code of its choice.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace kestrel::records::sys {

int open(const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t write(int fd, const void* data, std::size_t size);
off_t lseek(int fd, off_t offset, int whence);
int ftruncate(int fd, off_t length);
int fcntl_lock(int fd, struct flock& lock);  // F_SETLK
int fstat(int fd, struct stat& status);
int close(int fd);

// Makes call number `call` (counted from 1 over every call above, from now
// on) fail with `error`; 0 turns the fault off.
void inject_fault(long call, int error);
// How many calls went through the seam since the last inject_fault.
long calls_made();

}  // namespace kestrel::records::sys
