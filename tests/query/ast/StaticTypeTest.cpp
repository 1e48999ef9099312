// Static types: printing, the algebra, the subtype and match verdicts, and
// cardinality products that stay bounded instead of wrapping.
#include "AstTestSupport.hpp"

#include "ast/StaticType.hpp"

using namespace asttest;

namespace {

typedef StaticType ST;
// Marks a maximum without a bound. It is the largest 32-bit value, so the arithmetic has to keep
// real counts below it.
const uint32_t U = ST::UNLIMITED;

std::u16string p(const ST &t)
{
  return AstTest::print(t);
}

class StaticTypeTest : public AstTest
{
};

TEST_F(StaticTypeTest, PrintsInSequenceTypeSyntax)
{
  // A function item taking exactly two arguments and returning one string. The printed form gives
  // the lowest and highest arity, hence function(2,2,xs:string).
  ST fn(mm, 2, ST(ST::STRING_TYPE, 1, 1), 1, 1);
  // Bounds of 0 to 1, 0 to U and 1 to U print as ?, * and +, and 1 to 1 prints nothing; others are
  // written out, as {2,5}. A union is bracketed so that the sign applies to the whole of it, and a
  // group that lacks one member prints as a subtraction, such as (node() - document-node()).
  const struct
  {
    ST type;
    const char16_t *text;
  } cases[] = {
    {ST(), u"empty-sequence()"},
    {ST(ST::DECIMAL_TYPE, 0, 1), u"xs:decimal?"},
    {ST(ST::ELEMENT_TYPE | ST::TEXT_TYPE, 0, U), u"(element() | text())*"},
    {ST(ST::NODE_TYPE, 1, U), u"node()+"},
    {ST(ST::ITEM_TYPE, 0, U), u"item()*"},
    {ST(ST::ANY_ATOMIC_TYPE & ~ST::STRING_TYPE, 1, 1), u"(xs:anyAtomicType - xs:string)"},
    {ST(ST::NODE_TYPE & ~ST::DOCUMENT_TYPE, 1, 1), u"(node() - document-node())"},
    {ST(ST::NUMERIC_TYPE, 2, 5), u"(xs:decimal | xs:double | xs:float){2,5}"},
    {ST(ST::STRING_TYPE, 2, U), u"xs:string{2,unlimited}"},
    {ST(ST::NODE_TYPE | ST::ANY_ATOMIC_TYPE, 0, U), u"(item() - function(*))*"},
    {fn, u"function(2,2,xs:string)"},
    {ST(ST::FUNCTION_TYPE, 0, U), u"function(*)*"},
    {ST(ST::ANY_ATOMIC_TYPE, 1, 1), u"xs:anyAtomicType"},
    {ST(ST::DURATION_TYPE | ST::DAY_TIME_DURATION_TYPE | ST::YEAR_MONTH_DURATION_TYPE, 1, 1),
     u"(xs:dayTimeDuration | xs:duration | xs:yearMonthDuration)"},
  };
  for(const auto &c : cases) EXPECT_EQ(p(c.type), c.text);
}

TEST_F(StaticTypeTest, AlgebraCombinesKindsAndCardinalities)
{
  ST str(ST::STRING_TYPE, 1, 1), dec(ST::DECIMAL_TYPE, 1, 1);
  // A union takes the lower minimum and the higher maximum, so string or empty is xs:string?.
  // Concatenation adds the bounds: 1 or more plus 1 gives {2,unlimited}. Substitution multiplies
  // them: up to 3 elements, each turned into up to 2 texts, give {0,6}. Multiplying the empty type
  // leaves it empty, while setting its cardinality turns it into item()*. The lambdas are there
  // because these operations change the object they are called on.
  const struct
  {
    const char *what;
    ST result;
    const char16_t *text;
  } cases[] = {
    {"string | empty", str | ST(), u"xs:string?"},
    {"string & decimal", str & dec, u"empty-sequence()"},
    {"item()* & string+", ST(ST::ITEM_TYPE, 0, U) & ST(ST::STRING_TYPE, 1, U), u"xs:string+"},
    {"decimal* , decimal*", [] { ST t(ST::DECIMAL_TYPE, 0, U); t.typeConcat(ST(ST::DECIMAL_TYPE, 0, U)); return t; }(),
     u"xs:decimal*"},
    {"decimal+ , decimal", [] { ST t(ST::DECIMAL_TYPE, 1, U); t.typeConcat(ST(ST::DECIMAL_TYPE, 1, 1)); return t; }(),
     u"xs:decimal{2,unlimited}"},
    {"string , empty", [&] { ST t(str); t.typeConcat(ST()); return t; }(), u"xs:string"},
    {"string x (0, unlimited)", ST(str).multiply(0, U), u"xs:string*"},
    {"string x (0, 0)", ST(str).multiply(0, 0), u"empty-sequence()"},
    {"empty x (0, unlimited)", ST().multiply(0, U), u"empty-sequence()"},
    {"empty with cardinality (0, unlimited)", [] { ST t; t.setCardinality(0, U); return t; }(), u"item()*"},
    {"string with cardinality (0, 0)", [&] { ST t(str); t.setCardinality(0, 0); return t; }(), u"empty-sequence()"},
    {"node intersect of element+ and element?", [] { ST t(ST::ELEMENT_TYPE, 1, U); t.typeNodeIntersect(ST(ST::ELEMENT_TYPE, 0, 1)); return t; }(),
     u"element()?"},
    {"atomic except string", [] { ST t(ST::ANY_ATOMIC_TYPE, 1, 1); t.typeExcept(ST(ST::STRING_TYPE)); return t; }(),
     u"(xs:anyAtomicType - xs:string)"},
    {"element()* with elements as text()?", [] { ST t(ST::ELEMENT_TYPE, 0, 3); t.substitute(ST(ST::ELEMENT_TYPE), ST(ST::TEXT_TYPE, 0, 2)); return t; }(),
     u"text(){0,6}"},
  };
  for(const auto &c : cases) EXPECT_EQ(p(c.result), c.text) << c.what;

  // The empty type keeps its maximum but still prints as empty.
  ST empty;
  empty.multiply(0, U);
  // Having no kinds is what makes a type empty here; the maximum alone must not be taken as a sign
  // of content.
  EXPECT_EQ(empty.getFlags(), 0u);
  EXPECT_EQ(empty.getMax(), U);

  // The flag changes between the two calls that are checked: false before the anyAtomicType call
  // and true before the xs:integer one. Each check therefore proves that create() wrote it.
  bool primitive = false;
  ST atomic = ST::create(XS, u"anyAtomicType", ctx.get(), primitive);
  EXPECT_TRUE(primitive);
  EXPECT_EQ(p(atomic), u"xs:anyAtomicType");
  EXPECT_EQ(p(ST::create(AnyAtomicType::DURATION)), u"(xs:dayTimeDuration | xs:duration | xs:yearMonthDuration)");
  // A number cast to the enumeration that has no static type of its own gives the empty type
  // instead of an error.
  EXPECT_EQ(p(ST::create(static_cast<AnyAtomicType::AtomicObjectType>(23))), u"empty-sequence()");
  EXPECT_EQ(p(ST::create(XS, u"integer", ctx.get(), primitive)), u"xs:decimal");
  EXPECT_FALSE(primitive);
}

TEST_F(StaticTypeTest, LargeProductsSaturateInsteadOfWrapping)
{
  // Four nested for clauses over 256 items each: 256^4 = 2^32 tuples.
  ST t(ST::DECIMAL_TYPE, 1, 1);
  // The products run 256, 65536, 2^24 and 2^32, and the last no longer fits in 32 bits. Wrapped
  // round it would be 0, which would make a non-empty sequence look empty.
  for(int i = 0; i < 4; ++i) t.multiply(256, 256);
  EXPECT_EQ(t.getFlags(), static_cast<uint32_t>(ST::DECIMAL_TYPE));
  EXPECT_EQ(t.getMax(), U);
  // The minimum stops one below U, because U means no bound and is not a count that a sequence can
  // be sure to have.
  EXPECT_EQ(t.getMin(), U - 1);
  EXPECT_EQ(p(t), u"xs:decimal{4294967294,unlimited}");

  // The sum is 0x110000000, which would wrap to 0x10000000. The maximum has to become unbounded
  // instead, and the minimum may not pass it.
  ST sum(ST::STRING_TYPE, 0xF0000000u, 0xF0000000u);
  sum.typeConcat(ST(ST::STRING_TYPE, 0x20000000u, 0x20000000u));
  EXPECT_EQ(sum.getMax(), U);
  EXPECT_LE(sum.getMin(), sum.getMax());

  // 0x10000 times 0x10000 is again 2^32, this time reached through substitute(), which multiplies
  // the cardinalities as well.
  ST wide(ST::ELEMENT_TYPE, 0, 0x10000);
  wide.substitute(ST(ST::ELEMENT_TYPE), ST(ST::TEXT_TYPE, 0, 0x10000));
  EXPECT_EQ(wide.getMax(), U);
}

TEST_F(StaticTypeTest, MatchesGivesTypeAndCardinalityVerdicts)
{
  ST str(ST::STRING_TYPE, 1, 1);
  // The two verdicts are independent. One string against string? always fits by kind, but the
  // count is doubtful since it may be 0; against string* it is only possible. Where both sides may
  // be empty, as in string? against decimal?, the kinds do not overlap and yet the match stays
  // possible, since the empty sequence satisfies both.
  const struct
  {
    const char *what;
    ST required, actual;
    ST::TypeMatchEnum type, cardinality;
  } cases[] = {
    {"string against string?", str, ST(ST::STRING_TYPE, 0, 1), ST::ALWAYS, ST::DOUBTFUL},
    {"string against string*", str, ST(ST::STRING_TYPE, 0, U), ST::ALWAYS, ST::POSSIBLE},
    {"string against decimal", str, ST(ST::DECIMAL_TYPE, 1, 1), ST::NEVER, ST::ALWAYS},
    {"string against empty", str, ST(), ST::NEVER, ST::NEVER},
    {"string? against decimal?", ST(ST::STRING_TYPE, 0, 1), ST(ST::DECIMAL_TYPE, 0, 1), ST::POSSIBLE, ST::ALWAYS},
    {"string? against empty", ST(ST::STRING_TYPE, 0, 1), ST(), ST::ALWAYS, ST::ALWAYS},
    {"anyAtomicType against string | element", ST(ST::ANY_ATOMIC_TYPE, 1, 1),
     ST(ST::STRING_TYPE | ST::ELEMENT_TYPE, 1, 1), ST::POSSIBLE, ST::ALWAYS},
    {"function(1) against function(2)", ST(mm, 1, ST(ST::ITEM_TYPE, 0, U)), ST(mm, 2, ST(ST::ITEM_TYPE, 0, U)),
     ST::NEVER, ST::ALWAYS},
  };
  for(const auto &c : cases) {
    // The receiver is the required type and the argument the actual one. Swapping them changes the
    // verdicts.
    ST::TypeMatch m = c.required.matches(c.actual);
    EXPECT_EQ(m.type, c.type) << c.what;
    EXPECT_EQ(m.cardinality, c.cardinality) << c.what;
  }
}

TEST_F(StaticTypeTest, IsTypeComparesKindsAndOnlyEmptyCardinality)
{
  EXPECT_TRUE(ST(ST::STRING_TYPE).isType(ST(ST::ANY_ATOMIC_TYPE, 0, U)));
  // Any number of strings still counts as the type of one string, so cardinalities are not
  // compared here; matches() does that.
  EXPECT_TRUE(ST(ST::STRING_TYPE, 0, U).isType(ST(ST::STRING_TYPE)));
  EXPECT_TRUE(ST().isType(ST(ST::STRING_TYPE, 0, 1)));
  // The exception is the empty type: it is a string? but not a string, because the latter needs an
  // item.
  EXPECT_FALSE(ST().isType(ST(ST::STRING_TYPE)));
  EXPECT_FALSE(ST(ST::STRING_TYPE | ST::ELEMENT_TYPE).isType(ST(ST::STRING_TYPE)));
  EXPECT_TRUE(ST(mm, 2, ST(ST::STRING_TYPE)).isType(ST(mm, 2, ST(ST::ANY_ATOMIC_TYPE))));
  EXPECT_FALSE(ST(mm, 1, ST(ST::STRING_TYPE)).isType(ST(mm, 2, ST(ST::ANY_ATOMIC_TYPE))));
}

TEST_F(StaticTypeTest, FunctionSignaturesMergeAndCopyDeeply)
{
  // With arities 1 and 3 the union covers the range 1 to 3, and so also arity 2, which neither
  // side has. The return types are merged in the same way.
  ST a(mm, 1, ST(ST::STRING_TYPE));
  ST b(mm, 3, ST(ST::DECIMAL_TYPE));
  ST u = a | b;
  EXPECT_EQ(p(u), u"function(1,3,(xs:decimal | xs:string))");
  // Any function absorbs a signature.
  EXPECT_EQ(p(a | ST(ST::FUNCTION_TYPE)), u"function(*)");
  // Disjoint arities leave no function items.
  EXPECT_EQ(p(a & b), u"empty-sequence()");
  // The copy first takes over the signature of u and then has it replaced by that of a. If the two
  // shared one signature, the assignment would change u as well, which the last check rules out.
  ST copy(u);
  copy = a;
  EXPECT_EQ(p(copy), u"function(1,1,xs:string)");
  EXPECT_EQ(p(u), u"function(1,3,(xs:decimal | xs:string))");
}

} // namespace
