/*
 * mutex/mut_region.cpp --
 *	The mutex region: sizing, creation and layout, joining, the self-test
 *	run at open, teardown, and the release of dead processes' mutexes by
 *	the failure check.
 *
 *	Layout of the region (all in the region allocator's chunks):
 *	  first allocation	DB_MUTEXREGION (so every joining process finds
 *				it at the same offset)
 *	  second allocation	(count + 1) slots of mutex_size bytes plus
 *				alignment slack; slot 0 is never used
 *
 *	Lifecycle (per process):
 *	  closed (mutex_handle NULL; requests are queued)
 *	    --__mutex_region_open-->   open (mutex_handle set)
 *	    --__mutex_env_teardown-->  closed
 *
 *	Environment open calls __mutex_region_open right after the primary
 *	region exists; environment close calls __mutex_env_teardown; the
 *	failure check calls __mutex_failchk_release last.
 */
#include "kdb_int.h"
#include "mutex/mut_int.h"

/* Fixed part of the region: its header structures and allocator slack. */
#define	MUTEX_REGION_FIXED	1128

/*
 * Default alignment and spins per processor.  The default alignment is a
 * cache line, so that no two mutexes share one: with packed 52-byte slots,
 * threads taking unrelated mutexes (the lock table's, the buffers') pull
 * each other's lines away at every take.  The region records the
 * alignment it was built with, and processes that join use that one.
 */
#define	MUTEX_ALIGN_DEFAULT	64
#define	MUTEX_SPINS_PER_CPU	50

static void __mutex_private_array_free(ENV *, REGINFO *);
static int __mutex_region_join_check(ENV *, REGINFO *);
static int __mutex_region_create(ENV *, DB_MUTEX_MANAGER *);
static int __mutex_self_test(ENV *);

/*
 * __mutex_slot_size --
 *	Bytes per slot: the slot's fields rounded up to the alignment.
 */
uint32_t
__mutex_slot_size(uint32_t align)
{
	return ((align + MUTEX_FIELDS_SIZE - 1) & ~(align - 1));
}

/*
 * __mutex_region_bytes --
 *	Bytes the region needs for the configured count.  The alignment slack
 *	of the array is part of the array's allocation, so it is counted
 *	here; without it, a large alignment would not fit the region.
 */
size_t
__mutex_region_bytes(ENV *env)
{
	DB_ENV *dbenv;
	size_t array;

	dbenv = env->dbenv;
	array = ((size_t)dbenv->mutex_cnt + 1) *
	    __mutex_slot_size(dbenv->mutex_align) + dbenv->mutex_align;
	return (MUTEX_REGION_FIXED + __env_region_alloc_size(array));
}

/*
 * Apply the defaults of the settings that the application left unset.
 * needed is what the subsystems above will allocate, as the environment
 * counted it: the mutex module never asks them itself.
 */
void
__mutex_region_defaults(ENV *env, uint32_t needed)
{
	DB_ENV *dbenv;
	uint32_t cpus;

	dbenv = env->dbenv;
	if (dbenv->mutex_align == 0)
		dbenv->mutex_align = MUTEX_ALIGN_DEFAULT;
	if (dbenv->mutex_tas_spins == 0) {
		cpus = __os_cpu_count(env);
		(void)__mutex_set_tas_spins(dbenv,
		    cpus <= 1 ? 1 : cpus * MUTEX_SPINS_PER_CPU);
	}
	if (dbenv->mutex_cnt == 0)
		dbenv->mutex_cnt = needed + dbenv->mutex_inc + 100;
}

/*
 * __mutex_region_open --
 *	Open the mutex region, creating it when allowed and it does not exist,
 *	and turn the queued requests into mutexes.
 */
int
__mutex_region_open(ENV *env, int create_ok, uint32_t needed)
{
	DB_MUTEX_MANAGER *mtxmgr;
	REGINFO *infop;
	int joined, ret;

	mtxmgr = NULL;
	joined = 0;

	__mutex_region_defaults(env, needed);

	if ((ret = __os_calloc(env, 1, sizeof(DB_MUTEX_MANAGER), &mtxmgr)) != 0)
		goto err;
	infop = &mtxmgr->reginfo;
	infop->env = env;
	infop->type = REGION_TYPE_MUTEX;
	infop->id = 0;
	infop->flags = REGION_JOIN_OK;
	if (create_ok)
		F_SET(infop, REGION_CREATE_OK);

	if ((ret = __env_region_join(env, infop,
	    __mutex_region_bytes(env))) != 0)
		goto err;
	joined = 1;

	if ((ret = __mutex_region_attach(env, mtxmgr)) != 0)
		goto err;
	return (0);

err:	env->mutex_handle = NULL;
	if (mtxmgr != NULL) {
		if (joined) {
			__mutex_private_array_free(env, &mtxmgr->reginfo);
			(void)__env_region_release(env, &mtxmgr->reginfo, 0);
		}
		__os_free(env, mtxmgr);
	}
	return (ret);
}

