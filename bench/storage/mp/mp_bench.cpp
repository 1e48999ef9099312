/*
 * A cache hit (page get plus put of a resident page) against the plainest
 * shared lookup that does the same job: a std::unordered_map from page
 * number to page under a std::shared_mutex, looked up with a shared lock.
 * Both run over the same random key sequence, in the same run, with 1 and
 * 8 threads; the counter "vs_map" is the cache's time over the map's.
 */
#include "kdb_int.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// 1024 pages of 4096 bytes make 4 MB, a quarter of the 16 MB cache that Cache asks for, so the
// whole set can stay resident. The keys are drawn below kPages too, so each lookup names a page
// that setup has touched.
constexpr db_pgno_t kPages = 1024;
constexpr size_t kPageSize = 4096;
constexpr int kOpsPerThread = 200000;

struct Cache {
	DB_ENV *dbenv = nullptr;
	DB_MPOOLFILE *mpf = nullptr;
	std::string home;

	Cache()
	{
		// mkdtemp overwrites the X's in place, so the template has to be a writable array and not
		// a string literal.
		char tmpl[] = "/tmp/kvmpbenchXXXXXX";
		home = mkdtemp(tmpl);
		(void)db_env_create(&dbenv, 0);
		(void)dbenv->set_cachesize(dbenv, 0, 16 * 1024 * 1024, 1);
		(void)dbenv->open(dbenv, home.c_str(),
		    DB_CREATE | DB_INIT_MPOOL | DB_THREAD, 0600);
		(void)dbenv->memp_fcreate(dbenv, &mpf, 0);
		std::string path = home + "/bench.db";
		(void)mpf->open(mpf, path.c_str(), DB_CREATE, 0600, kPageSize);
		// Touch each page once before any timing, so that the measured gets, which pass no create
		// flag, find their pages.
		for (db_pgno_t i = 0; i < kPages; ++i) {
			db_pgno_t pg = i;
			void *p;
			if (mpf->get(mpf, &pg, nullptr, DB_MPOOL_CREATE,
			    &p) == 0)
				(void)mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0);
		}
	}
	// The file handle belongs to the environment and is closed first; the directory goes last,
	// once nothing has files open in it.
	~Cache()
	{
		(void)mpf->close(mpf, 0);
		(void)dbenv->close(dbenv, 0);
		// With an error_code, a failed removal is ignored instead of throwing out of the
		// destructor.
		std::error_code ec;
		std::filesystem::remove_all(home, ec);
	}
};

struct Map {
	std::unordered_map<db_pgno_t, std::vector<uint8_t>> pages;
	std::shared_mutex mu;

	Map()
	{
		// Filled before any reader starts and not changed afterwards, which is why find() can be
		// dereferenced without a check.
		for (db_pgno_t i = 0; i < kPages; ++i)
			pages[i].assign(kPageSize, 0);
	}
};

std::vector<db_pgno_t>
keys(int t)
{
	// A fixed seed per thread (1000 for thread 0, 1007 for thread 7) gives the same sequence on
	// each call, so cache and map see identical keys.
	std::mt19937 rng(1000 + t);
	std::vector<db_pgno_t> k(kOpsPerThread);
	for (auto &x : k)
		x = rng() % kPages;
	return k;
}

// Wall time from starting the threads until the last one ends, with fn run once per thread on its
// own keys. The keys are made before the clock starts; starting and joining threads is counted.
template <class F>
double
timed(int threads, F fn)
{
	std::vector<std::vector<db_pgno_t>> ks;
	for (int t = 0; t < threads; ++t)
		ks.push_back(keys(t));
	auto start = std::chrono::steady_clock::now();
	std::vector<std::thread> th;
	// t is captured by value because the loop goes on changing it; ks and fn may be references
	// since all threads are joined before they go away.
	for (int t = 0; t < threads; ++t)
		th.emplace_back([&, t] { fn(ks[t]); });
	for (auto &x : th)
		x.join();
	return std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - start).count();
}

