// DB->compact on deep trees: an off-page duplicate tree of five levels
// thinned and compacted (its content, counts and shape checked), a
// shrinking compaction whose merges of internal pages move both pages
// below the truncation point in the transaction that merged them, a
// merge of internal pages kept from moving a subtree while another user
// holds an internal page inside it, and an unsorted duplicate tree whose
// leaf fills across a full parent.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"
#include "../support/log_records.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using btcore::PageEnv;
using btcore::Tree;
using compacttest::Pairs;

// The pages of each level of the tree under root, the leaves first.
std::vector<uint32_t>
level_pages(Tree &t, db_pgno_t root)
{
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	compacttest::paths_of(t, root, path, leaves);
	std::vector<std::set<db_pgno_t>> seen;
	for (const auto &l : leaves) {
		if (seen.size() < l.size())
			seen.resize(l.size());
		for (size_t i = 0; i < l.size(); ++i)
			seen[l.size() - 1 - i].insert(l[i]);
	}
	std::vector<uint32_t> out;
	for (const auto &s : seen)
		out.push_back((uint32_t)s.size());
	return out;
}

std::string
text_of(const std::vector<uint32_t> &v)
{
	std::string s;
	for (uint32_t n : v)
		s += (s.empty() ? "" : "/") + std::to_string(n);
	return s;
}

// Duplicate j of a deep set: long, so that few fit a page and the
// separators above them are long too, but on the page (not big items).
std::string
deep_dup(int j)
{
	return compacttest::dup_of(j, 85, 15);
}

