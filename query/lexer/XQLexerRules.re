// The token rules of the query-text scanner, one block per start condition.
// re2c (with -w: one UTF-16 code unit per character, surrogates left as two
// units; and -c: start conditions) turns this file into XQLexerRules.cpp in
// the build tree. Of the rules that match the longest text, the first one
// written wins, so the rules keep their order: a keyword comes before the
// name pattern, the string literal with well-formed references before the
// one with a bare "&", and so on.
//
// The text is in memory and need not be terminated: the end of the input is
// found by its length, and a read past it sees a 0 code unit, which no rule
// but the any-unit ones matches.
#include "lexer/XQLexer.hpp"

#include "lexer/Tokens.hpp"

namespace {

/*!conditions:re2c*/

// The generator's condition of each numbered start condition.
const YYCONDTYPE generatedCondition[XQLexer::CONDITION_COUNT] = {
  yycINITIAL, yycEXPR_COMMENT, yycPRAGMA, yycPRAGMAWS, yycPRAGMACONTENTS, yycSTART_TAG, yycEND_TAG,
  yycELEMENT_CONTENT, yycQUOT_ATTRIBUTE_CONTENT, yycAPOS_ATTRIBUTE_CONTENT, yycPROCESSING_INSTRUCTION,
  yycPROCESSING_INSTRUCTION_CONTENT, yycXML_COMMENT, yycCOMPUTED_CONSTRUCTOR, yycATTR_VALUE_TEMPLATE,
  yycTEMPLATE_MODES, yycOUTPUT_METHOD, yycQNAMES,
};

}  // namespace

