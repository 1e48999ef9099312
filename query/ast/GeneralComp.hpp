// GeneralComp: the general comparisons =, !=, <, <=, > and >=. True when
// some pair of an item of the left operand and an item of the right
// operand, both atomised, satisfies the comparison; false otherwise, also
// when an operand is empty. Untyped values are cast pairwise before the
// comparison, and in XPath 1.0 compatibility mode a number on either side
// makes both xs:double.
#ifndef VINTREL_AST_GENERALCOMP_HPP
#define VINTREL_AST_GENERALCOMP_HPP

#include "ast/XQOperator.hpp"
#include "items/AnyAtomicType.hpp"

class Collation;
class XQAtomize;
class XQNav;

class GeneralComp : public XQOperator
{
public:
  // "comp"; compared by address.
  static const XMLCh name[];

  enum ComparisonOperation { EQUAL, NOT_EQUAL, LESS_THAN, LESS_THAN_EQUAL, GREATER_THAN, GREATER_THAN_EQUAL };

  GeneralComp(ComparisonOperation operation, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);
  GeneralComp(ComparisonOperation operation, const VectorOfASTNode &args, Collation *collation, bool xpath1Compat,
              XPath2MemoryManager *memMgr);

  ComparisonOperation getOperation() const { return operation_; }
  Collation *getCollation() const { return collation_; }
  bool getXPath1CompatibilityMode() const { return xpath1Compat_; }

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  // The comparison's answer, without its item (a where clause's test).
  bool isTrue(DynamicContext *context) const;

  // Which of isTrue's ways fits the operands, worked out once for the many
  // times one evaluation asks (each tuple of a where clause).
  class Way
  {
  private:
    friend class GeneralComp;
    // The side of a literal with an exact double and that double, and the
    // other operand's path when it is an atomized one; else -1.
    int literal_ = -1;
    double number_ = 0;
    const XQAtomize *atomize_ = 0;
    const XQNav *path_ = 0;
    // The side of an fn:number call or a literal times one; else -1.
    int bare_ = -1;
  };
  Way way() const;
  bool isTrue(const Way &way, DynamicContext *context) const;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;

  // One pair of values, converted on copies and compared.
  static bool compare(ComparisonOperation operation, AnyAtomicType::Ptr first, AnyAtomicType::Ptr second,
                      Collation *collation, DynamicContext *context, bool xpath1Compat, const LocationInfo *info);

  // Whether `value` is an xs:string itself, not of a type derived from it.
  static bool isPlainString(const AnyAtomicType *value);

private:
  ComparisonOperation operation_;
  Collation *collation_;
  bool xpath1Compat_;
};

#endif
