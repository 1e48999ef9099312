/*
 * qam/qam_recover.cpp --
 *	Recovery of the queue records of a queue whose data pages are in its
 *	own file.  The geometry (record length, records per page, pad byte)
 *	comes from the meta page and is checked against the page size before
 *	a slot is touched; a slot index or record image that does not fit
 *	is the page-format error.  Where the head or tail moves past the
 *	largest record number it wraps to 1, never to 0.
 *
 *	rec_vs_page compares the record's LSN with the page's: above 0 the
 *	page does not carry the change yet.  del, delext and add redo on
 *	apply always and on a forward roll only when the page lacks the
 *	change; their undo always runs, and a backward roll of a page that
 *	carries the change gives it back its before-LSN.
 */
#include "kdb_int.h"

#define	REDO(op)	LOGREC_IS_REDO(op)
#define	UNDO(op)	LOGREC_IS_UNDO(op)

typedef struct {
	DB_REC_CTX ctx;
	DBC	*dbc;
	DB_LOCK	 lock;
	PAGE	*meta;			/* Page 0, when pinned. */
	PAGE	*pagep;			/* The data page, when pinned. */
	uint32_t data_pgno;		/* Its number. */
	uint32_t re_len, rec_page, re_pad;
} QAM_REC;

/*
 * The data page: in the queue's file through the recovery helpers, in
 * an extent file through the queue's page access.
 */
static int
__qam_rec_data_fget(QAM_REC *q, uint32_t pgno, uint32_t flags,
    uint32_t recno)
{
	int ret;

	q->data_pgno = pgno;
	if (QUEUE_OF(q->ctx.dbp)->page_ext == 0) {
		/*
		 * A data page may exist only in the cache until a checkpoint
		 * or an eviction writes it, and aborted appends use up record
		 * numbers, so the page a logged add names may lie well past
		 * the file's end.  It is made where its record number puts
		 * it: a page number that agrees with the record's is no
		 * damage, within the bound a cut of the file allows.
		 */
		if ((flags & DB_MPOOL_CREATE) && recno != 0 &&
		    q->rec_page != 0 &&
		    pgno == QAM_RECNO_PAGE(q->rec_page, recno)) {
			ret = __db_rec_page_create(&q->ctx, pgno, pgno,
			    &q->pagep);
			return (ret == DB_PAGE_NOTFOUND ?
			    __db_page_format_error(q->ctx.env, pgno) : ret);
		}
		return (__db_rec_page_get(&q->ctx, pgno, flags, &q->pagep));
	}
	ret = __qam_fget(q->dbc, pgno, flags, &q->pagep);
	return (ret == ENOENT ? DB_PAGE_NOTFOUND : ret);
}

/*
 * The pinned data page made writable; a page still all zeros (never
 * written: a hole the file grew over, or made past the file's end) gets
 * its number and type only now, when a change is made to it, so that a
 * record that changes nothing leaves the hole as it is and a second
 * recovery finds the file as the first left it.
 */
static int
__qam_rec_data_dirty(QAM_REC *q)
{
	int ret;

	if (QUEUE_OF(q->ctx.dbp)->page_ext == 0)
		ret = __db_rec_page_dirty(&q->ctx, &q->pagep);
	else
		ret = __qam_fdirty(q->dbc, q->data_pgno, &q->pagep,
		    DB_MPOOL_EDIT);
	if (ret == 0 && PGNO(q->pagep) == PGNO_INVALID) {
		PGNO(q->pagep) = q->data_pgno;
		TYPE(q->pagep) = P_QAMDATA;
	}
	return (ret);
}

static int
__qam_rec_data_put(QAM_REC *q, int ret)
{
	if (q->pagep == NULL || QUEUE_OF(q->ctx.dbp)->page_ext == 0)
		return (__db_rec_page_put(&q->ctx, &q->pagep, ret));
	DB_TRET(__qam_fput(q->dbc, q->data_pgno, q->pagep));
	q->pagep = NULL;
	return (ret);
}

static QMETA *
__qam_rec_meta(QAM_REC *q)
{
	return ((QMETA *)q->meta);
}

