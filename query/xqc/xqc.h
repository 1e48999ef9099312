/* xqc.h: the C interface of the query engine. A client drives the engine
 * through five tables of function pointers: the implementation (made by
 * createXQCImplementation), static contexts, prepared expressions, dynamic
 * contexts and sequences. Every slot takes the table it was read from as
 * its first argument; every string crossing the interface is UTF-8; no
 * exception crosses it: every operation answers an XQC_Error code.
 */
#ifndef VINTREL_XQC_H
#define VINTREL_XQC_H

#include <stdio.h>

#include "utils/VintrelExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives clients a plain C view of the engine, in which objects are made by one another: the
   implementation makes static contexts and, from query text and such a context, expressions; an
   expression makes dynamic contexts and is executed with one to yield a sequence. Results come
   back through out parameters, since the return value is the error code. Error handlers and input
   streams run the other way: the client fills in their slots and the engine calls them. Slot order
   and enumeration values are part of the binary interface, so changing either breaks clients
   already compiled. */
typedef struct XQC_Implementation_s XQC_Implementation;
typedef struct XQC_StaticContext_s XQC_StaticContext;
typedef struct XQC_Expression_s XQC_Expression;
typedef struct XQC_DynamicContext_s XQC_DynamicContext;
typedef struct XQC_Sequence_s XQC_Sequence;
typedef struct XQC_InputStream_s XQC_InputStream;
typedef struct XQC_ErrorHandler_s XQC_ErrorHandler;

/* The numbers are written out because compiled clients hold them as plain integers. The template
   `mapped` produces 9, 10 and 11 from engine exceptions and 6 from anything else that is thrown. */
typedef enum {
  XQC_NO_ERROR = 0,
  XQC_END_OF_SEQUENCE = 1,
  XQC_NO_CURRENT_ITEM = 2,
  XQC_PARSE_ERROR = 3,
  XQC_INVALID_ARGUMENT = 4,
  XQC_NOT_NODE = 5,
  XQC_INTERNAL_ERROR = 6,
  XQC_RESERVED_7 = 7, /* never returned */
  XQC_UNRECOGNIZED_ENCODING = 8,
  XQC_STATIC_ERROR = 9,
  XQC_TYPE_ERROR = 10,
  XQC_DYNAMIC_ERROR = 11,
  XQC_RESERVED_12 = 12 /* never returned */
} XQC_Error;

/* The order carries meaning. Codes 1 to 7 run parallel to the node kind table in itemTypeOf, and 8
   to 30 are the engine's atomic index plus 8. A code inserted in the middle would shift those
   after it and break both mappings. */
typedef enum {
  /* Also what itemTypeOf answers for an item that is neither a node nor an atomic value. */
  XQC_EMPTY_TYPE = 0,
  XQC_DOCUMENT_TYPE,
  XQC_ELEMENT_TYPE,
  XQC_ATTRIBUTE_TYPE,
  XQC_TEXT_TYPE,
  XQC_PROCESSING_INSTRUCTION_TYPE,
  XQC_COMMENT_TYPE,
  XQC_NAMESPACE_TYPE,
  /* Value 8, the base of the atomic range: toAtomicObjectType subtracts it, so this code is index
     0. */
  XQC_ANY_SIMPLE_TYPE,
  XQC_ANY_URI_TYPE,
  XQC_BASE_64_BINARY_TYPE,
  XQC_BOOLEAN_TYPE,
  XQC_DATE_TYPE,
  XQC_DATE_TIME_TYPE,
  XQC_DAY_TIME_DURATION_TYPE,
  /* Covers xs:integer too, which is derived from decimal and has no code here: itemTypeOf goes by
     the primitive type. */
  XQC_DECIMAL_TYPE,
  XQC_DOUBLE_TYPE,
  XQC_DURATION_TYPE,
  XQC_FLOAT_TYPE,
  XQC_G_DAY_TYPE,
  XQC_G_MONTH_TYPE,
  XQC_G_MONTH_DAY_TYPE,
  XQC_G_YEAR_TYPE,
  XQC_G_YEAR_MONTH_TYPE,
  XQC_HEX_BINARY_TYPE,
  XQC_NOTATION_TYPE,
  XQC_QNAME_TYPE,
  XQC_STRING_TYPE,
  XQC_TIME_TYPE,
  XQC_UNTYPED_ATOMIC_TYPE,
  /* Value 30, the upper limit tested by toAtomicObjectType. A code added after it would be refused
     there until that test is widened. */
  XQC_YEAR_MONTH_DURATION_TYPE
} XQC_ItemType;

