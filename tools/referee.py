#!/usr/bin/env python3
"""Plays Quarvel against Stockfish under a clock and checks every move.

Each move Quarvel sends is checked against the legal moves that Stockfish lists
for the position (`go perft 1`); the referee reports illegal moves, crashes,
silence and time forfeits, and the results.

  tools/referee.py [--games N] [--time SECONDS] [--inc SECONDS] [--skill 0..20]
                   [--engine build/quarvel] [--stockfish /usr/games/stockfish]
"""
import argparse
import subprocess
import sys
import time


class Engine:
    def __init__(self, command):
        self.process = subprocess.Popen([command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def read_until(self, prefix, timeout):
        deadline = time.monotonic() + timeout
        lines = []
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                return None, lines
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return line, lines
        return None, lines

    def close(self):
        try:
            self.send("quit")
        except BrokenPipeError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
        return self.process.returncode


def legal_moves(oracle, moves):
    oracle.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
    oracle.send("go perft 1")
    found = set()
    while True:
        line = oracle.process.stdout.readline().strip()
        if line.startswith("Nodes searched"):
            return found
        if ":" in line:
            found.add(line.split(":")[0])


def side_to_move_in_check(oracle, moves):
    oracle.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
    oracle.send("d")
    while True:
        line = oracle.process.stdout.readline().strip()
        if line.startswith("Checkers:"):
            return line != "Checkers:"


def play(game, args):
    quarvel = Engine(args.engine)
    stockfish = Engine(args.stockfish)
    oracle = Engine(args.stockfish)
    quarvel.send("uci")
    quarvel.read_until("uciok", 10)
    stockfish.send("uci")
    stockfish.send(f"setoption name Skill Level value {args.skill}")
    stockfish.read_until("uciok", 10)
    oracle.send("uci")
    oracle.read_until("uciok", 10)
    quarvel_white = game % 2 == 0
    clocks = [args.time, args.time]
    moves = []
    result, reason = "*", ""
    for engine in (quarvel, stockfish):
        engine.send("ucinewgame")
        engine.send("isready")
        engine.read_until("readyok", 30)
    while True:
        legal = legal_moves(oracle, moves)
        if not legal:
            if side_to_move_in_check(oracle, moves):
                loser = "quarvel" if (len(moves) % 2 == 0) == quarvel_white else "stockfish"
                result, reason = "mated " + loser, "checkmate"
            else:
                result, reason = "draw", "stalemate"
            break
        if len(moves) >= 300:
            result, reason = "draw", "move limit"
            break
        side = len(moves) % 2
        mover = quarvel if (side == 0) == quarvel_white else stockfish
        name = "quarvel" if mover is quarvel else "stockfish"
        mover.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        started = time.monotonic()
        mover.send(f"go wtime {int(clocks[0] * 1000)} btime {int(clocks[1] * 1000)} "
                   f"winc {int(args.inc * 1000)} binc {int(args.inc * 1000)}")
        line, _ = mover.read_until("bestmove", clocks[side] + 5)
        spent = time.monotonic() - started
        if line is None:
            result, reason = "loss " + name, "no bestmove (crash or hang)"
            break
        clocks[side] -= spent
        if clocks[side] < 0:
            result, reason = "loss " + name, f"time forfeit ({-clocks[side]:.2f}s over)"
            break
        clocks[side] += args.inc
        move = line.split()[1]
        if move not in legal:
            result, reason = "loss " + name, f"illegal move {move} after {' '.join(moves)}"
            break
        moves.append(move)
    codes = quarvel.close(), stockfish.close(), oracle.close()
    print(f"game {game + 1}: quarvel {'white' if quarvel_white else 'black'}, {len(moves)} plies, "
          f"{result}: {reason}; quarvel exit {codes[0]}", flush=True)
    return result, reason


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--time", type=float, default=10.0)
    parser.add_argument("--inc", type=float, default=0.1)
    parser.add_argument("--skill", type=int, default=5)
    parser.add_argument("--engine", default="build/quarvel")
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    args = parser.parse_args()
    failures = 0
    score = {"win": 0, "draw": 0, "loss": 0}
    for game in range(args.games):
        result, reason = play(game, args)
        if result == "mated stockfish" or result == "loss stockfish":
            score["win"] += 1
        elif result == "mated quarvel" or result == "loss quarvel":
            score["loss"] += 1
        else:
            score["draw"] += 1
        # Only Quarvel's own faults count: an illegal move, silence or a lost clock.
        if result == "loss quarvel":
            failures += 1
    print(f"quarvel: {score['win']} won, {score['draw']} drawn, {score['loss']} lost")
    print(f"{args.games - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
