// An instance-of whose operand fails typing with a type mismatch is false;
// the variable scopes opened while typing the operand are closed again.
#include <memory>

#include "../operators/QueryTestSupport.hpp"

#include "ast/XQIf.hpp"
#include "ast/XQInstanceOf.hpp"
#include "context/VariableTypeStore.hpp"
#include "ast/Optimizer.hpp"
#include "optimizer/OptimizerChain.hpp"
#include "schema/SequenceType.hpp"

namespace {

using namespace qtest;

class InstanceOfScopeTest : public QueryTest
{
};

TEST_F(InstanceOfScopeTest, FailedOperandLeavesNoDeclarationBehind)
{
  for(unsigned int flags : {0u, unsigned(OptimizerChain::NO_PARTIAL_EVALUATION)}) {
    // (let $y := 1 return if (($y, $y)) then 1 else 2) instance of xs:integer:
    // the test has no effective boolean value, which typing already knows.
    ASTNode *test = seq({var(u"y"), var(u"y")});
    ASTNode *operand = flwor(letClause(start(), u"y", integer(1)), new(mm) XQIf(test, integer(1), integer(2), mm));
    SequenceType *type = new(mm) SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, mm);
    ASTNode *tree = new(mm) XQInstanceOf(operand, type, mm);

    std::unique_ptr<Optimizer> chain(OptimizerChain::build(flags, dc()));
    tree = chain->startOptimize(tree);
    EXPECT_EQ(eval(tree), u"false");
    EXPECT_EQ(dc()->getVariableTypeStore()->getVar(nullptr, u"y"), nullptr);
  }
}

} // namespace
