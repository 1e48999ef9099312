// StaticType: construction, the type algebra, the subtype and match tests,
// and printing in sequence-type syntax.
#include "items/StaticType.hpp"

#include <cassert>

#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/ItemFactory.hpp"
#include "items/StaticContext.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Combines, compares and prints types through three linked parts: flags_ holds the item kinds,
// min_ and max_ the cardinality, and returnType_ with the arity range the function signature. Zero
// flags_ stand for the empty sequence, and a null returnType_ beside the function bit stands for
// functions of unknown signature; the algebra, the tests and the printer branch on both. Return
// types are StaticType objects too, so copying, merging, matching and printing recurse through
// nested signatures. Each object owns its return type, and a type built without a memory manager
// takes one over from the operand that brings the signature.
XERCES_CPP_NAMESPACE_USE

const uint32_t StaticType::UNLIMITED;

// --- saturating arithmetic ---------------------------------------------------

uint32_t StaticType::multiplyMax(uint32_t a, uint32_t b)
{
  // An unbounded factor makes the product unbounded, even beside a zero.
  if(a == UNLIMITED || b == UNLIMITED) return UNLIMITED;
  // Widening one operand makes the whole product 64-bit. In 32 bits, 65536 * 65536 would wrap to
  // 0; here it becomes UNLIMITED.
  uint64_t p = static_cast<uint64_t>(a) * b;
  return p >= UNLIMITED ? UNLIMITED : static_cast<uint32_t>(p);
}

// Saturates one short of UNLIMITED because that value means a missing upper bound, and the
// constructors assert that a minimum never holds it.
uint32_t StaticType::multiplyMin(uint32_t a, uint32_t b)
{
  uint64_t p = static_cast<uint64_t>(a) * b;
  return p >= UNLIMITED ? UNLIMITED - 1 : static_cast<uint32_t>(p);
}

uint32_t StaticType::addMax(uint32_t a, uint32_t b)
{
  // UNLIMITED is a marker rather than a count, so it has to be tested before any adding. Two
  // finite bounds whose sum reaches the marker become unbounded as well.
  if(a == UNLIMITED || b == UNLIMITED) return UNLIMITED;
  uint64_t s = static_cast<uint64_t>(a) + b;
  return s >= UNLIMITED ? UNLIMITED : static_cast<uint32_t>(s);
}

uint32_t StaticType::addMin(uint32_t a, uint32_t b)
{
  uint64_t s = static_cast<uint64_t>(a) + b;
  return s >= UNLIMITED ? UNLIMITED - 1 : static_cast<uint32_t>(s);
}

// --- construction ------------------------------------------------------------

StaticType::StaticType()
  : flags_(EMPTY_TYPE), min_(0), max_(0), mm_(0), minArgs_(0), maxArgs_(0), returnType_(0)
{
}

StaticType::StaticType(uint32_t flags, uint32_t min, uint32_t max)
  : flags_(flags), min_(min), max_(max), mm_(0), minArgs_(0), maxArgs_(0), returnType_(0)
{
  // The other methods recognise the empty sequence by flags_ == 0, so kinds paired with a maximum
  // of 0 would be an empty type they fail to see as one.
  assert(max != 0 || flags_ == 0);
  assert(min <= max);
  assert(min != UNLIMITED);
}

// A fixed arity is stored as the range numArgs..numArgs. The return type is cloned, so the
// caller's object need not outlive this one.
StaticType::StaticType(XPath2MemoryManager *mm, uint32_t numArgs, const StaticType &returnType,
                       uint32_t min, uint32_t max)
  : flags_(FUNCTION_TYPE), min_(min), max_(max), mm_(mm), minArgs_(numArgs), maxArgs_(numArgs),
    returnType_(new(static_cast<xercesc::MemoryManager *>(mm)) StaticType(returnType))
{
  assert(min <= max);
  assert(min != UNLIMITED);
}

