// Paths that FastXDM answers on its records: runs of child and descendant
// steps walked depth first, and steps filtered by a value compared with a
// literal ([@id = 'x'], [a/@n >= 10], [t/text() = 5], and and/or of them).
// Each query must answer what the Xerces DOM binding answers through the
// general evaluation, also where the record answer declines (typed values,
// texts that are not plain numbers, namespaces, positions, several trees,
// constructed and updated trees, other kinds of context item) and where
// the general evaluation raises an error.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "fastxdm/FastXDMPathSummary.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

// The items' string values joined by spaces, or "!" and the error code.
// The query's own context has `conf` (null: the default FastXDM one).
// With `xpath1`, the query is compiled in XPath 1.0 compatibility mode.
std::string run(const std::string &text, const Node::Ptr &doc, Vintrel::Language language = Vintrel::XQUERY,
                VintrelConfiguration *conf = nullptr, bool xpath1 = false)
{
  return modeltest::queryResult(text, doc, language, conf, xpath1, " ");
}

class RecordWalkTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    fast_ = modeltest::makeContext(&fastConf_);
    xerces_ = modeltest::makeContext(&xercesConf_);
  }
  void TearDown() override
  {
    fast_.reset();
    xerces_.reset();
    for(const std::string &f : files_) std::remove(f.c_str());
  }

  static Node::Ptr parse(DynamicContext *context, const std::string &xml) { return modeltest::parseText(context, xml); }

  // The file name of `name`, with a prefix of this process's own: test
  // programs of several builds may run side by side. Documents name their
  // schemas by it, relative to where they both are written.
  static std::string fileName(const std::string &name)
  {
    return "valuefilter-" + std::to_string(getpid()) + "-" + name;
  }

  std::string write(const std::string &name, const std::string &content)
  {
    std::string path = ::testing::TempDir() + fileName(name);
    std::ofstream(path) << content;
    files_.push_back(path);
    return path;
  }

  struct Case {
    const char *query;
    const char *answer;
  };

  // Each query over `xml` loaded into both models: the expected answer
  // from each.
  template <size_t N>
  void expectBoth(const std::string &xml, const Case (&cases)[N], Vintrel::Language language = Vintrel::XQUERY,
                  VintrelConfiguration *conf = nullptr)
  {
    Node::Ptr fastDoc = parse(fast_.get(), xml);
    Node::Ptr xercesDoc = parse(xerces_.get(), xml);
    for(const Case &c : cases) {
      EXPECT_EQ(c.answer, run(c.query, fastDoc, language, conf)) << "FastXDM: " << c.query;
      EXPECT_EQ(c.answer, run(c.query, xercesDoc, language, conf)) << "Xerces DOM: " << c.query;
    }
  }

  // Each query over `xml` in both models, parsed plain, with debug hooks
  // and without the optimiser: the record answers must not depend on
  // which passes ran.
  template <size_t N> void expectBothUnderEveryChain(const std::string &xml, const Case (&cases)[N])
  {
    Node::Ptr fastDoc = parse(fast_.get(), xml);
    Node::Ptr xercesDoc = parse(xerces_.get(), xml);
    for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::INSERT_DEBUG_HOOKS),
                              static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)})
      for(const Case &c : cases) {
        EXPECT_EQ(c.answer, runWithFlags(c.query, fastDoc, flags)) << "FastXDM: " << c.query << " flags " << flags;
        EXPECT_EQ(c.answer, runWithFlags(c.query, xercesDoc, flags)) << "Xerces DOM: " << c.query << " flags " << flags;
      }
  }

  // As run(), the query parsed with `flags`.
  static std::string runWithFlags(const std::string &text, const Node::Ptr &doc, unsigned int flags)
  {
    try {
      std::u16string wide(text.begin(), text.end());
      std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), Vintrel::createContext(), 0, flags));
      std::unique_ptr<DynamicContext> context(query->createDynamicContext());
      Result result = query->execute(doc, context.get());
      std::string out;
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
        out += (out.empty() ? "" : " ") +
               modeltest::narrow(i->isNode() ? static_cast<const Node *>(i.get())->dmStringValue(context.get())
                                             : i->asString(context.get()));
      return out;
    }
    catch(const XQException &e) {
      return modeltest::errorAnswer(e);
    }
  }

  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
  std::unique_ptr<XQContextImpl> fast_, xerces_;
  std::vector<std::string> files_;
};

const char kPeople[] =
  "<r xmlns:q='urn:q'>"
  "<p id='a' n='10'><v>5</v><v>7</v><s><v>9</v></s></p>"
  "<p id='b' n=' 20 '><u>x</u></p>"
  "<p id='c' n='1e1'/>"
  "<p q:id='a' n='30' id='g'/>"
  "<q:p id='a' n='40'/>"
  "<p id='e' n='-0'/>"
  "<p id='f' n='12345678901234567'/>"
  "<p id='h' n='+.5'/>"
  "<p><w id='a' n='50'/></p>"
  "</r>";

TEST_F(RecordWalkTest, AnswersAsTheGeneralComparison)
{
  const Case cases[] = {
    {"/r/p[@id = 'a']/@n", "10"},
    {"/r/p['a' = @id]/@n", "10"},
    {"/r/p[@id != 'a']/@n", " 20  1e1 30 -0 12345678901234567 +.5"},
    {"/r/p[@id = '']/@n", ""},
    {"/r/*[@id = 'a']/@n", "10 40"},
    {"declare namespace q = 'urn:q'; /r/q:p[@id = 'a']/@n", "40"},
    {"declare namespace q = 'urn:q'; /r/p[@q:id = 'a']/@id", "g"},
    {"/r/p[@*:id = 'a']/@n", "10 30"},
    {"/r//*[@id = 'a']/@n", "10 40 50"},
    {"/r/p[w/@id = 'a']/w/@n", "50"},
    // Numbers: white space, signs, a leading point; an exponent and more
    // digits than a double keeps take the general cast.
    {"/r/p[@n = 10]/@id", "a c"},
    {"/r/p[@n = 20.0]/@id", "b"},
    {"/r/p[@n = 0]/@id", "e"},
    {"/r/p[@n = 0.5]/@id", "h"},
    {"/r/p[@n = 1e1]/@id", "a c"},
    {"/r/p[@n > 100]/@id", "f"},
    {"/r/p[@n > 12345678901234566]/@id", "f"},
    {"/r/p[@n = 12345678901234567]/@id", "f"},
    {"/r/p[@n >= 10 and @n < 30]/@id", "a b c"},
    {"/r/p[10 < @n]/@id", "b g f"},
    {"/r/p[@n <= 0 or @id = 'b']/@id", "b e"},
    {"/r/p[@n != 10]/@id", "b g e f h"},
    // Texts below child elements; each value meets the literal.
    {"/r/p[v/text() = 7]/@id", "a"},
    {"/r/p[u/text() = 'x']/@id", "b"},
    {"/r/p[s/v/text() > 8]/@id", "a"},
    {"/r/p[v/text() > 6]/@id", "a"},
    {"/r/p[v/text() > 6 or u/text() > 6]/@id", "!FORG0001"},
    // Elements of one text compare as that text.
    {"/r/p[v = 7]/@id", "a"},
    {"/r/p[v = 5]/@id", "a"},
    {"/r/p[s/v = 9]/@id", "a"},
    {"/r/p[u = 'x']/@id", "b"},
    {"/r/p[u > 1]/@id", "!FORG0001"},
    // Forms the records do not answer.
    {"/r/p[@id = ('b', 'e')]/@n", " 20  -0"},
    {"/r/p[@id eq 'b']/@n", " 20 "},
    {"/r/p[@id = 'a'][1]/@n", "10"},
    {"/r/p[position() = 2 and @id = 'b']/@n", " 20 "},
    {"/r/p[@id = 'b' and position() = 1]/@n", ""},
    {"/r/p[@id = 'b'][last()]/@n", " 20 "},
    {"(/r/p[@id = 'a'], /r/p[@id = 'b'])/@n", "10  20 "},
  };
  expectBoth(kPeople, cases);
  // Decimal texts read as the doubles the cast makes.
  const Case decimals[] = {
    {"/r/p[@n = 0.3]/@id", "a"},
    {"/r/p[@n = -1.5]/@id", "b"},
    {"/r/p[@n < 0]/@id", "b c"},
    {"/r/p[@n = 1e-21]/@id", "d"},
    {"/r/p[@n > 0.1]/@id", "a"},
  };
  expectBoth("<r><p id='a' n='0.30'/><p id='b' n='-01.50'/><p id='c' n='-0.0000001'/>"
             "<p id='d' n='0.000000000000000000001'/></r>",
             decimals);
  // An element of several texts (or of none) has the value of them all.
  const Case texts[] = {
    {"/r/p[m = '12']/@id", "a"},
    {"/r/p[m = 12]/@id", "!FORG0001"},
    {"/r/p[m = '']/@id", "b"},
    {"/r/p[m = '3']/@id", "c"},
    {"/r/p[m = 3]/@id", "!FORG0001"},
  };
  expectBoth("<r><p id='a'><m>1<i/>2</m></p><p id='b'><m/></p><p id='c'><m><i>3</i></m></p></r>", texts);
}

TEST_F(RecordWalkTest, RaisesWhatTheGeneralComparisonRaises)
{
  const Case cases[] = {
    // A text that is no number fails its cast; one before it decides.
    {"/r/p[@n > 5]/@id", "!FORG0001"},
    {"/r/p[@n = 1 or @id = 'a']/@id", "!FORG0001"},
    {"/r/p[@id = 'a' or @n = 1]/@id", "!FORG0001"},
    {"count(/r/p[@id = 'a' or @n = 1][1])", "1"},
    {"/r/p[@id = 'a' and @n = 1]/@id", "!FORG0001"},
    {"/r/p[@id = 'b' and @n > 0]/@id", "!FORG0001"},
    {"/r/p[@id = 'z' and @n > 0]/@id", ""},
    // Ordering strings is the collation's work.
    {"/r/p[@id < 'b']/@id", "a"},
  };
  expectBoth("<r><p id='a' n='x'/><p id='b' n='x'/></r>", cases);
}

