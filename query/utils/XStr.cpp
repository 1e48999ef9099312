// XStr and UTF8Str: the two transcoding holders (XStr.hpp, UTF8Str.hpp), both
// on the Xerces-C UTF-8 transcoder.

#include "utils/XStr.hpp"
#include "utils/UTF8Str.hpp"

#include <cstring>
#include <memory>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TranscodingException.hpp>
#include <xercesc/util/XMLUTF8Transcoder.hpp>
#include <xercesc/util/XMLUni.hpp>

using namespace xercesc;

namespace {

const XMLSize_t BLOCK_SIZE = 512;

template <class T>
T *allocateText(XMLSize_t count, MemoryManager *mm) {
  if (mm != nullptr) return static_cast<T *>(mm->allocate(count * sizeof(T)));
  return new T[count];
}

template <class T>
void releaseText(T *text, MemoryManager *mm) {
  if (text == nullptr) return;
  if (mm != nullptr)
    mm->deallocate(text);
  else
    delete[] text;
}

// Frees a half-built text when the transcoder throws.
template <class T>
struct TextGuard {
  T *text;
  MemoryManager *mm;
  ~TextGuard() { releaseText(text, mm); }
};

MemoryManager *orGlobal(MemoryManager *mm) {
  return mm != nullptr ? mm : XMLPlatformUtils::fgMemoryManager;
}

}  // namespace

XStr::XStr(const char *str, MemoryManager *mm) : str_(nullptr), mm_(mm) {
  XMLSize_t len = str != nullptr ? std::strlen(str) : 0;
  // UTF-8 never needs more UTF-16 units than bytes; the margin is cheap.
  XMLSize_t capacity = 2 * len + 1;
  TextGuard<XMLCh> guard{allocateText<XMLCh>(capacity, mm), mm};
  guard.text[0] = 0;
  if (len != 0) {
    XMLUTF8Transcoder transcoder(XMLUni::fgUTF8EncodingString, BLOCK_SIZE, orGlobal(mm));
    std::unique_ptr<unsigned char[]> sizes(new unsigned char[capacity]);
    const XMLByte *src = reinterpret_cast<const XMLByte *>(str);
    XMLSize_t srcCount = len + 1, done = 0, written = 0;
    while (done < srcCount && written < capacity) {
      XMLSize_t eaten = 0;
      written += transcoder.transcodeFrom(src + done, srcCount - done, guard.text + written,
                                          capacity - written, eaten, sizes.get());
      if (eaten == 0) break;
      done += eaten;
    }
    guard.text[written < capacity ? written : capacity - 1] = 0;
  }
  str_ = guard.text;
  guard.text = nullptr;
}

XStr::~XStr() { releaseText(str_, mm_); }

XMLCh *XStr::adopt() {
  XMLCh *result = str_;
  str_ = nullptr;
  return result;
}

namespace {

// Xerces-C's UTF-8 transcoder pairs a high surrogate with whatever unit
// follows it, garbling that character, so unpaired surrogates are refused
// here, before any byte is written.
void checkSurrogates(const XMLCh *str, MemoryManager *mm) {
  for (const XMLCh *p = str; *p; ++p) {
    bool high = *p >= 0xD800 && *p <= 0xDBFF;
    bool low = *p >= 0xDC00 && *p <= 0xDFFF;
    if (high && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      ++p;
    } else if (high || low) {
      throw TranscodingException(__FILE__, __LINE__, XMLExcepts::Trans_BadTrailingSurrogate,
                                 orGlobal(mm));
    }
  }
}

}  // namespace

UTF8Str::UTF8Str(const XMLCh *str, MemoryManager *mm) : str_(nullptr), mm_(mm) {
  if (str != nullptr) checkSurrogates(str, mm);
  XMLSize_t len = str != nullptr ? XMLString::stringLen(str) : 0;
  // One UTF-16 unit gives at most three bytes (a pair gives four).
  XMLSize_t capacity = 3 * len + 1;
  TextGuard<char> guard{allocateText<char>(capacity, mm), mm};
  guard.text[0] = 0;
  if (len != 0) {
    XMLUTF8Transcoder transcoder(XMLUni::fgUTF8EncodingString, BLOCK_SIZE, orGlobal(mm));
    XMLByte *out = reinterpret_cast<XMLByte *>(guard.text);
    XMLSize_t srcCount = len + 1, done = 0, written = 0;
    while (done < srcCount && written < capacity) {
      XMLSize_t eaten = 0;
      written += transcoder.transcodeTo(str + done, srcCount - done, out + written,
                                        capacity - written, eaten, XMLTranscoder::UnRep_Throw);
      if (eaten == 0) break;
      done += eaten;
    }
    guard.text[written < capacity ? written : capacity - 1] = 0;
  }
  str_ = guard.text;
  guard.text = nullptr;
}

UTF8Str::~UTF8Str() { releaseText(str_, mm_); }

char *UTF8Str::adopt() {
  char *result = str_;
  str_ = nullptr;
  return result;
}
