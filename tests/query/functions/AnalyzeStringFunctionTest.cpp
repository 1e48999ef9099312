// vintrel:analyze-string and fn:regex-group: the callback's calls in
// string order, the groups seen inside and outside them, the saturating
// group number, and the errors of the string analysis.
#include "FunctionTestSupport.hpp"
#include "../ast/PathTestSupport.hpp"

#include "ast/VintrelFunction.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/FunctionRef.hpp"

namespace {

using namespace qtest;

// A function of two arguments that records each call as the piece and "+"
// (matched) or "-", and answers two items: that record and the values of
// `groups`, evaluated in the call, between brackets and joined by "|".
class Callback : public FunctionRef
{
public:
  Callback(std::vector<std::u16string> &calls, const std::vector<ASTNode *> &groups) : calls_(calls), groups_(groups)
  {
  }

  const XMLCh *asString(const DynamicContext *) const override { return u"callback"; }
  void generateEvents(EventHandler *, const DynamicContext *, bool, bool) const override {}
  void *getInterface(const XMLCh *) const override { return nullptr; }
  void typeToBuffer(DynamicContext *, xercesc::XMLBuffer &) const override {}
  RefCountPointer<const ATQNameOrDerived> getName(const DynamicContext *) const override { return 0; }
  size_t getNumArgs() const override { return 2; }
  FunctionRef::Ptr partialApply(const Result &, unsigned int, DynamicContext *, const LocationInfo *) const override
  {
    return 0;
  }
  Result execute(const std::vector<Result> &args, DynamicContext *context, const LocationInfo *) const override
  {
    Result piece = args[0], matched = args[1];
    std::u16string call = piece->next(context)->asString(context);
    call += static_cast<const ATBooleanOrDerived *>(matched->next(context).get())->isTrue() ? u"+" : u"-";
    calls_.push_back(call);
    std::u16string groups = u"[";
    for(size_t i = 0; i < groups_.size(); ++i) {
      if(i != 0) groups += u"|";
      groups += groups_[i]->createResult(context)->next(context)->asString(context);
    }
    groups += u"]";
    Sequence out(context->getMemoryManager());
    out.addItem(context->getItemFactory()->createString(call.c_str(), context));
    out.addItem(context->getItemFactory()->createString(groups.c_str(), context));
    return out;
  }

private:
  std::vector<std::u16string> &calls_;
  const std::vector<ASTNode *> &groups_;
};

class AnalyzeStringFunctionTest : public FunctionTest
{
protected:
  void TearDown() override
  {
    callbacks_.clear();
    FunctionTest::TearDown();
  }

  // fn:regex-group(n), compiled.
  ASTNode *group(const XMLCh *n) { return compile(call(u"regex-group", {lit(u"integer", n)})); }
  // regex-group(0) and regex-group(1), seen by the callback.
  void seeGroups() { groups = {group(u"0"), group(u"1")}; }

  // vintrel:analyze-string(input, pattern, the callback[, flags]), run.
  std::u16string analyze(ASTNode *input, const XMLCh *pattern, const XMLCh *flags = nullptr)
  {
    callbacks_.push_back({Item::Ptr(new Callback(calls, groups))});
    ASTNode *callback = new(mm) asttest::ItemsExpr(
      callbacks_.back(), StaticType(mm, 2, StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED)), mm);
    VectorOfASTNode list = args({input, str(pattern), callback});
    if(flags != nullptr) list.push_back(str(flags));
    ASTNode *node = ctx->lookUpFunction(VintrelFunction::XMLChFunctionURI, u"analyze-string", list);
    EXPECT_NE(nullptr, node);
    return run(node);
  }
  std::u16string joinedCalls()
  {
    std::u16string out;
    for(const std::u16string &c : calls) out += (out.empty() ? u"" : u",") + c;
    calls.clear();
    return out;
  }

