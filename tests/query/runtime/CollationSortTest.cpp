// CollationImpl::sort: string items of the input's string values, made by
// the context's item factory, in the collation's order.
#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "../support/Fakes.hpp"
#include "context/CollationImpl.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "items/ATStringOrDerived.hpp"
#include "schema/AnyAtomicTypeDatatypeValidator.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

using fakes::Str;
using fakes::texts;

namespace {

// Puts a real item factory and document cache behind the fake context, since sort() asks the
// context's factory for the string items it returns.
class FactoryContext : public fakes::Context
{
public:
  FactoryContext()
    : cache_(xercesc::XMLPlatformUtils::fgMemoryManager),
      factory_(&cache_, xercesc::XMLPlatformUtils::fgMemoryManager)
  {
    // The static flag makes the registration run once per process, however many of these contexts
    // are built.
    static bool registered = false;
    if(!registered) {
      registerExtraDatatypeValidators();
      registered = true;
    }
  }
  // The getter is const but must return a mutable pointer, hence the cast. The factory stays a
  // member of the context, so the pointer is good only while the context lives.
  ItemFactory *getItemFactory() const override { return const_cast<ItemFactoryImpl *>(&factory_); }
  DocumentCache *getDocumentCache() const override { return const_cast<SimpleTypeDocumentCache *>(&cache_); }

private:
  // Must stay declared before factory_, which is constructed with its address: members are built
  // in declaration order and destroyed in reverse.
  SimpleTypeDocumentCache cache_;
  ItemFactoryImpl factory_;
};

TEST(CollationImpl, SortMakesStringItemsInOrder)
{
  FactoryContext c;
  CodepointCollation helper;
  Collation *collation = c.getMemoryManager()->createCollation(&helper);

  Sequence input(c.getMemoryManager());
  for(auto t : {u"pear", u"Apple", u"fig", u"apple"}) input.addItem(Str::make(t));
  Sequence sorted = collation->sort(input, &c);

  // Upper case sorts first by code unit: 'A' is 0x41 and 'a' is 0x61.
  EXPECT_EQ(texts(sorted), u"Apple,apple,fig,pear");
  EXPECT_EQ(texts(input), u"pear,Apple,fig,apple"); // the input is untouched
  for(Sequence::const_iterator it = sorted.begin(); it != sorted.end(); ++it) {
    const AnyAtomicType *a = static_cast<const AnyAtomicType *>(it->get());
    EXPECT_EQ(a->getPrimitiveTypeIndex(), AnyAtomicType::STRING);
    EXPECT_EQ(std::u16string(a->getTypeName()), u"string");
  }
}

} // namespace
