// xs:string values: equality, casts, code points, substrings by position
// and by a match under a collation.
#include "items/impl/ATStringOrDerivedImpl.hpp"

#include <string>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/regx/RegxUtil.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/Collation.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/impl/TextCasts.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/Sequence.hpp"

// Holds a string as a bare pointer to UTF-16 text and answers each request by reading that text,
// which stays unchanged. The text is either interned through the context or lies inside an owner
// to which the item keeps a reference. asCodepoints and substring walk the code units and join
// surrogate pairs into one character. The two collation searches work on code-unit offsets
// instead: substringAfter and substringBefore get an offset from findMatch and cut the text there.
// New strings are made by the context's item factory.
XERCES_CPP_NAMESPACE_USE

ATStringOrDerivedImpl::ATStringOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                             const StaticContext *context)
  : value_(internText(value, context)), typeName_(typeName), typeURI_(typeURI)
{
}

// value_ is a bare pointer, so the reference in owner_ is what keeps the text alive as long as
// this item. The interning constructor leaves owner_ null.
ATStringOrDerivedImpl::ATStringOrDerivedImpl(const XMLCh *value, const ReferenceCounted *owner)
  : value_(value), typeName_(SchemaSymbols::fgDT_STRING), typeURI_(SchemaSymbols::fgURI_SCHEMAFORSCHEMA), owner_(owner)
{
}

void *ATStringOrDerivedImpl::getInterface(const XMLCh *name) const
{
  // Compares pointers, not characters: a different array with the same text as gVintrel gives 0.
  return name == Item::gVintrel ? const_cast<ATStringOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATStringOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATStringOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_STRING; }
const XMLCh *ATStringOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATStringOrDerivedImpl::getTypeURI() const { return typeURI_; }
const XMLCh *ATStringOrDerivedImpl::asString(const DynamicContext *) const { return value_; }
AnyAtomicType::AtomicObjectType ATStringOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATStringOrDerivedImpl::getTypeIndex() { return STRING; }

bool ATStringOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  // The type test comes first, so a value of another primitive type raises an error instead of
  // comparing unequal. Types derived from xs:string pass, as only the primitive index is looked
  // at.
  if(target->getPrimitiveTypeIndex() != STRING)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return XPath2Utils::equals(target->asString(context), value_);
}

AnyAtomicType::Ptr ATStringOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                         const XMLCh *targetType, const DynamicContext *context) const
{
  AnyAtomicType::Ptr result = castTextToFloatingPoint(value_, targetIndex, targetURI, targetType, context);
  // A null result means that the helper did not handle this target; the general cast of the base
  // class then takes over.
  if(result.notNull()) return result;
  return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
}

Result ATStringOrDerivedImpl::asCodepoints(const DynamicContext *context) const
{
  unsigned int length = getLength();
  // The number of code units is an upper bound for the number of items, since a pair yields one
  // item for two units.
  Sequence codes(length, context->getMemoryManager());
  ItemFactory *factory = context->getItemFactory();
  for(unsigned int i = 0; i < length; ++i) {
    XMLCh c = value_[i];
    // The bound on i + 1 is tested before the next unit is read. The units D83D DE00 give the
    // single integer 128512, and the extra ++i skips the low half. A surrogate without its partner
    // falls to the else branch and is returned as its own unit value.
    if(RegxUtil::isHighSurrogate(c) && i + 1 < length && RegxUtil::isLowSurrogate(value_[i + 1])) {
      codes.addItem(factory->createInteger((int)RegxUtil::composeFromSurrogate(c, value_[i + 1]), context));
      ++i;
    }
    else {
      codes.addItem(factory->createInteger((int)c, context));
    }
  }
  return Result(codes);
}

unsigned int ATStringOrDerivedImpl::getLength() const
{
  return XPath2Utils::uintStrlen(value_);
}

