// Freezing and thawing buffers: a frozen page's image goes to its bucket's
// owner-only freezer file and comes back unchanged, by a page get or as a
// dropped version; the file keeps its header and free chain, shrinks when
// its last slots are freed and disappears with its last image.
#include "mp_test_util.h"
#include "mp/mp_int.h"

#include <sys/stat.h>

using namespace mptest;

namespace {

constexpr size_t kPage = 4096;

class Freeze : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(env_.open_ret, 0) << env_.cap.all_errors();
		dbmp_ = env_.dbmp();
		std::string path = env_.file("m.db");
		{
			std::ofstream out(path, std::ios::binary);
			for (db_pgno_t p = 0; p < kPages; ++p) {
				std::string page(kPage, (char)(0x10 + p % 200));
				out.write(page.data(), (std::streamsize)kPage);
			}
		}
		f_ = std::make_unique<File>(env_);
		ASSERT_EQ(f_->open(path.c_str(), 0, kPage), 0);
		off_ = MP_MFP_OFF(dbmp_, f_->mfp());
	}

	uint32_t bucket_of(db_pgno_t p)
	{
		return __memp_bucket_of(__memp_page_hash(off_, p),
		    env_.mp0()->total_buckets);
	}
	DB_MPOOL_BUCKET *bucket(db_pgno_t p)
	{
		return &MP_HTAB(&dbmp_->reginfo[0])[bucket_of(p)];
	}
	std::string freezer(db_pgno_t p)
	{
		return env_.file("__db.freezer.0." +
		    std::to_string(bucket_of(p)) + ".4K");
	}
	BH *find(DB_MPOOL_BUCKET *hp, db_pgno_t p)
	{
		for (BH *bhp = BH_FIRST(hp); bhp != nullptr; bhp = BH_NEXT(bhp))
			if (bhp->pgno == p && bhp->mfp_off == off_)
				return bhp;
		return nullptr;
	}

	// Bring page p into the cache, freeze it as the allocator does and
	// free the buffer, leaving only the frozen header in the chain.
	void freeze(db_pgno_t p)
	{
		ENV *env = env_.env();
		void *page;
		db_pgno_t pg = p;
		ASSERT_EQ((*f_)->get(f_->get(), &pg, nullptr, 0, &page), 0);
		ASSERT_EQ((*f_)->put(f_->get(), page, DB_PRIORITY_UNCHANGED, 0),
		    0);
		DB_MPOOL_BUCKET *hp = bucket(p);
		BH *bhp = find(hp, p);
		ASSERT_NE(bhp, nullptr);
		(void)__atomic_fetch_add(&bhp->ref, 1, __ATOMIC_ACQ_REL);
		ASSERT_EQ(MUTEX_LOCK(env, bhp->mtx_buf), 0);
		BH_FLAG_SET(bhp, BH_EXCLUSIVE);
		int need = -1;
		ASSERT_EQ(__memp_bh_freeze(dbmp_, &dbmp_->reginfo[0], hp, bhp,
		    &need), 0) << env_.cap.all_errors();
		EXPECT_NE(need, -1);
		BH *head = find(hp, p);
		ASSERT_NE(head, nullptr);
		EXPECT_TRUE(BH_FLAG_ISSET(head, BH_FROZEN));
		EXPECT_EQ(BH_OLDER(head), bhp);
		ASSERT_EQ(MUTEX_LOCK(env, hp->mtx_hash), 0);
		ASSERT_EQ(__memp_buffer_free(dbmp_, &dbmp_->reginfo[0],
		    f_->mfp(), hp, bhp, BH_FREE_MEMORY), 0);
		head = find(hp, p);
		ASSERT_NE(head, nullptr);
		EXPECT_TRUE(SH_CHAIN_SINGLETON(&head->vc));
	}

	// Page p read through the cache: its first byte.
	int first_byte(db_pgno_t p)
	{
		void *page;
		db_pgno_t pg = p;
		EXPECT_EQ((*f_)->get(f_->get(), &pg, nullptr, 0, &page), 0);
		if (page == nullptr)
			return -1;
		int b = *(uint8_t *)page;
		bool whole = true;
		for (size_t i = 0; i < kPage; ++i)
			whole = whole && ((uint8_t *)page)[i] == (uint8_t)b;
		EXPECT_TRUE(whole);
		EXPECT_FALSE(BH_FLAG_ISSET(BH_OF_PAGE(page), BH_FROZEN));
		EXPECT_EQ((*f_)->put(f_->get(), page, DB_PRIORITY_UNCHANGED,
		    0), 0);
		return b;
	}

	static std::vector<uint32_t> header(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::vector<uint32_t> h(3, 0);
		in.read(reinterpret_cast<char *>(h.data()), 12);
		return h;
	}
	static long size_of(const std::string &path)
	{
		struct stat sb;
		return stat(path.c_str(), &sb) == 0 ? (long)sb.st_size : -1;
	}

	static constexpr db_pgno_t kPages = 512;
	Env env_;
	DB_MPOOL *dbmp_ = nullptr;
	std::unique_ptr<File> f_;
	roff_t off_ = 0;
};

