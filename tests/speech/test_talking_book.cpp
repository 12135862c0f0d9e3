// The talking book with the real lame: a DAISY 2.02 book checked against the
// format's rules by a check of our own and read by Debian's daisy-player,
// and an MP3 folder book with its ID3v2.3 tags.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "speech/TalkingBook.h"

namespace pagora::speech {
namespace {
namespace fs = std::filesystem;

// Reads in binary, so MP3 bytes come back unchanged. A file that cannot be opened gives an empty
// string, which shows up as a failed search in the caller.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives each test a scratch folder with an empty "work" folder inside it. "book" is not created
// here: a test that wants the output folder to exist beforehand makes it itself.
class TalkingBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests apart, even when several test processes
    // run at once.
    dir_ = fs::temp_directory_path() /
           ("pagora-book-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that died before TearDown may have left a folder of this
    // name. Old files in "book" would change the outcome of the tests.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }

  TalkingBookRequest Request(BookKind kind, std::vector<std::string> pages) {
    TalkingBookRequest r;
    r.kind = kind;
    // The default title mixes UTF-8 with characters that XML must escape. Tests that look for the
    // title on a screen or in a tag replace it with plain ASCII.
    r.info = {"Caf\xC3\xA9 & <Books>", "en", "pagora-test-1", "2027-01-02"};
    r.pagesLatin1 = std::move(pages);
    r.workFolder = dir_ / "work";
    const char* path = std::getenv("PATH");
    r.pathList = path ? path : "/usr/bin";
    r.folder = dir_ / "book";
    return r;
  }
  fs::path dir_;
};

TEST(BookNames, AreZeroPaddedToOneWidthAndShort) {
  struct Case {
    int page, count;
    const char* stem;
  } cases[] = {{1, 1, "page001"}, {7, 120, "page007"}, {12, 1500, "page0012"}, {1500, 1500, "page1500"}};
  // The width is that of the page count, but at least three digits: 7 of 120 gives page007, while
  // 12 of 1500 gives page0012. One width makes names sort in page order.
  for (const Case& c : cases) EXPECT_EQ(BookFileStem(c.page, c.count), c.stem);
  // Ten digits after "page" make 14 characters. The 5 leaves room for an extension such as
  // ".smil", and 64 is the name limit that CheckDaisy202 applies.
  EXPECT_LE(BookFileStem(1, 2000000000).size() + 5, 64u);
  EXPECT_EQ(BookClock(0), "00:00:00");
  // 3725.6 s is 1 h 2 min 5.6 s, so this expects rounding to the nearest second, not cutting off.
  EXPECT_EQ(BookClock(3725.6), "01:02:06");
  EXPECT_EQ(BookLanguageOfVoice("en-us"), "en");
  EXPECT_EQ(BookLanguageOfVoice("pt-br"), "pt");
  EXPECT_EQ(BookLanguageOfVoice("nb"), "nb");
}

// The XML elements of a file, with their attributes, in document order.
struct Element {
  std::string name;
  std::string ns;  // the namespace URI
  std::map<std::string, std::string> attributes;
  // Character data seen after this element's start tag and before the next start tag, so it can
  // include text that follows the closing tag.
  std::string text;
};

// A missing attribute and an empty one both give an empty string, so callers can compare without
// checking first.
std::string Attr(const Element& e, const std::string& name) {
  const auto it = e.attributes.find(name);
  return it == e.attributes.end() ? std::string() : it->second;
}

// Flattens the document into its start tags; nesting is lost, and callers work from which element
// comes directly before or after another. The error string is written only on failure, so it must
// be empty on entry. Elements read before a syntax error are still returned.
std::vector<Element> ParseXml(const fs::path& file, std::string* error) {
  QFile f(QString::fromStdString(file.string()));
  std::vector<Element> out;
  if (!f.open(QIODevice::ReadOnly)) {
    *error = "cannot open " + file.string();
    return out;
  }
  QXmlStreamReader xml(&f);
  // The reader also reports its end after a syntax error, so malformed XML ends the loop and is
  // picked up by hasError below.
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      Element e;
      e.name = xml.name().toString().toStdString();
      e.ns = xml.namespaceUri().toString().toStdString();
      for (const QXmlStreamAttribute& a : xml.attributes())
        e.attributes[a.qualifiedName().toString().toStdString()] = a.value().toString().toStdString();
      out.push_back(e);
    } else if (xml.isCharacters() && !out.empty()) {
      out.back().text += xml.text().toString().toStdString();
    }
  }
  if (xml.hasError()) *error = file.string() + ": " + xml.errorString().toStdString();
  return out;
}

