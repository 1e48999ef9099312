/* Paths and what lies below ValueExpr: leading "/" and "//", relative
   paths, axis steps with their node tests and predicates, filters, the
   primary expressions and function calls, and the literal and name
   symbols. The abbreviations become full steps here. */

%code {
#include "ast/XQContextItem.hpp"
#include "ast/XQDocumentOrder.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQOrderingChange.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQVariable.hpp"
#include "axis/NodeTest.hpp"
#include "functions/FunctionRoot.hpp"
#include "functions/XQFunctionCall.hpp"
#include "items/Node.hpp"

/* fn:root() treated as document-node(): the expression of a leading "/",
   every node of it at the location. */
static ASTNode *documentRoot(ParserArgs *args, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  ASTNode *root = args->setLocation(new(mm) FunctionRoot(VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm),
                                    location);
  SequenceType *document = args->setLocation(
      new(mm) SequenceType(new(mm) SequenceType::ItemType(SequenceType::ItemType::DOCUMENT_TEST),
                           SequenceType::EXACTLY_ONE),
      location);
  return args->setLocation(new(mm) XQTreatAs(root, document, mm), location);
}

/* A step on the axis whose test accepts every node (descendant-or-self::
   node(), parent::node()). */
static ASTNode *anyNodeStep(ParserArgs *args, XQStep::Axis axis, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  NodeTest *test = new(mm) NodeTest();
  test->setTypeWildcard();
  test->setNameWildcard();
  test->setNamespaceWildcard();
  return args->setLocation(new(mm) XQStep(axis, test, mm), location);
}

/* The expression as the path that further steps are added to. */
static XQNav *asPath(ParserArgs *args, ASTNode *expr, const yyltype &location)
{
  if(expr->getType() == ASTNode::NAV) return static_cast<XQNav *>(expr);
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) XQNav(expr, mm), location);
}

/* An axis step; a test without a node kind takes the axis's principal
   one. */
static ASTNode *axisStep(ParserArgs *args, XQStep::Axis axis, NodeTest *test, const yyltype &location)
{
  if(!test->isNodeTypeSet()) {
    if(axis == XQStep::ATTRIBUTE) test->setNodeType(Node::attribute_string);
    else if(axis == XQStep::NAMESPACE) test->setNodeType(Node::namespace_string);
    else test->setNodeType(Node::element_string);
  }
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) XQStep(axis, test, mm), location);
}

static ASTNode *literal(ParserArgs *args, const XMLCh *typeName, const XMLCh *value,
                        AnyAtomicType::AtomicObjectType primitive, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(
      new(mm) XQLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, typeName, value, primitive, mm), location);
}
}

%type <nodeValue> PathExpr LeadingSlash RelativePathExpr StepExpr AxisStep ForwardStep AbbrevForwardStep
%type <nodeValue> ReverseStep AbbrevReverseStep FilterExpr PrimaryExpr Literal NumericLiteral
%type <nodeValue> IntegerLiteral DecimalLiteral DoubleLiteral StringLiteral VarRef ParenthesizedExpr
%type <nodeValue> ContextItemExpr OrderedExpr UnorderedExpr FunctionCall
%type <enumValue> ForwardAxis ReverseAxis
%type <nodeTest> NodeTest NameTest Wildcard
%type <predicateList> PredicateList
%type <itemList> FunctionCallArgumentList
%type <stringValue> VarName NCName
%type <qName> QName

%%

PathExpr:
    LeadingSlash
  | LeadingSlash RelativePathExpr
    {
      XQNav *path = asPath(args, $1, @1);
      path->addStep(XQNav::StepInfo($2));
      $$ = path;
    }
  | TOK_SLASH_SLASH RelativePathExpr
    {
      XQNav *path = LOCATION(new(MEMMGR) XQNav(MEMMGR), @1);
      path->addStep(XQNav::StepInfo(documentRoot(args, @1)));
      path->addStep(XQNav::StepInfo(anyNodeStep(args, XQStep::DESCENDANT_OR_SELF, @1)));
      path->addStep(XQNav::StepInfo($2));
      $$ = path;
    }
  | RelativePathExpr
  ;

LeadingSlash:
    TOK_SLASH { $$ = documentRoot(args, @1); }
  ;

