// The diagnostic log "Quillo.log": one line per command word, engine event, search iteration
// and game move. Opened before main runs and locked for the process's life, emptied at each
// start, written line by line. A second process in the same folder finds Quillo.log locked and
// writes "Quillo.<pid>.log" instead. Every layer writes to it, so it sits below them all and
// includes nothing of the project but the system services.
#pragma once

#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>

#include "system/system.h"

// A number to be written in lower-case hexadecimal without prefix.
struct LogHex {
  uint32_t value;
};

class DiagnosticLogStream {
 public:
  DiagnosticLogStream();
  // The file this process writes, with the folder it was opened in: ".../Quillo.log", or
  // ".../Quillo.<pid>.log" when another live process held Quillo.log.
  const std::string& Path() const { return path_; }
  // Writes the pieces in order, then a line feed, straight to the file; whole lines never
  // interleave.
  template <typename... Pieces>
  void Line(const Pieces&... pieces) {
    std::ostringstream text;
    (Put(text, pieces), ...);
    text << '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    Write(text.str());
  }

 private:
  template <typename T>
  static void Put(std::ostringstream& out, const T& piece) {
    out << piece;
  }
  static void Put(std::ostringstream& out, const LogHex& piece) { out << std::hex << piece.value << std::dec; }
  static void Put(std::ostringstream& out, const int8_t& piece) { out << static_cast<int>(piece); }
  static void Put(std::ostringstream& out, const uint8_t& piece) { out << static_cast<unsigned>(piece); }

  // Writes the whole text to the file (nothing when it could not be opened).
  void Write(const std::string& text);

  std::mutex mutex_;
  FileHandle file_ = NoFile;  // the open, locked file, or NoFile
  std::string path_;
};

extern DiagnosticLogStream DiagnosticLog;
