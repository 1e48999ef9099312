/*
 * dbreg/dbreg.cpp --
 *	The file registry: FNAME entries in the log region, log file ids
 *	taken from the free-id stack or from fid_max, the per-process table
 *	from id to open handle, the registration records written when an id
 *	is given, closed, checkpointed or revoked, and the failure check of
 *	entries whose process died.  See dbreg/dbreg.h for states and
 *	invariants.
 */
#include "kdb_int.h"
#include "dbreg/dbreg_int.h"

#define	FNAME_ADDR(dblp, off)	((FNAME *)R_ADDR(&(dblp)->reginfo, off))

/* fname_list: a doubly linked list of region offsets, newest first. */
static void
__dbreg_list_insert_head(DB_LOG *dblp, FNAME *fnp)
{
	LOG *lp;
	roff_t off;

	lp = LOG_PRIMARY(dblp);
	off = R_OFFSET(&dblp->reginfo, fnp);
	fnp->links.prev = 0;
	fnp->links.next = lp->fname_list.first;
	if (lp->fname_list.first != 0)
		FNAME_ADDR(dblp, lp->fname_list.first)->links.prev = off;
	else
		lp->fname_list.last = off;
	lp->fname_list.first = off;
}

static void
__dbreg_list_remove(DB_LOG *dblp, FNAME *fnp)
{
	LOG *lp;

	lp = LOG_PRIMARY(dblp);
	if (fnp->links.prev != 0)
		FNAME_ADDR(dblp, fnp->links.prev)->links.next = fnp->links.next;
	else
		lp->fname_list.first = fnp->links.next;
	if (fnp->links.next != 0)
		FNAME_ADDR(dblp, fnp->links.next)->links.prev = fnp->links.prev;
	else
		lp->fname_list.last = fnp->links.prev;
	fnp->links.next = fnp->links.prev = 0;
}

#define	FNAME_FOREACH(dblp, fnp)					\
	for ((fnp) = LOG_PRIMARY(dblp)->fname_list.first == 0 ? NULL :	\
	    FNAME_ADDR(dblp, LOG_PRIMARY(dblp)->fname_list.first);	\
	    (fnp) != NULL; (fnp) = (fnp)->links.next == 0 ? NULL :	\
	    FNAME_ADDR(dblp, (fnp)->links.next))

const char *
__dbreg_fname_name(ENV *env, const FNAME *fnp)
{
	DB_LOG *dblp = env->lg_handle;

	return (fnp->file_name_off == 0 ? NULL :
	    (const char *)R_ADDR(&dblp->reginfo, fnp->file_name_off));
}

/* A copy of a string in the log region. */
static int
__dbreg_region_strdup(DB_LOG *dblp, const char *s, roff_t *offp)
{
	void *p;
	size_t len;
	int ret;

	DB_DEBUG_ASSERT(dblp->env, LOG_REGION_HELD(dblp));
	*offp = 0;
	if (s == NULL)
		return (0);
	len = strlen(s) + 1;
	if ((ret = __env_region_alloc(&dblp->reginfo, len, &p)) != 0)
		return (ret);
	memcpy(p, s, len);
	*offp = R_OFFSET(&dblp->reginfo, p);
	return (0);
}

/*
 * __dbreg_fname_create --
 *	A new entry for a file about to be opened: no id yet, not listed.
 *	am_flags carries the handle's DB_FNAME_IN_MEMORY, BY_RECOVERY and
 *	the not-durable choice (DB_FNAME_DURABLE clear means not durable).
 */
