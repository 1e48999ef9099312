// The sequence of the C interface.
#include "xqc/XQCSequenceImpl.hpp"

#include <algorithm>

#include "context/DynamicContext.hpp"
#include "ast/FunctionNumber.hpp"
#include "ast/FunctionString.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"
#include "items/Numeric.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"
#include "utils/UTF8Str.hpp"
#include "xqc/XQCStaticContextImpl.hpp"
#include "xqc/XQCSupport.hpp"

namespace xqc {

namespace {

// Keeps the UTF-8 copy in a buffer of the sequence, so the client frees nothing. The pointer holds
// until the same buffer is filled again or the sequence is freed. A null value becomes "".
const char *store(std::string &buffer, const XMLCh *value)
{
  buffer = value != 0 ? UTF8Str(value).str() : "";
  return buffer.c_str();
}

} // namespace

// Compares the shared pointers by identity: adding {B, C} to {A, B} gives {A, B, C}.
void addHolders(ContextHolders &to, const ContextHolders &from)
{
  for(const std::shared_ptr<DynamicContext> &context : from)
    if(std::find(to.begin(), to.end(), context) == to.end()) to.push_back(context);
}

XQCSequenceImpl::XQCSequenceImpl(const Result &result, DynamicContext *context, XQC_ErrorHandler *handler,
                                 const ContextHolders &holders)
  : result_(result), context_(context), holders_(holders), handler_(handler)
{
  // A null context happens when the caller has none to give; the accessors below pass context_ to
  // the engine without checking it.
  if(context_ == 0) context_.reset(XQCStaticContextImpl::createEngineContext(0));
  // table_ is the first member, and of() casts a table pointer straight back to the object, so it
  // has to stay first.
  table_.next = next;
  table_.item_type = item_type;
  table_.type_name = type_name;
  table_.string_value = string_value;
  table_.integer_value = integer_value;
  table_.double_value = double_value;
  table_.node_name = node_name;
  table_.get_interface = get_interface;
  table_.free = free;
}

XQCSequenceImpl::~XQCSequenceImpl()
{
  // The lazy result goes while its context still exists, and the own
  // context, which may refer to items of the others, before them.
  result_ = Result(0);
  current_ = 0;
  context_.reset();
  // Drops only this sequence's share; a context that another holder still uses lives on.
  holders_.clear();
}

ContextHolders XQCSequenceImpl::holders() const
{
  ContextHolders all(holders_);
  addHolders(all, ContextHolders(1, context_));
  return all;
}

// Evaluates before dropping the result, so an exception leaves the result in place. The current
// item is not touched and stays readable.
Sequence XQCSequenceImpl::drain()
{
  Sequence items = result_->toSequence(context_.get());
  result_ = Result(0);
  return items;
}

XQC_Error XQCSequenceImpl::next(XQC_Sequence *sequence)
{
  XQCSequenceImpl *self = of(sequence);
  return mapped(self->handler_, [&] {
    Item::Ptr item = self->result_->next(self->context_.get());
    // At the end this stores null, so the accessors answer XQC_NO_CURRENT_ITEM, as they do before
    // the first call. If evaluation throws, the assignment is skipped and the previous item stays
    // current.
    self->current_ = item;
    return item.isNull() ? XQC_END_OF_SEQUENCE : XQC_NO_ERROR;
  });
}

XQC_Error XQCSequenceImpl::item_type(const XQC_Sequence *sequence, XQC_ItemType *type)
{
  const XQCSequenceImpl *self = of(sequence);
  if(self->current_.isNull()) return XQC_NO_CURRENT_ITEM;
  return guarded([&] {
    *type = itemTypeOf(self->current_);
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCSequenceImpl::type_name(const XQC_Sequence *sequence, const char **uri, const char **name)
{
  XQCSequenceImpl *self = of(sequence);
  if(self->current_.isNull()) return XQC_NO_CURRENT_ITEM;
  // URI and name have separate buffers, since both pointers must be valid at once.
  return guarded([&] {
    *uri = store(self->typeURI_, self->current_->getTypeURI());
    *name = store(self->typeName_, self->current_->getTypeName());
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCSequenceImpl::string_value(const XQC_Sequence *sequence, const char **value)
{
  XQCSequenceImpl *self = of(sequence);
  if(self->current_.isNull()) return XQC_NO_CURRENT_ITEM;
  // Errors of the conversion become a return code only; unlike next, this does not pass handler_
  // along.
  return guarded([&] {
    *value = store(self->stringValue_, FunctionString::string(self->current_, self->context_.get()));
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCSequenceImpl::integer_value(const XQC_Sequence *sequence, int *value)
{
  const XQCSequenceImpl *self = of(sequence);
  if(self->current_.isNull()) return XQC_NO_CURRENT_ITEM;
  return guarded([&] {
    *value = FunctionNumber::number(self->current_, self->context_.get(), 0)->asInt();
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCSequenceImpl::double_value(const XQC_Sequence *sequence, double *value)
{
  const XQCSequenceImpl *self = of(sequence);
  if(self->current_.isNull()) return XQC_NO_CURRENT_ITEM;
  return guarded([&] {
    *value = FunctionNumber::number(self->current_, self->context_.get(), 0)->asDouble();
    return XQC_NO_ERROR;
  });
}

XQC_Error XQCSequenceImpl::node_name(const XQC_Sequence *sequence, const char **uri, const char **name)
{
  XQCSequenceImpl *self = of(sequence);
  if(self->current_.isNull()) return XQC_NO_CURRENT_ITEM;
  // Must come before the cast to Node below, which does no check of its own.
  if(!self->current_->isNode()) return XQC_NOT_NODE;
  return guarded([&] {
    RefCountPointer<const ATQNameOrDerived> qname =
      static_cast<const Node *>(self->current_.get())->dmNodeName(self->context_.get());
    // A document, text or comment node has no name.
    if(qname.isNull()) {
      *uri = 0;
      *name = 0;
      // Having no name counts as success with two null pointers. A name without a URI differs from
      // it: store turns the null URI into "".
      return XQC_NO_ERROR;
    }
    *uri = store(self->nodeURI_, qname->getURI());
    *name = store(self->nodeName_, qname->getName());
    return XQC_NO_ERROR;
  });
}

void *XQCSequenceImpl::get_interface(const XQC_Sequence *, const char *)
{
  return 0;
}

void XQCSequenceImpl::free(XQC_Sequence *sequence)
{
  delete of(sequence);
}

} // namespace xqc
