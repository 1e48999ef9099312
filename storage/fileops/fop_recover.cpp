/*
 * fileops/fop_recover.cpp --
 *	Recovery of the file-operation records: undo takes back a create or
 *	a rename, redo repeats a create, write, rename or removal.  The file
 *	system is not transactional, so before touching a file the undo and
 *	redo of a rename, and the undo of a create, check that the file is
 *	the one the record describes: the unique id in its metadata page
 *	must equal the id logged.  A redo of a create's rename that finds
 *	the file already in place gives back those of its first pages that
 *	are older on disk than the images the log holds for the create.
 *
 *	A name read from the log is checked before it becomes a path: it
 *	must be a relative name with no ".." part, of a data-file kind, and
 *	its directory, when one is logged, must be one of the environment's
 *	data directories.  Anything else is a damaged or hostile record and
 *	an error: recovery never creates, writes, renames or removes a file
 *	outside the environment's data directories.
 *
 *	Every function returns the record's previous LSN through *lsnp, so
 *	that the backward pass can follow the transaction's chain.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

#define	IS_UNDO(op)	LOGREC_IS_UNDO(op)
#define	IS_REDO(op)	LOGREC_IS_REDO(op)

/*
 * __fop_meta_fileid --
 *	Read the metadata page of path and return its unique id.  ENOENT
 *	when there is no file; EINVAL when it holds less than a page or no
 *	known magic (in either byte order).  *nreadp, when given, is the
 *	number of bytes read.
 */
int
__fop_meta_fileid(ENV *env, const char *path, uint8_t *fid, size_t *nreadp)
{
	DB_FH *fhp;
	uint8_t meta[FOP_META_SIZE];
	uint32_t magic;
	size_t nr;
	int ret;

	fhp = NULL;
	nr = 0;
	if ((ret = __os_open(env, path, 0, DB_OS_RDONLY, 0, &fhp)) != 0)
		goto err;
	if ((ret = fop_read_meta(env, path, meta, sizeof(meta), fhp, 1,
	    &nr)) != 0)
		goto err;
	memcpy(&magic, meta + FOP_META_MAGIC_OFF, sizeof(magic));
	ret = __db_meta_known_magic(magic) ||
	    __db_meta_known_magic(DB_META_SWAP32(magic)) ? 0 : EINVAL;
	if (ret == 0 && fid != NULL)
		memcpy(fid, meta + FOP_META_UID_OFF, DB_FILE_ID_SIZE);

err:	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	if (nreadp != NULL)
		*nreadp = nr;
	return (ret);
}

/* Is path the file whose id is fid?  Any failure means it is not. */
static int
__fop_is_same_file(ENV *env, const char *path, const DBT *fid)
{
	uint8_t id[DB_FILE_ID_SIZE];

	if (fid->size != DB_FILE_ID_SIZE)
		return (0);
	if (__fop_meta_fileid(env, path, id, NULL) != 0)
		return (0);
	return (memcmp(id, fid->data, DB_FILE_ID_SIZE) == 0);
}

/* A logged string: zero-terminated exactly at its end, not empty. */
static int
__fop_rec_string_ok(const DBT *dbt)
{
	const char *s;

	if (dbt->size < 2 || dbt->data == NULL)
		return (0);
	s = (const char *)dbt->data;
	return (s[dbt->size - 1] == '\0' && strlen(s) == dbt->size - 1);
}

/*
 * __fop_rec_name_check --
 *	Check a logged name and directory.  The name must be relative and
 *	have no ".." part; the directory, when logged, must be one of the
 *	environment's data directories, which *dirp then designates (NULL
 *	when none was logged).
 */
