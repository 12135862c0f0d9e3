// Which glyphs of a page's first reading its words confirm: the letters the
// page can teach the classifier about its own print.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace pagora::kocr {

// read: the text as the glyphs gave it; corrected: the same text after the
// word check (words parted by the same spaces, but two pieces may have been
// joined into one word and a word may have changed length). Sets
// confirmed[i] to the character the glyph at read[i] shows, or 0 where the
// reading is not sure enough to learn from. Sure are the letters of a word
// of three letters or more, in small letters or with one capital first, that
// the corrected text gives with as many characters as the reading and that
// inList (lower-case ISO 8859-1) holds; not a first capital whose small
// letter differs only in size ("So" read "so" would teach the page that an
// S is an s), nor one inside a sentence.
void ConfirmedLetters(std::string_view read, std::string_view corrected,
                      const std::function<bool(std::string_view lowerWord)>& inList,
                      unsigned char* confirmed);

}  // namespace pagora::kocr
