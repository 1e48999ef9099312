// Constructed nodes as FastXDM builds them: each top-level node in a small
// document of its own, whose first arrays, names, types and text share one
// block until they outgrow it. Every query must answer the same under the
// FastXDM and the Xerces DOM bindings, and the answer written here: trees
// that outgrow each small capacity (children, attributes, bindings, names,
// types, text, nesting), texts in several parts, the attribute checks of the
// element constructor, and many constructed nodes made and dropped in turn.
// A configuration of its own that builds with the FastXDM builder answers
// the same: the default one builds an element straight into its document.
#include <string>

#include <gtest/gtest.h>

#include "fastxdm/FastXDMConfiguration.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

std::string run(const std::string &text, VintrelConfiguration *conf = nullptr)
{
  return modeltest::queryResult(text, Node::Ptr(), Vintrel::XQUERY, conf, false, " ");
}

// <l1><l2>...<lN>deep</lN>...</l2></l1>
std::string nested(int depth)
{
  std::string open, close;
  for(int i = 1; i <= depth; ++i) {
    open += "<l" + std::to_string(i) + ">";
    close = "</l" + std::to_string(i) + ">" + close;
  }
  return open + "deep" + close;
}

// Builds through the sequence builder: only the default configuration
// itself builds elements straight into their documents.
class OwnFastXDMConfiguration : public FastXDMConfiguration
{
};

// The same with nodes serialized instead of their string values.
std::string serialized(const std::string &text, VintrelConfiguration *conf = nullptr)
{
  try {
    DynamicContext *staticContext = Vintrel::createContext(Vintrel::XQUERY, conf);
    std::u16string wide(text.begin(), text.end());
    std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), staticContext));
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Result result = query->execute(context.get());
    std::string out;
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
      out += (out.empty() ? "" : " ") + modeltest::narrow(i->asString(context.get()));
    return out;
  }
  catch(const XQException &e) {
    return modeltest::errorAnswer(e);
  }
}

struct Case {
  std::string query;
  const char *answer;
};