/*
 * __mutex_region_attach --
 *	Given the mapped region in mtxmgr->reginfo: lay it out when this
 *	process created it, find its structures, make it the environment's,
 *	allocate the queued requests and run the self-test.  On failure the
 *	environment is left without a mutex handle; the caller detaches.
 */
int
__mutex_region_attach(ENV *env, DB_MUTEX_MANAGER *mtxmgr)
{
	DB_MUTEX_IQ *iq;
	DB_MUTEXREGION *mtxregion;
	REGINFO *infop;
	db_mutex_t id;
	uint32_t i;
	int ret;

	infop = &mtxmgr->reginfo;
	if (F_ISSET(infop, REGION_CREATE)) {
		if ((ret = __mutex_region_create(env, mtxmgr)) != 0)
			goto err;
	} else {
		/* The creator's first allocation: see the layout above. */
		infop->primary = (uint8_t *)infop->addr +
		    sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK);
		if ((ret = __mutex_region_join_check(env, infop)) != 0)
			goto err;
	}
	mtxregion = (DB_MUTEXREGION *)infop->primary;
	mtxmgr->mutex_array = (uint8_t *)R_ADDR(infop, mtxregion->array_off);
	mtxmgr->mutex_size = mtxregion->mutex_size;
	env->mutex_handle = mtxmgr;

	/* Honour the ids promised before the region existed. */
	if (env->mutex_iq_next != 0) {
		DB_ASSERT(env, F_ISSET(infop, REGION_CREATE));
		iq = (DB_MUTEX_IQ *)env->mutex_iq;
		for (i = 0; i < env->mutex_iq_next; ++i) {
			if ((ret = __mutex_alloc_internal(env, 0,
			    (int)iq[i].kind, iq[i].flags, &id)) != 0)
				goto err;
			DB_ASSERT(env, id == i + 1);
		}
	}
	if (env->mutex_iq != NULL) {
		__os_free(env, env->mutex_iq);
		env->mutex_iq = NULL;
		env->mutex_iq_next = env->mutex_iq_max = 0;
	}

	if ((ret = __mutex_self_test(env)) != 0)
		goto err;
	return (0);

err:	env->mutex_handle = NULL;
	return (ret);
}

/*
 * __mutex_region_join_check --
 *	Check what a joining process reads from a region another process
 *	laid out before it is used: the structure itself, a slot size that
 *	follows from the alignment, the array with its count of slots and the
 *	ids of the region mutex and the free list's head.
 */
static int
__mutex_region_join_check(ENV *env, REGINFO *infop)
{
	DB_MUTEXREGION *mtxregion;
	uint32_t align;
	int ret;

	if (F_ISSET(env, ENV_PRIVATE))
		return (0);
	{
		REGION_SPAN head[] = { { R_OFFSET(infop, infop->primary),
		    sizeof(DB_MUTEXREGION), "mutex region header" } };

		if ((ret = __env_region_spans_check(env, infop, head, 1)) != 0)
			return (ret);
	}
	mtxregion = (DB_MUTEXREGION *)infop->primary;
	align = mtxregion->stat.stat_align;
	if (align == 0 || (align & (align - 1)) != 0 ||
	    mtxregion->mutex_size != __mutex_slot_size(align)) {
		__db_errx(env,
		    "%s: region damaged: mutex alignment %lu, slot size %lu",
		    infop->name, (unsigned long)align,
		    (unsigned long)mtxregion->mutex_size);
		return (EINVAL);
	}
	{
		REGION_SPAN array[] = { { mtxregion->array_off,
		    ((uint64_t)mtxregion->stat.stat_count + 1) *
		    mtxregion->mutex_size, "mutex array" } };

		if ((ret = __env_region_spans_check(env, infop, array, 1)) != 0)
			return (ret);
	}
	if (mtxregion->mtx_region == MUTEX_INVALID ||
	    mtxregion->mtx_region > mtxregion->stat.stat_count ||
	    (mtxregion->free_head != MUTEX_INVALID &&
	    mtxregion->free_head > mtxregion->stat.stat_count)) {
		__db_errx(env,
		    "%s: region damaged: mutex id outside the array",
		    infop->name);
		return (EINVAL);
	}
	return (0);
}

