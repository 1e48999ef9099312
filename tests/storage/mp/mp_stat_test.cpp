// Cache statistics: the record and the per-file array, a reset, the flag
// checks, the text of the dump (64-bit counters printed whole, hit ratios)
// and the structure dump.
#include "mp_test_util.h"

#include <atomic>
#include <sstream>
#include <thread>

using namespace mptest;

namespace {

// Both the size of the files built here and the page size they are opened with. The dump test
// expects the literal text 4096 for the page size, so a change here has to be made there too.
constexpr size_t kPage = 4096;

// The message callback gets no argument of the test's own, so the place to store lines is passed
// through this global. While it is null, capture_line drops the message.
std::vector<std::string> *g_lines;

void
capture_line(const DB_ENV *, const char *msg)
{
	if (g_lines != nullptr)
		g_lines->push_back(msg);
}

bool
has_line(const std::vector<std::string> &lines, const std::string &want)
{
	for (const auto &l : lines)
		if (l == want)
			return true;
	return false;
}

bool
has_prefix(const std::vector<std::string> &lines, const std::string &want)
{
	// A line shorter than the wanted text compares unequal, so it is no match, and an empty line
	// is harmless because position 0 is valid in it.
	for (const auto &l : lines)
		if (l.compare(0, want.size(), want) == 0)
			return true;
	return false;
}

std::string
joined(const std::vector<std::string> &lines)
{
	std::string s;
	for (const auto &l : lines)
		s += l + "\n";
	return s;
}

class Stat : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A fatal failure in SetUp makes the test body be skipped, so the tests can use env_
		// without checking it again.
		ASSERT_EQ(env_.open_ret, 0) << env_.cap.all_errors();
		env_->set_msgcall(env_.get(), capture_line);
		g_lines = &lines_;
	}
	// lines_ is declared after env_ and so is destroyed before it. With the pointer cleared here,
	// a message sent while env_ closes cannot be stored in a vector that is gone.
	void TearDown() override { g_lines = nullptr; }

	// A file of 3 pages read twice: 3 misses, then 3 hits.
	void read_twice(File &f)
	{
		make_file(env_.file("s.db"), 3 * kPage);
		ASSERT_EQ(f.open(env_.file("s.db").c_str(), 0, kPage), 0);
		for (int r = 0; r < 2; ++r)
			for (db_pgno_t p = 0; p < 3; ++p) {
				void *page;
				// The get takes the page number by pointer, so it is given a copy and the loop
				// counter stays out of its reach.
				db_pgno_t pg = p;
				// ASSERT needs a function returning void, and a failure leaves only this helper,
				// not the test that called it.
				ASSERT_EQ(f->get(f.get(), &pg, nullptr, 0,
				    &page), 0);
				ASSERT_EQ(f->put(f.get(), page,
				    DB_PRIORITY_UNCHANGED, 0), 0);
			}
	}

	Env env_;
	std::vector<std::string> lines_;
};

TEST_F(Stat, RecordAndPerFileArray)
{
	DB_MPOOL_STAT *sp;
	DB_MPOOL_FSTAT **fsp;
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, 0), 0);
	EXPECT_EQ(fsp, nullptr);		// no files yet
	EXPECT_EQ(sp->st_regions, 1u);
	EXPECT_EQ(sp->st_page_count, 0u);
	free(sp);

	File f(env_);
	read_twice(f);
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, 0), 0);
	EXPECT_EQ(sp->st_page_count, 3u);
	EXPECT_EQ(sp->st_clean_count, 3u);
	EXPECT_EQ(sp->st_dirty_count, 0u);
	EXPECT_EQ(sp->st_region_size, (size_t)env_.dbmp()->reginfo[0].rp->size);
	ASSERT_NE(fsp, nullptr);
	ASSERT_NE(fsp[0], nullptr);
	// A null pointer ends the array, so one open file gives one entry and then the end mark.
	EXPECT_EQ(fsp[1], nullptr);
	EXPECT_EQ(std::string(fsp[0]->st_file_name), env_.file("s.db"));
	EXPECT_EQ(fsp[0]->st_page_size, kPage);
	EXPECT_EQ(fsp[0]->st_hits, 3u);
	EXPECT_EQ(fsp[0]->st_misses, 3u);
	EXPECT_EQ(fsp[0]->st_read_in, 3u);
	// Kept past the free, because the reset call below must still return this same total.
	uint64_t hits = sp->st_hits;
	free(sp);
	// One free releases the whole array; its entries are not freed one by one.
	free(fsp);
	EXPECT_GE(hits, 3u);

	// A reset hands back the counters and leaves them at 0, keeping the
	// sizes and the page count.
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, nullptr, DB_STAT_RESET), 0);
	EXPECT_EQ(sp->st_hits, hits);
	free(sp);
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, 0), 0);
	EXPECT_EQ(sp->st_hits, 0u);
	EXPECT_EQ(sp->st_misses, 0u);
	EXPECT_EQ(sp->st_page_count, 3u);
	EXPECT_NE(sp->st_cache_bytes, 0u);
	EXPECT_EQ(sp->st_bucket_count, env_.mp0()->htab_buckets);
	// The reset call did not ask for the per-file array, yet the file's own hits must be 0 as
	// well: a reset reaches every file's counters whether or not they are returned.
	EXPECT_EQ(fsp[0]->st_hits, 0u);
	EXPECT_EQ(fsp[0]->st_page_size, kPage);
	free(sp);
	free(fsp);
}

