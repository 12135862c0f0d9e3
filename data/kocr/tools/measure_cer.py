#!/usr/bin/env python3
"""Character error rate of `pagora kocr` beside Tesseract (--oem 2 --psm 3)
on the shared scans with ground truth; whitespace is ignored.

    python3 data/kocr/tools/measure_cer.py BUILD_DIR [TESTDATA_DIR]
"""
import os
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


def cer(truth, text):
    truth, text = squeeze(truth), squeeze(text)
    return distance(text, truth) / max(1, len(truth))


def main():
    build = sys.argv[1]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "..", "shared", "testdata")
    env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp())
    for page, language, tess_language in PAGES:
        path = os.path.join(data, page)
        truth = open(os.path.join(data, page.rsplit(".", 1)[0] + ".gt.txt"), encoding="utf-8").read()
        ours = subprocess.run([os.path.join(build, "src", "app", "pagora"), "kocr", path, "--language", language],
                              capture_output=True, env=env).stdout.decode("utf-8", "replace")
        theirs = subprocess.run(["tesseract", path, "-", "--oem", "2", "--psm", "3", "--tessdata-dir",
                                 os.path.join(root, "data", "tessdata"), "-l", tess_language],
                                capture_output=True).stdout.decode("utf-8", "replace")
        print("%-18s K-OCR %.3f  Tesseract %.3f" % (page, cer(truth, ours), cer(truth, theirs)))


if __name__ == "__main__":
    main()
