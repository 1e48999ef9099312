// OrderByTuple: key resolution under the clause's ordering, hoisting, the
// record of what later clauses read, and the sorting stream.
#include "ast/OrderByTuple.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <m_apm.h>

#include "ast/ASTNode.hpp"
#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/TupleResult.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/CollationImpl.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableNameMatch.hpp"
#include "context/VarStoreImpl.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/FunctionNumber.hpp"
#include "ast/FunctionString.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/Numeric.hpp"
#include "ast/GreaterThan.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

// Whether an order-by key reading what `src` records may move above
// `parent`. It never passes another key, so the keys of one clause keep
// their order, and passes a where clause only with the clause above it.
bool orderByMayMoveAbove(const StaticAnalysis &src, const TupleNode *parent)
{
  switch(parent->getType()) {
  case TupleNode::CONTEXT_TUPLE:
  case TupleNode::ORDER_BY: return false;
  case TupleNode::FOR: {
    const ForTuple *f = static_cast<const ForTuple *>(parent);
    if(f->getVarName() != 0 && src.isVariableUsed(f->getVarURI(), f->getVarName())) return false;
    if(f->getPosName() != 0 && src.isVariableUsed(f->getPosURI(), f->getPosName())) return false;
    return true;
  }
  case TupleNode::LET: {
    const LetTuple *l = static_cast<const LetTuple *>(parent);
    return !src.isVariableUsed(l->getVarURI(), l->getVarName());
  }
  case TupleNode::WHERE: return orderByMayMoveAbove(src, parent->getParent());
  default: return true;
  }
}

// One drawn tuple: its key and the values later clauses read.
struct OrderPair
{
  explicit OrderPair(XPath2MemoryManager *mm) : mm_(mm) {}
  ~OrderPair()
  {
    if(buffered) store()->~VarStoreImpl();
  }
  OrderPair(const OrderPair &) = delete;
  OrderPair &operator=(const OrderPair &) = delete;

  // Whether the key is empty or NaN, which sort alike.
  bool empty = true;
  // The key as an item; null when it is empty or was read without one
  // (see KeyRead).
  AnyAtomicType::Ptr sortItem;
  // The key read once for a direct comparison (see KeyForm): the number, or
  // the text the key item (or textOwner) owns.
  Numeric::Ptr number;
  const XMLCh *text = 0;
  RefCountPointer<const ReferenceCounted> textOwner;
  // The number as a double, for KEYS_DOUBLE.
  double value = 0;
  // A number key read without an item, which value stands for exactly:
  // its digits and the power of ten of the last, made an item only if
  // some other key needs the general comparison.
  long long bareDigits = 0;
  long bareExponent = 0;
  bool bare = false;
  // The variables later clauses read that the clauses above held as one
  // item each (for clauses' variables, let values already read whole),
  // kept as items; the others, and
  // any past SOLE_ITEMS, are buffered in the pair's store.
  static const unsigned int SOLE_ITEMS = 2;
  struct SoleItem
  {
    const XMLCh *uri;
    const XMLCh *name;
    Item::Ptr item;
  };
  SoleItem sole[SOLE_ITEMS];
  unsigned int soleCount = 0;
  // The store of every variable, made only when one is not kept as an
  // item: most tuples need none.
  VarStoreImpl *store() { return reinterpret_cast<VarStoreImpl *>(storeSpace_); }
  const VarStoreImpl *store() const { return reinterpret_cast<const VarStoreImpl *>(storeSpace_); }

  // The item kept for the variable, or null.
  const Item::Ptr *soleItem(const XMLCh *uri, const XMLCh *name) const
  {
    for(unsigned int k = 0; k < soleCount; ++k)
      if(sameVariable(uri, name, sole[k].uri, sole[k].name)) return &sole[k].item;
    return 0;
  }

  // Keeps the values of the variables `src` lists as used, as `store`
  // holds them now. Reads find the kept items first, so buffering them
  // again when some variable is not kept changes nothing but the cost.
  void keep(const StaticAnalysis &src, const VariableStore *store)
  {
    for(StaticAnalysis::VarEntry *v = src.variablesUsed(); v != 0; v = v->prev) {
      Item::Ptr item = soleCount < SOLE_ITEMS ? store->getSoleItem(v->uri, v->name) : Item::Ptr();
      if(item.isNull()) {
        VarStoreImpl *buffer = new(storeSpace_) VarStoreImpl(mm_, 0);
        buffered = true;
        buffer->cacheVariableStore(src, store);
        return;
      }
      sole[soleCount++] = SoleItem{v->uri, v->name, item};
    }
  }

  // Whether the store is made, and holds every variable.
  bool buffered = false;

