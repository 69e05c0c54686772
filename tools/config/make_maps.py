#!/usr/bin/env python3
# Writes the basic map pools a0/a1/a2 into resources/Config/gameConfig.json (run from the repository root; --check also plays each map many times and prints win rates).
import argparse
import json
import math
import random
import sys
from pathlib import Path

CONFIG = Path("resources/Config/gameConfig.json")

# Board geometry as the board lays tiles out: one tile step is 8 units; a step is 117.6 wide and
# 143.2 high; a tile is covered by a tile of a higher layer whose centre lies closer than
# 114.75 (the cover radius of a 120 x 150 tile, twice). Half-step offsets therefore cover,
# whole steps do not.
STEP_X, STEP_Y, COVER = 117.6, 143.2, 114.75
SLOTS = 7
COFFEE = 101

# A layer is a mask: '#' is a tile. Masks of even width or height sit half a step off those of
# odd width or height, so stacked layers overlap like bricks. Every layer is centred on the same
# point and every map is mirror-symmetric.
#   (rows, kinds, coffee, stars)
MAPS = {
    "a0": [
        ("heart", [
            ([".##.##.",
              "#######",
              "#######",
              ".#####.",
              "..###..",
              "...#..."], 4, 0, 0),
            (["#....#",
              ".####.",
              "......"], 3, 0, 0),
        ]),
        ("diamond", [
            (["...#...",
              "..###..",
              ".#####.",
              "###.###",
              ".#####.",
              "..###..",
              "...#..."], 4, 0, 0),
            (["..##..",
              ".####.",
              ".####.",
              "..##.."], 3, 0, 0),
        ]),
        ("flower", [
            (["..#.#..",
              ".#####.",
              "#######",
              ".#####.",
              "..#.#.."], 4, 0, 0),
            (["..##..",
              "##..##",
              "##..##",
              "..##.."], 4, 0, 0),
            (["###"], 1, 0, 0),
        ]),
        ("butterfly", [
            (["##...##",
              "###.###",
              "#######",
              "..###..",
              "###.###",
              "##...##"], 5, 0, 0),
            (["##..##",
              "#....#",
              "#....#",
              "##..##"], 4, 3, 2),
        ]),
        ("ring", [
            (["..###..",
              ".##.##.",
              "##...##",
              "#.....#",
              "##...##",
              ".##.##.",
              "..###.."], 5, 0, 0),
            (["..##..",
              ".#..#.",
              "#....#",
              "#....#",
              ".#..#.",
              "..##.."], 4, 0, 0),
            ([".#.#.",
              ".....",
              "#...#",
              ".....",
              ".#.#."], 2, 0, 0),
        ]),
        ("mushroom", [
            ([".#####.",
              "#######",
              "#######",
              "..###..",
              "..###..",
              ".#####."], 5, 3, 2),
            ([".####.",
              "######",
              "......",
              "......",
              ".#..#."], 4, 0, 0),
        ]),
    ],
    "a1": [
        ("crown", [
            (["#..#..#",
              "###.###",
              "#######",
              "#######",
              "#######",
              "..###.."], 6, 0, 0),
            (["..##..",
              "######",
              "######",
              ".####."], 6, 3, 2),
            (["#.#.#",
              ".###.",
              "....."], 4, 0, 0),
        ]),
        ("tree", [
            (["...#...",
              "..###..",
              ".#####.",
              "..###..",
              ".#####.",
              "#######",
              "..###..",
              "..###.."], 6, 0, 0),
            (["..##..",
              "######",
              "..##..",
              "######",
              "......",
              "......",
              "..##.."], 6, 0, 0),
            (["..#..",
              ".###.",
              ".....",
              "#####",
              "....."], 5, 3, 2),
        ]),
        ("cup", [
            (["#######",
              "#######",
              "#######",
              ".#####.",
              "..###..",
              "#######"], 7, 0, 0),
            (["######",
              "#....#",
              ".#..#.",
              "..##.."], 5, 6, 3),
            ([".###.",
              ".....",
              ".###.",
              "....."], 4, 0, 0),
            (["####",
              "....",
              ".##."], 3, 0, 0),
        ]),
        ("house", [
            (["...#...",
              "..###..",
              ".#####.",
              "#######",
              "##.#.##",
              "##.#.##",
              "#######"], 7, 0, 0),
            (["..##..",
              "..##..",
              "######",
              "#....#",
              "######"], 6, 3, 2),
            ([".#.#.",
              ".###.",
              "#...#",
              "#####"], 5, 0, 0),
        ]),
        ("star", [
            (["...#...",
              "..###..",
              "#######",
              ".#####.",
              "..###..",
              ".##.##.",
              "##...##"], 7, 0, 0),
            (["..##..",
              "######",
              ".####.",
              "..##..",
              "##..##"], 6, 0, 0),
            ([".#.#.",
              ".###.",
              "#####",
              ".#.#."], 5, 3, 2),
            (["##",
              "##",
              "##"], 2, 0, 0),
        ]),
        ("bow", [
            (["##...##",
              "###.###",
              "#######",
              "###.###",
              "###.###",
              "##...##"], 7, 0, 0),
            (["##..##",
              "######",
              "######",
              "##..##",
              "##..##"], 6, 0, 0),
            (["#...#",
              "##.##",
              "#####",
              "##.##"], 5, 3, 2),
        ]),
    ],
    "a2": [
        ("pyramid", [
            (["#######",
              "#######",
              "#######",
              "###.###",
              "#######",
              "#######",
              "#######"], 10, 0, 0),
            (["######",
              "######",
              "######",
              "######",
              "######",
              "######"], 9, 0, 0),
            (["#####",
              "#####",
              "##.##",
              "#####",
              "#####"], 8, 3, 3),
            (["####",
              "#..#",
              "#..#",
              "####"], 6, 0, 0),
            (["###",
              "###",
              "###"], 3, 0, 0),
        ]),
        ("castle", [
            (["#.#.#.#",
              "#######",
              "#######",
              "#######",
              "#######",
              "#######",
              "###.###"], 10, 0, 0),
            (["######",
              "######",
              "#.##.#",
              "######",
              "##..##",
              "##..##"], 9, 3, 3),
            (["#.#.#",
              "#####",
              "#####",
              "#####",
              "#.#.#"], 8, 0, 0),
            (["####",
              "#..#",
              "#..#",
              "####"], 6, 0, 0),
        ]),
        ("lantern", [
            (["...#...",
              ".#####.",
              "#######",
              "#######",
              "#######",
              "#######",
              ".#####.",
              "..###.."], 11, 0, 0),
            (["..##..",
              ".####.",
              "######",
              "######",
              "######",
              ".####.",
              "..##.."], 10, 0, 0),
            (["..#..",
              "#####",
              "#####",
              "#####",
              "#####",
              ".###."], 9, 3, 3),
            (["####",
              "####",
              "####",
              "####",
              ".##."], 7, 0, 0),
            (["###",
              "###",
              "###",
              "###"], 4, 0, 0),
        ]),
        ("owl", [
            (["##...##",
              "###.###",
              "#######",
              "#######",
              "#######",
              "#######",
              ".#####.",
              "..#.#.."], 11, 0, 0),
            (["##..##",
              "######",
              "######",
              "######",
              "######",
              ".####.",
              ".####."], 10, 3, 3),
            (["#...#",
              "##.##",
              "#####",
              "#####",
              "#####",
              ".###."], 9, 0, 0),
            (["##.##",
              ".....",
              "#####",
              ".###.",
              "....."], 6, 0, 0),
            ([".##.",
              "....",
              "....",
              "####"], 3, 0, 0),
            (["##",
              "##",
              "##"], 2, 0, 0),
        ]),
        ("clover", [
            ([".##.##.",
              "#######",
              "#######",
              "###.###",
              "#######",
              "#######",
              ".##.##."], 12, 0, 0),
            (["######",
              "######",
              "######",
              "######",
              "######",
              "######"], 11, 0, 0),
            (["##.##",
              "#####",
              ".###.",
              "#####",
              "##.##"], 9, 3, 3),
            (["####",
              "#..#",
              "#..#",
              "####"], 6, 0, 0),
            (["###",
              "###",
              "###"], 3, 0, 0),
        ]),
        ("snowflake", [
            (["#..#..#",
              ".#####.",
              "#######",
              "###.###",
              "#######",
              ".#####.",
              "#..#..#"], 12, 0, 0),
            (["##..##",
              ".####.",
              "#.##.#",
              "#.##.#",
              ".####.",
              "##..##"], 11, 0, 0),
            (["#.#.#",
              ".###.",
              "#.#.#",
              ".###.",
              "#.#.#"], 9, 3, 3),
            (["####",
              "#..#",
              "#..#",
              "####"], 6, 0, 0),
            (["###",
              "...",
              "###"], 2, 0, 0),
            (["##",
              "##",
              "##"], 2, 0, 0),
        ]),
    ],
}


