// A for clause over a path of stored nodes renews its variable's node item
// in place for the next node when nothing else holds it. Every holder of
// an item must keep the node it was given: items the caller keeps, items
// an order by, a let, a sequence or an outer clause keeps, and the
// variable of a nested for. Each case must answer as the Xerces DOM model,
// whose items are never renewed, and alike under every chain of passes,
// with node identity and order, positions, partial reads and errors.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

const char kDoc[] = "<r><b n='1'>one</b><b n='2'>two<c>x</c></b>t<b n='3'>three</b><d><b n='4'>four</b></d>"
                    "<b n='5'/></r>";

struct Case {
  const char *query;
  // The items' string values joined by " ", or "!" and an error code.
  const char *answer;
};

Node::Ptr parse(DynamicContext *context, const std::string &xml)
{
  return modeltest::parseText(context, xml, "for-items.xml");
}

// The string value of a node, the text of an atomic value.
std::string text(const Item::Ptr &item, const DynamicContext *context)
{
  if(item->isNode()) return narrow(static_cast<const Node *>(item.get())->dmStringValue(context));
  return narrow(item->asString(context));
}

// The answer to `query` over `doc` in a context of `conf` (null: FastXDM),
// parsed with `flags`. With `keepAll`, every item is kept until the last
// is read, and only then turned into text.
std::string answer(const std::string &query, const Node::Ptr &doc, VintrelConfiguration *conf, unsigned int flags,
                   bool keepAll)
{
  try {
    DynamicContext *staticContext = Vintrel::createContext(Vintrel::XQUERY, conf);
    std::u16string wide(query.begin(), query.end());
    std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str(), staticContext, 0, flags));
    std::unique_ptr<DynamicContext> context(parsed->createDynamicContext());
    Result result = parsed->execute(doc, context.get());
    std::vector<Item::Ptr> kept;
    std::string out;
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) {
      if(keepAll)
        kept.push_back(i);
      else
        out += (out.empty() ? "" : " ") + text(i, context.get());
    }
    for(const Item::Ptr &i : kept) out += (out.empty() ? "" : " ") + text(i, context.get());
    return out;
  }
  catch(const XQException &e) {
    return modeltest::errorAnswer(e);
  }
}

const unsigned int kChains[] = {0u, Vintrel::INSERT_DEBUG_HOOKS, Vintrel::SKIP_OPTIMISER};

// Each case over the document in FastXDM under every chain of passes, and
// in the Xerces DOM model, read item by item and kept whole.
template <size_t N> void expectInBothModels(const Case (&cases)[N])
{
  FastXDMConfiguration fastConf;
  XercesConfiguration xercesConf;
  std::unique_ptr<XQContextImpl> fast = modeltest::makeContext(&fastConf);
  std::unique_ptr<XQContextImpl> xerces = modeltest::makeContext(&xercesConf);
  Node::Ptr fastDoc = parse(fast.get(), kDoc), xercesDoc = parse(xerces.get(), kDoc);
  for(const Case &c : cases) {
    for(bool keepAll : {false, true}) {
      for(unsigned int flags : kChains)
        EXPECT_EQ(c.answer, answer(c.query, fastDoc, nullptr, flags, keepAll))
          << "FastXDM: " << c.query << " flags " << flags << " kept " << keepAll;
      EXPECT_EQ(c.answer, answer(c.query, xercesDoc, &xercesConf, 0, keepAll))
        << "Xerces DOM: " << c.query << " kept " << keepAll;
    }
  }
}

