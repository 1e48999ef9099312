// Hash databases through the handle: the meta page of a new file, the
// open errors of old, new and damaged meta pages, the big-item threshold,
// a cursor that deletes while it scans, and random puts and deletes on
// 512-byte pages against a std::unordered_map through many bucket splits
// (with the default hash function and with one that sends every key to
// one bucket), transactions that grow the table and abort or commit, the
// records and LSNs of logged and not-durable changes, resumed bulk
// scans, and big keys that stay in order as splits move them.
#include "../db/db_test_util.h"
#include "../support/log_records.h"

#include <fstream>
#include <map>
#include <thread>
#include <random>
#include <set>
#include <unordered_map>

using namespace dbtest;

namespace {

struct HashDb {
	PageEnv e;
	DB *dbp = nullptr;
	int open_ret = 0;

	HashDb(uint32_t pgsize, uint32_t ffactor, uint32_t nelem = 0,
	    uint32_t (*fn)(DB *, const void *, uint32_t) = nullptr)
	{
		EXPECT_EQ(e.open_ret, 0);
		EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->set_pagesize(dbp, pgsize), 0);
		if (ffactor != 0) {
			EXPECT_EQ(dbp->set_h_ffactor(dbp, ffactor), 0);
		}
		if (nelem != 0) {
			EXPECT_EQ(dbp->set_h_nelem(dbp, nelem), 0);
		}
		if (fn != nullptr) {
			EXPECT_EQ(dbp->set_h_hash(dbp, fn), 0);
		}
		open_ret = dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
		    DB_CREATE, 0644);
		EXPECT_EQ(open_ret, 0) << e.cap.all_errors();
	}
	~HashDb()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
		}
	}
	int put(const std::string &k, const std::string &d, uint32_t f = 0)
	{
		DBT key = dbt_of(k), data = dbt_of(d);
		return dbp->put(dbp, nullptr, &key, &data, f);
	}
	int get(const std::string &k, std::string *d)
	{
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		int ret = dbp->get(dbp, nullptr, &key, &data, 0);
		if (ret == 0)
			d->assign((const char *)data.data, data.size);
		return ret;
	}
	int del(const std::string &k)
	{
		DBT key = dbt_of(k);
		return dbp->del(dbp, nullptr, &key, 0);
	}
	HASH_METAPAGE meta() { return meta_page_copy<HASH_METAPAGE>(dbp); }
	// Every pair a cursor walks with op from an unpositioned start.
	std::vector<std::pair<std::string, std::string>> scan(uint32_t op)
	{
		return scan_pairs(dbp, op);
	}
};

uint32_t
one_bucket(DB *, const void *, uint32_t)
{
	return 7;
}

TEST(HashOpen, NewFileMetaPage)
{
	struct Case {
		uint32_t ffactor, nelem;
		uint32_t max_bucket, low_mask, nelem_stored, file_pages;
	};
	const Case cases[] = {
		{0, 0, 1, 0, 0, 3},
		{10, 1000, 127, 63, 100, 129},
		{4, 5, 1, 0, 2, 3},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.nelem);
		HashDb h(4096, c.ffactor, c.nelem);
		HASH_METAPAGE m = h.meta();
		EXPECT_EQ(m.dbmeta.magic, DB_HASHMAGIC);
		EXPECT_EQ(m.dbmeta.version, 9U);
		EXPECT_EQ(m.dbmeta.type, P_HASH_META);
		EXPECT_EQ(m.max_bucket, c.max_bucket);
		EXPECT_EQ(m.high_mask, c.max_bucket);
		EXPECT_EQ(m.low_mask, c.low_mask);
		EXPECT_EQ(m.ffactor, c.ffactor);
		EXPECT_EQ(m.nelem, c.nelem_stored);
		EXPECT_EQ(m.dbmeta.last_pgno, c.file_pages - 1);
		EXPECT_EQ(m.spares[0], 1U);
		EXPECT_EQ(m.h_charkey, __ham_charkey(h.dbp, __ham_func5));
		EXPECT_EQ(h.dbp->sync(h.dbp, 0), 0);
		EXPECT_EQ(std::filesystem::file_size(h.e.home.file("h.db")),
		    (uintmax_t)c.file_pages * 4096);
	}
}

