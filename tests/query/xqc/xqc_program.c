/* The XQC interface as a C client sees it: one case per run, named by the
 * program's argument. A failed check prints its line and the case fails. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xqc.h"

/* Shared by the whole run: CHECK raises it and main turns any nonzero count into exit code 1. A
   failed check does not end the case, so one run can report several. */
static int failures = 0;

/* The do/while(0) makes the macro one statement, so it also fits an unbraced if. The condition is
   evaluated exactly once, which lets calls with side effects such as next stand inside it. Nothing
   returns on failure: code after a failed check still runs, so pointers that may be null need a
   test of their own. */
#define CHECK(cond)                                                 \
  do {                                                              \
    if(!(cond)) {                                                   \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                   \
    }                                                               \
  } while(0)

/* A null string fails the check instead of reaching strcmp. The first argument is evaluated twice
   when it is not null, so a call written there, such as first_value, executes its expression twice
   and has to give the same text both times. */
#define CHECK_STR(actual, expected) CHECK((actual) != NULL && strcmp((actual), (expected)) == 0)

static const char *STANDARD_ERRORS = "http://www.w3.org/2005/xqt-errors";

/* An error handler that records its calls. */
typedef struct {
  /* Must stay the first member: the engine is given the address of this field, and record casts
     that address back to the whole Recorder. */
  XQC_ErrorHandler handler;
  int calls;
  XQC_Error code;
  /* The strings are copied, cut to the array's size if need be, so the checks can read them after
     the handler has returned. */
  char uri[128];
  char name[64];
  char description[512];
  /* A null name and an empty one are both stored as "", so this flag and had_uri keep the
     difference. */
  int had_name;
  int had_uri;
} Recorder;

/* Called by the engine through the handler's error pointer. It only stores what it was given and
   counts the call; the cases then compare the stored code with the one returned by prepare or
   next. */
static void record(XQC_ErrorHandler *handler, XQC_Error error, const char *uri, const char *localname,
                   const char *description, XQC_Sequence *object)
{
  /* Valid only for handlers that sit inside a Recorder, which holds for each handler registered in
     this program. */
  Recorder *r = (Recorder *)handler;
  ++r->calls;
  r->code = error;
  r->had_name = localname != NULL;
  r->had_uri = uri != NULL;
  snprintf(r->uri, sizeof r->uri, "%s", uri != NULL ? uri : "");
  snprintf(r->name, sizeof r->name, "%s", localname != NULL ? localname : "");
  snprintf(r->description, sizeof r->description, "%s", description);
  /* The queries here call error() with two arguments at most, so there is no error object to pass
     on. */
  CHECK(object == NULL);
}

/* Has to run before the handler is registered. Clearing the whole struct starts calls at 0, which
   is why the cases can compare it with absolute counts. */
static void recorder_init(Recorder *r)
{
  memset(r, 0, sizeof *r);
  r->handler.error = record;
}

/* Created by main before the chosen case runs and freed by main afterwards; the cases use it but
   do not free it. */
static XQC_Implementation *impl;

/* Prepares and executes `query` with no contexts; the first `next` code in
 * *first. */
static XQC_Sequence *run(const char *query, XQC_DynamicContext *dyn, XQC_Expression **out)
{
  /* Starts as null so that the test after prepare can tell a failure from a result. */
  XQC_Expression *expr = NULL;
  XQC_Sequence *seq = NULL;
  CHECK(impl->prepare(impl, query, NULL, &expr) == XQC_NO_ERROR);
  /* On this path *out is not written, so the caller has no expression to free. */
  if(expr == NULL) return NULL;
  /* Executing does not yet move to an item: the sequence stands before its first one until the
     caller calls next. */
  CHECK(expr->execute(expr, dyn, &seq) == XQC_NO_ERROR);
  *out = expr;
  /* The caller owns both the sequence and the expression in *out and frees the two. */
  return seq;
}

/* Versions 0 and 1 are accepted, and the numbers on either side of them, -1 and 2, give null. Both
   implementations exist side by side, together with the one main made, and each is freed on its
   own. */
static void case_versions(void)
{
  XQC_Implementation *v0 = createXQCImplementation(0);
  XQC_Implementation *v1 = createXQCImplementation(1);
  CHECK(v0 != NULL);
  CHECK(v1 != NULL);
  CHECK(createXQCImplementation(2) == NULL);
  CHECK(createXQCImplementation(-1) == NULL);
  CHECK(v0->get_interface(v0, "anything") == NULL);
  v1->free(v1);
  v0->free(v0);
}

/* Follows a sequence through its three states: before the first item, on an item and past the end.
   Reading the item type works only in the middle state; in the other two it answers
   XQC_NO_CURRENT_ITEM. */
static void case_prepare(void)
{
  XQC_Expression *expr;
  XQC_Sequence *seq = run("1 + 1", NULL, &expr);
  XQC_ItemType type;
  int value = 0;
  CHECK(seq->item_type(seq, &type) == XQC_NO_CURRENT_ITEM);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->item_type(seq, &type) == XQC_NO_ERROR);
  /* The sum is an xs:integer, but the item type reports integers as decimal. The exact name comes
     from type_name, as case_type_name_buffer checks. */
  CHECK(type == XQC_DECIMAL_TYPE);
  CHECK(seq->integer_value(seq, &value) == XQC_NO_ERROR);
  CHECK(value == 2);
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  CHECK(seq->item_type(seq, &type) == XQC_NO_CURRENT_ITEM);
  CHECK(seq->get_interface(seq, "x") == NULL);
  CHECK(expr->get_interface(expr, "x") == NULL);
  seq->free(seq);
  /* An expression runs any number of times. */
  CHECK(expr->execute(expr, NULL, &seq) == XQC_NO_ERROR);
  /* The second execution has its own position, so it has an item again although the first sequence
     was read to its end. */
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  seq->free(seq);
  expr->free(expr);
}

/* Errors found by prepare reach the handler of the static context passed to it. The handler is
   called once per failed prepare and gets the same code that prepare returns. */
