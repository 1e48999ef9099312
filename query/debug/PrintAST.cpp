// PrintAST: the plan text of every expression kind and FLWOR clause.
#include "debug/PrintAST.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/OrderByTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XPath1CompatConvertFunctionArg.hpp"
#include "ast/XQAnalyzeString.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQCallTemplate.hpp"
#include "ast/XQCastAs.hpp"
#include "ast/XQCastableAs.hpp"
#include "ast/XQContentSequence.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQCopy.hpp"
#include "ast/XQCopyOf.hpp"
#include "ast/XQDOMConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQDocumentOrder.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQFunctionConversion.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQGlobalVariable.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQInstanceOf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNameExpression.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQOperator.hpp"
#include "ast/XQOrderingChange.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQPromoteAnyURI.hpp"
#include "ast/XQPromoteNumeric.hpp"
#include "ast/XQPromoteUntyped.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQSimpleContent.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQValidate.hpp"
#include "ast/XQVariable.hpp"
#include "axis/NodeTest.hpp"
#include "context/Collation.hpp"
#include "debug/ASTDebugHook.hpp"
#include "debug/TupleDebugHook.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTDistance.hpp"
#include "fulltext/FTLogical.hpp"
#include "fulltext/FTPositional.hpp"
#include "fulltext/FTWord.hpp"
#include "fulltext/FTWords.hpp"
#include "functions/XQFunctionCall.hpp"
#include "ast/XQUserFunction.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "simple-api/XQQuery.hpp"
#include "update/UApplyUpdates.hpp"
#include "update/UDelete.hpp"
#include "update/UInsert.hpp"
#include "update/URename.hpp"
#include "update/UReplace.hpp"
#include "update/UTransform.hpp"
#include "utils/UTF8Str.hpp"

namespace {

// Null text becomes an empty string, so callers can pass an accessor's result straight in. A
// literal without a type URI, for example, prints typeuri="" and does not dereference null.
std::string utf8(const XMLCh *text)
{
  if(text == nullptr) return std::string();
  return UTF8Str(text).str();
}

// One attribute: a space, name="value", the value unescaped.
std::string attr(const char *name, const std::string &value)
{
  // The leading space belongs to the attribute, so callers build a list by plain concatenation and
  // append it directly to the tag name. An empty list then leaves no stray space in the tag.
  return std::string(" ") + name + "=\"" + value + "\"";
}

// Converts to UTF-8 first. Since utf8 accepts null, a null value yields an attribute with empty
// quotes; callers that want the attribute left out must test for null themselves.
std::string attr(const char *name, const XMLCh *value) { return attr(name, utf8(value)); }

// Writes the namespace in braces before the local name. The braces stay when there is no
// namespace, so a null URI with the name f gives {}f, which cannot be confused with a prefixed
// name.
std::string expandedName(const XMLCh *uri, const XMLCh *name) { return "{" + utf8(uri) + "}" + utf8(name); }

// Produces the start tag on its own line. The attributes must already be rendered by attr, leading
// space included. Each open needs a close with the same name and indent, as nothing here tracks
// nesting.
std::string open(int indent, const char *name, const std::string &attributes = std::string())
{
  return PrintAST::getIndent(indent) + "<" + name + attributes + ">\n";
}

std::string close(int indent, const char *name) { return PrintAST::getIndent(indent) + "</" + name + ">\n"; }

// The self-closing form, for elements without content. Callers test for content before choosing
// between this and an open and close pair, because a tag already emitted is not rewritten.
std::string empty(int indent, const char *name, const std::string &attributes = std::string())
{
  return PrintAST::getIndent(indent) + "<" + name + attributes + "/>\n";
}

// The index is unsigned, so one comparison covers both ends of the table. An index at or past
// count gives "unknown" and never reads outside the array.
std::string tableName(const char *const *names, size_t count, unsigned int index)
{
  return index < count ? names[index] : "unknown";
}

// The name a table gives, or the empty string outside it.
std::string tableNameOrEmpty(const char *const *names, size_t count, unsigned int index)
{
  return index < count ? names[index] : "";
}

// N is deduced from the array itself, so the bound follows the table when names are added. The
// cast turns a negative index into a very large one: -1 fails the bound check and yields
// "unknown".
template <size_t N> std::string lookup(const char *const (&names)[N], int index)
{
  return tableName(names, N, static_cast<unsigned int>(index));
}

// Same bounds handling as lookup, but an index outside the table gives an empty string, so the
// attribute still appears with an empty value.
template <size_t N> std::string lookupOrEmpty(const char *const (&names)[N], int index)
{
  return tableNameOrEmpty(names, N, static_cast<unsigned int>(index));
}

// Lets the type write itself into a Xerces buffer and converts the result to UTF-8. The type must
// not be null. The buffer takes its memory from the Xerces platform manager, so Xerces has to be
// initialized before a plan is printed.
std::string sequenceTypeText(const SequenceType *type)
{
  // 1023 is the starting capacity, not a limit on the text; XMLBuffer grows as more is appended.
  xercesc::XMLBuffer buffer(1023, xercesc::XMLPlatformUtils::fgMemoryManager);
  type->toBuffer(buffer);
  // The raw buffer belongs to the local XMLBuffer, so it is copied into a string before the buffer
  // is destroyed on return.
  return utf8(buffer.getRawBuffer());
}

} // namespace

// Entry point for one expression: makes a printer for the call and hands over to printASTNode. The
// node must not be null, since the dispatcher reads its type at once. The text ends in a line
// feed.
std::string PrintAST::print(const ASTNode *node, const DynamicContext *context, int indent)
{
  PrintAST printer;
  return printer.printASTNode(node, context, indent);
}

// The counterpart for a FLWOR clause. The result also covers the clauses before it, because
// printing a clause goes through its parent chain.
std::string PrintAST::print(const TupleNode *tuple, const DynamicContext *context, int indent)
{
  PrintAST printer;
  return printer.printTupleNode(tuple, context, indent);
}

// Prints a whole module: imported modules first, then functions, global variables and finally the
// body, each one level deeper than the module's own element. It calls itself for imports, which is
// why the indent is a parameter and not fixed at zero.
std::string PrintAST::print(const XQQuery *query, const DynamicContext *context, int indent)
{
  PrintAST printer;
  const bool library = query->getIsLibraryModule();
  const char *element = library ? "Module" : "XQuery";
  std::string attributes;
  // The attribute is left out entirely when the module has no target namespace, so the element
  // then carries no attributes.
  if(query->getModuleTargetNamespace() != nullptr)
    attributes = attr("targetNamespace", query->getModuleTargetNamespace());
  std::string out = open(indent, element, attributes);
  // Each import gets its full plan nested here. Repeats are not tracked, so a module listed by two
  // importers is printed under both.
  for(const XQQuery *module : query->getImportedModules()) out += print(module, context, indent + 1);
  for(const XQUserFunction *func : query->getFunctions()) out += printer.printXQUserFunction(func, context, indent + 1);
  for(const XQGlobalVariable *var : query->getVariables()) out += printer.printGlobal(var, context, indent + 1);
  // The body may be null, for instance in a module that only declares functions and variables;
  // dispatching on it would dereference null.
  if(query->getQueryBody() != nullptr) out += printer.printASTNode(query->getQueryBody(), context, indent + 1);
  // A library module's text ends in a line feed, so that it nests in the
  // plan of the query importing it; the text of a main query ends without.
  out += close(indent, element);
  // Removes exactly the line feed written by close just above. The string cannot be empty here, so
  // pop_back has a character to remove.
  if(!library) out.pop_back();
  // Callers that join this text to something else must allow for the two endings: a Module plan
  // brings its own line feed, an XQuery plan does not.
  return out;
}

// Two spaces for each level, so level 3 gives six spaces. Zero and negative levels give none; the
// test also keeps a negative number from being converted to a huge size.
std::string PrintAST::getIndent(int n)
{
  return n > 0 ? std::string(2 * static_cast<size_t>(n), ' ') : std::string();
}

// The axis value is used directly as the table index, so the names must stay in the order of the
// Axis enumerators. Index 0 gives ancestor, 12 gives self, and 13 would give "unknown". An axis
// added to the enumeration needs its name at the same position here.
std::string PrintAST::getAxisName(XQStep::Axis axis)
{
  static const char *const names[] = {"ancestor",   "ancestor-or-self",   "attribute", "child",
                                      "descendant", "descendant-or-self", "following", "following-sibling",
                                      "namespace",  "parent",             "preceding", "preceding-sibling",
                                      "self"};
  return lookup(names, axis);
}

