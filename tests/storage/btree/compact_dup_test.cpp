// DB->compact over off-page duplicate trees and over recno trees: big
// duplicate sets thinned at random are compacted as trees of their own
// (their leaves merged, their pages moved low when the file shrinks), an
// abort gives the trees back, cursors on duplicates stay on them, and a
// recno tree (and a B-tree keeping record numbers) compacts with every
// record at its number and the counts of its internal pages right.  The
// file verifies clean after each.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

using btcore::PageEnv;
using btcore::Tree;
using dbtest::Captured;
using dbtest::Env;
using dbtest::TempDir;
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string
key_of(int i)
{
	return kvtest::key_of(i);
}

std::string
dup_of(int j)
{
	return compacttest::dup_of(j, 14, 9);
}

// A set of keys, most with a big duplicate set (off-page, several levels
// on 512-byte pages), some with one pair, its duplicates then deleted at
// random; the model holds what is left, in cursor order.
struct DupFixture {
	PageEnv e;
	Tree t;
	bool sorted;
	bool txnal;
	std::map<std::string, std::vector<std::string>> m;

	explicit DupFixture(bool is_sorted, uint32_t oflags = DB_CREATE)
	    : t(e, "d.db", DB_BTREE, [is_sorted](DB *dbp) {
		    ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		    ASSERT_EQ(dbp->set_flags(dbp,
			is_sorted ? DB_DUPSORT : DB_DUP), 0);
	    }, oflags), sorted(is_sorted),
	    txnal((oflags & DB_AUTO_COMMIT) != 0)
	{
	}

	void fill(int keys, int dups, double keep, uint32_t seed)
	{
		std::mt19937 rng(seed);
		// One transaction: a commit of each put would sync the log.
		DB_TXN *txn = txnal ? e.begin() : nullptr;
		for (int i = 0; i < keys; ++i) {
			int n = i % 4 == 3 ? 1 : dups;
			for (int j = 0; j < n; ++j) {
				// Unsorted sets take their duplicates in a
				// scrambled order, kept as it was put.
				int v = sorted ? j : (j * 37) % n;
				ASSERT_EQ(t.put(key_of(i), dup_of(v), 0, txn),
				    0);
				m[key_of(i)].push_back(dup_of(v));
			}
			if (sorted)
				std::sort(m[key_of(i)].begin(),
				    m[key_of(i)].end());
		}
		DBC *c = t.cursor(txn);
		compacttest::thin_sets(c, m, keep, rng, true);
		ASSERT_EQ(c->close(c), 0);
		if (txn != nullptr) {
			ASSERT_EQ(txn->commit(txn, 0), 0);
		}
	}

	Pairs model() const
	{
		Pairs out;
		for (const auto &kv : m)
			for (const std::string &d : kv.second)
				out.emplace_back(kv.first, d);
		return out;
	}

	// Content, counts and the file's soundness.
	void check()
	{
		EXPECT_EQ(t.scan(), model());
		DBC *c = t.cursor();
		for (const auto &kv : m) {
			std::string got;
			ASSERT_EQ(btcore::cget(c, DB_SET, &got, &kv.first), 0);
			db_recno_t n = 0;
			ASSERT_EQ(c->count(c, &n, 0), 0);
			EXPECT_EQ(n, kv.second.size()) << kv.first;
		}
		ASSERT_EQ(c->close(c), 0);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		compacttest::verify_clean(t, e, "d.db");
	}
};

// Keys of the load test: each worker's keys lie between the others'.
std::string
load_key(int k, int w)
{
	return "k" + std::to_string(k) + ".w" + std::to_string(w);
}

