/* Templates, function items and keyword names: template declarations
   with their modes, parameters and result type, the call-template and
   apply-templates expressions, literal function references (name "#"
   arity), inline functions, dynamic calls of a function item, function
   types and the parenthesised item type; and QNameValue and FunctionName,
   the keyword tokens that may stand where a name is expected. Templates
   and the function-item forms exist only under the extensions language
   bit, whose scanner alone makes their keywords tokens. */

%code {
#include "ast/XQApplyTemplates.hpp"
#include "ast/XQCallTemplate.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "parser/GrammarBuilders.hpp"
}

%type <functDecl> TemplateDecl
%type <sequenceType> TemplateSequenceType
%type <argSpecList> TemplateParamList
%type <modeList> TemplateDeclModesSection TemplateDeclModes
%type <mode> TemplateDeclMode ApplyTemplatesMode
%type <nodeValue> CallTemplateExpr ApplyTemplatesExpr FunctionRef LiteralFunctionRef InlineFunction
%type <nodeValue> DereferencedFunctionCall
%type <templateArgList> TemplateArgumentList
%type <templateArg> TemplateArgument
%type <itemType> FunctionType ParenthesizedItemType
%type <sequenceTypeList> FunctionTypeArguments
%type <stringValue> QNameValue FunctionName

%%

TemplateDecl:
    TOK_DECLARE TOK_TEMPLATE TOK_NAME QNameValue EnclosedExpr
    { $$ = GrammarBuilders::newTemplate(args, $4, 0, 0, $5, 0, 0, @1); }
  | TOK_DECLARE TOK_TEMPLATE TOK_NAME QNameValue TemplateParamList TemplateSequenceType EnclosedExpr
    { $$ = GrammarBuilders::newTemplate(args, $4, 0, $5, $7, $6, 0, @1); }
  | TOK_DECLARE TOK_TEMPLATE TOK_NAME QNameValue TemplateDeclModesSection TOK_MATCHES Pattern_XSLT EnclosedExpr
    { $$ = GrammarBuilders::newTemplate(args, $4, $7, 0, $8, 0, $5, @1); }
  | TOK_DECLARE TOK_TEMPLATE TOK_NAME QNameValue TemplateDeclModesSection TOK_MATCHES Pattern_XSLT
    TemplateParamList TemplateSequenceType EnclosedExpr
    { $$ = GrammarBuilders::newTemplate(args, $4, $7, $8, $10, $9, $5, @1); }
  | TOK_DECLARE TOK_TEMPLATE TemplateDeclModesSection TOK_MATCHES Pattern_XSLT EnclosedExpr
    { $$ = GrammarBuilders::newTemplate(args, 0, $5, 0, $6, 0, $3, @1); }
  | TOK_DECLARE TOK_TEMPLATE TemplateDeclModesSection TOK_MATCHES Pattern_XSLT TemplateParamList
    TemplateSequenceType EnclosedExpr
    { $$ = GrammarBuilders::newTemplate(args, 0, $5, $6, $8, $7, $3, @1); }
  ;

TemplateSequenceType:
    %empty { $$ = 0; }
  | TOK_AS SequenceType { $$ = $2; }
  ;

TemplateParamList:
    TOK_LPAR TOK_RPAR { $$ = 0; }
  | TOK_LPAR ParamList TOK_RPAR { $$ = $2; }
  ;

/* A matching template without a mode clause is in the default mode. */
TemplateDeclModesSection:
    %empty
    {
      XQUserFunction::Mode *mode = GrammarBuilders::newMode(args, XQUserFunction::Mode::DEFAULT_MODE, 0, @$);
      $$ = GrammarBuilders::vectorOf(args->newVector<XQUserFunction::ModeList>(), mode);
    }
  | TOK_MODE TemplateDeclModes { $$ = $2; }
  ;

TemplateDeclModes:
    TemplateDeclMode { $$ = GrammarBuilders::vectorOf(args->newVector<XQUserFunction::ModeList>(), $1); }
  | TemplateDeclModes TOK_COMMA TemplateDeclMode
    {
      $1->push_back($3);
      $$ = $1;
    }
  ;

