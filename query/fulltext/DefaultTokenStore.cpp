// DefaultTokenStore: building the word index and reading it.
#include "fulltext/DefaultTokenStore.hpp"

#include "context/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/UCANormalizer.hpp"

namespace {

// Reads one entry in place; the store outlives it.
class TokenEntryStream : public TokenStream
{
public:
  explicit TokenEntryStream(const DefaultTokenStore::TokenEntry &entry) : it_(entry.begin()), end_(entry.end()) {}

  virtual TokenInfo::Ptr next()
  {
    // The end is not stepped past, so further calls keep returning null.
    if(it_ == end_) return TokenInfo::Ptr();
    return *it_++;
  }

private:
  DefaultTokenStore::TokenEntry::const_iterator it_, end_;
};

} // namespace

DefaultTokenStore::DefaultTokenStore(const Node::Ptr &node, const Tokenizer *tokenizer, DynamicContext *context)
  : index_(73, true, context->getMemoryManager()), tokenCount_(0), mm_(context->getMemoryManager()),
    buffer_(1023)
{
  TokenStream::Ptr stream = tokenizer->tokenize(node, context);
  // Entries keep text order because tokens are appended as the tokenizer delivers them. For "The
  // cat the" the count is 3, but there are two entries, and that of "the" holds positions 0 and 2.
  for(TokenInfo::Ptr token = stream->next(); token.notNull(); token = stream->next()) {
    ++tokenCount_;
    normalize(token->getWord());
    TokenEntry *entry = index_.get(buffer_.getRawBuffer());
    if(entry == 0) {
      entry = new TokenEntry();
      // The table keeps the key's pointer, not a copy, and buffer_ is overwritten by the next
      // token, so the key must be the pooled string. The table adopts the entry and deletes it.
      index_.put(const_cast<XMLCh *>(mm_->getPooledString(buffer_.getRawBuffer())), entry);
    }
    entry->push_back(token);
  }
}

DefaultTokenStore::DefaultTokenStore(XPath2MemoryManager *mm) : index_(3, true, mm), tokenCount_(0), mm_(mm), buffer_(0)
{
}

void DefaultTokenStore::normalize(const XMLCh *word) const
{
  buffer_.reset();
  Normalizer::caseFoldAndRemoveDiacritics(word, buffer_);
}

TokenStream::Ptr DefaultTokenStore::findTokens(const XMLCh *word) const
{
  // The query word takes the same normalisation as the indexed ones, or the keys would not meet. A
  // word that does not occur gives a null stream, not an empty one.
  normalize(word);
  const TokenEntry *entry = index_.get(buffer_.getRawBuffer());
  if(entry == 0) return TokenStream::Ptr();
  return new TokenEntryStream(*entry);
}
