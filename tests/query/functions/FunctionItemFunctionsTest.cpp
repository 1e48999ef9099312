// fn:function-arity, fn:function-name and fn:partial-apply over named
// function references and inline functions.
#include "../ast/AstTestSupport.hpp"

#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQUserFunction.hpp"

using namespace asttest;

namespace {

// The tests build function items as expression trees, either as references to named functions or
// as inline functions with one parameter or none, and pass them to the functions under test.
// Static types are read after compiling; values and error texts come from `run`, which compiles
// and evaluates in one step. It therefore catches errors that the static type already proves as
// well as those found in the item itself. A bound item is checked by its arity, by its type and by
// calling it with the remaining arguments.
class FunctionItemFunctionsTest : public AstTest
{
protected:
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> list)
  {
    ASTNode *node = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, name,
                                        VectorOfASTNode(list.begin(), list.end(), VintrelAllocator<ASTNode *>(mm)));
    EXPECT_NE(node, nullptr) << narrow(name);
    return node;
  }
  ASTNode *ref(const XMLCh *qname, unsigned int arity) { return new(mm) XQFunctionRef(qname, arity, mm); }
  // function($a) { $a }: the body refers to its parameter by the same name, so the two have to
  // change together.
  ASTNode *identity()
  {
    // The list is constructed in storage taken from the memory manager and grows through the
    // manager's allocator, so it must not be released with delete.
    XQUserFunction::ArgumentSpecs *specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
      XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
    specs->push_back(new(mm) XQUserFunction::ArgumentSpec(u"a", nullptr, mm));
    return new(mm) XQInlineFunction(new(mm) XQUserFunction(nullptr, specs, var(u"a"), nullptr, false, false, mm), mm);
  }
  // function() { 1 }
  ASTNode *constant()
  {
    // A null parameter list gives a function of arity zero, which leaves nothing for partial
    // application to bind.
    XQUserFunction *f = new(mm) XQUserFunction(nullptr, nullptr, integer(1), nullptr, false, false, mm);
    return new(mm) XQInlineFunction(f, mm);
  }
  std::u16string run(ASTNode *expr)
  {
    std::u16string out;
    // `out` is used only when nothing was thrown; otherwise the error text is returned in its
    // place.
    std::u16string error = errorOf([&] { out = eval(compile(expr)); });
    return error == u"<no error>" ? out : error;
  }
};

TEST_F(FunctionItemFunctionsTest, ArityAndName)
{
  EXPECT_EQ(run(call(u"function-arity", {ref(u"fn:concat", 3)})), u"3");
  EXPECT_EQ(run(call(u"function-arity", {identity()})), u"1");
  // Only the local part is searched for, which leaves the prefix open. An inline function has no
  // name and gives the empty sequence, so the static type is optional.
  EXPECT_NE(run(call(u"function-name", {ref(u"fn:concat", 2)})).find(u"concat"), std::u16string::npos);
  EXPECT_EQ(run(call(u"function-name", {identity()})), u"");
  EXPECT_EQ(typeOf(compile(call(u"function-name", {identity()}))), u"xs:QName?");
}

TEST_F(FunctionItemFunctionsTest, PartialApplyTypesAndArgumentNumbers)
{
  // The type loses one argument and keeps the return type.
  ASTNode *bound = compile(call(u"partial-apply", {ref(u"fn:concat", 3), str(u"a")}));
  EXPECT_EQ(typeOf(bound), typeOf(compile(ref(u"fn:concat", 2))));
  // Argument numbers count from 1, so 0 and -1 are refused with the same message.
  EXPECT_EQ(run(call(u"partial-apply", {ref(u"fn:concat", 2), str(u"a"), integer(0)})),
            u"The argument number provided to fn:partial-apply() is less than 1 [err:TBD]");
  EXPECT_EQ(run(call(u"partial-apply", {ref(u"fn:concat", 2), str(u"a"), integer(-1)})),
            u"The argument number provided to fn:partial-apply() is less than 1 [err:TBD]");
  // The arity of zero is already known from the static type, which the message prints at its end;
  // only the text before it is compared.
  EXPECT_EQ(run(call(u"partial-apply", {constant(), str(u"a")})).find(
              u"The function item argument to fn:partial-apply() must accept one or more arguments - the expression "
              u"has a static type of "),
            0u);
}

TEST_F(FunctionItemFunctionsTest, PartialApplicationBindsOneParameter)
{
  // function-arity(partial-apply(concat#3, 'a')) is 2; binding argument 2,
  // then calling with the rest, keeps the parameter order.
  EXPECT_EQ(run(call(u"function-arity", {call(u"partial-apply", {ref(u"fn:concat", 3), str(u"a")})})), u"2");
  ASTNode *middle = call(u"partial-apply", {ref(u"fn:concat", 3), str(u"b"), integer(2)});
  VectorOfASTNode *args = new(mm->allocate(sizeof(VectorOfASTNode)))
    VectorOfASTNode({str(u"a"), str(u"c")}, VintrelAllocator<ASTNode *>(mm));
  // The call supplies a and c around the bound b, giving concat('a', 'b', 'c'). Were the bound
  // value simply put first, the result would be "bac".
  EXPECT_EQ(run(new(mm) XQFunctionDeref(middle, args, mm)), u"abc");
  // An item and its type print their arity.
  EXPECT_EQ(run(ref(u"fn:concat", 2)), u"function(#2)");
  // The inline function has arity 1 and number 2 is requested. The message describes the item that
  // was found, not a static type.
  EXPECT_EQ(run(call(u"partial-apply", {identity(), str(u"a"), integer(2)})),
            u"The function item argument to fn:partial-apply() must have an arity of at least 2 - found item of type "
            u"function(1) [err:TBD]");
  // A number beyond the int range is too large for any item.
  EXPECT_NE(run(call(u"partial-apply", {identity(), str(u"a"), new(mm) XQNumericLiteral(XS, u"integer",
                                                                                        MAPM("99999999999"),
                                                                                        AnyAtomicType::DECIMAL, mm)}))
              .find(u"must have an arity of at least"),
            std::u16string::npos);
  // The bound value is read only when the function uses it.
  TestExpr *value = range(1, 1)->failing();
  // The value would raise an error if it were evaluated, but the arity is just 3 - 1.
  EXPECT_EQ(run(call(u"function-arity", {call(u"partial-apply", {ref(u"fn:concat", 3), value})})), u"2");
}

} // namespace
