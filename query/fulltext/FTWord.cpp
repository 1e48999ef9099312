// FTWord: the occurrences of one word as matches.
#include "fulltext/FTWord.hpp"

namespace {

class FTStringSearchMatches : public AllMatches
{
public:
  // The query position is taken when the iterator is built, not when matches are pulled, so the
  // order in which words are executed fixes the numbers that FTOrder compares.
  FTStringSearchMatches(const LocationInfo *location, const XMLCh *queryString, FTContext *ftcontext)
    : AllMatches(location), queryString_(queryString), queryPos_(ftcontext->queryPos++)
  {
    // Without a token store tokens_ stays null and the stream is empty from the first call.
    if(ftcontext->tokenStore.notNull()) tokens_ = ftcontext->tokenStore->findTokens(queryString);
  }

  virtual Match::Ptr next(DynamicContext *)
  {
    if(tokens_.isNull()) return Match::Ptr();
    TokenInfo::Ptr token = tokens_->next();
    if(token.isNull()) {
      // Releasing the stream makes later calls stop at the null test above.
      tokens_ = 0;
      return Match::Ptr();
    }
    Match::Ptr match = new Match();
    match->addStringInclude(queryString_, queryPos_, token);
    return match;
  }

private:
  const XMLCh *queryString_;
  unsigned int queryPos_;
  TokenStream::Ptr tokens_;
};

} // namespace

FTWord::FTWord(const XMLCh *queryString, XPath2MemoryManager *mm) : FTSelection(WORD, mm), queryString_(queryString)
{
}

FTSelection *FTWord::staticResolution(StaticContext *)
{
  return this;
}

FTSelection *FTWord::staticTyping(StaticContext *, StaticTyper *)
{
  src_.clear();
  return this;
}

FTSelection *FTWord::optimize(FTContext *, bool) const
{
  // There is nothing to expand, so the optimised tree shares this node; optimize() is const, hence
  // the cast.
  return const_cast<FTWord *>(this);
}

AllMatches::Ptr FTWord::execute(FTContext *ftcontext) const
{
  return new FTStringSearchMatches(this, queryString_, ftcontext);
}
