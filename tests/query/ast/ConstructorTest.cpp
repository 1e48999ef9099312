// Node constructors built by hand and run into an event recorder: content
// joining and the content filter, names direct and computed, the element's
// namespace scope, the value rules of each kind, the flags handed to
// copied content, and one table of the constructors' errors.
#include "ConstructorTestSupport.hpp"

#include <xercesc/util/XMLUni.hpp>

#include "ast/XQCommentConstructor.hpp"
#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQPIConstructor.hpp"
#include "ast/XQSimpleContent.hpp"
#include "ast/XQTextConstructor.hpp"
#include "events/EventHandler.hpp"

using namespace asttest;

namespace {

// Compiles constructors built by hand and sends their events to a handler that writes each one as
// text, so a whole construction can be compared as a single string. Errors from building, typing
// and generation come out through the same path and are matched by message. Null strings are
// written as "-" and empty ones as nothing, which keeps an absent prefix or URI apart from an
// empty one. The context is shared within a test, so namespace scopes must be restored after each
// compilation, and settings changed on it affect the constructors that follow.
std::u16string s(const XMLCh *v)
{
  return v == nullptr ? u"-" : v;
}

// Every event as one line of text.
class Recorder : public EventHandler
{
public:
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { log += u"doc{"; }
  void endDocumentEvent() override { log += u"}doc "; }
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *name) override
  {
    // Written as prefix, URI and local name, so p:e in urn:p gives "<p|urn:p|e> ". The blank after
    // each event separates it from the next, and expected strings must end with it.
    log += u"<" + s(prefix) + u"|" + s(uri) + u"|" + s(name) + u"> ";
  }
  // Records the local name and the type name only; the prefix, the URI and the type's URI do not
  // appear in the expected strings.
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *, const XMLCh *typeName) override
  {
    log += u"</" + s(name) + u":" + s(typeName) + u"> ";
  }
  void piEvent(const XMLCh *target, const XMLCh *value) override { log += u"pi(" + s(target) + u"," + s(value) + u") "; }
  void textEvent(const XMLCh *value, unsigned int length) override
  {
    // Takes exactly length characters, so the value need not end there with a null.
    log += u"text(" + std::u16string(value, length) + u") ";
  }
  void textEvent(const XMLCh *value) override { log += u"text(" + s(value) + u") "; }
  void commentEvent(const XMLCh *value) override { log += u"comment(" + s(value) + u") "; }
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *name, const XMLCh *value, const XMLCh *,
                      const XMLCh *typeName) override
  {
    log += u"@" + s(prefix) + u"|" + s(uri) + u"|" + s(name) + u"=" + s(value) + u":" + s(typeName) + u" ";
  }
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override
  {
    log += u"ns(" + s(prefix) + u"," + s(uri) + u") ";
  }
  void endEvent() override {}

  // Grows over the whole life of the recorder, so each run that is compared on its own needs a new
  // one.
  std::u16string log;
};

// Content that records the flags it is generated with.
class FlagsExpr : public TestLeaf
{
public:
  explicit FlagsExpr(XPath2MemoryManager *mm) : TestLeaf(mm)
  {
    // Typed as any number of elements, so that the surrounding constructor sees node content and
    // not atomic values.
    src_.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED);
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED);
    return this;
  }
  // Evaluation yields nothing. The comment in the expected logs can therefore come only from
  // generateEvents, which shows that the constructor asked its content for events directly.
  Result createResult(DynamicContext *, int) const override { return Result(0); }
  RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *, bool ns,
                                                 bool type) const override
  {
    // Spells the two flags out as the comment's text: both set gives "ns,type", neither gives
    // "none".
    events->commentEvent(ns ? (type ? u"ns,type" : u"ns") : (type ? u"type" : u"none"));
    return RefCountPointer<EventGenerator>();
  }
};

class ConstructorTest : public ConstructorFixture
{
protected:
  // The events of the compiled constructor.
  std::u16string events(ASTNode *node)
  {
    // A new recorder for each call keeps the logs apart. Compilation happens here as well, so a
    // caller that wraps this in errorOf catches static and run-time errors alike.
    Recorder r;
    compile(node)->generateAndTailCall(&r, dc(), true, true);
    return r.log;
  }
};

