// FLWOR expressions and quantifiers built by hand: bindings and positions,
// lazy let values, let hoisting (results unchanged, fewer evaluations),
// tuple bounds and the static type of the whole expression, the clause
// errors, events, copies and quantifier short-cuts.
#include "AstTestSupport.hpp"

#include "ast/TupleResult.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQQuantified.hpp"
#include "context/VariableTypeStore.hpp"
#include "events/EventHandler.hpp"
#include "runtime/PendingUpdateList.hpp"

using namespace asttest;

namespace {

class FlworTest : public AstTest
{
protected:
  ASTNode *strings(std::initializer_list<const XMLCh *> values)
  {
    XQSequence *s = new(mm) XQSequence(mm);
    for(const XMLCh *v : values) s->addItem(str(v));
    return s;
  }
};

TEST_F(FlworTest, PositionsRestartForEveryParentTuple)
{
  // for $o in (1, 2) for $x at $i in ("a", "b") return ($x, $i)
  ForTuple *outer = forClause(start(), u"o", range(1, 2));
  ForTuple *inner = forClause(outer, u"x", strings({u"a", u"b"}), u"i");
  ASTNode *q = compile(flwor(inner, seq({var(u"x"), var(u"i")})));
  EXPECT_EQ(eval(q), u"a,1,b,2,a,1,b,2");
  // $o is read by nothing and is forgotten.
  EXPECT_EQ(outer->getVarName(), nullptr);
  EXPECT_EQ(typeOf(q), u"(xs:decimal | xs:string){8,8}");
}

TEST_F(FlworTest, PositionalVariableConflictsAndUnreadPositions)
{
  ASTNode *clash = flwor(forClause(start(), u"x", range(1, 2), u"x"), var(u"x"));
  EXPECT_EQ(errorOf([&] { compile(clash); }),
            u"The positional variable with name {}x conflicts with the iteration variable [err:XQST0089]");

  ForTuple *f = forClause(start(), u"x", range(1, 3), u"i");
  ASTNode *q = compile(flwor(f, var(u"x")));
  EXPECT_EQ(f->getPosName(), nullptr);  // nothing reads $i: no position items are made
  EXPECT_EQ(eval(q), u"1,2,3");
}

TEST_F(FlworTest, PositionsCountBeyondThirtyTwoBits)
{
  // for $o in (1, 2) for $x at $i in (1, 2, 3) return $i, the stream's
  // counter started just below 2^31 and 2^32: the positions carry on past
  // both, and restart from the same point for the next parent tuple.
  ForTuple *f = forClause(forClause(start(), u"o", range(1, 2)), u"x", range(1, 3), u"i");
  compile(flwor(f, var(u"i")));
  const struct
  {
    uint64_t before;
    const char16_t *positions;
  } cases[] = {{0, u"1,2,3,1,2,3"},
               {2147483646u, u"2147483647,2147483648,2147483649,2147483647,2147483648,2147483649"},
               {4294967294u, u"4294967295,4294967296,4294967297,4294967295,4294967296,4294967297"},
               {5000000000ull, u"5000000001,5000000002,5000000003,5000000001,5000000002,5000000003"}};
  for(const auto &c : cases) {
    TupleResult::Ptr tuples = f->createResultAfter(c.before, ctx.get());
    std::u16string seen;
    while(tuples->next(ctx.get())) {
      if(!seen.empty()) seen += u",";
      seen += text(tuples->getVar(f->getPosURI(), f->getPosName())->next(ctx.get()));
    }
    EXPECT_EQ(seen, c.positions) << c.before;
  }
}

TEST_F(FlworTest, EmptyBindingsAskTheParentAgain)
{
  // for $a in (1, 2, 3) for $b in (if ($a = 2) then () else $a) ...: here
  // the middle tuple's inner sequence is empty.
  ForTuple *a = forClause(start(), u"a", range(1, 3));
  ForTuple *b = forClause(a, u"b", new(mm) XQIf(range(1, 1), range(1, 0), range(5, 5), mm));
  EXPECT_EQ(eval(compile(flwor(b, var(u"b")))), u"");
  ForTuple *c = forClause(forClause(start(), u"a", range(1, 3)), u"b", var(u"a"));
  EXPECT_EQ(eval(compile(flwor(c, var(u"b")))), u"1,2,3");
}

TEST_F(FlworTest, LetValuesAreLazy)
{
  TestExpr *broken = range(1, 1)->failing();
  ASTNode *unread = compile(flwor(letClause(start(), u"e", broken), str(u"fine")));
  EXPECT_EQ(eval(unread), u"fine");

  TestExpr *broken2 = range(1, 1)->failing();
  ASTNode *read = compile(flwor(letClause(start(), u"e", broken2), var(u"e")));
  EXPECT_EQ(errorOf([&] { eval(read); }), u"Test failure [err:FOER0000]");

  // Read twice per tuple, computed once per tuple.
  TestExpr *value = range(4, 6);
  ASTNode *twice = compile(flwor(letClause(start(), u"v", value), seq({var(u"v"), var(u"v")})));
  EXPECT_EQ(eval(twice), u"4,5,6,4,5,6");
  EXPECT_EQ(value->evaluations(), 1);
  EXPECT_EQ(value->pulled(), 3);
}

TEST_F(FlworTest, HoistingAnIndependentLetKeepsResultsAndSavesEvaluations)
{
  // for $x in 1 to 3 let $y := E return ($x, $y), where E reads no variable.
  auto build = [&](TestExpr *&e) {
    e = range(7, 8);
    return flwor(letClause(forClause(start(), u"x", range(1, 3)), u"y", e), seq({var(u"x"), var(u"y")}));
  };
  TestExpr *plain = nullptr, *hoisted = nullptr;
  ASTNode *resolvedOnly = build(plain)->staticResolution(ctx.get());
  ASTNode *typed = compile(build(hoisted));

  EXPECT_EQ(eval(resolvedOnly), u"1,7,8,2,7,8,3,7,8");
  EXPECT_EQ(eval(typed), eval(resolvedOnly));
  EXPECT_EQ(plain->evaluations(), 6);    // two evaluations, one per tuple each
  EXPECT_EQ(hoisted->evaluations(), 1);  // once for the whole expression

  // The let now comes first in the chain; bounds follow the new order.
  TupleNode *last = static_cast<XQReturn *>(typed)->getParent();
  EXPECT_EQ(last->getType(), TupleNode::FOR);
  EXPECT_EQ(last->getParent()->getType(), TupleNode::LET);
  EXPECT_EQ(last->getMin(), 3u);
  EXPECT_EQ(last->getMax(), 3u);

  // A let that reads the for variable, or builds new nodes, stays.
  LetTuple *dependent = letClause(forClause(start(), u"x", range(1, 3)), u"y", var(u"x"));
  ASTNode *q = compile(flwor(dependent, var(u"y")));
  EXPECT_EQ(static_cast<XQReturn *>(q)->getParent(), dependent);
  EXPECT_EQ(eval(q), u"1,2,3");
  TestExpr *creative = range(1, 1);
  creative->preset().creative(true);
  LetTuple *builds = letClause(forClause(start(), u"x", range(1, 3)), u"y", creative);
  EXPECT_EQ(static_cast<XQReturn *>(compile(flwor(builds, var(u"y"))))->getParent(), builds);
}

TEST_F(FlworTest, BoundsAndTypesOfTheWholeExpression)
{
  TestExpr *many = range(1, 3);
  many->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
  ForTuple *f = forClause(start(), u"x", many);
  ASTNode *q = compile(flwor(f, var(u"x")));
  EXPECT_EQ(f->getMin(), 0u);
  EXPECT_EQ(f->getMax(), StaticType::UNLIMITED);
  EXPECT_EQ(typeOf(q), u"xs:decimal*");
  // The FLWOR's analysis keeps the expressions' flags and no bound variable.
  EXPECT_EQ(q->getStaticAnalysis().variablesUsed(), nullptr);

  TestExpr *some = range(1, 3);
  some->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, StaticType::UNLIMITED);
  EXPECT_EQ(typeOf(compile(flwor(forClause(start(), u"x", some), integer(1)))), u"xs:decimal+");
}

