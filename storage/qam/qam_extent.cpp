/*
 * qam/qam_extent.cpp --
 *	Queue data pages.  Without extent files a data page is a page of the
 *	queue's own file.  With them (page_ext pages per extent) page p lives
 *	at page (p - 1) % page_ext of extent file (p - 1) / page_ext,
 *	"DIR/__dbq.BASE.N" beside the queue's file.  An extent file is made
 *	by the first write to one of its pages and is condemned (removed by
 *	the buffer pool when its last handle closes) once the head of the
 *	queue has passed its last record.
 *
 *	The handle keeps the extent files it has open in a small table under
 *	the handle's mutex, with the number of pages of each that callers
 *	hold.  The mutex is never held across a page get or put.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "db/ops/db_ops.h"

/*
 * __qam_extent_setup --
 *	The name and page cookie of the extent files of the queue in name.
 */
int
__qam_extent_setup(DB *dbp, const char *name)
{
	QUEUE_SETTINGS *q;

	q = QUEUE_OF(dbp);
	q->pinfo.pgsize = dbp->page_size;
	q->pinfo.flags =
	    dbp->flags & (DB_AM_CHKSUM | DB_AM_ENCRYPT | DB_AM_SWAP);
	q->pinfo.type = (uint32_t)dbp->type;
	if (q->path != NULL)
		return (0);
	return (__os_strdup(dbp->env, name, &q->path));
}

/*
 * __qam_extent_file_id --
 *	The buffer pool's id of extent extid: the queue's file id with its
 *	first word 0 and its second the extent number.
 */
int
__qam_extent_file_id(DB *dbp, uint32_t extid, uint8_t *fid)
{
	memcpy(fid, dbp->fileid, DB_FILE_ID_SIZE);
	memset(fid, 0, sizeof(uint32_t));
	memcpy(fid + sizeof(uint32_t), &extid, sizeof(uint32_t));
	return (0);
}

/* The entry of extent extid, or NULL (handle mutex held). */
static QAM_EXTENT *
__qam_ext_find(DB *dbp, uint32_t extid)
{
	QUEUE_SETTINGS *q;
	uint32_t i;

	DB_DEBUG_ASSERT(dbp->env, MUTEX_IS_OWNED(dbp->env, dbp->thread_mutex));
	q = QUEUE_OF(dbp);
	for (i = 0; i < q->array.n_ext; ++i)
		if (q->array.ext[i].extid == extid)
			return (&q->array.ext[i]);
	return (NULL);
}

/*
 * Close entry e and drop it from the table: under the handle mutex, or at
 * the handle's close, when no other thread uses the handle.
 */
static int
__qam_ext_drop(QUEUE_SETTINGS *q, QAM_EXTENT *e)
{
	int ret;

	ret = __memp_file_close(e->mpf, 0);
	*e = q->array.ext[--q->array.n_ext];
	return (ret);
}

/* Whether the buffer pool removes the file at its last close. */
static int
__qam_ext_condemned(DB_MPOOLFILE *mpf)
{
	uint32_t flags;

	flags = 0;
	(void)mpf->get_flags(mpf, &flags);
	return ((flags & DB_MPOOL_UNLINK) != 0);
}

/*
 * Make room for one more entry: files nobody holds are closed when they
 * are condemned, and all of them when the table is full.
 */
static int
__qam_ext_prune(QUEUE_SETTINGS *q)
{
	uint32_t i;
	int full, ret;

	ret = 0;
	full = q->array.n_ext >= QAM_EXTENT_KEEP;
	for (i = q->array.n_ext; i-- > 0;)
		if (q->array.ext[i].pinref == 0 &&
		    (full || __qam_ext_condemned(q->array.ext[i].mpf)))
			DB_TRET(__qam_ext_drop(q, &q->array.ext[i]));
	return (ret);
}