// Supplies the operator name that printOperator shows for general comparisons. As with the axes,
// table order must match the enumerators: index 2 prints as less_than.
std::string PrintAST::getComparisonOperationName(GeneralComp::ComparisonOperation operation)
{
  static const char *const names[] = {"equal",        "not_equal",          "less_than",
                                      "less_than_equal", "greater_than", "greater_than_equal"};
  return lookup(names, operation);
}

// Indexed by the enumerator's value, so the order of the four names is part of the mapping; index
// 3 gives zero_or_one.
std::string PrintAST::getOccurrenceIndicatorName(SequenceType::OccurrenceIndicator indicator)
{
  static const char *const names[] = {"exactly_one", "zero_to_many", "one_to_many", "zero_or_one"};
  return lookup(names, indicator);
}

// Used both for ranges with computed bounds and for literal distances, so the two forms print the
// same wording. Only the last of these kinds makes printFTDistanceLiteral add a second distance.
std::string PrintAST::getFTRangeTypeName(FTRange::Type type)
{
  static const char *const names[] = {"exactly", "at least", "at most", "from to"};
  return lookup(names, type);
}

// Shared by the distance, scope and window printers. A unit outside the three names prints as
// "unknown" and does not fail.
std::string PrintAST::getFTUnitName(FTOption::FTUnit unit)
{
  static const char *const names[] = {"words", "sentences", "paragraphs"};
  return lookup(names, unit);
}

// Turns a MAPM number into text from its stored sign, packed digits and exponent, without passing
// through a double, so no digit is lost. Data bytes 12 and 30 with length 3 give the digits 123;
// with exponent 2 the text is 1.230E2. The exponent is written exactly as the structure stores it.
std::string PrintAST::numericText(const M_APM_struct &value)
{
  // Zero gets a fixed text. The length test also guarantees at least one digit below, where
  // digits[0] is read without a further check.
  if(value.m_apm_sign == 0 || value.m_apm_datalength <= 0) return "0.0E0";
  std::string digits;
  digits.reserve(static_cast<size_t>(value.m_apm_datalength) + 1);
  for(int i = 0; i < value.m_apm_datalength; ++i) {
    // Each data byte holds two decimal digits as a number from 0 to 99, so digit i sits in byte i
    // / 2. Even positions take the tens and odd ones the units: byte 47 gives 4, then 7. With an
    // odd length the units of the last byte are not read.
    const unsigned int pair = value.m_apm_data[i / 2];
    digits += static_cast<char>('0' + (i % 2 == 0 ? pair / 10 : pair % 10));
  }
  std::string out = value.m_apm_sign < 0 ? "-" : "";
  out += digits[0];
  out += '.';
  // Appends everything after the first digit. For a one-digit number the start position equals the
  // string's length, which append allows and treats as nothing to add.
  out.append(digits, 1, std::string::npos);
  // The extra zero ensures a digit after the point even for a single stored digit: digit 5 with
  // exponent 1 becomes 5.0E1.
  out += "0E";
  out += std::to_string(value.m_apm_exponent);
  return out;
}

// For expression kinds whose whole content is one operand: the element sits at the given indent
// and the operand one level below. Use printWrapper instead for a labelled part inside an element
// that is already open.
std::string PrintAST::printWrapped(const char *name, const ASTNode *expr, const DynamicContext *context, int indent)
{
  return open(indent, name) + printASTNode(expr, context, indent + 1) + close(indent, name);
}

// Here the indent is that of the enclosing element, not of the wrapper. Called with 1, it puts the
// label at level 2 and the expression at level 3, so callers pass their own indent unchanged.
std::string PrintAST::printWrapper(const char *name, const ASTNode *expr, const DynamicContext *context, int indent)
{
  return open(indent + 1, name) + printASTNode(expr, context, indent + 2) + close(indent + 1, name);
}

// Prints the children in list order, all at the indent given, with no element around them. An
// empty list gives an empty string, so callers that want a self-closing element must check
// beforehand.
std::string PrintAST::printList(const VectorOfASTNode &list, const DynamicContext *context, int indent)
{
  std::string out;
  for(const ASTNode *child : list) out += printASTNode(child, context, indent);
  return out;
}

// The central dispatcher: every nested expression comes back through here, which makes the printer
// recursive over the tree. Each cast relies on getType alone, with no run-time check, so a node
// must report the kind that matches its class. A new kind needs a case here and a print method,
// otherwise it ends up as Unknown.
std::string PrintAST::printASTNode(const ASTNode *item, const DynamicContext *context, int indent)
{
  switch(item->getType()) {
  case ASTNode::LITERAL: return printLiteral(static_cast<const XQLiteral *>(item), context, indent);
  case ASTNode::NUMERIC_LITERAL:
    return printNumericLiteral(static_cast<const XQNumericLiteral *>(item), context, indent);
  case ASTNode::QNAME_LITERAL: return printQNameLiteral(static_cast<const XQQNameLiteral *>(item), context, indent);
  case ASTNode::SEQUENCE: return printSequence(static_cast<const XQSequence *>(item), context, indent);
  case ASTNode::FUNCTION: return printFunction(static_cast<const XQFunction *>(item), context, indent);
  case ASTNode::NAV: return printNav(static_cast<const XQNav *>(item), context, indent);
  case ASTNode::VARIABLE: return printVariable(static_cast<const XQVariable *>(item), context, indent);
  case ASTNode::STEP: return printStep(static_cast<const XQStep *>(item), context, indent);
  case ASTNode::IF: return printIf(static_cast<const XQIf *>(item), context, indent);
  case ASTNode::INSTANCE_OF: return printInstanceOf(static_cast<const XQInstanceOf *>(item), context, indent);
  case ASTNode::CASTABLE_AS: return printCastableAs(static_cast<const XQCastableAs *>(item), context, indent);
  case ASTNode::CAST_AS: return printCastAs(static_cast<const XQCastAs *>(item), context, indent);
  case ASTNode::TREAT_AS: return printTreatAs(static_cast<const XQTreatAs *>(item), context, indent);
  case ASTNode::OPERATOR: return printOperator(static_cast<const XQOperator *>(item), context, indent);
  case ASTNode::CONTEXT_ITEM: return printContextItem(static_cast<const XQContextItem *>(item), context, indent);
  case ASTNode::DOM_CONSTRUCTOR:
    return printDOMConstructor(static_cast<const XQDOMConstructor *>(item), context, indent);
  case ASTNode::QUANTIFIED: return printQuantified(static_cast<const XQQuantified *>(item), context, indent);
  case ASTNode::TYPESWITCH: return printTypeswitch(static_cast<const XQTypeswitch *>(item), context, indent);
  case ASTNode::VALIDATE: return printValidate(static_cast<const XQValidate *>(item), context, indent);
  case ASTNode::FUNCTION_CALL: return printFunctionCall(static_cast<const XQFunctionCall *>(item), context, indent);
  case ASTNode::USER_FUNCTION:
    // The instance class stands for a call of a user function. The definition, XQUserFunction, is
    // no expression of this switch and is printed by printXQUserFunction.
    return printUserFunction(static_cast<const XQUserFunctionInstance *>(item), context, indent);
  case ASTNode::ORDERING_CHANGE:
    return printOrderingChange(static_cast<const XQOrderingChange *>(item), context, indent);
  case ASTNode::XPATH1_COMPAT_CONVERT_FUNCTION_ARG:
    return printXPath1CompatConvertFunctionArg(static_cast<const XPath1CompatConvertFunctionArg *>(item), context,
                                               indent);
  case ASTNode::PROMOTE_UNTYPED:
    return printPromoteUntyped(static_cast<const XQPromoteUntyped *>(item), context, indent);
  case ASTNode::PROMOTE_NUMERIC:
    return printPromoteNumeric(static_cast<const XQPromoteNumeric *>(item), context, indent);
  case ASTNode::PROMOTE_ANY_URI:
    return printPromoteAnyURI(static_cast<const XQPromoteAnyURI *>(item), context, indent);
  case ASTNode::DOCUMENT_ORDER:
    return printDocumentOrder(static_cast<const XQDocumentOrder *>(item), context, indent);
  case ASTNode::PREDICATE: return printPredicate(static_cast<const XQPredicate *>(item), context, indent);
  case ASTNode::ATOMIZE: return printAtomize(static_cast<const XQAtomize *>(item), context, indent);
  case ASTNode::EFFECTIVE_BOOLEAN_VALUE:
    return printEffectiveBooleanValue(static_cast<const XQEffectiveBooleanValue *>(item), context, indent);
  case ASTNode::FT_CONTAINS: return printFTContains(static_cast<const FTContains *>(item), context, indent);
  case ASTNode::NAME_EXPRESSION:
    return printNameExpression(static_cast<const XQNameExpression *>(item), context, indent);
  case ASTNode::CONTENT_SEQUENCE:
    return printContentSequence(static_cast<const XQContentSequence *>(item), context, indent);
  case ASTNode::DIRECT_NAME: return printDirectName(static_cast<const XQDirectName *>(item), context, indent);
  case ASTNode::RETURN: return printReturn(static_cast<const XQReturn *>(item), context, indent);
  case ASTNode::NAMESPACE_BINDING:
    return printNamespaceBinding(static_cast<const XQNamespaceBinding *>(item), context, indent);
  case ASTNode::FUNCTION_CONVERSION:
    return printFunctionConversion(static_cast<const XQFunctionConversion *>(item), context, indent);
  case ASTNode::SIMPLE_CONTENT:
    return printSimpleContent(static_cast<const XQSimpleContent *>(item), context, indent);
  case ASTNode::ANALYZE_STRING:
    return printAnalyzeString(static_cast<const XQAnalyzeString *>(item), context, indent);
  case ASTNode::INLINE_FUNCTION:
    return printInlineFunction(static_cast<const XQInlineFunction *>(item), context, indent);
  case ASTNode::FUNCTION_REF: return printFunctionRef(static_cast<const XQFunctionRef *>(item), context, indent);
  case ASTNode::FUNCTION_DEREF:
    return printFunctionDeref(static_cast<const XQFunctionDeref *>(item), context, indent);
  case ASTNode::MAP: return printMap(static_cast<const XQMap *>(item), context, indent);
  case ASTNode::UDELETE: return printUDelete(static_cast<const UDelete *>(item), context, indent);
  case ASTNode::URENAME: return printURename(static_cast<const URename *>(item), context, indent);
  case ASTNode::UREPLACE: return printUReplace(static_cast<const UReplace *>(item), context, indent);
  case ASTNode::UREPLACE_VALUE_OF:
    return printUReplaceValueOf(static_cast<const UReplaceValueOf *>(item), context, indent);
  case ASTNode::UTRANSFORM: return printUTransform(static_cast<const UTransform *>(item), context, indent);
  case ASTNode::UINSERT_AS_FIRST:
    return printUInsertAsFirst(static_cast<const UInsertAsFirst *>(item), context, indent);
  case ASTNode::UINSERT_AS_LAST:
    return printUInsertAsLast(static_cast<const UInsertAsLast *>(item), context, indent);
  case ASTNode::UINSERT_INTO: return printUInsertInto(static_cast<const UInsertInto *>(item), context, indent);
  case ASTNode::UINSERT_AFTER: return printUInsertAfter(static_cast<const UInsertAfter *>(item), context, indent);
  case ASTNode::UINSERT_BEFORE:
    return printUInsertBefore(static_cast<const UInsertBefore *>(item), context, indent);
  case ASTNode::UAPPLY_UPDATES:
    return printUApplyUpdates(static_cast<const UApplyUpdates *>(item), context, indent);
  case ASTNode::CALL_TEMPLATE:
    return printCallTemplate(static_cast<const XQCallTemplate *>(item), context, indent);
  case ASTNode::APPLY_TEMPLATES:
    return printApplyTemplates(static_cast<const XQApplyTemplates *>(item), context, indent);
  case ASTNode::COPY_OF: return printCopyOf(static_cast<const XQCopyOf *>(item), context, indent);
  case ASTNode::COPY: return printCopy(static_cast<const XQCopy *>(item), context, indent);
  case ASTNode::AST_DEBUG_HOOK: return printASTDebugHook(static_cast<const ASTDebugHook *>(item), context, indent);
  // A kind without a case still produces one complete element, so the surrounding plan keeps its
  // structure.
  default: return printUnknown(item, context, indent);
  }
}

