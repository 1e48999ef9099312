/* The expression layer, from Expr down to ValueExpr: the comma, FLWOR,
   quantified, typeswitch and if expressions, the logical, comparison,
   full-text, range, arithmetic, set and type operators, unary plus and
   minus, validate, and extension expressions with their pragmas. */

%code {
#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/OrderByTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQCastAs.hpp"
#include "ast/XQCastableAs.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQInstanceOf.hpp"
#include "ast/XQPromoteUntyped.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQTypeswitch.hpp"
#include "ast/XQValidate.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fulltext/FTContains.hpp"
#include "ast/And.hpp"
#include "operators/Divide.hpp"
#include "ast/Equals.hpp"
#include "operators/Except.hpp"
#include "ast/GeneralComp.hpp"
#include "ast/GreaterThan.hpp"
#include "operators/GreaterThanEqual.hpp"
#include "operators/IntegerDivide.hpp"
#include "operators/Intersect.hpp"
#include "operators/LessThan.hpp"
#include "operators/LessThanEqual.hpp"
#include "operators/Minus.hpp"
#include "operators/Mod.hpp"
#include "ast/Multiply.hpp"
#include "operators/NodeComparison.hpp"
#include "operators/NotEquals.hpp"
#include "ast/Or.hpp"
#include "operators/OrderComparison.hpp"
#include "operators/Plus.hpp"
#include "operators/Range.hpp"
#include "operators/UnaryMinus.hpp"
#include "operators/Union.hpp"
#include "memory/QualifiedName.hpp"

/* A two-operand operator node of class Op over $1 and the right operand,
   located at the operator. */
#define BINARY_OPERATOR(Op, left, right, location)                            \
  LOCATION(new(MEMMGR) Op(argumentPair((left), (right), MEMMGR), MEMMGR), (location))
#define GENERAL_COMPARISON(operation, left, right, location)                  \
  LOCATION(new(MEMMGR) GeneralComp((operation), argumentPair((left), (right), MEMMGR), MEMMGR), (location))

/* "or" and "and": appends to a left operand that is already the same
   operator (told by its name string), else a new node. */
template <class Op>
static ASTNode *logicalOperator(ParserArgs *args, ASTNode *left, ASTNode *right, const yyltype &location)
{
  if(left->getType() == ASTNode::OPERATOR &&
     static_cast<XQOperator *>(left)->getOperatorName() == Op::name) {
    static_cast<XQOperator *>(left)->addArgument(right);
    return left;
  }
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) Op(argumentPair(left, right, mm), mm), location);
}

/* A unary plus (positive) or minus over the operand. */
static ASTNode *unaryOperator(ParserArgs *args, bool positive, ASTNode *operand, const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  VectorOfASTNode operands{VintrelAllocator<ASTNode *>(mm)};
  operands.push_back(operand);
  return args->setLocation(new(mm) UnaryMinus(positive, operands, mm), location);
}

/* A binding expression wrapped in the treat of its declared type; for and
   quantified bindings test each item (the occurrence becomes "*"). */
static ASTNode *bindingTreat(ParserArgs *args, ASTNode *expr, SequenceType *type, bool eachItem,
                             const yyltype &location)
{
  if(eachItem) type->setOccurrence(SequenceType::ZERO_TO_MANY);
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) XQTreatAs(expr, type, mm), location);
}

/* "some" or "every": the bindings' chain hangs below a context tuple of
   its own. */
static ASTNode *quantified(ParserArgs *args, XQQuantified::Type type, TupleNode *bindings, ASTNode *test,
                           const yyltype &keyword, const yyltype &satisfies)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  attachTupleChain(bindings, args->setLocation(new(mm) ContextTuple(mm), keyword));
  return args->setLocation(new(mm) XQQuantified(type, bindings, test, mm), satisfies);
}

/* The collation of an order-by key: the default one, or the
   named one (XQST0076 when the context has none of that name). Returns
   false when the error was reported and did not throw. */
