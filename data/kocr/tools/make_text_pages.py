#!/usr/bin/env python3
"""Held-out text pages with ground truth for the character error rate: real
sentences of each language, set in book and office faces that the glyph model
never learnt (Linux Libertine, EB Garamond, Caladea, Carlito), printed at
300 dpi and put through a scanner's blur, grain and slight skew.

English comes from Debian's licence texts, the other languages from the
message catalogues of coreutils, apt and bash (whole translated sentences
only). Nothing here is read by a test or was looked at while tuning.

    python3 data/kocr/tools/make_text_pages.py OUTDIR [--dev | --dev-faces | --fresh | --fourth | --fifth
                                                          | --sixth | --seventh | --eighth | --ninth
                                                          | --tenth | --eleventh | --twelfth
                                                          | --thirteenth | --fourteenth
                                                          | --fifteenth | --sixteenth
                                                          | --seventeenth | --eighteenth
                                                          | --nineteenth | --twentieth
                                                          | --twenty-first | --twenty-second
                                                          | --twenty-third | --twenty-fourth
                                                          | --twenty-fifth | --twenty-sixth
                                                          | --twenty-seventh | --twenty-eighth
                                                          | --twenty-ninth]
    python3 data/kocr/tools/measure_cer.py build --pages OUTDIR

--dev makes a second set for working on the engine, from other catalogues
(dpkg, tar, findutils, grep; English from the GPL) in other faces (Linux
Biolinum, URW Gothic, Nimbus Sans Narrow, URW Bookman Demi), so that the
held-out set stays unseen.

--dev-faces sets the working set's sentences in four more faces (Inter,
Fanwood Text, Karla, Quattrocento; packages fonts-inter, fonts-fanwood,
fonts-karla and fonts-quattrocento, which only this option needs).

--fresh makes a third held-out set, for when the first has been looked at
too closely: catalogues of sed, diffutils, wget and shadow (English from
the MPL 2.0) in Junicode, Roboto Slab, Cabin and Clear Sans.

--fourth makes a fourth held-out set, once the third has been measured too
often: catalogues of gnupg, gettext, adduser and Linux-PAM (English from
the Artistic licence) in PT Serif, PT Sans, Vollkorn and Prociono.

--fifth makes a fifth held-out set, after the fourth was looked at: the
catalogues of the C library, psmisc, man-db, make and xz (English from the
GNU FDL 1.3) in Yrsa, Roboto, Century Catalogue and Gillius ADF.

--sixth makes a sixth held-out set, after the fifth was looked at: the
catalogues of GLib, GTK 2, SANE, PulseAudio and GStreamer (English from the
LGPL 2.1) in Berenis ADF, Libris ADF, Oxygen Sans and Elstob.

--seventh makes a seventh held-out set, after the sixth was looked at: the
catalogues of PackageKit, AppStream, gettext, systemd, software-properties
and python-apt (English from the GPL 2) in Tribun ADF, Switzera ADF, Tuffy
and Linden Hill.

--eighth makes an eighth held-out set, after the seventh was looked at: the
catalogues of APT's library, GTK 2's properties, glib-networking, libsoup,
gdk-pixbuf and AT-SPI (English from the MPL 1.1) in STIX, Arimo, Verana Sans
and Museum Fourteen. (Museum Fourteen draws no ink for many capitals and
accented letters: its three pages lack them, as the maker warns.)

--ninth makes a ninth held-out set, after the eighth was looked at: the
catalogues of GStreamer's base and good plugins, the shared MIME database,
the desktop schemas, GnuTLS, binutils and Avahi (English from the LGPL 3) in
Accanthis ADF, Romande ADF, Universalis ADF and B612.

--tenth makes a tenth held-out set, after the ninth was looked at: the
catalogues of libexif, libgphoto2's port library, gprof, the linker, the
opcodes library, libidn2, GnuCOBOL, BFD, the assemblers and gold, dpkg-dev,
polkit, gnulib (of man-db and wget) and the keyboard layouts (English from
the GNU FDL 1.2) in
Doulos SIL, Tiresias Infofont, Manrope and Arapey.

--eleventh makes an eleventh held-out set, after the tenth was looked at,
from the sentences of all the catalogues and licences above that no earlier
set printed, in Junction, GFS Didot, Sora and Irianis ADF; --twelfth, after the
eleventh was looked at, the same way (less the eleventh's sentences too) in
Gemunu Libre, Averia Serif, Ikarius ADF and Play; --thirteenth, after the
twelfth, in GFS Artemisia, Concrete Roman (CMU), OpenDIN and Quicksand;
--fourteenth, after the thirteenth, in Oldania ADF, Karmilla, Hack and GFS
Neohellenic; --fifteenth, after the fourteenth, in Jura, Comic Neue,
Inconsolata and Routed Gothic; --sixteenth, after the fifteenth, in Dosis,
Yanone Kaffeesatz, Hermit and CMU Bright; --seventeenth, after the
sixteenth, in JetBrains Mono, OpenDyslexic, National Park and Averia Sans;
--eighteenth, after the seventeenth, in OCR-B, Roadgeek 2014 (Series D),
Fira Code and Jara; --nineteenth, after the eighteenth, in Fantasque Sans
Mono, mononoki, Mekanus ADF and Quercus; --twentieth, after the nineteenth,
in faces like those of office print: Veranda, Kinnari (the Latin of a Thai
family), Allerta and Anonymous Pro; --twenty-first, after the twentieth, in
more such faces: Laksaman (another Thai family's Latin), IPA P Mincho (the
Latin of a Japanese family), Dustismo Roman and M+ 1; --twenty-second, after
the twenty-first, in Umpush, MPH 2B Damase, Caslon Roman (George Williams's)
and League Mono; --twenty-third, after the twenty-second, in Norasi (a Thai
family's Latin, of the Times kind), Waree, Tlwg Typewriter and Essays 1743
(an old book face with old-style figures); --twenty-fourth, after the
twenty-third, in Compagnon (a slab face of the typewriter kind), BIZ UD P
Mincho (the Latin of a Japanese family), Sawasdee and Loma (the Latin of
two more Thai families); --twenty-fifth, after the twenty-fourth, in UnBatang
and UnDotum (the Latin of a Korean family, whose accented letters come from
another design), Garuda and Tlwg Typo; --twenty-sixth, after the twenty-fifth,
in BIZ UD Gothic (the Latin of a Japanese family), Monofur (a rounded
monospace), Eurofurence (a light rounded sans) and IM FELL DW Pica (an old
book face cut from a seventeenth-century type); --twenty-seventh, after the
twenty-sixth, in Berenika (a book face made for Polish), IPA P Gothic (the
Latin of a Japanese family), Monoid (a narrow monospace) and GNU Typewriter;
--twenty-eighth, after the twenty-seventh, in Averia (a face drawn as the
average of many), Sawarabi Mincho (the Latin of a Japanese family), 3270 (a
thin terminal monospace) and Agave (a monospace); --twenty-ninth, after the
twenty-eighth, in Sawarabi Gothic and Ume P Mincho (the Latin of two Japanese
families), TeX Gyre Adventor (a geometric sans) and Okolaks (a geometric face
with a tall x-height).

Needs ImageMagick and the font packages that scripts/install-deps installs.
The same machine gives the same pages on every run.
"""
import functools
import gettext
import os
import random
import re
import subprocess
import sys

