/*
 * db/cursor/db_cam_put.cpp --
 *	Cursor put and delete, with secondary indexes and foreign databases
 *	kept in step: before a primary record is written, its new secondary
 *	keys are computed, checked against foreign databases and stored,
 *	and the keys only its old data yielded are removed; before a primary
 *	record is deleted, its secondary entries go and the delete actions
 *	of the foreign databases that use it run.  A delete through a
 *	secondary deletes the primary record.  Everything runs in the
 *	caller's transaction and locker.
 */
#include "kdb_int.h"
#include "db/cursor/db_am_calls.h"

#define	DB_THREAD_LOCK(dbp)						\
	(MUTEX_LOCK((dbp)->env, (dbp)->thread_mutex) != 0 ?		\
	    DB_RUNRECOVERY : 0)
#define	DB_THREAD_UNLOCK(dbp)						\
	(MUTEX_UNLOCK((dbp)->env, (dbp)->thread_mutex) != 0 ?		\
	    DB_RUNRECOVERY : 0)

/* State bits of a put on a primary with secondaries. */
#define	PUT_RMW			0x1	/* Reads take write locks. */
#define	PUT_NO_OLD		0x2	/* There is no old record. */
#define	PUT_OLD_KNOWN		0x4	/* olddata holds the old data. */

/* -------------------------------------------------------------------------
 * The walk over a primary's secondaries, holding a reference on one.
 */
int
__db_secondary_count(DB *dbp, uint32_t *countp)
{
	DB *sdbp;
	uint32_t n;

	n = 0;
	DB_RET(DB_THREAD_LOCK(dbp));
	for (sdbp = dbp->secondaries.lh_first; sdbp != NULL;
	    sdbp = sdbp->secondary_links.le_next)
		n++;
	DB_RET(DB_THREAD_UNLOCK(dbp));
	*countp = n;
	return (0);
}

int
__db_secondary_first(DB *dbp, DB **sdbpp)
{
	DB *sdbp;

	DB_RET(DB_THREAD_LOCK(dbp));
	if ((sdbp = dbp->secondaries.lh_first) != NULL)
		sdbp->s_refcnt++;
	DB_RET(DB_THREAD_UNLOCK(dbp));
	*sdbpp = sdbp;
	return (0);
}

/* Drop the reference on sdbp; the last one unlinks and closes it. */
static int
__db_secondary_drop(DB *sdbp, DB **nextp, DB_TXN *txn)
{
	DB *closeme, *next, *pdbp;
	ENV *env;

	pdbp = sdbp->primary;
	env = sdbp->env;
	closeme = NULL;
	DB_RET(DB_THREAD_LOCK(pdbp));
	DB_ASSERT(env, sdbp->s_refcnt != 0);
	next = sdbp->secondary_links.le_next;
	if (nextp != NULL && next != NULL)
		next->s_refcnt++;
	if (--sdbp->s_refcnt == 0) {
		__db_secondary_unlink(sdbp);
		closeme = sdbp;
	}
	DB_RET(DB_THREAD_UNLOCK(pdbp));
	if (nextp != NULL)
		*nextp = next;
	if (closeme == NULL)
		return (0);
	if (txn != NULL)
		return (__txn_defer_close_event(env, txn, closeme));
	return (__db_handle_close(closeme, NULL, 0));
}

int
__db_secondary_next(DB **sdbpp, DB_TXN *txn)
{
	DB *sdbp;

	if ((sdbp = *sdbpp) == NULL)
		return (0);
	*sdbpp = NULL;
	return (__db_secondary_drop(sdbp, sdbpp, txn));
}

int
__db_secondary_done(DB *sdbp, DB_TXN *txn)
{
	if (sdbp == NULL)
		return (0);
	return (__db_secondary_drop(sdbp, NULL, txn));
}

/* -------------------------------------------------------------------------
 * Helpers.
 */

/* The keys of a callback result: an array, itself, or none. */
static void
__db_skey_list(DBT *skey, DBT **keysp, uint32_t *np)
{
	if (F_ISSET(skey, DB_DBT_KEY_ARRAY)) {
		*keysp = (DBT *)skey->data;
		*np = skey->data == NULL ? 0 : skey->size;
	} else {
		*keysp = skey;
		*np = 1;
	}
}

/* An internal cursor that shares dbc's transaction and locker. */
static int
__dbc_open_peer(DBC *dbc, DB *dbp, DBC **dbcp)
{
	DBC *peer;

	DB_RET(__db_cursor_alloc(dbp, dbc->thread_info, dbc->txn, dbp->type,
	    PGNO_INVALID, 0, dbc->locker, &peer));
	if (F_ISSET(dbc->env, ENV_CDB)) {
		DB_ASSERT(dbc->env, peer->mylock.off == LOCK_INVALID);
		F_SET(peer, DBC_WRITER);
	}
	*dbcp = peer;
	return (0);
}

/* A zero-length partial user-memory item: existence checks read no data. */
static void
__dbt_empty_partial(DBT *dbt)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
}

/* A lookup copy of an item: same bytes, no memory flags. */
static void
__dbt_lookup_copy(DBT *to, const DBT *from)
{
	memset(to, 0, sizeof(*to));
	to->data = from->data;
	to->size = from->size;
}

