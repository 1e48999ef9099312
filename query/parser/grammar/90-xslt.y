/* The stylesheet grammar, over the tokens of the stylesheet lexers: the
   stylesheet element or a simplified stylesheet, the declarations
   (templates, functions, global parameters and variables, output and
   schema import), template and function parameters, literal result
   elements and attribute value templates, sequence constructors, the
   instructions, the node-constructor instructions and match patterns.
   A stylesheet becomes an ordinary query: templates and functions are
   user functions, parameters and variables global variables, and the
   body calls the template that the "name" parameter (in the extension
   namespace) names, or applies templates to the context item.

   Every expression taken from an attribute is wrapped in a namespace
   binding over the lexer's bindings in scope there, when an element
   below the stylesheet element declared any. */

%code {
#include "ast/TupleNode.hpp"
#include "ast/LetTuple.hpp"
#include "ast/XQAnalyzeString.hpp"
#include "ast/XQApplyTemplates.hpp"
#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQCallTemplate.hpp"
#include "ast/XQCommentConstructor.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQCopy.hpp"
#include "ast/XQCopyOf.hpp"
#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQElementConstructor.hpp"
#include "ast/XQGlobalVariable.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQNamespaceConstructor.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQPIConstructor.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQSimpleContent.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQTextConstructor.hpp"
#include "ast/XQVariable.hpp"
#include "axis/NodeTest.hpp"
#include "ast/FunctionCardinality.hpp"
#include "functions/FunctionId.hpp"
#include "functions/FunctionQName.hpp"
#include "ast/VintrelFunction.hpp"
#include "items/Node.hpp"
#include "operators/Intersect.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

XQSequence *xsltSequence(ASTNode *node) { return static_cast<XQSequence *>(node); }

// A new vector holding the children of a sequence constructor, in order.
VectorOfASTNode *xsltChildren(ASTNode *sequence, XPath2MemoryManager *mm)
{
  return new(mm->allocate(sizeof(VectorOfASTNode)))
    VectorOfASTNode(xsltSequence(sequence)->getChildren(), VintrelAllocator<ASTNode *>(mm));
}

bool xsltIsEmpty(ASTNode *sequence) { return xsltSequence(sequence)->getChildren().empty(); }

// The expression under the bindings in scope at the current stylesheet
// element, when any were declared below the stylesheet element.
ASTNode *xsltWrap(ParserArgs *args, ASTNode *expr, const yyltype &location)
{
  const xercesc::DOMXPathNSResolver *resolver = args->lexer_->getNSResolver();
  if(resolver == nullptr) return expr;
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(
    new(mm) XQNamespaceBinding(const_cast<xercesc::DOMXPathNSResolver *>(resolver), expr, mm), location);
}

// The string value of an attribute value template's parts.
ASTNode *xsltText(ParserArgs *args, VectorOfASTNode *parts, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) XQSimpleContent(parts, mm), location);
}

ASTNode *xsltEmptySequence(ParserArgs *args, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) XQSequence(mm), location);
}

NodeTest *xsltAnyNodeTest(XPath2MemoryManager *mm)
{
  NodeTest *test = new(mm) NodeTest();
  test->setTypeWildcard();
  test->setNameWildcard();
  test->setNamespaceWildcard();
  return test;
}

NodeTest *xsltDocumentTest(XPath2MemoryManager *mm)
{
  NodeTest *test = new(mm) NodeTest();
  test->setNodeType(Node::document_string);
  test->setNameWildcard();
  test->setNamespaceWildcard();
  return test;
}

ASTNode *xsltStep(ParserArgs *args, XQStep::Axis axis, NodeTest *test, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) XQStep(axis, test, mm), location);
}

// The last XQIf of a chain of xsl:when branches.
XQIf *xsltLastWhen(ASTNode *chain)
{
  XQIf *last = static_cast<XQIf *>(chain);
  while(last->getWhenFalse() != nullptr) last = static_cast<XQIf *>(last->getWhenFalse());
  return last;
}

// A pattern step: its node test on the candidate itself. A step with
// predicates tests that the candidate is one of the nodes that the step
// selects, predicates applied, from the candidate's parent, so that a
// positional predicate counts among the parent's children.
ASTNode *xsltPatternStep(ParserArgs *args, NodeTest *test, VectorOfPredicates *predicates,
                         const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  if(predicates->empty()) return xsltStep(args, XQStep::SELF, test, location);

  const XQStep::Axis axis = test->getNodeType() == Node::attribute_string ? XQStep::ATTRIBUTE : XQStep::CHILD;
  ASTNode *selected = XQPredicate::addPredicates(xsltStep(args, axis, test, location), predicates);
  XQNav *fromParent = args->setLocation(new(mm) XQNav(mm), location);
  fromParent->addStep(xsltStep(args, XQStep::PARENT, xsltAnyNodeTest(mm), location));
  fromParent->addStep(selected);
  ASTNode *self = args->setLocation(new(mm) XQContextItem(mm), location);
  ASTNode *among = args->setLocation(new(mm) Intersect(argumentPair(self, fromParent, mm), mm), location);
  return args->setLocation(
    new(mm) XQPredicate(xsltStep(args, XQStep::SELF, xsltAnyNodeTest(mm), location), among, mm), location);
}

// Turns the step that a relative pattern ends with to look up from the
// candidate: its innermost step (under its predicates) takes the axis.
void xsltTurnStep(ASTNode *pattern, XQStep::Axis axis)
{
  ASTNode *node = pattern;
  while(node->getType() == ASTNode::PREDICATE) node = static_cast<XQPredicate *>(node)->getExpression();
  static_cast<XQStep *>(node)->setAxis(axis);
}

// Rule for a pattern step that follows an id() pattern: the step's node
// with the id()'s nodes on the axis above it.
ASTNode *xsltBelowIdKey(ParserArgs *args, ASTNode *idKey, XQStep::Axis axis, ASTNode *step,
                        const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  ASTNode *above = xsltStep(args, axis, xsltAnyNodeTest(mm), location);
  ASTNode *among = args->setLocation(new(mm) Intersect(argumentPair(above, idKey, mm), mm), location);
  return args->setLocation(new(mm) XQPredicate(step, among, mm), location);
}

// The name of xsl:element or xsl:attribute becomes fn:QName(namespace,
// name) when a namespace attribute is given.
template <class Constructor> void xsltNamespacedName(ParserArgs *args, Constructor *node, const yyltype &location)
{
  if(node->namespaceExpr == nullptr) return;
  XPath2MemoryManager *mm = args->getMemoryManager();
  VectorOfASTNode qnameArgs = argumentPair(node->namespaceExpr, node->getName(), mm);
  node->setName(args->setLocation(new(mm) FunctionQName(qnameArgs, mm), location));
  node->namespaceExpr = nullptr;
}

