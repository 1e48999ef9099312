// PrintAST: writes an expression tree as indented XML-like plan text, one
// element per node, two spaces a level. Values are written unescaped, so a
// plan is for reading, not for parsing back. Every print operation is
// virtual, so a subclass can replace the element of any kind.
#ifndef VINTREL_DEBUG_PRINTAST_HPP
#define VINTREL_DEBUG_PRINTAST_HPP

#include <string>

#include "m_apm.h"

#include "ast/ASTNode.hpp"
#include "ast/XQApplyTemplates.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQTypeswitch.hpp"
#include "fulltext/FTSelection.hpp"
#include "ast/GeneralComp.hpp"
#include "schema/SequenceType.hpp"

// Turns an expression tree, a FLWOR clause chain or a whole query into text that shows its
// nesting. The static print overloads are the way in for a caller without a printer object, while
// the virtual methods return the text for one type of node as a string, so larger plans are built
// up from returned strings. The class has no fields: the depth and the context travel as arguments
// from call to call, and no method has to be called before another. Expressions, full-text
// selections and clauses have separate general methods that take a base type, next to the methods
// for specific types. Static helpers supply the indentation, the names of enum values and the text
// of numbers.
class ASTNode;
// These classes are used below only through pointers, so their names are enough and their headers
// stay out of every file that includes this one. Nested types such as XQStep::Axis,
// GeneralComp::ComparisonOperation and XQTypeswitch::Case cannot be declared ahead like this, so
// their enclosing classes need a full definition from an include. A caller that passes a derived
// pointer where a base pointer is expected must include the derived class's header itself, since
// the conversion does not compile on an incomplete type.
class DynamicContext;
class TupleNode;
class XQLiteral;
class XQNumericLiteral;
class XQQNameLiteral;
class XQSequence;
class XQFunction;
class XQNav;
class XQVariable;
class XQIf;
class XQInstanceOf;
class XQCastableAs;
class XQCastAs;
class XQTreatAs;
class XQOperator;
class XQContextItem;
class XQDOMConstructor;
class XQQuantified;
class XQValidate;
class XQGlobalVariable;
class XQFunctionCall;
class XQUserFunctionInstance;
class XQUserFunction;
class XQOrderingChange;
class XQSimpleContent;
class XQAtomize;
class XQEffectiveBooleanValue;
class XPath1CompatConvertFunctionArg;
class XQPromoteUntyped;
class XQPromoteNumeric;
class XQPromoteAnyURI;
class XQDocumentOrder;
class XQPredicate;
class XQNameExpression;
class XQContentSequence;
class XQDirectName;
class XQReturn;
class XQNamespaceBinding;
class XQFunctionConversion;
class XQAnalyzeString;
class XQInlineFunction;
class XQFunctionRef;
class XQFunctionDeref;
class XQMap;
class XQCallTemplate;
class XQCopyOf;
class XQCopy;
class UDelete;
class URename;
class UReplace;
class UReplaceValueOf;
class UTransform;
class UInsertAsFirst;
class UInsertAsLast;
class UInsertInto;
class UInsertAfter;
class UInsertBefore;
class UApplyUpdates;
class FTContains;
class FTWords;
class FTWord;
class FTOr;
class FTAnd;
class FTMildnot;
class FTUnaryNot;
class FTOrder;
class FTDistance;
class FTDistanceLiteral;
class FTScope;
class FTContent;
class FTWindow;
class FTWindowLiteral;
class ContextTuple;
class ForTuple;
class LetTuple;
class WhereTuple;
class OrderByTuple;
class ASTDebugHook;
class TupleDebugHook;
class XQQuery;

// An instance carries no data and serves only to select overrides through virtual calls, so one
// object can print any number of trees. The helpers at the end of the class are private: a
// subclass cannot call them and has to build its elements from getIndent, the name tables and the
// public print methods.
class PrintAST
{
public:
  // Has to be spelled out, because declaring the copy constructor below stops the compiler from
  // supplying a default one.
  PrintAST() {}
  // Copies nothing because there is nothing to copy. A field added to this class would be silently
  // left out of copies until it is handled here and in the assignment below.
  PrintAST(const PrintAST &) {}
  // Leaves the target as it was. A subclass with fields of its own still gets them copied by its
  // implicit assignment, which calls this one for the base part.
  PrintAST &operator=(const PrintAST &) { return *this; }
  // Virtual so that deleting a subclass object through a PrintAST pointer runs the subclass
  // destructor.
  virtual ~PrintAST() {}

