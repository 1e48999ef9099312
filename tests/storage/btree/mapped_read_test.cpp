// Reads of a B-tree opened read-only with its file mapped: a get hands out
// the page as it lies in the mapping, checked the first time as a page read
// in is.  The mapped handle must answer as a handle reading through a small
// evicting cache does, a damaged page must give the error it gives read
// in, and every case the mapping does not cover must go through the cache.
#include "bt_core_support.h"
#include "interleaved_keys.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using btreetest::key_of;
using btreetest::value_of;
using kvtest::dbt_of;
using kvtest::read_file;
using kvtest::str;
using kvtest::write_file;

const uint32_t PGSIZE = 512;
const uint32_t SMALL_CACHE = 192 * 1024;	// About 300 buffers.

using Model = std::map<std::string, std::string>;

DB_MPOOL_STAT
cache_stat(DB_ENV *dbenv)
{
	DB_MPOOL_STAT *sp = nullptr, s;
	EXPECT_EQ(dbenv->memp_stat(dbenv, &sp, NULL, 0), 0);
	s = *sp;
	free(sp);
	return s;
}

// The tree "m.db" of PGSIZE pages in a scratch environment without
// transactions, changed by the tests and flushed for copies of its file.
struct Writer {
	kvtest::ScratchEnv env;
	DB *dbp = nullptr;

	explicit Writer(uint32_t db_flags = 0)
	{
		kvtest::ScratchOptions o;
		o.flags = DB_CREATE | DB_INIT_MPOOL | DB_THREAD;
		o.mode = 0;
		EXPECT_EQ(env.open(o), 0) << env.cap.all_errors();
		EXPECT_EQ(db_create(&dbp, env.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, PGSIZE), 0);
		if (db_flags != 0) {
			EXPECT_EQ(dbp->set_flags(dbp, db_flags), 0);
		}
		EXPECT_EQ(dbp->open(dbp, NULL, "m.db", NULL, DB_BTREE,
		    DB_CREATE | DB_THREAD, 0644), 0) << env.cap.all_errors();
	}
	~Writer()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
	}
	void put(Model &m, const std::string &k, const std::string &v)
	{
		DBT key = dbt_of(k), data = dbt_of(v);
		ASSERT_EQ(dbp->put(dbp, NULL, &key, &data, 0), 0);
		m[k] = v;
	}
	void del(Model &m, const std::string &k)
	{
		DBT key = dbt_of(k);
		int ret = dbp->del(dbp, NULL, &key, 0);
		EXPECT_EQ(ret, m.erase(k) != 0 ? 0 : DB_NOTFOUND) << k;
	}
	// The file's bytes with every change written.
	std::string file()
	{
		EXPECT_EQ(dbp->sync(dbp, 0), 0);
		return read_file(env.file("m.db"));
	}
};

// A copy of a tree's file as "m.db" in a scratch environment of its own
// (a cache of cache bytes, with locking, the mapping limit mmapsize and
// env_flags set), opened with db_flags.
struct Reader {
	kvtest::ScratchEnv env;
	DB *dbp = nullptr;
	int open_ret = 0;

	Reader(const std::string &file, size_t mmapsize, uint32_t env_flags = 0,
	    uint32_t db_flags = DB_RDONLY, uint32_t cache = SMALL_CACHE)
	{
		write_file(env.dir().path() + "/m.db", file);
		kvtest::ScratchOptions o;
		o.flags = DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK | DB_THREAD;
		o.bytes = cache;
		o.mmapsize = mmapsize;
		o.mode = 0;
		o.configure = [env_flags](DB_ENV *d) {
			if (env_flags != 0) {
				EXPECT_EQ(d->set_flags(d, env_flags, 1), 0);
			}
		};
		EXPECT_EQ(env.open(o), 0) << env.cap.all_errors();
		EXPECT_EQ(db_create(&dbp, env.get(), 0), 0);
		open_ret = dbp->open(dbp, NULL, "m.db", NULL, DB_BTREE,
		    db_flags | DB_THREAD, 0);
	}
	~Reader()
	{
		if (dbp != nullptr)
			(void)dbp->close(dbp, 0);
		// A damaged page panics the environment; tear it down anyway.
		if (env.get() != nullptr)
			(void)env->set_flags(env.get(), DB_NOPANIC, 1);
	}
	bool mapped() const { return dbp->cache_file->addr != nullptr; }
	DB_MPOOL_STAT stat() { return cache_stat(env.get()); }
};

// DB->get of k: the code and the bytes.
std::pair<int, std::string>
get(DB *dbp, const std::string &k)
{
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_MALLOC;
	int ret = dbp->get(dbp, NULL, &key, &data, 0);
	std::pair<int, std::string> out{ret, ret == 0 ? str(data) : ""};
	free(data.data);
	return out;
}