// One transaction of worker w over its own keys: puts, deletes and reads
// of duplicates, mostly deletes in the first half, checked against (and
// applied to) the worker's model m.
int
load_txn(DB_ENV *dbenv, DB *dbp, int w, int t, int txns,
    std::set<std::pair<std::string, std::string>> &m, std::string *fault)
{
	std::mt19937 rng((uint32_t)(w * 7919 + t));
	DB_TXN *txn = nullptr;
	int ret = dbenv->txn_begin(dbenv, nullptr, &txn, 0);
	if (ret != 0)
		return ret;
	DBC *c = nullptr;
	if ((ret = dbp->cursor(dbp, txn, &c, 0)) != 0) {
		(void)txn->abort(txn);
		return ret;
	}
	for (int n = 1 + (int)(rng() % 6); ret == 0 && n > 0; --n) {
		std::string k = load_key((int)(rng() % 2), w);
		std::string d = dup_of((int)(rng() % 400));
		unsigned r = rng() % 10;
		DBT key = btcore::dbt(k), data = btcore::dbt(d);
		bool had = m.count({k, d}) != 0;
		if (r < 3 || r >= (t < txns / 2 ? 8u : 6u)) {
			ret = r < 3 ? c->get(c, &key, &data, DB_GET_BOTH) :
			    dbp->put(dbp, txn, &key, &data, DB_NODUPDATA);
			if (r >= 3 && ret == 0)
				m.insert({k, d});
			if (ret == 0 || ret == DB_NOTFOUND ||
			    ret == DB_KEYEXIST) {
				if ((ret == 0) != had && r < 3)
					*fault = "read of " + k + "/" + d;
				ret = 0;
			}
			continue;
		}
		if ((ret = c->get(c, &key, &data, DB_GET_BOTH)) == 0 &&
		    (ret = c->del(c, 0)) == 0)
			m.erase({k, d});
		if ((ret == 0) != had && (ret == 0 || ret == DB_NOTFOUND))
			*fault = "delete of " + k + "/" + d;
		if (ret == DB_NOTFOUND)
			ret = 0;
	}
	int t_ret = c->close(c);
	if (ret == 0)
		ret = t_ret;
	if (ret != 0) {
		(void)txn->abort(txn);
		return ret;
	}
	return txn->commit(txn, 0);
}

// Three threads put, delete and read duplicates of big sorted sets that
// share leaves, under transactions, while the main thread compacts over
// and over, shrinking the file every other time: every compaction
// succeeds, every read sees what its thread wrote, and the content ends
// equal to the model, the tree sound and the file verifying clean.
TEST(CompactDup, WritersBesideCompactionsOfDuplicateTrees)
{
	const int workers = 3, txns = 150;
	Captured cap;
	TempDir home;
	Env dbenv{&cap};
	ASSERT_EQ(dbenv->set_lk_detect(dbenv.get(), DB_LOCK_DEFAULT), 0);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    dbtest::OPEN_FLAGS | DB_THREAD, 0), 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "l.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	std::vector<std::set<std::pair<std::string, std::string>>> models(
	    workers);
	DB_TXN *txn = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv.get(), nullptr, &txn, 0), 0);
	for (int w = 0; w < workers; ++w)
		for (int k = 0; k < 2; ++k)
			for (int j = 0; j < 400; j += 2) {
				std::string ks = load_key(k, w), d = dup_of(j);
				DBT key = btcore::dbt(ks), data = btcore::dbt(d);
				ASSERT_EQ(dbp->put(dbp, txn, &key, &data, 0), 0);
				models[w].insert({ks, d});
			}
	ASSERT_EQ(txn->commit(txn, 0), 0);

	std::atomic<int> running(workers);
	std::vector<std::string> faults(workers);
	std::vector<int> errors(workers, 0);
	std::vector<std::thread> ts;
	for (int w = 0; w < workers; ++w)
		ts.emplace_back([&, w]() {
			for (int t = 0; t < txns && errors[w] == 0; ++t) {
				int ret;
				do {
					auto tm = models[w];
					ret = load_txn(dbenv.get(), dbp, w, t,
					    txns, tm, &faults[w]);
					if (ret == 0)
						models[w] = tm;
				} while (ret == DB_LOCK_DEADLOCK);
				errors[w] = ret;
			}
			--running;
		});
	int compactions = 0;
	uint32_t freed = 0;
	while (running.load() != 0 || compactions < 3) {
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		int ret = dbp->compact(dbp, nullptr, nullptr, nullptr, &c,
		    compactions % 2 ? DB_COMPACT_SHRINK : 0, nullptr);
		ASSERT_EQ(ret, 0) << "compaction " << compactions << " "
		    << cap.all_errors();
		++compactions;
		freed += c.pages_freed;
	}
	for (auto &t : ts)
		t.join();
	for (int w = 0; w < workers; ++w) {
		EXPECT_EQ(errors[w], 0) << "worker " << w;
		EXPECT_EQ(faults[w], "") << "worker " << w;
	}
	EXPECT_GT(freed, 0u) << compactions << " compactions";

	Pairs want;
	for (const auto &m : models)
		want.insert(want.end(), m.begin(), m.end());
	std::sort(want.begin(), want.end());
	Pairs got;
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	std::string kv;
	while (btcore::cget(c, DB_NEXT, &kv) == 0) {
		size_t eq = kv.find('=');
		got.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
	}
	ASSERT_EQ(c->close(c), 0);
	EXPECT_TRUE(got == want) << got.size() << " pairs, " << want.size()
	    << " in the model";
	EXPECT_EQ(btproof::tree_fault(dbp), "");
	ASSERT_EQ(dbp->sync(dbp, 0), 0);
	DB *v = nullptr;
	ASSERT_EQ(db_create(&v, dbenv.get(), 0), 0);
	EXPECT_EQ(v->verify(v, home.file("l.db").c_str(), nullptr, nullptr, 0),
	    0) << cap.all_errors();
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

