/* Modules and the prolog: the four module grammars that the language
   selectors choose, the version and module declarations, the setters,
   namespace declarations, options, imports, global variables and function
   declarations, and the query body. The actions change the context and
   register declarations with the query; the declaration bits of the
   argument record enforce the prolog's order and its at-most-once rules. */

%code {
#include "ast/XQGlobalVariable.hpp"
#include "ast/VintrelFunction.hpp"
#include "simple-api/XQQuery.hpp"
#include "update/UApplyUpdates.hpp"

/* The bits of the declaration set. */
enum PrologBit {
  BIT_ORDERING_MODE = 0,
  BIT_BOUNDARY_SPACE = 1,
  BIT_DEFAULT_COLLATION = 2,
  BIT_BASE_URI = 3,
  BIT_CONSTRUCTION = 4,
  BIT_EMPTY_ORDER = 5,
  BIT_COPY_NAMESPACES = 6,
  BIT_DEFAULT_ELEMENT_NAMESPACE = 7,
  BIT_DEFAULT_FUNCTION_NAMESPACE = 8,
  /* A variable, function, template, option or full-text option
     declaration has been seen. */
  BIT_BODY_DECLARATION = 9,
  BIT_REVALIDATION = 10
};

/* Sets the bit of a declaration kind; false (after the report) when a
   declaration of that kind came before. */
static bool declareOnce(ParserArgs *args, PrologBit bit, const yyltype &location, VintrelError error)
{
  if(args->seenDeclarations_->get(bit)) {
    args->lexer_->error(location, error, VINTREL_SITE);
    return false;
  }
  args->seenDeclarations_->set(bit);
  return true;
}
#define DECLARE_ONCE(bit, location, Id)                                        \
  do {                                                                         \
    if(!declareOnce(args, (bit), (location), VintrelError::Id)) YYABORT;       \
  } while(0)

/* A setter, import or namespace declaration must come before every
   variable, function and option declaration. */
#define BEFORE_BODY_DECLARATIONS(location, Id)                                 \
  do {                                                                         \
    if(args->seenDeclarations_->get(BIT_BODY_DECLARATION))                     \
      REPORT_ERROR((location), Id);                                            \
  } while(0)

/* A variable, function, template, option or full-text option
   declaration: setters, imports and namespace declarations may no longer
   follow. A function or template goes to the query's functions. */
static void bodyDeclaration(ParserArgs *args)
{
  args->seenDeclarations_->set(BIT_BODY_DECLARATION);
}
static void addFunctionDecl(ParserArgs *args, XQUserFunction *function)
{
  bodyDeclaration(args);
  args->query_->addFunction(function);
}

/* Declares a prefix of this prolog (at most once) and binds it. */
static bool declarePrefix(ParserArgs *args, const XMLCh *prefix, const XMLCh *uri, const yyltype &location)
{
  if(args->declaredPrefixes_->containsKey(prefix)) {
    args->lexer_->error(location, VintrelError::PrefixDeclaredTwice, VINTREL_SITE);
    return false;
  }
  args->declaredPrefixes_->put(const_cast<XMLCh *>(prefix), nullptr);
  args->context_->setNamespaceBinding(prefix, uri);
  return true;
}
#define DECLARE_PREFIX(prefix, uri, location)                                  \
  do {                                                                         \
    if(!declarePrefix(args, (prefix), (uri), (location))) YYABORT;             \
  } while(0)

/* The EncName production of XML: an ASCII letter, then letters, digits,
   ".", "_" and "-". */
static bool isEncName(const XMLCh *name)
{
  auto letter = [](XMLCh c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if(!letter(*name)) return false;
  for(++name; *name != 0; ++name) {
    XMLCh c = *name;
    if(!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'_' && c != u'-') return false;
  }
  return true;
}

/* The engine's own options, in the extension-function namespace. */
static bool engineOption(ParserArgs *args, const XMLCh *localName, const XMLCh *value, const yyltype &nameAt,
                         const yyltype &valueAt)
{
  static const struct {
    const XMLCh *name;
    VintrelError badValue;
  } options[] = {
    {u"projection", VintrelError::ProjectionOptionValue},
    {u"psvi", VintrelError::PsviOptionValue},
    {u"lint", VintrelError::LintOptionValue},
  };
  for(unsigned int i = 0; i < sizeof(options) / sizeof(options[0]); ++i) {
    if(!XPath2Utils::equals(localName, options[i].name)) continue;
    bool on;
    if(XPath2Utils::equals(value, u"true")) on = true;
    else if(XPath2Utils::equals(value, u"false")) on = false;
    else {
      args->lexer_->error(valueAt, options[i].badValue, VINTREL_SITE);
      return false;
    }
    if(i == 0) args->context_->setProjection(on);
    else if(i == 1) args->context_->getDocumentCache()->setDoPSVI(on);
    else args->context_->setDoLintWarnings(on);
    return true;
  }
  args->lexer_->error(nameAt, VintrelError::EngineOptionUnknown, VINTREL_SITE);
  return false;
}

/* A declared function of the prolog, located at its "declare". */
static XQUserFunction *functionDecl(ParserArgs *args, const XMLCh *name, XQUserFunction::ArgumentSpecs *params,
                                    ASTNode *body, SequenceType *returnType, bool updating,
                                    const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(new(mm) XQUserFunction(name, params, body, returnType, updating, true, mm), location);
}
}

%type <flagValue> PreserveMode InheritMode FunctionDeclUpdating
%type <stringList> ResourceLocations ResourceLocationList
%type <stringValue> SchemaPrefix
%type <nodeValue> VarDeclValue EnclosedExpr
%type <functDecl> FunctionDecl FunctionDecl_XQ
%type <argSpecList> FunctionParamList ParamList
%type <argSpec> Param

%%

Module_XQ:
    VersionDecl MainModule_XQ
  | VersionDecl LibraryModule_XQ
  | MainModule_XQ
  | LibraryModule_XQ
  ;

MainModule_XQ:
    Prolog_XQ QueryBody
  ;

LibraryModule_XQ:
    ModuleDecl Prolog_XQ
  ;

Prolog_XQ:
    %empty
  | Prolog_XQ Setter_XQ Separator { BEFORE_BODY_DECLARATIONS(@2, SetterAfterBodyDeclaration); }
  | Prolog_XQ Import Separator { BEFORE_BODY_DECLARATIONS(@2, ImportAfterBodyDeclaration); }
  | Prolog_XQ NamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, NamespaceDeclarationAfterBodyDeclaration); }
  | Prolog_XQ DefaultNamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, DefaultNamespaceDeclarationAfterBodyDeclaration); }
  | Prolog_XQ VarDecl Separator { bodyDeclaration(args); }
  | Prolog_XQ FunctionDecl_XQ Separator { addFunctionDecl(args, $2); }
  | Prolog_XQ TemplateDecl Separator { addFunctionDecl(args, $2); }
  | Prolog_XQ OptionDecl Separator { bodyDeclaration(args); }
  ;

