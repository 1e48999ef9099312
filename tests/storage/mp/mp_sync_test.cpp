// Sync and trickle: trickle percentages, the (file, page) order of a sync
// and its single log flush before the first write, the write-ahead rule of
// one page write, syncs with an LSN, the sync of one file, a stop request,
// and a sync that would wait for a page its own thread holds.
#include "mp_test_util.h"
#include "mp/mp_int.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

using namespace mptest;

namespace {

constexpr size_t kPage = 4096;

// The log flush as this test program sees it: the program is linked with
// the flush wrapped (extra.cmake), so the cache's calls land here in place
// of the log's own, and the test can see when, and how far, the log was
// forced.
struct FlushRecord {
	uint32_t calls;		// every call
	uint32_t whole;		// calls for the whole log
	DB_LSN max_lsn;		// highest LSN asked for
};
FlushRecord g_flush;

} // namespace

extern "C" int
__wrap___log_flush_to_lsn(ENV *, const DB_LSN *lsnp)
{
	++g_flush.calls;
	if (lsnp == nullptr)
		++g_flush.whole;
	else if (lsnp->file > g_flush.max_lsn.file ||
	    (lsnp->file == g_flush.max_lsn.file &&
	    lsnp->offset > g_flush.max_lsn.offset))
		g_flush.max_lsn = *lsnp;
	return 0;
}

namespace {

// Logging switched on for the test: the cache only tests that the log
// handle exists before it calls the flush above.
struct LoggingOn {
	explicit LoggingOn(ENV *env) : env_(env)
	{
		env_->lg_handle = reinterpret_cast<struct __db_log *>(&dummy_);
		g_flush = FlushRecord();
	}
	~LoggingOn() { env_->lg_handle = nullptr; }
	ENV *env_;
	int dummy_ = 0;
};

// What the page-out function saw, in order: (file tag, page, whether the
// log was on disk through the page's LSN at that moment).
struct Written {
	char tag;
	db_pgno_t pgno;
	bool wal_ok;
};
std::vector<Written> g_written;

int
record_pgout(DB_ENV *, db_pgno_t pgno, void *page, DBT *cookie)
{
	DB_LSN lsn;
	memcpy(&lsn, page, sizeof(lsn));
	const FlushRecord &r = g_flush;
	bool ok = r.whole > 0 || lsn.file < r.max_lsn.file ||
	    (lsn.file == r.max_lsn.file && lsn.offset <= r.max_lsn.offset);
	g_written.push_back({cookie == nullptr ? '?' :
	    *static_cast<char *>(cookie->data), pgno, ok});
	return 0;
}

int
noop_pgin(DB_ENV *, db_pgno_t, void *, DBT *)
{
	return 0;
}

constexpr int kFtype = 7;

// A file of npages pages whose pages carry an LSN at offset 0, type kFtype
// and a one-byte cookie naming it.
void
open_logged(Env &env, File &f, const char *name, char tag, db_pgno_t npages)
{
	std::string path = env.file(name);
	make_file(path, npages * kPage);
	DBT cookie;
	memset(&cookie, 0, sizeof(cookie));
	cookie.data = &tag;
	cookie.size = 1;
	ASSERT_EQ(f->set_pgcookie(f.get(), &cookie), 0);
	ASSERT_EQ(f->set_lsn_offset(f.get(), 0), 0);
	ASSERT_EQ(f->set_ftype(f.get(), kFtype), 0);
	ASSERT_EQ(f.open(path.c_str(), 0, kPage), 0) << env.cap.all_errors();
}

void
dirty(File &f, db_pgno_t pgno, DB_LSN lsn, uint8_t fill = 0x5a)
{
	void *page;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_DIRTY, &page), 0);
	memset(page, fill, kPage);
	memcpy(page, &lsn, sizeof(lsn));
	ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
}

void
touch(File &f, db_pgno_t pgno)
{
	void *page;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, 0, &page), 0);
	ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
}