/*
 * __mutex_ids_check --
 *	Check mutex ids that a joining process read from another region:
 *	each must be "none" or a slot of the mutex array.
 */
int
__mutex_ids_check(ENV *env, const REGINFO *infop, const db_mutex_t *ids,
    size_t n)
{
	DB_MUTEXREGION *mtxregion;
	size_t i;

	if (F_ISSET(env, ENV_PRIVATE) || env->mutex_handle == NULL)
		return (0);
	mtxregion = MUTEX_REGION(env);
	for (i = 0; i < n; ++i)
		if (ids[i] > mtxregion->stat.stat_count) {
			__db_errx(env,
			    "%s: region damaged: mutex id %lu outside the array",
			    infop->name, (unsigned long)ids[i]);
			return (EINVAL);
		}
	return (0);
}

/*
 * __mutex_ids_kind_check --
 *	As __mutex_ids_check, and each id that is not "none" must name a slot
 *	allocated as a mutex of the given kind: an id that a damaged region
 *	turned into the id of another live mutex would otherwise be waited
 *	for on whatever that mutex guards.
 */
int
__mutex_ids_kind_check(ENV *env, const REGINFO *infop, const db_mutex_t *ids,
    size_t n, uint32_t kind)
{
	size_t i;

	DB_RET(__mutex_ids_check(env, infop, ids, n));
	if (F_ISSET(env, ENV_PRIVATE) || env->mutex_handle == NULL)
		return (0);
	for (i = 0; i < n; ++i)
		if (ids[i] != MUTEX_INVALID &&
		    MUTEXP_SET(env, ids[i])->alloc_id != kind) {
			__db_errx(env,
			    "%s: region damaged: mutex id %lu names a mutex of another kind",
			    infop->name, (unsigned long)ids[i]);
			return (EINVAL);
		}
	return (0);
}

/*
 * __mutex_ids_distinct_check --
 *	The mutexes a region gives its parts must be distinct: a damaged id
 *	equal to another would have a thread that takes both wait for
 *	itself.  Not a hot path (a join).
 */
int
__mutex_ids_distinct_check(ENV *env, const REGINFO *infop,
    const db_mutex_t *ids, size_t n)
{
	size_t i, j;

	for (i = 0; i < n; ++i)
		for (j = i + 1; j < n; ++j)
			if (ids[i] != MUTEX_INVALID && ids[i] == ids[j]) {
				__db_errx(env,
				    "%s: region damaged: mutex id %lu given twice",
				    infop->name, (unsigned long)ids[i]);
				return (EINVAL);
			}
	return (0);
}

/*
 * __mutex_region_create --
 *	Lay out a new region: the region structure, the region mutex (queued:
 *	the region is not open yet), the array and its free list.
 */
static int
__mutex_region_create(ENV *env, DB_MUTEX_MANAGER *mtxmgr)
{
	DB_ENV *dbenv;
	DB_MUTEX *mutexp;
	DB_MUTEXREGION *mtxregion;
	REGINFO *infop;
	uint8_t *raw, *array;
	uint32_t align, cnt, i;
	int ret;

	dbenv = env->dbenv;
	infop = &mtxmgr->reginfo;
	align = dbenv->mutex_align;
	cnt = dbenv->mutex_cnt;

	if ((ret = __env_region_alloc(infop,
	    sizeof(DB_MUTEXREGION), &mtxregion)) != 0) {
		__db_err(env, ret,
		    "Unable to allocate memory for the mutex region");
		goto err;
	}
	infop->primary = mtxregion;
	memset(mtxregion, 0, sizeof(*mtxregion));
	/* Joiners find the structure where the first allocation lands. */
	DB_ASSERT(env, F_ISSET(env, ENV_PRIVATE) ||
	    (uint8_t *)mtxregion == (uint8_t *)infop->addr +
	    sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK));

	if ((ret = __mutex_allocate(env,
	    MUTEX_KIND_MUTEX_REGION, 0, &mtxregion->mtx_region)) != 0)
		goto err;
	infop->mtx_alloc = mtxregion->mtx_region;

	mtxregion->mutex_size = __mutex_slot_size(align);
	mtxregion->stat.stat_align = align;
	mtxregion->stat.stat_count = cnt;
	mtxregion->stat.stat_tas_spins = dbenv->mutex_tas_spins;

	if ((ret = __env_region_alloc(infop,
	    ((size_t)cnt + 1) * mtxregion->mutex_size + align, &raw)) != 0) {
		__db_err(env, ret,
		    "Unable to allocate memory for mutexes from the region");
		goto err;
	}
	mtxregion->array_alloc_off = R_OFFSET(infop, raw);
	array = (uint8_t *)(((uintptr_t)raw + align - 1) &
	    ~((uintptr_t)align - 1));
	mtxregion->array_off = R_OFFSET(infop, array);
	mtxmgr->mutex_array = array;

	/* Chain every slot 1..cnt on the free list, in id order. */
	for (i = 1; i <= cnt; ++i) {
		mutexp = (DB_MUTEX *)(array + (size_t)i * mtxregion->mutex_size);
		mutexp->flags = 0;
		mutexp->next_free = i == cnt ? MUTEX_INVALID : i + 1;
	}
	mtxregion->free_head = cnt == 0 ? MUTEX_INVALID : 1;
	mtxregion->stat.stat_free = cnt;
	mtxregion->stat.stat_inuse = 0;
	mtxregion->stat.stat_inuse_max = 0;

