/*
 * The hash access method against its baselines, measured in the same run
 * over the same keys (random 16-byte keys, 16-byte values;
 * KV_HASH_BENCH_KEYS sets how many, 1M by default):
 *  - inserts of every key from 1 and 4 threads (each thread its share of
 *    the keys, no transactions) into a new hash database, against this
 *    library's B-tree in the same kind of environment and a
 *    std::unordered_map (behind a mutex when threads share it);
 *  - point reads of loaded keys from 1 and 4 threads, against the same
 *    (the map read without a lock, as nothing writes it then);
 *  - a cursor walk over every loaded pair with DB_NEXT from 1 thread,
 *    against the B-tree's walk and an iteration of the map.
 * Each "vs_X" counter is our rate over X's: above 1 is faster.
 */
#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace storagebench;

const size_t KLEN = 16, VLEN = 16;

size_t
nkeys()
{
	return (size_t)setting("KV_HASH_BENCH_KEYS", 1000000);
}

const std::vector<std::string> &
keys()
{
	static std::vector<std::string> k = make_keys(nkeys(), 1, KLEN);
	return k;
}

/* A database of type in an environment of its own, closed with it. */
struct Store {
	Home home{"kvhash"};
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;

	explicit Store(DBTYPE type)
	{
		check(db_env_create(&dbenv, 0) == 0, "db_env_create");
		check(dbenv->set_cachesize(dbenv, 0, 512 << 20, 1) == 0,
		    "cachesize");
		check(dbenv->open(dbenv, home.path.c_str(), DB_CREATE |
		    DB_INIT_LOCK | DB_INIT_MPOOL | DB_THREAD, 0) == 0,
		    "env open");
		check(db_create(&dbp, dbenv, 0) == 0, "db_create");
		check(dbp->set_pagesize(dbp, 4096) == 0, "pagesize");
		check(dbp->open(dbp, NULL, "d.db", NULL, type,
		    DB_CREATE | DB_THREAD, 0644) == 0, "db open");
	}
	~Store()
	{
		(void)dbp->close(dbp, DB_NOSYNC);
		(void)dbenv->close(dbenv, 0);
	}
	// Seconds for n threads to put every key, each its share.
	double load(int n)
	{
		const auto &ks = keys();
		std::string value(VLEN, 'v');
		return on_threads(n, [&](int id) {
			for (size_t i = (size_t)id; i < ks.size(); i += n) {
				DBT key = dbt(ks[i].data(), KLEN);
				DBT v = dbt(value.data(), VLEN);
				check(dbp->put(dbp, NULL, &key, &v, 0) == 0,
				    "put");
			}
		});
	}
};

const size_t READS = 400000;

// Seconds for READS random reads of loaded keys by each of n threads.
double
reads(int n, const std::function<void(const std::string &)> &get)
{
	const auto &ks = keys();
	return on_threads(n, [&](int id) {
		std::mt19937 rng(id + 7);
		for (size_t i = 0; i < READS; ++i)
			get(ks[rng() % ks.size()]);
	});
}

double
store_reads(Store &s, int n)
{
	return reads(n, [&](const std::string &k) {
		DBT key = dbt(k.data(), KLEN), d;
		char buf[VLEN];
		/* A free-threaded handle may return the key: room for it. */
		key.ulen = KLEN;
		key.flags = DB_DBT_USERMEM;
		memset(&d, 0, sizeof(d));
		d.data = buf;
		d.ulen = sizeof(buf);
		d.flags = DB_DBT_USERMEM;
		check(s.dbp->get(s.dbp, NULL, &key, &d, 0) == 0, "get");
	});
}

double
map_load(std::unordered_map<std::string, std::string> &m, int n)
{
	const auto &ks = keys();
	std::mutex mu;
	std::string value(VLEN, 'v');
	return on_threads(n, [&](int id) {
		for (size_t i = (size_t)id; i < ks.size(); i += n) {
			std::lock_guard<std::mutex> g(mu);
			m.emplace(ks[i], value);
		}
	});
}

