/*
 * lock/lock_method.cpp --
 *	The lock manager's DB_ENV methods: the configuration setters and
 *	getters (kept in the DB_ENV before open, in the region after it for
 *	the policy and the timeouts) and the public operations, each run in
 *	the API entry frame: argument checks, the panic check and thread
 *	entry, the replication gate of environment methods, the body, and the
 *	leave steps in reverse order.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/* Opened without locking: the subsystem-missing error for a method. */
#define	LOCK_MISSING(env, name)						\
	__env_requires_config(env, (env)->lk_handle, name, DB_INIT_LOCK)
// Before open this yields 0, so a configuration method goes on to the values kept in the DB_ENV;
// after open it applies the same test as LOCK_MISSING. A method that gets past it and finds
// lk_handle NULL is therefore running before open.
#define	LOCK_REQUIRED(env, name)					\
	(ENV_OPENED(env) ? LOCK_MISSING(env, name) : 0)

/*
 * The API entry frame.  __lock_api_enter returns 0 or the refusal; on
 * success __lock_api_leave must follow and returns the first error of the
 * body (ret) and of the leave steps.
 */
static int
__lock_api_enter(ENV *env, DB_THREAD_INFO **ipp, int *repp, int replicate)
{
	int ret;

	*repp = 0;
	// A failure here leaves nothing to undo, and *repp is already 0, so the caller returns at once
	// and must not call __lock_api_leave.
	if ((ret = __env_enter(env, ipp)) != 0)
		return (ret);
	// The configuration methods pass replicate as 0 and skip the gate even in a replicated
	// environment; the operations pass 1.
	if (replicate && __rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0) {
			// The caller sees an error and will not call __lock_api_leave, so the thread entry
			// made above has to be undone here.
			__env_leave(env, *ipp);
			return (ret);
		}
		*repp = 1;
	}
	return (0);
}

static int
__lock_api_leave(ENV *env, DB_THREAD_INFO *ip, int rep, int ret)
{
	// rep is the value __lock_api_enter stored, so the gate is left only if it was entered. An
	// error from leaving it is reported only when the body itself succeeded.
	if (rep)
		DB_TRET(__rep_api_leave(env));
	__env_leave(env, ip);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Configuration.
 */
static int
__lock_get_lk_conflicts(DB_ENV *dbenv, const uint8_t **conflictsp, int *modesp)
{
	ENV *env = dbenv->env;
	DB_LOCKTAB *lt;

	DB_RET(LOCK_REQUIRED(env, "DB_ENV->get_lk_conflicts"));
	// Either output pointer may be NULL when the caller wants just one of the two values. The
	// matrix is handed out as a pointer to the array in use, not as a copy: callers must not write
	// to it or free it, and one obtained before open should not be kept across a later
	// set_lk_conflicts, which replaces that array.
	if ((lt = env->lk_handle) != NULL) {
		if (conflictsp != NULL)
			*conflictsp = lt->conflicts;
		if (modesp != NULL)
			*modesp = (int)LOCK_REGION_OF(lt)->nmodes;
		return (0);
	}
	if (conflictsp != NULL)
		*conflictsp = dbenv->lk_conflicts;
	if (modesp != NULL)
		*modesp = dbenv->lk_modes;
	return (0);
}

static int
__lock_set_lk_conflicts(DB_ENV *dbenv, uint8_t *conflicts, int modes)
{
	ENV *env = dbenv->env;
	uint8_t *copy;
	int ret;

	DB_RET(__env_illegal_after_open(env, "DB_ENV->set_lk_conflicts"));
	/*
	 * A matrix with no modes, or none at all, could only make every
	 * request fail later with "invalid lock mode": refuse it here.
	 */
	if (modes <= 0 || conflicts == NULL) {
		__db_errx(env, "DB_ENV->set_lk_conflicts: illegal mode count");
		return (EINVAL);
	}
	// The matrix is square with one byte for each pair of modes, so 9 modes take 81 bytes. Both
	// factors are widened before the multiplication because the product can exceed an int: 50000
	// modes would need 2500000000 bytes. Allocating before the old matrix is dropped means a
	// failed allocation leaves the earlier configuration in place.
	if ((ret = __os_malloc(env,
	    (size_t)modes * (size_t)modes, &copy)) != 0)
		return (ret);
	// The handle keeps its own copy, so the caller may reuse or free its array once this method
	// returns.
	memcpy(copy, conflicts, (size_t)modes * (size_t)modes);
	// This has to run before the new pointer is stored, so that it acts on the previous matrix and
	// not on the one just built. The pointer and the mode count are then replaced together, since
	// the count gives the dimensions of the array.
	__lock_env_free_config(dbenv);
	dbenv->lk_conflicts = copy;
	dbenv->lk_modes = modes;
	return (0);
}

static int
__lock_get_lk_detect(DB_ENV *dbenv, uint32_t *policyp)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	LOCK_REGION *region;
	int rep, ret, t_ret;

	DB_RET(LOCK_REQUIRED(env, "DB_ENV->get_lk_detect"));
	// Before open there is no region and no mutex to take, so the handle's value is returned
	// without the entry frame.
	if (env->lk_handle == NULL) {
		*policyp = dbenv->lk_detect;
		return (0);
	}
	region = LOCK_REGION_OF(env->lk_handle);
	if ((ret = __lock_api_enter(env, &ip, &rep, 0)) != 0)
		return (ret);
	if ((ret = MUTEX_LOCK(env, region->region_mutex)) == 0) {
		*policyp = region->detect_policy;
		if ((t_ret = MUTEX_UNLOCK(env, region->region_mutex)) != 0)
			ret = t_ret;
	}
	return (__lock_api_leave(env, ip, rep, ret));
}

