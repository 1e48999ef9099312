// String, URI, name and stream helpers.

#include <memory>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/ArrayIndexOutOfBoundsException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/TranscodingException.hpp>

#include "exceptions/MiscException.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "utils/UTF8Str.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2Utils.hpp"
#include "utils/XStr.hpp"

namespace {

// Maps null to a visible marker, so a null result fails a comparison with an empty string instead
// of crashing the test.
std::u16string str(const XMLCh *s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

class XPath2UtilsTest : public ::testing::Test {
protected:
  // A fresh manager for each test, as the framework builds a new fixture every time. The tests do
  // not free the strings they obtain through it.
  XPath2MemoryManagerImpl mm;
};

TEST_F(XPath2UtilsTest, EqualsAndCompare) {
  const XMLCh *a = u"abc";
  // Null counts as the empty string. The result of compare is pinned to the exact difference of
  // the first differing units, not just its sign: "ab" against "abc" gives 0 - 'c', and 0xFFFF
  // against 'a' gives 65535 - 97 = 65438, which signed 16-bit units would turn negative.
  struct {
    const XMLCh *x, *y;
    bool equal;
    int compare;
  } cases[] = {
    {nullptr, u"", true, 0},   {u"", nullptr, true, 0},     {nullptr, u"a", false, -u'a'},
    {u"a", nullptr, false, u'a'}, {a, a, true, 0},          {u"abc", u"abc", true, 0},
    {u"ab", u"abc", false, -u'c'}, {u"abd", u"abc", false, 1},
    // Code units compare as unsigned 16-bit values.
    {u"\xFFFF", u"a", false, 0xFFFF - u'a'},
  };
  for (const auto &c : cases) {
    // On failure the lengths are printed, and a null shows as 6, the length of its marker.
    EXPECT_EQ(XPath2Utils::equals(c.x, c.y), c.equal) << str(c.x).size() << " " << str(c.y).size();
    EXPECT_EQ(XPath2Utils::compare(c.x, c.y), c.compare);
  }
  EXPECT_EQ(XPath2Utils::uintStrlen(nullptr), 0u);
  EXPECT_EQ(XPath2Utils::intStrlen(u"abcd"), 4);
}

TEST_F(XPath2UtilsTest, NumToBuf) {
  // The smallest int is written as a subtraction because 2147483648 does not fit an int. It has no
  // positive counterpart in int, so a conversion that simply negates its argument would fail on
  // it.
  struct {
    int value;
    const XMLCh *text;
  } cases[] = {{0, u"0"}, {-42, u"-42"}, {7, u"7"}, {2147483647, u"2147483647"},
               {-2147483647 - 1, u"-2147483648"}};
  for (const auto &c : cases) {
    xercesc::XMLBuffer buf;
    // The leading x shows that the number is appended rather than written over the buffer's
    // contents.
    buf.append(u"x");
    XPath2Utils::numToBuf(c.value, buf);
    EXPECT_EQ(str(buf.getRawBuffer()), u"x" + str(c.text));
  }
  xercesc::XMLBuffer buf;
  // The suffix keeps the value unsigned. Handled as a 32-bit int, the same bits would print as -1.
  XPath2Utils::numToBuf(4294967295u, buf);
  EXPECT_EQ(str(buf.getRawBuffer()), u"4294967295");
}

TEST_F(XPath2UtilsTest, PooledStrings) {
  EXPECT_EQ(str(XPath2Utils::asStr(u'q', &mm)), u"q");
  EXPECT_EQ(str(XPath2Utils::concatStrings(u"ab", u'c', &mm)), u"abc");
  // A null second part adds nothing.
  EXPECT_EQ(str(XPath2Utils::concatStrings(u"ab", nullptr, &mm)), u"ab");
  EXPECT_EQ(str(XPath2Utils::concatStrings(u"a", u"b", u"c", &mm)), u"abc");
  EXPECT_EQ(str(XPath2Utils::subString(u"abcdef", 1, 3, &mm)), u"bcd");
  // A start equal to the length is allowed as long as the count is zero. One position further is
  // an error, as SubStringErrors checks.
  EXPECT_EQ(str(XPath2Utils::subString(u"abc", 3, 0, &mm)), u"");
  EXPECT_EQ(str(XPath2Utils::deleteData(u"abcdef", 1, 2, &mm)), u"adef");
  // deleteData cuts an overlong count down to the end of the text, whereas subString throws for
  // one.
  EXPECT_EQ(str(XPath2Utils::deleteData(u"abc", 1, 100, &mm)), u"a");
  EXPECT_EQ(str(XPath2Utils::deleteData(u"abc", 0, 1, &mm)), u"bc");
  // Null stays null and does not become an empty string, so the pointer itself is compared.
  EXPECT_EQ(XPath2Utils::deleteData(nullptr, 0, 0, &mm), nullptr);
  EXPECT_EQ(str(XPath2Utils::toLower(u"AbC", &mm)), u"abc");
  EXPECT_EQ(str(XPath2Utils::toUpper(u"aBc", &mm)), u"ABC");
  // Blanks at both ends go away and each inner run, of whatever mix, becomes one space.
  EXPECT_EQ(str(XPath2Utils::toCollapsedWS(u"  a \t\n b  ", &mm)), u"a b");
}

// A high surrogate without a low one after it is a character of its own:
// the case change neither joins it with what follows nor reads past the
// end of the text behind it.
TEST_F(XPath2UtilsTest, CaseChangesKeepLoneSurrogates) {
  // In the case with two 0xDBFF units neither is followed by a low surrogate. Both must be kept,
  // and the y after them must still be mapped, so the scan may not swallow the unit it looked
  // ahead at.
  const struct {
    std::u16string in, upper, lower;
  } cases[] = {
      {u"ab\xD800", u"AB\xD800", u"ab\xD800"},
      {u"\xD800a\xD800", u"\xD800A\xD800", u"\xD800a\xD800"},
      {u"x\xDBFF\xDBFFy", u"X\xDBFF\xDBFFY", u"x\xDBFF\xDBFFy"},
      {u"\xDC00a\xD801\xDC28", u"\xDC00A\xD801\xDC00", u"\xDC00a\xD801\xDC28"},
      {u"\xD800", u"\xD800", u"\xD800"},
  };
  for (const auto &c : cases) {
    // On the general heap, so that a read past the end is seen.
    std::unique_ptr<XMLCh[]> text(new XMLCh[c.in.size() + 1]);
    // The extra unit is the terminator. The block ends right behind it, so skipping over the
    // terminator after a final high surrogate leaves the allocation.
    std::copy(c.in.c_str(), c.in.c_str() + c.in.size() + 1, text.get());
    EXPECT_EQ(str(XPath2Utils::toUpper(text.get(), &mm)), c.upper);
    EXPECT_EQ(str(XPath2Utils::toLower(text.get(), &mm)), c.lower);
  }
}

TEST_F(XPath2UtilsTest, SubStringErrors) {
  // Caught by hand because the message and the function name are checked too, which EXPECT_THROW
  // can't do.
  try {
    XPath2Utils::subString(nullptr, 0, 1, &mm);
    FAIL() << "no exception";
  } catch (const MiscException &e) {
    EXPECT_EQ(str(e.getError()), u"Cannot take substring of null string");
    EXPECT_EQ(str(e.getCppFunction()), u"XPath2Utils::subString");
  }
  // Past the end: Xerces-C's index error, whatever the count.
  EXPECT_THROW(XPath2Utils::subString(u"abc", 2, 5, &mm), xercesc::ArrayIndexOutOfBoundsException);
  EXPECT_THROW(XPath2Utils::subString(u"abc", 4, 0, &mm), xercesc::ArrayIndexOutOfBoundsException);
  // In 32-bit arithmetic 1 + 0xFFFFFFFF wraps to 0, so a range check that adds start and count
  // would let this through.
  EXPECT_THROW(XPath2Utils::subString(u"abc", 1, 0xFFFFFFFFu, &mm),
               xercesc::ArrayIndexOutOfBoundsException);
}

TEST_F(XPath2UtilsTest, NormalizeEOL) {
  // CR LF is one line end and a CR on its own is another. In "\r\r\n" the first CR stands alone
  // and the second pairs with LF, which gives two. "\n\r" is not a pair, so it also gives two.
  struct {
    const XMLCh *in, *out;
  } cases[] = {{u"\r\r\n", u"\n\n"}, {u"a\rb", u"a\nb"}, {u"a\r\nb\n", u"a\nb\n"},
               {u"\r", u"\n"},       {u"", u""},         {u"\n\r", u"\n\n"}};
  for (const auto &c : cases) EXPECT_EQ(str(XPath2Utils::normalizeEOL(c.in, &mm)), str(c.out));
}

TEST_F(XPath2UtilsTest, GetValAndContains) {
  XPath2Utils::StringVector tokens = XPath2Utils::getVal(u" a  b\t\r\nccc ", &mm);
  // Fatal, because the lines below index into the vector.
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(str(tokens[0]), u"a");
  EXPECT_EQ(str(tokens[2]), u"ccc");
  // Text made only of blanks yields no tokens, not one empty token.
  EXPECT_TRUE(XPath2Utils::getVal(u"   ", &mm).empty());
  // The literal is a different pointer from the stored token, so the search has to compare
  // contents.
  EXPECT_TRUE(XPath2Utils::containsString(tokens, u"b"));
  EXPECT_FALSE(XPath2Utils::containsString(tokens, u"d"));
}

TEST_F(XPath2UtilsTest, EscapeURI) {
  // The flag decides whether characters such as / and ? are escaped as well. Percent and # stay as
  // they are even then, so existing escapes are not escaped twice. U+00E9 and U+00FF give one byte
  // each, while U+20AC gives its three UTF-8 bytes. The surrogate pair of U+1F600 has to be joined
  // first to give the four bytes F0 9F 98 80.
  struct {
    const XMLCh *in;
    bool reserved;
    const XMLCh *out;
  } cases[] = {
    {u"a b/c", true, u"a%20b%2Fc"},
    {u"a b/c", false, u"a%20b/c"},
    {u"%#-_.!~*'()", true, u"%#-_.!~*'()"},
    {u";/?:@&=+$,[]", true, u"%3B%2F%3F%3A%40%26%3D%2B%24%2C%5B%5D"},
    {u";/?:@&=+$,[]", false, u";/?:@&=+$,[]"},
    {u"\"<>\\^`{|}", false, u"%22%3C%3E%5C%5E%60%7B%7C%7D"},
    {u"\u00E9\u00FF", true, u"%E9%FF"},
    {u"\u20AC", true, u"%E2%82%AC"},
    {u"\U0001F600", true, u"%F0%9F%98%80"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(str(XPath2Utils::escapeURI(c.in, c.reserved, &mm)), str(c.out)) << str(c.in).size();
  // Empty input gives null, not an empty string, so callers must be ready for a null result.
  EXPECT_EQ(XPath2Utils::escapeURI(u"", true, &mm), nullptr);
  EXPECT_EQ(XPath2Utils::escapeURI(nullptr, true, &mm), nullptr);
}

TEST_F(XPath2UtilsTest, IsValidURI) {
  // The check is lenient about a raw space, relative paths and empty text. It refuses an unclosed
  // bracket, a percent sign without two hex digits and a second #.
  struct {
    const XMLCh *uri;
    bool valid;
  } cases[] = {{u"a b", true},           {u"http://example.com/x?y#z", true},
               {u"../rel/path", true},   {u"", true},
               {u"http://[bad", false},  {u"%zz", false},
               {u"a#b#c", false}};
  for (const auto &c : cases) EXPECT_EQ(XPath2Utils::isValidURI(c.uri, &mm), c.valid) << str(c.uri).size();
}

TEST_F(XPath2UtilsTest, QNames) {
  // Only the first colon separates, so any later ones belong to the local part.
  EXPECT_EQ(str(XPath2NSUtils::getLocalName(u"p:q:r")), u"q:r");
  EXPECT_EQ(str(XPath2NSUtils::getLocalName(u"r")), u"r");
  EXPECT_EQ(str(XPath2NSUtils::getPrefix(u"p:q:r", &mm)), u"p");
  EXPECT_EQ(str(XPath2NSUtils::getPrefix(u"r", &mm)), u"");
  // A name without a prefix gives an empty string, not null. That matters because qualifyName
  // treats the two differently.
  EXPECT_NE(XPath2NSUtils::getPrefix(u"r", &mm), nullptr);
  const XMLCh *local = u"l";
  // With a null prefix the very same pointer comes back without a copy, so the result lives only
  // as long as the local name passed in.
  EXPECT_EQ(XPath2NSUtils::qualifyName(nullptr, local, &mm), local);
  // An empty prefix still gets its colon. Only null means that there is no prefix.
  EXPECT_EQ(str(XPath2NSUtils::qualifyName(u"", local, &mm)), u":l");
  EXPECT_EQ(str(XPath2NSUtils::qualifyName(u"p", local, &mm)), u"p:l");
}

TEST_F(XPath2UtilsTest, Sorters) {
  XMLChSort lt;
  EXPECT_TRUE(lt(u"a", u"b"));
  EXPECT_FALSE(lt(u"b", u"a"));
  // Equal keys must compare false both ways, since the ordered standard containers rely on a
  // strict ordering.
  EXPECT_FALSE(lt(u"a", u"a"));
  QNameSort qlt;
  typedef std::pair<const XMLCh *, const XMLCh *> P;
  // The first member decides although the second ones are in the opposite order. The second counts
  // only when the first are equal.
  EXPECT_TRUE(qlt(P(u"a", u"z"), P(u"b", u"a")));
  EXPECT_TRUE(qlt(P(u"a", u"a"), P(u"a", u"b")));
  EXPECT_FALSE(qlt(P(u"a", u"b"), P(u"a", u"b")));
}

TEST(TranscodingHolders, RoundTrip) {
  XPath2MemoryManagerImpl mm;
  struct {
    const char *utf8;
    std::u16string utf16;
  } cases[] = {{"", u""}, {"abc", u"abc"}, {"caf\xC3\xA9", u"caf\u00E9"},
               {"\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"}};
  for (const auto &c : cases) {
    // Each text is converted with and without a memory manager. The casts give both list elements
    // one type, without which the range can't be deduced.
    for (xercesc::MemoryManager *m : {static_cast<xercesc::MemoryManager *>(nullptr),
                                      static_cast<xercesc::MemoryManager *>(&mm)}) {
      XStr x(c.utf8, m);
      EXPECT_EQ(std::u16string(x.str()), c.utf16);
      UTF8Str u(c.utf16.c_str(), m);
      EXPECT_STREQ(u.str(), c.utf8);
    }
  }
  // Text that the other form cannot hold is refused, never garbled.
  const std::u16string unpaired[] = {{u'a', 0xD800, u'b'}, {u'a', 0xD800}, {0xDC00, u'a'},
                                     {0xDC00, 0xD800}};
  for (const std::u16string &s : unpaired)
    EXPECT_THROW(UTF8Str(s.c_str()), xercesc::TranscodingException);
  // The text ends after the first byte of a two-byte character. Only the refusal is pinned here,
  // not the type of the exception.
  EXPECT_ANY_THROW(XStr("a\xC3"));
  EXPECT_EQ(std::u16string(XStr(nullptr).str()), u"");
  EXPECT_STREQ(UTF8Str(nullptr).str(), "");
  XStr owned("abc");
  // Ownership passes to the caller, and the holder keeps nothing, so a second call gives null. No
  // manager was passed, and the array is released with delete[].
  XMLCh *taken = owned.adopt();
  EXPECT_EQ(owned.adopt(), nullptr);
  EXPECT_EQ(std::u16string(taken), u"abc");
  delete[] taken;
}

// --- readSource -------------------------------------------------------------

// A stream that hands out at most `chunk` bytes per read and reports a
// content type.
class ChunkStream : public xercesc::BinInputStream {
public:
  // The content type is kept as a pointer, so the caller's string must outlive the stream. The
  // data is held by the stream itself.
  ChunkStream(std::string data, size_t chunk, const XMLCh *contentType)
    : data_(std::move(data)), chunk_(chunk), type_(contentType) {}
  XMLFilePos curPos() const override { return pos_; }
  XMLSize_t readBytes(XMLByte *const toFill, const XMLSize_t maxToRead) override {
    // Zero bytes tell the reader that the stream has ended, so chunk_ must be at least 1. pos_
    // never passes the size of the data, which keeps the unsigned subtraction from wrapping.
    size_t n = std::min({maxToRead, chunk_, data_.size() - pos_});
    std::memcpy(toFill, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  const XMLCh *getContentType() const override { return type_; }

private:
  std::string data_;
  size_t pos_ = 0, chunk_;
  const XMLCh *type_;
};

// Runs readSource on a new stream and copies the text out before the manager and the buffer go
// away. A null type or encoding means that this source of information is absent.
std::u16string readAll(const std::string &bytes, size_t chunk, const XMLCh *type,
                       const XMLCh *encoding, bool sniff) {
  XPath2MemoryManagerImpl mm;
  ChunkStream stream(bytes, chunk, type);
  xercesc::XMLBuffer buf;
  XPath2Utils::readSource(&stream, &mm, buf, encoding, sniff);
  return std::u16string(buf.getRawBuffer(), buf.getLen());
}

TEST(ReadSource, CharacterStraddlingTheBufferBoundary) {
  // 1023 ASCII bytes, then the two bytes of U+00E9 across bytes 1023/1024,
  // then enough to pass 2048 bytes, with a second split at 2047/2048.
  std::string bytes(1023, 'a');
  bytes += "\xC3\xA9";
  // 1023 + 2 + 1022 = 2047, so the next character starts at the last byte before 2048 and has its
  // other two bytes behind it.
  bytes += std::string(1022, 'b');
  bytes += "\xE2\x82\xAC";  // U+20AC from byte 2047
  bytes += std::string(100, 'c');
  std::u16string expected = std::u16string(1023, u'a') + u"\u00E9" + std::u16string(1022, u'b') +
                            u"\u20AC" + std::u16string(100, u'c');
  // Single bytes split every multi-byte character, 700 puts read ends out of step with 1024, and
  // the largest size exceeds the 2150 bytes, so only the reader's own requests limit each read.
  for (size_t chunk : {size_t(1), size_t(7), size_t(700), size_t(1024), size_t(1 << 20)}) {
    for (bool sniff : {false, true}) {
      EXPECT_EQ(readAll(bytes, chunk, nullptr, nullptr, sniff), expected)
        << "chunk " << chunk << " sniff " << sniff;
    }
  }
}

// Random texts of one- to four-byte characters, read through streams with
// random short reads, come back exactly.
TEST(ReadSource, RandomUtf8AcrossShortReads) {
  std::mt19937 rng(99);
  // The samples sit on the edges of the encoding lengths: 0x7FF is the last two-byte character,
  // 0x800 the first of three bytes, 0x10000 the first of four and 0x10FFFF the last of all.
  const unsigned int samples[] = {0x41, 0x7A, 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0x10000, 0x1F600,
                                  0x10FFFF};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::u16string expected;
    // The count may be 0, so empty texts are covered as well.
    size_t count = rng() % 3000;
    for (size_t i = 0; i < count; ++i) {
      unsigned int cp = samples[rng() % (sizeof samples / sizeof samples[0])];
      // The bytes are encoded by hand so that the expectation does not depend on the transcoder
      // under test. 0x20AC gives 0xE0 | 2 = E2, then 82, then AC.
      if (cp < 0x80) {
        bytes += static_cast<char>(cp);
      } else if (cp < 0x800) {
        bytes += static_cast<char>(0xC0 | (cp >> 6));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        bytes += static_cast<char>(0xE0 | (cp >> 12));
        bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        bytes += static_cast<char>(0xF0 | (cp >> 18));
        bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
      }
      if (cp > 0xFFFF) {
        expected += static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10));
        expected += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
      } else {
        expected += static_cast<char16_t>(cp);
      }
    }
    // The added 1 rules out a size of zero, which would look like the end of the stream.
    size_t chunk = 1 + rng() % 1500;
    bool sniff = rng() % 2;
    ASSERT_EQ(readAll(bytes, chunk, nullptr, nullptr, sniff), expected)
      << "round " << round << " chunk " << chunk;
  }
}

TEST(ReadSource, EncodingChoice) {
  const std::string latin1 = "caf\xE9";  // not valid UTF-8
  // The length is given because the zero bytes would otherwise end the literal after its first
  // character. Six characters of two bytes make 12.
  const std::string utf16le("<\0?\0x\0m\0l\0 \0", 12);
  // The cases pin an order of precedence: the caller's encoding first, then a charset in the
  // content type, then sniffing if requested, and UTF-8 last. A content type without a charset
  // does not block sniffing.
  struct {
    const char *what;
    std::string bytes;
    const XMLCh *type, *encoding;
    bool sniff;
    std::u16string expected;
  } cases[] = {
    {"quoted charset beats sniffing", latin1, u"text/xml; charset=\"ISO-8859-1\"", nullptr, true,
     u"caf\u00E9"},
    {"bare charset, any case", latin1, u"text/xml;CHARSET=iso-8859-1", nullptr, false,
     u"caf\u00E9"},
    {"charset among parameters", latin1, u"text/xml; a=b; charset=ISO-8859-1; q=1", nullptr, false,
     u"caf\u00E9"},
    {"caller's encoding beats charset", latin1, u"text/xml; charset=UTF-8", u"ISO-8859-1", false,
     u"caf\u00E9"},
    {"sniffed UTF-16LE", utf16le, nullptr, nullptr, true, u"<?xml "},
    {"sniffed UTF-16LE behind a type without charset", utf16le, u"text/xml", nullptr, true,
     u"<?xml "},
    {"UTF-8 by default", "caf\xC3\xA9", nullptr, nullptr, false, u"caf\u00E9"},
    {"empty stream", "", nullptr, nullptr, true, u""},
  };
  // Three bytes per read make the start of the text arrive in pieces and split the two-byte units
  // of the UTF-16 samples.
  for (const auto &c : cases)
    EXPECT_EQ(readAll(c.bytes, 3, c.type, c.encoding, c.sniff), c.expected) << c.what;
}

TEST(ReadSource, Errors) {
  // No transcoder for the encoding, from the caller or from the content type.
  EXPECT_THROW(readAll("x", 10, nullptr, u"no-such-encoding", false), xercesc::TranscodingException);
  // An unknown charset in the content type is an error too and does not fall back to UTF-8.
  EXPECT_THROW(readAll("x", 10, u"text/plain; charset=no-such-encoding", nullptr, false),
               xercesc::TranscodingException);
  // A stream that ends inside a character is reported, not cut short.
  EXPECT_THROW(readAll("caf\xC3", 10, nullptr, nullptr, false), xercesc::TranscodingException);
  // Malformed input that the transcoder itself rejects.
  EXPECT_ANY_THROW(readAll("a\xFF\xFF" "b", 10, nullptr, nullptr, false));
}

TEST(ReadSource, FromInputSource) {
  XPath2MemoryManagerImpl mm;
  static const XMLByte bytes[] = {'h', 0xC3, 0xA9};
  // The source is read twice below, and each reading has to start again from the first byte. The
  // array is static and stays outside the source's ownership.
  xercesc::MemBufInputSource src(bytes, sizeof bytes, "mem");
  xercesc::XMLBuffer buf;
  EXPECT_TRUE(XPath2Utils::readSource(src, &mm, buf));
  EXPECT_EQ(std::u16string(buf.getRawBuffer()), u"h\u00E9");

  // An encoding set on the source replaces the UTF-8 default, so the bytes C3 and A9 now become
  // two characters instead of one.
  src.setEncoding(u"ISO-8859-1");
  buf.reset();
  EXPECT_TRUE(XPath2Utils::readSource(src, &mm, buf));
  EXPECT_EQ(std::u16string(buf.getRawBuffer()), u"h\u00C3\u00A9");

  // A source that can't be opened is reported by the return value, unlike undecodable text, which
  // throws in the tests above.
  xercesc::LocalFileInputSource missing(u"/nonexistent/dir/file.xml");
  EXPECT_FALSE(XPath2Utils::readSource(missing, &mm, buf));
}

}  // namespace
