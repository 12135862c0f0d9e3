// Where the program finds its files: beside it, in the installed layout
// relative to it, and in the build tree only when it runs from there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/DataPaths.h"

namespace fs = std::filesystem;
using pagora::DataItem;
using pagora::FindDataPathFrom;

namespace {

class DataPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pagora-data-paths-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Creates FILE (and its folders) under the temporary root.
  fs::path Touch(const fs::path& relative) {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }
  fs::path Folder(const fs::path& relative) {
    fs::create_directories(root_ / relative);
    return root_ / relative;
  }
  // Makes FOLDER count for an item: its marker file, or the folder itself.
  void Provide(const fs::path& folder, const char* marker) {
    if (*marker) Touch(folder / marker); else Folder(folder);
  }
  fs::path root_;
};

struct Item {
  DataItem item;
  const char* installed;  // under the prefix
  const char* marker;     // the file that makes the folder count ("" a folder)
  const char* built;      // under the build tree
};

// The installed layout as the build configures it (programs in bin).
const Item kItems[] = {
    {DataItem::Tessdata, PAGORA_TEST_DATADIR "/tessdata", "", "src/app/tessdata"},
    {DataItem::Sounds, PAGORA_TEST_DATADIR "/sounds", "tick.wav", "sounds"},
    {DataItem::HelpDocuments, PAGORA_TEST_DATADIR "/help", "pagorahelp.pdf", "src/app"},
    {DataItem::EditorComponent, PAGORA_TEST_MODULEDIR, "pagora-editor.so", "src/app"},
};

TEST_F(DataPathsTest, InstalledProgramFindsEachItemUnderItsPrefix) {
  const fs::path bin = Folder("prefix/bin");
  for (const Item& i : kItems) {
    Provide(fs::path("prefix") / i.installed, i.marker);
    EXPECT_EQ(FindDataPathFrom(i.item, bin, root_ / "build"), root_ / "prefix" / i.installed) << i.installed;
  }
  Touch(fs::path("prefix") / PAGORA_TEST_DATADIR / "kocr/tix1");
  EXPECT_EQ(FindDataPathFrom(DataItem::KocrData, bin, root_ / "build"),
            root_ / "prefix" / PAGORA_TEST_DATADIR / "kocr");
}

TEST_F(DataPathsTest, InstalledProgramNeverFallsBackToTheBuildTree) {
  // The build tree holds everything, the prefix nothing: a program outside
  // the build tree names its own installed places (for the messages).
  const fs::path bin = Folder("prefix/bin");
  for (const Item& i : kItems) {
    Provide(fs::path("build") / i.built, i.marker);
    EXPECT_EQ(FindDataPathFrom(i.item, bin, root_ / "build"), root_ / "prefix" / i.installed)
        << i.installed;
  }
}

TEST_F(DataPathsTest, ProgramInTheBuildTreeFallsBackToIt) {
  const fs::path bin = Folder("build/tests/app");
  for (const Item& i : kItems) {
    Provide(fs::path("build") / i.built, i.marker);
    EXPECT_EQ(FindDataPathFrom(i.item, bin, root_ / "build"), root_ / "build" / i.built) << i.built;
  }
}

TEST_F(DataPathsTest, ProgramInTheBuildTreeWithoutTheFilesNamesTheBuildPlace) {
  const fs::path bin = Folder("build/bench");
  EXPECT_EQ(FindDataPathFrom(DataItem::Sounds, bin, root_ / "build"), root_ / "build/sounds");
}

TEST_F(DataPathsTest, BesideTheProgramComesFirst) {
  // A program folder kept together (as the build lays it out) wins over an
  // installed copy of the same files.
  const fs::path bin = Folder("prefix/bin");
  Folder("prefix/bin/tessdata");
  Folder(fs::path("prefix") / PAGORA_TEST_DATADIR / "tessdata");
  Touch("prefix/bin/pagora-editor.so");
  Touch(fs::path("prefix") / PAGORA_TEST_MODULEDIR / "pagora-editor.so");
  EXPECT_EQ(FindDataPathFrom(DataItem::Tessdata, bin, {}), root_ / "prefix/bin/tessdata");
  EXPECT_EQ(FindDataPathFrom(DataItem::EditorComponent, bin, {}), root_ / "prefix/bin");
}

TEST_F(DataPathsTest, FolderWithoutItsMarkerFileDoesNotCount) {
  // An empty sounds folder beside the program (or a half-removed install)
  // must not hide the installed sounds.
  const fs::path bin = Folder("prefix/bin");
  Folder("prefix/bin/sounds");
  Touch(fs::path("prefix") / PAGORA_TEST_DATADIR / "sounds/tick.wav");
  EXPECT_EQ(FindDataPathFrom(DataItem::Sounds, bin, {}), root_ / "prefix" / PAGORA_TEST_DATADIR / "sounds");
}

TEST_F(DataPathsTest, BuildTreeReachedThroughALinkIsTheSameTree) {
  Folder("real-build/src/app/tessdata");
  Folder("real-build/tests/pipeline");
  fs::create_directory_symlink(root_ / "real-build", root_ / "build-link");
  EXPECT_EQ(FindDataPathFrom(DataItem::Tessdata, root_ / "build-link/tests/pipeline", root_ / "real-build"),
            root_ / "real-build/src/app/tessdata");
}

TEST_F(DataPathsTest, SiblingFolderWithTheBuildTreesNameAsPrefixIsOutsideIt) {
  // "build-other" starts with "build" but is not inside it.
  Folder("build/src/app/tessdata");
  const fs::path bin = Folder("build-other/bin");
  EXPECT_EQ(FindDataPathFrom(DataItem::Tessdata, bin, root_ / "build"),
            root_ / "build-other" / PAGORA_TEST_DATADIR / "tessdata");
}

}  // namespace
