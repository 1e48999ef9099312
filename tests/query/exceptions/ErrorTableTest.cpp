// The error table: function names taken from compiler signatures, and each
// error raised as its class with its text, the raising function and a path
// from the source root.
#include <string>

#include <gtest/gtest.h>

#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "ast/LocationInfo.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

TEST(ErrorTable, FunctionNamesFromSignatures)
{
  const struct
  {
    const char *signature, *name;
  } cases[] = {
    {"Numeric::Ptr ATDecimalOrDerivedImpl::divide(const MAPM&, const MAPM&, const DynamicContext*) const",
     "ATDecimalOrDerivedImpl::divide"},
    {"ProxyMemoryManager::ProxyMemoryManager(xercesc_3_2::MemoryManager*)", "ProxyMemoryManager::ProxyMemoryManager"},
    {"RefCountPointer<const ATDurationOrDerived> {anonymous}::newDayTimeDuration(const Ptr&, const DynamicContext*)",
     "newDayTimeDuration"},
    {"RefCountPointer<const ATDurationOrDerived> (anonymous namespace)::newDayTimeDuration(const Ptr &)",
     "newDayTimeDuration"},
    {"void (anonymous namespace)::Walker::visit(int)", "Walker::visit"},
    {"std::map<int, std::pair<int, int> > Table<A, B>::find(int) const [with A = int; B = char]", "Table<A, B>::find"},
    {"XQContextImpl::addNamedTemplate(XQUserFunction*)::<lambda()>", "XQContextImpl::addNamedTemplate"},
    {"int main()", "main"},
    {"static ASTNode *XQLiteral::create(const Item::Ptr &, XPath2MemoryManager *)", "XQLiteral::create"},
    {"const XMLCh *&Holder::text()", "Holder::text"},
  };
  for(const auto &c : cases) {
    char buffer[256];
    EXPECT_STREQ(errorFunctionName(c.signature, buffer, sizeof buffer), c.name) << c.signature;
  }
  char tiny[5];
  EXPECT_STREQ(errorFunctionName("void Some::thing()", tiny, sizeof tiny), "Some");
}

struct Raiser
{
  void plain(const LocationInfo *where) { VINTREL_RAISE(DivisionByZero, where); }
  void built() { VINTREL_RAISE_TEXT(TypeNotFound, u"Type urn:x:t", 0); }
  void fromXerces(const xercesc::XMLException &e) { VINTREL_RAISE_XERCES(InvalidLexicalValue, e, 0); }
};

template <class F>
std::u16string raised(F f, std::u16string *type, std::u16string *function)
{
  try {
    f();
  }
  catch(const XQException &e) {
    *type = e.getType();
    *function = e.getCppFunction();
    return e.getError();
  }
  return u"<no error>";
}

TEST(ErrorTable, RaisesTheTableClassAndText)
{
  Raiser r;
  LocationInfo where(u"q.xq", 3, 7);
  std::u16string type, function;
  try {
    r.plain(&where);
    ADD_FAILURE() << "no error";
  }
  catch(const XPath2ErrorException &e) {
    EXPECT_EQ(std::u16string(e.getError()), u"Division by zero [err:FOAR0001]");
    EXPECT_EQ(std::u16string(e.getCppFunction()), u"Raiser::plain");
    EXPECT_EQ(std::string(e.getCppFile()), "tests/query/exceptions/ErrorTableTest.cpp");
    EXPECT_EQ(e.getXQueryLine(), 3u);
    EXPECT_EQ(e.getXQueryColumn(), 7u);
  }

  EXPECT_EQ(raised([&] { r.built(); }, &type, &function), u"Type urn:x:t not found");
  EXPECT_EQ(type, u"TypeNotFoundException");
  EXPECT_EQ(function, u"Raiser::built");

  try {
    xercesc::XMLString::parseInt(u"12x");
    ADD_FAILURE() << "Xerces-C took 12x";
  }
  catch(const xercesc::XMLException &e) {
    EXPECT_EQ(raised([&] { r.fromXerces(e); }, &type, &function),
              std::u16string(e.getMessage()) + u" [err:FORG0001]");
  }
  EXPECT_EQ(type, u"InvalidLexicalSpaceException");
  EXPECT_EQ(function, u"Raiser::fromXerces");
}

} // namespace
