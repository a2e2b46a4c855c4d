// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/move.h"

#include <cstring>

#include "board/keys.h"
#include "board/psq.h"

// When the key history is full, the oldest keys are dropped so that the most
// recent KEEP remain; repetition tests only look back over reversible plies,
// far fewer than that.
constexpr int KEY_HISTORY_KEEP = KEY_HISTORY_SIZE / 2;

// Must be asked before the move is played, since it reads what stands on the destination.
bool move_changes_material(Move m, const Board &board) {
  // This bit is set in both the promotion type (0x8000) and the en passant type (0xC000), so en
  // passant returns true here although its destination is empty.
  if (m & MOVE_TYPE_PROMOTION) return true;
  // Castling is coded as the king moving onto its own rook's cell; without this test the rook
  // would count as a capture.
  if (move_type(m) == MOVE_TYPE_CASTLING) return false;
  return board.cell[move_to_cell(m)] != CELL_EMPTY;
}

// Finds the colour without a board: squares 56 and up are the last rank, reached by White. Field 3
// on square 60 gives 96 | 1 = 97, a white queen.
int move_promotion_piece(Move m) {
  int colour_bits = move_to_square(m) >= 56 ? CBIT_WHITE : CBIT_BLACK;
  return promotion_kind[move_promotion_field(m)] | colour_bits;
}

static inline uint64_t man_key(int piece, int cell) {
  // The table puts Black's block before White's for each kind, the reverse of the 12-kind order,
  // hence the XOR with 1. A white pawn on e2 (square 12) reads entry 64 + 12 = 76.
  return key_table[64 * (piece_kind12[piece] ^ 1) + cell_to_index64[cell]];
}

static inline void pawn_rank_toggle(Board &board, int colour, int cell) {
  // One XOR serves for both adding and removing, because a cell holds at most one pawn. It must
  // run exactly once per change.
  board.pawn_ranks[colour][cell_col(cell)] ^= line_bit[cell_row(cell) ^ rank_flip[colour]];
}

// The list a man stands in, and its count: pawns apart from the other men.
[[gnu::always_inline]] static inline void man_list(Board &board, int piece, int colour, int *&list, int *&count) {
  if (piece & KIND_PAWN_MASK) {
    list = board.pawn_cell[colour];
    count = &board.pawn_count[colour];
  } else {
    list = board.officer[colour];
    count = &board.officer_count[colour];
  }
}

// Playing and taking back a move inline the three list updates below with a
// constant `update`: taking back restores the sums, occupancy by colour and keys from
// the record, so its copies carry no key or table work and no branches on it. The
// sets by kind are updated both ways: restoring them from the record cost more.
[[gnu::always_inline]] static inline void add_man(Board &board, int piece, int slot, int cell, bool update) {
  int colour = colour_of(piece);
  board.cell[cell] = piece;
  int *list;
  int *count;
  man_list(board, piece, colour, list, count);
  if (piece & KIND_PAWN_MASK) pawn_rank_toggle(board, colour, cell);
  // Lists end in 0, which is never a board cell. The new end is written first, one past the entry
  // the shift below may fill.
  list[*count + 1] = 0;
  // Moves entries up from the end so none is overwritten, keeping slot_of in step. Putting a man
  // back at its former slot thus restores the exact list order.
  for (int i = *count; i > slot; --i) {
    list[i] = list[i - 1];
    board.slot_of[list[i]] = i;
  }
  list[slot] = cell;
  board.slot_of[cell] = slot;
  ++*count;
  ++board.men_total;
  int kind = piece_kind12[piece];
  ++board.kind_count[kind];
  int square = cell_to_index64[cell];
  board.men_of_kind[kind >> 1] |= uint64_t{1} << square;
  if (update) {
    board.men_of[colour] |= uint64_t{1} << square;
    board.pst_opening += psq_opening[kind][square];
    board.pst_endgame += psq_endgame[kind][square];
    uint64_t key = man_key(piece, cell);
    board.key_full ^= key;
    if (piece & KIND_PAWN_MASK) board.key_pawns ^= key;
    // The material key has one entry per kind and ordinal, independent of cells. A second white
    // knight (kind 2) toggles 32 + 2 - 1 = 33; remove_man toggles the same entry after its count
    // has dropped to 1.
    board.key_material ^= key_table[16 * kind + board.kind_count[kind] - 1];
  }
}

