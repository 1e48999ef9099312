// The datatype registry: lookups by index and by name, whitespace rules,
// validation errors of the primitive and named forms, the extra validators,
// and a registry built without validators.
#include "ItemsTestSupport.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <xercesc/util/KVStringPair.hpp>
#include <xercesc/util/RefHashTableOf.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/ItemFactory.hpp"
#include "items/DatatypeFactory.hpp"
#include "items/DatatypeLookup.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"

using namespace itest;
using xercesc::DatatypeValidator;
using xercesc::KVStringPair;
using xercesc::RefHashTableOf;
using xercesc::SchemaSymbols;

namespace {

// A restriction of the built-in `base` by one facet.
DatatypeValidator *defineType(Context &c, const XMLCh *uri, const XMLCh *name, const XMLCh *base,
                              const XMLCh *facet = 0, const XMLCh *value = 0)
{
  xercesc::MemoryManager *mm = xercesc::XMLPlatformUtils::fgMemoryManager;
  RefHashTableOf<KVStringPair> *facets = 0;
  // Without a facet the table stays null, and the new type differs from its base only in its name.
  if(facet != 0) {
    // The second argument makes the table own its pairs. The key is kept only as a pointer, so the
    // facet name must outlive the table, as the SchemaSymbols constants do.
    facets = new(mm) RefHashTableOf<KVStringPair>(3, true, mm);
    facets->put((void *)facet, new(mm) KVStringPair(facet, value, mm));
  }
  // The base is looked up in the XS namespace only, so a type made by this helper cannot serve as
  // the base of another.
  return c.cache().defineSimpleType(uri, name, c.cache().getDatatypeValidator(XS, base), facets, 0);
}

} // namespace

// Defines types in urn:u on different bases, then checks which primitive each name leads to and
// whether the name is that primitive's own.
TEST(DatatypeLookup, ByName)
{
  Context c;
  ItemFactory *f = c.factory();
  // Shares its local name with the primitive string but restricts int. A lookup that ignored the
  // URI would answer STRING instead of DECIMAL.
  defineType(c, u"urn:u", u"string", u"int");
  defineType(c, u"urn:u", u"shortTime", u"dayTimeDuration", SchemaSymbols::fgELT_PATTERN, u"PT.*");
  defineType(c, u"urn:u", u"period", u"duration", SchemaSymbols::fgELT_PATTERN, u"P.*");
  defineType(c, u"urn:u", u"months", u"yearMonthDuration");
  // Sits directly on anyAtomicType with no primitive in between, which sets up one of the failing
  // lookups at the end.
  c.cache().defineSimpleType(u"urn:u", u"atom", c.cache().getDatatypeValidator(XS, u"anyAtomicType"), 0, 0);

  struct Case {
    const XMLCh *uri, *name;
    AnyAtomicType::AtomicObjectType index;
    // True only if the name is the primitive's own. The two duration subtypes count as primitives
    // here, though the schema derives them from duration.
    bool primitive;
  } cases[] = {
    {XS, u"decimal", AnyAtomicType::DECIMAL, true},
    {XS, u"integer", AnyAtomicType::DECIMAL, false},
    {XS, u"unsignedByte", AnyAtomicType::DECIMAL, false},
    {XS, u"token", AnyAtomicType::STRING, false},
    {XS, u"untypedAtomic", AnyAtomicType::UNTYPED_ATOMIC, true},
    {XS, u"dayTimeDuration", AnyAtomicType::DAY_TIME_DURATION, true},
    {XS, u"yearMonthDuration", AnyAtomicType::YEAR_MONTH_DURATION, true},
    {XS, u"NOTATION", AnyAtomicType::NOTATION, true},
    // A user type that has a primitive's local name goes down its own chain.
    {u"urn:u", u"string", AnyAtomicType::DECIMAL, false},
    {u"urn:u", u"shortTime", AnyAtomicType::DAY_TIME_DURATION, false},
    {u"urn:u", u"months", AnyAtomicType::YEAR_MONTH_DURATION, false},
    {u"urn:u", u"period", AnyAtomicType::DURATION, false},
  };
  for(const Case &k : cases) {
    // Starts as the opposite of the expected answer, so a lookup that leaves the flag unwritten
    // fails. For decimal the flag starts false and must come back true.
    bool isPrimitive = !k.primitive;
    EXPECT_EQ(f->getPrimitiveTypeIndex(k.uri, k.name, isPrimitive), k.index) << (int)k.index;
    EXPECT_EQ(isPrimitive, k.primitive) << (int)k.index;
  }

  // Needed only as an output argument for the calls below. They are expected to throw, so its
  // value is not read.
  bool isPrimitive;
  std::u16string type;
  // This lookup adds the code XPST0051 to its message. The create functions of the factory report
  // an unknown type in the same words without a code.
  EXPECT_EQ(errorOf([&] { f->getPrimitiveTypeIndex(u"urn:x", u"foo", isPrimitive); }, &type),
            u"Type urn:x:foo not found [err:XPST0051]");
  EXPECT_EQ(type, u"TypeNotFoundException");
  // A chain that ends at anyAtomicType has no factory.
  EXPECT_EQ(errorOf([&] { f->getPrimitiveTypeIndex(u"urn:u", u"atom", isPrimitive); }),
            u"Type urn:u:atom not found [err:XPST0051]");
  EXPECT_EQ(errorOf([&] { f->getPrimitiveTypeIndex(XS, u"nonsense", isPrimitive); }),
            u"Type http://www.w3.org/2001/XMLSchema:nonsense not found [err:XPST0051]");
}

