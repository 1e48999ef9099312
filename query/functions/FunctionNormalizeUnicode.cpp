// FunctionNormalizeUnicode: fn:normalize-unicode.
#include "functions/FunctionNormalizeUnicode.hpp"

#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "utils/UCANormalizer.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;

// Converts a string to a Unicode normalisation form chosen by name at run time. createSequence
// settles the form first, through formName when a second argument is given, then picks the
// matching Normalizer function and runs it once. An empty subject or an empty form name returns
// early without normalising.
const XMLCh FunctionNormalizeUnicode::name[] = u"normalize-unicode";
const unsigned int FunctionNormalizeUnicode::minArgs = 1;
const unsigned int FunctionNormalizeUnicode::maxArgs = 2;

namespace {

// The form named by `text`, upper-cased and trimmed of whitespace. The
// upper-casing reads by code point, so that a lone high surrogate at the
// end of the name is read as itself and nothing past the name is read.
std::u16string formName(const XMLCh *text, XPath2MemoryManager *mm)
{
  xercesc::XMLBuffer upper(BUFFER_SIZE, mm);
  Normalizer::upperCase(text, upper);
  std::u16string form(upper.getRawBuffer());
  const size_t first = form.find_first_not_of(u"\t\n\r ");
  // A name that is empty or all whitespace becomes the empty string, which createSequence takes as
  // a request for no normalisation.
  if(first == std::u16string::npos) return std::u16string();
  size_t last = form.size();
  while(isSpace(form[last - 1])) --last;
  // For " nfc " the upper-cased text has size 5, first is 1 and last drops from 5 to 4, so three
  // characters from index 1 are kept: "NFC".
  return form.substr(first, last - first);
}

}

FunctionNormalizeUnicode::FunctionNormalizeUnicode(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionNormalizeUnicode::createSequence(DynamicContext *context, int) const
{
  Sequence subject = getParamNumber(1, context)->toSequence(context);
  // Returns before the second argument is evaluated, so an unknown form name raises no error when
  // the subject is empty.
  if(subject.isEmpty()) return stringResult(u"", context);
  const XMLCh *input = subject.first()->asString(context);

  // The default for a call with one argument.
  std::u16string form = u"NFC";
  if(getNumArgs() > 1) {
    Sequence named = getParamNumber(2, context)->toSequence(context);
    form = formName(named.isEmpty() ? u"" : named.first()->asString(context), context->getMemoryManager());
  }
  if(form.empty()) return stringResult(input, context);

  typedef void (*Form)(const XMLCh *, xercesc::XMLBuffer &);
  // Each branch below either sets this pointer or raises an error, so it is not null when called.
  Form normalize = 0;
  if(form == u"NFC") normalize = Normalizer::normalizeC;
  else if(form == u"NFD") normalize = Normalizer::normalizeD;
  else if(form == u"NFKC") normalize = Normalizer::normalizeKC;
  else if(form == u"NFKD") normalize = Normalizer::normalizeKD;
  else if(form == u"FULLY-NORMALIZED")
    VINTREL_RAISE(UnsupportedNormalizationForm, this);
  else
    VINTREL_RAISE(InvalidNormalizationForm, this);

  xercesc::XMLBuffer out(BUFFER_SIZE, context->getMemoryManager());
  normalize(input, out);
  return stringResult(out.getRawBuffer(), context);
}
