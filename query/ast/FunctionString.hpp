// FunctionString: fn:string: the string value of an item as an xs:string;
// without an argument, of the context item. Here also the string value of
// any item, which XPath 1.0 argument conversion, fn:name and the public
// interfaces share.
#ifndef VINTREL_AST_FUNCTIONSTRING_HPP
#define VINTREL_AST_FUNCTIONSTRING_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionString : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionString)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Item::Ptr createItem(DynamicContext *context) const override;

  // The string value of an item: "" for null and for a function item, the
  // string value of a node, the lexical form of an atomic value. Owned by
  // the item, or constant.
  static const XMLCh *string(const Item::Ptr &item, DynamicContext *context);
  // The same as a new xs:string.
  static Item::Ptr string_item(const Item::Ptr &item, DynamicContext *context);

  // The call's string value without the xs:string: the text, with the item
  // it belongs to in `owner` (null for constant text), which keeps it.
  const XMLCh *stringWithoutItem(DynamicContext *context, Item::Ptr &owner) const;

  // Whether `arg` is a call of fn:string.
  static bool isCall(const ASTNode *arg);

private:
  // The one item of the argument, or null.
  Item::Ptr argument(DynamicContext *context) const;
};

#endif
