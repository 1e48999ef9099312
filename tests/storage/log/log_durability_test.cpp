// What a put promises: a process killed right after a flushed put leaves
// the record on disk; the no-sync settings promise less.  A flush that
// fails is reported as a failure, and a commit record that failed to reach
// the disk is turned into an abort.  Group commit: committers parked on
// one sync are served by one flush.
#include "log_test_util.h"
#include "log/log_int.h"
#include "../support/killed_child.h"
#include "../support/log_records.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace logtest;

namespace {

// Count fsync calls without failing any.
void
count_fsyncs()
{
	__os_fault_set(DB_OS_FAULT_FSYNC, 0x7fffffff, 1, EIO);
}

// The record at lsn as it stands in the file, or "" when it is not there.
std::string
record_on_disk(const TempDir &home, DB_LSN lsn, size_t body_len)
{
	std::string f = read_file(home.file(log_name(lsn.file)));
	if (f.size() < lsn.offset + 12 + body_len ||
	    u32le(f, lsn.offset + 4) != 12 + body_len)
		return "";
	return f.substr(lsn.offset + 12, body_len);
}

TEST(LogDurability, KilledRightAfterThePut)
{
	struct {
		const char *what;
		uint32_t flags;
		bool in_file;		/* written to the file */
		bool synced;		/* and synced by the put */
	} cases[] = {
		{ "flush (sync commit)", DB_FLUSH, true, true },
		{ "write without sync", DB_LOG_WRNOSYNC, true, false },
		{ "no sync", 0, false, false },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		const std::string b = body(77, 5);
		std::array<uint32_t, 3> msg{};
		ASSERT_TRUE(kvtest::run_then_kill([&] {
			Captured cap;
			Env dbenv(&cap);
			if (open_log_env(dbenv, home) != 0)
				_exit(1);
			DB_LSN pre, lsn;
			if (put(dbenv, body(10), &pre, DB_FLUSH) != 0)
				_exit(2);
			count_fsyncs();
			if (put(dbenv, b, &lsn, c.flags) != 0)
				_exit(3);
			return std::array<uint32_t, 3>{ lsn.file, lsn.offset,
			    __os_fault_calls(DB_OS_FAULT_FSYNC) };
		}, &msg));

		DB_LSN lsn = { msg[0], msg[1] };
		EXPECT_EQ(msg[2] >= 1, c.synced);
		EXPECT_EQ(record_on_disk(home, lsn, b.size()) == b, c.in_file);

		// A new process recovers the end of the log from the files.
		for (auto &e : std::filesystem::directory_iterator(home.path()))
			if (e.path().filename().string().rfind("__db.", 0) == 0)
				std::filesystem::remove(e.path());
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0)
		    << cap.all_errors();
		Cursor cur(dbenv);
		DB_LSN l;
		std::string got;
		ASSERT_EQ(cur.step(DB_LAST, &l, &got), 0);
		if (c.in_file) {
			EXPECT_TRUE(lsn_eq(l, lsn.file, lsn.offset));
			EXPECT_EQ(got, b);
		} else
			EXPECT_EQ(got, body(10));
		DB_LOG_STAT *sp;
		ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, 0), 0);
		EXPECT_EQ(sp->cur_offset, l.offset + 12 + got.size());
		free(sp);
	}
	__os_fault_clear();
}

using kvtest::commit_body;

int
put_commit(Env &dbenv, const std::string &b, DB_LSN *lsnp)
{
	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = (void *)b.data();
	dbt.size = (uint32_t)b.size();
	return __log_write_record(dbenv.env(), lsnp, &dbt,
	    LOG_PUT_FLUSH | LOG_PUT_COMMIT);
}

