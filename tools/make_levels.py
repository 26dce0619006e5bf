#!/usr/bin/env python3
"""Writes content/levels/level_NN.json: the hundred hand-tuned junction pieces.

The difficulty curve lives here so that it can be read and tuned in one place; the files it
writes are the content the game loads (and may be edited by hand afterwards).

Every ten levels are a chapter with its own look (the world map's stop: town, countryside,
coast, desert, snow, the city at night, then the town, the snow, the countryside and the city
again); within a chapter the junction's shape varies: straight, swept and angled own lanes, exits
that bend away, and cross lanes at different spacings. The first pieces climb quickly to three
lanes of traffic; from level 15 the computer light settles into longer phases and sends its waves
further apart, so a gap the player sees stays a gap, and the levels grow longer rather than more
treacherous: more cars to get across, second roads and walkers, to a plateau from level 60 on,
with the last chapter's traffic closer together again.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "content", "levels")

LEVELS = 100
# The chapters' looks, ten levels each, as the world map's stops show them.
THEMES = ["town", "countryside", "coast", "desert", "snow", "city", "town", "snow", "countryside", "city"]
AMBULANCE = {9, 15, 21, 27, 34, 43, 52, 61, 67, 74, 83, 89, 96}
NIGHT = {7, 14, 20, 26, 29, 37, 45, 64, 72, 78, 86}
SPEED_UP = {5, 11, 17, 23, 29, 35, 41, 49, 56, 63, 71, 79, 84, 92, 99}
GADGETS = {8, 16, 25, 39, 48, 57, 66, 77, 85, 94}
PEDESTRIANS = {10, 13, 19, 24, 32, 38, 44, 50, 55, 62, 68, 75, 81, 87, 93, 98}
BARRIER = {3, 6, 12, 18, 22, 30, 36, 42, 53, 60, 65, 73, 80, 91, 97}
# Later pieces with a second cross road further along the own lane, under the same computer light:
# a car sent on green must clear both.
SECOND_ROAD = {22, 25, 28, 33, 40, 46, 54, 59, 70, 76, 82, 90, 95, 100}
# Streets of walkers: the cross traffic is stickmen only. A car never shares a lane with them, so
# none is ever held behind a slow walker inside the junction after its light has turned red.
WALKER_STREETS = {6, 17, 31, 47, 58, 69, 88}
SECOND_ROAD_Z = 20
# Pieces that the difficulty report found off the curve around them: more cars where the own cars
# speed up and are across too soon, fewer where a level came out harder than its neighbours.
ADJUSTED = {11: 4, 17: 3, 20: -1, 23: 2, 29: 2}


def lerp(a, b, t):
    return a + (b - a) * t


def settle(n):
    """How far a piece has moved from the first climb's tight rhythm to the later levels' calmer one
    (light phases 2 s longer, waves further apart): none up to level 14, all of it from level 30 on."""
    return min(max(n - 14, 0) / 16.0, 1.0)


def first_win(n):
    """The goal the pieces with rhythms of their own (second roads, streets of walkers) start from:
    10 cars at level 11, 13 at level 30, 14 from level 60 and 15 past 90."""
    u = min(max(n - 30, 0) / 30.0, 1.0)
    return round(lerp(10, 13, min(n - 11, 19) / 19) + lerp(0, 1, u) + (1 if n > 90 else 0))


def own_lane(i, second_road=False):
    """The own lane's shape: the first pieces come straight in; later ones sweep or angle in
    from a side, and some bend away past the junction. It always runs straight through the
    stop line, the crossing and the counter (z from -20 to 25)."""
    if i < 5:
        return [[0, -75], [0, -40], [0, 0], [0, 40], [0, 75]]
    side = -1 if i % 2 else 1
    shape = (i - 5) % 4
    enter = {
        0: [[28 * side, -75], [8 * side, -45], [0, -20]],          # a sweep
        1: [[18 * side, -75], [9 * side, -48], [0, -22]],          # an angled road
        2: [[0, -75], [0, -40], [0, -20]],                          # straight in ...
        3: [[-24 * side, -75], [-7 * side, -46], [0, -20]],        # a sweep from the other side
    }[shape]
    leave = [[0, 0], [0, 40], [0, 75]]
    if shape in (2, 3):
        leave = [[0, 0], [0, 28], [10 * side, 52], [20 * side, 75]]  # ... bending away past the junction
        if second_road:  # ... past the second road
            leave = [[0, 0], [0, SECOND_ROAD_Z + 25], [8 * side, SECOND_ROAD_Z + 45], [16 * side, SECOND_ROAD_Z + 65]]
    return enter + leave


def cross_lanes(i, lanes):
    """Cross lanes at spacings that change from piece to piece."""
    k = i % 3
    if lanes == 1:
        return [(0.0, 1)] if i < 3 else [([-1.5, 0.0, 1.5][k], 1 if i % 2 == 0 else -1)]
    if lanes == 2:
        return [[(-2.5, 1), (2.5, -1)], [(-3.5, 1), (3.0, -1)], [(-2.0, -1), (3.5, 1)]][k]
    return [[(-4.0, 1), (0.0, -1), (4.0, 1)], [(-4.5, 1), (-0.5, -1), (3.5, 1)], [(-3.5, -1), (0.5, 1), (4.5, -1)]][k]


def coins(i, second_road):
    """Coins on the own lane where no car ever stands still: past the crossing (and past a second
    road), never in the queue before the stop line nor on a cross road's lanes. Every third piece has
    a row of three."""
    first = SECOND_ROAD_Z + 14 if second_road else 16
    return [[0, first], [0, first + 5], [0, first + 10]] if i % 3 == 0 else [[0, first + 5]]


def level(i):
    n = i + 1  # the title number
    t = min(i, 29) / 29.0  # the climb of the first thirty pieces
    u = min(max(n - 30, 0) / 30.0, 1.0)  # the slower rise after them, to the plateau at level 60
    lanes = 1 if i < 8 else (2 if i < 18 else 3)
    kinds = ["car", "car", "van"]
    if i >= 3:
        kinds.append("coinCar")
    if i >= 11:
        kinds += ["bus"]
    if n in WALKER_STREETS:
        kinds = ["stickman"]
    walkers = n in PEDESTRIANS
    second_road = n in SECOND_ROAD
    if second_road:
        lanes = 2  # two lanes on each road
    # The goal grows to 10 cars over the first chapter, from 10 to 14 over the next two, then to 15 by
    # level 60 and, in the last chapter, 17; a level with walkers asks for a few fewer, so it sits on
    # the curve.
    if n <= 10:
        win = round(lerp(3, 10, t * 29 / 9))
    else:
        win = round(lerp(10, 14, min(n - 11, 19) / 19) + lerp(0, 1, u) + (2 if n > 90 else 0))
    win -= (3 if n <= 20 else 4 if n <= 60 else 5 if n <= 90 else 7) if walkers else 0
    s = settle(n)
    # How much further apart the settled rhythm sends the computer's waves: most where a second road
    # must be crossed too, more where the own cars speed up on the way to the stop line, and little
    # in the last chapter but on its second roads.
    spaced = (2.0 if second_road else 0.2 if n > 90 else 1.5) * s
    if n in SPEED_UP and not second_road and n > 14:
        spaced += 1.0
        win += 2 if n <= 90 else 0  # and a sped-up car is across soon: a few more of them
    piece = {
        "title": f"Junction {n}",
        "theme": THEMES[min(i // 10, len(THEMES) - 1)],
        "winCount": win,
        "night": n in NIGHT,
        "carIsLeft": i % 2 == 1,
        "ownLane": {"points": own_lane(i, second_road), "startPercent": 0.3},
        "enemyLanes": [{"z": z, "direction": d} for z, d in cross_lanes(i, lanes)],
        "enemyKinds": kinds,
        # Level 1 teaches the tap: one slow lane with long, even phases. The first climb's phases
        # shorten, but a red phase stays long enough to get a car across after the amber's warning.
        # As the third lane comes the phases lengthen again, so each red one lets a row of cars
        # across the three lanes, and a green one makes the player wait for it.
        "enemyLight": {"down": round(lerp(4.5, 2.8, t) + 2.0 * s, 2), "up": round(lerp(4.5, 3.9, t) + 2.0 * s, 2)},
        # Past the first thirty the computer sends its waves a little closer together, less the
        # settled rhythm's spacing.
        "enemyWaves": {"first": 0.5, "down": round(lerp(3.5, 2.2, t) - 0.3 * u + spaced, 2),
                       "up": round(lerp(5.0, 3.4, t) - 0.4 * u + spaced, 2)},
        "ambulance": n in AMBULANCE,
        "barrier": n in BARRIER,
        "gadgets": 3 if n in GADGETS else 0,
        "speedUps": [-30] if n in SPEED_UP else [],
        "coins": coins(i, second_road),
        # Walkers cross briskly and step well clear of the road between crossings.
        "pedestrians": [{"z": 20, "x": -9, "speed": 3.2}] if walkers else [],
    }
    if second_road:
        piece["secondRoad"] = {"z": SECOND_ROAD_Z, "lanes": [{"z": -2.5, "direction": -1}, {"z": 3.0, "direction": 1}]}
        # Each red phase of the computer light is long enough to get a few cars across both
        # roads; a green one still ends within 5.5 s. Fewer cars to get across keep the level short.
        piece["enemyLight"] = {"down": 5.0, "up": 5.5}
        piece["winCount"] = first_win(n) - (4 if n <= 60 else 5)
    if n in WALKER_STREETS:
        # Walkers take a while to clear the crossing, so the computer light holds its phases longer;
        # two lanes of them at the first climb's rhythm, and a few more cars to get across.
        piece["enemyLight"] = {"down": 6.0, "up": 6.5}
        piece["enemyLanes"] = [{"z": z, "direction": d} for z, d in cross_lanes(i, 2)]
        piece["enemyWaves"] = {"first": 0.5, "down": round(lerp(3.5, 2.2, t) - 0.3 * u, 2),
                               "up": round(lerp(5.0, 3.4, t) - 0.4 * u, 2)}
        piece["winCount"] = first_win(n) + 3
    piece["winCount"] += ADJUSTED.get(n, 0)
    return piece


def main():
    os.makedirs(OUT, exist_ok=True)
    for i in range(LEVELS):
        with open(os.path.join(OUT, f"level_{i + 1:02d}.json"), "w") as f:
            json.dump(level(i), f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
