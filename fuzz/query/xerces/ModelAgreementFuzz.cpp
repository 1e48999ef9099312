// Fuzz target for the two document models and the schema validator.
//
// Input: the bytes of a document. It is parsed through the document cache
// of a FastXDM context and of a Xerces DOM context, against a small
// imported schema. Both must reject it with the FODC0002 parse error or
// both accept it; for an accepted document the two trees must send the
// same event stream (attributes and namespace bindings of an element
// compared as sets), and the root element's events, sent through the
// schema validator filter strictly and laxly, must give a result or the
// XQDY0027 validation error (never another error in lax mode), the same
// on both models. Any other outcome, or a sanitizer report, is a finding
// (abort).
//
// Documents are served by an entity resolver, as fn:doc would load them;
// external entities and schema hints resolve to empty input, so the fuzzer
// never reads the machine's files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "ast/XQStep.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "events/EventHandler.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/XMLParseException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "memory/VintrelAllocator.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "schema/DocumentCache.hpp"
#include "schema/SchemaValidatorFilter.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "xerces/XercesConfiguration.hpp"

namespace {

const XMLCh INPUT_PREFIX[] = u"fuzz-input-";
const XMLCh SCHEMA_ID[] = u"fuzz-schema.xsd";
const char SCHEMA[] =
  "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
  "<xs:element name='a'><xs:complexType><xs:sequence>"
  "<xs:element name='b' type='xs:integer' minOccurs='0' maxOccurs='unbounded'/>"
  "<xs:element name='c' type='xs:token' minOccurs='0'/>"
  "<xs:any processContents='lax' minOccurs='0' maxOccurs='unbounded'/></xs:sequence>"
  "<xs:attribute name='y' type='xs:NMTOKEN' default='d'/><xs:anyAttribute processContents='skip'/>"
  "</xs:complexType><xs:unique name='u'><xs:selector xpath='b'/><xs:field xpath='.'/></xs:unique></xs:element>"
  "<xs:element name='e' type='xs:date'/></xs:schema>";

class InputEntities : public xercesc::XMLEntityResolver
{
public:
  const uint8_t *data = 0;
  size_t size = 0;

  xercesc::InputSource *resolveEntity(xercesc::XMLResourceIdentifier *id) override
  {
    static const XMLByte nothing[] = {0};
    const XMLCh *systemId = id->getSystemId();
    if(systemId != 0 && xercesc::XMLString::startsWith(systemId, INPUT_PREFIX))
      return new xercesc::MemBufInputSource(data, size, systemId);
    if(systemId != 0 && xercesc::XMLString::equals(systemId, SCHEMA_ID))
      return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(SCHEMA), sizeof(SCHEMA) - 1,
                                            systemId);
    return new xercesc::MemBufInputSource(nothing, 0, "empty");
  }
};

InputEntities entities;

std::string narrow(const XMLCh *s)
{
  std::string out;
  for(; s != 0 && *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

// Writes events as lines; the attributes and bindings of an element are
// sorted, since the models may send them in different orders.
class Recorder : public EventHandler
{
public:
  std::string text;

  void startDocumentEvent(const XMLCh *, const XMLCh *) override { line("doc"); }
  void endDocumentEvent() override { line("/doc"); }
  void startElementEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l) override
  {
    line("<" + prefix(p, u) + "{" + narrow(u) + "}" + narrow(l));
  }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *l, const XMLCh *tu, const XMLCh *tn) override
  {
    line(">" + narrow(l) + " " + narrow(tu) + ":" + narrow(tn));
  }
  void piEvent(const XMLCh *t, const XMLCh *v) override { line("?" + narrow(t) + " " + narrow(v)); }
  void textEvent(const XMLCh *v, unsigned int len) override { line("t" + narrow(std::u16string(v, len).c_str())); }
  void textEvent(const XMLCh *v) override { line("t" + narrow(v)); }
  void commentEvent(const XMLCh *v) override { line("!" + narrow(v)); }
  void attributeEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l, const XMLCh *v, const XMLCh *tu,
                      const XMLCh *tn) override
  {
    pending_.push_back("@" + prefix(p, u) + "{" + narrow(u) + "}" + narrow(l) + "=" + narrow(v) + " " + narrow(tu) +
                       ":" + narrow(tn));
  }
  void namespaceEvent(const XMLCh *p, const XMLCh *u) override { pending_.push_back("ns " + narrow(p) + "=" + narrow(u)); }
  void endEvent() override { line("end"); }

