// NSFixupFilter: namespace fix-up of an event stream.
//
// Levels count open documents and elements. A binding is made at the level
// of the element whose start tag carries it, and is dropped at that
// element's end.
//
// Two rules keep the recorded scope equal to the scope of the output:
//  - a declaration that conflicts with a binding made on the same element
//    (and cannot be renamed, as namespace declarations cannot) is dropped
//    from the output and therefore not recorded either, so that a later name
//    in the dropped namespace still gets its own declaration;
//  - an attribute in a namespace always needs a prefix, since an unprefixed
//    attribute is in no namespace whatever the default namespace; an
//    unprefixed one gets a fresh prefix (ns_1, ...).

#include "events/NSFixupFilter.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

using xercesc::XMLString;

static const XMLCh gNS[] = u"ns";

NSFixupFilter::NSFixupFilter(EventHandler *next, XPath2MemoryManager *mm)
  : EventFilter(next), mm_(mm), level_(0), elements_(0), scope_(0)
{
}

NSFixupFilter::~NSFixupFilter()
{
  while(elements_ != 0) {
    ElemEntry *e = elements_;
    elements_ = e->prev;
    mm_->deallocate(e);
  }
  while(scope_ != 0) {
    NSEntry *e = scope_;
    scope_ = e->prev;
    mm_->deallocate(e);
  }
}

const XMLCh *NSFixupFilter::intern(const XMLCh *s) const
{
  return s == 0 ? 0 : mm_->getPooledString(s);
}

const NSFixupFilter::NSEntry *NSFixupFilter::findPrefix(const XMLCh *prefix) const
{
  for(const NSEntry *e = scope_; e != 0; e = e->prev)
    if(XPath2Utils::equals(e->prefix, prefix))
      return e;
  return 0;
}

const XMLCh *NSFixupFilter::freshPrefix(const XMLCh *prefix) const
{
  const XMLCh *base = (prefix == 0 || *prefix == 0) ? gNS : prefix;
  xercesc::XMLBuffer buf(20, mm_);
  XMLCh digits[24];
  for(unsigned long n = 1;; ++n) {
    buf.set(base);
    buf.append(u'_');
    XMLString::binToText(n, digits, 23, 10, mm_);
    buf.append(digits);
    if(findPrefix(buf.getRawBuffer()) == 0)
      return mm_->getPooledString(buf.getRawBuffer());
  }
}

bool NSFixupFilter::definePrefix(const XMLCh *&prefix, const XMLCh *uri, bool attr, bool allowRename)
{
  if(uri == 0 && attr) return false;
  if(XPath2Utils::equals(prefix, xercesc::XMLUni::fgXMLString)) return false;
  // Bound by XML itself, as xml is: written out, a declaration of it is an
  // error (a parser takes <xmlns:p/> without one).
  if(XPath2Utils::equals(prefix, xercesc::XMLUni::fgXMLNSString) &&
     XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLNSURIName))
    return false;

  bool answer = true;
  const NSEntry *found = findPrefix(prefix);
  if(attr && (prefix == 0 || *prefix == 0)) {
    // An unprefixed attribute cannot be put in a namespace by a declaration.
    prefix = freshPrefix(prefix);
  }
  else if(found != 0) {
    if(XPath2Utils::equals(found->uri, uri)) {
      answer = false;
    }
    else if(found->level == level_) {
      if(uri == 0 || !allowRename)
        return false;   // the conflicting binding is dropped, not recorded
      prefix = freshPrefix(prefix);
    }
  }
  else if(uri == 0) {
    answer = false;
  }

  NSEntry *e = (NSEntry *)mm_->allocate(sizeof(NSEntry));
  e->prefix = intern(prefix);
  e->uri = intern(uri);
  e->level = level_;
  e->prev = scope_;
  scope_ = e;
  prefix = e->prefix;
  return answer;
}

void NSFixupFilter::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  next_->startDocumentEvent(documentURI, encoding);
  ++level_;
}

void NSFixupFilter::endDocumentEvent()
{
  --level_;
  next_->endDocumentEvent();
}

void NSFixupFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  ++level_;
  bool declare = definePrefix(prefix, uri, false, true);

  ElemEntry *e = (ElemEntry *)mm_->allocate(sizeof(ElemEntry));
  e->prefix = intern(prefix);
  e->prev = elements_;
  elements_ = e;

  next_->startElementEvent(e->prefix, uri, localname);
  if(declare)
    next_->namespaceEvent(e->prefix, uri);
}

void NSFixupFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                    const XMLCh *typeURI, const XMLCh *typeName)
{
  // An end without a start is the producer's error; pass it on untouched
  // rather than pop what is not there.
  if(elements_ == 0) {
    next_->endElementEvent(prefix, uri, localname, typeURI, typeName);
    return;
  }

  next_->endElementEvent(elements_->prefix, uri, localname, typeURI, typeName);
  --level_;

  ElemEntry *e = elements_;
  elements_ = e->prev;
  mm_->deallocate(e);

  while(scope_ != 0 && scope_->level > level_) {
    NSEntry *n = scope_;
    scope_ = n->prev;
    mm_->deallocate(n);
  }
}

void NSFixupFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                   const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  if(level_ == 0) {
    next_->attributeEvent(prefix, uri, localname, value, typeURI, typeName);
    return;
  }
  if(definePrefix(prefix, uri, true, true))
    next_->namespaceEvent(prefix, uri);
  next_->attributeEvent(prefix, uri, localname, value, typeURI, typeName);
}

void NSFixupFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  if(level_ == 0) {
    next_->namespaceEvent(prefix, uri);
    return;
  }
  if(definePrefix(prefix, uri, false, false))
    next_->namespaceEvent(prefix, uri);
}
