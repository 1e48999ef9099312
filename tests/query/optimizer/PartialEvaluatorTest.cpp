// The optimiser chain over hand-built trees: which passes run per parse
// flag, errors raised at compile time or at run time, and rewrites that
// give the same items with and without the partial evaluator.
#include <memory>

#include "../operators/QueryTestSupport.hpp"

#include "ast/XQContextItem.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/And.hpp"
#include "operators/Divide.hpp"
#include "ast/Equals.hpp"
#include "operators/IntegerDivide.hpp"
#include "operators/Minus.hpp"
#include "ast/Multiply.hpp"
#include "ast/Or.hpp"
#include "operators/Plus.hpp"
#include "operators/Range.hpp"
#include "optimizer/ASTCounter.hpp"
#include "ast/Optimizer.hpp"
#include "optimizer/OptimizerChain.hpp"

namespace {

using namespace qtest;
using Build = std::function<ASTNode *()>;

std::string narrow(const XMLCh *text)
{
  std::string out;
  for(; *text; ++text) out += static_cast<char>(*text);
  return out;
}

class PartialEvaluatorTest : public QueryTest
{
protected:
  // The chain for `flags` run over the tree `build` makes, then the tree
  // evaluated: the items as "type value", comma-joined; or "compile!" or
  // "run!" followed by the error.
  std::u16string chain(const Build &build, unsigned int flags)
  {
    std::unique_ptr<Optimizer> last(OptimizerChain::build(flags, dc()));
    ASTNode *tree = build();
    try {
      tree = last->startOptimize(tree);
    }
    catch(const XQException &e) {
      return std::u16string(u"compile!") + e.getError();
    }
    lastKind = tree->getType();
    try {
      std::u16string out;
      Result result = tree->createResult(dc(), 0);
      for(Item::Ptr item; (item = result->next(dc())).notNull();) {
        if(!out.empty()) out += u",";
        out += typed(item);
      }
      return out;
    }
    catch(const XQException &e) {
      return std::u16string(u"run!") + e.getError();
    }
  }
  std::u16string optimised(const Build &build) { return chain(build, 0); }
  std::u16string plain(const Build &build) { return chain(build, OptimizerChain::NO_PARTIAL_EVALUATION); }

  ASTNode *op(const char *name, ASTNode *a, ASTNode *b)
  {
    VectorOfASTNode v = args({a, b});
    std::string n = name;
    if(n == "+") return new(mm) Plus(v, mm);
    if(n == "-") return new(mm) Minus(v, mm);
    if(n == "*") return new(mm) Multiply(v, mm);
    if(n == "div") return new(mm) Divide(v, mm);
    if(n == "idiv") return new(mm) IntegerDivide(v, mm);
    if(n == "eq") return new(mm) Equals(v, mm);
    if(n == "and") return new(mm) And(v, mm);
    return new(mm) Or(v, mm);
  }
  ASTNode *boolean(bool value) { return XQLiteral::create(value, mm, nullptr); }
  // 1 idiv 0 eq 0: fails with FOAR0001 when evaluated.
  ASTNode *failing() { return op("eq", op("idiv", integer(1), integer(0)), integer(0)); }
  ASTNode *quantified(XQQuantified::Type type, ASTNode *domain, ASTNode *test)
  {
    return new(mm) XQQuantified(type, forClause(start(), u"x", domain), test, mm);
  }