int XQLexer::yylex()
{
  if (firstToken_ != 0) {
    int first = firstToken_;
    firstToken_ = 0;
    return first;
  }
  if (startMode_ != MODE_EXPRESSION) {
    static const int modeCondition[] = {INITIAL, ATTR_VALUE_TEMPLATE, TEMPLATE_MODES, OUTPUT_METHOD, QNAMES};
    condition_ = modeCondition[startMode_];
    startMode_ = MODE_EXPRESSION;
  }

  const XMLCh *const limit = queryText_ + queryLength_;
  const XMLCh *marker = cursor_;
  for (;;) {
    matchStart_ = cursor_;
    /*!re2c
      re2c:api = custom;
      re2c:api:style = free-form;
      re2c:define:YYCTYPE = char16_t;
      re2c:define:YYPEEK = "(cursor_ < limit ? *cursor_ : 0)";
      re2c:define:YYSKIP = "++cursor_;";
      re2c:define:YYBACKUP = "marker = cursor_;";
      re2c:define:YYRESTORE = "cursor_ = marker;";
      re2c:define:YYLESSTHAN = "(limit - cursor_ < @@)";
      re2c:define:YYGETCONDITION = "generatedCondition[condition_]";
      re2c:define:YYSETCONDITION = "";
      re2c:yyfill:enable = 0;
      re2c:eof = 0;
      re2c:indent:string = "  ";

      Char = [\x09\x0A\x0D\x20-\uFFFD];
      S = [\x20\x09\x0D\x0A]+;
      Digits = [0-9]+;
      NameStart = [A-Z_a-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u02FF\u0370-\u037D\u037F-\u1FFF\u200C-\u200D\u2070-\u218F\u2C00-\u2FEF\u3001-\uD7FF\uF900-\uFDCF\uFDF0-\uFFFD];
      NameChar = NameStart | [\-.0-9\u00B7\u0300-\u036F\u203F-\u2040];
      NCName = NameStart NameChar*;
      QName = NCName (":" NCName)?;
      Ref = "&lt;" | "&gt;" | "&amp;" | "&quot;" | "&apos;" | "&#" [0-9]+ ";" | "&#x" [0-9a-fA-F]+ ";";
      Number = Digits ("." [0-9]*)? | "." Digits;
      Quot = ["];
      Apos = ['];
      NotBracket = Char \ [\]];
      CDataSection = "<![CDATA[" (NotBracket | "]" NotBracket | "]" "]"+ (Char \ [\]>]))* "]" "]"+ ">";
      PragmaContents = ((Char \ [#]) | "#"+ (Char \ [#)]))* "#"+ ")";
      PIContents = ((Char \ [?]) | "?"+ (Char \ [?>]))* "?"+ ">";

      <INITIAL, EXPR_COMMENT, PRAGMA, PRAGMAWS, PRAGMACONTENTS, START_TAG, END_TAG, ELEMENT_CONTENT, QUOT_ATTRIBUTE_CONTENT, APOS_ATTRIBUTE_CONTENT, PROCESSING_INSTRUCTION, PROCESSING_INSTRUCTION_CONTENT, XML_COMMENT, COMPUTED_CONSTRUCTOR, ATTR_VALUE_TEMPLATE, TEMPLATE_MODES, OUTPUT_METHOD, QNAMES> $ { userAction(cursor_, 0); return Token::END_OF_FILE; }

      <INITIAL> Digits { return textToken(Token::INTEGER_NUMBER); }
      <INITIAL> "." Digits | Digits "." [0-9]* { return textToken(Token::DECIMAL_NUMBER); }
      <INITIAL> Number [eE] [+-]? Digits { return textToken(Token::DOUBLE_NUMBER); }
      <INITIAL> Quot (Quot Quot | Ref | [\x01-\uFFFF] \ ["&])* Quot
              | Apos (Apos Apos | Ref | [\x01-\uFFFF] \ ['&])* Apos { return stringLiteral(true); }
      <INITIAL> Quot (Quot Quot | [\x01-\uFFFF] \ ["])* Quot
              | Apos (Apos Apos | [\x01-\uFFFF] \ ['])* Apos { return stringLiteral(false); }
      <INITIAL, COMPUTED_CONSTRUCTOR> S { skip(); continue; }
      <INITIAL, EXPR_COMMENT, PRAGMA, COMPUTED_CONSTRUCTOR> "(:" {
        skip();
        beginComment();
        yy_push_state(EXPR_COMMENT);
        continue;
      }
      <EXPR_COMMENT> Char { skip(); continue; }
      <EXPR_COMMENT> ":)" {
        skip();
        endComment();
        yy_pop_state();
        continue;
      }

      <INITIAL> "-" { return token(Token::MINUS); }
      <INITIAL> "+" { return token(Token::PLUS); }
      <INITIAL> "=" { return token(Token::EQUALS); }
      <INITIAL> ";" { return token(Token::SEMICOLON); }
      <INITIAL> "," { return token(Token::COMMA); }
      <INITIAL> "$" { return token(Token::DOLLAR); }
      <INITIAL> ":=" { return token(Token::COLON_EQUALS); }
      <INITIAL> "(" { return token(Token::LPAR); }
      <INITIAL> ")" { return token(Token::RPAR); }
      <INITIAL> "*" { return token(Token::ASTERISK); }
      <INITIAL> "|" { return token(Token::BAR); }
      <INITIAL> "!=" { return token(Token::BANG_EQUALS); }
      <INITIAL> "<=" { return token(Token::LESS_THAN_EQUALS); }
      <INITIAL> ">" { return token(Token::GREATER_THAN); }
      <INITIAL> ">=" { return token(Token::GREATER_THAN_EQUALS); }
      <INITIAL> "<<" { return token(Token::LESS_LESS); }
      <INITIAL> ">>" { return token(Token::GREATER_GREATER); }
      <INITIAL> "::" { return token(Token::COLON_COLON); }
      <INITIAL> "@" { return token(Token::AT_SIGN); }
      <INITIAL> ".." { return token(Token::DOT_DOT); }
      <INITIAL> "." { return token(Token::DOT); }
      <INITIAL> "[" { return token(Token::LSQUARE); }
      <INITIAL> "]" { return token(Token::RSQUARE); }
      <INITIAL> "?" { return token(Token::QUESTION_MARK); }
      <INITIAL> "||" { return token(Token::BAR_BAR); }
      <INITIAL> "&&" { return token(Token::AMP_AMP); }
      <INITIAL> "!" { return token(Token::BANG); }

      <INITIAL> "external" { return textToken(Token::EXTERNAL); }
      <INITIAL> "ascending" { return textToken(Token::ASCENDING); }
      <INITIAL> "descending" { return textToken(Token::DESCENDING); }
      <INITIAL> "greatest" { return textToken(Token::GREATEST); }
      <INITIAL> "least" { return textToken(Token::LEAST); }
      <INITIAL> "comment" { return textToken(Token::COMMENT); }
      <INITIAL> "document-node" { return textToken(Token::DOCUMENT_NODE); }
      <INITIAL> "if" { return textToken(Token::IF); }
      <INITIAL> "item" { return textToken(Token::ITEM); }
      <INITIAL> "node" { return textToken(Token::NODE); }
      <INITIAL> "schema-attribute" { return textToken(Token::SCHEMA_ATTRIBUTE); }
      <INITIAL> "schema-element" { return textToken(Token::SCHEMA_ELEMENT); }
      <INITIAL> "text" { return textToken(Token::TEXT); }
      <INITIAL> "empty-sequence" { return textToken(Token::EMPTY_SEQUENCE); }
      <INITIAL> "version" { return textToken(Token::VERSION); }
      <INITIAL> "encoding" { return textToken(Token::ENCODING); }
      <INITIAL> "declare" { return textToken(Token::DECLARE); }
      <INITIAL> "boundary-space" { return textToken(Token::BOUNDARY_SPACE); }
      <INITIAL> "preserve" { return textToken(Token::PRESERVE); }
      <INITIAL> "strip" { return textToken(Token::STRIP); }
      <INITIAL> "default" { return textToken(Token::DEFAULT); }
      <INITIAL> "option" { return textToken(Token::OPTION); }
      <INITIAL> "ft-option" { return textToken(Token::FT_OPTION); }
      <INITIAL> "ordering" { return textToken(Token::ORDERING); }
      <INITIAL> "ordered" { return textToken(Token::ORDERED); }
      <INITIAL> "unordered" { return textToken(Token::UNORDERED); }
      <INITIAL> "empty" { return textToken(Token::EMPTY); }
      <INITIAL> "copy-namespaces" { return textToken(Token::COPY_NAMESPACES); }
      <INITIAL> "no-preserve" { return textToken(Token::NO_PRESERVE); }
      <INITIAL> "inherit" { return textToken(Token::INHERIT); }
      <INITIAL> "no-inherit" { return textToken(Token::NO_INHERIT); }
      <INITIAL> "collation" { return textToken(Token::COLLATION); }
      <INITIAL> "base-uri" { return textToken(Token::BASE_URI); }
      <INITIAL> "import" { return textToken(Token::IMPORT); }
      <INITIAL> "schema" { return textToken(Token::SCHEMA); }
      <INITIAL> "variable" { return textToken(Token::VARIABLE); }
      <INITIAL> "construction" { return textToken(Token::CONSTRUCTION); }
      <INITIAL> "as" { return textToken(Token::AS); }
      <INITIAL> "lax" { return textToken(Token::LAX); }
      <INITIAL> "strict" { return textToken(Token::STRICT); }
      <INITIAL> "return" { return textToken(Token::RETURN); }
      <INITIAL> "for" { return textToken(Token::FOR); }
      <INITIAL> "in" { return textToken(Token::IN); }
      <INITIAL> "by" { return textToken(Token::BY); }
      <INITIAL> "some" { return textToken(Token::SOME); }
      <INITIAL> "every" { return textToken(Token::EVERY); }
      <INITIAL> "satisfies" { return textToken(Token::SATISFIES); }
      <INITIAL> "then" { return textToken(Token::THEN); }
      <INITIAL> "else" { return textToken(Token::ELSE); }
      <INITIAL> "or" { return textToken(Token::OR); }
      <INITIAL> "and" { return textToken(Token::AND); }
      <INITIAL> "to" { return textToken(Token::TO); }
      <INITIAL> "div" { return textToken(Token::DIV); }
      <INITIAL> "idiv" { return textToken(Token::IDIV); }
      <INITIAL> "mod" { return textToken(Token::MOD); }
      <INITIAL> "union" { return textToken(Token::UNION); }
      <INITIAL> "intersect" { return textToken(Token::INTERSECT); }
      <INITIAL> "except" { return textToken(Token::EXCEPT); }
      <INITIAL> "instance" { return textToken(Token::INSTANCE); }
      <INITIAL> "of" { return textToken(Token::OF); }
      <INITIAL> "treat" { return textToken(Token::TREAT); }
      <INITIAL> "castable" { return textToken(Token::CASTABLE); }
      <INITIAL> "cast" { return textToken(Token::CAST); }
      <INITIAL> "eq" { return textToken(Token::EQ); }
      <INITIAL> "ne" { return textToken(Token::NE); }
      <INITIAL> "lt" { return textToken(Token::LT); }
      <INITIAL> "le" { return textToken(Token::LE); }
      <INITIAL> "gt" { return textToken(Token::GT); }
      <INITIAL> "ge" { return textToken(Token::GE); }
      <INITIAL> "is" { return textToken(Token::IS); }
      <INITIAL> "validate" { return textToken(Token::VALIDATE); }
      <INITIAL> "child" { return textToken(Token::CHILD); }
      <INITIAL> "descendant" { return textToken(Token::DESCENDANT); }
      <INITIAL> "self" { return textToken(Token::SELF); }
      <INITIAL> "descendant-or-self" { return textToken(Token::DESCENDANT_OR_SELF); }
      <INITIAL> "following-sibling" { return textToken(Token::FOLLOWING_SIBLING); }
      <INITIAL> "following" { return textToken(Token::FOLLOWING); }
      <INITIAL> "parent" { return textToken(Token::PARENT); }
      <INITIAL> "ancestor" { return textToken(Token::ANCESTOR); }
      <INITIAL> "preceding-sibling" { return textToken(Token::PRECEDING_SIBLING); }
      <INITIAL> "preceding" { return textToken(Token::PRECEDING); }
      <INITIAL> "ancestor-or-self" { return textToken(Token::ANCESTOR_OR_SELF); }
      <INITIAL> "document" { return textToken(Token::DOCUMENT); }
      <INITIAL> "weight" { return textToken(Token::WEIGHT); }
      <INITIAL> "not" { return textToken(Token::NOT); }
      <INITIAL> "lowercase" { return textToken(Token::LOWERCASE); }
      <INITIAL> "uppercase" { return textToken(Token::UPPERCASE); }
      <INITIAL> "sensitive" { return textToken(Token::SENSITIVE); }
      <INITIAL> "insensitive" { return textToken(Token::INSENSITIVE); }
      <INITIAL> "diacritics" { return textToken(Token::DIACRITICS); }
      <INITIAL> "stemming" { return textToken(Token::STEMMING); }
      <INITIAL> "thesaurus" { return textToken(Token::THESAURUS); }
      <INITIAL> "relationship" { return textToken(Token::RELATIONSHIP); }
      <INITIAL> "levels" { return textToken(Token::LEVELS); }
      <INITIAL> "stop" { return textToken(Token::STOP); }
      <INITIAL> "words" { return textToken(Token::WORDS); }
      <INITIAL> "language" { return textToken(Token::LANGUAGE); }
      <INITIAL> "wildcards" { return textToken(Token::WILDCARDS); }
      <INITIAL> "entire" { return textToken(Token::ENTIRE); }
      <INITIAL> "content" { return textToken(Token::CONTENT); }
      <INITIAL> "any" { return textToken(Token::ANY); }
      <INITIAL> "all" { return textToken(Token::ALL); }
      <INITIAL> "phrase" { return textToken(Token::PHRASE); }
      <INITIAL> "word" { return textToken(Token::WORD); }
      <INITIAL> "exactly" { return textToken(Token::EXACTLY); }
      <INITIAL> "from" { return textToken(Token::FROM); }
      <INITIAL> "distance" { return textToken(Token::DISTANCE); }
      <INITIAL> "window" { return textToken(Token::WINDOW); }
      <INITIAL> "occurs" { return textToken(Token::OCCURS); }
      <INITIAL> "times" { return textToken(Token::TIMES); }
      <INITIAL> "same" { return textToken(Token::SAME); }
      <INITIAL> "different" { return textToken(Token::DIFFERENT); }
      <INITIAL> "sentences" { return textToken(Token::SENTENCES); }
      <INITIAL> "paragraphs" { return textToken(Token::PARAGRAPHS); }
      <INITIAL> "sentence" { return textToken(Token::SENTENCE); }
      <INITIAL> "paragraph" { return textToken(Token::PARAGRAPH); }
      <INITIAL> "type" { return textToken(Token::TYPE); }
      <INITIAL> "start" { return textToken(Token::START); }
      <INITIAL> "end" { return textToken(Token::END); }
      <INITIAL> "most" { return textToken(Token::MOST); }
      <INITIAL> "revalidation" { return textToken(Token::REVALIDATION); }
      <INITIAL> "updating" { return textToken(Token::UPDATING); }
      <INITIAL> "skip" { return textToken(Token::SKIP); }
      <INITIAL> "value" { return textToken(Token::VALUE); }
      <INITIAL> "first" { return textToken(Token::FIRST); }
      <INITIAL> "last" { return textToken(Token::LAST); }
      <INITIAL> "into" { return textToken(Token::INTO); }
      <INITIAL> "after" { return textToken(Token::AFTER); }
      <INITIAL> "before" { return textToken(Token::BEFORE); }
      <INITIAL> "modify" { return textToken(Token::MODIFY); }
      <INITIAL> "nodes" { return textToken(Token::NODES); }
      <INITIAL> "id" { return textToken(Token::ID); }
      <INITIAL> "key" { return textToken(Token::KEY); }

      <INITIAL> "namespace" {
        if (isXPath()) return textToken(Token::NAMESPACE);
        return lookAheadKeyword(Token::QNAME, Token::NAMESPACE, {Token::COLON_COLON});
      }
      <INITIAL> "template" { return keyword(isExtensions(), Token::TEMPLATE, Token::QNAME); }
      <INITIAL> "matches" { return keyword(isExtensions(), Token::MATCHES, Token::QNAME); }
      <INITIAL> "name" { return keyword(isExtensions(), Token::NAME, Token::QNAME); }
      <INITIAL> "call" { return keyword(isExtensions(), Token::CALL, Token::QNAME); }
      <INITIAL> "apply" { return keyword(isExtensions(), Token::APPLY, Token::QNAME); }
      <INITIAL> "templates" { return keyword(isExtensions(), Token::TEMPLATES, Token::QNAME); }
      <INITIAL> "mode" { return keyword(isExtensions(), Token::MODE, Token::QNAME); }
      <INITIAL> "function" { return keyword(isExtensions(), Token::FUNCTION_EXT, Token::FUNCTION); }
      <INITIAL> "#" {
        if (isExtensions()) return token(Token::HASH);
        return failure(VintrelError::UnrecognizedHashToken, VINTREL_SITE);
      }
      <INITIAL> "let" { return keyword(isXQuery(), Token::LET, Token::QNAME); }
      <INITIAL> "where" { return keyword(isXQuery(), Token::WHERE, Token::QNAME); }
      <INITIAL> "order" { return keyword(isXQuery(), Token::ORDER, Token::QNAME); }
      <INITIAL> "stable" { return keyword(isXQuery(), Token::STABLE, Token::QNAME); }
      <INITIAL> "typeswitch" { return keyword(isXQuery(), Token::TYPESWITCH, Token::QNAME); }
      <INITIAL> "score" { return keyword(isFullText(), Token::SCORE, Token::QNAME); }
      <INITIAL> "ftcontains" { return keyword(isFullText(), Token::FTCONTAINS, Token::QNAME); }
      <INITIAL> "insert" { return keyword(isUpdate(), Token::INSERT, Token::QNAME); }
      <INITIAL> "delete" { return keyword(isUpdate(), Token::DELETE, Token::QNAME); }
      <INITIAL> "replace" { return keyword(isUpdate(), Token::REPLACE, Token::QNAME); }
      <INITIAL> "rename" { return keyword(isUpdate(), Token::RENAME, Token::QNAME); }
      <INITIAL> "copy" { return keyword(isUpdate(), Token::COPY, Token::QNAME); }
      <INITIAL> "xquery" { return lookAheadKeyword(Token::XQUERY, Token::QNAME, {Token::VERSION}); }
      <INITIAL> "module" {
        return lookAheadKeyword(Token::MODULE, Token::QNAME, {Token::NAMESPACE, Token::STRING_LITERAL});
      }
      <INITIAL> "without" {
        return lookAheadKeyword(Token::WITHOUT_C, Token::WITHOUT, {Token::CONTENT});
      }
      <INITIAL> "case" {
        return lookAheadKeyword(Token::CASE_S, Token::CASE, {Token::SENSITIVE, Token::INSENSITIVE});
      }
      <INITIAL> "with" {
        return lookAheadKeyword(Token::WITH_FT, Token::WITH,
                                {Token::DIACRITICS, Token::STEMMING, Token::THESAURUS, Token::STOP,
                                 Token::DEFAULT, Token::WILDCARDS});
      }
      <INITIAL> "at" { return lookAheadKeyword(Token::AT_LM, Token::AT, {Token::LEAST, Token::MOST}); }
      <INITIAL> "element" { return computedConstructorKeyword(Token::ELEMENT); }
      <INITIAL> "attribute" { return computedConstructorKeyword(Token::ATTRIBUTE); }
      <INITIAL> "processing-instruction" { return computedConstructorKeyword(Token::PROCESSING_INSTRUCTION); }

      <COMPUTED_CONSTRUCTOR> QName {
        userAction(matchStart_, static_cast<int>(cursor_ - matchStart_));
        condition_ = INITIAL;
        if (lookAhead() == Token::LBRACE_EXPR_ENCLOSURE) {
          tokenValue_.stringValue = allocate_string(matchStart_, tokenLength());
          return Token::CONSTR_QNAME;
        }
        giveBack();
        continue;
      }
      <COMPUTED_CONSTRUCTOR> [^] {
        userAction(matchStart_, 1);
        condition_ = INITIAL;
        giveBack();
        continue;
      }

      <ELEMENT_CONTENT, QUOT_ATTRIBUTE_CONTENT, APOS_ATTRIBUTE_CONTENT, ATTR_VALUE_TEMPLATE> "{" {
        yy_push_state(INITIAL);
        return token(Token::LBRACE);
      }
      <INITIAL> "{" {
        yy_push_state(INITIAL);
        return token(Token::LBRACE_EXPR_ENCLOSURE);
      }
      <ELEMENT_CONTENT, QUOT_ATTRIBUTE_CONTENT, APOS_ATTRIBUTE_CONTENT, ATTR_VALUE_TEMPLATE> "}" {
        return failure(VintrelError::RightBraceInContent, VINTREL_SITE);
      }
      <INITIAL> "}" {
        int raw = token(Token::RBRACE);
        yy_pop_state();
        return raw;
      }
      <ELEMENT_CONTENT, QUOT_ATTRIBUTE_CONTENT, APOS_ATTRIBUTE_CONTENT> "&" {
        return failure(VintrelError::AmpersandInContent, VINTREL_SITE);
      }
      <INITIAL, ELEMENT_CONTENT> "<" {
        yy_push_state(START_TAG);
        return token(Token::LESS_THAN_OP_OR_TAG);
      }
      <QUOT_ATTRIBUTE_CONTENT, APOS_ATTRIBUTE_CONTENT> "<" {
        return failure(VintrelError::LeftAngleInAttribute, VINTREL_SITE);
      }
      <START_TAG> ">" {
        condition_ = ELEMENT_CONTENT;
        return token(Token::START_TAG_CLOSE);
      }
      <END_TAG> ">" {
        int raw = token(Token::END_TAG_CLOSE);
        yy_pop_state();
        return raw;
      }
      <ATTR_VALUE_TEMPLATE> ((Char \ [{}]) | "{{" | "}}")+ { return content(Token::QUOT_ATTR_CONTENT, 0, false, false); }
      <START_TAG> Quot {
        condition_ = QUOT_ATTRIBUTE_CONTENT;
        return token(Token::OPEN_QUOT);
      }
      <QUOT_ATTRIBUTE_CONTENT> ((Char \ ["{}<&]) | Quot Quot | "{{" | "}}" | Ref)+ {
        return content(Token::QUOT_ATTR_CONTENT, u'"', true, false);
      }
      <QUOT_ATTRIBUTE_CONTENT> Quot {
        condition_ = START_TAG;
        return token(Token::CLOSE_QUOT);
      }
      <START_TAG> Apos {
        condition_ = APOS_ATTRIBUTE_CONTENT;
        return token(Token::OPEN_APOS);
      }
      <APOS_ATTRIBUTE_CONTENT> ((Char \ ['{}<&]) | Apos Apos | "{{" | "}}" | Ref)+ {
        return content(Token::APOS_ATTR_CONTENT, u'\'', true, false);
      }
      <APOS_ATTRIBUTE_CONTENT> Apos {
        condition_ = START_TAG;
        return token(Token::CLOSE_APOS);
      }
      <ELEMENT_CONTENT> S { return textToken(Token::WHITESPACE_ELEMENT_CONTENT); }
      <ELEMENT_CONTENT> ((Char \ [{}<&]) | "{{" | "}}" | Ref | CDataSection)+ {
        return content(Token::ELEMENT_CONTENT, 0, true, true);
      }
      <START_TAG> "/>" {
        int raw = token(Token::EMPTY_TAG_CLOSE);
        yy_pop_state();
        return raw;
      }
      <ELEMENT_CONTENT> "</" {
        condition_ = END_TAG;
        return token(Token::END_TAG_OPEN);
      }
      <START_TAG> "=" { return token(Token::VALUE_INDICATOR); }
      <INITIAL> "(#" {
        condition_ = PRAGMA;
        return token(Token::PRAGMA_OPEN);
      }
      <PRAGMA> S { return token(Token::WHITESPACE); }
      <PRAGMA> QName {
        condition_ = PRAGMAWS;
        return textToken(Token::QNAME);
      }
      <PRAGMAWS> "#)" {
        condition_ = INITIAL;
        return trimmedToken(Token::PRAGMA_CONTENT);
      }
      <PRAGMAWS> S {
        condition_ = PRAGMACONTENTS;
        return token(Token::WHITESPACE);
      }
      <PRAGMACONTENTS> PragmaContents {
        condition_ = INITIAL;
        return trimmedToken(Token::PRAGMA_CONTENT);
      }
      <INITIAL, ELEMENT_CONTENT> "<?" {
        yy_push_state(PROCESSING_INSTRUCTION);
        return token(Token::PI_START);
      }
      <PROCESSING_INSTRUCTION> [xX][mM][lL] {
        return failure(VintrelError::ProcessingInstructionTargetXML, VINTREL_SITE);
      }
      <PROCESSING_INSTRUCTION> NCName { return textToken(Token::PI_TARGET); }
      <PROCESSING_INSTRUCTION> S {
        condition_ = PROCESSING_INSTRUCTION_CONTENT;
        return token(Token::WHITESPACE);
      }
      <PROCESSING_INSTRUCTION> "?>" {
        int raw = trimmedToken(Token::PI_CONTENT);
        yy_pop_state();
        return raw;
      }
      <PROCESSING_INSTRUCTION_CONTENT> PIContents {
        int raw = trimmedToken(Token::PI_CONTENT);
        yy_pop_state();
        return raw;
      }
      <INITIAL, ELEMENT_CONTENT> "<!--" {
        yy_push_state(XML_COMMENT);
        return token(Token::XML_COMMENT_START);
      }
      <XML_COMMENT> ((Char \ [\-]) | "-" (Char \ [\-]))+ { return textToken(Token::XML_COMMENT_CONTENT); }
      <XML_COMMENT> "--" { return failure(VintrelError::DoubleDashInComment, VINTREL_SITE); }
      <XML_COMMENT> "-->" {
        int raw = token(Token::XML_COMMENT_END);
        yy_pop_state();
        return raw;
      }
      <INITIAL> "/" { return token(Token::SLASH); }
      <INITIAL> "//" { return token(Token::SLASH_SLASH); }
      <START_TAG> "xmlns" (":" NCName)? { return textToken(Token::XMLNS_QNAME); }
      <INITIAL, START_TAG, END_TAG> QName { return textToken(Token::QNAME); }
      <INITIAL> NCName ":*" {
        userAction(matchStart_, tokenLength());
        return valueToken(Token::NCNAME_COLON_STAR, allocate_string(matchStart_, tokenLength() - 2));
      }
      <INITIAL> "*:" NCName {
        userAction(matchStart_, tokenLength());
        return valueToken(Token::STAR_COLON_NCNAME, allocate_string(matchStart_ + 2, tokenLength() - 2));
      }
      <START_TAG, END_TAG> S { return token(Token::WHITESPACE); }
      <TEMPLATE_MODES> QName { return textToken(Token::QNAME); }
      <INITIAL, TEMPLATE_MODES> "#default" { return token(Token::HASH_DEFAULT); }
      <INITIAL, TEMPLATE_MODES> "#all" { return token(Token::HASH_ALL); }
      <INITIAL, TEMPLATE_MODES> "#current" { return token(Token::HASH_CURRENT); }
      <TEMPLATE_MODES, OUTPUT_METHOD, QNAMES> S { skip(); continue; }
      <OUTPUT_METHOD> "xml" { return textToken(Token::XML); }
      <OUTPUT_METHOD> "html" { return textToken(Token::HTML); }
      <OUTPUT_METHOD> "xhtml" { return textToken(Token::XHTML); }
      <OUTPUT_METHOD> "text" { return textToken(Token::TEXT); }
      <OUTPUT_METHOD, QNAMES> QName { return textToken(Token::QNAME); }
      <INITIAL> Number ([eE] [+-]? Digits)? [A-Za-z] [0-9A-Za-z]* { return failureWithText("Invalid literal found: "); }
      // Every condition but COMPUTED_CONSTRUCTOR, whose any-unit rule gives the unit back.
      <INITIAL, EXPR_COMMENT, PRAGMA, PRAGMAWS, PRAGMACONTENTS, START_TAG, END_TAG, ELEMENT_CONTENT, QUOT_ATTRIBUTE_CONTENT, APOS_ATTRIBUTE_CONTENT, PROCESSING_INSTRUCTION, PROCESSING_INSTRUCTION_CONTENT, XML_COMMENT, ATTR_VALUE_TEMPLATE, TEMPLATE_MODES, OUTPUT_METHOD, QNAMES> [^] {
        return unrecognized();
      }
    */
  }
}
