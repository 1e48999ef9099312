// XQNumericLiteral: the packed number, its evaluation through the item
// factory's number forms and its canonical text for events.
#include "ast/XQNumericLiteral.hpp"

#include <cstdlib>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "events/EventHandler.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATFloatOrDerived.hpp"
#include "items/Numeric.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/ATFloatOrDerivedImpl.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Keeps one constant number and works out at construction whatever later calls would otherwise
// repeat: the type tag, the packed digits, the one-limb form, the exact double and the predicate
// position. Evaluation then only picks a factory form by the tag or, failing that, by the
// primitive type. It reads the number through the limb when there is one, while event generation
// and copying build a full number from the packed digits. The static passes hand the node back as
// it is, because its static type is already set.
XQNumericLiteral::XQNumericLiteral(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                                   AnyAtomicType::AtomicObjectType primitiveType, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(NUMERIC_LITERAL, memMgr), typeURI_(typeURI), typeName_(typeName), primitiveType_(primitiveType),
    builtIn_(BUILTIN_NONE)
{
  // The tag needs the schema namespace, the name and the primitive type to agree. xs:integer
  // shares DECIMAL with xs:decimal, so only the name separates them. A derived type such as
  // xs:long matches no branch and stays BUILTIN_NONE, which keeps its type name in play in
  // createResult.
  if(XPath2Utils::equals(typeURI, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA)) {
    if(primitiveType == AnyAtomicType::DOUBLE && XPath2Utils::equals(typeName, xercesc::SchemaSymbols::fgDT_DOUBLE))
      builtIn_ = BUILTIN_DOUBLE;
    else if(primitiveType == AnyAtomicType::FLOAT && XPath2Utils::equals(typeName, xercesc::SchemaSymbols::fgDT_FLOAT))
      builtIn_ = BUILTIN_FLOAT;
    else if(primitiveType == AnyAtomicType::DECIMAL && XPath2Utils::equals(typeName, xercesc::SchemaSymbols::fgDT_DECIMAL))
      builtIn_ = BUILTIN_DECIMAL;
    else if(primitiveType == AnyAtomicType::DECIMAL && XPath2Utils::equals(typeName, xercesc::SchemaSymbols::fgDT_INTEGER))
      builtIn_ = BUILTIN_INTEGER;
  }
  // A plain C struct starts with indeterminate fields, so they are set before to_raw receives it.
  rawValue_.m_apm_data = 0;
  rawValue_.m_apm_datalength = 0;
  rawValue_.m_apm_exponent = 0;
  rawValue_.m_apm_sign = 0;
  // The block stays with the memory manager; the node never frees it.
  unsigned char *data = static_cast<unsigned char *>(memMgr->allocate(value.raw_data_length() + 1));
  value.to_raw(rawValue_, data);
  // Set here once; staticTypingImpl neither clears nor rebuilds it.
  src_.getStaticType() = StaticType::create(primitiveType);
  // When this is false the limb fields are not used, and getReadOnlyValue falls back to getValue.
  hasLimb_ = value.toLimb(limb_, limbSize_, limbExp_);

  hasExactDouble_ = false;
  exactDouble_ = 0;
  // isBuiltInDecimal reads builtIn_, so this must come after the tag is chosen. Doubles, floats
  // and derived types never get an exact double.
  if(isBuiltInDecimal() && value.significant_digits() <= FloatingPoint::EXACT_DOUBLE_DIGITS) {
    // The text holds only ASCII characters, so widening it char by char gives the same text in
    // UTF-16.
    const std::string text = value.toFixPtString(-1);
    hasExactDouble_ = FloatingPoint::parseExact(std::u16string(text.begin(), text.end()).c_str(), exactDouble_);
  }

  position_ = 0;
  // 3 gives position 3, while 2.5, 0 and -1 keep 0.
  if(isBuiltInDecimal() && value.is_integer() && value.sign() > 0) {
    position_ = UINT64_MAX;
    // Compared before converting, so a number of UINT64_MAX or more keeps that value and strtoull
    // only sees text that fits.
    if(value.compare(MAPM(static_cast<unsigned long long>(UINT64_MAX))) < 0)
      position_ = std::strtoull(value.toIntegerString().c_str(), 0, 10);
  }
}

MAPM XQNumericLiteral::getValue() const
{
  MAPM result;
  // Copies the digits, so the caller may change the result without touching this node.
  m_apm_copy(result, &rawValue_);
  return result;
}

ASTNode *XQNumericLiteral::staticResolution(StaticContext *)
{
  return this;
}

ASTNode *XQNumericLiteral::staticTypingImpl(StaticContext *)
{
  return this;
}

bool XQNumericLiteral::isDateOrTimeAndHasNoTimezone(StaticContext *) const
{
  return false;
}

Result XQNumericLiteral::createResult(DynamicContext *context, int) const
{
  // Every factory form copies the number it is given.
  const MAPM value = getReadOnlyValue();
  ItemFactory *factory = context->getItemFactory();
  // A literal of a built-in type was checked when it was made: the plain
  // forms skip the factory's validation and its pooling of the type names.
  switch(builtIn_) {
  case BUILTIN_DOUBLE: return Result(Item::Ptr(factory->createDouble(value, context)));
  case BUILTIN_FLOAT: return Result(Item::Ptr(factory->createFloat(value, context)));
  case BUILTIN_DECIMAL: return Result(Item::Ptr(factory->createDecimal(value, context)));
  case BUILTIN_INTEGER: return Result(Item::Ptr(factory->createInteger(value, context)));
  case BUILTIN_NONE: break;
  }
  // Reached only for BUILTIN_NONE. These forms take the type's URI and name, so the item carries
  // the derived type; the default branch also serves types derived from xs:integer.
  switch(primitiveType_) {
  case AnyAtomicType::DOUBLE:
    return Result(Item::Ptr(factory->createDoubleOrDerived(typeURI_, typeName_, value, context)));
  case AnyAtomicType::FLOAT:
    return Result(Item::Ptr(factory->createFloatOrDerived(typeURI_, typeName_, value, context)));
  default:
    return Result(Item::Ptr(factory->createDecimalOrDerived(typeURI_, typeName_, value, context)));
  }
}

RefCountPointer<EventGenerator> XQNumericLiteral::generateEvents(EventHandler *events, DynamicContext *context,
                                                                 bool, bool) const
{
  MAPM value = getValue();
  const XMLCh *text;
  // Doubles and floats share one formatter and differ only in the number of significant digits.
  // The state is fixed at NUM because a MAPM has no NaN or infinity.
  switch(primitiveType_) {
  case AnyAtomicType::DOUBLE:
    text = Numeric::asDoubleString(Numeric::NUM, value, ATDoubleOrDerivedImpl::g_nSignificantDigits, context);
    break;
  case AnyAtomicType::FLOAT:
    text = Numeric::asDoubleString(Numeric::NUM, value, ATFloatOrDerivedImpl::g_nSignificantDigits, context);
    break;
  default:
    text = Numeric::asDecimalString(value, ATDecimalOrDerivedImpl::g_nSignificantDigits, context);
    break;
  }
  events->atomicItemEvent(primitiveType_, text, typeURI_, typeName_);
  // The single event has already been sent, so no generator is left for the caller to run.
  return RefCountPointer<EventGenerator>();
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQNumericLiteral::walkChildren(ASTWalker &walker)
{
}

ASTNode *XQNumericLiteral::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Going through the constructor packs the digits into the target memory manager and works out
  // the derived fields again. The type URI and name are passed on as pointers, so those strings
  // must outlive the copy too.
  XQNumericLiteral *result = new(mm) XQNumericLiteral(getTypeURI(), getTypeName(), getValue(),
                                                       getPrimitiveType(), mm);
  return finishCopy(result, context);
}

