// Path evaluation: descendant::item/child::name over a generated document
// of the path tests' model with about 1,000,000 nodes (root, 250,000 item
// elements each with a name, a value and a note child), against a
// hand-written walk over the same nodes that collects the same name
// children, reported as the ratio of the two rates from the same run
// ("vs_walk"; 1.0 would be no overhead). Both read the model through its
// own child lists; the path also pays the model's axis results.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "../../../tests/query/ast/PathTestModel.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQStep.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "utils/XPath2Utils.hpp"

namespace {

class PathBenchConfiguration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *mm) override
  {
    return new(mm) SimpleTypeDocumentCache(mm);
  }
  SequenceBuilder *createSequenceBuilder(const DynamicContext *) override { return 0; }
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *mm) override
  {
    return new(mm) ItemFactoryImpl(cache, mm);
  }
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *) override { return 0; }
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *) override { return 0; }
};

const int kItems = 250000;

struct PathFixture
{
  PathBenchConfiguration conf;
  XQContextImpl *ctx = 0;
  asttest::TreeNode::Ptr doc;
  std::vector<asttest::TreeNode *> items;
  ASTNode *path = 0;

  PathFixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    XPath2MemoryManager *mm = ctx->getMemoryManager();
    asttest::TreeNode *root = new asttest::TreeNode(Node::document_string, u"doc", 0);
    doc = root;
    asttest::TreeNode *list = root->element(u"list");
    for(int i = 0; i < kItems; ++i) {
      asttest::TreeNode *item = list->element(u"item");
      item->element(u"name");
      item->element(u"value");
      item->element(u"note");
    }
    root->number();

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
  gWalkRate = (double)kItems * state.iterations() /
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  double rate = (double)kItems * state.iterations() /
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if(gWalkRate > 0) state.counters["vs_walk"] = rate / gWalkRate;
  state.counters["names"] = (double)n;
  state.counters["sorted"] = f.path->getType() == ASTNode::DOCUMENT_ORDER ? 1 : 0;
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_HandWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathDescendantItemChildName)->Unit(benchmark::kMillisecond);

} // namespace