int
__fop_rec_name_check(ENV *env, const DBT *name, const DBT *dirname,
    const char **dirp)
{
	DB_ENV *dbenv;
	const char *p, *s;
	int i;

	dbenv = env->dbenv;
	if (dirp != NULL)
		*dirp = NULL;
	if (!__fop_rec_string_ok(name))
		goto bad;
	s = (const char *)name->data;
	if (__os_abspath(s))
		goto bad;
	for (p = s; *p != '\0';) {
		if (p[0] == '.' && p[1] == '.' &&
		    (p[2] == '\0' || p[2] == PATH_SEPARATOR))
			goto bad;
		while (*p != '\0' && *p != PATH_SEPARATOR)
			++p;
		while (*p == PATH_SEPARATOR)
			++p;
	}
	if (dirname == NULL || dirname->size == 0)
		return (0);
	if (!__fop_rec_string_ok(dirname))
		goto bad;
	for (i = 0; dbenv != NULL && i < dbenv->data_dir_count; ++i)
		if (strcmp(dbenv->data_dirs[i],
		    (const char *)dirname->data) == 0) {
			if (dirp != NULL)
				*dirp = dbenv->data_dirs[i];
			return (0);
		}

bad:	__db_errx(env,
	    "file operation record names a file outside the environment: %.*s",
	    (int)(name->size > 256 ? 256 : name->size),
	    name->data == NULL ? "" : (const char *)name->data);
	return (EINVAL);
}

/*
 * Resolve a checked name.  Recovery touches data files only: a data
 * file of a current record is searched in every data directory.
 */
static int
__fop_rec_path(ENV *env, const DBT *name, const DBT *dirname,
    uint32_t appname, int current, char **pathp)
{
	FILE_KIND kind;
	const char *dir;
	int ret;

	*pathp = NULL;
	if ((ret = __fop_rec_name_check(env, name, dirname, &dir)) != 0)
		return (ret);
	if (appname != FILE_KIND_DATA && appname != FILE_KIND_RECOVER) {
		__db_errx(env, "file operation record of file kind %lu",
		    (unsigned long)appname);
		return (EINVAL);
	}
	kind = current && appname == FILE_KIND_DATA ?
	    FILE_KIND_RECOVER : (FILE_KIND)appname;
	return (__env_path_resolve(env, kind, (const char *)name->data,
	    &dir, pathp));
}

/* A logged file id: 20 bytes, or (where allowed) none. */
static int
__fop_rec_fid_ok(ENV *env, const DBT *fid, int empty_ok)
{
	if (fid->size == DB_FILE_ID_SIZE || (empty_ok && fid->size == 0))
		return (0);
	__db_errx(env, "file operation record with a file id of %lu bytes",
	    (unsigned long)fid->size);
	return (EINVAL);
}

/*
 * Rename or remove through the buffer pool by file id; without an id
 * (a remove logged without one) the path itself is removed.
 */
static int
__fop_rec_nameop(ENV *env, const DBT *fid, const char *newname,
    const char *oldpath, const char *newpath)
{
	int ret;

	if (fid->size == DB_FILE_ID_SIZE)
		return (__memp_rename_or_remove(env, (const uint8_t *)fid->data,
		    newname, oldpath, newpath, 0));
	if (newname == NULL)
		return ((ret = __os_unlink(env, oldpath, 0)) == ENOENT ? 0 : ret);
	return (__os_rename(env, oldpath, newpath, 1));
}

/* The shared body of the create recoveries. */
static int
__fop_create_recover_int(ENV *env, const DBT *name, const DBT *dirname,
    uint32_t appname, uint32_t mode, int current, db_recops op)
{
	DB_FH *fhp;
	uint8_t id[DB_FILE_ID_SIZE];
	char *path;
	int ret, t_ret;

	fhp = NULL;
	path = NULL;
	if (!IS_UNDO(op) && !IS_REDO(op))
		return (0);
	if ((ret = __fop_rec_path(env, name, dirname, appname, current,
	    &path)) != 0)
		goto err;
	if (IS_UNDO(op)) {
		if (__fop_meta_fileid(env, path, id, NULL) == 0)
			ret = __memp_rename_or_remove(env, id, NULL, path,
			    NULL, 0);
		else
			(void)__os_unlink(env, path, 0);
	} else {
		if ((ret = __os_open(env, path, 0, DB_OS_CREATE,
		    (int)mode, &fhp)) != 0)
			goto err;
		ret = __os_closehandle(env, fhp);
	}
err:	if (path != NULL)
		__os_free(env, path);
	(void)t_ret;
	return (ret);
}

