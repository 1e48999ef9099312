/*
 * qam/qam_open.cpp --
 *	The queue part of a handle: its settings, the extent-size methods,
 *	the check of a queue meta page, the meta page of a new queue and the
 *	queue open.  A queue keeps its data pages in its own file, or in
 *	extent files beside it (qam/qam_extent.cpp).
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"

static int
__qam_get_q_extentsize(DB *dbp, uint32_t *sizep)
{
	*sizep = QUEUE_OF(dbp)->page_ext;
	return (0);
}

static int
__qam_set_q_extentsize(DB *dbp, uint32_t size)
{
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED)) {
		__db_errx(dbp->env,
		    "%s: method not permitted %s handle's open method",
		    "DB->set_extentsize", "after");
		return (EINVAL);
	}
	if (size == 0) {
		__db_errx(dbp->env, "Extent size must be at least 1");
		return (EINVAL);
	}
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_QUEUE));
	QUEUE_OF(dbp)->page_ext = size;
	return (0);
}

/*
 * __qam_handle_init --
 *	Give a new handle its queue part.
 */
int
__qam_handle_init(DB *dbp)
{
	QUEUE_SETTINGS *q;

	DB_RET(__os_calloc(dbp->env, 1, sizeof(QUEUE_SETTINGS), &q));
	q->re_pad = ' ';
	dbp->q_internal = q;
	dbp->get_q_extentsize = __qam_get_q_extentsize;
	dbp->set_q_extentsize = __qam_set_q_extentsize;
	return (0);
}

int
__qam_handle_free(DB *dbp)
{
	int ret;

	if (dbp->q_internal == NULL)
		return (0);
	ret = __qam_extents_close(dbp);
	__os_free(dbp->env, dbp->q_internal);
	dbp->q_internal = NULL;
	return (ret);
}

/*
 * __qam_meta_check --
 *	A meta page with the queue magic: its version, then its byte order.
 */
int
__qam_meta_check(DB *dbp, const char *name, QMETA *meta)
{
	uint32_t version;

	version = meta->dbmeta.version;
	if (F_ISSET(dbp, DB_AM_SWAP))
		version = DB_META_SWAP32(version);
	switch (version) {
	case 1:
	case 2:
		__db_errx(dbp->env,
		    "%s: queue version %lu requires a version upgrade",
		    name, (unsigned long)version);
		return (DB_OLDVERSION);
	case 3:
	case 4:
		break;
	default:
		__db_errx(dbp->env, "%s: unsupported qam version: %lu",
		    name, (unsigned long)version);
		return (EINVAL);
	}
	if (F_ISSET(dbp, DB_AM_SWAP))
		DB_RET(__qam_meta_swap(dbp->env, (PAGE *)meta));
	if (dbp->type != DB_QUEUE && dbp->type != DB_UNKNOWN)
		return (EINVAL);
	dbp->type = DB_QUEUE;
	DB_RET(__db_am_consistency_check(dbp, AM_ALLOW_QUEUE));
	/* The page size divides the file: 512 to 65,536, a power of two. */
	if (meta->dbmeta.pagesize < 512 || meta->dbmeta.pagesize > 65536 ||
	    (meta->dbmeta.pagesize & (meta->dbmeta.pagesize - 1)) != 0) {
		__db_errx(dbp->env,
		    "__qam_open: %s: unexpected file type or format", name);
		return (EINVAL);
	}
	dbp->page_size = meta->dbmeta.pagesize;
	memcpy(dbp->fileid, meta->dbmeta.uid, DB_FILE_ID_SIZE);
	return (0);
}

/*
 * __qam_init_meta --
 *	The meta page of a new queue; the record length comes from the
 *	handle's settings and must leave room for one record a page.
 */
int
__qam_init_meta(DB *dbp, QMETA *meta)
{
	BTREE *t;
	ENV *env;
	QUEUE_SETTINGS *q;

	env = dbp->env;
	t = (BTREE *)dbp->bt_internal;
	q = QUEUE_OF(dbp);
	memset(meta, 0, sizeof(*meta));
	LSN_NOT_LOGGED(meta->dbmeta.lsn);
	__db_new_meta_header(dbp, &meta->dbmeta, DB_QAMMAGIC, DB_QAMVERSION,
	    P_QUEUE_META, &meta->crypto_magic);
	meta->re_pad = (uint32_t)t->re_pad;
	meta->re_len = t->re_len;
	meta->rec_page = (dbp->page_size - QAM_PAGE_OVERHEAD(dbp)) /
	    QAM_SLOT_SIZE(t->re_len);
	meta->first_recno = meta->cur_recno = 1;
	meta->page_ext = q->page_ext;
	memcpy(meta->dbmeta.uid, dbp->fileid, DB_FILE_ID_SIZE);
	q->rec_page = meta->rec_page;
	if (meta->rec_page == 0) {
		__db_errx(env, "Record size of %lu too large for page size of %lu",
		    (unsigned long)t->re_len, (unsigned long)dbp->page_size);
		return (EINVAL);
	}
	return (0);
}