TemplateDeclMode:
    TOK_QNAME { $$ = GrammarBuilders::newMode(args, XQUserFunction::Mode::NAMED_MODE, $1, @1); }
  | TOK_HASH_DEFAULT { $$ = GrammarBuilders::newMode(args, XQUserFunction::Mode::DEFAULT_MODE, 0, @1); }
  | TOK_HASH_ALL { $$ = GrammarBuilders::newMode(args, XQUserFunction::Mode::ALL_MODES, 0, @1); }
  ;

CallTemplateExpr:
    TOK_CALL TOK_TEMPLATE QNameValue
    { $$ = GrammarBuilders::newAt<XQCallTemplate>(args, @1, $3, static_cast<TemplateArguments *>(0)); }
  | TOK_CALL TOK_TEMPLATE QNameValue TOK_WITH TOK_LPAR TemplateArgumentList TOK_RPAR
    { $$ = GrammarBuilders::newAt<XQCallTemplate>(args, @1, $3, $6); }
  ;

ApplyTemplatesExpr:
    TOK_APPLY TOK_TEMPLATES ExprSingle
    {
      $$ = GrammarBuilders::newAt<XQApplyTemplates>(args, @1, $3, static_cast<TemplateArguments *>(0),
                                                     static_cast<XQUserFunction::Mode *>(0));
    }
  | TOK_APPLY TOK_TEMPLATES ExprSingle TOK_WITH TOK_LPAR TemplateArgumentList TOK_RPAR
    {
      $$ = GrammarBuilders::newAt<XQApplyTemplates>(args, @1, $3, $6, static_cast<XQUserFunction::Mode *>(0));
    }
  | TOK_APPLY TOK_TEMPLATES ExprSingle TOK_MODE ApplyTemplatesMode
    { $$ = GrammarBuilders::newAt<XQApplyTemplates>(args, @1, $3, static_cast<TemplateArguments *>(0), $5); }
  | TOK_APPLY TOK_TEMPLATES ExprSingle TOK_MODE ApplyTemplatesMode TOK_WITH TOK_LPAR TemplateArgumentList TOK_RPAR
    { $$ = GrammarBuilders::newAt<XQApplyTemplates>(args, @1, $3, $8, $5); }
  ;

ApplyTemplatesMode:
    QNameValue { $$ = GrammarBuilders::newMode(args, XQUserFunction::Mode::NAMED_MODE, $1, @1); }
  | TOK_HASH_DEFAULT { $$ = GrammarBuilders::newMode(args, XQUserFunction::Mode::DEFAULT_MODE, 0, @1); }
  | TOK_HASH_CURRENT { $$ = GrammarBuilders::newMode(args, XQUserFunction::Mode::CURRENT_MODE, 0, @1); }
  ;

TemplateArgumentList:
    TemplateArgument { $$ = GrammarBuilders::vectorOf(args->newVector<TemplateArguments>(), $1); }
  | TemplateArgumentList TOK_COMMA TemplateArgument
    {
      $1->push_back($3);
      $$ = $1;
    }
  ;

/* The value is converted by the declared type (item()* without "as") as a
   function argument would be. The conversion reads the type's namespace, so
   the type is resolved first, by the prolog's bindings. */
TemplateArgument:
    TOK_DOLLAR VarName TypeDeclaration TOK_COLON_EQUALS ExprSingle
    {
      $3->staticResolution(args->context_);
      ASTNode *value = $3->convertFunctionArg($5, args->context_, false, $3);
      $$ = GrammarBuilders::newAt<XQTemplateArgument>(args, @1, $2, value);
    }
  ;

FunctionRef:
    LiteralFunctionRef
  | InlineFunction
  ;

