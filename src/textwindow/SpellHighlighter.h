// Marks the words the current dictionary does not know with the spelling
// underline. Without a dictionary nothing is marked.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <memory>

#include "textwindow/SpellDictionary.h"

namespace pagora {

class SpellHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit SpellHighlighter(QTextDocument* document);
  ~SpellHighlighter() override;

  // Takes over DICTIONARY (null: mark nothing) and marks the text anew.
  void SetDictionary(std::unique_ptr<SpellDictionary> dictionary);
  const SpellDictionary* Dictionary() const { return dictionary_.get(); }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  std::unique_ptr<SpellDictionary> dictionary_;
  QTextCharFormat misspelt_;
};

}  // namespace pagora
