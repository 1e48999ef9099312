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

using kvload::LoadFigures;

// The figures of the total line, summed over the rounds.
const struct {
	const char *name;
	uint64_t LoadFigures::*field;
} FIGURES[] = {
	{"commits", &LoadFigures::commits},
	{"aborts", &LoadFigures::aborts},
	{"writes", &LoadFigures::writes},
	{"deadlocks", &LoadFigures::deadlocks},
	{"kill copies", &LoadFigures::snapshots},
	{"returned 0 marked", &LoadFigures::marked_after_ok},
	{"other errors", &LoadFigures::bad_errors},
	{"lost", &LoadFigures::lost},
	{"lost from the logs alone", &LoadFigures::log_only_lost},
	{"never committed visible", &LoadFigures::unexpected},
	{"never committed visible from the logs alone",
	    &LoadFigures::log_only_unexpected},
	{"failed recoveries", &LoadFigures::recovery_failures},
	{"verify failures", &LoadFigures::verify_failures},
	{"wrong at the end", &LoadFigures::final_wrong},
};

} // namespace

int
main(int argc, char **argv)
{
	long rounds = 20, seed = 1, threads = 4, snapshots = 4;
	double seconds = 5.0;
	bool quiet = false, mixed = false;
	for (int i = 1; i < argc; ++i) {
		const char *a = argv[i];
		if (sscanf(a, "--rounds=%ld", &rounds) == 1 ||
		    sscanf(a, "--seed=%ld", &seed) == 1 ||
		    sscanf(a, "--seconds=%lf", &seconds) == 1 ||
		    sscanf(a, "--threads=%ld", &threads) == 1 ||
		    sscanf(a, "--snapshots=%ld", &snapshots) == 1)
			continue;
		if (strcmp(a, "--quiet") == 0)
			quiet = true;
		else if (strcmp(a, "--mixed") == 0)
			mixed = true;
		else {
			fprintf(stderr, "unknown argument %s\n", a);
			return 2;
		}
	}

	LoadFigures total;
	long failed = 0;
	for (long i = 0; i < rounds; ++i) {
		kvload::LoadConfig cfg;
		cfg.seed = (uint32_t)(seed + i);
		cfg.seconds = seconds;
		cfg.threads = (int)threads;
		cfg.snapshots = (int)snapshots;
		cfg.mixed = mixed;
		LoadFigures f = kvload::run_load(cfg);
		for (auto &x : FIGURES)
			total.*x.field += f.*x.field;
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
	printf("rounds %ld, failed %ld", rounds, failed);
	for (auto &x : FIGURES)
		printf(", %s %llu", x.name,
		    (unsigned long long)(total.*x.field));
	printf("\n");
	return failed == 0 ? 0 : 1;
}
