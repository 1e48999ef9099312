/* Placeholders for the entry symbols of grammar parts not written yet:
   each owner deletes its rows (and their %type lines) as it writes the
   real rules. A placeholder matches only a stylesheet token of its own,
   which query text never holds, so none of them changes what query text
   parses to or adds a conflict. */

%type <nodeValue> Constructor
%type <ftSelection> FTSelection
%type <nodeValue> FTIgnoreOption
%type <ftOption> FTMatchOption
%type <nodeValue> InsertExpr DeleteExpr RenameExpr ReplaceExpr TransformExpr
%type <nodeValue> CallTemplateExpr ApplyTemplatesExpr FunctionRef DereferencedFunctionCall
%type <functDecl> TemplateDecl
%type <stringValue> QNameValue FunctionName
%type <itemType> FunctionType ParenthesizedItemType

%%

/* Node constructors. */
Constructor: TOK_XSLT_COMMENT { YYABORT; } ;
OptionalWhitespace: %empty | TOK_WHITESPACE ;

/* Full text. */
FTSelection: TOK_XSLT_PI { YYABORT; } ;
FTIgnoreOption: TOK_XSLT_DOCUMENT { YYABORT; } ;
FTMatchOption: TOK_XSLT_ATTRIBUTE { YYABORT; } ;

/* Update expressions. */
InsertExpr: TOK_XSLT_NAMESPACE { YYABORT; } ;
DeleteExpr: TOK_XSLT_ELEMENT { YYABORT; } ;
RenameExpr: TOK_XSLT_ANALYZE_STRING { YYABORT; } ;
ReplaceExpr: TOK_XSLT_MATCHING_SUBSTRING { YYABORT; } ;
TransformExpr: TOK_XSLT_NON_MATCHING_SUBSTRING { YYABORT; } ;

/* Templates, function items and keyword names. */
CallTemplateExpr: TOK_XSLT_COPY_OF { YYABORT; } ;
ApplyTemplatesExpr: TOK_XSLT_COPY { YYABORT; } ;
FunctionRef: TOK_XSLT_FOR_EACH { YYABORT; } ;
DereferencedFunctionCall: TOK_XSLT_OUTPUT { YYABORT; } ;
TemplateDecl: TOK_XSLT_IMPORT_SCHEMA { YYABORT; } ;
FunctionType: TOK_XSLT_VERSION { YYABORT; } ;
ParenthesizedItemType: TOK_XSLT_MODE { YYABORT; } ;
QNameValue: FunctionName ;
FunctionName: TOK_QNAME ;
