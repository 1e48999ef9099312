// The table of allowed primitive casts, cell by cell, and the errors of cast
// and castable with their exact texts.
#include "ItemsTestSupport.hpp"

#include "context/ItemFactory.hpp"
#include "items/ATStringOrDerived.hpp"

using namespace itest;

namespace {

// A value that is nothing but its primitive index, to read the table's rows.
class RowValue : public AnyAtomicType
{
public:
  explicit RowValue(AtomicObjectType t) : t_(t) {}
  const XMLCh *asString(const DynamicContext *) const override { return u""; }
  const XMLCh *getTypeURI() const override { return 0; }
  const XMLCh *getTypeName() const override { return u"row"; }
  void *getInterface(const XMLCh *) const override { return 0; }
  const XMLCh *getPrimitiveTypeName() const override { return u"row"; }
  bool equals(const AnyAtomicType::Ptr &, const DynamicContext *) const override { return false; }
  // This is the only answer that depends on the constructor argument. The other overrides return
  // fixed values, so two RowValue objects can differ in a cast check only through this index.
  AtomicObjectType getPrimitiveTypeIndex() const override { return t_; }

private:
  AtomicObjectType t_;
};

// Rows and columns in AtomicObjectType order (anySimpleType ... yearMonthDuration).
const char *const kMatrix[23] = {
  "X..................X.X.",  // 0 anySimpleType
  ".X.................X.X.",  // 1 anyURI
  "..X.............X..X.X.",  // 2 base64Binary
  "...X...XX.X........X.X.",  // 3 boolean
  "....XX.....XXXXX...X.X.",  // 4 date
  "....XX.....XXXXX...XXX.",  // 5 dateTime
  "......X..X.........X.XX",  // 6 dayTimeDuration
  "...X...XX.X........X.X.",  // 7 decimal
  "...X...XX.X........X.X.",  // 8 double
  "......X..X.........X.XX",  // 9 duration
  "...X...XX.X........X.X.",  // 10 float
  "...........X.......X.X.",  // 11 gDay
  "............X......X.X.",  // 12 gMonth
  ".............X.....X.X.",  // 13 gMonthDay
  "..............X....X.X.",  // 14 gYear
  "...............X...X.X.",  // 15 gYearMonth
  "..X.............X..X.X.",  // 16 hexBinary
  ".................X.X.X.",  // 17 NOTATION
  "..................XX.X.",  // 18 QName
  "XXXXXXXXXXXXXXXXX..XXXX",  // 19 string
  "...................XXX.",  // 20 time
  "XXXXXXXXXXXXXXXXX..XXXX",  // 21 untypedAtomic
  "......X..X.........X.XX",  // 22 yearMonthDuration
};

} // namespace

// Asks castIsSupported for each pair of primitives and compares the answer with kMatrix. The loops
// run to NumAtomicObjectTypes and index the array without a bounds check, so a new primitive needs
// its own row, a new column in each row and a new total.
TEST(CastTable, EveryCellMatchesTheMatrix)
{
  int allowed = 0;
  for(int from = 0; from < AnyAtomicType::NumAtomicObjectTypes; ++from) {
    AnyAtomicType::Ptr value(new RowValue((AnyAtomicType::AtomicObjectType)from));
    for(int to = 0; to < AnyAtomicType::NumAtomicObjectTypes; ++to) {
      // The row is the source and the column the target. From date (4) to dateTime (5) the
      // character is 'X', so the cast is expected; from date to time (20) it is '.', so it must be
      // refused.
      bool expected = kMatrix[from][to] == 'X';
      EXPECT_EQ(value->castIsSupported((AnyAtomicType::AtomicObjectType)to, 0), expected)
        << "from " << from << " to " << to;
      // A bool adds 0 or 1. The sum is taken from the matrix, not from the answers of
      // castIsSupported.
      allowed += expected;
    }
    // The count itself is one past the last valid index. It must be refused from each source
    // instead of reading beyond the table.
    EXPECT_FALSE(value->castIsSupported(AnyAtomicType::NumAtomicObjectTypes, 0));
  }
  // Since the sum comes from kMatrix, this catches a slip in editing the matrix that a matching
  // change in the product would hide. The string and untypedAtomic rows give 21 each, the other 21
  // rows together 96.
  EXPECT_EQ(allowed, 138);
}

