// Removing and renaming whole databases through the public calls: files,
// subdatabases and named in-memory databases, the handle and environment
// forms, inside transactions (the backup name until commit, the old name
// back after an abort) and the refusals with their messages.
#include "db_files_util.h"
#include "db/ops/db_ops.h"

#include <dirent.h>

#include <functional>
#include <set>

using namespace dbtest;

namespace {

// Open (creating) a B-tree database and store n records in it.
int
make_db(PageEnv &e, const char *file, const char *subdb, int n,
    DB_TXN *txn = nullptr)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, e.dbenv.get(), 0);
	if (ret != 0)
		return ret;
	ret = dbp->open(dbp, txn, file, subdb, DB_BTREE,
	    DB_CREATE | (txn == nullptr ? DB_AUTO_COMMIT : 0), 0644);
	for (int i = 0; ret == 0 && i < n; ++i) {
		std::string k = "key" + std::to_string(i);
		DBT key, data;
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.data = (void *)k.data();
		key.size = (uint32_t)k.size();
		data.data = (void *)k.data();
		data.size = (uint32_t)k.size();
		ret = dbp->put(dbp, txn, &key, &data, 0);
	}
	int t_ret = dbp->close(dbp, 0);
	return ret != 0 ? ret : t_ret;
}

// The number of records of a database, or the open's error as -code.
int
count_db(PageEnv &e, const char *file, const char *subdb)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	int ret = dbp->open(dbp, nullptr, file, subdb, DB_UNKNOWN,
	    DB_AUTO_COMMIT, 0);
	if (ret != 0) {
		(void)dbp->close(dbp, 0);
		return -ret;
	}
	int n = count_records(dbp);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	return n;
}

// Whether a database opens: 0 or the open's error.  (A cursor on an
// empty in-memory B-tree is not closed cleanly yet, so none is used.)
int
open_db(PageEnv &e, const char *file, const char *subdb)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	int ret = dbp->open(dbp, nullptr, file, subdb, DB_UNKNOWN,
	    DB_AUTO_COMMIT, 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
	return ret;
}

// The files of the home directory that are not the environment's own.
std::set<std::string>
db_files(PageEnv &e)
{
	return dbtest::db_files(e.home.path());
}

const std::set<std::string> NONE;

} // namespace

