/*
 * mutex/mut_alloc.cpp --
 *	Mutex ids: allocating and freeing slots of the mutex region, and the
 *	queue of requests made before the region exists.
 *
 *	States of one slot:
 *	  free (on the free list, flags 0)
 *	    --__mutex_alloc_internal-->  allocated (DB_MUTEX_ALLOCATED)
 *	    --__mutex_free_internal-->   free
 *	A freed slot goes to the front of the list, so the last id freed is
 *	the first handed out again.
 *
 *	Before the region exists, __mutex_allocate hands out promises: the
 *	n-th queued request gets id n, and the region's creator allocates the
 *	queued requests in order when it lays the region out
 *	(mut_region.cpp), so every promise becomes the slot with its id.
 *
 *	Invariants:
 *	  1. free_head, the next_free links and the stat counts change only
 *	     under the region mutex (mtx_region), or while the region is being
 *	     created and nobody else can see it.
 *	  2. stat_free + stat_inuse == stat_count.
 *	  3. Only the thread that opens the environment touches the queue.
 */
#include "kdb_int.h"
#include "mutex/mut_int.h"

/* Initial capacity of the early-request queue. */
#define	MUTEX_IQ_INITIAL	50

/*
 * __mutex_allocate --
 *	Allocate a mutex, or queue the request when the mutex region is not
 *	open yet.  *idp is 0 when the environment needs no mutex.
 */
int
__mutex_allocate(ENV *env, int kind, uint32_t flags, db_mutex_t *idp)
{
	DB_MUTEX_IQ *iq;
	uint32_t newmax;
	int ret;

	*idp = MUTEX_INVALID;
	ret = 0;

	/*
	 * No mutex without locking, nor for one thread of one process; the
	 * application's own mutexes are always real.
	 */
	if (kind != MUTEX_KIND_APPLICATION &&
	    (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (!F_ISSET(env, ENV_THREAD) &&
	    (LF_ISSET(DB_MUTEX_PROCESS_PRIVATE) ||
	    F_ISSET(env, ENV_PRIVATE)))))
		goto err;

	if (F_ISSET(env, ENV_PRIVATE))
		LF_SET(DB_MUTEX_PROCESS_PRIVATE);

	if (env->mutex_handle != NULL) {
		ret = __mutex_alloc_internal(env, 1, kind, flags, idp);
		goto err;
	}

	/* Queue it; the region's creator honours the id. */
	if (env->mutex_iq == NULL) {
		if ((ret = __os_calloc(env, MUTEX_IQ_INITIAL,
		    sizeof(DB_MUTEX_IQ), &env->mutex_iq)) != 0)
			goto err;
		env->mutex_iq_next = 0;
		env->mutex_iq_max = MUTEX_IQ_INITIAL;
	} else if (env->mutex_iq_next + 1 == env->mutex_iq_max) {
		newmax = env->mutex_iq_max * 2;
		iq = (DB_MUTEX_IQ *)env->mutex_iq;
		if ((ret = __os_realloc(env,
		    newmax * sizeof(DB_MUTEX_IQ), &iq)) != 0)
			goto err;
		env->mutex_iq = iq;
		env->mutex_iq_max = newmax;
	}
	iq = (DB_MUTEX_IQ *)env->mutex_iq;
	*idp = env->mutex_iq_next + 1;
	iq[env->mutex_iq_next].kind = (uint32_t)kind;
	iq[env->mutex_iq_next].flags = flags;
	++env->mutex_iq_next;

err:	return (ret);
}

/*
 * For assertions: with locksys 0 the caller holds the region mutex, except
 * while the region's creator honours the queued ids (env->mutex_iq is set
 * until then), when that mutex is not set up yet and nobody else can reach
 * the region.
 */
#define	MTX_REGION_HELD(env, locksys)					\
	((locksys) || (env)->mutex_iq != NULL ||			\
	    MUTEX_IS_OWNED(env, MUTEX_REGION(env)->mtx_region))

/*
 * __mutex_alloc_internal --
 *	Take a slot off the free list and set it up; locksys is 0 when the
 *	caller already holds the region mutex (or the region is being
 *	created).
 */
