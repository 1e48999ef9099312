// Path evaluation: descendant::item/child::name over a generated FastXDM
// document of about 1,000,000 nodes (a list of 250,000 item elements each
// with a name, a value and a note child), against a hand-written walk over
// the same records that collects the same name children, reported as the
// ratio of the two rates from the same run ("vs_walk"; 1.0 would be no
// overhead). Both read the document through its child axis.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../FastXDMBenchSupport.hpp"
#include "ast/XQNav.hpp"
#include "axis/NodeTest.hpp"
#include "ast/XQStep.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

const int kItems = 250000;

struct PathFixture : benchsupport::FastXDMBench
{
  Node::Ptr doc;
  ASTNode *path = 0;

  PathFixture()
  {
    std::string xml = "<doc><list>";
    for(int i = 0; i < kItems; ++i) xml += "<item><name/><value/><note/></item>";
    xml += "</list></doc>";
    doc = parse(xml);

    XQNav *nav = new(mm) XQNav(mm);
    nav->addStep(new(mm) XQStep(XQStep::DESCENDANT, new(mm) NodeTest(Node::element_string, 0, u"item"), mm));
    nav->addStep(new(mm) XQStep(XQStep::CHILD, new(mm) NodeTest(Node::element_string, 0, u"name"), mm));
    ctx->setContextItemType(StaticType(StaticType::DOCUMENT_TYPE, 1, 1));
    path = nav->staticResolution(ctx)->staticTyping(ctx, 0);
    ctx->setContextItem(doc);
  }
};

PathFixture &pathFixture()
{
  static PathFixture f;
  return f;
}

double gWalkRate = 0;

// The names under `node`, in document order, by name comparison as the
// node test does.
void walk(const Node::Ptr &node, DynamicContext *context, std::vector<Node::Ptr> &out)
{
  Result children = node->getAxisResult(XQStep::CHILD, 0, context, 0);
  for(Item::Ptr c = children->next(context); c.notNull(); c = children->next(context)) {
    const Node *child = static_cast<const Node *>(c.get());
    if(child->dmNodeKind() != Node::element_string) continue;
    if(XPath2Utils::equals(child->dmNodeName(context)->getName(), u"item")) {
      Result grand = child->getAxisResult(XQStep::CHILD, 0, context, 0);
      for(Item::Ptr g = grand->next(context); g.notNull(); g = grand->next(context))
        if(XPath2Utils::equals(static_cast<const Node *>(g.get())->dmNodeName(context)->getName(), u"name"))
          out.push_back(static_cast<const Node *>(g.get()));
    }
    walk(child, context, out);
  }
}

void BM_Baseline_HandWalk(benchmark::State &state)
{
  PathFixture &f = pathFixture();
  size_t n = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    std::vector<Node::Ptr> out;
    walk(f.doc, f.ctx, out);
    n = out.size();
  }
  gWalkRate = (double)kItems * state.iterations() / benchsupport::seconds(start);
  state.counters["names"] = (double)n;
}

void BM_PathDescendantItemChildName(benchmark::State &state)
{
  PathFixture &f = pathFixture();
  long n = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    n = 0;
    Result r = f.path->createResult(f.ctx, 0);
    for(Item::Ptr i = r->next(f.ctx); i.notNull(); i = r->next(f.ctx)) ++n;
  }
  double rate = (double)kItems * state.iterations() / benchsupport::seconds(start);
  if(gWalkRate > 0) state.counters["vs_walk"] = rate / gWalkRate;
  state.counters["names"] = (double)n;
  state.counters["sorted"] = f.path->getType() == ASTNode::DOCUMENT_ORDER ? 1 : 0;
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_HandWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathDescendantItemChildName)->Unit(benchmark::kMillisecond);

} // namespace
