// Databases used in transactions that do not commit.  Handles closed
// before their transaction aborts (one that created a subdatabase, one
// opened before the transaction): the file opens again and no handle the
// abort opened stays in the table of log file ids.  A process killed
// while an uncommitted transaction writes a file whose creation was
// committed (a new subdatabase beside a committed one, or more pairs of
// a file of one database): recovery keeps the committed data on disk,
// not only in the cache, and drops the rest.  B-tree and hash alike.
#include "db_test_util.h"
#include "../support/crash_harness.h"

#include <filesystem>
#include <map>

using namespace dbtest;

namespace {

using kvtest::str;

typedef std::map<std::string, std::string> Pairs;

Pairs
contents(const char *name, int n)
{
	Pairs m;
	for (int i = 0; i < n; ++i)
		m[std::string(name) + std::to_string(i)] =
		    std::string(10 + i % 30, 'a' + i % 26);
	return m;
}

// Opens subdatabase name of file in dbenv (type DB_UNKNOWN: as the file
// says); *dbpp is null where the open failed.
int
open_sub(DB_ENV *dbenv, DB **dbpp, DB_TXN *t, const char *file,
    const char *name, DBTYPE type, uint32_t flags)
{
	DB *dbp = nullptr;
	int ret = db_create(&dbp, dbenv, 0);
	if (ret == 0)
		ret = dbp->set_pagesize(dbp, 512);
	if (ret == 0)
		ret = dbp->open(dbp, t, file, name, type, flags, 0644);
	if (ret != 0 && dbp != nullptr) {
		(void)dbp->close(dbp, 0);
		dbp = nullptr;
	}
	*dbpp = dbp;
	return ret;
}

int
put_all(DB *dbp, DB_TXN *t, const Pairs &m)
{
	for (auto &p : m) {
		DBT key = dbt_of(p.first), data = dbt_of(p.second);
		int ret = dbp->put(dbp, t, &key, &data, 0);
		if (ret != 0)
			return ret;
	}
	return 0;
}

Pairs
scan(DB *dbp)
{
	Pairs out;
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		EXPECT_TRUE(out.emplace(str(k), str(d)).second);
	EXPECT_EQ(c->close(c), 0);
	return out;
}

// Recovers the killed child's environment at home, then, with the
// environment's regions (its cache among them) removed, reads the file
// again in a fresh environment.  Each time database name of file holds
// want (name null: the file's one database), subdatabase gone (unless
// null) is not found, the file verifies and no copy of it under its
// creation name is left.
void
check_recovered(const TempDir &home, const char *file, const char *name,
    const Pairs &want, const char *gone, const std::string &what)
{
	for (int fresh = 0; fresh < 2; ++fresh) {
		SCOPED_TRACE(what + (fresh ? ", fresh environment" :
		    ", recovery"));
		Captured cap;
		if (fresh) {
			Env old(&cap);
			ASSERT_EQ(old->remove(old.get(), home.path().c_str(),
			    0), 0) << cap.all_errors();
			old.release();
		}
		Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    OPEN_FLAGS | (fresh ? 0 : DB_RECOVER), 0), 0)
		    << cap.all_errors();
		DB *dbp = nullptr;
		ASSERT_EQ(open_sub(dbenv.get(), &dbp, nullptr, file, name,
		    DB_UNKNOWN, 0), 0) << cap.all_errors();
		Pairs got = scan(dbp);
		EXPECT_TRUE(got == want) << got.size() << " pairs";
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		if (gone != nullptr) {
			EXPECT_EQ(open_sub(dbenv.get(), &dbp, nullptr, file,
			    gone, DB_UNKNOWN, 0), ENOENT);
		}
		ASSERT_EQ(db_create(&dbp, dbenv.get(), 0), 0);
		EXPECT_EQ(dbp->verify(dbp, home.file(file).c_str(), nullptr,
		    nullptr, 0), 0) << cap.all_errors();
		ASSERT_EQ(dbenv.close(), 0);
		for (auto &ent :
		    std::filesystem::directory_iterator(home.path())) {
			std::string n = ent.path().filename().string();
			EXPECT_FALSE(n.compare(0, 5, "__db.") == 0 &&
			    n.find('.', 5) != std::string::npos) << n;
		}
	}
}

// A child kept alive until it is killed.
[[noreturn]] void
report_and_wait(int fd)
{
	uint32_t one = 1;
	if (write(fd, &one, sizeof(one)) != sizeof(one))
		_exit(5);
	for (;;)
		pause();
}

class SubdbTxn : public ::testing::TestWithParam<DBTYPE> {};

const char *
type_name(const ::testing::TestParamInfo<DBTYPE> &info)
{
	return info.param == DB_HASH ? "Hash" : "Btree";
}

} // namespace

