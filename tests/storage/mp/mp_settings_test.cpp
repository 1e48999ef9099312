// Cache settings, sizing, file-handle methods, the page hash, rename and
// remove, and the free-page lists.
#include "mp_test_util.h"
#include "mp/mp_int.h"

using namespace mptest;

namespace {

// One row of the table: the three arguments of set_cachesize, the result it must return, and what
// get_cachesize must then report. In a refused row the last three fields hold the handle's
// defaults, as a failed call must leave the settings alone.
struct CacheSizeCase {
	uint32_t gbytes, bytes;
	int ncache;
	int want_ret;
	uint32_t want_gbytes, want_bytes;
	int want_ncache;
};

class CacheSizeTable : public ::testing::TestWithParam<CacheSizeCase> {};

TEST_P(CacheSizeTable, RoundsAndLimits)
{
	const CacheSizeCase &c = GetParam();
	Captured cap;
	DB_ENV *dbenv;
	ASSERT_EQ(db_env_create(&dbenv, 0), 0);
	dbenv->app_private = &cap;
	dbenv->set_errcall(dbenv, capture_err);
	EXPECT_EQ(dbenv->set_cachesize(dbenv, c.gbytes, c.bytes, c.ncache),
	    c.want_ret);
	if (c.want_ret != 0) {
		EXPECT_TRUE(cap.has_error(
		    "individual cache size too large: maximum is 10TB"));
	}
	uint32_t g, b;
	int n;
	// The read-back runs for refused rows too, which shows that an error changed nothing.
	ASSERT_EQ(dbenv->get_cachesize(dbenv, &g, &b, &n), 0);
	EXPECT_EQ(g, c.want_gbytes);
	EXPECT_EQ(b, c.want_bytes);
	EXPECT_EQ(n, c.want_ncache);
	(void)dbenv->close(dbenv, 0);
}

constexpr uint32_t kMB = 1024 * 1024;

// Small sizes grow: 1048576 gains a quarter (262144) plus 2072, while 600MB comes back as given.
// The minimum of 20480 holds for each region, so 10000 bytes over 4 regions becomes 4 * 20480, and
// a count of 0 becomes 1. Bytes past a gigabyte carry over, so 3GB + 5 reads back as 3 and 5. The
// limit is also per region: 20001GB over 2 regions passes, but 20002GB over 2 is 10001GB each and
// is refused.
INSTANTIATE_TEST_SUITE_P(Cache, CacheSizeTable, ::testing::Values(
    CacheSizeCase{0, 0, 0, 0, 0, 20480, 1},
    CacheSizeCase{0, 1048576, 1, 0, 0, 1048576 + 262144 + 2072, 1},
    CacheSizeCase{0, 600 * kMB, 1, 0, 0, 600 * kMB, 1},
    CacheSizeCase{0, 3u * (1u << 30) + 5, 2, 0, 3, 5, 2},
    CacheSizeCase{0, 10000, 4, 0, 0, 4 * 20480, 4},
    CacheSizeCase{20001, 0, 2, 0, 20001, 0, 2},
    // Refused: the defaults stay.
    CacheSizeCase{20002, 0, 2, EINVAL, 0, 267032, 1}));

TEST(CacheSettings, ConfigSwitchesAndOpenOrder)
{
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	int on = -1;
	ASSERT_EQ(env->memp_set_config(env.get(), DB_MEMP_STOP_SYNC, 1), 0);
	ASSERT_EQ(env->memp_get_config(env.get(), DB_MEMP_STOP_SYNC, &on), 0);
	EXPECT_EQ(on, 1);
	ASSERT_EQ(env->memp_set_config(env.get(), DB_MEMP_STOP_SYNC, 0), 0);
	ASSERT_EQ(env->memp_get_config(env.get(), DB_MEMP_STOP_SYNC, &on), 0);
	EXPECT_EQ(on, 0);
	EXPECT_EQ(env->memp_set_config(env.get(), 3, 1), EINVAL);
	// The page size setting is closed once the environment is open, unlike the two settings below,
	// which can still change.
	EXPECT_EQ(env->set_mp_pagesize(env.get(), 8192), EINVAL);
	EXPECT_TRUE(env.cap.has_error("DB_ENV->set_mp_pagesize: method not "
	    "permitted after handle's open method"));

	// Region-0 settings round-trip under its mutex.
	ASSERT_EQ(env->set_mp_max_write(env.get(), 7, 300), 0);
	int w;
	db_timeout_t sl;
	ASSERT_EQ(env->get_mp_max_write(env.get(), &w, &sl), 0);
	EXPECT_EQ(w, 7);
	EXPECT_EQ(sl, 300u);
	// Looks at the field in region 0 itself, so the setter is shown to reach the shared cache and
	// not just the handle.
	EXPECT_EQ(env.mp0()->maxwrite, 7);
	ASSERT_EQ(env->set_mp_mmapsize(env.get(), 12345), 0);
	size_t ms;
	ASSERT_EQ(env->get_mp_mmapsize(env.get(), &ms), 0);
	EXPECT_EQ(ms, 12345u);
}

TEST(CacheSettings, OpenWithoutCacheRefuses)
{
	// Opens with locking alone, so there is no cache region to read from and each getter has to
	// return EINVAL.
	EnvConfig cfg;
	cfg.flags = DB_CREATE | DB_INIT_LOCK;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	int v;
	EXPECT_EQ(env->get_mp_max_openfd(env.get(), &v), EINVAL);
	EXPECT_TRUE(env.cap.has_error("DB_ENV->get_mp_max_openfd interface "
	    "requires an environment configured for the memory pool "
	    "subsystem")) << env.cap.all_errors();
	EXPECT_EQ(env->memp_get_config(env.get(), DB_MEMP_NOTHROTTLE, &v),
	    EINVAL);
}

// Sizing: buckets from the region size, maximum regions, one region's
// layout, and the mutex estimate covering every region the cache may have.
TEST(CacheRegions, SizingAndLayout)
{
	Captured cap;
	DB_ENV *dbenv;
	ASSERT_EQ(db_env_create(&dbenv, 0), 0);
	// This handle is never opened. The sizing functions work from the configured fields, so the
	// test writes those directly and skips the rounding of set_cachesize.
	dbenv->cache_gbytes = 1;
	dbenv->cache_bytes = 0;
	dbenv->cache_count = 1;
	size_t reg;
	uint32_t buckets;
	__memp_region_sizing(dbenv->env, &reg, &buckets);
	EXPECT_EQ(reg, (size_t)1 << 30);
	// 104857 is 1GB divided by 10240 with the fraction dropped, which makes one bucket for every
	// two and a half pages of 4096 bytes before the count goes to a table size.
	EXPECT_EQ(buckets, __db_prime_table_size(104857));
	dbenv->cache_gbytes = 0;
	dbenv->cache_bytes = 3 * kMB;
	dbenv->cache_count = 3;
	// With no maximum set, the limit is the configured count of 3. Each region is 3MB / 3 = 1MB,
	// which is why the 10MB maximum below allows 10.
	dbenv->cache_max_gbytes = 0;
	dbenv->cache_max_bytes = 0;
	EXPECT_EQ(__memp_region_count_max(dbenv->env), 3u);
	dbenv->cache_max_bytes = 10 * kMB;	// 10 regions of 1MB
	EXPECT_EQ(__memp_region_count_max(dbenv->env), 10u);
	__memp_region_sizing(dbenv->env, &reg, &buckets);
	// Each possible region needs one mutex per 4096-byte page and one per bucket, and 67 more are
	// added once for the whole cache. A 1MB region has 256 pages, so the estimate is (256 +
	// buckets) * 10 + 67. Counting just the 3 configured regions would leave too few for growth.
	EXPECT_EQ(__memp_mutex_count_estimate(dbenv->env),
	    ((uint32_t)(reg / 4096) + buckets) * 10 + 67);
	(void)dbenv->close(dbenv, 0);

	EnvConfig cfg;
	cfg.bytes = 3 * kMB;
	cfg.ncache = 3;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	MPOOL *mp = env.mp0();
	EXPECT_EQ(mp->nreg, 3u);
	EXPECT_EQ(mp->max_nreg, 3u);
	EXPECT_EQ(mp->total_buckets, 3 * mp->htab_buckets);
	// Every bucket of every region has its own latch, in a row.
	DB_MPOOL_BUCKET *first = MP_HTAB(MP_REG0(env.dbmp()));
	// The last bucket of region 2 is number 3 * htab_buckets - 1 counting from zero, so its latch
	// must lie exactly that far from the first one. A gap between regions would make the
	// difference larger.
	DB_MPOOL_BUCKET *last = MP_HTAB(&env.dbmp()->reginfo[2]) +
	    mp->htab_buckets - 1;
	EXPECT_EQ(last->mtx_hash - first->mtx_hash,
	    3 * mp->htab_buckets - 1);
}

TEST(CacheRegions, LinearHashing)
{
	// Hash 6 over 5 buckets: under mask 7 it is 6, past the table, so mask 3 gives 2. The two rows
	// for hash 37 show one step of growth: with 37 buckets it falls back to 37 & 31 = 5, and with
	// 38 it gets bucket 37 of its own.
	struct { uint32_t hash, total, want; } cases[] = {
		{ 6, 5, 2 }, { 4, 5, 4 }, { 13, 8, 5 }, { 37, 37, 5 },
		{ 37, 38, 37 }, { 0xFFFFFFFFU, 1, 0 },
	};
	for (auto &c : cases)
		EXPECT_EQ(__memp_bucket_of(c.hash, c.total), c.want)
		    << c.hash << " over " << c.total;
	// The page number is mixed as itself xor itself shifted left by 8, so page 1 gives 257. The
	// file's offset enters multiplied by 509, so offset 2 with page 0 gives 1018.
	EXPECT_EQ(__memp_page_hash(0, 1), (1u << 8) ^ 1u);
	EXPECT_EQ(__memp_page_hash(2, 0), 2u * 509u);
}

// Joining an existing cache takes its region count, not the handle's.
TEST(CacheRegions, JoinUsesExistingRegionCount)
{
	EnvConfig cfg;
	cfg.bytes = 2 * kMB;
	cfg.ncache = 2;
	Env a(cfg);
	ASSERT_EQ(a.open_ret, 0);
	EnvConfig one;
	// No DB_CREATE here: this handle can only join the environment that the first one made. Its
	// own region count is left at the default, so the 2 seen below must come from the existing
	// cache.
	one.flags = DB_INIT_MPOOL | DB_THREAD;
	Env b(one, a.home());
	ASSERT_EQ(b.open_ret, 0) << b.cap.all_errors();
	EXPECT_EQ(b.mp0()->nreg, 2u);
	int n;
	uint32_t g, by;
	ASSERT_EQ(b->get_cachesize(b.get(), &g, &by, &n), 0);
	EXPECT_EQ(n, 2);
	// One page through both handles.
	std::string path = a.file("j.db");
	make_file(path, 4096, 'q');
	File fa(a), fb(b);
	ASSERT_EQ(fa.open(path.c_str(), 0, 4096), 0);
	ASSERT_EQ(fb.open(path.c_str(), 0, 4096), 0);
	// The two handles may map region 0 at different addresses, so the raw pointers can't be
	// compared. The second handle's pointer is turned into an offset from its own region base and
	// applied to the first handle's base.
	EXPECT_EQ(fa.mfp(), fb.mfp() == nullptr ? nullptr :
	    (MPOOLFILE *)((uint8_t *)a.dbmp()->reginfo[0].addr +
	    ((uint8_t *)fb.mfp() - (uint8_t *)b.dbmp()->reginfo[0].addr)));
	db_pgno_t pg = 0;
	void *p, *q;
	ASSERT_EQ(fa->get(fa.get(), &pg, nullptr, DB_MPOOL_DIRTY, &p), 0);
	((char *)p)[0] = 'Z';
	ASSERT_EQ(fa->put(fa.get(), p, DB_PRIORITY_UNCHANGED, 0), 0);
	// Nothing has been synced, so the second handle can see the new byte only through the shared
	// buffer.
	ASSERT_EQ(fb->get(fb.get(), &pg, nullptr, 0, &q), 0);
	EXPECT_EQ(((char *)q)[0], 'Z');
	ASSERT_EQ(fb->put(fb.get(), q, DB_PRIORITY_UNCHANGED, 0), 0);
}

// Two conversions that do nothing; the registry test tells them apart by address.
int
pgin_a(DB_ENV *, db_pgno_t, void *, DBT *) { return 0; }
int
pgin_b(DB_ENV *, db_pgno_t, void *, DBT *) { return 0; }

TEST(CacheRegions, PageConversionRegistry)
{
	Env env;
	DB_MPOOL *dbmp = env.dbmp();
	// Type -1 was registered by open: a second pair is ignored.
	ASSERT_NE(dbmp->pgio_default, nullptr);
	auto *deflt = dbmp->pgio_default->pgin;
	ASSERT_EQ(env->memp_register(env.get(), -1, pgin_a, pgin_a), 0);
	EXPECT_EQ(dbmp->pgio_default->pgin, deflt);
	ASSERT_EQ(env->memp_register(env.get(), 7, pgin_a, pgin_a), 0);
	ASSERT_EQ(env->memp_register(env.get(), 7, pgin_b, pgin_b), 0);
	ASSERT_NE(dbmp->pgio_list, nullptr);
	// For type 7 the later pair replaces the earlier one in place: the list still has a single
	// entry. That differs from type -1, where the first pair stays.
	EXPECT_EQ(dbmp->pgio_list->pgin, pgin_b);
	EXPECT_EQ(dbmp->pgio_list->next, nullptr);
}

// The simple methods of a handle, before and after open.
TEST(CacheHandle, MethodsBeforeAndAfterOpen)
{
	Env env;
	File f(env);
	uint32_t u;
	int i;
	int32_t lsn;
	DB_CACHE_PRIORITY pri;
	DBT dbt;
	ASSERT_EQ(f->get_clear_len(f.get(), &u), 0);
	EXPECT_EQ(u, 0u);
	ASSERT_EQ(f->get_ftype(f.get(), &i), 0);
	EXPECT_EQ(i, 0);
	ASSERT_EQ(f->get_lsn_offset(f.get(), &lsn), 0);
	EXPECT_EQ(lsn, -1);
	ASSERT_EQ(f->get_pgcookie(f.get(), &dbt), 0);
	EXPECT_EQ(dbt.size, 0u);
	ASSERT_EQ(f->get_priority(f.get(), &pri), 0);
	EXPECT_EQ(pri, DB_PRIORITY_DEFAULT);
	ASSERT_EQ(f->get_flags(f.get(), &u), 0);
	EXPECT_EQ(u, 0u);
	uint8_t id[DB_FILE_ID_SIZE];
	// Unlike the values above, a file ID has no default to report, so asking before one is set is
	// an error.
	EXPECT_EQ(f->get_fileid(f.get(), id), EINVAL);
	EXPECT_TRUE(env.cap.has_error("get_fileid: file ID not set"));

	// The internal numbers don't follow the order of the public names: very low is -1 but low is
	// -2, and very high is 1 but high is 10. The getter has to map each number back to its name
	// rather than compare sizes.
	struct { DB_CACHE_PRIORITY pub; int32_t internal; } pris[] = {
		{ DB_PRIORITY_VERY_LOW, -1 }, { DB_PRIORITY_LOW, -2 },
		{ DB_PRIORITY_DEFAULT, 0 }, { DB_PRIORITY_HIGH, 10 },
		{ DB_PRIORITY_VERY_HIGH, 1 },
	};
	for (auto &p : pris) {
		ASSERT_EQ(f->set_priority(f.get(), p.pub), 0);
		EXPECT_EQ(f->priority, p.internal);
		ASSERT_EQ(f->get_priority(f.get(), &pri), 0);
		EXPECT_EQ(pri, p.pub);
	}
	EXPECT_EQ(f->set_priority(f.get(), (DB_CACHE_PRIORITY)6), EINVAL);
	EXPECT_TRUE(env.cap.has_error(
	    "DB_MPOOLFILE->set_priority: unknown priority value: 6"));
	// The refused value leaves the last good setting, 1 for very high, in place.
	EXPECT_EQ(f->priority, 1);

	ASSERT_EQ(f->set_flags(f.get(), DB_MPOOL_NOFILE | DB_MPOOL_UNLINK, 1),
	    0);
	// Setting the flags before open succeeds, yet get_flags still reads 0 at this point.
	ASSERT_EQ(f->get_flags(f.get(), &u), 0);
	EXPECT_EQ(u, 0u);
	EXPECT_EQ(f->set_flags(f.get(), 0x10, 1), EINVAL);
	char cookie[] = "cookie";
	DBT c;
	memset(&c, 0, sizeof(c));
	c.data = cookie;
	// sizeof counts the terminating zero, so the size is 7 and the copy can be read back as a
	// string.
	c.size = sizeof(cookie);
	ASSERT_EQ(f->set_pgcookie(f.get(), &c), 0);
	ASSERT_EQ(f->get_pgcookie(f.get(), &dbt), 0);
	EXPECT_EQ(dbt.size, sizeof(cookie));
	EXPECT_STREQ((char *)dbt.data, "cookie");

	std::string path = env.file("h.db");
	make_file(path, 0);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	EXPECT_EQ(f->set_ftype(f.get(), 3), EINVAL);
	EXPECT_TRUE(env.cap.has_error("DB_MPOOLFILE->set_ftype: method not "
	    "permitted after handle's open method"));
	ASSERT_EQ(f->set_maxsize(f.get(), 0, 10000), 0);
	// The limit is kept in whole pages, rounded up: 10000 bytes at 4096 a page is 3 pages, and
	// get_maxsize then reports 3 * 4096 = 12288.
	EXPECT_EQ(f.mfp()->maxpgno, 3u);
	uint32_t g, b;
	ASSERT_EQ(f->get_maxsize(f.get(), &g, &b), 0);
	EXPECT_EQ(g, 0u);
	EXPECT_EQ(b, 12288u);
	ASSERT_EQ(f->get_fileid(f.get(), id), 0);
	ASSERT_EQ(f->set_flags(f.get(), DB_MPOOL_UNLINK, 1), 0);
	ASSERT_EQ(f->get_flags(f.get(), &u), 0);
	EXPECT_EQ(u, (uint32_t)DB_MPOOL_UNLINK);
	ASSERT_EQ(f.close(), 0);
	EXPECT_NE(access(path.c_str(), F_OK), 0);	// unlinked at close
}

// Removing a file whose record exists marks it dead and unlinks the file;
// a second removal finds no record and succeeds although the file is gone.
TEST(CacheFileOps, RemoveAndRename)
{
	Env env;
	std::string a = env.file("a.db"), b = env.file("b.db");
	make_file(a, 4096);
	File f(env);
	ASSERT_EQ(f.open(a.c_str(), 0, 4096), 0);
	uint8_t id[DB_FILE_ID_SIZE];
	ASSERT_EQ(f->get_fileid(f.get(), id), 0);
	// The file is renamed while a handle has it open, and the handle's name must follow. A null
	// new name, as in the next call, means remove.
	ASSERT_EQ(__memp_rename_or_remove(env.env(), id, "b.db", a.c_str(),
	    b.c_str(), 0), 0);
	EXPECT_STREQ(__memp_handle_name(f.get()), "b.db");
	EXPECT_EQ(access(b.c_str(), F_OK), 0);
	ASSERT_EQ(__memp_rename_or_remove(env.env(), id, nullptr, b.c_str(),
	    nullptr, 0), 0);
	EXPECT_EQ(f.mfp()->deadfile, 1);
	EXPECT_NE(access(b.c_str(), F_OK), 0);
	EXPECT_EQ(__memp_rename_or_remove(env.env(), id, nullptr, b.c_str(),
	    nullptr, 0), 0);
	// In-memory files: missing is ENOENT, a taken name EEXIST.
	File m1(env), m2(env);
	ASSERT_EQ(m1->set_flags(m1.get(), DB_MPOOL_NOFILE, 1), 0);
	ASSERT_EQ(m2->set_flags(m2.get(), DB_MPOOL_NOFILE, 1), 0);
	// Each in-memory file gets its own ID before open, and the calls below pass the first one.
	uint8_t mid[DB_FILE_ID_SIZE] = { 1, 2, 3 };
	uint8_t mid2[DB_FILE_ID_SIZE] = { 4, 5, 6 };
	ASSERT_EQ(m1->set_fileid(m1.get(), mid), 0);
	ASSERT_EQ(m2->set_fileid(m2.get(), mid2), 0);
	ASSERT_EQ(m1.open("m1", DB_CREATE, 4096), 0);
	ASSERT_EQ(m2.open("m2", DB_CREATE, 4096), 0);
	EXPECT_EQ(__memp_rename_or_remove(env.env(), mid, "m2", "m1",
	    "m2", 1), EEXIST);
	ASSERT_EQ(__memp_rename_or_remove(env.env(), mid, "m3", "m1",
	    "m3", 1), 0);
	EXPECT_STREQ(__memp_handle_name(m1.get()), "m3");
	// The ID still belongs to an open file, but that file is now called m3. The lookup of an
	// in-memory file therefore goes by the old name, and m1 no longer exists.
	EXPECT_EQ(__memp_rename_or_remove(env.env(), mid, "m4", "m1",
	    "m4", 1), ENOENT);
}

// The free-page list is counted only while it exists.
TEST(CacheFileOps, FreePageList)
{
	Env env;
	std::string path = env.file("fl.db");
	make_file(path, 0);
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	MPOOLFILE *mfp = f.mfp();
	db_pgno_t *list;
	uint32_t cnt;

	// A list too large for the cache is refused and counts no user.
	EXPECT_EQ(__memp_free_pages_alloc(f.get(), 1u << 28, &list), ENOMEM);
	EXPECT_EQ(mfp->free_ref, 0);
	// With no user counted there is nothing to release, so the count can't drop below zero.
	EXPECT_EQ(__memp_free_pages_release(f.get()), EINVAL);

	// Asking for 0 entries still sets aside room for 50, while the count of entries in use stays
	// 0.
	ASSERT_EQ(__memp_free_pages_alloc(f.get(), 0, &list), 0);
	EXPECT_EQ(mfp->free_size, 50 * sizeof(db_pgno_t));
	EXPECT_EQ(mfp->free_cnt, 0u);
	EXPECT_EQ(mfp->free_ref, 1);
	// EBUSY here means that the list already exists, not that the call had no effect: the caller
	// is counted as a user and owes a release of its own.
	EXPECT_EQ(__memp_free_pages_alloc(f.get(), 10, &list), EBUSY);
	EXPECT_EQ(mfp->free_ref, 2);
	db_pgno_t *got;
	ASSERT_EQ(__memp_free_pages_extend(f.get(), 3, &got), 0);
	got[0] = 7; got[1] = 8; got[2] = 9;
	// The argument is the new total, not an increment, so the count read below is 200 and not 203.
	// 200 entries of 4 bytes need 800 bytes, more than the first 200, so the list grows to 1024
	// and keeps its old entries. The caller must go on with the pointer handed back here.
	ASSERT_EQ(__memp_free_pages_extend(f.get(), 200, &got), 0);
	EXPECT_EQ(mfp->free_size, 1024u);
	EXPECT_EQ(got[2], 9u);
	ASSERT_EQ(__memp_free_pages_get(f.get(), &cnt, &got), 0);
	EXPECT_EQ(cnt, 200u);
	ASSERT_EQ(__memp_free_pages_release(f.get()), 0);
	// The first release leaves the list for the other user; the second one frees it.
	EXPECT_NE(mfp->free_size, 0u);
	ASSERT_EQ(__memp_free_pages_release(f.get()), 0);
	EXPECT_EQ(mfp->free_size, 0u);
	EXPECT_EQ(mfp->free_list, INVALID_ROFF);
	ASSERT_EQ(__memp_free_pages_get(f.get(), &cnt, &got), 0);
	EXPECT_EQ(cnt, 0u);
	EXPECT_EQ(got, nullptr);
	// Once the list is gone, reading it still succeeds with a count of 0 and a null pointer, but
	// extending it is an error.
	EXPECT_EQ(__memp_free_pages_extend(f.get(), 3, &got), EINVAL);
}

} // namespace
