// Checkpoints: the kbytes/minutes thresholds and DB_FORCE, the fields of
// the checkpoint record, and the last checkpoint kept in the region.
#include <gtest/gtest.h>

#include "kdb_int.h"
#include "rec_test_util.h"

using namespace rectest;

namespace {

// Counts checkpoint records in the log itself, because txn_checkpoint returns 0 whether or not it
// writes one.
size_t
ckp_count(DB_ENV *dbenv)
{
	return records_of_type(dbenv, DB___txn_ckp).size();
}

// Put one non-transactional record whose body is n bytes.
void
put_bytes(DB_ENV *dbenv, size_t n)
{
	std::string body(n, 'x');
	DBT d;
	DB_LSN lsn;
	memset(&d, 0, sizeof(d));
	d.data = &body[0];
	d.size = (uint32_t)n;
	ASSERT_EQ(dbenv->log_put(dbenv, &lsn, &d, 0), 0);
}

struct ThresholdCase {
	const char *name;
	size_t written;		// log bytes put after the first checkpoint
	// A threshold of 0 is not tested. With both at 0 any log write since the last checkpoint is
	// enough, and with both set reaching either one is enough.
	uint32_t kbytes, minutes, flags;
	int64_t age;		// seconds since the last checkpoint
	bool expect;
};

class Threshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Threshold, DecidesWhetherToCheckpoint)
{
	const ThresholdCase &c = GetParam();
	TempDir home;
	RecEnv e(home.path(), 0);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB_ENV *dbenv = e.dbenv.get();

	// The baseline: bytes written are measured from this checkpoint, and the count is taken after
	// it so that its own record is left out.
	ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0, DB_FORCE), 0);
	size_t before = ckp_count(dbenv);
	// A put of zero bytes would still add a record header to the log, so the cases that need an
	// unchanged log skip the call.
	if (c.written != 0)
		put_bytes(dbenv, c.written);
	db_timespec now;
	__os_gettime(e.env(), &now, 0);
	// Moves the last checkpoint back in time instead of sleeping. With minutes at 1, an age of 59
	// falls short and 60 reaches it.
	e.region()->time_ckp = (int64_t)now.tv_sec - c.age;

	// With kbytes at 64 the limit is 65536 bytes: a body of 63 * 1024 plus its header makes 64524
	// and falls short, while 64 * 1024 plus the header makes 65548.
	ASSERT_EQ(dbenv->txn_checkpoint(dbenv, c.kbytes, c.minutes, c.flags),
	    0) << e.cap.all_errors();
	EXPECT_EQ(ckp_count(dbenv) - before, c.expect ? 1u : 0u);
}

// A record costs its 12-byte header on top of the body.
INSTANTIATE_TEST_SUITE_P(Checkpoint, Threshold, ::testing::Values(
    ThresholdCase{"NothingWritten", 0, 0, 0, 0, 0, false},
    ThresholdCase{"NothingWrittenForced", 0, 0, 0, DB_FORCE, 0, true},
    ThresholdCase{"AnyWriteWithZeroThresholds", 100, 0, 0, 0, 0, true},
    ThresholdCase{"BelowKbytes", 63 * 1024, 64, 0, 0, 0, false},
    ThresholdCase{"AtKbytes", 64 * 1024, 64, 0, 0, 0, true},
    ThresholdCase{"BelowMinutes", 100, 0, 1, 0, 59, false},
    ThresholdCase{"AtMinutes", 100, 0, 1, 0, 60, true},
    ThresholdCase{"KbytesNotReachedMinutesReached", 100, 64, 1, 0, 61, true},
    ThresholdCase{"NeitherReached", 100, 64, 1, 0, 10, false},
    ThresholdCase{"OtherFlagBitsIgnored", 0, 0, 0, 0x10, 0, false}),
    [](const ::testing::TestParamInfo<ThresholdCase> &i) {
	    // gtest builds the test's name from this, so each case name must be unique and hold no
	    // spaces or punctuation.
	    return std::string(i.param.name);
    });