TEST(ForNodeItemTest, EveryHolderKeepsItsNode)
{
  const Case cases[] = {
    // The caller holds each node the return gives.
    {"for $b in /r/b return $b", "one twox three "},
    {"for $b in //b return $b/@n", "1 2 3 4 5"},
    {"for $b in /r/b return ($b, $b)", "one one twox twox three three  "},
    {"for $b at $i in /r/b return ($i, $b/text())", "1 one 2 two 3 three 4"},
    // Nodes kept by a sort, a let, a sequence and an outer clause.
    {"for $b in //b order by string($b/@n) descending return $b/@n", "5 4 3 2 1"},
    {"for $b in //b order by $b return string($b/@n)", "5 4 1 3 2"},
    {"let $all := for $b in //b return $b return (count($all), $all[2], $all[last()]/@n)", "5 twox 5"},
    {"string-join(for $b in //b return string($b/@n), ',')", "1,2,3,4,5"},
    {"for $b in /r/b let $k := $b return $k/@n", "1 2 3 5"},
    {"for $a in /r/b, $b in /r/b where $a << $b return concat($a/@n, $b/@n)", "12 13 15 23 25 35"},
    {"for $a in /r/b, $b in //b where $a is $b return string($a/@n)", "1 2 3 5"},
    {"for $a in //b return for $b in //b[. is $a]/following::b return concat($a/@n, $b/@n)",
     "12 13 14 15 23 24 25 34 35 45"},
    {"for $a in /r/b for $c in $a/node() return concat($a/@n, name($c), string($c))", "1one 2two 2cx 3three"},
    {"for $d in /r/d, $b in $d/b, $e in /r/b[@n < $b/@n] return concat($b/@n, $e/@n)", "41 42 43"},
    // Quantifiers bind their variable in turn as a for does.
    {"(some $b in //b satisfies $b/@n = 3, every $b in //b satisfies $b/@n, some $b in //b satisfies $b/@x)",
     "true true false"},
    // Identity and order of the nodes one variable is given in turn.
    {"let $s := for $b in //b return $b return (count($s | $s), $s[1] is $s[2], $s[3] << $s[4])", "5 false true"},
    {"count(for $b in //b return $b/..)", "5"},
    {"count((for $b in //b return $b/..) | ())", "2"},
    // Other kinds of node: text, attributes, mixed, and a path over
    // constructed nodes after the stored ones.
    {"for $t in /r/node() return name($t)", "b b  b d b"},
    {"for $a in //b/@n return $a", "1 2 3 4 5"},
    {"string-join(for $s in (for $n in (/r, document{<r><b>new</b></r>}/r)/b return string($n)) order by $s "
     "return $s, ',')",
     ",new,one,three,twox"},
    // Read in part: the for stops where the reading stops.
    {"(for $b in //b return $b)[2]", "twox"},
    {"(for $b in //b return if($b/@n = 3) then error() else $b)[2]", "twox"},
    {"for $b in //b return if($b/@n = 3) then error() else $b", "!FOER0000"},
    {"exists(for $b in //b where $b/@n = '4' return $b)", "true"},
  };
  expectInBothModels(cases);
}

// The items renew() is asked about, taken from a query over the document.
std::vector<Item::Ptr> items(const char *query, const Node::Ptr &doc)
{
  std::u16string wide(query, query + std::char_traits<char>::length(query));
  std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str(), Vintrel::createContext(Vintrel::XQUERY)));
  std::unique_ptr<DynamicContext> run(parsed->createDynamicContext());
  Result result = parsed->execute(doc, run.get());
  std::vector<Item::Ptr> out;
  for(Item::Ptr i = result->next(run.get()); i.notNull(); i = result->next(run.get())) out.push_back(i);
  return out;
}

TEST(ForNodeItemTest, OnlyASoleHolderOfAStoredNodeItemIsRenewed)
{
  FastXDMConfiguration fastConf;
  std::unique_ptr<XQContextImpl> fast = modeltest::makeContext(&fastConf);
  Node::Ptr doc = parse(fast.get(), kDoc), other = parse(fast.get(), kDoc);
  std::vector<Item::Ptr> bs = items("//b", doc);
  std::vector<Item::Ptr> attrs = items("//b/@n", doc);
  std::vector<Item::Ptr> others = items("//b", other);
  ASSERT_EQ(5u, bs.size());
  ASSERT_EQ(5u, attrs.size());
  ASSERT_EQ(5u, others.size());
  const FastXDMNodeImpl *first = static_cast<const FastXDMNodeImpl *>(bs[0].get());
  const FastXDMNodeImpl *second = static_cast<const FastXDMNodeImpl *>(bs[1].get());
  const FastXDMDocument *document = first->getDocument().get();
  const FastXDMDocument::Node *record = second->getNode();

  // No item, an attribute, an item of another document, an item held
  // twice: each left as it was.
  Item::Ptr slot;
  EXPECT_FALSE(FastXDMNodeImpl::renew(slot, document, record));
  EXPECT_TRUE(slot.isNull());
  slot = attrs[0];
  attrs.clear();
  EXPECT_FALSE(FastXDMNodeImpl::renew(slot, document, record));
  EXPECT_EQ("1", text(slot, fast.get()));
  slot = others[0];
  others.clear();
  EXPECT_FALSE(FastXDMNodeImpl::renew(slot, document, record));
  EXPECT_EQ("one", text(slot, fast.get()));
  slot = bs[0];
  EXPECT_FALSE(FastXDMNodeImpl::renew(slot, document, record));
  EXPECT_EQ(first->getNode(), static_cast<const FastXDMNodeImpl *>(slot.get())->getNode());
  EXPECT_EQ("one", text(bs[0], fast.get()));

  // The sole holder: the same object, now the node of the record.
  bs[0] = Item::Ptr();
  EXPECT_TRUE(FastXDMNodeImpl::renew(slot, document, record));
  EXPECT_EQ(first, slot.get());
  EXPECT_EQ(record, first->getNode());
  EXPECT_EQ("twox", text(slot, fast.get()));
  EXPECT_TRUE(static_cast<const Node *>(slot.get())->equals(Node::Ptr(static_cast<const Node *>(bs[1].get()))));
}

} // namespace