TEST_F(RecordWalkTest, TreesMadeByTheQuery)
{
  const Case cases[] = {
    {"<r><p id='a' n='1'/><p id='b' n='2'/></r>/p[@id = 'b']/@n", "2"},
    {"let $r := <r>{/r/p}<p id='z' n='9'/></r> return $r/p[@n > 4]/@id", "z"},
    {"let $r := document { <r><p id='a'><v>3</v></p></r> } return $r/r/p[v/text() = 3]/@id", "a"},
  };
  const std::string xml = "<r><p id='a' n='1'/><p id='b' n='2'/></r>";
  expectBoth(xml, cases);
  // FastXDM trees are read-only: updated copies are made in the DOM.
  const Case updates[] = {
    {"copy $c := /r modify replace value of node $c/p[1]/@id with 'z' return $c/p[@id = 'z']/@n", "1"},
    {"copy $c := /r modify rename node $c/p[2]/@id as 'k' return count($c/p[@id = 'b'])", "0"},
  };
  expectBoth(xml, updates, Vintrel::UPDATE, &xercesConf_);
}

// Runs of child and descendant steps walked on the records: nested
// matches, leaves, several trees in one run, other kinds of context item.
TEST_F(RecordWalkTest, StepRunsGiveWhatTheStepsGive)
{
  const Case cases[] = {
    {"/r/a/b/text()", "1 3 4"},
    {"string-join(/r//a/b, ',')", "1,2,3,3,4"},
    {"string-join(/r/a//a/b, ',')", "2,3"},
    {"string-join(for $a in /r//a return $a/b, ',')", "1,3,2,3,4"},
    {"count(/r//a//b)", "5"},
    {"count(/r/a/b/c)", "0"},
    {"count(/r/a/b/text()/x)", "0"},
    {"count(/r/a/@n/x)", "0"},
    {"/r/a/b[. = 4]/../@n", "4"},
    {"string-join(/r/a/a/b, ',')", "2"},
    {"string-join(/r/*/b, ',')", "1,3,4"},
    {"string-join(/r/node()/b, ',')", "1,3,4"},
    {"declare namespace q = 'urn:q'; string-join((/r/q:b, /r/*:b), ',')", "5,5"},
    // Another tree, made by the query, whose name table differs (how two
    // trees order is the model's choice).
    {"sum((/r, <r><z/><b>9</b><a><b>8</b></a></r>)/a/b)", "16"},
    {"sum((<r><z/><a><b>8</b></a></r>, /r)/a/b)", "16"},
    {"sum(for $r in (<r><z/><a><b>8</b></a></r>, /r) return $r/a/b)", "16"},
    {"string-join((/r/a/@n, /r/a)/b, ',')", "1,3,4"},
    // Positions among each parent's children.
    {"string-join(/r/a/b[1], ',')", "1,4"},
    {"string-join(/r/a/b[2], ',')", "3"},
    {"string-join(/r/a/b[last()], ',')", "3,4"},
    {"string-join(/r//a/b[last()], ',')", "2,3,3,4"},
    {"string-join(/r/a/*[1]/name(), ',')", "b,b"},
    {"string-join(/r/a[2]/b, ',')", "4"},
    {"string-join(for $a in /r/a return $a/a[1]/b[last()], ',')", "2"},
    {"(count(/r/a/b[0]), count(/r/a/b[1.5]), count(/r/a/b[1000001]), count(/r/a/b[1e0]))", "0 0 0 2"},
    {"sum((/r, <r><a><b>7</b></a></r>)/a[1]/b[1])", "8"},
    // Attributes ending a run.
    {"string-join(/r/a/@n, ',')", "1,4"},
    {"string-join(/r//a/@n, ',')", "1,2,4"},
    {"string-join(/r/a/b/@n, ',')", ""},
    {"string-join(/r/*/@n, ',')", "1,4"},
    {"string-join(/r/*/@*:n, ',')", "1,4,6"},
    {"declare namespace q = 'urn:q'; string-join(/r/*/@q:n, ',')", "6"},
    {"string-join(for $a in /r/a return $a/@n, ',')", "1,4"},
    {"count(/r/a/b/text()/@n)", "0"},
    {"(/r, 1)/a/b", "!XPTY0019"},
    {"(/r/a/b/text())[1]/a/b", ""},
  };
  expectBoth("<r><a n='1'><b>1</b><a n='2'><b>2</b><c/><a><b>3</b></a></a><b>3</b></a><a n='4'><b>4</b></a>"
             "<q:b xmlns:q='urn:q' q:n='6'>5</q:b></r>",
             cases);
}

// A last child or descendant step without a predicate reads the rest of
// its records on its own once the walk reached it: each parent's run ends
// and the walk goes back up to the next parent, below nested matches, over
// several trees, for kind and wildcard tests, and read in part.
TEST_F(RecordWalkTest, LastStepsReadOnTheirOwnGiveTheWalksNodes)
{
  const Case cases[] = {
    {"string-join(/r/a/b, ',')", "1,3,4"},
    {"string-join(/r/a/a/a/b, ',')", "3"},
    {"string-join(/r//a//b, ',')", "1,2,3,3,4"},
    {"string-join(/r//a/a//b, ',')", "2,3"},
    {"string-join(/r/a//text(), ',')", "1,2,3,3,4"},
    {"string-join(/r/a/node()/name(), ',')", "b,a,b,b"},
    {"string-join(/r/*/*/name(), ',')", "b,a,b,b"},
    // How two trees order is the model's choice.
    {"(sum((/r, <r><a><b>7</b><c/><b>8</b></a></r>, /r)/a/b), count((<r><a><b/></a></r>, /r)//b))", "23 6"},
    {"string-join(for $r in (<r><a><b>7</b></a><a/><a><b>8</b></a></r>, /r) return $r//b, ',')", "7,8,1,2,3,3,4"},
    {"((/r//b)[4]/string(), subsequence(/r/a/b, 2, 1)/string(), (/r/a/b)[last()]/string())", "3 3 4"},
    {"(exists(/r/a/c), empty(/r//c//b), count(/r//a//c))", "false true 1"},
  };
  expectBoth("<r><a n='1'><b>1</b><a n='2'><b>2</b><c/><a><b>3</b></a></a><b>3</b></a><a n='4'><b>4</b></a>"
             "<q:b xmlns:q='urn:q' q:n='6'>5</q:b></r>",
             cases);
}

// fn:count of a path walked on the records counts them without items; it
// must count what the items would be, and leave every other argument (a
// sequence of paths, a filter after the path, a checked step) to the
// general count.
TEST_F(RecordWalkTest, CountsWhatTheItemsWouldCount)
{
  const Case cases[] = {
    {"count(//*)", "12"},
    {"count(/r//a)", "4"},
    {"count(/r//a/b)", "5"},
    {"count(/r/a/b[1])", "2"},
    {"count(/r//a/b[last()])", "4"},
    {"count(/r//a[b = 3])", "2"},
    {"count(/r/a/@n)", "2"},
    {"count(/r//@*)", "4"},
    {"count(/r/a[@n = 4]/b)", "1"},
    {"count(/r/x//a)", "0"},
    // Several trees in one walk, of two name tables.
    {"count((/r, <r><a n='9'><b/><b/></a></r>)/a/b)", "5"},
    {"count((<r><a n='9'/></r>, /r)/a/@n)", "3"},
    // Not a path alone: the general count.
    {"count((/r/a, /r/a/b))", "5"},
    {"count(/r//a/b[. = 3][1])", "2"},
    {"count(/r//b/text())", "5"},
    {"count((/r, 1)/a/b)", "!XPTY0019"},
    {"count(/r/a/b[@id = 'a'] | /r/a)", "2"},
  };
  expectBoth("<r><a n='1'><b>1</b><a n='2'><b>2</b><c/><a><b>3</b></a></a><b>3</b></a><a n='4'><b>4</b></a>"
             "<q:b xmlns:q='urn:q' q:n='6'>5</q:b></r>",
             cases);
}

// fn:count of a run of child steps filtered by value tests counts each
// tree's records on the stack; a record the test cannot answer (a text
// that is no plain number, one of many digits) is filtered by the general
// evaluation, with its errors, and positions and a last attribute step
// count as the items would.
TEST_F(RecordWalkTest, CountsFilteredRunsAsTheItemsWouldCount)
{
  const Case cases[] = {
    {"count(/r/p[@n >= 10])", "5"},
    {"count(/r/p[@n = 10])", "2"},
    {"count(/r/p[@n >= 10 and @n < 30])", "3"},
    {"count(/r/p[@n < 30 and @n >= 10])", "3"},
    {"count(/r/p[@n <= 0 or @id = 'b'])", "2"},
    {"count(/r/p[@id = 'a']/@n)", "1"},
    {"count(/r/*[@id = 'a'])", "2"},
    {"count(/r/p[v = 7]/v)", "2"},
    {"count(/r/p[s/v/text() > 8]/s/v)", "1"},
    {"count(/r/p/w[@n > 40])", "1"},
    {"count(/r/p[2]/@n)", "1"},
    {"count(/r/p[last()]/w[@n = 50]/@id)", "1"},
    {"count(/r/p[v/text() > 6 or u/text() > 6])", "!FORG0001"},
    {"count((/r, <r><p n='99'/><p n='1'/></r>)/p[@n > 20])", "3"},
    {"count((<r><p n='99'/></r>, /r)/p[@n > 20]/@n)", "3"},
    {"count((/r, 1)/p[@n > 20])", "!XPTY0019"},
  };
  expectBoth(kPeople, cases);
  const Case errors[] = {
    {"count(/r/p[@n > 5])", "!FORG0001"},
    {"count(/r/p[@id = 'b' and @n > 0])", "!FORG0001"},
    {"count(/r/p[@id = 'z' and @n > 0])", "0"},
    {"count(/r/p[@id = 'a' or @n = 1])", "!FORG0001"},
  };
  expectBoth("<r><p id='a' n='x'/><p id='b' n='x'/></r>", errors);
}

