// Named in-memory databases: create, open, rename through a dummy and
// remove in the buffer pool, their log records and recovery, the file
// registry's reopen by name, and file-lock based locking's kept handle.
#include "fop_test_util.h"
#include "txn/txn_int.h"
#include "fileops/fop_int.h"

#include <sched.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

using namespace foptest;
using txntest::records_of_type;

namespace {

const uint32_t MPOOL_OPEN = DB_INIT_MPOOL;

// A handle on a named in-memory database.
struct MemDb {
	ENV *env;
	DB *dbp = nullptr;
	explicit MemDb(ENV *e, uint32_t pgsize = 4096) : env(e)
	{
		EXPECT_EQ(__db_handle_create(&dbp, env, 0), 0);
		dbp->page_size = pgsize;
	}
	~MemDb() { close(); }
	void close()
	{
		if (dbp != nullptr) {
			EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0);
		}
		dbp = nullptr;
	}
	int open(DB_TXN *txn, const char *name, uint32_t flags,
	    DBTYPE type = DB_BTREE)
	{
		return __db_dbopen(dbp, nullptr, txn, nullptr, name, type,
		    flags, 0, 0);
	}
	// Ready for a remove or rename of name: in-memory, prepared.
	int prepare(DB_TXN *txn, const char *name)
	{
		dbp->flags |= DB_AM_INMEM;
		return __fop_prepare_remove(dbp, txn, name);
	}
};

std::set<std::string>
names(std::initializer_list<const char *> l)
{
	std::set<std::string> s;
	for (const char *n : l)
		s.insert(n);
	return s;
}

// Create name in a transaction of its own and commit it.
void
create_committed(TxnEnv &e, const char *name, uint32_t pgsize = 4096)
{
	DB_TXN *t = e.begin();
	{
		MemDb m(e.env(), pgsize);
		ASSERT_EQ(m.open(t, name, DB_CREATE), 0) << e.cap.all_errors();
		ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
	}
}

// Rename from to to through a dummy in t, with a handle of its own.
void
rename_in(TxnEnv &e, DB_TXN *t, const char *from, const char *to)
{
	MemDb m(e.env());
	ASSERT_EQ(m.prepare(t, from), 0) << e.cap.all_errors();
	ASSERT_EQ(__fop_rename_via_dummy(m.dbp, t, from, to), 0)
	    << e.cap.all_errors();
}

} // namespace

TEST(FopInmem, TransactionalCreateCommitOrAbort)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e(MPOOL_OPEN);
		ASSERT_EQ(e.open_ret, 0);
		DB_TXN *t = e.begin();
		MemDb m(e.env());
		ASSERT_EQ(m.open(t, "mem", DB_CREATE), 0) << e.cap.all_errors();
		EXPECT_TRUE(m.dbp->flags & DB_AM_CREATED);
		EXPECT_TRUE(m.dbp->flags & DB_AM_INMEM);
		EXPECT_EQ(m.dbp->type, DB_BTREE);
		EXPECT_EQ(memcmp(m.dbp->fileid + 4, "mem", 4), 0);
		EXPECT_EQ(inmem_names(e.env()), names({ "mem" }));
		EXPECT_TRUE(data_names(e.home.path()).empty());

		// The create is logged with the handle's log file id.
		auto recs = records_of_type(e.dbenv, DB___crdel_inmem_create);
		ASSERT_EQ(recs.size(), 1u);
		CRDEL_INMEM_CREATE_ARGS *a = nullptr;
		ASSERT_EQ(__crdel_inmem_create_read(e.env(),
		    recs[0].body.data(), (uint32_t)recs[0].body.size(), &a), 0);
		EXPECT_EQ(std::string((const char *)a->name.data,
		    a->name.size), std::string("mem", 4));
		EXPECT_EQ(fid_of((const uint8_t *)a->fid.data),
		    fid_of(m.dbp->fileid));
		EXPECT_EQ(a->pgsize, 4096u);
		ASSERT_NE(m.dbp->log_filename, nullptr);
		EXPECT_EQ(a->fileid, m.dbp->log_filename->id);
		__os_free(e.env(), a);

		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
		    << e.cap.all_errors();
		m.close();
		EXPECT_EQ(inmem_names(e.env()), commit ? names({ "mem" }) :
		    names({}));

		// After an abort the name is free for a new database.
		MemDb again(e.env());
		EXPECT_EQ(again.open(nullptr, "mem", 0), commit ? 0 : ENOENT)
		    << e.cap.all_errors();
	}
}

