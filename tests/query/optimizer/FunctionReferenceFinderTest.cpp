// FunctionReferenceFinder over queries parsed from text (and typed, but not
// optimised, so that every declaration is still there): the functions
// reached from the body, the global variables, the XSLT templates and,
// in turn, from the bodies of reached functions and function items.
#include "ProjectionQuerySupport.hpp"

#include <set>

#include "ast/XQUserFunction.hpp"
#include "optimizer/FunctionReferenceFinder.hpp"

using namespace projtest;

namespace {

class FunctionReferenceFinderTest : public QueryTextTest
{
protected:
  // The local names of the declared functions that the finder reaches.
  static std::set<std::string> reached(XQQuery *q)
  {
    FunctionReferenceFinder finder;
    const FunctionReferenceFinder::FunctionSet &found = finder.collect(q);
    std::set<std::string> names;
    for(const XQUserFunction *f : q->getFunctions()) {
      if(found.count(f) != 0) names.insert(f->getName() == nullptr ? "(template)" : narrow(f->getName()));
    }
    return names;
  }
};

TEST_F(FunctionReferenceFinderTest, FindsWhatTheQueryCanReachAndNothingElse)
{
  struct Case
  {
    const char16_t *query;
    std::set<std::string> expected;
  } cases[] = {
    // a calls b; c is called by nothing; d only from a global variable.
    {u"declare function local:a() { local:b() }; declare function local:b() { 1 }; "
     u"declare function local:c() { local:b() }; declare function local:d() { 3 }; "
     u"declare variable $v := local:d(); local:a(), $v",
     {"a", "b", "d"}},
    // Recursion ends the search; a function item's body is searched.
    {u"declare function local:r($n) { if ($n le 0) then local:leaf() else local:r($n - 1) }; "
     u"declare function local:leaf() { 0 }; declare function local:g() { 7 }; declare function local:h() { 8 }; "
     u"for $i in (1, 2) return (local:r($i), function() { local:g() })",
     {"r", "leaf", "g"}},
    {u"declare function local:unused() { 1 }; 2", {}},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(narrow(c.query));
    XQQuery *q = parse(c.query, Vintrel::SKIP_OPTIMISER);
    ASSERT_NE(q, nullptr) << narrow(error);
    EXPECT_EQ(reached(q), c.expected);
  }
}

TEST_F(FunctionReferenceFinderTest, FunctionsCalledFromTemplatesAreReached)
{
  const std::u16string sheet =
    u"<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
    u"xmlns:f='urn:f' xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
    u"<xsl:function name='f:used'><xsl:param name='n'/><xsl:sequence select='$n * 2'/></xsl:function>"
    u"<xsl:function name='f:unused'><xsl:sequence select='1'/></xsl:function>"
    u"<xsl:template match='/'><xsl:sequence select='f:used(3)'/></xsl:template>"
    u"</xsl:stylesheet>";
  XQQuery *q = parse(sheet, Vintrel::SKIP_OPTIMISER, Vintrel::createContext(Vintrel::XSLT2));
  ASSERT_NE(q, nullptr) << narrow(error);
  std::set<std::string> names = reached(q);
  EXPECT_EQ(names.count("used"), 1u);
  EXPECT_EQ(names.count("unused"), 0u);
}

} // namespace
