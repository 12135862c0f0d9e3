// Writes the dense test pages (PageFiles.h) as PNG files into a folder, to be
// read by `pagora kocr` or the benchmarks:
//   make_dense_pages OUTDIR [TESTDATA]
#include <leptonica/allheaders.h>

#include <cstdio>
#include <string>

#include "PageFiles.h"

// Makes every kind even after one fails, and returns 1 if any did. A wrong call returns 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_dense_pages OUTDIR [TESTDATA]\n");
    return 2;
  }
  const std::string out = argv[1], testdata = argc > 2 ? argv[2] : PAGORA_TESTDATA;
  using pagora::test::DenseKind;
  const struct {
    DenseKind kind;
    const char* name;
  } pages[] = {{DenseKind::kTwoPagesSideBySide, "two-pages-side-by-side.png"},
               {DenseKind::kA4At600Dpi, "a4-at-600dpi.png"},
               {DenseKind::kNewspaperHalftones, "newspaper-halftones.png"},
               {DenseKind::kMagazineHalftone, "magazine-halftone.png"},
               {DenseKind::kMagazineSpecks, "magazine-specks.png"}};
  int rc = 0;
  for (const auto& p : pages) {
    Pix* pix = pagora::test::MakeDensePix(p.kind, testdata);
    const std::string path = out + "/" + p.name;
    // The null test comes first, so a missing source never reaches pixWrite, which returns 0 on
    // success.
    if (!pix || pixWrite(path.c_str(), pix, IFF_PNG) != 0) {
      std::fprintf(stderr, "make_dense_pages: cannot make %s\n", path.c_str());
      rc = 1;
    } else {
      std::printf("%s %d x %d\n", path.c_str(), pixGetWidth(pix), pixGetHeight(pix));
    }
    // Each image belongs to this loop and is released before the next, so only one large page is
    // held at a time. pixDestroy accepts a null image, which the failure path relies on.
    pixDestroy(&pix);
  }
  return rc;
}