TEST(ConstructedDocumentTest, TreesThatOutgrowTheirFirstBlockAnswerAsTheDomDoes)
{
  const std::string long70(70, 'x');
  const Case cases[] = {
    // More attributes, names and types than the first block holds.
    {"let $e := <e a1='1' a2='2' a3='3' a4='4' a5='5' a6='6' a7='7' a8='8' a9='9' a10='10'/> "
     "return (count($e/@*), string-join(for $a in $e/@* order by name($a) return concat(name($a), '=', $a), ','))",
     "10 a1=1,a10=10,a2=2,a3=3,a4=4,a5=5,a6=6,a7=7,a8=8,a9=9"},
    // More children than node records at first.
    {"let $r := <r>{for $i in 1 to 40 return <c n='{$i}'>{$i}</c>}</r> "
     "return (count($r/c), sum($r/c/@n), string($r/c[last()]), count($r/c[1]/following-sibling::c))",
     "40 820 40 39"},
    // Deeper than the open elements kept in place; parents from the deepest.
    {"let $e := " + nested(20) + " return (count($e//*), count($e//l20/ancestor::*), name($e//text()/..), string($e))",
     "19 19 l20 deep"},
    {"let $e := " + nested(40) +
       " return (count($e//*), string-join(for $a in $e//l40/ancestor::* return name($a), ','), "
       "name(($e//*)[17]/..))",
     "39 l1,l2,l3,l4,l5,l6,l7,l8,l9,l10,l11,l12,l13,l14,l15,l16,l17,l18,l19,l20,l21,l22,l23,l24,l25,l26,l27,l28,"
     "l29,l30,l31,l32,l33,l34,l35,l36,l37,l38,l39 l17"},
    // Texts longer than the first text block, and in several parts.
    {"let $t := <t>{'" + long70 + "'}</t> return (string-length($t), count($t/text()))", "70 1"},
    {"let $t := <t>abc{'def'}ghi{'" + long70 +
       "'}</t> return (count($t/text()), string-length($t), substring($t, 1, 10))",
     "1 79 abcdefghix"},
    {"let $t := <t a='{'" + long70 + "'}' b='{(1, 2, 3)}'/> return (string-length($t/@a), string($t/@b))", "70 1 2 3"},
    // More bindings than the first block holds.
    {"let $e := <e xmlns:a='urn:a' xmlns:b='urn:b' xmlns:c='urn:c'><a:x/><b:y/><c:z/></e> "
     "return (string-join(for $c in $e/* return concat(name($c), '@', namespace-uri($c)), ','), "
     "string-join(for $p in in-scope-prefixes($e/*[3]) order by $p return $p, ','))",
     "a:x@urn:a,b:y@urn:b,c:z@urn:c a,b,c,xml"},
    // Attribute values are untyped, whether written or computed.
    {"let $e := <e a='1'>{attribute b {2}}</e> "
     "return ($e/@a instance of attribute(a, xs:untypedAtomic), data($e/@b) instance of xs:untypedAtomic, "
     "$e/@a + $e/@b)",
     "true true 3"},
    // Computed attribute names, more than the names compared in place.
    {"count(<e>{for $i in 1 to 6 return attribute {concat('a', $i)} {$i}}</e>/@*)", "6"},
    {"<e>{for $i in (1, 2, 3, 4, 5, 6, 3) return attribute {concat('a', $i)} {$i}}</e>", "!XQDY0025"},
    {"<e>{attribute a {1}, attribute a {2}}</e>", "!XQDY0025"},
    {"<e>x{attribute a {1}}</e>", "!XQTY0024"},
    // Many nodes made and dropped in turn, each in a document of its own.
    {"sum(for $i in 1 to 2000 return xs:integer(<e a='{$i}'>{$i}</e>/@a))", "2001000"},
    {"count(for $i in 1 to 2000 return <e><f/>{$i}</e>/f)", "2000"},
    {"(text {'t'}, attribute a {'v'}, comment {'c'}, <e>x</e>, processing-instruction p {'q'})", "t v c x q"},
    {"count(document { <a><b/>{for $i in 1 to 30 return <c/>}</a> }//*)", "32"},
  };
  XercesConfiguration xerces;
  OwnFastXDMConfiguration own;
  for(const Case &c : cases) {
    EXPECT_EQ(c.answer, run(c.query)) << c.query;
    EXPECT_EQ(c.answer, run(c.query, &xerces)) << c.query;
    EXPECT_EQ(c.answer, run(c.query, &own)) << c.query;
  }
}

