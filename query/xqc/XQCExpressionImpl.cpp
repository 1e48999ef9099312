// The prepared expression and the dynamic context of the C interface.
#include "xqc/XQCExpressionImpl.hpp"

#include <memory>

#include <xercesc/util/PlatformUtils.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/XQQuery.hpp"
#include "items/ContextUtils.hpp"
#include "utils/XStr.hpp"
#include "xqc/XQCSequenceImpl.hpp"
#include "xqc/XQCSupport.hpp"

#include "m_apm.h"

// Exposes a compiled query and its settings to C callers through tables of function pointers; the
// static functions that need the object behind a table recover it with of. A client creates a
// context, sets variables, context item, timezone and error handler on it, then passes it to
// execute, which copies the settings into a fresh engine context and returns a sequence. Items can
// live in the contexts that produced them, so bindings, the context item and returned sequences
// carry holders that keep those contexts alive, and items are dropped before their holders.
XERCES_CPP_NAMESPACE_USE

namespace xqc {

namespace {

// A null string becomes an empty one, so a null URI and "" name the same variable.
inline std::string text(const char *s) { return s != 0 ? std::string(s) : std::string(); }

// Fourteen hours either way.
const int MAX_TIMEZONE_MINUTES = 840;

} // namespace

// Takes ownership of the query, which the destructor deletes.
XQCExpressionImpl::XQCExpressionImpl(XQQuery *query) : query_(query)
{
  table_.create_context = create_context;
  table_.execute = execute;
  table_.get_interface = get_interface;
  table_.free = free;
}

XQCExpressionImpl::~XQCExpressionImpl()
{
  delete query_;
}

// The new context keeps no link to the expression; the client ends its life through the table's
// free.
XQC_Error XQCExpressionImpl::create_context(const XQC_Expression *, XQC_DynamicContext **context)
{
  return guarded([&] {
    *context = (new XQCDynamicContextImpl)->table();
    return XQC_NO_ERROR;
  });
}

// A null context is allowed: the query then runs without client settings and with no error
// handler.
XQC_Error XQCExpressionImpl::execute(const XQC_Expression *expression, const XQC_DynamicContext *context,
                                     XQC_Sequence **sequence)
{
  XQC_ErrorHandler *handler = 0;
  if(context != 0) context->get_error_handler(context, &handler);
  const XQQuery *query = of(expression)->query_;
  return mapped(handler, [&] {
    // The unique_ptr deletes the engine context if applying the settings, running the query or
    // building the sequence throws.
    std::unique_ptr<DynamicContext> engine(query->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
    if(context != 0) XQCDynamicContextImpl::of(context)->applyDynamicContext(engine.get());
    Result result = query->execute(engine.get());
    // The result may contain items from bound variables or the context item, so the sequence gets
    // its own copy of their holders and does not depend on the client's context for them.
    ContextHolders holders;
    if(context != 0) holders = XQCDynamicContextImpl::of(context)->holders();
    *sequence = (new XQCSequenceImpl(result, engine.get(), handler, holders))->table();
    // Ownership is given up only once the sequence exists; releasing earlier would leak the engine
    // context on an exception.
    engine.release();
    return XQC_NO_ERROR;
  });
}

void *XQCExpressionImpl::get_interface(const XQC_Expression *, const char *)
{
  return 0;
}

void XQCExpressionImpl::free(XQC_Expression *expression)
{
  delete of(expression);
}

// The timezone is kept in minutes, so an initial offset of 3600 seconds is stored as 60.
XQCDynamicContextImpl::XQCDynamicContextImpl()
  : variables_(0), timezone_(ContextUtils::getTimezone() / 60), errorHandler_(0)
{
  table_.set_variable = set_variable;
  table_.get_variable = get_variable;
  table_.set_context_item = set_context_item;
  table_.get_context_item = get_context_item;
  table_.set_implicit_timezone = set_implicit_timezone;
  table_.get_implicit_timezone = get_implicit_timezone;
  table_.set_error_handler = set_error_handler;
  table_.get_error_handler = get_error_handler;
  table_.get_interface = get_interface;
  table_.free = free;
}

XQCDynamicContextImpl::~XQCDynamicContextImpl()
{
  while(variables_ != 0) {
    // The next pointer is read first because release deletes the binding.
    VariableBinding *next = variables_->next;
    release(variables_);
    variables_ = next;
  }
  // The item goes before the contexts it may live in.
  contextItem_ = 0;
  contextItemHolders_.clear();
}

void XQCDynamicContextImpl::release(VariableBinding *binding)
{
  // The items live in the value's contexts: they go first.
  XQC_Sequence *value = binding->value;
  // The value pointer was copied out beforehand, since the binding is gone by the time the value
  // is freed.
  binding->items.clear();
  delete binding;
  value->free(value);
}

// Gathers the holders of the context item and of every bound variable.
ContextHolders XQCDynamicContextImpl::holders() const
{
  ContextHolders all(contextItemHolders_);
  for(const VariableBinding *b = variables_; b != 0; b = b->next) addHolders(all, b->holders);
  return all;
}

void XQCDynamicContextImpl::applyDynamicContext(DynamicContext *context) const
{
  for(const VariableBinding *b = variables_; b != 0; b = b->next) {
    // Names are pooled in the engine context's memory manager, so they do not depend on the
    // binding's strings, which a later set_variable may delete.
    XPath2MemoryManager *mm = context->getMemoryManager();
    const XMLCh *name = mm->getPooledString(b->name.c_str());
    if(b->uri.empty()) context->setExternalVariable(name, b->items);
    else context->setExternalVariable(mm->getPooledString(b->uri.c_str()), name, b->items);
  }
  if(contextItem_.notNull()) {
    context->setContextItem(contextItem_);
    // A single item is the whole focus, hence position 1 of size 1; without an item all three stay
    // untouched.
    context->setContextPosition(1);
    context->setContextSize(1);
  }
  // Converts minutes back to seconds: 840 becomes 50400, a duration of fourteen hours. This is set
  // on every execution, even if the client chose no timezone.
  context->setImplicitTimezone(context->getItemFactory()->createDayTimeDuration(MAPM(timezone_ * 60), context));
}

// A stored value belongs to the binding, which frees it on replacement, removal or destruction of
// the context, so the client must not free it as well.
XQC_Error XQCDynamicContextImpl::set_variable(XQC_DynamicContext *context, const char *uri, const char *name,
                                              XQC_Sequence *value)
{
  XQCDynamicContextImpl *self = of(context);
  return guarded([&] {
    const std::string u = text(uri), n = text(name);
    // The link addresses the pointer that leads to the current binding, so unlinking needs no
    // special case for the head. With A, B, C and a match on B, it is A's next field, and
    // assigning B's next to it leaves A, C.
    VariableBinding **link = &self->variables_;
    while(*link != 0 && ((*link)->uri != u || (*link)->name != n)) link = &(*link)->next;
    VariableBinding *found = *link;
    // A null value removes the variable; removing one that was never set also succeeds.
    if(value == 0) {
      if(found != 0) {
        *link = found->next;
        release(found);
      }
      return XQC_NO_ERROR;
    }
    XQCSequenceImpl *impl = XQCSequenceImpl::of(value);
    Sequence items = impl->drain();
    if(found != 0) {
      // The old items live in the old value's contexts: they go first.
      XQC_Sequence *old = found->value;
      found->items = Sequence(items, XMLPlatformUtils::fgMemoryManager);
      found->value = value;
      found->holders = impl->holders();
      old->free(old);
    }
    else {
      // No binding matched, so the new one goes to the front of the list with the old head as its
      // next.
      self->variables_ = new VariableBinding{u, n, value, Sequence(items, XMLPlatformUtils::fgMemoryManager),
                                             self->variables_, impl->holders()};
    }
    return XQC_NO_ERROR;
  });
}

// Hands out a new sequence over the bound items, separate from the stored value, with holders of
// its own. An unbound name yields a null sequence and still reports no error.
XQC_Error XQCDynamicContextImpl::get_variable(const XQC_DynamicContext *context, const char *uri, const char *name,
                                              XQC_Sequence **value)
{
  const XQCDynamicContextImpl *self = of(context);
  return guarded([&] {
    const std::string u = text(uri), n = text(name);
    *value = 0;
    for(const VariableBinding *b = self->variables_; b != 0; b = b->next) {
      if(b->uri == u && b->name == n) {
        *value = (new XQCSequenceImpl(Result(b->items), 0, 0, b->holders))->table();
        break;
      }
    }
    return XQC_NO_ERROR;
  });
}

// Unlike set_variable, this leaves the sequence with the client and takes only its current item;
// null clears the item.
XQC_Error XQCDynamicContextImpl::set_context_item(XQC_DynamicContext *context, XQC_Sequence *value)
{
  XQCDynamicContextImpl *self = of(context);
  return guarded([&] {
    if(value == 0) {
      self->contextItem_ = 0;
      self->contextItemHolders_.clear();
      return XQC_NO_ERROR;
    }
    XQC_ItemType type;
    // The call serves to detect a missing current item; the type itself is unused. Returning here
    // leaves the previous context item in place.
    if(value->item_type(value, &type) == XQC_NO_CURRENT_ITEM) return XQC_NO_CURRENT_ITEM;
    // The item is shared and outlives the client's sequence, and so do
    // its contexts; the old item goes before the old contexts.
    ContextHolders holders = XQCSequenceImpl::of(value)->holders();
    self->contextItem_ = XQCSequenceImpl::of(value)->current();
    // After the swap the local variable has the old holders, which go at the end of the scope,
    // when the old item has already been replaced.
    self->contextItemHolders_.swap(holders);
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCDynamicContextImpl::get_context_item(const XQC_DynamicContext *context, XQC_Sequence **value)
{
  const XQCDynamicContextImpl *self = of(context);
  return guarded([&] {
    *value = self->contextItem_.isNull()
               ? 0
               : (new XQCSequenceImpl(Result(self->contextItem_), 0, 0, self->contextItemHolders_))->table();
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCDynamicContextImpl::set_implicit_timezone(XQC_DynamicContext *context, int timezone)
{
  // Both limits are accepted: 840 and -840 pass, while 841 is refused and the stored value stays
  // as it was.
  if(timezone > MAX_TIMEZONE_MINUTES || timezone < -MAX_TIMEZONE_MINUTES) return XQC_INTERNAL_ERROR;
  of(context)->timezone_ = timezone;
  return XQC_NO_ERROR;
}

XQC_Error XQCDynamicContextImpl::get_implicit_timezone(const XQC_DynamicContext *context, int *timezone)
{
  *timezone = of(context)->timezone_;
  return XQC_NO_ERROR;
}

XQC_Error XQCDynamicContextImpl::set_error_handler(XQC_DynamicContext *context, XQC_ErrorHandler *handler)
{
  // Only the pointer is stored and it is never freed here; execute also passes it to the result
  // sequence, so the handler must outlive both. Null removes it.
  of(context)->errorHandler_ = handler;
  return XQC_NO_ERROR;
}

XQC_Error XQCDynamicContextImpl::get_error_handler(const XQC_DynamicContext *context, XQC_ErrorHandler **handler)
{
  *handler = of(context)->errorHandler_;
  return XQC_NO_ERROR;
}

void *XQCDynamicContextImpl::get_interface(const XQC_DynamicContext *, const char *)
{
  return 0;
}

void XQCDynamicContextImpl::free(XQC_DynamicContext *context)
{
  // The destructor also frees the values of all variables still bound.
  delete of(context);
}

} // namespace xqc
