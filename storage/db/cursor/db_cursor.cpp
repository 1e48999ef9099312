/*
 * db/cursor/db_cursor.cpp --
 *	The life of a cursor: close (back to the handle's free queue),
 *	discard, duplicate counting, position comparison, duplication with
 *	or without the position, the cursor over an off-page duplicate tree,
 *	and the step that ends every cursor operation.  Also the bare
 *	cursor of the page layer and recovery, which has no access method
 *	and lives outside the handle's queues.
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"

/* Lock and unlock the handle's thread mutex; a failure is a panic code. */
#define	DBC_THREAD_LOCK(dbp)						\
	(MUTEX_LOCK((dbp)->env, (dbp)->thread_mutex) != 0 ?		\
	    DB_RUNRECOVERY : 0)
#define	DBC_THREAD_UNLOCK(dbp)						\
	(MUTEX_UNLOCK((dbp)->env, (dbp)->thread_mutex) != 0 ?		\
	    DB_RUNRECOVERY : 0)

int
__db_cursor_int(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags,
    DBC **dbcp)
{
	DBC *dbc;
	ENV *env;
	int ret;

	env = dbp->env;
	*dbcp = NULL;
	/* The cursor and its state in one block, freed with one free. */
	DB_RET(__os_calloc(env, 1, sizeof(DBC) + sizeof(DBC_AM_STATE), &dbc));
	dbc->internal = (DBC_AM_STATE *)(dbc + 1);
	dbc->dbtype = dbp->type;
	dbc->dbp = dbp;
	dbc->dbenv = env->dbenv;
	dbc->env = env;
	dbc->thread_info = ip;
	dbc->txn = txn;
	dbc->priority = dbp->priority;
	/* Without a handle locker the environment's default one serves. */
	dbc->default_locker = dbp->locker;
	if (dbc->default_locker == NULL && env->lk_handle != NULL &&
	    !(flags & DBC_RECOVER)) {
		if ((ret = __db_env_default_locker(env,
		    &dbc->default_locker)) != 0) {
			__os_free(env, dbc);
			return (ret);
		}
	}
	dbc->locker = txn != NULL ? txn->locker : dbc->default_locker;
	LOCK_INIT(dbc->mylock);
	memcpy(dbc->lock_object.fileid, dbp->fileid, DB_FILE_ID_SIZE);
	dbc->lock_item.data = &dbc->lock_object;
	dbc->lock_item.size = sizeof(dbc->lock_object);
	dbc->flags = flags | DBC_ACTIVE;
	*dbcp = dbc;
	return (0);
}

int
__dbc_close_int(DBC *dbc)
{
	if (dbc != NULL) {
		/* Buffers an item returned through the cursor grew. */
		__os_free(dbc->env, dbc->own_pkey.data);
		__os_free(dbc->env, dbc->own_key.data);
		__os_free(dbc->env, dbc->own_data.data);
		__os_free(dbc->env, dbc);
	}
	return (0);
}

/*
 * A cursor that owns its locker and lent it to copies made by DBC->dup
 * (DBC_LID_LENT), on its way back to the free queue: the locker goes to
 * an open cursor that still locks under it, in exchange for that
 * cursor's own, so that every locker keeps one owner.  Else the cursor,
 * reused by another thread, would lock under the locker the copy still
 * locks under, and a locker's lists and counts serve one thread at a
 * time.  The caller holds the handle's thread lock.
 */
static void
__dbc_pass_locker(DB *dbp, DBC *dbc)
{
	DB_LOCKER *lent;
	DBC *other;

	F_CLR(dbc, DBC_LID_LENT);
	lent = dbc->default_locker;
	for (other = dbp->active_queue.tqh_first; other != NULL;
	    other = other->links.tqe_next)
		if (other != dbc && other->locker == lent &&
		    F_ISSET(other, DBC_OWN_LID)) {
			dbc->default_locker = other->default_locker;
			other->default_locker = lent;
			/* Its own copies may lock under it, too. */
			F_SET(other, DBC_LID_LENT);
			return;
		}
}

