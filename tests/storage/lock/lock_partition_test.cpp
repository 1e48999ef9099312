// The partition mutexes around each request and release: taken once per
// call, counted as the statistics report them, left free with the caller
// recorded as the last holder, waited for when busy, and shared by threads
// of several processes.
#include "lock_test_util.h"

#include <sys/wait.h>

#include <atomic>
#include <thread>

namespace {

using namespace locktest;

// The partition mutex of the bucket an object hashes to.
DB_MUTEX *
part_mutex_of(LockEnv &e, const DBT *obj, db_mutex_t *idp = nullptr)
{
	DB_LOCKTAB *lt = e.lt();
	uint32_t bucket = LOCK_BUCKET_OF(lt, __lock_object_hash(obj));
	db_mutex_t id = lt->partition_array[LOCK_PART_OF(lt, bucket)].mutex;
	if (idp != nullptr)
		*idp = id;
	return (MUTEXP_SET(e.env(), id));
}

// Acquisitions of one mutex so far, (waited, not waited).
std::pair<uint64_t, uint64_t>
counts(const DB_MUTEX *m)
{
	return {m->wait_count, m->nowait_count};
}

void
expect_free_and_last_held_by_me(LockEnv &e, const DB_MUTEX *m)
{
	int pid;
	uint32_t tid;

	EXPECT_EQ(MUTEX_FLAGS(m) & DB_MUTEX_LOCKED, 0u);
	EXPECT_EQ(__atomic_load_n(&m->tas, __ATOMIC_SEQ_CST), 0);
	e->thread_id(e.dbenv(), &pid, &tid);
	EXPECT_EQ(m->pid, pid);
	EXPECT_EQ(m->tid, tid);
}

TEST(LockPartitions, EachCallTakesItsPartitionOnceAndLeavesItFree)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 5); }), 0);
	uint32_t a = e.id(), b = e.id();
	DB_LOCK_ILOCK page = ilock(17, 3);
	DBT page_dbt = dbt_of(&page, sizeof(page));
	Obj small("a short name"), large(std::string(61, 'k'));

	struct Case {
		const char *what;
		DBT *obj;
		db_lockmode_t mode;
		bool held_by_other;	// b holds WRITE first: a's request fails
		bool twice;		// a asks twice, sharing the record
	};
	const Case cases[] = {
		{ "page lock", &page_dbt, DB_LOCK_READ, false, false },
		{ "page write lock", &page_dbt, DB_LOCK_WRITE, false, false },
		{ "short key", small.get(), DB_LOCK_READ, false, false },
		{ "key stored outside the object", large.get(), DB_LOCK_WRITE,
		    false, false },
		{ "same mode twice", &page_dbt, DB_LOCK_READ, false, true },
		{ "refused without waiting", &page_dbt, DB_LOCK_READ, true,
		    false },
		{ "long key refused", large.get(), DB_LOCK_READ, true, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		DB_MUTEX *m = part_mutex_of(e, c.obj);
		DB_LOCK other, l1, l2;
		if (c.held_by_other) {
			ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, c.obj,
			    DB_LOCK_WRITE, &other), 0);
		}
		auto before = counts(m);
		uint64_t calls = 0;

		int ret = e->lock_get(e.dbenv(), a, DB_LOCK_NOWAIT, c.obj,
		    c.mode, &l1);
		++calls;
		expect_free_and_last_held_by_me(e, m);
		if (c.held_by_other) {
			EXPECT_EQ(ret, DB_LOCK_NOTGRANTED);
		} else {
			ASSERT_EQ(ret, 0);
			if (c.twice) {
				ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, c.obj,
				    c.mode, &l2), 0);
				++calls;
				EXPECT_EQ(l2.off, l1.off);
				ASSERT_EQ(e->lock_put(e.dbenv(), &l2), 0);
				++calls;
			}
			ASSERT_EQ(e->lock_put(e.dbenv(), &l1), 0);
			++calls;
			expect_free_and_last_held_by_me(e, m);
		}
		auto after = counts(m);
		EXPECT_EQ(after.first, before.first);
		EXPECT_EQ(after.second, before.second + calls);
		if (c.held_by_other) {
			ASSERT_EQ(e->lock_put(e.dbenv(), &other), 0);
		}
	}

	// The statistics add the same counts up over the partitions.
	DB_LOCK_STAT *sp = nullptr;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	uint64_t waits = 0, nowaits = 0;
	for (uint32_t i = 0; i < e.region()->partitions; ++i) {
		DB_MUTEX *m = MUTEXP_SET(e.env(), e.lt()->partition_array[i].mutex);
		waits += m->wait_count;
		nowaits += m->nowait_count;
	}
	EXPECT_EQ(sp->part_waits, waits);
	EXPECT_EQ(sp->part_nowaits, nowaits);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	free(sp);
}

