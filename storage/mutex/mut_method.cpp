/*
 * mutex/mut_method.cpp --
 *	The DB_ENV->mutex_* methods: application mutexes (alloc, free, lock,
 *	unlock) and the mutex-region settings.  The statistics methods are in
 *	mut_stat.cpp.
 *
 *	The four mutex operations need the open environment: before open there
 *	is no region, and a lock would succeed without locking anything.  They
 *	enter the library like every public operation and, in a replicated
 *	environment, pass the replication gate.
 *
 *	Settings live in the DB_ENV until the region exists; afterwards the
 *	region's statistics record holds the values in force, and the getters
 *	read it from there.  Only the spin count may change after open.
 */
#include "kdb_int.h"
#include "mutex/mut_int.h"

/*
 * __mutex_id_check --
 *	An application's mutex id must name an allocated slot of the open
 *	region: a stray id would otherwise lock memory outside the array, and
 *	a second free would put a slot on the free list twice, so that two
 *	later allocations share it.
 */
static int
__mutex_id_check(ENV *env, const char *name, db_mutex_t id)
{
	DB_MUTEX *mutexp;

	if (id == MUTEX_INVALID)
		return (EINVAL);
	if (env->mutex_handle == NULL)
		return (0);
	if (id > MUTEX_REGION(env)->stat.stat_count) {
		__db_errx(env, "%s: mutex id %lu out of range",
		    name, (unsigned long)id);
		return (EINVAL);
	}
	mutexp = MUTEXP_SET(env, id);
	if (!(MUTEX_FLAGS(mutexp) & DB_MUTEX_ALLOCATED)) {
		__db_errx(env, "%s: mutex %lu is not allocated",
		    name, (unsigned long)id);
		return (EINVAL);
	}
	return (0);
}

int
__mutex_alloc_pp(DB_ENV *dbenv, uint32_t flags, db_mutex_t *idp)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep, ret;

	env = dbenv->env;
	DB_RET(__env_illegal_before_open(env, "DB_ENV->mutex_alloc"));
	if ((ret = __db_flags_check(env, "DB_ENV->mutex_alloc", flags,
	    DB_MUTEX_PROCESS_PRIVATE | DB_MUTEX_SELF_BLOCK)) != 0)
		return (ret);

	DB_RET(__env_enter(env, &ip));
	if ((rep = __rep_is_replicated(env)) != 0 &&
	    (ret = __rep_api_enter_env(env, 1)) != 0)
		goto err;
	ret = __mutex_allocate(env, MUTEX_KIND_APPLICATION, flags, idp);
	if (rep)
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/* The mutex operation of one DB_ENV method, on an id already checked. */
typedef int (*mutex_op_t)(ENV *, db_mutex_t);

static int
__mutex_free_op(ENV *env, db_mutex_t id)
{
	return (__mutex_deallocate(env, &id));
}

/*
 * __mutex_id_method --
 *	The common frame of DB_ENV->mutex_free, mutex_lock and mutex_unlock:
 *	the environment must be open and the id allocated; the operation runs
 *	inside the library and, when replicated, behind the replication gate.
 */
static int
__mutex_id_method(DB_ENV *dbenv, const char *name, db_mutex_t id,
    mutex_op_t op)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep, ret;

	env = dbenv->env;
	DB_RET(__env_illegal_before_open(env, name));
	if ((ret = __mutex_id_check(env, name, id)) != 0)
		return (ret);

	DB_RET(__env_enter(env, &ip));
	if ((rep = __rep_is_replicated(env)) != 0 &&
	    (ret = __rep_api_enter_env(env, 1)) != 0)
		goto err;
	ret = op(env, id);
	if (rep)
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

int
__mutex_free_pp(DB_ENV *dbenv, db_mutex_t id)
{
	return (__mutex_id_method(dbenv,
	    "DB_ENV->mutex_free", id, __mutex_free_op));
}

int
__mutex_lock_pp(DB_ENV *dbenv, db_mutex_t id)
{
	return (__mutex_id_method(dbenv,
	    "DB_ENV->mutex_lock", id, __db_tas_mutex_lock));
}

int
__mutex_unlock_pp(DB_ENV *dbenv, db_mutex_t id)
{
	return (__mutex_id_method(dbenv,
	    "DB_ENV->mutex_unlock", id, __db_tas_mutex_unlock));
}

int
__mutex_get_align(DB_ENV *dbenv, uint32_t *valuep)
{
	ENV *env;

	env = dbenv->env;
	*valuep = env->mutex_handle != NULL ?
	    MUTEX_REGION(env)->stat.stat_align : dbenv->mutex_align;
	return (0);
}

int
__mutex_set_align(DB_ENV *dbenv, uint32_t value)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__env_illegal_after_open(env, "DB_ENV->set_mutex_align"));

	if (value == 0 || (value & (value - 1)) != 0) {
		__db_errx(env,
    "DB_ENV->mutex_set_align: alignment value must be a non-zero power-of-two");
		return (EINVAL);
	}
	dbenv->mutex_align = value;
	return (0);
}

int
__mutex_get_increment(DB_ENV *dbenv, uint32_t *valuep)
{
	*valuep = dbenv->mutex_inc;
	return (0);
}

int
__mutex_set_increment(DB_ENV *dbenv, uint32_t value)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__env_illegal_after_open(env, "DB_ENV->set_mutex_increment"));

	dbenv->mutex_cnt = 0;
	dbenv->mutex_inc = value;
	return (0);
}

int
__mutex_get_max(DB_ENV *dbenv, uint32_t *valuep)
{
	ENV *env;

	env = dbenv->env;
	*valuep = env->mutex_handle != NULL ?
	    MUTEX_REGION(env)->stat.stat_count : dbenv->mutex_cnt;
	return (0);
}

int
__mutex_set_max(DB_ENV *dbenv, uint32_t value)
{
	ENV *env;

	env = dbenv->env;
	DB_RET(__env_illegal_after_open(env, "DB_ENV->set_mutex_max"));

	dbenv->mutex_cnt = value;
	dbenv->mutex_inc = 0;
	return (0);
}

int
__mutex_get_tas_spins(DB_ENV *dbenv, uint32_t *valuep)
{
	ENV *env;

	env = dbenv->env;
	*valuep = env->mutex_handle != NULL ? __atomic_load_n(
	    &MUTEX_REGION(env)->stat.stat_tas_spins, __ATOMIC_RELAXED) :
	    dbenv->mutex_tas_spins;
	return (0);
}

/*
 * __mutex_set_tas_spins --
 *	The spin count may change at any time: once the region exists it is
 *	stored there, for every process.
 */
int
__mutex_set_tas_spins(DB_ENV *dbenv, uint32_t value)
{
	ENV *env;

	env = dbenv->env;
	if (value == 0)
		value = 1;
	else if (value > MUTEX_TAS_SPINS_MAX)
		value = MUTEX_TAS_SPINS_MAX;

	if (env->mutex_handle != NULL)
		__atomic_store_n(&MUTEX_REGION(env)->stat.stat_tas_spins,
		    value, __ATOMIC_RELAXED);
	else
		dbenv->mutex_tas_spins = value;
	return (0);
}