Setter_XQ:
    BoundarySpaceDecl
  | DefaultCollationDecl
  | BaseURIDecl
  | ConstructionDecl
  | OrderingModeDecl
  | EmptyOrderDecl
  | CopyNamespacesDecl
  ;

FunctionDecl_XQ:
    TOK_DECLARE FunctionKeyword FunctionName FunctionParamList EnclosedExpr
    { $$ = functionDecl(args, $3, $4, $5, nullptr, false, @1); }
  | TOK_DECLARE FunctionKeyword FunctionName FunctionParamList TOK_AS SequenceType EnclosedExpr
    { $$ = functionDecl(args, $3, $4, $7, $6, false, @1); }
  | TOK_DECLARE FunctionKeyword FunctionName FunctionParamList TOK_EXTERNAL
    { $$ = functionDecl(args, $3, $4, nullptr, nullptr, false, @1); }
  | TOK_DECLARE FunctionKeyword FunctionName FunctionParamList TOK_AS SequenceType TOK_EXTERNAL
    { $$ = functionDecl(args, $3, $4, nullptr, $6, false, @1); }
  ;

FunctionKeyword:
    TOK_FUNCTION
  | TOK_FUNCTION_EXT
  ;

Module_XQF:
    VersionDecl MainModule_XQF
  | VersionDecl LibraryModule_XQF
  | MainModule_XQF
  | LibraryModule_XQF
  ;

MainModule_XQF:
    Prolog_XQF QueryBody
  ;

LibraryModule_XQF:
    ModuleDecl Prolog_XQF
  ;

