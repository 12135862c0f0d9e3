#!/usr/bin/env python3
"""Makes K-OCR's language data files tix1..tix5 and its built-in word lists.

Reads Debian's word lists (/usr/share/dict, packages wamerican, wbritish, wfrench,
wngerman, witalian, wspanish, wportuguese, wswedish, wdanish, wnorwegian,
wdutch; Spanish also the suffix forms of hunspell-es; Finnish: the headwords
of dict-freedict-fin-eng, with the inflected forms of them that Finnish's own
speller, libvoikko with voikko-fi, accepts) and writes:
  data/kocr/tix1 .. tix5      character lists and letter-pair scores per group
  data/kocr/words/LANG.kwl    each language's word list, built into the engine
Output is the same on every run for the same word lists.

usage: make_language_data.py REPO_ROOT
"""
import ctypes
import math
import re
import struct
import sys
import zlib
from multiprocessing import Pool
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


def is_latin1(word):
    try:
        word.encode("latin-1")
        return True
    except UnicodeEncodeError:
        return False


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


# Finnish inflects by endings on a stem that often differs from the headword
# ("suoritus", "suorituksen"); the dictionary gives headwords only. Stems are
# guessed from the headword's end and a few usual stem changes, kept when the
# speller accepts them with a common ending, and then given the endings of
# the cases and the commonest verb forms; only forms the speller accepts are
# listed. The endings are in back-vowel form; front-vowel words get a o u as
# ä ö y.
FINNISH_ENDINGS = (
    "n a ta tta na ksi ssa sta lla lta lle an en in on un seen hin han "
    "t jen ien iden ja ita ia issa ista iin ihin illa ilta ille ina iksi "
    "mme tte vat i it ivat isi taan tiin ttiin ttu tu nut neet va minen maan massa malla essa "
    "ttava tava ttaessa taessa ttua tua misen miseksi misessa misesta miseen mista").split()
FINNISH_PROBES = ("n", "t", "a", "ssa", "i", "in", "ksi", "taan", "ttu", "tu")
FINNISH_STEM_TAILS = ("e", "i", "kse", "se", "si", "de", "me", "te", "ne", "lle", "a", "ä")
# Consonant gradation near a stem's end, both ways: strong grade, weak grade
# ("tekijä", "tekijän"; "syöte", "syötteen").
FINNISH_GRADES = [("kk", "k"), ("pp", "p"), ("tt", "t"), ("nk", "ng"), ("mp", "mm"), ("lt", "ll"),
                  ("nt", "nn"), ("rt", "rr"), ("ht", "hd"), ("lk", "lj"), ("rk", "rj")]
FINNISH_GRADES += [(weak, strong) for strong, weak in FINNISH_GRADES if len(weak) == 1]
# The commonest words are the most irregular (the verbs "olla" and "ei",
# pronouns): listed as they are, and kept when the speller accepts them.
FINNISH_COMMON = """
on ovat ole olen olet olemme olette oli olin olit olimme olitte olivat ollut olleet olla olisi olisivat
ollaan oltiin ei en et emme ette eivät älä älkää
minä sinä hän me te he minun sinun hänen meidän teidän heidän minua sinua häntä meitä teitä heitä
minulle sinulle hänelle meille teille heille minulla sinulla hänellä meillä teillä heillä
se ne sen sitä siinä siitä siihen sillä siltä sille sinä niiden niitä niissä niistä niihin niillä niiltä niille
tämä tämän tätä tässä tästä tähän tällä tältä tälle nämä näiden näitä näissä näistä näihin
tuo tuon tuota tuossa tuosta tuohon nuo noiden noita
joka jonka jota jossa josta johon jolla jolta jolle jotka joiden joita joissa joista joihin joilla
mikä minkä mitä missä mistä mihin millä miltä mille mitkä kuka kenen ketä kenelle ketkä
kaikki kaiken kaikkea kaikkia kaikkien kaikissa kaikista muu muun muuta muut muiden muita
jokin jonkin jotain jotakin mitään mikään mitkään kukaan ketään itse itseään
ja tai sekä mutta että jos kun koska vaan eikä eli kuin niin myös vain jo vielä nyt sitten
ei enää kyllä aina usein ehkä täällä siellä tänne sinne""".split()
FRONT_VOWELS = str.maketrans("aou", "äöy")

_speller = None


def finnish_speller():
    global _speller
    if _speller is None:
        lib = ctypes.CDLL("libvoikko.so.1")
        lib.voikkoInit.restype = ctypes.c_void_p
        lib.voikkoInit.argtypes = [ctypes.POINTER(ctypes.c_char_p), ctypes.c_char_p, ctypes.c_char_p]
        lib.voikkoSpellCstr.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        error = ctypes.c_char_p()
        handle = lib.voikkoInit(ctypes.byref(error), b"fi", None)
        if not handle:
            sys.exit("make_language_data: libvoikko has no Finnish (install voikko-fi): %s" % error.value)
        _speller = lambda w: lib.voikkoSpellCstr(handle, w.encode("utf-8")) == 1
    return _speller


