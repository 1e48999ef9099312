/*
 * Mutex lock/unlock cost against pthread_mutex_t: uncontended, and eight
 * threads contending on one mutex.  The *_vs_pthread benchmarks time both
 * in the same iteration and report the ratio (ours / pthread).
 */
#include "kdb_int.h"
#include "env/env_int.h"
#include "mutex/mut_int.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

/* A mutex region on memory mapped here, the way the tests build one. */
struct BenchEnv {
	DB_ENV dbenv;
	ENV env;
	REGINFO primary;
	DB_MUTEX_MANAGER *mgr = nullptr;
	void *map = nullptr;
	size_t maplen = 0;
	db_mutex_t id = MUTEX_INVALID;

	BenchEnv()
	{
		memset(&dbenv, 0, sizeof(dbenv));
		memset(&env, 0, sizeof(env));
		memset(&primary, 0, sizeof(primary));
		dbenv.env = &env;
		env.dbenv = &dbenv;
		env.pid_cache = (int)getpid();
		env.flags = ENV_THREAD;
		dbenv.mutex_cnt = 20;
		__mutex_region_defaults(&env);
		size_t regionlen = __mutex_region_bytes(&env);
		maplen = 4096 + ((regionlen + 4095) & ~(size_t)4095);
		map = mmap(nullptr, maplen, PROT_READ | PROT_WRITE,
		    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
		primary.env = &env;
		primary.primary = map;
		env.reginfo = &primary;
		mgr = static_cast<DB_MUTEX_MANAGER *>(calloc(1, sizeof(*mgr)));
		mgr->reginfo.env = &env;
		mgr->reginfo.type = REGION_TYPE_MUTEX;
		mgr->reginfo.addr = static_cast<uint8_t *>(map) + 4096;
		mgr->reginfo.flags = REGION_CREATE | REGION_CREATE_OK;
		__env_region_alloc_init(&mgr->reginfo, regionlen);
		if (__mutex_region_attach(&env, mgr) != 0 ||
		    __mutex_allocate(&env, MUTEX_KIND_APPLICATION, 0, &id) != 0)
			abort();
	}
	~BenchEnv()
	{
		env.mutex_handle = nullptr;
		free(mgr);
		munmap(map, maplen);
	}
};

BenchEnv &
bench_env()
{
	static BenchEnv *b = new BenchEnv;
	return *b;
}

pthread_mutex_t baseline = PTHREAD_MUTEX_INITIALIZER;
long counter;

/*
 * The C library takes a shortcut without atomics while a process has only
 * one thread.  Mutexes matter to processes with several, so start one
 * before any measurement: every figure is then the multi-threaded path.
 */
const bool multithreaded = [] {
	std::thread([] {}).join();
	return true;
}();

void
BM_Uncontended_Ours(benchmark::State &state)
{
	BenchEnv &b = bench_env();
	for (auto _ : state) {
		MUTEX_LOCK(&b.env, b.id);
		benchmark::ClobberMemory();
		MUTEX_UNLOCK(&b.env, b.id);
	}
}
BENCHMARK(BM_Uncontended_Ours);

void
BM_Uncontended_Pthread(benchmark::State &state)
{
	for (auto _ : state) {
		pthread_mutex_lock(&baseline);
		benchmark::ClobberMemory();
		pthread_mutex_unlock(&baseline);
	}
}
BENCHMARK(BM_Uncontended_Pthread);

/* Eight threads of the benchmark itself, one shared counter. */
void
BM_Contended_Ours(benchmark::State &state)
{
	BenchEnv &b = bench_env();
	for (auto _ : state) {
		MUTEX_LOCK(&b.env, b.id);
		++counter;
		MUTEX_UNLOCK(&b.env, b.id);
	}
}
BENCHMARK(BM_Contended_Ours)->Threads(8)->UseRealTime();

void
BM_Contended_Pthread(benchmark::State &state)
{
	for (auto _ : state) {
		pthread_mutex_lock(&baseline);
		++counter;
		pthread_mutex_unlock(&baseline);
	}
}
BENCHMARK(BM_Contended_Pthread)->Threads(8)->UseRealTime();

/* ns per lock/unlock pair of `threads' threads doing `per' pairs each. */
template <class Lock, class Unlock>
double
time_pairs(int threads, long per, Lock lock, Unlock unlock)
{
	auto start = std::chrono::steady_clock::now();
	std::vector<std::thread> ts;
	for (int i = 0; i < threads; ++i)
		ts.emplace_back([&] {
			for (long n = 0; n < per; ++n) {
				lock();
				++counter;
				unlock();
			}
		});
	for (auto &t : ts)
		t.join();
	std::chrono::duration<double, std::nano> d =
	    std::chrono::steady_clock::now() - start;
	return d.count() / ((double)threads * per);
}

void
ratio(benchmark::State &state, int threads, long per)
{
	BenchEnv &b = bench_env();
	double ours = 0, theirs = 0;
	for (auto _ : state) {
		ours += time_pairs(threads, per,
		    [&] { MUTEX_LOCK(&b.env, b.id); },
		    [&] { MUTEX_UNLOCK(&b.env, b.id); });
		theirs += time_pairs(threads, per,
		    [] { pthread_mutex_lock(&baseline); },
		    [] { pthread_mutex_unlock(&baseline); });
	}
	state.counters["ours_ns"] = ours / state.iterations();
	state.counters["pthread_ns"] = theirs / state.iterations();
	state.counters["ratio"] = ours / theirs;
}

void
BM_Uncontended_vs_pthread(benchmark::State &state)
{
	ratio(state, 1, 2000000);
}
BENCHMARK(BM_Uncontended_vs_pthread)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void
BM_Contended8_vs_pthread(benchmark::State &state)
{
	ratio(state, 8, 200000);
}
BENCHMARK(BM_Contended8_vs_pthread)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