  // Forgets the key, before the next key of the chain is read.
  void clearKey()
  {
    empty = true;
    sortItem = 0;
    number = 0;
    text = 0;
    textOwner = 0;
    value = 0;
    bare = false;
  }

private:
  XPath2MemoryManager *mm_;
  alignas(VarStoreImpl) unsigned char storeSpace_[sizeof(VarStoreImpl)];
};

// How the keys of one clause compare. When every key is a number of one
// primitive type, or every key a string under the codepoint collation, two
// keys compare directly: no promotion and no copy of either value, the
// order the general comparison gives for such pairs. Any other mix goes
// through the general comparison, which also raises its type errors. When
// every number also has a double that keeps its order and equality among
// the others (see exactDouble), the doubles are compared.
enum KeyForm { KEYS_GENERAL, KEYS_NUMBER, KEYS_DOUBLE, KEYS_CODEPOINT };

// How a clause reads its keys. A key that is a call of fn:string under the
// codepoint collation is read as the text alone, and a call of fn:number
// as the number alone where the function needs no item for it: the keys
// these give are those the calls' items would give, read in the same way.
enum KeyRead { READ_ITEM, READ_STRING, READ_NUMBER };

// The double of the finite number `coefficient` (with no trailing zero,
// `negative` its sign) times ten to `last` when it stands for it exactly
// enough: at most 15 significant digits, the last one's power of ten within
// 10^-22 and 10^22, so that two such numbers keep their order and their
// equality as doubles. One multiplication or division by an exact power of
// ten then rounds correctly, as the number's own conversion does.
// `digitsOut` and `exponentOut`, when given, receive the signed coefficient
// and that power, from which MAPM::assign makes the number again.
bool exactDouble(mp_limb_t coefficient, bool negative, long last, double &value, long long *digitsOut,
                 long *exponentOut)
{
  static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if(coefficient >= 1000000000000000ULL || last < -22 || last > 22) return false;
  const double digits = negative ? -static_cast<double>(coefficient) : static_cast<double>(coefficient);
  value = last < 0 ? digits / powers[-last] : digits * powers[last];
  if(digitsOut != 0) {
    *digitsOut = negative ? -static_cast<long long>(coefficient) : static_cast<long long>(coefficient);
    *exponentOut = last;
  }
  return true;
}

// The same for the finite `exact`, its coefficient and power read from
// its one limb.
bool exactDouble(const MAPM &exact, double &value, long long *digitsOut = 0, long *exponentOut = 0)
{
  mp_limb_t coefficient;
  int sign;
  long last;
  if(!exact.toLimb(coefficient, sign, last)) return false;
  return exactDouble(coefficient, sign < 0, last, value, digitsOut, exponentOut);
}

// The same for the number `coefficient` times ten to `exponent`, its
// trailing zeros not yet removed, as MAPM::assign would make it.
bool exactDouble(long long coefficient, long exponent, double &value, long long *digitsOut, long *exponentOut)
{
  const bool negative = coefficient < 0;
  mp_limb_t magnitude =
    negative ? 0ULL - static_cast<unsigned long long>(coefficient) : static_cast<unsigned long long>(coefficient);
  if(magnitude == 0)
    exponent = 0;
  else
    for(; magnitude % 10 == 0; magnitude /= 10) ++exponent;
  return exactDouble(magnitude, negative, exponent, value, digitsOut, exponentOut);
}

// The same for a number item, where an infinity is exact too.
bool exactDouble(const Numeric *number, double &value)
{
  switch(number->getState()) {
  case Numeric::INF: value = HUGE_VAL; return true;
  case Numeric::NEG_INF: value = -HUGE_VAL; return true;
  case Numeric::NaN: return false;
  default: break;
  }
  return exactDouble(number->asMAPM(), value);
}

class OrderComparator
{
public:
  OrderComparator(int modifiers, KeyForm form, Collation *collation, DynamicContext *context,
                  const LocationInfo *location)
    : modifiers_(modifiers), form_(form), collation_(collation), context_(context), location_(location)
  {
  }

  // Whether `a` sorts before `b`.
  bool operator()(const OrderPair *a, const OrderPair *b) const
  {
    if(modifiers_ & OrderByTuple::DESCENDING) return greater(a, b);
    return greater(b, a);
  }

private:
  bool greater(const OrderPair *x, const OrderPair *y) const
  {
    if(modifiers_ & OrderByTuple::EMPTY_LEAST) {
      if(x->empty) return false;
      if(y->empty) return true;
    }
    else {
      if(y->empty) return false;
      if(x->empty) return true;
    }
    switch(form_) {
    case KEYS_NUMBER: return x->number->compare(y->number, context_) > 0;
    case KEYS_DOUBLE: return x->value > y->value;
    case KEYS_CODEPOINT: {
      const XMLCh *a = x->text, *b = y->text;
      while(*a != 0 && *a == *b) ++a, ++b;
      return *a > *b;
    }
    case KEYS_GENERAL: break;
    }
    return GreaterThan::greater_than(x->sortItem, y->sortItem, collation_, context_, location_);
  }

