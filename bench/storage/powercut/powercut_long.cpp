// The long run of the power-cut simulation (tests/storage/support/
// powercut.h): seeded rounds per access method, durability mode and page
// shape, with one or four writing threads, and a line of figures per
// combination: rounds, commits reported before the cut, reported commits
// lost, failed recoveries, verify failures, wrong data, second recoveries
// that changed the database, and for torn pages the rounds that left
// some, how many pages, the rounds whose recovery or verify reported them
// as damage and the rounds that went on without a word (with checksums
// a failure: the torn page was used).
// Every failing round is printed with its seed, which replays it
// (--seed=<seed> --rounds=1 with the same method, mode, threads and
// shape).  With KV_POWERCUT_KEEP=<dir> set, a failing round also leaves
// in <dir>/seed<seed> its rebuilt home as recovery found it ("rebuilt")
// and every file with all of its writes ("all"), to compare sector by
// sector: thread timing makes a four-thread round replay differently.
//
//	bench_storage_powercut [--rounds=N] [--seed=BASE]
//	    [--method=btree|hash|recno|queue] [--mode=sync|dsync|nosync]
//	    [--threads=N] [--shape=512torn|4k|4kchecksum] [--quiet]
//
// Without a selector every value of it is run.  Not a Google Benchmark:
// a plain program that the benchmark build compiles.
#include "powercut.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Shape {
	const char *name;
	uint32_t pagesize;
	bool checksum, torn;
};

const Shape SHAPES[] = {
	{"512torn", 512, false, true},
	{"4k", 4096, false, false},
	{"4kchecksum", 4096, true, true},
};

struct Figures {
	uint64_t rounds = 0, commits = 0, lost = 0, failed_recoveries = 0,
	    verify_failures = 0, wrong_data = 0, second_changed = 0,
	    other = 0, torn_rounds = 0, torn_pages = 0, torn_detected = 0,
	    torn_undetected = 0;
};

const char *
arg_value(int argc, char **argv, const char *name)
{
	size_t n = strlen(name);
	for (int i = 1; i < argc; ++i)
		if (strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
			return argv[i] + n + 1;
	return nullptr;
}

bool
has_flag(int argc, char **argv, const char *name)
{
	for (int i = 1; i < argc; ++i)
		if (strcmp(argv[i], name) == 0)
			return true;
	return false;
}

} // namespace

int
main(int argc, char **argv)
{
	const char *v;
	int rounds = (v = arg_value(argc, argv, "--rounds")) ? atoi(v) : 100;
	uint64_t base = (v = arg_value(argc, argv, "--seed")) ?
	    strtoull(v, nullptr, 10) : 1;
	const char *method = arg_value(argc, argv, "--method");
	const char *mode = arg_value(argc, argv, "--mode");
	const char *shape = arg_value(argc, argv, "--shape");
	int threads_only = (v = arg_value(argc, argv, "--threads")) ?
	    atoi(v) : 0;
	bool quiet = has_flag(argc, argv, "--quiet");

	const DBTYPE methods[] = {DB_BTREE, DB_HASH, DB_RECNO, DB_QUEUE};
	const int modes[] = {powercut::M_SYNC, powercut::M_DSYNC,
	    powercut::M_WRITE_NOSYNC};
	const char *mode_args[] = {"sync", "dsync", "nosync"};
	int bad = 0;

	printf("%-6s %-12s %-10s %3s %7s %8s %6s %6s %6s %6s %6s %5s "
	    "%6s %7s %8s %6s\n", "method", "mode", "shape", "thr", "rounds",
	    "commits", "lost", "failrc", "verify", "wrong", "second",
	    "other", "tornrd", "tornpg", "detected", "undet");
	for (DBTYPE m : methods) {
		if (method != nullptr &&
		    strcmp(method, powercut::method_name(m)) != 0)
			continue;
		for (int mi = 0; mi < 3; ++mi) {
			if (mode != nullptr && strcmp(mode, mode_args[mi]) != 0)
				continue;
			for (const Shape &s : SHAPES) {
				if (shape != nullptr &&
				    strcmp(shape, s.name) != 0)
					continue;
				for (int threads : {1, 4}) {
					if (threads_only != 0 &&
					    threads != threads_only)
						continue;
					powercut::Config cfg;
					cfg.method = m;
					cfg.mode = modes[mi];
					cfg.threads = threads;
					cfg.txns = threads == 1 ? 40 : 16;
					cfg.pagesize = s.pagesize;
					cfg.checksum = s.checksum;
					cfg.torn = s.torn;
					Figures f;
					for (int i = 0; i < rounds; ++i) {
						powercut::Result r =
						    powercut::run_round(cfg,
						    base + (uint64_t)i);
						++f.rounds;
						f.commits += r.commits;
						f.lost += r.lost;
						if (r.torn != 0) {
							++f.torn_rounds;
							f.torn_pages += r.torn;
							if (r.torn_detected)
								++f.torn_detected;
							else if (r.torn_undetected)
								++f.torn_undetected;
						}
						if (r.failure.empty() ||
						    r.torn_detected)
							continue;
						if (r.failed_recovery)
							++f.failed_recoveries;
						else if (r.verify_failed)
							++f.verify_failures;
						else if (r.wrong_data)
							++f.wrong_data;
						else if (r.second_changed)
							++f.second_changed;
						else if (r.lost == 0 &&
						    !r.torn_undetected)
							++f.other;
						++bad;
						if (!quiet)
							fprintf(stderr,
							    "FAILED %s\n  %s\n%s",
							    powercut::describe(
							    cfg, r).c_str(),
							    r.failure.c_str(),
							    r.errors.c_str());
					}
					printf("%-6s %-12s %-10s %3d %7llu "
					    "%8llu %6llu %6llu %6llu %6llu "
					    "%6llu %5llu %6llu %7llu %8llu "
					    "%6llu\n", powercut::method_name(m),
					    powercut::mode_name(modes[mi]),
					    s.name, threads,
					    (unsigned long long)f.rounds,
					    (unsigned long long)f.commits,
					    (unsigned long long)f.lost,
					    (unsigned long long)
					    f.failed_recoveries,
					    (unsigned long long)
					    f.verify_failures,
					    (unsigned long long)f.wrong_data,
					    (unsigned long long)
					    f.second_changed,
					    (unsigned long long)f.other,
					    (unsigned long long)f.torn_rounds,
					    (unsigned long long)f.torn_pages,
					    (unsigned long long)
					    f.torn_detected,
					    (unsigned long long)f.torn_undetected);
					fflush(stdout);
				}
			}
		}
	}
	return bad == 0 ? 0 : 1;
}
