#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the position list of tree-diff.py (tools/data/tree-positions.epd).

Positions come from seeds (the perft suite, the bench's positions and composed
endings) walked on by random legal moves, and from random placements of a few
men; each kind of position the list is meant to cover is picked by what it shows
(an en-passant capture, a castling with an attacked cell beside the king, a check
by two men, ...). Stockfish answers only which moves are legal and who gives
check. The depth of each position is the deepest of 9 to 12 whose search by the
given engine stays within a node budget.

    tree-diff-positions.py ENGINE [--seed S] [--budget NODES] [-j 4] > tools/data/tree-positions.epd
"""
import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys

STOCKFISH = "/usr/games/stockfish"
HERE = os.path.dirname(os.path.abspath(__file__))
START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class Oracle:
    """Legal moves, checkers and the FEN after moves, from one Stockfish process."""

    def __init__(self):
        self.process = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.chess960 = None
        self.send("uci")
        self.wait("uciok")

    def send(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def wait(self, word):
        lines = []
        for text in self.process.stdout:
            lines.append(text.rstrip("\n"))
            if text.startswith(word):
                return lines
        raise RuntimeError("stockfish ended")

    def look(self, fen, moves=(), chess960=False):
        """(fen, checkers, legal moves) after the moves."""
        if chess960 != self.chess960:
            self.send(f"setoption name UCI_Chess960 value {'true' if chess960 else 'false'}")
            self.chess960 = chess960
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send("d")
        lines = self.wait("Checkers:")
        new_fen = next(t[5:] for t in lines if t.startswith("Fen: "))
        checkers = lines[-1].split()[1:]
        self.send("go perft 1")
        lines = self.wait("Nodes searched")
        legal = [t.split(":")[0] for t in lines if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?: ", t)]
        return new_fen, checkers, legal


def chess960_rights(fen):
    """The castling field with the rooks' files (Stockfish writes K, Q, k, q for the outermost rooks)."""
    fields = fen.split()
    if not set(fields[2]) & set("KQkq"):
        return fen
    rows = [expand(r) for r in fields[0].split("/")]
    rights = ""
    for letter in fields[2]:
        if letter not in "KQkq":
            rights += letter
            continue
        white = letter.isupper()
        row = rows[7 if white else 0]
        king = row.index("K" if white else "k")
        rook = "R" if white else "r"
        files = range(7, king, -1) if letter in "Kk" else range(0, king)
        file = next(f for f in files if row[f] == rook)
        rights += "ABCDEFGH"[file] if white else "abcdefgh"[file]
    fields[2] = rights
    return " ".join(fields)


def fen_legal(oracle, fen, chess960=False):
    """Whether a composed FEN is a position the side to move may face: the other king not in check."""
    board, side = fen.split()[:2]
    if board.count("K") != 1 or board.count("k") != 1:
        return False
    ranks = board.split("/")
    if any(c in "pP" for c in ranks[0] + ranks[7]):
        return False
    flipped = " ".join([board, "b" if side == "w" else "w", "-", "-", "0", "1"])
    _, checkers, _ = oracle.look(flipped, chess960=chess960)
    if checkers:
        return False
    _, checkers, legal = oracle.look(fen, chess960=chess960)
    return len(checkers) <= 2 and len(legal) > 0


def walk(oracle, rng, fen, plies, chess960=False, keep=None):
    """A random legal walk; every position met on it that keep accepts, or the last."""
    met = []
    fen, checkers, legal = oracle.look(fen, chess960=chess960)
    for _ in range(plies):
        if not legal:
            break
        move = rng.choice(legal)
        after, checkers, legal_after = oracle.look(fen, [move], chess960)
        if not legal_after:
            break  # mate or stalemate: no search to compare
        fen, legal = after, legal_after
        if keep and keep(fen, checkers, legal, move):
            met.append(fen)
    if keep is None:
        met.append(fen)
    return met


def place(rng, men, side=None):
    """A FEN with the kings and men on random cells (pawns off the first and last rank)."""
    cells = {}
    for man in "Kk" + men:
        while True:
            square = rng.randrange(64)
            rank = square // 8
            if square in cells or (man in "pP" and rank in (0, 7)):
                continue
            cells[square] = man
            break
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for file in range(8):
            man = cells.get(rank * 8 + file)
            if man:
                row += (str(empty) if empty else "") + man
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + f" {side or rng.choice('wb')} - - 0 1"