  int modifiers_;
  KeyForm form_;
  Collation *collation_;
  DynamicContext *context_;
  const LocationInfo *location_;
};

// The stream of a chain of order-by keys: every key of one clause (and of
// consecutive order-by clauses) sorts one buffer of tuples. The innermost
// key, the last written, is read as each tuple is drawn; the buffer is
// sorted by it, and each further key is then read tuple by tuple in the
// order the previous sort gave, with that tuple's kept variables in scope,
// and sorts the buffer again, stably. This is what a stream per key would
// do, reading each key at the same point and raising the same errors in
// the same order, without a second buffer of tuples for each key.
class OrderByTupleResult : public TupleResult
{
public:
  // `keys` lists the chain's keys, the outermost first; `parent` is the
  // stream above the innermost.
  OrderByTupleResult(std::vector<const OrderByTuple *> keys, const TupleResult::Ptr &parent)
    : TupleResult(keys.front()), keys_(std::move(keys)), parent_(parent), sorted_(false), current_(0)
  {
  }

  ~OrderByTupleResult()
  {
    if(sorted_)
      for(std::vector<OrderPair *>::iterator i = position_; i != tuples_.end(); ++i) (*i)->~OrderPair();
    else
      for(std::vector<OrderPair *>::iterator i = tuples_.begin(); i != tuples_.end(); ++i) (*i)->~OrderPair();
    for(void *block : blocks_) ::operator delete(block);
  }

  // Only the current tuple's copies are visible: while a later key is read,
  // the tuple it is read for; afterwards the tuple the stream is at.
  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(current_ == 0) return Result(0);
    if(const Item::Ptr *item = current_->soleItem(namespaceURI, name)) return Result(*item);
    if(!current_->buffered) return Result(0);
    return current_->store()->getVar(namespaceURI, name);
  }

  virtual Item::Ptr getSoleItem(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(current_ == 0) return Item::Ptr();
    if(const Item::Ptr *item = current_->soleItem(namespaceURI, name)) return *item;
    return Item::Ptr();
  }

  virtual void getInScopeVariables(VarNames &variables) const
  {
    if(current_ == 0) return;
    const OrderPair *pair = current_;
    if(pair->buffered) {
      pair->store()->getInScopeVariables(variables);
      return;
    }
    // Newest binding first, as the buffered store lists them.
    for(unsigned int k = pair->soleCount; k-- > 0;)
      variables.push_back(VarNames::value_type(pair->sole[k].uri, pair->sole[k].name));
  }

  virtual bool next(DynamicContext *context)
  {
    if(!sorted_) {
      const OrderByTuple *innermost = keys_.back();
      drawAll(innermost, keyRead(innermost), context);
      sortBy(innermost, keyRead(innermost), context);
      for(size_t k = keys_.size() - 1; k-- > 0;) {
        const KeyRead read = keyRead(keys_[k]);
        readKeys(keys_[k], read, context);
        sortBy(keys_[k], read, context);
      }
      position_ = tuples_.begin();
      sorted_ = true;
    }
    else if(position_ != tuples_.end()) {
      // Each tuple lets go of its values as soon as the stream moves past
      // it; its space goes with the stream's.
      (*position_)->~OrderPair();
      *position_ = 0;
      ++position_;
      prefetchAhead();
    }
    current_ = position_ != tuples_.end() ? *position_ : 0;
    return current_ != 0;
  }

