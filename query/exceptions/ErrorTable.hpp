// The engine's errors with a fixed text: one table of the error, its
// exception class and its message, and the one way to raise them.
//
// Each row is ERROR(Id, Class, text):
//   Id     the VintrelError enumerator, named after what went wrong
//   Class  the XQException subclass raised (ExceptionClasses.hpp); one error
//          code is raised as one class
//   text   the message, with its error code in brackets; for a message
//          built from parts (and for a Xerces-C message), what follows it
//
// A throw site writes VINTREL_RAISE(Id, location): the raising function's
// name ("Class::function", as the compiler spells it) and the source
// position come from the compiler, never typed by hand. A helper that raises
// for its caller takes a `const ErrorSite &` and is called with VINTREL_SITE.
// Messages built from parts keep their class in the table too and are raised
// with VINTREL_RAISE_TEXT(Id, text, location). Xerces-C exceptions are turned
// into the engine's with VINTREL_RAISE_XERCES(Id, exception, location), where
// the caller calls Xerces-C.
#ifndef VINTREL_EXCEPTIONS_ERRORTABLE_HPP
#define VINTREL_EXCEPTIONS_ERRORTABLE_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "exceptions/ExceptionClasses.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class XMLException;
XERCES_CPP_NAMESPACE_END

#define VINTREL_ERRORS(ERROR)                                                                                        \
  ERROR(DivisionByZero, XPath2ErrorException, u"Division by zero [err:FOAR0001]")                                    \
  ERROR(DurationOverflow, IllegalArgumentException, u"Overflow in duration operation [err:FODT0002]")                \
  ERROR(DurationMultiplyByNaN, IllegalArgumentException, u"Cannot multiply a duration by NaN [err:FOCA0005].")       \
  ERROR(DurationDivideByNaN, IllegalArgumentException, u"Cannot divide a duration by NaN [err:FOCA0005].")           \
  ERROR(DurationAddNotSupported, IllegalArgumentException, u"add operation not supported for given types")           \
  ERROR(DurationSubtractNotSupported, IllegalArgumentException, u"subtract operation not supported for given types") \
  ERROR(DurationMultiplyNotSupported, IllegalArgumentException, u"multiply operator for given types not supported")  \
  ERROR(EqualityNotSupported, IllegalArgumentException,                                                              \
        u"Equality operator for given types not supported [err:XPTY0004]")                                           \
  ERROR(DurationDivideNotSupported, IllegalArgumentException, u"divide operator for given types not supported")      \
  ERROR(TypeNotFound, TypeNotFoundException, u" not found")                                                          \
  ERROR(InvalidLexicalValue, InvalidLexicalSpaceException, u" [err:FORG0001]")                                       \
  ERROR(InvalidPrimitiveValue, InvalidLexicalSpaceException, u"")                                                    \
  ERROR(DuplicateTemplateName, StaticErrorException, u" [err:XTSE0660].")                                            \
  ERROR(UnboundPrefix, NamespaceLookupException, u"' [err:XPST0081]")                                                \
  ERROR(UnknownCollation, ContextException, u"') is not defined [err:FOCH0002]")                                     \
  ERROR(NotStarted, ContextException, u"No memory manager: the library has not been initialised [err:VINTREL]")      \
  ERROR(ExpressionTooDeep, StaticErrorException, u"The expression is nested too deeply [err:VINTREL]")               \
  ERROR(CastToNonAtomicType, TypeErrorException, u"Cannot cast to a non atomic type")                                \
  ERROR(LiteralNotAtomic, IllegalArgumentException, u"Cannot create an ASTNode literal for a non atomic item")       \
  ERROR(WrongArgumentCount, FunctionException, u"Wrong number of arguments")                                         \
  ERROR(InvalidBoolean, XPath2TypeCastException, u"Invalid representation of boolean [err:FORG0001]")                \
  ERROR(CodepointNotInteger, XPath2ErrorException, u"Only integers can be treated as codepoints.")                   \
  ERROR(CodepointNotLegal, XPath2ErrorException, u"Codepoint not legal [err:FOCH0001].")                             \
  ERROR(InsertSourceUpdating, StaticErrorException, u"It is a static error for the source expression of an insert expression to be an updating expression [err:XUST0001]") \
  ERROR(InsertTargetUpdating, StaticErrorException, u"It is a static error for the target expression of an insert expression to be an updating expression [err:XUST0001]") \
  ERROR(DeleteTargetUpdating, StaticErrorException, u"It is a static error for the target expression of a delete expression to be an updating expression [err:XUST0001]") \
  ERROR(ReplaceTargetUpdating, StaticErrorException, u"It is a static error for the target expression of a replace expression to be an updating expression [err:XUST0001]") \
  ERROR(ReplaceWithUpdating, StaticErrorException, u"It is a static error for the with expression of a replace expression to be an updating expression [err:XUST0001]") \
  ERROR(RenameTargetUpdating, StaticErrorException, u"It is a static error for the target expression of a rename expression to be an updating expression [err:XUST0001]") \
  ERROR(RenameNameUpdating, StaticErrorException, u"It is a static error for the name expression of a rename expression to be an updating expression [err:XUST0001]") \
  ERROR(CopyUpdating, StaticErrorException, u"It is a static error for the copy expression of a transform expression to be an updating expression [err:XUST0001]") \
  ERROR(ModifyNotUpdating, StaticErrorException, u"The modify expression is not an updating expression [err:XUST0002]") \
  ERROR(ReturnUpdating, StaticErrorException, u"It is a static error for the return expression of a transform expression to be an updating expression [err:XUST0001]") \
  ERROR(TargetNotCopied, StaticErrorException, u"The target node of an update expression in the transform expression is not a node from the copy clauses [err:XUDY0014]") \
  ERROR(InsertAttributeOrder, ASTException, u" expression [err:XUTY0004]") \
  ERROR(InsertIntoTargetKind, XPath2TypeMatchException, u" expression not to be a single element or document [err:XUTY0005]") \
  ERROR(InsertBesideTargetKind, XPath2TypeMatchException, u" expression must be a single element, text, comment, or processing instruction node [err:XUTY0006]") \
  ERROR(InsertBesideNoParent, XPath2TypeMatchException, u" expression does not have a parent [err:XUDY0029]") \
  ERROR(InsertAttributeIntoDocument, XPath2TypeMatchException, u"It is a type error if an insert expression specifies the insertion of an attribute node into a document node [err:XUTY0022]") \
  ERROR(InsertAttributeBesideDocumentChild, XPath2TypeMatchException, u"It is a type error if an insert expression specifies the insertion of an attribute node before or after a child of a document node [err:XUDY0030]") \
  ERROR(ImpliedNamespaceOnParent, DynamicErrorException, u") conflicts with those already existing on the parent element of the target attribute [err:XUDY0023]") \
  ERROR(ImpliedNamespaceOnTarget, DynamicErrorException, u") conflicts with those already existing on the target element [err:XUDY0023]") \
  ERROR(ReplaceDocument, XPath2TypeMatchException, u"The target expression of a replace expression does not return a single node that is not a document node [err:XUTY0008]") \
  ERROR(ReplaceNoParent, XPath2TypeMatchException, u"The target node of a replace expression does not have a parent [err:XUDY0009]") \
  ERROR(ReplaceNodeWithAttribute, XPath2TypeMatchException, u"The with expression of a replace expression must not contain attributes when not replacing an attribute [err:XUTY0010]") \
  ERROR(ReplaceAttributeWithNode, XPath2TypeMatchException, u"The with expression of a replace expression must only contain attributes when replacing an attribute [err:XUTY0011]") \
  ERROR(CommentAdjacentHyphens, DynamicErrorException, u"The replace value of expression would result in a comment node whose content contains two adjacent hyphens [err:XQDY0072]") \
  ERROR(CommentEndsWithHyphen, DynamicErrorException, u"The replace value of expression would result in a comment node whose content ends with a hyphen [err:XQDY0072]") \
  ERROR(PIContentEndMarker, DynamicErrorException, u"The replace value of expression would result in a processing instruction node whose content includes the string \"?>\" [err:XQDY0026]") \
  ERROR(RenameTargetKind, XPath2TypeMatchException, u"It is a type error for the target expression of a rename expression not to be a single element, attribute or processing instruction [err:XUTY0012]") \
  ERROR(RenamePIPrefix, XPath2TypeMatchException, u"The target of a rename expression is a processing instruction node, and the new name expression returned a QName with a non-empty namespace prefix [err:XUDY0025]") \
  ERROR(PutNodeKind, FunctionException, u"The argument to fn:put is not a document or element node [err:FOUP0001]") \
  ERROR(PutNoURI, FunctionException, u"The uri argument to fn:put is empty [err:FOUP0002]") \
  ERROR(PutNoBaseURI, FunctionException, u"Base uri undefined in the static context [err:FONS0005]") \
  ERROR(PutInvalidURI, FunctionException, u"The argument to fn:put is not a valid xs:anyURI [err:FOUP0002]") \
  ERROR(PartialApplicationUnavailable, XPath2ErrorException, u"Partial application is not available [err:TBD]")      \
  ERROR(RegexRepeatsEmptyGroup, FunctionException,                                                                   \
        u"Invalid regular expression: a group that can match the zero-length string cannot be repeated without an "  \
        u"upper bound [err:FORX0002]")