// Many big duplicate sets, sorted and unsorted, thinned to a share of
// their duplicates: compaction merges the leaves of each duplicate tree
// (the duplicate pages are about as few as their bytes need), frees the
// pages it emptied, and when shrinking cuts them off the file; every pair
// is kept and every set counts what it holds.
TEST(CompactDup, BigDuplicateSetsCompactAndShrink)
{
	struct Case {
		const char *name;
		bool sorted;
		double keep;
		uint32_t flags;
	} cases[] = {
		{"sorted", true, 0.4, 0},
		{"sorted, shrink", true, 0.4, DB_COMPACT_SHRINK},
		{"sorted, most kept, shrink", true, 0.7, DB_COMPACT_SHRINK},
		{"unsorted", false, 0.4, 0},
		{"unsorted, shrink", false, 0.3, DB_COMPACT_SHRINK},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		DupFixture f(k.sorted);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(24, 300, k.keep, (uint32_t)(k.keep * 100) + k.sorted);
		BT_STATISTICS before = compacttest::stat_of(f.t.dbp);
		ASSERT_GT(before.st_dup_pages, 100u);
		uint32_t fp_before = compacttest::file_pages(f.t, f.e, "d.db");

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, nullptr, nullptr, nullptr,
		    &c, k.flags, nullptr), 0) << f.e.cap.all_errors();
		f.check();
		BT_STATISTICS after = compacttest::stat_of(f.t.dbp);
		EXPECT_GT(c.pages_freed, 0u);
		// Bytes in duplicate leaves over the usable bytes of a page,
		// give or take a page per tree and its internal pages.
		uint64_t used = (uint64_t)before.st_dup_pages * (512 - 26) -
		    before.st_dup_free_bytes;
		EXPECT_LE(after.st_dup_pages, used / (512 - 26) * 1.15 + 18 * 3)
		    << "from " << before.st_dup_pages;
		EXPECT_EQ(before.st_dup_pages + before.st_leaf_pages +
		    before.st_internal_pages - after.st_dup_pages -
		    after.st_leaf_pages - after.st_internal_pages,
		    c.pages_freed);
		uint32_t fp_after = compacttest::file_pages(f.t, f.e, "d.db");
		if (k.flags & DB_COMPACT_SHRINK) {
			EXPECT_GT(c.pages_truncated, 0u);
			EXPECT_EQ(fp_before - fp_after, c.pages_truncated);
			EXPECT_LE(compacttest::stat_of(f.t.dbp).st_free_pages, 4u);
		} else
			EXPECT_LE(fp_after, fp_before);

		// A second compaction finds nothing more to merge.
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, nullptr, nullptr, nullptr,
		    &c, k.flags, nullptr), 0);
		EXPECT_LE(c.pages_freed, 2u);
		f.check();
	}
}

// A shrinking compaction of duplicate trees under the caller's
// transaction, aborted: the trees are the ones they were; committed, the
// same compaction sticks.
TEST(CompactDup, AbortGivesTheTreesBack)
{
	for (bool sorted : {true, false}) {
		SCOPED_TRACE(sorted);
		DupFixture f(sorted, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(12, 300, 0.35, 7);
		BT_STATISTICS before = compacttest::stat_of(f.t.dbp);

		DB_TXN *txn = f.e.begin();
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    DB_COMPACT_SHRINK, nullptr), 0) << f.e.cap.all_errors();
		EXPECT_GT(c.pages_freed, 0u);
		ASSERT_EQ(txn->abort(txn), 0);
		f.check();
		BT_STATISTICS after = compacttest::stat_of(f.t.dbp);
		EXPECT_EQ(after.st_dup_pages, before.st_dup_pages);
		EXPECT_EQ(after.st_leaf_pages, before.st_leaf_pages);

		txn = f.e.begin();
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    DB_COMPACT_SHRINK, nullptr), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
		f.check();
		EXPECT_LT(compacttest::stat_of(f.t.dbp).st_dup_pages, before.st_dup_pages);
	}
}

