// XPath2Utils: string, URI and stream helpers (XPath2Utils.hpp), and the
// QNameSort and XMLChSort functors.

#include "memory/XPath2Utils.hpp"

#include <cstring>
#include <memory>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/framework/XMLRecognizer.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/TranscodingException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUniDefs.hpp>
#include <xercesc/util/XMLUri.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "exceptions/MiscException.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/XStr.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace xercesc;

namespace {

// Initial capacity of the buffers in which results are built.
const XMLSize_t BUILD_CAPACITY = 1023;
// readSource's fixed buffers: bytes in, code units out.
const XMLSize_t READ_BYTES = 1024;
const XMLSize_t READ_UNITS = 1024;

const XMLCh *orEmpty(const XMLCh *s) { return s != nullptr ? s : XMLUni::fgZeroLenString; }

// A temporary array of the manager, freed on every way out of the scope.
struct ScopedArray {
  ScopedArray(MemoryManager *mm, XMLSize_t units)
    : mm(mm), text(static_cast<XMLCh *>(mm->allocate(units * sizeof(XMLCh)))) {}
  ~ScopedArray() { mm->deallocate(text); }
  ScopedArray(const ScopedArray &) = delete;
  ScopedArray &operator=(const ScopedArray &) = delete;
  MemoryManager *mm;
  XMLCh *text;
};

// A pooled copy of src after `change` has rewritten it in place.
template <class Change>
const XMLCh *changedCopy(const XMLCh *src, XPath2MemoryManager *memMgr, Change change) {
  if (src == nullptr) return nullptr;
  XMLSize_t len = XMLString::stringLen(src);
  ScopedArray copy(memMgr, len + 1);
  std::memcpy(copy.text, src, (len + 1) * sizeof(XMLCh));
  change(copy.text);
  return memMgr->getPooledString(copy.text);
}

void appendHexByte(unsigned int value, XMLBuffer &buf) {
  static const XMLCh digits[] = u"0123456789ABCDEF";
  buf.append(chPercent);
  buf.append(digits[(value >> 4) & 0xF]);
  buf.append(digits[value & 0xF]);
}

bool isUnreserved(XMLCh ch) {
  if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9'))
    return true;
  switch (ch) {
    case u'%': case u'#': case u'-': case u'_': case u'.': case u'!':
    case u'~': case u'*': case u'\'': case u'(': case u')':
      return true;
    default:
      return false;
  }
}

bool isReserved(XMLCh ch) {
  switch (ch) {
    case u';': case u'/': case u'?': case u':': case u'@': case u'&':
    case u'=': case u'+': case u'$': case u',': case u'[': case u']':
      return true;
    default:
      return false;
  }
}

// Encoding names are printable ASCII (the parser's own names, such as
// "UTF-16 (LE)", included). Anything else names no encoding; it is refused
// before it reaches the transcoding service, which copies a name converted
// to the platform's code page into a short fixed buffer.
bool isEncodingName(const XMLCh *name) {
  for (const XMLCh *p = name; *p != 0; ++p)
    if (*p < 0x20 || *p > 0x7E) return false;
  return true;
}

XMLTranscoder *makeTranscoder(const XMLCh *encoding, MemoryManager *memMgr) {
  XMLTransService::Codes code;
  XMLTranscoder *transcoder =
    isEncodingName(encoding)
      ? XMLPlatformUtils::fgTransService->makeNewTranscoderFor(encoding, code, READ_BYTES, memMgr)
      : nullptr;
  if (transcoder == nullptr)
    throw TranscodingException(__FILE__, __LINE__, XMLExcepts::Trans_CantCreateCvtrFor,
                               encoding, nullptr, nullptr, nullptr, memMgr);
  return transcoder;
}

// The charset parameter of a MIME content type, or null when it has none.
// The caller frees the result with memMgr.
XMLCh *charsetOf(const XMLCh *contentType, MemoryManager *memMgr) {
  if (contentType == nullptr) return nullptr;
  RegularExpression charset(".*; *charset=([^ ;]*|\"[^\"]*\").*", "iH", memMgr);
  if (!charset.matches(contentType, memMgr)) return nullptr;
  XMLCh *name = charset.replace(contentType, XStr("$1", memMgr).str(), memMgr);
  if (name[0] == chDoubleQuote) {
    XMLSize_t len = XMLString::stringLen(name);
    // Drop the opening mark and the last character (the closing mark).
    std::memmove(name, name + 1, (len - 1) * sizeof(XMLCh));
    name[len >= 2 ? len - 2 : 0] = 0;
  }
  return name;
}

}  // namespace