StaticType::StaticType(XPath2MemoryManager *mm, uint32_t minArgs, uint32_t maxArgs,
                       const StaticType &returnType, uint32_t min, uint32_t max)
  : flags_(FUNCTION_TYPE), min_(min), max_(max), mm_(mm), minArgs_(minArgs), maxArgs_(maxArgs),
    returnType_(new(static_cast<xercesc::MemoryManager *>(mm)) StaticType(returnType))
{
  assert(min <= max);
  assert(min != UNLIMITED);
}

// The copy gets its own return type from the source's manager. Sharing the pointer would make both
// destructors delete the same object.
StaticType::StaticType(const StaticType &o)
  : flags_(o.flags_), min_(o.min_), max_(o.max_), mm_(o.mm_), minArgs_(o.minArgs_), maxArgs_(o.maxArgs_),
    returnType_(o.returnType_ != 0 ? new(static_cast<xercesc::MemoryManager *>(o.mm_)) StaticType(*o.returnType_) : 0)
{
}

StaticType &StaticType::operator=(const StaticType &o)
{
  // Without this test a self-assignment would delete the signature and then find nothing left to
  // copy.
  if(this == &o) return *this;
  flags_ = o.flags_;
  min_ = o.min_;
  max_ = o.max_;
  delete returnType_;
  returnType_ = 0;
  // A manager already held is kept, and the new return type is allocated from it even if the
  // source uses another one.
  if(mm_ == 0) mm_ = o.mm_;
  minArgs_ = o.minArgs_;
  maxArgs_ = o.maxArgs_;
  if(o.returnType_ != 0) returnType_ = new(static_cast<xercesc::MemoryManager *>(mm_)) StaticType(*o.returnType_);
  return *this;
}

StaticType::~StaticType()
{
  // Deleting a null pointer does nothing, so types without a signature need no test. Nested return
  // types are released recursively.
  delete returnType_;
}

StaticType StaticType::create(AnyAtomicType::AtomicObjectType primitiveType)
{
  // The enum value is used directly as the index, so the rows must stay in the order of
  // AtomicObjectType. The duration row also sets the bits of its two derived types, so that a type
  // built for xs:duration covers values of either.
  static const uint32_t bits[] = {
    ANY_SIMPLE_TYPE, ANY_URI_TYPE, BASE_64_BINARY_TYPE, BOOLEAN_TYPE, DATE_TYPE, DATE_TIME_TYPE,
    DAY_TIME_DURATION_TYPE, DECIMAL_TYPE, DOUBLE_TYPE,
    DURATION_TYPE | DAY_TIME_DURATION_TYPE | YEAR_MONTH_DURATION_TYPE,
    FLOAT_TYPE, G_DAY_TYPE, G_MONTH_TYPE, G_MONTH_DAY_TYPE, G_YEAR_TYPE, G_YEAR_MONTH_TYPE,
    HEX_BINARY_TYPE, NOTATION_TYPE, QNAME_TYPE, STRING_TYPE, TIME_TYPE, UNTYPED_ATOMIC_TYPE,
    YEAR_MONTH_DURATION_TYPE};
  int index = static_cast<int>(primitiveType);
  if(index < 0 || index >= static_cast<int>(sizeof(bits) / sizeof(bits[0]))) return StaticType();
  return StaticType(bits[index], 1, 1);
}

StaticType StaticType::create(const XMLCh *uri, const XMLCh *name, const StaticContext *context,
                              bool &isPrimitive)
{
  // xs:anyAtomicType is a whole set of kinds rather than one primitive, so it is answered here
  // without consulting the item factory.
  if(XPath2Utils::equals(name, AnyAtomicType::fgDT_ANYATOMICTYPE) &&
     XPath2Utils::equals(uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA)) {
    isPrimitive = true;
    return StaticType(ANY_ATOMIC_TYPE, 1, 1);
  }
  return create(context->getItemFactory()->getPrimitiveTypeIndex(uri, name, isPrimitive));
}