// Small duplicate sets on the leaves, thinned, compacted under the
// caller's transaction and aborted: leaves merge pair by pair, a key that
// pairs share moving with its first pair and staying for the next, and
// the abort puts each such key slot back on its own page.
TEST(CompactDup, AbortGivesOnPageSetsBack)
{
	for (bool sorted : {true, false}) {
		SCOPED_TRACE(sorted);
		DupFixture f(sorted, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(240, 3, 0.4, 11);
		// Keys whose every duplicate went are gone.
		for (auto it = f.m.begin(); it != f.m.end();)
			it = it->second.empty() ? f.m.erase(it) : std::next(it);
		BT_STATISTICS before = compacttest::stat_of(f.t.dbp);
		ASSERT_EQ(before.st_dup_pages, 0u);

		DB_TXN *txn = f.e.begin();
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    0, nullptr), 0) << f.e.cap.all_errors();
		EXPECT_GT(c.pages_examined, 0u);
		ASSERT_EQ(txn->abort(txn), 0);
		f.check();
		EXPECT_EQ(compacttest::stat_of(f.t.dbp).st_leaf_pages,
		    before.st_leaf_pages);
	}
}

// Cursors of the compacting transaction on duplicates deep in sets whose
// leaves merge: each one reads the duplicate it stood on afterwards and
// steps to its neighbours in the set.
TEST(CompactDup, CursorsStayOnTheirDuplicates)
{
	for (bool sorted : {true, false}) {
		SCOPED_TRACE(sorted);
		DupFixture f(sorted, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(8, 300, 0.3, 11);
		DB_TXN *txn = f.e.begin();
		struct At {
			DBC *c;
			std::string key;
			size_t i;
		};
		std::vector<At> at;
		for (const auto &kv : f.m) {
			if (kv.second.size() < 10)
				continue;
			for (size_t i : {kv.second.size() / 2,
			    kv.second.size() * 7 / 8}) {
				DBC *c = f.t.cursor(txn);
				std::string got;
				ASSERT_EQ(btcore::cget(c, DB_GET_BOTH, &got,
				    &kv.first, &kv.second[i]), 0);
				at.push_back({c, kv.first, i});
			}
		}
		ASSERT_GT(at.size(), 4u);
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    DB_COMPACT_SHRINK, nullptr), 0) << f.e.cap.all_errors();
		EXPECT_GT(c.pages_freed, 0u);
		for (At &a : at) {
			const std::vector<std::string> &v = f.m[a.key];
			std::string got;
			ASSERT_EQ(btcore::cget(a.c, DB_CURRENT, &got), 0);
			EXPECT_EQ(got, a.key + "=" + v[a.i]);
			ASSERT_EQ(btcore::cget(a.c, DB_NEXT_DUP, &got), 0);
			EXPECT_EQ(got, a.key + "=" + v[a.i + 1]);
			ASSERT_EQ(btcore::cget(a.c, DB_PREV_DUP, &got), 0);
			ASSERT_EQ(btcore::cget(a.c, DB_PREV_DUP, &got), 0);
			EXPECT_EQ(got, a.key + "=" + v[a.i - 1]);
			ASSERT_EQ(a.c->close(a.c), 0);
		}
		ASSERT_EQ(txn->commit(txn, 0), 0);
		f.check();
	}
}

