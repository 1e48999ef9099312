// ASTNodeImpl: the base class of every concrete expression node. It holds
// the node's StaticAnalysis, its kind and its memory manager, and gives every
// ASTNode operation a default except staticResolution, staticTypingImpl and
// createResult.
//
// Nodes are placed on their memory manager:
//   new(mm) XQIf(test, a, b, mm)
// and given back with release(), which releases the operands first (each
// kind's walkChildren hands them to the walker, ast/ASTWalker.hpp).
#ifndef VINTREL_AST_ASTNODEIMPL_HPP
#define VINTREL_AST_ASTNODEIMPL_HPP

#include <xercesc/util/XMemory.hpp>

#include "ast/ASTNode.hpp"
#include "context/StaticAnalysis.hpp"
#include "events/EventGenerator.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/VintrelExport.h"

class ASTWalker;
class LocationInfo;

class VINTREL_EXPORT ASTNodeImpl : public ASTNode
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

  // The operands (walkChildren), then the node's own analysis and block; a
  // kind that owns more (a vector of its operands) frees it in its own.
  virtual void release();
  // Each built kind makes its copy (see ASTKinds.hpp); this one raises
  // ASTException, for the kinds not built yet.
  virtual ASTNode *copy(DynamicContext *context) const;
  // Hands each operand to `walker` and stores what it answers in its place,
  // in evaluation order. This default has no operands.
  virtual void walkChildren(ASTWalker &walker);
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

  // Raises ASTException "This kind of expression cannot be copied
  // [err:VINTREL]" located at `where`.
  [[noreturn]] static void cannotCopy(const LocationInfo *where);

protected:
  // The steps every copy ends with: `result`, built from this node's fields
  // and still sharing its operands, gets a copy of each operand (in
  // `context`'s memory manager, ast/ASTWalker.hpp), this node's location
  // and its static analysis. Answers `result`.
  ASTNode *finishCopy(ASTNodeImpl *result, DynamicContext *context) const;
  // The parts of a release: the operands; the node's analysis and block;
  // a vector of operands held as a member, freed in place.
  void releaseOperands();
  void releaseNode();
  static void releaseVector(const VectorOfASTNode &v);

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
