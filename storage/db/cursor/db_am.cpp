/*
 * db/cursor/db_am.cpp --
 *	The operations every access method shares: making a cursor of the
 *	right kind (new, or reused from the handle's free queue), the bodies
 *	of DB->put, DB->del and DB->sync, which work through an internal
 *	cursor, the bulk buffers they walk, and the association of a
 *	secondary index (built from its primary when empty) and of a foreign
 *	database.
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"

#define	DB_THREAD_LOCK(dbp)						\
	(MUTEX_LOCK((dbp)->env, (dbp)->thread_mutex) != 0 ?		\
	    DB_RUNRECOVERY : 0)
#define	DB_THREAD_UNLOCK(dbp)						\
	(MUTEX_UNLOCK((dbp)->env, (dbp)->thread_mutex) != 0 ?		\
	    DB_RUNRECOVERY : 0)

/* The environment's shared default locker, made on first use. */
int
__db_env_default_locker(ENV *env, DB_LOCKER **lockerp)
{
	int ret;

	ret = 0;
	if (MUTEX_LOCK(env, env->mtx_env) != 0)
		return (DB_RUNRECOVERY);
	if (env->env_locker == NULL)
		ret = __lock_allocate_id(env, NULL, &env->env_locker);
	*lockerp = env->env_locker;
	DB_TRET(MUTEX_UNLOCK(env, env->mtx_env));
	return (ret);
}

/* The lock object of a new cursor and the part of it its item covers. */
static void
__db_cursor_lock_object(DB *dbp, DBC *dbc)
{
	DB *fdbp;
	ENV *env;

	env = dbp->env;
	fdbp = dbp;
	if (F_ISSET(env, ENV_CDB) && F_ISSET(dbp, DB_AM_SECONDARY) &&
	    dbp->primary != NULL)
		fdbp = dbp->primary;
	memcpy(dbc->lock_object.fileid, fdbp->fileid, DB_FILE_ID_SIZE);
	dbc->lock_object.type = DB_PAGE_LOCK;
	if (!F_ISSET(env, ENV_CDB)) {
		dbc->lock_item.data = &dbc->lock_object;
		dbc->lock_item.size = sizeof(dbc->lock_object);
	} else if (F_ISSET(env->dbenv, DB_ENV_CDB_ALLDB)) {
		dbc->lock_object.pgno = 0;
		dbc->lock_item.data = &dbc->lock_object.pgno;
		dbc->lock_item.size = sizeof(dbc->lock_object.pgno);
	} else {
		dbc->lock_item.data = dbc->lock_object.fileid;
		dbc->lock_item.size = DB_FILE_ID_SIZE;
	}
}

/* Make the access method's cursor state of a new cursor. */
static int
__db_cursor_am_create(DBC *dbc, DBTYPE type)
{
	switch (type) {
	case DB_BTREE:
	case DB_RECNO:
		return (__bamc_setup(dbc, type));
	case DB_HASH:
		return (__hamc_create(dbc));
	case DB_QUEUE:
		return (__qamc_create(dbc));
	default:
		return (__db_type_unexpected(dbc->env, "DB->cursor", type));
	}
}

/*
 * Record dbp's file in txn's list of files; the caller holds the handle's
 * thread mutex, which may also be the registry entry's.
 */