def layer_positions(rows):
    height, width = len(rows), len(rows[0])
    out = []
    for r, row in enumerate(rows):
        assert len(row) == width, rows
        for c, ch in enumerate(row):
            if ch == "#":
                # Centred on (24, 28) in eighths of a step.
                out.append((24 + 4 * (2 * c - (width - 1)), 28 + 4 * (2 * r - (height - 1))))
    return out


def build_map(name, layers):
    placed = [layer_positions(rows) for rows, _, _, _ in layers]
    top = min(y for layer in placed for _, y in layer)
    left = min(x for layer in placed for x, _ in layer)
    level_config, cards_type, coffe_times, stars_rewards = [], [], [], []
    for (rows, kinds, coffee, stars), positions in zip(layers, placed):
        n = len(positions)
        if n % 3 != 0:
            sys.exit(f"{name}: a layer has {n} tiles, not a multiple of 3")
        if coffee % 3 != 0 or coffee > n:
            sys.exit(f"{name}: coffee count {coffee} does not fit the layer")
        positions = sorted((x - left, y - top) for x, y in positions)
        positions.sort(key=lambda p: (p[1], p[0]))
        data = {str(i): [x, y, y, x] for i, (x, y) in enumerate(positions)}
        level_config.append({"data": data})
        cards_type.append(kinds)
        coffe_times.append(coffee)
        stars_rewards.append(stars)
    total = sum(len(p) for p in placed)
    if not 2 <= len(layers) <= 6 or not 30 <= total <= 150:
        sys.exit(f"{name}: {len(layers)} layers, {total} tiles")
    return {"level_config": level_config, "cards_type": cards_type, "coffe_times": coffe_times,
            "stars_rewards": stars_rewards}