/* The newer language is 0 here, so a mode variable cleared to zero means XPath 2.0 and not
   compatibility mode. */
typedef enum { XQC_XPATH2_0 = 0, XQC_XPATH1_0 = 1 } XQC_XPath1Mode;
typedef enum { XQC_PRESERVE_CONS = 0, XQC_STRIP_CONS = 1 } XQC_ConstructionMode;
typedef enum { XQC_ORDERED = 0, XQC_UNORDERED = 1 } XQC_OrderingMode;
/* Decides where an empty key sorts when an "order by" clause does not say so itself. */
typedef enum { XQC_EMPTY_GREATEST = 0, XQC_EMPTY_LEAST = 1 } XQC_OrderEmptyMode;
typedef enum { XQC_PRESERVE_SPACE = 0, XQC_STRIP_SPACE = 1 } XQC_BoundarySpaceMode;
/* One half of the copy-namespaces setting; XQC_InheritMode is the other, and set_copy_ns_mode
   takes the two together. */
typedef enum { XQC_PRESERVE_NS = 0, XQC_NO_PRESERVE_NS = 1 } XQC_PreserveMode;
typedef enum { XQC_INHERIT_NS = 0, XQC_NO_INHERIT_NS = 1 } XQC_InheritMode;

/* Client-owned: the library keeps its address only. The error object is
 * always null; the strings live for the call only. */
struct XQC_ErrorHandler_s {
  /* For the client's own state: the callback receives the handler's address and can reach this
     field through it. */
  void *user_data;
  /* May be null, in which case reportXQCError drops the report. error_uri and error_localname are
     both null when the reason holds no "[err:...]" code, so a client must test them before use;
     description is passed in either case. */
  void (*error)(XQC_ErrorHandler *handler, XQC_Error error, const char *error_uri, const char *error_localname,
                const char *description, XQC_Sequence *error_object);
};

/* Client-made: read answers the bytes placed in the buffer, 0 at the end. */
struct XQC_InputStream_s {
  /* Read once, when XQCInputSource is built around the stream. Null leaves the encoding unset, for
     the reader to detect. */
  const char *encoding;
  void *user_data;
  /* Must not answer more than length: the result is taken as the count of valid bytes and added to
     the stream position. It is called without a null test, so the slot has to be filled. */
  unsigned int (*read)(XQC_InputStream *stream, void *buffer, unsigned int length);
  /* Called by the destructor of XQCInputSource, again without a null test. The stream must not be
     used by the client after that. */
  void (*free)(XQC_InputStream *stream);
};

/* Query text and documents can each come from a string, a C FILE or a client stream, matching the
   three input sources of XQCSupport. */
