// PGN game reader: tags, move text, the check of every move on the live position.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "log/log.h"
#include "log/output.h"
#include "movegen/movegen.h"
#include "notation/notation.h"
#include "tools/gamedb_internal.h"

PlyFrame ToolFrames[ToolFrameCount];

namespace {

constexpr int TagLineSize = 511;  // 510 characters and the NUL
constexpr int Eof = std::char_traits<char>::eof();
// Deepest nesting of variations read past; a game with deeper ones is skipped.
constexpr int MaxVariationDepth = 255;

// The reader's move list: every pseudo-legal move of one position.
ScoredMove ReaderMoves[MaxListMoves];

void SkipWhite(std::istream& in) { in >> std::ws; }

bool IsTokenEnd(int c) {
  switch (c) {
    case Eof:
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '{': return true;
    default: return false;
  }
}

// Reads a token of at most 10 characters into moveText; its end character stays in the input.
void ReadToken(GameRecord& record, std::istream& in) {
  int n = 0;
  while (n < 10) {
    const int c = in.peek();
    if (IsTokenEnd(c)) break;
    record.moveText[n++] = static_cast<char>(in.get());
  }
  record.moveText[n] = '\0';
}

void SkipLine(std::istream& in) { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

// Reads move text past white space and comments: "{ ... }", ";" to the end of its line, and a
// line whose first character other than blanks is "%" (an escape line). Every bracket and
// parenthesis inside a comment is thus part of the comment. Remembers whether the character it
// returns began its line: a tag line is told from move text by its "[" there.
class MoveTextScanner {
 public:
  MoveTextScanner(std::istream& in, bool atLineStart) : in_(in), lineStart_(atLineStart) {}

  // The next character outside white space and comments, Eof at the end of input. Each
  // character is told apart by one switch: this loop reads every byte of the move text.
  int Next() {
    for (;;) {
      const int c = in_.get();
      switch (c) {
        case Eof: return Eof;
        case '\n': lineStart_ = true; continue;
        case ' ':
        case '\t':
        case '\r':
        case '\v':
        case '\f': continue;
        case '{':
          beganLine_ = lineStart_;
          lineStart_ = false;
          in_.ignore(std::numeric_limits<std::streamsize>::max(), '}');
          continue;
        case '%':
          if (!lineStart_) break;  // an escape line only where it begins its line
          [[fallthrough]];
        case ';':
          beganLine_ = lineStart_;
          SkipLine(in_);
          lineStart_ = true;
          continue;
        default: break;
      }
      beganLine_ = lineStart_;
      lineStart_ = false;
      return c;
    }
  }
  // Whether the character Next returned last was the first of its line other than blanks.
  bool BeganLine() const { return beganLine_; }
  // Skips white space (noting a line feed) and peeks at the character after it.
  int PeekAfterWhite() {
    for (int c = in_.peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
         c = in_.peek()) {
      if (in_.get() == '\n') lineStart_ = true;
    }
    return in_.peek();
  }

 private:
  std::istream& in_;
  bool lineStart_;
  bool beganLine_ = false;
};

// Skips the rest of a game that is not read: everything up to the next line whose first
// character other than blanks is a "[" outside a comment (left in the input), or the end of
// input. A "[" that starts a line inside a "{ ... }" comment (a clock annotation) is comment.
void SkipRestOfGame(std::istream& in, bool atLineStart) {
  MoveTextScanner text(in, atLineStart);
  for (;;) {
    const int c = text.Next();
    if (c == Eof) return;
    if (c == '[' && text.BeganLine()) {
      in.unget();
      return;
    }
  }
}

// Skips what stands before a game's first tag line: a byte-order mark, then any text that is
// not a tag line (comment lines, escape lines, stray move text).
void SkipToFirstTag(std::istream& in) {
  SkipWhite(in);
  while (in.peek() == 0xEF || in.peek() == 0xBB || in.peek() == 0xBF) in.get();
  SkipWhite(in);
  const int c = in.peek();
  if (c != Eof && c != '[') SkipRestOfGame(in, true);
}

enum class VariationEnd { Closed, TooDeep, Unclosed };

// Skips a variation whose "(" was just read, with every variation nested in it, through its
// ")". Comments inside are comments, so their brackets count for nothing. A variation still
// open at the end of input or at a tag line is Unclosed; nesting deeper than
// MaxVariationDepth is TooDeep (the game is then not read further).
VariationEnd SkipVariation(MoveTextScanner& text, std::istream& in) {
  int depth = 1;
  for (;;) {
    const int c = text.Next();
    if (c == Eof) return VariationEnd::Unclosed;
    if (c == '[' && text.BeganLine()) {
      in.unget();
      return VariationEnd::Unclosed;
    }
    if (c == '(' && ++depth > MaxVariationDepth) return VariationEnd::TooDeep;
    if (c == ')' && --depth == 0) return VariationEnd::Closed;
  }
}

// Whether a FEN tag's value names the initial position (placement, side, castling rights and
// en-passant square; the move counters do not matter).
bool IsInitialFen(const char* value) {
  const size_t length = std::strlen(StartPositionFen);
  return std::strncmp(value, StartPositionFen, length) == 0 &&
         (value[length] == '\0' || value[length] == ' ' || value[length] == '"');
}

// The value of a tag line "Name "value"": the text after the name, the blanks and the quote.
const char* TagValue(const char* line, size_t nameLength) {
  const char* value = line + nameLength;
  while (*value == ' ' || *value == '\t') ++value;
  if (*value != '\0') ++value;  // the opening quote
  return value;
}

// Whether a tag line names the tag name (followed by a blank or the value's quote).
bool IsTag(const char* line, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(line, name, length) == 0 && (line[length] == ' ' || line[length] == '\t' || line[length] == '"');
}

// Result bits of a result text, or -1 for none of the four results.
int ResultBitsOf(const char* text) {
  if (std::strcmp(text, "1-0") == 0) return ResultWhiteWins;
  if (std::strcmp(text, "0-1") == 0) return ResultBlackWins;
  if (std::strcmp(text, "1/2-1/2") == 0) return ResultDraw;
  if (std::strcmp(text, "*") == 0) return 0;
  return -1;
}

[[noreturn]] void Fail(const char* message) { throw GameDbError(message); }

}  // namespace

void ReadWholeLine(std::istream& in, char* buffer, int size) {
  int n = 0;
  for (;;) {
    const int c = in.get();
    if (c == Eof || c == '\n') break;
    if (n < size - 1) buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = '\0';
}

void SkipCommentsBetweenGames(std::istream& in) {
  MoveTextScanner text(in, true);
  if (text.Next() != Eof) in.unget();
}

bool IsGeneratedMove(Move move, PlyFrame* frame) {
  FindCheckers(frame);
  const int side = Pos.sideToMove;
  ScoredMove* const end =
      frame->checkers != 0 ? GenerateEvasions[side](ReaderMoves, frame) : GenerateMoves[side](ReaderMoves);
  frame->moveListEnd = end;
  for (const ScoredMove* e = ReaderMoves; e < end; ++e) {
    if (e->move == move) return true;
  }
  return false;
}

void TakeBackMoves(const Move* moves, int count) {
  for (int i = count - 1; i >= 0; --i) {
    --Pos.currentFrame;
    UnmakeMove(moves[i], Pos.currentFrame);
  }
}

bool ReadPgnTags(GameRecord& record, std::istream& in) {
  record.resultText[0] = '\0';
  record.resultCode = '?';
  record.fromSetUpPosition = false;
  // A game starts from a set-up position when its FEN tag names another position than the
  // initial one, or, without a FEN tag, when its SetUp tag is "1".
  enum { NoFen, InitialFen, OtherFen } fen = NoFen;
  bool setUpTag = false;
  SkipWhite(in);
  int c = in.get();
  while (c == '[' || c == ';' || c == '%') {
    char line[TagLineSize];
    if (c != '[') {
      ReadWholeLine(in, line, TagLineSize);  // a comment line or an escape line among the tags
      SkipWhite(in);
      c = in.get();
      continue;
    }
    SkipWhite(in);
    ReadWholeLine(in, line, TagLineSize);
    if (std::strncmp(line, "Result", 6) == 0) {
      const char* value = TagValue(line, 6);
      static constexpr struct {
        const char* text;
        char code;
      } Results[] = {{"1-0", 'W'}, {"0-1", 'B'}, {"1/2-1/2", 'D'}, {"*", '*'}};
      bool known = false;
      for (const auto& result : Results) {
        if (std::strncmp(value, result.text, std::strlen(result.text)) == 0) {
          std::strcpy(record.resultText, result.text);
          record.resultCode = result.code;
          known = true;
          break;
        }
      }
      if (!known) Fail("Result Error 1");
    } else if (IsTag(line, "FEN")) {
      fen = IsInitialFen(TagValue(line, 3)) ? InitialFen : OtherFen;
    } else if (IsTag(line, "SetUp")) {
      setUpTag = *TagValue(line, 5) == '1';
    }
    SkipWhite(in);
    c = in.get();
  }
  record.fromSetUpPosition = fen == OtherFen || (fen == NoFen && setUpTag);
  if (c != Eof) in.unget();
  if (in.fail()) return false;
  if (record.resultCode == '?') Fail("Result Error 2");
  return true;
}

Move ReadMoveToken(GameRecord& record, std::istream& in) {
  ReadToken(record, in);
  return ParseSanMove(record.moveText);
}

void PrintBoardDiagram(const uint8_t* board) {
  // Eight rows of "\n8 " and eight "r " pieces, then the file letters: printed in one piece.
  char text[8 * (3 + 16) + 20];
  char* out = text;
  for (int square = 0; square < 64; ++square) {
    if (square % 8 == 0) {
      *out++ = '\n';
      *out++ = static_cast<char>('8' - square / 8);
      *out++ = ' ';
    }
    *out++ = PieceLetters[board[square] <= 12 ? board[square] : 0];
    *out++ = ' ';
  }
  *out = '\0';
  Reply("%s\n\n  A B C D E F G H\n", text);
}

uint16_t ReadPgnGame(GameRecord& record, std::istream& in) {
  ToolFrameScope frames;
  record.gameHeader = 0;
  record.moveText[0] = '\0';
  SkipToFirstTag(in);
  if (!ReadPgnTags(record, in)) return 0;
  if (!in.good()) {
    SkipWhite(in);
    return 0;
  }
  // The tags end with a line feed: the move text begins a line.
  if (record.fromSetUpPosition) {
    // The game file holds games from the initial position only.
    DiagnosticLog.Line("-M: PGN game skipped: it starts from a set-up position (FEN or SetUp tag)");
    SkipRestOfGame(in, true);
    return 0;
  }

  // Plies made on the board: the longest game, and never more than the history has room for.
  const int historyRoom = GameHistorySize - 1 - static_cast<int>(Pos.historyTop - GameHistory);
  const int maxPlies = std::max(0, std::min(MaxGamePlies, historyRoom));
  int ply = 1;
  int resultRead = 0;  // characters of resultText already taken from the input by the loop
  const auto failAfterTakeBack = [&](const char* message) {
    TakeBackMoves(record.gameMoves, std::min(ply, maxPlies + 1) - 1);
    Fail(message);
  };
  // A game that is not read further: its moves are taken back and the rest of it skipped.
  const auto skipGame = [&](bool atLineStart) -> uint16_t {
    TakeBackMoves(record.gameMoves, std::min(ply, maxPlies + 1) - 1);
    SkipRestOfGame(in, atLineStart);
    return 0;
  };

  MoveTextScanner text(in, true);
  while (in.good()) {
    const int c = text.Next();  // white space and comments are read past
    if (c == Eof) break;
    if (c == '*') {
      if (record.resultCode != '*') failAfterTakeBack("Result * error");
      in.unget();
      break;
    }
    bool tokenRead = false;
    if (c >= '0' && c <= '9') {
      if (c == '0' && in.peek() == '-') {
        // "0-0", "0-0-0" or the result "0-1": only the whole token tells.
        in.unget();
        ReadToken(record, in);
        if (std::strcmp(record.moveText, record.resultText) == 0) {
          resultRead = static_cast<int>(std::strlen(record.resultText));
          break;
        }
        tokenRead = true;
      } else {
        if (c == record.resultText[0] && text.PeekAfterWhite() == record.resultText[1]) {
          resultRead = 1;
          break;
        }
        continue;  // a move number
      }
    } else if (c == '.' || c == '$') {
      continue;
    } else if (c == '(') {
      const VariationEnd end = SkipVariation(text, in);
      if (end == VariationEnd::Closed) continue;
      DiagnosticLog.Line(end == VariationEnd::TooDeep ? "-M: PGN game skipped: variations nested too deep"
                                                      : "-M: PGN game skipped: a variation does not end");
      return skipGame(end == VariationEnd::Unclosed);  // an unclosed one stops at a line start
    }
    if (!tokenRead) {
      in.unget();
      ReadToken(record, in);
    }
    if (ply > maxPlies) {
      ++ply;  // past the longest game: the token is read over, not parsed
      continue;
    }
    const Move move = ParseSanMove(record.moveText);
    if (move == 0) {
      Reply("move: %s, plyNo:%d\n", record.moveText, ply);
      return skipGame(false);
    }
    PlyFrame* const frame = Pos.currentFrame;
    const int side = Pos.sideToMove;
    if (!IsGeneratedMove(move, frame)) {
      PrintBoardDiagram(Pos.board);
      Reply("move: %s, plyNo:%d\n", record.moveText, ply);
      failAfterTakeBack("MOVE NOT LEGAL 1");
    }
    SaveForMake(frame);
    MakeMove(move, frame);
    Pos.currentFrame = frame + 1;
    if (KingAttacked(move, side)) {
      PrintBoardDiagram(Pos.board);
      Reply("move: %s, plyNo:%d\n", record.moveText, ply);
      Pos.currentFrame = frame;
      UnmakeMove(move, frame);
      failAfterTakeBack("MOVE NOT LEGAL 2 - check revealed");
    }
    record.gameMoves[ply - 1] = move;
    ++ply;
  }

  const int stored = std::min(ply - 1, maxPlies);
  if (stored == 0) {
    SkipWhite(in);
    SkipRestOfGame(in, false);
    return 0;
  }
  for (int i = resultRead; record.resultText[i] != '\0' && in.good(); ++i) {
    SkipWhite(in);
    if (in.get() != record.resultText[i]) {
      TakeBackMoves(record.gameMoves, stored);
      Fail("wrong end result 1");
    }
  }
  const int code = ResultBitsOf(record.resultText);
  if (code < 0) {
    TakeBackMoves(record.gameMoves, stored);
    Fail("wrong end result 2");
  }
  record.gameHeader = static_cast<uint16_t>(code | stored);
  TakeBackMoves(record.gameMoves, stored);
  if (code == 0) SkipRestOfGame(in, false);
  return static_cast<uint16_t>(code);
}
