// Effective boolean value, conditionals and variable references.
#include "AstTestSupport.hpp"

#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQIf.hpp"
#include "context/VariableTypeStore.hpp"
#include "items/FunctionRef.hpp"
#include "../support/Fakes.hpp"

using namespace asttest;

namespace {

// Checks boolean values, conditionals and variable references, at compile time through static
// types and at run time through the items pulled. ItemsExpr feeds chosen items to the operator
// under test and counts the pulls, while TestExpr supplies chosen static types and flags. The
// sequences behind ItemsExpr are held by the fixture, since the expressions only refer to them.
// errorOf turns a thrown error into text, so a table can hold answers and messages in one column.
const char16_t *const kForg0006 = u"Effective Boolean Value cannot be extracted from this type [err:FORG0006]";

// A leaf that yields the items it was given, counting how many were pulled.
class ItemsExpr : public TestLeaf
{
public:
  // Keeps a reference to the sequence and no copy, so the sequence must outlive the node and its
  // readers; keep() provides one that does.
  ItemsExpr(const Sequence &items, XPath2MemoryManager *mm) : TestLeaf(mm), items_(items) {}
  ASTNode *staticResolution(StaticContext *) override { return this; }
  // Leaves src_ as construction left it, so the given items have no influence on the static type.
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
  Result createResult(DynamicContext *, int) const override { return new Reader(this); }
  mutable int pulled = 0;

private:
  class Reader : public ResultImpl
  {
  public:
    Reader(const ItemsExpr *e) : ResultImpl(e), e_(e) {}
    Item::Ptr next(DynamicContext *) override
    {
      // Once the index reaches the length, further calls return null again and leave the count
      // alone.
      if(i_ >= e_->items_.getLength()) return 0;
      ++e_->pulled;
      return e_->items_.item(i_++);
    }

  private:
    const ItemsExpr *e_;
    size_t i_ = 0;
  };
  const Sequence &items_;
};

class ConditionTest : public AstTest
{
protected:
  Item::Ptr atom(const XMLCh *type, const XMLCh *text)
  {
    return ctx->getItemFactory()->createDerivedFromAtomicType(XS, type, text, ctx.get());
  }
  // The counter gives each node made in one test a different second argument, starting at 1.
  Item::Ptr node() { return new fakes::FlatNode(1, ++nodes_, u"n"); }

  // The EBV node's answer, or the error text.
  // The sequences live in the context's memory: free them before it goes.
  void TearDown() override
  {
    kept_.clear();
    AstTest::TearDown();
  }

  // A sequence that lives as long as the test.
  Sequence &keep(const std::vector<Item::Ptr> &items)
  {
    // The vector owns pointers, so a returned reference stays valid when later calls make kept_
    // grow.
    kept_.emplace_back(new Sequence(mm));
    for(const Item::Ptr &i : items) kept_.back()->addItem(i);
    return *kept_.back();
  }

  // Evaluates the operator without compiling it, so static typing cannot reject the operand first
  // and the answer comes from the items alone. The pull count is read after errorOf has caught any
  // exception, which makes it available for failing operands too.
  std::u16string ebv(std::initializer_list<Item::Ptr> items, int *pulled = nullptr)
  {
    ItemsExpr *e = new(mm) ItemsExpr(keep(items), mm);
    ASTNode *node = new(mm) XQEffectiveBooleanValue(e, mm);
    std::u16string out;
    std::u16string err = errorOf([&] { out = eval(node); });
    if(pulled != nullptr) *pulled = e->pulled;
    return err == u"<no error>" ? out : err;
  }

