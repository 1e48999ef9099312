// EventSerializer: the XML text of an event stream.
//
// The formatter runs in one of three modes, set just before the text each
// governs:
//   markup      no escaping, unrepresentable characters fail: delimiters,
//               names, the declaration, comments and processing instructions;
//   text        '&', '<' and '>' escaped, unrepresentable characters as
//               character references: text and atomic values;
//   attribute   '&', '<', '"' and white-space controls escaped, character
//               references: attribute values and namespace URIs.
//
// Atomic values are written in text mode: a string value holding markup
// characters must come out as that string, not as markup that changes the
// structure of the output. Values without those characters are written
// exactly as they are.
//
// Only the closing '>' of a start tag waits (elementStarted_), so that an
// element without content can still be closed with "/>".

#include "events/EventSerializer.hpp"

#include <cassert>

#include <xercesc/util/XMLString.hpp>

#include "utils/XStr.hpp"

using xercesc::XMLFormatter;
using xercesc::XMLString;

static const XMLCh gXMLDeclStart[] = u"<?xml version=\"";
static const XMLCh gXMLDeclEncoding[] = u"\" encoding=\"";
static const XMLCh gXMLDeclEnd[] = u"\"?>";
static const XMLCh gLF[] = u"\n";
static const XMLCh gOpenAngle[] = u"<";
static const XMLCh gCloseAngle[] = u">";
static const XMLCh gColon[] = u":";
static const XMLCh gEmptyTagClose[] = u"/>";
static const XMLCh gEndTagOpen[] = u"</";
static const XMLCh gPIOpen[] = u"<?";
static const XMLCh gPIClose[] = u"?>";
static const XMLCh gSpace[] = u" ";
static const XMLCh gCommentOpen[] = u"<!--";
static const XMLCh gCommentClose[] = u"-->";
static const XMLCh gEqualsQuote[] = u"=\"";
static const XMLCh gQuote[] = u"\"";
static const XMLCh gXmlns[] = u" xmlns";
static const XMLCh gOpenBrace[] = u"{";
static const XMLCh gCloseBrace[] = u"}";
static const XMLCh gOpenSquare[] = u"[";
static const XMLCh gQuoteCloseSquare[] = u"\"]";

EventSerializer::EventSerializer(const char *encoding, const char *xmlVersion,
                                 xercesc::XMLFormatTarget *target, xercesc::MemoryManager *mm)
  : formatter_(encoding, xmlVersion, target, XMLFormatter::CharEscapes, XMLFormatter::UnRep_CharRef, mm),
    elementStarted_(false),
    level_(0),
    version_(0),
    encoding_(0),
    addNewlines_(false),
    selfClosing_(true),
    xmlDecls_(true),
    mm_(mm)
{
  init(encoding, xmlVersion);
}

EventSerializer::EventSerializer(xercesc::XMLFormatTarget *target, xercesc::MemoryManager *mm)
  : formatter_("UTF-16", "1.1", target, XMLFormatter::CharEscapes, XMLFormatter::UnRep_CharRef, mm),
    elementStarted_(false),
    level_(0),
    version_(0),
    encoding_(0),
    addNewlines_(false),
    selfClosing_(true),
    xmlDecls_(true),
    mm_(mm)
{
  init("UTF-16", "1.1");
}

void EventSerializer::init(const char *encoding, const char *xmlVersion)
{
  version_ = XStr(xmlVersion, mm_).adopt();
  try {
    encoding_ = XStr(encoding, mm_).adopt();
  }
  catch(...) {
    mm_->deallocate(version_);
    throw;
  }
}

EventSerializer::~EventSerializer()
{
  mm_->deallocate(version_);
  mm_->deallocate(encoding_);
}

void EventSerializer::markup()
{
  formatter_ << XMLFormatter::NoEscapes << XMLFormatter::UnRep_Fail;
}

void EventSerializer::text()
{
  formatter_ << XMLFormatter::CharEscapes << XMLFormatter::UnRep_CharRef;
}

void EventSerializer::attrValue()
{
  formatter_ << XMLFormatter::AttrEscapes << XMLFormatter::UnRep_CharRef;
}

namespace {

// U+007F to U+009F and the line separator U+2028 are written as character
// references in text and attribute values: read back raw, the C1 controls
// are refused by XML 1.1, and NEL (U+0085) and U+2028 become line feeds.
bool writtenAsReference(XMLCh c) { return (c >= 0x7F && c <= 0x9F) || c == 0x2028; }

} // namespace

