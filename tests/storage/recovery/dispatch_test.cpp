// The recovery dispatcher and the recovery transaction table: table
// growth, which operation hands which record to its handler, transaction
// statuses, generations of recycled ids and the abort's LSN stack.
#include <gtest/gtest.h>

#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "env/env_int.h"
#include "rec_test_util.h"

using namespace rectest;

namespace {

// A record body: type, txnid, prev_lsn and one tag.
std::string
body(uint32_t type, uint32_t txnid, DB_LSN prev = {0, 0}, uint32_t tag = 0)
{
	// Five 32-bit words at offsets 0, 4, 8, 12 and 16. The log's own per-record header is not part
	// of it, because the dispatcher is handed the body alone.
	uint8_t b[20];
	__logrec_put32(b, type);
	__logrec_put32(b + 4, txnid);
	__logrec_put32(b + 8, prev.file);
	__logrec_put32(b + 12, prev.offset);
	__logrec_put32(b + 16, tag);
	return std::string((const char *)b, sizeof(b));
}

// The operations probe was called with, in call order. The list is static and outlives each test,
// so a test has to start from an empty one.
std::vector<db_recops> &
internal_ops()
{
	static std::vector<db_recops> v;
	return v;
}

// Stands in for an internal record handler. It leaves the LSN alone, so any change a test sees in
// last_lsn comes from the dispatcher.
int
probe(ENV *, DBT *, DB_LSN *, db_recops op, void *)
{
	internal_ops().push_back(op);
	return 0;
}

// Tests register handlers in tab, which is separate from the environment's own recover_table. The
// order of members matters: e is built from home's path, so home must be declared first.
struct Dispatch : ::testing::Test {
	TempDir home;
	RecEnv e{home.path(), 0};
	DB_RECOVERY_TABLE tab{nullptr, 0};
	DB_RECTXN_TABLE *t = nullptr;

