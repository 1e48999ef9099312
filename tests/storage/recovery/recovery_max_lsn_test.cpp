// Recovery to a maximum LSN, as a replication client runs it to roll its
// log back to a point: what committed up to the point is redone, what came
// after it is undone and cut from the log, and the last checkpoint moves
// back to one that lies before the point.
#include <gtest/gtest.h>

#include "kdb_int.h"
#include "env/env_int.h"
#include "rec_test_util.h"

using namespace rectest;

namespace {

using V = std::vector<uint32_t>;

// A log is written by steps: a committed transaction with one note, a
// checkpoint, the point (the last record written so far) that recovery is
// asked to stop at, or the begin (with one note) and the later commit of
// a transaction that runs across other steps.
enum Kind { COMMIT, CKP, MAX, BEGIN, END };
struct Step {
	Kind kind;
	uint32_t tag;
};

struct MaxCase {
	const char *name;
	std::vector<Step> steps;
	V redo;		// notes redone by the recovery to the point
	V undo;		// notes undone by it
	V kept;		// notes left in the log
	int last_ckp;	// index of the checkpoint step that is the last
			// checkpoint afterwards, -1 for none
	V redo_again;	// notes redone by a normal recovery afterwards
	V undo_again;	// and undone by it
};

DB_LSN
last_lsn(ENV *env)
{
	DB_LSN lsn;
	EXPECT_EQ(__log_current_lsn(env, &lsn, NULL, NULL), 0);
	return lsn;
}

V
notes_in_log(DB_ENV *dbenv)
{
	V v;
	for (auto &r : records_of_type(dbenv, NOTE_TYPE))
		v.push_back(r.u32(16));
	return v;
}

void
PrintTo(const MaxCase &c, std::ostream *os)
{
	*os << c.name;
}

class MaxLsn : public ::testing::TestWithParam<MaxCase> {};

TEST_P(MaxLsn, RedoesUpToThePointAndCutsTheLogAfterIt)
{
	const MaxCase &c = GetParam();
	TempDir home;
	DB_LSN max_lsn = { 0, 0 };
	std::vector<DB_LSN> ckps(c.steps.size(), DB_LSN{ 0, 0 });
	{
		RecEnv e(home.path(), 0);
		ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
		DB_ENV *dbenv = e.dbenv.get();
		DB_TXN *open = nullptr;
		for (size_t i = 0; i < c.steps.size(); i++) {
			const Step &s = c.steps[i];
			DB_TXN *t = nullptr;
			switch (s.kind) {
			case COMMIT:
				ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &t,
				    0), 0);
				ASSERT_EQ(note(e.env(), t, s.tag), 0);
				ASSERT_EQ(t->commit(t, 0), 0);
				break;
			case CKP:
				ASSERT_EQ(dbenv->txn_checkpoint(dbenv, 0, 0,
				    DB_FORCE), 0);
				ASSERT_EQ(__txn_last_ckp_lsn(e.env(), &ckps[i]),
				    0);
				break;
			case MAX:
				max_lsn = last_lsn(e.env());
				break;
			case BEGIN:
				ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr,
				    &open, 0), 0);
				ASSERT_EQ(note(e.env(), open, s.tag), 0);
				break;
			case END:
				ASSERT_EQ(open->commit(open, 0), 0);
				open = nullptr;
				break;
			}
		}
	}

	RecEnv e(home.path(), 0);
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB_LSN trunc = { 0, 0 }, max = max_lsn;
	ASSERT_EQ(__env_recovery_run(e.env(), nullptr, &max, &trunc, 0, 0), 0)
	    << e.cap.all_errors();
	EXPECT_EQ(tags_of(DB_TXN_FORWARD), c.redo);
	EXPECT_EQ(tags_of(DB_TXN_BACKWARD), c.undo);
	EXPECT_FALSE(F_ISSET(e.region(), TXN_IN_RECOVERY));
	EXPECT_FALSE(F_ISSET(e.env()->lg_handle, DBLOG_RECOVER));

	// The record at the point is the last one, and the truncation point
	// is where the next record goes.
	DB_LSN end = last_lsn(e.env());
	EXPECT_EQ(log_compare(&end, &max_lsn), 0);
	EXPECT_EQ(log_compare(&trunc,
	    &LOG_PRIMARY(e.env()->lg_handle)->lsn), 0);
	EXPECT_GT(log_compare(&trunc, &max_lsn), 0);
	EXPECT_EQ(notes_in_log(e.dbenv.get()), c.kept);

	DB_LSN ckp = { 0, 0 };
	if (c.last_ckp < 0)
		EXPECT_EQ(__txn_last_ckp_lsn(e.env(), &ckp), DB_NOTFOUND);
	else {
		ASSERT_EQ(__txn_last_ckp_lsn(e.env(), &ckp), 0);
		EXPECT_EQ(log_compare(&ckp, &ckps[c.last_ckp]), 0);
	}
	// Only checkpoints up to the point are left.
	for (auto &r : records_of_type(e.dbenv.get(), DB___txn_ckp))
		EXPECT_LE(log_compare(&r.lsn, &max_lsn), 0);
	ASSERT_EQ(e.dbenv.close(), 0) << e.cap.all_errors();

	// A later recovery finds a whole log ending at the point and starts
	// from the checkpoint before it.
	RecEnv again(home.path(), DB_RECOVER);
	ASSERT_EQ(again.open_ret, 0) << again.cap.all_errors();
	EXPECT_EQ(tags_of(DB_TXN_FORWARD), c.redo_again);
	EXPECT_EQ(tags_of(DB_TXN_BACKWARD), c.undo_again);
	EXPECT_EQ(notes_in_log(again.dbenv.get()), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Recovery, MaxLsn, ::testing::Values(
    // The commits after the point count as aborts; recovery starts at
    // the checkpoint before the point, not at the last one.
    MaxCase{"MiddleOfTheLog",
	{{COMMIT, 1}, {CKP, 0}, {COMMIT, 2}, {MAX, 0}, {COMMIT, 3},
	{CKP, 0}, {COMMIT, 4}},
	V{2}, V{4, 3}, V{1, 2}, 1, V{2}, V{}},
    // A checkpoint taken right after the point starts at the point, but
    // it is cut with the log: the one before becomes the last.
    MaxCase{"CheckpointRightAfterThePoint",
	{{COMMIT, 1}, {CKP, 0}, {COMMIT, 2}, {MAX, 0}, {CKP, 0},
	{COMMIT, 3}},
	V{}, V{3}, V{1, 2}, 1, V{2}, V{}},
    // No checkpoint lies before the point: recovery reads the whole log
    // and none is the last checkpoint afterwards.
    MaxCase{"BeforeAnyCheckpoint",
	{{COMMIT, 1}, {MAX, 0}, {COMMIT, 2}, {CKP, 0}, {COMMIT, 3}},
	V{1}, V{3, 2}, V{1}, -1, V{1}, V{}},
    // The point is a checkpoint record: it stays and is the last one.
    MaxCase{"AtACheckpoint",
	{{COMMIT, 1}, {CKP, 0}, {COMMIT, 2}, {CKP, 0}, {MAX, 0},
	{COMMIT, 3}},
	V{}, V{3}, V{1, 2}, 3, V{}, V{}},
    // A transaction that began before the point and committed after it
    // is undone; its note before the point stays in the log without an
    // outcome, so a later recovery undoes it again.
    MaxCase{"CommitAfterThePoint",
	{{BEGIN, 5}, {CKP, 0}, {COMMIT, 1}, {MAX, 0}, {END, 0},
	{COMMIT, 2}},
	V{1}, V{2, 5}, V{5, 1}, 1, V{1}, V{5}}),
    [](const ::testing::TestParamInfo<MaxCase> &i) {
	    return std::string(i.param.name);
    });

} // namespace
