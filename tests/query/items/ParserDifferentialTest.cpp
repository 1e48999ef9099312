// The lexical readers of decimals and doubles against two other readers of
// the same texts: Xerces-C's validators must accept exactly the texts that
// our parsers read as numbers, and the numbers must be those that strtod
// reads. Texts are drawn at random (fixed seed) from the characters that
// matter to the grammars.
//
// A decimal text of a point alone passes Xerces-C's validator but not our
// parser; the factory then raises the parser's lexical error. The double
// texts "+." and "-." pass it too, and the scan reads them as NaN.
#include "ItemsTestSupport.hpp"

#include <cstdlib>
#include <random>
#include <string>

#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>

#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"

using namespace itest;

namespace {

std::string randomText(std::mt19937 &rng, const std::string &alphabet, size_t maxLength)
{
  std::uniform_int_distribution<size_t> length(0, maxLength);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string s;
  for(size_t i = length(rng); i > 0; --i) s += alphabet[pick(rng)];
  return s;
}

std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

bool xercesAccepts(Context &c, const XMLCh *type, const std::u16string &text)
{
  xercesc::DatatypeValidator *v = c.cache().getDatatypeValidator(XS, type);
  try {
    v->validate(text.c_str(), 0, c.getMemoryManager());
  }
  catch(const xercesc::XMLException &) {
    return false;
  }
  return true;
}

} // namespace

TEST(ParserDifferential, DecimalAcceptsWhatXercesAccepts)
{
  Context c;
  std::mt19937 rng(20261226);
  int numbers = 0;
  for(int i = 0; i < 20000; ++i) {
    std::string text = randomText(rng, "0123456789+-.0123456789", 8);
    bool ours = true;
    MAPM value;
    try {
      value = ATDecimalOrDerivedImpl::parseDecimal(u16(text).c_str());
    }
    catch(const XQException &) {
      ours = false;
    }
    // Xerces-C takes a point without digits ("." "+." "-.") for a decimal;
    // the value class refuses it, so the creation still fails.
    bool digits = text.find_first_of("0123456789") != std::string::npos;
    bool theirs = xercesAccepts(c, u"decimal", u16(text)) && digits;
    EXPECT_EQ(ours, theirs) << "'" << text << "'";
    if(ours) {
      ++numbers;
      EXPECT_EQ(value.toDouble(), std::strtod(text.c_str(), 0)) << text;
    }
  }
  EXPECT_GT(numbers, 1000);
}

TEST(ParserDifferential, DoubleScanReadsWhatXercesAccepts)
{
  Context c;
  std::mt19937 rng(122620);
  int numbers = 0;
  for(int i = 0; i < 20000; ++i) {
    std::string text = randomText(rng, "0123456789+-.eE0123456789", 9);
    Numeric::State state;
    MAPM value = ATDoubleOrDerivedImpl::parseDouble(u16(text).c_str(), state);
    bool ours = state != Numeric::NaN;
    // Xerces-C takes "+." and "-." for doubles; the scan reads them as NaN.
    bool signAndPoint = text == "+." || text == "-.";
    EXPECT_EQ(ours, xercesAccepts(c, u"double", u16(text)) && !signAndPoint) << "'" << text << "'";
    if(ours) {
      ++numbers;
      double expected = std::strtod(text.c_str(), 0);
      EXPECT_EQ(state == Numeric::NEG_NUM || state == Numeric::NEG_INF, std::signbit(expected)) << text;
      if(expected == 0 || std::isinf(expected)) continue;  // zeros and overflow: the range tests
      EXPECT_EQ(value.toDouble(), expected) << text;
    }
  }
  EXPECT_GT(numbers, 1000);
}

TEST(ParserDifferential, PointWithoutDigitsIsNotADecimal)
{
  Context c;
  for(const XMLCh *text : {u".", u"+.", u"-."}) {
    std::u16string type;
    EXPECT_EQ(errorOf([&] { make(c, u"decimal", text); }, &type), u"Invalid representation of decimal [err:FORG0001]");
    EXPECT_EQ(type, u"XPath2TypeCastException");
    EXPECT_EQ(errorOf([&] { make(c, u"string", text)->castAs(AnyAtomicType::DECIMAL, 0, 0, &c); }),
              u"Invalid representation of decimal [err:FORG0001]");
    EXPECT_FALSE(make(c, u"string", text)->castable(AnyAtomicType::DECIMAL, 0, 0, &c));
  }
}
