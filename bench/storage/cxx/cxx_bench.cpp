/*
 * The C++ classes against the C handles they wrap, in the same run over
 * the same database (random 16-byte keys, 100-byte values, in a private
 * environment whose cache holds them all; KV_CXX_BENCH_KEYS sets how many,
 * 1M by default):
 *  - point reads of every key in random order, Db::get against DB->get;
 *  - a cursor walk of every pair, Dbc::get against DBcursor->get;
 *  - a walk of bulk buffers (filled once by DB_MULTIPLE_KEY gets) with
 *    DbMultipleKeyDataIterator against a hand-written walk of the same
 *    buffers' offset tables.
 * Each is measured in rounds that alternate the two sides; the counter
 * "vs_c" (or "vs_hand") is the median of the baseline's time over ours per
 * round: 1 means no cost, below 1 the wrapper's cost.
 */
#include "kestrel48d_cxx.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

const size_t KLEN = 16, VLEN = 100;
const int ROUNDS = 5;

struct Loaded {
	std::vector<std::string> keys;
	std::string value = std::string(VLEN, 'v');
	Home home{"kvcxx"};
	DbEnv env{0};
	std::unique_ptr<Db> db;

	Loaded()
	{
		size_t n = (size_t)setting("KV_CXX_BENCH_KEYS", 1000000);
		keys = make_keys(n, 7, KLEN);
		env.set_cachesize(0, (uint32_t)std::min<size_t>(
		    n * 400 + (64 << 20), 0xc0000000u), 1);
		env.open(home.path.c_str(), DB_CREATE | DB_PRIVATE |
		    DB_INIT_MPOOL, 0);
		db.reset(new Db(&env, 0));
		db->open(nullptr, "bench.db", nullptr, DB_BTREE, DB_CREATE, 0);
		for (std::string &k : keys) {
			Dbt key(&k[0], KLEN), data(&value[0], VLEN);
			db->put(nullptr, &key, &data, 0);
		}
		std::shuffle(keys.begin(), keys.end(), std::mt19937_64(9));
	}
};

Loaded &
loaded()
{
	static Loaded l;
	return l;
}

double
median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

// Rounds of ours and the baseline in turns; counters from the medians.
template <class Ours, class Base>
void
rounds(benchmark::State &state, const char *base_name, double items,
    Ours ours, Base base)
{
	std::vector<double> t_ours, t_base, ratio;
	for (auto _ : state) {
		for (int r = 0; r < ROUNDS; r++) {
			double t0 = now();
			base();
			double t1 = now();
			ours();
			double t2 = now();
			t_base.push_back(t1 - t0);
			t_ours.push_back(t2 - t1);
			ratio.push_back((t1 - t0) / (t2 - t1));
		}
	}
	state.counters["cxx_per_s"] = items / median(t_ours);
	state.counters[std::string(base_name) + "_per_s"] =
	    items / median(t_base);
	state.counters[std::string("vs_") + base_name] = median(ratio);
}

void
BM_PointGets(benchmark::State &state)
{
	Loaded &l = loaded();
	DB *c_db = l.db->get_DB();
	size_t found = 0;
	rounds(state, "c", (double)l.keys.size(), [&] {
		for (std::string &k : l.keys) {
			Dbt key(&k[0], KLEN), data;
			found += l.db->get(nullptr, &key, &data, 0) == 0;
		}
	}, [&] {
		for (std::string &k : l.keys) {
			DBT key = dbt(&k[0], KLEN), data = dbt(nullptr, 0);
			found += c_db->get(c_db, nullptr, &key, &data, 0) == 0;
		}
	});
	check(found == 2 * ROUNDS * l.keys.size(), "every get finds its key");
}
BENCHMARK(BM_PointGets)->Unit(benchmark::kMillisecond)->Iterations(1);

void
BM_CursorWalk(benchmark::State &state)
{
	Loaded &l = loaded();
	size_t seen = 0;
	rounds(state, "c", (double)l.keys.size(), [&] {
		Dbc *dbc;
		l.db->cursor(nullptr, &dbc, 0);
		Dbt key, data;
		while (dbc->get(&key, &data, DB_NEXT) == 0)
			seen++;
		dbc->close();
	}, [&] {
		DB *c_db = l.db->get_DB();
		DBC *dbc;
		c_db->cursor(c_db, nullptr, &dbc, 0);
		DBT key = dbt(nullptr, 0), data = dbt(nullptr, 0);
		while (dbc->get(dbc, &key, &data, DB_NEXT) == 0)
			seen++;
		dbc->close(dbc);
	});
	check(seen == 2 * ROUNDS * l.keys.size(), "both walks see every pair");
}
BENCHMARK(BM_CursorWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

void
BM_BulkIterate(benchmark::State &state)
{
	Loaded &l = loaded();
	const size_t BUF = 256 * 1024;
	std::vector<std::vector<uint32_t>> bufs;
	{
		Dbc *dbc;
		l.db->cursor(nullptr, &dbc, 0);
		for (;;) {
			bufs.emplace_back(BUF / 4);
			Dbt key, data(bufs.back().data(), 0);
			data.set_ulen((uint32_t)BUF);
			data.set_flags(DB_DBT_USERMEM);
			if (dbc->get(&key, &data, DB_NEXT | DB_MULTIPLE_KEY) != 0) {
				bufs.pop_back();
				break;
			}
		}
		dbc->close();
	}
	size_t pairs = 0, bytes = 0;
	rounds(state, "hand", (double)l.keys.size(), [&] {
		for (auto &b : bufs) {
			Dbt buf(b.data(), 0);
			buf.set_ulen((uint32_t)BUF);
			DbMultipleKeyDataIterator it(buf);
			Dbt key, data;
			while (it.next(key, data)) {
				pairs++;
				bytes += key.get_size() + data.get_size() +
				    *(const uint8_t *)key.get_data();
			}
		}
	}, [&] {
		for (auto &b : bufs) {
			const uint8_t *start = (const uint8_t *)b.data();
			const uint32_t *p = (const uint32_t *)(start + BUF) - 1;
			while (*p != (uint32_t)-1) {
				const uint8_t *k = start + p[0];
				uint32_t klen = p[-1], dlen = p[-3];
				pairs++;
				bytes += klen + dlen + *k;
				p -= 4;
			}
		}
	});
	benchmark::DoNotOptimize(bytes);
	check(pairs == 2 * ROUNDS * l.keys.size(), "both walks see every pair");
}
BENCHMARK(BM_BulkIterate)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