/* Open extent extid into a new entry (handle mutex held). */
static int
__qam_ext_open(DB *dbp, uint32_t extid, int create, QAM_EXTENT **ep)
{
	DBT cookie;
	DB_MPOOLFILE *mpf;
	ENV *env;
	QAM_EXTENT *e;
	QUEUE_SETTINGS *q;
	char buf[QAM_EXTENT_NAME_MAX];
	uint8_t fid[DB_FILE_ID_SIZE];
	uint32_t oflags;
	int ret;

	env = dbp->env;
	q = QUEUE_OF(dbp);
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, dbp->thread_mutex));
	DB_RET(__qam_ext_prune(q));
	if (q->array.n_ext == q->array.ext_alloc) {
		DB_RET(__os_realloc(env, (size_t)(q->array.ext_alloc + 4) *
		    sizeof(QAM_EXTENT), &q->array.ext));
		q->array.ext_alloc += 4;
	}
	DB_RET(__qam_extent_name(env, q->path, extid, buf, sizeof(buf)));
	DB_RET(__memp_file_handle_create(env, &mpf));
	memset(&cookie, 0, sizeof(cookie));
	cookie.data = &q->pinfo;
	cookie.size = sizeof(q->pinfo);
	(void)__qam_extent_file_id(dbp, extid, fid);
	oflags = DB_EXTENT_FILE;
	if (create)
		oflags |= DB_CREATE;
	if (F_ISSET(dbp, DB_AM_RDONLY))
		oflags |= DB_RDONLY;
	if (env->dbenv->flags & DB_ENV_DIRECT_DB)
		oflags |= DB_DIRECT_IO;
	if (F_ISSET(dbp, DB_AM_NOT_DURABLE))
		oflags |= DB_OPEN_NOT_DURABLE;
	if ((ret = mpf->set_lsn_offset(mpf,
	    F_ISSET(dbp, DB_AM_NOT_DURABLE) ? -1 : 0)) != 0 ||
	    (ret = mpf->set_pgcookie(mpf, &cookie)) != 0 ||
	    (ret = mpf->set_ftype(mpf, dbp->cache_file->ftype)) != 0 ||
	    (ret = mpf->set_clear_len(mpf, dbp->page_size)) != 0 ||
	    (ret = mpf->set_fileid(mpf, fid)) != 0 ||
	    (ret = __memp_file_open(mpf, NULL, buf, &dbp->data_dir, oflags,
	    (int)q->mode, dbp->page_size)) != 0) {
		(void)__memp_file_close(mpf, 0);
		return (ret);
	}
	e = &q->array.ext[q->array.n_ext++];
	e->extid = extid;
	e->pinref = 0;
	e->mpf = mpf;
	*ep = e;
	return (0);
}

/*
 * Take a hold on the file of queue page pgno: *mpfp the file, *epgp the
 * page's number in it.  hold counts a page pin.
 */
