// A function call as the last step of a path (p/number(.), p/string(),
// p/exists(@a)) is called once per node with that node as the focus. Each
// query must answer the same in both models: the items in order, the
// position and size the call sees, the caller's focus back in place after
// the step, and the call's own errors.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/Node.hpp"
#include "simple-api/Vintrel.hpp"
#include "xerces/XercesConfiguration.hpp"

#include "../support/ModelTestSupport.hpp"

namespace {

const char kPrices[] = "<r><p a='1'>10.5</p><p>x</p><p a='2'>-3</p><p/><p>2e1<q/><q/></p></r>";

Node::Ptr parse(DynamicContext *context, const std::string &xml)
{
  return modeltest::parseText(context, xml, "prices.xml");
}

TEST(PathFunctionStepTest, AnswersPerNodeInBothModels)
{
  struct Case {
    const char *query;
    const char *answer;
  };
  const Case cases[] = {
    {"/r/p/number(.)", "10.5 NaN -3 NaN 20"},
    {"/r/p/number()", "10.5 NaN -3 NaN 20"},
    {"/r/p/number(@a)", "1 NaN 2 NaN NaN"},
    {"/r/p/string()", "10.5 x -3  2e1"},
    {"/r/p/exists(@a)", "true false true false false"},
    {"/r/p/empty(q)", "true true true true false"},
    {"/r/p/number(.)[. > 0]", "10.5 20"},
    {"(/r/p/number(.))[2]", "NaN"},
    {"(/r/p/number(.))[last()]", "20"},
    {"count(/r/p/number(.))", "5"},
    {"sum(/r/p/number(.)[. = .])", "27.5"},
    {"let $v := /r/p/number(.) return (sum($v), avg($v), min($v), max($v))", "NaN NaN NaN NaN"},
    {"let $v := /r/p[@a]/number(.) return (sum($v), avg($v), min($v), max($v))", "7.5 3.75 -3 10.5"},
    {"/r/p[5]/q/number(.)", "NaN NaN"},
    {"/r/p[9]/number(.)", ""},
    // The position and size the call sees.
    {"/r/p/string(position())", "1 2 3 4 5"},
    {"/r/p/string(last())", "5 5 5 5 5"},
    {"/r/p[@a]/string(position())", "1 2"},
    // The caller's focus is back after the step, also between pulls.
    {"/r/(p/string(), name(.))", "10.5 x -3  2e1 r"},
    {"/r/(p[1]/string(), string(position()), string(last()))", "10.5 1 1"},
    {"for $n in /r/p/string() return ($n, name(/r))", "10.5 r x r -3 r  r 2e1 r"},
    {"/r/p/(string(), number(.))", "10.5 10.5 x NaN -3 -3  NaN 2e1 20"},
    // The call's errors.
    {"/r/p/string(q)", "!XPTY0004"},
    {"/r/p/number(xs:integer(.))", "!FORG0001"},
    {"/r/(1, p)/string()", "!XPTY0019"},
    {"/r/p/exists(@a) and /r/p/number(.) = 20", "!FORG0006"},
    {"/r/p/exists(@a)[1] and /r/p/number(.) = 20", "!FORG0006"},
    {"(/r/p/exists(@a))[1] and /r/p/number(.) = 20", "true"},
  };
  FastXDMConfiguration fastConf;
  XercesConfiguration xercesConf;
  std::unique_ptr<XQContextImpl> fast = modeltest::makeContext(&fastConf);
  std::unique_ptr<XQContextImpl> xerces = modeltest::makeContext(&xercesConf);
  Node::Ptr fastDoc = parse(fast.get(), kPrices), xercesDoc = parse(xerces.get(), kPrices);
  for(const Case &c : cases) {
    EXPECT_EQ(c.answer, modeltest::queryResult(c.query, fastDoc, Vintrel::XQUERY, nullptr, false, " "))
      << "FastXDM: " << c.query;
    EXPECT_EQ(c.answer, modeltest::queryResult(c.query, xercesDoc, Vintrel::XQUERY, &xercesConf, false, " "))
      << "Xerces DOM: " << c.query;
  }
}

} // namespace
