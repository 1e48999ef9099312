// Every expression and clause kind through the visitor and the copier:
// trees parsed from queries and stylesheets that hold each kind, walked by
// a visitor that checks that the dispatch reaches each kind's own slot,
// and copied, the copy keeping each node's static type and evaluating like
// the original.
#include <set>
#include <string>
#include <vector>

#include "ProjectionQuerySupport.hpp"

#include "ast/TupleNode.hpp"
#include "context/DynamicContext.hpp"
#include "ast/ASTVisitor.hpp"
#include "optimizer/ExpressionKinds.hpp"

using namespace projtest;

namespace {

// Records the kinds whose slots the dispatch reached, and any slot reached
// by a node of another kind.
class SlotRecorder : public ASTVisitor
{
public:
  // Expression kinds and clause kinds are numbered by separate lists, so they go into separate
  // sets; in a single set, a clause could satisfy the check for an expression kind of the same
  // number.
  std::set<int> kinds, clauses;
  std::vector<std::string> mismatches;

  // Starts the inherited traversal; the overrides generated below do the recording as it reaches
  // each node. Results add up over calls, so one recorder can serve many queries.
  void walk(XQQuery *query) { optimizeQuery(query); }

protected:
  // `slot` is the number of the list row whose override ran, `kind` what the node says of itself.
  // The node's own kind is recorded even when the two differ: a node of kind 7 arriving in slot 5
  // marks 7 as seen and adds a mismatch.
  void reached(int slot, int kind, std::set<int> &into, const char *name)
  {
    into.insert(kind);
    if(slot != kind) mismatches.push_back(std::string(name) + " got kind " + std::to_string(kind));
  }

// Expands to one override per expression row. `override` turns a row without a matching virtual in
// the base into a compile error, and the qualified call to the base both avoids recursion and
// carries on the normal visit after the node is recorded.
#define VINTREL_RECORD_KIND(value, E, Name, Class, Header)                      \
  ASTNode *optimize##Name(Class *item) override                                 \
  {                                                                             \
    reached(value, item->getType(), kinds, #Name);                              \
    return ASTVisitor::optimize##Name(item);                                    \
  }
#define VINTREL_RECORD_TUPLE(value, E, Name, Class, Header)                     \
  TupleNode *optimize##Name(Class *item) override                               \
  {                                                                             \
    reached(value, item->getType(), clauses, #Name);                            \
    return ASTVisitor::optimize##Name(item);                                    \
  }
// Rows with only three fields name no class, so there is no slot to override and they expand to
// nothing.
#define VINTREL_RECORD_NOTHING(value, E, Name)
  // The same lists generate the overrides here and the checks in the first test, so a new row is
  // demanded by the test until some query or stylesheet holds that kind.
  VINTREL_AST_KINDS(VINTREL_RECORD_KIND, VINTREL_RECORD_NOTHING)
  VINTREL_TUPLE_KINDS(VINTREL_RECORD_TUPLE, VINTREL_RECORD_NOTHING)
#undef VINTREL_RECORD_KIND
#undef VINTREL_RECORD_TUPLE
#undef VINTREL_RECORD_NOTHING
};

// Adjacent literals join, so only the commas between them separate the queries: there are three.
// The second test also runs each one repeatedly, so an entry must give the same result every time.
// Some arguments differ from the declared type on purpose of conversion: `local:d(1)` passes an
// integer for a double, `local:s(xs:anyURI('u'))` a URI for a string.
const char16_t *const QUERIES[] = {
  u"declare function local:f($a as xs:integer) as xs:integer { $a + 1 }; "
  u"declare function local:d($d as xs:double) { $d }; declare function local:s($s as xs:string) { $s }; "
  u"(1, 2.5, 1e0, xs:QName('x'), local:f(2), if (1 = 1) then 'a' else 'b', 1 instance of xs:integer, "
  u"'1' castable as xs:integer, '1' cast as xs:integer, 1 treat as xs:integer, "
  u"some $x in (1, 2) satisfies $x = 2, typeswitch (1) case xs:string return 1 default return 2, "
  u"ordered { (1, 2) }, for $i at $p in (3, 1) let $j := $i where $i > 0 order by $j return $p, "
  u"(1, 2)[. = 2], sum((1, 2)), string-length('ab'), local:d(1), local:s(xs:anyURI('u')), local:f#1, local:f#1(3), function($z) { $z }(4), "
  u"<e a='{1}' xmlns:p='urn:p'>t{2}<!--c--><?pi v?></e>, element {'x'} {attribute {'y'} {1}, text {'z'}}, "
  u"document { <d/> }, validate lax { <v/> }, <r>{(1, 2)}</r>/..)",
  u"(: the update forms :) copy $c := <a><b/></a> modify (delete node $c/b, rename node $c as 'n', "
  u"insert node <i/> into $c, insert node <f/> as first into $c, insert node <l/> as last into $c, "
  u"insert node <b2/> after $c/b, insert node <b1/> before $c/b, replace node $c/b with <x/>, "
  u"replace value of node $c with 'v') return $c",
  u"'a b' ftcontains 'a'",
};

const char *const STYLESHEET =
  "<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
  "xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
  "<xsl:template match='/'><xsl:call-template name='t'><xsl:with-param name='p' select='1'/></xsl:call-template>"
  "<xsl:apply-templates select='*'/>"
  "<xsl:analyze-string select='\"ab\"' regex='a'><xsl:matching-substring>m</xsl:matching-substring>"
  "</xsl:analyze-string><xsl:copy-of select='.'/><xsl:copy><xsl:value-of select='1'/></xsl:copy>"
  "<xsl:for-each select='(1, 2)'><xsl:sequence select='.'/></xsl:for-each>"
  "<xsl:variable name='v' as='xs:integer' select='3'/><xsl:sequence select='$v'/></xsl:template>"
  "<xsl:template name='t'><xsl:param name='p'/><xsl:sequence select='$p'/></xsl:template>"
  "</xsl:stylesheet>";

class EveryKindTest : public QueryTextTest
{
protected:
  // The fatal assertion returns from this helper only, so after a failed parse the calling test
  // goes on to its next one.
  void record(XQQuery *query, SlotRecorder &recorder)
  {
    ASSERT_NE(nullptr, query) << narrow(error);
    recorder.walk(query);
  }
};

TEST_F(EveryKindTest, TheDispatchReachesEveryKindsOwnSlot)
{
  SlotRecorder recorder;
  for(const char16_t *text : QUERIES) {
    // Combining the flags with `|` yields an integer, which needs the cast to become a `Language`
    // again.
    DynamicContext *raw = Vintrel::createContext(static_cast<Vintrel::Language>(
      Vintrel::XQUERY | Vintrel::FULLTEXT | Vintrel::UPDATE | Vintrel::EXTENSIONS));
    // Unresolved: the function calls as written. Resolved and hooked: the
    // conversions, promotions and hooks the passes add.
    record(parse(text, Vintrel::SKIP_STATIC_PASSES, raw), recorder);
    DynamicContext *hooked = Vintrel::createContext(static_cast<Vintrel::Language>(
      Vintrel::XQUERY | Vintrel::FULLTEXT | Vintrel::UPDATE | Vintrel::EXTENSIONS));
    // The optimiser stays off because it folds constants: `if (1 = 1) then 'a' else 'b'` could
    // vanish before the walk sees it.
    record(parse(text, Vintrel::SKIP_OPTIMISER | Vintrel::INSERT_DEBUG_HOOKS, hooked), recorder);
  }
  DynamicContext *xslt = Vintrel::createContext(Vintrel::XSLT2);
  // Widens one char at a time, which is correct only while the stylesheet stays plain ASCII.
  std::u16string stylesheet(STYLESHEET, STYLESHEET + std::char_traits<char>::length(STYLESHEET));
  record(parse(stylesheet, Vintrel::SKIP_STATIC_PASSES, xslt), recorder);
  DynamicContext *resolvedXslt = Vintrel::createContext(Vintrel::XSLT2);
  record(parse(stylesheet, Vintrel::SKIP_OPTIMISER, resolvedXslt), recorder);
  DynamicContext *compat = Vintrel::createContext(Vintrel::XPATH2);
  // Must precede the parse, because static resolution runs inside it.
  compat->setXPath1CompatibilityMode(true);
  record(parse(u"concat(1, 2)", Vintrel::SKIP_OPTIMISER, compat), recorder);

  // The streamed operand is evaluated only on failure, so `front()` is not called on an empty
  // vector.
  EXPECT_TRUE(recorder.mismatches.empty()) << recorder.mismatches.front();
  // Collects all absent names, so that one failure lists them together.
  std::string missing;
#define VINTREL_CHECK_KIND(value, E, Name, Class, Header) \
  if(recorder.kinds.count(value) == 0) missing += " " #Name;
#define VINTREL_CHECK_TUPLE(value, E, Name, Class, Header) \
  if(recorder.clauses.count(value) == 0) missing += " clause:" #Name;
#define VINTREL_CHECK_NOTHING(value, E, Name)
  VINTREL_AST_KINDS(VINTREL_CHECK_KIND, VINTREL_CHECK_NOTHING)
  VINTREL_TUPLE_KINDS(VINTREL_CHECK_TUPLE, VINTREL_CHECK_NOTHING)
#undef VINTREL_CHECK_KIND
#undef VINTREL_CHECK_TUPLE
#undef VINTREL_CHECK_NOTHING
  EXPECT_EQ("", missing);
}

// The copy of each resolved query's body keeps the static types and gives
// the same result; releasing it leaves the original whole.
TEST_F(EveryKindTest, ACopyOfEachBodyEvaluatesLikeTheOriginal)
{
  for(const char16_t *text : QUERIES) {
    DynamicContext *context = Vintrel::createContext(static_cast<Vintrel::Language>(
      Vintrel::XQUERY | Vintrel::FULLTEXT | Vintrel::UPDATE | Vintrel::EXTENSIONS));
    // Resolution has to run, or there would be no static types to compare; the optimiser is
    // skipped, so the body keeps its written shape.
    XQQuery *query = parse(text, Vintrel::SKIP_OPTIMISER, context);
    ASSERT_NE(nullptr, query) << narrow(error);
    const std::string before = run(query);
    ASTNode *original = const_cast<ASTNode *>(query->getQueryBody());
    ASTNode *copy = original->copy(context);
    EXPECT_EQ(original->getStaticAnalysis().getStaticType().getMax(),
              copy->getStaticAnalysis().getStaticType().getMax()) << narrow(text);
    // Only the body is swapped; the declared functions remain those of the query.
    query->setQueryBody(copy);
    EXPECT_EQ(before, run(query)) << narrow(text);
    // The original goes back before the copy is released, so the query does not point at a
    // released tree.
    query->setQueryBody(original);
    copy->release();
    // This third run would expose nodes shared between the two trees, since releasing the copy
    // would have released them too.
    EXPECT_EQ(before, run(query)) << narrow(text);
  }
}

} // namespace