namespace {

// One failing cast: make() builds the source from the first two texts, and the target fields go
// unchanged to both castAs and castable.
struct CastErrorCase {
  const char *name;
  const XMLCh *sourceType;
  const XMLCh *sourceText;
  AnyAtomicType::AtomicObjectType target;
  // Null here and in targetName asks for the primitive named by target. The expected message still
  // has to give the full name, as in the integer to date row.
  const XMLCh *targetURI;
  const XMLCh *targetName;
  const XMLCh *message;  // null: any message ending in " [err:FORG0001]"
  const XMLCh *exceptionType;
};

const XMLCh kXS[] = u"http://www.w3.org/2001/XMLSchema";

// The first four rows ask for cells that are '.' in kMatrix, such as string (19) to QName (18),
// and expect XPTY0004. The later rows ask for allowed cells, so there the value or the type name
// is at fault: 300 is a valid decimal but above the 127 that byte allows, and 3e10 is above the
// int limit of 2147483647.
const CastErrorCase kCastErrors[] = {
  {"StringToQNameIsRefused", u"string", u"a", AnyAtomicType::QNAME, kXS, u"QName",
   u"Casting from {http://www.w3.org/2001/XMLSchema}string to {http://www.w3.org/2001/XMLSchema}QName is not "
   u"supported [err:XPTY0004]",
   u"XPath2TypeCastException"},
  {"UntypedToNotationIsRefused", u"untypedAtomic", u"a", AnyAtomicType::NOTATION, kXS, u"NOTATION",
   u"Casting from {http://www.w3.org/2001/XMLSchema}untypedAtomic to {http://www.w3.org/2001/XMLSchema}NOTATION is "
   u"not supported [err:XPTY0004]",
   u"XPath2TypeCastException"},
  {"RefusedPrimitiveTargetIsNamedByTheFactory", u"integer", u"1", AnyAtomicType::DATE, 0, 0,
   u"Casting from {http://www.w3.org/2001/XMLSchema}integer to {http://www.w3.org/2001/XMLSchema}date is not "
   u"supported [err:XPTY0004]",
   u"XPath2TypeCastException"},
  {"DateDoesNotCastToTime", u"boolean", u"true", AnyAtomicType::TIME, 0, 0,
   u"Casting from {http://www.w3.org/2001/XMLSchema}boolean to {http://www.w3.org/2001/XMLSchema}time is not "
   u"supported [err:XPTY0004]",
   u"XPath2TypeCastException"},
  {"UntypedNotADate", u"untypedAtomic", u"x", AnyAtomicType::DATE, 0, 0, u"Invalid lexical value [err:FORG0001]",
   u"XPath2TypeCastException"},
  {"StringNotADecimal", u"string", u"1.2.3", AnyAtomicType::DECIMAL, 0, 0, u"Invalid lexical value [err:FORG0001]",
   u"XPath2TypeCastException"},
  {"UntypedNotABoolean", u"untypedAtomic", u"yes", AnyAtomicType::BOOLEAN, 0, 0,
   u"Invalid lexical value [err:FORG0001]", u"XPath2TypeCastException"},
  {"IntegerOutsideByte", u"integer", u"300", AnyAtomicType::DECIMAL, kXS, u"byte",
   u"Value does not conform to facets [err:FORG0001]", u"XPath2TypeCastException"},
  {"StringTooLongForToken", u"string", u"a  b", AnyAtomicType::STRING, kXS, u"language",
   u"Invalid lexical value [err:FORG0001]", u"XPath2TypeCastException"},
  {"DoubleOutsideIntPassesTheFactoryMessage", u"double", u"3e10", AnyAtomicType::DECIMAL, kXS, u"int", 0,
   u"XPath2TypeCastException"},
  {"UnknownTargetType", u"string", u"1", AnyAtomicType::STRING, u"urn:x", u"nothing",
   u"Type urn:x:nothing not found", u"XPath2TypeCastException"},
  {"InfinityToDecimal", u"double", u"INF", AnyAtomicType::DECIMAL, 0, 0,
   u"Special values like NaN, INF or -INF cannot be cast to decimal [err:FOCA0002]", u"IllegalArgumentException"},
  {"NaNToInteger", u"float", u"NaN", AnyAtomicType::DECIMAL, kXS, u"integer",
   u"Special values like NaN, INF or -INF cannot be cast to decimal [err:FOCA0002]", u"IllegalArgumentException"},
};

// The fixture holds no state of its own; each case makes its Context in the test body.
class CastErrors : public ::testing::TestWithParam<CastErrorCase> {};

} // namespace

