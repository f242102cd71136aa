// The game on the main thread: making the game's moves, the book move, the engine's own move
// with its announcement and result line, pondering on the opponent's time, and the record of
// the game's setup that take-backs replay from.
#pragma once

#include <cstdint>

#include "position/position.h"

// The opponent's move predicted and made on the board for pondering, 0 = none.
extern Move PonderMove;
// False after a rejected "setboard", until the next successful setup: the board then no longer
// matches the interface's, so no move is made from it.
extern bool GamePositionValid;
// Counts the changes of the game position: every setup, game move, take-back and change of the
// side to move adds one (also one that comes back to a position seen before).
extern uint32_t GamePositionVersion;

// Plays a move of the game (low 16 bits) on the board, refreshes the RootSnapshot and clears
// the history counters. False, with nothing done, for 0 or when the game has reached
// LongestGamePlies.
bool MakeGameMove(uint32_t move);
// Whether move is a legal move of the current position (the engine stopped, no ponder move on
// the board): no king left capturable and no king next to the other king.
bool IsLegalGameMove(Move move);
// The number of legal moves of the current position (the engine stopped).
int CountLegalMoves();
// The legal moves of the current position (the engine stopped) into out (room for
// MaxListMoves), in list order; returns their number.
int GameLegalMoves(Move* out);
// The first legal move of the current position in list order, or 0 when it has none.
Move FirstLegalMove();
// Writes the "bk" answer for the current position (the book's moves, their share of the records
// and their count, one line each after a blank, then an empty line). Only while the board is the
// game position and free: before a search that uses it starts.
void PrepareBookAnswer();
// Prints the "bk" answer: written now when no search holds the board, else the one written
// before that search started (for the same game position).
void PrintBookAnswer();
// Plays the book move of the current position if the table holds one (a generation-0 slot);
// otherwise applies a pending book-exit budget. True when a book move was played.
bool TryBookMove();
// Searches for the engine's move within its budget (or lets a running ponder search go on),
// announces it and any result line, then starts pondering when it may.
void Think();
// Takes PonderMove back off the board and clears it; the engine must be stopped.
void AbandonPonder();

// SetupPosition(text, loadBook, keepTable), remembering the text for take-backs. False when
// the setup rejects the text, which leaves the game as it was.
bool SetUpGame(const char* text, bool loadBook, bool keepTable = false);
// Records that the side to move has just been changed to side (the board already shows it),
// so that take-backs replay the change where it came in the game.
void RecordSideSwitch(int side);
// Stores the book's moves in the table again, where searches of book positions (an analysis)
// replaced them, by setting the game's setup up again with the table kept and replaying the game.
// Only for a game set up with the book, with the engine stopped and no ponder move on the board.
void RestoreBookMoves();
// Takes back up to count game moves by setting up the recorded text again and replaying the
// rest, side changes included; returns the number taken back. The engine must be stopped with
// no ponder move on the board.
int TakeBackGameMoves(int count);
