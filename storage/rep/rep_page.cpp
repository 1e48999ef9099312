/*
 * rep/rep_page.cpp --
 *	Internal initialisation, client page transfer: pages received and
 *	written file by file, the page database "__db.reppg.db", holes
 *	re-requested, queue ranges and the move to the next file.
 *
 *	The page database is a recno database that holds an empty record
 *	pgno + 1 for each page of the current file already written; it is
 *	made fresh for each file and closed when the file is done.  Gap
 *	state (region_mtx): every page below ready_pg is in; waiting_pg is
 *	the lowest page held beyond a hole (0: none); max_wait_pg the end of
 *	the last gap request (0: none outstanding); npages the pages written.
 *
 *	Page messages are outside input.  A page is written only when the
 *	page image's length equals the page size it claims, the page size of
 *	the file being fetched and that of its open cache file; pages of
 *	another file, another initialisation, or beyond the file's last page
 *	are not wanted (REP_PAGE_UNWANTED).  The file name was checked when
 *	the master's list was accepted, and again before the file is made.
 *
 *	Handlers take bookkeeping_mtx, then region_mtx, and hold both while
 *	they update the page database, write the page and run the gap logic.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "mp/mp_int.h"

/* Verbose output under DB_VERB_REP_SYNC. */
#define	__rep_sync_msg(env, ...)						\
	__rep_verbose_cat(env, DB_VERB_REP_SYNC, __VA_ARGS__)

#define	CURINFO(rep)	((__rep_fileinfo_args *)(rep)->curinfo)

/*
 * __rep_fileinfo_copy --
 *	One allocation holding the record, its uid and its info.
 */
int
__rep_fileinfo_copy(ENV *env, const __rep_fileinfo_args *rfp,
    __rep_fileinfo_args **copyp)
{
	__rep_fileinfo_args *c;
	uint8_t *p;

	*copyp = NULL;
	DB_RET(__os_malloc(env, sizeof(*c) + rfp->uid.size + rfp->info.size,
	    &c));
	*c = *rfp;
	p = (uint8_t *)(c + 1);
	if (rfp->uid.size != 0)
		memcpy(p, rfp->uid.data, rfp->uid.size);
	c->uid.data = p;
	p += rfp->uid.size;
	if (rfp->info.size != 0)
		memcpy(p, rfp->info.data, rfp->info.size);
	c->info.data = p;
	*copyp = c;
	return (0);
}

/*
 * Make the page database afresh (a file, or in memory when so configured).
 * It is opened here, not through the bookkeeping opener, because the
 * caller holds the region mutex and the API lockout: only the ungated
 * open and a plain unlink of the old copy may run.
 */
/*
 * A handler's two mutexes, in their order: bookkeeping_mtx, then
 * region_mtx.  On failure neither is held.
 */
static int
__rep_page_lock(ENV *env, REP *rep)
{
	int ret;

	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if ((ret = __rep_region_lock(env, rep)) != 0)
		(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
	return (ret);
}

static int
__rep_pagedb_open(ENV *env, REP *rep)
{
	DB *dbp;
	char *path;
	uint32_t count;
	int inmem, ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	inmem = FLD_ISSET(rep->config_flags, DB_REP_CONF_IN_MEMORY) != 0;
	if (!inmem) {
		DB_RET(__env_path_resolve(env, FILE_KIND_DATA, REPPGNAME, NULL,
		    &path));
		(void)__os_unlink(env, path, 0);
		__os_free(env, path);
	}
	DB_RET(__db_handle_create(&dbp, env, 0));
	if ((ret = dbp->set_flags(dbp, DB_NOT_DURABLE)) != 0 ||
	    (ret = __db_open_ungated(dbp, NULL, inmem ? NULL : REPPGNAME,
	    inmem ? REPPGNAME : NULL, DB_RECNO, DB_CREATE |
	    (env->open_flags & DB_THREAD), 0600)) != 0) {
		__db_err(env, ret, "PAGE: Client_dbinit %s", REPPGNAME);
		(void)__db_close_ungated(dbp, DB_NOSYNC);
		return (ret);
	}
	/* A named in-memory database outlives its handle: empty it. */
	if (inmem && (ret = __db_truncate_records(dbp, NULL, NULL,
	    &count)) != 0) {
		(void)__db_close_ungated(dbp, DB_NOSYNC);
		return (ret);
	}
	rep->file_dbp = dbp;
	return (0);
}

/* Whether the page database holds page pgno. */
static int
__rep_pagedb_has(DB *dbp, DB_THREAD_INFO *ip, db_pgno_t pgno, int *hasp)
{
	DBT key, data;
	db_recno_t recno;
	int ret;

	*hasp = 0;
	recno = (db_recno_t)pgno + 1;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = &recno;
	key.size = sizeof(recno);
	data.flags = DB_DBT_PARTIAL;	/* The record's bytes are not needed. */
	ret = __db_get_record(dbp, ip, NULL, &key, &data, 0);
	if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY)
		return (0);
	if (ret == 0)
		*hasp = 1;
	return (ret);
}

