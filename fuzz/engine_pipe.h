// A quillo process driven through pipes, shared by the protocol fuzzer and the UCI client: it
// starts the engine in a directory of its own (standard error into stderr.txt there), writes
// to its standard input without blocking, and splits what it prints into lines.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace fuzz {

using Clock = std::chrono::steady_clock;

inline int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct EngineProcess {
  pid_t pid = -1;
  int in = -1;   // the engine's standard input
  int out = -1;  // its standard output
  std::string partial;
  std::deque<std::string> lines;
  std::string allOutput;
  bool outputEnded = false;
  // How long Write waits for the engine to take more input before giving up.
  int writeTimeoutMs = 15000;

  // Starts path in dir, with one command-line argument when argument is not empty.
  bool Start(const std::string& path, const std::string& dir, const std::string& argument = "") {
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(toEngine[0], 0);
      dup2(fromEngine[1], 1);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
      for (int fd = 3; fd < 256; ++fd) close(fd);
      if (argument.empty()) {
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      } else {
        execl(path.c_str(), path.c_str(), argument.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(toEngine[0]);
    close(fromEngine[1]);
    in = toEngine[1];
    out = fromEngine[0];
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Reads what the engine has printed, waiting at most timeoutMs for something to arrive.
  void Pump(int timeoutMs) {
    if (outputEnded) {
      if (timeoutMs > 0) usleep(static_cast<useconds_t>(std::min(timeoutMs, 50)) * 1000);
      return;
    }
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n > 0) {
        allOutput.append(buffer, static_cast<size_t>(n));
        partial.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
          std::string line = partial.substr(0, end);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          lines.push_back(line);
          partial.erase(0, end + 1);
        }
        continue;
      }
      if (n == 0) outputEnded = true;
      return;
    }
  }

  // Writes all of text, reading output meanwhile; false when the engine stopped reading (its
  // input closed or full for longer than writeTimeoutMs).
  bool Write(const std::string& text) {
    if (in < 0) return false;
    size_t done = 0;
    const auto start = Clock::now();
    while (done < text.size()) {
      const ssize_t n = write(in, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (MsSince(start) > writeTimeoutMs) return false;
      Pump(10);
    }
    return true;
  }

  void CloseInput() {
    if (in >= 0) close(in);
    in = -1;
  }

  // Waits for the engine to exit, reading its output; returns the wait status, or -1 after the
  // time-out (the engine is then killed).
  int Wait(int timeoutMs) {
    const auto start = Clock::now();
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        Pump(0);
        pid = -1;
        return status;
      }
      if (MsSince(start) > timeoutMs) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
      }
      Pump(20);
    }
  }

  ~EngineProcess() {
    CloseInput();
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

}  // namespace fuzz
