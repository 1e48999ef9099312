// Constructor functions of atomic types: found by the context's lookup for
// one argument and rewritten to a cast to T?.
#include "../ast/AstTestSupport.hpp"

#include "ast/XQCastAs.hpp"

using namespace asttest;

namespace {

class ConstructorFunctionTest : public AstTest
{
protected:
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    return ctx->lookUpFunction(XS, name, VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm)));
  }
};

TEST_F(ConstructorFunctionTest, BecomesACastToTheOptionalType)
{
  ASTNode *value = compile(call(u"integer", {str(u"5")}));
  Item::Ptr item = value->createResult(dc(), 0)->next(dc());
  EXPECT_EQ(text(item), u"5");
  EXPECT_EQ(std::u16string(item->getTypeName()), u"integer");
  EXPECT_EQ(call(u"integer", {str(u"5")})->staticResolution(ctx.get())->getType(), ASTNode::CAST_AS);
  EXPECT_EQ(eval(compile(call(u"integer", {seq({})}))), u"");
  EXPECT_NE(errorOf([&] { eval(compile(call(u"integer", {str(u"x")}))); }).find(u"[err:FORG0001]"),
            std::u16string::npos);

  EXPECT_EQ(errorOf([&] { compile(call(u"NOTATION", {str(u"a")})); }),
            u"Only subtypes of xs:NOTATION items can be created [err:XPST0017]");
  // Not a type, or not one argument: no function.
  EXPECT_EQ(call(u"nosuchtype", {str(u"5")}), nullptr);
  EXPECT_EQ(call(u"integer", {str(u"5"), str(u"6")}), nullptr);
}

} // namespace