static int
__lock_set_lk_detect(DB_ENV *dbenv, uint32_t policy)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	LOCK_REGION *region;
	int rep, ret, t_ret;

	DB_RET(LOCK_REQUIRED(env, "DB_ENV->set_lk_detect"));
	// Zero is refused because it is the region's value for no policy set. As a result this method
	// can turn automatic detection on but never off again.
	if (policy == 0 || policy > DB_LOCK_YOUNGEST) {
		__db_errx(env,
	"DB_ENV->set_lk_detect: unknown deadlock detection mode specified");
		return (EINVAL);
	}
	if (env->lk_handle == NULL) {
		// Before open a later call simply replaces an earlier one; the conflict test below applies
		// only to the region's policy.
		dbenv->lk_detect = policy;
		return (0);
	}
	region = LOCK_REGION_OF(env->lk_handle);
	if ((ret = __lock_api_enter(env, &ip, &rep, 0)) != 0)
		return (ret);
	if ((ret = MUTEX_LOCK(env, region->region_mutex)) == 0) {
		// The first policy stored in the region wins. With 0 there, any valid policy is stored.
		// With policy A there, asking for A or for DB_LOCK_DEFAULT succeeds and changes nothing,
		// while asking for a different policy B gives EINVAL. The test and the store share one
		// hold of the mutex, so two callers cannot both find 0. Once the value is nonzero,
		// __lock_locker_release_needed answers yes even for a locker that holds no locks.
		if (region->detect_policy != 0 && policy != DB_LOCK_DEFAULT &&
		    region->detect_policy != policy) {
			__db_errx(env,
		    "DB_ENV->set_lk_detect: incompatible deadlock detector mode");
			ret = EINVAL;
		} else if (region->detect_policy == 0)
			region->detect_policy = policy;
		if ((t_ret = MUTEX_UNLOCK(env, region->region_mutex)) != 0)
			ret = t_ret;
	}
	return (__lock_api_leave(env, ip, rep, ret));
}

/*
 * Sizes: stored before open; the getters read the region's statistics
 * block once it exists.
 */