// Any children of the node are left out, since without knowing the class there is no way to reach
// them.
std::string PrintAST::printUnknown(const ASTNode *, const DynamicContext *, int indent)
{
  return empty(indent, "Unknown");
}

// The value is printed as the literal's stored text, next to the URI and name of its type, so that
// literals with equal text but different types stay distinguishable.
std::string PrintAST::printLiteral(const XQLiteral *item, const DynamicContext *, int indent)
{
  return empty(indent, "Literal",
               attr("value", item->getValue()) + attr("typeuri", item->getTypeURI()) +
                 attr("typename", item->getTypeName()));
}

// Differs from printLiteral in its value, which is held as a decimal structure and has to go
// through numericText.
std::string PrintAST::printNumericLiteral(const XQNumericLiteral *item, const DynamicContext *, int indent)
{
  return empty(indent, "NumericLiteral",
               attr("value", numericText(item->getRawValue())) + attr("typeuri", item->getTypeURI()) +
                 attr("typename", item->getTypeName()));
}

// URI, prefix and local name are printed as separate attributes and not joined, so the plan shows
// the prefix as well as the namespace it stands for. Missing parts appear as empty values.
std::string PrintAST::printQNameLiteral(const XQQNameLiteral *item, const DynamicContext *, int indent)
{
  return empty(indent, "QNameLiteral",
               attr("uri", item->getURI()) + attr("prefix", item->getPrefix()) +
                 attr("localname", item->getLocalname()) + attr("typeuri", item->getTypeURI()) +
                 attr("typename", item->getTypeName()));
}

// An empty sequence is a valid expression and gets the self-closing form.
std::string PrintAST::printSequence(const XQSequence *item, const DynamicContext *context, int indent)
{
  if(item->getChildren().empty()) return empty(indent, "Sequence");
  return open(indent, "Sequence") + printList(item->getChildren(), context, indent + 1) + close(indent, "Sequence");
}

// Shows the function under its expanded name, then its arguments in call order. Without arguments
// the element closes itself.
std::string PrintAST::printFunction(const XQFunction *item, const DynamicContext *context, int indent)
{
  const std::string name = attr("name", expandedName(item->getFunctionURI(), item->getFunctionName()));
  if(item->getArguments().empty()) return empty(indent, "Function", name);
  return open(indent, "Function", name) + printList(item->getArguments(), context, indent + 1) +
         close(indent, "Function");
}

// Steps are printed in evaluation order of the list. Each goes through the dispatcher and not
// directly to printStep, because a path step can be any expression, such as a function call or a
// predicate.
std::string PrintAST::printNav(const XQNav *item, const DynamicContext *context, int indent)
{
  std::string out = open(indent, "Navigation");
  for(const XQNav::StepInfo &step : item->getSteps()) out += printASTNode(step.step, context, indent + 1);
  return out + close(indent, "Navigation");
}

std::string PrintAST::printVariable(const XQVariable *item, const DynamicContext *, int indent)
{
  const XMLCh *prefix = item->getPrefix();
  // Both a null and an empty prefix mean no prefix; without the second test, x with an empty
  // prefix would print as :x. Prefix my with name x gives my:x.
  const std::string name = prefix != nullptr && *prefix != 0 ? utf8(prefix) + ":" + utf8(item->getName())
                                                             : utf8(item->getName());
  return empty(indent, "Variable", attr("name", name));
}

// Takes one of three shapes: the axis alone when there is no node test, a nested ItemType element
// when the test is a full item type, or otherwise a single element with the name and type
// conditions as attributes.
std::string PrintAST::printStep(const XQStep *item, const DynamicContext *, int indent)
{
  const std::string axis = attr("axis", getAxisName(item->getAxis()));
  const NodeTest *test = item->getNodeTest();
  if(test == nullptr) return empty(indent, "Step", axis);
  // An item type takes precedence: once it is set, the name, namespace and wildcard fields of the
  // test are not consulted.
  if(test->getItemType() != nullptr) {
    xercesc::XMLBuffer buffer(1023, xercesc::XMLPlatformUtils::fgMemoryManager);
    test->getItemType()->toBuffer(buffer, false);
    // The indent plus two literal spaces is the same as one level deeper, so the ItemType lines up
    // with children printed elsewhere. The buffer's text is copied by attr while the buffer is
    // still alive.
    return open(indent, "Step", axis) + getIndent(indent) + "  <ItemType" + attr("type", buffer.getRawBuffer()) +
           "/>\n" + close(indent, "Step");
  }
  std::string attributes = axis;
  // A namespace wildcard replaces both prefix and URI. Otherwise each is printed only if present,
  // so a missing uri attribute means no namespace was given, while an asterisk means any namespace
  // matches.
  if(test->getNamespaceWildcard()) attributes += attr("uri", "*");
  else {
    if(test->getNodePrefix() != nullptr) attributes += attr("prefix", test->getNodePrefix());
    if(test->getNodeUri() != nullptr) attributes += attr("uri", test->getNodeUri());
  }
  // The same distinction holds for the local name: an asterisk for the wildcard, nothing at all
  // when the test sets no name.
  if(test->getNameWildcard()) attributes += attr("name", "*");
  else if(test->getNodeName() != nullptr) attributes += attr("name", test->getNodeName());
  // The node type is read only after isNodeTypeSet confirms there is one. For a child step to any
  // element named item, the attributes might read axis="child" name="item" nodeType="element".
  if(test->getTypeWildcard()) attributes += attr("nodeType", "*");
  else if(test->isNodeTypeSet()) attributes += attr("nodeType", test->getNodeType());
  return empty(indent, "Step", attributes);
}

