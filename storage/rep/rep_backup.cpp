/*
 * rep/rep_backup.cpp --
 *	Internal initialisation, master side: the REP_UPDATE file list of
 *	every database the site holds, and the pages of one file for a
 *	REP_PAGE_REQ.
 *
 *	Nothing persists between requests: each REP_UPDATE_REQ builds a new
 *	list and each REP_PAGE_REQ opens and closes its own cache file,
 *	locker and buffers.  No replication mutex is held here; databases
 *	are opened read-only in transactions that never wait for locks and
 *	pages are read under no-wait page locks, so pages that transactions
 *	hold write-locked are skipped (the client asks again).
 *
 *	A page request is outside input: its file name passes
 *	__rep_init_name_check, and its page size must be a valid one and
 *	equal to that of the file it opens, before any page is read.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "env/env_int.h"
#include "log/log_int.h"
#include "mp/mp_int.h"

/* The list buffer's first size; it doubles when an entry does not fit. */
#define	REP_FILE_LIST_INIT	0x100000
/* Tries and the wait between them when a database's metadata is locked. */
#define	REP_META_TRIES		3

static int
__rep_is_lock_conflict(int ret)
{
	return (ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED);
}

/* Verbose output under DB_VERB_REP_SYNC. */
#define	__rep_sync_msg(env, ...)						\
	__rep_verbose_cat(env, DB_VERB_REP_SYNC, __VA_ARGS__)

/*
 * get_fileinfo --
 *	Open one database read-only and describe it: page size, last page
 *	(0 for a queue), type, flags, byte order and file id.  A file or
 *	in-memory database whose metadata stays locked through three tries
 *	is REP_LOCK_CONFLICT.
 */
static int
get_fileinfo(ENV *env, const char *file, const char *subdb,
    __rep_fileinfo_args *rfp, uint8_t *uid)
{
	DB *dbp;
	DB_ENV *dbenv;
	DB_LOCK lock;
	DB_LOCK_ILOCK lobj;
	DB_LOCKER *lk;
	DB_TXN *txn;
	DB_META_HDR *meta;
	DBT obj;
	db_pgno_t pgno;
	uint32_t locker;
	int i, lockheld, swapped, ret;

	dbenv = env->dbenv;
	dbp = NULL;
	txn = NULL;
	lockheld = 0;
	locker = 0;
	lk = NULL;

	for (i = 1;; ++i) {
		if (PANIC_ISSET(env))
			return (__env_panic_report(env));
		DB_RET(__db_handle_create(&dbp, dbenv->env, 0));
		/*
		 * The ungated begin: a client builds its own list under the
		 * lockouts it holds, which the application's begin waits on.
		 */
		if (env->tx_handle != NULL && (ret = __txn_do_begin(env, NULL,
		    NULL, &txn, DB_TXN_NOWAIT)) != 0) {
			(void)__db_close_ungated(dbp, DB_NOSYNC);
			return (ret);
		}
		ret = __db_open_ungated(dbp, txn, file, subdb, DB_UNKNOWN,
		    DB_RDONLY | (env->open_flags & DB_THREAD), 0);
		if (ret == 0)
			break;
		__rep_sync_msg(env, "get_fileinfo: open error %d", ret);
		if (txn != NULL)
			(void)__txn_do_abort(txn);
		txn = NULL;
		(void)__db_close_ungated(dbp, DB_NOSYNC);
		dbp = NULL;
		if (!__rep_is_lock_conflict(ret))
			return (ret);
		if (i == REP_META_TRIES)
			return (REP_LOCK_CONFLICT);
		__os_yield(env, 1, 0);
		__rep_sync_msg(env,
		    "get_fileinfo: Try %d could not get meta lock for open", i);
	}

	/* A read lock on the metadata page, without waiting. */
	if (env->lk_handle != NULL) {
		DB_ERR(__lock_allocate_id(env, &locker, &lk));
		memset(&lobj, 0, sizeof(lobj));
		lobj.pgno = PGNO_BASE_MD;
		memcpy(lobj.fileid, dbp->fileid, DB_FILE_ID_SIZE);
		lobj.type = DB_PAGE_LOCK;
		memset(&obj, 0, sizeof(obj));
		obj.data = &lobj;
		obj.size = sizeof(lobj);
		for (i = 1;; ++i) {
			ret = __lock_get_by_id(env, locker, LOCK_GET_NOWAIT,
			    &obj, DB_LOCK_READ, &lock);
			if (ret == 0) {
				lockheld = 1;
				break;
			}
			if (!__rep_is_lock_conflict(ret))
				goto err;
			__rep_sync_msg(env,
			    "get_fileinfo: Try %d could not get meta lock", i);
			if (i == REP_META_TRIES) {
				ret = REP_LOCK_CONFLICT;
				goto err;
			}
			__os_yield(env, 1, 0);
		}
	}

	pgno = PGNO_BASE_MD;
	DB_ERR(__memp_page_get(dbp->cache_file, &pgno, NULL, txn, 0, &meta));
	memset(rfp, 0, sizeof(*rfp));
	rfp->pgsize = dbp->page_size;
	rfp->type = (uint32_t)dbp->type;
	rfp->max_pgno = dbp->type == DB_QUEUE ? 0 : meta->last_pgno;
	rfp->db_flags = dbp->flags;
	swapped = 0;
	(void)dbp->get_byteswapped(dbp, &swapped);
	if ((!__db_isbigendian()) != (swapped != 0))
		rfp->file_flags = FILEINFO_DB_LITTLE_ENDIAN;
	memcpy(uid, dbp->fileid, DB_FILE_ID_SIZE);
	ret = __memp_fput(dbp->cache_file, NULL, meta, DB_PRIORITY_UNCHANGED);

err:	if (lockheld)
		DB_TRET(__lock_release(env, &lock));
	if (lk != NULL)
		(void)__lock_locker_discard(env, lk);
	if (txn != NULL)
		(void)__txn_do_abort(txn);
	if (dbp != NULL)
		DB_TRET(__db_close_ungated(dbp, DB_NOSYNC));
	return (ret);
}

