// DB->compact of trees whose keys live on overflow pages (longer than a
// quarter of a 512-byte page): the big keys of internal pages and the
// chains of leaf items move to lower free pages with DB_COMPACT_SHRINK,
// so the file shrinks to about what it holds; a chain two items share is
// copied for one of them rather than moved from under the other; every
// pair stays, DB->verify (which counts each chain's references) finds
// nothing, and an aborted compaction gives the content back.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"

#include <random>
#include <sys/stat.h>

namespace {

using btcore::PageEnv;
using compacttest::file_size;
using compacttest::small_pages;
using btcore::Tree;
using compacttest::Pairs;

// Key i: 150 to 450 bytes, so that every key is stored on overflow pages
// and the separators above them are big keys too.
std::string
big_key(int i)
{
	char head[16];
	snprintf(head, sizeof(head), "K%05d", i);
	return std::string(head) + std::string(150 + (i * 37) % 300,
	    (char)('a' + i % 26));
}

std::string
data_of(int i)
{
	return i % 5 == 0 ? std::string(600, (char)('A' + i % 26)) :
	    "d" + std::to_string(i);
}

// The overflow pages referred to from internal pages and their count.
struct OvflShape {
	uint32_t internal_keys = 0;
	uint32_t internal_pages = 0;
};

void
ovfl_walk(Tree &t, db_pgno_t pgno, OvflShape &s)
{
	PAGE *h = t.page(pgno);
	ASSERT_NE(h, nullptr);
	if (TYPE(h) != P_IBTREE) {
		t.unpin(h);
		return;
	}
	++s.internal_pages;
	std::vector<db_pgno_t> kids;
	for (uint32_t i = 0; i < NUM_ENT(h); ++i) {
		BINTERNAL *bi = GET_BINTERNAL(t.dbp, h, i);
		if (B_TYPE(bi->type) == B_OVFLREF)
			++s.internal_keys;
		kids.push_back(bi->pgno);
	}
	t.unpin(h);
	for (db_pgno_t k : kids)
		ovfl_walk(t, k, s);
}

OvflShape
ovfl_shape(Tree &t)
{
	OvflShape s;
	ovfl_walk(t, t.bt()->bt_root, s);
	return s;
}

// Close the handle and verify the file.
void
close_and_verify(PageEnv &e, Tree &t, const char *name)
{
	ASSERT_EQ(t.close(), 0);
	compacttest::verify_file(e, name);
}

// A tree of n big keys of which about half, chosen at random, are left.
Pairs
thinned(Tree &t, int n, uint32_t seed)
{
	Pairs model;
	for (int i = 0; i < n; ++i)
		EXPECT_EQ(t.put(big_key(i), data_of(i)), 0);
	std::mt19937 rng(seed);
	for (int i = 0; i < n; ++i) {
		if (rng() % 2 == 0)
			model.emplace_back(big_key(i), data_of(i));
		else
			EXPECT_EQ(t.del(big_key(i)), 0);
	}
	std::sort(model.begin(), model.end());
	return model;
}

// Shrinking compactions at several fill targets, with and without the
// caller's transaction: the file is cut by pages_truncated, few free
// pages stay inside it, and everything reads back.
TEST(CompactOvfl, BigKeysHalfDeletedShrink)
{
	struct Case {
		uint32_t fill;
		bool txn;
	} cases[] = {{0, false}, {60, false}, {95, false}, {0, true}};
	for (const Case &k : cases) {
		SCOPED_TRACE("fill " + std::to_string(k.fill) +
		    (k.txn ? " txn" : ""));
		PageEnv e;
		Tree t(e, "o.db", DB_BTREE, small_pages,
		    DB_CREATE | (k.txn ? DB_AUTO_COMMIT : 0));
		ASSERT_EQ(t.open_ret, 0);
		Pairs model = thinned(t, 900, k.fill + 3);
		OvflShape before = ovfl_shape(t);
		ASSERT_GT(before.internal_keys, 10u);
		ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
		off_t size0 = file_size(e, "o.db");

		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		c.fill_percent = k.fill;
		DB_TXN *txn = k.txn ? e.begin() : nullptr;
		ASSERT_EQ(t.dbp->compact(t.dbp, txn, nullptr, nullptr, &c,
		    DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
		if (txn != nullptr) {
			ASSERT_EQ(txn->commit(txn, 0), 0);
		}
		EXPECT_GT(c.pages_truncated, 0u);
		ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
		EXPECT_EQ(size0 - file_size(e, "o.db"),
		    (off_t)c.pages_truncated * 512);
		// What is left free inside the file: the internal pages'
		// chains no longer hold the tail.
		std::vector<db_pgno_t> fl = btproof::free_list(t.dbp);
		ASSERT_FALSE(fl.empty());
		EXPECT_LE(fl.size() - 1, 8u) << "last page " << fl.back();
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		EXPECT_EQ(t.scan(), model);
		for (const auto &p : model) {
			std::string d;
			ASSERT_EQ(t.get(p.first, &d), 0);
			ASSERT_EQ(d, p.second);
		}
		ASSERT_NO_FATAL_FAILURE(close_and_verify(e, t, "o.db"));
	}
}

// Without shrinking, after two thinnings: leaves and their parents
// merge, big keys moving with their entries, and verify finds each chain
// referred to as often as its count says.
TEST(CompactOvfl, ParentMergesKeepOneReferencePerChain)
{
	for (uint32_t seed : {1u, 2u, 3u}) {
		SCOPED_TRACE(seed);
		PageEnv e;
		Tree t(e, "p.db", DB_BTREE, small_pages);
		ASSERT_EQ(t.open_ret, 0);
		Pairs model = thinned(t, 2500, seed);
		std::mt19937 rng(seed);
		Pairs kept;
		for (const auto &p : model)
			if (rng() % 3 == 0)
				kept.push_back(p);
			else
				ASSERT_EQ(t.del(p.first), 0);
		for (uint32_t fill : {0u, 80u}) {
			DB_COMPACT c;
			memset(&c, 0, sizeof(c));
			c.fill_percent = fill;
			ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr,
			    nullptr, &c, 0, nullptr), 0) << e.cap.all_errors();
			EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		}
		EXPECT_EQ(t.scan(), kept);
		ASSERT_NO_FATAL_FAILURE(close_and_verify(e, t, "p.db"));
	}
}

// A shrinking compaction under the caller's transaction that the caller
// aborts: the content and the chains' references are as they were.
TEST(CompactOvfl, AbortRestoresBigKeys)
{
	PageEnv e;
	Tree t(e, "o.db", DB_BTREE, small_pages, DB_CREATE | DB_AUTO_COMMIT);
	ASSERT_EQ(t.open_ret, 0);
	Pairs model = thinned(t, 700, 11);
	DB_TXN *txn = e.begin();
	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(t.dbp->compact(t.dbp, txn, nullptr, nullptr, &c,
	    DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
	EXPECT_GT(c.pages_truncated, 0u);
	ASSERT_EQ(txn->abort(txn), 0);
	EXPECT_EQ(btproof::tree_fault(t.dbp), "");
	EXPECT_EQ(t.scan(), model);
	ASSERT_NO_FATAL_FAILURE(close_and_verify(e, t, "o.db"));
}

// The leaf and slot of the data item of key k.
void
data_slot(Tree &t, const std::string &k, db_pgno_t *pgnop, uint32_t *indxp)
{
	DBC *c = t.cursor();
	DBT key = btcore::dbt(k), d;
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c->get(c, &key, &d, DB_SET), 0);
	*pgnop = BT_CURSOR_OF(c)->pgno;
	*indxp = BT_CURSOR_OF(c)->indx + 1U;
	EXPECT_EQ(c->close(c), 0);
}

// The first page of the chain of key k's data; with set, make it that.
db_pgno_t
chain_of(Tree &t, const std::string &k, db_pgno_t set = PGNO_INVALID)
{
	db_pgno_t pgno = PGNO_INVALID;
	uint32_t indx = 0;
	data_slot(t, k, &pgno, &indx);
	PAGE *h = nullptr;
	EXPECT_EQ(__memp_page_get(t.dbp->cache_file, &pgno, nullptr, nullptr,
	    set != PGNO_INVALID ? DB_MPOOL_DIRTY : 0, &h), 0);
	EXPECT_EQ(B_TYPE(GET_BLEAF(t.dbp, h, indx)->type), B_OVFLREF);
	BOVFLREF *bo = GET_BOVFLREF(t.dbp, h, indx);
	db_pgno_t was = bo->pgno;
	if (set != PGNO_INVALID)
		bo->pgno = set;
	t.unpin(h);
	return was;
}

uint32_t
ovfl_refs(Tree &t, db_pgno_t pgno)
{
	PAGE *h = t.page(pgno);
	uint32_t n = TYPE(h) == P_OVERFLOW ? OV_REF(h) : 0;
	t.unpin(h);
	return n;
}

// Two data items made to share one chain (reference count 2) at the end
// of the file, below them the free pages of deleted keys: the shrink
// copies the chain for one item and moves the other's, both read their
// value, and verify counts one reference on each chain.
TEST(CompactOvfl, SharedChainIsCopiedNotMoved)
{
	PageEnv e;
	Tree t(e, "s.db", DB_BTREE, small_pages);
	ASSERT_EQ(t.open_ret, 0);
	for (int i = 0; i < 400; ++i)
		ASSERT_EQ(t.put("f" + std::to_string(1000 + i),
		    std::string(40, 'f')), 0);
	const std::string big(1500, 'S');
	ASSERT_EQ(t.put("z1", big), 0);
	ASSERT_EQ(t.put("z2", big), 0);
	for (int i = 0; i < 400; ++i)
		if (i % 10 != 0) {
			ASSERT_EQ(t.del("f" + std::to_string(1000 + i)), 0);
		}

	// z2 takes z1's chain.
	db_pgno_t shared = chain_of(t, "z1");
	db_pgno_t orphan = chain_of(t, "z2", shared);
	ASSERT_NE(shared, orphan);
	PAGE *h = nullptr;
	db_pgno_t pg;
	{
		DBC *c = t.cursor();
		ASSERT_EQ(__db_ovfl_delete(c, orphan), 0);
		EXPECT_EQ(c->close(c), 0);
	}
	pg = shared;
	ASSERT_EQ(__memp_page_get(t.dbp->cache_file, &pg, nullptr, nullptr,
	    DB_MPOOL_DIRTY, &h), 0);
	OV_REF(h) = 2;
	t.unpin(h);
	ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);

	DB_COMPACT c;
	memset(&c, 0, sizeof(c));
	ASSERT_EQ(t.dbp->compact(t.dbp, nullptr, nullptr, nullptr, &c,
	    DB_COMPACT_SHRINK, nullptr), 0) << e.cap.all_errors();
	EXPECT_GT(c.pages_truncated, 0u);

	// Each item has a chain of its own now, below the old shared one.
	std::string d1, d2;
	ASSERT_EQ(t.get("z1", &d1), 0);
	ASSERT_EQ(t.get("z2", &d2), 0);
	EXPECT_EQ(d1, big);
	EXPECT_EQ(d2, big);
	db_pgno_t a = chain_of(t, "z1"), b = chain_of(t, "z2");
	EXPECT_NE(a, b);
	EXPECT_LT(a, shared);
	EXPECT_LT(b, shared);
	EXPECT_EQ(ovfl_refs(t, a), 1u);
	EXPECT_EQ(ovfl_refs(t, b), 1u);
	EXPECT_EQ(btproof::tree_fault(t.dbp), "");
	ASSERT_NO_FATAL_FAILURE(close_and_verify(e, t, "s.db"));
}

} // namespace