/* The cache file for the current file, made (durably) when needed. */
static int
__rep_file_mpf_open(ENV *env, REP *rep)
{
	DB_MPOOLFILE *mpf;
	__rep_fileinfo_args *rfp;
	const char *dir;
	int ret;

	rfp = CURINFO(rep);
	DB_RET(__rep_fileinfo_check(env, rfp));
	if (!(rfp->db_flags & DB_AM_INMEM)) {
		__rep_sync_msg(env, "rep_write_page: Calling fop_create for %s",
		    (const char *)rfp->info.data);
		dir = NULL;
		ret = __fop_create_logged(env, NULL, NULL,
		    (const char *)rfp->info.data, &dir, FILE_KIND_DATA,
		    env->db_mode, 0);
		if (ret != 0 && ret != EEXIST)
			return (ret);
	}
	DB_RET(rep_mpf_open(env, &mpf, rfp,
	    (rfp->db_flags & DB_AM_INMEM) ? 1 : 0));
	rep->file_mpf = mpf;
	return (0);
}

/*
 * rep_write_page --
 *	Write one received page into the cache copy of the current file.
 */
int
rep_write_page(ENV *env, DB_THREAD_INFO *ip, REP *rep,
    __rep_fileinfo_args *msgfp)
{
	DB db;
	DB_MPOOLFILE *mpf;
	DBT cookie;
	__rep_fileinfo_args *rfp;
	PAGE *pagep;
	db_pgno_t pgno;
	int little, ret, t_ret;

	rfp = CURINFO(rep);
	/* The image is exactly one page of this file, no more, no less. */
	if (msgfp->pgsize != rfp->pgsize || msgfp->info.size != rfp->pgsize ||
	    msgfp->info.data == NULL) {
		__db_errx(env, "replication: page %lu of file %lu: %lu bytes "
		    "for page size %lu", (unsigned long)msgfp->pgno,
		    (unsigned long)msgfp->filenum,
		    (unsigned long)msgfp->info.size,
		    (unsigned long)rfp->pgsize);
		return (EINVAL);
	}
	if (rep->file_mpf == NULL)
		DB_RET(__rep_file_mpf_open(env, rep));
	mpf = (DB_MPOOLFILE *)rep->file_mpf;
	if (mpf->mfp != NULL && MFP_PAGESIZE(mpf->mfp) != rfp->pgsize) {
		__db_errx(env, "replication: file %s has page size %lu, not %lu",
		    (const char *)rfp->info.data,
		    (unsigned long)MFP_PAGESIZE(mpf->mfp),
		    (unsigned long)rfp->pgsize);
		return (EINVAL);
	}

	pgno = msgfp->pgno;
	if (rfp->type == DB_QUEUE && pgno != 0 && rep->queue_dbc != NULL)
		ret = __qam_fget(rep->queue_dbc, pgno,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &pagep);
	else
		ret = __memp_page_get(mpf, &pgno, ip, NULL,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &pagep);
	if (ret != 0)
		return (ret);

	little = (msgfp->file_flags & FILEINFO_PAGE_LITTLE_ENDIAN) != 0;
	if (little == __db_isbigendian()) {
		__rep_sync_msg(env, "write_page: Page %d needs to be swapped",
		    (int)msgfp->pgno);
		memset(&db, 0, sizeof(db));
		db.env = env;
		db.dbenv = env->dbenv;
		db.type = (DBTYPE)rfp->type;
		db.page_size = rfp->pgsize;
		memset(&cookie, 0, sizeof(cookie));
		(void)mpf->get_pgcookie(mpf, &cookie);
		ret = __db_swap_logged_page(&db, (uint8_t *)msgfp->info.data,
		    msgfp->info.size, &cookie, 1);
	}
	if (ret == 0)
		memcpy(pagep, msgfp->info.data, rfp->pgsize);
	if (rfp->type == DB_QUEUE && pgno != 0 && rep->queue_dbc != NULL)
		t_ret = __qam_fput(rep->queue_dbc, pgno, pagep);
	else
		t_ret = __memp_fput(mpf, ip, pagep, DB_PRIORITY_UNCHANGED);
	return (ret != 0 ? ret : t_ret);
}

