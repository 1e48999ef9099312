// The function names that errors carry, one row per throw site.
#include "ItemsTestSupport.hpp"

#include <functional>
#include <string>

#include "context/ItemFactory.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/impl/ATBooleanOrDerivedImpl.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATQNameOrDerivedImpl.hpp"

using namespace itest;

// The function name shows which step refused the input. Casting a string to QName is stopped in
// castAs by the type table, while string "x" to decimal passes the table and fails in
// castAsNoCheck. Likewise, the text "300" as a byte is refused by DatatypeFactory::createInstance,
// but the number 300 by ItemFactoryImpl::createDecimalOrDerived. Moving a check from one function
// to another therefore changes an expectation here.
TEST(ThrowSites, FunctionNames)
{
  Context c;
  // The "QName lexical" row needs this: a QName with no namespace has no unambiguous text while a
  // default namespace is set. Without one it would simply print as "a" and the row would report no
  // error.
  c.setDefaultNS(u"urn:d");
  ItemFactory *f = c.factory();
  bool isPrimitive;
  struct Case {
    const char *what;
    // The lambdas capture c, f and isPrimitive by reference and run in the loop below, so those
    // locals must be declared before the table and stay alive until the loop ends.
    std::function<void()> action;
    const XMLCh *function;
  } cases[] = {
    {"table refusal", [&] { make(c, u"string", u"a")->castAs(AnyAtomicType::QNAME, XS, u"QName", &c); },
     u"AnyAtomicType::castAs"},
    {"lexical cast error", [&] { make(c, u"string", u"x")->castAs(AnyAtomicType::DECIMAL, 0, 0, &c); },
     u"AnyAtomicType::castAsNoCheck"},
    {"lookup", [&] { f->getPrimitiveTypeIndex(u"urn:x", u"t", isPrimitive); }, u"DatatypeLookup::lookupDatatype"},
    {"primitive lexical", [&] { f->createDecimal(u"x", &c); }, u"DatatypeFactory::createInstance"},
    {"named lexical", [&] { f->createDecimalOrDerived(XS, u"byte", u"300", &c); }, u"DatatypeFactory::createInstance"},
    {"named unknown", [&] { f->createDecimalOrDerived(u"urn:x", u"t", u"1", &c); },
     u"DatatypeFactory::createInstance"},
    {"number to type", [&] { f->createDecimalOrDerived(XS, u"byte", MAPM(300), &c); },
     u"ItemFactoryImpl::createDecimalOrDerived"},
    {"double to type", [&] { f->createDoubleOrDerived(u"urn:x", u"t", MAPM(1), &c); },
     u"ItemFactoryImpl::createDoubleOrDerived"},
    {"float to type", [&] { f->createFloatOrDerived(u"urn:x", u"t", MAPM(1), &c); },
     u"ItemFactoryImpl::createFloatOrDerived"},
    {"decimal parser", [&] { ATDecimalOrDerivedImpl::parseDecimal(u"x"); }, u"ATDecimalOrDerivedImpl::parseDecimal"},
    {"decimal div", [&] { num(c, u"integer", u"1")->divide(num(c, u"integer", u"0"), &c); },
     u"ATDecimalOrDerivedImpl::divide"},
    {"decimal mod", [&] { num(c, u"integer", u"1")->mod(num(c, u"integer", u"0"), &c); }, u"ATDecimalOrDerivedImpl::mod"},
    {"special to decimal", [&] { make(c, u"double", u"NaN")->castAs(AnyAtomicType::DECIMAL, &c); },
     u"Numeric::castAsInternal"},
    {"numeric equals", [&] { num(c, u"integer", u"1")->equals(make(c, u"string", u"1"), &c); }, u"Numeric::equals"},
    {"string equals", [&] { make(c, u"string", u"1")->equals(make(c, u"integer", u"1"), &c); },
     u"ATStringOrDerivedImpl::equals"},
    {"boolean text", [&] { ATBooleanOrDerivedImpl(XS, u"boolean", u"yes", &c); },
     u"ATBooleanOrDerivedImpl::ATBooleanOrDerivedImpl"},
    {"boolean equals", [&] { make(c, u"boolean", u"1")->equals(make(c, u"string", u"1"), &c); },
     u"ATBooleanOrDerivedImpl::equals"},
    {"QName prefix", [&] { make(c, u"QName", u"zz:a"); }, u"ATQNameOrDerivedImpl::ATQNameOrDerivedImpl"},
    {"QName lexical", [&] {
       // The temporary that owns the QName lives until the end of the statement, so the raw
       // pointer stays valid during the call.
       static_cast<const ATQNameOrDerivedImpl *>(f->createQName(0, 0, u"a", &c).get())->asLexicalString(&c);
     },
     u"ATQNameOrDerivedImpl::asLexicalString"},
    {"hex equals", [&] { make(c, u"hexBinary", u"00")->equals(make(c, u"base64Binary", u"AA=="), &c); },
     u"ATHexBinaryOrDerivedImpl::equals"},
    {"base64 equals", [&] { make(c, u"base64Binary", u"AA==")->equals(make(c, u"hexBinary", u"00"), &c); },
     u"ATBase64BinaryOrDerivedImpl::equals"},
    {"anyURI equals", [&] { make(c, u"anyURI", u"a")->equals(make(c, u"integer", u"1"), &c); },
     u"ATAnyURIOrDerivedImpl::equals"},
    {"untyped equals", [&] { make(c, u"untypedAtomic", u"a")->equals(make(c, u"string", u"a"), &c); },
     u"ATUntypedAtomicImpl::equals"},
  };
  for(const Case &k : cases) {
    try {
      k.action();
      // A non-fatal failure, so one row that doesn't throw leaves the remaining rows to run. An
      // exception that isn't an XQException is not caught here and would end the whole test.
      ADD_FAILURE() << k.what << ": no error";
    }
    catch(const XQException &e) {
      EXPECT_EQ(std::u16string(e.getCppFunction()), k.function) << k.what;
      // The source position is given from the source root, whatever the
      // build machine's folders.
      std::string file = e.getCppFile();
      // The path must begin with "query/", the 6 characters compared here.
      EXPECT_EQ(file.compare(0, 6, "query/"), 0) << k.what << ": " << file;
      EXPECT_EQ(file.find(".."), std::string::npos) << k.what << ": " << file;
    }
  }
}
