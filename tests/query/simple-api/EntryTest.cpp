// The entry point: who owns the context of a parsed query, reading query
// text from input sources, URIs and relative paths, the errors of reading,
// and the one default configuration of contexts made without one.
#include "QueryTestSupport.hpp"

#include <cstdio>
#include <fstream>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/sax/InputSource.hpp>

#include "debug/ASTDebugHook.hpp"
#include "exceptions/ContextException.hpp"
#include "exceptions/StaticErrorException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

using namespace querytest;

namespace {

// Counts the blocks it hands out and has not got back.
class CountingManager : public xercesc::MemoryManager
{
public:
  // Each block counts as one whatever its size, so a count of zero means that every block handed
  // out came back through deallocate.
  void *allocate(XMLSize_t size) override
  {
    ++outstanding;
    return ::operator new(size);
  }
  void deallocate(void *p) override
  {
    // A null pointer matches no block handed out, so counting it would push the number below the
    // true one.
    if(p == nullptr) return;
    --outstanding;
    ::operator delete(p);
  }
  // Memory for exceptions comes from the global manager, so an error still in flight does not
  // disturb the count.
  xercesc::MemoryManager *getExceptionMemoryManager() override { return xercesc::XMLPlatformUtils::fgMemoryManager; }

  // Signed, so that more returns than allocations show as a negative number and fail the
  // comparisons with 0.
  long outstanding = 0;
};

// A source that yields no stream.
class NoStreamSource : public xercesc::InputSource
{
public:
  // The system id is the name that the reading error quotes, so the expected message in the
  // reading test depends on it.
  NoStreamSource() { setSystemId(u"nostream.xq"); }
  xercesc::BinInputStream *makeStream() const override { return nullptr; }
};

class EntryTest : public QueryTest
{
protected:
  // Runs f; the message of the ContextException it raises, or a note.
  template <class F> std::u16string contextError(F f)
  {
    // The message of a ContextException comes back bare, while another XQException gets a prefix.
    // Comparing the result with the plain message thus checks the class of the error as well as
    // its text.
    try {
      f();
    }
    catch(const ContextException &e) {
      return e.getError();
    }
    catch(const XQException &e) {
      return u"other class: " + std::u16string(e.getError());
    }
    return u"<no error>";
  }
};

TEST_F(EntryTest, ANullContextGivesAQueryThatOwnsANewContextWhateverTheFlags)
{
  // The borrowed flag speaks of a context passed in. With none passed, the query must own the one
  // that parse makes, so both rounds end with nothing outstanding.
  for(unsigned int flags : {0u, unsigned(Vintrel::CONTEXT_BORROWED)}) {
    SCOPED_TRACE(flags);
    CountingManager counting;
    XQQuery *q = Vintrel::parse(u"()", nullptr, u"q.xq", flags | Vintrel::SKIP_STATIC_PASSES, &counting);
    ASSERT_NE(q->getStaticContext(), nullptr);
    EXPECT_EQ(q->getStaticContext()->getLanguage(), Vintrel::XQUERY);
    EXPECT_EQ(std::u16string(q->getFile()), u"q.xq");
    EXPECT_EQ(std::u16string(q->getQueryText()), u"()");
    // Shows that parsing did draw on this manager; without that, the zero after the delete would
    // prove nothing.
    EXPECT_GT(counting.outstanding, 0);
    delete q;
    EXPECT_EQ(counting.outstanding, 0);
  }
}

TEST_F(EntryTest, AGivenContextIsOwnedUnlessBorrowed)
{
  for(bool borrowed : {false, true}) {
    SCOPED_TRACE(borrowed);
    CountingManager counting;
    // The context takes its memory from the counting manager too, so the count after deleting the
    // query tells whether the context went with it.
    DynamicContext *context = Vintrel::createContext(Vintrel::XQUERY, nullptr, &counting);
    XQQuery *q = Vintrel::parse(u"()", context, nullptr,
                                Vintrel::SKIP_STATIC_PASSES | (borrowed ? Vintrel::CONTEXT_BORROWED : 0), &counting);
    EXPECT_EQ(q->getStaticContext(), context);
    EXPECT_EQ(q->getFile(), nullptr);
    delete q;
    if(borrowed) {
      // The query is gone, so what is still outstanding belongs to the context, which the test
      // must now delete itself. In the owned round the same delete would free it twice.
      EXPECT_GT(counting.outstanding, 0);
      delete context;
    }
    EXPECT_EQ(counting.outstanding, 0);
  }
}

TEST_F(EntryTest, ReadingErrorsAreContextExceptions)
{
  NoStreamSource noStream;
  // The parse throws before it yields a pointer, so the delete around it never runs here; it would
  // only clean up a query that was wrongly accepted.
  EXPECT_EQ(contextError([&] { delete Vintrel::parse(noStream); }),
            u"Cannot read query content from nostream.xq [err:XQST0059]");

  static const char text[] = "1";
  xercesc::MemBufInputSource badEncoding(reinterpret_cast<const XMLByte *>(text), 1, u"bad.xq");
  badEncoding.setEncoding(u"no-such-encoding");
  std::u16string error = contextError([&] { delete Vintrel::parse(badEncoding); });
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // What follows the prefix is left open.
  EXPECT_EQ(error.rfind(u"Exception reading query content: ", 0), 0u) << narrow(error);

  // A failed read still deletes an owned context, and leaves a borrowed one.
  for(bool borrowed : {false, true}) {
    CountingManager counting;
    DynamicContext *context = Vintrel::createContext(Vintrel::XQUERY, nullptr, &counting);
    EXPECT_NE(contextError([&] {
                // Whether or not the context is borrowed, the exception leaves no query behind, so
                // the count shows what parse itself did with the context.
                delete Vintrel::parse(noStream, context, borrowed ? Vintrel::CONTEXT_BORROWED : 0u, &counting);
              }),
              u"<no error>");
    // In the owned round parse has already deleted the context while failing, and deleting it here
    // again would be a double free.
    if(borrowed) delete context;
    EXPECT_EQ(counting.outstanding, 0);
  }
}

// Bytes the encoding does not allow, and a NUL, are syntax errors located
// where they start, however far into the text they come.
TEST_F(EntryTest, MalformedTextAndNULsAreSyntaxErrorsWhereTheyStand)
{
  struct Case
  {
    std::string bytes;
    const char16_t *message; // its start
    // Both count from 1 and name the first byte of the bad sequence, not the byte at which
    // decoding gives up.
    unsigned int line, column;
  };
  const std::string far = "(: " + std::string(1500, 'a') + " :)\n";
  const Case cases[] = {
    {"1 +\n  2 + \xff 3", u"The query text is not valid in its encoding: ", 2, 7},
    {"let $x := \"\xe2\x82\xac\"\nreturn ($x,\r\n \"\xc3\x28\")", u"The query text is not valid in its encoding: ",
     3, 3},
    {far + "1 + \xe2\x82", u"The query text is not valid in its encoding: ", 2, 5},
    {far + far + "\"a\xc3\xa9\xa9\"", u"The query text is not valid in its encoding: ", 3, 4},
    {std::string("\"ab\0c\"", 6), u"The query text contains a NUL character (U+0000) [err:XPST0003]", 1, 4},
    {std::string("1 +\n 2 \0 + 3", 13), u"The query text contains a NUL character (U+0000) [err:XPST0003]", 2, 4},
  };
  for(const Case &c : cases) {
    // The length is passed along with the bytes, so an embedded NUL reaches the parser instead of
    // ending the text. The source reads from the case's own string, which outlives the parse.
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(c.bytes.data()), c.bytes.size(), u"t.xq");
    try {
      delete Vintrel::parse(src);
      ADD_FAILURE() << "accepted: " << c.bytes.substr(0, 40);
    }
    catch(const StaticErrorException &e) {
      // Only StaticErrorException is caught, so an error of another class leaves the test body and
      // fails the test.
      std::u16string error = e.getError();
      EXPECT_EQ(0u, error.rfind(c.message, 0)) << narrow(error);
      EXPECT_NE(std::u16string::npos, error.find(u"[err:XPST0003]")) << narrow(error);
      EXPECT_EQ(c.line, e.getXQueryLine()) << narrow(error);
      EXPECT_EQ(c.column, e.getXQueryColumn()) << narrow(error);
      EXPECT_EQ(std::u16string(u"t.xq"), e.getXQueryFile());
    }
  }
}

