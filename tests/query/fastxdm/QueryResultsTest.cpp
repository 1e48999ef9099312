// Whole queries over documents loaded into FastXDM, their items serialised
// as XML one per line: paths over nested elements, whose steps must
// deliver each node once and in document order whichever way the steps
// are evaluated; and the auction-site queries of the XMark
// benchmark over a small generated document, each of which must keep the
// count and the checksum of its items recorded from an earlier run, so
// that work on path steps, items and joins changes their speed and never
// their answers.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "../../../bench/query/xmark/XMarkGenerator.hpp"
#include "../../../bench/query/xmark/XMarkQueries.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

// What query n (from 1) answered: its item count and the 64-bit FNV-1a
// sum of its serialised text.
struct Expected
{
  long items;
  uint64_t sum;
};

const Expected kExpected[xmark::numQueries] = {
  {1, 0xd4872acbda33b4a2ull}, {161, 0xe5c2e6636ebcc21dull}, {21, 0xc0fce8611160dd42ull}, {1, 0x1fa83df1031192c6ull},
  {6, 0xa6c9c74ed6092635ull}, {1, 0xe55e0d883bfb36f6ull}, {343, 0xdec04f0773c3d867ull}, {13, 0x94e0363ad7b4c0a4ull},
  {1, 0xf1d53d978a4bbb4full}, {48, 0x78507f1a1d6486eaull}, {70, 0x6e06640993c4a5faull}, {10, 0xc2ef04973a1fd6d6ull},
  {215, 0x2f57c837ced48f0dull}, {161, 0xb8e68154c194d108ull}, {293, 0x32e7121f8c2338a3ull}, {1, 0x155e856cd391346eull},
  {4, 0x196a2a0fd266be8ull}, {7, 0x362a1e4a81c1d028ull}, {131, 0x2ec8509b7dc019b6ull}, {2, 0x1bac23257522c18cull},
  {1, 0x29fa680b3fb55662ull}, {1, 0x4b0572d8977e8a40ull}, {131, 0x93458d6ff3465160ull},
};

uint64_t fnv1a(const XMLByte *bytes, XMLSize_t length)
{
  uint64_t h = 14695981039346656037ull;
  for(XMLSize_t i = 0; i < length; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// A query's items, serialised one per line, and their number.
struct Answer
{
  long items = 0;
  std::string text;
};

Answer run(const char *text, const Node::Ptr &doc)
{
  std::u16string wide(text, text + std::char_traits<char>::length(text));
  std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str()));
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  xercesc::MemBufFormatTarget target;
  Answer answer;
  {
    EventSerializer out("UTF-8", "1.0", &target);
    out.addXMLDeclarations(false);
    out.addNewlines(true);
    Result result = query->execute(doc, context.get());
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) {
      i->generateEvents(&out, context.get(), true, false);
      ++answer.items;
    }
    out.endEvent();
  }
  answer.text.assign(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
  return answer;
}

// One document for the tests of a suite.
class LoadedDocumentTest : public ::testing::Test
{
protected:
  static void load(const std::string &text)
  {
    ctx_ = Vintrel::createContext();
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "doc.xml");
    doc_ = new Node::Ptr(ctx_->parseDocument(source));
  }
  static void TearDownTestSuite()
  {
    delete doc_;
    delete ctx_;
  }

  static DynamicContext *ctx_;
  static Node::Ptr *doc_;
};

DynamicContext *LoadedDocumentTest::ctx_ = nullptr;
Node::Ptr *LoadedDocumentTest::doc_ = nullptr;

class PathOrderTest : public LoadedDocumentTest
{
protected:
  // Two elements a nest, so that their children interleave in document
  // order, and one b is a descendant of both; one b has a namespace.
  static void SetUpTestSuite()
  {
    load("<r><a n='1'><b>1</b><a n='2'><b>2</b><c/><!--x--></a><b>3</b></a><a n='4'><b>4</b><?p q?></a>"
         "<q:b xmlns:q='urn:q'>5</q:b></r>");
  }
};

TEST_F(PathOrderTest, EachNodeOnceInDocumentOrder)
{
  struct Case
  {
    const char *query;
    const char *answer;
  };
  const Case cases[] = {
    {"string-join(/r//a/b, ',')", "1,2,3,4"},
    {"string-join(/r//a[@n]/b, ',')", "1,2,3,4"},
    {"string-join(/r//a[@n]/b/text(), ',')", "1,2,3,4"},
    {"string-join(/r/a//b, ',')", "1,2,3,4"},
    {"string-join(/r//a//b, ',')", "1,2,3,4"},
    {"string-join(for $a in /r/a return $a//b, ',')", "1,2,3,4"},
    {"string-join(/r//text(), ',')", "1,2,3,4,5"},
    {"string-join(/r//b/../@n, ',')", "1,2,4"},
    {"string-join(/r/a/a/b, ',')", "2"},
    {"string-join(/r//*[not(*)]/name(), ',')", "b,b,c,b,b,q:b"},
    {"count(/r//*)", "9"},
    {"count(/r//node())", "16"},
    {"count(/r//element())", "9"},
    {"(count(/r//*:b), count(/r//element(b)), count(/r//b[. > 1]))", "5\n4\n3"},
    {"declare namespace z = 'urn:q'; (string-join(/r//z:b, ','), string-join(/r//b, ','))", "5\n1,2,3,4"},
    {"(count(/r//comment()), count(/r//processing-instruction()), count(/r//a//node()))", "1\n1\n12"},
  };
  for(const Case &c : cases) {
    std::string text;
    try {
      text = run(c.query, *doc_).text;
    }
    catch(const XQException &e) {
      text = "!" + narrow(e.getError());
    }
    if(!text.empty() && text.back() == '\n') text.pop_back();
    EXPECT_EQ(c.answer, text) << c.query;
  }
}

class XMarkQueriesTest : public LoadedDocumentTest
{
protected:
  static void SetUpTestSuite() { load(xmark::Generator::document(512 * 1024)); }
};

TEST_F(XMarkQueriesTest, EveryQueryKeepsItsAnswer)
{
  for(int q = 0; q < xmark::numQueries; ++q) {
    Answer answer;
    try {
      answer = run(xmark::queries[q], *doc_);
    }
    catch(const XQException &e) {
      ADD_FAILURE() << "query " << q + 1 << ": " << narrow(e.getError());
      continue;
    }
    uint64_t sum = fnv1a(reinterpret_cast<const XMLByte *>(answer.text.data()), answer.text.size());
    std::string head = answer.text.substr(0, 400);
    EXPECT_EQ(kExpected[q].items, answer.items) << "query " << q + 1 << " begins:\n" << head;
    EXPECT_EQ(kExpected[q].sum, sum) << "query " << q + 1 << " {" << answer.items << ", 0x" << std::hex << sum
                                     << "ull} begins:\n" << head;
  }
}

} // namespace
