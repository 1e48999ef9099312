/*
 * qam/qam_cursor.cpp --
 *	The record operations of a queue: a cursor positions on a record
 *	number, reads records forward and backward inside the window
 *	[first_recno, cur_recno), consumes from the head, stores at a given
 *	record number, appends at the tail and deletes.  The meta page is
 *	the serialisation point: every operation locks it (write for the
 *	operations that change the queue) for as long as it runs, and every
 *	change of a data page or of the head and tail is logged with the
 *	queue records before it is made.  A writer write-locks the record it
 *	changes for its transaction; consumers skip records that another
 *	transaction holds; a reader read-locks the record it returns
 *	(write-locks with DBC_RMW), waiting for it with nothing of the
 *	queue held.
 */
#include "kdb_int.h"
#include "db/cursor/db_bulk.h"
#include "db/cursor/db_am_calls.h"

/* One operation's hold on the meta page. */
typedef struct {
	DB_OPLOCK lock;			/* The table lock. */
	QMETA	*meta;
	int	 dirty;
} QAM_META_HOLD;

static int
__qam_meta_take(DBC *dbc, QAM_META_HOLD *h, int write)
{
	QUEUE_SETTINGS *q;
	db_pgno_t pgno;

	q = QUEUE_OF(dbc->dbp);
	h->meta = NULL;
	h->dirty = 0;
	pgno = q->q_meta;
	DB_RET(__am_oplock_get(dbc, pgno, write, &h->lock));
	return (__memp_page_get(dbc->dbp->cache_file, &pgno, dbc->thread_info,
	    dbc->txn, write ? DB_MPOOL_DIRTY : 0, &h->meta));
}

static int
__qam_meta_give(DBC *dbc, QAM_META_HOLD *h)
{
	int ret;

	ret = 0;
	if (h->meta != NULL)
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, h->meta,
		    dbc->priority);
	h->meta = NULL;
	/*
	 * The table lock serialises one operation only, never a whole
	 * transaction: an abort's undo locks the meta page for itself.  The
	 * records are what a transaction keeps locked.
	 */
	DB_TRET(__am_oplock_put(dbc, &h->lock));
	return (ret);
}

/*
 * Lock record recno in mode for the cursor's transaction (outside one the
 * lock is given back at once, unless keepp asks for it: the caller then
 * holds it in *keepp until it puts it with __db_pagelock_put).  With
 * nowait a lock another locker holds is refused at once and *grantedp is
 * 0: a record to skip or to wait for.
 */
static int
__qam_lock_record_keep(DBC *dbc, db_recno_t recno, db_lockmode_t mode,
    int nowait, int *grantedp, DB_LOCK *keepp)
{
	DB_LOCK lock;
	int ret;

	*grantedp = 0;
	LOCK_INIT(lock);
	ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, recno, mode,
	    DB_PGLOCK_RECORD | (nowait ? DB_PGLOCK_NOWAIT : 0), &lock);
	if (nowait && (ret == DB_LOCK_NOTGRANTED || ret == DB_LOCK_DEADLOCK))
		return (0);
	DB_RET(ret);
	*grantedp = 1;
	if (keepp != NULL) {
		*keepp = lock;
		return (0);
	}
	return (__db_pagelock_put(dbc, &lock));
}

static int
__qam_lock_record(DBC *dbc, db_recno_t recno, db_lockmode_t mode,
    int nowait, int *grantedp)
{
	return (__qam_lock_record_keep(dbc, recno, mode, nowait, grantedp,
	    NULL));
}

/* Write-lock record recno, waiting for it. */
static int
__qam_lock_write(DBC *dbc, db_recno_t recno)
{
	int granted;

	return (__qam_lock_record(dbc, recno, DB_LOCK_WRITE, 0, &granted));
}

/*
 * Write-lock record recno for an operation that holds the meta page and
 * the table lock.  A record another transaction holds is waited for with
 * both given back: its holder needs them for its next operation on the
 * queue, and neither is a lock the deadlock detector sees as the waiter's
 * (the latch is no lock, the table lock has a locker of its own).  Both
 * are then taken again and *retakenp is 1: the caller looks at the meta
 * page anew and asks again (the lock is then its own).
 */
static int
__qam_lock_write_held(DBC *dbc, QAM_META_HOLD *h, db_recno_t recno,
    int *retakenp)
{
	int granted;

	*retakenp = 0;
	DB_RET(__qam_lock_record(dbc, recno, DB_LOCK_WRITE, 1, &granted));
	if (granted)
		return (0);
	*retakenp = 1;
	DB_RET(__qam_meta_give(dbc, h));
	DB_RET(__qam_lock_write(dbc, recno));
	return (__qam_meta_take(dbc, h, 1));
}

/* The slot of record recno on its pinned data page. */
static uint8_t *
__qam_slot(DB *dbp, PAGE *pg, db_recno_t recno)
{
	QUEUE_SETTINGS *q;
	uint32_t indx;

	q = QUEUE_OF(dbp);
	indx = QAM_RECNO_INDEX(q->rec_page, PGNO(pg), recno);
	return ((uint8_t *)pg + QAM_PAGE_OVERHEAD(dbp) +
	    indx * QAM_SLOT_SIZE(q->re_len));
}

/*
 * Pin the data page of recno; with create (a write) it is made when it
 * was never written and returned dirty.  *pgp is NULL when the page, or
 * the extent file that would hold it, does not exist, and for a page
 * that was never written.
 */
static int
__qam_page_pin_at(DBC *dbc, db_recno_t recno, int create, PAGE **pgp,
    int *holep)
{
	QUEUE_SETTINGS *q;
	db_pgno_t pgno;
	int ret;

	q = QUEUE_OF(dbc->dbp);
	*pgp = NULL;
	*holep = 0;
	pgno = QAM_RECNO_PAGE(q->rec_page, recno);
	ret = __qam_fget(dbc, pgno,
	    create ? DB_MPOOL_CREATE | DB_MPOOL_DIRTY : 0, pgp);
	if ((ret == DB_PAGE_NOTFOUND || ret == ENOENT) && !create) {
		*pgp = NULL;
		return (0);
	}
	DB_RET(ret);
	if (PGNO(*pgp) == PGNO_INVALID && create) {
		PGNO(*pgp) = pgno;
		TYPE(*pgp) = P_QAMDATA;
		LSN_NOT_LOGGED(LSN(*pgp));
	} else if (PGNO(*pgp) == PGNO_INVALID) {
		/* A hole in the file: no record was ever stored there. */
		ret = __qam_fput(dbc, pgno, *pgp);
		*pgp = NULL;
		*holep = 1;
		return (ret);
	} else if (PGNO(*pgp) != pgno || TYPE(*pgp) != P_QAMDATA) {
		(void)__qam_fput(dbc, pgno, *pgp);
		*pgp = NULL;
		return (__db_page_format_error(dbc->env, pgno));
	}
	return (0);
}