DB_REC_FN(__fop_recover_create)
{
	(void)info;
	DB_REC_ARGS_BEGIN(FOP_CREATE_ARGS, __fop_create_read);
	DB_ERR(__fop_create_recover_int(env, &argp->name, &argp->dirname,
	    argp->appname, argp->mode, 1, op));
	DB_REC_ARGS_END();
}

DB_REC_FN(__fop_recover_create_old)
{
	(void)info;
	DB_REC_ARGS_BEGIN(FOP_CREATE_42_ARGS, __fop_create_42_read);
	DB_ERR(__fop_create_recover_int(env, &argp->name, NULL,
	    argp->appname, argp->mode, 0, op));
	DB_REC_ARGS_END();
}

/*
 * __fop_recover_remove --
 *	Redo removes the file again; undo has nothing to do, because a
 *	transactional removal only happens at commit.
 */
int
__fop_recover_remove(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	FOP_REMOVE_ARGS *argp;
	char *path;
	int ret;

	(void)info;
	path = NULL;
	if ((ret = __fop_remove_read(env, rec->data, rec->size, &argp)) != 0)
		return (ret);
	if ((ret = __fop_rec_fid_ok(env, &argp->fid, 1)) != 0)
		goto err;
	if (IS_REDO(op)) {
		if ((ret = __fop_rec_path(env, &argp->name, NULL,
		    argp->appname, 0, &path)) != 0)
			goto err;
		(void)__fop_rec_nameop(env, &argp->fid, NULL, path, NULL);
	}
	*lsnp = argp->hdr.prev_lsn;
err:	if (path != NULL)
		__os_free(env, path);
	__os_free(env, argp);
	return (ret);
}

/* The shared body of the write recoveries. */
static int
__fop_write_recover_int(ENV *env, const DBT *name, const DBT *dirname,
    uint32_t appname, uint32_t pgsize, uint32_t pageno, uint32_t offset,
    const DBT *page, uint32_t flag, int current, db_recops op)
{
	const char *dir;
	int ret;

	if (flag == 0) {
		/* Only files being built are written through the log. */
		__db_errx(env, "file write record of a file not being built");
		return (EINVAL);
	}
	if (!IS_REDO(op))
		return (0);
	if ((ret = __fop_rec_name_check(env, name, dirname, &dir)) != 0)
		return (ret);
	if (appname != FILE_KIND_DATA && appname != FILE_KIND_RECOVER) {
		__db_errx(env, "file operation record of file kind %lu",
		    (unsigned long)appname);
		return (EINVAL);
	}
	return (__fop_write_logged(env, NULL, (const char *)name->data, dir,
	    current && appname == FILE_KIND_DATA ? FILE_KIND_RECOVER :
	    (FILE_KIND)appname, NULL, pgsize, pageno, offset, page->data,
	    page->size, flag, 0));
}

DB_REC_FN(__fop_recover_write)
{
	(void)info;
	DB_REC_ARGS_BEGIN(FOP_WRITE_ARGS, __fop_write_read);
	DB_ERR(__fop_write_recover_int(env, &argp->name, &argp->dirname,
	    argp->appname, argp->pgsize, argp->pageno, argp->offset,
	    &argp->page, argp->flag, 1, op));
	DB_REC_ARGS_END();
}

DB_REC_FN(__fop_recover_write_old)
{
	(void)info;
	DB_REC_ARGS_BEGIN(FOP_WRITE_42_ARGS, __fop_write_42_read);
	DB_ERR(__fop_write_recover_int(env, &argp->name, NULL,
	    argp->appname, argp->pgsize, argp->pageno, argp->offset,
	    &argp->page, argp->flag, 0, op));
	DB_REC_ARGS_END();
}

