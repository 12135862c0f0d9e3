// dewarp_leptonica: Leptonica's single-page dewarper on one file, the peer the
// flattener is measured against: the reading machine's own call on a bilevel
// page (threshold 0, global, both disparities, no column check).
//
//   dewarp_leptonica IN OUT
//
// Exit 0 when a vertical model was built and OUT written, 1 when Leptonica
// built none (it would have returned a plain copy; OUT is then not written).
#include <leptonica/allheaders.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dewarp_leptonica IN OUT\n");
        return 2;
    }
    setMsgSeverity(L_SEVERITY_NONE);
    PIX* in = pixRead(argv[1]);
    if (!in) return 2;
    PIX* out = nullptr;
    L_DEWARPA* dewa = nullptr;
    // A page that is not yet bilevel gets Leptonica's own adaptive threshold;
    // a global threshold of 0 would leave it without any ink.
    const bool bilevel = pixGetDepth(in) == 1;
    dewarpSinglePage(in, bilevel ? 0 : 130, bilevel ? 0 : 1, 1, 0, &out, &dewa, 0);
    l_int32 vsuccess = 0, hsuccess = 0;
    if (dewa) dewarpaModelStatus(dewa, 0, &vsuccess, &hsuccess);
    int rc = 1;
    if (out && vsuccess) rc = pixWrite(argv[2], out, IFF_PNG) ? 2 : 0;
    std::printf("vertical model %d, horizontal model %d\n", vsuccess, hsuccess);
    dewarpaDestroy(&dewa);
    pixDestroy(&out);
    pixDestroy(&in);
    return rc;
}
