// UpdateFactory::applyUpdates: the conflict checks, the attribute and
// namespace checks per element, and the order of application.
#include "context/UpdateFactory.hpp"

#include <map>
#include <set>

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "context/MessageListener.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// Applies a pending update list in one go: it tests the list as a whole, then hands the updates to
// the apply methods, stage by stage. The tests come first, so a list that fails one raises its
// error before any apply method has run. The first test finds targets that two updates of the same
// group claim; the second works out, in an AttrMap, the attribute names and prefix bindings each
// touched element would end up with. Both rest on std::set refusing a second equal key, which
// leaves the earlier entry at hand for a warning.
XERCES_CPP_NAMESPACE_USE

namespace {

const XMLCh CONTEXT_WARNING[] = u"In the context of this expression";

// Points at the earlier of two clashing entries; callers run it before they raise, as nothing
// after the raise is reached. Entries read from the element itself have a null location and give
// no warning.
void warnAt(const DynamicContext *context, const LocationInfo *earlier)
{
  MessageListener *listener = context->getMessageListener();
  if(listener != 0 && earlier != 0) listener->warning(CONTEXT_WARNING, earlier);
}

struct NodeOrder {
  const DynamicContext *context;
  bool operator()(const Node::Ptr &a, const Node::Ptr &b) const { return a->uniqueLessThan(b, context); }
};

// Two updates on one node compare as equal, whatever their type, so a set in this order holds one
// update per target.
struct UpdateOrder {
  const DynamicContext *context;
  bool operator()(const PendingUpdate *a, const PendingUpdate *b) const
  {
    return a->getTarget()->uniqueLessThan(b->getTarget(), context);
  }
};

typedef std::set<const PendingUpdate *, UpdateOrder> ConflictSet;

void checkConflict(ConflictSet &set, const PendingUpdate &update, VintrelError conflict, const DynamicContext *context)
{
  std::pair<ConflictSet::iterator, bool> r = set.insert(&update);
  if(r.second) return;
  warnAt(context, *r.first);
  raiseError(conflict, VINTREL_SITE, &update);
}

struct AttrName {
  RefCountPointer<const ATQNameOrDerived> name;
  const LocationInfo *location;
  // The prefix takes no part: a:x and b:x, with both prefixes bound to one URI, are the same
  // attribute name.
  bool operator<(const AttrName &o) const
  {
    int c = XPath2Utils::compare(name->getName(), o.name->getName());
    return c != 0 ? c < 0 : XPath2Utils::compare(name->getURI(), o.name->getURI()) < 0;
  }
};

struct AttrNamespace {
  const XMLCh *prefix;
  const XMLCh *uri;
  const LocationInfo *location;
  // Ordered by prefix alone, so that a second URI for a prefix meets the first one in the set
  // instead of joining it.
  bool operator<(const AttrNamespace &o) const { return XPath2Utils::compare(prefix, o.prefix) < 0; }
};

// The attribute names and bindings an element will carry.
class AttrMapValue
{
public:
  void addAttr(const RefCountPointer<const ATQNameOrDerived> &name, const DynamicContext *context,
               const LocationInfo *location)
  {
    std::pair<std::set<AttrName>::iterator, bool> r = attrs_.insert(AttrName{name, location});
    if(r.second) return;
    warnAt(context, r.first->location);
    XMLBuffer msg(1023);
    msg.set(u"Attribute {");
    if(name->getURI() != 0) msg.append(name->getURI());
    msg.append(u"}");
    msg.append(name->getName());
    VINTREL_RAISE_TEXT(AttributeAlreadyExists, msg.getRawBuffer(), location);
  }

  // A target without a name (not an attribute) holds no attribute name.
  void removeAttr(const RefCountPointer<const ATQNameOrDerived> &name)
  {
    if(name.notNull()) attrs_.erase(AttrName{name, 0});
  }

  void addNamespace(const RefCountPointer<const ATQNameOrDerived> &name, const DynamicContext *context,
                    const LocationInfo *location)
  {
    addBinding(name->getPrefix(), name->getURI(), context, location);
  }

