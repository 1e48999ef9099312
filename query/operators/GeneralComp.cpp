// GeneralComp: the existential comparison of two sequences.
#include "ast/GeneralComp.hpp"
#include "ast/ExpressionDepth.hpp"

#include <cassert>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQAtomize.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQStep.hpp"
#include "context/Collation.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/FunctionNumber.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/Numeric.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "ast/ComparisonHolds.hpp"
#include "ast/Equals.hpp"
#include "ast/GreaterThan.hpp"
#include "operators/GreaterThanEqual.hpp"
#include "operators/LessThan.hpp"
#include "operators/LessThanEqual.hpp"
#include "ast/Multiply.hpp"
#include "operators/NotEquals.hpp"
#include "operators/OperatorSupport.hpp"
#include "runtime/ResultImpl.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;
using xercesc::SchemaSymbols;

const XMLCh GeneralComp::name[] = u"comp";

namespace {

// Untyped `value` cast for a comparison with `other`: to xs:double beside a
// number, to xs:string beside another untyped value, else to other's type.
void castUntyped(AnyAtomicType::Ptr &value, const AnyAtomicType::Ptr &other, DynamicContext *context)
{
  if(value->getPrimitiveTypeIndex() != AnyAtomicType::UNTYPED_ATOMIC) return;
  if(other->isNumericValue())
    value = value->castAs(AnyAtomicType::DOUBLE, context);
  else if(other->getPrimitiveTypeIndex() == AnyAtomicType::UNTYPED_ATOMIC || GeneralComp::isPlainString(other.get()))
    // The cast to xs:string of an untyped value always succeeds with the
    // same text; making the string directly skips the cast machinery.
    value = context->getItemFactory()->createString(value->asString(context), context);
  else
    value = value->castAs(other->getPrimitiveTypeIndex(), other->getTypeURI(), other->getTypeName(), context);
}

// The comparison by the general rules.
class PairComparison
{
public:
  explicit PairComparison(const GeneralComp *op) : op_(op) {}

  // The first left item against each right item as it is read (so the right
  // operand is read no further than the first match), then every further
  // left item against the right items read.
  bool anyPairMatches(DynamicContext *context) const
  {
    Result left = op_->getArgument(0)->createResult(context, 0);
    Result right = op_->getArgument(1)->createResult(context, 0);
    Item::Ptr first = left->next(context);
    if(first.isNull()) return false;
    Sequence cache(context->getMemoryManager());
    for(Item::Ptr item = right->next(context); item.notNull(); item = right->next(context)) {
      if(matches(first, item, context)) return true;
      cache.addItem(item);
    }
    for(Item::Ptr item = left->next(context); item.notNull(); item = left->next(context))
      for(Sequence::const_iterator i = cache.begin(); i != cache.end(); ++i)
        if(matches(item, *i, context)) return true;
    return false;
  }

private:
  bool matches(const Item::Ptr &left, const Item::Ptr &right, DynamicContext *context) const
  {
    return GeneralComp::compare(op_->getOperation(), as<AnyAtomicType>(left), as<AnyAtomicType>(right),
                                op_->getCollation(), context, op_->getXPath1CompatibilityMode(), op_);
  }

  const GeneralComp *op_;
};

// A comparison with a decimal or integer literal of a few digits, on the
// side `literal`: each untyped value of the other operand whose text is a
// plain decimal of a few digits is compared as a double with the literal's
// double, without the cast, its item or the literal's item. The exact
// comparison the cast and the promotion lead to orders such numbers as
// their doubles do. Every other value compares with the literal's item by
// the general rules, in the same order, so results and errors stay. The
// operand's nodes are atomized here: a FastXDM text, or an untyped element
// of one text, is read where it is stored, without its typed value's item.
class LiteralComparison
{
public:
  // `atomize` is the other operand when it is atomized, `path` its path
  // when that is one.
  LiteralComparison(const GeneralComp *op, int literal, double number, const XQAtomize *atomize, const XQNav *path)
    : op_(op), literal_(literal), number_(number), atomize_(atomize), path_(path)
  {
  }

