// UTransform: the copy clauses' wrappers, the typing rules of the three
// clauses, and the evaluation on the first pull.
#include "update/UTransform.hpp"

#include <set>

#include <xercesc/util/XMLString.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQCopyOf.hpp"
#include "memory/QualifiedName.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "update/UApplyUpdates.hpp"
#include "context/UpdateFactory.hpp"
#include "update/UpdateSupport.hpp"
#include "memory/XPath2Utils.hpp"

// Evaluates a copy-modify-return expression: run() binds the copies, has the modify clause build
// its list, checks that the targets lie inside the copies, applies the list and then opens the
// return clause. CopyBinding records carry a variable's name and expression from resolution
// through typing to that point, with a null qname_ marking a clause whose variable is unused. The
// first pull triggers the work, and scope_ keeps the variables as long as the result lives.
CopyBinding::CopyBinding(XPath2MemoryManager *memMgr, const XMLCh *qname, ASTNode *expr)
  : qname_(memMgr->getPooledString(qname)), uri_(0), name_(0), src_(memMgr), expr_(expr)
{
}

CopyBinding::CopyBinding(XPath2MemoryManager *memMgr, const CopyBinding &other)
  : qname_(other.qname_), uri_(other.uri_), name_(other.name_), src_(other.src_, memMgr), expr_(other.expr_)
{
}

UTransform::UTransform(VectorOfCopyBinding *bindings, ASTNode *modify, ASTNode *returnExpr,
                       XPath2MemoryManager *memMgr)
  : UTransform(bindings, modify, returnExpr, DocumentCache::VALIDATION_SKIP, memMgr)
{
}

UTransform::UTransform(VectorOfCopyBinding *bindings, ASTNode *modify, ASTNode *returnExpr,
                       DocumentCache::ValidationMode valMode, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(UTRANSFORM, memMgr), bindings_(bindings), modify_(modify), return_(returnExpr), valMode_(valMode)
{
}

ASTNode *UTransform::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  for(CopyBinding *binding : *bindings_) {
    QualifiedName name(binding->qname_, mm);
    const XMLCh *prefix = name.getPrefix();
    // Without a prefix uri_ stays null: x has no namespace, and p:x takes the one bound to p.
    if(prefix != 0 && *prefix != 0) binding->uri_ = context->getUriBoundToPrefix(prefix, this);
    binding->name_ = mm->getPooledString(name.getName());

    // The variable holds a deep copy of the value, which must be one node;
    // the copy keeps the namespaces it does not use only under
    // copy-namespaces preserve.
    ASTNodeImpl *copy = new(mm) XQCopyOf(binding->expr_, context->getPreserveNamespaces(), mm);
    copy->setLocationInfo(this);
    ASTNode *one = UpdateSupport::treatAs(copy, SequenceType::ItemType::ANY_NODE_TEST, SequenceType::EXACTLY_ONE,
                                          u"err:XUTY0013", this, context);
    binding->expr_ = one->staticResolution(context);
  }
  modify_ = modify_->staticResolution(context);
  return_ = return_->staticResolution(context);
  valMode_ = context->getRevalidationMode();
  return this;
}

ASTNode *UTransform::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  for(const CopyBinding *binding : *bindings_)
    if(binding->expr_->getStaticAnalysis().isUpdating()) VINTREL_RAISE(CopyUpdating, this);

  const StaticAnalysis &modify = modify_->getStaticAnalysis();
  src_.add(modify);
  // The modify clause's updates end at the copies, so its updating mark is cleared once its
  // analysis has been merged in.
  src_.updating(false);
  if(!modify.isUpdating() && !modify.isPossiblyUpdating()) VINTREL_RAISE(ModifyNotUpdating, this);

  const StaticAnalysis &ret = return_->getStaticAnalysis();
  src_.getStaticType() = ret.getStaticType();
  src_.setProperties(ret.getProperties());
  src_.add(ret);
  if(ret.isUpdating()) VINTREL_RAISE(ReturnUpdating, this);

  // Runs backwards, since a clause may use variables of earlier ones. With copy $a := x, $b :=
  // $a/c and just $b used later, $b is removed first, adding the analysis of $a/c brings $a into
  // use, and $a is then kept. Forwards, $a would be dropped.
  for(VectorOfCopyBinding::reverse_iterator it = bindings_->rbegin(); it != bindings_->rend(); ++it) {
    CopyBinding *binding = *it;
    if(!src_.removeVariable(binding->uri_, binding->name_)) binding->qname_ = 0;
    src_.add(binding->expr_->getStaticAnalysis());
  }

  // With no context there is no manager for a new list, so unused clauses stay in place and run()
  // skips them by their null qname_.
  if(context != 0) {
    XPath2MemoryManager *mm = context->getMemoryManager();
    VectorOfCopyBinding *kept =
      new(mm->allocate(sizeof(VectorOfCopyBinding))) VectorOfCopyBinding(VintrelAllocator<CopyBinding *>(mm));
    for(const CopyBinding *binding : *bindings_) {
      if(binding->qname_ == 0) continue;
      CopyBinding *copy = new(mm->allocate(sizeof(CopyBinding))) CopyBinding(mm, *binding);
      copy->setLocationInfo(binding);
      kept->push_back(copy);
    }
    bindings_ = kept;
  }
  return this;
}