TEST_F(EntryTest, InputSourcesAndRelativePathsAreRead)
{
  const char *name = "vintrel-entry-test-query.xq";
  {
    // The inner block closes the stream, which flushes the text to disk before the parse below
    // opens the file.
    std::ofstream out(name);
    out << "(1, 2)";
  }
  std::unique_ptr<XQQuery> q(Vintrel::parseFromURI(u"vintrel-entry-test-query.xq", nullptr,
                                                   Vintrel::SKIP_STATIC_PASSES));
  EXPECT_EQ(std::u16string(q->getQueryText()), u"(1, 2)");
  std::u16string file(q->getFile());
  // The name is 27 characters long. Only the tail is compared, because the part before it depends
  // on the directory in which the test runs.
  EXPECT_EQ(file.substr(file.size() - 27), u"vintrel-entry-test-query.xq");
  // With the file gone, the second parse of the same name must fail. The error has to quote the
  // same resolved name that the query gave while the file existed.
  std::remove(name);

  EXPECT_EQ(contextError([&] { delete Vintrel::parseFromURI(u"vintrel-entry-test-query.xq"); }),
            u"Cannot read query content from " + file + u" [err:XQST0059]");

  static const char utf8[] = "\"caf\xc3\xa9\"";
  // Taking 1 from the size leaves out the literal's closing NUL, which would otherwise be read as
  // part of the query and rejected. The remaining 7 bytes decode to 6 characters, as the e-acute
  // takes two.
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(utf8), sizeof(utf8) - 1, u"mem.xq");
  q.reset(Vintrel::parse(src, nullptr, Vintrel::SKIP_STATIC_PASSES));
  EXPECT_EQ(std::u16string(q->getQueryText()), u"\"caf\u00e9\"");
  EXPECT_EQ(std::u16string(q->getFile()), u"mem.xq");
}

