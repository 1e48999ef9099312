// The static context of the C interface and its copy into an engine
// context.
#include "xqc/XQCStaticContextImpl.hpp"

#include <memory>

#include "context/DynamicContext.hpp"
#include "ast/XQFunction.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "simple-api/Vintrel.hpp"
#include "utils/UTF8Str.hpp"
#include "xerces/XercesConfiguration.hpp"
#include "xqc/XQCSupport.hpp"

// Keeps the client's settings as plain strings, mode words and a linked list of namespace
// declarations, all apart from the engine. The setters and getters work on these fields alone;
// nothing reaches the engine until createEngineContext translates them into a new engine context.
// That context gets its own copies of the strings, so later changes here affect only queries
// prepared afterwards. A child context is likewise a one-time copy, not a link to its parent.
XERCES_CPP_NAMESPACE_USE

namespace xqc {

namespace {

// The configuration of every XQC query: documents and constructed nodes
// are Xerces DOM nodes. It lives as long as the library is loaded.
XercesConfiguration gConfiguration;

// Full text, update and extensions; neither XPath nor XSLT.
const Vintrel::Language XQC_LANGUAGE =
  static_cast<Vintrel::Language>(Vintrel::FULLTEXT | Vintrel::UPDATE | Vintrel::EXTENSIONS);

// Makes a null C string the same as an empty one, for prefixes, URIs and the string setters alike.
inline std::string text(const char *s) { return s != 0 ? std::string(s) : std::string(); }

} // namespace

// The starting values are what a client gets without calling any setter. The default element
// namespace and the base URI start as empty strings, while the function namespace starts as the
// engine's own function URI, so that unprefixed function calls resolve.
XQCStaticContextImpl::XQCStaticContextImpl()
  : namespaces_(0), defaultFunctionNS_(UTF8Str(XQFunction::XMLChFunctionURI).str()), xpath1Mode_(XQC_XPATH2_0),
    constructionMode_(XQC_PRESERVE_CONS), orderingMode_(XQC_ORDERED), orderEmptyMode_(XQC_EMPTY_LEAST),
    boundarySpaceMode_(XQC_STRIP_SPACE), preserveMode_(XQC_PRESERVE_NS), inheritMode_(XQC_INHERIT_NS),
    errorHandler_(0)
{
  table_.create_child_context = create_child_context;
  table_.declare_ns = declare_ns;
  table_.get_ns_by_prefix = get_ns_by_prefix;
  table_.set_default_element_and_type_ns = set_default_element_and_type_ns;
  table_.get_default_element_and_type_ns = get_default_element_and_type_ns;
  table_.set_default_function_ns = set_default_function_ns;
  table_.get_default_function_ns = get_default_function_ns;
  table_.set_xpath_compatib_mode = set_xpath_compatib_mode;
  table_.get_xpath_compatib_mode = get_xpath_compatib_mode;
  table_.set_construction_mode = set_construction_mode;
  table_.get_construction_mode = get_construction_mode;
  table_.set_ordering_mode = set_ordering_mode;
  table_.get_ordering_mode = get_ordering_mode;
  table_.set_default_order_empty_sequences = set_default_order_empty_sequences;
  table_.get_default_order_empty_sequences = get_default_order_empty_sequences;
  table_.set_boundary_space_policy = set_boundary_space_policy;
  table_.get_boundary_space_policy = get_boundary_space_policy;
  table_.set_copy_ns_mode = set_copy_ns_mode;
  table_.get_copy_ns_mode = get_copy_ns_mode;
  table_.set_base_uri = set_base_uri;
  table_.get_base_uri = get_base_uri;
  table_.set_error_handler = set_error_handler;
  table_.get_error_handler = get_error_handler;
  table_.get_interface = get_interface;
  table_.free = free;
}

XQCStaticContextImpl::~XQCStaticContextImpl()
{
  while(namespaces_ != 0) {
    // The link has to be read before its node is deleted.
    NamespaceDeclaration *next = namespaces_->next;
    delete namespaces_;
    namespaces_ = next;
  }
}

// Keeps each prefix at most once in the list: a known prefix gets the new URI in place, a new one
// goes to the front. Declaring p=a, q=b and then p=c leaves q=b, p=c.
void XQCStaticContextImpl::declare(const char *prefix, const char *uri)
{
  const std::string p = text(prefix);
  for(NamespaceDeclaration *d = namespaces_; d != 0; d = d->next) {
    if(d->prefix == p) {
      // Overwrites the string that an earlier get_ns_by_prefix may have handed out, so such a
      // pointer must not be used after a redeclaration.
      d->uri = text(uri);
      return;
    }
  }
  namespaces_ = new NamespaceDeclaration{p, text(uri), namespaces_};
}

// Returns a new engine context that the caller owns. A null table gives the engine's defaults for
// XQC_LANGUAGE, which is what parsed documents and sequences of C values use.
DynamicContext *XQCStaticContextImpl::createEngineContext(const XQC_StaticContext *table)
{
  // The unique_ptr deletes the half-configured context if one of the calls below throws.
  std::unique_ptr<DynamicContext> context(
    Vintrel::createContext(XQC_LANGUAGE, &gConfiguration, XMLPlatformUtils::fgMemoryManager));
  if(table == 0) return context.release();

  const XQCStaticContextImpl *sc = of(table);
  // Strings are pooled in the new context's own memory, so they live as long as it does, even
  // after the static context has been changed or freed.
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The order of the list does not matter here, because no prefix occurs twice.
  for(const NamespaceDeclaration *d = sc->namespaces_; d != 0; d = d->next)
    context->setNamespaceBinding(mm->getPooledString(d->prefix.c_str()), mm->getPooledString(d->uri.c_str()));
  context->setDefaultElementAndTypeNS(mm->getPooledString(sc->defaultElementNS_.c_str()));
  context->setDefaultFuncNS(mm->getPooledString(sc->defaultFunctionNS_.c_str()));
  context->setBaseURI(mm->getPooledString(sc->baseURI_.c_str()));

  // The setters accept mode words unchecked, so this is where unusual values get a meaning. Each
  // test has two outcomes: any nonzero construction word means strip, any nonzero ordering word
  // means unordered, and an empty-order word other than XQC_EMPTY_LEAST means greatest.
  context->setXPath1CompatibilityMode(sc->xpath1Mode_ == XQC_XPATH1_0);
  context->setConstructionMode(sc->constructionMode_ != 0 ? StaticContext::CONSTRUCTION_MODE_STRIP
                                                         : StaticContext::CONSTRUCTION_MODE_PRESERVE);
  context->setNodeSetOrdering(sc->orderingMode_ != 0 ? StaticContext::ORDERING_UNORDERED
                                                     : StaticContext::ORDERING_ORDERED);
  context->setDefaultFLWOROrderingMode(sc->orderEmptyMode_ == XQC_EMPTY_LEAST ? StaticContext::FLWOR_ORDER_EMPTY_LEAST
                                                                             : StaticContext::FLWOR_ORDER_EMPTY_GREATEST);
  context->setPreserveBoundarySpace(sc->boundarySpaceMode_ == XQC_PRESERVE_SPACE);
  context->setPreserveNamespaces(sc->preserveMode_ == XQC_PRESERVE_NS);
  context->setInheritNamespaces(sc->inheritMode_ == XQC_INHERIT_NS);
  return context.release();
}

// Copies the parent's settings into an independent object: later changes to either do not show in
// the other, and the two can be freed in any order.
XQC_Error XQCStaticContextImpl::create_child_context(XQC_StaticContext *context, XQC_StaticContext **child)
{
  return guarded([&] {
    const XQCStaticContextImpl *parent = of(context);
    // Owns the child until all copying is done, so an exception on the way frees it and leaves
    // `*child` unwritten.
    std::unique_ptr<XQCStaticContextImpl> made(new XQCStaticContextImpl);
    // declare puts each new prefix in front, so the child's list runs in reverse: q, p becomes p,
    // q. Lookups give the same answers, as prefixes are unique.
    for(const NamespaceDeclaration *d = parent->namespaces_; d != 0; d = d->next)
      made->declare(d->prefix.c_str(), d->uri.c_str());
    made->defaultElementNS_ = parent->defaultElementNS_;
    made->defaultFunctionNS_ = parent->defaultFunctionNS_;
    made->xpath1Mode_ = parent->xpath1Mode_;
    made->constructionMode_ = parent->constructionMode_;
    made->orderingMode_ = parent->orderingMode_;
    made->orderEmptyMode_ = parent->orderEmptyMode_;
    made->boundarySpaceMode_ = parent->boundarySpaceMode_;
    made->preserveMode_ = parent->preserveMode_;
    made->inheritMode_ = parent->inheritMode_;
    made->baseURI_ = parent->baseURI_;
    *child = made.release()->table();
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCStaticContextImpl::declare_ns(XQC_StaticContext *context, const char *prefix, const char *uri)
{
  return guarded([&] {
    of(context)->declare(prefix, uri);
    return XQC_NO_ERROR;
  });
}

// An unknown prefix is not an error: the call succeeds with a null `*result_ns`. A prefix declared
// with an empty or null URI gives "" instead, so the two cases can be told apart.
XQC_Error XQCStaticContextImpl::get_ns_by_prefix(XQC_StaticContext *context, const char *prefix,
                                                 const char **result_ns)
{
  return guarded([&] {
    const std::string p = text(prefix);
    *result_ns = 0;
    for(const NamespaceDeclaration *d = of(context)->namespaces_; d != 0; d = d->next) {
      if(d->prefix == p) {
        *result_ns = d->uri.c_str();
        break;
      }
    }
    return XQC_NO_ERROR;
  });
}

namespace {

// The string setters and getters.
XQC_Error setString(std::string &field, const char *value)
{
  // Copying the text may throw for lack of memory, hence guarded; the caller may reuse its buffer
  // afterwards.
  return guarded([&] {
    field = text(value);
    return XQC_NO_ERROR;
  });
}

XQC_Error getString(const std::string &field, const char **value)
{
  *value = field.c_str();
  // The pointer refers to the field itself: it is never null, and it holds until the field is set
  // again or the context is freed.
  return XQC_NO_ERROR;
}

} // namespace

XQC_Error XQCStaticContextImpl::set_default_element_and_type_ns(XQC_StaticContext *context, const char *uri)
{
  return setString(of(context)->defaultElementNS_, uri);
}

XQC_Error XQCStaticContextImpl::get_default_element_and_type_ns(XQC_StaticContext *context, const char **uri)
{
  return getString(of(context)->defaultElementNS_, uri);
}

XQC_Error XQCStaticContextImpl::set_default_function_ns(XQC_StaticContext *context, const char *uri)
{
  return setString(of(context)->defaultFunctionNS_, uri);
}

XQC_Error XQCStaticContextImpl::get_default_function_ns(XQC_StaticContext *context, const char **uri)
{
  return getString(of(context)->defaultFunctionNS_, uri);
}

// The text is stored without any check of its form; it reaches the engine in createEngineContext.
XQC_Error XQCStaticContextImpl::set_base_uri(XQC_StaticContext *context, const char *base_uri)
{
  return setString(of(context)->baseURI_, base_uri);
}

XQC_Error XQCStaticContextImpl::get_base_uri(XQC_StaticContext *context, const char **base_uri)
{
  return getString(of(context)->baseURI_, base_uri);
}

// The mode words are stored as given.
#define XQC_MODE_ACCESSORS(Name, Type, field)                                  \
  XQC_Error XQCStaticContextImpl::set_##Name(XQC_StaticContext *context, Type mode) \
  {                                                                            \
    of(context)->field = mode;                                                 \
    return XQC_NO_ERROR;                                                       \
  }                                                                            \
  XQC_Error XQCStaticContextImpl::get_##Name(XQC_StaticContext *context, Type *mode) \
  {                                                                            \
    *mode = static_cast<Type>(of(context)->field);                             \
    return XQC_NO_ERROR;                                                       \
  }

// Each line defines one setter and one getter. They only copy a word, which cannot throw, so they
// need no guarded call. A value outside the enumeration is accepted here and interpreted only when
// an engine context is made.
XQC_MODE_ACCESSORS(xpath_compatib_mode, XQC_XPath1Mode, xpath1Mode_)
XQC_MODE_ACCESSORS(construction_mode, XQC_ConstructionMode, constructionMode_)
XQC_MODE_ACCESSORS(ordering_mode, XQC_OrderingMode, orderingMode_)
XQC_MODE_ACCESSORS(default_order_empty_sequences, XQC_OrderEmptyMode, orderEmptyMode_)
XQC_MODE_ACCESSORS(boundary_space_policy, XQC_BoundarySpaceMode, boundarySpaceMode_)

#undef XQC_MODE_ACCESSORS

XQC_Error XQCStaticContextImpl::set_copy_ns_mode(XQC_StaticContext *context, XQC_PreserveMode preserve,
                                                 XQC_InheritMode inherit)
{
  // Both halves of the copy-namespaces mode are always set together; to change one, a client first
  // reads the pair with get_copy_ns_mode and passes the other back.
  of(context)->preserveMode_ = preserve;
  of(context)->inheritMode_ = inherit;
  return XQC_NO_ERROR;
}

XQC_Error XQCStaticContextImpl::get_copy_ns_mode(XQC_StaticContext *context, XQC_PreserveMode *preserve,
                                                 XQC_InheritMode *inherit)
{
  *preserve = static_cast<XQC_PreserveMode>(of(context)->preserveMode_);
  *inherit = static_cast<XQC_InheritMode>(of(context)->inheritMode_);
  return XQC_NO_ERROR;
}

XQC_Error XQCStaticContextImpl::set_error_handler(XQC_StaticContext *context, XQC_ErrorHandler *handler)
{
  // Only the pointer is kept and the destructor does not delete it, so the handler remains the
  // client's and must outlive its use through this context.
  of(context)->errorHandler_ = handler;
  return XQC_NO_ERROR;
}

XQC_Error XQCStaticContextImpl::get_error_handler(const XQC_StaticContext *context, XQC_ErrorHandler **handler)
{
  *handler = of(context)->errorHandler_;
  return XQC_NO_ERROR;
}

void *XQCStaticContextImpl::get_interface(const XQC_StaticContext *, const char *)
{
  // No name is recognized, so the answer is always null.
  return 0;
}

void XQCStaticContextImpl::free(XQC_StaticContext *context)
{
  // Frees the declarations and strings too, which ends every pointer the getters returned. Engine
  // contexts already made from this object keep their pooled copies.
  delete of(context);
}

} // namespace xqc