/*
 * __qam_create_file --
 *	Write the meta page of a new queue: through the cache for an
 *	in-memory queue, else through the page-out filter into the new file.
 */
int
__qam_create_file(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DB_FH *fhp,
    const char *name)
{
	ENV *env;
	QMETA *meta;
	db_pgno_t pgno;
	void *buf;
	int ret;

	env = dbp->env;
	if (F_ISSET(dbp, DB_AM_INMEM)) {
		pgno = PGNO_BASE_MD;
		DB_RET(__memp_page_get(dbp->cache_file, &pgno, ip, txn,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &meta));
		ret = __qam_init_meta(dbp, meta);
		DB_TRET(__memp_fput(dbp->cache_file, ip, meta, dbp->priority));
		return (ret);
	}
	DB_RET(__os_calloc(env, 1, dbp->page_size, &buf));
	DB_ERR(__qam_init_meta(dbp, (QMETA *)buf));
	ret = __db_new_page_write(dbp, txn, fhp, name, PGNO_BASE_MD, buf);
err:	__os_free(env, buf);
	return (ret);
}

/*
 * __qam_open --
 *	The queue open after the file exists: take the geometry from the
 *	meta page.  The stored record length and records per page come from
 *	the file and are checked against the page size before any slot is
 *	addressed with them.
 */
int
__qam_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    db_pgno_t base_pgno, int mode, uint32_t flags)
{
	BTREE *t;
	DBC *dbc;
	DB_LOCK lock;
	QMETA *meta;
	QUEUE_SETTINGS *q;
	uint64_t need;
	int ret;

	(void)flags;
	q = QUEUE_OF(dbp);
	if (name == NULL && q->page_ext != 0) {
		__db_errx(dbp->env, "Extent size may not be specified for "
		    "in-memory queue database");
		return (EINVAL);
	}
	meta = NULL;
	LOCK_INIT(lock);
	DB_RET(__db_cursor_int(dbp, ip, txn, 0, &dbc));
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, base_pgno,
	    DB_LOCK_READ, 0, &lock));
	DB_ERR(__memp_page_get(dbp->cache_file, &base_pgno, ip, txn, 0, &meta));
	need = QAM_PAGE_OVERHEAD(dbp) +
	    (uint64_t)meta->rec_page * QAM_SLOT_SIZE((uint64_t)meta->re_len);
	/*
	 * Record numbers start at 1 and step over 0 when they wrap, so a
	 * head or tail of 0 is a damaged page (a walk would never meet it).
	 */
	if (meta->dbmeta.magic != DB_QAMMAGIC || meta->re_len == 0 ||
	    meta->rec_page == 0 || meta->re_len > dbp->page_size ||
	    need > dbp->page_size || (!F_ISSET(dbp, DB_AM_RECOVER) &&
	    (meta->first_recno == 0 || meta->cur_recno == 0))) {
		__db_errx(dbp->env,
		    "__qam_open: %s: unexpected file type or format",
		    name == NULL ? "temporary" : name);
		ret = EINVAL;
		goto err;
	}
	q->page_ext = meta->page_ext;
	q->mode = mode == 0 ? 0600 : (uint32_t)mode;
	if (q->page_ext != 0) {
		if (name == NULL) {
			__db_errx(dbp->env,
			    "__qam_open: %s: unexpected file type or format",
			    "temporary");
			ret = EINVAL;
			goto err;
		}
		DB_ERR(__qam_extent_setup(dbp, name));
	}
	q->re_pad = (int)meta->re_pad;
	q->re_len = meta->re_len;
	q->rec_page = meta->rec_page;
	q->q_meta = base_pgno;
	q->q_root = base_pgno + 1;
	/* The put path pads and checks records by the B-tree part's length. */
	t = (BTREE *)dbp->bt_internal;
	t->re_len = q->re_len;
	t->re_pad = q->re_pad;
	F_SET(dbp, DB_AM_FIXEDLEN);

err:	if (meta != NULL)
		DB_TRET(__memp_fput(dbp->cache_file, ip, meta, dbp->priority));
	DB_TRET(__db_pagelock_put(dbc, &lock));
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}