/*
 * __dbc_release --
 *	Close a cursor: off the active queue, the access method's close, the
 *	concurrent data store lock, the transaction's count, onto the free
 *	queue (its off-page duplicate cursor first).
 */
int
__dbc_release(DBC *dbc)
{
	DB *dbp;
	DBC *opd;
	DB_TXN *txn;
	ENV *env;
	int cached, ret, unlisted;

	dbp = dbc->dbp;
	env = dbc->env;
	opd = dbc->internal != NULL ? dbc->internal->opd : NULL;
	ret = 0;

	/*
	 * The cursor of a DB->get outside a transaction, with no duplicate
	 * cursor, outside concurrent data store locking: on no queue, it has
	 * only its access method's close and the way back to its slot.
	 */
	if ((dbc->flags & (DBC_UNLISTED | DBC_OPCACHED)) ==
	    (DBC_UNLISTED | DBC_OPCACHED) && opd == NULL &&
	    dbc->txn == NULL && !F_ISSET(env, ENV_CDB)) {
		DB_ASSERT(env, F_ISSET(dbc, DBC_ACTIVE));
		F_CLR(dbc, DBC_ACTIVE | DBC_UNLISTED | DBC_OPCACHED);
		if (dbc->am_close != NULL)
			ret = dbc->am_close(dbc, PGNO_INVALID, NULL);
		if (!__db_opcache_give(dbp, dbc)) {
			DB_RET(DBC_THREAD_LOCK(dbp));
			__dbc_queue_append(&dbp->free_queue, dbc);
			DB_RET(DBC_THREAD_UNLOCK(dbp));
		}
		return (ret);
	}

	/* A cursor of DB->get is on no queue; its duplicate cursor is. */
	unlisted = F_ISSET(dbc, DBC_UNLISTED);
	cached = F_ISSET(dbc, DBC_OPCACHED) && opd == NULL;
	if (opd != NULL || !unlisted) {
		DB_RET(DBC_THREAD_LOCK(dbp));
		if (opd != NULL) {
			DB_ASSERT(env, F_ISSET(opd, DBC_ACTIVE));
			F_CLR(opd, DBC_ACTIVE);
			__dbc_queue_remove(&dbp->active_queue, opd);
			(void)__atomic_sub_fetch(&env->listed_cursors, 1,
			    __ATOMIC_RELEASE);
		}
		if (!unlisted) {
			DB_ASSERT(env, F_ISSET(dbc, DBC_ACTIVE));
			__dbc_queue_remove(&dbp->active_queue, dbc);
			if (F_ISSET(dbc, DBC_LID_LENT))
				__dbc_pass_locker(dbp, dbc);
			(void)__atomic_sub_fetch(&env->listed_cursors, 1,
			    __ATOMIC_RELEASE);
		}
		DB_RET(DBC_THREAD_UNLOCK(dbp));
	}
	DB_ASSERT(env, F_ISSET(dbc, DBC_ACTIVE));
	F_CLR(dbc, DBC_ACTIVE | DBC_UNLISTED | DBC_OPCACHED);

	if (dbc->am_close != NULL)
		ret = dbc->am_close(dbc, PGNO_INVALID, NULL);

	if (F_ISSET(env, ENV_CDB)) {
		if (LOCK_ISSET(dbc->mylock))
			DB_TRET(__lock_release(env, &dbc->mylock));
		LOCK_INIT(dbc->mylock);
		if (opd != NULL)
			LOCK_INIT(opd->mylock);
	}

	txn = dbc->txn;
	if (txn != NULL)
		txn->cursors--;

	if (opd != NULL && txn != NULL)
		txn->cursors--;
	if (!cached || !__db_opcache_give(dbp, dbc)) {
		DB_RET(DBC_THREAD_LOCK(dbp));
		if (opd != NULL)
			__dbc_queue_append(&dbp->free_queue, opd);
		__dbc_queue_append(&dbp->free_queue, dbc);
		DB_RET(DBC_THREAD_UNLOCK(dbp));
	}

	if (txn != NULL && F_ISSET(txn, TXN_FOR_CURSOR) && txn->cursors == 0)
		DB_TRET(__txn_do_commit(txn, 0));
	return (ret);
}

