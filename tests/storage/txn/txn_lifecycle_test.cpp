// Begin, commit, abort and prepare of flat and nested transactions: the
// records they write, the order in which abort undoes, and the checks of
// their flags and states.
#include "txn_test_util.h"

using namespace txntest;

namespace {

using V = std::vector<uint32_t>;

TEST(TxnLifecycle, FirstIdsAndCommitRecord)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0) << t.cap.all_errors();
	DB_TXN *a = t.begin();
	DB_TXN *b = t.begin();
	EXPECT_EQ(a->id(a), 0x80000001U);
	EXPECT_EQ(b->id(b), 0x80000002U);
	EXPECT_EQ(t.active(), 2U);

	ASSERT_EQ(probe(t.env(), a, 1), 0);
	ASSERT_EQ(a->commit(a, 0), 0) << t.cap.all_errors();
	// Nothing logged: no record.
	ASSERT_EQ(b->commit(b, 0), 0);

	auto commits = records_of_type(t.dbenv, DB___txn_regop);
	ASSERT_EQ(commits.size(), 1U);
	auto c = commits[0].read(__txn_regop_read);
	EXPECT_EQ(c->hdr.txnp->txnid, 0x80000001U);
	EXPECT_EQ(c->opcode, (uint32_t)TXN_COMMIT);
	EXPECT_EQ(c->locks.size, 0U);		// no lock list
	// Its previous LSN is the probe record.
	auto probes = records_of_type(t.dbenv, PROBE_TYPE);
	ASSERT_EQ(probes.size(), 1U);
	EXPECT_EQ(c->hdr.prev_lsn.file, probes[0].lsn.file);
	EXPECT_EQ(c->hdr.prev_lsn.offset, probes[0].lsn.offset);

	EXPECT_EQ(t.active(), 0U);
	EXPECT_EQ(t.begins(), 2U);
	EXPECT_EQ(t.commits(), 2U);
	EXPECT_TRUE(t.active_records().empty());
}

TEST(TxnLifecycle, AbortUndoesNewestFirstWithoutRecord)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *a = t.begin();
	for (uint32_t i = 1; i <= 3; ++i)
		ASSERT_EQ(probe(t.env(), a, i), 0);
	ASSERT_EQ(a->abort(a), 0) << t.cap.all_errors();
	EXPECT_EQ(undone(), (V{3, 2, 1}));
	EXPECT_TRUE(records_of_type(t.dbenv, DB___txn_regop).empty());
	EXPECT_EQ(t.aborts(), 1U);
}

// Parent A; children B and C log and commit; the parent logs D and
// aborts: the undo follows the child chains back into the parent's.
TEST(TxnLifecycle, NestedAbortOrder)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *p = t.begin();
	ASSERT_EQ(probe(t.env(), p, 'A'), 0);
	DB_TXN *b = t.begin(p);
	ASSERT_EQ(probe(t.env(), b, 'B'), 0);
	ASSERT_EQ(b->commit(b, 0), 0) << t.cap.all_errors();
	DB_TXN *c = t.begin(p);
	ASSERT_EQ(probe(t.env(), c, 'C'), 0);
	ASSERT_EQ(c->commit(c, 0), 0);
	ASSERT_EQ(probe(t.env(), p, 'D'), 0);
	EXPECT_EQ(records_of_type(t.dbenv, DB___txn_child).size(), 2U);
	ASSERT_EQ(p->abort(p), 0) << t.cap.all_errors();
	EXPECT_EQ(undone(), (V{'D', 'C', 'B', 'A'}));
	EXPECT_EQ(t.active(), 0U);
}

TEST(TxnLifecycle, ChildAbortAndParentAbortWithOpenChildren)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *p = t.begin();
	ASSERT_EQ(probe(t.env(), p, 1), 0);
	DB_TXN *c = t.begin(p);
	ASSERT_EQ(probe(t.env(), c, 2), 0);
	// A parent with an active child may not log.
	EXPECT_EQ(probe(t.env(), p, 9), EPERM);
	EXPECT_TRUE(t.cap.has_error("Child transaction is active"));
	ASSERT_EQ(c->abort(c), 0);
	EXPECT_EQ(undone(), (V{2}));
	// The parent goes on; a still-open child is aborted with it.
	DB_TXN *c2 = t.begin(p);
	ASSERT_EQ(probe(t.env(), c2, 3), 0);
	ASSERT_EQ(p->abort(p), 0);
	EXPECT_EQ(undone(), (V{2, 3, 1}));
}

