// The static analysis record: merging of operands' records, the variable
// list, what counts as "used", and the debug text.
#include "AstTestSupport.hpp"

using namespace asttest;

namespace {

class StaticAnalysisTest : public AstTest
{
};

TEST_F(StaticAnalysisTest, VariablesAreKeptOncePerNameAndRemovedByName)
{
  StaticAnalysis sa(mm);
  // Two buffers with equal text: the entries must be merged by comparing characters. Comparing
  // addresses would give a count of 3 instead of 2.
  std::u16string a1 = u"a", a2 = u"a";
  sa.variableUsed(u"urn:x", a1.c_str());
  sa.variableUsed(u"urn:x", a2.c_str());
  sa.variableUsed(nullptr, u"b");
  int count = 0;
  // The entries are linked through prev, so the walk goes from the newest to the oldest.
  for(StaticAnalysis::VarEntry *v = sa.variablesUsed(); v != nullptr; v = v->prev) ++count;
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(sa.isVariableUsed(nullptr, u"b"));
  // The name alone is not enough for a removal. With another URI nothing is removed and the result
  // is false, which leaves the entry for the next line to remove.
  EXPECT_FALSE(sa.removeVariable(u"urn:y", u"a"));
  EXPECT_TRUE(sa.removeVariable(u"urn:x", u"a"));
  EXPECT_FALSE(sa.isVariableUsed(u"urn:x", u"a"));
  EXPECT_TRUE(sa.isVariableUsed(nullptr, u"b"));
}

TEST_F(StaticAnalysisTest, MergingCarriesFlagsAndVariablesButNotPossiblyUpdating)
{
  // Sets one value of each sort that the four merges below treat differently: a context flag,
  // another flag, the updating state, a variable, properties and a type.
  StaticAnalysis other(mm);
  other.contextItemUsed(true);
  other.creative(true);
  other.possiblyUpdating(true);
  other.variableUsed(nullptr, u"v");
  other.setProperties(0x21);
  other.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);

  // Four empty records, one per way of merging, so that no merge can hide what another one left
  // out.
  StaticAnalysis added(mm), focusFree(mm), noVar(mm), copied(mm);
  added.add(other);
  focusFree.addExceptContextFlags(other);
  noVar.addExceptVariable(nullptr, u"v", other);
  copied.copy(other);

  EXPECT_TRUE(added.isContextItemUsed());
  EXPECT_TRUE(added.isCreative());
  EXPECT_FALSE(added.isPossiblyUpdating());
  EXPECT_TRUE(added.isVariableUsed(nullptr, u"v"));
  // Adding does not take over the properties, whereas copy() below brings 0x21 and the type
  // across.
  EXPECT_EQ(added.getProperties(), 0u);
  EXPECT_FALSE(focusFree.isContextItemUsed());
  EXPECT_TRUE(focusFree.isVariableUsed(nullptr, u"v"));
  EXPECT_TRUE(noVar.isContextItemUsed());
  // v was the only variable, so leaving it out gives an empty list, which is a null head.
  EXPECT_EQ(noVar.variablesUsed(), nullptr);
  EXPECT_EQ(copied.getProperties(), 0x21u);
  EXPECT_EQ(print(copied.getStaticType()), u"xs:string");
  // Even a full copy leaves this flag behind; a node that needs it has to set it itself.
  EXPECT_FALSE(copied.isPossiblyUpdating());

  copied.clear();
  StaticAnalysis fresh(mm);
  // Comparing the texts covers the flags, the variables and the type at once. The properties have
  // no line in that text, so this check says nothing about them.
  EXPECT_EQ(copied.toString(), fresh.toString());
}

TEST_F(StaticAnalysisTest, UsedMeansAnythingButTheUpdatingFlags)
{
  // The setters capture nothing, which lets the lambdas convert to plain function pointers.
  const struct
  {
    const char *what;
    void (*set)(StaticAnalysis &);
    bool used;
  } cases[] = {
    {"nothing", [](StaticAnalysis &) {}, false},
    {"updating", [](StaticAnalysis &s) { s.updating(true); }, false},
    {"possibly updating", [](StaticAnalysis &s) { s.possiblyUpdating(true); }, false},
    {"creative", [](StaticAnalysis &s) { s.creative(true); }, true},
    {"context size", [](StaticAnalysis &s) { s.contextSizeUsed(true); }, true},
    {"current time", [](StaticAnalysis &s) { s.currentTimeUsed(true); }, true},
    {"collections", [](StaticAnalysis &s) { s.availableCollectionsUsed(true); }, true},
    {"no folding", [](StaticAnalysis &s) { s.forceNoFolding(true); }, true},
    {"a variable", [](StaticAnalysis &s) { s.variableUsed(nullptr, u"x"); }, true},
  };
  for(const auto &c : cases) {
    // A new record for each row, as a flag left from an earlier row would make the later ones
    // count as used.
    StaticAnalysis sa(mm);
    c.set(sa);
    EXPECT_EQ(sa.isUsed(), c.used) << c.what;
  }
  StaticAnalysis focus(mm);
  // The position counts as use in general but not once the context flags are excepted, which is
  // the question for an expression whose focus is supplied by its parent.
  focus.contextPositionUsed(true);
  EXPECT_TRUE(focus.isUsed());
  EXPECT_FALSE(focus.isUsedExceptContextFlags());
}

TEST_F(StaticAnalysisTest, ToStringListsFlagsVariablesAndType)
{
  StaticAnalysis sa(mm);
  // A new record has each flag off, no variables and the empty type. The whole text is compared,
  // so a line added to toString() has to be added here too.
  EXPECT_EQ(sa.toString(),
            "Context Item:          false\n"
            "Context Position:      false\n"
            "Context Size:          false\n"
            "Current Time:          false\n"
            "Implicit Timezone:     false\n"
            "Available Documents:   false\n"
            "Available Collections: false\n"
            "Force No Folding:      false\n"
            "Creative:              false\n"
            "Updating:              false\n"
            "Possibly Updating:     false\n"
            "Variables Used:        []\n"
            "Static Type:           empty-sequence()\n");
  sa.variableUsed(u"urn:a", u"x");
  sa.variableUsed(nullptr, u"y");
  sa.updating(true);
  sa.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED);
  std::string text = sa.toString();
  EXPECT_NE(text.find("Updating:              true\n"), std::string::npos);
  // The newest variable comes first, and a null URI prints as empty braces.
  EXPECT_NE(text.find("Variables Used:        [{}y, {urn:a}x]\n"), std::string::npos);
  EXPECT_NE(text.find("Static Type:           element()*\n"), std::string::npos);
}

} // namespace
