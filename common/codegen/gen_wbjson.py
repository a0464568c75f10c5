#!/usr/bin/env python3
"""Builds wb.json, the Wubi 86 initial of every character.

Reads a Rime dictionary of Wubi 86 (wubi86.dict.yaml: lines "text<TAB>code
[<TAB>weight...]" after the header that ends with "...") and writes
{"WBCode": {"A": "...", ..., "Y": "..."}}: each letter's string holds every
character whose Wubi code begins with that letter. A character is placed under
one letter only, the first letter of its full code (its longest code; the
heavier entry on a tie): the one-letter short codes of the most frequent
characters do not start with the character's first component. Codes of the
wildcard key "z" are ignored; only characters of the Basic Multilingual Plane
are kept.

usage: gen_wbjson.py wubi86.dict.yaml wb.json
"""
import json
import sys


def main():
    src, out = sys.argv[1], sys.argv[2]
    best = {}
    with open(src, encoding='utf-8') as f:
        in_body = False
        for line in f:
            line = line.rstrip('\n')
            if not in_body:
                in_body = line == '...'
                continue
            if not line or line.startswith('#'):
                continue
            parts = line.split('\t')
            if len(parts) < 2:
                continue
            text, code = parts[0], parts[1]
            if len(text) != 1 or ord(text) > 0xFFFF or not code or not ('a' <= code[0] <= 'y'):
                continue
            try:
                weight = float(parts[2]) if len(parts) > 2 and parts[2] else 0.0
            except ValueError:
                weight = 0.0
            key = (len(code), weight)
            if text not in best or key > best[text][0]:
                best[text] = (key, code[0].upper())
    letters = {chr(c): [] for c in range(ord('A'), ord('Y') + 1)}
    for ch in sorted(best):
        letters[best[ch][1]].append(ch)
    doc = {'WBCode': {k: ''.join(v) for k, v in letters.items()}}
    with open(out, 'w', encoding='utf-8') as f:
        json.dump(doc, f, ensure_ascii=False)


if __name__ == '__main__':
    main()