int
__dbreg_fname_create(ENV *env, const char *file_name, const char *db_name,
    DBTYPE type, uint32_t meta_pgno, const uint8_t *file_id,
    uint32_t create_txn, uint32_t am_flags, FNAME **fnpp)
{
	DB_LOG *dblp;
	FNAME *fnp;
	LOG *lp;
	db_pid_t pid;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	fnp = NULL;
	*fnpp = NULL;

	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	if ((ret = __env_region_alloc(&dblp->reginfo, sizeof(FNAME),
	    &fnp)) == 0) {
		memset(fnp, 0, sizeof(*fnp));
		if ((ret = __dbreg_region_strdup(dblp, file_name,
		    &fnp->file_name_off)) == 0)
			ret = __dbreg_region_strdup(dblp, db_name,
			    &fnp->db_name_off);
		if (ret != 0) {
			if (fnp->file_name_off != 0)
				__env_region_free(&dblp->reginfo, R_ADDR(
				    &dblp->reginfo, fnp->file_name_off));
			__env_region_free(&dblp->reginfo, fnp);
			fnp = NULL;
		}
	}
	DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	if (ret != 0) {
		if (ret == ENOMEM)
			__db_errx(env,
		    "Logging region out of memory; you may need to increase its size");
		return (ret);
	}

	fnp->id = fnp->saved_id = DB_LOGFILEID_INVALID;
	fnp->s_type = (uint32_t)type;
	if (file_id != NULL)
		memcpy(fnp->file_id, file_id, DB_FILE_ID_SIZE);
	fnp->meta_pgno = meta_pgno;
	fnp->create_txn = create_txn;
	env->dbenv->thread_id(env->dbenv, &pid, NULL);
	fnp->pid = pid;
	fnp->flags = am_flags &
	    (DB_FNAME_IN_MEMORY | DB_FNAME_BY_RECOVERY | DB_FNAME_DURABLE);
	fnp->txn_ref = 1;
	*fnpp = fnp;
	return (0);
}

/*
 * __dbreg_fname_free --
 *	Return an entry without an id to the region.  An entry whose close
 *	record could not be written stays (it is closed again at log close).
 */
int
__dbreg_fname_free(ENV *env, FNAME *fnp)
{
	DB_LOG *dblp;
	LOG *lp;
	int ret;

	if (fnp->flags & DB_FNAME_NOTLOGGED)
		return (0);
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	DB_ASSERT(env, fnp->id == DB_LOGFILEID_INVALID);
	if ((ret = __mutex_free(env, &fnp->thread_mutex)) != 0)
		return (ret);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	if (fnp->file_name_off != 0)
		__env_region_free(&dblp->reginfo,
		    R_ADDR(&dblp->reginfo, fnp->file_name_off));
	if (fnp->db_name_off != 0)
		__env_region_free(&dblp->reginfo,
		    R_ADDR(&dblp->reginfo, fnp->db_name_off));
	__env_region_free(&dblp->reginfo, fnp);
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

/* -------------------------------------------------------------------------
 * The free-id stack, under fname_list_mutex.
 */
int
__dbreg_free_id_push(ENV *env, int32_t id)
{
	DB_LOG *dblp;
	LOG *lp;
	int32_t *stack, *old;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, lp->fname_list_mutex));
	if (id == lp->fid_max - 1) {
		--lp->fid_max;
		return (0);
	}
	if (lp->free_id_stack == 0 ||
	    lp->free_id_count + 1 >= lp->free_id_slots) {
		if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
			return (ret);
		ret = __env_region_alloc(&dblp->reginfo, (lp->free_id_slots +
		    DBREG_STACK_GROW) * sizeof(int32_t), &stack);
		if (ret == 0 && lp->free_id_stack != 0) {
			old = (int32_t *)R_ADDR(&dblp->reginfo,
			    lp->free_id_stack);
			memcpy(stack, old, lp->free_id_slots * sizeof(int32_t));
			__env_region_free(&dblp->reginfo, old);
		}
		if (ret == 0) {
			lp->free_id_stack = R_OFFSET(&dblp->reginfo, stack);
			lp->free_id_slots += DBREG_STACK_GROW;
		}
		DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
		if (ret != 0)
			return (ret);
	}
	stack = (int32_t *)R_ADDR(&dblp->reginfo, lp->free_id_stack);
	stack[lp->free_id_count++] = id;
	return (0);
}

int32_t
__dbreg_free_id_pop(ENV *env)
{
	DB_LOG *dblp;
	LOG *lp;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (lp->free_id_stack == 0 || lp->free_id_count == 0)
		return (DB_LOGFILEID_INVALID);
	return (((int32_t *)R_ADDR(&dblp->reginfo,
	    lp->free_id_stack))[--lp->free_id_count]);
}

