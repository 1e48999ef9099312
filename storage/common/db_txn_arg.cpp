/*
 * common/db_txn_arg.cpp --
 *	Whether a transaction handed to a database operation may be used
 *	with the handle: a transactional handle needs one for writes, a
 *	non-transactional one takes none, a concurrent-data-store group
 *	only in such an environment, a transaction of the handle's own
 *	environment, and none but the builder's while a secondary index is
 *	being built.
 */
#include "kdb_int.h"
#include "common/common_int.h"

int
__db_txn_deadlock_pending_error(const ENV *env, DB_TXN *txn)
{
	__db_errx(env, "%s%sprevious transaction deadlock return not resolved",
	    txn->name != NULL ? txn->name : "", txn->name != NULL ? ": " : "");
	return (EINVAL);
}

int
__db_txn_arg_check(DB *dbp, DB_TXN *txn, DB_LOCKER *assoc_locker,
    int read_op)
{
	ENV *env;

	env = dbp->env;
	if (LOCK_IN_RECOVERY(env) || F_ISSET(dbp, DB_AM_RECOVER))
		return (0);
	if (txn == NULL) {
		if (!read_op && F_ISSET(dbp, DB_AM_TXN)) {
			__db_errx(env, "Transaction not specified for a "
			    "transactional database");
			return (EINVAL);
		}
		return (0);
	}
	if (F_ISSET(txn, TXN_CDSGROUP)) {
		if (F_ISSET(env, ENV_CDB))
			return (0);
		__db_errx(env, "CDS groups can only be used in a CDS "
		    "environment");
		return (EINVAL);
	}
	if (env->tx_handle == NULL)
		return (__db_no_txn_env_error(env));
	if (!F_ISSET(dbp, DB_AM_TXN)) {
		__db_errx(env,
		    "Transaction specified for a non-transactional database");
		return (EINVAL);
	}
	if (F_ISSET(txn, TXN_DEADLOCK_PENDING))
		return (__db_txn_deadlock_pending_error(env, txn));
	if (!read_op && dbp->associate_locker != NULL &&
	    dbp->associate_locker != assoc_locker) {
		__db_errx(env,
		    "Operation forbidden while secondary index is being created");
		return (EINVAL);
	}
	if (txn->mgr != NULL && txn->mgr->env != env) {
		__db_errx(env,
		    "Transaction and database from different environments");
		return (EINVAL);
	}
	return (0);
}
