// String-like, QName, boolean and binary values: equality across types,
// casts, the string operations, QName texts and their errors, the boolean
// lexical forms, and binary canonical texts and round trips.
#include "ItemsTestSupport.hpp"

#include <string>

#include <xercesc/util/KVStringPair.hpp>
#include <xercesc/util/RefHashTableOf.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/Collation.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATNotationOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/impl/ATBooleanOrDerivedImpl.hpp"
#include "items/impl/ATNotationOrDerivedImpl.hpp"
#include "items/impl/ATQNameOrDerivedImpl.hpp"
#include "memory/XPath2Utils.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"

using namespace itest;

namespace {

// Narrows each UTF-16 unit to one char, which keeps ASCII text readable in failure messages and
// mangles the rest. The text must be non-null and end in a zero unit.
std::string narrow(const XMLCh *t) { return std::string(t, t + std::char_traits<char16_t>::length(t)); }

// Hands over a bare pointer without a length, so the text ends at its first zero unit.
ATStringOrDerived::Ptr string(Context &c, const std::u16string &s) { return c.factory()->createString(s.c_str(), &c); }

// A collation that tells equal from unequal and nothing more: compare folds both nonzero signs
// into 1, and sort returns the sequence as it came. That is enough for finding a substring, but
// not where an order matters.
class Codepoints : public Collation
{
public:
  const XMLCh *getCollationName() const override { return u"urn:codepoints"; }
  int compare(const XMLCh *a, const XMLCh *b) const override { return XPath2Utils::compare(a, b) == 0 ? 0 : 1; }
  Sequence sort(Sequence data, const DynamicContext *) const override { return data; }
};

} // namespace

// equals is called on the first value with the second as its argument, and the left side's type
// decides what is accepted: anyURI "a" against string "a" is true, while the same pair turned
// round is an error. Within one type the value counts, not the spelling, so hexBinary "0f" equals
// "0F" and boolean "1" equals "true". Strings are compared without Unicode normalization, so "e"
// plus a combining accent differs from the single accented letter.
TEST(StringValues, EqualityAcrossTypes)
{
  Context c;
  struct Case {
    const XMLCh *aType, *a, *bType, *b;
    const char *outcome;  // "true", "false" or "error"
  } cases[] = {
    {u"anyURI", u"a", u"string", u"a", "true"},
    {u"string", u"a", u"anyURI", u"a", "error"},
    {u"string", u"a", u"untypedAtomic", u"a", "error"},
    {u"untypedAtomic", u"a", u"untypedAtomic", u"a", "true"},
    {u"anySimpleType", u"a", u"anySimpleType", u"b", "false"},
    {u"string", u"e\u0301", u"string", u"\u00e9", "false"},
    {u"string", u"A", u"string", u"a", "false"},
    {u"token", u"a", u"string", u"a", "true"},
    {u"string", u"1", u"integer", u"1", "error"},
    {u"boolean", u"1", u"boolean", u"true", "true"},
    {u"boolean", u"0", u"boolean", u"false", "true"},
    {u"boolean", u"true", u"string", u"true", "error"},
    {u"hexBinary", u"0f", u"hexBinary", u"0F", "true"},
    {u"hexBinary", u"00", u"base64Binary", u"AA==", "error"},
  };
  for(const Case &k : cases) {
    // Both values are built outside errorOf, so a failure to construct one can't pass for an
    // expected "error" outcome.
    AnyAtomicType::Ptr a = make(c, k.aType, k.a), b = make(c, k.bType, k.b);
    std::u16string type;
    std::string outcome;
    std::u16string message = errorOf([&] { outcome = a->equals(b, &c) ? "true" : "false"; }, &type);
    // The assignment inside the lambda happens after equals returns, so an empty outcome means
    // that equals threw.
    if(outcome.empty()) {
      outcome = "error";
      EXPECT_EQ(message, u"Equality operator for given types not supported [err:XPTY0004]");
      EXPECT_EQ(type, u"IllegalArgumentException");
    }
    EXPECT_EQ(outcome, k.outcome) << narrow(k.aType) << " " << narrow(k.bType);
  }
}