// A commit whose flush fails is never reported as durable.
TEST(LogDurability, FailedFlushOfACommit)
{
	struct {
		const char *what;
		db_os_fault_t kind;
		int error;
		int ret;
		uint32_t opcode_on_disk;	/* 0: not checked */
		bool panics;
	} cases[] = {
		{ "buffer write fails", DB_OS_FAULT_WRITE, ENOSPC, ENOSPC, 3,
		    false },
		{ "sync fails", DB_OS_FAULT_FSYNC, EIO, DB_RUNRECOVERY, 0,
		    true },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TempDir home;
		Captured cap;
		Env dbenv(&cap);
		ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
		DB_LSN pre, lsn;
		ASSERT_EQ(put(dbenv, body(10), &pre, DB_FLUSH), 0);
		__os_fault_set(c.kind, 1, 1, c.error);
		int ret = put_commit(dbenv, commit_body(0x80000001), &lsn);
		__os_fault_clear();
		EXPECT_EQ(ret, c.ret) << cap.all_errors();
		EXPECT_EQ(PANIC_ISSET(dbenv.env()) != 0, c.panics);
		if (c.opcode_on_disk != 0) {
			std::string rec = record_on_disk(home, lsn, 32);
			ASSERT_EQ(rec.size(), 32u);
			EXPECT_EQ(u32le(rec, 0), 10u);
			EXPECT_EQ(u32le(rec, 16), c.opcode_on_disk);
			// The rewritten record still checksums.
			Cursor cur(dbenv);
			std::string got;
			ASSERT_EQ(cur.step(DB_SET, &lsn, &got), 0);
			EXPECT_EQ(u32le(got, 16), 3u);
		}
		if (c.panics)
			__env_panic_flag_set(dbenv.env(), 0);
	}
}

// Two committers park while a sync runs that covers neither: the first
// is elected and syncs for both; one flush serves two commits.
TEST(LogGroupCommit, TwoParkedCommittersOneSync)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE | DB_THREAD), 0);
	DB_LOG *dblp = dbenv.env()->lg_handle;
	LOG *lp = LOG_PRIMARY(dblp);
	DB_LSN pre;
	ASSERT_EQ(put(dbenv, body(10), &pre, DB_FLUSH), 0);

	// Pretend a sync is in progress.
	ASSERT_EQ(MUTEX_LOCK(dbenv.env(), lp->region_mutex), 0);
	lp->in_flush = 1;
	ASSERT_EQ(MUTEX_UNLOCK(dbenv.env(), lp->region_mutex), 0);

	DB_LSN lsns[2];
	int rets[2] = { -1, -1 };
	std::thread t[2];
	for (int i = 0; i < 2; ++i)
		t[i] = std::thread([&, i] {
			rets[i] = put(dbenv, body(50, 10 + i), &lsns[i],
			    DB_FLUSH);
		});
	uint32_t waiters = 0;
	for (int i = 0; i < 5000 && waiters < 2; ++i) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_EQ(MUTEX_LOCK(dbenv.env(), lp->region_mutex), 0);
		waiters = lp->commit_waiters;
		ASSERT_EQ(MUTEX_UNLOCK(dbenv.env(), lp->region_mutex), 0);
	}
	ASSERT_EQ(waiters, 2u);

	// The pretended sync ends without covering them.  The elected one
	// is counted in in_flush and no longer as parked, even before it
	// runs; the other stays parked for the elected one's sync.
	DB_LOG_STAT *sp;
	ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, DB_STATS_RESET), 0);
	free(sp);
	count_fsyncs();
	ASSERT_EQ(MUTEX_LOCK(dbenv.env(), lp->region_mutex), 0);
	--lp->in_flush;
	__log_flush_release_waiters(dblp, 0);
	EXPECT_EQ(lp->commit_waiters, 1u);
	EXPECT_EQ(lp->in_flush, 1u);
	ASSERT_EQ(MUTEX_UNLOCK(dbenv.env(), lp->region_mutex), 0);
	for (auto &x : t)
		x.join();
	uint32_t syncs = __os_fault_calls(DB_OS_FAULT_FSYNC);
	__os_fault_clear();

	EXPECT_EQ(rets[0], 0);
	EXPECT_EQ(rets[1], 0);
	EXPECT_EQ(syncs, 1u);
	ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, 0), 0);
	EXPECT_EQ(sp->flushes, 1u);
	EXPECT_EQ(sp->max_commits_per_flush, 2u);
	EXPECT_EQ(sp->min_commits_per_flush, 2u);
	for (auto &l : lsns)
		EXPECT_LT(log_compare(&l, &lp->s_lsn), 0);
	free(sp);
	ASSERT_EQ(dbenv->log_stat_print(dbenv.get(), 0), 0);
	EXPECT_TRUE(cap.has_message("2\tMaximum commits in a log flush"));
}