// A written meta page, patched, then opened again.
TEST(HashOpen, MetaPagesRefused)
{
	struct Case {
		const char *what;
		uint32_t version, flags;
		int ret;
		const char *msg;
		uint32_t asked;		/* DB->set_flags of the opener */
	};
	const Case cases[] = {
		{"old", 6, 0, DB_OLDVERSION,
		    "h.db: hash version 6 requires a version upgrade", 0},
		{"new", 10, 0, EINVAL, "h.db: unsupported hash version: 10", 0},
		{"flag", 9, 0x8, EINVAL, "illegal flag specified to DB->open", 0},
		{"page size 0", 9, 0, EINVAL,
		    "h.db: unexpected file type or format", 0},
		{"page size 1000", 9, 0, EINVAL,
		    "h.db: unexpected file type or format", 0},
		{"duplicates asked", 9, 0, EINVAL, "h.db: DB_DUP specified to "
		    "open method but not set in database", DB_DUP},
		{"sorted duplicates asked", 9, HASH_META_DUP, EINVAL,
		    "h.db: duplicate sort function specified but not set in "
		    "database", DB_DUPSORT},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
		    DB_CREATE, 0644), 0);
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		{
			std::fstream f(e.home.file("h.db"), std::ios::in |
			    std::ios::out | std::ios::binary);
			f.seekp(16);
			f.write((const char *)&c.version, 4);
			uint32_t flags = c.flags;
			f.seekp(48);
			f.write((const char *)&flags, 4);
			if (strncmp(c.what, "page size ", 10) == 0) {
				uint32_t pgsize = (uint32_t)atoi(c.what + 10);
				f.seekp(20);
				f.write((const char *)&pgsize, 4);
			}
		}
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		if (c.asked != 0) {
			ASSERT_EQ(dbp->set_flags(dbp, c.asked), 0);
		}
		EXPECT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_UNKNOWN,
		    0, 0), c.ret);
		EXPECT_TRUE(e.cap.has_error(c.msg)) << e.cap.all_errors();
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

TEST(HashOpen, SettingsAfterOpenRefused)
{
	HashDb h(4096, 0);
	EXPECT_EQ(h.dbp->set_h_ffactor(h.dbp, 3), EINVAL);
	EXPECT_TRUE(h.e.cap.has_error("DB->set_h_ffactor: method not "
	    "permitted after handle's open method"));
	uint32_t v = 1;
	EXPECT_EQ(h.dbp->get_h_ffactor(h.dbp, &v), 0);
	EXPECT_EQ(v, 0U);
}