// The content of xsl:comment and xsl:processing-instruction: the select
// expression or the sequence constructor, never both.
template <class Constructor>
bool xsltTakeValue(ParserArgs *args, Constructor *node, ASTNode *content, const yyltype &location)
{
  if(xsltIsEmpty(content)) {
    if(node->getValue() == nullptr) node->setValue(xsltEmptySequence(args, location));
    return true;
  }
  if(node->getValue() != nullptr) return false;
  node->setValue(content);
  return true;
}

// The content of xsl:attribute and xsl:namespace, as for xsltTakeValue.
template <class Constructor>
bool xsltTakeChildren(ParserArgs *args, Constructor *node, ASTNode *content, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  if(xsltIsEmpty(content)) {
    if(node->getChildren() == nullptr) {
      VectorOfASTNode *children = args->newVector<VectorOfASTNode>();
      children->push_back(xsltEmptySequence(args, location));
      node->setChildren(children);
    }
    return true;
  }
  if(node->getChildren() != nullptr && !node->getChildren()->empty()) return false;
  node->setChildren(xsltChildren(content, mm));
  return true;
}

VectorOfASTNode *xsltSingle(ParserArgs *args, ASTNode *node)
{
  VectorOfASTNode *vector = args->newVector<VectorOfASTNode>();
  vector->push_back(node);
  return vector;
}

void xsltImportSchema(ParserArgs *args, const XMLCh *ns, const XMLCh *location, const yyltype &where)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  VectorOfStrings *locations = nullptr;
  VectorOfStrings list{VintrelAllocator<const XMLCh *>(mm)};
  if(location != nullptr) {
    list.push_back(location);
    locations = &list;
  }
  LocationInfo at(args->getQueryFile(), where.first_line, where.first_column);
  args->context_->addSchemaLocation(ns != nullptr ? ns : u"", locations, &at);
}

} // namespace
}

/* The values of the stylesheet tokens: strings of string and QName
   attributes, yes-or-no flags, and the nodes that the lexer builds. */
%type <stringValue> TOK_XSLT_VERSION TOK_XSLT_NAME TOK_XSLT_EXCLUDE_RESULT_PREFIXES TOK_XSLT_NAMESPACE_STR
%type <stringValue> TOK_XSLT_SCHEMA_LOCATION
%type <flagValue> TOK_XSLT_TUNNEL TOK_XSLT_REQUIRED TOK_XSLT_OVERRIDE TOK_XSLT_COPY_NAMESPACES
%type <flagValue> TOK_XSLT_INHERIT_NAMESPACES
%type <nodeValue> TOK_XSLT_ELEMENT_NAME TOK_XSLT_XMLNS_ATTR TOK_XSLT_ATTR_NAME TOK_XSLT_TEXT_NODE
%type <nodeValue> TOK_XSLT_WS_TEXT_NODE

%type <functDecl> TemplateAttrs_XSLT FunctionAttrs_XSLT
%type <modeList> TemplateModes_XSLT
%type <argSpecList> ParamList_XSLT
%type <argSpec> Param_XSLT ParamAttrs_XSLT
%type <globalVariable> GlobalParamAttrs_XSLT GlobalVariableAttrs_XSLT
%type <nodeValue> LiteralResultElement_XSLT SequenceConstructor_XSLT Instruction_XSLT TextNode_XSLT
%type <itemList> LiteralResultElementAttrs_XSLT AttrValueTemplate_XSLT Pattern_XSLT

%type <nodeValue> ApplyTemplates_XSLT ApplyTemplatesAttrs_XSLT CallTemplate_XSLT CallTemplateAttrs_XSLT
%type <mode> ApplyTemplatesMode_XSLT
%type <templateArgList> ApplyTemplatesContent_XSLT CallTemplateContent_XSLT
%type <templateArg> WithParam_XSLT WithParamAttrs_XSLT
%type <nodeValue> Sequence_XSLT SequenceAttrs_XSLT If_XSLT IfAttrs_XSLT Choose_XSLT WhenList_XSLT When_XSLT
%type <nodeValue> WhenAttrs_XSLT Otherwise_XSLT AnalyzeString_XSLT AnalyzeStringAttrs_XSLT
%type <nodeValue> MatchingSubstring_XSLT NonMatchingSubstring_XSLT Variable_XSLT CopyOf_XSLT CopyOfAttrs_XSLT
%type <nodeValue> Copy_XSLT CopyAttrs_XSLT ForEach_XSLT ForEachAttrs_XSLT
%type <tupleNode> VariableAttrs_XSLT

%type <nodeValue> ValueOf_XSLT ValueOfAttrs_XSLT Text_XSLT Comment_XSLT CommentAttrs_XSLT PI_XSLT PIAttrs_XSLT
%type <nodeValue> Document_XSLT DocumentAttrs_XSLT Attribute_XSLT AttributeAttrs_XSLT Namespace_XSLT
%type <nodeValue> NamespaceAttrs_XSLT Element_XSLT ElementAttrs_XSLT

%type <nodeValue> PathPattern_XSLT RelativePathPattern_XSLT PatternStep_XSLT IdKeyPattern_XSLT
%type <nodeValue> PathPatternStart_XSLT IdValue_XSLT KeyValue_XSLT
%type <nodeTest> PatternAxis_XSLT
%type <predicateList> PatternStepPredicateList_XSLT

%%

/* ---- The stylesheet and its declarations ---- */

Start_XSLT:
    Stylesheet_XSLT
    {
      // The "name" parameter picks the template to call first; without it
      // the stylesheet applies templates to the context item.
      XPath2MemoryManager *mm = MEMMGR;
      SequenceType *type = LOCATION(new(mm) SequenceType(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                                         AnyAtomicType::fgDT_ANYATOMICTYPE,
                                                         SequenceType::ZERO_OR_ONE, mm), @1);
      XQGlobalVariable *param =
        LOCATION(new(mm) XQGlobalVariable(nullptr, type, xsltEmptySequence(args, @1), mm, true), @1);
      param->setVariableURI(VintrelFunction::XMLChFunctionURI);
      param->setVariableLocalName(u"name");
      args->query_->addVariable(param);

      ASTNode *nameRef = LOCATION(new(mm) XQVariable(VintrelFunction::XMLChFunctionURI, u"name", mm), @1);
      ASTNode *call = LOCATION(new(mm) XQCallTemplate(nameRef, nullptr, mm), @1);
      ASTNode *apply =
        LOCATION(new(mm) XQApplyTemplates(LOCATION(new(mm) XQContextItem(mm), @1), nullptr, nullptr, mm), @1);
      VectorOfASTNode testArgs{VintrelAllocator<ASTNode *>(mm)};
      testArgs.push_back(LOCATION(new(mm) XQVariable(VintrelFunction::XMLChFunctionURI, u"name", mm), @1));
      ASTNode *test = LOCATION(new(mm) FunctionExists(testArgs, mm), @1);
      args->query_->setQueryBody(LOCATION(new(mm) XQIf(test, call, apply, mm), @1));
    }
  ;