// Recno trees (renumbering, so that deletes thin the leaves; and fixed
// numbers, whose deleted records stay as empty slots) and a B-tree that
// keeps record numbers: after compaction (and after an aborted one)
// every record is found at its number with its data, the counts match,
// and the file verifies (the verifier checks each internal page's counts
// against its subtree).
TEST(CompactDup, RecordNumberTreesKeepEveryRecordAtItsNumber)
{
	struct Case {
		const char *name;
		DBTYPE type;
		uint32_t dbflags;
		uint32_t flags;
	} cases[] = {
		{"recno, renumber", DB_RECNO, DB_RENUMBER, 0},
		{"recno, renumber, shrink", DB_RECNO, DB_RENUMBER,
		    DB_COMPACT_SHRINK},
		{"recno, fixed numbers, shrink", DB_RECNO, 0,
		    DB_COMPACT_SHRINK},
		{"btree, record numbers, shrink", DB_BTREE, DB_RECNUM,
		    DB_COMPACT_SHRINK},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		PageEnv e;
		Tree t(e, "r.db", k.type, [&k](DB *dbp) {
			ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
			if (k.dbflags != 0) {
				ASSERT_EQ(dbp->set_flags(dbp, k.dbflags), 0);
			}
		}, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		std::mt19937 rng(5);
		DB_TXN *txn = e.begin();
		// The records, in number order ("" for an empty slot).
		std::vector<std::string> m;
		auto rkey = [](db_recno_t *r) {
			DBT key;
			memset(&key, 0, sizeof(key));
			key.data = r;
			key.size = sizeof(*r);
			return key;
		};
		for (int i = 0; i < 3000; ++i) {
			std::string d = "rec" + std::to_string(i) +
			    std::string(rng() % 30, 'r');
			if (k.type == DB_BTREE) {
				ASSERT_EQ(t.put(key_of(i), d, 0, txn), 0);
				m.push_back(d);
				continue;
			}
			db_recno_t r = 0;
			DBT key = rkey(&r), data = btcore::dbt(d);
			ASSERT_EQ(t.dbp->put(t.dbp, txn, &key, &data,
			    DB_APPEND), 0) << e.cap.all_errors();
			m.push_back(d);
		}
		// Delete about 60% of the records from the end down, so
		// that the numbers of the ones to go stay known.
		for (size_t i = m.size(); i-- > 0;) {
			if (rng() % 10 < 4)
				continue;
			std::string ks = key_of((int)i);
			db_recno_t r = (db_recno_t)i + 1;
			DBT key = k.type == DB_BTREE ? btcore::dbt(ks) : rkey(&r);
			ASSERT_EQ(t.dbp->del(t.dbp, txn, &key, 0), 0);
			if (k.type == DB_BTREE) {
				m.erase(m.begin() + (long)i);
				continue;
			}
			if (k.dbflags == DB_RENUMBER)
				m.erase(m.begin() + (long)i);
			else
				m[i].clear();
		}
		ASSERT_EQ(txn->commit(txn, 0), 0);
		// Every record at its number, the counts right.
		auto check = [&](const BT_STATISTICS &st) {
			size_t live = 0;
			for (size_t i = 0; i < m.size(); ++i) {
				db_recno_t r = (db_recno_t)i + 1;
				DBT key = rkey(&r), data;
				memset(&data, 0, sizeof(data));
				int ret = t.dbp->get(t.dbp, nullptr, &key, &data,
				    k.type == DB_BTREE ? DB_SET_RECNO : 0);
				if (m[i].empty()) {
					EXPECT_EQ(ret, DB_KEYEMPTY) << r;
					continue;
				}
				++live;
				ASSERT_EQ(ret, 0) << r;
				EXPECT_EQ(btcore::str(data), m[i]) << r;
			}
			EXPECT_EQ(st.st_key_count, live);
			db_recno_t past = (db_recno_t)m.size() + 1;
			DBT key = rkey(&past), data;
			memset(&data, 0, sizeof(data));
			EXPECT_EQ(t.dbp->get(t.dbp, nullptr, &key, &data,
			    k.type == DB_BTREE ? DB_SET_RECNO : 0), DB_NOTFOUND);
			compacttest::verify_clean(t, e, "r.db");
		};
		BT_STATISTICS before = compacttest::stat_of(t.dbp);
		uint32_t fp_before = compacttest::file_pages(t, e, "r.db");

		// Aborted, a shrinking compaction leaves the tree as it was.
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		txn = e.begin();
		ASSERT_EQ(t.dbp->compact(t.dbp, txn, nullptr, nullptr, &c,
		    DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
		ASSERT_EQ(txn->abort(txn), 0);
		check(before);
		EXPECT_EQ(compacttest::stat_of(t.dbp).st_leaf_pages, before.st_leaf_pages);

		memset(&c, 0, sizeof(c));
		DBT end;
		memset(&end, 0, sizeof(end));
		end.flags = DB_DBT_MALLOC;
		ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, nullptr, &c,
		    k.flags, &end), 0) << e.cap.all_errors();
		if (k.type == DB_RECNO) {
			// The end names the first record of the last leaf.
			db_recno_t last = 0;
			ASSERT_EQ(end.size, sizeof(last));
			memcpy(&last, end.data, sizeof(last));
			EXPECT_GE(last, 1u);
			EXPECT_LE(last, m.size());
		}
		free(end.data);
		BT_STATISTICS after = compacttest::stat_of(t.dbp);
		if (k.dbflags != 0) {
			EXPECT_GT(c.pages_freed, 0u);
			EXPECT_LT(after.st_leaf_pages, before.st_leaf_pages);
		}
		EXPECT_EQ(after.st_key_count, before.st_key_count);
		if (k.flags & DB_COMPACT_SHRINK) {
			EXPECT_EQ(fp_before - compacttest::file_pages(t, e, "r.db"),
			    c.pages_truncated);
			EXPECT_LE(after.st_free_pages, 4u) << c.pages_freed
			    << " freed, " << c.pages_truncated << " truncated";
		}
		check(after);
	}
}

// A recno compaction bounded by a stop record number: with the first
// record as the stop nothing merges; with a record a third of the way in
// only the leaves up to it do, fewer than the whole tree's; every record
// stays at its number.
TEST(CompactDup, RecnoStopRecordBoundsTheMerging)
{
	uint32_t freed[3];
	const db_recno_t stops[3] = {1, 400, 0};
	for (int run = 0; run < 3; ++run) {
		SCOPED_TRACE(stops[run]);
		PageEnv e;
		Tree t(e, "s.db", DB_RECNO, [](DB *dbp) {
			ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
			ASSERT_EQ(dbp->set_flags(dbp, DB_RENUMBER), 0);
		});
		ASSERT_EQ(t.open_ret, 0);
		std::vector<std::string> m;
		for (int i = 0; i < 3000; ++i) {
			db_recno_t r = 0;
			std::string d = "rec" + std::to_string(i);
			DBT key = {}, data = btcore::dbt(d);
			key.data = &r;
			key.size = sizeof(r);
			ASSERT_EQ(t.dbp->put(t.dbp, nullptr, &key, &data,
			    DB_APPEND), 0);
			m.push_back(d);
		}
		for (size_t i = m.size(); i-- > 0;)
			if (i % 3 != 0) {
				db_recno_t r = (db_recno_t)i + 1;
				DBT key = {};
				key.data = &r;
				key.size = sizeof(r);
				ASSERT_EQ(t.dbp->del(t.dbp, nullptr, &key, 0), 0);
				m.erase(m.begin() + (long)i);
			}
		db_recno_t stop_r = stops[run];
		DBT stop = {};
		stop.data = &stop_r;
		stop.size = stop_r == 0 ? 0 : sizeof(stop_r);
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, &stop, &c, 0,
		    nullptr), 0) << e.cap.all_errors();
		freed[run] = c.pages_freed;
		for (size_t i = 0; i < m.size(); i += 7) {
			db_recno_t r = (db_recno_t)i + 1;
			DBT key = {}, data = {};
			key.data = &r;
			key.size = sizeof(r);
			ASSERT_EQ(t.dbp->get(t.dbp, nullptr, &key, &data, 0), 0);
			EXPECT_EQ(btcore::str(data), m[i]);
		}
		compacttest::verify_clean(t, e, "s.db");
	}
	EXPECT_EQ(freed[0], 0u);
	EXPECT_GT(freed[1], 0u);
	EXPECT_LT(freed[1], freed[2]);
}

