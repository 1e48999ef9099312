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

// Texts that are all plain numbers: the value keeps them as numbers and
// lends them to the aggregates, which read no item. Exponents far apart,
// the longest coefficients, signs, zeros, equal values of different
// digits, sums that cancel and runs too long for one 128-bit coefficient;
// then the items themselves, read after the aggregates, before them and
// in between.
const char kPlainNumbers[] = "<x><a><p>10.5</p><p>-3</p><p>7.25</p><p> 8 </p><p>+2.50</p><p>2.5</p><p>0</p>"
                             "<p>99999999999999999</p><p>1e-99</p><p>-12345678901234567.8</p><p>1e99</p>"
                             "<p>0.0000000000000000001e-99</p><p>1e-30</p><p>-1e99</p><p>-0.5</p><p>0.00</p>"
                             "<p>-999999999999999999e-20</p><p>3E2</p></a>"
                             "<b><p>1e-30</p><p>1e-99</p><p>0.0000000000000000001e-99</p><p>-1e-99</p></b>"
                             "<c><p>1.5</p><p>-1.5</p><p>2.25</p><p>-2.25</p></c><d><p>4.00</p><p>4</p></d>"
                             "<e><p>-7</p></e><f><p>5</p><p>-0</p><p>6</p></f>"
                             "<g><p>12345678901234567</p><p>1e-30</p><p>-2.5</p><p>99999999999999999e50</p>"
                             "<p>-99999999999999999e50</p></g>"
                             "<h><p>170141183460469231</p><p>1e-21</p><p>731687303715884105e-18</p><p>999e-21</p>"
                             "<p>5</p></h>"
                             "<i><p>17014118346046923</p><p>1e-22</p><p>99999999999999999e-5</p><p>-1</p></i>"
                             "<j><p>17014118346046923e22</p><p>173168730e13</p><p>371588410572e1</p><p>8</p></j></x>";

TEST(LetOfMappedNumbersTest, AggregatesOfPlainNumbersAnswerAsTheItems)
{
  const Case cases[] = {
    {"let $v := /x/a/p/number(.) return (sum($v), avg($v), min($v), max($v))",
     "8.7654321098765758440000000E16 4.8696845054869865800000000E15 -1.0E99 1.0E99"},
    {"let $v := /x/b/p/number(.) return (sum($v), sum($v) - 1e-30, avg($v), min($v), max($v))",
     "1.0000000000000000000000000E-30 1.0E-118 2.5000000000000000000000000E-31 -1.0E-99 1.0E-30"},
    {"let $v := /x/g/p/number(.) return (sum($v), sum($v) - 12345678901234567, avg($v), min($v), max($v))",
     "1.2345678901234564500000000E16 -2.5 2.4691357802469129000000000E15 -9.9999999999999999E66 "
     "9.9999999999999999E66"},
    // Runs whose 128-bit coefficient would overflow, adding a number of the
    // run's exponent and one of a higher exponent.
    {"let $v := /x/h/p/number(.) return (sum($v), sum($v) - 170141183460469231731687303715884106000e-21)",
     "1.7014118346046923673168730E17 5"},
    {"let $v := /x/i/p/number(.) return (sum($v), sum($v) - 17014118346046923e0, avg($v))",
     "1.7015118346046921999990000E16 9.9999999999899999000000000E11 4.2537795865117304999975000E15"},
    {"let $v := /x/j/p/number(.) return (sum($v), sum($v) - 170141183460469231731687303715884105720, avg($v))",
     "1.7014118346046923173168730E38 8 4.2535295865117307932921826E37"},
    // Sums that cancel to zero.
    {"let $v := /x/c/p/number(.) return (sum($v), avg($v), min($v), max($v), 1 div sum($v))", "0 0 -2.25 2.25 INF"},
    // Equal values: the earlier wins, and its type is the same.
    {"let $v := /x/d/p/number(.) return (min($v), max($v), sum($v), avg($v), max($v) instance of xs:double)",
     "4 4 8 4 true"},
    {"let $v := /x/e/p/number(.) return (sum($v), avg($v), min($v), max($v), sum($v) instance of xs:double)",
     "-7 -7 -7 -7 true"},
    // A negative zero among the texts: the items answer.
    {"let $v := /x/f/p/number(.) return (sum($v), avg($v), min($v), max($v), 1 div min($v))",
     "11 3.6666666666666666666666667 -0 6 -INF"},
    // No node.
    {"let $v := /x/none/p/number(.) return (sum($v), avg($v), min($v), max($v), count($v))", "0 0"},
    {"let $v := /x/none/p/number(.) return sum($v, 'none')", "none"},
    // A collation is still looked up.
    {"let $v := /x/d/p/number(.) return max($v, 'http://www.w3.org/2005/xpath-functions/collation/codepoint')", "4"},
    {"let $v := /x/d/p/number(.) return min($v, 'urn:no-such-collation')", "!FOCH0002"},
    {"let $v := /x/none/p/number(.) return (min($v, 'urn:no-such-collation'), 1)", "1"},
    // The items after the aggregates, before them and in between.
    {"let $v := /x/c/p/number(.) return (sum($v), $v, max($v), $v instance of xs:double+, count($v))",
     "0 1.5 -1.5 2.25 -2.25 2.25 true 4"},
    {"let $v := /x/c/p/number(.) return ($v[2], sum($v), min($v), $v[4], avg($v))", "-1.5 0 -2.25 -2.25 0"},
    {"let $v := /x/c/p/number(.) return (for $x in $v return $x * 2, sum($v))", "3 -3 4.5 -4.5 0"},
    // One value per tuple, from a for clause's node.
    {"for $s in /x/* let $v := $s/p/number(.) return concat(sum($v), '/', avg($v), '/', min($v), '/', max($v))",
     "8.7654321098765758440000000E16/4.8696845054869865800000000E15/-1.0E99/1.0E99 "
     "1.0000000000000000000000000E-30/2.5000000000000000000000000E-31/-1.0E-99/1.0E-30 0/0/-2.25/2.25 8/4/4/4 "
     "-7/-7/-7/-7 11/3.6666666666666666666666667/-0/6 "
     "1.2345678901234564500000000E16/2.4691357802469129000000000E15/-9.9999999999999999E66/9.9999999999999999E66 "
     "1.7014118346046923673168730E17/3.4028236692093847346337461E16/1.0E-21/1.70141183460469231E17 "
     "1.7015118346046921999990000E16/4.2537795865117304999975000E15/-1/1.7014118346046923E16 "
     "1.7014118346046923173168730E38/4.2535295865117307932921826E37/8/1.7014118346046923E38"},
  };
  expectInBothModels(cases, kPlainNumbers);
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