/* Take the geometry of the pinned meta page; nonzero when unsound. */
static int
__qam_rec_geometry(QAM_REC *q)
{
	QMETA *m;
	uint64_t need;

	m = __qam_rec_meta(q);
	need = QAM_PAGE_OVERHEAD(q->ctx.dbp) +
	    (uint64_t)m->rec_page * QAM_SLOT_SIZE((uint64_t)m->re_len);
	if (m->re_len == 0 || m->rec_page == 0 ||
	    m->re_len > q->ctx.dbp->page_size || need > q->ctx.dbp->page_size)
		return (__db_page_format_error(q->ctx.env, 0));
	q->re_len = m->re_len;
	q->rec_page = m->rec_page;
	q->re_pad = m->re_pad;
	return (0);
}

/*
 * The meta page: its write lock (taken in rollback mode, so also for a
 * recovery cursor), then the page.  A redo makes a missing meta page;
 * an undo of a record of a missing meta page is done.  Every failure is
 * returned.
 */
static int
__qam_rec_meta_get(QAM_REC *q, int lock)
{
	int ret;

	if (lock)
		DB_RET(__db_pagelock_get(q->dbc, DB_PGLOCK_ROLLBACK, 0,
		    DB_LOCK_WRITE, 0, &q->lock));
	ret = __db_rec_page_get(&q->ctx, 0, 0, &q->meta);
	if (ret == DB_PAGE_NOTFOUND && REDO(q->ctx.op)) {
		DB_RET(__db_rec_page_get(&q->ctx, 0, DB_MPOOL_CREATE,
		    &q->meta));
		DB_RET(__db_rec_page_dirty(&q->ctx, &q->meta));
		PGNO(q->meta) = 0;
		TYPE(q->meta) = P_QUEUE_META;
		return (0);
	}
	return (ret);
}

static int
__qam_rec_meta_dirty(QAM_REC *q)
{
	return (__db_rec_page_dirty(&q->ctx, &q->meta));
}

/*
 * The data page pgno, created when create is set (a new page gets its
 * number and type; recno, when not 0, is the record that puts it there);
 * *foundp 0 when it does not exist.
 */
static int
__qam_rec_page_get(QAM_REC *q, uint32_t pgno, int create, uint32_t recno,
    int *foundp)
{
	int ret;

	*foundp = 0;
	/*
	 * The metadata page is never a data page; a record that names it
	 * is damaged, and fetching it again while it is held would wait on
	 * the caller's own latch.
	 */
	if (pgno == PGNO_BASE_MD)
		return (__db_page_format_error(q->ctx.env, pgno));
	ret = __qam_rec_data_fget(q, pgno, create ? DB_MPOOL_CREATE : 0,
	    recno);
	if (ret == DB_PAGE_NOTFOUND && !create)
		return (0);
	DB_RET(ret);
	*foundp = 1;
	if (PGNO(q->pagep) != PGNO_INVALID && TYPE(q->pagep) != P_QAMDATA)
		return (__db_page_format_error(q->ctx.env, pgno));
	return (0);
}

/* The slot indx of the pinned data page, bounded by the page. */
static int
__qam_rec_slot(QAM_REC *q, uint32_t indx, uint8_t **slotp)
{
	if (indx >= q->rec_page)
		return (__db_page_format_error(q->ctx.env, PGNO(q->pagep)));
	*slotp = (uint8_t *)q->pagep + QAM_PAGE_OVERHEAD(q->ctx.dbp) +
	    (size_t)indx * QAM_SLOT_SIZE(q->re_len);
	return (0);
}

/* Store a record image into slot indx: valid and set, padded. */
static int
__qam_rec_store(QAM_REC *q, uint32_t indx, const DBT *data)
{
	uint8_t *slot;

	slot = NULL;
	DB_RET(__qam_rec_slot(q, indx, &slot));
	if (data->size > q->re_len)
		return (__db_page_format_error(q->ctx.env, PGNO(q->pagep)));
	slot[0] = QAM_SLOT_VALID | QAM_SLOT_SET;
	memcpy(slot + 1, data->data, data->size);
	memset(slot + 1 + data->size, (int)(uint8_t)q->re_pad,
	    q->re_len - data->size);
	return (0);
}

