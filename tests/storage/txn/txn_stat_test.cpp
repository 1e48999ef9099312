// Transaction statistics: the snapshot, its reset and the printed summary.
#include "txn_test_util.h"

using namespace txntest;

namespace {

// Two of the three transactions stay active across both snapshots, so the second one shows which
// figures a reset clears and which it carries over.
TEST(TxnStat, SnapshotAndReset)
{
	TxnEnv t(0, 10);
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *a = t.begin();
	DB_TXN *b = t.begin();
	DB_TXN *c = t.begin(a);
	std::string longname(60, 'n');
	ASSERT_EQ(c->set_name(c, longname.c_str()), 0);
	ASSERT_EQ(b->commit(b, 0), 0);

	DB_TXN_STAT *sp = nullptr;
	ASSERT_EQ(t.dbenv->txn_stat(t.dbenv.get(), &sp, DB_STATS_RESET), 0);
	EXPECT_EQ(sp->max_txns, 10U);
	EXPECT_EQ(sp->begins, 3U);
	EXPECT_EQ(sp->commits, 1U);
	EXPECT_EQ(sp->active, 2U);
	// The peak was reached before b committed: a, b and c together make 3, while active has
	// already dropped to 2.
	EXPECT_EQ(sp->active_peak, 3U);
	ASSERT_EQ(sp->nactive_entries, 2U);
	// Newest first; the child names its parent; names are cut to 50.
	EXPECT_EQ(sp->active_array[0].txnid, c->txnid);
	EXPECT_EQ(sp->active_array[0].parentid, a->txnid);
	EXPECT_EQ(strlen(sp->active_array[0].name), 50U);
	EXPECT_EQ(sp->active_array[1].parentid, 0U);
	EXPECT_EQ(sp->active_array[1].status, (uint32_t)TXN_RUNNING);
	free(sp);

	ASSERT_EQ(t.dbenv->txn_stat(t.dbenv.get(), &sp, 0), 0);
	EXPECT_EQ(sp->begins, 0U);
	EXPECT_EQ(sp->commits, 0U);
	EXPECT_EQ(sp->active, 2U);
	// The reset restarts the peak from the transactions still active, a and c, not from zero.
	EXPECT_EQ(sp->active_peak, 2U);
	free(sp);
	EXPECT_EQ(t.dbenv->txn_stat(t.dbenv.get(), &sp, 0x4), EINVAL);
	// Committing the parent also ends its open child c, which therefore gets no commit of its own.
	ASSERT_EQ(a->commit(a, 0), 0);
}

TEST(TxnStat, PrintedSummary)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *a = t.begin();
	DB_TXN *b = t.begin(a);
	DB_TXN *p = t.begin();
	uint8_t gid[DB_GID_SIZE] = {0};
	ASSERT_EQ(p->prepare(p, gid), 0);
	t.cap.messages.clear();
	ASSERT_EQ(t.dbenv->txn_stat_print(t.dbenv.get(), 0), 0);
	auto &m = t.cap.messages;
	EXPECT_TRUE(t.cap.has_message("0/0\tNo checkpoint LSN"));
	// The third begin got this id: a is 0x80000001, b 0x80000002 and p 0x80000003.
	EXPECT_TRUE(t.cap.has_message("0x80000003\tLast transaction ID allocated"));
	EXPECT_TRUE(t.cap.has_message("3\tActive transactions"));
	auto it = std::find(m.begin(), m.end(), "Active transactions:");
	ASSERT_NE(it, m.end());
	// Ascending ids: the parent, its child, then the prepared one with
	// its id on eight lines.
	ASSERT_GE(m.end() - it, 1 + 2 + 8);
	// rfind from position 0 matches only at the start of the message.
	EXPECT_EQ(it[1].rfind("\t80000001: running; pid/thread ", 0), 0U);
	EXPECT_NE(it[2].find("; parent: 80000001"), std::string::npos);
	EXPECT_EQ(it[3].rfind("\t80000003: prepared;", 0), 0U);
	EXPECT_NE(it[3].find("\n\tGID:0 0 0 0 "), std::string::npos) << it[3];
	// The first GID line sits inside message it[3] after a newline; the other seven are it[4] to
	// it[10], so this is the last.
	EXPECT_EQ(it[10].rfind("\t\t0 0 0 0 ", 0), 0U) << it[10];

	t.cap.messages.clear();
	ASSERT_EQ(t.dbenv->txn_stat_print(t.dbenv.get(), DB_STATS_EVERYTHING),
	    0);
	EXPECT_TRUE(t.cap.has_message("DB_TXNMGR handle information:"));
	EXPECT_TRUE(t.cap.has_message("0xffffffff\tCurrent maximum unused ID"));
	// The child goes first, since its parent's commit would end it and leave the handle b
	// unusable.
	ASSERT_EQ(b->commit(b, 0), 0);
	ASSERT_EQ(a->commit(a, 0), 0);
	ASSERT_EQ(p->commit(p, 0), 0);
}

} // namespace
