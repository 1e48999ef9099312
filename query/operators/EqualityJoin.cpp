// EqualityJoin: recognising the join condition, building and reusing the
// index, and answering a probe.
#include "ast/EqualityJoin.hpp"

#include <algorithm>

#include "m_apm.h"

#include "ast/ASTNode.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQOperator.hpp"
#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "context/Collation.hpp"
#include "context/CollationImpl.hpp"
#include "context/DynamicContext.hpp"
#include "context/VariableStore.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "items/AnyAtomicType.hpp"
#include "items/Numeric.hpp"
#include "items/Node.hpp"
#include "ast/GeneralComp.hpp"
#include "runtime/ResultImpl.hpp"
#include "memory/XPath2Utils.hpp"

// Answers a filter of the form S[key = probe] from an index instead of comparing item by item.
// recognise splits the condition; equalityJoin collects what S depends on, finds or builds the
// filter's index, and turns the probe's values into positions in S. An index holds either a hash
// of key texts over kept items, or record positions in one FastXDM document whose attribute lookup
// replaces the hash. A false answer leaves the filter to the plain evaluation, which is how
// doubtful types and errors are handled.
bool EqualityJoinCondition::recognise(const ASTNode *condition,
                                      const std::function<bool(const StaticAnalysis &)> &isKey,
                                      const std::function<bool(const StaticAnalysis &)> &isProbe)
{
  if(condition->getType() == ASTNode::EFFECTIVE_BOOLEAN_VALUE)
    condition = static_cast<const XQEffectiveBooleanValue *>(condition)->getExpression();
  // Operator names are compared by address, so the text "=" in another array would not match.
  if(condition->getType() != ASTNode::OPERATOR ||
     static_cast<const XQOperator *>(condition)->getOperatorName() != GeneralComp::name)
    return false;
  const GeneralComp *comp = static_cast<const GeneralComp *>(condition);
  // XPath 1.0 mode converts operands by other rules, so equal texts would not decide the
  // comparison there.
  if(comp->getOperation() != GeneralComp::EQUAL || comp->getXPath1CompatibilityMode()) return false;
  // Only codepoint equality is equality of the texts a hash looks up.
  const Collation *collation = comp->getCollation();
  if(collation == 0 ||
     !XPath2Utils::equals(collation->getCollationName(), CodepointCollation::getCodepointCollationName()))
    return false;
  const VectorOfASTNode &args = comp->getArguments();
  if(args.size() != 2) return false;
  // Equality is symmetric, so both orders are tried. For $x = @id with @id as the key, k = 0 fails
  // and k = 1 sets key to args[1] and probe to args[0].
  for(int k = 0; k < 2; ++k) {
    if(isKey(args[k]->getStaticAnalysis()) && isProbe(args[1 - k]->getStaticAnalysis())) {
      key = args[k];
      probe = args[1 - k];
      return true;
    }
  }
  return false;
}

// Gathers what the value of S depends on, so that a later run with the same inputs can reuse the
// index. An S that uses the context position or size, creates nodes or may update cannot be
// identified this way and gives false.
bool EqualityJoinIndex::collectInputs(const ASTNode *s, bool focus, DynamicContext *context,
                                      EqualityJoinInputs &inputs)
{
  const StaticAnalysis &a = s->getStaticAnalysis();
  if(a.isContextPositionUsed() || a.isContextSizeUsed() || a.isCreative() || a.isUpdating() ||
     a.isPossiblyUpdating())
    return false;
  if(focus && a.isContextItemUsed()) inputs.items.push_back(context->getContextItem());
  for(const StaticAnalysis::VarEntry *v = a.variablesUsed(); v != 0; v = v->prev) {
    Result value = context->getVariableStore()->getVar(v->uri, v->name);
    // A value in a shared buffer is recorded by its buffer, without walking its items. The number
    // paired with it is its place among the items: after a one-item variable and its null end
    // mark, a buffered variable is stored with 2.
    ResultBufferImpl *buffer = value.isNull() ? 0 : value->sharedBuffer();
    if(buffer != 0)
      inputs.buffers.push_back(std::make_pair(inputs.items.size(), ResultBufferImpl::Ptr(buffer)));
    else
      for(Item::Ptr item = value->next(context); item.notNull(); item = value->next(context))
        inputs.items.push_back(item);
    // A null item ends each variable's value, so that values split
    // differently between variables never compare the same.
    inputs.items.push_back(Item::Ptr());
  }
  return true;
}

