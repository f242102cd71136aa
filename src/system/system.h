// The operating-system services below every layer, with one implementation for POSIX systems
// (system_posix.cpp) and one for Windows (system_windows.cpp): the standard streams' byte mode
// and the reading of standard input, the log file's lock, the process id and working folder, and the large
// memory of the transposition table. Everything above calls these and no system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Makes the standard streams pass their bytes unchanged: no "\r\n" for "\n" written and none
// taken out of what is read (Windows' text mode). Nothing to do on POSIX systems.
void UseBinaryStandardStreams();

// Standard input, read by the command loop. ReadWaitingInput takes what has arrived without
// waiting for more: the count (0 when nothing has), with *ended set once the input has ended.
// ReadInput waits until something arrives: the count, 0 at the end of the input. On POSIX
// systems these are poll() and read() on descriptor 0, so that the main thread itself blocks in
// read() while it waits for a command; on Windows, which cannot poll a pipe or console, a thread
// of its own reads standard input and hands over what arrives.
size_t ReadWaitingInput(char* buffer, size_t size, bool* ended);
size_t ReadInput(char* buffer, size_t size);

// An open file of OpenLockedFile, or NoFile.
using FileHandle = intptr_t;
inline constexpr FileHandle NoFile = -1;

// Opens the file for writing (created when missing), takes an exclusive lock on it that lasts
// while it is open (the process's life; no child process inherits it) and only then empties
// it. NoFile when it cannot be opened or another process holds the lock. Where the file system
// has no locks the file is written unlocked. Other processes can still read it.
FileHandle OpenLockedFile(const std::string& name);
// Writes the whole text at the end of what was written; gives up on an error.
void WriteToFile(FileHandle file, const char* text, size_t size);

// This process's id.
int ProcessId();
// The full path of name in the working folder, with the system's separator; name alone when the
// folder cannot be read.
std::string PathInWorkingFolder(const std::string& name);

// The largest alignment a static object may ask for: Windows' object files hold at most 8 KB.
#ifdef _WIN32
inline constexpr size_t MaxStaticAlignment = size_t{1} << 13;
#else
inline constexpr size_t MaxStaticAlignment = size_t{1} << 21;
#endif

// The machine's physical memory in bytes, 0 when unknown.
uint64_t PhysicalMemoryBytes();
// Maps bytes of zeroed memory at an address that is a multiple of alignment (a power of two,
// at least the page size); nullptr when the system refuses.
void* MapAlignedMemory(size_t bytes, size_t alignment);
// Gives back a mapping of MapAlignedMemory (the same address and size).
void UnmapAlignedMemory(void* memory, size_t bytes);
// Asks for huge pages behind the memory; only advice (nothing where there are none to be had).
void AdviseHugePages(void* memory, size_t bytes);
// Gives the memory's pages back to the system while it is not used; its contents are lost
// (they read as zero or as before).
void ReleasePages(void* memory, size_t bytes);
