// The harness of the function tests: calls of built-in functions resolved
// through the context, as a parsed call would be.
#ifndef TESTS_QUERY_FUNCTIONS_FUNCTIONTESTSUPPORT_HPP
#define TESTS_QUERY_FUNCTIONS_FUNCTIONTESTSUPPORT_HPP

#include "../operators/QueryTestSupport.hpp"

#include "ast/XQFunction.hpp"

namespace qtest {

class FunctionTest : public QueryTest
{
protected:
  // The call of fn:`name` over `arguments`; fails the test when no
  // function is found.
  ASTNode *call(const XMLCh *name, std::initializer_list<ASTNode *> arguments)
  {
    ASTNode *node = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, name, args(arguments));
    EXPECT_NE(nullptr, node) << narrow(name);
    return node;
  }
  // run() of that call; strings given as literals.
  std::u16string fn(const XMLCh *name, std::initializer_list<ASTNode *> arguments) { return run(call(name, arguments)); }
};

} // namespace qtest

#endif
