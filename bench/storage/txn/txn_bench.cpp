/*
 * Transaction costs against their baselines, measured in the same run:
 *  - begin + commit of an empty transaction against a std::mutex
 *    lock/unlock pair (the floor of entering and leaving a shared region);
 *  - durable commits per second (each transaction logs one small record and
 *    commits with the default synchronous flush) from 1, 4 and 16 threads,
 *    reported against the single-thread rate of the same run, so the
 *    counter "vs_1_thread" shows what group commit gains.
 */
#include "kdb_int.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace storagebench;

const uint32_t OPEN_FLAGS =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_TXN | DB_THREAD;

DB_ENV *
open_env(const Home &h, uint32_t extra)
{
	DB_ENV *dbenv;
	if (db_env_create(&dbenv, 0) != 0)
		abort();
	(void)dbenv->set_lg_bsize(dbenv, 1024 * 1024);
	(void)dbenv->set_tx_max(dbenv, 64);
	if (dbenv->open(dbenv, h.path.c_str(), OPEN_FLAGS | extra, 0) != 0)
		abort();
	return dbenv;
}

/* A one-field record, so that a commit has something to make durable. */
struct TagArgs {
	LOGREC_HEAD hdr;
	uint32_t tag;
};
const LOGREC_FIELD tag_fields[] = {
	{ LOGREC_U32, "tag", offsetof(TagArgs, tag) },
};
const LOGREC_DESC tag_desc = { 201, "bench_tag", sizeof(TagArgs),
	tag_fields, 1 };

int
log_tag(ENV *env, DB_TXN *txn, uint32_t tag)
{
	LOGREC_TXN lt;
	TagArgs a;
	DB_LSN lsn;

	memset(&a, 0, sizeof(a));
	a.tag = tag;
	__txn_logrec_txn(txn, &lt);
	return __logrec_write(env, &lt, &lsn, 0, &tag_desc, &a);
}

double
seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
}

void
BM_EmptyBeginCommit(benchmark::State &state)
{
	Home h{"kvtxnbench"};
	DB_ENV *dbenv = open_env(h, DB_PRIVATE);
	std::mutex m;
	const int n = 20000;
	double ours = 0, base = 0;

	for (auto _ : state) {
		auto t0 = std::chrono::steady_clock::now();
		for (int i = 0; i < n; ++i) {
			DB_TXN *txn;
			if (dbenv->txn_begin(dbenv, NULL, &txn, 0) != 0 ||
			    txn->commit(txn, 0) != 0)
				abort();
		}
		ours += seconds_since(t0);

		t0 = std::chrono::steady_clock::now();
		for (int i = 0; i < n; ++i) {
			m.lock();
			benchmark::ClobberMemory();
			m.unlock();
		}
		base += seconds_since(t0);
	}
	state.counters["txn_ns"] = ours * 1e9 / (n * state.iterations());
	state.counters["mutex_ns"] = base * 1e9 / (n * state.iterations());
	state.counters["vs_mutex"] = ours / base;
	(void)dbenv->close(dbenv, 0);
}
BENCHMARK(BM_EmptyBeginCommit)->Unit(benchmark::kMillisecond)->Iterations(3);

/* Durable commits per second from nthreads threads sharing one environment. */
double
durable_rate(int nthreads, int per_thread)
{
	Home h{"kvtxnbench"};
	DB_ENV *dbenv = open_env(h, 0);
	std::atomic<bool> failed{false};
	std::vector<std::thread> threads;

	auto t0 = std::chrono::steady_clock::now();
	for (int t = 0; t < nthreads; ++t)
		threads.emplace_back([&, t] {
			for (int i = 0; i < per_thread; ++i) {
				DB_TXN *txn;
				if (dbenv->txn_begin(dbenv, NULL, &txn, 0) != 0 ||
				    log_tag(dbenv->env, txn,
				    (uint32_t)(t * per_thread + i)) != 0 ||
				    txn->commit(txn, 0) != 0) {
					failed = true;
					return;
				}
			}
		});
	for (auto &th : threads)
		th.join();
	double secs = seconds_since(t0);
	(void)dbenv->close(dbenv, 0);
	if (failed)
		abort();
	return nthreads * per_thread / secs;
}

void
BM_DurableCommits(benchmark::State &state)
{
	const int nthreads = (int)state.range(0);
	const int total = 800;
	double single = 0, ours = 0;

	for (auto _ : state) {
		single += durable_rate(1, total);
		ours += durable_rate(nthreads, total / nthreads);
	}
	state.counters["commits_per_s"] = ours / state.iterations();
	state.counters["one_thread_per_s"] = single / state.iterations();
	state.counters["vs_1_thread"] = ours / single;
}
BENCHMARK(BM_DurableCommits)->Arg(1)->Arg(4)->Arg(16)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