def chess960_start(rng):
    """One of the 960 starting arrangements: bishops on both shades, the king between the rooks."""
    while True:
        back = list("RNBQKBNR")
        rng.shuffle(back)
        bishops = [i for i, m in enumerate(back) if m == "B"]
        rooks = [i for i, m in enumerate(back) if m == "R"]
        king = back.index("K")
        if (bishops[0] + bishops[1]) % 2 == 1 and rooks[0] < king < rooks[1]:
            break
    row = "".join(back)
    files = "ABCDEFGH"
    rights = files[rooks[1]] + files[rooks[0]] + files[rooks[1]].lower() + files[rooks[0]].lower()
    return f"{row.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{row} w {rights} - 0 1"


def seeds_from_perft():
    standard, chess960 = [], []
    with open(os.path.join(HERE, "..", "tests", "data", "perft.epd")) as f:
        for text in f:
            text = text.strip()
            if not text or text.startswith("#"):
                continue
            fen = text.split(";")[0].strip()
            rights = fen.split()[2]
            (standard if set(rights) <= set("KQkq-") else chess960).append(fen)
    return standard, chess960


def seeds_from_bench():
    with open(os.path.join(HERE, "bench.cpp")) as f:
        return re.findall(r'^\s*"([^"]+ [wb] [^"]+)",$', f.read(), re.M)


def gather(oracle, rng):
    """(fen, chess960, multipv, name) of every candidate, by kind."""
    out = []
    standard, chess960_seeds = seeds_from_perft()
    bench = [f for f in seeds_from_bench() if set(f.split()[2]) <= set("KQkq-")]
    chess960_seeds += [f for f in seeds_from_bench() if f not in bench]

    def add(fen, name, chess960=False, multipv=1):
        if chess960:
            fen = chess960_rights(fen)
        if all(o[0] != fen or o[2] != multipv for o in out):
            out.append((fen, chess960, multipv, name))

    # Openings: random walks from the start, and the bench's openings walked on a little.
    while sum(1 for o in out if o[3] == "opening") < 80:
        add(walk(oracle, rng, START, rng.randrange(4, 17))[-1], "opening")
    # Middlegames and tactics: the perft and bench positions, and a few moves on from them.
    middle = [f for f in standard + bench if sum(c.isalpha() for c in f.split()[0]) > 16]
    for fen in middle:
        add(oracle.look(fen)[0], "middlegame")
    while sum(1 for o in out if o[3] == "middlegame") < 80:
        add(walk(oracle, rng, rng.choice(middle), rng.randrange(1, 7))[-1], "middlegame")
    # Chess960: the perft suite's and random starts, walked on.
    for fen in chess960_seeds:
        add(oracle.look(fen, chess960=True)[0], "chess960", True)
    while sum(1 for o in out if o[3] == "chess960") < 55:
        start = chess960_start(rng)
        add(walk(oracle, rng, start, rng.randrange(0, 13), True)[-1], "chess960", True)
    # Endings with pawns about to promote, for both sides; some with a knight's promotion giving check.
    while sum(1 for o in out if o[3] == "promotion") < 70:
        men = rng.choice(["P", "p", "PP", "pp", "Pp", "PPp", "ppP", "PPPppp"])
        men += "".join(rng.choice("NBRQnbrq") for _ in range(rng.randrange(0, 3)))
        fen = place(rng, men)
        board = fen.split()[0].split("/")
        if "P" not in board[1] and "p" not in board[6]:
            continue
        if fen_legal(oracle, fen):
            add(fen, "promotion")
    # En passant: positions right after a double step that can be taken.
    ep_seeds = [START] + standard + bench[:14]
    while sum(1 for o in out if o[3] == "en passant") < 30:
        def ep_open(fen, checkers, legal, move):
            target = fen.split()[3]
            return target != "-" and any(m[2:4] == target for m in legal)
        met = walk(oracle, rng, rng.choice(ep_seeds), rng.randrange(4, 21), keep=ep_open)
        if met:
            add(rng.choice(met), "en passant")
    # Castling: king and rooks at home with both rights, other men placed at random
    # (an attacked cell on the king's path bars a castling whose path is empty).
    while sum(1 for o in out if o[3] == "castling") < 35:
        white = rng.random() < 0.5
        home = 7 if white else 0  # row of the grid, rank 8 first
        grid = [["."] * 8 for _ in range(8)]
        king, rook, enemy_king = ("K", "R", "k") if white else ("k", "r", "K")
        grid[home][4], grid[home][0], grid[home][7] = king, rook, rook
        men = [enemy_king] + [rng.choice("NBRQPnbrqp") for _ in range(rng.randrange(2, 7))]
        for man in men:
            while True:
                row, col = rng.randrange(8), rng.randrange(8)
                if grid[row][col] == "." and not (man in "pP" and row in (0, 7)):
                    grid[row][col] = man
                    break
        fen = "/".join(compress(g) for g in grid) + f" {'w' if white else 'b'} {'KQ' if white else 'kq'} - 0 1"
        if not fen_legal(oracle, fen):
            continue
        _, checkers, legal = oracle.look(fen)
        e, g, c = ("e1", "g1", "c1") if white else ("e8", "g8", "c8")
        paths = {"g": grid[home][5] == grid[home][6] == ".",
                 "c": grid[home][1] == grid[home][2] == grid[home][3] == "."}
        barred = (paths["g"] and e + g not in legal) or (paths["c"] and e + c not in legal)
        if barred or rng.random() < 0.25:
            add(fen, "castling")
    # Checks and double checks.
    while sum(1 for o in out if o[3] == "check") < 25:
        def in_check(fen, checkers, legal, move):
            return len(checkers) >= 1
        met = walk(oracle, rng, rng.choice(middle + [START]), rng.randrange(3, 25), keep=in_check)
        if met:
            add(rng.choice(met), "check")
    while sum(1 for o in out if o[3] == "double check") < 20:
        men = "".join(rng.choice("NBRQPnbrqp") for _ in range(rng.randrange(3, 8)))
        fen = place(rng, men)
        if fen_legal(oracle, fen) and len(oracle.look(fen)[1]) == 2:
            add(fen, "double check")
    # MultiPV 3 on a mixture of the above.
    pool = [o for o in out if o[3] in ("opening", "middlegame", "chess960", "promotion")]
    for fen, chess960, _, name in rng.sample(pool, 40):
        add(fen, name + " multipv", chess960, 3)
    # The endings where earlier changes of the tree were found.
    for fen in ["8/PPP4k/8/8/8/8/4ppp1/K7 w - - 0 1", "8/8/1PP2k2/8/8/2K2pp1/8/8 w - - 0 1",
                "1qR5/P6k/8/8/4q3/K7/6p1/8 w - - 0 1"]:
        add(fen, "promotion")
    return out