/*
 * A handle that recovery opened has not run the queue open: its queue
 * part (the geometry, and where the data pages are) comes from the meta
 * page, checked as any recovery checks it.
 */
static int
__qam_rec_settings(QAM_REC *q)
{
	DB *dbp;
	QUEUE_SETTINGS *qp;
	int ret;

	dbp = q->ctx.dbp;
	qp = QUEUE_OF(dbp);
	if (qp->rec_page != 0)
		return (0);
	if ((ret = __db_rec_page_get(&q->ctx, 0, 0, &q->meta)) ==
	    DB_PAGE_NOTFOUND)
		return (0);
	DB_RET(ret);
	if ((ret = __qam_rec_geometry(q)) == 0) {
		qp->re_len = q->re_len;
		qp->rec_page = q->rec_page;
		qp->re_pad = (int)q->re_pad;
		qp->q_meta = PGNO_BASE_MD;
		qp->q_root = PGNO_BASE_MD + 1;
		if (qp->mode == 0)
			qp->mode = 0600;
		if (__qam_rec_meta(q)->page_ext != 0 && dbp->fname != NULL) {
			qp->page_ext = __qam_rec_meta(q)->page_ext;
			ret = __qam_extent_setup(dbp, dbp->fname);
		}
	}
	return (__db_rec_page_put(&q->ctx, &q->meta, ret));
}

/* Open the record's file and a recovery cursor; *skipp for a removed file. */
static int
__qam_rec_open(QAM_REC *q, ENV *env, const LOGREC_HEAD *hdr, int32_t fileid,
    DB_LSN *lsnp, db_recops op, void *info, int *skipp)
{
	memset(q, 0, sizeof(*q));
	LOCK_INIT(q->lock);
	DB_RET(__db_rec_file(env, hdr, fileid, &q->ctx, lsnp, op, info,
	    skipp));
	if (*skipp)
		return (0);
	DB_RET(__db_cursor_int(q->ctx.dbp, q->ctx.ip, NULL, DBC_RECOVER,
	    &q->dbc));
	return (__qam_rec_settings(q));
}

/*
 * Put back what is pinned, release the lock, close the cursor.  An
 * abort's undo may give records back: consumers asleep in
 * DB_CONSUME_WAIT are woken to look again.
 */
static int
__qam_rec_close(QAM_REC *q, int ret)
{
	if (q->pagep != NULL)
		ret = __qam_rec_data_put(q, ret);
	if (q->meta != NULL)
		ret = __db_rec_page_put(&q->ctx, &q->meta, ret);
	if (q->dbc != NULL) {
		DB_TRET(__db_pagelock_put(q->dbc, &q->lock));
		if (ret == 0 && q->ctx.op == DB_TXN_ABORT)
			ret = __am_oplock_wake(q->dbc,
			    QUEUE_OF(q->ctx.dbp)->q_meta);
		DB_TRET(__dbc_close_int(q->dbc));
	}
	return (ret);
}

/* The meta page's geometry, read and put back. */
static int
__qam_rec_read_geometry(QAM_REC *q)
{
	int ret;

	if (q->meta != NULL)
		return (__qam_rec_geometry(q));
	DB_RET(__db_rec_page_get(&q->ctx, 0, 0, &q->meta));
	ret = __qam_rec_geometry(q);
	return (__db_rec_page_put(&q->ctx, &q->meta, ret));
}

/*
 * __qam_rec_cover --
 *	The undo of an add whose page pgno is not in the queue's file: the
 *	page never reached the file, so there is nothing to take back, but
 *	the meta page's window may still take in the record (aborted appends
 *	use up record numbers), and a queue's file covers every page of its
 *	window.  The file is grown to pgno with zeroed pages, written and
 *	synced straight to the file, not through the cache: a zeroed page is
 *	a hole that no record was ever stored in, and a page left clean (no
 *	number, type or LSN) gives a second recovery nothing to change.  A
 *	page that does not agree with its record number, or a record outside
 *	the window, grows nothing.
 */
