// Opening and creating a subdatabase: which handle locks the subdatabase
// and its master end up holding, what becomes of a failed
// initialisation, and how the master handle is closed.
//
// The master database and the subdatabase pages need the B-tree access
// method; these tests stand in for them: the program is linked with the
// three functions wrapped (extra.cmake), so the library's calls land in the
// wrappers below, which hand them to the library's own definitions unless
// `g.on' is set. The master is a real handle opened on a real file by the
// file set-up, its entries a table here.
#include "handle_lock_probe.h"
#include "fileops/fop_int.h"

#include <map>

using namespace foptest;

namespace {

struct Doubles {
	bool on = false;
	std::map<std::string, uint32_t> entries;
	std::vector<std::string> removed;
	uint32_t next_pgno = 1;
	int init_ret = 0;
	int init_calls = 0;
	uint32_t master_flags_at_init = 0;
	bool master_trade = false;	// the master's open queued its trade
	DB_FH *master_fh = nullptr;	// the master's kept_fh
	DB *master = nullptr;
	DB_LOCK master_lock;
};
Doubles g;

} // namespace

extern "C" int __real___db_open_master_db(DB *, DB_THREAD_INFO *, DB_TXN *,
    const char *, uint32_t, int, DB **);
extern "C" int __real___db_update_master_entry(DB *, DB *, DB_THREAD_INFO *,
    DB_TXN *, const char *, DBTYPE, int, const char *, uint32_t);
extern "C" int __real___db_init_new_subdb(DB *, DB *, const char *,
    DB_THREAD_INFO *, DB_TXN *);

extern "C" int
__wrap___db_open_master_db(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, uint32_t flags, int mode, DB **mdbpp)
{
	if (!g.on)
		return __real___db_open_master_db(dbp, ip, txn, name, flags,
		    mode, mdbpp);
	DB *m = nullptr;
	uint32_t id;
	int ret = __db_handle_create(&m, dbp->env, 0);
	if (ret != 0)
		return ret;
	m->type = DB_BTREE;
	m->page_size = 4096;
	m->flags |= DB_AM_SUBDB;
	if ((ret = __fop_file_setup(m, ip, txn, name, mode,
	    flags & ~(uint32_t)(DB_EXCL | DB_FCNTL_LOCKING), &id)) != 0) {
		(void)__db_handle_close(m, txn, DB_HANDLE_NOSYNC);
		return ret;
	}
	if (g.master_trade && txn != nullptr) {
		EXPECT_EQ(__txn_defer_lock_event(dbp->env, txn, m,
		    &m->handle_lock, m->locker), 0);
	}
	m->kept_fh = g.master_fh;
	g.master = m;
	g.master_lock = m->handle_lock;
	*mdbpp = m;
	return 0;
}

extern "C" int
__wrap___db_update_master_entry(DB *mdbp, DB *sdbp, DB_THREAD_INFO *ip,
    DB_TXN *txn, const char *subdb, DBTYPE type, int action,
    const char *newname, uint32_t flags)
{
	if (!g.on)
		return __real___db_update_master_entry(mdbp, sdbp, ip, txn,
		    subdb, type, action, newname, flags);
	auto it = g.entries.find(subdb);
	if (action == DB_MASTER_REMOVE) {
		if (it == g.entries.end())
			return DB_NOTFOUND;
		g.removed.push_back(subdb);
		g.entries.erase(it);
		return 0;
	}
	if (it != g.entries.end()) {
		sdbp->meta_pgno = it->second;
		return 0;
	}
	if (!(flags & DB_CREATE))
		return ENOENT;
	sdbp->meta_pgno = g.entries[subdb] = g.next_pgno++;
	sdbp->flags |= DB_AM_CREATED;
	return 0;
}

extern "C" int
__wrap___db_init_new_subdb(DB *mdbp, DB *dbp, const char *name,
    DB_THREAD_INFO *ip, DB_TXN *txn)
{
	if (!g.on)
		return __real___db_init_new_subdb(mdbp, dbp, name, ip, txn);
	++g.init_calls;
	g.master_flags_at_init = mdbp->flags;
	return g.init_ret;
}

namespace {

class FopSubdb : public ::testing::Test {
protected:
	TxnEnv e;
	DB *dbp = nullptr;
	uint8_t fid[DB_FILE_ID_SIZE];

