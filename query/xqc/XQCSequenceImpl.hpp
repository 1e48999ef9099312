// XQCSequenceImpl: the sequence of the C interface, a forward-only cursor
// over a lazy engine result with a current item whose type, name and value
// the client reads as C values and UTF-8 strings.
#ifndef VINTREL_XQC_XQCSEQUENCEIMPL_HPP
#define VINTREL_XQC_XQCSEQUENCEIMPL_HPP

#include <memory>
#include <string>
#include <vector>

#include "runtime/Result.hpp"
#include "xqc/xqc.h"

class DynamicContext;

namespace xqc {

// The engine contexts whose memory holds some items. Items live in the
// memory of the context that made them, so whatever keeps an item (a
// sequence, a context item, a bound variable) also keeps these contexts:
// the last holder deletes a context, after its own items have gone.
typedef std::vector<std::shared_ptr<DynamicContext>> ContextHolders;

// Adds to `to` the contexts of `from` that it lacks.
void addHolders(ContextHolders &to, const ContextHolders &from);

class XQCSequenceImpl
{
public:
  // Takes the result over and owns `context`; a null context: the sequence
  // makes a default engine context of its own, so its accessors never
  // evaluate without one. `handler` (may be null) receives the errors of
  // next. `holders` are the contexts whose items the result may return.
  XQCSequenceImpl(const Result &result, DynamicContext *context, XQC_ErrorHandler *handler,
                  const ContextHolders &holders = ContextHolders());
  ~XQCSequenceImpl();

  XQC_Sequence *table() { return &table_; }
  static XQCSequenceImpl *of(const XQC_Sequence *table)
  {
    return reinterpret_cast<XQCSequenceImpl *>(const_cast<XQC_Sequence *>(table));
  }

  const Item::Ptr &current() const { return current_; }
  DynamicContext *context() const { return context_.get(); }
  // The contexts that any item of this sequence may live in.
  ContextHolders holders() const;
  // The items not read yet, evaluated at once; the sequence is drained.
  Sequence drain();

private:
  XQCSequenceImpl(const XQCSequenceImpl &);
  XQCSequenceImpl &operator=(const XQCSequenceImpl &);

  static XQC_Error next(XQC_Sequence *sequence);
  static XQC_Error item_type(const XQC_Sequence *sequence, XQC_ItemType *type);
  static XQC_Error type_name(const XQC_Sequence *sequence, const char **uri, const char **name);
  static XQC_Error string_value(const XQC_Sequence *sequence, const char **value);
  static XQC_Error integer_value(const XQC_Sequence *sequence, int *value);
  static XQC_Error double_value(const XQC_Sequence *sequence, double *value);
  static XQC_Error node_name(const XQC_Sequence *sequence, const char **uri, const char **name);
  static void *get_interface(const XQC_Sequence *sequence, const char *name);
  static void free(XQC_Sequence *sequence);

  XQC_Sequence table_;
  Result result_;
  std::shared_ptr<DynamicContext> context_;
  ContextHolders holders_;
  Item::Ptr current_;
  XQC_ErrorHandler *handler_;
  std::string typeURI_, typeName_, stringValue_, nodeURI_, nodeName_;
};

} // namespace xqc

#endif