int
__db_dup_sorted_error(DB *dbp, uint32_t flags)
{
	if (flags != DB_NODUPDATA && !F_ISSET(dbp, DB_AM_SECONDARY))
		__db_errx(dbp->env,
		    "Duplicate data items are not supported with sorted data");
	return (DB_KEYEXIST);
}

uint32_t
__dbc_partial_size(uint32_t old_size, const DBT *partial)
{
	if (old_size < partial->doff + partial->dlen)
		return (partial->doff + partial->size);
	return (old_size + partial->size - partial->dlen);
}

/*
 * __dbc_merge_partial --
 *	The whole new item of a partial put onto old.
 */
int
__dbc_merge_partial(DB *dbp, const DBT *old, const DBT *partial, DBT *newp)
{
	BTREE *t;
	uint8_t *buf;
	uint32_t len, size;
	int pad;

	DB_ASSERT(dbp->env, F_ISSET(partial, DB_DBT_PARTIAL));
	memset(newp, 0, sizeof(*newp));
	size = __dbc_partial_size(old->size, partial);
	DB_RET(__os_malloc(dbp->env, size, &buf));
	t = (BTREE *)dbp->bt_internal;
	pad = F_ISSET(dbp, DB_AM_FIXEDLEN) && t != NULL ? t->re_pad : 0;
	memset(buf, pad, size);
	len = old->size < partial->doff ? old->size : partial->doff;
	if (len > 0)
		memcpy(buf, old->data, len);
	if (partial->size > 0)
		memcpy(buf + partial->doff, partial->data, partial->size);
	if (partial->doff + partial->dlen < old->size)
		memcpy(buf + partial->doff + partial->size,
		    (uint8_t *)old->data + partial->doff + partial->dlen,
		    old->size - (partial->doff + partial->dlen));
	newp->data = buf;
	newp->size = size;
	return (0);
}

/* -------------------------------------------------------------------------
 * Put.
 */

/*
 * The put of __dbc_put_core, once.  The off-page duplicate tree's cursor
 * works while its owner holds its leaf latched, so it never waits for the
 * file's allocation lock (DBC_ALLOC_DEFER): refused, DB_ALLOC_WAIT comes
 * back with nothing in the tree changed, and every page goes back with
 * the work cursor.  Under an allocation lock the caller holds
 * (DBC_ALLOC_HELD on dbc), the work and tree cursors hold it too.
 */
static int
__dbc_put_once(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DBC *opd, *work;
	DBC_AM_STATE *cp;
	db_pgno_t pgno;
	uint32_t held;
	int ret;

	cp = dbc->internal;
	work = NULL;
	held = dbc->flags & DBC_ALLOC_HELD;
	if (cp->opd != NULL &&
	    (flags == DB_AFTER || flags == DB_BEFORE || flags == DB_CURRENT)) {
		if (dbc->dbtype == DB_HASH &&
		    F_ISSET(BT_CURSOR_OF(cp->opd), C_DELETED))
			return (DB_NOTFOUND);
		if (dbc->am_writelock != NULL)
			DB_RET(dbc->am_writelock(dbc));
		DB_RET(__dbc_duplicate(dbc, &work, DB_POSITION));
		opd = work->internal->opd;
		opd->flags |= DBC_ALLOC_DEFER | held;
		ret = opd->am_put(opd, key, data, flags, NULL);
	} else {
		if (F_ISSET(dbc, DBC_TRANSIENT | DBC_PARTITIONED))
			work = dbc;
		else
			DB_RET(__dbc_idup(dbc, &work, (flags == DB_AFTER ||
			    flags == DB_BEFORE || flags == DB_CURRENT) ?
			    DB_POSITION : 0));
		work->flags |= held;
		pgno = PGNO_INVALID;
		ret = work->am_put(work, key, data, flags, &pgno);
		if (ret == 0 && pgno != PGNO_INVALID &&
		    (ret = __dbc_open_offpage_dup(dbc, pgno,
		    work->internal->opd, &work->internal->opd)) == 0) {
			opd = work->internal->opd;
			opd->internal->parent = work;
			opd->flags |= DBC_ALLOC_DEFER | held;
			ret = opd->am_put(opd, key, data,
			    flags == DB_NOOVERWRITE ? DB_KEYLAST : flags, NULL);
		}
	}
	DB_TRET(__dbc_finish_op(dbc, work, ret));
	if (dbc->internal->opd != NULL)
		dbc->internal->opd->flags &=
		    ~(uint32_t)(DBC_ALLOC_DEFER | DBC_ALLOC_HELD);
	return (ret);
}

/*
 * __dbc_put_core --
 *	The store through the access method, into an off-page duplicate
 *	tree when the item goes there.  A tree's put that needs the file's
 *	allocation lock held elsewhere comes back with every page given
 *	back: the lock is waited for here and held while the put is made
 *	again.
 */
int
__dbc_put_core(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB_LOCK alock;
	int ret;

	LOCK_INIT(alock);
	while ((ret = __dbc_put_once(dbc, key, data, flags)) ==
	    DB_ALLOC_WAIT && (ret = __db_alloc_lock_wait(dbc, &alock)) == 0)
		;
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	return (ret);
}