# ---- play-testing ------------------------------------------------------------------------------

def deal(amap, rng):
    """Tiles as the game deals them: [(layer, x, y, kind)]."""
    largest = min(15, max(amap["cards_type"]))
    n_kinds = largest if largest >= 2 else 1
    pool = list(range(1, n_kinds + 1))
    rng.shuffle(pool)
    tiles = []
    for li, layer in enumerate(amap["level_config"]):
        pos = [(v[0], v[1]) for v in layer["data"].values()]
        n = len(pos)
        coffee = min(max(amap["coffe_times"][li], 0), n) // 3 * 3
        k = min(max(amap["cards_type"][li], 1), n_kinds)
        used = pool[:k]
        kinds = [used[t % len(used)] for t in range((n - coffee) // 3) for _ in range(3)] + [COFFEE] * coffee
        rng.shuffle(kinds)
        tiles += [(li, x, y, kd) for (x, y), kd in zip(pos, kinds)]
    return tiles


def play(tiles, rng, removes):
    n = len(tiles)
    coverers = [[] for _ in range(n)]
    for i, (li, x, y, _) in enumerate(tiles):
        for j, (lj, x2, y2, _) in enumerate(tiles):
            if lj > li and math.hypot((x - x2) / 8 * STEP_X, (y - y2) / 8 * STEP_Y) < COVER:
                coverers[i].append(j)
    covering = [[] for _ in range(n)]
    for i, cs in enumerate(coverers):
        for j in cs:
            covering[j].append(i)
    left = [len(c) for c in coverers]
    on_board = [True] * n
    bar = {}
    held = []  # the holding row: tiles the remove tool took out, tappable back
    remaining = n
    while remaining or held:
        exposed = [i for i in range(n) if on_board[i] and left[i] == 0]
        counts = {}
        for i in exposed:
            counts[tiles[i][3]] = counts.get(tiles[i][3], 0) + 1
        for kd in held:
            counts[kd] = counts.get(kd, 0) + 1
        total = sum(bar.values())
        best, best_score = None, -1e9
        for cand in exposed + [("held", kd) for kd in set(held)]:
            kd = cand[1] if isinstance(cand, tuple) else tiles[cand][3]
            c = bar.get(kd, 0)
            if c == 2:
                score = 1e6
            elif total + 1 >= SLOTS:
                score = -1e6
            else:
                reach = c + counts[kd]
                score = c * 100 + (300 if reach >= 3 else 0) + counts[kd] * 10
                if not isinstance(cand, tuple):
                    score += sum(1 for j in covering[cand] if left[j] == 1) * 15
                score -= total * 5 if c == 0 else 0
            if score > best_score:
                best, best_score = cand, score
        if best_score <= -1e6:
            if removes > 0 and total >= 3:
                removes -= 1
                # The remove tool takes three bar tiles out to the holding row.
                taken = 0
                for kd in sorted(bar, key=lambda k: bar[k]):
                    while bar[kd] and taken < 3:
                        bar[kd] -= 1
                        held.append(kd)
                        taken += 1
                bar = {k: v for k, v in bar.items() if v}
                continue
            return False
        if isinstance(best, tuple):
            kd = best[1]
            held.remove(kd)
        else:
            kd = tiles[best][3]
            on_board[best] = False
            for j in covering[best]:
                left[j] -= 1
        if not isinstance(best, tuple):
            remaining -= 1
        bar[kd] = bar.get(kd, 0) + 1
        if bar[kd] == 3:
            del bar[kd]
    return not held and not bar


def check(pools, games):
    rng = random.Random(7)
    for pool, maps in pools.items():
        for name, amap in maps:
            tiles = sum(len(l["data"]) for l in amap["level_config"])
            plain = sum(play(deal(amap, rng), rng, 0) for _ in range(games)) / games
            tool = sum(play(deal(amap, rng), rng, 1) for _ in range(games)) / games
            print(f"{pool} {name:10} layers {len(amap['level_config'])} tiles {tiles:3} kinds "
                  f"{max(amap['cards_type']):2}  wins {plain:5.0%}  with one remove {tool:5.0%}")


# ---- writing -----------------------------------------------------------------------------------

def dump(value, indent=0, key=None):
    """Indented JSON with short values, lists of numbers and layer data kept on one line."""
    flat = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    simple = isinstance(value, list) and all(not isinstance(v, (dict, list)) for v in value)
    if key == "data" or simple or len(flat) + indent <= 96:
        return json.dumps(value, ensure_ascii=False, separators=(", ", ": ")) if key != "data" else flat
    pad, inner = " " * indent, " " * (indent + 2)
    if isinstance(value, dict):
        items = [f'{inner}{json.dumps(k, ensure_ascii=False)}: {dump(v, indent + 2, k)}' for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    items = [inner + dump(v, indent + 2) for v in value]
    return "[\n" + ",\n".join(items) + "\n" + pad + "]"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", type=int, default=0, metavar="GAMES", help="play each map GAMES times")
    args = parser.parse_args()
    pools = {pool: [(name, build_map(name, layers)) for name, layers in maps] for pool, maps in MAPS.items()}
    if args.check:
        check(pools, args.check)
        return
    config = json.loads(CONFIG.read_text(encoding="utf-8"))
    config["game_config"]["basic_level"] = {pool: [m for _, m in maps] for pool, maps in pools.items()}
    CONFIG.write_text(dump(config) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
