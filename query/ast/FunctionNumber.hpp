// FunctionNumber: fn:number: its argument, or the context item, as an
// xs:double; NaN for the empty sequence and for a value that cannot be cast.
// Here also the two conversions to xs:double that XPath 1.0 compatible
// argument conversion and the public result interfaces share.
#ifndef VINTREL_AST_FUNCTIONNUMBER_HPP
#define VINTREL_AST_FUNCTIONNUMBER_HPP

#include "fastxdm/FastXDMDocument.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/BuiltInFunction.hpp"
#include "items/Numeric.hpp"
#include "items/impl/FloatingPoint.hpp"

class DynamicContext;
class SequenceType;
class XQAtomize;
class LocationInfo;

class FunctionNumber : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNumber)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Item::Ptr createItem(DynamicContext *context) const override;

  // The function's value without an item where it needs none: true with
  // `state` NaN for no item, or with `state` and `value` for a plain
  // numeric text of an untyped element (a finite number, never a negative
  // zero, within the double range); false with the function's result in
  // `result` for anything else.
  bool numberWithoutItem(DynamicContext *context, Numeric::State &state, MAPM &value, Item::Ptr &result) const
  {
    return numberWithoutItem(context, state, value, result, 0);
  }
  // A plain text's number as FloatingPoint::parsePlain reads its digits:
  // `coefficient` times ten to `exponent`.
  struct PlainDigits
  {
    bool read = false;
    long long coefficient = 0;
    long exponent = 0;
  };
  // The same, except that with `digits` given a plain numeric text's number
  // is read into it (its `read` set) instead of into `value`, which is then
  // left as it was.
  bool numberWithoutItem(DynamicContext *context, Numeric::State &state, MAPM &value, Item::Ptr &result,
                         PlainDigits *digits) const;

  // Whether `arg` is a call of fn:number.
  static bool isCall(const ASTNode *arg);

  // Whether the call is number(.) of the focus, through the conversion
  // only.
  bool numbersFocus() const;
  // The call's value with a FastXDM node as the focus, read in place: the
  // record `record`, or when that is null the attribute `attribute`, of
  // `document`. 1 with the value in `plain` for a plain numeric text
  // (FloatingPoint::parsePlain; its item is the double of that number), 0
  // with the item in `result` for any other node of no schema type; -1,
  // with nothing made, for a node of a schema type, whose value may raise:
  // the caller evaluates the call.
  // `types` keeps what a walk's calls learn of its document's types.
  struct FastNodeTypes
  {
    // The entry of the type table last found to be xs:untyped; null at
    // first.
    const FastXDMDocument::Type *untyped = 0;
  };
  int numberOfFastNode(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
                       const FastXDMDocument::Attribute *attribute, DynamicContext *context,
                       FloatingPoint::PlainNumber &plain, Item::Ptr &result, FastNodeTypes &types) const
  {
    // The usual node of a walk, an element of the entry already found
    // xs:untyped with a plain text, is read inline.
    if(record != 0 && record->kind == FastXDMDocument::KIND_ELEMENT && &document->type(record) == types.untyped) {
      const XMLCh *text = fastxdmSoleText(record);
      if(text != 0 && FloatingPoint::parsePlain(text, plain.coefficient, plain.exponent)) return 1;
    }
    return anyNumberOfFastNode(document, record, attribute, context, plain, result, types);
  }

  // The value cast to xs:double; NaN for a null value or one that cannot be
  // cast.
  static Numeric::Ptr number(const AnyAtomicType *item, DynamicContext *context);
  // The same for any item: a node gives its one typed value (none: NaN;
  // more: a type error), a function item a type error.
  static Numeric::Ptr number(const Item::Ptr &item, DynamicContext *context, const LocationInfo *location);

private:
  // numberOfFastNode for any node.
  int anyNumberOfFastNode(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
                          const FastXDMDocument::Attribute *attribute, DynamicContext *context,
                          FloatingPoint::PlainNumber &plain, Item::Ptr &result, FastNodeTypes &types) const;

  // The argument inside the atomizing and the check of the parameter type
  // that the function conversion added; null when it has another form
  // (XPath 1.0 conversion, promotions kept).
  const ASTNode *unconvertedArgument() const;
  // The same worked out from the nodes.
  const ASTNode *findUnconvertedArgument() const;

  // The type of the argument's treat expression when the last typing found
  // it to be the parameter type (a copy made by inlining has its own
  // copy), so a call compares one pointer instead of two names.
  const SequenceType *checkedParamType_ = 0;
  // The chain findUnconvertedArgument read at the last typing: the
  // argument, the atomizing in it (the argument itself without a check)
  // and what that atomizes; null when it had another form. A call compares
  // pointers along the chain instead of asking each node its kind; a chain
  // changed since is read again.
  const ASTNode *typedArgument_ = 0;
  const XQAtomize *typedAtomize_ = 0;
  const ASTNode *typedUnconverted_ = 0;
};

#endif