  ASTNode::whichType lastKind = ASTNode::LITERAL;
};

TEST_F(PartialEvaluatorTest, ChainPerParseFlag)
{
  EXPECT_EQ(OptimizerChain::build(OptimizerChain::NO_STATIC_RESOLUTION, dc()), nullptr);

  // A constant sum is folded only by the partial evaluator.
  Build sum = [&] { return op("+", integer(1), integer(2)); };
  EXPECT_EQ(plain(sum), u"integer 3");
  EXPECT_EQ(lastKind, ASTNode::OPERATOR);
  EXPECT_EQ(optimised(sum), u"integer 3");
  EXPECT_NE(lastKind, ASTNode::OPERATOR);
}

TEST_F(PartialEvaluatorTest, FoldsOnlyValuesOfFewerThan32Items)
{
  for(int last : {31, 32}) {
    Build range = [&, last] { return new(mm) Range(args({integer(1), integer(last)}), mm); };
    const std::u16string value = optimised(range);
    EXPECT_EQ(lastKind, last < 32 ? ASTNode::SEQUENCE : ASTNode::OPERATOR) << last;
    EXPECT_EQ(value, plain(range)) << last;
  }
}

TEST_F(PartialEvaluatorTest, ErrorsAtCompileOrRunTime)
{
  struct Case
  {
    const char *what;
    Build build;
    std::u16string expected;
  } cases[] = {
    {"1 div 0", [&] { return op("div", integer(1), integer(0)); }, u"run!"},
    {"if (1 idiv 0 = 0) then 1 else 2", [&] { return new(mm) XQIf(failing(), integer(1), integer(2), mm); },
     u"compile!"},
    {"false() and (1 idiv 0 = 0)", [&] { return op("and", boolean(false), failing()); }, u"boolean false"},
    {"(1 idiv 0 = 0) and false()", [&] { return op("and", failing(), boolean(false)); }, u"compile!"},
    {"true() or (1 idiv 0 = 0)", [&] { return op("or", boolean(true), failing()); }, u"boolean true"},
    {"some $x in () satisfies 1 idiv 0 = 0", [&] { return quantified(XQQuantified::SOME, empty(), failing()); },
     u"boolean false"},
    {"every $x in () satisfies false()",
     [&] { return quantified(XQQuantified::EVERY, empty(), boolean(false)); }, u"boolean true"},
    {"every $x in (1,2) satisfies true()",
     [&] { return quantified(XQQuantified::EVERY, seq({integer(1), integer(2)}), boolean(true)); },
     u"boolean true"},
    {"if (true()) then 1 else 1 div 0",
     [&] { return new(mm) XQIf(boolean(true), integer(1), op("div", integer(1), integer(0)), mm); },
     u"integer 1"},
  };
  for(const Case &c : cases) {
    const std::u16string got = optimised(c.build);
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.what;
    if(c.expected.back() == u'!') EXPECT_NE(got.find(u"FOAR0001"), std::u16string::npos) << c.what;
  }
}

TEST_F(PartialEvaluatorTest, RewritesKeepItemsAndTypes)
{
  // $x bound by a let to each value in turn.
  const XMLCh *values[][2] = {{u"integer", u"1"}, {u"decimal", u"2.5"}, {u"double", u"1e0"},
                              {u"double", u"-0e0"}, {u"float", u"2"}};
  struct Case
  {
    const char *what;
    std::function<ASTNode *(ASTNode *)> build;  // given $x
  } cases[] = {
    {"($x+1)+2", [&](ASTNode *x) { return op("+", op("+", x, integer(1)), integer(2)); }},
    {"1+($x+2)", [&](ASTNode *x) { return op("+", integer(1), op("+", x, integer(2))); }},
    {"10-($x+2)", [&](ASTNode *x) { return op("-", integer(10), op("+", x, integer(2))); }},
    {"10-($x-2)", [&](ASTNode *x) { return op("-", integer(10), op("-", x, integer(2))); }},
    {"10-(2-$x)", [&](ASTNode *x) { return op("-", integer(10), op("-", integer(2), x)); }},
    {"2*($x div 4)", [&](ASTNode *x) { return op("*", integer(2), op("div", x, integer(4))); }},
    {"12 div ($x*3)", [&](ASTNode *x) { return op("div", integer(12), op("*", x, integer(3))); }},
    {"$x+0", [&](ASTNode *x) { return op("+", x, integer(0)); }},
    {"0+$x", [&](ASTNode *x) { return op("+", integer(0), x); }},
    {"$x+0.0", [&](ASTNode *x) { return op("+", x, lit(u"decimal", u"0.0")); }},
    {"$x+0e0", [&](ASTNode *x) { return op("+", x, dbl(u"0")); }},
    {"0-$x", [&](ASTNode *x) { return op("-", integer(0), x); }},
    {"$x-0", [&](ASTNode *x) { return op("-", x, integer(0)); }},
    {"$x*1", [&](ASTNode *x) { return op("*", x, integer(1)); }},
    {"$x div 1", [&](ASTNode *x) { return op("div", x, integer(1)); }},
    {"$x div 1e0", [&](ASTNode *x) { return op("div", x, dbl(u"1")); }},
    {"$x + ()", [&](ASTNode *x) { return op("+", x, empty()); }},
  };
  for(const auto &v : values) {
    for(const Case &c : cases) {
      // The variable is a let's, so the operator over it is not constant.
      Build build = [&] { return flwor(letClause(start(), u"x", lit(v[0], v[1])), c.build(var(u"x"))); };
      EXPECT_EQ(optimised(build), plain(build)) << c.what << " with $x = " << narrow(v[1]);
    }
  }

  // Regrouping doubles would round: (2^53 + 1) + 2 is 2^53 + 2, not 2^53 + 3.
  Build large = [&] {
    return flwor(letClause(start(), u"x", dbl(u"9007199254740992")),
                 op("+", op("+", var(u"x"), integer(1)), integer(2)));
  };
  EXPECT_EQ(optimised(large), plain(large));

  Build date = [&] {
    return op("+", op("+", lit(u"date", u"2000-01-01"), lit(u"yearMonthDuration", u"P1M")),
              lit(u"dayTimeDuration", u"P1D"));
  };
  EXPECT_EQ(optimised(date), u"date 2000-02-02");
  EXPECT_EQ(plain(date), u"date 2000-02-02");
}

TEST_F(PartialEvaluatorTest, IdentityKeepsAnOperandOnlyOfTheResultType)
{
  // An integer operand that is not constant: 5.
  auto five = [&] {
    TestExpr *x = range(5, 5);
    x->preset().forceNoFolding(true);
    return x;
  };
  struct Case
  {
    const char *what;
    Build build;
    bool rewritten;
  } cases[] = {
    {"$i + 0", [&] { return op("+", five(), integer(0)); }, true},
    {"$i * 1", [&] { return op("*", five(), integer(1)); }, true},
    {"$i + 0e0", [&] { return op("+", five(), dbl(u"0")); }, false},
    {"$i + 0.0", [&] { return op("+", five(), lit(u"decimal", u"0.0")); }, false},
    {"$i div 1", [&] { return op("div", five(), integer(1)); }, false},
  };
  for(const Case &c : cases) {
    const std::u16string expected = plain(c.build);
    EXPECT_EQ(optimised(c.build), expected) << c.what;
    EXPECT_EQ(lastKind == ASTNode::FUNCTION, c.rewritten) << c.what;
  }
}

TEST_F(PartialEvaluatorTest, RegroupsOnlyExactArithmetic)
{
  // A leaf that is not constant, typed as one integer or as one double.
  auto leaf = [&](bool isDouble) {
    TestExpr *x = range(5, 5);
    x->preset().forceNoFolding(true);
    if(isDouble) x->preset().getStaticType() = StaticType(StaticType::DOUBLE_TYPE, 1, 1);
    return x;
  };
  struct Case
  {
    const char *what;
    std::function<ASTNode *(ASTNode *)> build;
    const char16_t *value;  // with the leaf 5
  } cases[] = {
    {"($x+1)+2", [&](ASTNode *x) { return op("+", op("+", x, integer(1)), integer(2)); }, u"integer 8"},
    {"1+($x+2)", [&](ASTNode *x) { return op("+", integer(1), op("+", x, integer(2))); }, u"integer 8"},
    {"10-($x+2)", [&](ASTNode *x) { return op("-", integer(10), op("+", x, integer(2))); }, u"integer 3"},
    {"10-($x-2)", [&](ASTNode *x) { return op("-", integer(10), op("-", x, integer(2))); }, u"integer 7"},
    {"10-(2-$x)", [&](ASTNode *x) { return op("-", integer(10), op("-", integer(2), x)); }, u"integer 13"},
    {"10-(2+$x)", [&](ASTNode *x) { return op("-", integer(10), op("+", integer(2), x)); }, u"integer 3"},
    {"($x-1)-2", [&](ASTNode *x) { return op("-", op("-", x, integer(1)), integer(2)); }, u"integer 2"},
    {"(1-$x)+2", [&](ASTNode *x) { return op("+", op("-", integer(1), x), integer(2)); }, u"integer -2"},
    {"2*($x*3)", [&](ASTNode *x) { return op("*", integer(2), op("*", x, integer(3))); }, u"integer 30"},
  };
  for(const Case &c : cases) {
    for(bool isDouble : {false, true}) {
      Build build = [&] { return c.build(leaf(isDouble)); };
      std::unique_ptr<Optimizer> last(OptimizerChain::build(0, dc()));
      ASTNode *tree = last->startOptimize(build());
      // Exact operands: one operator over the leaf and the folded constant.
      EXPECT_EQ(ASTCounter::countNodes(tree), isDouble ? 5u : 3u) << c.what;
      if(!isDouble) {
        EXPECT_EQ(optimised(build), c.value) << c.what;
        EXPECT_EQ(plain(build), c.value) << c.what;
      }
    }
  }
}

TEST_F(PartialEvaluatorTest, NestedFlworBecomesOne)
{
  // for $a in (1, 2) return for $b in (10, 20) return $a + $b, over a
  // domain that is not constant.
  Build build = [&] {
    TestExpr *domain = range(1, 2);
    domain->preset().forceNoFolding(true);
    XQReturn *inner = flwor(forClause(start(), u"b", seq({integer(10), integer(20)})), op("+", var(u"a"), var(u"b")));
    return flwor(forClause(start(), u"a", domain), inner);
  };
  EXPECT_EQ(plain(build), u"integer 11,integer 21,integer 12,integer 22");
  EXPECT_EQ(optimised(build), u"integer 11,integer 21,integer 12,integer 22");

  std::unique_ptr<Optimizer> last(OptimizerChain::build(0, dc()));
  ASTNode *tree = last->startOptimize(build());
  ASSERT_EQ(tree->getType(), ASTNode::RETURN);
  const XQReturn *merged = static_cast<const XQReturn *>(tree);
  EXPECT_EQ(merged->getExpression()->getType(), ASTNode::OPERATOR);
  EXPECT_EQ(merged->getParent()->getType(), TupleNode::FOR);
  EXPECT_EQ(merged->getParent()->getParent()->getType(), TupleNode::FOR);
  EXPECT_EQ(merged->getParent()->getMax(), 4u);
  tree->release();
}

TEST_F(PartialEvaluatorTest, LetClausesAreSubstitutedOrRemovedByTheirUses)
{
  auto leaf = [&] {
    TestExpr *x = range(1, 2);
    x->preset().forceNoFolding(true);
    return x;
  };
  // for $a in T let $b := 5 let $c := $a return $a: only the for stays.
  Build kept = [&] {
    TupleNode *chain = letClause(letClause(forClause(start(), u"a", leaf()), u"b", integer(5)), u"c", var(u"a"));
    return flwor(chain, var(u"a"));
  };
  // let $u := 1 return T: T alone.
  Build none = [&] { return flwor(letClause(start(), u"u", integer(1)), leaf()); };
  // let $v := T return ($v, $v): a let used twice stays.
  Build used = [&] {
    return flwor(letClause(start(), u"v", leaf()), new(mm) XQSequence(args({var(u"v"), var(u"v")}), mm));
  };
  // for $a in T return let $c := $a + 1 return $c: the let used once is
  // substituted, and the inner FLWOR left without clauses goes.
  Build once = [&] {
    return flwor(forClause(start(), u"a", leaf()),
                 flwor(letClause(start(), u"c", op("+", var(u"a"), integer(1))), var(u"c")));
  };
  // for $a in T let $c := $a + 1 for $b in T return $c: the one use runs
  // once per $b, so the let stays.
  Build loop = [&] {
    TupleNode *chain = forClause(letClause(forClause(start(), u"a", leaf()), u"c", op("+", var(u"a"), integer(1))),
                                 u"b", leaf());
    return flwor(chain, var(u"c"));
  };
  // let $k := 7 return ($k, $k): a constant is substituted at every use.
  Build constant = [&] {
    return flwor(letClause(start(), u"k", integer(7)), new(mm) XQSequence(args({var(u"k"), var(u"k")}), mm));
  };

  struct Case
  {
    const char *what;
    Build build;
    ASTNode::whichType root;
    int clauses;
  } cases[] = {
    {"unused lets after a for", kept, ASTNode::RETURN, 1},
    {"every clause unused", none, ASTNode::FUNCTION, 0},
    {"a let used twice", used, ASTNode::RETURN, 1},
    {"a let used once", once, ASTNode::RETURN, 1},
    {"a let used once per tuple of a later for", loop, ASTNode::RETURN, 3},
    {"a constant let", constant, ASTNode::SEQUENCE, 0},
  };
  for(const Case &c : cases) {
    EXPECT_EQ(optimised(c.build), plain(c.build)) << c.what;
    std::unique_ptr<Optimizer> last(OptimizerChain::build(0, dc()));
    ASTNode *tree = last->startOptimize(c.build());
    ASSERT_EQ(tree->getType(), c.root) << c.what;
    int clauses = 0;
    if(tree->getType() == ASTNode::RETURN)
      for(const TupleNode *t = static_cast<XQReturn *>(tree)->getParent(); t->getType() != TupleNode::CONTEXT_TUPLE;
          t = t->getParent())
        ++clauses;
    EXPECT_EQ(clauses, c.clauses) << c.what;
    tree->release();
  }
}

TEST_F(PartialEvaluatorTest, Predicates)
{
  auto filtered = [&](std::function<ASTNode *()> predicate) {
    return [this, predicate] {
      return new(mm) XQPredicate(seq({integer(1), integer(2), integer(3)}), predicate(), mm);
    };
  };
  struct Case
  {
    const char *what;
    std::function<ASTNode *()> predicate;
    std::u16string expected;
  } cases[] = {
    {"[1]", [&] { return integer(1); }, u"integer 1"},
    {"[\"a\"]", [&] { return str(u"a"); }, u"integer 1,integer 2,integer 3"},
    {"[\"\"]", [&] { return str(u""); }, u""},
    {"[()]", [&] { return empty(); }, u""},
    {"[. = 2]", [&] { return op("eq", new(mm) XQContextItem(mm), integer(2)); }, u"integer 2"},
  };
  for(const Case &c : cases) {
    EXPECT_EQ(optimised(filtered(c.predicate)), c.expected) << c.what;
    EXPECT_EQ(plain(filtered(c.predicate)), c.expected) << c.what;
  }
}

} // namespace