Stylesheet_XSLT:
    TOK_XSLT_STYLESHEET StylesheetAttrs_XSLT StylesheetContent_XSLT TOK_XSLT_END_ELEMENT
  | LiteralResultElement_XSLT
    {
      // A simplified stylesheet: one template rule for the document node.
      XPath2MemoryManager *mm = MEMMGR;
      VectorOfASTNode *pattern = xsltSingle(args, xsltStep(args, XQStep::SELF, xsltDocumentTest(mm), @1));
      XQUserFunction::ModeList *modes = args->newVector<XQUserFunction::ModeList>();
      modes->push_back(LOCATION(new(mm) XQUserFunction::Mode(XQUserFunction::Mode::DEFAULT_MODE), @1));
      XQUserFunction *templ = LOCATION(new(mm) XQUserFunction(nullptr, pattern, nullptr, $1, nullptr, mm), @1);
      templ->setModeList(modes);
      args->query_->addFunction(templ);
    }
  ;

/* version and exclude-result-prefixes are accepted and discarded. */
StylesheetAttrs_XSLT:
    %empty
  | StylesheetAttrs_XSLT TOK_XSLT_VERSION
  | StylesheetAttrs_XSLT TOK_XSLT_EXCLUDE_RESULT_PREFIXES
  ;

/* Each declaration registers itself when it is reduced. */
StylesheetContent_XSLT:
    %empty
  | StylesheetContent_XSLT Template_XSLT
  | StylesheetContent_XSLT Function_XSLT
  | StylesheetContent_XSLT GlobalParam_XSLT
  | StylesheetContent_XSLT GlobalVariable_XSLT
  | StylesheetContent_XSLT Output_XSLT
  | StylesheetContent_XSLT ImportSchema_XSLT
  ;

Template_XSLT:
    TemplateAttrs_XSLT ParamList_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      if($1->getName() == nullptr && $1->getPattern() == nullptr)
        REPORT_ERROR(@1, TemplateWithoutNameOrMatch);
      if($1->getPattern() != nullptr && $1->getModeList() == nullptr) {
        XQUserFunction::ModeList *modes = args->newVector<XQUserFunction::ModeList>();
        modes->push_back(LOCATION(new(MEMMGR) XQUserFunction::Mode(XQUserFunction::Mode::DEFAULT_MODE), @1));
        $1->setModeList(modes);
      }
      $1->setArgumentSpecs($2);
      $1->setFunctionBody($3);
      args->query_->addFunction($1);
    }
  ;

TemplateAttrs_XSLT:
    TOK_XSLT_TEMPLATE
    { $$ = LOCATION(new(MEMMGR) XQUserFunction(nullptr, nullptr, nullptr, nullptr, nullptr, MEMMGR), @1); }
  | TemplateAttrs_XSLT TOK_XSLT_MATCH Pattern_XSLT
    {
      $$ = $1;
      $$->setPattern($3);
    }
  | TemplateAttrs_XSLT TOK_XSLT_NAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      $$ = $1;
      $$->setURI(uri);
      $$->setName(localName);
    }
  | TemplateAttrs_XSLT TOK_XSLT_PRIORITY Number_XSLT { $$ = $1; }
  | TemplateAttrs_XSLT TOK_XSLT_MODE TemplateModes_XSLT
    {
      $$ = $1;
      $$->setModeList($3);
    }
  | TemplateAttrs_XSLT TOK_XSLT_AS SequenceType
    {
      $$ = $1;
      $$->setReturnType($3);
    }
  ;

TemplateModes_XSLT:
    %empty { $$ = args->newVector<XQUserFunction::ModeList>(); }
  | TemplateModes_XSLT TOK_QNAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      $1->push_back(LOCATION(new(MEMMGR) XQUserFunction::Mode(uri, localName), @2));
      $$ = $1;
    }
  | TemplateModes_XSLT TOK_HASH_DEFAULT
    {
      $1->push_back(LOCATION(new(MEMMGR) XQUserFunction::Mode(XQUserFunction::Mode::DEFAULT_MODE), @2));
      $$ = $1;
    }
  | TemplateModes_XSLT TOK_HASH_ALL
    {
      $1->push_back(LOCATION(new(MEMMGR) XQUserFunction::Mode(XQUserFunction::Mode::ALL_MODES), @2));
      $$ = $1;
    }
  ;

/* A priority is a bare numeric literal, and has no effect. */
Number_XSLT:
    TOK_INTEGER_NUMBER
  | TOK_DECIMAL_NUMBER
  | TOK_DOUBLE_NUMBER
  ;

Function_XSLT:
    FunctionAttrs_XSLT ParamList_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      if($1->getName() == nullptr) REPORT_ERROR(@1, XslFunctionWithoutName);
      $1->setArgumentSpecs($2);
      $1->setFunctionBody($3);
      args->query_->addFunction($1);
    }
  ;

FunctionAttrs_XSLT:
    TOK_XSLT_FUNCTION
    { $$ = LOCATION(new(MEMMGR) XQUserFunction(nullptr, nullptr, nullptr, nullptr, false, true, MEMMGR), @1); }
  | FunctionAttrs_XSLT TOK_XSLT_NAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      $$ = $1;
      $$->setURI(uri);
      $$->setName(localName);
    }
  | FunctionAttrs_XSLT TOK_XSLT_AS SequenceType
    {
      $$ = $1;
      $$->setReturnType($3);
    }
  | FunctionAttrs_XSLT TOK_XSLT_OVERRIDE { $$ = $1; }
  ;

ParamList_XSLT:
    %empty
    {
      $$ = args->newVector<XQUserFunction::ArgumentSpecs>();
    }
  | ParamList_XSLT Param_XSLT
    {
      $1->push_back($2);
      $$ = $1;
    }
  ;

/* The select, required and tunnel attributes and the content of a
   template or function parameter are accepted and discarded. */
Param_XSLT:
    ParamAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      if($1->getName() == nullptr) REPORT_ERROR(@1, XslParamInstructionWithoutName);
      $$ = $1;
      if($1->getDeclaredType() == nullptr) {
        SequenceType::ItemType *item = new(MEMMGR) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST);
        SequenceType *type = LOCATION(new(MEMMGR) SequenceType(item, SequenceType::ZERO_TO_MANY), @1);
        $$ = LOCATION(new(MEMMGR) XQUserFunction::ArgumentSpec(nullptr, type, MEMMGR), @1);
        $$->setURI($1->getURI());
        $$->setName($1->getName());
      }
    }
  ;

