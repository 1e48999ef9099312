// QueryPathTreeGenerator: the walk protocol, path results, axis steps, the
// visits of every expression and clause kind, and the document sources
// that the projection trees are attached to.
#include "optimizer/QueryPathTreeGenerator.hpp"

#include <algorithm>
#include <string>

#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUri.hpp>

#include "ast/XQStep.hpp"
#include "context/StaticAnalysis.hpp"
#include "ast/XQGlobalVariable.hpp"
#include "axis/NodeTest.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "functions/FunctionBaseURI.hpp"
#include "ast/FunctionCardinality.hpp"
#include "functions/FunctionData.hpp"
#include "functions/FunctionDeepEqual.hpp"
#include "functions/FunctionDoc.hpp"
#include "functions/FunctionId.hpp"
#include "functions/FunctionLang.hpp"
#include "functions/FunctionNormalizeSpace.hpp"
#include "ast/FunctionNumber.hpp"
#include "functions/FunctionParseJSON.hpp"
#include "functions/FunctionParseXML.hpp"
#include "functions/FunctionRoot.hpp"
#include "functions/FunctionSequenceEditing.hpp"
#include "ast/FunctionString.hpp"
#include "functions/FunctionStringLength.hpp"
#include "functions/FunctionTrace.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTSelection.hpp"
#include "ast/VintrelFunction.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "operators/Except.hpp"
#include "operators/Intersect.hpp"
#include "operators/Union.hpp"
#include "schema/DocumentResolution.hpp"
#include "simple-api/XQQuery.hpp"
#include "functions/FunctionPut.hpp"
// Generated from the kind table: every built class, complete.
#include "optimizer/ExpressionKinds.hpp"

// Walks a query's expression tree and works out which parts of its source documents it can reach,
// as trees of QueryPathNode. A visit of an expression pushes one PathResult, the paths its value
// may come from, and generate pops it for the parent visit. Variables and the focus live in
// varStore_ as PathResults, so steps grow the trees of whatever they are bound to. Document calls,
// parse calls and constructors own the trees; documentRoot shares one between calls with the same
// key. Where the reachable nodes can't be known, a visit marks whole documents or switches
// projection off.
XERCES_CPP_NAMESPACE_USE

namespace {

// The variable that stands for the context item.
const XMLCh DOT[] = u"::dot";

// Decides what a value without an expression stands for: any node if its static type admits nodes,
// otherwise an empty result.
bool mayContainNodes(const StaticAnalysis &src)
{
  return src.getStaticType().containsType(StaticType::NODE_TYPE);
}

} // namespace

// ------------------------------------------------------------ PathResult

void QueryPathTreeGenerator::PathResult::markSubtreeValue() const
{
  for(QueryPathNode *path : paths) path->markSubtreeValue();
}

void QueryPathTreeGenerator::PathResult::markSubtreeResult() const
{
  for(QueryPathNode *path : paths) path->markSubtreeResult();
}

void QueryPathTreeGenerator::PathResult::markRoot() const
{
  // Climbs to the root before marking, so everything in the path's tree is kept, not just what
  // lies below the path.
  for(QueryPathNode *path : paths) path->getRoot()->markSubtreeResult();
}

// ------------------------------------------------------------ generator

QueryPathTreeGenerator::QueryPathTreeGenerator(DynamicContext *context, Optimizer *parent)
  : ASTVisitor(parent), mm_(context->getMemoryManager()), context_(context), varStore_(&varMemMgr_)
{
  // Binds the focus before the first visit; getCurrentContext dereferences that entry without a
  // test.
  resetInternal();
}

QueryPathTreeGenerator::~QueryPathTreeGenerator()
{
  // Emptied here while varMemMgr_, which the store was built on, is still alive.
  varStore_.clear();
}

QueryPathNode *QueryPathTreeGenerator::createQueryPathNode(const NodeTest *nodeTest, QueryPathNode::Type type)
{
  return new(mm_) QueryPathNode(nodeTest, type, mm_);
}

NodeTest *QueryPathTreeGenerator::createNodeTest(const XMLCh *nodeType, const XMLCh *uri, const XMLCh *name)
{
  return new(mm_) NodeTest(nodeType, uri, name);
}

void QueryPathTreeGenerator::createAnyNodeResult(PathResult &result)
{
  // Three paths stand for a node of unknown origin: a document, anything below it, and an
  // attribute of such a descendant. The attribute needs its own path because steps treat attribute
  // targets differently. The tree is new on each call and belongs to no document source, so marks
  // on it don't reach one.
  QueryPathNode *root = createQueryPathNode(createNodeTest(Node::document_string), QueryPathNode::ROOT);
  result.join(root);
  QueryPathNode *descendant = root->appendChild(createQueryPathNode(createNodeTest(0), QueryPathNode::DESCENDANT));
  result.join(descendant);
  result.join(
    descendant->appendChild(createQueryPathNode(createNodeTest(Node::attribute_string), QueryPathNode::ATTRIBUTE)));
}

void QueryPathTreeGenerator::resetInternal()
{
  // The context item of a query is unknown at this point, so it starts as any node. It is declared
  // globally to stay visible beneath the scopes that later visits open and close.
  varStore_.clear();
  PathResult any;
  createAnyNodeResult(any);
  varStore_.setGlobalVar(DOT, DOT, any);
}

QueryPathTreeGenerator::PathResult QueryPathTreeGenerator::pop()
{
  // The stack must not be empty; generate checks the size before it calls this.
  PathResult result = results_.back();
  results_.pop_back();
  return result;
}

QueryPathTreeGenerator::PathResult QueryPathTreeGenerator::generate(ASTNode *item)
{
  // The protocol is one push per visit. With 2 results on the stack before the visit there must be
  // 3 after it; on any other count the stack is put back to 2 and the caller gets an any-node
  // result instead.
  const size_t mark = results_.size();
  optimize(item);
  if(results_.size() != mark + 1) {
    // A visit that broke the protocol: nothing it reached can be trusted.
    context_->setProjection(false);
    results_.resize(mark);
    PathResult any;
    createAnyNodeResult(any);
    return any;
  }
  return pop();
}

void QueryPathTreeGenerator::discard(ASTNode *item)
{
  // The result is dropped but the walk still matters: it adds the steps of the expression to the
  // trees and gives document calls their trees. A null item is allowed, which lets callers pass
  // optional children unchecked.
  if(item != 0) generate(item);
}

