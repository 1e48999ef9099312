/*
 * Builds a mutex region without a full environment. The constructor zeroes the handles and links
 * them; open() applies the settings, maps one block of shared memory, prepares the region's
 * allocator and then lets the mutex code attach. Error and message lines find their way back to
 * the object through app_private. close() can run at any stage and repeatedly, as it resets what
 * it releases.
 */
#include "mutex_fixture.h"
#include "env/env_int.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

static void
collect_error(const DB_ENV *dbenv, const char *, const char *msg)
{
	static_cast<TestMutexEnv *>(dbenv->app_private)->errors.push_back(msg);
}

static void
collect_message(const DB_ENV *dbenv, const char *msg)
{
	static_cast<TestMutexEnv *>(dbenv->app_private)->messages.push_back(msg);
}

TestMutexEnv::TestMutexEnv()
{
	memset(&dbenv, 0, sizeof(dbenv));
	memset(&env, 0, sizeof(env));
	memset(&primary, 0, sizeof(primary));
	dbenv.env = &env;
	dbenv.app_private = this;
	dbenv.errcall = collect_error;
	dbenv.msgcall = collect_message;
	env.dbenv = &dbenv;
	env.pid_cache = (int)getpid();
}

TestMutexEnv::~TestMutexEnv()
{
	close();
}

int
TestMutexEnv::open(const MutexRegionConfig &cfg)
{
	REGINFO *infop;
	size_t regionlen;
	int ret;

	dbenv.mutex_cnt = cfg.count;
	dbenv.mutex_align = cfg.align;
	dbenv.mutex_tas_spins = cfg.spins;
	dbenv.flags = cfg.env_flags;
	env.flags = cfg.priv_flags;
	// Must come after the settings are copied: it fills in those left at 0, and the size computed
	// next depends on them.
	__mutex_region_defaults(&env, 0);

	/* One page for the REGENV, then the mutex region. */
	regionlen = __mutex_region_bytes(&env);
	// Rounded up to whole pages: a regionlen of 5000 gives 4096 + 8192 = 12288.
	maplen = 4096 + ((regionlen + 4095) & ~(size_t)4095);
	map = mmap(nullptr, maplen, PROT_READ | PROT_WRITE,
	    MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (map == MAP_FAILED) {
		map = nullptr;
		return (errno);
	}
	primary.env = &env;
	primary.type = REGION_TYPE_ENV;
	primary.primary = map;
	env.reginfo = &primary;

	mgr = static_cast<DB_MUTEX_MANAGER *>(calloc(1, sizeof(*mgr)));
	infop = &mgr->reginfo;
	infop->env = &env;
	infop->type = REGION_TYPE_MUTEX;
	infop->addr = static_cast<uint8_t *>(map) + 4096;
	infop->flags = REGION_CREATE | REGION_CREATE_OK;
	/* What the region's allocator may hand out: its mapping. */
	infop->mapped.size = regionlen;
	__env_region_alloc_init(infop, regionlen);
	if ((ret = __mutex_region_attach(&env, mgr)) != 0) {
		free(mgr);
		mgr = nullptr;
	}
	return (ret);
}

void
TestMutexEnv::close()
{
	// A queue is still here if requests were made and no open took them over.
	if (env.mutex_iq != nullptr) {
		__os_free(&env, env.mutex_iq);
		env.mutex_iq = nullptr;
	}
	env.mutex_handle = nullptr;
	free(mgr);
	mgr = nullptr;
	if (map != nullptr)
		munmap(map, maplen);
	map = nullptr;
	env.reginfo = nullptr;
}

void
TestMutexEnv::clear_panic()
{
	static_cast<REGENV *>(primary.primary)->panic = 0;
}

void
TestMutexEnv::become_child()
{
	env.pid_cache = (int)getpid();
	dbenv.errcall = nullptr;
	dbenv.msgcall = nullptr;
}
