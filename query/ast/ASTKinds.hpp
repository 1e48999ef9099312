// The list of expression-node kinds: the one table from which the
// ASTNode::whichType enumeration, the visitor's dispatch and default methods
// and the printed kind names are all generated.
//
// Each row is BUILT(value, enumerator, Name, Class, Header) or
// PENDING(value, enumerator, Name):
//   value       the number getType() answers; stable, the parser and the
//               optimiser passes rely on it
//   enumerator  the ASTNode::whichType name
//   Name        the suffix of the visitor method (optimize<Name>) and the
//               printed kind name
//   Class       the node class the visitor hands to optimize<Name>
//   Header      the class's header, relative to query/; the build generates
//               the visitor's include list (optimizer/ExpressionKinds.hpp)
//               from this column, so a row is one line of the form above
//
// A PENDING kind has no class yet: its visitor method receives the plain
// node, its default walk visits nothing and it cannot be copied. Building
// the class means turning its row into a BUILT row and giving the class, at
// the end of its own source file, its walk over its operands
// (walkChildren, ast/ASTWalker.hpp; VINTREL_WALK_EXPRESSION covers a single
// operand), its copy (copy, ending in finishCopy) and, where it owns more
// than its operands, its release. The visitor's default methods come from
// the table and call the walk; the build checks that each built kind makes
// its own copy.
//
// Rows are in value order; the dispatcher switches on the value.
#ifndef VINTREL_AST_ASTKINDS_HPP
#define VINTREL_AST_ASTKINDS_HPP

