// The trees of the expression, path, type and prolog grammar evaluated:
// what each form yields once resolved, typed and run.

#include <gtest/gtest.h>

#include "constructors_support.hpp"

namespace {

using grammar2test::RunCase;
using grammar2test::XP;
using grammar2test::XQ;
using grammar2test::expectRuns;
using grammar2test::run;

TEST(GrammarRuns, ExpressionsYieldTheirValues)
{
  const RunCase cases[] = {
    {XQ, u"1, (2, 3), ()", "1 2 3"},
    {XQ, u"-+-1", "1"},
    {XQ, u"1 to 3", "1 2 3"},
    {XQ, u"7 idiv 2, 7 mod 2, 7 div 2, 2 * 3 - 1", "3 1 3.5 5"},
    {XQ, u"1 < 2, (1, 2) = 2, 2 eq 2, 1 ne 1, 3 >= 4", "true true true false false"},
    {XQ, u"1 or 0, 1 and 0 and 1", "true false"},
    {XQ, u"if (1) then 'y' else 'n'", "y"},
    {XQ, u"some $x in (1, 2) satisfies $x = 2, every $x in (1, 2) satisfies $x = 2", "true false"},
    {XQ, u"typeswitch (1) case xs:string return 'a' case $i as xs:integer return $i + 1 default return 0", "2"},
    {XQ, u"1 instance of xs:integer, '5' cast as xs:integer + 1, 'a' castable as xs:integer", "true 6 false"},
    {XQ, u"(# xs:p #) {1}", "1"},
    // A for binding's type is tested on each item, whatever its occurrence.
    {XQ, u"for $x as xs:integer? in (1, 2) return $x", "1 2"},
    {XQ, u"for $x at $i in ('a', 'b') return $i", "1 2"},
    {XQ, u"for $x in (1, 2) for $y in (10, 20) where $x + $y > 11 return $x + $y", "21 12 22"},
    {XQ, u"for $a in (3, 1, 2) order by $a return $a", "1 2 3"},
    {XQ, u"for $a in (1, 2, 3, 4) order by $a mod 2, $a descending return $a", "4 2 3 1"},
    // The key of 1 is empty.
    {XQ, u"for $a in (1, 2) order by $a[. = 2] empty greatest return $a", "2 1"},
    {XQ, u"declare default order empty greatest; for $a in (1, 2) order by $a[. = 2] return $a", "2 1"},
    {XQ, u"for $a in (2, 1) order by $a[. = 2] return $a", "1 2"},
    {XQ, u"declare variable $v := 5; declare function local:f($a as xs:integer) as xs:integer { $a * $v };"
         u" local:f(2)",
     "10"},
    {XQ, u"string((<a><b>1</b><b>2</b></a>)/b[2])", "2"},
    {XQ, u"count((<a><b/><c><b/></c></a>)//b), (<a><b/></a>)//b/.. instance of element(a)", "2 true"},
    {XP, u"for $x in (1, 2), $y in (3, 4) return $x * $y", "3 4 6 8"},
  };
  expectRuns(cases);
}

TEST(GrammarRuns, TypeChecksOfBindingsAndKeys)
{
  const struct {
    const char16_t *text;
    const char *code;
  } cases[] = {
    // A let binding keeps its declared occurrence.
    {u"let $x as xs:integer := (1, 2) return $x", "[err:XPTY0004]"},
    // An order key of two items.
    {u"for $a in 1 order by (1, 2) return $a", "[err:XPTY0004]"},
    {u"1 treat as xs:string", "[err:XPDY0050]"},
  };
  for(const auto &c : cases) {
    std::string result = run(c.text, XQ);
    EXPECT_NE(std::string::npos, result.find(c.code)) << grammar2test::utf8(c.text) << ": " << result;
  }
}

}  // namespace