// A path walked from each item of a loop starts its name tests from what
// the walks before it learned, which holds only for the tree they learned
// it of: trees whose name tables list the same names in other orders, made
// one after another (so that one may take the place of a dropped one),
// attribute steps, namespaces under other prefixes, and several trees in
// one walk.
TEST_F(RecordWalkTest, WalksPerItemLearnOnlyTheirOwnTreesNames)
{
  const Case cases[] = {
    {"string-join(for $x in (<r><a/><b/><a/></r>, <r><b/><b/><a/></r>, <r><c/><b/></r>, /r) return "
     "string(count($x/a)), ',')",
     "2,1,0,2"},
    {"string-join(for $i in 1 to 6 let $x := if($i mod 2 = 1) then <r><a/><b/><a/></r> else <r><b/><b/><a/></r> "
     "return string(count($x/a)), ',')",
     "2,1,2,1,2,1"},
    {"string-join(for $i in 1 to 4 let $x := if($i mod 2 = 1) then <r><a>{$i}</a><b>x</b></r> "
     "else <r><b>{$i}</b><a>y</a></r> return $x/b/text(), ',')",
     "x,2,x,4"},
    {"string-join(for $x in (<e x='1' y='2'/>, <e y='3' x='4'/>, <e y='5'/>, /r/a) return string($x/@x), ',')",
     "1,4,,,"},
    {"string-join(for $i in 1 to 4 let $x := if($i mod 2 = 1) then <r><e x='{$i}' y='0'/></r> "
     "else <r><e y='0' x='{$i}'/></r> return $x/e/@x, ',')",
     "1,2,3,4"},
    {"string-join(for $x in (<r><a n='1'/></r>, <r><b/><a n='2'/></r>) return $x/*/@n, ',')", "1,2"},
    {"declare namespace p = 'urn:p'; string-join(for $x in (<r xmlns:p='urn:p'><p:a>1</p:a><a>2</a></r>, "
     "<r xmlns:q='urn:p'><a>3</a><q:a>4</q:a></r>) return ($x/p:a, $x/*:a[. = 3]), ',')",
     "1,4,3"},
    {"string-join(for $s in ((<r><a>1</a></r>, <r><b/><a>2</a></r>), (<r><b/><a>3</a></r>, /r)) "
     "return ($s/a/b, $s/a)[1], ',')",
     "1,2,3,1"},
    {"string-join(for $x in (/r, <r><a><b>7</b></a></r>, /r) return string(count($x/a/b)), ',')", "3,1,3"},
    {"string-join(for $x in (<r><a/></r>, 1) return string(count($x/a)), ',')", "!XPTY0019"},
  };
  expectBoth("<r><c/><b/><a n='1'><b>1</b><b>2</b></a><a n='3'><b>3</b></a></r>", cases);
}

// A position among a variable's node's children chosen by name, where the
// step's test meets names it has not compared yet, names of every part of
// the name table (the first 64 entries, the next 64, and those past what
// a filter remembers), and records of other kinds among them.
TEST_F(RecordWalkTest, PositionsFromAVariablesNodeAmongManyNames)
{
  const Case cases[] = {
    {"for $x in (/r, <r><e/><b>3</b><f/>t<b>4</b><g/></r>, <r><e/></r>) "
     "return string-join(($x/b[1], $x/b[2], $x/b[last()], $x/b[3]), ',')",
     "1,2,2 3,4,4 "},
    {"let $r := <r>{for $i in 1 to 150 return element {concat('n', $i)} {$i}}<b>x</b>"
     "{for $i in (70, 140, 3) return element {concat('n', $i)} {-$i}}<!--c--></r> "
     "for $x in $r return ($x/n3[1], $x/n3[last()], $x/n70[2], $x/n140[last()], $x/n140[1], $x/n150[last()], "
     "$x/b[last()], count($x/n70[3]), $x/*[last()])",
     "3 -3 -70 -140 140 150 x 0 -3"},
  };
  expectBoth("<r><a/><b>1</b><c/><b>2</b><d/></r>", cases);
}

// fn:contains over node values: by code point without a collation, a
// named collation still looked up (and an unknown one raised), an empty
// search string found everywhere.
TEST_F(RecordWalkTest, ContainsOverNodeValues)
{
  const Case cases[] = {
    {"count(//k[contains(., 'an')])", "2"},
    {"count(//k[contains(., 'AN')])", "0"},
    {"count(//k[contains(., '')])", "4"},
    {"count(//k[contains((), 'an')])", "0"},
    {"count(//k[contains(string(.), 'an')])", "2"},
    {"count(//i[contains(string(d), 'gold')])", "2"},
    {"count(//k[contains(., 'an', 'http://www.w3.org/2005/xpath-functions/collation/codepoint')])", "2"},
    {"count(//k[contains(., 'an', 'urn:no-such-collation')])", "!FOCH0002"},
    {"contains(/r/i[1]/d, 'gold')", "true"},
    // The context item of a predicate or a path step; none in a
    // function's body.
    {"count(//k[not(contains(., 'an'))])", "2"},
    {"//i/d/contains(., 'gold')", "true true"},
    {"declare function local:f() { contains(., 'a') }; local:f()", "!XPDY0002"},
  };
  expectBoth("<r><i><d>old <b>go</b>ld</d><k>band</k><k>pan</k></i><i><d>gold</d><k/><k>x</k></i></r>", cases);
}

// fn:contains over one node searches its texts where they are stored: a
// match may run across texts and elements, comments and processing
// instructions are not part of the value, CDATA sections and references
// are; several nodes stay a type error.
TEST_F(RecordWalkTest, ContainsSearchesTextsInPlace)
{
  const Case cases[] = {
    {"contains(/r/m, 'abcde')", "true"},
    {"contains(/r/m, 'bcd')", "true"},
    {"contains(/r/m, 'abcdef')", "false"},
    {"contains(string(/r/m), 'cde')", "true"},
    {"contains(/r/n, 'aab')", "true"},
    {"contains(/r/n, 'aaa')", "false"},
    {"contains(/r/c, 'gold')", "true"},
    {"contains(/r/c, 'xx')", "false"},
    {"contains(/r/c, 'gpold')", "false"},
    {"contains(/r/d, 'gold')", "true"},
    {"contains(/r/e, 'g&amp;old')", "true"},
    {"contains(/r/s, '&#x1D11E;z')", "true"},
    {"contains(/r/s, 'z&#x1D11E;')", "false"},
    {"contains(/r/s, '&#xDD1E;z')", "!XQST0090"},
    {"contains(/r, 'ldbcd')", "false"},
    {"contains(/r, 'cdeaa')", "true"},
    {"contains(/r/m/@t, 'ue')", "true"},
    {"contains(/r/c/comment(), 'xx')", "true"},
    {"contains(/r/c/processing-instruction(), 'x')", "true"},
    {"contains(/r/c/processing-instruction(), 'pi')", "false"},
    {"contains(/r/c/text()[1], 'go')", "true"},
    {"contains(/r/none, 'a')", "false"},
    {"contains(/r/none, '')", "true"},
    {"contains(/r/m, '')", "true"},
    {"contains(/r/*, 'a')", "!XPTY0004"},
    {"contains(string(/r/*), 'a')", "!XPTY0004"},
    {"contains(/r, 'x')", "false"},
    {"contains(<a>x<b>y</b></a>, 'xy')", "true"},
    {"contains(document { <a>x<!--c-->y</a> }, 'xy')", "true"},
    // Matches that start several short texts back; a search longer than
    // the stack window; search strings that are no literal.
    {"contains(<a>ab<b>c</b>d<b>e</b>fg</a>, 'bcdef')", "true"},
    {"contains(<a>ab<b>c</b>d<b>e</b>fg</a>, 'cdefg')", "true"},
    {"contains(<a>ab<b>c</b>d<b>e</b>fg</a>, 'abcdefgh')", "false"},
    {"contains(<a>abcdef<b>g</b>h</a>, 'efgh')", "true"},
    // The carry starts at the search's first unit: a later place of it
    // may begin the match, and a text without it carries nothing.
    {"(contains(<a>xxgg<b>old</b></a>, 'gold'), contains(<a>xggo<b>ld</b></a>, 'gold'), "
     "contains(<a>gxyz<b>old</b></a>, 'gold'), contains(<a>xyzw<b>g</b>old</a>, 'gold'))",
     "true true false true"},
    {"let $s := string-join(for $i in 1 to 30 return 'xyz', '') "
     "return (contains(<a>{for $i in 1 to 30 return <b>xyz</b>}</a>, $s), "
     "contains(<a>{for $i in 1 to 30 return <b>xyz</b>}</a>, concat($s, 'x')), "
     "contains(<a>{for $i in 1 to 30 return <b>xyz</b>}<b>x</b></a>, concat($s, 'x')))",
     "true false true"},
    // Short texts carry only from the search's first unit on: one
    // before it carries nothing, a match may start in any of several.
    {"(contains(<a>x<b>g</b>o<b>l</b>d</a>, 'gold'), contains(<a>g<b>g</b>o<b>l</b>d</a>, 'gold'), "
     "contains(<a>a<b>a</b>a<b>b</b></a>, 'aab'), contains(<a>g<b>x</b>o<b>l</b>d</a>, 'gold'), "
     "contains(<a>o<b>g</b>l<b>d</b></a>, 'gold'), contains(<a>xg<b>o</b>ld</a>, 'gold'))",
     "true true true false false true"},
    {"let $w := 'go' return (contains(/r/c, $w), contains(/r/c, concat($w, 'x')))", "true false"},
    {"contains(/r/m, xs:untypedAtomic('bcd'))", "true"},
    {"contains(/r/m, ('b', 'c'))", "!XPTY0004"},
  };
  expectBoth("<r><m t='true'>a<b>b<i>c</i></b>d<i/>e</m><n>a<b>a</b>b</n>"
             "<c>go<!--xx--><?pi x?>ld</c><d>g<![CDATA[o]]>&#x6C;d</d><e>g&amp;old</e>"
             "<s>&#x1D11E;z</s></r>",
             cases);
}