static int
__db_cursor_track_fname(DB *dbp, DB_TXN *txn)
{
	ENV *env;
	FNAME *fnp;
	int ret;

	env = dbp->env;
	fnp = dbp->log_filename;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, dbp->thread_mutex));
	if (fnp->thread_mutex == dbp->thread_mutex)
		return (__txn_track_fname(env, txn, fnp));
	if (MUTEX_LOCK(env, fnp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	ret = __txn_track_fname(env, txn, fnp);
	DB_TRET(MUTEX_UNLOCK(env, fnp->thread_mutex));
	return (ret);
}

/*
 * __dbc_am_state_clear --
 *	A cursor's access-method state as a new or reused cursor starts:
 *	unpositioned, holding no page, lock or off-page duplicate cursor.
 */
static inline void
__dbc_am_state_clear(DBC_AM_STATE *cp, db_pgno_t root)
{
	cp->opd = NULL;
	cp->parent = NULL;
	cp->page = NULL;
	cp->pgno = PGNO_INVALID;
	cp->indx = 0;
	cp->root = root;
	cp->stream_start_pgno = PGNO_INVALID;
	LOCK_INIT(cp->lock);
	cp->lock_mode = DB_LOCK_NG;
}

/*
 * __db_cursor_alloc --
 *	A cursor on dbp of the given type, rooted at root: a closed one of
 *	that type from the free queue, else a new one.
 */
int
__db_cursor_alloc(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBTYPE type,
    db_pgno_t root, uint32_t flags, DB_LOCKER *locker, DBC **dbcp)
{
	DBC *dbc;
	DBC_AM_STATE *cp;
	ENV *env;
	FNAME *fnp;
	int cached, ret, reused, track, unlisted;

	env = dbp->env;
	*dbcp = NULL;
	ret = 0;
	/*
	 * A cursor of DB->get, DB->put or DB->del comes from the calling
	 * thread's slot of the handle's cache.  A get's stays off the active
	 * queue, so the common get takes no handle mutex; a put's or a
	 * delete's is listed, with the file's entry in the transaction made
	 * in the same hold of the mutex.
	 */
	cached = (flags & (DBC_ALLOC_OPCACHE | DBC_ALLOC_OPCACHE_LISTED)) &&
	    locker == NULL && root == PGNO_INVALID && type == dbp->type &&
	    (type == DB_BTREE || type == DB_RECNO || type == DB_HASH) &&
	    !(flags & DBC_OPD) && !DB_IS_PARTITIONED(dbp) &&
	    !F_ISSET(dbp, DB_AM_RECOVER);
	unlisted = cached && !(flags & DBC_ALLOC_OPCACHE_LISTED);
	dbc = cached ? __db_opcache_take(dbp) : NULL;
	/*
	 * A cursor from the cache was set up here before, for this open
	 * handle and type, and closed since; what follows from the handle
	 * alone (its type, its method slots, the B-tree's overflow size and
	 * record-number flags) is still in place.
	 */
	reused = dbc != NULL;
	fnp = dbp->log_filename;
	track = txn != NULL && fnp != NULL &&
	    !(flags & (DBC_ALLOC_DUP | DBC_OPD)) &&
	    !F_ISSET(dbp, DB_AM_RECOVER);
	if (dbc == NULL || (track && unlisted)) {
		DB_RET(DB_THREAD_LOCK(dbp));
		ret = track ? __db_cursor_track_fname(dbp, txn) : 0;
		if (ret == 0 && dbc == NULL) {
			for (dbc = dbp->free_queue.tqh_first; dbc != NULL &&
			    dbc->dbtype != type; dbc = dbc->links.tqe_next)
				;
			if (dbc != NULL)
				__dbc_queue_remove(&dbp->free_queue, dbc);
		} else if (ret != 0 && dbc != NULL) {
			__dbc_queue_append(&dbp->free_queue, dbc);
			dbc = NULL;
		}
		DB_TRET(DB_THREAD_UNLOCK(dbp));
		if (ret != 0)
			return (ret);
		track = 0;
	}
	if (dbc != NULL)
		dbc->flags &= DBC_OWN_LID;
	else
		reused = 0;

	if (dbc == NULL) {
		/*
		 * A cache line of spare bytes after the cursor: the handle's
		 * cursors are used by any thread, and one whose last line
		 * held the head of another thread's cursor state would have
		 * both threads write that line at every get.
		 */
		DB_RET(__os_calloc(env, 1, sizeof(DBC) + DBC_ALLOC_PAD, &dbc));
		dbc->dbp = dbp;
		dbc->dbenv = dbp->dbenv;
		dbc->env = env;
		if (env->lk_handle != NULL) {
			if (dbp->thread_mutex != MUTEX_INVALID) {
				DB_ERR(__lock_allocate_id(env, NULL,
				    &dbc->default_locker));
				F_SET(dbc, DBC_OWN_LID);
			} else
				DB_ERR(__db_env_default_locker(env,
				    &dbc->default_locker));
		}
		__db_cursor_lock_object(dbp, dbc);
		/* A partitioned handle's cursor moves over its parts. */
		if (DB_IS_PARTITIONED(dbp))
			DB_ERR(__part_cursor_init(dbc));
		else
			DB_ERR(__db_cursor_am_create(dbc, type));
	}

	if (!reused) {
		dbc->dbtype = type;
		dbc->set_priority = __dbc_priority_set;
		dbc->get_priority = __dbc_priority_get;
	}
	dbc->ret_pkey = &dbc->own_pkey;
	dbc->ret_key = &dbc->own_key;
	dbc->ret_data = &dbc->own_data;
	dbc->priority = dbp->priority;
	dbc->txn = txn;
	if (txn != NULL)
		dbc->locker = txn->locker;
	else if (locker != NULL)
		dbc->locker = locker;
	else if (env->lk_handle != NULL)
		dbc->locker = dbc->default_locker;
	else
		dbc->locker = NULL;
	LOCK_INIT(dbc->mylock);
	if (!reused)
		__dbc_iface_init(dbc);
	else
		__dbc_iface_init_get(dbc);

	if ((flags & DB_CURSOR_BULK) && type == DB_BTREE)
		F_SET(dbc, DBC_BULK);
	if (flags & DB_CURSOR_TRANSIENT)
		F_SET(dbc, DBC_TRANSIENT);
	if (flags & DBC_OPD)
		F_SET(dbc, DBC_OPD);
	if (F_ISSET(dbp, DB_AM_RECOVER))
		F_SET(dbc, DBC_RECOVER);
	if (F_ISSET(dbp, DB_AM_COMPENSATE))
		F_SET(dbc, DBC_DONTLOCK);

	cp = dbc->internal;
	__dbc_am_state_clear(cp, root);
	if (DB_IS_PARTITIONED(dbp)) {
		/* A cursor taken from the free queue lost the flag. */
		F_SET(dbc, DBC_PARTITIONED);
		type = DB_UNKNOWN;
	}
	switch (type) {
	case DB_UNKNOWN:
		break;
	case DB_BTREE:
	case DB_RECNO:
		if ((ret = reused ? __bamc_reset_reused(dbc) :
		    __bamc_reset(dbc)) != 0) {
			(void)__dbc_discard_new(dbc);
			return (ret);
		}
		break;
	case DB_HASH:
	case DB_QUEUE:
		break;
	default:
		ret = __db_type_unexpected(env, "DB->cursor", type);
		(void)__dbc_discard_new(dbc);
		return (ret);
	}

	if (txn != NULL)
		txn->cursors++;
	if (ip == NULL && txn != NULL)
		ip = txn->thread_info;
	dbc->thread_info = ip;

	if (cached)
		F_SET(dbc, DBC_OPCACHED);
	if (unlisted)
		F_SET(dbc, DBC_ACTIVE | DBC_UNLISTED);
	else {
		if (DB_THREAD_LOCK(dbp) != 0) {
			(void)__dbc_discard_new(dbc);
			return (DB_RUNRECOVERY);
		}
		/* A cached cursor's file was not recorded above. */
		if (track && (ret = __db_cursor_track_fname(dbp, txn)) != 0) {
			if (txn != NULL)
				txn->cursors--;
			__dbc_queue_append(&dbp->free_queue, dbc);
			DB_TRET(DB_THREAD_UNLOCK(dbp));
			return (ret);
		}
		__dbc_queue_append(&dbp->active_queue, dbc);
		(void)__atomic_add_fetch(&env->listed_cursors, 1,
		    __ATOMIC_RELEASE);
		F_SET(dbc, DBC_ACTIVE);
		DB_RET(DB_THREAD_UNLOCK(dbp));
	}
	*dbcp = dbc;
	return (0);

err:	if (F_ISSET(dbc, DBC_OWN_LID) && dbc->default_locker != NULL)
		(void)__lock_locker_discard(env, dbc->default_locker);
	__os_free(env, dbc);
	return (ret);
}

/*
 * __db_cursor_get_cached --
 *	The cursor of a DB->get outside a transaction on a B-tree handle,
 *	when the calling thread's slot of the cache holds one: set up as
 *	__db_cursor_open(dbp, ip, NULL, dbcp, DB_CURSOR_TRANSIENT |
 *	DBC_ALLOC_OPCACHE) sets up a reused cursor, without the choices that
 *	cannot arise here.  *dbcp is NULL (and 0 returned) when that open
 *	would do more: no cached cursor, a handle of another kind, concurrent
 *	data store locking or snapshot isolation by default.
 */
static inline __attribute__((always_inline)) int
__db_cursor_get_cached_in(DB *dbp, DB_THREAD_INFO *ip, DBC **dbcp)
{
	DBC *dbc;
	DBC_AM_STATE *cp;
	ENV *env;
	uint32_t clean;
	int ret;

	env = dbp->env;
	*dbcp = NULL;
	if (dbp->type != DB_BTREE || DB_IS_PARTITIONED(dbp) ||
	    F_ISSET(dbp, DB_AM_RECOVER) || F_ISSET(env, ENV_CDB) ||
	    F_ISSET(env->dbenv, DB_ENV_TXN_SNAPSHOT) ||
	    (dbc = __db_opcache_take(dbp)) == NULL)
		return (0);
	clean = dbc->flags & DBC_OPCACHE_CLEAN;
	dbc->flags = (dbc->flags & DBC_OWN_LID) | DBC_TRANSIENT |
	    (F_ISSET(dbp, DB_AM_COMPENSATE) ? DBC_DONTLOCK : 0);
	dbc->ret_pkey = &dbc->own_pkey;
	dbc->ret_key = &dbc->own_key;
	dbc->ret_data = &dbc->own_data;
	dbc->priority = dbp->priority;
	dbc->txn = NULL;
	dbc->locker = env->lk_handle != NULL ? dbc->default_locker : NULL;
	LOCK_INIT(dbc->mylock);
	__dbc_iface_init_get(dbc);

	cp = dbc->internal;
	if (clean)
		/*
		 * Given back by __db_opcache_give_clean: its position is as
		 * this reset left it at its last take.
		 */
		cp->root = ((BTREE *)dbp->bt_internal)->bt_root;
	else {
		__dbc_am_state_clear(cp, PGNO_INVALID);
		if ((ret = __bamc_reset_reused(dbc)) != 0) {
			(void)__dbc_discard_new(dbc);
			return (ret);
		}
	}
	dbc->thread_info = ip;
	F_SET(dbc, DBC_OPCACHED | DBC_ACTIVE | DBC_UNLISTED);
	*dbcp = dbc;
	return (0);
}

int
__db_cursor_get_cached(DB *dbp, DB_THREAD_INFO *ip, DBC **dbcp)
{
	return (__db_cursor_get_cached_in(dbp, ip, dbcp));
}

/*
 * __db_get_record_plain --
 *	The body of a DB->get with no flags outside a transaction, as
 *	__db_get_record does it, in one frame for its usual course: the
 *	calling thread's cached cursor, the leaf read through views, the
 *	cursor kept clean.  Without a cached cursor, __db_get_record does it.
 */
int
__db_get_record_plain(DB *dbp, DB_THREAD_INFO *ip, DBT *key, DBT *data)
{
	DBC *dbc;
	int done, ret;

	DB_RET(__db_cursor_get_cached_in(dbp, ip, &dbc));
	if (dbc == NULL)
		return (__db_get_record(dbp, ip, NULL, key, data, 0));
	/* As __db_get_record sets up the cursor of a get. */
	F_SET(dbc, DBC_FOR_DB_GET);
	dbc->ret_pkey = &dbp->ret_pkey;
	dbc->ret_key = &dbp->ret_key;
	dbc->ret_data = &dbp->ret_data;
	done = 0;
	ret = dbc->dbtype == DB_BTREE ? __bam_opt_get(dbc, key, data, &done) :
	    0;
	/* A cached cursor the unlatched read served never moved. */
	if (done) {
		DB_TRET(__db_opcache_give_clean(dbp, dbc));
		return (ret);
	}
	ret = __dbc_get_dispatch(dbc, key, data, DB_SET);
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __dbc_discard_new --
 *	Free a cursor that never reached a queue.
 */
int
__dbc_discard_new(DBC *dbc)
{
	if (dbc->txn != NULL && F_ISSET(dbc, DBC_ACTIVE))
		dbc->txn->cursors--;
	return (__dbc_free_memory(dbc));
}

int
__dbc_priority_set(DBC *dbc, DB_CACHE_PRIORITY priority)
{
	dbc->priority = priority;
	return (0);
}

int
__dbc_priority_get(DBC *dbc, DB_CACHE_PRIORITY *priorityp)
{
	*priorityp = dbc->priority;
	return (0);
}

/* -------------------------------------------------------------------------
 * Bulk buffers, read from their end backwards in 32-bit words.  The
 * buffer is the application's: every word and item must lie inside it.
 */
typedef struct {
	ENV *env;
	const DBT *dbt;
	uint32_t next;			/* Byte offset of the next word. */
} BULK_ITER;

static void
__db_bulk_init(BULK_ITER *it, ENV *env, const DBT *dbt)
{
	it->env = env;
	it->dbt = dbt;
	it->next = dbt->ulen >= sizeof(uint32_t) ?
	    dbt->ulen - (uint32_t)sizeof(uint32_t) : UINT32_MAX;
}

/* The next word; EINVAL when the list runs off the buffer's start. */
static int
__db_bulk_word(BULK_ITER *it, uint32_t *wp)
{
	if (it->next == UINT32_MAX || it->dbt->data == NULL) {
		__db_errx(it->env, "bulk buffer ends without its terminator");
		return (EINVAL);
	}
	memcpy(wp, (uint8_t *)it->dbt->data + it->next, sizeof(*wp));
	it->next = it->next >= sizeof(uint32_t) ?
	    it->next - (uint32_t)sizeof(uint32_t) : UINT32_MAX;
	return (0);
}

/* The item at (off, len), which must lie in the buffer. */
static int
__db_bulk_item(BULK_ITER *it, uint32_t off, uint32_t len, DBT *item)
{
	if ((uint64_t)off + len > it->dbt->ulen) {
		__db_errx(it->env, "bulk buffer item lies outside the buffer");
		return (EINVAL);
	}
	item->data = (uint8_t *)it->dbt->data + off;
	item->size = len;
	return (0);
}

/*
 * __db_bulk_next --
 *	The next item of a key or data list into item (recno lists: the
 *	record number into *recnop, the data into item); DB_NOTFOUND at the
 *	end of the list.
 */
static int
__db_bulk_next(BULK_ITER *it, int recnos, db_recno_t *recnop, DBT *item)
{
	uint32_t len, off, recno;

	if (recnos) {
		DB_RET(__db_bulk_word(it, &recno));
		if (recno == 0)
			return (DB_NOTFOUND);
		*recnop = recno;
	}
	DB_RET(__db_bulk_word(it, &off));
	if (!recnos && off == UINT32_MAX)
		return (DB_NOTFOUND);
	DB_RET(__db_bulk_word(it, &len));
	return (__db_bulk_item(it, off, len, item));
}

/* The next (key, data) of a DB_MULTIPLE_KEY list. */
static int
__db_bulk_next_pair(BULK_ITER *it, int recnos, db_recno_t *recnop,
    DBT *key, DBT *data)
{
	uint32_t len, off;

	if (recnos)
		return (__db_bulk_next(it, 1, recnop, data));
	DB_RET(__db_bulk_word(it, &off));
	if (off == UINT32_MAX)
		return (DB_NOTFOUND);
	DB_RET(__db_bulk_word(it, &len));
	DB_RET(__db_bulk_item(it, off, len, key));
	DB_RET(__db_bulk_word(it, &off));
	DB_RET(__db_bulk_word(it, &len));
	return (__db_bulk_item(it, off, len, data));
}

/* Whether a handle's puts go to no other database. */
static int
__db_is_plain(DB *dbp)
{
	return (!F_ISSET(dbp, DB_AM_SECONDARY) &&
	    dbp->secondaries.lh_first == NULL && dbp->foreign_users == NULL);
}

/*
 * __db_put_record --
 *	The body of DB->put: a put through an internal cursor, or one per
 *	pair of a bulk buffer.
 */
int
__db_put_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *key,
    DBT *data, uint32_t flags)
{
	BULK_ITER kit, dit;
	DBC *dbc;
	DBT tkey, tdata;
	ENV *env;
	db_recno_t recno;
	int pairs, recnos, ret;

	env = dbp->env;
	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc, DB_WRITELOCK |
	    DBC_ALLOC_OPCACHE_LISTED |
	    ((flags & (DB_MULTIPLE | DB_MULTIPLE_KEY)) ?
	    DB_CURSOR_BULK : DB_CURSOR_TRANSIENT)));
	dbc->ret_pkey = &dbp->ret_pkey;
	dbc->ret_key = &dbp->ret_key;
	dbc->ret_data = &dbp->ret_data;
	ret = 0;

	if ((flags & DB_OPFLAGS_MASK) == DB_APPEND &&
	    dbp->secondaries.lh_first == NULL) {
		ret = __dbc_append_record(dbc, key, data, "DB->put");
		goto done;
	}

	if (DB_IS_COMPRESSED(dbp) && __db_is_plain(dbp)) {
		ret = __dbc_put_entry(dbc, key, data, flags);
		goto done;
	}

	recnos = dbp->type == DB_QUEUE || dbp->type == DB_RECNO;
	memset(&tkey, 0, sizeof(tkey));
	memset(&tdata, 0, sizeof(tdata));
	if (flags & (DB_MULTIPLE | DB_MULTIPLE_KEY)) {
		/* DB_MULTIPLE: keys and data in two buffers; else pairs. */
		pairs = !(flags & DB_MULTIPLE);
		__db_bulk_init(&kit, dbp->env, key);
		if (!pairs)
			__db_bulk_init(&dit, env, data);
		key->doff = 0;
		for (;;) {
			if (pairs)
				ret = __db_bulk_next_pair(&kit, recnos, &recno,
				    &tkey, &tdata);
			else if ((ret = __db_bulk_next(&kit, recnos, &recno,
			    &tkey)) == 0)
				ret = __db_bulk_next(&dit, 0, NULL, &tdata);
			if (ret != 0)
				break;
			if (recnos) {
				tkey.data = &recno;
				tkey.size = sizeof(recno);
			}
			if ((ret = __dbc_put_entry(dbc, &tkey, &tdata,
			    flags & DB_OPFLAGS_MASK)) != 0)
				break;
			key->doff++;
		}
		if (ret == DB_NOTFOUND)
			ret = 0;
	} else
		ret = __dbc_put_entry(dbc, key, data, flags);

