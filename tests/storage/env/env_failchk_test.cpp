// Thread tracking and DB_ENV->failchk.
#include "env_test_util.h"

#include <atomic>
#include <thread>

using namespace envtest;

namespace {

db_pid_t fake_pid;
db_threadid_t fake_tid;

void
fake_id(DB_ENV *, db_pid_t *pidp, db_threadid_t *tidp)
{
	if (pidp != nullptr)
		*pidp = fake_pid;
	if (tidp != nullptr)
		*tidp = fake_tid;
}

// Processes below 100000 are alive; the fake ones above are dead.
int
alive_below(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	return pid < 100000;
}

class Failchk : public ::testing::Test {
protected:
	void SetUp() override
	{
		dbenv_ = new Env(&cap_);
		ASSERT_EQ((*dbenv_)->set_thread_count(dbenv_->get(), 10), 0);
		ASSERT_EQ((*dbenv_)->set_isalive(dbenv_->get(), alive_below),
		    0);
		ASSERT_EQ((*dbenv_)->open(dbenv_->get(), home_.path().c_str(),
		    DB_CREATE | DB_INIT_MPOOL, 0), 0) << cap_.all_errors();
	}
	void TearDown() override { delete dbenv_; }

	// Give a fake thread a block in the given state.
	DB_THREAD_INFO *fake_thread(db_pid_t pid, db_threadid_t tid,
	    DB_THREAD_STATE state)
	{
		DB_ENV *d = dbenv_->get();
		DB_THREAD_INFO *ip = nullptr;
		auto saved = d->thread_id;
		fake_pid = pid;
		fake_tid = tid;
		d->thread_id = fake_id;
		EXPECT_EQ(__env_thread_info_set(d->env, &ip, state), 0);
		d->thread_id = saved;
		return ip;
	}