  bool anyMatches(DynamicContext *context) const
  {
    AnyAtomicType::Ptr literal;
    if(path_ != 0) {
      // A path from a variable's node: each node is read where the walk
      // finds it, without the path's result.
      PathNodes nodes(*this, atomize_, literal);
      int found = path_->visitFromSoleItem(nodes, context);
      if(found >= 0) return found == 1;
      // A node of another model that walks the steps itself.
      OtherModelNodes others(*this, atomize_, literal);
      found = path_->visitFromSoleNode(&others, context);
      if(found >= 0) return found == 1;
    }
    return anyValueMatches(literal, context);
  }

private:
  // The operand's values read through its result.
  __attribute__((noinline)) bool anyValueMatches(AnyAtomicType::Ptr &literal, DynamicContext *context) const
  {
    const XQAtomize *atomize = atomize_;
    // An attribute of the focus read where its model keeps it, without
    // the step's result or the attribute's item.
    if(atomize != 0 && atomize->getExpression()->getType() == ASTNode::STEP) {
      const XQStep *step = static_cast<const XQStep *>(atomize->getExpression());
      const Item::Ptr &focus = context->getContextItem();
      const XMLCh *text;
      if(step->getAxis() == XQStep::ATTRIBUTE && focus.notNull() && focus->isNode()) {
        const int found = static_cast<const Node *>(focus.get())->untypedAttributeText(step->getNodeTest(), text);
        if(found >= 0) return found == 1 && matchesText(text, 0, literal, context);
      }
    }
    Result values =
      (atomize != 0 ? atomize->getExpression() : op_->getArgument(1 - literal_))->createResult(context, 0);
    for(Item::Ptr item = values->next(context); item.notNull(); item = values->next(context)) {
      if(atomize == 0) {
        if(matches(static_cast<const AnyAtomicType *>(item.get()), literal, context)) return true;
        continue;
      }
      if(const XMLCh *text = fastxdmUntypedText(item.get())) {
        if(matchesText(text, 0, literal, context)) return true;
        continue;
      }
      if(matchesAtomized(item, atomize, literal, context)) return true;
    }
    return false;
  }

  // The nodes of a path walked from one node, each compared as it comes:
  // a stored text or untyped element read in place, any other node made
  // the item the path would give and atomized.
  class PathNodes : public FastXDMPathResult::Visitor
  {
  public:
    PathNodes(const LiteralComparison &comparison, const XQAtomize *atomize, AnyAtomicType::Ptr &literal)
      : comparison_(comparison), atomize_(atomize), literal_(literal)
    {
    }

    bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
               const FastXDMDocument::Attribute *attribute, DynamicContext *context) override
    {
      // A stored text of a plain short decimal, the usual node here, is
      // answered at once; every other node below.
      double number;
      if(record != 0 && record->kind == FastXDMDocument::KIND_TEXT &&
         FloatingPoint::parseExact(record->data.leaf.value, number))
        return comparison_.holdsFor(number);
      return visitOther(document, record, attribute, context);
    }

  private:
    __attribute__((noinline)) bool visitOther(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
                                              const FastXDMDocument::Attribute *attribute, DynamicContext *context)
    {
      if(record != 0) {
        if(const XMLCh *text = fastxdmUntypedText(*document.get(), record))
          return comparison_.matchesText(text, 0, literal_, context);
        return comparison_.matchesAtomized(new FastXDMNodeImpl(document, record), atomize_, literal_, context);
      }
      return comparison_.matchesAtomized(new FastXDMAttributeNodeImpl(document, attribute), atomize_, literal_,
                                         context);
    }

    const LiteralComparison &comparison_;
    const XQAtomize *atomize_;
    AnyAtomicType::Ptr &literal_;
  };

  // The same for the nodes a model of another kind reaches: an untyped
  // text as it is read, any other node atomized.
  class OtherModelNodes : public Node::StepsVisitor
  {
  public:
    OtherModelNodes(const LiteralComparison &comparison, const XQAtomize *atomize, AnyAtomicType::Ptr &literal)
      : comparison_(comparison), atomize_(atomize), literal_(literal)
    {
    }

