/*
 * Reads of the B-tree against LMDB and SQLite at several sizes and cache
 * sizes, measured in one run over the same keys (random 16-byte keys, each
 * with a 100-byte value made of its key repeated, so that every returned
 * value can be checked against the key that asked for it).
 *
 * For each number of keys in KV_BENCH_SIZES (200000, 1000000 and 4000000
 * by default) the three stores are loaded once; then for two caches, one
 * that holds the whole tree ("holds": the file's size and a quarter more)
 * and one a third of the file's size ("third"), our environment is opened
 * afresh with that cache and SQLite's connections get the same cache:
 *  - point reads of random loaded keys from 1 and 4 threads;
 *  - an ordered scan of every pair, with a cursor step per pair and with
 *    DB_MULTIPLE_KEY buffers of 1 MiB, against an LMDB cursor and a
 *    SQLite ordered select.
 * Every read checks its value; every scan checks the count, the strictly
 * rising key order and each value.  LMDB reads its map through the
 * operating system's cache whatever our cache is: that is the comparison
 * the "third" rows make.  The "mapped" rows have the cache of "third" but
 * open the tree read-only with a mapping limit (set_mp_mmapsize) above
 * the file's size, so that our gets hand out pages of a read-only mapping
 * of the file instead of copies in the cache; "mapped_share" is the part
 * of our page gets in those rows that the mapping served.
 *
 * Each step runs KV_BENCH_ROUNDS rounds (5 by default) after a warm-up
 * pass; a round runs ours, LMDB's and SQLite's back to back, in turns
 * first, so that the machine's load swings hit all three alike.  The
 * rates are medians over the rounds; "vs_lmdb" and "vs_sqlite" are the
 * medians of the rounds' own ratios (our rate over theirs: above 1 is
 * faster), "vs_lmdb_lo"/"vs_lmdb_hi" the least and greatest of the first.
 * KV_BENCH_READS (200000) is the reads of one thread in one pass;
 * KV_BENCH_OURS_ONLY=1 runs our passes alone (for a profile), adding the
 * processor time of our reads ("ours_cpu_us", microseconds of the reading
 * threads' own time per read), which a loaded machine moves less, and
 * our cache's misses per operation ("ours_misses").  The
 * stores live under /tmp and are removed when a size is done.
 */
#include "kestrel48d.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace storagebench;

const size_t KLEN = 16, VLEN = 100;
const size_t LOAD_BATCH = 50000;

// The keys as one flat array (a vector of strings costs a heap block per
// 16-byte key).
struct Keys {
	std::vector<char> bytes;
	size_t n = 0;
	const char *at(size_t i) const { return &bytes[i * KLEN]; }
};

Keys
make_flat_keys(size_t n)
{
	Keys k;
	k.n = n;
	k.bytes.resize(n * KLEN);
	std::mt19937_64 rng(n);
	for (size_t i = 0; i < n * KLEN; i += 8) {
		uint64_t r = rng();
		memcpy(&k.bytes[i], &r, 8);
	}
	return k;
}

void
make_value(const char *key, char *v)
{
	for (size_t i = 0; i < VLEN; ++i)
		v[i] = key[i % KLEN];
}

// Whether v (of size len) is the value of key.
inline bool
value_ok(const char *key, const void *v, size_t len)
{
	const char *p = (const char *)v;
	return len == VLEN && memcmp(p, key, KLEN) == 0 &&
	    memcmp(p + KLEN, p, VLEN - KLEN) == 0;
}

double
median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long
file_size(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0;
}

struct Stores {
	Keys keys;
	Home ours_home{"kvkv", "ours"}, sqlite_home{"kvkv", "sqlite"},
	    lmdb_home{"kvkv", "lmdb"};
	DB_ENV *dbenv = nullptr;
	DB *dbp = nullptr;
	size_t cache = 0;
	std::string sqlite_path;
	MDB_env *menv = nullptr;
	MDB_dbi mdbi = 0;
	long tree_bytes = 0;
	double t_ours = 0, t_sqlite = 0, t_lmdb = 0;