/*
 * __rep_page_receive --
 *	REP_PAGE and REP_PAGE_MORE: note the page, write it, and move the
 *	gap bookkeeping on.
 */
int
__rep_page_receive(ENV *env, DB_THREAD_INFO *ip, int eid,
    __rep_control_args *rp, DBT *rec)
{
	DBT key, data;
	REP *rep;
	__rep_fileinfo_args *msgfp;
	db_recno_t recno;
	int ret;

	rep = REP_REGION(env);
	if (!F_ISSET(rep, REP_F_RECOVER_PAGE))
		return (REP_PAGE_UNWANTED);
	if (log_compare(&rp->lsn, &rep->first_lsn) < 0) {
		__rep_sync_msg(env, "PAGE: Old page: msg LSN [%lu][%lu] "
		    "first_lsn [%lu][%lu]", (unsigned long)rp->lsn.file,
		    (unsigned long)rp->lsn.offset,
		    (unsigned long)rep->first_lsn.file,
		    (unsigned long)rep->first_lsn.offset);
		return (REP_PAGE_UNWANTED);
	}
	DB_RET(__rep_fileinfo_decode(env, rp->rep_version, &msgfp,
	    (const uint8_t *)rec->data, rec->size, NULL));

	if ((ret = __rep_page_lock(env, rep)) != 0) {
		__os_free(env, msgfp);
		return (ret);
	}
	if (!F_ISSET(rep, REP_F_RECOVER_PAGE) || rep->curinfo == NULL) {
		ret = REP_PAGE_UNWANTED;
		goto err;
	}
	__rep_sync_msg(env, "PAGE: Received page %lu from file %d",
	    (unsigned long)msgfp->pgno, (int)msgfp->filenum);
	if (msgfp->filenum != rep->curfile) {
		__rep_sync_msg(env, "Msg file %d != curfile %d",
		    (int)msgfp->filenum, (int)rep->curfile);
		ret = REP_PAGE_UNWANTED;
		goto err;
	}
	/* A page past the range being fetched belongs to no request. */
	if (msgfp->pgno > CURINFO(rep)->max_pgno &&
	    !(CURINFO(rep)->type == DB_QUEUE && CURINFO(rep)->max_pgno == 0 &&
	    msgfp->pgno == 0)) {
		ret = REP_PAGE_UNWANTED;
		goto err;
	}
	/* The page database is made afresh for each file. */
	if (rep->file_dbp == NULL &&
	    (ret = __rep_pagedb_open(env, rep)) != 0)
		goto err;

	recno = (db_recno_t)msgfp->pgno + 1;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = &recno;
	key.size = sizeof(recno);
	/* An empty record; the item still points at something. */
	data.data = &recno;
	data.size = 0;
	ret = __db_put_record(rep->file_dbp, ip, NULL, &key, &data,
	    DB_NOOVERWRITE);
	if (ret == DB_KEYEXIST) {
		__rep_sync_msg(env, "PAGE: Received duplicate page %lu from "
		    "file %d", (unsigned long)msgfp->pgno, (int)msgfp->filenum);
		rep->stat.page_duplicates++;
		ret = 0;
		goto err;
	}
	if (ret != 0)
		goto err;
	__rep_sync_msg(env, "PAGE: Write page %lu into mpool",
	    (unsigned long)msgfp->pgno);
	if ((ret = rep_write_page(env, ip, rep, msgfp)) != 0) {
		/* Forget the page so that it can come again. */
		(void)__db_del_record(rep->file_dbp, ip, NULL, &key, 0);
		goto err;
	}
	rep->stat.page_records++;
	rep->npages++;
	if (log_compare(&rp->lsn, &rep->last_lsn) > 0)
		rep->last_lsn = rp->lsn;
	ret = __rep_filedone(env, ip, eid, rep, msgfp, rp->rectype);

err:	DB_TRET(__rep_region_unlock(env, rep));
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	__os_free(env, msgfp);
	return (ret);
}

