// Opening and creating a database file by name: the temporary-name
// protocol with and without transactions, the open of an existing file,
// and what a failed create leaves behind.
#include "fop_test_util.h"
#include "fileops/fop_int.h"

#include <atomic>
#include <thread>

using namespace foptest;

namespace {

// Owns one DB handle for a scope. It starts as a B-tree with 4096-byte pages, and tests that need
// another type set it before calling setup().
struct Handle {
	ENV *env;
	DB *dbp = nullptr;
	explicit Handle(ENV *e) : env(e)
	{
		EXPECT_EQ(__db_handle_create(&dbp, env, 0), 0);
		dbp->type = DB_BTREE;
		dbp->page_size = 4096;
	}
	~Handle()
	{
		// The lock is released here only if it is held under the handle's own locker; one held
		// under another locker is left alone.
		if (LOCK_ISSET(dbp->handle_lock) && dbp->handle_locker ==
		    dbp->locker)
			(void)__lock_release(env, &dbp->handle_lock);
		if (dbp->locker != nullptr)
			(void)__lock_locker_discard(env, dbp->locker);
		// Cleared before the close, so that the close does not meet a locker that has just been
		// discarded.
		dbp->locker = nullptr;
		(void)__db_handle_close(dbp, nullptr, 0);
	}
	int setup(DB_TXN *txn, const char *name, uint32_t flags,
	    uint32_t *idp = nullptr)
	{
		uint32_t id = 0;
		int ret = __fop_file_setup(dbp, nullptr, txn, name, 0, flags,
		    &id);
		// Stored on failure too, so the caller's variable never keeps its earlier value.
		if (idp != nullptr)
			*idp = id;
		return ret;
	}
};

} // namespace

TEST(FopSetup, TransactionalCreate)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB_TXN *t = e.begin();
		uint32_t child = 0;
		{
			// The inner scope closes the handle while the transaction is still open, so the
			// outcome must not depend on an open handle.
			Handle h(e.env());
			ASSERT_EQ(h.setup(t, "t.db", DB_CREATE, &child), 0)
			    << e.cap.all_errors();
			// The id handed back is neither zero nor that of t itself: the create runs under a
			// child.
			EXPECT_NE(child, 0u);
			EXPECT_NE(child, t->txnid);
			EXPECT_TRUE(h.dbp->flags & DB_AM_CREATED);
			// The file already has its final name before the commit, and no temporary name is left
			// beside it.
			EXPECT_EQ(data_names(e.home.path()),
			    std::set<std::string>{ "t.db" });
			std::string b = read_file(e.home.file("t.db"));
			// A B-tree's metadata page and empty root leaf.
			ASSERT_EQ(b.size(), 8192u);
			// The id on disk and the id in the handle must agree, since later renames and removes
			// identify the file by it.
			EXPECT_EQ(b.substr(FOP_META_UID_OFF, DB_FILE_ID_SIZE),
			    fid_of(h.dbp->fileid));
		}
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(data_names(e.home.path()), commit ?
		    std::set<std::string>{ "t.db" } : std::set<std::string>{});
	}
}

TEST(FopSetup, CreateThenOpenWithoutATransaction)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	uint8_t fid[DB_FILE_ID_SIZE];
	{
		Handle h(e.env());
		uint32_t child = 1;
		ASSERT_EQ(h.setup(nullptr, "n.db", DB_CREATE, &child), 0)
		    << e.cap.all_errors();
		// With no transaction there is no child, so 0 comes back.
		EXPECT_EQ(child, 0u);
		memcpy(fid, h.dbp->fileid, sizeof(fid));
	}
	EXPECT_EQ(data_names(e.home.path()), std::set<std::string>{ "n.db" });
	Handle h(e.env());
	// An unknown type makes the open take it from the metadata page.
	h.dbp->type = DB_UNKNOWN;
	ASSERT_EQ(h.setup(nullptr, "n.db", 0), 0) << e.cap.all_errors();
	EXPECT_EQ(h.dbp->type, DB_BTREE);
	EXPECT_FALSE(h.dbp->flags & DB_AM_CREATED);
	EXPECT_EQ(fid_of(h.dbp->fileid), fid_of(fid));
}

// A new file's metadata page names its type, so an open that does not
// know the type learns it; recno and B-tree share a magic and differ in
// the header's recno flag.
TEST(FopSetup, ReopenLearnsTheTypeOfTheNewFile)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	for (DBTYPE type : { DB_BTREE, DB_RECNO, DB_HASH, DB_QUEUE }) {
		// The type's number goes into the name, so each type gets a file of its own in the one
		// environment.
		std::string name = "type" + std::to_string(type) + ".db";
		{
			Handle h(e.env());
			h.dbp->type = type;
			ASSERT_EQ(h.setup(nullptr, name.c_str(), DB_CREATE), 0)
			    << e.cap.all_errors();
		}
		Handle h(e.env());
		// The creating handle is already closed, so the type can only come from the file.
		h.dbp->type = DB_UNKNOWN;
		ASSERT_EQ(h.setup(nullptr, name.c_str(), 0), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(h.dbp->type, type);
	}
}

