// Plan texts of hand-built trees against their golden texts.
#include <string>

#include <gtest/gtest.h>

#include "m_apm.h"

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/OrderByTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XQCallTemplate.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQCopy.hpp"
#include "ast/XQCopyOf.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQSimpleContent.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQTypeswitch.hpp"
#include "ast/XQGlobalVariable.hpp"
#include "ast/XQValidate.hpp"
#include "ast/XQVariable.hpp"
#include "axis/NodeTest.hpp"
#include "context/CollationImpl.hpp"
#include "debug/PrintAST.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTDistance.hpp"
#include "fulltext/FTLogical.hpp"
#include "fulltext/FTPositional.hpp"
#include "fulltext/FTWord.hpp"
#include "fulltext/FTWords.hpp"
#include "ast/XQUserFunction.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "ast/Equals.hpp"
#include "ast/GeneralComp.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "update/UApplyUpdates.hpp"
#include "update/UDelete.hpp"
#include "update/UInsert.hpp"
#include "update/URename.hpp"
#include "update/UReplace.hpp"
#include "update/UTransform.hpp"

#include "../support/FakeASTNode.hpp"

namespace {

const XMLCh XS[] = u"http://www.w3.org/2001/XMLSchema";

class PrintASTTest : public ::testing::Test
{
protected:
  ASTNode *number(const char *text) { return new(&mm) XQNumericLiteral(XS, u"decimal", MAPM(text), AnyAtomicType::DECIMAL, &mm); }
  ASTNode *str(const XMLCh *value)
  {
    return new(&mm) XQLiteral(XS, u"string", mm.getPooledString(value), AnyAtomicType::STRING, &mm);
  }
  ASTNode *var(const XMLCh *name) { return new(&mm) XQVariable(static_cast<const XMLCh *>(nullptr), name, &mm); }
  VectorOfASTNode args(std::initializer_list<ASTNode *> nodes)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(&mm)};
    for(ASTNode *n : nodes) v.push_back(n);
    return v;
  }
  std::string value(const char *text)
  {
    const std::string line = PrintAST::print(number(text), nullptr, 0);
    const size_t start = line.find("value=\"") + 7;
    return line.substr(start, line.find('"', start) - start);
  }

  XPath2MemoryManagerImpl mm;
};

TEST_F(PrintASTTest, NumericLiteralsAreWrittenInExponentialFormWithEverySignificantDigit)
{
  const struct {
    const char *number, *text;
  } cases[] = {{"0", "0.0E0"},       {"42", "4.20E1"},     {"0.5", "5.0E-1"},  {"1.25", "1.250E0"},
               {"-1000", "-1.0E3"},  {"100", "1.0E2"},     {"7", "7.0E0"},     {"0.00123", "1.230E-3"}};
  for(const auto &c : cases) EXPECT_EQ(c.text, value(c.number)) << c.number;

  EXPECT_EQ("<NumericLiteral value=\"4.20E1\" typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"decimal\"/>\n",
            PrintAST::print(number("42"), nullptr, 0));
}

TEST_F(PrintASTTest, ANumericLiteralOfThousandsOfDigitsIsWrittenWhole)
{
  const std::string digits = "1" + std::string(4998, '0') + "7";
  const std::string text = value(digits.c_str());
  EXPECT_EQ("1." + std::string(4998, '0') + "70E4999", text);
}

TEST_F(PrintASTTest, LiteralValuesAreWrittenUnescapedAndDepthIsTwoSpacesALevel)
{
  EXPECT_EQ("    <Literal value=\"a\"<&b\" typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"string\"/>\n",
            PrintAST::print(str(u"a\"<&b"), nullptr, 2));
  EXPECT_EQ("", PrintAST::getIndent(0));
  EXPECT_EQ("      ", PrintAST::getIndent(3));
}

