// EqualityJoin: a hash index for a filter of the form S[K = P] (or, in a
// FLWOR, for $t in S where K($t) = P), in which S and the key K do not
// depend on what changes between evaluations and only the probe P does.
// The plain filter evaluates K for every item of S at every evaluation;
// the index evaluates K once per item and then answers each probe by
// look-up, which turns a join of two sequences from quadratic to linear.
//
// An index is kept per filter for one execution of the query, in the
// dynamic context's EqualityJoinCache, and reused while the values S reads
// (its context item and its variables) are the same items. Where the key
// is an attribute of elements of a large FastXDM document, the index holds
// only their records and looks each probe up in the document's own hash of
// that attribute's values, made once per document. It is used
// only where the comparison cannot raise an error and the result is the
// plain one: every key and probe value an xs:string or xs:untypedAtomic
// under the codepoint collation, or all numbers of one primitive type
// (xs:decimal and its subtypes, xs:float, xs:double). For any other value,
// or any error while S, K or P is evaluated, the filter falls back to the
// plain evaluation, which then gives the same items and raises the same
// errors as it always did.
#ifndef VINTREL_AST_EQUALITYJOIN_HPP
#define VINTREL_AST_EQUALITYJOIN_HPP

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/EqualityJoinCache.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "items/Item.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "runtime/Sequence.hpp"

class ASTNode;
class DynamicContext;
class NodeTest;
class GeneralComp;
class StaticAnalysis;

// One recognised filter condition: the comparison and its two operands.
struct EqualityJoinCondition
{
  // The operand evaluated per item of S, and the one evaluated once.
  const ASTNode *key = 0;
  const ASTNode *probe = 0;

  // Whether `condition` (itself or under an effective boolean value) is a
  // general `=` outside XPath 1.0 compatibility mode under the codepoint
  // collation, with one operand for which `isKey` holds and the other for
  // which `isProbe` holds; fills `key` and `probe` when it is.
  bool recognise(const ASTNode *condition, const std::function<bool(const StaticAnalysis &)> &isKey,
                 const std::function<bool(const StaticAnalysis &)> &isProbe);
};

// What S read for one evaluation: its context item and the items of each
// variable it reads, each variable's value ended by a null item. A variable
// read from a shared buffer is recorded as that buffer, at the position its
// items would take, and not read: the same buffer holds the same items.
// The buffers are held, so that no other buffer takes their address while
// an index records them.
struct EqualityJoinInputs
{
  std::vector<Item::Ptr> items;
  std::vector<std::pair<size_t, ResultBufferImpl::Ptr> > buffers;
};

// The index of one filter: the items of S, the values S read when they
// were computed, and each key's positions in S.
class EqualityJoinIndex
{
public:
  // What every key and probe value must be for a look-up to stand for the
  // comparisons.
  enum Kind { NO_KEYS, STRINGS, DECIMALS, FLOATS, DOUBLES, MIXED };

  // Appends the inputs of S, from `context`: its context item when it
  // reads it and `focus` is set, then each variable it reads. False when S
  // reads the context position or size, or constructs nodes (its items
  // are then not the same on each evaluation), so that no index serves it.
  static bool collectInputs(const ASTNode *s, bool focus, DynamicContext *context, EqualityJoinInputs &inputs);
  bool sameInputs(const EqualityJoinInputs &inputs) const;

  // Evaluates `s`, and the key for each of its items through `keyOf`,
  // which sets the item as what the key reads and answers the key's
  // values.
  // Raises what the evaluations raise.
  // When `contextKey`, the key, is an attribute step of one name from the
  // item, and the items are elements of one large FastXDM document in
  // document order, each once, whose attributes of that name are untyped,
  // the keys are not evaluated: a look-up finds the owners of a value in
  // the document's own hash of the name's attribute values
  // (FastXDMDocument::attributeOwners), made once per document.
  void build(EqualityJoinInputs inputs, Result s,
             const std::function<Sequence(const Item::Ptr &)> &keyOf, DynamicContext *context,
             const ASTNode *contextKey = 0);

  // Answers nothing from now on (its build failed); keeps the inputs.
  void abandon();

  // The positions in S of the items whose key equals one of `probe`'s
  // values, ascending and each once; false when a value of the probe is
  // not of the index's kind (nothing may then be concluded).
  bool lookUp(Result probe, DynamicContext *context, std::vector<uint32_t> &positions) const;