// An element of direct attributes and text alone is written straight into
// its document; each answer must be the one the sequence builder and the
// DOM give: names with prefixes and the default namespace from the prolog,
// xml: attributes (xml:id still collapsed and typed), values of nothing,
// of several items and of nodes, both construction modes, namespaces not
// inherited, identity, order, base URI, types and errors of the values.
TEST(ConstructedDocumentTest, ElementsOfAttributesAndTextAnswerAsTheBuilderDoes)
{
  const Case cases[] = {
    {"<e/>", "<e/>"},
    {"<e a='1' b='' c='{()}' d='{1, 2.50, \"x\"}' f='x{1 + 1}y'/>", "<e a=\"1\" b=\"\" c=\"\" d=\"1 2.5 x\" f=\"x2y\"/>"},
    {"<e a='{<b>t<c>u</c></b>}' b='{<b x=\"v\"/>/@x}' c='{(text {\"p\"}, text {\"q\"})}'/>",
     "<e a=\"tu\" b=\"v\" c=\"p q\"/>"},
    {"declare namespace p = 'urn:p'; let $e := <p:e p:a='1' b='2'/> "
     "return (namespace-uri($e), name($e/@p:a), namespace-uri($e/@p:a), namespace-uri($e/@b), "
     "string-join(for $p in in-scope-prefixes($e) order by $p return $p, ','))",
     "urn:p p:a urn:p  p,xml"},
    {"declare default element namespace 'urn:d'; let $e := <e a='1'/> "
     "return (namespace-uri($e), namespace-uri($e/@a), $e)",
     "urn:d  <e xmlns=\"urn:d\" a=\"1\"/>"},
    {"let $e := <e xml:id='  ab ' xml:lang='en' xml:space='preserve'/> "
     "return (string($e/@xml:id), data($e/@xml:id) instance of xs:ID, data($e/@xml:lang) instance of xs:ID, $e)",
     "ab true false <e xml:id=\"ab\" xml:lang=\"en\" xml:space=\"preserve\"/>"},
    {"let $e := <e a='1'/> return ($e/@a instance of attribute(a, xs:untypedAtomic), "
     "data($e/@a) instance of xs:untypedAtomic, data($e/@a) = 1)",
     "true true true"},
    {"declare construction preserve; let $e := <e a='1'/> "
     "return ($e instance of element(e, xs:anyType), $e instance of element(e, xs:untyped), "
     "data($e/@a) instance of xs:untypedAtomic)",
     "true false true"},
    {"declare copy-namespaces preserve, no-inherit; declare namespace p = 'urn:p'; "
     "let $e := <p:e a='1'/> return (namespace-uri($e), $e)",
     "urn:p <p:e xmlns:p=\"urn:p\" a=\"1\"/>"},
    {"let $a := <a x='1'/>, $b := <b x='1'/> "
     "return ($a is $a, $a is <a x='1'/>, ($a << $b) != ($b << $a), count(($a, $b, $a) | $b), "
     "name(($b, $a, $b)[1]), root($a) is $a, count($a/..), deep-equal($a, <a x='1'/>))",
     "true false true 2 b true 0 true"},
    {"declare base-uri 'http://example.com/q/'; (base-uri(<e a='1'/>), document-uri(root(<e a='1'/>)))",
     "http://example.com/q/"},
    {"let $e := <e b='2' a='1'/> return (count($e/@*), "
     "count($e/@*[. = '1']/..), name($e/@b/..), count($e/node()), string($e))",
     "2 1 e 0 "},
    // Content of text alone goes straight in too: texts of literals,
    // expressions and nodes join in one text node, empty ones make none.
    {"<e a='1'>abc</e>", "<e a=\"1\">abc</e>"},
    {"<e>a{1, 2}b{text {'c'}, text {''}, text {'d'}}{()}&amp;&#x41;<![CDATA[<x>]]></e>",
     "<e>a1 2bcd&amp;A&lt;x&gt;</e>"},
    {"let $e := <e a='1'>{text {'x'}}{text {'y'}}</e> return (count($e/node()), string($e), $e/text() is $e/node())",
     "1 xy true"},
    {"let $e := <e>{text {''}}{()}</e> return (count($e/node()), $e)", "0 <e/>"},
    {"<e>  </e>", "<e/>"},
    {"declare boundary-space preserve; <e> {'x'} </e>", "<e> x </e>"},
    {"let $e := <e m='1'>{(<a>t</a>/text(), <b>u</b>/text())}</e> "
     "return ($e, name($e/text()/..), root($e/text()) is $e)",
     "<e m=\"1\">tu</e> e true"},
    {"<e a='{1 div 0}'/>", "!FOAR0001"},
    {"<e a='1'>{text {1 div 0}}</e>", "!FOAR0001"},
    {"<e a='1' b='{error(QName(\"urn:x\", \"x:boom\"))}'/>", "!User-requested error [x:boom]"},
    {"for $i in 1 to 3 return <e m='{$i * $i}' n='{$i}'/>",
     "<e m=\"1\" n=\"1\"/> <e m=\"4\" n=\"2\"/> <e m=\"9\" n=\"3\"/>"},
  };
  XercesConfiguration xerces;
  OwnFastXDMConfiguration own;
  for(const Case &c : cases) {
    EXPECT_EQ(c.answer, serialized(c.query)) << c.query;
    EXPECT_EQ(c.answer, serialized(c.query, &xerces)) << c.query;
    EXPECT_EQ(c.answer, serialized(c.query, &own)) << c.query;
  }
}

} // namespace
