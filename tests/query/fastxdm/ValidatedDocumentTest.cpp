// Values of a schema-validated document read through doc(): typed values,
// string values and text children as the validated document has them, on
// FastXDM and on the Xerces DOM binding alike.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/framework/LocalFileInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

using modeltest::narrow;

using modeltest::joinedResult;

// Some attribute values of the schema carry white space that their types
// collapse.
const char kSchema[] =
  "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
  "<xs:simpleType name='ints'><xs:list itemType='xs:integer'/></xs:simpleType>"
  "<xs:simpleType name='intOrDate'><xs:union memberTypes=' xs:integer\n  xs:date '/></xs:simpleType>"
  "<xs:element name='t'><xs:complexType><xs:sequence>"
  "<xs:element name='g' maxOccurs='unbounded'><xs:complexType>"
  "<xs:attribute name='v' type='xs:double'/><xs:attribute name='s' type='xs:string'/>"
  "<xs:attribute name='i' type='xs:integer'/><xs:attribute name='l' type='ints'/>"
  "<xs:attribute name='u' type='intOrDate'/><xs:attribute name='d' type='xs:integer' default='7'/>"
  "<xs:attribute name='f' type='xs:string' fixed='fx'/>"
  "</xs:complexType></xs:element>"
  "<xs:element name='e' type='xs:double'/><xs:element name='s' type='xs:string'/>"
  "<xs:element name='i' type='xs:integer'/><xs:element name='l' type='ints'/>"
  "<xs:element name='u' type='intOrDate' maxOccurs='2'/><xs:element name='df' type='xs:integer' default='5'/>"
  "<xs:element name='n' type='xs:integer' nillable='true'/>"
  "<xs:element name='m'><xs:complexType mixed='true'><xs:sequence><xs:element name='b' type='xs:double'/>"
  "</xs:sequence><xs:attribute name='k' type='xs:decimal'/></xs:complexType></xs:element>"
  "</xs:sequence></xs:complexType></xs:element>"
  "</xs:schema>";

const char kDocument[] =
  "<t xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:noNamespaceSchemaLocation='validated-t.xsd'>"
  "<g v='2.5' s='hello' i='042' l='1 2  3' u='2020-01-02'/><g v='1e1' u='12' f='fx'/>"
  "<e>3.25</e><s>text</s><i>-17</i><l> 4 5 </l><u>9</u><u>2021-03-04</u><df/><n xsi:nil='true'/>"
  "<m k='1.50'>a<b>2</b>c</m></t>";

class ValidatedDocumentTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    xsd_ = write("validated-t.xsd", kSchema);
    doc_ = write("validated-t.xml", kDocument);
  }
  void TearDown() override
  {
    for(const std::string &f : files_) std::remove(f.c_str());
    rmdir(dir().c_str());
  }

  // A directory of this process's own: ctest runs the cases of this
  // program side by side, and each writes and removes the same names.
  static std::string dir()
  {
    return ::testing::TempDir() + "validated-" + std::to_string(getpid()) + "/";
  }

  std::string write(const std::string &name, const std::string &content)
  {
    mkdir(dir().c_str(), 0700);
    std::string path = dir() + name;
    std::ofstream(path) << content;
    files_.push_back(path);
    return path;
  }

  std::string doc_, xsd_;
  std::vector<std::string> files_;
  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
};

struct Case {
  const char *query;
  const char *answer;
};

const char kPSVI[] = "declare option vintrel:psvi 'true'; ";

