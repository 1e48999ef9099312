// The indexed joins S[K = P] and "for $x in S where K = P": each query of a
// table runs in the form the engine indexes and in a form it evaluates
// plainly (the comparison beside a test that reads the position, or after
// a where clause of its own), and both must give the same items in the
// same order, or the same error. Values are untyped, strings, a derived
// string type, doubles with NaN and negative zero, decimals, mixtures that
// raise type errors, and a collation other than the codepoint one.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/CollationImpl.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "ast/EqualityJoin.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

#include "../operators/QueryTestSupport.hpp"

namespace {

using asttest::narrow;
using qtest::CaseBlindCollation;

std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

const char kSite[] =
  "<r>"
  "<a n='a1' k='x' d='1'/><a n='a2' k='y' d='2.0'/><a n='a3' k='x' d='1.00'/><a n='a4'/>"
  "<a n='a5' k='1' d='-0'/><a n='a6' k='1.0' d='0'/><a n='a7' k='NaN' d='3'/><a n='a8' k=' x ' d='2'/>"
  "<a n='a9' k='X'><k>y</k><k>z</k></a>"
  "<b n='b1' r='x'/><b n='b2' r='1'/><b n='b3' r='z'/><b n='b4'/><b n='b5' r='X'/><b n='b6' r='NaN'/>"
  "</r>";

class EqualityJoinTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ctx_.reset(Vintrel::createContext());
    site_ = parse(kSite);
  }
  void TearDown() override
  {
    site_ = Node::Ptr();
    other_ = Node::Ptr();
  }

  Node::Ptr parse(const char *xml)
  {
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(xml), sizeof(char) * std::strlen(xml),
                                      "site.xml");
    return ctx_->parseDocument(source);
  }

  // A query of its own context (a prolog changes its context), which
  // knows the case-blind collation.
  XQQuery *compile(const std::string &text)
  {
    DynamicContext *context = Vintrel::createContext();
    XPath2MemoryManager *mm = context->getMemoryManager();
    context->addCollation(new(mm) CollationImpl(mm, &caseBlind_));
    return Vintrel::parse(widen(text).c_str(), context, u"q.xq");
  }

  // The items as text, comma-joined, or "!" and the error; `built` counts
  // the indexes the execution made.
  std::string run(const std::string &text, const Node::Ptr &doc, uint64_t *built = nullptr)
  {
    std::unique_ptr<XQQuery> query;
    try {
      query.reset(compile(text));
    }
    catch(const XQException &e) {
      return "!static " + narrow(e.getError());
    }
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    return execute(*query, context.get(), doc, built);
  }

  static std::string execute(const XQQuery &query, DynamicContext *context, const Node::Ptr &doc,
                             uint64_t *built = nullptr)
  {
    std::string out;
    try {
      Result result = query.execute(doc, context);
      for(Item::Ptr i = result->next(context); i.notNull(); i = result->next(context)) {
        if(!out.empty()) out += ",";
        out += narrow(i->asString(context));
      }
    }
    catch(const XQException &e) {
      out = "!" + narrow(e.getError());
    }
    if(built != nullptr) *built = context->getEqualityJoinCache()->built();
    return out;
  }

  std::unique_ptr<DynamicContext> ctx_;
  CaseBlindCollation caseBlind_;
  Node::Ptr site_;
  Node::Ptr other_;
};

// One join: the outer sequence bound to $p (after `prolog`), the sequence
// S, the key K over X (the item of S) and the probe P over $p; `indexed`
// when the values allow the index and S is the same for several probes,
// so that the indexed form must build one.
struct Case
{
  const char *name;
  const char *prolog;
  const char *outer;
  const char *s;
  const char *key;
  const char *probe;
  bool indexed;
};