TEST_F(FlworTest, FourNestedForsOverTwoHundredFiftySixItemsAreNotEmpty)
{
  TupleNode *chain = start();
  for(int i = 0; i < 4; ++i) {
    TestExpr *e = range(1, 256);
    chain = forClause(chain, i == 3 ? u"last" : u"unused", e);
  }
  ASTNode *q = compile(flwor(chain, integer(1)));
  EXPECT_EQ(chain->getMax(), StaticType::UNLIMITED);
  EXPECT_GT(chain->getMin(), 0u);
  EXPECT_EQ(typeOf(q), u"xs:decimal{4294967294,unlimited}");
  EXPECT_NE(q->getStaticAnalysis().getStaticType().getFlags(), 0u);
}

TEST_F(FlworTest, UpdatingBindingExpressionsAreRefused)
{
  EXPECT_EQ(errorOf([&] { compile(flwor(forClause(start(), u"x", range(1, 1)->updating()), var(u"x"))); }),
            u"It is a static error for the for expression of a FLWOR expression to be an updating expression "
            u"[err:XUST0001]");
  EXPECT_EQ(errorOf([&] { compile(flwor(letClause(start(), u"x", range(1, 1)->updating()), var(u"x"))); }),
            u"It is a static error for the let expression of a FLWOR expression to be an updating expression "
            u"[err:XUST0001]");
}

