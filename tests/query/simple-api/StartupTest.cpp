// What the engine does when it is used before it is started: a clear error
// where it would otherwise reach a null memory manager or a missing
// validator.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "context/VintrelConfiguration.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "items/DatatypeFactory.hpp"
#include "items/DatatypeLookup.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

// Counts what a context asks of it; before start-up nothing is asked.
class CountingConfiguration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *) override { return ++calls, nullptr; }
  SequenceBuilder *createSequenceBuilder(const DynamicContext *) override { return ++calls, nullptr; }
  ItemFactory *createItemFactory(DocumentCache *, xercesc::MemoryManager *) override { return ++calls, nullptr; }
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *) override { return ++calls, nullptr; }
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *) override { return ++calls, nullptr; }
  int calls = 0;
};

std::u16string errorOf(const std::function<void()> &f, std::u16string *type = nullptr)
{
  try {
    f();
  }
  catch(const XQException &e) {
    if(type != nullptr) *type = e.getType();
    return e.getError();
  }
  return u"<no error>";
}

} // namespace

TEST(Startup, ContextBeforeStartIsAClearError)
{
  ASSERT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
  CountingConfiguration conf;
  std::u16string type;
  EXPECT_EQ(errorOf([&] { XQContextImpl context(&conf, Vintrel::XQUERY); }, &type),
            u"No memory manager: the library has not been initialised [err:VINTREL]");
  EXPECT_EQ(type, u"ContextException");
  EXPECT_EQ(conf.calls, 0);
}

// Xerces-C started by the caller, the engine not: the registry finds no
// validator for the types the engine registers at its start.
TEST(Startup, ValueBeforeStartIsAClearError)
{
  ASSERT_EQ(VintrelPlatformUtils::getInitializationCount(), 0u);
  xercesc::XMLPlatformUtils::Initialize();
  {
    SimpleTypeDocumentCache cache;
    DatatypeLookup lookup(&cache, xercesc::XMLPlatformUtils::fgMemoryManager);
    std::u16string type;
    EXPECT_EQ(errorOf([&] { lookup.getDayTimeDurationFactory()->createInstance(u"PT1S", nullptr); }, &type),
              u"Type http://www.w3.org/2001/XMLSchema:dayTimeDuration has no datatype validator: the library has "
              u"not been initialised [err:VINTREL]");
    EXPECT_EQ(type, u"TypeNotFoundException");
  }
  xercesc::XMLPlatformUtils::Terminate();
}