std::string PrintAST::printIf(const XQIf *item, const DynamicContext *context, int indent)
{
  // All three branches are dispatched without a null test, so the node must have a test, a then
  // and an else. The plain indent is passed because printWrapper adds the levels itself.
  return open(indent, "If") + printWrapper("Test", item->getTest(), context, indent) +
         printWrapper("Then", item->getWhenTrue(), context, indent) +
         printWrapper("Else", item->getWhenFalse(), context, indent) + close(indent, "If");
}

namespace {

// The element of an expression tested or converted against a sequence type.
template <class Node>
std::string typed(PrintAST &printer, const char *name, const Node *item, const DynamicContext *context, int indent)
{
  // Expression first, type second. The template needs only getExpression and getSequenceType, so
  // it serves unrelated node classes. As a free function it can use only printer methods that are
  // accessible from outside the class.
  return open(indent, name) + printer.printASTNode(item->getExpression(), context, indent + 1) +
         printer.printSequenceType(item->getSequenceType(), context, indent + 1) + close(indent, name);
}

// The element of a promotion: the target type's URI and name.
template <class Node>
std::string promotion(PrintAST &printer, const char *name, const Node *item, const DynamicContext *context,
                      int indent)
{
  // The target is a type name and not a sequence type, so it fits into attributes and only the
  // operand is nested.
  return open(indent, name, attr("uri", item->getTypeURI()) + attr("name", item->getTypeName())) +
         printer.printASTNode(item->getExpression(), context, indent + 1) + close(indent, name);
}

} // namespace

std::string PrintAST::printInstanceOf(const XQInstanceOf *item, const DynamicContext *context, int indent)
{
  return typed(*this, "InstanceOf", item, context, indent);
}

// The element name alone separates this from a cast, as both print the same operand and type.
std::string PrintAST::printCastableAs(const XQCastableAs *item, const DynamicContext *context, int indent)
{
  return typed(*this, "CastableAs", item, context, indent);
}

std::string PrintAST::printCastAs(const XQCastAs *item, const DynamicContext *context, int indent)
{
  return typed(*this, "CastAs", item, context, indent);
}

std::string PrintAST::printTreatAs(const XQTreatAs *item, const DynamicContext *context, int indent)
{
  return typed(*this, "TreatAs", item, context, indent);
}

// Shares the layout of the casts and type tests, since this conversion also consists of an operand
// and the sequence type it is converted to.
std::string PrintAST::printXPath1CompatConvertFunctionArg(const XPath1CompatConvertFunctionArg *item,
                                                          const DynamicContext *context, int indent)
{
  return typed(*this, "XPath1CompatConvertFunctionArg", item, context, indent);
}

std::string PrintAST::printFunctionConversion(const XQFunctionConversion *item, const DynamicContext *context,
                                              int indent)
{
  return typed(*this, "FunctionConversion", item, context, indent);
}

std::string PrintAST::printOperator(const XQOperator *item, const DynamicContext *context, int indent)
{
  // General comparisons all share one operator name, which would hide whether the test is equal or
  // less_than. That name is therefore replaced by the name of the specific comparison.
  std::string name = utf8(item->getOperatorName());
  // The text of the name decides the cast below, so only GeneralComp nodes may carry this name.
  // Both sides are converted to UTF-8 so that the characters are compared and not the pointers.
  if(name == utf8(GeneralComp::name))
    name = getComparisonOperationName(static_cast<const GeneralComp *>(item)->getOperation());
  if(item->getArguments().empty()) return empty(indent, "Operator", attr("name", name));
  return open(indent, "Operator", attr("name", name)) + printList(item->getArguments(), context, indent + 1) +
         close(indent, "Operator");
}

std::string PrintAST::printContextItem(const XQContextItem *, const DynamicContext *, int indent)
{
  return empty(indent, "ContextItem");
}

// Gathers the name, attributes and content into a string before writing the element, because each
// part is optional and only the gathered text shows whether the self-closing form applies.
std::string PrintAST::printDOMConstructor(const XQDOMConstructor *item, const DynamicContext *context, int indent)
{
  const std::string type = attr("type", item->getNodeType());
  std::string content;
  // The name is an expression, since constructors can compute it; node kinds without a name leave
  // it null.
  if(item->getName() != nullptr) content += printWrapper("Name", item->getName(), context, indent);
  const VectorOfASTNode *attributes = item->getAttributes();
  // A null list and an empty list are treated alike, so no empty Attributes element appears.
  if(attributes != nullptr && !attributes->empty())
    content += open(indent + 1, "Attributes") + printList(*attributes, context, indent + 2) +
               close(indent + 1, "Attributes");
  const VectorOfASTNode *children = item->getChildren();
  if(children != nullptr && !children->empty())
    content += open(indent + 1, "Children") + printList(*children, context, indent + 2) +
               close(indent + 1, "Children");
  // Content held as one value expression and not as a child list is shown under the same Children
  // label, so a reader finds constructor content in one place.
  if(item->getValue() != nullptr) content += printWrapper("Children", item->getValue(), context, indent);
  if(content.empty()) return empty(indent, "DOMConstructor", type);
  // The gathered parts are already indented relative to this element, so they go between the tags
  // unchanged.
  return open(indent, "DOMConstructor", type) + content + close(indent, "DOMConstructor");
}

std::string PrintAST::printQuantified(const XQQuantified *item, const DynamicContext *context, int indent)
{
  // Any quantifier other than SOME prints as Every.
  const char *name = item->getQuantifierType() == XQQuantified::SOME ? "Some" : "Every";
  // The clause chain that supplies the bindings comes first, then the condition tested for each of
  // them, in the same layout that printReturn uses.
  return open(indent, name) + printTupleNode(item->getParent(), context, indent + 1) +
         printASTNode(item->getExpression(), context, indent + 1) + close(indent, name);
}

// Prints the operand, then the cases in list order, and the default last. The order matters to a
// reader, since a typeswitch takes the first case that matches.
std::string PrintAST::printTypeswitch(const XQTypeswitch *item, const DynamicContext *context, int indent)
{
  std::string out = open(indent, "TypeSwitch") + printASTNode(item->getExpression(), context, indent + 1);
  // The case list may be absent, which leaves only the default.
  if(item->getCases() != nullptr)
    for(const XQTypeswitch::Case *cse : *item->getCases()) out += printCase(cse, context, indent + 1);
  if(item->getDefaultCase() != nullptr) out += printCase(item->getDefaultCase(), context, indent + 1);
  return out + close(indent, "TypeSwitch");
}

std::string PrintAST::printCase(const XQTypeswitch::Case *cse, const DynamicContext *context, int indent)
{
  // The default clause uses the same Case class and is recognized by its null sequence type, so
  // one method can print both.
  const char *name = cse->getSequenceType() != nullptr ? "Case" : "Default";
  // The variable name is shown only if the branch uses the variable; a declared but unused one
  // leaves no trace in the plan.
  std::string out = open(indent, name, cse->isVariableUsed() ? attr("name", cse->getQName()) : std::string());
  if(cse->getSequenceType() != nullptr) out += printSequenceType(cse->getSequenceType(), context, indent + 1);
  return out + printASTNode(cse->getExpression(), context, indent + 1) + close(indent, name);
}

std::string PrintAST::printValidate(const XQValidate *item, const DynamicContext *context, int indent)
{
  // Index 0 is strict and 1 is lax, in enumerator order. Any other mode prints mode="" and not a
  // misleading name.
  static const char *const modes[] = {"strict", "lax"};
  return open(indent, "Validate", attr("mode", lookupOrEmpty(modes, item->getMode()))) +
         printASTNode(item->getExpression(), context, indent + 1) + close(indent, "Validate");
}

