// FunctionDeepEqual: fn:deep-equal.
#include "functions/FunctionDeepEqual.hpp"

#include <xercesc/util/XMLString.hpp>

#include "schema/StaticType.hpp"
#include "context/Collation.hpp"
#include "context/CollationImpl.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Numeric.hpp"
#include "ast/Equals.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Decides whether two sequences are deeply equal by two functions that call each other.
// createSequence evaluates the arguments and settles on a collation, then deep_equal walks the
// sequences in step and sends pairs of nodes to node_deep_equal. That function calls deep_equal
// again for typed values and child lists, so the recursion goes as deep as the trees do. Atomic
// pairs end in atomicEqual, where a failed comparison counts as a difference and not as an error.
const XMLCh FunctionDeepEqual::name[] = u"deep-equal";
const unsigned int FunctionDeepEqual::minArgs = 2;
const unsigned int FunctionDeepEqual::maxArgs = 3;

FunctionDeepEqual::FunctionDeepEqual(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "item()*,item()*,string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
}

Sequence FunctionDeepEqual::createSequence(DynamicContext *context, int) const
{
  // Both arguments are evaluated in full, because deep_equal compares the lengths before it looks
  // at an item.
  Sequence first = getParamNumber(1, context)->toSequence(context);
  Sequence second = getParamNumber(2, context)->toSequence(context);
  Collation *collation;
  if(getNumArgs() > 2) {
    collation = checkedCollationArg(this, 3, context, VINTREL_SITE);
    if(collation == 0)
      VINTREL_RAISE(CollationUnavailable, this);
  }
  else {
    // Only a missing third argument leads here. A named collation that cannot be found raises an
    // error above instead of falling back to the codepoint collation.
    collation = context->getDefaultCollation(this);
    if(collation == 0) collation = codepointCollation(this, context);
  }
  return booleanResult(deep_equal(first, second, collation, context, this), context);
}

namespace {

// The item must already be known to be atomic, since the cast is unchecked; deep_equal tests this
// first. Untyped "1" is compared as the string "1", even when the other side is a number.
AnyAtomicType::Ptr untypedAsString(const Item::Ptr &item, DynamicContext *context)
{
  AnyAtomicType::Ptr value = static_cast<const AnyAtomicType *>(item.get());
  if(value->getPrimitiveTypeIndex() != AnyAtomicType::UNTYPED_ATOMIC) return value;
  return value->castAs(AnyAtomicType::STRING, 0, 0, context);
}

// Both values must pass isNumericValue before either is cast to Numeric, so the order of the tests
// matters. The numeric types may differ: a float NaN matches a double NaN.
bool bothNaN(const Item::Ptr &a, const Item::Ptr &b)
{
  const AnyAtomicType *x = static_cast<const AnyAtomicType *>(a.get());
  const AnyAtomicType *y = static_cast<const AnyAtomicType *>(b.get());
  return x->isNumericValue() && y->isNumericValue() && static_cast<const Numeric *>(x)->isNaN() &&
         static_cast<const Numeric *>(y)->isNaN();
}

bool atomicEqual(const Item::Ptr &a, const Item::Ptr &b, Collation *collation, DynamicContext *context,
                 const LocationInfo *location)
{
  // This has to come before Equals, since NaN is not equal to itself under the ordinary numeric
  // comparison.
  if(bothNaN(a, b)) return true;
  try {
    return Equals::equals(untypedAsString(a, context), untypedAsString(b, context), collation, context, location);
  }
  // Values that cannot be compared are not equal.
  catch(XPath2ErrorException &) {
    return false;
  }
  catch(IllegalArgumentException &) {
    return false;
  }
}

bool sameKind(const XMLCh *a, const XMLCh *b)
{
  return xercesc::XMLString::equals(a, b);
}

// The element and text children of `node`, in order; `hasElement` tells
// whether an element was among them.
Sequence contentChildren(const Node::Ptr &node, DynamicContext *context, const LocationInfo *location,
                         bool &hasElement)
{
  Sequence children(context->getMemoryManager());
  Result all = node->dmChildren(context, location);
  // Set here so that callers may pass an uninitialised flag, as node_deep_equal does.
  hasElement = false;
  for(Item::Ptr child; (child = all->next(context)).notNull();) {
    const XMLCh *kind = static_cast<const Node *>(child.get())->dmNodeKind();
    // Comments and processing instructions are dropped, so they make no difference between two
    // elements.
    if(sameKind(kind, Node::element_string))
      hasElement = true;
    else if(!sameKind(kind, Node::text_string))
      continue;
    children.addItem(child);
  }
  return children;
}

}

