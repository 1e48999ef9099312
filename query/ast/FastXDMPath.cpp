// FastXDMPathResult: the depth-first record walk of a run of steps.
#include "ast/FastXDMPath.hpp"

#include <algorithm>
#include <atomic>
#include <type_traits>
#include <typeinfo>

#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMPathSummary.hpp"

#include "ast/XQAtomize.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQFunction.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQOperator.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQTreatAs.hpp"
#include "axis/NodeTest.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "memory/SmallObjectPool.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"
#include "runtime/SingleResult.hpp"

typedef FastXDMDocument::Node Record;

namespace {

const unsigned int INTERRUPT_EVERY = 256;
// The most steps a context node of another model is asked to read at once.
const size_t PLAIN_STEPS = 16;

// The leading steps of `steps` that another model can read at once
// (Node::stepsResult), as its plain steps in `plain` (room for
// PLAIN_STEPS): child and descendant steps without a predicate, a child
// step maybe with its position. Answers their number. Given `filter`, the
// run may also take a last step whose predicate reads neither the
// position nor the size of its focus (so that it filters the nodes of the
// whole run as it would filter those of each context node), and that
// predicate goes to `*filter` (null when the run has none). A child step
// whose predicate asks for an own attribute's value is left to its step,
// which reads the children of that value alone.
size_t plainSteps(const FastXDMPathStep *steps, size_t count, Node::PlainStep *plain,
                  const ASTNode **filter = 0)
{
  if(filter != 0) *filter = 0;
  size_t k = 0;
  for(; k < count && k < PLAIN_STEPS; ++k) {
    const XQStep::Axis axis = steps[k].step->getAxis();
    if(axis != XQStep::CHILD &&
       (steps[k].position != 0 || (axis != XQStep::DESCENDANT && axis != XQStep::DESCENDANT_OR_SELF)))
      break;
    const ASTNode *predicate = steps[k].predicate;
    if(predicate != 0) {
      const NodeTest *attribute;
      const std::u16string *value;
      if(filter == 0 || !steps[k].test ||
         (axis == XQStep::CHILD && steps[k].test->ownAttributeEquals(attribute, value)))
        break;
    }
    static_assert(FastXDMPathStep::LAST == Node::PlainStep::LAST, "one number for the last position");
    plain[k] = Node::PlainStep{axis, steps[k].step->getNodeTest(), steps[k].position};
    if(predicate != 0) {
      *filter = predicate;
      return k + 1;
    }
  }
  return k;
}
// Plain child steps (each maybe of a position) of `steps`, as in `plain`
// (room for PLAIN_STEPS); their number, 0 for any other step.
size_t plainChildSteps(const FastXDMPathStep *steps, size_t count, Node::PlainStep *plain)
{
  if(count > PLAIN_STEPS) return 0;
  for(size_t k = 0; k < count; ++k) {
    if(steps[k].step->getAxis() != XQStep::CHILD || steps[k].predicate != 0) return 0;
    plain[k] = Node::PlainStep{StepAxis::CHILD, steps[k].step->getNodeTest(), steps[k].position};
  }
  return count;
}

}

size_t FastXDMPathResult::stepsRead(const ASTNode *expression, Node::PlainStep *plain, int depth)
{
  const int MOST_DEPTH = 6;
  if(depth > MOST_DEPTH) return 0;
  switch(expression->getType()) {
  case ASTNode::STEP: {
    const XQStep *step = static_cast<const XQStep *>(expression);
    if(step->getAxis() != XQStep::CHILD) return 0;
    plain[0] = Node::PlainStep{StepAxis::CHILD, step->getNodeTest(), 0};
    return 1;
  }
  case ASTNode::NAV: {
    const FastXDMPathStep *steps;
    size_t count;
    return static_cast<const XQNav *>(expression)->walkFromFocus(steps, count) ? plainChildSteps(steps, count, plain)
                                                                                : 0;
  }
  case ASTNode::ATOMIZE:
    return stepsRead(static_cast<const XQAtomize *>(expression)->getExpression(), plain, depth + 1);
  case ASTNode::TREAT_AS:
    return stepsRead(static_cast<const XQTreatAs *>(expression)->getExpression(), plain, depth + 1);
  case ASTNode::EFFECTIVE_BOOLEAN_VALUE:
    return stepsRead(static_cast<const XQEffectiveBooleanValue *>(expression)->getExpression(), plain, depth + 1);
  case ASTNode::OPERATOR:
  case ASTNode::FUNCTION: {
    const VectorOfASTNode &args = expression->getType() == ASTNode::OPERATOR
                                    ? static_cast<const XQOperator *>(expression)->getArguments()
                                    : static_cast<const XQFunction *>(expression)->getArguments();
    for(const ASTNode *arg : args)
      if(size_t found = stepsRead(arg, plain, depth + 1)) return found;
    return 0;
  }
  default:
    // A filter's predicate reads from another focus.
    return 0;
  }
}

