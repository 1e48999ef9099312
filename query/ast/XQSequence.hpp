// XQSequence: the comma operator, the concatenation of its children (none:
// the empty sequence). Evaluated lazily child after child; the last child is
// handed to the caller as a tail. constantFold rebuilds a computed value as
// a sequence of literals.
#ifndef VINTREL_AST_XQSEQUENCE_HPP
#define VINTREL_AST_XQSEQUENCE_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class XQSequence : public ASTNodeImpl
{
public:
  XQSequence(XPath2MemoryManager *memMgr);
  // Copies the vector (the nodes are adopted).
  XQSequence(const VectorOfASTNode &children, XPath2MemoryManager *memMgr);

  // Adopts `child`.
  void addItem(ASTNode *child) { children_.push_back(child); }
  // The visitors write the optimised children back through this reference.
  const VectorOfASTNode &getChildren() const { return children_; }

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  // Reads `result` to its end into a new sequence of literals allocated from
  // `memMgr` at `location`; null (with nothing left allocated) when the value
  // has more than 31 items.
  static XQSequence *constantFold(Result &result, DynamicContext *context, XPath2MemoryManager *memMgr,
                                  const LocationInfo *location);
  static XQSequence *constantFold(AdoptedResult result, DynamicContext *context, XPath2MemoryManager *memMgr,
                                  const LocationInfo *location)
  {
    return constantFold(const_cast<Result &>(result), context, memMgr, location);
  }

private:
  VectorOfASTNode children_;
};

class XQSequenceResult : public ResultImpl
{
public:
  XQSequenceResult(const XQSequence *seq);

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

private:
  const XQSequence *seq_;
  VectorOfASTNode::const_iterator it_;
  Result currentResult_;
};

#endif
