/*
 * The shared paths under contention, each measured for a fixed time in the
 * same run as its baseline:
 *  - one hot mutex taken by 1 to 32 threads and by 8 processes, against a
 *    process-shared pthread_mutex_t in shared memory ("vs_pthread" is our
 *    throughput over pthread's, the median of rounds that measure both);
 *  - empty begin+commit, lock get+put of one object per thread and cache
 *    hits on pages of one range per thread, from 1, 4 and 8 threads
 *    ("vs_1_thread" is the total rate over the one-thread rate);
 *  - durable commits from 1, 4 and 16 threads, with the commits one log
 *    sync served ("per_flush_vs_threads" is that over the committers).
 */
#include "kdb_int.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

/* How long each measurement runs. */
constexpr std::chrono::milliseconds kRun(400);

void
check(int ret, const char *what)
{
	if (ret != 0) {
		fprintf(stderr, "%s: %s\n", what, db_strerror(ret));
		abort();
	}
}

struct Home {
	std::string path;
	Home()
	{
		char tmpl[] = "/tmp/kvcontendXXXXXX";
		if (mkdtemp(tmpl) == nullptr)
			abort();
		path = tmpl;
	}
	~Home()
	{
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
	}
};

DB_ENV *
open_env(const Home &h, uint32_t flags)
{
	DB_ENV *dbenv;
	check(db_env_create(&dbenv, 0), "db_env_create");
	check(dbenv->set_tx_max(dbenv, 128), "set_tx_max");
	check(dbenv->set_cachesize(dbenv, 0, 16 * 1024 * 1024, 1),
	    "set_cachesize");
	check(dbenv->open(dbenv, h.path.c_str(),
	    DB_CREATE | DB_THREAD | flags, 0600), "open");
	return dbenv;
}

/*
 * What the workers of one measurement share, in memory that forked
 * children see too: the start and stop flags, each worker's count, a
 * counter bumped under the mutex, and the baseline mutex.  The flags every
 * worker reads, the counter and the baseline mutex each have a line of
 * their own, as our mutex's slot has in the mutex region: neither mutex
 * gets the counter's or the stop flag's line for free with its own.
 */
struct Shared {
	alignas(128) std::atomic<int> ready;
	std::atomic<int> go, stop;
	alignas(128) long counted;
	alignas(128) pthread_mutex_t pmutex;
	alignas(128) uint64_t ops[64];
};

Shared *
shared_page()
{
	static Shared *s = [] {
		void *p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
		    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
		if (p == MAP_FAILED)
			abort();
		Shared *sp = static_cast<Shared *>(p);
		pthread_mutexattr_t a;
		pthread_mutexattr_init(&a);
		pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
		pthread_mutex_init(&sp->pmutex, &a);
		pthread_mutexattr_destroy(&a);
		return sp;
	}();
	return s;
}

/* One worker: wait for the start, run op until the stop, count. */
template <class Op>
void
work(Shared *s, int w, Op &op)
{
	uint64_t n = 0;
	s->ready.fetch_add(1);
	while (!s->go.load(std::memory_order_acquire))
		;
	while (!s->stop.load(std::memory_order_relaxed)) {
		op();
		++n;
	}
	s->ops[w] = n;
}

/* Starts the workers already waiting, stops them after kRun: ops/s. */
double
run_and_sum(Shared *s, int workers, std::vector<std::thread> &threads,
    std::vector<pid_t> &children)
{
	while (s->ready.load() < workers)
		std::this_thread::yield();
	auto t0 = std::chrono::steady_clock::now();
	s->go.store(1, std::memory_order_release);
	std::this_thread::sleep_for(kRun);
	s->stop.store(1);
	for (auto &t : threads)
		t.join();
	for (pid_t c : children) {
		int status;
		if (waitpid(c, &status, 0) != c || !WIFEXITED(status) ||
		    WEXITSTATUS(status) != 0)
			abort();
	}
	double secs = std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
	uint64_t total = 0;
	for (int w = 0; w < workers; ++w)
		total += s->ops[w];
	return total / secs;
}

void
reset(Shared *s)
{
	s->ready = 0;
	s->go = 0;
	s->stop = 0;
	s->counted = 0;
	memset(s->ops, 0, sizeof(s->ops));
}

/*
 * Operations per second of `threads' threads, each running make(t)() in a
 * loop for kRun.
 */
template <class Make>
double
thread_rate(int threads, Make make)
{
	Shared *s = shared_page();
	reset(s);
	std::vector<std::thread> ts;
	std::vector<pid_t> none;
	for (int t = 0; t < threads; ++t)
		ts.emplace_back([s, t, &make] {
			auto op = make(t);
			work(s, t, op);
		});
	return run_and_sum(s, threads, ts, none);
}

/* The same for `procs' forked processes, each building its op by make(p). */
template <class Make>
double
process_rate(int procs, Make make)
{
	Shared *s = shared_page();
	reset(s);
	std::vector<std::thread> none;
	std::vector<pid_t> children;
	for (int p = 0; p < procs; ++p) {
		pid_t c = fork();
		if (c < 0)
			abort();
		if (c == 0) {
			auto op = make(p);
			work(s, p, op);
			_exit(0);
		}
		children.push_back(c);
	}
	return run_and_sum(s, procs, none, children);
}

