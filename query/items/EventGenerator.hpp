// Deferred event generation.
//
// An expression that sends its value as events (ASTNode::generateEvents) may,
// instead of sending the events of its last operand itself, return the work
// that is left as an EventGenerator. generateAndTailCall runs such chains in a
// loop, so a long chain of conditionals, sequences or recursive function
// calls costs constant stack depth.
//
// GenerateEventsResult is the lazy result of the expressions that build nodes
// from events (constructors, copies, validation): at the first request it
// runs the expression into a sequence builder and then hands over to a result
// over the built sequence.

#ifndef VINTREL_ITEMS_EVENTGENERATOR_HPP
#define VINTREL_ITEMS_EVENTGENERATOR_HPP

#include "items/RefCountPointer.hpp"
#include "items/ReferenceCounted.hpp"
#include "items/ResultImpl.hpp"
#include "utils/VintrelExport.h"

class ASTNode;
class DynamicContext;
class EventHandler;
class QueryPathNode;

class VINTREL_EXPORT EventGenerator : public ReferenceCounted
{
public:
  typedef RefCountPointer<EventGenerator> Ptr;

  // Sends some events and returns the generator for the rest of the work, or
  // a null pointer when the work is done.
  virtual Ptr generateEvents(EventHandler *events, DynamicContext *context) = 0;

  // Runs `generator` and every generator it returns until one returns null.
  // A null generator sends nothing.
  static void generateAndTailCall(const Ptr &generator, EventHandler *events, DynamicContext *context);
};

// The deferred generation of one expression's value. The expression is
// borrowed; it lives in the query's memory manager.
class VINTREL_EXPORT ASTNodeEventGenerator : public EventGenerator
{
public:
  ASTNodeEventGenerator(const ASTNode *ast, bool preserveNS, bool preserveType);

  Ptr generateEvents(EventHandler *events, DynamicContext *context) override;

protected:
  const ASTNode *ast_;
  bool preserveNS_;
  bool preserveType_;
};

class VINTREL_EXPORT GenerateEventsResult : public ResultImpl
{
public:
  // Both pointers are borrowed; `projection` may be null.
  GenerateEventsResult(const ASTNode *ast, const QueryPathNode *projection);

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override;

  // Runs `ast` into a new sequence builder (through the projection filter
  // when the context projects and `projection` is not null) and answers
  // the built sequence. What the expression raises passes on.
  static Result build(const ASTNode *ast, const QueryPathNode *projection, DynamicContext *context);
  // The node build() gives for an element constructor, built straight into
  // its document, when the events are not projected and the context's
  // builder would be the FastXDM one; null otherwise (build() answers
  // then).
  static Item::Ptr buildElement(const ASTNode *ast, const QueryPathNode *projection, DynamicContext *context);

private:
  const ASTNode *ast_;
  const QueryPathNode *projection_;
};

#endif