/* An arity too large for 32 bits is a static error at the literal. */
LiteralFunctionRef:
    FunctionName TOK_HASH TOK_INTEGER_NUMBER
    {
      unsigned int arity;
      if(!GrammarBuilders::readArity(args, @3, $3, arity)) YYABORT;
      $$ = GrammarBuilders::newAt<XQFunctionRef>(args, @1, $1, arity);
    }
  ;

/* The anonymous function is neither global nor updating, and belongs to
   its node, not to the query's functions. */
InlineFunction:
    TOK_FUNCTION_EXT FunctionParamList TypeDeclaration EnclosedExpr
    {
      XQUserFunction *function = GrammarBuilders::newAt<XQUserFunction>(args, @1, static_cast<const XMLCh *>(0),
                                                                         $2, $4, $3, false, false);
      $$ = GrammarBuilders::newAt<XQInlineFunction>(args, @1, function);
    }
  ;

/* The node is located at the opening parenthesis; no arguments are an
   empty vector. */
DereferencedFunctionCall:
    FilterExpr TOK_LPAR TOK_RPAR
    {
      if(!GrammarBuilders::extensionsAllowed(args, "DereferencedFunctionCall", @1)) YYABORT;
      $$ = GrammarBuilders::newAt<XQFunctionDeref>(args, @2, $1, args->newVector<VectorOfASTNode>());
    }
  | FilterExpr TOK_LPAR FunctionCallArgumentList TOK_RPAR
    {
      if(!GrammarBuilders::extensionsAllowed(args, "DereferencedFunctionCall", @1)) YYABORT;
      $$ = GrammarBuilders::newAt<XQFunctionDeref>(args, @2, $1, $3);
    }
  ;

FunctionType:
    TOK_FUNCTION_EXT TOK_LPAR TOK_RPAR
    { $$ = new(MEMMGR) SequenceType::ItemType(SequenceType::ItemType::FUNCTION_TEST); }
  | TOK_FUNCTION_EXT TOK_LPAR TOK_RPAR TOK_AS SequenceType
    {
      SequenceType::VectorOfSequenceTypes *none = args->newVector<SequenceType::VectorOfSequenceTypes>();
      $$ = new(MEMMGR) SequenceType::ItemType(none, $5);
    }
  | TOK_FUNCTION_EXT TOK_LPAR FunctionTypeArguments TOK_RPAR TOK_AS SequenceType
    { $$ = new(MEMMGR) SequenceType::ItemType($3, $6); }
  ;

FunctionTypeArguments:
    SequenceType { $$ = GrammarBuilders::vectorOf(args->newVector<SequenceType::VectorOfSequenceTypes>(), $1); }
  | FunctionTypeArguments TOK_COMMA SequenceType
    {
      $1->push_back($3);
      $$ = $1;
    }
  ;

ParenthesizedItemType:
    TOK_LPAR ItemType TOK_RPAR { $$ = $2; }
  ;

/* A variable, option, pragma or template name may be any QName or any of
   these keywords; a function name may not be one of the 14 here. */
QNameValue:
    FunctionName
  | TOK_ATTRIBUTE
  | TOK_COMMENT
  | TOK_DOCUMENT_NODE
  | TOK_ELEMENT
  | TOK_ITEM
  | TOK_IF
  | TOK_NODE
  | TOK_PROCESSING_INSTRUCTION
  | TOK_SCHEMA_ATTRIBUTE
  | TOK_SCHEMA_ELEMENT
  | TOK_TEXT
  | TOK_TYPESWITCH
  | TOK_EMPTY_SEQUENCE
  | TOK_FUNCTION_EXT
  ;

