// The template part of ParsingFunction, for the files that define its
// functions.
#ifndef VINTREL_FUNCTIONS_PARSINGFUNCTIONIMPL_HPP
#define VINTREL_FUNCTIONS_PARSINGFUNCTIONIMPL_HPP

#include <memory>

#include "context/DynamicContext.hpp"
#include "events/QueryPathTreeFilter.hpp"
#include "events/SequenceBuilder.hpp"
#include "functions/FunctionSupport.hpp"
#include "functions/ParsingFunction.hpp"

// Sends the events of a caller-supplied parser into a sequence builder, through a projection
// filter when one is needed, and returns what the builder collected.
template <class Parse>
Sequence ParsingFunction::buildFromString(DynamicContext *context, Parse parse) const
{
  Item::Ptr item = FunctionSupport::firstItem(this, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  std::unique_ptr<SequenceBuilder> builder(context->createSequenceBuilder());
  std::unique_ptr<QueryPathTreeFilter> filter;
  EventHandler *handler = builder.get();
  if(queryPathTree_ != 0) {
    // The filter only borrows the builder; being declared after it, it is destroyed first.
    filter.reset(new QueryPathTreeFilter(queryPathTree_, handler));
    handler = filter.get();
  }
  parse(item->asString(context), handler);
  // Sent to the head of the chain, so that a filter sees the end before the builder does, and sent
  // before the sequence is taken.
  handler->endEvent();
  return builder->getSequence();
}

#endif
