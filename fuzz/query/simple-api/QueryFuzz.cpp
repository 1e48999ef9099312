// Fuzz target for the query entry: parse, static resolution and the first
// static typing (no optimiser, no execution) of query text.
//
// Input: query text (UTF-8 unless its bytes say otherwise). Module imports are served from memory by a
// module resolver and an entity resolver over a few fixture modules (one
// that imports another, a cycle of two, one that imports itself, a main
// module and one of another namespace); any other location yields an
// empty text, so no input reads a file or the network.
//
// A query, or an XQException whose reason holds "[err:" and a code, is a
// normal outcome; a location that is not a module and text that cannot be
// transcoded are reported without a code. Any other exception, an error without a code, or a sanitizer
// report is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "context/DynamicContext.hpp"
#include "context/ModuleResolver.hpp"
#include "exceptions/XQException.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

class FixtureModules : public ModuleResolver, public xercesc::XMLEntityResolver
{
public:
  FixtureModules()
  {
    texts_[u"a.xq"] = "module namespace a = 'urn:a'; declare variable $a:v := 1; "
                      "declare function a:f($x) { $x + $a:v };";
    texts_[u"b.xq"] = "module namespace b = 'urn:b'; import module namespace a = 'urn:a' at 'a.xq'; "
                      "declare variable $b:v := a:f(2);";
    texts_[u"c1.xq"] = "module namespace c1 = 'urn:c1'; import module namespace c2 = 'urn:c2' at 'c2.xq';";
    texts_[u"c2.xq"] = "module namespace c2 = 'urn:c2'; import module namespace c1 = 'urn:c1' at 'c1.xq';";
    texts_[u"self.xq"] = "module namespace s = 'urn:self'; import module namespace s2 = 'urn:self' at 'self.xq';";
    texts_[u"main.xq"] = "1 + 1";
    texts_[u"other.xq"] = "module namespace o = 'urn:other'; declare variable $o:v := 3;";
    locations_[u"urn:a"] = u"a.xq";
    locations_[u"urn:b"] = u"b.xq";
    locations_[u"urn:c1"] = u"c1.xq";
    locations_[u"urn:self"] = u"self.xq";
  }

  bool findModuleLocations(VectorOfStrings &result, const XMLCh *uri, const StaticContext *context) override
  {
    auto it = locations_.find(uri);
    if(it != locations_.end()) result.push_back(context->getMemoryManager()->getPooledString(it->second.c_str()));
    return true;
  }

  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *ri) override
  {
    const XMLCh *id = ri->getSystemId() != nullptr ? ri->getSystemId() : u"";
    auto it = texts_.find(id);
    const std::string &text = it != texts_.end() ? it->second : empty_;
    return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(text.data()), text.size(), id, false);
  }

private:
  std::map<std::u16string, std::string> texts_;
  std::map<std::u16string, std::u16string> locations_;
  std::string empty_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static FixtureModules *modules = nullptr;
  if(modules == nullptr) {
    VintrelPlatformUtils::initialize();
    modules = new FixtureModules;
  }
  // The query owns the context; a failed parse deletes it.
  DynamicContext *context = Vintrel::createContext();
  context->setModuleResolver(modules);
  context->setXMLEntityResolver(modules);
  try {
    xercesc::MemBufInputSource source(data, size, u"fuzz.xq", false);
    delete Vintrel::parse(source, context, Vintrel::SKIP_OPTIMISER);
  }
  catch(const XQException &e) {
    std::u16string reason(e.getError());
    if(reason.find(u"[err:") == std::u16string::npos && reason.find(u" is not a module") == std::u16string::npos &&
       reason.rfind(u"Exception reading query content: ", 0) != 0)
      finding("error without a code");
  }
  return 0;
}
