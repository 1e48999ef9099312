/*
 * db/ops/db_truncate.cpp --
 *	DB->truncate: empty an open database and say how many records it
 *	held.  No cursor of any handle on the file may be positioned while
 *	it runs, a secondary index cannot be truncated on its own, and the
 *	secondaries of a primary are emptied first.  A transactional handle
 *	without a transaction runs in one of its own, aborted on failure, so
 *	that emptied secondaries come back with the primary.
 *
 *	A B-tree or recno tree gives up its pages (bt_truncate.cpp), each
 *	free logged, and its root becomes an empty leaf; the count is the
 *	number of key/data pairs discarded (every duplicate counts).
 */
#include "kdb_int.h"
#include "db/handle/db_handle.h"
#include "db/cursor/db_cursor.h"
#include "db/ops/db_ops.h"
#include "db/ops/partition.h"

/*
 * __db_cursors_active_check --
 *	EINVAL when a cursor of any handle on dbp's file is positioned (has
 *	a current page), 0 when none is; DB_RUNRECOVERY when a mutex fails.
 */
int
__db_cursors_active_check(DB *dbp)
{
	DB *ldbp;
	DBC *dbc;
	ENV *env;
	int found;

	env = dbp->env;
	found = 0;
	if (MUTEX_LOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	for (ldbp = __db_dblist_file_first(env, dbp);
	    !found && ldbp != NULL && ldbp->curadj_id == dbp->curadj_id;
	    ldbp = ldbp->dblist_links.next) {
		if (MUTEX_LOCK(env, ldbp->thread_mutex) != 0) {
			(void)MUTEX_UNLOCK(env, env->mtx_dblist);
			return (DB_RUNRECOVERY);
		}
		for (dbc = ldbp->active_queue.tqh_first;
		    dbc != NULL && !found; dbc = dbc->links.tqe_next)
			if (dbc->internal != NULL &&
			    ((DBC_AM_STATE *)dbc->internal)->pgno !=
			    PGNO_INVALID)
				found = 1;
		if (MUTEX_UNLOCK(env, ldbp->thread_mutex) != 0) {
			(void)MUTEX_UNLOCK(env, env->mtx_dblist);
			return (DB_RUNRECOVERY);
		}
	}
	if (MUTEX_UNLOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	return (found ? EINVAL : 0);
}

/*
 * __db_truncate_records --
 *	Empty dbp and its secondaries; *countp is dbp's own count.
 */
int
__db_truncate_records(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    uint32_t *countp)
{
	DB *sdbp;
	DBC *dbc;
	ENV *env;
	uint32_t scount;
	int ret;

	env = dbp->env;
	if (dbp->type != DB_QUEUE) {
		DB_RET(__db_secondary_first(dbp, &sdbp));
		for (; sdbp != NULL;) {
			if ((ret = __db_truncate_records(sdbp, ip, txn,
			    &scount)) != 0) {
				(void)__db_secondary_done(sdbp, txn);
				return (ret);
			}
			DB_RET(__db_secondary_next(&sdbp, txn));
		}
	}
	DB_RET(__env_panic_check(env));
	DB_RET(__db_test_point(dbp, DB_TEST_PREDESTROY));
	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc,
	    F_ISSET(env, ENV_CDB) ? DB_WRITECURSOR : 0));
	if (DB_IS_PARTITIONED(dbp))
		ret = __part_truncate_all(dbc, countp);
	else switch (dbp->type) {
	case DB_BTREE:
	case DB_RECNO:
		ret = __bam_truncate_tree(dbc, countp);
		break;
	case DB_HASH:
		ret = __ham_truncate_db(dbc, countp);
		break;
	/* Queue truncate (qam/qam_cursor.cpp). */
	case DB_QUEUE:
		ret = __qam_truncate_db(dbc, countp);
		break;
	default:
		ret = __db_type_unexpected(env, "DB->truncate", dbp->type);
		break;
	}
	DB_TRET(__dbc_release(dbc));
	if (ret != 0)
		return (ret);
	DB_RET(__env_panic_check(env));
	return (__db_test_point(dbp, DB_TEST_POSTDESTROY));
}

/*
 * __db_truncate_pp --
 *	DB->truncate.
 */
int
__db_truncate_pp(DB *dbp, DB_TXN *txn, uint32_t *countp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	uint32_t count;
	int gate, local, ret;

	env = dbp->env;
	count = 0;
	flags &= ~(uint32_t)DB_AUTO_COMMIT;
	if (F_ISSET(dbp, DB_AM_SECONDARY)) {
		__db_errx(env, "DB->truncate forbidden on secondary indices");
		return (EINVAL);
	}
	DB_RET(__db_flags_check(env, "DB->truncate", flags, 0));
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->truncate", 0));
	DB_RET(__env_enter(env, &ip));
	gate = local = 0;
	if ((ret = __db_cursors_active_check(dbp)) != 0) {
		__db_errx(env, "DB->truncate not permitted with active cursors");
		goto out;
	}
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 0)) != 0)
			goto out;
		gate = 1;
	}
	if (F_ISSET(dbp, DB_AM_RDONLY)) {
		ret = __db_readonly_error(env, "DB->truncate");
		goto leave;
	}
	if (txn == NULL && F_ISSET(dbp, DB_AM_TXN)) {
		if ((ret = __txn_do_begin(env, ip, NULL, &txn, 0)) != 0)
			goto leave;
		local = 1;
	}
	if ((ret = __db_txn_arg_check(dbp, txn, NULL, 0)) == 0)
		ret = __db_truncate_records(dbp, ip, txn, &count);
	if (local)
		ret = __db_txn_auto_resolve(env, txn, 0, ret);
	if (ret == 0 && countp != NULL)
		*countp = count;

leave:	if (gate)
		DB_TRET(__rep_api_leave(env));
out:	ENV_LEAVE(env, ip);
	return (ret);
}
