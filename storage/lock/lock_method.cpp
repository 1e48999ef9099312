/*
 * lock/lock_method.cpp --
 *	The lock manager's handle defaults and configuration methods, and the
 *	least region entry points that environment open and close call.  The
 *	settings live in the DB_ENV until a lock region is created from them.
 *	No lock region exists yet: lk_handle stays NULL, and the lock
 *	operations report that the environment is not configured for locking.
 */
#include "kdb_int.h"

int
__lock_env_defaults(DB_ENV *dbenv)
{
	uint32_t cpus;

	dbenv->lk_max_locks = 1000;
	dbenv->lk_max_lockers = 1000;
	dbenv->lk_max_objects = 1000;
	cpus = __os_cpu_count(dbenv->env);
	dbenv->lk_partitions = cpus > 1 ? 10 * cpus : 1;
	return (0);
}

void
__lock_env_free_config(DB_ENV *dbenv)
{
	if (dbenv->lk_conflicts != NULL) {
		__os_free(dbenv->env, dbenv->lk_conflicts);
		dbenv->lk_conflicts = NULL;
	}
}

int
__lock_region_open(ENV *env, int create_ok)
{
	(void)env;
	(void)create_ok;
	return (0);
}

int
__lock_region_detach(ENV *env)
{
	env->lk_handle = NULL;
	return (0);
}

int
__lock_locker_discard(ENV *env, struct __db_locker *locker)
{
	(void)env;
	(void)locker;
	return (0);
}

int
__lock_failchk_release(ENV *env)
{
	(void)env;
	return (0);
}

uint32_t
__lock_mutexes_needed(ENV *env)
{
	DB_ENV *dbenv = env->dbenv;

	return (dbenv->lk_max_locks + dbenv->lk_partitions + 3);
}

int
__lock_print_stats(ENV *env, uint32_t flags)
{
	(void)env;
	(void)flags;
	return (0);
}

int
__lock_set_env_timeout(DB_ENV *dbenv, db_timeout_t timeout, uint32_t which)
{
	switch (which) {
	case DB_SET_LOCK_TIMEOUT:
		dbenv->lk_timeout = timeout;
		return (0);
	case DB_SET_TXN_TIMEOUT:
		dbenv->txn_timeout = timeout;
		return (0);
	default:
		return (__db_flags_error(dbenv->env,
		    "DB_ENV->set_timeout", 0));
	}
}

int
__lock_get_env_timeout(DB_ENV *dbenv, db_timeout_t *timeoutp, uint32_t which)
{
	switch (which) {
	case DB_SET_LOCK_TIMEOUT:
		*timeoutp = dbenv->lk_timeout;
		return (0);
	case DB_SET_TXN_TIMEOUT:
		*timeoutp = dbenv->txn_timeout;
		return (0);
	default:
		return (__db_flags_error(dbenv->env,
		    "DB_ENV->get_timeout", 0));
	}
}