namespace {

// In documents of this many records or more, a child step whose predicate
// asks for an attribute value looks up its owners (see findHits).
const unsigned int LOOKED_UP_RECORDS = 4096;

typedef FastXDMDocument::Index Index;

// The fewest steps between the last one of a name and an earlier one for
// which a walk reaches the last one's records through their ancestors (see
// FastXDMPathResult::planChecked).
const size_t CHECKED_STEPS = 4;

// A walk through the children the name index lists (see
// FastXDMDocument::childrenNamed) knows the records it reads next before
// it reads them: it asks for the record this many places ahead in the
// name's records, and for half and a quarter as many places ahead, for
// what the walk mostly reads of a record then: its first attribute and
// first child, and their texts. Each stage reads only what an earlier one
// asked for, so that the loads of several records are under way at once
// where the sibling chain has one after the other. The records ahead may
// be those of the next parents: a walk below each of a run of parents
// reads them next.
//
// A step whose predicate compares the text of a child (the price of an
// auction) reads that text some children down: the first stage then asks
// for the record's next lines too, where those children mostly lie, and
// the last one lets the test find the text in them and ask for it.
//
// The nodes a path's result makes are mostly read below next (a loop's
// body walks below its variable's node, as in $b/bidder[last()]): the
// walk that makes them asks, at the middle stage, for the lines of the
// record's subtree too, up to its next sibling and PREFETCH_MADE_LINES
// lines, which the loads of the walks below would otherwise find one
// after the other; and at the last stage for the lines of the text store
// after the record's first text (its first attribute's value, or its
// first child's text): texts are stored in document order, so the texts
// of its subtree mostly follow.
const size_t PREFETCH_AHEAD = 16;
// The lines after a record's own that a value-tested step asks for.
const size_t PREFETCH_TESTED_LINES = 2;
// The most lines of a made record's subtree asked for, and the lines of
// texts after its first one.
const size_t PREFETCH_MADE_LINES = 8;
const size_t PREFETCH_MADE_TEXT_LINES = 4;

// `test`, the step's value test, is read only when `Tested`; `Made` asks
// for the subtree of a record the walk makes a node of.
template <bool Tested, bool Made = false>
inline __attribute__((always_inline)) void prefetchAhead(const FastXDMDocument &document, const Index *at,
                                                         const Index *end, const FastXDMValueTest *test)
{
  const size_t left = static_cast<size_t>(end - at);
  if(left > PREFETCH_AHEAD) {
    const char *record = reinterpret_cast<const char *>(document.nodeAt(at[PREFETCH_AHEAD]));
    __builtin_prefetch(record);
    if(Tested)
      for(size_t line = 1; line <= PREFETCH_TESTED_LINES; ++line) __builtin_prefetch(record + 64 * line);
  }
  if(left > PREFETCH_AHEAD / 2) {
    const Record *r = document.nodeAt(at[PREFETCH_AHEAD / 2]);
    if(r->data.elem.firstAttribute != FastXDMDocument::NO_INDEX) __builtin_prefetch(document.firstAttribute(r));
    // The first child's record and the one after it, which may start the
    // next line: reading a sole text child's value reads the record after
    // the text, to see that the element ends there.
    const char *line = reinterpret_cast<const char *>(r + 3) - 1;
    __builtin_prefetch(line);
    if(Made) {
      const char *stop = reinterpret_cast<const char *>(r) + 64 * PREFETCH_MADE_LINES;
      if(r->nextSibling != FastXDMDocument::NO_INDEX)
        stop = std::min(stop, reinterpret_cast<const char *>(document.nodeAt(r->nextSibling)));
      for(line += 64; line < stop; line += 64) __builtin_prefetch(line);
    }
  }
  if(left > PREFETCH_AHEAD / 4) {
    const Record *r = document.nodeAt(at[PREFETCH_AHEAD / 4]);
    const char *text = 0;
    if(r->data.elem.firstAttribute != FastXDMDocument::NO_INDEX) {
      text = reinterpret_cast<const char *>(document.firstAttribute(r)->value);
      __builtin_prefetch(text);
    }
    const Record *child = r + 1;
    if(child->kind == FastXDMDocument::KIND_TEXT && child->level > r->level) {
      __builtin_prefetch(child->data.leaf.value);
      if(text == 0) text = reinterpret_cast<const char *>(child->data.leaf.value);
    }
    if(Tested) test->prefetch(document, r);
    if(Made && text != 0)
      for(size_t line = 1; line <= PREFETCH_MADE_TEXT_LINES; ++line) __builtin_prefetch(text + 64 * line);
  }
}

// The value test of `step`'s predicate when prefetchAhead can ask it for
// the text it reads, else null.
inline const FastXDMValueTest *prefetchedTest(const FastXDMPathStep &step)
{
  const FastXDMValueTest *test = step.predicate != 0 ? step.test.get() : 0;
  return test != 0 && test->readsTextBelow() ? test : 0;
}

// The next record from `from` to `to`, indexes of records that pass a
// step's filter, that passes `accept`, or null; `from` moves past the
// records looked at, and the interrupt is tested every INTERRUPT_EVERY
// records. With `Tested`, prefetchAhead also asks `test`, the step's value
// test (see prefetchedTest); with `Made`, for the subtrees of the records,
// whose nodes the walk makes.
template <bool Tested, class Accept, bool Made = false>
inline const Record *listedFrom(const FastXDMDocument &document, const Index *&from, const Index *to,
                                const Index *end, unsigned int &untilInterruptTest, DynamicContext *context,
                                const FastXDMValueTest *test, const Accept &accept)
{
  while(from != to) {
    prefetchAhead<Tested, Made>(document, from, end, test);
    const Record *candidate = document.nodeAt(*from++);
    if(--untilInterruptTest == 0) {
      untilInterruptTest = INTERRUPT_EVERY;
      context->testInterrupt();
    }
    if(accept(candidate)) return candidate;
  }
  return 0;
}

// The same without a test, as the walks of most steps go.
template <class Accept>
inline const Record *nextListed(const FastXDMDocument &document, const Index *&from, const Index *to,
                                const Index *end, unsigned int &untilInterruptTest, DynamicContext *context,
                                const Accept &accept)
{
  return listedFrom<false>(document, from, to, end, untilInterruptTest, context, 0, accept);
}

// The same with a test, out of line: the walks of steps without one keep
// their code as it was.
template <class Accept>
__attribute__((noinline)) const Record *nextListedTested(const FastXDMDocument &document, const Index *&from,
                                                         const Index *to, const Index *end,
                                                         unsigned int &untilInterruptTest, DynamicContext *context,
                                                         const FastXDMValueTest *test, const Accept &accept)
{
  return listedFrom<true>(document, from, to, end, untilInterruptTest, context, test, accept);
}

// Starts a walk through the children of `parent` that pass `filter`, a
// test of elements of a name, from the name index when it lists them:
// true with the range set, else false (nothing set) for the sibling
// chain. `from` holds where the step's last such walk ended (or a hint,
// with `end` null), and `until` the end of that parent's subtree: the next
// parent after it with children of the name, met in a walk's document
// order, has its range at `from`, found without a search, when it lies
// one level above the name's records (the parents of one walk may lie at
// another level than the last walk's: a parent of another level has no
// children of the name, and its range is empty). Without
// `search`, only a range found so is taken. Answers LISTED_NEXT for a
// range found so, LISTED_SOUGHT for one searched for, or LISTED_NOT. A
// step the index cannot list in the document (the name lies at several
// levels, or the test passes several names or none) is marked so, with
// `end` null and `until` NO_INDEX, and not looked up again.
enum Listed { LISTED_NOT, LISTED_NEXT, LISTED_SOUGHT };
// Whether a step is marked so.
inline bool unlisted(const Index *end, Index until) { return end == 0 && until == FastXDMDocument::NO_INDEX; }
inline Listed startListed(const FastXDMDocument &document, FastXDMRecordFilter &filter, const Record *parent,
                          const Index *&from, const Index *&to, const Index *&end, Index &until, bool search = true)
{
  const Index at = document.indexOf(parent);
  if(end != 0 && at >= until && (from == end || *from > at)) {
    // Every record before `from` lies before the last parent's subtree
    // ends, so before `parent`: the range starts at `from`.
    const Index after =
      parent->nextSibling != FastXDMDocument::NO_INDEX ? parent->nextSibling : document.subtreeEnd(parent);
    to = from;
    while(to != end && *to < after) ++to;
    // Every record of the name lies at one level: the first tells.
    if(to != from && document.nodeAt(*from)->level != parent->level + 1) from = to;
    until = after;
    return LISTED_NEXT;
  }
  if(!search || (end == 0 && until == FastXDMDocument::NO_INDEX)) return LISTED_NOT;
  const Index name = filter.indexedEntry(document);
  if(name == FastXDMDocument::NO_INDEX || !document.childrenNamed(parent, name, from, from, to, end)) {
    end = 0;
    until = FastXDMDocument::NO_INDEX;
    return LISTED_NOT;
  }
  until = parent->nextSibling != FastXDMDocument::NO_INDEX ? parent->nextSibling : document.subtreeEnd(parent);
  return LISTED_SOUGHT;
}

// The next record from cursor c's next sibling on that passes c's filter
// and `accept`, or null; c moves past the records looked at, and the
// interrupt is tested every INTERRUPT_EVERY records. A cursor over the
// children the name index lists walks them instead.
template <class Cursor, class Accept>
inline const Record *nextSiblingPassing(const FastXDMDocument &document, Cursor &c, unsigned int &untilInterruptTest,
                                        DynamicContext *context, const FastXDMValueTest *test, const Accept &accept)
{
  if(c.from != c.to)
    return test != 0 ? nextListedTested(document, c.from, c.to, c.end, untilInterruptTest, context, test, accept)
                     : nextListed(document, c.from, c.to, c.end, untilInterruptTest, context, accept);
  while(c.next != 0) {
    const Record *candidate = c.next;
    c.next = document.nextSibling(candidate);
    if(--untilInterruptTest == 0) {
      untilInterruptTest = INTERRUPT_EVERY;
      context->testInterrupt();
    }
    if(c.filter.passes(document, candidate) && accept(candidate)) return candidate;
  }
  return 0;
}

// What the filters of planned steps learned of documents' names, per
// thread, in a table indexed by a hash of the step's and the document's
// serials: a loop that walks a path from each of its items (such as
// $i/price for each $i) meets the same few names in every walk. An entry
// holds the keys it is for and the filter itself, so that a walk copies
// it in place of reading the step's test again; a colliding pair replaces
// it.
struct LearnedEntry {
  uint64_t step = 0, document = 0;
  FastXDMRecordFilter filter{0};
  // Where the step's last walk through the name index ended, the end of
  // the name's records and of that parent's subtree (see startListed), for
  // the next walk to start from; all null while none is kept.
  const Index *listed = 0, *listedEnd = 0;
  Index listedUntil = 0;
  // The step's parents since one last found its range where the last one
  // ended, up to LISTED_PROBE (see beginListed).
  unsigned int listedMisses = 0;
};
// A step whose parent's range is not where the last one ended (a walk over
// nodes out of document order, or one that skips parents) takes the
// sibling chain, where the index would cost a search and load nothing it
// reads next; every this many such parents, one searches the index again.
const unsigned int LISTED_PROBE = 16;

// Starts step walk `w` (a Walk or a Cursor) below `parent` through the
// name index (true) or along the sibling chain (false), as LISTED_PROBE
// says.
template <class W>
inline bool beginListed(const FastXDMDocument &document, W &w, const Record *parent)
{
  const Listed listed =
    startListed(document, w.filter, parent, w.from, w.to, w.end, w.until, w.misses == 0);
  if(listed == LISTED_NOT) {
    // The chain; the next search starts from the whole name's records.
    w.from = w.to = 0;
    if(w.until != FastXDMDocument::NO_INDEX) {
      w.end = 0;
      if(++w.misses == LISTED_PROBE) w.misses = 0;
    }
    return false;
  }
  // A search counts as a miss: the parents after it search again only if
  // one of them finds its range next, or if the search found at least
  // LISTED_PROBE children. Such a range saves more reads of the chain than
  // a search costs, and its children mostly lie far apart: a walk that
  // comes back to the same parent (a query run again) searches again
  // instead of reading a long chain record by record.
  w.misses = listed == LISTED_NEXT || static_cast<size_t>(w.to - w.from) >= LISTED_PROBE ? 0 : 1;
  return true;
}
const unsigned int LEARNED_BITS = 6;
struct LearnedTable {
  LearnedEntry entries[1u << LEARNED_BITS];
};

// The thread's table, reached through a plain initial-exec pointer (see
// SmallObjectPool.cpp), the table itself made on the thread's first use.
thread_local LearnedTable *currentLearned __attribute__((tls_model("initial-exec"))) = 0;

LearnedTable *makeLearned()
{
  static thread_local LearnedTable owned;
  currentLearned = &owned;
  return currentLearned;
}

inline __attribute__((always_inline)) LearnedEntry &learnedEntry(uint64_t step, uint64_t document)
{
  LearnedTable *table = currentLearned;
  if(__builtin_expect(table == 0, 0)) table = makeLearned();
  const uint64_t h = step * 0x9E3779B97F4A7C15ull ^ document * 0xC2B2AE3D27D4EB4Full;
  return table->entries[h >> (64 - LEARNED_BITS)];
}

std::atomic<uint64_t> nextStepSerial(1);

// The record walks on the stack running on this thread (see StackWalk):
// they read and teach the table's filters in place, so while one runs no
// filter is written back, and none is replaced under a walk reading it.
thread_local unsigned int walksInPlace __attribute__((tls_model("initial-exec"))) = 0;

// A new filter of `step` over the document of serial `document`: the one
// earlier walks of a planned step left for the document, else one read
// from the step's test. Serials are never reused, so a document freed and
// another made at its address never meets the filter of the first.
inline __attribute__((always_inline)) FastXDMRecordFilter filterOf(const FastXDMPathStep &step, uint64_t document)
{
  if(step.serial != 0) {
    const LearnedEntry &entry = learnedEntry(step.serial, document);
    if(entry.step == step.serial && entry.document == document) return FastXDMRecordFilter::recalled(entry.filter);
  }
  return FastXDMRecordFilter(step.step->getNodeTest());
}

// What a walk's filter learned goes back to the table; one that recalled
// and added nothing is kept already. None goes back while a walk on the
// stack runs (see walksInPlace): it may be reading the entry.
void keepLearnedOf(const FastXDMRecordFilter &filter, uint64_t step, uint64_t document)
{
  if(step == 0 || !filter.learnedMore() || walksInPlace != 0) return;
  LearnedEntry &entry = learnedEntry(step, document);
  if(entry.step != step || entry.document != document) {
    // What the walks of another step kept of the name index is no hint.
    entry.listed = entry.listedEnd = 0;
    entry.listedUntil = 0;
    entry.listedMisses = 0;
  }
  entry.step = step;
  entry.document = document;
  entry.filter = filter;
}

} // namespace

void FastXDMPathResult::keepLearned(Step &step)
{
  step.serial = nextStepSerial.fetch_add(1, std::memory_order_relaxed);
}

