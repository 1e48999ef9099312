// QueryPathTreeGenerator: the document-projection analysis, the last pass of
// the optimiser chain. It walks the optimised tree once, changing nothing,
// and works out which parts of each input document the query can reach.
// For every document source (fn:doc, fn:collection, document(),
// parse-xml, parse-json and the node constructors) it builds a projection
// tree of QueryPathNode objects and attaches its root to the source; the
// document loaders then drop what the tree does not cover
// (events/QueryPathTreeFilter.hpp). Sources whose URIs key one entry of
// the URI resolvers' document caches share one tree.
//
// The walk is abstract evaluation: every visit of an expression pushes one
// PathResult, the tree nodes whose document nodes the expression's items
// can be, and returns the node it was given. Variables (and the context
// item, under the name "::dot") are bound to path results in scopes that
// mirror the query's own.
//
// Projection is switched off for the whole query (the context's projection
// flag) when it cannot be sound: a source URI that is not constant, a
// dynamic function call, XSLT templates, or an expression kind this pass
// does not know. The trees are still built and attached then.
//
// Trees and node tests live in the context's memory manager, as long as
// the query; the generator frees none of them.
#ifndef VINTREL_OPTIMIZER_QUERYPATHTREEGENERATOR_HPP
#define VINTREL_OPTIMIZER_QUERYPATHTREEGENERATOR_HPP

#include <map>
#include <set>
#include <vector>

#include "context/VariableStoreTemplate.hpp"
#include "memory/VintrelAllocator.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "ast/ASTVisitor.hpp"
#include "events/QueryPathNode.hpp"

class DynamicContext;
class NodeTest;
class XPath2MemoryManager;

class QueryPathTreeGenerator : public ASTVisitor
{
public:
  // The abstract value of an expression: tree nodes (borrowed, possibly
  // repeated) whose document nodes its items can be.
  class PathResult
  {
  public:
    typedef std::vector<QueryPathNode *, VintrelAllocator<QueryPathNode *> > QueryPathNodes;

    void join(const PathResult &o) { join(o.paths); }
    void join(const QueryPathNodes &o) { paths.insert(paths.end(), o.begin(), o.end()); }
    void join(QueryPathNode *node) { paths.push_back(node); }

    // The values of these nodes are needed: all their descendant nodes.
    void markSubtreeValue() const;
    // These nodes are needed whole, attributes of descendants included.
    void markSubtreeResult() const;
    // The whole document of every path is needed.
    void markRoot() const;

    QueryPathNodes paths;
  };

  // Borrows `context`; adopts `parent`.
  QueryPathTreeGenerator(DynamicContext *context, Optimizer *parent = 0);
  virtual ~QueryPathTreeGenerator();

protected:
  typedef VariableStoreTemplate<PathResult> VariableStore;

  virtual QueryPathNode *createQueryPathNode(const NodeTest *nodeTest, QueryPathNode::Type type);
  virtual NodeTest *createNodeTest(const XMLCh *nodeType, const XMLCh *uri = 0, const XMLCh *name = 0);
  // Adds the root, every descendant and every attribute of a document that
  // belongs to no source.
  void createAnyNodeResult(PathResult &result);

  virtual void resetInternal();

  void push(const PathResult &result) { results_.push_back(result); }
  PathResult pop();
  // Visits `item` and answers the result it pushed. A visit that pushed
  // nothing (or more than one result) switches projection off and counts
  // as any node.
  PathResult generate(ASTNode *item);
  // Generates `item` (when not null) for the paths it navigates and drops
  // its result.
  void discard(ASTNode *item);

  const PathResult &getCurrentContext() const;
  void setCurrentContext(const PathResult &value);
  void setVariable(const XMLCh *uri, const XMLCh *name, const PathResult &value);

  // One axis step `step` (a node outside every tree holding the step's test
  // and type) applied to the path `target`, adding to `result`.
  void generateBuiltInStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);
  void generateParentStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);
  void generateSelfStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);
  void generateAncestorStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);
  void generateAncestorOrSelfStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);
  void generateFollowingStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);
  void generatePrecedingStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);
  void generateSiblingStep(QueryPathNode *target, QueryPathNode &step, PathResult &result);

  // The paths of copies of `paths`' nodes, as nodes of a new document;
  // `paths` are needed whole.
  PathResult copyNodes(const PathResult &paths);

  virtual ASTNode *optimize(ASTNode *item);
  virtual void optimizeQuery(XQQuery *query);
  virtual ASTNode *optimizeUnknown(ASTNode *item);
  virtual XQUserFunction *optimizeFunctionDef(XQUserFunction *item);

#define VINTREL_GENERATOR_BUILT(value, E, Name, Class, Header) virtual ASTNode *optimize##Name(Class *item);
#define VINTREL_GENERATOR_PENDING(value, E, Name) virtual ASTNode *optimize##Name(ASTNode *item);
  VINTREL_AST_KINDS(VINTREL_GENERATOR_BUILT, VINTREL_GENERATOR_PENDING)
#undef VINTREL_GENERATOR_BUILT
#undef VINTREL_GENERATOR_PENDING

  virtual TupleNode *optimizeContextTuple(ContextTuple *item);
  virtual TupleNode *optimizeForTuple(ForTuple *item);
  virtual TupleNode *optimizeLetTuple(LetTuple *item);
  virtual TupleNode *optimizeWhereTuple(WhereTuple *item);
  virtual TupleNode *optimizeOrderByTuple(OrderByTuple *item);
  virtual TupleNode *optimizeTupleDebugHook(TupleDebugHook *item);

private:
  enum SourceKind { DOC_SOURCE, DOCUMENT_SOURCE, COLLECTION_SOURCE };

  // The document cache key of a constant source argument, interned, or
  // null; `defaultCollection` is set when the argument is the empty
  // sequence.
  const XMLCh *constantSourceURI(const ASTNode *arg, SourceKind kind, bool &defaultCollection);
  // The shared or fresh root of a doc, document() or collection call.
  QueryPathNode *documentRoot(const VectorOfASTNode &args, SourceKind kind, bool forceOff);
  // A document source call: its existing tree, or the tree made and
  // attached now.
  template <class Source> PathResult sourceResult(Source *item, SourceKind kind, bool forceOff);
  template <class Source> PathResult parsedResult(Source *item, QueryPathNode::Type type, const XMLCh *kind);
  PathResult builtInFunction(XQFunction *item);
  // The lang and base-uri rule: the attribute {XML namespace}`name` of the
  // nodes' element ancestors-or-self, by value.
  void markInheritedAttribute(const PathResult &nodes, const XMLCh *name);
  // Replaces whatever the base walk of a kind pushed since `mark` by the
  // last of it (empty when it pushed nothing).
  void keepLast(size_t mark);
  void markArguments(const VectorOfASTNode &args);
  void walkItemInstance(ASTNode *instance);

  XPath2MemoryManager *mm_;
  DynamicContext *context_;
  std::set<const ASTNode *> activeBodies_;
  XPath2MemoryManagerImpl varMemMgr_;
  VariableStore varStore_;
  std::vector<PathResult> results_;
  std::map<const XMLCh *, QueryPathNode *> roots_;
};

#endif