/*
 * rep_bulk_page --
 *	REP_BULK_PAGE: each page of the buffer, decoded against the bytes
 *	that remain, as a REP_PAGE carrying the bulk message's LSN.
 */
int
rep_bulk_page(ENV *env, DB_THREAD_INFO *ip, int eid, __rep_control_args *rp,
    DBT *rec)
{
	DBT pgrec;
	__rep_bulk_args b;
	__rep_control_args tmp;
	const uint8_t *p, *ep;
	int ret;

	tmp = *rp;
	tmp.rectype = REP_PAGE;
	p = (const uint8_t *)rec->data;
	ep = p + rec->size;
	ret = 0;
	while (p < ep) {
		if ((ret = __rep_bulk_decode(env, &b, p, (size_t)(ep - p),
		    &p)) != 0)
			return (ret);
		__rep_sync_msg(env, "rep_bulk_page: Processing LSN [%lu][%lu]",
		    (unsigned long)b.lsn.file, (unsigned long)b.lsn.offset);
		memset(&pgrec, 0, sizeof(pgrec));
		pgrec.data = b.bulkdata.data;
		pgrec.size = b.bulkdata.size;
		ret = __rep_page_receive(env, ip, eid, &tmp, &pgrec);
		__rep_sync_msg(env, "rep_bulk_page: rep_page ret %d", ret);
		if (ret == REP_PAGE_UNWANTED)
			return (0);
		if (ret != 0)
			break;
	}
	return (ret);
}

/*
 * page_fail --
 *	REP_PAGE_FAIL: the master has no such page; shrink the range instead
 *	of waiting for it.
 */
int
page_fail(ENV *env, DB_THREAD_INFO *ip, int eid, __rep_control_args *rp,
    DBT *rec)
{
	REP *rep;
	__rep_fileinfo_args *msgfp, *rfp;
	int ret;

	rep = REP_REGION(env);
	if (!F_ISSET(rep, REP_F_RECOVER_PAGE))
		return (0);
	/*
	 * Only a master answers a page it lacks with REP_PAGE_FAIL (other
	 * sites stay silent), and the answer shrinks the file being copied:
	 * one from another site is ignored.
	 */
	if (rep->master_id != DB_EID_INVALID && eid != rep->master_id)
		return (0);
	DB_RET(__rep_fileinfo_decode(env, rp->rep_version, &msgfp,
	    (const uint8_t *)rec->data, rec->size, NULL));
	if ((ret = __rep_page_lock(env, rep)) != 0) {
		__os_free(env, msgfp);
		return (ret);
	}
	if (!F_ISSET(rep, REP_F_RECOVER_PAGE) || rep->curinfo == NULL)
		goto err;
	if (msgfp->filenum != rep->curfile) {
		__rep_sync_msg(env, "Msg file %d != curfile %d",
		    (int)msgfp->filenum, (int)rep->curfile);
		goto err;
	}
	rfp = CURINFO(rep);
	if (rfp->type == DB_QUEUE) {
		__rep_sync_msg(env, "page_fail: BEFORE page %lu failed. "
		    "ready %lu, max %lu, npages %d",
		    (unsigned long)msgfp->pgno, (unsigned long)rep->ready_pg,
		    (unsigned long)rfp->max_pgno, (int)rep->npages);
		if (msgfp->pgno == rfp->max_pgno && rfp->max_pgno > 0)
			--rfp->max_pgno;
		if (msgfp->pgno >= rep->ready_pg) {
			rep->ready_pg = msgfp->pgno + 1;
			rep->npages = rep->ready_pg;
		}
		__rep_sync_msg(env, "page_fail: AFTER page %lu failed. "
		    "ready %lu, max %lu, npages %d",
		    (unsigned long)msgfp->pgno, (unsigned long)rep->ready_pg,
		    (unsigned long)rfp->max_pgno, (int)rep->npages);
	} else if (rfp->max_pgno > 0)
		--rfp->max_pgno;
	ret = __rep_filedone(env, ip, eid, rep, msgfp, REP_PAGE_FAIL);

err:	DB_TRET(__rep_region_unlock(env, rep));
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	__os_free(env, msgfp);
	return (ret);
}

