/*
 * txn/txn_method.cpp --
 *	The transaction manager's handle defaults and configuration methods,
 *	and the least region entry points that environment open and close
 *	call.  No transaction region exists yet: tx_handle stays NULL, and
 *	the transaction operations report that the environment is not
 *	configured for transactions.
 */
#include "kdb_int.h"

int
__txn_env_defaults(DB_ENV *dbenv)
{
	dbenv->tx_max = 100;
	return (0);
}

void
__txn_env_free_config(DB_ENV *dbenv)
{
	(void)dbenv;
}

/*
 * Transaction records as the cache sees them.  Until the transaction
 * region exists a record lives in process memory and its "offset" is its
 * address, as in a private environment.
 */
TXN_RECORD *
__txn_record_addr(ENV *env, roff_t off)
{
	(void)env;
	return ((TXN_RECORD *)(intptr_t)off);
}

roff_t
__txn_record_off(ENV *env, TXN_RECORD *td)
{
	(void)env;
	return ((roff_t)(intptr_t)td);
}

/* Without a transaction manager the LSN stays as given. */
int
__txn_oldest_snapshot_lsn(ENV *env, DB_LSN *lsnp)
{
	(void)env;
	(void)lsnp;
	return (0);
}

int
__txn_hold_buffer_ref(ENV *env, TXN_RECORD *td)
{
	int ret;

	if ((ret = MUTEX_LOCK(env, td->mvcc_mutex)) != 0)
		return (ret);
	if (td->mvcc_ref == UINT32_MAX - 1) {
		(void)MUTEX_UNLOCK(env, td->mvcc_mutex);
		return (__env_panic(env, EINVAL));
	}
	++td->mvcc_ref;
	return (MUTEX_UNLOCK(env, td->mvcc_mutex));
}

/*
 * Drop one buffer reference.  The record itself belongs to its creator
 * until the transaction region exists, so a finished record is not freed
 * here.
 */
int
__txn_drop_buffer_ref(ENV *env, TXN_RECORD *td, db_mutex_t hash_mtx)
{
	int ret;

	(void)hash_mtx;
	if ((ret = MUTEX_LOCK(env, td->mvcc_mutex)) != 0)
		return (ret);
	if (td->mvcc_ref > 0)
		--td->mvcc_ref;
	return (MUTEX_UNLOCK(env, td->mvcc_mutex));
}

int
__txn_region_open(ENV *env, int create_ok)
{
	(void)env;
	(void)create_ok;
	return (0);
}

int
__txn_region_close(ENV *env)
{
	env->tx_handle = NULL;
	return (0);
}

int
__txn_close_restored_files(ENV *env)
{
	(void)env;
	return (0);
}

int
__txn_restart_ids(ENV *env)
{
	(void)env;
	return (0);
}

int
__txn_failchk_abort_dead(ENV *env)
{
	(void)env;
	return (0);
}

uint32_t
__txn_mutexes_needed(ENV *env)
{
	return (env->dbenv->tx_max + 3);
}

int
__txn_print_stats(ENV *env, uint32_t flags)
{
	(void)env;
	(void)flags;
	return (0);
}

static int
__txn_set_tx_max(DB_ENV *dbenv, uint32_t max)
{
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->set_tx_max");
	dbenv->tx_max = max;
	return (0);
}

static int
__txn_get_tx_max(DB_ENV *dbenv, uint32_t *maxp)
{
	*maxp = dbenv->tx_max;
	return (0);
}

static int
__txn_set_tx_timestamp(DB_ENV *dbenv, time_t *timestamp)
{
	ENV_ILLEGAL_AFTER_OPEN(dbenv->env, "DB_ENV->set_tx_timestamp");
	dbenv->tx_timestamp = (int64_t)*timestamp;
	return (0);
}

static int
__txn_get_tx_timestamp(DB_ENV *dbenv, time_t *timestampp)
{
	*timestampp = (time_t)dbenv->tx_timestamp;
	return (0);
}

#define	TXN_MISSING(name)						\
	__env_subsystem_missing_error(dbenv->env, "DB_ENV->" name, DB_INIT_TXN)

static int
__txn_begin_pp(DB_ENV *dbenv, DB_TXN *parent, DB_TXN **txnpp, uint32_t flags)
{
	(void)parent; (void)flags;
	*txnpp = NULL;
	return (TXN_MISSING("txn_begin"));
}

static int
__txn_checkpoint_pp(DB_ENV *dbenv, uint32_t kbytes, uint32_t minutes,
    uint32_t flags)
{
	(void)kbytes; (void)minutes; (void)flags;
	return (TXN_MISSING("txn_checkpoint"));
}

static int
__txn_recover_pp(DB_ENV *dbenv, DB_PREPLIST *preplist, long count,
    long *retp, uint32_t flags)
{
	(void)preplist; (void)count; (void)retp; (void)flags;
	return (TXN_MISSING("txn_recover"));
}

static int
__txn_stat_pp(DB_ENV *dbenv, DB_TXN_STAT **statp, uint32_t flags)
{
	(void)statp; (void)flags;
	return (TXN_MISSING("txn_stat"));
}

static int
__txn_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	(void)flags;
	return (TXN_MISSING("txn_stat_print"));
}

void
__txn_dbenv_methods(DB_ENV *dbenv)
{
	dbenv->get_tx_max = __txn_get_tx_max;
	dbenv->get_tx_timestamp = __txn_get_tx_timestamp;
	dbenv->set_tx_max = __txn_set_tx_max;
	dbenv->set_tx_timestamp = __txn_set_tx_timestamp;
	dbenv->txn_begin = __txn_begin_pp;
	dbenv->txn_checkpoint = __txn_checkpoint_pp;
	dbenv->txn_recover = __txn_recover_pp;
	dbenv->txn_stat = __txn_stat_pp;
	dbenv->txn_stat_print = __txn_stat_print_pp;
}
