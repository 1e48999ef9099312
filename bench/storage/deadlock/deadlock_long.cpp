// The long run of the deadlocking load (tests/storage/support/
// deadlock_load.h): rounds of several threads writing a hash and a recno
// database of one environment, the detector run at every conflict, with
// kill copies taken while transactions are open.  One line per round and
// a total: commits, deadlocks, writes that returned 0 with their
// transaction marked, writes failed with anything but a deadlock, and
// committed entries missing after recovery of a kill copy or of its logs
// alone.  A failing round prints its seed and what failed.
//
//	bench_storage_deadlock [--rounds=N] [--seed=BASE] [--seconds=S]
//	    [--threads=N] [--snapshots=N] [--mixed] [--quiet]
//
// --mixed adds writes that commit alone, writes in child transactions,
// hash cursor puts and reads that lock what the others write.
//
// Not a Google Benchmark: a plain program that the benchmark build
// compiles.
#include "deadlock_load.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char *
arg_value(int argc, char **argv, const char *name)
{
	size_t n = strlen(name);
	for (int i = 1; i < argc; ++i)
		if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
			return argv[i] + n + 1;
	return nullptr;
}

long
arg_long(int argc, char **argv, const char *name, long dflt)
{
	const char *v = arg_value(argc, argv, name);
	return v == nullptr ? dflt : strtol(v, nullptr, 10);
}

} // namespace

int
main(int argc, char **argv)
{
	long rounds = arg_long(argc, argv, "--rounds", 20);
	long seed = arg_long(argc, argv, "--seed", 1);
	const char *secs = arg_value(argc, argv, "--seconds");
	bool quiet = false, mixed = false;
	for (int i = 1; i < argc; ++i) {
		if (strcmp(argv[i], "--quiet") == 0)
			quiet = true;
		if (strcmp(argv[i], "--mixed") == 0)
			mixed = true;
	}

	kvload::LoadFigures total;
	long failed = 0;
	for (long i = 0; i < rounds; ++i) {
		kvload::LoadConfig cfg;
		cfg.seed = (uint32_t)(seed + i);
		cfg.seconds = secs != nullptr ? atof(secs) : 5.0;
		cfg.threads = (int)arg_long(argc, argv, "--threads", 4);
		cfg.snapshots = (int)arg_long(argc, argv, "--snapshots", 4);
		cfg.mixed = mixed;
		kvload::LoadFigures f = kvload::run_load(cfg);
		total.commits += f.commits;
		total.aborts += f.aborts;
		total.deadlocks += f.deadlocks;
		total.writes += f.writes;
		total.snapshots += f.snapshots;
		total.marked_after_ok += f.marked_after_ok;
		total.bad_errors += f.bad_errors;
		total.lost += f.lost;
		total.unexpected += f.unexpected;
		total.log_only_lost += f.log_only_lost;
		total.log_only_unexpected += f.log_only_unexpected;
		total.recovery_failures += f.recovery_failures;
		total.verify_failures += f.verify_failures;
		total.final_wrong += f.final_wrong;
		if (!f.clean())
			++failed;
		if (!quiet || !f.clean())
			printf("seed %u: %llu commits, %llu aborts, %llu "
			    "deadlocks, %llu kill copies%s\n", cfg.seed,
			    (unsigned long long)f.commits,
			    (unsigned long long)f.aborts,
			    (unsigned long long)f.deadlocks,
			    (unsigned long long)f.snapshots,
			    f.clean() ? "" : ": FAILED");
		for (auto &x : f.faults)
			printf("  %s\n", x.c_str());
		fflush(stdout);
	}
	printf("rounds %ld, failed %ld: commits %llu, aborts %llu, "
	    "writes %llu, deadlocks %llu, kill copies %llu, "
	    "returned 0 marked %llu, other errors %llu, lost %llu "
	    "(logs alone %llu), never committed visible %llu (%llu), "
	    "failed recoveries %llu, verify failures %llu, wrong at end "
	    "%llu\n", rounds, failed,
	    (unsigned long long)total.commits,
	    (unsigned long long)total.aborts,
	    (unsigned long long)total.writes,
	    (unsigned long long)total.deadlocks,
	    (unsigned long long)total.snapshots,
	    (unsigned long long)total.marked_after_ok,
	    (unsigned long long)total.bad_errors,
	    (unsigned long long)total.lost,
	    (unsigned long long)total.log_only_lost,
	    (unsigned long long)total.unexpected,
	    (unsigned long long)total.log_only_unexpected,
	    (unsigned long long)total.recovery_failures,
	    (unsigned long long)total.verify_failures,
	    (unsigned long long)total.final_wrong);
	return failed == 0 ? 0 : 1;
}