/*
 * __rep_page_gap --
 *	Move ready_pg over every page held and ask for holes when due.
 */
int
__rep_page_gap(ENV *env, REP *rep, __rep_fileinfo_args *msgfp,
    uint32_t type)
{
	__rep_fileinfo_args *rfp;
	db_pgno_t p;
	int has, ret;

	rfp = CURINFO(rep);
	if (rfp == NULL || msgfp->filenum != rep->curfile)
		return (REP_PAGE_UNWANTED);
	if (msgfp->pgno < rep->ready_pg) {
		__rep_sync_msg(env, "PAGE_GAP: pgno %lu < ready %lu, waiting %lu",
		    (unsigned long)msgfp->pgno, (unsigned long)rep->ready_pg,
		    (unsigned long)rep->waiting_pg);
		return (0);
	}
	__rep_sync_msg(env, "PAGE_GAP: pgno %lu, max_pg %lu ready %lu, "
	    "waiting %lu max_wait %lu", (unsigned long)msgfp->pgno,
	    (unsigned long)rfp->max_pgno, (unsigned long)rep->ready_pg,
	    (unsigned long)rep->waiting_pg, (unsigned long)rep->max_wait_pg);
	ret = 0;
	if (msgfp->pgno > rep->ready_pg) {
		if (rep->waiting_pg == 0 || rep->waiting_pg > msgfp->pgno)
			rep->waiting_pg = msgfp->pgno;
	} else {
		++rep->ready_pg;
		__os_gettime(env, &rep->rcvd_ts, 1);
		if (rep->waiting_pg == rep->ready_pg) {
			rep->wait_ts = rep->request_min;
			rep->max_wait_pg = 0;
			__rep_sync_msg(env, "PAGE_GAP: Set cursor for ready "
			    "%lu, waiting %lu", (unsigned long)rep->ready_pg,
			    (unsigned long)rep->waiting_pg);
			/* Run over the pages already held after the hole. */
			for (;;) {
				DB_RET(__rep_pagedb_has(rep->file_dbp, NULL,
				    rep->ready_pg, &has));
				if (!has)
					break;
				++rep->ready_pg;
			}
			/* The next page held beyond the new hole, if any. */
			rep->waiting_pg = 0;
			for (p = rep->ready_pg + 1; p <= rfp->max_pgno; ++p) {
				DB_RET(__rep_pagedb_has(rep->file_dbp, NULL, p,
				    &has));
				if (has) {
					rep->waiting_pg = p;
					break;
				}
			}
			__rep_sync_msg(env, rep->waiting_pg == 0 ?
			    "PAGE_GAP: Next cursor No next - ready %lu, "
			    "waiting %lu" : "PAGE_GAP: Next cursor ready %lu, "
			    "waiting %lu", (unsigned long)rep->ready_pg,
			    (unsigned long)rep->waiting_pg);
		}
	}

	if (rfp->max_pgno >= rep->ready_pg) {
		if ((rep->waiting_pg != 0 && rep->waiting_pg != rep->ready_pg) ||
		    type == REP_PAGE_MORE) {
			if (type == REP_PAGE_MORE)
				rfp->pgno = msgfp->pgno;
			if (type == REP_PAGE_MORE || __rep_request_due(env, rep))
				ret = __rep_page_gap_request(env, rep, NULL,
				    type == REP_PAGE_MORE ? REP_GAP_FORCE : 0);
		} else {
			rep->wait_ts = rep->request_min;
			rep->max_wait_pg = 0;
		}
	}
	return (ret);
}

