// XQTreatAs: checks that a value matches a sequence type and passes it on
// unchanged, raising a type error when it does not. It is the query's
// "treat as" (code err:XPDY0050) and the engine's general run-time type
// check (function arguments, instance of, dynamic calls, global variables,
// ...), each with its own error code. Static typing drops whichever of the
// item-type and cardinality checks can never fail, and the node when
// neither is left. A target that is a function test with a return type
// also converts every function item in the value to one that converts its
// arguments and result.
#ifndef VINTREL_AST_XQTREATAS_HPP
#define VINTREL_AST_XQTREATAS_HPP

#include "ast/ASTNodeImpl.hpp"
#include "schema/StaticType.hpp"
#include "runtime/ResultImpl.hpp"

class SequenceType;

class XQTreatAs : public ASTNodeImpl
{
public:
  static const XMLCh err_XPTY0004[];
  static const XMLCh err_XPDY0050[];
  // The variable that holds the function item being converted.
  static const XMLCh funcVarName[];

  // Adopts `expr`; borrows `seqType` and `errorCode` (null: err:XPTY0004).
  XQTreatAs(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr, const XMLCh *errorCode = 0);
  // Every field given (the tree copier's form); a null code stays null.
  XQTreatAs(ASTNode *expr, SequenceType *seqType, const XMLCh *errorCode, bool doTypeCheck,
            bool doCardinalityCheck, ASTNode *funcConvert, const StaticType &treatType, bool isExact,
            XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  SequenceType *getSequenceType() const { return seqType_; }
  const XMLCh *getErrorCode() const { return errorCode_; }
  bool getDoTypeCheck() const { return doTypeCheck_; }
  bool getDoCardinalityCheck() const { return doCardinalityCheck_; }
  bool getIsExact() const { return isExact_; }
  // Whether a static type that can never match is left to the run-time
  // check (which raises the same error if the expression runs) instead of
  // raised during static typing: set on the return-type checks a function
  // places on each branch of its body, which the original single check
  // over the whole body would not have refused for a branch never taken.
  bool getDeferMismatch() const { return deferMismatch_; }
  void setDeferMismatch(bool defer) { deferMismatch_ = defer; }
  ASTNode *getFuncConvert() const { return funcConvert_; }
  void setFuncConvert(ASTNode *funcConvert) { funcConvert_ = funcConvert; }
  const StaticType &getTreatType() const { return treatType_; }

private:
  // The inline function that converts the item held in funcVarName.
  ASTNode *buildFunctionConversion(StaticContext *context);

  ASTNode *expr_;
  SequenceType *seqType_;
  const XMLCh *errorCode_;
  bool doTypeCheck_;
  bool doCardinalityCheck_;
  ASTNode *funcConvert_;
  StaticType treatType_;
  bool isExact_;
  bool deferMismatch_ = false;
};

// Replaces every function item of its input by the conversion's function
// item over it.
class FunctionConversionResult : public ResultImpl
{
public:
  // Takes over `parent`; borrows `funcConvert`.
  FunctionConversionResult(const LocationInfo *location, AdoptedResult parent, const ASTNode *funcConvert);

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
  const ASTNode *funcConvert_;
};

#endif