// BUILT(...) rows have their class; PENDING(...) rows have none yet.
#define VINTREL_AST_KINDS(BUILT, PENDING)                                              \
  BUILT(0, LITERAL, Literal, XQLiteral, "ast/XQLiteral.hpp")                           \
  BUILT(1, NUMERIC_LITERAL, NumericLiteral, XQNumericLiteral, "ast/XQNumericLiteral.hpp") \
  BUILT(2, QNAME_LITERAL, QNameLiteral, XQQNameLiteral, "ast/XQQNameLiteral.hpp")      \
  BUILT(3, SEQUENCE, Sequence, XQSequence, "ast/XQSequence.hpp")                       \
  BUILT(4, FUNCTION, Function, XQFunction, "ast/XQFunction.hpp")                       \
  BUILT(5, NAV, Nav, XQNav, "ast/XQNav.hpp")                                           \
  BUILT(6, VARIABLE, Variable, XQVariable, "ast/XQVariable.hpp")                       \
  BUILT(7, STEP, Step, XQStep, "ast/XQStep.hpp")                                       \
  BUILT(8, IF, If, XQIf, "ast/XQIf.hpp")                                               \
  BUILT(9, INSTANCE_OF, InstanceOf, XQInstanceOf, "ast/XQInstanceOf.hpp")              \
  BUILT(10, CASTABLE_AS, CastableAs, XQCastableAs, "ast/XQCastableAs.hpp")             \
  BUILT(11, CAST_AS, CastAs, XQCastAs, "ast/XQCastAs.hpp")                             \
  BUILT(12, TREAT_AS, TreatAs, XQTreatAs, "ast/XQTreatAs.hpp")                         \
  BUILT(13, OPERATOR, Operator, XQOperator, "ast/XQOperator.hpp")                      \
  BUILT(14, CONTEXT_ITEM, ContextItem, XQContextItem, "ast/XQContextItem.hpp")         \
  BUILT(15, DOM_CONSTRUCTOR, DOMConstructor, XQDOMConstructor, "ast/XQDOMConstructor.hpp")\
  BUILT(16, QUANTIFIED, Quantified, XQQuantified, "ast/XQQuantified.hpp")              \
  BUILT(17, TYPESWITCH, Typeswitch, XQTypeswitch, "ast/XQTypeswitch.hpp")              \
  BUILT(18, VALIDATE, Validate, XQValidate, "ast/XQValidate.hpp")                      \
  BUILT(19, FUNCTION_CALL, FunctionCall, XQFunctionCall, "functions/XQFunctionCall.hpp") \
  BUILT(20, USER_FUNCTION, UserFunction, XQUserFunctionInstance, "functions/XQUserFunctionInstance.hpp") \
  BUILT(21, ORDERING_CHANGE, OrderingChange, XQOrderingChange, "ast/XQOrderingChange.hpp") \
  BUILT(22, XPATH1_COMPAT_CONVERT_FUNCTION_ARG, XPath1CompatConvertFunctionArg, XPath1CompatConvertFunctionArg, "ast/XPath1CompatConvertFunctionArg.hpp") \
  BUILT(23, PROMOTE_UNTYPED, PromoteUntyped, XQPromoteUntyped, "ast/XQPromoteUntyped.hpp") \
  BUILT(24, PROMOTE_NUMERIC, PromoteNumeric, XQPromoteNumeric, "ast/XQPromoteNumeric.hpp") \
  BUILT(25, PROMOTE_ANY_URI, PromoteAnyURI, XQPromoteAnyURI, "ast/XQPromoteAnyURI.hpp") \
  BUILT(26, DOCUMENT_ORDER, DocumentOrder, XQDocumentOrder, "ast/XQDocumentOrder.hpp") \
  BUILT(27, PREDICATE, Predicate, XQPredicate, "ast/XQPredicate.hpp")                  \
  BUILT(28, ATOMIZE, Atomize, XQAtomize, "ast/XQAtomize.hpp")                          \
  BUILT(29, EFFECTIVE_BOOLEAN_VALUE, EffectiveBooleanValue, XQEffectiveBooleanValue, "ast/XQEffectiveBooleanValue.hpp") \
  BUILT(30, FT_CONTAINS, FTContains, FTContains, "fulltext/FTContains.hpp")            \
  BUILT(31, UDELETE, UDelete, UDelete, "update/UDelete.hpp")                           \
  BUILT(32, URENAME, URename, URename, "update/URename.hpp")                           \
  BUILT(33, UREPLACE, UReplace, UReplace, "update/UReplace.hpp")                       \
  BUILT(34, UREPLACE_VALUE_OF, UReplaceValueOf, UReplaceValueOf, "update/UReplace.hpp")\
  BUILT(35, UTRANSFORM, UTransform, UTransform, "update/UTransform.hpp")               \
  BUILT(36, UINSERT_AS_FIRST, UInsertAsFirst, UInsertAsFirst, "update/UInsert.hpp")    \
  BUILT(37, UINSERT_AS_LAST, UInsertAsLast, UInsertAsLast, "update/UInsert.hpp")       \
  BUILT(38, UINSERT_INTO, UInsertInto, UInsertInto, "update/UInsert.hpp")              \
  BUILT(39, UINSERT_AFTER, UInsertAfter, UInsertAfter, "update/UInsert.hpp")           \
  BUILT(40, UINSERT_BEFORE, UInsertBefore, UInsertBefore, "update/UInsert.hpp")        \
  BUILT(41, UAPPLY_UPDATES, UApplyUpdates, UApplyUpdates, "update/UApplyUpdates.hpp")  \
  BUILT(42, NAME_EXPRESSION, NameExpression, XQNameExpression, "ast/XQNameExpression.hpp")\
  BUILT(43, CONTENT_SEQUENCE, ContentSequence, XQContentSequence, "ast/XQContentSequence.hpp")\
  BUILT(44, DIRECT_NAME, DirectName, XQDirectName, "ast/XQDirectName.hpp")             \
  BUILT(45, RETURN, Return, XQReturn, "ast/XQReturn.hpp")                              \
  BUILT(46, NAMESPACE_BINDING, NamespaceBinding, XQNamespaceBinding, "ast/XQNamespaceBinding.hpp") \
  BUILT(47, FUNCTION_CONVERSION, FunctionConversion, XQFunctionConversion, "ast/XQFunctionConversion.hpp") \
  BUILT(48, SIMPLE_CONTENT, SimpleContent, XQSimpleContent, "ast/XQSimpleContent.hpp") \
  BUILT(49, ANALYZE_STRING, AnalyzeString, XQAnalyzeString, "ast/XQAnalyzeString.hpp") \
  BUILT(50, CALL_TEMPLATE, CallTemplate, XQCallTemplate, "ast/XQCallTemplate.hpp")     \
  BUILT(51, APPLY_TEMPLATES, ApplyTemplates, XQApplyTemplates, "ast/XQApplyTemplates.hpp") \
  BUILT(52, INLINE_FUNCTION, InlineFunction, XQInlineFunction, "ast/XQInlineFunction.hpp") \
  BUILT(53, FUNCTION_REF, FunctionRef, XQFunctionRef, "ast/XQFunctionRef.hpp")         \
  BUILT(54, FUNCTION_DEREF, FunctionDeref, XQFunctionDeref, "ast/XQFunctionDeref.hpp") \
  BUILT(55, COPY_OF, CopyOf, XQCopyOf, "ast/XQCopyOf.hpp")                             \
  BUILT(56, COPY, Copy, XQCopy, "ast/XQCopy.hpp")                                      \
  BUILT(57, MAP, Map, XQMap, "ast/XQMap.hpp")                                          \
  BUILT(58, AST_DEBUG_HOOK, ASTDebugHook, ASTDebugHook, "debug/ASTDebugHook.hpp")

// The FLWOR clause kinds, TupleNode::Type, in the same form.
#define VINTREL_TUPLE_KINDS(BUILT, PENDING)                                            \
  BUILT(0, CONTEXT_TUPLE, ContextTuple, ContextTuple, "ast/TupleNode.hpp")             \
  BUILT(1, FOR, ForTuple, ForTuple, "ast/ForTuple.hpp")                                \
  BUILT(2, LET, LetTuple, LetTuple, "ast/LetTuple.hpp")                                \
  BUILT(3, WHERE, WhereTuple, WhereTuple, "ast/WhereTuple.hpp")                        \
  BUILT(4, ORDER_BY, OrderByTuple, OrderByTuple, "ast/OrderByTuple.hpp")               \
  BUILT(5, DEBUG_HOOK, TupleDebugHook, TupleDebugHook, "debug/TupleDebugHook.hpp")

#endif
