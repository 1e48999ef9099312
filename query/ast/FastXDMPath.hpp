// FastXDMPathResult: a run of consecutive child and descendant steps of a
// path (such as site/people/person or closed_auction/annotation//keyword),
// each maybe filtered by a value test (FastXDMValueTest.hpp), walked on the
// records of a FastXDM document in one depth-first loop: one cursor per
// step, each step's test read once for the whole run, and an item made
// only for a record the last step reaches (or that a value test leaves to
// the general evaluation of its predicate). The nodes come in the order,
// and as often, as the steps evaluated one after the other would give
// them, but that a descendant step after a descendant step is not walked
// again from a record below one it was walked from (the path keeps each
// node once). A context item of another document model goes through the steps'
// own evaluation.
#ifndef VINTREL_AST_FASTXDMPATH_HPP
#define VINTREL_AST_FASTXDMPATH_HPP

#include <cstdint>
#include <memory>
#include <vector>

#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/FastXDMValueTest.hpp"
#include "runtime/ResultImpl.hpp"

class ASTNode;
class XQStep;

// One step of a run: the axis step, and the predicate filtering it (null:
// none) with its value test, or, for a child step, the one position it
// selects among each parent's children.
struct FastXDMPathStep {
  static const unsigned int LAST = ~0u;

  const XQStep *step = 0;
  // The predicate node around the step, for the general evaluation.
  const ASTNode *node = 0;
  const ASTNode *predicate = 0;
  std::unique_ptr<FastXDMValueTest> test;
  // 0: none; from 1 a position; LAST the last.
  unsigned int position = 0;
  // For a step of a plan, the key its walks keep their filter and what
  // its name comparisons learned under (0: not kept).
  uint64_t serial = 0;
};

// The steps a walk reads: a block of consecutive steps.
struct FastXDMPathStepRange {
  const FastXDMPathStep *first = 0, *last = 0;

  size_t size() const { return static_cast<size_t>(last - first); }
  const FastXDMPathStep &front() const { return *first; }
  const FastXDMPathStep &back() const { return last[-1]; }
  const FastXDMPathStep &operator[](size_t i) const { return first[i]; }
  const FastXDMPathStep *begin() const { return first; }
  const FastXDMPathStep *end() const { return last; }
};

class FastXDMPathResult : public ResultImpl
{
public:
  typedef FastXDMPathStep Step;

  // Whether `step` can be a step without a predicate in a run: a child or
  // descendant step whose test is answered from the records.
  static bool walks(const ASTNode *step);
  // Whether `step` can end a run: an attribute step of a name test.
  static bool endsWalk(const ASTNode *step);
  // Gives `step`, a step of a plan that outlives its walks, a key of its
  // own: each walk then starts from a copy of the filter the walks before
  // it on the same thread left for the same document, with what they
  // learned of its names, instead of reading the test and comparing the
  // names as text again.
  static void keepLearned(Step &step);

  // The child steps (each maybe of a position) of the first path that
  // `expression` reads from the focus, looking through the operands of its
  // operators and function calls, atomization, treat expressions,
  // effective boolean values and the expressions of filters, as plain
  // steps in `plain` (room for 16); their number, 0 for none. A filter
  // reads that path below each node it tests.
  static size_t stepsRead(const ASTNode *expression, Node::PlainStep *plain, int depth = 0);

  // The steps, in path order, from each of `contextItems`. Borrows the
  // AST nodes; takes over `contextItems`.
  FastXDMPathResult(const LocationInfo *location, std::vector<Step> &&steps, const Result &contextItems);
  // The same over `count` steps that outlive the walk (a path's plan made
  // when it was typed); none of them has a value test, whose caches are
  // the walk's own.
  FastXDMPathResult(const LocationInfo *location, const Step *steps, size_t count, const Result &contextItems);
  // The same from the one context item `contextItem`, read without a
  // sequence around it.
  FastXDMPathResult(const LocationInfo *location, const Step *steps, size_t count, const Item::Ptr &contextItem);
  ~FastXDMPathResult() override;

  // What a walk from one node hands the nodes it reaches to, in the order
  // and as often as the walk's result would give them: a record, or with
  // an attribute step last an attribute (then `record` is null). Answers
  // true to end the walk there. Borrows the document for the call.
  class Visitor
  {
  public:
    virtual bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
                       const FastXDMDocument::Attribute *attribute, DynamicContext *context) = 0;