FONTS = {
    "libertine": "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf",
    "garamond": "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Regular.otf",
    "caladea": "/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf",
    "carlito": "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
}

DEV_FONTS = {
    "biolinum": "/usr/share/fonts/opentype/linux-libertine/LinBiolinum_R.otf",
    "gothic": "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf",
    "narrow": "/usr/share/fonts/opentype/urw-base35/NimbusSansNarrow-Regular.otf",
    "bookman": "/usr/share/fonts/opentype/urw-base35/URWBookman-Demi.otf",
}

DEV_FACES = {
    "inter": "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
    "fanwood": "/usr/share/fonts/truetype/fanwood/FanwoodText.otf",
    "karla": "/usr/share/fonts/truetype/karla/Karla-Regular.otf",
    "quattro": "/usr/share/fonts/opentype/quattrocento/Quattrocento-Regular.otf",
}

FRESH_FONTS = {
    "junicode": "/usr/share/fonts/opentype/junicode/JunicodeTwoBeta-Regular.otf",
    "robotoslab": "/usr/share/fonts/opentype/roboto/slab/RobotoSlab-Regular.otf",
    "cabin": "/usr/share/fonts/opentype/cabin/Cabin-Regular.otf",
    "clearsans": "/usr/share/fonts/truetype/clear-sans/ClearSans-Regular.ttf",
}