	void SetUp() override
	{
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		ASSERT_EQ(__db_rectxn_create(e.env(), nullptr, TXN_MINIMUM,
		    TXN_MINIMUM + 1000, nullptr, &t), 0);
		internal_ops().clear();
	}
	void TearDown() override
	{
		__db_rectxn_destroy(e.env(), t);
		// The first registration allocates dtab, so it is still null after a test that registers
		// no handler.
		if (tab.dtab != nullptr)
			__os_free(e.env(), tab.dtab);
	}
	// Runs one record body through the dispatcher. The body is copied because a DBT needs a
	// writable pointer.
	int dispatch(const std::string &b, db_recops op, DB_LSN lsn = {1, 100})
	{
		std::string copy = b;
		DBT rec;
		memset(&rec, 0, sizeof(rec));
		rec.data = &copy[0];
		rec.size = (uint32_t)copy.size();
		// Set again for each call and passed by address, so a test can read afterwards whether the
		// dispatcher moved it.
		last_lsn = lsn;
		return __db_dispatch(e.env(), &tab, &rec, &last_lsn, op, t);
	}
	// Gives the status of id in the transaction table, 101 if the id is not there and 100 for any
	// other error. A result of 99 means the lookup succeeded without setting a status.
	uint32_t status(uint32_t id)
	{
		uint32_t s = 99;
		int ret = __db_rectxn_find(e.env(), t, id, &s);
		return ret == 0 ? s : 100 + (ret == DB_NOTFOUND);
	}
	DB_LSN last_lsn{0, 0};
};

TEST_F(Dispatch, TableGrowsPastTheHighestType)
{
	// The table grows to the new type plus 40 entries: 41 gives 81, and 150, being past that end,
	// gives 190.
	ASSERT_EQ(__db_add_recovery_int(e.env(), &tab, probe, 41), 0);
	EXPECT_EQ(tab.dtab_size, 81u);
	ASSERT_EQ(__db_add_recovery_int(e.env(), &tab, probe, 150), 0);
	EXPECT_EQ(tab.dtab_size, 190u);
	// The last valid index is the count less one.
	EXPECT_EQ(dispatch(body(189, 0), DB_TXN_ABORT), EINVAL);
	// Type 189 fails because its slot holds no handler, 190 because it lies past the end; only the
	// latter is certain to be out of range.
	EXPECT_EQ(dispatch(body(190, 0), DB_TXN_ABORT), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Illegal record type 190 in log"));
	EXPECT_TRUE(internal_ops().empty());
	EXPECT_EQ(dispatch(body(150, 0), DB_TXN_ABORT), 0);
	EXPECT_EQ(internal_ops().size(), 1u);

	// Internal types end at 9999. From 10000 on, types belong to the application and are refused
	// here.
	EXPECT_EQ(__db_add_recovery_int(e.env(), &tab, probe, 9999), 0);
	EXPECT_EQ(__db_add_recovery_int(e.env(), &tab, probe, 10000), EINVAL);
	EXPECT_TRUE(e.cap.has_error(
	    "Attempting to add internal record with invalid type 10000"));
}

// Which operations call the handler of a plain record of a transaction
// in each status (statuses set before the dispatch).
struct CallCase {
	db_recops op;
	int status;		// -1: not in the table
	bool called;
	int after;		// status after the dispatch (-1: not in table)
};

TEST_F(Dispatch, PlainRecordByOperationAndStatus)
{
	// Abort and apply run the handler even for an unknown transaction. The backward pass enters an
	// unknown one as ignored, and turns TXN_OK into TXN_ABORT as it undoes the first record it
	// meets. The forward pass redoes committed work only and changes no status.
	const CallCase cases[] = {
	    {DB_TXN_ABORT, -1, true, -1},
	    {DB_TXN_APPLY, -1, true, -1},
	    {DB_TXN_OPENFILES, -1, false, -1},
	    {DB_TXN_POPENFILES, -1, false, -1},
	    {DB_TXN_BACKWARD, -1, false, TXN_IGNORE},
	    {DB_TXN_BACKWARD, TXN_OK, true, TXN_ABORT},
	    {DB_TXN_BACKWARD, TXN_COMMIT, false, TXN_COMMIT},
	    {DB_TXN_BACKWARD, TXN_IGNORE, false, TXN_IGNORE},
	    {DB_TXN_BACKWARD, TXN_ABORT, true, TXN_ABORT},
	    {DB_TXN_BACKWARD, TXN_EXPECTED, true, TXN_EXPECTED},
	    {DB_TXN_FORWARD, -1, false, -1},
	    {DB_TXN_FORWARD, TXN_COMMIT, true, TXN_COMMIT},
	    {DB_TXN_FORWARD, TXN_ABORT, false, TXN_ABORT},
	};
	ASSERT_EQ(__db_add_recovery_int(e.env(), &tab, probe, 60), 0);
	uint32_t id = TXN_MINIMUM + 10;
	for (const auto &c : cases) {
		SCOPED_TRACE(::testing::Message() << "op " << c.op
		    << " status " << c.status);
		// The rows share one id and one call list, so both are cleared first; otherwise a row with
		// status -1 would find the entry of the row before it.
		internal_ops().clear();
		(void)__db_rectxn_remove(e.env(), t, id);
		if (c.status >= 0) {
			ASSERT_EQ(__db_rectxn_add(e.env(), t, id,
			    (uint32_t)c.status, nullptr), 0);
		}
		// Not the first record: open files enters nobody.
		ASSERT_EQ(dispatch(body(60, id, {1, 50}), c.op), 0);
		EXPECT_EQ(internal_ops().size(), c.called ? 1u : 0u);
		// 101 is what status() returns for an id that is not in the table.
		EXPECT_EQ(status(id), c.after < 0 ? 101u : (uint32_t)c.after);
	}
	// A plain record with no transaction is neither undone nor redone.
	internal_ops().clear();
	EXPECT_EQ(dispatch(body(60, 0), DB_TXN_FORWARD), 0);
	EXPECT_EQ(dispatch(body(60, 0), DB_TXN_BACKWARD), 0);
	EXPECT_TRUE(internal_ops().empty());
}

TEST_F(Dispatch, OpenFilesEntersTransactionsAtTheirFirstRecord)
{
	ASSERT_EQ(__db_add_recovery_int(e.env(), &tab, probe, 60), 0);
	ASSERT_EQ(__db_add_recovery_int(e.env(), &tab, probe, DB___txn_ckp), 0);
	uint32_t id = TXN_MINIMUM + 3;
	// A nonzero previous LSN marks a later record of the transaction, so nothing is entered. The
	// next dispatch has a zero one and enters the id as TXN_OK.
	EXPECT_EQ(dispatch(body(60, id, {2, 8}), DB_TXN_OPENFILES), 0);
	EXPECT_EQ(status(id), 101u);
	EXPECT_EQ(dispatch(body(60, id), DB_TXN_OPENFILES), 0);
	EXPECT_EQ(status(id), (uint32_t)TXN_OK);
	EXPECT_TRUE(internal_ops().empty());
	// Unlike a plain record, a checkpoint reaches its handler in both passes although it carries
	// no transaction id.
	EXPECT_EQ(dispatch(body(DB___txn_ckp, 0), DB_TXN_OPENFILES), 0);
	EXPECT_EQ(dispatch(body(DB___txn_ckp, 0), DB_TXN_FORWARD), 0);
	EXPECT_EQ(internal_ops().size(), 2u);
}

TEST_F(Dispatch, NotDurableCopyIsOnlyPrinted)
{
	ASSERT_EQ(__db_add_recovery_int(e.env(), &tab, probe, 60), 0);
	std::string b = body(60 | DB_RECTYPE_DEBUG_FLAG, 0, {3, 77});
	// The handler is skipped, but last_lsn must still move to the record's previous LSN, {3, 77},
	// or an abort could not go on along the chain.
	EXPECT_EQ(dispatch(b, DB_TXN_ABORT), 0);
	EXPECT_EQ(last_lsn.file, 3u);
	EXPECT_EQ(last_lsn.offset, 77u);
	EXPECT_TRUE(internal_ops().empty());
	// The call arrives at the handler registered for 60, so the debug flag is stripped before the
	// type is used as an index.
	EXPECT_EQ(dispatch(b, DB_TXN_PRINT), 0);
	EXPECT_EQ(internal_ops(), std::vector<db_recops>{DB_TXN_PRINT});
}

TEST_F(Dispatch, ApplicationTypesGoToTheApplication)
{
	// No handler is registered in tab here: the record goes to the environment's app_dispatch
	// callback, which sees the tag 7.
	EXPECT_EQ(dispatch(body(NOTE_TYPE, 0, {0, 0}, 7), DB_TXN_ABORT), 0);
	EXPECT_EQ(calls(), (std::vector<Call>{{DB_TXN_ABORT, 7}}));

	DB_ENV *dbenv = e.dbenv.get();
	auto saved = dbenv->app_dispatch;
	dbenv->app_dispatch = nullptr;
	EXPECT_EQ(dispatch(body(NOTE_TYPE, 0), DB_TXN_ABORT), EINVAL);
	dbenv->app_dispatch = saved;
	EXPECT_TRUE(e.cap.has_error(
	    "Illegal application-specific record type 10000 in log"));
}

// Which handler each log format version puts at the record types whose
// older forms differ; 16 is the current format, 9 and 17 do not exist.
struct VersionCase {
	uint32_t version;
	DB_RECOVER_FN commit, ckp, create, rename, rename_noundo;
};

TEST(RecoveryTable, OlderLogVersionsGetTheirRecordForms)
{
	// Each handler changes at its own version: the old checkpoint form appears at 8 only, the old
	// commit form still at 10, the old create and rename up to 14, and the old rename_noundo at 14
	// alone.
	const VersionCase cases[] = {
	    {8, __txn_regop_42_recover, __txn_ckp_42_recover,
		__fop_recover_create_old, __fop_recover_rename_old,
		__fop_recover_rename_noundo},
	    {10, __txn_regop_42_recover, __txn_ckp_recover,
		__fop_recover_create_old, __fop_recover_rename_old,
		__fop_recover_rename_noundo},
	    {13, __txn_regop_recover, __txn_ckp_recover,
		__fop_recover_create_old, __fop_recover_rename_old,
		__fop_recover_rename_noundo},
	    {14, __txn_regop_recover, __txn_ckp_recover,
		__fop_recover_create_old, __fop_recover_rename_old,
		__fop_recover_rename_noundo_old},
	    {15, __txn_regop_recover, __txn_ckp_recover,
		__fop_recover_create, __fop_recover_rename,
		__fop_recover_rename_noundo},
	    {16, __txn_regop_recover, __txn_ckp_recover,
		__fop_recover_create, __fop_recover_rename,
		__fop_recover_rename_noundo},
	};
	TempDir home;
	RecEnv e(home.path(), 0);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB_RECOVERY_TABLE *t = &e.env()->recover_table[0];
	for (const auto &c : cases) {
		// The same table is filled again for each version, so a slot must be overwritten even when
		// an earlier row set it: 15 has to replace the rename_noundo handler that 14 put there.
		ASSERT_EQ(__env_recovery_table_init(e.env(), c.version), 0)
		    << c.version;
		EXPECT_EQ(t->dtab[DB___txn_regop], c.commit) << c.version;
		EXPECT_EQ(t->dtab[DB___txn_ckp], c.ckp) << c.version;
		EXPECT_EQ(t->dtab[DB___fop_create], c.create) << c.version;
		EXPECT_EQ(t->dtab[DB___fop_rename], c.rename) << c.version;
		EXPECT_EQ(t->dtab[DB___fop_rename_noundo], c.rename_noundo)
		    << c.version;
	}
	for (uint32_t bad : {9u, 17u}) {
		EXPECT_EQ(__env_recovery_table_init(e.env(), bad), EINVAL);
		EXPECT_TRUE(e.cap.has_error(
		    "Unknown version " + std::to_string(bad)));
	}
}

TEST(RecTxnTable, BucketCountsFromTheIdRange)
{
	// The bucket count is a fifth of the id range, with a floor of 100: 1048576 / 5 gives 209715,
	// while 255 / 5 is only 51 and becomes 100. The last two rows span the wrap of the id space.
	// Measured directly their ids are over two billion apart, but around the wrap only a few
	// hundred, hence 100 in either order. maxid is the larger id.
	struct {
		uint32_t low, high, nslots, maxid;
	} cases[] = {
	    {0, 0, 1, 0},
	    {0x80000001, 0x80000001 + 255, 100, 0x80000001 + 255},
	    {0x80000000, 0x80000000 + (1u << 20), 209715,
		0x80000000 + (1u << 20)},
	    {0xFFFFFF00, 0x80000010, 100, 0xFFFFFF00},
	    {0x80000010, 0xFFFFFF00, 100, 0xFFFFFF00},
	};
	for (auto &c : cases) {
		DB_RECTXN_TABLE *t = nullptr;
		ASSERT_EQ(__db_rectxn_create(nullptr, nullptr, c.low, c.high,
		    nullptr, &t), 0);
		EXPECT_EQ(t->nslots, c.nslots) << std::hex << c.low;
		EXPECT_EQ(t->maxid, c.maxid) << std::hex << c.low;
		__db_rectxn_destroy(nullptr, t);
	}
}

TEST(RecTxnTable, StatusesGenerationsAndLsnStack)
{
	DB_RECTXN_TABLE *t = nullptr;
	ASSERT_EQ(__db_rectxn_create(nullptr, nullptr, TXN_MINIMUM,
	    TXN_MINIMUM + 100, nullptr, &t), 0);
	uint32_t s = 0, prev = 0;
	uint32_t id = TXN_MINIMUM + 5;

	// An ignored transaction keeps its status.
	ASSERT_EQ(__db_rectxn_add(nullptr, t, id, TXN_IGNORE, nullptr), 0);
	// The update reports success yet leaves the status as it was.
	EXPECT_EQ(__db_rectxn_update(nullptr, t, id, TXN_COMMIT, nullptr,
	    &prev, 0), 0);
	ASSERT_EQ(__db_rectxn_find(nullptr, t, id, &s), 0);
	EXPECT_EQ(s, (uint32_t)TXN_IGNORE);
	EXPECT_EQ(__db_rectxn_find(nullptr, t, 0, &s), DB_NOTFOUND);

	// The first commit entered fixes maxlsn; the checkpoint below it is
	// noted once.
	DB_LSN c1 = {4, 400}, c2 = {3, 300}, k1 = {3, 10}, k2 = {2, 10};
	// Commits are entered newest first, as a backward read meets them, so the later c2 at {3, 300}
	// must not replace {4, 400}.
	ASSERT_EQ(__db_rectxn_add(nullptr, t, id + 1, TXN_COMMIT, &c1), 0);
	ASSERT_EQ(__db_rectxn_add(nullptr, t, id + 2, TXN_COMMIT, &c2), 0);
	EXPECT_EQ(t->maxlsn.offset, 400u);
	// k1 at {3, 10} lies below maxlsn and is kept; k2 is older still and comes too late.
	__db_rectxn_note_ckp(nullptr, t, &k1);
	__db_rectxn_note_ckp(nullptr, t, &k2);
	EXPECT_EQ(t->ckplsn.file, 3u);

	// A recycled id is a new transaction in the new generation.
	ASSERT_EQ(__db_rectxn_generation(nullptr, t, 1, TXN_MINIMUM,
	    TXN_MINIMUM + 50), 0);
	EXPECT_EQ(__db_rectxn_find(nullptr, t, id, &s), DB_NOTFOUND);
	ASSERT_EQ(__db_rectxn_add(nullptr, t, id, TXN_ABORT, nullptr), 0);
	ASSERT_EQ(__db_rectxn_find(nullptr, t, id, &s), 0);
	EXPECT_EQ(s, (uint32_t)TXN_ABORT);
	// Stepping back by one generation makes the older entry for the same id visible again.
	ASSERT_EQ(__db_rectxn_generation(nullptr, t, -1, 0, 0), 0);
	ASSERT_EQ(__db_rectxn_find(nullptr, t, id, &s), 0);
	EXPECT_EQ(s, (uint32_t)TXN_IGNORE);
	for (int i = 0; i < 20; i++)
		ASSERT_EQ(__db_rectxn_generation(nullptr, t, 1,
		    TXN_MINIMUM, TXN_MAXIMUM), 0);
	// The step forward and back left the generation at 0, so 20 more steps end at 20 and need
	// entries 0 to 20, which is 21.
	EXPECT_EQ(t->generation, 20u);
	EXPECT_GE(t->gen_alloc, 21u);

	// LSN stack: zero ignored, creation reported, grows, LIFO.
	DB_LSN z = {0, 0}, out;
	EXPECT_EQ(__db_rectxn_lsn_push(nullptr, t, &z), 0);
	__db_rectxn_lsn_pop(nullptr, t, &out);
	EXPECT_TRUE(IS_ZERO_LSN(out));
	// Only the first LSN stored returns DB_NEW_LSN_LIST; the zero LSN pushed above did not count
	// as one.
	for (uint32_t i = 1; i <= 5; i++) {
		DB_LSN l = {1, i};
		EXPECT_EQ(__db_rectxn_lsn_push(nullptr, t, &l),
		    i == 1 ? DB_NEW_LSN_LIST : 0);
	}
	for (uint32_t i = 5; i >= 1; i--) {
		__db_rectxn_lsn_pop(nullptr, t, &out);
		EXPECT_EQ(out.offset, i);
	}
	// Popping an empty stack yields a zero LSN, not an error.
	__db_rectxn_lsn_pop(nullptr, t, &out);
	EXPECT_TRUE(IS_ZERO_LSN(out));
	__db_rectxn_destroy(nullptr, t);
}

} // namespace