TEST_F(ConstructorTest, ContentAndAttributeValuesJoinItemsWithBlanks)
{
  // Items of one content expression are separated by a blank, sent as a text event of its own: 1,
  // blank, 2.
  EXPECT_EQ(events(element(u"e", {}, {seq({integer(1), integer(2)})})), u"<-|-|e> text(1) text( ) text(2) </e:anyType> ");
  // The same two integers as separate content expressions get no blank between them.
  EXPECT_EQ(events(element(u"e", {}, {integer(1), integer(2)})), u"<-|-|e> text(1) text(2) </e:anyType> ");
  // Both rules in one attribute value: the items of the sequence join to "1 2", and that part
  // follows "a" directly, giving "a1 2".
  EXPECT_EQ(events(element(u"e", {directAttr(u"a", {str(u"a"), seq({integer(1), integer(2)})})}, {})),
            u"<-|-|e> @-|-|a=a1 2:untypedAtomic </e:anyType> ");
  // Both empty: still one attribute and one xs:string.
  EXPECT_EQ(events(attr(str(u"b"), {seq({})})), u"@-|-|b=:untypedAtomic ");
  // eval returns an empty string both for no items and for one empty string, so it cannot tell
  // them apart. The type without a question mark is what shows that exactly one string comes out.
  ASTNode *avt = compile(new(mm) XQSimpleContent(vec({seq({}), seq({})}), mm));
  EXPECT_EQ(eval(avt), u"");
  EXPECT_EQ(typeOf(avt), u"xs:string");
}

TEST_F(ConstructorTest, NamesAndNamespaceScopes)
{
  // <p:e xmlns:p="urn:p" xmlns="urn:d" p:a="1"><f/></p:e>
  ASTNode *e = element(u"p:e", {directAttr(u"xmlns:p", {str(u"urn:p")}), directAttr(u"xmlns", {str(u"urn:d")}),
                                directAttr(u"p:a", {str(u"1")})},
                       {element(u"f", {directAttr(u"b", {str(u"2")})}, {})});
  const XMLCh *before = ctx->getDefaultElementAndTypeNS();
  ASTNode *q = compile(e);
  // An element with namespace declarations compiles to a binding node around it, not to the bare
  // constructor.
  EXPECT_EQ(q->getType(), ASTNode::NAMESPACE_BINDING);
  // The default namespace urn:d applies only while the element is being resolved. The comparison
  // is between pointers, so the very same string must be back in place.
  EXPECT_EQ(ctx->getDefaultElementAndTypeNS(), before);
  Recorder r;
  // Generated by hand and not through events(), because the compiled node itself is examined
  // first.
  q->generateAndTailCall(&r, dc(), true, true);
  // Unprefixed f takes the default namespace, its attribute none.
  EXPECT_NE(r.log.find(u"ns(p,urn:p) "), std::u16string::npos) << narrow(r.log);
  // The default declaration arrives with a null prefix, hence the dash. Searching for each
  // declaration separately leaves their order relative to each other open.
  EXPECT_NE(r.log.find(u"ns(-,urn:d) "), std::u16string::npos) << narrow(r.log);
  // One string fixes the order of the rest: the outer attribute, then the child in urn:d, then the
  // child's attribute with no URI.
  EXPECT_NE(r.log.find(u"@p|urn:p|a=1:untypedAtomic <-|urn:d|f> @-|-|b=2:untypedAtomic </f:anyType> </e:anyType> "),
            std::u16string::npos)
    << narrow(r.log);
  // Position zero means that the element starts before its namespace events are sent.
  EXPECT_EQ(r.log.find(u"<p|urn:p|e> "), 0u);

  // An empty default declaration undeclares; computed names as strings
  // take the default namespace, attributes too.
  EXPECT_EQ(events(element(u"e", {directAttr(u"xmlns", {})}, {attr(str(u"c"), {})})),
            u"<-|-|e> ns(-,-) @-|-|c=:untypedAtomic </e:anyType> ");
}

