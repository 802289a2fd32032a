#!/usr/bin/env python3
"""Builds BrevaroMarks-Regular.ttf: empty, zero-width glyphs for the emoji
variation selectors (U+FE0E, U+FE0F).

None of the shipped fonts maps them, so every text size showing an emoji
written with its selector ("⚠️") would otherwise load a whole system font
(DejaVu Sans on Debian) just to draw nothing. Listed after the colour emoji
font, this one answers first and costs almost nothing. Its vertical metrics
are smaller than those of every shipped family, so a line never grows
because of it. Run once by hand with Debian's python3-fonttools; it is not
needed to build.

    /usr/bin/python3 make-marks-font.py .
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Brevaro Marks"
SELECTORS = {0xFE0E: "uniFE0E", 0xFE0F: "uniFE0F"}
# HarfBuzz draws a default-ignorable character as the font's space at no
# width; without a space it drops the glyph, and Qt's layout then loses the
# rest of the line.
SPACE = {0x20: "space"}
ASCENT, DESCENT = 500, 100


def main(dest):
    names = [".notdef", *SPACE.values(), *SELECTORS.values()]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({**SPACE, **SELECTORS})
    builder.setupGlyf({name: TTGlyphPen(None).glyph() for name in names})
    # Only the space has a width; the selectors are drawn as a space of none.
    builder.setupHorizontalMetrics({name: (250 if name in SPACE.values() else 0, 0) for name in names})
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                     usWinAscent=ASCENT, usWinDescent=DESCENT, fsType=0)
    builder.setupPost()
    builder.save(os.path.join(dest, "BrevaroMarks-Regular.ttf"))


if __name__ == "__main__":
    main(sys.argv[1])
