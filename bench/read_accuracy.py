#!/usr/bin/env python3
"""How well `pagora read` reads, beside the `tesseract` command (--oem 2
--psm 3, OMP_THREAD_LIMIT=1, the same trained data) on the same files.

Scans with ground truth: character error rate, whitespace ignored.
Camera photos (no ground truth): words of the page's language found in the
system word list (/usr/share/dict), counted in both outputs.
Turned copies of a page with ground truth: character error rate.

    python3 bench/read_accuracy.py BUILD_DIR [TESTDATA_DIR]
"""
import os
import re
import subprocess
import sys
import tempfile

# One edit distance for both measurements: the quick recogniser's tool.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "kocr", "tools"))
from measure_cer import distance, squeeze  # noqa: E402

# page, Tesseract language, Pagora language (pagora read --language)
SCANS = [
    ("phototest.tif", "eng", "english"),
    ("eurotext.tif", "eng", "english"),
    ("feyn-fract.tif", "eng", "english"),
    ("lucasta-frag.jpg", "eng", "english"),
    ("typewriter.png", "nld", "dutch"),
    ("8087_054.3B.tif", "eng", "english"),
    ("multi-page-images.tiff", "eng", "english"),
]
TURNED = ["phototest-rotated-180.png", "phototest-rotated-R.png", "phototest-rotated-L.png",
          "simple-90.jpg"]
PHOTOS = [
    ("boston_cooking_a.jpg", "eng", "english", "american-english"),
    ("cavalerie.29.jpg", "fra", "french", "french"),
    ("pedante.079.jpg", "ita", "italian", "italian"),
    ("linguistics_thesis_a.jpg", "eng", "english", "american-english"),
    ("cat.007.jpg", "fra", "french", "french"),
]


def errors(truth, text):
    """Edit distance and length of the truth, whitespace ignored."""
    truth, text = squeeze(truth), squeeze(text)
    return distance(text, truth), len(truth)


def dictionary_words(text, words):
    return sum(1 for w in re.findall(r"[^\W\d_]+", text) if len(w) > 1 and w.lower() in words)


class Readers:
    def __init__(self, build, root):
        self.pagora = os.path.join(build, "src", "app", "pagora")
        self.tessdata = os.path.join(root, "data", "tessdata")
        self.env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp(), OMP_THREAD_LIMIT="1",
                        QT_QPA_PLATFORM="offscreen")

    def pagora_text(self, path, language):
        run = subprocess.run([self.pagora, "read", path, "--language", language, "--text", "-"],
                             capture_output=True, env=self.env)
        return run.stdout.decode("utf-8", "replace")

    def tesseract_text(self, path, language):
        run = subprocess.run(["tesseract", path, "-", "--oem", "2", "--psm", "3", "--tessdata-dir",
                              self.tessdata, "-l", language], capture_output=True, env=self.env)
        return run.stdout.decode("utf-8", "replace")


def main():
    build = sys.argv[1]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "..", "shared", "testdata")
    readers = Readers(build, root)

    def truth_of(page):
        with open(os.path.join(data, page.rsplit(".", 1)[0] + ".gt.txt"), encoding="utf-8") as f:
            return f.read()

    for kind, pages in (("scans", SCANS), ("turned pages", [(p, "eng", "english") for p in TURNED])):
        print("character error rate, %-12s pagora  tesseract" % kind)
        total = [0, 0, 0]  # our edits, their edits, characters
        for page, tess_language, language in pages:
            path, truth = os.path.join(data, page), truth_of(page)
            ours, length = errors(truth, readers.pagora_text(path, language))
            theirs, _ = errors(truth, readers.tesseract_text(path, tess_language))
            total = [total[0] + ours, total[1] + theirs, total[2] + length]
            print("  %-32s  %6.3f  %9.3f" % (page, ours / max(1, length), theirs / max(1, length)))
        print("  %-32s  %6.3f  %9.3f" % ("all " + kind, total[0] / max(1, total[2]),
                                          total[1] / max(1, total[2])))

    print("dictionary words, camera photos      pagora  tesseract")
    total = [0, 0]
    for page, tess_language, language, word_list in PHOTOS:
        with open(os.path.join("/usr/share/dict", word_list), encoding="utf-8") as f:
            words = {w.strip().lower() for w in f}
        path = os.path.join(data, page)
        ours = dictionary_words(readers.pagora_text(path, language), words)
        theirs = dictionary_words(readers.tesseract_text(path, tess_language), words)
        total = [total[0] + ours, total[1] + theirs]
        print("  %-32s  %6d  %9d" % (page, ours, theirs))
    print("  %-32s  %6d  %9d" % ("all camera photos", total[0], total[1]))


if __name__ == "__main__":
    main()
