/* Full-text selections: the selection on the right of "ftcontains", its
   logical operators, words, positional options, ranges and units, and the
   ignore option. The options are built without their argument and chained
   over the selection once it is complete. The match options (case,
   diacritics, stemming, thesaurus, stop words, language, wildcards) and the
   occurs option are accepted without effect on matching: each writes its
   text as one line to the standard error stream. */

%code {
#include "fulltext/FTDistance.hpp"
#include "fulltext/FTLogical.hpp"
#include "fulltext/FTPositional.hpp"
#include "fulltext/FTWords.hpp"
#include "parser/GrammarBuilders.hpp"

/* "||" and "&&" extend a left operand of their own kind (List, of type
   `type`): a chain of words is one node of all its operands in source
   order. Any other left operand gets a new node located at the operator. */
template <class List>
static FTSelection *extendOrJoin(ParserArgs *args, FTSelection::Type type, FTSelection *left, FTSelection *right,
                                 const yyltype &location)
{
  if(left->getType() != type) return GrammarBuilders::newAt<List>(args, location, left, right);
  static_cast<List *>(left)->addArg(right);
  return left;
}
}

%type <ftSelection> FTSelection FTOr FTAnd FTMildnot FTUnaryNot FTWordsSelection FTWords
%type <ftOptionList> FTSelectionOptions
%type <ftOption> FTProximity
%type <enumValue> FTAnyallOption FTUnit FTBigUnit
%type <rangeValue> FTRange
%type <nodeValue> FTIgnoreOption

%%

FTSelection:
    FTOr FTSelectionOptions TOK_WEIGHT DecimalLiteral
    {
      /* The weight is read and has no effect. */
      $$ = GrammarBuilders::chainOptions($1, $2);
    }
  | FTOr FTSelectionOptions
    {
      $$ = GrammarBuilders::chainOptions($1, $2);
    }
  ;

FTSelectionOptions:
    %empty
    {
      $$ = args->newVector<VectorOfFTOptions>();
    }
  | FTSelectionOptions FTMatchOption { $$ = $1; }
  | FTSelectionOptions FTProximity
    {
      if($2 != 0) $1->push_back($2);
      $$ = $1;
    }
  ;

FTOr:
    FTOr TOK_BAR_BAR FTAnd { $$ = extendOrJoin<FTOr>(args, FTSelection::OR, $1, $3, @2); }
  | FTAnd
  ;

FTAnd:
    FTAnd TOK_AMP_AMP FTMildnot { $$ = extendOrJoin<FTAnd>(args, FTSelection::AND, $1, $3, @2); }
  | FTMildnot
  ;

FTMildnot:
    FTMildnot TOK_NOT TOK_IN FTUnaryNot
    { $$ = GrammarBuilders::newAt<FTMildnot>(args, @2, $1, $4); }
  | FTUnaryNot
  ;

FTUnaryNot:
    TOK_BANG FTWordsSelection
    { $$ = GrammarBuilders::newAt<FTUnaryNot>(args, @1, $2); }
  | FTWordsSelection
  ;

FTWordsSelection:
    TOK_LPAR FTSelection TOK_RPAR { $$ = $2; }
  | FTWords
  ;

FTWords:
    Literal FTAnyallOption { $$ = GrammarBuilders::newWords(args, $1, $2, @1); }
  | VarRef FTAnyallOption { $$ = GrammarBuilders::newWords(args, $1, $2, @1); }
  | ContextItemExpr FTAnyallOption { $$ = GrammarBuilders::newWords(args, $1, $2, @1); }
  | FunctionCall FTAnyallOption { $$ = GrammarBuilders::newWords(args, $1, $2, @1); }
  | TOK_LBRACE_EXPR_ENCLOSURE Expr TOK_RBRACE FTAnyallOption { $$ = GrammarBuilders::newWords(args, $2, $4, @1); }
  ;

