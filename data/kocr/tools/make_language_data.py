#!/usr/bin/env python3
"""Makes K-OCR's language data files tix1..tix5 and its built-in word lists.

Reads Debian's word lists (/usr/share/dict, packages wamerican, wbritish, wfrench,
wngerman, witalian, wspanish, wportuguese, wswedish, wdanish, wnorwegian,
wdutch; Finnish: the headwords of dict-freedict-fin-eng) and writes:
  data/kocr/tix1 .. tix5      character lists and letter-pair scores per group
  data/kocr/words/LANG.kwl    each language's word list, built into the engine
Output is the same on every run for the same word lists.

usage: make_language_data.py REPO_ROOT
"""
import math
import struct
import sys
import zlib
from pathlib import Path

DICT = Path("/usr/share/dict")
FINNISH_INDEX = Path("/usr/share/dictd/freedict-fin-eng.index")
BASE = ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        ".,;:!?'\"()-/&%$+=*#@[]{}<>«»")
LETTERS = {
    "en": "",
    "fr": "àâæçéèêëîïôùûüÿÀÂÆÇÉÈÊËÎÏÔÙÛÜ«»",
    "de": "äöüßÄÖÜ",
    "it": "àèéìíòóùÀÈÉÌÒÙ",
    "es": "áéíóúñü¿¡ÁÉÍÓÚÑ",
    "pt": "ãõâêôàçáéíóúÃÕÂÊÔÀÇÁÉÍÓÚºª",
    "sv": "åäöéÅÄÖÉ",
    "da": "æøåéÆØÅ",
    "no": "æøåéÆØÅ",
    "nl": "ëïéèËÏÉ",
    "fi": "äöåÄÖÅ",
}
WORDS = {
    "en": ("american-english", "british-english"), "fr": "french", "de": "ngerman", "it": "italian",
    "es": "spanish", "pt": "portuguese", "sv": "swedish", "da": "danish",
    "no": "bokmaal", "nl": "dutch", "fi": None,  # None: FINNISH_INDEX
}
# (file, group, languages whose letters and words it carries)
FILES = [
    ("tix1", 1 | 8, ["en", "sv", "da", "no", "nl", "fi"]),
    ("tix2", 4, ["fr"]),
    ("tix3", 8, ["de"]),
    ("tix4", 16, ["it"]),
    ("tix5", 96, ["es", "pt"]),
]
# Language bit of each language (English first: the fallback list).
BITS = [("en", 1), ("fr", 4), ("de", 8), ("it", 16), ("es", 32), ("pt", 64),
        ("sv", 128), ("da", 256), ("no", 512), ("nl", 1024), ("fi", 2048)]
LIGATURES = {"œ": 143, "Œ": 149}  # the engine writes these as "oe" and "OE"


def words_of(lang):
    names = WORDS[lang]
    if names:
        lines = []
        for name in (names,) if isinstance(names, str) else names:
            raw = (DICT / name).read_bytes()
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError:  # the Swedish and Norwegian lists are Latin-1
                text = raw.decode("latin-1")
            lines += text.splitlines()
    else:  # Finnish: headwords of the dictd index ("word<TAB>offset<TAB>length")
        lines = [l.split("\t")[0] for l in FINNISH_INDEX.read_text(encoding="utf-8").splitlines()
                 if not l.startswith("00database")]
    out = []
    for line in lines:
        w = line.strip()
        if "'" in w or not w.isalpha():
            continue
        try:
            w.encode("latin-1")
        except UnicodeEncodeError:
            continue
        out.append(w)
    return out


def code(ch):
    return LIGATURES.get(ch, None) or ch.encode("latin-1")[0]


def language_file(group, langs):
    chars = []
    for ch in BASE + "".join(LETTERS[l] for l in langs) + ("œŒ" if "fr" in langs else ""):
        c = code(ch)
        if c not in chars:
            chars.append(c)
    pos = {c: i for i, c in enumerate(chars)}
    counts = {}
    for lang in langs:
        for w in words_of(lang):
            b = w.encode("latin-1", errors="ignore")
            for a, c in zip(b, b[1:]):
                if a in pos and c in pos:
                    counts[(a, c)] = counts.get((a, c), 0) + 1
    top = max(counts.values()) if counts else 1
    # Entry k: pair score k (1..15), its count class, no code, no value.
    entries = [(k, min(255, k * 17), 0, 0) for k in range(1, 16)]
    n = len(chars)
    matrix = [-1] * (n * n)
    for (a, c), cnt in counts.items():
        level = max(1, round(15 * math.log1p(cnt) / math.log1p(top)))
        matrix[pos[a] * n + pos[c]] = level - 1
    header = 2 + 2 + 4 * 6
    list_off = header
    matrix_off = list_off + n + (n & 1)
    entry_off = matrix_off + 2 * n * n
    out = bytearray(b"KO")
    out += struct.pack("<HIIIIII", group, 0, list_off, n, matrix_off, entry_off, len(entries))
    out += bytes(chars) + (b"\0" if n & 1 else b"")
    out += struct.pack("<%dh" % (n * n), *matrix)
    for e in entries:
        out += struct.pack("<HHBB", *e)
    return bytes(out)


def word_block(lang):
    """The language's words in lower case, sorted bytewise, front-coded (a byte
    of prefix shared with the word before, the rest, a line feed) and
    compressed with zlib, behind a 128-byte header of big-endian fields:
    "KWL1", header length, section count, section 0's offset and length, and
    at 120 the length of the section once inflated."""
    words = sorted({w.lower().encode("latin-1") for w in words_of(lang) if len(w) >= 2})
    coded, before = bytearray(), b""
    for w in words:
        shared = 0
        while shared < min(len(w), len(before), 255) and w[shared] == before[shared]:
            shared += 1
        coded += bytes([shared]) + w[shared:] + b"\n"
        before = w
    body = zlib.compress(bytes(coded), 9)
    header = bytearray(128)
    header[0:4] = b"KWL1"
    struct.pack_into(">HH", header, 4, 128, 1)
    struct.pack_into(">II", header, 8, 128, len(body))
    struct.pack_into(">I", header, 120, len(coded))
    return bytes(header) + body


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    for name, group, langs in FILES:
        (root / "data/kocr" / name).write_bytes(language_file(group, langs))
    (root / "data/kocr/words").mkdir(exist_ok=True)
    for lang, _ in BITS:
        (root / "data/kocr/words" / (lang + ".kwl")).write_bytes(word_block(lang))


if __name__ == "__main__":
    main()