/*
 * __dbc_discard --
 *	Free a closed cursor that is on its handle's free queue.
 */
int
__dbc_discard(DBC *dbc)
{
	DB *dbp;

	dbp = dbc->dbp;
	DB_RET(DBC_THREAD_LOCK(dbp));
	__dbc_queue_remove(&dbp->free_queue, dbc);
	DB_RET(DBC_THREAD_UNLOCK(dbp));
	return (__dbc_free_memory(dbc));
}

/*
 * __dbc_free_memory --
 *	Free a cursor taken off every queue: its own buffers, its access
 *	method's part and the locker it owns.
 */
int
__dbc_free_memory(DBC *dbc)
{
	ENV *env;
	int ret;

	env = dbc->env;
	ret = 0;
	__os_free(env, dbc->own_pkey.data);
	__os_free(env, dbc->own_key.data);
	__os_free(env, dbc->own_data.data);
	if (dbc->am_destroy != NULL)
		ret = dbc->am_destroy(dbc);
	if (env->lk_handle != NULL && F_ISSET(dbc, DBC_OWN_LID) &&
	    dbc->default_locker != NULL)
		DB_TRET(__lock_locker_discard(env, dbc->default_locker));
	__os_free(env, dbc);
	return (ret);
}

/*
 * __dbc_count --
 *	The number of data items of the cursor's current key.
 */
int
__dbc_count(DBC *dbc, db_recno_t *countp)
{
	/* A partitioned cursor counts through its sub-cursor. */
	if (F_ISSET(dbc, DBC_PARTITIONED))
		return (__partc_count(dbc, countp));
	switch (dbc->dbtype) {
	case DB_BTREE:
		if (DB_IS_COMPRESSED(dbc->dbp))
			return (__bamc_compressed_count(dbc, countp));
		return (__bamc_dup_count(dbc, countp));
	case DB_HASH:
		if (dbc->internal->opd == NULL)
			return (__hamc_dup_count(dbc, countp));
		return (__bamc_dup_count(dbc, countp));
	case DB_RECNO:
	case DB_QUEUE:
		*countp = 1;
		return (0);
	default:
		return (__db_type_unexpected(dbc->env, "__dbc_count",
		    dbc->dbtype));
	}
}

/*
 * __dbc_compare --
 *	*resultp = 0 when both cursors stand on the same item, else 1.
 */
int
__dbc_compare(DBC *dbc, DBC *other, int *resultp)
{
	DBC_AM_STATE *a, *b;
	DBC *ca, *cb;
	ENV *env;

	env = dbc->env;
	if (dbc->dbp != other->dbp) {
		*resultp = 1;
		return (0);
	}
	if (DB_IS_COMPRESSED(dbc->dbp))
		return (__bamc_compressed_cmp(dbc, other, resultp));
	/* Partitioned cursors compare their sub-cursors. */
	if (F_ISSET(dbc, DBC_PARTITIONED))
		return (__partc_compare(dbc, other, resultp));
	if (!DBC_POSITIONED(dbc) || !DBC_POSITIONED(other)) {
		__db_errx(env,
		    "Both cursors must be initialized before calling DBC->cmp.");
		return (EINVAL);
	}
	ca = dbc;
	cb = other;
	for (;;) {
		a = ca->internal;
		b = cb->internal;
		/*
		 * A hash cursor's page and slot can be out of date (it finds
		 * its pair again by key): the hash compare decides, and two
		 * cursors on one pair go on into their duplicate trees.
		 */
		if (ca->dbtype == DB_HASH) {
			DB_RET(__hamc_compare(ca, cb, resultp));
			if (*resultp != 0 || (a->opd == NULL && b->opd == NULL))
				return (0);
		} else if (a->pgno != b->pgno || a->indx != b->indx) {
			*resultp = 1;
			return (0);
		}
		if (a->opd == NULL || b->opd == NULL) {
			if (a->opd != NULL || b->opd != NULL) {
				__db_errx(env, "DBCursor->cmp mismatched off "
				    "page duplicate cursor pointers.");
				return (EINVAL);
			}
			*resultp = 0;
			switch (ca->dbtype) {
			case DB_BTREE:
			case DB_RECNO:
				return (__bamc_compare_positions(ca, cb,
				    resultp));
			case DB_HASH:
				return (__hamc_compare(ca, cb, resultp));
			default:
				return (0);
			}
		}
		ca = a->opd;
		cb = b->opd;
	}
}

