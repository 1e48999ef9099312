// Normalisation and case mapping: fixed cases, unpaired surrogates, the
// Unicode conformance file, and ICU as an oracle over every code point and
// over random mixed strings.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <xercesc/framework/XMLBuffer.hpp>

#include "utils/UCANormalizer.hpp"

namespace {

// Every operation under test takes zero-terminated UTF-16 and a buffer to write to, so one pointer
// type lets the tables below choose among them. U+0000 can't be passed this way, which is why the
// loops over all code points start at 1.
typedef void (*Operation)(const XMLCh *, xercesc::XMLBuffer &);

// The result is copied by length, not up to a terminator, so a stray zero unit in the output would
// show up as a difference.
std::u16string run(Operation op, const std::u16string &in) {
  xercesc::XMLBuffer buf;
  op(in.c_str(), buf);
  return std::u16string(buf.getRawBuffer(), buf.getLen());
}

// Values up to 0xFFFF go in as one unit, surrogates included.
std::u16string fromCodePoints(const std::vector<unsigned int> &cps) {
  std::u16string s;
  for (unsigned int cp : cps) {
    if (cp > 0xFFFF) {
      // For 0x10400 the offset is 0x400, so the high half is 0xD800 | 1 = 0xD801 and the low half
      // is 0xDC00. The low half needs no subtraction because the low ten bits of 0x10000 are zero.
      s.push_back(static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10)));
      s.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      s.push_back(static_cast<char16_t>(cp));
    }
  }
  return s;
}

