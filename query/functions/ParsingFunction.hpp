// ParsingFunction: the base of the extension functions that parse a string
// into new nodes (vintrel:parse-xml, vintrel:parse-json and the
// unregistered vintrel:parse-html). The query-path analysis may attach a
// projection tree that limits what is built; the call does not own it.
#ifndef VINTREL_FUNCTIONS_PARSINGFUNCTION_HPP
#define VINTREL_FUNCTIONS_PARSINGFUNCTION_HPP

#include "ast/VintrelFunction.hpp"

class EventHandler;
class QueryPathNode;
class SequenceBuilder;

class ParsingFunction : public VintrelFunction
{
public:
  const QueryPathNode *getQueryPathTree() const { return queryPathTree_; }
  void setQueryPathTree(const QueryPathNode *tree) { queryPathTree_ = tree; }

  // One new parentless node of the kind `resultType` (a StaticType flag),
  // zero or one, made by the call.
  virtual ASTNode *staticTypingImpl(StaticContext *context);

protected:
  ParsingFunction(const XMLCh *name, const VectorOfASTNode &args, XPath2MemoryManager *memMgr,
                  unsigned int resultType)
    : VintrelFunction(name, 1, 1, "string?", args, memMgr), queryPathTree_(0), resultType_(resultType)
  {
  }

  // Runs `parse` over the string of argument 1 into a sequence builder,
  // behind a projection filter when a tree is attached; the empty
  // sequence for an empty argument.
  template <class Parse>
  Sequence buildFromString(DynamicContext *context, Parse parse) const;

private:
  const QueryPathNode *queryPathTree_;
  unsigned int resultType_;
};

#endif