// --- algebra -----------------------------------------------------------------

void StaticType::clearFunction()
{
  // The FUNCTION_TYPE bit is left alone. If it is still set, the type now means functions of
  // unknown signature; callers that want no functions clear the bit themselves.
  minArgs_ = 0;
  maxArgs_ = 0;
  delete returnType_;
  returnType_ = 0;
}

// Steps shared by union and concatenation: merge the other's signature into
// this one, given whether each had function items before the flags merged.
void StaticType::mergeFunctionSignature(const StaticType &st, bool hadFunction, bool otherHadFunction)
{
  // The result must cover the functions of both sides. If this side already had functions without
  // a signature, neither branch below applies and the signature stays unknown.
  if(st.returnType_ != 0) {
    if(returnType_ != 0) {
      // The arity range widens to span both: arity 1..1 merged with 3..3 gives 1..3, which also
      // admits 2.
      if(st.minArgs_ < minArgs_) minArgs_ = st.minArgs_;
      if(st.maxArgs_ > maxArgs_) maxArgs_ = st.maxArgs_;
      returnType_->typeUnion(*st.returnType_);
    }
    else if(!hadFunction) {
      if(mm_ == 0) mm_ = st.mm_;
      minArgs_ = st.minArgs_;
      maxArgs_ = st.maxArgs_;
      returnType_ = new(static_cast<xercesc::MemoryManager *>(mm_)) StaticType(*st.returnType_);
    }
  }
  else if(otherHadFunction) {
    // The other side's functions may have any signature, so the one known here no longer describes
    // them all.
    clearFunction();
  }
}

void StaticType::typeUnion(const StaticType &st)
{
  // Both bits are read before the flags merge. Afterwards hadFunction would be true whenever st
  // has functions, and its signature would not be adopted.
  bool hadFunction = (flags_ & FUNCTION_TYPE) != 0;
  bool otherHadFunction = (st.flags_ & FUNCTION_TYPE) != 0;
  flags_ |= st.flags_;
  // The range becomes the smallest one covering both alternatives: the empty sequence united with
  // one xs:string gives 0..1.
  if(st.min_ < min_) min_ = st.min_;
  if(st.max_ > max_) max_ = st.max_;
  mergeFunctionSignature(st, hadFunction, otherHadFunction);
}

void StaticType::typeConcat(const StaticType &st)
{
  bool hadFunction = (flags_ & FUNCTION_TYPE) != 0;
  bool otherHadFunction = (st.flags_ & FUNCTION_TYPE) != 0;
  flags_ |= st.flags_;
  // The ranges add up because the items of both operands follow each other: 1..1 with 0..UNLIMITED
  // gives 1..UNLIMITED.
  min_ = addMin(min_, st.min_);
  max_ = addMax(max_, st.max_);
  mergeFunctionSignature(st, hadFunction, otherHadFunction);
}

void StaticType::typeIntersect(const StaticType &st)
{
  flags_ &= st.flags_;
  // The larger minimum and the smaller maximum remain: 0..3 with 2..5 gives 2..3.
  if(st.min_ > min_) min_ = st.min_;
  if(st.max_ < max_) max_ = st.max_;

  if(st.returnType_ != 0) {
    if(returnType_ != 0) {
      if(st.minArgs_ > minArgs_) minArgs_ = st.minArgs_;
      if(st.maxArgs_ < maxArgs_) maxArgs_ = st.maxArgs_;
      returnType_->typeIntersect(*st.returnType_);
    }
    else {
      // An unknown signature puts no limit on the other side, so st's signature is taken over
      // whole. If the function bit did not survive, the test below drops it again.
      if(mm_ == 0) mm_ = st.mm_;
      minArgs_ = st.minArgs_;
      maxArgs_ = st.maxArgs_;
      returnType_ = new(static_cast<xercesc::MemoryManager *>(mm_)) StaticType(*st.returnType_);
    }
  }

  // Arity ranges that do not meet, such as 1..1 and 2..2, leave no common function. This runs
  // before the emptiness test so that a type of functions alone ends up empty there.
  if((flags_ & FUNCTION_TYPE) == 0 || maxArgs_ < minArgs_) {
    flags_ &= ~static_cast<uint32_t>(FUNCTION_TYPE);
    clearFunction();
  }

  // No common kind, or ranges such as 0..1 and 2..3 that do not meet, reduce to the same fields
  // the default constructor sets, so that equality and the flags_ == 0 tests hold.
  if(flags_ == 0 || max_ == 0 || max_ < min_) {
    flags_ = 0;
    min_ = 0;
    max_ = 0;
    clearFunction();
  }
}

