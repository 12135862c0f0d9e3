// Stepping through the page text by sentence and by word.
//
// Sentences are the runs of characters between ".", "!", "?" and line feed;
// a run of delimiters is one cut and the delimiters are not spoken, so a
// sentence after the first begins with the space that followed the previous
// delimiter. Words are the runs between single space characters. The sentence
// position and the word position are independent: reading words never moves
// the sentence position.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagora::speech {

class SentenceCursor {
 public:
  // Largest sentence the word position takes (longer ones are cut).
  static constexpr size_t kWordCopyCapacity = 64000;

  // Back to the first sentence and the first word (reading from the start).
  void Reset();

  // The next sentence of PAGE (8-bit text, ending at its first zero byte).
  // The first call after Reset, or after PAGE has changed, gives the first
  // sentence; after the last sentence it wraps to the first. Nothing when
  // the page has no sentence at all. The sentence becomes the current one
  // and the word position goes back to its first word.
  std::optional<std::string> NextSentence(std::string_view page);

  // The same for a page that is still growing: when PAGE begins with the
  // page the last sentence was taken from, the step goes on from there in
  // the longer page, and past its end gives nothing (instead of wrapping),
  // so that the caller can wait for more. Otherwise as NextSentence.
  std::optional<std::string> NextSentenceOfGrowingPage(std::string_view page);

  // The next word of the current sentence. Nothing when no word is left or
  // no sentence has been read yet; the call after that starts again at the
  // first word.
  std::optional<std::string> NextWord();

  const std::string& CurrentSentence() const { return current_; }
  // Where the current sentence begins in the page it was taken from, and the
  // page itself (for showing the place of a sentence or word being read).
  size_t CurrentSentenceOffset() const { return currentOffset_; }
  const std::string& CurrentSentencePage() const { return currentPage_; }
  // Where the word NextWord gave last begins in the current sentence.
  size_t LastWordOffset() const { return lastWordOffset_; }

 private:
  static std::optional<std::string> Token(const std::string& text, size_t& position,
                                          std::string_view delimiters, size_t* begin = nullptr);

  std::string sentenceCopy_;
  size_t sentencePosition_ = 0;
  int sentenceCounter_ = 0;
  std::string current_;
  size_t currentOffset_ = 0;
  std::string currentPage_;
  size_t lastWordOffset_ = 0;
  std::string wordCopy_;
  size_t wordPosition_ = 0;
  int wordCounter_ = 0;
};

}  // namespace pagora::speech
