// xboard stress driver: random sessions of both xboard modes (the default one and
// "quillo --extended") with the commands written in bursts at random moments: several commands
// in one write, words split across writes a few milliseconds apart, gaps while the engine thinks
// or ponders. Clocks are short, so that the engine's moves come within about 0.1 to 1.5 s.
//
// The driver keeps the interface's copy of the game on its own board (fuzz/mailbox.h: its own
// FEN reader and move generator, nothing of the engine's), and checks:
// - every "move X" is legal in the game as the driver knows it, a mate claimed after it is a
//   mate, and a result line printed instead of a move for a mate or stalemate has no legal move;
// - no answer (a move or a result line) comes after the engine has read a word that drops its
//   search (force, new, result, setboard, white, black, undo, remove, quit) unless a later "go"
//   or a move it answers started another; an answer the engine wrote before it could have read
//   that word (the pipe's stamps, see engine_pipe.h) is a move in flight, made on the board
//   before the word, as the engine made it;
// - "pong N" comes for every "ping N" (extended mode), in order, and after every answer to the
//   commands before the ping, before any answer to the commands after it;
// - "quit" ends the process within the quit limit (1 s), with status 0 and nothing from a
//   sanitizer on standard error; so does the end of input, counted from the last of the moves
//   the engine still owed then (the end of input drops no search);
// - an answer comes within 15 s of the "go" or move that asked for it.
//
// How words meet searches: the driver replays what it wrote against what the engine answered,
// with the engine's own rules (a word that drops a search drops it when read; any other word
// waits for the move; the words then run in order as if the engine had been idle). Which search
// an answer belongs to is decided by the stamps alone; to keep that decision unique the driver
// never writes a word that starts a search while a dropped search's last move could still be
// on its way: it first waits until the engine has read everything written so far.
//
//   quillo-xboard-stress --engine PATH [--sessions N] [--seed S] [--work DIR] [--max-seconds T]
//                        [--mode default|extended|both] [--quit-ms MS] [--no-queued-go] [--verbose]
//   quillo-xboard-stress --engine PATH --replay FILE.timed [--work DIR]
// --no-queued-go writes no "go" while a search runs (which makes the engine queue it behind
// the move): it leaves out the pattern of the engine's known fault, to look for others.
// A failed session leaves, under DIR/failures, its input (.in, to pipe into quillo), the input
// with the time of each write (.timed, which --replay writes again with the same timing and
// prints what the engine answers), the engine's output (.out), both interleaved with their
// times (.trace), its standard error (.err) and its Quillo.log (.log).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_pipe.h"
#include "mailbox.h"

namespace {

using fuzz::Clock;
using fuzz::EngineProcess;
using fuzz::FindMove;
using fuzz::Mailbox;
using fuzz::MoveText;
using fuzz::MsSince;
using fuzz::PlainMove;
using fuzz::StartsWith;

// Longest wait for an answer the engine owes (the clocks cap a move at 1.5 s, 4.5 s after a
// book move), and for the engine to read what it was sent.
constexpr int AnswerTimeoutMs = 15000;

// What a command does to the game and to a running search, by the engine's rules.
enum class Kind { Other, Go, New, Setboard, Force, White, Black, Undo, Remove, Analyze, Exit, MoveWord, Ping, Quit };

// Words that drop a search for the engine's own move as soon as they are read.
bool Abandons(Kind kind) {
  switch (kind) {
    case Kind::New:
    case Kind::Setboard:
    case Kind::Force:
    case Kind::White:
    case Kind::Black:
    case Kind::Undo:
    case Kind::Remove:
    case Kind::Quit: return true;
    default: return false;
  }
}

struct Op {
  Kind kind = Kind::Other;
  std::string text;  // as written, with its line feed
  std::string arg;   // the move word, the FEN, or the ping number
  uint64_t end = 0;  // input offset just past the blank after the command word: read, it acts
};

// An answer of the engine: its move, or a result line instead of one.
struct Answer {
  std::string move;      // empty for a result line
  std::string text;      // the line
  std::string trailing;  // the result line after the move, if any
  uint64_t inputRead;    // input surely read before it was written
  int64_t ms;
};

struct Pong {
  std::string label;
  size_t answersBefore;  // answers that came before it
};

// How many changes of side the engine's game record holds; the one after them makes the
// position it comes in the game's setup, which take-backs do not go behind.
constexpr size_t MaxSideSwitches = 64;

// The game as the interface knows it, and what the engine does next.
struct Game {
  // The positions from the last setup on, one more after each move; back() is now. A change of
  // side is made on the position it comes in, as the engine keeps it in its game record, so a
  // take-back to that position finds the side it was handed to.
  std::vector<Mailbox> boards;
  std::vector<size_t> switchPlies;  // where each change of side came: boards' index then
  bool answers = true;              // the engine answers the next move (waits for it or ponders)
  bool analyzing = false;
  bool thinking = false;  // a search for the engine's own move runs or is queued
  bool over = false;      // its last answer ended the game

