#!/usr/bin/env python3
"""What recognising a page by pieces changes against recognising it whole:
`pagora read` of the same files with PAGORA_RECOGNITION=pieces and without.

Pages with ground truth: character error rate in reading order (edit
distance over the text with whitespace left out, so a block read in another
place costs its whole length), whole page and by pieces, and the difference.
Tables, multi-column pages and camera photos without ground truth: the
distance of the pieces' text from the whole page's, per character of the
whole page's (0 when both read the same words in the same order), and the
words of the page's language each finds in the system word list.

    python3 bench/pieces_accuracy.py BUILD_DIR [TESTDATA_DIR] [--cores LIST]

--cores runs every `pagora read` under `taskset -c LIST`.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "kocr", "tools"))
from measure_cer import distance, squeeze  # noqa: E402

# page, Pagora language
WITH_TRUTH = [
    ("phototest.tif", "english"),
    ("phototest-rotated-180.png", "english"),
    ("phototest-rotated-R.png", "english"),
    ("phototest-rotated-L.png", "english"),
    ("eurotext.tif", "english"),
    ("feyn-fract.tif", "english"),
    ("lucasta-frag.jpg", "english"),
    ("typewriter.png", "dutch"),
    ("8087_054.3B.tif", "english"),
    ("multi-page-images.tiff", "english"),
    ("simple-90.jpg", "english"),
]
# Tables and pages of several columns (and the camera photos) without ground truth.
# The last column: the system word list that counts the words read right.
LAYOUTS = [
    ("table.150.png", "english", "american-english"),
    ("pageseg1.tif", "english", "american-english"),
    ("pageseg3.tif", "english", "american-english"),
    ("feyn.tif", "english", "american-english"),
    ("tribune-page-4x.png", "english", "american-english"),
    ("linn.png", "english", "american-english"),
    ("masks.pdf", "german", "ngerman"),
    ("epson.pdf", "english", "american-english"),
    ("breviar.38.150.jpg", "english", None),
    ("cavalerie.29.jpg", "french", "french"),
    ("boston_cooking_a.jpg", "english", "american-english"),
    ("cat.007.jpg", "french", "french"),
    ("pedante.079.jpg", "italian", "italian"),
    ("linguistics_thesis_a.jpg", "english", "american-english"),
]


def dictionary_words(text, word_list):
    """Words of TEXT found in the system word list WORD_LIST (None: not counted)."""
    path = os.path.join("/usr/share/dict", word_list or "")
    if not word_list or not os.path.exists(path):
        return -1
    with open(path, encoding="utf-8", errors="replace") as f:
        words = {w.strip().lower() for w in f}
    return sum(1 for w in re.findall(r"[^\W\d_]+", text) if len(w) > 1 and w.lower() in words)


def read(build, path, language, road, cores):
    env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp(), QT_QPA_PLATFORM="offscreen")
    env.pop("PAGORA_RECOGNITION", None)
    if road:
        env["PAGORA_RECOGNITION"] = road
    command = [os.path.join(build, "src", "app", "pagora"), "read", path, "--language", language, "--text", "-"]
    if cores:
        command = ["taskset", "-c", cores] + command
    run = subprocess.run(command, capture_output=True, env=env)
    return run.stdout.decode("utf-8", "replace")


def rate(reference, text):
    reference, text = squeeze(reference), squeeze(text)
    return distance(text, reference) / max(1, len(reference))


def main():
    args = sys.argv[1:]
    cores = None
    if "--cores" in args:
        at = args.index("--cores")
        cores = args[at + 1]
        del args[at:at + 2]
    build = args[0]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    data = args[1] if len(args) > 1 else os.path.join(root, "..", "shared", "testdata")

    print("character error rate in reading order   whole  pieces  pieces-whole  same text")
    worst = 0.0
    for page, language in WITH_TRUTH:
        path = os.path.join(data, page)
        with open(os.path.join(data, page.rsplit(".", 1)[0] + ".gt.txt"), encoding="utf-8") as f:
            truth = f.read()
        whole = read(build, path, language, None, cores)
        pieces = read(build, path, language, "pieces", cores)
        a, b = rate(truth, whole), rate(truth, pieces)
        worst = max(worst, b - a)
        print("  %-36s %6.3f  %6.3f  %+12.3f  %s" % (page, a, b, b - a, "yes" if whole == pieces else "no"))
    print("  largest increase by pieces: %+.3f" % worst)

    print("pieces against whole page (no ground truth)   distance  whole chars  same text"
          "  dictionary words whole / pieces")
    for page, language, word_list in LAYOUTS:
        path = os.path.join(data, page)
        whole = read(build, path, language, None, cores)
        pieces = read(build, path, language, "pieces", cores)
        print("  %-44s %8.3f  %11d  %-9s  %6d / %d" % (
            page, rate(whole, pieces), len(squeeze(whole)), "yes" if whole == pieces else "no",
            dictionary_words(whole, word_list), dictionary_words(pieces, word_list)))


if __name__ == "__main__":
    main()
