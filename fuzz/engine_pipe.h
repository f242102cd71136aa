// A quillo process driven through pipes, shared by the protocol fuzzer, the UCI client and the
// xboard stress driver: it starts the engine in a directory of its own (standard error into
// stderr.txt there), writes to its standard input without blocking, and splits what it prints
// into lines. Also here, for the two xboard drivers: the FENs their sessions set up and the kinds
// of lines the engine answers with.
//
// Besides the lines themselves, the pipe records how far the engine had read its input when
// each line was written. After a read that empties the output pipe, every later line was
// written after that read; the input the engine had taken before it (the bytes written minus
// those still in the input pipe, FIONREAD) is therefore a lower bound of what the engine had
// read when it wrote any later line. A line stamped so cannot have been in flight before those
// words: a word that must stop a search, once read, must keep every move of it off the output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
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

// Positions every build of the engine accepts (FEN, EPD, with and without counters): ordinary
// middlegames, castling and en passant, promotions, mates and stalemates on the board or one
// move away, bare kings.
inline const char* const ValidFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6",
    "7k/5Q2/6K1/8/8/8/8/8 w - -",          // mate in one
    "7k/8/6QK/8/8/8/8/8 b - -",            // stalemate, black to move
    "k7/8/1K6/8/8/8/8/1R6 b - -",          // black to move, Rb1 gives no check
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -",   // back-rank mate in one
    "8/8/8/8/8/8/6k1/4K2R w K -",          // castling next to the enemy king
    "4k3/8/8/8/8/8/8/4K2R w K - bm O-O;",  // EPD operation
    "8/P7/8/8/8/8/8/k1K5 w - -",           // promotion
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -",
    "8/8/4k3/8/8/4K3/8/8 w - -",  // bare kings
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6",
};

inline bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

inline bool IsResultLine(const std::string& line) {
  return StartsWith(line, "1-0") || StartsWith(line, "0-1") || StartsWith(line, "1/2-1/2");
}

// The result lines that follow the engine's own move (the game ended with it), as opposed to
// those printed instead of a move (the game was over when the engine was to move).
inline bool IsTrailingResult(const std::string& line) {
  return IsResultLine(line) && (line.find("mates 1") != std::string::npos || line.find("(22)") != std::string::npos ||
                                line.find("(33)") != std::string::npos || line.find("(44)") != std::string::npos);
}

// One line of the engine's output.
struct OutputLine {
  std::string text;    // without the line feed
  uint64_t inputRead;  // bytes of input the engine had surely read before it wrote the line
  int64_t ms;          // when the line's first byte was read, in ms since the engine started
};

struct EngineProcess {
  pid_t pid = -1;
  int in = -1;   // the engine's standard input
  int out = -1;  // its standard output
  Clock::time_point started = Clock::now();
  std::deque<OutputLine> lines;
  std::string allOutput;
  bool outputEnded = false;
  uint64_t written = 0;  // bytes written to the engine's input
  // How long Write waits for the engine to take more input before giving up.
  int writeTimeoutMs = 15000;

  // Starts path with args in dir, its standard error into dir/stderr.txt.
  bool Start(const std::string& path, const std::string& dir, const std::vector<std::string>& args = {}) {
    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return false;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    started = Clock::now();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(toEngine[0], 0);
      dup2(fromEngine[1], 1);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
      for (int fd = 3; fd < 256; ++fd) close(fd);
      execv(path.c_str(), argv.data());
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

  // Bytes of input the engine has taken out of the pipe so far (all written ones once the input
  // is closed: no later count is possible then, see Pump).
  uint64_t InputTaken() const {
    if (in < 0) return written;
    int unread = 0;
    if (ioctl(in, FIONREAD, &unread) != 0) return 0;
    return written - static_cast<uint64_t>(unread);
  }

  // Reads what the engine has printed, waiting at most timeoutMs for something to arrive.
  void Pump(int timeoutMs) {
    if (outputEnded) {
      if (timeoutMs > 0) usleep(static_cast<useconds_t>(std::min(timeoutMs, 50)) * 1000);
      return;
    }
    // Counted before the output pipe is emptied below; it stamps the lines of the next read.
    const uint64_t taken = in >= 0 ? InputTaken() : proven_;
    pollfd p{out, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready == 0) {
      // Nothing was waiting when poll gave up: the pipe was empty after the count.
      proven_ = taken;
      return;
    }
    if (ready < 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out, buffer, sizeof buffer);
      if (n > 0) {
        Take(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) {
        outputEnded = true;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Emptied: whatever comes next was written after the count (unless poll waited, in which
        // case the count may be older than the data that woke it; still a lower bound).
        proven_ = taken;
      }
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
        written += static_cast<uint64_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (MsSince(start) > writeTimeoutMs) return false;
      Pump(10);
    }
    return true;
  }

  // Input the engine surely read before any line that arrives from now on.
  uint64_t ProvenRead() const { return proven_; }

  void CloseInput() {
    if (in >= 0) close(in);
    in = -1;
  }

  // Whether the process has ended (it is reaped then; status gets its wait status).
  bool Ended(int* status) {
    if (pid < 0) return true;
    if (waitpid(pid, status, WNOHANG) != pid) return false;
    pid = -1;
    return true;
  }

  // Waits for the engine to exit, reading its output; returns the wait status, or -1 after the
  // time-out (the engine is then killed).
  int Wait(int timeoutMs) {
    const auto start = Clock::now();
    for (;;) {
      int status = 0;
      if (Ended(&status)) {
        Pump(0);
        return status;
      }
      if (MsSince(start) > timeoutMs) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
      }
      Pump(5);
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

 private:
  std::string partial_;
  bool lineStarted_ = false;
  uint64_t partialRead_ = 0;
  int64_t partialMs_ = 0;
  uint64_t proven_ = 0;  // input surely read before any line that arrives from now on

  void Take(const char* data, size_t n) {
    allOutput.append(data, n);
    for (size_t i = 0; i < n; ++i) {
      if (!lineStarted_) {
        lineStarted_ = true;
        partialRead_ = proven_;
        partialMs_ = MsSince(started);
      }
      if (data[i] != '\n') {
        partial_ += data[i];
        continue;
      }
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      lines.push_back({partial_, partialRead_, partialMs_});
      partial_.clear();
      lineStarted_ = false;
    }
  }
};

}  // namespace fuzz