  const Mailbox& Board() const { return boards.back(); }
  void SetUp(const Mailbox& board) {
    boards.assign(1, board);
    switchPlies.clear();
  }
  // "white" or "black": hands the move to side unless it has it or would take the other king.
  void SwitchSide(int side) {
    Mailbox board = Board();
    if (side == board.SideToMove() || !board.SwitchSide(side)) return;
    if (switchPlies.size() == MaxSideSwitches) {
      SetUp(board);
    } else {
      boards.back() = board;
      switchPlies.push_back(boards.size() - 1);
    }
  }
  // Takes back up to count moves, and the changes of side that came after the moves kept.
  void TakeBack(size_t count) {
    const size_t taken = std::min(count, boards.size() - 1);
    boards.resize(boards.size() - taken);
    while (!switchPlies.empty() && switchPlies.back() >= boards.size()) switchPlies.pop_back();
  }
};

// The board of a FEN of fuzz::ValidFens (main checks that each reads).
Mailbox BoardOf(const std::string& fen) { return *Mailbox::FromFen(fen); }

Mailbox StartBoard() { return BoardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"); }

std::string Escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n') {
      out += '\n';
    } else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

class Session {
 public:
  Session(uint64_t seed, std::string dir, bool extended, int quitMs, bool queuedGo, bool verbose)
      : rng_(seed),
        dir_(std::move(dir)),
        extended_(extended),
        quitMs_(quitMs),
        queuedGo_(queuedGo),
        verbose_(verbose) {}

  // Runs the session; returns an empty text on success, else the first fault found.
  std::string Run(const std::string& enginePath) {
    if (Chance(50)) CopyBook(enginePath);
    std::vector<std::string> args;
    if (extended_) args.push_back("--extended");
    engine_.writeTimeoutMs = AnswerTimeoutMs;
    if (!engine_.Start(enginePath, dir_, args)) return "cannot start the engine";
    std::string failure = Play();
    if (failure.empty()) failure = Ending();
    if (engine_.pid > 0) engine_.Wait(0);
    return failure;
  }

  bool Extended() const { return extended_; }
  std::string Input() const {
    std::string all;
    for (const auto& [ms, text] : writes_) all += text;
    return all;
  }
  // Every write with its time, and the end of input: what --replay reads.
  std::string Timed() const {
    std::string text = std::string("# quillo-xboard-stress session; args:") + (extended_ ? " --extended" : "") + "\n";
    for (const auto& [ms, chunk] : writes_) text += std::to_string(ms) + " write " + Escape(chunk) + "\n";
    if (closedMs_ >= 0) text += std::to_string(closedMs_) + " close\n";
    return text;
  }
  std::string Output() const { return engine_.allOutput; }
  std::string Trace() const { return trace_; }

 private:
  std::mt19937_64 rng_;
  std::string dir_;
  bool extended_;
  int quitMs_;
  bool queuedGo_;  // "go" also while a search runs (it waits for the move)
  bool verbose_;
  EngineProcess engine_;
  std::vector<Op> ops_;
  std::vector<Answer> answers_;
  std::vector<Pong> pongs_;
  std::vector<std::pair<int64_t, std::string>> writes_;
  int64_t closedMs_ = -1;
  std::string trace_;
  std::string lineFault_;
  std::string pending_;  // text of the ops not yet written
  int pings_ = 0;
  size_t replaySkip_ = SIZE_MAX;  // the answer the replay under way leaves out
  int64_t quitWrittenMs_ = -1;    // when "quit" or the end of input reached the engine

  uint64_t Below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }
  int64_t Now() const { return MsSince(engine_.started); }

  void CopyBook(const std::string& enginePath) {
    const size_t slash = enginePath.rfind('/');
    const std::string book =
        (slash == std::string::npos ? std::string(".") : enginePath.substr(0, slash)) + "/Quillo.book";
    std::ifstream from(book, std::ios::binary);
    if (!from) return;
    std::ofstream to(dir_ + "/Quillo.book", std::ios::binary);
    to << from.rdbuf();
  }

  void Note(const std::string& text) {
    trace_ += text;
    if (verbose_) std::fprintf(stderr, "%s", text.c_str());
  }

  // ---- output -------------------------------------------------------------------------------

  // Reads what the engine printed (waiting up to timeoutMs) into answers and pongs.
  void Collect(int timeoutMs) {
    engine_.Pump(timeoutMs);
    while (!engine_.lines.empty()) {
      const fuzz::OutputLine line = engine_.lines.front();
      engine_.lines.pop_front();
      char head[64];
      std::snprintf(head, sizeof head, "%6lld < [read>=%llu] ", static_cast<long long>(line.ms),
                    static_cast<unsigned long long>(line.inputRead));
      Note(head + line.text + "\n");
      if (StartsWith(line.text, "move ")) {
        answers_.push_back({line.text.substr(5), line.text, "", line.inputRead, line.ms});
      } else if (fuzz::IsTrailingResult(line.text)) {
        if (answers_.empty() || answers_.back().move.empty() || !answers_.back().trailing.empty()) {
          if (lineFault_.empty()) lineFault_ = "result line after no move of the engine's: " + line.text;
        } else {
          answers_.back().trailing = line.text;
        }
      } else if (fuzz::IsResultLine(line.text)) {
        answers_.push_back({"", line.text, "", line.inputRead, line.ms});
      } else if (StartsWith(line.text, "pong ")) {
        const std::string label = line.text.substr(5);
        if (lineFault_.empty() && label != std::to_string(pongs_.size() + 1)) {
          lineFault_ =
              "pong out of order: " + line.text + " where pong " + std::to_string(pongs_.size() + 1) + " was due";
        }
        pongs_.push_back({label, answers_.size()});
      } else if (StartsWith(line.text, "tellusererror Illegal position")) {
        if (lineFault_.empty()) lineFault_ = "a position the driver holds valid was refused: " + line.text;
      }
    }
  }