// Prints the call by its name as written in the query, whereas printFunction shows the expanded
// name. The argument list may be null here, which counts as no arguments.
std::string PrintAST::printFunctionCall(const XQFunctionCall *item, const DynamicContext *context, int indent)
{
  const std::string name = attr("name", item->getQName());
  const VectorOfASTNode *args = item->getArguments();
  if(args == nullptr || args->empty()) return empty(indent, "FunctionCall", name);
  return open(indent, "FunctionCall", name) + printList(*args, context, indent + 1) + close(indent, "FunctionCall");
}

namespace {

// A parameter's name: as written, else its expanded name.
std::string parameterName(const XQUserFunction::ArgumentSpec *spec)
{
  // The same rule serves definitions and call bindings, so a parameter has the same name in both
  // places and the two can be matched up in the plan.
  return spec->getQName() != nullptr ? utf8(spec->getQName()) : expandedName(spec->getURI(), spec->getName());
}

} // namespace

// Prints a call and not the function's body: only the name and the bound arguments appear. A
// recursive function therefore does not make the plan expand without end. Its body is shown once,
// with the definition.
std::string PrintAST::printUserFunction(const XQUserFunctionInstance *item, const DynamicContext *context, int indent)
{
  const XQUserFunction *definition = item->getFunctionDefinition();
  // The definition may be null; the call then prints as a UserFunction without bindings, even if
  // it has arguments, because the parameter names come from the definition.
  const char *element = definition != nullptr && definition->isTemplate() ? "Template" : "UserFunction";
  const std::string name = attr("name", expandedName(item->getFunctionURI(), item->getFunctionName()));
  const XQUserFunction::ArgumentSpecs *specs = definition != nullptr ? definition->getArgumentSpecs() : nullptr;
  if(specs == nullptr || specs->empty()) return empty(indent, element, name);
  std::string out = open(indent, element, name);
  const VectorOfASTNode &args = item->getArguments();
  // Arguments and parameters are paired by position, and the loop stops at the shorter of the two
  // lists so that neither is read past its end.
  for(size_t i = 0; i < args.size() && i < specs->size(); ++i) {
    const XQUserFunction::ArgumentSpec *spec = (*specs)[i];
    // A parameter the body never refers to is skipped, but the index still moves on, so later
    // pairs stay aligned. With parameters a, b and c where b is unreferenced, the output binds a
    // to args[0] and c to args[2].
    if(!spec->isReferenced()) continue;
    out += getIndent(indent) + "  <Binding" + attr("name", parameterName(spec)) + ">\n" +
           printASTNode(args[i], context, indent + 2) + close(indent + 1, "Binding");
  }
  return out + close(indent, element);
}

// Prints the definition of a function or template: its pattern if it has one, the parameters, then
// the body. It serves the module's function list as well as inline functions.
std::string PrintAST::printXQUserFunction(const XQUserFunction *item, const DynamicContext *context, int indent)
{
  const char *element = item->isTemplate() ? "TemplateDefinition" : "FunctionDefinition";
  // The name as written wins over the resolved one.
  std::string name;
  // A definition may have neither name, as with an anonymous function; the name attribute is then
  // omitted and not printed empty.
  if(item->getQName() != nullptr) name = utf8(item->getQName());
  else if(item->getName() != nullptr) name = expandedName(item->getURI(), item->getName());
  const std::string attributes = name.empty() ? std::string() : attr("name", name);
  const XQUserFunction::ArgumentSpecs *specs = item->getArgumentSpecs();
  const VectorOfASTNode *pattern = item->getPattern();
  // The self-closing form requires all four parts to be null. A parameter list that exists but is
  // empty still gives separate start and end tags.
  if(specs == nullptr && pattern == nullptr && item->getFunctionBody() == nullptr && item->getReturnType() == nullptr)
    return empty(indent, element, attributes);
  std::string out = open(indent, element, attributes);
  if(pattern != nullptr)
    out += open(indent + 1, "Pattern") + printList(*pattern, context, indent + 2) + close(indent + 1, "Pattern");
  if(specs != nullptr) {
    for(const XQUserFunction::ArgumentSpec *spec : *specs) {
      // The same filter as in printUserFunction, so the parameters listed here are the ones that
      // calls show as bindings.
      if(!spec->isReferenced()) continue;
      const std::string line = getIndent(indent) + "  <Parameter" + attr("name", parameterName(spec));
      // The line is left without its closing bracket until the type is known, because a typed
      // parameter has a nested element and an untyped one closes itself.
      if(spec->getDeclaredType() == nullptr) out += line + "/>\n";
      else
        out += line + ">\n" + printSequenceType(spec->getDeclaredType(), context, indent + 2) + close(indent + 1, "Parameter");
    }
  }
  // A function can lack a body, for example when it is declared external, so the body is tested
  // before it is dispatched.
  if(item->getFunctionBody() != nullptr) out += printASTNode(item->getFunctionBody(), context, indent + 1);
  return out + close(indent, element);
}

// Prints a query variable or a stylesheet parameter with its optional type and initial expression.
// With neither of them the element closes itself.
std::string PrintAST::printGlobal(const XQGlobalVariable *item, const DynamicContext *context, int indent)
{
  const char *element = item->isParam() ? "GlobalParam" : "GlobalVar";
  std::string attributes = attr("name", item->getVariableName() != nullptr
                                          ? utf8(item->getVariableName())
                                          : expandedName(item->getVariableURI(), item->getVariableLocalName()));
  // Written only when true, so a missing attribute means the variable is not external.
  if(item->isExternal()) attributes += attr("external", "true");
  if(item->getSequenceType() == nullptr && item->getVariableExpr() == nullptr)
    return empty(indent, element, attributes);
  std::string out = open(indent, element, attributes);
  if(item->getSequenceType() != nullptr) out += printSequenceType(item->getSequenceType(), context, indent + 1);
  // An external variable may have no expression, since its value can come from outside the query.
  if(item->getVariableExpr() != nullptr) out += printASTNode(item->getVariableExpr(), context, indent + 1);
  return out + close(indent, element);
}

// The context is unused; the parameter keeps the signature in line with the other print methods.
// The type pointer must not be null, so callers with an optional type test it first.
std::string PrintAST::printSequenceType(const SequenceType *type, const DynamicContext *, int indent)
{
  return empty(indent, "SequenceType", attr("type", sequenceTypeText(type)));
}

std::string PrintAST::printOrderingChange(const XQOrderingChange *item, const DynamicContext *context, int indent)
{
  // Value 0 means ordered; every other value prints as unordered.
  const char *value = item->getOrderingValue() == 0 ? "ordered" : "unordered";
  return open(indent, "OrderingChange", attr("value", value)) + printASTNode(item->getExpr(), context, indent + 1) +
         close(indent, "OrderingChange");
}

// One of the operations that wrap a single operand. Showing it as its own element lets the plan
// reveal where atomization takes place, even though the query text does not mention it.
std::string PrintAST::printAtomize(const XQAtomize *item, const DynamicContext *context, int indent)
{
  return printWrapped("Atomize", item->getExpression(), context, indent);
}

std::string PrintAST::printEffectiveBooleanValue(const XQEffectiveBooleanValue *item, const DynamicContext *context,
                                                 int indent)
{
  return printWrapped("EffectiveBooleanValue", item->getExpression(), context, indent);
}

std::string PrintAST::printSimpleContent(const XQSimpleContent *item, const DynamicContext *context, int indent)
{
  const VectorOfASTNode *parts = item->getChildren();
  // A missing list and an empty one give the same self-closing element.
  if(parts == nullptr || parts->empty()) return empty(indent, "SimpleContent");
  return open(indent, "SimpleContent") + printList(*parts, context, indent + 2) + close(indent, "SimpleContent");
}

std::string PrintAST::printPromoteUntyped(const XQPromoteUntyped *item, const DynamicContext *context, int indent)
{
  return promotion(*this, "PromoteUntyped", item, context, indent);
}

std::string PrintAST::printPromoteNumeric(const XQPromoteNumeric *item, const DynamicContext *context, int indent)
{
  return promotion(*this, "PromoteNumeric", item, context, indent);
}

std::string PrintAST::printPromoteAnyURI(const XQPromoteAnyURI *item, const DynamicContext *context, int indent)
{
  return promotion(*this, "PromoteAnyURI", item, context, indent);
}