static bool orderCollation(ParserArgs *args, const XMLCh *uri, const yyltype &location, Collation *&collation)
{
  LocationInfo where(args->getQueryFile(), location.first_line, location.first_column);
  if(uri == nullptr) {
    collation = args->context_->getDefaultCollation(&where);
    return true;
  }
  try {
    collation = args->context_->getCollation(uri, &where);
  } catch(const ContextException &) {
    args->lexer_->error(location, VintrelError::OrderCollationUnknown, VINTREL_SITE);
    return false;
  }
  return true;
}
}

%type <nodeValue> Expr ExprSingle FLWORExpr QuantifiedExpr TypeswitchExpr IfExpr OrExpr AndExpr
%type <nodeValue> ComparisonExpr FTContainsExpr RangeExpr AdditiveExpr MultiplicativeExpr UnionExpr
%type <nodeValue> IntersectExceptExpr InstanceofExpr TreatExpr CastableExpr CastExpr UnaryExpr ValueExpr
%type <nodeValue> ValidateExpr ExtensionExpr OrderExpr
%type <tupleNode> FLWORTuples FlworExprForLetList ForClause ForBindingList ForBinding LetClause
%type <tupleNode> LetBindingList LetBinding WhereClause OrderByClause OrderSpecList OrderSpec
%type <tupleNode> QuantifyBindingList QuantifyBinding
%type <stringValue> PositionalVar FTScoreVar
%type <enumValue> OrderDirection EmptyHandling
%type <caseList> CaseClauseList
%type <caseClause> CaseClause DefaultCase

%%

Expr:
    Expr TOK_COMMA ExprSingle
    {
      if($1->getType() == ASTNode::SEQUENCE) {
        static_cast<XQSequence *>($1)->addItem($3);
        $$ = $1;
      } else {
        XQSequence *sequence = LOCATION(new(MEMMGR) XQSequence(MEMMGR), @2);
        sequence->addItem($1);
        sequence->addItem($3);
        $$ = sequence;
      }
    }
  | ExprSingle
  ;

ExprSingle:
    FLWORExpr
  | QuantifiedExpr
  | TypeswitchExpr
  | IfExpr
  | InsertExpr
  | DeleteExpr
  | RenameExpr
  | ReplaceExpr
  | TransformExpr
  | OrExpr
  | CallTemplateExpr
  | ApplyTemplatesExpr
  ;

FLWORExpr:
    FLWORTuples TOK_RETURN ExprSingle
    {
      TupleNode *context = LOCATION(new(MEMMGR) ContextTuple(MEMMGR), @1);
      attachTupleChain($1, context);
      $$ = LOCATION(new(MEMMGR) XQReturn($1, $3, MEMMGR), @2);
    }
  ;

FLWORTuples:
    FlworExprForLetList WhereClause OrderByClause
    {
      attachTupleChain($2, $1);
      $$ = attachTupleChain($3, $2);
    }
  | FlworExprForLetList WhereClause { $$ = attachTupleChain($2, $1); }
  | FlworExprForLetList OrderByClause { $$ = attachTupleChain($2, $1); }
  | FlworExprForLetList
  ;

FlworExprForLetList:
    FlworExprForLetList ForClause
    {
      XQUERY_ONLY("FlworExprForLetList", @2);
      $$ = attachTupleChain($2, $1);
    }
  | FlworExprForLetList LetClause
    {
      XQUERY_ONLY("FlworExprForLetList", @2);
      $$ = attachTupleChain($2, $1);
    }
  | ForClause
  | LetClause
  ;

ForClause:
    TOK_FOR ForBindingList { $$ = $2; }
  ;

ForBindingList:
    ForBindingList TOK_COMMA ForBinding { $$ = attachTupleChain($3, $1); }
  | ForBinding
  ;

