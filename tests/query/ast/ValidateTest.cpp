// validate over scripted event streams: the operand's shape (one document
// or element, one element child of a document, no text beside it), strict
// mode's global declaration, the static rejection of operands that cannot
// be a document or element, and the events passed on.
#include "AstTestSupport.hpp"

#include <functional>

#include "ast/XQValidate.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventHandler.hpp"

using namespace asttest;

namespace {

// A leaf whose events are a script; its static type is what the test says.
class ScriptedNodes : public TestLeaf
{
public:
  // The script is kept by value, so its captures must stay valid until the events are generated;
  // the type is stored here and handed out only in staticTypingImpl.
  ScriptedNodes(std::function<void(EventHandler *)> script, const StaticType &type, XPath2MemoryManager *mm)
    : TestLeaf(mm), script_(std::move(script)), type_(type)
  {
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    // The static data is rebuilt on each typing pass. The recorded use of variable v makes the
    // leaf depend on a variable, although the script never reads one.
    src_.clear();
    src_.getStaticType() = type_;
    src_.variableUsed(0, u"v");
    return this;
  }
  // The script can only be reached through generateEvents; pulling items from this leaf gives
  // nothing.
  Result createResult(DynamicContext *, int) const override { return Result(0); }
  // The whole script runs before this returns, and the null generator leaves the caller nothing to
  // continue with. An error thrown by the handler cuts the script short at that event.
  RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *, bool, bool) const override
  {
    script_(events);
    return 0;
  }

private:
  std::function<void(EventHandler *)> script_;
  StaticType type_;
};

// Writes each event as a short tag.
class Recorder : public EventHandler
{
public:
  // Start and end are logged apart, so a log without its closing tag shows where the stream broke
  // off: "[doc<a>" means that the document was never ended.
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { log += u"[doc"; }
  void endDocumentEvent() override { log += u"]"; }
  // Only the local name is logged; prefix and namespace URI don't show in an expected string.
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name) override { log += u"<" + s(name); }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) override
  {
    log += u">";
  }
  void piEvent(const XMLCh *, const XMLCh *) override { log += u"?"; }
  // Both text overloads write the same tag, so an outcome doesn't depend on which one delivers the
  // text.
  void textEvent(const XMLCh *, unsigned int) override { log += u"t"; }
  void textEvent(const XMLCh *) override { log += u"t"; }
  void commentEvent(const XMLCh *) override { log += u"!"; }
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *,
                      const XMLCh *) override
  {
    log += u"@";
  }
  void namespaceEvent(const XMLCh *, const XMLCh *) override { log += u"ns"; }
  void endEvent() override {}
  // Building a string from a null pointer is undefined, so a null name becomes an empty one.
  static std::u16string s(const XMLCh *t) { return t == nullptr ? u"" : t; }
  std::u16string log;
};

const char16_t *const kXQTY0030 =
  u"The expression to be validated must evaluate to exactly one document or element node [err:XQTY0030].";
const char16_t *const kOneChild = u"A document being validated must have exactly one child element [err:XQDY0061]";

class ValidateTest : public AstTest
{
protected:
  // validate lax { <script> }: the events that arrived, or the error.
  std::u16string validate(std::function<void(EventHandler *)> script,
                          DocumentCache::ValidationMode mode = DocumentCache::VALIDATION_LAX)
  {
    // The static type admits documents and elements in any number. That gets each script past
    // static typing, so its shape is judged while the events flow.
    ASTNode *operand = new(mm) ScriptedNodes(
      script, StaticType(StaticType::DOCUMENT_TYPE | StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED), mm);
    // Compiling happens outside errorOf, so a static error here fails the test instead of being
    // mistaken for a runtime outcome.
    ASTNode *node = compile(new(mm) XQValidate(operand, mode, mm));
    // The recorder lives outside the lambda, so the events logged before an error survive it. Two
    // elements a and b give "<a> | " followed by the message.
    Recorder out;
    std::u16string err = errorOf([&] { node->generateAndTailCall(&out, ctx.get(), true, true); });
    return err == u"<no error>" ? out.log : out.log + u" | " + err;
  }
};