uint32_t
dirty_count(Env &env)
{
	DB_MPOOL_STAT *sp;
	EXPECT_EQ(env->memp_stat(env.get(), &sp, nullptr, 0), 0);
	uint32_t n = sp->st_dirty_count;
	free(sp);
	return n;
}

struct TrickleCase {
	const char *name;
	int pct;
	int want_ret;
	int want_wrote;
};

class Trickle : public ::testing::TestWithParam<TrickleCase> {};

// Ten buffers, four of them dirty.
TEST_P(Trickle, WritesUntilTheShareIsClean)
{
	const TrickleCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	File f(env);
	std::string path = env.file("t.db");
	make_file(path, 10 * kPage);
	ASSERT_EQ(f.open(path.c_str(), 0, kPage), 0);
	for (db_pgno_t p = 0; p < 10; ++p)
		touch(f, p);
	for (db_pgno_t p = 0; p < 4; ++p)
		dirty(f, p, DB_LSN{0, 0});
	ASSERT_EQ(env.mp0()->stat.st_page_count, 10u);

	int wrote = -1;
	EXPECT_EQ(env->memp_trickle(env.get(), c.pct, &wrote), c.want_ret);
	EXPECT_EQ(wrote, c.want_wrote);
	EXPECT_EQ(dirty_count(env), 4u - (uint32_t)c.want_wrote);
	EXPECT_EQ(env.mp0()->stat.st_trickle_written, (uint64_t)c.want_wrote);
	std::string msg = "DB_ENV->memp_trickle: " + std::to_string(c.pct) +
	    ": percent must be between 1 and 100";
	EXPECT_EQ(env.cap.has_error(msg), c.want_ret == EINVAL)
	    << env.cap.all_errors();
}

INSTANTIATE_TEST_SUITE_P(Cache, Trickle, ::testing::Values(
    TrickleCase{"all", 100, 0, 4},		// need 10 - clean 6
    TrickleCase{"seventy", 70, 0, 1},		// need 7 - clean 6
    TrickleCase{"half", 50, 0, 0},		// clean 6 >= need 5
    TrickleCase{"one", 1, 0, 0},
    TrickleCase{"zero", 0, EINVAL, 0},
    TrickleCase{"over", 101, EINVAL, 0},
    TrickleCase{"negative", -5, EINVAL, 0}),
    [](const ::testing::TestParamInfo<TrickleCase> &i) {
	    return std::string(i.param.name);
    });

// A stop request set before the trickle ends it in the collection.
TEST(SyncStop, StopRequestInterruptsTrickle)
{
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	File f(env);
	std::string path = env.file("t.db");
	make_file(path, 4 * kPage);
	ASSERT_EQ(f.open(path.c_str(), 0, kPage), 0);
	for (db_pgno_t p = 0; p < 4; ++p)
		dirty(f, p, DB_LSN{0, 0});
	ASSERT_EQ(env->memp_set_config(env.get(), DB_MEMP_STOP_SYNC, 1), 0);
	int wrote = -1;
	EXPECT_EQ(env->memp_trickle(env.get(), 100, &wrote), 0);
	EXPECT_EQ(wrote, 0);
	EXPECT_EQ(env.mp0()->stat.st_sync_interrupts, 1u);
	EXPECT_EQ(dirty_count(env), 4u);
	ASSERT_EQ(env->memp_set_config(env.get(), DB_MEMP_STOP_SYNC, 0), 0);
	EXPECT_EQ(env->memp_trickle(env.get(), 100, &wrote), 0);
	EXPECT_EQ(wrote, 4);
}