struct XQC_Implementation_s {
  XQC_Error (*create_context)(XQC_Implementation *implementation, XQC_StaticContext **context);
  XQC_Error (*prepare)(XQC_Implementation *implementation, const char *string, const XQC_StaticContext *context,
                       XQC_Expression **expression);
  /* FileInputSource neither rewinds nor closes the file: bytes the client has already read are not
     part of the query, and closing it stays the client's task. */
  XQC_Error (*prepare_file)(XQC_Implementation *implementation, FILE *file, const XQC_StaticContext *context,
                            XQC_Expression **expression);
  /* The stream is freed when the call ends, whatever it answers. */
  XQC_Error (*prepare_stream)(XQC_Implementation *implementation, XQC_InputStream *stream,
                              const XQC_StaticContext *context, XQC_Expression **expression);
  XQC_Error (*parse_document)(XQC_Implementation *implementation, const char *string, XQC_Sequence **sequence);
  XQC_Error (*parse_document_file)(XQC_Implementation *implementation, FILE *file, XQC_Sequence **sequence);
  XQC_Error (*parse_document_stream)(XQC_Implementation *implementation, XQC_InputStream *stream,
                                     XQC_Sequence **sequence);
  XQC_Error (*create_empty_sequence)(XQC_Implementation *implementation, XQC_Sequence **sequence);
  /* The type has to be an atomic code, 8 to 30, since createAtomicFromText gives null for the
     rest. The value is the lexical form, such as "42" with XQC_DECIMAL_TYPE. */
  XQC_Error (*create_singleton_sequence)(XQC_Implementation *implementation, XQC_ItemType type, const char *value,
                                         XQC_Sequence **sequence);
  /* The array has no terminator; count alone tells its length. */
  XQC_Error (*create_string_sequence)(XQC_Implementation *implementation, const char *values[], unsigned int count,
                                      XQC_Sequence **sequence);
  XQC_Error (*create_integer_sequence)(XQC_Implementation *implementation, int values[], unsigned int count,
                                       XQC_Sequence **sequence);
  XQC_Error (*create_double_sequence)(XQC_Implementation *implementation, double values[], unsigned int count,
                                      XQC_Sequence **sequence);
  void *(*get_interface)(const XQC_Implementation *implementation, const char *name);
  void (*free)(XQC_Implementation *implementation);
};

/* Slots must be called with the address of the original table. XQCStaticContextImpl::of casts that
   address back to the object holding the table as its first member, so a struct copied by the
   client would lead the slots to the wrong memory. */
struct XQC_StaticContext_s {
  XQC_Error (*create_child_context)(XQC_StaticContext *context, XQC_StaticContext **child);
  XQC_Error (*declare_ns)(XQC_StaticContext *context, const char *prefix, const char *uri);
  XQC_Error (*get_ns_by_prefix)(XQC_StaticContext *context, const char *prefix, const char **result_ns);
  XQC_Error (*set_default_element_and_type_ns)(XQC_StaticContext *context, const char *uri);
  XQC_Error (*get_default_element_and_type_ns)(XQC_StaticContext *context, const char **uri);
  XQC_Error (*set_default_function_ns)(XQC_StaticContext *context, const char *uri);
  XQC_Error (*get_default_function_ns)(XQC_StaticContext *context, const char **uri);
  XQC_Error (*set_xpath_compatib_mode)(XQC_StaticContext *context, XQC_XPath1Mode mode);
  XQC_Error (*get_xpath_compatib_mode)(XQC_StaticContext *context, XQC_XPath1Mode *mode);
  XQC_Error (*set_construction_mode)(XQC_StaticContext *context, XQC_ConstructionMode mode);
  XQC_Error (*get_construction_mode)(XQC_StaticContext *context, XQC_ConstructionMode *mode);
  XQC_Error (*set_ordering_mode)(XQC_StaticContext *context, XQC_OrderingMode mode);
  XQC_Error (*get_ordering_mode)(XQC_StaticContext *context, XQC_OrderingMode *mode);
  XQC_Error (*set_default_order_empty_sequences)(XQC_StaticContext *context, XQC_OrderEmptyMode mode);
  XQC_Error (*get_default_order_empty_sequences)(XQC_StaticContext *context, XQC_OrderEmptyMode *mode);
  XQC_Error (*set_boundary_space_policy)(XQC_StaticContext *context, XQC_BoundarySpaceMode mode);
  XQC_Error (*get_boundary_space_policy)(XQC_StaticContext *context, XQC_BoundarySpaceMode *mode);
  /* Sets two independent choices in one call, so to change one of them, read both with
     get_copy_ns_mode and pass the other back. */
  XQC_Error (*set_copy_ns_mode)(XQC_StaticContext *context, XQC_PreserveMode preserve, XQC_InheritMode inherit);
  XQC_Error (*get_copy_ns_mode)(XQC_StaticContext *context, XQC_PreserveMode *preserve, XQC_InheritMode *inherit);
  XQC_Error (*set_base_uri)(XQC_StaticContext *context, const char *base_uri);
  XQC_Error (*get_base_uri)(XQC_StaticContext *context, const char **base_uri);
  /* The handler has to stay alive for as long as this context may report through it. */
  XQC_Error (*set_error_handler)(XQC_StaticContext *context, XQC_ErrorHandler *handler);
  /* Takes a const context because reportStaticContextError fetches the handler through this slot
     from the const table it is given. */
  XQC_Error (*get_error_handler)(const XQC_StaticContext *context, XQC_ErrorHandler **handler);
  void *(*get_interface)(const XQC_StaticContext *context, const char *name);
  void (*free)(XQC_StaticContext *context);
};