    bool visitText(const XMLCh *text, DynamicContext *context) override
    {
      return comparison_.matchesText(text, 0, literal_, context);
    }
    bool visitNode(const Node::Ptr &node, DynamicContext *context) override
    {
      return comparison_.matchesAtomized(node, atomize_, literal_, context);
    }

  private:
    const LiteralComparison &comparison_;
    const XQAtomize *atomize_;
    AnyAtomicType::Ptr &literal_;
  };

  // Whether the operation holds between the literal and some atom of
  // `item`, atomized as the operand would be, with its errors.
  bool matchesAtomized(const Item::Ptr &item, const XQAtomize *atomize, AnyAtomicType::Ptr &literal,
                       DynamicContext *context) const
  {
    Result atoms(new AtomizeResult(atomize, Result(item)));
    for(Item::Ptr atom = atoms->next(context); atom.notNull(); atom = atoms->next(context))
      if(matches(static_cast<const AnyAtomicType *>(atom.get()), literal, context)) return true;
    return false;
  }

  // Whether the operation holds between the literal and `value`; `literal`
  // is the literal's item once one was needed.
  bool matches(const AnyAtomicType *value, AnyAtomicType::Ptr &literal, DynamicContext *context) const
  {
    if(value->getPrimitiveTypeIndex() == AnyAtomicType::UNTYPED_ATOMIC)
      return matchesText(value->asString(context), value, literal, context);
    return matchesItem(value, literal, context);
  }

  // The same for an untyped value of text `text`, whose item is `value`
  // (null: none made yet).
  bool matchesText(const XMLCh *text, const AnyAtomicType *value, AnyAtomicType::Ptr &literal,
                   DynamicContext *context) const
  {
    double number;
    if(FloatingPoint::parseExact(text, number)) return holdsFor(number);
    if(value != 0) return matchesItem(value, literal, context);
    return matchesItem(context->getItemFactory()->createUntypedAtomic(text, context).get(), literal, context);
  }

  // Whether the operation holds between the literal and the double of a
  // plain short decimal: neither is NaN, so the order of the two decides.
  bool holdsFor(double number) const
  {
    const double left = literal_ == 0 ? number_ : number, right = literal_ == 0 ? number : number_;
    switch(op_->getOperation()) {
    case GeneralComp::EQUAL: return left == right;
    case GeneralComp::NOT_EQUAL: return left != right;
    case GeneralComp::LESS_THAN: return left < right;
    case GeneralComp::LESS_THAN_EQUAL: return left <= right;
    case GeneralComp::GREATER_THAN: return left > right;
    case GeneralComp::GREATER_THAN_EQUAL: return left >= right;
    }
    assert(false);
    return false;
  }

  bool matchesItem(const AnyAtomicType *value, AnyAtomicType::Ptr &literal, DynamicContext *context) const
  {
    if(literal.isNull())
      literal = static_cast<const AnyAtomicType *>(op_->getArgument(literal_)->createResult(context)->next(context).get());
    AnyAtomicType::Ptr atom(value);
    const GeneralComp::ComparisonOperation operation = op_->getOperation();
    return literal_ == 0 ? GeneralComp::compare(operation, literal, atom, op_->getCollation(), context, false, op_)
                         : GeneralComp::compare(operation, atom, literal, op_->getCollation(), context, false, op_);
  }

  const GeneralComp *op_;
  const int literal_;
  const double number_;
  const XQAtomize *const atomize_;
  const XQNav *const path_;
};

// Whether `arg` can give its xs:double value without an item: an fn:number
// call, or a plain numeric literal times one.
bool bareNumber(const ASTNode *arg)
{
  return FunctionNumber::isCall(arg) ||
         (arg->getType() == ASTNode::OPERATOR &&
          static_cast<const XQOperator *>(arg)->getOperatorName() == Multiply::name &&
          static_cast<const Multiply *>(arg)->isLiteralTimesNumber());
}

