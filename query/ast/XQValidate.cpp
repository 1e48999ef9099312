// XQValidate: the static shape check, the event pipeline through the
// argument checker and the schema validator, and the checker's rules.
#include "ast/XQValidate.hpp"

#include <string>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventGenerator.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "schema/SchemaValidatorFilter.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"


// Validates a document or element by streaming its events through two filters, and turns away
// operands of the wrong shape in two places. Typing rejects an operand whose static type can hold
// neither kind of node; the rest is checked as the events arrive. ValidateArgumentCheckFilter
// follows the shape with level_, the number of open documents and elements, and with flags for
// what it has already seen. It makes its checks before forwarding an event, so the schema
// validator does not receive the one that fails.
XQValidate::XQValidate(ASTNode *expr, DocumentCache::ValidationMode mode, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(VALIDATE, memMgr), expr_(expr), mode_(mode)
{
}

ASTNode *XQValidate::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQValidate::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.add(expr_->getStaticAnalysis());
  src_.getStaticType() = expr_->getStaticAnalysis().getStaticType();
  // Narrows the type to one document or element. An operand typed as any number of elements still
  // passes and is checked at run time, while one typed as an attribute has nothing left and raises
  // here.
  src_.getStaticType() &= StaticType(StaticType::DOCUMENT_TYPE | StaticType::ELEMENT_TYPE, 1, 1);
  if(src_.getStaticType().containsType(StaticType::DOCUMENT_TYPE | StaticType::ELEMENT_TYPE)) return this;
  VINTREL_RAISE(ValidateNotOneNodeStatically, this);
}

Result XQValidate::createResult(DynamicContext *, int) const
{
  return new GenerateEventsResult(this, 0);
}

RefCountPointer<EventGenerator> XQValidate::generateEvents(EventHandler *events, DynamicContext *context, bool,
                                                           bool) const
{
  DocumentCache *cache = context->getDocumentCache();
  // Both filters live on this stack frame, so all events must be sent before returning; a
  // generator handed back would point to dead filters. The validator comes first because the
  // checker forwards to it.
  SchemaValidatorFilter validator(mode_ == DocumentCache::VALIDATION_STRICT, events,
                                  cache == 0 ? 0 : cache->getGrammarResolver(), context->getMemoryManager(), this);
  ValidateArgumentCheckFilter checker(&validator, mode_, context, this);
  // Namespaces are kept; the input's type annotations are dropped, so that
  // an already validated node is validated afresh.
  expr_->generateAndTailCall(&checker, context, true, false);
  return 0;
}

// level_ is 0 outside any node. seenOne_ is never reset, so a second top-level node is noticed
// after the first has closed.
ValidateArgumentCheckFilter::ValidateArgumentCheckFilter(EventHandler *next, DocumentCache::ValidationMode mode,
                                                         DynamicContext *context, const LocationInfo *location)
  : EventFilter(next), mode_(mode), location_(location), context_(context), inDocument_(false),
    seenDocElem_(false), level_(0), seenOne_(false)
{
}

// For events that cannot start a valid operand: at level 0 they stand alone, such as an attribute
// or an atomic value that is not inside an element.
void ValidateArgumentCheckFilter::topLevelCheck() const
{
  if(level_ == 0)
    VINTREL_RAISE(ValidateNotOneNode, location_);
}

void ValidateArgumentCheckFilter::textCheck() const
{
  topLevelCheck();
  // Level 1 inside a document means directly under it; under a bare element, level 1 is ordinary
  // content. The text itself is not looked at, so white space raises too. Comments and processing
  // instructions skip this test and may stand there.
  if(inDocument_ && level_ == 1)
    VINTREL_RAISE(ValidatedDocumentChildren, location_);
}

void ValidateArgumentCheckFilter::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  if(seenOne_ && level_ == 0)
    VINTREL_RAISE(ValidateNotOneNode, location_);
  seenOne_ = true;
  inDocument_ = true;
  seenDocElem_ = false;
  ++level_;
  EventFilter::startDocumentEvent(documentURI, encoding);
}

