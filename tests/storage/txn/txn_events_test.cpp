// Deferred events: a removal waits for the outcome of the outermost
// transaction; closes run either way; trades are queued only with locking.
#include "txn_test_util.h"

using namespace txntest;

namespace {

// The first four steps end a transaction. DROP ends nothing: it takes the queued removal back
// while the transaction stays open.
enum Step { CHILD_COMMIT, CHILD_ABORT, TOP_COMMIT, TOP_ABORT, DROP };

struct Case {
	const char *what;
	bool in_child;
	std::vector<Step> steps;
	// Compared only after a CHILD_ step, so rows without a child just carry a filler true.
	bool after_child;	// the file exists after the child's end
	bool at_end;		// the file exists at the end
};

TEST(TxnEvents, RemovalWaitsForTheOutermostCommit)
{
	const Case cases[] = {
		{ "top commit", false, {TOP_COMMIT}, true, false },
		{ "top abort", false, {TOP_ABORT}, true, true },
		{ "dropped", false, {DROP, TOP_COMMIT}, true, true },
		{ "child and parent commit", true,
		  {CHILD_COMMIT, TOP_COMMIT}, true, false },
		{ "child commit, parent abort", true,
		  {CHILD_COMMIT, TOP_ABORT}, true, true },
		{ "child abort, parent commit", true,
		  {CHILD_ABORT, TOP_COMMIT}, true, true },
	};
	for (const Case &c : cases) {
		// A fresh environment and file per row, so a removal in one row cannot affect the next.
		TxnEnv t;
		ASSERT_EQ(t.open_ret, 0);
		std::string path = t.home.file("victim");
		envtest::write_file(path, "data");
		DB_TXN *top = t.begin();
		// Stays null in rows without a child, so CHILD_ steps may appear only where in_child is
		// true.
		DB_TXN *kid = c.in_child ? t.begin(top) : nullptr;
		// The event is queued on the innermost transaction. In "child commit, parent abort" it
		// must therefore pass from kid to top and then be discarded, leaving the file.
		ASSERT_EQ(__txn_defer_remove_event(t.env(),
		    kid != nullptr ? kid : top, path.c_str(), nullptr, 0), 0);
		for (Step s : c.steps) {
			switch (s) {
			case CHILD_COMMIT:
				ASSERT_EQ(kid->commit(kid, 0), 0);
				break;
			case CHILD_ABORT:
				ASSERT_EQ(kid->abort(kid), 0);
				break;
			case TOP_COMMIT:
				ASSERT_EQ(top->commit(top, 0), 0);
				break;
			case TOP_ABORT:
				ASSERT_EQ(top->abort(top), 0);
				break;
			case DROP:
				__txn_drop_remove_events(t.env(), top,
				    path.c_str());
				break;
			}
			if (s == CHILD_COMMIT || s == CHILD_ABORT) {
				EXPECT_EQ(access(path.c_str(), F_OK) == 0,
				    c.after_child) << c.what;
			}
		}
		EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.at_end) << c.what;
	}
}

int closes;

int
count_close(DB *)
{
	++closes;
	return 0;
}

TEST(TxnEvents, ClosesRunAtCommitAndAbort)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	int (*saved)(DB *) = __txn_db_close_hook;
	__txn_db_close_hook = count_close;
	closes = 0;
	// Not a real DB: count_close ignores its argument, so the hook never reads through this
	// pointer.
	DB *dbp = reinterpret_cast<DB *>(&closes);
	for (bool commit : {true, false}) {
		DB_TXN *a = t.begin();
		ASSERT_EQ(__txn_defer_close_event(t.env(), a, dbp), 0);
		ASSERT_EQ(commit ? a->commit(a, 0) : a->abort(a), 0);
	}
	// One pass commits and one aborts, each with a single queued close: 1 + 1 = 2.
	EXPECT_EQ(closes, 2);
	__txn_db_close_hook = saved;
}

TEST(TxnEvents, TradeNeedsLocking)
{
	Captured cap;
	TempDir home;
	Env dbenv(&cap);
	// DB_INIT_LOCK is left out, which is the condition under test.
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_LOG | DB_INIT_TXN, 0), 0) << cap.all_errors();
	DB_TXN *a = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv.get(), nullptr, &a, 0), 0);
	DB_LOCK lock;
	memset(&lock, 0, sizeof(lock));
	ASSERT_EQ(__txn_defer_lock_event(dbenv.env(), a, nullptr, &lock,
	    nullptr), 0);
	// The call reports success yet queues nothing. This is checked before the commit, after which
	// the handle may not be used.
	EXPECT_EQ(a->events, nullptr);
	ASSERT_EQ(a->commit(a, 0), 0);
}

} // namespace
