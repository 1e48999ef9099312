// ASTNode: the interface of expression-tree nodes. The parser builds nodes,
// the optimiser passes resolve, type and rewrite them through this
// interface, and evaluation asks them for lazy results, event streams or
// pending updates. Every concrete node derives from ASTNodeImpl
// (ASTNodeImpl.hpp), which gives all but three operations a default.
//
// Nodes live in the query's memory manager; they are never deleted: a tree
// is given back with release() on its root.
#ifndef VINTREL_AST_ASTNODE_HPP
#define VINTREL_AST_ASTNODE_HPP

#include <vector>

#include "ast/ASTKinds.hpp"
#include "exceptions/LocationInfo.hpp"
#include "memory/VintrelAllocator.hpp"
#include "runtime/ReferenceCounted.hpp"
#include "runtime/Result.hpp"
#include "utils/VintrelExport.h"

class DynamicContext;
class EventGenerator;
class EventHandler;
class PendingUpdateList;
class StaticAnalysis;
class StaticContext;
class StaticTyper;
class XPath2MemoryManager;
class ASTNode;

// The child lists of expression nodes, in the query's memory manager.
typedef std::vector<ASTNode *, VintrelAllocator<ASTNode *> > VectorOfASTNode;

class VINTREL_EXPORT ASTNode : public LocationInfo
{
public:
  enum whichType {
#define VINTREL_KIND_ENUM(value, E, Name, ...) E = value,
    VINTREL_AST_KINDS(VINTREL_KIND_ENUM, VINTREL_KIND_ENUM)
#undef VINTREL_KIND_ENUM
    KIND_COUNT
  };

  // The printed name of a kind ("Literal", "If", ...); "Unknown" outside
  // the table.
  static const char *kindName(whichType kind);

  virtual ~ASTNode() {}

  // Gives the node and its whole subtree back to their memory manager.
  virtual void release() = 0;
  // A deep copy in `context`'s memory manager; caller owns it.
  virtual ASTNode *copy(DynamicContext *context) const = 0;
  virtual bool isSubsetOf(const ASTNode *other) const = 0;
  virtual bool isEqualTo(const ASTNode *other) const = 0;
  virtual whichType getType() const = 0;
  virtual XPath2MemoryManager *getMemoryManager() const = 0;

  // Each phase answers the node to use in this one's place; the caller
  // stores the answer over its child pointer.
  virtual ASTNode *staticResolution(StaticContext *context) = 0;
  // Types the subtree with `styper`, or a default typer when it is null.
  virtual ASTNode *staticTyping(StaticContext *context, StaticTyper *styper) = 0;
  // The node's own typing rule, run after its children are typed.
  virtual ASTNode *staticTypingImpl(StaticContext *context) = 0;
  virtual const StaticAnalysis &getStaticAnalysis() const = 0;
  virtual bool isConstant() const = 0;
  virtual bool isDateOrTimeAndHasNoTimezone(StaticContext *context) const = 0;

  // The expression's lazy result.
  virtual Result createResult(DynamicContext *context, int flags = 0) const = 0;
  // The node evaluated once per item of `contextItems`, as the focus.
  virtual Result iterateResult(AdoptedResult contextItems, DynamicContext *context) const = 0;

  // Sends the value to `events`; returns the generator of the rest of the
  // work, or null when every event has been sent.
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const = 0;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const = 0;

  // generateEvents, then every generator it returns in turn until the work
  // is done, so chains of deferred work run at constant stack depth.
  void generateAndTailCall(EventHandler *events, DynamicContext *context,
                           bool preserveNS, bool preserveType) const;

  void *getUserData() const { return userData_; }
  void setUserData(void *data) { userData_ = data; }

protected:
  ASTNode() : userData_(0) {}
  ASTNode(const ASTNode &o) : LocationInfo(o), userData_(o.userData_) {}
  ASTNode &operator=(const ASTNode &o)
  {
    LocationInfo::operator=(o);
    userData_ = o.userData_;
    return *this;
  }

private:
  void *userData_;
};

#endif
