#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays Quarvel against Stockfish under a clock and checks every move.

Each move Quarvel sends is checked against the legal moves that Stockfish lists
for the position (`go perft 1`); the referee reports illegal moves, crashes,
silence and time forfeits, and the results.

  tools/referee.py [--games N] [--time SECONDS] [--inc SECONDS] [--skill 0..20]
                   [--engine build/quarvel] [--stockfish /usr/games/stockfish]
                   [--option NAME=VALUE]... [--nodes N [--random-plies K] [--stall SECONDS]]

With --fens FILE it plays each position of the file (one FEN a line; text after
a '#' is a comment) instead, Quarvel taking the side to move, both engines
thinking a fixed time a move (--movetime, 1 s), and counts how many Quarvel wins
by mate before the fifty-move rule, a threefold repetition or bare material ends
the game. Stockfish plays at full strength unless --skill says otherwise.

  tools/referee.py --fens tools/data/won_endings.fen --jobs 2 \
                   --option "EGBB Path=/path/to/egbb/" --option "NalimovPath="

With --nodes N Quarvel plays itself instead, as a match manager drives a
node-limited match: the same two processes for every game, `ucinewgame` before
each, then `position startpos moves ...` and `go nodes N` with no clock for every
move. The first --random-plies plies of each game are drawn at random (seeded by
the game's number) so that the games differ. Any answer that does not come
within --stall seconds, is not legal, or follows no info line with a score for
the move played (what a match manager reads for the game record), fails the game.

  tools/referee.py --nodes 3000 --games 20 --random-plies 2
"""
import argparse
import concurrent.futures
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


def position_command(moves, start="startpos"):
    return f"position {start} moves " + " ".join(moves) if moves else f"position {start}"


def legal_moves(oracle, moves, start="startpos"):
    oracle.send(position_command(moves, start))
    oracle.send("go perft 1")
    found = set()
    while True:
        line = oracle.process.stdout.readline().strip()
        if line.startswith("Nodes searched"):
            return found
        if ":" in line:
            found.add(line.split(":")[0])


def side_to_move_in_check(oracle, moves):
    return position_facts(oracle, moves)[1]


def position_facts(oracle, moves, start="startpos"):
    """The FEN of the position and whether the side to move is in check."""
    oracle.send(position_command(moves, start))
    oracle.send("d")
    fen = ""
    while True:
        line = oracle.process.stdout.readline().strip()
        if line.startswith("Fen:"):
            fen = line[4:].strip()
        if line.startswith("Checkers:"):
            return fen, line != "Checkers:"


def start_engines(args, skill):
    quarvel = Engine(args.engine)
    stockfish = Engine(args.stockfish)
    oracle = Engine(args.stockfish)
    quarvel.send("uci")
    quarvel.read_until("uciok", 10)
    for option in args.option:
        name, _, value = option.partition("=")
        quarvel.send(f"setoption name {name} value {value}")
    stockfish.send("uci")
    stockfish.send(f"setoption name Skill Level value {skill}")
    stockfish.read_until("uciok", 10)
    oracle.send("uci")
    oracle.read_until("uciok", 10)
    for engine in (quarvel, stockfish):
        engine.send("ucinewgame")
        engine.send("isready")
        engine.read_until("readyok", 60)
    return quarvel, stockfish, oracle


def bare_material(fen):
    """Kings alone, or a king and one bishop or knight against a bare king: no mate is possible."""
    men = [c for c in fen.split()[0] if c.isalpha() and c not in "Kk"]
    return len(men) == 0 or (len(men) == 1 and men[0] in "BNbn")


def convert(number, fen, args):
    """Quarvel plays the side to move of the position; returns (won, line of text)."""
    quarvel, stockfish, oracle = start_engines(args, 20 if args.skill is None else args.skill)
    start = f"fen {fen}"
    moves = []
    seen = {}
    result = ""
    while True:
        legal = legal_moves(oracle, moves, start)
        now, in_check = position_facts(oracle, moves, start)
        if not legal:
            quarvel_to_move = len(moves) % 2 == 0
            result = ("won" if not quarvel_to_move else "lost") if in_check else "drawn: stalemate"
            break
        fields = now.split()
        key = " ".join(fields[:4])
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3:
            result = "drawn: threefold repetition"
            break
        if int(fields[4]) >= 100:
            result = "drawn: fifty-move rule"
            break
        if bare_material(now):
            result = "drawn: bare material"
            break
        mover = quarvel if len(moves) % 2 == 0 else stockfish
        mover.send(position_command(moves, start))
        mover.send(f"go movetime {int(args.movetime * 1000)}")
        line, _ = mover.read_until("bestmove", args.movetime + 30)
        if line is None or line.split()[1] not in legal:
            result = f"{'lost' if mover is quarvel else 'won'}: bad or no move from {'quarvel' if mover is quarvel else 'stockfish'}"
            break
        moves.append(line.split()[1])
    codes = quarvel.close(), stockfish.close(), oracle.close()
    text = f"position {number}: {fen}: {result} after {len(moves)} plies; quarvel exit {codes[0]}"
    if result != "won":
        text += "\n  moves " + " ".join(moves)
    return result == "won", text


def convert_all(args):
    with open(args.fens) as source:
        fens = [line.split("#")[0].strip() for line in source]
    fens = [fen for fen in fens if fen]
    won = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(convert, n + 1, fen, args) for n, fen in enumerate(fens)]
        for future in futures:
            converted, text = future.result()
            won += converted
            print(text, flush=True)
    print(f"quarvel won {won} of {len(fens)}")
    return 0


def play(game, args):
    quarvel, stockfish, oracle = start_engines(args, 5 if args.skill is None else args.skill)
    quarvel_white = game % 2 == 0
    clocks = [args.time, args.time]
    moves = []
    result, reason = "*", ""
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


def draw_reason(fen, seen):
    """Why the game is drawn in this position (counted in seen), or None."""
    fields = fen.split()
    key = " ".join(fields[:4])
    seen[key] = seen.get(key, 0) + 1
    if seen[key] >= 3:
        return "threefold repetition"
    if int(fields[4]) >= 100:
        return "fifty-move rule"
    if bare_material(fen):
        return "bare material"
    return None


def self_play_game(game, engines, oracle, args):
    """One node-limited game of Quarvel against itself; returns (failed, line of text, moves played)."""
    import random
    chooser = random.Random(game)
    for engine in engines:
        engine.send("ucinewgame")
        engine.send("isready")
        if engine.read_until("readyok", args.stall)[0] is None:
            return True, f"game {game + 1}: no readyok", 0
    moves, seen = [], {}
    slowest = 0.0
    while True:
        legal = legal_moves(oracle, moves)
        fen, in_check = position_facts(oracle, moves)
        if not legal:
            result = "checkmate" if in_check else "stalemate"
            break
        reason = draw_reason(fen, seen)
        if reason:
            result = reason
            break
        if len(moves) >= 300:
            result = "move limit"
            break
        if len(moves) < args.random_plies:
            moves.append(chooser.choice(sorted(legal)))
            continue
        mover = engines[(len(moves) + game) % 2]
        mover.send(position_command(moves))
        started = time.monotonic()
        mover.send(f"go nodes {args.nodes}")
        line, lines = mover.read_until("bestmove", args.stall)
        slowest = max(slowest, time.monotonic() - started)
        if line is None:
            return True, f"game {game + 1}: no bestmove within {args.stall} s after {' '.join(moves)}", len(moves)
        move = line.split()[1]
        if move not in legal:
            return True, f"game {game + 1}: illegal move {move} after {' '.join(moves)}", len(moves)
        # A match manager takes the move's score from the last info line that has one.
        if not any(" score " in text and f" pv {move}" in text for text in lines):
            return True, f"game {game + 1}: no score line for {move} after {' '.join(moves)}", len(moves)
        moves.append(move)
    return False, f"game {game + 1}: {len(moves)} plies, {result}; slowest answer {slowest * 1000:.0f} ms", len(moves)


def self_play(args):
    engines = [Engine(args.engine), Engine(args.engine)]
    oracle = Engine(args.stockfish)
    oracle.send("uci")
    oracle.read_until("uciok", 10)
    for engine in engines:
        engine.send("uci")
        engine.read_until("uciok", 10)
        for option in args.option:
            name, _, value = option.partition("=")
            engine.send(f"setoption name {name} value {value}")
    failures, plies = 0, 0
    started = time.monotonic()
    for game in range(args.games):
        failed, text, played = self_play_game(game, engines, oracle, args)
        failures += failed
        plies += played
        print(text, flush=True)
        if failed:
            break
    codes = [engine.close() for engine in engines] + [oracle.close()]
    print(f"{args.games} games at {args.nodes} nodes a move: {plies} plies in {time.monotonic() - started:.1f} s, "
          f"{failures} failed; quarvel exits {codes[0]} {codes[1]}")
    return 1 if failures or codes[0] or codes[1] else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--time", type=float, default=10.0)
    parser.add_argument("--inc", type=float, default=0.1)
    parser.add_argument("--skill", type=int, default=None)
    parser.add_argument("--engine", default="build/quarvel")
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("--option", action="append", default=[])
    parser.add_argument("--fens")
    parser.add_argument("--movetime", type=float, default=1.0)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--nodes", type=int)
    parser.add_argument("--random-plies", type=int, default=0)
    parser.add_argument("--stall", type=float, default=10.0)
    args = parser.parse_args()
    if args.nodes:
        return self_play(args)
    if args.fens:
        return convert_all(args)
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
