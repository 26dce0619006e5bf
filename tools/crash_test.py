#!/usr/bin/env python3
"""Kills the game at random moments of bot play and at chosen fdatasync calls, damages its store,
and checks that no progress is lost, no save is torn and every damaged store is set aside whole.

    tools/crash_test.py --kills 1000 [--corruptions 200] [--sweep 12] [--game PATH] [--seed N] [--keep DIR]

Kills: the bot plays on one data directory and is killed with SIGKILL after a random moment,
then restarted. After every kill the store must pass SQLite's integrity check, hold at least the
levels the bot reported completed (the saved level never decreases), hold no negative coins,
and still be there (nothing set aside, no file lost): otherwise progress was lost. Its keys must
also agree with each other (otherwise a save was torn): the level's coins with the level (the coins
the run wrote with it, as its trace shows), a chosen car that is owned, a claimed car with its key,
and the new-car quarter of every win since the last kill with the win.

Sweep (--sweep LEVELS, needs strace): a bot run of that many levels from a fresh store is killed
at its first fdatasync call, then, from a fresh store again, at its second, and so on through every
call of the whole run (strace -f -e inject=fdatasync:signal=SIGKILL:when=N). The store each kill
leaves must be the store of the uninterrupted run after some frame, where every save of that frame
is there whole or not at all; and the uninterrupted run's every win must save its quarter with it.

Corruptions: a store left by a killed game (sometimes with saves still in its write-ahead log)
gets random bytes, a truncation or a zeroed page, in the main file or in the log. The game must
then start, and either set the damaged files aside byte for byte (log included) or show that the
damage was harmless: it kept every entry it had. A changed entry with no report is a silent reset.

Prints "N kills, M lost, T torn", the sweep's "N fdatasync kills, M lost, T torn" and the
corruption figures; exits 1 on any loss or tear.
"""

import json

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
CARS = [car for car in json.load(open(os.path.join(ROOT, "content", "cars.json")))]
CAR_KEYS = [car["key"] for car in CARS]
FREE_CAR_KEYS = {car["key"] for car in CARS if car["unlock"] == "owned"}
# The new-car progress offers cars 1 to the last progress car, one picture each.
PROGRESS_STEPS = max(i for i, car in enumerate(CARS) if car["unlock"] == "progress")
# The keys of the player's progress: the saves that write them belong together.
PROGRESS_KEYS = {"Level", "Coin", "LevelSize", "MyCar", "SelectCar", "NextCar", "SliderFval"} | (set(CAR_KEYS) - FREE_CAR_KEYS)
STORE = "store.db"
ASIDE = re.compile(r"^store\.db\.corrupt-\d{8}-\d{6}(-\d+)?$")
PAGE = 4096


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kills", type=int, required=True, help="how many times to kill the playing bot")
    parser.add_argument("--corruptions", type=int, default=0, help="how many damaged stores to start the game on")
    parser.add_argument("--game", default=os.path.join(ROOT, "build", "default", "app", "junction"),
                        help="the junction executable (default: the default build's)")
    parser.add_argument("--sweep", type=int, default=0, metavar="LEVELS",
                        help="also kill a bot run of this many levels at each of its fdatasync calls in turn")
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


def value(entries, key, default=0):
    """An entry's int or float value as the game reads it; `default` when absent."""
    if key not in entries:
        return default
    kind, ival, fval, _ = entries[key]
    return fval if kind == 1 else ival


def owned(entries, car):
    return 0 <= car < len(CAR_KEYS) and value(entries, CAR_KEYS[car]) == 1


