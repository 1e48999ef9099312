// NFC throughput of Normalizer against ICU's Normalizer2 on the same texts.
// Each of our benchmarks also times ICU over the same number of passes and
// reports `x_icu_time`: our time divided by ICU's (below 1 means faster).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "utils/UCANormalizer.hpp"

namespace {

// Adds whole units only, so the text may run past minUnits. The ASCII sentence has 62 code units:
// 1,058 copies make 65,596, the first multiple to reach 65,536. An empty unit would loop forever.
std::u16string repeat(const std::u16string &unit, size_t minUnits) {
  std::u16string s;
  while (s.size() < minUnits) s += unit;
  return s;
}

// normalizeD gets no length, only a pointer, so the text must not contain a null character. The
// result is copied out before the buffer goes.
std::u16string nfd(const std::u16string &s) {
  xercesc::XMLBuffer buf;
  Normalizer::normalizeD(s.c_str(), buf);
  return std::u16string(buf.getRawBuffer(), buf.getLen());
}

// `which` runs from 0 to 4 and is not checked. The texts are made on the first call and kept, so
// later calls cost no more than a lookup.
const std::u16string &text(int which) {
  static const std::u16string ascii = repeat(
    u"The quick brown fox jumps over the lazy dog, again and again. ", 64 * 1024);
  static const std::u16string french = repeat(
    u"L'\u00E9t\u00E9 o\u00F9 na\u00EFve No\u00EBl c\u00E9l\u00E8bre la f\u00EAte \u00E0 "
    u"l'h\u00F4tel, d\u00E9j\u00E0 tr\u00E8s \u00E9mu. ",
    64 * 1024);
  // Needs french, so it has to stay below it. It comes out longer, as U+00E9 becomes the letter e
  // and U+0301.
  static const std::u16string decomposed = nfd(french);
  static const std::u16string vietnamese = repeat(
    u"Ti\u1EBFng Vi\u1EC7t c\u00F3 nhi\u1EC1u d\u1EA5u thanh v\u00E0 d\u1EA5u m\u0169. ",
    64 * 1024);
  static const std::u16string korean = repeat(
    u"\uD55C\uAD6D\uC5B4 \uBB38\uC7A5\uC744 \uC815\uADDC\uD654\uD569\uB2C8\uB2E4. ", 64 * 1024);
  static const std::u16string *texts[] = {&ascii, &french, &decomposed, &vietnamese, &korean};
  return *texts[which];
}

// In the order of the texts array above; change both together.
const char *const kNames[] = {"ascii", "latin1_nfc", "latin1_nfd", "vietnamese", "hangul"};

void ours(const std::u16string &s) {
  // A new buffer per pass, as ICU's side makes a new string. It starts with room for the whole
  // input, so output no longer than that need not grow it.
  xercesc::XMLBuffer buf(s.size() + 16);
  Normalizer::normalizeC(s.c_str(), buf);
  benchmark::DoNotOptimize(buf.getRawBuffer());
}

void icu(const icu::Normalizer2 *nfc, const icu::UnicodeString &s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = nfc->normalize(s, status);
  benchmark::DoNotOptimize(out.getBuffer());
}

const icu::Normalizer2 *nfcInstance() {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance; callers must not delete it.
  return icu::Normalizer2::getNFCInstance(status);
}

void BM_NFC(benchmark::State &state) {
  const std::u16string &s = text(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) ours(s);
  state.SetBytesProcessed(state.iterations() * s.size() * sizeof(char16_t));

  // The same passes through ICU, timed here so that one run shows the ratio.
  const icu::Normalizer2 *nfc = nfcInstance();
  // Copies the text once, outside the timed passes.
  icu::UnicodeString u(s.data(), static_cast<int32_t>(s.size()));
  // Runs after the measured loop, when the library's timer has stopped, so these passes do not
  // enter the reported time.
  auto time = [&](auto fn) {
    auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double icuSeconds = time([&] { icu(nfc, u); });
  double ourSeconds = time([&] { ours(s); });
  // Ours at 0.8 seconds against ICU's 1.0 gives 0.8; 0 stands for no measurable ICU time.
  state.counters["x_icu_time"] = icuSeconds > 0 ? ourSeconds / icuSeconds : 0;
}

void BM_NFC_ICU(benchmark::State &state) {
  const std::u16string &s = text(static_cast<int>(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  const icu::Normalizer2 *nfc = nfcInstance();
  icu::UnicodeString u(s.data(), static_cast<int32_t>(s.size()));
  for (auto _ : state) icu(nfc, u);
  state.SetBytesProcessed(state.iterations() * s.size() * sizeof(char16_t));
}

// Both ends count, so this covers the five texts; a sixth needs a higher bound here and below.
BENCHMARK(BM_NFC)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NFC_ICU)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The global object starts Xerces before main and ends it after, because XMLBuffer takes its
// memory from the manager that Initialize sets up.
struct XercesStart {
  XercesStart() { xercesc::XMLPlatformUtils::Initialize(); }
  ~XercesStart() { xercesc::XMLPlatformUtils::Terminate(); }
} g_xerces;

}  // namespace

BENCHMARK_MAIN();
