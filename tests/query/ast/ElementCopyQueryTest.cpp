// Stored elements copied into constructed ones: the default FastXDM
// configuration writes such a copy straight into the new element's
// document as records; a configuration derived from it builds through the
// sequence builder, from the copy's events. Both must serialize the same
// and give the copies the same properties (names, bindings, annotations
// under both construction modes, identity, order, parents), keep the
// element's attribute checks, and agree under the copy-namespaces modes.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fastxdm/FastXDMConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

const char gDoc[] = "<r xmlns:p='urn:p'><d xmlns:q='urn:q' q:x='1'><?pi data?>lead"
                    "<p:e a='1' q:b='2'>t<!--c--><f xmlns:p='urn:p2'><p:k/></f><?pi2 v?>u</p:e>"
                    "<g xmlns='urn:g'><h/>w<i xmlns=''/></g></d><last/></r>";

// Builds constructed elements through the sequence builder: only the
// default configuration itself writes them straight into their documents.
class EventBuiltConfiguration : public FastXDMConfiguration
{
};

// The items of `query` over gDoc in a context of `conf`, each written as
// its events give it, or "!" and the error's text.
std::string answer(const std::string &query, VintrelConfiguration *conf)
{
  return modeltest::serializedResult(query, gDoc, conf, true);
}

TEST(ElementCopyQueryTest, RecordCopiesAnswerAsEventCopies)
{
  const std::string prolog = "declare namespace p = 'urn:p'; declare namespace q = 'urn:q'; ";
  const char *const bodies[] = {
    // One element with attributes, bindings, mixed content, a comment and
    // a PI; then every child element; then every child node, so that
    // texts and PIs come between the copies.
    "for $d in /r/d return <c>{$d/p:e}</c>",
    "for $d in /r/d return <c n='{$d/@q:x}'>{$d/*}</c>",
    "for $d in /r/d return <c>before{$d/node()}after</c>",
    // Copies inside nested constructors, beside other content.
    "for $d in /r/d return <o><c>{$d/p:e}</c>{$d/g}<x>{$d/g}{$d/p:e}</x></o>",
    // Names and bindings of the copies.
    "for $d in /r/d let $c := <c>{$d/*}</c> return for $e in $c//* return "
    "concat(name($e), ' {', namespace-uri($e), '} ', "
    "string-join(for $p in in-scope-prefixes($e) order by $p return concat($p, '=', "
    "namespace-uri-for-prefix($p, $e)), ','))",
    // Annotations: the copies' and the constructed element's own.
    "for $d in /r/d let $c := <c>{$d/p:e}</c> return ($c instance of element(*, xs:untyped), "
    "$c instance of element(*, xs:anyType), $c/p:e instance of element(*, xs:untyped), "
    "$c/p:e/@a instance of attribute(*, xs:untypedAtomic), $c/p:e/f/p:k instance of element(*, xs:untyped))",
    // New identity, the new tree's order and parents, typed values.
    "for $d in /r/d let $c := <c>{$d/p:e, $d/g}</c> return ($c/p:e is $d/p:e, $c/p:e/.. is $c, "
    "root($c/p:e/f) is root($c), $c/p:e << $c/*:g, $c/p:e/f << $c/p:e/text()[2], count($c//node()), "
    "count($c//@*), data($c/p:e/@q:b), string($c), $c/p:e/comment() = 'c', "
    "string($c/p:e/processing-instruction()), name($c/p:e/processing-instruction()))",
    // The element's checks: no attribute or namespace after content.
    "for $d in /r/d return <c>{$d/p:e}{attribute z {1}}</c>",
    "for $d in /r/d return <c>{$d/p:e}{namespace z {'urn:z'}}</c>",
    "for $d in /r/d return <c>{attribute z {1}}{$d/p:e}</c>",
  };
  const char *const modes[] = {
    "declare construction preserve; ",
    "declare construction strip; ",
    "declare construction preserve; declare copy-namespaces preserve, no-inherit; ",
    "declare construction strip; declare copy-namespaces no-preserve, inherit; ",
    "declare copy-namespaces no-preserve, no-inherit; ",
  };
  FastXDMConfiguration records;
  EventBuiltConfiguration events;
  for(const char *mode : modes)
    for(const char *body : bodies) {
      const std::string query = mode + prolog + body;
      const std::string expected = answer(query, &events);
      EXPECT_EQ(expected, answer(query, &records)) << query;
      EXPECT_FALSE(expected.empty()) << query;
    }
}

// A few answers written out, so that both cannot agree on a wrong one.
TEST(ElementCopyQueryTest, CopiesSerializeWithTheirBindingsAndChecks)
{
  const std::string prolog = "declare namespace p = 'urn:p'; ";
  FastXDMConfiguration records;
  EXPECT_EQ("<c><p:e a=\"1\" q:b=\"2\" xmlns:p=\"urn:p\" xmlns:q=\"urn:q\">t<!--c--><f xmlns:p=\"urn:p2\"><p:k/>"
            "</f><?pi2 v?>u</p:e></c>\n",
            answer(prolog + "for $d in /r/d return <c>{$d/p:e}</c>", &records));
  EXPECT_EQ("false\ntrue\ntrue\n",
            answer("declare construction preserve; " + prolog +
                     "for $d in /r/d let $c := <c>{$d/p:e}</c> return ($c instance of element(*, xs:untyped), "
                     "$c instance of element(*, xs:anyType), $c/p:e instance of element(*, xs:untyped))",
                   &records));
  const std::string late = answer(prolog + "for $d in /r/d return <c>{$d/p:e}{attribute z {1}}</c>", &records);
  EXPECT_NE(std::string::npos, late.find("XQTY0024")) << late;
}

} // namespace