  // The plan of a subtree at depth `indent`; the context is only handed on
  // and may be null.
  static std::string print(const ASTNode *node, const DynamicContext *context, int indent);
  // The plan of a FLWOR clause chain, from its last clause outwards.
  static std::string print(const TupleNode *tuple, const DynamicContext *context, int indent);
  // The plan of a whole query: an XQuery element (Module, with its target
  // namespace, for a library module) holding the imported modules, the
  // user functions, the global variables and the body.
  static std::string print(const XQQuery *query, const DynamicContext *context, int indent);

  // n copies of two spaces.
  static std::string getIndent(int n);
  // Name tables; "unknown" outside each table.
  static std::string getAxisName(XQStep::Axis axis);
  // The name functions are static, so a subclass function with the same name only hides them and
  // calls made from this class still reach these. An enum value added without a table entry shows
  // up as "unknown" in the plan rather than as an error.
  static std::string getComparisonOperationName(GeneralComp::ComparisonOperation operation);
  static std::string getOccurrenceIndicatorName(SequenceType::OccurrenceIndicator indicator);
  // Takes only the kind of the range, not its bounds; printFTRange receives the whole FTRange.
  static std::string getFTRangeTypeName(FTRange::Type type);
  static std::string getFTUnitName(FTOption::FTUnit unit);

  // The method to call when only the base type is known, and the way to print with a subclass: the
  // static print overloads take no printer object, so call this on the subclass instance instead.
  // The indent counts levels, not spaces: depth 2 gives four leading spaces, and a child printed
  // at depth 3 gets six. An override must repeat the parameter list exactly and must not be const,
  // or it becomes a separate function that virtual calls never reach.
  virtual std::string printASTNode(const ASTNode *item, const DynamicContext *context, int indent);
  virtual std::string printFunction(const XQFunction *item, const DynamicContext *context, int indent);
  // Literals are split over three methods with unrelated parameter lists, this one and the two
  // after it, so an override here leaves the methods for QName and numeric literals as they are.
  virtual std::string printLiteral(const XQLiteral *item, const DynamicContext *context, int indent);
  virtual std::string printQNameLiteral(const XQQNameLiteral *item, const DynamicContext *context, int indent);
  // An override can call the static numericText for the value and so keep the same number format
  // as the rest of the plan.
  virtual std::string printNumericLiteral(const XQNumericLiteral *item, const DynamicContext *context, int indent);
  virtual std::string printNav(const XQNav *item, const DynamicContext *context, int indent);
  virtual std::string printSequence(const XQSequence *item, const DynamicContext *context, int indent);
  virtual std::string printStep(const XQStep *item, const DynamicContext *context, int indent);
  virtual std::string printVariable(const XQVariable *item, const DynamicContext *context, int indent);
  virtual std::string printIf(const XQIf *item, const DynamicContext *context, int indent);
  virtual std::string printInstanceOf(const XQInstanceOf *item, const DynamicContext *context, int indent);
  virtual std::string printCastableAs(const XQCastableAs *item, const DynamicContext *context, int indent);
  virtual std::string printCastAs(const XQCastAs *item, const DynamicContext *context, int indent);
  virtual std::string printTreatAs(const XQTreatAs *item, const DynamicContext *context, int indent);
  virtual std::string printOperator(const XQOperator *item, const DynamicContext *context, int indent);
  virtual std::string printContextItem(const XQContextItem *item, const DynamicContext *context, int indent);

  virtual std::string printQuantified(const XQQuantified *item, const DynamicContext *context, int indent);
  virtual std::string printTypeswitch(const XQTypeswitch *item, const DynamicContext *context, int indent);
  virtual std::string printValidate(const XQValidate *item, const DynamicContext *context, int indent);
  // Takes the XQGlobalVariable itself, whereas printVariable takes an XQVariable; overriding one
  // does not change the other.
  virtual std::string printGlobal(const XQGlobalVariable *item, const DynamicContext *context, int indent);
  // Separate from printFunction, which takes an XQFunction: the two parameter types are distinct,
  // so a change meant for both has to be made in both.
  virtual std::string printFunctionCall(const XQFunctionCall *item, const DynamicContext *context, int indent);
  virtual std::string printDOMConstructor(const XQDOMConstructor *item, const DynamicContext *context, int indent);
  virtual std::string printSimpleContent(const XQSimpleContent *item, const DynamicContext *context, int indent);
  virtual std::string printOrderingChange(const XQOrderingChange *item, const DynamicContext *context, int indent);
  virtual std::string printAtomize(const XQAtomize *item, const DynamicContext *context, int indent);
  virtual std::string printEffectiveBooleanValue(const XQEffectiveBooleanValue *item, const DynamicContext *context,
                                                 int indent);