// Gives -1 for text of another form. The clip check relies on this: a bad begin is negative, and a
// bad end is not greater than a valid begin.
double ToSeconds(const std::string& npt) {  // "npt=12.345s"
  std::smatch m;
  static const std::regex re("npt=([0-9.]+)s");
  return std::regex_match(npt, m, re) ? std::stod(m[1]) : -1;
}

// "01:02:06" gives 3600 + 120 + 6 = 3726. Parts that cannot be read count as 0.
double ClockSeconds(const std::string& hms) {
  int h = 0, m = 0, s = 0;
  std::sscanf(hms.c_str(), "%d:%d:%d", &h, &m, &s);
  return h * 3600 + m * 60 + s;
}

// Measures the sound itself by decoding it, independently of the durations the book writer
// reports. A failed decode gives -1, which is far from a real page length and so fails the
// comparison.
double DecodedSeconds(const fs::path& mp3, const fs::path& wav) {
  const std::string command = "mpg123 -q -w '" + wav.string() + "' '" + mp3.string() + "'";
  if (std::system(command.c_str()) != 0) return -1;
  // 16-bit stereo 48 kHz after a 44-byte header.
  return double(fs::file_size(wav) - 44) / 4 / 48000;
}

// The rules of DAISY 2.02 that a book made of audio and headings must keep.
// Returns the problems found; empty when the book keeps them all.
std::vector<std::string> CheckDaisy202(const fs::path& book) {
  std::vector<std::string> problems;
  // Problems are collected instead of ending the check, so one run shows as many as possible. The
  // early returns are only where later steps would have nothing to read.
  auto problem = [&](std::string p) { problems.push_back(std::move(p)); };
  std::set<std::string> files;
  uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(book)) {
    const std::string name = e.path().filename().string();
    files.insert(name);
    bytes += fs::file_size(e.path());
    // File names: at most 64 characters of a-z, 0-9, "_", "-" and one dot.
    if (name.size() > 64 || !std::regex_match(name, std::regex("[a-z0-9_-]+\\.[a-z0-9]+")))
      problem("file name not allowed: " + name);
  }
  if (!files.count("ncc.html")) {
    problem("no ncc.html");
    return problems;
  }
  std::string error;
  const std::vector<Element> ncc = ParseXml(book / "ncc.html", &error);
  if (!error.empty()) problem(error);
  if (ncc.empty() || ncc.front().name != "html" ||
      ncc.front().ns != "http://www.w3.org/1999/xhtml")
    problem("ncc.html is not XHTML");
  // Keeps a list of values for each name, so that a repeated entry can be told from a single one.
  std::map<std::string, std::vector<std::string>> meta;
  for (const Element& e : ncc)
    if (e.name == "meta" && e.attributes.count("name")) meta[e.attributes.at("name")].push_back(e.attributes.at("content"));
  const char* required[] = {"dc:creator", "dc:date", "dc:format", "dc:identifier", "dc:language",
                            "dc:publisher", "dc:title", "ncc:charset", "ncc:depth", "ncc:files",
                            "ncc:footnotes", "ncc:maxPageNormal", "ncc:multimediaType",
                            "ncc:pageFront", "ncc:pageNormal", "ncc:pageSpecial", "ncc:prodNotes",
                            "ncc:setInfo", "ncc:sidebars", "ncc:tocItems", "ncc:totalTime"};
  bool metadataComplete = true;
  for (const char* name : required) {
    if (meta[name].size() != 1 || meta[name].front().empty()) {
      problem(std::string("metadata ") + name + " missing or repeated");
      metadataComplete = false;
    }
  }
  // The checks below take element 0 of these lists, which does not exist for a missing entry.
  if (!metadataComplete) return problems;
  if (meta["dc:format"][0] != "Daisy 2.02") problem("dc:format is not Daisy 2.02");
  if (!std::regex_match(meta["dc:date"][0], std::regex("\\d{4}-\\d{2}-\\d{2}"))) problem("dc:date not yyyy-mm-dd");
  if (!std::regex_match(meta["ncc:totalTime"][0], std::regex("\\d{2}:\\d{2}:\\d{2}"))) problem("ncc:totalTime not hh:mm:ss");
  if (std::stoul(meta["ncc:files"][0]) != files.size()) problem("ncc:files is not the number of files");
  // ncc:kByteSize is not in the required list, so its absence is handled here and read as 0. The
  // margin of 2 allows for rounding to whole kilobytes.
  if (std::abs(double(std::stol(meta["ncc:kByteSize"].empty() ? "0" : meta["ncc:kByteSize"][0])) - double(bytes) / 1024) > 2)
    problem("ncc:kByteSize is not the book's size");
  // The body: the first element an h1 of class "title"; every heading and
  // page number links to a par of a SMIL file whose text points back to it.
  std::vector<const Element*> items;
  for (size_t i = 0; i < ncc.size(); ++i) {
    const std::string& n = ncc[i].name;
    // The second character must be a digit from 1 to 6, which keeps out other two-letter names
    // such as "hr".
    const bool heading = n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
    const bool page = n == "span" && ncc[i].attributes.count("class") &&
                      ncc[i].attributes.at("class").rfind("page-", 0) == 0;
    if (heading || page) items.push_back(&ncc[i]);
  }
  if (items.empty() || items.front()->name != "h1" || items.front()->attributes.count("class") == 0 ||
      items.front()->attributes.at("class") != "title")
    problem("the first element of the body is not h1 class=\"title\"");
  if (std::to_string(items.size()) != meta["ncc:tocItems"][0]) problem("ncc:tocItems is not the number of items");
  double total = 0;
  std::vector<std::string> order;
  for (size_t i = 0; i < ncc.size(); ++i) {
    // The link's owner is taken from the element before it, so index 0 has none.
    if (ncc[i].name != "a" || i == 0) continue;
    const std::string href = ncc[i].attributes.count("href") ? ncc[i].attributes.at("href") : "";
    // In the flat list a heading or span that directly encloses a link is the entry just before
    // it. Its id is what the SMIL text must point back to.
    const std::string owner = ncc[i - 1].attributes.count("id") ? ncc[i - 1].attributes.at("id") : "";
    const size_t hash = href.find('#');
    if (hash == std::string::npos) {
      problem("link without a fragment: " + href);
      continue;
    }
    const std::string smil = href.substr(0, hash), par = href.substr(hash + 1);
    order.push_back(smil);
    if (!files.count(smil)) {
      problem("missing SMIL " + smil);
      continue;
    }
    std::string smilError;
    const std::vector<Element> s = ParseXml(book / smil, &smilError);
    if (!smilError.empty()) problem(smilError);
    bool parFound = false, formatOk = false;
    for (size_t k = 0; k < s.size(); ++k) {
      if (s[k].name == "meta" && Attr(s[k], "name") == "dc:format" && Attr(s[k], "content") == "Daisy 2.02")
        formatOk = true;
      if (s[k].name != "par" || Attr(s[k], "id") != par) continue;
      parFound = true;
      // Elements after this par and before the next one are taken as its contents, since the list
      // has no closing tags.
      for (size_t j = k + 1; j < s.size() && s[j].name != "par"; ++j) {
        if (s[j].name == "text" && Attr(s[j], "src") != "ncc.html#" + owner)
          problem(smil + ": its text does not point back to " + owner);
        if (s[j].name == "audio") {
          if (!files.count(Attr(s[j], "src"))) problem(smil + ": missing audio " + Attr(s[j], "src"));
          const double begin = ToSeconds(Attr(s[j], "clip-begin"));
          const double end = ToSeconds(Attr(s[j], "clip-end"));
          if (begin < 0 || end <= begin) problem(smil + ": bad clip");
          // Adds up the clips of the whole book, for comparison with ncc:totalTime after the loop.
          total += end - begin;
        }
      }
    }
    if (!parFound) problem(smil + ": no par " + par);
    if (!formatOk) problem(smil + ": dc:format is not Daisy 2.02");
  }
  // This is a plain string comparison, so zero padding matters: "page10" would sort before
  // "page2". Equal neighbours pass, so several links may lead into one SMIL file.
  if (!std::is_sorted(order.begin(), order.end())) problem("the SMIL files do not sort in reading order");
  // The stated time has whole seconds only, while the clips have fractions, hence the margin of
  // one second.
  if (std::abs(ClockSeconds(meta["ncc:totalTime"][0]) - total) > 1.0) problem("ncc:totalTime is not the sum of the clips");
  // Constant bit rate: lame marks a CBR file with an "Info" tag, a VBR one with "Xing".
  for (const std::string& f : files) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".mp3") continue;
    // Looks only near the start, where the tag sits, so the same letters occurring by chance in
    // later audio data do not count.
    const std::string head = Read(book / f).substr(0, 4096);
    if (head.find("Info") == std::string::npos || head.find("Xing") != std::string::npos)
      problem(f + " is not constant bit rate");
  }
  return problems;
}

