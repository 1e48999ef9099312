// Test support: event scripts played into a handler, a handler that records
// what it receives as one line of text, and a UTF-8 serialiser into memory.
#ifndef TESTS_EVENTSCRIPT_HPP
#define TESTS_EVENTSCRIPT_HPP

#include <memory>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "events/EventHandler.hpp"
#include "events/EventSerializer.hpp"

// ASCII/UTF-16 to narrow text, for messages and expected values.
inline std::string narrow(const XMLCh *s, size_t n = std::string::npos)
{
  // A null string gives empty text, so a null value and an empty one look the same in a recording.
  std::string out;
  if(s == nullptr) return out;
  // The limit is tested before the character, so a buffer of exactly n units without a terminator
  // is not read past its end. The default n means up to the terminator.
  for(size_t i = 0; i < n && s[i] != 0; ++i) {
    if(s[i] < 0x80) out += (char)s[i];
    else out += "?";
  }
  return out;
}

// One event of a script. Unused fields stay null.
struct Ev {
  // TEXT and TEXTN select the two textEvent overloads, with a terminated string and with an
  // explicit length.
  enum Kind { SD, ED, SE, EE, PI, TEXT, TEXTN, COMMENT, ATTR, NS, ATOMIC, END } kind;
  // Filled by position: prefix, URI, local name and then value for names, otherwise from a
  // onwards. The order of the members therefore matters to the helpers below. The strings are
  // borrowed and must outlive the script, as literals do.
  const XMLCh *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  unsigned int n = 0;
};

namespace ev {
inline Ev sd() { return {Ev::SD}; }
inline Ev ed() { return {Ev::ED}; }
inline Ev se(const XMLCh *prefix, const XMLCh *uri, const XMLCh *local) { return {Ev::SE, prefix, uri, local}; }
inline Ev ee(const XMLCh *prefix, const XMLCh *uri, const XMLCh *local) { return {Ev::EE, prefix, uri, local}; }
// Short form for a name without prefix and namespace: both are null, not empty.
inline Ev se(const XMLCh *local) { return se(nullptr, nullptr, local); }
inline Ev ee(const XMLCh *local) { return ee(nullptr, nullptr, local); }
inline Ev pi(const XMLCh *target, const XMLCh *value) { return {Ev::PI, target, value}; }
inline Ev text(const XMLCh *value) { return {Ev::TEXT, value}; }
// n follows four pointers, so it is set by name and not in the braces.
inline Ev textn(const XMLCh *value, unsigned int n) { Ev e{Ev::TEXTN, value}; e.n = n; return e; }
inline Ev comment(const XMLCh *value) { return {Ev::COMMENT, value}; }
inline Ev attr(const XMLCh *prefix, const XMLCh *uri, const XMLCh *local, const XMLCh *value)
{ return {Ev::ATTR, prefix, uri, local, value}; }
// A null prefix stands for the default namespace, a null URI for an undeclaration.
inline Ev ns(const XMLCh *prefix, const XMLCh *uri) { return {Ev::NS, prefix, uri}; }
inline Ev atomic(const XMLCh *value) { return {Ev::ATOMIC, value}; }
inline Ev end() { return {Ev::END}; }
}

// Sends the events in order and checks nothing, so scripts may be unbalanced or hold free-standing
// attributes. An exception from the handler ends the playing at that event.
inline void play(EventHandler *h, const std::vector<Ev> &script)
{
  for(const Ev &e : script) {
    switch(e.kind) {
    // The document arguments and the type names of elements and attributes are passed as null; a
    // script cannot set them.
    case Ev::SD: h->startDocumentEvent(nullptr, nullptr); break;
    case Ev::ED: h->endDocumentEvent(); break;
    case Ev::SE: h->startElementEvent(e.a, e.b, e.c); break;
    case Ev::EE: h->endElementEvent(e.a, e.b, e.c, nullptr, nullptr); break;
    case Ev::PI: h->piEvent(e.a, e.b); break;
    case Ev::TEXT: h->textEvent(e.a); break;
    case Ev::TEXTN: h->textEvent(e.a, e.n); break;
    case Ev::COMMENT: h->commentEvent(e.a); break;
    case Ev::ATTR: h->attributeEvent(e.a, e.b, e.c, e.d, nullptr, nullptr); break;
    case Ev::NS: h->namespaceEvent(e.a, e.b); break;
    // Atomic values are sent as strings whatever they look like, so atomic(u"1") is the string 1.
    case Ev::ATOMIC: h->atomicItemEvent(AnyAtomicType::STRING, e.a, nullptr, nullptr); break;
    case Ev::END: h->endEvent(); break;
    }
  }
}