/* __qam_page_pin_at without telling a hole from a missing page. */
static int
__qam_page_pin(DBC *dbc, db_recno_t recno, int create, PAGE **pgp)
{
	int hole;

	return (__qam_page_pin_at(dbc, recno, create, pgp, &hole));
}

static int
__qam_page_unpin(DBC *dbc, PAGE **pgp)
{
	int ret;

	if (*pgp == NULL)
		return (0);
	ret = __qam_fput(dbc, PGNO(*pgp), *pgp);
	*pgp = NULL;
	return (ret);
}

/* Make the pinned data page of a change writable. */
static int
__qam_page_dirty(DBC *dbc, PAGE **pgp)
{
	return (__qam_fdirty(dbc, PGNO(*pgp), pgp, 0));
}

/* Whether recno lies inside the live window of the meta page. */
static int
__qam_in_window(const QMETA *m, db_recno_t recno)
{
	return (recno != 0 && m->first_recno != m->cur_recno &&
	    !QAM_RECNO_BEFORE_HEAD(recno, m->first_recno, m->cur_recno) &&
	    !QAM_RECNO_PAST_TAIL(recno, m->first_recno, m->cur_recno));
}

/* The record number of a key. */
static int
__qam_key_to_recno(ENV *env, const DBT *key, db_recno_t *recnop)
{
	if (key->size != sizeof(db_recno_t)) {
		__db_errx(env, "illegal record number size");
		return (EINVAL);
	}
	memcpy(recnop, key->data, sizeof(db_recno_t));
	if (*recnop == 0) {
		__db_errx(env, "illegal record number of 0");
		return (EINVAL);
	}
	return (0);
}

/*
 * Clear the valid flag of the slot of recno on the dirty page pg, logged
 * first.
 */
static int
__qam_slot_clear(DBC *dbc, PAGE *pg, db_recno_t recno)
{
	DB *dbp;
	DBT old;
	uint8_t *slot;
	uint32_t indx;

	dbp = dbc->dbp;
	indx = QAM_RECNO_INDEX(QUEUE_OF(dbp)->rec_page, PGNO(pg), recno);
	slot = __qam_slot(dbp, pg, recno);
	/*
	 * With extent files the record's bytes are logged: the file may be
	 * gone by the time an abort gives the record back.
	 */
	if (DBC_LOGGING(dbc) && QUEUE_OF(dbp)->page_ext != 0) {
		memset(&old, 0, sizeof(old));
		old.data = slot + 1;
		old.size = QUEUE_OF(dbp)->re_len;
		DB_RET(__qam_delext_write(dbp, dbc->txn, &LSN(pg), 0,
		    &LSN(pg), PGNO(pg), indx, recno, &old));
	} else if (DBC_LOGGING(dbc))
		DB_RET(__qam_del_write(dbp, dbc->txn, &LSN(pg), 0, &LSN(pg),
		    PGNO(pg), indx, recno));
	else
		LSN_NOT_LOGGED(LSN(pg));
	slot[0] &= (uint8_t)~QAM_SLOT_VALID;
	return (0);
}

/* Whether recno is the last record of an extent file. */
static int
__qam_extent_last(const QUEUE_SETTINGS *q, db_recno_t recno)
{
	uint64_t per;

	per = (uint64_t)q->page_ext * q->rec_page;
	return (per != 0 && (recno % per == 0 || recno == UINT32_MAX));
}

/*
 * Move the head of the write-held meta page past every record that is
 * gone, stopping at a valid record and at the tail.
 */
static int
__qam_advance_head(DBC *dbc, QAM_META_HOLD *h)
{
	PAGE *pg;
	QMETA *m;
	db_recno_t first;
	int ret, valid;

	m = h->meta;
	first = m->first_recno;
	pg = NULL;
	ret = 0;
	while (first != m->cur_recno) {
		if (pg == NULL || QAM_RECNO_PAGE(QUEUE_OF(dbc->dbp)->rec_page,
		    first) != PGNO(pg)) {
			DB_ERR(__qam_page_unpin(dbc, &pg));
			DB_ERR(__qam_page_pin(dbc, first, 0, &pg));
		}
		valid = pg != NULL &&
		    (__qam_slot(dbc->dbp, pg, first)[0] & QAM_SLOT_VALID);
		if (valid)
			break;
		/* Past the last record of an extent, the extent goes. */
		if (__qam_extent_last(QUEUE_OF(dbc->dbp), first)) {
			DB_ERR(__qam_page_unpin(dbc, &pg));
			DB_ERR(__qam_extent_remove(dbc->dbp, QAM_RECNO_PAGE(
			    QUEUE_OF(dbc->dbp)->rec_page, first)));
		}
		first = QAM_RECNO_NEXT(first);
	}
	DB_ERR(__qam_page_unpin(dbc, &pg));
	if (first == m->first_recno)
		return (0);
	if (DBC_LOGGING(dbc))
		DB_RET(__qam_incfirst_write(dbc->dbp, dbc->txn,
		    &m->dbmeta.lsn, 0, m->first_recno, QUEUE_OF(dbc->dbp)->q_meta));
	else
		LSN_NOT_LOGGED(m->dbmeta.lsn);
	m->first_recno = first;
	return (0);
err:	DB_TRET(__qam_page_unpin(dbc, &pg));
	return (ret);
}

/* Return recno and the record's bytes unless the caller holds them. */
static int
__qam_return(DBC *dbc, DBT *key, DBT *data, db_recno_t recno,
    const uint8_t *bytes)
{
	ENV *env;

	env = dbc->env;
	if (key != NULL && !F_ISSET(key, DB_DBT_VALUE_SET)) {
		DB_RET(__db_copy_to_user_dbt(env, key, &recno, sizeof(recno),
		    &dbc->ret_key->data, &dbc->ret_key->ulen));
		F_SET(key, DB_DBT_VALUE_SET);
	}
	if (data != NULL && !F_ISSET(data, DB_DBT_VALUE_SET) &&
	    !F_ISSET(dbc, DBC_MULTIPLE | DBC_MULTIPLE_KEY)) {
		DB_RET(__db_copy_to_user_dbt(env, data, bytes,
		    QUEUE_OF(dbc->dbp)->re_len, &dbc->ret_data->data,
		    &dbc->ret_data->ulen));
		F_SET(data, DB_DBT_VALUE_SET);
	}
	return (0);
}

