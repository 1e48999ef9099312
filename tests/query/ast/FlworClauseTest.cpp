// Where and order-by clauses built by hand: empty and NaN keys at either
// end, stable ties, several keys, the variables visible after sorting, and
// where-splitting and hoisting, which must leave results unchanged while an
// independent conjunct runs once per tuple of the clause above.
#include "AstTestSupport.hpp"

#include <map>

#include "ast/OrderByTuple.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQOperator.hpp"
#include "context/DynamicContext.hpp"
#include "context/VariableStore.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "ast/And.hpp"
#include "runtime/ResultImpl.hpp"

using namespace asttest;

namespace {

typedef std::map<int, Item::Ptr> KeyTable;

// A key per value of a variable: yields keys[$var], nothing when the entry
// is empty, and counts evaluations. The table belongs to the fixture: nodes
// are given back without running their destructors.
class KeyExpr : public TestLeaf
{
public:
  KeyExpr(const KeyTable *keys, const XMLCh *var, XPath2MemoryManager *mm) : TestLeaf(mm), keys_(keys), var_(var)
  {
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    src_.getStaticType() = StaticType(StaticType::ANY_ATOMIC_TYPE, 0, 1);
    src_.variableUsed(0, var_);
    return this;
  }
  Result createResult(DynamicContext *context, int) const override
  {
    ++evaluations;
    Item::Ptr i = context->getVariableStore()->getVar(0, var_)->next(context);
    int index = std::stoi(narrow(i->asString(context)));
    auto found = keys_->find(index);
    return found == keys_->end() ? Result(Item::Ptr()) : Result(found->second);
  }
  mutable int evaluations = 0;

private:
  const KeyTable *keys_;
  const XMLCh *var_;
};

// An "and" of its operands, each wrapped in its effective boolean value, as
// the operator does it.
class TestAnd : public XQOperator
{
public:
  TestAnd(const VectorOfASTNode &args, XPath2MemoryManager *mm) : XQOperator(And::name, args, mm) {}
  ASTNode *staticResolution(StaticContext *context) override
  {
    for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
      *i = new(getMemoryManager()) XQEffectiveBooleanValue(*i, getMemoryManager());
      *i = (*i)->staticResolution(context);
    }
    return this;
  }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    for(ASTNode *a : args_) src_.add(a->getStaticAnalysis());
    src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE);
    return this;
  }
  Result createResult(DynamicContext *context, int) const override
  {
    bool all = true;
    for(ASTNode *a : args_) {
      Item::Ptr b = a->createResult(context, 0)->next(context);
      all = all && std::u16string(b->asString(context)) == u"true";
    }
    return Result(context->getItemFactory()->createBoolean(all, context));
  }
};

class FlworClauseTest : public AstTest
{
protected:
  Item::Ptr atom(const XMLCh *type, const XMLCh *text)
  {
    return ctx->getItemFactory()->createDerivedFromAtomicType(XS, type, text, ctx.get());
  }
  Item::Ptr num(int n)
  {
    std::u16string text;
    for(char c : std::to_string(n)) text += static_cast<char16_t>(c);
    return atom(u"integer", text.c_str());
  }
  KeyExpr *keys(KeyTable table, const XMLCh *var = u"i")
  {
    tables_.emplace_back(new KeyTable(std::move(table)));
    return new(mm) KeyExpr(tables_.back().get(), mm->getPooledString(var), mm);
  }
  void TearDown() override
  {
    tables_.clear();
    AstTest::TearDown();
  }
  std::vector<std::unique_ptr<KeyTable>> tables_;
  // for $i in 1 to n order by <key> return $i
  std::u16string sorted(int n, ASTNode *key, int modifiers)
  {
    ForTuple *f = forClause(start(), u"i", range(1, n));
    OrderByTuple *o = new(mm) OrderByTuple(f, key, modifiers, ctx->getDefaultCollation(nullptr), mm);
    return eval(compile(flwor(o, var(u"i"))));
  }
  ASTNode *conjunction(std::initializer_list<ASTNode *> operands)
  {
    VectorOfASTNode args{VectorOfASTNode::allocator_type(mm)};
    for(ASTNode *o : operands) args.push_back(o);
    return new(mm) TestAnd(args, mm);
  }
};