static int
__qam_ext_hold(DB *dbp, db_pgno_t pgno, int create, int hold,
    DB_MPOOLFILE **mpfp, db_pgno_t *epgp)
{
	ENV *env;
	QAM_EXTENT *e;
	QUEUE_SETTINGS *q;
	uint32_t extid;
	int ret;

	env = dbp->env;
	q = QUEUE_OF(dbp);
	extid = QAM_PAGE_EXTENT(q->page_ext, pgno);
	*epgp = QAM_EXTENT_PAGE(q->page_ext, pgno);
	if (MUTEX_LOCK(env, dbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	ret = 0;
	if ((e = __qam_ext_find(dbp, extid)) == NULL)
		ret = __qam_ext_open(dbp, extid, create, &e);
	if (ret == 0) {
		if (hold)
			++e->pinref;
		/* An extent written again is kept. */
		if (create)
			(void)e->mpf->set_flags(e->mpf, DB_MPOOL_UNLINK, 0);
		*mpfp = e->mpf;
	}
	if (MUTEX_UNLOCK(env, dbp->thread_mutex) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	return (ret);
}

/* Give back a hold; a condemned file nobody holds is closed. */
static int
__qam_ext_release(DB *dbp, db_pgno_t pgno)
{
	ENV *env;
	QAM_EXTENT *e;
	QUEUE_SETTINGS *q;
	int ret;

	env = dbp->env;
	q = QUEUE_OF(dbp);
	if (MUTEX_LOCK(env, dbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	ret = 0;
	e = __qam_ext_find(dbp, QAM_PAGE_EXTENT(q->page_ext, pgno));
	DB_ASSERT(env, e != NULL && e->pinref > 0);
	if (e != NULL && --e->pinref == 0 && __qam_ext_condemned(e->mpf))
		ret = __qam_ext_drop(q, e);
	if (MUTEX_UNLOCK(env, dbp->thread_mutex) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	return (ret);
}

/*
 * __qam_fget --
 *	Pin queue page pgno (the buffer-pool get flags).
 */
int
__qam_fget(DBC *dbc, db_pgno_t pgno, uint32_t flags, PAGE **pgp)
{
	DB *dbp;
	DB_MPOOLFILE *mpf;
	db_pgno_t epg;
	int ret;

	dbp = dbc->dbp;
	*pgp = NULL;
	if (QUEUE_OF(dbp)->page_ext == 0) {
		epg = pgno;
		return (__memp_page_get(dbp->cache_file, &epg,
		    dbc->thread_info, dbc->txn, flags, pgp));
	}
	DB_RET(__qam_ext_hold(dbp, pgno, (flags & DB_MPOOL_CREATE) != 0, 1,
	    &mpf, &epg));
	if ((ret = __memp_page_get(mpf, &epg, dbc->thread_info, dbc->txn,
	    flags, pgp)) != 0) {
		*pgp = NULL;
		DB_TRET(__qam_ext_release(dbp, pgno));
	}
	return (ret);
}

/*
 * __qam_fput --
 *	Put back queue page pgno.
 */
int
__qam_fput(DBC *dbc, db_pgno_t pgno, PAGE *pg)
{
	DB *dbp;
	DB_MPOOLFILE *mpf;
	db_pgno_t epg;
	int ret;

	dbp = dbc->dbp;
	if (QUEUE_OF(dbp)->page_ext == 0)
		return (__memp_fput(dbp->cache_file, dbc->thread_info, pg,
		    dbc->priority));
	DB_RET(__qam_ext_hold(dbp, pgno, 0, 0, &mpf, &epg));
	ret = __memp_fput(mpf, dbc->thread_info, pg, dbc->priority);
	DB_TRET(__qam_ext_release(dbp, pgno));
	return (ret);
}

/*
 * __qam_fdirty --
 *	Make the pinned queue page pgno writable (the make-dirty flags).
 */
int
__qam_fdirty(DBC *dbc, db_pgno_t pgno, PAGE **pgp, uint32_t flags)
{
	DB *dbp;
	DB_MPOOLFILE *mpf;
	db_pgno_t epg;

	dbp = dbc->dbp;
	mpf = dbp->cache_file;
	if (QUEUE_OF(dbp)->page_ext != 0)
		DB_RET(__qam_ext_hold(dbp, pgno, 0, 0, &mpf, &epg));
	return (__memp_make_dirty(mpf, pgp, dbc->thread_info, dbc->txn,
	    dbc->priority, flags));
}

/* The entry of the extent of pgno, found under the handle's mutex. */
typedef int (*qam_ext_fn)(DB *, QUEUE_SETTINGS *, QAM_EXTENT *);

static int
__qam_ext_apply(DB *dbp, db_pgno_t pgno, qam_ext_fn fn)
{
	ENV *env;
	QAM_EXTENT *e;
	QUEUE_SETTINGS *q;
	int ret;

	env = dbp->env;
	q = QUEUE_OF(dbp);
	if (q->page_ext == 0)
		return (0);
	if (MUTEX_LOCK(env, dbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	ret = 0;
	if ((e = __qam_ext_find(dbp, QAM_PAGE_EXTENT(q->page_ext, pgno))) !=
	    NULL)
		ret = fn(dbp, q, e);
	if (MUTEX_UNLOCK(env, dbp->thread_mutex) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	return (ret);
}

static int
__qam_ext_close_fn(DB *dbp, QUEUE_SETTINGS *q, QAM_EXTENT *e)
{
	(void)dbp;
	return (e->pinref == 0 ? __qam_ext_drop(q, e) : 0);
}

static int
__qam_ext_remove_fn(DB *dbp, QUEUE_SETTINGS *q, QAM_EXTENT *e)
{
	ENV *env;

	env = dbp->env;
	/* What the log says of the file must be on disk before it goes. */
	if (env->lg_handle != NULL)
		DB_RET(__log_flush_to_lsn(env, NULL));
	DB_RET(e->mpf->set_flags(e->mpf, DB_MPOOL_UNLINK, 1));
	return (e->pinref == 0 ? __qam_ext_drop(q, e) : 0);
}

/*
 * __qam_extent_close --
 *	Close the extent file of pgno unless a page of it is held.
 */
int
__qam_extent_close(DB *dbp, db_pgno_t pgno)
{
	return (__qam_ext_apply(dbp, pgno, __qam_ext_close_fn));
}

/*
 * __qam_extent_remove --
 *	Condemn the extent file of pgno: the buffer pool removes it when its
 *	last handle closes, at once when no page of it is held here.  A file
 *	this handle does not have open is opened to be condemned; one that
 *	does not exist is nothing to do.
 */
int
__qam_extent_remove(DB *dbp, db_pgno_t pgno)
{
	DB_MPOOLFILE *mpf;
	db_pgno_t epg;
	int ret;

	if (QUEUE_OF(dbp)->page_ext == 0)
		return (0);
	if ((ret = __qam_ext_hold(dbp, pgno, 0, 0, &mpf, &epg)) == ENOENT)
		return (0);
	DB_RET(ret);
	return (__qam_ext_apply(dbp, pgno, __qam_ext_remove_fn));
}

/*
 * __qam_extents_close --
 *	Close every extent file of the handle (its close).
 */
int
__qam_extents_close(DB *dbp)
{
	QUEUE_SETTINGS *q;
	int ret;

	q = QUEUE_OF(dbp);
	ret = 0;
	while (q->array.n_ext > 0)
		DB_TRET(__qam_ext_drop(q, &q->array.ext[q->array.n_ext - 1]));
	__os_free(dbp->env, q->array.ext);
	q->array.ext = NULL;
	q->array.ext_alloc = 0;
	__os_free(dbp->env, q->path);
	q->path = NULL;
	return (ret);
}

/*
 * __qam_sync_extents --
 *	The queue part of DB->sync (and of a close): the queue's own file,
 *	then the extent files' dirty pages.
 */
int
__qam_sync_extents(DB *dbp)
{
	uint32_t wrote;
	int interrupted;

	if (dbp->cache_file != NULL)
		DB_RET(__memp_file_flush(dbp->cache_file));
	if (QUEUE_OF(dbp)->page_ext == 0)
		return (0);
	return (__memp_sync_pages(dbp->env, NULL, 0, MPSYNC_QUEUE_EXTENTS,
	    &wrote, &interrupted));
}

/*
 * __qam_extent_ids --
 *	The numbers of the extent files of the queue in name that are on
 *	disk: each file beside it named "__dbq.BASE.N" with N of decimal
 *	digits only, also those outside the live range.  *idsp is allocated
 *	(NULL when there are none); the caller frees it.
 */
static int
__qam_extent_ids(DB *dbp, const char *name, uint32_t **idsp, uint32_t *np)
{
	ENV *env;
	char buf[QAM_EXTENT_NAME_MAX], prefix[QAM_EXTENT_NAME_MAX];
	char **names, *path, *sep;
	const char *base, *dir, *p;
	unsigned long extid;
	size_t plen;
	uint32_t *ids;
	int cnt, i, ret;

	env = dbp->env;
	*idsp = NULL;
	*np = 0;
	/* The directory of the extents: that of extent 0, resolved. */
	DB_RET(__qam_extent_name(env, name, 0, buf, sizeof(buf)));
	dir = dbp->data_dir;
	DB_RET(__env_path_resolve(env, FILE_KIND_DATA, buf, &dir, &path));
	if ((sep = __db_rpath(path)) == NULL) {
		__os_free(env, path);
		return (EINVAL);
	}
	*sep = '\0';
	ret = __os_dirlist(env, path, 0, &names, &cnt);
	__os_free(env, path);
	DB_RET(ret);
	base = (sep = __db_rpath(name)) == NULL ? name : sep + 1;
	plen = (size_t)snprintf(prefix, sizeof(prefix), "__dbq.%s.", base);
	ids = NULL;
	if (cnt > 0 && plen < sizeof(prefix))
		ret = __os_malloc(env, (size_t)cnt * sizeof(uint32_t), &ids);
	for (i = 0; ids != NULL && ret == 0 && i < cnt; ++i) {
		if (strncmp(names[i], prefix, plen) != 0)
			continue;
		for (p = names[i] + plen; *p >= '0' && *p <= '9'; ++p)
			;
		if (p == names[i] + plen || *p != '\0' || p - names[i] -
		    (ptrdiff_t)plen > 10 ||
		    (extid = strtoul(names[i] + plen, NULL, 10)) > UINT32_MAX)
			continue;
		ids[(*np)++] = (uint32_t)extid;
	}
	__os_dirfree(env, names, cnt);
	if (ret != 0 || *np == 0) {
		__os_free(env, ids);
		ids = NULL;
		*np = 0;
	}
	*idsp = ids;
	return (ret);
}

/*
 * __qam_extent_name_op --
 *	Remove (newname NULL) or rename to newname every extent file of the
 *	queue in name on disk.  In a transaction the removals wait for its
 *	commit and the renames are undone by its abort.  The queue's file id
 *	(from its meta page) gives the extents' ids.
 */
int
__qam_extent_name_op(DB *dbp, DB_TXN *txn, const char *name,
    const char *newname)
{
	ENV *env;
	char buf[QAM_EXTENT_NAME_MAX], nbuf[QAM_EXTENT_NAME_MAX];
	uint8_t fid[DB_FILE_ID_SIZE];
	uint32_t i, lflags, n, *ids;
	int ret;

	env = dbp->env;
	lflags = F_ISSET(dbp, DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0;
	DB_RET(__qam_extent_ids(dbp, name, &ids, &n));
	for (i = 0, ret = 0; i < n && ret == 0; ++i) {
		if ((ret = __qam_extent_name(env, name, ids[i], buf,
		    sizeof(buf))) != 0)
			break;
		(void)__qam_extent_file_id(dbp, ids[i], fid);
		if (newname == NULL)
			ret = __fop_remove_logged(env, txn, fid, buf,
			    &dbp->data_dir, FILE_KIND_DATA, lflags);
		else if ((ret = __qam_extent_name(env, newname, ids[i], nbuf,
		    sizeof(nbuf))) == 0)
			ret = __fop_rename_logged(env, txn, buf, nbuf,
			    dbp->data_dir, fid, FILE_KIND_DATA, 1, lflags);
	}
	__os_free(env, ids);
	return (ret);
}

/*
 * __qam_extent_lsn_reset --
 *	The queue part of DB_ENV->lsn_reset: every page of every extent file
 *	of the queue in name on disk is marked not logged, as the main
 *	file's pages are.
 */
int
__qam_extent_lsn_reset(DB *dbp, DB_THREAD_INFO *ip, const char *name)
{
	DB_MPOOLFILE *mpf;
	QUEUE_SETTINGS *q;
	db_pgno_t epg, pgno;
	uint32_t i, n, *ids;
	int ret;

	q = QUEUE_OF(dbp);
	if (dbp->type != DB_QUEUE || q->page_ext == 0)
		return (0);
	DB_RET(__qam_extent_ids(dbp, name, &ids, &n));
	for (i = 0, ret = 0; i < n && ret == 0; ++i) {
		pgno = ids[i] * q->page_ext + 1;
		if ((ret = __qam_ext_hold(dbp, pgno, 0, 1, &mpf, &epg)) != 0)
			break;
		ret = __db_reset_page_lsns(mpf, ip);
		DB_TRET(__qam_ext_release(dbp, pgno));
	}
	__os_free(dbp->env, ids);
	return (ret);
}

/* The extent of record recno. */
static uint32_t
__qam_recno_extent(const QUEUE_SETTINGS *q, db_recno_t recno)
{
	return (QAM_PAGE_EXTENT(q->page_ext, QAM_RECNO_PAGE(q->rec_page,
	    recno)));
}

/*
 * __qam_extent_name_list --
 *	The names of the extent files of the queue database in file name
 *	that hold its live records, from the head's extent to that of the
 *	next record to append (over the wrap), and are on disk: one block of
 *	pointers closed by NULL followed by the names, "DIR/__dbq.BASE.N"
 *	("." for a name without a directory), for log archiving.  The caller
 *	frees it with one __os_free; *namesp is NULL for a queue without
 *	extents.
 */
int
__qam_extent_name_list(ENV *env, const char *name, char ***namesp)
{
	DB *dbp;
	QMETA *m;
	QUEUE_SETTINGS *q;
	db_pgno_t pgno;
	uint32_t first, last, i, k, n, *ids;
	int ordered, ret;

	*namesp = NULL;
	ids = NULL;
	DB_RET(__db_handle_create(&dbp, env, 0));
	DB_ERR(__db_dbopen(dbp, NULL, NULL, name, NULL, DB_QUEUE, DB_RDONLY,
	    0, PGNO_BASE_MD));
	q = QUEUE_OF(dbp);
	if (q->page_ext == 0)
		goto err;
	pgno = q->q_meta;
	DB_ERR(__memp_page_get(dbp->cache_file, &pgno, NULL, NULL, 0, &m));
	first = __qam_recno_extent(q, m->first_recno);
	last = __qam_recno_extent(q, m->cur_recno);
	ordered = m->first_recno <= m->cur_recno;
	DB_ERR(__memp_fput(dbp->cache_file, NULL, m, dbp->priority));
	DB_ERR(__qam_extent_ids(dbp, name, &ids, &n));
	for (i = k = 0; i < n; ++i)
		if (ordered ? ids[i] >= first && ids[i] <= last :
		    ids[i] >= first || ids[i] <= last)
			ids[k++] = ids[i];
	ret = __qam_extent_name_array(env, name, ids, k, namesp);
err:	__os_free(env, ids);
	DB_TRET(__db_handle_close(dbp, NULL, DB_NOSYNC));
	return (ret);
}
