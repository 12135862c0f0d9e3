// dewarp_curl: makes a photographed-book-page copy of a flat scan, for
// measuring the flattener against a page whose text is known.
//
//   dewarp_curl FLAT OUT LIFT [SEED]
//
// The page lies with its spine at the left edge and rises toward it (height
// LIFT x page width at the spine, falling off as a square toward the outer
// edge, the sheet keeping its length). A pinhole camera above the middle of the
// page, tilted a little (keystone), sees the raised part larger, so the lines
// bow outward away from the optical centre, most at the top and bottom, as on
// a real open book. Then the light falls off toward the spine and one side,
// the optics blur a little and the sensor adds noise. OUT is an 8-bit grey PNG
// of the same size on a dark table. Everything but the noise is deterministic;
// SEED (default 1) seeds the noise.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: dewarp_curl FLAT OUT LIFT [SEED]\n");
        return 2;
    }
    const double lift = std::atof(argv[3]);
    const unsigned seed = argc == 5 ? static_cast<unsigned>(std::atoi(argv[4])) : 1u;
    setMsgSeverity(L_SEVERITY_NONE);
    PIX* in = pixRead(argv[1]);
    if (!in || lift < 0 || lift > 0.4) {
        std::fprintf(stderr, "dewarp_curl: cannot read %s or lift out of 0..0.4\n", argv[1]);
        return 2;
    }
    PIX* g8 = pixConvertTo8(in, 0);
    if (pixGetDepth(in) == 32) {
        pixDestroy(&g8);
        g8 = pixConvertRGBToLuminance(in);
    }
    const int w = pixGetWidth(g8), h = pixGetHeight(g8);
    std::vector<float> flat(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = pixGetData(g8) + static_cast<size_t>(y) * pixGetWpl(g8);
        for (int x = 0; x < w; ++x) flat[static_cast<size_t>(y) * w + x] = GET_DATA_BYTE(line, x);
    }

    // The sheet's profile along its width: height z(s) and table position X(s)
    // for arc length s from the spine, so that the paper does not stretch.
    const double zmax = lift * w;
    std::vector<double> X(w + 1), Z(w + 1);
    X[0] = 0;
    for (int s = 0; s <= w; ++s) {
        const double r = 1.0 - double(s) / w;
        Z[s] = zmax * r * r;
        if (s > 0) {
            const double dz = Z[s] - Z[s - 1];
            X[s] = X[s - 1] + std::sqrt(std::max(0.0, 1.0 - dz * dz));
        }
    }
    const double camera = 1.8 * std::max(w, h);  // height of the lens over the table
    const double tilt = 0.06;       // depth grows toward the top: keystone
    const double scale = 0.9;       // the flat page fills 90 % of the frame
    const double cx = X[w] / 2, cy = h / 2.0;
    const auto arcOf = [&](double xt) {  // inverse of X(s)
        if (xt <= 0) return 0.0;
        if (xt >= X[w]) return double(w) + (xt - X[w]);
        int lo = 0, hi = w;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (X[mid] <= xt ? lo : hi) = mid;
        }
        return lo + (xt - X[lo]) / (X[hi] - X[lo]);
    };
    const auto heightAt = [&](double s) {
        const int i = std::clamp(static_cast<int>(s), 0, w);
        return Z[i];
    };

    std::vector<float> img(static_cast<size_t>(w) * h);
    for (int yi = 0; yi < h; ++yi) {
        for (int xi = 0; xi < w; ++xi) {
            // Solve the projection for the point of the sheet this pixel sees.
            double s = xi, py = yi;
            for (int it = 0; it < 12; ++it) {
                const double depth = camera - heightAt(s) - tilt * (cy - py);
                const double m = scale * camera / depth;
                py = cy + (yi - h / 2.0) / m;
                s = arcOf(cx + (xi - w / 2.0) / m);
            }
            float v = 60.0f;  // the table
            if (s >= 0 && s <= w - 1 && py >= 0 && py <= h - 1) {
                const int x0 = static_cast<int>(s), y0 = static_cast<int>(py);
                const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const double fx = s - x0, fy = py - y0;
                const auto at = [&](int x, int y) { return flat[static_cast<size_t>(y) * w + x]; };
                const double p = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                                 (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                // Light: less toward the spine and the bottom right, paper not white.
                const double light = 0.78 + 0.12 * (s / w) + 0.08 * (1.0 - double(yi) / h) * (double(xi) / w);
                v = static_cast<float>(25 + p * 0.85 * light);
            }
            img[static_cast<size_t>(yi) * w + xi] = v;
        }
    }
    // A little blur (separable Gaussian, sigma 1) and sensor noise.
    const double k[5] = {0.054, 0.242, 0.399, 0.242, 0.054};
    std::vector<float> tmp(img.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int d = -2; d <= 2; ++d) a += k[d + 2] * img[static_cast<size_t>(y) * w + std::clamp(x + d, 0, w - 1)];
            tmp[static_cast<size_t>(y) * w + x] = static_cast<float>(a);
        }
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 4.0f);
    PIX* out = pixCreate(w, h, 8);
    for (int y = 0; y < h; ++y) {
        l_uint32* line = pixGetData(out) + static_cast<size_t>(y) * pixGetWpl(out);
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int d = -2; d <= 2; ++d) a += k[d + 2] * tmp[static_cast<size_t>(std::clamp(y + d, 0, h - 1)) * w + x];
            SET_DATA_BYTE(line, x, static_cast<int>(std::clamp(a + noise(rng), 0.0, 255.0) + 0.5));
        }
    }
    pixSetResolution(out, pixGetXRes(in), pixGetYRes(in));
    const int rc = pixWrite(argv[2], out, IFF_PNG);
    pixDestroy(&out);
    pixDestroy(&g8);
    pixDestroy(&in);
    if (rc) std::fprintf(stderr, "dewarp_curl: cannot write %s\n", argv[2]);
    return rc ? 2 : 0;
}
