/*
 * Prefix compression against the plain B-tree, measured in the same run
 * over the same pairs: KV_COMPRESS_BENCH_KEYS keys (1M by default) that
 * share a long prefix ("customer/europe/north/region-0042/account-..."),
 * 20-byte values.  Each tree is bulk loaded in key order with
 * DB_MULTIPLE_KEY puts, flushed, measured on disk, then scanned in order
 * with a cursor.  Counters: the file sizes and their ratio ("size_ratio",
 * plain over compressed: above 1 is smaller), and the load and scan rates
 * of the compressed tree over the plain one ("vs_plain_load",
 * "vs_plain_scan": above 1 is faster).
 */
#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

size_t
n_keys()
{
	const char *s = getenv("KV_COMPRESS_BENCH_KEYS");
	return s != nullptr ? (size_t)strtoull(s, nullptr, 10) : 1000000;
}

std::string
key_of(size_t i)
{
	char buf[96];
	snprintf(buf, sizeof(buf),
	    "customer/europe/north/region-%04zu/account-%010zu",
	    i / 5000, i);
	return buf;
}

struct Result {
	double load_s, scan_s;
	uint64_t bytes;
	size_t scanned;
};

Result
run(bool compressed, size_t n)
{
	Result r{};
	std::string t = "/tmp/kvcmpXXXXXX";
	std::string home = mkdtemp(&t[0]);
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	db_env_create(&dbenv, 0);
	dbenv->set_cachesize(dbenv, 0, 256 * 1024 * 1024, 1);
	dbenv->open(dbenv, home.c_str(), DB_CREATE | DB_INIT_MPOOL |
	    DB_PRIVATE, 0);
	db_create(&dbp, dbenv, 0);
	if (compressed)
		dbp->set_bt_compress(dbp, nullptr, nullptr);
	dbp->open(dbp, nullptr, "t.db", nullptr, DB_BTREE, DB_CREATE, 0644);

	const uint32_t ulen = 1 << 20;
	std::vector<uint32_t> mem(ulen / 4);
	std::string value(20, 'v');
	double t0 = now();
	for (size_t i = 0; i < n;) {
		DBT bulk;
		memset(&bulk, 0, sizeof(bulk));
		bulk.data = mem.data();
		bulk.ulen = ulen;
		bulk.flags = DB_DBT_USERMEM | DB_DBT_BULK;
		uint8_t *base = (uint8_t *)mem.data();
		uint32_t off = 0, slot = (uint32_t)mem.size() - 1;
		for (; i < n && off + 128 < (slot - 8) * 4; ++i) {
			std::string k = key_of(i);
			memcpy(base + off, k.data(), k.size());
			mem[slot--] = off;
			mem[slot--] = (uint32_t)k.size();
			off += (uint32_t)k.size();
			memcpy(base + off, value.data(), value.size());
			mem[slot--] = off;
			mem[slot--] = (uint32_t)value.size();
			off += (uint32_t)value.size();
		}
		mem[slot] = UINT32_MAX;
		if (dbp->put(dbp, nullptr, &bulk, nullptr,
		    DB_MULTIPLE_KEY) != 0)
			abort();
	}
	dbp->sync(dbp, 0);
	r.load_s = now() - t0;
	r.bytes = std::filesystem::file_size(home + "/t.db");

	DBC *c = nullptr;
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	t0 = now();
	dbp->cursor(dbp, nullptr, &c, 0);
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		++r.scanned;
	c->close(c);
	r.scan_s = now() - t0;
	dbp->close(dbp, 0);
	dbenv->close(dbenv, 0);
	std::error_code ec;
	std::filesystem::remove_all(home, ec);
	return r;
}

void
BM_CompressVsPlain(benchmark::State &state)
{
	size_t n = n_keys();
	Result c{}, p{};
	for (auto _ : state) {
		c = run(true, n);
		p = run(false, n);
	}
	if (c.scanned != n || p.scanned != n)
		state.SkipWithError("a scan did not see every pair");
	state.counters["bytes_compressed"] = (double)c.bytes;
	state.counters["bytes_plain"] = (double)p.bytes;
	state.counters["size_ratio"] = (double)p.bytes / (double)c.bytes;
	state.counters["load_compressed_per_s"] = (double)n / c.load_s;
	state.counters["load_plain_per_s"] = (double)n / p.load_s;
	state.counters["vs_plain_load"] = p.load_s / c.load_s;
	state.counters["scan_compressed_per_s"] = (double)n / c.scan_s;
	state.counters["scan_plain_per_s"] = (double)n / p.scan_s;
	state.counters["vs_plain_scan"] = p.scan_s / c.scan_s;
}
BENCHMARK(BM_CompressVsPlain)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