// `text` with every `name` in it replaced by `value`.
std::string replaced(std::string text, const std::string &name, const std::string &value)
{
  for(size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

TEST_F(ValidatedDocumentTest, TypedAttributesAndElementsReadAsValidated)
{
  const Case cases[] = {
    // xs:double attributes and elements
    {"number($t/g[1]/@v)", "2.5"},
    {"number($t/g[2]/@v) + 1", "11"},
    {"data($t/g[1]/@v) instance of xs:double", "true"},
    {"string($t/g[1]/@v)", "2.5"},
    {"number($t/e)", "3.25"},
    {"data($t/e) instance of xs:double", "true"},
    {"$t/e/text()", "3.25"},
    {"count($t/e/text())", "1"},
    {"sum($t/g/@v)", "12.5"},
    {"sum($t/g/@v) + data($t/df)", "17.5"},
    // xs:string
    {"string($t/g[1]/@s)", "hello"},
    {"data($t/g[1]/@s) instance of xs:string", "true"},
    {"string($t/s)", "text"},
    {"$t/s/text()", "text"},
    {"data($t/s)", "text"},
    // xs:integer
    {"data($t/g[1]/@i)", "42"},
    {"data($t/g[1]/@i) instance of xs:integer", "true"},
    {"string($t/g[1]/@i)", "042"},
    {"data($t/i) + 1", "-16"},
    {"string($t/i)", "-17"},
    {"$t/i/text()", "-17"},
    // list types: one typed value per item
    {"count(data($t/g[1]/@l))", "3"},
    {"data($t/g[1]/@l)", "1|2|3"},
    {"sum($t/g[1]/@l)", "6"},
    {"data($t/l)", "4|5"},
    {"count($t/l/text())", "1"},
    // union types: the member type that matched
    {"data($t/g[1]/@u) instance of xs:date", "true"},
    {"data($t/g[2]/@u) instance of xs:integer", "true"},
    {"data($t/u[1]) instance of xs:integer", "true"},
    {"data($t/u[2]) instance of xs:date", "true"},
    {"string($t/u[2])", "2021-03-04"},
    // default and fixed values
    {"data($t/g[1]/@d)", "7"},
    {"data($t/g[1]/@d) instance of xs:integer", "true"},
    {"string($t/g[1]/@f)", "fx"},
    {"string($t/g[2]/@f)", "fx"},
    {"data($t/df) + 1", "6"},
    {"string($t/df)", "5"},
    // nil: kept also where the query names no attribute
    {"nilled($t/n)", "true"},
    {"count(data($t/n))", "0"},
    {"nilled($t/e)", "false"},
    // steps after the path, variables bound per item, predicates
    {"$t/g[1]/number(@v)", "2.5"},
    {"for $g in $t/g return number($g/@v)", "2.5|10"},
    {"$t/g[@s = 'hello']/@v + 0", "2.5"},
    {"string-join($t/*[position() > 2]/string(), ',')", "3.25,text,-17,4 5,9,2021-03-04,5,,a2c"},
    {"$t/s/string()", "text"},
    {"for $e in $t/* return count($e/text())", "0|0|1|1|1|1|1|1|1|0|2"},
    {"count(data($t/g[1]/@*))", "9"},
    {"$t/g[1]/@s/string()", "hello"},
    {"$t/g[1]/@*[. instance of attribute(*, xs:double)]/string()", "2.5"},
    {"$t//text()[. = '3.25']/..[. instance of element(*, xs:double)]/name()", "e"},
    // mixed content: the element is untyped-atomic text, the child typed
    {"string($t/m)", "a2c"},
    {"count($t/m/text())", "2"},
    {"number($t/m/b)", "2"},
    {"data($t/m/@k)", "1.5"},
    {"data($t/m/@k) instance of xs:decimal", "true"},
  };
  // Each query reads the document through a variable and through doc()
  // in place: the parts of the document a query keeps differ. A query that
  // imports the schema loads the document over the grammar it imported.
  const std::string option = "declare option vintrel:psvi 'true'; ";
  const std::string let = "let $t := doc('" + doc_ + "')/t return ";
  const std::string import = "import schema '' at '" + xsd_ + "'; ";
  for(const Case &c : cases) {
    std::string inPlace = c.query;
    for(size_t at = inPlace.find("$t"); at != std::string::npos; at = inPlace.find("$t", at))
      inPlace.replace(at, 2, "doc('" + doc_ + "')/t");
    for(const std::string &query : {option + let + c.query, option + inPlace, import + let + c.query}) {
      EXPECT_EQ(c.answer, joinedResult(query, nullptr)) << "FastXDM: " << query;
      EXPECT_EQ(c.answer, joinedResult(query, &xercesConf_)) << "Xerces DOM: " << query;
    }
  }
}

// Documents with and without a schema, read in turn by one query and so
// through one document cache: a plain document read while the cache holds
// no schema yet, a validated one that brings its schema along, plain ones
// read after it, and a document in a namespace with no schema before one
// whose schema names that namespace.
TEST_F(ValidatedDocumentTest, PlainAndValidatedDocumentsReadInTurnThroughOneCache)
{
  const std::string plain = write("plain-t.xml", "<t><i>042</i><e>3.25</e><g v='2.5'/></t>");
  const std::string other = write("plain-u.xml", "<u><i>7</i></u>");
  write("validated-s.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:s'>"
                           "<xs:element name='a' type='xs:integer'/></xs:schema>");
  const std::string spaced = write("validated-s.xml", "<a xmlns='urn:s' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                                      "xsi:schemaLocation='urn:s validated-s.xsd'>042</a>");
  const std::string spacedPlain = write("plain-s.xml", "<a xmlns='urn:s'>042</a>");
  const std::vector<Case> cases = {
    {"data(doc('P')/t/i), data(doc('V')/t/i)", "042|-17"},
    {"data(doc('V')/t/i), data(doc('P')/t/i)", "-17|042"},
    {"data(doc('P')/t/i) instance of xs:untypedAtomic, data(doc('V')/t/e) instance of xs:double, "
     "data(doc('O')/u/i) instance of xs:untypedAtomic, data(doc('N')/*:a) + 1",
     "true|true|true|43"},
    {"data(doc('NP')/*:a) instance of xs:untypedAtomic, data(doc('N')/*:a) instance of xs:integer, "
     "data(doc('NP')/*:a)",
     "true|true|042"},
    {"data(doc('N')/*:a) instance of xs:integer, data(doc('NP')/*:a) instance of xs:untypedAtomic, "
     "sum(doc('V')/t/g/@v), string(doc('P')/t/g/@v)",
     "true|true|12.5|2.5"},
  };
  for(const Case &c : cases) {
    std::string query = replaced(replaced(replaced(replaced(replaced(c.query, "'NP'", "'" + spacedPlain + "'"),
                                                            "'N'", "'" + spaced + "'"),
                                                   "'P'", "'" + plain + "'"),
                                          "'O'", "'" + other + "'"),
                                 "'V'", "'" + doc_ + "'");
    query = kPSVI + query;
    EXPECT_EQ(c.answer, joinedResult(query, nullptr)) << "FastXDM: " << query;
    EXPECT_EQ(c.answer, joinedResult(query, &xercesConf_)) << "Xerces DOM: " << query;
  }
}

// The same through one context's own parse, whose cache keeps in a pool of
// its own the schemas the documents it reads bring along: each document's
// answers to one query read with it as the context item.
TEST_F(ValidatedDocumentTest, DocumentsParsedInTurnByOneContext)
{
  const std::string plain = write("plain-t.xml", "<t><i>042</i><e>3.25</e></t>");
  const std::string other = write("plain-u.xml", "<u><i>7</i></u>");
  // The element of urn:b is typed by the grammar imported while the
  // document's own schema is read, found when the element comes.
  write("validated-a.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:a'>"
                           "<xs:import namespace='urn:b' schemaLocation='validated-b.xsd'/>"
                           "<xs:element name='a'><xs:complexType><xs:sequence>"
                           "<xs:any namespace='urn:b' processContents='strict'/>"
                           "</xs:sequence></xs:complexType></xs:element></xs:schema>");
  write("validated-b.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:b'>"
                           "<xs:element name='i' type='xs:integer'/></xs:schema>");
  const std::string imported = write("validated-a.xml", "<a xmlns='urn:a' xmlns:b='urn:b' "
                                                        "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                                        "xsi:schemaLocation='urn:a validated-a.xsd'><b:i>042</b:i></a>");
  const char query[] = "string-join(for $e in //(*:i, *:e) return concat(data($e), ' ', "
                       "if(data($e) instance of xs:untypedAtomic) then 'untyped' else 'typed'), ',')";
  const struct {
    const std::string &path;
    const char *answer;
  } loads[] = {
    {imported, "42 typed"},
    {plain, "042 untyped,3.25 untyped"},
    {doc_, "3.25 typed,-17 typed"},
    {other, "7 untyped"},
    {doc_, "3.25 typed,-17 typed"},
    {plain, "042 untyped,3.25 untyped"},
  };
  for(VintrelConfiguration *conf : {static_cast<VintrelConfiguration *>(nullptr),
                                    static_cast<VintrelConfiguration *>(&xercesConf_)}) {
    std::unique_ptr<DynamicContext> context(Vintrel::createContext(Vintrel::XQUERY, conf));
    std::u16string wide(query, query + sizeof(query) - 1);
    std::unique_ptr<XQQuery> compiled(Vintrel::parse(wide.c_str()));
    for(const auto &load : loads) {
      std::u16string name(load.path.begin(), load.path.end());
      xercesc::LocalFileInputSource source(name.c_str());
      Node::Ptr document = context->parseDocument(source);
      std::unique_ptr<DynamicContext> run(compiled->createDynamicContext());
      Result result = compiled->execute(document, run.get());
      Item::Ptr answer = result->next(run.get());
      ASSERT_TRUE(answer.notNull()) << load.path;
      EXPECT_EQ(load.answer, narrow(answer->asString(run.get()))) << (conf == nullptr ? "FastXDM " : "Xerces DOM ")
                                                                    << load.path;
    }
  }
}

// Runs `prolog` and each query of `cases`, with PLAIN in both replaced by
// `path`, `rounds` times on each of four threads at once, each thread with
// configurations and contexts of its own, on FastXDM and on the Xerces DOM
// binding; the answers that differ, by thread.
void expectSameAnswersOnThreads(const std::string &prolog, const std::vector<Case> &cases, const std::string &path,
                                int rounds)
{
  std::vector<std::string> queries;
  for(const Case &c : cases) queries.push_back(replaced(prolog + c.query, "PLAIN", path));
  const int threads = 4;
  std::vector<std::string> failures[threads];
  std::vector<std::thread> running;
  // The threads start their first query together: the first loads of the
  // process are the ones that meet in what Xerces-C fills once.
  std::atomic<int> waiting(threads);
  for(int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      FastXDMConfiguration fastConf;
      XercesConfiguration xercesConf;
      for(--waiting; waiting.load() != 0;) std::this_thread::yield();
      for(int r = 0; r < rounds; ++r) {
        for(size_t q = 0; q < queries.size(); ++q) {
          std::string fast = joinedResult(queries[q], &fastConf), dom = joinedResult(queries[q], &xercesConf);
          if(fast != cases[q].answer) failures[t].push_back("FastXDM " + queries[q] + ": " + fast);
          if(dom != cases[q].answer) failures[t].push_back("Xerces DOM " + queries[q] + ": " + dom);
        }
      }
    });
  }
  for(std::thread &t : running) t.join();
  for(int t = 0; t < threads; ++t) EXPECT_TRUE(failures[t].empty()) << t << ": " << failures[t].front();
}

// Documents loaded on several threads at once, each thread with contexts
// of its own, in namespaces and none: the schema descriptions the scanner
// makes and drops per start tag come from blocks each thread keeps, and a
// block may go back on another thread or after its thread has ended
// (checked for leaks and double frees under the sanitizers). The queries'
// function look-ups read the global function table at once too, and
// their walks from each item of a loop keep what they learn of the trees'
// names per thread.
// Not on the fixture: its files are shared by name with the tests of
// other processes ctest runs at the same time.
TEST(DocumentLoadTest, DocumentsLoadOnSeveralThreadsAtOnce)
{
  const std::string plain = ::testing::TempDir() + "threads-" + std::to_string(getpid()) + ".xml";
  std::ofstream(plain) << "<a xmlns='urn:a' xmlns:b='urn:b'><b:x/><y><b:x/><z xmlns=''/></y></a>";
  expectSameAnswersOnThreads(kPSVI,
                             {
                               {"count(doc('PLAIN')/*:a/*:y/*)", "2"},
                               {"count(doc('PLAIN')//*)", "5"},
                               {"count(doc('PLAIN')//*:x)", "2"},
                               // Walks per item, over trees of two name
                               // tables.
                               {"string-join(for $x in (doc('PLAIN')/*:a, <a><z/><y/><y/></a>, doc('PLAIN')/*:a/*:y) "
                                "return string(count($x/*:y) + count($x/*:z)), ',')",
                                "1,3,1"},
                             },
                             plain, 10);
  std::remove(plain.c_str());
}

// Schema-validated documents loaded on several threads at once: each load
// reads the schema afresh into a pool of its own cache and builds the
// schema model the typed values are read from, while the other threads do
// the same; the built-in datatypes and the schema-reading tables of
// Xerces-C are shared by all of them. Then the same with the schema
// imported by each query, whose grammar the documents and the validated
// elements of its execution take from the query's locked pool.
TEST(DocumentLoadTest, ValidatedDocumentsLoadOnSeveralThreadsAtOnce)
{
  const std::string base = ::testing::TempDir() + "threads-validated-" + std::to_string(getpid());
  std::ofstream(base + ".xsd") << kSchema;
  std::ofstream(base + ".xml") << replaced(kDocument, "validated-t.xsd", base.substr(base.rfind('/') + 1) + ".xsd");
  const std::vector<Case> cases = {
    {"data(doc('PLAIN')/t/g[1]/@l)", "1|2|3"},
    {"data(doc('PLAIN')/t/g[1]/@u) instance of xs:date", "true"},
    {"data(doc('PLAIN')/t/u[2]) instance of xs:date", "true"},
    {"sum(doc('PLAIN')/t/g/@v)", "12.5"},
    {"data(doc('PLAIN')/t/df) + 1", "6"},
    {"nilled(doc('PLAIN')/t/n)", "true"},
    {"data(doc('PLAIN')/t/m/@k) instance of xs:decimal", "true"},
  };
  expectSameAnswersOnThreads(kPSVI, cases, base + ".xml", 10);
  std::vector<Case> imported = cases;
  imported.push_back({"let $g := (validate { <t><g l='4 5' u='1'/><e>1</e><s/><i>1</i><l/><u>1</u><df/><n>1</n>"
                      "<m>1<b>2</b></m></t> })/g return (data($g/@l), data($g/@u) instance of xs:integer, "
                      "data($g/@d))",
                      "4|5|true|7"});
  expectSameAnswersOnThreads("import schema '' at '" + base + ".xsd'; ", imported, base + ".xml", 5);
  std::remove((base + ".xsd").c_str());
  std::remove((base + ".xml").c_str());
}

// One compiled query run many times on four threads at once, each run in a
// dynamic context of its own: the document cache a run derives from the
// query's makes its scanner and lists its grammars only when the run first
// needs them (a validation before any load, a load typed by the imported
// schema), and the datatype factories of each run's registry are made on
// first use; one run's documents are one node per URI, and no run sees
// another's.
TEST(DocumentLoadTest, OneCompiledQueryRunsOnSeveralThreadsAtOnce)
{
  const std::string base = ::testing::TempDir() + "threads-runs-" + std::to_string(getpid());
  std::ofstream(base + ".xsd") << kSchema;
  std::ofstream(base + ".xml") << "<t><g v='2.5' l='1 2'/><e>1</e><s/><i>1</i><l/><u>1</u><df/><n>1</n>"
                                  "<m>1<b>2</b></m></t>";
  const struct {
    const char *body;
    const char *answer;
  } cases[] = {
    // Validation is the run's first use of its cache.
    {"data((validate { <t><g l='4 5' u='1'/><e>1</e><s/><i>1</i><l/><u>1</u><df/><n>1</n><m>1<b>2</b></m></t> })"
     "/g/@d), data(doc('DOC')/t/g/@l)",
     "7|1|2"},
    // A load typed by the imported schema, read twice in one run.
    {"data(doc('DOC')/t/df) + 1, doc('DOC') is doc('DOC'), data(doc('DOC')/t/g/@d)", "6|true|7"},
    // Values of several primitive types and a derived one.
    {"xs:date('2020-01-02') + xs:dayTimeDuration('P1D'), xs:byte('7') instance of xs:byte, "
     "xs:hexBinary('0F'), xs:QName('xs:int'), xs:gYear('2001')",
     "2020-01-03|true|0F|xs:int|2001"},
  };
  for(const auto &c : cases) {
    std::string text = "import schema '' at '" + base + ".xsd'; " + replaced(c.body, "DOC", base + ".xml");
    std::u16string wide(text.begin(), text.end());
    std::unique_ptr<XQQuery> compiled(Vintrel::parse(wide.c_str()));
    const int threads = 4, runs = 25;
    std::vector<std::string> failures[threads];
    std::vector<std::thread> running;
    std::atomic<int> waiting(threads);
    for(int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        for(--waiting; waiting.load() != 0;) std::this_thread::yield();
        for(int r = 0; r < runs; ++r) {
          std::string answer;
          try {
            std::unique_ptr<DynamicContext> run(compiled->createDynamicContext());
            Result result = compiled->execute(run.get());
            for(Item::Ptr i = result->next(run.get()); i.notNull(); i = result->next(run.get()))
              answer += (answer.empty() ? "" : "|") + narrow(i->asString(run.get()));
          }
          catch(const XQException &e) {
            answer = "!" + narrow(e.getError());
          }
          if(answer != c.answer) failures[t].push_back(answer);
        }
      });
    }
    for(std::thread &t : running) t.join();
    for(int t = 0; t < threads; ++t)
      EXPECT_TRUE(failures[t].empty()) << c.body << " on thread " << t << ": " << failures[t].front();
  }
  std::remove((base + ".xsd").c_str());
  std::remove((base + ".xml").c_str());
}

} // namespace