// Naming untypedAtomic explicitly must still report plain xs:untypedAtomic. A token reports its
// own type name, but its primitive index is that of string.
TEST(StringValues, UntypedKeepsNoDerivedType)
{
  Context c;
  AnyAtomicType::Ptr v = c.factory()->createDerivedFromAtomicType(AnyAtomicType::UNTYPED_ATOMIC, XS, u"untypedAtomic",
                                                                  u"x", &c);
  EXPECT_EQ(typeOf(v), u"{http://www.w3.org/2001/XMLSchema}untypedAtomic");
  AnyAtomicType::Ptr token = make(c, u"token", u" a ");
  EXPECT_EQ(typeOf(token), u"{http://www.w3.org/2001/XMLSchema}token");
  EXPECT_EQ(token->getPrimitiveTypeIndex(), AnyAtomicType::STRING);
}

// Text that a document holds: the untyped value and the strings cast from it
// read it in place, so each must keep the holder alive on its own.
TEST(StringValues, CastFromBorrowedTextKeepsItsHolder)
{
  // The destructor overwrites the text before the string's storage goes, so a value wrongly left
  // reading it is likely to show # characters instead of the old text. The flag tells the test
  // when the last reference went.
  struct Holder : ReferenceCounted {
    explicit Holder(bool *freed) : text(u" an\tuntyped text "), freed(freed) {}
    ~Holder() override
    {
      text.assign(text.size(), u'#');
      *freed = true;
    }
    std::u16string text;
    bool *freed;
  };
  Context c;
  bool freed = false;
  RefCountPointer<Holder> holder(new Holder(&freed));
  // The factory gets a raw pointer into the text together with the object that owns it; the value
  // has to hold a reference to that owner for the pointer to stay valid.
  AnyAtomicType::Ptr untyped = c.factory()->createUntypedAtomic(holder->text.c_str(), holder.get(), &c);
  // Casts by three routes: to string with no type name, to string named in full, and to token,
  // whose whitespace rule changes the text.
  AnyAtomicType::Ptr plain = untyped->castAs(AnyAtomicType::STRING, 0, 0, &c);
  AnyAtomicType::Ptr named = untyped->castAs(AnyAtomicType::STRING, XS, u"string", &c);
  AnyAtomicType::Ptr token = untyped->castAs(AnyAtomicType::STRING, XS, u"token", &c);
  // Drops the test's own reference and the untyped value's. From here the holder lives on only
  // through the strings cast from it.
  holder = 0;
  untyped = 0;
  EXPECT_FALSE(freed);
  // The braced list copies both pointers, so it adds references of its own. They end with the
  // loop, which the later checks on the exact moment of release depend on.
  for(const AnyAtomicType::Ptr &s : {plain, named}) {
    EXPECT_EQ(typeOf(s), u"{http://www.w3.org/2001/XMLSchema}string");
    EXPECT_EQ(std::u16string(s->asString(&c)), u" an\tuntyped text ");
  }
  // Token collapses whitespace: the tab becomes a space and the outer spaces go, so this text
  // can't be read in place from the holder.
  EXPECT_EQ(std::u16string(token->asString(&c)), u"an untyped text");
  // With plain gone, named alone must keep the holder alive. Releasing both at once would not show
  // that each has its own reference.
  plain = 0;
  EXPECT_FALSE(freed);
  named = 0;
  EXPECT_TRUE(freed) << "the derived type's value is a copy";
  EXPECT_EQ(std::u16string(token->asString(&c)), u"an untyped text");
}

// getLength counts UTF-16 units while asCodepoints joins surrogate pairs. U+1F600 therefore has
// length 2 but yields the single code point 128512, and an unpaired 0xD800 comes through as 55296
// instead of being refused.
TEST(StringValues, CodepointsAndLength)
{
  Context c;
  struct Case {
    std::u16string text;
    std::u16string codes;
    unsigned int length;
  } cases[] = {
    {u"abc", u"97,98,99", 3},
    {u"\U0001F600", u"128512", 2},
    {std::u16string(1, (char16_t)0xD800), u"55296", 1},
    {std::u16string(1, (char16_t)0xD800) + u"A", u"55296,65", 2},
    {u"", u"", 0},
  };
  for(const Case &k : cases) {
    ATStringOrDerived::Ptr s = string(c, k.text);
    EXPECT_EQ(s->getLength(), k.length);
    Result codes = s->asCodepoints(&c);
    std::u16string joined;
    // The result is exhausted when next returns a null item, so the empty string gives no
    // iterations and an empty joined text.
    for(Item::Ptr i = codes->next(&c); i.notNull(); i = codes->next(&c)) {
      if(!joined.empty()) joined += u",";
      joined += i->asString(&c);
    }
    EXPECT_EQ(joined, k.codes);
  }
}