/* Whether len bytes at p are all zero. */
static int
__fop_rec_all_zero(const uint8_t *p, size_t len)
{
	size_t i;

	for (i = 0; i < len; ++i)
		if (p[i] != 0)
			return (0);
	return (1);
}

/* The LSN at the head of page image p, in the host's order. */
static DB_LSN
__fop_rec_page_lsn(const uint8_t *p, int swapped)
{
	DB_LSN lsn;

	memcpy(&lsn, p, sizeof(lsn));
	if (swapped) {
		lsn.file = DB_META_SWAP32(lsn.file);
		lsn.offset = DB_META_SWAP32(lsn.offset);
	}
	return (lsn);
}

/*
 * __fop_rec_restore_images --
 *	The redo of a create's rename found the file already under its
 *	final name (path), and the redo of the create and its writes has
 *	rebuilt the create's logged first pages (the metadata page, a
 *	root, buckets) in the copy at copypath.  A page of the file that
 *	did not reach the disk as the create wrote it, because it was not
 *	synced before a crash, is missing, all zeros, or (without
 *	encryption, which hides the LSN) carries an LSN older than the
 *	image's; such a page is given the logged image, so that the redo
 *	of the work logged in the file starts from what the create wrote.
 *	A page as new as its image or newer is the file's own and is kept.
 *	The file is synced when a page was put back.  A copy whose metadata
 *	page gives no sound page size is left alone.
 */
static int
__fop_rec_restore_images(ENV *env, const char *copypath, const char *path)
{
	DB_FH *cfhp, *fhp;
	DB_LSN ilsn, plsn;
	uint32_t magic, mbytes, bytes, iosize, npages, pgno, pgsize;
	uint8_t *image, *page;
	size_t nr, nw;
	int changed, ret, swapped;

	cfhp = fhp = NULL;
	image = page = NULL;
	changed = 0;
	if ((ret = __os_open(env, copypath, 0, DB_OS_RDONLY, 0, &cfhp)) != 0)
		goto err;
	if ((ret = __os_ioinfo(env, copypath, cfhp, &mbytes, &bytes,
	    &iosize)) != 0)
		goto err;
	if ((ret = __os_malloc(env, FOP_META_SIZE, &image)) != 0)
		goto err;
	if ((ret = __os_io(env, DB_IO_READ, cfhp, 0, 0, 0, FOP_META_SIZE,
	    image, &nr)) != 0 || nr != FOP_META_SIZE)
		goto err;
	memcpy(&magic, image + FOP_META_MAGIC_OFF, sizeof(magic));
	swapped = !__db_meta_known_magic(magic);
	memcpy(&pgsize, image + offsetof(DB_META_HDR, pagesize),
	    sizeof(pgsize));
	if (swapped)
		pgsize = DB_META_SWAP32(pgsize);
	if (pgsize < 512 || pgsize > 65536 ||
	    (pgsize & (pgsize - 1)) != 0)
		goto err;
	npages = (uint32_t)(((uint64_t)mbytes * 1048576 + bytes) / pgsize);
	__os_free(env, image);
	image = NULL;
	if ((ret = __os_malloc(env, pgsize, &image)) != 0 ||
	    (ret = __os_malloc(env, pgsize, &page)) != 0)
		goto err;
	if ((ret = __os_open(env, path, 0, 0, 0, &fhp)) != 0)
		goto err;
	for (pgno = 0; pgno < npages; ++pgno) {
		if ((ret = __os_io(env, DB_IO_READ, cfhp, pgno, pgsize, 0,
		    pgsize, image, &nr)) != 0)
			goto err;
		/* A page the create did not write is a hole in the copy. */
		if (nr != pgsize || __fop_rec_all_zero(image, pgsize))
			continue;
		if ((ret = __os_io(env, DB_IO_READ, fhp, pgno, pgsize, 0,
		    pgsize, page, &nr)) != 0)
			goto err;
		if (nr == pgsize && !__fop_rec_all_zero(page, pgsize)) {
			if (env->crypto_handle != NULL)
				continue;
			ilsn = __fop_rec_page_lsn(image, swapped);
			plsn = __fop_rec_page_lsn(page, swapped);
			if (log_compare(&plsn, &ilsn) >= 0)
				continue;
		}
		if ((ret = __os_io(env, DB_IO_WRITE, fhp, pgno, pgsize, 0,
		    pgsize, image, &nw)) != 0)
			goto err;
		changed = 1;
	}
	if (changed)
		ret = __os_fsync(env, fhp);

err:	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	if (cfhp != NULL)
		DB_TRET(__os_closehandle(env, cfhp));
	if (image != NULL)
		__os_free(env, image);
	if (page != NULL)
		__os_free(env, page);
	return (ret);
}