void
__dbreg_free_id_remove(ENV *env, int32_t id)
{
	DB_LOG *dblp;
	LOG *lp;
	int32_t *stack;
	uint32_t i;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (id >= lp->fid_max || lp->free_id_stack == 0)
		return;
	stack = (int32_t *)R_ADDR(&dblp->reginfo, lp->free_id_stack);
	for (i = 0; i < lp->free_id_count; ++i)
		if (stack[i] == id) {
			stack[i] = stack[--lp->free_id_count];
			return;
		}
}

/* -------------------------------------------------------------------------
 * The per-process table from id to handle.
 */
int
__dbreg_entry_set(ENV *env, DB_LOG *dblp, DB *dbp, int32_t id)
{
	DB_ENTRY *ent;
	int32_t i;
	int ret;

	if (id < 0 || id > DBREG_MAX_FILEID)
		return (EINVAL);
	if ((ret = MUTEX_LOCK(env, dblp->mutex)) != 0)
		return (ret);
	if (id >= dblp->dbentry_count) {
		ent = dblp->dbentry;
		if ((ret = __os_realloc(env, (size_t)(id + DBREG_ENTRY_GROW) *
		    sizeof(DB_ENTRY), &ent)) != 0)
			goto err;
		for (i = dblp->dbentry_count; i < id + DBREG_ENTRY_GROW; ++i) {
			ent[i].dbp = NULL;
			ent[i].is_deleted = 0;
		}
		dblp->dbentry = ent;
		dblp->dbentry_count = id + DBREG_ENTRY_GROW;
	}
	DB_ASSERT(env, dblp->dbentry[id].dbp == NULL);
	dblp->dbentry[id].dbp = dbp;
	dblp->dbentry[id].is_deleted = dbp == NULL;
err:	DB_TRET(MUTEX_UNLOCK(env, dblp->mutex));
	return (ret);
}

int
__dbreg_entry_clear(DB_LOG *dblp, int32_t id)
{
	ENV *env;
	int ret;

	env = dblp->env;
	if ((ret = MUTEX_LOCK(env, dblp->mutex)) != 0)
		return (ret);
	if (id >= 0 && id < dblp->dbentry_count) {
		dblp->dbentry[id].dbp = NULL;
		dblp->dbentry[id].is_deleted = 0;
	}
	return (MUTEX_UNLOCK(env, dblp->mutex));
}

/*
 * __dbreg_find_fname --
 *	The first registry entry that match accepts, under the file-name
 *	list mutex unless the caller holds it; -1 when there is none.
 */