/*
 * __dbc_idup --
 *	A new cursor on the same handle, transaction and locker; with
 *	DB_POSITION it stands where the cursor stands.
 */
int
__dbc_idup(DBC *dbc, DBC **dbcp, uint32_t flags)
{
	DBC *dbc_n;
	DBC_AM_STATE *from, *to;
	ENV *env;
	int ret;

	env = dbc->env;
	from = dbc->internal;
	dbc_n = NULL;
	DB_RET(__db_cursor_alloc(dbc->dbp, dbc->thread_info, dbc->txn,
	    dbc->dbtype, from->root,
	    F_ISSET(dbc, DBC_OPD) | DBC_ALLOC_DUP, dbc->locker, &dbc_n));
	to = dbc_n->internal;

	if (flags == DB_POSITION) {
		/* The copy is listed and goes back to the free queue. */
		dbc_n->flags |= dbc->flags & ~(uint32_t)(DBC_OWN_LID |
		    DBC_UNLISTED | DBC_OPCACHED | DBC_LID_LENT);
		to->indx = from->indx;
		to->pgno = from->pgno;
		to->root = from->root;
		to->lock_mode = from->lock_mode;
		to->stream_start_pgno = from->stream_start_pgno;
		to->stream_off = from->stream_off;
		to->stream_curr_pgno = from->stream_curr_pgno;
		/* A partitioned cursor duplicates its sub-cursor. */
		if (F_ISSET(dbc, DBC_PARTITIONED))
			ret = __partc_clone(dbc, dbc_n);
		else switch (dbc->dbtype) {
		case DB_BTREE:
		case DB_RECNO:
			ret = __bamc_clone(dbc, dbc_n, flags);
			break;
		case DB_HASH:
			ret = __hamc_copy_position(dbc, dbc_n);
			break;
		case DB_QUEUE:
			ret = __qamc_copy_position(dbc, dbc_n);
			break;
		default:
			ret = __db_type_unexpected(env, "__dbc_idup",
			    dbc->dbtype);
			break;
		}
		if (ret != 0)
			goto err;
	} else if (F_ISSET(dbc, DBC_BULK))
		to->pgno = from->pgno;

	F_SET(dbc_n, dbc->flags & (DBC_BULK | DBC_READ_COMMITTED |
	    DBC_READ_UNCOMMITTED | DBC_WRITECURSOR));

	if (F_ISSET(env, ENV_CDB) && !F_ISSET(dbc_n, DBC_OPD))
		DB_ERR(__lock_acquire(env, dbc_n->locker, 0,
		    &dbc_n->lock_item, F_ISSET(dbc, DBC_WRITECURSOR) ?
		    DB_LOCK_IWRITE : DB_LOCK_READ, &dbc_n->mylock));

	dbc_n->priority = dbc->priority;
	to->parent = from->parent;
	*dbcp = dbc_n;
	return (0);

err:	(void)__dbc_release(dbc_n);
	return (ret);
}

/*
 * __dbc_duplicate --
 *	__dbc_idup of the cursor and of its off-page duplicate cursor.
 */
int
__dbc_duplicate(DBC *dbc, DBC **dbcp, uint32_t flags)
{
	DBC *dbc_n, *opd_n;
	int ret;

	dbc_n = opd_n = NULL;
	DB_ERR(__dbc_idup(dbc, &dbc_n, flags));
	if (dbc->internal->opd != NULL) {
		DB_ERR(__dbc_idup(dbc->internal->opd, &opd_n, flags));
		opd_n->internal->parent = dbc_n;
		dbc_n->internal->opd = opd_n;
	}
	*dbcp = dbc_n;
	return (0);

err:	if (dbc_n != NULL)
		(void)__dbc_release(dbc_n);
	if (opd_n != NULL && dbc_n == NULL)
		(void)__dbc_release(opd_n);
	return (ret);
}

