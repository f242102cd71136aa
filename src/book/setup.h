// Setting up a position for play: the board, empty search tables, the opening book and the
// move of an EPD operation. It lives with the book because the book is the highest of the
// layers it reaches (position, notation, search, book); every program sets positions up here.
#pragma once

// Sets up the Position from FEN or EPD text (SetupBoard), then empties the search's tables
// (ResetSearchTables), loads the book when loadBook is set (LoadBookForSetup) and reads the EPD
// operation's move on the new position into epdBestMove or epdAvoidMove. Returns false, leaving
// the game untouched, when the text is rejected; also false, with the position set up, when an
// EPD move cannot be read (after "Warning cannot recognize move: <text>" on standard output).
// With keepTable the transposition table (book moves loaded into it included) and the pawn
// cache stay as they are: only the history counters and killer moves are emptied.
bool SetupPosition(const char* text, bool loadBook, bool keepTable = false);
