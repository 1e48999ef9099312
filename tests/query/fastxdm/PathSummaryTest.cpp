// The path summary of a FastXDM document: the counts it gives for paths of
// child and descendant steps must be those of the record walks it replaces
// (the summary turned off) and of the Xerces DOM, which has no summary,
// over namespaces, wildcards, node kinds, attributes, empty results,
// contexts it cannot answer for, and a deep document. The tree itself must
// hold every record and attribute once, in a pre-order whose ranges nest.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "context/DynamicContext.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "fastxdm/FastXDMPathSummary.hpp"
#include "items/Node.hpp"
#include "simple-api/Vintrel.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

// `groups` groups of an a with a nested a, b in no namespace, in "urn:p"
// and in the default namespace "urn:d", a comment and a processing
// instruction, then a chain of `depth` d elements with an x at the bottom.
// Each group is 18 records.
std::string document(int groups, int depth)
{
  std::string text = "<r xmlns:p='urn:p'>";
  for(int i = 0; i < groups; ++i) {
    const std::string n = std::to_string(i);
    text += "<g><a id='a" + n + "' n='" + n + "'><b>1</b><a id='a" + n +
            ".2'><b>2</b><c><b>3</b><!--c--></c></a><b>4</b><?pi x?></a><p:b p:k='v'>5</p:b>"
            "<b xmlns='urn:d'>6</b></g>";
  }
  for(int i = 0; i < depth; ++i) text += "<d>";
  text += "<x/>";
  for(int i = 0; i < depth; ++i) text += "</d>";
  return text + "</r>";
}

const int kGroups = 300;
const int kDepth = 300;

struct Case
{
  const char *query;
  const char *expected;
};

const Case kCases[] = {
  // Names, with and without namespaces, and wildcards.
  {"count(/r//b)", "1200"},
  {"count(/r//*:b)", "1800"},
  {"count(/r//p:b)", "300"},
  {"count(/r//p:*)", "300"},
  {"declare default element namespace 'urn:d'; count(/*:r//b)", "300"},
  {"declare namespace q = 'urn:p'; count(/r/g/q:b)", "300"},
  {"count(/r/g/*)", "900"},
  {"count(/r//*)", "3301"},
  {"count(/r/g/a//b)", "1200"},
  {"count(/r//a//b)", "1200"},
  {"count(/r//a//a//b)", "600"},
  {"count(/r//g//a//c//b)", "300"},
  {"count(/r/g/a/b)", "600"},
  // Kinds.
  {"count(/r//text())", "1800"},
  {"count(/r//a//text())", "1200"},
  {"count(/r/g/a/b/text())", "600"},
  {"count(/r//comment())", "300"},
  {"count(/r//processing-instruction())", "300"},
  {"count(/r//node())", "5701"},
  {"count(/r/g/a/node())", "1200"},
  // Attributes last.
  {"count(/r/g/a/@id)", "300"},
  {"count(/r//a/@id)", "600"},
  {"count(/r//a//@n)", "300"},
  {"count(/r//a/@*)", "900"},
  {"count(/r/g/p:b/@p:k)", "300"},
  {"count(/r/g/p:b/@k)", "0"},
  {"count(/r//@p:k)", "300"},
  // Nothing matches.
  {"count(/r//none)", "0"},
  {"count(/r/none//b)", "0"},
  {"count(/r//c//a)", "0"},
  {"count(/r/g/a/@none)", "0"},
  {"count(/r//x//node())", "0"},
  // The deep chain.
  {"count(/r//d)", "300"},
  {"count(/r//d//x)", "1"},
  {"count(/r/d/d//d)", "298"},
  {"count(/r//d//d)", "299"},
  // Contexts that are not the document: one element alone on its path,
  // several on one path, several context items.
  {"for $r in /r return count($r//b)", "1200"},
  {"for $d in /r/d/d return count($d//d)", "298"},
  {"sum(for $g in /r/g return count($g//b))", "1200"},
  {"string-join(for $a in /r/g[2]/a return string(count($a//b)), ',')", "4"},
  {"count(/r/g[3]//b)", "4"},
  {"count((/r/g[1], /r)//b)", "1200"},
  {"count((/r, /r)/g/a)", "300"},
  {"count(/r//a/..//b)", "1200"},
  // Predicates keep the walk.
  {"count(/r/g/a[@n < 10]//b)", "40"},
  {"count(/r//a[b = 2]//c)", "300"},
};

