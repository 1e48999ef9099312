// Cache resizing: growing one region of 37 buckets to two splits bucket 37
// off bucket 5 and ends with 74 buckets, a dirty page keeps its changes and
// is counted dirty in its new bucket only, a clean page is read again from
// its file, shrinking merges everything back, the last region cannot be
// removed, and a page that stays pinned stops a grow with an error after a
// bounded wait instead of hanging it.
#include "mp_test_util.h"
#include "mp/mp_int.h"

#include <chrono>

using namespace mptest;

namespace {

constexpr size_t kPage = 4096;
constexpr uint32_t kBytes = 1000000;
// What set_cachesize makes of kBytes: + a quarter + 2072.
constexpr uint32_t kRegion = kBytes + kBytes / 4 + 2072;

class Resize : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(db_env_create(&dbenv_, 0), 0);
		dbenv_->app_private = &cap_;
		dbenv_->set_errcall(dbenv_, capture_err);
		ASSERT_EQ(dbenv_->set_cachesize(dbenv_, 0, kBytes, 1), 0);
		ASSERT_EQ(dbenv_->set_cache_max(dbenv_, 0, 2 * kRegion), 0);
		// The smallest table: 37 buckets.
		ASSERT_EQ(dbenv_->set_mp_tablesize(dbenv_, 1), 0);
		ASSERT_EQ(dbenv_->open(dbenv_, dir_.path().c_str(),
		    DB_CREATE | DB_INIT_MPOOL | DB_THREAD, 0600), 0)
		    << cap_.all_errors();
		dbmp_ = dbenv_->env->mp_handle;
		mp_ = MP_MPOOL0(dbmp_);
		ASSERT_EQ(mp_->htab_buckets, 37u);
		ASSERT_EQ(mp_->max_nreg, 2u);

		path_ = dir_.file("r.db");
		make_file(path_, kFilePages * kPage);
		ASSERT_EQ(dbenv_->memp_fcreate(dbenv_, &mpf_, 0), 0);
		ASSERT_EQ(mpf_->open(mpf_, path_.c_str(), 0, 0600, kPage), 0);