TEST(Checkpoint, RecordFieldsAndRegionLsn)
{
	TempDir home;
	RecEnv e(home.path(), 0);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB_ENV *dbenv = e.dbenv.get();
	DB_LSN lsn;

	EXPECT_EQ(__txn_last_ckp_lsn(e.env(), &lsn), DB_NOTFOUND);

	ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0, DB_FORCE), 0);
	auto first = records_of_type(dbenv, DB___txn_ckp);
	ASSERT_EQ(first.size(), 1u);
	ASSERT_EQ(__txn_last_ckp_lsn(e.env(), &lsn), 0);
	EXPECT_EQ(lsn.file, first[0].lsn.file);
	EXPECT_EQ(lsn.offset, first[0].lsn.offset);
	auto ckp = first[0].read(__txn_ckp_read);
	EXPECT_TRUE(IS_ZERO_LSN(ckp->last_ckp));	// no previous checkpoint

	// An active transaction holds the checkpoint LSN at its first record.
	DB_TXN *t = nullptr;
	ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &t, 0), 0);
	ASSERT_EQ(note(e.env(), t, 1), 0);
	DB_LSN begin = t->record->begin_lsn;
	// Moves the end of the log well past the transaction's first record, so a checkpoint LSN equal
	// to begin cannot be the end of the log.
	put_bytes(dbenv, 500);
	ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0, 0), 0);
	auto ckps = records_of_type(dbenv, DB___txn_ckp);
	ASSERT_EQ(ckps.size(), 2u);
	ckp = ckps[1].read(__txn_ckp_read);
	EXPECT_EQ(ckp->ckp_lsn.file, begin.file);
	EXPECT_EQ(ckp->ckp_lsn.offset, begin.offset);
	// Checkpoint records form a chain backwards: the second one names the LSN of the first.
	EXPECT_EQ(ckp->last_ckp.file, first[0].lsn.file);
	EXPECT_EQ(ckp->last_ckp.offset, first[0].lsn.offset);
	EXPECT_EQ(ckp->envid, ENV_REGENV(e.env())->envid);
	EXPECT_EQ(ckp->spare, 0u);
	// The transaction must end here, or it would hold the next checkpoint LSN at begin as well.
	ASSERT_EQ(t->commit(t, 0), 0);

	// Without transactions the checkpoint LSN is the end of the log.
	DB_LSN end;
	uint32_t mb, b;
	// Read right before the checkpoint; anything logged in between would move the end away from
	// the LSN expected below.
	ASSERT_EQ(__log_current_lsn(e.env(), &end, &mb, &b), 0);
	ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0, 0), 0);
	ckps = records_of_type(dbenv, DB___txn_ckp);
	ASSERT_EQ(ckps.size(), 3u);
	ckp = ckps[2].read(__txn_ckp_read);
	EXPECT_EQ(ckp->ckp_lsn.file, end.file);
	EXPECT_EQ(ckp->ckp_lsn.offset, end.offset);
	ASSERT_EQ(__txn_last_ckp_lsn(e.env(), &lsn), 0);
	EXPECT_EQ(lsn.offset, ckps[2].lsn.offset);

	// The region's checkpoint never moves back.
	DB_LSN older = first[0].lsn;
	// An older LSN is not an error: the call returns 0 and the region keeps the third checkpoint.
	ASSERT_EQ(__txn_record_ckp_lsn(e.env(), &older), 0);
	ASSERT_EQ(__txn_last_ckp_lsn(e.env(), &lsn), 0);
	EXPECT_EQ(lsn.offset, ckps[2].lsn.offset);
}

TEST(Checkpoint, NeedsTransactions)
{
	TempDir home;
	Captured cap;
	Env dbenv(&cap);
	// Logging is set up but transactions are not, so the open succeeds and the checkpoint call
	// itself has to refuse with EINVAL and a message naming it.
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
	    DB_CREATE | DB_INIT_LOG, 0), 0) << cap.all_errors();
	EXPECT_EQ(dbenv->txn_checkpoint(dbenv.get(), 0, 0, 0), EINVAL);
	EXPECT_TRUE(cap.has_error("txn_checkpoint")) << cap.all_errors();
}

} // namespace
