// XQMap: the simple map. The second operand is evaluated once for each item
// of the first and the results are concatenated in order. In the focus form
// each item becomes the context item (with its position and the size of the
// sequence); in the variable form it is bound to a named variable instead
// and the focus is left alone.
#ifndef VINTREL_AST_XQMAP_HPP
#define VINTREL_AST_XQMAP_HPP

#include "ast/ASTNodeImpl.hpp"
#include "context/VariableStore.hpp"
#include "runtime/ResultImpl.hpp"

class XQMap : public ASTNodeImpl
{
public:
  // The focus form. Adopts both operands; either may be null until the
  // parser fills it.
  XQMap(ASTNode *arg1, ASTNode *arg2, XPath2MemoryManager *memMgr);
  // The variable form, binding {uri}name (borrowed, pooled).
  XQMap(ASTNode *arg1, ASTNode *arg2, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getArg1() const { return arg1_; }
  void setArg1(ASTNode *arg) { arg1_ = arg; }
  ASTNode *getArg2() const { return arg2_; }
  void setArg2(ASTNode *arg) { arg2_ = arg; }
  const XMLCh *getURI() const { return uri_; }
  const XMLCh *getName() const { return name_; }
  // What is known of the item being mapped; the static typer fills it.
  StaticAnalysis &getVarSRC() { return varSrc_; }
  const StaticAnalysis &getVarSRC() const { return varSrc_; }

private:
  ASTNode *arg1_;
  ASTNode *arg2_;
  const XMLCh *uri_;
  const XMLCh *name_;
  StaticAnalysis varSrc_;
};

// The variable form at run time: a variable store that answers for the
// bound variable with the current item and passes every other name to the
// store that was current when it was first pulled.
class MapResult : public ResultImpl, public VariableStore
{
public:
  // Takes over `parent`; borrows `ast` and the names.
  MapResult(AdoptedResult parent, const ASTNode *ast, const XMLCh *uri, const XMLCh *name);

  virtual Item::Ptr next(DynamicContext *context);

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const;
  virtual void getInScopeVariables(VarNames &variables) const;

private:
  Result parent_;
  const ASTNode *ast_;
  const XMLCh *uri_;
  const XMLCh *name_;
  Result result_;
  Item::Ptr item_;
  const VariableStore *scope_;
};

#endif
