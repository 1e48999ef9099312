// XQDOMConstructor: the base of the node constructors (element, attribute,
// namespace, text, comment, processing instruction, document). A
// constructor writes its node as events (generateEvents); its lazy result
// builds the node from those events with the context's sequence builder.
//
// The accessors below give the passes one view of every constructor: a
// name, attributes, children and a value, each null where the kind has
// none.
#ifndef VINTREL_AST_XQDOMCONSTRUCTOR_HPP
#define VINTREL_AST_XQDOMCONSTRUCTOR_HPP

#include <atomic>
#include <optional>

#include <xercesc/framework/XMLBuffer.hpp>

#include "ast/ASTNodeImpl.hpp"

struct ErrorSite;
enum class VintrelError;

class QueryPathNode;

class XQDOMConstructor : public ASTNodeImpl
{
public:
  XQDOMConstructor(XPath2MemoryManager *memMgr);

  // The nodes built from the constructor's events, when first pulled.
  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  // The same nodes built at once, without the lazy result around them.
  Result construct(DynamicContext *context) const;
  // The node of an element constructor built at once, without a result,
  // where its events go straight into its document; null otherwise, when
  // construct() builds it.
  Item::Ptr constructElement(DynamicContext *context) const;

  // One of the Node kind strings.
  virtual const XMLCh *getNodeType() const = 0;
  virtual ASTNode *getName() const { return 0; }
  virtual const VectorOfASTNode *getAttributes() const { return 0; }
  virtual const VectorOfASTNode *getChildren() const { return 0; }
  virtual ASTNode *getValue() const { return 0; }
  virtual void setName(ASTNode *) {}
  virtual void setValue(ASTNode *) {}

  const QueryPathNode *getQueryPathTree() const { return queryPathTree_; }
  void setQueryPathTree(const QueryPathNode *tree)
  {
    queryPathTree_ = tree;
    passesWhole_.store(UNKNOWN, std::memory_order_relaxed);
  }
  // Whether the tree passes the whole element it is matched against. The
  // tree is finished when the query is, so that the first evaluation
  // answers for every later one (of any thread: they find the same).
  bool treePassesWholeElement() const;

  // Appends the string values of the expression's items, separated by
  // single blanks; answers whether there was an item.
  static bool getStringValue(const ASTNode *expr, xercesc::XMLBuffer &value, DynamicContext *context);
  // The same for each expression in turn, with nothing between them.
  static bool getStringValue(const VectorOfASTNode *exprs, xercesc::XMLBuffer &value, DynamicContext *context);
  // The string getStringValue(exprs) gives. The string of a sole item is
  // answered where it is, `holder` keeping its item; any other is joined in
  // `joined`, made for it.
  static const XMLCh *stringValue(const VectorOfASTNode *exprs, std::optional<xercesc::XMLBuffer> &joined,
                                  Item::Ptr &holder, DynamicContext *context);

protected:
  // Events name no prefix or namespace with a null string.
  static const XMLCh *nullIfEmpty(const XMLCh *s) { return s == 0 || *s == 0 ? 0 : s; }
  // A constructor's expanded name, prefix and URI null when empty.
  struct ConstructedName {
    const XMLCh *prefix, *uri, *localName;
  };
  // The name `name` evaluates to: a QName literal's own strings, without an
  // item; any other name's QName item, which `holder` keeps.
  static ConstructedName evaluateName(const ASTNode *name, Item::Ptr &holder, DynamicContext *context);
  // `expr` atomised, at this constructor's location, and resolved.
  ASTNode *resolveAtomized(ASTNode *expr, StaticContext *context) const;
  // Adds an operand's analysis in static typing; an updating operand
  // raises `updating` at `site`.
  void addOperand(const ASTNode *operand, const ErrorSite &site, VintrelError updating);
  // The end of every constructor's typing: one node of `type`, creative,
  // with every property but the context-node one.
  void setConstructedType(const StaticType &type);

private:
  const QueryPathNode *queryPathTree_;
  enum { UNKNOWN = -1 };
  mutable std::atomic<signed char> passesWhole_;
};

#endif