err:	return (ret);
}

/*
 * __mutex_self_test --
 *	Take and give back one exclusive mutex and one shared latch in every
 *	form, so that a region the system cannot operate on fails at open
 *	rather than at the first contended lock.
 */
static int
__mutex_self_test(ENV *env)
{
	db_mutex_t id;
	int ret;

	id = MUTEX_INVALID;
	if ((ret = __mutex_alloc_internal(env, 1,
	    MUTEX_KIND_MUTEX_TEST, 0, &id)) != 0)
		goto excl_err;
	if ((ret = MUTEX_LOCK(env, id)) != 0 ||
	    (ret = MUTEX_UNLOCK(env, id)) != 0 ||
	    (ret = MUTEX_TRYLOCK(env, id)) != 0 ||
	    (ret = MUTEX_UNLOCK(env, id)) != 0)
		goto excl_err;
	if ((ret = __mutex_free_internal(env, 1, &id)) != 0)
		goto excl_err;

	if ((ret = __mutex_alloc_internal(env, 1,
	    MUTEX_KIND_MUTEX_TEST, DB_MUTEX_SHARED, &id)) != 0)
		goto shared_err;
	if ((ret = MUTEX_LOCK(env, id)) != 0 ||
	    (ret = MUTEX_UNLOCK(env, id)) != 0 ||
	    (ret = MUTEX_READLOCK(env, id)) != 0 ||
	    (ret = MUTEX_READLOCK(env, id)) != 0 ||
	    (ret = MUTEX_UNLOCK(env, id)) != 0 ||
	    (ret = MUTEX_UNLOCK(env, id)) != 0)
		goto shared_err;
	ret = __mutex_free_internal(env, 1, &id);
	if (ret != 0)
		goto shared_err;
	return (0);

excl_err:
	__db_errx(env, "Unable to acquire/release a mutex; check configuration");
	goto err;
shared_err:
	__db_errx(env,
	    "Unable to acquire/release a shared latch; check configuration");
err:	if (id != MUTEX_INVALID)
		DB_TRET(__mutex_free_internal(env, 1, &id));
	return (ret);
}

/*
 * __mutex_private_array_free --
 *	A private region is heap blocks: detaching it frees only the region
 *	structure, so the array goes back first.  Nothing is locked any more.
 */
static void
__mutex_private_array_free(ENV *env, REGINFO *infop)
{
	DB_MUTEXREGION *mtxregion;

	mtxregion = (DB_MUTEXREGION *)infop->primary;
	if (!F_ISSET(env, ENV_PRIVATE) ||
	    mtxregion == NULL || mtxregion->array_alloc_off == 0)
		return;
	infop->mtx_alloc = MUTEX_INVALID;
	__env_region_free(infop, R_ADDR(infop, mtxregion->array_alloc_off));
	mtxregion->array_alloc_off = 0;
}

/*
 * __mutex_env_teardown --
 *	Detach the mutex region at environment close; a private environment
 *	gives the array back to its region first.
 */
int
__mutex_env_teardown(ENV *env)
{
	DB_MUTEX_MANAGER *mtxmgr;
	REGINFO *infop;
	int ret;

	if ((mtxmgr = env->mutex_handle) == NULL)
		return (0);
	infop = &mtxmgr->reginfo;

	__mutex_private_array_free(env, infop);
	ret = __env_region_release(env, infop, 0);
	__os_free(env, mtxmgr);
	env->mutex_handle = NULL;
	return (ret);
}

/* Whether pid is one of the n in pids. */
static int
__mutex_pid_listed(const int32_t *pids, uint32_t n, int32_t pid)
{
	uint32_t i;

	for (i = 0; i < n; ++i)
		if (pids[i] == pid)
			return (1);
	return (0);
}

