// TupleNode: one clause of a FLWOR or quantified expression. A chain of
// clauses runs backwards: each clause points to the one before it (its
// parent), the first is a ContextTuple, and the owner (XQReturn or
// XQQuantified) holds the last. At run time each clause makes a tuple stream
// (TupleResult.hpp) that pulls from its parent's.
//
// min and max bound the number of tuples the chain up to this clause yields;
// static typing sets them (products saturate at StaticType::UNLIMITED).
#ifndef VINTREL_AST_TUPLENODE_HPP
#define VINTREL_AST_TUPLENODE_HPP

#include <cstddef>

#include <xercesc/util/PlatformUtils.hpp>

#include "ast/ASTKinds.hpp"
#include "exceptions/LocationInfo.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/RefCountPointer.hpp"

class ASTWalker;
class DynamicContext;
class StaticAnalysis;
class StaticContext;
class TupleResult;
class XPath2MemoryManager;

class TupleNode : public LocationInfo
{
public:
  enum Type {
#define VINTREL_TUPLE_ENUM(value, E, ...) E = value,
    VINTREL_TUPLE_KINDS(VINTREL_TUPLE_ENUM, VINTREL_TUPLE_ENUM)
#undef VINTREL_TUPLE_ENUM
  };

  // Placement on the clause's memory manager; never deleted, see release().
  static void *operator new(size_t size, xercesc::MemoryManager *mm) { return mm->allocate(size); }
  static void operator delete(void *p, xercesc::MemoryManager *mm) { mm->deallocate(p); }
  static void operator delete(void *) {}

  virtual ~TupleNode() {}

  // Gives this clause, every clause before it and their expressions back to
  // the memory manager: the operands first (walkChildren), then the clause.
  virtual void release();
  // A deep copy of this clause, the clauses before it and their expressions
  // in `context`'s memory manager, with this clause's location and tuple
  // bounds; caller owns it. A kind that cannot be copied raises
  // ASTException.
  virtual TupleNode *copy(DynamicContext *context) const;
  // Hands each operand to `walker` and stores what it answers in its place:
  // the clause before this one, then the clause's expressions. This default
  // walks the clause before only.
  virtual void walkChildren(ASTWalker &walker);
  virtual Type getType() const { return type_; }
  virtual XPath2MemoryManager *getMemoryManager() const { return mm_; }

  // Each answers the clause that now stands in this one's place.
  virtual TupleNode *staticResolution(StaticContext *context) = 0;
  // The set-up step of static typing: checks, moves and tuple bounds.
  virtual TupleNode *staticTypingImpl(StaticContext *context) = 0;
  // Removes the clause's own variables from `usedSrc`, adds its expression's
  // record, then tears the parent down.
  virtual TupleNode *staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc) = 0;
  // The clause's stream over its parent's; evaluates nothing.
  virtual RefCountPointer<TupleResult> createResult(DynamicContext *context) const = 0;

  TupleNode *getParent() const { return parent_; }
  void setParent(TupleNode *parent) { parent_ = parent; }
  unsigned int getMin() const { return min_; }
  void setMin(unsigned int min) { min_ = min; }
  unsigned int getMax() const { return max_; }
  void setMax(unsigned int max) { max_ = max; }
  void *getUserData() const { return userData_; }
  void setUserData(void *data) { userData_ = data; }

protected:
  TupleNode(Type type, TupleNode *parent, XPath2MemoryManager *mm)
    : type_(type), parent_(parent), min_(0), max_(0), userData_(0), mm_(mm) {}
  TupleNode(const TupleNode &o) = default;
  TupleNode &operator=(const TupleNode &o) = default;

  // Moves this clause above its parent: the moving protocol shared by the
  // clauses that hoist themselves. Answers the clause that stands in this
  // clause's old place.
  TupleNode *moveAboveParent(StaticContext *context);

  // The steps every copy ends with: `result`, built from this clause's fields
  // and still sharing its operands, gets a copy of each operand, this
  // clause's location and its tuple bounds. Answers `result`.
  TupleNode *finishCopy(TupleNode *result, DynamicContext *context) const;
  // The release of the operands, then the clause's own block.
  void releaseOperands();
  void releaseClause();

private:
  Type type_;
  TupleNode *parent_;
  unsigned int min_;
  unsigned int max_;
  void *userData_;
  XPath2MemoryManager *mm_;
};

// The first clause of every chain: one tuple that binds nothing.
class ContextTuple : public TupleNode
{
public:
  ContextTuple(XPath2MemoryManager *mm) : TupleNode(CONTEXT_TUPLE, 0, mm) {}

  virtual TupleNode *copy(DynamicContext *context) const;
  virtual TupleNode *staticResolution(StaticContext *context);
  virtual TupleNode *staticTypingImpl(StaticContext *context);
  virtual TupleNode *staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc);
  virtual RefCountPointer<TupleResult> createResult(DynamicContext *context) const;
};

#endif
