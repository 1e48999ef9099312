// The harness: Xerces-C and the extra validators started once for the
// program, the test context's namespace bindings, and the text helpers.
#include "ItemsTestSupport.hpp"

#include "context/ItemFactory.hpp"
#include "schema/AnyAtomicTypeDatatypeValidator.hpp"

namespace itest {

// Gives tests a namespace context and turns lexical text into typed items and back. Values are
// made by the context's own factory, and prefixes set with bind are looked up in one map in both
// directions. A global GoogleTest environment starts Xerces-C before the first test runs, so a
// Context, whose constructor reads the Xerces-C memory manager, must be built inside a test and
// not as a static object.
const XMLCh *const XS = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

const XMLCh *Context::getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *) const
{
  if(prefix == 0 || *prefix == 0) return 0;
  auto it = bindings_.find(prefix);
  // A prefix bound to an empty URI counts as unbound and raises XPST0081 too.
  if(it == bindings_.end() || it->second.empty()) {
    std::u16string msg = u"No namespace for prefix '" + std::u16string(prefix) + u"' [err:XPST0081]";
    throw NamespaceLookupException(u"XQContextImpl::getUriBoundToPrefix", msg.c_str(), 0, __FILE__, __LINE__);
  }
  return it->second.c_str();
}

const XMLCh *Context::getPrefixBoundToUri(const XMLCh *uri) const
{
  // The scan runs in prefix order, so if a and b share one URI the answer is a; a null URI matches
  // an empty binding.
  for(const auto &b : bindings_)
    if(b.second == (uri != 0 ? uri : u"")) return b.first.c_str();
  return 0;
}

AnyAtomicType::Ptr make(Context &c, const XMLCh *type, const XMLCh *text)
{
  return c.factory()->createDerivedFromAtomicType(XS, type, text, &c);
}

Numeric::Ptr num(Context &c, const XMLCh *type, const XMLCh *text)
{
  // The cast is unchecked, so type must name a numeric type.
  return static_cast<const Numeric *>(make(c, type, text).get());
}

std::u16string str(const Context &c, const Item::Ptr &item)
{
  return item.isNull() ? u"<null>" : item->asString(&c);
}

std::u16string typeOf(const AnyAtomicType::Ptr &value)
{
  std::u16string out;
  if(value->getTypeURI() != 0) out += u"{" + std::u16string(value->getTypeURI()) + u"}";
  return out + value->getTypeName();
}

namespace {

class XercesEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    xercesc::XMLPlatformUtils::Initialize();
    registerExtraDatatypeValidators();
  }
  void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }
};

::testing::Environment *const xercesEnv = ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

} // namespace

} // namespace itest