void EventSerializer::escaped(const XMLCh *value, XMLSize_t length, XMLFormatter::EscapeFlags escapes)
{
  static const XMLCh hex[] = u"0123456789ABCDEF";
  XMLSize_t run = 0;
  for(XMLSize_t i = 0; i < length; ++i) {
    if(!writtenAsReference(value[i])) continue;
    if(i > run) formatter_.formatBuf(value + run, i - run, escapes, XMLFormatter::UnRep_CharRef);
    XMLCh ref[10] = {u'&', u'#', u'x'};
    int n = 3;
    for(int shift = value[i] > 0xFF ? 12 : 4; shift >= 0; shift -= 4) ref[n++] = hex[(value[i] >> shift) & 0xF];
    ref[n++] = u';';
    formatter_.formatBuf(ref, n, XMLFormatter::NoEscapes, XMLFormatter::UnRep_Fail);
    run = i + 1;
  }
  if(length > run) formatter_.formatBuf(value + run, length - run, escapes, XMLFormatter::UnRep_CharRef);
}

void EventSerializer::escaped(const XMLCh *value, XMLFormatter::EscapeFlags escapes)
{
  if(value != 0) escaped(value, XMLString::stringLen(value), escapes);
}

void EventSerializer::closeStartTag()
{
  if(elementStarted_) {
    markup();
    formatter_ << gCloseAngle;
    elementStarted_ = false;
  }
}

void EventSerializer::newline()
{
  if(addNewlines_) {
    markup();
    formatter_ << gLF;
  }
}

void EventSerializer::startDocumentEvent(const XMLCh *, const XMLCh *)
{
  if(xmlDecls_) {
    markup();
    formatter_ << gXMLDeclStart << version_ << gXMLDeclEncoding << encoding_ << gXMLDeclEnd << gLF;
  }
  ++level_;
}

void EventSerializer::endDocumentEvent()
{
  --level_;
  if(level_ == 0) newline();
}

void EventSerializer::startElementEvent(const XMLCh *prefix, const XMLCh *, const XMLCh *localname)
{
  markup();
  closeStartTag();
  formatter_ << gOpenAngle;
  if(prefix != 0)
    formatter_ << prefix << gColon;
  formatter_ << localname;
  elementStarted_ = true;
  ++level_;
}

void EventSerializer::endElementEvent(const XMLCh *prefix, const XMLCh *, const XMLCh *localname,
                                      const XMLCh *, const XMLCh *)
{
  --level_;
  markup();
  if(elementStarted_ && !selfClosing_)
    closeStartTag();
  if(elementStarted_) {
    formatter_ << gEmptyTagClose;
    elementStarted_ = false;
  }
  else {
    formatter_ << gEndTagOpen;
    if(prefix != 0)
      formatter_ << prefix << gColon;
    formatter_ << localname << gCloseAngle;
  }
  if(level_ == 0) newline();
}

void EventSerializer::piEvent(const XMLCh *target, const XMLCh *value)
{
  markup();
  closeStartTag();
  formatter_ << gPIOpen << target << gSpace << value << gPIClose;
  if(level_ == 0) newline();
}

void EventSerializer::textEvent(const XMLCh *value)
{
  closeStartTag();
  text();
  escaped(value, XMLFormatter::CharEscapes);
  if(level_ == 0) newline();
}

void EventSerializer::textEvent(const XMLCh *value, unsigned int length)
{
  closeStartTag();
  text();
  escaped(value, length, XMLFormatter::CharEscapes);
  if(level_ == 0) newline();
}

void EventSerializer::commentEvent(const XMLCh *value)
{
  markup();
  closeStartTag();
  formatter_ << gCommentOpen << value << gCommentClose;
  if(level_ == 0) newline();
}

void EventSerializer::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                     const XMLCh *value, const XMLCh *, const XMLCh *)
{
  markup();
  if(elementStarted_) {
    formatter_ << gSpace;
    if(prefix != 0)
      formatter_ << prefix << gColon;
    formatter_ << localname << gEqualsQuote;
    attrValue();
    escaped(value, XMLFormatter::AttrEscapes);
    markup();
    formatter_ << gQuote;
  }
  else {
    assert(level_ == 0);
    if(uri != 0)
      formatter_ << gOpenBrace << uri << gCloseBrace;
    formatter_ << localname << gEqualsQuote;
    attrValue();
    escaped(value, XMLFormatter::AttrEscapes);
    markup();
    formatter_ << gQuote;
    newline();
  }
}

void EventSerializer::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  markup();
  if(elementStarted_) {
    formatter_ << gXmlns;
    if(prefix != 0)
      formatter_ << gColon << prefix;
    formatter_ << gEqualsQuote;
    attrValue();
    escaped(uri, XMLFormatter::AttrEscapes);
    markup();
    formatter_ << gQuote;
  }
  else {
    assert(level_ == 0);
    formatter_ << gOpenSquare;
    if(prefix != 0)
      formatter_ << prefix;
    formatter_ << gEqualsQuote;
    attrValue();
    escaped(uri, XMLFormatter::AttrEscapes);
    markup();
    formatter_ << gQuoteCloseSquare;
    newline();
  }
}

void EventSerializer::atomicItemEvent(AnyAtomicType::AtomicObjectType, const XMLCh *value,
                                      const XMLCh *, const XMLCh *)
{
  assert(level_ == 0);
  text();
  formatter_ << value;
  newline();
}

void EventSerializer::endEvent()
{
}
