// Templates, function items and keyword names from query text: template
// declarations with their modes, parameters and result types, template
// calls and their arguments, function references and their arity, inline
// functions, dynamic calls, function types, and the keywords that may stand
// as function and variable names.

#include <gtest/gtest.h>

#include <string>

#include "ast/XQApplyTemplates.hpp"
#include "ast/XQCallTemplate.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQInstanceOf.hpp"
#include "constructors_support.hpp"
#include "functions/XQFunctionCall.hpp"
#include "update/UApplyUpdates.hpp"

using namespace grammar2test;

namespace {

// XQ is not needed in the union: with FT | UP alone the parser already reports its language as
// XQuery Full-Text Update, as a row of the Errors test shows.
const int ALL_BITS = FT | UP | EXT;

// The one template or function that `text` declares.
const XQUserFunction *declared(const Parse &p)
{
  // With no declaration the count failure is recorded and null is returned, so callers have to
  // test the pointer before using it. With several, the first is returned beside the recorded
  // failure.
  EXPECT_EQ(1u, p.query->getFunctions().size());
  return p.query->getFunctions().empty() ? nullptr : p.query->getFunctions()[0];
}

// Checks which parts of a template declaration are present and which stay null, since the parsed
// function object marks a missing name, pattern, parameter list, result type or mode list by a
// null pointer.
TEST(TemplateGrammar, Declarations)
{
  // The digits in "modes" are mode kinds: 0 for a named mode, 1 for #default and 2 for #all. So
  // "mode m, #default" gives "01", in source order. Empty parentheses after a template name or
  // pattern count as no parameter list at all, hence -1 and not 0 for t().
  const struct {
    const char16_t *text;
    bool named;
    bool pattern;
    int params;  // -1: no parameter vector
    bool resultType;
    // The states of the mode list in order; null: no mode list.
    const char *modes;
  } cases[] = {
    {u"declare template name t {1}; 1", true, false, -1, false, nullptr},
    {u"declare template name t() {1}; 1", true, false, -1, false, nullptr},
    {u"declare template name t($a, $b as xs:integer) as xs:string {1}; 1", true, false, 2, true, nullptr},
    // A matching template without a mode clause is in the default mode.
    {u"declare template matches a {1}; 1", false, true, -1, false, "1"},
    {u"declare template mode #all matches a {1}; 1", false, true, -1, false, "2"},
    {u"declare template mode m, #default matches a | b ($p) as item() {1}; 1", false, true, 1, true, "01"},
    {u"declare template name n matches a {1}; 1", true, true, -1, false, "1"},
    {u"declare template name n mode m matches a () {1}; 1", true, true, -1, false, "0"},
  };
  for(const auto &c : cases) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, EXT);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    const XQUserFunction *t = declared(p);
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(t->isTemplate());
    // The template is located at the word "declare", which opens every text in the table.
    EXPECT_EQ(1u, t->getLine());
    EXPECT_EQ(1u, t->getColumn());
    EXPECT_EQ(c.named, t->getQName() != nullptr);
    EXPECT_EQ(c.pattern, t->getPattern() != nullptr);
    const XQUserFunction::ArgumentSpecs *params = t->getArgumentSpecs();
    EXPECT_EQ(c.params, params == nullptr ? -1 : static_cast<int>(params->size()));
    EXPECT_EQ(c.resultType, t->getReturnType() != nullptr);
    // A template with a name and no pattern has no mode list. The row must end here, because the
    // code below dereferences the list.
    if(c.modes == nullptr) {
      EXPECT_EQ(nullptr, t->getModeList());
      continue;
    }
    ASSERT_NE(nullptr, t->getModeList());
    std::string states;
    // Adding the kind to '0' gives one readable character per mode, which works as long as the
    // kinds stay below ten.
    for(const XQUserFunction::Mode *mode : *t->getModeList()) states += static_cast<char>('0' + mode->getKind());
    EXPECT_EQ(c.modes, states);
  }
}