// Dirty pages of two files in scattered order reach the disk sorted by file
// and page, after one flush of the whole log.
TEST(SyncOrder, FileAndPageOrderAfterOneLogFlush)
{
	Env env;
	ASSERT_EQ(env.open_ret, 0) << env.cap.all_errors();
	ASSERT_EQ(env->memp_register(env.get(), kFtype, noop_pgin,
	    record_pgout), 0);
	File a(env), b(env);
	open_logged(env, a, "a.db", 'a', 10);
	open_logged(env, b, "b.db", 'b', 10);

	const std::vector<std::pair<File *, db_pgno_t>> order = {
	    {&b, 5}, {&a, 4}, {&b, 1}, {&a, 0}, {&b, 9}, {&a, 7}, {&b, 3}};
	for (const auto &o : order)
		dirty(*o.first, o.second, DB_LSN{1, 100 * (o.second + 1)});

	LoggingOn log(env.env());
	g_written.clear();
	ASSERT_EQ(env->memp_sync(env.get(), nullptr), 0) << env.cap.all_errors();

	// Expected: by MPOOLFILE offset, then page number.
	roff_t off_a = MP_MFP_OFF(env.dbmp(), a.mfp());
	roff_t off_b = MP_MFP_OFF(env.dbmp(), b.mfp());
	std::vector<std::pair<uint64_t, db_pgno_t>> want;
	for (const auto &o : order)
		want.push_back({(uint64_t)(o.first == &a ? off_a : off_b),
		    o.second});
	std::sort(want.begin(), want.end());
	ASSERT_EQ(g_written.size(), want.size());
	for (size_t i = 0; i < want.size(); ++i) {
		char tag = want[i].first == (uint64_t)off_a ? 'a' : 'b';
		EXPECT_EQ(g_written[i].tag, tag) << i;
		EXPECT_EQ(g_written[i].pgno, want[i].second) << i;
		EXPECT_TRUE(g_written[i].wal_ok) << i;
	}
	// One flush of the whole log before the first write; each page write
	// then only checks its own LSN, which is already on disk.
	EXPECT_EQ(g_flush.whole, 1u);
	EXPECT_EQ(g_flush.calls, 1u + want.size());
	EXPECT_EQ(dirty_count(env), 0u);

	// A second sync has nothing to write and does not touch the log.
	g_written.clear();
	uint32_t calls = g_flush.calls;
	ASSERT_EQ(env->memp_sync(env.get(), nullptr), 0);
	EXPECT_TRUE(g_written.empty());
	EXPECT_EQ(g_flush.calls, calls);
}

struct WalCase {
	const char *name;
	int32_t lsn_offset;	// -1: the file's pages carry no LSN
	DB_LSN lsn;
	uint32_t want_calls;
};

class WriteAhead : public ::testing::TestWithParam<WalCase> {};

// One page write forces the log through the page's LSN first, unless the
// page was never logged or the file has no LSNs.
TEST_P(WriteAhead, LogForcedThroughPageLsn)
{
	const WalCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	ASSERT_EQ(env->memp_register(env.get(), kFtype, noop_pgin,
	    record_pgout), 0);
	File f(env);
	std::string path = env.file("w.db");
	make_file(path, 2 * kPage);
	char tag = 'w';
	DBT cookie;
	memset(&cookie, 0, sizeof(cookie));
	cookie.data = &tag;
	cookie.size = 1;
	ASSERT_EQ(f->set_pgcookie(f.get(), &cookie), 0);
	ASSERT_EQ(f->set_lsn_offset(f.get(), c.lsn_offset), 0);
	ASSERT_EQ(f->set_ftype(f.get(), kFtype), 0);
	ASSERT_EQ(f.open(path.c_str(), 0, kPage), 0);

	LoggingOn log(env.env());
	g_written.clear();
	db_pgno_t pgno = 1;
	void *page;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_DIRTY, &page), 0);
	memcpy(page, &c.lsn, sizeof(c.lsn));
	BH *bhp = BH_OF_PAGE(page);
	REGINFO *infop;
	DB_MPOOL_BUCKET *hp;
	uint32_t bucket;
	ASSERT_EQ(__memp_bucket_lookup(env.env(), f.mfp(), pgno, &infop, &hp,
	    &bucket), 0);
	ASSERT_EQ(MUTEX_UNLOCK(env.env(), hp->mtx_hash), 0);
	EXPECT_EQ(__memp_page_write(env.env(), f.get(), hp, bhp), 0);
	EXPECT_FALSE(BH_FLAG_ISSET(bhp, BH_DIRTY));
	ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);

	EXPECT_EQ(g_flush.calls, c.want_calls);
	EXPECT_EQ(g_flush.whole, 0u);
	if (c.want_calls != 0) {
		EXPECT_EQ(g_flush.max_lsn.file, c.lsn.file);
		EXPECT_EQ(g_flush.max_lsn.offset, c.lsn.offset);
	}
	ASSERT_EQ(g_written.size(), 1u);
	EXPECT_EQ(g_written[0].wal_ok, c.want_calls != 0);
}

