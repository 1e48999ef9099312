// A process that dies in the middle of a transactional create: after the
// backward pass over its records, neither the final file nor the
// temporary one is left.
#include "fop_test_util.h"
#include "fileops/fop_int.h"

#include <sys/wait.h>

#include <map>

using namespace foptest;

namespace {

// The backward pass of recovery, by hand: undo, newest first, the
// file-operation records of every transaction family without a commit.
void
undo_uncommitted(txntest::Env &dbenv)
{
	ENV *env = dbenv.env();
	std::vector<Rec> recs = txntest::log_records(dbenv);
	std::map<uint32_t, uint32_t> parent_of;
	std::set<uint32_t> committed;
	for (const auto &r : recs) {
		if (r.type() == DB___txn_regop && r.opcode() == TXN_COMMIT)
			committed.insert(r.txnid());
		if (r.type() == DB___txn_child)
			parent_of[r.read(__txn_child_read)->child] = r.txnid();
	}
	auto is_committed = [&](uint32_t id) {
		for (;;) {
			if (committed.count(id))
				return true;
			auto it = parent_of.find(id);
			if (it == parent_of.end())
				return false;
			id = it->second;
		}
	};
	DB_RECTXN_TABLE *table = nullptr;
	ASSERT_EQ(__db_rectxn_create(env, nullptr, 0, 0, nullptr, &table), 0);
	for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
		uint32_t type = it->type();
		if (type < DB___fop_file_remove || type > DB___fop_rename_noundo ||
		    it->u32(4) == 0 || is_committed(it->u32(4)))
			continue;
		DBT rec = dbt_of(it->body);
		DB_LSN lsn;
		DB_RECOVERY_TABLE *rt = &env->recover_table[0];
		ASSERT_NE(rt->dtab[type], nullptr);
		EXPECT_EQ(rt->dtab[type](env, &rec, &lsn, DB_TXN_BACKWARD,
		    table), 0) << "type " << type;
	}
	__db_rectxn_destroy(env, table);
}

struct CrashPoint {
	const char *what;
	db_os_fault_t kind;
	bool after_build;	// crash in the commit, after the rename
};

} // namespace

namespace {

// Kill a child in the middle of building "c.db" in a transaction; the
// crash point is the first call of kind after the build starts (or, with
// after_build, in the commit).
void
crash_while_creating(const std::string &home, const CrashPoint &pt)
{
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		txntest::Captured cap;
		txntest::Env dbenv(&cap);
		if (dbenv->open(dbenv.get(), home.c_str(),
		    txntest::TXN_OPEN, 0) != 0)
			_exit(1);
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv.get(), nullptr, &t, 0) != 0)
			_exit(2);
		uint8_t fid[DB_FILE_ID_SIZE];
		// Open the log file now, so that the armed call is the one
		// of the file operation.
		if (dbenv->log_flush(dbenv.get(), nullptr) != 0)
			_exit(5);
		if (!pt.after_build)
			__os_fault_set(pt.kind, 1, 1, DB_OS_FAULT_CRASH);
		if (build_file(dbenv.env(), t, "c.db", fid) != 0)
			_exit(3);
		if (pt.kind != DB_OS_FAULT_KINDS)
			__os_fault_set(pt.kind, 1, 1, DB_OS_FAULT_CRASH);
		(void)t->commit(t, 0);
		// Committed: die without closing anything.
		_exit(pt.kind == DB_OS_FAULT_KINDS ? DB_OS_FAULT_EXIT_STATUS : 4);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), DB_OS_FAULT_EXIT_STATUS);
}

const CrashPoint crash_points[] = {
	{ "creating the temporary file", DB_OS_FAULT_OPEN, false },
	{ "renaming into place", DB_OS_FAULT_RENAME, false },
	{ "writing the commit record", DB_OS_FAULT_WRITE, true },
};

} // namespace

TEST(FopCrash, EnvironmentRecoveryKeepsACommittedCreate)
{
	txntest::TempDir home;
	crash_while_creating(home.path(),
	    { "after the commit", DB_OS_FAULT_KINDS, true });
	txntest::Captured cap;
	txntest::Env dbenv(&cap);
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    txntest::TXN_OPEN | DB_RECOVER, 0), 0) << cap.all_errors();
	EXPECT_EQ(data_names(home.path()), std::set<std::string>{ "c.db" });
	EXPECT_EQ(read_file(home.file("c.db")).size(), (size_t)FOP_META_SIZE);
}