void
BM_CacheHitVsMap(benchmark::State &state)
{
	// Static, so the runs with 1 and 8 threads share one filled cache and map, and setup stays out
	// of the timings.
	static Cache cache;
	static Map map;
	int threads = (int)state.range(0);
	double cache_s = 0, map_s = 0;
	uint64_t sink = 0;
	for (auto _ : state) {
		double c = timed(threads, [&](const std::vector<db_pgno_t> &k) {
			// Summed locally and added to sink once per thread, so the shared counter adds no
			// contention per lookup.
			uint64_t s = 0;
			for (db_pgno_t pg : k) {
				void *p;
				db_pgno_t x = pg;
				if (cache.mpf->get(cache.mpf, &x, nullptr, 0,
				    &p) != 0)
					abort();
				s += ((uint8_t *)p)[pg % kPageSize];
				(void)cache.mpf->put(cache.mpf, p,
				    DB_PRIORITY_UNCHANGED, 0);
			}
			__atomic_add_fetch(&sink, s, __ATOMIC_RELAXED);
		});
		double m = timed(threads, [&](const std::vector<db_pgno_t> &k) {
			uint64_t s = 0;
			for (db_pgno_t pg : k) {
				// Held to the end of the loop body, so the page byte is read under the lock, as
				// the cache's is read between get and put.
				std::shared_lock<std::shared_mutex> g(map.mu);
				auto it = map.pages.find(pg);
				s += it->second[pg % kPageSize];
			}
			__atomic_add_fetch(&sink, s, __ATOMIC_RELAXED);
		});
		state.SetIterationTime(c);
		cache_s += c;
		map_s += m;
	}
	benchmark::DoNotOptimize(sink);
	double ops = (double)state.iterations() * threads * kOpsPerThread;
	// ops counts all threads, so multiplying by threads gives the time one thread sees per
	// operation. One iteration of 0.1 s with 8 threads is 1.6 million ops: 62.5 ns each overall,
	// 500 ns per thread.
	state.counters["cache_ns_per_op"] = cache_s * 1e9 / ops * threads;
	state.counters["map_ns_per_op"] = map_s * 1e9 / ops * threads;
	state.counters["vs_map"] = map_s > 0 ? cache_s / map_s : 0;
	state.SetItemsProcessed((int64_t)ops);
}

BENCHMARK(BM_CacheHitVsMap)->Arg(1)->Arg(8)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/*
 * The same cache hits with one handle per thread: what is left when the
 * threads do not share the handle's pin count.
 */
void
BM_CacheHitHandlePerThread(benchmark::State &state)
{
	static Cache cache;
	int threads = (int)state.range(0);
	std::vector<DB_MPOOLFILE *> mpfs(threads);
	std::string path = cache.home + "/bench.db";
	// Opened without DB_CREATE, since the Cache constructor has already opened this path with it.
	for (auto &m : mpfs) {
		(void)cache.dbenv->memp_fcreate(cache.dbenv, &m, 0);
		(void)m->open(m, path.c_str(), 0, 0600, kPageSize);
	}
	double cache_s = 0;
	uint64_t sink = 0;
	for (auto _ : state) {
		std::vector<std::vector<db_pgno_t>> ks;
		for (int t = 0; t < threads; ++t)
			ks.push_back(keys(t));
		auto start = std::chrono::steady_clock::now();
		std::vector<std::thread> th;
		for (int t = 0; t < threads; ++t)
			th.emplace_back([&, t] {
				DB_MPOOLFILE *m = mpfs[t];
				uint64_t s = 0;
				for (db_pgno_t pg : ks[t]) {
					void *p;
					db_pgno_t x = pg;
					if (m->get(m, &x, nullptr, 0, &p) != 0)
						abort();
					s += ((uint8_t *)p)[pg % kPageSize];
					(void)m->put(m, p,
					    DB_PRIORITY_UNCHANGED, 0);
				}
				__atomic_add_fetch(&sink, s, __ATOMIC_RELAXED);
			});
		for (auto &x : th)
			x.join();
		double c = std::chrono::duration<double>(
		    std::chrono::steady_clock::now() - start).count();
		state.SetIterationTime(c);
		cache_s += c;
	}
	benchmark::DoNotOptimize(sink);
	// Closed here because the static environment outlives this call, and a later call opens its
	// own set.
	for (auto *m : mpfs)
		(void)m->close(m, 0);
	double ops = (double)state.iterations() * threads * kOpsPerThread;
	state.counters["cache_ns_per_op"] = cache_s * 1e9 / ops * threads;
	state.SetItemsProcessed((int64_t)ops);
}

BENCHMARK(BM_CacheHitHandlePerThread)->Arg(8)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

/* The folder's one benchmark program gets its main from mp_sync_bench.cpp. */
