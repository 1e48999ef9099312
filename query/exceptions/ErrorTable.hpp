// The engine's errors with a fixed text: one table of the error, its
// exception class and its message, and the one way to raise them.
//
// Each row is ERROR(Id, Class, text):
//   Id     the VintrelError enumerator, named after what went wrong
//   Class  the XQException subclass raised (ExceptionClasses.hpp), or
//          XQException itself for a syntax error; one error code is raised
//          as one class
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
//
// tests/query/exceptions holds the checks: every row's code is well formed
// and has one class, and no query source types a code into a string, a
// function name into a throw or __FILE__ at a throw site.
#ifndef VINTREL_EXCEPTIONS_ERRORTABLE_HPP
#define VINTREL_EXCEPTIONS_ERRORTABLE_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "exceptions/ExceptionClasses.hpp"

// XMLException is only named as a reference parameter of raiseXercesError, so a forward
// declaration is enough here, and a source that includes this header doesn't pull in the whole
// Xerces-C exception header through it. ErrorTable.cpp calls getMessage() on the object and so
// includes the full definition itself. The declaration has to stand between these macros from
// XercesDefs.hpp because Xerces-C puts its classes in a namespace whose name carries the library
// version. `xercesc` is an alias of that namespace, and C++ doesn't let an alias be reopened with
// `namespace xercesc {`.
XERCES_CPP_NAMESPACE_BEGIN
class XMLException;
// This closes the brace the BEGIN macro opened, so the two must stay paired. Without it,
// VintrelError, ErrorSite and the raise functions would be declared inside the Xerces-C namespace,
// while ErrorTable.cpp defines them at global scope. From here on the class is reached through the
// alias, as xercesc::XMLException.
XERCES_CPP_NAMESPACE_END

