#!/usr/bin/env python3
"""The frozen evaluation set of K-OCR: short pages with ground truth in faces
that neither the glyph model nor any earlier page set used, chosen by a fixed
rule, in all eleven languages, clean and degraded. Made once and committed
(data/kocr/frozen); nobody tunes on it, and a test bounds the engine's error
rate on it, so the figure can only go down.

    python3 data/kocr/tools/make_frozen_set.py OUTDIR          # faces.txt, pages, truth
    python3 data/kocr/tools/make_frozen_set.py OUTDIR --glyphs # OUTDIR/glyphs: glyph sheets
    python3 data/kocr/tools/make_frozen_set.py --faces         # the chosen faces only

The rule (written into OUTDIR/README.md with its result):
  1. Families: the first family name of every installed font (fc-list) that
     fontconfig says covers all eleven languages, and whose name fontconfig
     matches to itself (no aliases such as "sans").
  2. Left out: every family of a font in the glyph model's training list
     (make_glyph_model.cpp) and of a font any set of make_text_pages.py
     printed (fc-scan names the family of each file), and every family whose
     name is such a name followed by a space and more ("Noto Sans Display",
     "Latin Modern Roman Demi"): a style of a face already seen.
  3. Kept: the names whose SHA-1 (of the UTF-8 name) begins with a byte
     below 160, sorted by name.
Face k of that list (from 0) prints language k mod 11 (make_text_pages.py's
order), twice: once clean, once degraded in one of four ways taken in turn
(blur, noise, low resolution, ink spread), with fixed parameters and seeds.
Its text: the next two sentences, in a fixed shuffle, of that language's
sentences that no earlier set printed.

Needs ImageMagick, fontconfig and the font packages of scripts/install-deps.
"""
import hashlib
import os
import random
import re
import subprocess
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_text_pages as pages  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
LANGUAGE_CODES = ["en", "fr", "de", "it", "es", "pt", "sv", "da", "nb", "nl", "fi"]
THRESHOLD = 160
DEGRADATIONS = ["blur", "noise", "lowres", "spread"]
SENTENCES_PER_PAGE = 2
# The sentences: those of the catalogues and licences that no set printed.
pages.LATER_SETS["frozen"] = {}


