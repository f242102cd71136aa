#include "log/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// Opens the file for writing without emptying it, takes an exclusive lock on it and only then
// empties it. -1 when the file cannot be opened or another process holds the lock (the log of
// a live instance in the same folder, which must stay whole). Where the file system has no
// locks the file is written unlocked, as it would be without them. The lock lasts while the
// descriptor is open: the process's life (it is closed on exec, so no child keeps it).
int OpenLocked(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return -1;
  }
  if (ftruncate(fd, 0) != 0) {
    // An unemptied log is still a log: written from its start.
  }
  return fd;
}

}  // namespace

DiagnosticLogStream::DiagnosticLogStream() {
  std::string name = "Quillo.log";
  fd_ = OpenLocked(name);
  if (fd_ < 0) {
    name = "Quillo." + std::to_string(getpid()) + ".log";
    fd_ = OpenLocked(name);
  }
  char folder[PATH_MAX];
  path_ = getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + name : name;
}

void DiagnosticLogStream::Write(const std::string& text) {
  if (fd_ < 0) return;
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(fd_, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    next += written;
    left -= static_cast<size_t>(written);
  }
}

DiagnosticLogStream DiagnosticLog;
