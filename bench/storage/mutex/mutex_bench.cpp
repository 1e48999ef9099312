/*
 * Mutex lock/unlock cost against pthread_mutex_t: uncontended, and eight
 * threads contending on one mutex.  The *_vs_pthread benchmarks time both
 * in the same iteration and report the ratio (ours / pthread).  Readers
 * only on a shared latch, from 1, 4 and 8 threads, against a process-shared
 * pthread_rwlock_t (BM_LatchReaders_vs_rwlock, the same ratio).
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
	db_mutex_t latch = MUTEX_INVALID;

	BenchEnv()
	{
		memset(&dbenv, 0, sizeof(dbenv));
		memset(&env, 0, sizeof(env));
		memset(&primary, 0, sizeof(primary));
		dbenv.env = &env;
		env.dbenv = &dbenv;
		env.pid_cache = (int)getpid();
		/* The thread-identification hook db_env_create installs. */
		dbenv.thread_id = __os_id;
		env.flags = ENV_THREAD;
		dbenv.mutex_cnt = 20;
		__mutex_region_defaults(&env, 0);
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
		    __mutex_allocate(&env, MUTEX_KIND_APPLICATION, 0, &id) != 0 ||
		    __mutex_allocate(&env, MUTEX_KIND_APPLICATION,
		    DB_MUTEX_SHARED, &latch) != 0)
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

/*
 * The baseline: a process-shared pthread_mutex_t in shared memory, as our
 * mutex lives in a mapped region and sleeps on a cross-process futex.  It
 * and the counter of the critical section each have a line of their own,
 * so that neither mutex brings the counter's line along with its own.
 */
pthread_mutex_t *
baseline_mutex()
{
	static pthread_mutex_t *m = [] {
		void *p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
		    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
		if (p == MAP_FAILED)
			abort();
		pthread_mutexattr_t a;
		pthread_mutexattr_init(&a);
		pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
		pthread_mutex_init(static_cast<pthread_mutex_t *>(p), &a);
		pthread_mutexattr_destroy(&a);
		return static_cast<pthread_mutex_t *>(p);
	}();
	return m;
}
pthread_mutex_t &baseline = *baseline_mutex();
alignas(128) long counter;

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

/* The critical section of the exclusive measurements. */
void
bump()
{
	++counter;
}

/* That of the readers: look at the counter, change nothing. */
void
look()
{
	benchmark::DoNotOptimize(counter);
}

/*
 * ns per lock/unlock pair of `threads' threads doing `per' pairs each,
 * running body() inside.
 */
template <class Lock, class Unlock, class Body = void (*)()>
double
time_pairs(int threads, long per, Lock lock, Unlock unlock,
    Body body = bump)
{
	auto start = std::chrono::steady_clock::now();
	std::vector<std::thread> ts;
	for (int i = 0; i < threads; ++i)
		ts.emplace_back([&] {
			for (long n = 0; n < per; ++n) {
				lock();
				body();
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

pthread_rwlock_t *
baseline_rwlock()
{
	static pthread_rwlock_t *rw = [] {
		void *p = mmap(nullptr, sizeof(pthread_rwlock_t),
		    PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
		if (p == MAP_FAILED)
			abort();
		pthread_rwlockattr_t a;
		pthread_rwlockattr_init(&a);
		pthread_rwlockattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
		pthread_rwlock_init(static_cast<pthread_rwlock_t *>(p), &a);
		pthread_rwlockattr_destroy(&a);
		return static_cast<pthread_rwlock_t *>(p);
	}();
	return rw;
}

/* Readers only: what a latch costs when no writer ever comes. */
void
BM_LatchReaders_vs_rwlock(benchmark::State &state)
{
	BenchEnv &b = bench_env();
	pthread_rwlock_t *rw = baseline_rwlock();
	int threads = (int)state.range(0);
	long per = 2000000 / threads;
	double ours = 0, theirs = 0;
	for (auto _ : state) {
		ours += time_pairs(threads, per,
		    [&] { MUTEX_READLOCK(&b.env, b.latch); },
		    [&] { MUTEX_UNLOCK(&b.env, b.latch); }, look);
		theirs += time_pairs(threads, per,
		    [rw] { pthread_rwlock_rdlock(rw); },
		    [rw] { pthread_rwlock_unlock(rw); }, look);
	}
	state.counters["ours_ns"] = ours / state.iterations();
	state.counters["rwlock_ns"] = theirs / state.iterations();
	state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_LatchReaders_vs_rwlock)->Arg(1)->Arg(4)->Arg(8)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