// Covers the two ways to invoke templates. They share the argument list syntax, but a call names
// its template while an application selects by mode.
TEST(TemplateGrammar, CallsAndApplications)
{
  Parse call = parse(u"call template t", EXT);
  ASSERT_EQ(0, call.result) << utf8(call.error);
  ASSERT_EQ(ASTNode::CALL_TEMPLATE, call.body()->getType());
  EXPECT_EQ(std::u16string(u"t"), static_cast<const XQCallTemplate *>(call.body())->getQName());
  // Without a "with" clause the argument vector is null, not empty, so code that walks the
  // arguments has to test for null first.
  EXPECT_EQ(nullptr, static_cast<const XQCallTemplate *>(call.body())->getArguments());

  // The prefix p is declared nowhere and the parse still succeeds, so a prefix is not checked at
  // this stage.
  Parse with = parse(u"call template p:t with ($x := 1, $y as xs:integer := 2)", EXT);
  ASSERT_EQ(0, with.result) << utf8(with.error);
  const TemplateArguments *arguments = static_cast<const XQCallTemplate *>(with.body())->getArguments();
  ASSERT_NE(nullptr, arguments);
  ASSERT_EQ(2u, arguments->size());
  EXPECT_EQ(std::u16string(u"x"), (*arguments)[0]->qname);
  EXPECT_EQ(std::u16string(u"y"), (*arguments)[1]->qname);
  // An argument is located at its dollar sign, although qname leaves the sign out. The opening
  // parenthesis is column 24, so $x starts at 25 and, after " := 1, ", $y starts at 34.
  EXPECT_EQ(25u, (*arguments)[0]->getColumn());
  EXPECT_EQ(34u, (*arguments)[1]->getColumn());

  // An application without a mode clause keeps a null mode, which is distinct from a written "mode
  // #default". A matching template declaration differs: there a missing clause is stored as the
  // default mode.
  const struct {
    const char16_t *text;
    int mode;  // -1: no mode
    size_t arguments;
  } applications[] = {
    {u"apply templates a", -1, 0},
    {u"apply templates a with ($x := 1)", -1, 1},
    {u"apply templates a mode #current", XQUserFunction::Mode::CURRENT_MODE, 0},
    {u"apply templates a mode #default", XQUserFunction::Mode::DEFAULT_MODE, 0},
    {u"apply templates a mode m with ($x := 1, $y := 2)", XQUserFunction::Mode::NAMED_MODE, 2},
  };
  for(const auto &c : applications) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, EXT);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    ASSERT_EQ(ASTNode::APPLY_TEMPLATES, p.body()->getType());
    const XQApplyTemplates *apply = static_cast<const XQApplyTemplates *>(p.body());
    EXPECT_EQ(1u, apply->getColumn());
    EXPECT_EQ(c.mode, apply->getMode() == nullptr ? -1 : apply->getMode()->getKind());
    // A null vector and an empty one both count as 0 here, so this check does not tell them apart.
    EXPECT_EQ(c.arguments, apply->getArguments() == nullptr ? 0 : apply->getArguments()->size());
  }
}

// Covers function references, inline functions, dynamic calls and function types, mostly for the
// values and null pointers that later stages would read from the nodes.
TEST(TemplateGrammar, FunctionItemsAndTypes)
{
  // Leading zeros in the arity are dropped: 007 is read as the number 7.
  Parse ref = parse(u"f#007", EXT);
  ASSERT_EQ(0, ref.result) << utf8(ref.error);
  ASSERT_EQ(ASTNode::FUNCTION_REF, ref.body()->getType());
  EXPECT_EQ(std::u16string(u"f"), static_cast<const XQFunctionRef *>(ref.body())->getQName());
  EXPECT_EQ(7u, static_cast<const XQFunctionRef *>(ref.body())->getNumArgs());
  // 4294967295 is the largest value an unsigned 32-bit arity can hold. The next number up is
  // refused in the Errors test, so the two together fix the limit.
  Parse widest = parse(u"f#4294967295", EXT);
  ASSERT_EQ(0, widest.result) << utf8(widest.error);
  EXPECT_EQ(4294967295u, static_cast<const XQFunctionRef *>(widest.body())->getNumArgs());

  // Not among the query's functions; item()* when it declares no type.
  Parse inline_ = parse(u"function($a) { $a }", EXT);
  ASSERT_EQ(0, inline_.result) << utf8(inline_.error);
  ASSERT_EQ(ASTNode::INLINE_FUNCTION, inline_.body()->getType());
  EXPECT_TRUE(inline_.query->getFunctions().empty());
  const XQUserFunction *function = static_cast<const XQInlineFunction *>(inline_.body())->getUserFunction();
  // An inline function without a declared type is given one during parsing, unlike a template
  // declaration, whose result type stays null. The two checks that follow spell out item()*: any
  // item, zero or more times.
  ASSERT_NE(nullptr, function->getReturnType());
  EXPECT_EQ(SequenceType::ItemType::ANY_ITEM_TEST, function->getReturnType()->getItemType()->getItemTestType());
  EXPECT_EQ(SequenceType::ZERO_TO_MANY, function->getReturnType()->getOccurrenceIndicator());
  EXPECT_EQ(1u, function->getArgumentSpecs()->size());

  // A dynamic call is located at its "(", with an empty vector for no
  // arguments.
  Parse deref = parse(u"$f()", EXT);
  ASSERT_EQ(0, deref.result) << utf8(deref.error);
  ASSERT_EQ(ASTNode::FUNCTION_DEREF, deref.body()->getType());
  // In $f() the variable takes columns 1 and 2, so the parenthesis, and with it the call node, is
  // at 3.
  EXPECT_EQ(3u, deref.body()->getColumn());
  ASSERT_NE(nullptr, static_cast<const XQFunctionDeref *>(deref.body())->getArguments());
  EXPECT_TRUE(static_cast<const XQFunctionDeref *>(deref.body())->getArguments()->empty());
  Parse twoArgs = parse(u"$f(1, 2)", EXT);
  EXPECT_EQ(2u, static_cast<const XQFunctionDeref *>(twoArgs.body())->getArguments()->size());

  // Writing "as" is what makes a signature. function() alone has neither argument types nor a
  // return type, while function() as item() has a return type and an empty argument vector.
  const struct {
    const char16_t *text;
    bool signature;
    size_t arguments;
  } types[] = {
    {u"1 instance of function()", false, 0},
    {u"1 instance of function() as item()", true, 0},
    {u"1 instance of function(xs:integer, item()*) as item()", true, 2},
  };
  for(const auto &c : types) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, EXT);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    ASSERT_EQ(ASTNode::INSTANCE_OF, p.body()->getType());
    const SequenceType::ItemType *type =
      static_cast<const XQInstanceOf *>(p.body())->getSequenceType()->getItemType();
    EXPECT_EQ(SequenceType::ItemType::FUNCTION_TEST, type->getItemTestType());
    // Argument types and return type are set together or are both null, so one flag checks the
    // two.
    EXPECT_EQ(c.signature, type->getArgumentTypes() != nullptr);
    EXPECT_EQ(c.signature, type->getReturnType() != nullptr);
    // The size is read just for rows with a signature, because the vector is null otherwise; the
    // arguments value of the first row is never looked at.
    if(c.signature) EXPECT_EQ(c.arguments, type->getArgumentTypes()->size());
  }
}