// Positions start at 1, and both arguments are rounded before use. Start 1.5 and length 2.6 become
// 2 and 3, which selects positions 2 to 4 of "12345", "234". Start 0 with length 3 covers
// positions 0 to 2, of which 1 and 2 exist, giving "12". A NaN start, or -INF plus INF, selects
// nothing. In the row with two emoji, start 2 yields the whole second one, so positions count code
// points, unlike getLength.
TEST(StringValues, Substring)
{
  Context c;
  const std::u16string pairs = u"\U0001F600\U0001F601";
  struct Case {
    std::u16string text;
    const XMLCh *startType, *start, *lengthType, *length;
    std::u16string result;
  } cases[] = {
    {u"12345", u"integer", u"0", u"integer", u"3", u"12"},
    {u"12345", u"decimal", u"1.5", u"decimal", u"2.6", u"234"},
    {u"12345", u"double", u"NaN", u"integer", u"3", u""},
    {u"12345", u"double", u"-INF", u"double", u"INF", u""},
    {u"12345", u"integer", u"6", u"integer", u"1", u""},
    {u"12345", u"integer", u"2", u"double", u"INF", u"2345"},
    {pairs, u"integer", u"2", u"integer", u"1", u"\U0001F601"},
  };
  for(const Case &k : cases) {
    ATStringOrDerived::Ptr r = string(c, k.text)->substring(num(c, k.startType, k.start),
                                                            num(c, k.lengthType, k.length), &c);
    EXPECT_EQ(str(c, r), k.result) << narrow(k.start);
    // The result is a plain string whatever numeric types the arguments had.
    EXPECT_EQ(std::u16string(r->getTypeName()), u"string");
  }
}

// In "tattoo" the text after "tat" and the text before "too" both stop at the match itself. A
// search text that doesn't occur, or is longer than the string, gives the empty string instead of
// an error.
TEST(StringValues, SubstringBeforeAndAfter)
{
  Context c;
  Codepoints collation;
  ATStringOrDerived::Ptr s = string(c, u"tattoo");
  EXPECT_EQ(str(c, s->substringAfter(string(c, u"tat"), &collation, &c)), u"too");
  EXPECT_EQ(str(c, s->substringBefore(string(c, u"too"), &collation, &c)), u"tat");
  EXPECT_EQ(str(c, s->substringAfter(string(c, u"x"), &collation, &c)), u"");
  EXPECT_EQ(str(c, s->substringBefore(string(c, u"tattoos"), &collation, &c)), u"");
  // Compares pointers, not texts: an empty search text gives back the very object it was called
  // on, not an equal copy.
  EXPECT_EQ(s->substringAfter(string(c, u""), &collation, &c).get(), s.get());
  EXPECT_EQ(s->substringBefore(string(c, u""), &collation, &c).get(), s.get());
  EXPECT_EQ(str(c, s->substringAfter(string(c, u"tattoo"), &collation, &c)), u"");
}

