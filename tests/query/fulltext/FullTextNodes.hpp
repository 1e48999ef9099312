// A searched node for full-text fixtures: an element holding one text, built
// as a FastXDM document from events, so that any UTF-16 text can be used.
#ifndef TESTS_QUERY_FULLTEXT_FULLTEXTNODES_HPP
#define TESTS_QUERY_FULLTEXT_FULLTEXTNODES_HPP

#include "context/DynamicContext.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"

namespace fttest {

inline Node::Ptr textNode(const XMLCh *text, DynamicContext *context)
{
  FastXDMDocument::Ptr d = new FastXDMDocument(context->getMemoryManager());
  d->startDocumentEvent(nullptr, nullptr);
  d->startElementEvent(nullptr, nullptr, u"p");
  d->textEvent(text);
  d->endElementEvent(nullptr, nullptr, u"p", nullptr, u"untyped");
  d->endDocumentEvent();
  d->endEvent();
  return new FastXDMNodeImpl(d, d->getNode(1));
}

} // namespace fttest

#endif