done:	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __db_del_bulk_next --
 *	The next key of a bulk delete's buffer into tkey (a record number
 *	pointing at *recnop), and with DB_MULTIPLE_KEY its data into data.
 */
static int
__db_del_bulk_next(BULK_ITER *kit, uint32_t flags, int recnos,
    db_recno_t *recnop, DBT *tkey, DBT *data)
{
	int ret;

	ret = (flags & DB_MULTIPLE_KEY) ?
	    __db_bulk_next_pair(kit, recnos, recnop, tkey, data) :
	    __db_bulk_next(kit, recnos, recnop, tkey);
	if (ret == 0 && recnos) {
		tkey->data = recnop;
		tkey->size = sizeof(*recnop);
	}
	tkey->flags = 0;
	data->flags = DB_DBT_USERMEM;
	return (ret);
}

/*
 * __db_del_record --
 *	The body of DB->del: every data item of the key (or of each key of a
 *	bulk buffer) through an internal cursor.
 */
int
__db_del_record(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *key,
    uint32_t flags)
{
	BULK_ITER kit;
	DBC *dbc;
	DBT data, tkey;
	db_recno_t recno;
	uint32_t dflags, f_init, f_next;
	int bulk, recnos, ret;

	bulk = (flags & (DB_MULTIPLE | DB_MULTIPLE_KEY)) != 0;
	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc, DB_WRITELOCK |
	    DBC_ALLOC_OPCACHE_LISTED | (bulk ? DB_CURSOR_BULK : 0)));

	if (DB_IS_COMPRESSED(dbp) && __db_is_plain(dbp)) {
		F_SET(dbc, DBC_TRANSIENT);
		ret = __dbc_bulk_delete(dbc, key, flags);
		goto done;
	}

	recnos = dbp->type == DB_QUEUE || dbp->type == DB_RECNO;
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_USERMEM;
	tkey = *key;
	f_init = (flags & DB_MULTIPLE_KEY) ? DB_GET_BOTH : DB_SET;
	f_next = DB_NEXT_DUP;
	if (DBC_ORDINARY_LOCKING(dbc)) {
		f_init |= DB_RMW;
		f_next |= DB_RMW;
	}
	dflags = flags & ~(uint32_t)(DB_MULTIPLE | DB_MULTIPLE_KEY);
	ret = 0;
	if (bulk) {
		__db_bulk_init(&kit, dbp->env, key);
		key->doff = 0;
		ret = __db_del_bulk_next(&kit, flags, recnos, &recno, &tkey,
		    &data);
		if (ret == DB_NOTFOUND) {
			ret = 0;
			goto done;
		}
	}

	while (ret == 0) {
		if (dbp->type == DB_QUEUE && __db_is_plain(dbp)) {
			ret = __qam_fast_delete(dbc, &tkey, dflags);
			goto next;
		}
		F_SET(&tkey, DB_DBT_VALUE_SET);
		F_SET(&data, DB_DBT_VALUE_SET);
		if ((ret = __dbc_get_dispatch(dbc, &tkey, &data, f_init)) != 0)
			break;
		if (__db_is_plain(dbp)) {
			if (dbp->type == DB_HASH && dbc->internal->opd == NULL) {
				ret = __ham_fast_delete(dbc);
				goto next;
			}
			if (!F_ISSET(dbp, DB_AM_DUP)) {
				ret = dbc->am_del(dbc, 0);
				goto next;
			}
		}
		for (;;) {
			if ((ret = __dbc_delete_entry(dbc, dflags)) != 0 ||
			    (flags & DB_MULTIPLE_KEY))
				break;
			F_SET(&tkey, DB_DBT_VALUE_SET);
			F_SET(&data, DB_DBT_VALUE_SET);
			if ((ret = __dbc_get_dispatch(dbc,
			    &tkey, &data, f_next)) != 0) {
				if (ret == DB_NOTFOUND)
					ret = 0;
				break;
			}
		}
next:		if (ret != 0 || !bulk)
			break;
		key->doff++;
		ret = __db_del_bulk_next(&kit, flags, recnos, &recno, &tkey,
		    &data);
		if (ret == DB_NOTFOUND) {
			ret = 0;
			break;
		}
	}