INSTANTIATE_TEST_SUITE_P(Cache, WriteAhead, ::testing::Values(
    WalCase{"logged", 0, DB_LSN{3, 4000}, 1},
    WalCase{"not_logged", 0, DB_LSN{0, 1}, 0},
    WalCase{"no_lsns", -1, DB_LSN{3, 4000}, 0}),
    [](const ::testing::TestParamInfo<WalCase> &i) {
	    return std::string(i.param.name);
    });

struct LsnCase {
	const char *name;
	DB_LSN recorded;	// region 0's checkpoint LSN before the call
	DB_LSN asked;
	DB_LSN want_back;	// what the argument holds afterwards
	DB_LSN want_recorded;
	uint32_t want_dirty;
};

class SyncLsn : public ::testing::TestWithParam<LsnCase> {};

TEST_P(SyncLsn, WritesOnlyPastTheRecordedLsn)
{
	const LsnCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	File f(env);
	std::string path = env.file("l.db");
	make_file(path, kPage);
	ASSERT_EQ(f.open(path.c_str(), 0, kPage), 0);
	dirty(f, 0, DB_LSN{0, 0});
	env.mp0()->lsn = c.recorded;

	LoggingOn log(env.env());
	DB_LSN lsn = c.asked;
	ASSERT_EQ(env->memp_sync(env.get(), &lsn), 0) << env.cap.all_errors();
	EXPECT_EQ(lsn.file, c.want_back.file);
	EXPECT_EQ(lsn.offset, c.want_back.offset);
	EXPECT_EQ(env.mp0()->lsn.file, c.want_recorded.file);
	EXPECT_EQ(env.mp0()->lsn.offset, c.want_recorded.offset);
	EXPECT_EQ(dirty_count(env), c.want_dirty);
}

INSTANTIATE_TEST_SUITE_P(Cache, SyncLsn, ::testing::Values(
    LsnCase{"before", {3, 50}, {2, 10}, {3, 50}, {3, 50}, 1},
    LsnCase{"equal", {3, 50}, {3, 50}, {3, 50}, {3, 50}, 1},
    LsnCase{"after", {3, 50}, {4, 0}, {4, 0}, {4, 0}, 0}),
    [](const ::testing::TestParamInfo<LsnCase> &i) {
	    return std::string(i.param.name);
    });

// DB_MPOOLFILE->sync writes that file's pages only.
TEST(SyncFile, OnlyTheFilesPages)
{
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	File a(env), b(env);
	make_file(env.file("a.db"), 3 * kPage);
	make_file(env.file("b.db"), 3 * kPage);
	ASSERT_EQ(a.open(env.file("a.db").c_str(), 0, kPage), 0);
	ASSERT_EQ(b.open(env.file("b.db").c_str(), 0, kPage), 0);
	for (db_pgno_t p = 0; p < 3; ++p) {
		dirty(a, p, DB_LSN{0, 0}, 0xa1);
		dirty(b, p, DB_LSN{0, 0}, 0xb1);
	}
	ASSERT_EQ(a->sync(a.get()), 0) << env.cap.all_errors();
	EXPECT_EQ(dirty_count(env), 3u);
	EXPECT_NE(b.mfp()->file_written, 0);
	std::string bytes;
	{
		std::ifstream in(env.file("a.db"), std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(in),
		    std::istreambuf_iterator<char>());
	}
	ASSERT_EQ(bytes.size(), 3 * kPage);
	EXPECT_EQ((uint8_t)bytes[kPage + 100], 0xa1);
}