ATStringOrDerived::Ptr ATStringOrDerivedImpl::substring(const Numeric::Ptr &start, const Numeric::Ptr &length,
                                                        const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  unsigned int units = getLength();
  Numeric::Ptr one = factory->createInteger(1, context);
  Numeric::Ptr n = factory->createInteger((int)units, context);
  Numeric::Ptr s = start->round(context);
  // The range is s <= p < e in 1-based character positions, with both arguments rounded before
  // they are added. For "abcde" with start 0 and length 3, s is 0 and e is 3, so positions 1 and 2
  // are copied and the result is "ab".
  Numeric::Ptr e = s->add(length->round(context), context);

  // n counts code units and so is never less than the number of characters: a start beyond n is
  // beyond the last character. The second test catches a negative length.
  if(s->greaterThan(n, context) || s->greaterThan(e, context)) return factory->createString(u"", context);

  // Every comparison with NaN is false, so a NaN bound copies nothing.
  XMLBuffer buf(units + 1, context->getMemoryManager());
  Numeric::Ptr p = one;
  for(unsigned int i = 0; i < units; ++i) {
    unsigned int width = 1;
    // i moves by code units and p by characters. A pair has width 2, is copied whole or not at
    // all, and advances p by one.
    if(RegxUtil::isHighSurrogate(value_[i]) && i + 1 < units && RegxUtil::isLowSurrogate(value_[i + 1])) width = 2;
    if(!p->lessThan(s, context) && p->lessThan(e, context)) buf.append(value_ + i, width);
    i += width - 1;
    p = p->add(one, context);
  }
  return factory->createString(buf.getRawBuffer(), context);
}

int ATStringOrDerivedImpl::findMatch(const ATStringOrDerived::Ptr &other, Collation *collation,
                                     const DynamicContext *context) const
{
  unsigned int n = getLength();
  unsigned int m = other->getLength();
  const XMLCh *pattern = other->asString(context);
  // One window buffer for the whole search: interning every window would
  // keep n copies of m units in the context's memory manager.
  std::u16string window;
  // Each window has exactly as many code units as the pattern, and the lowest matching offset
  // wins. The condition is written as i + m <= n because n - m would wrap around in unsigned
  // arithmetic when the pattern is longer than the text.
  for(unsigned int i = 0; i + m <= n; ++i) {
    window.assign(value_ + i, m);
    if(collation->compare(window.c_str(), pattern) == 0) return (int)i;
  }
  return -1;
}

ATStringOrDerived::Ptr ATStringOrDerivedImpl::substringAfter(const ATStringOrDerived::Ptr &other,
                                                             Collation *collation,
                                                             const DynamicContext *context) const
{
  unsigned int n = getLength();
  unsigned int m = other->getLength();
  if(m == 0) return this;
  ItemFactory *factory = context->getItemFactory();
  int i = m > n ? -1 : findMatch(other, collation, context);
  if(i < 0) return factory->createString(u"", context);
  // findMatch guarantees i + m <= n, so the remaining length cannot wrap below zero. In "a=bc"
  // with "=", i is 1 and m is 1, which leaves 4 - 1 - 1 = 2 units from offset 2: "bc".
  return factory->createString(XPath2Utils::subString(value_, i + m, n - i - m, context->getMemoryManager()),
                               context);
}

ATStringOrDerived::Ptr ATStringOrDerivedImpl::substringBefore(const ATStringOrDerived::Ptr &other,
                                                              Collation *collation,
                                                              const DynamicContext *context) const
{
  unsigned int n = getLength();
  unsigned int m = other->getLength();
  if(m == 0) return this;
  ItemFactory *factory = context->getItemFactory();
  int i = m > n ? -1 : findMatch(other, collation, context);
  if(i < 0) return factory->createString(u"", context);
  // The match offset is also the number of units that precede it, so it serves directly as the
  // length of the prefix.
  return factory->createString(XPath2Utils::subString(value_, 0, i, context->getMemoryManager()), context);
}