namespace {

// The same item: the same node, or the same object otherwise.
bool sameItem(const Item::Ptr &a, const Item::Ptr &b)
{
  if(a.get() == b.get()) return true;
  if(a.isNull() || b.isNull() || !a->isNode() || !b->isNode()) return false;
  return static_cast<const Node *>(a.get())->equals(static_cast<const Node *>(b.get()));
}

} // namespace

// The sizes are compared first because this form of std::equal reads as many items from the second
// range as the first one has. Atomic items match by object, so an equal value in a new object
// counts as a change and costs a rebuild, not a wrong answer.
bool EqualityJoinIndex::sameInputs(const EqualityJoinInputs &inputs) const
{
  return inputs.buffers == inputs_.buffers && inputs.items.size() == inputs_.items.size() &&
         std::equal(inputs.items.begin(), inputs.items.end(), inputs_.items.begin(), sameItem);
}

// Finds the text that stands for a value in the hash, and the kind it may be compared with. False
// is returned for NaN alone, which equals nothing. MIXED comes with true and leaves text
// untouched, so callers must look at kind before using text. The text may be a view of scratch,
// which the next call overwrites.
bool EqualityJoinIndex::keyText(const Item::Ptr &value, DynamicContext *context, Kind &kind,
                                std::u16string &scratch, std::u16string_view &text)
{
  const AnyAtomicType *atom = value->isAtomicValue() ? static_cast<const AnyAtomicType *>(value.get()) : 0;
  kind = MIXED;
  if(atom == 0) return true;
  switch(atom->getPrimitiveTypeIndex()) {
  case AnyAtomicType::UNTYPED_ATOMIC: kind = STRINGS; break;
  case AnyAtomicType::STRING:
    // An untyped value beside a type derived from xs:string is cast to
    // that type (xs:token collapses spaces): only the plain type compares
    // as its text.
    if(!GeneralComp::isPlainString(atom)) return true;
    kind = STRINGS;
    break;
  // The numeric kinds stay apart because comparing two of them converts one first, and values
  // equal after that may have different digits.
  case AnyAtomicType::DECIMAL: kind = DECIMALS; break;
  case AnyAtomicType::FLOAT: kind = FLOATS; break;
  case AnyAtomicType::DOUBLE: kind = DOUBLES; break;
  default: return true;
  }
  if(kind == STRINGS) {
    const XMLCh *own = atom->asString(context);
    text = own != 0 ? std::u16string_view(own) : std::u16string_view();
    return true;
  }
  const Numeric *n = static_cast<const Numeric *>(atom);
  switch(n->getState()) {
  case Numeric::NaN: return false;
  case Numeric::INF: text = u"INF"; return true;
  case Numeric::NEG_INF: text = u"-INF"; return true;
  default: break;
  }
  // Every digit, so that two numbers have one text exactly when they are
  // equal; zero is one text whatever its sign.
  if(n->isZero()) {
    text = u"0";
    return true;
  }
  const std::string digits = n->asMAPM().toString(-1);
  scratch.assign(digits.begin(), digits.end());
  text = scratch;
  return true;
}

// A placeholder that holds inputs but no keys. Once stored, it records that the filter has run
// with these inputs.
std::shared_ptr<const EqualityJoinIndex> EqualityJoinIndex::pending(EqualityJoinInputs inputs)
{
  std::shared_ptr<EqualityJoinIndex> index = std::make_shared<EqualityJoinIndex>();
  index->inputs_ = std::move(inputs);
  return index;
}

