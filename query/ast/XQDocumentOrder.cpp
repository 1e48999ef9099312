// XQDocumentOrder: the ordering mode, the self-removal at typing and the
// two results; the structural passes of the kind at the end.
#include "ast/XQDocumentOrder.hpp"

#include <algorithm>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"

// Wraps an expression whose nodes may come repeated or out of order. Resolution fixes the ordering
// mode, typing drops the wrapper where it has nothing to do, and evaluation picks one of two lazy
// results: one reads the whole input and sorts it, the other streams and remembers the nodes it
// has passed on. Both first ask the input whether it is already distinct and in order, which
// spares them that work.
XQDocumentOrder::XQDocumentOrder(ASTNode *expr, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(DOCUMENT_ORDER, memMgr), expr_(expr), unordered_(false)
{
}

XQDocumentOrder::XQDocumentOrder(ASTNode *expr, bool unordered, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(DOCUMENT_ORDER, memMgr), expr_(expr), unordered_(unordered)
{
}

ASTNode *XQDocumentOrder::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // Overwrites the flag given to the constructor: the mode in force at resolution decides, and
  // copy() hands it on.
  unordered_ = context->getNodeSetOrdering() == StaticContext::ORDERING_UNORDERED;
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQDocumentOrder::staticTypingImpl(StaticContext *)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  src_.clear();
  src_.add(operand);
  StaticType &type = src_.getStaticType();
  // Only the lower bound is loosened: 3 to 5 items become 1 to 5, since five arrivals may still be
  // distinct, while a minimum of 0 stays because an empty input gives nothing.
  type = operand.getStaticType();
  // Removing duplicates may leave a single node.
  if(type.getMin() != 0) type.setCardinality(1, type.getMax());

  if(!type.containsType(StaticType::NODE_TYPE) || (operand.getProperties() & StaticAnalysis::IN_DOC_ORDER))
    return substitute(expr_);

  src_.setProperties(operand.getProperties() | StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DOCS_GROUPED);
  return this;
}

Result XQDocumentOrder::createResult(DynamicContext *context, int flags) const
{
  Result input = expr_->createResult(context, flags);
  if(unordered_) return new UniqueNodesResult(this, input, context);
  return new DocumentOrderResult(this, input, context);
}

DocumentOrderResult::DocumentOrderResult(const LocationInfo *location, const Result &input, DynamicContext *context)
  : LazySequenceResult(location, context), input_(input)
{
}

void DocumentOrderResult::getResult(Sequence &toFill, DynamicContext *context) const
{
  // Asked before toSequence reads the input, which is released right after, so this can run only
  // once.
  const bool sorted = input_->distinctInOrder(context);
  toFill = input_->toSequence(context);
  input_ = Result(0);
  if(!sorted) toFill.sortIntoDocumentOrder(context);
}

std::string DocumentOrderResult::asString(DynamicContext *, int) const
{
  return "documentorderresult";
}

UniqueNodesResult::UniqueNodesResult(const XQDocumentOrder *wrapper, const Result &input, DynamicContext *context)
  : ResultImpl(wrapper), input_(input), state_(0), seen_(UniqueLess{context})
{
}

Item::Ptr UniqueNodesResult::next(DynamicContext *context)
{
  if(state_ == 0 && input_->distinctInOrder(context)) state_ = 3;
  if(state_ == 3) return input_->next(context);
  Item::Ptr item = input_->next(context);
  // The first item decides for the whole input. In state 1 each later item is cast to a node
  // unchecked, so nodes and atomic values must not be mixed.
  if(state_ == 0 && item.notNull()) state_ = item->isNode() ? 1 : 2;
  if(state_ == 1) {
    while(item.notNull() && !firstArrival(static_cast<const Node *>(item.get()))) item = input_->next(context);
  }
  return item;
}

long long UniqueNodesResult::count(DynamicContext *context)
{
  // Handing the count to the input is right only before the first item or in state 3; in states 1
  // and 2 the base class counts.
  if(state_ == 0 && input_->distinctInOrder(context)) state_ = 3;
  if(state_ == 3) return input_->count(context);
  return ResultImpl::count(context);
}

bool UniqueNodesResult::firstArrival(const Node::Ptr &node)
{
  const UniqueLess less = seen_.key_comp();
  // For arrivals 1, 3, 2, 3, 2 in node order, 1 and 3 are appended, 2 goes into seen_, the second
  // 3 is found by the binary search and the second 2 is refused by the insert. Appending only
  // greater nodes keeps the vector sorted, which that search relies on.
  if(ascending_.empty() || less(ascending_.back(), node)) {
    // After every node so far in the vector: new unless it came out of
    // order before.
    if(!seen_.empty() && seen_.count(node) != 0) return false;
    ascending_.push_back(node);
    return true;
  }
  if(std::binary_search(ascending_.begin(), ascending_.end(), node, less)) return false;
  return seen_.insert(node).second;
}

std::string UniqueNodesResult::asString(DynamicContext *, int) const
{
  return "uniquenodesresult";
}

// ------------------------------------------------------- structural passes

void XQDocumentOrder::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
}

ASTNode *XQDocumentOrder::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQDocumentOrder *result = new(mm) XQDocumentOrder(getExpression(), getUnordered(), mm);
  return finishCopy(result, context);
}