/* How a get walks from its starting record. */
typedef enum { QW_EXACT, QW_FORWARD, QW_BACKWARD } qam_walk;

/*
 * __qam_get_start --
 *	The first record a get looks at and the direction it walks.
 */
static int
__qam_get_start(DBC *dbc, const QMETA *m, DBT *key, uint32_t op,
    db_recno_t *recnop, qam_walk *walkp)
{
	QAM_CURSOR *cp;
	db_recno_t r;

	cp = QAM_CURSOR_OF(dbc);
	switch (op) {
	case DB_CURRENT:
		*recnop = cp->recno;
		*walkp = QW_EXACT;
		return (0);
	case DB_FIRST:
	case DB_CONSUME:
first:		*recnop = m->first_recno;
		*walkp = QW_FORWARD;
		return (0);
	case DB_LAST:
last:		*recnop = QAM_RECNO_PREV(m->cur_recno);
		*walkp = QW_BACKWARD;
		return (0);
	case DB_NEXT:
	case DB_NEXT_NODUP:
		if (cp->recno == 0)
			goto first;
		r = QAM_RECNO_NEXT(cp->recno);
		if (QAM_RECNO_BEFORE_HEAD(r, m->first_recno, m->cur_recno))
			r = m->first_recno;
		*recnop = r;
		*walkp = QW_FORWARD;
		return (0);
	case DB_PREV:
	case DB_PREV_NODUP:
		if (cp->recno == 0)
			goto last;
		if (cp->recno == m->first_recno || !__qam_in_window(m,
		    cp->recno))
			return (DB_NOTFOUND);
		*recnop = QAM_RECNO_PREV(cp->recno);
		*walkp = QW_BACKWARD;
		return (0);
	case DB_SET:
	case DB_GET_BOTH:
		*walkp = QW_EXACT;
		return (__qam_key_to_recno(dbc->env, key, recnop));
	case DB_SET_RANGE:
	case DB_GET_BOTH_RANGE:
		DB_RET(__qam_key_to_recno(dbc->env, key, recnop));
		if (QAM_RECNO_BEFORE_HEAD(*recnop, m->first_recno,
		    m->cur_recno))
			*recnop = m->first_recno;
		*walkp = QW_FORWARD;
		return (0);
	case DB_NEXT_DUP:
	case DB_PREV_DUP:
		return (DB_NOTFOUND);
	default:
		__db_errx(dbc->env, "%s: Unknown flag: %#x", "__qamc_get",
		    (unsigned)op);
		return (EINVAL);
	}
}

/* Whether the record bytes equal the data of a DB_GET_BOTH. */
static int
__qam_data_equal(DBC *dbc, const DBT *data, const uint8_t *bytes)
{
	return (data->size == QUEUE_OF(dbc->dbp)->re_len &&
	    memcmp(data->data, bytes, data->size) == 0);
}

/*
 * What a consume that found nothing leaves to a caller that waits: the
 * table lock, still held so that no append slips in before the caller
 * sleeps, and the first record it skipped because another transaction
 * held it (0 for none).
 */
typedef struct {
	QAM_META_HOLD hold;
	db_recno_t skipped;
} QAM_WAIT;

/*
 * __qamc_get_once --
 *	One pass of a get under the meta page: find the record, return it,
 *	consume it when asked.  With w, a consume that finds nothing
 *	(DB_NOTFOUND) keeps the table lock in *w, the meta page put back.
 */
/*
 * __qam_skip_missing --
 *	A walk met a data page that does not exist at *recnop (a hole when
 *	hole is set: never written; else past the end of its file, or its
 *	extent file is gone): move to the next record number that
 *	can lie on a page that exists, in one step, so that a walk over a
 *	long run of missing pages (a damaged head, a truncated file) ends in
 *	bounded time.  Without extents no page lies past the file's last
 *	page: forward, the walk goes on at record 1 when the window wraps
 *	there, else it ends; backward, it goes on at the last record of the
 *	file's last page; with extents, a page past its extent file's end
 *	or of a missing extent moves the walk to the next extent.
 *	cur_recno, never inside the window, ends a walk.
 */
static int
__qam_skip_missing(DBC *dbc, const QMETA *m, qam_walk walk, int hole,
    db_recno_t *recnop)
{
	DB_MPOOLFILE *mpf;
	QUEUE_SETTINGS *q;
	db_pgno_t last, pgno;
	uint64_t r;
	int wrapped;

	q = QUEUE_OF(dbc->dbp);
	pgno = QAM_RECNO_PAGE(q->rec_page, *recnop);
	wrapped = m->first_recno > m->cur_recno;
	if (hole) {
		/* A page never written: the next page, or the one before. */
		r = walk == QW_FORWARD ?
		    (uint64_t)(pgno - QAM_ROOT_PGNO + 1) * q->rec_page + 1 :
		    (uint64_t)(pgno - QAM_ROOT_PGNO) * q->rec_page;
		*recnop = r == 0 || r > UINT32_MAX ?
		    (walk == QW_FORWARD ? 1 : UINT32_MAX) : (db_recno_t)r;
		return (0);
	}
	if (q->page_ext != 0) {
		/*
		 * The extent of the page is missing: the next one's page.
		 * Past the last record number the walk goes on at record 1
		 * only from the window's upper part; once it has wrapped, or
		 * in a window that does not wrap, it has nothing left.
		 */
		if (walk == QW_FORWARD) {
			r = (((uint64_t)(pgno - QAM_ROOT_PGNO) / q->page_ext +
			    1) * q->page_ext) * q->rec_page + 1;
			if (r > UINT32_MAX)
				*recnop = wrapped && *recnop >= m->first_recno ?
				    1 : m->cur_recno;
			else if (*recnop < m->cur_recno && r > m->cur_recno)
				*recnop = m->cur_recno;
			else
				*recnop = (db_recno_t)r;
		} else {
			r = ((uint64_t)(pgno - QAM_ROOT_PGNO) / q->page_ext) *
			    q->page_ext * q->rec_page;
			if (r == 0)
				*recnop = wrapped && *recnop < m->first_recno ?
				    UINT32_MAX : m->cur_recno;
			else if ((!wrapped || *recnop >= m->first_recno) &&
			    r < m->first_recno)
				*recnop = m->cur_recno;
			else
				*recnop = (db_recno_t)r;
		}
		return (0);
	}
	mpf = dbc->dbp->cache_file;
	DB_RET(mpf->get_last_pgno(mpf, &last));
	if (walk == QW_FORWARD) {
		if (pgno <= last)
			r = (uint64_t)(pgno - QAM_ROOT_PGNO + 1) *
			    q->rec_page + 1;
		else
			r = wrapped && *recnop >= m->first_recno ?
			    1 : m->cur_recno;
		*recnop = r > UINT32_MAX ? 1 : (db_recno_t)r;
		return (0);
	}
	if (pgno <= last)
		r = (uint64_t)(pgno - QAM_ROOT_PGNO) * q->rec_page;
	else {
		r = (uint64_t)(last < QAM_ROOT_PGNO ? 0 :
		    last - QAM_ROOT_PGNO + 1) * q->rec_page;
		/* Past the end above the head: nothing of the window left. */
		if ((!wrapped || *recnop >= m->first_recno) &&
		    r < m->first_recno)
			r = m->cur_recno;
	}
	*recnop = r == 0 ? UINT32_MAX : (db_recno_t)r;
	return (0);
}