FOURTH_FONTS = {
    "ptserif": "/usr/share/fonts/truetype/paratype/PTF55F.ttf",
    "ptsans": "/usr/share/fonts/truetype/paratype/PTS55F.ttf",
    "vollkorn": "/usr/share/fonts/truetype/vollkorn/Vollkorn-Regular.ttf",
    "prociono": "/usr/share/fonts/opentype/fonts-prociono/Prociono.otf",
}

FIFTH_FONTS = {
    "yrsa": "/usr/share/fonts/truetype/fonts-yrsa-rasa/Yrsa-Regular.ttf",
    "roboto": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "century": "/usr/share/fonts/truetype/fonts-century-catalogue/Century-Catalogue.ttf",
    "gillius": "/usr/share/fonts/truetype/adf/GilliusADF-Regular.otf",
}

SIXTH_FONTS = {
    "berenis": "/usr/share/fonts/truetype/adf/BerenisADFPro-Regular.otf",
    "libris": "/usr/share/fonts/truetype/adf/LibrisADFStd-Regular.otf",
    "oxygen": "/usr/share/fonts/truetype/oxygen/Oxygen-Sans.ttf",
    "elstob": "/usr/share/fonts/opentype/elstob/ElstobD-10pt.otf",
}

SEVENTH_FONTS = {
    "tribun": "/usr/share/fonts/truetype/adf/TribunADFStd-Regular.otf",
    "switzera": "/usr/share/fonts/truetype/adf/SwitzeraADF-Regular.otf",
    "tuffy": "/usr/share/fonts/truetype/tuffy/Tuffy.ttf",
    "lindenhill": "/usr/share/fonts/truetype/lindenhill/LindenHill.otf",
}

EIGHTH_FONTS = {
    "stix": "/usr/share/fonts/opentype/stix-word/STIX-Regular.otf",
    "arimo": "/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf",
    "verana": "/usr/share/fonts/truetype/adf/VeranaSans-Regular.otf",
    "museum": "/usr/share/fonts/opentype/levien/MuseumFourteen.otf",
}

NINTH_FONTS = {
    "accanthis": "/usr/share/fonts/truetype/adf/AccanthisADFStd-Regular.otf",
    "romande": "/usr/share/fonts/truetype/adf/RomandeADFStd-Regular.otf",
    "universalis": "/usr/share/fonts/truetype/adf/UniversalisADFStd-Regular.otf",
    "b612": "/usr/share/fonts/opentype/b612/B612-Regular.otf",
}

TENTH_FONTS = {
    "doulos": "/usr/share/fonts/truetype/doulos/DoulosSIL-Regular.ttf",
    "tiresias": "/usr/share/fonts/truetype/tiresias/tiresias_infofont.ttf",
    "manrope": "/usr/share/fonts/truetype/manrope/Manrope-Regular.ttf",
    "arapey": "/usr/share/fonts/opentype/arapey/Arapey-Regular.otf",
}

ELEVENTH_FONTS = {
    "junction": "/usr/share/fonts/opentype/junction/Junction.otf",
    "didot": "/usr/share/fonts/opentype/didot/GFSDidot.otf",
    "sora": "/usr/share/fonts/opentype/sora/Sora-Regular.otf",
    "irianis": "/usr/share/fonts/truetype/adf/IrianisADFStd-Regular.otf",
}

TWELFTH_FONTS = {
    "gemunu": "/usr/share/fonts/opentype/gemunu-libre/GemunuLibre-Regular.otf",
    "averia": "/usr/share/fonts/truetype/averia-gwf/AveriaSerifGWF-Regular.ttf",
    "ikarius": "/usr/share/fonts/truetype/adf/IkariusADFStd-Regular.otf",
    "play": "/usr/share/fonts/opentype/play/Play-Regular.otf",
}

THIRTEENTH_FONTS = {
    "artemisia": "/usr/share/fonts/opentype/artemisia/GFSArtemisia.otf",
    "concrete": "/usr/share/fonts/truetype/cmu/cmunorm.ttf",
    "opendin": "/usr/share/fonts/truetype/opendin/OSP-DIN.ttf",
    "quicksand": "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf",
}