[[gnu::always_inline]] static inline void remove_man(Board &board, int cell, int piece, bool update) {
  int colour = colour_of(piece);
  // Read the slot before slot_of is cleared below; the list is then closed up from it.
  int slot = board.slot_of[cell];
  board.cell[cell] = CELL_EMPTY;
  board.slot_of[cell] = -1;
  int *list;
  int *count;
  man_list(board, piece, colour, list, count);
  if (piece & KIND_PAWN_MASK) pawn_rank_toggle(board, colour, cell);
  int last = --*count;
  // Closing the gap preserves the order of the remaining men, which add_man relies on to undo a
  // removal by slot.
  for (int i = slot; i < last; ++i) {
    list[i] = list[i + 1];
    board.slot_of[list[i]] = i;
  }
  list[last] = 0;
  --board.men_total;
  int kind = piece_kind12[piece];
  --board.kind_count[kind];
  int square = cell_to_index64[cell];
  board.men_of_kind[kind >> 1] &= ~(uint64_t{1} << square);
  if (update) {
    board.men_of[colour] &= ~(uint64_t{1} << square);
    board.pst_opening -= psq_opening[kind][square];
    board.pst_endgame -= psq_endgame[kind][square];
    uint64_t key = man_key(piece, cell);
    board.key_full ^= key;
    if (piece & KIND_PAWN_MASK) board.key_pawns ^= key;
    board.key_material ^= key_table[16 * kind + board.kind_count[kind]];
  }
}

// `may_stay`: a Chess960 king may castle onto its own cell, where flipping both
// bits of the sets would lose it; other moves always leave their cell.
[[gnu::always_inline]] static inline void shift_man(Board &board, int piece, int from, int to, bool update,
                                                    bool may_stay = false) {
  // The man keeps its slot, so the list order does not change. The origin is cleared before the
  // destination is written, which keeps the man on the board when both are the same cell.
  int slot = board.slot_of[from];
  int colour = colour_of(piece);
  board.cell[from] = CELL_EMPTY;
  board.slot_of[from] = -1;
  board.cell[to] = piece;
  board.slot_of[to] = slot;
  if (piece & KIND_PAWN_MASK) {
    board.pawn_cell[colour][slot] = to;
    pawn_rank_toggle(board, colour, from);
    pawn_rank_toggle(board, colour, to);
  } else {
    board.officer[colour][slot] = to;
  }
  int kind = piece_kind12[piece];
  int sf = cell_to_index64[from], st = cell_to_index64[to];
  uint64_t &kind_men = board.men_of_kind[kind >> 1];
  if (may_stay) {
    kind_men = (kind_men & ~(uint64_t{1} << sf)) | (uint64_t{1} << st);
  } else {
    kind_men ^= (uint64_t{1} << sf) | (uint64_t{1} << st);
  }
  if (update) {
    if (may_stay) {
      board.men_of[colour] = (board.men_of[colour] & ~(uint64_t{1} << sf)) | (uint64_t{1} << st);
    } else {
      board.men_of[colour] ^= (uint64_t{1} << sf) | (uint64_t{1} << st);
    }
    board.pst_opening += psq_opening[kind][st] - psq_opening[kind][sf];
    board.pst_endgame += psq_endgame[kind][st] - psq_endgame[kind][sf];
    // The material key is left alone since no count changes. When from equals to, the two keys
    // cancel.
    uint64_t key = man_key(piece, from) ^ man_key(piece, to);
    board.key_full ^= key;
    if (piece & KIND_PAWN_MASK) board.key_pawns ^= key;
  }
}

// With update false, the caller must itself restore the piece-square sums, men_of and the keys;
// cells, lists, counts and men_of_kind are changed either way.
void board_add_piece(Board &board, int piece, int slot, int cell, bool update) {
  add_man(board, piece, slot, cell, update);
}

void board_remove_piece(Board &board, int cell, int piece, bool update) { remove_man(board, cell, piece, update); }

// Accepts from equal to to, because it asks for the set update that tolerates a man staying in
// place.
void board_shift_piece(Board &board, int piece, int from, int to, bool update) {
  shift_man(board, piece, from, to, update, true);
}

// Appends the key of the position being left, never past the end of the history.
static inline void history_push(Board &board) {
  if (board.history_len >= KEY_HISTORY_SIZE) {
    // At 4096 keys this drops 2048, keeps the newest 2048, and the push below makes the length
    // 2049.
    int drop = board.history_len - KEY_HISTORY_KEEP;
    std::memmove(board.key_history, board.key_history + drop, sizeof(uint64_t) * KEY_HISTORY_KEEP);
    board.history_len = KEY_HISTORY_KEEP;
  }
  board.key_history[board.history_len++] = board.key_full;
}

static inline void history_pop(Board &board) {
  // Dropped keys do not come back, so after a drop the length can reach 0 before all the moves are
  // taken back; the test keeps it from going negative.
  if (board.history_len > 0) --board.history_len;
}

