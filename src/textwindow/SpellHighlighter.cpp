#include "textwindow/SpellHighlighter.h"

#include <QRegularExpression>

namespace pagora {

SpellHighlighter::SpellHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
  misspelt_.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  misspelt_.setUnderlineColor(Qt::red);
}

SpellHighlighter::~SpellHighlighter() = default;

void SpellHighlighter::SetDictionary(std::unique_ptr<SpellDictionary> dictionary) {
  dictionary_ = std::move(dictionary);
  rehighlight();
}

void SpellHighlighter::highlightBlock(const QString& text) {
  if (!dictionary_) return;
  // Letters, with inner apostrophes ("it's", "l'homme") and hyphens kept in
  // the word; numbers and words with digits are not checked.
  static const QRegularExpression word(QStringLiteral(R"((?<![\p{L}\p{N}])\p{L}+(?:['’\-]\p{L}+)*(?![\p{L}\p{N}]))"));
  for (auto it = word.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    if (!dictionary_->Check(match.captured())) {
      setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                misspelt_);
    }
  }
}

}  // namespace pagora
