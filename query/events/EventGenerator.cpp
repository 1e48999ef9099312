// Generator chains and GenerateEventsResult.

#include "events/EventGenerator.hpp"

#include <memory>

#include "ast/ASTNode.hpp"
#include "context/DynamicContext.hpp"
#include "events/QueryPathTreeFilter.hpp"
#include "events/SequenceBuilder.hpp"
#include "runtime/Result.hpp"

void EventGenerator::generateAndTailCall(const Ptr &generator, EventHandler *events, DynamicContext *context)
{
  // Each step replaces the local pointer, which releases the generator that
  // has just run once nothing else holds it.
  Ptr current(generator);
  while(current.notNull())
    current = current->generateEvents(events, context);
}

void ASTNode::generateAndTailCall(EventHandler *events, DynamicContext *context,
                                  bool preserveNS, bool preserveType) const
{
  EventGenerator::generateAndTailCall(generateEvents(events, context, preserveNS, preserveType),
                                      events, context);
}

ASTNodeEventGenerator::ASTNodeEventGenerator(const ASTNode *ast, bool preserveNS, bool preserveType)
  : ast_(ast), preserveNS_(preserveNS), preserveType_(preserveType)
{
}

EventGenerator::Ptr ASTNodeEventGenerator::generateEvents(EventHandler *events, DynamicContext *context)
{
  return ast_->generateEvents(events, context, preserveNS_, preserveType_);
}

GenerateEventsResult::GenerateEventsResult(const ASTNode *ast, const QueryPathNode *projection)
  : ResultImpl(ast), ast_(ast), projection_(projection)
{
}

Result GenerateEventsResult::build(const ASTNode *ast, const QueryPathNode *projection, DynamicContext *context)
{
  // The builder (and the filter) are locals, so they die whether the
  // expression succeeds or throws.
  std::unique_ptr<SequenceBuilder> builder(context->createSequenceBuilder());
  if(context->getProjection() && projection != 0) {
    QueryPathTreeFilter filter(projection, builder.get());
    ast->generateAndTailCall(&filter, context, true, true);
    filter.endEvent();
  }
  else {
    ast->generateAndTailCall(builder.get(), context, true, true);
    builder->endEvent();
  }
  return builder->getResult();
}

Item::Ptr GenerateEventsResult::nextOrTail(Result &tail, DynamicContext *context)
{
  // On a throw the tail is left as it was.
  Result built(build(ast_, projection_, context));

  // Assigning the tail deletes this result: no member may be touched after.
  tail = built;
  return 0;
}