ParamAttrs_XSLT:
    TOK_XSLT_PARAM { $$ = LOCATION(new(MEMMGR) XQUserFunction::ArgumentSpec(nullptr, nullptr, MEMMGR), @1); }
  | ParamAttrs_XSLT TOK_XSLT_NAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      $$ = $1;
      $$->setURI(uri);
      $$->setName(localName);
    }
  | ParamAttrs_XSLT TOK_XSLT_SELECT Expr { $$ = $1; }
  | ParamAttrs_XSLT TOK_XSLT_AS SequenceType
    {
      // The type is fixed when the parameter is made: a new one takes over
      // the name and the location.
      $$ = new(MEMMGR) XQUserFunction::ArgumentSpec(nullptr, $3, MEMMGR);
      $$->setURI($1->getURI());
      $$->setName($1->getName());
      $$->setLocationInfo($1);
    }
  | ParamAttrs_XSLT TOK_XSLT_REQUIRED { $$ = $1; }
  | ParamAttrs_XSLT TOK_XSLT_TUNNEL { $$ = $1; }
  ;

GlobalParam_XSLT:
    GlobalParamAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      if(!$1->isRequired()) {
        ASTNode *value = stylesheetVariableValue(@1, args, const_cast<ASTNode *>($1->getVariableExpr()),
                                                 xsltSequence($2), $1->getSequenceType());
        if(value == nullptr)
          REPORT_ERROR(@1, ParamSelectAndContent);
        $1->setVariableExpr(value);
      } else if($1->getVariableExpr() != nullptr || !xsltIsEmpty($2)) {
        REPORT_ERROR(@1, XslRequiredParamNotEmpty);
      }
      if($1->getVariableLocalName() == nullptr)
        REPORT_ERROR(@1, XslParamWithoutName);
      args->query_->addVariable($1);
    }
  ;

GlobalParamAttrs_XSLT:
    TOK_XSLT_PARAM { $$ = LOCATION(new(MEMMGR) XQGlobalVariable(nullptr, nullptr, nullptr, MEMMGR, true), @1); }
  | GlobalParamAttrs_XSLT TOK_XSLT_NAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      $$ = $1;
      $$->setVariableURI(uri);
      $$->setVariableLocalName(localName);
    }
  | GlobalParamAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      $$ = $1;
      $$->setVariableExpr(xsltWrap(args, $3, @2));
    }
  | GlobalParamAttrs_XSLT TOK_XSLT_AS SequenceType
    {
      $$ = $1;
      $$->setSequenceType($3);
    }
  | GlobalParamAttrs_XSLT TOK_XSLT_REQUIRED
    {
      $$ = $1;
      $$->setRequired($2);
    }
  | GlobalParamAttrs_XSLT TOK_XSLT_TUNNEL
    {
      if($2) REPORT_ERROR(@2, XslParamTunnel);
      $$ = $1;
    }
  ;

GlobalVariable_XSLT:
    GlobalVariableAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      // The declared type is carried by the value expression alone.
      ASTNode *value = stylesheetVariableValue(@1, args, const_cast<ASTNode *>($1->getVariableExpr()),
                                               xsltSequence($2), $1->getSequenceType());
      $1->setVariableExpr(value);
      $1->setSequenceType(nullptr);
      if(value == nullptr)
        REPORT_ERROR(@1, VariableDeclarationSelectAndContent);
      if($1->getVariableLocalName() == nullptr)
        REPORT_ERROR(@1, XslVariableDeclarationWithoutName);
      args->query_->addVariable($1);
    }
  ;

GlobalVariableAttrs_XSLT:
    TOK_XSLT_VARIABLE
    { $$ = LOCATION(new(MEMMGR) XQGlobalVariable(nullptr, nullptr, nullptr, MEMMGR, false), @1); }
  | GlobalVariableAttrs_XSLT TOK_XSLT_NAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      $$ = $1;
      $$->setVariableURI(uri);
      $$->setVariableLocalName(localName);
    }
  | GlobalVariableAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      $$ = $1;
      $$->setVariableExpr(xsltWrap(args, $3, @2));
    }
  | GlobalVariableAttrs_XSLT TOK_XSLT_AS SequenceType
    {
      $$ = $1;
      $$->setSequenceType($3);
    }
  ;

/* The output declaration is accepted and discarded; only its method is
   checked. */
Output_XSLT:
    OutputAttrs_XSLT TOK_XSLT_END_ELEMENT
  ;

OutputAttrs_XSLT:
    TOK_XSLT_OUTPUT
  | OutputAttrs_XSLT TOK_XSLT_NAME
  | OutputAttrs_XSLT TOK_XSLT_METHOD OutputMethod_XSLT
  | OutputAttrs_XSLT TOK_XSLT_BYTE_ORDER_MARK
  | OutputAttrs_XSLT TOK_XSLT_CDATA_SECTION_ELEMENTS QNames_XSLT
  | OutputAttrs_XSLT TOK_XSLT_DOCTYPE_PUBLIC
  | OutputAttrs_XSLT TOK_XSLT_DOCTYPE_SYSTEM
  | OutputAttrs_XSLT TOK_XSLT_ENCODING
  | OutputAttrs_XSLT TOK_XSLT_ESCAPE_URI_ATTRIBUTES
  | OutputAttrs_XSLT TOK_XSLT_INCLUDE_CONTENT_TYPE
  | OutputAttrs_XSLT TOK_XSLT_INDENT
  | OutputAttrs_XSLT TOK_XSLT_MEDIA_TYPE
  | OutputAttrs_XSLT TOK_XSLT_NORMALIZATION_FORM
  | OutputAttrs_XSLT TOK_XSLT_OMIT_XML_DECLARATION
  | OutputAttrs_XSLT TOK_XSLT_STANDALONE
  | OutputAttrs_XSLT TOK_XSLT_UNDECLARE_PREFIXES
  | OutputAttrs_XSLT TOK_XSLT_USE_CHARACTER_MAPS QNames_XSLT
  | OutputAttrs_XSLT TOK_XSLT_VERSION
  ;

OutputMethod_XSLT:
    TOK_XML
  | TOK_HTML
  | TOK_XHTML
  | TOK_TEXT
  | TOK_QNAME
    {
      if(xercesc::XMLString::indexOf($1, u':') < 0)
        REPORT_ERROR(@1, XslOutputMethodWithoutPrefix);
    }
  ;

QNames_XSLT:
    TOK_QNAME
  | QNames_XSLT TOK_QNAME
  ;

ImportSchema_XSLT:
    ImportSchemaAttrs_XSLT TOK_XSLT_END_ELEMENT
  ;

ImportSchemaAttrs_XSLT:
    TOK_XSLT_IMPORT_SCHEMA { xsltImportSchema(args, nullptr, nullptr, @1); }
  | TOK_XSLT_IMPORT_SCHEMA TOK_XSLT_NAMESPACE_STR { xsltImportSchema(args, $2, nullptr, @1); }
  | TOK_XSLT_IMPORT_SCHEMA TOK_XSLT_SCHEMA_LOCATION { xsltImportSchema(args, nullptr, $2, @1); }
  | TOK_XSLT_IMPORT_SCHEMA TOK_XSLT_NAMESPACE_STR TOK_XSLT_SCHEMA_LOCATION
    { xsltImportSchema(args, $2, $3, @1); }
  | TOK_XSLT_IMPORT_SCHEMA TOK_XSLT_SCHEMA_LOCATION TOK_XSLT_NAMESPACE_STR
    { xsltImportSchema(args, $3, $2, @1); }
  ;