// Runs the same arguments through both calls, which must agree: where castAs throws, castable has
// to answer false.
TEST_P(CastErrors, CastRaisesAndCastableIsFalse)
{
  const CastErrorCase &k = GetParam();
  Context c;
  AnyAtomicType::Ptr source = make(c, k.sourceType, k.sourceText);
  std::u16string type;
  // errorOf returns the message of the exception and stores the name of its class in type. If
  // nothing is thrown it returns "<no error>", which matches no row, so a cast that succeeds fails
  // the test.
  std::u16string message =
    errorOf([&] { source->castAs(k.target, k.targetURI, k.targetName, &c); }, &type);
  if(k.message != 0)
    EXPECT_EQ(message, k.message);
  else {
    // The suffix with its leading space is 15 characters long. Without this check a shorter
    // message would make the unsigned subtraction below wrap round.
    ASSERT_GE(message.size(), 15u);
    EXPECT_EQ(message.substr(message.size() - 15), u" [err:FORG0001]");
    // The suffix alone would also fit the general facet message. This makes sure that the more
    // specific text got through.
    EXPECT_NE(message, u"Value does not conform to facets [err:FORG0001]");
  }
  EXPECT_EQ(type, k.exceptionType);
  // Here castable must turn the failure into false and not let it out, even for an unknown type
  // name or for the IllegalArgumentException of INF and NaN.
  EXPECT_FALSE(source->castable(k.target, k.targetURI, k.targetName, &c));
}

// The name field becomes part of the test name, so each row needs a unique one made of letters,
// digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(AnyAtomicType, CastErrors, ::testing::ValuesIn(kCastErrors),
                         [](const ::testing::TestParamInfo<CastErrorCase> &i) { return std::string(i.param.name); });

// Checks both the text and the type annotation of each result. Casting to integer cuts towards
// zero, so -2.7 gives -2 and not -3, and negative zero keeps its sign in float and double but
// loses it in decimal.
TEST(Cast, AllowedCastsBuildTheTargetFromTheValue)
{
  struct Case {
    const XMLCh *type, *text;
    AnyAtomicType::AtomicObjectType target;
    // Null stands for the primitive itself; the call below then passes a null URI too.
    const XMLCh *targetName;
    const XMLCh *expectText, *expectType;
  } cases[] = {
    {u"string", u" 12 ", AnyAtomicType::DECIMAL, u"integer", u"12", u"integer"},
    {u"untypedAtomic", u"1.50", AnyAtomicType::DECIMAL, 0, u"1.5", u"decimal"},
    {u"string", u"inf", AnyAtomicType::DOUBLE, 0, u"INF", u"double"},
    {u"string", u"-inf", AnyAtomicType::FLOAT, 0, u"-INF", u"float"},
    {u"untypedAtomic", u"nan", AnyAtomicType::DOUBLE, 0, u"NaN", u"double"},
    {u"untypedAtomic", u"1e6", AnyAtomicType::DOUBLE, 0, u"1.0E6", u"double"},
    {u"integer", u"7", AnyAtomicType::STRING, 0, u"7", u"string"},
    {u"integer", u"7", AnyAtomicType::UNTYPED_ATOMIC, 0, u"7", u"untypedAtomic"},
    {u"double", u"-2.7", AnyAtomicType::DECIMAL, u"integer", u"-2", u"integer"},
    {u"double", u"2.7", AnyAtomicType::DECIMAL, u"integer", u"2", u"integer"},
    {u"double", u"3.9", AnyAtomicType::DECIMAL, u"int", u"3", u"int"},
    {u"double", u"-0", AnyAtomicType::DECIMAL, 0, u"0", u"decimal"},
    {u"double", u"-0", AnyAtomicType::FLOAT, 0, u"-0", u"float"},
    {u"double", u"INF", AnyAtomicType::FLOAT, 0, u"INF", u"float"},
    {u"float", u"-0", AnyAtomicType::DOUBLE, 0, u"-0", u"double"},
    {u"decimal", u"0.1", AnyAtomicType::DOUBLE, 0, u"0.1", u"double"},
    {u"boolean", u"true", AnyAtomicType::DOUBLE, 0, u"1", u"double"},
    {u"boolean", u"false", AnyAtomicType::FLOAT, 0, u"0", u"float"},
    {u"boolean", u"1", AnyAtomicType::DECIMAL, u"integer", u"1", u"integer"},
    {u"boolean", u"0", AnyAtomicType::UNTYPED_ATOMIC, 0, u"false", u"untypedAtomic"},
    {u"anyURI", u"http://a/b", AnyAtomicType::STRING, 0, u"http://a/b", u"string"},
    {u"string", u"a  b ", AnyAtomicType::STRING, u"token", u"a b", u"token"},
  };
  Context c;
  for(const Case &k : cases) {
    // Copies the UTF-16 units one by one into chars, which is enough for the ASCII texts of this
    // table.
    SCOPED_TRACE(std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)));
    AnyAtomicType::Ptr v;
    // Catching the error here lets the remaining cases run after one has failed, and the
    // comparison prints the unexpected message.
    EXPECT_EQ(errorOf([&] { v = make(c, k.type, k.text)->castAs(k.target, k.targetName ? XS : 0, k.targetName, &c); }),
              u"<no error>");
    // After a throw v is still null and the failure is already recorded, so the lines that
    // dereference it are skipped.
    if(v.isNull()) continue;
    EXPECT_EQ(str(c, v), k.expectText);
    EXPECT_EQ(std::u16string(v->getTypeName()), k.expectType);
  }
}

