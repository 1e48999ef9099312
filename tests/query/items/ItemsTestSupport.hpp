// The harness of the value-model tests: a dynamic context over a real item
// factory and a simple-type document cache, with namespace bindings the
// tests set, and helpers that turn texts into values and back.
#ifndef TESTS_QUERY_ITEMS_ITEMSTESTSUPPORT_HPP
#define TESTS_QUERY_ITEMS_ITEMSTESTSUPPORT_HPP

#include <map>
#include <string>

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/ATDurationOrDerived.hpp"
#include "../support/StubContext.hpp"

#include "context/impl/ItemFactoryImpl.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATFloatOrDerived.hpp"
#include "items/AnyAtomicType.hpp"
#include "memory/ProxyMemoryManager.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

namespace itest {

extern const XMLCh *const XS;

class Context : public StubContext
{
public:
  Context()
    : mm_(xercesc::XMLPlatformUtils::fgMemoryManager), cache_(xercesc::XMLPlatformUtils::fgMemoryManager),
      factory_(new ItemFactoryImpl(&cache_, xercesc::XMLPlatformUtils::fgMemoryManager))
  {
  }
  ~Context() override { delete factory_; }

  ItemFactory *getItemFactory() const override { return factory_; }
  XPath2MemoryManager *getMemoryManager() const override { return const_cast<ProxyMemoryManager *>(&mm_); }
  DocumentCache *getDocumentCache() const override { return const_cast<SimpleTypeDocumentCache *>(&cache_); }
  bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *name, const XMLCh *uriToCheck,
                               const XMLCh *nameToCheck) const override
  {
    return cache_.isTypeOrDerivedFromType(uri, name, uriToCheck, nameToCheck);
  }
  const XMLCh *getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *) const override;
  const XMLCh *getPrefixBoundToUri(const XMLCh *uri) const override;
  const XMLCh *getDefaultElementAndTypeNS() const override { return defaultNS_.empty() ? 0 : defaultNS_.c_str(); }

  void bind(const std::u16string &prefix, const std::u16string &uri) { bindings_[prefix] = uri; }
  void setDefaultNS(const std::u16string &uri) { defaultNS_ = uri; }
  SimpleTypeDocumentCache &cache() { return cache_; }
  ItemFactory *factory() const { return factory_; }

private:
  ProxyMemoryManager mm_;
  SimpleTypeDocumentCache cache_;
  ItemFactory *factory_;
  std::map<std::u16string, std::u16string> bindings_;
  std::u16string defaultNS_;
};

// A value of the named type (XML Schema namespace) made from text.
AnyAtomicType::Ptr make(Context &c, const XMLCh *type, const XMLCh *text);
Numeric::Ptr num(Context &c, const XMLCh *type, const XMLCh *text);
std::u16string str(const Context &c, const Item::Ptr &item);
// "{uri}name" of the value's annotation.
std::u16string typeOf(const AnyAtomicType::Ptr &value);

// Runs f and gives back the message of the XQException it throws (or
// "<no error>"), with the exception's class in `type`.
template <class F>
std::u16string errorOf(F f, std::u16string *type = 0)
{
  try {
    f();
  }
  catch(const XQException &e) {
    if(type != 0) *type = e.getType();
    return e.getError();
  }
  return u"<no error>";
}

} // namespace itest

#endif