// These are failures raised while parsing, compared with reason, line and column. The name in the
// reason follows the language bits that are switched on.
TEST(TemplateGrammar, Errors)
{
  // The refused call in "1 + $f(2)" is reported at column 5, where $f begins, although an accepted
  // call node is located at its parenthesis. In the last row "item" fills columns 18 to 21 and the
  // reported 22 is the parenthesis after it.
  const ErrorCase cases[] = {
    // An arity too large for 32 bits is an error at the literal.
    {EXT, u"f#4294967296", u"Integer literal too large: 4294967296 [err:XPST0003]", 1, 3},
    {EXT, u"f#99999999999999999999999", u"Integer literal too large: 99999999999999999999999 [err:XPST0003]", 1, 3},
    {XQ, u"$f()", u"Invalid XQuery syntax: DereferencedFunctionCall [err:XPST0003]", 1, 1},
    {FT | UP, u"1 + $f(2)", u"Invalid XQuery Full-Text Update syntax: DereferencedFunctionCall [err:XPST0003]", 1, 5},
    // A function may not take one of the names only variables may have.
    {XQ, u"declare function item() {1}; 1", u"syntax error, unexpected item [err:XPST0003]", 1, 22},
  };
  expectErrors(cases);
}

// Runs the parsed forms to their results, so that names, modes and arities stored by the grammar
// are shown to reach the right template or function.
TEST(TemplateGrammar, Evaluation)
{
  // The type of a template argument does not cast the string '1' to an integer, which is an error,
  // but the untyped content of <a>2</a> is converted, and 2 + 1 gives 3. In the last query the
  // second template lists both n and #default, so the application without a mode finds it too and
  // the result is "m n n".
  const RunCase cases[] = {
    {EXT, u"declare template name t($x) {$x}; call template t with ($x := '1')", "1"},
    // A template argument is converted by its declared type.
    {EXT, u"declare template name t($x) {$x}; call template t with ($x as xs:integer := '1')",
     "error: Expression does not match type xs:integer - the expression has a static type of xs:string "
     "[err:XPTY0004]"},
    {EXT, u"declare template name t($x) {$x + 1}; call template t with ($x as xs:integer := <a>2</a>)", "3"},
    {EXT, u"concat#3('a', 'b', 'c')", "abc"},
    {EXT, u"let $f := function($a as xs:integer) { $a + 1 } return $f(41)", "42"},
    {EXT, u"(1 instance of (xs:integer), (1, 2) instance of (xs:integer)+, 'a' instance of (xs:integer))",
     "true true false"},
    {EXT, u"declare template name t {'x'}; declare template matches a {'y'}; (call template t, apply templates <a/>)",
     "x y"},
    // Named modes are kept by name: each application finds its own.
    {EXT,
     u"declare template mode m matches a {'m'}; declare template mode n, #default matches a {'n'}; "
     u"(apply templates <a/> mode m, apply templates <a/> mode n, apply templates <a/>)",
     "m n n"},
  };
  expectRuns(cases);
}

