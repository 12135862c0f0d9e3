#!/bin/sh
# Tuning pages for the upright test that no measurement uses: title pages in
# capitals (no ascenders or descenders to vote) in eight of Debian's fonts,
# on clean paper (caps*.png) and on rough paper that leaves thousands of
# specks after thresholding (ncaps*.png). Needs ImageMagick.
#   sh data/kocr/tools/make_tuning_pages.sh OUTDIR
#   kocr_eval OUTDIR/*.png
set -eu
out=${1:?usage: make_tuning_pages.sh OUTDIR}
mkdir -p "$out"
i=0
for font in P052-Roman Liberation-Sans C059-Roman Nimbus-Sans-Narrow-Regular \
            DejaVu-Serif-Condensed URW-Gothic-Book Liberation-Serif URW-Bookman-Light; do
  for noise in 1 2; do
    i=$((i + 1))
    for kind in caps ncaps; do
      if [ $kind = caps ]; then paper=gray85 ink=black cut=45% spread=0.3; else paper=gray70 ink=gray20 cut=38% spread=$noise; fi
      convert -size 1300x800 xc:$paper -font "$font" -fill $ink \
        -pointsize 44 -annotate +200+150 "A TREATISE ON WOOD" \
        -pointsize 110 -annotate +60+330 "CARPENTRY." \
        -pointsize 34 -annotate +40+500 "PRACTICAL NOTES FOR BUILDERS OF SMALL HOUSES" \
        -annotate +220+570 "WITH PLATES AND DIAGRAMS." \
        -pointsize 26 -annotate +500+720 "BOSTON, 1897" \
        -attenuate $spread +noise $( [ $kind = caps ] && echo Gaussian || echo Multiplicative ) \
        $( [ $kind = caps ] && echo "-blur 0x0.8" ) -colorspace gray -threshold $cut "$out/$kind$i.png"
    done
  done
done
