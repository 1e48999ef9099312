// The routines that the grammar's actions share: location stamping,
// operand pairs, tuple chains, stylesheet names and variable values.

#include <gtest/gtest.h>

#include <xercesc/dom/DOMXPathNSResolver.hpp>

#include "GrammarSupport.hpp"
#include "ast/ForTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQSequence.hpp"
#include "debug/PrintAST.hpp"

using grammartest::Parse;
using grammartest::parse;
using grammartest::shape;

namespace {

// The bindings of a stylesheet element: "p" only.
class ElementScope : public xercesc::DOMXPathNSResolver
{
public:
  // The prefix is copied into a string, so it must not be null. The result is a literal that the
  // caller does not own, and null stands for "not bound".
  const XMLCh *lookupNamespaceURI(const XMLCh *prefix) const override
  {
    return std::u16string(prefix) == u"p" ? u"http://p" : nullptr;
  }
  const XMLCh *lookupPrefix(const XMLCh *) const override { return nullptr; }
  void addNamespaceBinding(const XMLCh *, const XMLCh *) override {}
  void release() override {}
};

// A token source with the bindings in scope of one element, or none.
class ScopedLexer : public Lexer
{
public:
  ScopedLexer(XPath2MemoryManager *mm, const xercesc::DOMXPathNSResolver *scope)
    : Lexer(mm, Vintrel::XSLT2, u"s.xsl", 1, 1), scope_(scope)
  {
  }
  // Returns 0, the end of the input, at once: these tests call the shared routines directly and
  // run no parse on this lexer.
  int yylex(yystype *, yyltype *) override { return 0; }
  void undoLessThan() override {}
  // This override is how the element's bindings reach the name lookup, which is given the lexer
  // through the parser arguments.
  const xercesc::DOMXPathNSResolver *getNSResolver() const override { return scope_; }

private:
  const xercesc::DOMXPathNSResolver *scope_;
};

// Borrows the context, memory manager and query of a finished parse of "1", so the routines work
// on real objects without a grammar run around them.
class ParserSupport : public ::testing::Test
{
protected:
  ParserSupport()
    : holder(parse(u"1")), mm(holder.context->getMemoryManager()), lexer(mm, &scope)
  {
    args.lexer_ = &lexer;
    args.context_ = holder.context;
    args.query_ = holder.query.get();
  }

  // An empty result means that no exception was raised. The URI and the local name come back
  // through the reference parameters.
  std::u16string bindError(const XMLCh *qname, const XMLCh *&uri, const XMLCh *&local)
  {
    try {
      bindStylesheetQName(at, &args, qname, uri, local);
    } catch(const XQException &e) {
      return e.getError();
    }
    return u"";
  }
  // A null value is turned into the text "null" here, so that shape() is never given a null node.
  std::string valueShape(ASTNode *select, XQSequence *content, SequenceType *type)
  {
    ASTNode *value = stylesheetVariableValue(at, &args, select, content, type);
    return value == nullptr ? "null" : shape(value, holder.context);
  }
  XQSequence *sequence(bool withChild)
  {
    XQSequence *s = new(mm) XQSequence(mm);
    if(withChild) s->addItem(new(mm) XQContextItem(mm));
    return s;
  }
  SequenceType *anyItems()
  {
    return new(mm)
        SequenceType(new(mm) SequenceType::ItemType(SequenceType::ItemType::ANY_ITEM_TEST), SequenceType::ZERO_TO_MANY);
  }