const Case kCases[] = {
  {"untyped", "", "//b", "//a", "X/@k", "$p/@r", true},
  {"probe first", "", "//b", "//a", "$p/@r", "X/@k", true},
  {"several keys, duplicates in S", "", "//b", "(//a, //a[@n = 'a9'])", "(X/@k, X/k)", "$p/@r", true},
  {"several and empty probes", "", "(1, 2)", "//a", "X/@k", "if($p = 1) then $s/../b/@r else ()", true},
  {"strings", "", "//b", "//a", "string(X/@k)", "string($p/@r)", true},
  {"untyped against strings", "", "//b", "//a", "X/@k", "string($p/@r)", true},
  {"derived string type", "", "//b", "//a", "xs:token(X/@k)", "$p/@r", false},
  {"untyped against a derived string type", "", "//b", "//a", "X/@k", "xs:token(string($p/@r))", false},
  {"doubles, NaN", "", "//b", "//a", "number(X/@d)", "number($p/@r)", true},
  {"doubles, zeros", "", "(0e0, 1e0, 2e0, xs:double('NaN'), xs:double('-0'), xs:double('INF'))", "//a",
   "number(X/@d)", "$p", true},
  {"floats", "", "(xs:float(1), xs:float(2), xs:float('NaN'))", "//a", "xs:float(number(X/@d))", "$p", true},
  {"decimals", "", "(1, 1.0, 2, 0.0, 2.5)", "//a[@d]", "xs:decimal(X/@d)", "$p", true},
  {"integers against decimals", "", "(1, 2, 3)", "//a[@d]", "xs:decimal(X/@d)", "$p", true},
  {"integers against doubles", "", "(1, 2, 3)", "//a[@d]", "number(X/@d)", "$p", false},
  {"untyped against numbers, uncastable", "", "(1, 2)", "//a", "X/@k", "$p", false},
  {"untyped against numbers", "", "(1, 2)", "//a[@d]", "X/@d", "$p", false},
  {"untyped against NaN", "", "(1)", "//a", "X/@k", "xs:double('NaN')", false},
  {"string against a number", "", "(1)", "//a", "string(X/@k)", "$p", false},
  {"keys of two kinds", "", "//b", "//a", "if(X/@n = 'a5') then 1 else string(X/@k)", "$p/@r", false},
  {"an error in the key", "", "//b", "//a", "xs:integer(X/@k)", "xs:integer($p/@r)", false},
  {"an error in the probe", "", "//b", "//a", "X/@k", "xs:integer($p/@r)", false},
  // The index fails to build where the plain filter never reads the key.
  {"a failing key behind an empty probe", "", "(1, 2, 2)", "//a", "if($p lt 3) then () else 'q'",
   "xs:integer(X/@k)", false},
  {"a failing key behind a probe", "", "(1, 2, 3)", "//a", "if($p lt 3) then () else 'q'", "xs:integer(X/@k)",
   false},
  {"no keys, the probe fails", "", "(1)", "//a", "X/@none", "xs:integer('q')", false},
  {"no keys, the failing probe first", "", "(1)", "//a", "xs:integer('q')", "X/@none", false},
  {"empty S", "", "//b", "//a[@n = 'none']", "X/@k", "xs:integer('q')", false},
  {"a collation in scope", "declare default collation 'urn:test:ci'; ", "//b", "//a", "X/@k", "$p/@r", false},
  {"S read from a let", "", "//b", "$s", "X/@k", "$p/@r", true},
  // S reads $p, which changes at every evaluation: never indexed.
  {"S over the outer item", "", "//b", "$p/../a", "X/@k", "$p/@r", false},
  {"S changing with the outer item", "", "//b", "//a[position() le 2 * number(substring($p/@n, 2))]", "X/@k",
   "$p/@r", false},
  {"S changing between runs of the outer loop", "for $n in (2, 10) return ", "//b", "//a[position() le $n]",
   "X/@k", "$p/@r", true},
  // Folded when the query is compiled.
  {"S of atomic values", "", "('x', 'z', 'q')", "('x', 'y', 'x', 'z')", "string(X)", "$p", false},
  {"S of atomic values read from a let", "", "//b", "$s/string(@k)", "string(X)", "string($p/@r)", true},
};