TEST_F(EntryTest, VintrelObjectsStartAndStopTheLibraryCounted)
{
  // The engine may already be running when the test starts, so the counts are measured from here
  // and not from zero.
  const unsigned int base = VintrelPlatformUtils::getInitializationCount();
  {
    Vintrel outer;
    {
      Vintrel inner(xercesc::XMLPlatformUtils::fgMemoryManager);
      // Each object adds one when built and takes one away when destroyed, so the count goes from
      // base to base + 2 and back in single steps.
      EXPECT_EQ(VintrelPlatformUtils::getInitializationCount(), base + 2);
    }
    EXPECT_EQ(VintrelPlatformUtils::getInitializationCount(), base + 1);
  }
  EXPECT_EQ(VintrelPlatformUtils::getInitializationCount(), base);
}

TEST_F(EntryTest, ContextsWithoutConfigurationShareOneFastXDMConfiguration)
{
  std::unique_ptr<DynamicContext> a(Vintrel::createContext());
  std::unique_ptr<DynamicContext> b(Vintrel::createContext(Vintrel::XPATH2));
  // The pointers are compared, so this asks for one shared object and not just two of the same
  // kind. The two contexts differ in language, which therefore plays no part in the choice.
  EXPECT_EQ(a->getConfiguration(), b->getConfiguration());
  EXPECT_NE(dynamic_cast<FastXDMConfiguration *>(a->getConfiguration()), nullptr);
  EXPECT_EQ(b->getLanguage(), Vintrel::XPATH2);
  std::unique_ptr<DynamicContext> own(Vintrel::createContext(Vintrel::XQUERY, &conf));
  EXPECT_EQ(own->getConfiguration(), &conf);
}

