// make-help: writes one language's help document as a PDF at build time.
//
//   make-help --language BIT --source GUIDE.txt --output DIR/NAME.pdf
//
// The key list and the mouse-menu texts come from the catalogue, so what the
// program says aloud and what the help page shows can never drift apart; the
// guide file adds the title-page sentence and the short "getting started"
// steps. The document is viewed as a 240 dpi image by low-vision readers,
// hence the large type and plain one-column layout.
//
// Exit status 0 on success, 1 on a bad argument, an unreadable or incomplete
// guide file, or a PDF that could not be written (message on stderr).

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Catalogue.h"
#include "base/Language.h"

namespace {

struct Guide {
  QString about;        // what the program does, under the title
  QString mouseHeading;
  QString mouseIntro;
  QString startHeading;
  QStringList steps;
  QString docTitle;     // PDF metadata title
};

void Fail(const QString& text) {
  std::fprintf(stderr, "make-help: %s\n", text.toLocal8Bit().constData());
  std::exit(1);
}

// The guide file: "key: value" lines, "#" comments, blank lines ignored;
// "step:" may repeat and keeps its order.
Guide ReadGuide(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) Fail("cannot read " + path);
  Guide g;
  int lineNo = 0;
  while (!file.atEnd()) {
    ++lineNo;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) Fail(QStringLiteral("%1:%2: expected \"key: text\"").arg(path).arg(lineNo));
    const QString key = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    if (key == "title") g.docTitle = value;
    else if (key == "about") g.about = value;
    else if (key == "mouse") g.mouseHeading = value;
    else if (key == "mouse-intro") g.mouseIntro = value;
    else if (key == "start") g.startHeading = value;
    else if (key == "step") g.steps << value;
    else Fail(QStringLiteral("%1:%2: unknown key \"%3\"").arg(path).arg(lineNo).arg(key));
  }
  if (g.docTitle.isEmpty() || g.about.isEmpty() || g.mouseHeading.isEmpty() ||
      g.startHeading.isEmpty() || g.steps.isEmpty())
    Fail(path + ": needs title, about, mouse, start and at least one step");
  return g;
}

// The catalogue's key help is one spoken run: "HEADING F1 - text F2 - text
// ...". Splits it at each function-key name so every key gets its own line;
// the first element is the heading.
QStringList SplitKeyHelp(const QString& all) {
  static const QRegularExpression keyStart(QStringLiteral("\\s+(?=F\\d{1,2} - )"));
  QStringList parts = all.split(keyStart, Qt::SkipEmptyParts);
  for (QString& p : parts) p = p.trimmed();
  return parts;
}

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

QString BuildHtml(int language, const Guide& g) {
  const QStringList keys = SplitKeyHelp(QString::fromStdString(
      pagora::LocalText(pagora::Message::KeyboardCommandsHelp, language)));
  if (keys.size() < 2) Fail("the key help text has no keys");

  QString h;
  h += "<html><body>";
  // Title page.
  // Qt drops the top margin of a block at the top of a page, so an empty
  // block with a bottom margin (96-dpi pixels, as all rich-text margins)
  // sets the title a third of the way down.
  h += "<p style='font-size:22pt; margin-bottom:240px;'>&nbsp;</p>";
  h += "<p style='font-size:60pt; font-weight:bold;' align='center'>Pagora</p>";
  h += "<p style='font-size:26pt; margin-top:40px; page-break-after:always;' align='center'>" +
       Esc(g.about) + "</p>";

  // Keyboard commands, one key per line.
  h += "<p style='font-size:30pt; font-weight:bold; margin-bottom:24px;'>" + Esc(keys.front()) + "</p>";
  // The key name in bold so the eye finds it when scanning down the list.
  for (qsizetype i = 1; i < keys.size(); ++i) {
    const qsizetype dash = keys[i].indexOf(QStringLiteral(" - "));
    h += "<p style='font-size:22pt; margin-bottom:18px; line-height:115%;'><b>" +
         Esc(keys[i].left(dash)) + "</b>" + Esc(keys[i].mid(dash)) + "</p>";
  }

  // Mouse menu, in wheel order.
  h += "<p style='font-size:30pt; font-weight:bold; margin-top:40px; margin-bottom:24px; "
       "page-break-before:always;'>" + Esc(g.mouseHeading) + "</p>";
  if (!g.mouseIntro.isEmpty())
    h += "<p style='font-size:22pt; margin-bottom:18px; line-height:115%;'>" + Esc(g.mouseIntro) + "</p>";
  for (int item = 0; item < pagora::kMouseMenuItemCount; ++item) {
    const auto message = pagora::MouseMenuDescription(item);
    if (!message) continue;
    const QString text = QString::fromStdString(pagora::LocalText(*message, language));
    if (text.isEmpty()) continue;
    h += QStringLiteral("<p style='font-size:22pt; margin-bottom:18px; line-height:115%;'>%1. %2</p>")
             .arg(item + 1)
             .arg(Esc(text));
  }

  // Getting started.
  h += "<p style='font-size:30pt; font-weight:bold; margin-top:40px; margin-bottom:24px; "
       "page-break-before:always;'>" + Esc(g.startHeading) + "</p>";
  for (qsizetype i = 0; i < g.steps.size(); ++i)
    h += QStringLiteral("<p style='font-size:22pt; margin-bottom:18px; line-height:115%;'>%1. %2</p>")
             .arg(i + 1)
             .arg(Esc(g.steps[i]));
  h += "</body></html>";
  return h;
}