  int nodes_ = 0;
  std::vector<std::unique_ptr<Sequence>> kept_;
};

TEST_F(ConditionTest, EffectiveBooleanValueOfEveryKindOfOperand)
{
  // The order of items matters: a leading node decides for true whatever follows, so (node, 1) is
  // true while (1, node) is an error. Zero is false in each spelling tried, such as 0.000 and
  // -0.0, and so is NaN. Strings go by length, so one space is true. A single date or QName has no
  // boolean value at all.
  const struct
  {
    const char *what;
    std::vector<Item::Ptr> items;
    const char16_t *answer;
  } cases[] = {
    {"empty", {}, u"false"},
    {"node, integer", {node(), atom(u"integer", u"1")}, u"true"},
    {"integer, node", {atom(u"integer", u"1"), node()}, kForg0006},
    {"two integers", {atom(u"integer", u"1"), atom(u"integer", u"2")}, kForg0006},
    {"true", {atom(u"boolean", u"true")}, u"true"},
    {"false", {atom(u"boolean", u"0")}, u"false"},
    {"empty string", {atom(u"string", u"")}, u"false"},
    {"one space", {atom(u"string", u" ")}, u"true"},
    {"empty untypedAtomic", {atom(u"untypedAtomic", u"")}, u"false"},
    {"empty anyURI", {atom(u"anyURI", u"")}, u"false"},
    {"derived string", {atom(u"token", u"t")}, u"true"},
    {"double NaN", {atom(u"double", u"NaN")}, u"false"},
    {"double 0.0", {atom(u"double", u"0.0")}, u"false"},
    {"double -0.0", {atom(u"double", u"-0.0")}, u"false"},
    {"float INF", {atom(u"float", u"INF")}, u"true"},
    {"decimal 0.000", {atom(u"decimal", u"0.000")}, u"false"},
    {"decimal -3", {atom(u"decimal", u"-3")}, u"true"},
    {"date", {atom(u"date", u"2006-01-02")}, kForg0006},
    {"QName", {atom(u"QName", u"q")}, kForg0006},
  };
  for(const auto &c : cases) {
    // Not compiled, for the same reason as in ebv: the run-time rule is what the table describes.
    ASTNode *e = new(mm) XQEffectiveBooleanValue(new(mm) ItemsExpr(keep(c.items), mm), mm);
    std::u16string function;
    std::u16string out;
    std::u16string err = errorOf([&] { out = eval(e); }, &function);
    EXPECT_EQ(err == u"<no error>" ? out : err, c.answer) << c.what;
    // errorOf fills in the function name only when it catches something, so the name is checked
    // for failing cases alone.
    if(err != u"<no error>") {
      EXPECT_EQ(function, u"XQEffectiveBooleanValue::get") << c.what;
    }
  }
}

TEST_F(ConditionTest, EffectiveBooleanValuePullsAtMostWhatItNeeds)
{
  // With three nodes the first one settles the answer, so one pull is enough. With three strings
  // the second proves that there is more than one atomic item, so the error comes after two pulls
  // and the third string stays unread.
  int pulled = 0;
  EXPECT_EQ(ebv({node(), node(), node()}, &pulled), u"true");
  EXPECT_EQ(pulled, 1);
  EXPECT_EQ(ebv({atom(u"string", u"a"), atom(u"string", u"b"), atom(u"string", u"c")}, &pulled), kForg0006);
  EXPECT_EQ(pulled, 2);
}

// A function item with no name, arguments or result. It serves as an operand whose kind alone must
// cause the error, so the bodies do as little as the interface permits.
class NoFunction : public FunctionRef
{
public:
  const XMLCh *asString(const DynamicContext *) const override { return u"f"; }
  void generateEvents(EventHandler *, const DynamicContext *, bool, bool) const override {}
  void *getInterface(const XMLCh *) const override { return nullptr; }
  void typeToBuffer(DynamicContext *, xercesc::XMLBuffer &) const override {}
  RefCountPointer<const ATQNameOrDerived> getName(const DynamicContext *) const override { return 0; }
  size_t getNumArgs() const override { return 0; }
  Result execute(const std::vector<Result> &, DynamicContext *, const LocationInfo *) const override { return 0; }
  FunctionRef::Ptr partialApply(const Result &, unsigned int, DynamicContext *, const LocationInfo *) const override
  {
    return 0;
  }
};

TEST_F(ConditionTest, FunctionItemsHaveNoEffectiveBooleanValue)
{
  // Calling the static get directly hands over the item without an operand expression around it.
  EXPECT_EQ(errorOf([&] { XQEffectiveBooleanValue::get(new NoFunction, 0, ctx.get(), nullptr); }), kForg0006);
}

TEST_F(ConditionTest, EffectiveBooleanValueStaticChecks)
{
  // Typing may reject only what is bound to fail. (1, 2) has at least two atomic items and is
  // refused, while integer+ may turn out to hold one item and passes. node()+ passes even with a
  // minimum of two, because a leading node makes the value true.
  const struct
  {
    const char *what;
    // A function and not a finished node, so each operand is built when its own case runs.
    std::function<ASTNode *()> operand;
    const char16_t *error;
  } cases[] = {
    {"(1, 2)", [&] { return seq({integer(1), integer(2)}); }, kForg0006},
    {"integer+ passes", [&] { TestExpr *e = range(1, 2); e->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, StaticType::UNLIMITED); return e; }, u"<no error>"},
    {"node()+ passes", [&] { TestExpr *e = range(1, 2); e->preset().getStaticType() = StaticType(StaticType::NODE_TYPE, 2, StaticType::UNLIMITED); return e; }, u"<no error>"},
    {"updating", [&] { return range(1, 1)->updating(); },
     u"It is a static error to take the effective boolean value of an updating expression [err:XUST0001]"},
  };
  for(const auto &c : cases) {
    std::u16string function;
    EXPECT_EQ(errorOf([&] { compile(new(mm) XQEffectiveBooleanValue(c.operand(), mm)); }, &function), c.error)
      << c.what;
    // Wrapping the literal in a string compares the text; two bare pointers would compare
    // addresses.
    if(c.error != std::u16string(u"<no error>")) {
      EXPECT_EQ(function, u"XQEffectiveBooleanValue::staticTypingImpl");
    }
  }
  // integer+ with a second item fails only at run time.
  TestExpr *plus = range(1, 2);
  // The type has to be set before compile, because typing copies the preset into the node. The
  // range still delivers 1 and 2, so the declared type passes and the second item then fails.
  plus->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, StaticType::UNLIMITED);
  ASTNode *late = compile(new(mm) XQEffectiveBooleanValue(plus, mm));
  EXPECT_EQ(errorOf([&] { eval(late); }), kForg0006);
}