struct XQC_Expression_s {
  XQC_Error (*create_context)(const XQC_Expression *expression, XQC_DynamicContext **context);
  /* The expression and the dynamic context come in as const; the result is a separate sequence
     with its own free slot. */
  XQC_Error (*execute)(const XQC_Expression *expression, const XQC_DynamicContext *context,
                       XQC_Sequence **sequence);
  void *(*get_interface)(const XQC_Expression *expression, const char *name);
  void (*free)(XQC_Expression *expression);
};

/* Variables are named by namespace URI and name, not by a prefix, so the declarations of the
   static context play no part in the signatures. */
struct XQC_DynamicContext_s {
  /* Adopts value; a null value removes the binding. */
  XQC_Error (*set_variable)(XQC_DynamicContext *context, const char *uri, const char *name, XQC_Sequence *value);
  /* The binding comes back as a sequence table through value, while the returned code tells only
     whether the call worked. */
  XQC_Error (*get_variable)(const XQC_DynamicContext *context, const char *uri, const char *name,
                            XQC_Sequence **value);
  XQC_Error (*set_context_item)(XQC_DynamicContext *context, XQC_Sequence *value);
  XQC_Error (*get_context_item)(const XQC_DynamicContext *context, XQC_Sequence **value);
  XQC_Error (*set_implicit_timezone)(XQC_DynamicContext *context, int timezone);
  XQC_Error (*get_implicit_timezone)(const XQC_DynamicContext *context, int *timezone);
  XQC_Error (*set_error_handler)(XQC_DynamicContext *context, XQC_ErrorHandler *handler);
  XQC_Error (*get_error_handler)(const XQC_DynamicContext *context, XQC_ErrorHandler **handler);
  void *(*get_interface)(const XQC_DynamicContext *context, const char *name);
  void (*free)(XQC_DynamicContext *context);
};

/* Works as a cursor: next takes the sequence as non-const and moves it, while the reading slots
   take it as const and leave its position alone. */
struct XQC_Sequence_s {
  XQC_Error (*next)(XQC_Sequence *sequence);
  XQC_Error (*item_type)(const XQC_Sequence *sequence, XQC_ItemType *type);
  /* The name comes in two parts, namespace URI and name, as in node_name. It can tell more than
     item_type, whose codes stop at the primitive types. */
  XQC_Error (*type_name)(const XQC_Sequence *sequence, const char **uri, const char **name);
  XQC_Error (*string_value)(const XQC_Sequence *sequence, const char **value);
  XQC_Error (*integer_value)(const XQC_Sequence *sequence, int *value);
  XQC_Error (*double_value)(const XQC_Sequence *sequence, double *value);
  XQC_Error (*node_name)(const XQC_Sequence *sequence, const char **uri, const char **name);
  void *(*get_interface)(const XQC_Sequence *sequence, const char *name);
  void (*free)(XQC_Sequence *sequence);
};

/* The root of the interface, for interface versions 0 and 1 (else null, as
 * when the library cannot start). Free it last, with its free slot. */
VINTREL_EXPORT XQC_Implementation *createXQCImplementation(int version);

#ifdef __cplusplus
}
#endif

#endif