TEST_F(PrintASTTest, NameTablesGiveUnknownOutsideTheirRange)
{
  EXPECT_EQ("equal", PrintAST::getComparisonOperationName(GeneralComp::EQUAL));
  EXPECT_EQ("greater_than_equal", PrintAST::getComparisonOperationName(GeneralComp::GREATER_THAN_EQUAL));
  EXPECT_EQ("unknown", PrintAST::getComparisonOperationName(static_cast<GeneralComp::ComparisonOperation>(6)));
  EXPECT_EQ("descendant-or-self", PrintAST::getAxisName(XQStep::DESCENDANT_OR_SELF));
  EXPECT_EQ("self", PrintAST::getAxisName(XQStep::SELF));
  EXPECT_EQ("unknown", PrintAST::getAxisName(static_cast<XQStep::Axis>(13)));
  EXPECT_EQ("zero_or_one", PrintAST::getOccurrenceIndicatorName(SequenceType::ZERO_OR_ONE));
  EXPECT_EQ("unknown", PrintAST::getOccurrenceIndicatorName(static_cast<SequenceType::OccurrenceIndicator>(4)));
  EXPECT_EQ("from to", PrintAST::getFTRangeTypeName(FTRange::FROM_TO));
  EXPECT_EQ("unknown", PrintAST::getFTRangeTypeName(static_cast<FTRange::Type>(4)));
  EXPECT_EQ("paragraphs", PrintAST::getFTUnitName(FTOption::PARAGRAPHS));
  EXPECT_EQ("unknown", PrintAST::getFTUnitName(static_cast<FTOption::FTUnit>(3)));
}

TEST_F(PrintASTTest, OperatorsSequencesAndConditionals)
{
  ASTNode *tree = new(&mm) XQIf(
    new(&mm) GeneralComp(GeneralComp::EQUAL, args({var(u"x"), new(&mm) XQContextItem(&mm)}), &mm),
    new(&mm) Equals(args({var(u"x"), var(u"y")}), &mm),
    new(&mm) XQSequence(&mm), &mm);
  EXPECT_EQ("<If>\n"
            "  <Test>\n"
            "    <Operator name=\"equal\">\n"
            "      <Variable name=\"x\"/>\n"
            "      <ContextItem/>\n"
            "    </Operator>\n"
            "  </Test>\n"
            "  <Then>\n"
            "    <Operator name=\"eq\">\n"
            "      <Variable name=\"x\"/>\n"
            "      <Variable name=\"y\"/>\n"
            "    </Operator>\n"
            "  </Then>\n"
            "  <Else>\n"
            "    <Sequence/>\n"
            "  </Else>\n"
            "</If>\n",
            PrintAST::print(tree, nullptr, 0));
}

TEST_F(PrintASTTest, StepsWriteTheirNodeTest)
{
  NodeTest *named = new(&mm) NodeTest(u"element", u"urn:a", u"b");
  named->setNodePrefix(u"p");
  NodeTest *wildcard = new(&mm) NodeTest(u"element");
  wildcard->setNameWildcard();
  EXPECT_EQ("<Step axis=\"child\" prefix=\"p\" uri=\"urn:a\" name=\"b\" nodeType=\"element\"/>\n",
            PrintAST::print(new(&mm) XQStep(XQStep::CHILD, named, &mm), nullptr, 0));
  EXPECT_EQ("<Step axis=\"attribute\" uri=\"*\" name=\"*\" nodeType=\"element\"/>\n",
            PrintAST::print(new(&mm) XQStep(XQStep::ATTRIBUTE, wildcard, &mm), nullptr, 0));
}

