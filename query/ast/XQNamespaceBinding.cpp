// XQNamespaceBinding: every operation runs its operand inside the scope of
// the binding's declarations; the guard restores the caller's resolver and
// default namespace on every exit.
#include "ast/XQNamespaceBinding.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventGenerator.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/PendingUpdateList.hpp"

namespace {

// Enters the binding's scope for its lifetime.
class BindingScope
{
public:
  // The guard is built before the body runs, so it has saved the caller's default namespace by the
  // time the body overwrites it.
  BindingScope(StaticContext *context, const xercesc::DOMXPathNSResolver *namespaces)
    : reset_(context, namespaces)
  {
    static const XMLCh empty[] = {0};
    const XMLCh *defaultNS = namespaces->lookupNamespaceURI(empty);
    // The context gets a string pooled in its own manager, so it does not depend on how long the
    // resolver keeps the one it returned.
    context->setDefaultElementAndTypeNS(context->getMemoryManager()->getPooledString(defaultNS));
  }

private:
  // As a member, it puts the caller's scope back when BindingScope is destroyed, also when the
  // operand throws.
  AutoNsScopeReset reset_;
};

}

// The resolver must not be null: BindingScope calls it without a test.
XQNamespaceBinding::XQNamespaceBinding(xercesc::DOMXPathNSResolver *namespaces, ASTNode *expr,
                                       XPath2MemoryManager *memMgr)
  : ASTNodeImpl(NAMESPACE_BINDING, memMgr), expr_(expr), namespaces_(namespaces)
{
}

ASTNode *XQNamespaceBinding::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // Entered before the operand is resolved, so that its prefixes are looked up in the binding;
  // expressions resolved after the return see the caller's namespaces again.
  BindingScope scope(context, namespaces_);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQNamespaceBinding::staticTypingImpl(StaticContext *)
{
  src_.clear();
  // The binding adds no type, flag or property of its own, so the operand's analysis is taken over
  // whole.
  src_.copy(expr_->getStaticAnalysis());
  return this;
}

Result XQNamespaceBinding::createResult(DynamicContext *context, int) const
{
  BindingScope scope(context, namespaces_);
  // This scope covers only the creation of the operand's result. Handed back bare, that result
  // would be pulled under the caller's namespaces, hence the wrapper.
  return new NamespaceBindingResult(this, expr_->createResult(context, 0));
}

Result XQNamespaceBinding::iterateResult(AdoptedResult contextItems, DynamicContext *context) const
{
  BindingScope scope(context, namespaces_);
  return new NamespaceBindingResult(this, expr_->iterateResult(contextItems, context));
}

RefCountPointer<EventGenerator> XQNamespaceBinding::generateEvents(EventHandler *events, DynamicContext *context,
                                                                   bool preserveNS, bool preserveType) const
{
  BindingScope scope(context, namespaces_);
  return expr_->generateEvents(events, context, preserveNS, preserveType);
}

PendingUpdateList XQNamespaceBinding::createUpdateList(DynamicContext *context) const
{
  BindingScope scope(context, namespaces_);
  // The list is returned as a value, not pulled later like a Result, so it needs no wrapper to
  // enter the scope again.
  return expr_->createUpdateList(context);
}

NamespaceBindingResult::NamespaceBindingResult(const XQNamespaceBinding *node, AdoptedResult parent)
  : ResultImpl(node), node_(node), parent_(parent)
{
}

Item::Ptr NamespaceBindingResult::next(DynamicContext *context)
{
  // Left again on return, so a caller that evaluates its own names between two pulls does so in
  // its own scope.
  BindingScope scope(context, node_->getNamespaces());
  return parent_->next(context);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQNamespaceBinding)

ASTNode *XQNamespaceBinding::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The copy shares the resolver, which therefore has to outlive the copy as well.
  XQNamespaceBinding *result = new(mm) XQNamespaceBinding(getNamespaces(), getExpression(), mm);
  return finishCopy(result, context);
}