// Turns the summary off for its scope.
class SummaryOff
{
public:
  SummaryOff() { FastXDMPathSummary::setEnabled(false); }
  ~SummaryOff() { FastXDMPathSummary::setEnabled(true); }
};

// The answer of `query` with the prefix p bound as in the document.
std::string answer(const char *query, const Node::Ptr &doc, VintrelConfiguration *conf)
{
  return modeltest::queryResult(std::string("declare namespace p = 'urn:p'; ") + query, doc, Vintrel::XQUERY, conf,
                                false, "|");
}

const FastXDMDocument *fastxdmDocument(const Node::Ptr &node)
{
  const FastXDMNodeImpl *fast =
    static_cast<const FastXDMNodeImpl *>(node->getInterface(FastXDMNodeImpl::fastxdm_string));
  return fast == nullptr ? nullptr : fast->getDocument().get();
}

TEST(PathSummaryTest, CountsAreThoseOfTheWalksAndOfTheDom)
{
  static XercesConfiguration xercesConf;
  const std::string text = document(kGroups, kDepth);
  std::unique_ptr<DynamicContext> fastContext(Vintrel::createContext(Vintrel::XQUERY, nullptr));
  std::unique_ptr<DynamicContext> domContext(Vintrel::createContext(Vintrel::XQUERY, &xercesConf));
  const Node::Ptr fast = modeltest::parseText(fastContext.get(), text, "summary.xml");
  const Node::Ptr dom = modeltest::parseText(domContext.get(), text, "summary.xml");
  ASSERT_TRUE(FastXDMPathSummary::enabled());
  ASSERT_NE(nullptr, fastxdmDocument(fast)->pathSummary());
  ASSERT_TRUE(fastxdmDocument(fast)->pathSummary()->usable());
  for(const Case &c : kCases) {
    EXPECT_EQ(c.expected, answer(c.query, fast, nullptr)) << "summary: " << c.query;
    EXPECT_EQ(c.expected, answer(c.query, dom, &xercesConf)) << "DOM: " << c.query;
    SummaryOff off;
    EXPECT_EQ(c.expected, answer(c.query, fast, nullptr)) << "walk: " << c.query;
  }
}

// The entry of the child path of `from` of this kind and local name (any
// name for kinds without one), or NO_INDEX.
FastXDMPathSummary::Index childEntry(const FastXDMPathSummary &summary, const FastXDMDocument &document,
                                     FastXDMPathSummary::Index from, unsigned int kind, const std::u16string &local)
{
  for(FastXDMPathSummary::Index c = summary.entry(from).firstChild; c != FastXDMPathSummary::NO_INDEX;
      c = summary.entry(c).nextSibling) {
    const FastXDMPathSummary::Entry &e = summary.entry(c);
    if(e.kind != kind) continue;
    if(e.name == FastXDMDocument::NO_INDEX || document.getName(e.name).localName == local) return c;
  }
  return FastXDMPathSummary::NO_INDEX;
}

TEST(PathSummaryTest, HoldsEveryRecordAndAttributeOnceInNestedRanges)
{
  std::unique_ptr<DynamicContext> context(Vintrel::createContext(Vintrel::XQUERY, nullptr));
  const Node::Ptr doc = modeltest::parseText(context.get(), document(kGroups, kDepth), "summary.xml");
  const FastXDMDocument &document = *fastxdmDocument(doc);
  const FastXDMPathSummary &summary = *document.pathSummary();
  ASSERT_TRUE(summary.usable());
  // Every record but the terminator, every attribute but the sentinel.
  uint64_t counted = 0;
  for(FastXDMPathSummary::Index e = 1; e < summary.size(); ++e) {
    const FastXDMPathSummary::Entry &entry = summary.entry(e);
    counted += entry.count;
    const FastXDMPathSummary::Entry &parent = summary.entry(entry.parent);
    EXPECT_LT(parent.pre, entry.pre) << e;
    EXPECT_LT(entry.pre, entry.end) << e;
    EXPECT_LE(entry.end, parent.end) << e;
    EXPECT_EQ(e, summary.order()[entry.pre]) << e;
    EXPECT_GE(entry.count, 1u) << e;
  }
  EXPECT_EQ(document.getNumNodes() - 1 + document.getNumAttributes() - 1, counted);
  // The one document record, the group's nested a, its attributes.
  const FastXDMPathSummary::Index top = summary.entryOf(document, document.nodeAt(0));
  ASSERT_NE(FastXDMPathSummary::NO_INDEX, top);
  EXPECT_EQ(1u, summary.entry(top).count);
  FastXDMPathSummary::Index at = top;
  for(const char16_t *name : {u"r", u"g", u"a", u"a"}) {
    at = childEntry(summary, document, at, FastXDMDocument::KIND_ELEMENT, name);
    ASSERT_NE(FastXDMPathSummary::NO_INDEX, at);
    EXPECT_EQ(name == std::u16string(u"r") ? 1u : static_cast<uint64_t>(kGroups), summary.entry(at).count);
  }
  const FastXDMPathSummary::Index id = childEntry(summary, document, at, FastXDMPathSummary::KIND_ATTRIBUTE, u"id");
  ASSERT_NE(FastXDMPathSummary::NO_INDEX, id);
  EXPECT_EQ(static_cast<uint64_t>(kGroups), summary.entry(id).count);
  EXPECT_EQ(FastXDMPathSummary::NO_INDEX,
            childEntry(summary, document, at, FastXDMPathSummary::KIND_ATTRIBUTE, u"n"));
  EXPECT_EQ(FastXDMPathSummary::NO_INDEX,
            childEntry(summary, document, at, FastXDMDocument::KIND_ELEMENT, u"g"));
}