// The group a flusher gathers: the committers the last flush served or
// left parked; a smaller group lowers it by one a flush only (the members
// of a group whose flusher synced alone are on their way back).
TEST(LogGroupCommit, ExpectedGroupFallsByOneAFlush)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE | DB_THREAD), 0);
	DB_LOG *dblp = dbenv.env()->lg_handle;
	LOG *lp = LOG_PRIMARY(dblp);
	struct {
		uint32_t before, served, after;
	} cases[] = {
		{ 0, 1, 1 }, { 1, 4, 4 }, { 4, 1, 3 }, { 3, 1, 2 },
		{ 2, 1, 1 }, { 4, 3, 3 }, { 4, 5, 5 }, { 8, 0, 7 },
	};
	ASSERT_EQ(MUTEX_LOCK(dbenv.env(), lp->region_mutex), 0);
	for (const auto &c : cases) {
		lp->commit_expect = c.before;
		__log_flush_release_waiters(dblp, c.served);
		EXPECT_EQ(lp->commit_expect, c.after)
		    << c.before << " then " << c.served;
	}
	ASSERT_EQ(MUTEX_UNLOCK(dbenv.env(), lp->region_mutex), 0);
}

TEST(LogFlush, Boundaries)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 0, 0, DB_PRIVATE), 0);
	DB_LSN a;
	ASSERT_EQ(put(dbenv, body(10), &a, DB_FLUSH), 0);
	count_fsyncs();
	EXPECT_EQ(dbenv->log_flush(dbenv.get(), &a), 0);  /* already synced */
	EXPECT_EQ(__os_fault_calls(DB_OS_FAULT_FSYNC), 0u);
	DB_LSN past = { a.file, a.offset + 1000 };
	EXPECT_EQ(dbenv->log_flush(dbenv.get(), &past), DB_RUNRECOVERY);
	EXPECT_TRUE(cap.has_error("past current end-of-log"));
	__os_fault_clear();
	__env_panic_flag_set(dbenv.env(), 0);

	DBT dbt;
	memset(&dbt, 0, sizeof(dbt));
	EXPECT_EQ(dbenv->log_put(dbenv.get(), &a, &dbt, 0x21), EINVAL);
	EXPECT_EQ(dbenv->log_put(dbenv.get(), &a, &dbt, 0x10), EINVAL);
}

} // namespace

namespace {

using envtest::Sync;
using envtest::SyncRecord;

// Committers arrive while the first one's sync is held in the system
// call; they must all park and be served together by one more sync,
// whatever the scheduling: a committer that synced for itself would take
// a sync of its own, and one that never parked would keep the held sync
// waiting.
TEST(LogGroupCommit, ConcurrentCommittersShareSyncs)
{
	const uint32_t T = 8;
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 256 * 1024, 0,
	    DB_PRIVATE | DB_THREAD), 0);
	LOG *lp = LOG_PRIMARY(dbenv.env()->lg_handle);
	DB_LSN pre;
	ASSERT_EQ(put(dbenv, body(10), &pre, DB_FLUSH), 0);
	DB_LOG_STAT *sp;
	ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, DB_STATS_RESET), 0);
	free(sp);

	// Hold the first sync until every other committer is parked (the
	// bound only keeps a broken build from hanging).
	struct Gate {
		LOG *lp;
		uint32_t parked;
		std::atomic<int> calls{ 0 };
		bool all_parked = false;
	} gate{ lp, T - 1 };
	__os_fault_set_sync_hook([](void *arg, const char *) {
		Gate *g = (Gate *)arg;
		if (g->calls++ != 0)
			return;
		for (int i = 0; i < 10000; ++i) {
			if (__atomic_load_n(&g->lp->commit_waiters,
			    __ATOMIC_ACQUIRE) == g->parked) {
				g->all_parked = true;
				return;
			}
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(1));
		}
	}, &gate);
	SyncRecord rec;
	DB_LSN lsns[T];
	int rets[T];
	std::vector<std::thread> ts;
	for (uint32_t i = 0; i < T; ++i)
		ts.emplace_back([&, i] {
			rets[i] = put(dbenv, body(64, 100 + i), &lsns[i],
			    DB_FLUSH);
		});
	for (auto &x : ts)
		x.join();
	__os_fault_set_sync_hook(nullptr, nullptr);

	EXPECT_TRUE(gate.all_parked);
	for (uint32_t i = 0; i < T; ++i) {
		EXPECT_EQ(rets[i], 0) << cap.all_errors();
		EXPECT_LT(log_compare(&lsns[i], &lp->s_lsn), 0);
	}
	EXPECT_EQ(rec.syncs().size(), 2u);
	EXPECT_EQ(rec.files_named("/" + log_name(1)), 2u);
	ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, 0), 0);
	EXPECT_EQ(sp->flushes, 2u);
	EXPECT_EQ(sp->max_commits_per_flush, T - 1);
	free(sp);
}

