// The DOM XPath results.
#include "xerces/XPath2ResultImpl.hpp"

#include <string>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>
#include <xercesc/util/XMLException.hpp>

#include "context/DynamicContext.hpp"
#include "xerces/VintrelExpressionImpl.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "exceptions/VintrelException.hpp"
#include "ast/FunctionNumber.hpp"
#include "ast/FunctionString.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/AnyAtomicType.hpp"
#include "items/Node.hpp"
#include "items/Numeric.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

// Runs a compiled query against a context node and offers its items through the DOM result
// interface. The base class sets up the dynamic context, and each kind's constructor then executes
// the query and keeps the first item, the running result or the finished sequence. The typed
// getters read current_, which the first-item kind sets once and which iterateNext or snapshotItem
// moves in the others. Errors raised during construction leave as VintrelException, by way of
// rethrow.
XERCES_CPP_NAMESPACE_USE

namespace {

const XMLCh NO_CURRENT[] = u"There is no current result in the result";

// An unknown code gives the empty string rather than null, so that wrongKind can append the name
// without a check.
const XMLCh *kindName(int type)
{
  switch(type) {
  case XPath2ResultImpl::FIRST_RESULT_TYPE: return u"FIRST_RESULT";
  case XPath2ResultImpl::ITERATOR_RESULT_TYPE: return u"ITERATOR_RESULT";
  case XPath2ResultImpl::SNAPSHOT_RESULT_TYPE: return u"SNAPSHOT_RESULT";
  default: return u"";
  }
}

// An engine error as the DOM error of an invalid expression.
[[noreturn]] void raiseEngineError(const XQException &e)
{
  if(VintrelException::getDebug()) e.printDebug(u"Caught exception at Interface");
  throw VintrelException(e);
}

} // namespace

// Takes over `release` even when it fails: the expression is released on the error path too, so
// the caller must not release it again after an exception.
XPath2ResultImpl::XPath2ResultImpl(const DOMNode *contextNode, DynamicContext *staticContext, MemoryManager *memMgr,
                                   VintrelExpressionImpl *release)
  : memMgr_(memMgr), context_(0), release_(release)
{
  try {
    // Entity references are refused as context nodes. The axes flatten them away and do not give
    // them as nodes of their own.
    if(contextNode != 0 && contextNode->getNodeType() == DOMNode::ENTITY_REFERENCE_NODE)
      throw VintrelException(DOMException::NOT_SUPPORTED_ERR, u"Context node of illegal type.");
    context_ = staticContext->createDynamicContext(memMgr);
    if(contextNode != 0) {
      const XercesConfiguration *conf = static_cast<const XercesConfiguration *>(context_->getConfiguration());
      context_->setContextItem(conf->createNode(contextNode, context_));
    }
  }
  catch(...) {
    // The destructor does not run for a base that failed: the same here.
    delete context_;
    // After the dynamic context, because releasing the expression destroys the static context that
    // the dynamic one was created from.
    if(release_ != 0) release_->release();
    rethrow();
  }
}

XPath2ResultImpl::~XPath2ResultImpl()
{
  // Teardown runs from the dependent to the owner: the item, then the dynamic context, then the
  // expression with its static context and query. Derived destructors have already dropped their
  // running result or sequence by this point.
  current_ = 0;
  delete context_;
  if(release_ != 0) release_->release();
}

// Call it only from inside a catch handler: it throws the current exception again to sort it by
// type, and without one `throw;` ends the program. The VintrelException handler stands before the
// DOMException and catch-all ones, so a code already chosen, such as NOT_SUPPORTED_ERR from the
// base constructor, passes through unchanged.
void XPath2ResultImpl::rethrow()
{
  try {
    throw;
  }
  catch(const XQException &e) {
    raiseEngineError(e);
  }
  catch(const VintrelException &) {
    throw;
  }
  catch(const DOMException &) {
    throw VintrelException(DOMXPathException::INVALID_EXPRESSION_ERR,
                           u"VintrelExpressionImpl::evaluateToSequence(): DOMException!");
  }
  catch(const XMLException &e) {
    throw VintrelException(DOMXPathException::INVALID_EXPRESSION_ERR, e.getMessage());
  }
  catch(...) {
    throw VintrelException(DOMXPathException::INVALID_EXPRESSION_ERR,
                           u"VintrelExpressionImpl::evaluateToSequence(): Unknown exception caught.");
  }
}

