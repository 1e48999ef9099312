// SchemaValidatorFilter: collects one element as XML text and validates it
// with the Xerces-C scanner over the resolver's grammars.
#include "schema/SchemaValidatorFilter.hpp"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/framework/psvi/PSVIElement.hpp>
#include <xercesc/framework/psvi/XSTypeDefinition.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/GrammarResolver.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "exceptions/XMLParseException.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "items/DocumentCache.hpp"
#include "schema/DocumentCacheImpl.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

const char XML_DECLARATION[] = "<?xml version=\"1.1\" encoding=\"UTF-8\"?>";

// A name without a namespace has no prefix (one can come through an
// undeclaration, xmlns:p=""); written out it would be an unbound prefix.
const XMLCh *prefixOf(const XMLCh *prefix, const XMLCh *uri) { return uri == 0 || *uri == 0 ? 0 : prefix; }

// Passes the validated element on. The scanner drops character data
// that its content model does not allow, so the text comes from the
// element's own events instead: `slots` holds the text after each start
// tag, end tag, comment and processing instruction, in stream order, and
// the text of a simple-typed element takes the whitespace form of its
// type. An element in which a (lax) validity error occurred, and so each
// of its ancestors, ends untyped. The scanner's document events are
// dropped.
class ResultFilter : public EventFilter
{
public:
  ResultFilter(EventHandler *next, GrammarResolver *resolver, const std::vector<std::u16string> &slots,
               const std::vector<std::pair<std::u16string, std::u16string> > &marks, MemoryManager *mm)
    : EventFilter(next), marks(marks), resolver_(resolver), slots_(slots), boundaries_(0), marks_(0),
      rootInvalid_(false), mm_(mm)
  {
  }

  const std::vector<std::pair<std::u16string, std::u16string> > &marks;

  // Marks the innermost open element invalid; before the first start tag,
  // the element that starts next.
  void markError()
  {
    if(invalid_.empty()) rootInvalid_ = true;
    else invalid_.back() = true;
  }
  bool innermostInvalid() const { return !invalid_.empty() && invalid_.back(); }

  void startDocumentEvent(const XMLCh *, const XMLCh *) override {}
  void endDocumentEvent() override {}
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override
  {
    boundary(0);
    invalid_.push_back(invalid_.empty() && rootInvalid_);
    next_->startElementEvent(prefix, uri, localname);
  }
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override
  {
    bool invalid = invalid_.back();
    invalid_.pop_back();
    if(invalid) {
      typeURI = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
      typeName = DocumentCache::g_szUntyped;
      markError();
    }
    boundary(typeName == 0 || invalid
               ? 0
               : resolver_->getDatatypeValidator(typeURI == 0 ? XMLUni::fgZeroLenString : typeURI, typeName));
    next_->endElementEvent(prefix, uri, localname, typeURI, typeName);
  }
  void textEvent(const XMLCh *, unsigned int) override {}
  void textEvent(const XMLCh *) override {}
  // Comments and processing instructions are passed on as the stream gave
  // them (the scanner saw neutralised copies).
  void commentEvent(const XMLCh *) override
  {
    boundary(0);
    if(marks_ < marks.size()) next_->commentEvent(marks[marks_++].second.c_str());
  }
  void piEvent(const XMLCh *, const XMLCh *) override
  {
    boundary(0);
    if(marks_ < marks.size()) {
      next_->piEvent(marks[marks_].first.c_str(), marks[marks_].second.c_str());
      ++marks_;
    }
  }
  void endEvent() override {}

private:
  // Sends the text that came before this boundary.
  void boundary(const DatatypeValidator *dtv)
  {
    size_t slot = boundaries_++;
    if(slot == 0 || slot > slots_.size() || slots_[slot - 1].empty()) return;
    short ws = dtv == 0 ? DatatypeValidator::PRESERVE : dtv->getWSFacet();
    XMLCh *value = XMLString::replicate(slots_[slot - 1].c_str(), mm_);
    if(ws == DatatypeValidator::REPLACE) XMLString::replaceWS(value, mm_);
    else if(ws == DatatypeValidator::COLLAPSE) XMLString::collapseWS(value, mm_);
    try {
      next_->textEvent(value);
    }
    catch(...) {
      mm_->deallocate(value);
      throw;
    }
    mm_->deallocate(value);
  }