	explicit Stores(size_t n) : keys(make_flat_keys(n))
	{
		sqlite_path = sqlite_home.path + "/s.db";
		// Our load runs with a cache that holds the tree.
		t_ours = load_ours(std::max((size_t)64 << 20, n * 400));
		tree_bytes = file_size(ours_home.path + "/b.db");
		t_lmdb = load_lmdb();
		t_sqlite = load_sqlite();
	}
	~Stores()
	{
		close_ours();
		mdb_env_close(menv);
	}

	bool mapped = false;

	// Our environment with a cache of bytes; with map, the tree opened
	// read-only and a mapping limit above its file's size.
	void open_ours(size_t bytes, bool create, bool map = false)
	{
		check(db_env_create(&dbenv, 0) == 0, "db_env_create");
		check(dbenv->set_cachesize(dbenv, (uint32_t)(bytes >> 30),
		    (uint32_t)(bytes & ((1u << 30) - 1)), 1) == 0, "cachesize");
		if (map)
			check(dbenv->set_mp_mmapsize(dbenv,
			    (size_t)tree_bytes + ((size_t)1 << 20)) == 0,
			    "mmapsize");
		check(dbenv->set_lk_max_locks(dbenv, 200000) == 0, "locks");
		check(dbenv->set_lk_max_objects(dbenv, 200000) == 0, "objs");
		check(dbenv->open(dbenv, ours_home.path.c_str(), DB_CREATE |
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
		    DB_THREAD, 0) == 0, "env open");
		check(db_create(&dbp, dbenv, 0) == 0, "db_create");
		check(dbp->open(dbp, NULL, "b.db", NULL, DB_BTREE,
		    (create ? DB_CREATE : 0) | (map ? DB_RDONLY :
		    DB_AUTO_COMMIT) | DB_THREAD, 0644) == 0, "db open");
		cache = bytes;
		mapped = map;
	}
	void close_ours()
	{
		if (dbenv == nullptr)
			return;
		check(dbp->close(dbp, 0) == 0, "db close");
		check(dbenv->close(dbenv, 0) == 0, "env close");
		dbp = nullptr;
		// The next open builds its regions afresh, with its own cache.
		check(db_env_create(&dbenv, 0) == 0, "db_env_create");
		check(dbenv->remove(dbenv, ours_home.path.c_str(), 0) == 0,
		    "env remove");
		dbenv = nullptr;
	}
	void reopen_ours(size_t bytes, bool map)
	{
		if (dbenv != nullptr && bytes == cache && map == mapped)
			return;
		close_ours();
		open_ours(bytes, false, map);
	}
	double load_ours(size_t bytes)
	{
		open_ours(bytes, true);
		char v[VLEN];
		double t0 = now();
		for (size_t i = 0; i < keys.n; i += LOAD_BATCH) {
			DB_TXN *t = nullptr;
			check(dbenv->txn_begin(dbenv, NULL, &t, 0) == 0,
			    "begin");
			for (size_t j = i; j < std::min(keys.n, i + LOAD_BATCH);
			    ++j) {
				make_value(keys.at(j), v);
				DBT key = dbt(keys.at(j), KLEN), d = dbt(v, VLEN);
				check(dbp->put(dbp, t, &key, &d, 0) == 0, "put");
			}
			check(t->commit(t, 0) == 0, "commit");
		}
		double t = now() - t0;
		check(dbenv->txn_checkpoint(dbenv, 0, 0, 0) == 0, "checkpoint");
		return t;
	}

