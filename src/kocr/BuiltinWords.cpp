// The engine's built-in word lists: the blocks in data/kocr/words (made by
// data/kocr/tools/make_language_data.py) assembled into the program, so the
// engine needs no file to confirm words.
#include <cstdint>

#include "kocr/Dictionary.h"

// The assembler copies each list byte for byte into read-only data, between a start label and an
// end label. The end label stands before the next .balign, so padding never counts as list data: a
// list of 100 bytes at offset 0 ends at 100, while the next one starts at 112. The labels are
// global so that the C++ code below can link to them, and hidden so that they are not exported
// from the linked module. The closing .popsection returns to the section the compiler was using;
// without it, the code that follows could land in .rodata.
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_en, pagora_kocr_words_en_end\n"
    ".hidden pagora_kocr_words_en, pagora_kocr_words_en_end\n"
    "pagora_kocr_words_en:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/en.kwl\"\n"
    "pagora_kocr_words_en_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_fr, pagora_kocr_words_fr_end\n"
    ".hidden pagora_kocr_words_fr, pagora_kocr_words_fr_end\n"
    "pagora_kocr_words_fr:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/fr.kwl\"\n"
    "pagora_kocr_words_fr_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_de, pagora_kocr_words_de_end\n"
    ".hidden pagora_kocr_words_de, pagora_kocr_words_de_end\n"
    "pagora_kocr_words_de:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/de.kwl\"\n"
    "pagora_kocr_words_de_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_it, pagora_kocr_words_it_end\n"
    ".hidden pagora_kocr_words_it, pagora_kocr_words_it_end\n"
    "pagora_kocr_words_it:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/it.kwl\"\n"
    "pagora_kocr_words_it_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_es, pagora_kocr_words_es_end\n"
    ".hidden pagora_kocr_words_es, pagora_kocr_words_es_end\n"
    "pagora_kocr_words_es:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/es.kwl\"\n"
    "pagora_kocr_words_es_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_pt, pagora_kocr_words_pt_end\n"
    ".hidden pagora_kocr_words_pt, pagora_kocr_words_pt_end\n"
    "pagora_kocr_words_pt:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/pt.kwl\"\n"
    "pagora_kocr_words_pt_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_sv, pagora_kocr_words_sv_end\n"
    ".hidden pagora_kocr_words_sv, pagora_kocr_words_sv_end\n"
    "pagora_kocr_words_sv:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/sv.kwl\"\n"
    "pagora_kocr_words_sv_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_da, pagora_kocr_words_da_end\n"
    ".hidden pagora_kocr_words_da, pagora_kocr_words_da_end\n"
    "pagora_kocr_words_da:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/da.kwl\"\n"
    "pagora_kocr_words_da_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_no, pagora_kocr_words_no_end\n"
    ".hidden pagora_kocr_words_no, pagora_kocr_words_no_end\n"
    "pagora_kocr_words_no:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/no.kwl\"\n"
    "pagora_kocr_words_no_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_nl, pagora_kocr_words_nl_end\n"
    ".hidden pagora_kocr_words_nl, pagora_kocr_words_nl_end\n"
    "pagora_kocr_words_nl:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/nl.kwl\"\n"
    "pagora_kocr_words_nl_end:\n"
    ".balign 16\n"
    ".globl pagora_kocr_words_fi, pagora_kocr_words_fi_end\n"
    ".hidden pagora_kocr_words_fi, pagora_kocr_words_fi_end\n"
    "pagora_kocr_words_fi:\n"
    ".incbin \"" PAGORA_KOCR_WORDS "/fi.kwl\"\n"
    "pagora_kocr_words_fi_end:\n"
    ".popsection\n");

// The names must match the assembler labels exactly, hence extern "C", which turns off C++ name
// mangling. They are declared as arrays because a label is itself the address of the data;
// declared as pointers, the first bytes of a list would be read as an address. A further language
// needs its labels above, a declaration here and a case in BuiltinWordBlock.
extern "C" const uint8_t pagora_kocr_words_en[], pagora_kocr_words_en_end[];
extern "C" const uint8_t pagora_kocr_words_fr[], pagora_kocr_words_fr_end[];
extern "C" const uint8_t pagora_kocr_words_de[], pagora_kocr_words_de_end[];
extern "C" const uint8_t pagora_kocr_words_it[], pagora_kocr_words_it_end[];
extern "C" const uint8_t pagora_kocr_words_es[], pagora_kocr_words_es_end[];
extern "C" const uint8_t pagora_kocr_words_pt[], pagora_kocr_words_pt_end[];
extern "C" const uint8_t pagora_kocr_words_sv[], pagora_kocr_words_sv_end[];
extern "C" const uint8_t pagora_kocr_words_da[], pagora_kocr_words_da_end[];
extern "C" const uint8_t pagora_kocr_words_no[], pagora_kocr_words_no_end[];
extern "C" const uint8_t pagora_kocr_words_nl[], pagora_kocr_words_nl_end[];
extern "C" const uint8_t pagora_kocr_words_fi[], pagora_kocr_words_fi_end[];

namespace pagora::kocr {
namespace {

// The end label lies one past the last byte, so the difference of the two addresses is the exact
// size of the list.
std::span<const uint8_t> bytes(const uint8_t* begin, const uint8_t* end) {
  return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

// Picks the list by comparing the whole value, not by testing bits, so exactly one language must
// be passed. The returned view points into the program's own read-only data: it stays valid for
// the whole run and nobody frees it. Repeated calls for a language give the same address, which
// DictionarySet relies on to recognise a list it has already parsed.
std::span<const uint8_t> BuiltinWordBlock(int languageBit) {
  switch (languageBit) {
    case 4: return bytes(pagora_kocr_words_fr, pagora_kocr_words_fr_end);
    case 8: return bytes(pagora_kocr_words_de, pagora_kocr_words_de_end);
    case 16: return bytes(pagora_kocr_words_it, pagora_kocr_words_it_end);
    case 32: return bytes(pagora_kocr_words_es, pagora_kocr_words_es_end);
    case 64: return bytes(pagora_kocr_words_pt, pagora_kocr_words_pt_end);
    case 128: return bytes(pagora_kocr_words_sv, pagora_kocr_words_sv_end);
    case 256: return bytes(pagora_kocr_words_da, pagora_kocr_words_da_end);
    case 512: return bytes(pagora_kocr_words_no, pagora_kocr_words_no_end);
    case 1024: return bytes(pagora_kocr_words_nl, pagora_kocr_words_nl_end);
    case 2048: return bytes(pagora_kocr_words_fi, pagora_kocr_words_fi_end);
    // English answers for its own bit and for any value without a case. A combination such as 4 |
    // 8 = 12 matches neither French nor German and ends up here as well.
    default: return bytes(pagora_kocr_words_en, pagora_kocr_words_en_end);
  }
}

}  // namespace pagora::kocr
