// XQDocumentOrder: puts the nodes of its expression into document order
// without duplicates (ordered mode), or only removes duplicates and keeps
// the arrival order (unordered mode). Paths and the set operators wrap
// themselves in it; at static typing it removes itself where the
// expression's properties already prove the order or no node can come.
#ifndef VINTREL_AST_XQDOCUMENTORDER_HPP
#define VINTREL_AST_XQDOCUMENTORDER_HPP

#include <set>
#include <string>
#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "items/Node.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"

class XQDocumentOrder : public ASTNodeImpl
{
public:
  // Adopts `expr`.
  XQDocumentOrder(ASTNode *expr, XPath2MemoryManager *memMgr);
  XQDocumentOrder(ASTNode *expr, bool unordered, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  bool getUnordered() const { return unordered_; }

private:
  ASTNode *expr_;
  bool unordered_;
};

// Reads the whole input at the first request and yields it sorted (as it
// comes, when it says it gives its nodes once each in document order).
class DocumentOrderResult : public LazySequenceResult
{
public:
  // Takes over `input`.
  DocumentOrderResult(const LocationInfo *location, const Result &input, DynamicContext *context);

  virtual void getResult(Sequence &toFill, DynamicContext *context) const;

  std::string asString(DynamicContext *context, int indent) const;

private:
  mutable Result input_;
};

// Yields each node the first time it arrives; atomic values pass. Nodes
// that arrive after every node before them (as a path's mostly do) are
// kept in a vector in arrival order, so that each costs one comparison;
// only the others go into a search tree. An input that says it gives its
// nodes once each, in document order (ResultImpl::distinctInOrder),
// passes through unread.
class UniqueNodesResult : public ResultImpl
{
public:
  // Takes over `input`; node identity is compared in `context`.
  UniqueNodesResult(const XQDocumentOrder *wrapper, const Result &input, DynamicContext *context);

  virtual Item::Ptr next(DynamicContext *context);
  // An input that gives its nodes once each is counted by itself.
  virtual long long count(DynamicContext *context);

  std::string asString(DynamicContext *context, int indent) const;

private:
  struct UniqueLess
  {
    const DynamicContext *context;
    bool operator()(const Node::Ptr &a, const Node::Ptr &b) const { return a->uniqueLessThan(b, context); }
  };

  // Whether `node` has not come before; remembers it.
  bool firstArrival(const Node::Ptr &node);

  Result input_;
  // 0 before the first item, 1 for nodes, 2 for atomic values, 3 for an
  // input of distinct nodes.
  int state_;
  // The nodes that came after every node before them, ascending.
  std::vector<Node::Ptr> ascending_;
  // The other nodes.
  std::set<Node::Ptr, UniqueLess> seen_;
};

#endif