static int
__dbreg_find_fname(DB_LOG *dblp, int have_lock,
    int (*match)(const FNAME *, const void *), const void *key,
    FNAME **fnpp)
{
	ENV *env;
	FNAME *fnp;
	LOG *lp;
	int ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	*fnpp = NULL;
	DB_DEBUG_ASSERT(env, !have_lock ||
	    MUTEX_IS_OWNED(env, lp->fname_list_mutex));
	if (!have_lock && MUTEX_LOCK(env, lp->fname_list_mutex) != 0)
		return (DB_RUNRECOVERY);
	ret = -1;
	FNAME_FOREACH(dblp, fnp)
		if (match(fnp, key)) {
			*fnpp = fnp;
			ret = 0;
			break;
		}
	if (!have_lock && MUTEX_UNLOCK(env, lp->fname_list_mutex) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

static int
__dbreg_match_id(const FNAME *fnp, const void *key)
{
	return (fnp->id == *(const int32_t *)key);
}

static int
__dbreg_match_uid(const FNAME *fnp, const void *key)
{
	return (memcmp(fnp->file_id, key, DB_FILE_ID_SIZE) == 0);
}

int
__dbreg_fileid_to_fname(DB_LOG *dblp, int32_t id, int have_lock,
    FNAME **fnpp)
{
	return (__dbreg_find_fname(dblp,
	    have_lock, __dbreg_match_id, &id, fnpp));
}

int
__dbreg_uid_to_fname(DB_LOG *dblp, const uint8_t *uid, int have_lock,
    FNAME **fnpp)
{
	return (__dbreg_find_fname(dblp,
	    have_lock, __dbreg_match_uid, uid, fnpp));
}

int
__dbreg_names_by_uid(ENV *env, const uint8_t *uid, char **fnamep,
    char **dnamep)
{
	DB_LOG *dblp;
	FNAME *fnp;
	int ret;

	dblp = env->lg_handle;
	*fnamep = *dnamep = NULL;
	if ((ret = __dbreg_uid_to_fname(dblp, uid, 0, &fnp)) != 0)
		return (ret);
	if (fnp->file_name_off != 0)
		*fnamep = (char *)R_ADDR(&dblp->reginfo, fnp->file_name_off);
	if (fnp->db_name_off != 0)
		*dnamep = (char *)R_ADDR(&dblp->reginfo, fnp->db_name_off);
	return (0);
}

/* -------------------------------------------------------------------------
 * Registration records.
 */
static int
__dbreg_log_fname(ENV *env, FNAME *fnp, LOGREC_TXN *txn, uint32_t opcode,
    int32_t id, uint32_t create_txn)
{
	DB_LOG *dblp;
	DBT name, uid, *namep;
	DB_LSN lsn;
	const char *fname;

	dblp = env->lg_handle;
	namep = NULL;
	if (fnp->file_name_off != 0) {
		fname = (const char *)R_ADDR(&dblp->reginfo,
		    fnp->file_name_off);
		memset(&name, 0, sizeof(name));
		name.data = (void *)fname;
		name.size = (uint32_t)strlen(fname) + 1;
		namep = &name;
	}
	memset(&uid, 0, sizeof(uid));
	uid.data = fnp->file_id;
	uid.size = DB_FILE_ID_SIZE;
	return (__dbreg_register_write(env, txn, &lsn,
	    (fnp->flags & DB_FNAME_DURABLE) ? 0 : LOG_PUT_NOT_DURABLE,
	    opcode, namep, &uid, id, fnp->s_type, fnp->meta_pgno, create_txn));
}

/*
 * __dbreg_log_file_id --
 *	Write the open (pre-open, re-open) record of an entry for id.
 */
int
__dbreg_log_file_id(ENV *env, FNAME *fnp, LOGREC_TXN *txn, int32_t id,
    uint32_t opcode, int need_lock)
{
	LOG *lp;
	int ret;

	lp = LOG_PRIMARY(env->lg_handle);
	if (need_lock && (ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	ret = __dbreg_log_fname(env, fnp, txn, opcode, id, fnp->create_txn);
	if (need_lock)
		DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	return (ret);
}

/*
 * __dbreg_new_fileid --
 *	Give an entry an id when it has none: pop the free-id stack or take
 *	fid_max, list the entry, log the open and enter dbp in the table.
 *	On failure the id is released again.
 */
int
__dbreg_new_fileid(ENV *env, FNAME *fnp, DB *dbp, LOGREC_TXN *txn,
    uint32_t opcode)
{
	DB_LOG *dblp;
	LOG *lp;
	int32_t id;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	if (fnp->id != DB_LOGFILEID_INVALID)
		goto err;
	if ((id = __dbreg_free_id_pop(env)) == DB_LOGFILEID_INVALID)
		id = lp->fid_max++;
	fnp->id = id;
	__dbreg_list_insert_head(dblp, fnp);
	if ((ret = __dbreg_log_fname(env, fnp, txn, opcode, id,
	    fnp->create_txn)) == 0 &&
	    (ret = __dbreg_entry_set(env, dblp, dbp, id)) == 0) {
		fnp->create_txn = 0;
		if (dbp == NULL)
			dblp->dbentry[id].is_deleted = 0;
	}
	if (ret != 0)
		(void)__dbreg_release_fname_id(env, fnp, 1, 1, id);
err:	DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	return (ret);
}

/*
 * __dbreg_release_fname_id --
 *	Revoke an entry's id without logging; with push the id goes back to
 *	the free stack.
 */
int
__dbreg_release_fname_id(ENV *env, FNAME *fnp, int have_lock, int push,
    int32_t force_id)
{
	DB_LOG *dblp;
	LOG *lp;
	int32_t id;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (fnp == NULL)
		return (0);
	id = force_id != DB_LOGFILEID_INVALID ? force_id :
	    fnp->id != DB_LOGFILEID_INVALID ? fnp->id : fnp->saved_id;
	if (id == DB_LOGFILEID_INVALID)
		return (0);
	if (!have_lock && (ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	fnp->id = fnp->saved_id = DB_LOGFILEID_INVALID;
	__dbreg_list_remove(dblp, fnp);
	/*
	 * An entry whose handle closed first has no slot left to clear; its
	 * id still goes back, or it would be lost until the region goes.
	 */
	ret = 0;
	if (!(fnp->flags & DB_FNAME_HANDLE_CLOSED))
		ret = __dbreg_entry_clear(dblp, id);
	if (ret == 0 && push)
		ret = __dbreg_free_id_push(env, id);
	if (!have_lock)
		DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	return (ret);
}

/*
 * __dbreg_close_slot_handle --
 *	An entry whose handle closed while transactions still used it keeps
 *	its id but no slot in this process's table.  An abort since (or a
 *	record reader) may have opened a recovery handle under the id to
 *	undo the transaction's changes; that handle, and its own entry
 *	holding the same id, go before the id is given back, or they would
 *	stay in the table under an id handed out again.  Called without the
 *	file-name list mutex: the close takes it.
 */
static int
__dbreg_close_slot_handle(ENV *env, FNAME *fnp)
{
	DB *dbp;
	DB_LOG *dblp;
	int32_t id;

	dblp = env->lg_handle;
	id = fnp->id;
	if (!(fnp->flags & DB_FNAME_HANDLE_CLOSED) ||
	    id == DB_LOGFILEID_INVALID)
		return (0);
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	dbp = id < dblp->dbentry_count ? dblp->dbentry[id].dbp : NULL;
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (dbp == NULL || !F_ISSET(dbp, DB_AM_RECOVER))
		return (0);
	return (__db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC));
}

/*
 * __dbreg_close_fname_id --
 *	The last reference to an entry went: log its close, release the id
 *	and free the entry.  A failed close record keeps the entry (marked
 *	DB_FNAME_NOTLOGGED, still holding its id) for log close to retry.
 */
int
__dbreg_close_fname_id(ENV *env, FNAME *fnp, uint32_t opcode, int have_lock)
{
	DB_LOG *dblp;
	LOG *lp;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (!have_lock && (ret = __dbreg_close_slot_handle(env, fnp)) != 0)
		return (ret);
	if (fnp->id == DB_LOGFILEID_INVALID) {
		if ((ret = __dbreg_release_fname_id(env, fnp, have_lock, 1,
		    DB_LOGFILEID_INVALID)) != 0)
			return (ret);
		return (__dbreg_fname_free(env, fnp));
	}
	/*
	 * The entry of a recovery handle (one that undid another process's
	 * transaction) holds the id of the registration it replays.  Its
	 * end is not logged and the id is not its to give back: the id may
	 * by now name a live process's file, and a close record would end
	 * that registration in the log.
	 */
	if (fnp->flags & DB_FNAME_BY_RECOVERY) {
		if ((ret = __dbreg_release_fname_id(env, fnp, have_lock,
		    F_ISSET(dblp, DBLOG_RECOVER) ? 1 : 0,
		    DB_LOGFILEID_INVALID)) != 0)
			return (ret);
		return (__dbreg_fname_free(env, fnp));
	}
	if (!have_lock && (ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	if ((ret = __dbreg_log_fname(env, fnp, NULL, opcode, fnp->id, 0)) != 0) {
		fnp->flags |= DB_FNAME_NOTLOGGED;
		(void)__dbreg_entry_clear(dblp, fnp->id);
	} else {
		fnp->flags &= ~(uint32_t)DB_FNAME_NOTLOGGED;
		ret = __dbreg_release_fname_id(env, fnp, 1, 1,
		    DB_LOGFILEID_INVALID);
	}
	if (!have_lock)
		DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	if (ret == 0)
		ret = __dbreg_fname_free(env, fnp);
	return (ret);
}

/*
 * __dbreg_close_file --
 *	The handle of an entry closes.  While transactions still refer to
 *	the file (txn_ref above 1) nothing is logged: the entry loses its
 *	handle and waits, and the last transaction to end closes it
 *	(__dbreg_close_fname_id).  Otherwise the close record is written
 *	under txn, the id released and the entry freed.
 */
int
__dbreg_close_file(ENV *env, FNAME *fnp, LOGREC_TXN *txn, uint32_t opcode)
{
	DB_LOG *dblp;
	LOG *lp;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (fnp == NULL)
		return (0);
	if (fnp->id == DB_LOGFILEID_INVALID) {
		if ((ret = __dbreg_release_fname_id(env, fnp, 0, 1,
		    DB_LOGFILEID_INVALID)) != 0)
			return (ret);
		return (__dbreg_fname_free(env, fnp));
	}
	DB_ASSERT(env, fnp->txn_ref > 0);
	if (fnp->txn_ref > 1) {
		if ((ret = MUTEX_LOCK(env, fnp->thread_mutex)) != 0)
			return (ret);
		if (fnp->txn_ref > 1) {
			if (!(fnp->flags & DB_FNAME_HANDLE_CLOSED))
				ret = __dbreg_entry_clear(dblp, fnp->id);
			fnp->flags |= DB_FNAME_HANDLE_CLOSED;
			--fnp->txn_ref;
			DB_TRET(MUTEX_UNLOCK(env, fnp->thread_mutex));
			return (ret);
		}
		if ((ret = MUTEX_UNLOCK(env, fnp->thread_mutex)) != 0)
			return (ret);
	}

	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	if ((ret = __dbreg_log_fname(env, fnp, txn, opcode, fnp->id, 0)) != 0) {
		fnp->flags |= DB_FNAME_NOTLOGGED;
		(void)__dbreg_entry_clear(dblp, fnp->id);
	} else
		ret = __dbreg_release_fname_id(env, fnp, 1, 1,
		    DB_LOGFILEID_INVALID);
	DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	if (ret == 0)
		ret = __dbreg_fname_free(env, fnp);
	return (ret);
}

/*
 * __dbreg_set_fileid --
 *	Give an entry the id the log names (recovery): nothing is logged.
 */
int
__dbreg_set_fileid(ENV *env, FNAME *fnp, DB *dbp, int32_t id, int deleted)
{
	DB *old_dbp;
	DB_LOG *dblp;
	FNAME *other;
	LOG *lp;
	int ret;

	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (id < 0)
		return (EINVAL);
	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	DB_ASSERT(env, fnp->id == DB_LOGFILEID_INVALID);
	/*
	 * An entry of this process's handle holding id loses it; an entry
	 * with no handle here (another process's) keeps it.
	 */
	old_dbp = NULL;
	if (__dbreg_fileid_to_fname(dblp, id, 1, &other) == 0) {
		ret = __dbreg_fileid_to_db(env, NULL, &old_dbp, id, 0);
		if (ret == ENOENT)
			ret = 0;
		else if (ret == 0)
			ret = __dbreg_release_id(old_dbp, 1,
			    DB_LOGFILEID_INVALID);
		if (ret != 0) {
			old_dbp = NULL;
			goto err;
		}
	}
	__dbreg_free_id_remove(env, id);
	if (id >= lp->fid_max)
		lp->fid_max = id + 1;
	fnp->id = id;
	__dbreg_list_insert_head(dblp, fnp);
	if ((ret = __dbreg_entry_set(env, dblp, dbp, id)) != 0)
		(void)__dbreg_release_fname_id(env, fnp, 1, 1, id);
	else
		dblp->dbentry[id].is_deleted = deleted;
err:	DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	/* A recovery handle that lost its id is of no further use. */
	if (old_dbp != NULL && F_ISSET(old_dbp, DB_AM_RECOVER))
		(void)__db_handle_close(old_dbp, NULL, DB_HANDLE_NOSYNC);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Whole-registry operations.
 */
int
__dbreg_log_open_files(ENV *env, uint32_t opcode)
{
	DB_LOG *dblp;
	FNAME *fnp;
	LOG *lp;
	int ret;

	if ((dblp = env->lg_handle) == NULL)
		return (0);
	lp = LOG_PRIMARY(dblp);
	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	FNAME_FOREACH(dblp, fnp) {
		if (fnp->id == DB_LOGFILEID_INVALID)
			continue;
		if ((ret = __dbreg_log_fname(env, fnp, NULL, opcode,
		    fnp->id, 0)) != 0)
			break;
	}
	DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	return (ret);
}

int
__dbreg_mark_all_restored(ENV *env)
{
	DB_LOG *dblp;
	FNAME *fnp;
	LOG *lp;
	int ret;

	if ((dblp = env->lg_handle) == NULL)
		return (0);
	lp = LOG_PRIMARY(dblp);
	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	FNAME_FOREACH(dblp, fnp)
		if (fnp->id != DB_LOGFILEID_INVALID)
			fnp->flags |= DB_FNAME_MARKED_RESTORED;
	return (MUTEX_UNLOCK(env, lp->fname_list_mutex));
}

int
__dbreg_revoke_all_ids(ENV *env, int restored)
{
	DB_LOG *dblp;
	FNAME *fnp;
	LOG *lp;
	int ret;

	if ((dblp = env->lg_handle) == NULL)
		return (0);
	lp = LOG_PRIMARY(dblp);
	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (ret);
	FNAME_FOREACH(dblp, fnp) {
		if (fnp->id == DB_LOGFILEID_INVALID ||
		    !(fnp->flags & DB_FNAME_MARKED_RESTORED) != !restored)
			continue;
		if ((ret = __dbreg_log_fname(env, fnp, NULL,
		    DBREG_OP_RECOVERY_CLOSE, fnp->id, 0)) != 0)
			break;
		fnp->saved_id = fnp->id;
		fnp->id = DB_LOGFILEID_INVALID;
	}
	DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	return (ret);
}

/*
 * __dbreg_failchk_dead --
 *	Entries of dead processes: closed when no transaction refers to
 *	them, otherwise left to their transactions without a handle.
 */
int
__dbreg_failchk_dead(ENV *env)
{
	DB_ENV *dbenv;
	DB_LOG *dblp;
	FNAME *fnp, *next;
	LOG *lp;
	char buf[DB_THREADID_STRLEN];
	int ret, t_ret;

	dbenv = env->dbenv;
	if ((dblp = env->lg_handle) == NULL || dbenv->is_alive == NULL)
		return (0);
	lp = LOG_PRIMARY(dblp);
	ret = 0;
	if ((t_ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (t_ret);
	for (fnp = lp->fname_list.first == 0 ? NULL :
	    FNAME_ADDR(dblp, lp->fname_list.first); fnp != NULL; fnp = next) {
		next = fnp->links.next == 0 ? NULL :
		    FNAME_ADDR(dblp, fnp->links.next);
		if (fnp->pid == 0 ||
		    __env_failchk_alive(env, fnp->pid, 0, 0x8))
			continue;
		if ((t_ret = MUTEX_LOCK(env, fnp->thread_mutex)) != 0) {
			ret = t_ret;
			break;
		}
		__db_msg(env, "Freeing log information for process: %s, (ref %lu)",
		    dbenv->thread_id_string(dbenv, fnp->pid, 0, buf),
		    (unsigned long)fnp->txn_ref);
		if (fnp->txn_ref < 2 && !(fnp->flags & DB_FNAME_HANDLE_CLOSED)) {
			fnp->flags |= DB_FNAME_HANDLE_CLOSED;
			(void)MUTEX_UNLOCK(env, fnp->thread_mutex);
			DB_TRET(__dbreg_close_fname_id(env, fnp,
			    DBREG_OP_CLOSE, 1));
			continue;
		}
		if (!(fnp->flags & DB_FNAME_HANDLE_CLOSED)) {
			--fnp->txn_ref;
			fnp->flags |= DB_FNAME_HANDLE_CLOSED;
		}
		(void)MUTEX_UNLOCK(env, fnp->thread_mutex);
		fnp->thread_mutex = MUTEX_INVALID;
		fnp->pid = 0;
	}
	DB_TRET(MUTEX_UNLOCK(env, lp->fname_list_mutex));
	return (ret);
}