TEST(QNameValues, LexicalFormsAndTheirErrors)
{
  Context c;
  c.bind(u"p", u"urn:p");
  c.bind(u"q", u"urn:q");
  ItemFactory *f = c.factory();
  // asLexicalString belongs to the implementation class, hence the cast. The text is copied into a
  // u16string while q still holds the value, so the result doesn't depend on the value's lifetime.
  auto lexical = [&](const XMLCh *uri, const XMLCh *prefix, const XMLCh *local) {
    ATQNameOrDerived::Ptr q = f->createQName(uri, prefix, local, &c);
    return std::u16string(static_cast<const ATQNameOrDerivedImpl *>(q.get())->asLexicalString(&c));
  };
  struct Case {
    const XMLCh *uri, *prefix, *local;
    const XMLCh *defaultNS;
    std::u16string text;  // or the error
  } cases[] = {
    {u"urn:p", u"p", u"a", 0, u"p:a"},
    {u"urn:other", u"x", u"a", 0, u"x:a"},  // its own prefix, bound or not
    {u"urn:q", 0, u"a", 0, u"q:a"},         // a prefix the context binds
    {u"urn:d", 0, u"a", u"urn:d", u"a"},    // the default namespace
    {0, 0, u"a", 0, u"a"},
    {0, u"", u"a", u"urn:d", u"Default namespace is defined: casting a QName that has no namespace is ambiguous"},
    {u"urn:none", 0, u"a", 0, u"No prefix defined for namespace 'urn:none'"},
  };
  for(const Case &k : cases) {
    // The context is shared by the rows, so the default namespace is set anew for each one.
    // Without the reset to empty, "urn:d" would leak into the rows after it.
    c.setDefaultNS(k.defaultNS != 0 ? k.defaultNS : u"");
    std::u16string text, type;
    std::u16string error = errorOf([&] { text = lexical(k.uri, k.prefix, k.local); }, &type);
    // No row expects an empty text, so an empty one means that the call threw and k.text holds the
    // expected error message.
    if(text.empty()) {
      EXPECT_EQ(error, k.text);
      EXPECT_EQ(type, u"NamespaceLookupException");
      // A cast to a string type raises the same text.
      ATQNameOrDerived::Ptr q = f->createQName(k.uri, k.prefix, k.local, &c);
      EXPECT_EQ(errorOf([&] { q->castAs(AnyAtomicType::STRING, 0, 0, &c); }), k.text);
      // castable has to agree with castAs: where the cast throws, it answers false and does not
      // throw itself.
      EXPECT_FALSE(q->castable(AnyAtomicType::STRING, 0, 0, &c));
    }
    else {
      EXPECT_EQ(text, k.text);
      EXPECT_EQ(str(c, f->createQName(k.uri, k.prefix, k.local, &c)->castAs(AnyAtomicType::STRING, 0, 0, &c)),
                k.text);
    }
  }
}

// Prefixes p and r are bound to the same URI, so p:x and r:x are equal although their texts
// differ. The prefix is kept for output and plays no part in equality.
TEST(QNameValues, ParsingEqualityAndCasts)
{
  Context c;
  c.bind(u"p", u"urn:u");
  c.bind(u"r", u"urn:u");
  ItemFactory *f = c.factory();
  // The new pointer takes its reference before the temporary returned by make is destroyed at the
  // end of the statement. Storing the raw pointer first and wrapping it in a later statement could
  // leave the object without a holder in between.
  ATQNameOrDerived::Ptr a = static_cast<const ATQNameOrDerived *>(make(c, u"QName", u"p:x").get());
  ATQNameOrDerived::Ptr b = static_cast<const ATQNameOrDerived *>(make(c, u"QName", u"r:x").get());
  EXPECT_EQ(std::u16string(a->getURI()), u"urn:u");
  EXPECT_TRUE(a->equals(b, &c));
  EXPECT_EQ(str(c, a), u"p:x");
  EXPECT_FALSE(a->equals(f->createQName(0, 0, u"x", &c), &c));

  ATQNameOrDerived::Ptr plain = static_cast<const ATQNameOrDerived *>(make(c, u"QName", u"x").get());
  // Having no namespace is reported as a null URI, not as an empty string, so callers must check
  // before building a string from it.
  EXPECT_EQ(plain->getURI(), nullptr);
  // The default namespace applies when a QName is parsed: the same text "x" had no namespace above
  // and is in urn:d from here on.
  c.setDefaultNS(u"urn:d");
  ATQNameOrDerived::Ptr inDefault = static_cast<const ATQNameOrDerived *>(make(c, u"QName", u"x").get());
  EXPECT_EQ(std::u16string(inDefault->getURI()), u"urn:d");

  std::u16string type;
  EXPECT_EQ(errorOf([&] { make(c, u"QName", u"zz:x"); }, &type), u"No namespace for prefix [err:FONS0004]");
  EXPECT_EQ(type, u"StaticErrorException");

  AnyAtomicType::Ptr copy = a->castAs(AnyAtomicType::QNAME, 0, 0, &c);
  EXPECT_EQ(typeOf(copy), u"{http://www.w3.org/2001/XMLSchema}QName");
  EXPECT_EQ(str(c, copy), u"p:x");

  // The local name is checked, and "1a" is refused because a name can't begin with a digit. The
  // prefix is not: "not a prefix" below ends up in the text as given.
  std::u16string message = errorOf([&] { f->createQName(0, 0, u"1a", &c); }, &type);
  EXPECT_EQ(type, u"InvalidLexicalSpaceException");
  EXPECT_EQ(message.substr(message.size() - 15), u" [err:FORG0001]");
  // An empty prefix puts no colon in front of the local name.
  EXPECT_EQ(str(c, f->createQName(u"urn:u", u"", u"ok", &c)), u"ok");
  EXPECT_EQ(str(c, f->createQName(u"urn:u", u"not a prefix", u"ok", &c)), u"not a prefix:ok");
}