// A handle closed inside the creating transaction: the abort opens the
// database again under the handle's log file id and removes it.
TEST(FopInmem, AbortAfterTheHandleClosedRemovesTheDatabase)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	DB_TXN *t = e.begin();
	DB *dbp = nullptr;
	ASSERT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
	dbp->page_size = 4096;
	ASSERT_EQ(__db_dbopen(dbp, nullptr, t, nullptr, "mem", DB_BTREE,
	    DB_CREATE, 0, 0), 0) << e.cap.all_errors();
	ASSERT_EQ(__db_handle_close(dbp, t, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(inmem_names(e.env()), names({ "mem" }));
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_TRUE(inmem_names(e.env()).empty());
}

namespace {

uint64_t
conflict_waits(TxnEnv &e)
{
	DB_LOCK_STAT *st = nullptr;
	if (e.dbenv->lock_stat(e.dbenv.get(), &st, 0) != 0)
		return 0;
	uint64_t n = st->conflict_waits;
	free(st);
	return n;
}

} // namespace

// An opener finds the database held by its creating transaction: it waits
// for the outcome without the environment lock, then opens the committed
// database or finds none.
TEST(FopInmem, OpenerWaitsForTheCreator)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e(MPOOL_OPEN);
		ASSERT_EQ(e.open_ret, 0);
		DB_TXN *t = e.begin();
		MemDb creator(e.env());
		ASSERT_EQ(creator.open(t, "mem", DB_CREATE), 0)
		    << e.cap.all_errors();
		uint64_t waits = conflict_waits(e);
		std::atomic<int> ret{ -1 };
		std::string fid;
		std::thread opener([&] {
			MemDb o(e.env());
			ret = o.open(nullptr, "mem", 0);
			fid = fid_of(o.dbp->fileid);
		});
		while (conflict_waits(e) == waits)
			sched_yield();
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
		    << e.cap.all_errors();
		opener.join();
		EXPECT_EQ(ret.load(), commit ? 0 : ENOENT) << e.cap.all_errors();
		if (commit) {
			EXPECT_EQ(fid, fid_of(creator.dbp->fileid));
		}
	}
}

// An opener that finds the rename dummy of a renaming transaction waits
// for the outcome.  After a commit the name is free: the opener finds no
// database, or creates a new one.  After an abort the database is back
// under the name: the opener opens it (not a new one in its place) and
// holds the lock of that database, not of the dummy, so that a remover
// cannot take it away.  On disk and in memory, with and without create.
TEST(FopInmem, OpenerOfARenamedAwayNameWaitsForTheOutcome)
{
	for (bool inmem : { true, false })
	for (bool commit : { true, false })
	for (uint32_t create : { 0u, (uint32_t)DB_CREATE }) {
		SCOPED_TRACE(std::string(inmem ? "in memory" : "on disk") +
		    (commit ? ", commit" : ", abort") +
		    (create ? ", create" : ""));
		TxnEnv e(MPOOL_OPEN);
		ASSERT_EQ(e.open_ret, 0);
		const char *a = inmem ? "a" : "a.db", *b = inmem ? "b" : "b.db";
		auto setup = [&](MemDb &m, DB_TXN *t, const char *n,
		    uint32_t flags) {
			uint32_t id = 0;
			if (inmem)
				m.dbp->flags |= DB_AM_INMEM;
			m.dbp->type = DB_BTREE;
			return __fop_file_setup(m.dbp, nullptr, t, n, 0, flags,
			    &id);
		};
		std::string fa;
		{
			MemDb m(e.env());
			ASSERT_EQ(setup(m, nullptr, a, DB_CREATE), 0)
			    << e.cap.all_errors();
			fa = fid_of(m.dbp->fileid);
		}
		DB_TXN *t = e.begin();
		{
			MemDb r(e.env());
			if (inmem)
				r.dbp->flags |= DB_AM_INMEM;
			ASSERT_EQ(__fop_prepare_remove(r.dbp, t, a), 0)
			    << e.cap.all_errors();
			ASSERT_EQ(__fop_rename_via_dummy(r.dbp, t, a, b), 0)
			    << e.cap.all_errors();
		}
		MemDb o(e.env());
		uint64_t waits = conflict_waits(e);
		std::atomic<int> ret{ -1 };
		std::thread opener([&] { ret = setup(o, nullptr, a, create); });
		while (conflict_waits(e) == waits)
			sched_yield();
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
		    << e.cap.all_errors();
		opener.join();
		if (commit && !create) {
			EXPECT_EQ(ret.load(), ENOENT) << e.cap.all_errors();
			continue;
		}
		ASSERT_EQ(ret.load(), 0) << e.cap.all_errors();
		EXPECT_EQ(fid_of(o.dbp->fileid) == fa, !commit);
		EXPECT_EQ((o.dbp->flags & DB_AM_CREATED) != 0, commit);
		EXPECT_FALSE(o.dbp->flags & DB_AM_IN_RENAME);

		DB_TXN *nw = e.begin(nullptr, DB_TXN_NOWAIT);
		{
			MemDb x(e.env());
			if (inmem)
				x.dbp->flags |= DB_AM_INMEM;
			EXPECT_EQ(__fop_prepare_remove(x.dbp, nw, a),
			    DB_LOCK_NOTGRANTED);
		}
		ASSERT_EQ(nw->abort(nw), 0);
		o.close();
		std::set<std::string> left = commit ?
		    (inmem ? names({ "a", "b" }) : names({ "a.db", "b.db" })) :
		    (inmem ? names({ "a" }) : names({ "a.db" }));
		if (inmem) {
			EXPECT_EQ(inmem_names(e.env()), left);
		} else {
			EXPECT_EQ(data_names(e.home.path()), left);
			EXPECT_EQ(read_file(e.home.file(b)).empty(), !commit);
		}
	}
}