enum class VintrelError
{
#define VINTREL_ERROR_ENUMERATOR(Id, Class, text) Id,
  VINTREL_ERRORS(VINTREL_ERROR_ENUMERATOR)
#undef VINTREL_ERROR_ENUMERATOR
};

// Where an error is raised: the compiler's full function signature and the
// source position.
struct ErrorSite
{
  const char *function;
  const char *file;
  unsigned int line;
};

#define VINTREL_SITE (ErrorSite{__PRETTY_FUNCTION__, __FILE__, __LINE__})

// The table's text of `error`.
const XMLCh *errorText(VintrelError error);

// "Class::function" of a compiler signature such as
// "Numeric::Ptr ATDecimalOrDerivedImpl::divide(const Numeric::Ptr&) const";
// an anonymous namespace is left out.
const char *errorFunctionName(const char *signature, char *buffer, unsigned int size);

// Raise `error` as its table class, at `site`, located at `location` (may be
// null). The message is the table's text, preceded by `text` or by the
// Xerces-C exception's message in the other two forms.
[[noreturn]] void raiseError(VintrelError error, const ErrorSite &site, const LocationInfo *location);
[[noreturn]] void raiseError(VintrelError error, const XMLCh *text, const ErrorSite &site,
                             const LocationInfo *location);
[[noreturn]] void raiseXercesError(VintrelError error, const xercesc::XMLException &e, const ErrorSite &site,
                                   const LocationInfo *location);

#define VINTREL_RAISE(Id, location) raiseError(VintrelError::Id, VINTREL_SITE, location)
#define VINTREL_RAISE_TEXT(Id, text, location) raiseError(VintrelError::Id, text, VINTREL_SITE, location)
#define VINTREL_RAISE_XERCES(Id, e, location) raiseXercesError(VintrelError::Id, e, VINTREL_SITE, location)

#endif