FOURTEENTH_FONTS = {
    "oldania": "/usr/share/fonts/truetype/adf/OldaniaADFStd-Regular.otf",
    "karmilla": "/usr/share/fonts/truetype/karmilla/Karmilla-Regular.ttf",
    "hack": "/usr/share/fonts/truetype/hack/Hack-Regular.ttf",
    "neohellenic": "/usr/share/fonts/opentype/neohellenic/GFSNeohellenic.otf",
}

FIFTEENTH_FONTS = {
    "jura": "/usr/share/fonts/opentype/jura/Jura-Regular.otf",
    "comicneue": "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf",
    "inconsolata": "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf",
    "routedgothic": "/usr/share/fonts/truetype/routed-gothic/routed-gothic.ttf",
}

SIXTEENTH_FONTS = {
    "dosis": "/usr/share/fonts/opentype/dosis/Dosis-Book.otf",
    "yanone": "/usr/share/fonts/opentype/yanone-kaffeesatz/YanoneKaffeesatz-Regular.otf",
    "hermit": "/usr/share/fonts/truetype/hermit/Hermit-medium.otf",
    "cmubright": "/usr/share/fonts/truetype/cmu/cmunbmr.ttf",
}

SEVENTEENTH_FONTS = {
    "jetbrains": "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
    "opendyslexic": "/usr/share/fonts/opentype/opendyslexic/OpenDyslexic-Regular.otf",
    "nationalpark": "/usr/share/fonts/opentype/national-park/NationalPark-Regular.otf",
    "averiasans": "/usr/share/fonts/truetype/averia-gwf/AveriaSansGWF-Regular.ttf",
}

EIGHTEENTH_FONTS = {
    "ocrb": "/usr/share/fonts/opentype/ocr-b/OCRB.otf",
    "roadgeek": "/usr/share/fonts/truetype/roadgeek/RG2014D.ttf",
    "firacode": "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf",
    "jara": "/usr/share/fonts/truetype/linex/Jara.ttf",
}

NINETEENTH_FONTS = {
    "fantasque": "/usr/share/fonts/truetype/fantasque-sans/Normal/TTF/FantasqueSansMono-Regular.ttf",
    "mononoki": "/usr/share/fonts/truetype/mononoki/mononoki-Regular.ttf",
    "mekanus": "/usr/share/fonts/truetype/adf/MekanusADFStd-Regular.otf",
    "quercus": "/usr/share/fonts/truetype/linex/Quercus.ttf",
}

TWENTIETH_FONTS = {
    "veranda": "/usr/share/fonts/truetype/arkpandora/Veranda.ttf",
    "kinnari": "/usr/share/fonts/truetype/tlwg/Kinnari.ttf",
    "allerta": "/usr/share/fonts/opentype/allerta/allerta_medium.otf",
    "anonymous": "/usr/share/fonts/truetype/anonymous-pro/Anonymous Pro.ttf",
}

TWENTY_FIRST_FONTS = {
    "laksaman": "/usr/share/fonts/truetype/tlwg/Laksaman.ttf",
    "ipamincho": "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf",
    "dustismo": "/usr/share/fonts/truetype/dustin/Dustismo_Roman.ttf",
    "mplus": "/usr/share/fonts/opentype/mplus/Mplus1-Regular.otf",
}

TWENTY_SECOND_FONTS = {
    "umpush": "/usr/share/fonts/truetype/tlwg/Umpush.ttf",
    "damase": "/usr/share/fonts/truetype/mph-2b-damase/damase.ttf",
    "caslon": "/usr/share/fonts/truetype/fonts-georgewilliams/CaslonRoman.ttf",
    "leaguemono": "/usr/share/fonts/opentype/league-mono/LeagueMono-Regular.otf",
}

TWENTY_THIRD_FONTS = {
    "norasi": "/usr/share/fonts/truetype/tlwg/Norasi.ttf",
    "waree": "/usr/share/fonts/truetype/tlwg/Waree.ttf",
    "typewriter": "/usr/share/fonts/truetype/tlwg/TlwgTypewriter.ttf",
    "essays": "/usr/share/fonts/truetype/essays1743/Essays1743.ttf",
}

TWENTY_FOURTH_FONTS = {
    "compagnon": "/usr/share/fonts/opentype/compagnon/Compagnon-Medium.otf",
    "bizmincho": "/usr/share/fonts/truetype/bizud-mincho/BIZUDPMincho-Regular.ttf",
    "sawasdee": "/usr/share/fonts/truetype/tlwg/Sawasdee.ttf",
    "loma": "/usr/share/fonts/truetype/tlwg/Loma.ttf",
}

