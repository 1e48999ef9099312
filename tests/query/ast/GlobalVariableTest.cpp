// Global variables: external values supplied, missing or of the wrong type,
// stylesheet parameters converted by the function conversion rules, and an
// initialising expression evaluated exactly once per run.
#include "AstTestSupport.hpp"

#include "ast/XQGlobalVariable.hpp"
#include "context/DynamicContext.hpp"
#include "context/VariableStore.hpp"
#include "context/VariableTypeStore.hpp"
#include "schema/SequenceType.hpp"

using namespace asttest;

namespace {

// Runs global variable declarations through static resolution, static typing and execution, then
// compares what the variable store holds as text. A test declares a variable, may supply a value
// for it, executes it and reads it back, in that order, because execution is what binds the value.
// All steps share the fixture's context, so each variable within a test has its own name, in no
// namespace.
class GlobalVariableTest : public AstTest
{
protected:
  SequenceType *type(const XMLCh *name, SequenceType::OccurrenceIndicator occ = SequenceType::EXACTLY_ONE)
  {
    return new(mm) SequenceType(XS, mm->getPooledString(name), occ, mm);
  }
  // A null `st` means no declared type, and a null `value` makes the variable external. Both
  // static passes run here, so an error they raise surfaces at the declaration and not at
  // `execute`.
  XQGlobalVariable *declare(const XMLCh *name, SequenceType *st, ASTNode *value, bool isParam = false)
  {
    XQGlobalVariable *g = new(mm) XQGlobalVariable(name, st, value, mm, isParam);
    g->staticResolution(ctx.get());
    g->staticTyping(ctx.get(), nullptr);
    return g;
  }
  // Gives each item as value:type, joined by commas, so 1 and 2 read as "1:integer,2:integer". An
  // empty sequence gives an empty string, which stays distinct from the marker for a name with no
  // binding.
  std::u16string stored(const XMLCh *name)
  {
    Result r = ctx->getGlobalVariableStore()->getVar(0, mm->getPooledString(name));
    if(r.isNull()) return u"<unbound>";
    std::u16string out;
    for(Item::Ptr i = r->next(ctx.get()); i.notNull(); i = r->next(ctx.get())) {
      if(!out.empty()) out += u",";
      out += text(i);
      out += u":";
      out += i->getTypeName();
    }
    return out;
  }
  void supply(const XMLCh *name, std::initializer_list<Item::Ptr> items)
  {
    Sequence s(mm);
    for(const Item::Ptr &i : items) s.addItem(i);
    ctx->setExternalVariable(static_cast<const XMLCh *>(0), mm->getPooledString(name), s);
  }
  Item::Ptr atom(const XMLCh *typeName, const XMLCh *value)
  {
    return ctx->getItemFactory()->createDerivedFromAtomicType(XS, typeName, value, ctx.get());
  }
};

TEST_F(GlobalVariableTest, ExternalVariables)
{
  std::u16string function;
  XQGlobalVariable *missing = declare(u"x", type(u"integer"), nullptr);
  EXPECT_EQ(errorOf([&] { missing->execute(ctx.get()); }, &function),
            u"A value for the external variable x has not been provided [err:XPTY0002]");
  EXPECT_EQ(function, u"XQGlobalVariable::execute");

  XQGlobalVariable *typed = declare(u"y", type(u"integer"), nullptr);
  // This variable is not a parameter, so the string is checked against xs:integer and never
  // converted.
  supply(u"y", {atom(u"string", u"s")});
  EXPECT_EQ(errorOf([&] { typed->execute(ctx.get()); }),
            u"The value for the global variable y does not match the declared type: Sequence does not match type "
            u"xs:integer - found item of type {http://www.w3.org/2001/XMLSchema}string [err:XPTY0004]");

  // A value of the right type is kept as it is: no conversion.
  XQGlobalVariable *kept = declare(u"z", type(u"decimal"), nullptr);
  // xs:integer is derived from xs:decimal, so 4 matches; the stored type name stays integer.
  supply(u"z", {atom(u"integer", u"4")});
  kept->execute(ctx.get());
  EXPECT_EQ(stored(u"z"), u"4:integer");

  // Without a declared type the static type is any sequence.
  XQGlobalVariable *untyped = declare(u"w", nullptr, nullptr);
  EXPECT_EQ(print(untyped->getStaticAnalysis().getStaticType()), u"item()*");
}

TEST_F(GlobalVariableTest, ParametersAreConvertedOrFallBack)
{
  XQGlobalVariable *p = declare(u"p", type(u"integer"), integer(9), true);
  // The untyped "2" is converted to the declared xs:integer, and the default 9 is not used.
  supply(u"p", {atom(u"untypedAtomic", u"2")});
  p->execute(ctx.get());
  EXPECT_EQ(stored(u"p"), u"2:integer");

  // No value supplied: the default expression is used.
  XQGlobalVariable *q = declare(u"q", type(u"integer"), integer(9), true);
  q->execute(ctx.get());
  EXPECT_EQ(stored(u"q"), u"9:integer");
  // A parameter that is not required has its declared type statically.
  q->setRequired(false);
  // Typing ran once inside `declare`, before the flag changed, so it has to run again to show the
  // effect.
  q->staticTyping(ctx.get(), nullptr);
  EXPECT_EQ(print(q->getStaticAnalysis().getStaticType()), u"xs:decimal");
}

TEST_F(GlobalVariableTest, InitialiserRunsOncePerRunAndIgnoresSuppliedValues)
{
  TestExpr *init = range(1, 3);
  XQGlobalVariable *g = declare(u"g", nullptr, init);
  // The variable has an initialiser and is not a parameter, so this value must not replace 1, 2,
  // 3.
  supply(u"g", {atom(u"string", u"ignored")});
  g->execute(ctx.get());
  EXPECT_EQ(stored(u"g"), u"1:integer,2:integer,3:integer");
  // The second read must give the whole sequence again without evaluating the initialiser a second
  // time, which the count below confirms.
  EXPECT_EQ(stored(u"g"), u"1:integer,2:integer,3:integer");
  EXPECT_EQ(init->evaluations(), 1);

  // The declaration is known to static typing under its name, in no
  // namespace.
  const StaticAnalysis *declared = ctx->getVariableTypeStore()->getGlobalVar(0, mm->getPooledString(u"g"));
  ASSERT_NE(declared, nullptr);
  EXPECT_EQ(print(declared->getStaticType()), u"xs:decimal{3,3}");
}

TEST_F(GlobalVariableTest, WrongComputedValueIsReportedAgainstTheDeclaredType)
{
  TestExpr *two = range(1, 2);
  // Widened to any number of decimals, so that static typing in `declare` lets the expression pass
  // and the two items are found only by `execute`.
  two->preset().getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
  XQGlobalVariable *g = declare(u"g", type(u"integer", SequenceType::ZERO_OR_ONE), two);
  std::u16string err = errorOf([&] { g->execute(ctx.get()); });
  // Finding the prefix at position 0 is a starts-with test; the rest of the message is left open.
  EXPECT_EQ(err.rfind(u"The value for the global variable g does not match the declared type: ", 0), 0u)
    << narrow(err);
}

} // namespace