/*
 * __dbc_open_offpage_dup --
 *	The cursor over the off-page duplicate tree rooted at root.
 */
int
__dbc_open_offpage_dup(DBC *dbc, db_pgno_t root, DBC *old, DBC **opdp)
{
	DB *dbp;
	DBC *opd;
	int ret;

	dbp = dbc->dbp;
	DB_RET(__db_cursor_alloc(dbp, dbc->thread_info, dbc->txn,
	    dbp->dup_compare != NULL ? DB_BTREE : DB_RECNO, root, DBC_OPD,
	    dbc->locker, &opd));
	opd->priority = dbc->priority;
	opd->internal->parent = dbc;
	*opdp = opd;
	ret = 0;
	if (old != NULL)
		ret = __dbc_release(old);
	return (ret);
}

/* Put back the page a cursor and its off-page duplicate cursor hold. */
static int
__dbc_put_page(DBC *dbc)
{
	DBC_AM_STATE *cp;
	int ret;

	ret = 0;
	cp = dbc->internal;
	if (cp->page != NULL) {
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info,
		    cp->page, dbc->priority);
		cp->page = NULL;
	}
	return (ret);
}

static int
__dbc_put_pages(DBC *dbc)
{
	int ret;

	ret = __dbc_put_page(dbc);
	if (dbc->internal->opd != NULL)
		DB_TRET(__dbc_put_page(dbc->internal->opd));
	return (ret);
}

/*
 * __dbc_finish_op --
 *	End an operation that worked on the duplicate work of dbc: put the
 *	pages back and, when it did not fail, move the new position into
 *	dbc; the duplicate is closed holding the old one.
 */
int
__dbc_finish_op(DBC *dbc, DBC *work, int failed)
{
	DBC_AM_STATE *tmp;
	DB *dbp;
	int ret;

	dbp = dbc->dbp;
	ret = __dbc_put_pages(dbc);
	if (work != NULL && work != dbc) {
		DB_TRET(__dbc_put_pages(work));
		if (failed == 0 && ret == 0) {
			tmp = dbc->internal;
			dbc->internal = work->internal;
			work->internal = tmp;
			if (dbc->internal->opd != NULL)
				dbc->internal->opd->internal->parent = dbc;
			if (work->internal->opd != NULL)
				work->internal->opd->internal->parent = work;
		}
		DB_TRET(__dbc_release(work));

		if (F_ISSET(dbp, DB_AM_READ_UNCOMMITTED) &&
		    dbc->internal->lock_mode == DB_LOCK_WRITE) {
			int t_ret = 0;
			if (LOCK_ISSET(dbc->internal->lock))
				t_ret = __db_pagelock_put(dbc,
				    &dbc->internal->lock);
			if (t_ret == 0)
				dbc->internal->lock_mode = DB_LOCK_WAS_WRITE;
			DB_TRET(t_ret);
		}
	}
	return (ret);
}

int
__db_cursor_readonly_error(ENV *env)
{
	__db_errx(env, "Write attempted on read-only cursor");
	return (EPERM);
}

/*
 * __dbc_write_access --
 *	Before a write in a concurrent data store environment: a read-only
 *	cursor is refused, a write cursor upgrades its lock.
 */
int
__dbc_write_access(DBC *dbc)
{
	ENV *env;

	env = dbc->env;
	if (!F_ISSET(env, ENV_CDB))
		return (0);
	if (!F_ISSET(dbc, DBC_WRITECURSOR | DBC_WRITER))
		return (__db_cursor_readonly_error(env));
	if (F_ISSET(dbc, DBC_WRITECURSOR))
		return (__lock_acquire(env, dbc->locker, DB_LOCK_UPGRADE,
		    &dbc->lock_item, DB_LOCK_WRITE, &dbc->mylock));
	return (0);
}

/* After a write: a write cursor returns to its intent-write lock. */
void
__dbc_write_done(DBC *dbc)
{
	if (F_ISSET(dbc->env, ENV_CDB) && F_ISSET(dbc, DBC_WRITECURSOR))
		(void)__lock_downgrade(dbc->env, &dbc->mylock,
		    DB_LOCK_IWRITE, 0);
}
