#!/usr/bin/env python3
"""The faces the glyph model learns beside its own list (kFonts of
make_glyph_model.cpp), by a fixed rule, written one file a line:

  1. Families: the first family name of every installed font that
     fontconfig says covers all eleven languages, and that fc-match matches
     to itself (as make_frozen_set.py chooses its candidates).
  2. Left out: every family of the frozen set (data/kocr/frozen/faces.txt)
     and every family named after one of them followed by a space (a style
     of a frozen face); the faces the model calibrates on (kCalibrationFonts
     of make_glyph_model.cpp, the working faces of make_text_pages.py); the
     families already in kFonts.
  3. Each family's file is the one fc-match gives for its name (its regular
     style), sorted by family name.

    python3 data/kocr/tools/list_training_faces.py > data/kocr/tools/training-faces.txt
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_frozen_set as frozen  # noqa: E402

ROOT = frozen.ROOT


def main():
    frozen_families = []
    with open(os.path.join(ROOT, "data/kocr/frozen/faces.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            frozen_families.append(line.split("\t")[0])
    tool = open(os.path.join(ROOT, "data/kocr/tools/make_glyph_model.cpp"), encoding="utf-8").read()
    listed = {frozen.family_of(p) for p in re.findall(r'"(/usr/share/[^"]+)"', tool) if os.path.exists(p)}
    out = []
    for family in frozen.candidate_families():
        if any(family == o or family.startswith(o + " ") for o in frozen_families):
            continue
        if family in listed:
            continue
        out.append(frozen.matched(family)[1])
    sys.stdout.write("".join(path + "\n" for path in out))


if __name__ == "__main__":
    main()
