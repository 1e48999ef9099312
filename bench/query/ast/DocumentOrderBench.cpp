// Document-order sorting: 100,000 sibling elements of the path tests'
// document model, shuffled, put in order by the document-order node
// (materialise, sort, remove duplicates) against std::sort of the same
// pointers with Node::uniqueLessThan, reported as the ratio of the two
// rates from the same run ("vs_sort"; 1.0 would be no overhead).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "../../../tests/query/ast/PathTestModel.hpp"
#include "ast/XQDocumentOrder.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "ast/XQFunction.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../BenchSupport.hpp"

namespace {

using OrderBenchConfiguration = benchsupport::SimpleTypesConfiguration;

const int kNodes = 100000;

// A leaf yielding the shuffled nodes.
class ShuffledNodes : public XQFunction
{
public:
  // Only a reference to the vector is kept, so the caller's vector must outlive the node.
  ShuffledNodes(const std::vector<Node::Ptr> &nodes, XPath2MemoryManager *mm)
    : XQFunction(u"nodes", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), nodes_(nodes)
  {
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
  Result createResult(DynamicContext *, int) const override { return new Reader(this); }

private:
  class Reader : public ResultImpl
  {
  public:
    explicit Reader(const ShuffledNodes *e) : ResultImpl(e), e_(e) {}
    Item::Ptr next(DynamicContext *) override
    {
      // A null item marks the end. The index then stays at the size, so further calls answer null
      // again, and each createResult starts a new Reader from 0.
      if(i_ == e_->nodes_.size()) return 0;
      return e_->nodes_[i_++];
    }

  private:
    const ShuffledNodes *e_;
    size_t i_ = 0;
  };

  const std::vector<Node::Ptr> &nodes_;
};

struct OrderFixture
{
  // The context is given the address of this configuration, so the two live together in the
  // fixture.
  OrderBenchConfiguration conf;
  XQContextImpl *ctx = 0;
  // Counted reference that keeps the tree alive once the constructor's raw root pointer is gone.
  asttest::TreeNode::Ptr doc;
  std::vector<Node::Ptr> shuffled;
  XQDocumentOrder *order = 0;

  OrderFixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    XPath2MemoryManager *mm = ctx->getMemoryManager();
    asttest::TreeNode *root = new asttest::TreeNode(Node::document_string, u"doc", 0);
    doc = root;
    for(int i = 0; i < kNodes; ++i) shuffled.push_back(root->element(u"e"));
    // Numbering waits until the last child has been added, and comes before anything compares the
    // nodes.
    root->number();
    // The fixed seed gives both benchmarks, and repeated runs of the same build, the same
    // permutation.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
    // The tree is executed as built, without static resolution or typing. Each element went into
    // the vector once, so there are no duplicates to remove and all 100,000 nodes should come out.
    order = new(mm) XQDocumentOrder(new(mm) ShuffledNodes(shuffled, mm), mm);
  }
};

OrderFixture &orderFixture()
{
  static OrderFixture f;
  return f;
}

// 0 means the baseline has not run, and the ratio is left out.
double gSortRate = 0;

double rateSince(std::chrono::steady_clock::time_point start, benchmark::State &state)
{
  return (double)kNodes * state.iterations() /
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Baseline_StdSortUniqueLessThan(benchmark::State &state)
{
  OrderFixture &f = orderFixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    // Sorting works in place, so each iteration needs a fresh copy; otherwise every pass after the
    // first would sort ordered input. The copy is inside the timed region and counts towards the
    // baseline.
    std::vector<Node::Ptr> v(f.shuffled);
    std::sort(v.begin(), v.end(),
              [&f](const Node::Ptr &a, const Node::Ptr &b) { return a->uniqueLessThan(b, f.ctx); });
    benchmark::DoNotOptimize(v.front().get());
  }
  gSortRate = rateSince(start, state);
  state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_DocumentOrder(benchmark::State &state)
{
  OrderFixture &f = orderFixture();
  long n = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    // Reset for each iteration, so the counter reports the nodes of the last pass and not a
    // running total.
    n = 0;
    Result result = f.order->createResult(f.ctx, 0);
    // Pulling until null makes sure the whole ordered result is delivered within the timed region.
    for(Item::Ptr item = result->next(f.ctx); item.notNull(); item = result->next(f.ctx)) ++n;
    benchmark::DoNotOptimize(n);
  }
  // If the sort takes 0.2 s a pass and the node 0.5 s, the rates are 500,000 and 200,000 nodes a
  // second and the counter shows 0.4.
  if(gSortRate > 0) state.counters["vs_sort"] = rateSince(start, state) / gSortRate;
  state.counters["nodes"] = (double)n;
  state.SetItemsProcessed(state.iterations() * kNodes);
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_StdSortUniqueLessThan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentOrder)->Unit(benchmark::kMillisecond);

} // namespace
