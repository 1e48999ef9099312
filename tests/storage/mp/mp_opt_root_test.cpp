// The upper pages a cache file handle keeps for searches: read without a
// latch while the buffer kept for the page holds that page as its current
// image (not while a writer holds it, not once freed, again once the page
// comes back), the pages of one set of the kept table kept side by side
// until it is full, a page of a full set read through its bucket; put
// back when the handle closes; a cache of few buffers refuses them, and
// many threads keeping one at once keep it once.
#include "mp_test_util.h"
#include "mp/mp_int.h"

#include <atomic>
#include <thread>

using namespace mptest;

namespace {

const size_t PSIZE = 4096;

// The first byte of page pgno read through a view of an upper page, or 0
// when no view was given; *latchedp says whether its bucket was held.
int
view_byte(DB_MPOOLFILE *mpf, db_pgno_t pgno, bool *latchedp = nullptr)
{
	MP_OPT_VIEW v;
	uint8_t *p = nullptr;
	int keep = 0, b = 0;
	int ret = __memp_opt_kept(mpf, pgno, &v, &p, &keep);
	if (ret == 0) {
		b = p[0];
		if (latchedp != nullptr)
			*latchedp = v.hp != nullptr;
		if (!__memp_opt_valid(&v))
			b = -2;
		EXPECT_EQ(__memp_opt_release(mpf, &v), 0);
	} else if (ret != DB_PAGE_NOTFOUND)
		b = -1;
	// As a search does: kept once no view is held.
	if (keep) {
		EXPECT_EQ(__memp_opt_keep_page(mpf, nullptr, pgno), 0);
	}
	return (b);
}

// A file of PAGES pages, page i filled with byte 'a' + i % 26: pages 1,
// 1 + MP_OPT_KEPT_SETS, 1 + 2 * MP_OPT_KEPT_SETS ... 1 +
// DB_MPOOLFILE_OPT_KEPT share a set of the kept table, one more than it
// holds.
const int PAGES = DB_MPOOLFILE_OPT_KEPT + 4;

class OptRoot : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
		path = env.file("r.db");
		std::ofstream f(path, std::ios::binary);
		for (int i = 0; i < PAGES; ++i) {
			std::string page(PSIZE, (char)('a' + i % 26));
			f.write(page.data(), PSIZE);
		}
	}
	static void *get(DB_MPOOLFILE *mpf, db_pgno_t pgno, uint32_t flags)
	{
		void *p = nullptr;
		EXPECT_EQ(__memp_page_get(mpf, &pgno, nullptr, nullptr, flags,
		    &p), 0);
		return (p);
	}
	static void put(DB_MPOOLFILE *mpf, void *p)
	{
		EXPECT_EQ(__memp_fput(mpf, nullptr, p, DB_PRIORITY_UNCHANGED),
		    0);
	}
	Env env;
	std::string path;
};

} // namespace

TEST_F(OptRoot, TheKeptBufferServesOnlyItsPageAsItsCurrentImage)
{
	File f(env);
	ASSERT_EQ(f.open(path.c_str(), 0, PSIZE), 0);
	// Other pages cached first: a cache keeps a buffer for each four it
	// holds.
	for (db_pgno_t pg = 2; pg < 48; ++pg)
		put(f.get(), get(f.get(), pg, 0));
	// Page 1 is not cached: no view, but the search keeps it, and the
	// next view goes through the kept buffer.
	bool latched = true;
	ASSERT_EQ(view_byte(f.get(), 1), 0);
	ASSERT_EQ(view_byte(f.get(), 1, &latched), 'b');
	EXPECT_FALSE(latched);
	uint8_t *kept = (uint8_t *)__memp_opt_kept_page(f.get(), 1);
	ASSERT_NE(kept, nullptr);
	EXPECT_EQ(kept[0], 'b');

	// Another page is kept in its own slot, and so is each page of page
	// 1's set until the set is full; a page of the full set is read
	// through its bucket, not through another page's buffer.
	ASSERT_EQ(view_byte(f.get(), 2), 'c');
	ASSERT_EQ(view_byte(f.get(), 2, &latched), 'c');
	EXPECT_FALSE(latched);
	for (uint32_t way = 1; way < MP_OPT_KEPT_WAYS; ++way) {
		const db_pgno_t mate = 1 + way * MP_OPT_KEPT_SETS;
		SCOPED_TRACE(mate);
		ASSERT_EQ(view_byte(f.get(), mate), 0);
		ASSERT_EQ(view_byte(f.get(), mate, &latched), 'a' + mate % 26);
		EXPECT_FALSE(latched);
		uint8_t *mp = (uint8_t *)__memp_opt_kept_page(f.get(), mate);
		ASSERT_NE(mp, nullptr);
		EXPECT_NE(mp, kept);
		EXPECT_EQ(mp[0], 'a' + mate % 26);
	}
	const db_pgno_t twin = 1 + DB_MPOOLFILE_OPT_KEPT;
	static_assert(twin % MP_OPT_KEPT_SETS == 1, "twin shares page 1's set");
	ASSERT_EQ(view_byte(f.get(), twin, &latched), 0);
	put(f.get(), get(f.get(), twin, 0));
	ASSERT_EQ(view_byte(f.get(), twin, &latched), 'a' + twin % 26);
	EXPECT_TRUE(latched);
	EXPECT_EQ(__memp_opt_kept_page(f.get(), twin), nullptr);
	EXPECT_EQ(__memp_opt_kept_page(f.get(), 1), kept);

	// A writer holding the page: no view; a writer between the view
	// and its check: the view is not valid.
	void *w = get(f.get(), 1, DB_MPOOL_DIRTY);
	EXPECT_EQ(view_byte(f.get(), 1), 0);
	put(f.get(), w);
	{
		MP_OPT_VIEW v;
		uint8_t *p = nullptr;
		int keep = 0;
		ASSERT_EQ(__memp_opt_kept(f.get(), 1, &v, &p, &keep), 0);
		EXPECT_EQ(v.hp, nullptr);
		put(f.get(), get(f.get(), 1, DB_MPOOL_DIRTY));
		EXPECT_FALSE(__memp_opt_valid(&v));
		EXPECT_EQ(__memp_opt_release(f.get(), &v), 0);
	}

	// Freed, the page has no view although its buffer stays kept; made
	// again, it is read through the same buffer with its new bytes.
	db_pgno_t pg = 1;
	void *p = nullptr;
	ASSERT_EQ(__memp_page_get(f.get(), &pg, nullptr, nullptr,
	    DB_MPOOL_FREE, &p), 0);
	EXPECT_EQ(__memp_opt_kept_page(f.get(), 1), kept);
	EXPECT_EQ(view_byte(f.get(), 1), 0);
	uint8_t *again = (uint8_t *)get(f.get(), 1, DB_MPOOL_CREATE |
	    DB_MPOOL_DIRTY);
	ASSERT_EQ(again, kept);
	memset(again, 'z', PSIZE);
	put(f.get(), again);
	ASSERT_EQ(view_byte(f.get(), 1, &latched), 'z');
	EXPECT_FALSE(latched);

	// The close puts the kept buffer back: no pins left, no panic.
	ASSERT_EQ(f.close(), 0) << env.cap.all_errors();
	EXPECT_FALSE(env.cap.has_error("left pinned")) << env.cap.all_errors();
	EXPECT_EQ(env.close(), 0) << env.cap.all_errors();
}