/*
 * rep_check_uid --
 *	DB_KEYEXIST when an entry of the list has this file id: a directory
 *	configured twice (or under two names) is walked once.
 */
static int
rep_check_uid(ENV *env, REP_FILE_LIST *listp, const uint8_t *uid)
{
	__rep_fileinfo_args *rfp;
	const uint8_t *p, *end;
	uint32_t i;
	int ret;

	p = listp->buf + __REP_UPDATE_SIZE;
	end = listp->buf + listp->fill;
	for (i = 0; i < listp->count; ++i) {
		if ((ret = __rep_fileinfo_decode(env, listp->version, &rfp, p,
		    (size_t)(end - p), &p)) != 0) {
			__db_errx(env, "rep_check_uid: Could not malloc");
			return (ret);
		}
		ret = rfp->uid.size == DB_FILE_ID_SIZE &&
		    memcmp(rfp->uid.data, uid, DB_FILE_ID_SIZE) == 0;
		__os_free(env, rfp);
		if (ret) {
			__rep_sync_msg(env, "Check_uid: Found matching file.");
			return (DB_KEYEXIST);
		}
	}
	return (0);
}

/* Append one entry, doubling the buffer until it fits. */
static int
__rep_file_list_add(ENV *env, REP_FILE_LIST *listp,
    const __rep_fileinfo_args *rfp)
{
	size_t len;
	int ret;

	for (;;) {
		ret = __rep_fileinfo_encode(env, listp->version, rfp,
		    listp->buf + listp->fill, listp->size - listp->fill, &len);
		if (ret != ENOMEM)
			break;
		DB_RET(__os_realloc(env, listp->size * 2, &listp->buf));
		listp->size *= 2;
	}
	if (ret == 0)
		listp->fill += len;
	return (ret);
}

/* The names a directory walk leaves out: the environment's own files. */
static int
__rep_walk_skip(const char *name)
{
	if (strncmp(name, "__db", 4) == 0 && name[4] != 'p')
		return (1);
	return (strncmp(name, "DB_CONFIG", 9) == 0 ||
	    strncmp(name, "log.", 4) == 0);
}

/*
 * Walk_dir --
 *	Add every database of one directory to the list, in the order the
 *	directory lists them.
 */
