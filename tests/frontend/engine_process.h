// Runs the real engine binary as a child process in a directory of its own, with its standard
// input taken from a string, and collects its exit status, its standard output and the lines
// of the Quillo.log it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct EngineRun {
  bool finished = false;         // false: the engine had not ended within the time limit and was killed
  int exitCode = -1;             // exit status, or 128 + signal number when it was killed by a signal
  std::string output;            // everything it wrote to standard output
  std::string errors;            // everything it wrote to standard error
  std::vector<std::string> log;  // the lines of its Quillo.log, without line feeds
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream stream(text);
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// Whether the process is blocked reading its standard input: its main thread sits in read() on
// descriptor 0. With nothing left in the pipe, every word written before has been dealt with.
inline bool WaitsForInput(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd;
  if (!(file >> number >> fd)) return false;
  return number == SYS_read && fd == "0x0";
}

// Whether the child has not ended yet (it is not reaped here).
inline bool Running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// How Run hands the input to the engine.
enum class Feed {
  // Line by line, as an interface does: each line only once the engine has dealt with the one
  // before (answered a move it had to make) and waits for more.
  LineByLine,
  // All of it at once, as from a file: words arrive while the engine thinks.
  AllAtOnce,
  // All of it at once, to an engine whose standard output nobody reads: the pipe's read end is
  // closed before the engine starts, as by an interface that went away.
  ClosedOutput,
};

// A process's resident memory in MB, from /proc; -1 when it cannot be read.
inline long ResidentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