	sqlite3 *open_sqlite() const
	{
		sqlite3 *db = nullptr;
		check(sqlite3_open_v2(sqlite_path.c_str(), &db,
		    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
		    SQLITE_OPEN_NOMUTEX, NULL) == SQLITE_OK, "sqlite open");
		sqlite3_busy_timeout(db, 60000);
		std::string pragmas = "PRAGMA journal_mode=WAL; "
		    "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-" +
		    std::to_string((cache ? cache : (size_t)1 << 30) >> 10);
		check(sqlite3_exec(db, pragmas.c_str(), 0, 0, 0) == SQLITE_OK,
		    "pragmas");
		return db;
	}
	double load_sqlite()
	{
		sqlite3 *db = open_sqlite();
		check(sqlite3_exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY, "
		    "v BLOB) WITHOUT ROWID", 0, 0, 0) == SQLITE_OK, "create");
		sqlite3_stmt *st = nullptr;
		check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1,
		    &st, 0) == SQLITE_OK, "prepare");
		char v[VLEN];
		double t0 = now();
		for (size_t i = 0; i < keys.n; i += LOAD_BATCH) {
			check(sqlite3_exec(db, "BEGIN", 0, 0, 0) == SQLITE_OK,
			    "BEGIN");
			for (size_t j = i; j < std::min(keys.n, i + LOAD_BATCH);
			    ++j) {
				make_value(keys.at(j), v);
				sqlite3_bind_blob(st, 1, keys.at(j), KLEN,
				    SQLITE_STATIC);
				sqlite3_bind_blob(st, 2, v, VLEN, SQLITE_STATIC);
				check(sqlite3_step(st) == SQLITE_DONE, "insert");
				sqlite3_reset(st);
			}
			check(sqlite3_exec(db, "COMMIT", 0, 0, 0) == SQLITE_OK,
			    "COMMIT");
		}
		double t = now() - t0;
		sqlite3_finalize(st);
		check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", 0, 0,
		    0) == SQLITE_OK, "wal checkpoint");
		sqlite3_close(db);
		return t;
	}
	double load_lmdb()
	{
		check(mdb_env_create(&menv) == 0, "mdb_env_create");
		check(mdb_env_set_mapsize(menv, (size_t)16 << 30) == 0, "map");
		check(mdb_env_set_maxreaders(menv, 64) == 0, "readers");
		check(mdb_env_open(menv, lmdb_home.path.c_str(), 0, 0644) == 0,
		    "mdb_env_open");
		char v[VLEN];
		double t0 = now();
		for (size_t i = 0; i < keys.n; i += LOAD_BATCH) {
			MDB_txn *t;
			check(mdb_txn_begin(menv, NULL, 0, &t) == 0,
			    "mdb begin");
			check(mdb_dbi_open(t, NULL, 0, &mdbi) == 0, "dbi");
			for (size_t j = i; j < std::min(keys.n, i + LOAD_BATCH);
			    ++j) {
				make_value(keys.at(j), v);
				MDB_val key{KLEN, (void *)keys.at(j)};
				MDB_val d{VLEN, v};
				check(mdb_put(t, mdbi, &key, &d, 0) == 0,
				    "mdb_put");
			}
			check(mdb_txn_commit(t) == 0, "mdb commit");
		}
		return now() - t0;
	}
};

std::unique_ptr<Stores> current;

// Our cache and open of a step: the cache holds the tree, is a third of
// it, or is a third of it with the tree opened read-only and mapped.
enum Kind { HOLDS, THIRD, MAPPED };
const char *const kind_names[] = {"holds", "third", "mapped"};

// The stores of n keys with our cache of the given kind; the stores of
// another size are removed first.
Stores &
stores(size_t n, int kind)
{
	if (!current || current->keys.n != n) {
		current.reset();
		current.reset(new Stores(n));
	}
	long tb = current->tree_bytes;
	size_t bytes = kind == HOLDS ? (size_t)(tb + tb / 4) :
	    std::max((size_t)(tb / 3), (size_t)4 << 20);
	current->reopen_ours(bytes, kind == MAPPED);
	return *current;
}

size_t
reads_per_pass()
{
	return (size_t)setting("KV_BENCH_READS", 200000);
}

// The calling thread's processor time in seconds.
double
thread_cpu()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Processor seconds our reading threads took, summed over them.
std::atomic<double> ours_cpu{0};

double
ours_reads(Stores &s, int n)
{
	size_t count = reads_per_pass();
	return on_threads(n, [&](int id) {
		double c0 = thread_cpu();
		std::mt19937_64 rng(id + 7);
		char buf[VLEN];
		for (size_t i = 0; i < count; ++i) {
			const char *k = s.keys.at(rng() % s.keys.n);
			DBT key = dbt(k, KLEN), d;
			memset(&d, 0, sizeof(d));
			d.data = buf;
			d.ulen = sizeof(buf);
			d.flags = DB_DBT_USERMEM;
			check(s.dbp->get(s.dbp, NULL, &key, &d, 0) == 0 &&
			    value_ok(k, d.data, d.size), "get");
		}
		double c = thread_cpu() - c0, old = ours_cpu.load();
		while (!ours_cpu.compare_exchange_weak(old, old + c))
			;
	});
}