// A file whose record is freed (last handle closed, no buffer left) hands
// its counts to the cache's totals: the record goes from the per-file
// array and the totals keep its hits, misses and reads, also through
// later calls.
TEST_F(Stat, FreedFileRecordKeepsItsCountsInTheTotals)
{
	File f(env_);
	read_twice(f);
	// Drops the three buffers, so that the later close can free the file's record. No put follows
	// these gets, and the page count of 0 below shows that the buffers are gone.
	for (db_pgno_t p = 0; p < 3; ++p) {
		void *page;
		db_pgno_t pg = p;
		ASSERT_EQ(__memp_page_get(f.get(), &pg, nullptr, nullptr,
		    DB_MPOOL_FREE, &page), 0) << env_.cap.all_errors();
	}
	DB_MPOOL_STAT *sp;
	DB_MPOOL_FSTAT **fsp;
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, 0), 0);
	ASSERT_NE(fsp, nullptr);
	EXPECT_EQ(sp->st_page_count, 0u);
	// The baseline is taken after the freeing gets, so whatever they add to the hits is already in
	// it. That is why hits is only bounded from below, while the rounds after the close compare
	// for equality.
	const uint64_t hits = sp->st_hits, misses = sp->st_misses,
	    read_in = sp->st_read_in;
	EXPECT_GE(hits, 3u);
	EXPECT_EQ(misses, 3u);
	EXPECT_EQ(read_in, 3u);
	free(sp);
	free(fsp);
	ASSERT_EQ(f.close(), 0);

	// The second round would show counts that the first call lost or added to the totals again.
	for (int round = 0; round < 2; ++round) {
		ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, 0), 0);
		EXPECT_EQ(fsp, nullptr) << "the record is still listed";
		EXPECT_EQ(sp->st_hits, hits) << round;
		EXPECT_EQ(sp->st_misses, misses) << round;
		EXPECT_EQ(sp->st_read_in, read_in) << round;
		free(sp);
		free(fsp);
	}
}

