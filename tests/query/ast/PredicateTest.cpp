// Predicates over test sequences and the in-test document model: the
// choice of filter, how much of the input each reads, positions beyond 32
// bits, the effective-boolean-value errors, last(), and positions that
// restart per context node in paths.
#include "PathTestSupport.hpp"

#include "ast/XQNav.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQStep.hpp"
#include "items/ATDecimalOrDerived.hpp"

using namespace asttest;

namespace {

class PredicateTest : public PathTest
{
protected:
  XQPredicate *filter(ASTNode *expr, ASTNode *pred) { return new(mm) XQPredicate(expr, pred, mm); }
  ASTNode *dbl(const XMLCh *lexical)
  {
    return new(mm) XQLiteral(XS, u"double", mm->getPooledString(lexical), AnyAtomicType::DOUBLE, mm);
  }
  // A number computed at run time, of the given static type.
  FnExpr *number(const char *value, const StaticType &type)
  {
    std::string v(value);
    return fn([v](DynamicContext *c) -> Item::Ptr { return c->getItemFactory()->createInteger(MAPM(v.c_str()), c); },
              type);
  }
};

TEST_F(PredicateTest, NumericPredicateReadsOnlyUpToItsPosition)
{
  TestExpr *five = range(1, 5);
  ASTNode *q = compile(filter(five, integer(3)));
  EXPECT_EQ(eval(q), u"3");
  EXPECT_EQ(five->pulled(), 3);

  EXPECT_EQ(eval(compile(filter(range(1, 2), integer(3)))), u"");

  // No position is 2.5, 0 or NaN, and nothing need be read to know it.
  for(ASTNode *p : {dbl(u"2.5"), integer(0), dbl(u"NaN"), dbl(u"INF")}) {
    TestExpr *e = range(1, 5);
    EXPECT_EQ(eval(compile(filter(e, p))), u"");
    EXPECT_EQ(e->pulled(), 0);
  }
}

TEST_F(PredicateTest, PositionsAreNotTruncatedTo32Bits)
{
  // 2^32 + 1 would be position 1 if cut to 32 bits.
  const StaticType one(StaticType::DECIMAL_TYPE, 1, 1);
  EXPECT_EQ(eval(compile(filter(range(1, 3), number("4294967297", one)))), u"");
  // The same through the general filter, whose predicate may be anything.
  const StaticType any(StaticType::ANY_ATOMIC_TYPE, 0, 1);
  EXPECT_EQ(eval(compile(filter(range(1, 3), number("4294967297", any)))), u"");
  EXPECT_EQ(eval(compile(filter(range(1, 3), number("2", any)))), u"2");
}

TEST_F(PredicateTest, SeveralItemsHaveNoEffectiveBooleanValue)
{
  const std::u16string forg = u"Effective Boolean Value cannot be extracted from this type [err:FORG0006]";
  TestExpr *e = range(1, 3);
  EXPECT_EQ(errorOf([&] { eval(compile(filter(e, seq({integer(1), integer(2)})))); }), forg);

  // Typed as one number, two at run time: the error comes before any item.
  TestExpr *numbers = range(1, 2);
  numbers->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, 1);
  TestExpr *input = range(1, 3);
  EXPECT_EQ(errorOf([&] { eval(compile(filter(input, numbers))); }), forg);
  EXPECT_EQ(input->pulled(), 0);
}

TEST_F(PredicateTest, FocusFreeBooleanIsEvaluatedOnce)
{
  ItemFactory *f = ctx->getItemFactory();
  for(bool value : {true, false}) {
    FnExpr *b = fn([f, value](DynamicContext *c) -> Item::Ptr { return f->createBoolean(value, c); },
                   StaticType(StaticType::BOOLEAN_TYPE, 1, 1));
    TestExpr *e = range(1, 4);
    EXPECT_EQ(eval(compile(filter(e, b))), value ? u"1,2,3,4" : u"");
    EXPECT_EQ(b->evaluations(), 1);
    EXPECT_EQ(e->pulled(), value ? 4 : 1);
  }
  // position() = 2 is evaluated per item.
  FnExpr *second = fn([f](DynamicContext *c) -> Item::Ptr { return f->createBoolean(c->getContextPosition() == 2, c); },
                      StaticType(StaticType::BOOLEAN_TYPE, 1, 1));
  second->usesFocus(false, true, false);
  EXPECT_EQ(eval(compile(filter(range(1, 4), second))), u"2");
  EXPECT_EQ(second->evaluations(), 4);
}

