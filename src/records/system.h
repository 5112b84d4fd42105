// The one seam between kestrel and the operating system's file services.
//
// Every open, openat, read, pread, write, lseek, ftruncate, fsync, fcntl
// lock, fstat, fstatat, close, rename, renameat, linkat, unlink, unlinkat,
// isatty and getcwd of the record layer goes through sys::. In kestrel itself each of
// them is the system's own call (system_seam.cpp); the fault walk links a
// build of kestrel with a fault plan in its place, which can make any one
// call fail with an error of its choice and then makes the system's call
// through sys::direct.
//
// Outside the seam on purpose:
// - the writes of a report or a signal report to standard error
//   (run_end.cpp): a fault planned for a file must never silence the report
//   that tells of it;
// - the environment (getenv) and memory, which are not file services;
// - the look at the standard descriptors at start (fcntl F_GETFD and
//   F_SETFD: is it open, is it kept across an exec), which touches no file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace kestrel::records::sys {

int open(const char* path, int flags, mode_t mode = 0);
int openat(int directory, const char* name, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t write(int fd, const void* data, std::size_t size);
off_t lseek(int fd, off_t offset, int whence);
int ftruncate(int fd, off_t length);
int fsync(int fd);
int fcntl_lock(int fd, struct flock& lock);  // F_SETLK
int fstat(int fd, struct stat& status);
int fstatat(int directory, const char* name, struct stat& status, int flags);
int close(int fd);
int rename(const char* from, const char* to);
int renameat(int directory, const char* from, const char* to);  // both in `directory`
// A new name `to` for the file `from`, both in `directory`; never replaces a
// file that has the name already (EEXIST). A hard link where the file
// system has them, else a rename that refuses to replace.
int linkat(int directory, const char* from, const char* to);
int unlink(const char* path);
int unlinkat(int directory, const char* name);
int isatty(int fd);  // 1 for a terminal, else 0
char* getcwd(char* buffer, std::size_t size);

// The system's own calls, each retried when a signal interrupts it; every
// descriptor opened is closed on exec.
namespace direct {
int open(const char* path, int flags, mode_t mode);
int openat(int directory, const char* name, int flags, mode_t mode);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t write(int fd, const void* data, std::size_t size);
off_t lseek(int fd, off_t offset, int whence);
int ftruncate(int fd, off_t length);
int fsync(int fd);
int fcntl_lock(int fd, struct flock& lock);
int fstat(int fd, struct stat& status);
int fstatat(int directory, const char* name, struct stat& status, int flags);
int close(int fd);
int rename(const char* from, const char* to);
int renameat(int directory, const char* from, const char* to);
int linkat(int directory, const char* from, const char* to);
int unlink(const char* path);
int unlinkat(int directory, const char* name);
int isatty(int fd);
char* getcwd(char* buffer, std::size_t size);
}  // namespace direct

}  // namespace kestrel::records::sys