Result UTransform::createResult(DynamicContext *context, int) const
{
  return new TransformResult(this, context);
}

UTransform::TransformResult::TransformResult(const UTransform *ast, DynamicContext *context)
  : ResultImpl(ast), ast_(ast), toDo_(true), scope_(context->getMemoryManager(), context->getVariableStore())
{
}

Item::Ptr UTransform::TransformResult::next(DynamicContext *context)
{
  context->testInterrupt();
  // The return clause is evaluated lazily and reads the copied variables, so scope_ has to be put
  // in place on each pull and not just for run().
  AutoVariableStoreReset reset(context, &scope_);
  if(toDo_) {
    // Cleared before run(), so a pull after an error does not start the updates a second time.
    toDo_ = false;
    run(context);
  }
  Item::Ptr item = returnResult_->next(context);
  if(item.isNull()) returnResult_ = 0;
  return item;
}

namespace {

struct NodeOrder {
  const DynamicContext *context;
  // Orders by the node comparison and not by pointer value, as copies is searched with nodes
  // reached through dmParent().
  bool operator()(const Node::Ptr &a, const Node::Ptr &b) const { return a->uniqueLessThan(b, context); }
};

} // namespace

void UTransform::TransformResult::run(DynamicContext *context)
{
  std::set<Node::Ptr, NodeOrder> copies(NodeOrder{context});
  for(const CopyBinding *binding : *ast_->getBindings()) {
    if(binding->qname_ == 0) continue;
    Sequence value = binding->expr_->createResult(context, 0)->toSequence(context);
    for(const Item::Ptr &item : value) copies.insert(static_cast<const Node *>(item.get()));
    scope_.setVar(binding->uri_, binding->name_, value, ResultBufferImpl::UNLIMITED_COUNT);
  }

  PendingUpdateList pul = ast_->getModifyExpr()->createUpdateList(context);
  // A target is accepted if it or an ancestor is a copy: deleting a price inside a copied item
  // climbs from price to item and stops, while a node of the source document climbs to null and
  // raises. The loop finishes before apply(), so a refused target leaves the copies unchanged.
  for(const PendingUpdate &update : pul) {
    Node::Ptr node = update.getTarget();
    while(node.notNull() && copies.find(node) == copies.end()) node = node->dmParent(context);
    if(node.isNull()) VINTREL_RAISE(TargetNotCopied, &update);
  }
  UApplyUpdates::apply(pul, ast_->getRevalidationMode(), context);
  // Opened after the updates, so the return clause sees the changed copies.
  returnResult_ = ast_->getReturnExpr()->createResult(context, 0);
}

// ------------------------------------------------------------ passes
// The copy clauses in order, then modify, then return.

void UTransform::walkChildren(ASTWalker &walker)
{
  for(CopyBinding *binding : *getBindings()) binding->expr_ = walker.walk(binding->expr_);
  setModifyExpr(walker.walk(getModifyExpr()));
  setReturnExpr(walker.walk(getReturnExpr()));
}

ASTNode *UTransform::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // New records are needed because walkChildren() writes expr_ into them; with shared ones a walk
  // over the copy would change this node too.
  VectorOfCopyBinding *bindings =
    new(mm->allocate(sizeof(VectorOfCopyBinding))) VectorOfCopyBinding(VintrelAllocator<CopyBinding *>(mm));
  for(const CopyBinding *binding : *getBindings()) {
    CopyBinding *copy = new(mm->allocate(sizeof(CopyBinding))) CopyBinding(mm, *binding);
    copy->setLocationInfo(binding);
    bindings->push_back(copy);
  }
  UTransform *result =
    new(mm) UTransform(bindings, getModifyExpr(), getReturnExpr(), getRevalidationMode(), mm);
  return finishCopy(result, context);
}

void UTransform::release()
{
  releaseOperands();
  VectorOfCopyBinding *bindings = getBindings();
  if(bindings != 0) {
    XPath2MemoryManager *mm = getMemoryManager();
    // Records and list were built by placement new in manager memory, so their destructors are
    // called by hand before the memory goes back.
    for(CopyBinding *binding : *bindings) {
      binding->src_.clear();
      binding->~CopyBinding();
      mm->deallocate(binding);
    }
    bindings->~VectorOfCopyBinding();
    mm->deallocate(bindings);
  }
  releaseNode();
}