Prolog_XQF:
    %empty
  | Prolog_XQF Setter_XQ Separator { BEFORE_BODY_DECLARATIONS(@2, SetterAfterBodyDeclaration); }
  | Prolog_XQF Import Separator { BEFORE_BODY_DECLARATIONS(@2, ImportAfterBodyDeclaration); }
  | Prolog_XQF NamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, NamespaceDeclarationAfterBodyDeclaration); }
  | Prolog_XQF DefaultNamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, DefaultNamespaceDeclarationAfterBodyDeclaration); }
  | Prolog_XQF VarDecl Separator { bodyDeclaration(args); }
  | Prolog_XQF FunctionDecl_XQ Separator { addFunctionDecl(args, $2); }
  | Prolog_XQF TemplateDecl Separator { addFunctionDecl(args, $2); }
  | Prolog_XQF OptionDecl Separator { bodyDeclaration(args); }
  | Prolog_XQF FTOptionDecl Separator { bodyDeclaration(args); }
  ;

Module_XQU:
    VersionDecl MainModule_XQU
  | VersionDecl LibraryModule_XQU
  | MainModule_XQU
  | LibraryModule_XQU
  ;

MainModule_XQU:
    Prolog_XQU QueryBody
  ;

LibraryModule_XQU:
    ModuleDecl Prolog_XQU
  ;

Prolog_XQU:
    %empty
  | Prolog_XQU Setter Separator { BEFORE_BODY_DECLARATIONS(@2, SetterAfterBodyDeclaration); }
  | Prolog_XQU Import Separator { BEFORE_BODY_DECLARATIONS(@2, ImportAfterBodyDeclaration); }
  | Prolog_XQU NamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, NamespaceDeclarationAfterBodyDeclaration); }
  | Prolog_XQU DefaultNamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, DefaultNamespaceDeclarationAfterBodyDeclaration); }
  | Prolog_XQU VarDecl Separator { bodyDeclaration(args); }
  | Prolog_XQU FunctionDecl Separator { addFunctionDecl(args, $2); }
  | Prolog_XQU TemplateDecl Separator { addFunctionDecl(args, $2); }
  | Prolog_XQU OptionDecl Separator { bodyDeclaration(args); }
  ;

Module:
    VersionDecl MainModule
  | VersionDecl LibraryModule
  | MainModule
  | LibraryModule
  ;

VersionDecl:
    TOK_XQUERY TOK_VERSION TOK_STRING_LITERAL Separator
    {
      if(!XPath2Utils::equals($3, u"1.0"))
        REPORT_ERROR(@2, VersionNotSupported);
    }
  | TOK_XQUERY TOK_VERSION TOK_STRING_LITERAL TOK_ENCODING TOK_STRING_LITERAL Separator
    {
      if(!XPath2Utils::equals($3, u"1.0"))
        REPORT_ERROR(@2, VersionNotSupported);
      if(!isEncName($5))
        REPORT_ERROR(@5, EncodingNotEncName);
    }
  ;

MainModule:
    Prolog QueryBody
  ;

LibraryModule:
    ModuleDecl Prolog
  ;

ModuleDecl:
    TOK_MODULE TOK_NAMESPACE NCName TOK_EQUALS URILiteral Separator
    {
      if(*$5 == 0)
        REPORT_ERROR(@5, ModuleNamespaceEmpty);
      args->query_->setIsLibraryModule(true);
      args->query_->setModuleTargetNamespace($5);
      DECLARE_PREFIX($3, $5, @3);
    }
  ;

Prolog:
    %empty
  | Prolog Setter Separator { BEFORE_BODY_DECLARATIONS(@2, SetterAfterBodyDeclaration); }
  | Prolog Import Separator { BEFORE_BODY_DECLARATIONS(@2, ImportAfterBodyDeclaration); }
  | Prolog NamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, NamespaceDeclarationAfterBodyDeclaration); }
  | Prolog DefaultNamespaceDecl Separator { BEFORE_BODY_DECLARATIONS(@2, DefaultNamespaceDeclarationAfterBodyDeclaration); }
  | Prolog VarDecl Separator { bodyDeclaration(args); }
  | Prolog FunctionDecl Separator { addFunctionDecl(args, $2); }
  | Prolog TemplateDecl Separator { addFunctionDecl(args, $2); }
  | Prolog OptionDecl Separator { bodyDeclaration(args); }
  | Prolog FTOptionDecl Separator { bodyDeclaration(args); }
  ;