ForBinding:
    TOK_DOLLAR VarName TypeDeclaration PositionalVar FTScoreVar TOK_IN ExprSingle
    {
      ASTNode *binding = bindingTreat(args, $7, $3, true, @3);
      $$ = LOCATION(new(MEMMGR) ForTuple(nullptr, $2, $4, binding, MEMMGR), @1);
    }
  ;

PositionalVar:
    %empty { $$ = nullptr; }
  | TOK_AT TOK_DOLLAR VarName
    {
      XQUERY_ONLY("PositionalVar", @1);
      $$ = $3;
    }
  ;

FTScoreVar:
    %empty { $$ = nullptr; }
  | TOK_SCORE TOK_DOLLAR VarName { $$ = $3; }
  ;

LetClause:
    TOK_LET LetBindingList { $$ = $2; }
  ;

LetBindingList:
    LetBindingList TOK_COMMA LetBinding { $$ = attachTupleChain($3, $1); }
  | LetBinding
  ;

LetBinding:
    TOK_DOLLAR VarName TypeDeclaration FTScoreVar TOK_COLON_EQUALS ExprSingle
    {
      ASTNode *binding = bindingTreat(args, $6, $3, false, @3);
      $$ = LOCATION(new(MEMMGR) LetTuple(nullptr, $2, binding, MEMMGR), @1);
    }
  | TOK_SCORE TOK_DOLLAR VarName TOK_COLON_EQUALS ExprSingle
    {
      /* A let binding of a full-text score alone binds nothing that the
         engine can evaluate: it is refused where it starts. */
      REPORT_ERROR(@1, FullTextScoreLetAlone);
    }
  ;

WhereClause:
    TOK_WHERE ExprSingle { $$ = LOCATION(new(MEMMGR) WhereTuple(nullptr, $2, MEMMGR), @1); }
  ;

OrderByClause:
    TOK_ORDER TOK_BY OrderSpecList
    {
      static_cast<OrderByTuple *>(tupleChainTop($3))->setUnstable();
      $$ = $3;
    }
  | TOK_STABLE TOK_ORDER TOK_BY OrderSpecList { $$ = $4; }
  ;

OrderSpecList:
    OrderSpecList TOK_COMMA OrderSpec { $$ = attachTupleChain($1, $3); }
  | OrderSpec
  ;

OrderSpec:
    OrderExpr OrderDirection EmptyHandling
    {
      Collation *collation = nullptr;
      if(!orderCollation(args, nullptr, @1, collation)) YYABORT;
      $$ = LOCATION(new(MEMMGR) OrderByTuple(nullptr, $1, $2 | $3, collation, MEMMGR), @1);
    }
  | OrderExpr OrderDirection EmptyHandling TOK_COLLATION URILiteral
    {
      Collation *collation = nullptr;
      if(!orderCollation(args, $5, @4, collation)) YYABORT;
      $$ = LOCATION(new(MEMMGR) OrderByTuple(nullptr, $1, $2 | $3, collation, MEMMGR), @1);
    }
  ;

OrderExpr:
    ExprSingle
    {
      /* The key is atomised, untyped values become strings, and it must be
         at most one item. */
      ASTNode *key = LOCATION(new(MEMMGR) XQAtomize($1, MEMMGR), @1);
      key = LOCATION(new(MEMMGR) XQPromoteUntyped(key, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                                   xercesc::SchemaSymbols::fgDT_STRING, MEMMGR), @1);
      SequenceType *atMostOne = LOCATION(new(MEMMGR) SequenceType(
          new(MEMMGR) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST), SequenceType::ZERO_OR_ONE), @1);
      $$ = LOCATION(new(MEMMGR) XQTreatAs(key, atMostOne, MEMMGR), @1);
    }
  ;

OrderDirection:
    %empty { $$ = 0; }
  | TOK_ASCENDING { $$ = 0; }
  | TOK_DESCENDING { $$ = OrderByTuple::DESCENDING; }
  ;

