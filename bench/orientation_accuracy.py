#!/usr/bin/env python3
"""The orientation search and the reading, page by page, beside Tesseract.

    python3 bench/orientation_accuracy.py BUILD_DIR [--testdata DIR] [--work DIR]
                                          [--jobs N] [--only orient|cer] [--made-only]

Pages: every page of the shared test data (the first page of a multi-page
file; a PDF's first page rendered at 240 dpi with pdftoppm) and the pages
bench/hard_pages.py makes from them (small, faint, yellowed, dark, textured
pages and tables; "tune", "tune2" and "held" sets).

Orientation: each page in four turns (turned clockwise by 0, 90, 180, 270
degrees with ImageMagick, EXIF orientation applied first, so both programs
see the same pixels). `pagora orient PAGE --language L` against
`tesseract PAGE - --psm 0` (its "Rotate" turned into the same counter-
clockwise angle): right, wrong or none for each turn.

Reading: on every page with ground truth, the character error rate
(whitespace ignored) of `pagora read PAGE --language L` and of
`tesseract PAGE - --oem 2 --psm 3 -l L` with the program's trained data
(data/tessdata, OMP_THREAD_LIMIT=1).

A page the program cannot open is reported as "not opened".
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "data", "kocr", "tools"))
import hard_pages  # noqa: E402
from measure_cer import distance, squeeze  # noqa: E402

# Raw orientation of the test data pages that are not upright (the angle
# that turns them upright, counter-clockwise, hundredths of a degree); EXIF
# orientation is applied before anything else.
RAW_ANGLE = {"phototest-rotated-180.png": 18000, "phototest-rotated-R.png": 9000,
             "phototest-rotated-L.png": 27000}
# Languages of the test data pages (English when not named).
LANGUAGE = {"typewriter.png": "nld", "masks.pdf": "deu", "german.png": "deu", "1555.003.jpg": "deu",
            "cavalerie.29.jpg": "fra", "cat.007.jpg": "fra", "DIBCO2013_P03.png": "fra",
            "pedante.079.jpg": "ita", "binding-example.45.jpg": "deu"}
IMAGE_ENDINGS = (".png", ".jpg", ".tif", ".tiff", ".pdf")


class Programs:
    def __init__(self, build, work):
        self.pagora = os.path.join(build, "src", "app", "pagora")
        self.tessdata = os.path.join(ROOT, "data", "tessdata")
        home = tempfile.mkdtemp(dir=work)
        for sub in ("home", "config", "cache", "runtime"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, "runtime"), 0o700)
        self.env = dict(os.environ, HOME=os.path.join(home, "home"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                        OMP_THREAD_LIMIT="1", QT_QPA_PLATFORM="offscreen")

    def orient(self, path, language):
        run = subprocess.run([self.pagora, "orient", path, "--language", language], capture_output=True,
                             env=self.env)
        out = run.stdout.decode().strip()
        if run.returncode != 0:
            return "not opened" if "open" in run.stderr.decode().lower() or not out else "failed"
        return None if out == "none" else int(out)

    def tesseract_orient(self, path):
        run = subprocess.run(["tesseract", path, "-", "--psm", "0", "--tessdata-dir", self.tessdata],
                             capture_output=True, env=self.env)
        for line in run.stdout.decode().splitlines():
            if line.startswith("Rotate:"):
                return (360 - int(line.split(":")[1])) % 360 * 100
        return None

    def read(self, path, language):
        run = subprocess.run([self.pagora, "read", path, "--language", language, "--text", "-"],
                             capture_output=True, env=self.env)
        err = run.stderr.decode("utf-8", "replace")
        if run.returncode != 0 and ("open" in err.lower() or "unsupported" in err.lower()):
            return None
        return run.stdout.decode("utf-8", "replace")

    def tesseract_read(self, path, language):
        run = subprocess.run(["tesseract", path, "-", "--oem", "2", "--psm", "3", "--tessdata-dir", self.tessdata,
                              "-l", language], capture_output=True, env=self.env)
        return run.stdout.decode("utf-8", "replace")


def first_page(src, work):
    """The page both programs are given: a PDF's first page rendered, a
    multi-page file's first page, EXIF orientation applied."""
    name = os.path.basename(src)
    if name.endswith(".pdf"):
        out = os.path.join(work, name[:-4])
        subprocess.run(["pdftoppm", "-r", "240", "-f", "1", "-l", "1", "-singlefile", "-png", src, out], check=True)
        return out + ".png"
    return src


