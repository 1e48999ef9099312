// DefaultTokenStore: the index of one searched node. The node's string value
// is tokenised once and every token filed under its word in canonical
// decomposition, without diacritics and case-folded, so that a word search
// is one normalisation and one hash look-up and matching is insensitive to
// case and diacritics. The occurrences of a word come back in text order.
#ifndef VINTREL_FULLTEXT_DEFAULTTOKENSTORE_HPP
#define VINTREL_FULLTEXT_DEFAULTTOKENSTORE_HPP

#include <vector>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/RefHashTableOf.hpp>

#include "fulltext/Tokenizer.hpp"

class DefaultTokenStore : public TokenStore
{
public:
  // The node's tokens, read with `tokenizer` in `context`.
  DefaultTokenStore(const Node::Ptr &node, const Tokenizer *tokenizer, DynamicContext *context);
  // A store without tokens.
  explicit DefaultTokenStore(XPath2MemoryManager *mm);

  virtual TokenStream::Ptr findTokens(const XMLCh *word) const;
  virtual unsigned int getStartTokenPosition() const { return 0; }
  // The last token's position; 0xFFFFFFFF for a store without tokens.
  virtual unsigned int getEndTokenPosition() const { return tokenCount_ - 1; }

  // Every occurrence of one normalised word, in text order.
  class TokenEntry : public std::vector<TokenInfo::Ptr>
  {
  };

private:
  // Leaves the normalised form of `word` in buffer_.
  void normalize(const XMLCh *word) const;

  xercesc::RefHashTableOf<TokenEntry> index_;
  unsigned int tokenCount_;
  XPath2MemoryManager *mm_;
  mutable xercesc::XMLBuffer buffer_;
};

#endif