// The texts a search reads lie among other texts of the document: each
// text of every length up to 40 units, at every alignment, with the search
// at every place in it or nowhere, many of its first unit around it, the
// search itself in the texts stored just before and after it, and a text
// that ends with the head of the search right before a text that holds
// its tail.
TEST_F(RecordWalkTest, ContainsFindsTheSearchAtEveryPlaceOfEveryText)
{
  struct Search {
    std::string head, last;  // its units but the last, and the last
    std::string filler;      // units around it that often begin it
  };
  const Search searches[] = {
    {"gol", "d", "gogol"},
    {"", "g", "x"},
    {"&#xE9;t", "&#xE9;", "&#xE9;&#xE9;x"},
    {"&#x1D11E;", "z", "&#x1D11E;y"},
  };
  for(const Search &s : searches) {
    // The filler's units, each as the document writes it.
    std::vector<std::string> units;
    for(size_t i = 0; i < s.filler.size();) {
      size_t end = s.filler[i] == '&' ? s.filler.find(';', i) + 1 : i + 1;
      units.push_back(s.filler.substr(i, end - i));
      i = end;
    }
    auto fill = [&](size_t n) {
      std::string out;
      for(size_t i = 0; i < n; ++i) out += units[i % units.size()];
      return out;
    };
    std::string xml = "<r>", expected;
    for(size_t length = 0; length <= 40; ++length) {
      // The search at each place, nowhere, and its head at the end.
      for(size_t at = 0; at <= length + 1; ++at) {
        const std::string search = s.head + s.last;
        std::string text = at < length ? fill(at) + search + fill(length - at) : fill(length);
        if(at == length + 1) text += s.head;
        xml += "<a>" + search + "</a><t>" + text + "</t><a>" + s.last + search + "</a>";
        expected += at < length ? '1' : '0';
      }
    }
    xml += "</r>";
    const std::string query = "string-join(for $t in /r/t return if(contains(%, '" + s.head + s.last +
                              "')) then '1' else '0', '')";
    Node::Ptr fastDoc = parse(fast_.get(), xml);
    Node::Ptr xercesDoc = parse(xerces_.get(), xml);
    for(const char *subject : {"$t", "string($t)", "$t/text()"}) {
      std::string q = query;
      q.replace(q.find('%'), 1, subject);
      EXPECT_EQ(expected, run(q, fastDoc)) << "FastXDM: " << q;
      EXPECT_EQ(expected, run(q, xercesDoc)) << "Xerces DOM: " << q;
    }
  }
}

// Typed nodes stand for their typed values: an xs:integer element is a
// type error for contains, an xs:string one its string; fn:string of
// either is its text. XPath 1.0 compatibility mode takes the general path
// (the first of several nodes). Constructed elements larger than their
// documents' first capacity search like loaded ones.
TEST_F(RecordWalkTest, ContainsDeclinesTypedNodesAndXPath1AndSearchesConstructedOnes)
{
  write("c.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='t'><xs:complexType>"
                 "<xs:sequence><xs:element name='n' type='xs:integer'/><xs:element name='k' type='xs:string'/>"
                 "</xs:sequence><xs:attribute name='a' type='xs:integer'/></xs:complexType></xs:element>"
                 "</xs:schema>");
  std::string doc = write("c.xml", "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' a='42' "
                                   "xsi:noNamespaceSchemaLocation='" + fileName("c.xsd") + "'><n>42</n><k>x42</k></t>");
  const std::string typed = "declare option vintrel:psvi 'true'; ", t = "doc('" + doc + "')/t";
  EXPECT_EQ("!XPTY0004", run(typed + "contains(" + t + "/n, '4')", Node::Ptr()));
  EXPECT_EQ("!XPTY0004", run(typed + "contains(" + t + "/@a, '4')", Node::Ptr()));
  EXPECT_EQ("true", run(typed + "contains(" + t + "/k, '42')", Node::Ptr()));
  EXPECT_EQ("true", run(typed + "contains(string(" + t + "/n), '42')", Node::Ptr()));
  EXPECT_EQ("true", run(typed + "contains(string(" + t + "), 'x4')", Node::Ptr()));
  EXPECT_EQ("true", run("declare option vintrel:psvi 'false'; contains(" + t + "/n, '4')", Node::Ptr()));
  EXPECT_EQ("true", run("declare option vintrel:psvi 'false'; contains(" + t + ", '2x')", Node::Ptr()));

  // XPath 1.0 compatibility takes the first of several nodes.
  Node::Ptr fastDoc = parse(fast_.get(), "<r><a>go<b>l</b>d</a><a>x</a></r>");
  Node::Ptr xercesDoc = parse(xerces_.get(), "<r><a>go<b>l</b>d</a><a>x</a></r>");
  for(const Node::Ptr &d : {fastDoc, xercesDoc}) {
    EXPECT_EQ("true", run("contains(/r/a, 'gold')", d, Vintrel::XPATH2, nullptr, true));
    EXPECT_EQ("false", run("contains(/r/a, 'x')", d, Vintrel::XPATH2, nullptr, true));
    EXPECT_EQ("!XPTY0004", run("contains(/r/a, 'x')", d, Vintrel::XPATH2));
  }

  const Case cases[] = {
    {"contains(<a>{for $i in 1 to 40 return <b n='{$i}'>{$i}</b>}</a>, '383940')", "true"},
    {"count(<a>{for $i in 1 to 40 return <b n='{$i}' m='x'/>}</a>/b[contains(@n, '3')])", "13"},
    {"contains(<a xmlns:p='urn:1' xmlns:q='urn:2' xmlns:r='urn:3'><p:b/>{1 to 30}</a>, '29 30')", "true"},
    // A treat expression of the query keeps its check.
    {"contains(<a>x</a> treat as element(b), 'x')", "!XPDY0050"},
    {"contains(string(<a>x</a> treat as element(b)), 'x')", "!XPDY0050"},
    {"contains(<a>x</a> treat as element(a), 'x')", "true"},
    {"contains(data(<a>x</a>), 'x')", "true"},
  };
  expectBoth("<r/>", cases);
}

// Descendant steps of one element name over a large document find their
// records through the document's index of names: the same nodes in the
// same order as the scan, below any start, with names of several entries
// (two prefixes of one namespace) left to the scan.
TEST_F(RecordWalkTest, IndexedDescendantScansGiveTheScan)
{
  std::string xml = "<r xmlns:p='urn:q' xmlns:q='urn:q'>";
  for(int s = 0; s < 300; ++s) {
    // The comments take the document past the size that is indexed.
    xml += "<s n='" + std::to_string(s) + "'><!--c-->";
    for(int a = 0; a < s % 4; ++a) xml += "<a>" + std::to_string(s) + "<a><b/>x</a></a><t>y</t>";
    xml += s % 7 == 0 ? "<p:k/><q:k/>" : "<c><b/></c>";
    xml += "</s>";
  }
  xml += "<a>last</a></r>";
  const Case cases[] = {
    {"count(//a)", "901"},
    {"count(/r//a)", "901"},
    {"count(/r/s//a)", "900"},
    {"count(/r/s[3]//a)", "4"},
    {"count(/r/s[4]//a)", "6"},
    {"count(/r/s[1]//a)", "0"},
    {"count(//a//a)", "450"},
    {"count(//zz)", "0"},
    {"count(//*)", "2702"},
    {"count(/r/s[10]//*)", "6"},
    {"count(//s//*)", "2400"},
    {"declare namespace p = 'urn:q'; count(//p:k)", "86"},
    {"count(//k)", "0"},
    {"count(//*:k)", "86"},
    {"string-join((/r/s[3]//a)/string(), ',')", "2x,x,2x,x"},
    {"(//a)[last()]/string()", "last"},
    {"string((//a)[451])", "151x"},
    {"string((/r/s[299]//a)[1])", "298x"},
    {"string(/r/s[299]//a[1])", "!XPTY0004"},
    {"count(//b)", "707"},
    {"count(//a/b)", "450"},
    {"count(//s[@n = '9']//a)", "2"},
    {"count(/r/a//a)", "0"},
  };
  expectBoth(xml, cases);
}

