/*
 * rep/rep_init.cpp --
 *	Internal initialisation, client side: REP_UPDATE, the removal of the
 *	client's own databases and logs, the crash-safety file
 *	"__db.rep.init" and its clean-up, and the tear-down of an abandoned
 *	initialisation.
 *
 *	States (REP flags, region_mtx): RECOVER_UPDATE (waiting for the
 *	master's list) -> RECOVER_PAGE (lockouts taken, local databases and
 *	logs removed, "__db.rep.init" written, files fetched by rep_page.cpp)
 *	-> RECOVER_LOG (the log from first_lsn to last_lsn) -> the end in
 *	__rep_verify_match.  Abandoning tears down with force; a crash is
 *	undone by __rep_init_cleanup_files at the next open with recovery.
 *
 *	The master's list is outside input.  Before anything local is
 *	removed every entry must decode within the record, carry a 20-byte
 *	file id, a page size the engine writes, a known access method and a
 *	name that __rep_init_name_check accepts; one bad entry refuses the
 *	whole REP_UPDATE and the client asks again.
 */
#include "kdb_int.h"
#include "env/env_int.h"
#include "rep/rep_int.h"
#include "log/log_int.h"
#include "mp/mp_int.h"

/* Verbose output under DB_VERB_REP_SYNC. */
#define	__rep_sync_msg(env, ...)						\
	__rep_verbose_cat(env, DB_VERB_REP_SYNC, __VA_ARGS__)

/* A page size the engine can have written: a power of two, 512 to 64K. */
int
__rep_pgsize_valid(uint32_t pgsize)
{
	return (pgsize >= 512 && pgsize <= 65536 &&
	    (pgsize & (pgsize - 1)) == 0);
}

/*
 * __rep_fileinfo_check --
 *	One entry of a master's file list is usable: a 20-byte file id, a
 *	valid page size, a known access method and a name that names a
 *	database inside the data directories (an in-memory database's name
 *	need only be a NUL-terminated string).
 */
int
__rep_fileinfo_check(ENV *env, const __rep_fileinfo_args *rfp)
{
	if (rfp->uid.size != DB_FILE_ID_SIZE ||
	    !__rep_pgsize_valid(rfp->pgsize))
		goto bad;
	switch (rfp->type) {
	case DB_BTREE:
	case DB_HASH:
	case DB_RECNO:
	case DB_QUEUE:
		break;
	default:
		goto bad;
	}
	if (rfp->db_flags & DB_AM_INMEM) {
		if (rfp->info.size == 0 || ((const char *)rfp->info.data)
		    [rfp->info.size - 1] != '\0' ||
		    strlen((const char *)rfp->info.data) == 0)
			goto bad;
		return (0);
	}
	return (__rep_init_name_check(env, (const char *)rfp->info.data,
	    rfp->info.size));

bad:	__db_errx(env, "replication: refusing file %lu of the master's list",
	    (unsigned long)rfp->filenum);
	return (EINVAL);
}

/*
 * Check every entry of a list (the bytes after its head) before any of
 * it is acted on; *inmemp tells whether one is an in-memory database.
 */
static int
__rep_file_list_check(ENV *env, uint32_t version, const uint8_t *p,
    size_t len, uint32_t num_files, int *inmemp)
{
	__rep_fileinfo_args *rfp;
	const uint8_t *end;
	uint32_t i;
	int ret;

	*inmemp = 0;
	end = p + len;
	/* Each entry takes at least its fixed part. */
	if (num_files > len / __REP_FILEINFO_SIZE) {
		__db_errx(env, "replication: file list of %lu entries in %lu "
		    "bytes", (unsigned long)num_files, (unsigned long)len);
		return (EINVAL);
	}
	for (i = 0; i < num_files; ++i) {
		DB_RET(__rep_fileinfo_decode(env, version, &rfp, p,
		    (size_t)(end - p), &p));
		ret = __rep_fileinfo_check(env, rfp);
		if (rfp->db_flags & DB_AM_INMEM)
			*inmemp = 1;
		__os_free(env, rfp);
		if (ret != 0)
			return (ret);
	}
	return (0);
}