// Hits made at once by several threads, each with its own handle, are all
// counted, in the per-file array and in the record, and a reset clears
// what the threads counted.
TEST_F(Stat, HitsFromThreadsAllCounted)
{
	constexpr int kThreads = 6, kRounds = 3000;
	File f(env_);
	// Brings all three pages into the cache before the threads start, so that their gets find the
	// pages there.
	read_twice(f);
	std::atomic<int> failures{0};
	std::vector<std::thread> ts;
	for (int t = 0; t < kThreads; ++t)
		ts.emplace_back([&] {
			DB_MPOOLFILE *m;
			if (env_->memp_fcreate(env_.get(), &m, 0) != 0) {
				++failures;
				return;
			}
			if (m->open(m, env_.file("s.db").c_str(), 0, 0600,
			    kPage) != 0) {
				(void)m->close(m, 0);
				++failures;
				return;
			}
			for (int r = 0; r < kRounds; ++r) {
				// Cycles through pages 0, 1 and 2, the only pages of the file.
				db_pgno_t pg = (db_pgno_t)(r % 3);
				void *page;
				if (m->get(m, &pg, nullptr, 0, &page) != 0 ||
				    m->put(m, page, DB_PRIORITY_UNCHANGED,
				    0) != 0)
					++failures;
			}
			if (m->close(m, 0) != 0)
				++failures;
		});
	// Joined before any check, since destroying a thread that is still joinable ends the program
	// and the counts are final only now.
	for (auto &t : ts)
		t.join();
	ASSERT_EQ(failures.load(), 0);

	// 3 hits from read_twice plus 6 * 3000 from the threads make 18003. The cast has the product
	// computed in 64 bits.
	const uint64_t want = 3 + (uint64_t)kThreads * kRounds;
	DB_MPOOL_STAT *sp;
	DB_MPOOL_FSTAT **fsp;
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, 0), 0);
	ASSERT_NE(fsp, nullptr);
	ASSERT_NE(fsp[0], nullptr);
	EXPECT_EQ(fsp[0]->st_hits, want);
	EXPECT_EQ(sp->st_hits, want);
	// The three misses of read_twice searched the hash table too, so at least 18006 searches are
	// due.
	EXPECT_GE(sp->st_searches, want + 3);
	EXPECT_GE(sp->st_chain_examined, want);	// each hit looked at its page
	EXPECT_GE(sp->st_longest_chain, 1u);
	free(sp);
	free(fsp);
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, DB_STAT_RESET), 0);
	free(sp);
	free(fsp);
	ASSERT_EQ(env_->memp_stat(env_.get(), &sp, &fsp, 0), 0);
	EXPECT_EQ(fsp[0]->st_hits, 0u);
	EXPECT_EQ(sp->st_searches, 0u);
	EXPECT_EQ(sp->st_longest_chain, 0u);
	free(sp);
	free(fsp);
}

struct FlagCase {
	const char *name;
	bool print;		// memp_stat_print, else memp_stat
	uint32_t flags;
	int want;
};

class StatFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(StatFlags, OnlyTheDocumentedFlags)
{
	const FlagCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	std::vector<std::string> lines;
	// Only non-fatal checks follow, so the line that clears the pointer is reached before the
	// local vector goes away.
	g_lines = &lines;
	env->set_msgcall(env.get(), capture_line);
	// The print cases do not set it, and freeing a null pointer does nothing.
	DB_MPOOL_STAT *sp = nullptr;
	int ret = c.print ? env->memp_stat_print(env.get(), c.flags) :
	    env->memp_stat(env.get(), &sp, nullptr, c.flags);
	EXPECT_EQ(ret, c.want) << env.cap.all_errors();
	free(sp);
	g_lines = nullptr;
}

// DB_STAT_EVERYTHING appears twice on purpose: memp_stat refuses it and memp_stat_print takes it.
INSTANTIATE_TEST_SUITE_P(Cache, StatFlags, ::testing::Values(
    FlagCase{"stat_reset", false, DB_STAT_RESET, 0},
    FlagCase{"stat_everything", false, DB_STAT_EVERYTHING, EINVAL},
    FlagCase{"print_plain", true, 0, 0},
    FlagCase{"print_all", true, DB_STAT_EVERYTHING, 0},
    FlagCase{"print_detail", true, DB_STAT_CACHE_DETAIL, 0},
    FlagCase{"print_subsystems", true, DB_STAT_SUBSYSTEMS, EINVAL},
    FlagCase{"print_walk_all", true, 0x10, EINVAL}),
    [](const ::testing::TestParamInfo<FlagCase> &i) {
	    // The name becomes part of the test's name, so it must be unique in the table and hold
	    // only letters, digits and underscores.
	    return std::string(i.param.name);
    });

