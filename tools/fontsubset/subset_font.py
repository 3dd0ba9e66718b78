#!/usr/bin/env python3
"""Cuts the window's text face out of the system CJK collection.

Usage: subset_font.py COLLECTION FACE_FAMILY CHARACTERS OUTPUT FAMILY

Takes the face of COLLECTION whose family is FACE_FAMILY, keeps the glyphs of the characters
CHARACTERS lists (code points U+XXXX and ranges U+XXXX..U+YYYY, several to a line, or the text
after "text:"; "#" starts a comment) with the layout features horizontal text uses, and writes
it to OUTPUT as FAMILY. Opening and shaping with the whole collection is most of the window's
start-up work; the cut face holds only what the interface draws, and the collection stays the
fallback for the rest. The outlines and their hints are kept as they are: the text draws the
same.
"""

import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

# HarfBuzz's defaults for horizontal text that this face has; the vertical and width ones
# serve no text of the interface. locl stays: in Latin text it gives the punctuation its
# proportional forms (the ellipsis, quotation marks), so without it the text would not draw
# the same.
LAYOUT_FEATURES = ["ccmp", "locl", "liga", "calt", "kern", "mark", "mkmk"]
# Vertical metrics and the baseline table only serve vertical and mixed-script layout.
DROP_TABLES = ["vhea", "vmtx", "VORG", "BASE"]
# The names that say which family a face is; the copyright and licence records stay.
FAMILY_NAME_IDS = (1, 4, 16, 21)
POSTSCRIPT_NAME_ID = 6
UNIQUE_NAME_ID = 3


def fail(message):
    sys.stderr.write("subset_font.py: %s\n" % message)
    sys.exit(1)


def read_characters(path):
    codepoints = set()
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            if line.lstrip().startswith("text:"):
                codepoints.update(ord(c) for c in line.split("text:", 1)[1].strip())
                continue
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            for token in line.split():
                try:
                    first, _, last = token.partition("..")
                    low = int(first.removeprefix("U+"), 16)
                    high = int(last.removeprefix("U+"), 16) if last else low
                except ValueError:
                    fail("%s:%d: not a code point or range: %s" % (path, number, token))
                if high < low:
                    fail("%s:%d: empty range: %s" % (path, number, token))
                codepoints.update(range(low, high + 1))
    return codepoints


def face_index(collection_path, family):
    collection = TTCollection(collection_path, lazy=True)
    for index, face in enumerate(collection.fonts):
        if face["name"].getDebugName(1) == family:
            return index
    fail("%s has no face of the family %s" % (collection_path, family))


def rename(font, family):
    postscript = family.replace(" ", "") + "-Regular"
    for record in font["name"].names:
        if record.nameID in FAMILY_NAME_IDS:
            record.string = family
        elif record.nameID == POSTSCRIPT_NAME_ID:
            record.string = postscript
        elif record.nameID == UNIQUE_NAME_ID:
            record.string = str(record) + ";" + postscript
    # Typographic subfamily records would name the source's styles.
    font["name"].removeNames(nameID=17)
    # A CFF face carries its PostScript names once more.
    cff = font["CFF "].cff
    cff.fontNames = [postscript]
    top = cff.topDictIndex[0]
    for key in ("FullName", "FamilyName"):
        if hasattr(top, key):
            setattr(top, key, family)


def main(argv):
    if len(argv) != 6:
        fail("usage: subset_font.py COLLECTION FACE_FAMILY CHARACTERS OUTPUT FAMILY")
    collection_path, face_family, characters_path, output_path, family = argv[1:]
    codepoints = read_characters(characters_path)
    index = face_index(collection_path, face_family)

    options = subset.Options()
    options.layout_features = LAYOUT_FEATURES
    options.layout_scripts = ["*"]
    options.drop_tables += DROP_TABLES
    options.hinting = True
    options.desubroutinize = False
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.font_number = index

    font = TTFont(collection_path, fontNumber=index, lazy=False)
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=codepoints)
    subsetter.subset(font)
    rename(font, family)
    font.save(output_path)


if __name__ == "__main__":
    main(sys.argv)