FastXDMPathResult::FastXDMPathResult(const LocationInfo *location, std::vector<Step> &&steps,
                                     const Result &contextItems)
  : ResultImpl(location), ownSteps_(std::move(steps)), attributeLast_(false), nextAttribute_(0), attributeOwner_(0),
    contextItems_(contextItems), filtersFor_(0), depth_(-1), checked_(-1), pivot_(-1), checkedFrom_(0), checkedTo_(0),
    checkedUntil_(0), checkedLevel_(0),
    untilInterruptTest_(INTERRUPT_EVERY)
{
  steps_.first = ownSteps_.data();
  steps_.last = steps_.first + ownSteps_.size();
  init();
}

FastXDMPathResult::FastXDMPathResult(const LocationInfo *location, const Step *steps, size_t count,
                                     const Result &contextItems)
  : ResultImpl(location), attributeLast_(false), nextAttribute_(0), attributeOwner_(0), contextItems_(contextItems),
    filtersFor_(0), depth_(-1), checked_(-1), pivot_(-1), checkedFrom_(0), checkedTo_(0),
    checkedUntil_(0), checkedLevel_(0),
    untilInterruptTest_(INTERRUPT_EVERY)
{
  steps_.first = steps;
  steps_.last = steps + count;
  init();
}

FastXDMPathResult::FastXDMPathResult(const LocationInfo *location, const Step *steps, size_t count,
                                     const Item::Ptr &contextItem)
  : ResultImpl(location), attributeLast_(false), nextAttribute_(0), attributeOwner_(0), contextItems_(0),
    contextItem_(contextItem), filtersFor_(0), depth_(-1), checked_(-1), pivot_(-1), checkedFrom_(0), checkedTo_(0),
    checkedUntil_(0), checkedLevel_(0),
    untilInterruptTest_(INTERRUPT_EVERY)
{
  steps_.first = steps;
  steps_.last = steps + count;
  init();
}

FastXDMPathResult::~FastXDMPathResult()
{
  if(cursors_ != 0) {
    keepCursorsLearned();
    SmallObjectPool::release(cursors_, steps_.size() * sizeof(Cursor));
  }
}

void FastXDMPathResult::init()
{
  cursors_ = 0;
  oneContextItem_ = false;
  lookedUp_ = false;
  for(const Step &step : steps_) {
    const NodeTest *attribute;
    const std::u16string *text;
    if(step.step->getAxis() == XQStep::CHILD && step.predicate != 0 && step.test != 0 &&
       step.test->ownAttributeEquals(attribute, text))
      lookedUp_ = true;
  }
  attributeLast_ = steps_.back().step->getAxis() == XQStep::ATTRIBUTE;
  countsAtOnce_ = steps_.back().step->getAxis() == XQStep::DESCENDANT && steps_.back().predicate == 0;
  checkable_ = !attributeLast_ && steps_.size() > CHECKED_STEPS;
  for(const Step &step : steps_)
    if(step.step->getAxis() != XQStep::CHILD || step.predicate != 0 || step.position != 0) checkable_ = false;
  // After a descendant step, a child step walks from nodes that may lie
  // one below another: it gives the children of the upper one before
  // those of the lower, which may come earlier, and a descendant step
  // after it reaches the records below the lower ones twice. Consecutive
  // descendant steps walk on past the records they found, and an
  // attribute step last reads each element's attributes right after it.
  distinctSteps_ = true;
  bool descended = false;
  for(const Step &step : steps_) {
    const XQStep::Axis axis = step.step->getAxis();
    if(descended && axis != XQStep::DESCENDANT && !(axis == XQStep::ATTRIBUTE && &step == &steps_.back()))
      distinctSteps_ = false;
    if(axis == XQStep::DESCENDANT) descended = true;
  }
  summarised_ = distinctSteps_;
  for(const Step &step : steps_)
    if(step.predicate != 0 || step.position != 0) summarised_ = false;
  lastPlain_ = countsAtOnce_ || (steps_.back().step->getAxis() == XQStep::CHILD && steps_.back().predicate == 0 &&
                                 steps_.back().position == 0);
}

bool FastXDMPathResult::endsWalk(const ASTNode *step)
{
  if(step->getType() != ASTNode::STEP) return false;
  const XQStep *s = static_cast<const XQStep *>(step);
  const NodeTest *test = s->getNodeTest();
  return s->getAxis() == XQStep::ATTRIBUTE && test->getItemType() == 0 && !test->getTypeWildcard() &&
         test->getNodeType() == Node::attribute_string;
}

bool FastXDMPathResult::walks(const ASTNode *step)
{
  if(step->getType() != ASTNode::STEP) return false;
  const XQStep *s = static_cast<const XQStep *>(step);
  return (s->getAxis() == XQStep::CHILD || s->getAxis() == XQStep::DESCENDANT) &&
         FastXDMRecordFilter(s->getNodeTest()).answersFromRecord();
}

void FastXDMPathResult::start(size_t depth, const Record *parent)
{
  if(attributeLast_ && depth + 1 == steps_.size()) {
    attributeOwner_ = parent;
    nextAttribute_ = parent->kind == FastXDMDocument::KIND_ELEMENT ? document_->firstAttribute(parent) : 0;
    return;
  }
  // A record's subtree is the records after it of a deeper level; the
  // terminator (level 0) ends the last one. A leaf has none.
  Cursor &c = cursors_[depth];
  const Record *first = parent + 1;
  c.next = first->level > parent->level ? first : 0;
  c.level = parent->level;
  if(lookedUp_ && hits_[depth].used) {
    // The owners of the value below the parent, searched from where the
    // last parent's ended.
    const FastXDMDocument &document = *document_.get();
    const FastXDMDocument::Index *owners = hits_[depth].owners.data();
    const FastXDMDocument::Index *end = owners + hits_[depth].owners.size();
    c.hitFrom = c.hitTo = FastXDMDocument::seek(owners, end, c.hitTo, document.indexOf(parent) + 1);
    if(c.next != 0 && c.hitFrom != end) c.hitTo = FastXDMDocument::seek(c.hitFrom, end, c.hitFrom, document.subtreeEnd(parent));
    c.next = 0;
    c.from = c.to = 0;
    return;
  }
  if(c.filter.namesElements() && !unlisted(c.end, c.until) && steps_[depth].position == 0 &&
     steps_[depth].step->getAxis() == XQStep::CHILD) {
    if(c.next == 0)
      c.to = c.from;
    else if(beginListed(*document_.get(), c, parent))
      c.next = 0;
  }
}

const Record *FastXDMPathResult::advance(size_t depth, DynamicContext *context)
{
  Cursor &c = cursors_[depth];
  FastXDMRecordFilter &filter = c.filter;
  const FastXDMDocument &document = *document_.get();
  const bool filtered = steps_[depth].predicate != 0;
  if(steps_[depth].step->getAxis() == XQStep::DESCENDANT) {
    const FastXDMValueTest *prefetched = filtered ? prefetchedTest(steps_[depth]) : 0;
    while(c.next != 0) {
      const Record *found = filter.scanDeeper(document, c.next, c.level, INTERRUPT_EVERY * 16);
      if(found != 0) {
        if(!filtered) return found;
        // The records the name index gives next are far apart in a large
        // document, and the predicate reads their texts: those of the
        // records ahead are asked for while this one is tested.
        const FastXDMDocument::Index *ahead, *end;
        if(filter.indexedAhead(c.next, ahead, end)) {
          if(prefetched != 0)
            prefetchAhead<true>(document, ahead - 1, end, prefetched);
          else
            prefetchAhead<false>(document, ahead - 1, end, 0);
        }
        if(passesPredicate(depth, found, context)) return found;
        continue;
      }
      if(c.next != 0) context->testInterrupt();
    }
    return 0;
  }
  if(steps_[depth].position != 0) return choose(depth, context);
  if(lookedUp_ && hits_[depth].used) {
    // The owners of the value below the parent: its children among them
    // that pass the step's test and the predicate.
    while(c.hitFrom != c.hitTo) {
      const Record *candidate = document.nodeAt(*c.hitFrom++);
      if(candidate->level == c.level + 1 && filter.passes(document, candidate) &&
         passesPredicate(depth, candidate, context))
        return candidate;
    }
    return 0;
  }
  const auto accept = [&](const Record *candidate) { return !filtered || passesPredicate(depth, candidate, context); };
  return nextSiblingPassing(document, c, untilInterruptTest_, context, prefetchedTest(steps_[depth]), accept);
}

const Record *FastXDMPathResult::choose(size_t depth, DynamicContext *context)
{
  Cursor &c = cursors_[depth];
  const FastXDMDocument &document = *document_.get();
  const unsigned int position = steps_[depth].position;
  const Record *chosen = 0;
  unsigned int seen = 0;
  for(const Record *candidate = c.next; candidate != 0; candidate = document.nextSibling(candidate)) {
    if(--untilInterruptTest_ == 0) {
      untilInterruptTest_ = INTERRUPT_EVERY;
      context->testInterrupt();
    }
    if(!c.filter.passes(document, candidate)) continue;
    chosen = candidate;
    if(++seen == position) break;
  }
  // One record at most per parent.
  c.next = 0;
  return position == FastXDMPathStep::LAST || seen == position ? chosen : 0;
}

// The record answer is the common one: the general evaluation's set-up
// (and the registers it needs) stays out of this call.
bool FastXDMPathResult::passesPredicate(size_t depth, const Record *record, DynamicContext *context) const
{
  switch(steps_[depth].test->test(*document_.get(), record)) {
  case FastXDMValueTest::ANSWER_TRUE: return true;
  case FastXDMValueTest::ANSWER_FALSE: return false;
  default: return evaluatePredicate(depth, record, context);
  }
}

bool FastXDMPathResult::evaluatePredicate(size_t depth, const Record *record, DynamicContext *context) const
{
  const Step &step = steps_[depth];
  Item::Ptr item = new FastXDMNodeImpl(document_, record);
  AutoContextInfoReset focus(context, item, 1, 0);
  Result ebv(new EffectiveBooleanValueResult(this, step.predicate->createResult(context, 0)));
  return static_cast<const ATBooleanOrDerived *>(ebv->next(context).get())->isTrue();
}