  protected:
    ~Visitor() = default;
  };

  // The number of nodes `count` steps reach from `contextItem`, walked
  // with cursors on the stack and no result; -1 when the steps or the
  // item are of another kind (then the caller walks them through a
  // result). The steps are child steps without predicates, each maybe
  // choosing one position among a parent's children, the last maybe an
  // attribute step.
  static long long countFrom(const Step *steps, size_t count, const Item::Ptr &contextItem,
                             DynamicContext *context);
  // The same walk, giving each node reached to `visitor` until it asks to
  // stop: 1 when it did, 0 when the walk ended, -1 (nothing visited) for
  // steps or an item of another kind.
  static int visitFrom(const Step *steps, size_t count, const Item::Ptr &contextItem, Visitor &visitor,
                       DynamicContext *context);
  // Whether `count` steps are of the kind countFrom and visitFrom walk:
  // what depends only on the steps, worked out once for a plan's walk.
  static bool walksOnStack(const Step *steps, size_t count);
  // The same steps from a node of another model that walks them itself
  // (Node::visitSteps): each node it reaches handed to `visitor` (null:
  // the walk ends at the first node), with visitFrom's answers; -1 also
  // for a FastXDM node, an item that is no node, or steps of another
  // kind.
  static int visitFromOtherModel(const Step *steps, size_t count, const Item::Ptr &contextItem,
                                 Node::StepsVisitor *visitor, DynamicContext *context);
  // countFrom and visitFrom from the record of `from`, of steps that
  // walksOnStack allows.
  static long long countFromNode(const Step *steps, size_t count, const FastXDMNodeImpl &from,
                                 DynamicContext *context);
  static int visitFromNode(const Step *steps, size_t count, const FastXDMNodeImpl &from, Visitor &visitor,
                           DynamicContext *context);
  // The most nodes walkedFrom keeps in a result of its own.
  static const size_t WALKED_ROOM = 8;
  // The same walk, made at once: when it reaches at most WALKED_ROOM
  // nodes, `result` is set to a result of them (null for none), which
  // makes their items as they are read, and the answer is true. False
  // (`result` untouched) for steps or an item of another kind, or more
  // nodes: the caller then walks them through a FastXDMPathResult.
  static bool walkedFrom(const Step *steps, size_t count, const Item::Ptr &contextItem, DynamicContext *context,
                         Result &result);

  // The nodes `count` steps reach from `contextItem`, a node of another
  // document model, read by that model at once (Node::stepsResult), in the
  // order and number the walk would give them, without a walk around
  // them; null when a step is not a child or descendant step without a
  // predicate, or the item is not such a node or its model cannot read
  // the steps so.
  static Result otherModelSteps(const LocationInfo *location, const Step *steps, size_t count,
                                const Item::Ptr &contextItem);

  Item::Ptr next(DynamicContext *context) override;
  // Renews a node item that only `slot` holds for the next record.
  void nextInto(Item::Ptr &slot, DynamicContext *context) override;
  // The number of nodes left, walked without making their items (the
  // steps over a context item of another model still make theirs).
  long long count(DynamicContext *context) override;
  // Says that the context items given to the constructor are one item at
  // most (the focus, a path's root), for distinctInOrder.
  void fromOneItemAtMost() { oneContextItem_ = true; }
  // True before the walk begins from one node (the sole context item, or
  // the one the context items give when they are one at most, which is
  // then taken) when
  // every step after a descendant step is a descendant step, or the last
  // an attribute step: child steps from nodes of which none lies below
  // another reach each node once and in order, and consecutive descendant
  // steps walk on past the records they found, so the walk gives its nodes
  // once, in document order.
  bool distinctInOrder(DynamicContext *context) override;