#define	LK_SIZE_METHODS(setname, getname, field, statfield)		\
static int								\
__lock_##setname(DB_ENV *dbenv, uint32_t value)				\
{									\
	DB_RET(__env_illegal_after_open(dbenv->env,			\
	    "DB_ENV->" #setname));					\
	dbenv->field = value;						\
	return (0);							\
}									\
static int								\
__lock_##getname(DB_ENV *dbenv, uint32_t *valuep)			\
{									\
	ENV *env = dbenv->env;						\
	DB_RET(LOCK_REQUIRED(env, "DB_ENV->" #getname));		\
	*valuep = env->lk_handle != NULL ?				\
	    LOCK_REGION_OF(env->lk_handle)->stat.statfield : dbenv->field; \
	return (0);							\
}
// Each use defines a static setter and getter whose names are __lock_ plus the first two
// arguments. Those names must match the ones assigned in __lock_dbenv_methods, including
// get_lk_maxlocks, which is spelled without the second underscore. The getters take no mutex.
LK_SIZE_METHODS(set_lk_max_lockers, get_lk_max_lockers,
    lk_max_lockers, max_lockers)
LK_SIZE_METHODS(set_lk_max_locks, get_lk_maxlocks, lk_max_locks, max_locks)
LK_SIZE_METHODS(set_lk_max_objects, get_lk_max_objects,
    lk_max_objects, max_objects)
LK_SIZE_METHODS(set_lk_partitions, get_lk_partitions,
    lk_partitions, partitions)

/*
 * __lock_set_env_timeout, __lock_get_env_timeout --
 *	The lock (1) and transaction (2) timeouts: the handle's before open,
 *	the region's, for every process at once, after it.
 */
int
__lock_set_env_timeout(DB_ENV *dbenv, db_timeout_t timeout, uint32_t which)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	LOCK_REGION *region;
	int rep, ret, t_ret;

	DB_RET(LOCK_REQUIRED(env, "DB_ENV->set_env_timeout"));
	// The selector is checked before either store, so the plain else branches below can only mean
	// the transaction timeout.
	if (which != DB_SET_LOCK_TIMEOUT && which != DB_SET_TXN_TIMEOUT)
		return (__db_flags_error(env, "DB_ENV->set_timeout", 0));
	if (env->lk_handle == NULL) {
		if (which == DB_SET_LOCK_TIMEOUT)
			dbenv->lk_timeout = timeout;
		else
			dbenv->txn_timeout = timeout;
		return (0);
	}
	region = LOCK_REGION_OF(env->lk_handle);
	if ((ret = __lock_api_enter(env, &ip, &rep, 0)) != 0)
		return (ret);
	// The mutex orders writers and __lock_get_env_timeout, but __lock_region_txn_timeout reads
	// txn_timeout without it and may see a new value before the unlock.
	if ((ret = MUTEX_LOCK(env, region->region_mutex)) == 0) {
		if (which == DB_SET_LOCK_TIMEOUT)
			region->lock_timeout = timeout;
		else
			region->txn_timeout = timeout;
		if ((t_ret = MUTEX_UNLOCK(env, region->region_mutex)) != 0)
			ret = t_ret;
	}
	return (__lock_api_leave(env, ip, rep, ret));
}

int
__lock_get_env_timeout(DB_ENV *dbenv, db_timeout_t *timeoutp, uint32_t which)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	LOCK_REGION *region;
	int rep, ret, t_ret;

	DB_RET(LOCK_REQUIRED(env, "DB_ENV->get_env_timeout"));
	if (which != DB_SET_LOCK_TIMEOUT && which != DB_SET_TXN_TIMEOUT)
		return (__db_flags_error(env, "DB_ENV->get_timeout", 0));
	if (env->lk_handle == NULL) {
		*timeoutp = which == DB_SET_LOCK_TIMEOUT ?
		    dbenv->lk_timeout : dbenv->txn_timeout;
		return (0);
	}
	region = LOCK_REGION_OF(env->lk_handle);
	if ((ret = __lock_api_enter(env, &ip, &rep, 0)) != 0)
		return (ret);
	// The value is copied out while the mutex is held; if the mutex cannot be taken, *timeoutp is
	// left untouched.
	if ((ret = MUTEX_LOCK(env, region->region_mutex)) == 0) {
		*timeoutp = which == DB_SET_LOCK_TIMEOUT ?
		    region->lock_timeout : region->txn_timeout;
		if ((t_ret = MUTEX_UNLOCK(env, region->region_mutex)) != 0)
			ret = t_ret;
	}
	return (__lock_api_leave(env, ip, rep, ret));
}

/* -------------------------------------------------------------------------
 * Operations.
 */
static int
__lock_detect_pp(DB_ENV *dbenv, uint32_t flags, uint32_t atype, int *rejectp)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_ENV->lock_detect"));
	// Argument checks come before __lock_api_enter here and in the other operations, so a refusal
	// can return directly with no leave step. No flags are accepted for this method.
	if ((ret = __db_flags_check(env, "DB_ENV->lock_detect", flags, 0)) != 0)
		return (ret);
	if (atype == 0 || atype > DB_LOCK_YOUNGEST) {
		__db_errx(env,
		    "DB_ENV->lock_detect: unknown deadlock detection mode specified");
		return (EINVAL);
	}
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) != 0)
		return (ret);
	// The policy given applies to this run only; the region's detect_policy is neither consulted
	// nor changed here.
	ret = __lock_run_detector(env, atype, rejectp);
	return (__lock_api_leave(env, ip, rep, ret));
}

static int
__lock_get_pp(DB_ENV *dbenv, uint32_t locker, uint32_t flags, DBT *obj,
    db_lockmode_t mode, DB_LOCK *lock)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_ENV->lock_get"));
	if ((ret = __db_flags_check(env, "DB_ENV->lock_get", flags,
	    LOCK_GET_NOWAIT | LOCK_GET_SWITCH | LOCK_GET_UPGRADE)) != 0)
		return (ret);
	if (obj == NULL) {
		__db_errx(env, "DB_ENV->lock_get: no lock object given");
		return (EINVAL);
	}
	if ((ret = __dbt_usercopy(env, obj)) != 0)
		return (ret);
	// Once __dbt_usercopy has succeeded, every path must reach __dbt_userfree, so a refused entry
	// falls through to it where the other operations return early.
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) == 0) {
		ret = __lock_get_by_id(env, locker, flags, obj, mode, lock);
		ret = __lock_api_leave(env, ip, rep, ret);
	}
	__dbt_userfree(env, obj, NULL, NULL);
	return (ret);
}