/*
 * The shared body of the rename recoveries.  Abort and apply trust the
 * log (this process or the master made the change); the rolls of
 * recovery first check that the source is the file the record renamed,
 * and a redo whose target name already holds a file (another one, or
 * this one renamed before) removes the source instead.  Errors of the renames and removals are not returned:
 * the file system may be ahead of the log.
 */
static int
__fop_rename_recover_int(ENV *env, const DBT *oldname, const DBT *newname,
    const DBT *dirname, const DBT *fileid, uint32_t appname, int current,
    int undoable, db_recops op)
{
	uint8_t id[DB_FILE_ID_SIZE];
	char *newpath, *oldpath;
	int ret;

	newpath = oldpath = NULL;
	if (!IS_UNDO(op) && !IS_REDO(op))
		return (0);
	if ((ret = __fop_rec_fid_ok(env, fileid, 0)) != 0)
		goto err;
	if ((ret = __fop_rec_path(env, newname, dirname, appname, current,
	    &newpath)) != 0 ||
	    (ret = __fop_rec_path(env, oldname, dirname, appname, current,
	    &oldpath)) != 0)
		goto err;

	if (op != DB_TXN_ABORT && op != DB_TXN_APPLY) {
		if (!__fop_is_same_file(env,
		    op == DB_TXN_BACKWARD ? newpath : oldpath, fileid))
			goto err;
		/*
		 * The target holding this very file means the rename was
		 * done before: the source is the copy that the redo of its
		 * create and writes rebuilt (the metadata, an empty first
		 * leaf).  Renamed, that copy would take the place of the
		 * live file, whose pages the cache may hold under the same
		 * id; the copy alone goes, by its path.
		 */
		if (IS_REDO(op) &&
		    __fop_meta_fileid(env, newpath, id, NULL) == 0) {
			if (memcmp(id, fileid->data, DB_FILE_ID_SIZE) != 0)
				(void)__fop_rec_nameop(env, fileid, NULL,
				    oldpath, NULL);
			else {
				/*
				 * The live file's first pages may not have
				 * reached the disk: the copy gives them back.
				 */
				ret = __fop_rec_restore_images(env, oldpath,
				    newpath);
				(void)__os_unlink(env, oldpath, 0);
			}
			goto err;
		}
	}
	if (IS_UNDO(op)) {
		if (undoable)
			(void)__fop_rec_nameop(env, fileid,
			    (const char *)oldname->data, newpath, oldpath);
	} else
		(void)__fop_rec_nameop(env, fileid,
		    (const char *)newname->data, oldpath, newpath);

err:	if (newpath != NULL)
		__os_free(env, newpath);
	if (oldpath != NULL)
		__os_free(env, oldpath);
	return (ret);
}

static int
__fop_recover_rename_common(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info, int undoable)
{
	(void)info;
	DB_REC_ARGS_BEGIN(FOP_RENAME_ARGS, __fop_rename_read);
	DB_ERR(__fop_rename_recover_int(env, &argp->oldname,
	    &argp->newname, &argp->dirname, &argp->fileid, argp->appname, 1,
	    undoable, op));
	DB_REC_ARGS_END();
}