Item::Ptr FastXDMPathResult::takeContextItem(DynamicContext *context)
{
  Item::Ptr item;
  if(contextItem_.notNull())
    item = std::move(contextItem_); // leaves the member null
  else if(!contextItems_.isNull()) {
    item = contextItems_->next(context);
    if(item.isNull()) contextItems_ = Result(0);
  }
  return item;
}

bool FastXDMPathResult::nextContextItem(DynamicContext *context)
{
  for(;;) {
    const Item::Ptr item = takeContextItem(context);
    if(item.isNull()) return false;
    context->testInterrupt();
    const Node *node = StepResult::contextNode(item, steps_.front().step);
    const FastXDMNodeImpl *fast =
      static_cast<const FastXDMNodeImpl *>(node->getInterface(FastXDMNodeImpl::fastxdm_string));
    if(fast == 0) {
      // Another model: the steps one after the other, the leading run
      // that plainSteps allows read by the model at once where it can
      // (Node::stepsResult), with its last filter over the whole run.
      Node::PlainStep plain[PLAIN_STEPS];
      const ASTNode *filter;
      size_t k = plainSteps(steps_.first, steps_.size(), plain, &filter);
      // The path the run's filter reads below each of its nodes.
      Node::PlainStep ahead[PLAIN_STEPS];
      const size_t aheadCount = filter != 0 ? stepsRead(filter, ahead) : 0;
      Result r = k == 0 ? Result(0) : node->stepsResult(plain, k, this, ahead, aheadCount);
      if(r.isNull()) {
        r = new SequenceResult(this, Sequence(item, context->getMemoryManager()));
        k = 0;
      }
      else if(filter != 0)
        r = new NonNumericPredicateFilterResult(r, filter, 0);
      for(const Step &step : FastXDMPathStepRange{steps_.first + k, steps_.last}) {
        if(step.position != 0) {
          // The filter evaluated per item: for a context item of another
          // model it chooses the plain filter.
          r = step.node->iterateResult(r, context);
          continue;
        }
        r = step.step->iterateResult(r, context);
        if(step.predicate != 0) r = new NonNumericPredicateFilterResult(r, step.predicate, 0);
      }
      other_ = r;
      return true;
    }
    if(fast->getDocument().get() != filtersFor_) {
      // Name-table entries are the new document's own.
      if(cursors_ != 0) keepCursorsLearned();
      document_ = fast->getDocument();
      filtersFor_ = document_.get();
      makeCursors();
    }
    planChecked();
    start(0, fast->getNode());
    depth_ = 0;
    return true;
  }
}

Result FastXDMPathResult::otherModelSteps(const LocationInfo *location, const Step *steps, size_t count,
                                          const Item::Ptr &contextItem)
{
  if(count == 0 || count > PLAIN_STEPS || contextItem.isNull() || !contextItem->isNode()) return Result(0);
  // A FastXDM element or text item is known by its class without asking
  // it (by the address of its type information, as XQNav::soleWalkStart).
  const Item *held = contextItem.get();
  if(&typeid(*held) == &typeid(FastXDMNodeImpl)) return Result(0);
  const Node *node = static_cast<const Node *>(held);
  if(node->getInterface(FastXDMNodeImpl::fastxdm_string) != 0) return Result(0);
  Node::PlainStep plain[PLAIN_STEPS];
  if(plainSteps(steps, count, plain) != count) return Result(0);
  return node->stepsResult(plain, count, location);
}

bool FastXDMPathResult::planChecked()
{
  checked_ = pivot_ = -1;
  // Child steps whose last step of a name meets a name that lies at
  // several levels, some steps below the last one of a name that lies at
  // one level: the walk from the top reads the whole sibling chain below
  // each parent of the steps in between, while the name index lists the
  // records the last name step can reach. Those below a record of the
  // earlier step, of the right level, whose ancestors pass the steps in
  // between are exactly what the walk reaches there, in document order
  // and once each; and they lie together in the document, as the records
  // of the earlier step do.
  if(!checkable_) return false;
  int named = -1;
  for(size_t k = 0; k < steps_.size(); ++k)
    if(cursors_[k].filter.namesElements()) named = static_cast<int>(k);
  if(named < static_cast<int>(CHECKED_STEPS)) return false;
  const FastXDMDocument &document = *document_.get();
  const FastXDMDocument::ElementsByName &index = document.elementsByName();
  const Index name = cursors_[named].filter.indexedEntry(document);
  if(name == FastXDMDocument::NO_INDEX || index.levels[name] != FastXDMDocument::MIXED_LEVELS) return false;
  int pivot = -1;
  for(int k = named - static_cast<int>(CHECKED_STEPS); k >= 0 && pivot < 0; --k) {
    FastXDMRecordFilter &filter = cursors_[k].filter;
    if(!filter.namesElements()) continue;
    const Index entry = filter.indexedEntry(document);
    if(entry != FastXDMDocument::NO_INDEX && index.levels[entry] != FastXDMDocument::MIXED_LEVELS) pivot = k;
  }
  if(pivot < 0) return false;
  checked_ = named;
  pivot_ = pivot;
  checkedFrom_ = index.records.data() + index.offsets[name];
  checkedTo_ = index.records.data() + index.offsets[name + 1];
  return true;
}

void FastXDMPathResult::beginChecked(const Record *root)
{
  const FastXDMDocument &document = *document_.get();
  const Index at = document.indexOf(root);
  // The roots come in document order: the records after the last one's
  // subtree are mostly next.
  for(unsigned int k = 0; k < 8 && checkedFrom_ != checkedTo_ && *checkedFrom_ <= at; ++k) ++checkedFrom_;
  if(checkedFrom_ != checkedTo_ && *checkedFrom_ <= at) checkedFrom_ = std::upper_bound(checkedFrom_, checkedTo_, at);
  checkedUntil_ = root->nextSibling != FastXDMDocument::NO_INDEX ? root->nextSibling : document.subtreeEnd(root);
  checkedLevel_ = root->level + static_cast<unsigned int>(checked_ - pivot_);
}

const Record *FastXDMPathResult::nextChecked(DynamicContext *context)
{
  const FastXDMDocument &document = *document_.get();
  while(checkedFrom_ != checkedTo_ && *checkedFrom_ < checkedUntil_) {
    // The records are far apart: the loads of those ahead are under way
    // while this one is checked.
    if(static_cast<size_t>(checkedTo_ - checkedFrom_) > PREFETCH_AHEAD)
      __builtin_prefetch(document.nodeAt(checkedFrom_[PREFETCH_AHEAD]));
    const Record *candidate = document.nodeAt(*checkedFrom_++);
    if(--untilInterruptTest_ == 0) {
      untilInterruptTest_ = INTERRUPT_EVERY;
      context->testInterrupt();
    }
    if(candidate->level != checkedLevel_) continue;
    // The ancestor of each step's level, from the nearest, up to the
    // root's child.
    const Record *ancestor = candidate;
    bool passes = true;
    for(int k = checked_ - 1; k > pivot_ && passes; --k) {
      ancestor = document.getParent(ancestor);
      passes = cursors_[k].filter.passes(document, ancestor);
    }
    if(passes) return candidate;
  }
  return 0;
}

void FastXDMPathResult::makeCursors()
{
  // Cursors hold no resources: those of another document are overwritten.
  static_assert(std::is_trivially_destructible<Cursor>::value, "cursors are dropped without destruction");
  const size_t n = steps_.size();
  if(cursors_ == 0) cursors_ = static_cast<Cursor *>(SmallObjectPool::allocate(n * sizeof(Cursor)));
  const uint64_t document = document_->getSerial();
  for(size_t k = 0; k < n; ++k) {
    new(cursors_ + k) Cursor{0, 0, filterOf(steps_[k], document), 0, 0, 0, 0, 0, 0, 0};
  }
  if(lookedUp_) findHits();
}

void FastXDMPathResult::findHits()
{
  const FastXDMDocument &document = *document_.get();
  hits_.assign(steps_.size(), Hits());
  // A small document's children are read faster than a table is made.
  if(document.getNumNodes() < LOOKED_UP_RECORDS) return;
  for(size_t k = 0; k < steps_.size(); ++k) {
    const Step &step = steps_[k];
    const NodeTest *attribute;
    const std::u16string *text;
    if(step.step->getAxis() != XQStep::CHILD || step.predicate == 0 || step.test == 0 ||
       !step.test->ownAttributeEquals(attribute, text))
      continue;
    // The one name entry of the attribute test; with none, no record has
    // the attribute, and with several the step reads every child.
    FastXDMDocument::Index entry = FastXDMDocument::NO_INDEX;
    bool several = false;
    for(FastXDMDocument::Index n = 0; n < document.getNumNames() && !several; ++n) {
      const FastXDMDocument::Name &name = document.getName(n);
      if(name.localName == 0 || !fastxdmNameMatches(name, attribute)) continue;
      several = entry != FastXDMDocument::NO_INDEX;
      entry = n;
    }
    if(several) continue;
    Hits &hits = hits_[k];
    if(entry == FastXDMDocument::NO_INDEX)
      hits.used = true;
    else
      hits.used = document.attributeOwners(entry, text->data(), text->size(), hits.owners);
  }
}

void FastXDMPathResult::keepCursorsLearned() const
{
  const uint64_t document = document_->getSerial();
  for(size_t k = 0; k < steps_.size(); ++k) keepLearnedOf(cursors_[k].filter, steps_[k].serial, document);
}

