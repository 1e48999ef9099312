// What the compaction tests share: key names, 512-byte pages, the size of
// a file in the environment's home, and a check of a file through a
// handle of its own.
#ifndef KV_TESTS_BTREE_COMPACT_UTIL_H
#define KV_TESTS_BTREE_COMPACT_UTIL_H

#include <gtest/gtest.h>

#include "bt_core_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace compacttest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Key i, in the order of i.
inline std::string
key_of(int i)
{
	return kvtest::key_of(i, 6, "key");
}

inline void
small_pages(DB *dbp)
{
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
}

inline off_t
file_size(btcore::PageEnv &e, const char *name)
{
	struct stat sb;
	EXPECT_EQ(stat(e.home.file(name).c_str(), &sb), 0);
	return sb.st_size;
}

// DB->verify of the file name (its handle's pages flushed or closed
// first by the caller).
inline void
verify_file(btcore::PageEnv &e, const char *name)
{
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	EXPECT_EQ(dbp->verify(dbp, e.home.file(name).c_str(), nullptr,
	    nullptr, 0), 0) << e.cap.all_errors();
}

// Duplicate j, in the order of j: its number, then base + j % spread
// bytes of one letter, so that sets fill pages at several sizes.
inline std::string
dup_of(int j, int base, int spread)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "dup%05d", j);
	return std::string(buf) + std::string(base + j % spread, 'a' + j % 26);
}

// The B-tree statistics of dbp, zeroed when they cannot be read.
inline BT_STATISTICS
stat_of(DB *dbp)
{
	BT_STATISTICS *sp = nullptr, s;
	EXPECT_EQ(dbp->stat(dbp, nullptr, &sp, 0), 0);
	memset(&s, 0, sizeof(s));
	if (sp != nullptr) {
		s = *sp;
		free(sp);
	}
	return s;
}

// The pages of file name once t's handle has written its pages back.
inline uint32_t
file_pages(btcore::Tree &t, btcore::PageEnv &e, const char *name)
{
	EXPECT_EQ(t.dbp->sync(t.dbp, 0), 0);
	return (uint32_t)(file_size(e, name) / 512);
}

// The file verifies clean through a handle of its own, once t's handle
// has written its pages back.
inline void
verify_clean(btcore::Tree &t, btcore::PageEnv &e, const char *name)
{
	ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
	verify_file(e, name);
}

// Deletes through cursor c each duplicate of the model's sets that a draw
// of rng falls at or above keep for, the model keeping the rest in their
// order; sets of one pair are passed over (no draw) when skip_single.
inline void
thin_sets(DBC *c, std::map<std::string, std::vector<std::string>> &m,
    double keep, std::mt19937 &rng, bool skip_single)
{
	std::uniform_real_distribution<double> u(0, 1);

	for (auto &kv : m) {
		if (skip_single && kv.second.size() == 1)
			continue;
		std::vector<std::string> left;
		for (const std::string &d : kv.second) {
			if (u(rng) < keep) {
				left.push_back(d);
				continue;
			}
			std::string got;
			ASSERT_EQ(btcore::cget(c, DB_GET_BOTH, &got,
			    &kv.first, &d), 0);
			ASSERT_EQ(c->del(c, 0), 0);
		}
		kv.second = left;
	}
}

// Each leaf under pgno of dbp's file with the pages above it, from pgno
// down.
inline void
paths_of(DB *dbp, db_pgno_t pgno, std::vector<db_pgno_t> &path,
    std::vector<std::vector<db_pgno_t>> &out)
{
	PAGE *h = nullptr;
	db_pgno_t at = pgno;
	ASSERT_EQ(__memp_page_get(dbp->cache_file, &at, nullptr, nullptr, 0,
	    &h), 0) << pgno;
	std::vector<db_pgno_t> kids;
	for (uint32_t i = 0; i < NUM_ENT(h); ++i)
		if (TYPE(h) == P_IBTREE)
			kids.push_back(GET_BINTERNAL(dbp, h, i)->pgno);
		else if (TYPE(h) == P_RECNO_INTERNAL)
			kids.push_back(GET_RINTERNAL(dbp, h, i)->pgno);
	EXPECT_EQ(__memp_fput(dbp->cache_file, nullptr, h,
	    DB_PRIORITY_UNCHANGED), 0);
	path.push_back(pgno);
	if (kids.empty())
		out.push_back(path);
	for (db_pgno_t k : kids)
		paths_of(dbp, k, path, out);
	path.pop_back();
}

inline void
paths_of(btcore::Tree &t, db_pgno_t pgno, std::vector<db_pgno_t> &path,
    std::vector<std::vector<db_pgno_t>> &out)
{
	paths_of(t.dbp, pgno, path, out);
}