// The king's and the rook's castling destinations for a king on `king` and a rook on `rook`.
static inline void castle_targets(int colour, int king, int rook, int &king_to, int &rook_to) {
  // The bases are column 0 of the two back rows, so White's king goes to g1 (74) or c1 (70) and
  // the rook to f1 (73) or d1 (71), whatever files they started on.
  int base = colour == COLOUR_WHITE ? 64 : 176;
  bool king_side = rook > king;
  king_to = base + (king_side ? 10 : 6);
  rook_to = base + (king_side ? 9 : 7);
}

static void save_undo(const Board &board, MoveUndo &undo) {
  // The taken_ fields are written for captures alone, so they may be read just when this flag is
  // true. men_of_kind is not saved, because board_unplay reverses it man by man.
  undo.took_man = false;
  undo.side = board.side;
  undo.castle_rights = board.castle_rights;
  undo.ep_target = board.ep_target;
  undo.halfmove_clock = board.halfmove_clock;
  undo.last_capture_to = board.last_capture_to;
  undo.pst_opening = board.pst_opening;
  undo.pst_endgame = board.pst_endgame;
  undo.men_of[0] = board.men_of[0];
  undo.men_of[1] = board.men_of[1];
  undo.key_full = board.key_full;
  undo.key_pawns = board.key_pawns;
  undo.key_material = board.key_material;
}

// Records the old state, then updates the side, rights, en passant cell and clocks while the men
// still stand in place, and moves the men last. The move must fit the position; nothing here
// checks legality.
void board_play(Board &board, MoveUndo &undo, Move m) {
  save_undo(board, undo);
  int from = move_from_cell(m), to = move_to_cell(m);
  int mover = board.cell[from];
  int colour = board.side;

  // Must precede the key changes below, so that the history gets the key of the position being
  // left.
  history_push(board);
  board.key_full ^= key_table[KEY_WHITE_TO_MOVE];
  board.side ^= 1;

  // Masking with both ends means a right can be lost through the man that leaves a cell or the one
  // captured on it. Rights are never gained.
  int rights = board.castle_rights & board.castle_keep[from] & board.castle_keep[to];
  // The XOR leaves the rights just lost as the index: going from 15 to 12 uses entry 3.
  board.key_full ^= castle_key[board.castle_rights ^ rights];
  board.castle_rights = rights;

  if (board.ep_target != 0) {
    // On-board columns run from 4 to 11, so base 768 plus the column gives 772..779, the en
    // passant entries. The e-file, column 8, uses 776.
    board.key_full ^= key_table[KEY_CASTLE_BASE + (board.ep_target & 15)];
    board.ep_target = 0;
  }
  ++board.halfmove_clock;
  board.last_capture_to = 0;
  if (mover & KIND_PAWN_MASK) {
    board.halfmove_clock = 0;
    if ((to - from == 32 || from - to == 32)) {
      int enemy_pawn = pawn_of_colour[colour ^ 1];
      // The target is set just when an enemy pawn stands beside the landing cell, so other double
      // steps leave no trace in the key. On the a- and h-files the neighbour is a border cell,
      // still a valid index.
      if (board.cell[to - 1] == enemy_pawn || board.cell[to + 1] == enemy_pawn) {
        // The midpoint is the cell passed over: e2 (88) to e4 (120) gives e3 (104).
        board.ep_target = (from + to) / 2;
        board.key_full ^= key_table[KEY_CASTLE_BASE + (board.ep_target & 15)];
      }
    }
  }

  int type = move_type(m);
  if (type == MOVE_TYPE_CASTLING) {
    int king_to, rook_to;
    castle_targets(colour, from, to, king_to, rook_to);
    int rook = board.cell[to];
    int rook_slot = board.slot_of[to];
    // The rook leaves first and returns last, since in Chess960 the destinations may overlap the
    // origins: with the king on f1 and rook on g1 they swap cells. Reusing the rook's slot keeps
    // the list order.
    remove_man(board, to, rook, true);
    shift_man(board, mover, from, king_to, true, true);
    add_man(board, rook, rook_slot, rook_to, true);
    return;
  }

  // Flipping bit 4 steps one row back towards the mover for either colour: White landing on e6
  // (152) takes on e5 (136), Black landing on e3 (104) takes on e4 (120).
  int taken_cell = type == MOVE_TYPE_EN_PASSANT ? to ^ 16 : to;
  int taken = board.cell[taken_cell];
  if (taken != CELL_EMPTY) {
    undo.took_man = true;
    undo.taken_cell = taken_cell;
    undo.taken_code = taken;
    undo.taken_slot = board.slot_of[taken_cell];
    // The taken man must go before the mover arrives, as shift_man overwrites the destination cell
    // without touching the other man's list or keys.
    remove_man(board, taken_cell, taken, true);
    board.halfmove_clock = 0;
    // Holds the landing cell, which for en passant is not where the taken pawn stood.
    board.last_capture_to = to;
  }

  if (type == MOVE_TYPE_PROMOTION) {
    undo.promoted_pawn_slot = board.slot_of[from];
    remove_man(board, from, mover, true);
    int piece = move_promotion_piece(m);
    const int *list = board.officer[colour];
    // Searches back from the end past smaller codes, so a list in descending order stays so. With
    // king 129, rook 65 and knight 17, a new queen 97 goes into slot 1.
    int slot = board.officer_count[colour];
    while (slot > 0 && board.cell[list[slot - 1]] < piece) --slot;
    add_man(board, piece, slot, to, true);
    board.last_capture_to = to;
    return;
  }
  shift_man(board, mover, from, to, true);
}

