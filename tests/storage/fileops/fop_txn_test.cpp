// The logged primitives under transactions: what commit keeps, what abort
// takes back, and what never waits for either.
#include "fop_test_util.h"
#include "fileops/fop_int.h"

using namespace foptest;

namespace {

// The text in what goes to SCOPED_TRACE, so a failed check names the pass it came from.
struct Outcome {
	const char *what;
	bool commit;
};
const Outcome outcomes[] = { { "commit", true }, { "abort", false } };

// Ends t either way. The handle is spent afterwards, even when the call returns an error, so
// callers must not touch t again.
int
finish(DB_TXN *t, bool commit)
{
	return commit ? t->commit(t, 0) : t->abort(t);
}

} // namespace

TEST(FopTxn, CreateBuiltUnderATemporaryName)
{
	for (const auto &o : outcomes) {
		SCOPED_TRACE(o.what);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		// Taken before the transaction begins, so that after an abort the home must hold exactly
		// these names again.
		std::set<std::string> before = data_names(e.home.path());
		DB_TXN *t = e.begin();
		uint8_t fid[DB_FILE_ID_SIZE];
		std::string tmp;
		ASSERT_EQ(build_file(e.env(), t, "a.db", fid, &tmp), 0)
		    << e.cap.all_errors();
		// The child inside build_file has already committed into t, so the final name is in place
		// while t is still open. The abort pass therefore has to undo the work of a committed
		// child.
		EXPECT_TRUE(exists(e.home.file("a.db")));
		EXPECT_FALSE(exists(e.home.file(tmp)));
		EXPECT_EQ(tmp.rfind("__db.", 0), 0u) << tmp;
		ASSERT_EQ(finish(t, o.commit), 0) << e.cap.all_errors();

		std::set<std::string> after = data_names(e.home.path());
		if (o.commit) {
			before.insert("a.db");
			EXPECT_EQ(read_file(e.home.file("a.db")), meta_page(fid));
		}
		// Comparing whole sets also catches a temporary file left behind, not just a missing or
		// surplus a.db.
		EXPECT_EQ(after, before);
	}
}

TEST(FopTxn, CreateLogsFirstAndRefusesAnExistingFile)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_TXN *t = e.begin();
	// A failed record write leaves the file system alone.
	__os_fault_set(DB_OS_FAULT_ALLOC, 1, 0, ENOMEM);
	int ret = __fop_create_logged(e.env(), t, nullptr, "f", nullptr,
	    FILE_KIND_DATA, 0, 0);
	// Cleared before the result is checked, since a failing ASSERT returns from the test and would
	// leave the fault armed for later ones.
	__os_fault_clear();
	EXPECT_NE(ret, 0);
	EXPECT_FALSE(exists(e.home.file("f")));

	ASSERT_EQ(__fop_create_logged(e.env(), t, nullptr, "f", nullptr,
	    FILE_KIND_DATA, 0, 0), 0);
	struct stat sb;
	ASSERT_EQ(stat(e.home.file("f").c_str(), &sb), 0);
	EXPECT_EQ(sb.st_mode & 0777, 0600u);
	// The file in the way is the one this same transaction just created. The refusal must leave
	// the transaction usable, because the abort below still has to remove f.
	EXPECT_EQ(__fop_create_logged(e.env(), t, nullptr, "f", nullptr,
	    FILE_KIND_DATA, 0, 0), EEXIST);
	ASSERT_EQ(t->abort(t), 0) << e.cap.all_errors();
	EXPECT_FALSE(exists(e.home.file("f")));
}

TEST(FopTxn, RenameIsUndoneByAbort)
{
	for (const auto &o : outcomes) {
		SCOPED_TRACE(o.what);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		uint8_t fid[DB_FILE_ID_SIZE];
		// The file is built and committed in its own transaction, so aborting t can take back only
		// the rename.
		DB_TXN *t0 = e.begin();
		ASSERT_EQ(build_file(e.env(), t0, "old.db", fid), 0);
		ASSERT_EQ(t0->commit(t0, 0), 0);

		DB_TXN *t = e.begin();
		ASSERT_EQ(__fop_rename_logged(e.env(), t, "old.db", "new.db",
		    nullptr, fid, FILE_KIND_DATA, 1, 0), 0)
		    << e.cap.all_errors();
		EXPECT_TRUE(exists(e.home.file("new.db")));
		ASSERT_EQ(finish(t, o.commit), 0) << e.cap.all_errors();
		// On abort o.commit is false: new.db must be gone, old.db back, and its page unchanged.
		EXPECT_EQ(exists(e.home.file("new.db")), o.commit);
		EXPECT_EQ(exists(e.home.file("old.db")), !o.commit);
		EXPECT_EQ(read_file(e.home.file(o.commit ? "new.db" :
		    "old.db")), meta_page(fid));
	}
}

