/*
 * lock/lock.h --
 *	The lock manager as the environment sees it: handle defaults, region
 *	open and close, failure-check release, the environment timeouts and
 *	the DB_ENV->lock_* and set_lk_* methods (lock/lock_method.cpp).
 *
 *	Until the lock manager is built, the region calls succeed without a
 *	region (lk_handle stays NULL) and the operations report that the
 *	environment was not configured for locking.
 */
#ifndef KDB_LOCK_LOCK_H
#define KDB_LOCK_LOCK_H

#ifdef __cplusplus
extern "C" {
#endif

int	__lock_env_defaults(DB_ENV *dbenv);
void	__lock_env_free_config(DB_ENV *dbenv);
int	__lock_region_open(ENV *env, int create_ok);
int	__lock_region_detach(ENV *env);
int	__lock_locker_discard(ENV *env, struct __db_locker *locker);
int	__lock_failchk_release(ENV *env);
uint32_t __lock_mutexes_needed(ENV *env);
int	__lock_print_stats(ENV *env, uint32_t flags);
int	__lock_set_env_timeout(DB_ENV *dbenv, db_timeout_t timeout,
	    uint32_t which);
int	__lock_get_env_timeout(DB_ENV *dbenv, db_timeout_t *timeoutp,
	    uint32_t which);

/* Installs the lock manager's slots of the method table. */
void	__lock_dbenv_methods(DB_ENV *dbenv);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_LOCK_LOCK_H */
