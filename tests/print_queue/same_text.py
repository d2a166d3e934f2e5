#!/usr/bin/env python3
"""Does the text of a PDF page read as the listing lines?

The PDF queue's text filter embeds its fonts without a table back to the
characters, so the extracted text comes out in the font's own glyph codes.
The page still holds the listing when the extracted lines, blanks aside,
are the listing lines under one consistent one-to-one replacement of the
characters. One character of the font may come out as a blank itself; the
check tries each character of the listing in that part.

Usage: same_text.py LISTING.txt EXTRACTED.txt   (exit status 0 when they agree)
"""
import sys


def lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [l.replace(" ", "").replace("\f", "") for l in f.read().splitlines()
                if l.replace(" ", "").replace("\f", "")]


def agree(want, got):
    """None when the lines agree, else the reason."""
    if len(want) != len(got):
        return f"{len(want)} listing lines, {len(got)} on the page"
    forward, backward = {}, {}
    for n, (w, g) in enumerate(zip(want, got), start=1):
        if len(w) != len(g):
            return f"line {n}: {w!r} has {len(w)} characters, the page {len(g)}"
        for a, b in zip(w, g):
            if forward.setdefault(a, b) != b or backward.setdefault(b, a) != a:
                return f"line {n}: {w!r} does not read as {g!r}"
    return None


def main():
    want, got = lines(sys.argv[1]), lines(sys.argv[2])
    reason = agree(want, got)
    for blank in sorted(set("".join(want))):
        if reason is None:
            break
        lost = [l.replace(blank, "") for l in want]
        if agree([l for l in lost if l], got) is None:
            reason = None
    if reason is not None:
        print(reason)
        return 1
    print(f"{len(want)} lines agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
