// Power cuts over every access method, durability mode and one or four
// writing threads: each test runs a bounded number of seeded rounds of the
// simulation in ../support/powercut.h (a cut at a random point, the home
// rebuilt as a disk could hold it, recovery, verify and the data checked
// against the reported commits).  The rounds cycle through the page
// configurations: 512-byte pages with torn sectors, 4 KiB pages whose
// writes are not torn, and checksummed 4 KiB pages with torn sectors,
// where a torn page must be reported as damage, never used.
//
// A failing round prints its description with its seed;
// KV_POWERCUT_SEED=<seed> runs only that round (with the test's method,
// mode and threads), KV_POWERCUT_ROUNDS raises the number of rounds.
#include "../support/powercut.h"
#include "../support/storage_support.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using powercut::Config;
using powercut::Result;

struct PageShape {
	uint32_t pagesize;
	bool checksum, torn;
};

const PageShape SHAPES[] = {
	{512, false, true},
	{4096, false, false},
	{4096, true, true},
};

// One thread's 40 transactions in sync mode on checksummed 4 KiB pages
// whose unsynced writes may tear.
Config
torn_checksummed_sync(DBTYPE method)
{
	Config cfg;
	cfg.method = method;
	cfg.mode = powercut::M_SYNC;
	cfg.threads = 1;
	cfg.txns = 40;
	cfg.pagesize = 4096;
	cfg.checksum = true;
	cfg.torn = true;
	return cfg;
}

typedef std::tuple<DBTYPE, int, int> Param;

class PowerCut : public ::testing::TestWithParam<Param> {};

TEST_P(PowerCut, RecoveryKeepsEveryReportedCommitAndNothingElse)
{
	Config cfg;
	cfg.method = std::get<0>(GetParam());
	cfg.mode = std::get<1>(GetParam());
	cfg.threads = std::get<2>(GetParam());
	cfg.txns = cfg.threads == 1 ? 40 : 16;

	const char *one = getenv("KV_POWERCUT_SEED");
	int rounds = one != nullptr ? 1 : 6;
	if (const char *s = getenv("KV_POWERCUT_ROUNDS"))
		rounds = std::max(rounds, atoi(s));
	uint64_t base = 1000003ull * (uint64_t)cfg.method +
	    7919ull * (uint64_t)cfg.mode + 101ull * (uint64_t)cfg.threads;
	for (int i = 0; i < rounds; ++i) {
		uint64_t seed = one != nullptr ? strtoull(one, nullptr, 10) :
		    base + (uint64_t)i;
		const PageShape &ps = SHAPES[seed % 3];
		cfg.pagesize = ps.pagesize;
		cfg.checksum = ps.checksum;
		cfg.torn = ps.torn;
		Result r = powercut::run_round(cfg, seed);
		// A torn checksummed page that recovery or verify reported
		// as damage is what the checksums are for.
		if (r.torn_detected)
			continue;
		EXPECT_TRUE(r.failure.empty())
		    << powercut::describe(cfg, r) << "\n" << r.failure
		    << "\n" << r.errors
		    << "replay with KV_POWERCUT_SEED=" << r.seed;
	}
}

// Rounds that once failed, replayed with one thread in the page shape
// they failed in (the direct test of the log's end is in ../log/).  Each
// cut a log record whose header a sector boundary splits, in the writes
// after the last sync, and kept only one of the two sectors.
TEST(PowerCutRounds, RoundsThatCutALogHeaderAtASector)
{
	struct Round {
		DBTYPE method;
		int mode;
		uint32_t pagesize;
		bool checksum, torn;
		uint64_t seed;
	} rounds[] = {
		// The sector after the boundary never written.
		{ DB_BTREE, powercut::M_WRITE_NOSYNC, 512, false, true, 207 },
		{ DB_HASH, powercut::M_WRITE_NOSYNC, 512, false, true, 260 },
		// The sector before it never written after the record was.
		{ DB_BTREE, powercut::M_WRITE_NOSYNC, 4096, false, false,
		    288 },
		{ DB_HASH, powercut::M_WRITE_NOSYNC, 4096, true, true, 200 },
	};
	for (const Round &rd : rounds) {
		Config cfg;
		cfg.method = rd.method;
		cfg.mode = rd.mode;
		cfg.threads = 1;
		cfg.txns = 40;
		cfg.pagesize = rd.pagesize;
		cfg.checksum = rd.checksum;
		cfg.torn = rd.torn;
		Result r = powercut::run_round(cfg, rd.seed);
		EXPECT_TRUE(r.failure.empty() || r.torn_detected)
		    << powercut::describe(cfg, r) << "\n" << r.failure
		    << "\n" << r.errors;
	}
}