void
rates(benchmark::State &state, double n, double ours,
    const std::vector<std::pair<const char *, double>> &base)
{
	state.counters["hash_per_s"] = n / ours;
	for (const auto &b : base) {
		state.counters[std::string(b.first) + "_per_s"] = n / b.second;
		state.counters[std::string("vs_") + b.first] = b.second / ours;
	}
}

void
BM_Inserts(benchmark::State &state)
{
	int n = (int)state.range(0);
	for (auto _ : state) {
		double h, b, m;
		{
			Store s(DB_HASH);
			h = s.load(n);
		}
		{
			Store s(DB_BTREE);
			b = s.load(n);
		}
		{
			std::unordered_map<std::string, std::string> map;
			m = map_load(map, n);
		}
		rates(state, (double)keys().size(), h,
		    {{"btree", b}, {"unordered_map", m}});
	}
}
BENCHMARK(BM_Inserts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();

void
BM_PointReads(benchmark::State &state)
{
	int n = (int)state.range(0);
	/* Loaded once for both thread counts; removed at exit. */
	static std::unique_ptr<Store> hs, bs;
	static std::unique_ptr<std::unordered_map<std::string, std::string>>
	    map;
	if (hs == nullptr) {
		hs.reset(new Store(DB_HASH));
		hs->load(1);
		bs.reset(new Store(DB_BTREE));
		bs->load(1);
		map.reset(new std::unordered_map<std::string, std::string>());
		map_load(*map, 1);
	}
	for (auto _ : state) {
		double h = store_reads(*hs, n);
		double b = store_reads(*bs, n);
		double m = reads(n, [&](const std::string &k) {
			benchmark::DoNotOptimize(map->find(k));
		});
		rates(state, (double)READS * n, h,
		    {{"btree", b}, {"unordered_map", m}});
	}
}
BENCHMARK(BM_PointReads)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();

// Seconds for one cursor walk over the whole database; n receives the
// number of pairs seen.
double
store_walk(Store &s, size_t *n)
{
	DBC *dbc = nullptr;
	check(s.dbp->cursor(s.dbp, NULL, &dbc, 0) == 0, "cursor");
	*n = 0;
	double secs = on_threads(1, [&](int) {
		DBT k, d;
		char kb[KLEN], vb[VLEN];
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		k.data = kb;
		k.ulen = sizeof(kb);
		k.flags = DB_DBT_USERMEM;
		d.data = vb;
		d.ulen = sizeof(vb);
		d.flags = DB_DBT_USERMEM;
		while (dbc->get(dbc, &k, &d, DB_NEXT) == 0)
			++*n;
	});
	check(dbc->close(dbc) == 0, "cursor close");
	return secs;
}

void
BM_CursorWalk(benchmark::State &state)
{
	static std::unique_ptr<Store> hs, bs;
	static std::unique_ptr<std::unordered_map<std::string, std::string>>
	    map;
	if (hs == nullptr) {
		hs.reset(new Store(DB_HASH));
		hs->load(1);
		bs.reset(new Store(DB_BTREE));
		bs->load(1);
		map.reset(new std::unordered_map<std::string, std::string>());
		map_load(*map, 1);
	}
	for (auto _ : state) {
		size_t hn, bn;
		double h = store_walk(*hs, &hn);
		double b = store_walk(*bs, &bn);
		check(hn == keys().size() && bn == keys().size(), "walk count");
		size_t mn = 0;
		double m = on_threads(1, [&](int) {
			for (const auto &e : *map) {
				benchmark::DoNotOptimize(e.second.data());
				++mn;
			}
		});
		rates(state, (double)hn, h,
		    {{"btree", b}, {"unordered_map", m}});
	}
}
BENCHMARK(BM_CursorWalk)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
