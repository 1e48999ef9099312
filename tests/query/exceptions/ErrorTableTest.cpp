// The error table: function names taken from compiler signatures, and each
// error raised as its class with its text, the raising function and a path
// from the source root.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// A syntax error is the base class itself, named after the query and placed
// in its text, with or without a message built before the row's code.
TEST(ErrorTable, SyntaxErrorsAreTheBaseClassInTheQueryText)
{
  LocationInfo where(u"q.xq", 4, 9);
  const struct
  {
    std::function<void()> raise;
    std::u16string message;
  } cases[] = {
    {[&] { VINTREL_RAISE(PrefixDeclaredTwice, &where); },
     u"Namespace prefix has already been bound to a namespace [err:XQST0033]"},
    {[&] { VINTREL_RAISE_TEXT(SyntaxError, u"Unbalanced comment found", &where); },
     u"Unbalanced comment found [err:XPST0003]"},
  };
  for(const auto &c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << "no error";
    }
    catch(const XQException &e) {
      EXPECT_EQ(std::u16string(e.getType()), u"XQException");
      EXPECT_EQ(std::u16string(e.getError()), c.message);
      EXPECT_EQ(std::u16string(e.getCppFunction()), u"XQuery");
      EXPECT_EQ(std::u16string(e.getXQueryFile()), u"q.xq");
      EXPECT_EQ(e.getXQueryLine(), 4u);
      EXPECT_EQ(e.getXQueryColumn(), 9u);
      EXPECT_EQ(std::string(e.getCppFile()), "tests/query/exceptions/ErrorTableTest.cpp");
    }
  }
}

} // namespace

namespace {

// Every row of the table, as the walk below reads it.
struct Row
{
  const char *id;
  const char *cls;
  const XMLCh *text;
};

const Row ROWS[] = {
#define VINTREL_ERROR_ROW(Id, Class, text) {#Id, #Class, text},
  VINTREL_ERRORS(VINTREL_ERROR_ROW)
#undef VINTREL_ERROR_ROW
};

// The code families the engine raises: the query language's static, dynamic
// and type errors (XP.., XQ..), the function library's (FO..), the stylesheet
// errors (XT..), the update facility's (XU..) and full text's (FT..).
bool isStandardCode(const std::string &code)
{
  static const char *const FAMILIES[] = {"XPST", "XPDY", "XPTY", "XQST", "XQDY", "XQTY", "FOAR", "FOCA", "FOCH",
                                         "FODC", "FODT", "FOER", "FONS", "FORG", "FORX", "FOTY", "FOUP", "FOFD",
                                         "XTSE", "XTDE", "XTTE", "XTRE", "XTMM", "XUST", "XUDY", "XUTY", "FTST",
                                         "FTDY"};
  if(code.size() != 8) return false;
  bool family = false;
  for(const char *f : FAMILIES) family = family || code.compare(0, 4, f) == 0;
  for(size_t i = 4; i < 8; ++i)
    if(code[i] < '0' || code[i] > '9') return false;
  return family;
}

// The engine's own codes: VINTREL for its limits and internal faults, TBD
// for the function-item errors that have no standard code yet.
bool isEngineCode(const std::string &code) { return code == "VINTREL" || code == "TBD"; }

// The codes in brackets in `text`; a bracket that is not closed is kept as
// a code that fails the checks.
std::vector<std::string> codesOf(const XMLCh *text)
{
  std::string narrow;
  for(const XMLCh *p = text; *p != 0; ++p) narrow += *p < 128 ? static_cast<char>(*p) : '?';
  std::vector<std::string> codes;
  for(size_t at = narrow.find("[err:"); at != std::string::npos; at = narrow.find("[err:", at + 1)) {
    size_t end = narrow.find(']', at);
    codes.push_back(end == std::string::npos ? narrow.substr(at) : narrow.substr(at + 5, end - at - 5));
  }
  return codes;
}

TEST(ErrorTable, EveryRowCodeIsWellFormed)
{
  for(const Row &row : ROWS) {
    const std::vector<std::string> codes = codesOf(row.text);
    EXPECT_LE(codes.size(), 1u) << row.id << " names more than one code";
    for(const std::string &code : codes)
      EXPECT_TRUE(isStandardCode(code) || isEngineCode(code)) << row.id << ": [err:" << code << "]";
  }
}

// One code, one class: a caller that catches a class catches every error of
// its code. The codes below are raised with more than one class today, and
// callers tell some of their cases apart by class (a lexical error of a cast
// is caught as InvalidLexicalSpaceException, a failed cast as
// XPath2TypeCastException; a module that cannot be read is a
// ContextException, one that is not a module a StaticErrorException; the C
// interface reports the two with different codes), so the classes are kept.
// A syntax error that the lexer or the grammar finds is XQException itself,
// which the C interface reports as a dynamic error, where the same code found
// outside the parser is a StaticErrorException (XPST0003 of a query text
// refused before parsing, XQST0022 and XQST0070 of an element constructor
// when it is resolved).
// The engine's own codes (VINTREL, TBD) are raised in every phase with that
// phase's class. The list only shrinks: a new row takes its code's class.
const char *const SHARED_CODES[] = {"FOCA0002", "FODC0002", "FODT0003", "FONS0004", "FORG0001",
                                     "FORG0006", "XPDY0002", "XPST0003", "XPST0051", "XPST0081",
                                     "XPTY0004", "XQDY0026", "XQDY0072", "XQST0022", "XQST0059",
                                     "XQST0070", "XQTY0030", "VINTREL",  "TBD"};

TEST(ErrorTable, EachCodeHasOneClass)
{
  std::map<std::string, std::set<std::string>> classes;
  for(const Row &row : ROWS)
    for(const std::string &code : codesOf(row.text)) classes[code].insert(row.cls);
  for(const auto &c : classes) {
    bool shared = false;
    for(const char *s : SHARED_CODES) shared = shared || c.first == s;
    if(shared) continue;
    std::string names;
    for(const std::string &n : c.second) names += " " + n;
    EXPECT_EQ(c.second.size(), 1u) << "[err:" << c.first << "] is raised as" << names;
  }
}

// A row's id names one error; the table has no two rows of one id (the enum
// would not compile) and no two rows of the same class and text.
TEST(ErrorTable, NoRowRepeatsAnother)
{
  std::set<std::pair<std::string, std::u16string>> seen;
  for(const Row &row : ROWS)
    if(row.text[0] != 0) EXPECT_TRUE(seen.insert({row.cls, row.text}).second) << row.id << " repeats a row";
}

} // namespace
