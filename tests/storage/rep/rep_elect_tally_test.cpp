// The vote tallies and the weighing of votes: repeated votes of one site
// are counted once, also across the growth of the tallies (whose entries
// are carried over), and the winner follows the priority, LSN and
// tiebreaker rules in whatever order the votes arrive.
#include "kdb_int.h"
#include "rep/rep_wire.h"
#include "rep/rep_elect.h"

#include "../support/scratch_env.h"

#include <algorithm>
#include <vector>

namespace {

using kvtest::TempDir;

// An environment whose primary region the tallies are allocated from,
// private (plain addresses) or shared (region offsets).
struct RegionEnv {
	kvtest::ScratchEnv scratch;
	const TempDir &dir = scratch.dir();
	DB_ENV *dbenv = nullptr;
	REP_ELECT el{};
	explicit RegionEnv(uint32_t extra)
	{
		kvtest::ScratchOptions o;
		o.flags = DB_CREATE | extra;
		EXPECT_EQ(scratch.open(o), 0) << scratch.cap.all_errors();
		dbenv = scratch.get();
	}
	// The tallies go before the region they were allocated from.
	~RegionEnv() { __rep_tally_free(dbenv->env, &el); }
	ENV *env() { return dbenv->env; }
	int add(int eid, uint32_t egen, int table = REP_TALLY_VOTE1)
	{
		return __rep_tally_add(env(), &el, eid,
		    table == REP_TALLY_VOTE1 ? &el.sites_heard : &el.votes,
		    egen, table);
	}
};

class TallyTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TallyTest, RepeatedVotesCountOncePerGeneration)
{
	RegionEnv r(GetParam());
	r.el.nsites = 3;
	struct Step {
		int eid;
		uint32_t egen;
		int result;
		uint32_t count;
	} steps[] = {
		{ 1, 5, 0, 1 },		// new
		{ 2, 5, 0, 2 },
		{ 1, 5, 1, 2 },		// again, same generation
		{ 2, 4, 1, 2 },		// an older vote of a site heard
		{ 1, 6, 0, 2 },		// newer generation: moved, not added
		{ 1, 6, 1, 2 },
		{ 3, 5, 0, 3 },
	};
	for (const Step &s : steps) {
		SCOPED_TRACE(s.eid);
		EXPECT_EQ(r.add(s.eid, s.egen), s.result);
		EXPECT_EQ(r.el.sites_heard, s.count);
	}
	// The phase-2 tally is separate.
	EXPECT_EQ(r.add(1, 6, REP_TALLY_VOTE2), 0);
	EXPECT_EQ(r.add(1, 6, REP_TALLY_VOTE2), 1);
	EXPECT_EQ(r.el.votes, 1u);
}

// More sites vote than the tallies were made for: each growth keeps the
// votes already tallied, so no site is counted twice, in either tally.
TEST_P(TallyTest, GrowthKeepsTalliedVotes)
{
	RegionEnv r(GetParam());
	r.el.nsites = 1;
	const int n = 70;
	for (int eid = 0; eid < n; ++eid) {
		ASSERT_EQ(r.add(eid, 9), 0) << eid;
		ASSERT_EQ(r.add(eid, 9, REP_TALLY_VOTE2), 0) << eid;
		// Every site tallied so far is still known.
		for (int old = 0; old <= eid; old += 7)
			ASSERT_EQ(r.add(old, 9), 1) << old << " after " << eid;
	}
	EXPECT_EQ(r.el.sites_heard, (uint32_t)n);
	EXPECT_EQ(r.el.votes, (uint32_t)n);
	EXPECT_GE(r.el.sites_allocated, (uint32_t)n);
	for (int eid = 0; eid < n; ++eid) {
		EXPECT_EQ(r.add(eid, 9), 1);
		EXPECT_EQ(r.add(eid, 9, REP_TALLY_VOTE2), 1);
	}
	EXPECT_EQ(r.el.sites_heard, (uint32_t)n);
	EXPECT_EQ(r.el.votes, (uint32_t)n);
}