// Handles used in a transaction and closed before it aborts: one that
// created and filled a subdatabase, or one of another subdatabase opened
// before the transaction.  The abort undoes their changes, the file
// opens again (the old subdatabase as it was, the new one gone), twice
// over, and no handle the abort opened stays in the table of log file
// ids.
TEST_P(SubdbTxn, HandlesClosedBeforeAbort)
{
	Pairs keep = contents("k", 200);
	for (int preopened = 0; preopened < 2; ++preopened) {
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB_ENV *dbenv = e.dbenv.get();
		DB *dbp = nullptr;
		ASSERT_EQ(open_sub(dbenv, &dbp, nullptr, "s.db", "keep",
		    GetParam(), DB_CREATE), 0) << e.cap.all_errors();
		ASSERT_EQ(put_all(dbp, nullptr, keep), 0);
		ASSERT_EQ(dbp->close(dbp, 0), 0);

		for (int round = 0; round < 2; ++round) {
			int ret = preopened ? open_sub(dbenv, &dbp, nullptr,
			    "s.db", "keep", DB_UNKNOWN, DB_AUTO_COMMIT) : 0;
			ASSERT_EQ(ret, 0) << e.cap.all_errors();
			DB_TXN *t = e.begin();
			if (!preopened)
				ret = open_sub(dbenv, &dbp, t, "s.db", "gone",
				    GetParam(), DB_CREATE);
			ASSERT_EQ(ret, 0) << e.cap.all_errors();
			ASSERT_EQ(put_all(dbp, t, contents("g", 300)), 0);
			ASSERT_EQ(dbp->close(dbp, 0), 0);
			ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();

			EXPECT_EQ(open_sub(dbenv, &dbp, nullptr, "s.db",
			    "gone", DB_UNKNOWN, 0), ENOENT);
			ASSERT_EQ(open_sub(dbenv, &dbp, nullptr, "s.db",
			    "keep", DB_UNKNOWN, 0), 0) << e.cap.all_errors();
			EXPECT_TRUE(scan(dbp) == keep) << preopened;
			ASSERT_EQ(dbp->close(dbp, 0), 0);
		}
		DB_LOG *dblp = e.env()->lg_handle;
		for (int32_t id = 0; id < dblp->dbentry_count; ++id)
			EXPECT_EQ(dblp->dbentry[id].dbp, nullptr)
			    << "file id " << id;
	}
}


// A child commits subdatabase "done" of a new file (whose creation
// writes the file's first pages), then creates "open" in a transaction
// (filled, its handle closed or kept) and is killed before it commits.
// Recovery keeps "done" with all its pairs, on disk as well as in the
// cache, and "open" is gone.
TEST_P(SubdbTxn, KilledCreatorLeavesCommittedSubdb)
{
	const DBTYPE type = GetParam();
	Pairs done = contents("d", 150);
	for (int close_first = 0; close_first < 2; ++close_first) {
		TempDir home;
		uint32_t last;
		ASSERT_NO_FATAL_FAILURE(crashtest::run_and_kill([&](int fd) {
			DB_ENV *dbenv = crashtest::child_env(home.path(),
			    OPEN_FLAGS);
			DB *a = nullptr, *b = nullptr;
			DB_TXN *t = nullptr;
			if (dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0 ||
			    open_sub(dbenv, &a, t, "s.db", "done", type,
			    DB_CREATE) != 0 || put_all(a, t, done) != 0 ||
			    t->commit(t, 0) != 0)
				_exit(3);
			if (dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0 ||
			    open_sub(dbenv, &b, t, "s.db", "open", type,
			    DB_CREATE) != 0 ||
			    put_all(b, t, contents("o", 300)) != 0 ||
			    (close_first && b->close(b, 0) != 0))
				_exit(4);
			report_and_wait(fd);
		}, 1, &last));
		check_recovered(home, "s.db", "done", done, "open",
		    "close_first " + std::to_string(close_first));
	}
}

// The same with a file of one database: created and filled in a
// transaction that commits, its pages flushed, then written further by
// a transaction that never commits.
TEST_P(SubdbTxn, KilledWriterLeavesCommittedFile)
{
	const DBTYPE type = GetParam();
	Pairs done = contents("d", 150);
	TempDir home;
	uint32_t last;
	ASSERT_NO_FATAL_FAILURE(crashtest::run_and_kill([&](int fd) {
		DB_ENV *dbenv = crashtest::child_env(home.path(), OPEN_FLAGS);
		DB *dbp = nullptr;
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0 ||
		    open_sub(dbenv, &dbp, t, "p.db", nullptr, type,
		    DB_CREATE) != 0 || put_all(dbp, t, done) != 0 ||
		    t->commit(t, 0) != 0 ||
		    dbenv->memp_sync(dbenv, nullptr) != 0 ||
		    dbenv->txn_begin(dbenv, nullptr, &t, 0) != 0 ||
		    put_all(dbp, t, contents("o", 300)) != 0)
			_exit(3);
		report_and_wait(fd);
	}, 1, &last));
	check_recovered(home, "p.db", nullptr, done, nullptr, "plain file");
}

INSTANTIATE_TEST_SUITE_P(Types, SubdbTxn,
    ::testing::Values(DB_BTREE, DB_HASH), type_name);
