// Test pages in the imaging kit's packed 1-bit layout, built pixel by pixel
// so that they do not share the conversion code they are used to test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;  // rows of ((width + 31) / 32) * 4 bytes, bottom row first
};

// Bytes per kit row.
int KitStride(int width);

// A white page (every bit set, padding included).
KitPage BlankKitPage(int width, int height);

// Marks pixel (X, Y), Y counted from the top, as ink.
void SetKitInk(KitPage& page, int x, int y);
bool KitInk(const KitPage& page, int x, int y);

// Reads an image file with Leptonica and reduces it to 1 bit (grey < 128 is
// ink). Empty page on a read failure.
KitPage LoadKitPage(const std::string& path);

// UTF-8 file contents.
std::string ReadTextFile(const std::string& path);

// Levenshtein distance over bytes, after collapsing every run of whitespace
// to one space and trimming both ends, divided by the reference length.
double CharacterErrorRate(const std::string& recognised, const std::string& reference);