// A transaction that grows the table many times over (new page groups,
// chains, overflow items) and deletes pairs that were there before: its
// abort gives back the pairs, the meta page's geometry and the file's
// page count exactly; the same work committed is all there, and the pages
// the abort truncated away are taken again.
TEST(HashTxn, AbortRestoresTableAndCommitKeepsIt)
{
	PageEnv e;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_h_ffactor(dbp, 4), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
	    DB_CREATE | DB_AUTO_COMMIT, 0644), 0) << e.cap.all_errors();
	std::map<std::string, std::string> model;
	auto put = [&](DB_TXN *t, const std::string &k, const std::string &v) {
		DBT key = dbt_of(k), data = dbt_of(v);
		return dbp->put(dbp, t, &key, &data, 0);
	};
	for (int i = 0; i < 40; ++i) {
		std::string k = "base" + std::to_string(i);
		model[k] = std::string(10 + i, 'b');
		ASSERT_EQ(put(nullptr, k, model[k]), 0) << e.cap.all_errors();
	}
	auto meta = [&]() { return meta_page_copy<HASH_METAPAGE>(dbp); };
	auto contents = [&]() {
		std::map<std::string, std::string> out;
		for (const auto &p : scan_pairs(dbp))
			EXPECT_TRUE(out.insert(p).second)
			    << "a key returned twice";
		return out;
	};
	auto work = [&](DB_TXN *t, std::map<std::string, std::string> *m) {
		for (int i = 0; i < 1500; ++i) {
			std::string k = "txn" + std::to_string(i);
			std::string v(i % 50 == 0 ? 700 : 5 + i % 40,
			    (char)('a' + i % 26));
			ASSERT_EQ(put(t, k, v), 0) << e.cap.all_errors();
			(*m)[k] = v;
		}
		for (int i = 0; i < 40; i += 3) {
			std::string k = "base" + std::to_string(i);
			DBT key = dbt_of(k);
			ASSERT_EQ(dbp->del(dbp, t, &key, 0), 0);
			m->erase(k);
		}
		ASSERT_EQ(put(t, "base1", "replaced"), 0);
		(*m)["base1"] = "replaced";
	};
	HASH_METAPAGE before = meta();
	uint32_t pages_before = 0;
	ASSERT_EQ(dbp->cache_file->get_last_pgno(dbp->cache_file,
	    &pages_before), 0);

	DB_TXN *t = e.begin();
	std::map<std::string, std::string> scratch = model;
	work(t, &scratch);
	EXPECT_GT(meta().max_bucket, before.max_bucket + 100);
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	HASH_METAPAGE after = meta();
	EXPECT_EQ(after.max_bucket, before.max_bucket);
	EXPECT_EQ(after.high_mask, before.high_mask);
	EXPECT_EQ(after.low_mask, before.low_mask);
	EXPECT_EQ(after.dbmeta.last_pgno, before.dbmeta.last_pgno);
	EXPECT_EQ(memcmp(after.spares, before.spares, sizeof(after.spares)),
	    0);
	uint32_t pages_after = 0;
	ASSERT_EQ(dbp->cache_file->get_last_pgno(dbp->cache_file,
	    &pages_after), 0);
	EXPECT_EQ(pages_after, pages_before);
	EXPECT_TRUE(contents() == model);

	t = e.begin();
	work(t, &model);
	ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
	EXPECT_TRUE(contents() == model);
	for (const auto &kv : model) {
		DBT key = dbt_of(kv.first), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(dbp->get(dbp, nullptr, &key, &data, 0), 0) << kv.first;
		EXPECT_EQ(std::string((char *)data.data, data.size), kv.second);
	}
	EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
}

// Items up to a quarter page stay on the page; longer ones go to a chain.
TEST(HashItems, BigItemThreshold)
{
	HashDb h(4096, 0);
	for (uint32_t len : {1024U, 1025U, 9000U}) {
		SCOPED_TRACE(len);
		std::string k = "k" + std::to_string(len);
		std::string d(len, (char)('a' + len % 26));
		ASSERT_EQ(h.put(k, d), 0) << h.e.cap.all_errors();
		DBC *c = nullptr;
		ASSERT_EQ(h.dbp->cursor(h.dbp, nullptr, &c, 0), 0);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		EXPECT_EQ(std::string((char *)data.data, data.size), d);
		DBC_AM_STATE *cp = c->internal;
		PAGE *p = nullptr;
		db_pgno_t pgno = cp->pgno;
		ASSERT_EQ(__memp_page_get(h.dbp->cache_file, &pgno, nullptr,
		    nullptr, 0, &p), 0);
		uint8_t type = *((uint8_t *)p + P_INP(h.dbp, p)[cp->indx + 1]);
		EXPECT_EQ(type, len > 1024 ? H_OFFPAGE : H_ONPAGE);
		EXPECT_EQ(__memp_fput(h.dbp->cache_file, nullptr, p,
		    DB_PRIORITY_UNCHANGED), 0);
		EXPECT_EQ(c->close(c), 0);
	}
	// A big key is found and replaced like any other.
	std::string bk(3000, 'K');
	ASSERT_EQ(h.put(bk, "one"), 0);
	ASSERT_EQ(h.put(bk, "two"), 0);
	std::string d;
	ASSERT_EQ(h.get(bk, &d), 0);
	EXPECT_EQ(d, "two");
	EXPECT_EQ(h.put(bk, "three", DB_NOOVERWRITE), DB_KEYEXIST);
	EXPECT_EQ(h.del(bk), 0);
	EXPECT_EQ(h.get(bk, &d), DB_NOTFOUND);
}