TWENTY_FIFTH_FONTS = {
    "unbatang": "/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf",
    "undotum": "/usr/share/fonts/truetype/unfonts-core/UnDotum.ttf",
    "garuda": "/usr/share/fonts/truetype/tlwg/Garuda.ttf",
    "typo": "/usr/share/fonts/truetype/tlwg/TlwgTypo.ttf",
}

TWENTY_SIXTH_FONTS = {
    "bizgothic": "/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf",
    "monofur": "/usr/share/fonts/truetype/monofur/monof55.ttf",
    "eurofurence": "/usr/share/fonts/truetype/eurofurence/eurof55.ttf",
    "fell": "/usr/share/fonts/truetype/IMFePIrm29P.ttf",
}

TWENTY_SEVENTH_FONTS = {
    "berenika": "/usr/share/fonts/truetype/klaudia-berenika/Berenika.ttf",
    "ipagothic": "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
    "monoid": "/usr/share/fonts/truetype/monoid/Monoid-Regular.ttf",
    "typewriter": "/usr/share/fonts/truetype/gnutypewriter/GNUTypewriter.ttf",
}

TWENTY_EIGHTH_FONTS = {
    "averia": "/usr/share/fonts/truetype/averia-gwf/AveriaGWF-Regular.ttf",
    "sawarabi": "/usr/share/fonts/truetype/sawarabi-mincho/sawarabi-mincho-medium.ttf",
    "ibm3270": "/usr/share/fonts/truetype/3270/3270-Regular.ttf",
    "agave": "/usr/share/fonts/truetype/agave/agave-r-autohinted.ttf",
}

TWENTY_NINTH_FONTS = {
    "sawarabigothic": "/usr/share/fonts/truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf",
    "umemincho": "/usr/share/fonts/truetype/horai-umefont/ume-pmo3.ttf",
    "adventor": "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-regular.otf",
    "okolaks": "/usr/share/fonts/truetype/okolaks/okolaksRegular.ttf",
}

# page language code, the catalogue folder; fonts are taken in turn.
LANGUAGES = ["en", "de", "fr", "it", "es", "pt", "nl", "sv", "da", "nb", "fi"]
CATALOGUES = ["coreutils.mo", "apt.mo", "bash.mo"]
DEV_CATALOGUES = ["dpkg.mo", "tar.mo", "findutils.mo", "grep.mo"]
FRESH_CATALOGUES = ["sed.mo", "diffutils.mo", "wget.mo", "shadow.mo"]
FOURTH_CATALOGUES = ["gnupg2.mo", "gettext-tools.mo", "adduser.mo", "Linux-PAM.mo"]
FIFTH_CATALOGUES = ["libc.mo", "psmisc.mo", "man-db.mo", "make.mo", "xz.mo"]
SIXTH_CATALOGUES = ["glib20.mo", "gtk20.mo", "sane-backends.mo", "pulseaudio.mo", "gstreamer-1.0.mo"]
SEVENTH_CATALOGUES = ["PackageKit.mo", "appstream.mo", "gettext-runtime.mo", "systemd.mo", "software-properties.mo",
                      "python-apt.mo"]
EIGHTH_CATALOGUES = ["libapt-pkg6.0.mo", "gtk20-properties.mo", "glib-networking.mo", "libsoup.mo", "gdk-pixbuf.mo",
                     "at-spi2-core.mo"]
NINTH_CATALOGUES = ["gst-plugins-base-1.0.mo", "gst-plugins-good-1.0.mo", "shared-mime-info.mo",
                    "gsettings-desktop-schemas.mo", "gnutls30.mo", "binutils.mo", "avahi.mo"]
TENTH_CATALOGUES = ["libexif-12.mo", "libgphoto2_port-12.mo", "gprof.mo", "ld.mo", "opcodes.mo", "libidn2.mo",
                    "gnucobol.mo", "bfd.mo", "gas.mo", "gold.mo", "dpkg-dev.mo", "polkit-1.mo", "man-db-gnulib.mo",
                    "wget-gnulib.mo", "xkeyboard-config.mo"]
