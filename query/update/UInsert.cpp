// The insert expressions: resolution, typing and the update list, shared
// by the five forms; the passes of each form at the end.
#include "update/UInsert.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQContentSequence.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "update/UpdateSupport.hpp"

namespace {

// Builds the pending updates of an insertion with one shared algorithm that a constant Form
// steers. Static resolution wraps the source as a content sequence and the target in its check,
// typing refuses updating operands, and createUpdateList() then settles which node owns the
// attributes, splits the content and emits up to two entries. Nothing is inserted here; the
// entries take effect when the list is applied.
const UInsert::Form asFirst = {u"insert as first", u"Implied namespace binding for the insert as first expression (",
                               PendingUpdate::INSERT_INTO_AS_FIRST, false};
const UInsert::Form asLast = {u"insert as last", u"Implied namespace binding for the insert as last expression (",
                              PendingUpdate::INSERT_INTO_AS_LAST, false};
const UInsert::Form into = {u"insert into", u"Implied namespace binding for the insert into expression (",
                            PendingUpdate::INSERT_INTO, false};
// Setting beside changes three things below: the error code for the target, the node that receives
// attributes, and the message when that node is a document.
const UInsert::Form after = {u"insert after", u"Implied namespace binding for the insert after expression (",
                             PendingUpdate::INSERT_AFTER, true};
const UInsert::Form before = {u"insert before", u"Implied namespace binding for the insert before expression (",
                              PendingUpdate::INSERT_BEFORE, true};

const XMLCh err_XUTY0005[] = u"err:XUTY0005";
const XMLCh err_XUTY0006[] = u"err:XUTY0006";

// `start`, the form's phrase: the first part of a message whose row holds
// the rest.
const XMLCh *phrased(xercesc::XMLBuffer &buf, const XMLCh *start, const UInsert::Form &form)
{
  // The result points into buf, so it is good while buf lives and is not changed. With the insert
  // after form, "The target node of an " becomes "The target node of an insert after".
  buf.set(start);
  buf.append(form.phrase);
  return buf.getRawBuffer();
}

} // namespace

// form_ is a reference, so the Form passed in must outlive the node; the constants above have
// static storage and do.
UInsert::UInsert(whichType type, const Form &form, ASTNode *source, ASTNode *target, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(type, memMgr), form_(form), source_(source), target_(target)
{
}

#define VINTREL_UPDATE_INSERT_CONSTRUCTOR(Class, Kind, form)                                   \
  Class::Class(ASTNode *source, ASTNode *target, XPath2MemoryManager *memMgr)                 \
    : UInsert(Kind, form, source, target, memMgr)                                             \
  {                                                                                           \
  }

VINTREL_UPDATE_INSERT_CONSTRUCTOR(UInsertAsFirst, UINSERT_AS_FIRST, asFirst)
VINTREL_UPDATE_INSERT_CONSTRUCTOR(UInsertAsLast, UINSERT_AS_LAST, asLast)
VINTREL_UPDATE_INSERT_CONSTRUCTOR(UInsertInto, UINSERT_INTO, into)
VINTREL_UPDATE_INSERT_CONSTRUCTOR(UInsertAfter, UINSERT_AFTER, after)
VINTREL_UPDATE_INSERT_CONSTRUCTOR(UInsertBefore, UINSERT_BEFORE, before)

ASTNode *UInsert::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The wrapper takes over the raw source, and what its resolution returns becomes source_;
  // createUpdateList() relies on this when it casts the items to Node.
  ASTNodeImpl *content = new(mm) XQContentSequence(source_, mm);
  content->setLocationInfo(this);
  source_ = content->staticResolution(context);
  target_ = UpdateSupport::resolveTarget(target_, form_.beside ? err_XUTY0006 : err_XUTY0005, this, context);
  return this;
}

ASTNode *UInsert::staticTypingImpl(StaticContext *)
{
  src_.clear();
  UpdateSupport::addOperand(src_, source_, VintrelError::InsertSourceUpdating, VINTREL_SITE, this);
  UpdateSupport::addOperand(src_, target_, VintrelError::InsertTargetUpdating, VINTREL_SITE, this);
  src_.updating(true);
  return this;
}

Result UInsert::createResult(DynamicContext *, int) const
{
  return Result();
}