void StaticType::typeExcept(const StaticType &st)
{
  assert((st.flags_ & FUNCTION_TYPE) == 0);
  flags_ &= ~st.flags_;
}

void StaticType::typeNodeIntersect(const StaticType &st)
{
  if(flags_ != st.flags_ && (flags_ & st.flags_) != 0) min_ = 0;
  flags_ &= st.flags_;
  if(st.min_ < min_) min_ = st.min_;
  if(st.max_ < max_) max_ = st.max_;
  // Function items are not nodes, so the bit and the signature go together, before the test for a
  // type with no kinds left.
  flags_ &= ~static_cast<uint32_t>(FUNCTION_TYPE);
  clearFunction();
  if(flags_ == 0 || max_ == 0) {
    flags_ = 0;
    min_ = 0;
    max_ = 0;
  }
  assert(min_ <= max_);
}

StaticType StaticType::operator|(const StaticType &st) const
{
  StaticType result(*this);
  result.typeUnion(st);
  return result;
}

StaticType StaticType::operator&(const StaticType &st) const
{
  StaticType result(*this);
  result.typeIntersect(st);
  return result;
}

StaticType &StaticType::substitute(const StaticType &from, const StaticType &to)
{
  assert((from.flags_ & FUNCTION_TYPE) == 0);
  assert((to.flags_ & FUNCTION_TYPE) == 0);
  // Nothing to replace means that neither the kinds nor the range may change.
  if(!containsType(from)) return *this;
  // Every item might be a replaced one, so the bound scales as a whole: at most 3 items, each
  // turned into at most 2, give at most 6. An empty replacement leaves the maximum alone, since
  // items of other kinds may remain.
  if(to.max_ > 0) max_ = multiplyMax(max_, to.max_);
  flags_ = (flags_ & ~from.flags_) | to.flags_;
  if(flags_ == 0) {
    min_ = 0;
    max_ = 0;
  }
  return *this;
}

StaticType &StaticType::multiply(uint32_t min, uint32_t max)
{
  assert(min <= max);
  assert(min != UNLIMITED);
  // Repeating 1..3 items exactly twice gives 2..6.
  min_ = multiplyMin(min_, min);
  max_ = multiplyMax(max_, max);
  // With no items possible, the kinds are cleared too, as an empty type must have flags_ == 0.
  if(max_ == 0) {
    min_ = 0;
    flags_ = 0;
  }
  return *this;
}

void StaticType::setCardinality(uint32_t min, uint32_t max)
{
  assert(min <= max);
  assert(min != UNLIMITED);
  min_ = min;
  max_ = max;
  // Allowing items in a type that was empty leaves their kinds unknown, so every kind is admitted.
  // A maximum of 0 clears the kinds instead.
  if(max > 0 && flags_ == 0) flags_ = ITEM_TYPE;
  else if(max == 0 && flags_ != 0) flags_ = 0;
}

// --- tests -------------------------------------------------------------------

bool StaticType::containsType(StaticTypeFlags flags) const
{
  return (flags_ & static_cast<uint32_t>(flags)) != 0;
}

