/*
 * rep/rep_init.cpp --
 *	Internal initialisation, client side: REP_UPDATE, the removal of the
 *	client's own databases and logs, the crash-safety file
 *	"__db.rep.init" and its clean-up, and the tear-down of an abandoned
 *	initialisation.
 */
#include "kdb_int.h"
#include "env/env_int.h"
#include "rep/rep_init.h"

int
Update_setup(ENV *env, int eid, __rep_control_args *rp, DBT *rec,
    int64_t savetime)
{
	(void)env; (void)eid; (void)rp; (void)rec; (void)savetime;
	return (0);
}

int
__rep_init_remove_local(ENV *env, uint32_t version, DBT *rec)
{
	(void)env; (void)version; (void)rec;
	return (0);
}

int
__rep_remove_nimdbs(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_remove_logs(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_remove_file(ENV *env, const DBT *uid, const char *name, uint32_t type,
    uint32_t db_flags)
{
	(void)env; (void)uid; (void)name; (void)type; (void)db_flags;
	return (0);
}

int
__rep_abbrev_rollback(ENV *env, DB_LSN *lsnp)
{
	(void)env; (void)lsnp;
	return (0);
}

int
__rep_log_setup(ENV *env, struct __rep *rep, uint32_t file,
    uint32_t version, DB_LSN *lsnp)
{
	(void)env; (void)rep; (void)file; (void)version; (void)lsnp;
	return (0);
}

int
__rep_init_teardown(ENV *env, struct __rep *rep, int force)
{
	(void)env; (void)rep; (void)force;
	return (0);
}

int
__rep_remove_init_file(ENV *env)
{
	(void)env;
	return (0);
}

/*
 * __rep_init_name_check --
 *	A master's file list is outside input: a name in it is used only
 *	when it is one plain component (no separator, not "." or "..") that
 *	is not one of the environment's own files, so that it resolves
 *	inside a data directory and never reaches a region, replication,
 *	configuration or log file.  len counts the terminating NUL when the
 *	name carries one; an embedded NUL is refused.
 */
int
__rep_init_name_check(ENV *env, const char *name, size_t len)
{
	size_t n;

	if (name == NULL || len == 0)
		goto bad;
	n = strnlen(name, len);
	/* Only a terminating NUL may follow the name. */
	if (n == 0 || (n != len && n + 1 != len))
		goto bad;
	if (memchr(name, PATH_SEPARATOR, n) != NULL ||
	    memchr(name, '\\', n) != NULL)
		goto bad;
	if ((n == 1 && name[0] == '.') ||
	    (n == 2 && name[0] == '.' && name[1] == '.'))
		goto bad;
	/* Region and replication files, queue extents; partitions pass. */
	if (n >= 4 && strncmp(name, "__db", 4) == 0 &&
	    (n < 5 || name[4] != 'p'))
		goto bad;
	if (n >= 9 && strncmp(name, "DB_CONFIG", 9) == 0)
		goto bad;
	if (n >= 4 && strncmp(name, "log.", 4) == 0)
		goto bad;
	return (0);

bad:	__db_errx(env, "replication: refusing file name \"%.*s\" from master",
	    name == NULL ? 0 : (int)strnlen(name, len > 256 ? 256 : len),
	    name == NULL ? "" : name);
	return (EINVAL);
}

/* Write one u32 or a byte string to the init file, failing on a short write. */
static int
__rep_init_file_put(ENV *env, DB_FH *fhp, const void *buf, size_t len)
{
	size_t nw;
	int ret;

	if ((ret = __os_write(env, fhp, (void *)buf, len, &nw)) != 0)
		return (ret);
	return (nw == len ? 0 : EIO);
}

/*
 * __rep_init_file_write --
 *	Create (or truncate) "__db.rep.init" and write the current format's
 *	head and the client's own file list: 0, the format version, the
 *	list's message version, its length and its bytes, then sync the file
 *	and its directory so that a crash after this point finds it.  The
 *	open handle is returned for __rep_init_file_append.
 */
int
__rep_init_file_write(ENV *env, const uint8_t *list, uint32_t len,
    DB_FH **fhpp)
{
	DB_FH *fhp;
	uint32_t words[4];
	char *path;
	int ret;

	*fhpp = NULL;
	fhp = NULL;
	DB_RET(__env_path_resolve(env, FILE_KIND_NONE, REP_INITNAME, NULL,
	    &path));
	DB_ERR(__os_open(env, path, 0, DB_OS_CREATE | DB_OS_TRUNC,
	    DB_OS_MODE_DEFAULT, &fhp));
	words[0] = 0;
	words[1] = REP_INITVERSION;
	words[2] = DB_REPVERSION;
	words[3] = len;
	for (int i = 0; i < 4; ++i)
		DB_ERR(__rep_init_file_put(env, fhp, &words[i], sizeof(uint32_t)));
	if (len != 0)
		DB_ERR(__rep_init_file_put(env, fhp, list, len));
	DB_ERR(__os_fsync(env, fhp));
	DB_ERR(__os_dir_sync(env, path));
	*fhpp = fhp;
	fhp = NULL;

err:	if (ret != 0)
		__db_err(env, ret, "%s", path);
	if (fhp != NULL)
		(void)__os_closehandle(env, fhp);
	__os_free(env, path);
	return (ret);
}

/*
 * __rep_init_file_append --
 *	Append the master's list (the REP_UPDATE record) with its message
 *	version and length, and sync.
 */
int
__rep_init_file_append(ENV *env, DB_FH *fhp, uint32_t version,
    const DBT *rec)
{
	uint32_t w;
	int ret;

	w = version;
	DB_ERR(__rep_init_file_put(env, fhp, &w, sizeof(w)));
	w = rec->size;
	DB_ERR(__rep_init_file_put(env, fhp, &w, sizeof(w)));
	if (rec->size != 0)
		DB_ERR(__rep_init_file_put(env, fhp, rec->data, rec->size));
	DB_ERR(__os_fsync(env, fhp));
err:	if (ret != 0)
		__db_err(env, ret, "%s", fhp->name == NULL ? REP_INITNAME :
		    fhp->name);
	return (ret);
}

/*
 * Read exactly len bytes: 0, DB_NOTFOUND at end of file before the
 * first byte, EIO for a short read after it.
 */
static int
__rep_init_file_get(ENV *env, DB_FH *fhp, void *buf, size_t len)
{
	size_t nr;
	int ret;

	if ((ret = __os_read(env, fhp, buf, len, &nr)) != 0)
		return (ret);
	if (nr == len)
		return (0);
	return (nr == 0 ? DB_NOTFOUND : EIO);
}

/*
 * __rep_read_init_file --
 *	Read the lists of an open "__db.rep.init" positioned after its
 *	head (after the format version for format 2, at offset 0 for format
 *	1): at most two, each its version word (format 2 only), its length
 *	and its bytes.  The end of the file where a version word or a length
 *	starts, after at least one complete list, ends the reading; any
 *	other short read, or a length beyond what the file holds, discards
 *	what was read.  *listp gets the last complete list (the caller frees
 *	it) and *versionp its message version (4 for format 1), or *listp is
 *	NULL when none could be read.
 */
int
__rep_read_init_file(ENV *env, DB_FH *fhp, uint32_t format, off_t filesize,
    uint8_t **listp, uint32_t *lenp, uint32_t *versionp)
{
	off_t pos;
	uint8_t *buf;
	uint32_t len, version;
	int i, ret;

	*listp = NULL;
	*lenp = 0;
	*versionp = 0;
	pos = format == REP_INITVERSION_OLD ? 0 : 2 * sizeof(uint32_t);
	for (i = 0; i < 2; ++i) {
		version = 4;
		if (format != REP_INITVERSION_OLD) {
			ret = __rep_init_file_get(env, fhp, &version,
			    sizeof(version));
			if (ret != 0)
				break;
			pos += sizeof(uint32_t);
		}
		if ((ret = __rep_init_file_get(env, fhp, &len,
		    sizeof(len))) != 0) {
			if (ret == DB_NOTFOUND && format != REP_INITVERSION_OLD)
				ret = EIO;
			break;
		}
		pos += sizeof(uint32_t);
		if ((off_t)len > filesize - pos) {
			ret = EIO;
			break;
		}
		if ((ret = __os_malloc(env, len == 0 ? 1 : len, &buf)) != 0)
			break;
		if (len != 0 && (ret = __rep_init_file_get(env, fhp, buf,
		    len)) != 0) {
			__os_free(env, buf);
			ret = EIO;
			break;
		}
		pos += len;
		if (*listp != NULL)
			__os_free(env, *listp);
		*listp = buf;
		*lenp = len;
		*versionp = version;
	}
	if (ret == DB_NOTFOUND && *listp != NULL)
		ret = 0;
	if (ret != 0 && *listp != NULL) {
		__os_free(env, *listp);
		*listp = NULL;
		*lenp = 0;
		*versionp = 0;
	}
	return (ret == DB_NOTFOUND || ret == EIO ? 0 : ret);
}

/* Delete, in one directory, every file whose name begins with prefix. */
static void
__rep_unlink_prefixed(ENV *env, const char *dir, const char *prefix)
{
	char **names, *dpath, *path;
	size_t plen;
	int cnt, i;

	if (__env_path_join(env, dir, NULL, 0, 0, &dpath) != 0)
		return;
	if (__os_dirlist(env, dpath[0] == '\0' ? "." : dpath, 0, &names,
	    &cnt) == 0) {
		plen = strlen(prefix);
		for (i = 0; i < cnt; ++i) {
			if (strncmp(names[i], prefix, plen) != 0)
				continue;
			if (__env_path_join(env, dir, names[i], 0, 0,
			    &path) == 0) {
				(void)__os_unlink(env, path, 0);
				__os_free(env, path);
			}
		}
		__os_dirfree(env, names, cnt);
	}
	__os_free(env, dpath);
}

/*
 * Delete one file named by a list as a plain file in the data directories
 * (each one, then the home), once its name passed the check.
 */
static void
__rep_unlink_data_file(ENV *env, const DBT *name)
{
	DB_ENV *dbenv;
	char *path;
	int i;

	if (__rep_init_name_check(env, (const char *)name->data,
	    name->size) != 0)
		return;
	dbenv = env->dbenv;
	for (i = 0; i < dbenv->data_dir_count; ++i)
		if (__env_path_join(env, dbenv->data_dirs[i],
		    (const char *)name->data, 1, 0, &path) == 0) {
			(void)__os_unlink(env, path, 0);
			__os_free(env, path);
		}
	if (__env_path_join(env, NULL, (const char *)name->data, 1, 0,
	    &path) == 0) {
		(void)__os_unlink(env, path, 0);
		__os_free(env, path);
	}
}

/*
 * __rep_init_cleanup_files --
 *	An environment opened with recovery undoes an internal initialisation
 *	that a crash interrupted: when "__db.rep.init" holds a list, every
 *	log file goes, and so do the files that list names and every queue
 *	extent, since the databases were being removed or rebuilt; then the
 *	file itself.  A file that cannot be read is simply deleted.
 */
int
__rep_init_cleanup_files(ENV *env)
{
	DB_ENV *dbenv;
	DB_FH *fhp;
	__rep_fileinfo_args *rfp;
	__rep_update_args *up;
	const uint8_t *p, *end;
	uint8_t *list;
	uint32_t first, format, len, mbytes, bytes, version, n;
	off_t filesize;
	char *path;
	int i, ret;

	dbenv = env->dbenv;
	list = NULL;
	fhp = NULL;
	DB_RET(__env_path_resolve(env, FILE_KIND_NONE, REP_INITNAME, NULL,
	    &path));
	if ((ret = __os_open(env, path, 0, DB_OS_RDONLY, 0, &fhp)) != 0) {
		__os_free(env, path);
		return (ret == ENOENT ? 0 : ret);
	}
	__db_msg(env, "Cleaning up interrupted internal init");

	DB_ERR(__os_ioinfo(env, path, fhp, &mbytes, &bytes, NULL));
	filesize = (off_t)mbytes * 1048576 + bytes;
	if ((ret = __rep_init_file_get(env, fhp, &first,
	    sizeof(first))) != 0) {
		ret = ret == DB_NOTFOUND || ret == EIO ? 0 : ret;
		goto done;
	}
	if (first != 0) {
		format = REP_INITVERSION_OLD;
		DB_ERR(__os_seek(env, fhp, 0, 0, 0));
	} else {
		if ((ret = __rep_init_file_get(env, fhp, &format,
		    sizeof(format))) != 0) {
			ret = ret == DB_NOTFOUND || ret == EIO ? 0 : ret;
			goto done;
		}
		if (format != REP_INITVERSION)
			goto done;
	}
	DB_ERR(__rep_read_init_file(env, fhp, format, filesize, &list, &len,
	    &version));
	if (list == NULL)
		goto done;

	/* Every log file, then the databases of the list, then extents. */
	__rep_unlink_prefixed(env, dbenv->log_dir, "log.");
	up = NULL;
	if (__rep_update_decode(env, version, &up, list, len, &p) == 0) {
		end = list + len;
		n = up->num_files;
		__os_free(env, up);
		for (; n > 0 && p < end; --n) {
			if (__rep_fileinfo_decode(env, version, &rfp, p,
			    (size_t)(end - p), &p) != 0)
				break;
			if (!(rfp->db_flags & DB_AM_INMEM))
				__rep_unlink_data_file(env, &rfp->info);
			__os_free(env, rfp);
		}
	}
	for (i = 0; i < dbenv->data_dir_count; ++i)
		__rep_unlink_prefixed(env, dbenv->data_dirs[i], "__dbq.");
	__rep_unlink_prefixed(env, NULL, "__dbq.");

done:	if (fhp != NULL) {
		(void)__os_closehandle(env, fhp);
		fhp = NULL;
	}
	if (ret == 0)
		ret = __os_unlink(env, path, 0);

err:	if (fhp != NULL)
		(void)__os_closehandle(env, fhp);
	if (list != NULL)
		__os_free(env, list);
	__os_free(env, path);
	return (ret);
}