// Turns {0x41, 0x300} into "0041 0300". Each unit has exactly four digits, so comparing two such
// strings is as strict as comparing the texts, and failures on marks or lone surrogates stay
// readable.
std::string hex(const std::u16string &s) {
  std::string out;
  char unit[8];
  for (char16_t c : s) {
    std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

struct Named {
  const char *name;
  Operation op;
};

// The surrogate test walks this table, so an operation left out of it is not checked for unpaired
// surrogates.
const Named kOperations[] = {
  {"normalizeC", Normalizer::normalizeC},
  {"normalizeD", Normalizer::normalizeD},
  {"normalizeKC", Normalizer::normalizeKC},
  {"normalizeKD", Normalizer::normalizeKD},
  {"removeDiacritics", Normalizer::removeDiacritics},
  {"caseFold", Normalizer::caseFold},
  {"caseFoldAndRemoveDiacritics", Normalizer::caseFoldAndRemoveDiacritics},
  {"lowerCase", Normalizer::lowerCase},
  {"upperCase", Normalizer::upperCase},
};

TEST(Normalizer, FixedCases) {
  // Both lists hold code points, not UTF-16 units. In the reordering cases 0x323 has combining
  // class 220 and 0x301 has 230, so 0x323 moves to the front. NFC then joins 0x61 with 0x323 to
  // 0x1EA1 and leaves 0x301, as no composite exists for that pair.
  struct Case {
    const char *what;
    Operation op;
    std::vector<unsigned int> in, out;
  } cases[] = {
    {"NFD splits A-grave", Normalizer::normalizeD, {0xC0}, {0x41, 0x300}},
    {"NFC joins A + grave", Normalizer::normalizeC, {0x41, 0x300}, {0xC0}},
    {"NFKD maps no-break space", Normalizer::normalizeKD, {0xA0}, {0x20}},
    {"NFD keeps no-break space", Normalizer::normalizeD, {0xA0}, {0xA0}},
    {"NFC without composite", Normalizer::normalizeC, {0x78, 0x301}, {0x78, 0x301}},
    {"canonical reordering", Normalizer::normalizeD, {0x61, 0x301, 0x323}, {0x61, 0x323, 0x301}},
    {"NFC after reordering", Normalizer::normalizeC, {0x61, 0x301, 0x323}, {0x1EA1, 0x301}},
    {"blocked mark stays", Normalizer::normalizeC, {0x61, 0x301, 0x301}, {0xE1, 0x301}},
    {"NFKC ligature", Normalizer::normalizeKC, {0xFB01}, {0x66, 0x69}},
    {"NFD Hangul LV", Normalizer::normalizeD, {0xAC00}, {0x1100, 0x1161}},
    {"NFD Hangul LVT", Normalizer::normalizeD, {0xAC01}, {0x1100, 0x1161, 0x11A8}},
    {"NFC jamo to syllable", Normalizer::normalizeC, {0x1100, 0x1161, 0x11A8}, {0xAC01}},
    {"NFC keeps syllable", Normalizer::normalizeC, {0xAC01}, {0xAC01}},
    {"NFC starter pair", Normalizer::normalizeC, {0x0B47, 0x0B3E}, {0x0B4B}},
    {"NFC composition exclusion", Normalizer::normalizeC, {0x1D15E}, {0x1D157, 0x1D165}},
    {"NFC supplementary unchanged", Normalizer::normalizeC, {0x10400, 0x41}, {0x10400, 0x41}},
    {"fold sharp s", Normalizer::caseFold, {0xDF}, {0x73, 0x73}},
    {"upper sharp s", Normalizer::upperCase, {0xDF}, {0x53, 0x53}},
    {"lower dotted I", Normalizer::lowerCase, {0x130}, {0x69, 0x307}},
    {"lower supplementary", Normalizer::lowerCase, {0x10400}, {0x10428}},
    {"upper final sigma unconditional", Normalizer::upperCase, {0x3C2}, {0x3A3}},
    {"remove acute", Normalizer::removeDiacritics, {0xE9}, {0x65}},
    {"fold and strip", Normalizer::caseFoldAndRemoveDiacritics, {0xC9, 0x53}, {0x65, 0x73}},
    {"empty input", Normalizer::normalizeC, {}, {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hex(run(c.op, fromCodePoints(c.in))), hex(fromCodePoints(c.out))) << c.what;
  }
}

TEST(Normalizer, OutputIsAppended) {
  xercesc::XMLBuffer buf;
  buf.append(u"pre:");
  // Operations must add to what the buffer already holds. One that reset it first would leave "AB"
  // here.
  Normalizer::upperCase(u"ab", buf);
  EXPECT_EQ(std::u16string(buf.getRawBuffer()), u"pre:AB");
}

// An unpaired surrogate passes through every operation unchanged, and the
// characters around it are still transformed and not lost.
TEST(Normalizer, UnpairedSurrogatesPassThrough) {
  // In the last entry the first 0xD800 is followed by another high surrogate and so stands alone,
  // while the second one forms U+10000 with 0xDC00.
  const std::u16string inputs[] = {
    {u'a', 0xD800, u'b'},           // lone high before a letter
    {u'a', 0xD800},                 // lone high at the very end
    {0xD800},                       // nothing but a high surrogate
    {u'a', 0xDC00, u'b'},           // lone low
    {0xDC00, 0xD800, u'a'},         // reversed pair
    {0xD800, 0xD800, 0xDC00, u'a'}, // high, then a proper pair
  };
  for (const Named &n : kOperations) {
    for (const std::u16string &in : inputs) {
      std::u16string out = run(n.op, in);
      // Map the letters with the same operation one at a time to get the
      // expected text around the surrogates.
      std::u16string expected;
      // Building the expectation piece by piece works only because no input has characters that
      // interact. A letter followed by a combining mark would compose in the whole text but not
      // here.
      for (size_t i = 0; i < in.size(); ++i) {
        // The bounds check comes before the look at the next unit, so a high surrogate at the very
        // end falls through to the lone case.
        if (in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
          expected += run(n.op, in.substr(i, 2));
          // Steps over the low half, which was mapped together with its high half and must not be
          // seen again as a lone one.
          ++i;
        } else if (in[i] >= 0xD800 && in[i] <= 0xDFFF) {
          // Copied without calling the operation, so an operation that alters a lone surrogate
          // can't also alter the expectation.
          expected += in[i];
        } else {
          expected += run(n.op, in.substr(i, 1));
        }
      }
      EXPECT_EQ(hex(out), hex(expected)) << n.name << " of " << hex(in);
    }
  }
}

// --- The Unicode conformance file -----------------------------------------

std::u16string parseColumn(const std::string &text) {
  // A column is a list of hexadecimal code points separated by blanks, such as "0061 0301". An
  // empty column gives an empty string.
  std::vector<unsigned int> cps;
  std::istringstream in(text);
  std::string cp;
  while (in >> cp) cps.push_back(static_cast<unsigned int>(std::stoul(cp, nullptr, 16)));
  return fromCodePoints(cps);
}

// Checks every line of a NormalizationTest.txt stream; returns the number of
// lines checked. Code points listed in part 1 are recorded in `listed`.
size_t checkConformance(std::istream &in, std::vector<bool> *listed) {
  size_t lines = 0;
  // The current part is kept across lines, since a part header applies to all data lines up to the
  // next header.
  std::string line, part;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '@') {
      // Keeps only the marker, so "@Part1 # text" becomes "@Part1". Without a blank the whole line
      // is taken.
      part = line.substr(0, line.find_first_of(" \t"));
      continue;
    }
    std::vector<std::u16string> c;
    // The trailing comment is cut off first, because semicolons inside it would be taken for
    // column separators.
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string field;
    while (std::getline(fields, field, ';') && c.size() < 5) c.push_back(parseColumn(field));
    // Incomplete lines are skipped and not counted, so a damaged file shows up in the minimum
    // count that the callers demand.
    if (c.size() < 5) continue;
    ++lines;
    if (listed && part == "@Part1") {
      // Part 1 has a single character in its first column, so two units mean a surrogate pair.
      // 0xD801 0xDC00 gives 0x10000 + (1 << 10) + 0 = 0x10400.
      unsigned int cp = c[0].size() == 2 ? 0x10000 + ((c[0][0] - 0xD800) << 10) + (c[0][1] - 0xDC00)
                                         : c[0][0];
      (*listed)[cp] = true;
    }
    // The columns are source, NFC, NFD, NFKC and NFKD. The first three are canonically equivalent,
    // so NFC of each is column 1 and NFD is column 2. The last two have lost compatibility
    // distinctions, so their NFC is column 3 and their NFD column 4. NFKC and NFKD give columns 3
    // and 4 from any of the five.
    for (int i = 0; i < 5; ++i) {
      const std::u16string &src = c[i];
      EXPECT_EQ(hex(run(Normalizer::normalizeC, src)), hex(c[i < 3 ? 1 : 3])) << "NFC " << line;
      EXPECT_EQ(hex(run(Normalizer::normalizeD, src)), hex(c[i < 3 ? 2 : 4])) << "NFD " << line;
      EXPECT_EQ(hex(run(Normalizer::normalizeKC, src)), hex(c[3])) << "NFKC " << line;
      EXPECT_EQ(hex(run(Normalizer::normalizeKD, src)), hex(c[4])) << "NFKD " << line;
    }
    // Stopping early also lowers the returned count, so the caller's minimum may fail as a second
    // message.
    if (::testing::Test::HasFailure()) break;  // one broken line is enough to read
  }
  return lines;
}

TEST(Normalizer, ConformanceSubset) {
  std::ifstream in(KV_TEST_SOURCE_DIR "/data/NormalizationTestSubset.txt");
  ASSERT_TRUE(in) << "fixture missing";
  // The minimum keeps a truncated fixture from passing by checking next to nothing. No list is
  // recorded, because absence from a subset says nothing about a character being unchanged.
  EXPECT_GT(checkConformance(in, nullptr), 2000u);
}

TEST(Normalizer, ConformanceFullFile) {
  const char *path = "/usr/share/unicode/NormalizationTest.txt.bz2";
  // The file is probed first because popen only starts a shell and succeeds even when the command
  // in it can't run.
  if (std::FILE *f = std::fopen(path, "rb")) {
    std::fclose(f);
  } else {
    GTEST_SKIP() << path << " not installed";
  }
  std::FILE *pipe = popen("bzip2 -dc /usr/share/unicode/NormalizationTest.txt.bz2", "r");
  if (pipe == nullptr) GTEST_SKIP() << "bzip2 not available";
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  // The exit status reveals a missing bzip2 or a broken archive. pclose stands first in the
  // condition so that the pipe is closed in every case.
  if (pclose(pipe) != 0 || text.empty()) GTEST_SKIP() << "bzip2 failed";

  std::istringstream in(text);
  std::vector<bool> listed(0x110000, false);
  EXPECT_GT(checkConformance(in, &listed), 18000u);
  // Every code point not listed in part 1 is unchanged by all four forms.
  for (unsigned int cp = 1; cp < 0x110000 && !HasFailure(); ++cp) {
    // Surrogates are not characters and have no entry in the file. They have their own test above.
    if (listed[cp] || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    std::u16string s = fromCodePoints({cp});
    for (Operation op : {Normalizer::normalizeC, Normalizer::normalizeD, Normalizer::normalizeKC,
                         Normalizer::normalizeKD})
      EXPECT_EQ(hex(run(op, s)), hex(s)) << "code point " << std::hex << cp;
  }
}

// --- ICU as an oracle ------------------------------------------------------

std::u16string icuNormalize(const icu::Normalizer2 *n, const std::u16string &s) {
  // The length is passed explicitly, so ICU does not look for a terminator. A failed status is
  // recorded but does not end the test.
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = n->normalize(icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())), status);
  EXPECT_TRUE(U_SUCCESS(status));
  return std::u16string(out.getBuffer(), out.length());
}