	TempDir home_;
	Captured cap_;
	Env *dbenv_;
};

// Threads of many processes, some sharing a bucket of the table, each get
// a block of their own and find it again.
TEST_F(Failchk, EachThreadFindsItsOwnBlock)
{
	std::vector<DB_THREAD_INFO *> blocks;
	for (db_pid_t i = 0; i < 10; ++i)
		blocks.push_back(fake_thread(1000 + 37 * i, (db_threadid_t)(i % 3),
		    THREAD_ACTIVE));
	for (db_pid_t i = 0; i < 10; ++i) {
		ASSERT_NE(blocks[i], nullptr);
		for (db_pid_t j = 0; j < i; ++j)
			EXPECT_NE(blocks[i], blocks[j]);
		EXPECT_EQ(fake_thread(1000 + 37 * i, (db_threadid_t)(i % 3),
		    THREAD_ACTIVE), blocks[i]);
		EXPECT_EQ(blocks[i]->dbth_procid, 1000 + 37 * i);
	}
}

TEST_F(Failchk, DeadThreadStates)
{
	struct {
		DB_THREAD_STATE before;
		int ret;
		DB_THREAD_STATE after;
	} cases[] = {
		{ THREAD_OUT, 0, THREAD_OUT },	/* table not full: kept */
		{ THREAD_WAITING, 0, THREAD_SLOT_FREE },
		{ THREAD_ACTIVE, DB_RUNRECOVERY, THREAD_ACTIVE },
	};
	db_threadid_t tid = 1;
	for (auto &c : cases) {
		DB_THREAD_INFO *ip = fake_thread(200000, tid++, c.before);
		ASSERT_NE(ip, nullptr);
		cap_.errors.clear();
		EXPECT_EQ((*dbenv_)->failchk(dbenv_->get(), 0), c.ret);
		EXPECT_EQ(ip->dbth_state, c.after);
		if (c.ret != 0) {
			EXPECT_TRUE(cap_.has_error("Thread/process 200000/" +
			    std::to_string(tid - 1) +
			    " failed: Thread died in Marrowfen DB library"))
			    << cap_.all_errors();
		}
		ip->dbth_state = THREAD_SLOT_FREE;
	}
}

// A lookup of a thread that is not inside the environment (no block, or
// one left THREAD_OUT, as a damaged table or a call that could not enter
// a panicked environment shows it) is an error, not an abort.
TEST_F(Failchk, LookupOfAThreadNotInsideIsAnError)
{
	DB_ENV *d = dbenv_->get();
	auto saved = d->thread_id;
	DB_THREAD_INFO *ip = nullptr;

	fake_pid = 300000;
	fake_tid = 7;
	d->thread_id = fake_id;
	EXPECT_EQ(__env_thread_info_set(d->env, &ip, THREAD_LOOKUP), EINVAL);
	EXPECT_EQ(ip, nullptr);
	d->thread_id = saved;

	DB_THREAD_INFO *out = fake_thread(300000, 7, THREAD_OUT);
	ASSERT_NE(out, nullptr);
	d->thread_id = fake_id;
	EXPECT_EQ(__env_thread_info_set(d->env, &ip, THREAD_LOOKUP), EINVAL);
	EXPECT_EQ(ip, out);
	out->dbth_state = THREAD_ACTIVE;
	EXPECT_EQ(__env_thread_info_set(d->env, &ip, THREAD_LOOKUP), 0);
	EXPECT_EQ(ip, out);
	d->thread_id = saved;
	out->dbth_state = THREAD_SLOT_FREE;
}

// Handles of a panicked environment close without entering it; the
// mutexes the close takes come from a thread the table has as outside.
TEST_F(Failchk, CloseAfterPanicTakesMutexesFromOutside)
{
	DB_ENV *d = dbenv_->get();
	DB_MPOOLFILE *mpf = nullptr;
	ASSERT_EQ(d->memp_fcreate(d, &mpf, 0), 0);
	ASSERT_EQ(mpf->open(mpf, (home_.path() + "/f.db").c_str(), DB_CREATE,
	    0600, 4096), 0) << cap_.all_errors();
	ASSERT_EQ(d->set_flags(d, DB_PANIC_ENVIRONMENT, 1), 0);
	EXPECT_EQ(mpf->close(mpf, 0), DB_RUNRECOVERY);
	ASSERT_EQ(d->set_flags(d, DB_PANIC_ENVIRONMENT, 0), 0);
}

TEST_F(Failchk, FullTableReusesDeadOutsideBlocks)
{
	std::vector<DB_THREAD_INFO *> blocks;
	for (db_threadid_t t = 1; t <= 12; ++t)
		blocks.push_back(fake_thread(200000, t, THREAD_OUT));
	DB_THREAD_TABLE *tab = (DB_THREAD_TABLE *)R_ADDR(
	    dbenv_->env()->reginfo, ENV_REGENV(dbenv_->env())->thread_off);
	EXPECT_GE(tab->tt_count, tab->tt_max);
	uint32_t count = tab->tt_count;
	// The table is full: a dead thread's block in the same bucket is
	// taken over instead of a new one.
	DB_THREAD_INFO *ip = fake_thread(200000, 1, THREAD_ACTIVE);
	EXPECT_EQ(ip, blocks[0]);
	EXPECT_EQ(tab->tt_count, count);
	ip->dbth_state = THREAD_OUT;
	EXPECT_EQ((*dbenv_)->failchk(dbenv_->get(), 0), 0);
	for (auto *b : blocks)
		EXPECT_EQ(b->dbth_state, THREAD_SLOT_FREE);
}

// Threads entering at once each get one block, linked under the region
// mutex while lookups walk the chains without it.
TEST(ThreadTable, ConcurrentEntries)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	const int N = 8;

