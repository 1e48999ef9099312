// Closing a handle gives up what its open took: the handle lock and the
// handle's own locker, a kept file handle; inside a transaction a trade
// of the handle lock still pending is dropped, so the lock stays the
// transaction's until it ends.
#include "handle_lock_probe.h"

#include "lock/lock_int.h"

using namespace foptest;

namespace {

uint32_t
nlockers(ENV *env)
{
	return LOCK_REGION_OF(env->lk_handle)->nlockers;
}

DB *
new_handle(ENV *env)
{
	DB *dbp = nullptr;
	EXPECT_EQ(__db_handle_create(&dbp, env, 0), 0);
	dbp->type = DB_BTREE;
	dbp->page_size = 4096;
	return dbp;
}

} // namespace

TEST(DbClose, ReleasesTheHandleLockAndTheLocker)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();
	uint32_t before = nlockers(env);
	uint8_t fid[DB_FILE_ID_SIZE];
	uint32_t id;

	// A creator holds the write lock, an opener the read lock: until
	// each closes.
	for (uint32_t flags : { (uint32_t)DB_CREATE, 0u }) {
		SCOPED_TRACE(flags);
		DB *dbp = new_handle(env);
		ASSERT_EQ(__fop_file_setup(dbp, nullptr, nullptr, "c.db", 0,
		    flags, &id), 0) << e.cap.all_errors();
		memcpy(fid, dbp->fileid, DB_FILE_ID_SIZE);
		ASSERT_NE(dbp->locker, nullptr);
		EXPECT_EQ(try_handle_lock(env, fid, 0, DB_LOCK_WRITE),
		    DB_LOCK_NOTGRANTED);
		EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(try_handle_lock(env, fid, 0, DB_LOCK_WRITE), 0);
		EXPECT_EQ(nlockers(env), before);
	}
}

// A handle opened in a transaction holds a pending trade of its lock to
// its own locker.  Closed before the transaction ends, in it or outside
// it, the trade is dropped: the commit trades nothing to the freed
// locker, and the lock goes with the transaction.
TEST(DbClose, BeforeTheOpeningTransactionEndsDropsThePendingTrade)
{
	for (bool in_txn : { true, false }) {
		SCOPED_TRACE(in_txn ? "closed in the transaction" :
		    "closed outside it");
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		ENV *env = e.env();
		uint32_t before = nlockers(env);
		uint8_t fid[DB_FILE_ID_SIZE];
		uint32_t id;
		DB_TXN *t = e.begin();
		DB *dbp = new_handle(env);
		ASSERT_EQ(__fop_file_setup(dbp, nullptr, t, "c.db", 0,
		    DB_CREATE, &id), 0) << e.cap.all_errors();
		memcpy(fid, dbp->fileid, DB_FILE_ID_SIZE);
		// What the open does at its end in a transaction.
		ASSERT_EQ(__txn_defer_lock_event(env, t, dbp,
		    &dbp->handle_lock, dbp->locker), 0);
		EXPECT_EQ(dbp->open_txn, t);

		EXPECT_EQ(__db_handle_close(dbp, in_txn ? t : nullptr, 0), 0)
		    << e.cap.all_errors();
		EXPECT_TRUE(events_of(t, TXN_EVENT_TRADE).empty());
		EXPECT_EQ(try_handle_lock(env, fid, 0, DB_LOCK_READ),
		    DB_LOCK_NOTGRANTED);
		ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
		EXPECT_EQ(try_handle_lock(env, fid, 0, DB_LOCK_WRITE), 0);
		EXPECT_EQ(nlockers(env), before);
	}
}

TEST(DbClose, RefreshClosesAKeptFileHandle)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();
	write_file(e.home.file("k"), "kept");
	DB *dbp = new_handle(env);
	ASSERT_EQ(__os_open(env, e.home.file("k").c_str(), 0, DB_OS_RDONLY,
	    0, &dbp->kept_fh), 0);
	EXPECT_EQ(__db_handle_refresh(dbp, nullptr, DB_HANDLE_NOSYNC), 0);
	EXPECT_EQ(dbp->kept_fh, nullptr);
	EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0);
}

// An unnamed in-memory database uses a locker id of its own as its file
// id; the locker goes with the handle.
TEST(DbClose, FreesTheLockerOfAnUnnamedInMemoryDatabase)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ENV *env = e.env();
	uint32_t before = nlockers(env);
	DB *dbp = new_handle(env);
	DB_LOCKER *locker = nullptr;
	uint32_t id = 0;
	ASSERT_EQ(__lock_allocate_id(env, &id, &locker), 0);
	dbp->flags |= DB_AM_INMEM;
	memcpy(dbp->fileid, &id, sizeof(id));
	EXPECT_EQ(nlockers(env), before + 1);
	EXPECT_EQ(__db_handle_refresh(dbp, nullptr, 0), 0);
	EXPECT_EQ(nlockers(env), before);
	// The id is gone from the handle: a locker that gets it next is
	// not freed by the close that follows.
	DB_LOCKER *next = nullptr;
	ASSERT_EQ(__lock_find_locker(env->lk_handle, id, 1, &next), 0);
	EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0);
	EXPECT_EQ(nlockers(env), before + 1);
	EXPECT_EQ(__lock_locker_discard(env, next), 0);
}