// Requests and releases that find their partition taken wait for it, are
// counted as waits, and hand it on to each other as they finish.
TEST(LockPartitions, RequestsWaitForABusyPartition)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 3); }), 0);
	constexpr int kThreads = 3;
	std::vector<DB_LOCK_ILOCK> pages;
	std::vector<uint32_t> ids;
	db_mutex_t id = MUTEX_INVALID;
	DB_MUTEX *m = nullptr;
	// Pages whose objects share one partition.
	for (db_pgno_t p = 1; (int)pages.size() < kThreads; ++p) {
		DB_LOCK_ILOCK o = ilock(p, 9);
		DBT d = dbt_of(&o, sizeof(o));
		db_mutex_t pmid;
		DB_MUTEX *pm = part_mutex_of(e, &d, &pmid);
		if (m == nullptr) {
			m = pm;
			id = pmid;
		}
		if (pm == m) {
			pages.push_back(o);
			ids.push_back(e.id());
		}
	}
	auto before = counts(m);

	ASSERT_EQ(MUTEX_LOCK(e.env(), id), 0);
	std::atomic<int> failures{0};
	std::vector<std::thread> ts;
	for (int i = 0; i < kThreads; ++i)
		ts.emplace_back([&, i] {
			DBT d = dbt_of(&pages[i], sizeof(pages[i]));
			DB_LOCK l;
			if (e->lock_get(e.dbenv(), ids[i], 0, &d,
			    DB_LOCK_WRITE, &l) != 0 ||
			    e->lock_put(e.dbenv(), &l) != 0)
				++failures;
		});
	for (int i = 0; i < 5000 &&
	    __atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST) < kThreads; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(__atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST), kThreads);
	ASSERT_EQ(MUTEX_UNLOCK(e.env(), id), 0);
	for (auto &t : ts)
		t.join();

	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(__atomic_load_n(&m->tas, __ATOMIC_SEQ_CST), 0);
	EXPECT_EQ(MUTEX_FLAGS(m) & DB_MUTEX_LOCKED, 0u);
	EXPECT_EQ(__atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST), 0);
	auto after = counts(m);
	// Our own take, one each request (every one waited), and each
	// release, which may or may not have found the partition busy.
	EXPECT_EQ(after.first + after.second,
	    before.first + before.second + 1 + 2 * kThreads);
	EXPECT_GE(after.first, before.first + kThreads);
	DB_LOCK_STAT *sp = nullptr;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	EXPECT_EQ(sp->requests, (uint64_t)kThreads);
	EXPECT_EQ(sp->releases, (uint64_t)kThreads);
	free(sp);
}

// Two processes lock and release pages of one partition at once: every
// call takes the shared partition mutex exactly once and nothing is left.
TEST(LockPartitions, TwoProcessesShareThePartitionMutexes)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 2); },
	    DB_CREATE | DB_INIT_LOCK), 0);
	constexpr int kRounds = 20000;
	// One page per process, in the same partition.
	std::vector<DB_LOCK_ILOCK> pages;
	DB_MUTEX *m = nullptr;
	for (db_pgno_t p = 1; pages.size() < 2; ++p) {
		DB_LOCK_ILOCK o = ilock(p, 4);
		DBT d = dbt_of(&o, sizeof(o));
		DB_MUTEX *pm = part_mutex_of(e, &d);
		if (m == nullptr)
			m = pm;
		if (pm == m)
			pages.push_back(o);
	}
	uint32_t mine = e.id(), theirs = e.id();
	auto before = counts(m);
	auto rounds = [&](DB_ENV *dbenv, uint32_t locker, DB_LOCK_ILOCK o) {
		DBT d = dbt_of(&o, sizeof(o));
		for (int i = 0; i < kRounds; ++i) {
			DB_LOCK l;
			if (dbenv->lock_get(dbenv, locker, 0, &d,
			    DB_LOCK_WRITE, &l) != 0 ||
			    dbenv->lock_put(dbenv, &l) != 0)
				return (false);
		}
		return (true);
	};

	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		DB_ENV *child;
		int code = 1;
		if (db_env_create(&child, 0) == 0 &&
		    child->open(child, e.home().c_str(), DB_INIT_LOCK, 0) == 0) {
			if (rounds(child, theirs, pages[1]))
				code = 0;
			(void)child->close(child, 0);
		}
		e.release();
		_exit(code);
	}
	EXPECT_TRUE(rounds(e.dbenv(), mine, pages[0]));
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);

	// The child's join tries every lock mutex once to check the
	// region's lists, which adds one take when the parent held none.
	auto after = counts(m);
	EXPECT_GE(after.first + after.second,
	    before.first + before.second + 4 * (uint64_t)kRounds);
	EXPECT_LE(after.first + after.second,
	    before.first + before.second + 4 * (uint64_t)kRounds + 1);
	EXPECT_EQ(__atomic_load_n(&m->tas, __ATOMIC_SEQ_CST), 0);
	EXPECT_EQ(MUTEX_FLAGS(m) & DB_MUTEX_LOCKED, 0u);
	DB_LOCK_STAT *sp = nullptr;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	EXPECT_EQ(sp->requests, 2 * (uint64_t)kRounds);
	EXPECT_EQ(sp->releases, 2 * (uint64_t)kRounds);
	free(sp);
}

}  // namespace