// Substitution respects scopes: a use under a rebinding of the let's own
// variable keeps the inner binding, and a value that reads a variable is
// not moved under a rebinding of that variable.
TEST_F(PartialEvaluatorTest, LetSubstitutionKeepsEveryUseBoundAsWritten)
{
  // (1, 2), never folded, so that the FLWORs stay to be rewritten.
  auto leaf = [&] {
    TestExpr *x = range(1, 2);
    x->preset().forceNoFolding(true);
    return x;
  };
  struct Case
  {
    const char *what;
    Build build;
    const char16_t *expected;
  } cases[] = {
    // let $x := 5 return ($x, for $x in T return $x)
    {"hidden by an inner for",
     [&] {
       return flwor(letClause(start(), u"x", integer(5)),
                    seq({var(u"x"), flwor(forClause(start(), u"x", leaf()), var(u"x"))}));
     },
     u"integer 5,integer 1,integer 2"},
    // for $a in T let $c := $a return for $a in T return ($c, $a)
    {"value rebound under the use",
     [&] {
       return flwor(letClause(forClause(start(), u"a", leaf()), u"c", var(u"a")),
                    flwor(forClause(start(), u"a", leaf()), seq({var(u"c"), var(u"a")})));
     },
     u"integer 1,integer 1,integer 1,integer 2,integer 2,integer 1,integer 2,integer 2"},
    // let $x := 3 return some $x in T satisfies $x = 3
    {"hidden by a quantifier",
     [&] {
       return flwor(letClause(start(), u"x", integer(3)),
                    quantified(XQQuantified::SOME, leaf(), op("eq", var(u"x"), integer(3))));
     },
     u"boolean false"},
  };
  for(const Case &c : cases) {
    EXPECT_EQ(plain(c.build), c.expected) << c.what;
    EXPECT_EQ(optimised(c.build), c.expected) << c.what;
  }
}
