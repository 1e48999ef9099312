/* Node constructors: direct element constructors with their attribute
   lists, attribute values and content, direct comments and processing
   instructions, and the computed document, element, attribute, text,
   comment and processing-instruction constructors. The scanner hands over
   names, literal text chunks, boundary whitespace and enclosed expressions
   as separate tokens; these rules assemble them, keep or drop boundary
   whitespace by the context's policy, put namespace declarations at the
   front of an element's attributes and check that an end tag repeats its
   start tag as written. */

%code {
#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQCommentConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQElementConstructor.hpp"
#include "ast/XQPIConstructor.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQTextConstructor.hpp"
#include "parser/GrammarBuilders.hpp"
#include "memory/XPath2Utils.hpp"

#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUniDefs.hpp>
}

%type <nodeValue> Constructor DirectConstructor DirElemConstructor DirCommentConstructor DirPIConstructor
%type <nodeValue> ComputedConstructor CompDocConstructor CompElemConstructor CompAttrConstructor
%type <nodeValue> CompTextConstructor CompCommentConstructor CompPIConstructor
%type <nodeValue> CompElemConstructorName CompAttrConstructorName CompConstructorNameExpr
%type <nodeValue> CompPINCName CompPIConstructorContent
%type <itemList> DirAttributeList DirAttributeValue LiteralDirAttributeValue
%type <itemList> QuotAttrValueContent AposAttrValueContent LiteralQuotAttrValueContent LiteralAposAttrValueContent
%type <itemList> DirElementContent ContentExpr
%type <stringValue> DirElemConstructorQName DirCommentContents DirPIContents

%%

Constructor:
    DirectConstructor
    {
      XQUERY_ONLY("Constructor", @1);
      $$ = $1;
    }
  | ComputedConstructor
    {
      XQUERY_ONLY("Constructor", @1);
      $$ = $1;
    }
  ;

DirectConstructor:
    DirElemConstructor
  | DirCommentConstructor
  | DirPIConstructor
  ;

DirElemConstructor:
    TOK_LESS_THAN_OP_OR_TAG DirElemConstructorQName DirAttributeList OptionalWhitespace TOK_EMPTY_TAG_CLOSE
    {
      ASTNode *name = GrammarBuilders::directName(args, $2, false, @2);
      $$ = GrammarBuilders::newAt<XQElementConstructor>(args, @1, name, $3, args->newVector<VectorOfASTNode>());
    }
  | TOK_LESS_THAN_OP_OR_TAG DirElemConstructorQName DirAttributeList OptionalWhitespace TOK_START_TAG_CLOSE
    DirElementContent TOK_END_TAG_OPEN DirElemConstructorQName OptionalWhitespace TOK_END_TAG_CLOSE
    {
      /* The end tag must repeat the start tag as written: the same expanded
         name under another prefix does not match. */
      if(!XPath2Utils::equals($2, $8)) REPORT_ERROR(@7, CloseTagMismatch);
      ASTNode *name = GrammarBuilders::directName(args, $2, false, @2);
      $$ = GrammarBuilders::newAt<XQElementConstructor>(args, @1, name, $3, $6);
    }
  ;

DirElemConstructorQName:
    TOK_QNAME
  | TOK_XMLNS_QNAME
  ;

DirAttributeList:
    %empty
    {
      $$ = args->newVector<VectorOfASTNode>();
    }
  | DirAttributeList TOK_WHITESPACE TOK_QNAME OptionalWhitespace TOK_VALUE_INDICATOR OptionalWhitespace
    DirAttributeValue
    {
      ASTNode *name = GrammarBuilders::directName(args, $3, true, @3);
      $1->push_back(GrammarBuilders::newAt<XQAttributeConstructor>(args, @3, name, $7));
      $$ = $1;
    }
  | DirAttributeList TOK_WHITESPACE TOK_XMLNS_QNAME OptionalWhitespace TOK_VALUE_INDICATOR OptionalWhitespace
    LiteralDirAttributeValue
    {
      /* The declared namespace must be a URI, as a URI literal must.
         Namespace declarations go to the front, so that the element finds
         them there before its ordinary attributes when it is resolved. */
      if(!GrammarBuilders::isNamespaceURI(args, $7)) REPORT_ERROR(@7, URILiteralInvalid);
      ASTNode *name = GrammarBuilders::directName(args, $3, true, @3);
      $1->insert($1->begin(), GrammarBuilders::newAt<XQAttributeConstructor>(args, @3, name, $7));
      $$ = $1;
    }
  ;