std::pair<int, std::string>
model_get(const Model &m, const std::string &k)
{
	auto it = m.find(k);
	return it == m.end() ? std::make_pair(DB_NOTFOUND, std::string()) :
	    std::make_pair(0, it->second);
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A cursor's pairs from the first key at or above k, n steps in direction
// op (DB_NEXT or DB_PREV); the last code ends the list as ("", code).
Pairs
cursor_run(DB *dbp, const std::string &k, int n, uint32_t op)
{
	Pairs out;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	int ret = c->get(c, &key, &data, DB_SET_RANGE);
	for (int i = 0; ret == 0 && i < n; ++i) {
		out.emplace_back(str(key), str(data));
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		ret = c->get(c, &key, &data, op);
	}
	out.emplace_back("", std::to_string(ret));
	EXPECT_EQ(c->close(c), 0);
	return out;
}

Pairs
model_run(const Model &m, const std::string &k, int n, uint32_t op)
{
	Pairs out;
	auto it = m.lower_bound(k);
	int ret = it == m.end() ? DB_NOTFOUND : 0;
	for (int i = 0; ret == 0 && i < n; ++i) {
		out.emplace_back(it->first, it->second);
		if (op == DB_NEXT)
			ret = ++it == m.end() ? DB_NOTFOUND : 0;
		else if (it == m.begin())
			ret = DB_NOTFOUND;
		else
			--it;
	}
	out.emplace_back("", std::to_string(ret));
	return out;
}

Pairs
scan(DB *dbp)
{
	Pairs out;
	kvtest::walk_pairs(dbp, DB_NEXT, [&](DBC *, const DBT &k,
	    const DBT &d) {
		out.emplace_back(str(k), str(d));
		return true;
	});
	return out;
}

// The code of a new cursor's first DB_NEXT (the cursor closed after).
int
first_step(DB *dbp)
{
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	int ret = c->get(c, &k, &d, DB_NEXT);
	(void)c->close(c);
	return ret;
}

// Thread w's i-th key's value in generation gen; one in nine is longer
// than a page, so that overflow pages are read too.
std::string
long_or_short(int i, int w, int gen)
{
	std::string v = value_of(i, w, gen);
	return (i + gen) % 9 == 0 ? v + std::string(700, (char)('A' + w)) : v;
}

// Pages of a mapping, and pages of the cache, that the unlatched step's
// test hook saw a step read without a latch (both counted once the step's
// copy is made), and the leaves of a mapping that a get's lookup read.
std::atomic<long> mapped_steps{0}, cached_steps{0}, mapped_leaves{0};

void
count_steps(DBC *dbc, PAGE *pg, int copied)
{
	if (copied == 1)
		++(__memp_fmapped_is(dbc->dbp->cache_file, pg) ? mapped_steps :
		    cached_steps);
}

void
count_leaves(DBC *dbc, PAGE *h)
{
	if (TYPE(h) == P_LBTREE && __memp_fmapped_is(dbc->dbp->cache_file, h))
		++mapped_leaves;
}

// The hooks set for a scope.
struct StepCounts {
	StepCounts()
	{
		mapped_steps = 0;
		cached_steps = 0;
		mapped_leaves = 0;
		__bamc_unlatched_hook = count_steps;
		__bam_opt_hook = count_leaves;
	}
	~StepCounts()
	{
		__bamc_unlatched_hook = nullptr;
		__bam_opt_hook = nullptr;
	}
};

const int THREADS = 4;
const int KEYS = 1500;		// Each thread's.
const int OPS = 3000;		// Each reading thread's, in each round.

// THREADS threads reading both copies, each running body(t): the count of
// wrong answers they found is 0, and then both copies' whole scans give
// the pairs of all.
void
expect_reads_agree(Reader &mapped, Reader &cached, const Pairs &all,
    const std::function<void(int, std::atomic<int> &)> &body)
{
	std::atomic<int> wrong{0};
	std::vector<std::thread> ts;
	for (int t = 0; t < THREADS; ++t)
		ts.emplace_back([&, t] { body(t, wrong); });
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(wrong.load(), 0);
	EXPECT_EQ(scan(mapped.dbp), all);
	EXPECT_EQ(scan(cached.dbp), all);
}

// Rounds of random puts and deletes on a tree, each followed by four
// threads reading a copy of the file through a mapped read-only handle and
// another copy through a handle in a small evicting cache: every get, every
// cursor run from a random key in either direction and a whole scan give
// the model's answer on both.  The mapped handle's gets read their pages
// in the mapping without a latch, most of them.
TEST(BtreeMappedRead, MappedAndCachedReadsGiveTheModelsAnswers)
{
	Writer w;
	Model m;
	std::mt19937 rng(59);
	for (int round = 0; round < 3; ++round) {
		for (int i = 0; i < THREADS * KEYS; ++i) {
			int k = (int)(rng() % KEYS), t = (int)(rng() % THREADS);
			if (rng() % 4 == 0)
				w.del(m, key_of(k, t));
			else
				w.put(m, key_of(k, t), long_or_short(k, t,
				    round));
		}
		std::string file = w.file();
		Reader mapped(file, 64 << 20), cached(file, 0, DB_NOMMAP);
		ASSERT_EQ(mapped.open_ret, 0) << mapped.env.cap.all_errors();
		ASSERT_EQ(cached.open_ret, 0) << cached.env.cap.all_errors();
		ASSERT_TRUE(mapped.mapped());
		ASSERT_FALSE(cached.mapped());
		ASSERT_GT(file.size(), 2 * (size_t)SMALL_CACHE);

		SCOPED_TRACE(round);
		StepCounts counts;
		std::atomic<long> gets{0};
		expect_reads_agree(mapped, cached, Pairs(m.begin(), m.end()),
		    [&](int t, std::atomic<int> &wrong) {
				std::mt19937 r(round * 10 + t);
				for (int i = 0; i < OPS; ++i) {
					// Keys of every thread, some never put.
					std::string k = key_of((int)(r() %
					    (KEYS + 50)), (int)(r() % THREADS));
					if (r() % 8 != 0) {
						auto want = model_get(m, k);
						++gets;
						if (get(mapped.dbp, k) != want ||
						    get(cached.dbp, k) != want)
							++wrong;
						continue;
					}
					uint32_t op = r() % 2 ? DB_NEXT : DB_PREV;
					int n = 1 + (int)(r() % 40);
					Pairs want = model_run(m, k, n, op);
					if (cursor_run(mapped.dbp, k, n, op) !=
					    want || cursor_run(cached.dbp, k,
					    n, op) != want)
						++wrong;
				}
			});

		// The mapped handle read the tree from its mapping, the other
		// through a cache that evicted.
		DB_MPOOL_STAT ms = mapped.stat(), cs = cached.stat();
		EXPECT_GT(ms.st_mapped, 1000u);
		EXPECT_EQ(ms.st_read_in, 0u);
		EXPECT_EQ(cs.st_mapped, 0u);
		EXPECT_GT(cs.st_clean_evicted, 0u);
		// Gets looked their leaves up in the mapping, unlatched.
		EXPECT_GT(mapped_leaves.load(), gets.load() / 2);
	}
}

// The tree of two leaf pairs (the second data item on an overflow page) in
// one root leaf, page 1, and the offset in the file of that leaf's slot i.
struct SmallTree {
	std::string file;
	size_t slot_off(int i) const { return PGSIZE + SIZEOF_PAGE + i * 2; }
	SmallTree()
	{
		Writer w;
		Model m;
		w.put(m, "a", "1");
		w.put(m, "b", std::string(2000, 'x'));
		file = w.file();
	}
};

// A damaged page of a mapped file is refused as the same page read into
// the cache is: the page-format error, named by its page, for a get and
// for a cursor alike; a page that failed its check is never taken as
// checked.
TEST(BtreeMappedRead, ADamagedPageIsTheErrorItIsReadIn)
{
	SmallTree st;
	struct {
		const char *what;
		std::function<void(std::string &)> damage;
	} damages[] = {
	    {"a slot off its boundary", [&](std::string &f) {
		uint16_t s;
		memcpy(&s, &f[st.slot_off(3)], 2);
		s = (uint16_t)(s - 2);
		memcpy(&f[st.slot_off(3)], &s, 2);
	    }},
	    {"a slot past the page", [&](std::string &f) {
		uint16_t s = (uint16_t)PGSIZE;
		memcpy(&f[st.slot_off(0)], &s, 2);
	    }},
	    {"a leaf above the leaf level", [&](std::string &f) {
		f[PGSIZE + offsetof(PAGE, level)] = 3;
	    }},
	};
	for (const auto &d : damages)
		for (bool map : {true, false})
			for (bool cursor : {false, true}) {
				std::string bad = st.file;
				d.damage(bad);
				Reader r(bad, map ? 1 << 20 : 0,
				    map ? 0 : DB_NOMMAP);
				std::string what = std::string(d.what) +
				    (map ? ", mapped" : ", cached") +
				    (cursor ? ", cursor" : ", get");
				ASSERT_EQ(r.open_ret, 0) << what;
				ASSERT_EQ(r.mapped(), map) << what;
				int ret = cursor ? first_step(r.dbp) :
				    get(r.dbp, "b").first;
				EXPECT_EQ(ret, DB_RUNRECOVERY) << what;
				EXPECT_TRUE(r.env.cap.has_error(
				    "page 1: illegal page type or format"))
				    << what << r.env.cap.all_errors();
				EXPECT_TRUE(r.env.cap.has_error(
				    "pgin failed for page 1")) << what;
				if (map) {
					EXPECT_EQ(r.dbp->cache_file->
					    map_checked[0] & 2, 0u) << what;
				}
			}
	// The intact file, mapped: both pairs, and page 1 noted as checked.
	Reader r(st.file, 1 << 20);
	ASSERT_EQ(r.open_ret, 0);
	ASSERT_TRUE(r.mapped());
	Pairs want{{"a", "1"}, {"b", std::string(2000, 'x')}};
	EXPECT_EQ(scan(r.dbp), want);
	EXPECT_EQ(r.dbp->cache_file->map_checked[0] & 2, 2u);
}

// A file hole (a page of zeros) in a mapped file is read through the
// cache, since page-in makes it an empty page: the get answers as a handle
// without the mapping does, and nothing writes the read-only mapping.
TEST(BtreeMappedRead, AFileHoleIsReadThroughTheCache)
{
	SmallTree st;
	std::string holed = st.file + std::string(PGSIZE, '\0');
	db_pgno_t hole = (db_pgno_t)(holed.size() / PGSIZE - 1);
	for (bool map : {true, false}) {
		Reader r(holed, map ? 1 << 20 : 0, map ? 0 : DB_NOMMAP);
		ASSERT_EQ(r.open_ret, 0);
		ASSERT_EQ(r.mapped(), map);
		db_pgno_t pgno = hole;
		PAGE *h = nullptr;
		ASSERT_EQ(__memp_page_get(r.dbp->cache_file, &pgno, nullptr,
		    nullptr, 0, &h), 0) << r.env.cap.all_errors();
		uint8_t *base = (uint8_t *)r.dbp->cache_file->addr;
		EXPECT_TRUE(!map || (uint8_t *)h < base ||
		    (uint8_t *)h >= base + r.dbp->cache_file->len);
		EXPECT_EQ(TYPE(h), P_HASH);
		EXPECT_EQ(PGNO(h), hole);
		EXPECT_EQ(__memp_fput(r.dbp->cache_file, nullptr, h,
		    DB_PRIORITY_UNCHANGED), 0);
		EXPECT_EQ(get(r.dbp, "a"), std::make_pair(0, std::string("1")));
	}
}

// Read-only opens the mapping does not serve go through the cache: a file
// at the mapping limit, DB_NOMMAP on the open or on the environment, a
// file with checksums (its page-in changes pages) and a file a writer of
// the environment opened first.  Every read gives the model's answers;
// only the mapped open's gets count pages from the mapping.
TEST(BtreeMappedRead, OpensTheMappingDoesNotServeReadThroughTheCache)
{
	Model m, mc;
	std::string plain, summed;
	{
		Writer w;
		for (int i = 0; i < 400; ++i)
			w.put(m, key_of(i, 0), long_or_short(i, 0, 1));
		plain = w.file();
	}
	{
		Writer w(DB_CHKSUM);
		for (int i = 0; i < 400; ++i)
			w.put(mc, key_of(i, 0), long_or_short(i, 0, 1));
		summed = w.file();
	}
	struct {
		const char *what;
		const std::string &file;
		size_t mmapsize;
		uint32_t env_flags, db_flags;
		bool writer_first, mapped;
	} cases[] = {
	    {"below the limit", plain, plain.size() + 1, 0, 0, false, true},
	    {"no limit set", plain, 0, 0, 0, false, false},
	    {"at the limit", plain, plain.size(), 0, 0, false, false},
	    {"DB_NOMMAP open", plain, 64 << 20, 0, DB_NOMMAP, false, false},
	    {"DB_NOMMAP environment", plain, 64 << 20, DB_NOMMAP, 0, false,
		false},
	    {"checksums", summed, 64 << 20, 0, 0, false, false},
	    {"a writer first", plain, 64 << 20, 0, 0, true, false},
	};
	for (const auto &c : cases) {
		Reader r(c.file, c.mmapsize, c.env_flags,
		    c.writer_first ? 0 : DB_RDONLY | c.db_flags);
		ASSERT_EQ(r.open_ret, 0) << c.what << r.env.cap.all_errors();
		DB *ro = r.dbp;
		if (c.writer_first) {
			ASSERT_EQ(db_create(&ro, r.env.get(), 0), 0);
			ASSERT_EQ(ro->open(ro, NULL, "m.db", NULL, DB_BTREE,
			    DB_RDONLY | DB_THREAD, 0), 0) << c.what;
		}
		EXPECT_EQ(ro->cache_file->addr != nullptr, c.mapped) << c.what;
		Pairs want(m.begin(), m.end());
		EXPECT_EQ(scan(ro), want) << c.what;
		for (int i = 0; i < 400; i += 7)
			EXPECT_EQ(get(ro, key_of(i, 0)),
			    model_get(m, key_of(i, 0))) << c.what;
		DB_MPOOL_STAT s = r.stat();
		EXPECT_EQ(s.st_mapped > 0, c.mapped) << c.what;
		EXPECT_EQ(s.st_read_in > 0, !c.mapped) << c.what;
		if (ro != r.dbp) {
			EXPECT_EQ(ro->close(ro, 0), 0);
		}
	}
}

// A writer that opens the file after a mapped reader, through the same
// environment handle or another handle on the environment: the record
// loses its mapping, and the reader, which keeps its map, reads through
// the cache from then on, so that it sees the writer's changes, the pages
// the writer adds past the mapped end among them.
TEST(BtreeMappedRead, AWriterOpenedLaterSendsTheMappedReaderToTheCache)
{
	Model m;
	std::string file;
	{
		Writer w;
		for (int i = 0; i < 300; ++i)
			w.put(m, key_of(i, 0), value_of(i, 0, 0));
		file = w.file();
	}
	for (bool other_handle : {false, true}) {
		Model mm = m;
		Reader r(file, 64 << 20);
		ASSERT_EQ(r.open_ret, 0);
		ASSERT_TRUE(r.mapped());
		EXPECT_EQ(get(r.dbp, key_of(5, 0)), model_get(mm, key_of(5, 0)));
		EXPECT_GT(r.stat().st_mapped, 0u);

		kvtest::ScratchEnv joined;
		DB_ENV *wenv = r.env.get();
		if (other_handle) {
			kvtest::ScratchOptions o;
			o.flags = DB_INIT_MPOOL | DB_INIT_LOCK | DB_THREAD;
			o.home = r.env.home();
			o.mode = 0;
			ASSERT_EQ(joined.open(o), 0) << joined.cap.all_errors();
			wenv = joined.get();
		}
		DB *wdb = nullptr;
		ASSERT_EQ(db_create(&wdb, wenv, 0), 0);
		ASSERT_EQ(wdb->open(wdb, NULL, "m.db", NULL, DB_BTREE,
		    DB_THREAD, 0), 0);
		EXPECT_FALSE(F_ISSET(r.dbp->cache_file->mfp, MP_CAN_MMAP));
		for (int i = 0; i < 600; ++i) {
			std::string k = key_of(i, 0), v = value_of(i, 0, 1) +
			    std::string(i % 5 == 0 ? 600 : 0, 'n');
			DBT key = dbt_of(k), data = dbt_of(v);
			ASSERT_EQ(wdb->put(wdb, NULL, &key, &data, 0), 0);
			mm[k] = v;
		}
		uint32_t before = r.stat().st_mapped;
		for (int i = 0; i < 600; i += 3)
			EXPECT_EQ(get(r.dbp, key_of(i, 0)),
			    model_get(mm, key_of(i, 0))) << other_handle;
		Pairs want(mm.begin(), mm.end());
		EXPECT_EQ(scan(r.dbp), want) << other_handle;
		EXPECT_EQ(r.stat().st_mapped, before) << other_handle;
		EXPECT_EQ(wdb->close(wdb, 0), 0);
	}
}

// ---------------------------------------------------------------------------
// Cursor steps on a leaf of the mapping: a cursor keeps its mapped leaf
// between calls and steps within it, and onto the neighbouring leaf, with
// nothing pinned or latched, as long as no writer has opened the file.

// A tree's pairs in cursor order (a key's duplicates in data order).
using PairSet = std::set<std::pair<std::string, std::string>>;

// A walk: DB_SET_RANGE at a key, then cursor operations, among them W_DUP
// (the cursor duplicated with its position and the old one closed).
const uint32_t W_DUP = 1000;

std::vector<uint32_t>
walk_ops(std::mt19937 &r, int n)
{
	uint32_t dir = r() % 2 ? DB_NEXT : DB_PREV;
	std::vector<uint32_t> ops;
	for (int i = 0; i < n; ++i) {
		uint32_t x = r() % 100;
		ops.push_back(x < 78 ? dir : x < 88 ? (dir == DB_NEXT ?
		    DB_PREV : DB_NEXT) : x < 93 ? DB_NEXT_DUP : x < 96 ?
		    DB_NEXT_NODUP : x < 98 ? DB_CURRENT : W_DUP);
	}
	return ops;
}

std::string
outcome(int ret, const std::string &k, const std::string &d)
{
	return ret != 0 ? std::to_string(ret) : k + "=" + d;
}

// The walk on dbp, with the items' memory of kind mem (0 none, 1 malloc,
// 2 realloc for the data, 3 the caller's buffers): each operation's
// outcome.  A walk whose DB_SET_RANGE finds nothing ends there.  *steps,
// when given, counts the DB_NEXT and DB_PREV steps made.
std::vector<std::string>
db_walk(DB *dbp, const std::string &k, const std::vector<uint32_t> &ops,
    int mem, std::atomic<long> *steps = nullptr)
{
	std::vector<std::string> out;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	int ret = c->get(c, &key, &data, DB_SET_RANGE);
	out.push_back(outcome(ret, ret == 0 ? str(key) : "",
	    ret == 0 ? str(data) : ""));
	std::vector<char> kbuf(4096), dbuf(4096);
	void *realloced = nullptr;
	for (size_t i = 0; ret == 0 && i < ops.size(); ++i) {
		if (ops[i] == W_DUP) {
			DBC *d = nullptr;
			EXPECT_EQ(c->dup(c, &d, DB_POSITION), 0);
			EXPECT_EQ(c->close(c), 0);
			c = d;
			continue;
		}
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		if (mem == 1)
			key.flags = data.flags = DB_DBT_MALLOC;
		else if (mem == 2) {
			data.flags = DB_DBT_REALLOC;
			data.data = realloced;
		} else if (mem == 3) {
			key.flags = data.flags = DB_DBT_USERMEM;
			key.data = kbuf.data();
			key.ulen = (uint32_t)kbuf.size();
			data.data = dbuf.data();
			data.ulen = (uint32_t)dbuf.size();
		}
		int r = c->get(c, &key, &data, ops[i]);
		if (steps != nullptr && r == 0 && (ops[i] == DB_NEXT ||
		    ops[i] == DB_PREV))
			++*steps;
		out.push_back(outcome(r, r == 0 ? str(key) : "",
		    r == 0 ? str(data) : ""));
		if (mem == 1 && r == 0) {
			free(key.data);
			free(data.data);
		} else if (mem == 2)
			realloced = data.data;
		if (r != 0 && r != DB_NOTFOUND)
			ret = r;
	}
	free(realloced);
	EXPECT_EQ(c->close(c), 0);
	return out;
}

// The same walk over the model: a failed step leaves the position.
std::vector<std::string>
model_walk(const PairSet &m, const std::string &k,
    const std::vector<uint32_t> &ops)
{
	std::vector<std::string> out;
	auto it = m.lower_bound({k, ""});
	if (it == m.end()) {
		out.push_back(outcome(DB_NOTFOUND, "", ""));
		return out;
	}
	out.push_back(outcome(0, it->first, it->second));
	for (uint32_t op : ops) {
		auto to = it;
		bool found = true;
		switch (op) {
		case W_DUP:
			continue;
		case DB_CURRENT:
			break;
		case DB_NEXT:
			found = ++to != m.end();
			break;
		case DB_PREV:
			found = to != m.begin();
			if (found)
				--to;
			break;
		case DB_NEXT_DUP:
			found = ++to != m.end() && to->first == it->first;
			break;
		case DB_NEXT_NODUP:
			while (to != m.end() && to->first == it->first)
				++to;
			found = to != m.end();
			break;
		}
		if (!found) {
			out.push_back(outcome(DB_NOTFOUND, "", ""));
			continue;
		}
		it = to;
		out.push_back(outcome(0, it->first, it->second));
	}
	return out;
}

// Rounds of random puts and deletes, on a tree of single keys (some items
// on overflow pages) and on one of sorted duplicates (some duplicate sets
// on pages of their own), each followed by four threads walking a copy of
// the file through a mapped read-only handle and another copy through a
// handle in a small evicting cache: walks from a random key in either
// direction, turning back now and then, with DB_NEXT_DUP, DB_NEXT_NODUP,
// DB_CURRENT and a duplicated cursor among the steps, under every kind of
// item memory, and gets, all give the model's answers on both.  The mapped
// handle's steps read its leaves in the mapping, without a get for most.
TEST(BtreeMappedRead, MappedStepsAnswerAsCachedStepsAndTheModel)
{
	for (uint32_t tree_flags : {0u, (uint32_t)DB_DUPSORT}) {
		SCOPED_TRACE(tree_flags == 0 ? "single keys" : "duplicates");
		Writer w(tree_flags);
		PairSet m;
		std::mt19937 rng(5959);
		for (int round = 0; round < 2; ++round) {
			for (int i = 0; i < 12000; ++i) {
				int k = (int)(rng() % 4000);
				std::string key = key_of(k, 0);
				if (rng() % 5 == 0) {
					DBT kd = dbt_of(key);
					auto lo = m.lower_bound({key, ""});
					auto hi = lo;
					while (hi != m.end() && hi->first == key)
						++hi;
					EXPECT_EQ(w.dbp->del(w.dbp, NULL, &kd, 0),
					    lo == hi ? DB_NOTFOUND : 0);
					m.erase(lo, hi);
					continue;
				}
				std::string v = tree_flags == 0 ?
				    long_or_short(k, 0, round * 7 + i % 7) :
				    value_of((int)(rng() % (k % 10 == 0 ? 60 :
				    4)), 1, k % 7);
				if (tree_flags == 0) {
					auto lo = m.lower_bound({key, ""});
					if (lo != m.end() && lo->first == key)
						m.erase(lo);
				}
				DBT kd = dbt_of(key), dd = dbt_of(v);
				bool had = m.count({key, v}) != 0;
				EXPECT_EQ(w.dbp->put(w.dbp, NULL, &kd, &dd, 0),
				    had && tree_flags != 0 ? DB_KEYEXIST : 0);
				m.insert({key, v});
			}
			std::string file = w.file();
			Reader mapped(file, 64 << 20),
			    cached(file, 0, DB_NOMMAP);
			ASSERT_EQ(mapped.open_ret, 0);
			ASSERT_EQ(cached.open_ret, 0);
			ASSERT_TRUE(mapped.mapped());
			ASSERT_GT(file.size(), 2 * (size_t)SMALL_CACHE);

			StepCounts counts;
			std::atomic<long> steps{0};
			SCOPED_TRACE(round);
			expect_reads_agree(mapped, cached, Pairs(m.begin(),
			    m.end()), [&](int t, std::atomic<int> &wrong) {
					std::mt19937 r(round * 10 + t);
					for (int i = 0; i < 400; ++i) {
						std::string k = key_of((int)(r() %
						    4100), 0);
						if (r() % 4 == 0) {
							auto lo = m.lower_bound(
							    {k, ""});
							auto g = get(mapped.dbp, k);
							if (g != get(cached.dbp, k) ||
							    (g.first == 0) != (lo !=
							    m.end() && lo->first == k) ||
							    (g.first == 0 &&
							    g.second != lo->second))
								++wrong;
							continue;
						}
						auto ops = walk_ops(r,
						    1 + (int)(r() % 120));
						int mem = (int)(r() % 6);
						mem = mem > 3 ? 0 : mem;
						auto want = model_walk(m, k, ops);
						if (db_walk(mapped.dbp, k, ops,
						    mem, &steps) != want || db_walk(
						    cached.dbp, k, ops, mem) !=
						    want)
							++wrong;
					}
				});
			DB_MPOOL_STAT ms = mapped.stat();
			EXPECT_EQ(ms.st_read_in, 0u);
			// Most steps read a leaf of the mapping with no get.
			EXPECT_GT(mapped_steps.load(), steps.load() / 2);
			EXPECT_GT(cached_steps.load(), 0);
		}
	}
}

// The tree of keys 0..n-1 of generation 0 (values of its key) as a file.
std::string
tree_of(int n, Model *m)
{
	Writer w;
	for (int i = 0; i < n; ++i)
		w.put(*m, key_of(i, 0), value_of(i, 0, 0));
	return w.file();
}

// The pairs of the model in direction op.
Pairs
in_order(const Model &m, uint32_t op)
{
	Pairs p(m.begin(), m.end());
	if (op == DB_PREV)
		std::reverse(p.begin(), p.end());
	return p;
}

// A writer opening the file while a cursor stands on a leaf of the mapping
// (of the same environment, so the file's record loses its mapping): the
// cursor's next steps read through the cache, so that the scan returns
// the writer's changes ahead of it (new values and new keys, which split
// leaves; the mapping still holds the old bytes), in both directions, and
// no step reads the mapping again.
TEST(BtreeMappedRead, AWriterOpeningMidScanSendsTheScanToTheCache)
{
	Model m;
	std::string file = tree_of(2000, &m);
	for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
		SCOPED_TRACE(op == DB_NEXT ? "next" : "prev");
		Model mm = m;
		Reader r(file, 64 << 20);
		ASSERT_EQ(r.open_ret, 0);
		ASSERT_TRUE(r.mapped());
		StepCounts counts;
		Pairs seen;
		DBC *c = nullptr;
		ASSERT_EQ(r.dbp->cursor(r.dbp, NULL, &c, 0), 0);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, op == DB_NEXT ? DB_FIRST :
		    DB_LAST), 0);
		seen.emplace_back(str(key), str(data));
		while (seen.size() < 500) {
			ASSERT_EQ(c->get(c, &key, &data, op), 0);
			seen.emplace_back(str(key), str(data));
		}
		EXPECT_TRUE(BT_CURSOR_OF(c)->kept_mapped);
		EXPECT_GT(mapped_steps.load(), 400);

		// The last quarter ahead of the cursor changes.
		DB *wdb = nullptr;
		ASSERT_EQ(db_create(&wdb, r.env.get(), 0), 0);
		ASSERT_EQ(wdb->open(wdb, NULL, "m.db", NULL, DB_BTREE,
		    DB_THREAD, 0), 0);
		EXPECT_FALSE(F_ISSET(r.dbp->cache_file->mfp, MP_CAN_MMAP));
		for (int i = 0; i < 500; ++i) {
			int at = op == DB_NEXT ? 1500 + i : i;
			for (int w : {0, 1}) {
				std::string k = key_of(at, w),
				    v = value_of(at, w, 1);
				DBT kd = dbt_of(k), dd = dbt_of(v);
				ASSERT_EQ(wdb->put(wdb, NULL, &kd, &dd, 0), 0);
				mm[k] = v;
			}
		}
		uint32_t before = r.stat().st_mapped;
		mapped_steps = 0;
		int ret;
		while ((ret = c->get(c, &key, &data, op)) == 0)
			seen.emplace_back(str(key), str(data));
		EXPECT_EQ(ret, DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		EXPECT_EQ(seen, in_order(mm, op));
		EXPECT_EQ(r.stat().st_mapped, before);
		EXPECT_EQ(mapped_steps.load(), 0);
		EXPECT_EQ(wdb->close(wdb, 0), 0);
	}
}