// "and" and "or" of comparisons of one attribute (looked up once for them
// all), of several, and of a wildcard; special and spaced numbers, a
// missing attribute, a text that is no number, and string equality at
// every length around the literal's.
TEST_F(RecordWalkTest, ComparisonsOfOneAttributeAnswerAsTheGeneralComparison)
{
  const Case numbers[] = {
    {"/r/p[@n > 1 and @n < 5]/@id", "a i"},
    {"/r/p[@n < 2 or @n > 6]/@id", "b d f h"},
    {"/r/p[@n >= 3 and @n <= 5 and @n != 4]/@id", "a g i"},
    {"/r/p[@n = 'NaN' or @n = 'INF']/@id", "d e"},
    {"/r/p[@n != 1 and @n != 3]/@id", "b d e f g i"},
    {"declare namespace q = 'urn:q'; /r/p[@n > 1 and @q:n < 5]/@id", "g"},
    {"declare namespace q = 'urn:q'; /r/p[@q:n = 1 or @n = 3]/@id", "a g"},
    {"/r/p[@*:n > 4 and @*:n < 6]/@id", "g i"},
    {"/r/p[@n > 1 and @m > 1]/@id", ""},
    {"count(/r/p[@n > 0 and @n < 10])", "5"},
    {"count(/r/p[@n > 0 or @n <= 0])", "7"},
  };
  expectBothUnderEveryChain("<r xmlns:q='urn:q'><p id='a' n='3'/><p id='b' n=' 7 '/><p id='c'/><p id='d' n='INF'/>"
                            "<p id='e' n='NaN'/><p id='f' n='-INF'/><p id='g' n='5' q:n='1'/><p id='h' n='1e0'/>"
                            "<p id='i' n='+4.50'/></r>",
                            numbers);
  const Case text[] = {
    {"/r/p[@n = 'x' or @n > 1]/@id", "a b"},
    {"/r/p[@n > 1 or @n = 'x']/@id", "!FORG0001"},
    {"/r/p[@n = 'y' and @n > 1]/@id", ""},
    {"/r/p[@n = 'x' and @n > 1]/@id", "!FORG0001"},
    {"/r/p[@n = 'x' or @n = 'y' or @n = '2']/@id", "a b"},
  };
  expectBothUnderEveryChain("<r><p id='a' n='x'/><p id='b' n='2'/><p id='c'/></r>", text);
  const Case lengths[] = {
    {"/r/p[@n = '']/@id", "a"},
    {"/r/p[@n = 'a']/@id", "b"},
    {"/r/p[@n = 'ab']/@id", "c"},
    {"/r/p[@n = 'abcd']/@id", ""},
    {"/r/p[@n = 'b']/@id", ""},
    {"/r/p[@n != 'ab']/@id", "a b d"},
    {"/r/p[@n = 'ab' or @n = '']/@id", "a c"},
  };
  expectBothUnderEveryChain("<r><p id='a' n=''/><p id='b' n='a'/><p id='c' n='ab'/><p id='d' n='abc'/><p id='e'/></r>",
                            lengths);
}

// Counts of child steps whose last step names elements of one entry, in a
// tree large enough to be indexed by name: the records of the name at
// other depths (inside a child of the name, or below another element),
// parents without children or without the name, the last parent ending
// the tree, predicates and positions on the steps before, predicates on
// the last step (one that fails its cast), and names of several entries.
TEST_F(RecordWalkTest, IndexedCountsOfChildStepsGiveTheWalk)
{
  std::string xml = "<r xmlns:p='urn:q' xmlns:q='urn:q'>";
  for(int i = 0; i < 900; ++i) {
    const std::string k = std::to_string(i % 3);
    if(i % 10 == 0) {
      xml += "<a k='" + k + "'/>";
      continue;
    }
    xml += "<a k='" + k + "'><!--c-->";
    if(i % 4 != 0) xml += "<x/><b n='" + std::to_string(i) + "'/>";
    xml += "<c><b n='x'/></c>";
    if(i % 3 == 0) xml += "<b n='" + std::to_string(i % 7) + "'><b n='9'/></b>";
    if(i % 6 == 0) xml += "<p:m/><q:m/>";
    xml += "</a>";
  }
  xml += "</r>";
  const Case cases[] = {
    {"count(/r/a/b)", "900"},
    {"count(/r/a/b/b)", "270"},
    {"count(/r/a/c/b)", "810"},
    {"count(/r/a/zz)", "0"},
    {"count(/r/a[@k = '1']/b)", "210"},
    {"count(/r/a[@k = '0' and exists(b/b)]/b)", "480"},
    {"count(/r/a[6]/b)", "1"},
    {"count(/r/a[7]/b)", "2"},
    {"count(/r/a[last()]/b)", "1"},
    {"count(/r/a[c/b/@n > 3]/b)", "!FORG0001"},
    {"count(/r/a/b[@n > 3])", "743"},
    {"count(/r/a/b[@n = '2'])", "39"},
    {"count(/r/a/b[empty(b)])", "630"},
    {"count(/r/a/c/b[@n > 3])", "!FORG0001"},
    {"count(/r/a/c/b[@n = 'x'])", "810"},
    {"declare namespace p = 'urn:q'; count(/r/a/p:m)", "240"},
    {"count(/r/a/*:m)", "240"},
    {"sum(for $a in /r/a return count($a/b))", "900"},
    {"for $r in /r return count($r/a/b/b)", "270"},
    // Large trees made one after another, the name at another entry in
    // every other one.
    {"count((for $i in 1 to 4 return document { <r>{for $j in 1 to 2100 return "
     "if($i mod 2 = 0) then <a><b/></a> else <a><c/><c/><b/></a>}</r> })/r/a/b)",
     "8400"},
  };
  expectBothUnderEveryChain(xml, cases);
}

// A descendant step walked again, from the same tree or from another,
// starts from the choice the walks before it made of the index of names,
// which holds only for the tree it was made for: large trees made one
// after another (so that one may take the place of a dropped one) where
// the name has one entry, none, or several, the stored tree between them,
// and a loop that counts over one tree again and again.
TEST_F(RecordWalkTest, IndexedScansPerItemChooseForTheirOwnTree)
{
  std::string xml = "<r>";
  for(int s = 0; s < 1500; ++s) xml += "<s><a/><b/></s>";
  xml += "</r>";
  const char *trees =
    "declare namespace p = 'urn:p'; "
    "declare function local:tree($i) { "
    "  if($i mod 3 = 0) then <r>{for $j in 1 to 2100 return (<a/>, <b/>)}</r> "
    "  else if($i mod 3 = 1) then <r>{for $j in 1 to 2100 return (<b/>, <c/>)}</r> "
    "  else <r xmlns:p='urn:p'>{for $j in 1 to 1400 return (<p:a/>, <a/>, <b/>)}</r> }; ";
  const std::string perTree = std::string(trees) +
                              "string-join(for $i in 0 to 5 let $x := local:tree($i) "
                              "return (string(count($x//a)), string(count($x//*:a)), string(count($x//p:a))), ',')";
  const std::string withStored = std::string(trees) +
                                 "string-join(for $x in (local:tree(0), /r, local:tree(1), /r, local:tree(2)) "
                                 "return (string(count($x//a)), string(count($x//b))), ',')";
  const std::string iterated = std::string(trees) +
                               "string-join(for $i in 0 to 3 let $x := local:tree($i) "
                               "return (string(count($x//*:a[1])), "
                               "string(count(($x//a)[last()]/following-sibling::*))), ',')";
  const Case cases[] = {
    {perTree.c_str(), "2100,2100,0,0,0,0,1400,2800,1400,2100,2100,0,0,0,0,1400,2800,1400"},
    {withStored.c_str(), "2100,2100,1500,1500,0,2100,1500,1500,1400,1400"},
    {iterated.c_str(), "1,1,0,0,1,1,1,1"},
    {"string-join(for $i in 1 to 3 for $p in /r return string(count($p//a) + count($p//b) + count($p//c)), ',')",
     "3000,3000,3000"},
    {"string-join(for $i in 1 to 3 return string(count(/r/s[$i * 500]//a)), ',')", "1,1,1"},
  };
  expectBoth(xml, cases);
}

// A long path of child steps whose last name lies at several levels, below
// a step whose name lies at one, is walked from the index of names through
// each record's ancestors: records of the right level under ancestors of
// other names (or of the step names swapped), of the name deeper and
// nested in itself, under a record of the earlier step elsewhere in the
// tree, and records of that step with none, from one and several context
// items, with an element, a text() or a wildcard step.
TEST_F(RecordWalkTest, LongChildPathsThroughAncestorsGiveTheWalk)
{
  std::string xml = "<r><o><h><d><l><m><k>o1</k></m></l></d></h></o><g>";
  std::string texts, elements;
  const auto add = [](std::string &to, const std::string &t) { to += (to.empty() ? "" : " ") + t; };
  for(int i = 0; i < 700; ++i) {
    const std::string n = std::to_string(i);
    switch(i % 5) {
    case 0:
      xml += "<h><d><l><m><k>A" + n + "</k><x/><k>B" + n + "</k></m><z><k>z" + n + "</k></z></l></d></h>";
      add(texts, "A" + n), add(texts, "B" + n), add(elements, "A" + n), add(elements, "B" + n);
      break;
    case 1:
      xml += "<h><e><l><m><k>e" + n + "</k></m></l></e><d><l><x><k>x" + n + "</k></x><m><k>C" + n +
             "</k></m></l><q><l><m><k>q" + n + "</k></m></l></q></d></h>";
      add(texts, "C" + n), add(elements, "C" + n);
      break;
    case 2:
      xml += "<h><d><m><l><k>s" + n + "</k></l></m></d><d><l><m>t<k>D" + n + "<k>n" + n + "</k>F" + n +
             "</k></m></l></d></h>";
      add(texts, "D" + n), add(texts, "F" + n), add(elements, "D" + n + "n" + n + "F" + n);
      break;
    case 3: xml += i % 2 == 0 ? "<h/>" : "<h><k>h" + n + "</k><d><k>d" + n + "</k></d></h>"; break;
    default:
      xml += "<h><d><l><m/></l><l><m><k>E" + n + "</k></m></l></d></h>";
      add(texts, "E" + n), add(elements, "E" + n);
    }
  }
  xml += "</g><g><h><d><l><m><k>G</k></m></l></d></h></g></r>";
  add(texts, "G"), add(elements, "G");
  Node::Ptr fastDoc = parse(fast_.get(), xml);
  Node::Ptr xercesDoc = parse(xerces_.get(), xml);
  const struct {
    std::string query, answer;
  } cases[] = {
    {"for $a in /r/g/h/d/l/m/k/text() return <t>{$a}</t>", texts},
    {"/r/g/h/d/l/m/k/text()", texts},
    {"/r/g/h/d/l/m/k", elements},
    {"for $r in /r return $r/g/h/d/l/m/k/text()", texts},
    {"for $g in /r/g return $g/h/d/l/m/k/text()", texts},
    {"/r/g/h/*/l/m/k/text()", ""},
    {"/r/*/h/d/l/m/k/text()", ""},
    {"/r/g/h/d/*/*/k", ""},
    {"(/r/g/h)[position() mod 7 = 3]/d/l/m/k/text()", ""},
    {"count(/r/g/h/d/l/m/k/text())", ""},
    {"/r/g/h/d/l/m/k/k/text()", ""},
  };
  for(const auto &c : cases)
    for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)}) {
      const std::string fast = runWithFlags(c.query, fastDoc, flags);
      EXPECT_EQ(runWithFlags(c.query, xercesDoc, flags), fast) << c.query << " flags " << flags;
      if(!c.answer.empty()) EXPECT_EQ(c.answer, fast) << c.query << " flags " << flags;
      EXPECT_FALSE(fast.empty()) << c.query;
    }
}