TEST(FopSetup, ExistenceRules)
{
	struct Case {
		const char *what;
		// "meta" and "dummy" stand for whole pages built below; other strings are written as they
		// are. Null means no file, which differs from "", an empty file that is built in place
		// even without DB_CREATE.
		const char *content;	// nullptr: no file
		uint32_t flags;
		int ret;
		bool created;
	} cases[] = {
		{ "missing without create", nullptr, 0, ENOENT, false },
		{ "missing with create", nullptr, DB_CREATE, 0, true },
		{ "exclusive onto an existing file", "meta", DB_CREATE | DB_EXCL,
		    EEXIST, false },
		{ "empty file is built in place", "", 0, 0, true },
		{ "empty file, exclusive", "", DB_EXCL, EEXIST, false },
		{ "short file", "abc", 0, EINVAL, false },
		{ "truncate and exclusive", "meta", DB_TRUNCATE | DB_EXCL,
		    EEXIST, false },
		{ "rename dummy without create", "dummy", 0, ENOENT, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		uint8_t fid[DB_FILE_ID_SIZE];
		memset(fid, 7, sizeof(fid));
		std::string before;
		if (c.content != nullptr) {
			before = c.content;
			if (before == "meta")
				before = meta_page(fid);
			else if (before == "dummy")
				before = meta_page(fid, FOP_RENAME_MAGIC);
			write_file(e.home.file("x.db"), before);
		}
		Handle h(e.env());
		EXPECT_EQ(h.setup(nullptr, "x.db", c.flags), c.ret)
		    << e.cap.all_errors();
		EXPECT_EQ((h.dbp->flags & DB_AM_CREATED) != 0, c.created);
		// A refused open leaves an existing file as it was.
		if (c.ret != 0 && c.content != nullptr) {
			EXPECT_EQ(read_file(e.home.file("x.db")), before);
		}
		// Nothing but the file itself is ever left.
		std::set<std::string> names = data_names(e.home.path());
		names.erase("x.db");
		// The message is evaluated on failure alone, when the set has an element, so begin() is
		// not dereferenced on an empty set.
		EXPECT_TRUE(names.empty()) << *names.begin();
	}
}

// A create that fails after making its temporary file removes it, so
// the next create of the name is not blocked by it.
TEST(FopSetup, FailedCreateLeavesNoTemporaryFile)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	{
		Handle h(e.env());
		// Set after the handle exists and cleared before it closes, so setup() is the call that
		// meets the failed write.
		__os_fault_set(DB_OS_FAULT_WRITE, 1, 0, EIO);
		EXPECT_EQ(h.setup(nullptr, "f.db", DB_CREATE), EIO);
		__os_fault_clear();
	}
	EXPECT_EQ(data_names(e.home.path()), std::set<std::string>{});
	Handle h(e.env());
	// The same name must now work, which would fail if the first attempt had left a file in the
	// way.
	ASSERT_EQ(h.setup(nullptr, "f.db", DB_CREATE), 0) << e.cap.all_errors();
	EXPECT_EQ(data_names(e.home.path()), std::set<std::string>{ "f.db" });
}

// A second opener waits for the creating transaction to resolve: after a
// commit it opens the new file, after an abort it finds no file.
TEST(FopSetup, OpenerWaitsForTheCreator)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB_TXN *t = e.begin();
		// Declared outside the thread and after the environment: it stays open through the wait,
		// lends its id for the comparison, and is destroyed before the environment.
		Handle creator(e.env());
		ASSERT_EQ(creator.setup(t, "w.db", DB_CREATE), 0)
		    << e.cap.all_errors();

		// Atomic because it is read while the thread still runs. ret and fid can be plain, since
		// they are read after join().
		std::atomic<int> done{0};
		int ret = -1;
		uint8_t fid[DB_FILE_ID_SIZE];
		std::thread opener([&] {
			Handle h(e.env());
			h.dbp->type = DB_UNKNOWN;
			ret = h.setup(nullptr, "w.db", 0);
			memcpy(fid, h.dbp->fileid, sizeof(fid));
			done = 1;
		});
		// 0.2 seconds gives the opener time to reach the wait; done still being 0 then shows that
		// setup() has not returned.
		usleep(200000);
		EXPECT_EQ(done.load(), 0);
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0);
		opener.join();
		EXPECT_EQ(ret, commit ? 0 : ENOENT) << e.cap.all_errors();
		if (commit) {
			EXPECT_EQ(fid_of(fid), fid_of(creator.dbp->fileid));
		}
	}
}

