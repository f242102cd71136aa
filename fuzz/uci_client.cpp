// UCI client harness: random UCI sessions against a quillo binary, sent the way interfaces and
// match tools talk to an engine, with every line the engine prints checked against what such a
// client relies on. A session starts the engine (sometimes as "quillo --uci"), shakes hands
// (sometimes with setoption, isready, debug or position before "uci"), sets options (odd case,
// tabs, runs of spaces, unknown names and bad values among them), sets up positions from the
// start position and from FENs with move lists (some with an illegal move inside, some FENs bad),
// searches with random "go" words (movetime, depth, nodes, small clocks, infinite and ponder
// ended by stop or ponderhit, searchmoves), sends isready at random moments and junk lines, and
// ends with quit (also during a search) or the end of its input.
//
// The client keeps its own board (uci_board.h: its own FEN reader, the mailbox generator for the
// legal moves), so that every move the engine names is checked independently of the engine:
// bestmove, ponder, currmove and each pv from the root. It also checks that every line is UCI,
// that each go gets exactly one bestmove (after stop for infinite and ponder), that isready gets
// readyok (promptly while searching), the info lines' fields, the limits of movetime, depth,
// nodes and the clock, that valid options are accepted, and that quit and the end of input end
// the process promptly. Every wait has a time-out. A failed session's input, output and a
// timed transcript are kept under DIR/failures; the input replays with "quillo < file".
//
//   quillo-uci-client --engine PATH [--sessions N] [--seed S] [--work DIR] [--max-seconds T]
//                     [--slack MS] [--book FILE] [--verbose]
//   quillo-uci-client --timing --engine PATH [--positions N] [--seed S] [--work DIR]
//
// --slack is the delay allowed past a movetime, after stop and for readyok during a search
// (default 100 ms); --book is the Quillo.book copied beside the engine in some sessions (default:
// the one beside the engine binary). --timing runs the time-discipline benchmark instead: on
// positions from random games it sends "go movetime 100", "go wtime|btime 1000" and
// "go nodes 20000" and prints the overruns, the time used and the nodes searched.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_pipe.h"
#include "uci_board.h"

