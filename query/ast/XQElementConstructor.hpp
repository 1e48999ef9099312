// XQElementConstructor: an element from a name, direct attributes and
// content. Static resolution turns the namespace declaration attributes of
// a direct constructor into the element's namespace scope, checks them and
// the distinctness of the direct attributes' names, and wraps name and
// content. At run time ElemConstructFilter keeps attributes and namespaces
// before other content and rejects duplicates; the copy instructions use
// it too.
#ifndef VINTREL_AST_XQELEMENTCONSTRUCTOR_HPP
#define VINTREL_AST_XQELEMENTCONSTRUCTOR_HPP

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <xercesc/util/RefHashTableOf.hpp>

#include "ast/XQDOMConstructor.hpp"
#include "events/EventHandler.hpp"
#include "memory/SmallObjectPool.hpp"

class FastXDMDocument;
class VintrelNSResolverImpl;

class XQElementConstructor : public XQDOMConstructor
{
public:
  // Prefix ("" for the default namespace) to URI; the values are not owned.
  typedef xercesc::RefHashTableOf<XMLCh, xercesc::StringHasher> Namespaces;

  // Adopts all; `attrs` and `namespaces` may be null, `children` may not.
  XQElementConstructor(ASTNode *name, VectorOfASTNode *attrs, VectorOfASTNode *children,
                       XPath2MemoryManager *memMgr);
  XQElementConstructor(ASTNode *name, VectorOfASTNode *attrs, VectorOfASTNode *children, Namespaces *namespaces,
                       XPath2MemoryManager *memMgr);

  // Answers an XQNamespaceBinding over the constructor when it declared
  // namespaces.
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;

  virtual const XMLCh *getNodeType() const;
  virtual ASTNode *getName() const { return name_; }
  virtual const VectorOfASTNode *getAttributes() const { return attrs_; }
  virtual const VectorOfASTNode *getChildren() const { return children_; }
  virtual void setName(ASTNode *name)
  {
    name_ = name;
    forgetShape();
  }
  void setAttributes(VectorOfASTNode *attrs)
  {
    attrs_ = attrs;
    forgetShape();
  }
  void setChildren(VectorOfASTNode *children)
  {
    children_ = children;
    forgetShape();
  }
  // Drops what the first build learnt of the name and operands, after a
  // pass that may have replaced them.
  void forgetShape() { flat_.store(UNKNOWN_SHAPE, std::memory_order_relaxed); }
  Namespaces *getNamespaces() const { return namespaces_; }

  // The node of a flat element: a literal name, direct attributes of
  // literal names that are neither xmlns nor xml:id, no namespace
  // declarations, and content (if any) of text alone. It is built straight
  // into a new FastXDM document: the records its events would give, the
  // content's text going to the document without the filter (text cannot
  // break the filter's rules). Null for any other element, which the
  // events build.
  Item::Ptr buildFlat(DynamicContext *context) const;

  // Folded into the name by the XSLT parser; null in a finished tree.
  ASTNode *namespaceExpr;

private:
  // Raises XQDY0096 for a name in the xmlns prefix or namespace,
  // or with the xml prefix and namespace apart.
  void checkReservedName(const XMLCh *prefix, const XMLCh *uri) const;

  void resolveAttributes(StaticContext *context, bool &declared, VintrelNSResolverImpl *scope);

  ASTNode *name_;
  VectorOfASTNode *attrs_;
  VectorOfASTNode *children_;
  Namespaces *namespaces_;
  // Whether buildFlat takes the element (1) or not (0), learnt by its
  // first build: the tree is finished when the query is.
  enum { UNKNOWN_SHAPE = -1 };
  mutable std::atomic<signed char> flat_;
  bool hasFlatShape() const
  {
    signed char known = flat_.load(std::memory_order_relaxed);
    return known == UNKNOWN_SHAPE ? learnFlatShape() : known != 0;
  }
  bool learnFlatShape() const;
};

class ElemConstructFilter : public EventFilter
{
public:
  ElemConstructFilter(EventHandler *next, const LocationInfo *location, XPath2MemoryManager *mm);

  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;

  // The element's direct attributes, whose literal names differ (the
  // constructor's resolution checks them), were sent past this filter:
  // their names join the seen ones only when another attribute comes.
  void directAttributes(const VectorOfASTNode *attrs) { direct_ = attrs; }

  // The FastXDM document in which `events`, this filter or a chain of
  // them, ends (borrowed, as the filters borrow it), for content of the
  // element to be written straight into: the element's content counts as
  // begun, which is all such content's events would change in the chain
  // (in the outer filters it is nested content already). Null, with
  // nothing changed, for any other handler.
  static FastXDMDocument *contentDocument(EventHandler *events);

private:
  // (URI, local name) of an attribute, (prefix, "") of a namespace.
  typedef std::pair<std::u16string, std::u16string> Name;

  // The names met at the element's own level. Most elements have a few,
  // compared in place; the rest go to a set.
  class Seen
  {
  public:
    // Answers false when (first, second) was met before; a null first is
    // the empty string.
    bool insert(const XMLCh *first, const XMLCh *second);

    // One is made for nearly every constructed element with attributes.
    VINTREL_SMALL_OBJECT_POOLED

  private:
    static const int FEW = 4;
    Name few_[FEW];
    int numFew_ = 0;
    std::set<Name> more_;
  };

  // Raises at `site`: `early` when content came first, `twice` when
  // (first, second) was seen; at the element's own level only.
  void check(const XMLCh *first, const XMLCh *second, const ErrorSite &site, VintrelError early, VintrelError twice);

  const LocationInfo *location_;
  int level_;
  bool contentSeen_;
  // Made by the first attribute or namespace: the filter sits in the frame
  // of every nested constructor, so it keeps the names on the heap.
  std::unique_ptr<Seen> seen_;
  const VectorOfASTNode *direct_ = nullptr;
};

#endif