def torn_keys(entries, before):
    """What in the store's keys disagrees with the rest, or with how they stood before (None: the first
    look at this store); None when they agree. The bot only wins or retries levels (it never skips one)."""
    for key in ("MyCar", "SelectCar"):
        if key in entries and not owned(entries, value(entries, key)):
            return "%s is car %d, which the store does not hold as owned" % (key, value(entries, key))
    if "Level" in entries and not ("Coin" in entries and "LevelSize" in entries):
        return "Level was saved without %s" % " and ".join(k for k in ("Coin", "LevelSize") if k not in entries)
    if before is None:
        return None
    next_car, fill = value(entries, "NextCar"), value(entries, "SliderFval", 0.0)
    was_next, was_fill = value(before, "NextCar"), value(before, "SliderFval", 0.0)
    wins = value(entries, "Level") - value(before, "Level")
    if next_car < was_next:
        return "NextCar went back from %d to %d" % (was_next, next_car)
    if next_car == was_next:
        car_left = next_car < PROGRESS_STEPS and next_car + 1 < len(CAR_KEYS) and not owned(entries, next_car + 1)
        if wins > 0 and car_left and fill != min(1.0, was_fill + 0.25 * wins):
            return "%d won level(s) took the new-car progress from %g to %g, not %g" % (
                wins, was_fill, fill, min(1.0, was_fill + 0.25 * wins))
        if fill < was_fill:
            return "the new-car progress dropped from %g to %g while car %d stayed in line" % (was_fill, fill, next_car + 1)
    return None


def trace_stores(path):
    """The store writes of a run's trace, [(frame, key, value)], as far as the trace reached its file."""
    writes = []
    try:
        with open(path, errors="replace") as f:
            for line in f:
                try:
                    entry = json.loads(line)
                except ValueError:
                    break  # the line a kill cut short
                if entry.get("kind") == "store" and "key" in entry:
                    writes.append((entry["frame"], entry["key"], entry.get("value")))
    except OSError:
        pass
    return writes


def coins_torn(entries, writes):
    """The level stored with the coins it had before the win, where the trace shows the win saving others."""
    level = value(entries, "Level")
    frames = [frame for frame, key, v in writes if key == "Level" and v == level]
    if not frames:
        return None
    frame = frames[-1]
    before = [v for f, key, v in writes if key == "Coin" and f < frame]
    since = [v for f, key, v in writes if key == "Coin" and f >= frame]
    if since and before and value(entries, "Coin") == before[-1] and before[-1] not in since:
        return "level %d is stored with the %d coins from before it, not the %d saved with it" % (level, before[-1], since[0])
    return None


def play_then_kill(game, data_dir, seed, delay, trace=None):
    """Starts the bot, kills it after `delay` seconds; returns what it printed and whether it was killed."""
    command = ["stdbuf", "-oL", game, "--headless", "--autoplay", "--levels", "100000",
               "--seed", str(seed), "--data-dir", data_dir] + (["--trace", trace] if trace else [])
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
    trace = os.path.join(base, "kills.trace")
    saved_level, lost, torn, problems = 0, 0, 0, []
    kills = 0
    had_store = False
    before = None  # the store's entries after the last kill
    while kills < args.kills:
        output, errors, killed = play_then_kill(args.game, data_dir, rng.randrange(1 << 32), rng.uniform(0.02, 0.6), trace)
        if not killed:
            last = errors.strip().splitlines()[-1:]
            problems.append("the bot ended by itself: %s" % (last[0] if last else "without a word"))
            lost += 1
            break
        kills += 1
        fault, tear = None, None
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
            else:
                tear = torn_keys(entries, before) or coins_torn(entries, trace_stores(trace))
            saved_level = max(saved_level, level)
            before = entries
        if fault or tear:
            lost += 1 if fault else 0
            torn += 1 if tear else 0
            problems.append("kill %d: %s" % (kills, fault or "torn: " + tear))
            shutil.rmtree(data_dir)  # start over from a sound store
            os.makedirs(data_dir)
            saved_level, had_store, before = 0, False, None
    print("%d kills, %d lost, %d torn (the bot reached level %d)" % (kills, lost, torn, saved_level))
    for problem in problems[:20]:
        print("  " + problem)
    return lost + torn


def reference_frames(writes):
    """The uninterrupted run's store after each frame that wrote to it: [(entries, keys written)],
    from the empty store on; entries as value() reads them."""
    states = [({}, set())]
    current = {}
    for frame in sorted({f for f, _, _ in writes}):
        keys = set()
        for f, key, v in writes:
            if f == frame:
                current[key] = v
                keys.add(key)
        states.append((dict(current), keys))
    return states


def plain(entries):
    return {key: value(entries, key) for key in entries}


