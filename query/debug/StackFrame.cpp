// StackFrame: the snapshot taken at construction and the frames' plans.
#include "debug/StackFrame.hpp"

#include "ast/ASTNode.hpp"
#include "ast/TupleNode.hpp"
#include "context/DynamicContext.hpp"
#include "debug/PrintAST.hpp"

StackFrame::StackFrame(const LocationInfo *location, DynamicContext *context)
  : location_(location), context_(context), contextItem_(context->getContextItem()),
    contextPosition_(context->getContextPosition()), contextSize_(context->getContextSize()),
    variables_(context->getVariableStore()), nsResolver_(context->getNSResolver()),
    defaultElementNS_(context->getDefaultElementAndTypeNS()), previous_(context->getStackFrame())
{
}

ASTStackFrame::ASTStackFrame(const ASTNode *ast, DynamicContext *context)
  : StackFrame(ast, context), ast_(ast)
{
}

std::string ASTStackFrame::getQueryPlan() const
{
  return PrintAST::print(ast_, getContext(), 0);
}

TupleStackFrame::TupleStackFrame(const TupleNode *ast, DynamicContext *context)
  : StackFrame(ast, context), ast_(ast)
{
}

std::string TupleStackFrame::getQueryPlan() const
{
  return PrintAST::print(ast_, getContext(), 0);
}
