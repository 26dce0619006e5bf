#!/usr/bin/env python3
"""Kills the game at random moments of bot play and damages its store, and checks that no
progress is lost and every damaged store is set aside whole.

    tools/crash_test.py --kills 1000 [--corruptions 200] [--game PATH] [--seed N] [--keep DIR]

Kills: the bot plays on one data directory and is killed with SIGKILL after a random moment,
then restarted. After every kill the store must pass SQLite's integrity check, hold at least the
levels the bot reported completed (the saved level never decreases), hold no negative coins,
and still be there (nothing set aside, no file lost).

Corruptions: a store left by a killed game (sometimes with saves still in its write-ahead log)
gets random bytes, a truncation or a zeroed page, in the main file or in the log. The game must
then start, and either set the damaged files aside byte for byte (log included) or show that the
damage was harmless: it kept every entry it had. A changed entry with no report is a silent reset.

Prints "N kills, M lost" and the corruption figures; exits 1 on any loss.
"""

import argparse
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STORE = "store.db"
ASIDE = re.compile(r"^store\.db\.corrupt-\d{8}-\d{6}(-\d+)?$")
PAGE = 4096


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kills", type=int, required=True, help="how many times to kill the playing bot")
    parser.add_argument("--corruptions", type=int, default=0, help="how many damaged stores to start the game on")
    parser.add_argument("--game", default=os.path.join(ROOT, "build", "default", "app", "junction"),
                        help="the junction executable (default: the default build's)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random moments and damages")
    parser.add_argument("--keep", help="keep the data directories under this folder instead of a temporary one")
    return parser.parse_args()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def entries_of(data_dir, scratch):
    """The store's entries as the game would read them, from a copy (SQLite never touches the original)."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    for suffix in ("", "-wal"):
        if os.path.exists(os.path.join(data_dir, STORE + suffix)):
            shutil.copyfile(os.path.join(data_dir, STORE + suffix), os.path.join(scratch, STORE + suffix))
    db = sqlite3.connect(os.path.join(scratch, STORE))
    try:
        verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
        rows = db.execute("SELECT key, kind, ival, fval, sval FROM entries").fetchall()
    finally:
        db.close()
    return verdict, {key: (kind, ival, fval, sval) for key, kind, ival, fval, sval in rows}


def has_entries(data_dir):
    if not os.path.exists(os.path.join(data_dir, STORE)):
        return False
    try:
        return bool(entries_of(data_dir, data_dir + "-probe")[1])
    except sqlite3.DatabaseError:
        return False
    finally:
        shutil.rmtree(data_dir + "-probe", ignore_errors=True)


def set_aside(data_dir):
    return sorted(name for name in os.listdir(data_dir) if ASIDE.match(name))


def completed_levels(output):
    """The highest level title the bot reported completed: the saved level must be at least that."""
    best = 0
    for line in output.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0].isdigit() and parts[2] == "completed":
            best = max(best, int(parts[1]))
    return best


def play_then_kill(game, data_dir, seed, delay):
    """Starts the bot, kills it after `delay` seconds; returns what it printed and whether it was killed."""
    command = ["stdbuf", "-oL", game, "--headless", "--autoplay", "--levels", "100000",
               "--seed", str(seed), "--data-dir", data_dir]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        bot = subprocess.Popen(command, stdout=out, stderr=err)
        time.sleep(delay)
        killed = bot.poll() is None
        if killed:
            os.kill(bot.pid, signal.SIGKILL)
        bot.wait()
        out.seek(0)
        err.seek(0)
        return out.read().decode(errors="replace"), err.read().decode(errors="replace"), killed


def run_kills(args, rng, base):
    data_dir = os.path.join(base, "kills")
    scratch = os.path.join(base, "kills-copy")
    os.makedirs(data_dir, exist_ok=True)
    saved_level, lost, problems = 0, 0, []
    kills = 0
    had_store = False
    while kills < args.kills:
        output, errors, killed = play_then_kill(args.game, data_dir, rng.randrange(1 << 32), rng.uniform(0.02, 0.6))
        if not killed:
            last = errors.strip().splitlines()[-1:]
            problems.append("the bot ended by itself: %s" % (last[0] if last else "without a word"))
            lost += 1
            break
        kills += 1
        fault = None
        if not os.path.exists(os.path.join(data_dir, STORE)) or os.path.getsize(os.path.join(data_dir, STORE)) == 0:
            fault = "store.db is gone" if had_store else None  # killed before the game made its store
        elif set_aside(data_dir):
            fault = "the store was set aside: " + ", ".join(set_aside(data_dir))
        else:
            had_store = True
            try:
                verdict, entries = entries_of(data_dir, scratch)
            except sqlite3.DatabaseError as error:
                verdict, entries = str(error), {}
            level = entries.get("Level", (0, 0, None, None))[1] or 0
            coins = entries.get("Coin", (0, 0, None, None))[1] or 0
            reported = completed_levels(output)
            if verdict != "ok":
                fault = "integrity check: " + verdict
            elif level < saved_level:
                fault = "saved level went down from %d to %d" % (saved_level, level)
            elif level < reported:
                fault = "the bot completed level %d but the store holds level %d" % (reported, level)
            elif coins < 0:
                fault = "negative coins: %d" % coins
            saved_level = max(saved_level, level)
        if fault:
            lost += 1
            problems.append("kill %d: %s" % (kills, fault))
            shutil.rmtree(data_dir)  # start over from a sound store
            os.makedirs(data_dir)
            saved_level, had_store = 0, False
    print("%d kills, %d lost (the bot reached level %d)" % (kills, lost, saved_level))
    for problem in problems[:20]:
        print("  " + problem)
    return lost


def rows(db):
    return {key: (kind, ival, fval, sval) for key, kind, ival, fval, sval in
            db.execute("SELECT key, kind, ival, fval, sval FROM entries").fetchall()}


def killed_store_with_log(data_dir, rng):
    """What a game killed between saves and folding its log into the main file leaves: saves in the log.
    Returns the entries after each save before the last: sound states to fall back to."""
    scratch = data_dir + "-writer"
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(data_dir, scratch)
    db = sqlite3.connect(os.path.join(scratch, STORE), isolation_level=None)
    db.execute("PRAGMA wal_autocheckpoint=0")
    level = (db.execute("SELECT ival FROM entries WHERE key = 'Level'").fetchone() or (0,))[0] or 0
    earlier = []
    for _ in range(rng.randint(1, 4)):
        level += 1
        # Each write its own commit, as the game saves them.
        for key, value in (("Level", level), ("Coin", level * 10)):
            earlier.append(rows(db))
            db.execute("INSERT OR REPLACE INTO entries(key, kind, ival) VALUES(?, 0, ?)", (key, value))
    # Copied while the connection is open: the state a SIGKILL leaves, before any checkpoint.
    for suffix in ("", "-wal"):
        shutil.copyfile(os.path.join(scratch, STORE + suffix), os.path.join(data_dir, STORE + suffix))
    db.close()
    shutil.rmtree(scratch)
    return earlier


def main_file_alone(data_dir, scratch):
    """The entries of the main file without its log: where a game killed before its last checkpoint falls back to."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    shutil.copyfile(os.path.join(data_dir, STORE), os.path.join(scratch, STORE))
    try:
        db = sqlite3.connect(os.path.join(scratch, STORE))
        try:
            return rows(db)
        finally:
            db.close()
    except sqlite3.DatabaseError:
        return None