/*
 * __dbc_remove_stale_secondary_keys --
 *	Remove from sdbp the keys the old data yielded and the new entry E
 *	does not hold; keys of E found unchanged lose DB_DBT_VALUE_SET.
 *	DB_KEYEXIST: nothing of E is left to write.
 */
static int
__dbc_remove_stale_secondary_keys(DB *sdbp, DBC *dbc, DBT *skey, DBT *pkey,
    DBT *olddata)
{
	int (*cmp)(DB *, const DBT *, const DBT *);
	DB *pdbp;
	DBC *sdbc;
	DBT oskey, tk, tp, *newkeys, *oldkeys;
	ENV *env;
	uint32_t i, j, nnew, nold, rmw, unchanged;
	int found, ret, swap;

	pdbp = sdbp->primary;
	env = dbc->env;
	sdbc = NULL;
	memset(&oskey, 0, sizeof(oskey));
	if ((ret = sdbp->secondary_callback(sdbp,
	    pkey, olddata, &oskey)) != 0) {
		if (ret == DB_DONOTINDEX || (F_ISSET(&oskey,
		    DB_DBT_KEY_ARRAY) && oskey.size == 0))
			ret = 0;
		__db_secondary_keys_free(env, &oskey);
		return (ret);
	}
	DB_ERR(__db_secondary_keys_check(sdbp, &oskey));
	__db_skey_list(&oskey, &oldkeys, &nold);
	if (F_ISSET(skey, DB_DBT_KEY_ARRAY))
		__db_skey_list(skey, &newkeys, &nnew);
	else if (F_ISSET(skey, DB_DBT_VALUE_SET)) {
		newkeys = skey;
		nnew = 1;
	} else {
		newkeys = NULL;
		nnew = 0;
	}
	cmp = ((BTREE *)sdbp->bt_internal)->bt_compare != NULL ?
	    ((BTREE *)sdbp->bt_internal)->bt_compare : __bam_compare_default;
	rmw = DBC_ORDINARY_LOCKING(dbc) ? DB_RMW : 0;
	swap = __db_secondary_swaps(pdbp, sdbp);
	unchanged = 0;

	for (i = 0; i < nold; i++) {
		found = 0;
		for (j = 0; j < nnew; j++)
			if (cmp(sdbp, &oldkeys[i], &newkeys[j]) == 0) {
				F_CLR(&newkeys[j], DB_DBT_VALUE_SET);
				unchanged++;
				found = 1;
				break;
			}
		if (found)
			continue;
		if (sdbc == NULL)
			DB_ERR(__dbc_open_peer(dbc, sdbp, &sdbc));
		if (swap)
			__db_recno_swap(pkey);
		__dbt_lookup_copy(&tk, &oldkeys[i]);
		__dbt_lookup_copy(&tp, pkey);
		ret = __dbc_get_dispatch(sdbc, &tk, &tp, DB_GET_BOTH | rmw);
		if (ret == 0)
			ret = __dbc_delete_entry(sdbc, DB_UPDATE_SECONDARY);
		else if (ret == DB_NOTFOUND)
			ret = __db_secondary_corrupt_report(pdbp);
		if (swap)
			__db_recno_swap(pkey);
		if (ret != 0)
			goto err;
	}

err:	__db_secondary_keys_free(env, &oskey);
	if (sdbc != NULL)
		DB_TRET(__dbc_release(sdbc));
	if (ret == 0 && unchanged == nnew)
		ret = DB_KEYEXIST;
	return (ret);
}

/* Every key of E must exist in the foreign database fdbp. */
static int
__dbc_check_foreign_keys(DBC *dbc, DB *fdbp, DBT *skey, uint32_t rmw)
{
	DBC *fdbc;
	DBT tdata, tk, *keys;
	uint32_t i, n;
	int ret;

	DB_RET(__db_cursor_alloc(fdbp, dbc->thread_info, dbc->txn,
	    fdbp->type, PGNO_INVALID, 0, dbc->locker, &fdbc));
	__db_skey_list(skey, &keys, &n);
	ret = 0;
	for (i = 0; i < n && ret == 0; i++) {
		__dbt_lookup_copy(&tk, &keys[i]);
		__dbt_empty_partial(&tdata);
		ret = __dbc_get_dispatch(fdbc, &tk, &tdata, DB_SET | rmw);
		if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY)
			ret = DB_FOREIGN_CONFLICT;
	}
	DB_TRET(__dbc_release(fdbc));
	return (ret);
}