// Tests for overlap rather than inclusion: one shared kind is enough, and an unknown signature on
// either side counts as overlapping.
bool StaticType::containsType(const StaticType &type) const
{
  if((flags_ & type.flags_) == 0) return false;
  if((type.flags_ & FUNCTION_TYPE) == 0 || returnType_ == 0 || type.returnType_ == 0) return true;
  // Arity ranges that do not meet cannot describe the same function.
  if(type.minArgs_ > maxArgs_ || type.maxArgs_ < minArgs_) return false;
  if(returnType_->min_ > type.returnType_->max_ || returnType_->max_ < type.returnType_->min_) return false;
  if(type.returnType_->containsType(*returnType_)) return true;
  // Return types without a common kind still overlap when both admit the empty sequence, as
  // element()? and xs:string? do.
  return returnType_->min_ == 0 && type.returnType_->min_ == 0;
}

bool StaticType::isType(const StaticType &type) const
{
  // The empty type has no kinds to compare, so it is settled by cardinality: empty-sequence() is a
  // subtype of xs:string? but not of xs:string.
  if(type.flags_ == 0) return flags_ == 0;
  if(flags_ == 0) return type.min_ == 0;
  if((flags_ & type.flags_) == 0 || (flags_ & ~type.flags_) != 0) return false;
  if((type.flags_ & FUNCTION_TYPE) != 0 && type.returnType_ != 0) {
    // A function type without a signature is not known to fit one.
    if(returnType_ == 0) return false;
    if(minArgs_ != type.minArgs_ || maxArgs_ != type.maxArgs_) return false;
    if(returnType_->min_ > type.returnType_->max_ || returnType_->max_ < type.returnType_->min_) return false;
    return type.returnType_->containsType(*returnType_) ||
           (returnType_->min_ == 0 && type.returnType_->min_ == 0);
  }
  return true;
}

static StaticType::TypeMatchEnum minVerdict(StaticType::TypeMatchEnum a, StaticType::TypeMatchEnum b)
{
  // The enumerators run from NEVER = 0 up to ALWAYS = 3, so the smaller value is the less
  // favourable verdict. Renumbering them would break this and the < and > tests below.
  return a < b ? a : b;
}

StaticType::TypeMatchEnum StaticType::matchesFunctionType(const StaticType &actual) const
{
  if(returnType_ == 0 || actual.returnType_ == 0) return ALWAYS;
  // Ranges that do not meet rule out a match: a required arity of 1..1 can never accept an actual
  // 2..3.
  if(actual.minArgs_ > maxArgs_ || actual.maxArgs_ < minArgs_) return NEVER;
  TypeMatchEnum result = ALWAYS;
  if(actual.minArgs_ != minArgs_ && actual.maxArgs_ != maxArgs_) result = POSSIBLE;
  return minVerdict(result, returnType_->matches(*actual.returnType_).cardinality);
}

StaticType::TypeMatchEnum StaticType::matchesType(const StaticType &actual) const
{
  if(actual.flags_ == 0 && min_ == 0) return ALWAYS;

  TypeMatchEnum result = ALWAYS;
  if((flags_ & actual.flags_) == 0) {
    // Without a common kind only the empty sequence could satisfy both types, so a nonzero minimum
    // on either side rules out a match.
    if(min_ > 0 || actual.min_ > 0) return NEVER;
    result = DOUBTFUL;
  }
  if((actual.flags_ & ~flags_) != 0) result = POSSIBLE;

  TypeMatchEnum f = matchesFunctionType(actual);
  // When only functions are accepted, the signature verdict counts in full. Otherwise it merely
  // caps the result, since an item of another accepted kind can still match.
  if(flags_ == FUNCTION_TYPE) return minVerdict(result, f);
  if(f == NEVER && result > DOUBTFUL) result = DOUBTFUL;
  if(f < ALWAYS && result > POSSIBLE) result = POSSIBLE;
  return result;
}