// fn:exists and fn:empty of a path of child steps, maybe ending in an
// attribute or a text() step, alone and with comparisons, as a step's
// predicate, in a count and in a where clause.
TEST_F(RecordWalkTest, ExistsAndEmptyFiltersAnswerAsTheGeneralEvaluation)
{
  const Case cases[] = {
    {"/r/p[empty(@n)]/@id", "x"},
    {"/r/p[exists(@n)]/@id", "a c g e f h"},
    {"/r/p[empty(@id)]/@n", " 20 "},
    {"/r/p[exists(v)]/@id", "a"},
    {"/r/p[empty(v)]/@id", "c g e f h x"},
    {"/r/p[exists(s/v)]/@id", "a"},
    {"/r/p[exists(s/v/text())]/@id", "a"},
    {"/r/p[exists(u/text())]/@n", " 20 "},
    {"/r/p[empty(t/text())]/@id", "a c g e f h x"},
    {"/r/p[exists(w/@id)]/@n", ""},
    {"/r/p[exists(w/@n)]/@id", "x"},
    {"/r/p[exists(w)]/@id", "x"},
    {"/r/*[exists(@id) and empty(v)]/@n", "1e1 30 40 -0 12345678901234567 +.5"},
    {"/r/p[exists(@*)]/@id", "a c g e f h x"},
    {"/r/p[empty(@*:id)]/@n", " 20 "},
    {"declare namespace q = 'urn:q'; /r/p[exists(@q:id)]/@id", "g"},
    {"declare namespace q = 'urn:q'; /r/*[empty(@q:id) and exists(@n)][1]/@n", "10"},
    {"declare namespace q = 'urn:q'; /r/q:p[exists(@id)]/@n", "40"},
    {"/r/p[empty(v) and @n > 15]/@id", "g f"},
    {"/r/p[empty(v) and @n = 20]/@n", " 20 "},
    {"/r/p[exists(v) and @n = 10]/@id", "a"},
    {"/r/p[exists(v) or @id = 'f']/@id", "a f"},
    {"/r/p[@id = 'c' or empty(@n)]/@id", "c x"},
    {"/r/p[empty(@n) or @n = 10]/@id", "a c x"},
    // A text that is no number fails its cast unless a test before it
    // decides.
    {"/r/p[empty(v) and @m > 1]/@id", "!FORG0001"},
    {"/r/p[exists(v) and @m > 1]/@id", ""},
    {"/r/p[empty(@m) or @m = 1]/@id", "!FORG0001"},
    {"/r/p[exists(@m) or @m = 1]/@id", "h"},
    {"count(/r/p[exists(@m) and @m = 'x'])", "1"},
    {"count(/r/p[empty(@x)])", "8"},
    {"count(/r/p[exists(v/text()) or exists(u)])", "2"},
    {"count(for $p in /r/p where empty($p/v) return $p)", "7"},
    {"count(for $p in /r/p where exists($p/@n) return $p)", "7"},
    {"for $p in /r/p where empty($p/s/v/@n) return string($p/@id)", "a  c g e f h x"},
  };
  expectBothUnderEveryChain(
    "<r xmlns:q='urn:q'>"
    "<p id='a' n='10'><v>5</v><v>7</v><s><v>9</v></s></p>"
    "<p n=' 20 '><u>x</u></p>"
    "<p id='c' n='1e1'/>"
    "<p q:id='a' n='30' id='g'/>"
    "<q:p id='a' n='40'/>"
    "<p id='e' n='-0'/>"
    "<p id='f' n='12345678901234567'/>"
    "<p id='h' n='+.5' m='x'/>"
    "<p id='x'><w n='50'/></p>"
    "</r>",
    cases);
}