TEST_F(FlworTest, AnErrorInTypingClosesTheClauseScopes)
{
  // for $x in 1 let $y := 2 return for $z in <updating> return $z: the
  // inner clause fails while the scopes of $x and $y are open.
  ASTNode *inner = flwor(forClause(start(), u"z", range(1, 1)->updating()), var(u"z"));
  ASTNode *outer = flwor(letClause(forClause(start(), u"x", range(1, 1)), u"y", range(2, 2)), inner);
  EXPECT_NE(errorOf([&] { compile(outer); }), u"<no error>");
  VariableTypeStore *store = ctx->getVariableTypeStore();
  EXPECT_EQ(store->getVar(nullptr, u"x"), nullptr);
  EXPECT_EQ(store->getVar(nullptr, u"y"), nullptr);
  // The store is usable as before: a scope opens and closes at the top.
  EXPECT_EQ(eval(compile(flwor(forClause(start(), u"x", range(1, 2)), var(u"x")))), u"1,2");
}

TEST_F(FlworTest, StreamsShadowAndOutliveTheirTuples)
{
  // for $v in (1, 2) let $v := "inner" return $v: the let hides the for
  // variable, and so it may not move above it.
  ASTNode *q = compile(flwor(letClause(forClause(start(), u"v", range(1, 2)), u"v", str(u"inner")), var(u"v")));
  EXPECT_EQ(eval(q), u"inner,inner");
  // let $v := 1 let $w := 2 let $v := 3 return $v: nor above a let of its name.
  ASTNode *lets = compile(flwor(letClause(letClause(letClause(forClause(start(), u"o", range(1, 1)), u"v", integer(1)),
                                                    u"w", integer(2)), u"v", integer(3)),
                                var(u"v")));
  EXPECT_EQ(eval(lets), u"3");

  ForTuple *f = forClause(start(), u"x", range(1, 2));
  compile(flwor(f, var(u"x")));
  TupleResult::Ptr stream = f->createResult(ctx.get());
  ASSERT_TRUE(stream->next(ctx.get()));
  Result old = stream->getVar(nullptr, u"x");
  ASSERT_TRUE(stream->next(ctx.get()));
  EXPECT_EQ(text(old->next(ctx.get())), u"1");
  EXPECT_EQ(text(stream->getVar(nullptr, u"x")->next(ctx.get())), u"2");
  EXPECT_FALSE(stream->next(ctx.get()));
  EXPECT_FALSE(stream->next(ctx.get()));

  // An error inside a clause leaves the variable store as it was.
  const VariableStore *before = ctx->getVariableStore();
  ASTNode *bad = compile(flwor(forClause(start(), u"x", range(1, 1)->failing()), var(u"x")));
  EXPECT_NE(errorOf([&] { eval(bad); }), u"<no error>");
  EXPECT_EQ(ctx->getVariableStore(), before);
}

// Counts text events.
class TextCounter : public EventHandler
{
public:
  std::u16string atoms;
  void startDocumentEvent(const XMLCh *, const XMLCh *) override {}
  void endDocumentEvent() override {}
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *) override {}
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) override {}
  void piEvent(const XMLCh *, const XMLCh *) override {}
  void textEvent(const XMLCh *, unsigned int) override {}
  void textEvent(const XMLCh *) override {}
  void commentEvent(const XMLCh *) override {}
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *,
                      const XMLCh *) override {}
  void namespaceEvent(const XMLCh *, const XMLCh *) override {}
  void atomicItemEvent(AnyAtomicType::AtomicObjectType, const XMLCh *value, const XMLCh *, const XMLCh *) override
  {
    atoms += value;
    atoms += u";";
  }
  void endEvent() override {}
};