static int
__qamc_get_once(DBC *dbc, DBT *key, DBT *data, uint32_t op, QAM_WAIT *w)
{
	DB *dbp;
	PAGE *pg;
	QAM_CURSOR *cp;
	QAM_META_HOLD h;
	DB_LOCK rlock;
	db_recno_t recno;
	db_lockmode_t mode;
	qam_walk walk;
	uint8_t *slot, *copy;
	int consume, both, granted, hole, ret, sec;

	dbp = dbc->dbp;
	cp = QAM_CURSOR_OF(dbc);
	hole = 0;
	consume = op == DB_CONSUME;
	sec = consume && dbp->secondaries.lh_first != NULL;
	copy = NULL;
	LOCK_INIT(rlock);
	both = op == DB_GET_BOTH || op == DB_GET_BOTH_RANGE;
	mode = consume || F_ISSET(dbc, DBC_RMW) ? DB_LOCK_WRITE : DB_LOCK_READ;
	if (w != NULL)
		w->skipped = 0;
again:	pg = NULL;
	DB_RET(__qam_meta_take(dbc, &h, consume ||
	    F_ISSET(dbc, DBC_RMW)));
	DB_ERR(__qam_get_start(dbc, h.meta, key, op, &recno, &walk));
	for (;;) {
		if (!__qam_in_window(h.meta, recno)) {
			ret = DB_NOTFOUND;
			goto err;
		}
		if (pg == NULL ||
		    QAM_RECNO_PAGE(QUEUE_OF(dbp)->rec_page, recno) != PGNO(pg)) {
			DB_ERR(__qam_page_unpin(dbc, &pg));
			DB_ERR(__qam_page_pin_at(dbc, recno, 0, &pg, &hole));
		}
		if (pg == NULL && walk != QW_EXACT) {
			DB_ERR(__qam_skip_missing(dbc, h.meta, walk, hole,
			    &recno));
			continue;
		}
		slot = pg == NULL ? NULL : __qam_slot(dbp, pg, recno);
		if (slot != NULL && (slot[0] & QAM_SLOT_VALID) &&
		    (!both || __qam_data_equal(dbc, data, slot + 1))) {
			DB_ERR(__qam_lock_record_keep(dbc, recno, mode, 1,
			    &granted, sec ? &rlock : NULL));
			if (granted)
				break;
			/*
			 * A reader waits for a record another transaction
			 * holds, with nothing of the queue held meanwhile, and
			 * looks again; so does a consumer of a queue that is
			 * consumed in order (DB_INORDER); other consumers
			 * skip it.
			 */
			if (!consume || F_ISSET(dbp, DB_AM_INORDER)) {
				DB_ERR(__qam_page_unpin(dbc, &pg));
				DB_ERR(__qam_meta_give(dbc, &h));
				DB_RET(__qam_lock_record(dbc, recno, mode, 0,
				    &granted));
				goto again;
			}
			if (w != NULL && w->skipped == 0)
				w->skipped = recno;
		}
		if (walk == QW_EXACT) {
			ret = slot != NULL && (slot[0] & QAM_SLOT_VALID) ?
			    DB_NOTFOUND : DB_KEYEMPTY;
			goto err;
		}
		recno = walk == QW_FORWARD ?
		    QAM_RECNO_NEXT(recno) : QAM_RECNO_PREV(recno);
	}
	cp->recno = recno;
	cp->pgno = PGNO(pg);
	cp->indx = QAM_RECNO_INDEX(QUEUE_OF(dbp)->rec_page, PGNO(pg), recno);
	if (sec) {
		/*
		 * Its secondary entries go first, while the record is held.
		 * Their deletes wait for B-tree locks, which is never done
		 * with the queue's pages latched or its table lock held (a
		 * writer on the secondary that then needs the queue would
		 * stall unseen by the deadlock detector): the queue is given
		 * back with the record still locked, so no other consumer
		 * can take it meanwhile, and taken again after.
		 */
		DBT pk, pd;
		uint32_t len;

		len = QUEUE_OF(dbp)->re_len;
		DB_ERR(__os_malloc(dbc->env, len == 0 ? 1 : len, &copy));
		memcpy(copy, slot + 1, len);
		DB_ERR(__qam_page_unpin(dbc, &pg));
		DB_ERR(__qam_meta_give(dbc, &h));
		memset(&pk, 0, sizeof(pk));
		memset(&pd, 0, sizeof(pd));
		pk.data = &recno;
		pk.size = sizeof(recno);
		pd.data = copy;
		pd.size = len;
		DB_ERR(__dbc_delete_secondary_keys(dbc, &pk, &pd));
		DB_ERR(__qam_meta_take(dbc, &h, 1));
		/*
		 * Only a cursor of the same locker can have taken it since:
		 * then it is gone with its entries, and the consume looks
		 * again.
		 */
		if (__qam_in_window(h.meta, recno))
			DB_ERR(__qam_page_pin(dbc, recno, 0, &pg));
		slot = pg == NULL ? NULL : __qam_slot(dbp, pg, recno);
		if (slot == NULL || !(slot[0] & QAM_SLOT_VALID) ||
		    memcmp(slot + 1, copy, len) != 0) {
			DB_ERR(__qam_page_unpin(dbc, &pg));
			DB_ERR(__qam_meta_give(dbc, &h));
			DB_ERR(__db_pagelock_put(dbc, &rlock));
			__os_free(dbc->env, copy);
			copy = NULL;
			goto again;
		}
	}
	DB_ERR(__qam_return(dbc, key, data, recno, slot + 1));
	if (consume) {
		DB_ERR(__qam_page_dirty(dbc, &pg));
		DB_ERR(__qam_slot_clear(dbc, pg, recno));
		DB_ERR(__qam_page_unpin(dbc, &pg));
		/*
		 * The records before this one were gone or held by others:
		 * the head moves over what is gone, also a slot an aborted
		 * append left empty.
		 */
		DB_ERR(__qam_advance_head(dbc, &h));
	}
err:	DB_TRET(__qam_page_unpin(dbc, &pg));
	if (copy != NULL)
		__os_free(dbc->env, copy);
	/* The record's lock stays with a transaction, else it goes now. */
	DB_TRET(__db_pagelock_put(dbc, &rlock));
	if (w != NULL && ret == DB_NOTFOUND) {
		if (h.meta != NULL && (ret = __memp_fput(dbc->dbp->cache_file,
		    dbc->thread_info, h.meta, dbc->priority)) != 0) {
			DB_TRET(__am_oplock_put(dbc, &h.lock));
			return (ret);
		}
		h.meta = NULL;
		w->hold = h;
		return (DB_NOTFOUND);
	}
	DB_TRET(__qam_meta_give(dbc, &h));
	return (ret);
}

