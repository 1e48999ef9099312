// XQCImplementationImpl: the root object of the C interface. It keeps the
// library started while it exists and makes static contexts, prepared
// expressions, parsed documents and sequences of C values.
#ifndef VINTREL_XQC_XQCIMPLEMENTATIONIMPL_HPP
#define VINTREL_XQC_XQCIMPLEMENTATIONIMPL_HPP

#include <cstddef>

#include "simple-api/Vintrel.hpp"
#include "xqc/xqc.h"

XERCES_CPP_NAMESPACE_BEGIN
class InputSource;
XERCES_CPP_NAMESPACE_END

namespace xqc {

class XQCImplementationImpl
{
public:
  XQCImplementationImpl();

  XQC_Implementation *table() { return &table_; }
  // The object behind a table: the table follows the entry object.
  static XQCImplementationImpl *of(const XQC_Implementation *table)
  {
    return reinterpret_cast<XQCImplementationImpl *>(reinterpret_cast<char *>(const_cast<XQC_Implementation *>(table)) -
                                                     offsetof(XQCImplementationImpl, table_));
  }

private:
  XQCImplementationImpl(const XQCImplementationImpl &);
  XQCImplementationImpl &operator=(const XQCImplementationImpl &);

  // Prepares from `source`; `readFailure` is the code of a text that could
  // not be read (8 for files and streams; 0: reported as any other error).
  static XQC_Error prepareSource(xercesc::InputSource &source, const XQC_StaticContext *context,
                                 XQC_Expression **expression, XQC_Error readFailure);
  static XQC_Error parseSource(xercesc::InputSource &source, XQC_Sequence **sequence);

  static XQC_Error create_context(XQC_Implementation *implementation, XQC_StaticContext **context);
  static XQC_Error prepare(XQC_Implementation *implementation, const char *string, const XQC_StaticContext *context,
                           XQC_Expression **expression);
  static XQC_Error prepare_file(XQC_Implementation *implementation, FILE *file, const XQC_StaticContext *context,
                                XQC_Expression **expression);
  static XQC_Error prepare_stream(XQC_Implementation *implementation, XQC_InputStream *stream,
                                  const XQC_StaticContext *context, XQC_Expression **expression);
  static XQC_Error parse_document(XQC_Implementation *implementation, const char *string, XQC_Sequence **sequence);
  static XQC_Error parse_document_file(XQC_Implementation *implementation, FILE *file, XQC_Sequence **sequence);
  static XQC_Error parse_document_stream(XQC_Implementation *implementation, XQC_InputStream *stream,
                                         XQC_Sequence **sequence);
  static XQC_Error create_empty_sequence(XQC_Implementation *implementation, XQC_Sequence **sequence);
  static XQC_Error create_singleton_sequence(XQC_Implementation *implementation, XQC_ItemType type,
                                             const char *value, XQC_Sequence **sequence);
  static XQC_Error create_string_sequence(XQC_Implementation *implementation, const char *values[],
                                          unsigned int count, XQC_Sequence **sequence);
  static XQC_Error create_integer_sequence(XQC_Implementation *implementation, int values[], unsigned int count,
                                           XQC_Sequence **sequence);
  static XQC_Error create_double_sequence(XQC_Implementation *implementation, double values[], unsigned int count,
                                          XQC_Sequence **sequence);
  static void *get_interface(const XQC_Implementation *implementation, const char *name);
  static void free(XQC_Implementation *implementation);

  // Starts the library for the object's lifetime.
  Vintrel entry_;
  XQC_Implementation table_;
};

} // namespace xqc

#endif