// Leaves an index that counts as built but answers nothing. inputs_ stays, so a later find with
// the same inputs returns this index and no second build is tried.
void EqualityJoinIndex::abandon()
{
  built_ = true;
  document_ = FastXDMDocument::Ptr();
  records_.clear();
  kind_ = MIXED;
  items_.clear();
  keys_.clear();
  slots_.clear();
  keyTexts_.clear();
}

// Linear probing from the hash's home slot. A slot stores the key's number plus one, leaving 0 for
// a free slot, and the loop ends because keyFor keeps at least half the slots free. The pointer
// holds until another key is added.
const EqualityJoinIndex::Key *EqualityJoinIndex::findKey(std::u16string_view text, size_t hash) const
{
  if(slots_.empty()) return 0;
  const size_t mask = slots_.size() - 1;
  for(size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot &slot = slots_[at];
    if(slot.key == 0) return 0;
    if(slot.hash == hash && keys_[slot.key - 1].text == text) return &keys_[slot.key - 1];
  }
}

EqualityJoinIndex::Key &EqualityJoinIndex::keyFor(std::u16string_view text, size_t hash)
{
  // Growing comes before probing, as it moves every slot. Eight keys fit in 16 slots; on the next
  // call 2 * 9 = 18 exceeds 16 and the table doubles to 32.
  if(2 * (keys_.size() + 1) > slots_.size()) spreadKeys(slots_.empty() ? 16 : 2 * slots_.size());
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for(; slots_[at].key != 0; at = (at + 1) & mask)
    if(slots_[at].hash == hash && keys_[slots_[at].key - 1].text == text) return keys_[slots_[at].key - 1];
  // A new key: it keeps a view of the index's own copy.
  keyTexts_.emplace_back(text);
  // The view requires that keyTexts_ leaves its strings in place as it grows, since a short string
  // keeps its characters inside the object.
  keys_.push_back(Key{hash, keyTexts_.back(), std::vector<uint32_t>()});
  slots_[at] = Slot{hash, static_cast<uint32_t>(keys_.size())};
  return keys_.back();
}

// count must be a power of two, or the mask would skip slots. The keys are distinct and carry
// their hashes, so a free slot is all that is searched for, without comparing texts.
void EqualityJoinIndex::spreadKeys(size_t count)
{
  slots_.assign(count, Slot{0, 0});
  const size_t mask = count - 1;
  for(size_t k = 0; k < keys_.size(); ++k) {
    size_t at = keys_[k].hash & mask;
    while(slots_[at].key != 0) at = (at + 1) & mask;
    slots_[at] = Slot{keys_[k].hash, static_cast<uint32_t>(k + 1)};
  }
}

namespace {

// A document this small is searched as fast as its hash is made.
const unsigned int HASHED_RECORDS = 4096;

} // namespace

// Returns the node test when the key is a plain attribute step, atomized or not, with no type
// test; otherwise null. Only such a key can be answered by the document's own attribute lookup.
const NodeTest *EqualityJoinIndex::attributeKey(const ASTNode *contextKey)
{
  if(contextKey == 0) return 0;
  if(contextKey->getType() == ASTNode::ATOMIZE) contextKey = static_cast<const XQAtomize *>(contextKey)->getExpression();
  if(contextKey->getType() != ASTNode::STEP) return 0;
  const XQStep *step = static_cast<const XQStep *>(contextKey);
  const NodeTest *test = step->getNodeTest();
  if(step->getAxis() != XQStep::ATTRIBUTE || test == 0 || test->getItemType() != 0 || test->getTypeWildcard() ||
     test->getNodeType() != Node::attribute_string)
    return 0;
  return test;
}

