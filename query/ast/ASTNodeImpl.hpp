// ASTNodeImpl: the base class of every concrete expression node. It holds
// the node's StaticAnalysis, its kind and its memory manager, and gives every
// ASTNode operation a default except staticResolution, staticTypingImpl and
// createResult.
//
// Nodes are placed on their memory manager:
//   new(mm) XQIf(test, a, b, mm)
// and given back with release(), which walks the subtree (ASTReleaser).
#ifndef VINTREL_AST_ASTNODEIMPL_HPP
#define VINTREL_AST_ASTNODEIMPL_HPP

#include <xercesc/util/XMemory.hpp>

#include "ast/ASTNode.hpp"
#include "ast/StaticAnalysis.hpp"
#include "events/EventGenerator.hpp"
#include "memory/XPath2MemoryManager.hpp"

class ASTNodeImpl : public ASTNode
{
public:
  // Placement on the node's memory manager; a throwing constructor gives the
  // block back to the same manager.
  static void *operator new(size_t size, xercesc::MemoryManager *mm) { return mm->allocate(size); }
  static void operator delete(void *p, xercesc::MemoryManager *mm) { mm->deallocate(p); }
  // Nodes are never deleted; release() frees them.
  static void operator delete(void *) {}

  ASTNodeImpl(whichType type, XPath2MemoryManager *mm);
  virtual ~ASTNodeImpl();

  virtual void release();
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual bool isSubsetOf(const ASTNode *other) const;
  virtual bool isEqualTo(const ASTNode *other) const;
  virtual whichType getType() const;
  virtual XPath2MemoryManager *getMemoryManager() const;

  virtual ASTNode *staticTyping(StaticContext *context, StaticTyper *styper);
  virtual const StaticAnalysis &getStaticAnalysis() const;
  virtual bool isConstant() const;
  virtual bool isDateOrTimeAndHasNoTimezone(StaticContext *context) const;

  virtual Result iterateResult(AdoptedResult contextItems, DynamicContext *context) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  // Replaces this node by the child in `child`: the caller's pointer is set
  // to null, this node and its other children are released, and the former
  // child is returned.
  ASTNode *substitute(ASTNode *&child);

  // The static analysis, to be rebuilt by staticTypingImpl and filled by the
  // optimiser passes and the copier.
  StaticAnalysis &getStaticAnalysis() { return src_; }

protected:
  // Only XQUserFunctionInstance changes its kind after construction.
  void setType(whichType type) { kind_ = type; }

  StaticAnalysis src_;

private:
  ASTNodeImpl(const ASTNodeImpl &);
  ASTNodeImpl &operator=(const ASTNodeImpl &);

  whichType kind_;
  XPath2MemoryManager *memMgr_;
};

#endif