static void case_syntax_error(void)
{
  XQC_StaticContext *sc = NULL;
  XQC_Expression *expr = NULL;
  Recorder r;
  XQC_Error code;
  recorder_init(&r);
  CHECK(impl->create_context(impl, &sc) == XQC_NO_ERROR);
  CHECK(sc->set_error_handler(sc, &r.handler) == XQC_NO_ERROR);
  code = impl->prepare(impl, "1 +", sc, &expr);
  CHECK(code != XQC_NO_ERROR);
  /* A failed prepare leaves the caller's pointer null, so there is nothing to free. */
  CHECK(expr == NULL);
  CHECK(r.calls == 1);
  CHECK(r.code == code);
  CHECK_STR(r.uri, STANDARD_ERRORS);
  CHECK_STR(r.name, "XPST0003");
  CHECK(strstr(r.description, "XPST0003") != NULL);
  /* A static error of resolution. */
  code = impl->prepare(impl, "$undeclared", sc, &expr);
  CHECK(code == XQC_STATIC_ERROR);
  /* The recorder is not reset between the two queries, so the count goes from 1 to 2. */
  CHECK(r.calls == 2);
  CHECK_STR(r.name, "XPST0008");
  /* Without a static context nothing is reported. */
  CHECK(impl->prepare(impl, "1 +", NULL, &expr) != XQC_NO_ERROR);
  /* Still 2: the handler belongs to sc, and this prepare was given no static context. */
  CHECK(r.calls == 2);
  sc->free(sc);
}

/* Provokes a static error whose message carries no error code, to check that the handler then gets
   a null name along with a usable description. */
static void case_uncoded_error(void)
{
  /* The query below repeats this name in its import, so the two must be changed together. The path
     is relative, so the file is written to the working directory. */
  const char *path = "xqc-program-not-a-module.xq";
  XQC_StaticContext *sc = NULL;
  XQC_Expression *expr = NULL;
  Recorder r;
  FILE *file = fopen(path, "w");
  CHECK(file != NULL);
  if(file == NULL) return;
  /* A lone expression is a main module; without a module declaration it cannot be imported as a
     library. */
  fputs("1", file);
  fclose(file);
  recorder_init(&r);
  CHECK(impl->create_context(impl, &sc) == XQC_NO_ERROR);
  CHECK(sc->set_error_handler(sc, &r.handler) == XQC_NO_ERROR);
  CHECK(impl->prepare(impl, "import module namespace m = 'urn:m' at 'xqc-program-not-a-module.xq'; 1", sc, &expr) ==
        XQC_STATIC_ERROR);
  CHECK(r.calls == 1);
  CHECK(!r.had_name);
  CHECK(strstr(r.description, " is not a module") != NULL);
  /* Removes the file so that the run leaves nothing in the working directory. */
  remove(path);
  sc->free(sc);
}

/* Each row must prepare and execute without error and fail only on the first next. Queries whose
   error is already found by prepare, like the one in case_type_error, do not fit this table. */
static void case_dynamic_error(void)
{
  /* The first [err:NAME] of the message names the error; none: nulls. */
  static const struct {
    const char *query;
    /* The name comes from the message and not from the QName given to error(): the second row
       raises 'local', yet ABCD0001 is expected, because it is the first bracketed code in the
       text. Null marks a message without such a code. */
    const char *name;
  } rows[] = {
    {"error(QName('http://www.w3.org/2005/xqt-errors', 'FOER0000'), 'boom [err:FOER0000] [err:OTHER]')", "FOER0000"},
    {"declare variable $e := '[err:ABCD0001] then [err:EFGH0002]'; error(xs:QName('local'), $e)", "ABCD0001"},
    {"declare variable $e := 'a plain message'; error(xs:QName('local'), $e)", NULL},
    {"declare variable $d := 0; 1 idiv $d", "FOAR0001"},
  };
  size_t i;
  for(i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    XQC_Expression *expr = NULL;
    XQC_DynamicContext *dyn = NULL;
    XQC_Sequence *seq = NULL;
    Recorder r;
    recorder_init(&r);
    CHECK(impl->prepare(impl, rows[i].query, NULL, &expr) == XQC_NO_ERROR);
    /* Skips the row only; the failed check above has already been counted. */
    if(expr == NULL) continue;
    CHECK(expr->create_context(expr, &dyn) == XQC_NO_ERROR);
    CHECK(dyn->set_error_handler(dyn, &r.handler) == XQC_NO_ERROR);
    CHECK(expr->execute(expr, dyn, &seq) == XQC_NO_ERROR);
    /* Execution has not evaluated the query yet, so the handler must still be silent here. The
       report comes with the next that fails. */
    CHECK(r.calls == 0);
    CHECK(seq->next(seq) == XQC_DYNAMIC_ERROR);
    CHECK(r.calls == 1);
    CHECK(r.code == XQC_DYNAMIC_ERROR);
    if(rows[i].name != NULL) {
      /* The namespace is the standard one for any name found in the message, even for the invented
         ABCD0001. */
      CHECK_STR(r.uri, STANDARD_ERRORS);
      CHECK_STR(r.name, rows[i].name);
    }
    else {
      CHECK(!r.had_name && !r.had_uri);
    }
    seq->free(seq);
    dyn->free(dyn);
    expr->free(expr);
  }
}

/* A parsed document arrives as a sequence of exactly one document node, which the caller has to
   step onto with next before reading it. */