def matches_a_frame(store, states):
    """True when the store is the run's store after some frame, each progress save of the next frame
    there whole or not at all (the free cars and settings written beside them may be either)."""
    for (earlier, _), (later, keys) in zip(states, states[1:] + [states[-1]]):
        if any(store.get(key) != earlier.get(key) for key in store.keys() - keys) or \
                any(key not in store for key in earlier.keys() - keys):
            continue
        progress = keys & PROGRESS_KEYS
        whole = all(store.get(key) == later.get(key) for key in progress)
        none = all(store.get(key) == earlier.get(key) for key in progress)
        if (whole or none) and all(store.get(key) in (earlier.get(key), later.get(key)) for key in keys):
            return True
    return False


NO_STRACE = ("crash_test: --sweep kills the game at its fdatasync calls with strace, which is not installed "
             "(on Debian: apt-get install strace)")


def run_sweep(args, base):
    seed = 5
    folder = os.path.join(base, "sweep")
    command = [args.game, "--headless", "--autoplay", "--levels", str(args.sweep), "--seed", str(seed)]

    # The uninterrupted run: its fdatasync calls, and its store after every frame.
    reference = os.path.join(folder, "reference")
    os.makedirs(reference)
    calls = os.path.join(folder, "fdatasync.txt")
    trace = os.path.join(folder, "reference.trace")
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=fdatasync", "-o", calls] + command +
                   ["--data-dir", reference, "--trace", trace], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, timeout=600)
    with open(calls) as f:
        total = sum(1 for line in f if "fdatasync(" in line)
    states = reference_frames(trace_stores(trace))
    problems, lost, torn = [], 0, 0
    # Every win saves its quarter with it, while a car is left to win.
    for (earlier, _), (later, keys) in zip(states, states[1:]):
        if "Level" in keys and earlier.get("Level", 0) != later["Level"]:
            step = later.get("NextCar", 0)
            if step < PROGRESS_STEPS and "SliderFval" not in keys:
                torn += 1
                problems.append("the win of level %d saves no new-car quarter with it" % later["Level"])

    for n in range(1, total + 1):
        data_dir = os.path.join(folder, "kill-%d" % n)
        os.makedirs(data_dir)
        run = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=fdatasync",
                              "-e", "inject=fdatasync:signal=SIGKILL:when=%d" % n] + command + ["--data-dir", data_dir],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
        reported = completed_levels(run.stdout.decode(errors="replace"))
        fault = None
        if set_aside(data_dir):
            fault = "the store was set aside: " + ", ".join(set_aside(data_dir))
        elif os.path.exists(os.path.join(data_dir, STORE)) and os.path.getsize(os.path.join(data_dir, STORE)) > 0:
            try:
                verdict, entries = entries_of(data_dir, data_dir + "-copy")
            except sqlite3.DatabaseError as error:
                verdict, entries = str(error), {}
            if verdict != "ok":
                fault = "integrity check: " + verdict
            elif value(entries, "Level") < reported:
                fault = "the bot completed level %d but the store holds level %d" % (reported, value(entries, "Level"))
            else:
                tear = torn_keys(entries, {}) or (None if matches_a_frame(plain(entries), states) else
                                                  "a store the uninterrupted run never had: %s" % sorted(plain(entries).items()))
                if tear:
                    torn += 1
                    problems.append("kill at fdatasync %d: torn: %s" % (n, tear))
        if fault:
            lost += 1
            problems.append("kill at fdatasync %d: %s" % (n, fault))
        if not args.keep:
            shutil.rmtree(data_dir, ignore_errors=True)
            shutil.rmtree(data_dir + "-copy", ignore_errors=True)
    print("%d fdatasync kills, %d lost, %d torn (a %d-level run)" % (total, lost, torn, args.sweep))
    for problem in problems[:20]:
        print("  " + problem)
    return lost + torn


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
    if args.sweep and not shutil.which("strace"):
        sys.exit(NO_STRACE)
    rng = random.Random(args.seed)
    base = args.keep or tempfile.mkdtemp(prefix="junction-crash-")
    os.makedirs(base, exist_ok=True)
    try:
        failures = run_kills(args, rng, base)
        if args.sweep:
            failures += run_sweep(args, base)
        if args.corruptions:
            failures += run_corruptions(args, rng, base)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