// Every record of a recno tree read back by its number, in order, and
// DB_NOTFOUND one past the last.
inline void
expect_by_number(DB *dbp, const std::vector<std::string> &model)
{
	for (db_recno_t r = 1; r <= model.size() + 1; ++r) {
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.data = &r;
		key.size = sizeof(r);
		int ret = dbp->get(dbp, nullptr, &key, &data, 0);
		if (r > model.size()) {
			EXPECT_EQ(ret, DB_NOTFOUND);
			break;
		}
		ASSERT_EQ(ret, 0) << r;
		ASSERT_EQ(btcore::str(data), model[r - 1]) << r;
	}
}

// The roots of the duplicate trees of the main leaves, left to right.
inline std::vector<db_pgno_t>
dup_roots(btcore::Tree &t)
{
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	paths_of(t, t.bt()->bt_root, path, leaves);
	std::vector<db_pgno_t> out;
	for (const auto &l : leaves) {
		PAGE *h = t.page(l.back());
		for (uint32_t i = 1; i < NUM_ENT(h); i += 2)
			if (B_TYPE(GET_BLEAF(t.dbp, h, i)->type) == B_DUPREF)
				out.push_back(GET_BOVFLREF(t.dbp, h, i)->pgno);
		t.unpin(h);
	}
	return out;
}

// The first key of leaf pgno.
inline std::string
first_key(btcore::Tree &t, db_pgno_t pgno)
{
	PAGE *h = t.page(pgno);
	BLEAF *bl = GET_BLEAF(t.dbp, h, 0);
	std::string k((const char *)bl->data, bl->len);
	t.unpin(h);
	return k;
}

// Neighbouring leaves under root (the tree's own when PGNO_INVALID; a
// duplicate tree's names one) where the left one could take the right
// one's first pair (first duplicate), by the level of their lowest
// common ancestor (2: the same parent); only those where the right one
// holds that pair alone when alone is set.
inline std::map<uint32_t, int>
thin_neighbours(btcore::Tree &t, bool alone, db_pgno_t root = PGNO_INVALID)
{
	std::vector<std::vector<db_pgno_t>> leaves;
	std::vector<db_pgno_t> path;
	paths_of(t, root == PGNO_INVALID ? t.bt()->bt_root : root, path,
	    leaves);
	std::map<uint32_t, int> out;
	for (size_t i = 0; i + 1 < leaves.size(); ++i) {
		const auto &a = leaves[i], &b = leaves[i + 1];
		size_t common = 0;
		while (common < a.size() && a[common] == b[common])
			++common;
		PAGE *l = t.page(a.back());
		PAGE *r = t.page(b.back());
		uint32_t k = 0, d = 0, step = TYPE(r) == P_LBTREE ? 2 : 1;
		EXPECT_EQ(__bam_item_size(t.dbp, r, 0, &k), 0);
		if (step == 2) {
			EXPECT_EQ(__bam_item_size(t.dbp, r, 1, &d), 0);
		}
		if ((!alone || NUM_ENT(r) == step) &&
		    (uint32_t)P_FREESPACE(t.dbp, l) >= k + d + 2 * step)
			++out[(uint32_t)(a.size() - common + 1)];
		t.unpin(l);
		t.unpin(r);
	}
	return out;
}

// Refused lock conflicts in the lock manager so far.
inline uint64_t
nowaits(btcore::PageEnv &e)
{
	DB_LOCK_STAT *sp = nullptr;
	EXPECT_EQ(e.dbenv->lock_stat(e.dbenv.get(), &sp, 0), 0);
	uint64_t n = sp == nullptr ? 0 : sp->conflict_nowaits;
	free(sp);
	return n;
}

// A lock of mode on page pgno of t's file, held by a locker of its own
// (as another user's cursor would hold it) until release.
struct HeldPage {
	btcore::PageEnv &e;
	uint32_t locker = 0;
	DB_LOCK lock;
	bool held = false;

	HeldPage(btcore::PageEnv &pe, btcore::Tree &t, db_pgno_t pgno,
	    db_lockmode_t mode) : e(pe)
	{
		EXPECT_EQ(e.dbenv->lock_id(e.dbenv.get(), &locker), 0);
		DB_MPOOLFILE *mpf = t.dbp->get_mpf(t.dbp);
		held = btcore::page_lock_get(e.dbenv.get(), locker,
		    mpf->fileid, pgno, 0, mode, &lock) == 0;
		EXPECT_TRUE(held);
	}
	void release()
	{
		if (held) {
			EXPECT_EQ(e.dbenv->lock_put(e.dbenv.get(), &lock), 0);
		}
		held = false;
	}
	~HeldPage()
	{
		release();
		EXPECT_EQ(e.dbenv->lock_id_free(e.dbenv.get(), locker), 0);
	}
};

} // namespace compacttest

#endif