// Whether another locker may write-lock page pgno of dbp now.
bool
write_lockable(DB *dbp, u_int32_t locker, db_pgno_t pgno)
{
	DB_ENV *dbenv = dbp->dbenv;
	DB_LOCK lock;
	int ret = btcore::page_lock_get(dbenv, locker, dbp->fileid, pgno,
	    DB_LOCK_NOWAIT, DB_LOCK_WRITE, &lock);
	EXPECT_TRUE(ret == 0 || ret == DB_LOCK_NOTGRANTED) << ret;
	if (ret == 0) {
		EXPECT_EQ(dbenv->lock_put(dbenv, &lock), 0);
	}
	return ret == 0;
}

// A mapped read-only copy of the tree of n keys, and a locker of the
// test's own in its environment.
struct LockedTree {
	Model m;
	std::string file;
	Reader r;
	u_int32_t other = 0;

	explicit LockedTree(int n) : file(tree_of(n, &m)), r(file, 64 << 20)
	{
		EXPECT_EQ(r.open_ret, 0);
		EXPECT_TRUE(r.mapped());
		EXPECT_EQ(r.env->lock_id(r.env.get(), &other), 0);
	}
	~LockedTree()
	{
		EXPECT_EQ(r.env->lock_id_free(r.env.get(), other), 0);
	}
};