TEST(FopInmem, OpenChecksTheExistingDatabase)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	create_committed(e, "mem", 4096);
	uint8_t fid[DB_FILE_ID_SIZE];
	{
		MemDb m(e.env(), 0);
		ASSERT_EQ(m.open(nullptr, "mem", 0, DB_UNKNOWN), 0)
		    << e.cap.all_errors();
		EXPECT_FALSE(m.dbp->flags & DB_AM_CREATED);
		EXPECT_EQ(m.dbp->type, DB_BTREE);
		EXPECT_EQ(m.dbp->page_size, 4096u);
		memcpy(fid, m.dbp->fileid, sizeof(fid));
	}
	struct Case {
		const char *what;
		const char *name;
		uint32_t pgsize, flags, am;
		DBTYPE type;
		int ret;
	} cases[] = {
		{ "same settings", "mem", 4096, 0, 0, DB_BTREE, 0 },
		{ "other page size", "mem", 8192, 0, 0, DB_BTREE, EINVAL },
		{ "not durable", "mem", 4096, 0, DB_AM_NOT_DURABLE, DB_BTREE,
		    EINVAL },
		{ "other type", "mem", 4096, 0, 0, DB_HASH, EINVAL },
		{ "exclusive create", "mem", 4096, DB_CREATE | DB_EXCL, 0,
		    DB_BTREE, EEXIST },
		{ "missing", "none", 4096, 0, 0, DB_BTREE, ENOENT },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		MemDb m(e.env(), c.pgsize);
		m.dbp->flags |= c.am;
		EXPECT_EQ(m.open(nullptr, c.name, c.flags, c.type), c.ret)
		    << e.cap.all_errors();
		if (c.ret == 0) {
			EXPECT_EQ(fid_of(m.dbp->fileid), fid_of(fid));
		}
	}
	EXPECT_TRUE(e.cap.has_error("page size"));
	EXPECT_EQ(inmem_names(e.env()), names({ "mem" }));

	// A read-only handle writes nothing: it is not registered for
	// logging, and its open logs no registration.
	size_t regs = records_of_type(e.dbenv, DB___dbreg_register).size();
	MemDb ro(e.env());
	ASSERT_EQ(ro.open(nullptr, "mem", DB_RDONLY), 0) << e.cap.all_errors();
	EXPECT_EQ(fid_of(ro.dbp->fileid), fid_of(fid));
	EXPECT_EQ(ro.dbp->log_filename, nullptr);
	EXPECT_EQ(records_of_type(e.dbenv, DB___dbreg_register).size(), regs);
}

// DB_TRUNCATE empties an existing in-memory database and keeps it under
// its name, with or without DB_CREATE; with DB_EXCL it is refused.
TEST(FopInmem, TruncateEmptiesTheDatabase)
{
	for (uint32_t create : { 0u, (uint32_t)DB_CREATE }) {
		SCOPED_TRACE(create ? "create" : "no create");
		TxnEnv e(MPOOL_OPEN);
		ASSERT_EQ(e.open_ret, 0);
		create_committed(e, "mem", 4096);
		{
			// A second page, as a database that holds data has.
			MemDb m(e.env());
			ASSERT_EQ(m.open(nullptr, "mem", 0), 0);
			db_pgno_t pgno = 1;
			void *page;
			ASSERT_EQ(__memp_page_get(m.dbp->cache_file, &pgno,
			    nullptr, nullptr, DB_MPOOL_CREATE | DB_MPOOL_DIRTY,
			    &page), 0);
			ASSERT_EQ(__memp_fput(m.dbp->cache_file, nullptr, page,
			    DB_PRIORITY_UNCHANGED), 0);
		}
		{
			MemDb m(e.env());
			EXPECT_EQ(m.open(nullptr, "mem",
			    DB_TRUNCATE | DB_EXCL | create), EEXIST);
		}
		MemDb m(e.env());
		ASSERT_EQ(m.open(nullptr, "mem", DB_TRUNCATE | create), 0)
		    << e.cap.all_errors();
		db_pgno_t last = 99;
		ASSERT_EQ(m.dbp->cache_file->get_last_pgno(m.dbp->cache_file,
		    &last), 0);
		// Built anew: the metadata page and the empty root leaf.
		EXPECT_EQ(last, 1u);
		EXPECT_EQ(m.dbp->type, DB_BTREE);
		EXPECT_EQ(inmem_names(e.env()), names({ "mem" }));
	}
}

TEST(FopInmem, RenameThroughADummy)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e(MPOOL_OPEN);
		ASSERT_EQ(e.open_ret, 0);
		create_committed(e, "a");
		DB_TXN *t = e.begin();
		{
			MemDb m(e.env());
			ASSERT_EQ(m.prepare(t, "a"), 0) << e.cap.all_errors();
			EXPECT_FALSE(m.dbp->flags & DB_AM_DISCARD);
			ASSERT_EQ(__fop_rename_via_dummy(m.dbp, t, "a", "b"), 0)
			    << e.cap.all_errors();
		}
		// Until the end the old name holds the dummy, which counts as
		// no database.
		EXPECT_EQ(inmem_names(e.env()), names({ "a", "b" }));
		{
			MemDb probe(e.env());
			EXPECT_EQ(probe.open(t, "a", 0), ENOENT);
		}
		EXPECT_EQ(records_of_type(e.dbenv,
		    DB___crdel_inmem_rename).size(), 2u);
		EXPECT_EQ(records_of_type(e.dbenv,
		    DB___crdel_inmem_remove).size(), 1u);
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(inmem_names(e.env()), commit ? names({ "b" }) :
		    names({ "a" }));
	}
}