# per set: fonts, catalogues, English licence
SETS = {
    "": (FONTS, CATALOGUES, "Apache-2.0"),
    "dev": (DEV_FONTS, DEV_CATALOGUES, "GPL-3"),
    "dev-faces": (DEV_FACES, DEV_CATALOGUES, "GPL-3"),
    "fresh": (FRESH_FONTS, FRESH_CATALOGUES, "MPL-2.0"),
    "fourth": (FOURTH_FONTS, FOURTH_CATALOGUES, "Artistic"),
    "fifth": (FIFTH_FONTS, FIFTH_CATALOGUES, "GFDL-1.3"),
    "sixth": (SIXTH_FONTS, SIXTH_CATALOGUES, "LGPL-2.1"),
    "seventh": (SEVENTH_FONTS, SEVENTH_CATALOGUES, "GPL-2"),
    "eighth": (EIGHTH_FONTS, EIGHTH_CATALOGUES, "MPL-1.1"),
    "ninth": (NINTH_FONTS, NINTH_CATALOGUES, "LGPL-3"),
    "tenth": (TENTH_FONTS, TENTH_CATALOGUES, "GFDL-1.2"),
}
# Sets whose sentences are drawn afresh from those of the sets before them.
LATER_SETS = {"eleventh": ELEVENTH_FONTS, "twelfth": TWELFTH_FONTS, "thirteenth": THIRTEENTH_FONTS,
              "fourteenth": FOURTEENTH_FONTS, "fifteenth": FIFTEENTH_FONTS, "sixteenth": SIXTEENTH_FONTS,
              "seventeenth": SEVENTEENTH_FONTS, "eighteenth": EIGHTEENTH_FONTS,
              "nineteenth": NINETEENTH_FONTS, "twentieth": TWENTIETH_FONTS,
              "twenty-first": TWENTY_FIRST_FONTS,
              "twenty-second": TWENTY_SECOND_FONTS,
              "twenty-third": TWENTY_THIRD_FONTS,
              "twenty-fourth": TWENTY_FOURTH_FONTS,
              "twenty-fifth": TWENTY_FIFTH_FONTS,
              "twenty-sixth": TWENTY_SIXTH_FONTS,
              "twenty-seventh": TWENTY_SEVENTH_FONTS,
              "twenty-eighth": TWENTY_EIGHTH_FONTS,
              "twenty-ninth": TWENTY_NINTH_FONTS}
# Letters of the eleven languages and ordinary punctuation: a sentence with
# anything else (format codes, paths, options) is left out.
PLAIN = re.compile(r"^[A-Za-zÀ-ÖØ-öø-ÿ][A-Za-zÀ-ÖØ-öø-ÿ ,.;:'?!()-]+[.?!]$")
CHARACTERS = 900


def sentences_of(language, kind):
    # A later set draws on every set before it, each of which does the same:
    # the lists are worked out once and handed out as copies.
    return list(_sentences_of(language, kind))