Setter:
    BoundarySpaceDecl
  | DefaultCollationDecl
  | BaseURIDecl
  | ConstructionDecl
  | OrderingModeDecl
  | EmptyOrderDecl
  | RevalidationDecl
  | CopyNamespacesDecl
  ;

Import:
    SchemaImport
  | ModuleImport
  ;

Separator:
    TOK_SEMICOLON
  ;

NamespaceDecl:
    TOK_DECLARE TOK_NAMESPACE NCName TOK_EQUALS URILiteral { DECLARE_PREFIX($3, $5, @3); }
  ;

BoundarySpaceDecl:
    TOK_DECLARE TOK_BOUNDARY_SPACE TOK_PRESERVE
    {
      DECLARE_ONCE(BIT_BOUNDARY_SPACE, @1, BoundarySpaceDeclaredTwice);
      args->context_->setPreserveBoundarySpace(true);
    }
  | TOK_DECLARE TOK_BOUNDARY_SPACE TOK_STRIP
    {
      DECLARE_ONCE(BIT_BOUNDARY_SPACE, @1, BoundarySpaceDeclaredTwice);
      args->context_->setPreserveBoundarySpace(false);
    }
  ;

DefaultNamespaceDecl:
    TOK_DECLARE TOK_DEFAULT TOK_ELEMENT TOK_NAMESPACE URILiteral
    {
      DECLARE_ONCE(BIT_DEFAULT_ELEMENT_NAMESPACE, @1, DefaultElementNamespaceDeclaredTwice);
      if(XPath2Utils::equals($5, u"http://www.w3.org/XML/1998/namespace"))
        REPORT_ERROR(@5, DefaultElementNamespaceIsXML);
      args->context_->setDefaultElementAndTypeNS($5);
    }
  | TOK_DECLARE TOK_DEFAULT FunctionKeyword TOK_NAMESPACE URILiteral
    {
      DECLARE_ONCE(BIT_DEFAULT_FUNCTION_NAMESPACE, @1, DefaultFunctionNamespaceDeclaredTwice);
      args->context_->setDefaultFuncNS($5);
    }
  ;

OptionDecl:
    TOK_DECLARE TOK_OPTION QNameValue TOK_STRING_LITERAL
    {
      QualifiedName name($3, MEMMGR);
      if(name.getPrefix() == nullptr || *name.getPrefix() == 0)
        REPORT_ERROR(@3, OptionNameWithoutPrefix);
      const XMLCh *uri = nullptr;
      LocationInfo where(args->getQueryFile(), @3.first_line, @3.first_column);
      try {
        uri = args->context_->getUriBoundToPrefix(name.getPrefix(), &where);
      } catch(const NamespaceLookupException &) {
        REPORT_ERROR(@3, OptionPrefixUnbound);
      }
      /* Options of other namespaces are accepted and have no effect. */
      if(XPath2Utils::equals(uri, VintrelFunction::XMLChFunctionURI) &&
         !engineOption(args, name.getName(), $4, @3, @4))
        YYABORT;
    }
  ;

FTOptionDecl:
    TOK_DECLARE TOK_FT_OPTION FTMatchOption
  ;

OrderingModeDecl:
    TOK_DECLARE TOK_ORDERING TOK_ORDERED
    {
      DECLARE_ONCE(BIT_ORDERING_MODE, @1, OrderingModeDeclaredTwice);
      args->context_->setNodeSetOrdering(StaticContext::ORDERING_ORDERED);
    }
  | TOK_DECLARE TOK_ORDERING TOK_UNORDERED
    {
      DECLARE_ONCE(BIT_ORDERING_MODE, @1, OrderingModeDeclaredTwice);
      args->context_->setNodeSetOrdering(StaticContext::ORDERING_UNORDERED);
    }
  ;

EmptyOrderDecl:
    TOK_DECLARE TOK_DEFAULT TOK_ORDER TOK_EMPTY TOK_GREATEST
    {
      DECLARE_ONCE(BIT_EMPTY_ORDER, @1, EmptyOrderDeclaredTwice);
      args->context_->setDefaultFLWOROrderingMode(StaticContext::FLWOR_ORDER_EMPTY_GREATEST);
    }
  | TOK_DECLARE TOK_DEFAULT TOK_ORDER TOK_EMPTY TOK_LEAST
    {
      DECLARE_ONCE(BIT_EMPTY_ORDER, @1, EmptyOrderDeclaredTwice);
      args->context_->setDefaultFLWOROrderingMode(StaticContext::FLWOR_ORDER_EMPTY_LEAST);
    }
  ;

