// Whole queries whose clauses and calls have a direct form for common
// cases (order-by keys of one kind, plain element content, simple user
// functions, number() and string() of stored text), each beside the
// cases where the direct form must decline and the general machinery must
// still answer as before: mixed key types and their type errors, empty
// keys at either end, stable ties, namespaces in scope, typed values and
// errors raised from inside the direct form.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

struct Case
{
  const char *query;
  // The items serialised, one per line; an error is "!" and its code.
  const char *answer;
};

// The answer to `query` over `doc` (none when null), as Case::answer.
std::string answer(const char *query, const Node::Ptr &doc)
{
  std::u16string wide(query, query + std::char_traits<char>::length(query));
  xercesc::MemBufFormatTarget target;
  try {
    std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str()));
    std::unique_ptr<DynamicContext> context(parsed->createDynamicContext());
    EventSerializer out("UTF-8", "1.0", &target);
    out.addXMLDeclarations(false);
    out.addNewlines(true);
    Result result = parsed->execute(doc, context.get());
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
      i->generateEvents(&out, context.get(), true, false);
    out.endEvent();
  }
  catch(const XQException &e) {
    std::string error = narrow(e.getError());
    size_t code = error.rfind("[err:");
    return "!" + (code == std::string::npos ? error : error.substr(code + 5, error.size() - code - 6));
  }
  std::string text(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
  while(!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class QueryFastFormsTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ctx_ = Vintrel::createContext();
    const char doc[] = "<r xmlns:p='urn:p'>"
                       "<i n='b'><v>2.5</v><s>b</s></i><i n='a'><v>10</v><s>a</s></i>"
                       "<i n='c'><v>x</v><s>B</s></i><i n='d'><s>a</s></i>"
                       "<i n='e'><v>2.50</v><s>&#x10000;</s></i><i n='f'><v>-0</v><s>&#xFFFD;</s></i>"
                       "<d><p:e a='1'>t<b>u</b></p:e></d></r>";
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(doc), sizeof(doc) - 1, "doc.xml");
    doc_ = new Node::Ptr(ctx_->parseDocument(source));
  }
  static void TearDownTestSuite()
  {
    delete doc_;
    delete ctx_;
  }
  static void check(const Case *cases, size_t n)
  {
    for(size_t k = 0; k < n; ++k) EXPECT_EQ(cases[k].answer, answer(cases[k].query, *doc_)) << cases[k].query;
  }

  static DynamicContext *ctx_;
  static Node::Ptr *doc_;
};

DynamicContext *QueryFastFormsTest::ctx_ = nullptr;
Node::Ptr *QueryFastFormsTest::doc_ = nullptr;