/* ---- Literal result elements and sequence constructors ---- */

LiteralResultElement_XSLT:
    TOK_XSLT_ELEMENT_NAME LiteralResultElementAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    { $$ = LOCATION(new(MEMMGR) XQElementConstructor($1, $2, xsltChildren($3, MEMMGR), MEMMGR), @1); }
  ;

/* Namespace declarations go in front, the last declared first, then the
   attributes in document order. */
LiteralResultElementAttrs_XSLT:
    %empty { $$ = args->newVector<VectorOfASTNode>(); }
  | LiteralResultElementAttrs_XSLT TOK_XSLT_ATTR_NAME AttrValueTemplate_XSLT
    {
      $1->push_back(LOCATION(new(MEMMGR) XQAttributeConstructor($2, $3, MEMMGR), @2));
      $$ = $1;
    }
  | LiteralResultElementAttrs_XSLT TOK_XSLT_XMLNS_ATTR
    {
      $1->insert($1->begin(), $2);
      $$ = $1;
    }
  ;

AttrValueTemplate_XSLT:
    %empty { $$ = args->newVector<VectorOfASTNode>(); }
  | AttrValueTemplate_XSLT EnclosedExpr
    {
      $1->push_back(xsltWrap(args, $2, @2));
      $$ = $1;
    }
  | AttrValueTemplate_XSLT TOK_QUOT_ATTR_CONTENT
    {
      $1->push_back(LOCATION(new(MEMMGR) XQLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                                   xercesc::SchemaSymbols::fgDT_STRING, $2, AnyAtomicType::STRING,
                                                   MEMMGR),
                             @2));
      $$ = $1;
    }
  ;

SequenceConstructor_XSLT:
    %empty { $$ = xsltEmptySequence(args, @$); }
  | SequenceConstructor_XSLT TextNode_XSLT
    {
      xsltSequence($1)->addItem(LOCATION(new(MEMMGR) XQTextConstructor($2, MEMMGR), @1));
      $$ = $1;
    }
  | SequenceConstructor_XSLT LiteralResultElement_XSLT
    {
      xsltSequence($1)->addItem($2);
      $$ = $1;
    }
  | SequenceConstructor_XSLT Instruction_XSLT
    {
      xsltSequence($1)->addItem($2);
      $$ = $1;
    }
  ;

/* ---- Instructions ---- */

Instruction_XSLT:
    ValueOf_XSLT
  | Text_XSLT
  | ApplyTemplates_XSLT
  | CallTemplate_XSLT
  | Sequence_XSLT
  | Choose_XSLT
  | If_XSLT
  | Variable_XSLT
  | Comment_XSLT
  | PI_XSLT
  | Document_XSLT
  | Attribute_XSLT
  | Namespace_XSLT
  | Element_XSLT
  | AnalyzeString_XSLT
  | CopyOf_XSLT
  | Copy_XSLT
  | ForEach_XSLT
  ;

ApplyTemplates_XSLT:
    ApplyTemplatesAttrs_XSLT ApplyTemplatesContent_XSLT TOK_XSLT_END_ELEMENT
    {
      XQApplyTemplates *apply = static_cast<XQApplyTemplates *>($1);
      apply->setArguments($2);
      // By default the children of the context item, of any kind.
      if(apply->getExpression() == nullptr)
        apply->setExpression(xsltStep(args, XQStep::CHILD, xsltAnyNodeTest(MEMMGR), @1));
      $$ = $1;
    }
  ;

ApplyTemplatesAttrs_XSLT:
    TOK_XSLT_APPLY_TEMPLATES { $$ = LOCATION(new(MEMMGR) XQApplyTemplates(nullptr, nullptr, nullptr, MEMMGR), @1); }
  | ApplyTemplatesAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQApplyTemplates *>($1)->setExpression(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  | ApplyTemplatesAttrs_XSLT TOK_XSLT_MODE ApplyTemplatesMode_XSLT
    {
      static_cast<XQApplyTemplates *>($1)->setMode($3);
      $$ = $1;
    }
  ;

ApplyTemplatesMode_XSLT:
    TOK_QNAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@1, args, $1, uri, localName);
      $$ = LOCATION(new(MEMMGR) XQUserFunction::Mode(uri, localName), @1);
    }
  | TOK_HASH_DEFAULT { $$ = LOCATION(new(MEMMGR) XQUserFunction::Mode(XQUserFunction::Mode::DEFAULT_MODE), @1); }
  | TOK_HASH_CURRENT { $$ = LOCATION(new(MEMMGR) XQUserFunction::Mode(XQUserFunction::Mode::CURRENT_MODE), @1); }
  ;

ApplyTemplatesContent_XSLT:
    %empty { $$ = args->newVector<TemplateArguments>(); }
  | ApplyTemplatesContent_XSLT WithParam_XSLT
    {
      $1->push_back($2);
      $$ = $1;
    }
  ;

CallTemplate_XSLT:
    CallTemplateAttrs_XSLT CallTemplateContent_XSLT TOK_XSLT_END_ELEMENT
    {
      XQCallTemplate *call = static_cast<XQCallTemplate *>($1);
      call->setArguments($2);
      if(call->getName() == nullptr)
        REPORT_ERROR(@1, XslCallTemplateWithoutName);
      $$ = $1;
    }
  ;

CallTemplateAttrs_XSLT:
    TOK_XSLT_CALL_TEMPLATE
    { $$ = LOCATION(new(MEMMGR) XQCallTemplate(static_cast<const XMLCh *>(nullptr), nullptr, MEMMGR), @1); }
  | CallTemplateAttrs_XSLT TOK_XSLT_NAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      static_cast<XQCallTemplate *>($1)->setURI(uri);
      static_cast<XQCallTemplate *>($1)->setName(localName);
      $$ = $1;
    }
  ;

CallTemplateContent_XSLT:
    %empty { $$ = args->newVector<TemplateArguments>(); }
  | CallTemplateContent_XSLT WithParam_XSLT
    {
      $1->push_back($2);
      $$ = $1;
    }
  ;

WithParam_XSLT:
    WithParamAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      if($1->name == nullptr) REPORT_ERROR(@1, XslWithParamWithoutName);
      $1->value = stylesheetVariableValue(@1, args, $1->value, xsltSequence($2), $1->seqType);
      $1->seqType = nullptr;
      if($1->value == nullptr)
        REPORT_ERROR(@1, WithParamSelectAndContent);
      $$ = $1;
    }
  ;

