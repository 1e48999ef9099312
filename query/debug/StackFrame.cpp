// StackFrame: the snapshot taken at construction and the frames' plans.
#include "debug/StackFrame.hpp"

#include <memory>

#include <xercesc/util/PlatformUtils.hpp>

#include "ast/ASTNode.hpp"
#include "ast/TupleNode.hpp"
#include "context/DynamicContext.hpp"
#include "debug/PrintAST.hpp"
#include "events/SequenceBuilder.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

StackFrame::StackFrame(const LocationInfo *location, DynamicContext *context)
  : location_(location), context_(context), contextItem_(context->getContextItem()),
    contextPosition_(context->getContextPosition()), contextSize_(context->getContextSize()),
    variables_(context->getVariableStore()), nsResolver_(context->getNSResolver()),
    defaultElementNS_(context->getDefaultElementAndTypeNS()), previous_(context->getStackFrame())
{
}

void StackFrame::query(const XMLCh *queryText, EventHandler *events) const
{
  xercesc::MemoryManager *mm = xercesc::XMLPlatformUtils::fgMemoryManager;
  // Declared first, so that the query goes before the context it borrows.
  std::unique_ptr<DynamicContext> context(context_->createDebugQueryContext(
    contextItem_, contextPosition_, contextSize_, variables_, nsResolver_, defaultElementNS_, mm));
  std::unique_ptr<XQQuery> query(Vintrel::parse(queryText, context.get(), 0, Vintrel::CONTEXT_BORROWED, mm));
  query->execute(events, context.get());
}

Sequence StackFrame::query(const XMLCh *queryText) const
{
  std::unique_ptr<SequenceBuilder> builder(context_->createSequenceBuilder());
  query(queryText, builder.get());
  return builder->getSequence();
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