EmptyHandling:
    %empty
    {
      $$ = args->context_->getDefaultFLWOROrderingMode() == StaticContext::FLWOR_ORDER_EMPTY_LEAST
               ? OrderByTuple::EMPTY_LEAST : 0;
    }
  | TOK_EMPTY TOK_GREATEST { $$ = 0; }
  | TOK_EMPTY TOK_LEAST { $$ = OrderByTuple::EMPTY_LEAST; }
  ;

QuantifiedExpr:
    TOK_SOME QuantifyBindingList TOK_SATISFIES ExprSingle
    { $$ = quantified(args, XQQuantified::SOME, $2, $4, @1, @3); }
  | TOK_EVERY QuantifyBindingList TOK_SATISFIES ExprSingle
    { $$ = quantified(args, XQQuantified::EVERY, $2, $4, @1, @3); }
  ;

QuantifyBindingList:
    QuantifyBindingList TOK_COMMA QuantifyBinding { $$ = attachTupleChain($3, $1); }
  | QuantifyBinding
  ;

QuantifyBinding:
    TOK_DOLLAR VarName TypeDeclaration TOK_IN ExprSingle
    {
      ASTNode *binding = bindingTreat(args, $5, $3, true, @3);
      $$ = LOCATION(new(MEMMGR) ForTuple(nullptr, $2, nullptr, binding, MEMMGR), @1);
    }
  ;

TypeswitchExpr:
    TOK_TYPESWITCH TOK_LPAR Expr TOK_RPAR CaseClauseList DefaultCase
    {
      LOCATION($3, @1);
      $$ = new(MEMMGR) XQTypeswitch($3, $5, $6, MEMMGR);
    }
  ;

CaseClauseList:
    CaseClauseList CaseClause
    {
      $1->push_back($2);
      $$ = $1;
    }
  | CaseClause
    {
      $$ = args->newVector<XQTypeswitch::Cases>();
      $$->push_back($1);
    }
  ;

DefaultCase:
    TOK_DEFAULT TOK_DOLLAR VarName TOK_RETURN ExprSingle
    { $$ = LOCATION(new(MEMMGR) XQTypeswitch::Case($3, nullptr, $5), @1); }
  | TOK_DEFAULT TOK_RETURN ExprSingle
    { $$ = LOCATION(new(MEMMGR) XQTypeswitch::Case(nullptr, nullptr, $3), @1); }
  ;

CaseClause:
    TOK_CASE SequenceType TOK_RETURN ExprSingle
    { $$ = LOCATION(new(MEMMGR) XQTypeswitch::Case(nullptr, $2, $4), @1); }
  | TOK_CASE TOK_DOLLAR VarName TOK_AS SequenceType TOK_RETURN ExprSingle
    { $$ = LOCATION(new(MEMMGR) XQTypeswitch::Case($3, $5, $7), @1); }
  ;

IfExpr:
    TOK_IF TOK_LPAR Expr TOK_RPAR TOK_THEN ExprSingle TOK_ELSE ExprSingle
    { $$ = LOCATION(new(MEMMGR) XQIf($3, $6, $8, MEMMGR), @1); }
  ;

OrExpr:
    OrExpr TOK_OR AndExpr { $$ = logicalOperator<Or>(args, $1, $3, @2); }
  | AndExpr
  ;

AndExpr:
    AndExpr TOK_AND ComparisonExpr { $$ = logicalOperator<And>(args, $1, $3, @2); }
  | ComparisonExpr
  ;

