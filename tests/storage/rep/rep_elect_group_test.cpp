// Elections among 3 and 5 sites joined by an in-memory transport: the
// site of the highest priority wins when the logs are equal, the later
// log beats a higher priority, equal sites agree on one winner by the
// tiebreaker, a site that is down is not waited for beyond the timeout,
// too few sites give DB_REP_UNAVAIL, and the vote handlers answer old,
// new, repeated and malformed votes as they must.
//
// Each site is an environment of its own in its own directory; each has
// a delivery thread that hands it the messages other sites sent, one at
// a time, and the election itself runs in a thread per site.  The
// delivery passes vote messages to the vote handlers and turns a
// new-master announcement into the end of the local election.
#include "rep_elect_harness.h"

namespace {

using namespace kvelect;

// Run an election on every site that is up, in parallel; their results.
std::vector<int>
elect_all(Group &g, uint32_t nsites = 0, uint32_t nvotes = 0)
{
	std::vector<int> results(g.sites.size(), 0);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < g.sites.size(); ++i) {
		if (!g.sites[i]->up)
			continue;
		threads.emplace_back([&, i] {
			Site *s = g.sites[i].get();
			if (!g.real) {
				results[i] = __rep_elect_run(s->env(), nsites,
				    nvotes, 0);
				return;
			}
			// The application's part: elect, and when this site
			// won, become master.
			results[i] = s->dbenv->rep_elect(s->dbenv, nsites,
			    nvotes, 0);
			if (results[i] == 0 && s->elected_events > 0)
				results[i] = s->dbenv->rep_start(s->dbenv,
				    nullptr, DB_REP_MASTER);
		});
	}
	for (auto &t : threads)
		t.join();
	return results;
}