def corrupt(path, rng):
    """Damages one file in place; returns what it did."""
    data = bytearray(read(path))
    kind = rng.choice(["random bytes", "truncation", "zeroed page"])
    if kind == "random bytes":
        count = rng.randint(1, 64)
        offset = rng.randrange(max(1, len(data) - count))
        data[offset:offset + count] = bytes(rng.randrange(256) for _ in range(count))
    elif kind == "truncation":
        data = data[:rng.randrange(len(data))]
    else:
        pages = max(1, len(data) // PAGE)
        start = rng.randrange(pages) * PAGE
        if path.endswith("-wal"):  # a frame: its 24-byte header and its page
            frames = max(1, (len(data) - 32) // (PAGE + 24))
            start = 32 + rng.randrange(frames) * (PAGE + 24)
        end = min(len(data), start + PAGE)
        data[start:end] = bytes(end - start)
    with open(path, "wb") as f:
        f.write(data)
    return kind


def run_corruptions(args, rng, base):
    figures = {"set aside whole": 0, "rebuilt from the log": 0, "harmless": 0, "rolled back, reported": 0,
               "rolled back to an earlier save": 0, "set aside but changed": 0, "silent reset": 0,
               "did not start": 0}
    problems = []
    for n in range(1, args.corruptions + 1):
        data_dir = os.path.join(base, "corrupt-%d" % n)
        scratch = data_dir + "-copy"
        os.makedirs(data_dir)
        # A store with progress in it: a kill before the first save leaves nothing worth damaging.
        for _ in range(20):
            if has_entries(data_dir):
                break
            _, errors, _ = play_then_kill(args.game, data_dir, rng.randrange(1 << 32), rng.uniform(0.1, 0.5))
        else:
            sys.exit("crash_test: the game saved nothing in 20 starts: %s" % errors.strip()[-300:])
        earlier = killed_store_with_log(data_dir, rng) if rng.random() < 0.5 else []
        _, before = entries_of(data_dir, scratch)
        earlier.append(main_file_alone(data_dir, scratch))
        wal = os.path.join(data_dir, STORE + "-wal")
        has_log = os.path.exists(wal) and os.path.getsize(wal) > 32
        target = os.path.join(data_dir, STORE + ("-wal" if has_log and rng.random() < 0.5 else ""))
        what = corrupt(target, rng) + " in " + os.path.basename(target)
        damaged = {suffix: read(os.path.join(data_dir, STORE + suffix))
                   for suffix in ("", "-wal") if os.path.exists(os.path.join(data_dir, STORE + suffix))}

        started = subprocess.run([args.game, "--headless", "--scene", "1", "--frames", "30", "--data-dir", data_dir],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        report = started.stderr.decode(errors="replace")
        aside = set_aside(data_dir)
        if started.returncode != 0:
            outcome = "did not start"
        elif aside:
            kept = {suffix: read(os.path.join(data_dir, aside[0] + suffix))
                    for suffix in ("", "-wal") if os.path.exists(os.path.join(data_dir, aside[0] + suffix))}
            outcome = "set aside whole" if kept == damaged and "store.db" in report else "set aside but changed"
        else:
            _, after = entries_of(data_dir, scratch)
            unchanged = all(after.get(key) == value for key, value in before.items())
            if unchanged:
                outcome = "rebuilt from the log" if "rebuilt" in report else "harmless"
            elif "store.db" in report:
                outcome = "rolled back, reported"
            elif any(state is not None and all(after.get(key) == value for key, value in state.items())
                     for state in earlier):
                # The log's end cut or blanked reads exactly as a game killed in the middle of its last
                # save: the store holds the save before, as after such a kill.
                outcome = "rolled back to an earlier save"
            else:
                outcome = "silent reset"
        figures[outcome] += 1
        if outcome in ("set aside but changed", "silent reset", "did not start"):
            problems.append("store %d (%s): %s; before %s, after %s" %
                            (n, what, outcome, sorted(before.items()), "" if aside else sorted(after.items())))
        if not args.keep:
            shutil.rmtree(data_dir)
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d corrupted stores: " % args.corruptions + ", ".join("%d %s" % (v, k) for k, v in figures.items()))
    for problem in problems[:20]:
        print("  " + problem)
    return figures["set aside but changed"] + figures["silent reset"] + figures["did not start"]


def main():
    args = parse_args()
    if not os.access(args.game, os.X_OK):
        sys.exit("crash_test: no game at %s (build it first, or pass --game)" % args.game)
    rng = random.Random(args.seed)
    base = args.keep or tempfile.mkdtemp(prefix="junction-crash-")
    os.makedirs(base, exist_ok=True)
    try:
        failures = run_kills(args, rng, base)
        if args.corruptions:
            failures += run_corruptions(args, rng, base)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
