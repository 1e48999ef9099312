// Descendant steps over nested context nodes, on both document models: each
// path gives its nodes in document order and once, whether it goes the way
// that passes over context nodes nested in one already walked (and that
// checks an ordered input with one comparison per node) or, written as a
// loop over single nodes whose joined results are sorted afterwards, the
// way that sorts and removes duplicates in full. Under the Xerces DOM each
// case runs with the document's node index and without it (the walk of the
// DOM and document order from the ancestors).
#include "XercesTestSupport.hpp"

#include "../../../bench/query/xmark/XMarkGenerator.hpp"

using namespace xtest;

namespace {

class DescendantPathTest : public IndexedModelTest
{
};

struct PathCase
{
  const char *path;
  // The same nodes through loops over single nodes and a sort.
  const char *reference;
  // Each node as its local name and its n attribute ("@" and the value
  // for an attribute), in document order.
  const char *nodes;
  const char *count;
};

// The a elements nest three deep, and so do some b elements; b6 is below
// no a, and b7 is below a c.
const char kNested[] = "<r><a n='1'><b n='1'/><a n='2'><b n='2'><b n='3'/></b><a n='3'><b n='4'/></a></a>"
                       "<b n='5'/></a><b n='6'/><a n='4'><c><b n='7'/></c></a></r>";

const PathCase kCases[] = {
  {"//a//b", "(for $x in //a return $x//b)/.", "b1,b2,b3,b4,b5,b7", "6"},
  {"//a/descendant-or-self::b", "(for $x in //a return $x/descendant-or-self::b)/.", "b1,b2,b3,b4,b5,b7", "6"},
  {"//a/descendant-or-self::a", "(for $x in //a return $x/descendant-or-self::a)/.", "a1,a2,a3,a4", "4"},
  {"//a//a//b", "(for $x in //a, $y in $x//a return $y//b)/.", "b2,b3,b4", "3"},
  {"//b//b", "(for $x in //b return $x//b)/.", "b3", "1"},
  {"//a//b[@n > 2]", "(for $x in //a return $x//b[@n > 2])/.", "b3,b4,b5,b7", "4"},
  // Positions count per parent: no walk may pass over a nested one.
  {"//a//b[1]", "(for $x in //a/descendant-or-self::node() return $x/b[1])/.", "b1,b2,b3,b4,b7", "5"},
  {"//a//b[last()]", "(for $x in //a/descendant-or-self::node() return $x/b[last()])/.", "b2,b3,b4,b5,b7", "5"},
  {"//a//b/@n", "(for $x in //a return $x//b/@n)/.", "@1,@2,@3,@4,@5,@7", "6"},
  {"//a//@n", "(for $x in //a return $x//@n)/.", "@1,@1,@2,@2,@3,@3,@4,@5,@4,@7", "10"},
  {"//a//b/..", "(for $x in //a return $x//b/..)/.", "a1,a2,b2,a3,c", "5"},
  {"/descendant-or-self::a/child::b", "(for $x in //a return $x/b)/.", "b1,b2,b4,b5", "4"},
  {"//a//b | //b", "(for $x in //b return $x)/.", "b1,b2,b3,b4,b5,b6,b7", "7"},
  {"//a//node()", "(for $x in //a return $x//node())/.", "b1,a2,b2,b3,a3,b4,b5,c,b7", "9"},
  // An attribute is no descendant of its element: it stays in the step's
  // context after it.
  {"//a/(., @n)/descendant-or-self::node()", "(for $x in //a return ($x, $x/@n)/descendant-or-self::node())/.",
   "a1,@1,b1,a2,@2,b2,b3,a3,@3,b4,b5,a4,@4,c,b7", "15"},
  // Sorts of inputs out of order: siblings both ways, ancestors on both
  // sides.
  {"reverse(//a//b)/.", "(for $x in reverse(//a) return $x//b)/.", "b1,b2,b3,b4,b5,b7", "6"},
  {"(//b, //a)/.", "(for $x in (reverse(//b), //a) return $x)/.", "a1,b1,a2,b2,b3,a3,b4,b5,b6,a4,b7", "11"},
  {"(//a//b)[1]", "((for $x in //a return $x//b)/.)[1]", "b1", "1"},
  {"(//a//b)[last()]", "((for $x in //a return $x//b)/.)[last()]", "b7", "1"},
};

TEST_P(DescendantPathTest, NestedContextNodesGiveEachNodeOnceInOrder)
{
  Node::Ptr doc = parse(kNested);
  const std::string label =
    " return if($n instance of attribute()) then concat('@', $n) else concat(local-name($n), $n/@n), ',')";
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const PathCase &c : kCases) {
      for(const char *path : {c.path, c.reference}) {
        EXPECT_EQ(c.nodes, answer(std::string("string-join(for $n in ") + path + label, doc))
          << path << (indexed ? "" : " (no index)");
        EXPECT_EQ(c.count, answer(std::string("count(") + path + ")", doc)) << path << (indexed ? "" : " (no index)");
      }
    }
  }
}

