/*
 * Checks the table of messages in eleven languages and the helpers built on it. A text is found by
 * message and language bit, and a language value without a row gets the message's fallback text,
 * which may differ from the English one. Some tests walk every message and language to check rules
 * such as coverage, length and encoding, while others pin exact strings that tie rows to their
 * bits. The helpers that turn a menu item, mode, edge mask or page source into a message are
 * checked at and beyond their ranges. Texts are UTF-8 and must also convert to Windows-1252.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/Catalogue.h"
#include "base/Language.h"

namespace pagora {
namespace {

// Relies on the messages being numbered from 0 to `kMessageCount` - 1 without gaps.
std::vector<Message> AllMessages() {
  std::vector<Message> all;
  for (int i = 0; i < kMessageCount; ++i) all.push_back(static_cast<Message>(i));
  return all;
}

// Values of `Language` that are not one of the eleven bits.
const int kNotALanguage[] = {2, 0, -1, 3, 5, 12, 4095, 4096, 1 << 30};

// The values include 2, a single bit that no language uses, sums of bits such as 5 = 1 + 4, and
// 4096, the bit after the last language. None may be matched to a language by one of its bits.
TEST(Catalogue, ValuesThatAreNotOneBitGetTheFallbackRow) {
  for (const int language : kNotALanguage) {
    SCOPED_TRACE(language);
    for (const Message m : AllMessages()) {
      EXPECT_EQ(LocalText(m, language), FallbackText(m)) << static_cast<int>(m);
      EXPECT_FALSE(HasOwnRow(m, language));
    }
  }
  // The fallback is not always the English row.
  EXPECT_EQ(LocalText(Message::Ready, 2), "Ready");
  // The same message has two English wordings: language 2 gets the fallback, language 1 its own
  // row.
  EXPECT_EQ(LocalText(Message::LightLevel, 2), "low light level %d");
  EXPECT_EQ(LocalText(Message::LightLevel, 1), "light level is %d");
  EXPECT_EQ(LocalText(Message::ContrastMaximizeOn, 2), "");
  EXPECT_EQ(LocalText(Message::ContrastMaximizeOn, 1), "Contrast Maximize On");
  EXPECT_EQ(LocalText(Message::NoTextFound, 0), "Sorry, no text data was found");
}

TEST(Catalogue, EachBitPicksItsOwnRow) {
  // One table spelt out in full ties the row order to the bits.
  const std::vector<std::pair<int, std::string>> ready = {
      {1, "Ready"},  {4, "Prêt"},  {8, "Bereit"},  {16, "Pronto"},  {32, "Listo"},
      {64, "Pronto"}, {128, "Klar"}, {256, "Klar"}, {512, "Klar"}, {1024, "Klaar"},
      {2048, "Valmis"}};
  // Several languages share a word here: 16 and 64 both say "Pronto", and 128, 256 and 512 all say
  // "Klar". A swap among those rows would pass this test; the texts in the next test help to tell
  // them apart.
  for (const auto& [bit, text] : ready) EXPECT_EQ(LocalText(Message::Ready, bit), text) << bit;
  // Must stop the test on a mismatch, because the loop below indexes `Languages()` by the size of
  // `ready`.
  ASSERT_EQ(Languages().size(), ready.size());
  for (std::size_t i = 0; i < ready.size(); ++i) EXPECT_EQ(Languages()[i].bit, ready[i].first);
}

struct TextCase {
  Message message;
  int language;
  const char* text;
};

TEST(Catalogue, TextsAsTheProgramSaysThem) {
  // Texts are compared byte for byte, so spelling, trailing newlines and empty strings are all
  // part of what is pinned. Changing a text in the catalogue means changing its line here.
  const TextCase cases[] = {
      // A mode name and a two-column prompt.
      {Message::AccessibleMode, 1, "Accessible Mode"},
      {Message::GraphicalMode, 2048, "graafinen tila"},
      {Message::ReadFromDocumentCamera, 1, "reed from document camera"},
      {Message::ReadFromScanner, 32, "leer desde escáner"},
      // On/off confirmations.
      {Message::ExitAndShutDownComputer, 1024, "Toepassing afsluiten EN computer afsluiten"},
      {Message::DebugModeOff, 2048, "Vianmääritystila ei ole käytössä"},
      {Message::ContrastMaximizeOff, 32, "Cambiar a la cámara"},
      {Message::ContrastMaximizeIsOn, 64, "Contraste é em Maximizar"},
      {Message::SpellCheckingOff, 256, "Slå stavekontrol"},
      {Message::TwainScanner, 512, "TWAIN skanneren"},
      {Message::TwainScanner, 256, "TWAIN scanner"},
      {Message::DocumentCamera, 128, "Dokument kamera"},
      // Rows that are deliberately empty: that language hears nothing.
      {Message::SuperResolutionOn, 1024, ""},
      {Message::MouseOff, 16, ""},
      {Message::MouseOff, 32, ""},
      {Message::MouseOff, 64, "topo spento"},
      // Operating mode: only the straighten text is translated.
      {Message::StraightenColumnsOn, 4, "Redresser Colonnes Sur"},
      {Message::TurboModeOn, 8, "Turbo Mode On"},
      {Message::NeuralWarpOn, 2048, "Neural Warp"},
      // Edge warnings with partial translations.
      {Message::BottomMayBeClipped, 8, "bottom of document may be clipped"},
      {Message::BottomMayBeClipped, 512, "bunnen av dokumentet KUNNE klippet"},
      {Message::AllSidesMayBeClipped, 16, "all document sides may be clipped"},
      {Message::AllSidesMayBeClipped, 4, "toutes les parties du document peuvent être encliquetés"},
      {Message::LeftAndBottomMayBeClipped, 4, "left and bottom of document may be clipped"},
      // Prompts of speech, camera and player.
      {Message::PlugInCamera, 8, "Bitte schließen Sie eine Kamera an"},
      {Message::Pause, 4, "Briser"},
      {Message::ReplayPage, 256, "Repriseside"},
      {Message::EncodingMp3PleaseWait, 512, "Nå å koding MP3 arkiv, vær så snill å vent"},
      {Message::PlayerNotPluggedIn, 2048,
       "MP3-soitin ei ole kytketty - Kytke MP3-soitin ja yritä uudelleen"},
      {Message::Mp3Mode, 4, "M P 3 Mode\n\n"},
      {Message::TextSaved, 1, "Text Saved\n"},
      // Mouse menu.
      {Message::MouseMenuShutdown, 1, "Shutdown"},
      {Message::MouseMenuShutdown, 4, "Fermer"},
      {Message::MouseMenuCameraOrScanner, 4,
       "Choisissez entre une caméra de documents ou un scanner TWAIN - la valeur par défaut est "
       "la caméra de documents"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(LocalText(c.message, c.language), c.text)
        << "message " << static_cast<int>(c.message) << ", language " << c.language;
}

TEST(Catalogue, TextsWithANumber) {
  // The number comes first and the language second. In the next line both are 2, and language 2
  // selects the fallback format.
  EXPECT_EQ(SelectCameraText(1, 4), "sélectionnez la caméra 1");
  EXPECT_EQ(SelectCameraText(2, 2), "select camera 2");
  EXPECT_EQ(CaptureDelayText(10, 1), "10 seconds");
  EXPECT_EQ(CaptureDelayText(20, 64), "20 segundos");
  // There is no singular form: 1 takes the same word as larger numbers.
  EXPECT_EQ(CaptureDelayText(1, 512), "1 sekunder");
  EXPECT_EQ(CaptureDelayText(3, 2048), "3 sekuntia");
  EXPECT_EQ(LightLevelText(200, 1), "light level is 200");
  EXPECT_EQ(LightLevelText(200, 2), "low light level 200");
  EXPECT_EQ(LightLevelText(0, 2048), "hämärässä tasolla 0");
  // Every format holds exactly one number slot, in every language.
  for (const Message m : {Message::SelectCamera, Message::LightLevel}) {
    // The final 2 brings in the fallback format, which for LightLevel differs from the rows of the
    // languages.
    for (const int language : {1, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 2}) {
      const std::string text = LocalText(m, language);
      const auto at = text.find("%d");
      ASSERT_NE(at, std::string::npos) << text;
      // Searching on from the character after the slot's own percent sign finds any further one,
      // so a second slot and an escaped `%%` both fail.
      EXPECT_EQ(text.find('%', at + 1), std::string::npos) << text;
    }
  }
}

TEST(Catalogue, EveryMessageHasAllRowsOrADocumentedFallback) {
  for (const Message m : AllMessages()) {
    SCOPED_TRACE(static_cast<int>(m));
    int own = 0;
    // Counts in how many of the eleven languages the message has a row, to be held against the
    // coverage the catalogue claims: 11, 0, or 1 to 10. Adding a language means changing the 11s.
    for (const LanguageInfo& l : Languages()) own += HasOwnRow(m, l.bit) ? 1 : 0;
    switch (MessageCoverage(m)) {
      case Coverage::AllLanguages: EXPECT_EQ(own, 11); break;
      case Coverage::SameInEveryLanguage:
        EXPECT_EQ(own, 0);
        EXPECT_FALSE(FallbackText(m).empty());
        break;
      case Coverage::FallbackWhereMissing:
        EXPECT_GT(own, 0);
        EXPECT_LT(own, 11);
        // With a partial table the fallback is really heard, so it must not be empty. The two
        // messages with a silent fallback, checked below, must therefore have all eleven rows.
        EXPECT_FALSE(FallbackText(m).empty());
        break;
    }
    // A language without a row of its own hears the fallback.
    for (const LanguageInfo& l : Languages()) {
      // An empty row still counts as a row. SuperResolutionOn gives "" for 1024 although its
      // fallback is not empty, so `HasOwnRow` must be true there or this check fails.
      if (!HasOwnRow(m, l.bit)) {
        EXPECT_EQ(LocalText(m, l.bit), FallbackText(m)) << l.bit;
      }
    }
  }
  // Only the first contrast-maximize pair has a silent fallback.
  for (const Message m : AllMessages()) {
    const bool silent = FallbackText(m).empty();
    const bool expected = m == Message::ContrastMaximizeOn || m == Message::ContrastMaximizeOff;
    EXPECT_EQ(silent, expected) << static_cast<int>(m);
  }
}

TEST(Catalogue, MouseMenuItems) {
  // Valid items run from 0 to `kMouseMenuItemCount` - 1; the values just outside give no message.
  EXPECT_FALSE(MouseMenuDescription(-1));
  EXPECT_FALSE(MouseMenuDescription(kMouseMenuItemCount));
  std::set<Message> seen;
  for (int item = 0; item < kMouseMenuItemCount; ++item) {
    const std::optional<Message> m = MouseMenuDescription(item);
    ASSERT_TRUE(m) << item;
    seen.insert(*m);
    EXPECT_EQ(MessageCoverage(*m), Coverage::AllLanguages);
  }
  // The set drops duplicates, so equal sizes prove that no two items share a description.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMouseMenuItemCount));
  EXPECT_EQ(LocalText(*MouseMenuDescription(0), 1),
            "Scan an image from the document camera, OCR the image, and read the OCR Output");
  EXPECT_EQ(LocalText(*MouseMenuDescription(4), 4), "Choisir la langue");
  EXPECT_EQ(LocalText(*MouseMenuDescription(12), 1), "Shutdown");
}

TEST(Catalogue, MouseMenuDescriptionsFitTheirLimit) {
  for (int item = 0; item < kMouseMenuItemCount; ++item) {
    for (const LanguageInfo& l : Languages()) {
      // The limit counts Windows-1252 bytes, not UTF-8 ones: "é" takes one byte here and two in
      // the catalogue's own text.
      const std::optional<std::string> bytes =
          ToWindows1252(LocalText(*MouseMenuDescription(item), l.bit));
      ASSERT_TRUE(bytes) << item << " " << l.bit;
      EXPECT_LE(bytes->size(), kMouseMenuDescriptionMaxBytes) << item << " " << l.bit;
      EXPECT_FALSE(bytes->empty()) << item << " " << l.bit;
    }
  }
}

TEST(Catalogue, KeyHelpNamesEveryKeyInOrderInEveryLanguage) {
  // The " - " after each name keeps "F1" from matching inside "F11 - " or "F12 - ".
  const char* keys[] = {"F1 - ", "F2 - ", "F3 - ", "F5 - ", "F6 - ", "F7 - ", "F8 - ", "F9 - ", "F11 - ",
                        "F12 - "};
  for (const LanguageInfo& l : Languages()) {
    const std::string help = LocalText(Message::KeyboardCommandsHelp, l.bit);
    std::size_t from = 0;
    for (const char* key : keys) {
      const std::size_t at = help.find(key, from);
      ASSERT_NE(at, std::string::npos) << l.englishName << " lacks " << key;
      // The next search starts behind this match, so a key that appears too early in the text is
      // not found and the order is checked along with the presence.
      from = at + 1;
    }
  }
  const std::string french = LocalText(Message::KeyboardCommandsHelp, 4);
  // `rfind` with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(french.rfind("Commandes clavier Pagora F1 - Numériser, OCR et lire le document F2 - "
                         "Mettre en pause ou reprendre la synthèse vocale",
                         0),
            0u);
  // Compares the tail, so nothing may follow the F12 entry, and F11 must come straight after F9.
  const std::string end = "F9 - Sélectionner la langue F11 - Aide F12 - Arrêt";
  EXPECT_EQ(french.substr(french.size() - end.size()), end);
  // For this message the fallback equals the English row, unlike LightLevel.
  EXPECT_EQ(LocalText(Message::KeyboardCommandsHelp, 2),
            LocalText(Message::KeyboardCommandsHelp, 1));
}

TEST(Catalogue, IndexedTables) {
  // F6 press order.
  const char* modes[] = {"Standard Mode On", "Straighten Columns On", "Neural Warp",
                         "Turbo Mode On"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LocalText(*OperatingModeName(i), 1), modes[i]);
  EXPECT_FALSE(OperatingModeName(4));
  EXPECT_FALSE(OperatingModeName(-1));

  // Edge masks: 0 and 13 have no text, each other mask its own.
  EXPECT_FALSE(EdgeWarning(0));
  // The mask adds up one bit per edge. The texts below show 2 as left and 10 = 8 + 2 as left and
  // bottom, so 8 is bottom; 5 = 4 + 1 is right and top. That makes 13 = 8 + 4 + 1 bottom, right
  // and top, the one combination without a text.
  EXPECT_FALSE(EdgeWarning(13));
  EXPECT_FALSE(EdgeWarning(16));
  EXPECT_FALSE(EdgeWarning(-1));
  std::set<Message> edges;
  for (int mask = 1; mask <= 15; ++mask)
    if (const auto m = EdgeWarning(mask)) edges.insert(*m);
  // Of the 15 masks only 13 has no message, so 14 different entries mean that no two masks share
  // one.
  EXPECT_EQ(edges.size(), 14u);
  EXPECT_EQ(LocalText(*EdgeWarning(10), 1), "left and bottom of document may be clipped");
  EXPECT_EQ(LocalText(*EdgeWarning(5), 1), "right and top of document may be clipped");
  EXPECT_EQ(LocalText(*EdgeWarning(2), 1024), "linkerzijde van het document kan worden geknipt");

  // Page source by `TWUVC`.
  EXPECT_EQ(CaptureSourceName(1), Message::TwainScanner);
  EXPECT_EQ(CaptureSourceName(0), Message::DocumentCamera);
  // Only 1 selects the scanner; a stray value such as 7 counts as the document camera.
  EXPECT_EQ(CaptureSourceName(7), Message::DocumentCamera);
  EXPECT_EQ(ReadFromSourcePrompt(1), Message::ReadFromScanner);
  EXPECT_EQ(ReadFromSourcePrompt(0), Message::ReadFromDocumentCamera);
}

TEST(Catalogue, EveryTextHasAWindows1252Form) {
  std::vector<int> values;
  for (const LanguageInfo& l : Languages()) values.push_back(l.bit);
  // Language 2 adds the fallback texts, which the eleven bits alone would not reach for messages
  // with a full set of rows.
  values.push_back(2);
  for (const Message m : AllMessages())
    for (const int language : values) {
      const std::string text = LocalText(m, language);
      const std::optional<std::string> bytes = ToWindows1252(text);
      ASSERT_TRUE(bytes) << static_cast<int>(m) << " " << language << ": " << text;
      // One byte per character: as many bytes as UTF-8 lead bytes.
      std::size_t characters = 0;
      // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them
      // and they are not counted. "Prêt" has 5 bytes but counts as 4 characters, and must convert
      // to 4 bytes.
      for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_EQ(bytes->size(), characters) << text;
    }
}

TEST(Catalogue, Windows1252Conversion) {
  EXPECT_EQ(ToWindows1252("Prêt"), std::string("Pr\xEA" "t"));
  EXPECT_EQ(ToWindows1252("Läs fra ø ß ã"), std::string("L\xE4s fra \xF8 \xDF \xE3"));
  // These characters sit in the range 0x80 to 0x9F, where the code page differs from Unicode
  // numbering: the euro sign is U+20AC but byte 0x80. Copying the low byte of the code point would
  // fail here.
  EXPECT_EQ(ToWindows1252("€ – — ‘ ’ Ÿ"), std::string("\x80 \x96 \x97 \x91 \x92 \x9F"));
  EXPECT_EQ(ToWindows1252(""), std::string());
  // The explicit length of 3 keeps the zero byte inside the text; without it the literal would end
  // after "a".
  EXPECT_EQ(ToWindows1252(std::string_view("a\0b", 3)), std::string("a\0b", 3));

  // Well-formed UTF-8 that has no byte in the code page. The conversion gives no result at all
  // rather than a substitute character.
  const std::string unrepresentable[] = {
      "ł",             // Latin Extended-A outside the code page
      "\xC2\x81",      // U+0081, a byte the code page leaves undefined
      "\xF0\x9F\x98\x80",  // outside the Basic Multilingual Plane
  };
  for (const std::string& s : unrepresentable) EXPECT_FALSE(ToWindows1252(s)) << s;

  // Bytes that are not valid UTF-8. The literal before "b" is split because b is a hexadecimal
  // digit and would otherwise be read as part of the escape.
  const std::string malformed[] = {
      "\xC3",              // truncated at the end
      "a\xC3" "b",         // bad continuation byte
      "\x80",              // stray continuation byte
      "\xC0\xAF",          // overlong "/"
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
  };
  for (const std::string& s : malformed) EXPECT_FALSE(ToWindows1252(s));
}

TEST(Catalogue, MessageOutsideTheEnumerationIsEmpty) {
  // `kMessageCount` is the first number past the last message. Numbers outside the range on either
  // side must give an empty text, not a read beyond the table.
  EXPECT_EQ(LocalText(static_cast<Message>(kMessageCount), 1), "");
  EXPECT_EQ(LocalText(static_cast<Message>(-1), 1), "");
}

}  // namespace
}  // namespace pagora