// Needs the same move and its record, with moves taken back in reverse order of play. Men are
// moved back with update false, and the saved sums, colour sets and keys are then copied over.
void board_unplay(Board &board, const MoveUndo &undo, Move m) {
  int from = move_from_cell(m), to = move_to_cell(m);
  int type = move_type(m);
  if (type == MOVE_TYPE_CASTLING) {
    int king_to, rook_to;
    // The colour comes from the record because board.side still names the opponent at this point.
    castle_targets(undo.side, from, to, king_to, rook_to);
    int rook = board.cell[rook_to];
    int rook_slot = board.slot_of[rook_to];
    // Same order as when playing: lift the rook, move the king, replace the rook, so overlapping
    // cells do not clash.
    remove_man(board, rook_to, rook, false);
    shift_man(board, board.cell[king_to], king_to, from, false, true);
    add_man(board, rook, rook_slot, to, false);
  } else if (type == MOVE_TYPE_PROMOTION) {
    remove_man(board, to, board.cell[to], false);
    add_man(board, pawn_of_colour[undo.side], undo.promoted_pawn_slot, from, false);
  } else {
    shift_man(board, board.cell[to], to, from, false);
  }
  // Comes after the mover has left, since clearing the mover's cell would otherwise wipe out the
  // restored man.
  if (undo.took_man) add_man(board, undo.taken_code, undo.taken_slot, undo.taken_cell, false);

  history_pop(board);
  board.side = undo.side;
  board.castle_rights = undo.castle_rights;
  board.ep_target = undo.ep_target;
  board.halfmove_clock = undo.halfmove_clock;
  board.last_capture_to = undo.last_capture_to;
  board.pst_opening = undo.pst_opening;
  board.pst_endgame = undo.pst_endgame;
  board.men_of[0] = undo.men_of[0];
  board.men_of[1] = undo.men_of[1];
  board.key_full = undo.key_full;
  board.key_pawns = undo.key_pawns;
  board.key_material = undo.key_material;
}

// Passes the turn without moving a man. The record is filled just for the fields changed here, so
// it must go to board_unplay_null and not to board_unplay.
void board_play_null(Board &board, MoveUndo &undo) {
  undo.side = board.side;
  undo.ep_target = board.ep_target;
  undo.halfmove_clock = board.halfmove_clock;
  undo.last_capture_to = board.last_capture_to;
  undo.key_full = board.key_full;
  history_push(board);
  board.key_full ^= key_table[KEY_WHITE_TO_MOVE];
  board.side ^= 1;
  if (board.ep_target != 0) {
    board.key_full ^= key_table[KEY_CASTLE_BASE + (board.ep_target & 15)];
    board.ep_target = 0;
  }
  board.last_capture_to = 0;
  board.halfmove_clock = 0;
}

void board_unplay_null(Board &board, const MoveUndo &undo) {
  history_pop(board);
  board.side = undo.side;
  board.ep_target = undo.ep_target;
  board.halfmove_clock = undo.halfmove_clock;
  board.last_capture_to = undo.last_capture_to;
  // The pawn and material keys need no restoring, as a null move leaves them unchanged.
  board.key_full = undo.key_full;
}

// Plays the move, asks whether the opponent could now capture the mover's king, and takes it back.
// Just the resulting position is tested, so the move must already follow the piece's movement
// rules and the cells a castling king crosses must be checked elsewhere.
bool board_move_is_legal(Board &board, Move m) {
  MoveUndo undo;
  board_play(board, undo, m);
  bool ok = board_position_ok(board);
  board_unplay(board, undo, m);
  return ok;
}
