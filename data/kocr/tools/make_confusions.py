#!/usr/bin/env python3
"""Learns K-OCR's confusions and writes them as the data file "tix7"
(resource 8/102): which letters the classifier reads for which, per
language group, with their costs for the word check.

Training pages: sentences of the text-page sets (make_text_pages.py; none of
them printed on the frozen set) in the faces the glyph model learnt
(kFonts of make_glyph_model.cpp), clean and with each degradation of the
frozen set's kinds (its render step, other seeds). Never the frozen pages.
Each page is read by K-OCR (tests/kocr/kocr_raw: the reading before the
word checks) and aligned with its text; every stretch where they differ,
up to three characters read for up to three meant, between two agreeing
stretches, is a confusion. Its cost comes from how often the read letters
stand for the meant ones: P = (times read for them) / (times the letters
were read), cost 1 from P >= 1/4, 2 from P >= 1/25, 3 from P >= 1/125;
rarer confusions and those seen fewer than 3 times are left out.

    python3 data/kocr/tools/make_confusions.py BUILD_DIR data/kocr/tix7 [--pages DIR]

tix7 layout (values least significant byte first): "KO", 16-bit version 1,
16-bit number of groups; per group its 16-bit group mask and 16-bit count of
entries; per entry an 8-bit cost, 8-bit read length, 8-bit meant length, then
the read and the meant letters (ISO 8859-1, lower case).
"""
import collections
import difflib
import os
import re
import struct
import subprocess
import sys
import tempfile
import unicodedata
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_frozen_set as frozen  # noqa: E402
import make_text_pages as pages  # noqa: E402

ROOT = frozen.ROOT
# Language code -> the group its language data file (tix1..tix5) states.
GROUPS = {"en": 9, "sv": 9, "da": 9, "nb": 9, "nl": 9, "fi": 9, "fr": 4, "de": 8, "it": 16, "es": 96, "pt": 96}
KINDS = ["fifth", "sixth", "seventh", "eighth", "ninth", "tenth", "eleventh", "twelfth"]
DEGRADATIONS = ["clean"] + frozen.DEGRADATIONS
LONGEST = 3      # letters on either side of a confusion
LEAST_SEEN = 3
CHARACTERS_PER_PAGE = 700


def training_faces():
    tool = open(os.path.join(ROOT, "data/kocr/tools/make_glyph_model.cpp"), encoding="utf-8").read()
    listed = tool[tool.index("kFonts[]"):tool.index("};", tool.index("kFonts[]"))]
    return re.findall(r'"(/usr/share/[^"]+)"', listed)


def make_pages(folder):
    faces = training_faces()
    made = []
    index = 0
    for kind in KINDS:
        for language in pages.LANGUAGES:
            text = " ".join(pages.chosen(language, kind))
            if not text:
                continue
            text = text[:CHARACTERS_PER_PAGE]
            text = text[:text.rfind(" ")] if " " in text else text
            for degradation in DEGRADATIONS:
                face = faces[index % len(faces)]
                stem = os.path.join(folder, "%s-%s-%s-%d" % (language, kind, degradation, index))
                made.append((stem, face, text, degradation, 7000 + index))
                index += 1
    with ThreadPoolExecutor(3) as pool:
        list(pool.map(lambda m: frozen.render(m[1], m[2], m[0], m[3], m[4]), made))
    for stem, _, text, _, _ in made:
        with open(stem + ".gt.txt", "w", encoding="utf-8") as f:
            f.write(text + "\n")
    return [m[0] for m in made]


def latin1_lower(text):
    return unicodedata.normalize("NFC", text).lower()


def spaced(text):
    return " ".join(text.split())


def confusions_of(read, truth, counts):
    """Adds the page's confusions (read letters, meant letters) to counts."""
    matcher = difflib.SequenceMatcher(None, read, truth, autojunk=False)
    for op, a0, a1, b0, b1 in matcher.get_opcodes():
        if op == "equal":
            continue
        got, meant = read[a0:a1], truth[b0:b1]
        if len(got) > LONGEST or len(meant) > LONGEST or " " in got or " " in meant:
            continue
        if not got or not meant or not all(c.isalpha() for c in meant):
            continue  # the word check puts letters only
        counts[(got, meant)] += 1


def main():
    args = sys.argv[1:]
    folder = None
    if "--pages" in args:
        at = args.index("--pages")
        folder = args[at + 1] if at + 1 < len(args) else sys.exit(__doc__)
        del args[at:at + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    build, output = args
    folder = folder or tempfile.mkdtemp()
    os.makedirs(folder, exist_ok=True)
    stems = make_pages(folder)
    reader = os.path.join(build, "tests", "kocr", "kocr_raw")
    for k in range(0, len(stems), 40):
        subprocess.run([reader, folder] + [s + ".png" for s in stems[k:k + 40]], check=True)
    counts = {g: collections.Counter() for g in set(GROUPS.values())}
    reads = {g: collections.Counter() for g in set(GROUPS.values())}
    for stem in stems:
        language = os.path.basename(stem)[:2]
        group = GROUPS[language]
        truth = spaced(latin1_lower(open(stem + ".gt.txt", encoding="utf-8").read()))
        read = spaced(latin1_lower(open(stem + ".raw.txt", encoding="utf-8").read()))
        confusions_of(read, truth, counts[group])
        for n in range(1, LONGEST + 1):
            for i in range(len(read) - n + 1):
                reads[group][read[i:i + n]] += 1
    out = bytearray(b"KO") + struct.pack("<HH", 1, len(counts))
    total = 0
    for group in sorted(counts):
        entries = []
        for (got, meant), seen in sorted(counts[group].items()):
            if seen < LEAST_SEEN:
                continue
            chance = seen / max(seen, reads[group][got])
            cost = 1 if chance >= 1 / 4 else 2 if chance >= 1 / 25 else 3 if chance >= 1 / 125 else 0
            if not cost:
                continue
            try:
                entries.append((cost, got.encode("latin-1"), meant.encode("latin-1")))
            except UnicodeEncodeError:
                continue
        out += struct.pack("<HH", group, len(entries))
        for cost, got, meant in entries:
            out += bytes([cost, len(got), len(meant)]) + got + meant
        total += len(entries)
        print("group %3d: %d confusions kept of %d seen" % (group, len(entries), len(counts[group])))
    with open(output, "wb") as f:
        f.write(out)
    print("%d pages, %d confusions, %d bytes" % (len(stems), total, len(out)))


if __name__ == "__main__":
    main()