/* ---------------- One hot mutex ---------------- */

struct MutexEnv {
	Home home;
	DB_ENV *dbenv;
	db_mutex_t id;
	MutexEnv() : dbenv(open_env(home, 0))
	{
		check(dbenv->mutex_alloc(dbenv, 0, &id), "mutex_alloc");
	}
};

/* Built once; its directory goes when the program ends. */
MutexEnv &
mutex_env()
{
	static MutexEnv e;
	return e;
}

/* Critical section of both mutexes: bump the shared counter. */
inline void
bump(Shared *s)
{
	++s->counted;
	benchmark::ClobberMemory();
}

/*
 * The mutex is allocated through the public method and taken with the
 * library's own calls, so that the figures are the mutex's, not those of
 * the method frame around it.
 */
auto
ours_op(DB_ENV *dbenv, db_mutex_t id)
{
	Shared *s = shared_page();
	ENV *env = dbenv->env;
	return [env, id, s] {
		if (MUTEX_LOCK(env, id) != 0)
			abort();
		bump(s);
		if (MUTEX_UNLOCK(env, id) != 0)
			abort();
	};
}

auto
pthread_op()
{
	Shared *s = shared_page();
	return [s] {
		pthread_mutex_lock(&s->pmutex);
		bump(s);
		pthread_mutex_unlock(&s->pmutex);
	};
}

/* Every acquisition counted, none lost: the mutex excluded. */
void
check_counted()
{
	Shared *s = shared_page();
	uint64_t total = 0;
	for (uint64_t n : s->ops)
		total += n;
	if ((uint64_t)s->counted != total) {
		fprintf(stderr, "counter %ld after %llu acquisitions\n",
		    s->counted, (unsigned long long)total);
		abort();
	}
}

/*
 * Rounds of one hot-mutex comparison.  On a shared machine one measurement
 * of kRun swings by a third or more either way, the more so at two threads,
 * where the rate hangs on how the two are scheduled: each round measures
 * both mutexes, the one first in turn, and the medians are reported.
 */
constexpr int kHotRounds = 5;

double
median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

/* ours() and theirs() each measure one rate and check the counter. */
template <class Ours, class Theirs>
void
compare_vs_pthread(benchmark::State &state, Ours ours, Theirs theirs)
{
	std::vector<double> o, t, r;
	for (auto _ : state)
		for (int round = 0; round < kHotRounds; ++round) {
			double a, b;
			if (round % 2 == 0) {
				a = ours();
				b = theirs();
			} else {
				b = theirs();
				a = ours();
			}
			o.push_back(a);
			t.push_back(b);
			r.push_back(a / b);
		}
	state.counters["ours_per_s"] = median(o);
	state.counters["pthread_per_s"] = median(t);
	state.counters["vs_pthread"] = median(r);
}

void
BM_HotMutexThreads(benchmark::State &state)
{
	MutexEnv &e = mutex_env();
	int n = (int)state.range(0);
	compare_vs_pthread(state, [&] {
		double rate = thread_rate(n, [&](int) {
			return ours_op(e.dbenv, e.id);
		});
		check_counted();
		return rate;
	}, [n] {
		double rate = thread_rate(n, [](int) { return pthread_op(); });
		check_counted();
		return rate;
	});
}
BENCHMARK(BM_HotMutexThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)
    ->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/* Each child joins the environment with its own handle. */
void
BM_HotMutexProcesses(benchmark::State &state)
{
	MutexEnv &e = mutex_env();
	int n = (int)state.range(0);
	compare_vs_pthread(state, [&] {
		double rate = process_rate(n, [&](int) {
			DB_ENV *child = open_env(e.home, 0);
			return ours_op(child, e.id);
		});
		check_counted();
		return rate;
	}, [n] {
		double rate = process_rate(n, [](int) {
			return pthread_op();
		});
		check_counted();
		return rate;
	});
}
BENCHMARK(BM_HotMutexProcesses)->Arg(8)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

/* ---------------- Scaling of the shared regions ---------------- */

/* The rate at n threads and at one thread, made by the same make(t). */
template <class Make>
void
report_scaling(benchmark::State &state, Make make)
{
	int n = (int)state.range(0);
	double one = 0, many = 0;
	for (auto _ : state) {
		one = thread_rate(1, make);
		many = thread_rate(n, make);
	}
	state.counters["per_s"] = many;
	state.counters["one_thread_per_s"] = one;
	state.counters["vs_1_thread"] = many / one;
}

void
BM_BeginCommit(benchmark::State &state)
{
	Home h;
	DB_ENV *dbenv =
	    open_env(h, DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN);
	report_scaling(state, [dbenv](int) {
		return [dbenv] {
			DB_TXN *txn;
			if (dbenv->txn_begin(dbenv, NULL, &txn, 0) != 0 ||
			    txn->commit(txn, 0) != 0)
				abort();
		};
	});
	(void)dbenv->close(dbenv, 0);
}
BENCHMARK(BM_BeginCommit)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