// Prefix and URI are null, which puts the element in no namespace. The content callback runs
// between start and end, so nested events are balanced.
void element(EventHandler *h, const XMLCh *name, std::function<void()> content = [] {})
{
  h->startElementEvent(nullptr, nullptr, name);
  content();
  h->endElementEvent(nullptr, nullptr, name, nullptr, nullptr);
}

TEST_F(ValidateTest, OperandShapes)
{
  struct Case
  {
    const char *what;
    std::function<void(EventHandler *)> script;
    std::u16string outcome;
  } cases[] = {
    {"one element", [](EventHandler *h) { element(h, u"a", [h] { h->textEvent(u"x"); }); }, u"<at>"},
    {"document with a comment, a PI and one element",
     [](EventHandler *h) {
       h->startDocumentEvent(nullptr, nullptr);
       h->commentEvent(u"c");
       h->piEvent(u"p", u"v");
       element(h, u"a");
       h->endDocumentEvent();
     },
     u"[doc!?<a>]"},
    {"two elements", [](EventHandler *h) { element(h, u"a"); element(h, u"b"); },
     std::u16string(u"<a> | ") + kXQTY0030},
    {"a top-level text", [](EventHandler *h) { h->textEvent(u"x"); }, std::u16string(u" | ") + kXQTY0030},
    {"a document with two elements",
     [](EventHandler *h) {
       // The second element is refused at its start event: the expected log holds "<a>" but no
       // "<b".
       h->startDocumentEvent(nullptr, nullptr);
       element(h, u"a");
       element(h, u"b");
       h->endDocumentEvent();
     },
     std::u16string(u"[doc<a> | ") + kOneChild},
    {"a document without an element",
     [](EventHandler *h) {
       // A missing element can only be known when the document ends, so the comment has already
       // been passed on while the closing "]" has not.
       h->startDocumentEvent(nullptr, nullptr);
       h->commentEvent(u"c");
       h->endDocumentEvent();
     },
     std::u16string(u"[doc! | ") + kOneChild},
    {"text directly under the document",
     [](EventHandler *h) {
       // No end event is needed, since the text event already throws.
       h->startDocumentEvent(nullptr, nullptr);
       h->textEvent(u"x");
     },
     u"[doc | A document being validated can only have element, comments and processing instructions as "
     u"children [err:XQDY0061]"},
    {"empty operand", [](EventHandler *) {}, u""},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(validate(c.script), c.outcome);
  }
}

TEST_F(ValidateTest, StrictModeNeedsAGlobalDeclaration)
{
  // Nothing stands before the bar: the declaration is looked up before the start tag is passed on.
  EXPECT_EQ(validate([](EventHandler *h) { element(h, u"root"); }, DocumentCache::VALIDATION_STRICT),
            u" | Element {}root is not defined as a global element [err:XQDY0084]");
  // Lax mode lets an undeclared root through.
  EXPECT_EQ(validate([](EventHandler *h) { element(h, u"root"); }), u"<root>");
}

TEST_F(ValidateTest, OperandsThatCannotBeADocumentOrElementAreRejectedStatically)
{
  // The function name shows which step raised the error, so the test fails if the rejection moves
  // out of static typing. No events are generated here.
  std::u16string function;
  EXPECT_EQ(errorOf([&] { compile(new(mm) XQValidate(integer(1), DocumentCache::VALIDATION_LAX, mm)); }, &function),
            kXQTY0030);
  EXPECT_EQ(function, u"XQValidate::staticTypingImpl");
  EXPECT_EQ(errorOf([&] { compile(new(mm) XQValidate(seq({}), DocumentCache::VALIDATION_LAX, mm)); }), kXQTY0030);
}

} // namespace
