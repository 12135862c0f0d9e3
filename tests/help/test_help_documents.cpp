// The help documents as the program opens them: beside the program, through
// the imaging kit at 240 dpi, with the language's own texts in them.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "acquire/imagingkit/ImagingKit.h"
#include "acquire/imagingkit/KitQt.h"
#include "base/Catalogue.h"
#include "base/Language.h"

namespace pagora {
// Failure messages name the language instead of dumping its bytes.
void PrintTo(const LanguageInfo& info, std::ostream* os) { *os << info.englishName; }
}  // namespace pagora

namespace {

using namespace pagora;

QString FromView(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString HelpPath(int bit) {
  return QStringLiteral(PAGORA_HELP_DIR "/") + FromView(HelpDocumentName(bit));
}

// Line breaks fall wherever the page width puts them, so texts are compared
// without any white space. (pdftotext runs with -raw, which keeps a hyphen
// at a line end instead of joining the word.)
QString Squeeze(QString s) {
  // Unicode spaces too: the French guide keeps a no-break space before ":".
  static const QRegularExpression space(QStringLiteral("\\s+"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  return s.remove(space);
}

QString PdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                        QStringLiteral("UTF-8"), path, QStringLiteral("-")});
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The "about:" sentence of the language's guide source.
QString GuideAbout(int bit) {
  QString name = FromView(HelpDocumentName(bit));
  name.replace(QStringLiteral(".pdf"), QStringLiteral(".txt"));
  QFile f(QStringLiteral(PAGORA_HELP_SOURCES "/") + name);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(QStringLiteral("about:"))) return line.mid(6).trimmed();
  }
  return {};
}

// Heights, in pixel rows, of the bands of rows that hold ink: one band per
// line of type on a one-column page.
std::vector<int> InkBandHeights(const QImage& page) {
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  std::vector<int> bands;
  int run = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    const bool ink = std::any_of(row, row + grey.width(), [](uchar v) { return v < 128; });
    if (ink) {
      ++run;
    } else if (run) {
      bands.push_back(run);
      run = 0;
    }
  }
  if (run) bands.push_back(run);
  return bands;
}

class HelpDocument : public ::testing::TestWithParam<LanguageInfo> {};

TEST_P(HelpDocument, OpensAtProgramResolutionWithLargeTypeOnEveryPage) {
  const int bit = GetParam().bit;
  const QString path = HelpPath(bit);
  ASSERT_TRUE(QFile::exists(path)) << path.toStdString();

  kit::ImgHandle img = kit::ImgOpenFile(path.toStdString(), 24, 240);
  ASSERT_TRUE(img) << kit::ImgLastErrorText();
  const int pages = kit::ImgPageCount(img.get());
  ASSERT_GT(pages, 0);
  for (int page = 0; page < pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    if (page > 0) {
      ASSERT_TRUE(kit::ImgSetPage(img.get(), page));
    }
    const kit::ImageInfo info = kit::ImgInfo(img.get());
    EXPECT_EQ(info.bitCount, 24);
    EXPECT_NEAR(info.width, 1984, 2);  // A4 at 240 dpi
    EXPECT_NEAR(info.height, 2806, 2);

    // At 240 dpi a line of 22-point type is about 60 pixel rows from
    // ascender to descender; 10-point type would be under 30. The median
    // band leaves out the small page number.
    std::vector<int> bands = InkBandHeights(kit::ImgToQImage(img.get()));
    ASSERT_GE(bands.size(), 2u) << "blank page";
    std::nth_element(bands.begin(), bands.begin() + bands.size() / 2, bands.end());
    EXPECT_GE(bands[bands.size() / 2], 45);
  }
}

TEST_P(HelpDocument, HoldsTheLanguagesOwnTexts) {
  const int bit = GetParam().bit;
  const QString text = Squeeze(PdfText(HelpPath(bit)));
  ASSERT_FALSE(text.isEmpty()) << "pdftotext gave nothing for " << HelpPath(bit).toStdString();

  // The catalogue's key help: "HEADING F1 - text F2 - text ...".
  const QString keys = QString::fromStdString(LocalText(Message::KeyboardCommandsHelp, bit));
  const qsizetype f1 = keys.indexOf(QStringLiteral(" F1 - "));
  const qsizetype f2 = keys.indexOf(QStringLiteral(" F2 - "));
  ASSERT_GT(f1, 0);
  ASSERT_GT(f2, f1);
  const QString heading = keys.left(f1);
  const QString f1Line = keys.mid(f1 + 1, f2 - f1 - 1);

  EXPECT_TRUE(text.startsWith(QStringLiteral("Pagora"))) << "title page";
  EXPECT_TRUE(text.contains(Squeeze(GuideAbout(bit)))) << "what the program does";
  EXPECT_TRUE(text.contains(Squeeze(heading))) << heading.toStdString();
  EXPECT_TRUE(text.contains(Squeeze(f1Line))) << f1Line.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("F12-"))) << "last key";
  for (int item = 0; item < kMouseMenuItemCount; ++item) {
    const QString d = QString::fromStdString(LocalText(*MouseMenuDescription(item), bit));
    EXPECT_TRUE(text.contains(Squeeze(d))) << "mouse item " << item << ": " << d.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, HelpDocument, ::testing::ValuesIn(Languages().begin(),
                                                                         Languages().end()),
                         [](const auto& info) { return std::string(info.param.englishName); });

// The build tool refuses what would ship a broken or unfindable document,
// and leaves no file behind when it does.
TEST(MakeHelp, RefusesBadInputWithoutWritingAFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString good = QStringLiteral(PAGORA_HELP_SOURCES "/frnchhelp.txt");
  const QString incomplete = dir.filePath(QStringLiteral("incomplete.txt"));
  {
    QFile f(incomplete);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("title: T\nabout: A\nmouse: M\nstart: S\n");  // no step
  }
  const QString unknownKey = dir.filePath(QStringLiteral("unknown.txt"));
  {
    QFile f(unknownKey);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("title: T\nabout: A\nmouse: M\nstart: S\nstep: one\ncolour: red\n");
  }
  struct Case {
    const char* what;
    QString language, source, output;
  };
  const Case cases[] = {
      {"name of another language", "4", good, dir.filePath("germhelp.pdf")},
      {"not a language bit", "3", good, dir.filePath("pagorahelp.pdf")},
      {"missing guide", "4", dir.filePath("none.txt"), dir.filePath("frnchhelp.pdf")},
      {"guide without steps", "4", incomplete, dir.filePath("frnchhelp.pdf")},
      {"unknown guide key", "4", unknownKey, dir.filePath("frnchhelp.pdf")},
      {"folder that does not exist", "4", good, dir.filePath("no/such/frnchhelp.pdf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess p;
    p.start(QStringLiteral(PAGORA_MAKE_HELP),
            {"--language", c.language, "--source", c.source, "--output", c.output});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(c.output));
    EXPECT_FALSE(QFile::exists(c.output + ".part"));
  }

  // The same tool with good input does write the document.
  QProcess p;
  const QString out = dir.filePath(QStringLiteral("frnchhelp.pdf"));
  p.start(QStringLiteral(PAGORA_MAKE_HELP), {"--language", "4", "--source", good, "--output", out});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(QFile::exists(out));
}

}  // namespace