static int
Walk_dir(ENV *env, const char *dir, REP_FILE_LIST *listp)
{
	__rep_fileinfo_args rfi;
	uint8_t uid[DB_FILE_ID_SIZE];
	char **names, *dpath, *fname;
	const char *pfx;
	int cnt, first, i, ret;

	names = NULL;
	cnt = 0;
	DB_RET(__env_path_join(env, dir, NULL, 0, 0, &dpath));
	__rep_sync_msg(env, "Walk_dir: Getting info for dir: %s", dpath);
	ret = __os_dirlist(env, dpath[0] == '\0' ? "." : dpath, 0, &names,
	    &cnt);
	if (ret != 0)
		goto err;
	__rep_sync_msg(env, "Walk_dir: Dir %s has %d files", dpath, cnt);
	first = 1;
	for (i = 0; i < cnt; ++i) {
		__rep_sync_msg(env, "Walk_dir: File %d name: %s", i, names[i]);
		if (__rep_walk_skip(names[i]))
			continue;
		/* The database is opened by its name inside its directory. */
		fname = NULL;
		if (dir != NULL) {
			pfx = dir;
			if ((ret = __os_malloc(env, strlen(pfx) +
			    strlen(names[i]) + 2, &fname)) != 0)
				goto err;
			(void)sprintf(fname, "%s%c%s", pfx, PATH_SEPARATOR,
			    names[i]);
		}
		ret = get_fileinfo(env, fname == NULL ? names[i] : fname,
		    NULL, &rfi, uid);
		if (fname != NULL)
			__os_free(env, fname);
		if (ret == REP_LOCK_CONFLICT)
			goto err;
		if (ret != 0) {
			__rep_sync_msg(env, "Walk_dir: File %d %s: returned "
			    "error %s", i, names[i], db_strerror(ret));
			ret = 0;
			continue;
		}
		__rep_sync_msg(env,
		    "Walk_dir: File %s at 0x%lx: pgsize %lu, max_pgno %lu",
		    names[i], (unsigned long)listp->fill,
		    (unsigned long)rfi.pgsize, (unsigned long)rfi.max_pgno);
		if (first) {
			first = 0;
			if ((ret = rep_check_uid(env, listp, uid)) ==
			    DB_KEYEXIST) {
				ret = 0;
				goto err;
			}
			if (ret != 0)
				goto err;
		}
		rfi.filenum = listp->count++;
		rfi.uid.data = uid;
		rfi.uid.size = DB_FILE_ID_SIZE;
		rfi.info.data = names[i];
		rfi.info.size = (uint32_t)strlen(names[i]) + 1;
		if ((ret = __rep_file_list_add(env, listp, &rfi)) != 0)
			goto err;
	}

err:	if (names != NULL)
		__os_dirfree(env, names, cnt);
	__os_free(env, dpath);
	return (ret);
}

/* Names of the named in-memory databases, gathered under the latches. */
typedef struct {
	char	**names;
	int	  cnt;
	int	  cap;
} REP_INMEM_NAMES;

static int
__rep_inmem_name(ENV *env, MPOOLFILE *mfp, void *arg, uint32_t *countp,
    uint32_t flags)
{
	REP_INMEM_NAMES *np;
	const char *name;
	int ret;

	(void)countp;
	(void)flags;
	np = (REP_INMEM_NAMES *)arg;
	if (!mfp->no_backing_file || mfp->deadfile || mfp->name_off == 0 ||
	    (mfp->flags & MP_TEMP))
		return (0);
	name = (const char *)R_ADDR(MP_REG0(env->mp_handle), mfp->name_off);
	/* Replication's own in-memory databases are not the application's. */
	if (name[0] == '\0' || strncmp(name, "__db", 4) == 0)
		return (0);
	if (np->cnt == np->cap) {
		np->cap = np->cap == 0 ? 8 : np->cap * 2;
		DB_RET(__os_realloc(env, (size_t)np->cap * sizeof(char *),
		    &np->names));
	}
	if ((ret = __os_strdup(env, name, &np->names[np->cnt])) != 0)
		return (ret);
	np->cnt++;
	return (0);
}

/*
 * Walk_inmem --
 *	Add every named in-memory database of the buffer pool to the list.
 */