// The errors raised where a throw once typed its own class, function name
// and text; a row here serves every place that raises the same text as the
// same class. A row whose text is empty carries a message built at the site.
#define VINTREL_SITE_ERRORS_END
#define VINTREL_SITE_ERRORS(ERROR) \
  ERROR(ExpressionNotCopyable, ASTException, u"This kind of expression cannot be copied [err:VINTREL]") \
  ERROR(PositionVariableConflict, StaticErrorException, u" conflicts with the iteration variable [err:XQST0089]") \
  ERROR(UpdatingForExpression, StaticErrorException, u"It is a static error for the for expression of a FLWOR expression to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingLetExpression, StaticErrorException, u"It is a static error for the let expression of a FLWOR expression to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingOrderByExpression, StaticErrorException, u"It is a static error for the order by expression of a FLWOR expression to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingWhereExpression, StaticErrorException, u"It is a static error for the where expression of a FLWOR expression to be an updating expression [err:XUST0001]") \
  ERROR(ASTMessage, ASTException, u"") \
  ERROR(UpdatingAtomizedExpression, StaticErrorException, u"It is a static error for an atomized expression to be an updating expression [err:XUST0001]") \
  ERROR(TypeMismatch, XPath2TypeMatchException, u" [err:XPTY0004]") \
  ERROR(AttributeConstructorNamespaceDeclaration, ASTException, u"A computed attribute constructor cannot create a namespace declaration [err:XQDY0044]") \
  ERROR(CastTargetNotAtomic, TypeErrorException, u"The target type of a cast expression must be an atomic type that is in the in-scope schema types and is not xs:NOTATION or xdt:anyAtomicType [err:XPST0080]") \
  ERROR(CastToQNameFromOther, TypeErrorException, u"Only a subtype of xs:QName can be cast to a subtype of xs:QName [err:XPTY0004]") \
  ERROR(CastToNotationFromOther, TypeErrorException, u"Only a subtype of xs:NOTATION can be cast to a subtype of xs:NOTATION [err:XPTY0004]") \
  ERROR(CastInputEmpty, TypeErrorException, u"The input to a non-optional cast as expression is an empty sequence [err:XPTY0004]") \
  ERROR(CastInputNotSingle, TypeErrorException, u"The input to a cast as expression is more than one atomic value [err:XPTY0004]") \
  ERROR(CastableTargetNotAtomic, TypeErrorException, u"The target type of a castable expression must be an atomic type that is in the in-scope schema types and is not xs:NOTATION or xdt:anyAtomicType [err:XPST0080]") \
  ERROR(CommentConstructorHyphens, ASTException, u"It is a dynamic error if the result of the content expression of a computed comment constructor contains two adjacent hyphens or ends with a hyphen. [err:XQDY0072]") \
  ERROR(DynamicErrorMessage, DynamicErrorException, u"") \
  ERROR(AttributeChildOfDocument, ASTException, u"An attribute node cannot be a child of a document [err:XPTY0004].") \
  ERROR(NamespaceChildOfDocument, ASTException, u"An namespace node cannot be a child of a document [err:XPTY0004].") \
  ERROR(UpdatingEffectiveBooleanValue, StaticErrorException, u"It is a static error to take the effective boolean value of an updating expression [err:XUST0001]") \
  ERROR(NoEffectiveBooleanValue, XPath2TypeMatchException, u"Effective Boolean Value cannot be extracted from this type [err:FORG0006]") \
  ERROR(StaticErrorMessage, StaticErrorException, u"") \
  ERROR(UpdatingGlobalVariableInitializer, StaticErrorException, u"It is a static error for the initializing expression of a global variable to be an updating expression [err:XUST0001]") \
  ERROR(IllegalArgumentMessage, IllegalArgumentException, u"") \
  ERROR(XPath2TypeMatchMessage, XPath2TypeMatchException, u"") \
  ERROR(UpdatingIfCondition, StaticErrorException, u"It is a static error for the conditional expression of an if expression to be an updating expression [err:XUST0001]") \
  ERROR(MixedUpdatingOperands, StaticErrorException, u"Mixed updating and non-updating operands [err:XUST0001]") \
  ERROR(StepResultNotNodes, TypeErrorException, u"The result of a step expression (StepExpr) is not a sequence of nodes [err:XPTY0019]") \
  ERROR(PathResultMixed, TypeErrorException, u"The result of the last step in a path expression contains both nodes and atomic values [err:XPTY0018]") \
  ERROR(AnyURIPromotionFailed, XPath2ErrorException, u"AnyURI type promotion failed (for promotable type)") \
  ERROR(NumericPromotionFailed, XPath2ErrorException, u"Numeric type promotion failed (for promotable type)") \
  ERROR(UpdatingAttributeValue, StaticErrorException, u"It is a static error for the a value expression of an attribute constructor to be an updating expression [err:XUST0001]") \
  ERROR(AxisStepOnNonNode, TypeErrorException, u"An attempt was made to perform an axis step when the Context Item was not a node [err:XPTY0020]") \
  ERROR(TypeMismatchWithCode, XPath2TypeMatchException, u"]") \
  ERROR(UpdatingTypeswitchOperand, StaticErrorException, u"It is a static error for the operand expression of a typeswitch expression to be an updating expression [err:XUST0001]") \
  ERROR(ValidatedDocumentChildren, DynamicErrorException, u"A document being validated can only have element, comments and processing instructions as children [err:XQDY0061]") \
  ERROR(VariableNotDeclared, StaticErrorException, u" does not exist [err:XPST0008]") \
  ERROR(VariableDeclaredLater, StaticErrorException, u" because it is declared later [err:XQST0054]") \
  ERROR(AvgInvalidArgument, IllegalArgumentException, u"Invalid argument to fn:avg() function [err:FORG0006]") \
  ERROR(StringHasInvalidXMLCharacter, XPath2ErrorException, u"String contains an invalid XML character [err:FOCH0001].") \
  ERROR(DateTimeTwoTimezones, FunctionException, u"Both arguments to fn:dateTime have a timezone specified [err:FORG0008]") \
  ERROR(FunctionAlreadyDeclared, StaticErrorException, u" [err:XQST0034].") \
  ERROR(FunctionMessage, FunctionException, u"") \
  ERROR(HTMLTidyUnsupported, FunctionException, u"Vintrel was not compiled with HTML Tidy support [err:VINTREL]") \
  ERROR(UpdatingFunctionCallArgument, StaticErrorException, u"It is a static error for an argument to a function to be an updating expression [err:XUST0001]") \
  ERROR(NumericFunctionNonNumeric, FunctionException, u"Non-numeric argument in numeric function [err:XPTY0004]") \
  ERROR(CastNotSupported, XPath2TypeCastException, u" is not supported [err:XPTY0004]") \
  ERROR(XPath2TypeCastMessage, XPath2TypeCastException, u"") \
  ERROR(CastInvalidLexicalValue, XPath2TypeCastException, u"Invalid lexical value [err:FORG0001]") \
  ERROR(ValueFailsFacets, XPath2TypeCastException, u"Value does not conform to facets [err:FORG0001]") \
  ERROR(SchemaTypeNotFound, TypeNotFoundException, u" not found [err:XPST0051]") \
  ERROR(SpecialValueToDecimal, IllegalArgumentException, u"Special values like NaN, INF or -INF cannot be cast to decimal [err:FOCA0002]") \
  ERROR(TimezoneOutOfRange, XPath2TypeCastException, u"Timezone outside of valid range created [err:FODT0003].") \
  ERROR(TimezoneNotWholeMinutes, XPath2TypeCastException, u"Timezone must have an integral number of minutes [err:FODT0003].") \
  ERROR(InvalidDecimal, XPath2TypeCastException, u"Invalid representation of decimal [err:FORG0001]") \
  ERROR(PrefixNotBound, StaticErrorException, u"No namespace for prefix [err:XPST0081]") \
  ERROR(PrefixNotBoundForQName, StaticErrorException, u"No namespace for prefix [err:FONS0004]") \
  ERROR(QNameCastAmbiguous, NamespaceLookupException, u"Default namespace is defined: casting a QName that has no namespace is ambiguous") \
  ERROR(QNamePrefixNotBound, NamespaceLookupException, u"'") \
  ERROR(InvalidTime, XPath2TypeCastException, u"Invalid representation of time [err:FORG0001]") \
  ERROR(XPath2ErrorMessage, XPath2ErrorException, u"") \
  ERROR(CompareStringWithNonString, XPath2ErrorException, u"An attempt to compare a string type to a non string type has occurred [err:XPTY0004]") \
  ERROR(XMLParseMessage, XMLParseException, u"") \
  ERROR(SchemaImportedTwice, StaticErrorException, u"\" [err:XQST0058]") \
  ERROR(SchemaNotFound, StaticErrorException, u"Schema not found [err:XQST0059]") \
  ERROR(SchemaValidationFailed, DynamicErrorException, u" [err:XQDY0027]") \
  ERROR(SchemaGrammarsWithoutCache, DynamicErrorException, u"Schema validation failed: the grammars belong to no document cache [err:XQDY0027]") \
  ERROR(XercesNodeHasNoType, ItemException, u"Tried to get type informations on Node other than DOMElement, DOMAttribute or DOMText") \
  ERROR(NodeHasNoType, ItemException, u"Tried to get type information on Node other than element, attribute or text") \
  ERROR(UnknownNodeType, ItemException, u"Unknown node type.") \
  ERROR(TypedValueOfElementOnlyContent, ItemException, u"Attempt to get typed value from a complex type with non-mixed complex content [err:FOTY0012]") \
  ERROR(ListValueFitsNoUnionMember, ItemException, u"Value in list doesn't validate with any of the componenets of the union type") \
  ERROR(EndEventWithoutOpenNode, XMLParseException, u"End event without an open document or element") \
  ERROR(CastTargetUnknown, XPath2TypeCastException, u" is unknown") \
  ERROR(XercesResolverRequired, DynamicErrorException, u"The Xerces DOM binding needs a XercesURIResolver as the context's default URI resolver") \
  ERROR(UpdateOfForeignNode, ASTException, u"An update reached a node that is not a Xerces DOM node") \
  ERROR(UpdateFailed, ASTException, u"\"") \
  ERROR(AttributeAlreadyExists, DynamicErrorException, u" already exists [err:XUDY0021]") \
  ERROR(ImpliedNamespaceConflict, DynamicErrorException, u"\") conflicts with those already existing on the target element [err:XUDY0024]") \
  ERROR(FullTextNonNodes, XPath2TypeMatchException, u"The argument to ftcontains contains non nodes [err:XPTY0004]") \
  ERROR(FullTextNotInInvalid, XPath2ErrorException, u"Invalid expression on the right-hand side of a not-in") \
  ERROR(AddNonNumericToNumeric, XPath2ErrorException, u"An attempt to add a non numeric type to a numeric type has occurred [err:XPTY0004]") \
  ERROR(AddToDate, XPath2ErrorException, u"An invalid attempt to add to xs:date type has occurred [err:XPTY0004]") \
  ERROR(AddToTime, XPath2ErrorException, u"An invalid attempt to add to xs:time type has occurred [err:XPTY0004]") \
  ERROR(AddToDateTime, XPath2ErrorException, u"An invalid attempt to add to xs:dateTime type has occurred [err:XPTY0004]") \
  ERROR(AddToDayTimeDuration, XPath2ErrorException, u"An invalid attempt to add to xdt:dayTimeDuration type has occurred [err:XPTY0004]") \
  ERROR(AddToYearMonthDuration, XPath2ErrorException, u"An invalid attempt to add to xdt:yearMonthDuration type has occurred [err:XPTY0004]") \
  ERROR(AddInvalidOperands, XPath2ErrorException, u"The operator add ('+') has been called on invalid operand types [err:XPTY0004]") \
  ERROR(SchemaTypeNotDefined, StaticErrorException, u" is not defined [err:XPST0051]") \
  ERROR(SchemaTypeNotAtomic, StaticErrorException, u" is not an atomic type [err:XPST0051]") \
  ERROR(SequenceTypeNotDefined, XPath2ErrorException, u" is not defined [err:XPTY0004]") \
  ERROR(GlobalElementNotDefined, StaticErrorException, u" is not defined as a global element [err:XPST0081]") \
  ERROR(GlobalAttributeNotDefined, StaticErrorException, u" is not defined as a global attribute [err:XPST0081]") \
  ERROR(UpdatingCommentValue, StaticErrorException, u"It is a static error for the value expression of a comment node constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingDocumentContent, StaticErrorException, u"It is a static error for the content expression of a document node constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingAttributeName, StaticErrorException, u"It is a static error for the name expression of an attribute constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingElementName, StaticErrorException, u"It is a static error for the name expression of an element constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingElementContent, StaticErrorException, u"It is a static error for a content expression of an element constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingPIName, StaticErrorException, u"It is a static error for the name expression of a processing instruction node constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingPIValue, StaticErrorException, u"It is a static error for the value expression of a processing instruction node constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingTextValue, StaticErrorException, u"It is a static error for the value expression of a text node constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingNamespaceName, StaticErrorException, u"It is a static error for the name expression of an namespace constructor to be an updating expression [err:XUST0001]") \
  ERROR(UpdatingNamespaceValue, StaticErrorException, u"It is a static error for the a value expression of an namespace constructor to be an updating expression [err:XUST0001]") \
  ERROR(NamespaceDeclarationNotLiteral, StaticErrorException, u"The value of a namespace declaration attribute must be a literal string [err:XQST0022]") \
  ERROR(NamespaceDeclaredTwice, StaticErrorException, u"Two namespace declaration attributes specified by a direct element constructor do not have distinct names. [err:XQST0071]") \
  ERROR(DirectAttributeTwice, StaticErrorException, u"Two attributes specified by a direct element constructor do not have distinct expanded QNames. [err:XQST0040]") \
  ERROR(AttributeAfterContent, ASTException, u"Attribute nodes must be created before the other content of an element [err:XQTY0024]") \
  ERROR(AttributeTwice, ASTException, u"An element has two attributes with the same expanded name [err:XQDY0025]") \
  ERROR(NamespaceAfterContent, ASTException, u"Namespace nodes must be created before the other content of an element [err:XQTY0024]") \
  ERROR(NamespaceTwice, ASTException, u"An element has two namespaces for the same prefix [err:XQDY0025]") \
  ERROR(SubtractNonNumericFromNumeric, XPath2ErrorException, u"An attempt to subtract a non numeric type from a numeric type has occurred [err:XPTY0004]") \
  ERROR(SubtractFromDate, XPath2ErrorException, u"An invalid attempt to subtract from xs:date type has occurred [err:XPTY0004]") \
  ERROR(SubtractFromTime, XPath2ErrorException, u"An invalid attempt to subtract from xs:time type has occurred [err:XPTY0004]") \
  ERROR(SubtractFromDateTime, XPath2ErrorException, u"An invalid attempt to subtract from xs:dateTime type has occurred [err:XPTY0004]") \
  ERROR(SubtractFromDayTimeDuration, XPath2ErrorException, u"An invalid attempt to subtract from xdt:dayTimeDuration type has occurred [err:XPTY0004]") \
  ERROR(SubtractFromYearMonthDuration, XPath2ErrorException, u"An invalid attempt to subtract from xdt:yearMonthDuration type has occurred [err:XPTY0004]") \
  ERROR(SubtractInvalidOperands, XPath2ErrorException, u"The operator subtract ('-') has been called on invalid operand types [err:XPTY0004]") \
  ERROR(DivideNumericByNonNumeric, XPath2ErrorException, u"An attempt to divide a numeric type by a non-numeric type has occurred [err:XPTY0004]") \
  ERROR(DivideInvalidOperands, XPath2ErrorException, u"The operator div has been called on invalid operand types [err:XPTY0004]") \
  ERROR(DivideDurationByInvalid, XPath2ErrorException, u"An attempt to divide an xs:duration by an invalid type has occured [err:XPTY0004]") \
  ERROR(IntegerDivideNonNumeric, XPath2ErrorException, u"An attempt to integer divide a non numeric type to a numeric type has occurred [err:XPTY0004]") \
  ERROR(IntegerDivideNaNOrInfinity, XPath2ErrorException, u"Either operand is NaN or the dividend is INF or -INF [err:FOAR0002]") \
  ERROR(ModInvalidOperands, XPath2ErrorException, u"The operator mod has been called on invalid operand types [err:XPTY0004]") \
  ERROR(ModNonNumeric, XPath2ErrorException, u"An attempt to mod a non numeric type to a numeric type has occurred [err:XPTY0004]") \
  ERROR(MultiplyInvalidOperands, XPath2ErrorException, u"The operator * has been called on invalid operand types [err:XPTY0004]") \
  ERROR(MultiplyNonNumeric, XPath2ErrorException, u"An attempt to multiply a non numeric type to a numeric type has occurred [err:XPTY0004]") \
  ERROR(UnaryMinusNonNumeric, XPath2ErrorException, u"An attempt to apply unary minus a non numeric type has occurred [err:XPTY0004]") \
  ERROR(InvalidOperandTypes, XPath2ErrorException, u" has been called on invalid operand types [err:XPTY0004]") \
  ERROR(UpdatingOperatorOperand, StaticErrorException, u"It is a static error for an operand of an operator to be an updating expression [err:XUST0001]") \
  ERROR(CompareNumericWithNonNumeric, XPath2ErrorException, u"An attempt to compare a numeric type to a non numeric type has occurred [err:XPTY0004]") \
  ERROR(CompareBooleanWithNonBoolean, XPath2ErrorException, u"An attempt to compare a boolean type to a non boolean type has occurred [err:XPTY0004]") \
  ERROR(CompareDateWithNonDate, XPath2ErrorException, u"An attempt to compare a date type to a non date type has occurred [err:XPTY0004]") \
  ERROR(CompareDateTimeWithNonDateTime, XPath2ErrorException, u"An attempt to compare a dateTime type to a non dateTime type has occurred [err:XPTY0004]") \
  ERROR(CompareTimeWithNonTime, XPath2ErrorException, u"An attempt to compare a time type to a non time type has occurred [err:XPTY0004]") \
  ERROR(CompareDurationWithNonDuration, XPath2ErrorException, u"An attempt to compare a duration type to a non duration type has occurred [err:XPTY0004]") \
  ERROR(UnexpectedTypeInGt, XPath2ErrorException, u"Unexpected data type in operator 'gt' [err:XPTY0004]") \
  ERROR(UnexpectedTypeInLt, XPath2ErrorException, u"Unexpected data type in operator 'lt' [err:XPTY0004]") \
  ERROR(PITargetNotSingleName, ASTException, u"The target for the processing instruction must be a single xs:NCName, xs:string or xs:untypedAtomic item [err:XPTY0004]") \
  ERROR(PITargetNotNCName, ASTException, u"The target for the processing instruction must be a valid xs:NCName [err:XQDY0041]") \
  ERROR(PITargetIsXML, ASTException, u"The target for the processing instruction must not be 'XML' [err:XQDY0064]") \
  ERROR(PIContentHasEndMarker, ASTException, u"The content for the processing instruction must not contain the string '?>' [err:XQDY0026]") \
  ERROR(NamespaceNodeNameInvalid, ASTException, u"The name for the namespace node must be either a zero-length string or a valid xs:NCName [err:XTDE0920]") \
  ERROR(NamespaceNodeNameXmlns, ASTException, u"The name for the namespace node must not be \"xmlns\" [err:XTDE0920]") \
  ERROR(NamespaceNodeValueEmpty, ASTException, u"The value for the namespace node must not be empty [err:XTDE0930]") \
  ERROR(XmlPrefixWithOtherURI, ASTException, u"\" [err:XTDE0925]") \
  ERROR(XmlURIWithOtherPrefix, ASTException, u"\"  when the name is not \"xml\" [err:XTDE0925]") \
  ERROR(InvalidDate, XPath2TypeCastException, u"Invalid representation of date [err:FORG0001]") \
  ERROR(InvalidDateTime, XPath2TypeCastException, u"Invalid representation of dateTime [err:FORG0001]") \
  ERROR(InvalidDuration, XPath2TypeCastException, u"Invalid representation of duration [err:FORG0001]") \
  ERROR(InvalidGDay, XPath2TypeCastException, u"Invalid representation of gDay [err:FORG0001]") \
  ERROR(InvalidGMonthDay, XPath2TypeCastException, u"Invalid representation of gMonthDay [err:FORG0001]") \
  ERROR(InvalidGMonth, XPath2TypeCastException, u"Invalid representation of gMonth [err:FORG0001]") \
  ERROR(InvalidGYearMonth, XPath2TypeCastException, u"Invalid representation of gYearMonth [err:FORG0001]") \
  ERROR(InvalidGYear, XPath2TypeCastException, u"Invalid representation of gYear [err:FORG0001]") \
  ERROR(SumInvalidArgument, IllegalArgumentException, u"Invalid argument to fn:sum() function [err:FORG0006]") \
  ERROR(MaxInvalidArgument, IllegalArgumentException, u"Invalid argument to fn:max() function [err:FORG0006]") \
  ERROR(MinInvalidArgument, IllegalArgumentException, u"Invalid argument to fn:min() function [err:FORG0006]") \
  ERROR(NameNotConvertibleToQName, ASTException, u"The name expression cannot be converted to a xs:QName [err:XQDY0074]") \
  ERROR(ReservedPrefixDeclared, StaticErrorException, u"The prefixes 'xmlns' and 'xml' cannot be used in a namespace declaration [err:XQST0070]") \
  ERROR(XMLNamespaceBound, StaticErrorException, u"The 'http://www.w3.org/XML/1998/namespace' namespace cannot be bound to any prefix [err:XQST0070]") \
  ERROR(UnsupportedNormalizationForm, FunctionException, u"Unsupported normalization form [err:FOCH0003].") \
  ERROR(InvalidNormalizationForm, FunctionException, u"Invalid normalization form [err:FOCH0003].") \
  ERROR(NumberArgumentNotSingle, XPath2TypeMatchException, u"Sequence does not match type xs:anyAtomicType? - found more than one item [err:XPTY0004]") \
  ERROR(InvalidInt, XPath2TypeCastException, u"Invalid representation of an int [err:FORG0001]") \
  ERROR(SubstringOfNull, MiscException, u"Cannot take substring of null string") \
  ERROR(NoCalendarTime, DynamicErrorException, u"The time cannot be converted to a calendar date and time [err:FODT0001]") \
  ERROR(InvalidTimezoneValue, FunctionException, u"Invalid timezone value [err:FODT0003]") \
  ERROR(InvalidCollationURI, FunctionException, u"Invalid collationURI") \
  ERROR(CollationUnavailable, FunctionException, u"Collation object is not available") \
  ERROR(NodeKindUnknown, ItemException, u" is unknown") \
  ERROR(NoDatatypeValidator, TypeNotFoundException, u" has no datatype validator: the library has not been initialised [err:VINTREL]") \
  ERROR(CompareInvalidCollation, FunctionException, u"Invalid argument to compare function") \
  ERROR(ValidateNotOneNodeStatically, StaticErrorException, u"The expression to be validated must evaluate to exactly one document or element node [err:XQTY0030].") \
  ERROR(ValidateNotOneNode, DynamicErrorException, u"The expression to be validated must evaluate to exactly one document or element node [err:XQTY0030].") \
  ERROR(ValidatedDocumentNotOneElement, DynamicErrorException, u"A document being validated must have exactly one child element [err:XQDY0061]") \
  ERROR(ValidatedElementNotDeclared, DynamicErrorException, u" is not defined as a global element [err:XQDY0084]") \
  ERROR(ContextItemUndefined, DynamicErrorException, u"It is an error for the context item to be undefined when using it [err:XPDY0002]") \
  ERROR(RenameConflict, DynamicErrorException, u"Incompatible updates - two rename expressions have the same target node [err:XUDY0015]") \
  ERROR(ReplaceConflict, DynamicErrorException, u"Incompatible updates - two replace expressions have the same target node [err:XUDY0016]") \
  ERROR(ReplaceValueConflict, DynamicErrorException, u"Incompatible updates - two replace value expressions have the same target node [err:XUDY0017]") \
  ERROR(FunctionNotDefined, StaticErrorException, u" arguments is not defined [err:XPST0017]") \
  ERROR(ExternalVariableNotProvided, IllegalArgumentException, u" has not been provided [err:XPTY0002]") \
  ERROR(UserErrorWithoutCode, XPath2ErrorException, u" [err:FOER0000]") \
  ERROR(SchemaImportFailed, StaticErrorException, u" [err:XQST0059]") \
  ERROR(ProxyContextChange, ContextException, u"You cannot change the static context when using a proxying dynamic context") \
  ERROR(ProxyContextRead, ContextException, u"The static context is not available from a proxying dynamic context") \
  ERROR(PutDocumentConflict, ASTException, u"") \
  ERROR(PutURITwice, ASTException, u" twice. [err:XUDY0031]") \
  ERROR(DocumentNotLoaded, XMLParseException, u" [err:FODC0002]") \
  ERROR(CollectionNotLoaded, XMLParseException, u" [err:FODC0004]") \
  VINTREL_SITE_ERRORS_END

