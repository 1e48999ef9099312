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

// Runs tables of queries and compares each answer with the expected text. A row's query goes
// through run(), which parses it, executes it in a dynamic context of its own and flattens the
// result to one string; expectAnswer() then compares that string. Errors come back as strings on
// the same path, so a row can expect a value or a failure alike. Modules and documents that a
// query reads by URI are written to a scratch directory first, and TearDown() removes them.
struct Case {
  const char *query;
  const char *answer;
  // Left null, the query runs without a context item, so rows whose paths start from the context
  // have to give a document.
  const char *doc = nullptr; // the context item's document, parsed from this text
};

class QueryRulesTest : public ::testing::TestWithParam<Model>
{
protected:
  // The files go before the directory because rmdir() removes only an empty one. A test that wrote
  // nothing has an empty dir_ and skips that step.
  void TearDown() override
  {
    for(auto f = files_.rbegin(); f != files_.rend(); ++f) std::remove(f->c_str());
    if(!dir_.empty()) rmdir(dir_.c_str());
  }

  // Both arms are cast to the base type because the conditional operator finds no common type for
  // two pointers to sibling classes. The pointer refers to a member of the fixture, so it holds
  // for the whole test.
  VintrelConfiguration *conf()
  {
    return GetParam() == XERCES ? static_cast<VintrelConfiguration *>(&xercesConf_)
                                : static_cast<VintrelConfiguration *>(&fastConf_);
  }

  // The directory is made on the first call, so tests that write no files leave nothing on disk.
  const std::string &dir()
  {
    if(dir_.empty()) {
      // mkdtemp() writes the unique suffix over the six X's in place, which is why the template is
      // a local array and not a pointer to a literal.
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
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before a query opens it.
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
    // Parsing, execution and reading the items are all inside the try block, so static and dynamic
    // errors both become answers.
    try {
      DynamicContext *staticContext = Vintrel::createContext(language, conf());
      // This has to come before the parse, which resolves static properties such as
      // static-base-uri() against this context.
      if(baseURI != nullptr) staticContext->setBaseURI(widen(baseURI).c_str());
      std::u16string wide;
      // The step through unsigned char keeps bytes above 0x7F intact: where char is signed, \xE9
      // would otherwise widen to 0xFFE9 instead of 0x00E9.
      for(char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
      std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), staticContext));
      // The query is declared before the context, and the node and the result after it, so
      // destruction runs in the reverse order and nothing outlives the context it was made with.
      std::unique_ptr<DynamicContext> context(query->createDynamicContext());
      Node::Ptr node;
      if(doc != nullptr) node = modeltest::parseText(context.get(), doc, "doc.xml");
      Result result = node.isNull() ? query->execute(context.get()) : query->execute(node, context.get());
      std::string out;
      xercesc::MemBufFormatTarget target;
      EventSerializer writer("UTF-8", "1.0", &target);
      writer.addXMLDeclarations(false);
      NSFixupFilter fixup(&writer, context->getMemoryManager());
      // Items are pulled one by one, so an error may also arise here after some items were read;
      // the catch block then returns the error alone and the partial text is dropped.
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) {
        if(serialize) {
          i->generateEvents(&fixup, context.get(), true, false);
          continue;
        }
        // The separator depends on the text so far and not on a count: ('', 'a') answers "a", and
        // both () and '' answer the empty string.
        out += (out.empty() ? "" : "|") +
               narrow(i->isNode() ? static_cast<const Node *>(i.get())->dmStringValue(context.get())
                                  : i->asString(context.get()));
      }
      if(serialize) {
        // The event stream is ended before the buffer is read, so that whatever the filter or the
        // writer still holds reaches the target.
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
    // ADD_FAILURE() does not stop the test, so the remaining rows of the table still run.
    if(answer != c.answer) ADD_FAILURE() << c.query << "\n  gives " << answer << ", not " << c.answer;
  }