@functools.lru_cache(maxsize=None)
def _sentences_of(language, kind):
    if kind in LATER_SETS:
        printed = set()
        for earlier in [*SETS, *LATER_SETS][:len(SETS) + list(LATER_SETS).index(kind)]:
            printed.update(chosen(language, earlier))
        pool = {s for earlier in SETS for s in sentences_of(language, earlier)}
        return sorted(pool - printed)
    _, catalogues, licence = SETS[kind]
    if language == "en":
        text = open("/usr/share/common-licenses/" + licence, encoding="utf-8").read()
        text = re.sub(r"\s+", " ", text.split("TERMS AND CONDITIONS", 1)[-1])
        found = re.findall(r"[A-Z][^.;:\"]{40,220}\.", text)
        return [s for s in found if PLAIN.match(s)]
    found = []
    for name in catalogues:
        path = os.path.join("/usr/share/locale", language, "LC_MESSAGES", name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            try:
                catalogue = gettext.GNUTranslations(f)._catalog
            except UnicodeDecodeError:  # an old catalogue in a legacy charset
                continue
        for key in sorted(k for k in catalogue if isinstance(k, str)):
            text = catalogue[key].strip() if isinstance(catalogue[key], str) else ""
            if 30 <= len(text) <= 220 and "  " not in text and len(text.split()) >= 5 and PLAIN.match(text) \
                    and not re.search(r"\w:\w|(^| )-", text):  # no options or APT keys
                found.append(text)
    return found


def chosen(language, kind):
    """The sentences a page of the kind prints, in order (none when the
    language has too few)."""
    return list(_chosen(language, kind))


@functools.lru_cache(maxsize=None)
def _chosen(language, kind):
    sentences = sentences_of(language, kind)
    if len(sentences) < 5:
        return []
    # (the same sentences and skews as the working set)
    seed = "dev" if kind == "dev-faces" else kind
    rng = random.Random(language + ("-" + seed if seed else ""))
    rng.shuffle(sentences)
    text, used = "", 0
    while used < len(sentences) and len(text) < CHARACTERS:
        text += (" " if text else "") + sentences[used]
        used += 1
    return sentences[:used]


def blank_letters(font, text):
    """The letters of text that the font draws without ink (a face may map a
    character to an empty glyph): the page would lose them for any reader."""
    blank = []
    for c in sorted(set(text) - {" "}):
        size = subprocess.run(["convert", "-font", font, "-pointsize", "20", "label:" + c, "-trim", "-format", "%w",
                               "info:"], capture_output=True, text=True).stdout.strip()
        if size in ("", "1"):
            blank.append(c)
    return blank


def main():
    kinds = {"--dev": "dev", "--dev-faces": "dev-faces", "--fresh": "fresh", "--fourth": "fourth",
             "--fifth": "fifth", "--sixth": "sixth",
             "--seventh": "seventh", "--eighth": "eighth",
             "--ninth": "ninth",
             "--tenth": "tenth",
             "--eleventh": "eleventh",
             "--twelfth": "twelfth",
             "--thirteenth": "thirteenth",
             "--fourteenth": "fourteenth",
             "--fifteenth": "fifteenth",
             "--sixteenth": "sixteenth",
             "--seventeenth": "seventeenth",
             "--eighteenth": "eighteenth",
             "--nineteenth": "nineteenth",
             "--twentieth": "twentieth",
             "--twenty-first": "twenty-first",
             "--twenty-second": "twenty-second",
             "--twenty-third": "twenty-third",
             "--twenty-fourth": "twenty-fourth",
             "--twenty-fifth": "twenty-fifth",
             "--twenty-sixth": "twenty-sixth",
             "--twenty-seventh": "twenty-seventh",
             "--twenty-eighth": "twenty-eighth",
             "--twenty-ninth": "twenty-ninth"}
    args = [a for a in sys.argv[1:] if a not in kinds]
    kind = next((kinds[a] for a in sys.argv[1:] if a in kinds), "")
    out = args[0] if args else sys.exit(__doc__)
    os.makedirs(out, exist_ok=True)
    fonts = LATER_SETS[kind] if kind in LATER_SETS else SETS[kind][0]
    names = sorted(fonts)
    for index, language in enumerate(LANGUAGES):
        text = " ".join(chosen(language, kind))
        if not text:
            print("%s: too few sentences, skipped" % language)
            continue
        # The skew follows the sentences' draw, as it always has.
        seed = "dev" if kind == "dev-faces" else kind
        rng = random.Random(language + ("-" + seed if seed else ""))
        rng.shuffle(sentences_of(language, kind))
        font = names[index % len(names)]
        stem = os.path.join(out, "%s-%s" % (language, font))
        with open(stem + ".gt.txt", "w", encoding="utf-8") as f:
            f.write(text + "\n")
        # 11 pt on a 2000-pixel column at 300 dpi; then the scanner: optics
        # blur, sensor grain, the page a little off square, grey paper.
        skew = rng.uniform(-0.6, 0.6)
        subprocess.run(["convert", "-seed", str(1000 + index), "-density", "300", "-size", "2000x", "-font", fonts[font],
                        "-pointsize", "11", "caption:" + text,  # no % or @ passes PLAIN
                        "-bordercolor", "white", "-border", "150",
                        "-background", "white", "-rotate", "%.2f" % skew,
                        "-blur", "0x0.9", "-attenuate", "0.4", "+noise", "Gaussian",
                        "-level", "6%,100%", "-colorspace", "gray", "-depth", "8",
                        "-units", "PixelsPerInch", "-density", "300",
                        "-define", "png:exclude-chunks=date,time", stem + ".png"], check=True)
        print("%s.png: %d characters, skew %.2f degrees" % (stem, len(text), skew))
        blank = blank_letters(fonts[font], text)
        if blank:
            print("  warning: %s draws no ink for %s; the page lacks them" % (font, "".join(blank)))


if __name__ == "__main__":
    main()
