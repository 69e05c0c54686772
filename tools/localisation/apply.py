#!/usr/bin/env python3
"""Writes the translations of this folder into the built-in text table.

Each <column>.json here maps a text key to its text in one language column of the "Language"
rows of resources/Config/gameConfig.json. The script rewrites only the values of those columns,
line by line, so the file's layout, its order and every other row and record stay as they are.
Rows whose key a language file lacks keep their text (usually the English copy) and are listed.

    tools/localisation/apply.py [path/to/gameConfig.json]
"""
import json
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_CONFIG = HERE.parent.parent / "resources" / "Config" / "gameConfig.json"
PLACEHOLDER = re.compile(r"\{\d+[^}]*\}|%[-+ #0]*\d*(?:\.\d+)?[dsf]")
# A one-line JSON string value: "name": "text" with an optional trailing comma.
FIELD = re.compile(r'^(?P<indent>\s*)"(?P<name>[A-Za-z_]+)": (?P<value>"(?:[^"\\]|\\.)*")(?P<comma>,?)$')


def load_translations():
    tables = {}
    for path in sorted(HERE.glob("*.json")):
        # Keys are compared trimmed, as the game looks them up.
        table = json.loads(path.read_text(encoding="utf-8"))
        tables[path.stem] = {k.strip(): v for k, v in table.items()}
    return tables


def main():
    config = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_CONFIG
    tables = load_translations()
    lines = config.read_text(encoding="utf-8").split("\n")
    in_table = False
    key = None
    english = None
    missing = {column: [] for column in tables}
    problems = []
    changed = 0
    for i, line in enumerate(lines):
        if line == '  "Language": [':
            in_table = True
            continue
        if in_table and line == "  ],":
            break
        if not in_table:
            continue
        m = FIELD.match(line)
        if not m:
            continue
        name = m.group("name")
        value = json.loads(m.group("value"))
        if name == "key":
            key = value.strip()
            english = None
            for column, table in tables.items():
                if key not in table:
                    missing[column].append(key)
            continue
        if name == "en":
            english = value
            continue
        table = tables.get(name)
        if key is None or table is None or key not in table:
            continue
        text = table[key]
        if english is not None and sorted(PLACEHOLDER.findall(text)) != sorted(PLACEHOLDER.findall(english)):
            problems.append(f"{name} {key!r}: place-holders differ from English")
            continue
        new_line = f'{m.group("indent")}"{name}": {json.dumps(text, ensure_ascii=False)}{m.group("comma")}'
        if new_line != line:
            lines[i] = new_line
            changed += 1
    config.write_text("\n".join(lines), encoding="utf-8")
    print(f"{config.name}: {changed} texts written")
    for column, keys in missing.items():
        if keys:
            print(f"{column}: no translation for {', '.join(repr(k) for k in keys)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