/*
 * Update_setup --
 *	Handle REP_UPDATE: take the lockouts, remove the local databases and
 *	logs (or, in the abbreviated form, roll back and drop the in-memory
 *	databases) and ask for the first file.
 */
int
Update_setup(ENV *env, int eid, __rep_control_args *rp, DBT *rec,
    int64_t savetime)
{
	DB_LOG *dblp;
	DB_LSN verify_lsn;
	DB_THREAD_INFO *ip;
	LOG *lp;
	REP *rep;
	__rep_update_args *up;
	const uint8_t *next;
	uint32_t count;
	int inmem, ret, t_ret;

	rep = REP_REGION(env);
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	up = NULL;
	ip = NULL;

	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	verify_lsn = rep->verify_lsn;
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));

	DB_RET(__rep_region_lock(env, rep));
	if (!F_ISSET(rep, REP_F_RECOVER_UPDATE) ||
	    F_ISSET(rep, REP_F_EPHASE1 | REP_F_EPHASE2) ||
	    (rep->master_id != DB_EID_INVALID && eid != rep->master_id)) {
		(void)__rep_region_unlock(env, rep);
		return (0);
	}
	F_CLR(rep, REP_F_RECOVER_UPDATE);
	ret = __rep_update_decode(env, rp->rep_version, &up,
	    (const uint8_t *)rec->data, rec->size, &next);
	if (ret == 0 && next != FIRST_FILE_PTR(rec->data))
		ret = EINVAL;
	if (ret == 0)
		ret = __rep_file_list_check(env, rp->rep_version, next,
		    rec->size - __REP_UPDATE_SIZE, up->num_files, &inmem);
	if (ret != 0) {
		F_SET(rep, REP_F_RECOVER_UPDATE);
		(void)__rep_region_unlock(env, rep);
		if (up != NULL)
			__os_free(env, up);
		return (ret);
	}

	if (F_ISSET(rep, REP_F_ABBREVIATED) && !inmem) {
		F_SET(rep, REP_F_RECOVER_VERIFY | REP_F_NIMDBS_LOADED);
		F_CLR(rep, REP_F_ABBREVIATED);
		(void)__rep_region_unlock(env, rep);
		__os_free(env, up);
		return (__rep_verify_match(env, &verify_lsn, savetime));
	}

	F_SET(rep, REP_F_RECOVER_PAGE);
	if ((ret = __rep_lock_out_messages(env, rep, 1)) != 0 ||
	    (ret = __rep_lock_out_api(env, rep)) != 0) {
		/* The failed wait released region_mtx. */
		if (__rep_region_lock(env, rep) == 0)
			goto errlocked;
		goto errunlocked;
	}
	__rep_set_timestamp(env);
	(void)__rep_region_unlock(env, rep);

	if ((ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) != 0)
		goto errunlocked;
	__os_gettime(env, &rep->rcvd_ts, 1);
	rep->wait_ts = rep->request_min;
	ZERO_LSN(lp->ready_lsn);
	ZERO_LSN(rep->verify_lsn);
	ZERO_LSN(rep->prev_ckp);
	ZERO_LSN(rep->waiting_lsn);
	ZERO_LSN(rep->max_wait_lsn);
	ZERO_LSN(lp->max_perm_lsn);
	ret = 0;
	if (env->rep_handle->bookkeeping_db == NULL)
		ret = __rep_bookkeeping_open(env, 0, 0);
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	/* Records queued from the old master are of no use now. */
	if (ret == 0 && env->rep_handle->bookkeeping_db != NULL)
		ret = __db_truncate_records(env->rep_handle->bookkeeping_db,
		    ip, NULL, &count);
	rep->stat.queued_now = 0;

	if ((t_ret = __rep_region_lock(env, rep)) != 0) {
		DB_TRET(t_ret);
		goto errunlocked;
	}
	if (ret != 0)
		goto errlocked;
	rep->first_lsn = F_ISSET(rep, REP_F_ABBREVIATED) ? verify_lsn :
	    up->first_lsn;
	rep->first_vers = up->first_vers;
	rep->last_lsn = rp->lsn;
	rep->nfiles = up->num_files;
	__rep_sync_msg(env, "Update setup for %d files.", (int)rep->nfiles);
	__rep_sync_msg(env, "Update setup:  First LSN [%lu][%lu].",
	    (unsigned long)rep->first_lsn.file,
	    (unsigned long)rep->first_lsn.offset);
	__rep_sync_msg(env, "Update setup:  Last LSN [%lu][%lu]",
	    (unsigned long)rep->last_lsn.file,
	    (unsigned long)rep->last_lsn.offset);
	if (rep->nfiles > 0) {
		rep->infoversion = rp->rep_version;
		rep->originfolen = rep->infolen =
		    rec->size - __REP_UPDATE_SIZE;
		if ((ret = __os_malloc(env, rep->originfolen,
		    &rep->originfo)) != 0)
			goto errlocked;
		memcpy(rep->originfo, FIRST_FILE_PTR(rec->data),
		    rep->originfolen);
		rep->nextinfo = rep->originfo;
	}

	/* Removal runs with the region mutex released. */
	(void)__rep_region_unlock(env, rep);
	if (F_ISSET(rep, REP_F_ABBREVIATED)) {
		ret = __rep_abbrev_rollback(env, &rep->first_lsn);
		if (ret == 0)
			ret = __rep_remove_nimdbs(env);
	} else
		ret = __rep_init_remove_local(env, rp->rep_version, rec);
	if ((t_ret = __rep_region_lock(env, rep)) != 0) {
		DB_TRET(t_ret);
		goto errunlocked;
	}
	if (ret != 0)
		goto errlocked;

	F_CLR(rep, REP_F_READY_MSG);
	rep->curfile = 0;
	ret = __rep_nextfile(env,
	    rep->master_id == DB_EID_INVALID ? eid : rep->master_id, rep);
	if (ret == 0)
		goto out;

