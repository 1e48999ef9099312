// XQNav: the path expression E1/E2/.../En. Each step is any expression,
// usually an axis step or a filtered step. The path owns the rules no
// single step can see: whether the result must be sorted (it combines the
// steps' property bits and wraps itself once in an XQDocumentOrder that
// removes itself where the bits prove the order), that every step but the
// last yields nodes ([err:XPTY0019]) and that the last yields nodes or
// non-nodes but not both ([err:XPTY0018]), the focus of each later step,
// and a few rewrites at typing time.
//
// combineProperties is also the simple map's rule for its two operands.
#ifndef VINTREL_AST_XQNAV_HPP
#define VINTREL_AST_XQNAV_HPP

#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "memory/VintrelAllocator.hpp"
#include "runtime/ResultImpl.hpp"

class XQNav : public ASTNodeImpl
{
public:
  struct StepInfo
  {
    StepInfo() : step(0) {}
    StepInfo(ASTNode *s) : step(s) {}

    ASTNode *step;
  };
  typedef std::vector<StepInfo, VintrelAllocator<StepInfo> > Steps;

  XQNav(XPath2MemoryManager *memMgr);
  // Adopts `step` (a path's steps are spliced in).
  XQNav(ASTNode *step, XPath2MemoryManager *memMgr);
  // A copy of `steps`; the copier passes the original's sortAdded.
  XQNav(const Steps &steps, bool sortAdded, XPath2MemoryManager *memMgr);

  // Appends the step; a path's steps are appended one by one.
  void addStep(const StepInfo &step);
  // Inserts the step (or a path's steps, in order) at the front.
  void addStepFront(ASTNode *step);

  const Steps &getSteps() const { return steps_; }
  Steps &getSteps() { return steps_; }
  bool getSortAdded() const { return sortAdded_; }
  void setSortAdded(bool value) { sortAdded_ = value; }

  // The first resolution wraps the path in its document-order node and
  // answers that; later ones resolve the steps.
  virtual ASTNode *staticResolution(StaticContext *context);
  // The steps are typed already (each in the focus of the previous one).
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  // The properties (StaticAnalysis bits) of the path `path` followed by the
  // step `step`.
  static unsigned int combineProperties(unsigned int path, unsigned int step);

private:
  bool rewriteSteps();

  Steps steps_;
  bool sortAdded_;
};

// [err:XPTY0019] for a non-node from a step before the last.
class IntermediateStepCheckResult : public ResultImpl
{
public:
  IntermediateStepCheckResult(const LocationInfo *location, const Result &parent);

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
};

// [err:XPTY0018] when the last step mixes nodes and non-nodes.
class LastStepCheckResult : public ResultImpl
{
public:
  LastStepCheckResult(const LocationInfo *location, const Result &parent);

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
  // 0 nothing seen yet; 1 the first item was a node; 2 it was not.
  int state_;
};

#endif