// A sorted set of 60,000 long duplicates makes an off-page tree of five
// levels, thinned (in runs of 40 duplicates: kept whole, dropped whole,
// or a third kept, so that whole subtrees thin out), beside a key of two
// duplicates: a shrinking compaction, aborted, gives every page back;
// committed, the tree loses pages at every level and at least one level,
// the content and counts stay, the tree and the file are sound and the
// file is smaller.  (Unsorted sets' internal pages hold about 48 entries
// each: five levels would take millions of duplicates.)
void
five_level_duplicate_trees_compact()
{
	{
		const bool sorted = true;
		PageEnv e;
		Tree t(e, "d.db", DB_BTREE, [sorted](DB *dbp) {
			ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
			ASSERT_EQ(dbp->set_flags(dbp,
			    sorted ? DB_DUPSORT : DB_DUP), 0);
		}, DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		const int n = 60000;
		std::map<std::string, std::vector<std::string>> m;
		DB_TXN *txn = e.begin();
		for (const char *k : {"a", "b"})
			for (int j = 0; j < (*k == 'a' ? n : 2); ++j) {
				int v = sorted ? j : (j * 37) % n;
				ASSERT_EQ(t.put(k, deep_dup(v), 0, txn), 0);
				m[k].push_back(deep_dup(v));
			}
		std::mt19937 rng(41);
		DBC *c = t.cursor(txn);
		for (auto &kv : m) {
			if (sorted)
				std::sort(kv.second.begin(), kv.second.end());
			std::vector<std::string> left;
			for (size_t i = 0; i < kv.second.size(); ++i) {
				// Runs of 40: kept whole, dropped whole, or
				// thinned.
				unsigned run = (unsigned)(i / 40) % 3;
				if (run == 0 || (run == 2 && rng() % 3 == 0)) {
					left.push_back(kv.second[i]);
					continue;
				}
				std::string got;
				ASSERT_EQ(btcore::cget(c, DB_GET_BOTH, &got,
				    &kv.first, &kv.second[i]), 0);
				ASSERT_EQ(c->del(c, 0), 0);
			}
			kv.second = left;
		}
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
		Pairs model;
		for (const auto &kv : m)
			for (const std::string &d : kv.second)
				model.emplace_back(kv.first, d);

		std::vector<db_pgno_t> roots = compacttest::dup_roots(t);
		ASSERT_EQ(roots.size(), 1u);
		std::vector<std::vector<uint32_t>> before;
		for (db_pgno_t r : roots) {
			before.push_back(level_pages(t, r));
			ASSERT_GE(before.back().size(), 5u) <<
			    text_of(before.back());
		}
		uint32_t pages = compacttest::file_pages(t, e, "d.db");

		txn = e.begin();
		DB_COMPACT cd;
		memset(&cd, 0, sizeof(cd));
		ASSERT_EQ(t.dbp->compact(t.dbp, txn, nullptr, nullptr, &cd,
		    DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
		EXPECT_GT(cd.pages_freed, 0u);
		ASSERT_EQ(txn->abort(txn), 0);
		for (size_t i = 0; i < roots.size(); ++i)
			EXPECT_EQ(text_of(level_pages(t, roots[i])),
			    text_of(before[i]));
		EXPECT_EQ(t.scan(), model);

		memset(&cd, 0, sizeof(cd));
		ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, nullptr,
		    &cd, DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
		EXPECT_EQ(t.scan(), model);
		roots = compacttest::dup_roots(t);
		ASSERT_EQ(roots.size(), 1u);
		for (size_t i = 0; i < roots.size(); ++i) {
			std::vector<uint32_t> after = level_pages(t, roots[i]);
			SCOPED_TRACE(text_of(before[i]) + " -> " +
			    text_of(after));
			EXPECT_LT(after.size(), before[i].size());
			for (size_t l = 0; l < after.size(); ++l)
				EXPECT_LT(after[l], before[i][l]) << l + 1;
		}
		c = t.cursor();
		for (const auto &kv : m) {
			std::string got;
			ASSERT_EQ(btcore::cget(c, DB_SET, &got, &kv.first), 0);
			db_recno_t cnt = 0;
			ASSERT_EQ(c->count(c, &cnt, 0), 0);
			EXPECT_EQ(cnt, kv.second.size()) << kv.first;
		}
		ASSERT_EQ(c->close(c), 0);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		EXPECT_LT(compacttest::file_pages(t, e, "d.db"), pages);
		EXPECT_GT(cd.pages_truncated, 0u);
		compacttest::verify_clean(t, e, "d.db");
	}
}

TEST(CompactDeep, FiveLevelDuplicateTreesCompact)
{
	five_level_duplicate_trees_compact();
}

// The internal pages of the tree under root (the root included).
std::set<db_pgno_t>
internal_pages(Tree &t, db_pgno_t root)
{
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	compacttest::paths_of(t, root, path, leaves);
	std::set<db_pgno_t> out;
	for (const auto &l : leaves)
		out.insert(l.begin(), l.end() - 1);
	return out;
}

// A tree of three levels or more whose first keys were deleted (their leaves, the
// file's first pages, on the free list, so that the internal pages lie
// above the truncation point) and whose other keys were thinned to one in
// twelve: a shrinking compaction merges internal pages, and in the
// transaction that moved entries between two of them it also copied them
// to lower free pages; the content stays and the file shrinks.
void
merged_internal_pages_move_below_the_truncation_point()
{
	PageEnv e;
	Tree t(e, "a.db", DB_BTREE, compacttest::small_pages,
	    DB_CREATE | DB_AUTO_COMMIT);
	ASSERT_EQ(t.open_ret, 0);
	const int n = 6000, gone = 1500;
	DB_TXN *txn = e.begin();
	for (int i = 0; i < n; ++i)
		ASSERT_EQ(t.put(compacttest::key_of(i), std::string(20, 'v'), 0,
		    txn), 0);
	ASSERT_EQ(txn->commit(txn, 0), 0);
	Pairs model;
	txn = e.begin();
	for (int i = 0; i < n; ++i) {
		if (i >= gone && i % 12 == 0) {
			model.emplace_back(compacttest::key_of(i),
			    std::string(20, 'v'));
			continue;
		}
		std::string k = compacttest::key_of(i);
		DBT key = btcore::dbt(k);
		ASSERT_EQ(t.dbp->del(t.dbp, txn, &key, 0), 0);
	}
	ASSERT_EQ(txn->commit(txn, 0), 0);
	PAGE *root = t.page(t.bt()->bt_root);
	ASSERT_GE(root->level, 3);
	t.unpin(root);
	std::set<db_pgno_t> internal = internal_pages(t, t.bt()->bt_root);
	uint32_t pages = compacttest::file_pages(t, e, "a.db");
	size_t from = kvtest::log_records(e.dbenv.get()).size();

	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, nullptr, &c,
	    DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
	EXPECT_EQ(t.scan(), model);
	EXPECT_EQ(btproof::tree_fault(t.dbp), "");

	// Per transaction: the internal pages items went to or left, and
	// the pages copied elsewhere.
	std::vector<kvtest::LogRec> recs = kvtest::log_records(e.dbenv.get());
	std::map<uint32_t, std::set<db_pgno_t>> changed, copied;
	for (size_t i = from; i < recs.size(); ++i) {
		const kvtest::LogRec &r = recs[i];
		if (r.type() == DB___db_addrem) {
			db_pgno_t pgno = r.read(__db_addrem_read)->pgno;
			if (internal.count(pgno) != 0)
				changed[r.txnid()].insert(pgno);
		} else if (r.type() == DB___bam_merge) {
			auto m = r.read(__bam_merge_read);
			if (m->pg_copy != 0)
				copied[r.txnid()].insert(m->npgno);
		}
	}
	int moved_at_once = 0;
	for (const auto &tc : changed)
		for (db_pgno_t p : tc.second)
			moved_at_once += (int)copied[tc.first].count(p);
	EXPECT_GE(moved_at_once, 2);
	EXPECT_GT(c.pages_truncated, 0u);
	EXPECT_LT(compacttest::file_pages(t, e, "a.db"), pages);
	compacttest::verify_clean(t, e, "a.db");
}

TEST(CompactDeep, MergedInternalPagesMoveBelowTheTruncationPointAtOnce)
{
	merged_internal_pages_move_below_the_truncation_point();
}

// Compactions in environments one after another on one thread, each
// closed before the next opens: the buffer allocator's place in a new
// cache owes nothing to an old one, whose region the new one may be
// mapped over.  (The old place once left the last compaction without a
// buffer.)
TEST(CompactDeep, ACompactionAfterOtherEnvironmentsFindsItsBuffers)
{
	five_level_duplicate_trees_compact();
	merged_internal_pages_move_below_the_truncation_point();
	five_level_duplicate_trees_compact();
}

// Keys whose separators stay long (the tail tells them apart), so that a
// few hundred make a tree of four levels on 512-byte pages.
std::string
long_key(int i)
{
	char buf[16];
	snprintf(buf, sizeof(buf), "%06d", i);
	return std::string(90, 'p') + buf;
}

// The parent of page pgno in the tree, PGNO_INVALID for none.
db_pgno_t
parent_of(Tree &t, db_pgno_t pgno)
{
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	compacttest::paths_of(t, t.bt()->bt_root, path, leaves);
	for (const auto &l : leaves)
		for (size_t i = 1; i < l.size(); ++i)
			if (l[i] == pgno)
				return l[i - 1];
	return PGNO_INVALID;
}

// A tree of four levels whose root's first child P keeps one child, A:
// the last leaf under A takes the first leaf under the root's next child
// Q across their common ancestor, the root, after P takes Q's entries.
// Another locker holds a write lock on C, the second child of Q, an
// internal page inside a subtree that would move (as a writer splitting
// below it does): the read lock the merge tries on C while it locks the
// leaves under it is refused, and nothing moves while the lock is held.  Under the caller's
// transaction the sixth refusal is a deadlock; in transactions of its own
// compaction waits for the lock, and merges once it goes.  A stop key at
// the second leaf under Q's first child keeps the walk off the pages
// under C (the compaction runs in a thread: a wait there is bounded).
TEST(CompactDeep, AHeldPageInsideAMovingSubtreeStopsTheMerge)
{
	for (bool in_txn : {true, false}) {
		SCOPED_TRACE(in_txn ? "caller's transaction" : "auto-commit");
		PageEnv e;
		Tree t(e, "a.db", DB_BTREE, compacttest::small_pages,
		    DB_CREATE | DB_AUTO_COMMIT);
		ASSERT_EQ(t.open_ret, 0);
		DB_TXN *txn = e.begin();
		for (int i = 0; i < 250; ++i)
			ASSERT_EQ(t.put(long_key(i), "0123456789", 0, txn), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
		std::vector<std::vector<db_pgno_t>> leaves;
		std::vector<db_pgno_t> path;
		compacttest::paths_of(t, t.bt()->bt_root, path, leaves);
		ASSERT_EQ(leaves[0].size(), 4u);
		// The keys under P's children but its last go.
		db_pgno_t p = leaves[0][1], a = PGNO_INVALID;
		for (const auto &l : leaves)
			if (l[1] == p)
				a = l[2];
		std::vector<std::string> drop;
		for (const auto &l : leaves) {
			if (l[1] != p || l[2] == a)
				continue;
			PAGE *h = t.page(l[3]);
			for (uint32_t i = 0; i < NUM_ENT(h); i += 2) {
				BLEAF *bl = GET_BLEAF(t.dbp, h, i);
				drop.emplace_back((const char *)bl->data,
				    bl->len);
			}
			t.unpin(h);
		}
		txn = e.begin();
		for (const std::string &k : drop) {
			DBT key = btcore::dbt(k);
			ASSERT_EQ(t.dbp->del(t.dbp, txn, &key, 0), 0);
		}
		ASSERT_EQ(txn->commit(txn, 0), 0);
		Pairs model = t.scan();
		leaves.clear();
		compacttest::paths_of(t, t.bt()->bt_root, path, leaves);
		ASSERT_EQ(leaves[0].size(), 4u);
		ASSERT_EQ(leaves[0][1], p);
		// Q, its first child B and its second C.
		size_t at = 0;
		while (at < leaves.size() && leaves[at][1] == p)
			++at;
		ASSERT_LT(at + 1, leaves.size());
		ASSERT_EQ(leaves[at - 1][2], a);
		db_pgno_t q = leaves[at][1], b = leaves[at][2];
		ASSERT_EQ(leaves[at + 1][2], b);
		std::string stop_key = compacttest::first_key(t, leaves[at + 1][3]);
		db_pgno_t cpg = PGNO_INVALID;
		for (size_t i = at; i < leaves.size() && leaves[i][1] == q; ++i)
			if (leaves[i][2] != b) {
				cpg = leaves[i][2];
				break;
			}
		ASSERT_NE(cpg, PGNO_INVALID);
		BT_STATISTICS before = compacttest::stat_of(t.dbp);

		compacttest::HeldPage lock(e, t, cpg, DB_LOCK_WRITE);
		ASSERT_TRUE(lock.held);
		uint64_t refused = compacttest::nowaits(e);
		DBT stop = btcore::dbt(stop_key);
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		DB_TXN *ctxn = in_txn ? e.begin() : nullptr;
		std::atomic<bool> done{false};
		int ret = -1;
		std::thread compactor([&]() {
			ret = t.dbp->compact(t.dbp, ctxn, nullptr, &stop, &c,
			    0, nullptr);
			done = true;
		});
		// Bounded: 20 seconds at most, then the lock goes.
		for (int i = 0; i < 2000 && !done &&
		    (in_txn || compacttest::nowaits(e) == refused); ++i)
			usleep(10000);
		if (!in_txn) {
			usleep(100000);
			EXPECT_FALSE(done) << "merged under a held page";
			EXPECT_EQ(parent_of(t, cpg), q);
		}
		lock.release();
		compactor.join();
		if (in_txn) {
			EXPECT_EQ(ret, DB_LOCK_DEADLOCK) << e.cap.all_errors();
			ASSERT_EQ(ctxn->abort(ctxn), 0);
			EXPECT_EQ(compacttest::stat_of(t.dbp).st_internal_pages,
			    before.st_internal_pages);
			EXPECT_EQ(parent_of(t, cpg), q);
			memset(&c, 0, sizeof(c));
			ret = t.dbp->compact(t.dbp, nullptr, nullptr, &stop, &c,
			    0, nullptr);
		}
		EXPECT_EQ(ret, 0) << e.cap.all_errors();
		// C went to A's parent with Q's other entries.
		EXPECT_EQ(parent_of(t, cpg), parent_of(t, a));
		EXPECT_EQ(t.scan(), model);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		t.close();
		compacttest::verify_file(e, "a.db");
	}
}

// An unsorted set put in order, its off-page tree of three levels: the
// leaves and the first parent of leaves, A, full (records put at the
// front split its first leaf until A has no room).  The last leaf under
// A, X, keeps one record and the first under the next parent, B, two.
// A has no room for B's entries, so the parents cannot merge: only X,
// filling across the boundary from B's first leaf, gains records.
TEST(CompactDeep, UnsortedLeafFillsAcrossAFullParent)
{
	PageEnv e;
	Tree t(e, "u.db", DB_BTREE, [](DB *dbp) {
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		ASSERT_EQ(dbp->set_flags(dbp, DB_DUP), 0);
	}, DB_CREATE | DB_AUTO_COMMIT);
	ASSERT_EQ(t.open_ret, 0);
	std::vector<std::string> m;
	DB_TXN *txn = e.begin();
	for (int j = 0; j < 3000; ++j) {
		m.push_back(compacttest::dup_of(j, 14, 9));
		ASSERT_EQ(t.put("k", m.back(), 0, txn), 0);
	}
	ASSERT_EQ(txn->commit(txn, 0), 0);
	std::vector<db_pgno_t> roots = compacttest::dup_roots(t);
	ASSERT_EQ(roots.size(), 1u);
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	compacttest::paths_of(t, roots[0], path, leaves);
	ASSERT_EQ(leaves[0].size(), 3u);
	db_pgno_t a = leaves[0][1];
	// Records put before the first split its leaf until A is full.
	const std::string k = "k";
	for (int j = 0; j < 400; ++j) {
		PAGE *ap = t.page(a);
		uint32_t left = (uint32_t)P_FREESPACE(t.dbp, ap);
		t.unpin(ap);
		if (left < RINTERNAL_SIZE + 2U)
			break;
		txn = e.begin();
		DBC *pc = t.cursor(txn);
		std::string got;
		ASSERT_EQ(btcore::cget(pc, DB_SET, &got, &k), 0);
		m.insert(m.begin(), "front" + std::to_string(j) +
		    std::string(20, 'f'));
		ASSERT_EQ(btcore::cput(pc, k, m.front(), DB_BEFORE), 0);
		ASSERT_EQ(pc->close(pc), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
	}
	leaves.clear();
	compacttest::paths_of(t, roots[0], path, leaves);
	ASSERT_EQ(leaves[0][1], a);
	size_t at = 0, before = 0;
	while (at < leaves.size() && leaves[at][1] == a)
		++at;
	ASSERT_LT(at, leaves.size());
	db_pgno_t x = leaves[at - 1][2];
	std::vector<uint32_t> n;
	for (size_t i = 0; i <= at; ++i) {
		PAGE *h = t.page(leaves[i][2]);
		n.push_back(NUM_ENT(h));
		t.unpin(h);
	}
	for (size_t i = 0; i + 1 < at; ++i)
		before += n[i];
	PAGE *h = t.page(a);
	ASSERT_LT((uint32_t)P_FREESPACE(t.dbp, h), RINTERNAL_SIZE + 2U);
	t.unpin(h);
	ASSERT_GT(n[at - 1], 3u);
	ASSERT_GT(n[at], 3u);

	// X keeps its first record, Y its last two.
	txn = e.begin();
	DBC *c = t.cursor(txn);
	std::string got;
	ASSERT_EQ(btcore::cget(c, DB_SET, &got, &k), 0);
	for (size_t i = 0; i < before + 1; ++i)
		ASSERT_EQ(btcore::cget(c, DB_NEXT_DUP, &got), 0);
	const size_t gone = 0;
	for (uint32_t i = 0; i < n[at - 1] - 1 + n[at] - 2; ++i) {
		ASSERT_EQ(got, k + "=" + m[before + 1 + gone]);
		ASSERT_EQ(c->del(c, 0), 0);
		m.erase(m.begin() + (long)(before + 1 + gone));
		if (i + 1 < n[at - 1] - 1 + n[at] - 2) {
			ASSERT_EQ(btcore::cget(c, DB_NEXT_DUP, &got), 0);
		}
	}
	ASSERT_EQ(c->close(c), 0);
	ASSERT_EQ(txn->commit(txn, 0), 0);
	h = t.page(x);
	ASSERT_EQ(NUM_ENT(h), 1u);
	t.unpin(h);

	// Half full is full enough: only X and Y want filling.
	DB_COMPACT cd;
	memset(&cd, 0, sizeof(cd));
	cd.fill_percent = 50;
	ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, nullptr, &cd, 0,
	    nullptr), 0) << e.cap.all_errors();
	h = t.page(x);
	EXPECT_GT(NUM_ENT(h), 1u);
	t.unpin(h);
	Pairs model;
	for (const std::string &d : m)
		model.emplace_back("k", d);
	EXPECT_EQ(t.scan(), model);
	c = t.cursor();
	ASSERT_EQ(btcore::cget(c, DB_SET, &got, &k), 0);
	db_recno_t cnt = 0;
	ASSERT_EQ(c->count(c, &cnt, 0), 0);
	EXPECT_EQ(cnt, m.size());
	ASSERT_EQ(c->close(c), 0);
	EXPECT_EQ(btproof::tree_fault(t.dbp), "");
	compacttest::verify_clean(t, e, "u.db");
}

} // namespace