bool FunctionDeepEqual::deep_equal(Sequence first, Sequence second, Collation *collation, DynamicContext *context,
                                   const LocationInfo *location)
{
  if(first.getLength() != second.getLength()) return false;
  // Only the first iterator is tested against its end, which relies on the length check above. Two
  // empty sequences skip the loop and are equal.
  for(Sequence::const_iterator a = first.begin(), b = second.begin(); a != first.end(); ++a, ++b) {
    if((*a)->isNode() && (*b)->isNode()) {
      if(!node_deep_equal(static_cast<const Node *>(a->get()), static_cast<const Node *>(b->get()), collation,
                          context, location))
        return false;
      continue;
    }
    // A node paired with an atomic value ends here, as does an item that is neither.
    if(!(*a)->isAtomicValue() || !(*b)->isAtomicValue()) return false;
    if(!atomicEqual(*a, *b, collation, context, location)) return false;
  }
  return true;
}

bool FunctionDeepEqual::node_deep_equal(const Node::Ptr &first, const Node::Ptr &second, Collation *collation,
                                        DynamicContext *context, const LocationInfo *location)
{
  const XMLCh *kind = first->dmNodeKind();
  if(!sameKind(kind, second->dmNodeKind())) return false;

  ATQNameOrDerived::Ptr name1 = first->dmNodeName(context), name2 = second->dmNodeName(context);
  // Nodes without a name pass when both lack one; a name on one side only is a difference.
  if(name1.isNull() != name2.isNull()) return false;
  if(name1.notNull() && !name1->equals(name2, context)) return false;

  if(sameKind(kind, Node::text_string) || sameKind(kind, Node::comment_string) ||
     sameKind(kind, Node::processing_instruction_string) || sameKind(kind, Node::namespace_string))
    return context->getDefaultCollation(location)->compare(first->dmStringValue(context),
                                                           second->dmStringValue(context)) == 0;
  // The typed value is a sequence, so a list-valued attribute is compared item by item.
  if(sameKind(kind, Node::attribute_string))
    return deep_equal(first->dmTypedValue(context), second->dmTypedValue(context), collation, context, location);

  Sequence attrs1 = first->dmAttributes(context, location)->toSequence(context);
  Sequence attrs2 = second->dmAttributes(context, location)->toSequence(context);
  if(attrs1.getLength() != attrs2.getLength()) return false;
  // The search runs one way only. That is enough because the counts are equal and attribute names
  // are unique within an element, so no two attributes can claim the same match. For example,
  // a="1" b="2" matches b="2" a="1".
  for(Sequence::const_iterator a = attrs1.begin(); a != attrs1.end(); ++a) {
    bool found = false;
    for(Sequence::const_iterator b = attrs2.begin(); !found && b != attrs2.end(); ++b)
      found = node_deep_equal(static_cast<const Node *>(a->get()), static_cast<const Node *>(b->get()), collation,
                              context, location);
    if(!found) return false;
  }

  bool elements1, elements2;
  Sequence children1 = contentChildren(first, context, location, elements1);
  Sequence children2 = contentChildren(second, context, location, elements2);
  // One element child on either side is enough to compare the child lists. Otherwise the typed
  // values decide, so content typed as the integers 1 and 01 is equal although its text differs.
  if(elements1 || elements2) return deep_equal(children1, children2, collation, context, location);
  return deep_equal(first->dmTypedValue(context), second->dmTypedValue(context), collation, context, location);
}