errlocked:
	F_CLR(rep, REP_F_READY_MSG);
	if (rep->originfo != NULL) {
		__os_free(env, rep->originfo);
		rep->originfo = rep->nextinfo = NULL;
	}
	rep->originfolen = rep->infolen = 0;
	__rep_sync_msg(env, "Update_setup: Error: Clear PAGE, set UPDATE "
	    "again. %s", db_strerror(ret));
	F_CLR(rep, REP_F_RECOVER_PAGE | REP_F_READY_OP | REP_F_READY_API);
	F_SET(rep, REP_F_RECOVER_UPDATE);
out:	(void)__rep_region_unlock(env, rep);
	__os_free(env, up);
	return (ret);

	/*
	 * region_mtx could not be taken back (the environment panicked):
	 * nothing is unlocked, and the region's state, the file list among
	 * it, is left to the teardown of the initialisation.
	 */
errunlocked:
	__os_free(env, up);
	return (ret);
}

/*
 * Close the database files that applying log records opened, so that
 * their files can be removed.  Only those: this process's part of the
 * initialisation in progress stays.
 */
static int
__rep_close_apply_files(ENV *env)
{
	int ret;

	if (env->lg_handle == NULL)
		return (0);
	if ((ret = __dbreg_close_all_files(env, 0)) == 0)
		F_CLR(env->rep_handle, DBREP_OPENFILES);
	return (ret);
}

/* A fresh list of this site's databases, with its head written. */
static int
__rep_own_file_list(ENV *env, REP_FILE_LIST *listp)
{
	__rep_update_args u;
	size_t len;
	int ret;

	DB_RET(__rep_file_list_init(env, listp));
	DB_ERR(__rep_build_file_list(env, DB_REPVERSION, listp));
	memset(&u, 0, sizeof(u));
	u.num_files = listp->count;
	DB_ERR(__rep_update_encode(env, DB_REPVERSION, &u, listp->buf,
	    __REP_UPDATE_SIZE, &len));
	return (0);
err:	__rep_file_list_free(env, listp);
	return (ret);
}