namespace {

using fuzz::Clock;
using fuzz::EngineProcess;
using fuzz::MsSince;
using fuzz::PlainMove;
using fuzz::UciBoard;

// Most time the engine may take for what has no limit of its own: the answer to uci or isready
// (a new hash size may be allocated first), a depth-limited search of at most depth 6, and the
// wait for a bestmove after the client's own stop.
constexpr int HandshakeTimeoutMs = 2000;
constexpr int ReadyTimeoutMs = 5000;
constexpr int DepthSearchMs = 5000;
constexpr int NodeSearchMs = 1500;
constexpr int AfterStopTimeoutMs = 3000;
// How long quit or the end of input may take to end the process (besides the slack).
constexpr int QuitMs = 1000;
// Once a process has overstayed, how long it still gets before it is killed.
constexpr int ExitTimeoutMs = 10000;

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct FenCase {
  const char* fen;
  bool fiftyDraw;  // every move draws by the fifty-move rule: the search must score 0
};

const FenCase GoodFens[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", false},
    {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", false},          // mate in one
    {"7k/8/6QK/8/8/8/8/8 b - - 0 1", false},            // stalemate
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30", false},  // back-rank mate in one
    {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 30", false},  // the same for Black
    {"8/8/8/8/8/8/6k1/4K2R w K - 0 1", false},          // castling into the enemy king
    {"8/P7/8/8/8/8/8/k1K5 w - - 0 1", false},           // promotion
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false},    // castling both ways
    {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", false},           // bare kings
    {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", false},
    {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", false},  // White is mated
    {"4k3/8/8/8/8/8/4q3/4K3 w - - 0 1", false},                                // in check
    {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", false},
    {"r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NB1N2/PP3PPP/R1BQR1K1 w - - 4 12", false},
    {"8/5pk1/6p1/8/3R4/6P1/5PK1/1r6 b - - 3 41", false},
    {"r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - -", false},  // no counters
    {"8/8/8/4k3/8/8/8/KQ6 w - - 99 80", true},
};

const char* const BadFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1",     // no white king
    "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",                             // two white kings
    "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",                            // the side not to move in check
    "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // nine files
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",   // no such piece
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",   // no such side
    "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",                             // a pawn on the first rank
    "8/8/8/8/8/8/8/8/8 w - - 0 1",                                // nine ranks
    "rnbqkbnr/pppppppp/8/8/8/8 w KQkq - 0 1",                     // six ranks
    "hello",
    "",
};

// Lines that are no UCI command; the engine must ignore them (an info string is allowed).
const char* const JunkLines[] = {
    "hello",
    "xboard",
    "protover 2",
    "new",
    "force",
    "ping 7",
    "foo bar baz",
    "12345",
    "e2e4",
    "gox",
    "stopp",
    "isreadyy",
    "quitx",
    "ucinewgamex",
    "positions startpos",
    "bestmove e2e4",
    "info depth 3",
    "debug on",
    "debug off",
    "register later",
    "register name Someone code 1234",
    "",
    " ",
    "\t",
    " \t  \t",
};

struct OptionCase {
  const char* name;
  const char* type;  // check, spin or button
  int low, high;     // the values a spin is set to here
};

// The options a UCI interface expects of the engine (MultiPV not yet).
const OptionCase Options[] = {
    {"Hash", "spin", 1, 64},           {"Ponder", "check", 0, 0},
    {"OwnBook", "check", 0, 0},        {"UCI_AnalyseMode", "check", 0, 0},
    {"Move Overhead", "spin", 0, 100}, {"Clear Hash", "button", 0, 0},
    {"Threads", "spin", 1, 2},
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// An integer word (a sign and digits only).
bool ReadInteger(const std::string& word, long long* value) {
  if (word.empty() || word.size() > 18) return false;
  const size_t start = word[0] == '-' ? 1 : 0;
  if (start == word.size() || word.find_first_not_of("0123456789", start) != std::string::npos) return false;
  *value = std::strtoll(word.c_str(), nullptr, 10);
  return true;
}

bool Contains(const std::vector<PlainMove>& moves, const PlainMove& m) {
  return std::find(moves.begin(), moves.end(), m) != moves.end();
}

// The position a "position" command sets up, as the client knows it.
struct GameLine {
  bool fromFen = false;
  std::string fen;                 // when fromFen
  std::vector<std::string> moves;  // all legal
  bool fiftyDraw = false;          // the FEN with no moves after it is a fifty-move draw for every move
};

// One "go" and what came back for it.
struct GoRecord {
  std::string line;  // as sent, for messages
  bool hasPosition = false;
  UciBoard root;
  std::vector<PlainMove> legal;
  std::vector<PlainMove> allowed;  // the legal searchmoves; empty: every legal move
  bool infinite = false, ponder = false;
  bool released = false;  // stop, ponderhit, quit or a later position or go has been sent
  bool stopped = false, ponderHit = false, forcedStop = false;
  long long movetime = -1, depth = -1, nodes = -1, ownClock = -1;
  Clock::time_point sent, timedFrom, stopSent;
  bool afterIllegalMove = false, fiftyDraw = false, noteExpected = false;
  bool positionBlanks = false;  // the position line had tabs or runs of spaces
  GameLine game;                // the moves that led to root, when hasPosition
  // From the info lines.
  bool scoreSeen = false, bookNote = false;
  long long maxDepth = -1, lastNodes = -1, lastScore = 0, lastScoreDepth = -1;
  bool lastScoreMate = false, lastScoreBound = false;
  // At the bestmove.
  int64_t elapsedMs = -1;
  std::string best;
};

// What went wrong in a session: a kind (the same text for the same fault, for the summary) and
// the first example.
struct Failure {
  std::string kind, example;
  int count = 0;
};

class UciSession {
 public:
  UciSession(uint64_t seed, std::string dir, int slackMs, std::string book, bool verbose)
      : rng_(seed), dir_(std::move(dir)), slackMs_(slackMs), book_(std::move(book)), verbose_(verbose) {}

  // A random session against the engine; failures() lists what went wrong.
  void RunRandom(const std::string& enginePath) {
    const bool book = !book_.empty() && Chance(50);
    if (book) CopyBook();
    const std::string argument = Chance(15) ? "--uci" : "";
    if (!Start(enginePath, argument)) return;
    Note('#', book ? "Quillo.book beside it" : "no Quillo.book");
    Handshake(argument == "--uci");
    const int steps = 3 + static_cast<int>(Below(8));
    for (int step = 0; step < steps && !aborted_; ++step) RandomStep();
    if (!aborted_) Finish();
    CheckStandardError();
  }

  bool Start(const std::string& enginePath, const std::string& argument) {
    start_ = Clock::now();
    engine_.writeTimeoutMs = ReadyTimeoutMs;
    if (!engine_.Start(enginePath, dir_, argument.empty() ? std::vector<std::string>{} : std::vector{argument})) {
      Fail("cannot start the engine", enginePath);
      aborted_ = true;
      return false;
    }
    Note('#', "quillo" + (argument.empty() ? "" : " " + argument));
    return true;
  }

  const std::vector<Failure>& failures() const { return failures_; }
  const std::string& Input() const { return input_; }
  const std::string& Output() const { return engine_.allOutput; }
  const std::string& Transcript() const { return transcript_; }
  bool aborted() const { return aborted_; }

  // ---- the timing benchmark's steps ---------------------------------------------------------

  // Lines with single spaces only, as the benchmark wants them.
  void SetPlain() { plain_ = true; }

  // "uci" with its options checked, then the book off and isready.
  bool OpenForTiming() {
    Send("uci\n");
    ++pendingUci_;
    if (!WaitUciok()) return false;
    Send("setoption name OwnBook value false\n");
    return WaitReady();
  }

  // Sets up line (after ucinewgame) and waits for readyok.
  bool SetUp(const GameLine& line) {
    Send("ucinewgame\n");
    SendPosition(line, -1, "", {});
    return WaitReady();
  }

  // Sends the go line and waits for its bestmove, the client stopping it after capMs; the record
  // of the go, or nullptr when the engine never answered.
  const GoRecord* GoAndWait(const std::string& words, int capMs) {
    SendGo(words);
    const auto sent = Clock::now();
    while (!goes_.empty() && !aborted_) {
      if (!goes_.front().stopped && MsSince(sent) > capMs) {
        goes_.front().forcedStop = true;
        Stop();
      }
      if (goes_.front().stopped && MsSince(goes_.front().stopSent) > AfterStopTimeoutMs) {
        Fail("no bestmove after stop", goes_.front().line);
        aborted_ = true;
        return nullptr;
      }
      if (!Poll(2)) return nullptr;
    }
    return aborted_ ? nullptr : &finished_;
  }

  void Quit() {
    Send("quit\n");
    quitSent_ = true;
    engine_.CloseInput();
    WaitExit("quit");
  }

  uint64_t Below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

  // A random legal game from line's position, plies long at most (shorter when it ends).
  void RandomMoves(GameLine& line, int plies) {
    UciBoard board = BoardOf(line);
    for (int i = 0; i < plies; ++i) {
      const std::vector<PlainMove> legal = board.Legal();
      if (legal.empty()) break;
      const PlainMove m = legal[Below(legal.size())];
      line.moves.push_back(fuzz::MoveText(m));
      board.Make(m);
    }
  }

  static UciBoard BoardOf(const GameLine& line) {
    UciBoard board;
    fuzz::ReadFen(line.fromFen ? line.fen : StartFen, &board);
    for (const std::string& text : line.moves) {
      PlainMove m;
      if (fuzz::FindMove(board.Legal(), text, &m)) board.Make(m);
    }
    return board;
  }

 private:
  std::mt19937_64 rng_;
  std::string dir_;
  int slackMs_;
  std::string book_;
  bool verbose_;
  EngineProcess engine_;
  Clock::time_point start_;
  std::string input_, transcript_;
  std::vector<Failure> failures_;
  bool aborted_ = false;
  bool quitSent_ = false;
  bool plain_ = false;         // single spaces only (the timing benchmark)
  bool oddBlanks_ = false;     // the last line joined had tabs or runs of spaces
  bool lightSinceGo_ = false;  // only isready and ponderhit have been sent since the last go

  // The handshake.
  std::string firstWord_;
  int pendingUci_ = 0;
  bool idNameSeen_ = false, idAuthorSeen_ = false, optionsChecked_ = false;
  std::map<std::string, std::string> declared_;  // option name in lower case -> its type
  struct Ready {
    Clock::time_point sent;
    bool duringSearch;
  };
  std::deque<Ready> readies_;

  // The position the engine should hold.
  bool havePosition_ = false;
  UciBoard board_;
  GameLine game_;  // when havePosition_
  bool afterIllegalMove_ = false;
  bool positionBlanks_ = false;  // the last position line had tabs or runs of spaces
  bool noteExpected_ = false;    // an info string is due for a refused FEN or move

  std::deque<GoRecord> goes_;
  GoRecord finished_;  // the last go answered
  bool lastBestLegal_ = false;
  std::string lastBest_, lastPonder_;

  // A valid setoption waiting for readyok: its rejection by an info string is a fault.
  bool optionWatch_ = false;
  std::string optionKind_, optionLine_, optionName_;

  // ---- recording ------------------------------------------------------------------------

  void Fail(const std::string& kind, const std::string& example) {
    Note('!', kind + ": " + example);
    for (Failure& f : failures_) {
      if (f.kind == kind) {
        ++f.count;
        return;
      }
    }
    failures_.push_back({kind, example, 1});
  }

  void Note(char direction, const std::string& text) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%7lld %c ", static_cast<long long>(MsSince(start_)), direction);
    transcript_ += stamp + text + "\n";
    if (verbose_) std::fprintf(stderr, "%s%s\n", stamp, text.c_str());
  }

  void CopyBook() {
    std::ifstream from(book_, std::ios::binary);
    std::ofstream to(dir_ + "/Quillo.book", std::ios::binary);
    to << from.rdbuf();
  }

  // ---- talking to the engine --------------------------------------------------------------

  // Reads what has arrived, waiting at most ms, and checks each line; false once the session
  // cannot go on (the engine ended).
  bool Poll(int ms) {
    engine_.Pump(ms);
    while (!engine_.lines.empty()) {
      const std::string line = engine_.lines.front().text;
      engine_.lines.pop_front();
      Note('<', line);
      Consume(line);
    }
    if (engine_.outputEnded && !quitSent_ && !aborted_) {
      Fail("the engine ended during the session", "its output ended before quit or the end of its input");
      aborted_ = true;
    }
    return !aborted_;
  }

  void Send(const std::string& text) {
    Poll(0);  // what the engine printed before this is taken as printed before it
    input_ += text;
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    for (size_t at; (at = shown.find('\n')) != std::string::npos;) shown[at] = '|';
    Note('>', shown);
    if (!engine_.Write(text) && !quitSent_ && !aborted_) {
      Fail("the engine stopped reading its input", shown);
      aborted_ = true;
    }
  }

  // Words joined by blanks: in most lines single spaces, in some (oddBlanks_ then tells) tabs
  // and runs of spaces here and there, and blanks before the first word or after the last.
  std::string Join(const std::vector<std::string>& words) {
    static const char* const Blanks[] = {"  ", "\t", " \t", "\t\t", "   ", " \t "};
    oddBlanks_ = !plain_ && Chance(30);
    auto blank = [&]() { return oddBlanks_ && Chance(40) ? Blanks[Below(std::size(Blanks))] : " "; };
    std::string line = oddBlanks_ && Chance(30) ? blank() : "";
    for (size_t i = 0; i < words.size(); ++i) line += (i > 0 ? blank() : "") + words[i];
    if (oddBlanks_ && Chance(30)) line += blank();
    if (line.find_first_of("\t") == std::string::npos && line.find("  ") == std::string::npos && line.front() != ' ' &&
        line.back() != ' ') {
      oddBlanks_ = false;
    }
    return line + "\n";
  }

  // ---- checking what the engine prints -----------------------------------------------------

  void Consume(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    const std::string first = words.empty() ? "" : words[0];
    if (first == "info") return ConsumeInfo(line, words);
    if (first == "bestmove") return ConsumeBestmove(line, words);
    if (first == "readyok" && words.size() == 1) {
      if (readies_.empty()) return Fail("readyok without isready", line);
      const Ready ready = readies_.front();
      readies_.pop_front();
      if (ready.duringSearch && MsSince(ready.sent) > slackMs_) {
        Fail("readyok during a search later than " + std::to_string(slackMs_) + " ms",
             std::to_string(MsSince(ready.sent)) + " ms");
      }
      return;
    }
    if (first == "uciok" && words.size() == 1) {
      if (pendingUci_ == 0) return Fail("uciok without uci", line);
      --pendingUci_;
      if (!idNameSeen_ || !idAuthorSeen_) Fail("uciok without id name and id author before it", line);
      if (!optionsChecked_) CheckOptions();
      return;
    }
    if (first == "id" && words.size() >= 3 && (words[1] == "name" || words[1] == "author")) {
      (words[1] == "name" ? idNameSeen_ : idAuthorSeen_) = true;
      return;
    }
    if (first == "option") return ConsumeOption(line, words);
    if (first == "copyprotection" || first == "registration") return;
    Fail("a line that is no UCI: `" + (first.empty() ? std::string("(empty)") : first) + "`", line);
  }

  void ConsumeOption(const std::string& line, const std::vector<std::string>& words) {
    // option name <words> type <type> [default <value>] [min <n>] [max <n>] [var <value>]...
    const auto type = std::find(words.begin(), words.end(), "type");
    if (words.size() < 5 || words[1] != "name" || type == words.end() || type == words.begin() + 2 ||
        type + 1 == words.end()) {
      return Fail("malformed option line", line);
    }
    std::string name;
    for (auto w = words.begin() + 2; w != type; ++w) name += (name.empty() ? "" : " ") + *w;
    const std::string kind = *(type + 1);
    if (kind != "check" && kind != "spin" && kind != "combo" && kind != "button" && kind != "string") {
      return Fail("option of an unknown type", line);
    }
    auto valueAfter = [&](const char* key, long long* value) {
      const auto at = std::find(type, words.end(), key);
      return at != words.end() && at + 1 != words.end() && ReadInteger(*(at + 1), value);
    };
    long long low = 0, high = 0, value = 0;
    if (kind == "spin" && (!valueAfter("default", &value) || !valueAfter("min", &low) || !valueAfter("max", &high) ||
                           low > value || value > high)) {
      Fail("spin option without default, min and max in order", line);
    }
    if (kind == "check") {
      const auto at = std::find(type, words.end(), "default");
      if (at == words.end() || at + 1 == words.end() || (*(at + 1) != "true" && *(at + 1) != "false")) {
        Fail("check option without default true or false", line);
      }
    }
    declared_[Lower(name)] = kind;
  }

  void CheckOptions() {
    optionsChecked_ = true;
    for (const OptionCase& option : Options) {
      const auto it = declared_.find(Lower(option.name));
      if (it == declared_.end()) {
        Fail(std::string("option not offered: ") + option.name, "no option line names it before uciok");
      } else if (it->second != option.type) {
        Fail(std::string("option of the wrong type: ") + option.name, it->second);
      }
    }
  }

  GoRecord* CurrentGo() { return goes_.empty() ? nullptr : &goes_.front(); }

  void ConsumeInfo(const std::string& line, const std::vector<std::string>& words) {
    GoRecord* go = CurrentGo();
    bool hasString = false, hasScore = false, bound = false, mate = false;
    long long score = 0, multipv = 1;
    std::map<std::string, long long> numbers;
    std::vector<std::string> pv;
    std::string currmove;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& key = words[i];
      if (key == "string") {
        hasString = true;
        break;
      }
      if (key == "pv" || key == "refutation" || key == "currline") {
        if (key == "pv") pv.assign(words.begin() + static_cast<long>(i) + 1, words.end());
        break;
      }
      if (key == "score") {
        hasScore = true;
        if (i + 2 >= words.size() || (words[i + 1] != "cp" && words[i + 1] != "mate") ||
            !ReadInteger(words[i + 2], &score)) {
          return Fail("malformed score in an info line", line);
        }
        mate = words[i + 1] == "mate";
        if (mate && words[i + 2] == "-0") Fail("score mate -0", line);
        i += 2;
        if (i + 1 < words.size() && (words[i + 1] == "lowerbound" || words[i + 1] == "upperbound")) {
          bound = true;
          ++i;
        }
        continue;
      }
      if (key == "currmove") {
        if (i + 1 >= words.size()) return Fail("malformed info line", line);
        currmove = words[++i];
        continue;
      }
      static const char* const Numeric[] = {"depth", "seldepth",       "time",   "nodes",   "multipv", "hashfull",
                                            "nps",   "currmovenumber", "tbhits", "cpuload", "sbhits"};
      if (std::find_if(std::begin(Numeric), std::end(Numeric), [&](const char* n) { return key == n; }) ==
          std::end(Numeric)) {
        return Fail("unknown word in an info line: `" + key + "`", line);
      }
      long long value = 0;
      if (i + 1 >= words.size() || !ReadInteger(words[i + 1], &value) || value < 0) {
        return Fail("info " + key + " without a number of 0 or more", line);
      }
      numbers[key] = value;
      ++i;
    }
    if (hasString) {
      ConsumeInfoString(line);
      if (words.size() >= 2 && words[1] == "string") return;
    }
    if (go == nullptr) {
      return Fail("an info line outside a search", line);
    }
    if (numbers.count("multipv")) multipv = numbers["multipv"];
    if (numbers.count("depth")) go->maxDepth = std::max(go->maxDepth, numbers["depth"]);
    if (numbers.count("nodes")) go->lastNodes = numbers["nodes"];
    if (hasScore) {
      std::string missing;
      for (const char* key : {"depth", "seldepth", "multipv", "nodes", "nps", "hashfull", "tbhits", "time"}) {
        if (!numbers.count(key)) missing += std::string(missing.empty() ? "" : " ") + key;
      }
      // A root without a legal move has no line to show.
      if (!bound && pv.empty() && !go->legal.empty()) missing += std::string(missing.empty() ? "" : " ") + "pv";
      if (!missing.empty()) Fail("info line with a score but without: " + missing, line);
      if (multipv == 1) {
        go->scoreSeen = true;
        go->lastScore = score;
        go->lastScoreMate = mate;
        go->lastScoreBound = bound;
        go->lastScoreDepth = numbers.count("depth") ? numbers["depth"] : -1;
      }
      if (mate && score == 0 && go->hasPosition && !go->legal.empty()) Fail("score mate 0 with legal moves", line);
    }
    if (!go->hasPosition) {
      if (!pv.empty() || !currmove.empty()) Fail("moves in an info line without a position", line);
      return;
    }
    if (!currmove.empty()) {
      PlainMove m;
      if (!fuzz::FindMove(go->legal, currmove, &m)) {
        Fail("info currmove that is no legal move of the root", line);
      } else if (!go->allowed.empty() && !Contains(go->allowed, m)) {
        Fail("info currmove outside the searchmoves", line);
      }
      if (numbers.count("currmovenumber") &&
          (numbers["currmovenumber"] < 1 || numbers["currmovenumber"] > static_cast<long long>(go->legal.size()))) {
        Fail("info currmovenumber outside 1 to the number of legal moves", line);
      }
    }
    if (!pv.empty()) CheckPv(*go, pv, hasScore && !bound && mate ? score : 0, line);
  }

  // The pv must be a legal line from the root; a pv of an exact "mate 1" must mate with its
  // first move, and one of "mate -1" with its second.
  void CheckPv(const GoRecord& go, const std::vector<std::string>& pv, long long mateIn, const std::string& line) {
    UciBoard board = go.root;
    for (size_t i = 0; i < pv.size(); ++i) {
      PlainMove m;
      if (!fuzz::FindMove(board.Legal(), pv[i], &m)) {
        return Fail("a pv that is no legal line from the root" + Context(go),
                    "move " + std::to_string(i + 1) + " (" + pv[i] + ") of " + line + " after " + go.line);
      }
      if (i == 0 && !go.allowed.empty() && !Contains(go.allowed, m)) {
        Fail("a pv that starts outside the searchmoves", line + " after " + go.line);
      }
      board.Make(m);
      const bool mates = board.Legal().empty() && board.InCheck();
      if ((mateIn == 1 && i == 0 && !mates) || (mateIn == -1 && i == 1 && !mates)) {
        Fail("a pv of score mate " + std::to_string(mateIn) + " that does not mate", line);
      }
    }
  }

  void ConsumeInfoString(const std::string& line) {
    noteExpected_ = false;
    for (GoRecord& go : goes_) go.noteExpected = false;
    const std::string text = Lower(line);
    if (text.find("book") != std::string::npos && !goes_.empty()) goes_.front().bookNote = true;
    if (!optionWatch_) return;
    std::string name = Lower(optionName_);
    bool named = text.find(name) != std::string::npos;
    for (const char* word : {"unknown", "bad ", "ignor", "invalid", "error", "illegal", "unsupported", "no such"}) {
      if (named && text.find(word) != std::string::npos) {
        Fail(optionKind_, optionLine_ + " answered by: " + line);
        return;
      }
    }
  }

  void ConsumeBestmove(const std::string& line, const std::vector<std::string>& words) {
    if (goes_.empty()) return Fail("bestmove without a go", line);
    GoRecord go = goes_.front();
    goes_.pop_front();
    go.elapsedMs = MsSince(go.timedFrom);
    go.best = words.size() >= 2 ? words[1] : "";
    finished_ = go;
    lastBestLegal_ = false;
    if (!(words.size() == 2 || (words.size() == 4 && words[2] == "ponder"))) {
      return Fail("malformed bestmove line", line);
    }
    if ((go.infinite || go.ponder) && !go.released && go.hasPosition && !go.legal.empty()) {
      Fail(std::string("bestmove before stop") + (go.ponder ? " or ponderhit in go ponder" : " in go infinite") +
               (go.bookNote ? " (a book move)" : Context(go)),
           line + " after " + go.line);
    }
    const std::string& best = words[1];
    if (best == "0000") {
      if (go.hasPosition && !go.legal.empty()) {
        Fail("bestmove 0000 with legal moves" + Context(go), line + " after " + go.line);
      }
      if (words.size() == 4) Fail("bestmove 0000 with a ponder move", line);
      return CheckTimes(go, line);
    }
    if (!go.hasPosition) {
      return Fail("bestmove other than 0000 without a position (after a refused FEN)", line + " after " + go.line);
    }
    PlainMove m;
    if (!fuzz::FindMove(go.legal, best, &m)) {
      return Fail("bestmove that is no legal move" + Context(go), line + " after " + go.line);
    }
    if (!go.allowed.empty() && !Contains(go.allowed, m))
      Fail("bestmove outside the searchmoves", line + " after " + go.line);
    UciBoard after = go.root;
    after.Make(m);
    if (words.size() == 4) {
      PlainMove reply;
      if (!fuzz::FindMove(after.Legal(), words[3], &reply)) Fail("ponder move that is no legal reply", line);
    }
    if (!go.scoreSeen) {
      Fail(std::string("bestmove without an info line with a score before it") + (go.bookNote ? " (a book move)" : ""),
           line + " after " + go.line);
    }
    if (go.noteExpected) Fail("no info string for the illegal move in the list" + Context(go), go.line);
    lastBestLegal_ = true;
    lastBest_ = best;
    lastPonder_ = words.size() == 4 ? words[3] : "";
    CheckSearchLimits(go, line);
    CheckTimes(go, line);
  }

  // A root that is a draw by rule (fifty moves, or too little material to mate): a search may
  // end there at once.
  static bool DrawnByRule(const UciBoard& board) {
    int minors = 0, others = 0;
    for (int s = 0; s < 64; ++s) {
      const int code = board.box.PieceAt(s);
      if (code == WhiteKnight || code == BlackKnight || code == WhiteBishop || code == BlackBishop) {
        ++minors;
      } else if (code != Empty && code != WhiteKing && code != BlackKing) {
        ++others;
      }
    }
    return board.halfmove >= 100 || (others == 0 && minors <= 1);
  }

  // What may explain a wrong move: how the position was sent.
  static std::string Context(const GoRecord& go) {
    std::string context;
    if (go.afterIllegalMove) context += ", the position before an illegal move in the list";
    if (go.positionBlanks) context += ", a position line with tabs or runs of spaces";
    return context.empty() ? "" : " (" + context.substr(2) + ")";
  }

  void CheckSearchLimits(const GoRecord& go, const std::string& line) {
    const bool depthOnly = go.depth > 0 && go.movetime < 0 && go.nodes < 0 && go.ownClock < 0 && !go.infinite &&
                           !go.ponder && !go.stopped &&
                           !go.released;  // a later position or go ends the search early, as stop does
    if (depthOnly && go.maxDepth < go.depth && go.legal.size() > 1 && !go.bookNote &&
        !(go.scoreSeen && go.lastScoreMate) && !DrawnByRule(go.root)) {
      Fail("go depth N answered before depth N", "depth " + std::to_string(go.maxDepth) + " for " + go.line);
    }
    if (go.depth > 0 && go.maxDepth > go.depth) {
      Fail("go depth N searched deeper than N", "depth " + std::to_string(go.maxDepth) + " for " + go.line);
    }
    if (go.nodes > 0 && !go.forcedStop && go.lastNodes > go.nodes + go.nodes / 5 + 4096) {
      Fail("go nodes N searched far more than N nodes", std::to_string(go.lastNodes) + " nodes for " + go.line);
    }
    if (go.fiftyDraw && go.scoreSeen && !go.lastScoreBound && go.lastScoreDepth >= 3 &&
        (go.lastScoreMate || go.lastScore != 0)) {
      Fail("the FEN's halfmove clock is not read (a fifty-move draw scored as no draw)", line + " after " + go.line);
    }
  }

  void CheckTimes(const GoRecord& go, const std::string& line) {
    const int64_t now = go.elapsedMs;
    if (go.stopped && !go.forcedStop && MsSince(go.stopSent) > slackMs_) {
      Fail("bestmove later than " + std::to_string(slackMs_) + " ms after stop",
           std::to_string(MsSince(go.stopSent)) + " ms for " + go.line);
    }
    if (go.forcedStop || ((go.infinite || go.ponder) && !go.ponderHit)) return;
    if (go.movetime >= 0 && now > go.movetime + slackMs_) {
      Fail("go movetime N answered later than N + " + std::to_string(slackMs_) + " ms",
           std::to_string(now) + " ms for " + go.line + (go.ponderHit ? " (after ponderhit)" : ""));
    }
    if (go.ownClock >= 0 && now > go.ownClock) {
      Fail("a search longer than the side to move's clock", std::to_string(now) + " ms for " + go.line);
    }
    (void)line;
  }

  // ---- sending commands -------------------------------------------------------------------

  // A search still running ends with its bestmove before the next position or go takes effect.
  void ReleaseRunning() {
    for (GoRecord& go : goes_) go.released = true;
  }

  void Stop() {
    Send(Join({"stop"}));
    for (GoRecord& go : goes_) {
      go.released = true;
      if (!go.stopped) {
        go.stopped = true;
        go.stopSent = Clock::now();
      }
    }
  }

  // Sends "position" for line; with an illegal word at index badAt (-1: none) among the moves,
  // followed by the words after it. A bad FEN (fen given, !line.fromFen... see SendBadFen) is
  // sent by SendBadFen.
  void SendPosition(const GameLine& line, int badAt, const std::string& badWord,
                    const std::vector<std::string>& after) {
    std::vector<std::string> words = {"position"};
    if (line.fromFen) {
      words.push_back("fen");
      for (const std::string& field : Words(line.fen)) words.push_back(field);
    } else {
      words.push_back("startpos");
    }
    std::vector<std::string> moves = line.moves;
    if (badAt >= 0) {
      moves.resize(static_cast<size_t>(badAt));
      moves.push_back(badWord);
      moves.insert(moves.end(), after.begin(), after.end());
    }
    if (!moves.empty()) {
      words.push_back("moves");
      words.insert(words.end(), moves.begin(), moves.end());
    } else if (Chance(10)) {
      words.push_back("moves");
    }
    ReleaseRunning();
    Send(Join(words));
    positionBlanks_ = oddBlanks_;
    havePosition_ = true;
    game_ = line;
    if (badAt >= 0) game_.moves.resize(static_cast<size_t>(badAt));
    game_.fiftyDraw = line.fiftyDraw && game_.moves.empty();
    board_ = BoardOf(game_);
    afterIllegalMove_ = badAt >= 0;
    noteExpected_ = badAt >= 0;
  }

  void SendBadFen() {
    const std::string fen = BadFens[Below(std::size(BadFens))];
    std::vector<std::string> words = {"position", "fen"};
    for (const std::string& field : Words(fen)) words.push_back(field);
    if (Chance(40)) {
      words.push_back("moves");
      words.push_back("e2e4");
    }
    ReleaseRunning();
    Send(Join(words));
    havePosition_ = false;
    afterIllegalMove_ = false;
    noteExpected_ = true;
  }

  // Sends a go line built of words (joined with random blanks); the record keeps what the
  // client expects of it.
  void SendGo(const std::string& wordsText) {
    // What the engine printed before this go (the note on the position) is read first: the
    // record below takes over what is still due.
    Poll(0);
    const std::vector<std::string> words = Words(wordsText);
    GoRecord go;
    go.line = wordsText;
    go.hasPosition = havePosition_;
    go.root = board_;
    go.game = game_;
    if (havePosition_) go.legal = board_.Legal();
    go.afterIllegalMove = afterIllegalMove_;
    go.positionBlanks = positionBlanks_;
    go.fiftyDraw = havePosition_ && game_.fiftyDraw;
    go.noteExpected = noteExpected_;
    noteExpected_ = false;
    long long wtime = -1, btime = -1;
    bool searchmoves = false;
    std::vector<PlainMove> allowed;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      long long value = -1;
      const bool number = i + 1 < words.size() && ReadInteger(words[i + 1], &value);
      if (searchmoves) {
        PlainMove m;
        if (havePosition_ && fuzz::FindMove(go.legal, w, &m)) allowed.push_back(m);
        continue;
      }
      if (w == "infinite") go.infinite = true;
      if (w == "ponder") go.ponder = true;
      if (w == "searchmoves") searchmoves = true;
      if (!number) continue;
      if (w == "movetime") go.movetime = value;
      if (w == "depth") go.depth = value;
      if (w == "nodes") go.nodes = value;
      if (w == "wtime") wtime = value;
      if (w == "btime") btime = value;
    }
    go.allowed = allowed;
    go.ownClock = board_.Side() == White ? wtime : btime;
    ReleaseRunning();
    Send(Join(words));
    go.sent = go.timedFrom = Clock::now();
    goes_.push_back(go);
  }

  void IsReady() {
    bool searching = false;
    for (const GoRecord& go : goes_) searching = searching || !go.stopped;
    Send(Join({"isready"}));
    readies_.push_back({Clock::now(), searching && lightSinceGo_});
  }

  bool WaitReady(int timeoutMs = ReadyTimeoutMs) {
    if (readies_.empty()) IsReady();
    const auto start = Clock::now();
    while (!readies_.empty()) {
      if (MsSince(start) > timeoutMs) {
        Fail(firstWord_.empty() || firstWord_ == "uci" ? "no readyok for isready"
                                                       : "no readyok when the first word was `" + firstWord_ + "`",
             "none within " + std::to_string(timeoutMs) + " ms");
        aborted_ = true;
        return false;
      }
      if (!Poll(5)) return false;
    }
    return true;
  }

  bool WaitUciok() {
    const auto start = Clock::now();
    while (pendingUci_ > 0) {
      if (MsSince(start) > HandshakeTimeoutMs) {
        Fail(firstWord_.empty() || firstWord_ == "uci" ? "no uciok for uci"
                                                       : "no uciok when the first word was `" + firstWord_ + "`",
             "none within " + std::to_string(HandshakeTimeoutMs) + " ms");
        aborted_ = true;
        return false;
      }
      if (!Poll(5)) return false;
    }
    return true;
  }

  // The time by which the front go must have answered, or -1 while it waits for a word.
  int64_t DueMs(const GoRecord& go) const {
    if (go.stopped) return AfterStopTimeoutMs;
    if ((go.infinite || go.ponder) && !go.ponderHit && !go.released) return -1;
    if (!go.hasPosition || go.legal.empty()) return DepthSearchMs;
    int64_t due = LLONG_MAX;
    if (go.movetime >= 0) due = std::min<int64_t>(due, go.movetime + slackMs_);
    if (go.ownClock >= 0) due = std::min<int64_t>(due, go.ownClock + slackMs_);
    if (go.depth > 0) due = std::min<int64_t>(due, DepthSearchMs);
    if (go.nodes > 0) due = std::min<int64_t>(due, NodeSearchMs);
    return due == LLONG_MAX ? DepthSearchMs : due;
  }

  // Waits until every go has its bestmove. A search that overstays its limits by a second is
  // reported and stopped; no bestmove after that ends the session.
  bool WaitBestmoves() {
    while (!goes_.empty() && !aborted_) {
      GoRecord& go = goes_.front();
      const int64_t due = DueMs(go);
      if (due < 0) {
        Fail("the client waited on a search that waits for stop", go.line);  // the harness's own fault
        return false;
      }
      const int64_t waited = go.stopped ? MsSince(go.stopSent) : MsSince(go.timedFrom);
      if (go.stopped && waited > due) {
        Fail("no bestmove after stop", go.line);
        aborted_ = true;
        return false;
      }
      if (!go.stopped && waited > due + 1000) {
        Fail(LimitKind(go) + ": no bestmove a second after its limit", std::to_string(waited) + " ms for " + go.line);
        go.forcedStop = true;
        Stop();
        continue;
      }
      if (!Poll(2)) return false;
    }
    return !aborted_;
  }

  static std::string LimitKind(const GoRecord& go) {
    if (go.ponder) return "go ponder after ponderhit";
    if (go.movetime >= 0) return "go movetime";
    if (go.ownClock >= 0) return "go with a clock";
    if (go.nodes > 0 && go.depth > 0) return "go depth and nodes";
    if (go.nodes > 0) return "go nodes";
    if (go.depth > 0) return "go depth";
    return "go";
  }

  // ---- a random session ---------------------------------------------------------------------

  void Handshake(bool forced) {
    const uint64_t pick = Below(100);
    if (pick < 50 || (pick >= 90 && !forced)) {
      firstWord_ = "uci";
    } else if (pick < 65) {
      firstWord_ = "setoption";  // as Scid does: options and isready before uci
      SetRandomOption(true);
      WaitReady(HandshakeTimeoutMs);
    } else if (pick < 75) {
      firstWord_ = "isready";
      WaitReady(HandshakeTimeoutMs);
    } else if (pick < 80) {
      firstWord_ = "debug";
      Send(Join({"debug", Chance(50) ? "off" : "on"}));
      WaitReady(HandshakeTimeoutMs);
    } else if (pick < 85) {
      firstWord_ = "ucinewgame";
      Send(Join({"ucinewgame"}));
      WaitReady(HandshakeTimeoutMs);
    } else if (pick < 90) {
      firstWord_ = "position";
      GameLine line;
      SendPosition(line, -1, "", {});
      WaitReady(HandshakeTimeoutMs);
    } else {
      firstWord_ = "isready";  // "quillo --uci" and no uci at all
      WaitReady(HandshakeTimeoutMs);
      return;
    }
    if (aborted_) return;
    Send(Join({"uci"}));
    ++pendingUci_;
    WaitUciok();
  }

  // A setoption line: a valid option (odd case, odd blanks) or an unknown name or a bad value.
  // A valid one, while the engine is idle and has declared the option, is watched for an info
  // string that rejects it until readyok.
  void SetRandomOption(bool beforeUci) {
    const OptionCase& option = Options[Below(std::size(Options))];
    std::string name = option.name;
    if (Chance(30)) {
      name = Lower(name);
      if (Chance(50)) {
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    bool oddCase = name != option.name;
    std::vector<std::string> words = {"setoption", "name"};
    for (const std::string& w : Words(name)) words.push_back(w);
    bool valid = false;
    const uint64_t kind = Below(100);
    if (kind < 12) {
      static const char* const Unknown[] = {"Foo", "Hashes", "Own Book", "Threadz", "UCI_Elo_Nonsense"};
      words = {"setoption", "name", Unknown[Below(std::size(Unknown))], "value", "1"};
    } else if (kind < 22 && std::strcmp(option.type, "button") != 0) {
      static const char* const BadValues[] = {"abc", "-5", "maybe", "1e9x"};
      words.push_back("value");
      words.push_back(BadValues[Below(std::size(BadValues))]);
    } else if (kind < 25) {
      words = {"setoption", Chance(50) ? "name" : "value"};  // no name at all
    } else {
      valid = true;
      if (std::strcmp(option.type, "spin") == 0) {
        words.push_back("value");
        words.push_back(std::to_string(option.low + static_cast<int>(Below(option.high - option.low + 1))));
      } else if (std::strcmp(option.type, "check") == 0) {
        std::string value = Chance(50) ? "true" : "false";
        if (Chance(25)) {
          for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          oddCase = true;
        }
        words.push_back("value");
        words.push_back(value);
      }
    }
    const std::string line = Join(words);
    Send(line);
    // Without the uci answer the client does not know what is offered; an option not offered is
    // reported once by the option check instead.
    optionWatch_ = valid && !beforeUci && goes_.empty() && declared_.count(Lower(option.name)) > 0;
    if (optionWatch_) {
      optionName_ = option.name;
      const std::string odd = oddCase && oddBlanks_ ? " (odd case, tabs or runs of spaces)"
                              : oddCase             ? " (odd case)"
                              : oddBlanks_          ? " (tabs or runs of spaces)"
                                                    : "";
      optionKind_ = std::string("a valid setoption refused: ") + option.name + odd;
      optionLine_ = line.substr(0, line.size() - 1);
    }
    IsReady();
  }

  // A legal or illegal position, sometimes after ucinewgame.
  void RandomPosition() {
    if (Chance(20)) Send(Join({"ucinewgame"}));
    if (Chance(8)) return SendBadFen();
    GameLine line;
    if (Chance(45)) {
      const FenCase& c = GoodFens[Below(std::size(GoodFens))];
      line.fromFen = true;
      line.fen = c.fen;
      line.fiftyDraw = c.fiftyDraw;
      if (!c.fiftyDraw || Chance(30)) RandomMoves(line, static_cast<int>(Below(7)));
    } else if (Chance(75)) {  // else the start position itself, where the book answers
      RandomMoves(line, static_cast<int>(Below(13)));
    }
    if (Chance(18)) {
      // An illegal word among the moves: the position before it stands.
      const int at = static_cast<int>(Below(line.moves.size() + 1));
      GameLine prefix = line;
      prefix.moves.resize(static_cast<size_t>(at));
      const UciBoard board = BoardOf(prefix);
      std::string bad = IllegalWord(board);
      std::vector<std::string> after(line.moves.begin() + at, line.moves.end());
      if (after.size() > 3) after.resize(3);
      SendPosition(line, at, bad, after);
      return;
    }
    SendPosition(line, -1, "", {});
  }

  // A word that is no legal move of board (a move shape, sometimes not even that).
  std::string IllegalWord(const UciBoard& board) {
    const std::vector<PlainMove> legal = board.Legal();
    static const char* const Junk[] = {"e9e4", "xyz", "e2", "e7e8k", "O-O", "Nf3", "a1a1"};
    if (Chance(25)) return Junk[Below(std::size(Junk))];
    for (int tries = 0; tries < 100; ++tries) {
      PlainMove m{static_cast<int>(Below(64)), static_cast<int>(Below(64)), 0};
      // Not from a king: an engine may read a king's step onto its own rook as castling.
      if (m.from == m.to || board.box.PieceAt(m.from) == WhiteKing || board.box.PieceAt(m.from) == BlackKing) continue;
      const std::string text = fuzz::MoveText(m);
      PlainMove found;
      bool promotionOf = false;  // "a7a8" when "a7a8q" is legal: an engine may read it as a queen
      for (const PlainMove& l : legal) promotionOf = promotionOf || (l.from == m.from && l.to == m.to);
      if (!fuzz::FindMove(legal, text, &found) && !promotionOf) return text;
    }
    return "e9e4";
  }

  // Random go words for the current position.
  std::string RandomGoWords(int mode) {  // mode: 0 timed, 1 infinite, 2 ponder
    std::vector<std::vector<std::string>> groups;
    auto clock = [&]() {
      groups.push_back({"wtime", std::to_string(100 + Below(4900))});
      groups.push_back({"btime", std::to_string(100 + Below(4900))});
      if (Chance(50)) {
        groups.push_back({"winc", std::to_string(Below(101))});
        groups.push_back({"binc", std::to_string(Below(101))});
      }
      if (Chance(30)) groups.push_back({"movestogo", std::to_string(1 + Below(40))});
    };
    if (mode == 1) {
      groups.push_back({"infinite"});
    } else {
      if (mode == 2) groups.push_back({"ponder"});
      // One limit, or two different ones (ponder: the clock or movetime).
      std::vector<uint64_t> limits = {Below(mode == 2 ? 2 : 4)};
      if (mode == 0 && Chance(50)) limits.push_back((limits[0] + 1 + Below(3)) % 4);
      for (const uint64_t limit : limits) {
        switch (limit) {
          case 0: clock(); break;
          case 1: groups.push_back({"movetime", std::to_string(10 + Below(191))}); break;
          case 2: groups.push_back({"depth", std::to_string(1 + Below(6))}); break;
          default: groups.push_back({"nodes", std::to_string(1000 + Below(49001))}); break;
        }
      }
    }
    if (Chance(30)) std::shuffle(groups.begin(), groups.end(), rng_);
    std::string text = "go";
    for (const auto& group : groups) {
      for (const std::string& w : group) text += " " + w;
    }
    if (Chance(15) && havePosition_) {
      const std::vector<PlainMove> legal = board_.Legal();
      text += " searchmoves";
      const int n = 1 + static_cast<int>(Below(3));
      for (int i = 0; i < n && !legal.empty(); ++i) text += " " + fuzz::MoveText(legal[Below(legal.size())]);
      if (legal.empty() || Chance(20)) text += " " + IllegalWord(board_);
    }
    return text;
  }

  // A go and what a client does until its bestmove: isready meanwhile, stop or ponderhit for
  // infinite and ponder, sometimes a stop or a new position and go before the answer.
  void GoAndFollow(int mode) {
    SendGo(RandomGoWords(mode));
    lightSinceGo_ = true;
    if (Chance(20)) IsReady();
    if (mode != 0) {
      Pause(static_cast<int>(Below(200)));
      if (Chance(25)) IsReady();
      Pause(static_cast<int>(Below(60)));
      if (mode == 2 && Chance(55)) {
        Send(Join({"ponderhit"}));
        for (GoRecord& go : goes_) {
          if (go.ponder && !go.ponderHit) {
            go.ponderHit = go.released = true;
            go.timedFrom = Clock::now();
          }
        }
      } else {
        Stop();
      }
    } else if (Chance(12)) {
      Pause(static_cast<int>(Below(80)));
      Stop();
    } else if (Chance(8)) {
      // A new search without stop: the running one answers first.
      Pause(static_cast<int>(Below(40)));
      lightSinceGo_ = false;
      RandomPosition();
      SendGo(RandomGoWords(0));
    }
    lightSinceGo_ = false;
    WaitBestmoves();
    if (!readies_.empty()) WaitReady();
  }

  void Pause(int ms) {
    const auto start = Clock::now();
    while (MsSince(start) < ms && Poll(std::max<int>(1, ms - static_cast<int>(MsSince(start))))) {
    }
  }

  // The game goes on: the engine's move and a reply (its ponder move, or another), then a
  // search, or a ponder search on the predicted reply ended by ponderhit or stop.
  void ContinueGame() {
    if (!finished_.hasPosition || !lastBestLegal_ || finished_.game.moves.size() > 150) {
      RandomPosition();
      return GoAndFollow(0);
    }
    GameLine line = finished_.game;
    line.fiftyDraw = false;
    line.moves.push_back(lastBest_);
    UciBoard board = BoardOf(line);
    if (board.Legal().empty()) {
      RandomPosition();
      return GoAndFollow(0);
    }
    PlainMove predicted;
    const bool ponder = !lastPonder_.empty() && fuzz::FindMove(board.Legal(), lastPonder_, &predicted) && Chance(50);
    if (ponder) {
      line.moves.push_back(lastPonder_);
      SendPosition(line, -1, "", {});
      return GoAndFollow(2);
    }
    RandomMoves(line, 1);
    SendPosition(line, -1, "", {});
    GoAndFollow(0);
  }

  void RandomStep() {
    const uint64_t pick = Below(100);
    if (pick < 35) {
      RandomPosition();
      if (Chance(30)) IsReady();
      GoAndFollow(Chance(70) ? 0 : (Chance(50) ? 1 : 2));
    } else if (pick < 40) {
      // The start position, where a book holds a move: infinite still waits for stop.
      SendPosition(GameLine{}, -1, "", {});
      GoAndFollow(1);
    } else if (pick < 55) {
      ContinueGame();
    } else if (pick < 65) {
      SetRandomOption(false);
      WaitReady();
      optionWatch_ = false;
    } else if (pick < 70) {
      IsReady();
      WaitReady();
    } else if (pick < 76) {
      std::string junk = JunkLines[Below(std::size(JunkLines))];
      if (Chance(15)) junk = std::string(3000 + Below(3000), static_cast<char>('a' + Below(26)));
      Send(junk + "\n");
    } else if (pick < 80) {
      Stop();  // while idle: no bestmove may follow
    } else if (pick < 83) {
      Send(Join({"ponderhit"}));  // while idle: ignored
    } else {
      GoAndFollow(0);  // on whatever the engine holds now, no position included
    }
  }

  // The end: quit or the end of input, idle or during a search.
  void Finish() {
    const uint64_t pick = Below(100);
    const bool duringSearch = pick >= 40 && pick < 70;
    if (duringSearch) {
      if (!havePosition_) RandomPosition();
      SendGo(Chance(50) ? "go infinite" : "go movetime " + std::to_string(300 + Below(700)));
      Pause(static_cast<int>(Below(60)));
    }
    if (pick < 25 || (duringSearch && pick < 55)) {
      Send(Join({"quit"}));
      quitSent_ = true;
      ReleaseRunning();
      engine_.CloseInput();
      return WaitExit(duringSearch ? "quit during a search" : "quit");
    }
    if (pick >= 90) {
      static const char* const Cut[] = {"position startpos mo", "setoption name Ha", "debug o"};
      Send(Cut[Below(std::size(Cut))]);  // the input ends inside a line
    }
    quitSent_ = true;
    ReleaseRunning();
    engine_.CloseInput();
    WaitExit(duringSearch ? "the end of input during a search" : "the end of input");
  }

  void WaitExit(const std::string& what) {
    const auto start = Clock::now();
    bool late = false;
    for (;;) {
      int status = 0;
      if (engine_.Ended(&status)) {
        Poll(0);
        if (!WIFEXITED(status)) {
          Fail("the engine died by a signal", "signal " + std::to_string(WTERMSIG(status)) + " after " + what);
        } else if (WEXITSTATUS(status) != 0) {
          Fail("the engine exited with a non-zero status", "status " + std::to_string(WEXITSTATUS(status)));
        }
        break;
      }
      if (!late && MsSince(start) > QuitMs + slackMs_) {
        late = true;
        Fail(what + " did not end the engine within " + std::to_string(QuitMs + slackMs_) + " ms", "");
      }
      if (MsSince(start) > ExitTimeoutMs) {
        Fail(what + " did not end the engine at all", "killed after " + std::to_string(ExitTimeoutMs) + " ms");
        kill(engine_.pid, SIGKILL);
        waitpid(engine_.pid, &status, 0);
        engine_.pid = -1;
        break;
      }
      engine_.Pump(5);
      while (!engine_.lines.empty()) {
        const std::string line = engine_.lines.front().text;
        engine_.lines.pop_front();
        Note('<', line);
        Consume(line);
      }
    }
    if (late) Note('#', "exited after " + std::to_string(MsSince(start)) + " ms");
  }

  void CheckStandardError() {
    std::ifstream err(dir_ + "/stderr.txt");
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    if (text.find("Sanitizer") != std::string::npos || text.find("runtime error") != std::string::npos) {
      Fail("sanitizer report on standard error", text.substr(0, 200));
    }
  }
};

struct Settings {
  std::string engine;
  std::string work;
  std::string book;
  long sessions = 100;
  long positions = 200;
  long maxSeconds = 0;  // 0 = no limit
  uint64_t seed = 1;
  int slackMs = 100;
  bool verbose = false;
  bool timing = false;
};

std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

void RemoveTree(const std::string& dir) {
  const std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
}

// The FENs of the lists must read as the lists say, or the checks would be wrong.
bool CheckFenLists() {
  UciBoard board;
  for (const FenCase& c : GoodFens) {
    if (!fuzz::ReadFen(c.fen, &board)) {
      std::fprintf(stderr, "quillo-uci-client: good FEN refused by its reader: %s\n", c.fen);
      return false;
    }
  }
  for (const char* fen : BadFens) {
    if (fuzz::ReadFen(fen, &board)) {
      std::fprintf(stderr, "quillo-uci-client: bad FEN read by its reader: %s\n", fen);
      return false;
    }
  }
  return true;
}

int RunSessions(const Settings& settings) {
  const auto start = Clock::now();
  std::map<std::string, std::pair<long, std::string>> kinds;  // kind -> sessions, first example
  std::vector<std::string> order;
  long failed = 0, run = 0;
  for (long i = 0; i < settings.sessions; ++i) {
    if (settings.maxSeconds > 0 && MsSince(start) > settings.maxSeconds * 1000) break;
    const std::string dir = settings.work + "/session-" + std::to_string(i);
    mkdir(dir.c_str(), 0755);
    UciSession session(settings.seed * 1000003u + static_cast<uint64_t>(i), dir, settings.slackMs, settings.book,
                       settings.verbose);
    session.RunRandom(settings.engine);
    ++run;
    if (!session.failures().empty()) {
      ++failed;
      const std::string failDir = settings.work + "/failures";
      mkdir(failDir.c_str(), 0755);
      const std::string base = failDir + "/seed" + std::to_string(settings.seed) + "-session" + std::to_string(i);
      std::ofstream(base + ".in", std::ios::binary) << session.Input();
      std::ofstream(base + ".out", std::ios::binary) << session.Output();
      std::ofstream(base + ".log", std::ios::binary) << session.Transcript();
      std::ifstream err(dir + "/stderr.txt");
      std::ofstream(base + ".err", std::ios::binary) << err.rdbuf();
      std::printf("session %ld (seed %llu) FAILED (input in %s.in, transcript in %s.log):\n", i,
                  static_cast<unsigned long long>(settings.seed), base.c_str(), base.c_str());
      for (const Failure& f : session.failures()) {
        std::printf("  %s: %s%s\n", f.kind.c_str(), f.example.c_str(),
                    f.count > 1 ? (" (" + std::to_string(f.count) + " times)").c_str() : "");
        auto& entry = kinds[f.kind];
        if (entry.first++ == 0) {
          entry.second = "session " + std::to_string(i) + ": " + f.example;
          order.push_back(f.kind);
        }
      }
    }
    RemoveTree(dir);
  }
  if (!order.empty()) {
    std::printf("\nfailures by kind (sessions, first example):\n");
    for (const std::string& kind : order) {
      std::printf("  %3ld  %s\n       %s\n", kinds[kind].first, kind.c_str(), kinds[kind].second.c_str());
    }
  }
  std::printf("uci client: %ld sessions, %ld failures, %.1f s (seed %llu)\n", run, failed, MsSince(start) / 1000.0,
              static_cast<unsigned long long>(settings.seed));
  return failed == 0 && run > 0 ? 0 : 1;
}

// ---- the timing benchmark -------------------------------------------------------------------

int64_t Percentile(std::vector<int64_t> values, int percent) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, (values.size() * static_cast<size_t>(percent) + 99) / 100 - 1);
  return values[percent == 0 ? 0 : at];
}

int RunTiming(const Settings& settings) {
  const auto start = Clock::now();
  const std::string dir = settings.work + "/timing";
  mkdir(dir.c_str(), 0755);
  UciSession session(settings.seed, dir, settings.slackMs, "", settings.verbose);
  session.SetPlain();
  if (!session.Start(settings.engine, "") || !session.OpenForTiming()) {
    std::printf("uci timing: the engine did not answer uci and isready\n");
    return 1;
  }
  // Positions: random games from the start position and from the good FENs (the book is off).
  std::vector<GameLine> lines;
  while (static_cast<long>(lines.size()) < settings.positions) {
    GameLine line;
    if (lines.size() % 8 == 7) {
      const FenCase& c = GoodFens[session.Below(std::size(GoodFens))];
      line.fromFen = true;
      line.fen = c.fen;
      session.RandomMoves(line, static_cast<int>(session.Below(6)));
    } else {
      session.RandomMoves(line, 4 + static_cast<int>(session.Below(60)));
    }
    if (UciSession::BoardOf(line).Legal().size() > 1) lines.push_back(line);
  }
  std::vector<int64_t> overrun, moveTime, clockUsed, nodes, nodesTime;
  long lostOnTime = 0, nodesStopped = 0, noNodes = 0, moveTimeStopped = 0;
  // How long each search may run before the client stops it.
  const int MoveTimeCapMs = 2000, ClockCapMs = 3000, NodesCapMs = 1000;
  // Each search starts from ucinewgame and position, so that none reuses another's table.
  for (const GameLine& line : lines) {
    if (!session.SetUp(line)) break;
    const GoRecord* go = session.GoAndWait("go movetime 100", MoveTimeCapMs);
    if (go == nullptr) break;
    moveTime.push_back(go->elapsedMs);
    overrun.push_back(go->elapsedMs - 100);
    if (go->forcedStop) ++moveTimeStopped;
    const bool white = UciSession::BoardOf(line).Side() == White;
    if (!session.SetUp(line)) break;
    go = session.GoAndWait(white ? "go wtime 1000 winc 0" : "go btime 1000 binc 0", ClockCapMs);
    if (go == nullptr) break;
    clockUsed.push_back(go->elapsedMs);
    if (go->elapsedMs > 1000) ++lostOnTime;
    if (!session.SetUp(line)) break;
    go = session.GoAndWait("go nodes 20000", NodesCapMs);
    if (go == nullptr) break;
    if (go->forcedStop) {
      ++nodesStopped;
    } else if (go->lastNodes < 0) {
      ++noNodes;
    } else {
      nodesTime.push_back(go->elapsedMs);
      nodes.push_back(go->lastNodes);
    }
  }
  if (!session.aborted()) session.Quit();
  std::printf("uci timing: %zu of %zu positions (seed %llu), %.1f s\n", moveTime.size(), lines.size(),
              static_cast<unsigned long long>(settings.seed), MsSince(start) / 1000.0);
  std::printf("  go movetime 100: overrun past 100 ms: worst %lld ms, median %lld ms, 95th percentile %lld ms\n",
              static_cast<long long>(Percentile(overrun, 100)), static_cast<long long>(Percentile(overrun, 50)),
              static_cast<long long>(Percentile(overrun, 95)));
  if (moveTimeStopped > 0) {
    std::printf("  go movetime 100: %ld searches still running after %d ms (stopped by the client)\n", moveTimeStopped,
                MoveTimeCapMs);
  }
  std::printf(
      "  go wtime|btime 1000 winc|binc 0: time used: worst %lld ms, median %lld ms, shortest %lld ms; %ld over the "
      "clock\n",
      static_cast<long long>(Percentile(clockUsed, 100)), static_cast<long long>(Percentile(clockUsed, 50)),
      static_cast<long long>(Percentile(clockUsed, 0)), lostOnTime);
  if (!nodes.empty()) {
    std::printf(
        "  go nodes 20000: nodes in the last info line: median %lld, fewest %lld, most %lld (%+.1f%%); time median "
        "%lld ms, worst %lld ms\n",
        static_cast<long long>(Percentile(nodes, 50)), static_cast<long long>(Percentile(nodes, 0)),
        static_cast<long long>(Percentile(nodes, 100)), (Percentile(nodes, 100) - 20000) / 200.0,
        static_cast<long long>(Percentile(nodesTime, 50)), static_cast<long long>(Percentile(nodesTime, 100)));
  }
  if (nodesStopped > 0 || noNodes > 0) {
    std::printf(
        "  go nodes 20000: %ld searches still running after %d ms (stopped by the client), %ld answered without nodes "
        "in an info line\n",
        nodesStopped, NodesCapMs, noNodes);
  }
  if (!session.failures().empty()) {
    std::printf("  protocol faults seen meanwhile:\n");
    for (const Failure& f : session.failures())
      std::printf("    %s (%d times): %s\n", f.kind.c_str(), f.count, f.example.c_str());
    std::ofstream(dir + "/../timing.log", std::ios::binary) << session.Transcript();
  }
  RemoveTree(dir);
  return session.aborted() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--engine" && hasValue) {
      settings.engine = argv[++i];
    } else if (arg == "--work" && hasValue) {
      settings.work = argv[++i];
    } else if (arg == "--book" && hasValue) {
      settings.book = argv[++i];
    } else if (arg == "--sessions" && hasValue) {
      settings.sessions = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--positions" && hasValue) {
      settings.positions = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && hasValue) {
      settings.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--max-seconds" && hasValue) {
      settings.maxSeconds = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--slack" && hasValue) {
      settings.slackMs = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (arg == "--timing") {
      settings.timing = true;
    } else if (arg == "--verbose") {
      settings.verbose = true;
    } else {
      std::fprintf(stderr,
                   "usage: quillo-uci-client --engine PATH [--sessions N] [--seed S] [--work DIR] [--max-seconds T]\n"
                   "                         [--slack MS] [--book FILE] [--verbose]\n"
                   "       quillo-uci-client --timing --engine PATH [--positions N] [--seed S] [--work DIR]\n");
      return 2;
    }
  }
  if (settings.engine.empty()) {
    std::fprintf(stderr, "quillo-uci-client: --engine is required\n");
    return 2;
  }
  if (!CheckFenLists()) return 2;
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  settings.engine = Absolute(settings.engine);
  if (settings.book.empty()) {
    const std::string beside = settings.engine.substr(0, settings.engine.rfind('/') + 1) + "Quillo.book";
    if (access(beside.c_str(), R_OK) == 0) settings.book = beside;
  }
  // Without --work, a fresh directory under TMPDIR (removed at the end unless something failed).
  bool ownWork = false;
  if (settings.work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/quillo-uci-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("quillo-uci-client: work directory");
      return 2;
    }
    settings.work = pattern;
    ownWork = true;
  } else {
    mkdir(settings.work.c_str(), 0755);
    settings.work = Absolute(settings.work);
  }
  const int status = settings.timing ? RunTiming(settings) : RunSessions(settings);
  struct stat info;
  const bool kept = stat((settings.work + "/failures").c_str(), &info) == 0 ||
                    stat((settings.work + "/timing.log").c_str(), &info) == 0;
  if (ownWork && !kept) RemoveTree(settings.work);
  if (kept) std::printf("failed sessions and transcripts are kept in %s\n", settings.work.c_str());
  return status;
}
