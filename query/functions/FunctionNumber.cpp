// FunctionNumber: fn:number.
#include "ast/FunctionNumber.hpp"

#include <string>

#include <utility>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "schema/StaticType.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/FastXDMSoleNode.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/Node.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "memory/QualifiedName.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

const XMLCh FunctionNumber::name[] = u"number";
const unsigned int FunctionNumber::minArgs = 0;
const unsigned int FunctionNumber::maxArgs = 1;

FunctionNumber::FunctionNumber(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "anyAtomicType?", args, memMgr)
{
  answersOneItem();
}

ASTNode *FunctionNumber::staticResolution(StaticContext *context)
{
  // fn:number() is fn:number(.).
  if(getNumArgs() == 0) {
    XQContextItem *contextItem = new(context->getMemoryManager()) XQContextItem(context->getMemoryManager());
    contextItem->setLocationInfo(this);
    args_.push_back(contextItem);
  }
  return resolveArguments(context, false, false);
}

namespace {

// Whether `type` is xs:anyAtomicType?.
bool isParameterType(const SequenceType *type)
{
  const SequenceType::ItemType *item = type->getItemType();
  return type->getOccurrenceIndicator() == SequenceType::ZERO_OR_ONE && item != 0 &&
         item->getItemTestType() == SequenceType::ItemType::ATOMIC_TYPE_TEST && item->getType() != 0 &&
         XPath2Utils::equals(item->getTypeURI(), xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA) &&
         XPath2Utils::equals(item->getType()->getName(), AnyAtomicType::fgDT_ANYATOMICTYPE);
}

}

ASTNode *FunctionNumber::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::DOUBLE_TYPE, 1, 1);
  ASTNode *result = calculateSRCForArguments(context, false, false);
  checkedParamType_ = 0;
  if(args_[0]->getType() == ASTNode::TREAT_AS) {
    const SequenceType *type = static_cast<const XQTreatAs *>(args_[0])->getSequenceType();
    if(isParameterType(type)) checkedParamType_ = type;
  }
  typedArgument_ = args_[0];
  typedUnconverted_ = findUnconvertedArgument();
  typedAtomize_ = 0;
  if(typedUnconverted_ != 0)
    typedAtomize_ = static_cast<const XQAtomize *>(
      args_[0]->getType() == ASTNode::TREAT_AS ? static_cast<const XQTreatAs *>(args_[0])->getExpression() : args_[0]);
  return result;
}

Sequence FunctionNumber::createSequence(DynamicContext *context, int) const
{
  return Sequence(createItem(context), context->getMemoryManager());
}

const ASTNode *FunctionNumber::unconvertedArgument() const
{
  // The atomizing is read from the argument before it is asked anything.
  const ASTNode *arg = args_[0];
  if(typedUnconverted_ != 0 && arg == typedArgument_ &&
     (arg == typedAtomize_ || static_cast<const XQTreatAs *>(arg)->getExpression() == typedAtomize_) &&
     typedAtomize_->getExpression() == typedUnconverted_)
    return typedUnconverted_;
  return findUnconvertedArgument();
}

const ASTNode *FunctionNumber::findUnconvertedArgument() const
{
  const ASTNode *arg = args_[0];
  if(arg->getType() == ASTNode::TREAT_AS) {
    // Only a check of this function's parameter type (a copy of the call
    // has its own copy of it): any other treat expression stays. One of
    // the query's own for this type checks no more than the function does.
    const XQTreatAs *treat = static_cast<const XQTreatAs *>(arg);
    const SequenceType *type = treat->getSequenceType();
    if(type != getParamTypes()[0] && type != checkedParamType_ && !isParameterType(type)) return 0;
    arg = treat->getExpression();
  }
  if(arg->getType() != ASTNode::ATOMIZE) return 0;
  return static_cast<const XQAtomize *>(arg)->getExpression();
}

