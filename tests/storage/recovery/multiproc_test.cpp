// Writers of several processes and threads in one environment, killed
// now and then: no writer aborts, and every commit that returned 0 is
// found after recovery.  Bounded in kills and time; the longer run is
// bench/storage/txn's BM_MultiProcessKills.
#include "../support/multiproc_writers.h"
#include "../support/storage_support.h"

#include <gtest/gtest.h>

namespace {

TEST(MultiProcess, KilledWritersLoseNoCommit)
{
	for (unsigned seed : { 1u, 2u }) {
		SCOPED_TRACE(seed);
		kvtest::TempDir home;
		mpwriters::Config cfg;
		cfg.seed = seed;
		mpwriters::Result r = mpwriters::run(home.path(), cfg);
		EXPECT_EQ(r.aborts, 0) << r.failures;
		EXPECT_EQ(r.lost, 0u) << r.failures;
		EXPECT_GT(r.commits, 0u);
		// Every kill round ended in a kill or a recovery; the last
		// writers may ask for one more before they stop.
		EXPECT_GE(r.kills + r.recoveries, cfg.kills);
	}
}

} // namespace
