/*
 * Carries a page image from disk to disk: decode with Leptonica, make a plain grey copy, let
 * analysePage choose a model from it, resample the pixels through that model and write a PNG. The
 * model always comes from the grey copy, but a 32-bit page is resampled from its own colour words,
 * while the rest are rebuilt from the grey copy. A refusal by analysePage ends the run before the
 * target is touched. Leptonica images are held by an owning pointer, so early returns free them.
 */
#include "dewarp/PageFile.h"

#include <leptonica/allheaders.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "dewarp/Dewarp.h"

namespace pagora::dewarp {
namespace {

struct PixFree {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

// Leptonica pads each row to whole 32-bit words and keeps the leftmost pixel in a word's high
// byte, so the bytes can't be copied straight across. A row 5 pixels wide takes 8 bytes there and
// 5 in Grey.
Grey greyOf(PIX* pix8) {
    Grey g;
    g.width = static_cast<int>(pixGetWidth(pix8));
    g.height = static_cast<int>(pixGetHeight(pix8));
    g.pixels.resize(static_cast<size_t>(g.width) * g.height);
    const l_uint32* data = pixGetData(pix8);
    const int wpl = pixGetWpl(pix8);
    for (int y = 0; y < g.height; ++y) {
        const l_uint32* line = data + static_cast<size_t>(y) * wpl;
        std::uint8_t* row = &g.pixels[static_cast<size_t>(y) * g.width];
        for (int x = 0; x < g.width; ++x) row[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
    }
    return g;
}

// The reverse of greyOf. The caller owns the returned image, and null means it could not be
// allocated.
PIX* pixOf(const std::vector<std::uint8_t>& grey, int w, int h) {
    PIX* pix = pixCreate(w, h, 8);
    if (!pix) return nullptr;
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y) {
        l_uint32* line = data + static_cast<size_t>(y) * wpl;
        const std::uint8_t* row = &grey[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    return pix;
}

// Writes an 8-bit grey or 32-bit colour page as PNG with the cheapest filter
// and deflate level: the file is read back once, at once, and Leptonica's
// own writer (which tries every filter) takes several times as long on a
// full-size photo. No C++ objects live across libpng's error jump.
bool writeQuickPng(FILE* fp, PIX* pix) {
    const int w = pixGetWidth(pix), h = pixGetHeight(pix), depth = pixGetDepth(pix);
    // Any depth but 8 is read below as one 32-bit word per pixel, so bilevel pages must not come
    // here.
    const int channels = depth == 8 ? 1 : pixGetSpp(pix) == 4 ? 4 : 3;
    std::vector<png_byte> row(static_cast<size_t>(w) * channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call jumps back here with a nonzero value. The row buffer is
    // built before this point, so the return still frees it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, w, h, 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const int xres = pixGetXRes(pix), yres = pixGetYRes(pix);
    // PNG stores whole dots per metre: 300 dpi gives 11811.02, written as 11811. An unset
    // resolution is 0 and writes no chunk.
    if (xres > 0 && yres > 0)  // dots per inch to dots per metre
        png_set_pHYs(png, info, static_cast<png_uint_32>(xres / 0.0254 + 0.5),
                     static_cast<png_uint_32>(yres / 0.0254 + 0.5), PNG_RESOLUTION_METER);
    // Sub stores each byte's difference from the pixel to its left, so flat areas become runs of
    // zeros, which the run-length strategy below packs well.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    const l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + static_cast<size_t>(y) * wpl;
        png_byte* o = row.data();
        if (channels == 1) {
            for (int x = 0; x < w; ++x) o[x] = static_cast<png_byte>(GET_DATA_BYTE(line, x));
        } else {
            for (int x = 0; x < w; ++x, o += channels) {
                const l_uint32 v = line[x];
                o[0] = static_cast<png_byte>(v >> L_RED_SHIFT);
                o[1] = static_cast<png_byte>(v >> L_GREEN_SHIFT);
                o[2] = static_cast<png_byte>(v >> L_BLUE_SHIFT);
                if (channels == 4) o[3] = static_cast<png_byte>(v >> L_ALPHA_SHIFT);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes the PNG to a fresh file in OUT's folder and renames it over OUT.
bool writeWhole(PIX* pix, const std::string& out, std::string& why) {
    // Being in the same folder keeps the rename within one file system, where it replaces the
    // target in a single step.
    std::string tmp = out + ".partXXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        why = "cannot create a file beside " + out;
        return false;
    }
    // umask can only be read by setting it, hence the pair of calls. mkstemp creates the file as
    // 0600; with a mask of 022 it becomes 0644, like an ordinarily created file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* fp = fdopen(fd, "wb");
    bool ok = fp != nullptr;
    if (ok) {
        ok = pixGetDepth(pix) == 1 ? pixWriteStreamPng(fp, pix, 0.0) == 0 : writeQuickPng(fp, pix);
        // Buffered write errors, such as a full disk, may only show here. The call stands before
        // "&& ok" so that the file is closed even after a failure.
        ok = fflush(fp) == 0 && ok;
        ok = fclose(fp) == 0 && ok;
    } else {
        // Without a stream, nothing else would close the descriptor.
        close(fd);
    }
    if (ok) ok = std::rename(tmp.c_str(), out.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        why = "cannot write " + out;
    }
    return ok;
}

}  // namespace

std::optional<Grey> readGreyPage(const std::string& path) {
    setMsgSeverity(L_SEVERITY_NONE);
    PixPtr src(pixRead(path.c_str()));
    if (!src) return std::nullopt;
    PixPtr grey8(pixGetDepth(src.get()) == 32 ? pixConvertRGBToLuminance(src.get()) : pixConvertTo8(src.get(), 0));
    if (!grey8) return std::nullopt;
    return greyOf(grey8.get());
}

FileResult flattenFile(const std::string& in, const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    FileResult res;
    // Every exit goes through here, so the time is also filled in for refusals.
    const auto done = [&](int code, std::string message) {
        res.code = code;
        res.message = std::move(message);
        res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return res;
    };
    setMsgSeverity(L_SEVERITY_NONE);  // our own one-line messages only
    PixPtr src(pixRead(in.c_str()));
    if (!src) return done(kWrongUse, "cannot read the image " + in);
    // Done before the depth is read, because removing the map can change it: a palette with
    // colours becomes 32 bits.
    if (pixGetColormap(src.get())) src.reset(pixRemoveColormap(src.get(), REMOVE_CMAP_BASED_ON_SRC));
    if (!src) return done(kWrongUse, "cannot read the colours of " + in);
    const int depth = pixGetDepth(src.get());
    const int w = pixGetWidth(src.get()), h = pixGetHeight(src.get());
    // A 16-bit sample keeps its high byte, so 0x1234 becomes 0x12.
    PixPtr grey8(depth == 32 ? pixConvertRGBToLuminance(src.get())
                 : depth == 16 ? pixConvert16To8(src.get(), L_MS_BYTE)
                               : pixConvertTo8(src.get(), 0));
    if (!grey8) return done(kWrongUse, "unsupported image depth in " + in);
    Grey page = greyOf(grey8.get());
    grey8.reset();

    const Result r = analysePage(page);
    if (r.outcome != Outcome::Flattened) return done(kNotFlattened, r.message);

    PixPtr result;
    if (depth == 32) {
        result.reset(pixCreateNoInit(w, h, 32));
        if (result) {
            // Each pixel is treated as four separate bytes. The order of colours within the word
            // doesn't matter, as long as source and result share it.
            remapInto(reinterpret_cast<const std::uint8_t*>(pixGetData(src.get())), w, h, pixGetWpl(src.get()) * 4, 4,
                      r.model, r.factor, reinterpret_cast<std::uint8_t*>(pixGetData(result.get())),
                      pixGetWpl(result.get()) * 4);
            // writeQuickPng decides from this count whether to write alpha.
            pixSetSpp(result.get(), pixGetSpp(src.get()));
        }
    } else {
        // Pages of 2, 4 and 16 bits also take this path and come out as 8-bit grey.
        const auto px = remap(page.pixels.data(), w, h, w, 1, r.model, r.factor, depth == 1);
        result.reset(pixOf(px, w, h));
        // Interpolation blends black and white into greys, so the page is made bilevel again: 127
        // becomes ink, 128 stays paper.
        if (result && depth == 1) result.reset(pixThresholdToBinary(result.get(), 128));
    }
    if (!result) return done(kWrongUse, "out of memory");
    // Must come before src is released.
    pixSetResolution(result.get(), pixGetXRes(src.get()), pixGetYRes(src.get()));
    src.reset();
    std::string why;
    if (!writeWhole(result.get(), out, why)) return done(kWrongUse, why);
    return done(kWritten, "");
}

}  // namespace pagora::dewarp