/* Write the keys of E still marked DB_DBT_VALUE_SET into sdbp. */
static int
__dbc_write_secondary_keys(DBC *dbc, DB *sdbp, DBT *skey, DBT *pkey,
    uint32_t rmw)
{
	DB *pdbp;
	DBC *sdbc;
	DBT tdata, tk, tp, *keys;
	uint32_t i, n;
	int ret, swap, t_ret;

	pdbp = sdbp->primary;
	DB_RET(__dbc_open_peer(dbc, sdbp, &sdbc));
	swap = __db_secondary_swaps(pdbp, sdbp);
	if (swap)
		__db_recno_swap(pkey);
	__db_skey_list(skey, &keys, &n);
	ret = 0;
	for (i = 0; i < n && ret == 0; i++) {
		if (!F_ISSET(&keys[i], DB_DBT_VALUE_SET))
			continue;
		__dbt_lookup_copy(&tk, &keys[i]);
		if (!F_ISSET(sdbp, DB_AM_DUP)) {
			memset(&tdata, 0, sizeof(tdata));
			tdata.flags = DB_DBT_MALLOC;
			ret = __dbc_get_dispatch(sdbc, &tk, &tdata,
			    DB_SET | rmw);
			if (ret == 0) {
				t_ret = __bam_compare_default(sdbp,
				    &tdata, pkey);
				__os_ufree(sdbp->env, tdata.data);
				if (t_ret == 0)
					continue;
				__db_errx(sdbp->env, "%s%s",
			    "Put results in a non-unique secondary key in an ",
				    "index not configured to support duplicates");
				ret = EINVAL;
				break;
			}
		} else if (!F_ISSET(sdbp, DB_AM_DUPSORT)) {
			__dbt_lookup_copy(&tp, pkey);
			ret = __dbc_get_dispatch(sdbc, &tk, &tp,
			    DB_GET_BOTH | rmw);
			if (ret == 0)
				continue;
		}
		if (ret != 0 && ret != DB_NOTFOUND && ret != DB_KEYEMPTY)
			break;
		__dbt_lookup_copy(&tk, &keys[i]);
		ret = __dbc_put_entry(sdbc, &tk, pkey, DB_UPDATE_SECONDARY);
		if (ret == DB_KEYEXIST)
			ret = 0;
	}
	if (swap)
		__db_recno_swap(pkey);
	DB_TRET(__dbc_release(sdbc));
	return (ret);
}

/*
 * __dbc_put_new_secondary_keys --
 *	Compute, check and write every secondary's keys of the new data.
 */
static int
__dbc_put_new_secondary_keys(DBC *dbc, DBT *pkey, DBT *newdata, DBT *olddata,
    uint32_t s_count, DBT *s_keys, uint32_t *statep)
{
	DB *pdbp, *sdbp;
	DBT *skey, *keys;
	ENV *env;
	uint32_t i, n, rmw;
	int ret;

	pdbp = dbc->dbp;
	env = dbc->env;
	rmw = (*statep & PUT_RMW) ? DB_RMW : 0;
	skey = s_keys;
	DB_RET(__db_secondary_first(pdbp, &sdbp));
	for (ret = 0; sdbp != NULL && ret == 0;
	    ret = __db_secondary_next(&sdbp, dbc->txn), skey++) {
		DB_ASSERT(env, (uint32_t)(skey - s_keys) < s_count);
		if ((*statep & PUT_OLD_KNOWN) && !(*statep & PUT_NO_OLD) &&
		    FLD_ISSET(sdbp->assoc_flags, DB_ASSOC_IMMUTABLE_KEY))
			continue;
		if ((ret = sdbp->secondary_callback(sdbp,
		    pkey, newdata, skey)) != 0) {
			if (ret != DB_DONOTINDEX)
				break;
			memset(skey, 0, sizeof(*skey));
			skey->flags = DB_DBT_KEY_ARRAY;
			ret = 0;
		}
		if ((ret = __db_secondary_keys_check(sdbp, skey)) != 0)
			break;
		__db_skey_list(skey, &keys, &n);
		if (sdbp->foreign_db != NULL && n > 0 &&
		    (ret = __dbc_check_foreign_keys(dbc,
		    sdbp->foreign_db, skey, rmw)) != 0)
			break;
		for (i = 0; i < n; i++)
			F_SET(&keys[i], DB_DBT_VALUE_SET);
		if ((*statep & PUT_OLD_KNOWN) && !(*statep & PUT_NO_OLD)) {
			ret = __dbc_remove_stale_secondary_keys(sdbp, dbc,
			    skey, pkey, olddata);
			if (ret == DB_KEYEXIST) {
				ret = 0;
				continue;
			}
			if (ret != 0)
				break;
		}
		if (n > 0) {
			if ((ret = __dbc_write_secondary_keys(dbc,
			    sdbp, skey, pkey, rmw)) != 0)
				break;
			F_SET(skey, DB_DBT_VALUE_SET);
		}
	}
	if (sdbp != NULL)
		(void)__db_secondary_done(sdbp, dbc->txn);
	return (ret);
}

/* Fetch the old data of pkey through a duplicate made without position. */
static int
__dbc_put_fetch_old(DBC *dbc, DBT *pkey, DBT *olddata, uint32_t *statep)
{
	DBC *work;
	DBT tk;
	int ret;

	DB_RET(__dbc_idup(dbc, &work, 0));
	__dbt_lookup_copy(&tk, pkey);
	F_SET(&tk, DB_DBT_VALUE_SET);
	memset(olddata, 0, sizeof(*olddata));
	olddata->flags = DB_DBT_MALLOC;
	ret = __dbc_get_dispatch(work, &tk, olddata,
	    DB_SET | ((*statep & PUT_RMW) ? DB_RMW : 0));
	if (ret == DB_NOTFOUND || ret == DB_KEYEMPTY) {
		*statep |= PUT_NO_OLD;
		memset(olddata, 0, sizeof(*olddata));
		ret = 0;
	} else if (ret == 0)
		*statep |= PUT_OLD_KNOWN;
	DB_TRET(__dbc_release(work));
	return (ret);
}

