// XQFunctionRef: a named function reference (name#arity). Static resolution
// builds the call of that function over the placeholder parameters;
// evaluation makes a function item over that call.
#ifndef VINTREL_AST_XQFUNCTIONREF_HPP
#define VINTREL_AST_XQFUNCTIONREF_HPP

#include "ast/ASTNodeImpl.hpp"

class XQFunctionRef : public ASTNodeImpl
{
public:
  // The name as written.
  XQFunctionRef(const XMLCh *qname, unsigned int numArgs, XPath2MemoryManager *memMgr);
  // An already resolved reference (no prefix); adopts `instance`.
  XQFunctionRef(const XMLCh *uri, const XMLCh *name, unsigned int numArgs, ASTNode *instance,
                XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const XMLCh *getQName() const { return qname_; }
  const XMLCh *getURI() const { return uri_; }
  const XMLCh *getName() const { return name_; }
  unsigned int getNumArgs() const { return numArgs_; }
  ASTNode *getInstance() const { return instance_; }
  void setInstance(ASTNode *instance) { instance_ = instance; }

private:
  const XMLCh *qname_;
  const XMLCh *prefix_;
  const XMLCh *uri_;
  const XMLCh *name_;
  unsigned int numArgs_;
  ASTNode *instance_;
};

#endif