def turned_copies(page, work):
    """The page turned clockwise by 0, 90, 180 and 270 degrees. Turn 0 is the
    file itself unless it carries an EXIF orientation or more pages."""
    base, ending = os.path.splitext(os.path.basename(page))
    keep = ending if ending in (".tif", ".tiff") else ".png"
    exif = subprocess.run(["identify", "-format", "%[EXIF:Orientation]", page + "[0]"], capture_output=True,
                          text=True).stdout.strip()
    frames = subprocess.run(["identify", "-format", "%n\n", page], capture_output=True, text=True).stdout.split()
    copies = []
    for quarter in range(4):
        if quarter == 0 and exif in ("", "1") and frames[:1] == ["1"]:
            copies.append(page)
            continue
        out = os.path.join(work, f"{base}-turn{quarter * 90}{keep}")
        subprocess.run(["convert", page + "[0]", "-auto-orient", "-rotate", str(quarter * 90), "+repage", out],
                       check=True)
        copies.append(out)
    return copies


def verdict(found, expected):
    if found is None:
        return "none"
    if isinstance(found, str):
        return found
    return "right" if found == expected else "wrong"


def measure_orientation(programs, pages, work, jobs):
    rows = []

    def one(item):
        name, path, language, raw, which = item
        sub = os.path.join(work, "turns", name)
        os.makedirs(sub, exist_ok=True)
        result = []
        for quarter, copy in enumerate(turned_copies(path, sub)):
            expected = (raw + quarter * 9000) % 36000
            result.append((verdict(programs.orient(copy, language), expected),
                           verdict(programs.tesseract_orient(copy), expected)))
        return name, which, result

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        rows = list(pool.map(one, pages))
    print("\nOrientation: pagora / tesseract --psm 0, turns 0 90 180 270 (clockwise)")
    totals = {}
    for name, which, result in rows:
        cells = "  ".join(f"{p[:5]:>5}/{t[:5]:<5}" for p, t in result)
        print(f"  {name:34} {which:5} {cells}")
        for p, t in result:
            totals.setdefault(("pagora", which, p), 0)
            totals[("pagora", which, p)] += 1
            totals.setdefault(("tesseract", which, t), 0)
            totals[("tesseract", which, t)] += 1
    for program in ("pagora", "tesseract"):
        for which in ("data", "tune", "tune2", "held"):
            counts = {v: totals.get((program, which, v), 0) for v in ("right", "wrong", "none", "not opened")}
            print(f"  {program:9} {which:5} " + ", ".join(f"{v} {n}" for v, n in counts.items()))
    print("  pages with no turn found by pagora:",
          ", ".join(name for name, _, r in rows if all(p != "right" and p != "wrong" for p, _ in r)) or "none")
    return rows


def measure_reading(programs, pages, jobs):
    def one(item):
        name, path, language, truth, which = item
        squeezed = squeeze(truth)
        ours = programs.read(path, language)
        theirs = programs.tesseract_read(path, language)
        ours_cer = None if ours is None else distance(squeeze(ours), squeezed) / max(1, len(squeezed))
        return name, which, ours_cer, distance(squeeze(theirs), squeezed) / max(1, len(squeezed))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        rows = list(pool.map(one, pages))
    print("\nCharacter error rate: pagora read / tesseract --oem 2 --psm 3")
    for name, which, ours, theirs in rows:
        shown = "not opened" if ours is None else f"{ours:.3f}"
        print(f"  {name:34} {which:5} {shown:>10} {theirs:7.3f}")
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--testdata", default=os.path.join(ROOT, "..", "shared", "testdata"))
    parser.add_argument("--work")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--only", choices=("orient", "cer"))
    parser.add_argument("--made-only", action="store_true")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="pagora-orient-")
    os.makedirs(work, exist_ok=True)
    programs = Programs(args.build, work)

    made_dir = os.path.join(work, "made")
    made = hard_pages.make_all(made_dir, args.testdata)
    orient_pages, read_pages = [], []
    if not args.made_only:
        for name in sorted(os.listdir(args.testdata)):
            if not name.endswith(IMAGE_ENDINGS) or ".gt." in name:
                continue
            src = os.path.join(args.testdata, name)
            language = LANGUAGE.get(name, "eng")
            orient_pages.append((name, first_page(src, work), language, RAW_ANGLE.get(name, 0), "data"))
            gt = os.path.join(args.testdata, name.rsplit(".", 1)[0] + ".gt.txt")
            if os.path.exists(gt):
                with open(gt, encoding="utf-8") as f:
                    read_pages.append((name, src, language, f.read(), "data"))
    for name, which, language in made:
        path = os.path.join(made_dir, name + ".png")
        orient_pages.append((name, path, language, 0, which))
        gt = os.path.join(made_dir, name + ".gt.txt")
        if os.path.exists(gt):
            with open(gt, encoding="utf-8") as f:
                read_pages.append((name, path, language, f.read(), which))
    if args.only != "cer":
        measure_orientation(programs, orient_pages, work, args.jobs)
    if args.only != "orient":
        measure_reading(programs, read_pages, args.jobs)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