bool FastXDMPathResult::walk(DynamicContext *context, const Record **record,
                             const FastXDMDocument::Attribute **attribute)
{
  const int last = static_cast<int>(steps_.size()) - 1;
  for(;;) {
    if(depth_ < 0) {
      if(!nextContextItem(context)) return false;
      if(!other_.isNull()) return false;
      continue;
    }
    if(attributeLast_ && depth_ == last) {
      // The attributes of the owner that pass the name test; a sentinel
      // of no owner ends every run.
      const FastXDMDocument &document = *document_.get();
      FastXDMRecordFilter &filter = cursors_[last].filter;
      while(nextAttribute_ != 0 && document.owns(attributeOwner_, nextAttribute_)) {
        const FastXDMDocument::Attribute *attr = nextAttribute_++;
        if(filter.attributeNamePasses(document, attr)) {
          *attribute = attr;
          return true;
        }
      }
      nextAttribute_ = 0;
      --depth_;
      continue;
    }
    if(depth_ == checked_) {
      // The records of the step the name index lists; the steps above it
      // are not walked.
      const Record *found = nextChecked(context);
      if(found == 0) {
        depth_ = pivot_;
        continue;
      }
      if(depth_ == last) {
        *record = found;
        return true;
      }
      start(static_cast<size_t>(++depth_), found);
      continue;
    }
    const Record *found = advance(static_cast<size_t>(depth_), context);
    if(found == 0)
      --depth_;
    else if(depth_ == pivot_) {
      beginChecked(found);
      depth_ = checked_;
    }
    else if(depth_ == last) {
      *record = found;
      return true;
    }
    else {
      skipNested(static_cast<size_t>(depth_), found);
      start(static_cast<size_t>(++depth_), found);
    }
  }
}

void FastXDMPathResult::skipNested(size_t depth, const Record *found)
{
  // A descendant step after a descendant step reaches from a record below
  // `found` only records it reaches from `found` too, and the path keeps
  // each node once: the scan for the earlier step goes on after the
  // subtree of `found`, so that nested records (lists in lists) give their
  // nodes once and in document order.
  if(steps_[depth].step->getAxis() != XQStep::DESCENDANT || steps_[depth + 1].step->getAxis() != XQStep::DESCENDANT)
    return;
  Cursor &c = cursors_[depth];
  if(c.next == 0 || c.next->level <= found->level) return;
  const FastXDMDocument &document = *document_.get();
  const Record *after = document.nodeAt(document.subtreeEnd(found));
  c.next = after->level > c.level ? after : 0;
}

template <class Make>
inline __attribute__((always_inline)) Item::Ptr FastXDMPathResult::nextMade(DynamicContext *context, Make make)
{
  if(depth_ >= 0 && lastPlain_ && static_cast<size_t>(depth_) + 1 == steps_.size() && depth_ != checked_) {
    // The rest of a last child or descendant step without a predicate or
    // a position, read here as advance() would, without the walk around
    // it. A walk is under way, so no context item of another model is.
    Cursor &c = cursors_[depth_];
    const FastXDMDocument &document = *document_.get();
    if(countsAtOnce_) {
      while(c.next != 0) {
        const Record *found = c.filter.scanDeeper(document, c.next, c.level, INTERRUPT_EVERY * 16);
        if(found != 0) return make(found);
        if(c.next != 0) context->testInterrupt();
      }
    }
    else {
      // Through the children the name index lists, the subtrees of the
      // records ahead are asked for too (see prefetchAhead).
      const auto every = [](const Record *) { return true; };
      const Record *found =
        c.from != c.to
          ? listedFrom<false, decltype(every), true>(document, c.from, c.to, c.end, untilInterruptTest_, context, 0, every)
          : nextSiblingPassing(document, c, untilInterruptTest_, context, 0, every);
      if(found != 0) return make(found);
    }
    --depth_;
  }
  for(;;) {
    if(!other_.isNull()) {
      Item::Ptr item = other_->next(context);
      if(item.notNull()) return item;
      other_ = Result(0);
    }
    const Record *record = 0;
    const FastXDMDocument::Attribute *attribute = 0;
    if(walk(context, &record, &attribute)) {
      if(attribute != 0) return new FastXDMAttributeNodeImpl(document_, attribute);
      return make(record);
    }
    if(other_.isNull()) return 0;
  }
}

Item::Ptr FastXDMPathResult::next(DynamicContext *context)
{
  return nextMade(context, [this](const Record *record) -> Item::Ptr { return new FastXDMNodeImpl(document_, record); });
}

void FastXDMPathResult::nextInto(Item::Ptr &slot, DynamicContext *context)
{
  bool renewed = false;
  Item::Ptr item = nextMade(context, [&](const Record *record) -> Item::Ptr {
    renewed = FastXDMNodeImpl::renew(slot, document_.get(), record);
    return renewed ? Item::Ptr() : Item::Ptr(new FastXDMNodeImpl(document_, record));
  });
  if(!renewed) slot = std::move(item);
}

namespace {

// The longest run a walk from one node takes on the stack.
const size_t MAX_STACK_STEPS = 16;

// Whether `count` steps can be walked from one node on the stack (see
// countFrom).
inline __attribute__((always_inline)) bool stackWalks(const FastXDMPathStep *steps, size_t count)
{
  if(count == 0 || count > MAX_STACK_STEPS) return false;
  for(size_t k = 0; k < count; ++k) {
    const FastXDMPathStep &step = steps[k];
    const XQStep::Axis axis = step.step->getAxis();
    if(step.predicate != 0) return false;
    // Only the last step may be an attribute step, and it has no position.
    if(axis != XQStep::CHILD && !(axis == XQStep::ATTRIBUTE && k + 1 == count && step.position == 0)) return false;
  }
  return true;
}

// The FastXDM node of `contextItem` when `count` steps can be walked from
// it on the stack (see countFrom), else null. Inline: it is the first
// cost of every walk from one node.
inline __attribute__((always_inline)) const FastXDMNodeImpl *stackWalkStart(const FastXDMPathStep *steps, size_t count, const Item::Ptr &contextItem)
{
  if(!stackWalks(steps, count) || contextItem.isNull() || !contextItem->isNode()) return 0;
  const Node *node = static_cast<const Node *>(contextItem.get());
  return static_cast<const FastXDMNodeImpl *>(node->getInterface(FastXDMNodeImpl::fastxdm_string));
}

// The depth-first walk of `count` steps from one record with one cursor
// per step on the stack: each parent's children are a chain of siblings,
// so a cursor is only the next record to look at, and a step of a
// position holds the one child it chose. The filters start from, and
// leave behind, what earlier walks of the steps learned of the document's
// names: a step the table remembers uses the table's filter in place
// (nothing is copied, and what it learns is kept at once), any other a
// filter of its own, kept when the walk ends. Each step's cursor is made
// when the walk first reaches the step, so a walk that ends early (a first
// step that finds nothing) reads no more tests.
class StackWalk
{
public:
  StackWalk(const FastXDMPathStep *steps, size_t count, const FastXDMDocument &document, DynamicContext *context)
    : steps_(steps), count_(count), document_(document), context_(context), serial_(document.getSerial()),
      made_(0), untilInterruptTest_(INTERRUPT_EVERY), walks_(reinterpret_cast<Walk *>(space_)), running_(true),
      owned_(0), listedSteps_(0)
  {
    ++walksInPlace;
  }
  // A walk left by an error keeps nothing.
  ~StackWalk()
  {
    if(running_) --walksInPlace;
  }
  StackWalk(const StackWalk &) = delete;
  StackWalk &operator=(const StackWalk &) = delete;

  // Walks from `from`, giving `visit(record, attribute)` each node the
  // last step reaches until it answers true to stop; answers whether it
  // did.
  template <class Visit> bool run(const Record *from, Visit &visit)
  {
    const auto every = [](size_t, const Record *) { return true; };
    return run(from, visit, every);
  }

  // The same, a record that passes step k's test also passing
  // `accept(k, record)` (a step's predicate) before the walk takes it;
  // steps of a position are not asked.
  template <class Visit, class Accept> bool run(const Record *from, Visit &visit, const Accept &accept)
  {
    context_->testInterrupt();
    const bool attributeLast = steps_[count_ - 1].step->getAxis() == XQStep::ATTRIBUTE;
    const size_t records = attributeLast ? count_ - 1 : count_;
    bool stopped = false;
    if(records == 0)
      stopped = attributes(from, visit);
    else {
      const size_t last = records - 1;
      size_t depth = 0;
      begin(0, from);
      for(;;) {
        // The step's next record that passes its test (its chosen one for
        // a position), read with the cursor in a register.
        Walk &w = walks_[depth];
        const Record *found = 0;
        if(w.chosen) {
          found = w.next;
          w.next = 0;
        }
        else {
          const Record *next = w.next;
          if(!w.filter.namesElements())
            found = scan(w, depth, next, accept);
          else
            found = w.tested ? scanNamedTested(w, depth, next, accept) : scanNamed<false>(w, depth, next, accept);
          w.next = next;
        }
        if(found == 0) {
          if(depth == 0) break;
          --depth;
        }
        else if(depth != last)
          begin(++depth, found);
        else if(attributeLast ? attributes(found, visit)
                              : visit(found, static_cast<const FastXDMDocument::Attribute *>(0))) {
          stopped = true;
          break;
        }
      }
    }
    running_ = false;
    --walksInPlace;
    // What the steps that met the name index leave for the next walks.
    for(size_t k = 0; listedSteps_ >> k != 0; ++k) {
      LearnedEntry *entry = walks_[k].entry;
      if((listedSteps_ >> k & 1) == 0 || entry == 0) continue;
      entry->listedMisses = walks_[k].misses;
      if(walks_[k].end == 0 && walks_[k].until != FastXDMDocument::NO_INDEX) continue;
      entry->listed = walks_[k].from;
      entry->listedEnd = walks_[k].end;
      entry->listedUntil = walks_[k].until;
    }
    // Mostly every filter was the table's already.
    if(owned_ != 0)
      for(size_t k = 0; k < made_; ++k)
        if(ownsFilter(k)) keepLearnedOf(walks_[k].filter, steps_[k].serial, serial_);
    return stopped;
  }

private:
  struct Walk {
    const Record *next;
    // The table's filter of the step, or one in own_.
    FastXDMRecordFilter &filter;
    // The table's entry of the step, or null.
    LearnedEntry *entry;
    // The children the name index lists, walked instead of the chain
    // (`next` null) while from != to: as in FastXDMPathResult's cursors.
    const Index *from, *to, *end;
    Index until;
    // See beginListed.
    unsigned int misses;
    // The step chose `next` as its one record below the parent.
    bool chosen;
    // The step's predicate has a value test that prefetchAhead asks
    // (prefetchedTest).
    bool tested;
  };
  static_assert(sizeof(Walk) <= 64, "a walk's step in a line");
  static_assert(std::is_trivially_destructible<Walk>::value, "walks are dropped without destruction");
  static_assert(std::is_trivially_destructible<FastXDMRecordFilter>::value, "so are their own filters");
  static_assert(MAX_STACK_STEPS <= 32, "a bit per step in owned_");