TEST_F(QueryFastFormsTest, OrderByKeysOfOneKindSortAsTheGeneralComparison)
{
  const Case cases[] = {
    // Doubles: NaN and empty sort together, least by default; ties keep
    // their order (2.5 and 2.50, -0 beside 0); descending reverses all but
    // the ties.
    {"string-join(for $i in /r/i order by number($i/v) return $i/@n, '')", "cdfbea"},
    {"string-join(for $i in /r/i order by number($i/v) empty greatest return $i/@n, '')", "fbeacd"},
    {"string-join(for $i in /r/i order by number($i/v) descending return $i/@n, '')", "abefcd"},
    {"string-join(for $i in /r/i order by number($i/v) descending empty least return $i/@n, '')", "abefcd"},
    {"string-join(for $x in (3, 1e0, 2, 0e0, -0e0) order by $x * 1e0 return string($x), ',')", "0,-0,1,2,3"},
    // Decimals and integers alone, and mixed with doubles: promotion.
    {"string-join(for $x in (2.5, 10, 1, 2.50) order by $x return string($x), ',')", "1,2.5,2.5,10"},
    {"string-join(for $x in (2.5, 1e1, 1, xs:float(3)) order by $x return string($x), ',')", "1,2.5,3,10"},
    {"string-join(for $x in (1, 'a') order by $x return string($x), ',')", "!XPTY0004"},
    {"string-join(for $x in ('a', 1) order by $x return string($x), ',')", "!XPTY0004"},
    // Strings by code unit: B before a before b, U+FFFD after the
    // surrogate pair of U+10000; empty keys least.
    {"string-join(for $i in /r/i order by string($i/s) return $i/@n, '')", "cadbef"},
    {"string-join(for $i in /r/i order by $i/s/text() descending return $i/@n, '')", "febadc"},
    {"string-join(for $i in /r/i order by $i/v/text() return $i/@n, '')", "dfabec"},
    {"string-join(for $i in /r/i order by string($i/s), number($i/v) descending return $i/@n, '')", "cadbef"},
    {"string-join(for $x in ('b', xs:anyURI('a'), 'c') order by $x return $x, '')", "abc"},
    {"string-join(for $x in ('b', xs:untypedAtomic('a'), 'c') order by $x return $x, '')", "abc"},
    {"string-join(for $x in ('b', 'A', 'a') order by $x collation 'http://www.w3.org/2005/xpath-functions/"
     "collation/codepoint' return $x, '')",
     "Aab"},
    {"string-join(for $x in (xs:date('2001-01-02'), xs:date('2001-01-01')) order by $x return string($x), ',')",
     "2001-01-01,2001-01-02"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, ConstructedElementsKeepTheirContentAndNamespaces)
{
  const Case cases[] = {
    // Text nodes in an attribute: their texts joined by spaces; other
    // nodes, atomic values and literal parts as before.
    {"<a x='{/r/i/s/text()}'/>", "<a x=\"b a B a \xF0\x90\x80\x80 \xEF\xBF\xBD\"/>"},
    {"<a x='[{/r/i[1]/s/text()}|{/r/i[2]/s/text()}]'/>", "<a x=\"[b|a]\"/>"},
    {"<a x='{/r/i[1]}' y='{/r/i[1]/s/text(), 1, /r/i[1]/@n}' z='{/r/none/text()}'/>",
     "<a x=\"2.5b\" y=\"b 1 b\" z=\"\"/>"},
    {"<a x='{/r/i[1]/s/text()}'>{/r/i[2]/s/text()}</a>", "<a x=\"b\">a</a>"},
    {"<a x='{/r/i[1]/s/text()}' x='1'/>", "!XQST0040"},
    {"<a>{/r/i[1]/s/text()}{attribute x {/r/i[1]/s/text()}}</a>", "!XQTY0024"},
    // A copied subtree keeps its namespaces; an element used whole or in
    // part answers the same.
    {"<c>{/r/d/*}</c>", "<c><p:e a=\"1\" xmlns:p=\"urn:p\">t<b>u</b></p:e></c>"},
    {"declare namespace q = 'urn:q'; <q:c>{/r/d/*/b}</q:c>", "<q:c xmlns:q=\"urn:q\"><b xmlns:p=\"urn:p\">u</b></q:c>"},
    {"string-join(for $p in in-scope-prefixes((<c>{/r/d/*/b}</c>)/b) order by $p return $p, ',')", "p,xml"},
    {"declare copy-namespaces no-preserve, inherit; "
     "string-join(for $p in in-scope-prefixes((<c>{/r/d/*/b}</c>)/b) order by $p return $p, ',')",
     "xml"},
    {"(<a x='1'>t<b>u</b><c/></a>)/b", "<b>u</b>"},
    {"count((<a x='1'>t<b>u</b><c/></a>)/*)", "2"},
    {"string((<a x='{/r/i[2]/s/text()}'>t<b>u</b></a>)/@x)", "a"},
    {"for $i in /r/i[@n = ('a', 'b')] return <i n='{$i/@n}'>{$i/s/text()}</i>", "<i n=\"b\">b</i>\n<i n=\"a\">a</i>"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, StringAndNumberOfNodes)
{
  const Case cases[] = {
    // string() of every kind of node, of a node built in the call (the
    // string outlives it), and of atomic values.
    {"(string(/r/i[1]), string(/r/i[1]/@n), string(/r/i[1]/s/text()), string(/r/d), concat('[', string(/r/none), ']'))",
     "2.5b\nb\nb\ntu\n[]"},
    {"let $s := string(<a>x<b>y</b></a>) return ($s, string-length($s), $s = 'xy', $s instance of xs:string)",
     "xy\n2\ntrue\ntrue"},
    {"for $i in /r/i return concat(string($i/@n), '=', string($i/s))", "b=b\na=a\nc=B\nd=a\ne=\xF0\x90\x80\x80\nf=\xEF\xBF\xBD"},
    {"(string(1.50), string(xs:untypedAtomic('u')), string(()) = '')", "1.5\nu\ntrue"},
    {"string((1, 2))", "!XPTY0004"},
    // number() of text, of missing and non-numeric content, of typed values.
    {"for $i in /r/i return number($i/v)", "2.5\n10\nNaN\nNaN\n2.5\n-0"},
    {"(number('1e3'), number(' 7 '), number('INF'), number(true()), number(/r/d/*/@a))", "1000\n7\nINF\n1\n1"},
    {"number(/r/i/v)", "!XPTY0004"},
    {"declare function local:f($v) { 2.5 * $v }; for $i in /r/i return local:f(number(($i/v)[1]))",
     "6.25\n25\nNaN\nNaN\n6.25\n-0"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, DecimalLiteralTimesDouble)
{
  // $d is the double 10 read from the document, so nothing folds at compile
  // time. A decimal literal times a double is a double; every other pairing
  // keeps its own type and its errors.
  const Case cases[] = {
    {"let $d := number(/r/i[2]/v) return (2.20371 * $d, $d * 2.20371, 3 * $d, -1.5 * $d, 0.0 * $d)", "22.0371\n22.0371\n30\n-15\n0"},
    {"let $d := number(/r/i[2]/v) return ((2.5 * $d) instance of xs:double, ($d * 3) instance of xs:double)", "true\ntrue"},
    {"let $d := number(/r/i[1]/v) return (2.5 * $d, 0.1 * $d, 0.1 * $d * 3, 1 div 3.0 * $d)", "6.25\n0.25\n0.75\n0.8333333333333333333333333"},
    // Special values, signed zeros and overflow to infinity.
    {"for $v in ('x', 'INF', '-INF', '-0', '0') return (2.5 * number($v), 0.0 * number($v), -2 * number($v))", "NaN\nNaN\nNaN\nINF\nNaN\n-INF\n-INF\nNaN\nINF\n-0\n-0\n0\n0\n0\n-0"},
    {"let $d := number(/r/i[2]/v) return (100000000000000000000000 * ($d * 1e300), -1e-320 * 1.5 * 1e-3)", "INF\n-0"},
    // Operands that are not doubles: decimal and integer stay exact, float
    // stays float, untyped content is promoted, durations scale, empty is
    // empty, strings are refused.
    {"let $d := xs:decimal(/r/i[1]/v) return (1.1 * $d, (1.1 * $d) instance of xs:decimal, 3 * xs:integer(/r/i[2]/v))",
     "2.75\ntrue\n30"},
    {"let $f := xs:float(/r/i[1]/v) return (0.1 * $f, (0.1 * $f) instance of xs:float)", "0.25\ntrue"},
    {"(2.5 * /r/i[1]/v, count(2.5 * /r/i[1]/v[2]), 2.5 * xs:dayTimeDuration('PT1H'), 2.5e0 * number(/r/i[2]/v))", "6.25\n0\nPT2H30M\n25"},
    {"2.5 * string(/r/i[1]/v)", "!XPTY0004"},
    {"for $s in /r/i/s return 2.5 * $s", "!FORG0001"},
    // The same node reached through recursion with a double, then a decimal.
    {"declare function local:f($v, $n) { if($n = 0) then $v else local:f(1.5 * $v, $n - 1) };"
     " (local:f(number(/r/i[2]/v), 3), local:f(10, 3))",
     "33.75\n33.75"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

} // namespace
