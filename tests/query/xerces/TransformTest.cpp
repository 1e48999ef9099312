// A transform expression over a document read with fn:doc, under both
// document models and with the optimiser on and off: the copy changes, the
// original document and its file stay as they were (the file's bytes are
// compared), and only an update of the stored document itself writes it.
#include "XercesTestSupport.hpp"

#include <tuple>

using namespace xtest;

namespace {

const char *const BOOKS = "<?xml version=\"1.0\"?>\n"
                          "<books>\n  <book id=\"b1\"><title>XML</title></book>\n"
                          "  <book id=\"b3\"><title>Storage Engines</title></book>\n</books>\n";

class TransformTest : public modeltest::ModelHarness<::testing::TestWithParam<std::tuple<Model, bool>>>
{
protected:
  Model model() const { return std::get<0>(GetParam()); }
  bool optimised() const { return std::get<1>(GetParam()); }

  void SetUp() override
  {
    VintrelConfiguration *conf = model() == XERCES ? static_cast<VintrelConfiguration *>(&xercesConf_)
                                                   : static_cast<VintrelConfiguration *>(&fastConf_);
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(conf, Vintrel::UPDATE, xercesc::XMLPlatformUtils::fgMemoryManager));
    char tmpl[] = "/tmp/transform-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ctx->setBaseURI(widen("file://" + dir_ + "/q.xq").c_str());
    books_ = dir_ + "/books.xml";
    std::ofstream(books_, std::ios::binary) << BOOKS;
  }
  void TearDown() override
  {
    ctx.reset();
    std::remove(books_.c_str());
    rmdir(dir_.c_str());
  }

  // The items of `text` as strings, comma-joined; a failure's message.
  std::string run(const char16_t *text)
  {
    try {
      unsigned int flags = Vintrel::CONTEXT_BORROWED | (optimised() ? 0 : Vintrel::SKIP_OPTIMISER);
      std::unique_ptr<XQQuery> q(Vintrel::parse(text, ctx.get(), u"q.xq", flags));
      std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
      Result r = q->execute(dyn.get());
      std::string out;
      for(Item::Ptr i = r->next(dyn.get()); i.notNull(); i = r->next(dyn.get()))
        out += (out.empty() ? "" : ",") + narrow(u16(i->asString(dyn.get())));
      return out;
    }
    catch(const XQException &e) {
      return message(e);
    }
  }

  std::string fileBytes()
  {
    std::ifstream in(books_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
  std::string dir_, books_;
};

TEST_P(TransformTest, ACopyOfTheDocumentChangesAloneAndNothingIsWritten)
{
  struct Case
  {
    const char16_t *query;
    const char *xerces; // what the Xerces model gives; FastXDM refuses
  };
  const Case cases[] = {
    // A copy of the document node, which has no document URI of its own;
    // the original is read again afterwards.
    {u"copy $d := doc('books.xml') modify replace value of node ($d//title)[1] with 'CHANGED' "
     u"return (string(($d//title)[1]), string((doc('books.xml')//title)[1]), count(document-uri($d)))",
     "CHANGED,XML,0"},
    // The original held by a variable across the transform.
    {u"let $o := doc('books.xml') return (copy $d := $o modify replace value of node ($d//title)[1] with "
     u"'CHANGED' return string(($d//title)[1]), string(($o//title)[1]), count(document-uri($o)))",
     "CHANGED,XML,1"},
    // A copy of an element of the document.
    {u"copy $b := doc('books.xml')/books modify (delete node $b/book[1], rename node $b as 'shelf') "
     u"return (string($b/book/title), name($b), string((doc('books.xml')//title)[1]))",
     "Storage Engines,shelf,XML"},
  };
  for(const Case &c : cases) {
    std::string got = run(c.query);
    if(model() == XERCES) {
      EXPECT_EQ(c.xerces, got);
    }
    else {
      EXPECT_NE(std::string::npos, got.find("read-only")) << got;
    }
    EXPECT_EQ(BOOKS, fileBytes());
    // A later query reads the original.
    EXPECT_EQ("XML", run(u"string((doc('books.xml')//title)[1])"));
  }
  if(model() == FASTXDM) {
    EXPECT_NE(std::string::npos, run(cases[0].query).find("XercesConfiguration")) << "the refusal names the way out";
  }
}

TEST_P(TransformTest, AnUpdateOfTheStoredDocumentIsWrittenBack)
{
  std::string got = run(u"replace value of node (doc('books.xml')//title)[1] with 'CHANGED'");
  if(model() == FASTXDM) {
    EXPECT_NE(std::string::npos, got.find("XercesConfiguration")) << got;
    EXPECT_EQ(BOOKS, fileBytes());
    return;
  }
  EXPECT_EQ("", got);
  EXPECT_NE(std::string::npos, fileBytes().find("<title>CHANGED</title>")) << fileBytes();
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Model, bool>> &info)
{
  return std::string(std::get<0>(info.param) == XERCES ? "Xerces" : "FastXDM") +
         (std::get<1>(info.param) ? "Optimised" : "Unoptimised");
}

INSTANTIATE_TEST_SUITE_P(Models, TransformTest,
                         ::testing::Combine(::testing::Values(XERCES, FASTXDM), ::testing::Bool()), caseName);

} // namespace