// Eight threads take their first root view through one fresh handle at
// once: one buffer is kept, every view reads the page, and the close
// leaves nothing pinned.
TEST_F(OptRoot, ThreadsKeepingAtOnceKeepOneBuffer)
{
	for (int round = 0; round < 20; ++round) {
		File f(env);
		ASSERT_EQ(f.open(path.c_str(), 0, PSIZE), 0);
		for (db_pgno_t pg = 0; pg < 4; ++pg)
			put(f.get(), get(f.get(), pg, 0));
		std::atomic<int> go{0}, bad{0};
		std::vector<std::thread> ts;
		for (int t = 0; t < 8; ++t)
			ts.emplace_back([&] {
				++go;
				while (go.load() < 8)
					;
				for (int i = 0; i < 50; ++i)
					if (view_byte(f.get(), 1) != 'b')
						++bad;
			});
		for (auto &t : ts)
			t.join();
		EXPECT_EQ(bad.load(), 0);
		EXPECT_NE(__memp_opt_kept_page(f.get(), 1), nullptr);
		int copies = 0;
		for (void *b : f.get()->opt_kept)
			if (b != nullptr && ((BH *)b)->pgno == 1)
				++copies;
		EXPECT_EQ(copies, 1);
		ASSERT_EQ(f.close(), 0) << env.cap.all_errors();
	}
	EXPECT_EQ(env.close(), 0) << env.cap.all_errors();
}

// A cache of few buffers keeps at most a quarter of them: the handles
// refused read their roots through the buckets, the pages of a large file
// still cycle through the rest, and every close leaves nothing pinned.
TEST(OptRootSmallCache, HandlesBeyondTheKeptShareReadThroughTheBucket)
{
	EnvConfig cfg;
	cfg.bytes = 160 * 1024;
	Env env(cfg);
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	const int FILES = 24;
	std::vector<std::unique_ptr<File>> files;
	for (int i = 0; i < FILES; ++i) {
		std::string path = env.file("f" + std::to_string(i));
		make_file(path, 2 * PSIZE, 'a' + i);
		files.push_back(std::make_unique<File>(env));
		ASSERT_EQ(files.back()->open(path.c_str(), 0, PSIZE), 0);
	}
	std::string big = env.file("big");
	make_file(big, 200 * PSIZE, 'x');
	File b(env);
	ASSERT_EQ(b.open(big.c_str(), 0, PSIZE), 0);
	for (db_pgno_t pg = 0; pg < 200; ++pg) {
		void *p = nullptr;
		db_pgno_t n = pg;
		ASSERT_EQ(__memp_page_get(b.get(), &n, nullptr, nullptr, 0, &p),
		    0) << env.cap.all_errors();
		ASSERT_EQ(__memp_fput(b.get(), nullptr, p,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	uint32_t buffers = env.mp0()->stat.st_page_count;
	int kept = 0;
	for (int round = 0; round < 3; ++round)
		for (int i = 0; i < FILES; ++i) {
			int b = view_byte(files[i]->get(), 1);
			EXPECT_TRUE(b == 'a' + i || b == 0) << b;
			if (round == 2 && __memp_opt_kept_page(
			    files[i]->get(), 1) != nullptr)
				++kept;
		}
	EXPECT_GT(kept, 0);
	EXPECT_LE(kept, (int)(buffers / 4));
	EXPECT_LT(kept, FILES);
	for (db_pgno_t pg = 0; pg < 200; ++pg) {
		void *p = nullptr;
		db_pgno_t n = pg;
		ASSERT_EQ(__memp_page_get(b.get(), &n, nullptr, nullptr, 0, &p),
		    0) << env.cap.all_errors();
		EXPECT_EQ(((uint8_t *)p)[0], 'x');
		ASSERT_EQ(__memp_fput(b.get(), nullptr, p,
		    DB_PRIORITY_UNCHANGED), 0);
	}
	for (auto &f : files)
		ASSERT_EQ(f->close(), 0) << env.cap.all_errors();
	ASSERT_EQ(b.close(), 0);
	EXPECT_EQ(env.close(), 0) << env.cap.all_errors();
}