bool XPath2Utils::equals(const XMLCh *a, const XMLCh *b) {
  if (a == b) return true;
  if (a == nullptr) return *b == 0;
  if (b == nullptr) return *a == 0;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

int XPath2Utils::compare(const XMLCh *a, const XMLCh *b) {
  if (a == b) return 0;
  if (a == nullptr) return -static_cast<int>(*b);
  if (b == nullptr) return static_cast<int>(*a);
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(static_cast<uint16_t>(*a)) - static_cast<int>(static_cast<uint16_t>(*b));
}

int XPath2Utils::intStrlen(const XMLCh *src) {
  return static_cast<int>(uintStrlen(src));
}

unsigned int XPath2Utils::uintStrlen(const XMLCh *src) {
  return src != nullptr ? static_cast<unsigned int>(XMLString::stringLen(src)) : 0;
}

void XPath2Utils::numToBuf(unsigned int n, XMLBuffer &buf) {
  XMLCh digits[16];
  int pos = 0;
  do {
    digits[pos++] = static_cast<XMLCh>(u'0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (pos > 0) buf.append(digits[--pos]);
}

void XPath2Utils::numToBuf(int n, XMLBuffer &buf) {
  if (n < 0) {
    buf.append(chDash);
    // Negate in unsigned arithmetic so that INT_MIN keeps its magnitude.
    numToBuf(0u - static_cast<unsigned int>(n), buf);
  } else {
    numToBuf(static_cast<unsigned int>(n), buf);
  }
}

const XMLCh *XPath2Utils::asStr(XMLCh ch, XPath2MemoryManager *memMgr) {
  XMLCh text[2] = {ch, 0};
  return memMgr->getPooledString(text);
}

const XMLCh *XPath2Utils::concatStrings(const XMLCh *src, XMLCh ch, XPath2MemoryManager *memMgr) {
  XMLBuffer buf(BUILD_CAPACITY, memMgr);
  buf.append(orEmpty(src));
  buf.append(ch);
  return memMgr->getPooledString(buf.getRawBuffer());
}

const XMLCh *XPath2Utils::concatStrings(const XMLCh *src1, const XMLCh *src2,
                                        XPath2MemoryManager *memMgr) {
  XMLBuffer buf(BUILD_CAPACITY, memMgr);
  buf.append(orEmpty(src1));
  buf.append(orEmpty(src2));
  return memMgr->getPooledString(buf.getRawBuffer());
}

const XMLCh *XPath2Utils::concatStrings(const XMLCh *src1, const XMLCh *src2, const XMLCh *src3,
                                        XPath2MemoryManager *memMgr) {
  XMLBuffer buf(BUILD_CAPACITY, memMgr);
  buf.append(orEmpty(src1));
  buf.append(orEmpty(src2));
  buf.append(orEmpty(src3));
  return memMgr->getPooledString(buf.getRawBuffer());
}

const XMLCh *XPath2Utils::subString(const XMLCh *src, unsigned int offset, unsigned int count,
                                    XPath2MemoryManager *memMgr) {
  if (src == nullptr)
    VINTREL_RAISE(SubstringOfNull, nullptr);
  XMLSize_t len = XMLString::stringLen(src);
  // XMLString::subString checks the range before it writes, so the array
  // never needs to be larger than the string itself.
  XMLSize_t units = (count < len ? count : len) + 1;
  ScopedArray part(memMgr, units);
  XMLString::subString(part.text, src, offset, static_cast<XMLSize_t>(offset) + count, memMgr);
  return memMgr->getPooledString(part.text);
}

const XMLCh *XPath2Utils::deleteData(const XMLCh *src, unsigned int offset, unsigned int count,
                                     XPath2MemoryManager *memMgr) {
  if (src == nullptr) return nullptr;
  XMLSize_t len = XMLString::stringLen(src);
  XMLSize_t from = offset < len ? offset : len;
  XMLSize_t removed = count < len - from ? count : len - from;
  XMLBuffer buf(len + 1, memMgr);
  // XMLBuffer::append with a count of 0 would append the whole string.
  if (from != 0) buf.append(src, from);
  buf.append(src + from + removed);
  return memMgr->getPooledString(buf.getRawBuffer());
}

namespace {

// Runs the transcoding service's case change over `s` a run at a time,
// ending each run at a high surrogate that no low surrogate follows. The
// service takes the unit after every high surrogate for its low half: it
// would join a lone one with the next character, or read the terminator as
// one and go on past the end of the text.
template <class Change>
void changeCaseByRuns(XMLCh *s, Change change) {
  XMLCh *run = s;
  for (XMLCh *p = s;; ++p) {
    const bool high = *p >= 0xD800 && *p <= 0xDBFF;
    if (high && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      ++p;
      continue;
    }
    if (*p != 0 && !high) continue;
    const XMLCh kept = *p;
    *p = 0;
    change(run);
    *p = kept;
    if (kept == 0) return;
    run = p + 1;
  }
}

} // namespace

const XMLCh *XPath2Utils::toLower(const XMLCh *src, XPath2MemoryManager *memMgr) {
  return changedCopy(src, memMgr,
                     [](XMLCh *s) { changeCaseByRuns(s, [](XMLCh *run) { XMLString::lowerCase(run); }); });
}

const XMLCh *XPath2Utils::toUpper(const XMLCh *src, XPath2MemoryManager *memMgr) {
  return changedCopy(src, memMgr,
                     [](XMLCh *s) { changeCaseByRuns(s, [](XMLCh *run) { XMLString::upperCase(run); }); });
}

const XMLCh *XPath2Utils::toCollapsedWS(const XMLCh *src, XPath2MemoryManager *memMgr) {
  return changedCopy(src, memMgr, [memMgr](XMLCh *s) { XMLString::collapseWS(s, memMgr); });
}

XMLCh *XPath2Utils::normalizeEOL(const XMLCh *src, XPath2MemoryManager *memMgr) {
  if (src == nullptr) return nullptr;
  XMLSize_t len = XMLString::stringLen(src);
  XMLCh *result = static_cast<XMLCh *>(memMgr->allocate((len + 1) * sizeof(XMLCh)));
  XMLCh *out = result;
  for (const XMLCh *p = src; *p; ++p) {
    if (*p == chCR) {
      *out++ = chLF;
      if (p[1] == chLF) ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
  return result;
}

XPath2Utils::StringVector XPath2Utils::getVal(const XMLCh *values, XPath2MemoryManager *memMgr) {
  StringVector tokens{VintrelAllocator<const XMLCh *>(memMgr)};
  if (values == nullptr) return tokens;
  auto isSeparator = [](XMLCh ch) {
    return ch == chHTab || ch == chLF || ch == chCR || ch == chSpace;
  };
  const XMLCh *p = values;
  while (*p) {
    while (*p && isSeparator(*p)) ++p;
    const XMLCh *start = p;
    while (*p && !isSeparator(*p)) ++p;
    if (p != start)
      tokens.push_back(memMgr->getPooledString(start, static_cast<unsigned int>(p - start)));
  }
  return tokens;
}

bool XPath2Utils::containsString(StringVector values, const XMLCh *val) {
  for (const XMLCh *v : values)
    if (equals(v, val)) return true;
  return false;
}

const XMLCh *XPath2Utils::escapeURI(const XMLCh *str, bool escapeReserved,
                                    XPath2MemoryManager *memMgr) {
  if (str == nullptr || *str == 0) return nullptr;
  XMLBuffer buf(BUILD_CAPACITY, memMgr);
  for (const XMLCh *p = str; *p; ++p) {
    XMLCh ch = *p;
    if (isUnreserved(ch) || (!escapeReserved && isReserved(ch))) {
      buf.append(ch);
    } else if (ch <= 0xFF) {
      appendHexByte(ch, buf);
    } else {
      // Beyond Latin-1: the escapes of the character's UTF-8 bytes. An
      // unpaired surrogate is encoded as its own unit value.
      unsigned int cp = ch;
      if (ch >= 0xD800 && ch <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        cp = (((ch & 0x3FF) << 10) | (p[1] & 0x3FF)) + 0x10000;
        ++p;
      }
      if (cp < 0x800) {
        appendHexByte(0xC0 | (cp >> 6), buf);
      } else if (cp < 0x10000) {
        appendHexByte(0xE0 | (cp >> 12), buf);
        appendHexByte(0x80 | ((cp >> 6) & 0x3F), buf);
      } else {
        appendHexByte(0xF0 | (cp >> 18), buf);
        appendHexByte(0x80 | ((cp >> 12) & 0x3F), buf);
        appendHexByte(0x80 | ((cp >> 6) & 0x3F), buf);
      }
      appendHexByte(0x80 | (cp & 0x3F), buf);
    }
  }
  return memMgr->getPooledString(buf.getRawBuffer());
}

bool XPath2Utils::isValidURI(const XMLCh *str, MemoryManager *memMgr) {
  XMLBuffer buf(BUILD_CAPACITY, memMgr);
  for (const XMLCh *p = orEmpty(str); *p; ++p) {
    if (*p == chSpace) {
      buf.append(u"%20");
    } else if (*p >= 0xA0) {
      // A character outside ASCII is allowed as in an IRI, which maps to a
      // URI by percent-escaping it; an escape stands for it in the check.
      buf.append(u"%C2");
    } else {
      buf.append(*p);
    }
  }
  return XMLUri::isValidURI(true, buf.getRawBuffer(), false);
}

const DOMDocument *XPath2Utils::getOwnerDoc(const DOMNode *node) {
  if (node->getNodeType() == DOMNode::DOCUMENT_NODE) return static_cast<const DOMDocument *>(node);
  return node->getOwnerDocument();
}

bool XPath2Utils::readSource(const InputSource &src, MemoryManager *memMgr, XMLBuffer &result,
                             bool sniff) {
  std::unique_ptr<BinInputStream> stream(src.makeStream());
  if (!stream) return false;
  readSource(stream.get(), memMgr, result, src.getEncoding(), sniff);
  return true;
}

void XPath2Utils::readSource(BinInputStream *stream, MemoryManager *memMgr, XMLBuffer &result,
                             const XMLCh *encoding, bool sniff) {
  XMLByte in[READ_BYTES];
  XMLCh out[READ_UNITS];
  unsigned char sizes[READ_UNITS];
  XMLSize_t have = 0;  // bytes waiting in `in`
  bool filled = false;

  std::unique_ptr<XMLTranscoder> transcoder;
  if (encoding != nullptr) {
    transcoder.reset(makeTranscoder(encoding, memMgr));
  } else {
    XMLCh *name = charsetOf(stream->getContentType(), memMgr);
    if (name != nullptr) {
      struct Release {
        MemoryManager *mm;
        XMLCh *p;
        ~Release() { mm->deallocate(p); }
      } release{memMgr, name};
      transcoder.reset(makeTranscoder(name, memMgr));
    } else if (sniff) {
      // Keep reading until the buffer is full or the stream ends, so that a
      // stream giving short reads still shows the probe enough bytes.
      XMLSize_t got;
      while (have < READ_BYTES && (got = stream->readBytes(in + have, READ_BYTES - have)) != 0)
        have += got;
      filled = true;
      XMLRecognizer::Encodings probed = XMLRecognizer::basicEncodingProbe(in, have);
      transcoder.reset(makeTranscoder(XMLRecognizer::nameForEncoding(probed, memMgr), memMgr));
    } else {
      transcoder.reset(makeTranscoder(XMLUni::fgUTF8EncodingString, memMgr));
    }
  }

  if (!filled) have = stream->readBytes(in, READ_BYTES);
  while (have != 0) {
    XMLSize_t eaten = 0;
    XMLSize_t produced;
    try {
      produced = transcoder->transcodeFrom(in, have, out, READ_UNITS, eaten, sizes);
    } catch (const XMLException &) {
      // Keep the text before the bad bytes, so that the caller can say where
      // they are: the longest prefix of the buffer that converts (a prefix
      // that holds the bad bytes fails too, so it is found by halving).
      XMLSize_t good = 0, bad = have;
      while (bad - good > 1) {
        XMLSize_t mid = good + (bad - good) / 2;
        try {
          transcoder->transcodeFrom(in, mid, out, READ_UNITS, eaten, sizes);
          good = mid;
        } catch (const XMLException &) {
          bad = mid;
        }
      }
      produced = good == 0 ? 0 : transcoder->transcodeFrom(in, good, out, READ_UNITS, eaten, sizes);
      if (produced != 0) result.append(out, produced);
      throw;
    }
    // XMLBuffer::append with a count of 0 reads up to a zero unit instead.
    if (produced != 0) result.append(out, produced);
    // Bytes the transcoder left (an incomplete character) move to the front.
    XMLSize_t carry = have - eaten;
    if (carry != 0 && eaten != 0) std::memmove(in, in + eaten, carry);
    XMLSize_t got = stream->readBytes(in + carry, READ_BYTES - carry);
    have = carry + got;
    if (got == 0 && produced == 0) break;
  }
  // The stream ended inside a character: report it rather than drop the
  // bytes silently.
  if (have != 0)
    throw TranscodingException(__FILE__, __LINE__, XMLExcepts::Trans_BadSrcSeq, memMgr);
}

bool QNameSort::operator()(const std::pair<const XMLCh *, const XMLCh *> &a,
                           const std::pair<const XMLCh *, const XMLCh *> &b) const {
  if (!XPath2Utils::equals(a.first, b.first)) return XMLString::compareString(a.first, b.first) < 0;
  return XMLString::compareString(a.second, b.second) < 0;
}

bool XMLChSort::operator()(const XMLCh *a, const XMLCh *b) const {
  return XMLString::compareString(a, b) < 0;
}
