// The engine's data resources: each is named by a kind and an identifier and
// is either built into the program or read whole from a file "tixN" of the
// data folder. Loaded on first use, shared by reference count.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace pagora::kocr {

// Values of the data files and the built-in table carry a two-byte mark that
// gives their byte order: "KO"/"iT" least significant byte first, "OK"/"Ti"
// most significant byte first.
enum class ByteOrder { kLittle, kBig };

class ResourceTable {
 public:
  // The folder the files are read from (empty: the current folder).
  void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

  // The bytes of resource (kind, id); empty when it is unknown, its file is
  // missing or unreadable. Each successful Acquire needs one Release.
  std::span<const uint8_t> Acquire(int kind, int id);
  void Release(int kind, int id);
  int References(int kind, int id) const;

  // File name of a file-backed resource, or nullptr for built-in/unknown.
  static const char* FileName(int kind, int id);

 private:
  struct Slot {
    int kind;
    int id;
    int refs = 0;
    std::vector<uint8_t> bytes;
  };
  Slot* Find(int kind, int id);
  const Slot* Find(int kind, int id) const;
  std::filesystem::path folder_;
  std::vector<Slot> slots_;
};

// The built-in table (kind 0, number 102): two tables of 4 x 32 bytes, each
// 4 rows of 16 16-bit values, after a two-byte mark.
struct BuiltinTable {
  std::array<std::array<uint16_t, 16>, 4> smoothing{};   // row 0 gaps across, row 1 gaps down
  std::array<std::array<uint16_t, 16>, 4> orientation{};  // thresholds of the upright test
};
// Decodes the table; 0 or kErrTableDamaged / kErrTableMissing.
int DecodeBuiltinTable(std::span<const uint8_t> bytes, BuiltinTable& out);
// The bytes of the built-in table as the program carries them.
std::span<const uint8_t> BuiltinTableBytes();

// One language data file, decoded.
struct LanguageData {
  uint16_t group = 0;
  uint32_t value = 0;
  std::vector<uint8_t> characters;           // N codes, 255 = empty slot
  std::array<int16_t, 256> position{};       // code -> list position or -1
  std::vector<int16_t> pairs;                // N x N entry numbers or -1
  struct Entry {
    uint16_t score;
    uint16_t second;
    uint8_t code;
    uint8_t value;
  };
  std::vector<Entry> entries;
  uint16_t largestSecond = 0;

  bool Allows(uint8_t code) const { return position[code] >= 0; }
  // The pair score of two characters (0 when the pair has no entry).
  int PairScore(uint8_t first, uint8_t second) const;
};

// Decodes a language data file; false when the mark, the group or any offset
// or count is wrong. requiredGroup: the group of the table row that chose the
// file; a file is accepted when its group holds all the row's group bits.
bool DecodeLanguageData(std::span<const uint8_t> bytes, uint16_t requiredGroup,
                        LanguageData& out);

// The language table: which group and resource a language bit selects.
struct LanguageRow {
  uint16_t bit;
  uint16_t group;
  uint16_t resource;
};
// The first row whose bit, masked with languages, equals the row's bit; null
// when none does.
const LanguageRow* FindLanguageRow(uint16_t languages);

}  // namespace pagora::kocr
