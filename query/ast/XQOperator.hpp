// XQOperator: the base of every operator node. It keeps the operator's name
// and its operands, left to right. The name is the operator class's own
// static string; callers identify an operator by comparing that pointer,
// never the text.
#ifndef VINTREL_AST_XQOPERATOR_HPP
#define VINTREL_AST_XQOPERATOR_HPP

#include "ast/ASTNodeImpl.hpp"

class XQOperator : public ASTNodeImpl
{
public:
  // Copies the vector (the operands are adopted); keeps the `opName` pointer.
  XQOperator(const XMLCh *opName, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  void addArgument(ASTNode *arg) { args_.push_back(arg); }
  ASTNode *getArgument(unsigned int index) const;
  // The old operand is not released.
  void setArgument(unsigned int index, ASTNode *arg);
  void removeArgument(unsigned int index);
  unsigned int getNumArgs() const { return static_cast<unsigned int>(args_.size()); }
  const VectorOfASTNode &getArguments() const { return args_; }

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual const XMLCh *getOperatorName() const { return opName_; }

  // A new node of this operator's class with this node's fields over the
  // same operands, in the given memory manager (the tree copier then replaces the operands
  // by their copies); null for a class that cannot be copied.
  virtual XQOperator *rebuild(XPath2MemoryManager *) const { return 0; }

protected:
  VectorOfASTNode args_;
  const XMLCh *opName_;
};

#endif
