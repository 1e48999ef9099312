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
#include "fastxdm/FastXDMDocument.hpp"
#include "ast/FastXDMPath.hpp"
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
  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  // The steps are typed already (each in the focus of the previous one).
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  // The number of items createResult() would give, when the path is a
  // walk of plain child steps from a variable bound to one node, or a
  // relative path of such a walk from a node as the focus, counted without
  // a result; -1 otherwise.
  long long countFromSoleItem(DynamicContext *context) const;
  // For the same paths (child steps, maybe of one position each, maybe an
  // attribute step last, from a variable bound to one FastXDM node or from
  // such a node as the focus): the nodes createResult would give, handed
  // to `visitor` in their order until it stops the walk, without a result
  // or items. -1 for any other path or value (nothing visited), else 1
  // when the visitor stopped, 0 when the walk ended.
  int visitFromSoleItem(FastXDMPathResult::Visitor &visitor, DynamicContext *context) const;
  // The same paths from a node of another model that walks such steps
  // itself (Node::visitSteps): its nodes handed to `visitor` (null: the
  // walk stops at the first node), with the same answers; -1 also for a
  // FastXDM node.
  int visitFromSoleNode(Node::StepsVisitor *visitor, DynamicContext *context) const;
  // Whether createResult would give at least one item, found as above
  // (stopping at the first node), from a node of either model: 1 or 0,
  // -1 when it cannot tell so.
  int hasItemFromSoleItem(DynamicContext *context) const;
  // For a relative path planned as one walk from the focus (a filter's
  // predicate, as visitFromSoleItem takes it): its steps, which live as
  // long as the path; false for any other path.
  bool walkFromFocus(const FastXDMPathStep *&steps, size_t &count) const;

  // The parts of a path planned as three segments: a first step evaluated
  // on its own, one walk over records from the node it gives, and a last
  // step evaluated once per node the walk reaches (a function called with
  // each as the focus), with no check of the items between them or after.
  struct MappedWalk
  {
    const ASTNode *first;
    const FastXDMPathStep *steps;
    size_t count;
    // The walk's last step, and the last step of the path.
    const ASTNode *walkLast, *map;
  };
  // Whether the path has such a plan: then `parts` holds it. The plan
  // lives as long as the path.
  bool mappedWalk(MappedWalk &parts) const;

  // The properties (StaticAnalysis bits) of the path `path` followed by the
  // step `step`.
  static unsigned int combineProperties(unsigned int path, unsigned int step);

private:
  bool rewriteSteps();

  // One segment of the path's evaluation: `length` steps walked over FastXDM
  // records from the run `walk`, or (walk null) one step evaluated on its
  // own. `first` and `last` are its first and last step; `checkAfter`, the
  // step before whose items are checked to be nodes (null: no check).
  struct Segment
  {
    const FastXDMPathStep *walk;
    size_t length;
    const ASTNode *first, *last, *checkAfter;
  };
  // Replaces `result` (the items before, unread for the `first` segment)
  // by the result of `segment` over them, or over the focus; `oneItem`
  // says that they are one item at most (the focus, or the value of a
  // path's first expression typed so). A walk worked out as it goes takes
  // over its steps `run`; a plan's walk passes none.
  static void segmentResult(const Segment &segment, bool first, bool oneItem, Result &result,
                            std::vector<FastXDMPathStep> *run,
                            DynamicContext *context, int flags);
  // Whether the segment after `start`, the first, reads one item at most:
  // `start` is the path's first expression, not a walk, typed so (it is
  // evaluated once, so its type is that of all its items; a later
  // segment's type is of what it gives per item before it).
  static bool startsFromOne(const Segment &start);
  // Works out the segment from `i` after the step `previous` (null: none);
  // a walk's steps go to `run`.
  static Segment collectSegment(Steps::const_iterator i, Steps::const_iterator end, const ASTNode *previous,
                                std::vector<FastXDMPathStep> &run);
  // Whether the last step's items need the check that they are not both
  // nodes and other items.
  static bool lastStepChecked(const ASTNode *last);
  // The nodes a plan was made from: the steps, and for each filter among
  // them its place, expression and predicate, so a plan whose steps were
  // replaced since is never read.
  struct PlannedFilter
  {
    size_t index;
    const ASTNode *expression, *predicate;
  };
  PlannedFilter plannedFilter(size_t index) const;
  // Collects into `run` the steps from `i` that make one walk over records;
  // answers how many (0: the step at `i` is evaluated on its own).
  static size_t collectRun(Steps::const_iterator i, Steps::const_iterator end, std::vector<FastXDMPathStep> &run);
  // Works out the segments once, when the path is typed, in the node's
  // memory; a path with a value test gets none (a test keeps caches of its
  // own per walk), nor does one typed without a context.
  void makePlan();
  // The plan, when it is still that of the steps.
  const Segment *plan() const;
  // For a plan of a variable and one walk, or a relative path of one walk:
  // the FastXDM node the walk starts from (the variable's one item, or the
  // focus), when the plan walks on the stack (planWalksFromSole_,
  // planWalksFromFocus_) and that item is one FastXDM node, kept in
  // `item`, with `walk` set to the walk's segment; null otherwise.
  const FastXDMNodeImpl *soleWalkStart(DynamicContext *context, const Segment *&walk, Item::Ptr &item) const;
  // The same item for a plan of such a walk, of any kind (null: none, or
  // no such plan).
  bool soleWalkItem(DynamicContext *context, const Segment *&walk, Item::Ptr &item) const;

  Steps steps_;
  bool sortAdded_;
  const Segment *plan_;
  // The plan's segments, and whether the last step's items need the check
  // that they are not both nodes and other items.
  size_t planSegments_;
  bool planLastChecked_;
  // The plan is a variable and one walk of steps that a walk from one node
  // takes on the stack (FastXDMPathResult::walksOnStack).
  bool planWalksFromSole_;
  // Whether the plan is one walk, from the focus, that StackWalk takes on
  // the stack.
  bool planWalksFromFocus_;
  const StepInfo *plannedNodes_;
  size_t plannedCount_;
  const PlannedFilter *plannedFilters_;
  size_t plannedFilterCount_;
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