/* Settings: stored in the handle before open. */
#define	LK_SET_U32(method, field)					\
static int								\
__lock_##method(DB_ENV *dbenv, uint32_t value)				\
{									\
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->" #method);		\
	dbenv->field = value;						\
	return (0);							\
}									\
static int								\
__lock_get_##field(DB_ENV *dbenv, uint32_t *valuep)			\
{									\
	*valuep = dbenv->field;						\
	return (0);							\
}
LK_SET_U32(set_lk_detect, lk_detect)
LK_SET_U32(set_lk_max_lockers, lk_max_lockers)
LK_SET_U32(set_lk_max_locks, lk_max_locks)
LK_SET_U32(set_lk_max_objects, lk_max_objects)
LK_SET_U32(set_lk_partitions, lk_partitions)

static int
__lock_set_lk_conflicts(DB_ENV *dbenv, uint8_t *conflicts, int modes)
{
	ENV *env = dbenv->env;
	int ret;

	ENV_ILLEGAL_AFTER_OPEN(env, "DB_ENV->set_lk_conflicts");
	if (modes <= 0 || conflicts == NULL) {
		__db_errx(env, "DB_ENV->set_lk_conflicts: illegal mode count");
		return (EINVAL);
	}
	__lock_env_free_config(dbenv);
	if ((ret = __os_malloc(env, (size_t)modes * (size_t)modes,
	    &dbenv->lk_conflicts)) != 0)
		return (ret);
	memcpy(dbenv->lk_conflicts, conflicts, (size_t)modes * (size_t)modes);
	dbenv->lk_modes = modes;
	return (0);
}

static int
__lock_get_lk_conflicts(DB_ENV *dbenv, const uint8_t **conflictsp, int *modesp)
{
	if (conflictsp != NULL)
		*conflictsp = dbenv->lk_conflicts;
	if (modesp != NULL)
		*modesp = dbenv->lk_modes;
	return (0);
}

/* Operations: they need the lock region. */
#define	LK_MISSING(name)						\
	__env_subsystem_missing_error(dbenv->env, "DB_ENV->" name, DB_INIT_LOCK)

static int
__lock_detect_pp(DB_ENV *dbenv, uint32_t flags, uint32_t atype, int *rejectp)
{
	(void)flags; (void)atype; (void)rejectp;
	return (LK_MISSING("lock_detect"));
}

static int
__lock_get_pp(DB_ENV *dbenv, uint32_t locker, uint32_t flags, DBT *obj,
    db_lockmode_t mode, DB_LOCK *lock)
{
	(void)locker; (void)flags; (void)obj; (void)mode; (void)lock;
	return (LK_MISSING("lock_get"));
}

static int
__lock_id_pp(DB_ENV *dbenv, uint32_t *idp)
{
	(void)idp;
	return (LK_MISSING("lock_id"));
}

static int
__lock_id_free_pp(DB_ENV *dbenv, uint32_t id)
{
	(void)id;
	return (LK_MISSING("lock_id_free"));
}

static int
__lock_put_pp(DB_ENV *dbenv, DB_LOCK *lock)
{
	(void)lock;
	return (LK_MISSING("lock_put"));
}

static int
__lock_stat_pp(DB_ENV *dbenv, DB_LOCK_STAT **statp, uint32_t flags)
{
	(void)statp; (void)flags;
	return (LK_MISSING("lock_stat"));
}

static int
__lock_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	(void)flags;
	return (LK_MISSING("lock_stat_print"));
}

static int
__lock_vec_pp(DB_ENV *dbenv, uint32_t locker, uint32_t flags,
    DB_LOCKREQ *list, int nlist, DB_LOCKREQ **elistp)
{
	(void)locker; (void)flags; (void)list; (void)nlist; (void)elistp;
	return (LK_MISSING("lock_vec"));
}

void
__lock_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->get_lk_conflicts = __lock_get_lk_conflicts;
	dbenv->get_lk_detect = __lock_get_lk_detect;
	dbenv->get_lk_max_lockers = __lock_get_lk_max_lockers;
	dbenv->get_lk_max_locks = __lock_get_lk_max_locks;
	dbenv->get_lk_max_objects = __lock_get_lk_max_objects;
	dbenv->get_lk_partitions = __lock_get_lk_partitions;
	dbenv->lock_detect = __lock_detect_pp;
	dbenv->lock_get = __lock_get_pp;
	dbenv->lock_id = __lock_id_pp;
	dbenv->lock_id_free = __lock_id_free_pp;
	dbenv->lock_put = __lock_put_pp;
	dbenv->lock_stat = __lock_stat_pp;
	dbenv->lock_stat_print = __lock_stat_print_pp;
	dbenv->lock_vec = __lock_vec_pp;
	dbenv->set_lk_conflicts = __lock_set_lk_conflicts;
	dbenv->set_lk_detect = __lock_set_lk_detect;
	dbenv->set_lk_max_lockers = __lock_set_lk_max_lockers;
	dbenv->set_lk_max_locks = __lock_set_lk_max_locks;
	dbenv->set_lk_max_objects = __lock_set_lk_max_objects;
	dbenv->set_lk_partitions = __lock_set_lk_partitions;
}