OptionalWhitespace:
    %empty
  | TOK_WHITESPACE
  ;

DirAttributeValue:
    TOK_OPEN_QUOT QuotAttrValueContent TOK_CLOSE_QUOT { $$ = $2; }
  | TOK_OPEN_APOS AposAttrValueContent TOK_CLOSE_APOS { $$ = $2; }
  ;

LiteralDirAttributeValue:
    TOK_OPEN_QUOT LiteralQuotAttrValueContent TOK_CLOSE_QUOT { $$ = $2; }
  | TOK_OPEN_APOS LiteralAposAttrValueContent TOK_CLOSE_APOS { $$ = $2; }
  ;

QuotAttrValueContent:
    %empty
    {
      $$ = args->newVector<VectorOfASTNode>();
    }
  | QuotAttrValueContent EnclosedExpr
    {
      $1->push_back($2);
      $$ = $1;
    }
  | QuotAttrValueContent TOK_QUOT_ATTR_CONTENT
    {
      $1->push_back(GrammarBuilders::stringLiteral(args, $2, @2));
      $$ = $1;
    }
  ;

AposAttrValueContent:
    %empty
    {
      $$ = args->newVector<VectorOfASTNode>();
    }
  | AposAttrValueContent EnclosedExpr
    {
      $1->push_back($2);
      $$ = $1;
    }
  | AposAttrValueContent TOK_APOS_ATTR_CONTENT
    {
      $1->push_back(GrammarBuilders::stringLiteral(args, $2, @2));
      $$ = $1;
    }
  ;

LiteralQuotAttrValueContent:
    %empty
    {
      $$ = args->newVector<VectorOfASTNode>();
    }
  | LiteralQuotAttrValueContent EnclosedExpr
    {
      REPORT_ERROR(@2, NamespaceURINotLiteral);
      $$ = $1;
    }
  | LiteralQuotAttrValueContent TOK_QUOT_ATTR_CONTENT
    {
      $1->push_back(GrammarBuilders::stringLiteral(args, $2, @2));
      $$ = $1;
    }
  ;

LiteralAposAttrValueContent:
    %empty
    {
      $$ = args->newVector<VectorOfASTNode>();
    }
  | LiteralAposAttrValueContent EnclosedExpr
    {
      REPORT_ERROR(@2, NamespaceURINotLiteral);
      $$ = $1;
    }
  | LiteralAposAttrValueContent TOK_APOS_ATTR_CONTENT
    {
      $1->push_back(GrammarBuilders::stringLiteral(args, $2, @2));
      $$ = $1;
    }
  ;

DirElementContent:
    %empty
    {
      $$ = args->newVector<VectorOfASTNode>();
    }
  | DirElementContent DirectConstructor
    {
      $1->push_back($2);
      $$ = $1;
    }
  | DirElementContent EnclosedExpr
    {
      $1->push_back($2);
      $$ = $1;
    }
  | DirElementContent TOK_ELEMENT_CONTENT
    {
      $1->push_back(GrammarBuilders::stringLiteral(args, $2, @2));
      $$ = $1;
    }
  | DirElementContent TOK_WHITESPACE_ELEMENT_CONTENT
    {
      /* Boundary whitespace survives only under the preserve policy in
         force when it is reduced (the prolog's, strip without one). */
      if(args->context_->getPreserveBoundarySpace())
        $1->push_back(GrammarBuilders::stringLiteral(args, $2, @2));
      $$ = $1;
    }
  ;

