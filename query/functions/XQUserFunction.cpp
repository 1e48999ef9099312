// XQUserFunction: the typing of the user-defined functions an expression
// calls.
#include "functions/XQUserFunction.hpp"

void XQUserFunction::staticTypeFunctionCalls(ASTNode *, StaticContext *, StaticTyper *)
{
  // Calls of user-defined functions are nodes of their own kind; until that
  // kind exists no expression can hold one, and nothing needs typing first.
}