  // Taking the array by reference lets N be deduced and the loop know its end. The rows run as
  // plain XQuery without a base URI; tests that need serialisation or another language loop over
  // their tables themselves.
  template <size_t N> void expectCases(const Case (&cases)[N])
  {
    for(const Case &c : cases) expectAnswer(c, run(c.query, c.doc));
  }

  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
  std::string dir_;
  // In order of creation; TearDown() walks it backwards.
  std::vector<std::string> files_;
};

TEST_P(QueryRulesTest, NoSpuriousErrors)
{
  // In (4,5,6)[last() idiv 2 + 1], last() is 3, 3 idiv 2 is 1, and position 2 holds 5; last() - 3
  // is 0, which no position equals, so nothing is selected. An empty string or CDATA section makes
  // no text node, so an attribute may still follow it. In distinct-values, 1 and '1' are not
  // comparable and both stay, while 2.0 and 2 are equal and give one item.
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
    {"count(<a>{''}{attribute b {1}}</a>/@b)", "1"},
    {"count(<a>{text {''}}{attribute b {1}}</a>/@b)", "1"},
    {"count(<a>{''}</a>/text())", "0"},
    {"count(<a><![CDATA[]]></a>/node())", "0"},
    {"xs:untypedAtomic('a') = xs:NCName('a')", "true"},
    {"xs:untypedAtomic('a') = xs:anyURI('a')", "true"},
    {"distinct-values((1, '1', 2.0, 'a', 2, 'a'))", "1|1|2|a"},
  };
  expectCases(cases);
}

TEST_P(QueryRulesTest, NoSpuriousErrorForANonASCIIModuleNamespace)
{
  // The module file holds é as the two UTF-8 bytes C3 A9, whereas the query below holds it as the
  // single byte E9, since run() makes one character of each byte. Both name the same namespace. A
  // hexadecimal digit directly after such an escape would be read as part of it.
  std::string at = write("m.xq", "module namespace m = 'http://example.org/\xC3\xA9t\xC3\xA9'; "
                                 "declare function m:f() { 7 };");
  EXPECT_EQ("7", run("import module namespace m = 'http://example.org/\xE9t\xE9' at '" + at + "'; m:f()"));
}