// The query of one form: "pred" S[K = P], "where" for $x in S where K = P,
// "where at" the same with a positional variable; `plain` hides the
// comparison from the index.
std::string form(const Case &c, const std::string &shape, bool plain)
{
  auto key = [&](const char *x) {
    std::string k = c.key;
    for(size_t at = k.find('X'); at != std::string::npos; at = k.find('X', at)) k.replace(at, 1, x);
    std::string p = c.probe;
    for(size_t at = p.find('X'); at != std::string::npos; at = p.find('X', at)) p.replace(at, 1, x);
    return "(" + k + ") = (" + p + ")";
  };
  std::string inner;
  if(shape == "pred") {
    std::string test = plain ? "(" + key(".") + ") and position() ge 1" : key(".");
    inner = "for $x in (" + std::string(c.s) + ")[" + test + "] return (if($x instance of node()) then "
            "string($x/@n) else string($x))";
  }
  else {
    std::string at = shape == "where at" ? " at $j" : "";
    std::string where = plain ? "where string($x) ne '#' and " + key("$x") : "where " + key("$x");
    inner = "for $x" + at + " in " + c.s + " " + where + " return concat(if($x instance of node()) then "
            "string($x/@n) else string($x), " + (at.empty() ? std::string("''") : std::string("'@', $j")) + ")";
  }
  return std::string(c.prolog) + "let $s := //a return for $p at $i in " + c.outer + " return concat($i, ':', "
         "string-join(" + inner + ", ' '))";
}

TEST_F(EqualityJoinTest, IndexedFormsGiveThePlainItemsAndErrors)
{
  for(const Case &c : kCases) {
    for(const std::string shape : {"pred", "where", "where at"}) {
      SCOPED_TRACE(std::string(c.name) + " / " + shape);
      uint64_t joinBuilt = 0, plainBuilt = 0;
      const std::string joined = run(form(c, shape, false), site_, &joinBuilt);
      const std::string plain = run(form(c, shape, true), site_, &plainBuilt);
      EXPECT_EQ(plain, joined);
      // The filter's own index. S may hold joins of its own: the plain
      // form, evaluating S per probe, may build theirs, while the indexed
      // form evaluates S once.
      if(c.indexed) EXPECT_LT(0u, joinBuilt) << form(c, shape, false);
      EXPECT_EQ(std::string::npos, joined.find("!static")) << joined;
    }
  }
}

// The plain evaluation the table compares with is itself right.
TEST_F(EqualityJoinTest, ResultsOfTheIndexedForms)
{
  struct Row
  {
    const char *query;
    const char *expected;
  } rows[] = {
    {"for $b in //b return string-join(//a[@k = $b/@r]/string(@n), ' ')", "a1 a3,a5,,,a9,a7"},
    {"for $b in //b return string-join(for $a at $j in //a where $a/@k = $b/@r return concat($a/@n, $j), ' ')",
     "a11 a33,a55,,,a99,a77"},
    {"for $v in (0e0, xs:double('NaN')) return string-join(//a[number(@d) = $v]/string(@n), ' ')", "a5 a6,"},
    {"count(/r/a[@k = 'x'])", "2"},
    {"for $b in //b return count(//a[(@k, k) = $b/@r])", "2,1,1,0,1,1"},
    {"(1, /r)/a[@k = 'x']", "!"},
  };
  for(const Row &r : rows) {
    SCOPED_TRACE(r.query);
    const std::string got = run(r.query, site_);
    if(r.expected[0] == '!')
      EXPECT_EQ('!', got[0]) << got;
    else
      EXPECT_EQ(r.expected, got);
  }
}

// A path step's filter reads its context items as inputs: other context
// items give another index, and an error among them is raised by the
// plain filter where it stands.
TEST_F(EqualityJoinTest, PathStepFilters)
{
  uint64_t built = 0;
  EXPECT_EQ("a1 a3,a1 a3", run("for $r in (/r, /r) return string-join($r/a[@k = 'x']/string(@n), ' ')", site_,
                                &built));
  EXPECT_EQ(1u, built);
  EXPECT_EQ("2,1", run("for $v in ('x', 'y') return count(/r/a[@k = $v])", site_, &built));
  EXPECT_EQ(1u, built);
  EXPECT_EQ(run("(/r, 1, /r)/a[string(position()) and (@k = 'x')]/string(@n)", site_),
            run("(/r, 1, /r)/a[@k = 'x']/string(@n)", site_));
}

