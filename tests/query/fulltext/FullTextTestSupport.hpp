// The harness of the full-text tests: searched nodes, a leaf expression
// that yields given items, tokens and matches made by hand, a selection that
// yields given matches, and the printing of match streams.
#ifndef TESTS_QUERY_FULLTEXT_FULLTEXTTESTSUPPORT_HPP
#define TESTS_QUERY_FULLTEXT_FULLTEXTTESTSUPPORT_HPP

#include "../ast/AstTestSupport.hpp"

#include <list>
#include "FullTextNodes.hpp"

#include "fulltext/DefaultTokenStore.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTDistance.hpp"
#include "fulltext/FTLogical.hpp"
#include "fulltext/FTPositional.hpp"
#include "fulltext/FTWord.hpp"
#include "fulltext/FTWords.hpp"
#include "fulltext/Tokenizer.hpp"
#include "items/ATDecimalOrDerived.hpp"

namespace fttest {

using namespace asttest;

// Yields the given items, which the fixture keeps (expression nodes are
// never destroyed, so they hold no counted references); typed as any
// number of items.
class ItemsExpr : public TestLeaf
{
public:
  ItemsExpr(const std::vector<Item::Ptr> &items, XPath2MemoryManager *mm) : TestLeaf(mm), items_(items) {}

  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    src_.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
    return this;
  }
  Result createResult(DynamicContext *context, int) const override
  {
    Sequence s(context->getMemoryManager());
    for(const Item::Ptr &i : items_) s.addItem(i);
    return s;
  }

private:
  const std::vector<Item::Ptr> &items_;
};

class HandToken : public TokenInfo
{
public:
  HandToken(unsigned p, unsigned s, unsigned g) : p_(p), s_(s), g_(g) {}
  const XMLCh *getWord() const override { return u"w"; }
  unsigned int getPosition() const override { return p_; }
  unsigned int getSentence() const override { return s_; }
  unsigned int getParagraph() const override { return g_; }

private:
  unsigned p_, s_, g_;
};

// One string match at word position p (sentence s, paragraph g) under
// query position q.
struct Hand {
  unsigned p, q, s, g;
};

// A selection whose execution yields the given matches, which the fixture
// keeps.
class FixedSelection : public FTSelection
{
public:
  FixedSelection(const std::vector<Match::Ptr> &matches, XPath2MemoryManager *mm)
    : FTSelection(WORDS, mm), matches_(matches)
  {
  }
  FTSelection *staticResolution(StaticContext *) override { return this; }
  FTSelection *staticTyping(StaticContext *, StaticTyper *) override { return this; }
  FTSelection *optimize(FTContext *, bool) const override { return const_cast<FixedSelection *>(this); }
  AllMatches::Ptr execute(FTContext *) const override
  {
    class Stream : public AllMatches
    {
    public:
      explicit Stream(const std::vector<Match::Ptr> &m) : AllMatches(nullptr), m_(m), i_(0) {}
      Match::Ptr next(DynamicContext *) override { return i_ < m_.size() ? m_[i_++] : Match::Ptr(); }

    private:
      std::vector<Match::Ptr> m_;
      size_t i_;
    };
    return new Stream(matches_);
  }

private:
  const std::vector<Match::Ptr> &matches_;
};

class FullTextTest : public AstTest
{
protected:
  // The items go before the context whose memory their documents use.
  void TearDown() override
  {
    held_.clear();
    heldMatches_.clear();
    AstTest::TearDown();
  }

  Node::Ptr node(const XMLCh *text) { return textNode(text, dc()); }

  ASTNode *empty() { return seq({}); }
  ASTNode *items(std::initializer_list<Item::Ptr> list)
  {
    held_.emplace_back(list);
    return new(mm) ItemsExpr(held_.back(), mm);
  }
  FTSelection *words(ASTNode *expr, FTWords::FTAnyallOption option = FTWords::ANY)
  {
    return new(mm) FTWords(expr, option, mm);
  }
  FTSelection *words(const XMLCh *s, FTWords::FTAnyallOption option = FTWords::ANY) { return words(str(s), option); }
  FTSelection *word(const XMLCh *s) { return new(mm) FTWord(mm->getPooledString(s), mm); }

  static Match::Ptr match(std::initializer_list<Hand> includes, std::initializer_list<Hand> excludes = {})
  {
    Match::Ptr m = new Match();
    for(const Hand &h : includes) m->addStringInclude(u"w", h.q, new HandToken(h.p, h.s, h.g));
    for(const Hand &h : excludes) m->addStringExclude(u"w", h.q, new HandToken(h.p, h.s, h.g));
    return m;
  }
  FTSelection *fixed(std::initializer_list<Match::Ptr> matches)
  {
    heldMatches_.emplace_back(matches);
    return new(mm) FixedSelection(heldMatches_.back(), mm);
  }

  // "word@position" of a string match, q and the query position when
  // `withQuery`, ^ and $ for the anchors.
  static std::string describe(const StringMatch &s, bool withQuery)
  {
    std::string out = narrow(s.queryString) + "@" + std::to_string(s.tokenInfo->getPosition());
    if(withQuery) out += "q" + std::to_string(s.queryPos);
    if(s.startAnchor) out += "^";
    if(s.endAnchor) out += "$";
    return out;
  }
  // A match as its includes, then " / " and its excludes when it has any.
  static std::string describe(const Match::Ptr &m, bool withQuery = false)
  {
    std::string out;
    for(const StringMatch &s : m->getStringIncludes()) out += (out.empty() ? "" : " ") + describe(s, withQuery);
    if(!m->getStringExcludes().empty()) {
      out += " /";
      for(const StringMatch &s : m->getStringExcludes()) out += " " + describe(s, withQuery);
    }
    return out;
  }

  // Every match of the selection over a node of `text`, each in brackets;
  // "none" when it optimises to nothing. The stream must answer null twice
  // at its end.
  std::string matches(const FTSelection *selection, const XMLCh *text, bool withQuery = false)
  {
    DefaultTokenizer tokenizer;
    TokenStore::Ptr store = new DefaultTokenStore(node(text), &tokenizer, dc());
    FTContext ftcontext(&tokenizer, store, dc());
    const FTSelection *optimized = selection->optimize(&ftcontext, true);
    if(optimized == nullptr) return "none";
    AllMatches::Ptr stream = optimized->execute(&ftcontext);
    std::string out;
    for(Match::Ptr m = stream->next(dc()); m.notNull(); m = stream->next(dc())) out += "[" + describe(m, withQuery) + "]";
    EXPECT_TRUE(stream->next(dc()).isNull()) << "stream answered again after its end";
    return out;
  }

  // The ftcontains over the items, resolved and typed (with the static
  // context or without one), then evaluated: "true", "false" or the error.
  std::u16string contains(ASTNode *argument, FTSelection *selection, bool withContext = true)
  {
    ASTNode *e = new(mm) FTContains(argument, selection, nullptr, mm);
    try {
      e = e->staticResolution(ctx.get());
      e = e->staticTyping(withContext ? ctx.get() : nullptr, nullptr);
      return eval(e);
    }
    catch(const XQException &ex) {
      return ex.getError();
    }
  }
  // The same over one node of `text`.
  std::u16string contains(const XMLCh *text, FTSelection *selection, bool withContext = true)
  {
    return contains(items({node(text)}), selection, withContext);
  }

private:
  std::list<std::vector<Item::Ptr> > held_;
  std::list<std::vector<Match::Ptr> > heldMatches_;
};

} // namespace fttest

#endif