TEST(TxnLifecycle, InMemoryRecordsUndoneFirstAndNeverCommitted)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *a = t.begin();
	ASSERT_EQ(probe(t.env(), a, 1), 0);
	ASSERT_EQ(probe(t.env(), a, 2, LOG_PUT_NOT_DURABLE), 0);
	ASSERT_EQ(probe(t.env(), a, 3, LOG_PUT_NOT_DURABLE), 0);
	EXPECT_TRUE(F_ISSET(a->record, TXN_RECORD_INMEMORY));
	ASSERT_EQ(a->abort(a), 0);
	EXPECT_EQ(undone(), (V{3, 2, 1}));

	// Only in-memory records: the commit writes no commit record.
	DB_TXN *b = t.begin();
	ASSERT_EQ(probe(t.env(), b, 4, LOG_PUT_NOT_DURABLE), 0);
	ASSERT_EQ(b->commit(b, 0), 0);
	EXPECT_TRUE(records_of_type(t.dbenv, DB___txn_regop).empty());
}

// A child that cannot commit makes its parent's commit fail, and the
// parent's work is undone: the parent must never report success for work
// it did not keep.
TEST(TxnLifecycle, FailedChildCommitFailsParent)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *p = t.begin();
	ASSERT_EQ(probe(t.env(), p, 1), 0);
	DB_TXN *c = t.begin(p);
	ASSERT_EQ(probe(t.env(), c, 2), 0);
	F_SET(c, TXN_DEADLOCK_PENDING);
	EXPECT_EQ(p->commit(p, 0), EINVAL);
	EXPECT_TRUE(t.cap.has_error(
	    "previous transaction deadlock return not resolved"));
	EXPECT_EQ(undone(), (V{2, 1}));
	EXPECT_TRUE(records_of_type(t.dbenv, DB___txn_regop).empty());
	EXPECT_EQ(t.active(), 0U);
	EXPECT_EQ(__txn_list_first(t.env()->tx_handle), nullptr);
}

TEST(TxnLifecycle, BeginFlagChecks)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	struct {
		uint32_t flags;
		const char *text;
	} bad[] = {
		{ 0x40, "illegal flag specified to txn_begin" },
		{ DB_TXN_SYNC | DB_TXN_NOSYNC,
		  "illegal flag combination specified to txn_begin" },
		{ DB_TXN_SYNC | DB_TXN_WRITE_NOSYNC,
		  "illegal flag combination specified to txn_begin" },
		{ DB_TXN_NOSYNC | DB_TXN_WRITE_NOSYNC,
		  "illegal flag combination specified to txn_begin" },
	};
	for (auto &c : bad) {
		DB_TXN *x = (DB_TXN *)1;
		t.cap.errors.clear();
		EXPECT_EQ(t.dbenv->txn_begin(t.dbenv.get(), nullptr, &x,
		    c.flags), EINVAL) << c.flags;
		EXPECT_EQ(x, nullptr);
		EXPECT_TRUE(t.cap.has_error(c.text)) << t.cap.all_errors();
	}

	struct {
		uint32_t flags;
		uint32_t want;
	} sync[] = {
		{ 0, TXN_SYNC }, { DB_TXN_SYNC, TXN_SYNC },
		{ DB_TXN_NOSYNC, TXN_NOSYNC },
		{ DB_TXN_WRITE_NOSYNC, TXN_WRITE_NOSYNC },
	};
	for (auto &c : sync) {
		DB_TXN *x = t.begin(nullptr, c.flags);
		EXPECT_EQ(x->flags & TXN_SYNC_FLAGS, c.want) << c.flags;
		ASSERT_EQ(x->commit(x, 0), 0);
	}

	// Snapshot: a child may not ask for it under a plain parent, and
	// inherits it from a snapshot parent.
	DB_TXN *p = t.begin();
	DB_TXN *x = nullptr;
	EXPECT_EQ(t.dbenv->txn_begin(t.dbenv.get(), p, &x, DB_TXN_SNAPSHOT),
	    EINVAL);
	EXPECT_TRUE(t.cap.has_error(
	    "Child transaction snapshot setting must match parent"));
	ASSERT_EQ(p->commit(p, 0), 0);
	DB_TXN *s = t.begin(nullptr, DB_TXN_SNAPSHOT);
	DB_TXN *k = t.begin(s);
	EXPECT_TRUE(F_ISSET(k, TXN_SNAPSHOT));
	ASSERT_EQ(s->commit(s, 0), 0);
}