TEST(BooleanValues, LexicalFormsAndOrder)
{
  Context c;
  // The match is exact: case matters, and the constructor trims nothing, so even " true" with its
  // leading space is refused.
  for(const XMLCh *text : {u"True", u"TRUE", u"t rue", u"", u" true"}) {
    std::u16string type;
    EXPECT_EQ(errorOf([&] { ATBooleanOrDerivedImpl(XS, u"boolean", text, &c); }, &type),
              u"Invalid representation of boolean [err:FORG0001]");
    EXPECT_EQ(type, u"XPath2TypeCastException");
  }
  ATBooleanOrDerived::Ptr t = c.factory()->createBoolean(true, &c), f = c.factory()->createBoolean(false, &c);
  // False sorts before true, and compare returns exactly -1, 0 or 1 here. The form "1" makes the
  // same value as true and is written back as "true".
  EXPECT_EQ(f->compare(t, &c), -1);
  EXPECT_EQ(t->compare(f, &c), 1);
  EXPECT_EQ(t->compare(c.factory()->createBoolean(u"1", &c), &c), 0);
  EXPECT_EQ(typeOf(t), u"{http://www.w3.org/2001/XMLSchema}boolean");
  EXPECT_EQ(str(c, make(c, u"boolean", u"1")), u"true");
}

TEST(BinaryValues, CanonicalTextsAndRoundTrips)
{
  Context c;
  std::u16string longText;
  // Every "QUJD" group holds 3 bytes in 4 characters, so the 40 groups have a canonical text of
  // 160 characters once the spaces are gone.
  for(int i = 0; i < 40; ++i) longText += u"QUJD ";  // 120 bytes of "ABC"
  struct Case {
    const XMLCh *type;
    std::u16string text, canonical, other;  // `other`: the cast to the other binary type
  } cases[] = {
    {u"base64Binary", u"QU JD RA==", u"QUJDRA==", u"41424344"},
    {u"base64Binary", u"", u"", u""},
    {u"base64Binary", longText, std::u16string(160, u'x'), std::u16string()},
    {u"hexBinary", u"0fa0", u"0FA0", u"D6A="},
    {u"hexBinary", u"00FF10", u"00FF10", u"AP8Q"},
  };
  for(const Case &k : cases) {
    AnyAtomicType::Ptr v = make(c, k.type, k.text.c_str());
    std::u16string canonical = str(c, v);
    // The row of 160 x characters is a marker, not an expected text: it asks for a canonical text
    // of that length with no whitespace or line breaks in it, which a long value would reveal.
    if(k.canonical.size() == 160 && k.canonical[0] == u'x') {
      EXPECT_EQ(canonical.size(), 160u);
      EXPECT_EQ(canonical.find_first_of(u" \n\r\t"), std::u16string::npos);
    }
    else {
      EXPECT_EQ(canonical, k.canonical);
    }
    AnyAtomicType::AtomicObjectType otherType =
      v->getPrimitiveTypeIndex() == AnyAtomicType::HEX_BINARY ? AnyAtomicType::BASE64_BINARY : AnyAtomicType::HEX_BINARY;
    AnyAtomicType::Ptr other = v->castAs(otherType, 0, 0, &c);
    // An empty `other` beside a non-empty text means that the expected cast isn't spelled out, as
    // in the long row. For the empty value it is a real expectation and is checked.
    if(!k.other.empty() || k.text.empty()) EXPECT_EQ(str(c, other), k.other);
    // Casting to the other binary type and back must lose nothing, neither the canonical text nor
    // equality with the first value.
    AnyAtomicType::Ptr back = other->castAs(v->getPrimitiveTypeIndex(), 0, 0, &c);
    EXPECT_EQ(str(c, back), canonical);
    EXPECT_TRUE(back->equals(v, &c));
    EXPECT_EQ(str(c, v->castAs(AnyAtomicType::STRING, 0, 0, &c)), canonical);
  }
}