TEST_F(PredicateTest, LastAloneReadsTheWholeInput)
{
  ItemFactory *f = ctx->getItemFactory();
  FnExpr *last = fn([f](DynamicContext *c) -> Item::Ptr { return f->createInteger(static_cast<int>(c->getContextSize()), c); },
                    StaticType(StaticType::DECIMAL_TYPE, 1, 1));
  last->usesFocus(false, false, true);
  TestExpr *e = range(1, 5);
  EXPECT_EQ(eval(compile(filter(e, last))), u"5");
  EXPECT_EQ(e->pulled(), 5);
  EXPECT_EQ(last->evaluations(), 1);

  TestExpr *first = range(1, 5);
  EXPECT_EQ(eval(compile(filter(first, integer(1)))), u"1");
  EXPECT_EQ(first->pulled(), 1);
}

TEST_F(PredicateTest, AnyAtomicPredicateSelectsByNumberOrTruth)
{
  ItemFactory *f = ctx->getItemFactory();
  // Per position: "yes" (true), 2 (its own position), 1 (a number, true
  // as a boolean but not the position) and "" (false).
  FnExpr *mixed = fn([f](DynamicContext *c) -> Item::Ptr {
                       switch(c->getContextPosition()) {
                       case 1: return f->createString(u"yes", c);
                       case 2: return f->createInteger(2, c);
                       case 3: return f->createInteger(1, c);
                       default: return f->createString(u"", c);
                       }
                     },
                     StaticType(StaticType::ANY_ATOMIC_TYPE, 1, 1));
  mixed->usesFocus(false, true, false);
  EXPECT_EQ(eval(compile(filter(range(1, 4), mixed))), u"1,2");
}

TEST_F(PredicateTest, PositionsCountPerContextNodeAndNearestFirstOnReverseAxes)
{
  // <x><a><x/><y/><x><z/></x></a></x><b><q/><x/></b>
  TreeNode::Ptr keep = new TreeNode(Node::document_string, u"doc", 0);
  TreeNode *doc = const_cast<TreeNode *>(static_cast<const TreeNode *>(keep.get()));
  TreeNode *a = doc->element(u"x")->element(u"a");
  TreeNode *firstOfA = a->element(u"x");
  a->element(u"y");
  TreeNode *inner = a->element(u"x");
  TreeNode *leaf = inner->element(u"z");
  TreeNode *b = doc->element(u"b");
  b->element(u"q");
  TreeNode *onlyOfB = b->element(u"x");
  doc->number();
  ctx->setContextItemType(StaticType(StaticType::ELEMENT_TYPE, 1, 1));

  // ancestor::x[1]: the nearest.
  ASTNode *nearest = compile(filter(step(XQStep::ANCESTOR, u"x"), integer(1)));
  ctx->setContextItem(Node::Ptr(leaf));
  EXPECT_EQ(nearest->createResult(dc())->next(dc()).get(), static_cast<const Item *>(inner));

  // descendant::*/child::x[1]: the first x of each parent, not of all.
  XQNav *nav = new(mm) XQNav(mm);
  nav->addStep(step(XQStep::DESCENDANT));
  nav->addStep(filter(step(XQStep::CHILD, u"x"), integer(1)));
  ASTNode *q = compile(nav);
  ctx->setContextItem(Node::Ptr(doc));
  Result all = q->createResult(dc());
  std::vector<const Item *> seen;
  for(Item::Ptr i = all->next(dc()); i.notNull(); i = all->next(dc())) seen.push_back(i.get());
  EXPECT_EQ(seen, (std::vector<const Item *>{firstOfA, onlyOfB}));
}

} // namespace