	dbenv->set_thread_count(dbenv.get(), 4);
	dbenv->set_isalive(dbenv.get(), [](DB_ENV *, db_pid_t, db_threadid_t,
	    uint32_t) { return 1; });
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL | DB_THREAD, 0), 0) << cap.all_errors();

	std::vector<std::thread> ts;
	std::atomic<int> failures{ 0 };
	for (int i = 0; i < N; ++i)
		ts.emplace_back([&] {
			for (int j = 0; j < 200; ++j)
				if (dbenv->failchk(dbenv.get(), 0) != 0)
					++failures;
		});
	for (auto &t : ts)
		t.join();
	EXPECT_EQ(failures.load(), 0);
	DB_THREAD_TABLE *tab = (DB_THREAD_TABLE *)R_ADDR(
	    dbenv.env()->reginfo, ENV_REGENV(dbenv.env())->thread_off);
	EXPECT_EQ(tab->tt_count, (uint32_t)N + 1);	/* and the opener */
	EXPECT_EQ(dbenv.close(), 0);
}

TEST(FailchkArgs, Refusals)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);

	EXPECT_EQ(dbenv->failchk(dbenv.get(), 0), EINVAL);
	EXPECT_TRUE(cap.has_error("DB_ENV->failchk: method not permitted "
	    "before handle's open method"));
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0);
	EXPECT_EQ(dbenv->failchk(dbenv.get(), 0), EINVAL);
	EXPECT_TRUE(cap.has_error(
	    "DB_ENV->failchk requires DB_ENV->is_alive be configured"));
	dbenv->is_alive = alive_below;
	EXPECT_EQ(dbenv->failchk(dbenv.get(), 1), EINVAL);
	EXPECT_TRUE(cap.has_error("illegal flag specified to DB_ENV->failchk"));
}

TEST(ThreadTable, JoinWithoutTableButThreadCount)
{
	TempDir home;
	Captured cap;
	Env creator(&cap);
	ASSERT_EQ(creator->open(creator.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_MPOOL, 0), 0);
	Env joiner(&cap);
	joiner->set_thread_count(joiner.get(), 5);
	EXPECT_NE(joiner->open(joiner.get(), home.path().c_str(),
	    DB_INIT_MPOOL, 0), 0);
	EXPECT_TRUE(cap.has_error("thread table must be allocated when the "
	    "database environment is created"));
}

TEST(ThreadTable, IdText)
{
	char buf[128];
	EXPECT_STREQ(__env_thread_id_text(nullptr, 1234, 5678, buf),
	    "1234/5678");
	EXPECT_STREQ(__env_thread_id_text(nullptr, -1, 0xffffffffu, buf),
	    "18446744073709551615/4294967295");
}

} // namespace