/* Remove every database a list's entries (after its head) name. */
static int
__rep_remove_listed(ENV *env, uint32_t version, const uint8_t *p,
    size_t len, uint32_t n, int ignore_enoent, int inmem_only)
{
	__rep_fileinfo_args *rfp;
	const uint8_t *end;
	int ret, t_ret;

	ret = 0;
	end = p + len;
	for (; n > 0; --n) {
		DB_RET(__rep_fileinfo_decode(env, version, &rfp, p,
		    (size_t)(end - p), &p));
		t_ret = 0;
		if (!inmem_only || (rfp->db_flags & DB_AM_INMEM))
			t_ret = __rep_remove_file(env, &rfp->uid,
			    (const char *)rfp->info.data, rfp->type,
			    rfp->db_flags);
		__os_free(env, rfp);
		if (t_ret == ENOENT && ignore_enoent)
			t_ret = 0;
		DB_TRET(t_ret);
	}
	return (ret);
}

/*
 * __rep_init_remove_local --
 *	The full form's removal: note the local list in "__db.rep.init",
 *	remove the logs and the local databases, then append the master's
 *	list, so that a crash at any point is undone by the next recovery.
 */
int
__rep_init_remove_local(ENV *env, uint32_t version, DBT *rec)
{
	DB_FH *fhp;
	REP *rep;
	REP_FILE_LIST list;
	int inmem_rep, ret;

	rep = REP_REGION(env);
	fhp = NULL;
	inmem_rep = FLD_ISSET(rep->config_flags, DB_REP_CONF_IN_MEMORY) != 0;
	DB_RET(__rep_own_file_list(env, &list));
	if (!inmem_rep)
		DB_ERR(__rep_init_file_write(env, list.buf,
		    (uint32_t)list.fill, &fhp));
	DB_ERR(__rep_remove_logs(env));
	DB_ERR(__rep_close_apply_files(env));
	F_CLR(rep, REP_F_NIMDBS_LOADED);
	DB_ERR(__rep_remove_listed(env, DB_REPVERSION,
	    list.buf + __REP_UPDATE_SIZE, list.fill - __REP_UPDATE_SIZE,
	    list.count, 1, 0));
	if (!inmem_rep)
		DB_ERR(__rep_init_file_append(env, fhp, version, rec));

err:	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	__rep_file_list_free(env, &list);
	return (ret);
}

/*
 * __rep_remove_nimdbs --
 *	Remove every named in-memory database of the buffer pool (the
 *	abbreviated form: the master's replace them).
 */
int
__rep_remove_nimdbs(ENV *env)
{
	REP_FILE_LIST list;
	int ret;

	DB_RET(__rep_file_list_init(env, &list));
	DB_ERR(__rep_build_inmem_list(env, DB_REPVERSION, &list));
	DB_ERR(__rep_close_apply_files(env));
	ret = __rep_remove_listed(env, DB_REPVERSION,
	    list.buf + __REP_UPDATE_SIZE, list.fill - __REP_UPDATE_SIZE,
	    list.count, 1, 1);
err:	__rep_file_list_free(env, &list);
	return (ret);
}

/* A log file's name: "log." and ten digits. */
static int
__rep_is_log_name(const char *name)
{
	size_t i;

	if (strncmp(name, "log.", 4) != 0 || strlen(name) != 14)
		return (0);
	for (i = 4; i < 14; ++i)
		if (name[i] < '0' || name[i] > '9')
			return (0);
	return (1);
}

/*
 * __rep_remove_logs --
 *	Write the cache and flush the log, then remove every log file (an
 *	in-memory log is emptied).  The files are found in the log directory
 *	rather than counted up to the current file number, which a master's
 *	REP_UPDATE can have set arbitrarily high.
 */
