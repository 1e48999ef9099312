// Literals and sequences: literals made from computed values, folding of
// numeric literals, events, sequence typing with the update rules and
// flattening, lazy evaluation with the last child as a tail, and constant
// folding limits.
#include "AstTestSupport.hpp"

#include "ast/XQQNameLiteral.hpp"
#include "events/EventHandler.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/impl/ATQNameOrDerivedImpl.hpp"
#include "../support/Fakes.hpp"

using namespace asttest;

namespace {

// Records atomic events as "text|type" and every other event as "?".
class AtomRecorder : public EventHandler
{
public:
  // Atomic and other events share one list in order of arrival, so an unexpected event shows up as
  // an extra "?" when the list is compared.
  std::vector<std::u16string> atoms;
  void other() { atoms.push_back(u"?"); }
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { other(); }
  void endDocumentEvent() override { other(); }
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *) override { other(); }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) override { other(); }
  void piEvent(const XMLCh *, const XMLCh *) override { other(); }
  void textEvent(const XMLCh *, unsigned int) override { other(); }
  void textEvent(const XMLCh *) override { other(); }
  void commentEvent(const XMLCh *) override { other(); }
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *,
                      const XMLCh *) override { other(); }
  void namespaceEvent(const XMLCh *, const XMLCh *) override { other(); }
  void endEvent() override { other(); }
  // The primitive type and the type's URI are dropped, so an integer 7 is recorded as "7|integer".
  void atomicItemEvent(AnyAtomicType::AtomicObjectType, const XMLCh *value, const XMLCh *, const XMLCh *typeName) override
  {
    atoms.push_back(std::u16string(value) + u"|" + typeName);
  }
};

class LiteralSequenceTest : public AstTest
{
protected:
  // Makes an item as a computation would, not a literal node. `text` has to be a valid lexical
  // form of the built-in type named by `type`.
  Item::Ptr make(const XMLCh *type, const XMLCh *text)
  {
    return ctx->getItemFactory()->createDerivedFromAtomicType(XS, type, text, ctx.get());
  }
};

TEST_F(LiteralSequenceTest, CreateMakesTheRightKindOfLiteral)
{
  // Finite numbers become numeric literals, while NaN, the infinities and negative zero stay plain
  // literals that keep their text. `value` is what evaluating the literal must print.
  const struct
  {
    const XMLCh *type, *text;
    ASTNode::whichType kind;
    const char16_t *value;
  } cases[] = {
    {u"integer", u"42", ASTNode::NUMERIC_LITERAL, u"42"},
    {u"decimal", u"-1.5", ASTNode::NUMERIC_LITERAL, u"-1.5"},
    {u"double", u"NaN", ASTNode::LITERAL, u"NaN"},
    {u"double", u"INF", ASTNode::LITERAL, u"INF"},
    {u"double", u"-INF", ASTNode::LITERAL, u"-INF"},
    {u"double", u"-0", ASTNode::LITERAL, u"-0"},
    {u"float", u"2.5", ASTNode::NUMERIC_LITERAL, u"2.5"},
    {u"date", u"2006-01-02", ASTNode::LITERAL, u"2006-01-02"},
    {u"string", u"abc", ASTNode::LITERAL, u"abc"},
  };
  for(const auto &c : cases) {
    ASTNode *lit = XQLiteral::create(make(c.type, c.text), ctx.get(), mm, nullptr);
    EXPECT_EQ(lit->getType(), c.kind) << narrow(c.text);
    EXPECT_EQ(eval(lit), c.value);
    // The exact type name has to survive: a float 2.5 must not come back as a decimal or a double.
    if(c.kind == ASTNode::NUMERIC_LITERAL)
      EXPECT_EQ(std::u16string(static_cast<XQNumericLiteral *>(lit)->getTypeName()), c.type);
    lit->release();
  }

  // The arguments after the type are namespace URI, prefix and local name; the checks below read
  // the first two back from the literal.
  Item::Ptr qname = new ATQNameOrDerivedImpl(XS, u"QName", u"urn:q", u"q", u"local", ctx.get());
  XQQNameLiteral *q = static_cast<XQQNameLiteral *>(XQLiteral::create(qname, ctx.get(), mm, nullptr));
  ASSERT_EQ(q->getType(), ASTNode::QNAME_LITERAL);
  EXPECT_EQ(std::u16string(q->getURI()), u"urn:q");
  EXPECT_EQ(std::u16string(q->getPrefix()), u"q");

  // A node has no atomic value to make a literal from, so creation must raise an error, here one
  // without an error code.
  Item::Ptr node = new fakes::FlatNode(1, 1, u"n");
  EXPECT_EQ(errorOf([&] { XQLiteral::create(node, ctx.get(), mm, nullptr); }),
            u"Cannot create an ASTNode literal for a non atomic item");

  // The boolean overload takes no item and no context; the value is kept as the text "true".
  XQLiteral *t = static_cast<XQLiteral *>(XQLiteral::create(true, mm, nullptr));
  EXPECT_EQ(std::u16string(t->getValue()), u"true");
  EXPECT_EQ(t->getPrimitiveType(), AnyAtomicType::BOOLEAN);
}