  // The first record from `next` on that passes step `depth`'s test and
  // `accept`, or null; `next` moves past the records looked at.
  template <class Accept> const Record *scan(Walk &w, size_t depth, const Record *&next, const Accept &accept)
  {
    while(next != 0) {
      const Record *candidate = next;
      next = document_.nextSibling(candidate);
      interruptCheck();
      if(w.filter.passes(document_, candidate) && accept(depth, candidate)) return candidate;
    }
    return 0;
  }

  // What a filter of elements of a name knows of the names, held in
  // registers: most records are answered by their kind and a bit of their
  // name entry, and the filter itself compares (and learns) only a name it
  // has not met, after which the bits are read again.
  class NamedBits
  {
  public:
    explicit NamedBits(FastXDMRecordFilter &filter) : filter_(filter) { load(); }

    bool passes(const FastXDMDocument &document, const Record *candidate)
    {
      if(candidate->kind != FastXDMDocument::KIND_ELEMENT) return false;
      const FastXDMDocument::Index name = candidate->data.elem.name;
      // A name that passed is known; one known that did not fails.
      if(name < 64) {
        if((matched0_ >> name & 1) != 0) return true;
        if((known0_ >> name & 1) != 0) return false;
      }
      else if(name < 128) {
        if((matched1_ >> (name - 64) & 1) != 0) return true;
        if((known1_ >> (name - 64) & 1) != 0) return false;
      }
      const bool passes = filter_.passes(document, candidate);
      load();
      return passes;
    }

  private:
    static_assert(FastXDMRecordFilter::REMEMBERED == 128, "two words of bits");
    void load()
    {
      const FastXDMRecordFilter::Learned &learned = filter_.learned();
      known0_ = learned.known[0];
      known1_ = learned.known[1];
      matched0_ = learned.matched[0];
      matched1_ = learned.matched[1];
    }

    FastXDMRecordFilter &filter_;
    uint64_t known0_, known1_, matched0_, matched1_;
  };

  // The same for a test of elements of a name, with what the filter knows
  // of the names held in registers: most records are answered by their
  // kind and a bit of their name entry, and the filter itself compares
  // (and learns) only a name it has not met.
  // With `Tested`, the walk through the children the name index lists
  // asks the step's value test for the texts it reads (see prefetchAhead).
  template <bool Tested, class Accept>
  const Record *scanNamed(Walk &w, size_t depth, const Record *&next, const Accept &accept)
  {
    static_assert(FastXDMRecordFilter::REMEMBERED == 128, "two words of bits");
    const FastXDMRecordFilter::Learned &learned = w.filter.learned();
    uint64_t known0 = learned.known[0], known1 = learned.known[1];
    uint64_t matched0 = learned.matched[0], matched1 = learned.matched[1];
    // The document and the count to the next interrupt test in locals too:
    // the loop stores nothing, so nothing is read again.
    const FastXDMDocument &document = document_;
    unsigned int untilInterruptTest = untilInterruptTest_;
    const Record *found = 0;
    if(w.from != w.to) {
      const auto listedAccept = [&](const Record *candidate) { return accept(depth, candidate); };
      found = Tested ? listedFrom<true>(document, w.from, w.to, w.end, untilInterruptTest, context_,
                                        steps_[depth].test.get(), listedAccept)
                     : nextListed(document, w.from, w.to, w.end, untilInterruptTest, context_, listedAccept);
    }
    while(next != 0) {
      const Record *candidate = next;
      next = document.nextSibling(candidate);
      if(--untilInterruptTest == 0) {
        untilInterruptTest = INTERRUPT_EVERY;
        context_->testInterrupt();
      }
      if(candidate->kind != FastXDMDocument::KIND_ELEMENT) continue;
      const FastXDMDocument::Index name = candidate->data.elem.name;
      bool passes;
      if(name < 64 && (known0 >> name & 1) != 0)
        passes = (matched0 >> name & 1) != 0;
      else if(name >= 64 && name < 128 && (known1 >> (name - 64) & 1) != 0)
        passes = (matched1 >> (name - 64) & 1) != 0;
      else {
        passes = w.filter.passes(document, candidate);
        known0 = learned.known[0];
        known1 = learned.known[1];
        matched0 = learned.matched[0];
        matched1 = learned.matched[1];
      }
      if(passes && accept(depth, candidate)) {
        found = candidate;
        break;
      }
    }
    untilInterruptTest_ = untilInterruptTest;
    return found;
  }

  // The same for a step whose walk asks its value test, out of line: the
  // walks of the other steps keep their loop free of the call.
  template <class Accept>
  __attribute__((noinline)) const Record *scanNamedTested(Walk &w, size_t depth, const Record *&next,
                                                          const Accept &accept)
  {
    return scanNamed<true>(w, depth, next, accept);
  }

  // The record of `position` (LAST: the last) among the records from
  // `next` on that pass `test` (the step's filter, or its NamedBits), or
  // null.
  template <class Test>
  const Record *choose(const Record *next, unsigned int position, Test &test)
  {
    const FastXDMDocument &document = document_;
    unsigned int untilInterruptTest = untilInterruptTest_;
    const Record *chosen = 0;
    unsigned int seen = 0;
    for(const Record *candidate = next; candidate != 0; candidate = document.nextSibling(candidate)) {
      if(--untilInterruptTest == 0) {
        untilInterruptTest = INTERRUPT_EVERY;
        context_->testInterrupt();
      }
      if(!test.passes(document, candidate)) continue;
      chosen = candidate;
      if(++seen == position) break;
    }
    untilInterruptTest_ = untilInterruptTest;
    return position == FastXDMPathStep::LAST || seen == position ? chosen : 0;
  }

  void interruptCheck()
  {
    if(--untilInterruptTest_ == 0) {
      untilInterruptTest_ = INTERRUPT_EVERY;
      context_->testInterrupt();
    }
  }

  // Makes the cursors of the steps up to `k`.
  void make(size_t k)
  {
    for(; made_ <= k; ++made_) {
      const FastXDMPathStep &step = steps_[made_];
      FastXDMRecordFilter *filter = 0;
      LearnedEntry *kept = 0;
      if(step.serial != 0) {
        LearnedEntry &entry = learnedEntry(step.serial, serial_);
        if(entry.step == step.serial && entry.document == serial_) {
          filter = &entry.filter;
          kept = &entry;
        }
      }
      if(filter == 0) {
        filter = new(own_ + made_ * sizeof(FastXDMRecordFilter)) FastXDMRecordFilter(step.step->getNodeTest());
        owned_ |= 1u << made_;
      }
      const bool tested = prefetchedTest(step) != 0;
      if(kept != 0)
        new(walks_ + made_) Walk{0, *filter, kept, kept->listed, kept->listed, kept->listedEnd, kept->listedUntil,
                                 kept->listedMisses, false, tested};
      else
        new(walks_ + made_) Walk{0, *filter, 0, 0, 0, 0, 0, 0, false, tested};
    }
  }

  bool ownsFilter(size_t k) const { return (owned_ >> k & 1) != 0; }

  // Starts the cursor of step `k` below `parent`. A record's children
  // start right after it when the next record is deeper (the terminator,
  // level 0, is never deeper). A step of a position chooses its record at
  // once, as the walk through a result does. Inline: a walk from one node
  // begins its first step before it reads a record.
  inline __attribute__((always_inline)) void begin(size_t k, const Record *parent)
  {
    make(k);
    Walk &w = walks_[k];
    const Record *first = parent + 1;
    w.next = first->level > parent->level ? first : 0;
    w.chosen = false;
    const unsigned int position = steps_[k].position;
    if(position == 0) {
      // Every step begun is a child step.
      if(w.filter.namesElements() && !unlisted(w.end, w.until)) {
        if(w.next == 0)
          w.to = w.from;
        else if(k == 0 ? w.entry == 0 : steps_[k - 1].position != 0)
          // A walk from one node of a step the table does not keep has no
          // place to start from but a search, and the children of a
          // step's one chosen record are a short walk of their own: the
          // chain.
          w.from = w.to = 0;
        else {
          listedSteps_ |= 1u << k;
          if(beginListed(document_, w, parent)) w.next = 0;
        }
      }
      return;
    }
    w.chosen = true;
    if(w.filter.namesElements()) {
      if(w.next != 0 && !unlisted(w.end, w.until) && (k == 0 ? w.entry != 0 : steps_[k - 1].position == 0)) {
        // The parent's children of the name are a range of the name
        // index, in document order: the position is read from it, with
        // no walk over the other children (the last is the range's
        // last). The range is used up, so that the next parent's starts
        // where it ends.
        listedSteps_ |= 1u << k;
        if(beginListed(document_, w, parent)) {
          const size_t listed = static_cast<size_t>(w.to - w.from);
          if(listed == 0)
            w.next = 0;
          else if(position == FastXDMPathStep::LAST)
            w.next = document_.nodeAt(w.to[-1]);
          else
            w.next = position <= listed ? document_.nodeAt(w.from[position - 1]) : 0;
          w.from = w.to;
          return;
        }
      }
      NamedBits bits(w.filter);
      w.next = choose(w.next, position, bits);
    }
    else
      w.next = choose(w.next, position, w.filter);
  }

  // Gives `visit` the attributes of `owner` that pass the last step's name
  // test; answers whether it stopped.
  template <class Visit> bool attributes(const Record *owner, Visit &visit)
  {
    if(owner->kind != FastXDMDocument::KIND_ELEMENT) return false;
    make(count_ - 1);
    FastXDMRecordFilter &filter = walks_[count_ - 1].filter;
    for(const FastXDMDocument::Attribute *attr = document_.firstAttribute(owner);
        attr != 0 && document_.owns(owner, attr); ++attr)
      if(filter.attributeNamePasses(document_, attr) && visit(static_cast<const Record *>(0), attr)) return true;
    return false;
  }

