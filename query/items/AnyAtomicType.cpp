// What every atomic value shares: its events, its type description, its
// primitive type URI, the table of allowed primitive casts, and the cast,
// castable and type-test operations with their error translation.
#include "items/AnyAtomicType.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// Casting runs in two stages: a table lookup on the primitive types of source and target, then a
// conversion that hands the value's text to the item factory. The checked castAs does both and
// raises an error on failure, while castable takes the same path but answers false for the
// expected failures. The table is built once by a static object's constructor and shared by all
// values.
XERCES_CPP_NAMESPACE_USE

const XMLCh AnyAtomicType::fgDT_ANYATOMICTYPE[] = u"anyAtomicType";

// Filled while the library loads, before any query can run; read-only after.
const AnyAtomicType::CastTable AnyAtomicType::staticCastTable;

AnyAtomicType::CastTable::CastTable()
{
  // Start with nothing allowed; the steps below only set cells to 1, so overlapping rules do no
  // harm.
  for(int from = 0; from < NumAtomicObjectTypes; ++from)
    for(int to = 0; to < NumAtomicObjectTypes; ++to) staticCastTable_[from][to] = 0;

  // Every type casts to itself, to string and to untypedAtomic; string and
  // untypedAtomic cast to every type but NOTATION and QName.
  for(int t = 0; t < NumAtomicObjectTypes; ++t) {
    staticCastTable_[t][t] = 1;
    staticCastTable_[t][STRING] = 1;
    staticCastTable_[t][UNTYPED_ATOMIC] = 1;
    // NOTATION and QNAME keep their cast to themselves and to the two text types; only the way
    // back from text stays closed.
    if(t != NOTATION && t != QNAME) {
      staticCastTable_[STRING][t] = 1;
      staticCastTable_[UNTYPED_ATOMIC][t] = 1;
    }
  }

  // Pairs that cast in both directions, each listed once.
  static const AtomicObjectType both[][2] = {
    {FLOAT, DOUBLE},  {FLOAT, DECIMAL}, {FLOAT, BOOLEAN}, {DOUBLE, DECIMAL}, {DOUBLE, BOOLEAN},
    {DECIMAL, BOOLEAN}, {DURATION, YEAR_MONTH_DURATION}, {DURATION, DAY_TIME_DURATION},
    {DAY_TIME_DURATION, YEAR_MONTH_DURATION}, {DATE, DATE_TIME}, {BASE64_BINARY, HEX_BINARY},
  };
  for(const auto &p : both) {
    staticCastTable_[p[0]][p[1]] = 1;
    staticCastTable_[p[1]][p[0]] = 1;
  }

  // One way only: a time holds no date from which to build a dateTime.
  staticCastTable_[DATE_TIME][TIME] = 1;
  // These keep part of a date, so the cast cannot be reversed: DATE to G_YEAR is set, G_YEAR to
  // DATE stays 0.
  static const AtomicObjectType partial[] = {G_YEAR_MONTH, G_YEAR, G_MONTH_DAY, G_DAY, G_MONTH};
  for(AtomicObjectType g : partial) {
    staticCastTable_[DATE_TIME][g] = 1;
    staticCastTable_[DATE][g] = 1;
  }
}

void AnyAtomicType::typeToBuffer(DynamicContext *, XMLBuffer &buffer) const
{
  // Writes {uri}name, or the bare name when the type has no URI.
  const XMLCh *uri = getTypeURI();
  if(uri != 0) {
    buffer.append(u'{');
    buffer.append(uri);
    buffer.append(u'}');
  }
  buffer.append(getTypeName());
}

const XMLCh *AnyAtomicType::getPrimitiveTypeURI() const
{
  return SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
}

bool AnyAtomicType::castIsSupported(AtomicObjectType targetIndex, const DynamicContext *) const
{
  // The range test must come first, as targetIndex is used as a column of the table. A true answer
  // concerns the types alone; the value's text can still be rejected later.
  if(targetIndex < 0 || targetIndex >= NumAtomicObjectTypes) return false;
  return staticCastTable.getCell(getPrimitiveTypeIndex(), targetIndex);
}

AnyAtomicType::Ptr AnyAtomicType::castAs(AtomicObjectType targetIndex, const DynamicContext *context) const
{
  // Null names ask for the primitive type itself. The table is not consulted here, so the caller
  // should already know that the pair is allowed.
  return castAsNoCheck(targetIndex, 0, 0, context);
}