TEST_F(LiteralSequenceTest, NumericLiteralsFoldAtResolutionAndKeepEveryDigit)
{
  // Resolution replaces the plain decimal literal by a sequence holding one numeric literal. The
  // value is then a number and no longer text, so "1.50" prints as "1.5".
  ASTNode *dec = new(mm) XQLiteral(XS, u"decimal", u"1.50", AnyAtomicType::DECIMAL, mm);
  ASTNode *resolved = dec->staticResolution(ctx.get());
  ASSERT_EQ(resolved->getType(), ASTNode::SEQUENCE);
  const VectorOfASTNode &children = static_cast<XQSequence *>(resolved)->getChildren();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->getType(), ASTNode::NUMERIC_LITERAL);
  EXPECT_EQ(eval(resolved), u"1.5");

  // A string literal has nothing to fold, so resolution must return the very same node.
  ASTNode *s = str(u"x");
  EXPECT_EQ(s->staticResolution(ctx.get()), s);

  // Far more digits than a double can hold, so any detour through a double would change the value.
  // It is passed to MAPM as text for the same reason.
  const char *digits = "123456789012345678901234567890.000000000000000000000000000001";
  XQNumericLiteral *big = new(mm) XQNumericLiteral(XS, u"decimal", MAPM(digits), AnyAtomicType::DECIMAL, mm);
  EXPECT_EQ(big->getValue(), MAPM(digits));
  XQNumericLiteral *copy = static_cast<XQNumericLiteral *>(big->copy(ctx.get()));
  EXPECT_NE(copy, big);
  EXPECT_EQ(copy->getValue(), MAPM(digits));
  // Each evaluation makes a new value.
  Item::Ptr a = big->createResult(ctx.get(), 0)->next(ctx.get());
  Item::Ptr b = big->createResult(ctx.get(), 0)->next(ctx.get());
  // Both items are still held here, so different addresses prove two separate objects and not one
  // address used again.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(text(a), text(b));
}

TEST_F(LiteralSequenceTest, LiteralsSendOneAtomicEvent)
{
  // One recorder takes the events of all the literals, so the expected list follows the order of
  // the calls.
  AtomRecorder rec;
  integer(7)->generateEvents(&rec, ctx.get(), false, false);
  (new(mm) XQNumericLiteral(XS, u"double", MAPM(1.5), AnyAtomicType::DOUBLE, mm))
    ->generateEvents(&rec, ctx.get(), false, false);
  (new(mm) XQQNameLiteral(XS, u"QName", u"urn:q", u"p", u"l", mm))->generateEvents(&rec, ctx.get(), false, false);
  (new(mm) XQQNameLiteral(XS, u"QName", u"urn:q", u"", u"l", mm))->generateEvents(&rec, ctx.get(), false, false);
  (new(mm) XQQNameLiteral(XS, u"QName", u"urn:q", nullptr, u"l", mm))->generateEvents(&rec, ctx.get(), false, false);
  str(u"s")->generateEvents(&rec, ctx.get(), false, false);
  // The three QNames differ only in their prefix: "p" gives "p:l", while an empty and a null
  // prefix both give the bare local name.
  std::vector<std::u16string> expected = {u"7|integer", u"1.5|double", u"p:l|QName", u"l|QName", u"l|QName",
                                          u"s|string"};
  EXPECT_EQ(rec.atoms, expected);
}

TEST_F(LiteralSequenceTest, DateLiteralsTellWhetherTheyHaveATimezone)
{
  ASTNode *plain = new(mm) XQLiteral(XS, u"date", u"2006-01-02", AnyAtomicType::DATE, mm);
  ASTNode *zoned = new(mm) XQLiteral(XS, u"date", u"2006-01-02Z", AnyAtomicType::DATE, mm);
  // Without a context both dates answer true, even the one ending in Z. Only with a context is the
  // value examined, and then the zoned date answers false. A string is no date or time, so it
  // answers false even without one.
  EXPECT_TRUE(plain->isDateOrTimeAndHasNoTimezone(nullptr));
  EXPECT_TRUE(zoned->isDateOrTimeAndHasNoTimezone(nullptr));
  EXPECT_TRUE(plain->isDateOrTimeAndHasNoTimezone(ctx.get()));
  EXPECT_FALSE(zoned->isDateOrTimeAndHasNoTimezone(ctx.get()));
  EXPECT_FALSE(str(u"x")->isDateOrTimeAndHasNoTimezone(nullptr));
}

