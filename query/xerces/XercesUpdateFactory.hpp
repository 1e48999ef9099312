// XercesUpdateFactory: applies pending updates to Xerces-C DOM documents.
// While a list is applied it collects the nodes to delete, the roots of
// the trees whose type annotations the changes invalidated, and the
// documents to write back; completeUpdate deletes, merges the text nodes
// the changes left side by side, revalidates the recorded trees through the
// schema validator filter and hands each document to the context's
// putDocument. A factory serves one list.
#ifndef VINTREL_XERCES_XERCESUPDATEFACTORY_HPP
#define VINTREL_XERCES_XERCESUPDATEFACTORY_HPP

#include <map>
#include <set>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "exceptions/LocationInfo.hpp"
#include "context/UpdateFactory.hpp"

struct ErrorSite;
enum class VintrelError;

class XercesUpdateFactory : public UpdateFactory
{
public:
  struct PutItem {
    const XMLCh *uri;
    Node::Ptr node;
    LocationInfo location;
    DynamicContext *context;
    bool operator<(const PutItem &other) const;
  };

  void applyPut(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertInto(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAttributes(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceValue(const PendingUpdate &update, DynamicContext *context) override;
  void applyRename(const PendingUpdate &update, DynamicContext *context) override;
  void applyDelete(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertBefore(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAfter(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAsFirst(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAsLast(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceNode(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceAttribute(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceElementContent(const PendingUpdate &update, DynamicContext *context) override;
  void completeUpdate(DynamicContext *context) override;

protected:
  void addToPutSet(const Node::Ptr &node, const LocationInfo *location, DynamicContext *context);
  void removeType(xercesc::DOMNode *node);
  static void setTypes(xercesc::DOMNode *copy, const xercesc::DOMNode *source);
  virtual void completeDeletions(DynamicContext *context);
  virtual void completeRevalidation(DynamicContext *context);

private:
  // Inserts copies of the update's nodes into `parent` before `before`
  // (null: at the end); returns whether an element or text was among them.
  // Under copy-namespaces no-inherit the copied elements do not inherit the
  // bindings of their new parent.
  bool insertCopies(const PendingUpdate &update, xercesc::DOMNode *parent, xercesc::DOMNode *before,
                    xercesc::DOMElement *receiver, DynamicContext *context);
  void addAttributes(const PendingUpdate &update, xercesc::DOMElement *element);
  // Raises `error`, its message `before` the quoted `uri`, at `site`.
  [[noreturn]] void conflict(const PutItem &existing, const ErrorSite &site, VintrelError error, const XMLCh *before,
                             const XMLCh *uri, const LocationInfo *location, DynamicContext *context);

  // The DOM node an update works on now: a processing instruction renamed
  // earlier in the same list was replaced by a new node, which later
  // updates of that instruction must reach instead of the detached one.
  xercesc::DOMNode *targetOf(const PendingUpdate &update) const;
  // An attribute's element, also while a rename has set it aside.
  xercesc::DOMElement *ownerOf(xercesc::DOMAttr *attr) const;
  // Joins adjacent text children of every parent whose children changed
  // and removes the empty ones, so that the tree holds no two text nodes
  // side by side and no empty text node.
  void mergeTextNodes();

  std::set<xercesc::DOMNode *> forDeletion_;
  std::set<xercesc::DOMNode *> forRevalidation_;
  // Parents whose children an update inserted, removed or changed.
  std::set<xercesc::DOMNode *> forMerge_;
  std::set<PutItem> forPut_;
  std::map<const xercesc::DOMNode *, xercesc::DOMNode *> renamedInstructions_;
  // Attributes taken off their element because a rename gave another
  // attribute their name, with that element; each leaves the map when its
  // own rename puts it back, or stays off as the list deletes or replaces it.
  std::map<xercesc::DOMAttr *, xercesc::DOMElement *> setAside_;
};

#endif