private:
  // A prefix counts only with a namespace: the DOM drops one without.
  static std::string prefix(const XMLCh *p, const XMLCh *u) { return u == 0 || *u == 0 ? "" : narrow(p); }

  void line(const std::string &l)
  {
    std::sort(pending_.begin(), pending_.end());
    for(const std::string &p : pending_) text += p + "\n";
    pending_.clear();
    text += l + "\n";
  }
  std::vector<std::string> pending_;
};

[[noreturn]] void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

struct Model {
  VintrelConfiguration *conf;
  XQContextImpl *ctx;
  unsigned uses;
};

DynamicContext *context(Model &m)
{
  if(m.ctx == 0 || ++m.uses % 512 == 0) {
    delete m.ctx;
    m.ctx = new XQContextImpl(m.conf, Vintrel::XQUERY);
    m.ctx->setXMLEntityResolver(&entities);
    VectorOfStrings locations{VintrelAllocator<const XMLCh *>(m.ctx->getMemoryManager())};
    locations.push_back(SCHEMA_ID);
    m.ctx->getDocumentCache()->addSchemaLocation(xercesc::XMLUni::fgZeroLenString, &locations, m.ctx, 0);
  }
  return m.ctx;
}

bool endsWith(const std::u16string &s, const std::u16string &tail)
{
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The document, or null when it was rejected with the parse error.
Node::Ptr load(DynamicContext *ctx, const std::u16string &uri)
{
  Sequence result(ctx->getMemoryManager());
  try {
    ctx->getDefaultURIResolver()->resolveDocument(result, uri.c_str(), ctx, 0);
  }
  catch(const XMLParseException &e) {
    std::u16string m = e.getError();
    if(m.compare(0, 24, u"Error parsing resource: ") != 0 || !endsWith(m, u" [err:FODC0002]"))
      finding("a load failed without the FODC0002 parse error");
    return Node::Ptr();
  }
  if(result.getLength() != 1) finding("no document and no error");
  return static_cast<const Node *>(result.first().get());
}

// The root element's validated events, or "XQDY0027".
std::string validate(const Node::Ptr &doc, bool strict, DynamicContext *ctx)
{
  Result kids = doc->getAxisResult(XQStep::CHILD, 0, ctx, 0);
  for(Item::Ptr i = kids->next(ctx); i.notNull(); i = kids->next(ctx)) {
    Node::Ptr n = static_cast<const Node *>(i.get());
    if(n->dmNodeKind() != Node::element_string) continue;
    Recorder out;
    SchemaValidatorFilter filter(strict, &out, ctx->getDocumentCache()->getGrammarResolver(), ctx->getMemoryManager(),
                                 0);
    try {
      n->generateEvents(&filter, ctx, true, false);
    }
    catch(const DynamicErrorException &e) {
      std::u16string m = e.getError();
      if(m.compare(0, 26, u"Schema validation failed: ") != 0 || !endsWith(m, u" [err:XQDY0027]"))
        finding("validation failed without the XQDY0027 error");
      if(!strict) finding("lax validation raised");
      return "XQDY0027";
    }
    return out.text;
  }
  return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static FastXDMConfiguration fastConf;
  static XercesConfiguration xercesConf;
  static bool started = (VintrelPlatformUtils::initialize(), true);
  static Model fast = {&fastConf, 0, 0}, xerces = {&xercesConf, 0, 0};
  (void)started;
  DynamicContext *fctx = context(fast), *xctx = context(xerces);
  entities.data = data;
  entities.size = size;
  // A new URI for every input: the FastXDM resolver keeps what it loaded.
  static unsigned long n = 0;
  std::u16string uri = INPUT_PREFIX;
  for(char c : std::to_string(++n)) uri += static_cast<char16_t>(c);

  Node::Ptr f = load(fctx, uri), x = load(xctx, uri);
  if(f.isNull() != x.isNull()) finding("one model accepted what the other rejected");
  if(f.isNull()) return 0;
  Recorder fe, xe;
  f->generateEvents(&fe, fctx, true, true);
  x->generateEvents(&xe, xctx, true, true);
  if(fe.text != xe.text) {
    std::fprintf(stderr, "FastXDM:\n%s\nXerces:\n%s\n", fe.text.c_str(), xe.text.c_str());
    finding("the models send different events");
  }
  for(bool strict : {true, false}) {
    std::string fv = validate(f, strict, fctx), xv = validate(x, strict, xctx);
    if(fv != xv) {
      std::fprintf(stderr, "FastXDM:\n%s\nXerces:\n%s\n", fv.c_str(), xv.c_str());
      finding("validation differs between the models");
    }
  }
  return 0;
}