/*
 * __qamc_cds_wait --
 *	With concurrent data store locking the consumer's cursor holds the
 *	database's write lock, which keeps every appender out while it
 *	looks: it trades that lock for a wait-mode request, queued before
 *	the lock goes (so that no append in between is missed), which the
 *	next release of the database's lock by another cursor grants (an
 *	appender done with the write lock), and then takes the write lock
 *	back.  When the wait fails after the trade, the cursor takes its
 *	lock again before the error is returned.
 */
static int
__qamc_cds_wait(DBC *dbc)
{
	ENV *env;
	int ret;

	env = dbc->env;
	if ((ret = __lock_acquire(env, dbc->locker, DB_LOCK_SWITCH,
	    &dbc->lock_item, DB_LOCK_WAIT, &dbc->mylock)) == 0)
		return (__lock_acquire(env, dbc->locker, DB_LOCK_UPGRADE,
		    &dbc->lock_item, DB_LOCK_WRITE, &dbc->mylock));
	if (ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED) {
		LOCK_INIT(dbc->mylock);
		(void)__lock_acquire(env, dbc->locker, 0, &dbc->lock_item,
		    DB_LOCK_WRITE, &dbc->mylock);
	}
	return (ret);
}

/*
 * __qamc_consume_wait --
 *	DB_CONSUME_WAIT: consume, and while there is nothing to take sleep
 *	in the lock manager, holding no page: on the table lock until
 *	another operation (an append) gives it back, or on the first record
 *	another transaction holds until that transaction ends; with
 *	concurrent data store locking on the database's lock until another
 *	cursor gives it back.  Without a lock manager there is nothing to
 *	sleep on and the queue is looked at again after a short pause.  A
 *	wait that fails (its lock timeout) is DB_LOCK_DEADLOCK,
 *	DB_LOCK_NOTGRANTED with DB_TIME_NOTGRANTED.
 */
static int
__qamc_consume_wait(DBC *dbc, DBT *key, DBT *data)
{
	ENV *env;
	QAM_WAIT w;
	int granted, ret;

	env = dbc->env;
	for (;;) {
		if ((ret = __qamc_get_once(dbc, key, data, DB_CONSUME, &w)) !=
		    DB_NOTFOUND)
			return (ret);
		if (!LOCK_ISSET(w.hold.lock.lock)) {
			DB_RET(__am_oplock_put(dbc, &w.hold.lock));
			ret = 0;
			if ((env->flags & ENV_CDB) && LOCK_ISSET(dbc->mylock))
				ret = __qamc_cds_wait(dbc);
			else
				__os_yield(env, 0, 1000);
		} else if (w.skipped != 0) {
			DB_RET(__am_oplock_put(dbc, &w.hold.lock));
			ret = __qam_lock_record(dbc, w.skipped, DB_LOCK_WRITE,
			    0, &granted);
		} else
			ret = __am_oplock_wait(dbc, QUEUE_OF(dbc->dbp)->q_meta,
			    &w.hold.lock);
		if (ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED)
			return ((env->dbenv->flags & DB_ENV_TIME_NOTGRANTED) ?
			    DB_LOCK_NOTGRANTED : DB_LOCK_DEADLOCK);
		DB_RET(ret);
	}
}

/*
 * __qamc_get --
 *	The cursor get.
 */
static int
__qamc_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags, db_pgno_t *pgnop)
{
	uint32_t op;

	if (pgnop != NULL)
		*pgnop = PGNO_INVALID;
	op = flags & DB_OPFLAGS_MASK;
	/* A consume takes one record; a bulk buffer is filled by reads. */
	if ((op == DB_CONSUME || op == DB_CONSUME_WAIT) &&
	    F_ISSET(dbc, DBC_MULTIPLE | DBC_MULTIPLE_KEY))
		return (__db_flags_error(dbc->env, "DBcursor->get", 1));
	if (op == DB_CONSUME_WAIT)
		return (__qamc_consume_wait(dbc, key, data));
	return (__qamc_get_once(dbc, key, data, op, NULL));
}

/*
 * __qam_store_slot --
 *	Write data as record recno into its slot of the pinned dirty page
 *	pg, logged: a partial put merges into the old record (pad bytes
 *	when there was none), a short record is padded.
 */