/*
 * __mutex_failchk_dead_owners --
 *	The processes, dead now, that own process-private mutexes, each once:
 *	a failure check takes them before its first step, and frees at its
 *	end the mutexes of these alone.  A process that dies while the check
 *	runs may have transactions and log file names the earlier steps did
 *	not see, which hold ids of its mutexes and free them when the next
 *	check aborts them: freeing its mutexes now would free those ids
 *	twice, the second time in the hands of their next owner.  The caller
 *	frees *pidsp.
 */
int
__mutex_failchk_dead_owners(ENV *env, int32_t **pidsp, uint32_t *np)
{
	DB_ENV *dbenv;
	DB_MUTEX *mutexp;
	DB_MUTEXREGION *mtxregion;
	db_mutex_t i;
	uint32_t mflags, n, max;
	int32_t *pids;
	int ret;

	*pidsp = NULL;
	*np = 0;
	dbenv = env->dbenv;
	if (env->mutex_handle == NULL || dbenv->is_alive == NULL)
		return (0);
	mtxregion = MUTEX_REGION(env);
	pids = NULL;
	n = max = 0;
	ret = 0;
	if (MUTEX_LOCK(env, mtxregion->mtx_region) != 0)
		return (DB_RUNRECOVERY);
	for (i = 1; i <= mtxregion->stat.stat_count; ++i) {
		mutexp = MUTEXP_SET(env, i);
		mflags = MUTEX_FLAGS(mutexp);
		if (!(mflags & DB_MUTEX_ALLOCATED) ||
		    !(mflags & DB_MUTEX_PROCESS_PRIVATE) ||
		    __mutex_pid_listed(pids, n, mutexp->pid) ||
		    __env_failchk_alive(env,
		    mutexp->pid, 0, DB_MUTEX_PROCESS_PRIVATE))
			continue;
		if (n == max) {
			max = max == 0 ? 8 : max * 2;
			if ((ret = __os_realloc(env,
			    max * sizeof(int32_t), &pids)) != 0)
				break;
		}
		pids[n++] = mutexp->pid;
	}
	DB_TRET(MUTEX_UNLOCK(env, mtxregion->mtx_region));
	if (ret != 0) {
		if (pids != NULL)
			__os_free(env, pids);
		return (ret);
	}
	*pidsp = pids;
	*np = n;
	return (0);
}

/*
 * __mutex_failchk_release --
 *	Free the process-private mutexes of processes that are dead, in id
 *	order, releasing those still held.  Runs last in the failure check,
 *	for the n processes of pids that __mutex_failchk_dead_owners found
 *	before the check's first step.
 */
int
__mutex_failchk_release(ENV *env, const int32_t *pids, uint32_t n)
{
	DB_ENV *dbenv;
	DB_MUTEX *mutexp;
	DB_MUTEXREGION *mtxregion;
	db_mutex_t i, id;
	uint32_t mflags;
	int ret;
	char buf[MUTEX_THREADID_STRLEN];

	dbenv = env->dbenv;
	if (env->mutex_handle == NULL || dbenv->is_alive == NULL)
		return (0);
	mtxregion = MUTEX_REGION(env);
	ret = 0;

	if (MUTEX_LOCK(env, mtxregion->mtx_region) != 0)
		return (DB_RUNRECOVERY);
	for (i = 1; i <= mtxregion->stat.stat_count; ++i) {
		mutexp = MUTEXP_SET(env, i);
		mflags = MUTEX_FLAGS(mutexp);
		if (!(mflags & DB_MUTEX_ALLOCATED) ||
		    !(mflags & DB_MUTEX_PROCESS_PRIVATE) ||
		    !__mutex_pid_listed(pids, n, mutexp->pid))
			continue;
		if (__env_failchk_alive(env,
		    mutexp->pid, 0, DB_MUTEX_PROCESS_PRIVATE))
			continue;
		__db_msg(env, "Freeing mutex for process: %s",
		    __mutex_thread_text(env, mutexp->pid, 0, buf));
		/* A failing release has panicked the environment. */
		if ((mflags & DB_MUTEX_LOCKED) &&
		    __db_tas_mutex_unlock(env, i) != 0) {
			ret = DB_RUNRECOVERY;
			break;
		}
		id = i;
		if ((ret = __mutex_free_internal(env, 0, &id)) != 0)
			break;
	}
	DB_TRET(MUTEX_UNLOCK(env, mtxregion->mtx_region));
	return (ret);
}