TEST_F(Stat, TextOfTheDump)
{
	File f(env_);
	read_twice(f);
	// A count past 32 bits must print whole.
	env_.mp0()->stat.st_dirty_evicted = 5000000000ULL;
	// Added to the allocations already made by the reads, so the exact sum is not fixed and the
	// check below stops at the rounded 12345M. The evicted count is set outright, so its full text
	// can be compared.
	env_.mp0()->stat.st_allocs += 12345678901ULL;
	ASSERT_EQ(env_->memp_stat_print(env_.get(), 0), 0) << env_.cap.all_errors();

	// With 3 hits and 3 misses the ratio is 3 of 6, or 50%.
	const std::string want[] = {
		"1\tNumber of caches",
		"1\tMaximum number of caches",
		"3\tRequested pages found in the cache (50%)",
		"3\tRequested pages not found in the cache",
		"3\tPages read into the cache",
		"5000M\tDirty pages forced from the cache (5000000000)",
		"3\tCurrent total page count",
		"3\tCurrent clean page count",
		"0\tCurrent dirty page count",
		"Pool File: " + env_.file("s.db"),
		"4096\tPage size",
	};
	for (const auto &w : want)
		EXPECT_TRUE(has_line(lines_, w)) << w << "\n" << joined(lines_);
	EXPECT_TRUE(has_prefix(lines_, "12345M\tThe number of page allocations"))
	    << joined(lines_);
	EXPECT_TRUE(has_prefix(lines_, "0\tThe number of hash bucket locks "
	    "that required waiting (")) << joined(lines_);
	EXPECT_FALSE(has_line(lines_, "MPOOL structure:"));

	// The order of the count lines follows the table.
	auto pos = [&](const std::string &label) {
		for (size_t i = 0; i < lines_.size(); ++i)
			if (lines_[i].find(label) != std::string::npos)
				return (long)i;
		return -1L;
	};
	EXPECT_LT(pos("Total cache size"), pos("Number of caches"));
	// The second label is also part of the "not found in the cache" line; pos returns the first
	// line that contains it.
	EXPECT_LT(pos("Requested pages mapped"), pos("found in the cache"));
	EXPECT_LT(pos("Current dirty page count"), pos("Number of hash buckets"));
	EXPECT_LT(pos("The number of frozen buffers freed"),
	    pos("The number of page allocations"));
	EXPECT_LT(pos("Threads waited on page I/O"),
	    pos("The number of times a sync is interrupted"));
}

TEST_F(Stat, HitRatioWithoutRequestsIsZero)
{
	// No page was asked for, so hits and misses are both 0 and the ratio would divide by zero; the
	// dump must show 0%.
	ASSERT_EQ(env_->memp_stat_print(env_.get(), 0), 0);
	EXPECT_TRUE(has_line(lines_,
	    "0\tRequested pages found in the cache (0%)")) << joined(lines_);
}

TEST_F(Stat, DetailPrintsStructuresAndBuckets)
{
	File f(env_);
	read_twice(f);
	void *page;
	db_pgno_t pg = 1;
	// Leaves page 1 dirty in the cache, since nothing syncs it before the dump.
	ASSERT_EQ(f->get(f.get(), &pg, nullptr, DB_MPOOL_DIRTY, &page), 0);
	ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);

	ASSERT_EQ(env_->memp_stat_print(env_.get(), DB_STAT_CACHE_DETAIL), 0)
	    << env_.cap.all_errors();
	EXPECT_FALSE(has_prefix(lines_, "3\tRequested pages found"));
	const std::string want[] = {
		"MPOOL structure:",
		"DB_MPOOL handle information:",
		"DB_MPOOLFILE structures:",
		"MPOOLFILE structures:",
		"Cache #1:",
		"bucket #: priority, I/O wait, [mutex]",
		"\tpageno, file, ref, LSN, address, priority, flags",
		"0/0\tMaximum checkpoint LSN",
	};
	for (const auto &w : want)
		EXPECT_TRUE(has_line(lines_, w)) << w << "\n" << joined(lines_);
	EXPECT_TRUE(has_prefix(lines_, "File #1: " + env_.file("s.db") +
	    ": per-process, read/write")) << joined(lines_);
	EXPECT_TRUE(has_prefix(lines_, "BH hash table (")) << joined(lines_);
	// The dirty page's line names its file by position and its flag.
	bool found = false;
	// The 12 characters compared are a tab, page number 1 padded to five columns, and #1, the
	// position that the "File #1:" line gives to s.db.
	for (const auto &l : lines_)
		if (l.compare(0, 12, "\t    1, #1, ") == 0 &&
		    l.find("(dirty)") != std::string::npos)
			found = true;
	EXPECT_TRUE(found) << joined(lines_);
	EXPECT_TRUE(has_prefix(lines_, "bucket ")) << joined(lines_);
}

} // namespace