FTProximity:
    TOK_ORDERED
    { $$ = GrammarBuilders::newAt<FTOrder>(args, @1, static_cast<FTSelection *>(0)); }
  | TOK_WINDOW UnionExpr FTUnit
    { $$ = GrammarBuilders::newAt<FTWindow>(args, @1, $2, static_cast<FTOption::FTUnit>($3)); }
  | TOK_DISTANCE FTRange FTUnit
    { $$ = GrammarBuilders::newAt<FTDistance>(args, @1, *$2, static_cast<FTOption::FTUnit>($3)); }
  | TOK_OCCURS FTRange TOK_TIMES
    {
      GrammarBuilders::traceOption("occurs");
      $$ = 0;
    }
  | TOK_SAME FTBigUnit
    { $$ = GrammarBuilders::newAt<FTScope>(args, @1, FTScope::SAME, static_cast<FTOption::FTUnit>($2)); }
  | TOK_DIFFERENT FTBigUnit
    { $$ = GrammarBuilders::newAt<FTScope>(args, @1, FTScope::DIFFERENT, static_cast<FTOption::FTUnit>($2)); }
  | TOK_AT TOK_START
    { $$ = GrammarBuilders::newAt<FTContent>(args, @1, FTContent::AT_START); }
  | TOK_AT TOK_END
    { $$ = GrammarBuilders::newAt<FTContent>(args, @1, FTContent::AT_END); }
  | TOK_ENTIRE TOK_CONTENT
    { $$ = GrammarBuilders::newAt<FTContent>(args, @1, FTContent::ENTIRE_CONTENT); }
  ;

FTMatchOption:
    FTCaseOption
  | FTDiacriticsOption
  | FTStemOption
  | FTThesaurusOption
  | FTStopwordOption
  | FTLanguageOption
  | FTWildCardOption
  ;

FTCaseOption:
    TOK_LOWERCASE { GrammarBuilders::traceOption("lowercase"); }
  | TOK_UPPERCASE { GrammarBuilders::traceOption("uppercase"); }
  | TOK_CASE_S TOK_SENSITIVE { GrammarBuilders::traceOption("case sensitive"); }
  | TOK_CASE_S TOK_INSENSITIVE { GrammarBuilders::traceOption("case insensitive"); }
  ;

FTDiacriticsOption:
    TOK_WITH_FT TOK_DIACRITICS { GrammarBuilders::traceOption("with diacritics"); }
  | TOK_WITHOUT TOK_DIACRITICS { GrammarBuilders::traceOption("without diacritics"); }
  | TOK_DIACRITICS TOK_SENSITIVE { GrammarBuilders::traceOption("diacritics sensitive"); }
  | TOK_DIACRITICS TOK_INSENSITIVE { GrammarBuilders::traceOption("diacritics insensitive"); }
  ;

FTStemOption:
    TOK_WITH_FT TOK_STEMMING { GrammarBuilders::traceOption("with stemming"); }
  | TOK_WITHOUT TOK_STEMMING { GrammarBuilders::traceOption("without stemming"); }
  ;

FTThesaurusOption:
    TOK_WITH_FT TOK_THESAURUS FTThesaurusID { GrammarBuilders::traceOption("with thesaurus"); }
  | TOK_WITH_FT TOK_THESAURUS TOK_DEFAULT { GrammarBuilders::traceOption("with thesaurus default"); }
  | TOK_WITH_FT TOK_THESAURUS TOK_LPAR FTThesaurusID FTThesaurusIDList TOK_RPAR
    {
      GrammarBuilders::traceOption("with thesaurus ()");
    }
  | TOK_WITH_FT TOK_THESAURUS TOK_LPAR TOK_DEFAULT FTThesaurusIDList TOK_RPAR
    {
      GrammarBuilders::traceOption("with thesaurus (default)");
    }
  | TOK_WITHOUT TOK_THESAURUS { GrammarBuilders::traceOption("without thesaurus"); }
  ;

FTThesaurusIDList:
    %empty
  | FTThesaurusIDList TOK_COMMA FTThesaurusID {}
  ;

