/* The head of the query grammar: the parser's settings, the start rule
   and the language selector's branches. The token declarations come
   first in the assembled grammar, made from lexer/TokenTable.hpp, so
   that the symbol numbers are the raw numbers less 255. */

%code requires {
#include "parser/ParserArgs.hpp"

#define VQG_STYPE yystype
#define VQG_STYPE_IS_TRIVIAL 1
#define VQG_STYPE_IS_DECLARED 1
#define VQG_LTYPE yyltype
#define VQG_LTYPE_IS_TRIVIAL 1
#define VQG_LTYPE_IS_DECLARED 1
}

%code top {
/* The generator presets the look-ahead location with its own four
   fields; the rest are zero, and the initial action sets them all. */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "parser/QueryGrammar.hpp"
}

%code {
#include "context/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

/* Parses to a depth of 200 use the storage inside the call. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
/* Grown stacks and a grown message buffer come from the context's memory
   manager: an error thrown out of the parse leaves them to it instead of
   leaking them. */
#define YYMALLOC(size) (args->getMemoryManager()->allocate(size))
#define YYFREE(block) (args->getMemoryManager()->deallocate(block))

/* A rule's location runs from its first symbol's start to its last
   symbol's end; an empty rule's is the end of the symbol before it. */
#define YYLLOC_DEFAULT(Current, Rhs, N)                                       \
  do {                                                                        \
    if(N) {                                                                   \
      (Current).first_line = YYRHSLOC(Rhs, 1).first_line;                     \
      (Current).first_column = YYRHSLOC(Rhs, 1).first_column;                 \
      (Current).first_offset = YYRHSLOC(Rhs, 1).first_offset;                 \
      (Current).last_line = YYRHSLOC(Rhs, N).last_line;                       \
      (Current).last_column = YYRHSLOC(Rhs, N).last_column;                   \
      (Current).last_offset = YYRHSLOC(Rhs, N).last_offset;                   \
    } else {                                                                  \
      (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, 0).last_line; \
      (Current).first_column = (Current).last_column = YYRHSLOC(Rhs, 0).last_column; \
      (Current).first_offset = (Current).last_offset = YYRHSLOC(Rhs, 0).last_offset; \
    }                                                                         \
  } while(0)

/* The actions' shorthands: the context's memory manager, a location
   stamp, and the report of an error of the table, named by its row, at a
   location; it ends the parse when the lexer does not throw. */
#define MEMMGR (args->getMemoryManager())
#define LOCATION(object, location) (args->setLocation((object), (location)))
#define REPORT_ERROR(location, Id)                                            \
  do {                                                                        \
    args->lexer_->error((location), VintrelError::Id, VINTREL_SITE);          \
    YYABORT;                                                                  \
  } while(0)
/* The XQuery-only check of a construct. */
#define XQUERY_ONLY(construct, location)                                      \
  do {                                                                        \
    if(!args->lexer_->isXQuery()) {                                           \
      args->lexer_->error(args->lexer_->getLanguage(), (construct),           \
                          (location).first_line, (location).first_column);    \
      YYABORT;                                                                \
    }                                                                         \
  } while(0)

static int yylex(yystype *value, yyltype *location, ParserArgs *args)
{
  return args->lexer_->yylex(value, location);
}

static void yyerror(yyltype *, ParserArgs *args, const char *message)
{
  args->lexer_->error(message);
}

int QueryGrammar::parse(ParserArgs *args)
{
  return yyparse(args);
}
}

%define api.prefix {vqg_}
%define api.pure full
%define parse.error verbose
%locations
%parse-param {ParserArgs *args}
%lex-param {ParserArgs *args}

%initial-action {
  @$.first_line = @$.last_line = 1;
  @$.first_column = @$.last_column = 0;
  @$.first_offset = @$.last_offset = 0;
}

%token TOK_END_OF_FILE 0 "<end of file>"

/* The text of the literal, keyword and name tokens, so that a keyword can
   serve as a name. */
