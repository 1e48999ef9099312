// The verifier's state: page-info records shared by their holders and
// written back by the last release, child lists that count a child named
// twice, page sets counting visits and walked in byte order, salvage marks;
// the stores spill through a small cache; and a file of four times the
// verifier's cache verifies and salvages in memory bounded by that cache.
#include <gtest/gtest.h>

#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/cursor/db_cursor.h"
#include "verify/db_vrfy.h"
#include "../support/storage_support.h"
#include "verify_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vrfytest;

namespace {

// A state in an environment of its own with a cache of cache_bytes.
struct StateFixture {
	DB_ENV *dbenv = nullptr;
	VRFY_STATE *vdp = nullptr;

	explicit StateFixture(uint32_t cache_bytes = 0) {
		EXPECT_EQ(db_env_create(&dbenv, 0), 0);
		if (cache_bytes != 0) {
			EXPECT_EQ(dbenv->set_cachesize(dbenv, 0, cache_bytes,
			    1), 0);
		}
		EXPECT_EQ(dbenv->open(dbenv, NULL,
		    DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0), 0);
		EXPECT_EQ(__db_vrfy_state_create(dbenv->env, NULL, 1024, &vdp),
		    0);
	}
	~StateFixture() {
		if (vdp != nullptr) {
			EXPECT_EQ(__db_vrfy_state_destroy(dbenv->env, vdp), 0);
		}
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
};

// Page numbers in the order a walk over their host bytes visits them.
std::vector<db_pgno_t>
byte_order(std::vector<db_pgno_t> v)
{
	std::sort(v.begin(), v.end(), [](db_pgno_t a, db_pgno_t b) {
		return memcmp(&a, &b, sizeof(a)) < 0;
	});
	return v;
}

TEST(VrfyState, PageInfoIsSharedAndWrittenBackByTheLastRelease)
{
	StateFixture f;
	VRFY_STATE *vdp = f.vdp;
	ENV *env = f.dbenv->env;
	VRFY_PAGEINFO *a, *b, *c;

	// A page not met yet starts zeroed, under its own number.
	ASSERT_EQ(__db_vrfy_pageinfo_get(vdp, 9, &a), 0);
	EXPECT_EQ(a->pgno, 9u);
	EXPECT_EQ(a->type, 0);
	EXPECT_EQ(a->flags, 0u);
	a->type = P_LBTREE;
	a->entries = 7;

	// A second holder shares the copy and sees the first one's change.
	ASSERT_EQ(__db_vrfy_pageinfo_get(vdp, 9, &b), 0);
	EXPECT_EQ(a, b);
	EXPECT_EQ(b->entries, 7);
	b->flags |= PI_DUPS_SEEN;
	EXPECT_EQ(__db_vrfy_pageinfo_put(env, vdp, b), 0);
	EXPECT_EQ(vdp->activepips, a) << "one holder left";
	EXPECT_EQ(__db_vrfy_pageinfo_put(env, vdp, a), 0);
	EXPECT_EQ(vdp->activepips, nullptr);

	// Read back from the store.
	ASSERT_EQ(__db_vrfy_pageinfo_get(vdp, 9, &c), 0);
	EXPECT_EQ(c->pgno, 9u);
	EXPECT_EQ(c->type, P_LBTREE);
	EXPECT_EQ(c->entries, 7);
	EXPECT_EQ(c->flags, (uint32_t)PI_DUPS_SEEN);
	EXPECT_EQ(__db_vrfy_pageinfo_put(env, vdp, c), 0);

	// The holder type gives its reference back at the end of its scope.
	{
		VRFY_PIREF r;
		ASSERT_EQ(r.get(vdp, 10), 0);
		r->rec_cnt = 42;
		ASSERT_EQ(r.get(vdp, 11), 0) << "drops page 10 first";
		r->rec_cnt = 43;
	}
	EXPECT_EQ(vdp->activepips, nullptr);
	VRFY_PAGEINFO copy;
	ASSERT_EQ(__db_vrfy_pageinfo_copy(vdp, 10, &copy), 0);
	EXPECT_EQ(copy.rec_cnt, 42u);
	ASSERT_EQ(__db_vrfy_pageinfo_copy(vdp, 11, &copy), 0);
	EXPECT_EQ(copy.rec_cnt, 43u);

	// Records still held when the state goes are written and freed
	// (a leak would show under the address sanitizer).
	ASSERT_EQ(__db_vrfy_pageinfo_get(vdp, 12, &a), 0);
	ASSERT_EQ(__db_vrfy_pageinfo_get(vdp, 12, &b), 0);
	ASSERT_EQ(__db_vrfy_pageinfo_get(vdp, 13, &c), 0);
	EXPECT_EQ(__db_vrfy_state_destroy(env, vdp), 0);
	f.vdp = nullptr;
}

TEST(VrfyState, ChildListsKeepOrderAndCountARepeatedChild)
{
	StateFixture f;
	VRFY_STATE *vdp = f.vdp;
	const struct {
		db_pgno_t pgno;
		uint32_t type;
		uint32_t tlen;
	} adds[] = {
	    {10, CHILD_OVERFLOW, 100},
	    {11, CHILD_DUPLICATE, 0},
	    {10, CHILD_DUPLICATE, 0},	// Same page, other kind: counted.
	    {12, CHILD_RECNO, 0},
	    {10, CHILD_OVERFLOW, 100},
	};
	for (const auto &a : adds) {
		VRFY_CHILDINFO ci;
		memset(&ci, 0, sizeof(ci));
		ci.pgno = a.pgno;
		ci.type = a.type;
		ci.tlen = a.tlen;
		ci.refcnt = 99;		// The store owns the count.
		ASSERT_EQ(__db_vrfy_child_add(vdp, 3, &ci), 0);
	}
	VRFY_CHILDINFO other;
	memset(&other, 0, sizeof(other));
	other.pgno = 10;
	other.type = CHILD_OVERFLOW;
	ASSERT_EQ(__db_vrfy_child_add(vdp, 4, &other), 0);

	DBC *dbc;
	VRFY_CHILDINFO *cip;
	ASSERT_EQ(__db_vrfy_child_cursor_open(vdp, &dbc), 0);
	std::vector<std::vector<uint32_t>> seen;
	int ret;
	for (ret = __db_vrfy_child_first(dbc, 3, &cip); ret == 0;
	    ret = __db_vrfy_child_next(dbc, &cip))
		seen.push_back({cip->pgno, cip->type, cip->tlen, cip->refcnt});
	EXPECT_EQ(ret, DB_NOTFOUND);
	std::vector<std::vector<uint32_t>> want = {
	    {10, CHILD_OVERFLOW, 100, 3}, {11, CHILD_DUPLICATE, 0, 1},
	    {12, CHILD_RECNO, 0, 1}};
	EXPECT_EQ(seen, want);
	ASSERT_EQ(__db_vrfy_child_first(dbc, 4, &cip), 0);
	EXPECT_EQ(cip->refcnt, 1u) << "another parent's list is its own";
	EXPECT_EQ(__db_vrfy_child_next(dbc, &cip), DB_NOTFOUND);
	EXPECT_EQ(__db_vrfy_child_first(dbc, 5, &cip), DB_NOTFOUND);
	EXPECT_EQ(__db_vrfy_child_cursor_close(dbc), 0);

	std::vector<VRFY_CHILDINFO> kids;
	ASSERT_EQ(__db_vrfy_children(vdp, 3, kids), 0);
	ASSERT_EQ(kids.size(), 3u);
	EXPECT_EQ(kids[2].pgno, 12u);
}

TEST(VrfyState, PageSetsCountVisitsAndIterateInByteOrder)
{
	StateFixture f;
	VRFY_STATE *vdp = f.vdp;
	DB *pgset;
	ASSERT_EQ(__db_vrfy_pgset_create(f.dbenv->env, NULL, 512, &pgset), 0);
	const std::vector<db_pgno_t> pages = {2, 256, 1, 256, 65536, 256};
	for (db_pgno_t p : pages)
		ASSERT_EQ(__db_vrfy_pgset_addref(pgset, NULL, p), 0);
	const struct {
		db_pgno_t pgno;
		int count;
	} counts[] = {{1, 1}, {2, 1}, {256, 3}, {65536, 1}, {3, 0}, {0, 0}};
	for (const auto &c : counts) {
		int n = -1;
		EXPECT_EQ(__db_vrfy_pgset_count(pgset, NULL, c.pgno, &n), 0);
		EXPECT_EQ(n, c.count) << c.pgno;
	}
	int first = -1;
	ASSERT_EQ(__db_vrfy_pgset_visit(pgset, NULL, 7, &first), 0);
	EXPECT_EQ(first, 1);
	ASSERT_EQ(__db_vrfy_pgset_visit(pgset, NULL, 7, &first), 0);
	EXPECT_EQ(first, 0);

	DBC *dbc;
	ASSERT_EQ(__db_cursor_open(pgset, NULL, NULL, &dbc, 0), 0);
	std::vector<db_pgno_t> walked;
	db_pgno_t p;
	int ret;
	while ((ret = __db_vrfy_pgset_iterate(dbc, &p)) == 0)
		walked.push_back(p);
	EXPECT_EQ(ret, DB_NOTFOUND);
	EXPECT_EQ(__dbc_release(dbc), 0);
	// On a little-endian host: 256, 65536, 1, 2, 7.
	EXPECT_EQ(walked, byte_order({1, 2, 7, 256, 65536}));
	EXPECT_EQ(__db_vrfy_pgset_close(f.dbenv->env, pgset), 0);

	// The state's own page set.
	int n;
	ASSERT_EQ(__db_vrfy_pgset_addref_main(vdp, 5), 0);
	ASSERT_EQ(__db_vrfy_pgset_count_main(vdp, 5, &n), 0);
	EXPECT_EQ(n, 1);
}

TEST(VrfyState, SalvageMarksFirstMarkWinsAndPendingWalks)
{
	StateFixture f;
	VRFY_STATE *vdp = f.vdp;

	EXPECT_EQ(__db_salvage_already_written(vdp, 5), 0);
	EXPECT_EQ(__db_salvage_mark_written(vdp, 5), 0);
	EXPECT_EQ(__db_salvage_already_written(vdp, 5), DB_KEYEXIST);
	EXPECT_EQ(__db_salvage_mark_written(vdp, 5), DB_VERIFY_BAD)
	    << "a page reached a second time";
	// A pending mark on a page written out leaves it written.
	EXPECT_EQ(__db_salvage_mark_pending(vdp, 5, SALVAGE_MARK_OVERFLOW), 0);
	EXPECT_EQ(__db_salvage_already_written(vdp, 5), DB_KEYEXIST);

	const struct {
		db_pgno_t pgno;
		uint32_t mark;
	} pending[] = {
	    {20, SALVAGE_MARK_DUP_LEAF},
	    {20, SALVAGE_MARK_OVERFLOW},	// The first mark stays.
	    {30, SALVAGE_MARK_OVERFLOW},
	    {256, SALVAGE_MARK_BTREE_INTERNAL},
	    {31, SALVAGE_MARK_RECNO_LEAF},
	    {32, SALVAGE_MARK_OVERFLOW},
	};
	for (const auto &m : pending)
		ASSERT_EQ(__db_salvage_mark_pending(vdp, m.pgno, m.mark), 0);
	EXPECT_EQ(__db_salvage_already_written(vdp, 20), 0)
	    << "pending is not written";
	// Page 31 is written out through its parent before the walk.
	EXPECT_EQ(__db_salvage_mark_written(vdp, 31), 0);

	auto walk = [&](int skip_overflow) {
		std::vector<std::pair<db_pgno_t, uint32_t>> got;
		DBC *dbc = NULL;
		db_pgno_t p;
		uint32_t mark;
		int ret;
		while ((ret = __db_salvage_next_pending(vdp, &dbc, &p, &mark,
		    skip_overflow)) == 0)
			got.push_back({p, mark});
		EXPECT_EQ(ret, DB_NOTFOUND);
		if (dbc != NULL) {
			EXPECT_EQ(__dbc_release(dbc), 0);
		}
		return got;
	};
	std::vector<db_pgno_t> order = byte_order({20, 256});
	std::vector<std::pair<db_pgno_t, uint32_t>> want;
	for (db_pgno_t p : order)
		want.push_back({p, p == 20 ? (uint32_t)SALVAGE_MARK_DUP_LEAF :
		    (uint32_t)SALVAGE_MARK_BTREE_INTERNAL});
	EXPECT_EQ(walk(1), want) << "overflow marks stay for the second walk";
	order = byte_order({30, 32});
	want.clear();
	for (db_pgno_t p : order)
		want.push_back({p, (uint32_t)SALVAGE_MARK_OVERFLOW});
	EXPECT_EQ(walk(0), want);
	EXPECT_TRUE(walk(0).empty()) << "a pending page is returned once";
	// Written pages keep their mark through the walks.
	EXPECT_EQ(__db_salvage_already_written(vdp, 5), DB_KEYEXIST);
	EXPECT_EQ(__db_salvage_already_written(vdp, 31), DB_KEYEXIST);
	EXPECT_EQ(__db_salvage_marks_close(vdp), 0);
	EXPECT_EQ(__db_salvage_marks_close(vdp), 0) << "closing twice is no-op";
}

// More records than the cache holds: the stores write pages out and read
// them back, the cache keeps its size, and every record comes back whole.
TEST(VrfyState, StoresSpillThroughASmallCache)
{
	const uint32_t cache = 256 * 1024;
	StateFixture f(cache);
	VRFY_STATE *vdp = f.vdp;
	const db_pgno_t npages = 30000;	// ~3 MB of records.
	for (db_pgno_t p = 1; p <= npages; ++p) {
		VRFY_PIREF r;
		ASSERT_EQ(r.get(vdp, p), 0);
		r->type = P_LBTREE;
		r->entries = (uint16_t)(p % 1000);
		r->next_pgno = p + 1;
		if (p % 3 == 0) {
			VRFY_CHILDINFO ci;
			memset(&ci, 0, sizeof(ci));
			ci.pgno = p + 7;
			ci.type = CHILD_OVERFLOW;
			ASSERT_EQ(__db_vrfy_child_add(vdp, p, &ci), 0);
		}
		ASSERT_EQ(__db_vrfy_pgset_addref_main(vdp, p), 0);
	}
	for (db_pgno_t p = 1; p <= npages; p += 7) {
		VRFY_PAGEINFO pi;
		ASSERT_EQ(__db_vrfy_pageinfo_copy(vdp, p, &pi), 0);
		ASSERT_EQ(pi.pgno, p);
		ASSERT_EQ(pi.entries, p % 1000);
		ASSERT_EQ(pi.next_pgno, p + 1);
		int n;
		ASSERT_EQ(__db_vrfy_pgset_count_main(vdp, p, &n), 0);
		ASSERT_EQ(n, 1);
		std::vector<VRFY_CHILDINFO> kids;
		ASSERT_EQ(__db_vrfy_children(vdp, p, kids), 0);
		ASSERT_EQ(kids.size(), p % 3 == 0 ? 1u : 0u) << p;
	}
	DB_MPOOL_STAT *sp;
	ASSERT_EQ(f.dbenv->memp_stat(f.dbenv, &sp, NULL, 0), 0);
	EXPECT_GT(sp->st_dirty_evicted, 0u) << "the records went to disk";
	EXPECT_EQ(sp->st_cache_gbytes, 0u);
	EXPECT_LT(sp->st_cache_bytes, 2 * cache);
	free(sp);
}

// A B-tree file of 512-byte pages with about bytes of pairs.
void
make_btree(const std::string &path, size_t bytes, int *npairs)
{
	DB *dbp;
	ASSERT_EQ(db_create(&dbp, NULL, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_cachesize(dbp, 0, 4 * 1024 * 1024, 1), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, path.c_str(), NULL, DB_BTREE,
	    DB_CREATE, 0600), 0);
	std::string data(60, 'd');
	int i = 0;
	for (size_t written = 0; written < bytes; ++i) {
		char k[16];
		snprintf(k, sizeof(k), "k%08d", i);
		put_pair(dbp, k, data);
		written += 9 + data.size() + 2 * 8;
	}
	*npairs = i;
	ASSERT_EQ(dbp->close(dbp, 0), 0);
}

long
peak_rss_kb()
{
	struct rusage ru;
	getrusage(RUSAGE_SELF, &ru);
	return ru.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
#define	RSS_MEASURED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define	RSS_MEASURED 0
#endif
#endif
#ifndef RSS_MEASURED
#define	RSS_MEASURED 1
#endif

// Verify and salvage of a file four times the verifier's cache, each in a
// child process whose peak resident size may grow by the cache and a
// fixed allowance for the library's own buffers, not with the file.
TEST(VrfyState, FileOfFourTimesTheCacheVerifiesAndSalvagesInItsCache)
{
	kvtest::TempDir tmp;
	const std::string path = tmp.file("big.db");
	const uint32_t cache = 2 * 1024 * 1024;
	int npairs = 0;
	make_btree(path, 4 * (size_t)cache, &npairs);
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	ASSERT_GE((size_t)st.st_size, 4 * (size_t)cache);

	for (uint32_t flags : {0u, (uint32_t)DB_SALVAGE}) {
		SCOPED_TRACE(flags);
		const std::string out = tmp.file("salvage.txt");
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			long before = peak_rss_kb();
			DB *dbp;
			FILE *fp = fopen(out.c_str(), "w");
			if (fp == NULL || db_create(&dbp, NULL, 0) != 0 ||
			    dbp->set_cachesize(dbp, 0, cache, 1) != 0)
				_exit(10);
			if (dbp->verify(dbp, path.c_str(), NULL, fp, flags) != 0)
				_exit(11);
			fclose(fp);
			long grown_kb = peak_rss_kb() - before;
			// The cache (with its 25% slack) and 2 MB more.
			long bound_kb = (long)(cache / 1024) * 5 / 4 + 2048;
			if (RSS_MEASURED && grown_kb > bound_kb) {
				fprintf(stderr, "grew %ld KB, bound %ld KB\n",
				    grown_kb, bound_kb);
				_exit(12);
			}
			_exit(0);
		}
		int status;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0)
		    << "10 set-up, 11 verify failed, 12 memory grew";
		if (flags & DB_SALVAGE) {
			std::string text;
			FILE *fp = fopen(out.c_str(), "r");
			ASSERT_NE(fp, nullptr);
			char buf[4096];
			size_t n;
			while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
				text.append(buf, n);
			fclose(fp);
			EXPECT_EQ(items_of(text).size(), 2 * (size_t)npairs);
		}
	}
}

// The stores live in the verified handle's environment: verify and
// salvage run the same in an environment of every kind, and leave it
// usable (the environment closes cleanly after).
TEST(VrfyState, StoresWorkInEveryKindOfEnvironment)
{
	const struct {
		const char *name;
		uint32_t flags;
	} kinds[] = {
	    {"cache only", DB_INIT_MPOOL},
	    {"locking", DB_INIT_MPOOL | DB_INIT_LOCK},
	    {"transactions", DB_INIT_MPOOL | DB_INIT_LOCK | DB_INIT_LOG |
		DB_INIT_TXN},
	    {"concurrent data store", DB_INIT_MPOOL | DB_INIT_CDB},
	    {"private, threaded", DB_INIT_MPOOL | DB_INIT_LOCK | DB_PRIVATE |
		DB_THREAD},
	};
	for (const auto &k : kinds) {
		SCOPED_TRACE(k.name);
		kvtest::TempDir tmp;
		DB_ENV *dbenv;
		ASSERT_EQ(db_env_create(&dbenv, 0), 0);
		ASSERT_EQ(dbenv->open(dbenv, tmp.path().c_str(),
		    DB_CREATE | k.flags, 0), 0);
		DB *dbp;
		ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
		ASSERT_EQ(dbp->set_flags(dbp, DB_DUP), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, "t.db", NULL, DB_BTREE,
		    DB_CREATE | ((k.flags & DB_INIT_TXN) ? DB_AUTO_COMMIT : 0),
		    0600), 0);
		for (int i = 0; i < 300; ++i) {
			put_pair(dbp, "k" + std::to_string(i % 100),
			    std::string(i % 7 == 0 ? 900 : 20, 'v'));
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		for (uint32_t flags : {0u, (uint32_t)DB_SALVAGE}) {
			std::string out;
			int ret;
			out = salvage_text([&](uint32_t f, FILE *fp) {
				DB *vdbp;
				EXPECT_EQ(db_create(&vdbp, dbenv, 0), 0);
				return vdbp->verify(vdbp, "t.db", NULL, fp, f);
			}, flags, &ret);
			EXPECT_EQ(ret, 0) << flags;
			if (flags & DB_SALVAGE) {
				EXPECT_EQ(items_of(out).size(), 600u);
			}
		}
		EXPECT_EQ(dbenv->close(dbenv, 0), 0);
	}
}

}  // namespace