TEST_F(TalkingBookTest, DaisyBookKeepsTheRulesAndItsClipsFitTheAudio) {
  int progressCalls = 0;
  // The second page holds only white space and a form feed. Pages are numbered after it is
  // dropped, so page002 is the third string here.
  TalkingBookRequest r = Request(BookKind::Daisy202, {"The first page of the book.", "  \n\f ",
                                                      "The second page, after a blank one.",
                                                      "The third page ends the book."});
  r.progress = [&](int page, int count) {
    ++progressCalls;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(page, progressCalls);
  };
  const TalkingBookResult result = WriteTalkingBook(r, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(progressCalls, 3);  // the blank page is left out
  ASSERT_EQ(result.pageSeconds.size(), 3u);
  const std::vector<std::string> problems = CheckDaisy202(dir_ / "book");
  for (const std::string& p : problems) ADD_FAILURE() << p;
  // The clip of a page is the length of its MP3.
  EXPECT_NEAR(DecodedSeconds(dir_ / "book" / "page002.mp3", dir_ / "p2.wav"), result.pageSeconds[1], 0.06);
  // The title's special characters are escaped, not lost.
  EXPECT_NE(Read(dir_ / "book" / "ncc.html").find("Caf\xC3\xA9 &amp; &lt;Books&gt;"), std::string::npos);
  // Intermediate files must be gone from the work folder once the book is finished.
  EXPECT_TRUE(fs::is_empty(dir_ / "work"));
}

TEST_F(TalkingBookTest, TheRuleCheckFindsABrokenBook) {
  ASSERT_TRUE(WriteTalkingBook(Request(BookKind::Daisy202, {"One page.", "Two pages."}), nullptr).ok);
  // The undamaged book must pass first, so that the problems found below come from the damage.
  ASSERT_TRUE(CheckDaisy202(dir_ / "book").empty());
  fs::remove(dir_ / "book" / "page002.smil");
  // The space and the capitals break the name rule. One file removed and one added leave the file
  // count as it was, so ncc:files does not report this damage.
  std::ofstream(dir_ / "book" / "Extra File.MP3") << "x";
  const std::vector<std::string> problems = CheckDaisy202(dir_ / "book");
  // Matches part of a message and ignores other problems, since one missing file may cause
  // several.
  auto has = [&](const std::string& what) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) { return p.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(has("missing SMIL page002.smil"));
  EXPECT_TRUE(has("file name not allowed"));
}

TEST_F(TalkingBookTest, DaisyPlayerListsTheBooksPages) {
  TalkingBookRequest r = Request(BookKind::Daisy202, {"Page one.", "Page two.", "Page three."});
  r.info.titleUtf8 = "Reading of today";
  ASSERT_TRUE(WriteTalkingBook(r, nullptr).ok);
  // daisy-player is a terminal program: it runs on a pseudo terminal, lists
  // the items as it reads the NCC (-v), and stops where it looks for a sound
  // card, which this machine has none of.
  fs::create_directories(dir_ / "home");
  // The delayed "q" asks the player to quit, and timeout ends it after 20 seconds if it does not.
  // HOME points into the scratch folder to keep the user's own settings out of the test.
  const std::string command = "cd '" + dir_.string() + "' && (sleep 3; printf q) | HOME='" +
                              (dir_ / "home").string() + "' TERM=xterm timeout 20 script -q -c \"daisy-player '" +
                              (dir_ / "book").string() + "' -i -n -T -v\" /dev/null > '" +
                              (dir_ / "screen.txt").string() + "' 2>&1";
  // The exit status is not used; the test judges only what reached the screen.
  std::system(command.c_str());
  const std::string screen = Read(dir_ / "screen.txt");
  // The first item carries the book's title instead of "Page 1", as DAISY wants a title heading
  // first.
  EXPECT_NE(screen.find("1 Reading of today"), std::string::npos) << screen;
  EXPECT_NE(screen.find("2 Page 2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("3 Page 3"), std::string::npos) << screen;
}

// The text of an ID3v2 frame written by lame with --id3v2-utf16.
std::string FrameText(const std::string& file, const std::string& id) {
  // Takes the first place where the id occurs. The ten bytes from there are the frame header: four
  // of id, four of size, two of flags.
  const size_t at = file.find(id);
  if (at == std::string::npos || at + 10 > file.size()) return "";
  // ID3v2.3 stores the frame size as a plain big-endian number, unlike the 7-bit groups of v2.4:
  // bytes 0, 0, 1, 2 mean 258. The casts to uint8_t keep bytes from 0x80 up from turning negative.
  const size_t size = (size_t(uint8_t(file[at + 4])) << 24) | (size_t(uint8_t(file[at + 5])) << 16) |
                      (size_t(uint8_t(file[at + 6])) << 8) | size_t(uint8_t(file[at + 7]));
  const std::string data = file.substr(at + 10, size);
  std::string text;
  if (!data.empty() && data[0] == 1) {  // UTF-16 with a byte order mark
    // Starts at 3 to skip the encoding byte and the two-byte order mark. The first byte of each
    // pair is kept, so this reads little-endian text: 4C 00 becomes "L".
    for (size_t i = 3; i + 1 < data.size(); i += 2)
      if (data[i] != 0 || data[i + 1] != 0) text += char(data[i]);  // the tests use ASCII
  } else {
    text = data.substr(1);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

TEST_F(TalkingBookTest, Mp3FolderBookHasNumberedTaggedFilesInPlayOrder) {
  TalkingBookRequest r = Request(BookKind::Mp3Folder, {"First.", "Second.", "Third."});
  // FrameText keeps one byte per character, so the title has to be ASCII here.
  r.info.titleUtf8 = "Letters";
  const TalkingBookResult result = WriteTalkingBook(r, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.files, (std::vector<std::string>{"page001.mp3", "page002.mp3", "page003.mp3"}));
  // Nothing but the three MP3 files may be in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "book"), fs::directory_iterator()), 3);
  for (int i = 1; i <= 3; ++i) {
    const std::string file = Read(dir_ / "book" / result.files[size_t(i - 1)]);
    ASSERT_GT(file.size(), 10u);
    EXPECT_EQ(file.substr(0, 4), std::string("ID3\x03", 4));  // ID3v2.3
    EXPECT_EQ(FrameText(file, "TIT2"), "Letters - " + std::to_string(i));
    EXPECT_EQ(FrameText(file, "TRCK"), std::to_string(i));
  }
}

TEST_F(TalkingBookTest, ABookNeverGoesIntoAFolderThatHoldsFiles) {
  fs::create_directories(dir_ / "book");
  std::ofstream(dir_ / "book" / "ncc.html") << "an older book";
  const TalkingBookResult full = WriteTalkingBook(Request(BookKind::Daisy202, {"Text."}), nullptr);
  EXPECT_FALSE(full.ok);
  // Checks the reason as well, so that a failure from some other cause does not pass for this
  // refusal.
  EXPECT_NE(full.error.find("not empty"), std::string::npos);
  // A refusal must also leave the older file's contents as they were.
  EXPECT_EQ(Read(dir_ / "book" / "ncc.html"), "an older book");
  const TalkingBookResult blank = WriteTalkingBook(Request(BookKind::Mp3Folder, {" ", ""}), nullptr);
  EXPECT_FALSE(blank.ok);
}

}  // namespace
}  // namespace pagora::speech