TEST(PathSummaryTest, SmallAndVariedDocumentsHaveNone)
{
  std::unique_ptr<DynamicContext> context(Vintrel::createContext(Vintrel::XQUERY, nullptr));
  // Below the records a summary is made for.
  const Node::Ptr small = modeltest::parseText(context.get(), document(2, 3), "small.xml");
  EXPECT_EQ(nullptr, fastxdmDocument(small)->pathSummary());
  EXPECT_EQ("8", answer("count(/r//a//b)", small, nullptr));
  // Every element its own path: the summary would be as large as the
  // document, and is left empty; the walks answer.
  std::string text = "<r>";
  for(int i = 0; i < 6000; ++i) text += "<e" + std::to_string(i) + "><f/></e" + std::to_string(i) + ">";
  text += "</r>";
  const Node::Ptr varied = modeltest::parseText(context.get(), text, "varied.xml");
  ASSERT_NE(nullptr, fastxdmDocument(varied)->pathSummary());
  EXPECT_FALSE(fastxdmDocument(varied)->pathSummary()->usable());
  EXPECT_EQ("6000", answer("count(/r//f)", varied, nullptr));
  EXPECT_EQ("12000", answer("count(/r//*)", varied, nullptr));
}

TEST(PathSummaryTest, DeepDocumentIsSummarisedWithoutRecursion)
{
  // A chain of 3000 d, each with 20 x: 6000 paths over 63000 records.
  const int depth = 3000;
  std::string text;
  for(int i = 0; i < depth; ++i) {
    text += "<d>";
    for(int k = 0; k < 20; ++k) text += "<x/>";
  }
  for(int i = 0; i < depth; ++i) text += "</d>";
  static XercesConfiguration xercesConf;
  std::unique_ptr<DynamicContext> fastContext(Vintrel::createContext(Vintrel::XQUERY, nullptr));
  std::unique_ptr<DynamicContext> domContext(Vintrel::createContext(Vintrel::XQUERY, &xercesConf));
  const Node::Ptr fast = modeltest::parseText(fastContext.get(), text, "deep.xml");
  const Node::Ptr dom = modeltest::parseText(domContext.get(), text, "deep.xml");
  ASSERT_TRUE(fastxdmDocument(fast)->pathSummary()->usable());
  const Case cases[] = {
    {"count(/d//d)", "2999"},
    {"count(//x)", "60000"},
    {"count(/d//d//x)", "59980"},
    {"count(/d/d/d//x)", "59960"},
    {"count(/d//d//d//d//x)", "59940"},
    {"count(/d//y)", "0"},
  };
  for(const Case &c : cases) {
    EXPECT_EQ(c.expected, answer(c.query, fast, nullptr)) << "summary: " << c.query;
    EXPECT_EQ(c.expected, answer(c.query, dom, &xercesConf)) << "DOM: " << c.query;
    SummaryOff off;
    EXPECT_EQ(c.expected, answer(c.query, fast, nullptr)) << "walk: " << c.query;
  }
}

} // namespace
