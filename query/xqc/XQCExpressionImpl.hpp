// XQCExpressionImpl: a prepared query of the C interface, executed any
// number of times; and XQCDynamicContextImpl, the record of external
// variables, context item, implicit timezone and error handler that each
// execution copies into a fresh engine context.
#ifndef VINTREL_XQC_XQCEXPRESSIONIMPL_HPP
#define VINTREL_XQC_XQCEXPRESSIONIMPL_HPP

#include <string>

#include "items/Item.hpp"
#include "runtime/Sequence.hpp"
#include "xqc/XQCSequenceImpl.hpp"
#include "xqc/xqc.h"

class DynamicContext;
class XQQuery;

namespace xqc {

class XQCExpressionImpl
{
public:
  // Adopts `query`, which owns the engine context it was prepared in.
  explicit XQCExpressionImpl(XQQuery *query);
  ~XQCExpressionImpl();

  XQC_Expression *table() { return &table_; }
  static XQCExpressionImpl *of(const XQC_Expression *table)
  {
    return reinterpret_cast<XQCExpressionImpl *>(const_cast<XQC_Expression *>(table));
  }

private:
  XQCExpressionImpl(const XQCExpressionImpl &);
  XQCExpressionImpl &operator=(const XQCExpressionImpl &);

  static XQC_Error create_context(const XQC_Expression *expression, XQC_DynamicContext **context);
  static XQC_Error execute(const XQC_Expression *expression, const XQC_DynamicContext *context,
                           XQC_Sequence **sequence);
  static void *get_interface(const XQC_Expression *expression, const char *name);
  static void free(XQC_Expression *expression);

  XQC_Expression table_;
  XQQuery *query_;
};

class XQCDynamicContextImpl
{
public:
  XQCDynamicContextImpl();
  ~XQCDynamicContextImpl();

  XQC_DynamicContext *table() { return &table_; }
  static XQCDynamicContextImpl *of(const XQC_DynamicContext *table)
  {
    return reinterpret_cast<XQCDynamicContextImpl *>(const_cast<XQC_DynamicContext *>(table));
  }

  // Copies the bindings, the context item and the timezone into `context`.
  void applyDynamicContext(DynamicContext *context) const;
  // The contexts that the bound values and the context item live in.
  ContextHolders holders() const;

private:
  struct VariableBinding
  {
    std::string uri;
    std::string name;
    XQC_Sequence *value;
    Sequence items;
    VariableBinding *next;
    // The contexts of the items, shared with the value and with any
    // sequence that may return them.
    ContextHolders holders;
  };

  XQCDynamicContextImpl(const XQCDynamicContextImpl &);
  XQCDynamicContextImpl &operator=(const XQCDynamicContextImpl &);

  static void release(VariableBinding *binding);

  static XQC_Error set_variable(XQC_DynamicContext *context, const char *uri, const char *name, XQC_Sequence *value);
  static XQC_Error get_variable(const XQC_DynamicContext *context, const char *uri, const char *name,
                                XQC_Sequence **value);
  static XQC_Error set_context_item(XQC_DynamicContext *context, XQC_Sequence *value);
  static XQC_Error get_context_item(const XQC_DynamicContext *context, XQC_Sequence **value);
  static XQC_Error set_implicit_timezone(XQC_DynamicContext *context, int timezone);
  static XQC_Error get_implicit_timezone(const XQC_DynamicContext *context, int *timezone);
  static XQC_Error set_error_handler(XQC_DynamicContext *context, XQC_ErrorHandler *handler);
  static XQC_Error get_error_handler(const XQC_DynamicContext *context, XQC_ErrorHandler **handler);
  static void *get_interface(const XQC_DynamicContext *context, const char *name);
  static void free(XQC_DynamicContext *context);

  XQC_DynamicContext table_;
  VariableBinding *variables_;
  Item::Ptr contextItem_;
  ContextHolders contextItemHolders_;
  int timezone_;
  XQC_ErrorHandler *errorHandler_;
};

} // namespace xqc

#endif