/*
 * __dbc_append_record --
 *	Append data as a new record of a recno or queue file through dbc,
 *	its record number into key; method names the call in the error for
 *	any other type.  A copy of the data the append made is freed.
 */
int
__dbc_append_record(DBC *dbc, DBT *key, const DBT *data, const char *method)
{
	DB *dbp;
	DBT tdata;
	ENV *env;
	int ret;

	dbp = dbc->dbp;
	env = dbc->env;
	tdata = *data;
	switch (dbp->type) {
	case DB_RECNO:
		ret = __ram_append_record(dbc, key, &tdata);
		break;
	case DB_QUEUE:
		ret = __qam_append_record(dbc, key, &tdata);
		break;
	default:
		DB_ASSERT(env, dbp->type == DB_QUEUE || dbp->type == DB_RECNO);
		ret = __db_flags_error(env, method, 0);
		break;
	}
	if (tdata.data != data->data && F_ISSET(&tdata, DB_DBT_APP_ALLOCATED))
		__os_free(env, tdata.data);
	return (ret);
}

/* The append of a put on a primary with secondaries. */
static int
__dbc_put_append(DBC *dbc, DBT *key, DBT *data, uint32_t *statep)
{
	DBC *work;
	ENV *env;
	int ret;

	env = dbc->env;
	if (F_ISSET(dbc, DBC_TRANSIENT))
		work = dbc;
	else
		DB_RET(__dbc_idup(dbc, &work, 0));
	ret = __dbc_append_record(work, key, data, "DBC->put");
	if (ret == 0 && F_ISSET(key, DB_DBT_USERCOPY))
		ret = __dbt_usercopy(env, key);
	*statep |= PUT_NO_OLD;
	DB_TRET(__dbc_finish_op(dbc, work, ret));
	return (ret);
}

/* A fixed-length record: too long is an error, too short is padded. */
static int
__dbc_put_fixed_length(DBC *dbc, DBT *newdata, int owned)
{
	BTREE *t;
	ENV *env;
	uint8_t *buf;

	env = dbc->env;
	t = (BTREE *)dbc->dbp->bt_internal;
	if (newdata->size > t->re_len)
		return (__db_record_too_long_error(env, newdata->size,
		    t->re_len));
	if (newdata->size == t->re_len)
		return (0);
	if (owned) {
		buf = (uint8_t *)newdata->data;
		DB_RET(__os_realloc(env, t->re_len, &buf));
	} else {
		DB_RET(__os_malloc(env, t->re_len, &buf));
		if (newdata->size > 0)
			memcpy(buf, newdata->data, newdata->size);
	}
	memset(buf + newdata->size, t->re_pad, t->re_len - newdata->size);
	newdata->data = buf;
	newdata->size = t->re_len;
	return (0);
}

/*
 * __dbc_put_primary --
 *	The secondary-index work of a put on a primary, before the primary
 *	record itself is stored.
 */
static int
__dbc_put_primary(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB *dbp, *sdbp;
	DBT *all_skeys, curkey, newdata, olddata, *pkey, tdata;
	ENV *env;
	uint32_t i, s_count, state;
	int newowned, ret;

	dbp = dbc->dbp;
	env = dbc->env;
	all_skeys = NULL;
	memset(&curkey, 0, sizeof(curkey));
	memset(&olddata, 0, sizeof(olddata));
	newdata = *data;
	newowned = 0;
	sdbp = NULL;
	state = 0;

	DB_RET(__db_secondary_count(dbp, &s_count));
	DB_RET(__os_calloc(env, s_count == 0 ? 1 : s_count, sizeof(DBT),
	    &all_skeys));
	DB_ASSERT(env, flags == DB_APPEND || flags == DB_CURRENT ||
	    flags == DB_KEYFIRST || flags == DB_KEYLAST ||
	    flags == DB_NOOVERWRITE || flags == DB_OVERWRITE_DUP);
	if (DBC_ORDINARY_LOCKING(dbc))
		state |= PUT_RMW;

	pkey = key;
	if (flags == DB_CURRENT) {
		olddata.flags = DB_DBT_MALLOC;
		ret = __dbc_get_dispatch(dbc, &curkey, &olddata,
		    DB_CURRENT | ((state & PUT_RMW) ? DB_RMW : 0));
		if (ret == DB_KEYEMPTY)
			ret = DB_NOTFOUND;
		if (ret != 0)
			goto err;
		state |= PUT_OLD_KNOWN;
		pkey = &curkey;
	} else if (flags == DB_APPEND)
		DB_ERR(__dbc_put_append(dbc, key, data, &state));

	if (flags == DB_NOOVERWRITE) {
		F_SET(pkey, DB_DBT_VALUE_SET);
		__dbt_empty_partial(&tdata);
		ret = __dbc_get_dispatch(dbc, pkey, &tdata, DB_SET);
		F_CLR(pkey, DB_DBT_VALUE_SET);
		if (ret == 0 || ret == DB_KEYEMPTY)
			ret = DB_KEYEXIST;
		if (ret != DB_NOTFOUND)
			goto err;
		ret = 0;
	}

	if (F_ISSET(data, DB_DBT_PARTIAL)) {
		if (!(state & (PUT_OLD_KNOWN | PUT_NO_OLD))) {
			DB_ASSERT(env, flags != DB_CURRENT);
			DB_ERR(__dbc_put_fetch_old(dbc, pkey, &olddata,
			    &state));
		}
		DB_ERR(__dbc_merge_partial(dbp, &olddata, data, &newdata));
		newowned = 1;
	}
	if (F_ISSET(dbp, DB_AM_FIXEDLEN) || dbp->type == DB_QUEUE) {
		DB_ERR(__dbc_put_fixed_length(dbc, &newdata, newowned));
		if (newdata.data != data->data)
			newowned = 1;
	}

	DB_ERR(__dbc_put_new_secondary_keys(dbc, pkey, &newdata, &olddata,
	    s_count, all_skeys, &state));

	if (!(state & (PUT_OLD_KNOWN | PUT_NO_OLD))) {
		DB_ASSERT(env, flags != DB_CURRENT);
		DB_ERR(__dbc_put_fetch_old(dbc, pkey, &olddata, &state));
		if (!(state & PUT_NO_OLD)) {
			DB_ERR(__db_secondary_first(dbp, &sdbp));
			for (i = 0; sdbp != NULL && ret == 0;
			    ret = __db_secondary_next(&sdbp, dbc->txn), i++) {
				DB_ASSERT(env, i < s_count);
				if (FLD_ISSET(sdbp->assoc_flags,
				    DB_ASSOC_IMMUTABLE_KEY))
					continue;
				ret = __dbc_remove_stale_secondary_keys(sdbp,
				    dbc, &all_skeys[i], pkey, &olddata);
				if (ret == DB_KEYEXIST)
					ret = 0;
				if (ret != 0)
					break;
			}
		}
	}

err:	DB_TRET(__dbc_finish_op(dbc, NULL, ret));
	if (newowned)
		__os_free(env, newdata.data);
	__os_ufree(env, olddata.data);
	if (sdbp != NULL)
		(void)__db_secondary_done(sdbp, dbc->txn);
	for (i = 0; i < s_count; i++)
		__db_secondary_keys_free(env, &all_skeys[i]);
	__os_free(env, all_skeys);
	return (ret);
}

