// What a commit makes durable, seen through the operating-system layer's
// record of syncs: a default commit syncs the log, the no-sync settings of
// the environment, the transaction and the commit call do not, and a
// commit that asks for a sync gets one whatever the environment says.
#include "txn_test_util.h"

using namespace txntest;
using envtest::SyncRecord;

namespace {

TEST(TxnCommitSync, SyncsUnlessAskedNotTo)
{
	struct {
		const char *what;
		uint32_t env_flags, begin_flags, commit_flags;
		size_t syncs;		/* of the log file */
		bool written;		/* the commit reached the file */
	} cases[] = {
		{ "default", 0, 0, 0, 1, true },
		{ "commit nosync", 0, 0, DB_TXN_NOSYNC, 0, false },
		{ "commit write-nosync", 0, 0, DB_TXN_WRITE_NOSYNC, 0, true },
		{ "begin nosync", 0, DB_TXN_NOSYNC, 0, 0, false },
		{ "begin write-nosync", 0, DB_TXN_WRITE_NOSYNC, 0, 0, true },
		{ "environment nosync", DB_TXN_NOSYNC, 0, 0, 0, false },
		{ "environment write-nosync", DB_TXN_WRITE_NOSYNC, 0, 0, 0,
		    true },
		{ "environment nosync, begin sync", DB_TXN_NOSYNC,
		    DB_TXN_SYNC, 0, 1, true },
		{ "environment nosync, commit sync", DB_TXN_NOSYNC, 0,
		    DB_TXN_SYNC, 1, true },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		TxnEnv e;
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		// A first commit creates the log file.
		DB_TXN *t = e.begin();
		ASSERT_EQ(probe(e.env(), t, 1), 0);
		ASSERT_EQ(t->commit(t, 0), 0);
		if (c.env_flags != 0) {
			ASSERT_EQ(e.dbenv->set_flags(e.dbenv.get(), c.env_flags,
			    1), 0);
		}

		DB_LOG_STAT *sp;
		ASSERT_EQ(e.dbenv->log_stat(e.dbenv.get(), &sp, 0), 0);
		uint64_t writes = sp->writes;
		free(sp);
		SyncRecord rec;
		t = e.begin(nullptr, c.begin_flags);
		ASSERT_EQ(probe(e.env(), t, 2), 0);
		ASSERT_EQ(t->commit(t, c.commit_flags), 0) << e.cap.all_errors();
		EXPECT_EQ(rec.files_named("/log.0000000001"), c.syncs);
		EXPECT_EQ(rec.syncs().size(), c.syncs);
		ASSERT_EQ(e.dbenv->log_stat(e.dbenv.get(), &sp, 0), 0);
		EXPECT_EQ(sp->writes > writes, c.written);
		free(sp);
	}
}

} // namespace