WithParamAttrs_XSLT:
    TOK_XSLT_WITH_PARAM { $$ = LOCATION(new(MEMMGR) XQTemplateArgument(nullptr, nullptr, MEMMGR), @1); }
  | WithParamAttrs_XSLT TOK_XSLT_NAME
    {
      bindStylesheetQName(@2, args, $2, $1->uri, $1->name);
      $$ = $1;
    }
  | WithParamAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      $1->value = xsltWrap(args, $3, @2);
      $$ = $1;
    }
  | WithParamAttrs_XSLT TOK_XSLT_AS SequenceType
    {
      $1->seqType = $3;
      $$ = $1;
    }
  | WithParamAttrs_XSLT TOK_XSLT_TUNNEL { $$ = $1; }
  ;

Sequence_XSLT:
    SequenceAttrs_XSLT TOK_XSLT_END_ELEMENT
  ;

SequenceAttrs_XSLT:
    TOK_XSLT_SEQUENCE TOK_XSLT_SELECT Expr { $$ = xsltWrap(args, $3, @2); }
  ;

If_XSLT:
    IfAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    { $$ = LOCATION(new(MEMMGR) XQIf($1, $2, xsltEmptySequence(args, @1), MEMMGR), @1); }
  ;

IfAttrs_XSLT:
    TOK_XSLT_IF TOK_XSLT_TEST Expr { $$ = xsltWrap(args, $3, @2); }
  ;

/* A choose is a right-nested chain of conditionals, the otherwise body
   (or the empty sequence) at its end. */
Choose_XSLT:
    TOK_XSLT_CHOOSE WhenList_XSLT Otherwise_XSLT TOK_XSLT_END_ELEMENT
    {
      xsltLastWhen($2)->setWhenFalse($3);
      $$ = $2;
    }
  ;

WhenList_XSLT:
    When_XSLT
  | WhenList_XSLT When_XSLT
    {
      xsltLastWhen($1)->setWhenFalse($2);
      $$ = $1;
    }
  ;

When_XSLT:
    WhenAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      static_cast<XQIf *>($1)->setWhenTrue($2);
      $$ = $1;
    }
  ;

WhenAttrs_XSLT:
    TOK_XSLT_WHEN TOK_XSLT_TEST Expr
    { $$ = LOCATION(new(MEMMGR) XQIf(xsltWrap(args, $3, @2), nullptr, nullptr, MEMMGR), @1); }
  ;

Otherwise_XSLT:
    %empty { $$ = xsltEmptySequence(args, @$); }
  | TOK_XSLT_OTHERWISE SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT { $$ = $2; }
  ;

AnalyzeString_XSLT:
    AnalyzeStringAttrs_XSLT MatchingSubstring_XSLT NonMatchingSubstring_XSLT TOK_XSLT_END_ELEMENT
    {
      XQAnalyzeString *analyze = static_cast<XQAnalyzeString *>($1);
      if(analyze->getExpression() == nullptr)
        REPORT_ERROR(@1, XslAnalyzeStringWithoutSelect);
      if(analyze->getRegex() == nullptr)
        REPORT_ERROR(@1, XslAnalyzeStringWithoutRegex);
      if($2 == nullptr && $3 == nullptr)
        REPORT_ERROR(@1, AnalyzeStringWithoutChild);
      analyze->setMatch($2 != nullptr ? $2 : xsltEmptySequence(args, @1));
      analyze->setNonMatch($3 != nullptr ? $3 : xsltEmptySequence(args, @1));
      $$ = $1;
    }
  ;