double
lmdb_reads(Stores &s, int n)
{
	size_t count = reads_per_pass();
	return on_threads(n, [&](int id) {
		MDB_txn *t;
		check(mdb_txn_begin(s.menv, NULL, MDB_RDONLY, &t) == 0,
		    "mdb read txn");
		std::mt19937_64 rng(id + 7);
		for (size_t i = 0; i < count; ++i) {
			const char *k = s.keys.at(rng() % s.keys.n);
			MDB_val key{KLEN, (void *)k}, v;
			check(mdb_get(t, s.mdbi, &key, &v) == 0 &&
			    value_ok(k, v.mv_data, v.mv_size), "mdb_get");
		}
		mdb_txn_abort(t);
	});
}

double
sqlite_reads(Stores &s, int n)
{
	size_t count = reads_per_pass();
	std::vector<sqlite3 *> dbs(n);
	std::vector<sqlite3_stmt *> sts(n);
	for (int i = 0; i < n; ++i) {
		dbs[i] = s.open_sqlite();
		check(sqlite3_prepare_v2(dbs[i], "SELECT v FROM t WHERE k = ?",
		    -1, &sts[i], 0) == SQLITE_OK, "prepare");
	}
	double t = on_threads(n, [&](int id) {
		std::mt19937_64 rng(id + 7);
		sqlite3_stmt *st = sts[id];
		for (size_t i = 0; i < count; ++i) {
			const char *k = s.keys.at(rng() % s.keys.n);
			sqlite3_bind_blob(st, 1, k, KLEN, SQLITE_STATIC);
			check(sqlite3_step(st) == SQLITE_ROW &&
			    value_ok(k, sqlite3_column_blob(st, 0),
			    (size_t)sqlite3_column_bytes(st, 0)), "select");
			sqlite3_reset(st);
		}
	});
	for (int i = 0; i < n; ++i) {
		sqlite3_finalize(sts[i]);
		sqlite3_close(dbs[i]);
	}
	return t;
}

// Checks a scan's pairs as they come: rising keys, each value its key's.
struct ScanCheck {
	char last[KLEN];
	size_t count = 0;
	bool ok = true;
	void see(const void *k, size_t kl, const void *v, size_t vl)
	{
		if (kl != KLEN || !value_ok((const char *)k, v, vl) ||
		    (count > 0 && memcmp(last, k, KLEN) >= 0))
			ok = false;
		memcpy(last, k, KLEN);
		++count;
	}
};

double
ours_scan(Stores &s, bool bulk)
{
	DBC *c = nullptr;
	check(s.dbp->cursor(s.dbp, NULL, &c, 0) == 0, "cursor");
	std::vector<char> buf(1 << 20);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	if (bulk) {
		d.data = buf.data();
		d.ulen = (uint32_t)buf.size();
		d.flags = DB_DBT_USERMEM;
	}
	ScanCheck sc;
	double t0 = now();
	int ret;
	while ((ret = c->get(c, &k, &d, DB_NEXT |
	    (bulk ? DB_MULTIPLE_KEY : 0))) == 0) {
		if (!bulk) {
			sc.see(k.data, k.size, d.data, d.size);
			continue;
		}
		void *p;
		uint8_t *rk, *rd;
		uint32_t kl, dl;
		DB_MULTIPLE_INIT(p, &d);
		for (;;) {
			DB_MULTIPLE_KEY_NEXT(p, &d, rk, kl, rd, dl);
			if (p == NULL)
				break;
			sc.see(rk, kl, rd, dl);
		}
	}
	double t = now() - t0;
	(void)c->close(c);
	check(ret == DB_NOTFOUND && sc.ok && sc.count == s.keys.n,
	    "our scan");
	return t;
}

