// Move-ordering bands: the ordering scores the generators give each kind of move and the marks
// the searches put on the table's move and the killers. Higher scores are tried first. The
// full-width searches pick by score while the best remaining score is at least
// OrderHistoryThreshold and by history key below it; the quiescence list keeps piece captures
// only from that threshold up, so the generator and the move picker share this line.
#pragma once

// The table's move (hash move), marked by the searches: tried first.
inline constexpr int OrderHashMove = 30000;
// Captures that win material by value or break even, and en passant: the gain is added.
inline constexpr int OrderGoodCapture = -9500;
// A queen step-promotion (a capture's victim value is added).
inline constexpr int OrderQueenPromotion = -9401;
// Pawn captures: the victim's value is added.
inline constexpr int OrderPawnCapture = -9600;
// The two killer moves, marked by the full-width searches just below the good captures.
inline constexpr int OrderKiller1 = -9998;
inline constexpr int OrderKiller2 = -9999;
// Moves scored below this are ordered by their history key (see OrderHistoryOffset); piece
// captures scored below it are left out of the quiescence list.
inline constexpr int OrderHistoryThreshold = -10000;
// Castling moves, ahead of the quiet moves when the history counters are equal.
inline constexpr int OrderCastleShort = -29000;
inline constexpr int OrderCastleLong = -29500;
// Quiet moves; captures that lose material by the exchange score near here too (the exchange
// result is added), and under-promotions just below.
inline constexpr int OrderQuiet = -30000;
// Added to a score in the history key (counter + score + offset) so that every key is positive.
inline constexpr int OrderHistoryOffset = 33000;
// Quiescence search: what the killer moves add to their capture's score.
inline constexpr int QuiesceKiller1Bonus = 1500;
inline constexpr int QuiesceKiller2Bonus = 1000;

static_assert(OrderGoodCapture + 2000 < OrderHashMove, "the hash move outranks every capture");
static_assert(OrderPawnCapture + 100 > OrderKiller1 && OrderKiller1 > OrderKiller2,
              "killers come right after the captures");
static_assert(OrderKiller2 > OrderHistoryThreshold && OrderCastleShort < OrderHistoryThreshold,
              "killers are picked by score, castling and quiet moves by history");
static_assert(OrderQuiet - 2000 - 950 + OrderHistoryOffset > 0, "history keys stay positive");