def run(args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def family_of(path):
    return run(["fc-scan", "--format", "%{family[0]}\n", path]).split("\n")[0]


def matched(family):
    pattern = re.sub(r"([-:,\\])", r"\\\1", family)
    return run(["fc-match", "-f", "%{family[0]}\t%{file}", pattern]).split("\t")


def excluded_families():
    training = re.findall(r'"(/usr/share/[^"]+)"',
                          open(os.path.join(ROOT, "data/kocr/tools/make_glyph_model.cpp"), encoding="utf-8").read())
    printed = [path for name in dir(pages) if name.endswith("FONTS") or name == "DEV_FACES"
               for path in getattr(pages, name).values()]
    return {family_of(p) for p in training + printed if os.path.exists(p)}


def candidate_families():
    covering = ":" + ":".join("lang=" + code for code in LANGUAGE_CODES)
    names = set(run(["fc-list", "--format", "%{family[0]}\n", covering]).split("\n")) - {""}
    return sorted(n for n in names if matched(n)[0] == n)


def chosen_faces():
    """(family, file) of the frozen faces, in order; also the counts the
    README states."""
    installed = set(run(["fc-list", "--format", "%{family[0]}\n"]).split("\n")) - {""}
    candidates = candidate_families()
    left_out = excluded_families()
    # A family named after a left-out one is a style of it ("Noto Sans Display").
    pool = [n for n in candidates if not any(n == o or n.startswith(o + " ") for o in left_out)]
    faces = [(n, matched(n)[1]) for n in pool if hashlib.sha1(n.encode("utf-8")).digest()[0] < THRESHOLD]
    return faces, {"installed": len(installed), "candidates": len(candidates), "pool": len(pool)}


def render(font, text, stem, degradation, seed):
    """A short page: 11 pt on a 1400-pixel column at 300 dpi, bilevel."""
    steps = {
        "clean": ["-threshold", "50%"],
        # optics out of focus
        "blur": ["-blur", "0x1.6", "-threshold", "55%"],
        # sensor grain on a slightly soft image, then cut
        "noise": ["-blur", "0x0.6", "-attenuate", "1.4", "+noise", "Gaussian", "-threshold", "50%"],
        # a 100 dpi scan brought back to 300 dpi
        "lowres": ["-filter", "Triangle", "-resize", "33.333%", "-filter", "Triangle", "-resize", "300%",
                   "-threshold", "50%"],
        # ink spread: soft edges cut far into the grey, so strokes thicken
        "spread": ["-blur", "0x1.1", "-threshold", "80%"],
    }[degradation]
    subprocess.run(["convert", "-seed", str(seed), "-density", "300", "-size", "1400x", "-font", font,
                    "-pointsize", "11", "caption:" + text, "-bordercolor", "white", "-border", "60",
                    "-colorspace", "gray", *steps, "-type", "bilevel", "-units", "PixelsPerInch",
                    "-density", "300", "-define", "png:exclude-chunks=date,time", stem + ".png"], check=True)


# The glyph sheets: one line per row, glyphs three spaces apart, each line
# opened by an x that gives the line's x-height band.
GLYPH_LINES = ["x a b c d e f g h i j k l m n o p q r s t u v w y z",
               "x A B C D E F G H I J K L M N O P Q R S T U V W X Y Z",
               "x 0 1 2 3 4 5 6 7 8 9",
               "x \u00e0 \u00e2 \u00e7 \u00e9 \u00e8 \u00ea \u00eb \u00ee \u00ef \u00f4 \u00f9 \u00fb",
               "x \u00e4 \u00f6 \u00fc \u00df \u00c4 \u00d6 \u00dc",
               "x \u00ec \u00ed \u00f2 \u00f3",
               "x \u00e1 \u00f1 \u00fa \u00e3 \u00f5 \u00c1 \u00c9 \u00d1",
               "x \u00e5 \u00e6 \u00f8 \u00c5 \u00c6 \u00d8"]


def render_sheet(font, path):
    """The glyph lines at 11 pt, 300 dpi, each its own label, stacked with
    80 white rows between them; bilevel."""
    labels = []
    for line in GLYPH_LINES:
        labels += ["(", "+size", "-font", font, "-pointsize", "11", "label:" + line.replace(" ", "   "), ")",
                   "(", "-size", "10x80", "xc:white", ")"]
    subprocess.run(["convert", "-density", "300", "-background", "white", *labels, "-append",
                    "-bordercolor", "white", "-border", "40", "-colorspace", "gray", "-threshold", "50%",
                    "-type", "bilevel", "-units", "PixelsPerInch", "-density", "300",
                    "-define", "png:exclude-chunks=date,time", path], check=True)


def main():
    faces, counts = chosen_faces()
    if "--glyphs" in sys.argv:
        out = os.path.join(next(a for a in sys.argv[1:] if not a.startswith("--")), "glyphs")
        os.makedirs(out, exist_ok=True)
        for family, path in faces:
            render_sheet(path, os.path.join(out, re.sub(r"[^a-z0-9]+", "", family.lower()) + ".png"))
        with open(os.path.join(out, "lines.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(GLYPH_LINES) + "\n")
        return
    if "--faces" in sys.argv:
        for family, path in faces:
            print("%s\t%s" % (family, path))
        print(counts)
        return
    out = next((a for a in sys.argv[1:] if not a.startswith("--")), None) or sys.exit(__doc__)
    os.makedirs(out, exist_ok=True)
    drawn = {}
    listing = []
    for index, (family, path) in enumerate(faces):
        code = LANGUAGE_CODES[index % len(LANGUAGE_CODES)]
        language = pages.LANGUAGES[pages.LANGUAGES.index(code)]
        if language not in drawn:
            sentences = pages.sentences_of(language, "frozen")
            random.Random("frozen-" + language).shuffle(sentences)
            drawn[language] = sentences
        text = " ".join(drawn[language][:SENTENCES_PER_PAGE])
        del drawn[language][:SENTENCES_PER_PAGE]
        slug = re.sub(r"[^a-z0-9]+", "", family.lower())
        degradation = DEGRADATIONS[index % len(DEGRADATIONS)]
        blank = pages.blank_letters(path, text)
        for kind in ("clean", degradation):
            stem = os.path.join(out, "%s-%s-%s" % (language, slug, kind))
            with open(stem + ".gt.txt", "w", encoding="utf-8") as f:
                f.write(unicodedata.normalize("NFC", text) + "\n")
            render(path, text, stem, kind, 2000 + index)
        listing.append((family, path, language, degradation, "".join(blank)))
        print("%s %s %s%s" % (language, family, degradation, "  (no ink for %s)" % "".join(blank) if blank else ""))
    with open(os.path.join(out, "faces.txt"), "w", encoding="utf-8") as f:
        f.write("# family\tfile\tlanguage\tdegradation\tletters drawn without ink\n")
        for row in listing:
            f.write("\t".join(row) + "\n")
        f.write("# installed families %(installed)d, covering all eleven languages %(candidates)d, "
                "of them not in training or an earlier set %(pool)d\n" % counts)


if __name__ == "__main__":
    main()