  // ---- the replay ---------------------------------------------------------------------------

  // An answer made on the game: a legal move, a true mate claim, a result line only where the
  // rules allow it.
  std::string TakeAnswer(Game& game, const Answer& answer) {
    game.thinking = false;
    game.answers = true;
    if (answer.move.empty()) {
      const bool noMoves =
          answer.text.find("mated 0") != std::string::npos || answer.text.find("(1)") != std::string::npos;
      if (noMoves && !game.Board().LegalMoves().empty())
        return "result line with legal moves on the board: " + answer.text;
      game.over = true;
      return "";
    }
    PlainMove move{};
    const std::vector<PlainMove> legalMoves = game.Board().LegalMoves();
    if (!FindMove(legalMoves, answer.move, &move)) {
      std::string legal;
      for (const PlainMove& m : legalMoves) legal += " " + MoveText(m);
      return "illegal engine move " + answer.move + " (legal:" + legal + ")";
    }
    Mailbox after = game.Board();
    after.Make(move);
    game.boards.push_back(after);
    game.over = !answer.trailing.empty();
    if (answer.trailing.find("mates 1") != std::string::npos && !after.LegalMoves().empty()) {
      return "mate claimed with legal moves on the board: " + answer.trailing;
    }
    return "";
  }

  // Runs op on game as the engine runs a word while no search of its own move is under way.
  std::string RunOp(Game& game, const Op& op, size_t answersTaken) {
    switch (op.kind) {
      case Kind::Go:
        game.thinking = true;
        game.answers = true;
        break;
      case Kind::New:
        game.SetUp(StartBoard());
        game.answers = true;
        game.over = false;
        break;
      case Kind::Setboard:
        game.SetUp(BoardOf(op.arg));
        game.answers = false;
        game.over = false;
        break;
      case Kind::Force: game.answers = false; break;
      case Kind::White:
      case Kind::Black: {
        game.answers = false;
        game.SwitchSide(op.kind == Kind::White ? White : Black);
        break;
      }
      case Kind::Undo:
        game.answers = false;
        game.TakeBack(1);
        break;
      case Kind::Remove:
        game.answers = true;
        game.TakeBack(2);
        break;
      case Kind::Analyze:
        game.analyzing = true;
        game.answers = false;
        break;
      case Kind::Exit:
        game.analyzing = false;
        game.answers = false;
        break;
      case Kind::MoveWord: {
        PlainMove move{};
        if (!FindMove(game.Board().LegalMoves(), op.arg, &move)) break;
        Mailbox after = game.Board();
        after.Make(move);
        game.boards.push_back(after);
        game.over = false;
        if (game.answers && !game.analyzing) game.thinking = true;
        break;
      }
      case Kind::Ping: {
        const size_t index = static_cast<size_t>(std::atoi(op.arg.c_str())) - 1;
        if (index >= pongs_.size()) break;
        // An answer left out of the replay (see Check) is left out of the count too.
        const size_t before = pongs_[index].answersBefore - (replaySkip_ < pongs_[index].answersBefore ? 1 : 0);
        if (before != answersTaken) {
          return "pong " + op.arg + " came after " + std::to_string(before) +
                 " answers of the engine where the commands before ping " + op.arg + " owed " +
                 std::to_string(answersTaken);
        }
        break;
      }
      default: break;
    }
    return "";
  }

  struct ReplayState {
    Game game;
    size_t blockedAt;  // the first command still waiting for the running search's move
    bool unproven;     // a search was taken as dropped before the engine surely read the word
    std::string fault;
    // The searches dropped: the word that dropped each, and the board it searched.
    std::vector<std::pair<size_t, Mailbox>> dropped;
  };