static int
__fop_recover_rename_old_common(ENV *env, DBT *rec, DB_LSN *lsnp,
    db_recops op, void *info, int undoable)
{
	(void)info;
	DB_REC_ARGS_BEGIN(FOP_RENAME_42_ARGS, __fop_rename_42_read);
	DB_ERR(__fop_rename_recover_int(env, &argp->oldname,
	    &argp->newname, NULL, &argp->fileid, argp->appname, 0,
	    undoable, op));
	DB_REC_ARGS_END();
}

DB_REC_VIA(__fop_recover_rename, __fop_recover_rename_common,
    1)

DB_REC_VIA(__fop_recover_rename_noundo, __fop_recover_rename_common,
    0)

DB_REC_VIA(__fop_recover_rename_old, __fop_recover_rename_old_common,
    1)

DB_REC_VIA(__fop_recover_rename_noundo_old,
    __fop_recover_rename_old_common, 0)

/*
 * __fop_recover_file_remove --
 *	The file a transactional rename left at the old name (the dummy, or
 *	the renamed file if the child's renames were undone) is removed when
 *	the parent commits.  The backward roll decides from the file found
 *	whether the child's work counts: gone or empty, as expected; still
 *	carrying one of the two ids, committed; anything else is some later
 *	file, ignored.  The forward roll and apply then remove a file that
 *	still carries one of the ids.
 */
int
__fop_recover_file_remove(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	FOP_FILE_REMOVE_ARGS *argp;
	const DBT *match;
	uint8_t id[DB_FILE_ID_SIZE];
	uint32_t prev_status, status;
	size_t nr;
	char *path;
	int ret, t_ret;

	path = NULL;
	match = NULL;
	if ((ret = __fop_file_remove_read(env,
	    rec->data, rec->size, &argp)) != 0)
		return (ret);
	if ((ret = __fop_rec_fid_ok(env, &argp->real_fid, 0)) != 0 ||
	    (ret = __fop_rec_fid_ok(env, &argp->tmp_fid, 0)) != 0)
		goto err;
	if (op != DB_TXN_APPLY && op != DB_TXN_BACKWARD &&
	    op != DB_TXN_FORWARD)
		goto done;
	if ((ret = __fop_rec_path(env, &argp->name, NULL, argp->appname, 0,
	    &path)) != 0)
		goto err;

	t_ret = __fop_meta_fileid(env, path, id, &nr);
	if (t_ret == ENOENT || (t_ret != 0 && nr == 0))
		status = TXN_EXPECTED;
	else if (nr != 0 && nr < FOP_META_SIZE) {
		__db_errx(env, "%s: unexpected file type or format", path);
		ret = EINVAL;
		goto err;
	} else if (t_ret == 0 &&
	    memcmp(id, argp->real_fid.data, DB_FILE_ID_SIZE) == 0) {
		status = TXN_COMMIT;
		match = &argp->real_fid;
	} else if (t_ret == 0 &&
	    memcmp(id, argp->tmp_fid.data, DB_FILE_ID_SIZE) == 0) {
		status = TXN_COMMIT;
		match = &argp->tmp_fid;
	} else
		status = TXN_IGNORE;

	if (op == DB_TXN_BACKWARD) {
		if (info == NULL) {
			ret = EINVAL;
			goto err;
		}
		if ((ret = __db_rectxn_update(env, (DB_RECTXN_TABLE *)info,
		    argp->child, status, NULL, &prev_status, 1)) != 0)
			goto err;
	} else if (status == TXN_COMMIT)
		(void)__fop_rec_nameop(env, match, NULL, path, NULL);

done:	*lsnp = argp->hdr.prev_lsn;
err:	if (path != NULL)
		__os_free(env, path);
	__os_free(env, argp);
	return (ret);
}