	void SetUp() override
	{
		ASSERT_EQ(e.open_ret, 0);
		g = Doubles();
		g.on = true;
		dbp = new_handle();
	}
	void TearDown() override
	{
		if (dbp != nullptr) {
			EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0)
			    << e.cap.all_errors();
		}
		g.on = false;
	}
	DB *new_handle()
	{
		DB *d = nullptr;
		EXPECT_EQ(__db_handle_create(&d, e.env(), 0), 0);
		d->type = DB_BTREE;
		return d;
	}
	int prepare(DB_TXN *txn, uint32_t flags)
	{
		int ret = __fop_prepare_subdb(dbp, nullptr, txn, "f.db", "a", 0,
		    flags);
		memcpy(fid, dbp->fileid, DB_FILE_ID_SIZE);
		return ret;
	}
	void close()
	{
		ASSERT_EQ(__db_handle_close(dbp, nullptr, 0), 0);
		dbp = nullptr;
	}
	int lock(uint32_t pgno, db_lockmode_t mode)
	{
		return try_handle_lock(e.env(), fid, pgno, mode);
	}
};

} // namespace

TEST_F(FopSubdb, NewEntryInANewMaster)
{
	ASSERT_EQ(prepare(nullptr, DB_CREATE), 0) << e.cap.all_errors();
	const uint32_t want = DB_AM_SUBDB | DB_AM_CREATED | DB_AM_CREATED_MSTR;
	EXPECT_EQ(dbp->flags & want, want);
	EXPECT_EQ(dbp->meta_pgno, 1u);
	EXPECT_EQ(dbp->page_size, 4096u);
	EXPECT_EQ(read_file(e.home.file("f.db")).substr(FOP_META_UID_OFF,
	    DB_FILE_ID_SIZE), fid_of(fid));
	EXPECT_EQ(g.init_calls, 1);
	// While the subdatabase was set up the new master's pages were void.
	EXPECT_TRUE(g.master_flags_at_init & DB_AM_DISCARD);
	ASSERT_NE(dbp->locker, nullptr);
	EXPECT_EQ(dbp->handle_locker, dbp->locker);
	EXPECT_EQ(dbp->handle_lock.mode, DB_LOCK_WRITE);

	// The master's lock came with its locker: nobody removes the file
	// while the subdatabase is open.
	EXPECT_EQ(lock(0, DB_LOCK_WRITE), DB_LOCK_NOTGRANTED);
	EXPECT_EQ(lock(1, DB_LOCK_READ), DB_LOCK_NOTGRANTED);
	close();
	EXPECT_EQ(lock(0, DB_LOCK_WRITE), 0);
	EXPECT_EQ(lock(1, DB_LOCK_WRITE), 0);
}

TEST_F(FopSubdb, ExistingEntry)
{
	ASSERT_EQ(prepare(nullptr, DB_CREATE), 0) << e.cap.all_errors();
	close();
	for (uint32_t flags : { 0u, (uint32_t)DB_WRITEOPEN }) {
		SCOPED_TRACE(flags);
		dbp = new_handle();
		g.init_calls = 0;
		ASSERT_EQ(prepare(nullptr, flags), 0) << e.cap.all_errors();
		EXPECT_FALSE(dbp->flags & (DB_AM_CREATED | DB_AM_CREATED_MSTR));
		EXPECT_TRUE(dbp->flags & DB_AM_SUBDB);
		EXPECT_EQ(dbp->meta_pgno, 1u);
		EXPECT_EQ(g.init_calls, 1);
		EXPECT_FALSE(g.master_flags_at_init & DB_AM_DISCARD);
		db_lockmode_t mode = flags ? DB_LOCK_WRITE : DB_LOCK_READ;
		EXPECT_EQ(dbp->handle_lock.mode, mode);
		EXPECT_EQ(lock(1, DB_LOCK_READ), flags ? DB_LOCK_NOTGRANTED : 0);
		EXPECT_EQ(lock(1, DB_LOCK_WRITE), DB_LOCK_NOTGRANTED);
		close();
	}
}