static int
__qam_store_slot(DBC *dbc, PAGE *pg, db_recno_t recno, DBT *data)
{
	DB *dbp;
	DBT old, rec, *newp;
	QUEUE_SETTINGS *q;
	uint8_t *slot, *buf;
	uint32_t indx;
	int ret, valid;

	dbp = dbc->dbp;
	q = QUEUE_OF(dbp);
	buf = NULL;
	ret = 0;
	slot = __qam_slot(dbp, pg, recno);
	valid = (slot[0] & QAM_SLOT_VALID) != 0;
	newp = data;
	if (F_ISSET(data, DB_DBT_PARTIAL)) {
		if ((uint64_t)data->doff + data->dlen > q->re_len) {
			__db_errx(dbc->env, "%s: data offset plus length "
			    "larger than record size of %lu",
			    "Record length error", (unsigned long)q->re_len);
			ret = EINVAL;
			goto err;
		}
		if (data->size != data->dlen) {
			__db_errx(dbc->env, "%s: replacement length %lu "
			    "differs from replaced length %lu",
			    "Record length error", (unsigned long)data->size,
			    (unsigned long)data->dlen);
			ret = EINVAL;
			goto err;
		}
		DB_ERR(__os_malloc(dbc->env, q->re_len, &buf));
		if (valid)
			memcpy(buf, slot + 1, q->re_len);
		else
			memset(buf, q->re_pad, q->re_len);
		memcpy(buf + data->doff, data->data, data->size);
		memset(&rec, 0, sizeof(rec));
		rec.data = buf;
		rec.size = q->re_len;
		newp = &rec;
	} else if (data->size > q->re_len) {
		__db_errx(dbc->env,
		    "%lu larger than database's maximum record length %lu",
		    (unsigned long)data->size, (unsigned long)q->re_len);
		ret = EINVAL;
		goto err;
	} else if (data->size < q->re_len) {
		/* A short record is padded to the record length. */
		DB_ERR(__os_malloc(dbc->env, q->re_len, &buf));
		memset(buf, q->re_pad, q->re_len);
		if (data->size != 0)
			memcpy(buf, data->data, data->size);
		memset(&rec, 0, sizeof(rec));
		rec.data = buf;
		rec.size = q->re_len;
		newp = &rec;
	}
	indx = QAM_RECNO_INDEX(q->rec_page, PGNO(pg), recno);
	if (DBC_LOGGING(dbc)) {
		/*
		 * The slot's old image goes into the record whenever the
		 * slot holds one, also a deleted record's: a delete and a put
		 * of the same record in one transaction are undone put first,
		 * and the undo of the delete then makes the old image valid
		 * again, which must not be the new one.
		 */
		memset(&old, 0, sizeof(old));
		if (slot[0] & QAM_SLOT_SET) {
			old.data = slot + 1;
			old.size = q->re_len;
		}
		DB_ERR(__qam_add_write(dbp, dbc->txn, &LSN(pg), 0, &LSN(pg),
		    PGNO(pg), indx, recno, newp,
		    (uint32_t)slot[0], old.size != 0 ? &old : NULL));
	} else
		LSN_NOT_LOGGED(LSN(pg));
	slot[0] |= QAM_SLOT_VALID | QAM_SLOT_SET;
	memcpy(slot + 1, newp->data, q->re_len);
err:	__os_free(dbc->env, buf);
	return (ret);
}

/*
 * __qamc_store --
 *	Store data as record recno under the write-held meta page, the
 *	record write-locked by the caller, logged;
 *	a partial put merges into the old record (pad bytes when there was
 *	none).  The tail moves past a record stored at or beyond it, the
 *	head back to a record stored before it.
 */
static int
__qamc_store(DBC *dbc, QAM_META_HOLD *h, db_recno_t recno, DBT *data,
    uint32_t flags)
{
	DB *dbp;
	PAGE *pg;
	QMETA *m;
	QUEUE_SETTINGS *q;
	uint8_t *slot;
	int ret, valid;

	dbp = dbc->dbp;
	q = QUEUE_OF(dbp);
	m = h->meta;
	DB_RET(__qam_page_pin(dbc, recno, 1, &pg));
	slot = __qam_slot(dbp, pg, recno);
	valid = (slot[0] & QAM_SLOT_VALID) != 0;
	if (flags == DB_NOOVERWRITE && valid) {
		ret = DB_KEYEXIST;
		goto err;
	}
	DB_ERR(__qam_store_slot(dbc, pg, recno, data));
	DB_ERR(__qam_page_unpin(dbc, &pg));

	if (m->first_recno == m->cur_recno ||
	    QAM_RECNO_PAST_TAIL(recno, m->first_recno, m->cur_recno) ||
	    QAM_RECNO_BEFORE_HEAD(recno, m->first_recno, m->cur_recno)) {
		uint32_t opcode, nfirst, ncur;

		opcode = 0;
		nfirst = m->first_recno;
		ncur = m->cur_recno;
		if (m->first_recno == m->cur_recno) {
			nfirst = recno;
			ncur = QAM_RECNO_NEXT(recno);
			opcode = QAM_MVPTR_SET_FIRST | QAM_MVPTR_SET_CUR;
		} else if (QAM_RECNO_PAST_TAIL(recno, m->first_recno,
		    m->cur_recno)) {
			ncur = QAM_RECNO_NEXT(recno);
			opcode = QAM_MVPTR_SET_CUR;
		} else {
			nfirst = recno;
			opcode = QAM_MVPTR_SET_FIRST;
		}
		if (DBC_LOGGING(dbc))
			DB_ERR(__qam_mvptr_write(dbp, dbc->txn,
			    &m->dbmeta.lsn, 0, opcode, m->first_recno, nfirst,
			    m->cur_recno, ncur, &m->dbmeta.lsn, q->q_meta));
		else
			LSN_NOT_LOGGED(m->dbmeta.lsn);
		m->first_recno = nfirst;
		m->cur_recno = ncur;
	}
err:	DB_TRET(__qam_page_unpin(dbc, &pg));
	return (ret);
}

/*
 * __qamc_put --
 *	The cursor put: DB_CURRENT over the cursor's record, DB_KEYFIRST,
 *	DB_KEYLAST and DB_NOOVERWRITE at the key's record number.
 */
