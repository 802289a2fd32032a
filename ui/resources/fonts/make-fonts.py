#!/usr/bin/env python3
"""Rebuilds the Lora and IBM Plex Mono TTFs shipped in this folder.

The fonts come as WOFF2 script subsets; the interface needs Latin and
Latin Extended (French, plus names from the region), so both subsets of each
weight are unpacked and merged into one TTF. Run once by hand with Debian's
python3-fonttools and python3-brotli; neither is needed to build.

    mkdir -p /tmp/fonts && cd /tmp/fonts
    npm install @fontsource/lora @fontsource/ibm-plex-mono
    /usr/bin/python3 make-fonts.py /tmp/fonts/node_modules/@fontsource .
"""
import os
import sys
import tempfile

from fontTools.merge import Merger, Options
from fontTools.ttLib import TTFont

FAMILIES = [
    ("lora", "Lora", "Lora", [500, 600, 700]),
    ("ibm-plex-mono", "IBMPlexMono", "IBM Plex Mono", [400, 500, 600]),
]
STYLE = {400: "Regular", 500: "Medium", 600: "SemiBold", 700: "Bold"}


def main(source, dest):
    with tempfile.TemporaryDirectory() as tmp:
        for pkg, file_stem, family, weights in FAMILIES:
            for weight in weights:
                parts = []
                for subset in ("latin", "latin-ext"):
                    font = TTFont(f"{source}/{pkg}/files/{pkg}-{subset}-{weight}-normal.woff2")
                    font.flavor = None
                    path = os.path.join(tmp, f"{file_stem}-{subset}-{weight}.ttf")
                    font.save(path)
                    parts.append(path)
                merged = Merger(options=Options()).merge(parts)
                # The subsets lost the typographic family names, so every weight
                # would show up as a family of its own; put them back so that the
                # weights group under one family name.
                name = merged["name"]
                name.setName(family, 16, 3, 1, 0x409)
                name.setName(STYLE[weight], 17, 3, 1, 0x409)
                merged.save(os.path.join(dest, f"{file_stem}-{STYLE[weight]}.ttf"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