TEST_F(FlworClauseTest, EmptyAndNaNKeysSortAtTheChosenEnd)
{
  // Keys 3, (), NaN, 1 for $i = 1..4.
  struct Case
  {
    const char *what;
    int modifiers;
    const char16_t *order;
  } cases[] = {
    {"ascending, empty least", OrderByTuple::EMPTY_LEAST, u"2,3,4,1"},
    {"ascending, empty greatest", OrderByTuple::EMPTY_GREATEST, u"4,1,2,3"},
    {"descending, empty greatest", OrderByTuple::DESCENDING, u"2,3,1,4"},
    {"descending, empty least", OrderByTuple::DESCENDING | OrderByTuple::EMPTY_LEAST, u"1,4,2,3"},
    {"unstable is still ordered", OrderByTuple::UNSTABLE | OrderByTuple::EMPTY_LEAST, u"2,3,4,1"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KeyExpr *key = keys({{1, atom(u"integer", u"3")}, {3, atom(u"double", u"NaN")}, {4, atom(u"integer", u"1")}});
    EXPECT_EQ(sorted(4, key, c.modifiers), c.order);
    EXPECT_EQ(key->evaluations, 4);
  }
}

TEST_F(FlworClauseTest, TiesKeepTheirInputOrder)
{
  // 200 tuples keyed on parity: enough ties that an unstable sort shows.
  // Ascending, the even positions in input order, then the odd ones;
  // descending, the odd ones first, each group still in input order.
  const int n = 200;
  std::map<int, Item::Ptr> table;
  std::u16string odd, even;
  for(int i = 1; i <= n; ++i) {
    table[i] = num(i % 2);
    std::u16string &group = i % 2 != 0 ? odd : even;
    for(char ch : std::to_string(i) + ",") group += static_cast<char16_t>(ch);
  }
  auto list = [](std::u16string text) { return text.substr(0, text.size() - 1); };
  EXPECT_EQ(sorted(n, keys(table), 0), list(even + odd));
  EXPECT_EQ(sorted(n, keys(table), OrderByTuple::DESCENDING), list(odd + even));
}

TEST_F(FlworClauseTest, SeveralKeysSortByTheFirstWrittenThenTheNext)
{
  // order by $k1, $k2: the clause of the first key is last in the chain.
  std::map<int, Item::Ptr> first, second;
  const int k1[] = {2, 1, 2, 1};
  const int k2[] = {1, 2, 0, 1};
  for(int i = 0; i < 4; ++i) {
    first[i + 1] = num(k1[i]);
    second[i + 1] = num(k2[i]);
  }
  ForTuple *f = forClause(start(), u"i", range(1, 4));
  Collation *collation = ctx->getDefaultCollation(nullptr);
  OrderByTuple *bySecond = new(mm) OrderByTuple(f, keys(second), 0, collation, mm);
  OrderByTuple *byFirst = new(mm) OrderByTuple(bySecond, keys(first), 0, collation, mm);
  EXPECT_EQ(eval(compile(flwor(byFirst, var(u"i")))), u"4,2,3,1");
}

TEST_F(FlworClauseTest, EmptyParentEvaluatesNoKeyAndMixedKeysFail)
{
  KeyExpr *key = keys({});
  TestExpr *none = range(1, 0);
  ForTuple *f = forClause(start(), u"i", none);
  OrderByTuple *o = new(mm) OrderByTuple(f, key, 0, ctx->getDefaultCollation(nullptr), mm);
  EXPECT_EQ(eval(compile(flwor(o, var(u"i")))), u"");
  EXPECT_EQ(key->evaluations, 0);

  KeyExpr *mixed = keys({{1, atom(u"integer", u"1")}, {2, atom(u"string", u"a")}});
  std::u16string err = errorOf([&] { sorted(2, mixed, 0); });
  EXPECT_NE(err.find(u"[err:XPTY0004]"), std::u16string::npos) << narrow(err);
}

TEST_F(FlworClauseTest, OnlyVariablesUsedLaterAreKeptAfterSorting)
{
  // for $i in 1 to 2 let $j := $i order by key($j) return $i: after the
  // sort only $i is copied per tuple; $j is not visible any more.
  ForTuple *f = forClause(start(), u"i", range(1, 2));
  LetTuple *l = letClause(f, u"j", var(u"i"));
  OrderByTuple *o = new(mm) OrderByTuple(l, keys({{1, num(2)}, {2, num(1)}}, u"j"), 0,
                                         ctx->getDefaultCollation(nullptr), mm);
  ASTNode *q = compile(flwor(o, var(u"i")));
  EXPECT_EQ(eval(q), u"2,1");
  EXPECT_EQ(static_cast<XQReturn *>(q)->getParent(), o);
  EXPECT_TRUE(o->getUsedSRC().isVariableUsed(0, mm->getPooledString(u"i")));
  EXPECT_FALSE(o->getUsedSRC().isVariableUsed(0, mm->getPooledString(u"j")));
}

// A key that reads no variable of the clauses above moves above them and is
// computed once per tuple of what remains.
TEST_F(FlworClauseTest, IndependentKeyMovesAboveTheFor)
{
  ForTuple *outer = forClause(start(), u"o", range(1, 2));
  ForTuple *inner = forClause(outer, u"i", range(1, 3));
  KeyExpr *key = keys({{1, num(2)}, {2, num(1)}}, u"o");
  OrderByTuple *o = new(mm) OrderByTuple(inner, key, 0, ctx->getDefaultCollation(nullptr), mm);
  ASTNode *q = compile(flwor(o, seq({var(u"o"), var(u"i")})));
  EXPECT_EQ(eval(q), u"2,1,2,2,2,3,1,1,1,2,1,3");
  EXPECT_EQ(key->evaluations, 2);
}

TEST_F(FlworClauseTest, WhereSplittingAndHoistingKeepResults)
{
  // for $o in 1 to 3 for $i in 1 to 4 where A and B and C return ($o, $i),
  // A reading $i, B reading nothing, C reading $o.
  auto build = [&](KeyExpr *&a, TestExpr *&b, KeyExpr *&c) {
    Item::Ptr t = atom(u"boolean", u"true"), f = atom(u"boolean", u"false");
    a = keys({{1, t}, {2, f}, {3, t}, {4, t}}, u"i");
    b = range(1, 1);  // always true, independent of both variables
    c = keys({{1, t}, {2, t}, {3, f}}, u"o");
    ForTuple *outer = forClause(start(), u"o", range(1, 3));
    ForTuple *inner = forClause(outer, u"i", range(1, 4));
    WhereTuple *w = new(mm) WhereTuple(inner, conjunction({a, b, c}), mm);
    return flwor(w, seq({var(u"o"), var(u"i")}));
  };
  KeyExpr *a1, *c1, *a2, *c2;
  TestExpr *b1, *b2;
  ASTNode *resolvedOnly = build(a1, b1, c1)->staticResolution(ctx.get());
  ASTNode *typed = compile(build(a2, b2, c2));

  const std::u16string expected = u"1,1,1,3,1,4,2,1,2,3,2,4";
  EXPECT_EQ(eval(typed), expected);

  // Every conjunct is its own clause now, and the ones that do not read $i
  // stand above the inner for: B runs once, C once per $o.
  EXPECT_EQ(b2->evaluations(), 1);
  EXPECT_EQ(c2->evaluations, 3);
  EXPECT_EQ(a2->evaluations, 8);
  TupleNode *last = static_cast<XQReturn *>(typed)->getParent();
  EXPECT_EQ(last->getType(), TupleNode::WHERE);
  EXPECT_EQ(last->getParent()->getType(), TupleNode::FOR);
  (void)resolvedOnly;
}

} // namespace