void QueryPathTreeGenerator::keepLast(size_t mark)
{
  // Restores the one-push rule after a walk that pushed one result per child. With a mark of 3 and
  // two pushes the size is 5; the fifth result is saved, the stack cut to 3 and the saved one
  // pushed, giving 4. If nothing was pushed, an empty result goes on.
  PathResult last;
  if(results_.size() > mark) last = results_.back();
  results_.resize(mark);
  push(last);
}

void QueryPathTreeGenerator::markArguments(const VectorOfASTNode &args)
{
  // For arguments that may be copied or read in full, so their subtrees are kept with attributes.
  for(ASTNode *arg : args) generate(arg).markSubtreeResult();
}

const QueryPathTreeGenerator::PathResult &QueryPathTreeGenerator::getCurrentContext() const
{
  // Relies on the global entry made by resetInternal. The reference points into the store, so copy
  // it before walking anything that may change scopes.
  return varStore_.getVar(DOT, DOT)->getValue();
}

void QueryPathTreeGenerator::setCurrentContext(const PathResult &value)
{
  // Callers open a scope first, so that removing it brings back the focus of the surrounding
  // expression.
  varStore_.declareVar(DOT, DOT, value);
}

void QueryPathTreeGenerator::setVariable(const XMLCh *uri, const XMLCh *name, const PathResult &value)
{
  varStore_.declareVar(uri, name, value);
}

ASTNode *QueryPathTreeGenerator::optimize(ASTNode *item)
{
  return ASTVisitor::optimize(item);
}

// A kind outside the table: its children and value are unknown, so no
// tree can be trusted.
ASTNode *QueryPathTreeGenerator::optimizeUnknown(ASTNode *item)
{
  context_->setProjection(false);
  PathResult any;
  createAnyNodeResult(any);
  push(any);
  return item;
}

void QueryPathTreeGenerator::optimizeQuery(XQQuery *query)
{
  // Imported modules come first, then variables in their order, then functions, then the body.
  // Each stage thus finds the global variables it refers to already bound, instead of falling back
  // to the any-node result in optimizeVariable.
  for(XQQuery *module : query->getImportedModules()) optimizeQuery(module);
  for(XQGlobalVariable *var : query->getVariables()) {
    // A variable without an expression gets its value from outside: any node if its type allows
    // nodes, else no paths at all.
    PathResult value;
    if(var->getVariableExpr() != 0) value = generate(const_cast<ASTNode *>(var->getVariableExpr()));
    else if(mayContainNodes(var->getStaticAnalysis())) createAnyNodeResult(value);
    varStore_.setGlobalVar(var->getVariableURI(), var->getVariableLocalName(), value);
  }
  for(XQUserFunction *func : query->getFunctions()) optimizeFunctionDef(func);
  // The query's result items are needed whole.
  if(query->getQueryBody() != 0) generate(const_cast<ASTNode *>(query->getQueryBody())).markSubtreeResult();
}

// ------------------------------------------------------------ axis steps

void QueryPathTreeGenerator::generateBuiltInStep(QueryPathNode *target, QueryPathNode &step, PathResult &result)
{
  // Attribute targets have nothing below them and give no path. The result joins what appendChild
  // returns, not the node passed in, because an equal step may already be there: a/b and a/c from
  // one target share a single a node with two children.
  switch(target->getType()) {
  case QueryPathNode::CHILD:
  case QueryPathNode::DESCENDANT:
  case QueryPathNode::ROOT:
    result.join(target->appendChild(createQueryPathNode(step.getNodeTest(), step.getType())));
    break;
  default: break;
  }
}

void QueryPathTreeGenerator::generateSelfStep(QueryPathNode *target, QueryPathNode &step, PathResult &result)
{
  // When the step covers the target, as self::* does for a child b, the target is the answer. When
  // the step is narrower, as self::b is for a child *, a new b is put beside the target with the
  // target's type. Tests where neither covers the other can't match, and a target without a parent
  // has no place for a narrower sibling.
  if(target->isSubsetOf(&step)) result.join(target);
  else if(step.isSubsetOf(target) && target->getParent() != 0)
    result.join(target->getParent()->appendChild(createQueryPathNode(step.getNodeTest(), target->getType())));
}

void QueryPathTreeGenerator::generateParentStep(QueryPathNode *target, QueryPathNode &step, PathResult &result)
{
  // Nothing is known above a tree's top node, so the step ends there.
  QueryPathNode *parent = target->getParent();
  if(parent == 0) return;
  switch(target->getType()) {
  case QueryPathNode::ATTRIBUTE:
  // Here the parent in the tree is also the parent in the document, so the step reduces to a self
  // test on it.
  case QueryPathNode::CHILD: generateSelfStep(parent, step, result); break;
  case QueryPathNode::DESCENDANT:
    // A descendant may sit directly under the tree parent or any number of levels down. Its real
    // parent is therefore either the tree parent itself, if the test fits, or some other
    // descendant of it, and both are joined.
    if(parent->isSubsetOf(&step)) result.join(parent);
    result.join(parent->appendChild(createQueryPathNode(step.getNodeTest(), QueryPathNode::DESCENDANT)));
    break;
  default: break;
  }
}

void QueryPathTreeGenerator::generateAncestorStep(QueryPathNode *target, QueryPathNode &step, PathResult &result)
{
  // Up the chain of parents; each level adds its own match.
  for(QueryPathNode *t = target; t->getParent() != 0; t = t->getParent()) {
    // For a target c in root/a/b/c the loop takes parent steps from c, b and a, which test b, a
    // and root. The nodes added on the way hang beside the chain, so the parent links being
    // climbed stay as they are.
    if(t->getType() == QueryPathNode::ATTRIBUTE || t->getType() == QueryPathNode::CHILD ||
       t->getType() == QueryPathNode::DESCENDANT)
      generateParentStep(t, step, result);
    else
      return;
  }
}

void QueryPathTreeGenerator::generateAncestorOrSelfStep(QueryPathNode *target, QueryPathNode &step,
                                                        PathResult &result)
{
  // The self part comes on top of the ancestors, for instance for an element that itself carries
  // the inherited attribute in markInheritedAttribute.
  generateSelfStep(target, step, result);
  generateAncestorStep(target, step, result);
}

