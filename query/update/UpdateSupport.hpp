// What the updating expressions share: the checks wrapped around a target,
// the typing of their operands, the evaluation of a single target node and
// the check of the namespace binding an attribute implies on an element.
#ifndef VINTREL_UPDATE_UPDATESUPPORT_HPP
#define VINTREL_UPDATE_UPDATESUPPORT_HPP

#include "ast/ASTNodeImpl.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/Node.hpp"
#include "schema/SequenceType.hpp"

class ATQNameOrDerived;
class StaticContext;

namespace UpdateSupport {

// `expr` checked against `test` with `occurrence` (failing with `code`),
// located at `where`; not yet resolved.
ASTNode *treatAs(ASTNode *expr, SequenceType::ItemType::ItemTestType test, SequenceType::OccurrenceIndicator occurrence,
                 const XMLCh *code, const LocationInfo *where, StaticContext *context);

// The target of an updating expression checked to be non-empty
// (err:XUDY0027) and then one node (`code`), resolved.
ASTNode *resolveTarget(ASTNode *target, const XMLCh *code, const LocationInfo *where, StaticContext *context);

// Adds the analysis of `operand` to `src`; an updating operand is `error`.
void addOperand(StaticAnalysis &src, const ASTNode *operand, VintrelError error, const ErrorSite &site,
                const LocationInfo *where);

// The one node a resolved target yields.
Node::Ptr evaluateTarget(const ASTNode *target, DynamicContext *context);

// Whether the namespace nodes of `element` bind `prefix` (null: the default
// namespace) to a URI other than `uri` (null and empty are equal).
bool boundElsewhere(const Node::Ptr &element, const XMLCh *prefix, const XMLCh *uri, DynamicContext *context);

// Fails with `error` when `prefix` is bound on `element` to another URI
// than `uri`; the message starts with `leadIn`.
void checkBinding(const Node::Ptr &element, const XMLCh *prefix, const XMLCh *uri, const XMLCh *leadIn,
                  VintrelError error, const ErrorSite &site, const LocationInfo *where, DynamicContext *context);

// The binding an attribute named `name` implies, checked against
// `element`; a name in no namespace implies none.
void checkAttributeBinding(const ATQNameOrDerived *name, const Node::Ptr &element, const XMLCh *leadIn,
                           const ErrorSite &site, const LocationInfo *where, DynamicContext *context);
// The same for the name of the attribute node `attribute`.
void checkAttributeBinding(const Node::Ptr &attribute, const Node::Ptr &element, const XMLCh *leadIn,
                           const ErrorSite &site, const LocationInfo *where, DynamicContext *context);

} // namespace UpdateSupport

#endif
