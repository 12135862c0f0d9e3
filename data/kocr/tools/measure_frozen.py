#!/usr/bin/env python3
"""Figures on the frozen set beside Tesseract: the character error rate of
`pagora kocr` and of Tesseract (--oem 2 --psm 3, data/tessdata) per group
(clean and each degradation, per language; the shared scans with ground
truth as a group of their own), counted as measure_cer.py counts
(whitespace ignored), and with --turns Tesseract's orientation detection
(`tesseract IMG - --psm 0`) on every page in all four turns. Not a test: the
gate itself is tests/kocr/KocrGateTest.cpp; K-OCR's own upright counts on the
same turns come from `kocr_eval data/kocr/frozen/*.png`.

    python3 data/kocr/tools/measure_frozen.py BUILD_DIR [--turns] [--jobs N]
"""
import collections
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_cer  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
FROZEN = os.path.join(ROOT, "data", "kocr", "frozen")
TESSDATA = os.path.join(ROOT, "data", "tessdata")


def read_page(build, env, name):
    path = os.path.join(FROZEN, name)
    language, tess_language = measure_cer.LANGUAGES[name[:2]]
    truth = open(path[:-4] + ".gt.txt", encoding="utf-8").read()
    ours = subprocess.run([os.path.join(build, "src", "app", "pagora"), "kocr", path, "--language", language],
                          capture_output=True, env=env).stdout.decode("utf-8", "replace")
    theirs = subprocess.run(["tesseract", path, "-", "--oem", "2", "--psm", "3", "--tessdata-dir", TESSDATA,
                             "-l", tess_language], capture_output=True,
                            env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.decode("utf-8", "replace")
    return name, measure_cer.edits(truth, ours)[0], measure_cer.edits(truth, theirs)[0], len(measure_cer.squeeze(truth))


def read_scan(build, env, page, language, tess_language, data, folder, tiff_page=None):
    """A shared scan with ground truth; a page of a multi-page TIFF is split
    out first (its truth: one line a page)."""
    path = os.path.join(data, page)
    truth = open(os.path.join(data, page.rsplit(".", 1)[0] + ".gt.txt"), encoding="utf-8").read()
    name = page
    if tiff_page is not None:
        truth = truth.splitlines()[tiff_page]
        name = "%s p%d" % (page, tiff_page + 1)
        path = os.path.join(folder, "page%d.png" % tiff_page)
        subprocess.run(["convert", os.path.join(data, page) + "[%d]" % tiff_page, path], check=True)
    ours = subprocess.run([os.path.join(build, "src", "app", "pagora"), "kocr", path, "--language", language],
                          capture_output=True, env=env).stdout.decode("utf-8", "replace")
    theirs = subprocess.run(["tesseract", path, "-", "--oem", "2", "--psm", "3", "--tessdata-dir", TESSDATA,
                             "-l", tess_language], capture_output=True,
                            env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.decode("utf-8", "replace")
    return name, measure_cer.edits(truth, ours)[0], measure_cer.edits(truth, theirs)[0], len(measure_cer.squeeze(truth))


def osd_turns(name, folder):
    """Tesseract's answer on each quarter turn: (turn, says upright)."""
    results = []
    for turn in range(4):
        page = os.path.join(FROZEN, name)
        if turn:
            page = os.path.join(folder, "%s.%d.png" % (name[:-4], turn))
            subprocess.run(["convert", os.path.join(FROZEN, name), "-rotate", str(90 * turn), page], check=True)
        out = subprocess.run(["tesseract", page, "-", "--psm", "0", "--tessdata-dir", TESSDATA],
                             capture_output=True, text=True, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        m = re.search(r"Orientation in degrees: (\d+)", out.stdout + out.stderr)
        results.append((turn, m is not None and m.group(1) == "0"))
    return results


def main():
    args = sys.argv[1:]
    jobs = int(args[args.index("--jobs") + 1]) if "--jobs" in args else 4
    build = args[0]
    names = sorted(n for n in os.listdir(FROZEN) if n.endswith(".png"))
    env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp())
    groups = collections.defaultdict(lambda: [0, 0, 0, 0])  # K-OCR edits, Tesseract edits, characters, pages
    with ThreadPoolExecutor(jobs) as pool:
        for name, ours, theirs, size in pool.map(lambda n: read_page(build, env, n), names):
            kind = name[:-4].rsplit("-", 1)[1]
            side = "clean" if kind == "clean" else "degraded"
            for group in {"all", side, kind, side + " " + name[:2]}:
                g = groups[group]
                g[0] += ours; g[1] += theirs; g[2] += size; g[3] += 1
            print("%-44s K-OCR %4d  Tesseract %4d  of %4d" % (name, ours, theirs, size))
    # The real scans with ground truth, as the gate test reads them.
    data = os.path.join(ROOT, "..", "shared", "testdata")
    scans = [(page, language, tess, None) for page, language, tess in measure_cer.PAGES]
    scans += [("multi-page-images.tiff", "english", "eng", k) for k in range(3)]
    with tempfile.TemporaryDirectory() as folder:
        for page, language, tess, k in scans:
            name, ours, theirs, size = read_scan(build, env, page, language, tess, data, folder, k)
            g = groups["scans"]
            g[0] += ours; g[1] += theirs; g[2] += size; g[3] += 1
            print("%-44s K-OCR %4d  Tesseract %4d  of %4d" % (name, ours, theirs, size))
    print("%-14s %5s %8s %8s %8s" % ("group", "pages", "K-OCR", "Tess", "ratio"))
    for group in sorted(groups, key=lambda g: (g.count(" "), g)):
        ours, theirs, size, count = groups[group]
        print("%-14s %5d %8.4f %8.4f %8s" % (group, count, ours / size, theirs / size,
                                            "%.2f" % (ours / theirs) if theirs else "-"))
    if "--turns" in args:
        right = [0, 0]
        total = [0, 0]
        with tempfile.TemporaryDirectory() as folder, ThreadPoolExecutor(jobs) as pool:
            for results in pool.map(lambda n: osd_turns(n, folder), names):
                for turn, upright in results:
                    total[turn == 0] += 1
                    right[turn == 0] += upright if turn == 0 else not upright
        print("Tesseract --psm 0: upright found upright %d/%d, turned found turned %d/%d"
              % (right[1], total[1], right[0], total[0]))


if __name__ == "__main__":
    main()