		// Two pages that live in bucket 5 of 37 and move to bucket 37.
		roff_t off = MP_MFP_OFF(dbmp_, mpf_->mfp);
		for (db_pgno_t p = 0; p < kFilePages && movers_.size() < 2; ++p)
			if ((__memp_page_hash(off, p) & 63) == 37)
				movers_.push_back(p);
		ASSERT_EQ(movers_.size(), 2u);
	}
	void TearDown() override
	{
		if (mpf_ != nullptr)
			(void)mpf_->close(mpf_, 0);
		if (dbenv_ != nullptr)
			(void)dbenv_->close(dbenv_, 0);
	}

	void write_page(db_pgno_t pgno, uint8_t fill)
	{
		void *page;
		ASSERT_EQ(mpf_->get(mpf_, &pgno, nullptr, DB_MPOOL_DIRTY,
		    &page), 0);
		memset(page, fill, kPage);
		ASSERT_EQ(mpf_->put(mpf_, page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	// Where the page's buffer lives, and its first byte.
	void locate(db_pgno_t pgno, uint32_t *region, uint32_t *bucket,
	    bool *dirty, uint8_t *first)
	{
		void *page;
		ASSERT_EQ(mpf_->get(mpf_, &pgno, nullptr, 0, &page), 0);
		BH *bhp = BH_OF_PAGE(page);
		*region = bhp->region;
		*bucket = bhp->bucket;
		*dirty = BH_FLAG_ISSET(bhp, BH_DIRTY);
		*first = *(uint8_t *)page;
		ASSERT_EQ(mpf_->put(mpf_, page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	uint32_t bucket_dirty(uint32_t region, uint32_t bucket)
	{
		return MP_HTAB(&dbmp_->reginfo[region])[bucket].hash_page_dirty;
	}

	static constexpr db_pgno_t kFilePages = 400;
	TempDir dir_;
	Captured cap_;
	DB_ENV *dbenv_ = nullptr;
	DB_MPOOL *dbmp_ = nullptr;
	MPOOL *mp_ = nullptr;
	DB_MPOOLFILE *mpf_ = nullptr;
	std::string path_;
	std::vector<db_pgno_t> movers_;
};

TEST_F(Resize, GrowSplitsShrinkMergesDirtyPageSurvives)
{
	const db_pgno_t dirty_pg = movers_[0], clean_pg = movers_[1];
	write_page(dirty_pg, 0x77);
	{
		void *page;
		db_pgno_t p = clean_pg;
		ASSERT_EQ(mpf_->get(mpf_, &p, nullptr, 0, &page), 0);
		ASSERT_EQ(mpf_->put(mpf_, page, DB_PRIORITY_UNCHANGED, 0), 0);
	}
	uint32_t region, bucket;
	bool dirty;
	uint8_t first;
	locate(dirty_pg, &region, &bucket, &dirty, &first);
	ASSERT_EQ(region, 0u);
	ASSERT_EQ(bucket, 5u);
	ASSERT_EQ(bucket_dirty(0, 5), 1u);

	// Grow to two regions.
	ASSERT_EQ(dbenv_->set_cachesize(dbenv_, 0, 2 * kBytes, 1), 0)
	    << cap_.all_errors();
	EXPECT_EQ(mp_->nreg, 2u);
	EXPECT_EQ(mp_->total_buckets, 74u);
	locate(dirty_pg, &region, &bucket, &dirty, &first);
	EXPECT_EQ(region, 1u);		// global bucket 37
	EXPECT_EQ(bucket, 0u);
	EXPECT_TRUE(dirty);
	EXPECT_EQ(first, 0x77);
	EXPECT_EQ(bucket_dirty(1, 0), 1u);
	EXPECT_EQ(bucket_dirty(0, 5), 0u);
	DB_MPOOL_STAT *sp;
	ASSERT_EQ(dbenv_->memp_stat(dbenv_, &sp, nullptr, 0), 0);
	EXPECT_EQ(sp->st_regions, 2u);
	EXPECT_EQ(sp->st_dirty_count, 1u);	// summed over both regions
	EXPECT_EQ(sp->st_bucket_count, 74u);
	free(sp);

	// The clean page was left behind and is read from its file again.
	uint64_t read_in = read_ins(mpf_->mfp);
	locate(clean_pg, &region, &bucket, &dirty, &first);
	EXPECT_EQ(region, 1u);
	EXPECT_FALSE(dirty);
	EXPECT_EQ(read_ins(mpf_->mfp), read_in + 1);

	uint32_t g, b;
	ASSERT_EQ(dbenv_->get_cache_max(dbenv_, &g, &b), 0);
	EXPECT_EQ(g, 0u);
	EXPECT_EQ(b, 2 * (uint32_t)dbmp_->reginfo[0].rp->size);

	// Shrink back: bucket 73 first, down to 37 buckets in one region.
	ASSERT_EQ(dbenv_->set_cachesize(dbenv_, 0, kBytes, 1), 0)
	    << cap_.all_errors();
	EXPECT_EQ(mp_->nreg, 1u);
	EXPECT_EQ(mp_->total_buckets, 37u);
	locate(dirty_pg, &region, &bucket, &dirty, &first);
	EXPECT_EQ(region, 0u);
	EXPECT_EQ(bucket, 5u);
	EXPECT_TRUE(dirty);
	EXPECT_EQ(first, 0x77);
	EXPECT_EQ(bucket_dirty(0, 5), 1u);

	// The change reaches the file.
	ASSERT_EQ(dbenv_->memp_sync(dbenv_, nullptr), 0) << cap_.all_errors();
	std::ifstream in(path_, std::ios::binary);
	in.seekg((std::streamoff)(dirty_pg * kPage + 123));
	EXPECT_EQ(in.get(), 0x77);
	EXPECT_TRUE(cap_.errors.empty()) << cap_.all_errors();
}

TEST_F(Resize, LastRegionCannotBeRemoved)
{
	// Resizes run under mtx_resize, as __memp_resize takes it.
	ASSERT_EQ(MUTEX_LOCK(dbenv_->env, mp_->mtx_resize), 0);
	EXPECT_EQ(__memp_region_remove(dbmp_), EINVAL);
	ASSERT_EQ(MUTEX_UNLOCK(dbenv_->env, mp_->mtx_resize), 0);
	EXPECT_TRUE(cap_.has_error("cannot remove the last cache"))
	    << cap_.all_errors();
	EXPECT_EQ(mp_->nreg, 1u);
	EXPECT_EQ(mp_->total_buckets, 37u);
}

// A page held pinned across a grow: the grow gives up with EBUSY after its
// bounded wait; once the page is let go the cache can be shrunk back and
// grown again.
TEST_F(Resize, PinnedPageStopsGrowAfterBoundedWait)
{
	db_pgno_t p = movers_[0];
	void *page;
	write_page(p, 0x42);
	ASSERT_EQ(mpf_->get(mpf_, &p, nullptr, 0, &page), 0);

	auto t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(dbenv_->set_cachesize(dbenv_, 0, 2 * kBytes, 1), EBUSY);
	auto secs = std::chrono::duration_cast<std::chrono::seconds>(
	    std::chrono::steady_clock::now() - t0).count();
	EXPECT_LT(secs, 30);
	EXPECT_TRUE(cap_.has_error("stays pinned")) << cap_.all_errors();
	EXPECT_EQ(mp_->total_buckets, 37u);
	ASSERT_EQ(mpf_->put(mpf_, page, DB_PRIORITY_UNCHANGED, 0), 0);

	ASSERT_EQ(dbenv_->set_cachesize(dbenv_, 0, kBytes, 1), 0) << cap_.all_errors();
	EXPECT_EQ(mp_->nreg, 1u);
	ASSERT_EQ(dbenv_->set_cachesize(dbenv_, 0, 2 * kBytes, 1), 0)
	    << cap_.all_errors();
	EXPECT_EQ(mp_->nreg, 2u);
	EXPECT_EQ(mp_->total_buckets, 74u);
	uint32_t region, bucket;
	bool dirty;
	uint8_t first;
	locate(p, &region, &bucket, &dirty, &first);
	EXPECT_EQ(first, 0x42);
	EXPECT_TRUE(dirty);
}

// The maximum size: stored as given before open, refused after.
TEST(CacheMax, SetBeforeOpenOnly)
{
	TempDir dir;
	Captured cap;
	DB_ENV *dbenv;
	ASSERT_EQ(db_env_create(&dbenv, 0), 0);
	dbenv->app_private = &cap;
	dbenv->set_errcall(dbenv, capture_err);
	uint32_t g, b;
	ASSERT_EQ(dbenv->set_cache_max(dbenv, 3, 1234567), 0);
	ASSERT_EQ(dbenv->get_cache_max(dbenv, &g, &b), 0);
	EXPECT_EQ(g, 3u);
	EXPECT_EQ(b, 1234567u);
	ASSERT_EQ(dbenv->set_cache_max(dbenv, 0, 0), 0);
	ASSERT_EQ(dbenv->open(dbenv, dir.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0600), 0);
	EXPECT_EQ(dbenv->set_cache_max(dbenv, 0, 1 << 20), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->set_cache_max")) << cap.all_errors();
	(void)dbenv->close(dbenv, 0);
}

// Linear hashing's bucket of a hash for a table of total buckets: the hash
// under the smallest all-ones mask that covers total, and under half that
// mask when the result lies past the table, at the powers of two and the
// ends of the 32-bit range where the mask is easiest to get wrong.
TEST(LinearHash, BucketOfTotal)
{
	const struct {
		uint32_t total, mask, hash, bucket;
	} cases[] = {
		{0, 1, 7, 0},
		{1, 1, 5, 0},
		{2, 3, 2, 0},
		{3, 3, 2, 2},
		{4, 7, 5, 1},
		{7, 7, 6, 6},
		{8, 15, 9, 1},
		{37, 63, 40, 8},
		{37, 63, 36, 36},
		{74, 127, 100, 36},
		{65536, 131071, 65537, 1},
		{0x7fffffffu, 0x7fffffffu, 0x7ffffffeu, 0x7ffffffeu},
		{0x80000000u, 0xffffffffu, 0x80000005u, 5},
		{0xffffffffu, 0xffffffffu, 0xfffffffeu, 0xfffffffeu},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(__memp_hash_mask(c.total), c.mask) << c.total;
		EXPECT_EQ(__memp_bucket_of(c.hash, c.total), c.bucket)
		    << c.hash << " of " << c.total;
	}
}

} // namespace
