// DefaultTokenizer: one pass over a private copy of the text, cutting each
// word in place.
#include "fulltext/Tokenizer.hpp"

#include "context/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

// The word is borrowed from the memory manager's string pool, so a token stays valid after its
// stream has freed the text, as long as that manager lives.
class DefaultTokenInfo : public TokenInfo
{
public:
  DefaultTokenInfo(const XMLCh *word, unsigned int position, unsigned int sentence, unsigned int paragraph)
    : word_(word), position_(position), sentence_(sentence), paragraph_(paragraph)
  {
  }

  virtual const XMLCh *getWord() const { return word_; }
  virtual unsigned int getPosition() const { return position_; }
  virtual unsigned int getSentence() const { return sentence_; }
  virtual unsigned int getParagraph() const { return paragraph_; }

private:
  const XMLCh *word_;
  unsigned int position_, sentence_, paragraph_;
};

enum CharClass { WORD_CHAR, SEPARATOR, LINE_FEED, SENTENCE_END, END_OF_TEXT };

// Whatever is not listed belongs to a word, including hyphens and both halves of a surrogate pair.
// "well-known" is thus one word, while "don't" gives "don" and "t".
CharClass classOf(XMLCh c)
{
  switch(c) {
  case 0x00: return END_OF_TEXT;
  case 0x09: case 0x0D: case 0x20: case 0x22: case 0x27: case 0x2C: case 0x3B: case 0x60: return SEPARATOR;
  case 0x0A: return LINE_FEED;
  case 0x21: case 0x2E: case 0x3A: case 0x3F: return SENTENCE_END;
  default: return WORD_CHAR;
  }
}

class DefaultTokenStream : public TokenStream
{
public:
  DefaultTokenStream(const XMLCh *text, XPath2MemoryManager *mm)
    : tokenStart_(0), position_(0), sentence_(0), paragraph_(0), sentenceEnded_(false), mm_(mm)
  {
    // A null text is read as an empty one. The extra unit holds the terminating zero that stops
    // next().
    const unsigned int length = XPath2Utils::uintStrlen(text == 0 ? u"" : text);
    text_ = static_cast<XMLCh *>(mm->allocate((length + 1) * sizeof(XMLCh)));
    for(unsigned int i = 0; i < length; ++i) text_[i] = text[i];
    text_[length] = 0;
    current_ = text_;
  }
  virtual ~DefaultTokenStream() { mm_->deallocate(text_); }

  virtual TokenInfo::Ptr next()
  {
    for(;;) {
      TokenInfo::Ptr token;
      // The class is read before emit() overwrites this unit with zero, so the unit that ends a
      // word still counts below as a line feed or sentence end.
      const CharClass cls = classOf(*current_);
      if(cls == WORD_CHAR) {
        if(tokenStart_ == 0) {
          tokenStart_ = current_;
          sentenceEnded_ = false;
        }
      }
      else {
        if(tokenStart_ != 0) token = emit();
        // current_ stays on the terminator, so each later call returns null again.
        if(cls == END_OF_TEXT) return token;
        // A line feed starts a paragraph only if no word came since the last sentence end. In
        // "A.\n\nB" the first one raises paragraph_ and clears the flag, so the second does
        // nothing and B lies in paragraph 1.
        if(cls == LINE_FEED && sentenceEnded_) {
          ++paragraph_;
          sentenceEnded_ = false;
        }
        else if(cls == SENTENCE_END && !sentenceEnded_) {
          // This follows emit(), so the word before the mark keeps the old number. The flag makes
          // "Wait..." end one sentence, not three.
          ++sentence_;
          sentenceEnded_ = true;
        }
      }
      // The step must come before the return: the unit may now be the zero written by emit(),
      // which the next call would take for the end of the text.
      ++current_;
      if(token.notNull()) return token;
    }
  }

private:
  // The word from tokenStart_ to the code unit before current_.
  TokenInfo::Ptr emit()
  {
    *current_ = 0;
    TokenInfo::Ptr token = new DefaultTokenInfo(mm_->getPooledString(tokenStart_), position_, sentence_, paragraph_);
    // Positions run from 0 without gaps; DefaultTokenStore relies on this when it takes its token
    // count less one as the last position.
    ++position_;
    tokenStart_ = 0;
    return token;
  }

  XMLCh *text_;
  XMLCh *current_;
  XMLCh *tokenStart_;
  unsigned int position_, sentence_, paragraph_;
  bool sentenceEnded_;
  XPath2MemoryManager *mm_;
};

} // namespace

TokenStream::Ptr DefaultTokenizer::tokenize(const XMLCh *string, XPath2MemoryManager *mm) const
{
  return new DefaultTokenStream(string, mm);
}

TokenStream::Ptr DefaultTokenizer::tokenize(const Node::Ptr &node, DynamicContext *context) const
{
  return new DefaultTokenStream(node->dmStringValue(context), context->getMemoryManager());
}