// Zero of either sign and NaN become false, any other number true. The 0.001 row would fail if the
// value were cut to an integer first.
TEST(Cast, NumbersToBoolean)
{
  struct Case {
    const XMLCh *type, *text;
    bool expect;
  } cases[] = {
    {u"integer", u"0", false}, {u"decimal", u"0.0", false}, {u"double", u"0", false}, {u"double", u"-0", false},
    {u"double", u"NaN", false}, {u"float", u"-INF", true},  {u"double", u"INF", true}, {u"decimal", u"0.001", true},
  };
  Context c;
  for(const Case &k : cases) {
    // There is no errorOf around this cast, so an exception ends the whole test and the later rows
    // do not run.
    AnyAtomicType::Ptr v = make(c, k.type, k.text)->castAs(AnyAtomicType::BOOLEAN, 0, 0, &c);
    EXPECT_EQ(str(c, v), k.expect ? u"true" : u"false");
    EXPECT_EQ(typeOf(v), u"{http://www.w3.org/2001/XMLSchema}boolean");
  }
}

TEST(Cast, TypeTestsCompareTheAnnotation)
{
  Context c;
  AnyAtomicType::Ptr i = make(c, u"integer", u"1");
  // isOfType wants the exact annotation. An integer is derived from decimal, yet this must be
  // false, while isInstanceOfType below follows the derivation and says true.
  EXPECT_FALSE(i->isOfType(XS, u"decimal", &c));
  EXPECT_TRUE(i->isOfType(XS, u"integer", &c));
  EXPECT_TRUE(i->isInstanceOfType(XS, u"decimal", &c));
  EXPECT_TRUE(i->isInstanceOfType(XS, u"anyAtomicType", &c));
  EXPECT_FALSE(i->isInstanceOfType(XS, u"string", &c));
  EXPECT_EQ(i->getPrimitiveTypeIndex(), AnyAtomicType::DECIMAL);
  // The index names the primitive at the root of the derivation, so short and integer both use the
  // decimal row of the cast table.
  EXPECT_EQ(make(c, u"short", u"1")->getPrimitiveTypeIndex(), AnyAtomicType::DECIMAL);
}

TEST(Item, IdentityAndTypeDescription)
{
  Context c;
  AnyAtomicType::Ptr v = make(c, u"integer", u"1");
  // A copy with the same characters at another address, to tell a comparison of pointers from a
  // comparison of text.
  std::u16string sameText(Item::gVintrel);
  EXPECT_EQ(v->getInterface(Item::gVintrel), (void *)v.get());
  // The interface name is matched by address. Callers must pass Item::gVintrel itself, as an equal
  // string gets null.
  EXPECT_EQ(v->getInterface(sameText.c_str()), nullptr);
  xercesc::XMLBuffer buf;
  v->typeToBuffer(&c, buf);
  EXPECT_EQ(std::u16string(buf.getRawBuffer()), u"{http://www.w3.org/2001/XMLSchema}integer");
  EXPECT_TRUE(v->isAtomicValue());
  EXPECT_FALSE(v->isNode());
  EXPECT_FALSE(v->isFunction());
}
