/*
 * The region allocator against malloc for small chunks: a batch of
 * allocations of mixed small sizes, then frees either in a shuffled order
 * (third argument 1: many small free chunks on the sorted size lists) or
 * last-allocated first (0: every free merges at once), repeated.  The region is a heap buffer laid out as a
 * shared region; the caller holds no mutex (the region has none).  Each
 * benchmark reports the ratio of the allocator's time to malloc's over the
 * same work as the counter "vs_malloc".
 */
#include "kdb_int.h"
#include "env/env_int.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

const size_t REGION_BYTES = 16 * 1024 * 1024;

struct Workload {
	std::vector<size_t> sizes;
	std::vector<size_t> free_order;

	/* shuffled: frees in random order; else last allocated first. */
	Workload(size_t n, size_t max_size, bool shuffled)
	{
		std::mt19937 rng(42);
		for (size_t i = 0; i < n; ++i) {
			sizes.push_back(8 + rng() % max_size);
			free_order.push_back(n - 1 - i);
		}
		if (shuffled)
			std::shuffle(free_order.begin(), free_order.end(), rng);
	}
};

class Region {
public:
	Region() : buf_(REGION_BYTES / 8)
	{
		memset(&env_, 0, sizeof(env_));
		memset(&info_, 0, sizeof(info_));
		info_.env = &env_;
		info_.addr = buf_.data();
		__env_region_alloc_init(&info_, REGION_BYTES);
	}
	REGINFO *info() { return &info_; }

private:
	std::vector<uint64_t> buf_;
	ENV env_;
	REGINFO info_;
};

void
run_region(Region &r, const Workload &w, std::vector<void *> &ptrs)
{
	for (size_t i = 0; i < w.sizes.size(); ++i)
		(void)__env_region_alloc(r.info(), w.sizes[i], &ptrs[i]);
	for (size_t i : w.free_order)
		__env_region_free(r.info(), ptrs[i]);
}

void
run_malloc(const Workload &w, std::vector<void *> &ptrs)
{
	for (size_t i = 0; i < w.sizes.size(); ++i) {
		ptrs[i] = malloc(w.sizes[i]);
		benchmark::DoNotOptimize(ptrs[i]);
	}
	for (size_t i : w.free_order)
		free(ptrs[i]);
}

template <class F>
double
seconds(F fn, int reps)
{
	auto t0 = std::chrono::steady_clock::now();
	for (int i = 0; i < reps; ++i)
		fn();
	return std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
}

void
BM_region_alloc_free(benchmark::State &state)
{
	Workload w((size_t)state.range(0), (size_t)state.range(1),
	    state.range(2) != 0);
	std::vector<void *> ptrs(w.sizes.size());
	Region r;

	for (auto _ : state)
		run_region(r, w, ptrs);
	state.SetItemsProcessed(state.iterations() * (int64_t)w.sizes.size());

	double ours = seconds([&] { run_region(r, w, ptrs); }, 20);
	double base = seconds([&] { run_malloc(w, ptrs); }, 20);
	state.counters["vs_malloc"] = ours / base;
}
BENCHMARK(BM_region_alloc_free)
    ->Args({ 1000, 64, 1 })->Args({ 1000, 512, 1 })->Args({ 10000, 128, 1 })
    ->Args({ 1000, 64, 0 })->Args({ 10000, 128, 0 });

void
BM_malloc_free_baseline(benchmark::State &state)
{
	Workload w((size_t)state.range(0), (size_t)state.range(1),
	    state.range(2) != 0);
	std::vector<void *> ptrs(w.sizes.size());

	for (auto _ : state)
		run_malloc(w, ptrs);
	state.SetItemsProcessed(state.iterations() * (int64_t)w.sizes.size());
}
BENCHMARK(BM_malloc_free_baseline)
    ->Args({ 1000, 64, 1 })->Args({ 1000, 512, 1 })->Args({ 10000, 128, 1 })
    ->Args({ 1000, 64, 0 })->Args({ 10000, 128, 0 });

} // namespace

BENCHMARK_MAIN();