// Many threads committing at once, freely: every put returns durable,
// the log holds every record once, and every flush is one sync of the
// log file.
TEST(LogGroupCommit, ConcurrentCommitters)
{
	const int T = 8, N = 150;
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 256 * 1024, 0,
	    DB_PRIVATE | DB_THREAD), 0);
	SyncRecord rec;
	std::atomic<int> failures{ 0 };
	std::vector<std::thread> ts;
	for (int t = 0; t < T; ++t)
		ts.emplace_back([&, t] {
			for (int i = 0; i < N; ++i) {
				DB_LSN lsn;
				if (put(dbenv, body(64, (uint32_t)(t * 1000 + i)),
				    &lsn, DB_FLUSH) != 0 ||
				    log_compare(&lsn, &LOG_PRIMARY(
				    dbenv.env()->lg_handle)->s_lsn) >= 0)
					++failures;
			}
		});
	for (auto &x : ts)
		x.join();
	EXPECT_EQ(failures.load(), 0) << cap.all_errors();
	DB_LOG_STAT *sp;
	ASSERT_EQ(dbenv->log_stat(dbenv.get(), &sp, 0), 0);
	EXPECT_EQ(sp->records, (uint64_t)(T * N));
	size_t file_syncs = 0;
	for (const Sync &s : rec.syncs())
		file_syncs += !s.dir;
	EXPECT_EQ(file_syncs, sp->flushes);
	free(sp);
	Cursor c(dbenv);
	DB_LSN l;
	std::string got;
	int n = 0;
	while (c.step(DB_NEXT, &l, &got) == 0)
		++n;
	EXPECT_EQ(n, T * N);
}

// A log file's name is made durable before any commit in it returns: the
// directory is synced after the file is created, with the environment or
// at a switch, and before the file's first data sync.
TEST(LogDurability, NewLogFileNameSyncedBeforeItsFirstCommit)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	const std::string f1 = home.file(log_name(1)), f2 =
	    home.file(log_name(2));
	SyncRecord rec;
	ASSERT_EQ(open_log_env(dbenv, home, 64 * 1024, 16 * 1024,
	    DB_PRIVATE), 0) << cap.all_errors();
	DB_LSN lsn;
	ASSERT_EQ(put(dbenv, body(100), &lsn, DB_FLUSH), 0);
	EXPECT_EQ(rec.syncs(), (std::vector<Sync>{ { home.path(), true },
	    { f1, false } }));

	// Fill file 1 without syncs, then cross into file 2 with a commit.
	while (lsn.file == 1)
		ASSERT_EQ(put(dbenv, body(4000), &lsn, 0), 0);
	SyncRecord at_switch;
	ASSERT_EQ(put(dbenv, body(100), &lsn, DB_FLUSH), 0);
	ASSERT_EQ(lsn.file, 2u);
	std::vector<Sync> got = at_switch.syncs();
	auto dir = std::find(got.begin(), got.end(), Sync{ home.path(), true });
	auto data = std::find(got.begin(), got.end(), Sync{ f2, false });
	ASSERT_NE(dir, got.end()) << ::testing::PrintToString(got);
	ASSERT_NE(data, got.end()) << ::testing::PrintToString(got);
	EXPECT_LT(dir - got.begin(), data - got.begin());
}

// Truncating the log removes the later files and syncs the directory
// before the truncation is relied on.
TEST(LogDurability, RemovedLogFilesStayRemoved)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	ASSERT_EQ(open_log_env(dbenv, home, 64 * 1024, 16 * 1024,
	    DB_PRIVATE), 0) << cap.all_errors();
	DB_LSN keep, lsn;
	ASSERT_EQ(put(dbenv, body(100), &keep, DB_FLUSH), 0);
	for (lsn = keep; lsn.file < 3;)
		ASSERT_EQ(put(dbenv, body(4000), &lsn, DB_FLUSH), 0);
	SyncRecord rec;
	ASSERT_EQ(__log_truncate_to_lsn(dbenv.env(), &keep, nullptr, nullptr),
	    0) << cap.all_errors();
	EXPECT_FALSE(envtest::exists(home.file(log_name(2))));
	EXPECT_FALSE(envtest::exists(home.file(log_name(3))));
	std::vector<Sync> got = rec.syncs();
	EXPECT_NE(std::find(got.begin(), got.end(), Sync{ home.path(), true }),
	    got.end()) << ::testing::PrintToString(got);
}

} // namespace
