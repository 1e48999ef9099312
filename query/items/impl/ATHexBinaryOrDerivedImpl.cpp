// xs:hexBinary values: the canonical (upper-case) text, its order, and the
// cast to xs:base64Binary through the octets.
#include "items/impl/ATHexBinaryOrDerivedImpl.hpp"

#include <xercesc/util/HexBin.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/ATBase64BinaryOrDerivedImpl.hpp"
#include "items/impl/BinaryCodec.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Holds binary data as pooled upper-case hex text and works on that text rather than on octets.
// The constructor fixes the letter case once, and comparison and equality rely on it later. Octets
// exist only for a moment, when a cast to base64 decodes the text and encodes it again.
XERCES_CPP_NAMESPACE_USE

ATHexBinaryOrDerivedImpl::ATHexBinaryOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName,
                                                   const XMLCh *value, const StaticContext *context)
  : value_(0), typeName_(typeName), typeURI_(typeURI)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Null becomes empty text, so value_ is never built from null. The copy is needed because
  // upperCase changes its argument in place and the caller's text is const. It is released to the
  // manager that allocated it, once the pooled string is taken.
  XMLCh *copy = XMLString::replicate(value != 0 ? value : u"", mm);
  XMLString::upperCase(copy);
  value_ = mm->getPooledString(copy);
  XMLString::release(&copy, mm);
}

void *ATHexBinaryOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATHexBinaryOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATHexBinaryOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATHexBinaryOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_HEXBINARY; }
const XMLCh *ATHexBinaryOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATHexBinaryOrDerivedImpl::getTypeURI() const { return typeURI_; }
const XMLCh *ATHexBinaryOrDerivedImpl::asString(const DynamicContext *) const { return value_; }
AnyAtomicType::AtomicObjectType ATHexBinaryOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATHexBinaryOrDerivedImpl::getTypeIndex() { return HEX_BINARY; }

int ATHexBinaryOrDerivedImpl::compare(const AnyAtomicType::Ptr &other, const DynamicContext *context) const
{
  // Text comparison is enough because both sides were upper-cased when built: 0aff and 0AFF are
  // both held as 0AFF. The type of other is not checked here; equals does that first.
  return XPath2Utils::compare(value_, other->asString(context));
}

bool ATHexBinaryOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != getPrimitiveTypeIndex())
    VINTREL_RAISE(EqualityNotSupported, 0);
  return compare(target, context) == 0;
}

AnyAtomicType::Ptr ATHexBinaryOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                            const XMLCh *targetType,
                                                            const DynamicContext *context) const
{
  // Only base64 needs the octets; other targets take the general route.
  if(targetIndex != BASE64_BINARY) return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);

  XPath2MemoryManager *mm = context->getMemoryManager();
  // Two digits make one octet: 0AFF has length 4, so count is 2, and the octets 0A FF encode to
  // Cv8=. Empty text skips the decoder and passes a null pointer with count 0.
  XMLSize_t count = XMLString::stringLen(value_) / 2;
  XMLByte *octets = count != 0 ? HexBin::decodeToXMLByte(value_, mm) : 0;
  XMLCh *text = BinaryCodec::encodeBase64(octets, count, mm);
  if(octets != 0) mm->deallocate(octets);

  AnyAtomicType::Ptr result;
  try {
    // Without a target type the result is plain xs:base64Binary, which has no facets to check, so
    // it is built directly.
    if(targetType == 0)
      result = new ATBase64BinaryOrDerivedImpl(SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_BASE64BINARY,
                                               text, context);
    else  // A derived target is checked against its facets.
      result = context->getItemFactory()->createDerivedFromAtomicType(BASE64_BINARY, targetURI, targetType, text,
                                                                      context);
  }
  catch(...) {
    // The encoded text belongs to this method and has to be given back on the failing path too,
    // before the exception goes on.
    mm->deallocate(text);
    throw;
  }
  mm->deallocate(text);
  return result;
}