/*
 * __rep_page_gap_request --
 *	Ask the master for the missing pages of the current file.  Called
 *	with the region mutex held.
 */
int
__rep_page_gap_request(ENV *env, REP *rep, __rep_fileinfo_args *reqfp,
    uint32_t gapflags)
{
	DBT max_pg_dbt;
	__rep_fileinfo_args *c, *rfp;
	size_t len, sz;
	uint32_t flags;
	uint8_t *buf;
	int ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	if ((rfp = CURINFO(rep)) == NULL)
		return (0);
	DB_RET(__rep_fileinfo_copy(env, reqfp != NULL ? reqfp : rfp, &c));
	if (gapflags & REP_GAP_FORCE)
		c->pgno++;
	else
		c->pgno = rep->ready_pg;

	if (rep->max_wait_pg == 0 || gapflags != 0) {
		if (rep->waiting_pg != 0) {
			if ((gapflags & REP_GAP_FORCE) &&
			    rep->waiting_pg < c->pgno)
				rep->max_wait_pg = rfp->max_pgno;
			else
				rep->max_wait_pg = rep->waiting_pg - 1;
		} else
			rep->max_wait_pg = gapflags != 0 ? rfp->max_pgno :
			    rep->ready_pg;
		flags = (gapflags & REP_GAP_REREQUEST) ? DB_REP_REREQUEST :
		    DB_REP_ANYWHERE;
	} else {
		rep->max_wait_pg = rep->ready_pg;
		flags = DB_REP_REREQUEST;
	}
	c->max_pgno = rep->max_wait_pg;

	ret = 0;
	if (rep->master_id == DB_EID_INVALID)
		(void)__rep_send_message(env, DB_EID_BROADCAST, REP_MASTER_REQ,
		    NULL, NULL, 0, 0);
	else {
		rep->stat.page_requested++;
		sz = __REP_FILEINFO_SIZE + c->uid.size + c->info.size;
		if ((ret = __os_malloc(env, sz, &buf)) == 0) {
			if ((ret = __rep_fileinfo_encode(env, rep->infoversion,
			    c, buf, sz, &len)) == 0) {
				memset(&max_pg_dbt, 0, sizeof(max_pg_dbt));
				max_pg_dbt.data = buf;
				max_pg_dbt.size = (uint32_t)len;
				(void)__rep_send_message(env, rep->master_id,
				    REP_PAGE_REQ, NULL, &max_pg_dbt, 0, flags);
			}
			__os_free(env, buf);
		}
	}
	__os_free(env, c);
	return (ret);
}

/* The queue's live pages from its metadata, read through its own handle. */
static int
__rep_queue_range(DBC *dbc, db_pgno_t *firstp, db_pgno_t *lastp,
    int *emptyp, uint32_t *rec_pagep)
{
	DB *dbp;
	DB_MPOOLFILE *mpf;
	QMETA *meta;
	db_pgno_t pgno;
	int ret;

	dbp = dbc->dbp;
	mpf = dbp->cache_file;
	pgno = 0;
	DB_RET(__memp_page_get(mpf, &pgno, NULL, NULL, 0, &meta));
	*rec_pagep = meta->rec_page;
	*emptyp = meta->first_recno == meta->cur_recno;
	if (meta->rec_page == 0)
		ret = EINVAL;
	else {
		ret = 0;
		*firstp = QAM_RECNO_PAGE(meta->rec_page, meta->first_recno);
		*lastp = QAM_RECNO_PAGE(meta->rec_page, meta->cur_recno == 1 ?
		    1 : meta->cur_recno - 1);
	}
	(void)__memp_fput(mpf, NULL, meta, DB_PRIORITY_UNCHANGED);
	return (ret);
}

/*
 * __rep_queue_filedone --
 *	A queue's list entry has max_pgno 0: after its metadata page, find
 *	its live pages and ask for them, in two ranges when its record
 *	numbers wrapped.  REP_FILE_DONE when nothing is left to fetch.
 */
