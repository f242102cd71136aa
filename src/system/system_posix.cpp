// The POSIX side of system.h.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "system/system.h"

void UseBinaryStandardStreams() {}

// Takes only what is ready now: poll() with a timeout of 0 never blocks, and the loop reads until
// the buffer is full or poll() finds nothing waiting, so one call can gather several pieces that
// arrived separately.
size_t ReadWaitingInput(char* buffer, size_t size, bool* ended) {
  size_t total = 0;
  while (total < size) {
    pollfd ready{0, POLLIN, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    // Any poll() error other than EINTR ends the call just as "nothing ready" does, without
    // setting *ended.
    if (polled <= 0) break;
    const ssize_t n = read(0, buffer + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes after poll() reported input ready is the end of the input; a failing read
    // is treated the same way.
    if (n <= 0) {
      *ended = true;
      break;
    }
    total += static_cast<size_t>(n);
  }
  return total;
}

// Blocks in read() itself; an interrupted read is retried, and any other error returns 0, which
// the caller cannot tell from the end of the input.
size_t ReadInput(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(0, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : static_cast<size_t>(n);
  }
}

FileHandle OpenLockedFile(const std::string& name) {
  // Closed on exec, so that no child keeps the lock.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return NoFile;
  // Only EWOULDBLOCK (another process holds the lock) refuses the file; any other flock() failure
  // keeps the file open unlocked.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return NoFile;
  }
  // The file is emptied only after the lock is held, so a second process that fails to get the
  // lock leaves the first one's log intact.
  if (ftruncate(fd, 0) != 0) {
    // An unemptied file is still written from its start.
  }
  return fd;
}

// write() may take only part of the text; the rest is written from where it stopped, EINTR is
// retried and any other error ends the call.
void WriteToFile(FileHandle file, const char* text, size_t size) {
  if (file == NoFile) return;
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(file), text, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += written;
    size -= static_cast<size_t>(written);
  }
}

int ProcessId() { return static_cast<int>(getpid()); }

std::string PathInWorkingFolder(const std::string& name) {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + name : name;
}

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Example: bytes 4 MB, alignment 2 MB, mmap at 2 MB + 4 KB. The span of 6 MB ends at 8 MB + 4 KB,
// aligned is 4 MB, the head of 2 MB - 4 KB and the tail of 4 KB are unmapped.
void* MapAlignedMemory(size_t bytes, size_t alignment) {
  // The mapping is made longer by the alignment, and the ends beyond the aligned part are
  // unmapped.
  const size_t span = bytes + alignment;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  return reinterpret_cast<void*>(aligned);
}

void UnmapAlignedMemory(void* memory, size_t bytes) { munmap(memory, bytes); }

void AdviseHugePages(void* memory, size_t bytes) { madvise(memory, bytes, MADV_HUGEPAGE); }

void ReleasePages(void* memory, size_t bytes) { madvise(memory, bytes, MADV_DONTNEED); }

#endif
