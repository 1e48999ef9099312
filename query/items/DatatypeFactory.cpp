// The shared part of the datatype factories: whitespace processing,
// validation against the primitive or the named type, the rewriting of
// NOTATION texts for their validator, and the mapping of Xerces-C's
// validation errors to the engine's exceptions.
#include "items/DatatypeFactory.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/datatype/InvalidDatatypeValueException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>

#include "items/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DocumentCache.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

// The text in the whitespace form that the validator's type prescribes: a
// copy in the context's memory manager when it has to change.
const XMLCh *applyWhitespaceFacet(DatatypeValidator *validator, const XMLCh *value, const DynamicContext *context)
{
  if(value == 0) return value;
  XPath2MemoryManager *mm = context->getMemoryManager();
  switch(validator->getWSFacet()) {
  case DatatypeValidator::COLLAPSE:
    if(!XMLString::isWSCollapsed(value)) {
      XMLCh *copy = XMLString::replicate(value, mm);
      XMLString::collapseWS(copy, mm);
      return copy;
    }
    break;
  case DatatypeValidator::REPLACE:
    if(!XMLString::isWSReplaced(value)) {
      XMLCh *copy = XMLString::replicate(value, mm);
      XMLString::replaceWS(copy, mm);
      return copy;
    }
    break;
  default:
    break;
  }
  return value;
}

void appendTypeName(XMLBuffer &buf, const XMLCh *typeURI, const XMLCh *typeName)
{
  buf.append(u"Type ");
  buf.append(typeURI);
  buf.append(u":");
  buf.append(typeName);
}

[[noreturn]] void throwTypeNotFound(const XMLCh *typeURI, const XMLCh *typeName, MemoryManager *mm,
                                    const ErrorSite &site)
{
  XMLBuffer buf(1023, mm);
  appendTypeName(buf, typeURI, typeName);
  raiseError(VintrelError::TypeNotFound, buf.getRawBuffer(), site, 0);
}

// Validates `text` with `validator`. Xerces-C's xs:anyURI check asserts on
// UTF-16 that is not well formed (a lone surrogate); such text is no URI
// and is refused here as a malformed one.
void validate(DatatypeValidator *validator, const XMLCh *text, MemoryManager *mm)
{
  if(validator->getType() == DatatypeValidator::AnyURI)
    for(const XMLCh *p = text; *p != 0; ++p) {
      const bool high = *p >= 0xD800 && *p <= 0xDBFF, low = *p >= 0xDC00 && *p <= 0xDFFF;
      if(low || (high && !(p[1] >= 0xDC00 && p[1] <= 0xDFFF)))
        ThrowXMLwithMemMgr1(InvalidDatatypeValueException, XMLExcepts::VALUE_URI_Malformed, text, mm);
      if(high) ++p;
    }
  validator->validate(text, 0, mm);
}

} // namespace

DatatypeFactory::DatatypeFactory(const DocumentCache *dc, DatatypeValidator *baseValidator)
  : fBaseValidator(baseValidator), fDocumentCache(dc)
{
}

DatatypeFactory::DatatypeFactory(const DatatypeFactory &o)
  : fBaseValidator(o.fBaseValidator), fDocumentCache(o.fDocumentCache)
{
}

DatatypeFactory &DatatypeFactory::operator=(const DatatypeFactory &o)
{
  fBaseValidator = o.fBaseValidator;
  fDocumentCache = o.fDocumentCache;
  return *this;
}

DatatypeFactory::~DatatypeFactory() {}

DatatypeValidator *DatatypeFactory::baseValidator(const ErrorSite &site) const
{
  if(fBaseValidator != 0) return fBaseValidator;
  // The factory was made before the platform registered its validators,
  // or over a document cache that does not know the primitive type.
  XMLBuffer buf(1023);
  appendTypeName(buf, getPrimitiveTypeURI(), getPrimitiveTypeName());
  raiseError(VintrelError::NoDatatypeValidator, buf.getRawBuffer(), site, 0);
}

AnyAtomicType::Ptr DatatypeFactory::createInstance(const XMLCh *value, const DynamicContext *context) const
{
  DatatypeValidator *validator = baseValidator(VINTREL_SITE);
  const XMLCh *text = applyWhitespaceFacet(validator, value, context);
  try {
    validate(validator, text, context->getMemoryManager());
  }
  catch(const XMLException &e) {
    VINTREL_RAISE_XERCES(InvalidPrimitiveValue, e, 0);
  }
  return createInstanceNoCheck(getPrimitiveTypeURI(), getPrimitiveTypeName(), text, context);
}

AnyAtomicType::Ptr DatatypeFactory::createInstance(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                   const DynamicContext *context) const
{
  if(typeName == 0) return createInstance(value, context);

  XPath2MemoryManager *mm = context->getMemoryManager();
  DatatypeValidator *validator = fDocumentCache != 0 ? fDocumentCache->getDatatypeValidator(typeURI, typeName) : 0;
  if(validator == 0) throwTypeNotFound(typeURI, typeName, mm, VINTREL_SITE);

  const XMLCh *text = applyWhitespaceFacet(validator, value, context);

  // A NOTATION validator expects "uri:local" in place of "prefix:local".
  const XMLCh *toValidate = text;
  if(validator->getType() == DatatypeValidator::NOTATION) {
    const XMLCh *localName = XPath2NSUtils::getLocalName(text);
    const XMLCh *prefix = XPath2NSUtils::getPrefix(text, mm);
    const XMLCh *uri = u"";
    if(prefix != 0 && *prefix != 0) uri = context->getUriBoundToPrefix(prefix, 0);
    toValidate = XPath2Utils::concatStrings(uri, u":", localName, mm);
  }

  try {
    validate(validator, toValidate, mm);
  }
  catch(const XMLException &e) {
    VINTREL_RAISE_XERCES(InvalidLexicalValue, e, 0);
  }
  // The value keeps its type's names for its lifetime, the caller's strings
  // need not live as long: it gets the context's pooled copies.
  return createInstanceNoCheck(mm->getPooledString(typeURI), mm->getPooledString(typeName), text, context);
}

bool DatatypeFactory::checkInstance(const XMLCh *value, MemoryManager *mm) const
{
  DatatypeValidator *validator = baseValidator(VINTREL_SITE);
  try {
    validate(validator, value, mm);
  }
  catch(const XMLException &) {
    return false;
  }
  return true;
}

bool DatatypeFactory::checkInstance(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                    MemoryManager *mm) const
{
  DatatypeValidator *validator = fDocumentCache != 0 ? fDocumentCache->getDatatypeValidator(typeURI, typeName) : 0;
  if(validator == 0) throwTypeNotFound(typeURI, typeName, mm, VINTREL_SITE);
  try {
    validate(validator, value, mm);
  }
  catch(const XMLException &) {
    return false;
  }
  return true;
}
