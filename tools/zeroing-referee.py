#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays Quarvel from won table positions against a defence that puts the next
capture or pawn move off as long as the tables let it, and counts the games
Quarvel wins by mate before the fifty-move rule (or a threefold repetition)
ends them.

  tools/zeroing-referee.py --fens FILE --tables DIR [--movetime SECONDS] [--jobs N]
                           [--engine build/quarvel] [--defence build/quarvel-dtz-defence]
                           [--stockfish /usr/games/stockfish] [--option NAME=VALUE]...
                           [--engine-tables DIR]

FILE holds one FEN a line (text after '#' is a comment), Quarvel taking the side
to move; `quarvel-dtz-defence DIR find ENDING 81 100 10` prints such positions.
Quarvel gets NalimovPath=DIR (or --engine-tables, say a directory of the .qdtm
files alone, to see the engine without the rule's tables) and thinks --movetime a move; the defence answers
from DIR's .qdtz tables (quarvel-dtz-defence DIR move FEN). Stockfish only keeps
the position: its FEN, its legal moves, whether it is mate.
"""
import argparse
import concurrent.futures
import subprocess
import sys


class Uci:
    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.process.stdout.readline()
            if line == "":
                raise RuntimeError("engine ended")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def close(self):
        try:
            self.send("quit")
            self.process.wait(timeout=10)
        except Exception:
            self.process.kill()


def board_state(stockfish, start, moves):
    """The FEN after the moves, the legal moves, and whether the side to move is in check."""
    position = "position fen " + start + (" moves " + " ".join(moves) if moves else "")
    stockfish.send(position)
    stockfish.send("d")
    lines = stockfish.until("Checkers:")
    fen = next(line[5:] for line in lines if line.startswith("Fen: "))
    in_check = lines[-1].strip() != "Checkers:"
    stockfish.send("go perft 1")
    legal = [line.split(":")[0] for line in stockfish.until("Nodes searched") if ": " in line and "Nodes" not in line]
    return fen, legal, in_check


def play(args, start):
    quarvel = Uci([args.engine])
    stockfish = Uci([args.stockfish])
    try:
        quarvel.send("uci")
        quarvel.until("uciok")
        quarvel.send("setoption name NalimovPath value " + (args.engine_tables or args.tables))
        for option in args.option:
            name, value = option.split("=", 1)
            quarvel.send("setoption name %s value %s" % (name, value))
        quarvel.send("ucinewgame")
        quarvel.send("isready")
        quarvel.until("readyok")
        stockfish.send("uci")
        stockfish.until("uciok")
        ours = start.split()[1]
        moves, seen = [], {}
        while True:
            fen, legal, in_check = board_state(stockfish, start, moves)
            fields = fen.split()
            key = " ".join(fields[:4])
            seen[key] = seen.get(key, 0) + 1
            if not legal:
                if in_check:
                    return ("won" if fields[1] != ours else "lost"), len(moves)
                return "stalemate", len(moves)
            if int(fields[4]) >= 100:
                return "fifty-move rule", len(moves)
            if seen[key] >= 3:
                return "repetition", len(moves)
            if sum(c.isalpha() for c in fields[0]) == 2:
                return "bare kings", len(moves)
            if fields[1] == ours:
                quarvel.send("position fen " + start + (" moves " + " ".join(moves) if moves else ""))
                quarvel.send("go movetime %d" % int(args.movetime * 1000))
                move = quarvel.until("bestmove")[-1].split()[1]
            else:
                answer = subprocess.run([args.defence, args.tables, "move", fen], capture_output=True, text=True)
                if answer.returncode != 0:
                    return "defence failed: " + answer.stderr.strip(), len(moves)
                move = answer.stdout.split()[0]
            if move not in legal:
                return "illegal move " + move, len(moves)
            moves.append(move)
    finally:
        quarvel.close()
        stockfish.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fens", required=True)
    parser.add_argument("--tables", required=True)
    parser.add_argument("--movetime", type=float, default=1.0)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--engine", default="build/quarvel")
    parser.add_argument("--defence", default="build/quarvel-dtz-defence")
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("--option", action="append", default=[])
    parser.add_argument("--engine-tables")
    args = parser.parse_args()
    starts = []
    with open(args.fens) as fens:
        for line in fens:
            fen = line.split("#")[0].strip()
            if fen:
                starts.append((fen, line.split("#", 1)[1].strip() if "#" in line else ""))
    won = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda start: play(args, start[0]), starts))
    for (fen, comment), (result, plies) in zip(starts, results):
        won += result == "won"
        print("%-16s %4d plies  %s  # %s" % (result, plies, fen, comment))
    print("%d of %d won inside the fifty-move rule" % (won, len(starts)))
    return 0 if won == len(starts) else 1


if __name__ == "__main__":
    sys.exit(main())