TEST_F(ConditionTest, IfChoosesOneBranchAndTypesAsTheUnion)
{
  // Would raise an error if an item were pulled from it. The zero evaluations below show more: the
  // branch not taken does not even get a result created.
  TestExpr *broken = range(1, 1)->failing();
  ASTNode *ifEmpty = compile(new(mm) XQIf(seq({}), broken, str(u"else"), mm));
  EXPECT_EQ(eval(ifEmpty), u"else");
  EXPECT_EQ(broken->evaluations(), 0);

  // One branch has exactly one decimal and the other none, so the union is zero or one, printed
  // with a question mark.
  ASTNode *typed = compile(new(mm) XQIf(range(1, 1), integer(1), seq({}), mm));
  EXPECT_EQ(typeOf(typed), u"xs:decimal?");
  EXPECT_EQ(eval(typed), u"1");
  // The test was given as a plain range; compiling the conditional wrapped it in a boolean value
  // node.
  EXPECT_EQ(static_cast<XQIf *>(typed)->getTest()->getType(), ASTNode::EFFECTIVE_BOOLEAN_VALUE);

  // Properties survive only where both branches have them.
  TestExpr *a = range(1, 1), *b = range(1, 1);
  // The first branch has two flags and the second has one of them, so the intersection leaves
  // IN_DOC_ORDER alone.
  a->preset().setProperties(StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DISJOINT);
  b->preset().setProperties(StaticAnalysis::IN_DOC_ORDER);
  EXPECT_EQ(compile(new(mm) XQIf(range(1, 1), a, b, mm))->getStaticAnalysis().getProperties(),
            static_cast<unsigned>(StaticAnalysis::IN_DOC_ORDER));
}

