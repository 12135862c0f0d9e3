#!/usr/bin/env python3
"""Character error rate of `pagora kocr` beside Tesseract (--oem 2 --psm 3)
on the shared scans with ground truth; whitespace is ignored. Also the share
of the truth's word pairs found, which a different order of blocks leaves be.
The pages of multi-page-images.tiff (one line of truth each), which no K-OCR
test reads, are split out with ImageMagick and measured on their own.

    python3 data/kocr/tools/measure_cer.py BUILD_DIR [TESTDATA_DIR]
    python3 data/kocr/tools/measure_cer.py BUILD_DIR --pages DIR

With --pages it measures the held-out pages of make_text_pages.py instead:
every DIR/LL-FONT.png beside its DIR/LL-FONT.gt.txt, LL naming the language.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

# page, K-OCR language, Tesseract language
PAGES = [("phototest.tif", "english", "eng"), ("eurotext.tif", "english", "eng"),
         ("feyn-fract.tif", "english", "eng"), ("lucasta-frag.jpg", "english", "eng"),
         ("typewriter.png", "dutch", "nld"), ("8087_054.3B.tif", "english", "eng")]


def squeeze(text):
    return "".join(c for c in unicodedata.normalize("NFC", text) if not c.isspace())


def distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i] + [0] * len(b)
        for j, cb in enumerate(b, 1):
            cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb))
        prev = cur
    return prev[-1]


def word_pairs(truth, text):
    """Share of the truth's neighbouring word pairs found in the text: reading
    order within lines, blind to the order of the blocks."""
    def pairs(s):
        words = re.findall(r"\w+", s.lower())
        return collections.Counter(zip(words, words[1:]))
    want = pairs(truth)
    return sum((want & pairs(text)).values()) / max(1, sum(want.values()))


def edits(truth, text):
    truth, text = squeeze(truth), squeeze(text)
    return distance(text, truth), len(truth)


def cer(truth, text):
    wrong, size = edits(truth, text)
    return wrong / max(1, size)


# language code of a held-out page: K-OCR language, Tesseract language
LANGUAGES = {"en": ("english", "eng"), "de": ("german", "deu"), "fr": ("french", "fra"),
             "it": ("italian", "ita"), "es": ("spanish", "spa"), "pt": ("portuguese", "por"),
             "nl": ("dutch", "nld"), "sv": ("swedish", "swe"), "da": ("danish", "dan"),
             "nb": ("norwegian", "nor"), "fi": ("finnish", "fin")}


def main():
    args = sys.argv[1:]
    held_out = None
    if "--pages" in args:
        at = args.index("--pages")
        held_out = args[at + 1]
        del args[at:at + 2]
    build = args[0]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    data = args[1] if len(args) > 1 else os.path.join(root, "..", "shared", "testdata")
    pages = PAGES
    if held_out:
        data = held_out
        pages = [(name, *LANGUAGES[name[:2]]) for name in sorted(os.listdir(held_out))
                 if name.endswith(".png") and name[:2] in LANGUAGES]
    env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp())
    totals = [0, 0, 0]  # K-OCR edits, Tesseract edits, characters
    for page, language, tess_language in pages:
        path = os.path.join(data, page)
        truth = open(os.path.join(data, page.rsplit(".", 1)[0] + ".gt.txt"), encoding="utf-8").read()
        ours = subprocess.run([os.path.join(build, "src", "app", "pagora"), "kocr", path, "--language", language],
                              capture_output=True, env=env).stdout.decode("utf-8", "replace")
        theirs = subprocess.run(["tesseract", path, "-", "--oem", "2", "--psm", "3", "--tessdata-dir",
                                 os.path.join(root, "data", "tessdata"), "-l", tess_language],
                                capture_output=True).stdout.decode("utf-8", "replace")
        print("%-18s K-OCR %.3f  Tesseract %.3f   word pairs K-OCR %.3f  Tesseract %.3f" %
              (page, cer(truth, ours), cer(truth, theirs), word_pairs(truth, ours), word_pairs(truth, theirs)))
        ours_wrong, size = edits(truth, ours)
        totals = [totals[0] + ours_wrong, totals[1] + edits(truth, theirs)[0], totals[2] + size]
        if os.environ.get("KOCR_TEXT_DIR"):  # keep both texts for a closer look
            stem = os.path.join(os.environ["KOCR_TEXT_DIR"], page.rsplit(".", 1)[0])
            open(stem + ".kocr.txt", "w", encoding="utf-8").write(ours)
            open(stem + ".tess.txt", "w", encoding="utf-8").write(theirs)
    print("%-18s K-OCR %.4f  Tesseract %.4f  (edits / characters over all pages)" %
          ("all pages", totals[0] / max(1, totals[2]), totals[1] / max(1, totals[2])))
    if held_out:
        return
    lines = open(os.path.join(data, "multi-page-images.gt.txt"), encoding="utf-8").read().splitlines()
    with tempfile.TemporaryDirectory() as folder:
        for index, truth in enumerate(lines):
            page = os.path.join(folder, "page%d.png" % index)
            subprocess.run(["convert", os.path.join(data, "multi-page-images.tiff") + "[%d]" % index, page],
                           check=True)
            ours = subprocess.run([os.path.join(build, "src", "app", "pagora"), "kocr", page],
                                  capture_output=True, env=env).stdout.decode("utf-8", "replace")
            theirs = subprocess.run(["tesseract", page, "-", "--oem", "2", "--psm", "3", "--tessdata-dir",
                                     os.path.join(root, "data", "tessdata"), "-l", "eng"],
                                    capture_output=True).stdout.decode("utf-8", "replace")
            print("%-18s K-OCR %.3f  Tesseract %.3f   (no K-OCR test reads it)" %
                  ("multi-page p%d" % (index + 1), cer(truth, ours), cer(truth, theirs)))


if __name__ == "__main__":
    main()