void ValidateArgumentCheckFilter::endDocumentEvent()
{
  // Catches a document without an element child; startElementEvent catches the second one.
  // Together they leave exactly one.
  if(!seenDocElem_) VINTREL_RAISE(ValidatedDocumentNotOneElement, location_);
  EventFilter::endDocumentEvent();
  inDocument_ = false;
  --level_;
}

void ValidateArgumentCheckFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  if(seenOne_ && level_ == 0)
    VINTREL_RAISE(ValidateNotOneNode, location_);
  // For a document holding a, with b inside it, and then c: a arrives at level 1 and sets the
  // flag, b arrives at level 2 and is ignored, and c arrives at level 1 again and raises.
  if(inDocument_ && level_ == 1) {
    if(seenDocElem_)
      VINTREL_RAISE(ValidatedDocumentNotOneElement, location_);
    seenDocElem_ = true;
  }
  // The validation root is a bare top-level element or the document's element. The test needs
  // level_ as it was before this element, so the increment has to stay below it.
  const bool isRoot = (!inDocument_ && level_ == 0) || (inDocument_ && level_ == 1);
  if(isRoot && mode_ == DocumentCache::VALIDATION_STRICT) {
    DocumentCache *cache = context_->getDocumentCache();
    // Without a document cache no declaration can be found, so strict mode rejects every root. Lax
    // mode skips the lookup.
    if(cache == 0 || cache->getElementDecl(uri, localname) == 0) {
      std::u16string text = u"Element {";
      // Null strings must not be appended. An element a in no namespace reads "Element {}a".
      if(uri != 0) text += uri;
      text += u"}";
      if(localname != 0) text += localname;
      VINTREL_RAISE_TEXT(ValidatedElementNotDeclared, text.c_str(), location_);
    }
  }
  seenOne_ = true;
  ++level_;
  EventFilter::startElementEvent(prefix, uri, localname);
}

void ValidateArgumentCheckFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                                  const XMLCh *typeURI, const XMLCh *typeName)
{
  EventFilter::endElementEvent(prefix, uri, localname, typeURI, typeName);
  // Relies on each end event having had its start: level_ is unsigned and would wrap below 0.
  --level_;
}

void ValidateArgumentCheckFilter::piEvent(const XMLCh *target, const XMLCh *value)
{
  topLevelCheck();
  EventFilter::piEvent(target, value);
}

void ValidateArgumentCheckFilter::textEvent(const XMLCh *value, unsigned int length)
{
  // Both text forms run the check themselves, as each forwards to its own base method.
  textCheck();
  EventFilter::textEvent(value, length);
}

void ValidateArgumentCheckFilter::textEvent(const XMLCh *value)
{
  textCheck();
  EventFilter::textEvent(value);
}

void ValidateArgumentCheckFilter::commentEvent(const XMLCh *value)
{
  topLevelCheck();
  EventFilter::commentEvent(value);
}

void ValidateArgumentCheckFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                                 const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  // An element's attributes come after its start event, at level 1 or deeper, so only a
  // free-standing attribute raises.
  topLevelCheck();
  EventFilter::attributeEvent(prefix, uri, localname, value, typeURI, typeName);
}

void ValidateArgumentCheckFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  topLevelCheck();
  EventFilter::namespaceEvent(prefix, uri);
}

void ValidateArgumentCheckFilter::atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value,
                                                  const XMLCh *typeURI, const XMLCh *typeName)
{
  topLevelCheck();
  EventFilter::atomicItemEvent(type, value, typeURI, typeName);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQValidate)

ASTNode *XQValidate::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The mode is the only setting the node holds besides its operand.
  XQValidate *result = new(mm) XQValidate(getExpression(), getMode(), mm);
  return finishCopy(result, context);
}