// The ICU functions differ in their extra arguments, a locale or a folding option. The three
// wrappers fix those so that icuCase can take any of them.
typedef int32_t (*IcuCase)(UChar *, int32_t, const UChar *, int32_t, UErrorCode *);

int32_t icuUpper(UChar *d, int32_t dl, const UChar *s, int32_t sl, UErrorCode *e) {
  return u_strToUpper(d, dl, s, sl, "", e);
}
int32_t icuLower(UChar *d, int32_t dl, const UChar *s, int32_t sl, UErrorCode *e) {
  return u_strToLower(d, dl, s, sl, "", e);
}
// The default option selects the ordinary foldings rather than the Turkic ones for dotted and
// dotless i.
int32_t icuFold(UChar *d, int32_t dl, const UChar *s, int32_t sl, UErrorCode *e) {
  return u_strFoldCase(d, dl, s, sl, U_FOLD_CASE_DEFAULT, e);
}

std::u16string icuCase(IcuCase f, const std::u16string &s) {
  // Callers must pass text whose mapping fits in 64 units. The only caller passes single code
  // points.
  UChar out[64];
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = f(out, 64, s.data(), static_cast<int32_t>(s.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  return std::u16string(out, len);
}

// Forms C and KC skip the transform chain for texts that are already
// normalised; this runs the chain itself so that it is checked on those too.
std::u16string viaChain(const std::u16string &s, bool canonicalOnly) {
  // The chain is built from its end, since each stage takes a pointer to the next one. Text flows
  // from transformUTF16 through normalize into out and so into buf, and all three locals must
  // outlive that call.
  xercesc::XMLBuffer buf;
  XMLBufferTransform out(buf);
  NormalizeTransform normalize(canonicalOnly, true, &out);
  StringTransformer::transformUTF16(s.c_str(), &normalize);
  return std::u16string(buf.getRawBuffer(), buf.getLen());
}

// Holds pointers to ICU's shared instances. ICU owns them, so there is no destructor and they must
// not be deleted.
struct Forms {
  const icu::Normalizer2 *nfc, *nfd, *nfkc, *nfkd;
  Forms() {
    UErrorCode status = U_ZERO_ERROR;
    nfc = icu::Normalizer2::getNFCInstance(status);
    nfd = icu::Normalizer2::getNFDInstance(status);
    nfkc = icu::Normalizer2::getNFKCInstance(status);
    nfkd = icu::Normalizer2::getNFKDInstance(status);
  }
};

TEST(Normalizer, EveryCodePointAgreesWithIcu) {
  char icuVersion[U_MAX_VERSION_STRING_LENGTH];
  UVersionInfo v;
  u_getUnicodeVersion(v);
  u_versionToString(v, icuVersion);
  std::string ours = Normalizer::unicodeVersion();
  // Character properties differ between Unicode versions, so a comparison makes sense only on the
  // same one. The last component of our version is dropped before the prefix test: "15.0.0"
  // becomes "15.0", which matches an ICU that reports "15.0".
  if (std::string(icuVersion).rfind(ours.substr(0, ours.rfind('.')), 0) != 0)
    GTEST_SKIP() << "ICU has Unicode " << icuVersion << ", the tables " << ours;

  Forms f;
  int failures = 0;
  // The limit keeps a broken table from flooding the log. It is tested once per code point, so the
  // count can pass 20 by a few.
  for (unsigned int cp = 1; cp < 0x110000 && failures < 20; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::u16string s = fromCodePoints({cp});
    struct {
      const char *what;
      std::u16string ours, icu;
    } checks[] = {
      {"NFC", run(Normalizer::normalizeC, s), icuNormalize(f.nfc, s)},
      {"NFC chain", viaChain(s, true), icuNormalize(f.nfc, s)},
      {"NFKC chain", viaChain(s, false), icuNormalize(f.nfkc, s)},
      {"NFD", run(Normalizer::normalizeD, s), icuNormalize(f.nfd, s)},
      {"NFKC", run(Normalizer::normalizeKC, s), icuNormalize(f.nfkc, s)},
      {"NFKD", run(Normalizer::normalizeKD, s), icuNormalize(f.nfkd, s)},
      {"upper", run(Normalizer::upperCase, s), icuCase(icuUpper, s)},
      {"lower", run(Normalizer::lowerCase, s), icuCase(icuLower, s)},
      {"fold", run(Normalizer::caseFold, s), icuCase(icuFold, s)},
    };
    // Compared as a property because the table above has no ICU counterpart for removeDiacritics.
    if (RemoveDiacriticsTransform::isDiacritic(cp) != u_hasBinaryProperty(cp, UCHAR_DIACRITIC)) {
      ++failures;
      ADD_FAILURE() << "Diacritic property of U+" << std::hex << cp;
    }
    for (const auto &c : checks) {
      // A plain comparison avoids formatting hex strings for more than a million code points. They
      // are built only when a mismatch is reported.
      if (c.ours != c.icu) {
        ++failures;
        ADD_FAILURE() << c.what << " of U+" << std::hex << cp << ": " << hex(c.ours) << " vs ICU "
                      << hex(c.icu);
      }
    }
  }
}

// Random strings over starters, marks of several classes, jamo and
// composition-relevant characters exercise ordering and recomposition.
TEST(Normalizer, RandomStringsAgreeWithIcu) {
  // Some entries are near misses. 0x11A7 lies just before the first trailing consonant 0x11A8, so
  // 0xAC00 must not absorb it, while 0xAC00 with 0x11A8 does become 0xAC01. 0x0344 and 0x0F73
  // decompose into two marks, which then take part in the reordering.
  const unsigned int pool[] = {
    0x41, 0x61, 0x65, 0x6F, 0x55, 0xC5, 0xE9, 0x1EA1, 0x300, 0x301, 0x308, 0x323, 0x327, 0x334,
    0x345, 0x3B1, 0x1F00, 0x1100, 0x1161, 0x11A8, 0x11A7, 0xAC00, 0xAC01, 0x0B47, 0x0B3E, 0x0B57,
    0x0CC6, 0x0CD5, 0x0CC2, 0x3099, 0x304B, 0x30AB, 0x1D157, 0x1D165, 0x1D16E, 0xFB01, 0x2126,
    0x212B, 0x0F73, 0x0F71, 0x0F72, 0x05B8, 0x05B7, 0x0344, 0x1E9B, 0x20, 0xA0, 0xFF21};
  // The fixed seed makes a failure repeatable with the same standard library. Other libraries may
  // map the generator's numbers to other strings.
  std::mt19937 rng(12345);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> pick(0, sizeof(pool) / sizeof(pool[0]) - 1);
  std::uniform_int_distribution<int> length(1, 8);
  Forms f;
  for (int i = 0; i < 20000 && !HasFailure(); ++i) {
    std::vector<unsigned int> cps;
    for (int n = length(rng); n > 0; --n) cps.push_back(pool[pick(rng)]);
    std::u16string s = fromCodePoints(cps);
    EXPECT_EQ(hex(run(Normalizer::normalizeC, s)), hex(icuNormalize(f.nfc, s))) << hex(s);
    EXPECT_EQ(hex(run(Normalizer::normalizeD, s)), hex(icuNormalize(f.nfd, s))) << hex(s);
    EXPECT_EQ(hex(run(Normalizer::normalizeKC, s)), hex(icuNormalize(f.nfkc, s))) << hex(s);
    EXPECT_EQ(hex(run(Normalizer::normalizeKD, s)), hex(icuNormalize(f.nfkd, s))) << hex(s);
    // The chain agrees on the normalised forms as well as on the input.
    for (const std::u16string &t : {s, icuNormalize(f.nfc, s), icuNormalize(f.nfkc, s)}) {
      // The expectation is computed from t, not from s, because the two can differ. For U+FB01 the
      // NFKC text is "fi", whose NFC is "fi", while NFC of the original keeps U+FB01.
      EXPECT_EQ(hex(viaChain(t, true)), hex(icuNormalize(f.nfc, t))) << hex(t);
      EXPECT_EQ(hex(viaChain(t, false)), hex(icuNormalize(f.nfkc, t))) << hex(t);
    }
  }
}

}  // namespace