DirCommentConstructor:
    TOK_XML_COMMENT_START DirCommentContents TOK_XML_COMMENT_END
    {
      ASTNode *value = GrammarBuilders::stringLiteral(args, $2, @1);
      $$ = GrammarBuilders::newAt<XQCommentConstructor>(args, @1, value);
    }
  ;

DirCommentContents:
    %empty { $$ = xercesc::XMLUni::fgZeroLenString; }
  | TOK_XML_COMMENT_CONTENT
  ;

DirPIConstructor:
    TOK_PI_START TOK_PI_TARGET DirPIContents
    {
      ASTNode *value = GrammarBuilders::stringLiteral(args, $3, @3);
      ASTNode *target = GrammarBuilders::stringLiteral(args, $2, @2);
      $$ = GrammarBuilders::newAt<XQPIConstructor>(args, @1, target, value);
    }
  ;

DirPIContents:
    TOK_PI_CONTENT
  | TOK_WHITESPACE TOK_PI_CONTENT { $$ = $2; }
  ;

ComputedConstructor:
    CompDocConstructor
  | CompElemConstructor
  | CompAttrConstructor
  | CompTextConstructor
  | CompCommentConstructor
  | CompPIConstructor
  ;

CompDocConstructor:
    TOK_DOCUMENT TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    { $$ = GrammarBuilders::newAt<XQDocumentConstructor>(args, @1, $3); }
  ;

CompElemConstructor:
    TOK_ELEMENT CompElemConstructorName ContentExpr
    { $$ = GrammarBuilders::newAt<XQElementConstructor>(args, @1, $2, args->newVector<VectorOfASTNode>(), $3); }
  ;

/* A literal name is an element name here and an attribute name in the
   attribute constructor (no default namespace without a prefix). */
CompElemConstructorName:
    TOK_CONSTR_QNAME { $$ = GrammarBuilders::directName(args, $1, false, @1); }
  | CompConstructorNameExpr
  ;

CompAttrConstructorName:
    TOK_CONSTR_QNAME { $$ = GrammarBuilders::directName(args, $1, true, @1); }
  | CompConstructorNameExpr
  ;

CompConstructorNameExpr:
    TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE { $$ = $2; }
  ;

ContentExpr:
    TOK_LBRACE_EXPR_ENCLOSURE TOK_RBRACE
    {
      $$ = args->newVector<VectorOfASTNode>();
    }
  | TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    {
      $$ = GrammarBuilders::vectorOf(args->newVector<VectorOfASTNode>(), $2);
    }
  ;

CompAttrConstructor:
    TOK_ATTRIBUTE CompAttrConstructorName ContentExpr
    { $$ = GrammarBuilders::newAt<XQAttributeConstructor>(args, @1, $2, $3); }
  ;

CompTextConstructor:
    TOK_TEXT TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    { $$ = GrammarBuilders::newAt<XQTextConstructor>(args, @1, $3); }
  ;

CompCommentConstructor:
    TOK_COMMENT TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE
    { $$ = GrammarBuilders::newAt<XQCommentConstructor>(args, @1, $3); }
  ;

CompPIConstructor:
    TOK_PROCESSING_INSTRUCTION CompPINCName CompPIConstructorContent
    { $$ = GrammarBuilders::newAt<XQPIConstructor>(args, @1, $2, $3); }
  ;

CompPINCName:
    TOK_CONSTR_QNAME
    {
      if(xercesc::XMLString::indexOf($1, xercesc::chColon) != -1)
        REPORT_ERROR(@1, QNameWhereNCName);
      $$ = GrammarBuilders::stringLiteral(args, $1, @1);
    }
  | TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE { $$ = $2; }
  ;

CompPIConstructorContent:
    TOK_LBRACE_EXPR_ENCLOSURE TOK_RBRACE
    { $$ = GrammarBuilders::newAt<XQSequence>(args, @1); }
  | TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE { $$ = $2; }
  ;