// The value of a `bareNumber` operand, as FunctionNumber::numberWithoutItem
// gives it.
bool numberWithoutItem(const ASTNode *arg, DynamicContext *context, Numeric::State &state, MAPM &value,
                       Item::Ptr &item)
{
  if(FunctionNumber::isCall(arg))
    return static_cast<const FunctionNumber *>(arg)->numberWithoutItem(context, state, value, item);
  return static_cast<const Multiply *>(arg)->productWithoutItem(context, state, value, item);
}

// The item of a value that numberWithoutItem gave without one.
Item::Ptr bareItem(Numeric::State state, MAPM &&value, DynamicContext *context)
{
  if(state == Numeric::NaN) return context->getItemFactory()->createDouble(Numeric::NaN_string, context);
  return context->getItemFactory()->createDouble(std::move(value), context);
}

// A comparison with an fn:number call, or a literal times one, on the side
// `side`: its value is taken without its item where it needs none (both
// values so when the other operand is of the kind too), and each xs:double
// of the other operand is compared with that value as it would be with the
// item; any other value compares with the item, made once, by the general
// rules.
// The operands are read in the order of the general comparison, so results
// and errors stay.
class NumberComparison
{
public:
  NumberComparison(const GeneralComp *op, int side) : op_(op), side_(side) {}

  bool anyMatches(DynamicContext *context) const
  {
    if(bareNumber(op_->getArgument(1 - side_))) return bothMatch(context);
    Result others = side_ == 1 ? op_->getArgument(0)->createResult(context, 0) : Result(0);
    // The left operand is read first: when it is empty, the right one is
    // not evaluated.
    Item::Ptr first = side_ == 1 ? others->next(context) : Item::Ptr();
    if(side_ == 1 && first.isNull()) return false;
    Numeric::State state = Numeric::NUM;
    MAPM value;
    Item::Ptr item;
    const bool bare = numberWithoutItem(op_->getArgument(side_), context, state, value, item);
    if(side_ == 0) {
      others = op_->getArgument(1)->createResult(context, 0);
      first = others->next(context);
    }
    if(bare && state == Numeric::NaN) return anyItemMatches(first, others, bareItem(state, MAPM(), context), context);
    if(!bare) return anyItemMatches(first, others, item, context);
    // The value as the item would hold it, on the stack.
    const ATDoubleOrDerivedImpl number(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                       xercesc::SchemaSymbols::fgDT_DOUBLE, std::move(value), context);
    for(Item::Ptr other = first; other.notNull(); other = others->next(context)) {
      const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(other.get());
      if(atom->getPrimitiveTypeIndex() == AnyAtomicType::DOUBLE) {
        // Two doubles: their order decides; NaN meets nothing but !=.
        const Numeric::Ptr double2(static_cast<const Numeric *>(atom));
        if(double2->isNaN()) {
          if(op_->getOperation() == GeneralComp::NOT_EQUAL) return true;
          continue;
        }
        const int comparison = number.compare(double2, context);
        if(comparisonHolds(op_->getOperation(), side_ == 0 ? comparison : -comparison)) return true;
        continue;
      }
      if(item.isNull()) item = context->getItemFactory()->createDouble(number.asMAPM(), context);
      if(matches(atom, item, context)) return true;
    }
    return false;
  }

private:
  // Both operands give their values without items where they need none
  // (each is one xs:double): two such values compare as the two items
  // would, NaN meeting nothing but !=; else the items compare by the
  // general rules. The left operand is read first.
  bool bothMatch(DynamicContext *context) const
  {
    Numeric::State states[2] = {Numeric::NUM, Numeric::NUM};
    MAPM values[2];
    Item::Ptr items[2];
    bool bare[2];
    for(int i = 0; i < 2; ++i)
      bare[i] = numberWithoutItem(op_->getArgument(i), context, states[i], values[i], items[i]);
    const GeneralComp::ComparisonOperation operation = op_->getOperation();
    if(bare[0] && bare[1]) {
      if(states[0] == Numeric::NaN || states[1] == Numeric::NaN) return operation == GeneralComp::NOT_EQUAL;
      for(int i = 0; i < 2; ++i) Numeric::checkDoubleLimits(states[i], values[i]);
      return comparisonHolds(operation, Numeric::compareStates(states[0], values[0], states[1], values[1]));
    }
    for(int i = 0; i < 2; ++i)
      if(bare[i]) items[i] = bareItem(states[i], std::move(values[i]), context);
    return GeneralComp::compare(operation, static_cast<const AnyAtomicType *>(items[0].get()),
                                static_cast<const AnyAtomicType *>(items[1].get()), op_->getCollation(), context,
                                false, op_);
  }