static int
__qam_rec_cover(QAM_REC *q, uint32_t pgno, uint32_t recno)
{
	DB_FH *fhp;
	DB_MPOOLFILE *mpf;
	ENV *env;
	MPOOLFILE *mfp;
	QMETA *m;
	db_pgno_t last;
	size_t n;
	uint64_t fsize, part;
	uint8_t *buf;
	uint32_t bytes, first, cur, mbytes, pagesize;
	int ret;

	env = q->ctx.env;
	mpf = q->ctx.dbp->cache_file;
	if (QUEUE_OF(q->ctx.dbp)->page_ext != 0 || q->rec_page == 0 ||
	    recno == 0 || pgno != QAM_RECNO_PAGE(q->rec_page, recno))
		return (0);
	DB_RET(__db_rec_page_get(&q->ctx, 0, 0, &q->meta));
	m = __qam_rec_meta(q);
	first = m->first_recno;
	cur = m->cur_recno;
	DB_RET(__db_rec_page_put(&q->ctx, &q->meta, 0));
	if (first == cur || QAM_RECNO_BEFORE_HEAD(recno, first, cur) ||
	    QAM_RECNO_PAST_TAIL(recno, first, cur))
		return (0);
	DB_RET(mpf->get_last_pgno(mpf, &last));
	if (pgno <= last)
		return (0);
	mfp = mpf->mfp;
	if (mfp->no_backing_file || F_ISSET(mfp, MP_TEMP))
		return (0);
	DB_RET(__memp_file_handle_get(mpf, &fhp));
	if (fhp == NULL)
		return (0);
	pagesize = q->ctx.dbp->page_size;
	/*
	 * A cut can leave the file ending inside a page, a write that
	 * extended the file having reached only some of its sectors; the
	 * cache takes that page for one past the end.  A file grown beyond
	 * it would hold it whole, new sectors and zeros, as a torn page:
	 * it is zeroed too.
	 */
	DB_RET(__os_ioinfo(env, NULL, fhp, &mbytes, &bytes, NULL));
	fsize = (uint64_t)mbytes * 1048576 + bytes;
	part = (uint64_t)last + 1;
	if (fsize % pagesize == 0 || fsize / pagesize != part || part >= pgno)
		part = pgno;
	DB_RET(__os_calloc(env, 1, pagesize, &buf));
	for (ret = 0; ret == 0;) {
		ret = __os_io(env, DB_IO_WRITE, fhp, (uint32_t)part, pagesize,
		    0, pagesize, buf, &n);
		if (ret == 0 && n != pagesize)
			ret = EIO;
		if (part == pgno)
			break;
		part = pgno;
	}
	__os_free(env, buf);
	if (ret == 0)
		ret = __os_fsync(env, fhp);
	DB_RET(ret);
	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (mfp->last_pgno < pgno)
		__memp_last_pgno_set(mpf, pgno);
	if (mfp->last_flushed_pgno < pgno)
		mfp->last_flushed_pgno = pgno;
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/* del and delext: the slot loses its valid bit; undo gives it back. */
static int
__qam_del_common(ENV *env, QAM_DELEXT_ARGS *argp, int ext, DB_LSN *lsnp,
    db_recops op, void *info)
{
	QAM_REC q;
	QMETA *m;
	uint8_t *slot;
	int found, rec_vs_page, ret, skip;

	ret = 0;
	DB_ERR(__qam_rec_open(&q, env, &argp->hdr, argp->fileid, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	if (UNDO(op)) {
		DB_ERR(__qam_rec_meta_get(&q, 1));
		DB_ERR(__qam_rec_meta_dirty(&q));
	}
	DB_ERR(__qam_rec_read_geometry(&q));
	/*
	 * A page that is not in the queue's file never held the record: the
	 * redo of a delete has nothing to clear, its undo nothing to give
	 * back (the committed add that made the record, replayed later,
	 * makes the page with it).  The undo of a delete with its data
	 * remakes an extent that was removed, as before.
	 */
	DB_ERR(__qam_rec_page_get(&q, argp->pgno, ext && UNDO(op), 0,
	    &found));
	if (!found)
		goto done;
	rec_vs_page = log_compare(lsnp, &LSN(q.pagep));
	DB_ERR(__qam_rec_slot(&q, argp->indx, &slot));
	if (UNDO(op)) {
		m = __qam_rec_meta(&q);
		if (m->first_recno == 0 || QAM_RECNO_BEFORE_HEAD(argp->recno,
		    m->first_recno, m->cur_recno))
			m->first_recno = argp->recno;
		DB_ERR(__qam_rec_data_dirty(&q));
		if (ext)
			DB_ERR(__qam_rec_store(&q, argp->indx, &argp->data));
		else
			slot[0] |= QAM_SLOT_VALID;
		if (rec_vs_page <= 0 && op == DB_TXN_BACKWARD)
			LSN(q.pagep) = argp->lsn;
	} else if (op == DB_TXN_APPLY ||
	    (op == DB_TXN_FORWARD && rec_vs_page > 0)) {
		DB_ERR(__qam_rec_data_dirty(&q));
		slot[0] &= ~QAM_SLOT_VALID;
		if (op == DB_TXN_APPLY)
			LSN(q.pagep) = *lsnp;
	}
done:	*lsnp = argp->hdr.prev_lsn;
err:	ret = __qam_rec_close(&q, ret);
	__os_free(env, argp);
	return (ret);
}

int
__qam_del_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	QAM_DEL_ARGS *argp;

	DB_RET(__qam_del_read(env, rec->data, rec->size, &argp));
	return (__qam_del_common(env, argp, 0, lsnp, op, info));
}

int
__qam_delext_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	QAM_DELEXT_ARGS *argp;

	DB_RET(__qam_delext_read(env, rec->data, rec->size, &argp));
	return (__qam_del_common(env, argp, 1, lsnp, op, info));
}

int
__qam_add_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	QAM_ADD_ARGS *argp;
	QAM_REC q;
	QMETA *m;
	uint8_t *slot;
	int found, rec_vs_page, ret, skip;

	DB_RET(__qam_add_read(env, rec->data, rec->size, &argp));
	DB_ERR(__qam_rec_open(&q, env, &argp->hdr, argp->fileid, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	DB_ERR(__qam_rec_read_geometry(&q));
	DB_ERR(__qam_rec_page_get(&q, argp->pgno, REDO(op), argp->recno,
	    &found));
	if (!found) {
		if (op == DB_TXN_BACKWARD)
			DB_ERR(__qam_rec_cover(&q, argp->pgno, argp->recno));
		goto done;
	}
	rec_vs_page = log_compare(lsnp, &LSN(q.pagep));
	DB_ERR(__qam_rec_slot(&q, argp->indx, &slot));
	if (REDO(op)) {
		/* The head and tail take in the record, whatever the page. */
		DB_ERR(__db_rec_page_get(&q.ctx, 0, 0, &q.meta));
		m = __qam_rec_meta(&q);
		if (QAM_RECNO_BEFORE_HEAD(argp->recno, m->first_recno,
		    m->cur_recno)) {
			DB_ERR(__qam_rec_meta_dirty(&q));
			m = __qam_rec_meta(&q);
			m->first_recno = argp->recno;
		}
		if (argp->recno == m->cur_recno || QAM_RECNO_PAST_TAIL(
		    argp->recno, m->first_recno, m->cur_recno)) {
			DB_ERR(__qam_rec_meta_dirty(&q));
			m = __qam_rec_meta(&q);
			m->cur_recno = QAM_RECNO_NEXT(argp->recno);
		}
		DB_ERR(__db_rec_page_put(&q.ctx, &q.meta, 0));
		if (op == DB_TXN_APPLY || rec_vs_page > 0) {
			DB_ERR(__qam_rec_data_dirty(&q));
			DB_ERR(__qam_rec_store(&q, argp->indx, &argp->data));
			if (op == DB_TXN_APPLY)
				LSN(q.pagep) = *lsnp;
		}
	} else if (PGNO(q.pagep) != PGNO_INVALID || argp->olddata.size != 0) {
		/* An add into a hole left nothing to take back. */
		DB_ERR(__qam_rec_data_dirty(&q));
		DB_ERR(__qam_rec_slot(&q, argp->indx, &slot));
		if (argp->olddata.size == 0)
			slot[0] = 0;
		else {
			DB_ERR(__qam_rec_store(&q, argp->indx,
			    &argp->olddata));
			if (!(argp->vflag & QAM_SLOT_VALID))
				slot[0] &= ~QAM_SLOT_VALID;
		}
		if (rec_vs_page <= 0 && op == DB_TXN_BACKWARD)
			LSN(q.pagep) = argp->lsn;
	}
done:	*lsnp = argp->hdr.prev_lsn;
err:	ret = __qam_rec_close(&q, ret);
	__os_free(env, argp);
	return (ret);
}

/* Whether record recno's slot holds a live record (a missing page not). */
static int
__qam_rec_valid(QAM_REC *q, uint32_t recno, int *validp)
{
	uint8_t *slot;
	uint32_t pgno;
	int found, ret;

	*validp = 0;
	pgno = QAM_RECNO_PAGE(q->rec_page, recno);
	DB_RET(__qam_rec_page_get(q, pgno, 0, 0, &found));
	if (!found)
		return (0);
	ret = __qam_rec_slot(q, QAM_RECNO_INDEX(q->rec_page, pgno, recno),
	    &slot);
	if (ret == 0)
		*validp = slot[0] & QAM_SLOT_VALID;
	return (__qam_rec_data_put(q, ret));
}

/* The truncation point of the recovery, or NULL. */
static const DB_LSN *
__qam_rec_trunc_lsn(void *info)
{
	const DB_LSN *l;

	if (info == NULL)
		return (NULL);
	l = &((DB_RECTXN_TABLE *)info)->trunc_lsn;
	return (IS_ZERO_LSN(*l) ? NULL : l);
}

int
__qam_incfirst_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	QAM_INCFIRST_ARGS *argp;
	QAM_REC q;
	QMETA *m;
	const DB_LSN *trunc;
	uint64_t per;
	uint32_t past;
	int ret, skip, valid;

	DB_RET(__qam_incfirst_read(env, rec->data, rec->size, &argp));
	DB_ERR(__qam_rec_open(&q, env, &argp->hdr, argp->fileid, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	/*
	 * A meta page that cannot be locked or read is an error: the head
	 * would be left where it is with the record taken as done.
	 */
	DB_ERR(__qam_rec_meta_get(&q, 1));
	m = __qam_rec_meta(&q);
	if (UNDO(op)) {
		if (QAM_RECNO_BEFORE_HEAD(argp->recno, m->first_recno,
		    m->cur_recno)) {
			DB_ERR(__qam_rec_meta_dirty(&q));
			__qam_rec_meta(&q)->first_recno = argp->recno;
		}
		trunc = __qam_rec_trunc_lsn(info);
		if (trunc != NULL && log_compare(&LSN(q.meta), trunc) > 0) {
			DB_ERR(__qam_rec_meta_dirty(&q));
			LSN(q.meta) = *trunc;
		}
		goto done;
	}
	if (log_compare(&LSN(q.meta), lsnp) < 0) {
		DB_ERR(__qam_rec_meta_dirty(&q));
		LSN(q.meta) = *lsnp;
	}
	m = __qam_rec_meta(&q);
	if (m->first_recno == 0) {
		DB_ERR(__qam_rec_meta_dirty(&q));
		__qam_rec_meta(&q)->first_recno = 1;
	}
	DB_ERR(__qam_rec_geometry(&q));
	/* The head moves over invalid slots up to the one after recno. */
	past = QAM_RECNO_NEXT(argp->recno);
	for (m = __qam_rec_meta(&q); m->first_recno != m->cur_recno &&
	    !QAM_RECNO_BEFORE_HEAD(past, m->first_recno, m->cur_recno);
	    m = __qam_rec_meta(&q)) {
		DB_ERR(__qam_rec_valid(&q, m->first_recno, &valid));
		if (valid)
			break;
		/* The head passes the last record of an extent: it goes. */
		per = (uint64_t)QUEUE_OF(q.ctx.dbp)->page_ext * q.rec_page;
		if (per != 0 && (m->first_recno % per == 0 ||
		    m->first_recno == UINT32_MAX))
			DB_ERR(__qam_extent_remove(q.ctx.dbp,
			    QAM_RECNO_PAGE(q.rec_page, m->first_recno)));
		DB_ERR(__qam_rec_meta_dirty(&q));
		m = __qam_rec_meta(&q);
		m->first_recno = QAM_RECNO_NEXT(m->first_recno);
	}
done:	*lsnp = argp->hdr.prev_lsn;
err:	ret = __qam_rec_close(&q, ret);
	__os_free(env, argp);
	return (ret);
}

int
__qam_mvptr_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	QAM_MVPTR_ARGS *argp;
	QAM_REC q;
	QMETA *m;
	const DB_LSN *trunc;
	int page_vs_prior, rec_vs_page, ret, skip, valid;

	DB_RET(__qam_mvptr_read(env, rec->data, rec->size, &argp));
	DB_ERR(__qam_rec_open(&q, env, &argp->hdr, argp->fileid, lsnp, op,
	    info, &skip));
	if (skip)
		goto err;
	/*
	 * A meta page that cannot be locked or read is an error: the head
	 * would be left where it is with the record taken as done.
	 */
	DB_ERR(__qam_rec_meta_get(&q, 1));
	rec_vs_page = log_compare(lsnp, &LSN(q.meta));
	page_vs_prior = log_compare(&LSN(q.meta), &argp->metalsn);
	if (UNDO(op)) {
		if ((argp->opcode & QAM_MVPTR_TRUNCATE) && rec_vs_page <= 0) {
			DB_ERR(__qam_rec_meta_dirty(&q));
			m = __qam_rec_meta(&q);
			m->first_recno = argp->old_first;
			m->cur_recno = argp->old_cur;
			LSN(q.meta) = argp->metalsn;
		}
		trunc = __qam_rec_trunc_lsn(info);
		if (trunc != NULL && log_compare(trunc, &LSN(q.meta)) < 0) {
			DB_ERR(__qam_rec_meta_dirty(&q));
			LSN(q.meta) = argp->metalsn;
		}
		goto done;
	}
	if (op != DB_TXN_APPLY && page_vs_prior != 0)
		goto done;
	DB_ERR(__qam_rec_meta_dirty(&q));
	m = __qam_rec_meta(&q);
	if ((argp->opcode & QAM_MVPTR_SET_FIRST) &&
	    m->first_recno == argp->old_first) {
		if (argp->old_first > argp->new_first)
			m->first_recno = argp->new_first;
		else {
			DB_ERR(__qam_rec_geometry(&q));
			DB_ERR(__qam_rec_valid(&q, m->first_recno, &valid));
			if (!valid)
				m->first_recno = argp->new_first;
		}
	}
	if ((argp->opcode & QAM_MVPTR_SET_CUR) &&
	    m->cur_recno == argp->old_cur) {
		if (argp->old_cur < argp->new_cur)
			m->cur_recno = argp->new_cur;
		else {
			DB_ERR(__qam_rec_geometry(&q));
			DB_ERR(__qam_rec_valid(&q, m->cur_recno, &valid));
			if (!valid)
				m->cur_recno = argp->new_cur;
		}
	}
	LSN(q.meta) = *lsnp;
done:	*lsnp = argp->hdr.prev_lsn;
err:	ret = __qam_rec_close(&q, ret);
	__os_free(env, argp);
	return (ret);
}

/*
 * __qam_register_recovery --
 *	Enter the queue recovery functions in the dispatch table.
 */
int
__qam_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	static const DB_RECOVERY_ENTRY list[] = {
		{ __qam_incfirst_recover, DB___qam_incfirst },
		{ __qam_mvptr_recover, DB___qam_mvptr },
		{ __qam_del_recover, DB___qam_del },
		{ __qam_add_recover, DB___qam_add },
		{ __qam_delext_recover, DB___qam_delext },
	};

	return (DB_ADD_RECOVERY_LIST(env, table, list));
}