ComparisonExpr:
    FTContainsExpr TOK_EQUALS FTContainsExpr { $$ = GENERAL_COMPARISON(GeneralComp::EQUAL, $1, $3, @2); }
  | FTContainsExpr TOK_BANG_EQUALS FTContainsExpr { $$ = GENERAL_COMPARISON(GeneralComp::NOT_EQUAL, $1, $3, @2); }
  | FTContainsExpr TOK_LESS_THAN_OP_OR_TAG
    {
      /* Reduced before the token after "<" is read: the scanner leaves
         the start-tag state that "<" opened. */
      args->lexer_->undoLessThan();
    }
    FTContainsExpr { $$ = GENERAL_COMPARISON(GeneralComp::LESS_THAN, $1, $4, @2); }
  | FTContainsExpr TOK_LESS_THAN_EQUALS FTContainsExpr
    { $$ = GENERAL_COMPARISON(GeneralComp::LESS_THAN_EQUAL, $1, $3, @2); }
  | FTContainsExpr TOK_GREATER_THAN FTContainsExpr { $$ = GENERAL_COMPARISON(GeneralComp::GREATER_THAN, $1, $3, @2); }
  | FTContainsExpr TOK_GREATER_THAN_EQUALS FTContainsExpr
    { $$ = GENERAL_COMPARISON(GeneralComp::GREATER_THAN_EQUAL, $1, $3, @2); }
  | FTContainsExpr TOK_EQ FTContainsExpr { $$ = BINARY_OPERATOR(Equals, $1, $3, @2); }
  | FTContainsExpr TOK_NE FTContainsExpr { $$ = BINARY_OPERATOR(NotEquals, $1, $3, @2); }
  | FTContainsExpr TOK_LT FTContainsExpr { $$ = BINARY_OPERATOR(LessThan, $1, $3, @2); }
  | FTContainsExpr TOK_LE FTContainsExpr { $$ = BINARY_OPERATOR(LessThanEqual, $1, $3, @2); }
  | FTContainsExpr TOK_GT FTContainsExpr { $$ = BINARY_OPERATOR(GreaterThan, $1, $3, @2); }
  | FTContainsExpr TOK_GE FTContainsExpr { $$ = BINARY_OPERATOR(GreaterThanEqual, $1, $3, @2); }
  | FTContainsExpr TOK_IS FTContainsExpr { $$ = BINARY_OPERATOR(NodeComparison, $1, $3, @2); }
  | FTContainsExpr TOK_LESS_LESS FTContainsExpr
    { $$ = LOCATION(new(MEMMGR) OrderComparison(argumentPair($1, $3, MEMMGR), true, MEMMGR), @2); }
  | FTContainsExpr TOK_GREATER_GREATER FTContainsExpr
    { $$ = LOCATION(new(MEMMGR) OrderComparison(argumentPair($1, $3, MEMMGR), false, MEMMGR), @2); }
  | FTContainsExpr
  ;

FTContainsExpr:
    RangeExpr TOK_FTCONTAINS FTSelection
    { $$ = LOCATION(new(MEMMGR) FTContains($1, $3, nullptr, MEMMGR), @2); }
  | RangeExpr TOK_FTCONTAINS FTSelection FTIgnoreOption
    { $$ = LOCATION(new(MEMMGR) FTContains($1, $3, $4, MEMMGR), @2); }
  | RangeExpr
  ;

RangeExpr:
    AdditiveExpr TOK_TO AdditiveExpr { $$ = BINARY_OPERATOR(Range, $1, $3, @2); }
  | AdditiveExpr
  ;

AdditiveExpr:
    AdditiveExpr TOK_PLUS MultiplicativeExpr { $$ = BINARY_OPERATOR(Plus, $1, $3, @2); }
  | AdditiveExpr TOK_MINUS MultiplicativeExpr { $$ = BINARY_OPERATOR(Minus, $1, $3, @2); }
  | MultiplicativeExpr
  ;

MultiplicativeExpr:
    MultiplicativeExpr TOK_ASTERISK UnionExpr { $$ = BINARY_OPERATOR(Multiply, $1, $3, @2); }
  | MultiplicativeExpr TOK_DIV UnionExpr { $$ = BINARY_OPERATOR(Divide, $1, $3, @2); }
  | MultiplicativeExpr TOK_IDIV UnionExpr { $$ = BINARY_OPERATOR(IntegerDivide, $1, $3, @2); }
  | MultiplicativeExpr TOK_MOD UnionExpr { $$ = BINARY_OPERATOR(Mod, $1, $3, @2); }
  | UnionExpr
  ;