TEST_F(PrintASTTest, OptionalPartsAndUnknownKinds)
{
  EXPECT_EQ("<Validate mode=\"\">\n  <ContextItem/>\n</Validate>\n",
            PrintAST::print(new(&mm) XQValidate(new(&mm) XQContextItem(&mm),
                                                static_cast<DocumentCache::ValidationMode>(2), &mm),
                            nullptr, 0));
  EXPECT_EQ("<SimpleContent/>\n", PrintAST::print(new(&mm) XQSimpleContent(nullptr, &mm), nullptr, 0));
  VectorOfASTNode *parts = new(mm.allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(args({new(&mm) XQDirectName(u"p:a", false, &mm)}));
  EXPECT_EQ("<SimpleContent>\n    <DirectName qname=\"p:a\"/>\n</SimpleContent>\n",
            PrintAST::print(new(&mm) XQSimpleContent(parts, &mm), nullptr, 0));
  EXPECT_EQ("<Map>\n  <ContextItem/>\n  <ContextItem/>\n</Map>\n",
            PrintAST::print(new(&mm) XQMap(new(&mm) XQContextItem(&mm), new(&mm) XQContextItem(&mm), &mm), nullptr,
                            0));
  EXPECT_EQ("<Map uri=\"\" name=\"m\">\n  <ContextItem/>\n  <ContextItem/>\n</Map>\n",
            PrintAST::print(new(&mm) XQMap(new(&mm) XQContextItem(&mm), new(&mm) XQContextItem(&mm), nullptr, u"m",
                                           &mm),
                            nullptr, 0));
}

class CountedCollation : public Collation
{
public:
  const XMLCh *getCollationName() const override { return u"urn:collation"; }
  int compare(const XMLCh *, const XMLCh *) const override { return 0; }
  Sequence sort(Sequence data, const DynamicContext *) const override { return data; }
};

TEST_F(PrintASTTest, TheClauseChainNestsDownToTheContextTuple)
{
  ForTuple *forClause = new(&mm) ForTuple(new(&mm) ContextTuple(&mm), nullptr, u"x", nullptr, u"i", str(u"E1"), &mm);
  XQReturn *flwor = new(&mm) XQReturn(new(&mm) WhereTuple(forClause, str(u"E2"), &mm), str(u"E3"), &mm);
  const std::string lit = " typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"string\"/>\n";
  EXPECT_EQ("<Return>\n"
            "  <WhereTuple>\n"
            "    <ForTuple uri=\"\" name=\"x\" posURI=\"\" posName=\"i\">\n"
            "      <ContextTuple/>\n"
            "      <Literal value=\"E1\"" + lit +
              "    </ForTuple>\n"
              "    <Literal value=\"E2\"" + lit +
              "  </WhereTuple>\n"
              "  <Literal value=\"E3\"" + lit + "</Return>\n",
            PrintAST::print(flwor, nullptr, 0));

  CountedCollation collation;
  OrderByTuple *plain = new(&mm) OrderByTuple(new(&mm) ContextTuple(&mm), new(&mm) XQContextItem(&mm), 0, &collation, &mm);
  EXPECT_EQ("<OrderByTuple direction=\"ascending\" empty=\"greatest\" stable=\"true\" collation=\"urn:collation\">\n"
            "  <ContextTuple/>\n  <ContextItem/>\n</OrderByTuple>\n",
            PrintAST::print(plain, nullptr, 0));
  OrderByTuple *all = new(&mm) OrderByTuple(new(&mm) ContextTuple(&mm), new(&mm) XQContextItem(&mm),
                                            OrderByTuple::DESCENDING | OrderByTuple::EMPTY_LEAST | OrderByTuple::UNSTABLE,
                                            &collation, &mm);
  EXPECT_EQ(0u, PrintAST::print(all, nullptr, 0)
                  .find("<OrderByTuple direction=\"descending\" empty=\"least\" stable=\"false\""));

  LetTuple *let = new(&mm) LetTuple(new(&mm) ContextTuple(&mm), u"a", new(&mm) XQContextItem(&mm), &mm);
  EXPECT_EQ("<Some>\n  <LetTuple>\n    <ContextTuple/>\n    <ContextItem/>\n  </LetTuple>\n  <ContextItem/>\n</Some>\n",
            PrintAST::print(new(&mm) XQQuantified(XQQuantified::SOME, let, new(&mm) XQContextItem(&mm), &mm), nullptr,
                            0));
  EXPECT_EQ(0u, PrintAST::print(new(&mm) XQQuantified(XQQuantified::EVERY, let, new(&mm) XQContextItem(&mm), &mm),
                                nullptr, 0)
                  .find("<Every>\n"));
}

TEST_F(PrintASTTest, FullTextSelections)
{
  FTSelection *words = new(&mm) FTWords(str(u"w"), FTWords::ALL_WORDS, &mm);
  FTSelection *window = new(&mm) FTWindow(new(&mm) FTWord(u"a<&b", &mm), new(&mm) XQContextItem(&mm),
                                          FTOption::SENTENCES, &mm);
  FTSelection *distance = new(&mm) FTDistanceLiteral(new(&mm) FTOr(words, window, &mm), FTRange::AT_MOST, 3, 9,
                                                     FTOption::WORDS, &mm);
  FTSelection *scope = new(&mm) FTScope(distance, FTScope::SAME, FTOption::PARAGRAPHS, &mm);
  ASTNode *contains = new(&mm) FTContains(new(&mm) XQContextItem(&mm), scope, nullptr, &mm);
  EXPECT_EQ("<FTContains>\n"
            "  <ContextItem/>\n"
            "  <FTScope type=\"same\" units=\"paragraphs\">\n"
            "    <FTDistanceLiteral type=\"at most\" distance=\"3\" units=\"words\">\n"
            "      <FTOr>\n"
            "        <FTWords option=\"all words\">\n"
            "          <Literal value=\"w\" typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"string\"/>\n"
            "        </FTWords>\n"
            "        <FTWindow units=\"sentences\">\n"
            "          <FTWord>a<&b</FTWord>\n"
            "          <ContextItem/>\n"
            "        </FTWindow>\n"
            "      </FTOr>\n"
            "    </FTDistanceLiteral>\n"
            "  </FTScope>\n"
            "</FTContains>\n",
            PrintAST::print(contains, nullptr, 0));

  FTSelection *fromTo = new(&mm) FTDistanceLiteral(new(&mm) FTWord(u"a", &mm), FTRange::FROM_TO, 1, 2,
                                                   static_cast<FTOption::FTUnit>(3), &mm);
  ASTNode *ignoring = new(&mm) FTContains(new(&mm) XQContextItem(&mm), fromTo, new(&mm) XQContextItem(&mm), &mm);
  EXPECT_EQ("<FTContains>\n"
            "  <ContextItem/>\n"
            "  <FTDistanceLiteral type=\"from to\" distance=\"1\" distance2=\"2\" units=\"unknown\">\n"
            "    <FTWord>a</FTWord>\n"
            "  </FTDistanceLiteral>\n"
            "  <ignore>\n"
            "    <ContextItem/>\n"
            "  </ignore>\n"
            "</FTContains>\n",
            PrintAST::print(ignoring, nullptr, 0));
}

// A node of a kind the printer does not know.
class StrangeNode : public FakeASTNode
{
public:
  Result createResult(DynamicContext *, int) const override { return Result(); }
  RefCountPointer<EventGenerator> generateEvents(EventHandler *, DynamicContext *, bool, bool) const override
  {
    return RefCountPointer<EventGenerator>();
  }
  const StaticAnalysis &getStaticAnalysis() const override { return *src_; }
  StaticAnalysis *src_ = nullptr;
};

TEST_F(PrintASTTest, AnUnknownKindPrintsOneLineInsideItsParent)
{
  StrangeNode strange;
  StaticAnalysis src(&mm);
  strange.src_ = &src;
  EXPECT_EQ("<Sequence>\n  <Unknown/>\n</Sequence>\n",
            PrintAST::print(new(&mm) XQSequence(args({&strange}), &mm), nullptr, 0));
}

TEST_F(PrintASTTest, TypeswitchCasesDefinitionsAndGlobals)
{
  SequenceType *integerType = new(&mm) SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, &mm);
  XQTypeswitch::Cases *cases =
    new(mm.allocate(sizeof(XQTypeswitch::Cases))) XQTypeswitch::Cases(VintrelAllocator<XQTypeswitch::Case *>(&mm));
  cases->push_back(new(&mm) XQTypeswitch::Case(u"v", integerType, var(u"v")));
  XQTypeswitch::Case *otherwise =
    new(&mm) XQTypeswitch::Case(nullptr, nullptr, new(&mm) XQContextItem(&mm));
  const std::string plan =
    PrintAST::print(new(&mm) XQTypeswitch(new(&mm) XQContextItem(&mm), cases, otherwise, &mm), nullptr, 0);
  EXPECT_EQ(0u, plan.find("<TypeSwitch>\n  <ContextItem/>\n  <Case name=\"v\">\n    <SequenceType type=\""));
  EXPECT_NE(std::string::npos, plan.find("    <Variable name=\"v\"/>\n  </Case>\n  <Default>\n    <ContextItem/>\n"
                                         "  </Default>\n</TypeSwitch>\n"));

  XQUserFunction::ArgumentSpecs *specs = new(mm.allocate(sizeof(XQUserFunction::ArgumentSpecs)))
    XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(&mm));
  specs->push_back(new(&mm) XQUserFunction::ArgumentSpec(u"a", nullptr, &mm));
  specs->push_back(new(&mm) XQUserFunction::ArgumentSpec(u"b", nullptr, &mm));
  (*specs)[1]->setNotReferenced();
  XQUserFunction *f = new(&mm) XQUserFunction(u"p:f", specs, var(u"a"), nullptr, false, true, &mm);
  // The name as written wins over the resolved one.
  f->setURI(u"urn:p");
  f->setName(u"f");
  PrintAST printer;
  EXPECT_EQ("<FunctionDefinition name=\"p:f\">\n  <Parameter name=\"a\"/>\n  <Variable name=\"a\"/>\n"
            "</FunctionDefinition>\n",
            printer.printXQUserFunction(f, nullptr, 0));
  EXPECT_EQ("<UserFunction name=\"{urn:p}f\">\n  <Binding name=\"a\">\n    <ContextItem/>\n  </Binding>\n"
            "</UserFunction>\n",
            PrintAST::print(new(&mm) XQUserFunctionInstance(f, args({new(&mm) XQContextItem(&mm), str(u"unused")}), &mm),
                            nullptr, 0));

  EXPECT_EQ("<GlobalVar name=\"g\">\n  <ContextItem/>\n</GlobalVar>\n",
            printer.printGlobal(new(&mm) XQGlobalVariable(u"g", nullptr, new(&mm) XQContextItem(&mm), &mm), nullptr, 0));
  EXPECT_EQ("<GlobalParam name=\"p\" external=\"true\"/>\n",
            printer.printGlobal(new(&mm) XQGlobalVariable(u"p", nullptr, nullptr, &mm, true), nullptr, 0));
}

} // namespace

