// A let of a path whose last step is number(.) (let $p := /r/p/number(.))
// takes its value from one walk over the stored records, each node's
// number read in place. Each case must answer as the Xerces DOM model,
// which has no such walk, and alike under every chain of passes: the
// items in order and with their type, numbers of every lexical form and
// of no form, nodes of several texts, attributes, no node at all, a value
// read in part or never, a start that is no node or no focus at all, and
// typed nodes, whose numbers may raise only where the value is read.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

const char kNumbers[] = "<r><p>10.5</p><p> 7 </p><p></p><p>NaN</p><p>1e3</p><p>-0</p>"
                        "<p>123456789012345678901234567890</p><p>1<b>2</b>3</p><p>x</p><p><!--c-->4</p>"
                        "<p>-2.5e-3</p><p>+1</p><p>-INF</p><p a='12' c=' 1.5e1 '/><p a='y'>0</p></r>";

struct Case {
  const char *query;
  // The items' string values joined by " ", or "!" and an error code.
  const char *answer;
};

Node::Ptr parse(DynamicContext *context, const std::string &xml)
{
  return modeltest::parseText(context, xml, "numbers.xml");
}

// The answer to `query` over `doc` (none when null) in a context of `conf`
// (null: FastXDM), parsed with `flags`.
std::string answer(const std::string &query, const Node::Ptr &doc, VintrelConfiguration *conf, unsigned int flags)
{
  try {
    DynamicContext *staticContext = Vintrel::createContext(Vintrel::XQUERY, conf);
    std::u16string wide(query.begin(), query.end());
    std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str(), staticContext, 0, flags));
    std::unique_ptr<DynamicContext> context(parsed->createDynamicContext());
    Result result = doc.isNull() ? parsed->execute(context.get()) : parsed->execute(doc, context.get());
    std::string out;
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
      out += (out.empty() ? "" : " ") + narrow(i->asString(context.get()));
    return out;
  }
  catch(const XQException &e) {
    return modeltest::errorAnswer(e);
  }
}

const unsigned int kChains[] = {0u, Vintrel::INSERT_DEBUG_HOOKS, Vintrel::SKIP_OPTIMISER};

// Each case over the document in FastXDM under every chain of passes, and
// in the Xerces DOM model.
template <size_t N> void expectInBothModels(const Case (&cases)[N], const char *xml)
{
  FastXDMConfiguration fastConf;
  XercesConfiguration xercesConf;
  std::unique_ptr<XQContextImpl> fast = modeltest::makeContext(&fastConf);
  std::unique_ptr<XQContextImpl> xerces = modeltest::makeContext(&xercesConf);
  Node::Ptr fastDoc = parse(fast.get(), xml), xercesDoc = parse(xerces.get(), xml);
  for(const Case &c : cases) {
    for(unsigned int flags : kChains)
      EXPECT_EQ(c.answer, answer(c.query, fastDoc, nullptr, flags)) << "FastXDM: " << c.query << " flags " << flags;
    EXPECT_EQ(c.answer, answer(c.query, xercesDoc, &xercesConf, 0)) << "Xerces DOM: " << c.query;
  }
}

TEST(LetOfMappedNumbersTest, AnswersAsEachNodesNumber)
{
  const Case cases[] = {
    // Every element: plain digits, spaces, empty, NaN, exponents, negative
    // zero, more digits than a double holds, several texts, a comment, a
    // sign, an infinity, no content at all.
    {"let $v := /r/p/number(.) return $v",
     "10.5 7 NaN NaN 1000 -0 1.2345678901234567890123457E29 123 NaN 4 -0.0025 1 -INF NaN 0"},
    {"let $v := /r/p/number(.) return (count($v), $v instance of xs:double+, $v[6], $v[last()])",
     "15 true -0 0"},
    {"let $v := /r/p/number() return (sum($v[. = .][abs(.) < 1e9]), min($v), max($v[. = .]))",
     "1145.4975 NaN 1.2345678901234567890123457E29"},
    // Text nodes and every child node as the path's end.
    {"let $v := /r/p/text()/number(.) return $v",
     "10.5 7 NaN 1000 -0 1.2345678901234567890123457E29 1 3 NaN 4 -0.0025 1 -INF 0"},
    {"let $v := /r/p/node()/number(.) return ($v, count($v))",
     "10.5 7 NaN 1000 -0 1.2345678901234567890123457E29 1 2 3 NaN NaN 4 -0.0025 1 -INF 0 16"},
    {"let $v := /r/p[8]/node()/number(.) return $v", "1 2 3"},
    {"let $v := /r/p[10]/node()/number(.) return $v", "NaN 4"},
    // Attributes of a name and of any name.
    {"let $v := /r/p/@a/number(.) return ($v, $v instance of xs:double*)", "12 NaN true"},
    {"let $v := /r/p/@*/number(.) return $v", "12 15 NaN"},
    // No node; a value read in part, twice, or never.
    {"let $v := /r/none/number(.) return (count($v), sum($v))", "0 0"},
    {"let $v := /r/p/none/number(.) return empty($v)", "true"},
    {"let $v := /r/p/number(.) return $v[2]", "7"},
    {"let $v := /r/p/number(.) return (string-join(for $x in $v[position() < 3] return string($x), ','), count($v), $v[1])",
     "10.5,7 15 10.5"},
    {"let $v := /r/p/number(.) return 'unread'", "unread"},
    // From a for clause's node, one value per tuple.
    {"for $p in /r/p[position() = (1, 8, 10, 14)] let $v := $p/node()/number(.) return count($v)", "1 3 2 0"},
    {"for $r in /r let $v := $r/p/@a/number(.) return sum($v[. = .])", "12"},
    // A first step of several items, the later ones raising: only what is
    // read is evaluated.
    {"let $v := (/r, error())/p/number(.) return $v[1]", "10.5"},
    {"let $v := (/r, error())/p/number(.) return count($v)", "!FOER0000"},
    {"let $v := (/r/p)[2]/text()/number(.) return $v", "7"},
    // A start that is no node: the step's error, raised when read.
    {"for $x in (1, 2) let $v := $x/p/number(.) return 'unread'", "unread unread"},
    {"for $x in (1, 2) let $v := $x/p/number(.) return count($v)", "!XPTY0019"},
  };
  expectInBothModels(cases, kNumbers);
}

