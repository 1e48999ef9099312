// FTWord: the search for one word, made by the optimisation of a words
// selection. It executes as the stream of the word's occurrences in the
// searched node, one match per occurrence in text order, under the next
// query position.
#ifndef VINTREL_FULLTEXT_FTWORD_HPP
#define VINTREL_FULLTEXT_FTWORD_HPP

#include "fulltext/FTSelection.hpp"

class FTWord : public FTSelection
{
public:
  // Borrows `queryString`, an interned token text.
  FTWord(const XMLCh *queryString, XPath2MemoryManager *mm);

  const XMLCh *getQueryString() const { return queryString_; }

  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;

private:
  const XMLCh *queryString_;
};

#endif
