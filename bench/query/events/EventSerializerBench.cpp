// Serialiser throughput on a generated document of a few megabytes, against
// a plain baseline that appends the same output text, in the same pieces, to
// a std::u16string (no escaping, no transcoding). Throughput is counted in
// characters of output text ("MB_per_s", millions per second; the document is
// ASCII, so these are also the UTF-8 bytes). The serialiser's counter
// "vs_u16string" is its throughput divided by the baseline's from this run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

#include "../BenchSupport.hpp"

namespace {

// Counts the bytes it is given and drops them.
class CountingTarget : public xercesc::XMLFormatTarget
{
public:
  XMLSize_t bytes = 0;
  // May be called many times per document, so the count accumulates. It is in encoded bytes, not
  // characters.
  void writeChars(const XMLByte *const, const XMLSize_t count, xercesc::XMLFormatter *const) override
  {
    bytes += count;
  }
};

struct Record {
  std::u16string id, name, price, note;
};

const int kRecords = 40000;

// Filled on the first call and unchanged afterwards, so the c_str() pointers handed out in events
// stay valid. The benchmarks call it once before starting the clock to keep generation out of the
// timing.
const std::vector<Record> &records()
{
  static std::vector<Record> r;
  if(r.empty()) {
    for(int i = 0; i < kRecords; ++i) {
      std::u16string n;
      for(char c : std::to_string(i)) n += (char16_t)c;
      // The order follows the fields of Record. For i = 7 this gives id "7" and price "7.50". The
      // text is ASCII with nothing to escape, which the comparison with appendDocument relies on.
      r.push_back({n, u"Item number " + n + u" of the catalogue",
                   n + u".50", u"Plain note text for record " + n + u", long enough to matter."});
    }
  }
  return r;
}

// Attributes must directly follow the start of their element, before any text or child. The null
// arguments leave names without prefix or namespace. Any change here needs the same change in
// appendDocument, or the two rates no longer describe the same output.
void sendDocument(EventHandler *h)
{
  h->startDocumentEvent(nullptr, nullptr);
  h->startElementEvent(nullptr, nullptr, u"catalogue");
  for(const Record &r : records()) {
    h->startElementEvent(nullptr, nullptr, u"item");
    h->attributeEvent(nullptr, nullptr, u"id", r.id.c_str(), nullptr, nullptr);
    h->attributeEvent(nullptr, nullptr, u"kind", u"plain", nullptr, nullptr);
    h->startElementEvent(nullptr, nullptr, u"name");
    h->textEvent(r.name.c_str());
    h->endElementEvent(nullptr, nullptr, u"name", nullptr, nullptr);
    h->startElementEvent(nullptr, nullptr, u"price");
    h->textEvent(r.price.c_str());
    h->endElementEvent(nullptr, nullptr, u"price", nullptr, nullptr);
    h->startElementEvent(nullptr, nullptr, u"note");
    h->textEvent(r.note.c_str());
    h->endElementEvent(nullptr, nullptr, u"note", nullptr, nullptr);
    h->startElementEvent(nullptr, nullptr, u"empty");
    h->endElementEvent(nullptr, nullptr, u"empty", nullptr, nullptr);
    h->endElementEvent(nullptr, nullptr, u"item", nullptr, nullptr);
  }
  h->endElementEvent(nullptr, nullptr, u"catalogue", nullptr, nullptr);
  h->endDocumentEvent();
  h->endEvent();
}

// The same output text, appended piece by piece.
void appendDocument(std::u16string &out)
{
  out += u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += u"<catalogue"; out += u">";
  for(const Record &r : records()) {
    out += u"<item"; out += u" id=\""; out += r.id; out += u"\"";
    out += u" kind=\""; out += u"plain"; out += u"\"";
    out += u">"; out += u"<name"; out += u">"; out += r.name; out += u"</name>";
    out += u"<price"; out += u">"; out += r.price; out += u"</price>";
    out += u"<note"; out += u">"; out += r.note; out += u"</note>";
    // Written in the short form, as the matching element gets no content between its start and end
    // events.
    out += u"<empty"; out += u"/>";
    out += u"</item>";
  }
  out += u"</catalogue>";
}

// Stays 0 until the baseline has run. If a filter leaves the baseline out, runSerializer omits the
// ratio.
double gBaselineCharsPerSecond = 0;

using benchsupport::seconds;

void initXerces()
{
  static bool done = false;
  if(!done) {
    xercesc::XMLPlatformUtils::Initialize();
    done = true;
  }
}

void BM_Baseline_U16StringAppend(benchmark::State &state)
{
  records();
  std::u16string out;
  // 8,388,608 characters, enough for the whole text: a record takes 164 characters plus its number
  // four times, at most 184, so 40,000 records stay below 7,360,000. Appending therefore never
  // regrows the string, and clear() keeps the capacity between passes.
  out.reserve(8 << 20);
  size_t chars = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    out.clear();
    appendDocument(out);
    benchmark::DoNotOptimize(out.data());
    chars = out.size();
  }
  gBaselineCharsPerSecond = (double)chars * state.iterations() / seconds(start);
  size_t bytes = chars;
  // The total is passed in and the library divides it by the benchmark's measured time. The stored
  // baseline rate uses the steady clock instead.
  state.counters["MB_per_s"] = benchmark::Counter((double)bytes * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
  state.counters["output_MB"] = bytes / 1e6;
}

// Measures the serialiser alone or behind the namespace filter, which receives the events and has
// the serialiser as its target. Both are built anew on every pass, so their construction is
// included in the time.
void runSerializer(benchmark::State &state, bool fixup)
{
  // Must come before the memory manager and serialiser are created, as Xerces has to be
  // initialised first.
  initXerces();
  records();
  XMLSize_t bytes = 0;
  XPath2MemoryManagerImpl mm;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    CountingTarget target;
    EventSerializer s("UTF-8", "1.0", &target);
    if(fixup) {
      NSFixupFilter f(&s, &mm);
      sendDocument(&f);
    }
    else {
      sendDocument(&s);
    }
    // Read while the serialiser still exists, so the count covers what was written by the end of
    // sendDocument. Every pass sends the same events, so the last count stands for all of them.
    bytes = target.bytes;
  }
  double rate = (double)bytes * state.iterations() / seconds(start);
  if(gBaselineCharsPerSecond > 0)
    state.counters["vs_u16string"] = rate / gBaselineCharsPerSecond;
  state.counters["MB_per_s"] = benchmark::Counter((double)bytes * state.iterations() / 1e6,
                                                  benchmark::Counter::kIsRate);
  state.counters["output_MB"] = bytes / 1e6;
}

void BM_EventSerializer_UTF8(benchmark::State &state) { runSerializer(state, false); }
void BM_NSFixup_EventSerializer_UTF8(benchmark::State &state) { runSerializer(state, true); }

// Registration order is run order: the baseline runs first.
BENCHMARK(BM_Baseline_U16StringAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventSerializer_UTF8)->Unit(benchmark::kMillisecond);
// Set against the benchmark above, the difference is the cost of the filter.
BENCHMARK(BM_NSFixup_EventSerializer_UTF8)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