  const FastXDMPathStep *const steps_;
  const size_t count_;
  const FastXDMDocument &document_;
  DynamicContext *const context_;
  const uint64_t serial_;
  size_t made_;
  unsigned int untilInterruptTest_;
  Walk *const walks_;
  bool running_;
  // The steps whose filters are in own_, one bit per step.
  uint32_t owned_;
  // The steps begun through beginListed, one bit per step.
  uint32_t listedSteps_;
  alignas(Walk) unsigned char space_[MAX_STACK_STEPS * sizeof(Walk)];
  // The filters of steps the table does not remember, at their step's index.
  alignas(FastXDMRecordFilter) unsigned char own_[MAX_STACK_STEPS * sizeof(FastXDMRecordFilter)];
};

} // namespace

bool FastXDMPathResult::walksOnStack(const Step *steps, size_t count)
{
  return stackWalks(steps, count);
}

int FastXDMPathResult::visitFromOtherModel(const Step *steps, size_t count, const Item::Ptr &contextItem,
                                           Node::StepsVisitor *visitor, DynamicContext *context)
{
  if(count > Node::VISITED_STEPS || contextItem.isNull() || !contextItem->isNode()) return -1;
  Node::PlainStep plain[Node::VISITED_STEPS];
  for(size_t k = 0; k < count; ++k) {
    if(steps[k].predicate != 0) return -1;
    static_assert(Step::LAST == Node::PlainStep::LAST, "one number for the last position");
    plain[k] = Node::PlainStep{steps[k].step->getAxis(), steps[k].step->getNodeTest(), steps[k].position};
  }
  return static_cast<const Node *>(contextItem.get())->visitSteps(plain, count, visitor, context);
}

long long FastXDMPathResult::countFromNode(const Step *steps, size_t count, const FastXDMNodeImpl &from,
                                            DynamicContext *context)
{
  long long found = 0;
  const auto counter = [&found](const Record *, const FastXDMDocument::Attribute *) {
    ++found;
    return false;
  };
  StackWalk(steps, count, *from.getDocument().get(), context).run(from.getNode(), counter);
  return found;
}

namespace {

// Counts a walk in walksInPlace while it reads a table entry's filter in
// place, also when the visitor or the interrupt test throws.
struct InPlace
{
  InPlace() { ++walksInPlace; }
  ~InPlace() { --walksInPlace; }
  InPlace(const InPlace &) = delete;
  InPlace &operator=(const InPlace &) = delete;
};

// The filter of `step` for walkChildren: its table entry's, when the
// entry is the step's over the document of serial `document` and the
// stack walk would read the sibling chain with it in place (a test of
// elements of a name that the entry marks no use for the name index, or a
// test of a record's kind); else null.
inline FastXDMRecordFilter *chainFilter(const FastXDMPathStep &step, uint64_t document)
{
  if(step.serial == 0 || step.position != 0 || step.step->getAxis() != XQStep::CHILD) return 0;
  LearnedEntry &entry = learnedEntry(step.serial, document);
  if(entry.step != step.serial || entry.document != document) return 0;
  FastXDMRecordFilter &filter = entry.filter;
  const bool chain =
    filter.namesElements() ? unlisted(entry.listedEnd, entry.listedUntil) : filter.answersFromRecord();
  return chain ? &filter : 0;
}

// Whether `candidate` passes `filter`, a test of elements of a name, for a
// record nextChild's bits do not answer: out of its loop.
__attribute__((noinline)) bool comparedName(FastXDMRecordFilter &filter, const FastXDMDocument &document,
                                            const Record *candidate)
{
  return filter.passes(document, candidate);
}

// The first record from `next` on along a sibling chain that passes
// `filter`, or null; `next` moves past it, and the interrupt is tested
// every INTERRUPT_EVERY records. For a test of elements of a name, what
// the filter knows of the names is held in registers and the filter
// itself compares only a name it has not met.
inline __attribute__((always_inline)) const Record *nextChild(const FastXDMDocument &document,
                                                             FastXDMRecordFilter &filter, const Record *&next,
                                                             unsigned int &untilInterruptTest,
                                                             DynamicContext *context)
{
  if(!filter.namesElements()) {
    while(next != 0) {
      const Record *candidate = next;
      next = document.nextSibling(candidate);
      if(--untilInterruptTest == 0) {
        untilInterruptTest = INTERRUPT_EVERY;
        context->testInterrupt();
      }
      if(filter.passes(document, candidate)) return candidate;
    }
    return 0;
  }
  static_assert(FastXDMRecordFilter::REMEMBERED == 128, "two words of bits");
  const FastXDMRecordFilter::Learned &learned = filter.learned();
  for(;;) {
    const uint64_t known0 = learned.known[0], known1 = learned.known[1];
    const uint64_t matched0 = learned.matched[0], matched1 = learned.matched[1];
    // The chain up to a record that passes by the bits, one whose name the
    // filter must compare, or one before which the interrupt is tested.
    // Nothing is called in the loop, so that it keeps all it reads in
    // registers.
    const Record *candidate = 0;
    bool passes = false;
    while(next != 0) {
      const Record *record = next;
      next = document.nextSibling(record);
      if(--untilInterruptTest == 0) {
        candidate = record;
        break;
      }
      if(record->kind != FastXDMDocument::KIND_ELEMENT) continue;
      const FastXDMDocument::Index name = record->data.elem.name;
      if(name < 64) {
        passes = (matched0 >> name & 1) != 0;
        if(!passes && (known0 >> name & 1) != 0) continue;
      }
      else if(name < 128) {
        passes = (matched1 >> (name - 64) & 1) != 0;
        if(!passes && (known1 >> (name - 64) & 1) != 0) continue;
      }
      candidate = record;
      break;
    }
    if(candidate == 0 || passes) return candidate;
    if(untilInterruptTest == 0) {
      untilInterruptTest = INTERRUPT_EVERY;
      context->testInterrupt();
    }
    if(comparedName(filter, document, candidate)) return candidate;
  }
}

// A record's first child, or null.
inline const Record *firstChild(const Record *parent)
{
  const Record *first = parent + 1;
  return first->level > parent->level ? first : 0;
}

// The filters of `count` steps for walkChildren (see chainFilter), set in
// `filters`; false, with nothing looked up past the first step that has
// none, for more than two steps or a step without one. Inline, so that a
// walk that StackWalk takes pays only these tests.
inline __attribute__((always_inline)) bool chainFilters(const FastXDMPathStep *steps, size_t count,
                                                        uint64_t document, FastXDMRecordFilter *(&filters)[2])
{
  if(count > 2) return false;
  filters[0] = chainFilter(steps[0], document);
  if(filters[0] == 0) return false;
  filters[1] = count == 2 ? chainFilter(steps[1], document) : 0;
  return count == 1 || filters[1] != 0;
}

// The walk of one or two child steps from `parent`, the walk of most paths
// from a variable's node ($i/description, $i/name/text()), with the steps'
// filters that chainFilters found: what StackWalk does with them (the
// chains read with the entries' filters in place, in document order, the
// interrupt tested at the start and every INTERRUPT_EVERY records),
// without its cursors. `second` is null for one step. Answers 1 when the
// visitor stopped the walk, else 0. Out of line, so that its loops keep
// their values in registers of their own.
__attribute__((noinline)) int walkChildren(FastXDMRecordFilter &first, FastXDMRecordFilter *second,
                                           const FastXDMDocument::Ptr &document, const Record *parent,
                                           FastXDMPathResult::Visitor &visitor, DynamicContext *context)
{
  const FastXDMDocument &doc = *document.get();
  InPlace inPlace;
  context->testInterrupt();
  unsigned int untilInterruptTest = INTERRUPT_EVERY;
  const Record *next = firstChild(parent);
  while(const Record *found = nextChild(doc, first, next, untilInterruptTest, context)) {
    if(second == 0) {
      if(visitor.visit(document, found, 0, context)) return 1;
      continue;
    }
    const Record *below = firstChild(found);
    while(const Record *leaf = nextChild(doc, *second, below, untilInterruptTest, context))
      if(visitor.visit(document, leaf, 0, context)) return 1;
  }
  return 0;
}

} // namespace

int FastXDMPathResult::visitFromNode(const Step *steps, size_t count, const FastXDMNodeImpl &from, Visitor &visitor,
                                     DynamicContext *context)
{
  const FastXDMDocument::Ptr &document = from.getDocument();
  FastXDMRecordFilter *filters[2];
  if(chainFilters(steps, count, document->getSerial(), filters))
    return walkChildren(*filters[0], filters[1], document, from.getNode(), visitor, context);
  const auto visit = [&](const Record *record, const FastXDMDocument::Attribute *attribute) {
    return visitor.visit(document, record, attribute, context);
  };
  return StackWalk(steps, count, *document.get(), context).run(from.getNode(), visit) ? 1 : 0;
}

long long FastXDMPathResult::countFrom(const Step *steps, size_t count, const Item::Ptr &contextItem,
                                        DynamicContext *context)
{
  const FastXDMNodeImpl *fast = stackWalkStart(steps, count, contextItem);
  return fast == 0 ? -1 : countFromNode(steps, count, *fast, context);
}

int FastXDMPathResult::visitFrom(const Step *steps, size_t count, const Item::Ptr &contextItem, Visitor &visitor,
                                 DynamicContext *context)
{
  const FastXDMNodeImpl *fast = stackWalkStart(steps, count, contextItem);
  return fast == 0 ? -1 : visitFromNode(steps, count, *fast, visitor, context);
}

namespace {

// The few nodes of a walk made at once: records, or with an attribute step
// last attributes, of one document, whose items are made as they are read.
class WalkedNodes : public ResultImpl
{
public:
  WalkedNodes(const LocationInfo *location, const FastXDMDocument::Ptr &document, bool attributes,
              const void *const *nodes, size_t count)
    : ResultImpl(location), document_(document), attributes_(attributes), next_(0), count_(count)
  {
    for(size_t k = 0; k < count; ++k) nodes_[k] = nodes[k];
  }

  Item::Ptr next(DynamicContext *) override
  {
    if(next_ == count_) return 0;
    const void *node = nodes_[next_++];
    if(attributes_)
      return new FastXDMAttributeNodeImpl(document_, static_cast<const FastXDMDocument::Attribute *>(node));
    return new FastXDMNodeImpl(document_, static_cast<const Record *>(node));
  }

