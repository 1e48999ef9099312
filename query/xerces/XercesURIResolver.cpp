// XercesURIResolver: document loading by URI, per-document reference
// counts, and fn:put to files.
#include "xerces/XercesURIResolver.hpp"

#include <memory>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLUri.hpp>

#include "context/DynamicContext.hpp"
#include "dom-api/VintrelImplementation.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Sequence.hpp"
#include "schema/DocumentCache.hpp"
#include "schema/DocumentResolution.hpp"
#include "utils/UTF8Str.hpp"
#include "memory/XPath2Utils.hpp"
#include "xerces/XercesConfiguration.hpp"
#include "xerces/XercesNodeImpl.hpp"
#include "exceptions/ErrorTable.hpp"

// Keeps DOM documents alive by counting their wrappers, finds them again by URI, and writes nodes
// to files. A lookup by absolute URI either wraps a document already held or loads one and records
// it in two maps that mirror each other. When a document's count falls to zero, its index and URI
// entries go first and the document is released last. Node indexes are made on demand, for counted
// documents only. The last count and last index used are remembered as pointers into the maps, so
// code that erases an entry must also clear the pointer to it.
XERCES_CPP_NAMESPACE_USE

namespace {

[[noreturn]] void putError(const XMLCh *before, const XMLCh *uri, const XMLCh *after, MemoryManager *mm)
{
  XMLBuffer msg(1023, mm);
  msg.set(before);
  msg.append(u"\"");
  msg.append(uri);
  msg.append(u"\"");
  msg.append(after);
  VINTREL_RAISE_TEXT(ASTMessage, msg.getRawBuffer(), 0);
}

// Gives -1 for a character that is no hex digit; 'b' gives 1 + 10 = 11.
int hexValue(char c)
{
  if(c >= '0' && c <= '9') return c - '0';
  if(c >= 'a' && c <= 'f') return c - 'a' + 10;
  if(c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

XercesURIResolver::XercesURIResolver(MemoryManager *memMgr) : memMgr_(memMgr), documentMemory_(memMgr) {}

XercesURIResolver::~XercesURIResolver() {}

bool XercesURIResolver::resolve(Sequence &result, const XMLCh *uri, DynamicContext *context,
                                const QueryPathNode *projection, const ErrorSite &site, VintrelError error)
{
  const XMLCh *key = DocumentResolution::absoluteKey(uri, context);

  Node::Ptr node;
  auto found = uriToDocument_.find(key);
  if(found != uriToDocument_.end()) {
    // A hit wraps the DOM document already held, so repeated calls with one URI yield the same
    // underlying node.
    node = new XercesNodeImpl(found->second, this);
  }
  else {
    node = DocumentResolution::load(uri, context, projection, site, error);
    if(node.notNull()) {
      const DOMNode *dom = static_cast<const DOMNode *>(node->getInterface(XercesConfiguration::gXerces));
      const DOMDocument *doc = dom != 0 && dom->getNodeType() == DOMNode::DOCUMENT_NODE
                                 ? static_cast<const DOMDocument *>(dom)
                                 : 0;
      // Only a document node counted here is recorded, because its URI entries are removed when
      // the count reaches zero. An uncounted document would leave a dangling pointer in the map.
      if(doc != 0 && docRefCounts_.count(doc) != 0) {
        uriToDocument_[key] = doc;
        documentToUri_[doc] = key;
      }
    }
  }
  DocumentResolution::addResolved(result, node, uri, context, site, error);
  return true;
}

bool XercesURIResolver::resolveDocument(Sequence &result, const XMLCh *uri, DynamicContext *context,
                                        const QueryPathNode *projection)
{
  return resolve(result, uri, context, projection, VINTREL_SITE, VintrelError::DocumentNotLoaded);
}

bool XercesURIResolver::resolveCollection(Sequence &result, const XMLCh *uri, DynamicContext *context,
                                          const QueryPathNode *projection)
{
  return resolve(result, uri, context, projection, VINTREL_SITE, VintrelError::CollectionNotLoaded);
}

void XercesURIResolver::incrementDocumentRefCount(const DOMDocument *document)
{
  // A new document gets a zero entry from the map's operator[], which the increment below turns
  // into 1. Later inserts do not move map entries, so the kept pointer stays good.
  if(document != lastDocument_ || lastCount_ == 0) {
    lastDocument_ = document;
    lastCount_ = &docRefCounts_[document];
  }
  ++*lastCount_;
}

void XercesURIResolver::decrementDocumentRefCount(const DOMDocument *document)
{
  // The short way serves only counts above 1: 3 becomes 2 and nothing else is due. A count of 1
  // must take the long way, which tears the entry down.
  if(document == lastDocument_ && lastCount_ != 0 && *lastCount_ > 1) {
    --*lastCount_;
    return;
  }
  auto entry = docRefCounts_.find(document);
  if(entry == docRefCounts_.end()) return;
  if(--entry->second > 0) return;
  // The kept pointer leads into the entry about to be erased; left set, the next increment would
  // write through it.
  if(&entry->second == lastCount_) {
    lastDocument_ = 0;
    lastCount_ = 0;
  }
  docRefCounts_.erase(entry);
  indexes_.erase(document);
  if(document == lastIndexed_) {
    lastIndexed_ = 0;
    lastIndex_ = 0;
  }
  auto uri = documentToUri_.find(document);
  if(uri != documentToUri_.end()) {
    // The URI is the key to the other map, so it is used before its own entry is erased.
    uriToDocument_.erase(uri->second);
    documentToUri_.erase(uri);
  }
  const_cast<DOMDocument *>(document)->release();
}

const XercesNodeIndex *XercesURIResolver::nodeIndex(const DOMDocument *document)
{
  if(document == lastIndexed_ && lastIndex_ != 0 && *lastIndex_ != nullptr && !(*lastIndex_)->stale())
    return lastIndex_->get();
  if(!indexing_ || document == 0 || docRefCounts_.count(document) == 0) return 0;
  // The reference is to the map's slot, not to the index, so a replaced index is seen through
  // lastIndex_ too. A null result of make stays in the slot and is tried again on the next call.
  std::shared_ptr<XercesNodeIndex> &index = indexes_[document];
  if(index == nullptr || index->stale()) index.reset(XercesNodeIndex::make(document));
  lastIndexed_ = document;
  lastIndex_ = &index;
  return index.get();
}

void XercesURIResolver::keepNodeIndex(const DOMDocument *document, XercesNodeIndex *index)
{
  // Ownership is taken before the checks, so that an early return deletes the index.
  std::unique_ptr<XercesNodeIndex> kept(index);
  if(!indexing_ || document == 0 || docRefCounts_.count(document) == 0) return;
  indexes_[document].reset(kept.release());
  if(document == lastIndexed_) {
    lastIndexed_ = 0;
    lastIndex_ = 0;
  }
}

std::shared_ptr<const XercesNodeIndex> XercesURIResolver::sharedNodeIndex(const DOMDocument *document)
{
  // After a non-null answer lastIndex_ is sure to be the slot of this document.
  if(nodeIndex(document) == 0) return nullptr;
  return *lastIndex_;
}

// Decodes bytes of UTF-8, so a character may span several escapes: "%41" is 4 * 16 + 1 = 65, the
// letter A. On false, fileName may hold the part decoded so far.
bool XercesURIResolver::decodePath(const XMLCh *path, std::string &fileName)
{
  std::string utf8 = UTF8Str(path).str();
  fileName.clear();
  for(size_t i = 0; i < utf8.size(); ++i) {
    if(utf8[i] != '%') {
      fileName += utf8[i];
      continue;
    }
    // Both digits must be there: in "a%4" the sign is at 1 and 1 + 2 reaches the size of 3.
    if(i + 2 >= utf8.size()) return false;
    int hi = hexValue(utf8[i + 1]), lo = hexValue(utf8[i + 2]);
    if(hi < 0 || lo < 0) return false;
    char byte = static_cast<char>(hi * 16 + lo);
    // A NUL would cut the file name short.
    if(byte == 0) return false;
    fileName += byte;
    i += 2;
  }
  return true;
}

// A null URI counts as done with nothing written. False means that the scheme is not file or the
// node has no DOM node; a bad URI or a failed write raises instead.
bool XercesURIResolver::putDocument(const Node::Ptr &document, const XMLCh *uri, DynamicContext *)
{
  if(uri == 0) return true;
  MemoryManager *mm = XMLPlatformUtils::fgMemoryManager;
  std::unique_ptr<XMLUri> parsed;
  try {
    parsed.reset(new XMLUri(uri, mm));
  }
  catch(const XMLException &) {
    putError(u"Unable to re-write document - bad document URI ", uri, u"", mm);
  }
  if(!XPath2Utils::equals(parsed->getScheme(), u"file")) return false;
  const DOMNode *node = static_cast<const DOMNode *>(document->getInterface(XercesConfiguration::gXerces));
  if(node == 0) return false;

  // The path is used as it stands: "/C:/x" stays absolute.
  std::string fileName;
  if(!decodePath(parsed->getPath(), fileName) || fileName.empty())
    putError(u"Unable to re-write document - bad document URI ", uri, u"", mm);

  VintrelImplementation *impl = VintrelImplementation::getDOMImplementationImpl();
  try {
    LocalFileFormatTarget target(fileName.c_str(), mm);
    DOMLSSerializer *serializer = impl->createLSSerializer(mm);
    DOMLSOutput *output = impl->createLSOutput(mm);
    output->setByteStream(&target);
    bool written;
    try {
      written = serializer->write(node, output);
    }
    catch(...) {
      // Both objects are released by hand on either path; the exception then goes on to the outer
      // handlers, which put the URI into the message.
      output->release();
      serializer->release();
      throw;
    }
    output->release();
    serializer->release();
    if(!written) putError(u"Writing to URI ", parsed->getUriText(), u" failed.", mm);
  }
  catch(const DOMException &e) {
    XMLBuffer after(1023, mm);
    after.set(u" failed: ");
    after.append(e.getMessage());
    putError(u"Writing to URI ", parsed->getUriText(), after.getRawBuffer(), mm);
  }
  catch(const XMLException &e) {
    XMLBuffer after(1023, mm);
    after.set(u" failed: ");
    after.append(e.getMessage());
    putError(u"Writing to URI ", parsed->getUriText(), after.getRawBuffer(), mm);
  }
  return true;
}