static int
Walk_inmem(ENV *env, REP_FILE_LIST *listp)
{
	REP_INMEM_NAMES n;
	__rep_fileinfo_args rfi;
	uint8_t uid[DB_FILE_ID_SIZE];
	int i, ret;

	if (env->mp_handle == NULL)
		return (0);
	memset(&n, 0, sizeof(n));
	__rep_sync_msg(env, "Walk_dir: Getting info for in-memory named files");
	ret = __memp_file_table_walk(env, MP_MPOOL0(env->mp_handle),
	    __rep_inmem_name, &n, NULL, 0);
	__rep_sync_msg(env, "Walk_dir: Dir %s has %d files", "INMEM", n.cnt);
	for (i = 0; ret == 0 && i < n.cnt; ++i) {
		__rep_sync_msg(env, "Walk_dir: File %d name: %s", i,
		    n.names[i]);
		ret = get_fileinfo(env, NULL, n.names[i], &rfi, uid);
		if (ret == REP_LOCK_CONFLICT)
			break;
		if (ret != 0) {
			__rep_sync_msg(env, "Walk_dir: File %d %s: returned "
			    "error %s", i, n.names[i], db_strerror(ret));
			ret = 0;
			continue;
		}
		rfi.filenum = listp->count++;
		rfi.uid.data = uid;
		rfi.uid.size = DB_FILE_ID_SIZE;
		rfi.info.data = n.names[i];
		rfi.info.size = (uint32_t)strlen(n.names[i]) + 1;
		ret = __rep_file_list_add(env, listp, &rfi);
	}
	for (i = 0; i < n.cnt; ++i)
		__os_free(env, n.names[i]);
	if (n.names != NULL)
		__os_free(env, n.names);
	return (ret);
}

/* A list (after room for its head) of the named in-memory databases. */
int
__rep_build_inmem_list(ENV *env, uint32_t version, REP_FILE_LIST *listp)
{
	listp->version = version;
	return (Walk_inmem(env, listp));
}

/*
 * __rep_build_file_list --
 *	Walk each data directory (the home when none is configured) into the
 *	list, in configuration order, then the named in-memory databases.
 *	The list's fill starts after a head when the caller left room for
 *	one.
 */
int
__rep_build_file_list(ENV *env, uint32_t version, REP_FILE_LIST *listp)
{
	DB_ENV *dbenv;
	int i;

	dbenv = env->dbenv;
	listp->version = version;
	if (dbenv->data_dir_count == 0)
		DB_RET(Walk_dir(env, NULL, listp));
	for (i = 0; i < dbenv->data_dir_count; ++i)
		DB_RET(Walk_dir(env, dbenv->data_dirs[i], listp));
	return (Walk_inmem(env, listp));
}

/* A zeroed list with room for the head. */
int
__rep_file_list_init(ENV *env, REP_FILE_LIST *listp)
{
	memset(listp, 0, sizeof(*listp));
	DB_RET(__os_calloc(env, 1, REP_FILE_LIST_INIT, &listp->buf));
	listp->size = REP_FILE_LIST_INIT;
	listp->fill = __REP_UPDATE_SIZE;
	return (0);
}

void
__rep_file_list_free(ENV *env, REP_FILE_LIST *listp)
{
	if (listp->buf != NULL)
		__os_free(env, listp->buf);
	listp->buf = NULL;
}

/*
 * __rep_update_req --
 *	Answer REP_UPDATE_REQ with the file list and the first LSN the
 *	client must fetch afterwards.
 */