std::string PrintAST::printDocumentOrder(const XQDocumentOrder *item, const DynamicContext *context, int indent)
{
  // One node class covers two behaviours, and the element name tells them apart: UniqueNodes when
  // the result may stay unordered, DocumentOrder otherwise.
  return printWrapped(item->getUnordered() ? "UniqueNodes" : "DocumentOrder", item->getExpression(), context, indent);
}

std::string PrintAST::printPredicate(const XQPredicate *item, const DynamicContext *context, int indent)
{
  // The filtered expression comes first and the condition second. The two have no labels, so their
  // position is the only thing that tells them apart.
  return open(indent, "Predicate") + printASTNode(item->getExpression(), context, indent + 1) +
         printASTNode(item->getPredicate(), context, indent + 1) + close(indent, "Predicate");
}

std::string PrintAST::printNameExpression(const XQNameExpression *item, const DynamicContext *context, int indent)
{
  return printWrapped("NameExpression", item->getExpression(), context, indent);
}

std::string PrintAST::printContentSequence(const XQContentSequence *item, const DynamicContext *context, int indent)
{
  return printWrapped("ContentSequence", item->getExpression(), context, indent);
}

// A name fixed at parse time has no operand, so it is an attribute here, while a computed name
// appears through printNameExpression as a nested expression.
std::string PrintAST::printDirectName(const XQDirectName *item, const DynamicContext *, int indent)
{
  return empty(indent, "DirectName", attr("qname", item->getQName()));
}

std::string PrintAST::printReturn(const XQReturn *item, const DynamicContext *context, int indent)
{
  // The parent is the last clause of the FLWOR and contains the earlier ones. A for with a where
  // thus prints as Return holding WhereTuple, which holds ForTuple, which holds ContextTuple,
  // followed by the return expression.
  return open(indent, "Return") + printTupleNode(item->getParent(), context, indent + 1) +
         printASTNode(item->getExpression(), context, indent + 1) + close(indent, "Return");
}

std::string PrintAST::printNamespaceBinding(const XQNamespaceBinding *item, const DynamicContext *context, int indent)
{
  return printWrapped("NamespaceBinding", item->getExpression(), context, indent);
}

// The parts are labelled because several of them are plain expressions that could not be told
// apart otherwise. Select, Regex, Match and NonMatch must be present.
std::string PrintAST::printAnalyzeString(const XQAnalyzeString *item, const DynamicContext *context, int indent)
{
  std::string out = open(indent, "AnalyzeString") + printWrapper("Select", item->getExpression(), context, indent) +
                    printWrapper("Regex", item->getRegex(), context, indent);
  // Flags are optional in the query, and the element is omitted when they are absent.
  if(item->getFlags() != nullptr) out += printWrapper("Flags", item->getFlags(), context, indent);
  return out + printWrapper("Match", item->getMatch(), context, indent) +
         printWrapper("NonMatch", item->getNonMatch(), context, indent) + close(indent, "AnalyzeString");
}

std::string PrintAST::printInlineFunction(const XQInlineFunction *item, const DynamicContext *context, int indent)
{
  // Prefers the full definition with its parameters and body. Only when the node has none is the
  // instance expression printed, and that must then not be null.
  const std::string content = item->getUserFunction() != nullptr
                                ? printXQUserFunction(item->getUserFunction(), context, indent + 1)
                                : printASTNode(item->getInstance(), context, indent + 1);
  return open(indent, "InlineFunction") + content + close(indent, "InlineFunction");
}

std::string PrintAST::printFunctionRef(const XQFunctionRef *item, const DynamicContext *, int indent)
{
  // Here the resolved name wins and the name as written is the fallback, the reverse of the rule
  // for definitions and parameters. A reference to f in namespace urn:x prints as {urn:x}f
  // whatever prefix the query used.
  const std::string name = item->getName() != nullptr ? expandedName(item->getURI(), item->getName())
                                                      : utf8(item->getQName());
  // The argument count is part of a function's identity, since functions of the same name may
  // differ in arity alone.
  return empty(indent, "FunctionRef", attr("name", name) + attr("numArgs", std::to_string(item->getNumArgs())));
}

std::string PrintAST::printFunctionDeref(const XQFunctionDeref *item, const DynamicContext *context, int indent)
{
  // The expression that yields the function comes first and is unlabelled; the arguments follow
  // under their own label, so the two cannot be mixed up.
  std::string out = open(indent, "FunctionDeref") + printASTNode(item->getExpression(), context, indent + 1);
  const VectorOfASTNode *args = item->getArguments();
  if(args != nullptr && !args->empty())
    out += open(indent + 1, "Arguments") + printList(*args, context, indent + 2) + close(indent + 1, "Arguments");
  return out + close(indent, "FunctionDeref");
}

std::string PrintAST::printMap(const XQMap *item, const DynamicContext *context, int indent)
{
  // The name is optional, and the URI is printed only along with it: a map without a named
  // variable shows neither attribute.
  const std::string attributes =
    item->getName() != nullptr ? attr("uri", item->getURI()) + attr("name", item->getName()) : std::string();
  return open(indent, "Map", attributes) + printASTNode(item->getArg1(), context, indent + 1) +
         printASTNode(item->getArg2(), context, indent + 1) + close(indent, "Map");
}

// Updates: each holds its operands in order.

namespace {

// Prints one or two operands in the order given. A null second operand is skipped, while the first
// must not be null.
std::string operands(PrintAST &printer, const char *name, const ASTNode *first, const ASTNode *second,
                     const DynamicContext *context, int indent)
{
  std::string out = open(indent, name) + printer.printASTNode(first, context, indent + 1);
  if(second != nullptr) out += printer.printASTNode(second, context, indent + 1);
  return out + close(indent, name);
}

} // namespace

std::string PrintAST::printUDelete(const UDelete *item, const DynamicContext *context, int indent)
{
  // Deletion has a single operand, hence the null second one.
  return operands(*this, "UDelete", item->getExpression(), nullptr, context, indent);
}

std::string PrintAST::printURename(const URename *item, const DynamicContext *context, int indent)
{
  // The node to rename comes first, followed by the expression for its new name.
  return operands(*this, "URename", item->getTarget(), item->getName(), context, indent);
}

std::string PrintAST::printUReplace(const UReplace *item, const DynamicContext *context, int indent)
{
  return operands(*this, "UReplace", item->getTarget(), item->getExpression(), context, indent);
}

std::string PrintAST::printUReplaceValueOf(const UReplaceValueOf *item, const DynamicContext *context, int indent)
{
  // Operand order is the same as for UReplace, so only the element name tells replacing a node
  // from replacing its value.
  return operands(*this, "UReplaceValueOf", item->getTarget(), item->getExpression(), context, indent);
}

// Prints the copy bindings in order, then the modify expression, then the return expression. The
// last two are unlabelled and told apart by position.
std::string PrintAST::printUTransform(const UTransform *item, const DynamicContext *context, int indent)
{
  std::string out = open(indent, "UTransform");
  if(item->getBindings() != nullptr) {
    // Each binding carries its variable name as an attribute and its source expression as content.
    for(const CopyBinding *binding : *item->getBindings())
      out += open(indent + 1, "Copy", attr("name", binding->qname_)) +
             printASTNode(binding->expr_, context, indent + 2) + close(indent + 1, "Copy");
  }
  return out + printASTNode(item->getModifyExpr(), context, indent + 1) +
         printASTNode(item->getReturnExpr(), context, indent + 1) + close(indent, "UTransform");
}

std::string PrintAST::printUInsertAsFirst(const UInsertAsFirst *item, const DynamicContext *context, int indent)
{
  // For the insert kinds the source comes first and the target second, whereas rename and replace
  // start with the target. Keep this in mind when reading or changing the operand order.
  return operands(*this, "UInsertAsFirst", item->getSource(), item->getTarget(), context, indent);
}

std::string PrintAST::printUInsertAsLast(const UInsertAsLast *item, const DynamicContext *context, int indent)
{
  return operands(*this, "UInsertAsLast", item->getSource(), item->getTarget(), context, indent);
}

std::string PrintAST::printUInsertInto(const UInsertInto *item, const DynamicContext *context, int indent)
{
  return operands(*this, "UInsertInto", item->getSource(), item->getTarget(), context, indent);
}

std::string PrintAST::printUInsertAfter(const UInsertAfter *item, const DynamicContext *context, int indent)
{
  return operands(*this, "UInsertAfter", item->getSource(), item->getTarget(), context, indent);
}

