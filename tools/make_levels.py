#!/usr/bin/env python3
"""Writes content/levels/level_NN.json: the thirty hand-tuned junction pieces.

The difficulty curve lives here so that it can be read and tuned in one place; the files it
writes are the content the game loads (and may be edited by hand afterwards).
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "content", "levels")

AMBULANCE = {9, 15, 21, 27}
NIGHT = {7, 14, 20, 26, 29}
SPEED_UP = {5, 11, 17, 23, 28}
GADGETS = {8, 16, 25}
PEDESTRIANS = {10, 13, 19, 24}
BARRIER = {3, 6, 12, 18, 22, 30}


def lerp(a, b, t):
    return a + (b - a) * t


def level(i):
    t = i / 29.0
    n = i + 1  # the title number
    lanes = 1 if i < 8 else (2 if i < 18 else 3)
    lane_slots = {1: [(0.0, 1)], 2: [(-2.5, 1), (2.5, -1)], 3: [(-4.0, 1), (0.0, -1), (4.0, 1)]}[lanes]
    kinds = ["car", "car", "van"]
    if i >= 3:
        kinds.append("coinCar")
    if i >= 5:
        kinds += ["stickman"]
    if i >= 11:
        kinds += ["bus"]
    piece = {
        "title": f"Junction {n}",
        "winCount": round(lerp(3, 15, t)),
        "night": n in NIGHT,
        "carIsLeft": i % 2 == 1,
        "ownLane": {
            # Early pieces come straight in; later ones sweep in from the side.
            "points": [[0, -75], [0, -40], [0, 0], [0, 40], [0, 75]] if i < 6 else
                      [[-28 if i % 2 else 28, -75], [-8 if i % 2 else 8, -45], [0, -20], [0, 0], [0, 40], [0, 75]],
            "startPercent": 0.3,
        },
        "enemyLanes": [{"z": z, "direction": d} for z, d in lane_slots],
        "enemyKinds": kinds,
        # Level 1 teaches the tap: one slow lane with long, even phases.
        "enemyLight": {"down": round(lerp(4.5, 1.6, t), 2), "up": round(lerp(4.5, 3.4, t), 2)},
        "enemyWaves": {"first": 0.5, "down": round(lerp(3.5, 1.8, t), 2), "up": round(lerp(5.0, 3.0, t), 2)},
        "ambulance": n in AMBULANCE,
        "barrier": n in BARRIER,
        "gadgets": 3 if n in GADGETS else 0,
        "speedUps": [-30] if n in SPEED_UP else [],
        "coins": [[0, -22], [0, 20], [0, 30]] if i % 3 == 0 else [[0, 24]],
        "pedestrians": [{"z": 20, "x": -7, "speed": 2.2}] if n in PEDESTRIANS else [],
    }
    return piece


def main():
    os.makedirs(OUT, exist_ok=True)
    for i in range(30):
        with open(os.path.join(OUT, f"level_{i + 1:02d}.json"), "w") as f:
            json.dump(level(i), f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