  // Replays every command written (and those about to be) against the answers so far, leaving
  // out the answer numbered skip (see Check).
  ReplayState Replay(size_t skip = SIZE_MAX) {
    ReplayState state{{}, ops_.size(), false, "", {}};
    replaySkip_ = skip;
    Game& game = state.game;
    game.SetUp(StartBoard());
    std::vector<const Answer*> answers;
    for (size_t k = 0; k < answers_.size(); ++k) {
      if (k != skip) answers.push_back(&answers_[k]);
    }
    const uint64_t proven = engine_.ProvenRead();
    size_t taken = 0;
    size_t i = 0;
    // The last word that dropped a search, for the report of an answer that came after it.
    const Op* lastDrop = nullptr;
    while (i < ops_.size()) {
      if (game.thinking) {
        size_t drop = i;
        while (drop < ops_.size() && !Abandons(ops_[drop].kind)) ++drop;
        const bool dropped = drop < ops_.size();
        // The next answer is this search's unless the engine wrote it after reading the word
        // that drops the search: then the search was dropped and the answer is another's.
        if (taken < answers.size() && !(dropped && answers[taken]->inputRead >= ops_[drop].end)) {
          state.fault = TakeAnswer(game, *answers[taken++]);
          if (!state.fault.empty()) return state;
          continue;
        }
        if (!dropped) {
          state.blockedAt = i;
          break;
        }
        if (proven < ops_[drop].end) state.unproven = true;
        lastDrop = &ops_[drop];
        state.dropped.push_back({drop, game.Board()});
        game.thinking = false;
      }
      if (Abandons(ops_[i].kind)) lastDrop = &ops_[i];
      state.fault = RunOp(game, ops_[i], taken);
      if (!state.fault.empty()) return state;
      ++i;
    }
    if (taken < answers.size() && game.thinking && state.blockedAt == ops_.size()) {
      state.fault = TakeAnswer(game, *answers[taken++]);
      if (!state.fault.empty()) return state;
    }
    if (taken < answers.size()) {
      const Answer& extra = *answers[taken];
      std::string fault =
          "the engine answered \"" + extra.text + "\" at " + std::to_string(extra.ms) + " ms with no search to answer";
      if (lastDrop != nullptr) {
        fault += ": it had read \"" + Escape(lastDrop->text) + "\" (input offset " + std::to_string(lastDrop->end) +
                 ") before writing it (read>=" + std::to_string(extra.inputRead) +
                 "), and no go or answered move came after";
      }
      state.fault = fault;
      return state;
    }
    // A pong may not come before the move of a search that its ping waits for.
    for (size_t p = 0; p < pongs_.size(); ++p) {
      size_t pingAt = ops_.size();
      for (size_t k = 0; k < ops_.size(); ++k) {
        if (ops_[k].kind == Kind::Ping && ops_[k].arg == std::to_string(p + 1)) pingAt = k;
      }
      if (pingAt >= state.blockedAt) {
        state.fault = "pong " + std::to_string(p + 1) + " came before the move its ping waits for";
        return state;
      }
    }
    return state;
  }

  // The first fault seen so far, or "". When the answers do not fit the commands, and would fit
  // with one of them left out that is a move of a search dropped by a word the engine had read
  // before writing it, that late move is named as the fault (the commands after the word then
  // make the rest look wrong: an illegal move, a pong after one move too many).
  std::string Check() {
    if (!lineFault_.empty()) return lineFault_;
    const ReplayState state = Replay();
    if (state.fault.empty()) return "";
    for (size_t k = 0; k < answers_.size(); ++k) {
      const ReplayState without = Replay(k);
      if (!without.fault.empty()) continue;
      const Answer& late = answers_[k];
      for (auto it = without.dropped.rbegin(); it != without.dropped.rend(); ++it) {
        const Op& drop = ops_[it->first];
        PlainMove move{};
        if (drop.end > late.inputRead) continue;
        if (!late.move.empty() && !FindMove(it->second.LegalMoves(), late.move, &move)) continue;
        return "the engine answered \"" + late.text + "\" at " + std::to_string(late.ms) +
               " ms for a search it had dropped: it had read \"" + Escape(drop.text) + "\" (input offset " +
               std::to_string(drop.end) + ") before writing it (read>=" + std::to_string(late.inputRead) +
               "); with that answer left out every other one fits" +
               (StartsWith(state.fault, "the engine answered") ? "" : " (as it is: " + state.fault + ")");
      }
    }
    return state.fault;
  }

  // ---- input --------------------------------------------------------------------------------

  // Queues op (its text, in the offsets the stream will give it).
  void Queue(Kind kind, const std::string& text, const std::string& arg = "") {
    Op op;
    op.kind = kind;
    op.text = text;
    op.arg = arg;
    const size_t blank = text.find_first_of(" \n");
    op.end = engine_.written + pending_.size() + (blank == std::string::npos ? text.size() : blank + 1);
    pending_ += text;
    ops_.push_back(op);
  }

  // Writes the queued text: in one write, or cut into pieces a few ms apart (words split too).
  bool Flush(bool split) {
    std::string text;
    text.swap(pending_);
    std::vector<size_t> cuts;
    if (split && text.size() > 1) {
      const int pieces = 1 + static_cast<int>(Below(3));
      for (int i = 0; i < pieces; ++i) cuts.push_back(1 + Below(text.size() - 1));
      std::sort(cuts.begin(), cuts.end());
    }
    cuts.push_back(text.size());
    size_t from = 0;
    for (size_t cut : cuts) {
      if (cut <= from) continue;
      if (from > 0) Wait(1 + static_cast<int>(Below(8)));
      if (!WriteRaw(text.substr(from, cut - from))) return false;
      from = cut;
    }
    return true;
  }

  bool WriteRaw(const std::string& chunk) {
    const int64_t ms = Now();
    writes_.push_back({ms, chunk});
    char head[64];
    std::snprintf(head, sizeof head, "%6lld > [offset %llu] ", static_cast<long long>(ms),
                  static_cast<unsigned long long>(engine_.written));
    Note(head + Escape(chunk) + "\n");
    return engine_.Write(chunk);
  }