  // Each of `first` and the rest of `others` against the call's item.
  bool anyItemMatches(const Item::Ptr &first, Result &others, const Item::Ptr &item, DynamicContext *context) const
  {
    for(Item::Ptr other = first; other.notNull(); other = others->next(context))
      if(matches(static_cast<const AnyAtomicType *>(other.get()), item, context)) return true;
    return false;
  }

  bool matches(const AnyAtomicType *value, const Item::Ptr &item, DynamicContext *context) const
  {
    AnyAtomicType::Ptr atom(value), number(static_cast<const AnyAtomicType *>(item.get()));
    const GeneralComp::ComparisonOperation operation = op_->getOperation();
    return side_ == 0 ? GeneralComp::compare(operation, number, atom, op_->getCollation(), context, false, op_)
                      : GeneralComp::compare(operation, atom, number, op_->getCollation(), context, false, op_);
  }

  const GeneralComp *op_;
  const int side_;
};

// The boolean item of the comparison.
class GeneralCompResult : public ResultImpl
{
public:
  explicit GeneralCompResult(const GeneralComp *op) : ResultImpl(op), op_(op) {}

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override
  {
    const bool found = op_->isTrue(context);
    tail = Result(0);
    return context->getItemFactory()->createBoolean(found, context);
  }

private:
  const GeneralComp *op_;
};

// The double of `arg` when it is a literal that has an exact one.
bool exactLiteral(const ASTNode *arg, double &number)
{
  return arg->getType() == ASTNode::NUMERIC_LITERAL &&
         static_cast<const XQNumericLiteral *>(arg)->getExactDouble(number);
}

}

GeneralComp::GeneralComp(ComparisonOperation operation, const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : GeneralComp(operation, args, 0, false, memMgr)
{
}

GeneralComp::GeneralComp(ComparisonOperation operation, const VectorOfASTNode &args, Collation *collation,
                         bool xpath1Compat, XPath2MemoryManager *memMgr)
  : XQOperator(name, args, memMgr), operation_(operation), collation_(collation), xpath1Compat_(xpath1Compat)
{
}

ASTNode *GeneralComp::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  xpath1Compat_ = context->getXPath1CompatibilityMode();
  {
    // Document order inside the operands only removes duplicates.
    AutoNodeSetOrderingReset unordered(context, StaticContext::ORDERING_UNORDERED);
    XPath2MemoryManager *mm = context->getMemoryManager();
    for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
      ASTNode *atomized = new(mm) XQAtomize(*i, mm);
      atomized->setLocationInfo(this);
      *i = atomized->staticResolution(context);
    }
  }
  collation_ = context->getDefaultCollation(this);
  return this;
}

ASTNode *GeneralComp::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
    src_.add((*i)->getStaticAnalysis());
    refuseUpdating(*i, VINTREL_SITE, this);
    if((*i)->isDateOrTimeAndHasNoTimezone(context)) src_.implicitTimezoneUsed(true);
  }
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  return this;
}

Result GeneralComp::createResult(DynamicContext *, int) const
{
  return new GeneralCompResult(this);
}

bool GeneralComp::isTrue(DynamicContext *context) const { return isTrue(way(), context); }