done:	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __db_flush_handle --
 *	The body of DB->sync.
 */
int
__db_flush_handle(DB *dbp)
{
	int ret;

	ret = 0;
	if (F_ISSET(dbp, DB_AM_RDONLY))
		return (0);
	/* Every partition is flushed with its master. */
	if (DB_IS_PARTITIONED(dbp))
		return (__part_sync_all(dbp));
	if (dbp->type == DB_RECNO)
		ret = __ram_flush_source(dbp);
	if (F_ISSET(dbp, DB_AM_INMEM))
		return (ret);
	if (dbp->type == DB_QUEUE)
		return (__qam_sync_extents(dbp));
	if (dbp->cache_file != NULL)
		DB_TRET(__memp_file_flush(dbp->cache_file));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Secondary indexes and foreign databases.
 */

/*
 * __db_secondary_keys_check --
 *	The keys of one key array must differ pairwise under the secondary's
 *	key comparison: a repeated key would be written twice.
 */
int
__db_secondary_keys_check(DB *sdbp, const DBT *skey)
{
	int (*cmp)(DB *, const DBT *, const DBT *);
	const DBT *keys;
	uint32_t i, j;

	if (!F_ISSET(skey, DB_DBT_KEY_ARRAY) || skey->size < 2)
		return (0);
	cmp = sdbp->bt_internal != NULL &&
	    ((BTREE *)sdbp->bt_internal)->bt_compare != NULL ?
	    ((BTREE *)sdbp->bt_internal)->bt_compare : __bam_compare_default;
	keys = (const DBT *)skey->data;
	for (i = 0; i < skey->size; i++)
		for (j = i + 1; j < skey->size; j++)
			if (cmp(sdbp, &keys[i], &keys[j]) == 0) {
				__db_errx(sdbp->env, "%s%s",
				    "Secondary key callback returned a key "
				    "array ", "that holds the same key twice");
				return (EINVAL);
			}
	return (0);
}

/* Free what a callback allocated for a key or key array. */
void
__db_secondary_keys_free(ENV *env, DBT *skey)
{
	DBT *keys;
	uint32_t i;

	if (F_ISSET(skey, DB_DBT_KEY_ARRAY)) {
		keys = (DBT *)skey->data;
		for (i = 0; keys != NULL && i < skey->size; i++)
			if (F_ISSET(&keys[i], DB_DBT_APP_ALLOCATED))
				__os_ufree(env, keys[i].data);
	}
	if (F_ISSET(skey, DB_DBT_APP_ALLOCATED))
		__os_ufree(env, skey->data);
	memset(skey, 0, sizeof(*skey));
}

/* Reverse the four bytes of a record-number key. */
void
__db_recno_swap(DBT *key)
{
	uint8_t *p, t;

	if (key->size != sizeof(db_recno_t) || key->data == NULL)
		return;
	p = (uint8_t *)key->data;
	t = p[0]; p[0] = p[3]; p[3] = t;
	t = p[1]; p[1] = p[2]; p[2] = t;
}

/* Whether a primary's record-number keys are stored swapped in sdbp. */
int
__db_secondary_swaps(DB *pdbp, DB *sdbp)
{
	return ((pdbp->type == DB_QUEUE || pdbp->type == DB_RECNO) &&
	    F_ISSET(sdbp, DB_AM_SWAP));
}

/* Build the empty secondary sdbp from every record of its primary. */
static int
__db_build_secondary(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DB *sdbp)
{
	DBC *pdbc, *sdbc;
	DBT data, key, skey, *keys;
	ENV *env;
	uint32_t i, n;
	int ret, swap;

	env = dbp->env;
	pdbc = sdbc = NULL;
	memset(&skey, 0, sizeof(skey));
	DB_ERR(__db_cursor_open(sdbp, ip, txn, &sdbc,
	    F_ISSET(env, ENV_CDB) ? DB_WRITECURSOR : 0));
	DB_ERR(__db_cursor_alloc(dbp, ip, txn, dbp->type, PGNO_INVALID, 0,
	    sdbc->locker, &pdbc));
	dbp->associate_locker = sdbc->locker;
	swap = __db_secondary_swaps(dbp, sdbp);

	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	while ((ret = __dbc_get(pdbc, &key, &data, DB_NEXT)) == 0) {
		memset(&skey, 0, sizeof(skey));
		if ((ret = sdbp->secondary_callback(sdbp,
		    &key, &data, &skey)) != 0) {
			if (ret == DB_DONOTINDEX)
				continue;
			goto err;
		}
		DB_ERR(__db_secondary_keys_check(sdbp, &skey));
		if (F_ISSET(&skey, DB_DBT_KEY_ARRAY)) {
			keys = (DBT *)skey.data;
			n = skey.size;
		} else {
			keys = &skey;
			n = 1;
		}
		if (swap)
			__db_recno_swap(&key);
		for (i = 0; i < n && ret == 0; i++)
			ret = __dbc_put_entry(sdbc, &keys[i], &key,
			    DB_UPDATE_SECONDARY);
		if (swap)
			__db_recno_swap(&key);
		__db_secondary_keys_free(env, &skey);
		if (ret != 0)
			goto err;
	}
	if (ret == DB_NOTFOUND)
		ret = 0;

err:	__db_secondary_keys_free(env, &skey);
	if (pdbc != NULL)
		DB_TRET(__dbc_release(pdbc));
	if (sdbc != NULL)
		DB_TRET(__dbc_release(sdbc));
	dbp->associate_locker = NULL;
	return (ret);
}

/*
 * __db_associate_secondary --
 *	Make sdbp a secondary index of dbp; with DB_CREATE an empty sdbp is
 *	built from dbp's records.
 */
int
__db_associate_secondary(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DB *sdbp,
    int (*callback)(DB *, const DBT *, const DBT *, DBT *), uint32_t flags)
{
	DBC *sdbc;
	DBT key, data;
	ENV *env;
	int build, ret;

	env = dbp->env;
	build = 0;
	if (flags & DB_CREATE) {
		DB_RET(__db_cursor_open(sdbp, ip, txn, &sdbc, 0));
		memset(&key, 0, sizeof(key));
		memset(&data, 0, sizeof(data));
		key.flags = data.flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
		ret = __dbc_get(sdbc, &key, &data,
		    DB_FIRST | (DBC_ORDINARY_LOCKING(sdbc) ? DB_RMW : 0));
		if (ret == DB_NOTFOUND) {
			build = 1;
			ret = 0;
		}
		DB_TRET(__dbc_release(sdbc));
		if (ret != 0)
			return (ret);
	}

	sdbp->secondary_callback = callback;
	sdbp->primary = dbp;
	sdbp->saved_get = sdbp->get;
	sdbp->saved_close = sdbp->close;
	sdbp->get = __db_secondary_get;
	sdbp->close = __db_secondary_close_pp;
	F_SET(sdbp, DB_AM_SECONDARY);
	if (flags & DB_IMMUTABLE_KEY)
		FLD_SET(sdbp->assoc_flags, DB_ASSOC_IMMUTABLE_KEY);

	DB_RET(DB_THREAD_LOCK(dbp));
	DB_ASSERT(env, sdbp->s_refcnt == 0);
	sdbp->s_refcnt = 1;
	sdbp->secondary_links.le_next = dbp->secondaries.lh_first;
	if (dbp->secondaries.lh_first != NULL)
		dbp->secondaries.lh_first->secondary_links.le_prev =
		    &sdbp->secondary_links.le_next;
	dbp->secondaries.lh_first = sdbp;
	sdbp->secondary_links.le_prev = &dbp->secondaries.lh_first;
	DB_RET(DB_THREAD_UNLOCK(dbp));

	if (build)
		return (__db_build_secondary(dbp, ip, txn, sdbp));
	return (0);
}

/*
 * Take sdbp off its primary's list of secondaries: under the primary's
 * thread mutex, or in the primary's close (__db_refresh_cursors), when
 * no other thread may use the primary or its secondaries.
 */
void
__db_secondary_unlink(DB *sdbp)
{
	if (sdbp->secondary_links.le_prev == NULL)
		return;
	if (sdbp->secondary_links.le_next != NULL)
		sdbp->secondary_links.le_next->secondary_links.le_prev =
		    sdbp->secondary_links.le_prev;
	*sdbp->secondary_links.le_prev = sdbp->secondary_links.le_next;
	sdbp->secondary_links.le_next = NULL;
	sdbp->secondary_links.le_prev = NULL;
}

/*
 * __db_secondary_get --
 *	DB->get of a secondary: the primary's data for the secondary key.
 */
int
__db_secondary_get(DB *sdbp, DB_TXN *txn, DBT *skey, DBT *data,
    uint32_t flags)
{
	DB_ASSERT(sdbp->env, F_ISSET(sdbp, DB_AM_SECONDARY));
	return (sdbp->pget(sdbp, txn, skey, NULL, data, flags));
}

/*
 * __db_secondary_release --
 *	Drop a reference to a secondary; the last one closes it.
 */
int
__db_secondary_release(DB *sdbp, uint32_t flags)
{
	DB *primary;
	int doclose;

	primary = sdbp->primary;
	doclose = 0;
	if (primary != NULL) {
		DB_RET(DB_THREAD_LOCK(primary));
		DB_ASSERT(sdbp->env, sdbp->s_refcnt != 0);
		if (--sdbp->s_refcnt == 0) {
			__db_secondary_unlink(sdbp);
			doclose = 1;
		}
		DB_RET(DB_THREAD_UNLOCK(primary));
	} else
		doclose = 1;
	return (doclose ? __db_handle_close(sdbp, NULL, flags) : 0);
}

/*
 * __db_associate_foreign_key --
 *	Record that dbp's keys must exist in fdbp, with the delete action
 *	in flags.
 */
int
__db_associate_foreign_key(DB *fdbp, DB *dbp,
    int (*callback)(DB *, const DBT *, DBT *, const DBT *, int *),
    uint32_t flags)
{
	DB_FOREIGN_INFO *f_info;
	ENV *env;
	int ret;

	env = fdbp->env;
	DB_RET(__os_calloc(env, 1, sizeof(DB_FOREIGN_INFO), &f_info));
	f_info->dbp = dbp;
	f_info->callback = callback;
	f_info->flags = flags;
	if (DB_THREAD_LOCK(fdbp) != 0) {
		__os_free(env, f_info);
		return (DB_RUNRECOVERY);
	}
	ret = 0;
	if (dbp->foreign_db != NULL) {
		__os_free(env, f_info);
		ret = EINVAL;
	} else {
		f_info->next = fdbp->foreign_users;
		fdbp->foreign_users = f_info;
		dbp->foreign_db = fdbp;
	}
	DB_TRET(DB_THREAD_UNLOCK(fdbp));
	return (ret);
}
