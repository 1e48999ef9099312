// XercesURIResolver: the default URI resolver of the Xerces configuration.
// It loads the documents of fn:doc and fn:collection through the document
// cache and owns every DOM document the engine makes in this
// configuration: each node wrapper counts a reference on its document
// here, and the document is released, and its URI forgotten, when the last
// wrapper goes. fn:put to a file URI serialises the node to that file.
#ifndef VINTREL_XERCES_XERCESURIRESOLVER_HPP
#define VINTREL_XERCES_XERCESURIRESOLVER_HPP

#include <map>
#include <memory>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>

#include "context/URIResolver.hpp"
#include "xerces/XercesDocumentMemory.hpp"
#include "xerces/XercesNodeIndex.hpp"

struct ErrorSite;
enum class VintrelError;

class XercesURIResolver : public URIResolver
{
public:
  explicit XercesURIResolver(xercesc::MemoryManager *memMgr);
  // Releases no document: the resolver must outlive every wrapper.
  ~XercesURIResolver() override;

  bool resolveDocument(Sequence &result, const XMLCh *uri, DynamicContext *context,
                       const QueryPathNode *projection) override;
  bool resolveCollection(Sequence &result, const XMLCh *uri, DynamicContext *context,
                         const QueryPathNode *projection) override;
  bool resolveDefaultCollection(Sequence &, DynamicContext *, const QueryPathNode *) override { return false; }
  // Handles file URIs of DOM nodes; declines (false) anything else.
  bool putDocument(const Node::Ptr &document, const XMLCh *uri, DynamicContext *context) override;

  void incrementDocumentRefCount(const xercesc::DOMDocument *document);
  void decrementDocumentRefCount(const xercesc::DOMDocument *document);

  // The node index of `document`, a document counted here, made on the
  // first call and again after the document changed; null when the
  // document can have none (XercesNodeIndex::make).
  const XercesNodeIndex *nodeIndex(const xercesc::DOMDocument *document);
  // The same, shared with the caller: it stays whole while the caller
  // reads it, whatever the resolver makes in its place.
  std::shared_ptr<const XercesNodeIndex> sharedNodeIndex(const xercesc::DOMDocument *document);

  // Keeps `index`, made with `document` by its builder, as the document's
  // node index; deletes it when indexes are off or the document is not
  // counted here.
  void keepNodeIndex(const xercesc::DOMDocument *document, XercesNodeIndex *index);
  bool nodeIndexing() const { return indexing_; }

  // Whether nodeIndex makes indexes (the default); without them the axes
  // walk the DOM and document order is found by walking to the root.
  void setNodeIndexing(bool on)
  {
    indexing_ = on;
    lastIndexed_ = 0;
    lastIndex_ = 0;
  }

  // The memory of the documents that constructors make; it lives as long
  // as the resolver, which outlives every document it counts.
  xercesc::MemoryManager *documentMemory() { return &documentMemory_; }

  // The number of documents counted now.
  size_t getDocumentCount() const { return docRefCounts_.size(); }

  // The file name of a file URI's percent-encoded path; false when the
  // path is malformed or holds an encoded NUL.
  static bool decodePath(const XMLCh *path, std::string &fileName);

private:
  XercesURIResolver(const XercesURIResolver &);
  XercesURIResolver &operator=(const XercesURIResolver &);

  // A failure to parse or find `uri` is `error`, raised at `site`.
  bool resolve(Sequence &result, const XMLCh *uri, DynamicContext *context, const QueryPathNode *projection,
               const ErrorSite &site, VintrelError error);

  std::map<const xercesc::DOMDocument *, int> docRefCounts_;
  std::map<const xercesc::DOMDocument *, std::shared_ptr<XercesNodeIndex>> indexes_;
  bool indexing_ = true;
  // The index asked for last, and its document: its entry in indexes_
  // (an entry of the map stays where it is until erased), so that the
  // steps of a query, which share the index, find it without a search.
  const xercesc::DOMDocument *lastIndexed_ = 0;
  std::shared_ptr<XercesNodeIndex> *lastIndex_ = 0;
  // The document counted last and its count in docRefCounts_: a query
  // makes and drops wrappers of one document by the million, and these
  // count them without a search of the map.
  const xercesc::DOMDocument *lastDocument_ = 0;
  int *lastCount_ = 0;
  std::map<std::u16string, const xercesc::DOMDocument *> uriToDocument_;
  std::map<const xercesc::DOMDocument *, std::u16string> documentToUri_;
  xercesc::MemoryManager *memMgr_;
  XercesDocumentMemory documentMemory_;
};

#endif