UnionExpr:
    UnionExpr TOK_BAR IntersectExceptExpr { $$ = BINARY_OPERATOR(Union, $1, $3, @2); }
  | UnionExpr TOK_UNION IntersectExceptExpr { $$ = BINARY_OPERATOR(Union, $1, $3, @2); }
  | IntersectExceptExpr
  ;

IntersectExceptExpr:
    IntersectExceptExpr TOK_INTERSECT InstanceofExpr { $$ = BINARY_OPERATOR(Intersect, $1, $3, @2); }
  | IntersectExceptExpr TOK_EXCEPT InstanceofExpr { $$ = BINARY_OPERATOR(Except, $1, $3, @2); }
  | InstanceofExpr
  ;

InstanceofExpr:
    TreatExpr TOK_INSTANCE TOK_OF SequenceType { $$ = LOCATION(new(MEMMGR) XQInstanceOf($1, $4, MEMMGR), @2); }
  | TreatExpr
  ;

TreatExpr:
    CastableExpr TOK_TREAT TOK_AS SequenceType
    { $$ = LOCATION(new(MEMMGR) XQTreatAs($1, $4, MEMMGR, XQTreatAs::err_XPDY0050), @2); }
  | CastableExpr
  ;

CastableExpr:
    CastExpr TOK_CASTABLE TOK_AS SingleType { $$ = LOCATION(new(MEMMGR) XQCastableAs($1, $4, MEMMGR), @2); }
  | CastExpr
  ;

CastExpr:
    UnaryExpr TOK_CAST TOK_AS SingleType { $$ = LOCATION(new(MEMMGR) XQCastAs($1, $4, MEMMGR), @1); }
  | UnaryExpr
  ;

UnaryExpr:
    TOK_MINUS UnaryExpr { $$ = unaryOperator(args, false, $2, @1); }
  | TOK_PLUS UnaryExpr { $$ = unaryOperator(args, true, $2, @1); }
  | ValueExpr
  ;

ValueExpr:
    ValidateExpr
  | PathExpr
  | ExtensionExpr
  ;

ValidateExpr:
    TOK_VALIDATE TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    { $$ = LOCATION(new(MEMMGR) XQValidate($3, DocumentCache::VALIDATION_STRICT, MEMMGR), @1); }
  | TOK_VALIDATE TOK_LAX TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    { $$ = LOCATION(new(MEMMGR) XQValidate($4, DocumentCache::VALIDATION_LAX, MEMMGR), @1); }
  | TOK_VALIDATE TOK_STRICT TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    { $$ = LOCATION(new(MEMMGR) XQValidate($4, DocumentCache::VALIDATION_STRICT, MEMMGR), @1); }
  ;

ExtensionExpr:
    PragmaList TOK_LBRACE_EXPR_ENCLOSURE TOK_RBRACE
    {
      XQUERY_ONLY("ExtensionExpr", @1);
      REPORT_ERROR(@1, PragmaNotRecognized);
    }
  | PragmaList TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    {
      XQUERY_ONLY("ExtensionExpr", @1);
      $$ = $3;
    }
  ;

PragmaList:
    Pragma
  | PragmaList Pragma
  ;

Pragma:
    TOK_PRAGMA_OPEN OptionalWhitespace QNameValue PragmaContents
    {
      QualifiedName name($3, MEMMGR);
      if(name.getPrefix() == nullptr || *name.getPrefix() == 0)
        REPORT_ERROR(@3, PragmaNameWithoutPrefix);
      LocationInfo where(args->getQueryFile(), @3.first_line, @3.first_column);
      try {
        args->context_->getUriBoundToPrefix(name.getPrefix(), &where);
      } catch(const NamespaceLookupException &) {
        REPORT_ERROR(@3, PragmaPrefixUnbound);
      }
    }
  ;

PragmaContents:
    TOK_PRAGMA_CONTENT
  | TOK_WHITESPACE TOK_PRAGMA_CONTENT
  ;
