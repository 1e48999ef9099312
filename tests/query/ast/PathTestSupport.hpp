// Leaves for the path, predicate, document-order and string-analysis tests:
// an expression over given items and one computed by a function at pull
// time, both with the static analysis the test gives them and counters of
// how often they are evaluated and read.
#ifndef TESTS_QUERY_AST_PATHTESTSUPPORT_HPP
#define TESTS_QUERY_AST_PATHTESTSUPPORT_HPP

#include <deque>
#include <functional>
#include <vector>

#include "AstTestSupport.hpp"
#include "PathTestModel.hpp"
#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "runtime/SingleResult.hpp"

namespace asttest {

// Yields its items in order; typed as the test sets it. Nodes are never
// destroyed, so the items are borrowed from the fixture.
class ItemsExpr : public TestLeaf
{
public:
  ItemsExpr(const std::vector<Item::Ptr> &items, const StaticType &type, XPath2MemoryManager *mm,
            unsigned int props = 0)
    : TestLeaf(mm), items_(items), preset_(mm)
  {
    preset_.getStaticType() = type;
    preset_.setProperties(props);
    src_.copy(preset_);
  }

  StaticAnalysis &preset() { return preset_; }
  int pulled() const { return pulled_; }

  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    src_.copy(preset_);
    return this;
  }
  Result createResult(DynamicContext *, int) const override { return new Reader(this); }

private:
  class Reader : public ResultImpl
  {
  public:
    explicit Reader(const ItemsExpr *e) : ResultImpl(e), e_(e) {}
    Item::Ptr next(DynamicContext *) override
    {
      if(i_ == e_->items_.size()) return 0;
      ++e_->pulled_;
      return e_->items_[i_++];
    }

  private:
    const ItemsExpr *e_;
    size_t i_ = 0;
  };

  const std::vector<Item::Ptr> &items_;
  StaticAnalysis preset_;
  mutable int pulled_ = 0;
};

// One item computed by `fn` when it is first pulled (null: empty); `fn` is
// borrowed from the fixture.
class FnExpr : public TestLeaf
{
public:
  typedef std::function<Item::Ptr(DynamicContext *)> Fn;

  FnExpr(const Fn &fn, const StaticType &type, XPath2MemoryManager *mm) : TestLeaf(mm), fn_(fn), preset_(mm)
  {
    preset_.getStaticType() = type;
    src_.copy(preset_);
  }

  StaticAnalysis &preset() { return preset_; }
  FnExpr *usesFocus(bool item, bool position, bool size)
  {
    preset_.contextItemUsed(item);
    preset_.contextPositionUsed(position);
    preset_.contextSizeUsed(size);
    src_.copy(preset_);
    return this;
  }
  int evaluations() const { return evaluations_; }

  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    src_.copy(preset_);
    return this;
  }
  Result createResult(DynamicContext *, int) const override { return new Single(this); }

private:
  class Single : public SingleResult
  {
  public:
    explicit Single(const FnExpr *e) : SingleResult(e), e_(e) {}
    Item::Ptr getSingleResult(DynamicContext *context) const override
    {
      ++e_->evaluations_;
      return e_->fn_(context);
    }

  private:
    const FnExpr *e_;
  };

  const Fn &fn_;
  StaticAnalysis preset_;
  mutable int evaluations_ = 0;
};

// A test fixture with a document, builders of steps and paths, and the
// items as text.
class PathTest : public AstTest
{
protected:
  void SetUp() override
  {
    AstTest::SetUp();
    TreeNode::visited = 0;
  }
  // Items of the context's factory must go before the context.
  void TearDown() override
  {
    itemStore.clear();
    fnStore.clear();
    AstTest::TearDown();
  }

  NodeTest *test(const XMLCh *kind, const XMLCh *name = nullptr) { return new(mm) NodeTest(kind, nullptr, name); }
  XQStep *step(XQStep::Axis axis, const XMLCh *name = nullptr)
  {
    return new(mm) XQStep(axis, name == nullptr ? test(nullptr) : test(Node::element_string, name), mm);
  }
  XQStep *anyNode(XQStep::Axis axis) { return new(mm) XQStep(axis, test(nullptr), mm); }

  ItemsExpr *items(const std::vector<Item::Ptr> &v, const StaticType &type, unsigned int props = 0)
  {
    itemStore.push_back(v);
    return new(mm) ItemsExpr(itemStore.back(), type, mm, props);
  }
  ItemsExpr *nodes(const std::vector<Item::Ptr> &v, unsigned int props = 0)
  {
    return items(v, StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED), props);
  }
  FnExpr *fn(FnExpr::Fn f, const StaticType &type)
  {
    fnStore.push_back(f);
    return new(mm) FnExpr(fnStore.back(), type, mm);
  }

  // Evaluates with `focus` as the context item.
  std::u16string evalAt(const ASTNode *node, const Item::Ptr &focus)
  {
    ctx->setContextItem(focus);
    ctx->setContextPosition(1);
    ctx->setContextSize(1);
    return eval(node);
  }

  // What the leaves borrow; deques keep their elements in place.
  std::deque<std::vector<Item::Ptr>> itemStore;
  std::deque<FnExpr::Fn> fnStore;
};

} // namespace asttest

#endif
