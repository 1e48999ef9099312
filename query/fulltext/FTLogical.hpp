// The logical selections: conjunction (FTAnd, every operand matches: one
// match per combination of the operands' matches), disjunction (FTOr, the
// matches of every operand in turn), mild negation (FTMildnot, "not in":
// the left matches that use no word of any right match) and negation
// (FTUnaryNot: one match whose excludes are the argument's includes).
#ifndef VINTREL_FULLTEXT_FTLOGICAL_HPP
#define VINTREL_FULLTEXT_FTLOGICAL_HPP

#include <vector>

#include "fulltext/FTSelection.hpp"
#include "memory/VintrelAllocator.hpp"
#include "memory/XPath2MemoryManager.hpp"

typedef std::vector<FTSelection *, VintrelAllocator<FTSelection *> > VectorOfFTSelections;

// FTAnd and FTOr: a list of operands in query order.
class FTListSelection : public FTSelection
{
public:
  const VectorOfFTSelections &getArguments() const { return args_; }
  void addArg(FTSelection *arg) { args_.push_back(arg); }

  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  void walkExpressions(const std::function<void(ASTNode *)> &visit) const override
  {
    for(const FTSelection *arg : args_) arg->walkExpressions(visit);
  }

protected:
  FTListSelection(Type type, XPath2MemoryManager *mm);
  FTListSelection(Type type, FTSelection *left, FTSelection *right, XPath2MemoryManager *mm);

  // Null for no operand, the operand itself for one, else `result`.
  FTSelection *simplified(FTListSelection *result) const;

  VectorOfFTSelections args_;
};

class FTAnd : public FTListSelection
{
public:
  explicit FTAnd(XPath2MemoryManager *mm) : FTListSelection(AND, mm) {}
  FTAnd(FTSelection *left, FTSelection *right, XPath2MemoryManager *mm) : FTListSelection(AND, left, right, mm) {}

  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;
};

class FTOr : public FTListSelection
{
public:
  explicit FTOr(XPath2MemoryManager *mm) : FTListSelection(OR, mm) {}
  FTOr(FTSelection *left, FTSelection *right, XPath2MemoryManager *mm) : FTListSelection(OR, left, right, mm) {}

  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;
};

class FTMildnot : public FTSelection
{
public:
  FTMildnot(FTSelection *left, FTSelection *right, XPath2MemoryManager *mm);

  const FTSelection *getLeft() const { return left_; }
  const FTSelection *getRight() const { return right_; }

  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;
  void walkExpressions(const std::function<void(ASTNode *)> &visit) const override
  {
    left_->walkExpressions(visit);
    right_->walkExpressions(visit);
  }

private:
  FTSelection *left_;
  FTSelection *right_;
};

class FTUnaryNot : public FTSelection
{
public:
  FTUnaryNot(FTSelection *argument, XPath2MemoryManager *mm);

  const FTSelection *getArgument() const { return arg_; }

  virtual FTSelection *staticResolution(StaticContext *context);
  virtual FTSelection *staticTyping(StaticContext *context, StaticTyper *styper);
  virtual FTSelection *optimize(FTContext *ftcontext, bool execute) const;
  virtual AllMatches::Ptr execute(FTContext *ftcontext) const;
  void walkExpressions(const std::function<void(ASTNode *)> &visit) const override
  {
    if(arg_ != 0) arg_->walkExpressions(visit);
  }

private:
  FTSelection *arg_;
};

#endif