  // Waits ms, reading the engine's output.
  void Wait(int ms) {
    const auto start = Clock::now();
    for (int64_t left = ms; left > 0; left = ms - MsSince(start))
      Collect(static_cast<int>(std::min<int64_t>(left, 20)));
    Collect(0);
  }

  // Waits until the engine has read everything written, and once more for what it wrote
  // meanwhile: from then on every dropped search is known to be dropped.
  std::string Settle() {
    const auto start = Clock::now();
    while (engine_.InputTaken() < engine_.written) {
      int status;
      if (engine_.Ended(&status)) return "the engine ended during the session";
      if (MsSince(start) > AnswerTimeoutMs) return "the engine stopped reading its input";
      Collect(1);
    }
    Collect(0);
    Collect(0);
    return "";
  }

  // ---- the words ----------------------------------------------------------------------------

  std::string Fen() { return fuzz::ValidFens[Below(std::size(fuzz::ValidFens))]; }

  // A clock under which the next move takes about 0.1 to 1.5 s (the budget is the clock less a
  // second over the moves per control, 40 unless a level says otherwise: levels below keep 40).
  std::string TimeCommand() {
    const int budgetMs = 100 + static_cast<int>(Below(1400));
    const int centiseconds = 100 + budgetMs * 40 / 10;
    return "time " + std::to_string(centiseconds) + (Chance(70) ? " otim " : "\notim ") + std::to_string(Below(30000)) +
           "\n";
  }

  std::string LevelCommand() {
    static const char* const Levels[] = {"40 5 0", "40 0:30 0", "40 1:30:00 0", "0 2 0", "40 1 1"};
    return std::string("level ") + Levels[Below(std::size(Levels))] + "\n";
  }

  // A coordinate word that is no legal move of the game now (nor a command word).
  std::string IllegalWord(const Game& game) {
    for (int tries = 0; tries < 50; ++tries) {
      std::string word = {static_cast<char>('a' + Below(8)), static_cast<char>('1' + Below(8)),
                          static_cast<char>('a' + Below(8)), static_cast<char>('1' + Below(8))};
      if (Chance(15)) word += "qnrb"[Below(4)];
      PlainMove move{};
      if (!FindMove(game.Board().LegalMoves(), word, &move)) return word;
    }
    return "a1a1";
  }

  // Queues the words of a drop: one of the words that stop a search.
  void QueueDrop() {
    switch (Below(9)) {
      case 0: Queue(Kind::New, "new\n"); break;
      case 1: Queue(Kind::New, "result 1-0 {White mates}\n"); break;
      case 2: {
        const std::string fen = Fen();
        Queue(Kind::Setboard, "setboard " + fen + "\n", fen);
        break;
      }
      case 3: Queue(Kind::White, "white\n"); break;
      case 4: Queue(Kind::Black, "black\n"); break;
      case 5: Queue(Kind::Undo, "undo\n"); break;
      case 6: Queue(Kind::Remove, "remove\n"); break;
      default: Queue(Kind::Force, "force\n"); break;
    }
  }

  // A word that changes nothing of the game: clocks, pondering, thinking output, ping, depth
  // and time limits, move now (the extended words are ignored words in the default mode).
  void QueueQuiet() {
    switch (Below(10)) {
      case 0:
      case 1: Queue(Kind::Other, TimeCommand()); break;
      case 2: Queue(Kind::Other, LevelCommand()); break;
      case 3: Queue(Kind::Other, Chance(60) ? "hard\n" : "easy\n"); break;
      case 4: Queue(Kind::Other, Chance(50) ? "post\n" : "nopost\n"); break;
      case 5: Queue(Kind::Other, "?\n"); break;
      case 6: Queue(Kind::Other, Chance(50) ? "st 1\n" : "sd " + std::to_string(Below(6)) + "\n"); break;
      default:
        if (extended_) {
          ++pings_;
          Queue(Kind::Ping, "ping " + std::to_string(pings_) + "\n", std::to_string(pings_));
        } else {
          Queue(Kind::Other, "ping 1\n");
        }
        break;
    }
  }

  // Queues a word that may start a search (go, or a move the engine answers): first, when a
  // dropped search's move could still be on its way, everything queued goes out and the engine
  // reads it (see the top of the file).
  std::string QueueStarter(bool go) {
    ReplayState state = Replay();
    if (!state.fault.empty()) return Check();
    if (state.unproven) {
      if (!Flush(false)) return "the engine stopped reading its input";
      const std::string failure = Settle();
      if (!failure.empty()) return failure;
      state = Replay();
      if (!state.fault.empty()) return Check();
    }
    if (go) {
      if (queuedGo_ || !state.game.thinking) Queue(Kind::Go, "go\n");
      return "";
    }
    const std::vector<PlainMove> legal = state.game.Board().LegalMoves();
    if (legal.empty() || state.game.thinking) return "";
    const std::string word = MoveText(legal[Below(legal.size())]);
    Queue(Kind::MoveWord, word + "\n", word);
    return "";
  }

