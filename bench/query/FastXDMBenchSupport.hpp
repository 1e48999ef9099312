// Shared set-up of the query benchmarks over FastXDM: a context of the
// FastXDM configuration, documents parsed from strings or files, the node
// walks the baselines use, and the rate helpers of the ratio counters.
#ifndef BENCH_QUERY_FASTXDMBENCHSUPPORT_HPP
#define BENCH_QUERY_FASTXDMBENCHSUPPORT_HPP

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/impl/XQContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/Node.hpp"
#include "runtime/Result.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "BenchSupport.hpp"

namespace benchsupport {

// Counts the bytes that are allocated and not yet returned.
class CountingMemoryManager : public xercesc::MemoryManager
{
public:
  size_t live = 0;

  xercesc::MemoryManager *getExceptionMemoryManager() override { return xercesc::XMLPlatformUtils::fgMemoryManager; }
  void *allocate(XMLSize_t size) override
  {
    size_t *block = static_cast<size_t *>(std::malloc(size + sizeof(size_t) * 2));
    if(block == nullptr) throw std::bad_alloc();
    block[0] = size;
    live += size;
    return block + 2;
  }
  void deallocate(void *p) override
  {
    if(p == nullptr) return;
    size_t *block = static_cast<size_t *>(p) - 2;
    live -= block[0];
    std::free(block);
  }
};

struct FastXDMBench
{
  FastXDMConfiguration conf;
  XQContextImpl *ctx = 0;
  XPath2MemoryManager *mm = 0;

  FastXDMBench()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    mm = ctx->getMemoryManager();
  }

  DynamicContext *dc() { return ctx; }

  Node::Ptr parse(const std::string &xml)
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "bench.xml");
    return dc()->parseDocument(src);
  }
  // A file, so that a schema it names beside it is found and applied.
  Node::Ptr parseFile(const std::string &path)
  {
    std::u16string name(path.begin(), path.end());
    xercesc::LocalFileInputSource src(name.c_str());
    return dc()->parseDocument(src);
  }
};

// Calls `visit` on each element below `node`, in document order, through
// the data-model accessors.
template <typename Visit> void eachElement(const Node::Ptr &node, DynamicContext *context, Visit &visit)
{
  Result children = node->dmChildren(context, 0);
  for(Item::Ptr c = children->next(context); c.notNull(); c = children->next(context)) {
    const Node *child = static_cast<const Node *>(c.get());
    if(child->dmNodeKind() != Node::element_string) continue;
    visit(child);
    eachElement(child, context, visit);
  }
}

// One context of the FastXDM configuration for a whole benchmark program.
inline XQContextImpl *sharedFastXDMContext()
{
  static FastXDMConfiguration conf;
  static XQContextImpl *ctx = 0;
  if(ctx == 0) {
    VintrelPlatformUtils::initialize();
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
  }
  return ctx;
}

} // namespace benchsupport

#endif