CopyNamespacesDecl:
    TOK_DECLARE TOK_COPY_NAMESPACES PreserveMode TOK_COMMA InheritMode
    {
      DECLARE_ONCE(BIT_COPY_NAMESPACES, @1, CopyNamespacesDeclaredTwice);
      args->context_->setPreserveNamespaces($3);
      args->context_->setInheritNamespaces($5);
    }
  ;

PreserveMode:
    TOK_PRESERVE { $$ = true; }
  | TOK_NO_PRESERVE { $$ = false; }
  ;

InheritMode:
    TOK_INHERIT { $$ = true; }
  | TOK_NO_INHERIT { $$ = false; }
  ;

DefaultCollationDecl:
    TOK_DECLARE TOK_DEFAULT TOK_COLLATION URILiteral
    {
      DECLARE_ONCE(BIT_DEFAULT_COLLATION, @1, DefaultCollationDeclaredTwice);
      LocationInfo where(args->getQueryFile(), @4.first_line, @4.first_column);
      try {
        args->context_->getCollation($4, &where);
      } catch(const ContextException &) {
        REPORT_ERROR(@4, DefaultCollationUnknown);
      }
      args->context_->setDefaultCollation($4);
    }
  ;

BaseURIDecl:
    TOK_DECLARE TOK_BASE_URI URILiteral
    {
      DECLARE_ONCE(BIT_BASE_URI, @1, BaseURIDeclaredTwice);
      args->context_->setBaseURI($3);
    }
  ;

SchemaImport:
    TOK_IMPORT TOK_SCHEMA SchemaPrefix URILiteral ResourceLocations
    {
      if(*$3 == 0) {
        /* The default element namespace form: no duplicate check. */
        args->context_->setDefaultElementAndTypeNS($4);
      } else if(*$4 == 0) {
        REPORT_ERROR(@1, SchemaPrefixWithoutNamespace);
      } else {
        DECLARE_PREFIX($3, $4, @3);
      }
      LocationInfo where(args->getQueryFile(), @1.first_line, @1.first_column);
      args->context_->addSchemaLocation($4, $5, &where);
    }
  | TOK_IMPORT TOK_SCHEMA URILiteral ResourceLocations
    {
      LocationInfo where(args->getQueryFile(), @1.first_line, @1.first_column);
      args->context_->addSchemaLocation($3, $4, &where);
    }
  ;

/* The location hints: none, or "at" and a comma-separated list. A list
   that starts with a comma is refused at the comma, before the import
   runs. */
ResourceLocations:
    %empty { $$ = nullptr; }
  | ResourceLocationList
  | TOK_COMMA { REPORT_ERROR(@1, LocationHintsWithoutAt); }
  ;

ResourceLocationList:
    TOK_AT URILiteral
    {
      $$ = args->newVector<VectorOfStrings>();
      $$->push_back($2);
    }
  | ResourceLocationList TOK_COMMA URILiteral
    {
      $1->push_back($3);
      $$ = $1;
    }
  ;

SchemaPrefix:
    TOK_NAMESPACE NCName TOK_EQUALS { $$ = $2; }
  | TOK_DEFAULT TOK_ELEMENT TOK_NAMESPACE { $$ = u""; }
  ;

ModuleImport:
    TOK_IMPORT TOK_MODULE TOK_NAMESPACE NCName TOK_EQUALS URILiteral ResourceLocations
    {
      if(*$6 == 0) REPORT_ERROR(@6, ModuleImportNamespaceEmpty);
      DECLARE_PREFIX($4, $6, @4);
      LocationInfo where(args->getQueryFile(), @1.first_line, @1.first_column);
      args->query_->importModule($6, $7, args->context_, &where);
    }
  | TOK_IMPORT TOK_MODULE URILiteral ResourceLocations
    {
      if(*$3 == 0) REPORT_ERROR(@3, ModuleImportNamespaceEmpty);
      LocationInfo where(args->getQueryFile(), @1.first_line, @1.first_column);
      args->query_->importModule($3, $4, args->context_, &where);
    }
  ;

