// Queries that once took the machine's memory, its time or its stack: each
// must end at once with its result or its error code. The cases that could
// crash or exhaust memory run in a child process, under a memory cap where
// the build allows one, so a fault shows as a failed test and not as a dead
// test program.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "context/DynamicContext.hpp"
#include "runtime/CallDepth.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

// The items joined by "|", or "!" and the error code.
std::string joinedResult(const std::string &query, VintrelConfiguration *conf)
{
  std::string out = modeltest::joinedResult(query, conf);
  // A message that ends "[err:CODE]." leaves its bracket behind.
  if(!out.empty() && out[0] == '!' && out.back() == ']') out.pop_back();
  return out;
}

struct Case
{
  const char *query;
  // The items joined by "|", or "!" and the error code.
  const char *answer;
};

#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kAddressSanitizer = true;
#else
const bool kAddressSanitizer = false;
#endif
#else
const bool kAddressSanitizer = false;
#endif

// What `work` answers, computed in a child process whose address space is
// capped at `capBytes` (no cap under the address sanitizer, which reserves
// its shadow memory up front). A child that dies gives "died" and its
// status instead.
std::string inChild(const std::function<std::string()> &work, size_t capBytes)
{
  int fds[2];
  if(pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if(pid == 0) {
    close(fds[0]);
    if(!kAddressSanitizer) {
      struct rlimit cap = {capBytes, capBytes};
      setrlimit(RLIMIT_AS, &cap);
    }
    std::string out;
    try {
      out = work();
    }
    catch(...) {
      // Anything but the engine's error is a fault; the child must not go
      // on into the test program's other tests.
      out += "foreign exception\n";
    }
    if(write(fds[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for(ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if(!WIFEXITED(status) || WEXITSTATUS(status) != 0) return out + "died " + std::to_string(status);
  return out;
}

// The answers of `queries`, each on its own line, computed in a child.
std::string inChild(const std::vector<std::string> &queries, size_t capBytes)
{
  return inChild(
    [&]() {
      std::string out;
      for(const std::string &q : queries) out += joinedResult(q, nullptr) + "\n";
      return out;
    },
    capBytes);
}

const size_t kCap = size_t(1) << 30;

TEST(ResourceLimitTest, IntegerDivisionIsExact)
{
  const Case cases[] = {
    {"10000000000000000000000000000000000000000 idiv 7", "1428571428571428571428571428571428571428"},
    {"let $a := 10000000000000000000000000000000000000000, $b := 7 return ($a idiv $b) * $b + $a mod $b",
     "10000000000000000000000000000000000000000"},
    {"-10000000000000000000000000000000000000001 idiv 3", "-3333333333333333333333333333333333333333"},
    {"-7 idiv 2", "-3"},
    {"7.5 idiv 2", "3"},
    {"7 idiv 2.5e0", "2"},
    {"1 idiv 0", "!FOAR0001"},
  };
  for(const Case &c : cases) EXPECT_EQ(c.answer, joinedResult(c.query, nullptr)) << c.query;
}

// Ranges are counted and skipped, and their positions and last items
// found, by arithmetic, so these end at once; a walk over the items would
// take minutes.
TEST(ResourceLimitTest, RangesAreCountedAndSkippedWithoutTheirItems)
{
  const Case cases[] = {
    {"count(1 to 3000000000)", "3000000000"},
    {"count(subsequence(1 to 3000000000, 2147483648))", "852516353"},
    {"subsequence(1 to 3000000000, 2999999999)", "2999999999|3000000000"},
    {"subsequence(1 to 3000000000, 2999999998, 2)", "2999999998|2999999999"},
    {"subsequence(-3000000000 to 3000000000, 6000000001, 5)", "3000000000"},
    {"count(10 to 1)", "0"},
    {"count(() to 5)", "0"},
    {"for $i in (1, 4) return count($i to 5)", "5|2"},
    {"subsequence(1 to 5, 2, 2)", "2|3"},
    {"subsequence(1 to 5, -1)", "1|2|3|4|5"},
    {"subsequence(1 to 5, 4.6)", "5"},
    {"subsequence(1 to 5, xs:double('INF'))", ""},
    {"subsequence(1 to 5, xs:double('NaN'))", ""},
    {"subsequence(1 to 5, 0, 2)", "1"},
    {"subsequence((1 to 3, 'a', 'b'), 4)", "a|b"},
    {"(1 to 3000000000)[2147483648]", "2147483648"},
    {"(1 to 3000000000)[3000000001]", ""},
    {"for $i in 1 to 3 return ($i to 10)[2]", "2|3|4"},
    {"(1 to 3, 'a', 'b')[4]", "a"},
    {"(1 to 3000000000)[last()]", "3000000000"},
    {"for $i in (0, 2) return (1 to $i)[last()]", "2"},
    {"(1 to 3, 'a')[last()]", "a"},
    {"(1 to 3000000000)[position() = last()]", "3000000000"},
    {"(1 to 3000000000)[last() eq position()]", "3000000000"},
    {"for $i in (0, 2) return (1 to $i)[position() = last()]", "2"},
    {"(1 to 3, 'a')[position() = last()]", "a"},
    {"(1 to 5)[position() = last() - 1]", "4"},
    {"count(1 to 100000000000000000000000)", "!VINTREL"},
  };
  for(const Case &c : cases) EXPECT_EQ(c.answer, joinedResult(c.query, nullptr)) << c.query;
}

// Every code point is converted before an invalid character is reported
// (so a later 0 gives its own message), but no text is built after the
// first invalid one.
TEST(ResourceLimitTest, CodepointsAreCheckedOneByOne)
{
  const Case cases[] = {
    {"codepoints-to-string((55296, 65 to 300000))", "!FOCH0001"},
    {"codepoints-to-string((1114112, 0))", "!FOCH0001"},
    // Two surrogate code points are not a character even when they pair.
    {"codepoints-to-string((55296, 56320))", "!FOCH0001"},
    {"codepoints-to-string((65, 0))", "!FOCH0001"},
    {"codepoints-to-string(1114112)", "!FOCH0001"},
    {"string-to-codepoints(codepoints-to-string((65, 128512, 9, 65533)))", "65|128512|9|65533"},
    {"codepoints-to-string(())", ""},
  };
  for(const Case &c : cases) EXPECT_EQ(c.answer, joinedResult(c.query, nullptr)) << c.query;
}

TEST(ResourceLimitTest, CountedRepetitionsBeyondTheLimitAreRefusedBeforeCompiling)
{
  std::vector<std::string> queries = {
    "matches('aaa', 'a{2147483647}')",
    "matches('aaa', '(a{1000}){1000}')",
    "replace('aaa', '[a-z]{2,99999999999999999999}', 'x')",
    "tokenize('a,b', ',{100001}')",
    "matches('aaa', 'a{2,3}')",
    "replace('aaaa', '(a{2}){2}', 'x')",
  };
  EXPECT_EQ("!VINTREL\n!VINTREL\n!VINTREL\n!VINTREL\ntrue\nx\n", inChild(queries, kCap));
}

// Recursion that once overflowed the stack ends with the implementation
// limit; calls in tail position do not nest and still run.
TEST(ResourceLimitTest, DeepRecursionEndsWithTheLimitError)
{
  std::vector<std::string> queries = {
    "declare function local:f($n) { if ($n = 0) then 0 else 1 + local:f($n - 1) }; local:f(10000000)",
    "declare function local:f($n) { local:g($n) + 1 }; declare function local:g($n) { local:f($n) }; local:f(1)",
    "declare function local:f($n) { <a>{local:f($n)}</a> }; local:f(1)",
    "declare function local:f($n) { if ($n = 0) then 0 else 1 + local:f($n - 1) }; local:f(1000)",
    "declare function local:f($n) { if ($n = 0) then 'done' else local:f($n - 1) }; local:f(20000)",
    // The engine is usable after the error.
    "1 + 1",
  };
  EXPECT_EQ("!VINTREL\n!VINTREL\n!VINTREL\n1000\ndone\n2\n", inChild(queries, kCap));
}

// The answer of the stylesheet `xsl` run from its template "main".
std::string stylesheetResult(const std::string &xsl)
{
  try {
    std::u16string wide(xsl.begin(), xsl.end());
    std::unique_ptr<XQQuery> query(Vintrel::parse(wide.c_str(), Vintrel::createContext(Vintrel::XSLT2)));
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Result result = query->execute(u"main", context.get());
    std::string out;
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) out += "item";
    return out;
  }
  catch(const XQException &e) {
    return modeltest::errorAnswer(e);
  }
}

// Template recursion without end, through call-template and through
// apply-templates, ends with the limit too.
TEST(ResourceLimitTest, TemplateRecursionEndsWithTheLimitError)
{
  const std::string head = "<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>";
  const std::string called =
    head + "<xsl:template name='main'><xsl:call-template name='r'/></xsl:template>"
           "<xsl:template name='r'><x><xsl:call-template name='r'/></x></xsl:template></xsl:stylesheet>";
  const std::string applied = head + "<xsl:variable name='d'><a/></xsl:variable>"
                                     "<xsl:template name='main'><xsl:apply-templates select='$d/a'/></xsl:template>"
                                     "<xsl:template match='a'><y><xsl:apply-templates select='.'/></y></xsl:template>"
                                     "</xsl:stylesheet>";
  const std::string out =
    inChild([&]() { return stylesheetResult(called) + "\n" + stylesheetResult(applied) + "\n"; }, kCap);
  EXPECT_EQ("!VINTREL\n!VINTREL\n", out);
}

// A tail-recursive function over an imported module's vector functions: the
// argument of each call was a closure over the caller's scope, so every
// call kept all earlier ones alive and reading the last value recursed
// through them all (a stack overflow near 10,000 calls).
TEST(ResourceLimitTest, TailRecursionAcrossModulesKeepsNoEarlierCall)
{
  char dir[] = "/tmp/vintrel-modules-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string vec = std::string(dir) + "/vec.xq", iter = std::string(dir) + "/iter.xq";
  {
    std::ofstream v(vec);
    v << "module namespace v = 'urn:vec';\n"
         "declare function v:add($p as xs:integer*, $q as xs:integer*) as xs:integer* {\n"
         "  ($p[1] + $q[1], $p[2] + $q[2], $p[3] + $q[3]) };\n"
         "declare function v:scale($p as xs:integer*, $k as xs:integer) as xs:integer* {\n"
         "  for $x in $p return $x * $k mod 1009 };\n";
    std::ofstream r(iter);
    r << "module namespace r = 'urn:iter';\n"
         "import module namespace v = 'urn:vec' at 'vec.xq';\n"
         "declare function r:iter($p as xs:integer*, $n as xs:integer) {\n"
         "  if ($n le 0) then $p else r:iter(v:scale(v:add($p, (1, 2, 3)), 7), $n - 1) };\n"
         "declare function r:typed($p as xs:integer*, $n as xs:integer) as xs:integer* {\n"
         "  if ($n le 0) then $p else r:typed(v:scale(v:add($p, (1, 2, 3)), 7), $n - 1) };\n";
  }
  const std::string import = "import module namespace r = 'urn:iter' at '" + iter + "'; ";
  std::vector<std::string> queries = {
    import + "string-join(for $x in r:iter((0, 0, 0), 12000) return string($x), ',')",
    import + "string-join(for $x in r:iter((0, 0, 0), 3) return string($x), ',')",
    import + "string-join(for $x in r:typed((0, 0, 0), 1000) return string($x), ',')",
  };
  const std::string out = inChild(queries, size_t(256) << 20);
  unlink(vec.c_str());
  unlink(iter.c_str());
  rmdir(dir);
  // 3 steps from (0,0,0): (7,14,21), (56,112,168), (399,798,1197 mod 1009 = 188).
  EXPECT_EQ("792,575,358\n399,798,188\n227,454,681\n", out);
}

// On a thread with a small stack the limit is reached long before the
// call count: the stack left decides.
TEST(ResourceLimitTest, ASmallThreadStackEndsRecursionWithTheLimitError)
{
  struct Run
  {
    std::string answer;
    static void *main(void *self)
    {
      static_cast<Run *>(self)->answer =
        joinedResult("declare function local:f($n) { if ($n = 0) then 0 else 1 + local:f($n - 1) }; "
                     "local:f(100000)",
                     nullptr);
      return nullptr;
    }
  };
  const std::string out = inChild(
    []() {
      Run run;
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstacksize(&attr, size_t(2) << 20);
      pthread_t thread;
      if(pthread_create(&thread, &attr, &Run::main, &run) != 0) return std::string("no thread");
      pthread_join(thread, nullptr);
      pthread_attr_destroy(&attr);
      return run.answer;
    },
    kCap);
  EXPECT_EQ("!VINTREL", out);
}

TEST(ResourceLimitTest, CallDepthLimitIsSetOnTheContext)
{
  auto depth = [](unsigned int limit, int n) {
    std::unique_ptr<DynamicContext> staticContext(Vintrel::createContext());
    staticContext->setCallDepthLimit(limit);
    const std::string number = std::to_string(n);
    const std::u16string text = u"declare function local:f($n) { if ($n = 0) then 0 else 1 + local:f($n - 1) }; "
                                u"local:f(" +
                                std::u16string(number.begin(), number.end()) + u")";
    try {
      std::unique_ptr<XQQuery> query(
        Vintrel::parse(text.c_str(), staticContext.get(), nullptr, Vintrel::CONTEXT_BORROWED));
      std::unique_ptr<DynamicContext> context(query->createDynamicContext());
      EXPECT_EQ(limit, context->getCallDepthLimit());
      Result result = query->execute(context.get());
      return modeltest::narrow(result->next(context.get())->asString(context.get()));
    }
    catch(const XQException &e) {
      return modeltest::errorAnswer(e);
    }
  };
  EXPECT_EQ("40", depth(50, 40));
  EXPECT_EQ("!VINTREL", depth(50, 60));
  EXPECT_EQ("600", depth(CallDepth::DEFAULT_LIMIT, 600));
}

// A tail call through a declared return type does not nest either: the
// call converts its own value to the same type, so the caller leaves it
// unconverted. The type is still checked, at the last call and round a
// call that is no tail call. Under a depth limit of 1,000, 5,000 calls.
TEST(ResourceLimitTest, TailCallsThroughADeclaredReturnTypeDoNotNest)
{
  auto answer = [](const std::string &query) {
    std::unique_ptr<DynamicContext> staticContext(Vintrel::createContext());
    staticContext->setCallDepthLimit(1000);
    const std::u16string text(query.begin(), query.end());
    try {
      std::unique_ptr<XQQuery> q(Vintrel::parse(text.c_str(), staticContext.get(), nullptr, Vintrel::CONTEXT_BORROWED));
      std::unique_ptr<DynamicContext> context(q->createDynamicContext());
      Result result = q->execute(context.get());
      std::string out;
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
        out += modeltest::narrow(i->asString(context.get())) + "|";
      return out;
    }
    catch(const XQException &e) {
      return modeltest::errorAnswer(e);
    }
  };
  const Case cases[] = {
    {"declare function local:f($n) as xs:integer { if ($n = 0) then $n else local:f($n - 1) }; local:f(5000)",
     "0|"},
    {"declare function local:f($n) as xs:integer { typeswitch ($n mod 2) case xs:string return 1 "
     "default return if ($n = 0) then $n + 7 else local:f($n - 1) }; local:f(5000)",
     "7|"},
    {"declare function local:f($n) as xs:double { if ($n = 0) then 1 else local:f($n - 1) }; "
     "local:f(5000) instance of xs:double",
     "true|"},
    {"declare function local:f($n) as xs:string { if ($n = 0) then $n else local:f($n - 1) }; local:f(5000)",
     "!XPTY0004"},
    {"declare function local:f($n) as xs:integer { if ($n = 0) then (1, 2) else local:f($n - 1) }; local:f(3)",
     "!XPTY0004"},
    {"declare function local:f($n) as xs:integer { if ($n = 0) then 1 else (local:f($n - 1), 1) }; local:f(3)",
     "!XPTY0004"},
    // A branch of a type that never matches fails only when it runs.
    {"declare function local:f($n) as xs:string { if ($n = 0) then 'a' else if ($n < 0) then 0 "
     "else local:f($n - 1) }; local:f(5000)",
     "a|"},
    {"declare function local:f($n) as xs:string { if ($n = 0) then 'a' else if ($n < 0) then 0 "
     "else local:f($n - 1) }; local:f(-1)",
     "!XPTY0004"},
    // Not in tail position: still one level per call.
    {"declare function local:f($n) as xs:integer { if ($n = 0) then 0 else 1 + local:f($n - 1) }; local:f(5000)",
     "!VINTREL"},
  };
  for(const Case &c : cases) EXPECT_EQ(c.answer, answer(c.query)) << c.query;
}

// Memory that runs out reaches the caller as the engine's error, and the
// engine goes on working. Without a cap (under the address sanitizer) the
// query would take gigabytes, so it is not run there.
TEST(ResourceLimitTest, MemoryExhaustionIsTheEnginesError)
{
  if(kAddressSanitizer) GTEST_SKIP() << "no address-space cap under the address sanitizer";
  std::vector<std::string> queries = {
    "string-length(string-join(for $i in 1 to 100000000 return 'abcdefghijklmnop', ''))",
    "string-length(string-join(for $i in 1 to 1000 return 'abcdefghijklmnop', ''))",
  };
  EXPECT_EQ("!VINTREL\n16000\n", inChild(queries, size_t(512) << 20));
}

} // namespace
