// Runs of child and descendant steps without predicates, which the Xerces
// DOM reads from its node index at once (Node::stepsResult): the places of
// each step's nodes are found before the first item is made, and a count
// makes no item at all. On both document models, and under the DOM with
// the index and without it, each path gives the nodes the steps give one
// after the other: names and kinds of nodes, CDATA sections and
// comments, children an entity reference holds, context
// nodes nested in one another (a child step's nodes then come out of
// order and the path sorts them), names no element has, positions of
// child steps, runs followed by predicates, and runs from several nodes,
// from a variable and from an attribute.
#include "XercesTestSupport.hpp"

using namespace xtest;

namespace {

class IndexedStepsTest : public IndexedModelTest
{
};

using Case = QueryAnswer;

// The a elements nest; b elements stand below them at several levels, one
// inside an entity reference, one below no a.
const char kDoc[] = "<!DOCTYPE r [<!ENTITY ent '<b n=\"e\">E</b>'>]>"
                    "<r><a n='1'><b n='1'><![CDATA[xy]]></b><!--c1--><a n='2'><b n='2'><b n='3'/></b>"
                    "<a n='3'><b n='4'>t</b></a></a><b n='5'/>&ent;</a><b n='6'/>"
                    "<a n='4'><c><b n='7'/><?p d?></c></a><d>text<!--c2--></d></r>";

const Case kCases[] = {
  // Child steps by name, by wildcard and by kind.
  {"string-join(/r/a/@n, ',')", "1,4"},
  {"string-join(/r/a/b/@n, ',')", "1,5,e"},
  {"count(/r/*)", "4"},
  {"count(/r/a/*)", "5"},
  {"count(/r/a/node())", "6"},
  {"string-join(/r/a/b/text(), '|')", "xy|E"},
  {"count(/r/a/b/text())", "2"},
  {"string-join(/r/a/comment(), ',')", "c1"},
  {"string-join(/r/d/text(), ',')", "text"},
  {"count(/r/d/node())", "2"},
  // Descendant steps, nested context nodes passed over.
  {"string-join(/r//b/@n, ',')", "1,2,3,4,5,e,6,7"},
  {"count(/r//a//b)", "7"},
  {"string-join(/r//a//b/@n, ',')", "1,2,3,4,5,e,7"},
  {"count(/r/a//a)", "2"},
  {"count(/r//a//a//b)", "3"},
  {"count(/r//a//b/@n)", "7"},
  {"string-join(/r/a//a//b/@n, ',')", "2,3,4"},
  {"string-join(unordered { /r//a//b }/@n, ',')", "1,2,3,4,5,e,7"},
  {"unordered { count(/r//a//b) }", "7"},
  {"count(/r/a//a/@n)", "2"},
  {"count(/r//*)", "14"},
  {"count(/r//text())", "4"},
  {"count(/r//comment())", "2"},
  {"count(/r//processing-instruction())", "1"},
  {"count(/r//node())", "21"},
  {"count(//b)", "8"},
  {"count(/descendant-or-self::b)", "8"},
  {"count(/r/descendant-or-self::a/b)", "5"},
  // Child steps from nested context nodes: the path gives document order.
  {"string-join(//a/b/@n, ',')", "1,2,4,5,e"},
  {"string-join(/r//a/b/b/@n, ',')", "3"},
  {"string-join(/r/a//b/text(), '|')", "xy|t|E"},
  // Descendant steps from context nodes out of order.
  {"string-join(/r//a/b//b/@n, ',')", "3"},
  {"string-join(/r//a/b/descendant-or-self::b/@n, ',')", "1,2,3,4,5,e"},
  {"count(/r//a/b//text())", "3"},
  // Names no element has, and steps below leaves.
  {"count(/r/none)", "0"},
  {"count(/r//none//b)", "0"},
  {"count(/r/a/b/text()/node())", "0"},
  {"count(/r//text()//node())", "0"},
  // Positions of child steps, in the run and at its end.
  {"string-join(/r/a/b[2]/@n, ',')", "5"},
  {"string-join(/r/a/b[last()]/@n, ',')", "e"},
  {"string-join(/r/a/*[3]/@n, ',')", "5"},
  {"string-join(/r/a/node()[2], ',')", "c1"},
  {"string-join(/r//a/b[1]/b/@n, ',')", "3"},
  {"string-join(/r/a/a/b[1]/b[1]/@n, ',')", "3"},
  {"count(/r/a/b[9])", "0"},
  {"count(/r/a/a/a/b[last()])", "1"},
  {"string-join(for $a in /r//a return string($a/b[last()]/@n), ',')", "e,2,4,"},
  {"string-join(/r/a[2]/c/b[1]/@n, ',')", "7"},
  // Runs before a predicate, a position or another axis.
  {"string-join(/r//a/b[text()]/@n, ',')", "1,4,e"},
  {"string-join(/r/a/b[1]/@n, ',')", "1"},
  {"string-join(/r//b[last()]/@n, ',')", "2,3,4,e,6,7"},
  {"string-join(/r/a/a/b/../@n, ',')", "2"},
  {"count(/r/a/b/@n)", "3"},
  // From several nodes, a variable's nodes, and an attribute.
  {"string-join((/r/a, /r/a/a)/b/@n, ',')", "1,2,5,e"},
  {"string-join(for $a in /r//a return string(count($a/b)), ',')", "3,1,1,0"},
  {"let $a := /r/a[2] return count($a//b)", "1"},
  {"count(/r/a/@n/b)", "0"},
  {"count(for $x in /r/a return $x/b/text())", "2"},
  {"exists(/r/a/a/a/b)", "true"},
  {"empty(/r/a/a/a/c)", "true"},
  // Runs from a variable bound to one node, read without a walk around
  // them: nested and out-of-order nodes, positions, kinds, leaves,
  // attributes and constructed elements.
  {"string-join(for $a in /r//a return string-join($a//b/@n, ''), ',')", "12345e,234,4,7"},
  {"string-join(for $a in /r//a return string($a/b[last()]/@n), ',')", "e,2,4,"},
  {"string-join(for $a in /r//a return string(count($a/node())), ',')", "5,2,1,1"},
  {"string-join(for $a in reverse(/r//a) return string(count($a/*/b)), ',')", "1,0,2,1"},
  {"string-join(for $a in /r/a[1] return $a/a/b/b/@n, ',')", "3"},
  {"string-join(for $b in /r/a/b return $b/text(), '|')", "xy|E"},
  {"string-join(for $d in /r/d return ($d/text(), $d/comment()), ',')", "text,c2"},
  {"string-join(for $t in /r//text() return string(count($t/node())), ',')", "0,0,0,0"},
  {"string-join(for $n in /r/a/@n return string(count($n/b)), ',')", "0,0"},
  {"let $e := <x><y>1</y><z><y>2</y></z><y>3</y></x> return string-join(($e/y, $e//y, $e/y[2]), ',')",
   "1,3,1,2,3,3"},
  {"string-join(for $e in (<x><y>1</y></x>, <x><y>2</y><y>3</y></x>) return string(count($e/y)), ',')", "1,2"},
};

TEST_P(IndexedStepsTest, RunsGiveTheNodesOfTheSteps)
{
  expectAnswers(kCases, parse(kDoc));
}

// After an update the runs read the changed tree: the index is made again
// or the steps walk the DOM.
TEST_P(IndexedStepsTest, RunsReadTheTreeAfterAnUpdate)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const Vintrel::Language update = static_cast<Vintrel::Language>(Vintrel::XQUERY | Vintrel::UPDATE);
  const std::string file = dir() + "/steps.xml";
  expectFile(file);
  Node::Ptr doc = parse("<r><a><b/></a><a><b/><b/></a></r>", ("file://" + file).c_str());
  const char *const read = "(count(/r/a/b), count(/r//b))";
  const char *const steps[][2] = {
    {"insert node <b/> into /r/a[1]", "4,4"},
    {"insert node <a><a><b/></a></a> as first into /r", "4,5"},
    {"delete node /r/a[2]/b", "2,3"},
  };
  EXPECT_EQ("3,3", answer(read, doc));
  for(const auto &s : steps) {
    EXPECT_EQ("", answer(s[0], doc, update)) << s[0];
    for(bool indexed : indexings()) {
      setIndexing(indexed);
      EXPECT_EQ(s[1], answer(read, doc)) << s[0] << (indexed ? "" : " (no index)");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, IndexedStepsTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