static int
__lock_id_pp(DB_ENV *dbenv, uint32_t *idp)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_ENV->lock_id"));
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) != 0)
		return (ret);
	ret = __lock_allocate_id(env, idp, NULL);
	return (__lock_api_leave(env, ip, rep, ret));
}

static int
__lock_id_free_pp(DB_ENV *dbenv, uint32_t id)
{
	DB_THREAD_INFO *ip;
	DB_LOCKTAB *lt;
	DB_LOCKER *lk;
	ENV *env = dbenv->env;
	LOCK_REGION *region;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_ENV->lock_id_free"));
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) != 0)
		return (ret);
	// The lockers mutex is held across the lookup, the lock count test and the freeing, so the
	// record found is still the one tested when it is freed.
	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) == 0) {
		// A lookup can succeed and still find no locker, which shows as lk being NULL, so both
		// results need testing.
		if ((ret = __lock_lookup_locker(lt, id, 0, &lk)) == 0) {
			if (lk == NULL) {
				__db_errx(env, "Unknown locker id: %lx",
				    (unsigned long)id);
				ret = EINVAL;
			} else if (lk->nlocks != 0) {
				// A locker is freed only when its lock count is zero; the caller has to release
				// its locks first, as nothing is released on its behalf here.
				__db_errx(env, "Locker still has locks");
				ret = EINVAL;
			} else
				ret = __lock_free_locker_record(lt, region, lk);
		}
		// The unlock runs whatever the outcome above, and DB_TRET keeps an earlier EINVAL from
		// being replaced by the unlock's result.
		DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	}
	return (__lock_api_leave(env, ip, rep, ret));
}

static int
__lock_put_pp(DB_ENV *dbenv, DB_LOCK *lock)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_LOCK->lock_put"));
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) != 0)
		return (ret);
	ret = __lock_release(env, lock);
	return (__lock_api_leave(env, ip, rep, ret));
}

static int
__lock_stat_pp(DB_ENV *dbenv, DB_LOCK_STAT **statp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_ENV->lock_stat"));
	if ((ret = __db_flags_check(env,
	    "DB_ENV->lock_stat", flags, DB_STAT_RESET)) != 0)
		return (ret);
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) != 0)
		return (ret);
	ret = __lock_stat_collect(env, statp, flags);
	return (__lock_api_leave(env, ip, rep, ret));
}

static int
__lock_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_ENV->lock_stat_print"));
	if ((ret = __db_flags_check(env, "DB_ENV->lock_stat_print", flags,
	    DB_STAT_RESET | DB_STAT_EVERYTHING | DB_STATS_LOCK_MATRIX |
	    DB_STATS_LOCK_LOCKERS | DB_STATS_LOCK_OBJECTS |
	    DB_STATS_LOCK_PARAMETERS)) != 0)
		return (ret);
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) != 0)
		return (ret);
	ret = __lock_print_stats(env, flags);
	return (__lock_api_leave(env, ip, rep, ret));
}

static int
__lock_vec_pp(DB_ENV *dbenv, uint32_t locker, uint32_t flags,
    DB_LOCKREQ *list, int nlist, DB_LOCKREQ **elistp)
{
	DB_THREAD_INFO *ip;
	ENV *env = dbenv->env;
	int rep, ret;

	DB_RET(LOCK_MISSING(env, "DB_ENV->lock_vec"));
	// Only LOCK_GET_NOWAIT is accepted for the list as a whole; the switch and upgrade flags that
	// lock_get takes are refused here.
	if ((ret = __db_flags_check(env,
	    "DB_ENV->lock_vec", flags, LOCK_GET_NOWAIT)) != 0)
		return (ret);
	if ((ret = __lock_api_enter(env, &ip, &rep, 1)) != 0)
		return (ret);
	ret = __lock_vec_by_id(env, locker, flags, list, nlist, elistp);
	return (__lock_api_leave(env, ip, rep, ret));
}

// Fills in the handle's method pointers, so a new static method above is unreachable through the
// DB_ENV until it is assigned here. The two timeout functions are not assigned; they are external
// and take an extra argument selecting which timeout is meant.
void
__lock_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->get_lk_conflicts = __lock_get_lk_conflicts;
	dbenv->get_lk_detect = __lock_get_lk_detect;
	dbenv->get_lk_max_lockers = __lock_get_lk_max_lockers;
	dbenv->get_lk_max_locks = __lock_get_lk_maxlocks;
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
