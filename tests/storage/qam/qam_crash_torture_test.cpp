// Crash torture of a queue with extent files: a child process commits
// transactions that append and consume records (2-page extents of 13
// records a page, so extent files are made and removed all the time,
// some transactions aborted, a checkpoint now and then) and reports each
// commit on a pipe once it has returned.  The parent kills it at a
// random point, recovers the environment and checks that the queue holds
// exactly the records the reported commits leave, in order (or those of
// one more commit, whose report may not have been written), that aborted
// consumes gave their records back at the head, that no extent file
// below the head's is left, and that a second recovery changes neither
// the records nor the file.  The next child goes on from there.
//
// KV_QAM_CRASH_CYCLES raises the number of kills for a longer run.
#include "qam_test_util.h"
#include "../support/crash_harness.h"

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <random>

using namespace dbtest;
using namespace qamtest;

namespace {

const uint32_t ENV_FLAGS = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN;
const int DEFAULT_CYCLES = 30;
const uint32_t RE_LEN = 32, EXTENT = 2, PER_EXTENT = 26;

typedef std::deque<std::string> Model;

// Transaction number txn: how many records it appends, then how many it
// consumes, and whether it aborts.  The same number always gives the
// same transaction.
void
txn_shape(uint32_t txn, uint32_t *appends, uint32_t *consumes, bool *aborts)
{
	std::mt19937 rng(txn * 2654435761u + 5);
	*aborts = rng() % 6 == 0;
	*appends = rng() % 9;
	*consumes = rng() % 9;
}

std::string
value(uint32_t txn, uint32_t j)
{
	return "t" + std::to_string(txn) + "." + std::to_string(j);
}

void
apply(Model &m, uint32_t txn)
{
	uint32_t a, c;
	bool aborts;
	txn_shape(txn, &a, &c, &aborts);
	if (aborts)
		return;
	for (uint32_t j = 0; j < a; ++j)
		m.push_back(value(txn, j));
	for (uint32_t j = 0; j < c && !m.empty(); ++j)
		m.pop_front();
}

[[noreturn]] void
child(const std::string &home, uint32_t first, int fd)
{
	DB_ENV *dbenv = crashtest::child_env(home, ENV_FLAGS);
	DB *dbp = nullptr;
	if (db_create(&dbp, dbenv, 0) != 0 ||
	    dbp->set_pagesize(dbp, 512) != 0 ||
	    dbp->set_re_len(dbp, RE_LEN) != 0 ||
	    dbp->set_q_extentsize(dbp, EXTENT) != 0 ||
	    dbp->open(dbp, NULL, "q.db", NULL, DB_QUEUE,
	    DB_CREATE | DB_AUTO_COMMIT, 0644) != 0)
		_exit(2);
	crashtest::run_txns(dbenv, first, fd, 25, [&](DB_TXN *t,
	    uint32_t txn) {
		uint32_t a, c;
		bool aborts;
		txn_shape(txn, &a, &c, &aborts);
		for (uint32_t j = 0; j < a; ++j) {
			db_recno_t r;
			if (append_to(dbp, t, value(txn, j), &r) != 0)
				_exit(4);
		}
		for (uint32_t j = 0; j < c; ++j) {
			db_recno_t r;
			int ret = consume_from(dbp, t, &r, nullptr);
			if (ret == DB_NOTFOUND)
				break;
			if (ret != 0)
				_exit(4);
		}
		return aborts;
	});
}

struct Recovered {
	Model records;
	db_recno_t first = 0, cur = 0;
	std::vector<uint32_t> extents;
};

Recovered
recover_and_read(const std::string &home)
{
	Recovered out;
	{
		crashtest::RecoveredDb rec(home, ENV_FLAGS,
		    [](DB_ENV *e, DB **dbpp) {
			int ret;
			if ((ret = db_create(dbpp, e, 0)) != 0)
				return ret;
			return (*dbpp)->open(*dbpp, NULL, "q.db", NULL,
			    DB_QUEUE, 0, 0);
		});
		if (rec.dbp == nullptr)
			return out;
		rec.scan([&](DBC *, const DBT &, const DBT &v) {
			std::string s((const char *)v.data, v.size);
			out.records.push_back(s.substr(0, s.find(' ')));
			return true;
		});
		QMETA m = meta_page_copy<QMETA>(rec.dbp);
		out.first = m.first_recno;
		out.cur = m.cur_recno;
	}
	for (const auto &ent : std::filesystem::directory_iterator(home)) {
		std::string n = ent.path().filename().string();
		if (n.rfind("__dbq.q.db.", 0) == 0)
			out.extents.push_back(
			    (uint32_t)std::stoul(n.substr(11)));
	}
	std::sort(out.extents.begin(), out.extents.end());
	return out;
}

} // namespace

TEST(QueueCrashTorture, EveryReportedCommitSurvivesAKill)
{
	TempDir home;
	auto aborts = [](uint32_t t) {
		uint32_t a, c;
		bool ab;
		txn_shape(t, &a, &c, &ab);
		return ab;
	};
	crashtest::torture<Model>(crashtest::cycles("KV_QAM_CRASH_CYCLES",
	    DEFAULT_CYCLES), 80, [&](uint32_t first, int fd) {
		child(home.path(), first, fd);
	}, apply, aborts, [&](int cycle, Model &model, const Model &maybe) {
		Recovered r = recover_and_read(home.path());
		ASSERT_NO_FATAL_FAILURE(crashtest::take_recovered(cycle, model,
		    maybe, r.records, "records"));
		// No extent file wholly below the head survives.
		uint32_t head_ext = (r.first - 1) / PER_EXTENT;
		for (uint32_t e : r.extents)
			EXPECT_GE(e, head_ext) << "cycle " << cycle
			    << ": extent " << e << " below the head's "
			    << head_ext;

		std::string bytes = crashtest::file_bytes(home.file("q.db"));
		Recovered again = recover_and_read(home.path());
		EXPECT_TRUE(again.records == r.records);
		EXPECT_EQ(again.first, r.first);
		EXPECT_EQ(again.cur, r.cur);
		EXPECT_EQ(again.extents, r.extents);
		EXPECT_TRUE(crashtest::file_bytes(home.file("q.db")) == bytes)
		    << "cycle " << cycle << ": a second recovery changed the file";
	});
}