StaticType::TypeMatch StaticType::matches(const StaticType &actual) const
{
  TypeMatch result;
  // Ranges that do not meet give NEVER, and an actual range inside the required one gives ALWAYS.
  // Against a required 1..1, an actual 0..UNLIMITED is POSSIBLE and an actual 0..1 is DOUBTFUL.
  if(min_ > actual.max_ || max_ < actual.min_) result.cardinality = NEVER;
  else if(actual.min_ < min_ || actual.max_ > max_)
    result.cardinality = actual.max_ == UNLIMITED ? POSSIBLE : DOUBTFUL;
  else result.cardinality = ALWAYS;
  result.type = matchesType(actual);
  return result;
}

bool StaticType::operator==(const StaticType &o) const
{
  if(flags_ != o.flags_ || min_ != o.min_ || max_ != o.max_) return false;
  // Equal flags do not show whether the signatures are known, so this must be settled before
  // either pointer is dereferenced. The memory manager plays no part in equality.
  if((returnType_ == 0) != (o.returnType_ == 0)) return false;
  if(returnType_ == 0) return true;
  return minArgs_ == o.minArgs_ && maxArgs_ == o.maxArgs_ && *returnType_ == *o.returnType_;
}

// --- printing ----------------------------------------------------------------

namespace {

// The kinds in printing order: node kinds, then function items, then the
// atomic types; bit positions say which is which.
const char16_t *const kNodeNames[] = {u"document-node()", u"element()", u"attribute()", u"text()",
                                      u"processing-instruction()", u"comment()", u"namespace()"};
// Indexed by bit position minus kFirstAtomicBit, so the order must follow the atomic flags from
// ANY_SIMPLE_TYPE up to YEAR_MONTH_DURATION_TYPE.
const char16_t *const kAtomicNames[] = {
  u"xs:anySimpleType", u"xs:anyURI", u"xs:base64Binary", u"xs:boolean", u"xs:date", u"xs:dateTime",
  u"xs:dayTimeDuration", u"xs:decimal", u"xs:double", u"xs:duration", u"xs:float", u"xs:gDay", u"xs:gMonth",
  u"xs:gMonthDay", u"xs:gYear", u"xs:gYearMonth", u"xs:hexBinary", u"xs:NOTATION", u"xs:QName", u"xs:string",
  u"xs:time", u"xs:untypedAtomic", u"xs:yearMonthDuration"};
// ANY_SIMPLE_TYPE is 0x80, which is 1 << 7.
const int kFirstAtomicBit = 7;

unsigned int popcount(uint32_t x)
{
  unsigned int n = 0;
  // x & (x - 1) clears the lowest set bit, so the loop runs once per set bit: 12 becomes 8, then
  // 0, giving 2.
  for(; x != 0; x &= x - 1) ++n;
  return n;
}

// Estimates how many names a set takes to print; a complete group has one name of its own.
unsigned int nameCount(uint32_t x)
{
  if(x == StaticType::ITEM_TYPE || x == StaticType::ANY_ATOMIC_TYPE || x == StaticType::NODE_TYPE) return 1;
  return popcount(x);
}

void appendName(XMLBuffer &names, bool &first, const XMLCh *name)
{
  if(!first) names.append(u" | ");
  first = false;
  names.append(name);
}

} // namespace