double
lmdb_scan(Stores &s)
{
	MDB_txn *t;
	MDB_cursor *mc;
	check(mdb_txn_begin(s.menv, NULL, MDB_RDONLY, &t) == 0, "txn");
	check(mdb_cursor_open(t, s.mdbi, &mc) == 0, "mdb cursor");
	MDB_val key, v;
	ScanCheck sc;
	double t0 = now();
	while (mdb_cursor_get(mc, &key, &v, MDB_NEXT) == 0)
		sc.see(key.mv_data, key.mv_size, v.mv_data, v.mv_size);
	double lm = now() - t0;
	mdb_cursor_close(mc);
	mdb_txn_abort(t);
	check(sc.ok && sc.count == s.keys.n, "lmdb scan");
	return lm;
}

double
sqlite_scan(Stores &s)
{
	sqlite3 *db = s.open_sqlite();
	sqlite3_stmt *st = nullptr;
	check(sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &st,
	    0) == SQLITE_OK, "prepare");
	ScanCheck sc;
	double t0 = now();
	while (sqlite3_step(st) == SQLITE_ROW)
		sc.see(sqlite3_column_blob(st, 0),
		    (size_t)sqlite3_column_bytes(st, 0),
		    sqlite3_column_blob(st, 1),
		    (size_t)sqlite3_column_bytes(st, 1));
	double t = now() - t0;
	sqlite3_finalize(st);
	sqlite3_close(db);
	check(sc.ok && sc.count == s.keys.n, "sqlite scan");
	return t;
}

// Our cache's statistics.
DB_MPOOL_STAT
cache_stat(Stores &s)
{
	DB_MPOOL_STAT *sp = nullptr, st;
	check(s.dbenv->memp_stat(s.dbenv, &sp, NULL, 0) == 0, "memp_stat");
	st = *sp;
	free(sp);
	return st;
}

void step_rounds(benchmark::State &state, Stores &s, double work,
    const std::function<double()> &o, const std::function<double()> &l,
    const std::function<double()> &q);

// A step's rounds; in a mapped step also the part of our page gets that
// the mapping served, which must be some.
void
step(benchmark::State &state, Stores &s, double work,
    const std::function<double()> &o, const std::function<double()> &l,
    const std::function<double()> &q)
{
	DB_MPOOL_STAT m0 = cache_stat(s);
	step_rounds(state, s, work, o, l, q);
	if (!s.mapped)
		return;
	DB_MPOOL_STAT m1 = cache_stat(s);
	double mapped = (double)(m1.st_mapped - m0.st_mapped),
	    gets = mapped + (double)(m1.st_hits - m0.st_hits) +
	    (double)(m1.st_misses - m0.st_misses);
	check(mapped > 0, "pages from the mapping");
	state.counters["mapped_share"] = mapped / gets;
}

/*
 * One step's rounds: a warm-up pass of each store, then rounds of ours,
 * LMDB's and SQLite's passes in turns first; the counters as the header
 * says, with work the operations of one pass.
 */
void
step_rounds(benchmark::State &state, Stores &s, double work,
    const std::function<double()> &o, const std::function<double()> &l,
    const std::function<double()> &q)
{
	int rounds = (int)setting("KV_BENCH_ROUNDS", 5);
	if (setting("KV_BENCH_OURS_ONLY", 0) != 0) {
		std::vector<double> ours, cpu;
		DB_MPOOL_STAT m0;
		memset(&m0, 0, sizeof(m0));
		for (int r = 0; r <= rounds; ++r) {
			if (r == 1)
				m0 = cache_stat(s);
			ours_cpu = 0;
			ours.push_back(o());
			cpu.push_back(ours_cpu.load());
		}
		DB_MPOOL_STAT m1 = cache_stat(s);
		state.counters["ours_misses"] =
		    (double)(m1.st_misses - m0.st_misses) / (work * rounds);
		if (m1.st_allocs > m0.st_allocs)
			state.counters["ours_alloc_buckets"] =
			    (double)(m1.st_alloc_buckets - m0.st_alloc_buckets) /
			    (double)(m1.st_allocs - m0.st_allocs);
		state.counters["ours_per_s"] = work / median(ours);
		if (median(cpu) > 0)
			state.counters["ours_cpu_us"] = median(cpu) * 1e6 / work;
		return;
	}
	(void)o();
	(void)l();
	(void)q();
	std::vector<double> ours, lm, sq, rl, rq;
	for (int r = 0; r < rounds; ++r) {
		double t[3];
		const std::function<double()> *f[3] = {&o, &l, &q};
		for (int i = 0; i < 3; ++i) {
			int j = (i + r) % 3;
			t[j] = (*f[j])();
		}
		ours.push_back(t[0]);
		lm.push_back(t[1]);
		sq.push_back(t[2]);
		rl.push_back(t[1] / t[0]);
		rq.push_back(t[2] / t[0]);
	}
	state.counters["ours_per_s"] = work / median(ours);
	state.counters["lmdb_per_s"] = work / median(lm);
	state.counters["sqlite_per_s"] = work / median(sq);
	state.counters["vs_lmdb"] = median(rl);
	state.counters["vs_lmdb_lo"] = *std::min_element(rl.begin(), rl.end());
	state.counters["vs_lmdb_hi"] = *std::max_element(rl.begin(), rl.end());
	state.counters["vs_sqlite"] = median(rq);
}

