// Queries whose answers the XQuery, XPath and function rules fix, one table
// per kind of fault (spurious errors, missing errors, wrong results, error
// codes, serialisation, ID lookup), each case run under both document
// models. An answer is the items' string values joined by "|", or "!" and
// the code of the error raised.
#include "XercesTestSupport.hpp"

#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"

using namespace xtest;

namespace {

struct Case {
  const char *query;
  const char *answer;
  const char *doc = nullptr; // the context item's document, parsed from this text
};

class QueryRulesTest : public ::testing::TestWithParam<Model>
{
protected:
  void TearDown() override
  {
    for(auto f = files_.rbegin(); f != files_.rend(); ++f) std::remove(f->c_str());
    if(!dir_.empty()) rmdir(dir_.c_str());
  }

  VintrelConfiguration *conf()
  {
    return GetParam() == XERCES ? static_cast<VintrelConfiguration *>(&xercesConf_)
                                : static_cast<VintrelConfiguration *>(&fastConf_);
  }

  const std::string &dir()
  {
    if(dir_.empty()) {
      char tmpl[] = "/tmp/query-rules-XXXXXX";
      dir_ = mkdtemp(tmpl);
    }
    return dir_;
  }

  // Writes `content` (bytes as given) to `name` in the scratch directory and
  // returns its file URI.
  std::string write(const std::string &name, const std::string &content)
  {
    std::string path = dir() + "/" + name;
    std::ofstream(path) << content;
    files_.push_back(path);
    return "file://" + path;
  }

  // The answer of `text` (each byte one character), with the document of
  // `doc` as the context item unless null, under a static base URI of
  // `baseURI` unless null; with `serialize`, the items written as XML text.
  std::string run(const std::string &text, const char *doc = nullptr, const char *baseURI = nullptr,
                  Vintrel::Language language = Vintrel::XQUERY, bool serialize = false)
  {
    try {
      DynamicContext *staticContext = Vintrel::createContext(language, conf());
      if(baseURI != nullptr) staticContext->setBaseURI(widen(baseURI).c_str());
      std::u16string wide;
      for(char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
      std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), staticContext));
      std::unique_ptr<DynamicContext> context(query->createDynamicContext());
      Node::Ptr node;
      if(doc != nullptr) node = modeltest::parseText(context.get(), doc, "doc.xml");
      Result result = node.isNull() ? query->execute(context.get()) : query->execute(node, context.get());
      std::string out;
      xercesc::MemBufFormatTarget target;
      EventSerializer writer("UTF-8", "1.0", &target);
      writer.addXMLDeclarations(false);
      NSFixupFilter fixup(&writer, context->getMemoryManager());
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) {
        if(serialize) {
          i->generateEvents(&fixup, context.get(), true, false);
          continue;
        }
        out += (out.empty() ? "" : "|") +
               narrow(i->isNode() ? static_cast<const Node *>(i.get())->dmStringValue(context.get())
                                  : i->asString(context.get()));
      }
      if(serialize) {
        fixup.endEvent();
        out.assign(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
      }
      return out;
    }
    catch(const XQException &e) {
      return modeltest::errorAnswer(e);
    }
  }

  // One line per wrong answer, so that a table's faults read as a list.
  void expectAnswer(const Case &c, const std::string &answer)
  {
    if(answer != c.answer) ADD_FAILURE() << c.query << "\n  gives " << answer << ", not " << c.answer;
  }

  template <size_t N> void expectCases(const Case (&cases)[N])
  {
    for(const Case &c : cases) expectAnswer(c, run(c.query, c.doc));
  }

  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_P(QueryRulesTest, NoSpuriousErrors)
{
  const Case cases[] = {
    {"(1,2,3)[last() - 1]", "2"},
    {"(1,2,3)[position() = last() - 1]", "2"},
    {"(4,5,6)[last() idiv 2 + 1]", "5"},
    {"(4,5,6)[last() - 3]", ""},
    {"()[last() - 1]", ""},
    {"(1,2,3)[last()]", "3"},
    {"xs:double(' NaN ')", "NaN"},
    {"xs:float('&#10;INF ')", "INF"},
    {"xs:double(' -INF')", "-INF"},
    {"name(processing-instruction {' name '} {'x'})", "name"},
    {"count(<a><![CDATA[]]>{attribute b {1}}</a>/@b)", "1"},
    {"xs:untypedAtomic('a') = xs:NCName('a')", "true"},
    {"xs:untypedAtomic('a') = xs:anyURI('a')", "true"},
    {"distinct-values((1, '1', 2.0, 'a', 2, 'a'))", "1|1|2|a"},
  };
  expectCases(cases);
}

TEST_P(QueryRulesTest, NoSpuriousErrorForANonASCIIModuleNamespace)
{
  std::string at = write("m.xq", "module namespace m = 'http://example.org/\xC3\xA9t\xC3\xA9'; "
                                 "declare function m:f() { 7 };");
  EXPECT_EQ("7", run("import module namespace m = 'http://example.org/\xE9t\xE9' at '" + at + "'; m:f()"));
}

TEST_P(QueryRulesTest, MissingErrors)
{
  const Case cases[] = {
    // Reserved names and namespaces.
    {"element {'xmlns:error'} {}", "!XQDY0096"},
    {"element {QName('http://www.w3.org/2000/xmlns/', 'a')} {}", "!XQDY0096"},
    {"declare default element namespace 'http://www.w3.org/XML/1998/namespace'; 1", "!XQST0070"},
    {"<a xmlns='http://www.w3.org/XML/1998/namespace'/>", "!XQST0070"},
    {"name(element {QName('http://www.w3.org/XML/1998/namespace', 'xml:a')} {})", "xml:a"},
    {"element {QName('http://www.w3.org/XML/1998/namespace', 'p:a')} {}", "!XQDY0096"},
    {"element {QName('urn:x', 'xml:a')} {}", "!XQDY0096"},
    {"declare namespace xml = 'http://example.org/'; 1", "!XQST0070"},
    {"declare namespace p = 'http://www.w3.org/XML/1998/namespace'; 1", "!XQST0070"},
    {"<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>", "!XQST0070"},
    {"element {'1a'} {}", "!XQDY0074"},
    {"element {'q:a'} {}", "!XQDY0074"},
    {"attribute {'q:a'} {}", "!XQDY0074"},
    {"(1, 2, 3) cast as xs:ENTITY", "!XPTY0004"},
    {"some $a as xs:anyURI in (1 to 5) satisfies true()", "!XPTY0004"},
    {"every $a as xs:string in (1, 2) satisfies true()", "!XPTY0004"},
  };
  expectCases(cases);
}

INSTANTIATE_TEST_SUITE_P(BothModels, QueryRulesTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