private:
  // A step's place in the walk: the next record to look at (null: none
  // left) below a record of `level`, and its test read for the document.
  // A child step whose children the name index lists walks them from
  // `from` to `to` instead (`next` null), `end` ending the name's records;
  // `from` stays where the last such walk ended, and `until` at the end
  // of that parent's subtree, where the next one starts its search.
  struct Cursor {
    const FastXDMDocument::Node *next;
    unsigned int level;
    FastXDMRecordFilter filter;
    const FastXDMDocument::Index *from, *to, *end;
    FastXDMDocument::Index until;
    // The parents since one last found its range where the last one
    // ended (see beginListed in FastXDMPath.cpp).
    unsigned int misses;
    // A step whose records the owners of an attribute value give (see
    // hits_): those below the parent, from `hitFrom` to `hitTo`.
    const FastXDMDocument::Index *hitFrom, *hitTo;
  };
  // Per step of a walk over a large document, the owners of the attribute
  // value its predicate asks for, when it asks whether the record's own
  // attribute of a name equals a string and the document can tell
  // (FastXDMDocument::attributeOwners): the step looks at those below
  // each parent, not at every child. `used` false for any other step.
  struct Hits {
    bool used = false;
    std::vector<FastXDMDocument::Index> owners;
  };
  // Fills hits_ for document_.
  void findHits();

  // Starts step `depth` below `parent`.
  void start(size_t depth, const FastXDMDocument::Node *parent);
  // Before the steps after `depth` start below `found`, the record step
  // `depth` found: moves its scan past the records those steps would
  // reach again.
  void skipNested(size_t depth, const FastXDMDocument::Node *found);
  // Whether the walk reaches the last step of a name through the name
  // index's records of its name below each record of an earlier step
  // whose ancestors pass the steps between (see FastXDMPath.cpp): true
  // with checked_ and pivot_ set, else false (checked_ -1).
  bool planChecked();
  // Starts those records below `root`, a record of step pivot_.
  void beginChecked(const FastXDMDocument::Node *root);
  // The next of them, or null.
  const FastXDMDocument::Node *nextChecked(DynamicContext *context);
  // The next record of step `depth` that passes its test, or null.
  const FastXDMDocument::Node *advance(size_t depth, DynamicContext *context);
  // The record of the position step `depth` below its parent, or null.
  const FastXDMDocument::Node *choose(size_t depth, DynamicContext *context);
  // Moves to the next node of the walk: a record in `record`, or with an
  // attribute step last, an attribute in `attribute`. False at the end, or
  // when the next context item is of another model (then `other_` is set).
  bool walk(DynamicContext *context, const FastXDMDocument::Node **record,
            const FastXDMDocument::Attribute **attribute);
  // The next item, null at the end; the item of a record is what
  // `make(record)` answers.
  template <class Make> Item::Ptr nextMade(DynamicContext *context, Make make);
  // Takes the next context item; false at the end.
  bool nextContextItem(DynamicContext *context);
  // The next context item given to the result, read once (null: no more).
  Item::Ptr takeContextItem(DynamicContext *context);
  // Whether step `depth`'s predicate holds for `record`, evaluated in full
  // when the value test cannot tell.
  bool passesPredicate(size_t depth, const FastXDMDocument::Node *record, DynamicContext *context) const;
  // The predicate of step `depth` evaluated in full for `record`.
  bool evaluatePredicate(size_t depth, const FastXDMDocument::Node *record, DynamicContext *context) const;

  void init();
  // Makes one cursor per step for the records of document_, their filters
  // starting from what earlier walks of the steps learned of it.
  void makeCursors();
  // Keeps what the filters learned of document_ for later walks.
  void keepCursorsLearned() const;

  std::vector<Step> ownSteps_;
  FastXDMPathStepRange steps_;
  // One per step, from the small-object pool: a walk from each item of a
  // loop takes its few cursors from the thread's free lists.
  Cursor *cursors_;
  // The last step's attributes: the next one to look at while it is of
  // `attributeOwner_`.
  bool attributeLast_;
  // The last step is a descendant step without a predicate: count may
  // ask its filter for the number of records left.
  bool countsAtOnce_;
  // The last step is that, or a child step without a predicate or a
  // position: next() reads the rest of its records itself.
  bool lastPlain_;
  // The steps are all child steps without a predicate or a position, more
  // than planChecked needs: it looks at their names per document.
  bool checkable_;
  // Some child step's predicate is such a test; hits_ then has one entry
  // per step for document_.
  bool lookedUp_;
  std::vector<Hits> hits_;
  // The steps are of the kind distinctInOrder answers true for.
  bool distinctSteps_;
  // They are also without predicates or positions, and the last maybe an
  // attribute step: count may ask a document's path summary.
  bool summarised_;
  // The number of nodes the steps reach from each context item, read
  // from its document's path summary while the summary answers;
  // countSummarised stops at the first item it does not answer for, left
  // in contextItem_. Before the walk begins only.
  long long countSummarised(DynamicContext *context);
  // The context items are one at most (see fromOneItemAtMost).
  bool oneContextItem_;
  const FastXDMDocument::Attribute *nextAttribute_;
  const FastXDMDocument::Node *attributeOwner_;
  Result contextItems_;
  // The sole context item, until it is taken.
  Item::Ptr contextItem_;
  // The document walked (the filters remember its name table), and the
  // step now walked: -1 between context items.
  FastXDMDocument::Ptr document_;
  const FastXDMDocument *filtersFor_;
  int depth_;
  // The step reached through its ancestors (see planChecked), -1 for
  // none, and the step below whose records they are looked up: the
  // name's records from checkedFrom_ on, before checkedTo_ (the end of
  // the name's) and checkedUntil_ (the end of the subtree), those of
  // level checkedLevel_ the candidates.
  int checked_, pivot_;
  const FastXDMDocument::Index *checkedFrom_, *checkedTo_;
  FastXDMDocument::Index checkedUntil_;
  unsigned int checkedLevel_;
  // The steps over a context item of another model.
  Result other_;
  unsigned int untilInterruptTest_;
};

#endif