// A fresh temporary directory, removed with everything in it at the end of the sandbox's life.
class EngineSandbox {
 public:
  EngineSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
  }
  ~EngineSandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  EngineSandbox(const EngineSandbox&) = delete;
  EngineSandbox& operator=(const EngineSandbox&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

  // Runs the engine in the sandbox with input as its standard input; kills it after timeoutMs.
  // option, when given, is passed as the engine's one argument.
  EngineRun Run(const std::string& input, int timeoutMs = 30000, const char* option = nullptr,
                Feed feed = Feed::LineByLine) const {
    // A write to an engine that has already ended must fail, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    const std::string outPath = (dir_ / "stdout.txt").string();
    const std::string errPath = (dir_ / "stderr.txt").string();
    int in[2];
    if (pipe(in) != 0) std::abort();
    int out[2] = {-1, -1};
    if (feed == Feed::ClosedOutput && pipe(out) != 0) std::abort();
    const std::string dir = dir_.string();
    const char* engine = QUILLO_ENGINE_PATH;
    pid_t child = fork();
    if (child == 0) {
      // Only async-signal-safe calls between fork and exec.
      int outFd = out[1] >= 0 ? out[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out[0] >= 0) close(out[0]);
      int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (outFd < 0 || errFd < 0 || chdir(dir.c_str()) != 0) _exit(127);
      dup2(in[0], 0);
      dup2(outFd, 1);
      dup2(errFd, 2);
      close(in[0]);
      close(in[1]);
      execl(engine, engine, option, static_cast<char*>(nullptr));
      _exit(127);
    }
    EngineRun run;
    if (out[0] >= 0) {
      close(out[0]);
      close(out[1]);
    }
    if (child < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The read end stays open here too, to see how much of the input the engine has taken.
    const int unread = in[0];
    size_t sent = 0;
    while (sent < input.size() && std::chrono::steady_clock::now() < deadline) {
      size_t end = input.size();
      if (feed == Feed::LineByLine) {
        const size_t lineEnd = input.find('\n', sent);
        if (lineEnd != std::string::npos) end = lineEnd + 1;
      }
      const ssize_t written = write(in[1], input.data() + sent, end - sent);
      if (written <= 0) break;
      sent += static_cast<size_t>(written);
      if (feed != Feed::LineByLine) continue;
      while (std::chrono::steady_clock::now() < deadline && Running(child)) {
        int left = 0;
        if (ioctl(unread, FIONREAD, &left) == 0 && left == 0 && WaitsForInput(child)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    close(in[1]);
    close(unread);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        run.output = ReadWholeFile(outPath);
        run.errors = ReadWholeFile(errPath);
        run.log = SplitLines(ReadWholeFile(dir_ / "Quillo.log"));
        return run;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.finished = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = ReadWholeFile(outPath);
    run.errors = ReadWholeFile(errPath);
    run.log = SplitLines(ReadWholeFile(dir_ / "Quillo.log"));
    return run;
  }

 private:
  std::filesystem::path dir_;
};

// An empty clock: the engine answers every move at once, with what the first iterations find.
// Without any "time" command it would think for a five-minute clock's share.
inline constexpr const char* InstantClock = "time 0 otim 0\n";

// The handshake's complete output after the word "xboard".
inline constexpr const char* HandshakeOutput =
    "\nfeature done=0\nfeature setboard=1\nfeature analyze=0\nfeature done=1\n";

// The "::cmd:: " lines of a log, in order, without the prefix.
inline std::vector<std::string> CommandWords(const std::vector<std::string>& log) {
  std::vector<std::string> words;
  const std::string prefix = "::cmd:: ";
  for (const std::string& line : log) {
    if (line.compare(0, prefix.size(), prefix) == 0) words.push_back(line.substr(prefix.size()));
  }
  return words;
}

// Index of the first log line at or after from that starts with text, or -1.
inline int FindLine(const std::vector<std::string>& log, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(log.size()); ++i) {
    if (log[i].compare(0, text.size(), text) == 0) return i;
  }
  return -1;
}

// Whether text is a non-empty run of decimal digits.
inline bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The engine binary run in a sandbox with pipes on both ends, so that a test can write input
// after reading replies (answer a move, send the predicted move while the engine ponders).
class EngineSession {
 public:
  explicit EngineSession(const EngineSandbox& sandbox, const char* option = nullptr) : dir_(sandbox.Dir()) {
    // A write to an engine that has already ended must fail, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    const std::string dir = dir_.string();
    const std::string errPath = (dir_ / "stderr.txt").string();
    const char* engine = QUILLO_ENGINE_PATH;
    child_ = fork();
    if (child_ == 0) {
      int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errFd < 0 || chdir(dir.c_str()) != 0) _exit(127);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(errFd, 2);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execl(engine, engine, option, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toEngine_ = in[1];
    fromEngine_ = out[0];
  }
  ~EngineSession() {
    if (child_ > 0 && !ended_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (toEngine_ >= 0) close(toEngine_);
    if (fromEngine_ >= 0) close(fromEngine_);
  }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // The engine's process id.
  pid_t Pid() const { return child_; }

  void Send(const std::string& text) {
    if (toEngine_ < 0) return;
    const ssize_t written = write(toEngine_, text.data(), text.size());
    (void)written;
  }

  // Everything the engine has written to standard output so far.
  const std::string& Output() {
    Drain(0);
    return output_;
  }

  // Waits for the next output line, after those already returned, that starts with prefix;
  // returns it without its line feed, or "" when none came within timeoutMs.
  std::string NextOutputLine(const std::string& prefix, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t end;
      while ((end = output_.find('\n', consumed_)) != std::string::npos) {
        std::string line = output_.substr(consumed_, end - consumed_);
        consumed_ = end + 1;
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return "";
      if (!Drain(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()))) {
        return "";
      }
    }
  }

  // The lines of the engine's Quillo.log so far.
  std::vector<std::string> Log() const { return SplitLines(ReadWholeFile(dir_ / "Quillo.log")); }

  // Waits until the log has a line at or after index from that starts with text; returns its
  // index, or -1 after timeoutMs.
  int WaitForLog(const std::string& text, int from = 0, int timeoutMs = 20000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const int found = FindLine(Log(), text, from);
      if (found >= 0 || std::chrono::steady_clock::now() > deadline) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Closes the engine's input and waits for its end; kills it after timeoutMs.
  EngineRun Finish(int timeoutMs = 20000) {
    close(toEngine_);
    toEngine_ = -1;
    EngineRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      Drain(5);
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child_, SIGKILL);
        waitpid(child_, &status, 0);
        ended_ = true;
        run.output = output_;
        run.log = Log();
        return run;
      }
    }
    ended_ = true;
    while (Drain(0)) {
    }
    run.finished = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = output_;
    run.errors = ReadWholeFile(dir_ / "stderr.txt");
    run.log = Log();
    return run;
  }

 private:
  // Reads what the engine has written, waiting up to timeoutMs for it; false when nothing came.
  bool Drain(int timeoutMs) {
    if (fromEngine_ < 0) return false;
    pollfd fd{fromEngine_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fromEngine_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n == 0) {
        close(fromEngine_);
        fromEngine_ = -1;
      }
      return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  std::filesystem::path dir_;
  pid_t child_ = -1;
  bool ended_ = false;
  int toEngine_ = -1;
  int fromEngine_ = -1;
  std::string output_;
  size_t consumed_ = 0;
};