TEST(FopCrash, EnvironmentRecoveryRemovesTheHalfBuiltFile)
{
	for (const auto &pt : crash_points) {
		SCOPED_TRACE(pt.what);
		txntest::TempDir home;
		crash_while_creating(home.path(), pt);
		txntest::Captured cap;
		txntest::Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    txntest::TXN_OPEN | DB_RECOVER, 0), 0) << cap.all_errors();
		EXPECT_EQ(data_names(home.path()), std::set<std::string>())
		    << cap.all_errors();
	}
}

// The backward pass alone, run by hand over the records of the log.
TEST(FopCrash, BackwardPassRemovesTheHalfBuiltFile)
{
	for (const auto &pt : crash_points) {
		SCOPED_TRACE(pt.what);
		txntest::TempDir home;
		crash_while_creating(home.path(), pt);
		// Start from fresh regions: the dead process may have held
		// their mutexes.  Only the log and the data files are kept.
		for (const auto &n : dir_names(home.path()))
			if (n.size() == 8 && n.rfind("__db.0", 0) == 0)
				(void)unlink(home.file(n).c_str());
		txntest::Captured cap;
		txntest::Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    txntest::TXN_OPEN, 0), 0) << cap.all_errors();
		// The create record was forced to disk before the file.
		bool saw_create = false;
		for (const auto &r : txntest::log_records(dbenv))
			saw_create |= r.type() == DB___fop_create;
		EXPECT_TRUE(saw_create);
		// Past the create, the crash left a file to clean up.
		if (pt.kind != DB_OS_FAULT_OPEN) {
			EXPECT_EQ(data_names(home.path()).size(), 1u);
		}
		undo_uncommitted(dbenv);
		EXPECT_EQ(data_names(home.path()), std::set<std::string>())
		    << cap.all_errors();
	}
}

namespace {

// Where a child dies while renaming "a.db" to "b.db" through a dummy in
// a transaction: at the nth call of kind after the rename starts, or,
// with in_commit, at the nth call of kind in the commit; kind
// DB_OS_FAULT_KINDS dies after the commit returned.
struct RenameCrash {
	const char *what;
	db_os_fault_t kind;
	uint32_t nth;
	bool in_commit;
};

// In a child: open the environment and create "a.db" in a committed
// transaction; any failure ends the child with a status of its own.
void
child_start(txntest::Env &dbenv, const std::string &home, uint8_t *fid)
{
	DB_TXN *t0 = nullptr;
	if (dbenv->open(dbenv.get(), home.c_str(), txntest::TXN_OPEN, 0) != 0)
		_exit(1);
	if (dbenv->txn_begin(dbenv.get(), nullptr, &t0, 0) != 0 ||
	    build_file(dbenv.env(), t0, "a.db", fid) != 0 ||
	    t0->commit(t0, 0) != 0)
		_exit(2);
}

void
crash_while_renaming(const std::string &home, const RenameCrash &pt,
    std::string *fidp)
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		close(fds[0]);
		txntest::Captured cap;
		txntest::Env dbenv(&cap);
		uint8_t fid[DB_FILE_ID_SIZE];
		child_start(dbenv, home, fid);
		if (write(fds[1], fid, sizeof(fid)) != (ssize_t)sizeof(fid))
			_exit(3);
		DB *dbp = nullptr;
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv.get(), nullptr, &t, 0) != 0 ||
		    __db_handle_create(&dbp, dbenv.env(), 0) != 0 ||
		    dbenv->log_flush(dbenv.get(), nullptr) != 0)
			_exit(4);
		memcpy(dbp->fileid, fid, sizeof(fid));
		if (!pt.in_commit && pt.kind != DB_OS_FAULT_KINDS)
			__os_fault_set(pt.kind, pt.nth, 1, DB_OS_FAULT_CRASH);
		if (__fop_rename_via_dummy(dbp, t, "a.db", "b.db") != 0)
			_exit(5);
		if (pt.in_commit)
			__os_fault_set(pt.kind, pt.nth, 1, DB_OS_FAULT_CRASH);
		(void)t->commit(t, 0);
		_exit(pt.kind == DB_OS_FAULT_KINDS ? DB_OS_FAULT_EXIT_STATUS : 6);
	}
	close(fds[1]);
	char fid[DB_FILE_ID_SIZE];
	ASSERT_EQ(read(fds[0], fid, sizeof(fid)), (ssize_t)sizeof(fid));
	close(fds[0]);
	fidp->assign(fid, sizeof(fid));
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), DB_OS_FAULT_EXIT_STATUS);
}

} // namespace