RelativePathExpr:
    RelativePathExpr TOK_SLASH StepExpr
    {
      XQNav *path = asPath(args, $1, @1);
      path->addStep(XQNav::StepInfo($3));
      $$ = path;
    }
  | RelativePathExpr TOK_SLASH_SLASH StepExpr
    {
      XQNav *path = asPath(args, $1, @1);
      path->addStep(XQNav::StepInfo(anyNodeStep(args, XQStep::DESCENDANT_OR_SELF, @2)));
      path->addStep(XQNav::StepInfo($3));
      $$ = path;
    }
  | StepExpr
  ;

StepExpr:
    AxisStep
  | FilterExpr
  ;

AxisStep:
    ForwardStep PredicateList { $$ = XQPredicate::addPredicates($1, $2); }
  | ReverseStep PredicateList
    {
      ASTNode *filtered = XQPredicate::addReversePredicates($1, $2);
      $$ = LOCATION(new(MEMMGR) XQDocumentOrder(filtered, MEMMGR), @1);
    }
  ;

ForwardStep:
    ForwardAxis NodeTest { $$ = axisStep(args, static_cast<XQStep::Axis>($1), $2, @1); }
  | AbbrevForwardStep
  ;

ForwardAxis:
    TOK_CHILD TOK_COLON_COLON { $$ = XQStep::CHILD; }
  | TOK_DESCENDANT TOK_COLON_COLON { $$ = XQStep::DESCENDANT; }
  | TOK_ATTRIBUTE TOK_COLON_COLON { $$ = XQStep::ATTRIBUTE; }
  | TOK_SELF TOK_COLON_COLON { $$ = XQStep::SELF; }
  | TOK_DESCENDANT_OR_SELF TOK_COLON_COLON { $$ = XQStep::DESCENDANT_OR_SELF; }
  | TOK_FOLLOWING_SIBLING TOK_COLON_COLON { $$ = XQStep::FOLLOWING_SIBLING; }
  | TOK_FOLLOWING TOK_COLON_COLON { $$ = XQStep::FOLLOWING; }
  | TOK_NAMESPACE TOK_COLON_COLON { $$ = XQStep::NAMESPACE; }
  ;

AbbrevForwardStep:
    TOK_AT_SIGN NodeTest { $$ = axisStep(args, XQStep::ATTRIBUTE, $2, @1); }
  | NodeTest
    {
      /* An attribute() or schema-attribute() test selects on the attribute
         axis and leaves the kind to the test. */
      const SequenceType::ItemType *kind = $1->getItemType();
      if(kind != nullptr && (kind->getItemTestType() == SequenceType::ItemType::ATTRIBUTE_TEST ||
                             kind->getItemTestType() == SequenceType::ItemType::SCHEMA_ATTRIBUTE_TEST))
        $$ = LOCATION(new(MEMMGR) XQStep(XQStep::ATTRIBUTE, $1, MEMMGR), @1);
      else
        $$ = axisStep(args, XQStep::CHILD, $1, @1);
    }
  ;

ReverseStep:
    ReverseAxis NodeTest { $$ = axisStep(args, static_cast<XQStep::Axis>($1), $2, @1); }
  | AbbrevReverseStep
  ;

ReverseAxis:
    TOK_PARENT TOK_COLON_COLON { $$ = XQStep::PARENT; }
  | TOK_ANCESTOR TOK_COLON_COLON { $$ = XQStep::ANCESTOR; }
  | TOK_PRECEDING_SIBLING TOK_COLON_COLON { $$ = XQStep::PRECEDING_SIBLING; }
  | TOK_PRECEDING TOK_COLON_COLON { $$ = XQStep::PRECEDING; }
  | TOK_ANCESTOR_OR_SELF TOK_COLON_COLON { $$ = XQStep::ANCESTOR_OR_SELF; }
  ;

AbbrevReverseStep:
    TOK_DOT_DOT { $$ = anyNodeStep(args, XQStep::PARENT, @1); }
  ;

NodeTest:
    KindTest
    {
      $$ = new(MEMMGR) NodeTest();
      $$->setItemType($1);
    }
  | NameTest
  ;

NameTest:
    QName
    {
      $$ = new(MEMMGR) NodeTest();
      $$->setNodePrefix($1->getPrefix());
      $$->setNodeName($1->getName());
    }
  | Wildcard
  ;