  void addBinding(const XMLCh *prefix, const XMLCh *uri, const DynamicContext *context, const LocationInfo *location)
  {
    std::pair<std::set<AttrNamespace>::iterator, bool> r = namespaces_.insert(AttrNamespace{prefix, uri, location});
    // A binding may be repeated: p to u twice passes, while p to u and then p to v raises the
    // error.
    if(r.second || XPath2Utils::equals(r.first->uri, uri)) return;
    warnAt(context, r.first->location);
    XMLBuffer msg(1023);
    msg.set(u"Implied namespace binding for the attribute (\"");
    if(prefix != 0) msg.append(prefix);
    msg.append(u"\" -> \"");
    if(uri != 0) msg.append(uri);
    VINTREL_RAISE_TEXT(ImpliedNamespaceConflict, msg.getRawBuffer(), location);
  }

private:
  std::set<AttrName> attrs_;
  std::set<AttrNamespace> namespaces_;
};

class AttrMap
{
public:
  explicit AttrMap(DynamicContext *context) : context_(context), map_(NodeOrder{context}) {}

  // The entry of `element`, filled from its current state on first use.
  AttrMapValue &get(const Node::Ptr &element)
  {
    std::map<Node::Ptr, AttrMapValue, NodeOrder>::iterator it = map_.find(element);
    if(it != map_.end()) return it->second;
    // The entry is in the map before it is filled; references to it stay valid as further elements
    // are added, since std::map does not move its entries.
    AttrMapValue &value = map_[element];
    Result attrs = element->dmAttributes(context_, 0);
    for(Item::Ptr a = attrs->next(context_); a.notNull(); a = attrs->next(context_))
      value.addAttr(static_cast<const Node *>(a.get())->dmNodeName(context_), context_, 0);
    Result nss = element->dmNamespaceNodes(context_, 0);
    for(Item::Ptr n = nss->next(context_); n.notNull(); n = nss->next(context_)) {
      const Node *ns = static_cast<const Node *>(n.get());
      RefCountPointer<const ATQNameOrDerived> name = ns->dmNodeName(context_);
      value.addBinding(name.isNull() ? 0 : name->getName(), ns->dmStringValue(context_), context_, 0);
    }
    return value;
  }

  // Adds the names (and the bindings their prefixes imply) of the
  // attribute nodes of `value`.
  void addAttributes(AttrMapValue &entry, const Sequence &value, const LocationInfo *location)
  {
    for(const Item::Ptr &item : value) {
      RefCountPointer<const ATQNameOrDerived> name = static_cast<const Node *>(item.get())->dmNodeName(context_);
      addName(entry, name, location);
    }
  }

  void addName(AttrMapValue &entry, const RefCountPointer<const ATQNameOrDerived> &name, const LocationInfo *location)
  {
    entry.addAttr(name, context_, location);
    // An unprefixed attribute name is in no namespace, so it implies no binding, not even of the
    // default one.
    if(name->getPrefix() != 0 && *name->getPrefix() != 0) entry.addNamespace(name, context_, location);
  }

private:
  DynamicContext *context_;
  std::map<Node::Ptr, AttrMapValue, NodeOrder> map_;
};

RefCountPointer<const ATQNameOrDerived> firstQName(const PendingUpdate &update)
{
  // The cast is unchecked: call this just for a RENAME, whose value starts with the new name as a
  // QName.
  return static_cast<const ATQNameOrDerived *>(update.getValue().first().get());
}

} // namespace

