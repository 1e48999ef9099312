// XQLiteral: a constant atomic value kept as text with its type. The parser
// makes one for every string, integer, decimal and double literal; static
// resolution turns the numeric ones into XQNumericLiteral nodes (inside a
// sequence node), and XQLiteral::create turns a value computed at compile
// time into the right kind of literal.
#ifndef VINTREL_AST_XQLITERAL_HPP
#define VINTREL_AST_XQLITERAL_HPP

#include "ast/ASTNodeImpl.hpp"
#include "items/AnyAtomicType.hpp"

class XQLiteral : public ASTNodeImpl
{
public:
  // Keeps the string pointers; they must live as long as the node (constant
  // strings, or strings of `memMgr`).
  XQLiteral(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
            AnyAtomicType::AtomicObjectType primitiveType, XPath2MemoryManager *memMgr);

  // The literal for a computed atomic value, allocated from `memMgr` at
  // `location`; a node, function item or other non-atomic item raises
  // IllegalArgumentException.
  static ASTNode *create(const Item::Ptr &item, DynamicContext *context, XPath2MemoryManager *memMgr,
                         const LocationInfo *location);
  // The xs:boolean literal "true" or "false".
  static ASTNode *create(bool value, XPath2MemoryManager *memMgr, const LocationInfo *location);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual bool isDateOrTimeAndHasNoTimezone(StaticContext *context) const;
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  const XMLCh *getTypeURI() const { return typeURI_; }
  const XMLCh *getTypeName() const { return typeName_; }
  const XMLCh *getValue() const { return value_; }
  AnyAtomicType::AtomicObjectType getPrimitiveType() const { return primitiveType_; }

private:
  const XMLCh *typeURI_;
  const XMLCh *typeName_;
  AnyAtomicType::AtomicObjectType primitiveType_;
  const XMLCh *value_;
};

#endif