std::string PrintAST::printUInsertBefore(const UInsertBefore *item, const DynamicContext *context, int indent)
{
  return operands(*this, "UInsertBefore", item->getSource(), item->getTarget(), context, indent);
}

std::string PrintAST::printUApplyUpdates(const UApplyUpdates *item, const DynamicContext *context, int indent)
{
  return operands(*this, "UApplyUpdates", item->getExpression(), nullptr, context, indent);
}

// XSLT instructions.

std::string PrintAST::printTemplateArguments(const TemplateArguments *args, const DynamicContext *context,
                                             int indent)
{
  // The indent passed in is that of the calling element, so each Argument sits one level below it
  // and its value two levels below. A null list yields an empty string, which lets callers append
  // the result without a test.
  std::string out;
  if(args == nullptr) return out;
  for(const XQTemplateArgument *arg : *args) {
    // The name as written wins; a resolved-only argument shows its expanded name.
    const std::string name = arg->qname != nullptr ? utf8(arg->qname) : expandedName(arg->uri, arg->name);
    out += open(indent + 1, "Argument", attr("name", name)) + printASTNode(arg->value, context, indent + 2) +
           close(indent + 1, "Argument");
  }
  return out;
}

std::string PrintAST::printCallTemplate(const XQCallTemplate *item, const DynamicContext *context, int indent)
{
  // A template can be named by the name as written, by its resolved name, or by an expression. The
  // first two become an attribute in that order of preference; with neither, the element has no
  // name attribute.
  std::string attributes;
  if(item->getQName() != nullptr)
    attributes = attr("name", item->getQName());
  else if(item->getName() != nullptr)
    attributes = attr("name", expandedName(item->getURI(), item->getName()));
  std::string out = open(indent, "CallTemplate", attributes);
  // A name computed at run time is an expression, so it is nested ahead of the arguments.
  if(item->getASTName() != nullptr) out += printASTNode(item->getASTName(), context, indent + 1);
  return out + printTemplateArguments(item->getArguments(), context, indent) + close(indent, "CallTemplate");
}

std::string PrintAST::printApplyTemplates(const XQApplyTemplates *item, const DynamicContext *context, int indent)
{
  // The selected nodes come first, then the arguments passed to the templates. The selection must
  // not be null.
  return open(indent, "ApplyTemplates") + printASTNode(item->getExpression(), context, indent + 1) +
         printTemplateArguments(item->getArguments(), context, indent) + close(indent, "ApplyTemplates");
}

std::string PrintAST::printCopyOf(const XQCopyOf *item, const DynamicContext *context, int indent)
{
  // The setting is always written out as yes or no, so the reader need not know a default.
  return open(indent, "CopyOf", attr("copy-namespaces", std::string(item->getCopyNamespaces() ? "yes" : "no"))) +
         printASTNode(item->getExpression(), context, indent + 1) + close(indent, "CopyOf");
}

std::string PrintAST::printCopy(const XQCopy *item, const DynamicContext *context, int indent)
{
  return open(indent, "Copy") + printASTNode(item->getExpression(), context, indent + 1) +
         printList(item->getChildren(), context, indent + 2) + close(indent, "Copy");
}

std::string PrintAST::printASTDebugHook(const ASTDebugHook *item, const DynamicContext *context, int indent)
{
  // The hook passes its own indent through and adds no element, so it does not show up in the plan
  // and the wrapped expression appears as if it stood there itself.
  return printASTNode(item->getExpression(), context, indent);
}

// Full text.

std::string PrintAST::printFTContains(const FTContains *item, const DynamicContext *context, int indent)
{
  // The searched expression goes through the ordinary dispatcher, but the selection is a separate
  // class hierarchy with a dispatcher of its own, printFTSelection.
  std::string out = open(indent, "FTContains") + printASTNode(item->getArgument(), context, indent + 1) +
                    printFTSelection(item->getSelection(), context, indent + 1);
  // The ignore part is optional in the query and gets a label, so that it is not read as a second
  // search argument.
  if(item->getIgnore() != nullptr) out += printWrapper("ignore", item->getIgnore(), context, indent);
  return out + close(indent, "FTContains");
}

// Dispatcher for full-text selections, built like printASTNode: the reported type must match the
// class, as the casts are unchecked, and an unlisted type prints as Unknown without its children.
std::string PrintAST::printFTSelection(const FTSelection *item, const DynamicContext *context, int indent)
{
  switch(item->getType()) {
  case FTSelection::OR: return printFTOr(static_cast<const FTOr *>(item), context, indent);
  case FTSelection::AND: return printFTAnd(static_cast<const FTAnd *>(item), context, indent);
  case FTSelection::MILDNOT: return printFTMildnot(static_cast<const FTMildnot *>(item), context, indent);
  case FTSelection::UNARY_NOT: return printFTUnaryNot(static_cast<const FTUnaryNot *>(item), context, indent);
  case FTSelection::WORDS: return printFTWords(static_cast<const FTWords *>(item), context, indent);
  case FTSelection::WORD: return printFTWord(static_cast<const FTWord *>(item), context, indent);
  case FTSelection::ORDER: return printFTOrder(static_cast<const FTOrder *>(item), context, indent);
  case FTSelection::DISTANCE: return printFTDistance(static_cast<const FTDistance *>(item), context, indent);
  case FTSelection::DISTANCE_LITERAL:
    return printFTDistanceLiteral(static_cast<const FTDistanceLiteral *>(item), context, indent);
  case FTSelection::SCOPE: return printFTScope(static_cast<const FTScope *>(item), context, indent);
  case FTSelection::CONTENT: return printFTContent(static_cast<const FTContent *>(item), context, indent);
  case FTSelection::WINDOW: return printFTWindow(static_cast<const FTWindow *>(item), context, indent);
  case FTSelection::WINDOW_LITERAL:
    return printFTWindowLiteral(static_cast<const FTWindowLiteral *>(item), context, indent);
  default: return empty(indent, "Unknown");
  }
}

std::string PrintAST::printFTOption(const char *name, const std::string &attributes, const FTSelection *selection,
                                    const DynamicContext *context, int indent)
{
  // Common shape of the filters that apply to exactly one nested selection. The attributes arrive
  // already rendered; the selection must not be null.
  return open(indent, name, attributes) + printFTSelection(selection, context, indent + 1) + close(indent, name);
}

std::string PrintAST::printFTWords(const FTWords *item, const DynamicContext *context, int indent)
{
  // Indexed by the option's value, from 0 for any to 4 for phrase. The words themselves are an
  // expression here, in contrast to FTWord below.
  static const char *const options[] = {"any", "any word", "all", "all words", "phrase"};
  return open(indent, "FTWords", attr("option", lookupOrEmpty(options, item->getOption()))) +
         printASTNode(item->getExpr(), context, indent + 1) + close(indent, "FTWords");
}

std::string PrintAST::printFTWord(const FTWord *item, const DynamicContext *, int indent)
{
  // The word is element content and not an attribute, kept on one line so that no indentation or
  // line feed becomes part of it.
  return getIndent(indent) + "<FTWord>" + utf8(item->getQueryString()) + "</FTWord>\n";
}

namespace {

// Prints a combination of any number of selections in list order. An empty list still gives a
// start and an end tag.
std::string ftList(PrintAST &printer, const char *name, const VectorOfFTSelections &args,
                   const DynamicContext *context, int indent)
{
  std::string out = open(indent, name);
  for(const FTSelection *arg : args) out += printer.printFTSelection(arg, context, indent + 1);
  return out + close(indent, name);
}

} // namespace

std::string PrintAST::printFTOr(const FTOr *item, const DynamicContext *context, int indent)
{
  return ftList(*this, "FTOr", item->getArguments(), context, indent);
}

std::string PrintAST::printFTAnd(const FTAnd *item, const DynamicContext *context, int indent)
{
  return ftList(*this, "FTAnd", item->getArguments(), context, indent);
}

std::string PrintAST::printFTMildnot(const FTMildnot *item, const DynamicContext *context, int indent)
{
  // Takes exactly two sides, and their order carries meaning: matches of the left side count
  // unless they are part of a match of the right one.
  return open(indent, "FTMildnot") + printFTSelection(item->getLeft(), context, indent + 1) +
         printFTSelection(item->getRight(), context, indent + 1) + close(indent, "FTMildnot");
}

std::string PrintAST::printFTUnaryNot(const FTUnaryNot *item, const DynamicContext *context, int indent)
{
  return printFTOption("FTUnaryNot", std::string(), item->getArgument(), context, indent);
}