TEST(DatatypeLookup, IndexesOutsideThePrimitivesHaveNoFactory)
{
  Context c;
  // A separate registry on the context's cache, because the test calls lookupDatatype directly and
  // not through the ItemFactory.
  DatatypeLookup lookup(&c.cache(), xercesc::XMLPlatformUtils::fgMemoryManager);
  for(int t = 0; t < AnyAtomicType::NumAtomicObjectTypes; ++t) {
    const DatatypeFactory *factory = lookup.lookupDatatype((AnyAtomicType::AtomicObjectType)t);
    // This has to be an ASSERT, since the next lines dereference the pointer.
    ASSERT_NE(factory, nullptr) << t;
    EXPECT_EQ(factory->getPrimitiveTypeIndex(), t);
    EXPECT_EQ(std::u16string(factory->getPrimitiveTypeURI()), XS);
  }
  EXPECT_EQ(lookup.lookupDatatype(AnyAtomicType::NumAtomicObjectTypes), nullptr);
  // One step below the range, as the line above is one step beyond it. Both ends must give null
  // and not read outside the registry.
  EXPECT_EQ(lookup.lookupDatatype((AnyAtomicType::AtomicObjectType)-1), nullptr);
}

// Every primitive is found by its own name, and each registry answers its
// own factories, not those of another registry alive at the same time.
TEST(DatatypeLookup, EveryPrimitiveByItsNameInEachRegistry)
{
  Context c;
  DatatypeLookup first(&c.cache(), xercesc::XMLPlatformUtils::fgMemoryManager);
  DatatypeLookup second(&c.cache(), xercesc::XMLPlatformUtils::fgMemoryManager);
  for(const DatatypeLookup *lookup : {&first, &second}) {
    for(int t = 0; t < AnyAtomicType::NumAtomicObjectTypes; ++t) {
      const DatatypeFactory *factory = lookup->lookupDatatype((AnyAtomicType::AtomicObjectType)t);
      ASSERT_NE(factory, nullptr) << t;
      bool isPrimitive = false;
      // The name comes from the factory found by index, so both ways of looking up must end at the
      // same object and not merely at an equal one.
      EXPECT_EQ(lookup->lookupDatatype(XS, factory->getPrimitiveTypeName(), isPrimitive), factory) << t;
      EXPECT_TRUE(isPrimitive) << t;
    }
  }
  // Both registries are still alive here, so different addresses prove that they hold different
  // factories.
  EXPECT_NE(first.getStringFactory(), second.getStringFactory());
}

