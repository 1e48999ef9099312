// Tokenizer: splits text into words numbered by word position, sentence and
// paragraph. DefaultTokenizer is the one the engine uses: words are the
// maximal runs of code units other than a few ASCII separators and sentence
// marks; a sentence ends at a run of ! . : ?, and a paragraph at a line
// feed that follows a sentence end with no word between. Word texts are
// kept as written (the token store normalises) and interned in the memory
// manager's string pool.
#ifndef VINTREL_FULLTEXT_TOKENIZER_HPP
#define VINTREL_FULLTEXT_TOKENIZER_HPP

#include "fulltext/TokenInfo.hpp"
#include "items/Node.hpp"

class DynamicContext;
class XPath2MemoryManager;

class Tokenizer
{
public:
  virtual ~Tokenizer() {}

  // The stream works on its own copy of the text, made in `mm`.
  virtual TokenStream::Ptr tokenize(const XMLCh *string, XPath2MemoryManager *mm) const = 0;
  // The node's string value, copied in the context's memory manager.
  virtual TokenStream::Ptr tokenize(const Node::Ptr &node, DynamicContext *context) const = 0;

protected:
  Tokenizer() {}
  Tokenizer(const Tokenizer &) {}
  Tokenizer &operator=(const Tokenizer &) { return *this; }
};

class DefaultTokenizer : public Tokenizer
{
public:
  DefaultTokenizer() {}

  virtual TokenStream::Ptr tokenize(const XMLCh *string, XPath2MemoryManager *mm) const;
  virtual TokenStream::Ptr tokenize(const Node::Ptr &node, DynamicContext *context) const;
};

#endif