// A to B, then C to A in one transaction: C replaces the dummy left at A.
TEST(FopInmem, RenameOntoTheTransactionsOwnDummy)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e(MPOOL_OPEN);
		ASSERT_EQ(e.open_ret, 0);
		create_committed(e, "a");
		create_committed(e, "c");
		std::string cfid;
		DB_TXN *t = e.begin();
		rename_in(e, t, "a", "b");
		{
			MemDb m(e.env());
			ASSERT_EQ(m.prepare(t, "c"), 0) << e.cap.all_errors();
			cfid = fid_of(m.dbp->fileid);
			ASSERT_EQ(__fop_rename_via_dummy(m.dbp, t, "c", "a"), 0)
			    << e.cap.all_errors();
		}
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(inmem_names(e.env()), commit ? names({ "a", "b" }) :
		    names({ "a", "c" }));
		MemDb m(e.env());
		ASSERT_EQ(m.open(nullptr, commit ? "a" : "c", 0), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(fid_of(m.dbp->fileid), cfid);
		EXPECT_FALSE(m.dbp->flags & DB_AM_IN_RENAME);
	}
}

TEST(FopInmem, RenameOntoADatabaseIsRefused)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	create_committed(e, "a");
	create_committed(e, "b");
	DB_TXN *t = e.begin();
	{
		MemDb m(e.env());
		ASSERT_EQ(m.prepare(t, "a"), 0) << e.cap.all_errors();
		EXPECT_EQ(__fop_rename_via_dummy(m.dbp, t, "a", "b"), EEXIST);
	}
	ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(inmem_names(e.env()), names({ "a", "b" }));

	// Without a transaction: at once, and refused onto a used name.
	MemDb m(e.env());
	ASSERT_EQ(m.prepare(nullptr, "a"), 0) << e.cap.all_errors();
	EXPECT_EQ(__fop_rename_db_file(m.dbp, "a", "b"), EEXIST);
	EXPECT_EQ(__fop_rename_db_file(m.dbp, "a", "c"), 0);
	EXPECT_EQ(inmem_names(e.env()), names({ "b", "c" }));
}

TEST(FopInmem, RenamedAwayNameCanBeCreatedAgain)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	create_committed(e, "a");
	DB_TXN *t = e.begin();
	rename_in(e, t, "a", "b");
	{
		// The renamer creates a new database over its own dummy.
		MemDb n(e.env());
		ASSERT_EQ(n.open(t, "a", DB_CREATE), 0) << e.cap.all_errors();
		EXPECT_TRUE(n.dbp->flags & DB_AM_CREATED);
		EXPECT_FALSE(n.dbp->flags & DB_AM_IN_RENAME);
		ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
	}
	EXPECT_EQ(inmem_names(e.env()), names({ "a", "b" }));
	MemDb n(e.env());
	ASSERT_EQ(n.open(nullptr, "a", 0), 0) << e.cap.all_errors();
	EXPECT_FALSE(n.dbp->flags & DB_AM_IN_RENAME);
}

// In a transaction with logging the removal waits for the commit; without
// a transaction, or in one whose environment does not log (as during
// recovery), it is done at once.
TEST(FopInmem, RemoveCommitAbortOrAtOnce)
{
	enum { COMMIT, ABORT, NO_TXN, TXN_NOT_LOGGED };
	for (int how : { COMMIT, ABORT, NO_TXN, TXN_NOT_LOGGED }) {
		SCOPED_TRACE(how);
		TxnEnv e(MPOOL_OPEN);
		ASSERT_EQ(e.open_ret, 0);
		create_committed(e, "mem");
		bool at_once = how == NO_TXN || how == TXN_NOT_LOGGED;
		DB_TXN *t = how == NO_TXN ? nullptr : e.begin();
		{
			MemDb m(e.env());
			ASSERT_EQ(m.prepare(t, "mem"), 0) << e.cap.all_errors();
			if (how == TXN_NOT_LOGGED)
				F_SET(e.env()->lg_handle, DBLOG_RECOVER);
			ASSERT_EQ(__db_remove_inmem(m.dbp, t, "mem"), 0)
			    << e.cap.all_errors();
			F_CLR(e.env()->lg_handle, DBLOG_RECOVER);
			EXPECT_EQ(inmem_names(e.env()), at_once ?
			    names({}) : names({ "mem" }));
			if (t != nullptr) {
				ASSERT_EQ(how == ABORT ? t->abort(t) :
				    t->commit(t, 0), 0) << e.cap.all_errors();
			}
		}
		EXPECT_EQ(inmem_names(e.env()), how == ABORT ?
		    names({ "mem" }) : names({}));
		EXPECT_EQ(records_of_type(e.dbenv,
		    DB___crdel_inmem_remove).size(), at_once ? 0u : 1u);
	}
}

