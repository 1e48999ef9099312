// Generator chains and GenerateEventsResult (events/EventGenerator.hpp).
// Defined here, with the expressions they run, so that events/ needs nothing
// of the expression trees or of the document models.

#include "events/EventGenerator.hpp"

#include <memory>
#include <typeinfo>

#include "ast/ASTNode.hpp"
#include "ast/XQDOMConstructor.hpp"
#include "ast/XQElementConstructor.hpp"
#include "context/DynamicContext.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "context/impl/XQDynamicContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "items/Node.hpp"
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

namespace {

// Whether the sequence builder of `context` would be the FastXDM one: the
// default configuration's, in the library's own contexts (which do not
// change whose builder they make).
bool buildsFastXDM(const DynamicContext *context)
{
  const std::type_info &kind = typeid(*context);
  if(kind != typeid(XQDynamicContextImpl) && kind != typeid(XQContextImpl)) return false;
  const VintrelConfiguration *conf = context->getConfiguration();
  // Compared by the address of the type information: the library has one,
  // and another configuration then costs no comparison of the names.
  return conf != 0 && &typeid(*conf) == &typeid(FastXDMConfiguration);
}

bool isElementConstructor(const ASTNode *ast)
{
  return ast->getType() == ASTNode::DOM_CONSTRUCTOR &&
         static_cast<const XQDOMConstructor *>(ast)->getNodeType() == Node::element_string;
}

} // namespace

Item::Ptr GenerateEventsResult::buildElement(const ASTNode *ast, const QueryPathNode *projection,
                                             DynamicContext *context)
{
  if((context->getProjection() && projection != 0) || !isElementConstructor(ast) || !buildsFastXDM(context)) return 0;
  Item::Ptr flat = static_cast<const XQElementConstructor *>(ast)->buildFlat(context);
  if(flat.notNull()) return flat;
  // An element constructor sends the events of one element, balanced:
  // they go straight into the document the FastXDM builder would make for
  // it, which gives the same node without the builder between.
  FastXDMDocument::Ptr document(FastXDMDocument::create(16, 8, 2, context->getMemoryManager()));
  ast->generateAndTailCall(document.get(), context, true, true);
  document->endEvent();
  return new FastXDMNodeImpl(document, document->getNode(0));
}

Result GenerateEventsResult::build(const ASTNode *ast, const QueryPathNode *projection, DynamicContext *context)
{
  Item::Ptr element = buildElement(ast, projection, context);
  if(element.notNull()) return Result(element);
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