// A dirty page the syncing thread itself holds can never be written by
// that sync: it fails at once instead of waiting for ever.
TEST(SyncStuck, OwnHeldPageEndsTheSyncWithAnError)
{
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	File f(env);
	make_file(env.file("s.db"), 2 * kPage);
	ASSERT_EQ(f.open(env.file("s.db").c_str(), 0, kPage), 0);
	dirty(f, 0, DB_LSN{0, 0});
	db_pgno_t pgno = 1;
	void *page;
	ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_DIRTY, &page), 0);

	auto t0 = std::chrono::steady_clock::now();
	EXPECT_EQ(env->memp_sync(env.get(), nullptr), EBUSY);
	auto secs = std::chrono::duration_cast<std::chrono::seconds>(
	    std::chrono::steady_clock::now() - t0).count();
	EXPECT_LT(secs, 3);
	EXPECT_TRUE(env.cap.has_error("s.db: unable to flush page: 1"))
	    << env.cap.all_errors();
	EXPECT_EQ(dirty_count(env), 1u);	// page 0 was written

	ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	EXPECT_EQ(env->memp_sync(env.get(), nullptr), 0);
	EXPECT_EQ(dirty_count(env), 0u);
}

} // namespace

namespace {

struct HoldCase {
	const char *name;
	int hold_ms;		// how long the other thread keeps the page
	int want_ret;
	int min_secs, max_secs;	// how long the sync may take
};

class SyncHeld : public ::testing::TestWithParam<HoldCase> {};

// Another thread changes a page (holds it exclusively) while a cache sync
// runs: the sync writes it once it is let go, and gives up with EBUSY when
// it is never let go, instead of waiting for ever.
TEST_P(SyncHeld, WaitsForAWriterButNotForEver)
{
	const HoldCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	File f(env);
	make_file(env.file("h.db"), 2 * kPage);
	ASSERT_EQ(f.open(env.file("h.db").c_str(), 0, kPage), 0);
	dirty(f, 0, DB_LSN{0, 0});

	std::mutex m;
	std::condition_variable cv;
	bool held = false, release = false;
	std::thread writer([&] {
		db_pgno_t pgno = 1;
		void *page;
		ASSERT_EQ(f->get(f.get(), &pgno, nullptr, DB_MPOOL_DIRTY,
		    &page), 0);
		memset(page, 0x3c, kPage);
		std::unique_lock<std::mutex> lk(m);
		held = true;
		cv.notify_all();
		if (c.hold_ms >= 0)
			cv.wait_for(lk, std::chrono::milliseconds(c.hold_ms),
			    [&] { return release; });
		else
			cv.wait(lk, [&] { return release; });
		lk.unlock();
		ASSERT_EQ(f->put(f.get(), page, DB_PRIORITY_UNCHANGED, 0), 0);
	});
	{
		std::unique_lock<std::mutex> lk(m);
		cv.wait(lk, [&] { return held; });
	}
	auto t0 = std::chrono::steady_clock::now();
	int ret = env->memp_sync(env.get(), nullptr);
	auto secs = std::chrono::duration_cast<std::chrono::seconds>(
	    std::chrono::steady_clock::now() - t0).count();
	{
		std::lock_guard<std::mutex> lk(m);
		release = true;
	}
	cv.notify_all();
	writer.join();

	EXPECT_EQ(ret, c.want_ret) << env.cap.all_errors();
	EXPECT_GE(secs, c.min_secs);
	EXPECT_LE(secs, c.max_secs);
	EXPECT_EQ(env.cap.has_error("h.db: unable to flush page: 1"),
	    c.want_ret != 0) << env.cap.all_errors();
	EXPECT_EQ(dirty_count(env), c.want_ret == 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cache, SyncHeld, ::testing::Values(
    HoldCase{"let_go", 1500, 0, 1, 5},
    HoldCase{"held_for_ever", -1, EBUSY, 9, 20}),
    [](const ::testing::TestParamInfo<HoldCase> &i) {
	    return std::string(i.param.name);
    });

} // namespace

namespace {

struct KindCase {
	const char *name;
	uint32_t flags;
	uint32_t want_left;	// dirty pages left of 2 + 2
};

class SyncKinds : public ::testing::TestWithParam<KindCase> {};

// Two dirty pages of a file whose pages carry LSNs and two of one whose
// pages do not: each kind of sync writes the pages it selects.
TEST_P(SyncKinds, SelectsThePagesOfItsKind)
{
	const KindCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	File logged(env), plain(env);
	make_file(env.file("l.db"), 2 * kPage);
	make_file(env.file("p.db"), 2 * kPage);
	ASSERT_EQ(logged->set_lsn_offset(logged.get(), 0), 0);
	ASSERT_EQ(logged.open(env.file("l.db").c_str(), 0, kPage), 0);
	ASSERT_EQ(plain.open(env.file("p.db").c_str(), 0, kPage), 0);
	for (db_pgno_t p = 0; p < 2; ++p) {
		dirty(logged, p, DB_LSN{1, 10});
		dirty(plain, p, DB_LSN{1, 10});
	}
	uint32_t wrote = 99;
	EXPECT_EQ(__memp_sync_pages(env.env(), nullptr, 0, c.flags, &wrote,
	    nullptr), 0) << env.cap.all_errors();
	EXPECT_EQ(dirty_count(env), c.want_left);
	EXPECT_EQ(wrote, 4 - c.want_left);
}

INSTANTIATE_TEST_SUITE_P(Cache, SyncKinds, ::testing::Values(
    KindCase{"cache", MPSYNC_CACHE, 0},
    KindCase{"close", MPSYNC_CACHE | MPSYNC_NO_THROTTLE, 0},
    KindCase{"checkpoint", MPSYNC_CHECKPOINT, 2},
    KindCase{"queue_extents", MPSYNC_QUEUE_EXTENTS, 4},
    KindCase{"alloc", MPSYNC_ALLOC, 0}),
    [](const ::testing::TestParamInfo<KindCase> &i) {
	    return std::string(i.param.name);
    });

struct ThrottleCase {
	const char *name;
	bool nothrottle;
	int min_ms, max_ms;
};

class SyncThrottle : public ::testing::TestWithParam<ThrottleCase> {};

// With at most 2 writes before a 200 ms pause, a sync of 5 pages pauses
// after the second and the fourth write, unless throttling is off.
TEST_P(SyncThrottle, PausesAfterMaxWrites)
{
	const ThrottleCase &c = GetParam();
	Env env;
	ASSERT_EQ(env.open_ret, 0);
	ASSERT_EQ(env->set_mp_max_write(env.get(), 2, 200000), 0);
	if (c.nothrottle) {
		ASSERT_EQ(env->memp_set_config(env.get(),
		    DB_MEMP_NOTHROTTLE, 1), 0);
	}
	File f(env);
	make_file(env.file("t.db"), 5 * kPage);
	ASSERT_EQ(f.open(env.file("t.db").c_str(), 0, kPage), 0);
	for (db_pgno_t p = 0; p < 5; ++p)
		dirty(f, p, DB_LSN{0, 0});
	auto t0 = std::chrono::steady_clock::now();
	ASSERT_EQ(env->memp_sync(env.get(), nullptr), 0);
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
	    std::chrono::steady_clock::now() - t0).count();
	EXPECT_GE(ms, c.min_ms);
	EXPECT_LT(ms, c.max_ms);
}

INSTANTIATE_TEST_SUITE_P(Cache, SyncThrottle, ::testing::Values(
    ThrottleCase{"throttled", false, 400, 5000},
    ThrottleCase{"no_throttle", true, 0, 390}),
    [](const ::testing::TestParamInfo<ThrottleCase> &i) {
	    return std::string(i.param.name);
    });

} // namespace