// Tries to hold an item as a bare record position instead of a node object. The first item sets
// the document, and later ones must be elements of the same document in strictly rising order,
// which also refuses duplicates. On false the item is not taken and the caller has to keep it
// itself.
bool EqualityJoinIndex::takeRecord(const Item::Ptr &item)
{
  if(!item->isNode()) return false;
  const FastXDMNodeImpl *node = static_cast<const FastXDMNodeImpl *>(
    static_cast<const Node *>(item.get())->getInterface(FastXDMNodeImpl::fastxdm_string));
  if(node == 0) return false;
  if(document_.isNull()) {
    if(node->getDocument()->getNumNodes() < HASHED_RECORDS) return false;
    // This stays set even if the element test below refuses the item; build clears it before using
    // the hash form.
    document_ = node->getDocument();
  }
  else if(node->getDocument().get() != document_.get())
    return false;
  const FastXDMDocument::Node *record = node->getNode();
  const FastXDMDocument::Index at = document_->indexOf(record);
  // Elements in document order, each once: a record's position is then
  // found by a search.
  if(record->kind != FastXDMDocument::KIND_ELEMENT || (!records_.empty() && records_.back() >= at)) return false;
  records_.push_back(at);
  return true;
}

// Decides whether the document's attribute lookup can replace the hash. keyName_ must be NO_INDEX
// on entry: a second matching name is noticed because the first has already set it. Two matches,
// as a wildcard namespace can give, are refused since a lookup takes one name.
bool EqualityJoinIndex::fromDocument(const NodeTest *test)
{
  if(records_.empty()) return false;
  // The one name entry the test passes; with none, no item has the key.
  bool several = false;
  for(FastXDMDocument::Index n = 0; n < document_->getNumNames() && !several; ++n) {
    const FastXDMDocument::Name &name = document_->getName(n);
    if(name.localName == 0 || !fastxdmNameMatches(name, test)) continue;
    several = keyName_ != FastXDMDocument::NO_INDEX;
    keyName_ = n;
  }
  if(several) return false;
  std::vector<FastXDMDocument::Index> none;
  // A trial call whose owners are dropped: it shows now, rather than at the first probe, whether
  // the document can answer at all.
  return keyName_ == FastXDMDocument::NO_INDEX || document_->attributeOwners(keyName_, u"", 0, none);
}

// Falls back from records to node items. Order is kept and items_ is empty at this point, so
// record i becomes items_[i]; the document is let go only after the nodes are made.
void EqualityJoinIndex::itemsOfRecords()
{
  for(FastXDMDocument::Index record : records_) items_.push_back(new FastXDMNodeImpl(document_, document_->nodeAt(record)));
  records_.clear();
  document_ = FastXDMDocument::Ptr();
  keyName_ = FastXDMDocument::NO_INDEX;
}

// In record form each call makes a new node object, so callers should not compare the results by
// pointer.
Item::Ptr EqualityJoinIndex::item(uint32_t position) const
{
  if(document_.isNull()) return items_[position];
  return new FastXDMNodeImpl(document_, document_->nodeAt(records_[position]));
}

bool EqualityJoinIndex::lookUpInDocument(Result probe, DynamicContext *context, std::vector<uint32_t> &positions) const
{
  std::u16string scratch;
  std::u16string_view text;
  std::vector<FastXDMDocument::Index> owners;
  size_t lists = 0;
  for(Item::Ptr value = probe->next(context); value.notNull(); value = probe->next(context)) {
    Kind kind;
    // Only a text compares with the untyped keys as text; the plain
    // evaluation compares any other value (as it may raise an error).
    if(!keyText(value, context, kind, scratch, text) || kind != STRINGS) return false;
    // No attribute name matches, so nothing is found, but the loop goes on: a later value that is
    // not a text must still return false.
    if(keyName_ == FastXDMDocument::NO_INDEX) continue;
    if(!document_->attributeOwners(keyName_, reinterpret_cast<const XMLCh *>(text.data()), text.size(), owners))
      return false;
    for(FastXDMDocument::Index owner : owners) {
      // The lookup covers the whole document, so owners outside S are dropped here. With records
      // 5, 9 and 12, owner 9 gives position 1, while owner 10 lands on 12 and is ignored.
      auto at = std::lower_bound(records_.begin(), records_.end(), owner);
      if(at != records_.end() && *at == owner) positions.push_back(static_cast<uint32_t>(at - records_.begin()));
    }
    ++lists;
  }
  if(lists > 1) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  }
  return true;
}