static int
__qamc_put(DBC *dbc, DBT *key, DBT *data, uint32_t flags, db_pgno_t *pgnop)
{
	QAM_CURSOR *cp;
	QAM_META_HOLD h;
	db_recno_t recno;
	int retaken, ret;

	if (pgnop != NULL)
		*pgnop = PGNO_INVALID;
	cp = QAM_CURSOR_OF(dbc);
	switch (flags) {
	case DB_CURRENT:
		recno = cp->recno;
		break;
	case DB_KEYFIRST:
	case DB_KEYLAST:
	case DB_NOOVERWRITE:
	case DB_OVERWRITE_DUP:
		DB_RET(__qam_key_to_recno(dbc->env, key, &recno));
		break;
	default:
		__db_errx(dbc->env, "illegal flag %sspecified to %s", "",
		    "DBC->put");
		return (EINVAL);
	}
	DB_RET(__qam_meta_take(dbc, &h, 1));
	do {
		ret = __qam_lock_write_held(dbc, &h, recno, &retaken);
	} while (ret == 0 && retaken);
	if (ret == 0)
		ret = __qamc_store(dbc, &h, recno, data, flags);
	if (ret == 0) {
		cp->recno = recno;
		cp->pgno = QAM_RECNO_PAGE(QUEUE_OF(dbc->dbp)->rec_page, recno);
		cp->indx = QAM_RECNO_INDEX(QUEUE_OF(dbc->dbp)->rec_page,
		    cp->pgno, recno);
	}
	DB_TRET(__qam_meta_give(dbc, &h));
	return (ret);
}

/*
 * __qam_delete_recno --
 *	Delete record recno: DB_KEYEMPTY when it is inside the queue but
 *	gone, DB_NOTFOUND outside; the head moves past it when it was the
 *	head.
 */
static int
__qam_delete_recno(DBC *dbc, db_recno_t recno)
{
	PAGE *pg;
	QAM_META_HOLD h;
	int retaken, ret;

	pg = NULL;
	DB_RET(__qam_meta_take(dbc, &h, 1));
	do {
		if (!__qam_in_window(h.meta, recno)) {
			ret = DB_NOTFOUND;
			goto err;
		}
		DB_ERR(__qam_lock_write_held(dbc, &h, recno, &retaken));
	} while (retaken);
	DB_ERR(__qam_page_pin(dbc, recno, 0, &pg));
	if (pg == NULL ||
	    !(__qam_slot(dbc->dbp, pg, recno)[0] & QAM_SLOT_VALID)) {
		ret = DB_KEYEMPTY;
		goto err;
	}
	DB_ERR(__qam_page_dirty(dbc, &pg));
	DB_ERR(__qam_slot_clear(dbc, pg, recno));
	DB_ERR(__qam_page_unpin(dbc, &pg));
	/* From the head, over this record when it was the last one left. */
	DB_ERR(__qam_advance_head(dbc, &h));
err:	DB_TRET(__qam_page_unpin(dbc, &pg));
	DB_TRET(__qam_meta_give(dbc, &h));
	return (ret);
}

static int
__qamc_delete(DBC *dbc, uint32_t flags)
{
	(void)flags;
	return (__qam_delete_recno(dbc, QAM_CURSOR_OF(dbc)->recno));
}

static int
__qamc_close(DBC *dbc, db_pgno_t root, int *rmroot)
{
	QAM_CURSOR *cp;

	(void)root;
	if (rmroot != NULL)
		*rmroot = 0;
	cp = QAM_CURSOR_OF(dbc);
	cp->recno = 0;
	cp->pgno = PGNO_INVALID;
	cp->indx = 0;
	return (__db_pagelock_put(dbc, &cp->lock));
}

static int
__qamc_destroy(DBC *dbc)
{
	__os_free(dbc->env, dbc->internal);
	dbc->internal = NULL;
	return (0);
}

/* -------------------------------------------------------------------------
 * Bulk get.
 */

/*
 * __qam_bulk_get --
 *	Fill a bulk buffer with the records from the cursor's on, up to the
 *	tail or until the buffer is full.  The first record of a data page
 *	copies the page's record area to the front of the buffer once, and
 *	every entry points into that copy.  DB_MULTIPLE: an (offset, length)
 *	pair per slot, (0, 0) for a slot without a record, ended by -1;
 *	DB_MULTIPLE_KEY: a (record number, offset, length) triple per record,
 *	ended by 0.  The cursor is left on the last record placed, so that
 *	the next DB_NEXT goes on with the one that did not fit.  A record
 *	another transaction holds ends the fill before it; when it is the
 *	first, the fill waits for it with nothing of the queue held.
 */
static int
__qam_bulk_get(DBC *dbc, DBT *data, uint32_t flags)
{
	DB *dbp;
	PAGE *pg;
	DB_BULK_FILL bf;
	QAM_CURSOR *cp;
	QAM_META_HOLD h;
	QUEUE_SETTINGS *q;
	db_lockmode_t mode;
	db_recno_t last, recno, start;
	uint32_t area, area_off, entry, need, overhead;
	uint8_t *slot;
	int granted, keys, ret, valid;

	dbp = dbc->dbp;
	q = QUEUE_OF(dbp);
	cp = QAM_CURSOR_OF(dbc);
	keys = (flags & DB_MULTIPLE_KEY) != 0;
	entry = (keys ? 3U : 2U) * (uint32_t)sizeof(uint32_t);
	mode = F_ISSET(dbc, DBC_RMW) ? DB_LOCK_WRITE : DB_LOCK_READ;
	overhead = QAM_PAGE_OVERHEAD(dbp);
	area = dbp->page_size - overhead;
	start = cp->recno == 0 ? 1 : cp->recno;
again:	pg = NULL;
	__db_bulk_init(&bf, data);
	last = 0;
	need = 0;
	area_off = UINT32_MAX;
	DB_RET(__qam_meta_take(dbc, &h, 0));
	for (recno = start; __qam_in_window(h.meta, recno);
	    recno = QAM_RECNO_NEXT(recno)) {
		if (pg == NULL || QAM_RECNO_PAGE(q->rec_page, recno) != PGNO(pg)) {
			DB_ERR(__qam_page_unpin(dbc, &pg));
			DB_ERR(__qam_page_pin(dbc, recno, 0, &pg));
			area_off = UINT32_MAX;
		}
		slot = pg == NULL ? NULL : __qam_slot(dbp, pg, recno);
		valid = slot != NULL && (slot[0] & QAM_SLOT_VALID) != 0;
		if (!valid && keys)
			continue;
		need = entry + (valid && area_off == UINT32_MAX ? area : 0);
		if (need > bf.space)
			break;
		if (valid) {
			DB_ERR(__qam_lock_record(dbc, recno, mode, 1,
			    &granted));
			if (!granted && last == 0) {
				DB_ERR(__qam_page_unpin(dbc, &pg));
				DB_ERR(__qam_meta_give(dbc, &h));
				DB_RET(__qam_lock_record(dbc, recno, mode, 0,
				    &granted));
				goto again;
			}
			if (!granted) {
				need = 0;
				break;
			}
			if (area_off == UINT32_MAX) {
				memcpy(bf.np, (uint8_t *)pg + overhead, area);
				area_off = (uint32_t)(bf.np - bf.dbuf);
				bf.np += area;
				bf.space -= area;
			}
			last = recno;
		}
		bf.space -= entry;
		if (keys)
			__db_bulk_entry(&bf, recno);
		__db_bulk_entry(&bf, valid ? area_off +
		    (uint32_t)(slot - ((uint8_t *)pg + overhead)) + 1 : 0);
		__db_bulk_entry(&bf, valid ? q->re_len : 0);
		need = 0;
	}
	DB_ERR(__qam_page_unpin(dbc, &pg));
	if (last == 0) {
		/* Not even the cursor's own record fitted. */
		if (need != 0) {
			data->size = ((need > entry ? area : 0) +
			    dbp->page_size + 3U) & ~3U;
			ret = DB_BUFFER_SMALL;
		} else
			ret = DB_NOTFOUND;
		goto err;
	}
	__db_bulk_entry(&bf, keys ? 0 : UINT32_MAX);
	cp->recno = last;
	cp->pgno = QAM_RECNO_PAGE(q->rec_page, last);
	cp->indx = QAM_RECNO_INDEX(q->rec_page, cp->pgno, last);
err:	DB_TRET(__qam_page_unpin(dbc, &pg));
	DB_TRET(__qam_meta_give(dbc, &h));
	return (ret);
}

