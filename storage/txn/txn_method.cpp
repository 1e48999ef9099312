/*
 * txn/txn_method.cpp --
 *	The transaction configuration of the environment handle (tx_max,
 *	the recovery timestamp), the failure check that aborts the
 *	transactions of dead threads, and the transaction slots of the
 *	method table (checkpoints: txn_chkpt.cpp; prepared transactions
 *	after recovery: txn_prepared.cpp).
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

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

static int
__txn_set_tx_max(DB_ENV *dbenv, uint32_t max)
{
	DB_RET(__env_illegal_after_open(dbenv->env, "DB_ENV->set_tx_max"));
	dbenv->tx_max = max;
	return (0);
}

static int
__txn_get_tx_max(DB_ENV *dbenv, uint32_t *maxp)
{
	ENV *env;

	env = dbenv->env;
	if (ENV_OPENED(env) && env->tx_handle == NULL)
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->get_tx_max", DB_INIT_TXN));
	*maxp = env->tx_handle != NULL ?
	    env->tx_handle->region->max_txns : dbenv->tx_max;
	return (0);
}

static int
__txn_set_tx_timestamp(DB_ENV *dbenv, time_t *timestamp)
{
	DB_RET(__env_illegal_after_open(dbenv->env,
	    "DB_ENV->set_tx_timestamp"));
	dbenv->tx_timestamp = (int64_t)*timestamp;
	return (0);
}

static int
__txn_get_tx_timestamp(DB_ENV *dbenv, time_t *timestampp)
{
	*timestampp = (time_t)dbenv->tx_timestamp;
	return (0);
}

/* The thread-id text of a record's beginning thread. */
static const char *
__txn_thread_text(ENV *env, const TXN_RECORD *td, char *buf)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	if (dbenv->thread_id_string != NULL)
		return (dbenv->thread_id_string(dbenv,
		    (db_pid_t)td->pid, (db_threadid_t)td->tid, buf));
	return (__env_thread_id_text(dbenv,
	    (db_pid_t)td->pid, (db_threadid_t)td->tid, buf));
}

/*
 * __txn_failchk_handles --
 *	Give every descendant of td a handle under parent, children first in
 *	each record's kids order, so that aborting the top-level handle
 *	aborts the whole family.  The family is walked with an explicit
 *	stack of handles whose records still have kids to visit.
 */
static int
__txn_failchk_handles(ENV *env, DB_TXN *top)
{
	DB_TXN *parent, *kid, **stack, **nstack;
	TXN_RECORD *td;
	roff_t off;
	uint32_t depth, slots;
	char buf[128];
	int ret;

	slots = 16;
	if ((ret = __os_malloc(env, slots * sizeof(DB_TXN *), &stack)) != 0)
		return (ret);
	depth = 0;
	stack[depth++] = top;
	while (depth > 0) {
		parent = stack[--depth];
		for (off = parent->record->kids.first; off != 0;
		    off = td->child_links.next) {
			td = __txn_record_addr(env, off);
			if (F_ISSET(td, TXN_RECORD_INMEMORY)) {
				ret = __db_thread_failed_error(env,
				    "Transaction has in memory logs",
				    (int)top->record->pid, top->record->tid);
				(void)buf;
				goto err;
			}
			if ((ret = __os_calloc(env,
			    1, sizeof(DB_TXN), &kid)) != 0)
				goto err;
			if ((ret = __txn_continue_handle(env, kid, td)) != 0) {
				__os_free(env, kid);
				goto err;
			}
			F_SET(kid, TXN_LIBRARY_OWNED | TXN_SYNC);
			kid->parent = parent;
			kid->child_next = parent->kids;
			if (parent->kids != NULL)
				parent->kids->child_prev = kid;
			parent->kids = kid;
			if ((ret = __txn_handle_link(env, kid)) != 0)
				goto err;
			if (td->kids.first == 0)
				continue;
			if (depth == slots) {
				nstack = stack;
				if ((ret = __os_realloc(env, 2 * slots *
				    sizeof(DB_TXN *), &nstack)) != 0)
					goto err;
				stack = nstack;
				slots *= 2;
			}
			stack[depth++] = kid;
		}
	}
err:	__os_free(env, stack);
	return (ret);
}

/*
 * __txn_failchk_abort_dead --
 *	Abort every unprepared top-level transaction a dead thread began,
 *	with all its descendants.
 */
int
__txn_failchk_abort_dead(ENV *env)
{
	DB_ENV *dbenv;
	DB_TXN *txn;
	TXN_RECORD *td;
	char buf[128];
	int ret;

	dbenv = env->dbenv;
	if (dbenv->is_alive == NULL)
		return (0);
	for (;;) {
		if ((ret = __txn_region_lock(env)) != 0)
			return (ret);
		for (td = __txn_active_first(env); td != NULL;
		    td = __txn_active_next(env, td)) {
			if (td->parent == 0 && td->status != TXN_PREPARED &&
			    !__env_failchk_alive(env,
			    (db_pid_t)td->pid, (db_threadid_t)td->tid, 0))
				break;
		}
		if (td == NULL)
			return (__txn_region_unlock(env));
		if (F_ISSET(td, TXN_RECORD_INMEMORY)) {
			(void)__txn_region_unlock(env);
			return (__db_thread_failed_error(env,
			    "Transaction has in memory logs",
			    (int)td->pid, td->tid));
		}
		if ((ret = __txn_region_unlock(env)) != 0)
			return (ret);

		if ((ret = __os_calloc(env, 1, sizeof(DB_TXN), &txn)) != 0)
			return (ret);
		if ((ret = __txn_continue_handle(env, txn, td)) != 0) {
			__os_free(env, txn);
			return (ret);
		}
		F_SET(txn, TXN_LIBRARY_OWNED | TXN_SYNC);
		if ((ret = __txn_handle_link(env, txn)) != 0)
			return (ret);
		/* Linked first: a failure here leaves region close to clean up. */
		if ((ret = __txn_failchk_handles(env, txn)) != 0)
			return (ret);

		__db_msg(env, "Aborting txn %#lx: %s",
		    (unsigned long)txn->txnid, __txn_thread_text(env, td, buf));
		if (__txn_do_abort(txn) != 0)
			return (__db_thread_failed_error(env,
			    "Transaction abort failed", (int)td->pid, td->tid));
	}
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