TEST_F(FlworTest, EventsAndUpdatesGoTupleByTuple)
{
  ASTNode *q = compile(flwor(forClause(start(), u"x", strings({u"a", u"b", u"c"})),
                             new(mm) XQIf(var(u"x"), str(u"t"), str(u"f"), mm)));
  TextCounter events;
  q->generateAndTailCall(&events, ctx.get(), false, false);
  EXPECT_EQ(events.atoms, u"t;t;t;");
  EXPECT_TRUE(q->createUpdateList(ctx.get()).empty());
}

TEST_F(FlworTest, CopiesEvaluateAlikeAndKeepTheirBounds)
{
  ASTNode *q = compile(flwor(forClause(forClause(start(), u"a", strings({u"1", u"2"})), u"b", strings({u"x", u"y"}), u"p"),
                             seq({var(u"b"), var(u"p")})));
  ASTNode *copy = q->copy(ctx.get());
  TupleNode *orig = static_cast<XQReturn *>(q)->getParent(), *dup = static_cast<XQReturn *>(copy)->getParent();
  EXPECT_NE(orig, dup);
  EXPECT_EQ(dup->getMin(), orig->getMin());
  EXPECT_EQ(dup->getParent()->getMax(), orig->getParent()->getMax());
  EXPECT_EQ(typeOf(copy), typeOf(q));
  EXPECT_EQ(copy->getLine(), q->getLine());
  copy->release();
  EXPECT_EQ(eval(q), u"x,1,y,2,x,1,y,2");
}

TEST_F(FlworTest, QuantifiersStopAtTheDecidingTuple)
{
  const struct
  {
    const char *what;
    XQQuantified::Type type;
    int bindings;
    bool condition;
    const char16_t *answer;
    int evaluations;
  } cases[] = {
    {"some over empty", XQQuantified::SOME, 0, true, u"false", 0},
    {"every over empty", XQQuantified::EVERY, 0, false, u"true", 0},
    {"some, true at once", XQQuantified::SOME, 3, true, u"true", 1},
    {"some, never true", XQQuantified::SOME, 3, false, u"false", 3},
    {"every, false at once", XQQuantified::EVERY, 3, false, u"false", 1},
    {"every, always true", XQQuantified::EVERY, 3, true, u"true", 3},
  };
  for(const auto &c : cases) {
    TestExpr *cond = c.condition ? range(1, 1) : range(1, 0);
    ASTNode *q = compile(new(mm) XQQuantified(c.type, forClause(start(), u"x", range(1, c.bindings)), cond, mm));
    EXPECT_EQ(typeOf(q), u"xs:boolean");
    EXPECT_EQ(eval(q), c.answer) << c.what;
    EXPECT_EQ(cond->evaluations(), c.evaluations) << c.what;
  }
}

TEST_F(FlworTest, EveryStopsAtTheFirstFalseCondition)
{
  // every $x in (1, 2, 3) satisfies $x[...]: the condition is a sequence
  // of the variable and a counter; it is false when $x's item is the empty
  // string, which only the second string is.
  ForTuple *f = forClause(start(), u"x", strings({u"a", u"", u"c"}));
  TestExpr *counter = range(1, 0);
  ASTNode *cond = seq({counter, var(u"x")});
  ASTNode *q = compile(new(mm) XQQuantified(XQQuantified::EVERY, f, cond, mm));
  EXPECT_EQ(eval(q), u"false");
  EXPECT_EQ(counter->evaluations(), 2);

  ForTuple *g = forClause(start(), u"x", strings({u"", u"b", u""}));
  TestExpr *counter2 = range(1, 0);
  ASTNode *some = compile(new(mm) XQQuantified(XQQuantified::SOME, g, seq({counter2, var(u"x")}), mm));
  EXPECT_EQ(eval(some), u"true");
  EXPECT_EQ(counter2->evaluations(), 2);

  // Two bindings iterate like nested for clauses, in the order written.
  ForTuple *a = forClause(start(), u"a", strings({u"p", u"q"}));
  ForTuple *b = forClause(a, u"b", seq({var(u"a"), str(u"")}));
  TestExpr *counter3 = range(1, 0);
  ASTNode *nested = compile(new(mm) XQQuantified(XQQuantified::EVERY, b, seq({counter3, var(u"b")}), mm));
  EXPECT_EQ(eval(nested), u"false");
  EXPECT_EQ(counter3->evaluations(), 2);  // ("p", "p"), then ("p", "") decides
}

} // namespace