private:
  // The sorted tuples lie at random places, and so do their nodes, in a
  // document that may be far bigger than the caches: what the return reads
  // of a tuple is a chain of loads, each waiting on the one before. The
  // stream asks for them ahead, in stages that each read only what an
  // earlier stage asked for: AHEAD places ahead the pair's lines up to its
  // kept items (moving past the pair reads them too), three quarters as
  // many ahead its kept items, half as many ahead, for those that are
  // nodes of the compact tree, their records and the three lines after
  // each, where an element's children mostly lie (a walk of its children
  // reads up to its last child, which for a record of a dozen children
  // lies in the fourth line), and for nodes of another model what their
  // model reads first (Node::askForChildren), and a quarter as many ahead
  // the text of each kept text node. A pair that keeps no item holds nulls
  // there.
  static const ptrdiff_t AHEAD = 16;

  // Inlined where they are asked: a call of its own would read as one
  // with no effect, which the compiler drops.
  inline __attribute__((always_inline)) void prefetchAhead() const
  {
    const ptrdiff_t left = tuples_.end() - position_;
    if(__builtin_expect(left > AHEAD, 1)) {
      prefetchText(position_[AHEAD / 4]);
      prefetchRecord(position_[AHEAD / 2]);
      prefetchItem(position_[AHEAD * 3 / 4]);
      prefetchPair(position_[AHEAD]);
      return;
    }
    // The last tuples: the stages that still have a tuple ahead.
    if(left > AHEAD / 4) prefetchText(position_[AHEAD / 4]);
    if(left > AHEAD / 2) prefetchRecord(position_[AHEAD / 2]);
    if(left > AHEAD * 3 / 4) prefetchItem(position_[AHEAD * 3 / 4]);
  }
  // The record of the pair's kept item `k` when that is a node of the
  // compact tree, or null.
  static inline __attribute__((always_inline)) const FastXDMDocument::Node *keptRecord(const OrderPair *pair,
                                                                                        unsigned int k)
  {
    const Item *item = pair->sole[k].item.get();
    if(item == 0 || typeid(*item) != typeid(FastXDMNodeImpl)) return 0;
    return static_cast<const FastXDMNodeImpl *>(item)->getNode();
  }
  static inline __attribute__((always_inline)) void prefetchText(const OrderPair *pair)
  {
    for(unsigned int k = 0; k < OrderPair::SOLE_ITEMS; ++k) {
      const FastXDMDocument::Node *record = keptRecord(pair, k);
      if(record != 0 && record->kind == FastXDMDocument::KIND_TEXT) __builtin_prefetch(record->data.leaf.value);
    }
  }
  static inline __attribute__((always_inline)) void prefetchRecord(const OrderPair *pair)
  {
    for(unsigned int k = 0; k < OrderPair::SOLE_ITEMS; ++k) {
      const char *record = reinterpret_cast<const char *>(keptRecord(pair, k));
      if(record == 0) {
        // A node of another model asks for what its model keeps of it.
        const Item *item = pair->sole[k].item.get();
        if(item != 0 && item->isNode()) static_cast<const Node *>(item)->askForChildren();
        continue;
      }
      __builtin_prefetch(record);
      __builtin_prefetch(record + 64);
      __builtin_prefetch(record + 128);
      __builtin_prefetch(record + 192);
    }
  }
  static inline __attribute__((always_inline)) void prefetchItem(const OrderPair *pair)
  {
    for(unsigned int k = 0; k < OrderPair::SOLE_ITEMS; ++k) __builtin_prefetch(pair->sole[k].item.get());
  }
  static inline __attribute__((always_inline)) void prefetchPair(const OrderPair *pair)
  {
    const char *start = reinterpret_cast<const char *>(pair);
    __builtin_prefetch(start);
    __builtin_prefetch(start + 64);
    __builtin_prefetch(&pair->soleCount);
  }

  // The texts of the keys a sort compares, copied side by side: a sort of
  // a large document's texts would otherwise read them at places spread
  // over the whole document at every comparison its first units do not
  // decide, while their copies take a fraction of the cache.
  class TextCopies
  {
  public:
    const XMLCh *copy(const XMLCh *text)
    {
      const size_t units = XPath2Utils::uintStrlen(text) + 1;
      if(units > left_) {
        const size_t size = std::max(units, BLOCK_UNITS);
        blocks_.emplace_back(new XMLCh[size]);
        free_ = blocks_.back().get();
        left_ = size;
      }
      XMLCh *copied = free_;
      for(size_t k = 0; k < units; ++k) bits_ |= copied[k] = text[k];
      free_ += units;
      left_ -= units;
      return copied;
    }
    // Whether every unit copied so far fits in a byte.
    bool bytes() const { return bits_ < 0x100; }

  private:
    XMLCh bits_ = 0;
    static constexpr size_t BLOCK_UNITS = 32 * 1024;
    std::vector<std::unique_ptr<XMLCh[]>> blocks_;
    XMLCh *free_ = 0;
    size_t left_ = 0;
  };
  // What a number key needs beside its pair: nothing.
  struct NoCopies
  {
  };

  // One key of a direct form beside its tuple, so that the sort reads
  // neither through the pair: a number, or a text (a copy, see TextCopies)
  // with its first units in two words (see TextKey::finish).
  struct NumberKey
  {
    typedef NoCopies Copies;
    double value;
    OrderPair *pair;

    NumberKey(OrderPair *p, Copies &) : value(p->value), pair(p) {}
    static void prefetch(const OrderPair *) {}
    static void finish(std::vector<NumberKey> &, const Copies &) {}
    static bool after(const NumberKey &a, const NumberKey &b, const Copies &) { return a.value > b.value; }
  };
  struct TextKey
  {
    const XMLCh *text;
    uint64_t head[2];
    OrderPair *pair;

    typedef TextCopies Copies;
    TextKey(OrderPair *p, Copies &copies) : text(copies.copy(p->text)), head{0, 0}, pair(p) {}
    static void prefetch(const OrderPair *p) { __builtin_prefetch(p->text); }
    // The heads: the first sixteen units a byte each when every copied
    // unit fits in one, else the first eight, the first in the high bits
    // and zeros past the text's end, so that heads order as the units do.
    // Most comparisons of texts that share their first few units (the
    // words of names) are then decided without reading the copies, which
    // lie at places spread over a few megabytes.
    static void finish(std::vector<TextKey> &keys, const Copies &copies)
    {
      const int units = copies.bytes() ? 16 : 8, width = copies.bytes() ? 8 : 16;
      for(TextKey &key : keys) {
        const XMLCh *c = key.text;
        for(int k = 0; k < units; ++k) {
          key.head[k * 2 / units] = key.head[k * 2 / units] << width | *c;
          if(*c != 0) ++c;
        }
      }
    }
    // Whether `a` sorts after `b` by code unit.
    static bool after(const TextKey &a, const TextKey &b, const Copies &copies)
    {
      if(a.head[0] != b.head[0]) return a.head[0] > b.head[0];
      if(a.head[1] != b.head[1]) return a.head[1] > b.head[1];
      // Equal through a text's end: equal texts.
      const bool bytes = copies.bytes();
      if((a.head[1] & (bytes ? 0xff : 0xffff)) == 0) return false;
      const XMLCh *x = a.text + (bytes ? 16 : 8), *y = b.text + (bytes ? 16 : 8);
      while(*x != 0 && *x == *y) ++x, ++y;
      return *x > *y;
    }
  };

  // Sorts the buffer stably by the keys of `key` its pairs hold.
  void sortBy(const OrderByTuple *key, KeyRead read, DynamicContext *context)
  {
    // The sort works on a copy: a key comparison that raises leaves the
    // copy in an unspecified order, while tuples_ still owns each pair
    // exactly once.
    const KeyForm form = keyForm(key, read, context);
    if(form == KEYS_DOUBLE)
      sortDirect<NumberKey>(key);
    else if(form == KEYS_CODEPOINT) {
      if(!sortByRank(key)) sortDirect<TextKey>(key);
    }
    else {
      std::vector<OrderPair *> order(tuples_);
      OrderComparator comparator(key->getModifiers(), form, key->getCollation(), context, key);
      std::stable_sort(order.begin(), order.end(), comparator);
      tuples_.swap(order);
    }
  }

  // The stable sort of the tuples by keys that compare without raising
  // (KEYS_DOUBLE, KEYS_CODEPOINT): the empty keys, equal among themselves,
  // keep their order at the end they sort to, and the others are sorted
  // as their own copies (Key), the order OrderComparator gives.
  template <class Key> void sortDirect(const OrderByTuple *key)
  {
    const int modifiers = key->getModifiers();
    const bool descending = (modifiers & OrderByTuple::DESCENDING) != 0;
    const bool emptyFirst = ((modifiers & OrderByTuple::EMPTY_LEAST) != 0) != descending;
    std::vector<Key> keys;
    keys.reserve(tuples_.size());
    std::vector<OrderPair *> empty;
    typename Key::Copies copies;
    const size_t count = tuples_.size();
    for(size_t i = 0; i < count; ++i) {
      if(i + AHEAD < count) Key::prefetch(tuples_[i + AHEAD]);
      OrderPair *pair = tuples_[i];
      if(pair->empty)
        empty.push_back(pair);
      else
        keys.emplace_back(pair, copies);
    }
    Key::finish(keys, copies);
    if(descending)
      std::stable_sort(keys.begin(), keys.end(),
                       [&copies](const Key &a, const Key &b) { return Key::after(a, b, copies); });
    else
      std::stable_sort(keys.begin(), keys.end(),
                       [&copies](const Key &a, const Key &b) { return Key::after(b, a, copies); });
    std::vector<OrderPair *>::iterator out = tuples_.begin();
    if(emptyFirst) out = std::copy(empty.begin(), empty.end(), out);
    for(const Key &direct : keys) *out++ = direct.pair;
    if(!emptyFirst) std::copy(empty.begin(), empty.end(), out);
  }

  // Texts that repeat (the country of every item) are sorted through
  // their ranks among the distinct texts: each text is read once to find
  // its rank, where a sort of the texts themselves reads both texts of
  // every comparison whose first units are equal, at places spread over
  // the whole document. The ranks keep the order of the texts by code
  // unit and give equal texts equal ranks, so that the stable sort by
  // rank is the stable sort by text. Answers false, sorting nothing, when
  // the first RANK_SAMPLE texts are mostly distinct: ranks would then
  // save little.
  static const size_t RANK_SAMPLE = 512;
  bool sortByRank(const OrderByTuple *key)
  {
    typedef std::u16string_view Text;
    std::unordered_map<Text, uint32_t> ranks;
    // Each key's entry, in the order the tuples were drawn, so that the
    // ranks are given without reading the texts again (entries stay where
    // they are as the map grows). The ranks do not depend on the order the
    // texts are read in, and in that order the texts mostly lie in the
    // order of their documents (see readKeys).
    std::vector<const uint32_t *> entries;
    entries.reserve(tuples_.size());
    size_t seen = 0;
    bool mostlyDistinct = false;
    forEachDrawn([&](const OrderPair *pair, size_t i) {
      if(i + AHEAD < tuples_.size()) TextKey::prefetch(drawnPair(i + AHEAD));
      if(pair->empty || mostlyDistinct) return;
      entries.push_back(&ranks.emplace(Text(pair->text), 0).first->second);
      mostlyDistinct = ++seen == RANK_SAMPLE && ranks.size() * 2 > seen;
    });
    if(mostlyDistinct || seen < RANK_SAMPLE || ranks.size() * 2 > seen) return false;
    std::vector<Text> distinct;
    distinct.reserve(ranks.size());
    for(const auto &entry : ranks) distinct.push_back(entry.first);
    std::sort(distinct.begin(), distinct.end());
    for(size_t r = 0; r < distinct.size(); ++r) ranks[distinct[r]] = static_cast<uint32_t>(r);
    const uint32_t *const *entry = entries.data();
    forEachDrawn([&](OrderPair *pair, size_t) {
      if(!pair->empty) pair->value = static_cast<double>(**entry++);
    });
    sortDirect<NumberKey>(key);
    return true;
  }

  // The form every key of `key` the pairs hold allows, with each pair's
  // direct key filled in for the direct forms.
  KeyForm keyForm(const OrderByTuple *key, KeyRead read, DynamicContext *context)
  {
    // Every key a text, or every number exact as a double: the form is
    // known. Otherwise the numbers read bare are made the items the calls
    // would have given, and all keys are looked at.
    if(read == READ_STRING) return KEYS_CODEPOINT;
    if(read == READ_NUMBER) {
      bool items = false;
      for(const OrderPair *pair : tuples_)
        if(pair->sortItem.notNull()) items = true;
      if(!items) return KEYS_DOUBLE;
      ItemFactory *factory = context->getItemFactory();
      for(OrderPair *pair : tuples_)
        if(pair->bare) {
          MAPM number;
          number.assign(pair->bareDigits, pair->bareExponent);
          pair->sortItem = static_cast<const AnyAtomicType *>(factory->createDouble(std::move(number), context).get());
          pair->bare = false;
        }
    }
    Collation *collation = key->getCollation();
    bool codepoint = collation != 0 && XPath2Utils::equals(collation->getCollationName(),
                                                           CodepointCollation::getCodepointCollationName());
    bool numbers = true, strings = codepoint;
    AnyAtomicType::AtomicObjectType numberType = AnyAtomicType::NumAtomicObjectTypes;
    for(const OrderPair *pair : tuples_) {
      const AnyAtomicType *atom = pair->sortItem.get();
      if(atom == 0) continue;
      AnyAtomicType::AtomicObjectType type = atom->getPrimitiveTypeIndex();
      if(!atom->isNumericValue() || (numberType != AnyAtomicType::NumAtomicObjectTypes && type != numberType))
        numbers = false;
      numberType = type;
      if(type != AnyAtomicType::STRING && type != AnyAtomicType::ANY_URI) strings = false;
      if(!numbers && !strings) return KEYS_GENERAL;
    }
    bool doubles = numbers;
    for(OrderPair *pair : tuples_) {
      if(pair->sortItem.isNull()) continue;
      if(numbers) {
        pair->number = static_cast<const Numeric *>(pair->sortItem.get());
        if(doubles) doubles = exactDouble(pair->number.get(), pair->value);
      }
      else
        pair->text = pair->sortItem->asString(context);
    }
    if(doubles) return KEYS_DOUBLE;
    return numbers ? KEYS_NUMBER : KEYS_CODEPOINT;
  }

  static KeyRead keyRead(const OrderByTuple *key)
  {
    const ASTNode *expression = key->getExpression();
    if(FunctionNumber::isCall(expression)) return READ_NUMBER;
    Collation *collation = key->getCollation();
    if(FunctionString::isCall(expression) && collation != 0 &&
       XPath2Utils::equals(collation->getCollationName(), CodepointCollation::getCodepointCollationName()))
      return READ_STRING;
    return READ_ITEM;
  }

  // Draws every tuple of the parent, keeping what the later clauses and
  // keys read, and reads the innermost key of each.
  void drawAll(const OrderByTuple *key, KeyRead read, DynamicContext *context)
  {
    XPath2MemoryManager *mm = context->getMemoryManager();
    while(parent_->next(context)) {
      AutoVariableStoreReset reset(context, parent_.get());
      OrderPair *pair = newPair(mm);
      tuples_.push_back(pair);
      readKey(pair, key, read, context);
      pair->keep(key->getUsedSRC(), parent_.get());
    }
  }

  // Reads `key` for every pair, each with its own tuple in scope, in place
  // of the previous key. A key is read for each pair in the order the
  // tuples were drawn where nothing can tell the order of the reads: the
  // tuples' nodes then lie in the order of their documents, where the
  // sorted order reads them at places spread over the whole document. A
  // read that raises sends them all again through the sorted order, which
  // raises the error that order meets first.
  void readKeys(const OrderByTuple *key, KeyRead read, DynamicContext *context)
  {
    AutoVariableStoreReset reset(context, this);
    if(readsUnobserved(key, context)) {
      try {
        forEachDrawn([&](OrderPair *pair, size_t i) {
          if(i + AHEAD < tuples_.size()) prefetchItem(drawnPair(i + AHEAD));
          if(i + AHEAD / 2 < tuples_.size()) prefetchRecord(drawnPair(i + AHEAD / 2));
          readAgain(pair, key, read, context);
        });
        current_ = 0;
        return;
      }
      catch(const QueryInterruptedException &) {
        throw;
      }
      catch(const QueryTimeoutException &) {
        throw;
      }
      catch(const XQException &) {
        // Read again below.
      }
    }
    for(OrderPair *pair : tuples_) readAgain(pair, key, read, context);
    current_ = 0;
  }

  // Reads `key` into `pair` in place of its previous key, with its tuple
  // in scope.
  void readAgain(OrderPair *pair, const OrderByTuple *key, KeyRead read, DynamicContext *context)
  {
    pair->clearKey();
    current_ = pair;
    readKey(pair, key, read, context);
  }

  // Whether the order in which `key` is read for the tuples shows nowhere
  // but in which of its errors is raised: no call that traces, raises or
  // may act outside the query, no node made, no document or collection
  // opened, and no debugger watching.
  static bool readsUnobserved(const OrderByTuple *key, const DynamicContext *context)
  {
    const StaticAnalysis &src = key->getExpression()->getStaticAnalysis();
    return !src.isNoFoldingForced() && !src.isCreative() && !src.areDocsOrCollectionsUsed() &&
           context->getDebugListener() == 0;
  }

  // The pair of the i-th tuple drawn: newPair makes them side by side in
  // that order.
  OrderPair *drawnPair(size_t i) const
  {
    return static_cast<OrderPair *>(blocks_[i / PAIRS_PER_BLOCK]) + i % PAIRS_PER_BLOCK;
  }

  // Calls `visit` with every pair and its place, in the order the tuples
  // were drawn.
  template <class Visit> void forEachDrawn(Visit visit)
  {
    for(size_t i = 0; i < tuples_.size(); ++i) visit(drawnPair(i), i);
  }

  // Reads the key of the tuple in scope into `pair`.
  void readKey(OrderPair *pair, const OrderByTuple *key, KeyRead read, DynamicContext *context)
  {
    const ASTNode *expression = key->getExpression();
    Item::Ptr item;
    switch(read) {
    case READ_STRING: {
      Item::Ptr owner;
      pair->text = static_cast<const FunctionString *>(expression)->stringWithoutItem(context, owner);
      pair->empty = false;
      // A compact tree's node has its text in its document (or in the
      // context's memory): holding the document spares keeping an item
      // per tuple, each released at a place of its own as the stream moves.
      if(owner.notNull() && typeid(*owner.get()) == typeid(FastXDMNodeImpl))
        pair->textOwner = static_cast<const FastXDMNodeImpl *>(owner.get())->getDocument();
      else
        pair->textOwner = std::move(owner);
      break;
    }
    case READ_NUMBER: {
      // A plain text's digits are made a number only when a double does
      // not stand for it exactly.
      Numeric::State state = Numeric::NUM;
      FunctionNumber::PlainDigits digits;
      if(!static_cast<const FunctionNumber *>(expression)->numberWithoutItem(context, state, number_, item, &digits))
        break;
      if(state == Numeric::NaN) break;
      pair->empty = false;
      if(digits.read ? exactDouble(digits.coefficient, digits.exponent, pair->value, &pair->bareDigits,
                                   &pair->bareExponent)
                     : exactDouble(number_, pair->value, &pair->bareDigits, &pair->bareExponent)) {
        pair->bare = true;
        break;
      }
      if(digits.read) {
        if(digits.coefficient == 0)
          number_ = MAPM();
        else
          number_.assign(digits.coefficient, digits.exponent);
      }
      pair->sortItem =
        static_cast<const AnyAtomicType *>(context->getItemFactory()->createDouble(std::move(number_), context).get());
      break;
    }
    case READ_ITEM: item = expression->createResult(context, 0)->next(context); break;
    }
    if(item.notNull()) {
      const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(item.get());
      if(!(atom->isNumericValue() && static_cast<const Numeric *>(atom)->isNaN())) {
        pair->sortItem = atom;
        pair->empty = false;
      }
    }
  }

  // A new pair in the blocks: every tuple has one, so they are made side
  // by side instead of one allocation each.
  OrderPair *newPair(XPath2MemoryManager *mm)
  {
    if(blockUsed_ == PAIRS_PER_BLOCK) {
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(::operator new(PAIRS_PER_BLOCK * sizeof(OrderPair)));
      blockUsed_ = 0;
    }
    return new(static_cast<OrderPair *>(blocks_.back()) + blockUsed_++) OrderPair(mm);
  }

  // The chain's keys, the outermost first.
  std::vector<const OrderByTuple *> keys_;
  TupleResult::Ptr parent_;
  bool sorted_;
  std::vector<OrderPair *> tuples_;
  std::vector<OrderPair *>::iterator position_;
  // The tuple whose variables are in scope, or null.
  const OrderPair *current_;
  // Where number keys are read: its digits' storage is reused from key to
  // key.
  MAPM number_;
  // The space of the pairs, PAIRS_PER_BLOCK in each block; the last has
  // blockUsed_ of them made.
  static const size_t PAIRS_PER_BLOCK = 64;
  std::vector<void *> blocks_;
  size_t blockUsed_ = PAIRS_PER_BLOCK;
};

}

