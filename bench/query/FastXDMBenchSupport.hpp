// Shared set-up of the query benchmarks over FastXDM: a context of the
// FastXDM configuration, documents parsed from strings or files, the node
// walks the baselines use, and the rate helpers of the ratio counters.
#ifndef BENCH_QUERY_FASTXDMBENCHSUPPORT_HPP
#define BENCH_QUERY_FASTXDMBENCHSUPPORT_HPP

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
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

// The document of the model benchmarks, about `megabytes` MB: records with
// attributes, a namespace, text and some nesting.
inline const std::string &catalogueDocument(int megabytes)
{
  static std::map<int, std::string> docs;
  std::string &doc = docs[megabytes];
  if(doc.empty()) {
    doc = "<?xml version='1.0'?><catalogue xmlns:c='urn:catalogue'>";
    for(int i = 0; doc.size() < static_cast<size_t>(megabytes) * 1024 * 1024; ++i) {
      std::string n = std::to_string(i);
      doc += "<item id='" + n + "' kind='plain'><name>Item number " + n + " of the catalogue</name><c:price>" + n +
             ".50</c:price><note>Plain note text for record " + n + ", long enough to matter.</note></item>\n";
    }
    doc += "</catalogue>";
  }
  return doc;
}

// Seconds of a bare Xerces-C SAX2 scan of `doc` with a handler that does
// nothing: the baseline of building a model.
inline double sax2Seconds(const std::string &doc)
{
  xercesc::DefaultHandler handler;
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  reader->setContentHandler(&handler);
  reader->setErrorHandler(&handler);
  xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(doc.data()), doc.size(), "bench.xml");
  auto start = std::chrono::steady_clock::now();
  reader->parse(src);
  return seconds(start);
}

// The document sizes of the model benchmarks: 10 MB, and 100 MB when
// VINTREL_BENCH_LARGE is set.
inline void catalogueSizes(benchmark::internal::Benchmark *b)
{
  b->Arg(10);
  if(std::getenv("VINTREL_BENCH_LARGE") != nullptr) b->Arg(100);
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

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
