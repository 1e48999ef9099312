/*
 * Sequence costs against their baselines, measured in the same run:
 *  - DB_SEQUENCE->get with a cache of 1,000 against
 *    std::atomic<int64_t>::fetch_add (the floor of handing out a number);
 *  - DB_SEQUENCE->get without a cache (one transactional update of the
 *    stored record per value) against a transactional read-modify-write
 *    of one record through DB->get and DB->put.
 * The counter "ratio" is our time per value over the baseline's.
 */
#include "kdb_int.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

using namespace storagebench;

struct Db {
	Home home{"kvseqbench"};
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	Db()
	{
		if (db_env_create(&dbenv, 0) != 0 ||
		    dbenv->open(dbenv, home.path.c_str(), DB_CREATE |
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN,
		    0) != 0 ||
		    dbenv->set_flags(dbenv, DB_TXN_WRITE_NOSYNC, 1) != 0 ||
		    db_create(&dbp, dbenv, 0) != 0 ||
		    dbp->open(dbp, nullptr, "seq.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0600) != 0)
			abort();
	}
	~Db()
	{
		(void)dbp->close(dbp, 0);
		(void)dbenv->close(dbenv, 0);
	}
};

DBT
text(const char *s)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)s;
	d.size = (uint32_t)strlen(s);
	return d;
}

/* Seconds for n values from a sequence of cache size cache. */
double
time_sequence(Db &db, int32_t cache, int n)
{
	DB_SEQUENCE *seq;
	DBT key = text("seq");
	if (db_sequence_create(&seq, db.dbp, 0) != 0 ||
	    seq->set_cachesize(seq, cache) != 0 ||
	    seq->open(seq, nullptr, &key, DB_CREATE) != 0)
		abort();
	int64_t v;
	double t0 = now();
	for (int i = 0; i < n; ++i)
		if (seq->get(seq, nullptr, 1, &v, 0) != 0)
			abort();
	double t = now() - t0;
	benchmark::DoNotOptimize(v);
	(void)seq->close(seq, 0);
	return t;
}

void
BM_SequenceCached(benchmark::State &state)
{
	const int n = 200000;
	double ours = 0, base = 0;
	for (auto _ : state) {
		Db db;
		ours += time_sequence(db, 1000, n);
		std::atomic<int64_t> counter{0};
		double t0 = now();
		for (int i = 0; i < n; ++i)
			benchmark::DoNotOptimize(counter.fetch_add(1));
		base += now() - t0;
	}
	state.counters["seq_ns"] = ours * 1e9 / (n * state.iterations());
	state.counters["atomic_ns"] = base * 1e9 / (n * state.iterations());
	state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_SequenceCached)->Unit(benchmark::kMillisecond)->Iterations(3);

void
BM_SequenceUncached(benchmark::State &state)
{
	const int n = 5000;
	double ours = 0, base = 0;
	for (auto _ : state) {
		Db db;
		ours += time_sequence(db, 0, n);
		/* The baseline: one transaction reading and writing a counter. */
		DBT key = text("plain"), data;
		int64_t v = 0;
		memset(&data, 0, sizeof(data));
		data.data = &v;
		data.size = sizeof(v);
		if (db.dbp->put(db.dbp, nullptr, &key, &data, 0) != 0)
			abort();
		double t0 = now();
		for (int i = 0; i < n; ++i) {
			DB_TXN *txn;
			DBT got;
			memset(&got, 0, sizeof(got));
			got.data = &v;
			got.ulen = sizeof(v);
			got.flags = DB_DBT_USERMEM;
			if (db.dbenv->txn_begin(db.dbenv, nullptr, &txn, 0) ||
			    db.dbp->get(db.dbp, txn, &key, &got, DB_RMW) != 0)
				abort();
			++v;
			if (db.dbp->put(db.dbp, txn, &key, &data, 0) != 0 ||
			    txn->commit(txn, 0) != 0)
				abort();
		}
		base += now() - t0;
	}
	state.counters["seq_us"] = ours * 1e6 / (n * state.iterations());
	state.counters["txn_rmw_us"] = base * 1e6 / (n * state.iterations());
	state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_SequenceUncached)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
