// The exception family: type texts, owned strings, query positions, the
// printed debug form and the DOM-level VintrelException.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ast/LocationInfo.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "exceptions/VintrelException.hpp"

namespace {

// Makes comparisons go by content instead of by pointer. Null gets a visible text because building
// a u16string from a null pointer is undefined behaviour.
std::u16string str(const XMLCh *s) { return s == 0 ? u"<null>" : std::u16string(s); }

// Every subclass, built through its own public constructor.
struct Maker
{
  // The text expected from getType(), made from the class name itself, so a class that reports
  // another name fails.
  const char16_t *type;
  std::function<XQException *(const LocationInfo *)> make;
};

// Turns one class name into one Maker: MiscException gives {u"MiscException", a lambda that
// returns new MiscException(...)}. The trailing comma lets the expansions follow each other in the
// array, and a listed class without this five-argument constructor stops the build.
#define VINTREL_MAKER(Name)                                                          \
  {u## #Name, [](const LocationInfo *l) -> XQException * {                           \
     return new Name(u"Some::function", u"Went wrong [err:TEST0001]", l, "src/x.cpp", 42); \
   }},

const Maker makers[] = {VINTREL_XQEXCEPTION_SUBCLASSES(VINTREL_MAKER)};

TEST(XQException, EverySubclassNamesItselfAndKeepsItsTexts)
{
  // Pins the length of the subclass list, so adding or removing a class fails here until the
  // number is changed too.
  EXPECT_EQ(sizeof(makers) / sizeof(makers[0]), 18u);
  XMLCh file[] = u"q.xq";
  LocationInfo where(file, 3, 7);
  for(const Maker &m : makers) {
    // Deletes through the base pointer, which needs a virtual destructor in XQException.
    std::unique_ptr<XQException> e(m.make(&where));
    file[0] = u'Z'; // the exception holds its own copy of the file name
    EXPECT_EQ(str(e->getType()), m.type);
    EXPECT_EQ(str(e->getCppFunction()), u"Some::function");
    EXPECT_EQ(str(e->getError()), u"Went wrong [err:TEST0001]");
    EXPECT_STREQ(e->getCppFile(), "src/x.cpp");
    EXPECT_EQ(e->getCppLine(), 42u);
    EXPECT_EQ(str(e->getXQueryFile()), u"q.xq");
    EXPECT_EQ(e->getXQueryLine(), 3u);
    EXPECT_EQ(e->getXQueryColumn(), 7u);
    // Restores the name before the next maker builds from the same location.
    file[0] = u'q';

    // Without a location the file is null, not an empty string, and line and column are 0.
    std::unique_ptr<XQException> unknown(m.make(0));
    EXPECT_EQ(unknown->getXQueryFile(), nullptr);
    EXPECT_EQ(unknown->getXQueryLine(), 0u);
    EXPECT_EQ(unknown->getXQueryColumn(), 0u);
  }
}

TEST(XQException, ALexerErrorIsTheBaseClassFromXQuery)
{
  // This constructor takes no function name and gets the position as separate values; the function
  // reads "XQuery" instead.
  XQException e(u"Unexpected token [err:XPST0003]", u"q.xq", 1, 9, "src/lexer", 10);
  EXPECT_EQ(str(e.getType()), u"XQException");
  EXPECT_EQ(str(e.getCppFunction()), u"XQuery");
  EXPECT_EQ(str(e.getXQueryFile()), u"q.xq");
  EXPECT_EQ(e.getXQueryLine(), 1u);
  EXPECT_EQ(e.getXQueryColumn(), 9u);
}

TEST(XQException, ACopyOutlivesTheOriginal)
{
  std::unique_ptr<MiscException> orig(new MiscException(u"f", u"reason", 0, "src/f", 1));
  // The position is set after construction, so the copy has to carry over the later state and not
  // just the constructor's arguments.
  orig->setXQueryPosition(u"a.xq", 2, 3);
  MiscException copy(*orig);
  // Destroying the original first means that a copy sharing its strings would now read freed
  // memory.
  orig.reset();
  EXPECT_EQ(str(copy.getType()), u"MiscException");
  EXPECT_EQ(str(copy.getError()), u"reason");
  EXPECT_EQ(str(copy.getCppFunction()), u"f");
  EXPECT_EQ(str(copy.getXQueryFile()), u"a.xq");
  EXPECT_EQ(copy.getXQueryLine(), 2u);
}

