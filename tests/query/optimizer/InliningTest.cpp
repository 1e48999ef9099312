// Function inlining by the partial evaluator over whole queries: recursive
// functions unfolded to the depth limit within the budget, external
// functions left alone, functions no longer called dropped, function items
// and dynamic calls inlined under fresh names, and bodies that would see
// other bindings at the call site left as calls.
#include "ProjectionQuerySupport.hpp"

#include "ast/XQFunctionDeref.hpp"
#include "ast/XQInlineFunction.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "functions/ExternalFunction.hpp"
#include "ast/XQUserFunction.hpp"
#include "items/ATStringOrDerived.hpp"
#include "optimizer/ASTCounter.hpp"
#include "optimizer/PartialEvaluator.hpp"

using namespace projtest;

namespace {

class InliningTest : public QueryTextTest
{
protected:
  // The calls of user functions left in the query (functions and body).
  static size_t calls(XQQuery *q) { return KindFinder(ASTNode::USER_FUNCTION).find(q).size(); }
  // The names of the functions the query still declares, blank-separated.
  static std::string functions(const XQQuery *q)
  {
    std::string out;
    for(const XQUserFunction *f : q->getFunctions()) {
      if(!out.empty()) out += " ";
      out += narrow(f->getQName());
    }
    return out;
  }
};

// Answers the string "ext" for any argument.
class Ext : public ExternalFunction
{
public:
  explicit Ext(XPath2MemoryManager *mm) : ExternalFunction(u"urn:x", u"ext", 1, mm) {}
  Result execute(const Arguments *, DynamicContext *context) const override
  {
    return Result(Item::Ptr(context->getItemFactory()->createString(u"ext", context)));
  }
};

TEST_F(InliningTest, RecursionUnfoldsWithinTheBudget)
{
  struct Case
  {
    const char *what;
    const char16_t *query;
    std::string expected;
    size_t callsLeft;  // with the partial evaluator
    std::string functionsLeft;
    ASTNode::whichType body;  // the kind of the optimised query body
  } cases[] = {
    // Unfolded until the budget runs out; the rest runs as calls.
    {"factorial of 20",
     u"declare function local:fact($n) { if ($n le 1) then 1 else $n * local:fact($n - 1) }; local:fact(20)",
     "2432902008176640000", 2, "local:fact", ASTNode::OPERATOR},
    {"countdown from 500",
     u"declare function local:down($n) { if ($n eq 0) then 'done' else local:down($n - 1) }; local:down(500)",
     "done", 2, "local:down", ASTNode::USER_FUNCTION},
    {"factorial of 3, folded whole",
     u"declare function local:fact($n) { if ($n le 1) then 1 else $n * local:fact($n - 1) }; local:fact(3)", "6",
     0, "", ASTNode::NUMERIC_LITERAL},
    // Not constant: a recursive function stays a call.
    {"recursion over a variable",
     u"declare function local:sum($n) { if ($n le 0) then 0 else $n + local:sum($n - 1) }; "
     u"for $i in (3, 4) return local:sum($i)",
     "6,10", 2, "local:sum", ASTNode::RETURN},
    {"a plain function is inlined and dropped",
     u"declare function local:twice($x) { $x * 2 }; for $i in (1, 2) return local:twice($i)", "2,4", 0, "",
     ASTNode::SEQUENCE},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    XQQuery *plain = parse(c.query, Vintrel::SKIP_OPTIMISER);
    ASSERT_NE(plain, nullptr) << narrow(error);
    EXPECT_EQ(values(plain), c.expected);

    XQQuery *q = parse(c.query);
    ASSERT_NE(q, nullptr) << narrow(error);
    EXPECT_EQ(values(q), c.expected);
    EXPECT_EQ(calls(q), c.callsLeft);
    EXPECT_EQ(functions(q), c.functionsLeft);
    EXPECT_EQ(q->getQueryBody()->getType(), c.body);
  }
}

TEST_F(InliningTest, ExternalFunctionsAreLeftAsCalls)
{
  DynamicContext *context = Vintrel::createContext(Vintrel::EXTENSIONS);
  Ext ext(context->getMemoryManager());
  context->addExternalFunction(&ext);
  XQQuery *q = parse(u"declare namespace x = 'urn:x'; declare function x:ext($a) external; x:ext(1), x:ext(2)", 0,
                     context);
  ASSERT_NE(q, nullptr) << narrow(error);
  EXPECT_EQ(calls(q), 2u);
  EXPECT_EQ(functions(q), "x:ext");
  EXPECT_EQ(values(q), "ext,ext");
}

TEST_F(InliningTest, UncalledFunctionsAreDroppedWithoutError)
{
  // local:bad would fail if it ran or were folded; local:r stays a call.
  XQQuery *q = parse(u"declare function local:bad() { 1 idiv 0 }; "
                     u"declare function local:helper($n) { local:bad() + $n }; "
                     u"declare function local:r($n) { if ($n le 0) then 0 else local:r($n - 1) }; "
                     u"for $i in (1, 2) return local:r($i)");
  ASSERT_NE(q, nullptr) << narrow(error);
  EXPECT_EQ(functions(q), "local:r");
  EXPECT_EQ(values(q), "0,0");
}

TEST_F(InliningTest, GlobalBodiesThatReadOtherVariablesStayCalls)
{
  // Inlined under a binding of $x, the body would read that binding.
  XQQuery *q = parse(u"declare variable $x := 10; declare function local:f() { $x }; local:f()");
  ASSERT_NE(q, nullptr) << narrow(error);
  EXPECT_EQ(values(q), "10");
  EXPECT_EQ(calls(q), 1u);
  EXPECT_EQ(functions(q), "local:f");
}

TEST_F(InliningTest, FunctionItemsAndDynamicCallsUseFreshNames)
{
  struct Case
  {
    const char16_t *query;
    std::string expected;
    const char *name;  // a generated name the optimised plan shows
  } cases[] = {
    // The item's own call, inlined, reads its arguments as #arg0, #arg1,
    // ...; the calls through $f stay dynamic.
    {u"for $f in (function($a, $b) { ($b, $a) }, function($a, $b) { $a }) return $f(1, 2)", "2,1,1", "#arg1"},
    // A dynamic call of a known item binds each argument to a fresh
    // "inline_arg" variable (kept: it is read twice and not constant).
    {u"let $r := (function($a) { ($a, $a) })(current-dateTime()) return $r[1] eq $r[2]", "true", "inline_arg"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(narrow(c.query));
    XQQuery *q = parse(c.query);
    ASSERT_NE(q, nullptr) << narrow(error);
    EXPECT_EQ(values(q), c.expected);
    const std::string plan = q->getQueryPlan();
    EXPECT_NE(plan.find(c.name), std::string::npos) << plan;
  }
}

} // namespace

// A declared function's body reads globals only: a local binding of the
// same name round the call neither captures them nor makes the call look
// constant, with the optimiser on or off.
TEST_F(InliningTest, ALocalOfTheSameNameRoundACallIsNotTheGlobalItsBodyReads)
{
  struct Case
  {
    const char16_t *query;
    const char *expected;
  } cases[] = {
    {u"declare variable $x := 10; declare function local:f() { $x }; for $x in (1, 2) return local:f()", "10,10"},
    {u"declare variable $x := 10; declare function local:f() { $x }; let $x := 3 return (local:f(), $x)", "10,3"},
    {u"declare variable $x := 10; declare function local:f($y) { $x + $y }; for $x in (1, 2) return local:f($x)",
     "11,12"},
  };
  for(const Case &c : cases) {
    for(unsigned int flags : {0u, static_cast<unsigned int>(Vintrel::SKIP_OPTIMISER)}) {
      XQQuery *q = parse(c.query, flags);
      ASSERT_NE(nullptr, q) << narrow(error);
      EXPECT_EQ(c.expected, values(q)) << narrow(c.query) << " flags " << flags;
    }
  }
}
