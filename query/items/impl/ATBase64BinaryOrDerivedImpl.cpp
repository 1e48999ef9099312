// xs:base64Binary values: the canonical text, its order, and the cast to
// xs:hexBinary through the octets.
#include "items/impl/ATBase64BinaryOrDerivedImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/impl/ATHexBinaryOrDerivedImpl.hpp"
#include "items/impl/BinaryCodec.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Turns the input into octets and back into base64 once, in the constructor, so that later calls
// can rely on one spelling for each octet sequence. Equality and ordering then work on the stored
// text without decoding it. Only the cast to xs:hexBinary decodes again, and it writes two hex
// digits for each octet.
XERCES_CPP_NAMESPACE_USE

namespace {

// The text without its whitespace, for a text that the codec refuses (only
// reachable by calling the constructor with unvalidated text).
XMLCh *withoutWhitespace(const XMLCh *text, MemoryManager *mm)
{
  // The output can be no longer than the input, so n characters and a terminator are enough even
  // when nothing is dropped. The caller keeps the block, which comes from the given manager.
  XMLSize_t n = XMLString::stringLen(text);
  XMLCh *out = (XMLCh *)mm->allocate((n + 1) * sizeof(XMLCh));
  XMLSize_t j = 0;
  for(XMLSize_t i = 0; i < n; ++i)
    if(!XMLChar1_0::isWhitespace(text[i])) out[j++] = text[i];
  out[j] = 0;
  return out;
}

} // namespace

ATBase64BinaryOrDerivedImpl::ATBase64BinaryOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName,
                                                         const XMLCh *value, const StaticContext *context)
  : value_(0), typeName_(typeName), typeURI_(typeURI)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XMLSize_t count = 0;
  // The octets are a temporary block from the context's manager; the constructor gives them back
  // below once the text has been encoded.
  XMLByte *octets = BinaryCodec::decodeBase64(value, count, mm);
  // Null octets alone do not mean refusal, since an empty text has no octets to return. The length
  // test sends the empty text on to the encoder and leaves only non-empty, refused text for the
  // fallback.
  if(octets == 0 && XMLString::stringLen(value) != 0) {
    value_ = withoutWhitespace(value, mm);
    return;
  }
  // Decoding and encoding again removes differences of spelling: "QU JD" gives the octets 41 42 43
  // in hex and is stored as "QUJD".
  value_ = BinaryCodec::encodeBase64(octets, count, mm);
  if(octets != 0) mm->deallocate(octets);
}

void *ATBase64BinaryOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATBase64BinaryOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATBase64BinaryOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATBase64BinaryOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_BASE64BINARY; }
const XMLCh *ATBase64BinaryOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATBase64BinaryOrDerivedImpl::getTypeURI() const { return typeURI_; }
const XMLCh *ATBase64BinaryOrDerivedImpl::asString(const DynamicContext *) const { return value_; }
AnyAtomicType::AtomicObjectType ATBase64BinaryOrDerivedImpl::getPrimitiveTypeIndex() const
{
  return getTypeIndex();
}
AnyAtomicType::AtomicObjectType ATBase64BinaryOrDerivedImpl::getTypeIndex() { return BASE64_BINARY; }

int ATBase64BinaryOrDerivedImpl::compare(const AnyAtomicType::Ptr &other, const DynamicContext *context) const
{
  // Compares stored texts and does not look at the other value's type; equals makes that check
  // before it calls here.
  return XPath2Utils::compare(value_, other->asString(context));
}

bool ATBase64BinaryOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  if(target->getPrimitiveTypeIndex() != getPrimitiveTypeIndex())
    VINTREL_RAISE(EqualityNotSupported, 0);
  // Both texts are canonical, so equal texts mean equal octets.
  return compare(target, context) == 0;
}

AnyAtomicType::Ptr ATBase64BinaryOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex,
                                                               const XMLCh *targetURI, const XMLCh *targetType,
                                                               const DynamicContext *context) const
{
  if(targetIndex != HEX_BINARY) return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);

  // An empty value gives a count of 0, so the loop does not run and the hex text is empty.
  XPath2MemoryManager *mm = context->getMemoryManager();
  XMLSize_t count = 0;
  XMLByte *octets = BinaryCodec::decodeBase64(value_, count, mm);
  static const XMLCh digits[] = u"0123456789ABCDEF";
  XMLBuffer buf(2 * count + 1, mm);
  for(XMLSize_t i = 0; i < count; ++i) {
    // The high half of the octet comes first: 0x4A is written as "4" and then "A". The digits are
    // upper case, the canonical form of xs:hexBinary.
    buf.append(digits[octets[i] >> 4]);
    buf.append(digits[octets[i] & 0xF]);
  }
  if(octets != 0) mm->deallocate(octets);

  // No type name means plain xs:hexBinary. Digits made from octets are valid by construction, so
  // the item is built directly, without the factory.
  if(targetType == 0)
    return new ATHexBinaryOrDerivedImpl(SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_HEXBINARY,
                                        buf.getRawBuffer(), context);
  // A derived target is checked against its facets (its length, say).
  return context->getItemFactory()->createDerivedFromAtomicType(HEX_BINARY, targetURI, targetType,
                                                                buf.getRawBuffer(), context);
}