def expand(row):
    return "".join("." * int(c) if c.isdigit() else c for c in row)


def compress(cells):
    text, empty = "", 0
    for c in cells:
        if c == ".":
            empty += 1
        else:
            text += (str(empty) if empty else "") + c
            empty = 0
    return text + (str(empty) if empty else "")


def deepest_within(engine, fen, chess960, multipv, budget):
    """The deepest of 9..12 whose search stays within the budget (9 if none does)."""
    commands = ["uci"]
    if chess960:
        commands.append("setoption name UCI_Chess960 value true")
    if multipv != 1:
        commands.append(f"setoption name MultiPV value {multipv}")
    commands += [f"position fen {fen}", "go depth 12"]
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, bufsize=1)
    process.stdin.write("\n".join(commands) + "\n")
    process.stdin.flush()
    depth = 9
    for text in process.stdout:
        found = re.match(r"info depth (\d+) time \d+ nodes (\d+)", text)
        progress = re.match(r"info time \d+ nodes (\d+)", text)
        if found:
            d, nodes = int(found.group(1)), int(found.group(2))
            if nodes > budget:
                break
            if d >= 9:
                depth = d
        elif (progress and int(progress.group(1)) > budget) or text.startswith("bestmove"):
            break
    process.kill()
    process.wait()
    return depth


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--seed", type=int, default=25)
    parser.add_argument("--budget", type=int, default=4000000)
    parser.add_argument("-j", "--jobs", type=int, default=4)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    oracle = Oracle()
    candidates = gather(oracle, rng)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        depths = list(pool.map(lambda c: deepest_within(args.engine, c[0], c[1], c[2], args.budget), candidates))
    print("# Positions for tools/tree-diff.py, made by tools/tree-diff-positions.py "
          f"(seed {args.seed}, budget {args.budget} nodes).")
    print("# FEN ; depth D [; chess960] [; multipv N] ; name KIND ; nodes N ; best MOVE ; lines DIGEST")
    for (fen, chess960, multipv, name), depth in zip(candidates, depths):
        parts = [fen, f"depth {depth}"] + (["chess960"] if chess960 else []) + \
                ([f"multipv {multipv}"] if multipv != 1 else []) + [f"name {name}"]
        print(" ; ".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
