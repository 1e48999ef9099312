// Unicode normalisation (forms C, D, KC, KD), full case mapping, case folding
// and diacritic removal over UTF-16 text.
//
// Each operation pushes the input one code point at a time through a chain of
// small transforms; every transform hands its output to the next one and the
// last one (XMLBufferTransform) appends UTF-16 to a Xerces-C XMLBuffer. The
// value 0 marks the end of the input and travels down the whole chain, so that
// transforms holding characters back (NormalizeTransform) can flush them.
//
// Chains live on the caller's stack and are built last element first; a
// transform never owns the next one. The character data are constant tables
// generated from the Unicode Character Database (UCANormalizerTables.inc, made
// by scripts/gen-unicode-tables.py), so any number of threads may normalise at
// once.

#ifndef VINTREL_UTILS_UCANORMALIZER_HPP
#define VINTREL_UTILS_UCANORMALIZER_HPP

#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class XMLBuffer;
XERCES_CPP_NAMESPACE_END

// One stage of a transform chain. pushChar receives one code point; 0 is the
// end of the input and must be passed on.
class StringTransform {
public:
  virtual ~StringTransform() {}
  virtual void pushChar(unsigned int ch) = 0;
};

// Feeds UTF-16 text into a chain.
class StringTransformer {
public:
  // Pushes every code point of the zero-terminated text (null counts as
  // empty) into the chain, then 0. A high surrogate followed by a low one is
  // combined into one supplementary code point; any unpaired surrogate is
  // pushed as a code point of its own, so that nothing after it is lost.
  static void transformUTF16(const XMLCh *source, StringTransform *transform);
};

// Last stage: appends code points to a buffer as UTF-16 (borrows the buffer).
class XMLBufferTransform : public StringTransform {
public:
  explicit XMLBufferTransform(xercesc::XMLBuffer &buffer) : buffer_(buffer) {}
  void pushChar(unsigned int ch) override;

private:
  xercesc::XMLBuffer &buffer_;
};

// Decomposes (canonically, or with compatibility mappings too), puts
// combining marks into canonical order and, for forms C and KC, recomposes.
class NormalizeTransform : public StringTransform {
public:
  // Borrows `next`.
  NormalizeTransform(bool canonicalOnly, bool compose, StringTransform *next)
    : canonical_(canonicalOnly), compose_(compose), next_(next) {}
  void pushChar(unsigned int ch) override;

  // The one-level decomposition of ch, a zero-terminated list, or null. With
  // the canonical-only flag set, compatibility mappings count as absent.
  const unsigned int *getDecomposition(unsigned int ch) const;
  // The primary composite of the pair, or 0xFFFFFFFF.
  static unsigned int getComposition(unsigned int first, unsigned int second);
  static unsigned int getCanonicalCombiningClass(unsigned int ch);
  // Hangul syllable composition (L+V, LV+T), or 0xFFFFFFFF.
  static unsigned int composeHangul(unsigned int first, unsigned int second);

  static const unsigned int NO_COMPOSITION = 0xFFFFFFFF;

private:
  void getRecursiveDecomposition(unsigned int ch);
  bool decomposeHangul(unsigned int ch);
  void addDecomposed(unsigned int ch, unsigned int cls);
  unsigned int compose(unsigned int first, unsigned int second) const;
  void composeInPlace();
  void passCache();
  void composeCache();

  bool canonical_;
  bool compose_;
  StringTransform *next_;
  // At most one starter, at the front, followed by non-starters in canonical
  // order. Each entry keeps the code point in its low 24 bits and its
  // combining class in the top 8, so that ordering and composition do not
  // look classes up again.
  std::vector<unsigned int> cache_;
};

class RemoveDiacriticsTransform : public StringTransform {
public:
  explicit RemoveDiacriticsTransform(StringTransform *next) : next_(next) {}
  void pushChar(unsigned int ch) override;
  static bool isDiacritic(unsigned int ch);

private:
  StringTransform *next_;
};

class CaseFoldTransform : public StringTransform {
public:
  explicit CaseFoldTransform(StringTransform *next) : next_(next) {}
  void pushChar(unsigned int ch) override;
  // The full case folding of ch (zero-terminated), or null.
  static const unsigned int *getCaseFold(unsigned int ch);

private:
  StringTransform *next_;
};

class LowerCaseTransform : public StringTransform {
public:
  explicit LowerCaseTransform(StringTransform *next) : next_(next) {}
  void pushChar(unsigned int ch) override;
  static const unsigned int *getLowerCase(unsigned int ch);

private:
  StringTransform *next_;
};

class UpperCaseTransform : public StringTransform {
public:
  explicit UpperCaseTransform(StringTransform *next) : next_(next) {}
  void pushChar(unsigned int ch) override;
  static const unsigned int *getUpperCase(unsigned int ch);

private:
  StringTransform *next_;
};

// Each operation appends the transformed input to `dest`; what the buffer
// held before stays in front.
class Normalizer {
public:
  static void normalizeC(const XMLCh *source, xercesc::XMLBuffer &dest);
  static void normalizeD(const XMLCh *source, xercesc::XMLBuffer &dest);
  static void normalizeKC(const XMLCh *source, xercesc::XMLBuffer &dest);
  static void normalizeKD(const XMLCh *source, xercesc::XMLBuffer &dest);

  static void removeDiacritics(const XMLCh *source, xercesc::XMLBuffer &dest);
  static void caseFold(const XMLCh *source, xercesc::XMLBuffer &dest);
  static void caseFoldAndRemoveDiacritics(const XMLCh *source, xercesc::XMLBuffer &dest);

  static void lowerCase(const XMLCh *source, xercesc::XMLBuffer &dest);
  static void upperCase(const XMLCh *source, xercesc::XMLBuffer &dest);

  // The version of the Unicode Character Database the tables come from.
  static const char *unicodeVersion();
};

#endif