TEST_F(ConditionTest, IfKeepsUpdatingAndNonUpdatingBranchesApart)
{
  const char16_t *mixed = u"Mixed updating and non-updating operands [err:XUST0001]";
  // An empty sequence can stand beside an updating branch, but a literal cannot, whichever side it
  // is on.
  const struct
  {
    const char *what;
    std::function<ASTNode *()> build;
    const char16_t *error;
  } cases[] = {
    {"updating then, empty else", [&] { return new(mm) XQIf(range(1, 1), range(1, 1)->updating(), seq({}), mm); },
     u"<no error>"},
    {"updating then, literal else", [&] { return new(mm) XQIf(range(1, 1), range(1, 1)->updating(), integer(1), mm); },
     mixed},
    {"literal then, updating else", [&] { return new(mm) XQIf(range(1, 1), integer(1), range(1, 1)->updating(), mm); },
     mixed},
    // The test is wrapped in an effective boolean value, which refuses it first.
    {"updating test", [&] { return new(mm) XQIf(range(1, 1)->updating(), seq({}), seq({}), mm); },
     u"It is a static error to take the effective boolean value of an updating expression [err:XUST0001]"},
  };
  for(const auto &c : cases) {
    std::u16string function;
    EXPECT_EQ(errorOf([&] { compile(c.build()); }, &function), c.error) << c.what;
  }
}

TEST_F(ConditionTest, VariablesTakeTheirDeclarationAndReportMissingOnes)
{
  std::u16string function;
  // Nothing has been declared yet, so the lookup fails; the empty braces in the message show a
  // name without a namespace.
  EXPECT_EQ(errorOf([&] { compile(var(u"x")); }, &function), u"A variable called {}x does not exist [err:XPST0008]");
  EXPECT_EQ(function, u"XQVariable::staticTypingImpl");

  VariableTypeStore *store = ctx->getVariableTypeStore();
  StaticAnalysis later(mm), undeclared(mm), path(mm);
  later.setProperties(StaticAnalysis::DECLARED_LATER);
  undeclared.setProperties(StaticAnalysis::UNDECLARED_VAR);
  // Sets the seven low bits, so that any flag a reference drops shows up in the comparison below.
  path.setProperties(0x7F);
  path.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED);
  // Opens the scope that receives the three declarations; the removeScope call further down closes
  // it again.
  store->addLogicalBlockScope();
  store->declareVar(u"urn:g", u"late", later);
  store->declareVar(nullptr, u"gone", undeclared);
  store->declareVar(u"urn:p", u"p", path);
  // Has to come before the q:p reference is compiled, since that prefix must lead to urn:p, the
  // URI p was declared under.
  ctx->setNamespaceBinding(u"q", u"urn:p");

  EXPECT_EQ(errorOf([&] { compile(new(mm) XQVariable(u"urn:g", u"late", mm)); }),
            u"Cannot refer to global variable with name {urn:g}late because it is declared later [err:XQST0054]");
  // An entry flagged as undeclared is reported exactly like a name with no entry, as the first
  // check in this test shows.
  EXPECT_EQ(errorOf([&] { compile(var(u"gone")); }), u"A variable called {}gone does not exist [err:XPST0008]");

  // A prefixed reference finds the binding by URI, whatever prefix it used.
  ASTNode *ref = compile(new(mm) XQVariable(u"q:p", mm));
  EXPECT_EQ(typeOf(ref), u"element()*");
  // The reference keeps the declared flags except 0x04 and 0x10, so 0x7F becomes 0x6B.
  EXPECT_EQ(ref->getStaticAnalysis().getProperties(), 0x7Fu & ~0x14u);
  EXPECT_TRUE(ref->getStaticAnalysis().isVariableUsed(u"urn:p", u"p"));
  store->removeScope();

  // Without a static context typing leaves the node alone; at run time a
  // variable no store holds is empty.
  ASTNode *loose = var(u"nowhere");
  EXPECT_EQ(loose->staticTyping(nullptr, nullptr), loose);
  EXPECT_EQ(eval(loose), u"");
}

} // namespace