// A key or menu item split over two pages reads as two half-sentences to
// someone looking at one page image at a time, so a paragraph that would
// straddle a page break starts on the next page instead.
void KeepParagraphsOnOnePage(QTextDocument& doc) {
  const qreal pageHeight = doc.pageSize().height();
  QAbstractTextDocumentLayout* layout = doc.documentLayout();
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QRectF r = layout->blockBoundingRect(block);
    const int firstPage = int(r.top() / pageHeight);
    const int lastPage = int((r.bottom() - 1) / pageHeight);
    if (firstPage == lastPage || r.height() >= pageHeight / 2) continue;
    QTextBlockFormat f;
    f.setPageBreakPolicy(block.blockFormat().pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(block).mergeBlockFormat(f);
  }
}

}  // namespace

// Qt's note about a missing XDG_RUNTIME_DIR is noise in a build log; every
// other message still goes to stderr.
static void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietHandler);
  // A build step has no display: draw with the offscreen platform unless the
  // caller chose one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  const QStringList args = app.arguments();
  int language = 0;
  QString source, output;
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--language") language = args[i + 1].toInt();
    else if (args[i] == "--source") source = args[i + 1];
    else if (args[i] == "--output") output = args[i + 1];
    else Fail("unknown argument " + args[i]);
  }
  if (args.size() % 2 == 0 || source.isEmpty() || output.isEmpty())
    Fail("usage: make-help --language BIT --source GUIDE.txt --output FILE.pdf");
  if (!pagora::FindLanguage(language)) Fail(QStringLiteral("%1 is not a language bit").arg(language));
  // The program looks the file up by this name; a mismatch here would ship a
  // help document nobody can open.
  const QString expected = QString::fromUtf8(pagora::HelpDocumentName(language).data(),
                                             qsizetype(pagora::HelpDocumentName(language).size()));
  if (!output.endsWith('/' + expected) && output != expected)
    Fail("language " + QString::number(language) + " must be written to " + expected);

  const Guide guide = ReadGuide(source);

  // Write to a temporary name first so an interrupted build never leaves a
  // half-written document that looks up to date.
  const QString partial = output + ".part";
  {
    QPdfWriter writer(partial);
    writer.setResolution(300);
    writer.setTitle(guide.docTitle);
    writer.setCreator("Pagora");
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setPageSize(QSizeF(writer.width(), writer.height()));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(22);
    // No ligatures: "fi" stays two letters, so the text copied or extracted
    // from the document is the text that was written.
    font.setStyleStrategy(QFont::PreferNoShaping);
    doc.setDefaultFont(font);
    doc.setHtml(BuildHtml(language, guide));
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    // The layout counts frame margins in 96-dpi pixels and scales them to
    // the device itself: 20 mm all round.
    frame.setMargin(96.0 * 20 / 25.4);
    doc.rootFrame()->setFrameFormat(frame);
    KeepParagraphsOnOnePage(doc);
    doc.print(&writer);
  }
  if (QFile(partial).size() <= 0) {
    QFile::remove(partial);
    Fail("cannot write " + partial);
  }
  QFile::remove(output);
  if (!QFile::rename(partial, output)) Fail("cannot write " + output);
  return 0;
}
