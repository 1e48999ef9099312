// XQNumericLiteral: a constant number (decimal, double or float) kept in the
// decimal kit's packed form, so the node holds no kit object of its own and
// its digit block lives in the query's memory manager.
#ifndef VINTREL_AST_XQNUMERICLITERAL_HPP
#define VINTREL_AST_XQNUMERICLITERAL_HPP

#include <cstdint>

#include "m_apm.h"

#include "ast/ASTNodeImpl.hpp"
#include "items/AnyAtomicType.hpp"

class XQNumericLiteral : public ASTNodeImpl
{
public:
  // Copies `value`'s digits into a block of `memMgr`.
  XQNumericLiteral(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                   AnyAtomicType::AtomicObjectType primitiveType, XPath2MemoryManager *memMgr);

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
  AnyAtomicType::AtomicObjectType getPrimitiveType() const { return primitiveType_; }
  const M_APM_struct &getRawValue() const { return rawValue_; }
  // Whether the literal is a plain xs:decimal or xs:integer.
  bool isBuiltInDecimal() const { return builtIn_ == BUILTIN_DECIMAL || builtIn_ == BUILTIN_INTEGER; }
  // A new number equal to the one given at construction.
  MAPM getValue() const;
  // The same number for reading only: when its coefficient fits one limb,
  // a number over the limb this node keeps (no allocation), which must not
  // be changed nor outlive the node; else getValue().
  MAPM getReadOnlyValue() const { return hasLimb_ ? MAPM::readOnly(&limb_, limbSize_, limbExp_) : getValue(); }
  // Whether the literal is a plain xs:decimal or xs:integer of at most
  // FloatingPoint::EXACT_DOUBLE_DIGITS significant digits and a short
  // fraction, which `number` then holds as a double: such numbers keep
  // their order and equality among others of the kind as doubles.
  bool getExactDouble(double &number) const
  {
    number = exactDouble_;
    return hasExactDouble_;
  }
  // For a plain xs:decimal or xs:integer literal that is a whole number
  // from 1, the position it selects as a predicate (UINT64_MAX for one
  // beyond that range); 0 for any other literal. Worked out once, when the
  // literal is made, so a filter never converts the number again.
  uint64_t getPosition() const { return position_; }

private:
  const XMLCh *typeURI_;
  const XMLCh *typeName_;
  AnyAtomicType::AtomicObjectType primitiveType_;
  // Which built-in type the literal has, if any.
  enum BuiltIn { BUILTIN_NONE, BUILTIN_DOUBLE, BUILTIN_FLOAT, BUILTIN_DECIMAL, BUILTIN_INTEGER };
  BuiltIn builtIn_;
  M_APM_struct rawValue_;
  // The coefficient as MAPM::toLimb gives it, when hasLimb_.
  bool hasLimb_;
  int limbSize_;
  mp_limb_t limb_;
  long limbExp_;
  bool hasExactDouble_;
  double exactDouble_;
  uint64_t position_;
};

#endif