VarDecl:
    TOK_DECLARE TOK_VARIABLE TOK_DOLLAR VarName TypeDeclaration VarDeclValue
    {
      XQGlobalVariable *variable = LOCATION(new(MEMMGR) XQGlobalVariable($4, $5, $6, MEMMGR), @1);
      args->query_->addVariable(variable);
    }
  ;

VarDeclValue:
    TOK_COLON_EQUALS ExprSingle { $$ = $2; }
  | TOK_EXTERNAL { $$ = nullptr; }
  ;

ConstructionDecl:
    TOK_DECLARE TOK_CONSTRUCTION TOK_PRESERVE
    {
      DECLARE_ONCE(BIT_CONSTRUCTION, @1, ConstructionDeclaredTwice);
      args->context_->setConstructionMode(StaticContext::CONSTRUCTION_MODE_PRESERVE);
    }
  | TOK_DECLARE TOK_CONSTRUCTION TOK_STRIP
    {
      DECLARE_ONCE(BIT_CONSTRUCTION, @1, ConstructionDeclaredTwice);
      args->context_->setConstructionMode(StaticContext::CONSTRUCTION_MODE_STRIP);
    }
  ;

FunctionDecl:
    TOK_DECLARE FunctionDeclUpdating FunctionKeyword FunctionName FunctionParamList EnclosedExpr
    { $$ = functionDecl(args, $4, $5, LOCATION($6, @6), nullptr, $2, @1); }
  | TOK_DECLARE FunctionDeclUpdating FunctionKeyword FunctionName FunctionParamList TOK_AS SequenceType EnclosedExpr
    { $$ = functionDecl(args, $4, $5, LOCATION($8, @8), $7, $2, @1); }
  | TOK_DECLARE FunctionDeclUpdating FunctionKeyword FunctionName FunctionParamList TOK_EXTERNAL
    { $$ = functionDecl(args, $4, $5, nullptr, nullptr, $2, @1); }
  | TOK_DECLARE FunctionDeclUpdating FunctionKeyword FunctionName FunctionParamList TOK_AS SequenceType TOK_EXTERNAL
    { $$ = functionDecl(args, $4, $5, nullptr, $7, $2, @1); }
  ;

FunctionParamList:
    TOK_LPAR TOK_RPAR { $$ = nullptr; }
  | TOK_LPAR ParamList TOK_RPAR { $$ = $2; }
  ;

FunctionDeclUpdating:
    %empty { $$ = false; }
  | TOK_UPDATING { $$ = true; }
  ;

ParamList:
    ParamList TOK_COMMA Param
    {
      $1->push_back($3);
      $$ = $1;
    }
  | Param
    {
      $$ = args->newVector<XQUserFunction::ArgumentSpecs>();
      $$->push_back($1);
    }
  ;

Param:
    TOK_DOLLAR VarName TypeDeclaration
    { $$ = LOCATION(new(MEMMGR) XQUserFunction::ArgumentSpec($2, $3, MEMMGR), @1); }
  ;

EnclosedExpr:
    TOK_LBRACE Expr TOK_RBRACE { $$ = $2; }
  | TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE { $$ = $2; }
  ;

QueryBody:
    Expr
    {
      ASTNode *body = $1;
      if(args->lexer_->isUpdate()) body = LOCATION(new(MEMMGR) UApplyUpdates($1, MEMMGR), @1);
      args->query_->setQueryBody(body);
    }
  ;

RevalidationDecl:
    TOK_DECLARE TOK_REVALIDATION TOK_STRICT
    {
      DECLARE_ONCE(BIT_REVALIDATION, @1, RevalidationDeclaredTwice);
      args->context_->setRevalidationMode(DocumentCache::VALIDATION_STRICT);
    }
  | TOK_DECLARE TOK_REVALIDATION TOK_LAX
    {
      DECLARE_ONCE(BIT_REVALIDATION, @1, RevalidationDeclaredTwice);
      args->context_->setRevalidationMode(DocumentCache::VALIDATION_LAX);
    }
  | TOK_DECLARE TOK_REVALIDATION TOK_SKIP
    {
      DECLARE_ONCE(BIT_REVALIDATION, @1, RevalidationDeclaredTwice);
      args->context_->setRevalidationMode(DocumentCache::VALIDATION_SKIP);
    }
  ;