TEST_F(ConstructorTest, ValueRulesOfEachKind)
{
  // An xml:id value is trimmed, its inner blanks are collapsed and it is typed as ID: " x  y" and
  // a tab become "x y". The plain id attribute in the next check keeps its blanks and stays
  // untypedAtomic.
  EXPECT_EQ(events(attr(direct(u"xml:id", true), {str(u" x  y\t")})),
            u"@xml|http://www.w3.org/XML/1998/namespace|id=x y:ID ");
  EXPECT_EQ(events(attr(str(u"id"), {str(u" x ")})), u"@-|-|id= x :untypedAtomic ");
  // No items make no text node at all, while an empty string still sends a text event with no
  // characters.
  EXPECT_EQ(events(new(mm) XQTextConstructor(seq({}), mm)), u"");
  EXPECT_EQ(events(new(mm) XQTextConstructor(str(u""), mm)), u"text() ");
  // With the last argument true, hyphens that would break a comment are followed by a blank
  // instead of raising an error. In "a--b-" that concerns the first hyphen, because another
  // follows, and the last, because it ends the text.
  EXPECT_EQ(events(new(mm) XQCommentConstructor(str(u"a--b-"), mm, true)), u"comment(a- -b- ) ");
  // Each of the three hyphens is followed by another hyphen or by the end, so each gets its blank.
  EXPECT_EQ(events(new(mm) XQCommentConstructor(str(u"a---"), mm, true)), u"comment(a- - - ) ");
  // Unlike a text node, a comment is made even from an empty sequence.
  EXPECT_EQ(events(new(mm) XQCommentConstructor(seq({}), mm)), u"comment() ");
  // Only leading white space is removed from the content; the trailing blank stays. A question
  // mark and a bracket with a blank between them do not end the instruction, and a target that
  // merely begins with xml is accepted.
  EXPECT_EQ(events(new(mm) XQPIConstructor(str(u"xml-stylesheet"), str(u" \n\t a ? > "), mm)),
            u"pi(xml-stylesheet,a ? > ) ");
  // The prefix is an empty string here and not null, so nothing is logged where the direct default
  // declaration gives a dash.
  EXPECT_EQ(events(ns(u"", u"urn:d")), u"ns(,urn:d) ");
  EXPECT_EQ(events(ns(u"xml", xercesc::XMLUni::fgXMLURIName)), u"ns(xml,http://www.w3.org/XML/1998/namespace) ");
  // A document in content gives its children.
  EXPECT_EQ(events(new(mm) XQDocumentConstructor(
              seq({element(u"a", {}, {}), str(u"t"), new(mm) XQDocumentConstructor(element(u"b", {}, {}), mm)}), mm)),
            u"doc{<-|-|a> </a:anyType> text(t) <-|-|b> </b:anyType> }doc ");

  // The text type is optional because empty content makes no node; a comment is certain, so its
  // type has no question mark.
  EXPECT_EQ(typeOf(compile(new(mm) XQTextConstructor(str(u"x"), mm))), u"text()?");
  EXPECT_EQ(typeOf(compile(new(mm) XQCommentConstructor(str(u"x"), mm))), u"comment()");
}

TEST_F(ConstructorTest, NameWrappersAndCopies)
{
  // A direct name is a QName literal: no name expression is left.
  ASTNode *e = compile(element(u"e", {directAttr(u"a", {str(u"1")})}, {new(mm) XQTextConstructor(str(u"t"), mm)}));
  // The cast needs compile to return the constructor itself. That holds here because the element
  // declares no namespaces, so no binding node is put around it.
  const XQDOMConstructor *c = static_cast<const XQDOMConstructor *>(e);
  EXPECT_EQ(c->getName()->getType(), ASTNode::QNAME_LITERAL);
  // Content that is a constructor needs no content sequence.
  EXPECT_EQ((*c->getChildren())[0]->getType(), ASTNode::DOM_CONSTRUCTOR);

  // The copy sends the same events; copy and original are released.
  ASTNode *copy = e->copy(dc());
  // Separate recorders, so that the copy's events are compared with the original's and not added
  // to them.
  Recorder a, b;
  e->generateAndTailCall(&a, dc(), true, true);
  copy->generateAndTailCall(&b, dc(), true, true);
  EXPECT_EQ(a.log, u"<-|-|e> @-|-|a=1:untypedAtomic text(t) </e:anyType> ");
  EXPECT_EQ(b.log, a.log);
  // The copy and the original are released one by one, after the last use of both.
  copy->release();
  e->release();

  // Names of the wrong type: statically when no string can come, else at
  // run time.
  EXPECT_EQ(errorOf([&] { events(attr(integer(1), {})); }),
            u"The name expression must be a single xs:QName, xs:string or xs:untypedAtomic - the expression has a "
            u"static type of " + typeOf(compile(integer(1))) + u" [err:XPTY0004]");
  // The declared type may cover a string, so the static check has to let it through. The item
  // delivered is the integer 1, and the error then names the type of that item instead of a static
  // type.
  ItemsExpr *anyAtomic = items({ctx->getItemFactory()->createInteger(1, dc())},
                               StaticType(StaticType::ANY_ATOMIC_TYPE, 1, 1));
  EXPECT_EQ(errorOf([&] { events(attr(anyAtomic, {})); }),
            u"The name expression must be a single xs:QName, xs:string or xs:untypedAtomic - found item of type "
            u"{http://www.w3.org/2001/XMLSchema}integer [err:XPTY0004]");
}