TEST(LetOfMappedNumbersTest, NoFocusRaisesOnlyWhenRead)
{
  const Case cases[] = {
    {"let $v := /r/p/number(.) return 'unread'", "unread"},
    {"let $v := /r/p/number(.) return count($v)", "!XPDY0002"},
    // The focus of the let's own moment.
    {"<a/>/(let $v := /r/p/number(.) return 'unread')", "unread"},
    {"<a/>/(let $v := /r/p/number(.) return count($v))", "!XPTY0004"},
    {"for $d in document { <r><p>1</p><p>2.5</p></r> } return $d/(let $v := /r/p/number(.) return sum($v))", "3.5"},
    {"for $d in document { <r><p>1</p><p>2.5</p></r> } let $v := $d/r/p/number(.) return ($v, sum($v))",
     "1 2.5 3.5"},
    {"let $v := document { <r><p>1</p><p>2.5</p></r> }/r/p/number(.) return sum($v)", "3.5"},
    {"let $d := document { <r><p>1</p><p>2.5</p></r> } let $v := $d/r/p/number(.) return sum($v)", "3.5"},
  };
  for(const Case &c : cases)
    for(unsigned int flags : kChains) EXPECT_EQ(c.answer, answer(c.query, Node::Ptr(), nullptr, flags)) << c.query;
}

TEST(LetOfMappedNumbersTest, TypedNodesRaiseOnlyWhereRead)
{
  // Names of this process's own: test runs of other build trees share the
  // temporary directory.
  const std::string dir = ::testing::TempDir(), name = "mapped-numbers-" + std::to_string(getpid());
  const std::string xsd = dir + name + ".xsd", xml = dir + name + ".xml";
  std::ofstream(xsd) << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                        "<xs:simpleType name='list'><xs:list itemType='xs:double'/></xs:simpleType>"
                        "<xs:element name='t'><xs:complexType><xs:sequence>"
                        "<xs:element name='g' maxOccurs='unbounded'><xs:complexType><xs:simpleContent>"
                        "<xs:extension base='list'><xs:attribute name='v' type='xs:double'/>"
                        "<xs:attribute name='d' type='xs:date'/><xs:anyAttribute processContents='skip'/></xs:extension>"
                        "</xs:simpleContent></xs:complexType></xs:element>"
                        "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  std::ofstream(xml) << "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                        "xsi:noNamespaceSchemaLocation='" + name + ".xsd'>"
                        "<g u='5' v='-1' d='2001-01-01'>4</g><g v='1e1'>1 2</g><g v='2.5'/></t>";
  const std::string typed = "declare option vintrel:psvi 'true'; ";
  const std::string untyped = "declare option vintrel:psvi 'false'; ";
  const std::string g = "doc('" + xml + "')/t/g";
  const std::string cases[][2] = {
    {typed + "let $v := " + g + "/@v/number(.) return ($v, $v instance of xs:double+)", "-1 10 2.5 true"},
    {typed + "let $v := " + g + "/number(.) return $v[1]", "4"},
    {typed + "let $v := " + g + "/number(.) return count($v)", "!XPTY0004"},
    {typed + "let $v := " + g + "/@d/number(.) return count($v)", "1"},
    // An attribute of no type before typed ones: its number is made, then
    // left to the path's own result.
    {typed + "let $v := " + g + "/@*/number(.) return ($v[1], $v[2])", "5 -1"},
    {typed + "let $v := " + g + "/@*/number(.) return count($v)", "5"},
    {untyped + "let $v := " + g + "/number(.) return ($v, count($v))", "4 NaN NaN 3"},
    {untyped + "let $v := " + g + "/@*/number(.) return $v", "5 -1 NaN 10 2.5"},
  };
  for(const auto &c : cases)
    for(unsigned int flags : kChains) EXPECT_EQ(c[1], answer(c[0], Node::Ptr(), nullptr, flags)) << c[0];
  std::remove(xsd.c_str());
  std::remove(xml.c_str());
}

} // namespace
