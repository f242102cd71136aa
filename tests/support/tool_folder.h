// A temporary folder, this test program's own, for the tools it runs: a tool writes its
// Quillo.log there, and not beside this program's own log, which this program holds locked (the
// tool would write a Quillo.<pid>.log file into the build folder at every run).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// "cd '<folder>' && ", to put before a shell command; the folder is made at the first call and
// removed with everything in it when the program ends.
inline std::string InToolFolder() {
  struct Folder {
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "quillo-tool-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  };
  static const Folder folder;
  return folder.path.empty() ? std::string() : "cd '" + folder.path.string() + "' && ";
}