TEST_F(ConstructorTest, CopiedContentTakesItsFlagsFromTheContext)
{
  // events() passes true for both flags in each of the two runs, so a different comment in the
  // second can come only from the settings changed in between. Strip mode also shows in the
  // element's own type, which goes from anyType to untyped.
  EXPECT_EQ(events(element(u"e", {}, {new(mm) FlagsExpr(mm)})), u"<-|-|e> comment(ns,type) </e:anyType> ");
  ctx->setPreserveNamespaces(false);
  ctx->setConstructionMode(StaticContext::CONSTRUCTION_MODE_STRIP);
  EXPECT_EQ(events(element(u"e", {}, {new(mm) FlagsExpr(mm)})), u"<-|-|e> comment(none) </e:untyped> ");
}

TEST_F(ConstructorTest, Errors)
{
  const std::u16string xmlURI = xercesc::XMLUni::fgXMLURIName;
  // The builder is a function so that construction takes place under errorOf. The message is an
  // owned string because some of the messages are joined together at run time.
  struct Case
  {
    std::function<ASTNode *()> build;
    std::u16string error;
  };
  // Direct constructors are checked for duplicates and for misuse of declarations, computed ones
  // for what their names and values turn out to be. A declaration value must be one literal:
  // "urn:" and "x" as two parts are refused although both are constant, and so is an empty
  // sequence. An attribute or namespace node is refused after text or a child element, and as
  // content of a document.
  const Case cases[] = {
    {[&] { return element(u"e", {directAttr(u"a", {}), directAttr(u"a", {})}, {}); },
     u"Two attributes specified by a direct element constructor do not have distinct expanded QNames. "
     u"[err:XQST0040]"},
    {[&] {
       // The written names differ, but both prefixes are bound to urn:x, so p:a and q:a are the
       // same expanded name. Comparing prefixes and local names alone would miss this duplicate.
       return element(u"e", {directAttr(u"xmlns:p", {str(u"urn:x")}), directAttr(u"xmlns:q", {str(u"urn:x")}),
                             directAttr(u"p:a", {}), directAttr(u"q:a", {})},
                      {});
     },
     u"Two attributes specified by a direct element constructor do not have distinct expanded QNames. "
     u"[err:XQST0040]"},
    {[&] { return element(u"e", {directAttr(u"xmlns:p", {str(u"urn:x")}), directAttr(u"xmlns:p", {str(u"urn:y")})}, {}); },
     u"Two namespace declaration attributes specified by a direct element constructor do not have distinct "
     u"names. [err:XQST0071]"},
    {[&] { return element(u"e", {directAttr(u"xmlns", {}), directAttr(u"xmlns", {})}, {}); },
     u"Two namespace declaration attributes specified by a direct element constructor do not have distinct "
     u"names. [err:XQST0071]"},
    {[&] { return element(u"e", {directAttr(u"xmlns:p", {str(u"urn:"), str(u"x")})}, {}); },
     u"The value of a namespace declaration attribute must be a literal string [err:XQST0022]"},
    {[&] { return element(u"e", {directAttr(u"xmlns:p", {seq({})})}, {}); },
     u"The value of a namespace declaration attribute must be a literal string [err:XQST0022]"},
    {[&] { return element(u"e", {directAttr(u"xmlns:xml", {str(xercesc::XMLUni::fgXMLURIName)})}, {}); },
     u"The prefixes 'xmlns' and 'xml' cannot be used in a namespace declaration [err:XQST0070]"},
    {[&] { return element(u"e", {}, {str(u"t"), attr(str(u"a"), {})}); },
     u"Attribute nodes must be created before the other content of an element [err:XQTY0024]"},
    {[&] { return element(u"e", {}, {attr(str(u"a"), {}), element(u"f", {}, {}), attr(str(u"b"), {})}); },
     u"Attribute nodes must be created before the other content of an element [err:XQTY0024]"},
    {[&] { return element(u"e", {}, {attr(str(u"a"), {}), attr(str(u"a"), {})}); },
     u"An element has two attributes with the same expanded name [err:XQDY0025]"},
    {[&] { return element(u"e", {}, {str(u"t"), ns(u"p", u"urn:p")}); },
     u"Namespace nodes must be created before the other content of an element [err:XQTY0024]"},
    {[&] { return element(u"e", {}, {ns(u"p", u"urn:p"), ns(u"p", u"urn:q")}); },
     u"An element has two namespaces for the same prefix [err:XQDY0025]"},
    {[&] { return attr(str(u"xmlns"), {}); },
     u"A computed attribute constructor cannot create a namespace declaration [err:XQDY0044]"},
    {[&] { return attr(str(u"nope:a"), {}); }, u"The name expression cannot be converted to a xs:QName [err:XQDY0074]"},
    {[&] { return ns(u"1p", u"urn:p"); },
     u"The name for the namespace node must be either a zero-length string or a valid xs:NCName [err:XTDE0920]"},
    {[&] { return ns(u"xmlns", u"urn:p"); }, u"The name for the namespace node must not be \"xmlns\" [err:XTDE0920]"},
    {[&] { return ns(u"xml", u""); }, u"The value for the namespace node must not be empty [err:XTDE0930]"},
    {[&] { return ns(u"xml", u"urn:p"); },
     u"The name for the namespace node must not be \"xml\"  when the value is not \"" + xmlURI + u"\" [err:XTDE0925]"},
    {[&] { return ns(u"p", xercesc::XMLUni::fgXMLURIName); },
     u"The value for the namespace node must not be \"" + xmlURI + u"\"  when the name is not \"xml\" [err:XTDE0925]"},
    {[&] { return new(mm) XQCommentConstructor(str(u"a--b"), mm); },
     u"It is a dynamic error if the result of the content expression of a computed comment constructor contains "
     u"two adjacent hyphens or ends with a hyphen. [err:XQDY0072]"},
    {[&] { return new(mm) XQCommentConstructor(str(u"a-"), mm); },
     u"It is a dynamic error if the result of the content expression of a computed comment constructor contains "
     u"two adjacent hyphens or ends with a hyphen. [err:XQDY0072]"},
    {[&] { return new(mm) XQPIConstructor(str(u"XmL"), str(u""), mm); },
     u"The target for the processing instruction must not be 'XML' [err:XQDY0064]"},
    {[&] { return new(mm) XQPIConstructor(str(u"p"), str(u"a?>"), mm); },
     u"The content for the processing instruction must not contain the string '?>' [err:XQDY0026]"},
    {[&] { return new(mm) XQPIConstructor(str(u""), str(u""), mm); },
     u"The target for the processing instruction must be a valid xs:NCName [err:XQDY0041]"},
    {[&] { return new(mm) XQPIConstructor(seq({str(u"a"), str(u"b")}), str(u""), mm); },
     u"The target for the processing instruction must be a single xs:NCName, xs:string or xs:untypedAtomic item "
     u"[err:XPTY0004]"},
    {[&] { return new(mm) XQPIConstructor(integer(1), str(u""), mm); },
     u"The target for the processing instruction must be a single xs:NCName, xs:string or xs:untypedAtomic item "
     u"[err:XPTY0004]"},
    {[&] { return new(mm) XQDocumentConstructor(attr(str(u"a"), {}), mm); },
     u"An attribute node cannot be a child of a document [err:XPTY0004]."},
    {[&] { return new(mm) XQDocumentConstructor(ns(u"p", u"urn:p"), mm); },
     u"An namespace node cannot be a child of a document [err:XPTY0004]."},
  };
  // A case that raises nothing yields "<no error>" and so fails the comparison instead of passing
  // unnoticed.
  for(const Case &c : cases) EXPECT_EQ(errorOf([&] { events(c.build()); }), c.error);

  // The scope is restored after a failed resolution.
  const XMLCh *before = ctx->getDefaultElementAndTypeNS();
  // The xmlns declaration makes the element change the default namespace, and the repeated
  // attribute makes it fail. Without the declaration there would be nothing to restore. The
  // message itself is checked in the table above, so the result is dropped here.
  errorOf([&] { events(element(u"e", {directAttr(u"xmlns", {str(u"urn:d")}), directAttr(u"a", {}), directAttr(u"a", {})}, {})); });
  EXPECT_EQ(ctx->getDefaultElementAndTypeNS(), before);
  // An attribute inside a nested element is the nested element's.
  EXPECT_EQ(events(element(u"e", {}, {element(u"f", {}, {attr(str(u"a"), {})}), element(u"g", {}, {})})),
            u"<-|-|e> <-|-|f> @-|-|a=:untypedAtomic </f:anyType> <-|-|g> </g:anyType> </e:anyType> ");
}

} // namespace
