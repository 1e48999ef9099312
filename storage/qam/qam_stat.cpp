/*
 * qam/qam_stat.cpp --
 *	Statistics of a queue: the meta page's settings and window, and a
 *	walk over the data pages of the live record range counting the
 *	records and the bytes of slots without one.  The meta page is read
 *	twice, for the range and at the end to keep the count, and not held
 *	in between, so other cursors go on meanwhile.
 */
#include "kdb_int.h"

/* Read the meta page under the queue's table lock; write to change it. */
static int
__qam_stat_meta(DBC *dbc, int write, DB_OPLOCK *lock, QMETA **metap)
{
	DB *dbp;
	db_pgno_t pgno;
	int ret;

	dbp = dbc->dbp;
	*metap = NULL;
	pgno = QUEUE_OF(dbp)->q_meta;
	DB_RET(__am_oplock_get(dbc, pgno, write, lock));
	if ((ret = __memp_page_get(dbp->cache_file, &pgno, dbc->thread_info,
	    dbc->txn, write ? DB_MPOOL_DIRTY : 0, metap)) != 0) {
		*metap = NULL;
		DB_TRET(__am_oplock_put(dbc, lock));
	}
	return (ret);
}

static int
__qam_stat_meta_put(DBC *dbc, DB_OPLOCK *lock, QMETA **metap, int ret)
{
	if (*metap != NULL)
		DB_TRET(__memp_fput(dbc->dbp->cache_file, dbc->thread_info,
		    *metap, dbc->priority));
	*metap = NULL;
	DB_TRET(__am_oplock_put(dbc, lock));
	return (ret);
}

/*
 * Count the slots of data pages first..stop.  Without extent files a
 * page past the end of the file ends the walk at the end of the range
 * (or when the range is one page) and is DB_PAGE_NOTFOUND before it; a
 * missing extent is skipped, and so is a missing page of an extent (a
 * store past the tail makes a page of an extent before the ones below).
 */
static int
__qam_stat_walk(DBC *dbc, QUEUE_STATISTICS *sp, db_pgno_t first,
    db_pgno_t stop, int whole_range_one_page)
{
	DB *dbp;
	PAGE *pg;
	QUEUE_SETTINGS *q;
	uint64_t pg_no, off, slot;
	uint8_t *p;
	int ret;

	dbp = dbc->dbp;
	q = QUEUE_OF(dbp);
	slot = QAM_SLOT_SIZE(q->re_len);
	/* 64-bit page numbers: the last page of the record space is a stop. */
	for (pg_no = first; pg_no <= stop; ++pg_no) {
		ret = __qam_fget(dbc, (db_pgno_t)pg_no, 0, &pg);
		if (q->page_ext != 0 && ret == ENOENT) {
			/* No such extent: on with the next one. */
			pg_no += q->page_ext - 1 - (pg_no - 1) % q->page_ext;
			continue;
		}
		/* An extent's pages are made as records are stored: holes. */
		if (q->page_ext != 0 && ret == DB_PAGE_NOTFOUND)
			continue;
		if (ret == DB_PAGE_NOTFOUND)
			return (pg_no == stop || whole_range_one_page ? 0 : ret);
		DB_RET(ret);
		++sp->pages;
		p = (uint8_t *)pg;
		for (off = QAM_PAGE_OVERHEAD(dbp);
		    off + q->re_len <= dbp->page_size; off += slot) {
			if (p[off] & QAM_SLOT_VALID)
				++sp->records;
			else
				sp->free_bytes += q->re_len;
		}
		DB_RET(__qam_fput(dbc, (db_pgno_t)pg_no, pg));
	}
	return (0);
}

/*
 * __qam_stat --
 *	DB->stat of a queue: *spp a new QUEUE_STATISTICS the caller frees.  With
 *	DB_STAT_FAST the counts are those the last full collection stored in
 *	the meta page and no page is walked.
 */
int
__qam_stat(DBC *dbc, void *spp, uint32_t flags)
{
	DB *dbp;
	DB_OPLOCK lock;
	QUEUE_STATISTICS *sp;
	QMETA *meta;
	QUEUE_SETTINGS *q;
	db_pgno_t first, last, stop;
	int ret;

	if (spp == NULL)
		return (0);
	dbp = dbc->dbp;
	q = QUEUE_OF(dbp);
	*(QUEUE_STATISTICS **)spp = NULL;
	DB_RET(__os_umalloc(dbp->env, sizeof(*sp), &sp));
	memset(sp, 0, sizeof(*sp));
	meta = NULL;
	DB_ERR(__qam_stat_meta(dbc, 0, &lock, &meta));
	if (flags == DB_STAT_FAST) {
		sp->keys = meta->dbmeta.key_count;
		sp->records = meta->dbmeta.record_count;
	} else {
		first = QAM_RECNO_PAGE(q->rec_page, meta->first_recno);
		last = QAM_RECNO_PAGE(q->rec_page, meta->cur_recno);
		DB_ERR(__qam_stat_meta_put(dbc, &lock, &meta, 0));
		/* A range across the wrap: to the last page, then from 1. */
		stop = first > last ?
		    QAM_RECNO_PAGE(q->rec_page, UINT32_MAX) : last;
		DB_ERR(__qam_stat_walk(dbc, sp, first, stop, first == last));
		if (first > last)
			DB_ERR(__qam_stat_walk(dbc, sp, q->q_root, last, 0));
		DB_ERR(__qam_stat_meta(dbc, !F_ISSET(dbp, DB_AM_RDONLY),
		    &lock, &meta));
		if (!F_ISSET(dbp, DB_AM_RDONLY))
			meta->dbmeta.key_count = meta->dbmeta.record_count =
			    sp->records;
		sp->keys = sp->records;
	}
	sp->magic = meta->dbmeta.magic;
	sp->version = meta->dbmeta.version;
	sp->meta_flags = meta->dbmeta.flags;
	sp->page_size = meta->dbmeta.pagesize;
	sp->extent_size = meta->page_ext;
	sp->record_length = meta->re_len;
	sp->record_pad = meta->re_pad;
	sp->first_recno = meta->first_recno;
	sp->cur_recno = meta->cur_recno;
err:	if (meta != NULL)
		ret = __qam_stat_meta_put(dbc, &lock, &meta, ret);
	if (ret != 0) {
		__os_ufree(dbp->env, sp);
		return (ret);
	}
	*(QUEUE_STATISTICS **)spp = sp;
	return (0);
}

