// XQCStaticContextImpl: the static context of the C interface, a plain
// record of the settings a client wants for the queries it prepares
// (namespace declarations, default namespaces, the prolog modes, the base
// URI and an error handler). Preparing a query copies the settings of the
// moment into a new engine context (createEngineContext).
#ifndef VINTREL_XQC_XQCSTATICCONTEXTIMPL_HPP
#define VINTREL_XQC_XQCSTATICCONTEXTIMPL_HPP

#include <string>

#include "xqc/xqc.h"

class DynamicContext;

namespace xqc {

class XQCStaticContextImpl
{
public:
  XQCStaticContextImpl();
  ~XQCStaticContextImpl();

  XQC_StaticContext *table() { return &table_; }
  static XQCStaticContextImpl *of(const XQC_StaticContext *table)
  {
    return reinterpret_cast<XQCStaticContextImpl *>(const_cast<XQC_StaticContext *>(table));
  }

  // A new engine context (the caller owns it) of the XQC language and
  // configuration, with the settings of `context` (null: the defaults).
  static DynamicContext *createEngineContext(const XQC_StaticContext *context);

private:
  struct NamespaceDeclaration
  {
    std::string prefix;
    std::string uri;
    NamespaceDeclaration *next;
  };

  XQCStaticContextImpl(const XQCStaticContextImpl &);
  XQCStaticContextImpl &operator=(const XQCStaticContextImpl &);

  void declare(const char *prefix, const char *uri);

  static XQC_Error create_child_context(XQC_StaticContext *context, XQC_StaticContext **child);
  static XQC_Error declare_ns(XQC_StaticContext *context, const char *prefix, const char *uri);
  static XQC_Error get_ns_by_prefix(XQC_StaticContext *context, const char *prefix, const char **result_ns);
  static XQC_Error set_default_element_and_type_ns(XQC_StaticContext *context, const char *uri);
  static XQC_Error get_default_element_and_type_ns(XQC_StaticContext *context, const char **uri);
  static XQC_Error set_default_function_ns(XQC_StaticContext *context, const char *uri);
  static XQC_Error get_default_function_ns(XQC_StaticContext *context, const char **uri);
  static XQC_Error set_xpath_compatib_mode(XQC_StaticContext *context, XQC_XPath1Mode mode);
  static XQC_Error get_xpath_compatib_mode(XQC_StaticContext *context, XQC_XPath1Mode *mode);
  static XQC_Error set_construction_mode(XQC_StaticContext *context, XQC_ConstructionMode mode);
  static XQC_Error get_construction_mode(XQC_StaticContext *context, XQC_ConstructionMode *mode);
  static XQC_Error set_ordering_mode(XQC_StaticContext *context, XQC_OrderingMode mode);
  static XQC_Error get_ordering_mode(XQC_StaticContext *context, XQC_OrderingMode *mode);
  static XQC_Error set_default_order_empty_sequences(XQC_StaticContext *context, XQC_OrderEmptyMode mode);
  static XQC_Error get_default_order_empty_sequences(XQC_StaticContext *context, XQC_OrderEmptyMode *mode);
  static XQC_Error set_boundary_space_policy(XQC_StaticContext *context, XQC_BoundarySpaceMode mode);
  static XQC_Error get_boundary_space_policy(XQC_StaticContext *context, XQC_BoundarySpaceMode *mode);
  static XQC_Error set_copy_ns_mode(XQC_StaticContext *context, XQC_PreserveMode preserve, XQC_InheritMode inherit);
  static XQC_Error get_copy_ns_mode(XQC_StaticContext *context, XQC_PreserveMode *preserve,
                                    XQC_InheritMode *inherit);
  static XQC_Error set_base_uri(XQC_StaticContext *context, const char *base_uri);
  static XQC_Error get_base_uri(XQC_StaticContext *context, const char **base_uri);
  static XQC_Error set_error_handler(XQC_StaticContext *context, XQC_ErrorHandler *handler);
  static XQC_Error get_error_handler(const XQC_StaticContext *context, XQC_ErrorHandler **handler);
  static void *get_interface(const XQC_StaticContext *context, const char *name);
  static void free(XQC_StaticContext *context);

  XQC_StaticContext table_;
  NamespaceDeclaration *namespaces_;
  std::string defaultElementNS_;
  std::string defaultFunctionNS_;
  int xpath1Mode_;
  int constructionMode_;
  int orderingMode_;
  int orderEmptyMode_;
  int boundarySpaceMode_;
  int preserveMode_;
  int inheritMode_;
  std::string baseURI_;
  XQC_ErrorHandler *errorHandler_;
};

} // namespace xqc

#endif