int
__rep_queue_filedone(ENV *env, DB_THREAD_INFO *ip, REP *rep,
    __rep_fileinfo_args *rfp)
{
	DB *qdbp;
	DBC *dbc;
	db_pgno_t first, last;
	uint32_t rec_page;
	int empty, ret;

	if (rep->queue_dbc == NULL) {
		DB_RET(__memp_sync(env, MPSYNC_CACHE, NULL));
		DB_RET(__db_handle_create(&qdbp, env, 0));
		if ((rfp->db_flags & DB_AM_INMEM) &&
		    (ret = qdbp->set_flags(qdbp, DB_NOT_DURABLE)) != 0) {
			(void)__db_close_ungated(qdbp, DB_NOSYNC);
			return (ret);
		}
		ret = __db_open_ungated(qdbp, NULL, (rfp->db_flags & DB_AM_INMEM) ?
		    NULL : (const char *)rfp->info.data,
		    (rfp->db_flags & DB_AM_INMEM) ?
		    (const char *)rfp->info.data : NULL, DB_QUEUE,
		    env->open_flags & DB_THREAD, 0);
		if (ret == 0)
			ret = __db_cursor_open(qdbp, ip, NULL, &dbc, 0);
		if (ret != 0) {
			(void)__db_close_ungated(qdbp, DB_NOSYNC);
			return (ret);
		}
		rep->queue_dbc = dbc;
	}
	DB_RET(__rep_queue_range(rep->queue_dbc, &first, &last, &empty,
	    &rec_page));
	__rep_sync_msg(env, "Queue fileinfo: first %lu, last %lu, empty %d",
	    (unsigned long)first, (unsigned long)last, empty);
	if (rfp->max_pgno == 0 && !empty) {
		if (last >= first)
			rfp->max_pgno = last;
		else
			rfp->max_pgno = (db_pgno_t)(UINT32_MAX - 1) / rec_page +
			    QAM_ROOT_PGNO;
		__rep_sync_msg(env, "Queue fileinfo: First req: first %lu, "
		    "last %lu", (unsigned long)first,
		    (unsigned long)rfp->max_pgno);
		goto req;
	}
	if (rfp->max_pgno != 0 && last != rfp->max_pgno && last < first) {
		first = QAM_ROOT_PGNO;
		rfp->max_pgno = last;
		__rep_sync_msg(env, "Queue fileinfo: Wrap req: first %lu, "
		    "last %lu", (unsigned long)first, (unsigned long)last);
		goto req;
	}
	qdbp = rep->queue_dbc->dbp;
	ret = __dbc_release(rep->queue_dbc);
	rep->queue_dbc = NULL;
	DB_TRET(__db_close_ungated(qdbp, DB_NOSYNC));
	return (ret != 0 ? ret : REP_FILE_DONE);

req:	rep->npages = rep->ready_pg = first;
	rep->waiting_pg = rfp->max_pgno + 1;
	rep->max_wait_pg = 0;
	return (__rep_page_gap_request(env, rep, rfp, 0));
}

/*
 * __rep_filedone --
 *	After each page of the current file: move the gaps on, and when the
 *	file is complete go to the next one.
 */
int
__rep_filedone(ENV *env, DB_THREAD_INFO *ip, int eid, REP *rep,
    __rep_fileinfo_args *msgfp, uint32_t type)
{
	__rep_fileinfo_args *rfp;
	int ret;

	ret = __rep_page_gap(env, rep, msgfp, type);
	if (ret == REP_PAGE_UNWANTED)
		return (0);
	rfp = CURINFO(rep);
	__rep_sync_msg(env, "FILEDONE: have %lu pages. Need %lu.",
	    (unsigned long)rep->npages, (unsigned long)rfp->max_pgno + 1);
	if (rep->npages <= rfp->max_pgno)
		return (0);
	if (rfp->type == DB_QUEUE) {
		ret = __rep_queue_filedone(env, ip, rep, rfp);
		if (ret != REP_FILE_DONE)
			return (ret);
	}
	DB_RET(__rep_init_teardown(env, rep, 0));
	rep->curfile++;
	return (__rep_nextfile(env, eid, rep));
}

/*
 * __rep_nextfile --
 *	Ask for the next file of the list, or, when every file is in, go to
 *	the log phase.  Called with the region mutex held.
 */
