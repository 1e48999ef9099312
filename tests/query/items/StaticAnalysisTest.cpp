// The static analysis record's list of the variables an expression uses,
// and its context flags.
#include <string>

#include <gtest/gtest.h>

#include "../support/Fakes.hpp"
#include "items/StaticAnalysis.hpp"

namespace {

TEST(StaticAnalysis, VariablesAreRecordedOnceByName)
{
  fakes::Context c;
  StaticAnalysis sa(c.getMemoryManager());
  std::u16string x1 = u"x", x2 = u"x";
  sa.variableUsed(u"urn:a", x1.c_str());
  sa.variableUsed(u"urn:a", x2.c_str());
  sa.variableUsed(u"urn:b", x2.c_str());
  int n = 0;
  for(StaticAnalysis::VarEntry *v = sa.variablesUsed(); v != 0; v = v->prev) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::u16string(sa.variablesUsed()->uri), u"urn:b"); // newest first
  EXPECT_FALSE(sa.areContextFlagsUsed());
  sa.contextPositionUsed(true);
  EXPECT_TRUE(sa.areContextFlagsUsed());
}

} // namespace