// Pairs keep their page in key order: bytes over the shorter key, the
// longer key first on a tie.
TEST(HashItems, KeyOrderOnAPage)
{
	HashDb h(4096, 0, 0, one_bucket);
	for (const char *k : {"b", "ab", "abc"})
		ASSERT_EQ(h.put(k, "v"), 0);
	EXPECT_EQ(h.scan(DB_NEXT),
	    (std::vector<std::pair<std::string, std::string>>{
	    {"abc", "v"}, {"ab", "v"}, {"b", "v"}}));
}

// A cursor deleting every other pair as it walks sees each pair once;
// the pair it deleted reads as DB_KEYEMPTY.
TEST(HashCursor, DeleteWhileScanning)
{
	HashDb h(512, 2);
	std::set<std::string> all;
	for (int i = 0; i < 300; ++i) {
		std::string k = "key" + std::to_string(i);
		ASSERT_EQ(h.put(k, "d" + k), 0);
		all.insert(k);
	}
	DBC *c = nullptr;
	ASSERT_EQ(h.dbp->cursor(h.dbp, nullptr, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	std::set<std::string> seen, kept;
	int n = 0, ret;
	while ((ret = c->get(c, &k, &d, DB_NEXT)) == 0) {
		std::string key((char *)k.data, k.size);
		EXPECT_TRUE(seen.insert(key).second) << key;
		EXPECT_EQ(std::string((char *)d.data, d.size), "d" + key);
		if (n++ % 2 == 0) {
			ASSERT_EQ(c->del(c, 0), 0);
			EXPECT_EQ(c->get(c, &k, &d, DB_CURRENT), DB_KEYEMPTY);
		} else
			kept.insert(key);
	}
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(seen, all);
	EXPECT_EQ(c->close(c), 0);
	std::set<std::string> left;
	for (auto &p : h.scan(DB_NEXT))
		left.insert(p.first);
	EXPECT_EQ(left, kept);
	EXPECT_EQ(h.meta().nelem, kept.size());
}

struct ModelCase {
	const char *name;
	uint32_t (*fn)(DB *, const void *, uint32_t);
	int ops;
};

class HashModel : public ::testing::TestWithParam<ModelCase> {};

// Random puts, overwrites and deletes (some items big) against a map;
// after each batch every key is found, DB_NEXT and DB_PREV return each
// key once and the meta page's count is the map's size.
TEST_P(HashModel, AgainstUnorderedMap)
{
	const ModelCase &mc = GetParam();
	HashDb h(512, 2, 0, mc.fn);
	std::unordered_map<std::string, std::string> model;
	std::mt19937 rng(12345);
	for (int batch = 0; batch < 6; ++batch) {
		for (int i = 0; i < mc.ops; ++i) {
			std::string k = "k" + std::to_string(rng() % 700);
			if (rng() % 13 == 0)
				k += std::string(200, 'x');
			if (rng() % 4 == 0) {
				int ret = h.del(k);
				EXPECT_EQ(ret, model.erase(k) ? 0 : DB_NOTFOUND)
				    << k;
			} else {
				std::string d = std::to_string(rng()) +
				    std::string(rng() % 9 == 0 ? 300 : rng() % 40,
				    'd');
				ASSERT_EQ(h.put(k, d), 0) << h.e.cap.all_errors();
				model[k] = d;
			}
		}
		for (auto &kv : model) {
			std::string d;
			ASSERT_EQ(h.get(kv.first, &d), 0) << kv.first;
			EXPECT_EQ(d, kv.second);
		}
		for (uint32_t op : {DB_NEXT, DB_PREV}) {
			auto got = h.scan(op);
			EXPECT_EQ(got.size(), model.size());
			std::unordered_map<std::string, std::string> m2;
			for (auto &p : got)
				EXPECT_TRUE(m2.insert(p).second) << p.first;
			EXPECT_EQ(m2, model);
		}
		HASH_METAPAGE m = h.meta();
		EXPECT_EQ(m.nelem, model.size());
		if (mc.fn == nullptr && model.size() > 100) {
			EXPECT_GE(m.max_bucket + 1, model.size() / 2 / 2);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Hash, HashModel, ::testing::Values(
    ModelCase{"default", nullptr, 600},
    ModelCase{"constant", one_bucket, 250}),
    [](const ::testing::TestParamInfo<ModelCase> &i) {
	    return std::string(i.param.name);
    });

// Cursors of two handles stay on their pairs while a third handle's puts
// split the buckets under them.
TEST(HashCursor, CursorsFollowTheirPairsAcrossSplits)
{
	HashDb h(512, 2);
	for (int i = 0; i < 20; ++i)
		ASSERT_EQ(h.put("a" + std::to_string(i), "v"), 0);
	DB *other = nullptr;
	ASSERT_EQ(db_create(&other, h.e.dbenv.get(), 0), 0);
	ASSERT_EQ(other->open(other, nullptr, "h.db", nullptr, DB_HASH, 0, 0),
	    0);
	DBC *c1 = nullptr, *c2 = nullptr;
	ASSERT_EQ(h.dbp->cursor(h.dbp, nullptr, &c1, 0), 0);
	ASSERT_EQ(other->cursor(other, nullptr, &c2, 0), 0);
	DBT k1 = dbt_of("a3"), k2 = dbt_of("a17"), d;
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c1->get(c1, &k1, &d, DB_SET), 0);
	ASSERT_EQ(c2->get(c2, &k2, &d, DB_SET), 0);
	uint32_t before = h.meta().max_bucket;
	for (int i = 0; i < 400; ++i)
		ASSERT_EQ(h.put("b" + std::to_string(i), "w"), 0);
	EXPECT_GT(h.meta().max_bucket, before);
	DBT k, dd;
	memset(&k, 0, sizeof(k));
	memset(&dd, 0, sizeof(dd));
	ASSERT_EQ(c1->get(c1, &k, &dd, DB_CURRENT), 0);
	EXPECT_EQ(std::string((char *)k.data, k.size), "a3");
	ASSERT_EQ(c2->get(c2, &k, &dd, DB_CURRENT), 0);
	EXPECT_EQ(std::string((char *)k.data, k.size), "a17");
	EXPECT_EQ(c1->close(c1), 0);
	EXPECT_EQ(c2->close(c2), 0);
	EXPECT_EQ(other->close(other, 0), 0);
}

// Writers in several threads, each on a handle of its own: the table
// grows under all of them and every pair is there afterwards; a reader
// running beside them only ever sees whole pairs.
TEST(HashCursor, ThreadsOfWritersAndAReader)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	const int nthreads = 3, per = 300;
	DB *handles[nthreads + 1];
	for (int i = 0; i <= nthreads; ++i) {
		DB *&d = handles[i];
		ASSERT_EQ(db_create(&d, e.dbenv.get(), 0), 0);
		ASSERT_EQ(d->set_pagesize(d, 512), 0);
		ASSERT_EQ(d->set_h_ffactor(d, 2), 0);
		ASSERT_EQ(d->open(d, nullptr, "h.db", nullptr, DB_HASH,
		    DB_CREATE, 0644), 0) << e.cap.all_errors();
	}
	std::vector<std::thread> ts;
	for (int t = 0; t < nthreads; ++t)
		ts.emplace_back([&handles, t] {
			DB *d = handles[t];
			for (int i = 0; i < per; ++i) {
				std::string k = std::to_string(t) + "-" +
				    std::to_string(i);
				ASSERT_EQ(kvtest::put(d, nullptr, k, k), 0);
			}
		});
	std::atomic<bool> done{false};
	std::thread reader([&handles, &done] {
		DB *d = handles[nthreads];
		while (!done) {
			for (int i = 0; i < per; i += 7) {
				std::string k = "1-" + std::to_string(i);
				DBT key = dbt_of(k), data;
				memset(&data, 0, sizeof(data));
				data.flags = DB_DBT_MALLOC;
				int ret = d->get(d, nullptr, &key, &data, 0);
				if (ret == 0) {
					EXPECT_EQ(std::string((char *)data.data,
					    data.size), k);
					free(data.data);
				} else
					EXPECT_EQ(ret, DB_NOTFOUND);
			}
		}
	});
	for (auto &t : ts)
		t.join();
	done = true;
	reader.join();
	EXPECT_EQ(e.cap.all_errors(), "");
	EXPECT_EQ(count_records(handles[0]), nthreads * per);
	for (DB *h : handles)
		EXPECT_EQ(h->close(h, 0), 0);
}

} // namespace

// Bulk scans through buffers of several sizes return every pair once,
// big items included, each call continuing where the last one stopped;
// a buffer too small for the first pair asks for a multiple of 1024.
TEST(HashBulk, ResumedScansLoseAndRepeatNothing)
{
	HashDb h(512, 4);
	std::unordered_map<std::string, std::string> model;
	for (int i = 0; i < 400; ++i) {
		std::string k = "bulk" + std::to_string(i);
		std::string d(i % 37 == 0 ? 900 : 1 + i % 30, (char)('a' + i % 26));
		ASSERT_EQ(h.put(k, d), 0) << h.e.cap.all_errors();
		model[k] = d;
	}
	ASSERT_EQ(h.put("huge", std::string(3000, 'h')), 0);
	model["huge"] = std::string(3000, 'h');
	for (uint32_t size : {4096U, 8192U, 65536U}) {
		SCOPED_TRACE(size);
		UserBuf buf(size);
		DBC *c = nullptr;
		ASSERT_EQ(h.dbp->cursor(h.dbp, nullptr, &c, 0), 0);
		std::unordered_map<std::string, std::string> seen;
		DBT k, &d = buf.dbt;
		memset(&k, 0, sizeof(k));
		int ret, calls = 0;
		while ((ret = c->get(c, &k, &d, DB_NEXT | DB_MULTIPLE_KEY)) ==
		    0) {
			++calls;
			void *p;
			uint8_t *rk, *rd;
			uint32_t kl, dl;
			DB_MULTIPLE_INIT(p, &d);
			for (;;) {
				DB_MULTIPLE_KEY_NEXT(p, &d, rk, kl, rd, dl);
				if (p == NULL)
					break;
				EXPECT_TRUE(seen.emplace(std::string((char *)rk,
				    kl), std::string((char *)rd, dl)).second)
				    << "a pair returned twice";
			}
		}
		EXPECT_EQ(ret, DB_NOTFOUND) << h.e.cap.all_errors();
		EXPECT_TRUE(seen == model) << seen.size() << " of "
		    << model.size();
		if (size < 65536) {
			EXPECT_GT(calls, 1);
		}
		EXPECT_EQ(c->close(c), 0);
	}
	// DB_MULTIPLE on one key: its data alone.
	{
		UserBuf buf(1024);
		DBC *c = nullptr;
		ASSERT_EQ(h.dbp->cursor(h.dbp, nullptr, &c, 0), 0);
		std::string k5 = "bulk5", khuge = "huge";
		DBT k = dbt_of(k5), &d = buf.dbt;
		ASSERT_EQ(c->get(c, &k, &d, DB_SET | DB_MULTIPLE), 0);
		void *p;
		uint8_t *rd = nullptr;
		uint32_t dl = 0;
		DB_MULTIPLE_INIT(p, &d);
		DB_MULTIPLE_NEXT(p, &d, rd, dl);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(std::string((char *)rd, dl), model["bulk5"]);
		DB_MULTIPLE_NEXT(p, &d, rd, dl);
		EXPECT_EQ(p, nullptr);
		// A big item that cannot fit: a size hint, a multiple of 1024.
		DBT big = dbt_of(khuge);
		EXPECT_EQ(c->get(c, &big, &d, DB_SET | DB_MULTIPLE),
		    DB_BUFFER_SMALL);
		EXPECT_EQ(d.size % 1024, 0u);
		EXPECT_GE(d.size, 3000u);
		EXPECT_EQ(c->close(c), 0);
	}
}

// Changes logged as they are made: a durable handle's puts write insdel
// records and give the page the record's LSN; a not-durable handle
// without a transaction writes none and stamps the not-logged LSN (0, 1),
// never an old real LSN that recovery would take for its own.
TEST(HashTxn, PagesCarryTheirRecordsOrTheNotLoggedLsn)
{
	for (bool durable : {true, false}) {
		SCOPED_TRACE(durable);
		PageEnv e;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		if (!durable) {
			ASSERT_EQ(dbp->set_flags(dbp, DB_NOT_DURABLE), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
		    DB_CREATE, 0644), 0) << e.cap.all_errors();
		std::string k = "key", v = "value";
		DBT key = dbt_of(k), data = dbt_of(v);
		ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0);
		auto recs = kvtest::records_of_type(e.dbenv.get(),
		    DB___ham_insdel);
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
		DBT dk, dd;
		memset(&dk, 0, sizeof(dk));
		memset(&dd, 0, sizeof(dd));
		ASSERT_EQ(c->get(c, &dk, &dd, DB_FIRST), 0);
		db_pgno_t pgno = c->internal->pgno;
		EXPECT_EQ(c->close(c), 0);
		PAGE *p = nullptr;
		ASSERT_EQ(__memp_page_get(dbp->cache_file, &pgno, nullptr,
		    nullptr, 0, &p), 0);
		DB_LSN lsn = LSN(p);
		EXPECT_EQ(__memp_fput(dbp->cache_file, nullptr, p,
		    DB_PRIORITY_UNCHANGED), 0);
		if (durable) {
			ASSERT_EQ(recs.size(), 1u);
			EXPECT_EQ(log_compare(&lsn, &recs[0].lsn), 0);
			auto a = recs[0].read(__ham_insdel_read);
			EXPECT_EQ(HAM_OP_ACTION(a->opcode), HAM_OP_ADD_PAIR);
			EXPECT_EQ(a->pgno, pgno);
			EXPECT_EQ(std::string((char *)a->key.data, a->key.size),
			    k);
		} else {
			EXPECT_TRUE(recs.empty());
			EXPECT_EQ(lsn.file, 0u);
			EXPECT_EQ(lsn.offset, 1u);
		}
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// A big item whose reference claims more bytes than the file holds is a
// damaged page: the read fails at once instead of allocating the claimed
// length (gigabytes) before it finds the chain short.
TEST(HashItems, BigItemLongerThanTheFileIsRefused)
{
	HashDb h(4096, 0);
	ASSERT_EQ(h.put("big", std::string(3000, 'b')), 0);
	DBC *c = nullptr;
	ASSERT_EQ(h.dbp->cursor(h.dbp, nullptr, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c->get(c, &k, &d, DB_FIRST), 0);
	db_pgno_t pgno = c->internal->pgno;
	uint32_t indx = c->internal->indx + 1;
	EXPECT_EQ(c->close(c), 0);
	PAGE *p = nullptr;
	ASSERT_EQ(__memp_page_get(h.dbp->cache_file, &pgno, nullptr, nullptr,
	    DB_MPOOL_DIRTY, &p), 0);
	uint8_t *item = (uint8_t *)p + P_INP(h.dbp, p)[indx];
	ASSERT_EQ(item[0], H_OFFPAGE);
	uint32_t claimed = 0x7fffffff;
	memcpy(item + 8, &claimed, 4);
	ASSERT_EQ(__memp_fput(h.dbp->cache_file, nullptr, p,
	    DB_PRIORITY_UNCHANGED), 0);
	std::string out;
	EXPECT_EQ(h.get("big", &out), DB_RUNRECOVERY);
	EXPECT_TRUE(h.e.cap.has_error("illegal page type or format"))
	    << h.e.cap.all_errors();
	(void)h.dbp->close(h.dbp, DB_NOSYNC);
	h.dbp = nullptr;
}

// A transaction's reads keep the table's read lock until it resolves
// (its lock count stays up after the get); a read-committed read gives
// its lock back when it returns.
TEST(HashTxn, ReadCommittedReadsReleaseTheTableLock)
{
	PageEnv e;
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
	    DB_CREATE | DB_AUTO_COMMIT, 0644), 0) << e.cap.all_errors();
	std::string k = "k", v = "v";
	DBT key = dbt_of(k), data = dbt_of(v);
	ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data, 0), 0);
	auto locks = [&]() {
		DB_LOCK_STAT *sp = nullptr;
		EXPECT_EQ(e.dbenv->lock_stat(e.dbenv.get(), &sp, 0), 0);
		uint32_t n = sp == nullptr ? 0 : sp->locks;
		free(sp);
		return n;
	};
	for (uint32_t iso : {0U, (uint32_t)DB_READ_COMMITTED}) {
		SCOPED_TRACE(iso);
		DB_TXN *t = e.begin();
		uint32_t before = locks();
		DBT out;
		memset(&out, 0, sizeof(out));
		ASSERT_EQ(dbp->get(dbp, t, &key, &out, iso), 0);
		EXPECT_EQ(locks(), iso == 0 ? before + 1 : before);
		EXPECT_EQ(t->commit(t, 0), 0);
		EXPECT_EQ(locks(), before);
	}
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

