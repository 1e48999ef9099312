// Writers that deadlock on one another for real, the detector choosing
// the victims: four threads writing a hash and a recno database in one
// environment (recno appends among the writes), 512-byte pages, commits
// written but not synced.  No write that returned 0 leaves its
// transaction marked, no write fails with anything but a deadlock, and
// every commit is in the log: recovery of what a kill leaves, and of the
// logs alone, gives exactly what was committed.  A few seeded rounds of a
// second or two; bench_storage_deadlock runs the same load for longer.
#include "../support/deadlock_load.h"

#include <gtest/gtest.h>

namespace {

std::string
describe(const kvload::LoadFigures &f)
{
	std::string s = std::to_string(f.commits) + " commits, " +
	    std::to_string(f.deadlocks) + " deadlocks, " +
	    std::to_string(f.snapshots) + " kill copies";
	for (auto &x : f.faults)
		s += "\n  " + x;
	return s;
}

TEST(DeadlockLoad, HashAndRecnoWritersLeaveNoMarkAndLoseNoCommit)
{
	struct Case {
		const char *what;
		bool mixed;
	} cases[] = {
		{ "transactions of a few writes", false },
		{ "also writes alone, child transactions, cursors, reads",
		    true },
	};
	for (const Case &c : cases) {
		uint64_t deadlocks = 0;
		for (uint32_t seed = 1; seed <= 2; ++seed) {
			SCOPED_TRACE(::testing::Message() << c.what <<
			    ", seed " << seed);
			kvload::LoadConfig cfg;
			cfg.seed = seed;
			cfg.seconds = 1.0;
			cfg.snapshots = 2;
			cfg.mixed = c.mixed;
			kvload::LoadFigures f = kvload::run_load(cfg);
			EXPECT_TRUE(f.clean()) << describe(f);
			EXPECT_GT(f.commits, 0u) << describe(f);
			EXPECT_EQ(f.snapshots, 2u);
			deadlocks += f.deadlocks;
		}
		// A load of conflicts: the detector had victims to pick.
		EXPECT_GT(deadlocks, 0u) << c.what;
	}
}

} // namespace