// A create that fails after it put the database in the cache (here: no
// room in the cache for its first page) takes it out again, with or
// without a transaction: the name stays free for the next create.
TEST(FopInmem, FailedCreateLeavesNoDatabase)
{
	for (bool txn : { false, true }) {
		SCOPED_TRACE(txn ? "in a transaction" : "no transaction");
		envtest::TempDir home;
		envtest::Captured cap;
		envtest::Env dbenv(&cap);
		ASSERT_EQ(dbenv->set_cachesize(dbenv.get(), 0, 32 * 1024, 1),
		    0);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    txntest::TXN_OPEN | MPOOL_OPEN, 0), 0) << cap.all_errors();
		DB_TXN *t = nullptr;
		if (txn) {
			ASSERT_EQ(dbenv->txn_begin(dbenv.get(), nullptr, &t, 0),
			    0);
		}
		{
			MemDb big(dbenv.env(), 65536);
			EXPECT_EQ(big.open(t, "mem", DB_CREATE), ENOMEM);
			EXPECT_TRUE(cap.has_error("unable to allocate space"));
			EXPECT_TRUE(inmem_names(dbenv.env()).empty());
		}
		if (t != nullptr) {
			ASSERT_EQ(t->commit(t, 0), 0) << cap.all_errors();
		}
		EXPECT_TRUE(inmem_names(dbenv.env()).empty());
		MemDb m(dbenv.env(), 4096);
		EXPECT_EQ(m.open(nullptr, "mem", DB_CREATE), 0)
		    << cap.all_errors();
		EXPECT_TRUE(m.dbp->flags & DB_AM_CREATED);
	}
}

TEST(FopInmem, RemovingMissingOrDummyName)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	{
		MemDb m(e.env());
		EXPECT_EQ(m.prepare(nullptr, "none"), ENOENT);
	}
	create_committed(e, "a");
	DB_TXN *t = e.begin();
	rename_in(e, t, "a", "b");
	{
		MemDb d(e.env());
		EXPECT_EQ(d.prepare(t, "a"), ENOENT);
	}
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_EQ(inmem_names(e.env()), names({ "a" }));
}

// The in-memory records: written, read back, refused when damaged.
TEST(FopInmem, RecordsRoundTrip)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	std::string fid(DB_FILE_ID_SIZE, 'f');
	std::string a("old", 4), b("new", 4);
	DBT fd = dbt_of(fid), ad = dbt_of(a), bd = dbt_of(b);
	DB_TXN *t = e.begin();
	DB_LSN l1, l2, l3;
	ASSERT_EQ(__crdel_inmem_create_write(e.env(), t, &l1, 0, 7, &ad, &fd,
	    512), 0);
	ASSERT_EQ(__crdel_inmem_rename_write(e.env(), t, &l2, 0, &ad, &bd,
	    &fd), 0);
	ASSERT_EQ(__crdel_inmem_remove_write(e.env(), t, &l3, 0, &bd, &fd),
	    0);
	uint32_t txnid = t->txnid;
	ASSERT_EQ(t->commit(t, 0), 0);

	std::string r1 = rec_at(e.dbenv, l1), r2 = rec_at(e.dbenv, l2),
	    r3 = rec_at(e.dbenv, l3);
	EXPECT_EQ(r1.size(), 32u + a.size() + fid.size());
	EXPECT_EQ(r2.size(), 28u + a.size() + b.size() + fid.size());
	EXPECT_EQ(r3.size(), 24u + b.size() + fid.size());

	CRDEL_INMEM_CREATE_ARGS *c = nullptr;
	ASSERT_EQ(__crdel_inmem_create_read(e.env(), r1.data(),
	    (uint32_t)r1.size(), &c), 0);
	EXPECT_EQ(c->hdr.type, (uint32_t)DB___crdel_inmem_create);
	EXPECT_EQ(c->hdr.txnp->txnid, txnid);
	EXPECT_EQ(c->fileid, 7);
	EXPECT_EQ(std::string((char *)c->name.data, c->name.size), a);
	EXPECT_EQ(std::string((char *)c->fid.data, c->fid.size), fid);
	EXPECT_EQ(c->pgsize, 512u);
	__os_free(e.env(), c);

	CRDEL_INMEM_RENAME_ARGS *rn = nullptr;
	ASSERT_EQ(__crdel_inmem_rename_read(e.env(), r2.data(),
	    (uint32_t)r2.size(), &rn), 0);
	EXPECT_EQ(rn->hdr.prev_lsn.offset, l1.offset);
	EXPECT_EQ(std::string((char *)rn->oldname.data, rn->oldname.size), a);
	EXPECT_EQ(std::string((char *)rn->newname.data, rn->newname.size), b);
	EXPECT_EQ(std::string((char *)rn->fid.data, rn->fid.size), fid);
	__os_free(e.env(), rn);

	CRDEL_INMEM_REMOVE_ARGS *rm = nullptr;
	ASSERT_EQ(__crdel_inmem_remove_read(e.env(), r3.data(),
	    (uint32_t)r3.size(), &rm), 0);
	EXPECT_EQ(std::string((char *)rm->name.data, rm->name.size), b);
	EXPECT_EQ(std::string((char *)rm->fid.data, rm->fid.size), fid);
	__os_free(e.env(), rm);

	// A body cut short, and names or ids that recovery must not use.
	EXPECT_EQ(__crdel_inmem_remove_read(e.env(), r3.data(),
	    (uint32_t)r3.size() - 1, &rm), EINVAL);
	std::string noz("old"), shortfid(4, 'f');
	DBT nozd = dbt_of(noz), sfd = dbt_of(shortfid);
	t = e.begin();
	DB_LSN bad1, bad2;
	ASSERT_EQ(__crdel_inmem_remove_write(e.env(), t, &bad1, 0, &nozd,
	    &fd), 0);
	ASSERT_EQ(__crdel_inmem_rename_write(e.env(), t, &bad2, 0, &ad, &bd,
	    &sfd), 0);
	ASSERT_EQ(t->commit(t, 0), 0);
	std::string b1 = rec_at(e.dbenv, bad1), b2 = rec_at(e.dbenv, bad2);
	DBT d1 = dbt_of(b1), d2 = dbt_of(b2);
	DB_LSN lsn = bad1;
	EXPECT_EQ(__crdel_inmem_remove_recover(e.env(), &d1, &lsn,
	    DB_TXN_FORWARD, nullptr), EINVAL);
	lsn = bad2;
	EXPECT_EQ(__crdel_inmem_rename_recover(e.env(), &d2, &lsn,
	    DB_TXN_BACKWARD, nullptr), EINVAL);
}