void UpdateFactory::applyUpdates(const PendingUpdateList &pul, DynamicContext *context,
                                 DocumentCache::ValidationMode valMode)
{
  valMode_ = valMode;

  {
    // One set per group, so a node may be both renamed and given a new value, but not renamed
    // twice. REPLACE_NODE and REPLACE_ATTRIBUTE share a set, as do the two kinds that replace a
    // value or content. The sets point into `pul`, which must stay unchanged meanwhile.
    ConflictSet renames(UpdateOrder{context}), replaces(UpdateOrder{context}), values(UpdateOrder{context});
    for(const PendingUpdate &u : pul) {
      switch(u.getType()) {
      case PendingUpdate::RENAME:
        checkConflict(renames, u, VintrelError::RenameConflict, context);
        break;
      case PendingUpdate::REPLACE_NODE:
      case PendingUpdate::REPLACE_ATTRIBUTE:
        checkConflict(replaces, u, VintrelError::ReplaceConflict, context);
        break;
      case PendingUpdate::REPLACE_VALUE:
      case PendingUpdate::REPLACE_ELEMENT_CONTENT:
        checkConflict(values, u, VintrelError::ReplaceValueConflict, context);
        break;
      default:
        break;
      }
    }
  }

  {
    // The names each element will carry once the whole list is applied:
    // first every name that goes away (a deleted, renamed or replaced
    // attribute), then every name that comes, so that an attribute may take
    // the name of one the same list removes. A renamed attribute that the
    // list also deletes or replaces keeps no name.
    AttrMap attrs(context);
    std::set<Node::Ptr, NodeOrder> gone(NodeOrder{context});
    for(const PendingUpdate &u : pul) {
      const Node::Ptr &target = u.getTarget();
      bool removes = u.getType() == PendingUpdate::DELETE || u.getType() == PendingUpdate::REPLACE_ATTRIBUTE;
      if(!removes && u.getType() != PendingUpdate::RENAME) continue;
      if(target->dmNodeKind() != Node::attribute_string) continue;
      Node::Ptr parent = target->dmParent(context);
      if(parent.isNull()) continue;
      // With attributes a and b on an element, deleting a and renaming b to a empties the entry
      // here; the next loop then adds a without a clash. Adding names in this same loop would make
      // the outcome hang on the order of the list.
      attrs.get(parent).removeAttr(target->dmNodeName(context));
      if(removes) gone.insert(target);
    }
    for(const PendingUpdate &u : pul) {
      if(u.getType() == PendingUpdate::INSERT_ATTRIBUTES)
        attrs.addAttributes(attrs.get(u.getTarget()), u.getValue(), &u);
      else if(u.getType() == PendingUpdate::RENAME) {
        const Node::Ptr &target = u.getTarget();
        // An element name implies a binding even without a prefix, that of the default namespace.
        // Hence addNamespace directly: addName would skip that case and also enter the name as an
        // attribute.
        if(target->dmNodeKind() == Node::element_string)
          attrs.get(target).addNamespace(firstQName(u), context, &u);
        else if(target->dmNodeKind() == Node::attribute_string) {
          Node::Ptr parent = target->dmParent(context);
          if(parent.isNull() || gone.count(target) != 0) continue;
          attrs.addName(attrs.get(parent), firstQName(u), &u);
        }
      }
    }
    // Replacements are entered last, so when one clashes with an inserted or renamed attribute,
    // the error is raised at the replacement and the warning points at the other.
    for(const PendingUpdate &u : pul) {
      if(u.getType() != PendingUpdate::REPLACE_ATTRIBUTE) continue;
      Node::Ptr parent = u.getTarget()->dmParent(context);
      if(parent.isNull()) continue;
      attrs.addAttributes(attrs.get(parent), u.getValue(), &u);
    }
  }

  checkUpdates(pul, context, valMode);

  for(const PendingUpdate &u : pul)
    if(u.getType() == PendingUpdate::PUT) applyPut(u, context);
  // Plain inserts run ahead of the positioned ones below, so that nodes put in as first or as last
  // can take the outer places.
  for(const PendingUpdate &u : pul) {
    switch(u.getType()) {
    case PendingUpdate::INSERT_INTO: applyInsertInto(u, context); break;
    case PendingUpdate::INSERT_ATTRIBUTES: applyInsertAttributes(u, context); break;
    case PendingUpdate::REPLACE_VALUE: applyReplaceValue(u, context); break;
    case PendingUpdate::RENAME: applyRename(u, context); break;
    default: break;
    }
  }
  // These need their target still in its place among its siblings, hence before the replace and
  // delete stages.
  for(const PendingUpdate &u : pul) {
    switch(u.getType()) {
    case PendingUpdate::INSERT_BEFORE: applyInsertBefore(u, context); break;
    case PendingUpdate::INSERT_AFTER: applyInsertAfter(u, context); break;
    case PendingUpdate::INSERT_INTO_AS_FIRST: applyInsertAsFirst(u, context); break;
    case PendingUpdate::INSERT_INTO_AS_LAST: applyInsertAsLast(u, context); break;
    default: break;
    }
  }
  for(const PendingUpdate &u : pul) {
    if(u.getType() == PendingUpdate::REPLACE_ATTRIBUTE) applyReplaceAttribute(u, context);
    else if(u.getType() == PendingUpdate::REPLACE_NODE) applyReplaceNode(u, context);
  }
  for(const PendingUpdate &u : pul)
    if(u.getType() == PendingUpdate::REPLACE_ELEMENT_CONTENT) applyReplaceElementContent(u, context);
  // Deletes come last, since a deleted node may still be the target that an insert in the same
  // list is placed by.
  for(const PendingUpdate &u : pul)
    if(u.getType() == PendingUpdate::DELETE) applyDelete(u, context);

  completeUpdate(context);
}
