#!/usr/bin/env python3
"""Pages that are hard to find upright and tables that are hard to keep
whole, made from the real scans of the shared test data with ImageMagick
(`convert`), each with its ground truth where the source has one.

    python3 bench/hard_pages.py OUT_DIR [TESTDATA_DIR]

Writes OUT_DIR/PAGE.png (and PAGE.gt.txt) and prints one line a page:
"NAME SET LANGUAGE". SET is "tune" (pages the orientation second look and
the margin rule were tuned on), "tune2" (pages first kept apart, later
looked at and tuned on when mending the second look) or "held" (pages kept
apart: other sources and other strengths and seeds, measured only, never
tuned on). Everything is made afresh and deterministically (fixed
noise seeds), so the pages need not be stored.

Kinds of page:
  small     reduced to a low-resolution camera's size, softened
  faint     print faded towards the paper, on light grey
  yellow    low-contrast print on yellowed paper (colour)
  dark      dim photo: paper and ink both near black
  pale      like faint, fainter still and noisier (held pages only)
  dusk      like dark, a little lighter and noisier (held pages only)
  texture   faint print on a textured brown cover (colour)
  table     ruled and unruled tables drawn as 96, 150 and 300 dpi screenshots
  form      a bill-like form: values on lines to write on, a boxed total
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# (source page, language code, kinds, set)
SOURCES = [
    ("phototest.tif", "eng", ["small", "faint", "yellow", "dark", "texture"], "tune"),
    ("lucasta-frag.jpg", "eng", ["small", "faint", "yellow", "dark", "texture"], "tune"),
    ("eurotext.tif", "eng", ["small", "faint", "yellow", "dark"], "tune"),
    ("feyn-fract.tif", "eng", ["small", "faint", "yellow", "dark", "texture"], "tune2"),
    ("typewriter.png", "nld", ["small", "faint", "yellow", "dark", "texture"], "tune2"),
    ("DIBCO2011_P03.png", "eng", ["small", "faint", "yellow", "dark"], "tune2"),
    ("german.png", "deu", ["small", "faint", "yellow", "dark"], "tune2"),
    ("8087_054.3B.tif", "eng", ["small", "faint"], "tune2"),
]

# Held apart (never tuned on): other sources, and other strengths and noise
# seeds of the kinds; their seeds start elsewhere, so no page repeats a
# noise pattern of the sets above.
HELD_SOURCES = [
    ("DIBCO2009_P04.png", "eng", ["small", "faint", "dark", "pale"]),
    ("DIBCO2013_P03.png", "fra", ["small", "faint", "yellow", "dark", "dusk"]),
    ("keystone.png", "eng", ["small", "faint", "dark", "texture", "pale"]),
    ("pedante.079.jpg", "ita", ["faint", "dark", "pale"]),
    ("linn.png", "eng", ["small", "faint", "dusk"]),
    ("table.150.png", "eng", ["faint", "dark", "pale"]),
    ("feyn.tif", "eng", ["small", "pale", "dusk"]),
    ("eurotext.tif", "eng", ["pale", "dusk"]),
    ("typewriter.png", "nld", ["pale", "dusk"]),
    ("german.png", "deu", ["pale", "dusk"]),
    ("phototest.tif", "eng", ["pale"]),
]
HELD_FIRST_SEED = 501

# Target widths of the "small" kind (a low-resolution camera photo, letters
# of 4 to 8 pixels).
SMALL_WIDTH = {"phototest.tif": 192, "lucasta-frag.jpg": 292, "eurotext.tif": 307,
               "feyn-fract.tif": 324, "typewriter.png": 300, "DIBCO2011_P03.png": 361,
               "german.png": 145, "8087_054.3B.tif": 768, "DIBCO2009_P04.png": 520,
               "DIBCO2013_P03.png": 420, "keystone.png": 360, "linn.png": 700, "feyn.tif": 720}
# Pages first brought down to about a camera photo's size.
SHRINK = {"typewriter.png": 600, "8087_054.3B.tif": 1100, "linn.png": 1100, "feyn.tif": 1100}

KIND_ARGS = {
    "small": lambda src: ["-colorspace", "Gray", "-blur", "0x0.8", "-resize", f"{SMALL_WIDTH[src]}x"],
    "faint": lambda src: ["-colorspace", "Gray", "-blur", "0x0.7", "+level", "78%,93%",
                          "-attenuate", "0.3", "+noise", "Gaussian"],
    "yellow": lambda src: ["-colorspace", "Gray", "-blur", "0x0.6", "+level", "66%,86%",
                           "-colorspace", "sRGB", "-fill", "#e0c890", "-tint", "100",
                           "-attenuate", "0.25", "+noise", "Gaussian"],
    "dark": lambda src: ["-colorspace", "Gray", "-blur", "0x0.6", "+level", "2%,16%",
                         "-attenuate", "0.4", "+noise", "Gaussian"],
    "pale": lambda src: ["-colorspace", "Gray", "-blur", "0x0.8", "+level", "82%,95%",
                         "-attenuate", "0.35", "+noise", "Gaussian"],
    "dusk": lambda src: ["-colorspace", "Gray", "-blur", "0x0.7", "+level", "4%,20%",
                         "-attenuate", "0.5", "+noise", "Gaussian"],
}


def run(args):
    subprocess.run(args, check=True)


def shrink_args(src):
    return ["-resize", f"{SHRINK[src]}x"] if src in SHRINK else []


def make_texture_page(src_path, out, size_arg, seed):
    """Faint dark print multiplied onto a brown, fibrous texture."""
    tmp = out + ".print.png"
    run(["convert", src_path, "-colorspace", "Gray"] + size_arg +
        ["-blur", "0x0.6", "+level", "68%,100%", tmp])
    w, h = subprocess.run(["identify", "-format", "%w %h", tmp], check=True, capture_output=True,
                          text=True).stdout.split()
    tex = out + ".tex.png"
    run(["convert", "-size", f"{w}x{h}", "-seed", str(seed), "xc:", "+noise", "Random",
         "-colorspace", "Gray", "-blur", "0x1.5", "-motion-blur", "0x6+20", "-auto-level",
         "+level", "55%,85%", "-colorspace", "sRGB", "-fill", "#a0703c", "-tint", "100", tex])
    run(["convert", tex, tmp, "-compose", "Multiply", "-composite", out])
    os.remove(tmp)
    os.remove(tex)


def table_rows(seed):
    """A bank-statement-like table: date, description, amounts."""
    words = ["Transfer", "Card payment", "Salary", "Rent", "Groceries", "Insurance", "Refund",
             "Interest", "Phone bill", "Fuel station", "Pharmacy", "Bookshop"]
    rows = [["Date", "Description", "Debit", "Credit", "Balance"]]
    balance = 2450.00
    for i in range(10):
        w = words[(i * 7 + seed) % len(words)]
        amount = ((i * 37 + seed * 11) % 90) * 3.25 + 4.5
        debit = i % 3 != 0
        balance += -amount if debit else amount
        rows.append([f"{(i * 3 + seed) % 28 + 1:02d}.03.2024", w, f"{amount:.2f}" if debit else "",
                     "" if debit else f"{amount:.2f}", f"{balance:.2f}"])
    return rows


def make_table(out, dpi, ruled, seed, font, gap=30, zebra="", header="#dde6f0", width=640, rules="grid",
               rule_colour="#8090a0", rule_width=0):
    """Draws the table as a screenshot at DPI (10 pt text): columns GAP
    pixels apart (at 96 dpi), optional grid lines (RULES "grid", "across":
    between the rows only, "down": between the columns only; RULE_COLOUR,
    RULE_WIDTH pixels, 0: one pixel at 96 dpi), optional shaded bands on
    every other row (ZEBRA) running to both edges, a header band, WIDTH
    pixels wide at 96 dpi; saved as RGBA like a screenshot."""
    rows = table_rows(seed)
    scale = dpi / 96.0
    col_x, x = [], 12
    for w in (90, 170, 80, 80, 90):
        col_x.append(int(x * scale))
        x += w + gap
    width, row_h = int(width * scale), int(22 * scale)
    height = row_h * (len(rows) + 1)
    draw = []
    for r, cells in enumerate(rows):
        y = row_h * (r + 1) - int(6 * scale)
        for c, text in enumerate(cells):
            if text:
                draw += ["-draw", f"text {col_x[c]},{y} '{text}'"]
    lines = []
    if ruled and rules in ("grid", "across"):
        for r in range(len(rows) + 1):
            y = row_h * r + int(2 * scale)
            lines += ["-draw", f"line 0,{y} {width},{y}"]
    if ruled and rules in ("grid", "down"):
        for x in col_x[1:]:
            lines += ["-draw", f"line {x - int(8 * scale)},0 {x - int(8 * scale)},{height}"]
    bands = []
    if zebra:
        bands = ["-fill", zebra]
        for r in range(1, len(rows), 2):
            bands += ["-draw", f"rectangle 0,{row_h * r + int(5 * scale)} {width},{row_h * (r + 1) + int(4 * scale)}"]
    header_fill = ["-fill", header, "-draw", f"rectangle 0,0 {width},{row_h + int(2 * scale)}"] if header else []
    run(["convert", "-size", f"{width}x{height}", "-density", str(dpi), "-units", "PixelsPerInch",
         "xc:white"] + header_fill + bands + ["-stroke", rule_colour, "-strokewidth", str(rule_width or max(1, int(scale)))] +
        lines + ["-stroke", "none", "-fill", "#202020", "-font", font, "-pointsize", "10"] +
        draw + ["-alpha", "on", "-define", "png:color-type=6", out])
    with open(out.rsplit(".", 1)[0] + ".gt.txt", "w", encoding="utf-8") as f:
        for cells in rows:
            f.write(" ".join(c for c in cells if c) + "\n")


TABLES = [  # (name, dpi, ruled, seed, font, set, extra drawing options)
    ("table-96-ruled", 96, True, 1, "DejaVu-Sans", "tune", {}),
    ("table-96-plain", 96, False, 2, "DejaVu-Sans", "tune", {}),
    ("table-300-ruled", 300, True, 3, "DejaVu-Sans", "tune", {}),
    ("table-96-bands", 96, False, 11, "DejaVu-Sans", "tune", dict(zebra="#d0d8e0", header="", width=957)),
    ("table-96-bands-light", 96, False, 9, "DejaVu-Sans", "tune",
     dict(zebra="#eef2f6", header="#305080", width=957)),
    ("table-96-ruled-serif", 96, True, 4, "DejaVu-Serif", "held", {}),
    ("table-96-plain-mono", 96, False, 5, "DejaVu-Sans-Mono", "held", {}),
    ("table-300-plain", 300, False, 6, "Liberation-Sans", "held", {}),
    ("table-150-ruled", 150, True, 7, "Liberation-Serif", "held", {}),
    ("table-96-bands-narrow", 96, False, 5, "Liberation-Sans", "held",
     dict(zebra="#d0d8e0", header="#305080", gap=10, width=700)),
    ("table-300-bands", 300, False, 12, "DejaVu-Serif", "held", dict(zebra="#d8dde4", header="", width=957)),
    ("table-96-bands-wide", 96, False, 17, "DejaVu-Sans-Mono", "held",
     dict(zebra="#c8d0d8", header="", gap=60, width=957)),
    # Rules kept through the cleaning and the resolution of ruled pages:
    # tuned on table-96-ruled and table-300-ruled above; these are kept apart.
    ("table-300-across", 300, True, 21, "Liberation-Serif", "held", dict(rules="across")),
    ("table-300-down", 300, True, 22, "DejaVu-Sans", "held", dict(rules="down", header="")),
    ("table-96-across", 96, True, 23, "Liberation-Sans", "held", dict(rules="across", header="")),
    ("table-96-black", 96, True, 24, "DejaVu-Serif", "held", dict(rule_colour="#000000", header="")),
    ("table-300-heavy", 300, True, 25, "Liberation-Sans", "held",
     dict(rule_colour="#404040", rule_width=6, header="#e8e8e8")),
    ("table-150-light", 150, True, 26, "DejaVu-Sans-Mono", "held", dict(rule_colour="#b8c4d0", gap=20)),
]

FORMS = [  # (name, dpi, seed, font, set)
    ("form-96", 96, 31, "DejaVu-Sans", "held"),
    ("form-300", 300, 32, "Liberation-Serif", "held"),
]


def make_form(out, dpi, seed, font):
    """A bill-like form at DPI: labels with their filled-in values on grey
    lines to write on, and a boxed total."""
    labels = ["Name", "Street", "Town", "Customer number", "Invoice date", "Amount due"]
    values = ["Maria Jansen", "Lindenweg 12", "Amersfoort", f"{40017 + seed * 13}",
              f"{seed % 27 + 1:02d}.04.2024", f"{(seed * 37) % 400 + 12.5:.2f}"]
    scale = dpi / 96.0
    width, row_h = int(640 * scale), int(34 * scale)
    height = row_h * (len(labels) + 2)
    draw, lines = [], []
    for r, (label, value) in enumerate(zip(labels, values)):
        y = row_h * (r + 1)
        draw += ["-draw", f"text {int(20 * scale)},{y} '{label}'", "-draw", f"text {int(220 * scale)},{y} '{value}'"]
        lines += ["-draw", f"line {int(210 * scale)},{y + int(4 * scale)} {int(600 * scale)},{y + int(4 * scale)}"]
    y = row_h * (len(labels) + 1)
    lines += ["-fill", "none", "-draw",
              f"rectangle {int(210 * scale)},{y - int(20 * scale)} {int(600 * scale)},{y + int(8 * scale)}"]
    draw += ["-draw", f"text {int(20 * scale)},{y} 'Total'", "-draw", f"text {int(220 * scale)},{y} '{values[-1]} EUR'"]
    run(["convert", "-size", f"{width}x{height}", "-density", str(dpi), "-units", "PixelsPerInch", "xc:white",
         "-stroke", "#909090", "-strokewidth", str(max(1, int(scale)))] + lines +
        ["-stroke", "none", "-fill", "#202020", "-font", font, "-pointsize", "11"] + draw +
        ["-alpha", "on", "-define", "png:color-type=6", out])
    with open(out.rsplit(".", 1)[0] + ".gt.txt", "w", encoding="utf-8") as f:
        for label, value in zip(labels, values):
            f.write(f"{label} {value}\n")
        f.write(f"Total {values[-1]} EUR\n")


def make_page(out_dir, data, src, kind, seed):
    src_path = os.path.join(data, src)
    base = src.rsplit(".", 1)[0]
    name = f"{base}-{kind}"
    out = os.path.join(out_dir, name + ".png")
    if kind == "texture":
        make_texture_page(src_path, out, shrink_args(src), seed)
    else:
        size = [] if kind == "small" else shrink_args(src)
        run(["convert", src_path + "[0]", "-flatten"] + size + ["-seed", str(seed)] + KIND_ARGS[kind](src) + [out])
    run(["mogrify", "-depth", "8", out])
    gt = os.path.join(data, base + ".gt.txt")
    if os.path.exists(gt):
        shutil.copyfile(gt, os.path.join(out_dir, name + ".gt.txt"))
    return name


def make_all(out_dir, data):
    os.makedirs(out_dir, exist_ok=True)
    made = []
    seed = 7
    for src, lang, kinds, which in SOURCES:
        for kind in kinds:
            seed += 1
            made.append((make_page(out_dir, data, src, kind, seed), which, lang))
    seed = HELD_FIRST_SEED
    for src, lang, kinds in HELD_SOURCES:
        for kind in kinds:
            seed += 1
            made.append((make_page(out_dir, data, src, kind, seed), "held", lang))
    for name, dpi, ruled, tseed, font, which, extra in TABLES:
        make_table(os.path.join(out_dir, name + ".png"), dpi, ruled, tseed, font, **extra)
        run(["mogrify", "-depth", "8", os.path.join(out_dir, name + ".png")])
        made.append((name, which, "eng"))
    for name, dpi, fseed, font, which in FORMS:
        make_form(os.path.join(out_dir, name + ".png"), dpi, fseed, font)
        run(["mogrify", "-depth", "8", os.path.join(out_dir, name + ".png")])
        made.append((name, which, "eng"))
    return made


def main():
    out_dir = sys.argv[1]
    data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "..", "shared", "testdata")
    for name, which, lang in make_all(out_dir, data):
        print(name, which, lang)


if __name__ == "__main__":
    main()