std::string PrintAST::printFTOrder(const FTOrder *item, const DynamicContext *context, int indent)
{
  return printFTOption("FTOrder", std::string(), item->getArgument(), context, indent);
}

std::string PrintAST::printFTDistance(const FTDistance *item, const DynamicContext *context, int indent)
{
  // For distances whose bounds are expressions: the bounds follow the selection as a nested
  // FTRange. When the bounds are known numbers, the literal variant below prints them as
  // attributes.
  return open(indent, "FTDistance", attr("units", getFTUnitName(item->getUnit()))) +
         printFTSelection(item->getArgument(), context, indent + 1) +
         printFTRange(item->getRange(), context, indent + 1) + close(indent, "FTDistance");
}

std::string PrintAST::printFTDistanceLiteral(const FTDistanceLiteral *item, const DynamicContext *context, int indent)
{
  std::string attributes =
    attr("type", getFTRangeTypeName(item->getType())) + attr("distance", std::to_string(item->getDistance()));
  // The second distance has a meaning only for a range with two bounds. From 2 to 5 words gives
  // type="from to" distance="2" distance2="5" units="words"; the other kinds leave distance2 out.
  if(item->getType() == FTRange::FROM_TO) attributes += attr("distance2", std::to_string(item->getDistance2()));
  attributes += attr("units", getFTUnitName(item->getUnit()));
  return printFTOption("FTDistanceLiteral", attributes, item->getArgument(), context, indent);
}

std::string PrintAST::printFTScope(const FTScope *item, const DynamicContext *context, int indent)
{
  // Index 0 is same and 1 is different. An unexpected type leaves the attribute empty, while an
  // unexpected unit reads "unknown", because the two use different lookups.
  static const char *const types[] = {"same", "different"};
  return printFTOption("FTScope",
                       attr("type", lookupOrEmpty(types, item->getType())) +
                         attr("units", getFTUnitName(item->getUnit())),
                       item->getArgument(), context, indent);
}

std::string PrintAST::printFTContent(const FTContent *item, const DynamicContext *context, int indent)
{
  // Anchors the selection at the start, at the end or across the whole content, for indexes 0, 1
  // and 2.
  static const char *const types[] = {"at start", "at end", "entire content"};
  return printFTOption("FTContent", attr("type", lookupOrEmpty(types, item->getType())), item->getArgument(), context,
                       indent);
}

std::string PrintAST::printFTWindow(const FTWindow *item, const DynamicContext *context, int indent)
{
  // The window size is an expression and follows the selection it limits.
  return open(indent, "FTWindow", attr("units", getFTUnitName(item->getUnit()))) +
         printFTSelection(item->getArgument(), context, indent + 1) +
         printASTNode(item->getExpr(), context, indent + 1) + close(indent, "FTWindow");
}

std::string PrintAST::printFTWindowLiteral(const FTWindowLiteral *item, const DynamicContext *context, int indent)
{
  // Here the size is a known number, so it becomes the distance attribute and only the selection
  // is nested.
  return printFTOption("FTWindowLiteral",
                       attr("distance", std::to_string(item->getDistance())) +
                         attr("units", getFTUnitName(item->getUnit())),
                       item->getArgument(), context, indent);
}

std::string PrintAST::printFTRange(const FTRange &range, const DynamicContext *context, int indent)
{
  std::string out = open(indent, "FTRange", attr("type", getFTRangeTypeName(range.type))) +
                    printASTNode(range.arg1, context, indent + 1);
  // Only a range with two bounds has a second argument; the others leave it null. The first
  // argument is always dispatched and must be present.
  if(range.arg2 != nullptr) out += printASTNode(range.arg2, context, indent + 1);
  return out + close(indent, "FTRange");
}

// FLWOR clauses: each holds its parent clause first, then its expression.

std::string PrintAST::printTupleNode(const TupleNode *item, const DynamicContext *context, int indent)
{
  // Each clause printer comes back here for its parent, so the chain is followed from the last
  // clause to the first. The recursion ends at a ContextTuple, which prints no parent. The casts
  // depend on getType matching the class.
  switch(item->getType()) {
  case TupleNode::CONTEXT_TUPLE: return printContextTuple(static_cast<const ContextTuple *>(item), context, indent);
  case TupleNode::FOR: return printForTuple(static_cast<const ForTuple *>(item), context, indent);
  case TupleNode::LET: return printLetTuple(static_cast<const LetTuple *>(item), context, indent);
  case TupleNode::WHERE: return printWhereTuple(static_cast<const WhereTuple *>(item), context, indent);
  case TupleNode::ORDER_BY: return printOrderByTuple(static_cast<const OrderByTuple *>(item), context, indent);
  case TupleNode::DEBUG_HOOK:
    return printTupleDebugHook(static_cast<const TupleDebugHook *>(item), context, indent);
  default: return printUnknownTupleNode(item, context, indent);
  }
}

namespace {

// Shared by the for, let, where and order by clauses, which differ only in name and attributes.
// Both the parent and the expression must be present, so the chain needs a starting tuple at its
// end.
template <class Clause>
std::string clause(PrintAST &printer, const char *name, const std::string &attributes, const Clause *item,
                   const DynamicContext *context, int indent)
{
  return open(indent, name, attributes) + printer.printTupleNode(item->getParent(), context, indent + 1) +
         printer.printASTNode(item->getExpression(), context, indent + 1) + close(indent, name);
}

} // namespace

std::string PrintAST::printContextTuple(const ContextTuple *, const DynamicContext *, int indent)
{
  // Marks the start of the chain, the innermost element of every complete FLWOR plan.
  return empty(indent, "ContextTuple");
}

std::string PrintAST::printTupleDebugHook(const TupleDebugHook *item, const DynamicContext *context, int indent)
{
  // As with the expression hook, the debug wrapper adds neither an element nor a level; the
  // wrapped clause takes its place.
  return printTupleNode(item->getParent(), context, indent);
}

std::string PrintAST::printUnknownTupleNode(const TupleNode *, const DynamicContext *, int indent)
{
  // The parent is not followed either, so the plan of the chain stops at an unknown clause.
  return empty(indent, "Unknown");
}

std::string PrintAST::printForTuple(const ForTuple *item, const DynamicContext *context, int indent)
{
  std::string attributes;
  // The URI is tied to the variable's name: without a name neither is printed, and with a name but
  // no namespace the uri attribute is empty.
  if(item->getVarName() != nullptr) attributes += attr("uri", item->getVarURI()) + attr("name", item->getVarName());
  // The position variable of a for clause is optional and printed in the same way, under its own
  // attribute names so the two do not collide.
  if(item->getPosName() != nullptr)
    attributes += attr("posURI", item->getPosURI()) + attr("posName", item->getPosName());
  return clause(*this, "ForTuple", attributes, item, context, indent);
}

std::string PrintAST::printLetTuple(const LetTuple *item, const DynamicContext *context, int indent)
{
  // A let clause has no position variable, which is the one difference from the attributes of a
  // for clause.
  const std::string attributes =
    item->getVarName() != nullptr ? attr("uri", item->getVarURI()) + attr("name", item->getVarName()) : std::string();
  return clause(*this, "LetTuple", attributes, item, context, indent);
}

std::string PrintAST::printWhereTuple(const WhereTuple *item, const DynamicContext *context, int indent)
{
  return clause(*this, "WhereTuple", std::string(), item, context, indent);
}

std::string PrintAST::printOrderByTuple(const OrderByTuple *item, const DynamicContext *context, int indent)
{
  // The modifiers are bit flags in one integer, each tested separately. With only DESCENDING set,
  // the attributes are direction="descending" empty="greatest" stable="true".
  const int modifiers = item->getModifiers();
  const std::string attributes =
    attr("direction", (modifiers & OrderByTuple::DESCENDING) != 0 ? "descending" : "ascending") +
    attr("empty", (modifiers & OrderByTuple::EMPTY_LEAST) != 0 ? "least" : "greatest") +
    attr("stable", (modifiers & OrderByTuple::UNSTABLE) != 0 ? "false" : "true") +
    attr("collation", item->getCollation() != nullptr ? utf8(item->getCollation()->getCollationName()) : "");
  return clause(*this, "OrderByTuple", attributes, item, context, indent);
}

// The query's plan is this printer's output for the whole query; defined
// here, with the printer, so that the query class needs nothing of the debug
// layer.
std::string XQQuery::getQueryPlan() const
{
  // Starts at indent 0 with the query's own context. The result for a main query has no final line
  // feed, so a caller writing it to a console has to add one.
  return PrintAST::print(this, context_, 0);
}
