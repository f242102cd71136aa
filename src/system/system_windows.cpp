// The Windows side of system.h.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "system/system.h"

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

// What the reader thread has read from standard input and the command loop has not yet taken.
// The thread waits while a good amount waits, so that input nobody reads stays in the pipe.
struct InputFeed {
  std::mutex mutex;
  std::condition_variable changed;
  std::string arrived;
  // The reader met the end of the input (or an error): nothing more will arrive.
  bool end = false;
};
constexpr size_t FeedLimit = 1 << 16;

// The feed, with its reader thread started on the first call. Neither is ever destroyed: the
// thread blocks in its read until the input or the process ends.
InputFeed& Feed() {
  static InputFeed* const feed = [] {
    auto* made = new InputFeed;
    std::thread([made] {
      char buffer[4096];
      for (;;) {
        const int n = _read(0, buffer, sizeof buffer);
        std::unique_lock<std::mutex> lock(made->mutex);
        if (n <= 0) {
          made->end = true;
          made->changed.notify_all();
          return;
        }
        made->arrived.append(buffer, static_cast<size_t>(n));
        made->changed.notify_all();
        made->changed.wait(lock, [made] { return made->arrived.size() < FeedLimit; });
      }
    }).detach();
    return made;
  }();
  return *feed;
}

// Moves up to size arrived bytes into buffer (the lock held).
size_t TakeArrived(InputFeed& feed, char* buffer, size_t size) {
  const size_t n = std::min(size, feed.arrived.size());
  std::memcpy(buffer, feed.arrived.data(), n);
  feed.arrived.erase(0, n);
  if (n > 0) feed.changed.notify_all();
  return n;
}

}  // namespace

size_t ReadWaitingInput(char* buffer, size_t size, bool* ended) {
  InputFeed& feed = Feed();
  std::lock_guard<std::mutex> lock(feed.mutex);
  const size_t n = TakeArrived(feed, buffer, size);
  if (feed.arrived.empty() && feed.end) *ended = true;
  return n;
}

size_t ReadInput(char* buffer, size_t size) {
  InputFeed& feed = Feed();
  std::unique_lock<std::mutex> lock(feed.mutex);
  feed.changed.wait(lock, [&feed] { return !feed.arrived.empty() || feed.end; });
  return TakeArrived(feed, buffer, size);
}

namespace {

// The lock is one byte far beyond any log's end: Windows' locks keep other processes from the
// bytes they cover, and readers of the log must still see all of it.
constexpr DWORD LockOffsetHigh = 0x40000000;

}  // namespace

FileHandle OpenLockedFile(const std::string& name) {
  // Shared for reading and writing, so that a second engine can open it and find the lock, and
  // a person can read the log while the engine runs; not inherited by child processes.
  const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return NoFile;
  OVERLAPPED where{};
  where.OffsetHigh = LockOffsetHigh;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      CloseHandle(file);
      return NoFile;
    }
    // A file system without locks: written unlocked.
  }
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  return reinterpret_cast<FileHandle>(file);
}

void WriteToFile(FileHandle file, const char* text, size_t size) {
  if (file == NoFile) return;
  const HANDLE handle = reinterpret_cast<HANDLE>(file);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, text, chunk, &written, nullptr) || written == 0) return;
    text += written;
    size -= written;
  }
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

std::string PathInWorkingFolder(const std::string& name) {
  char folder[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return name;
  std::string path(folder, length);
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  return path + name;
}

uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

void* MapAlignedMemory(size_t bytes, size_t alignment) {
  // VirtualAlloc aligns to 64 KB only: the block is made longer by the alignment and the aligned
  // part used; UnmapAlignedMemory finds the block's start again.
  void* raw = VirtualAlloc(nullptr, bytes + alignment, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (raw == nullptr) return nullptr;
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~(alignment - 1);
  return reinterpret_cast<void*>(aligned);
}

void UnmapAlignedMemory(void* memory, size_t /*bytes*/) {
  MEMORY_BASIC_INFORMATION block{};
  if (VirtualQuery(memory, &block, sizeof block) == 0) return;
  VirtualFree(block.AllocationBase, 0, MEM_RELEASE);
}

// Large pages on Windows need a privilege that ordinary users lack: none are asked for.
void AdviseHugePages(void* /*memory*/, size_t /*bytes*/) {}

void ReleasePages(void* memory, size_t bytes) {
  // Only whole pages inside the range are given back.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uintptr_t page = info.dwPageSize;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
  if (end > start) VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESET, PAGE_READWRITE);
}

#endif
