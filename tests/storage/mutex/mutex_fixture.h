/*
 * A mutex region on memory the test maps itself (shared anonymous memory,
 * which survives fork), without the rest of an environment: a DB_ENV and
 * ENV, a primary REGINFO whose REGENV carries the panic flag, and the
 * mutex region laid out by the region allocator and the mutex code's own
 * create path.  Error and message lines are collected for the checks.
 */
#ifndef TEST_STORAGE_MUTEX_FIXTURE_H
#define TEST_STORAGE_MUTEX_FIXTURE_H

#include "kdb_int.h"
#include "mutex/mut_int.h"

#include <string>
#include <vector>

struct MutexRegionConfig {
	uint32_t count = 50;		/* mutex_cnt */
	uint32_t align = 0;		/* 0: the default */
	uint32_t spins = 0;		/* 0: the default */
	uint32_t env_flags = 0;		/* DB_ENV flags (DB_ENV_NOLOCKING...) */
	uint32_t priv_flags = ENV_THREAD;	/* ENV flags */
};

struct TestMutexEnv {
	DB_ENV dbenv;
	ENV env;
	REGINFO primary;
	DB_MUTEX_MANAGER *mgr = nullptr;
	void *map = nullptr;
	size_t maplen = 0;
	std::vector<std::string> errors;	/* error lines, prefix dropped */
	std::vector<std::string> messages;	/* __db_msg lines */

	TestMutexEnv();
	~TestMutexEnv();

	/* Create the mutex region; 0 or the error of the set-up. */
	int open(const MutexRegionConfig &cfg = MutexRegionConfig());
	void close();

	DB_MUTEX *slot(db_mutex_t id) { return MUTEXP_SET(&env, id); }
	DB_MUTEXREGION *region() { return MUTEX_REGION(&env); }
	bool panicked() { return __env_panic_isset(&env) != 0; }
	void clear_panic();
	/* Call after fork in the child: its own process id and no output. */
	void become_child();
};

#endif