  long long count(DynamicContext *) override
  {
    const long long left = static_cast<long long>(count_ - next_);
    next_ = count_;
    return left;
  }

private:
  FastXDMDocument::Ptr document_;
  const bool attributes_;
  size_t next_;
  const size_t count_;
  const void *nodes_[FastXDMPathResult::WALKED_ROOM];
};

} // namespace

bool FastXDMPathResult::walkedFrom(const Step *steps, size_t count, const Item::Ptr &contextItem,
                                   DynamicContext *context, Result &result)
{
  const FastXDMNodeImpl *fast = stackWalkStart(steps, count, contextItem);
  if(fast == 0) return false;
  const void *reached[WALKED_ROOM];
  size_t found = 0;
  bool attributes = false;
  // The walk ends at the node after the room: those go through a result.
  const auto keeper = [&](const Record *record, const FastXDMDocument::Attribute *attribute) {
    if(found == WALKED_ROOM) return true;
    attributes = record == 0;
    reached[found++] = record != 0 ? static_cast<const void *>(record) : static_cast<const void *>(attribute);
    return false;
  };
  const FastXDMDocument::Ptr &document = fast->getDocument();
  if(StackWalk(steps, count, *document.get(), context).run(fast->getNode(), keeper)) return false;
  if(found == 0)
    result = Result(0);
  else
    result = new WalkedNodes(steps[count - 1].step, document, attributes, reached, found);
  return true;
}

namespace {

// Whether `count` steps can be counted from each context item on the stack:
// child steps, each maybe filtered by a predicate or choosing a position,
// the last maybe an attribute step without either.
bool countsOnStack(const FastXDMPathStep *steps, size_t count)
{
  if(count == 0 || count > MAX_STACK_STEPS) return false;
  for(size_t k = 0; k < count; ++k) {
    const FastXDMPathStep &step = steps[k];
    const XQStep::Axis axis = step.step->getAxis();
    if(axis == XQStep::CHILD) continue;
    if(axis != XQStep::ATTRIBUTE || k + 1 != count || step.position != 0 || step.predicate != 0) return false;
  }
  return true;
}

} // namespace

bool FastXDMPathResult::distinctInOrder(DynamicContext *context)
{
  if(!distinctSteps_ || depth_ >= 0 || cursors_ != 0 || !other_.isNull()) return false;
  if(!contextItems_.isNull()) {
    // Of a result of one item at most: the item is taken here, where the
    // walk would take it first.
    if(contextItem_.notNull() || (!oneContextItem_ && dynamic_cast<SingleResult *>(contextItems_.get()) == 0))
      return false;
    contextItem_ = contextItems_->next(context);
    contextItems_ = Result(0);
  }
  // From one node of another model the steps are read by that model's
  // run of steps or by StepResult, which pass over a context node below
  // the one a descendant step walked last, as the walk does: the same
  // steps give each node once and in order there too.
  return contextItem_.isNull() || contextItem_->isNode();
}

long long FastXDMPathResult::countSummarised(DynamicContext *context)
{
  long long found = 0;
  const size_t n = steps_.size();
  if(n > MAX_STACK_STEPS) return 0;
  // The filters, per document, start from what earlier walks of the steps
  // learned of its names, and leave what they learn for the next ones.
  alignas(FastXDMRecordFilter) unsigned char room[MAX_STACK_STEPS * sizeof(FastXDMRecordFilter)];
  FastXDMRecordFilter *filters = reinterpret_cast<FastXDMRecordFilter *>(room);
  static_assert(std::is_trivially_destructible<FastXDMRecordFilter>::value, "filters are dropped without destruction");
  FastXDMPathSummary::Step steps[MAX_STACK_STEPS];
  uint64_t filtersFor = 0;
  const auto keep = [&] {
    for(size_t k = 0; k < n && filtersFor != 0; ++k) keepLearnedOf(filters[k], steps_[k].serial, filtersFor);
  };
  for(;;) {
    Item::Ptr item = takeContextItem(context);
    if(item.isNull()) break;
    const Node *node = StepResult::contextNode(item, steps_.front().step);
    const FastXDMNodeImpl *fast =
      static_cast<const FastXDMNodeImpl *>(node->getInterface(FastXDMNodeImpl::fastxdm_string));
    const FastXDMPathSummary *summary = fast != 0 ? fast->getDocument()->pathSummary(context) : 0;
    if(summary == 0) {
      contextItem_ = std::move(item);
      break;
    }
    const FastXDMDocument &document = *fast->getDocument().get();
    if(document.getSerial() != filtersFor) {
      keep();
      filtersFor = document.getSerial();
      for(size_t k = 0; k < n; ++k) {
        const XQStep *step = steps_[k].step;
        new(filters + k) FastXDMRecordFilter(filterOf(steps_[k], filtersFor));
        steps[k].filter = filters + k;
        steps[k].axis = step->getAxis() == XQStep::CHILD        ? FastXDMPathSummary::CHILD
                        : step->getAxis() == XQStep::DESCENDANT ? FastXDMPathSummary::DESCENDANT
                                                                : FastXDMPathSummary::ATTRIBUTE;
      }
    }
    const long long counted = summary->count(document, fast->getNode(), steps, n);
    if(counted < 0) {
      contextItem_ = std::move(item);
      break;
    }
    found += counted;
  }
  keep();
  return found;
}

long long FastXDMPathResult::count(DynamicContext *context)
{
  long long found = 0;
  // Paths of steps that a document's path summary answers: the nodes
  // counted there, from the context items it answers for.
  if(summarised_ && depth_ < 0 && cursors_ == 0 && other_.isNull() && FastXDMPathSummary::enabled())
    found = countSummarised(context);
  if(depth_ < 0 && cursors_ == 0 && other_.isNull() && countsOnStack(steps_.first, steps_.size())) {
    // A walk not yet begun: each FastXDM context item's nodes counted with
    // cursors on the stack, each predicate answered as the walk through
    // the cursors answers it. An item of another model, and every one
    // after it, goes the general way below.
    const auto counter = [&found](const Record *, const FastXDMDocument::Attribute *) {
      ++found;
      return false;
    };
    const auto accept = [this, context](size_t depth, const Record *record) {
      return steps_[depth].predicate == 0 || passesPredicate(depth, record, context);
    };
    // A last child step of elements of one name in a large document: the
    // walk goes as far as the parents, and each parent's children of the
    // name are read from the document's index of elements by name instead
    // of a scan over all its children. They come in the same order, so
    // the predicates are asked in the same order too.
    const size_t last = steps_.size() - 1;
    const Step &lastStep = steps_.back();
    FastXDMRecordFilter lastFilter(lastStep.step->getNodeTest());
    // The document the filter chose its index entry for: a tree dropped
    // before the next one is made may leave it its address.
    uint64_t filterFor = 0;
    const bool lastIndexed = last >= 1 && lastStep.step->getAxis() == XQStep::CHILD && lastStep.position == 0 &&
                             lastFilter.namesElements();
    unsigned int untilInterruptTest = INTERRUPT_EVERY;
    for(;;) {
      const Item::Ptr item = takeContextItem(context);
      if(item.isNull()) return found;
      const Node *node = StepResult::contextNode(item, steps_.front().step);
      const FastXDMNodeImpl *fast =
        static_cast<const FastXDMNodeImpl *>(node->getInterface(FastXDMNodeImpl::fastxdm_string));
      if(fast == 0) {
        contextItem_ = item;
        break;
      }
      // The document the predicates' general evaluation makes its items of.
      document_ = fast->getDocument();
      const FastXDMDocument &document = *document_.get();
      const FastXDMDocument::Index *next = 0, *end = 0;
      if(lastIndexed && filterFor != document.getSerial()) {
        if(filterFor != 0) lastFilter = FastXDMRecordFilter(lastStep.step->getNodeTest());
        filterFor = document.getSerial();
      }
      if(lastIndexed && lastFilter.indexedBelow(document, fast->getNode(), next, end)) {
        const auto children = [&](const Record *parent, const FastXDMDocument::Attribute *) {
          // The index from the first record after the parent on: the
          // parents come in document order, so mostly it is there already.
          const FastXDMDocument::Index at = document.indexOf(parent);
          if(next != end && *next <= at) next = std::upper_bound(next, end, at);
          if(next == end) return false;
          // Mostly the parent's next sibling, where its subtree ends.
          const FastXDMDocument::Index after =
            parent->nextSibling != FastXDMDocument::NO_INDEX ? parent->nextSibling : document.subtreeEnd(parent);
          const unsigned int level = parent->level + 1;
          for(; next != end && *next < after; ++next) {
            if(--untilInterruptTest == 0) {
              untilInterruptTest = INTERRUPT_EVERY;
              context->testInterrupt();
            }
            // The children of the parents to come, their first attributes
            // and those values, which a predicate mostly reads, asked for
            // while this one is read: one after the other, each would wait
            // on the memory in a large document.
            if(lastStep.predicate != 0) prefetchAhead<false>(document, next, end, 0);
            // Records of one finished document are one array.
            const Record *record = parent + (*next - at);
            if(record->level == level && (lastStep.predicate == 0 || passesPredicate(last, record, context))) ++found;
          }
          return false;
        };
        StackWalk(steps_.first, last, document, context).run(fast->getNode(), children, accept);
        continue;
      }
      StackWalk(steps_.first, steps_.size(), document, context).run(fast->getNode(), counter, accept);
    }
  }
  for(;;) {
    if(!other_.isNull()) {
      found += other_->count(context);
      other_ = Result(0);
    }
    if(depth_ >= 0 && static_cast<size_t>(depth_) + 1 == steps_.size() && countsAtOnce_) {
      // The rest of a descendant scan, counted without visiting it.
      Cursor &c = cursors_[depth_];
      long long rest = c.filter.countDeeper(*document_.get(), c.next, c.level);
      if(rest >= 0) {
        found += rest;
        c.next = 0;
      }
    }
    const Record *record = 0;
    const FastXDMDocument::Attribute *attribute = 0;
    if(walk(context, &record, &attribute))
      ++found;
    else if(other_.isNull())
      return found;
  }
}