// Every keyword of the function-name list can name a function in a call;
// the variable-name list adds the keywords that begin kind tests and other
// expressions.
TEST(TemplateGrammar, KeywordsAsNames)
{
  // Each entry is used twice below, as the name of a called function and as a parameter name, so a
  // word belongs here only if the grammar takes it in both places.
  const char16_t *functionNames[] = {
    u"boundary-space", u"ft-option", u"base-uri", u"lax", u"strict", u"idiv", u"child", u"descendant", u"self",
    u"descendant-or-self", u"following-sibling", u"following", u"parent", u"ancestor", u"preceding-sibling",
    u"preceding", u"ancestor-or-self", u"document", u"not", u"sensitive", u"insensitive", u"diacritics",
    u"without", u"stemming", u"thesaurus", u"stop", u"wildcards", u"entire", u"content", u"word", u"type",
    u"start", u"end", u"most", u"skip", u"copy", u"value", u"eq", u"ne", u"lt", u"le", u"gt", u"ge", u"at",
    u"variable", u"return", u"for", u"in", u"let", u"where", u"by", u"order", u"stable", u"ascending",
    u"descending", u"empty", u"greatest", u"least", u"collation", u"some", u"every", u"satisfies", u"case",
    u"as", u"then", u"else", u"or", u"and", u"instance", u"of", u"castable", u"to", u"div", u"mod", u"union",
    u"intersect", u"except", u"validate", u"cast", u"treat", u"is", u"preserve", u"strip", u"namespace",
    u"external", u"encoding", u"no-preserve", u"inherit", u"no-inherit", u"declare", u"construction",
    u"ordering", u"default", u"copy-namespaces", u"option", u"version", u"import", u"schema", u"function",
    u"score", u"ftcontains", u"weight", u"window", u"distance", u"occurs", u"times", u"same", u"different",
    u"lowercase", u"uppercase", u"relationship", u"levels", u"language", u"any", u"all", u"phrase", u"exactly",
    u"from", u"words", u"sentences", u"paragraphs", u"sentence", u"paragraph", u"replace", u"modify", u"first",
    u"insert", u"before", u"after", u"revalidation", u"with", u"nodes", u"rename", u"last", u"delete", u"into",
    u"updating", u"ordered", u"unordered", u"id", u"key", u"template", u"matches", u"name", u"call", u"apply",
    u"templates", u"mode",
  };
  // Guards the table against an entry lost or added by accident. A deliberate change to the
  // keyword list has to change this number with it.
  ASSERT_EQ(148u, sizeof(functionNames) / sizeof(functionNames[0]));
  for(const char16_t *name : functionNames) {
    // "function" before "(" is the inline-function keyword with extensions.
    const int language = std::u16string(name) == u"function" ? FT | UP : ALL_BITS;
    // The text is parsed and not resolved, so it does not matter that no function of this name
    // with one argument exists.
    const std::u16string call = std::u16string(name) + u"(1)";
    SCOPED_TRACE(utf8(call));
    Parse p = parse(call.c_str(), language);
    ASSERT_EQ(0, p.result) << utf8(p.error);
    // An update language's body is below its apply-updates node.
    const ASTNode *body = p.body();
    // Both language values used in this loop contain the update bit, so the wrapper has to be
    // taken off before the node type can be compared.
    if(body->getType() == ASTNode::UAPPLY_UPDATES) body = static_cast<const UApplyUpdates *>(body)->getExpression();
    ASSERT_EQ(ASTNode::FUNCTION_CALL, body->getType());
    EXPECT_EQ(std::u16string(name), static_cast<const XQFunctionCall *>(body)->getQName());
    // For idiv this gives "declare function local:f($idiv) {1}; 1", which tries the same word
    // behind a dollar sign. EXPECT is enough for it, since nothing is read from the resulting
    // tree.
    const std::u16string declaration = u"declare function local:f($" + std::u16string(name) + u") {1}; 1";
    EXPECT_EQ(0, parse(declaration.c_str(), language).result) << utf8(declaration);
  }
  // "function" stands in both tables: as a called name it was tried without the extensions bit,
  // and here it is tried as a variable name with all bits on.
  const char16_t *variableOnly[] = {u"attribute", u"comment", u"document-node", u"element", u"item", u"if",
                                    u"node", u"processing-instruction", u"schema-attribute", u"schema-element",
                                    u"text", u"typeswitch", u"empty-sequence", u"function"};
  for(const char16_t *name : variableOnly) {
    // The variable is declared and then referenced, as in "declare variable $item := 1; $item", so
    // the keyword is tried in both places where a variable name can stand.
    const std::u16string text = u"declare variable $" + std::u16string(name) + u" := 1; $" + name;
    SCOPED_TRACE(utf8(text));
    Parse p = parse(text.c_str(), ALL_BITS);
    EXPECT_EQ(0, p.result) << utf8(p.error);
  }
}

}  // namespace