TEST(TxnLifecycle, CommitFlagsAreReportedButCommit)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *a = t.begin();
	ASSERT_EQ(probe(t.env(), a, 1), 0);
	EXPECT_EQ(a->commit(a, DB_TXN_SYNC | DB_TXN_NOSYNC), 0);
	EXPECT_TRUE(t.cap.has_error(
	    "illegal flag combination specified to DB_TXN->commit"));
	DB_TXN *b = t.begin();
	ASSERT_EQ(probe(t.env(), b, 2), 0);
	EXPECT_EQ(b->commit(b, DB_TXN_NOSYNC | DB_TXN_WRITE_NOSYNC), 0);
	EXPECT_EQ(records_of_type(t.dbenv, DB___txn_regop).size(), 2U);
}

TEST(TxnLifecycle, MisuseOfAResolvedOrBusyTransaction)
{
	{
		TxnEnv t;
		ASSERT_EQ(t.open_ret, 0);
		DB_TXN *a = t.begin();
		a->cursors = 1;
		EXPECT_EQ(a->commit(a, 0), DB_RUNRECOVERY);
		EXPECT_TRUE(t.cap.has_error("transaction has active cursors"));
		a->cursors = 0;
		__env_panic_flag_set(t.env(), 0);	// to close it cleanly
		(void)t.dbenv.close();
	}
	{
		TxnEnv t;
		ASSERT_EQ(t.open_ret, 0);
		DB_TXN *a = t.begin();
		DB_TXN *c = t.begin(a);
		uint8_t gid[DB_GID_SIZE] = {0};
		EXPECT_EQ(c->prepare(c, gid), EINVAL);
		EXPECT_TRUE(t.cap.has_error(
		    "Prepare disallowed on child transactions"));
		EXPECT_EQ(c->set_timeout(c, 10, 3), EINVAL);
		EXPECT_TRUE(t.cap.has_error(
		    "illegal flag specified to DB_TXN->set_timeout"));
		ASSERT_EQ(a->commit(a, 0), 0);
	}
}

TEST(TxnLifecycle, PrepareThenCommitOrAbort)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	uint8_t gid[DB_GID_SIZE];
	for (int i = 0; i < DB_GID_SIZE; ++i)
		gid[i] = (uint8_t)i;

	DB_TXN *a = t.begin();
	DB_TXN *c = t.begin(a);
	ASSERT_EQ(probe(t.env(), c, 1), 0);
	ASSERT_EQ(a->prepare(a, gid), 0) << t.cap.all_errors();
	EXPECT_EQ(a->kids, nullptr);	// the child was committed
	EXPECT_EQ(a->record->status, (uint32_t)TXN_PREPARED);
	EXPECT_EQ(a->prepare(a, gid), EINVAL);
	EXPECT_TRUE(t.cap.has_error("transaction already prepared"));
	auto preps = records_of_type(t.dbenv, DB___txn_prepare);
	ASSERT_EQ(preps.size(), 1U);
	auto prep = preps[0].read(__txn_prepare_read);
	EXPECT_EQ(prep->opcode, (uint32_t)TXN_PREPARE);
	ASSERT_EQ(prep->gid.size, (uint32_t)DB_GID_SIZE);
	EXPECT_EQ(memcmp(prep->gid.data, gid, DB_GID_SIZE), 0);
	ASSERT_EQ(a->commit(a, 0), 0);

	DB_TXN *b = t.begin();
	ASSERT_EQ(probe(t.env(), b, 2), 0);
	ASSERT_EQ(b->prepare(b, gid), 0);
	ASSERT_EQ(b->abort(b), 0);
	EXPECT_EQ(undone(), (V{2}));
	auto outcomes = records_of_type(t.dbenv, DB___txn_regop);
	ASSERT_EQ(outcomes.size(), 2U);
	EXPECT_EQ(outcomes[0].opcode(), (uint32_t)TXN_COMMIT);
	EXPECT_EQ(outcomes[1].opcode(), (uint32_t)TXN_ABORT);
}

