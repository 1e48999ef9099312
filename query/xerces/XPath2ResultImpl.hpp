// The results of the DOM XPath binding: XPath2ResultImpl, the common base
// that reads typed values of the current item, and its three kinds: the
// first item only (100), a lazy iterator that notices changes to the
// context node's document (101), and the whole sequence read by index
// (102). A result evaluates the query itself, in a dynamic context of its
// own with the context node as the context item.
#ifndef VINTREL_XERCES_XPATH2RESULTIMPL_HPP
#define VINTREL_XERCES_XPATH2RESULTIMPL_HPP

#include <xercesc/dom/DOMTypeInfo.hpp>
#include <xercesc/dom/DOMXPathResult.hpp>

#include "items/Item.hpp"
#include "runtime/Result.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocumentImpl;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class Sequence;
class VintrelExpressionImpl;
class XQQuery;

class XPath2ResultImpl : public xercesc::DOMXPathResult, public xercesc::DOMTypeInfo
{
public:
  // The result codes of the three kinds.
  enum { FIRST_RESULT_TYPE = 100, ITERATOR_RESULT_TYPE = 101, SNAPSHOT_RESULT_TYPE = 102 };

  // A dynamic context from `staticContext` on `memMgr`, with `contextNode`
  // (may be null) as its context item; `release` (may be null) is released
  // with the result.
  XPath2ResultImpl(const xercesc::DOMNode *contextNode, DynamicContext *staticContext,
                   xercesc::MemoryManager *memMgr, VintrelExpressionImpl *release);
  ~XPath2ResultImpl() override;

  const xercesc::DOMTypeInfo *getTypeInfo() const override;
  bool isNode() const override;
  bool getBooleanValue() const override;
  int getIntegerValue() const override;
  double getNumberValue() const override;
  const XMLCh *getStringValue() const override;
  xercesc::DOMNode *getNodeValue() const override;

  const XMLCh *getTypeName() const override;
  const XMLCh *getTypeNamespace() const override;
  bool isDerivedFrom(const XMLCh *typeNamespaceArg, const XMLCh *typeNameArg,
                     DerivationMethods derivationMethod) const override;

  // The destructor, then the memory back to the manager it came from.
  void release() override;

protected:
  // The engine error as a DOM error; other errors as their DOM codes.
  [[noreturn]] static void rethrow();
  // Code 52: `requested` was asked of a result of this kind.
  [[noreturn]] void wrongKind(int requested) const;
  // Code 11 without a current item.
  void requireCurrent() const;

  xercesc::MemoryManager *memMgr_;
  DynamicContext *context_;
  Item::Ptr current_;
  VintrelExpressionImpl *release_;
};

class XPath2FirstResultImpl : public XPath2ResultImpl
{
public:
  XPath2FirstResultImpl(const XQQuery *query, const xercesc::DOMNode *contextNode, DynamicContext *staticContext,
                        xercesc::MemoryManager *memMgr, VintrelExpressionImpl *release);

  ResultType getResultType() const override;
  bool iterateNext() override;
  bool getInvalidIteratorState() const override;
  bool snapshotItem(XMLSize_t index) override;
  XMLSize_t getSnapshotLength() const override;
};

class XPath2IteratorResultImpl : public XPath2ResultImpl
{
public:
  XPath2IteratorResultImpl(const XQQuery *query, const xercesc::DOMNode *contextNode, DynamicContext *staticContext,
                           xercesc::MemoryManager *memMgr, VintrelExpressionImpl *release);
  ~XPath2IteratorResultImpl() override;

  ResultType getResultType() const override;
  bool iterateNext() override;
  bool getInvalidIteratorState() const override;
  bool snapshotItem(XMLSize_t index) override;
  XMLSize_t getSnapshotLength() const override;

private:
  Result result_;
  const xercesc::DOMDocumentImpl *document_;
  int changes_;
};

class XPath2SnapshotResultImpl : public XPath2ResultImpl
{
public:
  XPath2SnapshotResultImpl(const XQQuery *query, const xercesc::DOMNode *contextNode, DynamicContext *staticContext,
                           xercesc::MemoryManager *memMgr, VintrelExpressionImpl *release);
  ~XPath2SnapshotResultImpl() override;

  ResultType getResultType() const override;
  bool iterateNext() override;
  bool getInvalidIteratorState() const override;
  bool snapshotItem(XMLSize_t index) override;
  XMLSize_t getSnapshotLength() const override;

private:
  Sequence *sequence_;
};

#endif