TEST_F(PrintASTTest, UpdateExpressionsWriteTheirOperandsInOrder)
{
  const std::string a = "  <Variable name=\"a\"/>\n", b = "  <Variable name=\"b\"/>\n";
  struct Row { ASTNode *node; const char *element; bool two; };
  const Row rows[] = {
    {new(&mm) UDelete(var(u"a"), &mm), "UDelete", false},
    {new(&mm) URename(var(u"a"), var(u"b"), &mm), "URename", true},
    {new(&mm) UReplace(var(u"a"), var(u"b"), &mm), "UReplace", true},
    {new(&mm) UReplaceValueOf(var(u"a"), var(u"b"), &mm), "UReplaceValueOf", true},
    {new(&mm) UInsertAsFirst(var(u"a"), var(u"b"), &mm), "UInsertAsFirst", true},
    {new(&mm) UInsertAsLast(var(u"a"), var(u"b"), &mm), "UInsertAsLast", true},
    {new(&mm) UInsertInto(var(u"a"), var(u"b"), &mm), "UInsertInto", true},
    {new(&mm) UInsertAfter(var(u"a"), var(u"b"), &mm), "UInsertAfter", true},
    {new(&mm) UInsertBefore(var(u"a"), var(u"b"), &mm), "UInsertBefore", true},
    {new(&mm) UApplyUpdates(var(u"a"), &mm), "UApplyUpdates", false},
  };
  for(const Row &row : rows) {
    const std::string element = row.element;
    EXPECT_EQ("<" + element + ">\n" + a + (row.two ? b : "") + "</" + element + ">\n",
              PrintAST::print(row.node, nullptr, 0));
  }
}