TEST(TxnLifecycle, NamesAndLsnTargets)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *a = t.begin();
	ASSERT_EQ(a->set_name(a, "first"), 0);
	ASSERT_EQ(a->set_name(a, "second"), 0);
	const char *name = nullptr;
	ASSERT_EQ(a->get_name(a, &name), 0);
	EXPECT_STREQ(name, "second");
	EXPECT_STREQ((const char *)R_ADDR(&t.env()->tx_handle->reginfo,
	    a->record->name), "second");
	ASSERT_EQ(a->commit(a, 0), 0);

	// (Naming logs a record: the family below logs nothing before.)
	DB_TXN *p = t.begin();
	DB_TXN *c = t.begin(p);
	DB_LSN *beginp = nullptr, *lastp = nullptr;
	c->get_lsn_targets(c, &beginp, &lastp);
	EXPECT_EQ(beginp, &p->record->begin_lsn);
	EXPECT_EQ(lastp, &c->record->last_lsn);
	ASSERT_EQ(probe(t.env(), c, 1), 0);
	EXPECT_FALSE(IS_ZERO_LSN(p->record->begin_lsn));
	EXPECT_EQ(log_compare(&p->record->begin_lsn, &c->record->last_lsn), 0);
	beginp = nullptr;
	c->get_lsn_targets(c, &beginp, &lastp);
	EXPECT_EQ(beginp, nullptr);
	ASSERT_EQ(p->commit(p, 0), 0);
}

// The text of a debug record (DB___db_debug): its operation and message.
struct Debug {
	std::string op, text;
	int32_t fileid;
};

Debug
debug_of(const Rec &r)
{
	Debug d;
	auto a = r.read(__db_debug_read);
	d.op.assign((const char *)a->op.data, a->op.size);
	d.fileid = a->fileid;
	d.text.assign((const char *)a->key.data, a->key.size);
	return d;
}

// Naming a transaction writes the name into the log, in the transaction;
// without a log to write, or while recovery reads it, nothing is written
// and naming still succeeds.
TEST(TxnLifecycle, NameIsLoggedInTheTransaction)
{
	enum Mode { LOGGING, IN_RECOVERY, NO_LOG };
	struct {
		const char *name;
		Mode mode;
	} cases[] = {{"logging", LOGGING}, {"in recovery", IN_RECOVERY},
	    {"no log", NO_LOG}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		TxnEnv t;
		ASSERT_EQ(t.open_ret, 0) << t.cap.all_errors();
		DB_LOG *dblp = t.env()->lg_handle;
		DB_TXN *a = t.begin();
		if (c.mode == IN_RECOVERY)
			F_SET(dblp, DBLOG_RECOVER);
		if (c.mode == NO_LOG)
			t.env()->lg_handle = nullptr;
		EXPECT_EQ(a->set_name(a, "loader"), 0) << t.cap.all_errors();
		t.env()->lg_handle = dblp;
		F_CLR(dblp, DBLOG_RECOVER);
		EXPECT_TRUE(t.cap.all_errors().empty()) << t.cap.all_errors();
		const char *name = nullptr;
		ASSERT_EQ(a->get_name(a, &name), 0);
		EXPECT_STREQ(name, "loader");
		uint32_t id = a->id(a);
		ASSERT_EQ(a->commit(a, 0), 0) << t.cap.all_errors();

		auto recs = records_of_type(t.dbenv, 47);
		if (c.mode != LOGGING) {
			EXPECT_TRUE(recs.empty());
			// Nothing was logged: no commit record either.
			EXPECT_TRUE(records_of_type(t.dbenv,
			    DB___txn_regop).empty());
			continue;
		}
		ASSERT_EQ(recs.size(), 1U);
		const Rec &r = recs[0];
		EXPECT_EQ(r.txnid(), id);
		Debug d = debug_of(r);
		EXPECT_EQ(d.op, "DIAGNOSTIC");
		EXPECT_EQ(d.fileid, -1);
		char want[64];
		snprintf(want, sizeof(want), "transaction %#lx named loader",
		    (unsigned long)id);
		EXPECT_EQ(d.text, want);
		// The record is in the transaction's chain: the commit
		// follows it.
		auto commits = records_of_type(t.dbenv, DB___txn_regop);
		ASSERT_EQ(commits.size(), 1U);
		auto c = commits[0].read(__txn_regop_read);
		EXPECT_EQ(c->hdr.prev_lsn.file, r.lsn.file);
		EXPECT_EQ(c->hdr.prev_lsn.offset, r.lsn.offset);
	}
}