int
__mutex_alloc_internal(ENV *env, int locksys, int kind, uint32_t flags,
    db_mutex_t *idp)
{
	DB_MUTEX *mutexp;
	DB_MUTEXREGION *mtxregion;
	db_mutex_t id;
	uint32_t tid;
	int ret, t_ret;

	mtxregion = MUTEX_REGION(env);
	*idp = MUTEX_INVALID;
	ret = 0;
	DB_DEBUG_ASSERT(env, MTX_REGION_HELD(env, locksys));

	if (locksys && MUTEX_LOCK(env, mtxregion->mtx_region) != 0)
		return (DB_RUNRECOVERY);

	if ((id = mtxregion->free_head) == MUTEX_INVALID) {
		__db_errx(env, MTX_MSG_NOMEM);
		ret = ENOMEM;
		goto unlock;
	}
	/* The free list lives in shared memory: never follow it outside. */
	if (id > mtxregion->stat.stat_count) {
		__db_errx(env,
		    "mutex region damaged: free mutex %lu outside the array",
		    (unsigned long)id);
		ret = EINVAL;
		goto unlock;
	}
	mutexp = MUTEXP_SET(env, id);
	DB_ASSERT(env, ((uintptr_t)mutexp &
	    (mtxregion->stat.stat_align - 1)) == 0);
	mtxregion->free_head = mutexp->next_free;
	--mtxregion->stat.stat_free;
	if (++mtxregion->stat.stat_inuse > mtxregion->stat.stat_inuse_max)
		mtxregion->stat.stat_inuse_max = mtxregion->stat.stat_inuse;

unlock:	if (locksys && MUTEX_UNLOCK(env, mtxregion->mtx_region) != 0)
		return (DB_RUNRECOVERY);
	if (ret != 0)
		goto err;

	/* The slot is ours now: nobody else reaches it. */
	memset(mutexp, 0, MUTEX_FIELDS_SIZE);
	mutexp->flags = DB_MUTEX_ALLOCATED | (flags &
	    (DB_MUTEX_LOGICAL | DB_MUTEX_PROCESS_PRIVATE | DB_MUTEX_SHARED));
	if (LF_ISSET(DB_MUTEX_PROCESS_PRIVATE))
		__mutex_thread_id(env, &mutexp->pid, &tid);
	mutexp->alloc_id = (uint32_t)kind;

	if ((ret = __db_tas_mutex_setup(env, id, flags)) != 0) {
		if ((t_ret = __mutex_free_internal(env, locksys, &id)) != 0)
			ret = t_ret;
		goto err;
	}
	*idp = id;

err:	return (ret);
}

/*
 * __mutex_deallocate --
 *	Free a mutex and clear the caller's id; id 0 and a closed region are
 *	no-ops.
 */
int
__mutex_deallocate(ENV *env, db_mutex_t *idp)
{
	if (*idp == MUTEX_INVALID)
		return (0);
	if (env->mutex_handle == NULL) {
		*idp = MUTEX_INVALID;
		return (0);
	}
	return (__mutex_free_internal(env, 1, idp));
}

/*
 * __mutex_free_internal --
 *	Put a slot back at the head of the free list; locksys is 0 when the
 *	caller already holds the region mutex.
 */
int
__mutex_free_internal(ENV *env, int locksys, db_mutex_t *idp)
{
	DB_MUTEX *mutexp;
	DB_MUTEXREGION *mtxregion;
	db_mutex_t id;
	int ret;

	mtxregion = MUTEX_REGION(env);
	id = *idp;
	*idp = MUTEX_INVALID;
	DB_DEBUG_ASSERT(env, MTX_REGION_HELD(env, locksys));

	mutexp = MUTEXP_SET(env, id);
	/*
	 * A free slot freed again (the region is shared with other
	 * processes, and a failure check frees a dead one's slots) must not
	 * join the free list twice, which would hand it to two owners.
	 */
	if (!F_ISSET(mutexp, DB_MUTEX_ALLOCATED)) {
		__db_errx(env, "mutex %lu freed while free", (unsigned long)id);
		return (__env_panic(env, EINVAL));
	}
	F_CLR(mutexp, DB_MUTEX_ALLOCATED);

	ret = __db_tas_mutex_teardown(env, id);

	if (locksys && MUTEX_LOCK(env, mtxregion->mtx_region) != 0)
		return (DB_RUNRECOVERY);
	mutexp->flags = 0;
	mutexp->next_free = mtxregion->free_head;
	mtxregion->free_head = id;
	++mtxregion->stat.stat_free;
	--mtxregion->stat.stat_inuse;
	if (locksys && MUTEX_UNLOCK(env, mtxregion->mtx_region) != 0)
		return (DB_RUNRECOVERY);

	return (ret);
}