TEST_F(FopSubdb, FailedInitWithoutATransactionRemovesTheEntry)
{
	g.init_ret = EINVAL;
	EXPECT_EQ(prepare(nullptr, DB_CREATE), EINVAL);
	EXPECT_TRUE(g.entries.empty());
	EXPECT_EQ(g.removed, std::vector<std::string>{ "a" });
	EXPECT_FALSE(dbp->flags & (DB_AM_CREATED | DB_AM_CREATED_MSTR));
	EXPECT_FALSE(LOCK_ISSET(dbp->handle_lock));
	EXPECT_EQ(lock(1, DB_LOCK_WRITE), 0);
	close();
	EXPECT_EQ(lock(0, DB_LOCK_WRITE), 0);
}

TEST_F(FopSubdb, FailedInitInATransactionKeepsTheEntry)
{
	g.init_ret = EINVAL;
	DB_TXN *t = e.begin();
	EXPECT_EQ(prepare(t, DB_CREATE), EINVAL);
	EXPECT_EQ(g.entries.count("a"), 1u);
	EXPECT_TRUE(g.removed.empty());
	EXPECT_FALSE(dbp->flags & DB_AM_CREATED);
	ASSERT_EQ(__db_handle_close(dbp, t, 0), 0);
	dbp = nullptr;
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_EQ(lock(0, DB_LOCK_WRITE), 0);
	EXPECT_EQ(lock(1, DB_LOCK_WRITE), 0);
}

TEST_F(FopSubdb, InATransactionTheMasterLockIsTradedAndTheCloseDeferred)
{
	g.master_trade = true;
	DB_TXN *t = e.begin();
	ASSERT_EQ(prepare(t, DB_CREATE), 0) << e.cap.all_errors();
	EXPECT_TRUE(dbp->flags & DB_AM_CREATED_MSTR);

	// The master's own trade is replaced by one to the subdatabase.
	auto trades = events_of(t, TXN_EVENT_TRADE);
	ASSERT_EQ(trades.size(), 1u);
	EXPECT_EQ(trades[0]->dbp, dbp);
	EXPECT_EQ(trades[0]->locker, dbp->locker);
	EXPECT_EQ(trades[0]->lock.off, g.master_lock.off);
	auto closes = events_of(t, TXN_EVENT_CLOSE);
	ASSERT_EQ(closes.size(), 1u);
	ASSERT_EQ(closes[0]->dbp, g.master);
	EXPECT_TRUE(g.master->flags & DB_AM_CREATED);
	EXPECT_FALSE(g.master->flags & DB_AM_DISCARD);
	EXPECT_EQ(g.master->locker, nullptr);
	EXPECT_FALSE(LOCK_ISSET(g.master->handle_lock));

	ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
	// The master's lock is the subdatabase's now, in read mode; the
	// subdatabase's write lock went with the transaction.
	EXPECT_EQ(lock(0, DB_LOCK_WRITE), DB_LOCK_NOTGRANTED);
	EXPECT_EQ(lock(0, DB_LOCK_READ), 0);
	EXPECT_EQ(lock(1, DB_LOCK_WRITE), 0);
	close();
	EXPECT_EQ(lock(0, DB_LOCK_WRITE), 0);
}

TEST_F(FopSubdb, FileLockingTakesTheMastersFileHandle)
{
	write_file(e.home.file("k"), "kept");
	for (uint32_t flags : { (uint32_t)DB_FCNTL_LOCKING, 0u }) {
		SCOPED_TRACE(flags);
		if (dbp == nullptr)
			dbp = new_handle();
		DB_FH *fhp = nullptr;
		ASSERT_EQ(__os_open(e.env(), e.home.file("k").c_str(), 0,
		    DB_OS_RDONLY, 0, &fhp), 0);
		g.master_fh = fhp;
		ASSERT_EQ(prepare(nullptr, DB_CREATE | flags), 0)
		    << e.cap.all_errors();
		// Without file locking the master's close closed it.
		EXPECT_EQ(dbp->kept_fh, flags ? fhp : nullptr);
		close();
	}
}

// Until the B-tree access method is there, subdatabases are refused.
// The master database is a B-tree in the buffer pool: without a cache
// its open is refused (it does not reach the missing cache).
TEST_F(FopSubdb, WithoutACacheSubdatabasesFail)
{
	g.on = false;
	EXPECT_EQ(prepare(nullptr, DB_CREATE), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "environment did not include a memory pool"))
	    << e.cap.all_errors();
}
