// StackFrame: a snapshot of one evaluation step of a debug-parsed query:
// where it is, the focus and variables it runs with, and the frame it was
// called from. ASTStackFrame is the frame of an expression, TupleStackFrame
// that of a FLWOR clause.
#ifndef VINTREL_DEBUG_STACKFRAME_HPP
#define VINTREL_DEBUG_STACKFRAME_HPP

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "items/Item.hpp"
#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMXPathNSResolver;
XERCES_CPP_NAMESPACE_END

class ASTNode;
class DynamicContext;
class EventHandler;
class Sequence;
class LocationInfo;
class TupleNode;
class VariableStore;

class VINTREL_EXPORT StackFrame
{
public:
  virtual ~StackFrame() {}

  virtual const ASTNode *getASTNode() const = 0;
  virtual const TupleNode *getTupleNode() const = 0;
  virtual std::string getQueryPlan() const = 0;

  // Evaluates query text as if it stood at this frame: its focus, the
  // variables in scope (typed item()*), its namespace bindings, and the
  // functions and documents of its context. The result goes to `events`;
  // parse and evaluation errors go on to the caller.
  virtual void query(const XMLCh *queryText, EventHandler *events) const;
  Sequence query(const XMLCh *queryText) const;

  const LocationInfo *getLocationInfo() const { return location_; }
  const StackFrame *getPreviousFrame() const { return previous_; }
  void setPreviousFrame(const StackFrame *frame) { previous_ = frame; }

  DynamicContext *getContext() const { return context_; }
  const Item::Ptr &getContextItem() const { return contextItem_; }
  size_t getContextPosition() const { return contextPosition_; }
  size_t getContextSize() const { return contextSize_; }
  const VariableStore *getVariableStore() const { return variables_; }
  const xercesc::DOMXPathNSResolver *getNSResolver() const { return nsResolver_; }
  const XMLCh *getDefaultElementAndTypeNS() const { return defaultElementNS_; }

protected:
  // Takes the focus, variables, namespaces and current frame from `context`.
  StackFrame(const LocationInfo *location, DynamicContext *context);

private:
  StackFrame(const StackFrame &);
  StackFrame &operator=(const StackFrame &);

  const LocationInfo *location_;
  DynamicContext *context_;
  Item::Ptr contextItem_;
  size_t contextPosition_;
  size_t contextSize_;
  const VariableStore *variables_;
  const xercesc::DOMXPathNSResolver *nsResolver_;
  const XMLCh *defaultElementNS_;
  const StackFrame *previous_;
};

class VINTREL_EXPORT ASTStackFrame : public StackFrame
{
public:
  ASTStackFrame(const ASTNode *ast, DynamicContext *context);

  const ASTNode *getASTNode() const override { return ast_; }
  const TupleNode *getTupleNode() const override { return nullptr; }
  std::string getQueryPlan() const override;

private:
  const ASTNode *ast_;
};

class VINTREL_EXPORT TupleStackFrame : public StackFrame
{
public:
  TupleStackFrame(const TupleNode *ast, DynamicContext *context);

  const ASTNode *getASTNode() const override { return nullptr; }
  const TupleNode *getTupleNode() const override { return ast_; }
  std::string getQueryPlan() const override;

private:
  const TupleNode *ast_;
};

#endif