TEST(FopTxn, RemoveWaitsForTheOutermostCommit)
{
	struct Case {
		const char *what;
		bool in_child;
		// Read only when in_child is true; the top-level rows just fill it with false.
		bool child_commits;
		bool parent_commits;
		bool removed;
	} cases[] = {
		{ "top-level commit", false, false, true, true },
		{ "top-level abort", false, false, false, false },
		{ "child commit, parent commit", true, true, true, true },
		{ "child commit, parent abort", true, true, false, false },
		{ "child abort, parent commit", true, false, true, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		uint8_t fid[DB_FILE_ID_SIZE];
		DB_TXN *t0 = e.begin();
		ASSERT_EQ(build_file(e.env(), t0, "r.db", fid), 0);
		ASSERT_EQ(t0->commit(t0, 0), 0);

		DB_TXN *t = e.begin();
		// Without a child, w is t itself, so finish(w) below runs only for in_child; otherwise t
		// would be ended twice.
		DB_TXN *w = c.in_child ? e.begin(t) : t;
		ASSERT_EQ(__fop_remove_logged(e.env(), w, fid, "r.db",
		    nullptr, FILE_KIND_DATA, 0), 0) << e.cap.all_errors();
		EXPECT_TRUE(exists(e.home.file("r.db")));
		if (c.in_child) {
			ASSERT_EQ(finish(w, c.child_commits), 0);
			EXPECT_TRUE(exists(e.home.file("r.db")));
		}
		ASSERT_EQ(finish(t, c.parent_commits), 0)
		    << e.cap.all_errors();
		// For "child commit, parent abort" removed is false, so the file must still exist although
		// the child committed.
		EXPECT_EQ(exists(e.home.file("r.db")), !c.removed);
	}
}

TEST(FopTxn, WithoutATransaction)
{
	TxnEnv e;
	ASSERT_EQ(e.open_ret, 0);
	write_file(e.home.file("keep"), "k");
	// No transaction and no file id: nothing is removed.
	ASSERT_EQ(__fop_remove_logged(e.env(), nullptr, nullptr, "keep",
	    nullptr, FILE_KIND_DATA, 0), 0);
	EXPECT_TRUE(exists(e.home.file("keep")));

	// A write lands at page * page size + offset.
	char buf[4] = { 'w', 'x', 'y', 'z' };
	// With 4096-byte pages, page 3 and offset 16 give 3 * 4096 + 16 = 12304. The file held one
	// byte, so the write also extends it, to 12308.
	ASSERT_EQ(__fop_write_logged(e.env(), nullptr, "keep", nullptr,
	    FILE_KIND_DATA, nullptr, 4096, 3, 16, buf, 4, 1, 0), 0);
	std::string b = read_file(e.home.file("keep"));
	ASSERT_EQ(b.size(), 12304u + 4);
	EXPECT_EQ(b.substr(12304), "wxyz");

	// Nothing was logged for any of them.
	for (const auto &r : txntest::log_records(e.dbenv))
		EXPECT_TRUE(r.type() < 141 || r.type() > 150) << r.type();
}

namespace {

// A name that a file operation creates, renames or removes is made
// durable by a sync of its directory, after the change and before the
// operation (for a removal, the commit that carries it out) returns.
TEST(FopTxn, NameChangesSyncTheDirectory)
{
	enum Op { CREATE, RENAME, REMOVE };
	for (Op op : { CREATE, RENAME, REMOVE }) {
		SCOPED_TRACE(op);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0);
		uint8_t fid[DB_FILE_ID_SIZE];
		DB_TXN *t0 = e.begin();
		ASSERT_EQ(build_file(e.env(), t0, "a.db", fid), 0);
		ASSERT_EQ(t0->commit(t0, 0), 0);

		DB_TXN *t = e.begin();
		// Declared after the set-up has committed, so that building a.db does not supply the sync
		// looked for below.
		envtest::SyncRecord rec;
		switch (op) {
		case CREATE:
			ASSERT_EQ(__fop_create_logged(e.env(), t, nullptr, "f",
			    nullptr, FILE_KIND_DATA, 0, 0), 0);
			break;
		case RENAME:
			ASSERT_EQ(__fop_rename_logged(e.env(), t, "a.db",
			    "b.db", nullptr, fid, FILE_KIND_DATA, 1, 0), 0);
			break;
		case REMOVE:
			ASSERT_EQ(__fop_remove_logged(e.env(), t, fid, "a.db",
			    nullptr, FILE_KIND_DATA, 0), 0);
			ASSERT_EQ(t->commit(t, 0), 0) << e.cap.all_errors();
			// The handle is spent, and null makes the commit at the end of the loop skip it.
			t = nullptr;
			break;
		}
		std::vector<envtest::Sync> got = rec.syncs();
		ASSERT_FALSE(got.empty());
		EXPECT_EQ(got.back(), (envtest::Sync{ e.home.path(), true }))
		    << ::testing::PrintToString(got);
		// Create and rename commit only here, after the syncs were read, so the directory sync
		// checked above came from the operation and not from the commit.
		if (t != nullptr) {
			ASSERT_EQ(t->commit(t, 0), 0);
		}
	}
}

} // namespace
