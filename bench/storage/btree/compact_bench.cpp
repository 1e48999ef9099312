/*
 * DB->compact against rebuilding: a B-tree of 1M keys (16-byte keys in
 * key order, 100-byte values; KV_BTREE_BENCH_KEYS sets how many) loses
 * half of them, chosen at random, and is then compacted with
 * DB_COMPACT_SHRINK under the call's own transactions.  The baseline, in
 * the same run, dumps the survivors through a cursor and loads them into
 * a fresh database in transactions of 5000 puts.  Counters: pages freed and
 * truncated, the file's size before and after, the fresh file's size,
 * both times, and "vs_reload", the reload's time over the compaction's
 * (above 1: compaction is faster).
 */
#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

const size_t VLEN = 100;

void
must(int ret, const char *what)
{
	if (ret != 0) {
		fprintf(stderr, "compact bench: %s: %s\n", what,
		    db_strerror(ret));
		abort();
	}
}

double
megabytes(const std::string &path)
{
	struct stat sb;
	return stat(path.c_str(), &sb) == 0 ? sb.st_size / 1048576.0 : 0;
}

struct Bench {
	Home dir{"kvcompact"};
	const std::string &home = dir.path;
	DB_ENV *dbenv = nullptr;

	Bench()
	{
		must(db_env_create(&dbenv, 0), "env create");
		must(dbenv->set_cachesize(dbenv, 0, 256 * 1048576, 1),
		    "cache size");
		must(dbenv->set_flags(dbenv, DB_TXN_NOSYNC, 1), "nosync");
		// A batch of random deletes locks a leaf for each.
		must(dbenv->set_lk_max_objects(dbenv, 50000), "lock objects");
		must(dbenv->set_lk_max_locks(dbenv, 50000), "locks");
		must(dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_INIT_LOCK |
		    DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN, 0), "env open");
	}
	~Bench()
	{
		(void)dbenv->close(dbenv, 0);
	}
	DB *open(const char *name)
	{
		DB *dbp = nullptr;
		must(db_create(&dbp, dbenv, 0), "db create");
		must(dbp->open(dbp, NULL, name, NULL, DB_BTREE,
		    DB_CREATE | DB_AUTO_COMMIT, 0644), "db open");
		return dbp;
	}
	DB_TXN *begin()
	{
		DB_TXN *t = nullptr;
		must(dbenv->txn_begin(dbenv, NULL, &t, 0), "txn begin");
		return t;
	}
	std::string file(const char *name) const
	{
		return home + "/" + name;
	}
};

std::string
key_of(size_t i)
{
	char k[32];
	snprintf(k, sizeof(k), "key%013zu", i % 10000000000000);
	return k;
}

// fn(txn, i) for i in [0, n), in transactions of BATCH steps each.
const size_t BATCH = 5000;

void
batches(Bench &b, size_t n, const std::function<void(DB_TXN *, size_t)> &fn)
{
	for (size_t i = 0; i < n;) {
		DB_TXN *t = b.begin();
		for (size_t end = std::min(n, i + BATCH); i < end; ++i)
			fn(t, i);
		must(t->commit(t, 0), "commit");
	}
}

void
BM_CompactAfterRandomDeletes(benchmark::State &state)
{
	size_t n = (size_t)setting("KV_BTREE_BENCH_KEYS", 1000000);
	std::string value(VLEN, 'v');
	for (auto _ : state) {
		Bench b;
		DB *dbp = b.open("c.db");
		std::vector<size_t> order(n);
		for (size_t i = 0; i < n; ++i)
			order[i] = i;
		batches(b, n, [&](DB_TXN *t, size_t i) {
			std::string k = key_of(i);
			DBT key = dbt(k.data(), k.size());
			DBT data = dbt(value.data(), value.size());
			must(dbp->put(dbp, t, &key, &data, 0), "load");
		});
		std::shuffle(order.begin(), order.end(), std::mt19937(42));
		batches(b, n / 2, [&](DB_TXN *t, size_t i) {
			std::string k = key_of(order[i]);
			DBT key = dbt(k.data(), k.size());
			must(dbp->del(dbp, t, &key, 0), "delete");
		});
		must(dbp->sync(dbp, 0), "sync");
		double before = megabytes(b.file("c.db"));

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		double t0 = now();
		must(dbp->compact(dbp, NULL, NULL, NULL, &c, DB_COMPACT_SHRINK,
		    NULL), "compact");
		must(dbp->sync(dbp, 0), "sync");
		double t_compact = now() - t0;
		double after = megabytes(b.file("c.db"));

		// The baseline: the survivors dumped into a fresh database.
		t0 = now();
		DB *fresh = b.open("fresh.db");
		DBC *cur = nullptr;
		must(dbp->cursor(dbp, NULL, &cur, 0), "cursor");
		DB_TXN *t = b.begin();
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		int ret;
		for (size_t i = 1; (ret = cur->get(cur, &key, &data,
		    DB_NEXT)) == 0; ++i) {
			must(fresh->put(fresh, t, &key, &data, 0), "reload");
			if (i % BATCH == 0) {
				must(t->commit(t, 0), "reload commit");
				t = b.begin();
			}
		}
		if (ret != DB_NOTFOUND)
			must(ret, "dump");
		must(cur->close(cur), "cursor close");
		must(t->commit(t, 0), "reload commit");
		must(fresh->sync(fresh, 0), "sync");
		double t_reload = now() - t0;
		double fresh_mb = megabytes(b.file("fresh.db"));
		must(fresh->close(fresh, 0), "close");
		must(dbp->close(dbp, 0), "close");

		state.counters["pages_freed"] = c.pages_freed;
		state.counters["pages_truncated"] = c.pages_truncated;
		state.counters["deadlocks"] = c.deadlocks;
		state.counters["MB_before"] = before;
		state.counters["MB_after"] = after;
		state.counters["MB_fresh"] = fresh_mb;
		state.counters["compact_s"] = t_compact;
		state.counters["reload_s"] = t_reload;
		state.counters["vs_reload"] = t_reload / t_compact;
	}
}
BENCHMARK(BM_CompactAfterRandomDeletes)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