// Whatever point of a transactional rename the process dies at,
// recovery leaves the file under exactly one name, the old one unless
// the commit finished, with its own id, and neither the dummy nor its
// backup name.
TEST(FopCrash, RenameIsWholeOrNotAtAllAfterRecovery)
{
	const RenameCrash points[] = {
		{ "creating the dummy", DB_OS_FAULT_OPEN, 1, false },
		{ "writing the dummy", DB_OS_FAULT_WRITE, 1, false },
		{ "renaming the file", DB_OS_FAULT_RENAME, 1, false },
		{ "renaming the dummy into place", DB_OS_FAULT_RENAME, 2,
		    false },
		{ "writing the commit record", DB_OS_FAULT_WRITE, 1, true },
		{ "after the commit", DB_OS_FAULT_KINDS, 1, true },
	};
	for (const auto &pt : points) {
		SCOPED_TRACE(pt.what);
		txntest::TempDir home;
		std::string fid;
		crash_while_renaming(home.path(), pt, &fid);
		txntest::Captured cap;
		txntest::Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    txntest::TXN_OPEN | DB_RECOVER, 0), 0) << cap.all_errors();
		const char *left = pt.kind == DB_OS_FAULT_KINDS ?
		    "b.db" : "a.db";
		EXPECT_EQ(data_names(home.path()),
		    std::set<std::string>{ left }) << cap.all_errors();
		std::string b = read_file(home.file(left));
		ASSERT_GE(b.size(), (size_t)FOP_META_SIZE);
		EXPECT_EQ(b.substr(FOP_META_UID_OFF, DB_FILE_ID_SIZE), fid);
	}
}

namespace {

// A child removes "a.db" in a transaction and dies in the commit at the
// first call of kind: the write of the commit record, or the removal
// itself, which the commit runs once its record is durable.
void
crash_while_removing(const std::string &home, db_os_fault_t kind)
{
	pid_t pid = fork();
	ASSERT_NE(pid, -1);
	if (pid == 0) {
		txntest::Captured cap;
		txntest::Env dbenv(&cap);
		uint8_t fid[DB_FILE_ID_SIZE];
		child_start(dbenv, home, fid);
		DB_TXN *t = nullptr;
		if (dbenv->txn_begin(dbenv.get(), nullptr, &t, 0) != 0 ||
		    __fop_remove_logged(dbenv.env(), t, fid, "a.db", nullptr,
		    FILE_KIND_DATA, 0) != 0 ||
		    dbenv->log_flush(dbenv.get(), nullptr) != 0)
			_exit(2);
		__os_fault_set(kind, 1, 1, DB_OS_FAULT_CRASH);
		(void)t->commit(t, 0);
		_exit(3);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	ASSERT_EQ(WEXITSTATUS(status), DB_OS_FAULT_EXIT_STATUS);
}

} // namespace

// A removal whose commit record did not reach the log keeps the file; one
// whose commit did is finished by recovery.
TEST(FopCrash, RemoveHappensExactlyWhenItsCommitIsInTheLog)
{
	const struct {
		const char *what;
		db_os_fault_t kind;
		bool removed;
	} points[] = {
		{ "writing the commit record", DB_OS_FAULT_WRITE, false },
		{ "removing the file after the commit", DB_OS_FAULT_UNLINK,
		    true },
	};
	for (const auto &pt : points) {
		SCOPED_TRACE(pt.what);
		txntest::TempDir home;
		crash_while_removing(home.path(), pt.kind);
		EXPECT_TRUE(exists(home.file("a.db")));
		txntest::Captured cap;
		txntest::Env dbenv(&cap);
		ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    txntest::TXN_OPEN | DB_RECOVER, 0), 0) << cap.all_errors();
		EXPECT_EQ(data_names(home.path()), pt.removed ?
		    std::set<std::string>{} : std::set<std::string>{ "a.db" })
		    << cap.all_errors();
	}
}