Wildcard:
    TOK_ASTERISK
    {
      $$ = new(MEMMGR) NodeTest();
      $$->setNameWildcard();
      $$->setNamespaceWildcard();
    }
  | TOK_NCNAME_COLON_STAR
    {
      $$ = new(MEMMGR) NodeTest();
      $$->setNodePrefix($1);
      $$->setNameWildcard();
    }
  | TOK_STAR_COLON_NCNAME
    {
      $$ = new(MEMMGR) NodeTest();
      $$->setNodeName($1);
      $$->setNamespaceWildcard();
    }
  ;

FilterExpr:
    PrimaryExpr PredicateList { $$ = XQPredicate::addPredicates($1, $2); }
  ;

PredicateList:
    %empty { $$ = args->newVector<VectorOfPredicates>(); }
  | PredicateList TOK_LSQUARE Expr TOK_RSQUARE
    {
      $1->push_back(LOCATION(new(MEMMGR) XQPredicate($3, MEMMGR), @2));
      $$ = $1;
    }
  ;

PrimaryExpr:
    Literal
  | VarRef
  | ParenthesizedExpr
  | ContextItemExpr
  | FunctionCall
  | Constructor
  | OrderedExpr
  | UnorderedExpr
  | FunctionRef
  | DereferencedFunctionCall
  ;

Literal:
    NumericLiteral
  | StringLiteral
  ;

NumericLiteral:
    IntegerLiteral
  | DecimalLiteral
  | DoubleLiteral
  ;

VarRef:
    TOK_DOLLAR VarName { $$ = LOCATION(new(MEMMGR) XQVariable($2, MEMMGR), @1); }
  ;

VarName:
    QNameValue
  ;

ParenthesizedExpr:
    TOK_LPAR Expr TOK_RPAR { $$ = $2; }
  | TOK_LPAR TOK_RPAR { $$ = LOCATION(new(MEMMGR) XQSequence(MEMMGR), @1); }
  ;

ContextItemExpr:
    TOK_DOT { $$ = LOCATION(new(MEMMGR) XQContextItem(MEMMGR), @1); }
  ;

OrderedExpr:
    TOK_ORDERED TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    {
      XQUERY_ONLY("OrderedExpr", @1);
      $$ = LOCATION(new(MEMMGR) XQOrderingChange(StaticContext::ORDERING_ORDERED, $3, MEMMGR), @1);
    }
  ;

UnorderedExpr:
    TOK_UNORDERED TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    {
      XQUERY_ONLY("UnorderedExpr", @1);
      $$ = LOCATION(new(MEMMGR) XQOrderingChange(StaticContext::ORDERING_UNORDERED, $3, MEMMGR), @1);
    }
  ;

FunctionCall:
    FunctionName TOK_LPAR TOK_RPAR
    {
      VectorOfASTNode *none = args->newVector<VectorOfASTNode>();
      $$ = LOCATION(new(MEMMGR) XQFunctionCall($1, none, MEMMGR), @1);
    }
  | FunctionName TOK_LPAR FunctionCallArgumentList TOK_RPAR
    { $$ = LOCATION(new(MEMMGR) XQFunctionCall($1, $3, MEMMGR), @1); }
  ;

FunctionCallArgumentList:
    FunctionCallArgumentList TOK_COMMA ExprSingle
    {
      $1->push_back($3);
      $$ = $1;
    }
  | ExprSingle
    {
      $$ = args->newVector<VectorOfASTNode>();
      $$->push_back($1);
    }
  ;

IntegerLiteral:
    TOK_INTEGER_NUMBER { $$ = literal(args, xercesc::SchemaSymbols::fgDT_INTEGER, $1, AnyAtomicType::DECIMAL, @1); }
  ;

DecimalLiteral:
    TOK_DECIMAL_NUMBER { $$ = literal(args, xercesc::SchemaSymbols::fgDT_DECIMAL, $1, AnyAtomicType::DECIMAL, @1); }
  ;

DoubleLiteral:
    TOK_DOUBLE_NUMBER { $$ = literal(args, xercesc::SchemaSymbols::fgDT_DOUBLE, $1, AnyAtomicType::DOUBLE, @1); }
  ;

StringLiteral:
    TOK_STRING_LITERAL { $$ = literal(args, xercesc::SchemaSymbols::fgDT_STRING, $1, AnyAtomicType::STRING, @1); }
  ;

NCName:
    QNameValue
    {
      if(xercesc::XMLString::indexOf($1, u':') != -1) REPORT_ERROR(@1, QNameWhereNCName);
      $$ = $1;
    }
  ;

QName:
    QNameValue { $$ = new(MEMMGR) QualifiedName($1, MEMMGR); }
  ;
