/*
 * txn/txn_cdsgroup.cpp --
 *	Concurrent data store groups: DB_ENV->cdsgroup_begin hands out a
 *	stand-in DB_TXN whose one locker every cursor and operation of the
 *	group shares, so that their CDS locks never block each other.  Its
 *	commit releases every lock of the group at once; the other
 *	transaction operations are refused.
 */
#include "kdb_int.h"

static int
__cdsgroup_notsup(ENV *env, const char *meth)
{
	__db_errx(env, "CDS groups do not support %s", meth);
	return (EINVAL);
}

static int
__cdsgroup_abort(DB_TXN *txn)
{
	return (__cdsgroup_notsup(txn->mgr->env, "abort"));
}

static int
__cdsgroup_discard(DB_TXN *txn, uint32_t flags)
{
	(void)flags;
	return (__cdsgroup_notsup(txn->mgr->env, "discard"));
}

static int
__cdsgroup_get_name(DB_TXN *txn, const char **namep)
{
	*namep = NULL;
	return (__cdsgroup_notsup(txn->mgr->env, "get_name"));
}

static int
__cdsgroup_prepare(DB_TXN *txn, uint8_t *gid)
{
	(void)gid;
	return (__cdsgroup_notsup(txn->mgr->env, "prepare"));
}

static int
__cdsgroup_set_name(DB_TXN *txn, const char *name)
{
	(void)name;
	return (__cdsgroup_notsup(txn->mgr->env, "set_name"));
}

static int
__cdsgroup_set_timeout(DB_TXN *txn, db_timeout_t timeout, uint32_t flags)
{
	(void)timeout;
	(void)flags;
	return (__cdsgroup_notsup(txn->mgr->env, "set_timeout"));
}

static uint32_t
__cdsgroup_id(DB_TXN *txn)
{
	return (txn->txnid);
}

/*
 * __cdsgroup_commit --
 *	End the group: refused while a cursor of the group is open; else
 *	every lock of the group's locker goes, then the handle and the
 *	locker.  The handle is gone once the locks are released.
 */
static int
__cdsgroup_commit(DB_TXN *txn, uint32_t flags)
{
	DB_LOCKER *locker;
	DB_LOCKREQ req;
	ENV *env;
	int ret;

	(void)flags;
	env = txn->mgr->env;
	if (txn->cursors != 0) {
		__db_errx(env, "CDS group has active cursors");
		return (EINVAL);
	}
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_PUT_ALL;
	ret = __lock_vec_apply(env, txn->locker, 0, &req, 1, NULL);

	locker = txn->locker;
	__os_free(env, txn->mgr);
	__os_free(env, txn);
	DB_TRET(__lock_locker_discard(env, locker));
	return (ret);
}

int
__cdsgroup_begin_pp(DB_ENV *dbenv, DB_TXN **txnpp)
{
	DB_THREAD_INFO *ip;
	DB_TXN *txn;
	ENV *env;
	int ret;

	env = dbenv->env;
	*txnpp = NULL;
	DB_RET(__env_illegal_before_open(env, "cdsgroup_begin"));
	if (!F_ISSET(env, ENV_CDB))
		return (__env_subsystem_missing_error(env, "cdsgroup_begin", 0));
	DB_RET(__env_enter(env, &ip));

	txn = NULL;
	if ((ret = __os_calloc(env, 1, sizeof(DB_TXN), &txn)) != 0)
		goto err;
	if ((ret = __os_calloc(env, 1, sizeof(DB_TXNMGR), &txn->mgr)) != 0)
		goto err;
	txn->mgr->env = env;
	if ((ret = __lock_allocate_id(env, &txn->txnid, &txn->locker)) != 0)
		goto err;

	txn->flags = TXN_CDSGROUP;
	txn->abort = __cdsgroup_abort;
	txn->commit = __cdsgroup_commit;
	txn->discard = __cdsgroup_discard;
	txn->get_name = __cdsgroup_get_name;
	txn->id = __cdsgroup_id;
	txn->prepare = __cdsgroup_prepare;
	txn->set_name = __cdsgroup_set_name;
	txn->set_timeout = __cdsgroup_set_timeout;
	*txnpp = txn;
	ENV_LEAVE(env, ip);
	return (0);

err:	if (txn != NULL) {
		__os_free(env, txn->mgr);
		__os_free(env, txn);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}