// The two derived types limit the length to 2, counted in octets and not in characters: hexBinary
// "0001" has four digits but two octets and passes, while "000102" has three octets and is
// refused. Each cast crosses from one binary type to the other, so the facet must be checked on
// the converted value.
TEST(BinaryValues, CastsToDerivedTypesCheckTheirFacets)
{
  Context c;
  xercesc::MemoryManager *mm = xercesc::XMLPlatformUtils::fgMemoryManager;
  auto lengthType = [&](const XMLCh *name, const XMLCh *base, const XMLCh *length) {
    // The table adopts its entries, so the KVStringPair put into it is deleted with the table. The
    // key is not copied and has to outlive it, which the static schema constant does.
    auto *facets = new(mm) xercesc::RefHashTableOf<xercesc::KVStringPair>(3, true, mm);
    facets->put((void *)xercesc::SchemaSymbols::fgELT_LENGTH,
                new(mm) xercesc::KVStringPair(xercesc::SchemaSymbols::fgELT_LENGTH, length, mm));
    c.cache().defineSimpleType(u"urn:u", name, c.cache().getDatatypeValidator(XS, base), facets, 0);
  };
  lengthType(u"twoOctetsHex", u"hexBinary", u"2");
  lengthType(u"twoOctets64", u"base64Binary", u"2");

  AnyAtomicType::Ptr three64 = make(c, u"base64Binary", u"AAEC");  // 00 01 02
  AnyAtomicType::Ptr two64 = make(c, u"base64Binary", u"AAE=");    // 00 01
  AnyAtomicType::Ptr threeHex = make(c, u"hexBinary", u"000102");
  AnyAtomicType::Ptr twoHex = make(c, u"hexBinary", u"0001");

  AnyAtomicType::Ptr ok = two64->castAs(AnyAtomicType::HEX_BINARY, u"urn:u", u"twoOctetsHex", &c);
  EXPECT_EQ(typeOf(ok), u"{urn:u}twoOctetsHex");
  EXPECT_EQ(str(c, ok), u"0001");
  ok = twoHex->castAs(AnyAtomicType::BASE64_BINARY, u"urn:u", u"twoOctets64", &c);
  EXPECT_EQ(typeOf(ok), u"{urn:u}twoOctets64");
  EXPECT_EQ(str(c, ok), u"AAE=");

  struct Case {
    AnyAtomicType::Ptr source;
    AnyAtomicType::AtomicObjectType target;
    const XMLCh *name;
  } refused[] = {
    {three64, AnyAtomicType::HEX_BINARY, u"twoOctetsHex"},
    {threeHex, AnyAtomicType::BASE64_BINARY, u"twoOctets64"},
  };
  for(const Case &k : refused) {
    std::u16string type;
    std::u16string message = errorOf([&] { k.source->castAs(k.target, u"urn:u", k.name, &c); }, &type);
    EXPECT_EQ(type, u"XPath2TypeCastException");
    // The subtraction below is unsigned, so a message shorter than the 15-character suffix would
    // wrap round and make substr throw. This check leaves the test first.
    ASSERT_GE(message.size(), 15u);
    EXPECT_EQ(message.substr(message.size() - 15), u" [err:FORG0001]");
    EXPECT_FALSE(k.source->castable(k.target, u"urn:u", k.name, &c));
  }
}

