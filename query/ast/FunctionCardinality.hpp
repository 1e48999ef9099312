// The functions that count or test the number of items of a sequence, and
// the boolean functions: fn:count, fn:empty, fn:exists, fn:exactly-one,
// fn:one-or-more, fn:zero-or-one, fn:boolean, fn:not, fn:true, fn:false.
//
// fn:exactly-one, fn:one-or-more and fn:zero-or-one become treat
// expressions and fn:boolean an effective-boolean-value node at static
// resolution; fn:count, fn:empty and fn:exists fold to a literal when the
// static cardinality of their argument decides the answer. At run time no
// more items are pulled than the answer needs.
#ifndef VINTREL_AST_FUNCTIONCARDINALITY_HPP
#define VINTREL_AST_FUNCTIONCARDINALITY_HPP

#include "ast/BuiltInFunction.hpp"

// fn:empty and fn:exists: whether the argument yields an item, `exists`
// telling which answer is true.
class EmptinessFunction : public ConstantFoldingFunction
{
public:
  EmptinessFunction(const XMLCh *name, bool exists, const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
    : ConstantFoldingFunction(name, 1, 1, "item()*", args, memMgr), exists_(exists)
  {
    answersOneItem();
  }
  virtual ASTNode *staticResolution(StaticContext *context);
  // A boolean literal when the argument's static cardinality decides.
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Sequence createSequence(DynamicContext *context, int flags = 0) const;
  virtual Item::Ptr createItem(DynamicContext *context) const;
  // The call's answer, without its item (a where clause's test).
  bool isTrue(DynamicContext *context) const;

private:
  bool exists_;
};

#define VINTREL_CARDINALITY_FUNCTION(Class, ...)        \
  class Class : public ConstantFoldingFunction         \
  {                                                    \
    VINTREL_BUILTIN_FUNCTION(Class)                    \
    __VA_ARGS__                                        \
  };

#define VINTREL_RESOLVES virtual ASTNode *staticResolution(StaticContext *context) override;
#define VINTREL_TYPES virtual ASTNode *staticTypingImpl(StaticContext *context) override;

VINTREL_CARDINALITY_FUNCTION(FunctionCount, VINTREL_RESOLVES VINTREL_TYPES)
class FunctionEmpty : public EmptinessFunction
{
public:
  static const XMLCh name[];
  static const unsigned int minArgs;
  static const unsigned int maxArgs;
  FunctionEmpty(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);
};

class FunctionExists : public EmptinessFunction
{
public:
  static const XMLCh name[];
  static const unsigned int minArgs;
  static const unsigned int maxArgs;
  FunctionExists(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);
};
VINTREL_CARDINALITY_FUNCTION(FunctionExactlyOne, VINTREL_RESOLVES)
VINTREL_CARDINALITY_FUNCTION(FunctionOneOrMore, VINTREL_RESOLVES)
VINTREL_CARDINALITY_FUNCTION(FunctionZeroOrOne, VINTREL_RESOLVES)
VINTREL_CARDINALITY_FUNCTION(FunctionBoolean, VINTREL_RESOLVES VINTREL_TYPES)
VINTREL_CARDINALITY_FUNCTION(FunctionNot, VINTREL_RESOLVES VINTREL_TYPES)
VINTREL_CARDINALITY_FUNCTION(FunctionTrue)
VINTREL_CARDINALITY_FUNCTION(FunctionFalse)

#undef VINTREL_CARDINALITY_FUNCTION
#undef VINTREL_RESOLVES
#undef VINTREL_TYPES

#endif