OrderByTuple::OrderByTuple(TupleNode *parent, ASTNode *expr, int modifiers, Collation *collation,
                           XPath2MemoryManager *mm)
  : TupleNode(ORDER_BY, parent, mm), expr_(expr), modifiers_(modifiers), collation_(collation), usedSrc_(mm)
{
}

TupleNode *OrderByTuple::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  setParent(getParent()->staticResolution(context));
  AutoNodeSetOrderingReset orderReset(context, (modifiers_ & UNSTABLE) ? StaticContext::ORDERING_UNORDERED
                                                                         : StaticContext::ORDERING_ORDERED);
  expr_ = expr_->staticResolution(context);
  return this;
}

TupleNode *OrderByTuple::staticTypingImpl(StaticContext *context)
{
  if(expr_->getStaticAnalysis().isUpdating())
    VINTREL_RAISE(UpdatingOrderByExpression, this);

  if(orderByMayMoveAbove(expr_->getStaticAnalysis(), getParent())) return moveAboveParent(context);

  setMin(getParent()->getMin());
  setMax(getParent()->getMax());
  return this;
}

TupleNode *OrderByTuple::staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc)
{
  usedSrc_.clear();
  usedSrc_.add(usedSrc);
  usedSrc.add(expr_->getStaticAnalysis());
  setParent(getParent()->staticTypingTeardown(context, usedSrc));
  return this;
}

RefCountPointer<TupleResult> OrderByTuple::createResult(DynamicContext *context) const
{
  // The keys of one buffer: this one and the order-by clauses straight
  // above it.
  std::vector<const OrderByTuple *> keys;
  const TupleNode *above = this;
  for(; above->getType() == ORDER_BY; above = above->getParent())
    keys.push_back(static_cast<const OrderByTuple *>(above));
  return new OrderByTupleResult(std::move(keys), above->createResult(context));
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void OrderByTuple::walkChildren(ASTWalker &walker)
{
  setParent(walker.walkClause(getParent()));
  setExpression(walker.walk(getExpression()));
}

TupleNode *OrderByTuple::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  OrderByTuple *result = new(mm) OrderByTuple(getParent(), getExpression(), getModifiers(),
                                               getCollation(), mm);
  finishCopy(result, context);
  result->getUsedSRC().copy(getUsedSRC());
  return result;
}

void OrderByTuple::release()
{
  releaseOperands();
  getUsedSRC().clear();
  releaseClause();
}
