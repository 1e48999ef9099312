/*
 * OS-layer costs against their system baselines: guarded library-owned
 * allocation against malloc/free, and a positioned page write and read
 * through __os_io against bare pwrite/pread.  Each pair reports the ratio
 * of the layer's time to the baseline's as the counter "vs_baseline".
 */
#include "kdb_int.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

/* Nanoseconds per call of fn, for the ratio counters. */
template <class F>
double
ns_per_call(F fn, int n)
{
	auto t0 = std::chrono::steady_clock::now();
	// The loop and the call of fn are counted too, equally for both sides of a ratio.
	for (int i = 0; i < n; ++i)
		fn(i);
	return std::chrono::duration<double, std::nano>(
	    std::chrono::steady_clock::now() - t0).count() / n;
}

void
BM_os_malloc_free(benchmark::State &state)
{
	size_t size = (size_t)state.range(0);
	for (auto _ : state) {
		void *p;
		(void)__os_malloc(nullptr, size, &p);
		benchmark::DoNotOptimize(p);
		__os_free(nullptr, p);
	}
	// The ratio needs both sides on one clock, so each is timed again here with 20000 calls, apart
	// from the loop above that yields the benchmark's own time.
	double ours = ns_per_call([&](int) {
		void *p;
		(void)__os_malloc(nullptr, size, &p);
		benchmark::DoNotOptimize(p);
		__os_free(nullptr, p);
	}, 20000);
	double base = ns_per_call([&](int) {
		void *p = malloc(size);
		// Makes the pointer count as used, so the compiler can't drop the malloc/free pair.
		benchmark::DoNotOptimize(p);
		free(p);
	}, 20000);
	state.counters["vs_baseline"] = ours / base;
}
BENCHMARK(BM_os_malloc_free)->Arg(16)->Arg(256)->Arg(4096);

void
BM_malloc_free_baseline(benchmark::State &state)
{
	size_t size = (size_t)state.range(0);
	for (auto _ : state) {
		void *p = malloc(size);
		benchmark::DoNotOptimize(p);
		free(p);
	}
}
BENCHMARK(BM_malloc_free_baseline)->Arg(16)->Arg(256)->Arg(4096);

class PageFile {
public:
	PageFile()
	{
		char tmpl[] = "/tmp/kdb_os_bench_XXXXXX";
		// mkstemp creates the file and fills in its name; only the name is kept, because __os_open
		// opens the file by path.
		int fd = mkstemp(tmpl);
		path_ = tmpl;
		close(fd);
		(void)__os_open(nullptr, path_.c_str(), 4096, 0, 0600, &fhp_);
	}
	~PageFile()
	{
		(void)__os_closehandle(nullptr, fhp_);
		unlink(path_.c_str());
	}
	DB_FH *fhp() { return fhp_; }

private:
	std::string path_;
	DB_FH *fhp_ = nullptr;
};

void
BM_os_io_page(benchmark::State &state)
{
	PageFile f;
	std::vector<uint8_t> page(4096, 0x5a);
	size_t n;
	// i & 63 cycles through 64 pages (call 65 uses page 1), keeping the file within 256 KB. Each
	// call writes its page before reading it, so the read has data even on the first round.
	auto ours = [&](int i) {
		(void)__os_io(nullptr, DB_IO_WRITE, f.fhp(), (uint32_t)(i & 63),
		    4096, 0, 4096, page.data(), &n);
		(void)__os_io(nullptr, DB_IO_READ, f.fhp(), (uint32_t)(i & 63),
		    4096, 0, 4096, page.data(), &n);
	};
	// The same pages through the same descriptor: call 65 gives offset 4096. What differs from
	// ours is the layer itself.
	auto base = [&](int i) {
		off_t off = (off_t)(i & 63) * 4096;
		benchmark::DoNotOptimize(
		    pwrite(f.fhp()->fd, page.data(), 4096, off));
		benchmark::DoNotOptimize(
		    pread(f.fhp()->fd, page.data(), 4096, off));
	};
	int i = 0;
	for (auto _ : state)
		ours(i++);
	state.counters["vs_baseline"] =
	    ns_per_call(ours, 20000) / ns_per_call(base, 20000);
}
BENCHMARK(BM_os_io_page);

}  // namespace

BENCHMARK_MAIN();