// Records each event as a token; tokens are separated by single spaces.
//   doc( )doc  <p:a{u}  </p:a>  "text"  !comment  ?target=value
//   @p:x{u}=value  ns:p=u (ns:=u default, =~ undeclaration)  #atomic  end
// A name's {uri} is shown only when the URI is not null.
class Recorder : public EventHandler
{
public:
  // Grows over the life of the recorder and is not cleared between scripts.
  std::string out;

  void startDocumentEvent(const XMLCh *, const XMLCh *) override { add("doc("); }
  void endDocumentEvent() override { add(")doc"); }
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *local) override
  { add("<" + qname(prefix, uri, local)); }
  // End tags show the URI as well: p:a in namespace u ends as </p:a{u}>. The type names are
  // dropped.
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *local,
                       const XMLCh *, const XMLCh *) override
  { add("</" + qname(prefix, uri, local) + ">"); }
  void piEvent(const XMLCh *target, const XMLCh *value) override
  { add("?" + narrow(target) + "=" + narrow(value)); }
  void textEvent(const XMLCh *value, unsigned int n) override
  { add("\"" + narrow(value, n) + "\""); }
  void textEvent(const XMLCh *value) override { add("\"" + narrow(value) + "\""); }
  void commentEvent(const XMLCh *value) override { add("!" + narrow(value)); }
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *local,
                      const XMLCh *value, const XMLCh *, const XMLCh *) override
  { add("@" + qname(prefix, uri, local) + "=" + narrow(value)); }
  // An empty URI and a null one stay apart here: ns:p= against ns:p=~.
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override
  { add("ns:" + narrow(prefix) + "=" + (uri ? narrow(uri) : std::string("~"))); }
  void atomicItemEvent(AnyAtomicType::AtomicObjectType, const XMLCh *value,
                       const XMLCh *, const XMLCh *) override
  { add("#" + narrow(value)); }
  void endEvent() override { add("end"); }

private:
  // Prefix p, URI u and local name a give p:a{u}. Null parts leave out their punctuation, but
  // empty ones keep it: an empty prefix gives :a and an empty URI gives a{}.
  static std::string qname(const XMLCh *prefix, const XMLCh *uri, const XMLCh *local)
  {
    std::string s = prefix ? narrow(prefix) + ":" : std::string();
    s += narrow(local);
    if(uri) s += "{" + narrow(uri) + "}";
    return s;
  }
  void add(const std::string &t)
  {
    // The space goes before a token, so the recording has none at its start or end.
    if(!out.empty()) out += " ";
    out += t;
  }
};

// An EventSerializer writing UTF-8 into memory.
struct Utf8Output {
  // Declared before the serializer, which receives its address: members are constructed in this
  // order and destroyed in reverse, so the target exists for the serializer's whole life.
  xercesc::MemBufFormatTarget target;
  EventSerializer serializer;

  explicit Utf8Output(const char *encoding = "UTF-8", const char *version = "1.0")
    : serializer(encoding, version, &target) {}

  std::string text() const
  {
    // Uses the byte count, so zero bytes are kept. The bytes are in the encoding given to the
    // constructor and are not converted.
    return std::string((const char *)target.getRawBuffer(), target.getLen());
  }
};

#endif