// Fills the index from one run of S and ends in one of three states: record form, hash form or
// abandoned. keyOf is called for the hash form alone.
void EqualityJoinIndex::build(EqualityJoinInputs inputs, Result s,
                              const std::function<Sequence(const Item::Ptr &)> &keyOf, DynamicContext *context,
                              const ASTNode *contextKey)
{
  inputs_ = std::move(inputs);
  built_ = true;
  const NodeTest *attribute = attributeKey(contextKey);
  // Items taken as records are not kept: the slot's item is renewed for
  // the next one.
  Item::Ptr item;
  for(s->nextInto(item, context); item.notNull(); s->nextInto(item, context)) {
    // Records are taken only while items_ is empty. The first refused item turns the earlier
    // records into items, so the two forms do not mix.
    if(attribute != 0 && items_.empty() && takeRecord(item)) continue;
    if(!records_.empty()) itemsOfRecords();
    items_.push_back(item);
    // Lets go of the object just kept, so that nextInto cannot renew it in place and change an
    // entry of items_.
    item = Item::Ptr();
  }
  if(attribute != 0 && items_.empty() && fromDocument(attribute)) {
    kind_ = STRINGS;
    return;
  }
  if(!records_.empty()) itemsOfRecords();
  // Traces of a failed record form must go, because lookUp and item choose their form by whether
  // document_ is null.
  document_ = FastXDMDocument::Ptr();
  keyName_ = FastXDMDocument::NO_INDEX;
  std::u16string scratch;
  std::u16string_view text;
  for(uint32_t position = 0; position < items_.size(); ++position) {
    context->testInterrupt();
    const Sequence keys = keyOf(items_[position]);
    for(Sequence::const_iterator key = keys.begin(); key != keys.end(); ++key) {
      const Item::Ptr &value = *key;
      Kind kind;
      const bool equalsSome = keyText(value, context, kind, scratch, text);
      if(kind == MIXED || (kind_ != NO_KEYS && kind != kind_)) {
        // Keys of two kinds: the comparisons may raise errors, which only
        // the plain evaluation raises as it should.
        abandon();
        return;
      }
      // The kind is set before NaN is skipped, so an index whose keys are all NaN doubles still
      // sends a string probe to the plain evaluation.
      kind_ = kind;
      if(!equalsSome) continue;
      std::vector<uint32_t> &list = keyFor(text, std::hash<std::u16string_view>()(text)).positions;
      // Positions only rise, so checking the last one is enough: an item with the keys "a" and "a"
      // is listed once. Each list is therefore ascending without repeats, which lookUp relies on.
      if(list.empty() || list.back() != position) list.push_back(position);
    }
  }
}

// Collects the positions of the items with a key equal to some probe value, ascending and without
// repeats. After false, positions may be partly filled and must be ignored.
bool EqualityJoinIndex::lookUp(Result probe, DynamicContext *context, std::vector<uint32_t> &positions) const
{
  positions.clear();
  if(!document_.isNull()) return lookUpInDocument(probe, context, positions);
  std::u16string scratch;
  std::u16string_view text;
  size_t lists = 0;
  for(Item::Ptr value = probe->next(context); value.notNull(); value = probe->next(context)) {
    Kind kind;
    if(!keyText(value, context, kind, scratch, text)) {
      // NaN equals nothing, but only a number of the keys' kind compares
      // with them without an error.
      if(kind != kind_ && kind_ != NO_KEYS) return false;
      continue;
    }
    // Without keys nothing is compared, whatever the probe holds.
    if(kind_ == NO_KEYS) continue;
    if(kind != kind_) return false;
    const Key *found = findKey(text, std::hash<std::u16string_view>()(text));
    if(found == 0) continue;
    positions.insert(positions.end(), found->positions.begin(), found->positions.end());
    ++lists;
  }
  // Lists of several values can overlap. With "a" at 0 and 3 and "b" at 1 and 3, the probe ("a",
  // "b") gathers 0, 3, 1, 3 and answers 0, 1, 3.
  if(lists > 1) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  }
  return true;
}

