// The token set shared by the query-text scanner, the stylesheet lexers and
// the grammar: one row per terminal, in symbol order, from symbol 3 on.
// Each row is TOKEN(Name, display name); the raw number that yylex returns
// is the symbol number + 255, so the first row is raw 258. Symbol 0 is
// "<end of file>" (raw 0), symbol 1 the generator's error symbol (raw 256)
// and symbol 2 "$undefined" (raw 257, and every other raw number).
//
// The enumeration and the name table of Tokens.hpp come from these rows, and
// query/CMakeLists.txt turns the same rows into the grammar's %token
// declarations, so a row must stay on one line.
#ifndef VINTREL_LEXER_TOKENTABLE_HPP
#define VINTREL_LEXER_TOKENTABLE_HPP

// Applies the macro passed as TOKEN to each terminal in turn, so one list can expand into an
// enumeration, a name table or anything else made row by row. Position is the only source of a
// token's number: DOLLAR, in the seventh row, is symbol 9 and raw 264, and a row inserted above it
// shifts it and all later ones. Some words have several rows, such as WITHOUT and WITHOUT_C,
// because the grammar tells them apart by context. Each row but the last needs its closing
// backslash, and a line comment between rows would swallow the rows after it.
#define VINTREL_TOKENS(TOKEN)                                                  \
  TOKEN(LANG_XPATH2, "<Language: XPath2>")                                     \
  TOKEN(LANG_XQUERY, "<Language: XQuery>")                                     \
  TOKEN(LANG_XQUERY_FULLTEXT, "<Language: XQuery Fulltext>")                   \
  TOKEN(LANG_XQUERY_UPDATE, "<Language: XQuery Update>")                       \
  TOKEN(LANG_XQUERY_FULLTEXT_UPDATE, "<Language: XQuery Fulltext Update>")     \
  TOKEN(LANG_XSLT2, "<Language: XSLT 2.0>")                                    \
  TOKEN(DOLLAR, "$")                                                           \
  TOKEN(COLON_EQUALS, ":=")                                                    \
  TOKEN(ASTERISK, "*")                                                         \
  TOKEN(BAR, "|")                                                              \
  TOKEN(BANG_EQUALS, "!=")                                                     \
  TOKEN(LESS_THAN_EQUALS, "<=")                                                \
  TOKEN(GREATER_THAN, "> (comparison operator)")                               \
  TOKEN(GREATER_THAN_EQUALS, ">=")                                             \
  TOKEN(LESS_LESS, "<<")                                                       \
  TOKEN(GREATER_GREATER, ">>")                                                 \
  TOKEN(COLON_COLON, "::")                                                     \
  TOKEN(AT_SIGN, "@")                                                          \
  TOKEN(LSQUARE, "[")                                                          \
  TOKEN(RSQUARE, "]")                                                          \
  TOKEN(QUESTION_MARK, "?")                                                    \
  TOKEN(BAR_BAR, "||")                                                         \
  TOKEN(AMP_AMP, "&&")                                                         \
  TOKEN(LESS_THAN_OP_OR_TAG, "<")                                              \
  TOKEN(START_TAG_CLOSE, "> (start tag close)")                                \
  TOKEN(END_TAG_CLOSE, "> (end tag close)")                                    \
  TOKEN(PI_START, "<?")                                                        \
  TOKEN(XML_COMMENT_START, "<!--")                                             \
  TOKEN(XML_COMMENT_END, "-->")                                                \
  TOKEN(SLASH_SLASH, "//")                                                     \
  TOKEN(END_TAG_OPEN, "</")                                                    \
  TOKEN(PRAGMA_OPEN, "(#")                                                     \
  TOKEN(COMMA, ",")                                                            \
  TOKEN(PLUS, "+")                                                             \
  TOKEN(MINUS, "-")                                                            \
  TOKEN(SLASH, "/")                                                            \
  TOKEN(EQUALS, "= (comparison operator)")                                     \
  TOKEN(DOT, ".")                                                              \
  TOKEN(DOT_DOT, "..")                                                         \
  TOKEN(LPAR, "(")                                                             \
  TOKEN(RPAR, ")")                                                             \
  TOKEN(EMPTY_TAG_CLOSE, "/>")                                                 \
  TOKEN(VALUE_INDICATOR, "=")                                                  \
  TOKEN(OPEN_QUOT, "\\\" (open)")                                              \
  TOKEN(CLOSE_QUOT, "\\\" (close)")                                            \
  TOKEN(OPEN_APOS, "' (open)")                                                 \
  TOKEN(CLOSE_APOS, "' (close)")                                               \
  TOKEN(LBRACE, "{")                                                           \
  TOKEN(LBRACE_EXPR_ENCLOSURE, "{ (expression enclosure)")                     \
  TOKEN(RBRACE, "}")                                                           \
  TOKEN(SEMICOLON, ";")                                                        \
  TOKEN(BANG, "!")                                                             \
  TOKEN(HASH, "#")                                                             \
  TOKEN(INTEGER_NUMBER, "<integer literal>")                                   \
  TOKEN(DECIMAL_NUMBER, "<decimal literal>")                                   \
  TOKEN(DOUBLE_NUMBER, "<double literal>")                                     \
  TOKEN(ATTRIBUTE, "attribute")                                                \
  TOKEN(COMMENT, "comment")                                                    \
  TOKEN(DOCUMENT_NODE, "document-node")                                        \
  TOKEN(NODE, "node")                                                          \
  TOKEN(PROCESSING_INSTRUCTION, "processing-instruction")                      \
  TOKEN(SCHEMA_ATTRIBUTE, "schema-attribute")                                  \
  TOKEN(SCHEMA_ELEMENT, "schema-element")                                      \
  TOKEN(TEXT, "text")                                                          \
  TOKEN(EMPTY_SEQUENCE, "empty-sequence")                                      \
  TOKEN(BOUNDARY_SPACE, "boundary-space")                                      \
  TOKEN(FT_OPTION, "ft-option")                                                \
  TOKEN(BASE_URI, "base-uri")                                                  \
  TOKEN(LAX, "lax")                                                            \
  TOKEN(STRICT, "strict")                                                      \
  TOKEN(IDIV, "idiv")                                                          \
  TOKEN(CHILD, "child")                                                        \
  TOKEN(DESCENDANT, "descendant")                                              \
  TOKEN(SELF, "self")                                                          \
  TOKEN(DESCENDANT_OR_SELF, "descendant-or-self")                              \
  TOKEN(FOLLOWING_SIBLING, "following-sibling")                                \
  TOKEN(FOLLOWING, "following")                                                \
  TOKEN(PARENT, "parent")                                                      \
  TOKEN(ANCESTOR, "ancestor")                                                  \
  TOKEN(PRECEDING_SIBLING, "preceding-sibling")                                \
  TOKEN(PRECEDING, "preceding")                                                \
  TOKEN(ANCESTOR_OR_SELF, "ancestor-of-self")                                  \
  TOKEN(DOCUMENT, "document")                                                  \
  TOKEN(NOT, "not")                                                            \
  TOKEN(SENSITIVE, "sensitive")                                                \
  TOKEN(INSENSITIVE, "insensitive")                                            \
  TOKEN(DIACRITICS, "diacritics")                                              \
  TOKEN(WITHOUT, "without")                                                    \
  TOKEN(WITHOUT_C, "without (followed by content)")                            \
  TOKEN(STEMMING, "stemming")                                                  \
  TOKEN(THESAURUS, "thesaurus")                                                \
  TOKEN(STOP, "stop")                                                          \
  TOKEN(WILDCARDS, "wildcards")                                                \
  TOKEN(ENTIRE, "entire")                                                      \
  TOKEN(CONTENT, "content")                                                    \
  TOKEN(WORD, "word")                                                          \
  TOKEN(TYPE, "type")                                                          \
  TOKEN(START, "start")                                                        \
  TOKEN(END, "end")                                                            \
  TOKEN(MOST, "most")                                                          \
  TOKEN(SKIP, "skip")                                                          \
  TOKEN(COPY, "copy")                                                          \
  TOKEN(VALUE, "value")                                                        \
  TOKEN(WHITESPACE, "<whitespace>")                                            \
  TOKEN(PI_CONTENT, "<processing instruction content>")                        \
  TOKEN(XML_COMMENT_CONTENT, "<xml comment content>")                          \
  TOKEN(EQ, "eq")                                                              \
  TOKEN(NE, "ne")                                                              \
  TOKEN(LT, "lt")                                                              \
  TOKEN(LE, "le")                                                              \
  TOKEN(GT, "gt")                                                              \
  TOKEN(GE, "ge")                                                              \
  TOKEN(AT, "at")                                                              \
  TOKEN(QUOT_ATTR_CONTENT, "<quot attribute content>")                         \
  TOKEN(APOS_ATTR_CONTENT, "<apos attribute content>")                         \
  TOKEN(WHITESPACE_ELEMENT_CONTENT, "<whitespace element content>")            \
  TOKEN(ELEMENT_CONTENT, "<element content>")                                  \
  TOKEN(AT_LM, "at (followed by least or most)")                               \
  TOKEN(ORDERED, "ordered")                                                    \
  TOKEN(UNORDERED, "unordered")                                                \
  TOKEN(QNAME, "<qualified name>")                                             \
  TOKEN(XMLNS_QNAME, "<xmlns qualified name>")                                 \
  TOKEN(CONSTR_QNAME, "<computed constructor qualified name>")                 \
  TOKEN(STRING_LITERAL, "'...'")                                               \
  TOKEN(VARIABLE, "variable")                                                  \
  TOKEN(NCNAME_COLON_STAR, "<NCName>:*")                                       \
  TOKEN(STAR_COLON_NCNAME, "*:<NCName>")                                       \
  TOKEN(PI_TARGET, "<processing instruction target>")                          \
  TOKEN(PRAGMA_CONTENT, "<pragma content>")                                    \
  TOKEN(RETURN, "return")                                                      \
  TOKEN(FOR, "for")                                                            \
  TOKEN(IN, "in")                                                              \
  TOKEN(LET, "let")                                                            \
  TOKEN(WHERE, "where")                                                        \
  TOKEN(BY, "by")                                                              \
  TOKEN(ORDER, "order")                                                        \
  TOKEN(STABLE, "stable")                                                      \
  TOKEN(ASCENDING, "ascending")                                                \
  TOKEN(DESCENDING, "descending")                                              \
  TOKEN(EMPTY, "empty")                                                        \
  TOKEN(GREATEST, "greatest")                                                  \
  TOKEN(LEAST, "least")                                                        \
  TOKEN(COLLATION, "collation")                                                \
  TOKEN(SOME, "some")                                                          \
  TOKEN(EVERY, "every")                                                        \
  TOKEN(SATISFIES, "satisfies")                                                \
  TOKEN(TYPESWITCH, "typeswitch")                                              \
  TOKEN(CASE, "case")                                                          \
  TOKEN(CASE_S, "case (followed by (in)sensitive)")                            \
  TOKEN(AS, "as")                                                              \
  TOKEN(IF, "if")                                                              \
  TOKEN(THEN, "then")                                                          \
  TOKEN(ELSE, "else")                                                          \
  TOKEN(OR, "or")                                                              \
  TOKEN(AND, "and")                                                            \
  TOKEN(INSTANCE, "instance")                                                  \
  TOKEN(OF, "of")                                                              \
  TOKEN(CASTABLE, "castable")                                                  \
  TOKEN(TO, "to")                                                              \
  TOKEN(DIV, "div")                                                            \
  TOKEN(MOD, "mod")                                                            \
  TOKEN(UNION, "union")                                                        \
  TOKEN(INTERSECT, "intersect")                                                \
  TOKEN(EXCEPT, "except")                                                      \
  TOKEN(VALIDATE, "validate")                                                  \
  TOKEN(CAST, "cast")                                                          \
  TOKEN(TREAT, "treat")                                                        \
  TOKEN(IS, "is")                                                              \
  TOKEN(PRESERVE, "preserve")                                                  \
  TOKEN(STRIP, "strip")                                                        \
  TOKEN(NAMESPACE, "namespace")                                                \
  TOKEN(ITEM, "item")                                                          \
  TOKEN(EXTERNAL, "external")                                                  \
  TOKEN(ENCODING, "encoding")                                                  \
  TOKEN(NO_PRESERVE, "no-preserve")                                            \
  TOKEN(INHERIT, "inherit")                                                    \
  TOKEN(NO_INHERIT, "no-inherit")                                              \
  TOKEN(DECLARE, "declare")                                                    \
  TOKEN(CONSTRUCTION, "construction")                                          \
  TOKEN(ORDERING, "ordering")                                                  \
  TOKEN(DEFAULT, "default")                                                    \
  TOKEN(COPY_NAMESPACES, "copy-namespaces")                                    \
  TOKEN(OPTION, "option")                                                      \
  TOKEN(XQUERY, "xquery")                                                      \
  TOKEN(VERSION, "version")                                                    \
  TOKEN(IMPORT, "import")                                                      \
  TOKEN(SCHEMA, "schema")                                                      \
  TOKEN(MODULE, "module")                                                      \
  TOKEN(ELEMENT, "element")                                                    \
  TOKEN(FUNCTION, "function")                                                  \
  TOKEN(FUNCTION_EXT, "function (ext)")                                        \
  TOKEN(SCORE, "score")                                                        \
  TOKEN(FTCONTAINS, "ftcontains")                                              \
  TOKEN(WEIGHT, "weight")                                                      \
  TOKEN(WINDOW, "window")                                                      \
  TOKEN(DISTANCE, "distance")                                                  \
  TOKEN(OCCURS, "occurs")                                                      \
  TOKEN(TIMES, "times")                                                        \
  TOKEN(SAME, "same")                                                          \
  TOKEN(DIFFERENT, "different")                                                \
  TOKEN(LOWERCASE, "lowercase")                                                \
  TOKEN(UPPERCASE, "uppercase")                                                \
  TOKEN(RELATIONSHIP, "relationship")                                          \
  TOKEN(LEVELS, "levels")                                                      \
  TOKEN(LANGUAGE, "language")                                                  \
  TOKEN(ANY, "any")                                                            \
  TOKEN(ALL, "all")                                                            \
  TOKEN(PHRASE, "phrase")                                                      \
  TOKEN(EXACTLY, "exactly")                                                    \
  TOKEN(FROM, "from")                                                          \
  TOKEN(WORDS, "words")                                                        \
  TOKEN(SENTENCES, "sentences")                                                \
  TOKEN(PARAGRAPHS, "paragraphs")                                              \
  TOKEN(SENTENCE, "sentence")                                                  \
  TOKEN(PARAGRAPH, "paragraph")                                                \
  TOKEN(REPLACE, "replace")                                                    \
  TOKEN(MODIFY, "modify")                                                      \
  TOKEN(FIRST, "first")                                                        \
  TOKEN(INSERT, "insert")                                                      \
  TOKEN(BEFORE, "before")                                                      \
  TOKEN(AFTER, "after")                                                        \
  TOKEN(REVALIDATION, "revalidation")                                          \
  TOKEN(WITH, "with")                                                          \
  TOKEN(WITH_FT, "with (ft option)")                                           \
  TOKEN(NODES, "nodes")                                                        \
  TOKEN(RENAME, "rename")                                                      \
  TOKEN(LAST, "last")                                                          \
  TOKEN(DELETE, "delete")                                                      \
  TOKEN(INTO, "into")                                                          \
  TOKEN(UPDATING, "updating")                                                  \
  TOKEN(ID, "id")                                                              \
  TOKEN(KEY, "key")                                                            \
  TOKEN(TEMPLATE, "template")                                                  \
  TOKEN(MATCHES, "matches")                                                    \
  TOKEN(NAME, "name")                                                          \
  TOKEN(CALL, "call")                                                          \
  TOKEN(APPLY, "apply")                                                        \
  TOKEN(TEMPLATES, "templates")                                                \
  TOKEN(MODE, "mode")                                                          \
  TOKEN(XSLT_END_ELEMENT, "<XSLT end element>")                                \
  TOKEN(XSLT_STYLESHEET, "<xsl:stylesheet...")                                 \
  TOKEN(XSLT_TEMPLATE, "<xsl:template...")                                     \
  TOKEN(XSLT_VALUE_OF, "<xsl:value-of...")                                     \
  TOKEN(XSLT_TEXT, "<xsl:text...")                                             \
  TOKEN(XSLT_APPLY_TEMPLATES, "<xsl:apply-templates...")                       \
  TOKEN(XSLT_CALL_TEMPLATE, "<xsl:call-template...")                           \
  TOKEN(XSLT_WITH_PARAM, "<xsl:with-param...")                                 \
  TOKEN(XSLT_SEQUENCE, "<xsl:sequence...")                                     \
  TOKEN(XSLT_PARAM, "<xsl:param...")                                           \
  TOKEN(XSLT_FUNCTION, "<xsl:function...")                                     \
  TOKEN(XSLT_CHOOSE, "<xsl:choose...")                                         \
  TOKEN(XSLT_WHEN, "<xsl:when...")                                             \
  TOKEN(XSLT_OTHERWISE, "<xsl:otherwise...")                                   \
  TOKEN(XSLT_IF, "<xsl:if...")                                                 \
  TOKEN(XSLT_VARIABLE, "<xsl:variable...")                                     \
  TOKEN(XSLT_COMMENT, "<xsl:comment...")                                       \
  TOKEN(XSLT_PI, "<xsl:processing-instruction...")                             \
  TOKEN(XSLT_DOCUMENT, "<xsl:document...")                                     \
  TOKEN(XSLT_ATTRIBUTE, "<xsl:attribute...")                                   \
  TOKEN(XSLT_NAMESPACE, "<xsl:namespace...")                                   \
  TOKEN(XSLT_ELEMENT, "<xsl:element...")                                       \
  TOKEN(XSLT_ANALYZE_STRING, "<xsl:analyze-string...")                         \
  TOKEN(XSLT_MATCHING_SUBSTRING, "<xsl:matching-substring...")                 \
  TOKEN(XSLT_NON_MATCHING_SUBSTRING, "<xsl:non-matching-substring...")         \
  TOKEN(XSLT_COPY_OF, "<xsl:copy-of...")                                       \
  TOKEN(XSLT_COPY, "<xsl:copy...")                                             \
  TOKEN(XSLT_FOR_EACH, "<xsl:for-each...")                                     \
  TOKEN(XSLT_OUTPUT, "<xsl:output...")                                         \
  TOKEN(XSLT_IMPORT_SCHEMA, "<xsl:import-schema...")                           \
  TOKEN(XSLT_VERSION, "version='...'")                                         \
  TOKEN(XSLT_MODE, "mode='...'")                                               \
  TOKEN(XSLT_NAME, "name='...'")                                               \
  TOKEN(XSLT_DOCTYPE_PUBLIC, "doctype-public='...'")                           \
  TOKEN(XSLT_DOCTYPE_SYSTEM, "doctype-system='...'")                           \
  TOKEN(XSLT_ENCODING, "encoding='...'")                                       \
  TOKEN(XSLT_MEDIA_TYPE, "media-type='...'")                                   \
  TOKEN(XSLT_NORMALIZATION_FORM, "normalization-form='...'")                   \
  TOKEN(XSLT_STANDALONE, "standalone='...'")                                   \
  TOKEN(XSLT_EXCLUDE_RESULT_PREFIXES, "exclude-result-prefixes='...'")         \
  TOKEN(XSLT_NAMESPACE_STR, "namespace='...' (string)")                        \
  TOKEN(XSLT_SCHEMA_LOCATION, "schema-location='...'")                         \
  TOKEN(XSLT_TUNNEL, "tunnel='...'")                                           \
  TOKEN(XSLT_REQUIRED, "required='...'")                                       \
  TOKEN(XSLT_OVERRIDE, "override='...'")                                       \
  TOKEN(XSLT_COPY_NAMESPACES, "copy-namespaces='...'")                         \
  TOKEN(XSLT_INHERIT_NAMESPACES, "inherit-namespaces='...'")                   \
  TOKEN(XSLT_BYTE_ORDER_MARK, "byte-order-mark='...'")                         \
  TOKEN(XSLT_ESCAPE_URI_ATTRIBUTES, "escape-uri-attributes='...'")             \
  TOKEN(XSLT_INCLUDE_CONTENT_TYPE, "include-content-type='...'")               \
  TOKEN(XSLT_INDENT, "indent='...'")                                           \
  TOKEN(XSLT_OMIT_XML_DECLARATION, "omit-xml-declaration='...'")               \
  TOKEN(XSLT_UNDECLARE_PREFIXES, "undeclare-prefixes='...'")                   \
  TOKEN(XSLT_MATCH, "match='...'")                                             \
  TOKEN(XSLT_AS, "as='...'")                                                   \
  TOKEN(XSLT_SELECT, "select='...'")                                           \
  TOKEN(XSLT_PRIORITY, "priority='...'")                                       \
  TOKEN(XSLT_TEST, "test='...'")                                               \
  TOKEN(XSLT_SEPARATOR, "separator='...'")                                     \
  TOKEN(XSLT_NAMESPACE_AVT, "namespace='...' (attribute value template)")      \
  TOKEN(XSLT_REGEX, "regex='...'")                                             \
  TOKEN(XSLT_FLAGS, "flags='...'")                                             \
  TOKEN(XSLT_METHOD, "method='...'")                                           \
  TOKEN(XSLT_CDATA_SECTION_ELEMENTS, "cdata-section-elements='...'")           \
  TOKEN(XSLT_USE_CHARACTER_MAPS, "use-character-maps='...'")                   \
  TOKEN(XSLT_ELEMENT_NAME, "<XSLT element name>")                              \
  TOKEN(XSLT_XMLNS_ATTR, "<XSLT XMLNS attr>")                                  \
  TOKEN(XSLT_ATTR_NAME, "<XSLT attr name>")                                    \
  TOKEN(XSLT_TEXT_NODE, "<XSLT text node>")                                    \
  TOKEN(XSLT_WS_TEXT_NODE, "<XSLT whitespace text node>")                      \
  TOKEN(HASH_DEFAULT, "#default")                                              \
  TOKEN(HASH_ALL, "#all")                                                      \
  TOKEN(HASH_CURRENT, "#current")                                              \
  TOKEN(XML, "xml")                                                            \
  TOKEN(HTML, "html")                                                          \
  TOKEN(XHTML, "xhtml")

#endif
