/*
 * Cuts page text into sentences and words through one helper, Token, which walks a private copy
 * from a saved position. The sentence steps set the current sentence, and NextWord then walks its
 * own copy of that. A counter of zero means that the matching copy has to be taken afresh.
 */
#include "speech/SentenceCursor.h"

namespace pagora::speech {
namespace {
constexpr std::string_view kSentenceDelimiters = ".!?\n";
constexpr std::string_view kWordDelimiters = " ";

std::string_view UpToZero(std::string_view text) {
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}
}  // namespace

void SentenceCursor::Reset() {
  sentenceCounter_ = 0;
  wordCounter_ = 0;
}

// Moves POSITION past only one closing delimiter; further ones are skipped at the start of the
// next call. "Hi. Yes!" gives "Hi" at 0 and leaves the position at 3, then gives " Yes" at 3.
std::optional<std::string> SentenceCursor::Token(const std::string& text, size_t& position,
                                                 std::string_view delimiters, size_t* at) {
  size_t begin = text.find_first_not_of(delimiters, position);
  if (begin == std::string::npos) {
    position = text.size();
    return std::nullopt;
  }
  size_t end = text.find_first_of(delimiters, begin);
  if (end == std::string::npos) end = text.size();
  position = end < text.size() ? end + 1 : end;
  if (at) *at = begin;
  return text.substr(begin, end - begin);
}

std::optional<std::string> SentenceCursor::NextSentence(std::string_view page) {
  page = UpToZero(page);
  wordCounter_ = 0;
  std::optional<std::string> sentence;
  size_t begin = 0;
  // A new page text starts at its own first sentence, not in the middle of
  // the copy of the page read before it.
  if (sentenceCounter_ == 0 || sentenceCopy_ != page) {
    sentenceCopy_.assign(page);
    sentencePosition_ = 0;
    sentence = Token(sentenceCopy_, sentencePosition_, kSentenceDelimiters, &begin);
    sentenceCounter_ = 1;
  } else {
    sentence = Token(sentenceCopy_, sentencePosition_, kSentenceDelimiters, &begin);
    ++sentenceCounter_;
  }
  if (!sentence) {
    // Wrap to the top of the page.
    sentenceCounter_ = 1;
    sentenceCopy_.assign(page);
    sentencePosition_ = 0;
    sentence = Token(sentenceCopy_, sentencePosition_, kSentenceDelimiters, &begin);
  }
  if (sentence) {
    current_ = *sentence;
    currentOffset_ = begin;
    currentPage_ = sentenceCopy_;
  }
  return sentence;
}

std::optional<std::string> SentenceCursor::NextSentenceOfGrowingPage(std::string_view page) {
  page = UpToZero(page);
  // The old copy must be an unchanged prefix of the new page, otherwise the saved position would
  // not fit the longer text.
  const bool grown = sentenceCounter_ > 0 && page.size() >= sentenceCopy_.size() &&
                     page.substr(0, sentenceCopy_.size()) == sentenceCopy_;
  if (!grown) return NextSentence(page);
  sentenceCopy_.assign(page);
  // Token moves its position to the end when it finds nothing, so a local one is stepped and
  // stored only on success.
  size_t position = sentencePosition_;
  size_t begin = 0;
  std::optional<std::string> sentence = Token(sentenceCopy_, position, kSentenceDelimiters, &begin);
  if (!sentence) return std::nullopt;  // the position stays for the next try
  sentencePosition_ = position;
  ++sentenceCounter_;
  wordCounter_ = 0;
  current_ = *sentence;
  currentOffset_ = begin;
  currentPage_ = sentenceCopy_;
  return sentence;
}

std::optional<std::string> SentenceCursor::NextWord() {
  if (wordCounter_ == 0) {
    wordCopy_.assign(current_, 0, kWordCopyCapacity - 1);
    wordPosition_ = 0;
  }
  ++wordCounter_;
  std::optional<std::string> word = Token(wordCopy_, wordPosition_, kWordDelimiters, &lastWordOffset_);
  // Zero makes the next call copy the current sentence again and begin at its first word.
  if (!word) wordCounter_ = 0;
  return word;
}

}  // namespace pagora::speech
