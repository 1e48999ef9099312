/* Sequence types: single types, "as" declarations, occurrence
   indicators, item types and every kind test, the names inside them, and
   the URI literal. */

%code {

static SequenceType::ItemType *itemTest(ParserArgs *args, SequenceType::ItemType::ItemTestType test,
                                        QualifiedName *name = nullptr, QualifiedName *type = nullptr)
{
  return new(args->getMemoryManager()) SequenceType::ItemType(test, name, type);
}

static SequenceType *sequenceType(ParserArgs *args, SequenceType::ItemType *item, int occurrence,
                                  const yyltype &location)
{
  XPath2MemoryManager *mm = args->getMemoryManager();
  return args->setLocation(
      new(mm) SequenceType(item, static_cast<SequenceType::OccurrenceIndicator>(occurrence)), location);
}
}

%type <sequenceType> SingleType TypeDeclaration SequenceType
%type <enumValue> SingleTypeOccurrence OccurrenceIndicator
%type <itemType> ItemType KindTest AnyKindTest DocumentTest TextTest CommentTest PITest AttributeTest
%type <itemType> SchemaAttributeTest ElementTest SchemaElementTest
%type <qName> AtomicType AttributeName ElementName TypeName AttributeDeclaration ElementDeclaration
%type <qName> AttribNameOrWildcard ElementNameOrWildcard
%type <stringValue> URILiteral

%%

SingleType:
    AtomicType SingleTypeOccurrence
    { $$ = sequenceType(args, itemTest(args, SequenceType::ItemType::ATOMIC_TYPE_TEST, nullptr, $1), $2, @1); }
  ;

SingleTypeOccurrence:
    %empty { $$ = SequenceType::EXACTLY_ONE; }
  | TOK_QUESTION_MARK { $$ = SequenceType::ZERO_OR_ONE; }
  ;

TypeDeclaration:
    %empty
    {
      $$ = sequenceType(args, itemTest(args, SequenceType::ItemType::ANY_ITEM_TEST), SequenceType::ZERO_TO_MANY, @$);
    }
  | TOK_AS SequenceType
    {
      if(!args->lexer_->isXQuery()) {
        args->lexer_->error(args->lexer_->getLanguage(), "TypeDeclaration", @1.first_line, @1.first_column);
        YYABORT;
      }
      $$ = $2;
    }
  ;

SequenceType:
    ItemType OccurrenceIndicator { $$ = sequenceType(args, $1, $2, @1); }
  | TOK_EMPTY_SEQUENCE TOK_LPAR TOK_RPAR { $$ = LOCATION(new(MEMMGR) SequenceType(), @1); }
  ;

OccurrenceIndicator:
    %empty { $$ = SequenceType::EXACTLY_ONE; }
  | TOK_ASTERISK { $$ = SequenceType::ZERO_TO_MANY; }
  | TOK_PLUS { $$ = SequenceType::ONE_TO_MANY; }
  | TOK_QUESTION_MARK { $$ = SequenceType::ZERO_OR_ONE; }
  ;

ItemType:
    AtomicType { $$ = itemTest(args, SequenceType::ItemType::ATOMIC_TYPE_TEST, nullptr, $1); }
  | TOK_ITEM TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::ANY_ITEM_TEST); }
  | KindTest
  | FunctionType
  | ParenthesizedItemType
  ;

AtomicType:
    QName
  ;

KindTest:
    DocumentTest
  | ElementTest
  | AttributeTest
  | SchemaElementTest
  | SchemaAttributeTest
  | PITest
  | CommentTest
  | TextTest
  | AnyKindTest
  ;

AnyKindTest:
    TOK_NODE TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::ANY_NODE_TEST); }
  ;

DocumentTest:
    TOK_DOCUMENT_NODE TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::DOCUMENT_TEST); }
  | TOK_DOCUMENT_NODE TOK_LPAR ElementTest TOK_RPAR
    {
      $3->setItemTestType(SequenceType::ItemType::DOCUMENT_TEST);
      $$ = $3;
    }
  | TOK_DOCUMENT_NODE TOK_LPAR SchemaElementTest TOK_RPAR
    {
      $3->setItemTestType(SequenceType::ItemType::DOCUMENT_SCHEMA_ELEMENT_TEST);
      $$ = $3;
    }
  ;

TextTest:
    TOK_TEXT TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::TEXT_TEST); }
  ;

CommentTest:
    TOK_COMMENT TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::COMMENT_TEST); }
  ;

PITest:
    TOK_PROCESSING_INSTRUCTION TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::PI_TEST); }
  | TOK_PROCESSING_INSTRUCTION TOK_LPAR NCName TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::PI_TEST, new(MEMMGR) QualifiedName($3, MEMMGR)); }
  | TOK_PROCESSING_INSTRUCTION TOK_LPAR TOK_STRING_LITERAL TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::PI_TEST, new(MEMMGR) QualifiedName($3, MEMMGR)); }
  ;

AttributeTest:
    TOK_ATTRIBUTE TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::ATTRIBUTE_TEST); }
  | TOK_ATTRIBUTE TOK_LPAR AttribNameOrWildcard TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::ATTRIBUTE_TEST, $3); }
  | TOK_ATTRIBUTE TOK_LPAR AttribNameOrWildcard TOK_COMMA TypeName TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::ATTRIBUTE_TEST, $3, $5); }
  ;

AttribNameOrWildcard:
    AttributeName
  | TOK_ASTERISK { $$ = nullptr; }
  ;

SchemaAttributeTest:
    TOK_SCHEMA_ATTRIBUTE TOK_LPAR AttributeDeclaration TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::SCHEMA_ATTRIBUTE_TEST, $3); }
  ;

AttributeDeclaration:
    AttributeName
  ;

ElementTest:
    TOK_ELEMENT TOK_LPAR TOK_RPAR { $$ = itemTest(args, SequenceType::ItemType::ELEMENT_TEST); }
  | TOK_ELEMENT TOK_LPAR ElementNameOrWildcard TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::ELEMENT_TEST, $3); }
  | TOK_ELEMENT TOK_LPAR ElementNameOrWildcard TOK_COMMA TypeName TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::ELEMENT_TEST, $3, $5); }
  | TOK_ELEMENT TOK_LPAR ElementNameOrWildcard TOK_COMMA TypeName TOK_QUESTION_MARK TOK_RPAR
    {
      $$ = itemTest(args, SequenceType::ItemType::ELEMENT_TEST, $3, $5);
      $$->setAllowNilled(true);
    }
  ;

ElementNameOrWildcard:
    ElementName
  | TOK_ASTERISK { $$ = nullptr; }
  ;

SchemaElementTest:
    TOK_SCHEMA_ELEMENT TOK_LPAR ElementDeclaration TOK_RPAR
    { $$ = itemTest(args, SequenceType::ItemType::SCHEMA_ELEMENT_TEST, $3); }
  ;

ElementDeclaration:
    ElementName
  ;

AttributeName:
    QName
  ;

ElementName:
    QName
  ;

TypeName:
    QName
  ;

URILiteral:
    TOK_STRING_LITERAL
    {
      /* A copy: the token text may be shared by the string pool. */
      XMLCh *uri = xercesc::XMLString::replicate($1, MEMMGR);
      xercesc::XMLString::collapseWS(uri, MEMMGR);
      if(*uri != 0 && !XPath2Utils::isValidURI(uri, MEMMGR)) REPORT_ERROR(@1, URILiteralInvalid);
      $$ = uri;
    }
  ;
