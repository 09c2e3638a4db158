#!/usr/bin/env python3
"""Builds data/demo.json from the fragments in data/fixture/*.json.

Each fragment is a JSON object with top-level fixture sections. Fragments are
merged in file-name order: arrays are concatenated, objects merged key by key
(deeply), and any other value is replaced. Run it after editing a fragment:

    python3 data/merge_fixture.py
"""
import json
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent


def merge(into, extra, where):
    for key, value in extra.items():
        if key not in into:
            into[key] = value
        elif isinstance(into[key], list) and isinstance(value, list):
            into[key].extend(value)
        elif isinstance(into[key], dict) and isinstance(value, dict):
            merge(into[key], value, f"{where}.{key}")
        else:
            into[key] = value


def main():
    fixture = {}
    for path in sorted((here / "fixture").glob("*.json")):
        try:
            fragment = json.loads(path.read_text(encoding="utf-8"))
        except json.JSONDecodeError as e:
            sys.exit(f"{path}: {e}")
        if not isinstance(fragment, dict):
            sys.exit(f"{path}: a fragment must be a JSON object")
        merge(fixture, fragment, path.name)
    out = here / "demo.json"
    out.write_text(json.dumps(fixture, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    print(f"wrote {out} ({len(fixture.get('instructions', []))} instructions)")


if __name__ == "__main__":
    main()
