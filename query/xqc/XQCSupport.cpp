// The shared parts of the C interface.
#include "xqc/XQCSupport.hpp"

#include <cstring>
#include <memory>

#include <xercesc/util/RefVectorOf.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/regx/Match.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/AnyAtomicType.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

// Carries errors, item types and text between the engine and the C tables. An exception's reason
// passes through getRegexGroup, which picks out the standard code for reportXQCError to hand to
// the client. Item type codes and the engine's atomic indexes differ by one fixed offset, used in
// both directions. Each input source makes a small stream on request; the streams only borrow the
// text, FILE or client stream, so what lies underneath must outlive them.
XERCES_CPP_NAMESPACE_USE

namespace xqc {

const char ERROR_NAMESPACE[] = "http://www.w3.org/2005/xqt-errors";

void reportXQCError(XQC_ErrorHandler *handler, XQC_Error code, const XQException &e)
{
  if(handler == 0 || handler->error == 0) return;
  // A reason holding "[err:XPST0003]" gives "XPST0003": group 1 leaves out the brackets and the
  // prefix.
  const std::string name = getRegexGroup("\\[err:(\\c+)\\]", e.getError(), 1);
  // Held in a local so that the pointer given to the handler stays valid until the call returns.
  UTF8Str description(e.getError());
  if(name.empty()) handler->error(handler, code, 0, 0, description.str(), 0);
  else handler->error(handler, code, ERROR_NAMESPACE, name.c_str(), description.str(), 0);
}

void reportStaticContextError(const XQC_StaticContext *context, XQC_Error code, const XQException &e)
{
  if(context == 0) return;
  // Preset to null, so if the slot stores nothing there is no handler to call.
  XQC_ErrorHandler *handler = 0;
  context->get_error_handler(context, &handler);
  reportXQCError(handler, code, e);
}

std::string getRegexGroup(const char *pattern, const XMLCh *text, int group)
{
  try {
    RegularExpression regex(pattern, "mH", XMLPlatformUtils::fgMemoryManager);
    // The vector owns its Match objects (true), so `first` is valid only while `matches` lives;
    // the result is copied out before that.
    RefVectorOf<Match> matches(10, true, XMLPlatformUtils::fgMemoryManager);
    regex.allMatches(text, 0, XMLString::stringLen(text), &matches);
    if(matches.size() == 0) return std::string();
    const Match *first = matches.elementAt(0);
    // A start of -1 marks a group that took no part in the match, for example an untaken
    // alternative.
    if(first->getNoGroups() < group || first->getStartPos(group) == -1) return std::string();
    std::u16string part(text + first->getStartPos(group), text + first->getEndPos(group));
    return UTF8Str(part.c_str()).str();
  }
  catch(const XMLException &e) {
    std::printf("Regex exception: %s\n", UTF8Str(e.getMessage()).str());
    return std::string();
  }
}

int toAtomicObjectType(XQC_ItemType type)
{
  if(type < XQC_ANY_SIMPLE_TYPE || type > XQC_YEAR_MONTH_DURATION_TYPE) return -1;
  // XQC_STRING_TYPE is 27 and XQC_ANY_SIMPLE_TYPE 8, giving index 19. The cast in
  // createAtomicFromText relies on both enumerations having the same order.
  return static_cast<int>(type) - XQC_ANY_SIMPLE_TYPE;
}

Item::Ptr createAtomicFromText(XQC_ItemType type, const char *value, DynamicContext *context)
{
  int index = toAtomicObjectType(type);
  if(index == -1) return 0;
  const XMLCh *text = context->getMemoryManager()->getPooledString(value != 0 ? value : "");
  return context->getItemFactory()->createDerivedFromAtomicType(static_cast<AnyAtomicType::AtomicObjectType>(index),
                                                                text, context);
}

XQC_ItemType itemTypeOf(const Item::Ptr &item)
{
  if(item.isNull()) return XQC_EMPTY_TYPE;
  if(item->isNode()) {
    // Kinds are compared by address, not by characters, so dmNodeKind must answer one of these
    // very constants.
    const XMLCh *kind = static_cast<const Node *>(item.get())->dmNodeKind();
    static const XMLCh *const kinds[] = {Node::document_string, Node::element_string, Node::attribute_string,
                                         Node::text_string, Node::processing_instruction_string,
                                         Node::comment_string, Node::namespace_string};
    // The table follows the order of the node codes: an attribute is entry 2, and 1 + 2 is
    // XQC_ATTRIBUTE_TYPE.
    for(int i = 0; i < 7; ++i)
      if(kind == kinds[i]) return static_cast<XQC_ItemType>(XQC_DOCUMENT_TYPE + i);
    return XQC_EMPTY_TYPE;
  }
  if(item->isAtomicValue()) {
    int index = static_cast<const AnyAtomicType *>(item.get())->getPrimitiveTypeIndex();
    // 22 is the index of the last atomic code, 30 - 8; the bound must move if codes are added.
    if(index < 0 || index > 22) return XQC_EMPTY_TYPE;
    return static_cast<XQC_ItemType>(index + XQC_ANY_SIMPLE_TYPE);
  }
  return XQC_EMPTY_TYPE;
}

namespace {

// Reads from one underlying source; curPos is the bytes read so far.
class CountingStream : public BinInputStream
{
public:
  XMLFilePos curPos() const override { return read_; }
  const XMLCh *getContentType() const override { return 0; }

protected:
  // Advanced by the readBytes of the derived classes, by the bytes delivered and not by those
  // asked for.
  XMLFilePos read_ = 0;
};

class CharInputStream : public CountingStream
{
public:
  // A null text reads as an empty one.
  explicit CharInputStream(const char *text) : next_(text), left_(text != 0 ? std::strlen(text) : 0) {}
  XMLSize_t readBytes(XMLByte *const toFill, const XMLSize_t maxToRead) override
  {
    // With 10 bytes left and room for 4, successive calls give 4, 4, 2 and then 0, which ends the
    // input.
    XMLSize_t n = maxToRead < left_ ? maxToRead : left_;
    std::memcpy(toFill, next_, n);
    next_ += n;
    left_ -= n;
    read_ += n;
    return n;
  }

private:
  const char *next_;
  XMLSize_t left_;
};

class FileInputStream : public CountingStream
{
public:
  explicit FileInputStream(FILE *file) : file_(file) {}
  XMLSize_t readBytes(XMLByte *const toFill, const XMLSize_t maxToRead) override
  {
    XMLSize_t n = std::fread(toFill, 1, maxToRead, file_);
    read_ += n;
    return n;
  }

private:
  FILE *file_;
};

class BinXQCInputStream : public CountingStream
{
public:
  explicit BinXQCInputStream(XQC_InputStream *stream) : stream_(stream) {}
  XMLSize_t readBytes(XMLByte *const toFill, const XMLSize_t maxToRead) override
  {
    XMLSize_t n = stream_->read(stream_, toFill, static_cast<unsigned int>(maxToRead));
    read_ += n;
    return n;
  }

private:
  XQC_InputStream *stream_;
};

} // namespace

CharInputSource::CharInputSource(const char *text) : InputSource(XMLPlatformUtils::fgMemoryManager), text_(text)
{
  // A set encoding takes precedence over detection by the parser, in keeping with the UTF-8 rule
  // of the interface.
  setEncoding(u"UTF-8");
}

BinInputStream *CharInputSource::makeStream() const
{
  return new(XMLPlatformUtils::fgMemoryManager) CharInputStream(text_);
}

FileInputSource::FileInputSource(FILE *file) : InputSource(XMLPlatformUtils::fgMemoryManager), file_(file) {}

BinInputStream *FileInputSource::makeStream() const
{
  // Streams made from one source share the FILE's position, so a second goes on where the first
  // stopped; CharInputSource starts again at the beginning.
  return new(XMLPlatformUtils::fgMemoryManager) FileInputStream(file_);
}

XQCInputSource::XQCInputSource(XQC_InputStream *stream)
  : InputSource(XMLPlatformUtils::fgMemoryManager), stream_(stream)
{
  if(stream != 0 && stream->encoding != 0) setEncoding(XStr(stream->encoding).str());
}

XQCInputSource::~XQCInputSource()
{
  // Done in the destructor, so the client's stream is also released when an exception unwinds past
  // the source.
  if(stream_ != 0) stream_->free(stream_);
}

BinInputStream *XQCInputSource::makeStream() const
{
  // A null stream reads as an empty text.
  if(stream_ == 0) return new(XMLPlatformUtils::fgMemoryManager) CharInputStream("");
  return new(XMLPlatformUtils::fgMemoryManager) BinXQCInputStream(stream_);
}

} // namespace xqc
