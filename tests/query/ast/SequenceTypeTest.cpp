// Sequence types: printing, static types with their exactness, prefix
// resolution and the schema checks of static resolution.
#include "AstTestSupport.hpp"

#include "ast/StaticType.hpp"
#include "memory/QualifiedName.hpp"
#include "schema/SequenceType.hpp"

using namespace asttest;

namespace {

typedef SequenceType::ItemType IT;

// Tests build types with st() or a SequenceType constructor, resolve them against the fixture's
// context and then print or inspect them. Types made with plain new are released by the test,
// through delete or unique_ptr.
class SequenceTypeTest : public AstTest
{
protected:
  // A null text stays a null name rather than an empty one, since an absent name is a case of its
  // own: element() against element(n).
  QualifiedName *qn(const XMLCh *text) { return text == nullptr ? nullptr : new QualifiedName(text, mm); }
  // Name and type are lexical names, either of which may be null. With no name but a type,
  // ELEMENT_TEST stands for element(*, xs:untyped). The caller owns the result.
  SequenceType *st(IT::ItemTestType test, const XMLCh *name = nullptr, const XMLCh *type = nullptr,
                   SequenceType::OccurrenceIndicator occ = SequenceType::EXACTLY_ONE)
  {
    return new SequenceType(new IT(test, qn(name), qn(type)), occ);
  }
  static std::u16string printed(const SequenceType &t)
  {
    // The return value copies the characters, which is needed because the buffer ends with this
    // call.
    xercesc::XMLBuffer buf;
    t.toBuffer(buf);
    return buf.getRawBuffer();
  }
};

TEST_F(SequenceTypeTest, PrintsEveryKindOfTest)
{
  // Needed for the row with p:a, whose prefix is looked up when the loop resolves it.
  ctx->setNamespaceBinding(u"p", u"urn:p");
  SequenceType::VectorOfSequenceTypes args{VintrelAllocator<SequenceType *>(mm)};
  // Argument types belong to the memory manager, not to the item test.
  xercesc::MemoryManager *qmm = mm;
  args.push_back(new(qmm) SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, mm));
  args.push_back(new(qmm) SequenceType(XS, u"string", SequenceType::EXACTLY_ONE, mm));

  // Names given as text print as written, p:a, while a type built from a URI prints as
  // {urn:t}mine, with xs: for the schema namespace. A function type with a return type is
  // bracketed before its occurrence sign, as in (function() as xs:integer)*, since a bare * would
  // read as part of the return type.
  const struct
  {
    SequenceType *type;
    const char16_t *text;
  } cases[] = {
    {new SequenceType(), u"empty-sequence()"},
    {new SequenceType(XS, u"integer", SequenceType::ZERO_OR_ONE, mm), u"xs:integer?"},
    {new SequenceType(u"urn:t", u"mine", SequenceType::ONE_TO_MANY, mm), u"{urn:t}mine+"},
    {st(IT::ELEMENT_TEST), u"element()"},
    {st(IT::ELEMENT_TEST, nullptr, u"xs:untyped"), u"element(*, xs:untyped)"},
    {st(IT::ELEMENT_TEST, u"p:a", u"xs:untyped", SequenceType::ZERO_TO_MANY), u"element(p:a, xs:untyped)*"},
    {st(IT::ATTRIBUTE_TEST, u"n"), u"attribute(n)"},
    {st(IT::SCHEMA_ELEMENT_TEST, u"e"), u"schema-element(e)"},
    {st(IT::SCHEMA_ATTRIBUTE_TEST, u"a"), u"schema-attribute(a)"},
    {st(IT::DOCUMENT_TEST), u"document-node()"},
    {st(IT::DOCUMENT_TEST, u"n"), u"document-node(element(n))"},
    {st(IT::DOCUMENT_SCHEMA_ELEMENT_TEST, u"n"), u"document-node(schema-element(n))"},
    {st(IT::ANY_NODE_TEST, nullptr, nullptr, SequenceType::ONE_TO_MANY), u"node()+"},
    {st(IT::PI_TEST, u"target"), u"processing-instruction(target)"},
    {st(IT::PI_TEST), u"processing-instruction()"},
    {st(IT::COMMENT_TEST), u"comment()"},
    {st(IT::TEXT_TEST, nullptr, nullptr, SequenceType::ZERO_OR_ONE), u"text()?"},
    {st(IT::ANY_ITEM_TEST, nullptr, nullptr, SequenceType::ZERO_TO_MANY), u"item()*"},
    {new SequenceType(new IT(IT::FUNCTION_TEST), SequenceType::EXACTLY_ONE), u"function()"},
    {new SequenceType(new IT(&args, new SequenceType(new IT(IT::ANY_ITEM_TEST), SequenceType::ZERO_TO_MANY)),
                      SequenceType::EXACTLY_ONE),
     u"function(xs:integer,xs:string) as item()*"},
    {new SequenceType(new IT(nullptr, new SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, mm)),
                      SequenceType::ZERO_TO_MANY),
     u"(function() as xs:integer)*"},
  };
  for(const auto &c : cases) {
    // Schema tests name no declared element here and fail resolution; they
    // print all the same.
    errorOf([&] { c.type->staticResolution(ctx.get()); });
    EXPECT_EQ(printed(*c.type), c.text);
    // Releases the row's own type. The two argument types were allocated through the memory
    // manager and are not deleted here.
    delete c.type;
  }
}

