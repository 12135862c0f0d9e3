/*
 * Turns a data item into a folder by testing candidate places on disk in a fixed order. PlaceOf
 * and InstalledPlace supply the candidates, Holds tests each one for its marker, and Inside
 * decides whether the build tree may be considered. FindDataPath feeds in the running program's
 * folder and the compiled-in build tree. Nothing is cached, so each call looks at the disk again,
 * and the folder returned need not exist.
 */
#include "base/DataPaths.h"

#include <string_view>
#include <system_error>

// The build defines these; a copy compiled without them finds its files
// beside it or in the usual installed places only.
#ifndef PAGORA_INSTALL_DATA_FROM_BIN
#define PAGORA_INSTALL_DATA_FROM_BIN "../share/pagora"
#endif
#ifndef PAGORA_INSTALL_MODULE_FROM_BIN
#define PAGORA_INSTALL_MODULE_FROM_BIN "../lib/pagora"
#endif
#ifndef PAGORA_BUILD_TREE
#define PAGORA_BUILD_TREE ""
#endif
#ifndef PAGORA_SOURCE_TREE
#define PAGORA_SOURCE_TREE ""
#endif

namespace pagora {
namespace fs = std::filesystem;
namespace {

struct Place {
  std::string_view beside;     // relative to the program's folder
  fs::path built;              // absolute, in the build or source tree
  std::string_view marker;     // a file the folder must hold ("": the folder itself)
};

Place PlaceOf(DataItem item, const fs::path& buildTree) {
  const fs::path source = PAGORA_SOURCE_TREE;
  switch (item) {
    case DataItem::Tessdata:
      return {"tessdata", buildTree / "src" / "app" / "tessdata", ""};
    case DataItem::KocrData:
      // Without a source tree the path stays empty, which Holds refuses; joining onto an empty
      // path would give the relative "data/kocr", looked up in the current directory.
      return {"kocr", source.empty() ? fs::path() : source / "data" / "kocr", "tix1"};
    case DataItem::Sounds:
      return {"sounds", buildTree / "sounds", "tick.wav"};
    case DataItem::HelpDocuments:
      return {".", buildTree / "src" / "app", "pagorahelp.pdf"};
    case DataItem::EditorComponent:
      return {".", buildTree / "src" / "app", "pagora-editor.so"};
    case DataItem::DewarpProgram:
      return {".", buildTree / "src" / "dewarp", "pagora-dewarp"};
  }
  return {};
}

fs::path InstalledPlace(DataItem item, const fs::path& programFolder) {
  switch (item) {
    case DataItem::Tessdata: return programFolder / PAGORA_INSTALL_DATA_FROM_BIN / "tessdata";
    case DataItem::KocrData: return programFolder / PAGORA_INSTALL_DATA_FROM_BIN / "kocr";
    case DataItem::Sounds: return programFolder / PAGORA_INSTALL_DATA_FROM_BIN / "sounds";
    case DataItem::HelpDocuments: return programFolder / PAGORA_INSTALL_DATA_FROM_BIN / "help";
    case DataItem::EditorComponent: return programFolder / PAGORA_INSTALL_MODULE_FROM_BIN;
    case DataItem::DewarpProgram: return programFolder;  // installed beside pagora
  }
  return {};
}

bool Holds(const fs::path& folder, std::string_view marker) {
  std::error_code ec;
  // An empty folder joined with a marker is the bare file name, which would match a file in the
  // current directory.
  if (folder.empty()) return false;
  if (marker.empty()) return fs::is_directory(folder, ec);
  return fs::is_regular_file(folder / marker, ec);
}

// Whether FOLDER lies inside TREE, both with links resolved.
bool Inside(const fs::path& folder, const fs::path& tree) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(tree, ec);
  if (ec || b.empty()) return false;
  // Compares whole path components, because a plain text prefix would place "/w/build2" inside
  // "/w/build". A folder equal to the tree counts as inside.
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

// "bin/./x/.." as "bin", without a trailing separator.
fs::path Tidy(const fs::path& p) {
  fs::path n = p.lexically_normal();
  // Normalising "/opt/p/bin/." leaves "/opt/p/bin/", whose file name is empty, so the parent step
  // drops the separator. The relative-path test leaves a bare "/" as it is.
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

}  // namespace

fs::path ProgramFileFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

fs::path FindDataPathFrom(DataItem item, const fs::path& programFolder, const fs::path& buildTree) {
  const Place place = PlaceOf(item, buildTree);
  const bool fromBuild = !buildTree.empty() && !programFolder.empty() && Inside(programFolder, buildTree);
  if (!programFolder.empty()) {
    const fs::path beside = Tidy(programFolder / place.beside);
    if (Holds(beside, place.marker)) return beside;
    const fs::path installed = Tidy(InstalledPlace(item, programFolder));
    if (Holds(installed, place.marker)) return installed;
  }
  if (fromBuild && Holds(place.built, place.marker)) return Tidy(place.built);
  // Nothing was found, so this path is returned untested apart from the check above. It can be
  // empty, as for KocrData without a source tree.
  if (fromBuild || programFolder.empty()) return Tidy(place.built);
  return Tidy(InstalledPlace(item, programFolder));
}

fs::path FindDataPath(DataItem item) {
  return FindDataPathFrom(item, ProgramFileFolder(), PAGORA_BUILD_TREE);
}

}  // namespace pagora