namespace {

// Sets `state` and `value` from a plain numeric text (see
// fastxdmUntypedText; null: none); false for any other.
// With `digits` given, the number is read into it instead of `value`.
inline __attribute__((always_inline)) bool plainNumber(const XMLCh *text, Numeric::State &state, MAPM &value,
                                                      FunctionNumber::PlainDigits *digits)
{
  // A plain numeric text of an untyped element, or of a text node, is
  // read where it is stored, without the untypedAtomic item and the
  // cast's dispatch; any other text takes the cast.
  if(text == 0) return false;
  if(digits != 0) {
    if(!FloatingPoint::parsePlain(text, digits->coefficient, digits->exponent)) return false;
    digits->read = true;
    state = digits->coefficient < 0 ? Numeric::NEG_NUM : Numeric::NUM;
    return true;
  }
  if(!FloatingPoint::parsePlain(text, value)) return false;
  state = value.sign() < 0 ? Numeric::NEG_NUM : Numeric::NUM;
  return true;
}

// The function's result in `result` from the typed value of `node`, when
// that is one value or none; false for several.
bool typedNumber(const Item::Ptr &node, DynamicContext *context, Item::Ptr &result)
{
  Sequence typed = static_cast<const Node *>(node.get())->dmTypedValue(context);
  if(typed.getLength() > 1) return false;
  result = FunctionNumber::number(static_cast<const AnyAtomicType *>(typed.isEmpty() ? 0 : typed.first().get()),
                                  context);
  return true;
}

// The first node of a walk of another model (Node::visitSteps): its
// untyped text, copied, or else its item; the walk stops at a second.
class OtherModelSole : public Node::StepsVisitor
{
public:
  bool visitText(const XMLCh *value, DynamicContext *) override
  {
    if(++reached == 1) text = value;
    return reached > 1;
  }
  bool visitNode(const Node::Ptr &node, DynamicContext *) override
  {
    if(++reached == 1) item = node;
    return reached > 1;
  }

  size_t reached = 0;
  std::u16string text;
  Item::Ptr item;
};

// The number of the node a walk without a result gave `sole`, the walk
// having answered `walked` (-1: not taken; see XQNav::visitFromSoleItem): 1
// with `state` and `value` set, 0 with the function's result in `result`,
// -1 where the walk was not taken or the conversion must answer (several
// nodes, a node of several typed values).
int walkedNumber(int walked, const FastXDMSoleNode &sole, DynamicContext *context, Numeric::State &state,
                 MAPM &value, Item::Ptr &result, FunctionNumber::PlainDigits *digits)
{
  if(walked < 0 || sole.reached() > 1) return -1;
  if(sole.reached() == 0) {
    state = Numeric::NaN;
    return 1;
  }
  if(plainNumber(sole.untypedText(), state, value, digits)) return 1;
  return typedNumber(sole.item(), context, result) ? 0 : -1;
}

// The same for a path of child steps from a variable's node, walked only
// as far as the second node, and for (P)[n] of such a path, walked to its
// n-th node: the filter's one item or none.
// `kind` is the argument's kind, NAV or PREDICATE.
int argumentNumber(const ASTNode *arg, ASTNode::whichType kind, DynamicContext *context, Numeric::State &state,
                   MAPM &value, Item::Ptr &result, FunctionNumber::PlainDigits *digits)
{
  FastXDMSoleNode sole;
  const int walked = kind == ASTNode::NAV ? static_cast<const XQNav *>(arg)->visitFromSoleItem(sole, context)
                                          : static_cast<const XQPredicate *>(arg)->visitPathNodeAt(sole, context);
  if(walked >= 0) return walkedNumber(walked, sole, context, state, value, result, digits);
  // A node of another model that walks the steps itself: the same answers
  // from the first node it reaches, and the conversion's error for a
  // second.
  OtherModelSole other;
  const int visited = kind == ASTNode::NAV ? static_cast<const XQNav *>(arg)->visitFromSoleNode(&other, context)
                                           : static_cast<const XQPredicate *>(arg)->visitPathNodeAt(other, context);
  if(visited < 0 || other.reached > 1) return -1;
  if(other.reached == 0) {
    state = Numeric::NaN;
    return 1;
  }
  if(other.item.isNull()) {
    if(plainNumber(other.text.c_str(), state, value, digits)) return 1;
    result = FunctionNumber::number(context->getItemFactory()->createUntypedAtomic(other.text.c_str(), context).get(),
                                    context);
    return 0;
  }
  return typedNumber(other.item, context, result) ? 0 : -1;
}

} // namespace

bool FunctionNumber::numberWithoutItem(DynamicContext *context, Numeric::State &state, MAPM &value,
                                       Item::Ptr &result, PlainDigits *digits) const
{
  // The argument is read without the atomizing and checking results the
  // conversion wraps it in: one atomic value, or one node of at most one
  // typed value, is all the function takes. Anything else (more items, a
  // function item, a node of several typed values) is read again through
  // the conversion, which raises its error.
  if(const ASTNode *arg = unconvertedArgument()) {
    // A defined context item is read as it is (an undefined one raises
    // its error through its result).
    const ASTNode::whichType kind = arg->getType();
    const bool focus = kind == ASTNode::CONTEXT_ITEM && context->getContextItem().notNull();
    // A path from a variable's node, or its n-th node, is read without
    // its result; several nodes are left to the conversion's error.
    const int walked = kind == ASTNode::NAV || kind == ASTNode::PREDICATE
                         ? argumentNumber(arg, kind, context, state, value, result, digits)
                         : -1;
    if(walked >= 0) return walked == 1;
    Result values = focus ? Result(0) : arg->createResult(context);
    Item::Ptr item = focus ? context->getContextItem() : values->next(context);
    if(item.isNull()) {
      state = Numeric::NaN;
      return true;
    }
    if(!item->isFunction() && (focus || values->next(context).isNull())) {
      if(!item->isNode()) {
        result = number(static_cast<const AnyAtomicType *>(item.get()), context);
        return false;
      }
      if(plainNumber(fastxdmUntypedText(item.get()), state, value, digits)) return true;
      if(typedNumber(item, context, result)) return false;
    }
  }
  Item::Ptr item = getParamNumber(1, context)->next(context);
  result = number(item, context, this);
  return false;
}