namespace {

// Reverse byte order, the shorter key first on a tie.
int
reverse_keys(DB *, const DBT *a, const DBT *b)
{
	size_t n = std::min(a->size, b->size);
	int c = n == 0 ? 0 : memcmp(a->data, b->data, n);
	if (c == 0)
		c = (a->size > b->size) - (a->size < b->size);
	return -c;
}

} // namespace

// Big keys that agree over long runs (prefixes of one another, keys
// differing at their first byte, inside a page of their chains and at a
// chain page's edge) all in one bucket on 512-byte pages: every split
// places moved keys by comparing their chains with the page's, and the
// lookups, which read keys whole, must find every one of them where the
// split put it, with the default order and with the application's.
TEST(HashItems, BigKeysKeepTheirOrderAcrossSplits)
{
	const size_t space = 512 - SIZEOF_PAGE;
	std::string base(3 * space + 20, '\0');
	for (size_t i = 0; i < base.size(); ++i)
		base[i] = (char)('a' + (i * 5) % 23);
	std::vector<std::string> keys;
	for (size_t len : {size_t(200), space - 1, space, space + 1,
	    2 * space, base.size()})
		keys.push_back(base.substr(0, len));
	for (size_t at : {size_t(0), size_t(7), space / 2, space - 1, space,
	    space + 1, 2 * space + 3, base.size() - 1})
		for (int delta : {-1, 1, 0x80}) {
			std::string k = base;
			k[at] = (char)(k[at] + delta);
			keys.push_back(k);
			keys.push_back(k.substr(0, std::max(at + 1,
			    size_t(150))));
		}
	for (bool own_order : {false, true}) {
		SCOPED_TRACE(own_order ? "application's order" : "bytes");
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		ASSERT_EQ(dbp->set_h_ffactor(dbp, 4), 0);
		ASSERT_EQ(dbp->set_h_hash(dbp, one_bucket), 0);
		if (own_order) {
			ASSERT_EQ(dbp->set_h_compare(dbp, reverse_keys), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr, DB_HASH,
		    DB_CREATE, 0644), 0) << e.cap.all_errors();
		std::map<std::string, std::string> model;
		for (size_t i = 0; i < keys.size(); ++i) {
			std::string d = "d" + std::to_string(i);
			DBT k = dbt_of(keys[i]), v = dbt_of(d);
			ASSERT_EQ(dbp->put(dbp, nullptr, &k, &v, 0), 0)
			    << e.cap.all_errors();
			model[keys[i]] = d;
		}
		for (const auto &m : model) {
			DBT k = dbt_of(m.first), v;
			memset(&v, 0, sizeof(v));
			ASSERT_EQ(dbp->get(dbp, nullptr, &k, &v, 0), 0)
			    << m.first.size();
			EXPECT_EQ(std::string((const char *)v.data, v.size),
			    m.second);
		}
		std::map<std::string, std::string> seen;
		for (const auto &p : scan_pairs(dbp, DB_NEXT))
			EXPECT_TRUE(seen.insert(p).second);
		EXPECT_EQ(seen, model);
		EXPECT_GT(meta_page_copy<HASH_METAPAGE>(dbp).max_bucket, 1u);
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->set_h_hash(dbp, one_bucket), 0);
		if (own_order) {
			ASSERT_EQ(dbp->set_h_compare(dbp, reverse_keys), 0);
		}
		EXPECT_EQ(dbp->verify(dbp, e.home.file("h.db").c_str(),
		    nullptr, nullptr, 0), 0) << e.cap.all_errors();
	}
}