// DB_ENV->log_printf writes in the transaction it is given; the text is
// cut to 2048 bytes without a terminating zero.
TEST(TxnLifecycle, LogPrintfInATransaction)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0) << t.cap.all_errors();
	DB_TXN *a = t.begin();
	std::string longtext(3000, 'x');
	ASSERT_EQ(t.dbenv->log_printf(t.dbenv.get(), a, "%s", "short"), 0);
	ASSERT_EQ(t.dbenv->log_printf(t.dbenv.get(), nullptr, "%s",
	    longtext.c_str()), 0);
	uint32_t id = a->id(a);
	ASSERT_EQ(a->commit(a, 0), 0);
	auto recs = records_of_type(t.dbenv, 47);
	ASSERT_EQ(recs.size(), 2U);
	EXPECT_EQ(recs[0].txnid(), id);
	EXPECT_EQ(debug_of(recs[0]).text, "short");
	EXPECT_EQ(recs[1].txnid(), 0U);
	EXPECT_EQ(debug_of(recs[1]).text, std::string(2048, 'x'));
}

TEST(TxnLifecycle, CloseWithActiveTransactionsAbortsThem)
{
	TxnEnv t;
	ASSERT_EQ(t.open_ret, 0);
	DB_TXN *a = t.begin();
	ASSERT_EQ(probe(t.env(), a, 7), 0);
	(void)t.begin(a);
	// A prepared transaction is only discarded: it stays prepared.
	DB_TXN *p = t.begin();
	uint8_t gid[DB_GID_SIZE] = {0};
	ASSERT_EQ(probe(t.env(), p, 8), 0);
	ASSERT_EQ(p->prepare(p, gid), 0);
	EXPECT_EQ(t.dbenv.close(), EINVAL);
	EXPECT_TRUE(t.cap.has_error(
	    "Error: closing the transaction region with active transactions"));
	EXPECT_EQ(undone(), (V{7}));
}

} // namespace

namespace {

// The same life in a private environment, whose records are process
// memory: nested commit and abort, a prepared transaction left to the
// close, a record waiting for its buffer references.
TEST(TxnLifecycle, PrivateEnvironment)
{
	TxnEnv t(DB_PRIVATE);
	ASSERT_EQ(t.open_ret, 0) << t.cap.all_errors();
	DB_TXN *p = t.begin();
	ASSERT_EQ(probe(t.env(), p, 1), 0);
	DB_TXN *c = t.begin(p);
	ASSERT_EQ(probe(t.env(), c, 2), 0);
	ASSERT_EQ(c->commit(c, 0), 0);
	ASSERT_EQ(p->abort(p), 0) << t.cap.all_errors();
	EXPECT_EQ(undone(), (V{2, 1}));

	DB_TXN *s = t.begin(nullptr, DB_TXN_SNAPSHOT);
	ASSERT_EQ(__mutex_alloc(t.env(), MUTEX_KIND_TXN_MVCC, 0,
	    &s->record->mvcc_mutex), 0);
	ASSERT_EQ(__txn_hold_buffer_ref(t.env(), s->record), 0);
	ASSERT_EQ(s->commit(s, 0), 0);
	EXPECT_EQ(t.region()->stat.snapshots, 1U);
	EXPECT_EQ(t.dbenv.close(), 0) << t.cap.all_errors();
}

} // namespace