  virtual std::string printXPath1CompatConvertFunctionArg(const XPath1CompatConvertFunctionArg *item,
                                                          const DynamicContext *context, int indent);
  virtual std::string printPromoteUntyped(const XQPromoteUntyped *item, const DynamicContext *context, int indent);
  virtual std::string printPromoteNumeric(const XQPromoteNumeric *item, const DynamicContext *context, int indent);
  virtual std::string printPromoteAnyURI(const XQPromoteAnyURI *item, const DynamicContext *context, int indent);
  virtual std::string printDocumentOrder(const XQDocumentOrder *item, const DynamicContext *context, int indent);
  virtual std::string printPredicate(const XQPredicate *item, const DynamicContext *context, int indent);
  virtual std::string printNameExpression(const XQNameExpression *item, const DynamicContext *context, int indent);
  virtual std::string printContentSequence(const XQContentSequence *item, const DynamicContext *context, int indent);
  virtual std::string printDirectName(const XQDirectName *item, const DynamicContext *context, int indent);
  // Easily confused with printXQUserFunction. This one takes an XQUserFunctionInstance, the other
  // an XQUserFunction, and an override of one does not replace the other.
  virtual std::string printUserFunction(const XQUserFunctionInstance *item, const DynamicContext *context, int indent);

  virtual std::string printReturn(const XQReturn *item, const DynamicContext *context, int indent);
  virtual std::string printNamespaceBinding(const XQNamespaceBinding *item, const DynamicContext *context, int indent);
  virtual std::string printFunctionConversion(const XQFunctionConversion *item, const DynamicContext *context,
                                              int indent);
  virtual std::string printAnalyzeString(const XQAnalyzeString *item, const DynamicContext *context, int indent);
  virtual std::string printInlineFunction(const XQInlineFunction *item, const DynamicContext *context, int indent);
  virtual std::string printFunctionDeref(const XQFunctionDeref *item, const DynamicContext *context, int indent);
  virtual std::string printFunctionRef(const XQFunctionRef *item, const DynamicContext *context, int indent);
  virtual std::string printMap(const XQMap *item, const DynamicContext *context, int indent);
  virtual std::string printUDelete(const UDelete *item, const DynamicContext *context, int indent);
  virtual std::string printURename(const URename *item, const DynamicContext *context, int indent);
  virtual std::string printUReplace(const UReplace *item, const DynamicContext *context, int indent);
  virtual std::string printUReplaceValueOf(const UReplaceValueOf *item, const DynamicContext *context, int indent);
  virtual std::string printUTransform(const UTransform *item, const DynamicContext *context, int indent);
  // The five insert expressions have a type and a method each, so a subclass that wants a
  // different element for all inserts has to override all five.
  virtual std::string printUInsertAsFirst(const UInsertAsFirst *item, const DynamicContext *context, int indent);
  virtual std::string printUInsertAsLast(const UInsertAsLast *item, const DynamicContext *context, int indent);
  virtual std::string printUInsertInto(const UInsertInto *item, const DynamicContext *context, int indent);
  virtual std::string printUInsertAfter(const UInsertAfter *item, const DynamicContext *context, int indent);
  virtual std::string printUInsertBefore(const UInsertBefore *item, const DynamicContext *context, int indent);
  virtual std::string printUApplyUpdates(const UApplyUpdates *item, const DynamicContext *context, int indent);
  virtual std::string printCallTemplate(const XQCallTemplate *item, const DynamicContext *context, int indent);
  virtual std::string printApplyTemplates(const XQApplyTemplates *item, const DynamicContext *context, int indent);
  virtual std::string printCopyOf(const XQCopyOf *item, const DynamicContext *context, int indent);
  virtual std::string printCopy(const XQCopy *item, const DynamicContext *context, int indent);
  // A hook prints as the expression or clause it wraps, at its own depth.
  virtual std::string printASTDebugHook(const ASTDebugHook *item, const DynamicContext *context, int indent);
  // Has the same parameters as printASTNode and is handed only the base type, so an override can
  // rely on nothing beyond what ASTNode itself offers.
  virtual std::string printUnknown(const ASTNode *item, const DynamicContext *context, int indent);
  virtual std::string printXQUserFunction(const XQUserFunction *item, const DynamicContext *context, int indent);

