// URename: the target's kind is checked statically where its type allows
// and again on the node; the new name is checked by the target's kind.
#include "update/URename.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQNameExpression.hpp"
#include "context/DynamicContext.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "update/UpdateSupport.hpp"
#include "memory/XPath2Utils.hpp"

// Produces a single rename entry once target and name have passed their checks. Static resolution
// wraps both operands, typing refuses a target whose static type rules a rename out, and
// createUpdateList() repeats the kind test on the real node before it tests the name against that
// kind.
URename::URename(ASTNode *target, ASTNode *name, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(URENAME, memMgr), target_(target), name_(name)
{
}

ASTNode *URename::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  target_ = UpdateSupport::resolveTarget(target_, u"err:XUTY0012", this, context);
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNodeImpl *name = new(mm) XQNameExpression(name_, mm);
  name->setLocationInfo(this);
  name_ = name->staticResolution(context);
  return this;
}

ASTNode *URename::staticTypingImpl(StaticContext *)
{
  src_.clear();
  UpdateSupport::addOperand(src_, target_, VintrelError::RenameTargetUpdating, VINTREL_SITE, this);
  // A static type that also covers other kinds passes here, so the node itself is tested again in
  // createUpdateList().
  if(!target_->getStaticAnalysis().getStaticType().containsType(StaticType::ELEMENT_TYPE | StaticType::ATTRIBUTE_TYPE |
                                                                 StaticType::PI_TYPE))
    VINTREL_RAISE(RenameTargetKind, this);
  UpdateSupport::addOperand(src_, name_, VintrelError::RenameNameUpdating, VINTREL_SITE, this);
  src_.updating(true);
  return this;
}

Result URename::createResult(DynamicContext *, int) const
{
  return Result();
}

PendingUpdateList URename::createUpdateList(DynamicContext *context) const
{
  Node::Ptr target = UpdateSupport::evaluateTarget(target_, context);
  const XMLCh *kind = target->dmNodeKind();
  if(kind != Node::element_string && kind != Node::attribute_string && kind != Node::processing_instruction_string)
    VINTREL_RAISE(RenameTargetKind, this);

  // One item is pulled and cast to a QName; that rests on the XQNameExpression wrapper put round
  // name_ in staticResolution().
  Item::Ptr item = name_->createResult(context, 0)->next(context);
  const ATQNameOrDerived *name = static_cast<const ATQNameOrDerived *>(item.get());
  // The check follows the kind: an element's name is held against its own bindings, an attribute's
  // against its parent's, and a processing instruction takes no prefix, so p:x raises and x
  // passes.
  if(kind == Node::element_string) {
    // Also a name in no namespace: its empty prefix must not be bound.
    UpdateSupport::checkBinding(target, name->getPrefix(), name->getURI(),
                                u"Implied namespace binding for the rename expression (",
                                VintrelError::ImpliedNamespaceOnTarget, VINTREL_SITE, this, context);
  }
  else if(kind == Node::attribute_string) {
    // An attribute without a parent has no element whose bindings could conflict, so the check is
    // skipped.
    Node::Ptr parent = target->dmParent(context);
    if(parent.notNull())
      UpdateSupport::checkAttributeBinding(name, parent, u"Implied namespace binding for the rename expression (",
                                           VINTREL_SITE, this, context);
  }
  else if(!XPath2Utils::equals(name->getPrefix(), u""))
    VINTREL_RAISE(RenamePIPrefix, this);
  return PendingUpdateList(PendingUpdate(PendingUpdate::RENAME, target, item, this));
}

// ------------------------------------------------------------ passes
// Target first, then the name.

void URename::walkChildren(ASTWalker &walker)
{
  // Storing the walker's result lets a walk replace an operand.
  setTarget(walker.walk(getTarget()));
  setName(walker.walk(getName()));
}

ASTNode *URename::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  URename *result = new(mm) URename(getTarget(), getName(), mm);
  return finishCopy(result, context);
}