static void case_documents(void)
{
  XQC_Sequence *seq = NULL;
  XQC_ItemType type;
  const char *value;
  CHECK(impl->parse_document(impl, "<a>x<b>y</b></a>", &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->item_type(seq, &type) == XQC_NO_ERROR);
  CHECK(type == XQC_DOCUMENT_TYPE);
  CHECK(seq->string_value(seq, &value) == XQC_NO_ERROR);
  /* The string value of a document joins its text nodes in document order: "x" directly in a, then
     "y" inside b. */
  CHECK_STR(value, "xy");
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  seq->free(seq);
  /* Cleared because it still holds the freed sequence; the null check below then shows that a
     failed parse hands nothing out. */
  seq = NULL;
  CHECK(impl->parse_document(impl, "<a>", &seq) == XQC_PARSE_ERROR);
  CHECK(seq == NULL);
}

/* Sequences built from C arrays behave like query results: they start before the first item, and
   the end can be asked for again and again. */
static void case_sequences(void)
{
  int ints[] = {1, 2, 3};
  double doubles[] = {0.5};
  const char *strings[] = {"a", "b", "c"};
  XQC_Sequence *seq = NULL;
  XQC_ItemType type;
  int value = 0;
  double d = 0;
  const char *text;
  CHECK(impl->create_integer_sequence(impl, ints, 3, &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->integer_value(seq, &value) == XQC_NO_ERROR);
  CHECK(value == 2);
  CHECK(seq->item_type(seq, &type) == XQC_NO_ERROR);
  CHECK(type == XQC_DECIMAL_TYPE);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  /* A second next at the end gives the same answer as the first, so a loop that calls it once too
     often does no harm. */
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  CHECK(seq->integer_value(seq, &value) == XQC_NO_CURRENT_ITEM);
  seq->free(seq);

  CHECK(impl->create_string_sequence(impl, strings, 3, &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->string_value(seq, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "a");
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->string_value(seq, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "c");
  /* The text "c" is not an integer. Either answer is accepted: an error code, or success with 0
     stored. */
  CHECK(seq->integer_value(seq, &value) == XQC_INTERNAL_ERROR || value == 0);
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  seq->free(seq);

  /* A count of 0 gives an empty sequence, the same result as create_empty_sequence below. */
  CHECK(impl->create_string_sequence(impl, strings, 0, &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  seq->free(seq);
  CHECK(impl->create_empty_sequence(impl, &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  seq->free(seq);

  CHECK(impl->create_double_sequence(impl, doubles, 1, &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->double_value(seq, &d) == XQC_NO_ERROR);
  /* Comparing with == is exact here because 0.5 has an exact binary form. */
  CHECK(d == 0.5);
  CHECK(seq->item_type(seq, &type) == XQC_NO_ERROR);
  CHECK(type == XQC_DOUBLE_TYPE);
  seq->free(seq);
}

/* The name returned by type_name lives in a buffer that the next call on the same sequence
   overwrites, so a client that wants to keep a name has to copy it. */
static void case_type_name_buffer(void)
{
  XQC_Expression *expr;
  XQC_Sequence *seq = run("(1, 'a')", NULL, &expr);
  const char *uri, *name, *first;
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->type_name(seq, &uri, &name) == XQC_NO_ERROR);
  CHECK_STR(uri, "http://www.w3.org/2001/XMLSchema");
  CHECK_STR(name, "integer");
  /* Keeps the address, not the text: after the second type_name call the same pointer reads
     "string" instead of "integer". */
  first = name;
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->type_name(seq, &uri, &name) == XQC_NO_ERROR);
  CHECK(name == first);
  CHECK_STR(first, "string");
  seq->free(seq);
  expr->free(expr);
}

/* Tells four answers apart: a name with a namespace, a name without one, an item that is not a
   node, and a node that has no name. */
static void case_node_names(void)
{
  XQC_Expression *expr;
  XQC_Sequence *seq = run("(<e xmlns='urn:e'/>, <f/>, 'text', document { <g/> })", NULL, &expr);
  /* The dummy text makes sure that the nulls checked for the document node were written by the
     calls. */
  const char *uri = "x", *name = "x";
  CHECK(seq->node_name(seq, &uri, &name) == XQC_NO_CURRENT_ITEM);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->node_name(seq, &uri, &name) == XQC_NO_ERROR);
  CHECK_STR(uri, "urn:e");
  CHECK_STR(name, "e");
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->node_name(seq, &uri, &name) == XQC_NO_ERROR);
  /* An element in no namespace gives an empty URI, not a null one. */
  CHECK_STR(uri, "");
  CHECK_STR(name, "f");
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->node_name(seq, &uri, &name) == XQC_NOT_NODE);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->node_name(seq, &uri, &name) == XQC_NO_ERROR);
  /* A document node has no name, yet the call succeeds; the caller sees it only from the two
     nulls. */
  CHECK(uri == NULL);
  CHECK(name == NULL);
  seq->free(seq);
  expr->free(expr);
}

/* Item types of nodes and their string values, in one result. */
static void case_item_types(void)
{
  XQC_Expression *expr;
  XQC_Sequence *seq =
    run("let $e := <e a='1'>x<f>y</f><!--c--><?p d?></e> return ($e/@a, $e, $e/text(), $e/comment(), "
        "$e/processing-instruction(), document { $e })",
        NULL, &expr);
  static const struct {
    /* The rows follow the order of the items in the query's return clause, so a change to one
       needs the same change in the other. */
    XQC_ItemType type;
    /* The element's value is "xy" because comments and processing instructions do not count
       towards it, while $e/text() selects only the direct child "x". A processing instruction
       gives its data, "d", without its target p. */
    const char *value;
  } rows[] = {{XQC_ATTRIBUTE_TYPE, "1"},  {XQC_ELEMENT_TYPE, "xy"}, {XQC_TEXT_TYPE, "x"},
              {XQC_COMMENT_TYPE, "c"},    {XQC_PROCESSING_INSTRUCTION_TYPE, "d"},
              {XQC_DOCUMENT_TYPE, "xy"}};
  size_t i;
  for(i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    /* No row expects this type, so a call that leaves it unwritten cannot pass. */
    XQC_ItemType type = XQC_EMPTY_TYPE;
    const char *text = NULL;
    CHECK(seq->next(seq) == XQC_NO_ERROR);
    CHECK(seq->item_type(seq, &type) == XQC_NO_ERROR);
    /* CHECK prints only the condition's source text, which is the same for each row, so the row
       and the actual type are printed here. */
    if(type != rows[i].type) fprintf(stderr, "row %u: item type %d\n", (unsigned)i, (int)type);
    CHECK(type == rows[i].type);
    CHECK(seq->string_value(seq, &text) == XQC_NO_ERROR);
    CHECK_STR(text, rows[i].value);
  }
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  seq->free(seq);
  expr->free(expr);
}

/* A type error found while the query is prepared: its code, the standard
 * namespace, the error's name and the whole message. */
static void case_type_error(void)
{
  XQC_StaticContext *sc = NULL;
  XQC_Expression *expr = NULL;
  Recorder r;
  XQC_Error code;
  recorder_init(&r);
  CHECK(impl->create_context(impl, &sc) == XQC_NO_ERROR);
  CHECK(sc->set_error_handler(sc, &r.handler) == XQC_NO_ERROR);
  /* Both operands are literals, so the type conflict is known without running the query. */
  code = impl->prepare(impl, "1 + 'a'", sc, &expr);
  /* The engine raises it as an error of evaluation found early: code 11. */
  CHECK(code == XQC_DYNAMIC_ERROR);
  CHECK(expr == NULL);
  CHECK(r.calls == 1);
  CHECK(r.code == code);
  CHECK_STR(r.uri, STANDARD_ERRORS);
  CHECK_STR(r.name, "XPTY0004");
  /* Being longer than the bracketed code alone shows that the description holds message text as
     well. */
  CHECK(strlen(r.description) > strlen("[err:XPTY0004]"));
  CHECK(strstr(r.description, "[err:XPTY0004]") != NULL);
  sc->free(sc);
}

/* Builds one-item sequences from a type and the text of a value. The text must be valid for the
   type, and the type must be one that can be made from text. */
static void case_singletons(void)
{
  XQC_Sequence *seq = NULL;
  XQC_ItemType type;
  const char *text;
  double d = 0;
  CHECK(impl->create_singleton_sequence(impl, XQC_STRING_TYPE, "abc", &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->item_type(seq, &type) == XQC_NO_ERROR);
  CHECK(type == XQC_STRING_TYPE);
  CHECK(seq->string_value(seq, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "abc");
  seq->free(seq);
  CHECK(impl->create_singleton_sequence(impl, XQC_DOUBLE_TYPE, "2.5e0", &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->double_value(seq, &d) == XQC_NO_ERROR);
  CHECK(d == 2.5);
  CHECK(seq->next(seq) == XQC_END_OF_SEQUENCE);
  seq->free(seq);
  seq = NULL;
  /* Three different refusals follow: a node type, text that is no boolean, and the type that
     stands for no item. None of them may write seq, which the null check afterwards confirms. */
  CHECK(impl->create_singleton_sequence(impl, XQC_ELEMENT_TYPE, "x", &seq) == XQC_INVALID_ARGUMENT);
  CHECK(impl->create_singleton_sequence(impl, XQC_BOOLEAN_TYPE, "perhaps", &seq) == XQC_INVALID_ARGUMENT);
  CHECK(impl->create_singleton_sequence(impl, XQC_EMPTY_TYPE, "x", &seq) == XQC_INVALID_ARGUMENT);
  CHECK(seq == NULL);
  CHECK(impl->create_singleton_sequence(impl, XQC_BOOLEAN_TYPE, "true", &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->item_type(seq, &type) == XQC_NO_ERROR && type == XQC_BOOLEAN_TYPE);
  CHECK(seq->string_value(seq, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "true");
  seq->free(seq);
}

/* The timezone is an offset in minutes, limited to 14 hours either way: 14 * 60 = 840. Both limits
   are accepted and the next minute beyond each is refused. */
static void case_timezone(void)
{
  XQC_Expression *expr = NULL;
  XQC_DynamicContext *dyn = NULL;
  XQC_Sequence *seq = NULL;
  const char *text;
  /* Outside the valid range on purpose, so a getter that stores nothing fails the range check. */
  int tz = 12345;
  CHECK(impl->prepare(impl, "implicit-timezone()", NULL, &expr) == XQC_NO_ERROR);
  CHECK(expr->create_context(expr, &dyn) == XQC_NO_ERROR);
  CHECK(dyn->get_implicit_timezone(dyn, &tz) == XQC_NO_ERROR);
  /* The default offset is not fixed here, so only its range is checked. */
  CHECK(tz >= -840 && tz <= 840);
  CHECK(dyn->set_implicit_timezone(dyn, 840) == XQC_NO_ERROR);
  CHECK(dyn->set_implicit_timezone(dyn, -840) == XQC_NO_ERROR);
  CHECK(dyn->set_implicit_timezone(dyn, 841) == XQC_INTERNAL_ERROR);
  CHECK(dyn->set_implicit_timezone(dyn, -841) == XQC_INTERNAL_ERROR);
  CHECK(dyn->get_implicit_timezone(dyn, &tz) == XQC_NO_ERROR);
  /* The last accepted value is still in force: the two refused calls changed nothing. */
  CHECK(tz == -840);
  CHECK(dyn->set_implicit_timezone(dyn, 90) == XQC_NO_ERROR);
  CHECK(expr->execute(expr, dyn, &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->string_value(seq, &text) == XQC_NO_ERROR);
  /* 90 minutes are one hour and thirty minutes, written as a duration. */
  CHECK_STR(text, "PT1H30M");
  CHECK(dyn->get_interface(dyn, "x") == NULL);
  seq->free(seq);
  dyn->free(dyn);
  expr->free(expr);
}

/* The string value of the first item of one execution (static buffer). */
static const char *first_value(XQC_Expression *expr, XQC_DynamicContext *dyn, char *buffer, size_t size)
{
  /* The text goes into the caller's buffer, cut to size if it is longer, and so stays readable
     after the sequence is freed. Failures come back as marker strings, which lets a case check
     them with CHECK_STR. */
  XQC_Sequence *seq = NULL;
  const char *text = "";
  buffer[0] = 0;
  /* This returns a literal and leaves the buffer empty, so callers must use the return value and
     not the buffer. */
  if(expr->execute(expr, dyn, &seq) != XQC_NO_ERROR) return "<execute failed>";
  /* An empty result and an error on the first next both end in "<no item>"; the caller cannot tell
     them apart. */
  if(seq->next(seq) == XQC_NO_ERROR && seq->string_value(seq, &text) == XQC_NO_ERROR)
    snprintf(buffer, size, "%s", text);
  else
    snprintf(buffer, size, "<no item>");
  seq->free(seq);
  return buffer;
}

/* Binds, replaces and removes external variables. A sequence given to set_variable is not freed by
   the client afterwards, unlike one given to set_context_item; a sequence obtained from
   get_variable is the client's to free. */
static void case_variables(void)
{
  XQC_Expression *expr = NULL;
  XQC_DynamicContext *dyn = NULL;
  XQC_Sequence *value = NULL, *got = NULL;
  int ints[] = {7};
  int others[] = {8, 9};
  char buffer[64];
  int n = 0;
  CHECK(impl->prepare(impl, "declare namespace p = 'urn:p'; declare variable $x external; "
                            "declare variable $p:y external; concat($x, '/', $p:y)", NULL, &expr) == XQC_NO_ERROR);
  CHECK(expr->create_context(expr, &dyn) == XQC_NO_ERROR);
  CHECK(impl->create_integer_sequence(impl, ints, 1, &value) == XQC_NO_ERROR);
  CHECK(dyn->set_variable(dyn, NULL, "x", value) == XQC_NO_ERROR);
  CHECK(impl->create_string_sequence(impl, (const char *[]){"why"}, 1, &value) == XQC_NO_ERROR);
  CHECK(dyn->set_variable(dyn, "urn:p", "y", value) == XQC_NO_ERROR);
  CHECK_STR(first_value(expr, dyn, buffer, sizeof buffer), "7/why");

  /* Replace, read back, remove, remove again. */
  CHECK(impl->create_integer_sequence(impl, others, 2, &value) == XQC_NO_ERROR);
  /* An empty namespace URI and a null one mean the same variable: this replaces the value set with
     null above, and the read with null finds it. */
  CHECK(dyn->set_variable(dyn, "", "x", value) == XQC_NO_ERROR);
  CHECK(dyn->get_variable(dyn, NULL, "x", &got) == XQC_NO_ERROR);
  CHECK(got != NULL);
  CHECK(got->next(got) == XQC_NO_ERROR);
  CHECK(got->integer_value(got, &n) == XQC_NO_ERROR);
  CHECK(n == 8);
  CHECK(got->next(got) == XQC_NO_ERROR);
  CHECK(got->integer_value(got, &n) == XQC_NO_ERROR);
  CHECK(n == 9);
  CHECK(got->next(got) == XQC_END_OF_SEQUENCE);
  got->free(got);
  /* A null value removes the binding. */
  CHECK(dyn->set_variable(dyn, NULL, "x", NULL) == XQC_NO_ERROR);
  CHECK(dyn->get_variable(dyn, NULL, "x", &got) == XQC_NO_ERROR);
  /* got held the freed sequence until now, so null shows that the getter wrote it. A missing
     variable is reported this way and not by an error code. */
  CHECK(got == NULL);
  CHECK(dyn->set_variable(dyn, NULL, "x", NULL) == XQC_NO_ERROR);
  /* The query now lacks $x: a dynamic error on the first next. */
  CHECK_STR(first_value(expr, dyn, buffer, sizeof buffer), "<no item>");
  dyn->free(dyn);
  expr->free(expr);
}

/* The context item is the current item of the sequence passed in, so that sequence must have been
   moved onto an item first. The client keeps the sequence and frees it itself. */
static void case_context_item(void)
{
  XQC_Expression *expr = NULL;
  XQC_DynamicContext *dyn = NULL;
  XQC_Sequence *doc = NULL, *item = NULL;
  char buffer[64];
  CHECK(impl->prepare(impl, "(count(//b), position(), last())", NULL, &expr) == XQC_NO_ERROR);
  CHECK(expr->create_context(expr, &dyn) == XQC_NO_ERROR);
  CHECK(impl->parse_document(impl, "<a><b/><b/></a>", &doc) == XQC_NO_ERROR);
  CHECK(dyn->set_context_item(dyn, doc) == XQC_NO_CURRENT_ITEM);
  CHECK(dyn->get_context_item(dyn, &item) == XQC_NO_ERROR);
  /* The refused call above left the context item unset, and an unset one is read as null with
     success. */
  CHECK(item == NULL);
  CHECK(doc->next(doc) == XQC_NO_ERROR);
  CHECK(dyn->set_context_item(dyn, doc) == XQC_NO_ERROR);
  /* The query returns three items but first_value reads only the first, the count of the two b
     elements. */
  CHECK_STR(first_value(expr, dyn, buffer, sizeof buffer), "2");
  CHECK(dyn->get_context_item(dyn, &item) == XQC_NO_ERROR);
  CHECK(item != NULL);
  if(item != NULL) {
    XQC_ItemType type;
    /* The item comes back as a new sequence that stands before it, so next is needed here too. */
    CHECK(item->next(item) == XQC_NO_ERROR);
    CHECK(item->item_type(item, &type) == XQC_NO_ERROR);
    CHECK(type == XQC_DOCUMENT_TYPE);
    item->free(item);
  }
  CHECK(dyn->set_context_item(dyn, NULL) == XQC_NO_ERROR);
  CHECK(dyn->get_context_item(dyn, &item) == XQC_NO_ERROR);
  CHECK(item == NULL);
  dyn->free(dyn);
  doc->free(doc);
  expr->free(expr);
}

/* The string values of one execution's items, joined by commas. */
static const char *joined_values(XQC_Expression *expr, XQC_DynamicContext *dyn, char *buffer, size_t size)
{
  XQC_Sequence *seq = NULL;
  const char *text;
  /* Each item is appended at the current end of this buffer, so it has to start as an empty
     string. */
  buffer[0] = 0;
  if(expr->execute(expr, dyn, &seq) != XQC_NO_ERROR) return "<execute failed>";
  /* The loop stops at the end of the sequence and also on an error, so a result cut short by an
     error looks like a shorter list. */
  while(seq->next(seq) == XQC_NO_ERROR && seq->string_value(seq, &text) == XQC_NO_ERROR) {
    size_t len = strlen(buffer);
    /* The comma is left out while the buffer is empty: 6, 1 and 1 become "6", "6,1" and "6,1,1".
       In a full buffer one byte remains, which takes just the terminator. */
    snprintf(buffer + len, size - len, len != 0 ? ",%s" : "%s", text);
  }
  seq->free(seq);
  return buffer;
}

/* Items outlive the client objects they came from: a context item or a
 * bound value stays readable after the sequence it was taken from, or the
 * dynamic context that bound it, is freed. */
static void case_lifetimes(void)
{
  int five[] = {5}, ints[] = {1, 2};
  XQC_Expression *expr = NULL, *other = NULL;
  XQC_DynamicContext *dyn = NULL;
  XQC_Sequence *doc = NULL, *value = NULL, *got = NULL, *seq = NULL;
  const char *uri, *name;
  char buffer[64];
  int n = 0;

  /* A document context item whose sequence is freed at once. */
  CHECK(impl->prepare(impl, "/a", NULL, &expr) == XQC_NO_ERROR);
  CHECK(expr->create_context(expr, &dyn) == XQC_NO_ERROR);
  CHECK(impl->parse_document(impl, "<a>text</a>", &doc) == XQC_NO_ERROR);
  CHECK(doc->next(doc) == XQC_NO_ERROR);
  CHECK(dyn->set_context_item(dyn, doc) == XQC_NO_ERROR);
  /* Freed before the execution on purpose: the dynamic context must keep the document alive by
     itself. */
  doc->free(doc);
  CHECK(expr->execute(expr, dyn, &seq) == XQC_NO_ERROR);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->node_name(seq, &uri, &name) == XQC_NO_ERROR);
  CHECK_STR(name, "a");
  seq->free(seq);
  CHECK(dyn->get_context_item(dyn, &got) == XQC_NO_ERROR && got != NULL);
  /* The context and the expression go before got is read, so the item in got can depend on
     neither. */
  dyn->free(dyn);
  expr->free(expr);
  /* The copy of the context item outlives the dynamic context. */
  CHECK(got->next(got) == XQC_NO_ERROR);
  /* uri serves here as a plain text pointer and holds the item's string value. */
  CHECK(got->string_value(got, &uri) == XQC_NO_ERROR);
  CHECK_STR(uri, "text");
  got->free(got);

  /* An atomic context item, its sequence freed, replaced by another. */
  CHECK(impl->prepare(impl, ". + 1, position(), last()", NULL, &expr) == XQC_NO_ERROR);
  CHECK(expr->create_context(expr, &dyn) == XQC_NO_ERROR);
  CHECK(impl->create_integer_sequence(impl, five, 1, &value) == XQC_NO_ERROR);
  CHECK(value->next(value) == XQC_NO_ERROR);
  CHECK(dyn->set_context_item(dyn, value) == XQC_NO_ERROR);
  value->free(value);
  /* The context item 5 gives 5 + 1 = 6. A context item set from outside is a focus of one item, so
     position() and last() are both 1. */
  CHECK_STR(joined_values(expr, dyn, buffer, sizeof buffer), "6,1,1");
  /* A context item taken from a query result, the result freed. */
  CHECK(impl->prepare(impl, "40 + 1", NULL, &other) == XQC_NO_ERROR);
  CHECK(other->execute(other, NULL, &value) == XQC_NO_ERROR);
  CHECK(value->next(value) == XQC_NO_ERROR);
  CHECK(dyn->set_context_item(dyn, value) == XQC_NO_ERROR);
  value->free(value);
  /* Neither the result nor the expression that computed 41 exists any more when the next line
     expects 41 + 1 = 42. */
  other->free(other);
  CHECK_STR(joined_values(expr, dyn, buffer, sizeof buffer), "42,1,1");
  dyn->free(dyn);
  expr->free(expr);

  /* Bound values read by a result after the dynamic context is freed, and
   * by an expression prepared after the first one was freed. */
  CHECK(impl->prepare(impl, "declare variable $v external; $v", NULL, &expr) == XQC_NO_ERROR);
  CHECK(expr->create_context(expr, &dyn) == XQC_NO_ERROR);
  CHECK(impl->create_integer_sequence(impl, ints, 2, &value) == XQC_NO_ERROR);
  CHECK(dyn->set_variable(dyn, NULL, "v", value) == XQC_NO_ERROR);
  /* The dynamic context was created from this expression but must outlive it and work with the one
     prepared next. */
  expr->free(expr);
  CHECK(impl->prepare(impl, "declare variable $v external; ($v, $v)", NULL, &expr) == XQC_NO_ERROR);
  /* $v is read twice within one query, and each read has to start at its first item. */
  CHECK_STR(joined_values(expr, dyn, buffer, sizeof buffer), "1,2,1,2");
  CHECK(expr->execute(expr, dyn, &seq) == XQC_NO_ERROR);
  CHECK(dyn->get_variable(dyn, NULL, "v", &got) == XQC_NO_ERROR && got != NULL);
  /* seq has been executed but not read, so its values must remain available without the context
     that bound them. */
  dyn->free(dyn);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  CHECK(seq->integer_value(seq, &n) == XQC_NO_ERROR && n == 1);
  seq->free(seq);
  CHECK(got->next(got) == XQC_NO_ERROR);
  CHECK(got->next(got) == XQC_NO_ERROR);
  CHECK(got->integer_value(got, &n) == XQC_NO_ERROR && n == 2);
  got->free(got);
  expr->free(expr);
}

/* First reads the defaults of a new static context, then the namespace declarations, and last
   checks that changed settings act on a query prepared with the context. */
static void case_static_context(void)
{
  XQC_StaticContext *sc = NULL;
  const char *text = "x";
  XQC_XPath1Mode xp;
  XQC_ConstructionMode cons;
  XQC_OrderingMode ord;
  XQC_OrderEmptyMode empty;
  XQC_BoundarySpaceMode space;
  XQC_PreserveMode preserve;
  XQC_InheritMode inherit;
  /* An address that is not null and is never followed; the null check below then shows that the
     getter stored its answer. */
  XQC_ErrorHandler *handler = (XQC_ErrorHandler *)&text;
  XQC_Expression *expr = NULL;
  char buffer[64];
  CHECK(impl->create_context(impl, &sc) == XQC_NO_ERROR);
  CHECK(sc->get_default_function_ns(sc, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "http://www.w3.org/2005/xpath-functions");
  CHECK(sc->get_default_element_and_type_ns(sc, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "");
  CHECK(sc->get_xpath_compatib_mode(sc, &xp) == XQC_NO_ERROR && xp == XQC_XPATH2_0);
  CHECK(sc->get_construction_mode(sc, &cons) == XQC_NO_ERROR && cons == XQC_PRESERVE_CONS);
  CHECK(sc->get_ordering_mode(sc, &ord) == XQC_NO_ERROR && ord == XQC_ORDERED);
  CHECK(sc->get_default_order_empty_sequences(sc, &empty) == XQC_NO_ERROR && empty == XQC_EMPTY_LEAST);
  CHECK(sc->get_boundary_space_policy(sc, &space) == XQC_NO_ERROR && space == XQC_STRIP_SPACE);
  CHECK(sc->get_copy_ns_mode(sc, &preserve, &inherit) == XQC_NO_ERROR && preserve == XQC_PRESERVE_NS &&
        inherit == XQC_INHERIT_NS);
  CHECK(sc->get_base_uri(sc, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "");
  CHECK(sc->get_error_handler(sc, &handler) == XQC_NO_ERROR && handler == NULL);
  CHECK(sc->get_interface(sc, "x") == NULL);

  CHECK(sc->declare_ns(sc, "p", "urn:one") == XQC_NO_ERROR);
  CHECK(sc->declare_ns(sc, "p", "urn:two") == XQC_NO_ERROR);
  CHECK(sc->get_ns_by_prefix(sc, "p", &text) == XQC_NO_ERROR);
  /* Declaring a prefix again replaces its URI without an error. */
  CHECK_STR(text, "urn:two");
  CHECK(sc->get_ns_by_prefix(sc, "q", &text) == XQC_NO_ERROR);
  /* An undeclared prefix is answered with success and null. */
  CHECK(text == NULL);

  /* The settings reach prepared queries. */
  CHECK(sc->set_boundary_space_policy(sc, XQC_PRESERVE_SPACE) == XQC_NO_ERROR);
  CHECK(sc->set_default_element_and_type_ns(sc, "urn:default") == XQC_NO_ERROR);
  CHECK(impl->prepare(impl, "concat(namespace-uri(<e/>), '|', string(<p:e> </p:e>), '|')", sc, &expr) ==
        XQC_NO_ERROR);
  /* The unprefixed <e/> takes the default element namespace, and the blank between the bars is the
     content of <p:e>, kept because boundary space is preserved. With the default policy the result
     would be "urn:default||". */
  CHECK_STR(first_value(expr, NULL, buffer, sizeof buffer), "urn:default| |");
  expr->free(expr);
  sc->free(sc);
}

/* A child context starts with the parent's namespaces, modes and URIs but without its error
   handler. Settings made on the parent afterwards are checked through a second child. */
static void case_child_context(void)
{
  XQC_StaticContext *sc = NULL, *child = NULL;
  Recorder r;
  const char *text;
  XQC_ConstructionMode cons;
  XQC_ErrorHandler *handler = NULL;
  XQC_PreserveMode preserve;
  XQC_InheritMode inherit;
  XQC_Expression *expr = NULL;
  char buffer[128];
  recorder_init(&r);
  CHECK(impl->create_context(impl, &sc) == XQC_NO_ERROR);
  CHECK(sc->declare_ns(sc, "a", "urn:a") == XQC_NO_ERROR);
  CHECK(sc->declare_ns(sc, "b", "urn:b") == XQC_NO_ERROR);
  CHECK(sc->set_construction_mode(sc, XQC_STRIP_CONS) == XQC_NO_ERROR);
  CHECK(sc->set_base_uri(sc, "http://example.invalid/base/") == XQC_NO_ERROR);
  CHECK(sc->set_default_function_ns(sc, "urn:f") == XQC_NO_ERROR);
  CHECK(sc->set_error_handler(sc, &r.handler) == XQC_NO_ERROR);
  CHECK(sc->create_child_context(sc, &child) == XQC_NO_ERROR);
  CHECK(child->get_ns_by_prefix(child, "a", &text) == XQC_NO_ERROR);
  CHECK_STR(text, "urn:a");
  CHECK(child->get_ns_by_prefix(child, "b", &text) == XQC_NO_ERROR);
  CHECK_STR(text, "urn:b");
  CHECK(child->get_construction_mode(child, &cons) == XQC_NO_ERROR && cons == XQC_STRIP_CONS);
  CHECK(child->get_base_uri(child, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "http://example.invalid/base/");
  CHECK(child->get_default_function_ns(child, &text) == XQC_NO_ERROR);
  CHECK_STR(text, "urn:f");
  CHECK(child->get_error_handler(child, &handler) == XQC_NO_ERROR);
  /* The one setting that is not passed on: the child has no handler although the parent has r. */
  CHECK(handler == NULL);
  CHECK(sc->set_copy_ns_mode(sc, XQC_NO_PRESERVE_NS, XQC_NO_INHERIT_NS) == XQC_NO_ERROR);
  CHECK(sc->set_boundary_space_policy(sc, XQC_PRESERVE_SPACE) == XQC_NO_ERROR);
  /* The first child was made before the two settings above, so it is replaced by a new one that
     starts with them. */
  child->free(child);
  CHECK(sc->create_child_context(sc, &child) == XQC_NO_ERROR);
  CHECK(child->get_copy_ns_mode(child, &preserve, &inherit) == XQC_NO_ERROR);
  CHECK(preserve == XQC_NO_PRESERVE_NS && inherit == XQC_NO_INHERIT_NS);
  /* A prepared expression needs neither context any more. */
  CHECK(impl->prepare(impl, "fn:concat(fn:namespace-uri(<a:e/>), ' ', fn:static-base-uri(), ' ', fn:string-length(<e> </e>))",
                      child, &expr) == XQC_NO_ERROR);
  /* Both contexts are freed before the first execution, so the expression must hold what it needs
     from them. */
  sc->free(sc);
  child->free(child);
  if(expr != NULL) {
    /* The parts are the URI of prefix a, the inherited base URI and the length 1 of the preserved
       blank in <e>. The query writes fn: before its functions because the inherited default
       function namespace is urn:f, where unprefixed names would be looked up. */
    CHECK_STR(first_value(expr, NULL, buffer, sizeof buffer), "urn:a http://example.invalid/base/ 1");
    expr->free(expr);
  }
  CHECK(r.calls == 0);
}

/* A client stream over a string that counts its frees. */
typedef struct {
  /* Must stay the first member, since text_read and text_free cast the stream pointer back to
     TextStream. */
  XQC_InputStream stream;
  /* Points at the next unread byte of the caller's string, which is neither copied nor freed. */
  const char *text;
  size_t left;
  int frees;
} TextStream;

/* Hands out at most length bytes and moves on by that many; a return of 0 marks the end. With "1
   +" and a large buffer the first call returns 3 and the next one 0. */
static unsigned int text_read(XQC_InputStream *stream, void *buffer, unsigned int length)
{
  TextStream *s = (TextStream *)stream;
  /* The comparison is made in size_t, and the cast happens only when left is below length, so the
     value fits an unsigned int. */
  unsigned int n = s->left < length ? (unsigned int)s->left : length;
  memcpy(buffer, s->text, n);
  s->text += n;
  s->left -= n;
  return n;
}

/* The struct lives on the case's stack, so there is nothing to release; the call is only counted. */
static void text_free(XQC_InputStream *stream)
{
  ++((TextStream *)stream)->frees;
}

/* Clearing the struct also sets frees back to 0, so each check for one free concerns the latest
   stream alone. A null encoding leaves the encoding unnamed. */
static void text_stream(TextStream *s, const char *text, const char *encoding)
{
  memset(s, 0, sizeof *s);
  s->stream.encoding = encoding;
  s->stream.read = text_read;
  s->stream.free = text_free;
  s->text = text;
  s->left = strlen(text);
}

/* The engine must free a client stream exactly once whatever the outcome: success, a syntax error,
   an unknown encoding or a document that does not parse. */
static void case_streams(void)
{
  TextStream s;
  XQC_Error empty;
  XQC_Expression *expr = NULL;
  XQC_Sequence *seq = NULL;
  char buffer[64];
  FILE *file;

  text_stream(&s, "'from a stream'", NULL);
  CHECK(impl->prepare_stream(impl, &s.stream, NULL, &expr) == XQC_NO_ERROR);
  CHECK(s.frees == 1);
  CHECK_STR(first_value(expr, NULL, buffer, sizeof buffer), "from a stream");
  expr->free(expr);

  text_stream(&s, "1 +", "UTF-8");
  CHECK(impl->prepare_stream(impl, &s.stream, NULL, &expr) != XQC_NO_ERROR);
  CHECK(s.frees == 1);

  text_stream(&s, "1", "no-such-encoding");
  CHECK(impl->prepare_stream(impl, &s.stream, NULL, &expr) == XQC_UNRECOGNIZED_ENCODING);
  CHECK(s.frees == 1);

  text_stream(&s, "40 + 2", "UTF-8");
  CHECK(impl->prepare_stream(impl, &s.stream, NULL, &expr) == XQC_NO_ERROR);
  CHECK(s.frees == 1);
  CHECK_STR(first_value(expr, NULL, buffer, sizeof buffer), "42");
  expr->free(expr);

  text_stream(&s, "<doc/>", NULL);
  CHECK(impl->parse_document_stream(impl, &s.stream, &seq) == XQC_NO_ERROR);
  CHECK(s.frees == 1);
  CHECK(seq->next(seq) == XQC_NO_ERROR);
  seq->free(seq);
  text_stream(&s, "<doc>", NULL);
  seq = NULL;
  CHECK(impl->parse_document_stream(impl, &s.stream, &seq) == XQC_PARSE_ERROR);
  CHECK(s.frees == 1);
  CHECK(seq == NULL);

  /* No text or stream at all reads as an empty one. */
  expr = NULL;
  /* The exact code is not fixed here; it is stored so that a null text and a null stream can be
     required to fail in the same way. */
  empty = impl->prepare(impl, "", NULL, &expr);
  CHECK(empty != XQC_NO_ERROR);
  CHECK(impl->prepare(impl, NULL, NULL, &expr) == empty);
  CHECK(impl->prepare_stream(impl, NULL, NULL, &expr) == empty);
  CHECK(expr == NULL);
  CHECK(impl->parse_document(impl, NULL, &seq) == XQC_PARSE_ERROR);
  CHECK(impl->parse_document_stream(impl, NULL, &seq) == XQC_PARSE_ERROR);
  CHECK(seq == NULL);

  file = tmpfile();
  CHECK(file != NULL);
  if(file != NULL) {
    fputs("'from a file'", file);
    /* Writing left the position at the end of the file. It has to go back to the start to be read,
       and C also requires repositioning between writing and reading the same stream. */
    rewind(file);
    CHECK(impl->prepare_file(impl, file, NULL, &expr) == XQC_NO_ERROR);
    CHECK_STR(first_value(expr, NULL, buffer, sizeof buffer), "from a file");
    expr->free(expr);
    /* The FILE stays with the client, which closes it after the engine has read it, unlike an
       XQC_InputStream, which the engine frees. */
    fclose(file);
  }
  file = tmpfile();
  CHECK(file != NULL);
  if(file != NULL) {
    fputs("<r>v</r>", file);
    rewind(file);
    seq = NULL;
    CHECK(impl->parse_document_file(impl, file, &seq) == XQC_NO_ERROR);
    if(seq != NULL) {
      CHECK(seq->next(seq) == XQC_NO_ERROR);
      seq->free(seq);
    }
    fclose(file);
  }
}

/* Ties the name given on the command line to the function that runs it. */
struct Case {
  const char *name;
  void (*run)(void);
};

/* A case can be run only if it is listed here, and its name must be unique: main does not stop at
   the first match. */
static const struct Case cases[] = {
  {"versions", case_versions},         {"prepare", case_prepare},
  {"syntax_error", case_syntax_error}, {"dynamic_error", case_dynamic_error},
  {"uncoded_error", case_uncoded_error},
  {"documents", case_documents},       {"sequences", case_sequences},
  {"type_name_buffer", case_type_name_buffer}, {"node_names", case_node_names},
  {"item_types", case_item_types},     {"type_error", case_type_error},
  {"singletons", case_singletons},     {"timezone", case_timezone},
  {"variables", case_variables},       {"context_item", case_context_item},
  {"static_context", case_static_context}, {"child_context", case_child_context},
  {"lifetimes", case_lifetimes},
  {"streams", case_streams},
};

/* Runs one case per process. The exit code is 0 when all checks hold, 1 when a check fails or no
   implementation is available, and 2 for a wrong argument count or an unknown case. */
int main(int argc, char **argv)
{
  size_t i;
  int found = 0;
  if(argc != 2) {
    fprintf(stderr, "usage: %s CASE\n", argv[0]);
    return 2;
  }
  impl = createXQCImplementation(1);
  if(impl == NULL) {
    fprintf(stderr, "no implementation\n");
    return 1;
  }
  for(i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    if(strcmp(argv[1], cases[i].name) == 0) {
      cases[i].run();
      found = 1;
    }
  }
  /* Freed before the name is judged, so an unknown case releases it as well. */
  impl->free(impl);
  if(!found) {
    fprintf(stderr, "unknown case %s\n", argv[1]);
    return 2;
  }
  /* The count is not returned itself, because an exit status may keep only its low 8 bits: 256
     failures would then read as success. */
  return failures == 0 ? 0 : 1;
}
