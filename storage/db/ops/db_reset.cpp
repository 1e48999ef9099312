/*
 * db/ops/db_reset.cpp --
 *	DB_ENV->fileid_reset and DB_ENV->lsn_reset: rewrite the values that
 *	tie a database file to its environment, so that a copy of the file
 *	can be opened beside the original or in another environment.
 *
 *	The file-id reset gives page 0 a new unique id, written directly
 *	through the file (decoded, changed, encoded again by the page-out
 *	filter), then the same id to every subdatabase's metadata page
 *	through a master database open.  The LSN reset opens the file as a
 *	database and marks every page not logged through the buffer pool.
 *	Neither is transactional or logged; both work on files no handle
 *	has open.
 */
#include "kdb_int.h"
#include "db/ops/partition.h"
#include "db/handle/db_handle.h"
#include "db/cursor/db_cursor.h"
#include "db/ops/db_ops.h"

/* The size of every metadata page, and the part the reset rewrites. */
#define	DB_RESET_META_SIZE	512

/* The B-tree metadata flag of a file that holds several databases. */
#define	DB_RESET_BTM_SUBDB	0x20

/* The metadata flags of a partitioned database. */
#define	DB_RESET_META_PART	0x06

/* Give every subdatabase's metadata page of the open master the id fid. */
static int
__db_reset_subdb_fileids(DB *dbp, DB_THREAD_INFO *ip, const uint8_t *fid)
{
	DBC *dbc;
	DBT data, key;
	PAGE *pg;
	db_pgno_t pgno;
	const uint8_t *b;
	int ret;

	DB_RET(__db_cursor_open(dbp, ip, NULL, &dbc, 0));
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	while ((ret = __dbc_get(dbc, &key, &data, DB_NEXT)) == 0) {
		if (data.size < sizeof(db_pgno_t)) {
			ret = __db_meta_bad_format(dbp, dbp->fname);
			break;
		}
		b = (const uint8_t *)data.data;
		pgno = ((db_pgno_t)b[0] << 24) | ((db_pgno_t)b[1] << 16) |
		    ((db_pgno_t)b[2] << 8) | (db_pgno_t)b[3];
		if ((ret = __memp_page_get(dbp->cache_file, &pgno, ip, NULL,
		    DB_MPOOL_DIRTY, &pg)) != 0)
			break;
		memcpy(((DB_META_HDR *)pg)->uid, fid, DB_FILE_ID_SIZE);
		if ((ret = __memp_fput(dbp->cache_file, ip, pg,
		    dbc->priority)) != 0)
			break;
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __env_fileid_reset --
 *	Give the file name a new unique file id.
 */
int
__env_fileid_reset(ENV *env, DB_THREAD_INFO *ip, const char *name,
    int encrypted)
{
	DB *dbp, *mdbp;
	DBT cookie;
	DB_FH *fhp;
	DB_META_HDR *meta;
	DB_PAGE_COOKIE pc;
	alignas(DB_META_HDR) uint8_t buf[DB_RESET_META_SIZE];
	uint8_t fid[DB_FILE_ID_SIZE];
	size_t n;
	char *path;
	uint32_t nparts;
	int ret, subdbs;

	dbp = mdbp = NULL;
	fhp = NULL;
	path = NULL;
	meta = (DB_META_HDR *)buf;
	DB_RET(__env_path_resolve(env, FILE_KIND_DATA, name, NULL, &path));
	if ((ret = __os_fileid(env, path, 1, fid)) != 0)
		goto err;
	if ((ret = __os_open(env, path, 0, 0, 0, &fhp)) != 0) {
		__db_err(env, ret, "%s", path);
		goto err;
	}
	if ((ret = __os_read(env, fhp, buf, sizeof(buf), &n)) != 0)
		goto err;
	if (n != sizeof(buf)) {
		__db_errx(env,
		    "__env_fileid_reset: %s: unexpected file type or format",
		    path);
		ret = EINVAL;
		goto err;
	}
	if ((ret = __db_handle_create(&dbp, env, 0)) != 0)
		goto err;
	if (encrypted && (ret = dbp->set_flags(dbp, DB_ENCRYPT)) != 0)
		goto err;
	if ((ret = __db_meta_setup(env, dbp, path, meta, 0,
	    META_CHECK_VERIFY)) != 0)
		goto err;
	/* The partition files get new ids after the master. */
	nparts = (meta->metaflags & DB_RESET_META_PART) ? meta->nparts : 0;
	subdbs = meta->type == P_BTREE_META &&
	    (meta->flags & DB_RESET_BTM_SUBDB) != 0;
	memcpy(meta->uid, fid, DB_FILE_ID_SIZE);

	memset(&pc, 0, sizeof(pc));
	pc.pgsize = DB_RESET_META_SIZE;
	pc.flags = dbp->flags & (DB_AM_CHKSUM | DB_AM_ENCRYPT | DB_AM_SWAP);
	pc.type = (uint32_t)dbp->type;
	memset(&cookie, 0, sizeof(cookie));
	cookie.data = &pc;
	cookie.size = sizeof(pc);
	if ((ret = __db_pgout(env->dbenv, 0, buf, &cookie)) != 0)
		goto err;
	if ((ret = __os_seek(env, fhp, 0, 0, 0)) != 0 ||
	    (ret = __os_write(env, fhp, buf, sizeof(buf), &n)) != 0 ||
	    (ret = __os_fsync(env, fhp)) != 0)
		goto err;

	/* The subdatabases' pages go through a master database open. */
	if (subdbs) {
		if ((ret = __db_handle_create(&mdbp, env, 0)) != 0)
			goto err;
		if (encrypted &&
		    (ret = mdbp->set_flags(mdbp, DB_ENCRYPT)) != 0)
			goto err;
		if ((ret = __db_dbopen(mdbp, ip, NULL, name, NULL, DB_UNKNOWN,
		    DB_MASTER_RDWR, 0, 0)) != 0)
			goto err;
		ret = __db_reset_subdb_fileids(mdbp, ip, fid);
	}
	if (ret == 0 && nparts != 0)
		ret = __part_fileid_reset_all(env, ip, name, nparts,
		    encrypted);

err:	if (mdbp != NULL)
		DB_TRET(__db_handle_close(mdbp, NULL, 0));
	if (dbp != NULL)
		DB_TRET(__db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC));
	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	if (path != NULL)
		__os_free(env, path);
	return (ret);
}

/*
 * __db_reset_page_lsns --
 *	Mark every page of the file not logged; the end of the file ends
 *	the walk.
 */
int
__db_reset_page_lsns(DB_MPOOLFILE *mpf, DB_THREAD_INFO *ip)
{
	PAGE *pg;
	db_pgno_t pgno;
	int ret;

	for (pgno = 0;; ++pgno) {
		db_pgno_t p = pgno;

		if ((ret = __memp_page_get(mpf, &p, ip, NULL, DB_MPOOL_DIRTY,
		    &pg)) != 0)
			return (ret == DB_PAGE_NOTFOUND ? 0 : ret);
		LSN_NOT_LOGGED(LSN(pg));
		DB_RET(__memp_fput(mpf, ip, pg, DB_PRIORITY_UNCHANGED));
	}
}

/*
 * __env_lsn_reset --
 *	Mark every page of the file name not logged.
 */
int
__env_lsn_reset(ENV *env, DB_THREAD_INFO *ip, const char *name,
    int encrypted)
{
	DB *dbp;
	int ret;

	DB_RET(__db_handle_create(&dbp, env, 0));
	if (encrypted && (ret = dbp->set_flags(dbp, DB_ENCRYPT)) != 0)
		goto err;
	if ((ret = __db_dbopen(dbp, ip, NULL, name, NULL, DB_UNKNOWN,
	    DB_MASTER_RDWR, 0, 0)) != 0) {
		__db_err(env, ret, "%s", name);
		goto err;
	}
	ret = __db_reset_page_lsns(dbp->cache_file, ip);
	/* And those of every partition, or of a queue's extent files. */
	if (ret == 0 && DB_IS_PARTITIONED(dbp))
		ret = __part_lsn_reset_all(dbp, ip);
	if (ret == 0 && dbp->type == DB_QUEUE)
		ret = __qam_extent_lsn_reset(dbp, ip, name);
err:	DB_TRET(__db_handle_close(dbp, NULL, 0));
	return (ret);
}

/* The entry protocol both public forms share. */
static int
__env_reset_pp(DB_ENV *dbenv, const char *name, uint32_t flags,
    const char *method, int (*body)(ENV *, DB_THREAD_INFO *, const char *,
    int))
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_illegal_before_open(env, method));
	DB_RET(__db_flags_check(env, method, flags, DB_ENCRYPT));
	DB_RET(__env_enter(env, &ip));
	if (__rep_is_replicated(env) &&
	    (ret = __rep_api_enter_env(env, 1)) != 0) {
		ENV_LEAVE(env, ip);
		return (ret);
	}
	ret = body(env, ip, name, (flags & DB_ENCRYPT) ? 1 : 0);
	if (__rep_is_replicated(env))
		DB_TRET(__rep_api_leave(env));
	ENV_LEAVE(env, ip);
	return (ret);
}

int
__env_fileid_reset_pp(DB_ENV *dbenv, const char *name, uint32_t flags)
{
	return (__env_reset_pp(dbenv, name, flags, "DB_ENV->fileid_reset",
	    __env_fileid_reset));
}

int
__env_lsn_reset_pp(DB_ENV *dbenv, const char *name, uint32_t flags)
{
	return (__env_reset_pp(dbenv, name, flags, "DB_ENV->lsn_reset",
	    __env_lsn_reset));
}