PendingUpdateList UInsert::createUpdateList(DynamicContext *context) const
{
  xercesc::XMLBuffer buf;
  Node::Ptr target = UpdateSupport::evaluateTarget(target_, context);
  // Kinds are compared as pointers below, which relies on dmNodeKind() returning the shared Node
  // constants.
  const XMLCh *kind = target->dmNodeKind();
  // The element whose attributes the content's attributes join.
  Node::Ptr owner = target;
  if(form_.beside) {
    owner = target->dmParent(context);
    // The kind is tested before the parent: a document, which has no parent, is then reported for
    // its kind and not for the missing parent.
    if(kind == Node::document_string || kind == Node::attribute_string || kind == Node::namespace_string)
      VINTREL_RAISE_TEXT(InsertBesideTargetKind, phrased(buf, u"The target node of an ", form_), this);
    if(owner.isNull())
      VINTREL_RAISE_TEXT(InsertBesideNoParent,
                         phrased(buf, u"It is a dynamic error if the target expression of an ", form_), this);
  }
  else if(kind != Node::element_string && kind != Node::document_string)
    VINTREL_RAISE_TEXT(InsertIntoTargetKind, phrased(buf, u"It is a type error for the target expression of an ", form_),
                       this);

  Sequence attributes(context->getMemoryManager());
  Sequence content(context->getMemoryManager());
  Result source = source_->createResult(context, 0);
  // Attributes must lead. For (attribute a, element b, attribute c), a goes to attributes, b to
  // content, and c raises because content is no longer empty.
  for(Item::Ptr item = source->next(context); item.notNull(); item = source->next(context)) {
    const Node::Ptr node = static_cast<const Node *>(item.get());
    if(node->dmNodeKind() != Node::attribute_string) {
      content.addItem(item);
      continue;
    }
    if(!content.isEmpty())
      VINTREL_RAISE_TEXT(InsertAttributeOrder,
                         phrased(buf, u"Attribute nodes must occur before other nodes in the source expression for an ",
                                 form_),
                         this);
    UpdateSupport::checkAttributeBinding(node, owner, form_.leadIn, VINTREL_SITE, this, context);
    attributes.addItem(item);
  }

  PendingUpdateList list;
  // The owner can be a document: as the target of an into form, or as the parent when inserting
  // beside its root element. Content without attributes is accepted in both cases.
  if(!attributes.isEmpty()) {
    if(owner->dmNodeKind() == Node::document_string) {
      if(form_.beside) VINTREL_RAISE(InsertAttributeBesideDocumentChild, this);
      VINTREL_RAISE(InsertAttributeIntoDocument, this);
    }
    // Attributes go to owner, the rest to target. Inserting attribute a and element b before
    // element x in p gives INSERT_ATTRIBUTES on p, then INSERT_BEFORE on x; empty content gives an
    // empty list.
    list.addUpdate(PendingUpdate(PendingUpdate::INSERT_ATTRIBUTES, owner, attributes, this));
  }
  if(!content.isEmpty()) list.addUpdate(PendingUpdate(form_.contentKind, target, content, this));
  return list;
}

// ------------------------------------------------------------ passes
// The walk over the operands of each form: source, then target; and each
// form's copy.
void UInsert::walkChildren(ASTWalker &walker)
{
  // The walker may hand back another node, so its result is stored.
  setSource(walker.walk(getSource()));
  setTarget(walker.walk(getTarget()));
}

// Calling the class's own constructor picks the same Form again, so it need not be passed.
#define VINTREL_UPDATE_INSERT_COPY(Class)                                    \
  ASTNode *Class::copy(DynamicContext *context) const                        \
  {                                                                          \
    XPath2MemoryManager *mm = context->getMemoryManager();                   \
    return finishCopy(new(mm) Class(getSource(), getTarget(), mm), context); \
  }

VINTREL_UPDATE_INSERT_COPY(UInsertAsFirst)
VINTREL_UPDATE_INSERT_COPY(UInsertAsLast)
VINTREL_UPDATE_INSERT_COPY(UInsertInto)
VINTREL_UPDATE_INSERT_COPY(UInsertAfter)
VINTREL_UPDATE_INSERT_COPY(UInsertBefore)