def graded(stems):
    out = set()
    for s in stems:
        for strong, weak in FINNISH_GRADES:
            at = s.rfind(strong)
            if at >= 1 and at >= len(s) - 4:
                out.add(s[:at] + weak + s[at + len(strong):])
    return out


def finnish_stems(word):
    stems = {word} | {word[:-k] for k in (1, 2, 3) if len(word) > k + 1}
    stems |= graded(stems)
    stems |= {s + t for s in stems for t in FINNISH_STEM_TAILS}
    return stems | graded(stems)


def finnish_forms(word):
    accepts = finnish_speller()
    back = any(c in word for c in "aou")
    endings = FINNISH_ENDINGS if back else [e.translate(FRONT_VOWELS) for e in FINNISH_ENDINGS]
    probes = FINNISH_PROBES if back else [p.translate(FRONT_VOWELS) for p in FINNISH_PROBES]
    forms = set()
    for stem in sorted(finnish_stems(word)):
        if any(accepts(stem + p) for p in probes):
            forms.update(stem + e for e in endings if accepts(stem + e))
            # The third person lengthens the stem's last vowel ("jatkuu", "tulee").
            if stem[-1] in "aeiouyäö" and accepts(stem + stem[-1]):
                forms.add(stem + stem[-1])
    return forms


# Debian's Spanish list holds no plurals and no verb forms ("problema" but
# not "problemas"); the Spanish speller's dictionary (hunspell-es) gives them
# by its suffix rules.
SPANISH_SPELLER = (Path("/usr/share/hunspell/es_ES.aff"), Path("/usr/share/hunspell/es_ES.dic"))


def hunspell_suffix_forms(aff, dic):
    """The words of a Hunspell dictionary with single-character flags and
    their suffix forms, one continuation suffix deep (prefixes are left
    out)."""
    rules = {}  # flag: [(strip, add, continuation flags, condition)]
    lines = aff.read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        parts = lines[i].split()
        if len(parts) >= 4 and parts[0] == "SFX" and parts[2] in ("Y", "N") and parts[3].isdigit():
            count = int(parts[3])
            for line in lines[i + 1:i + 1 + count]:
                p = line.split()
                add, _, more = p[3].partition("/")
                condition = re.compile("(?:%s)$" % (p[4] if len(p) > 4 else "."))
                rules.setdefault(parts[1], []).append(
                    ("" if p[2] == "0" else p[2], "" if add == "0" else add, more, condition))
            i += count + 1
        else:
            i += 1

    def with_suffixes(word, flags):
        for flag in flags:
            for strip, add, more, condition in rules.get(flag, ()):
                if condition.search(word) and word.endswith(strip):
                    yield word[:len(word) - len(strip)] + add, more

    forms = set()
    for line in dic.read_text(encoding="utf-8").splitlines()[1:]:
        word, _, flags = line.partition("/")
        word, flags = word.split("\t")[0].strip(), (flags.split() or [""])[0]
        forms.add(word)
        for form, more in with_suffixes(word, flags):
            forms.add(form)
            forms.update(second for second, _ in with_suffixes(form, more))
    return forms


def listed_words(lang):
    """The words of the language's built-in list: its word list, for Danish
    the accented imperatives, and for Spanish and Finnish the inflected forms
    as well (letter-pair scores keep
    to the word lists, so that the other languages of a file keep their
    weight)."""
    words = words_of(lang)
    if lang == "da":
        # The imperative of a verb in -ere may carry an accent ("verificér",
        # "installér"): added where the list has the plain imperative too.
        known = set(words)
        words = words + [w[:-3] + "ér" for w in words if w.endswith("ere") and w[:-1] in known]
    if lang == "es":
        return words + [w for w in hunspell_suffix_forms(*SPANISH_SPELLER) if w.isalpha() and is_latin1(w)]
    if lang != "fi":
        return words
    accepts = finnish_speller()
    words.extend(w for w in FINNISH_COMMON if accepts(w))
    heads = sorted({w.lower() for w in words if len(w) >= 2})
    with Pool() as pool:
        for forms in pool.map(finnish_forms, heads, chunksize=200):
            words.extend(w for w in forms if w.isalpha())
    return words


def word_block(lang):
    """The language's words in lower case, sorted bytewise, front-coded (a byte
    of prefix shared with the word before, the rest, a line feed) and
    compressed with zlib, behind a 128-byte header of big-endian fields:
    "KWL1", header length, section count, section 0's offset and length, and
    at 120 the length of the section once inflated."""
    words = sorted({w.lower().encode("latin-1") for w in listed_words(lang) if len(w) >= 2})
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