// A registry asked for its factories from four threads at once, in
// opposite orders, by index and by name, each factory made on the first
// ask: every thread gets the one factory of each primitive.
TEST(DatatypeLookup, FactoriesMadeOnFirstUseAreOnePerPrimitiveAcrossThreads)
{
  Context c;
  const int n = AnyAtomicType::NumAtomicObjectTypes;
  // A factory is made only on the first ask, so one registry offers one chance of a clash per
  // primitive. Each round starts with a new one.
  for(int round = 0; round < 20; ++round) {
    DatatypeLookup lookup(&c.cache(), xercesc::XMLPlatformUtils::fgMemoryManager);
    const int threads = 4;
    // Each thread writes only to its own vector, so the results need no lock.
    std::vector<const DatatypeFactory *> seen[threads];
    std::vector<std::thread> running;
    // A starting gate. Each thread counts it down and then yields until it reaches zero, so that
    // no lookup begins before all four threads are running.
    std::atomic<int> waiting(threads);
    for(int t = 0; t < threads; ++t) {
      // The thread number is copied because the loop changes t while the threads run. The rest is
      // held by reference, which works because the join comes before the end of the round.
      running.emplace_back([&, t] {
        seen[t].assign(n, nullptr);
        for(--waiting; waiting.load() != 0;) std::this_thread::yield();
        for(int i = 0; i < n; ++i) {
          // Even threads count up and odd ones down, so with 23 types thread 0 begins at 0 and
          // thread 1 at 22. Threads 0 and 1 ask by index and 2 and 3 by name, which gives each
          // kind of lookup both orders.
          int type = t % 2 == 0 ? i : n - 1 - i;
          if(t < 2) {
            seen[t][type] = lookup.lookupDatatype((AnyAtomicType::AtomicObjectType)type);
          }
          else {
            // The name comes from the other threads' factories only after
            // the registry has made that one, so it is spelled out here.
            static const XMLCh *const names[] = {
              u"anySimpleType", u"anyURI", u"base64Binary", u"boolean", u"date", u"dateTime",
              u"dayTimeDuration", u"decimal", u"double", u"duration", u"float", u"gDay", u"gMonth",
              u"gMonthDay", u"gYear", u"gYearMonth", u"hexBinary", u"NOTATION", u"QName", u"string", u"time",
              u"untypedAtomic", u"yearMonthDuration"};
            bool isPrimitive = false;
            seen[t][type] = lookup.lookupDatatype(XS, names[type], isPrimitive);
            // A wrong flag is recorded as null, so that the comparison after the join reports it
            // from the main thread.
            if(!isPrimitive) seen[t][type] = nullptr;
          }
        }
      });
    }
    // The join must come before any reading of seen: it makes the threads' writes visible, and it
    // ends their use of the registry before that is destroyed.
    for(std::thread &t : running) t.join();
    for(int type = 0; type < n; ++type) {
      ASSERT_NE(seen[0][type], nullptr) << type;
      EXPECT_EQ(seen[0][type]->getPrimitiveTypeIndex(), type);
      for(int t = 1; t < threads; ++t) EXPECT_EQ(seen[t][type], seen[0][type]) << type << " on thread " << t;
    }
  }
}