int
__rep_remove_logs(ENV *env)
{
	DB_LOG *dblp;
	DB_LSN zero;
	LOG *lp;
	char **names, *dpath, *path;
	int cnt, i, ret, t_ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	DB_RET(__memp_sync(env, MPSYNC_CACHE, NULL));
	DB_RET(__log_flush_to_lsn(env, NULL));
	if (lp->db_log_inmemory) {
		ZERO_LSN(zero);
		DB_RET(MUTEX_LOCK(env, lp->region_mutex));
		ret = __log_zero_from_lsn(env, &zero);
		DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
		return (ret);
	}
	DB_RET(__env_path_join(env, env->dbenv->log_dir, NULL, 0, 0, &dpath));
	ret = __os_dirlist(env, dpath[0] == '\0' ? "." : dpath, 0, &names,
	    &cnt);
	__os_free(env, dpath);
	if (ret != 0)
		return (ret);
	for (i = 0; i < cnt; ++i) {
		if (!__rep_is_log_name(names[i]))
			continue;
		if ((ret = __env_path_join(env, env->dbenv->log_dir, names[i],
		    0, 0, &path)) != 0)
			break;
		__log_timestamp_bump(lp);
		t_ret = __os_unlink(env, path, 0);
		__os_free(env, path);
		if (t_ret != 0 && t_ret != ENOENT) {
			ret = t_ret;
			break;
		}
	}
	__os_dirfree(env, names, cnt);
	return (ret);
}

/* Remove a queue's extent files "__dbq.NAME.N" from the data dirs. */
static void
__rep_remove_extents(ENV *env, const char *name)
{
	DB_ENV *dbenv;
	char **names, *dpath, *path, *prefix;
	size_t plen;
	int cnt, d, i;
	const char *dir;

	dbenv = env->dbenv;
	plen = strlen(name) + sizeof("__dbq..");
	if (__os_malloc(env, plen, &prefix) != 0)
		return;
	(void)snprintf(prefix, plen, "__dbq.%s.", name);
	plen = strlen(prefix);
	for (d = -1; d < dbenv->data_dir_count; ++d) {
		dir = d < 0 ? NULL : dbenv->data_dirs[d];
		if (__env_path_join(env, dir, NULL, 0, 0, &dpath) != 0)
			continue;
		if (__os_dirlist(env, dpath[0] == '\0' ? "." : dpath, 0,
		    &names, &cnt) == 0) {
			for (i = 0; i < cnt; ++i)
				if (strncmp(names[i], prefix, plen) == 0 &&
				    __env_path_join(env, dir, names[i], 0, 0,
				    &path) == 0) {
					(void)__os_unlink(env, path, 0);
					__os_free(env, path);
				}
			__os_dirfree(env, names, cnt);
		}
		__os_free(env, dpath);
	}
	__os_free(env, prefix);
}

/*
 * __rep_remove_file --
 *	Remove one database of a list: a queue's extents first, a named
 *	in-memory database from the cache, any other file by its name in the
 *	data directories, outside any transaction.
 */
int
__rep_remove_file(ENV *env, const DBT *uid, const char *name, uint32_t type,
    uint32_t db_flags)
{
	DB *dbp;
	int ret;

	if (!(db_flags & DB_AM_INMEM)) {
		DB_RET(__rep_init_name_check(env, name, strlen(name) + 1));
		if (type == DB_QUEUE) {
			__rep_sync_msg(env, "QAM: Unlink %s via __qam_remove",
			    name);
			__rep_remove_extents(env, name);
		}
		return (__fop_remove_logged(env, NULL,
		    uid != NULL && uid->size == DB_FILE_ID_SIZE ?
		    (const uint8_t *)uid->data : NULL, name, NULL,
		    FILE_KIND_DATA, 0));
	}
	/*
	 * A named in-memory database is found in the cache with the settings
	 * it was made with: open it, then remove it through the same handle.
	 */
	DB_RET(__db_handle_create(&dbp, env, 0));
	if ((ret = __db_open_ungated(dbp, NULL, NULL, name, DB_UNKNOWN,
	    env->open_flags & DB_THREAD, 0)) == 0) {
		dbp->flags |= DB_AM_RECOVER;
		ret = __db_remove_inmem(dbp, NULL, name);
	}
	DB_TRET(__db_close_ungated(dbp, DB_NOSYNC));
	return (ret);
}

