// A small in-memory document model for the path tests: nodes with a kind,
// a label, a parent, children and attributes, numbered in document order
// within their document. Each axis is a lazy result over the nodes it
// visits, filtered by the node test, so that the tests can count what a
// path reads.
#ifndef TESTS_QUERY_AST_PATHTESTMODEL_HPP
#define TESTS_QUERY_AST_PATHTESTMODEL_HPP

#include <string>
#include <vector>

#include "ast/XQStep.hpp"
#include "axis/NodeTest.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"

namespace asttest {

class TreeNode : public Node
{
public:
  typedef RefCountPointer<const TreeNode> Ptr;

  TreeNode(const XMLCh *kind, const std::u16string &name, int doc) : kind_(kind), name_(name), doc_(doc) {}

  // Appends a child (or, for an attribute, an attribute) and answers it.
  TreeNode *add(const XMLCh *kind, const std::u16string &name)
  {
    TreeNode *n = new TreeNode(kind, name, doc_);
    n->parent_ = this;
    (kind == attribute_string ? attributes_ : children_).push_back(n);
    return n;
  }
  TreeNode *element(const std::u16string &name) { return add(element_string, name); }
  TreeNode *attribute(const std::u16string &name) { return add(attribute_string, name); }

  // Numbers the subtree in document order (attributes after their element).
  int number(int next = 0)
  {
    order_ = next++;
    for(auto &a : attributes_) const_cast<TreeNode *>(static_cast<const TreeNode *>(a.get()))->order_ = next++;
    for(auto &c : children_) next = const_cast<TreeNode *>(static_cast<const TreeNode *>(c.get()))->number(next);
    return next;
  }

  // How many nodes the axes of this document have handed out.
  static inline long visited = 0;

  const XMLCh *asString(const DynamicContext *) const override { return name_.c_str(); }
  const XMLCh *getTypeURI() const override { return 0; }
  const XMLCh *getTypeName() const override { return u"untyped"; }
  void generateEvents(EventHandler *, const DynamicContext *, bool, bool) const override {}
  void *getInterface(const XMLCh *) const override { return 0; }
  void typeToBuffer(DynamicContext *, xercesc::XMLBuffer &) const override {}
  bool hasInstanceOfType(const XMLCh *, const XMLCh *, const DynamicContext *) const override { return false; }
  Sequence dmBaseURI(const DynamicContext *) const override { return Sequence(); }
  const XMLCh *dmNodeKind() const override { return kind_; }
  RefCountPointer<const ATQNameOrDerived> dmNodeName(const DynamicContext *context) const override
  {
    if(kind_ != element_string && kind_ != attribute_string) return 0;
    return context->getItemFactory()->createQName(0, 0, name_.c_str(), context);
  }
  const XMLCh *dmStringValue(const DynamicContext *) const override { return name_.c_str(); }
  Sequence dmTypedValue(DynamicContext *) const override { return Sequence(); }
  Sequence dmDocumentURI(const DynamicContext *) const override { return Sequence(); }
  RefCountPointer<const ATQNameOrDerived> dmTypeName(const DynamicContext *) const override { return 0; }
  RefCountPointer<const ATBooleanOrDerived> dmNilled(const DynamicContext *) const override { return 0; }
  bool lessThan(const Node::Ptr &other, const DynamicContext *) const override
  {
    const TreeNode *o = static_cast<const TreeNode *>(other.get());
    return doc_ != o->doc_ ? doc_ < o->doc_ : order_ < o->order_;
  }
  bool equals(const Node::Ptr &other) const override { return other.get() == this; }
  bool uniqueLessThan(const Node::Ptr &other, const DynamicContext *c) const override { return lessThan(other, c); }
  Node::Ptr root(const DynamicContext *) const override
  {
    const TreeNode *n = this;
    while(n->parent_ != 0) n = n->parent_;
    return n;
  }
  Node::Ptr dmParent(const DynamicContext *) const override { return parent_; }
  Result dmAttributes(const DynamicContext *, const LocationInfo *) const override { return 0; }
  Result dmNamespaceNodes(const DynamicContext *, const LocationInfo *) const override { return 0; }
  Result dmChildren(const DynamicContext *, const LocationInfo *) const override { return 0; }
  Result getAxisResult(XQStep::Axis axis, const NodeTest *test, const DynamicContext *,
                       const LocationInfo *info) const override
  {
    Result r(new AxisResult(info, collect(axis)));
    return test == 0 ? r : test->filterResult(r, info);
  }
  RefCountPointer<const ATBooleanOrDerived> dmIsId(const DynamicContext *) const override { return 0; }
  RefCountPointer<const ATBooleanOrDerived> dmIsIdRefs(const DynamicContext *) const override { return 0; }

private:
  typedef std::vector<Node::Ptr> Nodes;

  class AxisResult : public ResultImpl
  {
  public:
    AxisResult(const LocationInfo *info, const Nodes &nodes) : ResultImpl(info), nodes_(nodes) {}
    Item::Ptr next(DynamicContext *) override
    {
      if(i_ == nodes_.size()) return 0;
      ++visited;
      return nodes_[i_++];
    }

  private:
    Nodes nodes_;
    size_t i_ = 0;
  };

  void descendants(Nodes &out) const
  {
    for(auto &c : children_) {
      out.push_back(c);
      static_cast<const TreeNode *>(c.get())->descendants(out);
    }
  }

  Nodes siblings(bool following) const
  {
    Nodes out;
    if(parent_ == 0 || kind_ == attribute_string) return out;
    const Nodes &all = parent_->children_;
    size_t me = 0;
    while(all[me].get() != this) ++me;
    if(following)
      out.assign(all.begin() + me + 1, all.end());
    else
      for(size_t i = me; i-- > 0;) out.push_back(all[i]);
    return out;
  }

  Nodes collect(XQStep::Axis axis) const
  {
    Nodes out;
    switch(axis) {
    case XQStep::SELF: out.push_back(this); break;
    case XQStep::CHILD: out = children_; break;
    case XQStep::ATTRIBUTE: out = attributes_; break;
    case XQStep::DESCENDANT_OR_SELF: out.push_back(this); // fall through
    case XQStep::DESCENDANT: descendants(out); break;
    case XQStep::PARENT:
      if(parent_ != 0) out.push_back(parent_);
      break;
    case XQStep::ANCESTOR_OR_SELF: out.push_back(this); // fall through
    case XQStep::ANCESTOR:
      for(const TreeNode *p = parent_; p != 0; p = p->parent_) out.push_back(p);
      break;
    case XQStep::FOLLOWING_SIBLING: out = siblings(true); break;
    case XQStep::PRECEDING_SIBLING: out = siblings(false); break;
    default: break;
    }
    return out;
  }

  const XMLCh *kind_;
  std::u16string name_;
  int doc_;
  int order_ = 0;
  const TreeNode *parent_ = 0;
  Nodes children_;
  Nodes attributes_;
};

} // namespace asttest

#endif
