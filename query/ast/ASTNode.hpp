// ASTNode: the interface of expression-tree nodes. A node knows its query
// position (LocationInfo), creates its lazy result and sends its value as
// events.
#ifndef VINTREL_AST_ASTNODE_HPP
#define VINTREL_AST_ASTNODE_HPP

#include <vector>

#include "ast/LocationInfo.hpp"
#include "memory/VintrelAllocator.hpp"
#include "runtime/ReferenceCounted.hpp"
#include "runtime/Result.hpp"

class DynamicContext;
class EventGenerator;
class EventHandler;
class StaticAnalysis;
class ASTNode;

// The child lists of expression nodes, in the query's memory manager.
typedef std::vector<ASTNode *, VintrelAllocator<ASTNode *> > VectorOfASTNode;

class ASTNode : public LocationInfo
{
public:
  virtual ~ASTNode() {}

  // The expression's lazy result.
  virtual Result createResult(DynamicContext *context, int flags = 0) const = 0;

  // Sends the value to `events`; returns the generator of the rest of the
  // work, or null when every event has been sent.
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const = 0;

  // generateEvents, then every generator it returns in turn until the work
  // is done, so chains of deferred work run at constant stack depth.
  void generateAndTailCall(EventHandler *events, DynamicContext *context,
                           bool preserveNS, bool preserveType) const;

  virtual const StaticAnalysis &getStaticAnalysis() const = 0;

  void *getUserData() const { return userData_; }
  void setUserData(void *data) { userData_ = data; }

protected:
  ASTNode() : userData_(0) {}

private:
  void *userData_;
};

#endif