// An index made for other inputs is treated like a missing one.
std::shared_ptr<const EqualityJoinIndex> EqualityJoinCache::find(const void *filter,
                                                                 const EqualityJoinInputs &inputs) const
{
  auto found = indexes_.find(filter);
  if(found == indexes_.end() || !found->second->sameInputs(inputs)) return std::shared_ptr<const EqualityJoinIndex>();
  return found->second;
}

// A filter has one entry, so new inputs replace the old index. The count goes up for abandoned
// indexes too, since they are marked as built.
void EqualityJoinCache::store(const void *filter, const std::shared_ptr<const EqualityJoinIndex> &index)
{
  indexes_[filter] = index;
  if(index->isBuilt()) ++built_;
}

// On true, positions lists the items of S that pass and index holds those items. On false the
// caller must run the plain filter and ignore both outputs.
bool equalityJoin(const void *filter, std::vector<Item::Ptr> extraInputs, const ASTNode *sExpr, bool focus,
                  const std::function<Result()> &s, const std::function<Sequence(const Item::Ptr &)> &keyOf,
                  const std::function<Result()> &probe, DynamicContext *context,
                  std::shared_ptr<const EqualityJoinIndex> &index, std::vector<uint32_t> &positions,
                  const ASTNode *probeExpr, const ASTNode *contextKey)
{
  EqualityJoinCache *cache = context->getEqualityJoinCache();
  if(cache == 0) return false;
  EqualityJoinInputs inputs;
  inputs.items.swap(extraInputs);
  try {
    if(!EqualityJoinIndex::collectInputs(sExpr, focus, context, inputs)) return false;
    index = cache->find(filter, inputs);
    const bool loopProbe = probeExpr != 0 && probeExpr->getStaticAnalysis().variablesUsed() != 0;
    // A probe that uses variables gets its index on the first run. This placeholder is not stored;
    // it just leads into the build below, which uses the real inputs.
    if(!index && loopProbe) index = EqualityJoinIndex::pending(EqualityJoinInputs());
    if(!index) {
      // The first run with these inputs only leaves a placeholder and lets the plain filter
      // answer. A second run with the same inputs finds it and builds, so a filter evaluated once
      // does not pay for an index.
      cache->store(filter, EqualityJoinIndex::pending(std::move(inputs)));
      index.reset();
      return false;
    }
    if(!index->isBuilt()) {
      std::shared_ptr<EqualityJoinIndex> fresh = std::make_shared<EqualityJoinIndex>();
      try {
        fresh->build(std::move(inputs), s(), keyOf, context, contextKey);
      }
      catch(const XQException &) {
        // An index that could not be built answers nothing: the plain
        // evaluation alone runs while S stays the same.
        fresh->abandon();
        cache->store(filter, fresh);
        throw;
      }
      // Stored even when build abandoned it, so that later runs stop at the usable test instead of
      // building again.
      cache->store(filter, fresh);
      index = fresh;
    }
    if(!index->usable()) return false;
    positions.clear();
    // Without items nothing is evaluated, as in the plain filter.
    if(index->size() == 0) return true;
    return index->lookUp(probe(), context, positions);
  }
  catch(const XQException &) {
    // The plain evaluation raises the error, or not, as it always did.
    return false;
  }
}