void QueryPathTreeGenerator::generateFollowingStep(QueryPathNode *target, QueryPathNode &step, PathResult &result)
{
  // The trees hold no document order, so following nodes are taken as any matching descendant of
  // the root: too many rather than too few.
  result.join(
    target->getRoot()->appendChild(createQueryPathNode(step.getNodeTest(), QueryPathNode::DESCENDANT)));
}

void QueryPathTreeGenerator::generatePrecedingStep(QueryPathNode *target, QueryPathNode &step, PathResult &result)
{
  // As with following nodes, order is unknown and the whole document below the root is taken. The
  // root itself is added when the test admits it.
  QueryPathNode *root = target->getRoot();
  if(root->isSubsetOf(&step)) result.join(root);
  result.join(root->appendChild(createQueryPathNode(step.getNodeTest(), QueryPathNode::DESCENDANT)));
}

void QueryPathTreeGenerator::generateSiblingStep(QueryPathNode *target, QueryPathNode &step, PathResult &result)
{
  // Siblings hang under the same parent with the target's type. For a DESCENDANT target that
  // leaves their depth open too, as it must be. Roots and attributes have no siblings.
  if(target->getParent() == 0) return;
  if(target->getType() != QueryPathNode::CHILD && target->getType() != QueryPathNode::DESCENDANT) return;
  result.join(target->getParent()->appendChild(createQueryPathNode(step.getNodeTest(), target->getType())));
}

ASTNode *QueryPathTreeGenerator::optimizeStep(XQStep *item)
{
  // Only the attribute, child and descendant rules read the step's type;
  // the rules of the other axes read its node test alone, so they get a
  // valid placeholder (the step node is never stored in a tree).
  QueryPathNode::Type type = QueryPathNode::CHILD;
  switch(item->getAxis()) {
  case XQStep::ATTRIBUTE: type = QueryPathNode::ATTRIBUTE; break;
  case XQStep::CHILD: type = QueryPathNode::CHILD; break;
  case XQStep::DESCENDANT:
  case XQStep::DESCENDANT_OR_SELF: type = QueryPathNode::DESCENDANT; break;
  default: break;
  }
  // This node lives on the stack and just carries the test and type; the rules create separate
  // nodes from it with createQueryPathNode.
  QueryPathNode step(item->getNodeTest(), type, mm_);

  PathResult result;
  // Copied because getCurrentContext returns a reference into the variable store. An empty focus
  // leads to an empty result.
  const PathResult context = getCurrentContext();
  for(QueryPathNode *target : context.paths) {
    switch(item->getAxis()) {
    case XQStep::ANCESTOR: generateAncestorStep(target, step, result); break;
    case XQStep::ANCESTOR_OR_SELF: generateAncestorOrSelfStep(target, step, result); break;
    case XQStep::ATTRIBUTE:
    case XQStep::CHILD:
    case XQStep::DESCENDANT: generateBuiltInStep(target, step, result); break;
    case XQStep::DESCENDANT_OR_SELF:
      // From a context a, descendant-or-self::node() yields a itself through the self rule and a
      // DESCENDANT below it through the other.
      generateSelfStep(target, step, result);
      generateBuiltInStep(target, step, result);
      break;
    case XQStep::FOLLOWING: generateFollowingStep(target, step, result); break;
    case XQStep::FOLLOWING_SIBLING:
    case XQStep::PRECEDING_SIBLING: generateSiblingStep(target, step, result); break;
    // Namespace nodes have no counterpart in the trees, so this axis adds no path.
    case XQStep::NAMESPACE: break;
    case XQStep::PARENT: generateParentStep(target, step, result); break;
    case XQStep::PRECEDING: generatePrecedingStep(target, step, result); break;
    case XQStep::SELF: generateSelfStep(target, step, result); break;
    }
  }
  push(result);
  return item;
}

// ------------------------------------------------------------ paths, focus

