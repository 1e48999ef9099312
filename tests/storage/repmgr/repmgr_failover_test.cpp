// Failover of a three-site group whose sites are processes of this
// machine on loopback: the sites elect one master; the master, killed
// with SIGKILL again and again, is replaced by one new master of a higher
// generation that holds every commit acknowledged under QUORUM before the
// kill; the killed site rejoins and catches up; and no sampled status
// ever shows two masters in one generation.
#include "support/repmgr_group.h"

#include "../support/storage_support.h"

#include <set>
#include <string>

namespace {

using kvgroup::Group;

// Rounds of kill, election and rejoin; bounded so the test stays short.
const int kRounds = 3;

// Each site's last sampled state, for failure messages.
std::string
states(Group &g)
{
	std::string s;
	for (int i = 0; i < g.size(); ++i)
		s += "site " + std::to_string(i) + (g.site(i).alive ?
		    " role " + std::to_string(g.site(i).role) + " gen " +
		    std::to_string(g.site(i).gen) : " dead") + "; ";
	return (s);
}

// The keys of acked that keys lacks, at most a few, for the message.
std::string
missing(const std::set<std::string> &acked, const std::set<std::string> &keys,
    size_t *countp)
{
	std::string s;
	*countp = 0;
	for (const auto &k : acked)
		if (keys.count(k) == 0) {
			if (++*countp <= 5)
				s += k + " ";
		}
	return (s);
}

TEST(RepmgrFailover, KilledMastersAreReplacedAndNothingAcknowledgedIsLost)
{
	kvtest::TempDir root;
	Group g(root.path(), 3);
	g.start_all();

	ASSERT_TRUE(g.wait([&] { return g.master() >= 0; }, 15000))
	    << "no master elected: " << states(g);
	int m = g.master();
	uint32_t gen = g.site(m).gen;

	for (int round = 0; round < kRounds; ++round) {
		SCOPED_TRACE("round " + std::to_string(round));
		// Commits under QUORUM for a while.
		g.say(m, "W 1");
		size_t before = g.acked.size();
		ASSERT_TRUE(g.wait([&] {
			return g.acked.size() >= before + 40;
		}, 10000)) << "the master acknowledged " <<
		    g.acked.size() - before << " commits";

		// Kill it mid-write; what it reported before it died counts.
		g.kill_site(m, SIGKILL);
		int old = m;
		ASSERT_TRUE(g.wait([&] {
			int n = g.master();
			return n >= 0 && g.site(n).gen > gen;
		}, 15000)) << "no new master after the kill: " << states(g);
		m = g.master();
		ASSERT_NE(m, old);
		EXPECT_GT(g.site(m).gen, gen);
		gen = g.site(m).gen;

		// Every acknowledged commit is on the new master.
		std::set<std::string> keys;
		ASSERT_TRUE(g.dump(m, &keys, root.file("dump")));
		size_t lost = 0;
		std::string which = missing(g.acked, keys, &lost);
		EXPECT_EQ(lost, 0u) << "lost: " << which << "of " <<
		    g.acked.size() << " acknowledged; " << states(g);

		// The old master rejoins as a client and catches up with the
		// new master's commits.
		g.start(old);
		g.say(m, "W 1");
		size_t mark = g.acked.size();
		ASSERT_TRUE(g.wait([&] {
			return g.acked.size() >= mark + 20;
		}, 10000));
		g.say(m, "W 0");
		// A dump refused while the site still synchronises waits out
		// the lockout's pause first, so the catch-up has time for a few.
		std::set<std::string> mine;
		bool caught_up = g.wait([&] {
			if (!g.dump(old, &mine, root.file("dump_old")))
				return false;
			size_t n;
			(void)missing(g.acked, mine, &n);
			return n == 0;
		}, 30000);
		EXPECT_TRUE(caught_up) << "the old master lacks " <<
		    missing(g.acked, mine, &lost);
		EXPECT_EQ(g.site(old).role, 1u);
		EXPECT_EQ(g.master(), m);
	}

	EXPECT_TRUE(g.violations.empty()) << g.violations.front();
	EXPECT_GT(g.samples, 100u);
	EXPECT_GE(g.master_of_gen.size(), (size_t)kRounds + 1);
	for (int i = 0; i < g.size(); ++i)
		g.kill_site(i, 0);
}

}  // namespace