int
__rep_update_req(ENV *env, __rep_control_args *rp, int eid)
{
	DB_ENV *dbenv;
	DB_LOG *dblp;
	DB_LOGC *logc;
	DB_LSN lsn;
	DBT rec, vdbt;
	LOG *lp;
	REP_FILE_LIST list;
	__rep_update_args u;
	size_t len;
	uint32_t vers;
	int ret;

	dbenv = env->dbenv;
	logc = NULL;
	DB_RET(__rep_file_list_init(env, &list));
	ret = __rep_build_file_list(env, rp->rep_version, &list);
	if (ret == REP_LOCK_CONFLICT) {
		/* The client asks again after its request timeout. */
		ret = 0;
		goto err;
	}
	if (ret != 0)
		goto err;

	/* The first LSN the client will need, and its log version. */
	DB_ERR(dbenv->log_cursor(dbenv, &logc, 0));
	memset(&vdbt, 0, sizeof(vdbt));
	if ((ret = __log_stable_lsn(env, &lsn)) == DB_NOTFOUND)
		ret = logc->get(logc, &lsn, &vdbt, DB_FIRST);
	else if (ret == 0)
		ret = logc->get(logc, &lsn, &vdbt, DB_SET);
	if (ret == DB_NOTFOUND) {
		lsn.file = 1;
		lsn.offset = 0;
		vers = DB_LOGVERSION;
		ret = 0;
	} else if (ret == 0)
		ret = logc->version(logc, &vers, 0);
	if (ret != 0)
		goto err;

	u.first_lsn = lsn;
	u.first_vers = vers;
	u.num_files = list.count;
	DB_ERR(__rep_update_encode(env, rp->rep_version, &u, list.buf,
	    __REP_UPDATE_SIZE, &len));

	dblp = env->lg_handle;
	lp = (LOG *)dblp->reginfo.primary;
	DB_ERR(MUTEX_LOCK(env, lp->region_mutex));
	lsn = lp->lsn;
	DB_ERR(MUTEX_UNLOCK(env, lp->region_mutex));

	memset(&rec, 0, sizeof(rec));
	rec.data = list.buf;
	rec.size = (uint32_t)list.fill;
	(void)__rep_send_message(env, eid, REP_UPDATE, &lsn, &rec, 0, 0);

err:	__rep_file_list_free(env, &list);
	if (logc != NULL)
		DB_TRET(logc->close(logc, 0));
	return (ret);
}

/*
 * rep_mpf_open --
 *	Open a cache file for a database described only by a file-list
 *	entry: type, page size, file id and flags come from the entry, the
 *	name from its info.  An on-disk name must pass __rep_init_name_check;
 *	a page size that is not one the engine writes is refused.  A file of
 *	the other byte order has its pages converted when read and written.
 */
int
rep_mpf_open(ENV *env, DB_MPOOLFILE **mpfp, __rep_fileinfo_args *rfp,
    uint32_t create)
{
	DB *dbp;
	int little, ret;

	*mpfp = NULL;
	DB_RET(__rep_fileinfo_check(env, rfp));

	/* A transient handle that only describes the database. */
	DB_RET(__os_calloc(env, 1, sizeof(DB), &dbp));
	dbp->env = env;
	dbp->dbenv = env->dbenv;
	dbp->type = (DBTYPE)rfp->type;
	dbp->page_size = rfp->pgsize;
	dbp->thread_mutex = MUTEX_INVALID;
	memcpy(dbp->fileid, rfp->uid.data, DB_FILE_ID_SIZE);
	dbp->flags = rfp->db_flags & ~(uint32_t)(DB_AM_OPEN_CALLED |
	    DB_AM_SWAP);
	little = (rfp->file_flags & FILEINFO_DB_LITTLE_ENDIAN) != 0;
	if (little == __db_isbigendian()) {
		__rep_sync_msg(env,
		    "rep_mpf_open: Different endian database.  Set swap bit.");
		dbp->flags |= DB_AM_SWAP;
	}
	ret = __db_mpool_file_setup(dbp, (const char *)rfp->info.data,
	    create ? DB_CREATE : 0);
	if (ret == 0) {
		*mpfp = dbp->cache_file;
		dbp->cache_file = NULL;
	} else if (dbp->cache_file != NULL)
		(void)__memp_file_close(dbp->cache_file, 0);
	__os_free(env, dbp);
	return (ret);
}

/*
 * sendpages --
 *	Send the pages pgno .. max_pgno of the request's file, throttled by
 *	the send limit.
 */