TEST_F(Freeze, FirstFreezeWritesHeaderAndSlotOne)
{
	freeze(3);
	std::string path = freezer(3);
	struct stat sb;
	ASSERT_EQ(stat(path.c_str(), &sb), 0) << path;
	EXPECT_EQ(sb.st_mode & 077, 0u);	// owner only
	EXPECT_EQ(sb.st_size, (off_t)(2 * kPage));
	std::vector<uint32_t> h = header(path);
	EXPECT_EQ(h[0], (uint32_t)MPOOL_FREEZER_MAGIC);
	EXPECT_EQ(h[1], 0u);
	EXPECT_EQ(h[2], 1u);
	std::ifstream in(path, std::ios::binary);
	in.seekg((std::streamoff)kPage + 77);
	EXPECT_EQ(in.get(), 0x13);
	EXPECT_EQ(bucket(3)->hash_frozen, 1u);
	EXPECT_EQ(f_->mfp()->block_count, 1u);	// the header counts
}

// A page get thaws the frozen image back; the freezer file goes with it.
TEST_F(Freeze, PageGetThawsTheImage)
{
	freeze(3);
	EXPECT_EQ(first_byte(3), 0x13);
	EXPECT_EQ(size_of(freezer(3)), -1);
	EXPECT_EQ(bucket(3)->hash_thawed, 1u);
	EXPECT_EQ(f_->mfp()->block_count, 1u);
}

// A version nobody can see is dropped; the page is read from its file.
TEST_F(Freeze, DroppedVersionIsReadAgain)
{
	freeze(5);
	DB_MPOOL_BUCKET *hp = bucket(5);
	BH *head = find(hp, 5);
	ASSERT_NE(head, nullptr);
	(void)__atomic_fetch_add(&head->ref, 1, __ATOMIC_ACQ_REL);
	ASSERT_EQ(MUTEX_LOCK(env_.env(), hp->mtx_hash), 0);
	ASSERT_EQ(__memp_bh_thaw(dbmp_, &dbmp_->reginfo[0], hp, head,
	    nullptr), 0) << env_.cap.all_errors();
	EXPECT_EQ(find(hp, 5), nullptr);
	EXPECT_EQ(size_of(freezer(5)), -1);
	EXPECT_EQ(hp->hash_frozen_freed, 1u);
	EXPECT_EQ(f_->mfp()->block_count, 0u);
	uint64_t read_in = read_ins(f_->mfp());
	EXPECT_EQ(first_byte(5), 0x15);
	EXPECT_EQ(read_ins(f_->mfp()), read_in + 1);
}

struct OrderCase {
	const char *name;
	bool older_first;	// thaw the image in slot 1 first
	long size_after_one;	// file size after the first thaw
	uint32_t freep_after_one;
	uint32_t max_after_one;
};

class FreezeOrder : public Freeze,
    public ::testing::WithParamInterface<OrderCase> {};

