// The tokens of full-text matching and their sources. A token is one word of
// a text with its word position, sentence and paragraph number (all counted
// from 0 in text order); a token stream hands tokens out one at a time; a
// token store answers the occurrences of a word in one searched node.
// Tokens, streams and stores are reference-counted and live on the heap.
#ifndef VINTREL_FULLTEXT_TOKENINFO_HPP
#define VINTREL_FULLTEXT_TOKENINFO_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "runtime/ReferenceCounted.hpp"

class TokenInfo : public ReferenceCounted
{
public:
  typedef RefCountPointer<const TokenInfo> Ptr;

  virtual ~TokenInfo() {}

  // The word as written in the text.
  virtual const XMLCh *getWord() const = 0;
  virtual unsigned int getPosition() const = 0;
  virtual unsigned int getSentence() const = 0;
  virtual unsigned int getParagraph() const = 0;

protected:
  TokenInfo() {}
};

class TokenStream : public ReferenceCounted
{
public:
  typedef RefCountPointer<TokenStream> Ptr;

  virtual ~TokenStream() {}
  // The next token, or null at the end (and on every call after it).
  virtual TokenInfo::Ptr next() = 0;
};

class TokenStore : public ReferenceCounted
{
public:
  typedef RefCountPointer<const TokenStore> Ptr;

  virtual ~TokenStore() {}
  // The occurrences of `word` in text order, or null when there are none.
  virtual TokenStream::Ptr findTokens(const XMLCh *word) const = 0;
  virtual unsigned int getStartTokenPosition() const = 0;
  virtual unsigned int getEndTokenPosition() const = 0;
};

#endif
