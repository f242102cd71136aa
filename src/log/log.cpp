#include "log/log.h"

#include "system/system.h"

DiagnosticLogStream::DiagnosticLogStream() {
  // A live instance in the same folder holds the lock of Quillo.log, whose log must stay whole.
  std::string name = "Quillo.log";
  file_ = OpenLockedFile(name);
  if (file_ == NoFile) {
    name = "Quillo." + std::to_string(ProcessId()) + ".log";
    file_ = OpenLockedFile(name);
  }
  path_ = PathInWorkingFolder(name);
}

void DiagnosticLogStream::Write(const std::string& text) { WriteToFile(file_, text.data(), text.size()); }

DiagnosticLogStream DiagnosticLog;