AnalyzeStringAttrs_XSLT:
    TOK_XSLT_ANALYZE_STRING { $$ = LOCATION(new(MEMMGR) XQAnalyzeString(MEMMGR), @1); }
  | AnalyzeStringAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQAnalyzeString *>($1)->setExpression(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  | AnalyzeStringAttrs_XSLT TOK_XSLT_REGEX AttrValueTemplate_XSLT
    {
      static_cast<XQAnalyzeString *>($1)->setRegex(xsltWrap(args, xsltText(args, $3, @3), @2));
      $$ = $1;
    }
  | AnalyzeStringAttrs_XSLT TOK_XSLT_FLAGS AttrValueTemplate_XSLT
    {
      static_cast<XQAnalyzeString *>($1)->setFlags(xsltWrap(args, xsltText(args, $3, @3), @2));
      $$ = $1;
    }
  ;

MatchingSubstring_XSLT:
    %empty { $$ = nullptr; }
  | TOK_XSLT_MATCHING_SUBSTRING SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT { $$ = $2; }
  ;

NonMatchingSubstring_XSLT:
    %empty { $$ = nullptr; }
  | TOK_XSLT_NON_MATCHING_SUBSTRING SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT { $$ = $2; }
  ;

/* The variable's scope is exactly its following siblings: they are parsed
   as the last symbol, the body of the FLWOR expression that binds it. */
Variable_XSLT:
    VariableAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT SequenceConstructor_XSLT
    {
      LetTuple *let = static_cast<LetTuple *>($1);
      let->setExpression(stylesheetVariableValue(@1, args, let->getExpression(), xsltSequence($2),
                                                 let->getSequenceType()));
      let->setSequenceType(nullptr);
      if(let->getExpression() == nullptr)
        REPORT_ERROR(@1, VariableInstructionSelectAndContent);
      if(let->getVarName() == nullptr)
        REPORT_ERROR(@1, XslVariableInstructionWithoutName);
      $$ = LOCATION(new(MEMMGR) XQReturn($1, $4, MEMMGR), @1);
    }
  ;

VariableAttrs_XSLT:
    TOK_XSLT_VARIABLE
    {
      TupleNode *context = LOCATION(new(MEMMGR) ContextTuple(MEMMGR), @1);
      $$ = LOCATION(new(MEMMGR) LetTuple(context, static_cast<const XMLCh *>(nullptr), nullptr, MEMMGR), @1);
    }
  | VariableAttrs_XSLT TOK_XSLT_NAME
    {
      const XMLCh *uri, *localName;
      bindStylesheetQName(@2, args, $2, uri, localName);
      static_cast<LetTuple *>($1)->setVarURI(uri);
      static_cast<LetTuple *>($1)->setVarName(localName);
      $$ = $1;
    }
  | VariableAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<LetTuple *>($1)->setExpression(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  | VariableAttrs_XSLT TOK_XSLT_AS SequenceType
    {
      static_cast<LetTuple *>($1)->setSequenceType($3);
      $$ = $1;
    }
  ;

CopyOf_XSLT:
    CopyOfAttrs_XSLT TOK_XSLT_END_ELEMENT
    {
      if(static_cast<XQCopyOf *>($1)->getExpression() == nullptr)
        REPORT_ERROR(@1, XslCopyOfWithoutSelect);
      $$ = $1;
    }
  ;

CopyOfAttrs_XSLT:
    TOK_XSLT_COPY_OF { $$ = LOCATION(new(MEMMGR) XQCopyOf(nullptr, true, MEMMGR), @1); }
  | CopyOfAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQCopyOf *>($1)->setExpression(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  | CopyOfAttrs_XSLT TOK_XSLT_COPY_NAMESPACES
    {
      static_cast<XQCopyOf *>($1)->setCopyNamespaces($2);
      $$ = $1;
    }
  ;

/* xsl:copy copies the context item; its content becomes the children of
   the copy. */
Copy_XSLT:
    CopyAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      XQCopy *copy = static_cast<XQCopy *>($1);
      copy->setExpression(LOCATION(new(MEMMGR) XQContextItem(MEMMGR), @1));
      copy->setChildren(xsltSequence($2)->getChildren());
      $$ = $1;
    }
  ;

CopyAttrs_XSLT:
    TOK_XSLT_COPY
    {
      $$ = LOCATION(new(MEMMGR) XQCopy(nullptr, VectorOfASTNode(VintrelAllocator<ASTNode *>(MEMMGR)), true, true,
                                       MEMMGR),
                    @1);
    }
  | CopyAttrs_XSLT TOK_XSLT_COPY_NAMESPACES
    {
      static_cast<XQCopy *>($1)->setCopyNamespaces($2);
      $$ = $1;
    }
  | CopyAttrs_XSLT TOK_XSLT_INHERIT_NAMESPACES
    {
      static_cast<XQCopy *>($1)->setInheritNamespaces($2);
      $$ = $1;
    }
  ;

ForEach_XSLT:
    ForEachAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      XQMap *map = static_cast<XQMap *>($1);
      map->setArg2($2);
      if(map->getArg1() == nullptr) REPORT_ERROR(@1, XslForEachWithoutSelect);
      $$ = $1;
    }
  ;

ForEachAttrs_XSLT:
    TOK_XSLT_FOR_EACH { $$ = LOCATION(new(MEMMGR) XQMap(nullptr, nullptr, MEMMGR), @1); }
  | ForEachAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQMap *>($1)->setArg1(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  ;

/* ---- Node-constructor instructions ---- */

ValueOf_XSLT:
    ValueOfAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      XQTextConstructor *text = static_cast<XQTextConstructor *>($1);
      if(!xsltIsEmpty($2)) {
        if(text->getValue() != nullptr)
          REPORT_ERROR(@1, ValueOfSelectAndContent);
        text->setValue($2);
      } else if(text->getValue() == nullptr) {
        REPORT_ERROR(@1, ValueOfWithoutValue);
      }
      $$ = $1;
    }
  ;

/* The separator is parsed and not used. */
ValueOfAttrs_XSLT:
    TOK_XSLT_VALUE_OF { $$ = LOCATION(new(MEMMGR) XQTextConstructor(nullptr, MEMMGR), @1); }
  | ValueOfAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQTextConstructor *>($1)->setValue(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  | ValueOfAttrs_XSLT TOK_XSLT_SEPARATOR AttrValueTemplate_XSLT { $$ = $1; }
  ;

Text_XSLT:
    TOK_XSLT_TEXT TextNode_XSLT TOK_XSLT_END_ELEMENT
    { $$ = LOCATION(new(MEMMGR) XQTextConstructor($2, MEMMGR), @1); }
  ;

TextNode_XSLT:
    TOK_XSLT_TEXT_NODE
  | TOK_XSLT_WS_TEXT_NODE
  ;

Comment_XSLT:
    CommentAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      if(!xsltTakeValue(args, static_cast<XQCommentConstructor *>($1), $2, @1))
        REPORT_ERROR(@1, CommentSelectAndContent);
      $$ = $1;
    }
  ;

CommentAttrs_XSLT:
    TOK_XSLT_COMMENT { $$ = LOCATION(new(MEMMGR) XQCommentConstructor(nullptr, MEMMGR, true), @1); }
  | CommentAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQCommentConstructor *>($1)->setValue(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  ;

PI_XSLT:
    PIAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      XQPIConstructor *pi = static_cast<XQPIConstructor *>($1);
      if(pi->getName() == nullptr)
        REPORT_ERROR(@1, XslPIWithoutName);
      if(!xsltTakeValue(args, pi, $2, @1))
        REPORT_ERROR(@1, PISelectAndContent);
      $$ = $1;
    }
  ;

PIAttrs_XSLT:
    TOK_XSLT_PI { $$ = LOCATION(new(MEMMGR) XQPIConstructor(nullptr, nullptr, MEMMGR, true), @1); }
  | PIAttrs_XSLT TOK_XSLT_NAME AttrValueTemplate_XSLT
    {
      static_cast<XQPIConstructor *>($1)->setName(xsltWrap(args, xsltText(args, $3, @3), @2));
      $$ = $1;
    }
  | PIAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQPIConstructor *>($1)->setValue(xsltWrap(args, $3, @2));
      $$ = $1;
    }
  ;

Document_XSLT:
    DocumentAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      static_cast<XQDocumentConstructor *>($1)->setValue($2);
      $$ = $1;
    }
  ;

DocumentAttrs_XSLT:
    TOK_XSLT_DOCUMENT { $$ = LOCATION(new(MEMMGR) XQDocumentConstructor(nullptr, MEMMGR), @1); }
  ;

Attribute_XSLT:
    AttributeAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      XQAttributeConstructor *attr = static_cast<XQAttributeConstructor *>($1);
      if(attr->getName() == nullptr) REPORT_ERROR(@1, XslAttributeWithoutName);
      xsltNamespacedName(args, attr, @1);
      if(!xsltTakeChildren(args, attr, $2, @1))
        REPORT_ERROR(@1, AttributeSelectAndContent);
      $$ = $1;
    }
  ;

/* The separator is parsed and not used. */
AttributeAttrs_XSLT:
    TOK_XSLT_ATTRIBUTE { $$ = LOCATION(new(MEMMGR) XQAttributeConstructor(nullptr, nullptr, MEMMGR), @1); }
  | AttributeAttrs_XSLT TOK_XSLT_NAME AttrValueTemplate_XSLT
    {
      static_cast<XQAttributeConstructor *>($1)->setName(xsltWrap(args, xsltText(args, $3, @3), @2));
      $$ = $1;
    }
  | AttributeAttrs_XSLT TOK_XSLT_NAMESPACE_AVT AttrValueTemplate_XSLT
    {
      static_cast<XQAttributeConstructor *>($1)->namespaceExpr = xsltWrap(args, xsltText(args, $3, @3), @2);
      $$ = $1;
    }
  | AttributeAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQAttributeConstructor *>($1)->setChildren(xsltSingle(args, xsltWrap(args, $3, @2)));
      $$ = $1;
    }
  | AttributeAttrs_XSLT TOK_XSLT_SEPARATOR AttrValueTemplate_XSLT { $$ = $1; }
  ;

/* An xsl:namespace with both a select attribute and content is XTSE0910. */
Namespace_XSLT:
    NamespaceAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      XQNamespaceConstructor *ns = static_cast<XQNamespaceConstructor *>($1);
      if(ns->getName() == nullptr) REPORT_ERROR(@1, XslNamespaceWithoutName);
      if(!xsltTakeChildren(args, ns, $2, @1))
        REPORT_ERROR(@1, NamespaceSelectAndContent);
      $$ = $1;
    }
  ;