// Rounds of four threads whose outcome hangs on how the threads run, so
// each is replayed a few times: a queue whose unresolved appends moved
// the meta page's tail onto pages that never reached the file.
TEST(PowerCutRounds, RoundsOfFourThreadsReplayed)
{
	struct Round {
		DBTYPE method;
		int mode;
		uint32_t pagesize;
		bool checksum, torn;
		uint64_t seed;
	} rounds[] = {
		{ DB_QUEUE, powercut::M_WRITE_NOSYNC, 512, false, true,
		    100054 },
	};
	for (const Round &rd : rounds) {
		Config cfg;
		cfg.method = rd.method;
		cfg.mode = rd.mode;
		cfg.threads = 4;
		cfg.txns = 16;
		cfg.pagesize = rd.pagesize;
		cfg.checksum = rd.checksum;
		cfg.torn = rd.torn;
		for (int i = 0; i < 8; ++i) {
			Result r = powercut::run_round(cfg, rd.seed);
			EXPECT_TRUE(r.failure.empty())
			    << powercut::describe(cfg, r) << "\n"
			    << r.failure << "\n" << r.errors;
		}
	}
}

// Rounds whose rebuild tore checksummed 4 KiB pages: recovery refuses
// the torn page with a checksum error that names the file and the page
// (one of the torn ones), and the round counts as detected.
TEST(PowerCutRounds, TornChecksummedPagesAreReportedByName)
{
	const struct {
		DBTYPE method;
		uint64_t seed;
	} rounds[] = {
		{ DB_BTREE, 209 }, { DB_HASH, 209 }, { DB_RECNO, 209 },
		{ DB_QUEUE, 25 },
	};
	for (const auto &rd : rounds) {
		Config cfg = torn_checksummed_sync(rd.method);
		Result r = powercut::run_round(cfg, rd.seed);
		SCOPED_TRACE(powercut::describe(cfg, r) + "\n" + r.errors);
		ASSERT_NE(r.torn, 0u);
		EXPECT_TRUE(r.torn_detected);
		EXPECT_FALSE(r.torn_undetected);
		bool named = false;
		for (size_t at = 0; (at = r.torn_pages.find("page ", at)) !=
		    std::string::npos; at += 5) {
			std::string pgno = r.torn_pages.substr(at + 5,
			    r.torn_pages.find_first_not_of("0123456789",
			    at + 5) - (at + 5));
			named |= r.errors.find("pc.db: pgin failed for page " +
			    pgno + ":") != std::string::npos;
		}
		EXPECT_TRUE(named);
	}
}

// A cut during the database's create tore a page of the create's
// temporary file; recovery undid the create and removed the file, so the
// torn page was never used: the round passes, with nothing torn counted.
TEST(PowerCutRounds, TornPagesOfAFileRecoveryRemovedAreNotCounted)
{
	for (DBTYPE m : {DB_BTREE, DB_RECNO}) {
		Config cfg = torn_checksummed_sync(m);
		Result r = powercut::run_round(cfg, 8001478);
		SCOPED_TRACE(powercut::describe(cfg, r) + "\n" + r.errors);
		EXPECT_EQ(r.commits, 0u);
		EXPECT_EQ(r.torn, 0u);
		EXPECT_TRUE(r.failure.empty()) << r.failure;
	}
}

std::string
param_name(const ::testing::TestParamInfo<Param> &info)
{
	return std::string(powercut::method_name(std::get<0>(info.param))) +
	    "_" + (std::get<1>(info.param) == powercut::M_SYNC ? "sync" :
	    std::get<1>(info.param) == powercut::M_DSYNC ? "dsync" :
	    "writenosync") + "_" + std::to_string(std::get<2>(info.param)) +
	    "threads";
}

INSTANTIATE_TEST_SUITE_P(Methods, PowerCut, ::testing::Combine(
    ::testing::Values(DB_BTREE, DB_HASH, DB_RECNO, DB_QUEUE),
    ::testing::Values((int)powercut::M_SYNC, (int)powercut::M_DSYNC,
    (int)powercut::M_WRITE_NOSYNC),
    ::testing::Values(1, 4)), param_name);

} // namespace
