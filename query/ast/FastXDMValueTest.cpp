// FastXDMValueTest: recognition of the predicate and its answer on records.
#include "ast/FastXDMValueTest.hpp"

#include <cstdint>
#include <cstdlib>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQAtomize.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "context/CollationImpl.hpp"
#include "ast/FunctionCardinality.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "ast/And.hpp"
#include "schema/DocumentCache.hpp"
#include "ast/ComparisonHolds.hpp"
#include "ast/GeneralComp.hpp"
#include "ast/Or.hpp"
#include "memory/XPath2Utils.hpp"

using xercesc::SchemaSymbols;
typedef FastXDMDocument::Node Record;

namespace {

// Decimal texts of at most this many significant digits keep their order
// and equality when rounded to doubles (see FloatingPoint::parseExact).
const int EXACT_DIGITS = FloatingPoint::EXACT_DOUBLE_DIGITS;

// The operation with its operands swapped: a < b is b > a.
int swapped(int operation)
{
  switch(operation) {
  case GeneralComp::LESS_THAN: return GeneralComp::GREATER_THAN;
  case GeneralComp::LESS_THAN_EQUAL: return GeneralComp::GREATER_THAN_EQUAL;
  case GeneralComp::GREATER_THAN: return GeneralComp::LESS_THAN;
  case GeneralComp::GREATER_THAN_EQUAL: return GeneralComp::LESS_THAN_EQUAL;
  default: return operation;
  }
}

bool isOperator(const ASTNode *node, const XMLCh *name)
{
  return node->getType() == ASTNode::OPERATOR && static_cast<const XQOperator *>(node)->getOperatorName() == name;
}

// A name test of elements (any or one name) that a record filter answers.
bool isElementTest(const NodeTest *test)
{
  return test->getItemType() == 0 && !test->getTypeWildcard() && test->getNodeType() == Node::element_string;
}

bool isTextTest(const NodeTest *test)
{
  return test->getItemType() == 0 && !test->getTypeWildcard() && test->getNodeType() == Node::text_string &&
         test->getNameWildcard() && test->getNamespaceWildcard();
}

bool isAttributeTest(const NodeTest *test)
{
  return test->getItemType() == 0 && !test->getTypeWildcard() && test->getNodeType() == Node::attribute_string;
}

// xs:untypedAtomic for attributes; xs:untyped for elements, whose typed
// value is then their text as xs:untypedAtomic and which are never nilled.
bool isUntyped(const FastXDMDocument::Type &type, bool element)
{
  return XPath2Utils::equals(type.name, element ? DocumentCache::g_szUntyped : ATUntypedAtomic::fgDT_UNTYPEDATOMIC) &&
         XPath2Utils::equals(type.uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
}

} // namespace

bool FastXDMValueTest::compile(const ASTNode *predicate)
{
  comparisons_.clear();
  terms_.clear();
  slots_ = 0;
  cachedFor_ = 0;
  readsTextBelow_ = false;
  if(compileTerm(predicate) < 0) return false;
  const Term &whole = terms_.back();
  if(whole.kind == Term::COMPARE) {
    const Comparison &comparison = comparisons_[whole.comparison];
    readsTextBelow_ = !comparison.exists && comparison.attribute == 0 && !comparison.elements.empty();
  }
  return true;
}

bool FastXDMValueTest::ownAttributeEquals(const NodeTest *&attribute, const std::u16string *&text) const
{
  if(terms_.size() != 1 || terms_[0].kind != Term::COMPARE) return false;
  const Comparison &comparison = comparisons_[terms_[0].comparison];
  if(!comparison.elements.empty() || comparison.attribute == 0 || comparison.exists || !comparison.isString ||
     comparison.operation != GeneralComp::EQUAL)
    return false;
  attribute = comparison.attribute;
  text = &comparison.text;
  return true;
}

inline __attribute__((always_inline)) void FastXDMValueTest::cacheFor(const FastXDMDocument &document) const
{
  if(__builtin_expect(cachedFor_ != &document, 0)) startCache(document);
}

void FastXDMValueTest::startCache(const FastXDMDocument &document) const
{
  cachedFor_ = &document;
  names_.assign(static_cast<size_t>(slots_) * document.getNumNames(), -1);
  for(std::vector<signed char> &t : types_) t.assign(document.getNumTypes(), -1);
}

// Inline: a record's every child and attribute asks; the first answer for
// an entry is worked out, and remembered, out of line.
inline __attribute__((always_inline)) bool FastXDMValueTest::nameMatches(const FastXDMDocument &document,
                                                                         unsigned int slot,
                                                                         FastXDMDocument::Index name,
                                                                         const NodeTest *test) const
{
  signed char &known = names_[static_cast<size_t>(slot) * document.getNumNames() + name];
  if(__builtin_expect(known < 0, 0)) learnName(known, document, name, test);
  return known != 0;
}

void FastXDMValueTest::learnName(signed char &known, const FastXDMDocument &document, FastXDMDocument::Index name,
                                 const NodeTest *test)
{
  known = fastxdmNameMatches(document.getName(name), test) ? 1 : 0;
}

inline __attribute__((always_inline)) bool FastXDMValueTest::untyped(const FastXDMDocument &document,
                                                                     FastXDMDocument::Index type,
                                                                     bool element) const
{
  signed char &known = types_[element ? 1 : 0][type];
  if(__builtin_expect(known < 0, 0)) known = isUntyped(document.getType(type), element) ? 1 : 0;
  return known != 0;
}

int FastXDMValueTest::compileTerm(const ASTNode *node)
{
  Term term;
  if(isOperator(node, And::name) || isOperator(node, Or::name)) {
    term.kind = isOperator(node, And::name) ? Term::AND : Term::OR;
    for(const ASTNode *arg : static_cast<const XQOperator *>(node)->getArguments()) {
      int operand = compileTerm(arg);
      if(operand < 0) return -1;
      term.operands.push_back(static_cast<unsigned int>(operand));
    }
    term.oneAttribute = comparesOneAttribute(term);
  }
  else {
    Comparison comparison;
    term.kind = Term::COMPARE;
    if(!compileEmptiness(node, comparison, term.kind) && !compileComparison(node, comparison)) return -1;
    term.comparison = static_cast<unsigned int>(comparisons_.size());
    comparisons_.push_back(comparison);
  }
  terms_.push_back(term);
  return static_cast<int>(terms_.size() - 1);
}

namespace {

// Both null, or both texts and equal.
bool sameName(const XMLCh *a, const XMLCh *b)
{
  return a == b || (a != 0 && b != 0 && XPath2Utils::equals(a, b));
}

} // namespace

bool FastXDMValueTest::comparesOneAttribute(const Term &term) const
{
  const NodeTest *name = 0;
  for(unsigned int operand : term.operands) {
    const Term &t = terms_[operand];
    if(t.kind != Term::COMPARE) return false;
    const Comparison &c = comparisons_[t.comparison];
    const NodeTest *test = c.attribute;
    // An element has at most one attribute of an expanded name.
    if(!c.elements.empty() || test == 0 || test->getNameWildcard() || test->getNamespaceWildcard()) return false;
    if(name == 0)
      name = test;
    else if(!sameName(name->getNodeName(), test->getNodeName()) || !sameName(name->getNodeUri(), test->getNodeUri()))
      return false;
  }
  return name != 0;
}

bool FastXDMValueTest::compileComparison(const ASTNode *node, Comparison &comparison)
{
  if(!isOperator(node, GeneralComp::name)) return false;
  const GeneralComp *comp = static_cast<const GeneralComp *>(node);
  if(comp->getXPath1CompatibilityMode() || comp->getNumArgs() != 2) return false;
  const ASTNode *path = comp->getArgument(0);
  const ASTNode *literal = comp->getArgument(1);
  comparison.operation = comp->getOperation();
  if(path->getType() != ASTNode::ATOMIZE) {
    std::swap(path, literal);
    comparison.operation = swapped(comparison.operation);
  }
  if(literal->getType() == ASTNode::ATOMIZE) literal = static_cast<const XQAtomize *>(literal)->getExpression();
  if(path->getType() != ASTNode::ATOMIZE || !compilePath(static_cast<const XQAtomize *>(path)->getExpression(), comparison))
    return false;

  if(literal->getType() == ASTNode::LITERAL) {
    const XQLiteral *l = static_cast<const XQLiteral *>(literal);
    // Only xs:string itself compares with an untyped value as text; only
    // equality of code units is the codepoint collation's order too.
    if(l->getPrimitiveType() != AnyAtomicType::STRING ||
       !XPath2Utils::equals(l->getTypeName(), SchemaSymbols::fgDT_STRING) ||
       !XPath2Utils::equals(l->getTypeURI(), SchemaSymbols::fgURI_SCHEMAFORSCHEMA) ||
       (comparison.operation != GeneralComp::EQUAL && comparison.operation != GeneralComp::NOT_EQUAL) ||
       comp->getCollation() == 0 ||
       !XPath2Utils::equals(comp->getCollation()->getCollationName(),
                            CodepointCollation::getCodepointCollationName()))
      return false;
    comparison.isString = true;
    if(l->getValue() != 0) comparison.text = l->getValue();
    return true;
  }
  if(literal->getType() == ASTNode::NUMERIC_LITERAL) {
    const XQNumericLiteral *l = static_cast<const XQNumericLiteral *>(literal);
    if(l->getPrimitiveType() != AnyAtomicType::DECIMAL && l->getPrimitiveType() != AnyAtomicType::DOUBLE)
      return false;
    MAPM value = l->getValue();
    if(value.significant_digits() > EXACT_DIGITS || value.exponent() > 300 || value.exponent() < -300) return false;
    char buffer[EXACT_DIGITS + 32];
    value.toString(buffer, EXACT_DIGITS);
    comparison.number = std::strtod(buffer, 0);
    return true;
  }
  return false;
}

bool FastXDMValueTest::compileEmptiness(const ASTNode *node, Comparison &comparison, Term::Kind &kind)
{
  if(node->getType() != ASTNode::FUNCTION) return false;
  const bool exists = dynamic_cast<const FunctionExists *>(node) != 0;
  if(!exists && dynamic_cast<const FunctionEmpty *>(node) == 0) return false;
  const EmptinessFunction *function = static_cast<const EmptinessFunction *>(node);
  if(function->getNumArgs() != 1 || !compilePath(function->getArguments()[0], comparison)) return false;
  comparison.exists = true;
  kind = exists ? Term::EXISTS : Term::EMPTY;
  return true;
}

bool FastXDMValueTest::compilePath(const ASTNode *path, Comparison &comparison)
{
  std::vector<const ASTNode *> steps;
  if(path->getType() == ASTNode::NAV) {
    for(const XQNav::StepInfo &s : static_cast<const XQNav *>(path)->getSteps()) steps.push_back(s.step);
  }
  else
    steps.push_back(path);
  if(steps.empty()) return false;
  for(size_t i = 0; i < steps.size(); ++i) {
    if(steps[i]->getType() != ASTNode::STEP) return false;
    const XQStep *step = static_cast<const XQStep *>(steps[i]);
    const NodeTest *test = step->getNodeTest();
    const bool last = i + 1 == steps.size();
    if(step->getAxis() == XQStep::CHILD && isElementTest(test)) {
      comparison.elements.push_back(test);
      comparison.elementSlots.push_back(slots_++);
      comparison.elementValue = last;
    }
    else if(last && step->getAxis() == XQStep::ATTRIBUTE && isAttributeTest(test)) {
      comparison.attribute = test;
      comparison.attributeSlot = slots_++;
    }
    else if(!(last && step->getAxis() == XQStep::CHILD && isTextTest(test)))
      return false;
  }
  return true;
}

FastXDMValueTest::Answer FastXDMValueTest::test(const FastXDMDocument &document, const Record *record) const
{
  cacheFor(document);
  // A text met again for the same record (as in "@a > 1 and @a < 9") is
  // read as a number once.
  parsedText_ = 0;
  // The last term made is the whole condition; a lone comparison is
  // answered here.
  const Term &whole = terms_.back();
  if(whole.kind == Term::COMPARE) return compare(comparisons_[whole.comparison], document, record);
  if(whole.oneAttribute) return evaluateOneAttribute(whole, document, record);
  return evaluate(whole, document, record);
}

namespace {

// The siblings prefetch() looks at per step: the first lines of a record,
// which the walk asked for, hold about so many children.
const unsigned int PREFETCH_SIBLINGS = 6;

} // namespace

void FastXDMValueTest::prefetch(const FastXDMDocument &document, const Record *record) const
{
  if(cachedFor_ != &document) return;
  const Comparison &comparison = comparisons_[terms_.back().comparison];
  for(size_t step = 0;; ++step) {
    if(record->kind != FastXDMDocument::KIND_ELEMENT && record->kind != FastXDMDocument::KIND_DOCUMENT) return;
    const Record *child = record + 1;
    if(child->level <= record->level) return;
    if(step == comparison.elements.size()) {
      // The first text child, which is also an element's sole text.
      if(child->kind == FastXDMDocument::KIND_TEXT) __builtin_prefetch(child->data.leaf.value);
      return;
    }
    const signed char *const row =
      names_.data() + static_cast<size_t>(comparison.elementSlots[step]) * document.getNumNames();
    for(unsigned int looked = 1;; child = document.nextSibling(child), ++looked) {
      if(child == 0 || looked > PREFETCH_SIBLINGS) return;
      if(child->kind != FastXDMDocument::KIND_ELEMENT) continue;
      const signed char known = row[child->data.elem.name];
      if(known < 0) return;
      if(known > 0) break;
    }
    record = child;
  }
}

// What evaluate answers for a term of comparisons of one attribute: none
// makes every comparison false; a typed one is unknown to the first; else
// its text meets each literal in turn.
FastXDMValueTest::Answer FastXDMValueTest::evaluateOneAttribute(const Term &term, const FastXDMDocument &document,
                                                                const Record *record) const
{
  if(record->kind != FastXDMDocument::KIND_ELEMENT) return ANSWER_FALSE;
  const FastXDMDocument::Attribute *attr = document.firstAttribute(record);
  if(attr == 0) return ANSWER_FALSE;
  const Comparison &first = comparisons_[terms_[term.operands.front()].comparison];
  const FastXDMDocument::Index owner = document.indexOf(record);
  for(;; ++attr) {
    if(attr->owner != owner) return ANSWER_FALSE;
    if(nameMatches(document, first.attributeSlot, attr->name, first.attribute)) break;
  }
  if(!untyped(document, attr->type, false)) return ANSWER_UNKNOWN;
  const Answer decides = term.kind == Term::AND ? ANSWER_FALSE : ANSWER_TRUE;
  for(unsigned int operand : term.operands) {
    const Answer a = compareValue(comparisons_[terms_[operand].comparison], attr->value);
    if(a == decides || a == ANSWER_UNKNOWN) return a;
  }
  return decides == ANSWER_FALSE ? ANSWER_TRUE : ANSWER_FALSE;
}

FastXDMValueTest::Answer FastXDMValueTest::evaluate(const Term &term, const FastXDMDocument &document,
                                                    const Record *record) const
{
  if(term.kind == Term::COMPARE || term.kind == Term::EXISTS)
    return compare(comparisons_[term.comparison], document, record);
  if(term.kind == Term::EMPTY) {
    const Answer a = compare(comparisons_[term.comparison], document, record);
    return a == ANSWER_UNKNOWN ? a : a == ANSWER_TRUE ? ANSWER_FALSE : ANSWER_TRUE;
  }
  if(term.oneAttribute) return evaluateOneAttribute(term, document, record);
  // Operands left to right until one decides, as the operators take
  // them; an unknown one leaves the rest to the general evaluation.
  const Answer decides = term.kind == Term::AND ? ANSWER_FALSE : ANSWER_TRUE;
  for(unsigned int operand : term.operands) {
    const Answer a = evaluate(terms_[operand], document, record);
    if(a == decides || a == ANSWER_UNKNOWN) return a;
  }
  return decides == ANSWER_FALSE ? ANSWER_TRUE : ANSWER_FALSE;
}

namespace {

// Equality of a text with the literal's code units. The literal holds no
// U+0000 (it was read up to one), so a text that ends early differs at
// its terminator.
inline __attribute__((always_inline)) bool sameText(const std::u16string &literal, const XMLCh *value)
{
  if(value == 0) return literal.empty();
  const XMLCh *l = literal.data();
  const size_t n = literal.size();
  for(size_t i = 0; i < n; ++i)
    if(value[i] != l[i]) return false;
  return value[n] == 0;
}

} // namespace

inline __attribute__((always_inline)) FastXDMValueTest::Answer
FastXDMValueTest::compareValue(const Comparison &comparison, const XMLCh *value) const
{
  if(comparison.isString)
    return (sameText(comparison.text, value) == (comparison.operation == GeneralComp::EQUAL)) ? ANSWER_TRUE
                                                                                               : ANSWER_FALSE;
  if(value == 0 || value != parsedText_) {
    parsedText_ = value;
    parsedExact_ = FloatingPoint::parseExact(value, parsedNumber_);
  }
  if(!parsedExact_) return ANSWER_UNKNOWN;
  const double number = parsedNumber_;
  const int order = number < comparison.number ? -1 : number > comparison.number ? 1 : 0;
  return comparisonHolds((GeneralComp::ComparisonOperation)comparison.operation, order) ? ANSWER_TRUE : ANSWER_FALSE;
}

// The values of the record's own attributes of the name, in document
// order, each against the literal until one is true or unknown.
inline __attribute__((always_inline)) FastXDMValueTest::Answer
FastXDMValueTest::compareAttributes(const Comparison &comparison, const FastXDMDocument &document,
                                    const Record *record) const
{
  if(record->kind != FastXDMDocument::KIND_ELEMENT) return ANSWER_FALSE;
  const FastXDMDocument::Attribute *attr = document.firstAttribute(record);
  if(attr == 0) return ANSWER_FALSE;
  const FastXDMDocument::Index owner = document.indexOf(record);
  for(; attr->owner == owner; ++attr) {
    if(!nameMatches(document, comparison.attributeSlot, attr->name, comparison.attribute)) continue;
    if(comparison.exists) return ANSWER_TRUE;
    if(!untyped(document, attr->type, false)) return ANSWER_UNKNOWN;
    const Answer a = compareValue(comparison, attr->value);
    if(a != ANSWER_FALSE) return a;
  }
  return ANSWER_FALSE;
}

inline __attribute__((always_inline)) FastXDMValueTest::Answer
FastXDMValueTest::compare(const Comparison &comparison, const FastXDMDocument &document, const Record *record) const
{
  // The common [@a op literal] reads the record's attributes here.
  if(comparison.elements.empty() && comparison.attribute != 0) return compareAttributes(comparison, document, record);
  return compareBelow(comparison, 0, document, record);
}

// The values below `record` from element step `step` on, in document
// order, each against the literal until one is true or unknown: the order
// in which the general comparison meets them.
FastXDMValueTest::Answer FastXDMValueTest::compareBelow(const Comparison &comparison, size_t step,
                                                        const FastXDMDocument &document, const Record *record) const
{
  if(step == comparison.elements.size()) {
    if(comparison.elementValue) {
      if(comparison.exists) return ANSWER_TRUE;
      if(!untyped(document, document.elementType(document.indexOf(record)), true)) return ANSWER_UNKNOWN;
      const XMLCh *text = fastxdmSoleText(record);
      return text == 0 ? ANSWER_UNKNOWN : compareValue(comparison, text);
    }
    if(comparison.attribute != 0) return compareAttributes(comparison, document, record);
  }
  if(record->kind != FastXDMDocument::KIND_ELEMENT && record->kind != FastXDMDocument::KIND_DOCUMENT)
    return ANSWER_FALSE;
  const Record *child = record + 1;
  if(child->level <= record->level) return ANSWER_FALSE;
  if(step == comparison.elements.size()) {
    // The text children.
    for(; child != 0; child = document.nextSibling(child)) {
      if(child->kind != FastXDMDocument::KIND_TEXT) continue;
      if(comparison.exists) return ANSWER_TRUE;
      const Answer a = compareValue(comparison, child->data.leaf.value);
      if(a != ANSWER_FALSE) return a;
    }
    return ANSWER_FALSE;
  }
  // The step's answers per name entry, read with the row in a register.
  const NodeTest *test = comparison.elements[step];
  signed char *const row = names_.data() + static_cast<size_t>(comparison.elementSlots[step]) * document.getNumNames();
  for(; child != 0; child = document.nextSibling(child)) {
    if(child->kind != FastXDMDocument::KIND_ELEMENT) continue;
    const FastXDMDocument::Index name = child->data.elem.name;
    if(__builtin_expect(row[name] < 0, 0)) learnName(row[name], document, name, test);
    if(row[name] == 0) continue;
    const Answer a = compareBelow(comparison, step + 1, document, child);
    if(a != ANSWER_FALSE) return a;
  }
  return ANSWER_FALSE;
}