static int
sendpages(ENV *env, DB_THREAD_INFO *ip, int eid, __rep_control_args *rp,
    __rep_fileinfo_args *msgfp, DB_MPOOLFILE *mpf)
{
	DB *qdbp;
	DBC *qdbc;
	REP_BULK_BUFFER bulk;
	size_t bulkoff;
	uint32_t bulkflags;
	int use_bulk;
	DB_ENV *dbenv;
	DB_LOCK lock;
	DB_LOCK_ILOCK lobj;
	DB_LOCKER *lk;
	DB_LOG *dblp;
	DBT lockdbt, msgdbt;
	LOG *lp;
	REP *rep;
	REP_THROTTLE_STATE repth;
	PAGE *pagep;
	db_pgno_t p;
	size_t len, msgsz;
	uint32_t locker;
	uint8_t *buf;
	int ret, t_ret;

	dbenv = env->dbenv;
	rep = REP_REGION(env);
	dblp = env->lg_handle;
	lp = (LOG *)dblp->reginfo.primary;
	locker = 0;
	lk = NULL;
	ret = 0;
	qdbp = NULL;
	qdbc = NULL;
	use_bulk = 0;
	memset(&bulk, 0, sizeof(bulk));

	/* A queue's pages after its metadata are read through its extents. */
	if (msgfp->type == DB_QUEUE) {
		DB_RET(__db_handle_create(&qdbp, dbenv->env, 0));
		if ((ret = __db_open_ungated(qdbp, NULL, (msgfp->db_flags &
		    DB_AM_INMEM) ? NULL : (const char *)msgfp->info.data,
		    (msgfp->db_flags & DB_AM_INMEM) ?
		    (const char *)msgfp->info.data : NULL, DB_QUEUE,
		    DB_RDONLY | (env->open_flags & DB_THREAD), 0)) != 0 ||
		    (ret = __db_cursor_open(qdbp, ip, NULL, &qdbc, 0)) != 0) {
			(void)__db_close_ungated(qdbp, DB_NOSYNC);
			return (ret);
		}
	}

	msgsz = (size_t)msgfp->pgsize + __REP_FILEINFO_SIZE + DB_FILE_ID_SIZE;
	if ((ret = __os_malloc(env, msgsz, &buf)) != 0) {
		buf = NULL;
		goto err;
	}
	__rep_sync_msg(env, "sendpages: file %d page %lu to %lu",
	    (int)msgfp->filenum, (unsigned long)msgfp->pgno,
	    (unsigned long)msgfp->max_pgno);

	memset(&repth, 0, sizeof(repth));
	memset(&msgdbt, 0, sizeof(msgdbt));
	repth.type = REP_PAGE;
	repth.data_dbt = &msgdbt;
	repth.gbytes = rep->limit_gbytes;
	repth.bytes = rep->limit_bytes;
	/* With bulk transfer, many pages travel in one message. */
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_BULK)) {
		DB_ERR(__rep_bulk_setup(env, &bulk, eid, &bulkoff, &bulkflags,
		    REP_BULK_PAGE));
		use_bulk = 1;
	}

	if (env->lk_handle != NULL)
		DB_ERR(__lock_allocate_id(env, &locker, &lk));
	memset(&lobj, 0, sizeof(lobj));
	(void)mpf->get_fileid(mpf, lobj.fileid);
	lobj.type = DB_PAGE_LOCK;
	memset(&lockdbt, 0, sizeof(lockdbt));
	lockdbt.data = &lobj;
	lockdbt.size = sizeof(lobj);

	for (p = msgfp->pgno; p <= msgfp->max_pgno; ++p) {
		if (locker != 0) {
			lobj.pgno = p;
			ret = __lock_get_by_id(env, locker, LOCK_GET_NOWAIT,
			    &lockdbt, DB_LOCK_READ, &lock);
			if (__rep_is_lock_conflict(ret)) {
				/* The client finds the hole and asks again. */
				ret = 0;
				continue;
			}
			if (ret != 0)
				break;
		}
		msgfp->pgno = p;
		if (qdbc != NULL && p != 0)
			ret = __qam_fget(qdbc, p, 0, &pagep);
		else
			ret = __memp_page_get(mpf, &p, ip, NULL, 0, &pagep);
		if (ret == DB_PAGE_NOTFOUND) {
			if (locker != 0)
				(void)__lock_release(env, &lock);
			if (F_ISSET(rep, REP_F_MASTER)) {
				__rep_sync_msg(env,
				    "sendpages: PAGE_FAIL on page %lu",
				    (unsigned long)p);
				msgfp->info.data = NULL;
				msgfp->info.size = 0;
				if ((ret = __rep_fileinfo_encode(env,
				    rp->rep_version, msgfp, buf, msgsz,
				    &len)) != 0)
					break;
				msgdbt.data = buf;
				msgdbt.size = (uint32_t)len;
				(void)__rep_send_message(env, eid,
				    REP_PAGE_FAIL, NULL, &msgdbt, 0, 0);
				ret = 0;
			} else
				ret = DB_NOTFOUND;
			break;
		}
		if (ret != 0) {
			if (locker != 0)
				(void)__lock_release(env, &lock);
			break;
		}
		msgfp->info.data = pagep;
		msgfp->info.size = msgfp->pgsize;
		if (__db_isbigendian())
			msgfp->file_flags &= ~(uint32_t)
			    FILEINFO_PAGE_LITTLE_ENDIAN;
		else
			msgfp->file_flags |= FILEINFO_PAGE_LITTLE_ENDIAN;
		__rep_sync_msg(env, "sendpages: %lu, page lsn [%lu][%lu]",
		    (unsigned long)p, (unsigned long)LSN(pagep).file,
		    (unsigned long)LSN(pagep).offset);
		ret = __rep_fileinfo_encode(env, rp->rep_version, msgfp, buf,
		    msgsz, &len);
		if (qdbc != NULL && p != 0)
			t_ret = __qam_fput(qdbc, p, pagep);
		else
			t_ret = __memp_fput(mpf, ip, pagep,
			    DB_PRIORITY_UNCHANGED);
		DB_TRET(t_ret);
		if (locker != 0)
			DB_TRET(__lock_release(env, &lock));
		if (ret != 0)
			break;

		if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
			break;
		repth.lsn = lp->lsn;
		if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
			break;
		msgdbt.data = buf;
		msgdbt.size = (uint32_t)len;
		ret = use_bulk ? __rep_bulk_msg(env, &bulk, &repth, &repth.lsn,
		    &msgdbt, 0) : DB_BULK_OVERFLOW;
		if (ret == DB_BULK_OVERFLOW)
			ret = __rep_throttle_send(env, eid, &repth, 0, 0);
		__rep_sync_msg(env, "sendpages: %lu, lsn [%lu][%lu]",
		    (unsigned long)p, (unsigned long)repth.lsn.file,
		    (unsigned long)repth.lsn.offset);
		if (ret == DB_REP_UNAVAIL) {
			ret = 0;
			break;
		}
		if (ret != 0 || repth.type == REP_PAGE_MORE)
			break;
	}