// The regular-expression errors of the functions (FunctionException) and of
// the stylesheet instruction that analyses a string (ASTException). The rows
// with a code alone follow a message built from the pattern engine's.
#define VINTREL_REGEX_ERRORS(ERROR) \
  ERROR(RegexFlagsInvalid, FunctionException, u"Invalid regular expression flags [err:FORX0001].") \
  ERROR(RegexPatternInvalid, FunctionException, u" [err:FORX0002]") \
  ERROR(RegexMatchesZeroLength, FunctionException, u"The pattern matches the zero-length string [err:FORX0003]") \
  ERROR(RegexReplacementInvalid, FunctionException, u"Invalid replacement pattern [err:FORX0004]") \
  ERROR(ReplacementDollarWithoutDigit, FunctionException, u"Invalid replacement pattern - '$' without following digit [err:FORX0004]") \
  ERROR(ReplacementBackslashInvalid, FunctionException, u"Invalid replacement pattern - '\\' without following '$' or '\\' [err:FORX0004]") \
  ERROR(AnalyzeStringFlagsInvalid, ASTException, u"Invalid regular expression flags [err:XTDE1145].") \
  ERROR(AnalyzeStringMatchesZeroLength, ASTException, u"The pattern matches the zero-length string [err:XTDE1150]") \
  ERROR(AnalyzeStringRefersToOpenGroup, ASTException, u"Invalid regular expression: a back-reference stands before the end of the group it refers to [err:XTDE1140]") \
  ERROR(AnalyzeStringPatternInvalid, ASTException, u" [err:XTDE1140]")