// Every refused call, with its code and the message it reports.
TEST(DbRemoveRename, Refusals)
{
	const RefusalCase cases[] = {
	    {"remove of a temporary database",
		[](PageEnv &e) {
			return e.dbenv->dbremove(e.dbenv.get(), nullptr,
			    nullptr, nullptr, 0);
		},
		EINVAL, "Remove on temporary files invalid"},
	    {"rename of a temporary database",
		[](PageEnv &e) {
			return e.dbenv->dbrename(e.dbenv.get(), nullptr,
			    nullptr, nullptr, "x", 0);
		},
		EINVAL, "Rename on temporary files invalid"},
	    {"dbrename refuses DB_NOT_DURABLE",
		[](PageEnv &e) {
			return e.dbenv->dbrename(e.dbenv.get(), nullptr,
			    "a.db", nullptr, "b.db", DB_NOT_DURABLE);
		},
		EINVAL, "illegal flag specified to DB->rename"},
	    {"dbremove refuses other flags",
		[](PageEnv &e) {
			return e.dbenv->dbremove(e.dbenv.get(), nullptr,
			    "a.db", nullptr, DB_CREATE);
		},
		EINVAL, "illegal flag specified to DB->remove"},
	    {"auto-commit with a transaction",
		[](PageEnv &e) {
			DB_TXN *t = e.begin();
			int ret = e.dbenv->dbremove(e.dbenv.get(), t, "a.db",
			    nullptr, DB_AUTO_COMMIT);
			EXPECT_EQ(t->abort(t), 0);
			return ret;
		},
		EINVAL,
		"DB_AUTO_COMMIT may not be specified along with a "
		"transaction handle"},
	    {"DB->remove after open",
		[](PageEnv &e) {
			DB *dbp = nullptr;
			EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
			EXPECT_EQ(dbp->open(dbp, nullptr, "a.db", nullptr,
			    DB_BTREE, 0, 0), 0);
			int ret = dbp->remove(dbp, "a.db", nullptr, 0);
			// The handle is still the caller's, and still works.
			EXPECT_EQ(dbp->close(dbp, 0), 0);
			return ret;
		},
		EINVAL, "DB->remove: method not permitted after handle's "
		"open method"},
	    {"DB->rename with a flag",
		[](PageEnv &e) {
			DB *dbp = nullptr;
			EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
			int ret = dbp->rename(dbp, "a.db", nullptr, "b.db", 1);
			EXPECT_EQ(dbp->close(dbp, 0), 0);
			return ret;
		},
		EINVAL, "illegal flag specified to DB->rename"},
	    {"remove of a missing file",
		[](PageEnv &e) {
			return e.dbenv->dbremove(e.dbenv.get(), nullptr,
			    "missing.db", nullptr, 0);
		},
		ENOENT, nullptr},
	    {"rename onto an existing file",
		[](PageEnv &e) {
			EXPECT_EQ(make_db(e, "b.db", nullptr, 1), 0);
			return e.dbenv->dbrename(e.dbenv.get(), nullptr,
			    "a.db", nullptr, "b.db", 0);
		},
		EEXIST, "rename: file"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		ASSERT_EQ(make_db(e, "a.db", nullptr, 3), 0);
		e.cap.errors.clear();
		EXPECT_EQ(c.call(e), c.ret);
		if (c.message != nullptr) {
			EXPECT_NE(e.cap.all_errors().find(c.message),
			    std::string::npos) << e.cap.all_errors();
		}
		// Nothing changed: the database is still there, whole.
		EXPECT_EQ(count_db(e, "a.db", nullptr), 3);
	}
}

TEST(DbRemoveRename, EnvironmentBeforeOpen)
{
	Captured cap;
	Env dbenv(&cap);
	EXPECT_EQ(dbenv->dbremove(dbenv.get(), nullptr, "a.db", nullptr, 0),
	    EINVAL);
	EXPECT_NE(cap.all_errors().find("DB_ENV->dbremove: method not "
	    "permitted before handle's open method"), std::string::npos);
}

// Each form on a file outside a transaction takes effect at once.
TEST(DbRemoveRename, FilesWithoutTransaction)
{
	struct Case {
		const char *what;
		std::function<int(PageEnv &)> call;
		std::set<std::string> files;	// Left in the home.
		const char *readable;		// Holds the 3 records.
	};
	const Case cases[] = {
	    {"DB_ENV->dbremove",
		[](PageEnv &e) {
			return e.dbenv->dbremove(e.dbenv.get(), nullptr,
			    "a.db", nullptr, 0);
		},
		NONE, nullptr},
	    {"DB_ENV->dbremove auto-commit",
		[](PageEnv &e) {
			return e.dbenv->dbremove(e.dbenv.get(), nullptr,
			    "a.db", nullptr, DB_AUTO_COMMIT);
		},
		NONE, nullptr},
	    {"DB->remove",
		[](PageEnv &e) {
			DB *dbp = nullptr;
			EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
			return dbp->remove(dbp, "a.db", nullptr, 0);
		},
		NONE, nullptr},
	    {"DB_ENV->dbrename",
		[](PageEnv &e) {
			return e.dbenv->dbrename(e.dbenv.get(), nullptr,
			    "a.db", nullptr, "b.db", 0);
		},
		{"b.db"}, "b.db"},
	    {"DB_ENV->dbrename auto-commit",
		[](PageEnv &e) {
			return e.dbenv->dbrename(e.dbenv.get(), nullptr,
			    "a.db", nullptr, "b.db", DB_AUTO_COMMIT);
		},
		{"b.db"}, "b.db"},
	    {"DB->rename",
		[](PageEnv &e) {
			DB *dbp = nullptr;
			EXPECT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
			return dbp->rename(dbp, "a.db", nullptr, "b.db", 0);
		},
		{"b.db"}, "b.db"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		ASSERT_EQ(make_db(e, "a.db", nullptr, 3), 0);
		EXPECT_EQ(c.call(e), 0) << e.cap.all_errors();
		EXPECT_EQ(db_files(e), c.files);
		if (c.readable != nullptr) {
			EXPECT_EQ(count_db(e, c.readable, nullptr), 3);
		}
		EXPECT_EQ(count_db(e, "a.db", nullptr), -ENOENT);
	}
}

// In a transaction: the backup name (remove) or both names (rename)
// until the end; commit makes the change, abort restores the old state.
TEST(DbRemoveRename, FilesInTransaction)
{
	for (int commit = 0; commit < 2; ++commit) {
		for (int rename = 0; rename < 2; ++rename) {
			SCOPED_TRACE(std::string(rename ? "rename" : "remove") +
			    (commit ? " commit" : " abort"));
			PageEnv e;
			ASSERT_EQ(e.open_ret, 0);
			ASSERT_EQ(make_db(e, "a.db", nullptr, 3), 0);
			DB_TXN *t = e.begin();
			ASSERT_EQ(rename ?
			    e.dbenv->dbrename(e.dbenv.get(), t, "a.db",
				nullptr, "b.db", 0) :
			    e.dbenv->dbremove(e.dbenv.get(), t, "a.db",
				nullptr, 0), 0) << e.cap.all_errors();
			// The old name holds a dummy until the end.
			std::set<std::string> during = db_files(e);
			ASSERT_EQ(during.size(), 2u);
			EXPECT_EQ(during.count("a.db"), 1u);
			during.erase("a.db");
			if (rename)
				EXPECT_EQ(*during.begin(), "b.db");
			else {
				// "__db.<txnid>.<id>" holds the database.
				char prefix[32];
				snprintf(prefix, sizeof(prefix), "__db.%x.",
				    t->id(t));
				EXPECT_EQ(during.begin()->rfind(prefix, 0), 0u)
				    << *during.begin();
			}
			ASSERT_EQ(commit ? t->commit(t, 0) : t->abort(t), 0)
			    << e.cap.all_errors();
			std::set<std::string> after = db_files(e);
			if (!commit) {
				EXPECT_EQ(after, std::set<std::string>{"a.db"});
				EXPECT_EQ(count_db(e, "a.db", nullptr), 3);
			} else if (rename) {
				EXPECT_EQ(after, std::set<std::string>{"b.db"});
				EXPECT_EQ(count_db(e, "b.db", nullptr), 3);
			} else
				EXPECT_EQ(after, NONE);
		}
	}
}

// Subdatabases: only the named entry changes; the others stay readable.
TEST(DbRemoveRename, Subdatabases)
{
	for (int txnal = 0; txnal < 2; ++txnal) {
		SCOPED_TRACE(txnal ? "in a transaction" : "auto-commit");
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		ASSERT_EQ(make_db(e, "m.db", "one", 200), 0);
		ASSERT_EQ(make_db(e, "m.db", "two", 5), 0);
		ASSERT_EQ(make_db(e, "m.db", "three", 7), 0);
		DB_TXN *t = txnal ? e.begin() : nullptr;
		EXPECT_EQ(e.dbenv->dbremove(e.dbenv.get(), t, "m.db", "one",
		    t == nullptr ? DB_AUTO_COMMIT : 0), 0)
		    << e.cap.all_errors();
		EXPECT_EQ(e.dbenv->dbrename(e.dbenv.get(), t, "m.db", "two",
		    "deux", t == nullptr ? DB_AUTO_COMMIT : 0), 0)
		    << e.cap.all_errors();
		e.cap.errors.clear();
		EXPECT_EQ(e.dbenv->dbrename(e.dbenv.get(), t, "m.db", "deux",
		    "three", t == nullptr ? DB_AUTO_COMMIT : 0), EEXIST);
		EXPECT_NE(e.cap.all_errors().find(
		    "rename: database three exists"), std::string::npos);
		if (t != nullptr) {
			ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
		}
		EXPECT_EQ(count_db(e, "m.db", "one"), -ENOENT);
		EXPECT_EQ(count_db(e, "m.db", "two"), -ENOENT);
		EXPECT_EQ(count_db(e, "m.db", "deux"), 5);
		EXPECT_EQ(count_db(e, "m.db", "three"), 7);
		// The freed pages are reused by a new subdatabase.
		ASSERT_EQ(make_db(e, "m.db", "four", 200), 0);
		EXPECT_EQ(count_db(e, "m.db", "four"), 200);
	}
}

TEST(DbRemoveRename, SubdatabaseRemoveAborted)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ASSERT_EQ(make_db(e, "m.db", "one", 200), 0);
	ASSERT_EQ(make_db(e, "m.db", "two", 5), 0);
	DB_TXN *t = e.begin();
	ASSERT_EQ(e.dbenv->dbremove(e.dbenv.get(), t, "m.db", "one", 0), 0)
	    << e.cap.all_errors();
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_EQ(count_db(e, "m.db", "one"), 200);
	EXPECT_EQ(count_db(e, "m.db", "two"), 5);
}

// Named in-memory databases: gone at once without a transaction, at the
// commit within one; a missing one is the buffer pool's error.
TEST(DbRemoveRename, InMemory)
{
	for (int mode = 0; mode < 4; ++mode) {
		SCOPED_TRACE(mode);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		ASSERT_EQ(make_db(e, nullptr, "mem", 0), 0);
		DB_TXN *t = mode >= 2 ? e.begin() : nullptr;
		int ret = (mode & 1) ?
		    e.dbenv->dbrename(e.dbenv.get(), t, nullptr, "mem", "new",
			0) :
		    e.dbenv->dbremove(e.dbenv.get(), t, nullptr, "mem", 0);
		ASSERT_EQ(ret, 0) << e.cap.all_errors();
		if (t != nullptr) {
			ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
		}
		EXPECT_EQ(open_db(e, nullptr, "mem"), ENOENT);
		if (mode & 1) {
			EXPECT_EQ(open_db(e, nullptr, "new"), 0);
		}
	}
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	EXPECT_NE(e.dbenv->dbremove(e.dbenv.get(), nullptr, nullptr, "none",
	    0), 0);
}

TEST(DbRemoveRename, InMemoryRemoveAborted)
{
	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ASSERT_EQ(make_db(e, nullptr, "mem", 0), 0) << e.cap.all_errors();
	DB_TXN *t = e.begin();
	ASSERT_EQ(e.dbenv->dbremove(e.dbenv.get(), t, nullptr, "mem", 0), 0)
	    << e.cap.all_errors();
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_EQ(open_db(e, nullptr, "mem"), 0);
}

// The fault-injection point stops the operation and changes nothing.
TEST(DbRemoveRename, AbortPoint)
{
	for (int point : {DB_TEST_PREDESTROY, DB_TEST_POSTDESTROY}) {
		SCOPED_TRACE(point);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		ASSERT_EQ(make_db(e, "a.db", nullptr, 3), 0);
		e.env()->test_abort = point;
		EXPECT_EQ(e.dbenv->dbremove(e.dbenv.get(), nullptr, "a.db",
		    nullptr, DB_AUTO_COMMIT), EINVAL);
		EXPECT_EQ(e.env()->test_abort, 0);
		EXPECT_EQ(db_files(e), std::set<std::string>{"a.db"});
		EXPECT_EQ(count_db(e, "a.db", nullptr), 3);
	}
}

// The forced clean-up of a backup name never names an environment file.
TEST(DbRemoveRename, EnvironmentFileNames)
{
	const struct {
		const char *name;
		int env_file;
	} cases[] = {
	    {"__db.001", 1}, {"dir/__db.002", 1}, {"__db.register", 1},
	    {"__db.rep.gen", 1}, {"__db.rep.egen", 1}, {"__db.a.db", 0},
	    {"__db.", 0}, {"__db.1a", 0}, {"x__db.001", 0}, {"a.db", 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(__db_env_file_name(c.name), c.env_file) << c.name;

	PageEnv e;
	ASSERT_EQ(e.open_ret, 0);
	ASSERT_EQ(make_db(e, "001", nullptr, 1), 0);
	ASSERT_EQ(make_db(e, "__db.x.db", nullptr, 1), 0);
	ASSERT_EQ(make_db(e, "x.db", nullptr, 1), 0);
	std::string region = e.home.path() + "/__db.001";
	ASSERT_TRUE(envtest::exists(region));
	DB *dbp = nullptr;
	ASSERT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
	EXPECT_EQ(__db_remove_and_close(dbp, nullptr, nullptr, "001", nullptr,
	    DB_REMOVE_FORCE), 0) << e.cap.all_errors();
	EXPECT_TRUE(envtest::exists(region));
	// A real leftover backup goes with the database.
	ASSERT_EQ(__db_handle_create(&dbp, e.env(), 0), 0);
	EXPECT_EQ(__db_remove_and_close(dbp, nullptr, nullptr, "x.db", nullptr,
	    DB_REMOVE_FORCE), 0) << e.cap.all_errors();
	EXPECT_EQ(db_files(e), NONE);
}