/*
 * __rep_abbrev_rollback --
 *	Roll the log back to lsn and reset the client's log bookkeeping;
 *	called with a lockout held and the region mutex released.
 */
int
__rep_abbrev_rollback(ENV *env, DB_LSN *lsnp)
{
	DB_LOG *dblp;
	DB_LSN trunc;
	LOG *lp;
	REP *rep;
	uint32_t count;
	int ret;

	rep = REP_REGION(env);
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	DB_RET(__rep_sync_rollback(env, lsnp, &trunc));
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	lp->ready_lsn = trunc;
	ZERO_LSN(rep->waiting_lsn);
	ZERO_LSN(rep->max_wait_lsn);
	lp->max_perm_lsn = *lsnp;
	rep->wait_ts = rep->request_min;
	__os_gettime(env, &rep->rcvd_ts, 1);
	ZERO_LSN(rep->verify_lsn);
	ret = 0;
	if (env->rep_handle->bookkeeping_db == NULL)
		ret = __rep_bookkeeping_open(env, 0, 0);
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (ret == 0 && env->rep_handle->bookkeeping_db != NULL)
		ret = __db_truncate_records(env->rep_handle->bookkeeping_db,
		    NULL, NULL, &count);
	rep->stat.queued_now = 0;
	return (ret);
}

/*
 * __rep_log_setup --
 *	Start an empty log at file `file' with log version `version': the
 *	log phase of an initialisation writes the master's records there.
 */
int
__rep_log_setup(ENV *env, REP *rep, uint32_t file, uint32_t version,
    DB_LSN *lsnp)
{
	DB_LOG *dblp;
	DB_LSN lsn;
	DB_TXNREGION *region;
	int ret;

	dblp = env->lg_handle;
	DB_RET(MUTEX_LOCK(env, LOG_PRIMARY(dblp)->region_mutex));
	/*
	 * The old log is gone (or is being replaced): what its buffer still
	 * holds belongs to no file the new log will have.
	 */
	if (!LOG_PRIMARY(dblp)->db_log_inmemory)
		LOG_PRIMARY(dblp)->b_off = 0;
	ret = __log_start_new_file(dblp, &lsn, file, version);
	DB_TRET(MUTEX_UNLOCK(env, LOG_PRIMARY(dblp)->region_mutex));
	if (ret != 0)
		return (ret);
	rep->first_lsn = lsn;
	if (env->tx_handle != NULL) {
		region = (DB_TXNREGION *)env->tx_handle->reginfo.primary;
		DB_RET(__txn_region_lock(env));
		ZERO_LSN(region->last_ckp);
		DB_RET(__txn_region_unlock(env));
	}
	if (lsnp != NULL)
		*lsnp = lsn;
	return (0);
}

/* Remove the databases of the master's list that this init fetched. */
static int
__rep_clean_interrupted(ENV *env, REP *rep)
{
	DB_LOG *dblp;
	DB_LSN lsn;
	int ret, t_ret;

	dblp = env->lg_handle;
	if ((ret = __rep_remove_logs(env)) == 0 &&
	    (ret = __rep_log_setup(env, rep, 1, DB_LOGVERSION, &lsn)) == 0)
		LOG_PRIMARY(dblp)->ready_lsn = lsn;
	if (rep->originfo != NULL) {
		t_ret = __rep_remove_listed(env, rep->infoversion,
		    rep->originfo, rep->originfolen, rep->nfiles, 1, 0);
		DB_TRET(t_ret);
	}
	if (ret == 0)
		ret = __rep_remove_init_file(env);
	return (ret);
}