  // One burst of one to five commands, chosen by the state of the game.
  std::string QueueBurst() {
    const int count = 1 + static_cast<int>(Below(5));
    for (int n = 0; n < count; ++n) {
      const ReplayState state = Replay();
      if (!state.fault.empty()) return Check();
      const Game& game = state.game;
      const uint64_t pick = Below(100);
      std::string failure;
      if (game.over && pick < 60) {
        QueueDrop();
      } else if (pick < 22) {
        if (game.thinking) {
          QueueQuiet();
        } else if (game.answers && !game.analyzing) {
          failure = QueueStarter(false);
        } else {
          // Recorded only: no search starts.
          const std::vector<PlainMove> legal = game.Board().LegalMoves();
          if (!legal.empty()) {
            const std::string word = MoveText(legal[Below(legal.size())]);
            Queue(Kind::MoveWord, word + "\n", word);
          }
        }
      } else if (pick < 27) {
        // Refused with "Illegal move"; while a search runs it waits for the move and is judged
        // on the board after it, so only then.
        if (!game.thinking) {
          const std::string word = IllegalWord(game);
          Queue(Kind::MoveWord, word + "\n", word);
        }
      } else if (pick < 45) {
        if (!game.analyzing) failure = QueueStarter(true);
      } else if (pick < 65) {
        QueueDrop();
      } else if (pick < 88) {
        QueueQuiet();
      } else if (pick < 94) {
        if (extended_) {
          if (game.analyzing && Chance(60)) {
            Queue(Kind::Other, AnalysisWord(game));
          } else if (game.analyzing) {
            Queue(Kind::Exit, "exit\n");
          } else {
            Queue(Kind::Analyze, "analyze\n");
          }
        } else {
          Queue(Kind::Other, Chance(50) ? "analyze\n" : "exit\n");
        }
      } else {
        Queue(Kind::Other, "otim " + std::to_string(Below(20000)) + "\n");
      }
      if (!failure.empty()) return failure;
    }
    return "";
  }

  // A word for a running analysis: the ones it answers beside the search, or one that changes
  // the moves or lines it searches (and restarts it).
  std::string AnalysisWord(const Game& game) {
    switch (Below(8)) {
      case 0: return "bk\n";
      case 1: return "hint\n";
      case 2: return "option MultiPV=" + std::to_string(1 + Below(4)) + "\n";
      case 3: return Chance(50) ? "include all\n" : "exclude all\n";
      case 4: {
        const std::vector<PlainMove> legal = game.Board().LegalMoves();
        if (legal.empty()) return ".\n";
        return std::string(Chance(70) ? "exclude " : "include ") + MoveText(legal[Below(legal.size())]) + "\n";
      }
      default: return ".\n";
    }
  }

  // The pattern that let a queued "go" run past a "force" read with it: a search, a wait, then
  // "go" and a word that drops it in one write.
  std::string QueueGoThenDrop() {
    std::string failure = QueueStarter(true);
    if (!failure.empty()) return failure;
    if (!Flush(false)) return "the engine stopped reading its input";
    Wait(100 + static_cast<int>(Below(700)));
    if (queuedGo_) Queue(Kind::Go, "go\n");
    if (Chance(60)) {
      Queue(Kind::Force, "force\n");
    } else {
      QueueDrop();
    }
    return "";
  }

  // ---- the session --------------------------------------------------------------------------

  std::string Play() {
    Queue(Kind::Other, Chance(50) ? "xboard\nprotover 2\n" : "xboard\n");
    if (extended_ && Chance(50)) Queue(Kind::Other, "accepted ping\naccepted myname\n");
    Queue(Kind::Other, TimeCommand());
    if (Chance(60)) {
      Queue(Kind::New, "new\n");
    } else {
      const std::string fen = Fen();
      Queue(Kind::Setboard, "setboard " + fen + "\n", fen);
    }
    if (!Flush(false)) return "the engine stopped reading its input";
    const int64_t length = 1000 + static_cast<int64_t>(Below(5000));
    while (Now() < length) {
      std::string failure;
      const uint64_t pick = Below(100);
      if (pick < 3) return Finish(true);  // "quit" at any moment, also mid-think
      if (pick < 5) return Finish(false);
      if (pick < 15) {
        failure = QueueGoThenDrop();
      } else if (pick < 18) {
        return queuedGo_ ? FinishGoQuit() : Finish(true);
      } else {
        failure = QueueBurst();
      }
      if (!failure.empty()) return failure;
      if (!Flush(Chance(30))) return "the engine stopped reading its input";
      failure = Check();
      if (!failure.empty()) return failure;
      // A gap: thinking, pondering, or the answer awaited.
      if (Replay().game.thinking && Chance(40)) {
        failure = AwaitAnswer();
      } else {
        Wait(static_cast<int>(Below(Chance(50) ? 150 : 900)));
      }
      if (failure.empty()) failure = Check();
      if (!failure.empty()) return failure;
      int status;
      if (engine_.Ended(&status)) return "the engine ended during the session";
    }
    return Finish(Chance(70));
  }

  // Waits for the answer the engine owes now.
  std::string AwaitAnswer() {
    const auto start = Clock::now();
    const size_t before = answers_.size();
    while (MsSince(start) < AnswerTimeoutMs) {
      Wait(10);
      if (answers_.size() > before) return "";
      const ReplayState state = Replay();
      if (!state.fault.empty()) return Check();
      if (!state.game.thinking) return "";
    }
    return "no answer within " + std::to_string(AnswerTimeoutMs / 1000) + " s of the go or move that asked for one";
  }