err:	if (use_bulk && (t_ret = __rep_bulk_release(env, &bulk, 0)) != 0 &&
	    t_ret != DB_REP_UNAVAIL && ret == 0)
		ret = t_ret;
	if (lk != NULL)
		(void)__lock_locker_discard(env, lk);
	if (qdbc != NULL)
		DB_TRET(__dbc_release(qdbc));
	if (qdbp != NULL)
		DB_TRET(__db_close_ungated(qdbp, DB_NOSYNC));
	if (buf != NULL)
		__os_free(env, buf);
	return (ret);
}

/*
 * page_req --
 *	Serve one REP_PAGE_REQ.  A site that cannot open the file answers
 *	REP_FILE_FAIL when it is the master and stays silent otherwise.
 */
int
page_req(ENV *env, DB_THREAD_INFO *ip, int eid, __rep_control_args *rp,
    DBT *rec)
{
	DB_MPOOLFILE *mpf;
	REP *rep;
	__rep_fileinfo_args *msgfp;
	int ret;

	rep = REP_REGION(env);
	DB_RET(__rep_fileinfo_decode(env, rp->rep_version, &msgfp,
	    (const uint8_t *)rec->data, rec->size, NULL));
	__rep_sync_msg(env, "page_req: file %d page %lu to %lu",
	    (int)msgfp->filenum, (unsigned long)msgfp->pgno,
	    (unsigned long)msgfp->max_pgno);
	__rep_sync_msg(env, "page_req: Open %d via mpf_open",
	    (int)msgfp->filenum);

	mpf = NULL;
	ret = rep_mpf_open(env, &mpf, msgfp, 0);
	if (ret == 0 && mpf->mfp != NULL &&
	    MFP_PAGESIZE(mpf->mfp) != msgfp->pgsize)
		ret = EINVAL;
	if (ret != 0) {
		__rep_sync_msg(env, "page_req: Open %d failed",
		    (int)msgfp->filenum);
		if (rep != NULL && F_ISSET(rep, REP_F_MASTER))
			(void)__rep_send_message(env, eid, REP_FILE_FAIL,
			    NULL, rec, 0, 0);
		else
			ret = DB_NOTFOUND;
		goto err;
	}
	ret = sendpages(env, ip, eid, rp, msgfp, mpf);
	DB_TRET(__memp_file_close(mpf, 0));
	mpf = NULL;

err:	if (mpf != NULL)
		(void)__memp_file_close(mpf, 0);
	__os_free(env, msgfp);
	return (ret);
}