// Neighbouring leaves of the duplicate trees under different parents
// where the left one could take the right one's first duplicate.
int
thin_dup_boundaries(Tree &t)
{
	int n = 0;
	for (db_pgno_t root : compacttest::dup_roots(t))
		for (const auto &l :
		    compacttest::thin_neighbours(t, false, root))
			if (l.first > 2)
				n += l.second;
	return n;
}

// Sorted sets in duplicate trees of three and four levels, and unsorted
// ones of three, thinned at random: the last leaf under a parent takes
// the leading duplicates of the first leaf under the next one (or the
// parents merge first), so that no leaf is left beside one under another
// parent whose first duplicate it could take (unsorted: few are left).
// An aborted compaction gives the trees back as they were.
TEST(CompactDup, LeavesOfDuplicateTreesMergeAcrossTheirParents)
{
	struct {
		int dups;
		double keep;
		uint32_t levels;
		bool sorted;
	} cases[] = {{3000, 0.4, 3, true}, {20000, 0.5, 4, true},
	    {3000, 0.4, 3, false}};
	for (const auto &tc : cases) {
		SCOPED_TRACE(std::to_string(tc.dups) +
		    (tc.sorted ? " sorted" : " unsorted"));
		DupFixture f(tc.sorted, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(3, tc.dups, tc.keep, 5);
		uint32_t deepest = 0;
		for (db_pgno_t root : compacttest::dup_roots(f.t)) {
			PAGE *h = f.t.page(root);
			deepest = std::max(deepest, (uint32_t)h->level);
			f.t.unpin(h);
		}
		ASSERT_EQ(deepest, tc.levels);
		int before = thin_dup_boundaries(f.t);
		ASSERT_GT(before, 3);
		BT_STATISTICS st = compacttest::stat_of(f.t.dbp);

		DB_TXN *txn = f.e.begin();
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c,
		    0, nullptr), 0) << f.e.cap.all_errors();
		EXPECT_GT(c.pages_freed, 0u);
		ASSERT_EQ(txn->abort(txn), 0);
		f.check();
		EXPECT_EQ(thin_dup_boundaries(f.t), before);
		EXPECT_EQ(compacttest::stat_of(f.t.dbp).st_dup_pages,
		    st.st_dup_pages);

		memset(&c, 0, sizeof(c));
		ASSERT_EQ(f.t.dbp->compact(f.t.dbp, nullptr, nullptr, nullptr,
		    &c, 0, nullptr), 0) << f.e.cap.all_errors();
		f.check();
		if (tc.sorted) {
			EXPECT_EQ(thin_dup_boundaries(f.t), 0);
		} else {
			EXPECT_LT(thin_dup_boundaries(f.t) * 4, before);
		}
		EXPECT_LT(compacttest::stat_of(f.t.dbp).st_dup_pages,
		    st.st_dup_pages);
	}
}