GeneralComp::Way GeneralComp::way() const
{
  Way way;
  if(xpath1Compat_) return way;
  for(int i = 0; i < 2; ++i) {
    if(!exactLiteral(args_[i], way.number_)) continue;
    way.literal_ = i;
    const ASTNode *operand = args_[1 - i];
    if(operand->getType() == ASTNode::ATOMIZE) {
      way.atomize_ = static_cast<const XQAtomize *>(operand);
      if(way.atomize_->getExpression()->getType() == ASTNode::NAV)
        way.path_ = static_cast<const XQNav *>(way.atomize_->getExpression());
    }
    return way;
  }
  for(int i = 0; i < 2; ++i)
    if(bareNumber(args_[i])) {
      way.bare_ = i;
      return way;
    }
  return way;
}

bool GeneralComp::isTrue(const Way &way, DynamicContext *context) const
{
  if(way.literal_ >= 0)
    return LiteralComparison(this, way.literal_, way.number_, way.atomize_, way.path_).anyMatches(context);
  if(way.bare_ >= 0) return NumberComparison(this, way.bare_).anyMatches(context);
  return PairComparison(this).anyPairMatches(context);
}

bool GeneralComp::isPlainString(const AnyAtomicType *value)
{
  return value->getPrimitiveTypeIndex() == AnyAtomicType::STRING &&
         XPath2Utils::equals(value->getTypeName(), SchemaSymbols::fgDT_STRING) &&
         XPath2Utils::equals(value->getTypeURI(), SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
}

XQOperator *GeneralComp::rebuild(XPath2MemoryManager *memMgr) const
{
  return new(memMgr) GeneralComp(operation_, args_, collation_, xpath1Compat_, memMgr);
}

bool GeneralComp::compare(ComparisonOperation operation, AnyAtomicType::Ptr first, AnyAtomicType::Ptr second,
                          Collation *collation, DynamicContext *context, bool xpath1Compat, const LocationInfo *info)
{
  // An untyped value beside another or beside a plain xs:string compares
  // as its text, as the two strings the casts would make: no item is made.
  const bool untyped1 = first->getPrimitiveTypeIndex() == AnyAtomicType::UNTYPED_ATOMIC;
  const bool untyped2 = second->getPrimitiveTypeIndex() == AnyAtomicType::UNTYPED_ATOMIC;
  if((untyped1 || untyped2) && (untyped1 || isPlainString(first.get())) && (untyped2 || isPlainString(second.get())))
    return comparisonHolds(operation, collation->compare(first->asString(context), second->asString(context)));

  // Two numbers of one primitive type are already within its range, so the
  // promotion and the range-checked copies of the operators change
  // nothing: their order decides, and NaN meets nothing but !=.
  if(first->isNumericValue() && second->isNumericValue() &&
     first->getPrimitiveTypeIndex() == second->getPrimitiveTypeIndex() &&
     (!xpath1Compat || first->getPrimitiveTypeIndex() == AnyAtomicType::DOUBLE)) {
    const Numeric *a = static_cast<const Numeric *>(first.get()), *b = static_cast<const Numeric *>(second.get());
    if(a->isNaN() || b->isNaN()) return operation == NOT_EQUAL;
    return comparisonHolds(operation, a->compare(b, context));
  }

  castUntyped(first, second, context);
  castUntyped(second, first, context);
  if(xpath1Compat && (first->isNumericValue() || second->isNumericValue())) {
    first = first->castAs(AnyAtomicType::DOUBLE, context);
    second = second->castAs(AnyAtomicType::DOUBLE, context);
  }
  switch(operation) {
  case EQUAL: return Equals::equals(first, second, collation, context, info);
  case NOT_EQUAL: return NotEquals::not_equals(first, second, collation, context, info);
  case LESS_THAN: return LessThan::less_than(first, second, collation, context, info);
  case LESS_THAN_EQUAL: return LessThanEqual::less_than_equal(first, second, collation, context, info);
  case GREATER_THAN: return GreaterThan::greater_than(first, second, collation, context, info);
  case GREATER_THAN_EQUAL: return GreaterThanEqual::greater_than_equal(first, second, collation, context, info);
  }
  assert(false);
  return false;
}