TEST_P(QueryRulesTest, MissingErrors)
{
  // The code depends on where the name arises: XQDY0096 for a computed element, XQDY0044 for a
  // computed attribute, XQST0070 for a declaration. The prefix xml and its namespace are only
  // accepted together, so the two rows that pair them correctly expect a name and guard against
  // rejecting too much.
  const Case cases[] = {
    // Reserved names and namespaces.
    {"element {'xmlns:error'} {}", "!XQDY0096"},
    {"element {QName('http://www.w3.org/2000/xmlns/', 'a')} {}", "!XQDY0096"},
    {"declare default element namespace 'http://www.w3.org/XML/1998/namespace'; 1", "!XQST0070"},
    {"<a xmlns='http://www.w3.org/XML/1998/namespace'/>", "!XQST0070"},
    {"name(element {QName('http://www.w3.org/XML/1998/namespace', 'xml:a')} {})", "xml:a"},
    {"element {QName('http://www.w3.org/XML/1998/namespace', 'p:a')} {}", "!XQDY0096"},
    {"element {QName('urn:x', 'xml:a')} {}", "!XQDY0096"},
    {"<e>{attribute {QName('urn:x', 'xml:a')} {}}</e>", "!XQDY0044"},
    {"<e>{attribute {QName('http://www.w3.org/XML/1998/namespace', 'p:a')} {}}</e>", "!XQDY0044"},
    {"<e>{attribute {QName('urn:x', 'xmlns:a')} {}}</e>", "!XQDY0044"},
    {"name(<e>{attribute {QName('http://www.w3.org/XML/1998/namespace', 'xml:a')} {}}</e>/@*)", "xml:a"},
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

// For the copied b, inherit adds p from the new parent a, and preserve keeps q, which b declares
// but does not use. With no-preserve, q survives only where a name needs it, as in q:b, while the
// unused s is dropped.
TEST_P(QueryRulesTest, Results)
{
  // The x elements are nested, so a path can reach nodes out of order. In the other document
  // below, the outer x owns y 2, which lies between y 1 and y 3 of the inner ones: going x by x
  // would give 2, 1, 3, and the answer has to be 1|2|3.
  const char *doc = "<r><x><y>1</y><x><y>2</y></x></x><a>3</a><b>4</b></r>";
  // The in-scope prefixes of the copy of b in a, in order.
#define COPIED_B(mode, b) \
  "declare copy-namespaces " mode "; for $b in <a xmlns:p='urn:p'>{" b "}</a>/* " \
  "return string-join(for $p in in-scope-prefixes($b) order by $p return $p, '|')"
  // substring() rounds its arguments and keeps the positions from the start up to, but not
  // including, start plus length: with -2 and 5 these are the positions below 3, hence "qu". A
  // start of 1.5 rounds to 2 and 0.4 to 0. NaN compares false with each position, so nothing is
  // kept.
  const Case cases[] = {
    {"substring('query', 0)", "query"},
    {"substring('query', -2)", "query"},
    {"substring('query', -2, 5)", "qu"},
    {"substring('query', 1.5)", "uery"},
    {"substring('query', 0.4)", "query"},
    {"substring('query', 2)", "uery"},
    {"substring('query', xs:double('-INF'))", "query"},
    {"substring('query', xs:double('NaN'))", ""},
    // Namespaces of constructed nodes.
    {"name(<a>{<b xml:space='preserve'/>/@xml:space}</a>/@*)", "xml:space"},
    {COPIED_B("no-preserve, inherit", "<b xmlns:q='urn:q'/>"), "p|xml"},
    {COPIED_B("preserve, no-inherit", "<b xmlns:q='urn:q'/>"), "q|xml"},
    {COPIED_B("no-preserve, no-inherit", "<q:b xmlns:q='urn:q' xmlns:s='urn:s'/>"), "q|xml"},
    {COPIED_B("preserve, inherit", "<b xmlns:q='urn:q'/>"), "p|q|xml"},
    // Paths give nodes in document order, without duplicates.
    {"count(descendant-or-self::x/child::y)", "2", doc},
    {"descendant-or-self::x/child::y", "1|2", doc},
    {"let $n := (/r/b, /r/a) return ($n/.)[1]", "3", doc},
    {"descendant-or-self::x/child::y", "1|2|3", "<x><x><y>1</y></x><y>2</y><x><y>3</y></x></x>"},
    {"/x/descendant-or-self::x/y", "1|2|3", "<x><x><y>1</y></x><y>2</y><x><y>3</y></x></x>"},
    {"(descendant-or-self::x/y)[2]", "2", "<x><x><y>1</y></x><y>2</y><x><y>3</y></x></x>"},
    {"descendant-or-self::x/y[1]", "1|2|3", "<x><x><y>1</y></x><y>2</y><x><y>3</y></x></x>"},
    {"count(//x/y)", "3", "<x><x><y>1</y></x><y>2</y><x><y>3</y></x></x>"},
    {"(//y/..)/y", "1|2|3", "<x><x><y>1</y></x><y>2</y><x><y>3</y></x></x>"},
    {"let $n := (//y)[3], $m := (//y)[1] return ($n, $m)/.", "1|3", "<x><x><y>1</y></x><y>2</y><x><y>3</y></x></x>"},
    {"let $n := (/r/b, /r/a, /r/b) return $n/.", "3|4", doc},
    {"nilled(<shoe xsi:nil='true'/>)", "false"},
    {"iri-to-uri('http://e.org/%41~&#xE9;')", "http://e.org/%41~%C3%A9"},
    {"resolve-uri('ABC/d', 'http://e.org/X/y')", "http://e.org/X/ABC/d"},
    {"resolve-uri('c', 'http://e.org/a/b#frag')", "http://e.org/a/c"},
    // max and min give the promoted type.
    {"max((1, 2.5)) instance of xs:decimal", "true"},
    {"max((3, xs:float(2))) instance of xs:float", "true"},
    {"min((1, xs:double(2))) instance of xs:double", "true"},
    {"max((xs:untypedAtomic('1'), 2)) instance of xs:double", "true"},
    {"max((xs:float(1), 2e0)) instance of xs:double", "true"},
    {"codepoint-equal('&#x10000;', '&#x10000;')", "true"},
    {"deep-equal(<a>x<!--c--></a>, <a>x</a>)", "true"},
    {"deep-equal(<a><!--c-->x<?p?></a>, <a>x</a>)", "true"},
    {"lang('en', <a xml:lang='en-US'/>)", "true"},
    {"lang('EN', <a xml:lang='en-us'/>)", "true"},
    {"lang('en', <a xml:lang='english'/>)", "false"},
    {"lang('en-US', <a xml:lang='en'/>)", "false"},
  };
#undef COPIED_B
  expectCases(cases);
}

TEST_P(QueryRulesTest, CopiedXMLAttributesKeepTheXMLPrefix)
{
  // Only the serialised form shows the prefix, so these answers are markup and not string values.
  // The last row checks that no-preserve, which drops unused bindings, leaves xml:space alone.
  const Case cases[] = {
    {"<a>{<b xml:space='preserve'/>/@xml:space}</a>", "<a xml:space=\"preserve\"/>"},
    {"<a>{<b xml:lang='en' xml:space='preserve'/>/@*}</a>", "<a xml:lang=\"en\" xml:space=\"preserve\"/>"},
    {"declare copy-namespaces no-preserve, no-inherit; <a>{<b xml:space='default'><c/></b>}</a>",
     "<a><b xml:space=\"default\"><c/></b></a>"},
  };
  for(const Case &c : cases) expectAnswer(c, run(c.query, nullptr, nullptr, Vintrel::XQUERY, true));
}

TEST_P(QueryRulesTest, LibraryModuleBaseURI)
{
  // static-base-uri() belongs to the module whose text holds the call, so m:base() gives the
  // library's declared URI even when the main module calls it.
  std::string at = write("lib.xq", "module namespace m = 'urn:m'; declare base-uri 'http://lib.example/m/'; "
                                   "declare function m:base() { static-base-uri() };");
  EXPECT_EQ("http://lib.example/m/|http://main.example/",
            run("import module namespace m = 'urn:m' at '" + at + "'; (m:base(), static-base-uri())", nullptr,
                "http://main.example/"));
}

TEST_P(QueryRulesTest, ErrorCodes)
{
  // The dates and times have the right shape but name no real value; hour 24 is allowed only with
  // zero minutes and seconds. A variable also fails with XQST0054 when its initialiser reaches a
  // later one through a function: $a calls local:f(), which reads $b.
  const Case cases[] = {
    {"/a/$x", "!XPST0008", "<a/>"},
    {"$x/a", "!XPST0008"},
    {"<a/>/$x", "!XPST0008"},
    {"xs:date('2001-02-30')", "!FORG0001"},
    {"xs:date('2001-13-01')", "!FORG0001"},
    {"xs:dateTime('2001-01-01T25:00:00')", "!FORG0001"},
    {"xs:time('24:00:01')", "!FORG0001"},
    {"declare variable $a := local:f(); declare variable $b := 1; declare function local:f() { $b }; $a",
     "!XQST0054"},
    {"declare variable $a := local:f(); declare function local:f() { $a }; $a", "!XQST0054"},
  };
  expectCases(cases);
}

TEST_P(QueryRulesTest, DocumentThatIsNotWellFormed)
{
  std::string bad = write("bad.xml", "<a><b></a>");
  EXPECT_EQ("!FODC0002", run("doc('" + bad + "')"));
  // The same file that makes doc() raise an error makes doc-available() return false.
  EXPECT_EQ("false", run("doc-available('" + bad + "')"));
  // Without an encoding declaration the file is read as UTF-8, where the bytes FF and FE never
  // occur.
  std::string bytes = write("bytes.xml", "<a>\xFF\xFE</a>");
  EXPECT_EQ("!FODC0002", run("doc('" + bytes + "')"));
  std::string entity = write("entity.xml", "<a>&undeclared;</a>");
  EXPECT_EQ("!FODC0002", run("doc('" + entity + "')"));
  // The counterpart of the case before: an entity declared in the internal subset is expanded, so
  // the document loads.
  std::string subset = write("subset.xml", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>");
  EXPECT_EQ("x", run("string(doc('" + subset + "'))"));
}

TEST_P(QueryRulesTest, SerialisationWritesControlAndLineSeparatorCharactersAsReferences)
{
  // The rows sit on the edges of the escaped range: 7F to 9F and 2028 become references, while 7E,
  // A0 and 2029 are written as themselves, the last two as their UTF-8 bytes C2 A0 and E2 80 A9.
  const Case cases[] = {
    {"<a b='x&#x7F;&#x80;&#x9F;&#x2028;y'>x&#x7F;&#x85;&#x9F;&#x2028;y&#xA0;</a>",
     "<a b=\"x&#x7F;&#x80;&#x9F;&#x2028;y\">x&#x7F;&#x85;&#x9F;&#x2028;y\xC2\xA0</a>"},
    {"<a>&#x7E;&#x2029;</a>", "<a>~\xE2\x80\xA9</a>"},
  };
  for(const Case &c : cases) expectAnswer(c, run(c.query, nullptr, nullptr, Vintrel::XQUERY, true));
}

TEST_P(QueryRulesTest, IDLookup)
{
  const char *dtd = "<!DOCTYPE r [<!ATTLIST e id ID #IMPLIED ref IDREF #IMPLIED refs IDREFS #IMPLIED>]>"
                    "<r><e id='a'>1</e><e ref='a' xml:id='b'>2</e><e refs='b a'>3</e></r>";
  // The constructed ' x ' is found as 'x' because an xml:id value is normalised. In the last row
  // the plain id attribute is no ID, so id('y') finds nothing and the answer is "1" alone.
  const Case cases[] = {
    // Documents parsed without a schema are untyped: a DTD's ID and IDREF
    // declarations and xml:id attributes give no IDs.
    {"count(id('a'))", "0", dtd},
    {"count(idref('a'))", "0", dtd},
    {"count(id('b'))", "0", dtd},
    // Constructed xml:id attributes are IDs, also in copies.
    {"id('x', document { <r><e xml:id=' x '>1</e></r> })", "1"},
    {"let $d := document { <r><e xml:id='x'>1</e></r> } return id('x', document { $d/r })", "1"},
    {"declare construction strip; let $e := <e xml:id='x'>1</e> return id('x', document { <r>{$e}</r> })", "1"},
    {"copy $c := document { <r><e xml:id='x'>1</e><e id='y'>2</e></r> } modify () return (id('x', $c), id('y', $c))",
     "1"},
  };
  // The languages are combined as bits, which gives an integer and hence the cast back; the row
  // with copy and modify needs the update syntax.
  for(const Case &c : cases)
    expectAnswer(c, run(c.query, c.doc, nullptr, static_cast<Vintrel::Language>(Vintrel::XQUERY | Vintrel::UPDATE)));
}

INSTANTIATE_TEST_SUITE_P(BothModels, QueryRulesTest, ::testing::Values(FASTXDM, XERCES), modelName);

} // namespace
