// One table of full-text queries, each run from its text under both
// document models, with the optimiser and document projection, with the
// optimiser but no projection, and without the optimiser: every run must
// give the table's answer (or its error code). The searched nodes come
// from a document read with fn:doc and from constructors; the search words
// and ranges come from variables, parameters and the focus.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/DynamicContext.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

namespace {

// Each title ends in a space because the string value of a book runs its title and note together:
// book 1 reads "XML Basics see b1 and more", and without the space "Basicssee" would be one word.
// The ids b2 and b3 and the language "en" occur in attributes only, so a search of element text
// must not find them.
const char *const BOOKS = "<books>\n"
                          "  <book id='b1'><title>XML Basics </title><note>see b1 and more</note></book>\n"
                          "  <book id='b2'><title>Query Engines </title><note lang='en'>fast storage</note></book>\n"
                          "  <book id='b3'><title>Storage Engines </title><note>pages and logs</note></book>\n"
                          "</books>\n";

struct Case
{
  const char16_t *query;
  const char *expected; // items comma-joined, or "error " and the code
};

// Answers follow from word positions in BOOKS. In "b1 and more" the two outer words span 3 words
// with 1 between them, so a window of 2 fails and one of 4 holds, while a distance of at most 0
// fails and at most 1 holds. 'engines' counts 5 elements: the root, two books and their two
// titles. The second local:has gets the caller's $y as its $x, so mixing up the names while
// inlining would pass the string as the searched node. An empty expected string stands for a query
// without items.
const Case CASES[] = {
  // The searched node is the context item of a predicate.
  {u"count(doc('books.xml')//book[. ftcontains 'Storage'])", "2"},
  {u"doc('books.xml')//book[title ftcontains 'Storage']/@id/string()", "b3"},
  {u"count(doc('books.xml')//*[. ftcontains 'engines'])", "5"},
  {u"count((<x>k m</x>, <x>n</x>)[. ftcontains 'm'])", "1"},
  {u"doc('books.xml')//book[note/@lang ftcontains 'en']/@id/string()", "b2"},
  {u"for $n in doc('books.xml')//note return $n/../@id/string()[$n ftcontains 'storage']", "b2"},
  // Search words from variables of the query body.
  {u"let $t := 'm' return <x>k m</x> ftcontains $t", "true"},
  {u"let $w := string(<a>m</a>) return (<x>k m</x> ftcontains $w, <x>k</x> ftcontains $w)", "true,false"},
  {u"some $w in ('Basics', 'nothing') satisfies (doc('books.xml')//title)[1] ftcontains $w", "true"},
  {u"for $b in doc('books.xml')//book where $b ftcontains string($b/@id) return string($b/@id)", "b1"},
  {u"for $b in doc('books.xml')//book let $w := $b/title/string() where doc('books.xml')//note ftcontains $w "
   u"return $b/@id/string()",
   ""},
  {u"declare function local:has($n, $w) { $n ftcontains $w }; "
   u"(local:has(doc('books.xml')//book[3]/title, 'engines'), local:has(<a>k m</a>, 'z'))",
   "true,false"},
  {u"declare function local:has($x, $y) { $x ftcontains $y }; let $x := 'm', $y := <a>k m</a> "
   u"return local:has($y, $x)",
   "true"},
  // Functions called only from a selection.
  {u"declare function local:w($s) { $s }; doc('books.xml')//book[. ftcontains local:w('logs')]/@id/string()", "b3"},
  {u"declare function local:n($n) { $n + 1 }; <x>k m</x> ftcontains 'k m' window local:n(1) words", "true"},
  // Options, and a window taken from a variable.
  {u"doc('books.xml')//book[title ftcontains 'storage engines' all words]/@id/string()", "b3"},
  {u"doc('books.xml')//book[. ftcontains 'b1 and' ordered window 3 words]/@id/string()", "b1"},
  {u"let $n := 2 return doc('books.xml')//book[. ftcontains 'b1 more' all words window $n words]/@id/string()",
   ""},
  {u"let $n := 4 return doc('books.xml')//book[. ftcontains 'b1 more' all words window $n words]/@id/string()",
   "b1"},
  {u"let $d := 1 return doc('books.xml')//book[. ftcontains ('b1' && 'more' distance at most $d words) || 'pages']"
   u"/@id/string()",
   "b1,b3"},
  {u"let $d := 0 return doc('books.xml')//book[. ftcontains 'b1' && 'more' distance at most $d words]/@id/string()",
   ""},
  {u"(1, 2) ftcontains 'x'", "error XPTY0004"},
};

// The values index the names array of the test below, so both must keep the same order.
enum Mode { OPTIMISED, NO_PROJECTION, UNOPTIMISED };

// Null gives an empty string, and each UTF-16 unit outside ASCII becomes one '?', so a surrogate
// pair prints as two.
std::string narrow(const XMLCh *s)
{
  std::string out;
  for(; s != nullptr && *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

class OptimiserAgreementTest : public ::testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/ft-agreement-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a query reads it.
    std::ofstream(dir_ + "/books.xml") << BOOKS;
  }
  void TearDown() override
  {
    // The file goes first, since rmdir removes only an empty directory.
    std::remove((dir_ + "/books.xml").c_str());
    rmdir(dir_.c_str());
  }

  // The query's items comma-joined, or "error " and the error's code.
  std::string run(const char16_t *text, Mode mode)
  {
    // The casts give both branches one pointer type, as the conditional operator finds none for
    // two different configuration classes.
    VintrelConfiguration *conf = GetParam() ? static_cast<VintrelConfiguration *>(&xercesConf_)
                                            : static_cast<VintrelConfiguration *>(&fastConf_);
    // A new context for each run keeps the settings and declarations of one mode out of the next.
    std::unique_ptr<XQContextImpl> ctx(new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(
      conf, Vintrel::FULLTEXT, xercesc::XMLPlatformUtils::fgMemoryManager));
    // The base URI names a file inside the temporary directory, which need not exist: resolving
    // 'books.xml' against it replaces the last segment, q.xq, and so reaches the file that SetUp
    // wrote.
    std::u16string base = u"file://";
    for(char c : dir_ + "/q.xq") base += static_cast<char16_t>(c);
    ctx->setBaseURI(base.c_str());
    // Projection must be set before the parse below. The unoptimised mode leaves this setting
    // alone and differs by its parse flag.
    if(mode == NO_PROJECTION) ctx->setProjection(false);
    try {
      // The context stays owned by the unique_ptr above. That pointer is declared outside the try
      // block, so the result, the dynamic context and the query are all destroyed before it.
      unsigned int flags = Vintrel::CONTEXT_BORROWED | (mode == UNOPTIMISED ? Vintrel::SKIP_OPTIMISER : 0);
      std::unique_ptr<XQQuery> q(Vintrel::parse(text, ctx.get(), u"q.xq", flags));
      std::unique_ptr<DynamicContext> dyn(q->createDynamicContext());
      Result r = q->execute(dyn.get());
      std::string out;
      // Items are pulled inside the try block, so an error raised midway discards those already
      // joined and the run answers with the error alone.
      for(Item::Ptr i = r->next(dyn.get()); i.notNull(); i = r->next(dyn.get()))
        out += (out.empty() ? "" : ",") + narrow(i->asString(dyn.get()));
      return out;
    }
    catch(const XQException &e) {
      std::string message = narrow(e.getError());
      size_t at = message.find("[err:");
      // Skips the five characters of "[err:" and stops before the bracket: with the marker at 10
      // and ']' at 23, 23 - 10 - 5 = 8 characters remain, as in XPTY0004. A message without the
      // marker is returned whole, so a failed comparison shows it.
      return "error " + (at == std::string::npos ? message : message.substr(at + 5, message.find(']', at) - at - 5));
    }
  }

  FastXDMConfiguration fastConf_;
  XercesConfiguration xercesConf_;
  std::string dir_;
};

TEST_P(OptimiserAgreementTest, EveryQueryGivesOneAnswerWithAndWithoutTheOptimiser)
{
  const char *names[] = {"optimised", "no projection", "unoptimised"};
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each query and mode that
  // disagrees.
  for(const Case &c : CASES)
    for(Mode mode : {OPTIMISED, NO_PROJECTION, UNOPTIMISED})
      EXPECT_EQ(c.expected, run(c.query, mode)) << narrow(c.query) << " (" << names[mode] << ")";
}

// Bool() supplies false and true, which run() reads as the fast model and Xerces; the lambda turns
// them into readable test names.
INSTANTIATE_TEST_SUITE_P(Models, OptimiserAgreementTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Xerces" : "FastXDM");
                         });

} // namespace