FunctionName:
    TOK_QNAME
  | TOK_BOUNDARY_SPACE
  | TOK_FT_OPTION
  | TOK_BASE_URI
  | TOK_LAX
  | TOK_STRICT
  | TOK_IDIV
  | TOK_CHILD
  | TOK_DESCENDANT
  | TOK_SELF
  | TOK_DESCENDANT_OR_SELF
  | TOK_FOLLOWING_SIBLING
  | TOK_FOLLOWING
  | TOK_PARENT
  | TOK_ANCESTOR
  | TOK_PRECEDING_SIBLING
  | TOK_PRECEDING
  | TOK_ANCESTOR_OR_SELF
  | TOK_DOCUMENT
  | TOK_NOT
  | TOK_SENSITIVE
  | TOK_INSENSITIVE
  | TOK_DIACRITICS
  | TOK_WITHOUT
  | TOK_STEMMING
  | TOK_THESAURUS
  | TOK_STOP
  | TOK_WILDCARDS
  | TOK_ENTIRE
  | TOK_CONTENT
  | TOK_WORD
  | TOK_TYPE
  | TOK_START
  | TOK_END
  | TOK_MOST
  | TOK_SKIP
  | TOK_COPY
  | TOK_VALUE
  | TOK_EQ
  | TOK_NE
  | TOK_LT
  | TOK_LE
  | TOK_GT
  | TOK_GE
  | TOK_AT
  | TOK_VARIABLE
  | TOK_RETURN
  | TOK_FOR
  | TOK_IN
  | TOK_LET
  | TOK_WHERE
  | TOK_BY
  | TOK_ORDER
  | TOK_STABLE
  | TOK_ASCENDING
  | TOK_DESCENDING
  | TOK_EMPTY
  | TOK_GREATEST
  | TOK_LEAST
  | TOK_COLLATION
  | TOK_SOME
  | TOK_EVERY
  | TOK_SATISFIES
  | TOK_CASE
  | TOK_AS
  | TOK_THEN
  | TOK_ELSE
  | TOK_OR
  | TOK_AND
  | TOK_INSTANCE
  | TOK_OF
  | TOK_CASTABLE
  | TOK_TO
  | TOK_DIV
  | TOK_MOD
  | TOK_UNION
  | TOK_INTERSECT
  | TOK_EXCEPT
  | TOK_VALIDATE
  | TOK_CAST
  | TOK_TREAT
  | TOK_IS
  | TOK_PRESERVE
  | TOK_STRIP
  | TOK_NAMESPACE
  | TOK_EXTERNAL
  | TOK_ENCODING
  | TOK_NO_PRESERVE
  | TOK_INHERIT
  | TOK_NO_INHERIT
  | TOK_DECLARE
  | TOK_CONSTRUCTION
  | TOK_ORDERING
  | TOK_DEFAULT
  | TOK_COPY_NAMESPACES
  | TOK_OPTION
  | TOK_VERSION
  | TOK_IMPORT
  | TOK_SCHEMA
  | TOK_FUNCTION
  | TOK_SCORE
  | TOK_FTCONTAINS
  | TOK_WEIGHT
  | TOK_WINDOW
  | TOK_DISTANCE
  | TOK_OCCURS
  | TOK_TIMES
  | TOK_SAME
  | TOK_DIFFERENT
  | TOK_LOWERCASE
  | TOK_UPPERCASE
  | TOK_RELATIONSHIP
  | TOK_LEVELS
  | TOK_LANGUAGE
  | TOK_ANY
  | TOK_ALL
  | TOK_PHRASE
  | TOK_EXACTLY
  | TOK_FROM
  | TOK_WORDS
  | TOK_SENTENCES
  | TOK_PARAGRAPHS
  | TOK_SENTENCE
  | TOK_PARAGRAPH
  | TOK_REPLACE
  | TOK_MODIFY
  | TOK_FIRST
  | TOK_INSERT
  | TOK_BEFORE
  | TOK_AFTER
  | TOK_REVALIDATION
  | TOK_WITH
  | TOK_NODES
  | TOK_RENAME
  | TOK_LAST
  | TOK_DELETE
  | TOK_INTO
  | TOK_UPDATING
  | TOK_ORDERED
  | TOK_UNORDERED
  | TOK_ID
  | TOK_KEY
  | TOK_TEMPLATE
  | TOK_MATCHES
  | TOK_NAME
  | TOK_CALL
  | TOK_APPLY
  | TOK_TEMPLATES
  | TOK_MODE
  ;