ASTNode *QueryPathTreeGenerator::optimizeNav(XQNav *item)
{
  // The first step runs in the surrounding focus and needs no scope. Each later step gets a scope
  // whose focus is the result before it: in a/b/c, b is walked with focus a and c with focus b.
  // The value of the whole path is that of its last step; the earlier nodes stay in the tree as
  // its parents.
  PathResult result = getCurrentContext();
  bool first = true;
  for(XQNav::StepInfo &step : item->getSteps()) {
    if(first) {
      result = generate(step.step);
      first = false;
      continue;
    }
    varStore_.addLogicalBlockScope();
    setCurrentContext(result);
    result = generate(step.step);
    varStore_.removeScope();
  }
  push(result);
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizePredicate(XQPredicate *item)
{
  // The predicate is walked with the filtered items as focus, so that what it reads is added below
  // them. Its outcome isn't modelled: a[b] gives the paths of a, and b merely becomes a child of a
  // in the tree.
  PathResult result = generate(item->getExpression());
  varStore_.addLogicalBlockScope();
  setCurrentContext(result);
  discard(item->getPredicate());
  varStore_.removeScope();
  push(result);
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeMap(XQMap *item)
{
  PathResult first = generate(item->getArg1());
  varStore_.addLogicalBlockScope();
  // A named map binds its items to the variable and leaves the focus alone; without a name the
  // items become the focus. The second argument must be walked before the scope is removed.
  if(item->getName() != 0) setVariable(item->getURI(), item->getName(), first);
  else setCurrentContext(first);
  PathResult result = generate(item->getArg2());
  varStore_.removeScope();
  push(result);
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeContextItem(XQContextItem *item)
{
  push(getCurrentContext());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeVariable(XQVariable *item)
{
  VarHashEntry<PathResult> *entry = varStore_.getVar(item->getURI(), item->getName());
  if(entry != 0) {
    // The copied result holds the same node pointers as the binding, so steps and marks made
    // through one reference land in the tree all references share.
    push(entry->getValue());
    return item;
  }
  // Declared globally so that every later reference shares one result.
  PathResult any;
  createAnyNodeResult(any);
  varStore_.setGlobalVar(item->getURI(), item->getName(), any);
  push(any);
  return item;
}

// ------------------------------------------------------------ FLWOR

ASTNode *QueryPathTreeGenerator::optimizeReturn(XQReturn *item)
{
  // The scope opens before the clauses are walked, since for and let clauses declare their
  // variables in it, and it closes after the return expression has used them.
  varStore_.addLogicalBlockScope();
  optimizeTupleNode(item->getParent());
  PathResult result = generate(item->getExpression());
  varStore_.removeScope();
  push(result);
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeQuantified(XQQuantified *item)
{
  varStore_.addLogicalBlockScope();
  optimizeTupleNode(item->getParent());
  // The value is a boolean, so no paths come out, but the nodes the condition tests have to be in
  // the trees.
  discard(item->getExpression());
  varStore_.removeScope();
  push(PathResult());
  return item;
}

TupleNode *QueryPathTreeGenerator::optimizeContextTuple(ContextTuple *item)
{
  // The start of every clause chain: the other clause visits go to their parent first, and that
  // recursion ends here.
  return item;
}

TupleNode *QueryPathTreeGenerator::optimizeForTuple(ForTuple *item)
{
  // The earlier clauses are walked first so that their variables are bound. In "for $a in /x for
  // $b in $a/y", the parent binds $a to the path of x, and y is then added beneath it. The let,
  // where and order by visits depend on the same order.
  optimizeTupleNode(item->getParent());
  PathResult value = generate(item->getExpression());
  if(item->getVarName() != 0) setVariable(item->getVarURI(), item->getVarName(), value);
  // The position is a number and reaches no nodes, yet it must be bound: an unknown variable would
  // be taken as any node.
  if(item->getPosName() != 0) setVariable(item->getPosURI(), item->getPosName(), PathResult());
  return item;
}

TupleNode *QueryPathTreeGenerator::optimizeLetTuple(LetTuple *item)
{
  optimizeTupleNode(item->getParent());
  PathResult value = generate(item->getExpression());
  if(item->getVarName() != 0) setVariable(item->getVarURI(), item->getVarName(), value);
  return item;
}

TupleNode *QueryPathTreeGenerator::optimizeWhereTuple(WhereTuple *item)
{
  optimizeTupleNode(item->getParent());
  discard(item->getExpression());
  return item;
}

TupleNode *QueryPathTreeGenerator::optimizeOrderByTuple(OrderByTuple *item)
{
  optimizeTupleNode(item->getParent());
  discard(item->getExpression());
  return item;
}

TupleNode *QueryPathTreeGenerator::optimizeTupleDebugHook(TupleDebugHook *item)
{
  optimizeTupleNode(item->getParent());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeTypeswitch(XQTypeswitch *item)
{
  // The operand is walked once and its paths are shared by the branches. Which branch will run
  // isn't known, so the result is the union of all of them.
  const PathResult operand = generate(item->getExpression());
  PathResult result;
  auto generateCase = [&](const XQTypeswitch::Case *c) {
    const bool binds = c->isVariableUsed();
    // A scope is opened for a used variable alone; the same flag decides about removing it, which
    // keeps the two calls paired.
    if(binds) {
      varStore_.addLogicalBlockScope();
      setVariable(c->getURI(), c->getName(), operand);
    }
    result.join(generate(c->getExpression()));
    if(binds) varStore_.removeScope();
  };
  if(item->getCases() != 0) {
    for(const XQTypeswitch::Case *c : *item->getCases()) generateCase(c);
  }
  if(item->getDefaultCase() != 0) generateCase(item->getDefaultCase());
  push(result);
  return item;
}

// ------------------------------------------------------------ other kinds

ASTNode *QueryPathTreeGenerator::optimizeLiteral(XQLiteral *item)
{
  // No nodes come from a literal, but the empty push can't be dropped: generate would take its
  // absence for a broken visit and switch projection off. The other literal visits follow the same
  // rule.
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeNumericLiteral(XQNumericLiteral *item)
{
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeQNameLiteral(XQQNameLiteral *item)
{
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeDirectName(XQDirectName *item)
{
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeSequence(XQSequence *item)
{
  PathResult result;
  for(ASTNode *child : item->getChildren()) result.join(generate(child));
  push(result);
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeIf(XQIf *item)
{
  // The test contributes steps to the trees but no items to the value; either branch may supply
  // those.
  discard(item->getTest());
  PathResult result = generate(item->getWhenTrue());
  result.join(generate(item->getWhenFalse()));
  push(result);
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeOperator(XQOperator *item)
{
  const XMLCh *name = item->getOperatorName();
  PathResult result;
  bool first = true;
  for(ASTNode *arg : item->getArguments()) {
    // Names are compared as pointers, so the operator must carry the very static name. Operands
    // whose nodes can appear in the value are joined: all of them for union and intersect, the
    // first alone for except. In "a except b" the paths of b are still walked, since its nodes
    // must be there to be compared. Other operators yield no nodes.
    if(name == Union::name || name == Intersect::name || (name == Except::name && first))
      result.join(generate(arg));
    else
      discard(arg);
    first = false;
  }
  push(result);
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeAtomize(XQAtomize *item)
{
  // Atomizing reads the content of a node, so its descendants are kept; what comes out are atomic
  // values without paths.
  generate(item->getExpression()).markSubtreeValue();
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeEffectiveBooleanValue(XQEffectiveBooleanValue *item)
{
  // For nodes the boolean depends on whether one exists, not on its content. Having the node in
  // the tree is enough and no subtree is marked.
  discard(item->getExpression());
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeInstanceOf(XQInstanceOf *item)
{
  discard(item->getExpression());
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeAnalyzeString(XQAnalyzeString *item)
{
  discard(item->getExpression());
  discard(item->getRegex());
  discard(item->getFlags());
  varStore_.addLogicalBlockScope();
  // Inside the two branches the context item is a piece of the string, not a node, so steps there
  // must not grow the outer focus. The input, pattern and flags are walked before this, in the
  // surrounding focus.
  setCurrentContext(PathResult());
  PathResult result;
  if(item->getMatch() != 0) result.join(generate(item->getMatch()));
  if(item->getNonMatch() != 0) result.join(generate(item->getNonMatch()));
  varStore_.removeScope();
  push(result);
  return item;
}

// The search reads the text of every searched node (the ignored nodes are
// among their descendants), and its value is a boolean. The selection's
// expressions (search words, distances, windows) are no nodes of the tree:
// the variables and focus they read are taken as read whole, and a document
// they load switches projection off.
ASTNode *QueryPathTreeGenerator::optimizeFTContains(FTContains *item)
{
  generate(item->getArgument()).markSubtreeValue();
  discard(item->getIgnore());
  if(item->getSelection() != 0) {
    const StaticAnalysis &src = item->getSelection()->getStaticAnalysis();
    if(src.areDocsOrCollectionsUsed()) context_->setProjection(false);
    // Marks the focus through its node pointers, so the effect remains after this visit. The loop
    // below does the same for each variable found in the store.
    if(src.isContextItemUsed()) getCurrentContext().markSubtreeValue();
    for(const StaticAnalysis::VarEntry *var = src.variablesUsed(); var != 0; var = var->prev) {
      VarHashEntry<PathResult> *entry = varStore_.getVar(var->uri, var->name);
      if(entry != 0) entry->getValue().markSubtreeValue();
    }
  }
  push(PathResult());
  return item;
}

// Kinds whose value is that of their last child: the base walk, keeping
// the last result it pushed.
#define VINTREL_GENERATOR_LAST_CHILD(Name, Class)                 \
  ASTNode *QueryPathTreeGenerator::optimize##Name(Class *item)    \
  {                                                               \
    const size_t mark = results_.size();                          \
    ASTVisitor::optimize##Name(item);                             \
    keepLast(mark);                                               \
    return item;                                                  \
  }
// The base visits send the children through optimize, and each leaves a result on the stack. A
// kind may be listed here only if its base visit walks last the child that supplies its value;
// otherwise the wrong paths would be kept.
VINTREL_GENERATOR_LAST_CHILD(CastAs, XQCastAs)
VINTREL_GENERATOR_LAST_CHILD(CastableAs, XQCastableAs)
VINTREL_GENERATOR_LAST_CHILD(TreatAs, XQTreatAs)
VINTREL_GENERATOR_LAST_CHILD(OrderingChange, XQOrderingChange)
VINTREL_GENERATOR_LAST_CHILD(PromoteUntyped, XQPromoteUntyped)
VINTREL_GENERATOR_LAST_CHILD(PromoteNumeric, XQPromoteNumeric)
VINTREL_GENERATOR_LAST_CHILD(PromoteAnyURI, XQPromoteAnyURI)
VINTREL_GENERATOR_LAST_CHILD(DocumentOrder, XQDocumentOrder)
VINTREL_GENERATOR_LAST_CHILD(XPath1CompatConvertFunctionArg, XPath1CompatConvertFunctionArg)
VINTREL_GENERATOR_LAST_CHILD(NamespaceBinding, XQNamespaceBinding)
VINTREL_GENERATOR_LAST_CHILD(FunctionConversion, XQFunctionConversion)
VINTREL_GENERATOR_LAST_CHILD(NameExpression, XQNameExpression)
VINTREL_GENERATOR_LAST_CHILD(ASTDebugHook, ASTDebugHook)
VINTREL_GENERATOR_LAST_CHILD(UApplyUpdates, UApplyUpdates)
#undef VINTREL_GENERATOR_LAST_CHILD

// ------------------------------------------------------------ sources

const XMLCh *QueryPathTreeGenerator::constantSourceURI(const ASTNode *arg, SourceKind kind, bool &defaultCollection)
{
  // Returns the key for the document the argument names, or null when no key can be made. Null has
  // two meanings: with defaultCollection set it stands for the default collection, without it the
  // source can't be shared.
  if(!arg->isConstant()) return 0;
  Item::Ptr first;
  {
    Result result = arg->createResult(context_, 0);
    first = result->next(context_);
  }
  context_->clearDynamicContext();
  // An empty argument to a collection call selects the default collection. The flag is set for
  // other kinds too, but documentRoot reads it for collections alone.
  if(first.isNull()) {
    defaultCollection = true;
    return 0;
  }
  const XMLCh *text = first->asString(context_);
  if(text == 0) return 0;
  // The key is the one the URI resolvers cache the document under, made
  // from the argument as the call makes it when it runs: calls whose keys
  // are equal are answered by one loaded document, so they must share one
  // tree. Keys that resolve apart only cost a smaller projection.
  try {
    std::u16string uri(text);
    // For DOC_SOURCE the text dir\a.xml and the text dir/a.xml must end in one key. For
    // DOCUMENT_SOURCE the text is first resolved against the base URI, and without a base there is
    // no key. A collection's text goes on unchanged.
    if(kind == DOC_SOURCE) {
      std::replace(uri.begin(), uri.end(), u'\\', u'/');
    }
    else if(kind == DOCUMENT_SOURCE) {
      const XMLCh *base = context_->getBaseURI();
      if(base == 0) return 0;
      XMLUri baseURI(base, mm_);
      XMLUri resolved(&baseURI, text, mm_);
      uri = resolved.getUriText();
    }
    return DocumentResolution::absoluteKey(uri.c_str(), context_);
  }
  catch(...) {
    // The call fails the same way when it runs and loads nothing: it gets
    // a tree of its own.
    return 0;
  }
}

QueryPathNode *QueryPathTreeGenerator::documentRoot(const VectorOfASTNode &args, SourceKind kind, bool forceOff)
{
  if(forceOff) context_->setProjection(false);
  const bool collection = kind == COLLECTION_SOURCE;
  bool defaultCollection = collection && args.empty();
  const XMLCh *uri = 0;
  if(!args.empty()) {
    // A URI computed at run time may name any document, including one another call loads with a
    // tree of its own, so projection is switched off. The call still gets a root, which the steps
    // after it need.
    if(!args[0]->isConstant()) context_->setProjection(false);
    uri = constantSourceURI(args[0], kind, defaultCollection);
  }
  // The default collection is stored under the null key, so collection() and collection(()) find
  // the same root. A null key from any other call means no key, and that call must not look it up.
  const bool shared = uri != 0 || (collection && defaultCollection);
  if(shared) {
    // The map compares key pointers, not their text: two calls share a root when absoluteKey gives
    // them the same pointer.
    std::map<const XMLCh *, QueryPathNode *>::iterator found = roots_.find(uri);
    if(found != roots_.end()) return found->second;
  }
  QueryPathNode *root = createQueryPathNode(createNodeTest(Node::document_string), QueryPathNode::ROOT);
  if(shared) roots_[uri] = root;
  return root;
}

template <class Source>
QueryPathTreeGenerator::PathResult QueryPathTreeGenerator::sourceResult(Source *item, SourceKind kind, bool forceOff)
{
  for(ASTNode *arg : item->getArguments()) discard(arg);
  // An expression can be walked more than once, for example a function body once for its
  // definition and again for its calls. The tree is attached on the first visit and reused
  // afterwards, so that the steps from all walks collect in one tree.
  if(item->getQueryPathTree() == 0) item->setQueryPathTree(documentRoot(item->getArguments(), kind, forceOff));
  PathResult result;
  result.join(const_cast<QueryPathNode *>(item->getQueryPathTree()));
  return result;
}

template <class Source>
QueryPathTreeGenerator::PathResult QueryPathTreeGenerator::parsedResult(Source *item, QueryPathNode::Type type,
                                                                       const XMLCh *kind)
{
  for(ASTNode *arg : item->getArguments()) discard(arg);
  // Parsed text has no URI to share a tree under, so each call keeps its own and stays out of
  // roots_. It too is created once and reused on later walks.
  if(item->getQueryPathTree() == 0) item->setQueryPathTree(createQueryPathNode(createNodeTest(kind), type));
  PathResult result;
  result.join(const_cast<QueryPathNode *>(item->getQueryPathTree()));
  return result;
}

void QueryPathTreeGenerator::markInheritedAttribute(const PathResult &nodes, const XMLCh *name)
{
  // Covers values inherited from the nearest element that has the attribute. For a node a/b asked
  // for its language, the ancestor-or-self rule finds b and a, and xml:lang is added under both,
  // because either may supply the value. The attribute nodes added by generateBuiltInStep are what
  // records this; marking an attribute adds nothing beneath it.
  QueryPathNode element(createNodeTest(Node::element_string), QueryPathNode::CHILD, mm_);
  QueryPathNode attribute(createNodeTest(Node::attribute_string, XMLUni::fgXMLURIName, mm_->getPooledString(name)),
                          QueryPathNode::ATTRIBUTE, mm_);
  PathResult elements, attributes;
  for(QueryPathNode *path : nodes.paths) generateAncestorOrSelfStep(path, element, elements);
  for(QueryPathNode *path : elements.paths) generateBuiltInStep(path, attribute, attributes);
  attributes.markSubtreeValue();
}

QueryPathTreeGenerator::PathResult QueryPathTreeGenerator::builtInFunction(XQFunction *item)
{
  // Compared by pointer with the functions' static names, which also makes the casts to the
  // concrete classes below valid.
  const XMLCh *name = item->getFunctionName();
  const VectorOfASTNode &args = item->getArguments();
  const size_t n = args.size();
  PathResult result;

  if(name == FunctionDoc::name) return sourceResult(static_cast<FunctionDoc *>(item), DOC_SOURCE, false);
  // With a second argument the base comes from a node given at run time, so the key can't be
  // relied on and projection is forced off.
  if(name == FunctionDocument::name) return sourceResult(static_cast<FunctionDocument *>(item), DOCUMENT_SOURCE, n > 1);
  if(name == FunctionCollection::name) return sourceResult(static_cast<FunctionCollection *>(item), COLLECTION_SOURCE, false);

  if(name == FunctionRoot::name) {
    const PathResult paths = n == 0 ? getCurrentContext() : generate(args[0]);
    // The root may be a constructed element or attribute as well as a document; getRoot simply
    // returns the top of the path's tree.
    for(QueryPathNode *path : paths.paths) result.join(path->getRoot());
  }
  else if(name == FunctionPut::name) {
    // The stored node is written out whole, attributes included, while the second argument is just
    // read as a value.
    generate(args[0]).markSubtreeResult();
    if(n > 1) generate(args[1]).markSubtreeValue();
  }
  else if(name == FunctionTrace::name || name == FunctionZeroOrOne::name || name == FunctionOneOrMore::name ||
          name == FunctionExactlyOne::name || name == FunctionReverse::name || name == FunctionUnordered::name ||
          name == FunctionRemove::name || name == FunctionSubsequence::name || name == FunctionInsertBefore::name) {
    // The items of the first argument pass through; fn:insert-before adds
    // those of its third.
    for(size_t i = 0; i < n; ++i) {
      // In insert-before($target, $position, $inserts) indexes 0 and 2 supply items and index 1 is
      // a number. For the other functions in this branch index 0 alone does.
      if(i == 0 || (i == 2 && name == FunctionInsertBefore::name)) result.join(generate(args[i]));
      else discard(args[i]);
    }
  }
  else if(name == FunctionDeepEqual::name) {
    for(size_t i = 0; i < n; ++i) {
      // The comparison goes through complete subtrees with attributes. A third argument, the
      // collation, is walked without a mark.
      if(i < 2) generate(args[i]).markSubtreeResult();
      else discard(args[i]);
    }
  }
  else if(name == FunctionId::name || name == FunctionIdref::name) {
    (n > 1 ? generate(args[1]) : getCurrentContext()).markRoot();
    // The element sought may lie anywhere, so the whole document has been marked. The result stays
    // empty: steps from the found elements remain within what is marked already.
    discard(args[0]);
  }
  else if(name == FunctionLang::name) {
    discard(args[0]);
    markInheritedAttribute(n > 1 ? generate(args[1]) : getCurrentContext(), u"lang");
  }
  else if(name == FunctionBaseURI::name) {
    markInheritedAttribute(n > 0 ? generate(args[0]) : getCurrentContext(), u"base");
  }
  else if(name == FunctionString::name || name == FunctionData::name ||
          (n == 0 && (name == FunctionStringLength::name || name == FunctionNormalizeSpace::name ||
                      name == FunctionNumber::name))) {
    // fn:data reads the typed values of its nodes, as fn:string does.
    (n == 0 ? getCurrentContext() : generate(args[0])).markSubtreeValue();
  }
  else {
    // The default adds no marks and returns no paths. A built-in function that returns nodes, or
    // itself reads the content below its arguments, needs a branch of its own above.
    for(ASTNode *arg : args) discard(arg);
  }
  return result;
}

ASTNode *QueryPathTreeGenerator::optimizeFunction(XQFunction *item)
{
  const XMLCh *uri = item->getFunctionURI();
  // Namespace and name are compared as pointers, so both must be the static strings of the
  // function classes.
  if(uri == XQFunction::XMLChFunctionURI) {
    push(builtInFunction(item));
  }
  else if(uri == VintrelFunction::XMLChFunctionURI && item->getFunctionName() == FunctionParseXML::name) {
    push(parsedResult(static_cast<FunctionParseXML *>(item), QueryPathNode::ROOT, Node::document_string));
  }
  else if(uri == VintrelFunction::XMLChFunctionURI && item->getFunctionName() == FunctionParseJSON::name) {
    // The tree starts at an element without a parent, unlike parsed XML, which starts at a
    // document. An ancestor step from inside it ends at that element.
    push(parsedResult(static_cast<FunctionParseJSON *>(item), QueryPathNode::CHILD, Node::element_string));
  }
  else {
    // Constructor functions, the other extension functions: their
    // arguments may be read in any way.
    markArguments(item->getArguments());
    push(PathResult());
  }
  return item;
}

// ------------------------------------------------------------ user functions

ASTNode *QueryPathTreeGenerator::optimizeUserFunction(XQUserFunctionInstance *item)
{
  struct ArgHolder
  {
    const XMLCh *uri;
    const XMLCh *name;
    PathResult value;
  };
  std::vector<ArgHolder> holders;
  const XQUserFunction *func = item->getFunctionDefinition();
  const VectorOfASTNode &args = item->getArguments();
  const XQUserFunction::ArgumentSpecs *specs = func->getArgumentSpecs();
  for(size_t i = 0; i < args.size(); ++i) {
    // Arguments are walked in the caller's scope, before the function's own scope exists; a
    // parameter named like a caller's variable would otherwise capture it. An argument for an
    // unreferenced parameter is walked but not kept.
    PathResult value = generate(args[i]);
    if(specs != 0 && i < specs->size() && (*specs)[i]->isReferenced())
      holders.push_back(ArgHolder{(*specs)[i]->getURI(), (*specs)[i]->getName(), value});
  }

  PathResult result;
  ASTNode *body = func->getFunctionBody();
  // Stops endless recursion. If f($n) calls f($n/x), the outer call walks the body, and the inner
  // one finds that body active, marks the whole tree of $n and goes no deeper.
  if(body != 0 && activeBodies_.count(body) == 0) {
    activeBodies_.insert(body);
    varStore_.addLocalScope();
    for(const ArgHolder &holder : holders) setVariable(holder.uri, holder.name, holder.value);
    result = generate(body);
    varStore_.removeScope();
    // Removed again so that the next separate call walks the body with its own arguments, adding
    // steps to their trees.
    activeBodies_.erase(body);
  }
  else {
    // An external function or a recursive call: the arguments may be read
    // in any way, anywhere in their documents.
    for(const ArgHolder &holder : holders) holder.value.markRoot();
  }
  push(result);
  return item;
}

XQUserFunction *QueryPathTreeGenerator::optimizeFunctionDef(XQUserFunction *item)
{
  // The body is also walked apart from its calls, with parameters taken as any node where their
  // type allows nodes. Document calls in a function that nothing calls directly get their trees
  // this way. External functions have no body and are skipped.
  if(item->getFunctionBody() == 0) return item;
  const bool scoped = item->getArgumentSpecs() != 0;
  if(scoped) {
    varStore_.addLocalScope();
    for(const XQUserFunction::ArgumentSpec *spec : *item->getArgumentSpecs()) {
      PathResult value;
      if(mayContainNodes(spec->getStaticAnalysis())) createAnyNodeResult(value);
      setVariable(spec->getURI(), spec->getName(), value);
    }
  }
  discard(item->getFunctionBody());
  if(scoped) varStore_.removeScope();
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeFunctionCall(XQFunctionCall *item)
{
  if(item->getArguments() != 0) {
    for(ASTNode *arg : *item->getArguments()) discard(arg);
  }
  push(PathResult());
  return item;
}

// The call inside an inline function item, reading its arguments "#arg0",
// ..., which are unknown here (any node). Walked so that every document
// source in it gets a tree: a source left without one would load its
// document whole, or be handed a projected copy made for another source of
// the same URI.
void QueryPathTreeGenerator::walkItemInstance(ASTNode *instance)
{
  if(instance == 0) return;
  varStore_.addLocalScope();
  discard(instance);
  varStore_.removeScope();
}

ASTNode *QueryPathTreeGenerator::optimizeInlineFunction(XQInlineFunction *item)
{
  // Once the partial evaluator has inlined the body into the instance,
  // only the instance is left.
  if(item->getUserFunction() != 0) optimizeFunctionDef(item->getUserFunction());
  else walkItemInstance(item->getInstance());
  // A function item is no node, so creating one yields no paths.
  push(PathResult());
  return item;
}

// Only a dynamic call runs the instance, and that switches projection off.
ASTNode *QueryPathTreeGenerator::optimizeFunctionRef(XQFunctionRef *item)
{
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeFunctionDeref(XQFunctionDeref *item)
{
  // Which function runs is not known until run time, so neither its reads nor its documents can be
  // traced. The arguments are marked with their whole trees because the function may navigate from
  // them in any direction.
  context_->setProjection(false);
  discard(item->getExpression());
  if(item->getArguments() != 0) {
    for(ASTNode *arg : *item->getArguments()) generate(arg).markRoot();
  }
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeCallTemplate(XQCallTemplate *item)
{
  // Treated like a dynamic function call: the templates that run, and what they read, can't be
  // told from here.
  context_->setProjection(false);
  if(item->getArguments() != 0) {
    for(XQTemplateArgument *arg : *item->getArguments()) generate(arg->value).markRoot();
  }
  discard(item->getASTName());
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeApplyTemplates(XQApplyTemplates *item)
{
  context_->setProjection(false);
  // The selected nodes are walked for their steps alone; with projection off, no mark is needed to
  // keep their content.
  discard(item->getExpression());
  if(item->getArguments() != 0) {
    for(XQTemplateArgument *arg : *item->getArguments()) generate(arg->value).markRoot();
  }
  push(PathResult());
  return item;
}

// ------------------------------------------------------------ constructors, copies

ASTNode *QueryPathTreeGenerator::optimizeDOMConstructor(XQDOMConstructor *item)
{
  discard(item->getName());
  // Attribute and child expressions supply nodes that end up whole in the new node, hence the full
  // marks. The name and value expressions are only walked.
  if(item->getAttributes() != 0) markArguments(*item->getAttributes());
  if(item->getChildren() != 0) markArguments(*item->getChildren());
  discard(item->getValue());

  // The new node gets a tree of its own, so steps taken from it grow here and not in the trees its
  // content came from. Kinds other than document, element and attribute share a test without a
  // node type. The tree is made once, as for document calls.
  if(item->getQueryPathTree() == 0) {
    const XMLCh *kind = item->getNodeType();
    QueryPathNode *tree = 0;
    if(kind == Node::document_string)
      tree = createQueryPathNode(createNodeTest(Node::document_string), QueryPathNode::ROOT);
    else if(kind == Node::element_string)
      tree = createQueryPathNode(createNodeTest(Node::element_string), QueryPathNode::CHILD);
    else if(kind == Node::attribute_string)
      tree = createQueryPathNode(createNodeTest(Node::attribute_string), QueryPathNode::ATTRIBUTE);
    else
      tree = createQueryPathNode(createNodeTest(0), QueryPathNode::CHILD);
    item->setQueryPathTree(tree);
  }
  PathResult result;
  result.join(const_cast<QueryPathNode *>(item->getQueryPathTree()));
  push(result);
  return item;
}

QueryPathTreeGenerator::PathResult QueryPathTreeGenerator::copyNodes(const PathResult &paths)
{
  // Has to come before the results are replaced: the copy needs its originals complete, but later
  // steps move within the copy and no longer mark the source trees.
  paths.markSubtreeResult();
  QueryPathNode *copy = createQueryPathNode(createNodeTest(Node::document_string), QueryPathNode::ROOT);
  PathResult result;
  for(QueryPathNode *path : paths.paths) {
    switch(path->getType()) {
    case QueryPathNode::ATTRIBUTE: {
      // A copied attribute gets an element above it in the new tree, so that a parent step from it
      // has somewhere to go. A source path @id becomes a descendant element with the attribute id.
      QueryPathNode *owner =
        copy->appendChild(createQueryPathNode(createNodeTest(Node::element_string), QueryPathNode::DESCENDANT));
      result.join(owner->appendChild(createQueryPathNode(path->getNodeTest(), QueryPathNode::ATTRIBUTE)));
      break;
    }
    case QueryPathNode::CHILD:
    case QueryPathNode::DESCENDANT:
      // How deep the node will sit in the copy isn't recorded, so a CHILD becomes a DESCENDANT
      // too. All paths hang under the one copy root.
      result.join(copy->appendChild(createQueryPathNode(path->getNodeTest(), QueryPathNode::DESCENDANT)));
      break;
    case QueryPathNode::ROOT: result.join(copy); break;
    case QueryPathNode::DESCENDANT_ATTR: break;
    }
  }
  return result;
}

ASTNode *QueryPathTreeGenerator::optimizeContentSequence(XQContentSequence *item)
{
  push(copyNodes(generate(item->getExpression())));
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeValidate(XQValidate *item)
{
  push(copyNodes(generate(item->getExpression())));
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeCopyOf(XQCopyOf *item)
{
  push(copyNodes(generate(item->getExpression())));
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeCopy(XQCopy *item)
{
  // The children supply content for the copy and are kept whole; the copied node itself is handled
  // by copyNodes.
  markArguments(item->getChildren());
  push(copyNodes(generate(item->getExpression())));
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeSimpleContent(XQSimpleContent *item)
{
  if(item->getChildren() != 0) {
    // The children are turned into text, so none of their nodes appear in the value.
    for(ASTNode *child : *item->getChildren()) discard(child);
  }
  push(PathResult());
  return item;
}

// ------------------------------------------------------------ updates

// The target of an update is needed with its whole document.
#define VINTREL_GENERATOR_UPDATE(Name, Target, Other, Mark)        \
  ASTNode *QueryPathTreeGenerator::optimize##Name(Name *item)      \
  {                                                                \
    generate(item->Target()).markRoot();                           \
    Mark(item->Other());                                           \
    push(PathResult());                                            \
    return item;                                                   \
  }
#define VINTREL_DISCARD(expr) discard(expr)
#define VINTREL_WHOLE(expr) generate(expr).markSubtreeResult()
// A new name or a replacement value is read as a value and needs no mark of its own here. The
// kinds marked as whole place the nodes of their second expression into the target, so those are
// needed with their full subtrees.
VINTREL_GENERATOR_UPDATE(URename, getTarget, getName, VINTREL_DISCARD)
VINTREL_GENERATOR_UPDATE(UReplace, getTarget, getExpression, VINTREL_WHOLE)
VINTREL_GENERATOR_UPDATE(UReplaceValueOf, getTarget, getExpression, VINTREL_DISCARD)
VINTREL_GENERATOR_UPDATE(UInsertAsFirst, getTarget, getSource, VINTREL_WHOLE)
VINTREL_GENERATOR_UPDATE(UInsertAsLast, getTarget, getSource, VINTREL_WHOLE)
VINTREL_GENERATOR_UPDATE(UInsertInto, getTarget, getSource, VINTREL_WHOLE)
VINTREL_GENERATOR_UPDATE(UInsertAfter, getTarget, getSource, VINTREL_WHOLE)
VINTREL_GENERATOR_UPDATE(UInsertBefore, getTarget, getSource, VINTREL_WHOLE)
#undef VINTREL_WHOLE
#undef VINTREL_DISCARD
#undef VINTREL_GENERATOR_UPDATE

ASTNode *QueryPathTreeGenerator::optimizeUDelete(UDelete *item)
{
  // Deletion has no second expression, but its target needs the whole document like the other
  // updates.
  generate(item->getExpression()).markRoot();
  push(PathResult());
  return item;
}

ASTNode *QueryPathTreeGenerator::optimizeUTransform(UTransform *item)
{
  varStore_.addLogicalBlockScope();
  if(item->getBindings() != 0) {
    // An expression is walked before its own variable is declared, and bindings are declared in
    // order, so a later binding can use an earlier variable but not itself.
    for(CopyBinding *binding : *item->getBindings())
      setVariable(binding->uri_, binding->name_, generate(binding->expr_));
  }
  // Walked for its effects: updates on a copied variable mark the root of the tree that variable
  // is bound to. The value comes from the return expression, which needs the bindings and so is
  // walked before the scope closes.
  discard(item->getModifyExpr());
  PathResult result = generate(item->getReturnExpr());
  varStore_.removeScope();
  push(result);
  return item;
}