// Steps by kind and by name in a namespace, over text, comments and
// processing instructions, from the document node and from elements, and
// over trees that no document holds; each answer is the same with the
// index and without it.
TEST_P(DescendantPathTest, KindsNamespacesAndDetachedTreesAgree)
{
  Node::Ptr doc = parse("<r xmlns:p='urn:p'><a>t1<!--c1--><p:b>t2<b>t3</b></p:b><?pi x?><b><p:b/>t4</b></a>"
                        "<p:a><b><!--c2--></b></p:a></r>");
  const struct {
    const char *query, *answer;
  } cases[] = {
    {"string-join(//a//text(), ',')", "t1,t2,t3,t4"},
    {"string-join(/descendant::text(), ',')", "t1,t2,t3,t4"},
    {"string-join(//comment(), ',')", "c1,c2"},
    {"count(//processing-instruction())", "1"},
    {"string-join(for $e in //a//* return name($e), ',')", "p:b,b,b,p:b"},
    {"string-join(for $e in //a/descendant-or-self::* return name($e), ',')", "a,p:b,b,b,p:b"},
    {"count(//a//node())", "10"},
    {"declare namespace p = 'urn:p'; string-join(for $e in //p:b return name($e/..), ',')", "a,b"},
    {"declare namespace p = 'urn:p'; string-join(for $e in //b return name($e/..), ',')", "p:b,a,p:a"},
    {"declare namespace p = 'urn:p'; count(//p:a//b)", "1"},
    {"declare namespace p = 'urn:p'; count(/r/p:a/descendant-or-self::p:a)", "1"},
    {"count(//*:b)", "5"},
    {"count(//missing)", "0"},
    // String values gather the text below, and nothing else.
    {"string(/)", "t1t2t3t4"},
    {"string-join(for $b in //b return string($b), ',')", "t3,t4,"},
    {"count(//b//b)", "0"},
    // Elements of two names, sorted together.
    {"string-join(for $n in (//b, //a)/. return name($n), ',')", "a,b,b,b"},
    // Trees without a document: constructed, and a copy of part of one.
    {"let $t := <x><b>1</b><y><b>2</b></y></x> return string-join(for $b in ($t//b, $t/y//b)/. return string($b), ',')",
     "1,2"},
    {"let $t := (//a)[1]/element { 'z' } { * } return count($t//b)", "2"},
    {"let $t := <x><b>1</b><b>2</b></x> return string-join(for $b in reverse($t//b)/../b return string($b), ',')",
     "1,2"},
    {"let $d := document { <x><b>1</b><y><b>2</b></y></x> } return string-join(for $n in ($d//y, $d//b)/. "
     "return name($n), ',')",
     "b,y,b"},
  };
  for(bool indexed : indexings()) {
    setIndexing(indexed);
    for(const auto &c : cases) EXPECT_EQ(c.answer, answer(c.query, doc)) << c.query << (indexed ? "" : " (no index)");
  }
}

// An update changes the document the index was made of: the next query
// sees the new tree, renamed elements under their new names.
TEST_P(DescendantPathTest, UpdatedDocumentIsReadAfresh)
{
  if(GetParam() != XERCES) GTEST_SKIP() << "FastXDM documents take no updates in place";
  const Vintrel::Language update = static_cast<Vintrel::Language>(Vintrel::XQUERY | Vintrel::UPDATE);
  // Updates write the document back to its file.
  const std::string file = dir() + "/nested.xml";
  expectFile(file);
  Node::Ptr doc = parse(kNested, ("file://" + file).c_str());
  const char *const steps[][2] = {
    {"insert node <b n='8'/> into (//a)[3]", "b1,b2,b3,b4,b8,b5,b7"},
    {"rename node //c as 'b'", "b1,b2,b3,b4,b8,b5,b,b7"},
    {"delete node //b[@n = '2']", "b1,b4,b8,b5,b,b7"},
    {"insert node <a><b n='9'/></a> before (//a)[1]", "b9,b1,b4,b8,b5,b,b7"},
  };
  EXPECT_EQ("6", answer("count(//a//b)", doc));
  for(const auto &s : steps) {
    EXPECT_EQ("", answer(s[0], doc, update)) << s[0];
    for(bool indexed : indexings()) {
      setIndexing(indexed);
      EXPECT_EQ(s[1], answer("string-join(for $b in //a//b return concat('b', $b/@n), ',')", doc)) << s[0];
      EXPECT_EQ("true", answer("every $b in //a//b satisfies exists($b/ancestor::a)", doc)) << s[0];
    }
  }
}

// Lists in lists and keywords below items, in a generated auction site.
TEST_P(DescendantPathTest, GeneratedSiteCountsAgreeWithLoops)
{
  Node::Ptr doc = parse(xmark::Generator::document(128 * 1024));
  const char *const paths[][2] = {
    {"/site/regions//item//keyword", "(for $x in /site/regions//item return $x//keyword)/."},
    {"/site//parlist//text", "(for $x in /site//parlist return $x//text)/."},
    {"/site//parlist//listitem//keyword", "(for $x in /site//parlist, $y in $x//listitem return $y//keyword)/."},
    {"/site//description//parlist", "(for $x in /site//description return $x//parlist)/."},
  };
  for(bool indexed : indexings())
  for(const auto &p : paths) {
    setIndexing(indexed);
    const std::string direct = answer(std::string("count(") + p[0] + ")", doc);
    EXPECT_NE("0", direct) << p[0];
    EXPECT_EQ(answer(std::string("count(") + p[1] + ")", doc), direct) << p[0];
    // The same nodes in the same order.
    EXPECT_EQ("true", answer(std::string("let $d := ") + p[0] + ", $r := " + p[1] +
                               " return count($d) = count($r) and (every $i in 1 to count($d) satisfies $d[$i] is $r[$i])",
                             doc))
      << p[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DescendantPathTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
