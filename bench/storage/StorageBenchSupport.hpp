// What the storage benchmarks share: a scratch directory removed with its
// contents, a clock, a run of one function on several threads at once,
// the check of a set-up step, settings from the environment, random keys
// and DBTs over caller memory.
#ifndef BENCH_STORAGE_STORAGEBENCHSUPPORT_HPP
#define BENCH_STORAGE_STORAGEBENCHSUPPORT_HPP

#include "kestrel48d.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace storagebench {

// A new directory "/tmp/<prefix><what>XXXXXX", removed with its contents
// when the object goes.
struct Home {
	std::string path;
	explicit Home(const char *prefix, const char *what = "")
	{
		std::string t = std::string("/tmp/") + prefix + what +
		    "XXXXXX";
		path = mkdtemp(&t[0]);
	}
	~Home()
	{
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
	}
	Home(const Home &) = delete;
	Home &operator=(const Home &) = delete;
};

// Seconds on the steady clock.
inline double
now()
{
	return std::chrono::duration<double>(
	    std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds fn takes on each of n threads at once (fn gets the thread's
// number).
inline double
on_threads(int n, const std::function<void(int)> &fn)
{
	std::vector<std::thread> ts;
	double t0 = now();
	for (int i = 0; i < n; ++i)
		ts.emplace_back(fn, i);
	for (auto &t : ts)
		t.join();
	return now() - t0;
}

// A step the measurement cannot go on without: its failure ends the run.
inline void
check(bool ok, const char *what)
{
	if (!ok) {
		fprintf(stderr, "%s: %s failed\n",
		    program_invocation_short_name, what);
		abort();
	}
}

// The positive number in environment variable name, else def.
inline long
setting(const char *name, long def)
{
	const char *s = getenv(name);
	long n = s == nullptr ? 0 : atol(s);
	return n > 0 ? n : def;
}

// n random keys of klen bytes (a multiple of 8), the same for a seed.
inline std::vector<std::string>
make_keys(size_t n, uint64_t seed, size_t klen)
{
	std::mt19937_64 rng(seed);
	std::vector<std::string> keys(n, std::string(klen, '\0'));
	for (auto &k : keys)
		for (size_t i = 0; i < klen; i += 8) {
			uint64_t r = rng();
			memcpy(&k[i], &r, 8);
		}
	return keys;
}

inline DBT
dbt(const void *p, size_t n)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)p;
	d.size = (uint32_t)n;
	return d;
}

} // namespace storagebench

#endif
