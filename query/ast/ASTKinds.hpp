// The list of expression-node kinds: the one table from which the
// ASTNode::whichType enumeration, the visitor's dispatch and default methods
// and the printed kind names are all generated.
//
// Each row is KIND(value, enumerator, Name, Class):
//   value       the number getType() answers; stable, the parser and the
//               optimiser passes rely on it
//   enumerator  the ASTNode::whichType name
//   Name        the suffix of the visitor method (optimize<Name>) and the
//               printed kind name
//   Class       the node class the visitor hands to optimize<Name>. A kind
//               whose class is not built yet names ASTNode here; its visitor
//               method then receives the plain node and its default walk
//               visits nothing. Adding the class means changing this one
//               word and writing the class's walk in ASTVisitor.cpp.
//
// Rows are in value order; the dispatcher switches on the value.
#ifndef VINTREL_AST_ASTKINDS_HPP
#define VINTREL_AST_ASTKINDS_HPP

// BUILT(...) rows have their class; PENDING(...) rows have none yet.
#define VINTREL_AST_KINDS(BUILT, PENDING)                                              \
  BUILT(0, LITERAL, Literal, XQLiteral)                                                \
  BUILT(1, NUMERIC_LITERAL, NumericLiteral, XQNumericLiteral)                          \
  BUILT(2, QNAME_LITERAL, QNameLiteral, XQQNameLiteral)                                \
  BUILT(3, SEQUENCE, Sequence, XQSequence)                                             \
  BUILT(4, FUNCTION, Function, XQFunction)                                             \
  PENDING(5, NAV, Nav)                                                                 \
  BUILT(6, VARIABLE, Variable, XQVariable)                                             \
  PENDING(7, STEP, Step)                                                               \
  BUILT(8, IF, If, XQIf)                                                               \
  BUILT(9, INSTANCE_OF, InstanceOf, XQInstanceOf)                                      \
  BUILT(10, CASTABLE_AS, CastableAs, XQCastableAs)                                     \
  BUILT(11, CAST_AS, CastAs, XQCastAs)                                                 \
  BUILT(12, TREAT_AS, TreatAs, XQTreatAs)                                              \
  BUILT(13, OPERATOR, Operator, XQOperator)                                            \
  PENDING(14, CONTEXT_ITEM, ContextItem)                                               \
  PENDING(15, DOM_CONSTRUCTOR, DOMConstructor)                                         \
  BUILT(16, QUANTIFIED, Quantified, XQQuantified)                                      \
  BUILT(17, TYPESWITCH, Typeswitch, XQTypeswitch)                                      \
  BUILT(18, VALIDATE, Validate, XQValidate)                                            \
  BUILT(19, FUNCTION_CALL, FunctionCall, XQFunctionCall)                               \
  BUILT(20, USER_FUNCTION, UserFunction, XQUserFunctionInstance)                       \
  BUILT(21, ORDERING_CHANGE, OrderingChange, XQOrderingChange)                         \
  BUILT(22, XPATH1_COMPAT_CONVERT_FUNCTION_ARG, XPath1CompatConvertFunctionArg, XPath1CompatConvertFunctionArg) \
  BUILT(23, PROMOTE_UNTYPED, PromoteUntyped, XQPromoteUntyped)                         \
  BUILT(24, PROMOTE_NUMERIC, PromoteNumeric, XQPromoteNumeric)                         \
  BUILT(25, PROMOTE_ANY_URI, PromoteAnyURI, XQPromoteAnyURI)                           \
  PENDING(26, DOCUMENT_ORDER, DocumentOrder)                                           \
  PENDING(27, PREDICATE, Predicate)                                                    \
  BUILT(28, ATOMIZE, Atomize, XQAtomize)                                               \
  BUILT(29, EFFECTIVE_BOOLEAN_VALUE, EffectiveBooleanValue, XQEffectiveBooleanValue)   \
  BUILT(30, FT_CONTAINS, FTContains, FTContains)                                       \
  PENDING(31, UDELETE, UDelete)                                                        \
  PENDING(32, URENAME, URename)                                                        \
  PENDING(33, UREPLACE, UReplace)                                                      \
  PENDING(34, UREPLACE_VALUE_OF, UReplaceValueOf)                                      \
  PENDING(35, UTRANSFORM, UTransform)                                                  \
  PENDING(36, UINSERT_AS_FIRST, UInsertAsFirst)                                        \
  PENDING(37, UINSERT_AS_LAST, UInsertAsLast)                                          \
  PENDING(38, UINSERT_INTO, UInsertInto)                                               \
  PENDING(39, UINSERT_AFTER, UInsertAfter)                                             \
  PENDING(40, UINSERT_BEFORE, UInsertBefore)                                           \
  PENDING(41, UAPPLY_UPDATES, UApplyUpdates)                                           \
  PENDING(42, NAME_EXPRESSION, NameExpression)                                         \
  PENDING(43, CONTENT_SEQUENCE, ContentSequence)                                       \
  PENDING(44, DIRECT_NAME, DirectName)                                                 \
  BUILT(45, RETURN, Return, XQReturn)                                                  \
  BUILT(46, NAMESPACE_BINDING, NamespaceBinding, XQNamespaceBinding)                   \
  BUILT(47, FUNCTION_CONVERSION, FunctionConversion, XQFunctionConversion)             \
  PENDING(48, SIMPLE_CONTENT, SimpleContent)                                           \
  PENDING(49, ANALYZE_STRING, AnalyzeString)                                           \
  PENDING(50, CALL_TEMPLATE, CallTemplate)                                             \
  PENDING(51, APPLY_TEMPLATES, ApplyTemplates)                                         \
  BUILT(52, INLINE_FUNCTION, InlineFunction, XQInlineFunction)                         \
  BUILT(53, FUNCTION_REF, FunctionRef, XQFunctionRef)                                  \
  BUILT(54, FUNCTION_DEREF, FunctionDeref, XQFunctionDeref)                            \
  PENDING(55, COPY_OF, CopyOf)                                                         \
  PENDING(56, COPY, Copy)                                                              \
  BUILT(57, MAP, Map, XQMap)                                                           \
  PENDING(58, AST_DEBUG_HOOK, ASTDebugHook)

// The FLWOR clause kinds, TupleNode::Type, in the same form.
#define VINTREL_TUPLE_KINDS(BUILT, PENDING)                                            \
  BUILT(0, CONTEXT_TUPLE, ContextTuple, ContextTuple)                                  \
  BUILT(1, FOR, ForTuple, ForTuple)                                                    \
  BUILT(2, LET, LetTuple, LetTuple)                                                    \
  BUILT(3, WHERE, WhereTuple, WhereTuple)                                              \
  BUILT(4, ORDER_BY, OrderByTuple, OrderByTuple)                                       \
  PENDING(5, DEBUG_HOOK, TupleDebugHook)

#endif