TEST(FopRename, ViaDummyUnderCommitAndAbort)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		uint8_t fid[DB_FILE_ID_SIZE];
		{
			Handle h(e.env());
			ASSERT_EQ(h.setup(nullptr, "a.db", DB_CREATE), 0);
			memcpy(fid, h.dbp->fileid, sizeof(fid));
		}
		DB_TXN *t = e.begin();
		Handle h(e.env());
		// This handle never went through setup(), so it is given the file's id by hand.
		memcpy(h.dbp->fileid, fid, sizeof(fid));
		ASSERT_EQ(__fop_rename_via_dummy(h.dbp, t, "a.db", "b.db"), 0)
		    << e.cap.all_errors();
		// Until the outcome, the old name holds the dummy.
		EXPECT_EQ(data_names(e.home.path()),
		    (std::set<std::string>{ "a.db", "b.db" }));
		std::string d = read_file(e.home.file("a.db"));
		// The dummy is a metadata page and nothing more, marked by its own magic number.
		ASSERT_EQ(d.size(), (size_t)FOP_META_SIZE);
		uint32_t magic;
		memcpy(&magic, &d[FOP_META_MAGIC_OFF], 4);
		EXPECT_EQ(magic, FOP_RENAME_MAGIC);
		{
			// An opener without create finds no file.
			Handle o(e.env());
			// The open runs in t itself, so t's own locks do not hold it up and the dummy is what
			// it meets.
			EXPECT_EQ(o.setup(t, "a.db", 0), ENOENT);
		}
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
		    << e.cap.all_errors();
		const char *left = commit ? "b.db" : "a.db";
		EXPECT_EQ(data_names(e.home.path()),
		    std::set<std::string>{ left });
		std::string b = read_file(e.home.file(left));
		// Under either outcome the surviving file is the original, not the dummy: its id is
		// unchanged.
		EXPECT_EQ(b.substr(FOP_META_UID_OFF, DB_FILE_ID_SIZE),
		    fid_of(fid));
	}
}

TEST(FopRename, OntoAnExistingFile)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	uint8_t fa[DB_FILE_ID_SIZE], fb[DB_FILE_ID_SIZE];
	// make_pair turns each array into a pointer, so the copy below fills the outer fa and fb. That
	// is also why it uses DB_FILE_ID_SIZE, as sizeof would give the size of a pointer.
	for (auto p : { std::make_pair("a.db", fa), std::make_pair("b.db", fb) }) {
		Handle h(e.env());
		ASSERT_EQ(h.setup(nullptr, p.first, DB_CREATE), 0);
		memcpy(p.second, h.dbp->fileid, DB_FILE_ID_SIZE);
	}
	{
		Handle h(e.env());
		memcpy(h.dbp->fileid, fa, sizeof(fa));
		EXPECT_EQ(__fop_rename_db_file(h.dbp, "a.db", "b.db"), EEXIST);
		EXPECT_TRUE(e.cap.has_error("rename: file"));
	}
	DB_TXN *t = e.begin();
	{
		Handle h(e.env());
		memcpy(h.dbp->fileid, fa, sizeof(fa));
		// Under a transaction the taken name is refused as well, before a dummy replaces "a.db".
		EXPECT_EQ(__fop_rename_via_dummy(h.dbp, t, "a.db", "b.db"),
		    EEXIST);
	}
	// The refused rename must not spoil the transaction: it still commits, and both files stay.
	ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
	EXPECT_EQ(data_names(e.home.path()),
	    (std::set<std::string>{ "a.db", "b.db" }));
	// The name alone would not show an overwrite, so the id proves that "b.db" is still its own
	// file.
	EXPECT_EQ(read_file(e.home.file("b.db")).substr(FOP_META_UID_OFF,
	    DB_FILE_ID_SIZE), fid_of(fb));

	// Without a transaction, onto a free name.
	Handle h(e.env());
	memcpy(h.dbp->fileid, fa, sizeof(fa));
	ASSERT_EQ(__fop_rename_db_file(h.dbp, "a.db", "c.db"), 0);
	EXPECT_EQ(data_names(e.home.path()),
	    (std::set<std::string>{ "b.db", "c.db" }));
}

TEST(FopRename, PrepareRemove)
{
	for (bool commit : { true, false }) {
		SCOPED_TRACE(commit ? "commit" : "abort");
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		{
			Handle h(e.env());
			ASSERT_EQ(h.setup(nullptr, "r.db", DB_CREATE), 0);
		}
		uint8_t fid[DB_FILE_ID_SIZE];
		memset(fid, 9, sizeof(fid));
		write_file(e.home.file("d.db"),
		    meta_page(fid, FOP_RENAME_MAGIC));
		DB_TXN *t = e.begin();
		{
			Handle d(e.env());
			// A dummy counts as no file, so it cannot be prepared for removal; t goes on after
			// this error.
			EXPECT_EQ(__fop_prepare_remove(d.dbp, t, "d.db"), ENOENT);
			Handle h(e.env());
			ASSERT_EQ(__fop_prepare_remove(h.dbp, t, "r.db"), 0)
			    << e.cap.all_errors();
			// Preparing marks the handle for discard; the removal itself is the separate call
			// below.
			EXPECT_TRUE(h.dbp->flags & DB_AM_DISCARD);
			ASSERT_EQ(__fop_remove_logged(e.env(), t, h.dbp->fileid,
			    "r.db", &h.dbp->data_dir, FILE_KIND_DATA, 0), 0);
		}
		ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0);
		// The removal depends on the outcome: commit takes the file away, abort keeps it.
		EXPECT_EQ(exists(e.home.file("r.db")), !commit);
	}
}
