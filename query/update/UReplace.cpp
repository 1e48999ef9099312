// UReplace and UReplaceValueOf: the target must be one node other than a
// document; replace node needs its parent and content of the target's
// sort, replace value of a value the target's kind can hold.
#include "update/UReplace.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQContentSequence.hpp"
#include "ast/XQDOMConstructor.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATStringOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "update/UpdateSupport.hpp"

namespace {

// Yields one pending update for a replace expression after testing the target and the new value.
// Both classes share typing, the empty value and the operand walk through UReplaceBase; they
// differ in how static resolution wraps the with expression and in what createUpdateList()
// accepts. The tests raise before an entry exists, so a refused replacement leaves no partial
// list.
const XMLCh err_XUTY0008[] = u"err:XUTY0008";

// The one target node, refused when it is a document.
Node::Ptr targetNode(const ASTNode *target, const ErrorSite &site, const LocationInfo *where, DynamicContext *context)
{
  Node::Ptr node = UpdateSupport::evaluateTarget(target, context);
  // raiseError() takes the caller's site, so the error names the method that asked for the target
  // and not this helper.
  if(node->dmNodeKind() == Node::document_string) raiseError(VintrelError::ReplaceDocument, site, where);
  return node;
}

// A comment cannot hold "--" or end with "-"; a processing instruction
// cannot hold "?>".
void checkValue(const XMLCh *kind, const XMLCh *value, const LocationInfo *where)
{
  if(kind == Node::comment_string) {
    // hyphen tells whether the previous character was a hyphen. In a--b the second hyphen finds it
    // true and raises; in a- it is still true after the loop and raises there; a-b and an empty
    // value pass.
    bool hyphen = false;
    for(const XMLCh *c = value; *c != 0; ++c) {
      if(*c == u'-' && hyphen) VINTREL_RAISE(CommentAdjacentHyphens, where);
      hyphen = *c == u'-';
    }
    if(hyphen) VINTREL_RAISE(CommentEndsWithHyphen, where);
  }
  else if(kind == Node::processing_instruction_string) {
    bool question = false;
    for(const XMLCh *c = value; *c != 0; ++c) {
      if(*c == u'>' && question) VINTREL_RAISE(PIContentEndMarker, where);
      question = *c == u'?';
    }
  }
}

} // namespace

UReplaceBase::UReplaceBase(whichType type, ASTNode *target, ASTNode *expr, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(type, memMgr), target_(target), expr_(expr)
{
}

ASTNode *UReplaceBase::staticTypingImpl(StaticContext *)
{
  src_.clear();
  UpdateSupport::addOperand(src_, target_, VintrelError::ReplaceTargetUpdating, VINTREL_SITE, this);
  UpdateSupport::addOperand(src_, expr_, VintrelError::ReplaceWithUpdating, VINTREL_SITE, this);
  src_.updating(true);
  return this;
}

Result UReplaceBase::createResult(DynamicContext *, int) const
{
  return Result();
}

UReplace::UReplace(ASTNode *target, ASTNode *expr, XPath2MemoryManager *memMgr)
  : UReplaceBase(UREPLACE, target, expr, memMgr)
{
}

ASTNode *UReplace::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  target_ = UpdateSupport::resolveTarget(target_, err_XUTY0008, this, context);
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNodeImpl *content = new(mm) XQContentSequence(expr_, mm);
  content->setLocationInfo(this);
  expr_ = content->staticResolution(context);
  return this;
}

PendingUpdateList UReplace::createUpdateList(DynamicContext *context) const
{
  Node::Ptr target = targetNode(target_, VINTREL_SITE, this, context);
  Node::Ptr parent = target->dmParent(context);
  // The replacement takes the target's place under its parent, so a parentless node is refused;
  // replace value of needs no parent and does not ask for one.
  if(parent.isNull()) VINTREL_RAISE(ReplaceNoParent, this);

  const XMLCh *kind = target->dmNodeKind();
  // A namespace node as target is handled like an attribute: the with items must then be
  // attributes.
  const bool attribute = kind == Node::attribute_string || kind == Node::namespace_string;
  Sequence value(context->getMemoryManager());
  Result with = expr_->createResult(context, 0);
  // Both mismatches raise at the first wrong item. With an attribute target, (attribute a,
  // attribute b) is collected whole; an empty with expression collects nothing and still gives an
  // entry, with an empty value.
  for(Item::Ptr item = with->next(context); item.notNull(); item = with->next(context)) {
    const Node::Ptr node = static_cast<const Node *>(item.get());
    const bool isAttribute = node->dmNodeKind() == Node::attribute_string;
    if(!attribute && isAttribute) VINTREL_RAISE(ReplaceNodeWithAttribute, this);
    if(attribute) {
      if(!isAttribute) VINTREL_RAISE(ReplaceAttributeWithNode, this);
      // The names are checked against the parent, since that is where the new attributes will
      // stand.
      UpdateSupport::checkAttributeBinding(node, parent, u"Implied namespace binding for the replace expression (",
                                           VINTREL_SITE, this, context);
    }
    value.addItem(item);
  }
  return PendingUpdateList(
    PendingUpdate(attribute ? PendingUpdate::REPLACE_ATTRIBUTE : PendingUpdate::REPLACE_NODE, target, value, this));
}

UReplaceValueOf::UReplaceValueOf(ASTNode *target, ASTNode *expr, XPath2MemoryManager *memMgr)
  : UReplaceBase(UREPLACE_VALUE_OF, target, expr, memMgr)
{
}

ASTNode *UReplaceValueOf::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  target_ = UpdateSupport::resolveTarget(target_, err_XUTY0008, this, context);
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Atomizing stands where UReplace uses the content wrapper, as the value here is text and not
  // nodes.
  ASTNodeImpl *atomize = new(mm) XQAtomize(expr_, mm);
  atomize->setLocationInfo(this);
  expr_ = atomize->staticResolution(context);
  return this;
}

PendingUpdateList UReplaceValueOf::createUpdateList(DynamicContext *context) const
{
  Node::Ptr target = targetNode(target_, VINTREL_SITE, this, context);
  // 1023 is the buffer's starting capacity, not a limit; it grows for longer values.
  xercesc::XMLBuffer value(1023);
  XQDOMConstructor::getStringValue(expr_, value, context);
  const XMLCh *kind = target->dmNodeKind();
  checkValue(kind, value.getRawBuffer(), this);
  Item::Ptr string = context->getItemFactory()->createString(value.getRawBuffer(), context);
  // An element gets REPLACE_ELEMENT_CONTENT, other kinds REPLACE_VALUE; the string item is the
  // payload in both.
  return PendingUpdateList(PendingUpdate(
    kind == Node::element_string ? PendingUpdate::REPLACE_ELEMENT_CONTENT : PendingUpdate::REPLACE_VALUE, target,
    string, this));
}

// ------------------------------------------------------------ passes
// Target first, then the with expression.

void UReplaceBase::walkChildren(ASTWalker &walker)
{
  setTarget(walker.walk(getTarget()));
  setExpression(walker.walk(getExpression()));
}

#define VINTREL_UPDATE_REPLACE_COPY(Class)                                           \
  ASTNode *Class::copy(DynamicContext *context) const                                \
  {                                                                                  \
    XPath2MemoryManager *mm = context->getMemoryManager();                           \
    return finishCopy(new(mm) Class(getTarget(), getExpression(), mm), context);     \
  }

VINTREL_UPDATE_REPLACE_COPY(UReplace)
VINTREL_UPDATE_REPLACE_COPY(UReplaceValueOf)
