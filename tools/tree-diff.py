#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compares the search trees of two engine builds, or of one build with stored counts.

Each position of the list is searched with `go depth D` by a fresh engine process
(so no table or history carries over from one position to the next). A tree is
summed up by every iteration's lines (`info depth ...` and `info multipv ...`
without their time and rate fields), the final node count and the best move; any
difference in them is a different search.

    tree-diff.py OLD_ENGINE NEW_ENGINE [-j 4] [--list FILE] [--first N]
    tree-diff.py --check ENGINE [-j 4] [--list FILE] [--first N]
    tree-diff.py --record ENGINE [-j 4] [--list FILE] > NEW_LIST

The list holds one position a line: a FEN with its six fields, then fields
"; depth D", and optionally "; chess960", "; multipv N", "; name TEXT" and the stored
result "; nodes N ; best MOVE ; lines DIGEST" (what --record writes and --check
compares). Lines beginning with '#' are comments.

Exit status: 0 when every tree is the same, 1 when any differs, 2 on bad usage or
an engine that fails.
"""
import argparse
import concurrent.futures
import hashlib
import os
import re
import subprocess
import sys
import time

DEFAULT_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "tree-positions.epd")
# Fields of an info line that depend on the clock, not on the tree.
CLOCK_FIELDS = re.compile(r" (time|nps|cpuload|hashfull|tbhits) -?\d+")


class Position:
    def __init__(self, number, text):
        fields = [f.strip() for f in text.split(";")]
        self.number = number
        self.fen = fields[0]
        self.depth = None
        self.chess960 = False
        self.multipv = 1
        self.name = ""
        self.stored = {}
        for field in fields[1:]:
            if not field:
                continue
            word, _, value = field.partition(" ")
            if word == "depth":
                self.depth = int(value)
            elif word == "chess960":
                self.chess960 = True
            elif word == "multipv":
                self.multipv = int(value)
            elif word == "name":
                self.name = value
            elif word in ("nodes", "best", "lines"):
                self.stored[word] = value
            else:
                raise ValueError(f"line {number}: unknown field '{word}'")
        if self.depth is None or len(self.fen.split()) != 6:
            raise ValueError(f"line {number}: a FEN of six fields and '; depth D' are needed")

    def line(self, result=None):
        parts = [self.fen, f"depth {self.depth}"]
        if self.chess960:
            parts.append("chess960")
        if self.multipv != 1:
            parts.append(f"multipv {self.multipv}")
        if self.name:
            parts.append(f"name {self.name}")
        if result:
            parts += [f"nodes {result['nodes']}", f"best {result['best']}", f"lines {result['lines']}"]
        return " ; ".join(parts)


def read_list(path):
    positions = []
    with open(path) as f:
        for number, text in enumerate(f, 1):
            text = text.strip()
            if text and not text.startswith("#"):
                positions.append(Position(number, text))
    return positions


def search(engine, position):
    """The iteration lines, final node count and best move of one search."""
    commands = ["uci"]
    if position.chess960:
        commands.append("setoption name UCI_Chess960 value true")
    if position.multipv != 1:
        commands.append(f"setoption name MultiPV value {position.multipv}")
    commands += ["isready", f"position fen {position.fen}", f"go depth {position.depth}"]
    process = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, bufsize=1)
    process.stdin.write("\n".join(commands) + "\n")
    process.stdin.flush()
    lines = []
    nodes = None
    best = None
    for text in process.stdout:
        text = text.rstrip("\n")
        if text.startswith("info depth") or text.startswith("info multipv"):
            lines.append(CLOCK_FIELDS.sub("", text))
            found = re.search(r" nodes (\d+)", text)
            if found:
                nodes = int(found.group(1))
        elif text.startswith("bestmove"):
            best = text.split()[1]
            break
    try:
        process.stdin.write("quit\n")
        process.stdin.flush()
    except BrokenPipeError:
        pass
    process.wait()
    if best is None:
        raise RuntimeError(f"{engine} gave no bestmove for line {position.number}: {position.fen}")
    digest = hashlib.sha1("\n".join(lines).encode()).hexdigest()[:16]
    return {"nodes": nodes, "best": best, "lines": digest, "text": lines}


def first_difference(old_lines, new_lines):
    for old, new in zip(old_lines, new_lines):
        if old != new:
            return f"    old: {old}\n    new: {new}"
    if len(old_lines) != len(new_lines):
        return f"    old has {len(old_lines)} info lines, new {len(new_lines)}"
    return ""


def describe(position):
    name = f" ({position.name})" if position.name else ""
    return f"line {position.number}{name}: {position.fen} depth {position.depth}"


def compare(old, new):
    """The fields in which two results differ."""
    return [key for key in ("nodes", "best", "lines") if str(old[key]) != str(new[key])]


def run_all(positions, jobs, work):
    results = [None] * len(positions)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(work, p): i for i, p in enumerate(positions)}
        done = 0
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()
            done += 1
            if sys.stderr.isatty():
                print(f"\r{done}/{len(positions)}", end="", file=sys.stderr, flush=True)
    if sys.stderr.isatty():
        print(file=sys.stderr)
    return results


def main():
    parser = argparse.ArgumentParser(description="Compare search trees of two builds, or of one build with stored counts.")
    parser.add_argument("engines", nargs="*", help="OLD_ENGINE NEW_ENGINE")
    parser.add_argument("--check", metavar="ENGINE", help="compare one build with the stored counts")
    parser.add_argument("--record", metavar="ENGINE", help="print the list with this build's counts")
    parser.add_argument("--list", default=DEFAULT_LIST, help="position list (default: %(default)s)")
    parser.add_argument("-j", "--jobs", type=int, default=4, help="engine processes at a time (default 4)")
    parser.add_argument("--first", type=int, help="only the first N positions")
    args = parser.parse_args()
    modes = (len(args.engines) == 2) + bool(args.check) + bool(args.record)
    if modes != 1 or (args.engines and len(args.engines) != 2) or args.jobs < 1:
        parser.print_usage(sys.stderr)
        return 2
    try:
        positions = read_list(args.list)
    except (OSError, ValueError) as error:
        print(f"tree-diff: {error}", file=sys.stderr)
        return 2
    if args.first:
        positions = positions[:args.first]
    start = time.monotonic()
    try:
        if args.record:
            results = run_all(positions, args.jobs, lambda p: search(args.record, p))
            for p, r in zip(positions, results):
                print(p.line(r))
            return 0
        if args.check:
            missing = [p for p in positions if len(p.stored) != 3]
            if missing:
                print(f"tree-diff: {describe(missing[0])} has no stored counts", file=sys.stderr)
                return 2
            results = run_all(positions, args.jobs, lambda p: search(args.check, p))
            pairs = [(p.stored, r) for p, r in zip(positions, results)]
        else:
            old_engine, new_engine = args.engines
            results = run_all(positions, args.jobs, lambda p: (search(old_engine, p), search(new_engine, p)))
            pairs = results
    except (OSError, RuntimeError) as error:
        print(f"tree-diff: {error}", file=sys.stderr)
        return 2
    differing = 0
    total_old = total_new = 0
    for p, (old, new) in zip(positions, pairs):
        total_old += int(old["nodes"])
        total_new += int(new["nodes"])
        fields = compare(old, new)
        if not fields:
            continue
        differing += 1
        print(f"DIFFERS {describe(p)}")
        print(f"    nodes {old['nodes']} -> {new['nodes']}, best {old['best']} -> {new['best']}")
        if "text" in old:
            print(first_difference(old["text"], new["text"]))
    seconds = time.monotonic() - start
    print(f"{len(positions)} positions, {differing} differ; nodes {total_old} (old) {total_new} (new); "
          f"{seconds:.0f} s")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
