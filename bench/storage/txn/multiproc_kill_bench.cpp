/*
 * The longer run of the multi-process kill test: writers of several
 * processes and threads in one environment, one killed every so often
 * and replaced, with failure checking and deadlock detection.  Reports
 * commits, deadlocks, kills, the recoveries failure checks asked for,
 * aborts (writers that died on their own: must be 0) and reported
 * commits lost after recovery (must be 0).  MP_KILLS sets the number of
 * kills (default 200).
 */
#include "../../../tests/storage/support/multiproc_writers.h"
#include "../StorageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <stdlib.h>

namespace {

void
BM_MultiProcessKills(benchmark::State &state)
{
	const char *s = getenv("MP_KILLS");
	int kills = s != nullptr && atoi(s) > 0 ? atoi(s) : 200;
	mpwriters::Result total;
	unsigned seed = 1;
	for (auto _ : state) {
		storagebench::Home h("mpkill");
		mpwriters::Config cfg;
		cfg.procs = (int)state.range(0);
		cfg.threads = 4;
		cfg.kills = kills;
		cfg.seed = seed++;
		mpwriters::Result r = mpwriters::run(h.path, cfg);
		total.commits += r.commits;
		total.deadlocks += r.deadlocks;
		total.kills += r.kills;
		total.recoveries += r.recoveries;
		total.aborts += r.aborts;
		total.lost += r.lost;
		if (!r.failures.empty())
			fprintf(stderr, "%s", r.failures.c_str());
	}
	state.counters["commits"] = (double)total.commits;
	state.counters["deadlocks"] = (double)total.deadlocks;
	state.counters["kills"] = total.kills;
	state.counters["recoveries"] = total.recoveries;
	state.counters["aborts"] = total.aborts;
	state.counters["lost"] = (double)total.lost;
}
BENCHMARK(BM_MultiProcessKills)->Arg(4)->Arg(8)->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