  // The order of the members matters, as they are initialized in this order: mm is read from
  // holder, and lexer takes mm and the address of scope.
  Parse holder;
  XPath2MemoryManager *mm;
  ElementScope scope;
  ScopedLexer lexer;
  ParserArgs args;
  const yyltype at{4, 9, 4, 12, 30, 32};
};

// The first position wins. The second call, with 7 and 1, leaves 2 and 5 in place, so an outer
// rule can stamp a node again without losing the position an inner rule gave it. The file is
// "q.xq" from the borrowed parse, not the lexer's "s.xsl".
TEST_F(ParserSupport, SetLocationStampsOnlyAnUnplacedObject)
{
  ASTNode *node = new(mm) XQContextItem(mm);
  EXPECT_EQ(node, args.setLocation(node, 2, 5));
  args.setLocation(node, 7, 1);
  EXPECT_EQ(2u, node->getLine());
  EXPECT_EQ(5u, node->getColumn());
  EXPECT_EQ(std::u16string(u"q.xq"), node->getFile());
}

// The chain starts as b with parent a, and a has no parent, so a is its top. Attaching sets the
// parent of that top and returns the lower end, b, after which the search climbs through a to the
// ContextTuple.
TEST_F(ParserSupport, TupleChains)
{
  TupleNode *top = new(mm) ContextTuple(mm);
  TupleNode *a = new(mm) ForTuple(nullptr, u"a", nullptr, new(mm) XQContextItem(mm), mm);
  TupleNode *b = new(mm) ForTuple(a, u"b", nullptr, new(mm) XQContextItem(mm), mm);
  EXPECT_EQ(a, tupleChainTop(b));
  EXPECT_EQ(b, attachTupleChain(b, top));
  EXPECT_EQ(top, a->getParent());
  EXPECT_EQ(top, tupleChainTop(b));
  ASTNode *first = new(mm) XQContextItem(mm);
  ASTNode *second = new(mm) XQContextItem(mm);
  VectorOfASTNode pair = argumentPair(first, second, mm);
  ASSERT_EQ(2u, pair.size());
  EXPECT_EQ(first, pair[0]);
  EXPECT_EQ(second, pair[1]);
}

// A name without a prefix gets a null URI, not a default namespace; starting from "unset" proves
// that the null was written.
TEST_F(ParserSupport, StylesheetNamesResolveThroughTheElementsBindings)
{
  const XMLCh *uri = u"unset";
  const XMLCh *local = nullptr;
  EXPECT_EQ(u"", bindError(u"x", uri, local));
  EXPECT_EQ(nullptr, uri);
  EXPECT_EQ(std::u16string(u"x"), local);
  EXPECT_EQ(u"", bindError(u"p:y", uri, local));
  EXPECT_EQ(std::u16string(u"http://p"), uri);
  EXPECT_EQ(std::u16string(u"y"), local);
  EXPECT_EQ(u"No namespace binding for prefix 'q' [err:XTSE0280]", bindError(u"q:y", uri, local));
}

// A select expression wins over empty content, and a declared type adds a FunctionConversion
// around the value. With neither select nor content, a typed variable gets the converted empty
// sequence and an untyped one a string literal. Select together with content gives null. Content
// alone is built into a document, unless a type is declared: then the sequence itself is
// converted.
TEST_F(ParserSupport, StylesheetVariableValues)
{
  ASTNode *select = new(mm) XQContextItem(mm);
  EXPECT_EQ("ContextItem", valueShape(select, sequence(false), nullptr));
  EXPECT_EQ("FunctionConversion(ContextItem,SequenceType)", valueShape(select, sequence(false), anyItems()));
  EXPECT_EQ("FunctionConversion(Sequence,SequenceType)", valueShape(nullptr, sequence(false), anyItems()));
  EXPECT_EQ("Literal", valueShape(nullptr, sequence(false), nullptr));
  EXPECT_EQ("null", valueShape(select, sequence(true), nullptr));
  EXPECT_EQ("DOMConstructor(Children(Sequence(ContextItem)))", valueShape(nullptr, sequence(true), nullptr));
  EXPECT_EQ("FunctionConversion(Sequence(ContextItem),SequenceType)", valueShape(nullptr, sequence(true), anyItems()));
  // What it builds is placed at the location.
  ASTNode *value = stylesheetVariableValue(at, &args, nullptr, sequence(false), nullptr);
  EXPECT_EQ(4u, value->getLine());
  EXPECT_EQ(9u, value->getColumn());
  EXPECT_NE(std::string::npos, PrintAST::print(value, holder.context, 0).find("typename=\"string\""));
}

}  // namespace