TEST_F(SequenceTypeTest, StaticTypesAndExactness)
{
  // The flag tells whether the static type says as much as the sequence type. xs:integer widens to
  // xs:decimal and element(n) loses its name, so both are inexact, while xs:decimal and element()
  // lose nothing.
  const struct
  {
    SequenceType *type;
    const char16_t *staticType;
    bool exact;
  } cases[] = {
    {new SequenceType(), u"empty-sequence()", true},
    {new SequenceType(XS, u"integer", SequenceType::ZERO_TO_MANY, mm), u"xs:decimal*", false},
    {new SequenceType(XS, u"decimal", SequenceType::ONE_TO_MANY, mm), u"xs:decimal+", true},
    {new SequenceType(XS, u"anyAtomicType", SequenceType::ZERO_OR_ONE, mm), u"xs:anyAtomicType?", true},
    {st(IT::ELEMENT_TEST), u"element()", true},
    {st(IT::ELEMENT_TEST, u"n"), u"element()", false},
    {st(IT::ANY_NODE_TEST), u"node()", true},
    {st(IT::PI_TEST, u"t"), u"processing-instruction()", false},
    {st(IT::ANY_ITEM_TEST, nullptr, nullptr, SequenceType::ZERO_TO_MANY), u"item()*", true},
    {new SequenceType(new IT(IT::FUNCTION_TEST), SequenceType::EXACTLY_ONE), u"function(*)", true},
    {new SequenceType(new IT(nullptr, new SequenceType(XS, u"decimal", SequenceType::EXACTLY_ONE, mm)),
                      SequenceType::EXACTLY_ONE),
     u"function(0,0,xs:decimal)", true},
  };
  for(const auto &c : cases) {
    // Resolution comes first, as the static type is asked of a resolved type. The call is
    // unguarded, because these rows are all expected to resolve.
    c.type->staticResolution(ctx.get());
    StaticType type;
    // Starts as the opposite of the expected value, so the check passes only if getStaticType
    // really writes the flag.
    bool exact = !c.exact;
    c.type->getStaticType(type, ctx.get(), exact, nullptr);
    // The printed sequence type is added to the message so that a failure names its row.
    EXPECT_EQ(print(type), c.staticType) << narrow(printed(*c.type));
    EXPECT_EQ(exact, c.exact) << narrow(printed(*c.type));
    delete c.type;
  }
}

TEST_F(SequenceTypeTest, ResolutionBindsPrefixesOnceAndChecksTypesEveryTime)
{
  // Still in force for the error table below, where it shows up in the message for
  // schema-element(e).
  ctx->setDefaultElementAndTypeNS(u"urn:default");
  std::unique_ptr<SequenceType> element(st(IT::ELEMENT_TEST, u"e"));
  std::unique_ptr<SequenceType> attribute(st(IT::ATTRIBUTE_TEST, u"a"));
  element->staticResolution(ctx.get());
  attribute->staticResolution(ctx.get());
  EXPECT_EQ(std::u16string(element->getNameURI()), u"urn:default");
  // The default namespace applies to unprefixed element names only. An unprefixed attribute name
  // keeps a null URI, not an empty string.
  EXPECT_EQ(attribute->getNameURI(), nullptr);

  ctx->setNamespaceBinding(u"p", u"urn:one");
  std::unique_ptr<SequenceType> prefixed(st(IT::ELEMENT_TEST, u"p:e"));
  prefixed->staticResolution(ctx.get());
  // The prefix is bound anew between two resolutions of the same object. The URI found the first
  // time must stay, so the second call may not look the prefix up again.
  ctx->setNamespaceBinding(u"p", u"urn:two");
  prefixed->staticResolution(ctx.get());
  EXPECT_EQ(std::u16string(prefixed->getNameURI()), u"urn:one");

  // The messages are matched to the character, including the colon after the brace that the atomic
  // type messages have and the element type message lacks. An undefined type is XPST0051 as an
  // atomic type but XPTY0004 as an element's type. The xs:integer row is the control that must
  // pass.
  const struct
  {
    SequenceType *type;
    const char16_t *error;
  } cases[] = {
    {st(IT::ATOMIC_TYPE_TEST, nullptr, u"xs:nothing"), u"Type {http://www.w3.org/2001/XMLSchema}:nothing is not defined [err:XPST0051]"},
    {st(IT::ATOMIC_TYPE_TEST, nullptr, u"xs:anySimpleType"),
     u"Type {http://www.w3.org/2001/XMLSchema}:anySimpleType is not an atomic type [err:XPST0051]"},
    {st(IT::ELEMENT_TEST, u"e", u"xs:nothing"), u"Type {http://www.w3.org/2001/XMLSchema}nothing is not defined [err:XPTY0004]"},
    {st(IT::SCHEMA_ELEMENT_TEST, u"e"), u"Element {urn:default}e is not defined as a global element [err:XPST0081]"},
    {st(IT::SCHEMA_ATTRIBUTE_TEST, u"a"), u"Attribute {}a is not defined as a global attribute [err:XPST0081]"},
    {st(IT::ATOMIC_TYPE_TEST, nullptr, u"xs:integer"), u"<no error>"},
  };
  for(const auto &c : cases) {
    // Receives the name of the function recorded in the error. It is compared only for rows that
    // fail, as the control row raises nothing to record.
    std::u16string function;
    EXPECT_EQ(errorOf([&] { c.type->staticResolution(ctx.get()); }, &function), c.error);
    // The checks run again on a resolved type.
    EXPECT_EQ(errorOf([&] { c.type->staticResolution(ctx.get()); }), c.error);
    if(std::u16string(c.error) != u"<no error>") {
      EXPECT_EQ(function, u"SequenceType::ItemType::staticResolution");
    }
    delete c.type;
  }
}

} // namespace
