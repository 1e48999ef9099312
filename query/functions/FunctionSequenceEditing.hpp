// The functions that locate, insert, remove, reorder or cut items of a
// sequence: fn:index-of, fn:insert-before, fn:remove, fn:reverse,
// fn:subsequence and fn:unordered.
//
// fn:insert-before, fn:remove and fn:subsequence are lazy: they pull their
// input only as their own items are asked for, and fn:insert-before and
// the two-argument fn:subsequence hand the untouched rest of the input
// over as a tail once nothing is left to edit. fn:index-of and fn:reverse
// read their input whole.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSEQUENCEEDITING_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSEQUENCEEDITING_HPP

#include "ast/BuiltInFunction.hpp"
#include "items/Numeric.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"

class FunctionIndexOf : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionIndexOf)
};

// The functions whose static type follows their first argument's.
class SequenceEditingFunction : public ConstantFoldingFunction
{
public:
  SequenceEditingFunction(const XMLCh *name, unsigned int minArgs, unsigned int maxArgs, const char *paramDecl,
                          const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
    : ConstantFoldingFunction(name, minArgs, maxArgs, paramDecl, args, memMgr)
  {
  }
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);

protected:
  // The static type of the call, given argument 1's.
  virtual void setResultType(StaticType &type) const = 0;
};

#define VINTREL_EDITING_FUNCTION(Class, ...)              \
  class Class : public SequenceEditingFunction           \
  {                                                      \
    VINTREL_BUILTIN_FUNCTION(Class)                      \
    Result createResult(DynamicContext *context, int flags = 0) const override; \
                                                         \
  protected:                                             \
    void setResultType(StaticType &type) const override; \
    __VA_ARGS__                                          \
  };

VINTREL_EDITING_FUNCTION(FunctionInsertBefore)
VINTREL_EDITING_FUNCTION(FunctionRemove)
VINTREL_EDITING_FUNCTION(FunctionReverse)
VINTREL_EDITING_FUNCTION(FunctionSubsequence)

// fn:unordered: its argument's result itself; the argument is resolved
// without a document-order sort.
class FunctionUnordered : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionUnordered)
  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
};

#undef VINTREL_EDITING_FUNCTION

// The items of argument 1 with those of argument 3 before the item at the
// position of argument 2.
class InsertBeforeResult : public ResultImpl
{
public:
  explicit InsertBeforeResult(const FunctionInsertBefore *func);
  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

private:
  const FunctionInsertBefore *func_;
  Numeric::Ptr position_, one_, counter_;
  bool inserted_;
  Result target_, inserts_;
};

// The items of argument 1 but the one at the position of argument 2.
class RemoveResult : public ResultImpl
{
public:
  explicit RemoveResult(const FunctionRemove *func);
  virtual Item::Ptr next(DynamicContext *context);

private:
  const FunctionRemove *func_;
  Numeric::Ptr position_, one_, counter_;
  bool removed_;
  Result input_;
};

// The items of argument 1 from the rounded start of argument 2 on, for the
// rounded length of argument 3.
class SubsequenceResult : public ResultImpl
{
public:
  explicit SubsequenceResult(const FunctionSubsequence *func);
  virtual Item::Ptr next(DynamicContext *context);
  // The items left, counted by skipping them in the input.
  virtual long long count(DynamicContext *context);

private:
  // Reads the arguments and skips to the start, on the first use.
  void start(DynamicContext *context);

  const FunctionSubsequence *func_;
  Numeric::Ptr end_, one_, counter_;
  Result input_;
};

// The two-argument form: skips to the start and hands the rest over.
class SingleArgSubsequenceResult : public ResultImpl
{
public:
  explicit SingleArgSubsequenceResult(const FunctionSubsequence *func);
  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);
  // The count of the rest of the input.
  virtual long long count(DynamicContext *context);

private:
  // The input, skipped to the start.
  Result rest(DynamicContext *context) const;

  const FunctionSubsequence *func_;
};

#endif