// One query, one dynamic context, two executions over different
// documents: the second never answers from the first one's index.
TEST_F(EqualityJoinTest, AProbeOfALoopBuildsAtItsFirstEvaluation)
{
  // A probe that reads a variable is built for at once, even where the
  // loop runs once; a constant probe over S evaluated once builds nothing,
  // and a second evaluation over the same S builds.
  struct Row
  {
    const char *query;
    const char *answer;
    uint64_t built;
  };
  const Row rows[] = {
    {"for $b in (//b)[1] return string-join(//a[@k = $b/@r]/string(@n), ' ')", "a1 a3", 1},
    {"string-join(//a[@k = 'x']/string(@n), ' ')", "a1 a3", 0},
    {"for $i in (1, 2) return string-join(//a[@k = 'x']/string(@n), ' ')", "a1 a3,a1 a3", 1},
    {"let $s := //a for $b in (//b)[1] return string-join($s[@k = $b/@r]/string(@n), ' ')", "a1 a3", 1},
  };
  for(const Row &r : rows) {
    uint64_t built = 0;
    EXPECT_EQ(r.answer, run(r.query, site_, &built)) << r.query;
    EXPECT_EQ(r.built, built) << r.query;
  }
}

// Thousands of keys, many of them shared, and probes for keys that are
// there and that are not: the index's table of keys grows as the keys
// come, and must answer as the plain filter does for texts and numbers.
// The keys are not attribute steps, so that the index holds them itself.
TEST_F(EqualityJoinTest, ManyKeysAnswerAsThePlainFilter)
{
  std::string text = "<r>";
  for(int i = 0; i < 1200; ++i)
    text += "<a n='a" + std::to_string(i) + "' k='k" + std::to_string(i * 7 % 701) + "'/>";
  for(int j = 0; j < 150; ++j) text += "<b r='k" + std::to_string(j * 13 % 900) + "'/>";
  text += "<b/><b r=''/><b r='k'/></r>";
  const Node::Ptr many = parse(text.c_str());
  struct Row
  {
    const char *joined;
    const char *plain;
  };
  const Row rows[] = {
    {"for $b in //b return count(//a[string(@k) = $b/@r])",
     "for $b in //b return count(//a[(string(@k) = $b/@r) and position() ge 1])"},
    {"for $b in //b return string-join(//a[string(@k) = $b/@r]/string(@n), ' ')",
     "for $b in //b return string-join(//a[(string(@k) = $b/@r) and position() ge 1]/string(@n), ' ')"},
    {"for $b in //b return count(//a[number(substring(@k, 2)) = number(substring($b/@r, 2))])",
     "for $b in //b return count(//a[(number(substring(@k, 2)) = number(substring($b/@r, 2))) and "
     "position() ge 1])"},
  };
  for(const Row &r : rows) {
    uint64_t built = 0;
    const std::string joined = run(r.joined, many, &built);
    EXPECT_EQ(run(r.plain, many), joined) << r.joined;
    EXPECT_LT(0u, built) << r.joined;
    EXPECT_EQ(std::string::npos, joined.find('!')) << joined;
  }
  // Each key k0 to k700 is that of one or two a's.
  EXPECT_EQ("2,2,1,0", run("for $r in ('k0', 'k700', 'k1', 'k701') return count(//a[string(@k) = $r])", many));
}

TEST_F(EqualityJoinTest, AnotherExecutionBuildsAnew)
{
  other_ = parse("<r><a n='o1' k='x'/><b n='p1' r='x'/></r>");
  std::unique_ptr<XQQuery> query(compile("for $b in //b return string-join(//a[@k = $b/@r]/string(@n), ' ')"));
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  EXPECT_EQ("a1 a3,a5,,,a9,a7", execute(*query, context.get(), site_));
  EXPECT_EQ("o1", execute(*query, context.get(), other_));
  EXPECT_EQ("a1 a3,a5,,,a9,a7", execute(*query, context.get(), site_));
}

} // namespace