// Two images in one bucket's file (slots 1 and 2), thawed in either order.
TEST_P(FreezeOrder, FreeChainShrinkAndRemoval)
{
	const OrderCase &c = GetParam();
	db_pgno_t p = 0, q = 0;
	bool found = false;
	for (p = 0; p < kPages && !found; ++p)
		for (q = p + 1; q < kPages && !found; ++q)
			if (bucket_of(p) == bucket_of(q))
				found = true;
	ASSERT_TRUE(found);
	--p;
	--q;
	freeze(p);		// slot 1
	freeze(q);		// slot 2
	std::string path = freezer(p);
	EXPECT_EQ(size_of(path), (long)(3 * kPage));
	EXPECT_EQ(header(path)[2], 2u);

	EXPECT_EQ(first_byte(c.older_first ? p : q),
	    0x10 + (int)((c.older_first ? p : q) % 200));
	EXPECT_EQ(size_of(path), c.size_after_one);
	std::vector<uint32_t> h = header(path);
	EXPECT_EQ(h[1], c.freep_after_one);
	EXPECT_EQ(h[2], c.max_after_one);

	EXPECT_EQ(first_byte(c.older_first ? q : p),
	    0x10 + (int)((c.older_first ? q : p) % 200));
	EXPECT_EQ(size_of(path), -1);
}

INSTANTIATE_TEST_SUITE_P(Cache, FreezeOrder, ::testing::Values(
    OrderCase{"slot1_first", true, 3 * (long)kPage, 1, 2},
    OrderCase{"slot2_first", false, 2 * (long)kPage, 0, 1}),
    [](const ::testing::TestParamInfo<OrderCase> &i) {
	    return std::string(i.param.name);
    });

// Five images in one file (slots 1 to 5): freeing slot 3 chains it; freeing
// slot 5 then cuts the file to slots 0-4 keeping slot 3 free; freeing slot 4
// then cuts it to slots 0-2 with no free slot left.
TEST_F(Freeze, FiveSlotsShrinkInSteps)
{
	std::vector<db_pgno_t> same;
	for (db_pgno_t p = 0; p < kPages; ++p) {
		if (same.empty() || bucket_of(p) == bucket_of(same[0]))
			same.push_back(p);
		if (same.size() == 5)
			break;
	}
	ASSERT_EQ(same.size(), 5u);
	for (db_pgno_t p : same)
		freeze(p);			// slots 1..5 in order
	std::string path = freezer(same[0]);
	ASSERT_EQ(header(path)[2], 5u);

	struct Step {
		int slot;
		long slots_after;
		uint32_t freep, maxpgno;
	};
	const Step steps[] = {
		{3, 6, 3, 5},
		{5, 5, 3, 4},
		{4, 3, 0, 2},
	};
	for (const Step &st : steps) {
		db_pgno_t p = same[st.slot - 1];
		EXPECT_EQ(first_byte(p), 0x10 + (int)(p % 200)) << st.slot;
		EXPECT_EQ(size_of(path), st.slots_after * (long)kPage) << st.slot;
		std::vector<uint32_t> h = header(path);
		EXPECT_EQ(h[1], st.freep) << st.slot;
		EXPECT_EQ(h[2], st.maxpgno) << st.slot;
	}
	EXPECT_EQ(first_byte(same[0]), 0x10 + (int)(same[0] % 200));
	EXPECT_EQ(first_byte(same[1]), 0x10 + (int)(same[1] % 200));
	EXPECT_EQ(size_of(path), -1);
}

// A damaged freezer file is an error, not a crash.
TEST_F(Freeze, DamagedFileIsReported)
{
	freeze(7);
	std::string path = freezer(7);
	{
		std::fstream io(path, std::ios::binary | std::ios::in |
		    std::ios::out);
		uint32_t bad = 0x12345678;
		io.write(reinterpret_cast<char *>(&bad), 4);
	}
	void *page = nullptr;
	db_pgno_t pg = 7;
	EXPECT_EQ((*f_)->get(f_->get(), &pg, nullptr, 0, &page), EINVAL);
	EXPECT_TRUE(env_.cap.has_error("__memp_bh_thaw")) << env_.cap.all_errors();
}

} // namespace