// Recovery of the records on the cache, run by hand in both directions.
TEST(FopInmem, RecordsRecoverInTheCache)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	std::string fid(DB_FILE_ID_SIZE, '\0');
	memcpy(&fid[0], "rcv", 3);
	std::string a("a", 2), b("b", 2);
	DBT fd = dbt_of(fid), ad = dbt_of(a), bd = dbt_of(b);
	DB_TXN *t = e.begin();
	DB_LSN lc, lr, lm;
	ASSERT_EQ(__crdel_inmem_create_write(e.env(), t, &lc, 0,
	    DB_LOGFILEID_INVALID, &ad, &fd, 1024), 0);
	ASSERT_EQ(__crdel_inmem_rename_write(e.env(), t, &lr, 0, &ad, &bd,
	    &fd), 0);
	ASSERT_EQ(__crdel_inmem_remove_write(e.env(), t, &lm, 0, &bd, &fd),
	    0);
	ASSERT_EQ(t->commit(t, 0), 0);
	std::string rc = rec_at(e.dbenv, lc), rr = rec_at(e.dbenv, lr),
	    rm = rec_at(e.dbenv, lm);
	DBT dc = dbt_of(rc), dr = dbt_of(rr), dm = dbt_of(rm);
	DB_LSN l;

	// Redo of the create makes the database with the logged page size;
	// a second redo opens it without creating.
	for (int i = 0; i < 2; ++i) {
		l = lc;
		ASSERT_EQ(__crdel_inmem_create_recover(e.env(), &dc, &l,
		    DB_TXN_FORWARD, nullptr), 0) << e.cap.all_errors();
		EXPECT_TRUE(IS_ZERO_LSN(l));
	}
	EXPECT_EQ(inmem_names(e.env()), names({ "a" }));
	{
		MemDb m(e.env(), 0);
		m.dbp->flags |= DB_AM_INMEM;
		ASSERT_EQ(__db_mpool_file_setup(m.dbp, "a", 0), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(m.dbp->page_size, 1024u);
		EXPECT_EQ(fid_of(m.dbp->fileid), fid);
	}

	// The rename forward and back; a missing database is no error.
	l = lr;
	ASSERT_EQ(__crdel_inmem_rename_recover(e.env(), &dr, &l,
	    DB_TXN_FORWARD, nullptr), 0);
	EXPECT_EQ(l.offset, lc.offset);
	EXPECT_EQ(inmem_names(e.env()), names({ "b" }));
	l = lr;
	ASSERT_EQ(__crdel_inmem_rename_recover(e.env(), &dr, &l,
	    DB_TXN_BACKWARD, nullptr), 0);
	EXPECT_EQ(inmem_names(e.env()), names({ "a" }));
	l = lr;
	ASSERT_EQ(__crdel_inmem_rename_recover(e.env(), &dr, &l,
	    DB_TXN_BACKWARD, nullptr), 0);
	EXPECT_EQ(inmem_names(e.env()), names({ "a" }));

	// Undo of the remove does nothing; its redo removes.
	ASSERT_EQ(__crdel_inmem_rename_recover(e.env(), &dr, &l,
	    DB_TXN_FORWARD, nullptr), 0);
	l = lm;
	ASSERT_EQ(__crdel_inmem_remove_recover(e.env(), &dm, &l,
	    DB_TXN_BACKWARD, nullptr), 0);
	EXPECT_EQ(inmem_names(e.env()), names({ "b" }));
	l = lm;
	ASSERT_EQ(__crdel_inmem_remove_recover(e.env(), &dm, &l,
	    DB_TXN_FORWARD, nullptr), 0);
	EXPECT_EQ(l.offset, lr.offset);
	EXPECT_TRUE(inmem_names(e.env()).empty());

	// Undo of a create whose log file id names no handle leaves the
	// database and succeeds.
	t = e.begin();
	DB_LSN lo;
	ASSERT_EQ(__crdel_inmem_create_write(e.env(), t, &lo, 0, 42, &ad, &fd,
	    1024), 0);
	ASSERT_EQ(t->commit(t, 0), 0);
	std::string ro = rec_at(e.dbenv, lo);
	DBT dof = dbt_of(ro);
	l = lc;
	ASSERT_EQ(__crdel_inmem_create_recover(e.env(), &dc, &l,
	    DB_TXN_FORWARD, nullptr), 0);
	l = lo;
	ASSERT_EQ(__crdel_inmem_create_recover(e.env(), &dof, &l,
	    DB_TXN_BACKWARD, nullptr), 0) << e.cap.all_errors();
	EXPECT_EQ(inmem_names(e.env()), names({ "a" }));

	// Undo of the create removes the database, and succeeds when it is
	// already gone.
	for (int i = 0; i < 2; ++i) {
		l = lc;
		ASSERT_EQ(__crdel_inmem_create_recover(e.env(), &dc, &l,
		    DB_TXN_BACKWARD, nullptr), 0) << e.cap.all_errors();
		EXPECT_TRUE(inmem_names(e.env()).empty());
	}
}

