// XQContentSequence: typing, the content filter and the deferred content;
// the structural passes of the kind at the end.
#include "ast/XQContentSequence.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include <optional>

#include "ast/XQElementConstructor.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQNav.hpp"
#include "context/DynamicContext.hpp"
#include "events/ContentSequenceFilter.hpp"
#include "events/EventGenerator.hpp"
#include "events/NoPreserveFilter.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "ast/FastXDMPath.hpp"

namespace {

// The content may hold what the filter changes.
bool needsFilter(const StaticType &type)
{
  return type.containsType(StaticType::DOCUMENT_TYPE | StaticType::ANY_ATOMIC_TYPE);
}

bool isConstructor(const ASTNode *node)
{
  if(node->getType() == ASTNode::NAMESPACE_BINDING)
    node = static_cast<const XQNamespaceBinding *>(node)->getExpression();
  return node->getType() == ASTNode::DOM_CONSTRUCTOR;
}

// Replays each node a walk reaches, as its item would; an element copied
// into a FastXDM document under construction is written there as records.
class Replay : public FastXDMPathResult::Visitor
{
public:
  Replay(EventHandler *events, bool preserveNS, bool preserveType)
    : events_(events), preserveNS_(preserveNS), preserveType_(preserveType)
  {
  }
  bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
             const FastXDMDocument::Attribute *attribute, DynamicContext *) override
  {
    if(record != 0) {
      // A text node's replay is its one text event.
      if(record->kind == FastXDMDocument::KIND_TEXT) {
        events_->textEvent(record->data.leaf.value);
        return false;
      }
      FastXDMDocument *target = 0;
      if(record->kind == FastXDMDocument::KIND_ELEMENT) target = ElemConstructFilter::contentDocument(events_);
      if(target != 0)
        target->copyElement(*document.get(), record, preserveNS_, preserveType_);
      else
        document->toEvents(record, events_, preserveNS_, preserveType_);
    }
    else
      document->toEvents(attribute, events_, preserveType_);
    return false;
  }

private:
  EventHandler *events_;
  bool preserveNS_, preserveType_;
};

} // namespace

XQContentSequence::XQContentSequence(ASTNode *expr, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(CONTENT_SEQUENCE, memMgr), expr_(expr)
{
}

ASTNode *XQContentSequence::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQContentSequence::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.copy(expr_->getStaticAnalysis());
  StaticType &type = src_.getStaticType();
  if(!needsFilter(type)) {
    // Without preserve the constructed node is a copy whose namespaces the
    // content filter trims, so the constructor must stay under it.
    if(isConstructor(expr_) && (context == 0 || context->getPreserveNamespaces())) return substitute(expr_);
  }
  else {
    type.substitute(StaticType(StaticType::ANY_ATOMIC_TYPE, 1, 1), StaticType(StaticType::TEXT_TYPE, 1, 1));
    type.substitute(StaticType(StaticType::DOCUMENT_TYPE, 1, 1),
                    StaticType(StaticType::ELEMENT_TYPE | StaticType::TEXT_TYPE | StaticType::PI_TYPE |
                                 StaticType::COMMENT_TYPE,
                               0, StaticType::UNLIMITED));
  }
  src_.creative(true);
  return this;
}

Result XQContentSequence::createResult(DynamicContext *, int) const
{
  return new GenerateEventsResult(this, 0);
}

RefCountPointer<EventGenerator> XQContentSequence::generateEvents(EventHandler *events, DynamicContext *context,
                                                                  bool, bool) const
{
  const bool preserveNS = context->getPreserveNamespaces();
  const bool preserveType = context->getConstructionMode() == StaticContext::CONSTRUCTION_MODE_PRESERVE;
  if(!preserveNS || needsFilter(expr_->getStaticAnalysis().getStaticType()))
    return generateFiltered(events, context, preserveNS, preserveType);
  // Sent straight to the caller's handler: only the expression's own tail
  // goes back to the caller's loop. Nothing here outlives the call, so that
  // nested constructors (a recursive function's) take no frame of this.
  if(expr_->getType() == NAV) {
    // A walk of child steps from a variable's node replays the nodes it
    // reaches without a result or an item per node.
    Replay replay(events, preserveNS, preserveType);
    if(static_cast<const XQNav *>(expr_)->visitFromSoleItem(replay, context) >= 0)
      return RefCountPointer<EventGenerator>();
  }
  return expr_->generateEvents(events, context, preserveNS, preserveType);
}

RefCountPointer<EventGenerator> XQContentSequence::generateFiltered(EventHandler *events, DynamicContext *context,
                                                                    bool preserveNS, bool preserveType) const
{
  // Without preserve, the copies still declare what their names use.
  std::optional<NoPreserveFilter> noPreserve;
  if(!preserveNS) {
    noPreserve.emplace(events, context->getMemoryManager());
    events = &*noPreserve;
  }
  if(needsFilter(expr_->getStaticAnalysis().getStaticType())) {
    ContentSequenceFilter filter(events);
    expr_->generateAndTailCall(&filter, context, preserveNS, preserveType);
  }
  else
    expr_->generateAndTailCall(events, context, preserveNS, preserveType);
  return RefCountPointer<EventGenerator>();
}

// ------------------------------------------------------- structural passes

void XQContentSequence::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
}

ASTNode *XQContentSequence::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQContentSequence *result = new(mm) XQContentSequence(getExpression(), mm);
  return finishCopy(result, context);
}