TEST(NotationValues, ExpandedNameDecidesEquality)
{
  Context c;
  c.bind(u"p", u"urn:n");
  c.bind(u"q", u"urn:n");
  c.setDefaultNS(u"urn:default");
  // The named form rewrites "prefix:local" into the "uri:local" that the
  // NOTATION validator checks.
  auto notation = [&](const XMLCh *text) {
    return c.factory()->createDerivedFromAtomicType(AnyAtomicType::NOTATION, XS, u"NOTATION", text, &c);
  };
  // Both prefixes are bound to urn:n, so the two values share one expanded name and are equal,
  // while each still prints with the prefix it was written with.
  AnyAtomicType::Ptr a = notation(u"p:gif"), b = notation(u"q:gif");
  // Xerces-C's NOTATION validator refuses ":gif", so an unprefixed value is
  // made directly.
  AnyAtomicType::Ptr plain = new ATNotationOrDerivedImpl(XS, u"NOTATION", u"gif", &c);
  EXPECT_EQ(str(c, a), u"p:gif");
  EXPECT_TRUE(a->equals(b, &c));
  // An unprefixed NOTATION is in no namespace, whatever the default.
  EXPECT_FALSE(a->equals(plain, &c));
  EXPECT_EQ(plain->getPrimitiveTypeIndex(), AnyAtomicType::NOTATION);
  // compare only has to report a difference here; its sign is left open.
  EXPECT_NE(static_cast<const ATNotationOrDerived *>(plain.get())->compare(a, &c), 0);
  std::u16string type;
  // The two ways of making a NOTATION fail at different points: the factory's rewriting names the
  // prefix in a NamespaceLookupException, while the constructor, called directly, throws a
  // StaticErrorException with a shorter text.
  EXPECT_EQ(errorOf([&] { notation(u"zz:gif"); }, &type), u"No namespace for prefix 'zz' [err:XPST0081]");
  EXPECT_EQ(type, u"NamespaceLookupException");
  EXPECT_EQ(errorOf([&] { ATNotationOrDerivedImpl(XS, u"NOTATION", u"zz:gif", &c); }, &type),
            u"No namespace for prefix [err:XPST0081]");
  EXPECT_EQ(type, u"StaticErrorException");
  EXPECT_EQ(errorOf([&] { a->equals(make(c, u"string", u"p:gif"), &c); }),
            u"Equality operator for given types not supported [err:XPTY0004]");
  EXPECT_EQ(str(c, a->castAs(AnyAtomicType::STRING, 0, 0, &c)), u"p:gif");
}

TEST(ItemFactory, WithoutADocumentCacheTypesAreNotFound)
{
  Context c;
  // The null first argument leaves this factory without a document cache, where the one from the
  // context has one.
  ItemFactoryImpl bare(0, xercesc::XMLPlatformUtils::fgMemoryManager);
  std::u16string type;
  EXPECT_NE(errorOf([&] { bare.createDecimal(u"1", &c); }, &type), u"<no error>");
  EXPECT_EQ(type, u"TypeNotFoundException");
  EXPECT_EQ(errorOf([&] { bare.createStringOrDerived(XS, u"token", u"a", &c); }),
            u"Type http://www.w3.org/2001/XMLSchema:token not found");
  bool isPrimitive;
  // The built-in string type is recognised without the cache, so this lookup succeeds where
  // creating values fails.
  EXPECT_EQ(bare.getPrimitiveTypeIndex(XS, u"string", isPrimitive), AnyAtomicType::STRING);
}

TEST(ItemFactory, DerivedValuesOwnTheirTypeNames)
{
  Context c;
  // The caller's name strings are reused once the values exist.
  std::u16string uri = XS, name = u"unsignedShort";
  AnyAtomicType::Ptr byName = c.factory()->createDerivedFromAtomicType(uri.c_str(), name.c_str(), u"2", &c);
  AnyAtomicType::Ptr byIndex =
    c.factory()->createDerivedFromAtomicType(AnyAtomicType::DECIMAL, uri.c_str(), name.c_str(), u"3", &c);
  // Assigning the same number of characters reuses the existing buffer, so a value that had kept
  // the caller's pointer would now read x characters.
  uri.assign(uri.size(), u'x');
  name.assign(name.size(), u'x');

  for(const AnyAtomicType::Ptr &v : {byName, byIndex}) {
    EXPECT_EQ(std::u16string(v->getTypeURI()), XS);
    EXPECT_EQ(std::u16string(v->getTypeName()), u"unsignedShort");
  }
  // Adding two unsignedShort values gives an integer, not the derived type of the operands: 2 + 3
  // is 5 with the type name "integer".
  Numeric::Ptr sum = static_cast<const Numeric *>(byName.get())
                       ->add(static_cast<const Numeric *>(byIndex.get()), &c);
  EXPECT_EQ(std::u16string(sum->getTypeName()), u"integer");
  EXPECT_EQ(str(c, sum), u"5");
}
