// XQCopyOf: the deep, untyped copy of every item of the expression.
// A copied document node is a new document: it carries no document URI, so
// that it is never taken for the stored document it was copied from (fn:doc
// of its URI gives the original alone, and updates of the copy, as in a
// transform, are never written back to the original's file).
#include "ast/XQCopyOf.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventGenerator.hpp"
#include "events/NoPreserveFilter.hpp"

XQCopyOf::XQCopyOf(XPath2MemoryManager *memMgr) : ASTNodeImpl(COPY_OF, memMgr), expr_(0), copyNamespaces_(true)
{
}

XQCopyOf::XQCopyOf(ASTNode *expr, bool copyNamespaces, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(COPY_OF, memMgr), expr_(expr), copyNamespaces_(copyNamespaces)
{
}

ASTNode *XQCopyOf::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQCopyOf::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.copy(expr_->getStaticAnalysis());
  // The copies are new nodes: none of the expression's order holds.
  src_.setProperties(0);
  if(src_.getStaticType().containsType(StaticType::NODE_TYPE)) return this;
  return expr_;
}

namespace {

// Passes every event on, a document's without its document URI.
class NewDocumentFilter : public EventFilter
{
public:
  explicit NewDocumentFilter(EventHandler *next) : EventFilter(next) {}
  void startDocumentEvent(const XMLCh *, const XMLCh *encoding) override { next_->startDocumentEvent(0, encoding); }
};

} // namespace

RefCountPointer<EventGenerator> XQCopyOf::generateEvents(EventHandler *events, DynamicContext *context, bool,
                                                         bool) const
{
  // The filters live in this call: the operand's tail calls run here.
  NewDocumentFilter fresh(events);
  if(copyNamespaces_) {
    expr_->generateAndTailCall(&fresh, context, true, false);
    return RefCountPointer<EventGenerator>();
  }
  // The copies still declare what their names use.
  NoPreserveFilter filter(&fresh, context->getMemoryManager());
  expr_->generateAndTailCall(&filter, context, false, false);
  return RefCountPointer<EventGenerator>();
}

Result XQCopyOf::createResult(DynamicContext *, int) const
{
  return new GenerateEventsResult(this, 0);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQCopyOf)

ASTNode *XQCopyOf::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQCopyOf *result = new(mm) XQCopyOf(getExpression(), getCopyNamespaces(), mm);
  return finishCopy(result, context);
}

