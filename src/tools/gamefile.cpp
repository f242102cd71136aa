// GameFile games: reading, appending, comparing, and the index of the stored games that lets
// a conversion ask "already stored?" without reading the whole file for every game.
#include <bit>
#include <cstring>

#include "tools/gamedb_internal.h"

static_assert(std::endian::native == std::endian::little, "GameFile words are little-endian in memory as on disk");

uint64_t GameRecordsRead = 0;

namespace {

enum class ReadStatus { Game, End, CutShort };

ReadStatus ReadGame(GameRecord& record, FILE* file) {
  uint16_t header = 0;
  const size_t got = std::fread(&header, 1, sizeof header, file);
  if (got == 0) {
    if (std::ferror(file)) throw GameDbError("CANNOT READ GAME FILE");
    return ReadStatus::End;
  }
  if (got < sizeof header) return ReadStatus::CutShort;
  switch (header >> 14) {
    case 1:
      record.resultCode = 'B';
      std::strcpy(record.resultText, "0-1");
      break;
    case 2:
      record.resultCode = 'W';
      std::strcpy(record.resultText, "1-0");
      break;
    case 3:
      record.resultCode = 'D';
      std::strcpy(record.resultText, "1/2-1/2");
      break;
    default: throw GameDbError("WRONG RESULT");
  }
  const size_t plies = header & PlyCountBits;
  if (plies > static_cast<size_t>(MaxGamePlies)) throw GameDbError("GAME TOO LONG");
  record.gameHeader = header;
  if (std::fread(record.gameMoves, sizeof(Move), plies, file) != plies) return ReadStatus::CutShort;
  ++GameRecordsRead;
  return ReadStatus::Game;
}

// Scratch record for the games read back to confirm a match.
GameRecord StoredGame;

// Index of the games of one open GameFile: open addressing on a 64-bit hash of each game's
// words, with the game's file offset + 1 (0 = empty slot). A hit is confirmed by reading the
// stored game back. The file is indexed as the plain scan would read it: only as far as a
// question needs, from where the index stopped, so a damaged game is met (and raised) exactly
// when the plain scan would meet it. When the table is three-quarters full it stops growing
// and a miss falls back to the plain scan, so answers never depend on the index's size.
constexpr int IndexBits = 20;
constexpr uint32_t IndexSize = 1u << IndexBits;
constexpr uint32_t IndexLimit = IndexSize / 4 * 3;
struct IndexSlot {
  uint64_t hash;
  uint64_t offsetPlusOne;
};
IndexSlot Index[IndexSize];
uint32_t IndexCount = 0;
// The slots written, in order, so that closing empties those alone and not the 16 MB table.
uint32_t IndexUsed[IndexLimit];
bool IndexFull = false;
FILE* IndexFile = nullptr;
long IndexedEnd = 0;         // offset of the first game not read into the index yet
bool IndexAtEnd = false;     // every game of the file is read
bool IndexCutShort = false;  // the file ends in a game cut short (known once IndexAtEnd)

// The bytes a game takes in a GameFile: the header and one word per ply.
long StoredSize(const GameRecord& record) { return 2 * (static_cast<long>(GamePlies(record)) + 1); }

uint64_t GameHash(const GameRecord& record) {
  uint64_t h = 0xCBF29CE484222325ull ^ record.gameHeader;
  const int plies = GamePlies(record);
  for (int i = 0; i < plies; ++i) h = (h ^ record.gameMoves[i]) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

void IndexInsert(uint64_t hash, long offset) {
  if (IndexCount >= IndexLimit) {
    IndexFull = true;
    return;
  }
  uint32_t slot = static_cast<uint32_t>(hash >> (64 - IndexBits));
  while (Index[slot].offsetPlusOne != 0) slot = (slot + 1) & (IndexSize - 1);
  Index[slot] = {hash, static_cast<uint64_t>(offset) + 1};
  IndexUsed[IndexCount++] = slot;
}

// Keeps a file's position and clears its error state at the end of a scope, also when an
// error leaves it.
class FilePositionKeeper {
 public:
  explicit FilePositionKeeper(FILE* file) : file_(file), saved_(std::ftell(file)) {}
  ~FilePositionKeeper() {
    std::clearerr(file_);
    std::fseek(file_, saved_, SEEK_SET);
  }
  FilePositionKeeper(const FilePositionKeeper&) = delete;
  FilePositionKeeper& operator=(const FilePositionKeeper&) = delete;

 private:
  FILE* file_;
  long saved_;
};

// Reads the stored game at offset into StoredGame.
bool ReadGameAt(FILE* file, long offset) {
  return std::fseek(file, offset, SEEK_SET) == 0 && ReadGame(StoredGame, file) == ReadStatus::Game;
}

// The plain answer: reads the file from its start until a same game (true) or the end (false);
// cutShort tells whether that end is a game cut short.
bool ScanForGame(const GameRecord* record, FILE* file, bool& cutShort) {
  std::fseek(file, 0, SEEK_SET);
  for (;;) {
    const ReadStatus status = ReadGame(StoredGame, file);
    if (status != ReadStatus::Game) {
      cutShort = status == ReadStatus::CutShort;
      return false;
    }
    if (record != nullptr && SameGame(*record, StoredGame)) return true;
  }
}

// Reads the next game the index has not read yet into StoredGame and the index; false at the
// end of the file.
bool IndexNextGame(FILE* file) {
  if (IndexAtEnd) return false;
  std::fseek(file, IndexedEnd, SEEK_SET);
  const ReadStatus status = ReadGame(StoredGame, file);
  if (status != ReadStatus::Game) {
    IndexAtEnd = true;
    IndexCutShort = status == ReadStatus::CutShort;
    return false;
  }
  IndexInsert(GameHash(StoredGame), IndexedEnd);
  IndexedEnd += StoredSize(StoredGame);
  return true;
}

}  // namespace

bool ReadGameRecord(GameRecord& record, FILE* file) { return ReadGame(record, file) == ReadStatus::Game; }

bool WriteGameRecord(const GameRecord& record, FILE* file) {
  const size_t plies = static_cast<size_t>(GamePlies(record));
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long offset = std::ftell(file);
  const bool ok = std::fwrite(&record.gameHeader, sizeof record.gameHeader, 1, file) == 1 &&
                  std::fwrite(record.gameMoves, sizeof(Move), plies, file) == plies && std::fflush(file) == 0;
  // A game appended behind every game the index has read is indexed at once; otherwise the
  // index reads it when it gets there.
  if (ok && file == IndexFile && IndexAtEnd && !IndexCutShort && offset == IndexedEnd) {
    IndexInsert(GameHash(record), offset);
    IndexedEnd = offset + StoredSize(record);
  }
  return ok;
}

bool SameGame(const GameRecord& a, const GameRecord& b) {
  return a.gameHeader == b.gameHeader &&
         std::memcmp(a.gameMoves, b.gameMoves, sizeof(Move) * static_cast<size_t>(GamePlies(a))) == 0;
}

bool IsGameStored(const GameRecord& record, FILE* file) {
  bool cutShort = false;
  if (file != IndexFile) {
    const FilePositionKeeper keep(file);
    return ScanForGame(&record, file, cutShort);
  }
  const uint64_t hash = GameHash(record);
  const uint32_t home = static_cast<uint32_t>(hash >> (64 - IndexBits));
  // Every game of the file indexed and none with this hash: not stored, and the file is not
  // touched (so its position and state stay as they are without being kept).
  if (IndexAtEnd && !IndexFull) {
    uint32_t slot = home;
    while (Index[slot].offsetPlusOne != 0 && Index[slot].hash != hash) slot = (slot + 1) & (IndexSize - 1);
    if (Index[slot].offsetPlusOne == 0) return false;
  }
  const FilePositionKeeper keep(file);
  for (uint32_t slot = home; Index[slot].offsetPlusOne != 0; slot = (slot + 1) & (IndexSize - 1)) {
    if (Index[slot].hash == hash && ReadGameAt(file, static_cast<long>(Index[slot].offsetPlusOne - 1)) &&
        SameGame(record, StoredGame)) {
      return true;
    }
  }
  // Not among the games read so far: read on, as the plain scan would.
  while (IndexNextGame(file)) {
    if (SameGame(record, StoredGame)) return true;
  }
  return IndexFull ? ScanForGame(&record, file, cutShort) : false;
}

bool GameFileEndsCutShort(FILE* file) {
  if (file == IndexFile && IndexAtEnd) return IndexCutShort;  // known without touching the file
  const FilePositionKeeper keep(file);
  if (file != IndexFile) {
    bool cutShort = false;
    ScanForGame(nullptr, file, cutShort);
    return cutShort;
  }
  while (IndexNextGame(file)) {
  }
  return IndexCutShort;
}

bool UseGameIndex = true;

void OpenGameIndex(FILE* file) {
  CloseGameIndex();
  IndexFile = file;
}

void CloseGameIndex() {
  for (uint32_t i = 0; i < IndexCount; ++i) Index[IndexUsed[i]] = IndexSlot{};
  IndexCount = 0;
  IndexFull = false;
  IndexFile = nullptr;
  IndexedEnd = 0;
  IndexAtEnd = false;
  IndexCutShort = false;
}