/*
 * __dbc_put_entry --
 *	The body of DBcursor->put and of every internal cursor put.
 */
int
__dbc_put_entry(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB *dbp;
	int primary, ret;

	dbp = dbc->dbp;
	if (flags == 0 || flags == DB_UPDATE_SECONDARY)
		flags = DB_KEYLAST;
	else if (flags == DB_OVERWRITE_DUP && !F_ISSET(dbp, DB_AM_DUPSORT))
		flags = DB_KEYLAST;
	DB_RET(__dbc_write_access(dbc));

	primary = dbp->secondaries.lh_first != NULL;
	if (primary) {
		if ((ret = __dbc_put_primary(dbc, key, data, flags)) != 0 ||
		    flags == DB_APPEND)
			goto done;
	}
	if (DB_IS_COMPRESSED(dbp))
		ret = __bamc_compressed_put(dbc, key, data, flags);
	else
		ret = __dbc_put_core(dbc, key, data, flags);
done:	if (primary)
		__dbc_write_done(dbc);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Delete.
 */

/*
 * __dbc_delete_core --
 *	The removal through the access method.
 */
int
__dbc_delete_core(DBC *dbc, uint32_t flags)
{
	DB *dbp;
	DBC *opd;
	DBC_AM_STATE *cp;
	int ret, t_ret;

	(void)flags;
	dbp = dbc->dbp;
	cp = dbc->internal;
	if ((opd = cp->opd) != NULL) {
		if (dbc->am_writelock != NULL)
			DB_RET(dbc->am_writelock(dbc));
		ret = opd->am_del(opd, 0);
	} else
		ret = dbc->am_del(dbc, 0);
	if (ret == 0 && F_ISSET(dbp, DB_AM_READ_UNCOMMITTED) &&
	    cp->lock_mode == DB_LOCK_WRITE) {
		t_ret = LOCK_ISSET(cp->lock) ?
		    __db_pagelock_put(dbc, &cp->lock) : 0;
		if (t_ret == 0)
			cp->lock_mode = DB_LOCK_WAS_WRITE;
		if (t_ret == 0 && cp->page != NULL)
			t_ret = __memp_downgrade_shared(dbp->cache_file,
			    cp->page);
		ret = t_ret;
	}
	return (ret);
}

/* A delete through a secondary deletes the primary record. */
static int
__dbc_delete_via_primary(DBC *dbc)
{
	DB *pdbp, *sdbp;
	DBC *pdbc;
	DBT pkey, skey, tdata, tk;
	ENV *env;
	int ret;

	sdbp = dbc->dbp;
	pdbp = sdbp->primary;
	env = dbc->env;
	__dbt_empty_partial(&skey);
	memset(&pkey, 0, sizeof(pkey));
	pkey.flags = DB_DBT_MALLOC;
	DB_RET(__dbc_get(dbc, &skey, &pkey, DB_CURRENT));
	if (__db_secondary_swaps(pdbp, sdbp))
		__db_recno_swap(&pkey);
	if ((ret = __dbc_open_peer(dbc, pdbp, &pdbc)) != 0)
		goto err;
	__dbt_empty_partial(&tdata);
	__dbt_lookup_copy(&tk, &pkey);
	ret = __dbc_get_dispatch(pdbc, &tk, &tdata,
	    DB_SET | (DBC_ORDINARY_LOCKING(dbc) ? DB_RMW : 0));
	if (ret == 0)
		ret = __dbc_delete_entry(pdbc, 0);
	else if (ret == DB_NOTFOUND)
		ret = __db_secondary_corrupt_report(pdbp);
	DB_TRET(__dbc_release(pdbc));
err:	__os_ufree(env, pkey.data);
	return (ret);
}

/* Remove the secondary entries of the primary record under dbc. */
static int
__dbc_delete_from_secondaries(DBC *dbc)
{
	DBT pdata, pkey;
	int ret;

	memset(&pkey, 0, sizeof(pkey));
	memset(&pdata, 0, sizeof(pdata));
	pkey.flags = pdata.flags = DB_DBT_MALLOC;
	DB_RET(__dbc_get(dbc, &pkey, &pdata, DB_CURRENT));
	ret = __dbc_delete_secondary_keys(dbc, &pkey, &pdata);
	__os_ufree(dbc->env, pkey.data);
	__os_ufree(dbc->env, pdata.data);
	return (ret);
}

/*
 * __dbc_delete_secondary_keys --
 *	Remove the secondary entries of the primary record pkey/pdata that
 *	dbc stands on (a queue consume, which holds the record, passes it).
 */
int
__dbc_delete_secondary_keys(DBC *dbc, DBT *pkey, DBT *pdata)
{
	DB *pdbp, *sdbp;
	DBC *sdbc;
	DBT skey, tk, tp, *keys;
	ENV *env;
	uint32_t i, n, rmw;
	int ret, swap;

	pdbp = dbc->dbp;
	env = dbc->env;
	memset(&skey, 0, sizeof(skey));
	rmw = DBC_ORDINARY_LOCKING(dbc) ? DB_RMW : 0;

	DB_ERR(__db_secondary_first(pdbp, &sdbp));
	for (; sdbp != NULL && ret == 0;
	    ret = __db_secondary_next(&sdbp, dbc->txn)) {
		memset(&skey, 0, sizeof(skey));
		if ((ret = sdbp->secondary_callback(sdbp,
		    pkey, pdata, &skey)) != 0) {
			if (ret == DB_DONOTINDEX) {
				ret = 0;
				continue;
			}
			break;
		}
		if ((ret = __db_secondary_keys_check(sdbp, &skey)) != 0)
			break;
		__db_skey_list(&skey, &keys, &n);
		if (n == 0) {
			__db_secondary_keys_free(env, &skey);
			continue;
		}
		if ((ret = __dbc_open_peer(dbc, sdbp, &sdbc)) != 0)
			break;
		swap = __db_secondary_swaps(pdbp, sdbp);
		for (i = 0; i < n && ret == 0; i++) {
			if (swap)
				__db_recno_swap(pkey);
			__dbt_lookup_copy(&tk, &keys[i]);
			__dbt_lookup_copy(&tp, pkey);
			ret = __dbc_get_dispatch(sdbc, &tk, &tp,
			    DB_GET_BOTH | rmw);
			if (ret == 0)
				ret = __dbc_delete_entry(sdbc,
				    DB_UPDATE_SECONDARY);
			else if (ret == DB_NOTFOUND)
				ret = __db_secondary_corrupt_report(pdbp);
			if (swap)
				__db_recno_swap(pkey);
		}
		__db_secondary_keys_free(env, &skey);
		DB_TRET(__dbc_release(sdbc));
		if (ret != 0)
			break;
	}
	if (sdbp != NULL)
		(void)__db_secondary_done(sdbp, dbc->txn);
err:	__db_secondary_keys_free(env, &skey);
	return (ret);
}

/* Close the cursors of one foreign action; the first error wins. */
static int
__dbc_foreign_close(DBC *sdbc, DBC *pdbc, int ret)
{

	if (sdbc != NULL)
		DB_TRET(__dbc_release(sdbc));
	if (pdbc != NULL)
		DB_TRET(__dbc_release(pdbc));
	return (ret);
}

/* The delete action of one user of the foreign key fkey. */
static int
__dbc_foreign_action(DBC *dbc, DB_FOREIGN_INFO *f_info, DBT *fkey)
{
	DB *pdbp, *sdbp;
	DBC *pdbc, *sdbc;
	DBT pdata, pkey, tkey;
	ENV *env;
	uint32_t rmw;
	int alldb, changed, cds, ret;

	env = dbc->env;
	sdbp = f_info->dbp;
	pdbp = sdbp->primary;
	sdbc = pdbc = NULL;
	cds = F_ISSET(env, ENV_CDB) != 0;
	alldb = cds && F_ISSET(env->dbenv, DB_ENV_CDB_ALLDB);
	rmw = f_info->flags != DB_FOREIGN_ABORT &&
	    DBC_ORDINARY_LOCKING(dbc) ? DB_RMW : 0;

	if (f_info->flags == DB_FOREIGN_ABORT || !cds || alldb) {
		if ((ret = __db_cursor_alloc(sdbp, dbc->thread_info, dbc->txn,
		    sdbp->type, PGNO_INVALID, 0, dbc->locker, &sdbc)) == 0 &&
		    f_info->flags == DB_FOREIGN_NULLIFY)
			ret = __db_cursor_alloc(pdbp, dbc->thread_info,
			    dbc->txn, pdbp->type, PGNO_INVALID, 0,
			    dbc->locker, &pdbc);
		if (ret == 0 && alldb) {
			DB_ASSERT(env, sdbc->mylock.off == LOCK_INVALID);
			F_SET(sdbc, DBC_WRITER);
			if (pdbc != NULL) {
				DB_ASSERT(env,
				    pdbc->mylock.off == LOCK_INVALID);
				F_SET(pdbc, DBC_WRITER);
			}
		}
	} else {
		if ((ret = __db_cursor_open(sdbp, dbc->thread_info, dbc->txn,
		    &sdbc, DB_WRITECURSOR)) == 0 &&
		    f_info->flags == DB_FOREIGN_NULLIFY &&
		    (ret = __db_cursor_alloc(pdbp, dbc->thread_info, dbc->txn,
		    pdbp->type, PGNO_INVALID, 0, dbc->locker, &pdbc)) == 0)
			F_SET(pdbc, DBC_WRITER);
	}
	if (ret != 0)
		return (__dbc_foreign_close(sdbc, pdbc, ret));

	/* The gets return the key into the cursor's memory, not fkey's. */
	__dbt_lookup_copy(&tkey, fkey);
	fkey = &tkey;
	memset(&pkey, 0, sizeof(pkey));
	memset(&pdata, 0, sizeof(pdata));
	ret = __dbc_secondary_pget(sdbc, fkey, &pkey, &pdata, DB_SET | rmw);
	if (ret == DB_NOTFOUND)
		return (__dbc_foreign_close(sdbc, pdbc, 0));
	if (ret != 0)
		return (__dbc_foreign_close(sdbc, pdbc, ret));
	if (f_info->flags == DB_FOREIGN_ABORT)
		return (__dbc_foreign_close(sdbc, pdbc, DB_FOREIGN_CONFLICT));

	while (ret == 0) {
		if (f_info->flags == DB_FOREIGN_CASCADE) {
			if ((ret = __dbc_delete_entry(sdbc, 0)) != 0) {
				__db_err(env, ret, "Attempt to execute "
				    "cascading delete in a foreign index "
				    "failed");
				break;
			}
		} else {
			changed = 0;
			if ((ret = f_info->callback(sdbp, &pkey, &pdata,
			    fkey, &changed)) != 0) {
				__db_err(env, ret,
				    "Foreign database application callback");
				break;
			}
			if (changed && (ret = __dbc_put_entry(pdbc, &pkey,
			    &pdata, DB_KEYFIRST)) != 0) {
				__db_err(env, ret, "Attempt to overwrite item "
				    "in foreign database with nullified "
				    "value failed");
				break;
			}
		}
		ret = __dbc_secondary_pget(sdbc, fkey, &pkey, &pdata,
		    DB_NEXT_DUP | rmw);
		if (ret == DB_NOTFOUND) {
			ret = 0;
			break;
		}
	}
	return (__dbc_foreign_close(sdbc, pdbc, ret));
}

/* The delete actions of every database that uses the key under dbc. */
static int
__dbc_delete_foreign_check(DBC *dbc)
{
	DB_FOREIGN_INFO *f_info;
	DBT fkey, tdata;
	int ret;

	memset(&fkey, 0, sizeof(fkey));
	fkey.flags = DB_DBT_MALLOC;
	__dbt_empty_partial(&tdata);
	DB_RET(__dbc_get(dbc, &fkey, &tdata, DB_CURRENT));
	ret = 0;
	for (f_info = dbc->dbp->foreign_users; f_info != NULL && ret == 0;
	    f_info = f_info->next)
		ret = __dbc_foreign_action(dbc, f_info, &fkey);
	__os_ufree(dbc->env, fkey.data);
	return (ret);
}

/*
 * __dbc_delete_entry --
 *	The body of DBcursor->del and of every internal cursor delete.
 */
int
__dbc_delete_entry(DBC *dbc, uint32_t flags)
{
	DB *dbp;
	int ret;

	dbp = dbc->dbp;
	DB_RET(__dbc_write_access(dbc));
	if (F_ISSET(dbp, DB_AM_SECONDARY) && flags != DB_UPDATE_SECONDARY)
		ret = __dbc_delete_via_primary(dbc);
	else {
		ret = 0;
		if (dbp->foreign_users != NULL)
			ret = __dbc_delete_foreign_check(dbc);
		if (ret == 0 && dbp->secondaries.lh_first != NULL)
			ret = __dbc_delete_from_secondaries(dbc);
		if (ret == 0)
			ret = DB_IS_COMPRESSED(dbp) ?
			    __bamc_compressed_del(dbc, flags) :
			    __dbc_delete_core(dbc, flags);
	}
	__dbc_write_done(dbc);
	return (ret);
}

/*
 * __dbc_bulk_delete --
 *	DB->del with a bulk buffer on a compressed B-tree.
 */
int
__dbc_bulk_delete(DBC *dbc, DBT *key, uint32_t flags)
{
	int ret;

	DB_ASSERT(dbc->env, DB_IS_COMPRESSED(dbc->dbp));
	DB_RET(__dbc_write_access(dbc));
	ret = __bamc_compressed_bulk_del(dbc, key, flags);
	__dbc_write_done(dbc);
	return (ret);
}