int
__rep_nextfile(ENV *env, int eid, REP *rep)
{
	DB_LSN endlsn;
	DBT dbt;
	__rep_fileinfo_args *rfp;
	__rep_logreq_args lr;
	const uint8_t *next;
	uint8_t buf[__REP_LOGREQ_SIZE], *pbuf;
	size_t len, sz;
	int master, ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	master = rep->master_id == DB_EID_INVALID ? eid : rep->master_id;
	while (rep->curfile < rep->nfiles) {
		if ((ret = __rep_fileinfo_decode(env, rep->infoversion, &rfp,
		    rep->nextinfo, rep->infolen, &next)) != 0) {
			__db_errx(env, "NEXTINFO: Fileinfo read: %s",
			    db_strerror(ret));
			return (ret);
		}
		rep->infolen -= (uint32_t)(next - rep->nextinfo);
		rep->nextinfo = (uint8_t *)next;
		if (F_ISSET(rep, REP_F_ABBREVIATED) &&
		    !(rfp->db_flags & DB_AM_INMEM)) {
			__rep_sync_msg(env, "Skipping file %d in abbreviated "
			    "internal init", (int)rep->curfile);
			rep->curfile++;
			__os_free(env, rfp);
			continue;
		}
		/* The copy held as curinfo owns its uid and info. */
		ret = __rep_fileinfo_copy(env, rfp, (__rep_fileinfo_args **)
		    &rep->curinfo);
		__os_free(env, rfp);
		if (ret != 0)
			return (ret);
		rfp = CURINFO(rep);
		rep->ready_pg = rep->npages = 0;
		rep->waiting_pg = rep->max_wait_pg = 0;
		__rep_sync_msg(env, "Next file %d: pgsize %lu, maxpg %lu",
		    (int)rfp->filenum, (unsigned long)rfp->pgsize,
		    (unsigned long)rfp->max_pgno);
		sz = __REP_FILEINFO_SIZE + rfp->uid.size + rfp->info.size;
		DB_RET(__os_malloc(env, sz, &pbuf));
		if ((ret = __rep_fileinfo_encode(env, rep->infoversion, rfp,
		    pbuf, sz, &len)) == 0) {
			memset(&dbt, 0, sizeof(dbt));
			dbt.data = pbuf;
			dbt.size = (uint32_t)len;
			(void)__rep_send_message(env, master, REP_PAGE_REQ,
			    NULL, &dbt, 0, DB_REP_ANYWHERE);
		}
		__os_free(env, pbuf);
		return (ret);
	}

	__rep_sync_msg(env, "NEXTFILE: have %d files.  RECOVER_LOG now",
	    (int)rep->nfiles);
	DB_RET(__memp_sync(env, MPSYNC_CACHE, NULL));
	F_CLR(rep, REP_F_RECOVER_PAGE);
	F_SET(rep, REP_F_RECOVER_LOG);
	endlsn = rep->last_lsn;
	memset(&dbt, 0, sizeof(dbt));
	if (rep->version >= 5 || rep->version == 0) {
		lr.endlsn = endlsn;
		DB_RET(__rep_logreq_encode(env, &lr, buf, sizeof(buf), &len));
		dbt.data = buf;
		dbt.size = (uint32_t)len;
	} else {
		memcpy(buf, &endlsn, sizeof(endlsn));
		dbt.data = buf;
		dbt.size = sizeof(endlsn);
	}
	if (!F_ISSET(rep, REP_F_ABBREVIATED))
		DB_RET(__rep_log_setup(env, rep, rep->first_lsn.file,
		    rep->first_vers, NULL));
	__rep_sync_msg(env, "NEXTFILE: LOG_REQ from LSN [%lu][%lu] to "
	    "[%lu][%lu]", (unsigned long)rep->first_lsn.file,
	    (unsigned long)rep->first_lsn.offset,
	    (unsigned long)rep->last_lsn.file,
	    (unsigned long)rep->last_lsn.offset);
	(void)__rep_region_unlock(env, rep);
	(void)__rep_send_message(env, master, REP_LOG_REQ, &rep->first_lsn,
	    &dbt, REPCTL_INIT, DB_REP_ANYWHERE);
	return (__rep_region_lock(env, rep));
}