TEST_F(LiteralSequenceTest, SequencesTypeAndFlatten)
{
  // Static types count items and do not tell integers from decimals here, so two integers give
  // xs:decimal{2,2}.
  ASTNode *two = compile(seq({integer(1), integer(2)}));
  EXPECT_EQ(typeOf(two), u"xs:decimal{2,2}");

  // The inner sequence is dissolved into the outer one, which leaves three children and not two.
  // The type is the union of the item types with the counts added, 1 + 2 = 3.
  ASTNode *nested = compile(seq({integer(1), seq({integer(2), str(u"s")})}));
  ASSERT_EQ(nested->getType(), ASTNode::SEQUENCE);
  EXPECT_EQ(static_cast<XQSequence *>(nested)->getChildren().size(), 3u);
  EXPECT_EQ(typeOf(nested), u"(xs:decimal | xs:string){3,3}");
  EXPECT_EQ(eval(nested), u"1,2,s");

  ASTNode *one = integer(5);
  // A sequence of one child compiles to that child itself. Typing alone with a null context, as
  // below, keeps the wrapper.
  EXPECT_EQ(compile(seq({one})), one);
  ASTNode *kept = seq({integer(5)});
  EXPECT_EQ(kept->staticTyping(nullptr, nullptr), kept);

  ASTNode *empty = compile(seq({}));
  EXPECT_EQ(typeOf(empty), u"empty-sequence()");
  // Being possibly updating lets an empty sequence stand beside updating and plain operands alike,
  // which the mixing test relies on.
  EXPECT_TRUE(empty->getStaticAnalysis().isPossiblyUpdating());
  EXPECT_EQ(eval(empty), u"");
}

TEST_F(LiteralSequenceTest, UpdatingAndNonUpdatingOperandsDoNotMix)
{
  // Rows that expect this error must use this variable, because the loop compares the pointer and
  // not the text to decide whether to check the raising function.
  const char16_t *mixed = u"Mixed updating and non-updating operands [err:XUST0001]";
  const struct
  {
    const char *what;
    // A builder and not a finished tree, so each case is built and compiled inside `errorOf`.
    std::function<ASTNode *()> build;
    const char16_t *error;
  } cases[] = {
    {"updating then plain", [&] { return seq({range(1, 1)->updating(), integer(1)}); }, mixed},
    {"plain then updating", [&] { return seq({integer(1), range(1, 1)->updating()}); }, mixed},
    {"empty then updating", [&] { return seq({seq({}), range(1, 1)->updating()}); }, u"<no error>"},
    {"updating then empty", [&] { return seq({range(1, 1)->updating(), seq({})}); }, u"<no error>"},
    {"updating then possibly updating",
     [&] { return seq({range(1, 1)->updating(), range(1, 1)->possiblyUpdating()}); }, u"<no error>"},
  };
  for(const auto &c : cases) {
    std::u16string function;
    EXPECT_EQ(errorOf([&] { compile(c.build()); }, &function), c.error) << c.what;
    if(c.error == mixed) {
      EXPECT_EQ(function, u"XQSequence::staticTypingImpl");
    }
  }
}

TEST_F(LiteralSequenceTest, EvaluationIsLazyAndSkipsEmptyChildren)
{
  // range(1, 0) has no items, so the middle child is an empty one between two that deliver.
  TestExpr *first = range(1, 2), *middle = range(1, 0), *last = range(7, 8);
  ASTNode *s = seq({first, middle, last});
  Result r = s->createResult(ctx.get(), 0);
  // Creating the result must not evaluate any child; work starts with the first `next`.
  EXPECT_EQ(first->evaluations() + middle->evaluations() + last->evaluations(), 0);
  EXPECT_EQ(text(r->next(ctx.get())), u"1");
  EXPECT_EQ(last->evaluations(), 0);
  EXPECT_EQ(text(r->next(ctx.get())), u"2");
  // After 2 the first child is exhausted. This one call passes over the empty middle child and
  // goes on to the last, so the caller sees 7 and no early end.
  EXPECT_EQ(text(r->next(ctx.get())), u"7");
  EXPECT_EQ(text(r->next(ctx.get())), u"8");
  EXPECT_TRUE(r->next(ctx.get()).isNull());
  // The middle child was skipped by evaluating it once and finding nothing, not by leaving it out.
  EXPECT_EQ(middle->evaluations(), 1);
}

TEST_F(LiteralSequenceTest, ConstantFoldingStopsAfterThirtyOneItems)
{
  const struct
  {
    // Tests both sides of the limit: 31 items fold, 32 give null. Zero items fold to an empty
    // sequence, which is a success and differs from null.
    int items;
    bool folded;
  } cases[] = {{0, true}, {1, true}, {31, true}, {32, false}};
  for(const auto &c : cases) {
    XQSequence *folded = XQSequence::constantFold(range(1, c.items)->createResult(ctx.get(), 0), ctx.get(), mm, nullptr);
    EXPECT_EQ(folded != nullptr, c.folded) << c.items;
    // Null is the expected answer for 32 items, and there are no children to look at then.
    if(folded == nullptr) continue;
    EXPECT_EQ(folded->getChildren().size(), static_cast<size_t>(c.items));
    if(c.items > 0) {
      // The folded sequence must already carry a static type, so 31 items give a minimum of 31
      // without a typing pass.
      EXPECT_EQ(folded->getStaticAnalysis().getStaticType().getMin(), static_cast<uint32_t>(c.items));
    }
  }
}

} // namespace