// A schema type decides how a typed attribute or element compares: an xs:string
// does not meet a number (XPTY0004), where its untyped text would.
TEST_F(RecordWalkTest, TypedValuesCompareByTheirType)
{
  write("t.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='t'><xs:complexType>"
                 "<xs:sequence><xs:element name='p' maxOccurs='unbounded'><xs:complexType>"
                 "<xs:attribute name='n' type='xs:string'/><xs:attribute name='m' type='xs:integer'/>"
                 "</xs:complexType></xs:element><xs:element name='k' type='xs:string'/></xs:sequence>"
                 "</xs:complexType></xs:element></xs:schema>");
  std::string doc = write("t.xml", "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                   "xsi:noNamespaceSchemaLocation='" + fileName("t.xsd") + "'><p n='4' m=' 04 '/><k>4</k></t>");
  const std::string open = "declare option vintrel:psvi 'true'; doc('" + doc + "')/t/p";
  EXPECT_EQ("!XPTY0004", run(open + "[@n = 4]/@m", Node::Ptr()));
  EXPECT_EQ("4", run(open + "[@n = '4']/@n", Node::Ptr()));
  EXPECT_EQ("4", run(open + "[@m = 4]/@n", Node::Ptr()));
  EXPECT_EQ("4", run(open + "[@m > 3 and @m < 5]/@n", Node::Ptr()));
  EXPECT_EQ("!XPTY0004", run(open + "[@n > 3 and @n < 5]/@m", Node::Ptr()));
  // Whether a typed node is there does not depend on its type.
  EXPECT_EQ("4", run(open + "[exists(@m) and empty(@x)]/@n", Node::Ptr()));
  EXPECT_EQ("0", run("declare option vintrel:psvi 'true'; count(doc('" + doc + "')/t/p[empty(@n)])", Node::Ptr()));
  EXPECT_EQ("!XPTY0004", run(open + "[@m = ' 04 ']/@n", Node::Ptr()));
  EXPECT_EQ("!XPTY0004", run("declare option vintrel:psvi 'true'; doc('" + doc + "')/t[k = 4]/k", Node::Ptr()));
  EXPECT_EQ("4", run("declare option vintrel:psvi 'false'; doc('" + doc + "')/t[k = 4]/k", Node::Ptr()));
  // Without the types the texts compare as untyped values.
  const std::string plain = "declare option vintrel:psvi 'false'; doc('" + doc + "')/t/p";
  EXPECT_EQ(" 04 ", run(plain + "[@n = 4]/@m", Node::Ptr()));
  EXPECT_EQ(" 04 ", run(plain + "[@m = ' 04 ']/@m", Node::Ptr()));
}

// Paths from a variable bound to one node, walked from that node for a
// comparison with a literal, exists and empty, (P)[n] and count: the same
// answers and errors as the steps' own evaluation, which the Xerces DOM
// takes; typed nodes compare by their types.
TEST_F(RecordWalkTest, WalksFromAVariablesNodeAnswerAsTheSteps)
{
  const std::string xml = "<r><i n='1'><v>2.5</v><v>x</v></i><i n='2'><v>10</v><w a='7'/></i><i n='3'/></r>";
  const Case cases[] = {
    {"for $i in /r/i where $i/v = 2.5 return string($i/@n)", "1"},
    {"for $i in /r/i where $i/v > 5 return string($i/@n)", "!FORG0001"},
    {"for $i in /r/i[position() > 1] where 5 < $i/v return string($i/@n)", "2"},
    {"for $i in /r/i where $i/w/@a >= 7 return string($i/@n)", "2"},
    {"for $i in /r/i return (exists($i/v), empty($i/w/@a))", "true true true false false true"},
    {"for $i in /r/i return ($i/v)[2]/string()", "x"},
    {"for $r in /r return (($r/i/v)[3], ($r/i[last()]/@n)[1], ($r/i[2]/*)[2]/@a)", "10 3 7"},
    {"count(for $r in /r return ($r/i[1]/v, $r/i/@n, $r/i[last()]/*))", "5"},
    {"for $x in (/r, 1) return exists($x/i)", "!XPTY0019"},
  };
  expectBoth(xml, cases);

  // The variable's node of every kind, and walks that a walk from one node
  // does not take (a descendant step, a step after an attribute step).
  const Case kinds[] = {
    {"for $t in /r/i/v/text() return (count($t/x), exists($t/@a))", "0 false 0 false 0 false"},
    {"for $a in /r/i/@n return (count($a/x), exists($a/@n))", "0 false 0 false 0 false"},
    {"for $d in (/) return (count($d/r/i), ($d/r/i/@n)[3]/string())", "3 3"},
    {"for $d in (/) return count($d/r/i/v/text())", "3"},
    {"for $e in <e><v>1</v><v>2</v></e> return (count($e/v), $e/v/text() = 2)", "2 true"},
    {"for $x in (/r/i[2], <i><v>4</v></i>, /r/i[2]/@n) return count($x/v)", "1 1 0"},
    {"for $i in /r/i return count($i//v)", "2 1 0"},
    {"for $i in /r/i return count($i/w/@a/x)", "0 0 0"},
    {"for $i in /r/i return count($i/v[2])", "1 0 0"},
    {"for $i in /r/i return count($i/*/@a)", "0 1 0"},
  };
  expectBoth(xml, kinds);

  write("w.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='t'><xs:complexType>"
                 "<xs:sequence><xs:element name='p'><xs:complexType><xs:attribute name='m' type='xs:integer'/>"
                 "</xs:complexType></xs:element><xs:element name='k' type='xs:string'/></xs:sequence>"
                 "</xs:complexType></xs:element></xs:schema>");
  std::string doc = write("w.xml", "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                   "xsi:noNamespaceSchemaLocation='" + fileName("w.xsd") + "'><p m=' 04 '/><k>4</k></t>");
  const std::string typed = "declare option vintrel:psvi 'true'; for $t in doc('" + doc + "')/t return ";
  EXPECT_EQ("true", run(typed + "$t/p/@m = 4", Node::Ptr()));
  EXPECT_EQ("!XPTY0004", run(typed + "$t/k = 4", Node::Ptr()));
  EXPECT_EQ("true", run(typed + "$t/k/text() = 4", Node::Ptr()));
  EXPECT_EQ("true", run("declare option vintrel:psvi 'false'; for $t in doc('" + doc + "')/t return $t/k = 4",
                        Node::Ptr()));
}

// One or two child steps from each of a loop's nodes: after the first
// nodes the steps' filters are the ones their walks learned, and the
// children are read along the chain with them (the loops go over the
// nodes twice, so that every node is also walked so). Parents with none, one or two children
// of the name among texts, comments, instructions and other names; a match
// of fn:contains across a child's texts; names of every part of the name
// table (the first 64 entries, the next 64, and those past what a filter
// remembers); a parent with more children than an interrupt test's count,
// whose children at those counts must still be read.
TEST_F(RecordWalkTest, ChildStepsFromEachOfALoopsNodes)
{
  std::string xml = "<r><i n='1'><d>gold</d></i><i n='2'>t<!--c--><e/><?p x?><d>go<b>l</b>d</d>u</i>"
                    "<i n='3'><e>gold</e></i><i n='4'><d>gold</d><e/><d/></i><i n='5'><d/><e>gold</e></i>"
                    "<i n='6'/><i n='7'>gold<d>old</d></i><p>";
  // The name at two levels, so that its walks take the sibling chain.
  for(int k = 0; k < 600; ++k) xml += "<a>" + std::to_string(k) + "</a>";
  xml += "<x><a/></x></p></r>";
  const Case cases[] = {
    {"for $i in /r/i return count($i/d)", "1 1 0 2 1 0 1"},
    {"for $i in (/r/i, /r/i) return exists($i/d)",
     "true true false true true false true true true false true true false true"},
    {"for $i in (/r/i, /r/i)[@n != '4'] return contains(string($i/d), 'gold')",
     "true true false false false false true true false false false false"},
    {"for $i in /r/i[@n != '4'] where contains(string($i/d), 'old') return string($i/@n)", "1 2 7"},
    {"for $i in /r/i return contains(string($i/d), 'gold')", "!XPTY0004"},
    {"for $i in /r/i where exists($i/e) return $i/d/string()", "gold gold  "},
    {"for $i in /r/i return $i/d", "gold gold gold   old"},
    {"for $p in (/r/p, /r/p, /r/p) return ($p/a = 255, $p/a = 511, count($p/a))",
     "true true 600 true true 600 true true 600"},
    // Two steps: a name and a text, a name and a name, any element and a
    // text.
    {"for $i in /r/i return string-join($i/d/text(), '|')", "gold go|d  gold   old"},
    {"for $i in /r/i return $i/d/b/string()", "l"},
    {"for $i in (/r/i, /r/i) return $i/d/text()", "gold go d gold old gold go d gold old"},
    {"for $i in /r/i where exists($i/d/b) return string($i/@n)", "2"},
    {"for $i in /r/i[@n != '4'] return contains(string($i/e/text()), 'gold')", "false false true true false false"},
    {"for $i in /r/i return string-join($i/*/text(), '|')", "gold go|d gold gold gold  old"},
    {"for $p in (/r/p, /r/p, /r/p) return ($p/a/text() = 255, $p/a/text() = 511)",
     "true true true true true true"},
  };
  expectBoth(xml, cases);

  // Names n1 to n150 in the order the parser meets them.
  std::string names = "<r>";
  for(int k = 1; k <= 150; ++k) {
    const std::string n = std::to_string(k), m = std::to_string(151 - k);
    names += "<i><n" + n + ">" + n + "</n" + n + "><d>" + n + "</d><n" + m + "/></i>";
  }
  names += "</r>";
  const Case many[] = {
    {"string-join(for $i in /r/i where exists($i/n140) return string($i/d), ',')", "11,140"},
    {"string-join(for $i in /r/i where contains(string($i/n3), '3') return string($i/d), ',')", "3"},
    {"string-join(for $i in /r/i where contains(string($i/n100), '1') return string($i/d), ',')", "100"},
    {"string-join(for $i in /r/i where exists($i/n60) return string($i/d), ',')", "60,91"},
    {"sum(for $i in /r/i return count($i/n100))", "2"},
  };
  expectBoth(names, many);
}

// Child steps of one element name over a large document walk the children
// the document's index of names lists when every element of the name lies
// at one level, and the sibling chain otherwise: both must give what the
// steps give one after the other, which the Xerces DOM's general
// evaluation takes. The table's paths meet a name at one level below
// parents of two names among comments, texts, instructions and other
// names, a name at two levels, parents with no children or only a text,
// the document's last element, steps after a position and with one, a
// predicate, walks from each of a loop's nodes in document order, in
// reverse and skipping some, walks that stop early, and a name with no
// element.
TEST_F(RecordWalkTest, IndexedChildStepsGiveTheChain)
{
  std::string xml = "<r>";
  for(int s = 0; s < 1200; ++s) {
    const std::string n = std::to_string(s);
    xml += "<s i='" + n + "'>";
    switch(s % 6) {
    case 0: break;
    case 1: xml += "t" + n; break;
    case 2: xml += "<!--c--><a n='" + n + ".1'>x</a>t<b/><a n='" + n + ".2'><b/></a><?p q?>"; break;
    case 3: xml += "<c><b/><d/></c><a n='" + n + ".1'/>"; break;
    case 4: xml += "<a n='" + n + ".1'/><a n='" + n + ".2'/><a n='" + n + ".3'>y</a>"; break;
    default: xml += "<d/>"; break;
    }
    xml += "</s>";
    if(s % 100 == 99) xml += "<t><a n='t" + n + "'/></t>";
  }
  xml += "<s i='last'><a n='end'/></s></r>";
  Node::Ptr fastDoc = parse(fast_.get(), xml);
  Node::Ptr xercesDoc = parse(xerces_.get(), xml);
  const Case cases[] = {
    {"count(/r/s/a)", "1201"},
    {"count(/r/t/a)", "12"},
    {"count(/r/s/b)", "200"},
    {"count(/r/s/a/b)", "200"},
    {"count(/r/s/c/a)", "0"},
    {"count(/r/s/c/b)", "200"},
    {"count(/r/s/zz)", "0"},
    {"string(/r/s[last()]/a/@n)", "end"},
    {"string((/r/s/a)[last()]/@n)", "end"},
    {"string-join(/r/s[5]/a/@n, ',')", "4.1,4.2,4.3"},
    {"string-join(/r/s[@i = '1196']/a/@n, ',')", "1196.1,1196.2"},
  };
  for(const Case &c : cases) {
    EXPECT_EQ(c.answer, run(c.query, fastDoc)) << "FastXDM: " << c.query;
    EXPECT_EQ(c.answer, run(c.query, xercesDoc)) << "Xerces DOM: " << c.query;
  }
  const char *same[] = {
    "string-join(/r/s/a/@n, ',')",
    "string-join(/r/*/a/@n, ',')",
    "string-join(/r/s/a/text(), ',')",
    "string-join(/r/s/a[2]/@n, ',')",
    "string-join(/r/s/a[last()]/@n, ',')",
    "string-join(/r/s[position() mod 7 = 2]/a/@n, ',')",
    "string-join(/r/s/a[@n = '400.2' or @n = '1197.1' or @n = 'end']/@n, ',')",
    "string-join(//s/a/@n, ',')",
    "string-join((/r/s/a | /r/t/a)/@n, ',')",
    "string-join(for $s in /r/s return string(count($s/a)), ',')",
    "string-join(for $s in /r/s return $s/a/@n, ',')",
    "string-join(for $s in reverse(/r/s) return $s/a/@n, ',')",
    "string-join(for $s in /r/s[position() mod 5 = 3] return $s/a/@n, ',')",
    "string-join(for $s in (/r/s[9], /r/s[3], /r/s[1200], /r/s[3], /r/s[1201]) return $s/a/@n, ',')",
    "string-join(for $s in /r/s return string(exists($s/a)), ',')",
    "string-join(for $s in /r/s return ($s/a)[1]/@n, ',')",
    "string-join(for $s in /r/s, $a in $s/a return concat($s/@i, ':', $a/@n), ',')",
    "string-join(for $s in /r/s return string(count($s/a/b)), ',')",
    "string-join(for $s in /r/s return string(count($s/c/a)), ',')",
    "count(/r/s/a[@n = '10.1'])",
    "exists(/r/s/a)",
  };
  for(const char *q : same) {
    const std::string expected = run(q, xercesDoc);
    EXPECT_EQ(expected, run(q, fastDoc)) << q;
    EXPECT_TRUE(expected.empty() || expected[0] != '!') << q;
  }
}

// Walks from each of a loop's nodes through a step of a position over a
// large document ($s/a[1], $s/a[last()], $s/a[3]) read the position from
// the children the index of names lists, and a parent that lies at
// another level than the name's parents has no such children even when
// its subtree holds records of the name: both must give what the Xerces
// DOM's general evaluation gives. The parents have no children, a text
// only, one child of the name, several among other names, comments and
// instructions, and are walked in document order, in reverse, skipping
// some, from both levels, and for both positions one after the other.
TEST_F(RecordWalkTest, IndexedPositionsFromEachNodeGiveTheChain)
{
  std::string xml = "<r><g>";
  for(int s = 0; s < 1500; ++s) {
    const std::string n = std::to_string(s);
    xml += "<s i='" + n + "'>";
    switch(s % 5) {
    case 0: break;
    case 1: xml += "t" + n; break;
    case 2: xml += "<a n='" + n + ".1'><v>" + n + "</v></a><c/>"; break;
    case 3: xml += "<c/><!--x--><a n='" + n + ".1'><v>1</v></a>t<a n='" + n + ".2'/><?p q?><a n='" + n + ".3'><v>" +
                   n + "</v></a><c/>";
      break;
    default: xml += "<a n='" + n + ".1'><w/><v>2</v></a><a n='" + n + ".2'><v>3</v></a>"; break;
    }
    xml += "</s>";
    // After every group, a parent one level up whose grandchildren are
    // of the name.
    if(s % 300 == 299) xml += "</g><u i='u" + n + "'><y><a n='u" + n + "'><v>9</v></a></y></u><g>";
  }
  xml += "</g></r>";
  Node::Ptr fastDoc = parse(fast_.get(), xml);
  Node::Ptr xercesDoc = parse(xerces_.get(), xml);
  const char *same[] = {
    "string-join(for $s in /r/g/s return $s/a[1]/@n, ',')",
    "string-join(for $s in /r/g/s return $s/a[last()]/@n, ',')",
    "string-join(for $s in /r/g/s return $s/a[3]/@n, ',')",
    "string-join(for $s in /r/g/s return ($s/a[1]/@n, $s/a[last()]/@n), ',')",
    "string-join(for $s in /r/g/s where number(($s/a[1]/v)[1]) * 2 <= number(($s/a[last()]/v)[1]) "
    "return concat($s/@i, ':', $s/a[1]/v/text(), ':', $s/a[last()]/v/text()), ',')",
    "string-join(for $s in reverse(/r/g/s) return $s/a[last()]/@n, ',')",
    "string-join(for $s in /r/g/s[position() mod 7 = 3] return $s/a[2]/@n, ',')",
    "string-join(for $s in ((/r/g/s)[4], (/r/g/s)[9], (/r/g/s)[3], (/r/g/s)[1500], (/r/g/s)[4]) return $s/a[1]/@n, ',')",
    "string-join(for $p in (/r/g/s | /r/u) return $p/a[last()]/@n, ',')",
    "string-join(for $p in (/r/g/s | /r/u) return $p/a/@n, ',')",
    "string-join(for $p in (/r/g/s | /r/u) return string(count($p/a)), ',')",
    "string-join(for $p in (/r/g/s | /r/u) return ($p/a[1]/v)[1], ',')",
    "string-join(for $p in ((/r/g/s)[position() > 1490], /r/u, (/r/g/s)[position() < 10]) "
    "return $p/a[1]/@n, ',')",
  };
  for(const char *q : same) {
    const std::string expected = run(q, xercesDoc);
    EXPECT_EQ(expected, run(q, fastDoc)) << q;
    EXPECT_TRUE(!expected.empty() && expected[0] != '!') << q;
  }
}

// Child steps over a large document whose predicate compares a child's
// text (or a grandchild's) with a number: the walk through the children
// the index lists asks for those texts a few parents ahead, following the
// chain of each parent's first children. The parents must still answer as
// the general comparison does, which the Xerces DOM's evaluation takes:
// parents without children or with a text only, the compared child first,
// among comments, instructions and texts, past many siblings or missing,
// one child without a text or with an element before its text, texts of
// spaces, exponents and NaN, several compared children, and the last
// parent ending the tree.
TEST_F(RecordWalkTest, IndexedStepsFilteredByTextsGiveTheGeneralComparison)
{
  std::string xml = "<r>";
  for(int s = 0; s < 1500; ++s) {
    const std::string n = std::to_string(s % 97);
    xml += "<s i='" + std::to_string(s) + "'>";
    switch(s % 10) {
    case 0: break;
    case 1: xml += "t" + n; break;
    case 2: xml += "<p>" + n + "</p>"; break;
    case 3: xml += "<x/><y/><z/><x/><y/><z/><x/><y/><p>" + n + ".5</p>"; break;
    case 4: xml += "<!--c--><?q r?>t<p> " + n + " </p><x/>"; break;
    case 5: xml += "<x a='1'/><p>" + n + "e-1</p><e/>"; break;
    case 6: xml += "<x/><c><p>" + n + "</p></c><p>NaN</p><e/>"; break;
    case 7: xml += "<c><x/><p>3</p></c><p><b>1</b>" + n + "</p><e>5</e>"; break;
    case 8: xml += "<p>1</p><p>" + n + "</p><c><p>" + n + "</p></c>"; break;
    default: xml += "<x>1</x><y>2</y><e/><p>0" + n + ".25</p>"; break;
    }
    xml += "</s>";
  }
  xml += "<s i='last'><x/><p>77</p></s></r>";
  Node::Ptr fastDoc = parse(fast_.get(), xml);
  Node::Ptr xercesDoc = parse(xerces_.get(), xml);
  const char *same[] = {
    "count(/r/s[p/text() >= 40])",
    "count(/r/s[p/text() >= 40]/p)",
    "count(for $i in /r/s where $i/p/text() >= 40 return $i/p)",
    "count(/r/s[p >= 40])",
    "count(/r/s[p < 40]/p)",
    "count(/r/s[p = 3])",
    "count(/r/s[p != 3])",
    "count(/r/s[c/p/text() > 10])",
    "count(/r/s[c/p > 2])",
    "count(/r/s[e/text() = 5])",
    "string-join(/r/s[p/text() > 90]/@i, ',')",
    "string-join(/r/s[p > 95.2]/@i, ',')",
    "string-join(for $i in /r/s where $i/p/text() <= 1 return string($i/@i), ',')",
  };
  for(const char *q : same) {
    const std::string expected = run(q, xercesDoc);
    EXPECT_EQ(expected, run(q, fastDoc)) << q;
    EXPECT_TRUE(!expected.empty() && expected[0] != '!' && expected != "0") << q << ": " << expected;
  }
}

// A walk through the children the index lists tests the interrupt as the
// chain does, at least once every few hundred records, and an interrupt
// raised within it stops the query; the walks after it answer as before.
TEST_F(RecordWalkTest, IndexedChildStepsTestTheInterrupt)
{
  class Counting : public FastXDMConfiguration
  {
  public:
    void testInterrupt() override
    {
      ++tests;
      if(stopAt != 0 && tests == stopAt) throw XQException(u"[err:STOP]", u"", 0u, 0u, __FILE__, 0u);
    }
    long tests = 0, stopAt = 0;
  } conf;
  std::string xml = "<r><p>";
  for(int i = 0; i < 5000; ++i) xml += "<a/>";
  xml += "</p></r>";
  std::unique_ptr<XQContextImpl> context = modeltest::makeContext(&conf);
  Node::Ptr doc = parse(context.get(), xml);
  // The first count makes the document's path summary, whose pass over
  // the records tests the interrupt as the walk does; a pass stopped
  // keeps nothing, and the next count makes it again.
  conf.stopAt = 10;
  EXPECT_EQ("!STOP", run("count(/r/p/a)", doc, Vintrel::XQUERY, &conf));
  conf.tests = 0;
  conf.stopAt = 0;
  EXPECT_EQ("5000", run("count(/r/p/a)", doc, Vintrel::XQUERY, &conf));
  EXPECT_LE(5000 / 256, conf.tests);
  // The walks themselves, which the summary otherwise answers for.
  struct SummaryOff {
    SummaryOff() { FastXDMPathSummary::setEnabled(false); }
    ~SummaryOff() { FastXDMPathSummary::setEnabled(true); }
  } off;
  conf.tests = 0;
  EXPECT_EQ("5000", run("count(/r/p/a)", doc, Vintrel::XQUERY, &conf));
  EXPECT_LE(5000 / 256, conf.tests);
  conf.tests = 0;
  EXPECT_EQ("5000", run("count(for $a in /r/p/a return $a)", doc, Vintrel::XQUERY, &conf));
  EXPECT_LE(5000 / 256, conf.tests);
  conf.tests = 0;
  conf.stopAt = 10;
  EXPECT_EQ("!STOP", run("count(for $a in /r/p/a return $a)", doc, Vintrel::XQUERY, &conf));
  conf.tests = 0;
  conf.stopAt = 10;
  EXPECT_EQ("!STOP", run("count(/r/p/a)", doc, Vintrel::XQUERY, &conf));
  conf.stopAt = 0;
  EXPECT_EQ("5000", run("count(/r/p/a)", doc, Vintrel::XQUERY, &conf));
}

} // namespace