void
BM_Load(benchmark::State &state, size_t n)
{
	for (auto _ : state) {
		Stores &s = stores(n, 0);
		state.counters["ours_per_s"] = n / s.t_ours;
		state.counters["lmdb_per_s"] = n / s.t_lmdb;
		state.counters["sqlite_per_s"] = n / s.t_sqlite;
		state.counters["vs_lmdb"] = s.t_lmdb / s.t_ours;
		state.counters["vs_sqlite"] = s.t_sqlite / s.t_ours;
		state.counters["tree_MB"] = (double)s.tree_bytes / (1 << 20);
	}
}

void
BM_Reads(benchmark::State &state, size_t n, int kind, int threads)
{
	for (auto _ : state) {
		Stores &s = stores(n, kind);
		state.counters["cache_MB"] = (double)(s.cache >> 20);
		step(state, s, (double)reads_per_pass() * threads,
		    [&] { return ours_reads(s, threads); },
		    [&] { return lmdb_reads(s, threads); },
		    [&] { return sqlite_reads(s, threads); });
	}
}

void
BM_Scan(benchmark::State &state, size_t n, int kind, bool bulk)
{
	for (auto _ : state) {
		Stores &s = stores(n, kind);
		state.counters["cache_MB"] = (double)(s.cache >> 20);
		step(state, s, (double)n, [&] { return ours_scan(s, bulk); },
		    [&] { return lmdb_scan(s); },
		    [&] { return sqlite_scan(s); });
	}
}

// The sizes in KV_BENCH_SIZES, a comma-separated list.
std::vector<size_t>
sizes()
{
	const char *e = getenv("KV_BENCH_SIZES");
	std::string s = e != nullptr ? e : "200000,1000000,4000000";
	std::vector<size_t> out;
	size_t pos = 0;
	while (pos < s.size()) {
		size_t end = s.find(',', pos);
		if (end == std::string::npos)
			end = s.size();
		long v = atol(s.substr(pos, end - pos).c_str());
		if (v > 0)
			out.push_back((size_t)v);
		pos = end + 1;
	}
	return out;
}

} // namespace

int
main(int argc, char **argv)
{
	for (size_t n : sizes()) {
		std::string sz = std::to_string(n);
		benchmark::RegisterBenchmark(("Load/" + sz).c_str(), BM_Load, n)
		    ->Unit(benchmark::kMillisecond)->Iterations(1);
		for (int kind : {HOLDS, THIRD, MAPPED}) {
			std::string c = sz + "/" + kind_names[kind];
			for (int th : {1, 4})
				benchmark::RegisterBenchmark(("Reads/" + c +
				    "/threads:" + std::to_string(th)).c_str(),
				    BM_Reads, n, kind, th)
				    ->Unit(benchmark::kMillisecond)
				    ->Iterations(1)->UseRealTime();
			for (int bulk = 0; bulk < 2; ++bulk)
				benchmark::RegisterBenchmark(("Scan/" + c +
				    (bulk ? "/bulk" : "/step")).c_str(),
				    BM_Scan, n, kind, bulk != 0)
				    ->Unit(benchmark::kMillisecond)
				    ->Iterations(1)->UseRealTime();
		}
	}
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	current.reset();
	benchmark::Shutdown();
	return 0;
}