TEST_F(EntryTest, FlagsChooseTheStaticPasses)
{
  // Without passes an undeclared function is not yet reported.
  std::unique_ptr<XQQuery> raw(Vintrel::parse(u"local:nope()", nullptr, nullptr, Vintrel::SKIP_STATIC_PASSES));
  ASSERT_NE(raw->getQueryBody(), nullptr);
  // The same call with the default flags must fail, which shows that the passes raise the error
  // and not the parser.
  EXPECT_NE(errorOf([&] { delete Vintrel::parse(u"local:nope()"); }), u"<no error>");

  struct Row
  {
    unsigned int flags;
    bool hook;
    // The type of the body itself, or of the expression under the debug hook where one is
    // expected.
    ASTNode::whichType inner;
  };
  // The optimiser folds 1 + 2 to a literal, so an operator left in the tree means that it did not
  // run. The hook bit is independent of this: it adds a wrapper around whichever node results.
  const Row rows[] = {
    {0, false, ASTNode::NUMERIC_LITERAL},
    {Vintrel::SKIP_OPTIMISER, false, ASTNode::OPERATOR},
    {Vintrel::INSERT_DEBUG_HOOKS, true, ASTNode::NUMERIC_LITERAL},
    {Vintrel::SKIP_OPTIMISER | Vintrel::INSERT_DEBUG_HOOKS, true, ASTNode::OPERATOR},
  };
  for(const Row &row : rows) {
    SCOPED_TRACE(row.flags);
    std::unique_ptr<XQQuery> q(Vintrel::parse(u"1 + 2", nullptr, nullptr, row.flags));
    const ASTNode *body = q->getQueryBody();
    ASSERT_NE(body, nullptr);
    if(row.hook) {
      // An assertion and not an expectation, since the cast below is valid only for a node of this
      // type.
      ASSERT_EQ(body->getType(), ASTNode::AST_DEBUG_HOOK);
      body = static_cast<const ASTDebugHook *>(body)->getExpression();
    }
    EXPECT_EQ(body->getType(), row.inner);
    // Resolved and typed in every chain.
    EXPECT_EQ(print(body->getStaticAnalysis().getStaticType()), print(StaticType(StaticType::DECIMAL_TYPE, 1, 1)));
    // Folded, wrapped or left as an operator, the query must still give the same answer.
    EXPECT_EQ(run(q.get()), u"3");
  }
}

TEST_F(EntryTest, TheStylesheetBitReadsTextAsAStylesheet)
{
  const XMLCh *text = u"<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                      u"<xsl:template name='main'>hello</xsl:template></xsl:stylesheet>";
  // The language comes from the context passed in. No borrowed flag is given, so the query owns
  // that context.
  std::unique_ptr<XQQuery> xslt(Vintrel::parse(text, Vintrel::createContext(Vintrel::XSLT2), u"s.xsl"));
  EXPECT_EQ(xslt->getQueryText(), nullptr);
  EXPECT_EQ(std::u16string(xslt->getFile()), u"s.xsl");
  // Declared after the query and before the result, so that the result is destroyed first, then
  // this context, then the query.
  std::unique_ptr<DynamicContext> dyn(xslt->createDynamicContext());
  Result r = xslt->execute(u"main", dyn.get());
  EXPECT_EQ(items(r, dyn.get()), u"hello");

  // The same text as XQuery is a direct element constructor.
  std::unique_ptr<XQQuery> xquery(Vintrel::parse(text, nullptr, u"s.xq"));
  EXPECT_EQ(std::u16string(xquery->getQueryText()), text);
  std::unique_ptr<DynamicContext> xqDyn(xquery->createDynamicContext());
  Result element = xquery->execute(xqDyn.get());
  Item::Ptr item = element->next(xqDyn.get());
  ASSERT_TRUE(item.notNull());
  // The cast to Node below relies on this check, and the null check before it must come first.
  ASSERT_TRUE(item->isNode());
  EXPECT_EQ(std::u16string(static_cast<const Node *>(item.get())->dmNodeKind()), Node::element_string);
}

} // namespace
