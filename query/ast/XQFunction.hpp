// XQFunction: the base of every built-in function call: the standard
// functions, the engine's extension functions, the atomic-type constructor
// functions and the call of a user-defined function. It holds the
// function's name, namespace and arity range, the parameter types parsed
// from a short signature text, and the argument expressions, and offers
// derived classes the standard static work on arguments, one-based
// argument evaluation and a lazy evaluation over createSequence.
//
// Signature texts are comma-separated items such as "item()*, double?":
// node(), element(), item(), function() and empty() are item tests, any
// other word names an atomic type in the XML Schema namespace, and a
// trailing *, + or ? gives the occurrence. The last type also covers every
// further argument.
#ifndef VINTREL_AST_XQFUNCTION_HPP
#define VINTREL_AST_XQFUNCTION_HPP

#include <cstddef>
#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"
#include "utils/VintrelExport.h"

class SequenceType;
class XQException;

class VINTREL_EXPORT XQFunction : public ASTNodeImpl
{
public:
  // The XPath functions namespace.
  static const XMLCh XMLChFunctionURI[];

  // Copies `args` (the arguments are adopted). Raises FunctionException
  // "Wrong number of arguments" when their count is outside the range.
  XQFunction(const XMLCh *name, size_t minArgs, size_t maxArgs, const char *paramDecl, const VectorOfASTNode &args,
             XPath2MemoryManager *memMgr);

  // Lazy: createItem for a function that answers one item (see
  // answersOneItem), else createSequence.
  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  // Per item of `contextItems` as the focus; a function that answers one
  // item and reads no focus size calls createItem for each, without a
  // result per item.
  virtual Result iterateResult(AdoptedResult contextItems, DynamicContext *context) const;
  // The whole result at once; the default is the empty sequence.
  virtual Sequence createSequence(DynamicContext *context, int flags = 0) const;
  // The one item (or none) of a function built with answersOneItem(); the
  // default is the first of createSequence.
  virtual Item::Ptr createItem(DynamicContext *context) const;
  // Argument `number`, counted from 1, evaluated with `flags`.
  virtual Result getParamNumber(size_t number, DynamicContext *context, int flags = 0) const;

  const XMLCh *getFunctionName() const { return fName_; }
  const XMLCh *getFunctionURI() const { return fURI_; }
  const XMLCh *getFunctionSignature() const { return signature_; }
  size_t getNumArgs() const { return args_.size(); }
  const VectorOfASTNode &getArguments() const { return args_; }
  VectorOfASTNode &getArguments() { return args_; }
  const std::vector<SequenceType *, VintrelAllocator<SequenceType *> > &getParamTypes() const { return paramTypes_; }

  // Converts every argument by the function conversion rules for its
  // parameter type and resolves it. Answers this node.
  ASTNode *resolveArguments(StaticContext *context, bool checkTimezone = false, bool numericFunction = false);
  // Merges every argument's analysis into this node's; refuses updating
  // arguments. Answers this node.
  ASTNode *calculateSRCForArguments(StaticContext *context, bool checkTimezone = false,
                                    bool numericFunction = false);

  // As a maximum number of arguments: no bound.
  static const size_t UNLIMITED = 10000;

  // Raises `e` again as a plain XQException, keeping the type text, the
  // reason and the positions; an error without a position takes the call's.
  [[noreturn]] void raiseFromCall(XQException &e) const;

protected:
  void parseParamDecl(const char *paramDecl, XPath2MemoryManager *memMgr);
  // For a derived constructor whose function gives at most one item: its
  // result is made by createItem, without a sequence.
  void answersOneItem() { oneItem_ = true; }

  const XMLCh *fName_;
  const XMLCh *fURI_;
  const XMLCh *signature_;
  size_t minArgs_;
  size_t maxArgs_;
  std::vector<SequenceType *, VintrelAllocator<SequenceType *> > paramTypes_;
  VectorOfASTNode args_;

private:
  void buildSignature(const char *paramDecl, XPath2MemoryManager *memMgr);

  bool oneItem_ = false;
};

// The default lazy result of a function: createSequence, run on the first
// request for an item.
class VINTREL_EXPORT CreateSequenceResult : public LazySequenceResult
{
public:
  CreateSequenceResult(const XQFunction *func, DynamicContext *context);
  virtual void getResult(Sequence &toFill, DynamicContext *context) const;

private:
  const XQFunction *func_;
};

#endif
