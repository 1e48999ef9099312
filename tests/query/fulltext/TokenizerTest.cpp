// The default tokenizer's numbering of words, sentences and paragraphs, and
// the token store's normalised index.
#include "FullTextTestSupport.hpp"

using namespace fttest;

namespace {

class TokenizerTest : public FullTextTest
{
protected:
  // "word(position,sentence,paragraph)" of every token; the stream must
  // answer null again after its end.
  std::string tokens(const XMLCh *text)
  {
    DefaultTokenizer tokenizer;
    TokenStream::Ptr stream = tokenizer.tokenize(text, mm);
    std::string out;
    for(TokenInfo::Ptr t = stream->next(); t.notNull(); t = stream->next())
      out += (out.empty() ? "" : " ") + narrow(t->getWord()) + "(" + std::to_string(t->getPosition()) + "," +
             std::to_string(t->getSentence()) + "," + std::to_string(t->getParagraph()) + ")";
    EXPECT_TRUE(stream->next().isNull());
    return out;
  }

  // The positions of the occurrences of `word` in a store over `text`;
  // "null" when the store has none.
  std::string occurrences(const TokenStore::Ptr &store, const XMLCh *word)
  {
    // A word without occurrences gives a null stream, not an empty one, so this test must come
    // before the first next().
    TokenStream::Ptr s = store->findTokens(word);
    if(s.isNull()) return "null";
    std::string out;
    for(TokenInfo::Ptr t = s->next(); t.notNull(); t = s->next())
      out += (out.empty() ? "" : " ") + std::to_string(t->getPosition());
    return out;
  }
  TokenStore::Ptr store(const XMLCh *text)
  {
    // The store receives the tokenizer's address and is used after this method returns, so the
    // tokenizer must outlive the call.
    static DefaultTokenizer tokenizer;
    return new DefaultTokenStore(node(text), &tokenizer, dc());
  }
};

// Sentence numbers run on across paragraphs. A run of end marks counts once, and one before the
// first word already moves it to sentence 1. A line break opens a paragraph only after a sentence
// end: "one.\ntwo" has two paragraphs, "one\n\ntwo" has one. The no-break space and the
// ideographic full stop separate nothing, and print as '?'.
TEST_F(TokenizerTest, NumbersWordsSentencesAndParagraphs)
{
  struct Case {
    const XMLCh *text;
    const char *expected;
  } cases[] = {
    {u"Hello world. New line!\n\nNext para",
     "Hello(0,0,0) world(1,0,0) New(2,1,0) line(3,1,0) Next(4,2,1) para(5,2,1)"},
    {u"3.14", "3(0,0,0) 14(1,1,0)"},
    {u"full-text and (word)", "full-text(0,0,0) and(1,0,0) (word)(2,0,0)"},
    {u"a\u00A0b c\u3002d", "a?b(0,0,0) c?d(1,0,0)"},
    {u"why?! yes...", "why(0,0,0) yes(1,1,0)"},
    {u"one\n\ntwo", "one(0,0,0) two(1,0,0)"},
    {u"one.\ntwo", "one(0,0,0) two(1,1,1)"},
    {u"one.\n\n\ntwo", "one(0,0,0) two(1,1,1)"},
    {u".first", "first(0,1,0)"},
    {u"a\tb\rc\"d'e,f;g`h", "a(0,0,0) b(1,0,0) c(2,0,0) d(3,0,0) e(4,0,0) f(5,0,0) g(6,0,0) h(7,0,0)"},
    {u"last", "last(0,0,0)"},
    {u" \t,;\"'` ", ""},
    {u"", ""},
  };
  for(const Case &c : cases) EXPECT_EQ(c.expected, tokens(c.text)) << narrow(c.text);
}

TEST_F(TokenizerTest, WorksOnItsOwnCopy)
{
  const XMLCh text[] = u"a b";
  DefaultTokenizer tokenizer;
  TokenStream::Ptr stream = tokenizer.tokenize(text, mm);
  while(stream->next().notNull()) {
  }
  // The stream has been drained by now, so any terminator written into the caller's text while
  // cutting words would show here.
  EXPECT_EQ(std::u16string(u"a b"), text);
}

TEST_F(TokenizerTest, StoreIgnoresCaseAndDiacritics)
{
  TokenStore::Ptr s = store(u"RÉSUMÉ, then Résumé and resume; re\u0301sume\u0301 again");
  // Both spellings of the accented letter match, the single character and the letter followed by a
  // combining accent; "then" and "and" take positions 1 and 3.
  EXPECT_EQ("0 2 4 5", occurrences(s, u"resume"));
  // The search word is normalised too.
  EXPECT_EQ(occurrences(s, u"resume"), occurrences(s, u"RÉSUMÉ"));
  EXPECT_EQ("1", occurrences(s, u"THEN"));
}

TEST_F(TokenizerTest, StoreLookUps)
{
  TokenStore::Ptr s = store(u"a b a");
  EXPECT_EQ(0u, s->getStartTokenPosition());
  // The end is the position of the last token, not one past it.
  EXPECT_EQ(2u, s->getEndTokenPosition());
  // The index holds single words, so a phrase is not found even where its words are neighbours.
  EXPECT_EQ("null", occurrences(s, u"a b"));
  EXPECT_EQ("null", occurrences(s, u"c"));
  EXPECT_EQ("null", occurrences(s, u""));
  // Two searches are independent streams.
  TokenStream::Ptr first = s->findTokens(u"a"), second = s->findTokens(u"a");
  // The reads are interleaved on purpose: a cursor shared through the store would make the second
  // stream start at 2.
  EXPECT_EQ(0u, first->next()->getPosition());
  EXPECT_EQ(0u, second->next()->getPosition());
  EXPECT_EQ(2u, first->next()->getPosition());
  EXPECT_TRUE(first->next().isNull());
  EXPECT_TRUE(first->next().isNull());

  for(const TokenStore::Ptr &empty : {store(u" ,. "), TokenStore::Ptr(new DefaultTokenStore(mm))}) {
    // Without tokens the end is one below 0 in unsigned arithmetic, which keeps an empty store
    // distinct from one whose only token is at 0.
    EXPECT_EQ(0xFFFFFFFFu, empty->getEndTokenPosition());
    EXPECT_EQ("null", occurrences(empty, u"a"));
  }
}

} // namespace
