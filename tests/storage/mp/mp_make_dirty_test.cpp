// Making a page got for reading writable when that fails: the caller
// still holds the page it passed and puts it back as always, and that put
// releases exactly the latch hold the thread has.  A panic that ends the
// wait for the exclusive latch must not let the put take away another
// reader's hold; a snapshot writer that loses the race for a new version
// gets its old page back, not a null one.
#include "mp_test_util.h"
#include "mp/mp_int.h"
#include "mutex/mut_int.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace mptest;

namespace {

// A four-page file in a cache environment that tracks threads.
class MakeDirty : public ::testing::Test {
protected:
	static EnvConfig config(uint32_t flags)
	{
		EnvConfig c;
		c.flags = flags;
		c.thread_count = 8;
		return c;
	}
	void write_file()
	{
		path = env->file("p.db");
		make_file(path, 4 * 4096, 'a');
	}
	ENV *envp() { return env->env(); }
	std::unique_ptr<Env> env;
	std::string path;
};

// The latch's readers and whether a writer waits for them.
int32_t
latch_word(ENV *env, BH *bhp)
{
	return (__atomic_load_n(&MUTEXP_SET(env, bhp->mtx_buf)->sharecount,
	    __ATOMIC_ACQUIRE));
}

TEST_F(MakeDirty, PanicDuringTheUpgradeKeepsTheOtherReadersHold)
{
	env.reset(new Env(config(DB_CREATE | DB_INIT_MPOOL | DB_THREAD)));
	ASSERT_EQ(env->open_ret, 0) << env->cap.all_errors();
	write_file();
	File f(*env);
	ASSERT_EQ(f.open(path.c_str(), 0, 4096), 0);
	ENV *e = envp();

	// This thread reads page 1 and keeps it: the upgrade below waits.
	DB_THREAD_INFO *ip = nullptr;
	ASSERT_EQ(__env_enter(e, &ip), 0);
	db_pgno_t pgno = 1;
	void *mine = nullptr;
	ASSERT_EQ(__memp_page_get(f.get(), &pgno, ip, nullptr, 0, &mine), 0);
	BH *bhp = BH_OF_PAGE(mine);

	std::atomic<bool> got{false};
	int dirty_ret = -1, put_ret = -1;
	void *theirs = nullptr, *passed = nullptr;
	std::thread t([&] {
		DB_THREAD_INFO *tip = nullptr;
		db_pgno_t tp = 1;
		if (__env_enter(e, &tip) != 0 ||
		    __memp_page_get(f.get(), &tp, tip, nullptr, 0,
		    &theirs) != 0) {
			got = true;
			return;
		}
		passed = theirs;
		got = true;
		dirty_ret = __memp_make_dirty(f.get(), &theirs, tip, nullptr,
		    DB_PRIORITY_UNCHANGED, 0);
		if (theirs != nullptr)
			put_ret = __memp_fput(f.get(), tip, theirs,
			    DB_PRIORITY_UNCHANGED);
		ENV_LEAVE(e, tip);
	});
	// Wait until the other thread has let go of its shared hold and
	// waits for the latch exclusively behind this thread's hold.
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while ((!got || (latch_word(e, bhp) & MUTEX_SHARE_WRITER_WAITING) == 0) &&
	    std::chrono::steady_clock::now() < until)
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_NE(latch_word(e, bhp) & MUTEX_SHARE_WRITER_WAITING, 0);
	ASSERT_EQ((*env)->set_flags(env->get(), DB_PANIC_ENVIRONMENT, 1), 0);
	t.join();

	EXPECT_EQ(dirty_ret, DB_RUNRECOVERY);
	EXPECT_EQ(theirs, passed);
	EXPECT_EQ(put_ret, 0) << env->cap.all_errors();
	// This thread's hold is intact, and its put is the last release.
	EXPECT_EQ(latch_word(e, bhp) & ~MUTEX_SHARE_WRITER_WAITING, 1);
	EXPECT_EQ(__memp_fput(f.get(), ip, mine, DB_PRIORITY_UNCHANGED), 0)
	    << env->cap.all_errors();
	EXPECT_EQ(latch_word(e, bhp) & ~MUTEX_SHARE_WRITER_WAITING, 0);
	EXPECT_EQ(bhp->ref, 0u);
	EXPECT_FALSE(env->cap.has_error("already unlocked"))
	    << env->cap.all_errors();
	ENV_LEAVE(e, ip);
	// A panicked handle is never freed: clear it so the close frees it.
	ASSERT_EQ((*env)->set_flags(env->get(), DB_PANIC_ENVIRONMENT, 0), 0);
}

TEST_F(MakeDirty, SnapshotWriterThatLosesKeepsItsOldPage)
{
	env.reset(new Env(config(DB_CREATE | DB_INIT_MPOOL | DB_INIT_LOCK |
	    DB_INIT_LOG | DB_INIT_TXN | DB_THREAD)));
	ASSERT_EQ(env->open_ret, 0) << env->cap.all_errors();
	write_file();
	File f(*env);
	ASSERT_EQ(f.open(path.c_str(), DB_MULTIVERSION, 4096), 0);
	ENV *e = envp();
	DB_ENV *dbenv = env->get();
	DB_THREAD_INFO *ip = nullptr;
	ASSERT_EQ(__env_enter(e, &ip), 0);

	// A snapshot reader sees page 2, then another transaction writes
	// it and commits: the reader's version is no longer the page's.
	DB_TXN *reader, *writer;
	ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &reader, DB_TXN_SNAPSHOT),
	    0);
	db_pgno_t pgno = 2;
	void *p = nullptr;
	ASSERT_EQ(__memp_page_get(f.get(), &pgno, ip, reader, 0, &p), 0);
	ASSERT_EQ(__memp_fput(f.get(), ip, p, DB_PRIORITY_UNCHANGED), 0);
	ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &writer, 0), 0);
	void *w = nullptr;
	ASSERT_EQ(__memp_page_get(f.get(), &pgno, ip, writer, DB_MPOOL_DIRTY,
	    &w), 0);
	((uint8_t *)w)[100] = 'z';
	ASSERT_EQ(__memp_fput(f.get(), ip, w, DB_PRIORITY_UNCHANGED), 0);
	// The log moves past the reader's snapshot before the commit.
	DB_LSN lsn;
	std::string rec(64, 'r');
	DBT dbt = kvtest::dbt_of(rec);
	ASSERT_EQ(dbenv->log_put(dbenv, &lsn, &dbt, 0), 0);
	ASSERT_EQ(writer->commit(writer, 0), 0);

	ASSERT_EQ(__memp_page_get(f.get(), &pgno, ip, reader, 0, &p), 0);
	ASSERT_EQ(((uint8_t *)p)[100], 'a');
	void *old = p;
	EXPECT_EQ(__memp_make_dirty(f.get(), &p, ip, reader,
	    DB_PRIORITY_UNCHANGED, 0), DB_LOCK_DEADLOCK);
	ASSERT_EQ(p, old);
	EXPECT_EQ(((uint8_t *)p)[100], 'a');
	EXPECT_EQ(f->pin_count, 1u);
	EXPECT_EQ(__memp_fput(f.get(), ip, p, DB_PRIORITY_UNCHANGED), 0)
	    << env->cap.all_errors();
	EXPECT_EQ(f->pin_count, 0u);
	EXPECT_EQ(BH_OF_PAGE(old)->ref, 0u);
	EXPECT_EQ(latch_word(e, BH_OF_PAGE(old)), 0);
	EXPECT_EQ(reader->abort(reader), 0);
	EXPECT_EQ(e->reginfo != nullptr && !PANIC_ISSET(e), true);
	ENV_LEAVE(e, ip);
}

} // namespace