INSTANTIATE_TEST_SUITE_P(Regions, TallyTest,
    ::testing::Values(0u, (uint32_t)DB_PRIVATE),
    [](const ::testing::TestParamInfo<uint32_t> &i) {
	    return std::string(i.param == 0 ? "Shared" : "Private");
    });

struct Vote {
	int eid;
	uint32_t priority;
	DB_LSN lsn;
	uint32_t tiebreaker;
	bool electable;
};

// Tally and weigh the votes in order, as the VOTE1 handler does; the
// winner's id.
int
winner_of(RegionEnv &r, const std::vector<Vote> &votes)
{
	r.el.sites_heard = 0;
	r.el.winner = DB_EID_INVALID;
	for (const Vote &v : votes) {
		EXPECT_EQ(r.add(v.eid, 1), 0);
		__rep_weigh_vote(r.env(), &r.el, v.eid, &v.lsn, v.priority, 3,
		    v.tiebreaker, v.electable ? (uint32_t)REPCTL_ELECTABLE : 0);
	}
	return r.el.winner;
}

TEST(WeighVote, WinnerInEveryOrderOfArrival)
{
	RegionEnv r(DB_PRIVATE);
	r.el.nsites = 8;
	struct Case {
		const char *what;
		std::vector<Vote> votes;
		int winner;
	} cases[] = {
		{ "a priority beats a priority-0 electable site's later LSN",
		  { { 1, 0, { 5, 100 }, 9, true },
		    { 2, 10, { 4, 0 }, 1, true } }, 2 },
		{ "within one class the later LSN beats the higher priority",
		  { { 1, 100, { 5, 0 }, 9, true },
		    { 2, 1, { 6, 0 }, 1, true } }, 2 },
		{ "equal LSNs: the higher priority",
		  { { 1, 10, { 5, 100 }, 7, true },
		    { 2, 20, { 5, 100 }, 3, true } }, 2 },
		{ "equal LSNs and priorities: the larger tiebreaker",
		  { { 1, 20, { 5, 100 }, 7, true },
		    { 2, 20, { 5, 100 }, 3, true },
		    { 3, 20, { 5, 100 }, 5, true } }, 1 },
		{ "priority-0 electable sites: the later LSN",
		  { { 1, 0, { 2, 0 }, 1, true },
		    { 2, 0, { 3, 0 }, 1, true } }, 2 },
		{ "a site neither prioritised nor electable never wins",
		  { { 1, 0, { 9, 0 }, 99, false },
		    { 2, 0, { 1, 0 }, 1, true } }, 2 },
		{ "no electable site",
		  { { 1, 0, { 9, 0 }, 1, false },
		    { 2, 0, { 8, 0 }, 2, false } }, DB_EID_INVALID },
		{ "priorities compare unsigned",
		  { { 1, 0x80000000u, { 5, 0 }, 1, true },
		    { 2, 7, { 5, 0 }, 2, true } }, 1 },
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<Vote> v = c.votes;
		std::sort(v.begin(), v.end(),
		    [](const Vote &a, const Vote &b) { return a.eid < b.eid; });
		do {
			EXPECT_EQ(winner_of(r, v), c.winner);
		} while (std::next_permutation(v.begin(), v.end(),
		    [](const Vote &a, const Vote &b) { return a.eid < b.eid; }));
	}
	// The winner's details are the winning vote's.
	winner_of(r, { { 4, 30, { 7, 28 }, 11, true } });
	EXPECT_EQ(r.el.winner_priority, 30u);
	EXPECT_EQ(r.el.winner_tiebreaker, 11u);
	EXPECT_EQ(r.el.winner_lsn.file, 7u);
	EXPECT_EQ(r.el.winner_lsn.offset, 28u);
	EXPECT_EQ(r.el.winner_gen, 3u);
}

} // namespace