/*
 * __rep_init_teardown --
 *	Close the handles of the file being fetched; with force, also undo
 *	what an unfinished initialisation did.  Called with the region
 *	mutex held.
 */
int
__rep_init_teardown(ENV *env, REP *rep, int force)
{
	DB *qdbp;
	int ret, t_ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	ret = 0;
	if (rep->file_mpf != NULL) {
		ret = __memp_file_close((DB_MPOOLFILE *)rep->file_mpf, 0);
		rep->file_mpf = NULL;
	}
	if (rep->file_dbp != NULL) {
		t_ret = __db_close_ungated(rep->file_dbp, DB_NOSYNC);
		rep->file_dbp = NULL;
		DB_TRET(t_ret);
	}
	if (force && rep->queue_dbc != NULL) {
		qdbp = rep->queue_dbc->dbp;
		t_ret = __dbc_release(rep->queue_dbc);
		DB_TRET(t_ret);
		rep->queue_dbc = NULL;
		t_ret = __db_close_ungated(qdbp, DB_NOSYNC);
		DB_TRET(t_ret);
	}
	if (rep->curinfo != NULL) {
		__os_free(env, rep->curinfo);
		rep->curinfo = NULL;
	}
	if (!force || !F_ISSET(rep, REP_F_RECOVER_PAGE | REP_F_RECOVER_LOG))
		return (ret);

	__rep_sync_msg(env, "clean up interrupted internal init");
	if (F_ISSET(rep, REP_F_ABBREVIATED)) {
		if (rep->originfo != NULL)
			t_ret = __rep_remove_listed(env, rep->infoversion,
			    rep->originfo, rep->originfolen, rep->nfiles, 1,
			    1);
		else
			t_ret = 0;
	} else
		t_ret = __rep_clean_interrupted(env, rep);
	DB_TRET(t_ret);
	if (rep->originfo != NULL) {
		__os_free(env, rep->originfo);
		rep->originfo = rep->nextinfo = NULL;
	}
	rep->originfolen = rep->infolen = 0;
	return (ret);
}

/*
 * __rep_init_free --
 *	What this process holds for an initialisation in progress, released
 *	when its environment handle closes: the handles of the current file
 *	and the private copy of the master's list.  Files on disk stay for
 *	the next open with recovery to clean up.  The caller holds the
 *	region mutex: the fields are the region's.
 */
int
__rep_init_free(ENV *env, REP *rep)
{
	int ret;

	ret = __rep_init_teardown(env, rep, 0);
	if (rep->queue_dbc != NULL) {
		DB *qdbp = rep->queue_dbc->dbp;
		DB_TRET(__dbc_release(rep->queue_dbc));
		rep->queue_dbc = NULL;
		DB_TRET(__db_close_ungated(qdbp, DB_NOSYNC));
	}
	if (rep->originfo != NULL) {
		__os_free(env, rep->originfo);
		rep->originfo = rep->nextinfo = NULL;
	}
	rep->originfolen = rep->infolen = 0;
	return (ret);
}

/*
 * __rep_remove_init_file --
 *	Delete "__db.rep.init", unless in-memory replication or an
 *	abbreviated initialisation never wrote it.
 */
int
__rep_remove_init_file(ENV *env)
{
	REP *rep;
	char *path;
	int ret;

	rep = REP_REGION(env);
	if (rep != NULL && (FLD_ISSET(rep->config_flags,
	    DB_REP_CONF_IN_MEMORY) || F_ISSET(rep, REP_F_ABBREVIATED)))
		return (0);
	DB_RET(__env_path_resolve(env, FILE_KIND_NONE, REP_INITNAME, NULL,
	    &path));
	/* The removal is made durable, as the file's creation was. */
	if ((ret = __os_unlink(env, path, 0)) == 0)
		ret = __os_dir_sync(env, path);
	else if (ret == ENOENT)
		ret = 0;
	__os_free(env, path);
	return (ret);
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