// The syntax errors of the lexers and the grammar: raised as XQException
// itself (its function "XQuery"), located in the query text. SyntaxError
// follows the message a scanner or the parser built; SyntaxMessage is such a
// message that already holds a code.
#define VINTREL_SYNTAX_ERRORS(ERROR) \
  ERROR(SyntaxError, XQException, u" [err:XPST0003]") \
  ERROR(SyntaxMessage, XQException, u"") \
  ERROR(PrefixDeclaredTwice, XQException, u"Namespace prefix has already been bound to a namespace [err:XQST0033]") \
  ERROR(ProjectionOptionValue, XQException, u"Unknown value for option vintrel:projection. Should be 'true' or 'false' [err:VINTREL]") \
  ERROR(PsviOptionValue, XQException, u"Unknown value for option vintrel:psvi. Should be 'true' or 'false' [err:VINTREL]") \
  ERROR(LintOptionValue, XQException, u"Unknown value for option vintrel:lint. Should be 'true' or 'false' [err:VINTREL]") \
  ERROR(EngineOptionUnknown, XQException, u"Unknown option name in the vintrel namespace [err:VINTREL]") \
  ERROR(VersionNotSupported, XQException, u"This XQuery processor only supports version 1.0 of the specs [err:XQST0031]") \
  ERROR(EncodingNotEncName, XQException, u"The specified encoding does not conform to the definition of EncName [err:XQST0087]") \
  ERROR(ModuleNamespaceEmpty, XQException, u"The literal that specifies the namespace of a module must not be of zero length [err:XQST0088]") \
  ERROR(ModuleImportNamespaceEmpty, XQException, u"The literal that specifies the target namespace in a module import must not be of zero length [err:XQST0088]") \
  ERROR(BoundarySpaceDeclaredTwice, XQException, u"Prolog contains more than one boundary space declaration [err:XQST0068]") \
  ERROR(DefaultElementNamespaceDeclaredTwice, XQException, u"Prolog contains more than one default element namespace declaration [err:XQST0066]") \
  ERROR(DefaultElementNamespaceIsXML, XQException, u"The 'http://www.w3.org/XML/1998/namespace' namespace cannot be the default element namespace [err:XQST0070]") \
  ERROR(DefaultFunctionNamespaceDeclaredTwice, XQException, u"Prolog contains more than one default function namespace declaration [err:XQST0066]") \
  ERROR(OptionNameWithoutPrefix, XQException, u"The option name must have a prefix [err:XPST0081]") \
  ERROR(OptionPrefixUnbound, XQException, u"The option name is using an undefined namespace prefix [err:XPST0081]") \
  ERROR(OrderingModeDeclaredTwice, XQException, u"Prolog contains more than one ordering mode declaration [err:XQST0065]") \
  ERROR(EmptyOrderDeclaredTwice, XQException, u"Prolog contains more than one empty ordering mode declaration [err:XQST0069]") \
  ERROR(CopyNamespacesDeclaredTwice, XQException, u"Prolog contains more than one copy namespace declaration [err:XQST0055]") \
  ERROR(DefaultCollationDeclaredTwice, XQException, u"Prolog contains more than one default collation declaration [err:XQST0038]") \
  ERROR(DefaultCollationUnknown, XQException, u"The specified collation does not exist [err:XQST0038]") \
  ERROR(BaseURIDeclaredTwice, XQException, u"Prolog contains more than one base URI declaration [err:XQST0032]") \
  ERROR(SchemaPrefixWithoutNamespace, XQException, u"A schema that has no target namespace cannot be bound to a non-empty prefix [err:XQST0057]") \
  ERROR(ConstructionDeclaredTwice, XQException, u"Prolog contains more than one construction mode declaration [err:XQST0067]") \
  ERROR(RevalidationDeclaredTwice, XQException, u"Prolog contains more than one revalidation declaration [err:XUST0003]") \
  ERROR(OrderCollationUnknown, XQException, u"The specified collation does not exist [err:XQST0076]") \
  ERROR(PragmaNotRecognized, XQException, u"This pragma is not recognized, and no alternative expression is specified [err:XQST0079]") \
  ERROR(PragmaNameWithoutPrefix, XQException, u"The pragma name must have a prefix [err:XPST0081]") \
  ERROR(PragmaPrefixUnbound, XQException, u"The pragma name is using an undefined namespace prefix [err:XPST0081]") \
  ERROR(URILiteralInvalid, XQException, u"The URI literal is not valid [err:XQST0046]") \
  ERROR(NamespaceURINotLiteral, XQException, u"Namespace URI of a namespace declaration must be a literal [err:XQST0022]") \
  ERROR(EntityReferenceNotXMLChar, XQException, u"Entity reference is not a valid XML character [err:XQST0090]") \
  ERROR(TemplateWithoutNameOrMatch, XQException, u"The xsl:template declaration does not have either a {}name or {}match attribute, or both [err:XTSE0500]") \
  ERROR(ParamSelectAndContent, XQException, u"The xsl:param declaration has both a select attribute and a sequence constructor [err:XTSE0620]") \
  ERROR(VariableDeclarationSelectAndContent, XQException, u"The xsl:variable declaration has both a select attribute and a sequence constructor [err:XTSE0620]") \
  ERROR(WithParamSelectAndContent, XQException, u"The xsl:with-param instruction has both a select attribute and a sequence constructor [err:XTSE0620]") \
  ERROR(VariableInstructionSelectAndContent, XQException, u"The xsl:variable instruction has both a select attribute and a sequence constructor [err:XTSE0620]") \
  ERROR(AnalyzeStringWithoutChild, XQException, u"The xsl:analyze-string instruction doesn't contain an xsl:matching-substring or xsl:non-matching-substring child [err:XTSE1130]") \
  ERROR(ValueOfSelectAndContent, XQException, u"The xsl:value-of instruction has both a select attribute and a sequence constructor [err:XTSE0870]") \
  ERROR(ValueOfWithoutValue, XQException, u"The xsl:value-of instruction has neither a select attribute nor a sequence constructor [err:XTSE0870]") \
  ERROR(CommentSelectAndContent, XQException, u"The xsl:comment instruction has both a select attribute and a sequence constructor [err:XTSE0940]") \
  ERROR(PISelectAndContent, XQException, u"The xsl:processing-instruction instruction has both a select attribute and a sequence constructor [err:XTSE0880]") \
  ERROR(AttributeSelectAndContent, XQException, u"The xsl:attribute instruction has both a select attribute and a sequence constructor [err:XTSE0840]") \
  ERROR(NamespaceSelectAndContent, XQException, u"The xsl:namespace instruction has both a select attribute and a sequence constructor [err:XTSE0910]") \
  ERROR(AttributeValueNotQName, XQException, u"\" is not a valid xs:QName [err:XTSE0020]") \
  ERROR(AttributeValueNotYesNo, XQException, u"The attribute does not have a value of \"yes\" or \"no\" [err:XTSE0020]") \
  ERROR(XSLTAttributeUnexpected, XQException, u" [err:XTSE0090]") \
  ERROR(UnterminatedComment, XQException, u"Unterminated comment [err:XPST0003]") \
  ERROR(UnbalancedComment, XQException, u"Unbalanced comment found [err:XPST0003]") \
  ERROR(UnrecognizedHashToken, XQException, u"Unrecognized token '#' [err:XPST0003]") \
  ERROR(RightBraceInContent, XQException, u"It is an error for a right brace to appear in element or attribute content [err:XPST0003]") \
  ERROR(AmpersandInContent, XQException, u"It is an error for an ampersand to appear in element or attribute content [err:XPST0003]") \
  ERROR(LeftAngleInAttribute, XQException, u"It is an error for a left angle bracket to appear in attribute content [err:XPST0003]") \
  ERROR(ProcessingInstructionTargetXML, XQException, u"The target of a processing instruction must not be 'XML' [err:XPST0003]") \
  ERROR(DoubleDashInComment, XQException, u"It is an error for a double dash to appear in an XML comment [err:XPST0003]") \
  ERROR(SetterAfterBodyDeclaration, XQException, u"Prolog contains a setter declaration after a variable, function or option declaration [err:XPST0003]") \
  ERROR(ImportAfterBodyDeclaration, XQException, u"Prolog contains an import declaration after a variable, function or option declaration [err:XPST0003]") \
  ERROR(NamespaceDeclarationAfterBodyDeclaration, XQException, u"Prolog contains a namespace declaration after a variable, function or option declaration [err:XPST0003]") \
  ERROR(DefaultNamespaceDeclarationAfterBodyDeclaration, XQException, u"Prolog contains a default namespace declaration after a variable, function or option declaration [err:XPST0003]") \
  ERROR(LocationHintsWithoutAt, XQException, u"A list of location hints must start with \"at\" [err:XPST0003]") \
  ERROR(FullTextScoreLetAlone, XQException, u"A let binding of a full-text score alone is not supported [err:XPST0003]") \
  ERROR(QNameWhereNCName, XQException, u"Expecting an NCName, found a QName [err:XPST0003]") \
  ERROR(CloseTagMismatch, XQException, u"Close tag does not match open tag [err:XPST0003]") \
  ERROR(XslFunctionWithoutName, XQException, u"The xsl:function declaration does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslParamInstructionWithoutName, XQException, u"The xsl:param instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslRequiredParamNotEmpty, XQException, u"A required xsl:param declaration must be empty and must not specify a {}select attribute [err:XPST0003]") \
  ERROR(XslParamWithoutName, XQException, u"The xsl:param declaration does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslParamTunnel, XQException, u"An xsl:param declaration cannot have a {}tunnel attribute with a value of \"yes\" [err:XPST0003]") \
  ERROR(XslVariableDeclarationWithoutName, XQException, u"The xsl:variable declaration does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslOutputMethodWithoutPrefix, XQException, u"The method for the xsl:output declaration does not have a prefix [err:XPST0003]") \
  ERROR(XslCallTemplateWithoutName, XQException, u"The xsl:call-template instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslWithParamWithoutName, XQException, u"The xsl:with-param instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslAnalyzeStringWithoutSelect, XQException, u"The xsl:analyze-string instruction does not have a {}select attribute [err:XPST0003]") \
  ERROR(XslAnalyzeStringWithoutRegex, XQException, u"The xsl:analyze-string instruction does not have a {}regex attribute [err:XPST0003]") \
  ERROR(XslVariableInstructionWithoutName, XQException, u"The xsl:variable instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslCopyOfWithoutSelect, XQException, u"The xsl:copy-of instruction does not have a {}select attribute [err:XPST0003]") \
  ERROR(XslForEachWithoutSelect, XQException, u"The xsl:for-each instruction does not have a {}select attribute [err:XPST0003]") \
  ERROR(XslPIWithoutName, XQException, u"The xsl:processing-instruction instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslAttributeWithoutName, XQException, u"The xsl:attribute instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslNamespaceWithoutName, XQException, u"The xsl:namespace instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(XslElementWithoutName, XQException, u"The xsl:element instruction does not have a {}name attribute [err:XPST0003]") \
  ERROR(StylesheetPrefixUnbound, XQException, u"' [err:XTSE0280]")

#define VINTREL_ERRORS(ERROR) VINTREL_SITE_ERRORS(ERROR) VINTREL_REGEX_ERRORS(ERROR) VINTREL_SYNTAX_ERRORS(ERROR)                                                                                        \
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
  ERROR(ReservedElementName, ASTException,                                                                           \
        u"A constructed element cannot use the xmlns prefix or namespace, nor the xml prefix or namespace "          \
        u"with another [err:XQDY0096]")                                                                              \
  ERROR(ReservedAttributeName, ASTException,                                                                         \
        u"A computed attribute cannot use the xmlns prefix, nor the xml prefix or namespace with another "           \
        u"[err:XQDY0044]")                                                                                           \
  ERROR(XMLNamespaceAsDefault, StaticErrorException,                                                                 \
        u"The 'http://www.w3.org/XML/1998/namespace' namespace cannot be the default element namespace "             \
        u"[err:XQST0070]")                                                                                           \
  ERROR(UnknownCollation, ContextException, u"') is not defined [err:FOCH0002]")                                     \
  ERROR(NotStarted, ContextException, u"No memory manager: the library has not been initialised [err:VINTREL]")      \
  ERROR(ParseAborted, StaticErrorException, u"The query could not be parsed [err:XPST0003]")                           \
  ERROR(QueryNotReadable, ContextException, u" [err:XQST0059]")                                                      \
  ERROR(QueryReadFailed, ContextException, u"")                                                                      \
  ERROR(QueryTextMalformed, StaticErrorException, u" [err:XPST0003]")                                               \
  ERROR(QueryTextHasNUL, StaticErrorException, u"The query text contains a NUL character (U+0000) [err:XPST0003]")  \
  ERROR(FunctionOutsideModuleNamespace, StaticErrorException,                                                        \
        u"Every function in a module must be in the module namespace [err:XQST0048].")                               \
  ERROR(VariableOutsideModuleNamespace, StaticErrorException,                                                        \
        u"Every global variable in a module must be in the module namespace [err:XQST0048].")                        \
  ERROR(VariableAlreadyDeclared, StaticErrorException, u" has already been declared [err:XQST0049]")                 \
  ERROR(VariableAlreadyImported, StaticErrorException, u" has already been imported from a module [err:XQST0049]")   \
  ERROR(ModuleAlreadyImported, StaticErrorException, u"' has already been imported [err:XQST0047]")                  \
  ERROR(ModuleNotLocated, StaticErrorException, u" without the 'at <location>' keyword [err:XQST0059]")              \
  ERROR(NotAModule, StaticErrorException, u" is not a module")                                                       \
  ERROR(ModuleNamespaceDiffers, StaticErrorException, u" specifies a different namespace [err:XQST0059]")            \
  ERROR(ImportedVariableConflict, StaticErrorException,                                                              \
        u" conflicts with an already defined global variable [err:XQST0049].")                                       \
  ERROR(ModuleImportCycle, StaticErrorException, u"' [err:XQST0073]")                                                \
  ERROR(ExpressionTooDeep, StaticErrorException, u"The expression is nested too deeply [err:VINTREL]")               \
  ERROR(CallsTooDeep, DynamicErrorException,                                                                        \
        u"Function or template calls are nested too deeply [err:VINTREL]")                                           \
  ERROR(SequenceTooLong, DynamicErrorException, u"The sequence is too long to count [err:VINTREL]")                  \
  ERROR(OutOfMemory, DynamicErrorException, u"The query ran out of memory [err:VINTREL]")                            \
  ERROR(RegexRepeatTooLarge, FunctionException,                                                                      \
        u"The regular expression repeats too many times [err:VINTREL]")                                              \
  ERROR(RegexTooManySteps, FunctionException,                                                                        \
        u"The regular expression takes too many steps to match this input [err:VINTREL]")                           \
  ERROR(RegexTooMuchState, FunctionException,                                                                        \
        u"The regular expression needs too much memory to match this input [err:VINTREL]")                          \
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
  ERROR(ReadOnlyDocumentModel, DynamicErrorException, u"FastXDM documents are read-only and cannot be updated: run updating queries under XercesConfiguration [err:VINTREL]") \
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
  ERROR(PutInvalidURI, FunctionException, u"The argument to fn:put is not a valid xs:anyURI [err:FOUP0002]") \
  ERROR(RegexRefersToOpenGroup, FunctionException,                                                                   \
        u"Invalid regular expression: a back-reference stands before the end of the group it refers to "           \
        u"[err:FORX0002]")                                                                                           \
  ERROR(PartialApplyArity, XPath2TypeMatchException, u" [err:TBD]")                                                  \
  ERROR(UserFunctionReservedNamespace, FunctionException,                                                            \
        u"A user defined function must not be in the namespaces xml, xsd, xsi, fn or xdt [err:XQST0045]")            \
  ERROR(UserFunctionWithoutNamespace, FunctionException,                                                             \
        u"A user defined function must be defined in a namespace [err:XQST0060]")                                    \
  ERROR(ExternalFunctionNotBound, FunctionException, u" argument(s) has not been bound to an implementation")        \
  ERROR(DuplicateParameterName, StaticErrorException, u"' [err:XQST0039]")                                           \
  ERROR(TemplateWithoutMode, StaticErrorException,                                                                   \
        u"At least one mode must be specified for a template [err:XTSE0550]")                                        \
  ERROR(AllModesWithOthers, StaticErrorException,                                                                    \
        u"The mode #all must not be specified in addition to other modes [err:XTSE0550]")                            \
  ERROR(ModeRepeated, StaticErrorException, u" has been specified more than once [err:XTSE0550]")                    \
  ERROR(UpdatingFunctionReturnType, StaticErrorException,                                                            \
        u"It is a static error for an updating function to declare a return type [err:XUST0028]")                    \
  ERROR(UpdatingFunctionNotUpdating, StaticErrorException,                                                           \
        u"It is a static error for the body expression of a user defined updating function not to be an updating "   \
        u"expression [err:XUST0002]")                                                                                \
  ERROR(UpdatingTemplateBody, StaticErrorException,                                                                  \
        u"It is a static error for the body expression of a template to be an updating expression [err:XUST0001]")   \
  ERROR(UpdatingFunctionBody, StaticErrorException,                                                                  \
        u"It is a static error for the body expression of a user defined function to be an updating expression "     \
        u"[err:XUST0001]")                                                                                           \
  ERROR(UpdatingTemplateArgument, StaticErrorException,                                                              \
        u"It is a static error for the argument expression of a call template expression to be an updating "         \
        u"expression [err:XUST0001]")                                                                                \
  ERROR(UpdatingFunctionArgument, StaticErrorException,                                                              \
        u"It is a static error for the argument expression of a function call expression to be an updating "         \
        u"expression [err:XUST0001]")                                                                                \
  ERROR(DuplicateTemplateParameter, StaticErrorException, u" [err:XTSE0670]")                                        \
  ERROR(TemplateParameterMissing, StaticErrorException, u" [err:XTSE0690]")                                          \
  ERROR(TemplateNotDefined, StaticErrorException, u" is not defined [err:XTSE0650]")                                 \
  ERROR(TemplateParameterUnknown, StaticErrorException, u" [err:XTSE0680]")                                          \
  ERROR(LangUndefinedContextItem, FunctionException, u"Undefined context item in fn:lang [err:XPDY0002]")            \
  ERROR(ContextItemNotNode, FunctionException, u"The context item is not a node [err:XPTY0004]")                     \
  ERROR(PositionUndefinedContextItem, FunctionException, u"Undefined context item in fn:position [err:XPDY0002]")    \
  ERROR(LastUndefinedContextItem, FunctionException, u"Undefined context item in fn:last [err:XPDY0002]")            \
  ERROR(BaseUriUndefinedContextItem, FunctionException, u"Undefined context item in fn:base-uri [err:XPDY0002]")     \
  ERROR(ErrorWithoutCode, XPath2ErrorException, u"ItemType matching failed [err:XPTY0004]")                          \
  ERROR(UserRequestedError, XPath2ErrorException, u"")                                                               \
  ERROR(BaseUriUndefined, FunctionException, u"Base uri undefined in the static context [err:FONS0005]")             \
  ERROR(ResolveUriInvalidRelative, FunctionException,                                                                \
        u"Invalid relative uri argument to resolve-uri [err:FORG0002]")                                              \
  ERROR(ResolveUriInvalidBase, FunctionException, u"Invalid base-uri argument to resolve-uri [err:FORG0002]")        \
  ERROR(ResolveUriInvalidResult, FunctionException, u"Invalid argument to resolve-uri [err:FORG0002]")               \
  ERROR(ResolveUriMalformed, FunctionException, u"Relative URI base argument to resolve-uri [err:FORG0009]")         \
  ERROR(LocalNameUndefinedContextItem, FunctionException, u"Undefined context item in fn:local-name [err:XPDY0002]") \
  ERROR(NamespaceUriUndefinedContextItem, FunctionException,                                                         \
        u"Undefined context item in fn:namespace-uri [err:XPDY0002]")                                                \
  ERROR(QNameInvalidName, FunctionException,                                                                         \
        u"The second argument to fn:QName is not a valid xs:QName [err:FOCA0002]")                                   \
  ERROR(QNameInvalidURI, FunctionException,                                                                          \
        u"The first argument to fn:QName is not a valid xs:anyURI [err:FOCA0002]")                                   \
  ERROR(QNamePrefixWithoutURI, FunctionException,                                                                    \
        u"The second argument to fn:QName specifies a prefix, but the specified uri is empty [err:FOCA0002]")        \
  ERROR(ResolveQNameInvalidName, FunctionException,                                                                  \
        u"The first argument to fn:resolve-QName is not a valid xs:QName [err:FOCA0002]")                            \
  ERROR(ResolveQNameUnboundPrefix, FunctionException, u"No namespace found for prefix [err:FONS0004].")              \
  ERROR(PartialApplyNumberBelowOne, FunctionException,                                                               \
        u"The argument number provided to fn:partial-apply() is less than 1 [err:TBD]")                              \
  ERROR(NotationConstructor, StaticErrorException,                                                                   \
        u"Only subtypes of xs:NOTATION items can be created [err:XPST0017]")                                         \
  ERROR(DocInvalidURI, FunctionException, u"Invalid argument to fn:doc function [err:FODC0005]")                     \
  ERROR(DocAvailableInvalidURI, FunctionException, u"Invalid argument to fn:doc-available function [err:FODC0005]")  \
  ERROR(DocumentInvalidURI, FunctionException, u"Invalid argument to fn:document function [err:FODC0005]")           \
  ERROR(CollectionInvalidURI, FunctionException, u"Invalid URI format [err:FODC0002]")                               \
  ERROR(IdUndefinedContextItem, FunctionException, u"Undefined context item in fn:id [err:XPDY0002]")                \
  ERROR(IdrefUndefinedContextItem, FunctionException, u"Undefined context item in fn:idref [err:XPDY0002]")          \
  ERROR(NotInADocument, FunctionException, u"Current context doesn't belong to a document [err:FODC0001]")           \
  ERROR(UnparsedTextInvalidURI, FunctionException,                                                                   \
        u"The argument to fn:unparsed-text() is not a valid URI [err:XTDE1170]")                                     \
  ERROR(UnparsedTextUnreadable, FunctionException, u" [err:XTDE1170]")                                               \
  ERROR(UnparsedTextReadFailed, FunctionException, u" [err:XTDE1190]")                                               \
  ERROR(SequenceIndexPastEnd, MiscException, u"Index past the end of the sequence")                                  \
  ERROR(SequenceIndexNegative, MiscException, u"Index less than zero")

enum class VintrelError
{
// Only the Id column is kept here, so the enumerators depend on neither the exception classes nor
// the texts. Values run from 0 in table order: the site rows, the regex rows, the syntax rows,
// then the rows written straight into VINTREL_ERRORS. ExpressionNotCopyable is therefore 0 and
// PositionVariableConflict 1. A row inserted in the middle shifts the values after it, so a number
// must not be stored or compared across builds. Two rows with the same Id fail to compile as a
// repeated enumerator. The comma left after the last row is allowed in an enum.
#define VINTREL_ERROR_ENUMERATOR(Id, Class, text) Id,
  // The same list is expanded twice more in ErrorTable.cpp, as the cases of errorText and as the
  // cases of raise, so a new row reaches the enum, its text and its class in one edit.
  // DivisionByZero becomes an enumerator here, a case returning "Division by zero [err:FOAR0001]"
  // there, and a case calling throwAs<XPath2ErrorException>. Because the three come from one list,
  // the switches have a case for each enumerator. Only a value cast from some other number gets
  // past them: errorText then returns an empty string and raise throws XPath2ErrorException.
  VINTREL_ERRORS(VINTREL_ERROR_ENUMERATOR)
#undef VINTREL_ERROR_ENUMERATOR
};

// Where an error is raised: the compiler's full function signature and the
// source position.
struct ErrorSite
{
  // The whole signature is kept and shortened only when the error is raised. For "Numeric::Ptr
  // ATDecimalOrDerivedImpl::divide(const Numeric::Ptr&) const" the scan runs forward to the first
  // '(' outside template brackets, then back to the space after "Numeric::Ptr", which leaves
  // "ATDecimalOrDerivedImpl::divide". The result goes into a 256-character array, so a longer name
  // is cut to 255 characters and the terminator. The pointer must not be null and its string must
  // end in a zero, since the scan reads it unchecked. Rows of class XQException are thrown without
  // this name.
  const char *function;
  // This is the engine's own source file, not the query's. The place in the query travels
  // separately as the LocationInfo pointer, and the two must not be mixed up. The pointer goes
  // unchanged to the exception's constructor, for syntax errors as well as for the other classes.
  // The struct doesn't own the string: VINTREL_SITE fills it from __FILE__, a literal that lives
  // as long as the program, so copying an ErrorSite or handing it down through helpers needs no
  // care about lifetime. A site filled by hand with a temporary string would lose that property.
  const char *file;
  // Line of `file` where VINTREL_SITE was expanded. The order of the three fields matters, because
  // VINTREL_SITE fills them by position: function, file, line. The first two have the same type,
  // so swapping them here without changing the macro would still compile, and the file path would
  // then be parsed as a function signature. The type is unsigned because the value is handed on as
  // the exception's line argument. The braces accept __LINE__, an int, without a cast since it is
  // a constant that fits.
  unsigned int line;
};

// This has to be a macro: the three names take their values where they are expanded, so a function
// wrapping them would report itself for each error. __PRETTY_FUNCTION__ is the GCC and Clang
// spelling and has a meaning only inside a function body. A helper that receives an ErrorSite must
// pass it on to raiseError or raiseXercesError, because a VINTREL_RAISE inside the helper would
// name the helper instead of its caller. The temporary lives until the end of the full expression,
// long enough for the call but not for a kept reference. The outer parentheses protect the commas
// when this is itself a macro argument.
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
// The two strings are joined as they are, with no separator, so the row's text brings its own
// leading space or closing quote. With text "Variable $x" and the row VariableNotDeclared the
// message is "Variable $x does not exist [err:XPST0008]". For a row with an empty text, `text` is
// the whole message and must hold the error code itself. A null `text` adds nothing and leaves the
// table's text alone. The joined message sits in a buffer local to raiseWith that unwinding
// destroys, so an exception class used in the table has to copy the message rather than keep the
// pointer.
[[noreturn]] void raiseError(VintrelError error, const XMLCh *text, const ErrorSite &site,
                             const LocationInfo *location);
// Works like the form with `text`, using e.getMessage() as the part in front. If Xerces-C says
// "Could not open file" and the row is DocumentNotLoaded, the message becomes "Could not open file
// [err:FODC0002]". With a row whose text is empty, the Xerces-C message stands alone, without a
// code. Only the message is carried over: the exception's own type, code and source position are
// dropped, and the class thrown is the row's. `e` is read before the new exception is thrown, so a
// reference held by a catch handler is enough. Xerces-C's DOMException and SAXException don't
// derive from XMLException and can't be passed here.
[[noreturn]] void raiseXercesError(VintrelError error, const xercesc::XMLException &e, const ErrorSite &site,
                                   const LocationInfo *location);

// Id is written bare, as in VINTREL_RAISE(DivisionByZero, location), because the macro puts
// VintrelError:: in front, and a misspelt Id fails to compile. That call throws an
// XPath2ErrorException with the message "Division by zero [err:FOAR0001]". Use it for rows whose
// text is a complete message: TypeNotFound would give just " not found", with nothing said about
// what. The expansion is a plain call without a semicolon, so it fits an unbraced if or else. As
// raiseError is [[noreturn]], a function that returns a value needs no return statement after it.
#define VINTREL_RAISE(Id, location) raiseError(VintrelError::Id, VINTREL_SITE, location)
// `text` is a zero-terminated XMLCh string, such as a u"" literal or the raw buffer of an
// XMLBuffer, and has to stay valid only until the call has thrown. Read the row's text before
// building it, as some rows finish what the caller must begin. ModuleImportCycle is "'
// [err:XQST0073]", so the text has to open the quote that the row closes. ImpliedNamespaceOnParent
// starts with ")" and needs the opening bracket in the same way. A comma outside parentheses, as
// between template arguments, would split `text` into two macro arguments, so such an expression
// needs its own parentheses.
#define VINTREL_RAISE_TEXT(Id, text, location) raiseError(VintrelError::Id, text, VINTREL_SITE, location)
// Meant for a catch handler, with `e` the caught exception. The site recorded is the function
// holding the handler, not the place inside Xerces-C that threw. The new exception leaves the
// handler, and the other catch clauses of the same try block don't see it, so a clause for the
// engine's exceptions beside this one won't catch it; only an enclosing try can. The caught
// exception is destroyed as the handler is left, by which time its message has already been copied
// into the joined one. The row chosen decides both the class that callers can catch and the code
// appended.
#define VINTREL_RAISE_XERCES(Id, e, location) raiseXercesError(VintrelError::Id, e, VINTREL_SITE, location)

#endif