// Asking a first-item result for iterateNext gives "ITERATOR_RESULT was requested from a
// XPath2Result of type FIRST_RESULT". It does not return, which is why the callers with a return
// type have no return statement after it.
void XPath2ResultImpl::wrongKind(int requested) const
{
  std::u16string message(kindName(requested));
  message += u" was requested from a XPath2Result of type ";
  message += kindName(getResultType());
  throw VintrelException(DOMXPathException::TYPE_ERR, message.c_str());
}

// There is no current item in an iterator before its first iterateNext or after its end, in a
// snapshot before snapshotItem or after an index out of range, and in a first-item result of an
// empty sequence.
void XPath2ResultImpl::requireCurrent() const
{
  if(current_.isNull()) throw VintrelException(DOMException::INVALID_STATE_ERR, NO_CURRENT);
}

// The result is its own type information, so the pointer lives only as long as the result, and its
// answers change when the current item moves.
const DOMTypeInfo *XPath2ResultImpl::getTypeInfo() const
{
  return current_.isNull() ? 0 : this;
}

bool XPath2ResultImpl::isNode() const
{
  return current_.notNull() && current_->isNode();
}

// This is a cast of the item to boolean, not a test of whether something was found: a node is
// refused with TYPE_ERR, and so is an atomic value that cannot be cast, such as the string "abc".
bool XPath2ResultImpl::getBooleanValue() const
{
  requireCurrent();
  if(!current_->isAtomicValue())
    throw VintrelException(DOMXPathException::TYPE_ERR, u"Cannot convert result to a boolean");
  try {
    AnyAtomicType::Ptr value =
      static_cast<const AnyAtomicType *>(current_.get())->castAs(AnyAtomicType::BOOLEAN, context_);
    return static_cast<const ATBooleanOrDerived *>(value.get())->isTrue();
  }
  catch(const XPath2TypeCastException &) {
    throw VintrelException(DOMXPathException::TYPE_ERR, u"Cannot convert result to a boolean");
  }
}

int XPath2ResultImpl::getIntegerValue() const
{
  requireCurrent();
  return FunctionNumber::number(current_, context_, 0)->asInt();
}

double XPath2ResultImpl::getNumberValue() const
{
  requireCurrent();
  return FunctionNumber::number(current_, context_, 0)->asDouble();
}

const XMLCh *XPath2ResultImpl::getStringValue() const
{
  requireCurrent();
  return FunctionString::string(current_, context_);
}

DOMNode *XPath2ResultImpl::getNodeValue() const
{
  requireCurrent();
  if(!current_->isNode()) throw VintrelException(DOMXPathException::TYPE_ERR, u"The requested result is not a node");
  // Asks the item for its DOM node under the key of the Xerces binding. Null means that the node
  // comes from another implementation, which is reported as a type error.
  DOMNode *node = static_cast<DOMNode *>(const_cast<void *>(current_->getInterface(XercesConfiguration::gXerces)));
  if(node == 0)
    throw VintrelException(DOMXPathException::TYPE_ERR, u"The requested result not a Vintrel implementation node");
  return node;
}

const XMLCh *XPath2ResultImpl::getTypeName() const
{
  return current_.isNull() ? 0 : current_->getTypeName();
}

const XMLCh *XPath2ResultImpl::getTypeNamespace() const
{
  return current_.isNull() ? 0 : current_->getTypeURI();
}

bool XPath2ResultImpl::isDerivedFrom(const XMLCh *, const XMLCh *, DerivationMethods) const
{
  return false;
}

// Usable only for a result placed in memory of memMgr_, as the expression's `construct` does. The
// destructor may release the expression as well.
void XPath2ResultImpl::release()
{
  MemoryManager *memMgr = memMgr_;
  this->~XPath2ResultImpl();
  memMgr->deallocate(this);
}

XPath2FirstResultImpl::XPath2FirstResultImpl(const XQQuery *query, const DOMNode *contextNode,
                                             DynamicContext *staticContext, MemoryManager *memMgr,
                                             VintrelExpressionImpl *release)
  : XPath2ResultImpl(contextNode, staticContext, memMgr, release)
{
  try {
    // Only one item is pulled, and the running query is dropped at the end of this block. An empty
    // sequence leaves current_ null. If the query throws, the base is already complete, so its
    // destructor frees the context and releases the expression.
    Result result = query->execute(context_);
    current_ = result->next(context_);
  }
  catch(...) {
    rethrow();
  }
}

DOMXPathResult::ResultType XPath2FirstResultImpl::getResultType() const
{
  return static_cast<ResultType>(FIRST_RESULT_TYPE);
}

bool XPath2FirstResultImpl::iterateNext()
{
  wrongKind(ITERATOR_RESULT_TYPE);
}

bool XPath2FirstResultImpl::getInvalidIteratorState() const
{
  return false;
}