  virtual std::string printFTContains(const FTContains *item, const DynamicContext *context, int indent);
  // The general method for full-text selections, taking the base type as printASTNode does for
  // expressions.
  virtual std::string printFTSelection(const FTSelection *item, const DynamicContext *context, int indent);
  virtual std::string printFTWords(const FTWords *item, const DynamicContext *context, int indent);
  virtual std::string printFTWord(const FTWord *item, const DynamicContext *context, int indent);
  virtual std::string printFTOr(const FTOr *item, const DynamicContext *context, int indent);
  virtual std::string printFTAnd(const FTAnd *item, const DynamicContext *context, int indent);
  virtual std::string printFTMildnot(const FTMildnot *item, const DynamicContext *context, int indent);
  virtual std::string printFTUnaryNot(const FTUnaryNot *item, const DynamicContext *context, int indent);
  virtual std::string printFTOrder(const FTOrder *item, const DynamicContext *context, int indent);
  // Distances come in two types, this and FTDistanceLiteral, as windows do further down. An
  // override meant for every distance has to cover both methods.
  virtual std::string printFTDistance(const FTDistance *item, const DynamicContext *context, int indent);
  virtual std::string printFTDistanceLiteral(const FTDistanceLiteral *item, const DynamicContext *context, int indent);
  virtual std::string printFTScope(const FTScope *item, const DynamicContext *context, int indent);
  virtual std::string printFTContent(const FTContent *item, const DynamicContext *context, int indent);
  virtual std::string printFTWindow(const FTWindow *item, const DynamicContext *context, int indent);
  virtual std::string printFTWindowLiteral(const FTWindowLiteral *item, const DynamicContext *context, int indent);
  // Takes a reference, unlike the node methods, so there must be a range to print; a caller
  // holding a pointer has to check it for null before dereferencing it.
  virtual std::string printFTRange(const FTRange &range, const DynamicContext *context, int indent);

  // Clauses go through their own general method because they are passed as TupleNode, not as
  // ASTNode; overriding printASTNode therefore does not replace this one.
  virtual std::string printTupleNode(const TupleNode *item, const DynamicContext *context, int indent);
  virtual std::string printContextTuple(const ContextTuple *item, const DynamicContext *context, int indent);
  virtual std::string printForTuple(const ForTuple *item, const DynamicContext *context, int indent);
  virtual std::string printLetTuple(const LetTuple *item, const DynamicContext *context, int indent);
  virtual std::string printWhereTuple(const WhereTuple *item, const DynamicContext *context, int indent);
  virtual std::string printOrderByTuple(const OrderByTuple *item, const DynamicContext *context, int indent);
  // The wrapped clause must keep the indent given here. Adding a level would make the layout of a
  // plan depend on whether debug hooks are present.
  virtual std::string printTupleDebugHook(const TupleDebugHook *item, const DynamicContext *context, int indent);
  // The counterpart of printUnknown for clauses; it too sees only the base type.
  virtual std::string printUnknownTupleNode(const TupleNode *item, const DynamicContext *context, int indent);

  // A sequence type is not an expression node, so it has a method of its own and cannot be passed
  // to printASTNode.
  virtual std::string printSequenceType(const SequenceType *type, const DynamicContext *context, int indent);
  // Prints a single branch, so a typeswitch with three cases needs three calls. Case is nested in
  // XQTypeswitch, which is why that class is included rather than declared ahead.
  virtual std::string printCase(const XQTypeswitch::Case *cse, const DynamicContext *context, int indent);

  // The text of a numeric literal's value: exponential form with every
  // significant digit, such as 4.20E1 for 42 and 0.0E0 for zero.
  static std::string numericText(const M_APM_struct &value);

private:
  // An element holding one expression at the next depth.
  std::string printWrapped(const char *name, const ASTNode *expr, const DynamicContext *context, int indent);
  // A wrapper line pair at depth indent + 1 around one expression.
  std::string printWrapper(const char *name, const ASTNode *expr, const DynamicContext *context, int indent);
  // One "Argument" wrapper per template argument, when there are any.
  std::string printTemplateArguments(const TemplateArguments *args, const DynamicContext *context, int indent);
  // Each expression of the list at the given depth.
  std::string printList(const VectorOfASTNode &list, const DynamicContext *context, int indent);
  // An element holding one full-text selection at the next depth.
  std::string printFTOption(const char *name, const std::string &attributes, const FTSelection *selection,
                            const DynamicContext *context, int indent);
};

#endif
