// Helpers of the built-in function classes.
#include "functions/FunctionSupport.hpp"

#include "context/CollationImpl.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/FunctionString.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "exceptions/ErrorTable.hpp"

namespace FunctionSupport {

// Evaluates arguments, selects collations and wraps results for the function classes. The string
// readers build on this function, which pulls one item from the argument's lazy result and leaves
// the rest unread; the collation helpers build on the string readers. Argument numbers count from
// 1, and an empty argument shows up here as a null item, which the string readers turn into a
// zero-length string.
Item::Ptr firstItem(const XQFunction *func, size_t number, DynamicContext *context)
{
  Result result = func->getParamNumber(number, context);
  return result->next(context);
}

const XMLCh *stringArg(const XQFunction *func, size_t number, DynamicContext *context)
{
  Item::Ptr item = firstItem(func, number, context);
  return item.isNull() ? u"" : item->asString(context);
}

ATStringOrDerived::Ptr stringItemArg(const XQFunction *func, size_t number, DynamicContext *context)
{
  Item::Ptr item = firstItem(func, number, context);
  if(item.isNull()) return context->getItemFactory()->createString(u"", context);
  // Unchecked cast: the function's declared signature must make this argument a string.
  return ATStringOrDerived::Ptr(static_cast<const ATStringOrDerived *>(item.get()));
}

Collation *collationArg(const XQFunction *func, size_t number, DynamicContext *context, const ErrorSite &site,
                        VintrelError invalid)
{
  const XMLCh *uri = stringArg(func, number, context);
  // The URI item is made for its validation alone and dropped; the lookup below uses the plain
  // string.
  try {
    context->getItemFactory()->createAnyURI(uri, context);
  }
  catch(XPath2ErrorException &) {
    raiseError(invalid, site, func);
  }
  return context->getCollation(uri, func);
}

Collation *checkedCollationArg(const XQFunction *func, size_t number, DynamicContext *context,
                               const ErrorSite &site)
{
  const XMLCh *uri = stringArg(func, number, context);
  // Narrower than in collationArg: exceptions of other types pass through unchanged instead of
  // becoming a collation error.
  try {
    context->getItemFactory()->createAnyURI(uri, context);
  }
  catch(InvalidLexicalSpaceException &) {
    raiseError(VintrelError::InvalidCollationURI, site, func);
  }
  return context->getCollation(uri, func);
}

Collation *optionalCollationArg(const XQFunction *func, DynamicContext *context, const ErrorSite &site)
{
  // Argument 3 is fixed as the collation's place, so this suits functions with two operands before
  // it.
  if(func->getNumArgs() > 2) return collationArg(func, 3, context, site, VintrelError::InvalidCollationURI);
  return context->getDefaultCollation(func);
}

Collation *codepointCollation(const XQFunction *func, DynamicContext *context)
{
  return context->getCollation(CodepointCollation::getCodepointCollationName(), func);
}

void defaultToContextString(XQFunction *func, StaticContext *context)
{
  // Calls that have an argument are left as they are.
  if(func->getNumArgs() != 0) return;
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNode *ofContextItem = new(mm) FunctionString(VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm);
  // Errors in the added call are then located at the call the user wrote.
  ofContextItem->setLocationInfo(func);
  func->getArguments().push_back(ofContextItem);
}

Sequence stringResult(const XMLCh *value, DynamicContext *context)
{
  return Sequence(context->getItemFactory()->createString(value, context), context->getMemoryManager());
}

Sequence booleanResult(bool value, DynamicContext *context)
{
  return Sequence(context->getItemFactory()->createBoolean(value, context), context->getMemoryManager());
}

}
