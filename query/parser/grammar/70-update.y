/* Update expressions: insert (as first into, as last into, into, after,
   before), delete, replace node, replace value of node, rename, and the
   transform expression with its copy bindings. Their keywords are tokens
   only under the update language bit; every node is located at its first
   token. Inserts take the source first and the target second; replace and
   rename take the target first. */

%code {
#include "update/UDelete.hpp"
#include "update/UInsert.hpp"
#include "update/URename.hpp"
#include "update/UReplace.hpp"
#include "update/UTransform.hpp"
#include "parser/GrammarBuilders.hpp"
}

%type <nodeValue> InsertExpr DeleteExpr ReplaceExpr RenameExpr TransformExpr
%type <copyBindingList> TransformBindingList
%type <copyBinding> TransformBinding

%%

InsertExpr:
    InsertExprBegin ExprSingle TOK_AS TOK_FIRST TOK_INTO ExprSingle
    { $$ = GrammarBuilders::newAt<UInsertAsFirst>(args, @1, $2, $6); }
  | InsertExprBegin ExprSingle TOK_AS TOK_LAST TOK_INTO ExprSingle
    { $$ = GrammarBuilders::newAt<UInsertAsLast>(args, @1, $2, $6); }
  | InsertExprBegin ExprSingle TOK_INTO ExprSingle
    { $$ = GrammarBuilders::newAt<UInsertInto>(args, @1, $2, $4); }
  | InsertExprBegin ExprSingle TOK_AFTER ExprSingle
    { $$ = GrammarBuilders::newAt<UInsertAfter>(args, @1, $2, $4); }
  | InsertExprBegin ExprSingle TOK_BEFORE ExprSingle
    { $$ = GrammarBuilders::newAt<UInsertBefore>(args, @1, $2, $4); }
  ;

/* "node" and "nodes" mean the same; no trace of which was written stays. */
InsertExprBegin:
    TOK_INSERT TOK_NODE {}
  | TOK_INSERT TOK_NODES {}
  ;

DeleteExpr:
    DeleteExprBegin ExprSingle
    { $$ = GrammarBuilders::newAt<UDelete>(args, @1, $2); }
  ;

DeleteExprBegin:
    TOK_DELETE TOK_NODE {}
  | TOK_DELETE TOK_NODES {}
  ;

ReplaceExpr:
    TOK_REPLACE TOK_VALUE TOK_OF TOK_NODE ExprSingle TOK_WITH ExprSingle
    { $$ = GrammarBuilders::newAt<UReplaceValueOf>(args, @1, $5, $7); }
  | TOK_REPLACE TOK_NODE ExprSingle TOK_WITH ExprSingle
    { $$ = GrammarBuilders::newAt<UReplace>(args, @1, $3, $5); }
  ;

RenameExpr:
    TOK_RENAME TOK_NODE ExprSingle TOK_AS ExprSingle
    { $$ = GrammarBuilders::newAt<URename>(args, @1, $3, $5); }
  ;

TransformExpr:
    TOK_COPY TransformBindingList TOK_MODIFY ExprSingle TOK_RETURN ExprSingle
    { $$ = GrammarBuilders::newAt<UTransform>(args, @1, $2, $4, $6); }
  ;

TransformBindingList:
    TransformBindingList TOK_COMMA TransformBinding
    {
      $1->push_back($3);
      $$ = $1;
    }
  | TransformBinding
    {
      $$ = GrammarBuilders::vectorOf(args->newVector<VectorOfCopyBinding>(), $1);
    }
  ;

TransformBinding:
    TOK_DOLLAR VarName TOK_COLON_EQUALS ExprSingle
    {
      XPath2MemoryManager *mm = MEMMGR;
      $$ = args->setLocation(new(mm->allocate(sizeof(CopyBinding))) CopyBinding(mm, $2, $4), @1);
    }
  ;