bool FunctionNumber::isCall(const ASTNode *arg)
{
  return arg->getType() == ASTNode::FUNCTION && static_cast<const XQFunction *>(arg)->getFunctionName() == name;
}

bool FunctionNumber::numbersFocus() const
{
  const ASTNode *arg = unconvertedArgument();
  return arg != 0 && arg->getType() == ASTNode::CONTEXT_ITEM;
}

int FunctionNumber::anyNumberOfFastNode(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
                                        const FastXDMDocument::Attribute *attribute, DynamicContext *context,
                                        FloatingPoint::PlainNumber &plain, Item::Ptr &result,
                                        FastNodeTypes &types) const
{
  // As createItem reads the focus: a plain numeric text of an untyped
  // element or of a text node, or an untyped attribute's value, goes
  // through the digit loop; every other node of no schema type through its
  // typed value, which is one value or none and cannot raise. The elements
  // of a walk mostly share one type entry, compared by address once it is
  // known to be xs:untyped.
  const FastXDMDocument &doc = *document.get();
  const XMLCh *text = 0;
  if(record != 0) {
    if(record->kind == FastXDMDocument::KIND_ELEMENT) {
      const FastXDMDocument::Type *type = &doc.type(record);
      if(type != types.untyped) {
        if(!fastxdmIsUntypedElement(doc, record)) return -1;
        types.untyped = type;
      }
      // An element of xs:untyped is never nilled: its text is its value.
      text = fastxdmSoleText(record);
    }
    else
      text = fastxdmUntypedText(doc, record);
  }
  else {
    if(!fastxdmIsUntypedAttribute(doc, attribute)) return -1;
    text = attribute->value;
  }
  if(text != 0 && FloatingPoint::parsePlain(text, plain.coefficient, plain.exponent)) return 1;
  Item::Ptr node;
  if(record != 0)
    node = new FastXDMNodeImpl(document, record);
  else
    node = new FastXDMAttributeNodeImpl(document, attribute);
  result = number(node, context, this);
  return 0;
}

Item::Ptr FunctionNumber::createItem(DynamicContext *context) const
{
  Numeric::State state = Numeric::NUM;
  MAPM value;
  Item::Ptr result;
  if(!numberWithoutItem(context, state, value, result)) return result;
  if(state == Numeric::NaN) return number(static_cast<const AnyAtomicType *>(0), context);
  return context->getItemFactory()->createDouble(std::move(value), context);
}

Numeric::Ptr FunctionNumber::number(const AnyAtomicType *item, DynamicContext *context)
{
  if(item != 0) {
    try {
      return static_cast<const Numeric *>(item->castAs(AnyAtomicType::DOUBLE, 0, 0, context).get());
    }
    catch(XPath2TypeCastException &) {
    }
  }
  return context->getItemFactory()->createDouble(Numeric::NaN_string, context);
}

Numeric::Ptr FunctionNumber::number(const Item::Ptr &item, DynamicContext *context, const LocationInfo *location)
{
  if(item.isNull()) return number(static_cast<const AnyAtomicType *>(0), context);
  if(item->isNode()) {
    Sequence typed = static_cast<const Node *>(item.get())->dmTypedValue(context);
    if(typed.isEmpty()) return number(static_cast<const AnyAtomicType *>(0), context);
    if(typed.getLength() > 1)
      VINTREL_RAISE(NumberArgumentNotSingle, location);
    return number(static_cast<const AnyAtomicType *>(typed.first().get()), context);
  }
  if(item->isFunction()) {
    xercesc::XMLBuffer message(1023, context->getMemoryManager());
    message.set(u"Sequence does not match type (xs:anyAtomicType | node())* - found item of type ");
    item->typeToBuffer(context, message);
    VINTREL_RAISE_TEXT(TypeMismatch, message.getRawBuffer(), location);
  }
  return number(static_cast<const AnyAtomicType *>(item.get()), context);
}