// Pages of the duplicate trees at each level above the parents of
// their leaves.
std::map<uint32_t, int>
dup_upper_pages(Tree &t)
{
	std::map<uint32_t, int> n;
	for (db_pgno_t root : compacttest::dup_roots(t)) {
		std::vector<std::vector<db_pgno_t>> leaves;
		std::vector<db_pgno_t> path;
		compacttest::paths_of(t, root, path, leaves);
		std::set<db_pgno_t> seen;
		for (const auto &l : leaves)
			for (size_t i = 1; i + 1 < l.size(); ++i)
				if (seen.insert(l[i]).second)
					++n[(uint32_t)(l.size() - i)];
	}
	return n;
}

// Four-level sorted duplicate trees thinned hard: when leaves under
// different parents merge, the pages above those parents merge too, so
// that most of the pages of the third level go (the trees lose a level);
// an aborted compaction gives the trees back.
TEST(CompactDup, UpperPagesOfDuplicateTreesMerge)
{
	DupFixture f(true, DB_CREATE | DB_AUTO_COMMIT);
	ASSERT_EQ(f.t.open_ret, 0);
	f.fill(3, 20000, 0.08, 11);
	std::map<uint32_t, int> before = dup_upper_pages(f.t);
	ASSERT_GT(before[3], 2);
	BT_STATISTICS st = compacttest::stat_of(f.t.dbp);

	DB_TXN *txn = f.e.begin();
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(f.t.dbp->compact(f.t.dbp, txn, nullptr, nullptr, &c, 0,
	    nullptr), 0) << f.e.cap.all_errors();
	EXPECT_GT(c.pages_freed, 0u);
	ASSERT_EQ(txn->abort(txn), 0);
	f.check();
	EXPECT_EQ(dup_upper_pages(f.t), before);
	EXPECT_EQ(compacttest::stat_of(f.t.dbp).st_dup_pages,
	    st.st_dup_pages);

	memset(&c, 0, sizeof(c));
	ASSERT_EQ(f.t.dbp->compact(f.t.dbp, nullptr, nullptr, nullptr, &c, 0,
	    nullptr), 0) << f.e.cap.all_errors();
	f.check();
	std::map<uint32_t, int> after = dup_upper_pages(f.t);
	EXPECT_LT(after[3], before[3] / 2);
	EXPECT_LT(compacttest::stat_of(f.t.dbp).st_dup_pages,
	    st.st_dup_pages);
}

} // namespace