%type <stringValue> TOK_INTEGER_NUMBER TOK_DECIMAL_NUMBER TOK_DOUBLE_NUMBER TOK_ATTRIBUTE
%type <stringValue> TOK_COMMENT TOK_DOCUMENT_NODE TOK_NODE TOK_PROCESSING_INSTRUCTION
%type <stringValue> TOK_SCHEMA_ATTRIBUTE TOK_SCHEMA_ELEMENT TOK_TEXT TOK_EMPTY_SEQUENCE
%type <stringValue> TOK_BOUNDARY_SPACE TOK_FT_OPTION TOK_BASE_URI TOK_LAX TOK_STRICT TOK_IDIV
%type <stringValue> TOK_CHILD TOK_DESCENDANT TOK_SELF TOK_DESCENDANT_OR_SELF TOK_FOLLOWING_SIBLING
%type <stringValue> TOK_FOLLOWING TOK_PARENT TOK_ANCESTOR TOK_PRECEDING_SIBLING TOK_PRECEDING
%type <stringValue> TOK_ANCESTOR_OR_SELF TOK_DOCUMENT TOK_NOT TOK_SENSITIVE TOK_INSENSITIVE
%type <stringValue> TOK_DIACRITICS TOK_WITHOUT TOK_WITHOUT_C TOK_STEMMING TOK_THESAURUS TOK_STOP
%type <stringValue> TOK_WILDCARDS TOK_ENTIRE TOK_CONTENT TOK_WORD TOK_TYPE TOK_START TOK_END
%type <stringValue> TOK_MOST TOK_SKIP TOK_COPY TOK_VALUE TOK_WHITESPACE TOK_PI_CONTENT
%type <stringValue> TOK_XML_COMMENT_CONTENT TOK_EQ TOK_NE TOK_LT TOK_LE TOK_GT TOK_GE TOK_AT
%type <stringValue> TOK_QUOT_ATTR_CONTENT TOK_APOS_ATTR_CONTENT TOK_WHITESPACE_ELEMENT_CONTENT
%type <stringValue> TOK_ELEMENT_CONTENT TOK_AT_LM TOK_ORDERED TOK_UNORDERED TOK_QNAME
%type <stringValue> TOK_XMLNS_QNAME TOK_CONSTR_QNAME TOK_STRING_LITERAL TOK_VARIABLE
%type <stringValue> TOK_NCNAME_COLON_STAR TOK_STAR_COLON_NCNAME TOK_PI_TARGET TOK_PRAGMA_CONTENT
%type <stringValue> TOK_RETURN TOK_FOR TOK_IN TOK_LET TOK_WHERE TOK_BY TOK_ORDER TOK_STABLE
%type <stringValue> TOK_ASCENDING TOK_DESCENDING TOK_EMPTY TOK_GREATEST TOK_LEAST TOK_COLLATION
%type <stringValue> TOK_SOME TOK_EVERY TOK_SATISFIES TOK_TYPESWITCH TOK_CASE TOK_CASE_S TOK_AS
%type <stringValue> TOK_IF TOK_THEN TOK_ELSE TOK_OR TOK_AND TOK_INSTANCE TOK_OF TOK_CASTABLE TOK_TO
%type <stringValue> TOK_DIV TOK_MOD TOK_UNION TOK_INTERSECT TOK_EXCEPT TOK_VALIDATE TOK_CAST
%type <stringValue> TOK_TREAT TOK_IS TOK_PRESERVE TOK_STRIP TOK_NAMESPACE TOK_ITEM TOK_EXTERNAL
%type <stringValue> TOK_ENCODING TOK_NO_PRESERVE TOK_INHERIT TOK_NO_INHERIT TOK_DECLARE
%type <stringValue> TOK_CONSTRUCTION TOK_ORDERING TOK_DEFAULT TOK_COPY_NAMESPACES TOK_OPTION
%type <stringValue> TOK_XQUERY TOK_VERSION TOK_IMPORT TOK_SCHEMA TOK_MODULE TOK_ELEMENT TOK_FUNCTION
%type <stringValue> TOK_FUNCTION_EXT TOK_SCORE TOK_FTCONTAINS TOK_WEIGHT TOK_WINDOW TOK_DISTANCE
%type <stringValue> TOK_OCCURS TOK_TIMES TOK_SAME TOK_DIFFERENT TOK_LOWERCASE TOK_UPPERCASE
%type <stringValue> TOK_RELATIONSHIP TOK_LEVELS TOK_LANGUAGE TOK_ANY TOK_ALL TOK_PHRASE TOK_EXACTLY
%type <stringValue> TOK_FROM TOK_WORDS TOK_SENTENCES TOK_PARAGRAPHS TOK_SENTENCE TOK_PARAGRAPH
%type <stringValue> TOK_REPLACE TOK_MODIFY TOK_FIRST TOK_INSERT TOK_BEFORE TOK_AFTER
%type <stringValue> TOK_REVALIDATION TOK_WITH TOK_WITH_FT TOK_NODES TOK_RENAME TOK_LAST TOK_DELETE
%type <stringValue> TOK_INTO TOK_UPDATING TOK_ID TOK_KEY TOK_TEMPLATE TOK_MATCHES TOK_NAME TOK_CALL
%type <stringValue> TOK_APPLY TOK_TEMPLATES TOK_MODE TOK_XML TOK_HTML TOK_XHTML

/* Every conflict of the grammar is meant to shift: a lone "/" takes a
   following token that can begin a step as that step; a kind-test keyword
   before "(" begins the test; "call template" and "apply templates" take
   their optional "with" and "mode" parts; an item type takes a following
   occurrence indicator; a function type takes its "as"; an xsl:variable
   takes the content that follows it into its scope. */
%expect 90
%expect-rr 0

%%

SelectLanguage:
    TOK_LANG_XPATH2 QueryBody
  | TOK_LANG_XQUERY Module_XQ
  | TOK_LANG_XQUERY_FULLTEXT Module_XQF
  | TOK_LANG_XQUERY_UPDATE Module_XQU
  | TOK_LANG_XQUERY_FULLTEXT_UPDATE Module
  | TOK_LANG_XSLT2 Start_XSLT
  ;