  // An index not yet built: the inputs of a first evaluation.
  static std::shared_ptr<const EqualityJoinIndex> pending(EqualityJoinInputs inputs);
  bool isBuilt() const { return built_; }

  // The number of items of S, and the one at `position`.
  size_t size() const { return document_.isNull() ? items_.size() : records_.size(); }
  Item::Ptr item(uint32_t position) const;
  // Whether any look-up can be answered (all keys of one kind).
  bool usable() const { return kind_ != MIXED; }

private:
  // The kind of `value` and its text in the index; false for a value that
  // equals nothing (NaN). The text of a string or untyped value is its own,
  // valid while the value lives; a number's is written into `scratch`.
  static bool keyText(const Item::Ptr &value, DynamicContext *context, Kind &kind, std::u16string &scratch,
                      std::u16string_view &text);

  // The attribute name test of `contextKey` when it is the key build can
  // look up in a document, else null.
  static const NodeTest *attributeKey(const ASTNode *contextKey);
  // Takes `item` as the next of S's items for a look-up in the document
  // (appended to `records_`, `document_` set by the first); false, with
  // nothing taken, when it is not an element of that document after the
  // last one.
  bool takeRecord(const Item::Ptr &item);
  // Whether the document's hash of the values of `test`'s attributes
  // answers for the items taken (keyName_ then set).
  bool fromDocument(const NodeTest *test);
  // Makes the items of the records taken, and drops the records.
  void itemsOfRecords();
  bool lookUpInDocument(Result probe, DynamicContext *context, std::vector<uint32_t> &positions) const;

  EqualityJoinInputs inputs_;
  bool built_ = false;
  // In a look-up in the document, S's items are kept as their records,
  // and only an item found is made.
  FastXDMDocument::Ptr document_;
  FastXDMDocument::Index keyName_ = FastXDMDocument::NO_INDEX;
  std::vector<FastXDMDocument::Index> records_;
  std::vector<Item::Ptr> items_;
  Kind kind_ = NO_KEYS;
  // The texts of the keys, which the keys' views point into (a deque
  // never moves what it holds), so that a look-up hashes the probe's own
  // text without a copy.
  std::deque<std::u16string> keyTexts_;
  // Each distinct key text with its hash and the positions in S of the
  // items that have it, ascending.
  struct Key {
    size_t hash;
    std::u16string_view text;
    std::vector<uint32_t> positions;
  };
  std::vector<Key> keys_;
  // The keys by their texts: open addressing over a power of two slots,
  // at most half of them used, each holding a key's hash and its place in
  // keys_ plus one (0: an empty slot). A probe for a text that no key has
  // mostly reads one slot and nothing else, where a map of nodes would
  // read a node or two besides its bucket, each far from the last in a
  // large index.
  struct Slot {
    size_t hash;
    uint32_t key;
  };
  std::vector<Slot> slots_;
  // The key of `text` (hash `hash`), or null.
  const Key *findKey(std::u16string_view text, size_t hash) const;
  // The same, a new key (with a copy of the text) made when none has it.
  Key &keyFor(std::u16string_view text, size_t hash);
  // Spreads the keys over `count` slots.
  void spreadKeys(size_t count);
};

// The items of a filter over S that pass S[K = P], in S's order, from the
// index kept for `filter`: `inputs` are what S reads besides what
// collectInputs finds (with `focus`), `s` makes S's result, `keyOf` as
// for build, `probe` makes P's values. False where the index cannot
// answer (the caller then evaluates the filter plainly); an error raised
// by S, K or P is also answered with false, so that the plain evaluation
// raises it or not, as it would. A probe expression `probeExpr` that reads
// variables is taken as one evaluated again with other values over the
// same S (the join of a loop): its first evaluation builds the index at
// once, which costs less than a plain pass that evaluates P per item of S.
// `contextKey` is the key when it is evaluated with the item as the focus
// (see build).
bool equalityJoin(const void *filter, std::vector<Item::Ptr> inputs, const ASTNode *sExpr, bool focus,
                  const std::function<Result()> &s,
                  const std::function<Sequence(const Item::Ptr &)> &keyOf, const std::function<Result()> &probe,
                  DynamicContext *context, std::shared_ptr<const EqualityJoinIndex> &index,
                  std::vector<uint32_t> &positions, const ASTNode *probeExpr = 0, const ASTNode *contextKey = 0);

#endif