NamespaceAttrs_XSLT:
    TOK_XSLT_NAMESPACE { $$ = LOCATION(new(MEMMGR) XQNamespaceConstructor(nullptr, nullptr, MEMMGR), @1); }
  | NamespaceAttrs_XSLT TOK_XSLT_NAME AttrValueTemplate_XSLT
    {
      static_cast<XQNamespaceConstructor *>($1)->setName(xsltWrap(args, xsltText(args, $3, @3), @2));
      $$ = $1;
    }
  | NamespaceAttrs_XSLT TOK_XSLT_SELECT Expr
    {
      static_cast<XQNamespaceConstructor *>($1)->setChildren(xsltSingle(args, xsltWrap(args, $3, @2)));
      $$ = $1;
    }
  ;

Element_XSLT:
    ElementAttrs_XSLT SequenceConstructor_XSLT TOK_XSLT_END_ELEMENT
    {
      XQElementConstructor *element = static_cast<XQElementConstructor *>($1);
      if(element->getName() == nullptr) REPORT_ERROR(@1, XslElementWithoutName);
      xsltNamespacedName(args, element, @1);
      element->setChildren(xsltChildren($2, MEMMGR));
      $$ = $1;
    }
  ;

ElementAttrs_XSLT:
    TOK_XSLT_ELEMENT
    { $$ = LOCATION(new(MEMMGR) XQElementConstructor(nullptr, nullptr, args->newVector<VectorOfASTNode>(), MEMMGR), @1); }
  | ElementAttrs_XSLT TOK_XSLT_NAME AttrValueTemplate_XSLT
    {
      static_cast<XQElementConstructor *>($1)->setName(xsltWrap(args, xsltText(args, $3, @3), @2));
      $$ = $1;
    }
  | ElementAttrs_XSLT TOK_XSLT_NAMESPACE_AVT AttrValueTemplate_XSLT
    {
      static_cast<XQElementConstructor *>($1)->namespaceExpr = xsltWrap(args, xsltText(args, $3, @3), @2);
      $$ = $1;
    }
  ;

/* ---- Match patterns ----
   Every step is turned around: the last step tests the candidate node
   itself (self axis), each earlier step becomes a predicate that looks up
   from it (parent or ancestor axis). */

Pattern_XSLT:
    Pattern_XSLT TOK_BAR PathPattern_XSLT
    {
      $1->push_back(xsltWrap(args, $3, @3));
      $$ = $1;
    }
  | PathPattern_XSLT { $$ = xsltSingle(args, xsltWrap(args, $1, @1)); }
  ;

PathPattern_XSLT:
    RelativePathPattern_XSLT
  | TOK_SLASH { $$ = xsltStep(args, XQStep::SELF, xsltDocumentTest(MEMMGR), @1); }
  | IdKeyPattern_XSLT
    {
      ASTNode *self = LOCATION(new(MEMMGR) XQContextItem(MEMMGR), @1);
      $$ = LOCATION(new(MEMMGR) Intersect(argumentPair(self, $1, MEMMGR), MEMMGR), @1);
    }
  ;

PathPatternStart_XSLT:
    TOK_SLASH { $$ = xsltStep(args, XQStep::PARENT, xsltDocumentTest(MEMMGR), @1); }
  | TOK_SLASH_SLASH { $$ = xsltStep(args, XQStep::ANCESTOR, xsltDocumentTest(MEMMGR), @1); }
  ;

/* No key can be declared, so a key pattern matches no node. */
IdKeyPattern_XSLT:
    TOK_ID TOK_LPAR IdValue_XSLT TOK_RPAR
    {
      VectorOfASTNode idArgs{VintrelAllocator<ASTNode *>(MEMMGR)};
      idArgs.push_back($3);
      $$ = LOCATION(new(MEMMGR) FunctionId(idArgs, MEMMGR), @1);
    }
  | TOK_KEY TOK_LPAR StringLiteral TOK_COMMA KeyValue_XSLT TOK_RPAR { $$ = xsltEmptySequence(args, @1); }
  ;

IdValue_XSLT:
    StringLiteral
  | VarRef
  ;

KeyValue_XSLT:
    Literal
  | VarRef
  ;

RelativePathPattern_XSLT:
    PatternStep_XSLT
  | PathPatternStart_XSLT PatternStep_XSLT { $$ = LOCATION(new(MEMMGR) XQPredicate($2, $1, MEMMGR), @1); }
  | IdKeyPattern_XSLT TOK_SLASH PatternStep_XSLT { $$ = xsltBelowIdKey(args, $1, XQStep::PARENT, $3, @1); }
  | IdKeyPattern_XSLT TOK_SLASH_SLASH PatternStep_XSLT { $$ = xsltBelowIdKey(args, $1, XQStep::ANCESTOR, $3, @1); }
  | RelativePathPattern_XSLT TOK_SLASH PatternStep_XSLT
    {
      xsltTurnStep($1, XQStep::PARENT);
      $$ = LOCATION(new(MEMMGR) XQPredicate($3, $1, MEMMGR), @2);
    }
  | RelativePathPattern_XSLT TOK_SLASH_SLASH PatternStep_XSLT
    {
      xsltTurnStep($1, XQStep::ANCESTOR);
      $$ = LOCATION(new(MEMMGR) XQPredicate($3, $1, MEMMGR), @2);
    }
  ;

PatternStep_XSLT:
    PatternAxis_XSLT PatternStepPredicateList_XSLT { $$ = xsltPatternStep(args, $1, $2, @1); }
  ;

/* A name test without a kind gets the element kind on the child axis and
   the attribute kind on the attribute axis. */
PatternAxis_XSLT:
    NodeTest
    {
      if(!$1->isNodeTypeSet()) $1->setNodeType(Node::element_string);
      $$ = $1;
    }
  | TOK_CHILD TOK_COLON_COLON NodeTest
    {
      if(!$3->isNodeTypeSet()) $3->setNodeType(Node::element_string);
      $$ = $3;
    }
  | TOK_ATTRIBUTE TOK_COLON_COLON NodeTest
    {
      if(!$3->isNodeTypeSet()) $3->setNodeType(Node::attribute_string);
      $$ = $3;
    }
  | TOK_AT_SIGN NodeTest
    {
      if(!$2->isNodeTypeSet()) $2->setNodeType(Node::attribute_string);
      $$ = $2;
    }
  ;

PatternStepPredicateList_XSLT:
    %empty { $$ = args->newVector<VectorOfPredicates>(); }
  | PredicateList TOK_LSQUARE Expr TOK_RSQUARE
    {
      $1->push_back(LOCATION(new(MEMMGR) XQPredicate($3, MEMMGR), @2));
      $$ = $1;
    }
  ;