TEST_F(PrintASTTest, ATransformWritesOneCopyWrapperPerBindingBeforeModifyAndReturn)
{
  VectorOfCopyBinding two{VintrelAllocator<CopyBinding *>(&mm)}, none{VintrelAllocator<CopyBinding *>(&mm)};
  VectorOfCopyBinding *bindings = &two;
  bindings->push_back(new(mm.allocate(sizeof(CopyBinding))) CopyBinding(&mm, u"p:x", var(u"a")));
  bindings->push_back(new(mm.allocate(sizeof(CopyBinding))) CopyBinding(&mm, u"y", var(u"b")));
  EXPECT_EQ("<UTransform>\n"
            "  <Copy name=\"p:x\">\n    <Variable name=\"a\"/>\n  </Copy>\n"
            "  <Copy name=\"y\">\n    <Variable name=\"b\"/>\n  </Copy>\n"
            "  <Variable name=\"m\"/>\n  <Variable name=\"r\"/>\n"
            "</UTransform>\n",
            PrintAST::print(new(&mm) UTransform(bindings, var(u"m"), var(u"r"), &mm), nullptr, 0));
  EXPECT_EQ("<UTransform>\n  <Variable name=\"m\"/>\n  <Variable name=\"r\"/>\n</UTransform>\n",
            PrintAST::print(new(&mm) UTransform(&none, var(u"m"), var(u"r"), &mm), nullptr, 0));
}