void StaticType::typeToBuf(XMLBuffer &buf) const
{
  if(flags_ == 0) {
    buf.append(u"empty-sequence()");
    return;
  }

  uint32_t f = flags_;
  bool complement = false;
  // A subtraction is printed when it needs fewer names. All atomic kinds but xs:string would take
  // 22 names, against one excluded, so the result is (xs:anyAtomicType - xs:string). The complete
  // group is ruled out first, because its complement is empty and nothing would follow the minus
  // sign.
  if(f != ANY_ATOMIC_TYPE && (f & ~static_cast<uint32_t>(ANY_ATOMIC_TYPE)) == 0 &&
     nameCount(f) > nameCount(ANY_ATOMIC_TYPE & ~f)) {
    buf.append(u"(xs:anyAtomicType - ");
    f = ANY_ATOMIC_TYPE & ~f;
    complement = true;
  }
  else if(f != NODE_TYPE && (f & ~static_cast<uint32_t>(NODE_TYPE)) == 0 &&
          nameCount(f) > nameCount(NODE_TYPE & ~f)) {
    buf.append(u"(node() - ");
    f = NODE_TYPE & ~f;
    complement = true;
  }
  else if(f != ITEM_TYPE && nameCount(f) > nameCount(ITEM_TYPE & ~f)) {
    buf.append(u"(item() - ");
    f = ITEM_TYPE & ~f;
    complement = true;
  }

  XMLBuffer names(1023);
  bool first = true;
  unsigned int count = 0;
  // With a known signature the full set is spelled out by group instead, since item() alone would
  // hide the signature.
  if(f == ITEM_TYPE && returnType_ == 0) {
    appendName(names, first, u"item()");
    ++count;
  }
  else {
    uint32_t rest = f;
    // Complete groups are taken out of rest once named, so the loops below do not list their
    // members again.
    if((rest & ANY_ATOMIC_TYPE) == ANY_ATOMIC_TYPE) {
      appendName(names, first, u"xs:anyAtomicType");
      ++count;
      rest &= ~static_cast<uint32_t>(ANY_ATOMIC_TYPE);
    }
    if((rest & NODE_TYPE) == NODE_TYPE) {
      appendName(names, first, u"node()");
      ++count;
      rest &= ~static_cast<uint32_t>(NODE_TYPE);
    }
    for(int bit = 0; bit < kFirstAtomicBit; ++bit) {
      if((rest & (1u << bit)) != 0) {
        appendName(names, first, kNodeNames[bit]);
        ++count;
      }
    }
    if((rest & FUNCTION_TYPE) != 0) {
      if(!first) names.append(u" | ");
      first = false;
      ++count;
      names.append(u"function(");
      if(returnType_ != 0) {
        // The order is minimum arity, maximum arity, return type, as in function(1,2,xs:string?).
        XPath2Utils::numToBuf(minArgs_, names);
        names.append(u',');
        if(maxArgs_ == UNLIMITED) names.append(u"unlimited");
        else XPath2Utils::numToBuf(maxArgs_, names);
        names.append(u',');
        returnType_->typeToBuf(names);
      }
      else {
        names.append(u'*');
      }
      names.append(u')');
    }
    // Covers bits 7 to 29, one for each entry of kAtomicNames; bit 30 is the function flag handled
    // above.
    for(int bit = kFirstAtomicBit; bit < kFirstAtomicBit + 23; ++bit) {
      if((rest & (1u << bit)) != 0) {
        appendName(names, first, kAtomicNames[bit - kFirstAtomicBit]);
        ++count;
      }
    }
  }

  // Several names need parentheses, or the occurrence sign would seem to belong to the last one
  // only: (element() | text())*.
  if(count < 2) {
    buf.append(names.getRawBuffer());
  }
  else {
    buf.append(u'(');
    buf.append(names.getRawBuffer());
    buf.append(u')');
  }
  if(complement) buf.append(u')');

  // Exactly one item prints no sign, and ranges without a sign of their own print as {2,5} or
  // {2,unlimited}.
  if(min_ == 0 && max_ == 1) buf.append(u'?');
  else if(min_ == 0 && max_ == UNLIMITED) buf.append(u'*');
  else if(min_ == 1 && max_ == UNLIMITED) buf.append(u'+');
  else if(min_ == 1 && max_ == 1) {}
  else {
    buf.append(u'{');
    XPath2Utils::numToBuf(min_, buf);
    buf.append(u',');
    if(max_ == UNLIMITED) buf.append(u"unlimited");
    else XPath2Utils::numToBuf(max_, buf);
    buf.append(u'}');
  }
}
