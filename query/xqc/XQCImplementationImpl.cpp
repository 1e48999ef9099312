// The root object of the C interface and its creator.
#include "xqc/XQCImplementationImpl.hpp"

#include <memory>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/XQQuery.hpp"
#include "xqc/XQCExpressionImpl.hpp"
#include "xqc/XQCSequenceImpl.hpp"
#include "xqc/XQCStaticContextImpl.hpp"
#include "xqc/XQCSupport.hpp"

#include "m_apm.h"

// Fills a C function table whose entries build the other objects of the interface: static
// contexts, prepared expressions and sequences. Query text from a string, file or stream is
// wrapped in an input source and ends up in prepareSource; document text takes the same three
// routes into parseSource, and C values go through makeSequence. The last two build a default
// engine context, pass it to the new XQCSequenceImpl and only then give up their own hold on it.
// Failures come back as XQC_Error codes, and the output parameter is written only on success.
XERCES_CPP_NAMESPACE_USE

namespace xqc {

XQCImplementationImpl::XQCImplementationImpl()
{
  // table_ lies behind entry_ in the object, so of() subtracts its offset from the pointer a
  // client passes in. Nothing else initializes the table: a new entry must be set here, or clients
  // would call an indeterminate pointer.
  table_.create_context = create_context;
  table_.prepare = prepare;
  table_.prepare_file = prepare_file;
  table_.prepare_stream = prepare_stream;
  table_.parse_document = parse_document;
  table_.parse_document_file = parse_document_file;
  table_.parse_document_stream = parse_document_stream;
  table_.create_empty_sequence = create_empty_sequence;
  table_.create_singleton_sequence = create_singleton_sequence;
  table_.create_string_sequence = create_string_sequence;
  table_.create_integer_sequence = create_integer_sequence;
  table_.create_double_sequence = create_double_sequence;
  table_.get_interface = get_interface;
  table_.free = free;
}

XQC_Error XQCImplementationImpl::create_context(XQC_Implementation *, XQC_StaticContext **context)
{
  return guarded([&] {
    *context = (new XQCStaticContextImpl)->table();
    return XQC_NO_ERROR;
  });
}

// Parses the text in an engine context made from `context` (null gives the defaults) and turns
// each kind of exception into its code. Engine errors are also reported through the static
// context, except for a read failure that has a code of its own.
XQC_Error XQCImplementationImpl::prepareSource(InputSource &source, const XQC_StaticContext *context,
                                               XQC_Expression **expression, XQC_Error readFailure)
{
  try {
    XQQuery *query = Vintrel::parse(source, XQCStaticContextImpl::createEngineContext(context), 0,
                                    XMLPlatformUtils::fgMemoryManager);
    // Holds the query until the expression object exists; if `new` throws, the query is deleted
    // here instead of leaking.
    std::unique_ptr<XQQuery> owner(query);
    *expression = (new XQCExpressionImpl(query))->table();
    owner.release();
    return XQC_NO_ERROR;
  }
  catch(const ContextException &e) {
    // With a file or stream, a ContextException returns XQC_UNRECOGNIZED_ENCODING and reports
    // nothing. With a string, readFailure is XQC_NO_ERROR, so the same exception is reported and
    // returned as XQC_DYNAMIC_ERROR.
    if(readFailure != XQC_NO_ERROR) return readFailure;
    reportStaticContextError(context, XQC_DYNAMIC_ERROR, e);
    return XQC_DYNAMIC_ERROR;
  }
  catch(const XPath2TypeMatchException &e) {
    reportStaticContextError(context, XQC_TYPE_ERROR, e);
    return XQC_TYPE_ERROR;
  }
  catch(const StaticErrorException &e) {
    reportStaticContextError(context, XQC_STATIC_ERROR, e);
    return XQC_STATIC_ERROR;
  }
  catch(const XQException &e) {
    // Handlers are tried in order, so this general one has to stay behind the specific ones above,
    // which would otherwise lose their own codes.
    reportStaticContextError(context, XQC_DYNAMIC_ERROR, e);
    return XQC_DYNAMIC_ERROR;
  }
  catch(...) {
    return XQC_INTERNAL_ERROR;
  }
}

XQC_Error XQCImplementationImpl::prepare(XQC_Implementation *, const char *string, const XQC_StaticContext *context,
                                         XQC_Expression **expression)
{
  return guarded([&] {
    // A null string is parsed as empty text. The source is built inside guarded because its
    // construction can fail before prepareSource and its handlers are entered.
    CharInputSource source(string != 0 ? string : "");
    return prepareSource(source, context, expression, XQC_NO_ERROR);
  });
}

XQC_Error XQCImplementationImpl::prepare_file(XQC_Implementation *, FILE *file, const XQC_StaticContext *context,
                                              XQC_Expression **expression)
{
  return guarded([&] {
    FileInputSource source(file);
    return prepareSource(source, context, expression, XQC_UNRECOGNIZED_ENCODING);
  });
}

XQC_Error XQCImplementationImpl::prepare_stream(XQC_Implementation *, XQC_InputStream *stream,
                                                const XQC_StaticContext *context, XQC_Expression **expression)
{
  // Built outside the guarded call, so that a failed construction can be told from a failed parse:
  // only the first frees the stream by hand.
  std::unique_ptr<XQCInputSource> source;
  try {
    source.reset(new XQCInputSource(stream));
  }
  catch(...) {
    // The stream is freed in every case.
    if(stream != 0) stream->free(stream);
    return XQC_INTERNAL_ERROR;
  }
  return guarded([&] { return prepareSource(*source, context, expression, XQC_UNRECOGNIZED_ENCODING); });
}

// Parses a document in a fresh default context and returns it as a sequence of one item. The node
// lives in that context's memory, so the sequence must own the context.
XQC_Error XQCImplementationImpl::parseSource(InputSource &source, XQC_Sequence **sequence)
{
  return guarded([&] {
    std::unique_ptr<DynamicContext> context(XQCStaticContextImpl::createEngineContext(0));
    try {
      Node::Ptr document = context->parseDocument(source, 0, 0);
      *sequence = (new XQCSequenceImpl(Result(Item::Ptr(document)), context.get(), 0))->table();
      // The sequence owns the context from here on; keeping it in the unique_ptr as well would
      // delete it twice.
      context.release();
      return XQC_NO_ERROR;
    }
    catch(const XQException &) {
      // Engine errors become XQC_PARSE_ERROR here; other exceptions pass on to guarded.
      return XQC_PARSE_ERROR;
    }
  });
}

XQC_Error XQCImplementationImpl::parse_document(XQC_Implementation *, const char *string, XQC_Sequence **sequence)
{
  return guarded([&] {
    CharInputSource source(string != 0 ? string : "");
    return parseSource(source, sequence);
  });
}

XQC_Error XQCImplementationImpl::parse_document_file(XQC_Implementation *, FILE *file, XQC_Sequence **sequence)
{
  return guarded([&] {
    FileInputSource source(file);
    return parseSource(source, sequence);
  });
}

XQC_Error XQCImplementationImpl::parse_document_stream(XQC_Implementation *, XQC_InputStream *stream,
                                                       XQC_Sequence **sequence)
{
  std::unique_ptr<XQCInputSource> source;
  try {
    source.reset(new XQCInputSource(stream));
  }
  catch(...) {
    if(stream != 0) stream->free(stream);
    return XQC_INTERNAL_ERROR;
  }
  // No guarded call is needed around this one, as parseSource has its own.
  return parseSource(*source, sequence);
}

namespace {

// A sequence over the items that `fill` adds, with a default context of
// its own; an engine error while filling answers `engineError`.
template <class F> XQC_Error makeSequence(XQC_Sequence **sequence, XQC_Error engineError, F fill)
{
  return guarded([&] {
    std::unique_ptr<DynamicContext> context(XQCStaticContextImpl::createEngineContext(0));
    // Declared after the context, so it is destroyed first and its items go while their memory
    // still exists.
    Sequence items(XMLPlatformUtils::fgMemoryManager);
    try {
      XQC_Error code = fill(items, context.get());
      // A refusal by `fill` returns before `*sequence` is written; the items and the context are
      // then destroyed on the way out.
      if(code != XQC_NO_ERROR) return code;
    }
    catch(const XQException &) {
      return engineError;
    }
    *sequence = (new XQCSequenceImpl(Result(items), context.get(), 0))->table();
    context.release();
    return XQC_NO_ERROR;
  });
}

} // namespace

XQC_Error XQCImplementationImpl::create_empty_sequence(XQC_Implementation *, XQC_Sequence **sequence)
{
  return makeSequence(sequence, XQC_INTERNAL_ERROR, [](Sequence &, DynamicContext *) { return XQC_NO_ERROR; });
}

XQC_Error XQCImplementationImpl::create_singleton_sequence(XQC_Implementation *, XQC_ItemType type,
                                                           const char *value, XQC_Sequence **sequence)
{
  return makeSequence(sequence, XQC_INVALID_ARGUMENT, [&](Sequence &items, DynamicContext *context) {
    Item::Ptr item = createAtomicFromText(type, value, context);
    // A null item means that no value of this type was made from the text; it is answered with the
    // same code as an engine error during the conversion.
    if(item.isNull()) return XQC_INVALID_ARGUMENT;
    items.addItem(item);
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCImplementationImpl::create_string_sequence(XQC_Implementation *, const char *values[],
                                                        unsigned int count, XQC_Sequence **sequence)
{
  return makeSequence(sequence, XQC_INVALID_ARGUMENT, [&](Sequence &items, DynamicContext *context) {
    // `count` alone sets the length: 0 gives an empty sequence without reading `values`, and a
    // null entry becomes an empty string rather than ending the list.
    for(unsigned int i = 0; i < count; ++i) {
      const XMLCh *text = context->getMemoryManager()->getPooledString(values[i] != 0 ? values[i] : "");
      items.addItem(context->getItemFactory()->createString(text, context));
    }
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCImplementationImpl::create_integer_sequence(XQC_Implementation *, int values[], unsigned int count,
                                                         XQC_Sequence **sequence)
{
  return makeSequence(sequence, XQC_INVALID_ARGUMENT, [&](Sequence &items, DynamicContext *context) {
    for(unsigned int i = 0; i < count; ++i) items.addItem(context->getItemFactory()->createInteger(values[i], context));
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCImplementationImpl::create_double_sequence(XQC_Implementation *, double values[], unsigned int count,
                                                        XQC_Sequence **sequence)
{
  return makeSequence(sequence, XQC_INVALID_ARGUMENT, [&](Sequence &items, DynamicContext *context) {
    for(unsigned int i = 0; i < count; ++i)
      items.addItem(context->getItemFactory()->createDouble(MAPM(values[i]), context));
    return XQC_NO_ERROR;
  });
}

void *XQCImplementationImpl::get_interface(const XQC_Implementation *, const char *)
{
  // Every name is answered with null: there are no further interfaces.
  return 0;
}

void XQCImplementationImpl::free(XQC_Implementation *implementation)
{
  delete of(implementation);
}

} // namespace xqc

extern "C" XQC_Implementation *createXQCImplementation(int version)
{
  // Versions 0 and 1 give the same object; 2 or -1, for instance, gives null.
  if(version != 0 && version != 1) return 0;
  // Starting the library or allocating may throw, and no exception may cross into a C caller, so
  // null stands for failure here too.
  try {
    return (new xqc::XQCImplementationImpl)->table();
  }
  catch(...) {
    return 0;
  }
}