bool XPath2FirstResultImpl::snapshotItem(XMLSize_t)
{
  wrongKind(SNAPSHOT_RESULT_TYPE);
}

XMLSize_t XPath2FirstResultImpl::getSnapshotLength() const
{
  wrongKind(SNAPSHOT_RESULT_TYPE);
}

XPath2IteratorResultImpl::XPath2IteratorResultImpl(const XQQuery *query, const DOMNode *contextNode,
                                                   DynamicContext *staticContext, MemoryManager *memMgr,
                                                   VintrelExpressionImpl *release)
  : XPath2ResultImpl(contextNode, staticContext, memMgr, release), document_(0), changes_(0)
{
  try {
    if(contextNode != 0) {
      // A document node has no owner document, so it stands for itself. Without a context node
      // document_ stays null and the iterator never counts as invalid.
      const DOMNode *doc = contextNode->getNodeType() == DOMNode::DOCUMENT_NODE ? contextNode
                                                                               : contextNode->getOwnerDocument();
      document_ = static_cast<const DOMDocumentImpl *>(static_cast<const DOMDocument *>(doc));
      // Read before the query starts, so that a change made from here on is noticed.
      changes_ = document_->changes();
    }
    result_ = query->execute(context_);
  }
  catch(...) {
    rethrow();
  }
}

XPath2IteratorResultImpl::~XPath2IteratorResultImpl()
{
  // The running query goes while its context still exists.
  result_ = Result(0);
}

DOMXPathResult::ResultType XPath2IteratorResultImpl::getResultType() const
{
  return static_cast<ResultType>(ITERATOR_RESULT_TYPE);
}

bool XPath2IteratorResultImpl::getInvalidIteratorState() const
{
  return document_ != 0 && document_->changes() != changes_;
}

bool XPath2IteratorResultImpl::iterateNext()
{
  // Checked before the running query is touched, because it walks the live DOM lazily. The
  // exception leaves the current item as it was.
  if(getInvalidIteratorState()) throw VintrelException(DOMException::INVALID_STATE_ERR, u"Document has changed");
  try {
    current_ = result_->next(context_);
  }
  catch(const XQException &e) {
    raiseEngineError(e);
  }
  if(current_.notNull()) return true;
  result_ = Result(0);
  return false;
}

bool XPath2IteratorResultImpl::snapshotItem(XMLSize_t)
{
  wrongKind(SNAPSHOT_RESULT_TYPE);
}

XMLSize_t XPath2IteratorResultImpl::getSnapshotLength() const
{
  wrongKind(SNAPSHOT_RESULT_TYPE);
}

XPath2SnapshotResultImpl::XPath2SnapshotResultImpl(const XQQuery *query, const DOMNode *contextNode,
                                                   DynamicContext *staticContext, MemoryManager *memMgr,
                                                   VintrelExpressionImpl *release)
  : XPath2ResultImpl(contextNode, staticContext, memMgr, release), sequence_(0)
{
  try {
    Result result = query->execute(context_);
    Sequence items = result->toSequence(context_);
    // `items` is local to this block, so the sequence is copied into memory of memMgr, to be
    // destroyed and given back by hand in the destructor.
    sequence_ = new(memMgr->allocate(sizeof(Sequence))) Sequence(items, memMgr);
  }
  catch(...) {
    rethrow();
  }
}

XPath2SnapshotResultImpl::~XPath2SnapshotResultImpl()
{
  if(sequence_ != 0) {
    sequence_->~Sequence();
    memMgr_->deallocate(sequence_);
  }
}

DOMXPathResult::ResultType XPath2SnapshotResultImpl::getResultType() const
{
  return static_cast<ResultType>(SNAPSHOT_RESULT_TYPE);
}

bool XPath2SnapshotResultImpl::iterateNext()
{
  wrongKind(ITERATOR_RESULT_TYPE);
}

bool XPath2SnapshotResultImpl::getInvalidIteratorState() const
{
  // The query ran to its end in the constructor, so a later change to the document cannot disturb
  // the iteration.
  return false;
}

// Indexes start at 0 and may be asked in any order. With three items, 2 selects the last, while 3
// returns false and clears the current item, after which the value getters raise
// INVALID_STATE_ERR.
bool XPath2SnapshotResultImpl::snapshotItem(XMLSize_t index)
{
  if(index < sequence_->getLength()) {
    current_ = sequence_->item(index);
    return true;
  }
  current_ = 0;
  return false;
}

XMLSize_t XPath2SnapshotResultImpl::getSnapshotLength() const
{
  return sequence_->getLength();
}
