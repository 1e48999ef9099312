// The shared parts of the updating expressions.
#include "update/UpdateSupport.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "memory/XPath2Utils.hpp"

namespace UpdateSupport {

// Supports the updating expressions in two phases. At static time a target is wrapped in checks
// and resolved, and operands are typed; at run time the single target node is pulled, and the
// namespace binding a name implies is compared with those on an element. The binding checks build
// on each other and all come down to boundElsewhere.
const XMLCh err_XUDY0027[] = u"err:XUDY0027";

ASTNode *treatAs(ASTNode *expr, SequenceType::ItemType::ItemTestType test, SequenceType::OccurrenceIndicator occurrence,
                 const XMLCh *code, const LocationInfo *where, StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  SequenceType *type = new(mm) SequenceType(new(mm) SequenceType::ItemType(test), occurrence);
  type->setLocationInfo(where);
  XQTreatAs *treat = new(mm) XQTreatAs(expr, type, mm, code);
  treat->setLocationInfo(where);
  return treat;
}

ASTNode *resolveTarget(ASTNode *target, const XMLCh *code, const LocationInfo *where, StaticContext *context)
{
  // The inner check lets any items pass but not none, so an empty target fails with err:XUDY0027;
  // two nodes, or one string, get past it and fail the outer check with `code`. With the two
  // swapped, the empty case would lose its own code.
  ASTNode *some = treatAs(target, SequenceType::ItemType::ANY_ITEM_TEST, SequenceType::ONE_TO_MANY, err_XUDY0027, where, context);
  ASTNode *one = treatAs(some, SequenceType::ItemType::ANY_NODE_TEST, SequenceType::EXACTLY_ONE, code, where, context);
  return one->staticResolution(context);
}

void addOperand(StaticAnalysis &src, const ASTNode *operand, VintrelError error, const ErrorSite &site,
                const LocationInfo *where)
{
  src.add(operand->getStaticAnalysis());
  if(operand->getStaticAnalysis().isUpdating()) raiseError(error, site, where);
}

Node::Ptr evaluateTarget(const ASTNode *target, DynamicContext *context)
{
  // Takes the first item and casts it unchecked, relying on the checks resolveTarget put around
  // the target.
  Item::Ptr item = target->createResult(context, 0)->next(context);
  return static_cast<const Node *>(item.get());
}

bool boundElsewhere(const Node::Ptr &element, const XMLCh *prefix, const XMLCh *uri, DynamicContext *context)
{
  Result nss = element->dmNamespaceNodes(context, 0);
  for(Item::Ptr n = nss->next(context); n.notNull(); n = nss->next(context)) {
    const Node *ns = static_cast<const Node *>(n.get());
    RefCountPointer<const ATQNameOrDerived> name = ns->dmNodeName(context);
    // The first node for the prefix settles it. With p bound to u, asking for p and u gives false,
    // p and v true; a prefix the element does not bind gives false, being free to take.
    if(XPath2Utils::equals(name.isNull() ? 0 : name->getName(), prefix))
      return !XPath2Utils::equals(ns->dmStringValue(context), uri);
  }
  return false;
}

void checkBinding(const Node::Ptr &element, const XMLCh *prefix, const XMLCh *uri, const XMLCh *leadIn,
                  VintrelError error, const ErrorSite &site, const LocationInfo *where, DynamicContext *context)
{
  if(!boundElsewhere(element, prefix, uri, context)) return;
  xercesc::XMLBuffer msg(1023);
  msg.set(leadIn);
  msg.append(u"\"");
  if(prefix != 0) msg.append(prefix);
  msg.append(u"\" -> \"");
  if(uri != 0) msg.append(uri);
  msg.append(u"\"");
  raiseError(error, msg.getRawBuffer(), site, where);
}

void checkAttributeBinding(const ATQNameOrDerived *name, const Node::Ptr &element, const XMLCh *leadIn,
                           const ErrorSite &site, const LocationInfo *where, DynamicContext *context)
{
  if(name == 0 || name->getURI() == 0 || *name->getURI() == 0) return;
  checkBinding(element, name->getPrefix(), name->getURI(), leadIn, VintrelError::ImpliedNamespaceOnParent, site,
               where, context);
}

void checkAttributeBinding(const Node::Ptr &attribute, const Node::Ptr &element, const XMLCh *leadIn,
                           const ErrorSite &site, const LocationInfo *where, DynamicContext *context)
{
  // The local pointer keeps the name alive while the raw pointer is in use below.
  RefCountPointer<const ATQNameOrDerived> name = attribute->dmNodeName(context);
  checkAttributeBinding(name.get(), element, leadIn, site, where, context);
}

} // namespace UpdateSupport