namespace {

// A process that dies while a failure check runs, between the check's
// look at its threads and its abort of dead transactions.
const db_pid_t DYING_PID = 300000;
std::atomic<int> dying_asks{0};
thread_local bool acting_as_dying = false;
void (*own_thread_id)(DB_ENV *, db_pid_t *, db_threadid_t *);

// Alive when first asked about, dead from the second question on.
int
alive_once(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	return pid != DYING_PID || dying_asks++ == 0;
}

void
dying_or_own_id(DB_ENV *dbenv, db_pid_t *pidp, db_threadid_t *tidp)
{
	if (!acting_as_dying) {
		own_thread_id(dbenv, pidp, tidp);
		return;
	}
	if (pidp != nullptr)
		*pidp = DYING_PID;
	if (tidp != nullptr)
		*tidp = 1;
}

// The dying process's thread is inside the library (a commit whose record
// is logged, say) when the check first looks; the check must not abort
// its transaction because the process is dead by the time it gets to the
// transactions: the change would be taken back under a committed record.
// The next check sees the dead thread inside and asks for recovery.
TEST(FailchkView, ProcessDyingDuringACheckIsLeftToTheNext)
{
	TempDir home;
	Captured cap;
	Env e(&cap);
	own_thread_id = e->thread_id;
	dying_asks = 0;
	ASSERT_EQ(e->set_thread_count(e.get(), 20), 0);
	ASSERT_EQ(e->set_isalive(e.get(), alive_once), 0);
	ASSERT_EQ(e->set_thread_id(e.get(), dying_or_own_id), 0);
	ASSERT_EQ(e->open(e.get(), home.path().c_str(), DB_CREATE |
	    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN |
	    DB_THREAD, 0), 0) << cap.all_errors();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "t.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600), 0)
	    << cap.all_errors();

	DB_TXN *txn = nullptr;
	std::thread([&] {
		acting_as_dying = true;
		ASSERT_EQ(e->txn_begin(e.get(), nullptr, &txn, 0), 0);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.data = (void *)"k";
		key.size = 1;
		data.data = (void *)"v";
		data.size = 1;
		ASSERT_EQ(dbp->put(dbp, txn, &key, &data, 0), 0);
	}).join();
	ASSERT_NE(txn, nullptr);
	DB_THREAD_INFO *ip = nullptr;
	acting_as_dying = true;
	ASSERT_EQ(__env_thread_info_set(e.env(), &ip, THREAD_ACTIVE), 0);
	acting_as_dying = false;
	ASSERT_NE(ip, nullptr);

	EXPECT_EQ(e->failchk(e.get(), 0), 0) << cap.all_errors();
	EXPECT_FALSE(cap.message_contains("Aborting txn"));
	DB_TXN_STAT *st = nullptr;
	ASSERT_EQ(e->txn_stat(e.get(), &st, 0), 0);
	EXPECT_EQ(st->active, 1u);
	free(st);

	EXPECT_EQ(e->failchk(e.get(), 0), DB_RUNRECOVERY);
	EXPECT_TRUE(cap.has_error("Thread/process 300000/1 failed: Thread "
	    "died in Marrowfen DB library")) << cap.all_errors();
	EXPECT_FALSE(cap.message_contains("Aborting txn"));
	(void)dbp->close(dbp, 0);
}

} // namespace

namespace {

int
dead_above_199999(DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t)
{
	return pid < 200000;
}

// A failure check at open that finds a thread dead inside the library
// fails the open with DB_RUNRECOVERY, and the open's teardown, which takes
// the log's and the other subsystems' mutexes, runs as a thread inside the
// library: the thread-table check of a mutex taker does not abort the
// process.
TEST(FailchkAtOpen, RecoveryNeededEndsTheOpenCleanly)
{
	TempDir home;
	Captured cap;
	const uint32_t flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
	    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;
	Env first(&cap);
	ASSERT_EQ(first->set_thread_count(first.get(), 20), 0);
	ASSERT_EQ(first->set_isalive(first.get(), dead_above_199999), 0);
	ASSERT_EQ(first->open(first.get(), home.path().c_str(), flags, 0), 0)
	    << cap.all_errors();

	DB_ENV *d = first.get();
	auto saved = d->thread_id;
	fake_pid = 200000;
	fake_tid = 7;
	d->thread_id = fake_id;
	DB_THREAD_INFO *ip = nullptr;
	ASSERT_EQ(__env_thread_info_set(d->env, &ip, THREAD_ACTIVE), 0);
	d->thread_id = saved;
	ASSERT_NE(ip, nullptr);

	Env joiner(&cap);
	ASSERT_EQ(joiner->set_thread_count(joiner.get(), 20), 0);
	ASSERT_EQ(joiner->set_isalive(joiner.get(), dead_above_199999), 0);
	EXPECT_EQ(joiner->open(joiner.get(), home.path().c_str(),
	    flags | DB_FAILCHK, 0), DB_RUNRECOVERY);
	EXPECT_TRUE(cap.has_error("Thread/process 200000/7 failed: Thread "
	    "died in Marrowfen DB library")) << cap.all_errors();
	ip->dbth_state = THREAD_SLOT_FREE;
}

} // namespace