// A process that used in-memory databases dies; the recovery of its
// environment replays their creates, renames and removes in the new cache.
// A database's pages are not in the log: the registry's reopen finds one
// without its metadata page and builds it in place, as for an empty file.
TEST(FopInmem, EnvironmentRecoveryReplaysTheDatabases)
{
	envtest::TempDir home;
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		envtest::Captured cap;
		envtest::Env dbenv(&cap);
		if (dbenv->open(dbenv.get(), home.path().c_str(),
		    txntest::TXN_OPEN | MPOOL_OPEN, 0) != 0)
			_exit(1);
		DB_TXN *t = nullptr;
		DB *dbp = nullptr;
		for (const char *n : { "keep", "gone", "renamed" })
			if (dbenv->txn_begin(dbenv.get(), nullptr, &t, 0) != 0 ||
			    __db_handle_create(&dbp, dbenv.env(), 0) != 0 ||
			    __db_dbopen(dbp, nullptr, t, nullptr, n, DB_BTREE,
			    DB_CREATE, 0, 0) != 0 ||
			    __db_handle_close(dbp, t, 0) != 0 ||
			    t->commit(t, 0) != 0)
				_exit(2);
		if (dbenv->txn_begin(dbenv.get(), nullptr, &t, 0) != 0)
			_exit(3);
		for (const char *n : { "gone", "renamed" }) {
			if (__db_handle_create(&dbp, dbenv.env(), 0) != 0)
				_exit(4);
			dbp->flags |= DB_AM_INMEM;
			if (__fop_prepare_remove(dbp, t, n) != 0 ||
			    (strcmp(n, "gone") == 0 ?
			    __db_remove_inmem(dbp, t, n) :
			    __fop_rename_via_dummy(dbp, t, n, "new")) != 0 ||
			    __db_handle_close(dbp, t, 0) != 0)
				_exit(5);
		}
		if (t->commit(t, 0) != 0)
			_exit(6);
		// Created, never committed.
		if (dbenv->txn_begin(dbenv.get(), nullptr, &t, 0) != 0 ||
		    __db_handle_create(&dbp, dbenv.env(), 0) != 0 ||
		    __db_dbopen(dbp, nullptr, t, nullptr, "uncommitted",
		    DB_BTREE, DB_CREATE, 0, 0) != 0 ||
		    dbenv->log_flush(dbenv.get(), nullptr) != 0)
			_exit(7);
		_exit(0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), 0);

	envtest::Captured cap;
	envtest::Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    txntest::TXN_OPEN | MPOOL_OPEN | DB_RECOVER, 0), 0)
	    << cap.all_errors();
	EXPECT_EQ(inmem_names(dbenv.env()), names({ "keep", "new" }));
	for (const char *n : { "keep", "new" }) {
		SCOPED_TRACE(n);
		MemDb m(dbenv.env(), 0);
		ASSERT_EQ(m.open(nullptr, n, 0, DB_UNKNOWN), 0)
		    << cap.all_errors();
		EXPECT_EQ(m.dbp->type, DB_BTREE);
		EXPECT_FALSE(m.dbp->flags & (DB_AM_CREATED | DB_AM_IN_RENAME));
	}
}

TEST(FopInmem, RecoveryTableHasTheRecords)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	DB_RECOVERY_TABLE *tab = &e.env()->recover_table[0];
	ASSERT_GT(tab->dtab_size, (size_t)DB___crdel_inmem_remove);
	EXPECT_EQ(tab->dtab[DB___crdel_inmem_create],
	    __crdel_inmem_create_recover);
	EXPECT_EQ(tab->dtab[DB___crdel_inmem_rename],
	    __crdel_inmem_rename_recover);
	EXPECT_EQ(tab->dtab[DB___crdel_inmem_remove],
	    __crdel_inmem_remove_recover);
}

namespace {

// A record naming a log file id whose undo looks the id up (opening the
// file when no handle holds it) and notes what it found.
const uint32_t LOOKUP_TYPE = 201;
struct LookupArgs {
	LOGREC_HEAD hdr;
	int32_t fileid;
	uint32_t pad;
};
const LOGREC_FIELD lookup_fields[] = {
	{ LOGREC_I32, "fileid", offsetof(LookupArgs, fileid) },
};
const LOGREC_DESC lookup_desc = { LOOKUP_TYPE, "lookup",
	sizeof(LookupArgs), lookup_fields, 1 };

struct Found {
	int ret = -1;
	std::string dname;
	uint32_t flags = 0;
	std::string fid;
};
Found found;

int
lookup_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op, void *)
{
	LookupArgs *a = nullptr;
	int ret = __logrec_read(env, &lookup_desc, rec->data, rec->size, &a);
	if (ret != 0)
		return ret;
	if (op == DB_TXN_ABORT) {
		DB *dbp = nullptr;
		found.ret = __dbreg_fileid_to_db(env, a->hdr.txnp, &dbp,
		    a->fileid, 1);
		if (dbp != nullptr) {
			found.dname = dbp->dname != nullptr ? dbp->dname : "";
			found.flags = dbp->flags;
			found.fid = fid_of(dbp->fileid);
		}
	}
	*lsnp = a->hdr.prev_lsn;
	__os_free(env, a);
	return 0;
}

} // namespace