  std::vector<std::u16string> calls;
  std::vector<ASTNode *> groups;

private:
  std::deque<std::vector<Item::Ptr>> callbacks_;
};

TEST_F(AnalyzeStringFunctionTest, CallsTheFunctionPerPieceInOrder)
{
  EXPECT_EQ(u"x-,[],a+,[],y-,[]", analyze(str(u"xay"), u"a"));
  EXPECT_EQ(u"x-,a+,y-", joinedCalls());
  // Only non-matching text: one call with the whole input.
  EXPECT_EQ(u"xyz-,[]", analyze(str(u"xyz"), u"a"));
  // An empty input calls nothing.
  EXPECT_EQ(u"", analyze(empty(), u"a"));
  EXPECT_EQ(u"", analyze(str(u""), u"a"));
  EXPECT_EQ(u"xyz-", joinedCalls());
  // Flags are the fourth argument.
  EXPECT_EQ(u"A+,[]", analyze(str(u"A"), u"a", u"i"));
  EXPECT_EQ(u"A-,[]", analyze(str(u"A"), u"a"));
}

TEST_F(AnalyzeStringFunctionTest, GroupsOfTheCurrentMatch)
{
  seeGroups();
  EXPECT_EQ(u"x-,[|],ab+,[ab|b],y-,[|]", analyze(str(u"xaby"), u"a(b)"));
  // Group 1 takes no part when "b" matches through the other alternative,
  // also after a match in which it did.
  EXPECT_EQ(u"b+,[b|]", analyze(str(u"b"), u"(a)|b"));
  EXPECT_EQ(u"a+,[a|a],b+,[b|]", analyze(str(u"ab"), u"(a)|b"));
  // No group 3, a negative number, and numbers past the 32-bit range.
  groups = {group(u"3"), group(u"-1"), group(u"2147483648"), group(u"99999999999999999999")};
  EXPECT_EQ(u"ab+,[|||]", analyze(str(u"ab"), u"(a)(b)"));
  groups = {group(u"2147483647")};
  EXPECT_EQ(u"ab+,[]", analyze(str(u"ab"), u"(a)(b)"));

  // Outside any analysis every group is "", and the call is never folded.
  ASTNode *outside = group(u"0");
  EXPECT_EQ(outside->getType(), ASTNode::FUNCTION);
  EXPECT_TRUE(outside->getStaticAnalysis().isNoFoldingForced());
  EXPECT_EQ(u"", eval(outside));
  EXPECT_EQ(u"", eval(group(u"1")));
}

TEST_F(AnalyzeStringFunctionTest, ErrorsOfTheAnalysis)
{
  EXPECT_EQ(u"!Invalid regular expression flags [err:XTDE1145].", analyze(str(u"a"), u"a", u"q"));
  EXPECT_EQ(u"!The pattern matches the zero-length string [err:XTDE1150]", analyze(str(u""), u"a*"));
  const std::u16string invalid = analyze(str(u"a"), u"(");
  EXPECT_EQ(0u, invalid.find(u"!Invalid regular expression: "));
  EXPECT_EQ(invalid.size() - 15, invalid.rfind(u" [err:XTDE1140]"));
  // A high surrogate followed by another one.
  const XMLCh badSurrogates[] = {u'a', 0xDA00, 0xDADA, u'b', 0};
  const std::u16string surrogates = analyze(str(u"a"), badSurrogates);
  EXPECT_EQ(0u, surrogates.find(u"!Invalid regular expression: ")) << narrow(surrogates);
  EXPECT_EQ(u"", joinedCalls());
  // A callback that is no function fails its conversion.
  ASTNode *node = ctx->lookUpFunction(VintrelFunction::XMLChFunctionURI, u"analyze-string",
                                      args({str(u"a"), str(u"a"), str(u"f")}));
  EXPECT_NE(std::u16string::npos, run(node).find(u"[err:XPTY0004]"));
}

} // namespace