FTThesaurusID:
    TOK_AT StringLiteral { GrammarBuilders::traceOption("at StringLiteral"); }
  | TOK_AT StringLiteral TOK_RELATIONSHIP StringLiteral
    {
      GrammarBuilders::traceOption("at StringLiteral relationship StringLiteral");
    }
  | TOK_AT StringLiteral FTRange TOK_LEVELS { GrammarBuilders::traceOption("at StringLiteral levels"); }
  | TOK_AT StringLiteral TOK_RELATIONSHIP StringLiteral FTRange TOK_LEVELS
    {
      GrammarBuilders::traceOption("at StringLiteral relationship StringLiteral levels");
    }
  ;

FTStopwordOption:
    TOK_WITH_FT TOK_STOP TOK_WORDS FTRefOrList FTInclExclStringLiteralList
    {
      GrammarBuilders::traceOption("with stop words");
    }
  | TOK_WITHOUT TOK_STOP TOK_WORDS { GrammarBuilders::traceOption("without stop words"); }
  | TOK_WITH_FT TOK_DEFAULT TOK_STOP TOK_WORDS FTInclExclStringLiteralList
    {
      GrammarBuilders::traceOption("with default stop words");
    }
  ;

FTInclExclStringLiteralList:
    %empty
  | FTInclExclStringLiteralList FTInclExclStringLiteral
  ;

FTRefOrList:
    TOK_AT StringLiteral { GrammarBuilders::traceOption("at StringLiteral"); }
  | TOK_LPAR FTRefOrListStringList TOK_RPAR { GrammarBuilders::traceOption("()"); }
  ;

FTRefOrListStringList:
    StringLiteral { GrammarBuilders::traceOption("StringLiteral"); }
  | FTRefOrListStringList TOK_COMMA StringLiteral { GrammarBuilders::traceOption(", StringLiteral"); }
  ;

FTInclExclStringLiteral:
    TOK_UNION FTRefOrList { GrammarBuilders::traceOption("union"); }
  | TOK_EXCEPT FTRefOrList { GrammarBuilders::traceOption("except"); }
  ;

FTLanguageOption:
    TOK_LANGUAGE StringLiteral { GrammarBuilders::traceOption("language StringLiteral"); }
  ;

FTWildCardOption:
    TOK_WITH_FT TOK_WILDCARDS { GrammarBuilders::traceOption("with wildcards"); }
  | TOK_WITHOUT TOK_WILDCARDS { GrammarBuilders::traceOption("without wildcards"); }
  ;

FTAnyallOption:
    %empty { $$ = FTWords::ANY; }
  | TOK_ANY { $$ = FTWords::ANY; }
  | TOK_ANY TOK_WORD { $$ = FTWords::ANY_WORD; }
  | TOK_ALL { $$ = FTWords::ALL; }
  | TOK_ALL TOK_WORDS { $$ = FTWords::ALL_WORDS; }
  | TOK_PHRASE { $$ = FTWords::PHRASE; }
  ;

FTRange:
    TOK_EXACTLY UnionExpr { $$ = GrammarBuilders::newRange(args, FTRange::EXACTLY, $2, 0); }
  | TOK_AT_LM TOK_LEAST UnionExpr { $$ = GrammarBuilders::newRange(args, FTRange::AT_LEAST, $3, 0); }
  | TOK_AT_LM TOK_MOST UnionExpr { $$ = GrammarBuilders::newRange(args, FTRange::AT_MOST, $3, 0); }
  | TOK_FROM UnionExpr TOK_TO UnionExpr { $$ = GrammarBuilders::newRange(args, FTRange::FROM_TO, $2, $4); }
  ;

FTUnit:
    TOK_WORDS { $$ = FTOption::WORDS; }
  | TOK_SENTENCES { $$ = FTOption::SENTENCES; }
  | TOK_PARAGRAPHS { $$ = FTOption::PARAGRAPHS; }
  ;

FTBigUnit:
    TOK_SENTENCE { $$ = FTOption::SENTENCES; }
  | TOK_PARAGRAPH { $$ = FTOption::PARAGRAPHS; }
  ;

FTIgnoreOption:
    TOK_WITHOUT_C TOK_CONTENT UnionExpr { $$ = $3; }
  ;