/*
 * __qamc_create --
 *	Give a cursor its queue state and operations.
 */
int
__qamc_create(DBC *dbc)
{
	QAM_CURSOR *cp;

	if (dbc->internal == NULL) {
		DB_RET(__os_calloc(dbc->env, 1, sizeof(QAM_CURSOR), &cp));
		dbc->internal = cp;
	}
	dbc->am_bulk = __qam_bulk_get;
	dbc->am_close = __qamc_close;
	dbc->am_del = __qamc_delete;
	dbc->am_destroy = __qamc_destroy;
	dbc->am_get = __qamc_get;
	dbc->am_put = __qamc_put;
	dbc->am_writelock = NULL;
	return (0);
}

/*
 * __qam_append_record --
 *	DB_APPEND: store data as record cur_recno and return its number;
 *	EFBIG when the queue holds every record number but one.
 */
int
__qam_append_record(DBC *dbc, DBT *key, DBT *data)
{
	QAM_META_HOLD h;
	db_recno_t recno;
	int retaken, ret;

	DB_RET(__qam_meta_take(dbc, &h, 1));
	do {
		recno = h.meta->cur_recno;
		if (QAM_RECNO_NEXT(recno) == h.meta->first_recno) {
			ret = EFBIG;
			goto err;
		}
		DB_ERR(__qam_lock_write_held(dbc, &h, recno, &retaken));
	} while (retaken);
	DB_ERR(__qamc_store(dbc, &h, recno, data, 0));
	QAM_CURSOR_OF(dbc)->recno = recno;
	if (key != NULL)
		DB_ERR(__db_copy_to_user_dbt(dbc->env, key, &recno,
		    sizeof(recno), &dbc->ret_key->data, &dbc->ret_key->ulen));
	/* An extent whose last slot is filled need not stay open. */
	if (__qam_extent_last(QUEUE_OF(dbc->dbp), recno))
		ret = __qam_extent_close(dbc->dbp,
		    QAM_RECNO_PAGE(QUEUE_OF(dbc->dbp)->rec_page, recno));
err:	DB_TRET(__qam_meta_give(dbc, &h));
	return (ret);
}

/*
 * __qam_truncate_db --
 *	DB->truncate of a queue: consume every record (each consume logged
 *	as any other), then give the extent of the last record back and set
 *	head and tail to 1, logged as one move of both.  *countp is the
 *	number of records consumed.
 */
int
__qam_truncate_db(DBC *dbc, uint32_t *countp)
{
	QAM_META_HOLD h;
	QMETA *m;
	QUEUE_SETTINGS *q;
	uint32_t count;
	int ret;

	q = QUEUE_OF(dbc->dbp);
	count = 0;
	while ((ret = __qamc_get_once(dbc, NULL, NULL, DB_CONSUME,
	    NULL)) == 0)
		++count;
	if (ret != DB_NOTFOUND)
		return (ret);
	DB_RET(__qam_meta_take(dbc, &h, 1));
	m = h.meta;
	if (m->cur_recno >= 2 && q->page_ext != 0)
		DB_ERR(__qam_extent_remove(dbc->dbp,
		    QAM_RECNO_PAGE(q->rec_page, m->cur_recno - 1)));
	if (DBC_LOGGING(dbc))
		DB_ERR(__qam_mvptr_write(dbc->dbp, dbc->txn, &m->dbmeta.lsn,
		    0, QAM_MVPTR_SET_FIRST | QAM_MVPTR_SET_CUR |
		    QAM_MVPTR_TRUNCATE, m->first_recno, 1, m->cur_recno, 1,
		    &m->dbmeta.lsn, q->q_meta));
	else
		LSN_NOT_LOGGED(m->dbmeta.lsn);
	m->first_recno = m->cur_recno = 1;
	*countp = count;
err:	DB_TRET(__qam_meta_give(dbc, &h));
	return (ret);
}

/* DB->del of a queue without secondaries: delete the key's record. */
int
__qam_fast_delete(DBC *dbc, DBT *key, uint32_t flags)
{
	db_recno_t recno;
	int ret;

	(void)flags;
	DB_RET(__qam_key_to_recno(dbc->env, key, &recno));
	ret = __qam_delete_recno(dbc, recno);
	return (ret == DB_KEYEMPTY ? DB_NOTFOUND : ret);
}

int
__qamc_copy_position(DBC *dbc, DBC *dbc_n)
{
	QAM_CURSOR_OF(dbc_n)->recno = QAM_CURSOR_OF(dbc)->recno;
	return (0);
}
