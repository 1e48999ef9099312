// Whole queries whose clauses and calls have a direct form for common
// cases (order-by keys of one kind, plain element content, simple user
// functions, number() and string() of stored text), each beside the
// cases where the direct form must decline and the general machinery must
// still answer as before: mixed key types and their type errors, empty
// keys at either end, stable ties, namespaces in scope, typed values and
// errors raised from inside the direct form.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "debug/DebugListener.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

struct Case
{
  const char *query;
  // The items serialised, one per line; an error is "!" and its code.
  const char *answer;
};

// The answer to `query` over `doc` (none when null), as Case::answer,
// parsed with `flags`.
std::string answer(const char *query, const Node::Ptr &doc, unsigned int flags = 0)
{
  std::u16string wide(query, query + std::char_traits<char>::length(query));
  xercesc::MemBufFormatTarget target;
  try {
    std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str(), 0, 0, flags));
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
    return modeltest::errorAnswer(e);
  }
  std::string text(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
  while(!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Every case answers the same plain, with debug hooks and without the
// optimiser: the fast forms must not depend on which passes ran.
template <size_t N> void expectUnderEveryChain(const Case (&cases)[N], const Node::Ptr &doc)
{
  for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::INSERT_DEBUG_HOOKS),
                            static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
    for(const Case &c : cases) EXPECT_EQ(c.answer, answer(c.query, doc, flags)) << c.query << " flags " << flags;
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
    {"<a x='{/r/i[1]/s/text(), /r/i[2]/s/text()}' y='{1.50}' z='{/r/i[2]/s/text(), 2, 3}'/>",
     "<a x=\"b a\" y=\"1.5\" z=\"a 2 3\"/>"},
    {"(string((<a xml:id='{\" a  b \"}'/>)/@xml:id), string((<a xml:id=' {/r/i[1]/s/text()} '/>)/@xml:id), "
     "string((<a xml:id='{/r/i[2]/s/text()}'/>)/@xml:id))",
     "a b\nb\na"},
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
    // Attribute names checked against the first few and the rest; names
    // with prefixes; elements larger than a small constructed one (more
    // attributes, names and text than it starts with, and deep nesting).
    {"<a>{attribute a1 {1}, attribute a1 {2}}</a>", "!XQDY0025"},
    {"<a>{for $i in (1 to 5, 2) return attribute {concat('a', $i)} {$i}}</a>", "!XQDY0025"},
    {"<a>{for $i in 1 to 6 return attribute {concat('a', $i)} {$i}}</a>",
     "<a a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\"/>"},
    {"count((<a>{attribute {QName('urn:x', 'p:a')} {1}, attribute a {2}}</a>)/@*)", "2"},
    {"let $e := <p:x xmlns:p='urn:p' p:y='1'/> return (namespace-uri($e), name($e/@*), string($e/@*:y))",
     "urn:p\np:y\n1"},
    {"let $e := <a>{for $i in 1 to 12 return attribute {concat('n', $i)} {$i}}"
     "{string-join(for $i in 1 to 40 return 'ab', '')}<b/><c/><d/><e/></a> "
     "return (count($e/@*), string($e/@n12), string-length($e), count($e/*), name($e/e/..))",
     "12\n12\n80\n4\na"},
    {"declare function local:n($d) { if($d = 0) then <leaf>x</leaf> else <n d='{$d}'>{local:n($d - 1)}</n> }; "
     "let $t := local:n(70) return (count($t//n), string($t//leaf/../@d), count($t//leaf/ancestor::*), string($t))",
     "69\n1\n70\nx"},
    // A constructed element that outgrows its small start and then the
    // record arrays' first capacity: node and attribute records in chunks,
    // joined when the element ends.
    {"let $e := <a>{for $i in 1 to 40000 return <b n='{$i}' m='{-$i}'>{$i}</b>}</a> "
     "return (count($e/b), string($e/b[39999]/@n), string($e/b[40000]/@m), string($e/b[32768]), "
     "sum($e/b/@n) - sum(for $b in $e/b return xs:integer($b)), name($e/b[last()]/..))",
     "40000\n39999\n-40000\n32768\n0\na"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

// Direct attributes pass without a check of their own; an attribute from
// the content is still checked against them (the first few and the rest),
// by expanded name, after the namespaces, and before any other content.
TEST_F(QueryFastFormsTest, AttributesFromContentAreCheckedAgainstDirectOnes)
{
  const Case cases[] = {
    {"<a x='1'>{attribute x {2}}</a>", "!XQDY0025"},
    {"<a x='1' y='{/r/i[1]/s/text()}'>{attribute y {3}}</a>", "!XQDY0025"},
    {"<a x='1' y='2'>{attribute z {3}, attribute y {4}}</a>", "!XQDY0025"},
    {"<a a1='1' a2='2' a3='3' a4='4' a5='5'>{attribute a6 {6}, attribute a5 {7}}</a>", "!XQDY0025"},
    {"<a a1='1' a2='2' a3='3' a4='4' a5='5'>{attribute a6 {6}}</a>",
     "<a a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\"/>"},
    {"<a xmlns:p='urn:p' p:x='1'>{attribute {QName('urn:p', 'q:x')} {2}}</a>", "!XQDY0025"},
    {"<a xmlns:p='urn:p' p:x='1'>{attribute x {2}}</a>", "<a p:x=\"1\" x=\"2\" xmlns:p=\"urn:p\"/>"},
    {"<a x='1'>{/r/d/*/@a}</a>", "<a x=\"1\" a=\"1\"/>"},
    {"<a a='1'>{/r/d/*/@a}</a>", "!XQDY0025"},
    {"<a x='1'>t{attribute y {2}}</a>", "!XQTY0024"},
    {"<a x='{/r/i[1]/s/text()}' y='{1}'/>", "<a x=\"b\" y=\"1\"/>"},
    {"for $i in /r/i[@n = ('a', 'b')] return <i n='{$i/@n}'>{$i/@n}</i>", "!XQDY0025"},
    {"for $i in /r/i[@n = ('a', 'b')] return <i m='{$i/@n}'>{$i/@n}</i>",
     "<i m=\"b\" n=\"b\"/>\n<i m=\"a\" n=\"a\"/>"},
    // Values of variables holding text nodes: one node, several, none,
    // through a for, a let and an order by.
    {"string-join(for $t in /r/i/s/text() return string((<a x='{$t}'/>)/@x), ',')",
     "b,a,B,a,\xF0\x90\x80\x80,\xEF\xBF\xBD"},
    {"for $i in /r/i[@n = ('a', 'd')] let $s := $i/s/text() return <a x='{$s}'/>",
     "<a x=\"a\"/>\n<a x=\"a\"/>"},
    {"let $s := /r/i[position() < 3]/s/text() return <a x='{$s}'/>", "<a x=\"b a\"/>"},
    {"let $s := /r/i/v/text() return <a x='{$s}' y='[{$s}]'/>", "<a x=\"2.5 10 x 2.50 -0\" y=\"[2.5 10 x 2.50 -0]\"/>"},
    {"for $i in /r/i[@n = ('c', 'd')] let $v := $i/v/text() order by string($i/@n) descending "
     "return <a x='{$v}'/>",
     "<a x=\"\"/>\n<a x=\"x\"/>"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// An element of direct attributes and text alone, built straight into its
// document, answers alike whichever passes ran (a debug hook around a name or value
// sends it down the general path).
TEST_F(QueryFastFormsTest, ElementsOfAttributesAndTextUnderEveryChain)
{
  const Case cases[] = {
    {"<e/>", "<e/>"},
    {"for $i in /r/i[@n = ('a', 'b')] return <i n='{$i/@n}' v='{$i/v/text()}' s='[{$i/s}]'/>",
     "<i n=\"b\" v=\"2.5\" s=\"[b]\"/>\n<i n=\"a\" v=\"10\" s=\"[a]\"/>"},
    {"declare namespace p = 'urn:p'; <p:e p:a='{/r/d/*/@a}' xml:id=' x '/>",
     "<p:e p:a=\"1\" xml:id=\"x\" xmlns:p=\"urn:p\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>"},
    {"declare namespace p = 'urn:p'; <p:e xml:lang='en' p:a='{/r/d/*/@a}'/>",
     "<p:e xml:lang=\"en\" p:a=\"1\" xmlns:p=\"urn:p\" xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>"},
    {"declare construction preserve; let $e := <e a='1'/> "
     "return ($e instance of element(e, xs:anyType), $e instance of element(e, xs:untyped))",
     "true\nfalse"},
    {"let $a := <a x='1'/> return ($a is $a, $a is <a x='1'/>, count(($a, $a, <a x='1'/>) | ()))", "true\nfalse\n2"},
    {"<e a='{1 div 0}'/>", "!FOAR0001"},
    // Content of text alone, joined in one text node.
    {"for $i in /r/i[@n = ('a', 'b')] return <i n='{$i/@n}'>{$i/s/text()}-{$i/v/text()}</i>",
     "<i n=\"b\">b-2.5</i>\n<i n=\"a\">a-10</i>"},
    {"let $e := <e>{/r/i/s/text()}</e> return (count($e/node()), string-length($e))", "1\n6"},
    {"<e>{/r/none/text()}</e>", "<e/>"},
    {"<e>x{attribute a {1}}</e>", "!XQTY0024"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// An attribute's value from a walk of child steps from a variable's node:
// one text node or untyped attribute read where it is; none; several,
// joined; a typed attribute, a value that is no node and positions as the
// general path answers them.
TEST_F(QueryFastFormsTest, AttributeValuesFromWalksOfAVariablesNode)
{
  const Case cases[] = {
    {"for $i in /r/i return <a x='{$i/s/text()}'/>",
     "<a x=\"b\"/>\n<a x=\"a\"/>\n<a x=\"B\"/>\n<a x=\"a\"/>\n<a x=\"\xF0\x90\x80\x80\"/>\n<a x=\"\xEF\xBF\xBD\"/>"},
    {"for $i in /r/i[position() > 2] return <a x='{$i/v/text()}' y='[{$i/v/text()}]'/>",
     "<a x=\"x\" y=\"[x]\"/>\n<a x=\"\" y=\"[]\"/>\n<a x=\"2.50\" y=\"[2.50]\"/>\n<a x=\"-0\" y=\"[-0]\"/>"},
    {"for $i in /r/i[position() < 3] return <a x='{$i/@n}' y='{$i/@none}' z='{$i/s/@n}'/>",
     "<a x=\"b\" y=\"\" z=\"\"/>\n<a x=\"a\" y=\"\" z=\"\"/>"},
    {"for $e in <e>x<b/>y</e> return <a x='{$e/text()}'/>", "<a x=\"x y\"/>"},
    {"for $e in <e n='1'><b n='2'/><b n='3'/></e> return <a x='{$e/b/@n}' y='{$e/b[2]/@n}' z='{$e/@n}'/>",
     "<a x=\"2 3\" y=\"3\" z=\"1\"/>"},
    {"for $r in /r return <a x='{$r/i[2]/s/text()}' y='{$r/i[last()]/s/text()}' z='{$r/i[9]/s/text()}'/>",
     "<a x=\"a\" y=\"\xEF\xBF\xBD\" z=\"\"/>"},
    {"let $x := /r/i return <a x='{$x/s/text()}'/>", "<a x=\"b a B a \xF0\x90\x80\x80 \xEF\xBF\xBD\"/>"},
    {"let $x := 1 return <a x='{$x/text()}'/>", "!XPTY0019"},
    {"for $x in (1, /r/i[1]) return <a x='{$x/s/text()}'/>", "!XPTY0019"},
    {"for $e in /r/d/* return <a x='{$e/text()}' y='{$e/@a}' z='{$e/b/text()}'/>",
     "<a x=\"t\" y=\"1\" z=\"u\"/>"},
    {"for $e in /r/d/* return (string((<a xml:id=' {$e/b/text()} '/>)/@xml:id), string((<a x='{$e/@a}'/>)/@x))",
     "u\n1"},
    // An xs:ID attribute atomizes to its typed value, which this one's
    // text cannot make.
    {"for $e in <e xml:id=' q  r '/> return <a x='{$e/@xml:id}'/>", "!FORG0001"},
    {"declare function local:f($i) { <c x='{$i/s/text()}'>{$i/v/text()}</c> }; "
     "for $i in /r/i[position() > 4] return local:f($i)",
     "<c x=\"\xF0\x90\x80\x80\">2.50</c>\n<c x=\"\xEF\xBF\xBD\">-0</c>"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// Content from a walk of child steps from a variable's node: the nodes it
// reaches copied as their items would be, with their namespaces, types and
// the checks of attributes against the element's, each copy a new node.
TEST_F(QueryFastFormsTest, ContentFromWalksOfAVariablesNode)
{
  const Case cases[] = {
    {"for $i in /r/i[position() < 3] return <c>{$i/s/text()}</c>", "<c>b</c>\n<c>a</c>"},
    {"for $d in /r/d return <c>{$d/*}</c>", "<c><p:e a=\"1\" xmlns:p=\"urn:p\">t<b>u</b></p:e></c>"},
    {"for $e in /r/d/* return <c>{$e/b}</c>", "<c><b xmlns:p=\"urn:p\">u</b></c>"},
    {"for $e in /r/d/* return string-join(for $p in in-scope-prefixes((<c>{$e/b}</c>)/b) order by $p return $p, ',')",
     "p,xml"},
    {"declare copy-namespaces no-preserve, inherit; for $e in /r/d/* return <c>{$e/b}</c>", "<c><b>u</b></c>"},
    {"for $i in /r/i[1] return <c>{$i/@n}</c>", "<c n=\"b\"/>"},
    {"for $i in /r/i[1] return <c>{$i/@n}{$i/s}</c>", "<c n=\"b\"><s xmlns:p=\"urn:p\">b</s></c>"},
    {"for $i in /r/i[1] return <c>{$i/s}{$i/@n}</c>", "!XQTY0024"},
    {"for $i in /r/i[1] return <c n='x'>{$i/@n}</c>", "!XQDY0025"},
    {"for $r in /r return <c>{$r/i[position() < 3]/s}</c>",
     "<c><s xmlns:p=\"urn:p\">b</s><s xmlns:p=\"urn:p\">a</s></c>"},
    {"for $r in /r return <c>{$r/i[3]/s, $r/i[9]/s}{$r/i[2]}</c>",
     "<c><s xmlns:p=\"urn:p\">B</s><i n=\"a\" xmlns:p=\"urn:p\"><v>10</v><s>a</s></i></c>"},
    {"for $i in /r/i[1] return (<c>{$i/s/text()}{$i/s/text()}</c>, count((<c>{$i/s/text()}{$i/s/text()}</c>)/text()))",
     "<c>bb</c>\n1"},
    {"for $i in /r/i[1] return <c>{$i/v/text()}<b/>{$i/s/text()}</c>", "<c>2.5<b/>b</c>"},
    {"let $x := /r/i[position() < 3] return <c>{$x/s/text()}</c>", "<c>ba</c>"},
    {"let $x := 1 return <c>{$x/s}</c>", "!XPTY0019"},
    {"for $x in (/r/i[1], 2) return <c>{$x/s}</c>", "!XPTY0019"},
    {"for $d in /r/d return ((<c>{$d/*}</c>)/* is $d/*, (<c>{$d/*}</c>)/*/b is $d/*/b)", "false\nfalse"},
    {"for $d in /r/d let $c := <c>{$d/*}</c> return ($c/*/b/.. is $c/*, $c/*/b << $c/*/b/text(), root($c/*/b) is $c)",
     "true\ntrue\ntrue"},
    {"for $i in /r/i[1] return ((<c>{$i/s}</c>)/s instance of element(*, xs:untyped), "
     "(<c>{$i/@n}</c>)/@n instance of attribute(*, xs:untypedAtomic))",
     "true\ntrue"},
    {"declare construction preserve; for $i in /r/i[1] return ((<c>{$i/s}</c>)/s instance of element(*, xs:untyped), "
     "<c>{$i/s}</c> instance of element(*, xs:anyType), <c>{$i/s}</c> instance of element(*, xs:untyped))",
     "true\ntrue\nfalse"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// A walk from a variable's node of every kind and model gives what the
// steps give, as do walks that a walk from one node does not take.
TEST_F(QueryFastFormsTest, WalksFromAVariablesNodeOfEveryKind)
{
  const Case cases[] = {
    {"for $i in /r/i return count($i/v)", "1\n1\n1\n0\n1\n1"},
    {"for $i in /r/i[position() < 3] where $i/v/text() >= 10 return string($i/@n)", "a"},
    {"for $i in /r/i return $i/v/text() > 2", "!FORG0001"},
    {"for $t in /r/i[1]/s/text() return (count($t/x), exists($t/@n))", "0\nfalse"},
    {"for $a in /r/i[1]/@n return (count($a/x), exists($a/@n))", "0\nfalse"},
    {"for $d in (/) return (count($d/r/i), count($d/r/d/*/b))", "6\n1"},
    {"for $e in <e><v>1</v><v>2</v></e> return (count($e/v), $e/v/text() = 2)", "2\ntrue"},
    {"for $x in (/r/i[2], <i><v>4</v></i>, /r/i[2]/@n) return count($x/v)", "1\n1\n0"},
    {"for $i in /r/i[position() < 3] return (count($i//v), count($i/s/../v))", "1\n1\n1\n1"},
    {"for $i in /r/i[1] return (count($i/@n/x), count($i/*/@n))", "0\n0"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// The effective boolean value of one xs:boolean is that item itself; of
// anything else, a new xs:boolean or the error as before.
TEST_F(QueryFastFormsTest, EffectiveBooleanValueOfOneBoolean)
{
  const Case cases[] = {
    {"for $x in ('ab', 'cd') return if(contains($x, 'a')) then 1 else 2", "1\n2"},
    {"(count(/r/i[contains(s, 'a')]), count(/r/i[not(contains(s, 'a'))]), count(/r/i[s = 'a'][@n = 'd']))",
     "2\n4\n1"},
    {"(boolean(/r/i[1]/s = 'b') instance of xs:boolean, boolean(false()), boolean('x'), boolean(()))",
     "true\nfalse\ntrue\nfalse"},
    {"boolean((true(), true()))", "!FORG0006"},
    {"if((false(), 1)) then 1 else 2", "!FORG0006"},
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
    {"string(/r/i/s)", "!XPTY0004"},
    {"(string(/r/i[9]) = '', string(/r/i[2]/s treat as item()?), string(/r/i/s[. = 'B']))", "true\na\nB"},
    {"declare function local:s($x) { string($x) }; (local:s(/r/i[2]/s), local:s(()) = '', local:s(/r/i/s))",
     "!XPTY0004"},
    {"declare function local:s($x) { string($x) }; (local:s(/r/i[2]/s), local:s(()) = '')", "a\ntrue"},
    // number() of text, of missing and non-numeric content, of typed values.
    {"for $i in /r/i return number($i/v)", "2.5\n10\nNaN\nNaN\n2.5\n-0"},
    {"(number('1e3'), number(' 7 '), number('INF'), number(true()), number(/r/d/*/@a))", "1000\n7\nINF\n1\n1"},
    {"number(/r/i/v)", "!XPTY0004"},
    {"declare function local:f($v) { 2.5 * $v }; for $i in /r/i return local:f(number(($i/v)[1]))",
     "6.25\n25\nNaN\nNaN\n6.25\n-0"},
    // number() of stored text nodes, as of their elements.
    {"(/r/i/v/text()/number(.), sum(/r/i/v/text()/number()), /r/d/*/text()/number())",
     "2.5\n10\nNaN\n2.5\n-0\nNaN\nNaN"},
    {"(for $t in (/r/i[1]/v/text(), /r/i[2]/v, /r/i[2]/v/text()) return 2 * number($t), number(/r/i[2]/v/text()) > 9)",
     "5\n20\n20\ntrue"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

// Keys of code points that repeat (a few values over many tuples) sort
// through their ranks, mostly distinct ones directly: both give the stable
// order of the keys by code unit, with empty keys at the end they sort to
// and ties in their tuples' order.
TEST_F(QueryFastFormsTest, RepeatedAndDistinctTextKeysSortStably)
{
  const std::u16string values[] = {u"United States", u"United Kingdom", u"Unit", u"", u"b", u"B", u"\u00e9t\u00e9",
                                   u"United States of America"};
  const int count = 1500;
  struct Tuple
  {
    std::u16string repeated, distinct;
    bool present;
    int inner;
  };
  std::vector<Tuple> tuples;
  std::string xml = "<r>";
  for(int n = 0; n < count; ++n) {
    Tuple t{values[(n * 7 + n / 5) % 8], u"k" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26)), n % 11 != 4,
            (n * 37) % 101};
    for(int d = n; d > 0; d /= 26) t.distinct += static_cast<char16_t>(u'a' + d % 26);
    auto utf8 = [](const std::u16string &u) {
      std::string out;
      for(char16_t c : u)
        if(c < 0x80)
          out += static_cast<char>(c);
        else {
          out += static_cast<char>(0xc0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3f));
        }
      return out;
    };
    xml += "<i n='" + std::to_string(n) + "' m='" + std::to_string(t.inner) + "' d='" + utf8(t.distinct) + "'";
    if(t.present) xml += " k='" + utf8(t.repeated) + "'";
    xml += "/>";
    tuples.push_back(t);
  }
  xml += "</r>";
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "keys.xml");
  Node::Ptr doc = ctx_->parseDocument(source);

  enum Key { STRING_OF_K, K_AS_STRING, DISTINCT, K_THEN_M };
  struct Row
  {
    const char *orderBy;
    Key key;
    bool descending, emptyGreatest;
  } rows[] = {
    {"string($i/@k)", STRING_OF_K, false, false},
    {"string($i/@k) descending", STRING_OF_K, true, false},
    {"$i/@k/string()", K_AS_STRING, false, false},
    {"$i/@k/string() empty greatest", K_AS_STRING, false, true},
    {"$i/@k/string() descending", K_AS_STRING, true, false},
    {"$i/@k/string() descending empty greatest", K_AS_STRING, true, true},
    {"string($i/@d)", DISTINCT, false, false},
    {"string($i/@d) descending", DISTINCT, true, false},
    {"string($i/@k), number($i/@m) descending", K_THEN_M, false, false},
  };
  for(const Row &row : rows) {
    // The empty key (no k) exists only where the key is the attribute's
    // string, not string() of it.
    auto empty = [&](const Tuple &t) { return row.key == K_AS_STRING && !t.present; };
    auto text = [&](const Tuple &t) {
      return row.key == DISTINCT ? t.distinct : t.present ? t.repeated : std::u16string();
    };
    std::vector<int> order(count);
    for(int n = 0; n < count; ++n) order[n] = n;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const Tuple &x = tuples[a], &y = tuples[b];
      if(empty(x) || empty(y)) {
        if(empty(x) == empty(y)) return false;
        // Empty least sorts first ascending and last descending.
        return empty(x) != (row.emptyGreatest != row.descending);
      }
      const std::u16string tx = text(x), ty = text(y);
      if(tx != ty) return row.descending ? ty < tx : tx < ty;
      return row.key == K_THEN_M && x.inner > y.inner;
    });
    std::string expected;
    for(int n : order) expected += (expected.empty() ? "" : ",") + std::to_string(n);
    const std::string query = std::string("string-join(for $i in /r/i order by ") + row.orderBy + " return $i/@n, ',')";
    EXPECT_EQ(expected, answer(query.c_str(), doc)) << row.orderBy;
  }
}

// Text keys long enough that their copies for the sort fill several
// blocks, one longer than a block, most alike through their first
// hundreds of units: the order is the stable order by code unit, as
// std::stable_sort gives it, ascending and descending.
TEST_F(QueryFastFormsTest, LongAndAlikeTextKeysSortByEveryUnit)
{
  const int count = 400;
  std::vector<std::string> keys;
  std::string xml = "<r>";
  for(int n = 0; n < count; ++n) {
    // Runs of a shared start, then a few units that tell them apart; every
    // fiftieth repeats the one before, whose tuple must stay first.
    std::string key(100 + (n * 37) % 300, static_cast<char>('a' + n % 3));
    if(n == 123) key += std::string(40000, 'z');
    key += std::to_string((n * 7919) % 1000);
    if(n % 50 == 49) key = keys.back();
    keys.push_back(key);
    xml += "<i n='" + std::to_string(n) + "' d='" + key + "'/>";
  }
  xml += "</r>";
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "long.xml");
  Node::Ptr doc = ctx_->parseDocument(source);
  for(bool descending : {false, true}) {
    std::vector<int> order(count);
    for(int n = 0; n < count; ++n) order[n] = n;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return descending ? keys[b] < keys[a] : keys[a] < keys[b]; });
    std::string expected;
    for(int n : order) expected += (expected.empty() ? "" : ",") + std::to_string(n);
    const std::string query = std::string("string-join(for $i in /r/i order by string($i/@d)") +
                              (descending ? " descending" : "") + " return $i/@n, ',')";
    EXPECT_EQ(expected, answer(query.c_str(), doc)) << (descending ? "descending" : "ascending");
  }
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

TEST_F(QueryFastFormsTest, ProductsReturnedPerTupleAnswerAsInsideASequence)
{
  // A return clause that is a product of a literal takes its item at once;
  // the same product beside an empty path in the return is read through its
  // result. Both give the same items and types, and the same error at the
  // same place (an error is its code and line:column).
  const auto answerAt = [](const std::string &query, unsigned int flags) {
    std::u16string wide(query.begin(), query.end());
    try {
      std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str(), 0, 0, flags));
      std::unique_ptr<DynamicContext> context(parsed->createDynamicContext());
      Result result = parsed->execute(*doc_, context.get());
      std::string text;
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
        text += (text.empty() ? "" : " ") + narrow(i->asString(context.get())) + ":" + narrow(i->getTypeName());
      return text;
    }
    catch(const XQException &e) {
      const std::string error = narrow(e.getError());
      const size_t code = error.rfind("[err:");
      return "!" + error.substr(code + 5, error.size() - code - 6) + " at " + std::to_string(e.getXQueryLine()) +
             ":" + std::to_string(e.getXQueryColumn());
    }
  };
  const struct
  {
    const char *bindings;
    const char *product;
    // An error's code only; its place must match the other form's.
    const char *answer;
  } cases[] = {
    {"for $i in /r/i", "2.5 * number($i/v)",
     "6.25:double 25:double NaN:double NaN:double 6.25:double -0:double"},
    {"for $i in /r/i", "2.5 * $i/v[. != 'x']", "6.25:double 25:double 6.25:double -0:double"},
    {"for $i in /r/i", "$i/v[2] * 3", ""},
    {"for $n in (1, 2, 3)[. > 1]", "4 * $n", "8:integer 12:integer"},
    {"for $n in (1, 2, 3)[. > 1]", "0.5 * $n", "1:decimal 1.5:decimal"},
    {"for $d in ('PT1H', 'PT2M')[. != '']", "2.5 * xs:dayTimeDuration($d)", "PT2H30M:dayTimeDuration PT5M:dayTimeDuration"},
    {"for $i in /r/i[position() < 3]", "number($i/v) * number($i/v)", "6.25:double 100:double"},
    {"for $i in /r/i let $v := $i/v", "\n  2 * $v", "!FORG0001"},
    {"for $i in /r/i", "\n  2.5 * ($i/v, $i/s)[. != 'x'][1]", "!FORG0001"},
    {"for $i in /r/i", "1.5 * string($i/s)", "!XPTY0004"},
    {"for $i in /r/i", "1.5 * $i/*", "!XPTY0004"},
    {"for $s in /r/i/s", "\n   2.5 * $s", "!FORG0001"},
  };
  for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::INSERT_DEBUG_HOOKS),
                            static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
    for(const auto &c : cases) {
      const std::string alone = std::string(c.bindings) + " return  " + c.product;
      const std::string answer = answerAt(alone, flags);
      EXPECT_EQ(answerAt(std::string(c.bindings) + " return (" + c.product + ", /r/none)", flags), answer)
        << alone << " flags " << flags;
      EXPECT_EQ(c.answer, c.answer[0] == '!' ? answer.substr(0, answer.find(' ')) : answer) << alone << " flags " << flags;
    }
  EXPECT_EQ("4", answer("count(for $i in /r/i return 2.5 * $i/v[. != 'x'])", *doc_));

  // A pull after an error asks the failing tuple again, as its lazy result
  // would: the same error, not the next tuple's item.
  const auto pulls = [](const char *query) {
    std::u16string wide(query, query + std::char_traits<char>::length(query));
    std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str()));
    std::unique_ptr<DynamicContext> context(parsed->createDynamicContext());
    Result result = parsed->execute(*doc_, context.get());
    std::string text;
    for(int pull = 0; pull < 3; ++pull) {
      try {
        Item::Ptr item = result->next(context.get());
        text += item.isNull() ? "end " : narrow(item->asString(context.get())) + " ";
      }
      catch(const XQException &) {
        text += "error ";
      }
    }
    return text;
  };
  for(const char *query : {"for $v in ('2', 'x', '3') return 2.5 * xs:untypedAtomic($v)",
                           "for $v in ('2', 'x', '3') return (2.5 * xs:untypedAtomic($v), /r/none)"})
    EXPECT_EQ("5 error error ", pulls(query)) << query;
}

TEST_F(QueryFastFormsTest, NumbersOfStoredTextInProductsAndAggregates)
{
  // fn:number of a stored text multiplied by a decimal literal without an
  // item for the number: on either side, through an inlined function and
  // of the context item (and its error when undefined), beside what still
  // takes items (no text, "x", "-0", attributes, mixed content, constructed
  // nodes, several nodes); literals too long for one limb, products that
  // overflow or underflow; sums of such numbers through zero and near the
  // double bounds; minima and maxima whose best value changes type. Alike
  // under debug hooks and without the optimiser.
  const std::string big = "1" + std::string(308, '0'), tiny = "0." + std::string(308, '0') + "1";
  const std::pair<std::string, const char *> cases[] = {
    {"for $i in /r/i return 2.5 * number($i/v)", "6.25\n25\nNaN\nNaN\n6.25\n-0"},
    {"for $i in /r/i return number($i/v) * -2", "-5\n-20\nNaN\nNaN\n-5\n0"},
    {"declare function local:f($v) { 2.20371 * $v }; for $i in /r/i return local:f(number(($i/v)[1]))",
     "5.509275\n22.0371\nNaN\nNaN\n5.509275\n-0"},
    {"/r/i/v/(0.5 * number(.))", "1.25\n5\nNaN\n1.25\n-0"},
    {"(/r/i/v/number(.), sum(/r/i/v/number()), /r/i/@n/number(.), /r/d/*/@a/(2 * number()))",
     "2.5\n10\nNaN\n2.5\n-0\nNaN\nNaN\nNaN\nNaN\nNaN\nNaN\nNaN\n2"},
    {"declare function local:f() { 2 * number(.) }; local:f()", "!XPDY0002"},
    {"declare function local:f() { number() }; local:f()", "!XPDY0002"},
    {"(100000000000000000000000 * number(/r/i[2]/v), 0.00000000000000000000001 * number(/r/i[1]/v))",
     "1.0E24\n2.5E-23"},
    {"(2 * number(/r/d/*/@a), 2 * number(/r/d/*), 2 * number(<a>3</a>), 0 * number(<a>-5</a>), 3 * number(()))",
     "2\nNaN\n6\n-0\nNaN"},
    {"2 * number(/r/i/v)", "!XPTY0004"},
    {"(0 * number(/r/i[2]/v), -0.0 * number(/r/i[2]/v), 0.0 * number(/r/i[6]/v), 7 * number(/r/i[6]/v))",
     "0\n0\n-0\n-0"},
    {"(" + big + " * number(/r/i[2]/v), -" + big + " * number(/r/i[1]/v), " + big + " * number(/r/i[6]/v), " + big +
       " * number(/r/i[3]/v))",
     "INF\n-INF\n-0\nNaN"},
    {"(" + tiny + " * number(/r/i[1]/v), number(/r/i[2]/v) * " + tiny + ")", "0\n0"},
    {"(sum((number(/r/i[1]/v), -number(/r/i[1]/v), number(/r/i[2]/v))), sum(for $i in /r/i[position() < 3] return "
     "number($i/v)), avg(for $i in /r/i[position() < 3] return number($i/v)))",
     "10\n12.5\n6.25"},
    {"(sum((1.7976931348623157e308, number(/r/i[2]/v))), sum((number(/r/i[2]/v), 1.7976931348623157e308, -1e308)),"
     " sum((2.2250738585072014e-308, number(/r/i[2]/v))), sum((2.2250738585072014e-308, -2.2250738585072014e-308, 1e0)))",
     "INF\nINF\n10\n1"},
    {"(sum((number(/r/i[2]/v), -1e1, 2.5e0)), sum((number(/r/i[1]/v), number(/r/i[1]/v), 1e0)),"
     " sum((1e0, number(/r/i[3]/v))), sum((number(/r/i[2]/v), 1)))",
     "2.5\n6\nNaN\n11"},
    {"(max((1e0, 2, 3e0, 2.5e0)), min((xs:float(2), 1e0, 0.5, 3e0)), max((number(/r/i[2]/v), xs:untypedAtomic('20'),"
     " 15e0, 25e0, 21e0)), min((3e0, number(()), 1e0)), max((5e0, xs:double('INF'), 7e0)), min((2e0, 1, 0.5e0)))",
     "3\n0.5\n25\nNaN\nINF\n0.5"},
    {"(max((1e0, 'a')), 1)", "!FORG0006"},
    {"(min(for $i in /r/i return number($i/v)), max(for $i in /r/i[v != 'x'] return number($i/v)),"
     " min(for $i in /r/i[v != 'x'] return number($i/v)) instance of xs:double)",
     "NaN\n10\ntrue"},
    // Operands that become a literal, or stop being one, once a variable
    // or a call is inlined.
    {"let $k := 2.5 return for $i in /r/i return $k * number($i/v)", "6.25\n25\nNaN\nNaN\n6.25\n-0"},
    {"declare function local:f($k, $v) { $k * $v }; for $i in /r/i return local:f(2.5, number($i/v))",
     "6.25\n25\nNaN\nNaN\n6.25\n-0"},
    {"declare function local:f($v) { $v * 2 }; for $i in /r/i[position() < 3] return (local:f(number($i/v)),"
     " local:f(xs:decimal($i/v)), local:f(2.5e0))",
     "5\n5\n5\n20\n20\n5"},
    {"let $k := /r/i[2]/v return for $i in /r/i[1] return (1.5 * $k, 1.5 * number($k), 1.5 * number($i/v))",
     "15\n15\n3.75"},
  };
  for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::INSERT_DEBUG_HOOKS),
                            static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
    for(const auto &c : cases)
      EXPECT_EQ(c.second, answer(c.first.c_str(), *doc_, flags)) << c.first << " flags " << flags;
}

TEST_F(QueryFastFormsTest, SpecialResultsOfDoublesAndFloats)
{
  // The special values an operator or fn:number makes are items of the
  // primitive type like any other: their texts, types, and their use as
  // operands and keys.
  const Case cases[] = {
    {"(number(()), number(()) instance of xs:double, number(/r/i[3]/v) + 1, -number(()))", "NaN\ntrue\nNaN\nNaN"},
    {"let $d := number(/r/i[2]/v) return ($d div 0, -$d div 0, 0 div ($d - 10), ($d div 0) instance of xs:double)",
     "INF\n-INF\nNaN\ntrue"},
    {"let $d := number(/r/i[6]/v) return ($d, $d * 2, ($d * 2) instance of xs:double, 1 div ($d * 2))",
     "-0\n-0\ntrue\n-INF"},
    {"let $f := xs:float(/r/i[2]/v) return ($f * xs:float('3e38'), -$f * xs:float('3e38'), $f div 0 - $f div 0,"
     " ($f * xs:float('3e38')) instance of xs:float, xs:float(/r/i[6]/v) * $f)",
     "INF\n-INF\nNaN\ntrue\n-0"},
    {"for $v in (number(()), number(/r/i[2]/v) div 0, 1.5e0) order by $v return $v", "NaN\n1.5\nINF"},
    {"(max((number(()), 1e0)), min((-number(/r/i[2]/v) div 0, 2e0)), sum((number(/r/i[2]/v) div 0, 1e0)))",
     "NaN\n-INF\nINF"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, PathsAnswerAlikeUnderEveryChainOfPasses)
{
  // A path plans its record walks when it is typed: after every pass,
  // after resolution and one typing only, and with debug hooks wrapped
  // around the steps after the plan was made. Positions, last(), a value
  // test, an attribute step last, a union step, a wildcard prefix, a
  // function copied into its call and a path in a filter.
  const Case cases[] = {
    {"/r/i[2]/v/text()", "10"},
    {"(/r/i[last()]/@n/string(), count(/r/i/v[1]), count(/r/i[3]/v[2]))", "f\n5\n0"},
    {"for $i in /r/i return ($i/v)[1]/string()", "2.5\n10\nx\n2.50\n-0"},
    {"(/r/i[s = 'B']/@n/string(), /r/i[2]/(v | s)/string(), /r/d/*:e/b/string())", "c\n10\na\nu"},
    {"declare function local:f($i) { $i/s[1]/string() }; for $i in /r/i[position() < 3] return local:f($i)",
     "b\na"},
    {"/r/i[s[1] = 'a'][2]/@n/string()", "d"},
    // last() of a filter expression: empty, one item, several, a reverse
    // axis, inside a for clause, and last() in a larger predicate.
    {"(count((/r/none)[last()]), (/r/i[2])[last()]/@n/string(), (/r/i/v)[last()]/string(),"
     " /r/i[3]/preceding-sibling::i[last()]/@n/string(), (/r/i/v/text())[last() - 1]/string(),"
     " for $i in /r/i[position() < 3] return ($i/(s | v))[last()]/string())",
     "0\na\n-0\nb\n2.50\nb\na"},
    // Filters whose kind is worked out when typed: a join, a number that
    // may be a position, last() and a boolean.
    {"((/r/i)[s = /r/i[2]/s]/@n/string(), (/r/i)[number(v) >= 2.5]/@n/string(), (/r/i)[last()]/@n/string(),"
     " (/r/i)[(2, 'x')[1]]/@n/string(), (/r/i)[v][3]/@n/string())",
     "a\nd\nb\na\ne\nf\na\nc"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, WalksFromAForVariableTakeItsNodeAlone)
{
  // A record walk from a for clause's variable starts from the bound node
  // itself: through where and let clauses, under a let or for of the same
  // name that hides it, and declining for a position or atomic values,
  // whose errors stay those of the steps.
  const Case cases[] = {
    {"for $i in /r/i where $i/@n = 'a' return $i/v/string()", "10"},
    {"for $i in /r/i[position() < 3] let $k := $i/s return ($i/v/string(), $k/string())", "2.5\nb\n10\na"},
    {"for $i in /r/i[1] let $i := /r/d return $i/*:e/b/string()", "u"},
    {"for $i in /r/i[1] for $i in /r/d return $i/*:e/@a/string()", "1"},
    {"for $i at $p in /r/i[1] return $p/v", "!XPTY0019"},
    {"for $x in (1, 2) return $x/v", "!XPTY0019"},
  };
  for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
    for(const Case &c : cases) EXPECT_EQ(c.answer, answer(c.query, *doc_, flags)) << c.query << " flags " << flags;
}

TEST_F(QueryFastFormsTest, CountsOfPathsFromAForVariable)
{
  // count() over a for clause whose return is a path from its variable:
  // counted straight from the bound node for plain child steps (one or
  // several, name, wildcard and kind tests, none found), and through the
  // steps' own results for attributes, descendants, positions, a hidden
  // variable, a return that is no path, and positions or atomic values,
  // whose errors stay those of the steps.
  const Case cases[] = {
    {"count(for $i in /r/i return $i/v)", "5"},
    {"count(for $i in /r/i where $i/s = 'a' return $i/v)", "1"},
    {"count(for $i in /r return $i/i/v)", "5"},
    {"(count(for $i in /r/d return $i/*:e/b), count(for $i in /r/d/* return $i/node()))", "1\n2"},
    {"(count(for $i in /r/i return $i/v/text()), count(for $i in /r/i return $i/text()))", "5\n0"},
    {"(count(for $i in /r/i return $i/none), count(for $i in (/r/i[1], /r/d) return $i/v))", "0\n1"},
    {"(count(for $i in /r/i return $i/@n), count(for $i in /r/i return $i//s), "
     "count(for $i in /r/i return $i/v[1]))",
     "6\n6\n5"},
    {"count(for $i in /r/i[1] let $i := /r return $i/i/s)", "6"},
    {"count(for $i in /r/i return ($i/v, $i/s))", "11"},
    {"count(for $i at $p in /r/i return $p/v)", "!XPTY0019"},
    {"count(for $x in (1, 2) return $x/v)", "!XPTY0019"},
    {"count(for $x in (/r/i[1], 1) return $x/v)", "!XPTY0019"},
    // Kind and wildcard tests walked from trees made one after another
    // and the stored one between them.
    {"count(for $x in (<r><i><v/>t</i></r>, /r, <r><i>u<v/>w</i></r>) return $x/i/text())", "3"},
    {"count(for $x in (<a><b/>x<!--c--></a>, /r/d, <a><?p?><b/></a>) return $x/node())", "6"},
    {"for $x in (<a><b/></a>, <a><c/><c/></a>, <a/>, /r) return count($x/*)", "1\n2\n0\n7"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, ComparisonsOfPathsFromAVariableWithALiteral)
{
  // A path from a variable bound to one node, compared with a numeric
  // literal, is walked from that node and its nodes compared as they are
  // reached: stored texts and untyped elements of one text read in place,
  // mixed content, other kinds of node and attributes through their typed
  // values. The first match ends the walk (a later text that is no number
  // raises nothing), one before it raises as before; positions, attribute
  // steps, a literal on either side, and the declining cases (several
  // nodes, atomic values, a position variable) answer as before.
  const Case cases[] = {
    {"for $i in /r/i[position() != 3] where $i/v/text() >= 2.5 return $i/@n/string()", "b\na\ne"},
    {"for $i in /r/i where $i/v/text() >= 2.5 return $i/@n/string()", "!FORG0001"},
    {"for $i in /r/i[position() != 3] where $i/v < 3 return $i/@n/string()", "b\ne\nf"},
    {"for $i in /r/i[position() != 3] where 3 > $i/v return $i/@n/string()", "b\ne\nf"},
    {"for $r in /r where $r/i/v > 5 return 'found'", "found"},
    {"for $r in /r where $r/i/v > 50 return 'found'", "!FORG0001"},
    {"for $r in /r where $r/i/v != 2.5 return 'found'", "found"},
    {"for $d in /r/d where $d/*:e/@a >= 1 return $d/*:e/b/string()", "u"},
    {"for $d in /r/d where $d/*:e/@* = 1 return 'a'", "a"},
    {"for $d in /r/d where $d/*:e/@a = 2 return 'a'", ""},
    {"for $r in /r where $r/i[2]/v = 10 return 'second'", "second"},
    {"for $r in /r where $r/i[last()]/v = 0 return 'last'", "last"},
    {"for $r in /r where $r/i[3]/v = 0 return 'third'", "!FORG0001"},
    {"for $r in /r where $r/i[7]/v = 0 return 'none'", ""},
    {"for $d in /r/d where $d/*:e = 1 return 'mixed'", "!FORG0001"},
    {"for $e in /r/d/*:e where $e/node() != 1 return 'node'", "!FORG0001"},
    {"for $e in /r/d/*:e where $e/b = 1 return 'b'", "!FORG0001"},
    {"for $i in /r/i[4] where $i/v = 1 return 'empty'", ""},
    {"for $x in (1, 2) where $x/v = 1 return 1", "!XPTY0019"},
    {"for $x in (/r/i[2], 1) where $x/v = 10 return 1", "!XPTY0019"},
    {"let $s := /r/i return $s/v = 10", "true"},
    {"let $t := <a><b>7</b><b>8</b></a> return ($t/b = 8, $t/b > 9, $t/b/text() = 7.0)", "true\nfalse\ntrue"},
    {"for $i in /r/i where $i/v/text() = 1e1 return $i/@n/string()", "!FORG0001"},
    {"for $i in /r/i[position() < 3] where $i/v = 10 and $i/s = 'a' return $i/@n/string()", "a"},
    {"for $i at $p in /r/i where $p/v = 1 return 1", "!XPTY0019"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, NumberOfAPathFromAVariable)
{
  // number() of a path from a variable's node reads the one node the walk
  // reaches: stored texts, untyped elements, attributes, mixed content,
  // none, positions and a hidden variable; several nodes, atomic values,
  // a position variable and a variable of several nodes fail as before,
  // and a later error stays after them.
  const Case cases[] = {
    {"for $i in /r/i return number($i/v)", "2.5\n10\nNaN\nNaN\n2.5\n-0"},
    {"for $i in /r/i return (number($i/v/text()), number($i/@n), number($i/none))",
     "2.5\nNaN\nNaN\n10\nNaN\nNaN\nNaN\nNaN\nNaN\nNaN\nNaN\nNaN\n2.5\nNaN\nNaN\n-0\nNaN\nNaN"},
    {"for $d in /r/d return (number($d/*:e/@a), number($d/*:e), number($d/*:e/b), number($d/*:e/text()))",
     "1\nNaN\nNaN\nNaN"},
    {"for $r in /r return (number($r/i[2]/v), number($r/i[last()]/v), number($r/i[9]/v))", "10\n-0\nNaN"},
    {"string-join(for $c in /r/i order by number($c/v) descending return $c/@n, '')", "abefcd"},
    {"for $i in /r/i[1] let $i := /r/i[2] return 2 * number($i/v)", "20"},
    {"for $i in /r/i[2] for $i in /r/d return number($i/*:e/@a)", "1"},
    {"let $t := <a><b>7</b><c>x<d/>8</c></a> return (number($t/b), number($t/c), number($t/c/text()))", "!XPTY0004"},
    {"let $t := <a><b>7</b><c>x<d/>8</c></a> return (number($t/b), number($t/c), number($t/e))", "7\nNaN\nNaN"},
    {"for $r in /r return number($r/i/v)", "!XPTY0004"},
    {"for $r in /r return (number($r/i/v), error(xs:QName('later')))", "!XPTY0004"},
    {"for $r in /r return number($r/i[1]/@*)", "NaN"},
    {"for $r in /r return number($r/d/*:e/@*)", "1"},
    {"let $v := /r/i return number($v/v)", "!XPTY0004"},
    {"let $v := /r/i[position() < 3] return number($v[2]/v)", "10"},
    {"for $x in (1, 2) return number($x/v)", "!XPTY0019"},
    {"for $i at $p in /r/i return number($p/v)", "!XPTY0019"},
    {"for $x in (/r/i[2], 1) return number($x/v)", "!XPTY0019"},
    {"declare function local:n($i) { number($i/v) }; for $i in /r/i[position() < 3] return local:n($i)",
     "2.5\n10"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, NumberOfAPositionOfAPathFromAVariable)
{
  // number((P)[n]) of a path from a variable's node reads the n-th node
  // the walk reaches: the first and later positions, past the end, stored
  // texts, attributes, mixed content, a parameter and a hidden variable,
  // as a key and in a product; a variable of several nodes, constructed
  // nodes, last() and atomic values take the general filter and its errors.
  const Case cases[] = {
    {"for $i in /r/i return number(($i/v)[1])", "2.5\n10\nNaN\nNaN\n2.5\n-0"},
    {"for $r in /r return (number(($r/i/v)[2]), number(($r/i/v)[5]), number(($r/i/v)[6]), number(($r/i/*)[3]))",
     "10\n-0\nNaN\n10"},
    {"for $i in /r/i[1] return (number(($i/@n)[1]), number(($i/v/text())[1]), number(($i/none)[1]))",
     "NaN\n2.5\nNaN"},
    {"for $d in /r/d return (number(($d/*:e)[1]), number(($d/*:e/@a)[1]), number(($d/*:e/b)[1]))", "NaN\n1\nNaN"},
    {"declare function local:n($i) { number(($i/v)[1]) }; for $i in /r/i[position() < 3] return local:n($i)",
     "2.5\n10"},
    {"for $i in /r/i[1] let $i := /r/i[2] return number(($i/v)[1])", "10"},
    {"string-join(for $i in /r/i order by number(($i/v)[1]) descending return $i/@n, '')", "abefcd"},
    {"for $i in /r/i return 2 * number(($i/v)[1])", "5\n20\nNaN\nNaN\n5\n-0"},
    {"let $v := /r/i return (number(($v/v)[2]), number(($v/v)[last()]))", "10\n-0"},
    {"let $t := <a><b>7</b><b>8</b></a> return (number(($t/b)[2]), number(($t/c)[1]))", "8\nNaN"},
    {"for $x in (1, 2) return number(($x/v)[1])", "!XPTY0019"},
    {"for $i at $p in /r/i return number(($p/v)[1])", "!XPTY0019"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, LetOfAPathFromAForVariable)
{
  // A let whose value is a path from a for clause's node: one node (an
  // element, a text, an attribute, a position), none, several, read once,
  // twice, never or under an order by; hidden by a let or for of the same
  // name, read through a user function and in a constructor; and the
  // values that are no such walk (atomic items, a position variable), whose
  // errors are raised only when the let is read.
  const Case cases[] = {
    {"for $b in /r/i let $k := $b/s/text() order by string($k), string($b/@n) return concat($b/@n, $k)",
     "cB\naa\nda\nbb\ne\xF0\x90\x80\x80\nf\xEF\xBF\xBD"},
    {"for $b in /r/i let $k := $b/v return (count($k), string($k), $k = '10')",
     "1\n2.5\nfalse\n1\n10\ntrue\n1\nx\nfalse\n0\n\nfalse\n1\n2.50\nfalse\n1\n-0\nfalse"},
    {"for $b in /r/i[position() < 3] let $k := $b/@n let $e := $b/none return ($k/string(), count($e), empty($e))",
     "b\n0\ntrue\na\n0\ntrue"},
    {"for $r in /r let $k := $r/i/v return (count($k), $k[2]/string())", "5\n10"},
    {"for $r in /r let $k := $r/i[last()]/s/text() return (string($k), $k instance of text())",
     "\xEF\xBF\xBD\ntrue"},
    {"for $b in /r/i[position() < 4] let $never := $b/v/text() return string($b/@n)", "b\na\nc"},
    {"for $b in /r/i[1] let $b := /r/i[2] let $k := $b/v return string($k)", "10"},
    {"for $b in /r/i[1] let $k := $b/s for $b in /r/i[2] return ($k/string(), $b/s/string())", "b\na"},
    {"declare function local:f($x) { $x/string() }; for $b in /r/i[position() < 3] let $k := $b/s return "
     "local:f($k)",
     "b\na"},
    {"for $b in /r/i[position() < 3] let $k := $b/s/text() return <e a='{$k}'>{$k}</e>",
     "<e a=\"b\">b</e>\n<e a=\"a\">a</e>"},
    {"for $b in /r/i[2] let $k := $b/v return ($k is $b/v, $k/.. is $b)", "true\ntrue"},
    {"for $x in (1, 2) let $k := $x/v return 'unread'", "unread\nunread"},
    {"for $x in (1, 2) let $k := $x/v return count($k)", "!XPTY0019"},
    {"for $i at $p in /r/i[1] let $k := $p/v return ('before', count($k))", "!XPTY0019"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, ExistsAndEmptyOfPathsFromAVariable)
{
  // exists() and empty() of a path from a variable's node stop at its
  // first node: texts, attributes of a name or any name, positions, a
  // prefixed name, paths of 10 and 17 steps (past the walk's limit), and
  // atomic values, which still fail in the steps.
  const Case cases[] = {
    {"for $i in /r/i where exists($i/v/text()) return $i/@n/string()", "b\na\nc\ne\nf"},
    {"for $i in /r/i where empty($i/v) return $i/@n/string()", "d"},
    {"(count(for $i in /r/i where empty($i/@m) return 1), count(for $i in /r/i where exists($i/@n) return "
     "1))",
     "6\n6"},
    {"for $r in /r return (exists($r/i[4]/v), exists($r/i[5]/v), empty($r/i[last()]/s), exists($r/i[9]))",
     "false\ntrue\nfalse\nfalse"},
    {"declare namespace p = 'urn:p'; for $d in /r/d return (exists($d/*:e/@a), exists($d/*:e/@b), "
     "exists($d/p:e/b/text()), empty($d/*:e/comment()))",
     "true\nfalse\ntrue\ntrue"},
    {"let $t := <a><b><c><d><e><f><g><h><i><j><k>z</k></j></i></h></g></f></e></d></c></b></a> return "
     "(exists($t/b/c/d/e/f/g/h/i/j/k/text()), empty($t/b/c/d/e/f/g/h/i/j/k/l))",
     "true\ntrue"},
    {"let $t := "
     "<a><b><c><d><e><f><g><h><i><j><k><l><m><n><o><p><q><s>z</s></q></p></o></n></m></l></k>"
     "</j></i></h></g></f></e></d></c></b></a> "
     "return (exists($t/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/s/text()), "
     "exists($t/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/s), exists($t/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/x))",
     "true\ntrue\nfalse"},
    {"for $x in (1, 2) return exists($x/v)", "!XPTY0019"},
    {"for $x in (/r/d, 1) return empty($x/v)", "!XPTY0019"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, WalksFromAVariableFindItsOwnBinding)
{
  // A walk from a variable's node takes the binding of the variable's own
  // name: bindings of the same local name in another namespace, of names
  // that share a first letter or differ only after it, and of the same name
  // hidden by a later clause, bound by for, at, let, order by, a user
  // function's parameters and global variables.
  const Case cases[] = {
    {"declare namespace p = 'urn:p'; for $i in /r/i[1] for $p:i in /r/i[2] "
     "return ($i/@n/string(), $p:i/@n/string(), exists($i/v), empty($p:i/s), count($p:i/v))",
     "b\na\ntrue\nfalse\n1"},
    {"for $ab in /r/i[1] let $ac := /r/i[2] for $a at $ad in /r/i[4] "
     "return (exists($ab/v/text()), $ac/s/string(), $a/@n/string(), $ad, empty($a/v), count($ab/s))",
     "true\na\nd\n1\ntrue\n1"},
    {"for $i in /r/i[1] let $j := $i for $i in /r/i[4] return (empty($i/v), exists($j/v), $j/@n/string())",
     "true\ntrue\nb"},
    {"declare function local:f($i, $ii) { (exists($i/v), empty($ii/v), $i/s/string()) }; "
     "for $i in /r/i[4] return local:f(/r/i[1], $i)",
     "true\ntrue\nb"},
    {"declare variable $i := /r/i[2]; declare variable $i2 := /r/i[4]; "
     "(exists($i/v), empty($i2/v), for $i in /r/i[1] return $i/@n/string(), $i/@n/string())",
     "true\ntrue\nb\na"},
    {"for $ab in /r/i[position() < 3] let $aa := $ab/s order by $aa return (exists($ab/v), $aa/string())",
     "true\na\ntrue\nb"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, WalksInsidePredicatesOfWalksKeepTheirOwnNameTests)
{
  // Counts of paths whose predicates walk other paths, from the root and
  // from variables' nodes, each written many times so that far more steps
  // than the walks remember meet over one document: each answers as it
  // does alone, in one query and run after run.
  struct Part
  {
    const char *query;
    int count;
  } parts[] = {
    {"count(/r/i[count(s[. = 'a']) = 1][v]/s)", 1},
    {"count(/r/i[v[. = '10'] or s[. = 'b']]/@n)", 2},
    {"count(for $i in /r/i where exists($i/v/text()) and count($i/s[. = 'a']) = 1 return $i)", 1},
    {"count(for $i in /r/i return $i/s[../@n = ('a', 'd')])", 2},
    {"count(/r/i[empty(v)]/s/text())", 1},
  };
  std::string all = "sum((";
  int total = 0;
  for(int round = 0; round < 30; ++round)
    for(const Part &part : parts) {
      for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
        if(round == 0) EXPECT_EQ(std::to_string(part.count), answer(part.query, *doc_, flags)) << part.query;
      all += total == 0 ? "" : ", ";
      all += part.query;
      total += part.count;
    }
  all += "))";
  for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::INSERT_DEBUG_HOOKS),
                            static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
    for(int run = 0; run < 2; ++run) EXPECT_EQ(std::to_string(total), answer(all.c_str(), *doc_, flags)) << flags;

  // A count walked again and again in one query, each time with a
  // predicate that walks hundreds of other paths of other names (none
  // there) before it finds the v that holds: the count's attribute and
  // element steps still take their own names.
  std::string tests;
  for(int k = 0; k < 400; ++k) tests += "x" + std::to_string(k) + "/y or ";
  const std::string again = "for $k in 1 to 3 return (count(/r/i[" + tests + "v]/@n), count(/r/i[" + tests +
                            "s = 'a']/s), string-join(for $i in /r/i[" + tests + "v = '10'] return $i/@n, ''))";
  for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
    EXPECT_EQ("5\n2\na\n5\n2\na\n5\n2\na", answer(again.c_str(), *doc_, flags)) << flags;

  // Walks of one path from node after node, where the names the steps
  // test first appear in the last nodes: what the first walks learned
  // (that no name met so far passes) does not hide them.
  const Case later[] = {
    {"string-join(for $n in (/r/i, /r/d, /r/d/*:e) return string(count($n/b)), '')", "00000001"},
    {"string-join(for $n in (/r/i, /r/d/*:e, /r/i[1]) return string(count($n/@a)), '')", "00000010"},
    {"string-join(for $n in (/r/i, /r/d, /r/d/*:e) return string(exists($n/*:e/b/text())), ' ')",
     "false false false false false false true false"},
  };
  expectUnderEveryChain(later, *doc_);
}

TEST_F(QueryFastFormsTest, PositionsAndCountsOfPathsFromAVariable)
{
  // (P)[n] with P a path of several steps from a variable's node takes the
  // walk's n-th node; positions inside the path, attribute steps, texts
  // and mixed content, positions past the end, 0, 1.5 and over a million,
  // last(), descendants and a variable of several nodes. Counts from the
  // variable's node take positions and attribute steps too.
  const Case cases[] = {
    {"for $i at $p in /r/i return exists($p/v)", "!XPTY0019"},
    {"for $r in /r return (($r/i/v)[2]/string(), ($r/i/v)[5]/string(), count(($r/i/v)[6]), "
     "($r/i/@n)[3]/string())",
     "10\n-0\n0\nc"},
    {"for $r in /r return (($r/i[2]/s)[1]/string(), ($r/i[last()]/v)[1]/string(), ($r/i/v)[1.5], "
     "($r//v)[2]/string())",
     "a\n-0\n10"},
    {"for $r in /r return (number(($r/i[1]/v)[1]) * 2 <= number(($r/i[last()]/v)[1]), "
     "number(($r/i[2]/v)[1]) * 2)",
     "false\n20"},
    {"for $r in /r return (($r/i/v/text())[2], ($r/d/*:e/node())[2]/string(), ($r/i/v)[0], "
     "($r/i/v)[1000001])",
     "10\nu"},
    {"for $x in (1, 2) return ($x/v)[1]", "!XPTY0019"},
    {"for $i at $p in /r/i return ($p/v)[2]", "!XPTY0019"},
    {"let $s := /r/i return ($s/v)[2]/string()", "10"},
    {"for $r in /r return ($r/i/v)[last()]/string()", "-0"},
    {"(count(for $i in /r/i return $i/@n), count(for $r in /r return $r/i[2]/v), count(for $r in /r return "
     "$r/i[last()]/*), count(for $r in /r return $r/i[9]/v))",
     "6\n1\n2\n0"},
    {"(count(for $r in /r return $r/i/@*), count(for $d in /r/d return $d/*:e/@a), count(for $d in /r/d "
     "return $d/*:e/@*:a), count(for $i in /r/i return $i/@m))",
     "6\n1\n1\n0"},
    {"count(for $r in /r return $r/i[1]/v[1]/text())", "1"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, WalksAfterAnOrderByTakeTheSortedNodeAlone)
{
  // After an order by, a record walk from a for clause's variable starts
  // from the node the sorted tuple kept: ties keep their order and empty
  // keys their place; a variable hidden by a let or for of the same name
  // stays hidden; past the kept few, and beside a let's value, the
  // variables are read from the tuple's buffers; positions and atomic
  // values still fail in the steps.
  const Case cases[] = {
    {"string-join(for $i in /r/i order by number($i/v) descending return $i/v/string(), ',')", "10,2.5,2.50,-0,x"},
    {"string-join(for $i in /r/i order by $i/v/string() empty greatest return $i/@n/string(), '')", "fabecd"},
    {"string-join(for $i in /r/i order by $i/s/string(), number($i/v) descending return $i/@n/string(), '')",
     "cadbef"},
    {"for $i in /r/i[position() < 5] let $i := $i/s order by $i descending return $i/../@n/string()", "b\na\nd\nc"},
    {"let $i := /r/d for $i in /r/i[position() < 3] order by $i/@n return $i/v/string()", "10\n2.5"},
    {"for $i in /r/d, $i in /r/i[position() < 3] order by $i/@n descending return $i/s/string()", "b\na"},
    {"for $a in /r/i[1], $b in /r/i[2], $c in /r/i[position() > 4] order by $c/@n descending "
     "return concat($a/@n, $b/s, $c/v)",
     "ba-0\nba2.50"},
    {"for $i in /r/i[position() < 4] let $k := $i/s order by $k return ($i/@n/string(), $k/string())",
     "c\nB\na\na\nb\nb"},
    {"for $i at $p in /r/i[position() < 3] order by $i/@n return $p", "2\n1"},
    {"for $i at $p in /r/i[position() < 3] order by $i/@n return $p/v", "!XPTY0019"},
    {"for $x in (2, 1) order by $x return $x/v", "!XPTY0019"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, SortedTuplesOfEveryCountAreHandedOutInOrder)
{
  // The sorted stream reads ahead of the tuple it hands out: streams
  // shorter than, as long as and longer than how far it reads give each
  // tuple once, in key order with ties in document order, whether the
  // tuple keeps a node, an atomic value or a let's several nodes.
  std::string doc = "<r>";
  for(int k = 1; k <= 40; ++k) doc += "<c><p>" + std::to_string(k % 3) + "</p>" + std::to_string(k) + "</c>";
  doc += "</r>";
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(doc.data()), doc.size(), "many.xml");
  const Node::Ptr many = ctx_->parseDocument(source);
  for(int n : {0, 1, 3, 4, 5, 8, 9, 16, 17, 18, 40}) {
    SCOPED_TRACE(n);
    // Keys k mod 3 descending: 2s, 1s, then 0s, each in document order.
    std::string order, pairs;
    for(int rest : {2, 1, 0})
      for(int k = 1; k <= n; ++k)
        if(k % 3 == rest) {
          order += (order.empty() ? "" : ",") + std::to_string(k);
          pairs += (pairs.empty() ? "" : ",") + std::to_string(k) + "-" + std::to_string(k == 40 ? 1 : k + 1);
        }
    const std::string bound = std::to_string(n);
    const std::string nodes = "string-join(for $c in /r/c[position() <= " + bound +
                              "] order by number($c/p) descending return $c/text(), ',')";
    const std::string atoms =
      "string-join(for $x in 1 to " + bound + " order by $x mod 3 descending return string($x), ',')";
    const std::string lets = "string-join(for $c in /r/c[position() <= " + bound +
                             "] let $s := ($c, ($c/following-sibling::c, /r/c)[1]) order by number($c/p) "
                             "descending return concat($s[1]/text(), '-', $s[2]/text()), ',')";
    for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::INSERT_DEBUG_HOOKS),
                              static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)}) {
      EXPECT_EQ(order, answer(nodes.c_str(), many, flags)) << "flags " << flags;
      EXPECT_EQ(order, answer(atoms.c_str(), many, flags)) << "flags " << flags;
      EXPECT_EQ(pairs, answer(lets.c_str(), many, flags)) << "flags " << flags;
    }
  }
}

TEST_F(QueryFastFormsTest, LetValuesReadWholeStayOneItemThroughAnOrderBy)
{
  // A let's value that an order-by key has read whole and found one item
  // is kept as that item in the sorted tuple, and walks from it start
  // there; a value not read, read in part or of several items is buffered
  // as before, a let never read raises nothing, and errors come where and
  // in the order they came before.
  const Case cases[] = {
    {"string-join(for $i in /r/i let $k := $i/s/text() order by string($i/v), string($k) "
     "return concat($k, $i/@n), ',')",
     "ad,\xEF\xBF\xBD" "f,aa,bb,\xF0\x90\x80\x80" "e,Bc"},
    {"for $i in /r/i[position() < 4] let $k := $i/s order by string($k) return $k/../@n/string()", "c\na\nb"},
    {"for $i in /r/i[position() < 4] let $k := $i/s order by string($k) descending, $i/@n "
     "return ($k/string(), $i/v/string())",
     "b\n2.5\na\n10\nB\nx"},
    {"for $i in /r/i[position() < 3] let $k := ($i/s, $i/v) order by count($k), $i/@n descending "
     "return string-join($k/string(), '-')",
     "b-2.5\na-10"},
    {"string-join(for $i in /r/i let $e := error() order by string($i/s) return $i/@n, '')", "cadbef"},
    {"for $i in /r/i[position() < 3] let $k := ($i/s, error()) order by string($k[1]) return $k/string()", "!FOER0000"},
    {"for $i in /r/i let $k := $i/* order by string($k) return 1", "!XPTY0004"},
    {"for $i in /r/i[1] let $k := string($i/s) order by $k return $k/x", "!XPTY0019"},
    {"for $i in /r/i[position() < 3] let $k := $i/s where string($k) != '' order by $i/@n "
     "return (let $m := $k/.. return $m/v/string())",
     "10\n2.5"},
    {"for $i in /r/i[position() < 3] let $k := $i/s let $k := ($k, $i/v) order by string($k[1]) "
     "return string-join($k/string(), '-')",
     "a-10\nb-2.5"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, StringAndNumberCallKeysSortAsTheirItems)
{
  // Keys that are calls of string() or number() are read without their
  // items; they sort as the items would: empty strings first, the string
  // of mixed content and of atomic values, numbers that doubles do not
  // stand for exactly beside ones they do, NaN with the empty keys, ties
  // (0 and -0) in their order, and the calls' errors.
  const Case cases[] = {
    {"string-join(for $i in /r/i order by string($i/v) return $i/@n, '')", "dfabec"},
    {"string-join(for $i in /r/i order by string($i/v) descending return $i/@n, '')", "cebafd"},
    {"string-join(for $e in (/r/d, /r/i[1], /r/i[4]) order by string($e) return string($e), ',')", "2.5b,a,tu"},
    {"string-join(for $x in (2, 10, 1) order by string($x) return string($x), ',')", "1,10,2"},
    {"for $i in /r/i order by string($i/*) return 1", "!XPTY0004"},
    {"string-join(for $v in (<v>0.10000000000000002</v>, <v>0.1</v>, <v>0.10000000000000001</v>, <v>x</v>, "
     "<v>2</v>) order by number($v) return string($v), ',')",
     "x,0.1,0.10000000000000001,0.10000000000000002,2"},
    {"string-join(for $v in (<v>2.5</v>, <v>10</v>, <v>-3</v>, <v/>, <v>1e3</v>, <v>0</v>, <v>-0</v>) "
     "order by number($v) descending return string($v), ',')",
     "1e3,10,2.5,0,-0,-3,"},
    {"string-join(for $v in (<v>1e400</v>, <v>5</v>, <v>-1e400</v>, <v>NaN</v>) order by number($v) "
     "empty greatest return string($v), ',')",
     "-1e400,5,1e400,NaN"},
    {"string-join(for $x in ('2', '10', 'a', 'INF') order by number($x) return $x, ',')", "a,2,10,INF"},
    {"for $i in /r/i order by number($i/*) return 1", "!XPTY0004"},
    {"string-join(for $i in /r/i order by number($i/v), string($i/s) return $i/@n, '')", "cdfbea"},
    {"string-join(for $i in /r/i order by number($i/v) descending empty greatest, string($i/s) descending "
     "return $i/@n, '')",
     "dcaebf"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, PathsReturnedPerTupleAnswerAsTheirResults)
{
  // A return path from the tuple's node walks a few nodes at once: tuples
  // of no node, of one, of the walk's room and one past it (read through
  // the path's result), elements, attributes and text, positions, counts,
  // pulls of a few items, node identity, after an order by, from the focus,
  // nodes of several documents, and the errors of a non-node.
  const char *const doc = "let $d := document{<r>{for $n in (0, 1, 7, 8, 9, 20) return <x n='{$n}'>{"
                          "for $k in 1 to $n return <c k='{$k}'>{$k}</c>}</x>}</r>} return ";
  const std::string ns = "1,1,2,3,4,5,6,7,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,"
                         "17,18,19,20";
  const std::pair<std::string, std::string> cases[] = {
    {"string-join(for $x in $d/r/x return concat($x/@n, ':', string-join($x/c, '.')), ',')",
     "0:,1:1,7:1.2.3.4.5.6.7,8:1.2.3.4.5.6.7.8,9:1.2.3.4.5.6.7.8.9,20:1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17."
     "18.19.20"},
    {"string-join(for $x in $d/r/x return $x/c, ',')", ns},
    {"string-join(for $x in $d/r/x return $x/c/@k, ',')", ns},
    {"string-join(for $x in $d/r/x return $x/c/text(), ',')", ns},
    {"(count(for $x in $d/r/x return $x/c), count(for $x in $d/r/x return $x/c/@k), "
     "count(for $x in $d/r/x return $x/c[2]))",
     "45\n45\n4"},
    {"string-join((for $x in $d/r/x return $x/c)[position() = (1, 9, 10, 17, 26, 45)], ',')", "1,1,2,1,1,20"},
    {"(count((for $x in $d/r/x return $x/c) | $d/r/x/c), count((for $x in $d/r/x return $x/c/@k) | $d/r/x/c/@k))",
     "45\n45"},
    {"string-join(for $x in $d/r/x order by number($x/@n) descending return $x/c[last()], ',')", "20,9,8,7,1"},
    {"string-join($d/r/x[@n = (7, 9)]/(for $k in (1, 2) return c[$k]), ',')", "1,2,1,2"},
  };
  const Case alone[] = {
    {"string-join(for $d in (<a><b>1</b><b>2</b></a>, <a><b>3</b></a>, <a/>) return $d/b, ',')", "1,2,3"},
    {"string-join(for $i in /r/i return $i/s/text(), ',')", "b,a,B,a,\xF0\x90\x80\x80,\xEF\xBF\xBD"},
    {"string-join(for $i in /r/i return $i/@n, '')", "bacdef"},
    {"for $x in (2, 1) return $x/v", "!XPTY0019"},
    {"for $x in (<a><b/></a>, 3) return $x/b", "!XPTY0019"},
    {"string-join(for $e in (<a b='1' c='2'/>, <a/>, <a d='3'><x/></a>) return $e/@*, ',')", "1,2,3"},
    {"declare function local:f() { for $x in (1, 2) return c }; local:f()", "!XPDY0002"},
  };
  for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::INSERT_DEBUG_HOOKS),
                            static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
    for(const auto &c : cases)
      EXPECT_EQ(c.second, answer((doc + c.first).c_str(), *doc_, flags)) << c.first << " flags " << flags;
  expectUnderEveryChain(alone, *doc_);
}

TEST_F(QueryFastFormsTest, NumberCallKeysOfPlainTextSortByTheirDigits)
{
  // A plain text's number() key is read as its digits: trailing zeros,
  // exponents and signs give equal keys that keep their order; a double
  // stands for at most 15 significant digits (after trailing zeros) and
  // powers of ten within 10^22 either way, past which the key is a number
  // item and every key compares as numbers; zeros, a negative zero (read
  // as an item), texts that are no plain number, NaN and empty keys.
  const Case cases[] = {
    {"string-join(for $v in (<v>2.500</v>, <v>2.5</v>, <v>25e-1</v>, <v>0.25e1</v>, <v>1</v>, <v>250e-2</v>) "
     "order by number($v) descending return string($v), ',')",
     "2.500,2.5,25e-1,0.25e1,250e-2,1"},
    {"string-join(for $v in (<v>1234567890123451</v>, <v>1234567890123450</v>, <v>123456789012345e1</v>, "
     "<v>999999999999999</v>) order by number($v) return string($v), ',')",
     "999999999999999,1234567890123450,123456789012345e1,1234567890123451"},
    {"string-join(for $v in (<v>1234567890123450</v>, <v>123456789012345e1</v>, <v>999999999999999</v>, "
     "<v>1e15</v>) order by number($v) return string($v), ',')",
     "999999999999999,1e15,1234567890123450,123456789012345e1"},
    {"string-join(for $v in (<v>1e22</v>, <v>1e23</v>, <v>9e21</v>, <v>1e-22</v>, <v>1e-23</v>, <v>0</v>, "
     "<v>0.000</v>, <v>-0.0</v>, <v>+3</v>, <v> 4 </v>) order by number($v) descending return string($v), ',')",
     "1e23,1e22,9e21, 4 ,+3,1e-22,1e-23,0,0.000,-0.0"},
    {"string-join(for $v in (<v>1e22</v>, <v>9e21</v>, <v>1e-22</v>, <v>0</v>, <v>0.000</v>, <v>+3</v>, "
     "<v> 4 </v>, <v/>, <v>x</v>) order by number($v) descending empty greatest return string($v), ',')",
     ",x,1e22,9e21, 4 ,+3,1e-22,0,0.000"},
    {"string-join(for $v in (<v>100000000000000000000</v>, <v>99999999999999999</v>, <v>99999999999999998</v>, "
     "<v>5</v>) order by number($v) return string($v), ',')",
     "5,99999999999999998,99999999999999999,100000000000000000000"},
    {"string-join(for $v in (<v>-1.50</v>, <v>-1.5</v>, <v>-15e-1</v>, <v>-0.1</v>, <v>-100</v>, <v>-1e2</v>) "
     "order by number($v) return string($v), ',')",
     "-100,-1e2,-1.50,-1.5,-15e-1,-0.1"},
    {"string-join(for $v in (<v>3.0</v>, <v>1</v>, <v>3</v>), $w in (<w>2</w>, <w>2.0</w>, <w>1</w>) "
     "order by number($v) descending, number($w) return concat($v, '/', $w), ',')",
     "3.0/1,3/1,3.0/2,3.0/2.0,3/2,3/2.0,1/1,1/2,1/2.0"},
    {"string-join(for $v in (<v>1e99</v>, <v>-1e-99</v>, <v>123456789012345678</v>, "
     "<v>0.00000000000000000001</v>, <v>1.5</v>) order by number($v) return string($v), ',')",
     "-1e-99,0.00000000000000000001,1.5,123456789012345678,1e99"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// The keys of one clause, and of order-by clauses one after another, sort
// one buffer of tuples: each later-written key sorts first, and each key is
// read tuple by tuple in the order the keys after it gave. Ties, the empty
// ends of each key, keys of every form together, variables only a key
// reads, and which key's error comes first must stay as one stream per key
// gives them.
TEST_F(QueryFastFormsTest, SeveralOrderByKeysSortOneBufferKeyByKey)
{
  // /r/i by @n: b a c d e f; s: b a B a U+10000 U+FFFD; v: 2.5 10 x () 2.50 -0.
  const Case cases[] = {
    {"string-join(for $i in /r/i order by string($i/s), string($i/@n) descending return $i/@n, '')", "cdabef"},
    {"string-join(for $i in /r/i order by string($i/s) descending, number($i/v) return $i/@n, '')", "febdac"},
    {"string-join(for $i in /r/i order by string($i/s), number($i/v) empty greatest return $i/@n, '')",
     "cadbef"},
    {"string-join(for $i in /r/i order by string-length($i/s), number($i/v) descending, $i/@n return $i/@n, '')",
     "abefcd"},
    {"string-join(for $i in /r/i order by exists($i/v), $i/s/text(), number($i/v) return $i/@n, '')", "dcabef"},
    // Texts alike in their first units and ending at, before or after the
    // fourth; equal texts in their order either way.
    {"string-join(for $x at $p in ('abcdf', 'abcd', 'ab', 'abcde', 'abc', '', 'abcde', 'b', 'abcdE', 'a&#x10000;', "
     "'a&#xFFFD;') order by string($x) return concat($x, $p), ',')",
     "6,ab3,abc5,abcd2,abcdE9,abcde4,abcde7,abcdf1,a\xF0\x90\x80\x80" "10,a\xEF\xBF\xBD" "11,b8"},
    {"string-join(for $x at $p in ('abcdf', 'abcd', 'ab', 'abcde', 'abc', '', 'abcde', 'b', 'abcdE', 'a&#x10000;', "
     "'a&#xFFFD;') order by string($x) descending return concat($x, $p), ',')",
     "b8,a\xEF\xBF\xBD" "11,a\xF0\x90\x80\x80" "10,abcdf1,abcde4,abcde7,abcdE9,abcd2,abc5,ab3,6"},
    // Numbers read without items, made items when a number beside them
    // needs the general comparison: signs, trailing zeros, exponents.
    {"string-join(for $v in (<v>-3</v>, <v>0.10000000000000002</v>, <v>-2.5e-3</v>, <v>1200</v>, <v>0.1</v>, "
     "<v>-0.0025</v>, <v>1.2e3</v>) order by number($v), string($v) descending return string($v), ',')",
     "-3,-2.5e-3,-0.0025,0.1,0.10000000000000002,1200,1.2e3"},
    // A variable that only an earlier key reads; a position; a let after.
    {"string-join(for $i at $p in /r/i let $s := $i/s order by string($s), $p descending return $i/@n, '')",
     "cdabef"},
    {"string-join(for $i at $p in /r/i let $s := string($i/s) order by $s, number($i/v) "
     "return concat($s, $p), ',')",
     "B3,a4,a2,b1,\xF0\x90\x80\x80" "5,\xEF\xBF\xBD" "6"},
    {"string-join(for $x in (3, 1, 2, 1, 3) for $y in ($x, -$x) order by $y mod 2, $x descending, $y "
     "return string($y), ',')",
     "-3,-3,-1,-1,-2,2,3,3,1,1"},
    // Errors: a key written later is read first and raises first; an
    // earlier key raises for the first tuple the later keys sort first;
    // a comparison between mixed types raises whichever key holds them.
    {"for $i in /r/i order by string($i/*), xs:integer($i/v) return 1", "!FORG0001"},
    {"for $i in /r/i order by xs:integer($i/v), string($i/*) return 1", "!XPTY0004"},
    {"for $i in /r/i order by (if($i/@n = 'a') then xs:integer($i/s) else if($i/@n = 'c') then ($i/s, $i/s) "
     "else 1), string($i/s) descending return 1",
     "!FORG0001"},
    {"for $i in /r/i order by (if($i/@n = 'a') then xs:integer($i/s) else if($i/@n = 'c') then ($i/s, $i/s) "
     "else 1), string($i/s) return 1",
     "!XPTY0004"},
    {"for $i in /r/i order by (if($i/@n = 'a') then 1 else 'a'), number($i/v) return 1", "!XPTY0004"},
    {"for $i in /r/i order by number($i/v), (if($i/@n = 'a') then 1 else 'a') return 1", "!XPTY0004"},
    {"count(for $i in /r/i[@n = 'zz'] order by xs:integer($i/s), xs:integer($i/v) return 1)", "0"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// Many tuples sorted by several keys, under both models: a later key is
// read tuple by tuple in the order the tuples were drawn where nothing can
// tell the order of the reads, and in the order the keys after it gave
// where a debugger watches; the answers, the errors among them, must be
// the same either way and the same as a plain sort of the document's
// values. The items' places repeat (they are ranked), their names share
// long beginnings (decided past the first sixteen units), and a few names
// have a unit wider than a byte.
namespace sortmany {

struct Entry
{
  int n;
  std::u16string place, name;
  bool hasValue;
  double value;
};

// `s` as XML text, with a character reference for each unit past ASCII.
std::string xmlText(const std::u16string &s)
{
  std::string out;
  for(char16_t c : s) out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "&#" + std::to_string(c) + ";";
  return out;
}

std::vector<Entry> items()
{
  const char16_t *const places[] = {u"Kenya", u"Brazil", u"Germany", u"Japan", u"Chile", u"Brazilia", u"Peru"};
  const char16_t *const words[] = {u"seller", u"the", u"rare", u"seller the", u"a", u"gold"};
  std::vector<Entry> all;
  for(int n = 0; n < 1500; ++n) {
    Entry item{n, places[(n * 7 + n / 11) % 7], u"", n % 9 != 4, 0};
    for(int w = n % 5 + 1, k = n; w > 0; --w, k /= 6) item.name += std::u16string(words[k % 6]) + (w > 1 ? u" " : u"");
    if(n % 131 == 7) item.name.insert(item.name.size() / 2, u"\u0100");
    item.value = (n * 37 % 101) / 4.0;
    all.push_back(item);
  }
  return all;
}

std::string document(const std::vector<Entry> &all)
{
  std::string text = "<r>";
  for(const Entry &item : all) {
    text += "<i n='" + std::to_string(item.n) + "'><loc>" + xmlText(item.place) + "</loc><name>" +
            xmlText(item.name) + "</name>";
    if(item.hasValue) text += "<v>" + std::to_string(item.value) + "</v>";
    text += "<m>" + xmlText(item.place) + "<b>" + std::to_string(item.n % 3) + "</b></m></i>";
  }
  return text + "</r>";
}

// The @n of the items stably sorted by `before`, joined by commas.
template <class Before> std::string sorted(std::vector<Entry> all, Before before)
{
  std::stable_sort(all.begin(), all.end(), before);
  std::string out;
  for(const Entry &item : all) out += (out.empty() ? "" : ",") + std::to_string(item.n);
  return out;
}

class Quiet : public DebugListener
{
};

// The configuration of the model: the Xerces DOM's, or FastXDM's (null).
VintrelConfiguration *configuration(bool dom)
{
  static XercesConfiguration xercesConf;
  return dom ? &xercesConf : nullptr;
}

// The answer of `query` over `doc` of the model, string values joined
// by commas, read with a debugger watching or not.
std::string run(const char *query, const Node::Ptr &doc, bool dom, bool watched)
{
  Quiet quiet;
  return modeltest::queryResult(query, doc, Vintrel::XQUERY, configuration(dom), false, ",",
                                watched ? &quiet : nullptr);
}

} // namespace sortmany

TEST(QueryManyTuplesTest, LaterKeysReadInAnyOrderSortAsAPlainSort)
{
  using sortmany::Entry;
  const std::vector<Entry> all = sortmany::items();
  auto byPlaceName = [](const Entry &a, const Entry &b) {
    return a.place != b.place ? a.place < b.place : a.name < b.name;
  };
  auto byNameDown = [](const Entry &a, const Entry &b) { return a.name > b.name; };
  // Empty values least: they sort last descending.
  auto byValueDownName = [](const Entry &a, const Entry &b) {
    if(a.hasValue != b.hasValue) return a.hasValue;
    return a.hasValue && a.value != b.value ? a.value > b.value : a.name < b.name;
  };
  auto byPlaceDownValue = [](const Entry &a, const Entry &b) {
    if(a.place != b.place) return a.place > b.place;
    if(a.hasValue != b.hasValue) return !a.hasValue;
    return a.hasValue && a.value < b.value;
  };
  // The item of the two that the names sort first raises its error first.
  const char *const firstError = all[3].name <= all[1000].name ? "!FORG0001" : "!XPTY0004";
  std::vector<Entry> narrow;
  for(const Entry &item : all)
    if(item.name.find(u'\u0100') == std::u16string::npos) narrow.push_back(item);
  const std::string plain[] = {sortmany::sorted(all, byPlaceName),     sortmany::sorted(all, byNameDown),
                               sortmany::sorted(all, byValueDownName), sortmany::sorted(all, byPlaceDownValue),
                               sortmany::sorted(narrow, byPlaceName),  sortmany::sorted(narrow, byNameDown)};
  struct Sort
  {
    const char *query;
    // The answer, or null where only the runs are compared.
    const std::string *answer;
  };
  const std::string error = firstError;
  const Sort sorts[] = {
    {"string-join(for $i in /r/i order by string($i/loc), string($i/name) return $i/@n, ',')", &plain[0]},
    {"string-join(for $i in /r/i order by string($i/name) descending return $i/@n, ',')", &plain[1]},
    {"string-join(for $i in /r/i order by number($i/v) descending, string($i/name) return $i/@n, ',')", &plain[2]},
    {"string-join(for $i in /r/i order by string($i/loc) descending, number($i/v), string($i/name) "
     "return $i/@n, ',')",
     nullptr},
    {"string-join(for $i in /r/i order by string($i/loc) descending, number($i/v) return $i/@n, ',')", &plain[3]},
    {"string-join(for $i in /r/i[not(contains(name, '&#x100;'))] order by string($i/loc), string($i/name) "
     "return $i/@n, ',')",
     &plain[4]},
    {"string-join(for $i in /r/i[not(contains(name, '&#x100;'))] order by string($i/name) descending "
     "return $i/@n, ',')",
     &plain[5]},
    // Keys of an element of several texts, of a text node kept for the
    // return, and read through the general comparison.
    {"string-join(for $i in /r/i order by string($i/m), string($i/name) return $i/@n, ',')", nullptr},
    {"for $i in /r/i let $k := $i/name/text() order by string($i/loc), string($k) "
     "return (<item name='{$k}'>{$i/loc/text()}</item>)/concat(@name, '=', .)",
     nullptr},
    {"string-join(for $i in /r/i order by $i/loc, $i/m/b, $i/name/text() descending return $i/@n, ',')", nullptr},
    {"string-join(for $i in /r/i order by $i/m/b, xs:untypedAtomic($i/loc), $i/@n return $i/@n, ',')", nullptr},
    // Errors of a later key: the first in the order the keys after it
    // gave, also where a read in document order meets another first.
    {"for $i in /r/i order by (if($i/@n = 3) then xs:integer('x') else if($i/@n = 1000) then (1, 2) else 1), "
     "string($i/name) return 1",
     &error},
    {"for $i in /r/i order by xs:integer($i/loc), string($i/name) return 1", nullptr},
    {"for $i in /r/i order by (if($i/@n = 1400) then 'a' else 1), string($i/name) return 1", nullptr},
  };
  const std::string text = sortmany::document(all);
  for(bool dom : {false, true}) {
    std::unique_ptr<DynamicContext> context(Vintrel::createContext(Vintrel::XQUERY, sortmany::configuration(dom)));
    const Node::Ptr doc = modeltest::parseText(context.get(), text, "many.xml");
    for(const Sort &sort : sorts) {
      const std::string answer = sortmany::run(sort.query, doc, dom, false);
      if(sort.answer != nullptr) {
        EXPECT_EQ(*sort.answer, answer) << (dom ? "DOM: " : "FastXDM: ") << sort.query;
      }
      EXPECT_EQ(sortmany::run(sort.query, doc, dom, true), answer)
        << (dom ? "DOM: " : "FastXDM: ") << sort.query;
      EXPECT_NE("", answer) << sort.query;
    }
  }
}

TEST_F(QueryFastFormsTest, UntypedTextAgainstADecimalLiteral)
{
  // Untyped content against a short decimal or integer literal, on either
  // side; texts that are not plain short decimals, long literals, typed
  // values, mixed sequences and their errors.
  const Case cases[] = {
    {"string-join(for $i in /r/i[position() != 3] where $i/v/text() >= 3 return $i/@n, '')", "a"},
    {"let $i := /r/i[position() != 3] return (string-join($i[v = 2.5]/@n, ''), string-join($i[2.5 = v]/@n, ''))",
     "be\nbe"},
    {"let $i := /r/i[position() != 3] return (string-join($i[v != 10 and v > -1]/@n, ''), count($i[v < 0]), count($i[0 >= v]))",
     "bef\n0\n1"},
    {"count(/r/i[v > 1])", "!FORG0001"},
    {"string-join(for $t in ('1e3', 'INF', '-INF', 'NaN', ' 7 ', '-0', '.5', '5.', '1234567890123456789',"
     " '0.10000000000000001', '0.1', '+0.1', '1e-400') return string(<a>{$t}</a> > 0.1), ',')",
     "true,true,false,false,true,false,true,true,true,true,false,false,false"},
    {"string-join(for $t in ('0.1', '0.10000000000000001', '12345678901234567', '12345678901234568')"
     " let $a := <a>{$t}</a> return concat($a = 0.10000000000000001, $a < 12345678901234568, 0.1 < $a), ',')",
     "falsetruefalse,truetruetrue,falsetruetrue,falsefalsetrue"},
    {"string-join(for $t in ('2', '2.0', '-2') return string(<a>{$t}</a> = 2), ',')", "true,true,false"},
    {"<a>x2</a> = 2", "!FORG0001"},
    {"(xs:float('0.1') = 0.1, 0.1 = xs:double('0.1'), () = 1, /r/none = 1, (<a>2</a>, 'a') = 2)",
     "true\ntrue\nfalse\nfalse\ntrue"},
    {"('a', <a>2</a>) = 2", "!XPTY0004"},
    {"(1, <a>x</a>) = 2", "!FORG0001"},
    {"xs:string('5') > 3", "!XPTY0004"},
    // Numbers of one type: NaN meets only !=, the zeros are equal, decimals
    // are exact.
    {"let $n := number(/r/i[3]/v) return string-join(for $b in ($n = $n, $n != $n, $n < 1e0, $n >= $n,"
     " number('INF') = number('INF'), -0e0 = 0e0, -0e0 < 0e0, 0.1 + 0.2 = 0.3, xs:float('0.1') = xs:float('0.1'),"
     " number('-INF') < -1e308, number(/r/i[1]/v) * 4 <= number(/r/i[2]/v)) return string($b), ',')",
     "false,true,false,false,true,true,false,true,true,true,true"},
    {"declare variable $l := 3; string-join(for $i in /r/i[position() != 3] where $i/v/text() >= $l return $i/@n, '')",
     "a"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, NodesAgainstADecimalLiteral)
{
  // Nodes beside a short literal are atomized by the comparison itself:
  // texts and untyped elements of one text are read in place; elements of
  // several texts, empty ones, attributes, documents, comments and
  // processing instructions take their typed values, with the same answers
  // and errors, in the same order.
  const Case cases[] = {
    {"(<a>1<b/>2</a> = 12, <a>1<b/>2</a> = 1, <a><b/>7</a> = 7, <a><b>1</b>7</a> = 7, <a><b>1</b>7</a> = 17)",
     "true\nfalse\ntrue\nfalse\ntrue"},
    {"<a/> = 0", "!FORG0001"},
    {"<a>{()}</a> != 0", "!FORG0001"},
    {"(<a x=' 3 '/>/@x = 3, 3 = <a x='3.0'/>/@x)", "true\ntrue"},
    {"<a x='y'/>/@x = 3", "!FORG0001"},
    {"(document{<a>5</a>} = 5, 5 = document{<a>5</a>})", "true\ntrue"},
    {"<!--5--> = 5", "!XPTY0004"},
    {"processing-instruction p {'5'} = 5", "!XPTY0004"},
    {"(text{'4e1'} = 40, 40 <= text{' 40 '}, 3 > text{'2'}, text{'NaN'} = 1, text{'NaN'} != 1, text{'-INF'} < -1)",
     "true\ntrue\ntrue\nfalse\ntrue\ntrue"},
    // The first match ends the reading: the text "x" after 10 is not cast.
    {"(/r/i/v/text() = 10, /r/i/v = 10)", "true\ntrue"},
    {"/r/i/v/text() > 10", "!FORG0001"},
    {"/r/d/*:e = 2", "!FORG0001"},
    {"/r/d/*:e/@a = 1", "true"},
    {"string-join(for $i in /r/i[position() != 3] where 2.5 > $i/v return $i/@n, '')", "f"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, WhereClausesReadTheirTestsAnswer)
{
  // A general comparison or fn:empty/fn:exists as the whole test of a
  // where clause, and the tests around them that still make their boolean.
  const Case cases[] = {
    {"string-join(for $i in /r/i where $i/s = 'a' return $i/@n, '')", "ad"},
    {"string-join(for $i in /r/i where $i/@n = ('b', 'e') return $i/@n, '')", "be"},
    {"string-join(for $i in /r/i where empty($i/v) return $i/@n, '')", "d"},
    {"string-join(for $i in /r/i where exists($i/v/text()) return $i/@n, '')", "bacef"},
    {"string-join(for $i in (1, 2, 3) where $i = (2, 3) return string($i), '')", "23"},
    {"for $i in /r/i where $i/v > 3 return string($i/@n)", "!FORG0001"},
    {"for $x in (1, 'a') where $x = 1 return $x", "!XPTY0004"},
    {"string-join(for $i in /r/i[position() != 3] let $v := $i/v where not(empty($v)) and $v/text() >= 2.5 "
     "return $i/@n, '')",
     "bae"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, WhereComparisonsChooseTheirFormOnceForAllTuples)
{
  // The form of a where clause's comparison is chosen when its tuples
  // start and kept for all of them: a literal on either side beside
  // atomic values, beside paths, beside number() calls, two literals, no
  // literal, a clause started afresh for each outer tuple, and an error
  // raised only by a later tuple.
  const Case cases[] = {
    {"string-join(for $x in (1, 2.5, 3) where $x >= 2.5 return string($x), ',')", "2.5,3"},
    {"string-join(for $x in (1, 2.5, 3) where 2.5 > $x return string($x), ',')", "1"},
    {"string-join(for $i in /r/i[position() != 3] where number($i/v) > 2 return $i/@n, '')", "bae"},
    {"string-join(for $i in /r/i[position() != 3] where 2 < number($i/v) return $i/@n, '')", "bae"},
    {"string-join(for $i in /r/i where 3 = 3.0 return $i/@n, '')", "bacdef"},
    {"string-join(for $j in (1, 2) return string-join(for $i in /r/i[position() != 3] "
     "where $i/v/text() > 2 * $j return $i/@n, ''), ',')",
     "bae,a"},
    {"string-join(for $j in (2, 5) return string-join(for $i in /r/i[position() != 3] "
     "where $i/v/text() > 2 return concat($i/@n, $j), ''), ',')",
     "b2a2e2,b5a5e5"},
    {"for $x in (1, 'a') where 2 = $x return $x", "!XPTY0004"},
    {"for $i in /r/i where $i/v/text() < 5 return string($i/@n)", "!FORG0001"},
    // Each operator with the literal on either side, on stored texts.
    {"string-join(for $i in /r/i[position() != 3] where $i/v/text() <= 2.5 return $i/@n, '')", "bef"},
    {"string-join(for $i in /r/i[position() != 3] where 2.5 <= $i/v/text() return $i/@n, '')", "bae"},
    {"string-join(for $i in /r/i[position() != 3] where $i/v/text() != 2.5 return $i/@n, '')", "af"},
    {"string-join(for $i in /r/i[position() != 3] where 2.5 > $i/v/text() return $i/@n, '')", "f"},
    {"string-join(for $i in /r/i[position() != 3] return string-join(for $b in ($i/v/text() = 2.5, "
     "$i/v/text() != 2.5, $i/v/text() < 2.5, $i/v/text() <= 2.5, $i/v/text() > 2.5, $i/v/text() >= 2.5, "
     "2.5 = $i/v/text(), 2.5 != $i/v/text(), 2.5 < $i/v/text(), 2.5 <= $i/v/text(), 2.5 > $i/v/text(), "
     "2.5 >= $i/v/text()) return if ($b) then '1' else '0', ''), ',')",
     "100101100101,010011011100,000000000000,100101100101,011100010011"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, CountsOfFlworExpressionsCountEachTuplesItems)
{
  // fn:count of a FLWOR expression counts each tuple's return value by its
  // own result: paths walked on records, attributes, nested FLWORs,
  // constructed nodes, sequences, empty returns and errors on the way.
  const Case cases[] = {
    {"count(for $x in (1, 2, 3) return ($x, $x))", "6"},
    {"(count(for $i in /r/i return $i/v), count(for $i in /r/i return $i/v/text()), "
     "count(for $i in /r/i return $i/@n))",
     "5\n5\n6"},
    {"(count(for $i in /r/i order by string($i/s) return $i/s), count(for $i in /r/i return <a/>))", "6\n6"},
    {"(count(for $x in () return $x), count(for $a in (1, 2), $b in (3, 4) return ($a, $b)))", "0\n8"},
    {"(count(for $i in /r/i return ($i/v, $i/s)), count(for $i in /r/i return (for $j in $i/* return $j)))",
     "11\n11"},
    {"(count(for $i in /r//* return $i//text()), count(for $i in /r/i return $i/v[. = 'x']))", "27\n1"},
    {"count(for $i in /r/i where $i/v > 3 return $i)", "!FORG0001"},
    {"count(for $x in (1, 2) return if ($x = 2) then error() else $x)", "!FOER0000"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, CountsOfFlworExpressionsReturningAVariable)
{
  // fn:count of a FLWOR expression whose return is a variable: the for
  // clause's item, its position, a let's value of none, one or several
  // items, an outer variable, after a where clause, and errors of the
  // clauses on the way.
  const Case cases[] = {
    {"(count(for $i in /r/i return $i), count(for $x in (1, 2, 3) return $x), count(for $i at $p in /r/i return $p))",
     "6\n3\n6"},
    {"(count(for $i in /r/i let $v := $i/v return $v), count(for $i in /r/i let $c := $i/* return $c))", "5\n11"},
    {"(count(let $s := (1, 2) for $i in (3, 4) return $s), for $j in (1, 2) return count(for $i in /r/i return $j))",
     "4\n6\n6"},
    {"(count(for $i in /r/i where empty($i/v) return $i), count(for $i in /r/i where $i/s = 'a' return $i))", "1\n2"},
    {"count(for $i in /r/i where $i/v > 3 return $i)", "!FORG0001"},
    {"count(for $i in /r/i let $v := $i/v/text() + 1 return $v)", "!FORG0001"},
  };
  expectUnderEveryChain(cases, *doc_);
}

// Whether the optimised plan of `query` still holds a FLWOR expression.
bool keepsFlwor(const char *query)
{
  std::u16string wide(query, query + std::char_traits<char>::length(query));
  std::unique_ptr<XQQuery> parsed(Vintrel::parse(wide.c_str()));
  return parsed->getQueryPlan().find("<Return>") != std::string::npos;
}

TEST_F(QueryFastFormsTest, CountsOfFilteredForExpressionsAsPaths)
{
  // count(for $v in P where C return R) counted as the path P[C']/R': the
  // answers and errors of the FLWOR expression, under every chain of passes.
  const Case rewritten[] = {
    {"(count(for $i in /r/i where $i/s = 'a' return $i/v), count(for $i in /r/i where $i/s = 'a' return $i))",
     "1\n2"},
    {"(count(for $i in /r/i where empty($i/v) return $i), count(for $i in /r/i where $i/s = 'a' return $i/@n))",
     "1\n2"},
    {"(count(for $e in /r/d where exists($e/*) return $e/*/b), count(for $i in /r/i return $i/v))", "1\n5"},
    {"count(for $i in /r/i[v != 'x'] where $i/v/text() >= 2.5 return $i/v)", "3"},
    {"count(for $i in /r/i where $i/v/text() >= 2 return $i/v)", "!FORG0001"},
    {"count(for $i in /r/i where $i/v > 3 return $i)", "!FORG0001"},
    // Two tests, each a filter, the second only of the nodes the first
    // passed; a test of a function of the variable; a text() step.
    {"(count(for $i in /r/i where $i/s = 'a' and exists($i/v) return $i), "
     "count(for $x in /r//* where name($x) = 'v' return $x), "
     "count(for $i in /r/i where contains($i/s, 'a') return $i/v/text()))",
     "1\n5\n1"},
    // A sequence as P: filtered as a whole.
    {"(count(for $x in (/r/d, /r/i) where $x/s = 'a' return $x), count(for $x in (/r/i, /r/i) where $x/s = 'a' "
     "return $x))",
     "2\n4"},
    {"(count(for $i as element(i) in /r/i where $i/s = 'a' return $i/v), "
     "count(for $i in /r/i where (if ($i/@n = 'd') then $i/s = 'a' else false()) return $i))",
     "1\n1"},
    {"count(for $i as element(v) in /r/i where $i/s = 'a' return $i)", "!XPTY0004"},
  };
  // Close variants that stay FLWOR expressions, with their own answers.
  const Case kept[] = {
    {"(count(for $i at $p in /r/i where $i/s = 'a' return $i), count(for $i at $p in /r/i where $p > 2 return $i))",
     "2\n4"},
    {"count(for $i in /r/i let $s := $i/s where $s = 'a' or $s = 'b' return $i)", "3"},
    {"(count(for $i in /r/i where count($i/v) - 1 return $i), count(for $x in (1, 2, 3) where $x > 1 return $x))",
     "1\n2"},
    // `.` is the document, not the for clause's node.
    {"count(for $i in /r/i where $i/s = ./r/i[1]/s return $i)", "1"},
    // Duplicates the path would remove, and a predicate the path would
    // count per step.
    {"(count(for $i in /r/i where $i/s = 'a' return $i/..), count(for $e in /r//* where exists($e/*) return $e//b))",
     "2\n2"},
    {"(count(for $i in /r/i where $i/s = 'a' return $i/v[1]), count(for $x in (/r/i, /r/i) where $x/s = 'a' "
     "return $x/s))",
     "1\n4"},
    {"for $o in /r/d return count(for $i in /r/i where $i/s = 'a' return $o)", "2"},
    // The variable read in a nested focus, or shadowed.
    {"(count(for $i in /r/i where exists($i/../i[s = $i/s][2]) return $i), "
     "count(for $i in /r/i where some $i in $i/v satisfies $i = '10' return $i))",
     "2\n1"},
    {"count(for $i in /r/i where /r/d return $i)", "6"},
  };
  // Inside an outer FLWOR expression, the test reading its variable.
  const Case nested[] = {
    {"for $k in ('a', 'b') return count(for $i in /r/i where $i/s = $k return $i)", "2\n1"},
  };
  expectUnderEveryChain(rewritten, *doc_);
  expectUnderEveryChain(kept, *doc_);
  expectUnderEveryChain(nested, *doc_);
  for(const Case &c : rewritten)
    if(c.answer[0] != '!') EXPECT_FALSE(keepsFlwor(c.query)) << c.query;
  for(const Case &c : kept) EXPECT_TRUE(keepsFlwor(c.query)) << c.query;
}

TEST_F(QueryFastFormsTest, FilterTestsReadTheirAnswer)
{
  // A general comparison or fn:empty/fn:exists/fn:contains as a filter's
  // test over a relative path read from the focus, beside foci the walk
  // cannot start from (atomics, constructed nodes) and their errors.
  const Case cases[] = {
    {"(string-join(/r/i[empty(v)]/@n, ''), string-join(/r/i[exists(v/text())]/@n, ''), "
     "string-join(/r/i[contains(s, 'a')]/@n, ''), string-join(/r/i[s = 'a']/@n, ''))",
     "d\nbacef\nad\nad"},
    {"(count(/r/i[exists(@n)]), count(/r/i[empty(*)]), count(/r/*[empty(v)]), count(/r/i/v[empty(text())]))",
     "6\n0\n2\n0"},
    {"/r/i[v > 3]", "!FORG0001"},
    {"(1, 2)[empty(v)]", "!XPTY0020"},
    {"(/r/i[1], 1)[exists(v)]", "!XPTY0020"},
    {"(count((<a><v/></a>, <a/>)[exists(v)]), count((<a><v>1</v></a>, <a/>)[v = 1]))", "1\n1"},
    {"count(/r/i[exists(v)][contains(s, 'a')])", "1"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, NumberOfOneValue)
{
  // fn:number of nothing, of one value or node, and of what the parameter
  // type refuses.
  const Case cases[] = {
    {"(number(()), number(/r/none), number(/r/i[1]), number(<a>{1, 2}</a>), number(/r/i[1]/@n))",
     "NaN\nNaN\nNaN\nNaN\nNaN"},
    {"(number(xs:untypedAtomic(' 3 ')), number(true()), number('-0'), number(xs:float('1.5')), number(1.25))",
     "3\n1\n-0\n1.5\n1.25"},
    {"string-join(/r/i/v/string(number()), ',')", "2.5,10,NaN,2.5,-0"},
    {"number((1, 2))", "!XPTY0004"},
    {"number((/r/i/v)[position() < 3])", "!XPTY0004"},
    {"number(/r/i[2]/v treat as xs:anyAtomicType?)", "!XPDY0050"},
    {"(number(xs:untypedAtomic('3') treat as xs:anyAtomicType?), number(3 treat as xs:integer))", "3\n3"},
    {"number(xs:untypedAtomic('3') treat as xs:integer)", "!XPDY0050"},
    {"declare function local:n($x) { number($x) }; (local:n(/r/i[2]/v), local:n(()))", "10\nNaN"},
    {"declare variable $v := /r/i[2]/v; number($v) + 1", "11"},
    {"for $e in (<a> 12.50 </a>, <a>1<!--c-->2</a>, <a>1<b>2</b></a>, <a/>, <a>-0</a>, <a>1e400</a>, <a>INF</a>, "
     "<a>1e-2</a>, <a>+7</a>, <a>.5</a>, <a>1,5</a>) return number($e)",
     "12.5\n12\n12\nNaN\n-0\nINF\nINF\n0.01\n7\n0.5\nNaN"},
    {"declare construction preserve; (number(<a>3.5</a>), number(document { <a>4</a> }/a), number(<a>{1}</a>))",
     "3.5\n4\n1"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, NumberCallsInGeneralComparisons)
{
  // fn:number on either side of a general comparison, compared without
  // its item against doubles: several values on the other side, NaN from
  // text or an empty argument, signed zeros and infinities; beside the
  // values that still compare with its item (decimal, float, untyped,
  // strings and their errors), an empty other operand that keeps the call
  // unevaluated, several nodes in the call, and a where clause.
  const Case cases[] = {
    {"for $i in /r/i return number($i/v) * 2 <= number(/r/i[2]/v)", "true\nfalse\nfalse\nfalse\ntrue\ntrue"},
    {"((1e0, 20e0) > number(/r/i[2]/v), (1e0, 2e0) = number(/r/i[2]/v), number(/r/i[1]/v) < (1e0, 3e0),"
     " number(/r/i[1]/v) = number(/r/i[5]/v))",
     "true\nfalse\ntrue\ntrue"},
    {"(number(/r/i[3]/v) != 1e0, number(/r/i[3]/v) = number(/r/i[3]/v), number(/r/i[4]/v) != number(/r/i[3]/v),"
     " xs:double('NaN') != number(/r/i[2]/v), xs:double('NaN') = number(/r/i[2]/v), number(/r/none) < 1e0)",
     "true\nfalse\ntrue\ntrue\nfalse\nfalse"},
    {"(number(/r/i[6]/v) = 0e0, -0e0 = number(/r/i[6]/v), number(/r/i[6]/v) < 0e0,"
     " xs:double('INF') > number(/r/i[2]/v), xs:double('-INF') >= number(/r/i[2]/v))",
     "true\ntrue\nfalse\ntrue\nfalse"},
    {"(xs:decimal(/r/i[1]/v) = number(/r/i[5]/v), xs:float('2.5') = number(/r/i[1]/v),"
     " /r/i/v = number(/r/i[2]/v), number(/r/i[2]/v) != /r/i[1]/v)",
     "true\ntrue\ntrue\ntrue"},
    {"/r/i[3]/v = number(/r/i[2]/v)", "!FORG0001"},
    {"'10' = number(/r/i[2]/v)", "!XPTY0004"},
    {"number(/r/i/v) = 1e0", "!XPTY0004"},
    {"(/r/none < number(error()), number(/r/i[2]/v) = /r/none)", "false\nfalse"},
    {"number(error()) = /r/none", "!FOER0000"},
    {"(/r/i[2]/v/(number() = 10e0), /r/i/v[number() > 5e0]/string(), /r/i/v[1e0 > number()]/string())",
     "true\n10\n-0"},
    {"for $i in /r/i where number(($i/v)[1]) * 2 <= number((/r/i/v)[2]) return $i/@n/string()", "b\ne\nf"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, LiteralTimesNumberInGeneralComparisons)
{
  // A literal times fn:number beside fn:number or another product, both
  // compared without items, against the same comparisons through items:
  // NaN from text or an empty argument, exact decimal products, products
  // past the double range (infinities that are equal however far apart
  // their exact values are), zero and negative zero, several nodes in a
  // call on either side, and values that still need their items.
  const std::string big2 = "2" + std::string(307, '0'), big3 = "3" + std::string(307, '0');
  const std::string beyond = "(number(/r/i[2]/v) * " + big2 + " = number(/r/i[2]/v) * " + big3 +
                             ", number(/r/i[2]/v) * " + big2 + " > number(/r/i[2]/v), " + big2 +
                             " * number(/r/i[2]/v) = xs:double('INF'), number(/r/i[2]/v) * " + big2 +
                             " != number(/r/i[1]/v) * " + big2 + ", -" + big2 +
                             " * number(/r/i[2]/v) = xs:double('-INF'))";
  const Case cases[] = {
    {"(number(/r/i[3]/v) * 2 != number(/r/i[2]/v), number(/r/i[3]/v) * 2 = number(/r/i[2]/v),"
     " number(/r/i[4]/v) * 2 != number(/r/i[4]/v), number(/r/i[2]/v) <= 2 * number(/r/i[4]/v),"
     " number(/r/i[3]/v) * 0 = 0e0)",
     "true\nfalse\ntrue\nfalse\nfalse"},
    {"(number(/r/i[1]/v) * 2 = number(/r/i[5]/v) * 2, 2 * number(/r/i[1]/v) < number(/r/i[2]/v),"
     " number(/r/i[1]/v) * 0.5 < number(/r/i[5]/v), number(/r/i[1]/v) * 0.1 = number(/r/i[1]/v) div 10,"
     " number(/r/i[2]/v) * 3 >= number(/r/i[2]/v) * 3.0000000000000000000001,"
     " 4 * number(/r/i[1]/v) = number(/r/i[2]/v))",
     "true\ntrue\ntrue\ntrue\nfalse\ntrue"},
    {beyond.c_str(), "true\ntrue\ntrue\ntrue\ntrue"},
    {"(number(/r/i[2]/v) * 0 = number(/r/i[6]/v), number(/r/i[6]/v) * 2 = 0e0,"
     " number(/r/i[6]/v) * 2 < number(/r/i[1]/v), number(/r/i[2]/v) * -0.0 >= number(/r/i[6]/v) * 5)",
     "true\ntrue\ntrue\ntrue"},
    {"number(/r/i/v) * 2 <= number(/r/i[2]/v)", "!XPTY0004"},
    {"number(/r/i[2]/v) * 2 = number(/r/i/v)", "!XPTY0004"},
    {"number(/r/i[2]/v) * 2 = 2 * number(/r/i/v)", "!XPTY0004"},
    {"number(error()) * 2 = number(/r/i/v)", "!FOER0000"},
    {"(number(/r/i[2]/v) * 2 = (1e0, 20e0), (5, 20.0) = number(/r/i[2]/v) * 2, number(/r/i[2]/v) * 2 = '20')",
     "!XPTY0004"},
    {"(number(/r/i[2]/v) * 2 = (1e0, 20e0), (5, 20.0) = number(/r/i[2]/v) * 2)", "true\ntrue"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, ConstantPositionOfAFilterExpression)
{
  // A filter by a plain whole literal reads its position once; every
  // other number, a variable, last(), a focus-dependent position or a
  // function's parameter takes the computed form.
  const Case cases[] = {
    {"((/r/i)[1]/@n, (/r/i)[2]/@n, (/r/i)[6]/@n, (/r/i)[7]/@n, (/r/i)[0]/@n, (/r/i)[-1]/@n)",
     "n=\"b\"\nn=\"a\"\nn=\"f\""},
    {"((/r/i)[1.5]/@n, (/r/i)[2.0]/@n, (/r/i)[1e0]/@n, (/r/i)[2.5e0]/@n, (/r/i)[xs:double('NaN')]/@n)",
     "n=\"a\"\nn=\"b\""},
    {"((/r/i)[99999999999999999999999]/@n, (/r/i)[18446744073709551616]/@n, count((1 to 3)[3]))", "1"},
    {"let $p := 2 return ((/r/i)[$p]/@n, (/r/i)[last()]/@n, (/r/i)[position() = 3]/@n)",
     "n=\"a\"\nn=\"f\"\nn=\"c\""},
    {"for $p in (3, 1) return (for $p in 2 return (/r/i)[$p]/@n, (/r/i)[$p]/@n)",
     "n=\"a\"\nn=\"c\"\nn=\"a\"\nn=\"b\""},
    {"declare variable $x := 4; ((/r/i)[$x]/@n, (/r/i)[xs:integer(2)]/@n, (/r/i)[xs:byte(3)]/@n)",
     "n=\"d\"\nn=\"a\"\nn=\"c\""},
    {"declare function local:f($s, $n) { if($n = 0) then () else ($s[$n]/@n, $s[2]/@n, local:f($s, $n - 1)) }; "
     "local:f(/r/i, 3)",
     "n=\"c\"\nn=\"a\"\nn=\"a\"\nn=\"a\"\nn=\"b\"\nn=\"a\""},
    {"((/r/i/v)[1], (/r/i)[1][1]/@n, ((/r/i)[2])[1]/@n, (/r/i/@n)[3], (/r/none)[1], count((/r/i)[1]))",
     "<v xmlns:p=\"urn:p\">2.5</v>\nn=\"b\"\nn=\"a\"\nn=\"c\"\n1"},
    {"((/r/i)[(1, 2)])", "!FORG0006"},
    {"declare variable $x external; (/r/i)[$x]/@n", "!XPTY0002"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, ConstantPositionOfAVariablesChildren)
{
  // (V/S)[n] from a variable bound to one node takes that node's n-th
  // child S directly: a for, let or function parameter, a name or wildcard
  // step, a position past the end, and the debug hooks around the steps.
  // A variable of several nodes counts positions over all of them; atomic
  // values and mixed sequences fail in the steps; a position that is no
  // whole literal, an attribute step and a path of more steps take the
  // general filter.
  const Case cases[] = {
    {"for $i in /r/i return ($i/v)[1]/string()", "2.5\n10\nx\n2.50\n-0"},
    {"let $r := /r return (($r/i)[2]/@n/string(), ($r/i)[6]/@n/string(), count(($r/i)[7]), ($r/*)[7]/name())",
     "a\nf\n0\nd"},
    {"for $i in /r/i[1] return (($i/s)[1]/string(), count(($i/v)[2]), ($i/*)[2]/string(), ($i/node())[1]/name())",
     "b\n0\nb\nv"},
    {"declare function local:f($i) { ($i/s)[1]/string() }; for $i in /r/i[position() < 3] return local:f($i)",
     "b\na"},
    {"let $s := /r/i return (($s/v)[2]/string(), ($s/s)[4]/string(), count(($s/v)[6]))", "10\na\n0"},
    {"let $e := /r/none return count(($e/v)[1])", "0"},
    {"for $i in /r/i[2] return (($i/v)[1.5], ($i/v)[0], ($i/@n)[1]/string(), ($i/v/text())[1]/string(),"
     " ($i/v)[last()]/string(), ($i/v)[1e0]/string())",
     "a\n10\n10\n10"},
    {"for $x in (1, 2) return ($x/v)[1]", "!XPTY0019"},
    {"let $m := (/r/i[1], 1) return ($m/v)[1]", "!XPTY0019"},
    {"for $i at $p in /r/i[1] return ($p/v)[1]", "!XPTY0019"},
    {"for $i in /r/i[1] let $i := 3 return ($i/v)[1]", "!XPTY0019"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, AggregatesOfDoubles)
{
  // Sums of doubles stay exact decimals within the double range; zeros,
  // infinities, NaN, underflow, other numeric types and non-numbers take
  // the general steps.
  const Case cases[] = {
    {"(sum((0.1e0, 0.2e0)) = 0.3e0, sum((1e0, 2e0)) instance of xs:double, sum(/r/i[position() < 3]/v/number()))",
     "true\ntrue\n12.5"},
    {"(sum((1e0, number('x'), 2e0)), sum((1e0, number('INF'), number('-INF'))), sum((1e308, 1e308)))",
     "NaN\nNaN\nINF"},
    {"(sum((1e0, -1e0, 5e0)), sum((-0e0, -0e0)), sum((1e0, -1e0)), sum((2e0, -0e0)), sum((1e-307, -9.99e-308)))",
     "5\n-0\n0\n2\n0"},
    {"(sum((1.5, 2e0)), sum((2e0, 1.5)), sum((1e0, xs:float(2))) instance of xs:double, sum((1e0, 2e0, 3)))",
     "3.5\n3.5\ntrue\n6"},
    {"sum((1e0, 2e0, 'a'))", "!FORG0006"},
    {"sum((1e0, xs:dayTimeDuration('PT1H')))", "!FORG0006"},
    {"(sum(()), sum((), 'z'), avg(()), count(avg(())))", "0\nz\n0"},
    {"(avg((1e0, 2e0, 4e0)), avg(for $i in 1 to 4 return number($i)), avg((1e0, number('x'))))",
     "2.3333333333333333333333333\n2.5\nNaN"},
    {"(max((1e0, 3e0, 2e0)), min((3e0, -0e0, 0e0)), min((0e0, -0e0)), max((1e0, number('x'), 3e0)))",
     "3\n-0\n0\nNaN"},
    {"(max((1e0, 2, 3.5)), max((1e0, 2, 3.5)) instance of xs:double, max((1e0, number('INF'))), min((xs:float(1), 2e0)))",
     "3.5\ntrue\nINF\n1"},
    {"max((1e0, 'a'))", "!FORG0006"},
    {"let $p := /r/i/v[. castable as xs:double]/number(.) return (sum($p), avg($p), min($p), max($p))",
     "15\n3.75\n-0\n10"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(QueryFastFormsTest, AggregatesOfAVariablesValue)
{
  // Aggregates over a variable's value read its items in place: short
  // sums in 128 bits and sums that outgrow them (long coefficients, far
  // exponents, a total past 10^36), zeros on the way, the double bounds,
  // ties and far exponents in minima and maxima, other numeric types,
  // NaN ending a sum before a later error, non-numbers, durations, strings,
  // values read in part or in reverse, and one value per tuple.
  const Case cases[] = {
    {"let $p := /r/i/v/number(.) return (sum($p), avg($p), min($p), max($p), count($p))",
     "NaN\nNaN\nNaN\nNaN\n5"},
    {"let $p := /r/i/v[. != 'x']/number(.) return (sum($p), avg($p), min($p), max($p), sum($p) instance of xs:double)",
     "15\n3.75\n-0\n10\ntrue"},
    {"let $p := (/r/i[1]/v/number(), 9223372036854775807e18, 1e0) return (sum($p), avg($p), min($p), max($p))",
     "9.2233720368547758070000000E36\n3.0744573456182586023333333E36\n1\n9.223372036854775807E36"},
    {"let $p := (/r/i[1]/v/number(), -9223372036854775807e18, -1e0, -9223372036854775807e18) return (sum($p), avg($p), min($p), max($p))",
     "-1.8446744073709551614000000E37\n-4.6116860184273879035000000E36\n-9.223372036854775807E36\n2.5"},
    {"let $p := (/r/i[1]/v/number(), 9223372036854775807e0, 9223372036854775807e0, 9223372036854775807e0, 1e-60) return (sum($p), avg($p), min($p), max($p))",
     "2.7670116110564327423500000E19\n5.5340232221128654847000000E18\n1.0E-60\n9.223372036854775807E18"},
    {"let $p := (/r/i[1]/v/number(), 18446744073709551615e0, 1e61, 1e-61, 3e0) return (sum($p), avg($p), min($p), max($p))",
     "1.0000000000000000000000000E61\n2.0000000000000000000000000E60\n1.0E-61\n1.0E61"},
    {"let $p := (/r/i[1]/v/number(), -2.5e0, 1e0, -1e0, 7e0) return (sum($p), avg($p), min($p), max($p))",
     "7\n1.4\n-2.5\n7"},
    {"let $p := (/r/i[1]/v/number(), -2.5e0) return (sum($p), avg($p), min($p), max($p))",
     "0\n0\n-2.5\n2.5"},
    {"let $p := (/r/i[1]/v/number(), 1e300, 1e300, -1e300, 1e308, 1e308) return (sum($p), avg($p), min($p), max($p))",
     "INF\nINF\n-1.0E300\n1.0E308"},
    {"let $p := (/r/i[1]/v/number(), 1e-300, 1e-307, -2.5e0) return (sum($p), avg($p), min($p), max($p))",
     "1.0000001E-300\n2.50000025E-301\n-2.5\n2.5"},
    {"let $p := (/r/i[1]/v/number(), 1e25, 1e0, 1e-25, 5e-1, -1e25) return (sum($p), avg($p), min($p), max($p))",
     "4.0000000000000000000000001\n0.6666666666666666666666667\n-1.0E25\n1.0E25"},
    {"let $p := (/r/i[1]/v/number(), 0e0, -0e0, 1e0) return (sum($p), avg($p), min($p), max($p))",
     "3.5\n0.875\n0\n2.5"},
    {"let $p := (-0e0, /r/i[6]/v/number()) return (sum($p), avg($p), min($p), max($p))",
     "-0\n-0\n-0\n-0"},
    {"let $p := (/r/i[1]/v/number(), xs:float(1.5), 2, 3.5) return (sum($p), avg($p), min($p), max($p), sum($p) instance of xs:double, min($p) instance of xs:double)",
     "9.5\n2.375\n1.5\n3.5\ntrue\ntrue"},
    {"let $p := (/r/i[1]/v/number(), number('x'), error()) return sum($p)",
     "NaN"},
    {"let $p := (/r/i[1]/v/number(), number('x'), error()) return avg($p)",
     "NaN"},
    {"let $p := (/r/i[1]/v/number(), number('x'), error()) return min($p)",
     "!FOER0000"},
    {"let $p := (/r/i[1]/v/number(), number('x'), 'a') return max($p)",
     "!FORG0006"},
    {"let $p := (/r/i[1]/v/number(), 'a') return sum($p)",
     "!FORG0006"},
    {"let $p := (/r/i[1]/v/number(), 'a') return min($p)",
     "!FORG0006"},
    {"let $p := /r/i/v return sum($p)",
     "!FORG0001"},
    {"let $p := /r/i[position() < 3]/v return (sum($p), avg($p), min($p), max($p))",
     "12.5\n6.25\n2.5\n10"},
    {"let $p := (xs:dayTimeDuration('PT1H'), xs:dayTimeDuration(concat('PT', count(/r/i), 'H'))) return (sum($p), avg($p), min($p), max($p))",
     "PT7H\nPT3H30M\nPT1H\nPT6H"},
    {"let $p := (/r/i[1]/v/number(), xs:dayTimeDuration('PT1H')) return sum($p)",
     "!FORG0006"},
    {"let $p := /r/i/v/number(.) return (sum($p[position() > 1]), avg(subsequence($p, 2)), min(subsequence($p, 4)), max($p[. < 5]))",
     "NaN\nNaN\n-0\n2.5"},
    {"let $p := /r/i/v/number(.) return (subsequence($p, 1, 1), sum($p), sum(reverse($p)), max(reverse($p)))",
     "2.5\nNaN\nNaN\nNaN"},
    {"for $i in /r/i let $p := ($i/v/number(), 1e0, 2e0) return sum($p)",
     "5.5\n13\nNaN\n3\n5.5\n3"},
    {"let $p := (/r/i[1]/v/number(), number('INF'), 1e0) return (sum($p), avg($p), min($p), max($p))",
     "INF\nINF\n1\nINF"},
    {"let $p := (/r/i[1]/v/number(), number('-INF'), number('INF')) return (sum($p), min($p), max($p))",
     "NaN\n-INF\nINF"},
    {"let $p := (/r/i[2]/v/number(), 1e0) return (sum($p, 'z'), sum((), $p[1]))",
     "11\n10"},
    {"let $p := (/r/i[1]/v/number(), 'b', 'a') return max($p)",
     "!FORG0006"},
    {"let $p := ('b', 'a', /r/i[1]/s/string()) return (max($p), min($p))",
     "b\na"},
    {"let $p := (/r/i[1]/v/number(), 99999999999999999999e0, 1e0) return (sum($p), avg($p), min($p), max($p))",
     "1.000000000000000000025E20\n3.3333333333333333334166667E19\n1\n9.9999999999999999999E19"},
    {"let $p := (/r/i[1]/v/number(), 1.7976931348623157e308, 1e292) return (sum($p), max($p))",
     "INF\n1.7976931348623157E308"},
    {"let $p := (/r/i[1]/v/number(), 123456789012345678901234567890e0, -123456789012345678901234567890e0, 1e0) return (sum($p), min($p), max($p))",
     "3.5\n-1.2345678901234567890123457E29\n1.2345678901234567890123457E29"},
  };
  expectUnderEveryChain(cases, *doc_);
}

TEST_F(QueryFastFormsTest, OrderByLongAndSpecialNumbers)
{
  // Keys that doubles do not stand for exactly (17 digits, large powers of
  // ten) keep their exact order; infinities and zeros sort as numbers.
  const Case cases[] = {
    {"string-join(for $x in (0.10000000000000002e0, 0.1e0, 0.10000000000000001e0) order by $x return string($x), ',')",
     "0.1,0.10000000000000001,0.10000000000000002"},
    {"string-join(for $x in (1e30, 1.0000000000000001e30, -1e30) order by $x descending return string($x), ',')",
     "1.0000000000000001E30,1.0E30,-1.0E30"},
    {"string-join(for $x in (number('INF'), 1e0, number('-INF'), -0e0, 0e0, number('x')) order by $x"
     " return string($x), ',')",
     "NaN,-INF,-0,0,1,INF"},
  };
  check(cases, sizeof(cases) / sizeof(cases[0]));
}

// Schema-typed attributes keep their types through the direct forms: a
// fn:contains over a child path from a variable bound to one node: the
// value of the one node reached, its texts searched across their
// boundaries, comments and processing instructions left out; none is the
// empty string, several the type error; other bindings, other steps and a
// collation argument take the general path.
TEST_F(QueryFastFormsTest, FewNodesOfAPathFromAVariableComeAsTheWalkGivesThem)
{
  // A walk from a variable's node that reaches a few nodes is made at
  // once, a longer one as it is read: none, one, as many as are made at
  // once (8) and one more, of elements, texts and attributes, read whole,
  // counted, in part, by position, as booleans, after another step and
  // from trees made by the query.
  const char xml[] = "<r><g n='0'/><g n='1'><b>1</b></g>"
                     "<g n='8'><b>1</b><b>2</b><b>3</b><b>4</b><b>5</b><b>6</b><b>7</b><b>8</b></g>"
                     "<g n='9'><b>1</b><b>2</b><b>3</b><b>4</b><b>5</b><b>6</b><b>7</b><b>8</b><b>9</b></g>"
                     "<h a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8'/>"
                     "<h a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8' i='9'/></r>";
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml), sizeof(xml) - 1, "few.xml");
  const Node::Ptr doc = ctx_->parseDocument(source);
  const Case cases[] = {
    {"for $g in /r/g return string-join($g/b, ',')", "\n1\n1,2,3,4,5,6,7,8\n1,2,3,4,5,6,7,8,9"},
    {"string-join(for $g in /r/g return $g/b/text(), ',')", "1,1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,9"},
    {"(count(for $g in /r/g return $g/b), for $g in /r/g return count($g/b))", "18\n0\n1\n8\n9"},
    {"for $g in /r/g return (($g/b)[last()], ($g/b)[8], $g/b[2])/string()", "1\n8\n8\n2\n9\n8\n2"},
    {"for $g in /r/g return (boolean($g/b), exists($g/b/text()), empty($g/b))",
     "false\nfalse\ntrue\ntrue\ntrue\nfalse\ntrue\ntrue\nfalse\ntrue\ntrue\nfalse"},
    {"for $g in /r/g[b] return ($g/b[1] is ($g/b)[1], $g/b[last()] is ($g/b)[last()])",
     "true\ntrue\ntrue\ntrue\ntrue\ntrue"},
    {"for $g in /r/g return $g/@n/string()", "0\n1\n8\n9"},
    {"for $h in /r/h return (count($h/@*), sum($h/@*), sum(for $a in $h/@* return $a))", "8\n36\n36\n9\n45\n45"},
    {"for $h in /r/h return string-join(for $a in $h/@* return name($a), '')", "abcdefgh\nabcdefghi"},
    {"for $g in /r/g return count($g/b/text()/..)", "0\n1\n8\n9"},
    {"for $g in /r/g return sum($g/b/text())", "0\n1\n36\n45"},
    {"for $x in (<a><b>1</b><b>2</b></a>, /r/g[3], <a/>) return sum($x/b)", "3\n36\n0"},
    {"for $x in (/r/g[2], 1) return $x/b/string()", "!XPTY0019"},
  };
  expectUnderEveryChain(cases, doc);
}

TEST_F(QueryFastFormsTest, ContainsOverAPathFromAVariable)
{
  const char xml[] = "<r><i n='1'><d>o<b>g</b>o<!--gold--><?p gold?>l<b/>d</d><e>x</e></i>"
                     "<i n='2'><d>gold</d><d>x</d><e><f>&#x1D11E;</f>z</e></i>"
                     "<i n='3'><e>g<![CDATA[ol]]>d &#xE9;t&#xE9;</e><!--gold--><?gold x?></i>"
                     "<i n='4'/></r>";
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml), sizeof(xml) - 1, "contains.xml");
  const Node::Ptr doc = ctx_->parseDocument(source);
  const Case cases[] = {
    // One node, none, several; atomized or through fn:string.
    {"for $i in /r/i[@n != '2'] return contains(string($i/d), 'gold')", "true\nfalse\nfalse"},
    {"for $i in /r/i[@n != '2'] return contains($i/d, 'ogo')", "true\nfalse\nfalse"},
    {"for $i in /r/i return contains(string($i/d), 'gold')", "!XPTY0004"},
    {"for $i in /r/i return contains($i/d, 'x')", "!XPTY0004"},
    {"for $i in /r/i[@n = '4'] return (contains($i/d, ''), contains($i/d, 'a'), contains($i/d, ()))", "true\nfalse\ntrue"},
    {"for $i in /r/i[1] return (contains($i/d, 'gol'), contains($i/d, 'ld'), contains($i/d, 'god'))", "true\ntrue\nfalse"},
    // Two steps, text and other kinds of node reached by child steps.
    {"for $i in /r/i[@n = '2'] return (contains($i/e/f, '&#x1D11E;'), contains($i/e, '&#x1D11E;z'), "
     "contains($i/e/text(), 'z'), contains($i/e/*, 'z'))",
     "true\ntrue\ntrue\nfalse"},
    {"for $i in /r/i[@n = '3'] return contains($i/e/text(), 'old')", "true"},
    {"for $i in /r/i[@n = '3'] return (contains($i/e, 'gold &#xE9;t&#xE9;'), contains($i/comment(), 'gold'), "
     "contains(string($i/processing-instruction()), 'x'), contains($i/processing-instruction(), 'gold'), "
     "contains(string($i), 'gold'), contains($i/@n, '3'))",
     "true\ntrue\ntrue\nfalse\ntrue\ntrue"},
    {"for $i in /r/i[1] return (contains($i/d/node(), 'g'), contains($i/e/node(), 'x'))", "!XPTY0004"},
    {"for $i in /r/i[1] return (contains($i/d/b[1], 'g'), contains($i/d/b[2], 'g'), contains($i/*[2], 'x'))", "true\nfalse\ntrue"},
    // The search string's error comes after the walk, also for no node.
    {"for $i in /r/i[@n = '4'] return contains($i/d, string(1 div 0))", "!FOAR0001"},
    {"for $i in /r/i[1] return contains($i/d, ('g', 'o'))", "!XPTY0004"},
    // A collation argument is looked up and checked.
    {"for $i in /r/i[1] return contains($i/d, 'gold', 'http://www.w3.org/2005/xpath-functions/collation/codepoint')",
     "true"},
    {"for $i in /r/i[1] return contains($i/d, 'gold', 'urn:none')", "!FOCH0002"},
    // A variable of several nodes, of an atomic value, of a node built in
    // the query.
    {"let $i := /r/i[1] | /r/i[4] return contains($i/d, 'gold')", "true"},
    {"let $i := /r/i return contains($i/e, 'x')", "!XPTY0004"},
    {"for $i in (1, 2) return contains($i/d, 'x')", "!XPTY0019"},
    {"for $i in <i><d>go<b>l</b><!--x-->d</d></i> return (contains($i/d, 'gold'), contains($i/d, 'lx'))", "true\nfalse"},
    {"for $i in /r/i, $j in $i/d return contains($j/text(), 'o')", "!XPTY0004"},
    // As a where clause's test, answered without its boolean item.
    {"for $i in /r/i[@n != '2'] where contains(string($i/d), 'gold') return string($i/@n)", "1"},
    {"for $i in /r/i where contains($i/e/f, '&#x1D11E;') or contains($i/e, 'x') return string($i/@n)", "1\n2"},
    {"for $i in /r/i where not(contains($i/e, 'x')) return string($i/@n)", "2\n3\n4"},
    {"for $i in /r/i where contains($i/d, 'x') return string($i/@n)", "!XPTY0004"},
    {"for $i in /r/i[@n != '2'] where contains(string($i/d), ()) return string($i/@n)", "1\n3\n4"},
    {"for $i in /r/i where contains($i/e, 'x', 'urn:none') return 1", "!FOCH0002"},
    {"for $i in /r/i[1] where contains($i/d, 'gold', 'http://www.w3.org/2005/xpath-functions/collation/codepoint') "
     "return 1",
     "1"},
    {"for $i in /r/i where contains(., 'gold') return string($i/@n)", "1\n2\n3\n4"},
    {"for $i in (1, 'gold') where contains($i, 'o') return $i", "!XPTY0004"},
    {"for $i in (1, <a>2</a>) where contains($i/d, 'o') return $i", "!XPTY0019"},
    // Subjects worked out once per call site: copied into each call of a
    // user function, behind the query's own treat, data() and nested
    // string() (atomic values, not nodes), of the focus, and of atomic and
    // untyped values.
    {"declare function local:g($i) { contains(string($i/d), 'gold') }; "
     "(for $i in /r/i[@n != '2'] return local:g($i), local:g(/r/i[1]))",
     "true\nfalse\nfalse\ntrue"},
    {"declare function local:h($s) { contains($s, 'ol') }; (local:h(/r/i[3]/e), local:h('x'), local:h(()))",
     "true\nfalse\nfalse"},
    {"for $i in /r/i[@n != '2'] return (contains($i/d treat as element()?, 'gold'), contains(data($i/d), 'ogo'),"
     " contains(string(string($i/d)), 'gol'))",
     "true\ntrue\ntrue\nfalse\nfalse\nfalse\nfalse\nfalse\nfalse"},
    {"(string(/r/i[contains(string(.), 'gold')][1]/@n), count(/r/i/d[contains(., 'x')]), "
     "count(/r/i/e[contains(string(), 'z')]))",
     "1\n1\n1"},
    {"(contains(xs:untypedAtomic('gold'), 'ol'), contains(xs:anyURI('urn:gold'), 'gold'), "
     "contains(string(12), '3'))",
     "true\ntrue\nfalse"},
    {"contains(12, '2')", "!XPTY0004"},
    {"declare variable $g := /r/i[2]/d[1]; (contains($g, 'old'), contains(string($g), 'x'))", "true\nfalse"},
    // Search strings that are not literals, of lengths each call gives, beside
    // literals of the same subject.
    {"for $s in ('gol', 'gold', 'goldx', '') "
     "return count(for $i in /r/i[@n != '2'] where contains(string($i/d), $s) return $i)",
     "1\n1\n0\n3"},
    {"let $t := 'ol' for $i in /r/i[@n != '2'] "
     "return (contains(string($i/d), $t), contains($i/d, concat($t, 'd')), contains($i/d, 'ogoldx'))",
     "true\ntrue\nfalse\nfalse\nfalse\nfalse\nfalse\nfalse\nfalse"},
  };
  expectUnderEveryChain(cases, doc);
}

// string does not meet a number, decimals and doubles compare and sort as
// their types do.
TEST_F(QueryFastFormsTest, TypedValuesKeepTheirTypes)
{
  // Names of this process's own: test runs of other build trees share the
  // temporary directory.
  const std::string dir = ::testing::TempDir(), name = "fastforms-t-" + std::to_string(getpid());
  const std::string xsd = dir + name + ".xsd", xml = dir + name + ".xml";
  std::ofstream(xsd) << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                        "<xs:element name='t'><xs:complexType><xs:sequence>"
                        "<xs:element name='g' maxOccurs='unbounded'><xs:complexType>"
                        "<xs:attribute name='k' type='xs:string'/><xs:attribute name='d' type='xs:decimal'/>"
                        "<xs:attribute name='v' type='xs:double'/>"
                        "</xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element></xs:schema>";
  std::ofstream(xml) << "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                        "xsi:noNamespaceSchemaLocation='" + name + ".xsd'>"
                        "<g k='4' d='0.1' v='-1'/><g v='10'/><g v='2.5'/></t>";
  const std::string open = "declare option vintrel:psvi 'true'; ";
  const std::string g = "doc('" + xml + "')/t/g";
  const std::string cases[][2] = {
    {g + "/@k > 3", "!XPTY0004"},
    {"declare option vintrel:psvi 'false'; " + g + "/@k > 3", "true"},
    {"(" + g + "/@d = 0.1, " + g + "/@d = 0.10000000000000001)", "true\nfalse"},
    {"(number(" + g + "[1]/@d), " + g + "[1]/@d > 0.05, 0.05 < " + g + "[1]/@d)", "0.1\ntrue\ntrue"},
    {"string-join(for $g in " + g + " order by $g/@v descending return string($g/@v), ',')", "10,2.5,-1"},
  };
  for(const auto &c : cases) EXPECT_EQ(c[1], answer((open + c[0]).c_str(), Node::Ptr())) << c[0];
  std::remove(xsd.c_str());
  std::remove(xml.c_str());
}

// Integers whose digits fit one machine word are copied, summed and made
// into items without heap digits; sums that leave the word, operands of
// two words, derived types, decimals and doubles still give the exact
// values and the types they gave before.
TEST_F(QueryFastFormsTest, IntegerArithmeticOfOneWordKeepsValuesAndTypes)
{
  const Case cases[] = {
    // Counts and their sums and differences (6 items, 5 values).
    {"count(/r/i) + count(/r/i/v)", "11"},
    {"count(/r/i) - count(/r/i/v) - 7", "-6"},
    {"(count(/r/i) + count(/r/i/v)) instance of xs:integer", "true"},
    {"for $x in (1, 2, 3) return $x + count(/r/i)", "7\n8\n9"},
    {"(count(/r/i) = 6, count(/r/i) eq 6.0, count(/r/i) lt 7, count(/r/i) > 5.5e0)", "true\ntrue\ntrue\ntrue"},
    {"count(/r/i) + xs:untypedAtomic('2')", "8"},
    // Zero, trailing zeros and signs.
    {"(5 - 5, (5 - 5) instance of xs:integer, -3 - -3, 0 - 0)", "0\ntrue\n0\n0"},
    {"(10 + 20, 99 + 1, 100 - 1, -7 + 3, 3 - 10)", "30\n100\n99\n-4\n-7"},
    // Around 2^63 and 2^64: out of the signed word, out of the limb, and
    // back into it.
    {"9223372036854775807 + 1", "9223372036854775808"},
    {"-9223372036854775807 - 1 - 1", "-9223372036854775809"},
    {"-9223372036854775808 + -9223372036854775808", "-18446744073709551616"},
    {"18446744073709551615 + 1", "18446744073709551616"},
    {"18446744073709551615 + 18446744073709551615", "36893488147419103230"},
    {"-18446744073709551615 - 1", "-18446744073709551616"},
    {"18446744073709551615 - 18446744073709551616", "-1"},
    {"18446744073709551616 - 1", "18446744073709551615"},
    {"xs:integer('18446744073709551616') - xs:integer('18446744073709551615')", "1"},
    {"(sum((9223372036854775807, 1)), sum((18446744073709551615, 1, -1)))",
     "9223372036854775808\n18446744073709551615"},
    {"(abs(-9223372036854775808), -(9223372036854775808), -(-9223372036854775808))",
     "9223372036854775808\n-9223372036854775808\n9223372036854775808"},
    {"(9223372036854775808 > 9223372036854775807, -9223372036854775809 < -9223372036854775808)", "true\ntrue"},
    {"(4294967296 * 4294967296, 9223372036854775807 * 2, -9223372036854775808 * -1)",
     "18446744073709551616\n18446744073709551614\n9223372036854775808"},
    {"count(/r/i) * 1000000000000000000 * 10", "60000000000000000000"},
    {"avg((count(/r/i), 9223372036854775807))", "4611686018427387906.5"},
    // Derived types compute as xs:integer.
    {"(xs:long(9223372036854775807) + 1, xs:long('-9223372036854775808') - 1)",
     "9223372036854775808\n-9223372036854775809"},
    {"((xs:long(1) + 1) instance of xs:long, (xs:long(1) + xs:long(1)) instance of xs:long)", "false\nfalse"},
    {"(xs:unsignedInt(4294967295) + xs:unsignedInt(1), xs:unsignedInt(4) - xs:unsignedInt(5),"
     " (xs:unsignedInt(4) - xs:unsignedInt(5)) instance of xs:unsignedInt)",
     "4294967296\n-1\nfalse"},
    {"(xs:byte(127) + xs:byte(1), xs:int(2147483647) + xs:int(1), xs:nonNegativeInteger(3) - 4)",
     "128\n2147483648\n-1"},
    {"xs:unsignedLong(18446744073709551615) + 1", "18446744073709551616"},
    // Mixed with decimals and doubles.
    {"(1.5 + 2, 0.5 + 0.5, (0.5 + 0.5) instance of xs:integer, 1.25 - 0.25, 1 - 0.1)", "3.5\n1\nfalse\n1\n0.9"},
    {"(xs:decimal(1) + xs:integer(1), (xs:integer(1) + xs:decimal(2)) instance of xs:integer)", "2\nfalse"},
    {"(2 + 1.0e0, (2 + 1.0e0) instance of xs:double, 2 + xs:float(0.5))", "3\ntrue\n2.5"},
    {"(7 idiv 2, 7 mod -2, -7 mod 2, 1 div 3, (6 div 2) instance of xs:integer)",
     "3\n1\n-1\n0.3333333333333333333333333333333\nfalse"},
    // Errors and empty operands as before.
    {"1 + 'a'", "!XPTY0004"},
    {"1 + ()", ""},
  };
  expectUnderEveryChain(cases, *doc_);
}

} // namespace