TEST(XQException, SetXQueryPositionKeepsTheLastOne)
{
  ASTException e(u"f", u"r", 0, "src/f", 1);
  e.setXQueryPosition(u"first.xq", 1, 2);
  e.setXQueryPosition(u"second.xq", 5, 6);
  EXPECT_EQ(str(e.getXQueryFile()), u"second.xq");
  EXPECT_EQ(e.getXQueryLine(), 5u);
  EXPECT_EQ(e.getXQueryColumn(), 6u);
  e.setXQueryPosition(static_cast<const LocationInfo *>(0)); // changes nothing
  EXPECT_EQ(e.getXQueryLine(), 5u);
  LocationInfo l(0, 8, 9);
  e.setXQueryPosition(&l);
  EXPECT_EQ(e.getXQueryFile(), nullptr);
  EXPECT_EQ(e.getXQueryLine(), 8u);
}

TEST(XQException, PrintDebugText)
{
  struct Case
  {
    const LocationInfo *where;
    const char *location;
  };
  LocationInfo known(u"q.xq", 3, 7);
  // A missing location still prints its line, with an empty file name and zeros: ":0:0".
  const Case cases[] = {{0, "XQuery Location: :0:0\n"}, {&known, "XQuery Location: q.xq:3:7\n"}};
  for(const Case &c : cases) {
    // The accented letter is one UTF-16 unit here and must come out as the two UTF-8 bytes C3 A9.
    XPath2ErrorException e(u"Sequence:item", u"Caf\u00e9 failed [err:XPTY0004]", c.where, "src/runtime/Sequence", 12);
    // Capture has to begin before the call; reading the captured text ends it, so each round
    // starts a new one.
    testing::internal::CaptureStderr();
    e.printDebug(u"Caught exception at Interface");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("\n"
                          "===================\n"
                          "Caught exception at Interface\n"
                          "\n"
                          "Type: XPath2ErrorException\n"
                          "Reason: Caf\xc3\xa9 failed [err:XPTY0004]\n") +
                c.location +
                "C++ Location: Sequence:item, src/runtime/Sequence:12\n"
                "===================\n");
  }
}

TEST(VintrelException, MessageFromAnXQException)
{
  struct Case
  {
    const XMLCh *file;
    unsigned line, column;
    const char16_t *message;
  } cases[] = {
    {u"q.xq", 0, 0, u"Bad [err:XPTY0004]"},
    {u"q.xq", 3, 7, u"Bad [err:XPTY0004] at q.xq:3:7"},
    {0, 12, 1, u"Bad [err:XPTY0004] at :12:1"},
  };
  for(const Case &c : cases) {
    DynamicErrorException e(u"f", u"Bad [err:XPTY0004]", 0, "src/f", 1);
    e.setXQueryPosition(c.file, c.line, c.column);
    VintrelException v(e);
    EXPECT_EQ(v.getCode(), xercesc::DOMXPathException::INVALID_EXPRESSION_ERR);
    // The literal pins the number behind the DOM constant, for callers that compare plain
    // integers.
    EXPECT_EQ(v.getCode(), 51);
    EXPECT_EQ(str(v.getString()), c.message);
    EXPECT_EQ(str(v.getMessage()), c.message);
  }
}

TEST(VintrelException, CodeAndMessageAndCopy)
{
  std::unique_ptr<VintrelException> v(new VintrelException(54, u"BaseMemoryManager::allocate(): Out of memory"));
  VintrelException copy(*v);
  v.reset();
  EXPECT_EQ(copy.getCode(), 54);
  EXPECT_EQ(str(copy.getString()), u"BaseMemoryManager::allocate(): Out of memory");
}

// The flag is static and shared by all tests in the process. The test expects it to start off and
// switches it off again at the end; EXPECT failures do not return early, so the reset still runs.
TEST(VintrelException, DebugFlag)
{
  EXPECT_FALSE(VintrelException::getDebug());
  VintrelException::setDebug(true);
  EXPECT_TRUE(VintrelException::getDebug());
  VintrelException::setDebug(false);
}

} // namespace
