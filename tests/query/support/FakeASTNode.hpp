// A base for test expressions that stand outside the node hierarchy: every
// ASTNode operation but createResult, generateEvents and getStaticAnalysis
// does nothing (or answers the node itself).
#ifndef TESTS_QUERY_SUPPORT_FAKEASTNODE_HPP
#define TESTS_QUERY_SUPPORT_FAKEASTNODE_HPP

#include "ast/ASTNode.hpp"
#include "runtime/PendingUpdateList.hpp"

class FakeASTNode : public ASTNode
{
public:
  void release() override {}
  ASTNode *copy(DynamicContext *) const override { return const_cast<FakeASTNode *>(this); }
  bool isSubsetOf(const ASTNode *) const override { return false; }
  bool isEqualTo(const ASTNode *) const override { return false; }
  whichType getType() const override { return static_cast<whichType>(KIND_COUNT); }
  XPath2MemoryManager *getMemoryManager() const override { return nullptr; }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTyping(StaticContext *, StaticTyper *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
  bool isConstant() const override { return false; }
  bool isDateOrTimeAndHasNoTimezone(StaticContext *) const override { return false; }
  Result iterateResult(const Result &, DynamicContext *) const override { return Result(); }
  PendingUpdateList createUpdateList(DynamicContext *) const override { return PendingUpdateList(); }
};

#endif