/* The report's lines before the page counts, and after them. */
static const DB_STAT_ROW __qam_report_rows[] = {
	DB_STAT_ROW_OF(DL, QUEUE_STATISTICS, record_length,
	    "Fixed-length record size"),
	DB_STAT_ROW_OF(HEX, QUEUE_STATISTICS, record_pad,
	    "Fixed-length record pad"),
	DB_STAT_ROW_OF(DL, QUEUE_STATISTICS, page_size,
	    "Underlying database page size"),
	DB_STAT_ROW_OF(DL, QUEUE_STATISTICS, extent_size,
	    "Underlying database extent size"),
	DB_STAT_ROW_OF(DL, QUEUE_STATISTICS, keys,
	    "Number of records in the database"),
};
static const DB_STAT_ROW __qam_report_tail_rows[] = {
	DB_STAT_ROW_OF(NUM, QUEUE_STATISTICS, first_recno,
	    "First undeleted record"),
	DB_STAT_ROW_OF(NUM, QUEUE_STATISTICS, cur_recno,
	    "Next available record number"),
};

/*
 * __qam_stat_print --
 *	DB->stat_print of a queue: the statistics as labelled lines.
 */
int
__qam_stat_print(DBC *dbc, uint32_t flags)
{
	QUEUE_STATISTICS *sp;
	ENV *env;

	env = dbc->env;
	DB_RET(__qam_stat(dbc, &sp, (flags & DB_STAT_FAST) ? DB_STAT_FAST : 0));
	__db_stat_print_head(dbc->dbp, flags, "Queue", "Queue",
	    sp->magic, sp->version, 0);
	__db_stat_print_rows(env, sp, __qam_report_rows,
	    DB_STAT_NROWS(__qam_report_rows));
	const DB_STAT_PAGES data_pages = { "Number of database pages",
	    "Number of bytes free in database pages",
	    sp->pages, sp->free_bytes };
	__db_stat_print_pages(env, &data_pages, 1, sp->page_size, 0);
	__db_stat_print_rows(env, sp, __qam_report_tail_rows,
	    DB_STAT_NROWS(__qam_report_tail_rows));
	__os_ufree(env, sp);
	return (0);
}

/*
 * __qam_print_pages --
 *	The pages of the queue in record order for the page dump: the meta
 *	page, then the data pages from the head's to the tail's, over the
 *	wrap.  A missing extent file is passed over to its last page, a page
 *	never written is passed over, and past the end of a queue's own file
 *	the walk goes on at the wrap.
 */
int
__qam_print_pages(DB *dbp, DB_TXN *txn, uint32_t flags)
{
	DBC *dbc;
	PAGE *h;
	QMETA *m;
	QUEUE_SETTINGS *q;
	db_pgno_t flast, pgno;
	uint64_t first, i, last, stop;	/* Past the last page number too. */
	int empty, ret;

	q = QUEUE_OF(dbp);
	pgno = q->q_meta;
	DB_RET(__memp_page_get(dbp->cache_file, &pgno, NULL, txn, 0, &m));
	(void)__db_print_page(dbp, (PAGE *)m, flags);
	empty = m->first_recno == m->cur_recno;
	first = QAM_RECNO_PAGE(q->rec_page, m->first_recno);
	last = QAM_RECNO_PAGE(q->rec_page,
	    m->cur_recno == 1 ? 1 : m->cur_recno - 1);
	DB_RET(__memp_fput(dbp->cache_file, NULL, m, dbp->priority));
	if (empty)
		return (0);
	DB_RET(dbp->cache_file->get_last_pgno(dbp->cache_file, &flast));
	DB_RET(__db_cursor_int(dbp, NULL, txn, 0, &dbc));
	stop = last >= first ? last : QAM_RECNO_PAGE(q->rec_page, UINT32_MAX);
	for (i = first, ret = 0;; ++i) {
		if (i > stop) {
			if (first <= last)
				break;
			i = q->q_root;
			first = stop = last;
		}
		if ((ret = __qam_fget(dbc, (db_pgno_t)i, 0, &h)) == 0) {
			(void)__db_print_page(dbp, h, flags);
			if ((ret = __qam_fput(dbc, (db_pgno_t)i, h)) != 0)
				break;
			continue;
		}
		if (ret == ENOENT && q->page_ext != 0)
			i = (i - 1) + q->page_ext - ((i - 1) % q->page_ext);
		else if (ret != DB_PAGE_NOTFOUND)
			break;
		else if (q->page_ext == 0 && i > flast)
			i = stop;
		ret = 0;
	}
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}