  GrammarResolver *resolver_;
  const std::vector<std::u16string> &slots_;
  size_t boundaries_;
  size_t marks_;
  std::vector<bool> invalid_;
  bool rootInvalid_;
  MemoryManager *mm_;
};

// Validity errors raise in strict mode and mark the element invalid
// otherwise; every other error raises.
class Hooks : public DocumentCacheImpl::ValidationHooks
{
public:
  Hooks(bool strict, const LocationInfo *location, ResultFilter *result)
    : strict_(strict), location_(location), result_(result)
  {
  }

  void error(const XMLCh *domain, bool fatal, const XMLCh *text, const XMLCh *systemId, const XMLCh *publicId,
             XMLFileLoc line, XMLFileLoc column) override
  {
    if(XPath2Utils::equals(domain, XMLUni::fgValidityDomain) && !strict_ && !fatal) {
      result_->markError();
      return;
    }
    XMLBuffer msg(1023);
    msg.set(u"Schema validation failed: ");
    msg.append(text);
    const XMLCh *id = systemId != 0 && *systemId != 0 ? systemId : publicId;
    if(id != 0 && *id != 0) {
      msg.append(u", ");
      msg.append(id);
      if(line != 0) {
        XMLCh num[32];
        msg.append(u':');
        XMLString::sizeToText(line, num, 31, 10);
        msg.append(num);
        msg.append(u':');
        XMLString::sizeToText(column, num, 31, 10);
        msg.append(num);
      }
    }
    VINTREL_RAISE_TEXT(SchemaValidationFailed, msg.getRawBuffer(), location_);
  }

  // An element that was validated, fully or in part (skipped content),
  // is valid unless an error was reported inside it; the scanner's own
  // verdict on skipped content is not reliable. Its type is the one the
  // PSVI names, else the declaration's named type, else anyType.
  void elementType(const XMLElementDecl &decl, PSVIElement *psvi, const XMLCh *&uri, const XMLCh *&name) override
  {
    uri = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
    name = DocumentCache::g_szUntyped;
    if(psvi == 0 || psvi->getValidationAttempted() == PSVIItem::VALIDATION_NONE || result_->innermostInvalid())
      return;
    XSTypeDefinition *type = psvi->getMemberTypeDefinition();
    if(type == 0) type = psvi->getTypeDefinition();
    if(type != 0 && !type->getAnonymous()) {
      uri = type->getNamespace();
      name = type->getName();
      return;
    }
    name = SchemaSymbols::fgATTVAL_ANYTYPE;
    if(type != 0) return;
    const SchemaElementDecl &schemaDecl = static_cast<const SchemaElementDecl &>(decl);
    if(const ComplexTypeInfo *cti = schemaDecl.getComplexTypeInfo()) {
      if(!cti->getAnonymous()) {
        uri = cti->getTypeUri();
        name = cti->getTypeLocalName();
      }
    }
    else if(const DatatypeValidator *dtv = schemaDecl.getDatatypeValidator()) {
      if(!dtv->getAnonymous()) {
        uri = dtv->getTypeUri();
        name = dtv->getTypeLocalName();
      }
    }
  }

private:
  bool strict_;
  const LocationInfo *location_;
  ResultFilter *result_;
};

} // namespace

SchemaValidatorFilter::SchemaValidatorFilter(bool strict, EventHandler *next, GrammarResolver *grammarResolver,
                                             MemoryManager *mm, const LocationInfo *location)
  : EventFilter(next), strict_(strict), grammarResolver_(grammarResolver), mm_(mm), location_(location), depth_(0),
    text_(1023, mm)
{
}

SchemaValidatorFilter::~SchemaValidatorFilter() {}

void SchemaValidatorFilter::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  depth_ = 0;
  next_->startDocumentEvent(documentURI, encoding);
}

void SchemaValidatorFilter::endDocumentEvent() { next_->endDocumentEvent(); }

void SchemaValidatorFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  // Without grammars nothing is declared: the events pass untyped.
  if(grammarResolver_ == 0) {
    next_->startElementEvent(prefix, uri, localname);
    return;
  }
  if(depth_++ == 0) {
    text_.reset();
    writer_.reset(new EventSerializer("UTF-8", "1.1", &text_, mm_));
    fixup_.reset(new NSFixupFilter(writer_.get(), &fixupMemory_));
    text_.writeChars(reinterpret_cast<const XMLByte *>(XML_DECLARATION), sizeof(XML_DECLARATION) - 1, 0);
    slots_.clear();
    marks_.clear();
  }
  fixup_->startElementEvent(prefixOf(prefix, uri), uri, localname);
  slots_.emplace_back();
}

void SchemaValidatorFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                            const XMLCh *, const XMLCh *)
{
  if(grammarResolver_ == 0) {
    next_->endElementEvent(prefix, uri, localname, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, DocumentCache::g_szUntyped);
    return;
  }
  fixup_->endElementEvent(prefixOf(prefix, uri), uri, localname, 0, 0);
  slots_.emplace_back();
  if(--depth_ == 0) validate();
}

void SchemaValidatorFilter::validate()
{
  fixup_->endEvent();
  fixup_.reset();
  writer_.reset();
  ResultFilter result(next_, grammarResolver_, slots_, marks_, mm_);
  Hooks hooks(strict_, location_, &result);
  DocumentCacheImpl *cache = DocumentCacheImpl::forGrammarResolver(grammarResolver_);
  if(cache == 0)
    VINTREL_RAISE(SchemaGrammarsWithoutCache, location_);
  MemBufInputSource source(text_.getRawBuffer(), text_.getLen(), XMLUni::fgZeroLenString, false, mm_);
  try {
    cache->validate(source, &result, &hooks);
  }
  catch(const XMLParseException &e) {
    XMLBuffer msg(1023, mm_);
    msg.set(u"Schema validation failed: ");
    msg.append(e.getError());
    VINTREL_RAISE_TEXT(SchemaValidationFailed, msg.getRawBuffer(), location_);
  }
}

#define VINTREL_COLLECT_OR_PASS(call)                                                                          \
  if(depth_ != 0)                                                                                               \
    fixup_->call;                                                                                               \
  else                                                                                                          \
    next_->call;

namespace {

// `value` with every occurrence of `end` broken by a space, so that it
// cannot close its markup early.
std::u16string neutralised(const XMLCh *value, const std::u16string &end)
{
  std::u16string out = value == 0 ? u"" : value;
  for(size_t at = out.find(end); at != std::u16string::npos; at = out.find(end, at + 2)) out.insert(at + 1, u" ");
  if(!out.empty() && out.back() == end[0]) out += u' ';
  return out;
}

} // namespace

void SchemaValidatorFilter::piEvent(const XMLCh *target, const XMLCh *value)
{
  if(depth_ == 0) {
    next_->piEvent(target, value);
    return;
  }
  marks_.emplace_back(target == 0 ? u"" : target, value == 0 ? u"" : value);
  fixup_->piEvent(target, neutralised(value, u"?>").c_str());
  slots_.emplace_back();
}

void SchemaValidatorFilter::textEvent(const XMLCh *value, unsigned int length)
{
  VINTREL_COLLECT_OR_PASS(textEvent(value, length))
  if(depth_ != 0) slots_.back().append(value, length);
}

void SchemaValidatorFilter::textEvent(const XMLCh *value)
{
  VINTREL_COLLECT_OR_PASS(textEvent(value))
  if(depth_ != 0 && value != 0) slots_.back().append(value);
}

void SchemaValidatorFilter::commentEvent(const XMLCh *value)
{
  if(depth_ == 0) {
    next_->commentEvent(value);
    return;
  }
  marks_.emplace_back(u"", value == 0 ? u"" : value);
  fixup_->commentEvent(neutralised(value, u"--").c_str());
  slots_.emplace_back();
}

void SchemaValidatorFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                           const XMLCh *value, const XMLCh *, const XMLCh *)
{
  VINTREL_COLLECT_OR_PASS(attributeEvent(prefixOf(prefix, uri), uri, localname, value,
                                         SchemaSymbols::fgURI_SCHEMAFORSCHEMA, ATUntypedAtomic::fgDT_UNTYPEDATOMIC))
}

void SchemaValidatorFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  VINTREL_COLLECT_OR_PASS(namespaceEvent(prefix, uri))
}

#undef VINTREL_COLLECT_OR_PASS