  // "quit" (whole or cut into pieces) or the end of input, at once after the last burst.
  std::string Finish(bool quit) {
    if (quit) {
      Queue(Kind::Quit, Chance(80) ? "quit\n" : "quitting\n");
      if (!Flush(Chance(30))) return "the engine stopped reading its input";
      quitWrittenMs_ = Now();
    } else {
      if (Chance(30)) Queue(Kind::Other, "time 2");  // the end of input inside a command
      if (!Flush(false)) return "the engine stopped reading its input";
      engine_.CloseInput();
      closedMs_ = Now();
      Note(std::to_string(closedMs_) + " > [end of input]\n");
      quitWrittenMs_ = closedMs_;
    }
    return "";
  }

  // A search, then "g", "o" and "quit" a few ms apart (the word "go" read in pieces).
  std::string FinishGoQuit() {
    std::string failure = QueueStarter(true);
    if (!failure.empty()) return failure;
    if (!Flush(false)) return "the engine stopped reading its input";
    Wait(static_cast<int>(Below(300)));
    // "go" and "quit" with a line feed or a blank between, written as "g", "o" and the rest.
    Queue(Kind::Go, Chance(50) ? "go\n" : "go ");
    Queue(Kind::Quit, "quit\n");
    std::string text;
    text.swap(pending_);
    const size_t second = Chance(50) ? 2 : 3;
    const std::string stopped = "the engine stopped reading its input";
    if (!WriteRaw(text.substr(0, 1))) return stopped;
    Wait(1 + static_cast<int>(Below(6)));
    if (!WriteRaw(text.substr(1, second - 1))) return stopped;
    Wait(1 + static_cast<int>(Below(6)));
    if (!WriteRaw(text.substr(second))) return stopped;
    quitWrittenMs_ = Now();
    return "";
  }

  // After "quit" or the end of input: the process ends within the quit limit, with status 0,
  // without a sanitizer report; the answers and pongs it printed meanwhile are checked. The end
  // of input drops no search: the engine first makes the moves it still owes (each within the
  // answer limit, the words read before the end running in their order), and the quit limit
  // counts from the last of them.
  std::string Ending() {
    if (quitWrittenMs_ < 0) return "the session ended without quit";
    if (closedMs_ >= 0) {
      for (;;) {
        const ReplayState state = Replay();
        if (!state.fault.empty()) return Check();
        if (!state.game.thinking) break;
        const std::string failure = AwaitAnswer();
        if (!failure.empty()) return failure;
      }
      if (!answers_.empty()) quitWrittenMs_ = std::max(closedMs_, answers_.back().ms);
    }
    int status = 0;
    bool ended = false;
    while (Now() - quitWrittenMs_ <= quitMs_) {
      Collect(5);
      if ((ended = engine_.Ended(&status))) break;
    }
    if (!ended) {
      const int64_t late = Now() - quitWrittenMs_;
      engine_.CloseInput();
      status = engine_.Wait(AnswerTimeoutMs);
      return std::string("the engine had not ended ") + std::to_string(late) + " ms after " +
             (closedMs_ >= 0 ? "the end of its input" : "quit") +
             (status == -1 ? " (nor 15 s later: killed)" : " (it ended once its input was closed)");
    }
    for (int i = 0; i < 3; ++i) Collect(0);
    Note(std::to_string(Now()) + " = exit\n");
    const std::string fault = Check();
    if (!fault.empty()) return fault;
    if (pongs_.size() < static_cast<size_t>(pings_)) {
      return "ping " + std::to_string(pongs_.size() + 1) + " was never answered";
    }
    if (!WIFEXITED(status)) return "the engine died by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return "the engine exited with status " + std::to_string(WEXITSTATUS(status));
    std::ifstream err(dir_ + "/stderr.txt");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    if (text.find("Sanitizer") != std::string::npos || text.find("runtime error") != std::string::npos) {
      return "sanitizer report on standard error";
    }
    return "";
  }
};

// Writes a .timed file's input again with its timing and prints what the engine answers.
int Replay(const std::string& enginePath, const std::string& file, const std::string& dir) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 2;
  }
  std::string header;
  std::getline(in, header);
  std::vector<std::string> args;
  if (header.find("--extended") != std::string::npos) args.push_back("--extended");
  EngineProcess engine;
  if (!engine.Start(enginePath, dir, args)) return 1;
  std::string line;
  int64_t last = 0;
  auto print = [&] {
    engine.Pump(0);
    while (!engine.lines.empty()) {
      std::printf("%6lld < %s\n", static_cast<long long>(engine.lines.front().ms), engine.lines.front().text.c_str());
      engine.lines.pop_front();
    }
  };
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int64_t ms;
    std::string what;
    if (!(fields >> ms >> what)) continue;
    while (MsSince(engine.started) < ms) {
      engine.Pump(1);
      print();
    }
    if (what == "close") {
      engine.CloseInput();
      std::printf("%6lld > [end of input]\n", static_cast<long long>(MsSince(engine.started)));
    } else {
      const std::string chunk = Unescape(line.substr(line.find(" write ") + 7));
      std::printf("%6lld > %s\n", static_cast<long long>(MsSince(engine.started)), Escape(chunk).c_str());
      engine.Write(chunk);
    }
    last = MsSince(engine.started);
  }
  int status = -1;
  while (!engine.Ended(&status) && MsSince(engine.started) - last < 20000) {
    engine.Pump(5);
    print();
  }
  print();
  if (engine.pid > 0) {
    std::printf("the engine had not ended 20 s after the last write: killed\n");
    return 1;
  }
  std::printf("%6lld = exit %d, %lld ms after the last write\n", static_cast<long long>(MsSince(engine.started)),
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
              static_cast<long long>(MsSince(engine.started) - last));
  return 0;
}