// Wait (bounded) until every site that is up knows master m.
bool
all_know_master(Group &g, int m)
{
	for (int i = 0; i < 200; ++i) {
		bool all = true;
		for (auto &s : g.sites)
			if (s->up && s->rep()->master_id != m)
				all = false;
		if (all)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

// Append a few records to a site's log, so that its end of log is later:
// checkpoints, which a client can apply like any other record.
void
grow_log(Site *s, int records)
{
	for (int i = 0; i < records; ++i)
		ASSERT_EQ(s->dbenv->txn_checkpoint(s->dbenv, 0, 0, DB_FORCE), 0);
}

int
the_master(Group &g)
{
	int master = DB_EID_INVALID, n = 0;
	for (auto &s : g.sites)
		if (s->up && (s->rep()->flags & REP_F_MASTER) != 0) {
			master = s->eid;
			++n;
		}
	return n == 1 ? master : -100 - n;
}

struct GroupCase {
	const char *what;
	std::vector<uint32_t> priorities;
	std::vector<int> down;		// eids that take no part
	std::vector<std::pair<int, int>> longer_logs;	// eid, records
	int winner;			// 0: any one site
};

void
PrintTo(const GroupCase &c, std::ostream *os)
{
	*os << c.what;
}

class ElectionGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ElectionGroup, OneWinnerByTheVoteRules)
{
	const GroupCase &c = GetParam();
	auto g = make_group(c.priorities);
	for (auto &l : c.longer_logs)
		grow_log(g->sites[l.first - 1].get(), l.second);
	for (int d : c.down)
		g->sites[d - 1]->up = false;

	std::vector<int> results = elect_all(*g);
	int master = the_master(*g);
	ASSERT_GT(master, 0) << "no single master";
	if (c.winner != 0) {
		EXPECT_EQ(master, c.winner);
	}
	EXPECT_TRUE(all_know_master(*g, master));
	for (auto &s : g->sites) {
		if (!s->up)
			continue;
		EXPECT_EQ(results[s->eid - 1], 0) << "site " << s->eid;
		EXPECT_EQ(s->elected_events, s->eid == master ? 1 : 0);
		EXPECT_FALSE(s->rep()->flags &
		    (REP_F_EPHASE1 | REP_F_EPHASE2 | REP_F_INREPELECT |
		    REP_F_READY_APPLY)) << "site " << s->eid;
	}
	// Votes reaching the winner once it is master count as wins too.
	for (auto &s : g->sites) {
		if (s->up && s->eid != master) {
			EXPECT_EQ(s->rep()->stat.elections_won, 0u);
		}
	}
	EXPECT_GE(g->sites[master - 1]->rep()->stat.elections_won, 1u);
}

// The same elections through rep_start, rep_process_message and
// rep_elect, the winner becoming master with rep_start.
TEST_P(ElectionGroup, OverTheLibraryEntries)
{
	const GroupCase &c = GetParam();
	auto g = make_group(c.priorities, false, true);
	for (auto &l : c.longer_logs)
		grow_log(g->sites[l.first - 1].get(), l.second);
	for (int d : c.down)
		g->sites[d - 1]->up = false;

	std::vector<int> results = elect_all(*g);
	int master = the_master(*g);
	ASSERT_GT(master, 0) << "no single master";
	if (c.winner != 0) {
		EXPECT_EQ(master, c.winner);
	}
	EXPECT_TRUE(all_know_master(*g, master));
	for (auto &s : g->sites) {
		if (!s->up)
			continue;
		EXPECT_EQ(results[s->eid - 1], 0) << "site " << s->eid;
		EXPECT_EQ(s->elected_events, s->eid == master ? 1 : 0);
		EXPECT_EQ(s->refused, 0) << "site " << s->eid << ": "
					  << (s->refusals.empty() ? "" :
					      s->refusals.front());
	}
}

INSTANTIATE_TEST_SUITE_P(Groups, ElectionGroup, ::testing::Values(
    GroupCase{ "three sites, equal logs: highest priority",
	{ 10, 100, 50 }, {}, {}, 2 },
    GroupCase{ "three sites, equal logs and priorities: tiebreaker",
	{ 40, 40, 40 }, {}, {}, 0 },
    GroupCase{ "three sites: the later log beats a higher priority",
	{ 100, 10, 50 }, {}, { { 2, 3 } }, 2 },
    GroupCase{ "three sites: priority 0 never wins",
	{ 0, 20, 0 }, {}, { { 1, 5 }, { 3, 5 } }, 2 },
    GroupCase{ "five sites, equal logs: highest priority",
	{ 30, 10, 90, 70, 50 }, {}, {}, 3 },
    GroupCase{ "five sites, the best one down",
	{ 30, 10, 90, 70, 50 }, { 3 }, {}, 4 },
    GroupCase{ "five sites, two down: still a majority",
	{ 30, 10, 90, 70, 50 }, { 3, 4 }, {}, 5 }),
    [](const ::testing::TestParamInfo<GroupCase> &i) {
	    return "Case" + std::to_string(i.index);
    });

TEST(ElectionGroupUnavail, TooFewSitesUp)
{
	auto g = make_group({ 30, 10, 90, 70, 50 });
	for (int d : { 1, 3, 4 })
		g->sites[d - 1]->up = false;
	std::vector<int> results = elect_all(*g);
	for (auto &s : g->sites) {
		if (!s->up)
			continue;
		EXPECT_EQ(results[s->eid - 1], DB_REP_UNAVAIL);
		EXPECT_EQ(s->rep()->master_id, DB_EID_INVALID);
		bool said = false;
		for (auto &e : s->errors)
			said |= e.find("Not enough votes to elect: recvd 2 of 3 "
			    "from 5 sites") != std::string::npos;
		EXPECT_TRUE(said) << "site " << s->eid;
		EXPECT_FALSE(s->rep()->flags &
		    (REP_F_EPHASE1 | REP_F_EPHASE2 | REP_F_INREPELECT));
	}
	EXPECT_EQ(the_master(*g), -100);
}

// With leases, sites that never granted wait one lease timeout before
// they vote (a master they do not know of might still hold grants), and
// then elect by the same rules.
TEST(ElectionGroupLeases, WaitOneLeaseTimeoutThenElect)
{
	auto g = make_group({ 10, 100, 50 }, true);
	auto t0 = std::chrono::steady_clock::now();
	std::vector<int> results = elect_all(*g);
	double secs = std::chrono::duration<double>(
	    std::chrono::steady_clock::now() - t0).count();
	EXPECT_EQ(the_master(*g), 2);
	EXPECT_TRUE(all_know_master(*g, 2));
	EXPECT_GE(secs, kLeaseTimeout / 1e6);
	for (auto &s : g->sites) {
		EXPECT_EQ(results[s->eid - 1], 0) << "site " << s->eid;
		EXPECT_TRUE(s->rep()->flags & REP_F_LEASE_EXPIRED);
		EXPECT_FALSE(s->rep()->flags & REP_F_EPHASE0);
		// Each site broadcast a master request before waiting.
		EXPECT_EQ(s->sent_of(REP_MASTER_REQ), 1);
	}
}

TEST(ElectionArguments, VotesAgainstSites)
{
	auto g = make_group({ 10 });
	Site *s = g->sites[0].get();
	EXPECT_EQ(__rep_elect_run(s->env(), 3, 4, 0), EINVAL);
	ASSERT_FALSE(s->errors.empty());
	EXPECT_EQ(s->errors.back(),
	    "DB_ENV->rep_elect: nvotes (4) is larger than nsites (3)");
	// A lone site holding a majority of one elects itself at once.
	EXPECT_EQ(__rep_elect_run(s->env(), 1, 1, 0), 0);
	EXPECT_EQ(s->elected_events, 1);
	EXPECT_TRUE(s->rep()->flags & REP_F_MASTER);
	// A master asked to elect announces itself and counts a win.
	EXPECT_EQ(__rep_elect_run(s->env(), 0, 0, 0), 0);
	EXPECT_EQ(s->rep()->stat.elections, 2u);
	EXPECT_EQ(s->rep()->stat.elections_won, 2u);
}

TEST(ElectionArguments, SubMajorityWarns)
{
	auto g = make_group({ 10, 10, 10, 10 });
	for (int d : { 2, 3, 4 })
		g->sites[d - 1]->up = false;
	Site *s = g->sites[0].get();
	// Alone, with nvotes 2 of 4 it hears one site: not enough.
	EXPECT_EQ(__rep_elect_run(s->env(), 4, 2, 0), DB_REP_UNAVAIL);
	ASSERT_FALSE(s->errors.empty());
	EXPECT_EQ(s->errors.front(), "DB_ENV->rep_elect:WARNING: nvotes (2) "
	    "is sub-majority with nsites (4)");
}

// The handlers on one site, fed votes directly.
struct OneSite {
	std::unique_ptr<Group> g = make_group({ 50, 10 });
	Site *s = g->sites[0].get();
	Site *peer = g->sites[1].get();
	OneSite() { peer->up = false; }

	int vote(uint32_t type, int eid, uint32_t egen, uint32_t priority,
	    DB_LSN lsn, size_t cut = 0, uint32_t nsites = 3)
	{
		__rep_vote_info_args vi = { egen, nsites, 2, priority, 7 };
		uint8_t buf[__REP_VOTE_INFO_SIZE];
		size_t len;
		EXPECT_EQ(__rep_vote_info_encode(s->env(), &vi, buf,
		    sizeof(buf), &len), 0);
		__rep_control_args c;
		memset(&c, 0, sizeof(c));
		c.rep_version = DB_REPVERSION;
		c.log_version = DB_LOGVERSION;
		c.rectype = type;
		c.lsn = lsn;
		c.ctlflags = REPCTL_ELECTABLE;
		DBT rec;
		memset(&rec, 0, sizeof(rec));
		rec.data = buf;
		rec.size = (uint32_t)(len - cut);
		return type == REP_VOTE1 ?
		    __rep_vote1_receive(s->env(), &c, &rec, eid) :
		    __rep_vote2_receive(s->env(), &c, &rec, eid);
	}
};

TEST(VoteHandlers, GenerationsAndRepeatedVotes)
{
	OneSite o;
	REP *rep = o.s->rep();
	uint32_t egen = rep->egen;
	DB_LSN lsn = { 1, 28 };

	// Outside any election a vote asks the application to hold one.
	EXPECT_EQ(o.vote(REP_VOTE1, 5, egen, 10, lsn), DB_REP_HOLDELECTION);
	EXPECT_TRUE(rep->flags & REP_F_TALLY);
	EXPECT_EQ(rep->elect.sites_heard, 1u);
	EXPECT_EQ(rep->elect.winner, 5);
	// Its repetition is not tallied again.
	EXPECT_EQ(o.vote(REP_VOTE1, 5, egen, 10, lsn), 0);
	EXPECT_EQ(rep->elect.sites_heard, 1u);

	// A vote of a newer generation resets the tally and adopts it.
	EXPECT_EQ(o.vote(REP_VOTE1, 6, egen + 4, 10, lsn),
	    DB_REP_HOLDELECTION);
	EXPECT_EQ(rep->egen, egen + 4);
	EXPECT_TRUE(rep->flags & REP_F_EGENUPDATE);
	EXPECT_EQ(rep->elect.sites_heard, 1u);
	EXPECT_EQ(rep->elect.winner, 6);

	// An older one is answered with the current generation.
	o.peer->up = true;
	{
		std::lock_guard<std::mutex> l(o.peer->mu);
		o.peer->inbox.clear();
	}
	EXPECT_EQ(o.vote(REP_VOTE1, 2, egen, 10, lsn), 0);
	EXPECT_EQ(rep->elect.sites_heard, 1u);

	// Phase-2 votes of the current generation count once per site.
	rep->elect.nvotes = 3;
	EXPECT_EQ(o.vote(REP_VOTE2, 5, egen + 4, 0, lsn), 0);
	EXPECT_EQ(o.vote(REP_VOTE2, 5, egen + 4, 0, lsn), 0);
	EXPECT_EQ(rep->elect.votes, 1u);
	EXPECT_EQ(o.vote(REP_VOTE2, 6, egen + 3, 0, lsn), 0);	// old
	EXPECT_EQ(rep->elect.votes, 1u);
	EXPECT_FALSE(rep->flags & REP_F_MASTERELECT);
}

TEST(VoteHandlers, OldVoteAnsweredWithAlive)
{
	OneSite o;
	o.peer->up = true;
	REP *rep = o.s->rep();
	rep->egen += 3;
	// Stop the peer's delivery so that its inbox can be read.
	o.g->stop = true;
	o.peer->cv.notify_all();
	o.peer->pump.join();
	EXPECT_EQ(o.vote(REP_VOTE1, 2, rep->egen - 1, 10, { 1, 28 }), 0);
	ASSERT_EQ(o.peer->inbox.size(), 1u);
	Msg &m = o.peer->inbox.front();
	__rep_control_args c;
	ASSERT_EQ(__rep_control_decode(o.peer->env(), &c, m.ctl.data(),
	    m.ctl.size(), nullptr), 0);
	EXPECT_EQ(c.rectype, (uint32_t)REP_ALIVE);
	EXPECT_EQ(c.lsn.offset, 28u);
	__rep_egen_args eg;
	ASSERT_EQ(__rep_egen_decode(o.peer->env(), &eg, m.rec.data(),
	    m.rec.size(), nullptr), 0);
	EXPECT_EQ(eg.egen, rep->egen);
}

// A newer generation arriving in phase 1 restarts the election in that
// generation with 80 % of the timeout.
TEST(VoteHandlers, NewerGenerationRestartsTheElection)
{
	OneSite o;
	Site *s = o.s;
	REP *rep = s->rep();
	ASSERT_EQ(s->dbenv->set_verbose(s->dbenv, DB_VERB_REP_ELECT, 1), 0);
	uint32_t egen = rep->egen;
	int result = 0;
	std::thread t([&] { result = __rep_elect_run(s->env(), 3, 2, 0); });
	for (int i = 0; i < 200 && !(rep->flags & REP_F_EPHASE1); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	ASSERT_TRUE(rep->flags & REP_F_EPHASE1);
	// Site 7, of a later generation and a higher priority.
	EXPECT_EQ(o.vote(REP_VOTE1, 7, egen + 5, 100, { 9, 0 }), 0);
	t.join();
	// Site 7 got this site's vote but never answered: no winner.
	EXPECT_EQ(result, DB_REP_UNAVAIL);
	EXPECT_TRUE(s->said("Egen changed while waiting. Now " +
	    std::to_string(egen + 5) + ".  New timeout " +
	    std::to_string(kTimeout * 8 / 10) + ", orig timeout " +
	    std::to_string(kTimeout)));
	EXPECT_TRUE(s->said("Sending vote"));
	EXPECT_EQ(rep->egen, egen + 6);
	EXPECT_FALSE(rep->flags & (REP_F_EPHASE1 | REP_F_EPHASE2 |
	    REP_F_INREPELECT | REP_F_READY_APPLY));
}

// A vote claiming a huge group is tallied; the tallies hold the votes
// heard, not the sites claimed.
TEST(VoteHandlers, ClaimedGroupSizeAllocatesNothing)
{
	OneSite o;
	REP *rep = o.s->rep();
	EXPECT_EQ(o.vote(REP_VOTE1, 5, rep->egen, 10, { 1, 0 }, 0,
	    UINT32_MAX), DB_REP_HOLDELECTION);
	EXPECT_EQ(o.vote(REP_VOTE1, 6, rep->egen, 10, { 1, 0 }, 0,
	    UINT32_MAX), DB_REP_HOLDELECTION);
	EXPECT_EQ(rep->elect.sites_heard, 2u);
	EXPECT_EQ(rep->elect.nsites, UINT32_MAX);
	EXPECT_LE(rep->elect.sites_allocated, 16u);
}

TEST(VoteHandlers, TruncatedVotesAreRefused)
{
	OneSite o;
	REP *rep = o.s->rep();
	uint32_t flags = rep->flags;
	EXPECT_EQ(o.vote(REP_VOTE1, 5, rep->egen, 10, { 1, 0 }, 1), EINVAL);
	EXPECT_EQ(o.vote(REP_VOTE2, 5, rep->egen, 10, { 1, 0 }, 1), EINVAL);
	EXPECT_EQ(o.vote(REP_VOTE1, 5, rep->egen, 10, { 1, 0 },
	    __REP_VOTE_INFO_SIZE), EINVAL);
	EXPECT_EQ(rep->flags, flags);
	EXPECT_EQ(rep->elect.sites_heard, 0u);
}

} // namespace