AnyAtomicType::Ptr AnyAtomicType::castAs(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                         const XMLCh *targetType, const DynamicContext *context) const
{
  if(castIsSupported(targetIndex, context)) return castAsNoCheck(targetIndex, targetURI, targetType, context);

  // A null name means a primitive target; the factory fills in both names for the message.
  if(targetType == 0) context->getItemFactory()->getPrimitiveTypeName(targetIndex, targetURI, targetType);

  XMLBuffer buf(1023, context->getMemoryManager());
  buf.append(u"Casting from {");
  buf.append(getTypeURI());
  buf.append(u"}");
  buf.append(getTypeName());
  buf.append(u" to {");
  buf.append(targetURI);
  buf.append(u"}");
  buf.append(targetType);
  VINTREL_RAISE_TEXT(CastNotSupported, buf.getRawBuffer(), 0);
}

AnyAtomicType::Ptr AnyAtomicType::castAsNoCheck(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                const XMLCh *targetType, const DynamicContext *context) const
{
  try {
    // Factory exceptions become query errors here; types not caught below pass through unchanged.
    return castAsInternal(targetIndex, targetURI, targetType, context);
  }
  catch(const TypeNotFoundException &e) {
    VINTREL_RAISE_TEXT(XPath2TypeCastMessage, e.getError(), 0);
  }
  catch(const InvalidLexicalSpaceException &e) {
    AtomicObjectType source = getPrimitiveTypeIndex();
    // Tested before the same-type case, so a string that fails a type derived from xs:string
    // reports an invalid lexical value, not failed facets.
    if(source == UNTYPED_ATOMIC || source == ANY_SIMPLE_TYPE || source == STRING)
      VINTREL_RAISE(CastInvalidLexicalValue, 0);
    // If the factory rejects 300 for xs:byte, source and target are both DECIMAL, so the error is
    // about facets.
    if(source == targetIndex)
      VINTREL_RAISE(ValueFailsFacets, 0);
    VINTREL_RAISE_TEXT(XPath2TypeCastMessage, e.getError(), 0);
  }
  catch(const NamespaceLookupException &e) {
    VINTREL_RAISE_TEXT(XPath2TypeCastMessage, e.getError(), 0);
  }
}

bool AnyAtomicType::castable(AtomicObjectType targetIndex, const XMLCh *targetURI, const XMLCh *targetType,
                             const DynamicContext *context) const
{
  if(!castIsSupported(targetIndex, context)) return false;
  try {
    // Performs the whole conversion and drops the result. It bypasses castAsNoCheck, whose
    // handlers would turn these exceptions into raised errors before they could be answered with
    // false.
    castAsInternal(targetIndex, targetURI, targetType, context);
  }
  catch(const IllegalArgumentException &) {
    return false;
  }
  catch(const XPath2TypeCastException &) {
    return false;
  }
  catch(const TypeNotFoundException &) {
    return false;
  }
  catch(const InvalidLexicalSpaceException &) {
    return false;
  }
  catch(const NamespaceLookupException &) {
    return false;
  }
  return true;
}

AnyAtomicType::Ptr AnyAtomicType::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                 const XMLCh *targetType, const DynamicContext *context) const
{
  // Only the text of the value reaches the factory, so the target type must accept the source's
  // string form.
  const XMLCh *text = asString(context);
  ItemFactory *factory = context->getItemFactory();
  // Without a type name targetURI is ignored and the primitive type is built.
  if(targetType == 0) return factory->createDerivedFromAtomicType(targetIndex, text, context);
  return factory->createDerivedFromAtomicType(targetIndex, targetURI, targetType, text, context);
}

bool AnyAtomicType::isOfType(const XMLCh *typeURI, const XMLCh *typeName, const DynamicContext *) const
{
  // Exact match only: an xs:integer value is not of type xs:decimal here, though isInstanceOfType
  // accepts it.
  return XPath2Utils::equals(typeName, getTypeName()) && XPath2Utils::equals(typeURI, getTypeURI());
}

bool AnyAtomicType::isInstanceOfType(const XMLCh *typeURI, const XMLCh *typeName,
                                     const StaticContext *context) const
{
  // The context is asked because it knows the derivation between types, including those from
  // imported schemas.
  return context->isTypeOrDerivedFromType(getTypeURI(), getTypeName(), typeURI, typeName);
}