/* Each thread its own locker and its own page object. */
void
BM_LockGetPutDisjoint(benchmark::State &state)
{
	Home h;
	DB_ENV *dbenv = open_env(h, DB_INIT_LOCK);
	report_scaling(state, [dbenv](int t) {
		uint32_t locker;
		check(dbenv->lock_id(dbenv, &locker), "lock_id");
		auto obj = std::make_shared<DB_LOCK_ILOCK>();
		memset(obj.get(), 0, sizeof(*obj));
		obj->pgno = (db_pgno_t)t + 1;
		obj->type = DB_PAGE_LOCK;
		return [dbenv, locker, obj] {
			DBT d;
			DB_LOCK l;
			memset(&d, 0, sizeof(d));
			d.data = obj.get();
			d.size = sizeof(*obj);
			if (dbenv->lock_get(dbenv, locker, 0, &d,
			    DB_LOCK_WRITE, &l) != 0 ||
			    dbenv->lock_put(dbenv, &l) != 0)
				abort();
		};
	});
	(void)dbenv->close(dbenv, 0);
}
BENCHMARK(BM_LockGetPutDisjoint)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

/* Each thread its own handle and its own range of resident pages. */
void
BM_CacheHitDisjoint(benchmark::State &state)
{
	static constexpr db_pgno_t kRange = 128, kThreadsMax = 8;
	Home h;
	DB_ENV *dbenv = open_env(h, DB_INIT_MPOOL);
	std::string path = h.path + "/hits.db";
	DB_MPOOLFILE *mpf;
	check(dbenv->memp_fcreate(dbenv, &mpf, 0), "memp_fcreate");
	check(mpf->open(mpf, path.c_str(), DB_CREATE, 0600, 4096), "fopen");
	for (db_pgno_t pg = 0; pg < kRange * kThreadsMax; ++pg) {
		db_pgno_t x = pg;
		void *p;
		check(mpf->get(mpf, &x, nullptr, DB_MPOOL_CREATE, &p), "get");
		check(mpf->put(mpf, p, DB_PRIORITY_UNCHANGED, 0), "put");
	}
	std::vector<DB_MPOOLFILE *> handles;
	std::mutex handles_mu;
	report_scaling(state, [&](int t) {
		DB_MPOOLFILE *m;
		check(dbenv->memp_fcreate(dbenv, &m, 0), "memp_fcreate");
		check(m->open(m, path.c_str(), 0, 0600, 4096), "fopen");
		{
			std::lock_guard<std::mutex> g(handles_mu);
			handles.push_back(m);
		}
		auto next = std::make_shared<db_pgno_t>(0);
		db_pgno_t base = (db_pgno_t)t * kRange;
		return [m, next, base] {
			db_pgno_t pg = base + (*next)++ % kRange;
			void *p;
			if (m->get(m, &pg, nullptr, 0, &p) != 0)
				abort();
			benchmark::DoNotOptimize(*(volatile uint8_t *)p);
			(void)m->put(m, p, DB_PRIORITY_UNCHANGED, 0);
		};
	});
	for (DB_MPOOLFILE *m : handles)
		(void)m->close(m, 0);
	(void)mpf->close(mpf, 0);
	(void)dbenv->close(dbenv, 0);
}
BENCHMARK(BM_CacheHitDisjoint)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

/* ---------------- Group commit ---------------- */

uint64_t
log_flushes(DB_ENV *dbenv)
{
	DB_LOG_STAT *sp;
	check(dbenv->log_stat(dbenv, &sp, 0), "log_stat");
	uint64_t n = sp->flushes;
	free(sp);
	return n;
}

/* Each commit makes one logged record durable with the default sync. */
void
BM_DurableCommits(benchmark::State &state)
{
	int n = (int)state.range(0);
	double rate = 0, per_flush = 0;
	for (auto _ : state) {
		Home h;
		DB_ENV *dbenv =
		    open_env(h, DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN);
		uint64_t flushes0 = log_flushes(dbenv);
		rate = thread_rate(n, [dbenv](int) {
			return [dbenv] {
				DB_TXN *txn;
				if (dbenv->txn_begin(dbenv, NULL, &txn, 0) != 0 ||
				    dbenv->log_printf(dbenv, txn, "c") != 0 ||
				    txn->commit(txn, 0) != 0)
					abort();
			};
		});
		uint64_t flushes = log_flushes(dbenv) - flushes0;
		uint64_t commits = 0;
		for (uint64_t c : shared_page()->ops)
			commits += c;
		per_flush = flushes == 0 ? 0 : (double)commits / flushes;
		(void)dbenv->close(dbenv, 0);
	}
	state.counters["commits_per_s"] = rate;
	state.counters["commits_per_flush"] = per_flush;
	state.counters["per_flush_vs_threads"] = per_flush / n;
}
BENCHMARK(BM_DurableCommits)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
