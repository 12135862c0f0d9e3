#!/usr/bin/env python3
"""What pagora-dewarp does for recognition, beside Leptonica's dewarpSinglePage
(tests/dewarp/leptonica_dewarp.cpp) in the same run.

Curled scans: the flat scans with text truth are curled by dewarp_curl at a
mild and a strong lift; character error rate of `tesseract --oem 2 --psm 3`
(OMP_THREAD_LIMIT=1, whitespace ignored) on the flat page, the curled page,
the curled page after pagora-dewarp and after Leptonica. A refusal leaves the
page as it was, so it is read as curled.
Camera photos of book pages: whether a model was built, dictionary words
(/usr/share/dict) read without and with pagora-dewarp, and the time per photo.

    python3 bench/dewarp_accuracy.py BUILD_DIR [TESTDATA_DIR]
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "kocr", "tools"))
from measure_cer import distance, squeeze  # noqa: E402

LIFTS = [("mild", "0.06"), ("strong", "0.15")]
# page, its truth, Tesseract language
CURLED = [("8087_054.3B.tif", "8087_054.3B.gt.txt", "eng"),
          ("linn.png", "linn.ref.txt", "eng")]
# page, Tesseract language, word list ("" for none: the model is reported only)
PHOTOS = [("boston_cooking_a.jpg", "eng", "american-english"),
          ("linguistics_thesis_a.jpg", "eng", "american-english"),
          ("cat.007.jpg", "fra", "french"),
          ("cavalerie.29.jpg", "fra", "french"),
          ("pedante.079.jpg", "ita", "italian"),
          ("1555.003.jpg", "deu", "ngerman"),
          ("zanotti-78.jpg", "ita", ""),
          ("breviar.38.150.jpg", "ita", ""),
          ("binding-example.45.jpg", "eng", "american-english")]


def main():
    build = os.path.abspath(sys.argv[1])
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "..", "shared", "testdata")
    tessdata = os.path.join(root, "data", "tessdata")
    dewarp = os.path.join(build, "src", "dewarp", "pagora-dewarp")
    curl = os.path.join(build, "tests", "dewarp", "dewarp_curl")
    leptonica = os.path.join(build, "tests", "dewarp", "dewarp_leptonica")
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    work = tempfile.mkdtemp(prefix="dewarp-accuracy-")
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=4)

    def read(path, language):
        run = subprocess.run(["tesseract", path, "-", "--oem", "2", "--psm", "3", "--tessdata-dir",
                              tessdata, "-l", language], capture_output=True, env=env)
        return run.stdout.decode("utf-8", "replace")

    def flatten(path, out):
        start = time.monotonic()
        run = subprocess.run([dewarp, path, out, "0", "0"], capture_output=True)
        took = time.monotonic() - start
        return (out if run.returncode == 0 else path), run.returncode, took, run.stderr.decode().strip()

    def leptonica_flatten(path, out):
        run = subprocess.run([leptonica, path, out], capture_output=True)
        return (out if run.returncode == 0 else path), run.returncode

    def cer(truth, text):
        truth, text = squeeze(truth), squeeze(text)
        return distance(text, truth) / max(1, len(truth))

    print("character error rate, curled scans   flat  curled  pagora-dewarp  leptonica   (exit codes)")
    for page, truth_file, language in CURLED:
        with open(os.path.join(data, truth_file), encoding="utf-8") as f:
            truth = f.read()
        flat = pool.submit(read, os.path.join(data, page), language)
        for name, lift in LIFTS:
            curled = os.path.join(work, "%s-%s.png" % (page, name))
            subprocess.run([curl, os.path.join(data, page), curled, lift], check=True)
            ours, code, took, _ = flatten(curled, curled + ".ours.png")
            theirs, their_code = leptonica_flatten(curled, curled + ".leptonica.png")
            texts = [pool.submit(read, p, language) for p in (curled, ours, theirs)]
            rates = [cer(truth, flat.result())] + [cer(truth, t.result()) for t in texts]
            print("  %-18s %-6s lift %s  %.3f  %.3f  %13.3f  %9.3f   (%d, %d; %.2f s)"
                  % (page, name, lift, *rates, code, their_code, took))

    print("camera photos   model  dictionary words without  with   leptonica model  time")
    for page, language, word_list in PHOTOS:
        src = os.path.join(data, page)
        upright = os.path.join(work, page + ".png")
        subprocess.run(["convert", src, "-auto-orient", upright], check=True)
        ours, code, took, why = flatten(upright, upright + ".ours.png")
        _, their_code = leptonica_flatten(upright, upright + ".leptonica.png")
        words = set()
        if word_list:
            with open(os.path.join("/usr/share/dict", word_list), encoding="utf-8") as f:
                words = {w.strip().lower() for w in f}

        def count(text):
            return sum(1 for w in re.findall(r"[^\W\d_]+", text) if len(w) > 1 and w.lower() in words)
        if word_list:
            texts = [pool.submit(read, p, language) for p in (upright, ours)]
            without, with_ = (count(t.result()) for t in texts)
        else:
            without = with_ = "-"
        print("  %-26s %-5s %8s %6s   %-5s  %.2f s  %s" % (
            page, "yes" if code == 0 else "no", without, with_ if code == 0 else "(=)",
            "yes" if their_code == 0 else "no", took, why))


if __name__ == "__main__":
    main()