struct Options {
  std::string engine;
  std::string work = ".";
  std::string replay;
  std::string mode = "both";
  long sessions = 100;
  long maxSeconds = 0;  // 0 = no limit
  int quitMs = 1000;
  bool queuedGo = true;
  uint64_t seed = 1;
  bool verbose = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--engine" && hasValue) {
      options.engine = argv[++i];
    } else if (arg == "--work" && hasValue) {
      options.work = argv[++i];
    } else if (arg == "--replay" && hasValue) {
      options.replay = argv[++i];
    } else if (arg == "--mode" && hasValue) {
      options.mode = argv[++i];
    } else if (arg == "--sessions" && hasValue) {
      options.sessions = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--seed" && hasValue) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--max-seconds" && hasValue) {
      options.maxSeconds = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--quit-ms" && hasValue) {
      options.quitMs = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (arg == "--no-queued-go") {
      options.queuedGo = false;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      options.engine.clear();
      break;
    }
  }
  if (options.engine.empty() || (options.mode != "both" && options.mode != "default" && options.mode != "extended")) {
    std::fprintf(
        stderr,
        "usage: quillo-xboard-stress --engine PATH [--sessions N] [--seed S] [--work DIR] [--max-seconds T]\n"
        "                            [--mode default|extended|both] [--quit-ms MS] [--no-queued-go] [--verbose]\n"
        "       quillo-xboard-stress --engine PATH --replay FILE.timed [--work DIR]\n");
    return 2;
  }
  for (const char* fen : fuzz::ValidFens) {
    if (!Mailbox::FromFen(fen)) {
      std::fprintf(stderr, "quillo-xboard-stress: the board cannot read %s\n", fen);
      return 2;
    }
  }
  // The engine runs in a directory of its own: a relative path would not reach it from there.
  char* absolute = realpath(options.engine.c_str(), nullptr);
  if (absolute == nullptr) {
    std::fprintf(stderr, "quillo-xboard-stress: no engine at %s\n", options.engine.c_str());
    return 2;
  }
  options.engine = absolute;
  std::free(absolute);
  mkdir(options.work.c_str(), 0755);
  signal(SIGPIPE, SIG_IGN);
  if (!options.replay.empty()) return Replay(options.engine, options.replay, options.work);
  setvbuf(stdout, nullptr, _IOLBF, 0);

  const auto start = Clock::now();
  long failures = 0;
  long run = 0;
  for (long i = 0; i < options.sessions; ++i, ++run) {
    if (options.maxSeconds > 0 && MsSince(start) > options.maxSeconds * 1000) break;
    const std::string dir = options.work + "/session-" + std::to_string(i);
    mkdir(dir.c_str(), 0755);
    const uint64_t seed = options.seed * 1000003u + static_cast<uint64_t>(i);
    const bool extended = options.mode == "extended" || (options.mode == "both" && i % 2 == 1);
    Session session(seed, dir, extended, options.quitMs, options.queuedGo, options.verbose);
    const std::string failure = session.Run(options.engine);
    if (!failure.empty()) {
      ++failures;
      const std::string failDir = options.work + "/failures";
      mkdir(failDir.c_str(), 0755);
      const std::string base = failDir + "/seed" + std::to_string(options.seed) + "-session" + std::to_string(i);
      std::ofstream(base + ".in", std::ios::binary) << session.Input();
      std::ofstream(base + ".timed", std::ios::binary) << session.Timed();
      std::ofstream(base + ".out", std::ios::binary) << session.Output();
      std::ofstream(base + ".trace", std::ios::binary) << "# " << failure << "\n" << session.Trace();
      std::ifstream err(dir + "/stderr.txt");
      std::ofstream(base + ".err", std::ios::binary) << err.rdbuf();
      std::ifstream log(dir + "/Quillo.log");
      std::ofstream(base + ".log", std::ios::binary) << log.rdbuf();
      std::printf("session %ld (seed %llu, %s mode) FAILED: %s\n  kept in %s.{in,timed,out,trace,err,log}\n", i,
                  static_cast<unsigned long long>(options.seed), extended ? "extended" : "default", failure.c_str(),
                  base.c_str());
    }
    std::string remove = "rm -rf '" + dir + "'";
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
  }
  std::printf("xboard stress: %ld sessions, %ld failed, %.1f s\n", run, failures, MsSince(start) / 1000.0);
  return failures == 0 ? 0 : 1;
}