// A get in the mapping waits for the write lock another locker holds on
// its leaf, as a get through the cache does, and answers once the lock is
// given back; gets of keys on other leaves do not wait.
TEST(BtreeMappedRead, AGetInTheMappingWaitsForALockOnItsLeaf)
{
	LockedTree t(1500);
	Model &m = t.m;
	Reader &r = t.r;
	std::string k = key_of(700, 0), far = key_of(20, 0);
	DBC *c = nullptr;
	ASSERT_EQ(r.dbp->cursor(r.dbp, NULL, &c, 0), 0);
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
	db_pgno_t leaf = BT_CURSOR_OF(c)->pgno;
	ASSERT_EQ(c->close(c), 0);

	DB_LOCK lock;
	ASSERT_EQ(btcore::page_lock_get(r.env.get(), t.other, r.dbp->fileid,
	    leaf, 0, DB_LOCK_WRITE, &lock), 0);
	StepCounts counts;
	EXPECT_EQ(get(r.dbp, far), model_get(m, far));
	EXPECT_EQ(mapped_leaves.load(), 1);
	std::atomic<bool> done{false};
	std::pair<int, std::string> got;
	std::thread reader([&] {
		got = get(r.dbp, k);
		done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(done.load());
	EXPECT_EQ(r.env->lock_put(r.env.get(), &lock), 0);
	reader.join();
	EXPECT_EQ(got, model_get(m, k));
}

// A scan of the mapping holds the read lock of the leaf it stands on, and
// only that one: at every step another locker cannot write-lock the
// cursor's leaf, and after each step onto the next leaf it can lock the
// leaf left, in both directions.
TEST(BtreeMappedRead, AMappedScanHoldsTheLockOfTheLeafItStandsOn)
{
	LockedTree t(1500);
	Reader &r = t.r;
	for (uint32_t op : {(uint32_t)DB_NEXT, (uint32_t)DB_PREV}) {
		SCOPED_TRACE(op == DB_NEXT ? "next" : "prev");
		StepCounts counts;
		DBC *c = nullptr;
		ASSERT_EQ(r.dbp->cursor(r.dbp, NULL, &c, 0), 0);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		Pairs seen;
		int ret, crossings = 0;
		db_pgno_t at = PGNO_INVALID;
		while ((ret = c->get(c, &key, &data, op)) == 0) {
			seen.emplace_back(str(key), str(data));
			db_pgno_t now = BT_CURSOR_OF(c)->pgno;
			ASSERT_FALSE(write_lockable(r.dbp, t.other, now));
			if (now != at && at != PGNO_INVALID) {
				ASSERT_TRUE(write_lockable(r.dbp, t.other, at));
				++crossings;
			}
			at = now;
		}
		EXPECT_EQ(ret, DB_NOTFOUND);
		EXPECT_EQ(c->close(c), 0);
		EXPECT_EQ(seen, in_order(t.m, op));
		EXPECT_GT(crossings, 50);
		EXPECT_GT(mapped_steps.load(), 1400);
		EXPECT_TRUE(write_lockable(r.dbp, t.other, at));
	}
}

} // namespace