TEST_F(PrintASTTest, TemplateCallsWriteTheirNameAndArguments)
{
  TemplateArguments list{VintrelAllocator<XQTemplateArgument *>(&mm)};
  TemplateArguments *args = &list;
  args->push_back(new(&mm) XQTemplateArgument(u"p", var(u"a"), &mm));
  XQTemplateArgument *resolved = new(&mm) XQTemplateArgument(nullptr, var(u"b"), &mm);
  resolved->uri = u"urn:u";
  resolved->name = u"q";
  args->push_back(resolved);
  const std::string arguments = "  <Argument name=\"p\">\n    <Variable name=\"a\"/>\n  </Argument>\n"
                                "  <Argument name=\"{urn:u}q\">\n    <Variable name=\"b\"/>\n  </Argument>\n";
  EXPECT_EQ("<CallTemplate name=\"t:main\">\n" + arguments + "</CallTemplate>\n",
            PrintAST::print(new(&mm) XQCallTemplate(u"t:main", args, &mm), nullptr, 0));

  UserFunctions none{VintrelAllocator<XQUserFunction *>(&mm)};
  EXPECT_EQ("<CallTemplate name=\"{urn:t}main\">\n</CallTemplate>\n",
            PrintAST::print(new(&mm) XQCallTemplate(nullptr, u"urn:t", u"main", nullptr, nullptr, none, &mm),
                            nullptr, 0));
  EXPECT_EQ("<CallTemplate>\n  <Variable name=\"n\"/>\n</CallTemplate>\n",
            PrintAST::print(new(&mm) XQCallTemplate(var(u"n"), nullptr, &mm), nullptr, 0));
  EXPECT_EQ("<ApplyTemplates>\n  <Variable name=\"s\"/>\n" + arguments + "</ApplyTemplates>\n",
            PrintAST::print(new(&mm) XQApplyTemplates(var(u"s"), args, nullptr, &mm), nullptr, 0));
}

TEST_F(PrintASTTest, CopyInstructions)
{
  EXPECT_EQ("<CopyOf copy-namespaces=\"yes\">\n  <Variable name=\"a\"/>\n</CopyOf>\n",
            PrintAST::print(new(&mm) XQCopyOf(var(u"a"), true, &mm), nullptr, 0));
  EXPECT_EQ("<CopyOf copy-namespaces=\"no\">\n  <Variable name=\"a\"/>\n</CopyOf>\n",
            PrintAST::print(new(&mm) XQCopyOf(var(u"a"), false, &mm), nullptr, 0));
  // The content of an xsl:copy stands two levels down, with no element round it.
  EXPECT_EQ("<Copy>\n  <Variable name=\"a\"/>\n    <Variable name=\"b\"/>\n    <Variable name=\"c\"/>\n</Copy>\n",
            PrintAST::print(new(&mm) XQCopy(var(u"a"), args({var(u"b"), var(u"c")}), true, false, &mm), nullptr, 0));
  EXPECT_EQ("<Copy>\n  <Variable name=\"a\"/>\n</Copy>\n",
            PrintAST::print(new(&mm) XQCopy(var(u"a"), args({}), true, true, &mm), nullptr, 0));
}