TEST(DatatypeFactory, WhitespaceAndValidation)
{
  Context c;
  ItemFactory *f = c.factory();
  // The string types take any text as it is; their derived types apply
  // their facets.
  EXPECT_EQ(str(c, f->createString(u"  a \t b ", &c)), u"  a \t b ");
  EXPECT_EQ(str(c, f->createUntypedAtomic(u" x ", &c)), u" x ");
  // token turns the tab into a space, trims the ends and reduces inner runs to one space.
  // normalizedString in the next line only has its tab replaced.
  EXPECT_EQ(str(c, f->createStringOrDerived(XS, u"token", u"  a \t b ", &c)), u"a b");
  EXPECT_EQ(str(c, f->createStringOrDerived(XS, u"normalizedString", u"a\tb", &c)), u"a b");
  EXPECT_EQ(str(c, f->createBoolean(u" true ", &c)), u"true");
  EXPECT_EQ(str(c, f->createDecimal(u"\n 1.50 \n", &c)), u"1.5");

  std::u16string type;
  std::u16string primitive = errorOf([&] { f->createBoolean(u"maybe", &c); }, &type);
  EXPECT_EQ(type, u"InvalidLexicalSpaceException");
  EXPECT_EQ(primitive.find(u"[err:"), std::u16string::npos) << "the primitive form passes Xerces' message on";

  // 300 is a good decimal text but breaks the upper bound of byte, 127. The named form adds
  // FORG0001 to its message, unlike the primitive form above.
  std::u16string named = errorOf([&] { f->createDecimalOrDerived(XS, u"byte", u"300", &c); }, &type);
  EXPECT_EQ(type, u"InvalidLexicalSpaceException");
  EXPECT_EQ(named.substr(named.size() - 15), u" [err:FORG0001]");

  EXPECT_EQ(errorOf([&] { f->createStringOrDerived(u"urn:x", u"foo", u"a", &c); }, &type),
            u"Type urn:x:foo not found");
  EXPECT_EQ(type, u"TypeNotFoundException");

  // checkInstance belongs to the single factories, so the test needs a registry of its own to
  // reach them.
  DatatypeLookup lookup(&c.cache(), xercesc::XMLPlatformUtils::fgMemoryManager);
  xercesc::MemoryManager *mm = c.getMemoryManager();
  EXPECT_TRUE(lookup.getDecimalFactory()->checkInstance(u"1.5", mm));
  EXPECT_FALSE(lookup.getDecimalFactory()->checkInstance(u"x", mm));
  EXPECT_FALSE(lookup.getDecimalFactory()->checkInstance(XS, u"byte", u"300", mm));
  // Text that does not fit gives false, but an unknown type name throws, so a caller of
  // checkInstance must be ready for both.
  EXPECT_EQ(errorOf([&] { lookup.getDecimalFactory()->checkInstance(u"urn:x", u"foo", u"1", mm); }),
            u"Type urn:x:foo not found");
}

TEST(DatatypeFactory, ExtraValidatorsAreRegistered)
{
  Context c;
  struct Case {
    const XMLCh *type, *text;
    bool valid;
  } cases[] = {
    {u"yearMonthDuration", u"P1Y2M", true},  {u"yearMonthDuration", u"P1D", false},
    {u"yearMonthDuration", u"PT1H", false},  {u"dayTimeDuration", u"P1DT2H", true},
    {u"dayTimeDuration", u"PT5S", true},     {u"dayTimeDuration", u"P1Y", false},
    {u"dayTimeDuration", u"P1M", false},     {u"untypedAtomic", u"anything at all", true},
    {u"anyAtomicType", u"anything", true},
  };
  for(const Case &k : cases) {
    DatatypeValidator *v = c.cache().getDatatypeValidator(XS, k.type);
    ASSERT_NE(v, nullptr);
    // validate reports bad text only by throwing, so the value counts as valid until the catch
    // clears this.
    bool valid = true;
    try {
      v->validate(k.text, 0, c.getMemoryManager());
    }
    catch(const xercesc::XMLException &) {
      valid = false;
    }
    // Shows the code of the second character as a hint to the failing row, so each text here needs
    // at least two characters.
    EXPECT_EQ(valid, k.valid) << (int)(k.text[1]);
  }
  DatatypeValidator *untyped = c.cache().getDatatypeValidator(XS, u"untypedAtomic");
  ASSERT_NE(untyped->getBaseValidator(), nullptr);
  EXPECT_EQ(std::u16string(untyped->getBaseValidator()->getTypeLocalName()), u"anyAtomicType");
  EXPECT_TRUE(c.isTypeOrDerivedFromType(XS, u"untypedAtomic", XS, u"anyAtomicType"));
  // The derivation from duration still holds in the schema, although the registry treats
  // dayTimeDuration as a primitive with its own index.
  EXPECT_TRUE(c.isTypeOrDerivedFromType(XS, u"dayTimeDuration", XS, u"duration"));
}

