// Descendant steps over nested context nodes, on both document models: each
// path gives its nodes in document order and once, whether it goes the way
// that passes over context nodes nested in one already walked (and that
// checks an ordered input with one comparison per node) or, written as a
// loop over single nodes whose joined results are sorted afterwards, the
// way that sorts and removes duplicates in full.
#include "XercesTestSupport.hpp"

#include "../../../bench/query/xmark/XMarkGenerator.hpp"

using namespace xtest;

namespace {

class DescendantPathTest : public ModelTest
{
protected:
  VintrelConfiguration *conf() { return GetParam() == XERCES ? static_cast<VintrelConfiguration *>(&xercesConf)
                                                             : static_cast<VintrelConfiguration *>(&fastConf); }

  std::string answer(const std::string &query, const Node::Ptr &doc)
  {
    return modeltest::queryResult(query, doc, Vintrel::XQUERY, conf(), false, ",");
  }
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
  for(const PathCase &c : kCases) {
    for(const char *path : {c.path, c.reference}) {
      EXPECT_EQ(c.nodes, answer(std::string("string-join(for $n in ") + path + label, doc)) << path;
      EXPECT_EQ(c.count, answer(std::string("count(") + path + ")", doc)) << path;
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
  for(const auto &p : paths) {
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