// The undo of a record of a database whose handle has closed opens the
// in-memory database again by its name.
TEST(FopInmem, RegistryReopensByNameDuringAbort)
{
	TxnEnv e(MPOOL_OPEN);
	ASSERT_EQ(e.open_ret, 0);
	ASSERT_EQ(__db_add_recovery_int(e.env(), &e.env()->recover_table[0],
	    lookup_recover, LOOKUP_TYPE), 0);
	create_committed(e, "mem");
	DB_TXN *t = e.begin();
	std::string fid;
	{
		MemDb m(e.env());
		ASSERT_EQ(m.open(nullptr, "mem", 0), 0) << e.cap.all_errors();
		ASSERT_NE(m.dbp->log_filename, nullptr);
		fid = fid_of(m.dbp->fileid);
		ASSERT_EQ(__txn_track_fname(e.env(), t, m.dbp->log_filename),
		    0);
		LookupArgs a;
		memset(&a, 0, sizeof(a));
		a.fileid = m.dbp->log_filename->id;
		LOGREC_TXN lt;
		DB_LSN lsn;
		__txn_logrec_txn(t, &lt);
		ASSERT_EQ(__logrec_write(e.env(), &lt, &lsn, 0, &lookup_desc,
		    &a), 0);
	}
	found = Found();
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_EQ(found.ret, 0) << e.cap.all_errors();
	EXPECT_EQ(found.dname, "mem");
	EXPECT_TRUE(found.flags & DB_AM_INMEM);
	EXPECT_TRUE(found.flags & DB_AM_RECOVER);
	EXPECT_EQ(found.fid, fid);
	EXPECT_EQ(inmem_names(e.env()), names({ "mem" }));
}

// The metadata read of an open is quiet only under file-lock based
// locking without a transaction (the file may be one such a user made).
TEST(FopInmem, ShortFileReportedUnlessFileLockingWithoutATransaction)
{
	struct Case {
		const char *what;
		uint32_t flags;
		bool txn, reported;
	} cases[] = {
		{ "plain", 0, false, true },
		{ "file locking", DB_FCNTL_LOCKING, false, false },
		{ "file locking in a transaction", DB_FCNTL_LOCKING, true,
		    true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		write_file(e.home.file("s.db"), std::string(100, 'x'));
		DB_TXN *t = c.txn ? e.begin() : nullptr;
		DB *dbp = nullptr;
		ASSERT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
		dbp->type = DB_BTREE;
		uint32_t id = 0;
		EXPECT_EQ(__fop_file_setup(dbp, nullptr, t, "s.db", 0, c.flags,
		    &id), EINVAL);
		EXPECT_EQ(e.cap.has_error("unexpected file type or format"),
		    c.reported) << e.cap.all_errors();
		EXPECT_EQ(dbp->kept_fh, nullptr);
		EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0);
		if (t != nullptr) {
			ASSERT_EQ(t->abort(t), 0);
		}
	}
}

// File-lock based locking keeps the file handle open in kept_fh.
TEST(FopInmem, FileLockingKeepsTheFileHandle)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	auto setup = [&](DB *dbp, uint32_t flags) {
		uint32_t id = 0;
		dbp->type = DB_BTREE;
		dbp->page_size = 4096;
		return __fop_file_setup(dbp, nullptr, nullptr, "k.db", 0,
		    flags, &id);
	};
	struct Case {
		const char *what;
		uint32_t flags;
		bool kept;
	} cases[] = {
		{ "create", DB_CREATE | DB_FCNTL_LOCKING, true },
		{ "open", DB_FCNTL_LOCKING, true },
		{ "open without", 0, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		DB *dbp = nullptr;
		ASSERT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
		ASSERT_EQ(setup(dbp, c.flags), 0) << e.cap.all_errors();
		EXPECT_EQ(dbp->kept_fh != nullptr, c.kept);
		if (dbp->kept_fh != nullptr) {
			// The kept handle is the file's: it reads its page.
			uint8_t meta[FOP_META_SIZE];
			ASSERT_EQ(fop_read_meta(e.env(), "k.db", meta,
			    sizeof(meta), dbp->kept_fh, 0, nullptr), 0);
			EXPECT_EQ(fid_of(meta + FOP_META_UID_OFF),
			    fid_of(dbp->fileid));
		}
		EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0);
	}

	// Removal set-up reads the metadata through the kept handle.
	DB *dbp = nullptr;
	ASSERT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
	ASSERT_EQ(setup(dbp, DB_FCNTL_LOCKING), 0) << e.cap.all_errors();
	DB_FH *kept = dbp->kept_fh;
	(void)__lock_release(e.env(), &dbp->handle_lock);
	ASSERT_EQ(__fop_prepare_remove(dbp, nullptr, "k.db"), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(dbp->kept_fh, kept);
	EXPECT_EQ(__db_handle_close(dbp, nullptr, 0), 0);
}
