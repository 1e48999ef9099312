/*
 * db/ops/db_join.cpp --
 *	Join cursors: DB->join over cursors positioned on secondary indexes
 *	returns, one by one, every primary key found in the duplicate set of
 *	every cursor, with its primary record.  The join works on copies of
 *	the caller's cursors, which stay the caller's; it only reads.
 *
 *	The outer cursor (position 0, the one with the fewest duplicates
 *	unless DB_JOIN_NOSORT) supplies the candidates; each other cursor is
 *	asked for a duplicate equal to the candidate.  With sorted duplicates
 *	a working cursor restarts from the first duplicate that matched the
 *	current candidate instead of from the caller's position.
 */
#include "kdb_int.h"
#include "db/cursor/db_cursor.h"

#define	JOIN_RETRY_KEY	0x1	/* The next get returns the same candidate. */

/* The get modifiers a join get passes to every cursor get. */
#define	JOIN_MODIFIERS							\
	(DB_READ_COMMITTED | DB_READ_UNCOMMITTED | DB_RMW)

/* The memory flags with which a key is not read in place. */
#define	JOIN_KEY_OWN_MEMORY						\
	(DB_DBT_MALLOC | DB_DBT_USERCOPY | DB_DBT_USERMEM)
#define	JOIN_DATA_OWN_MEMORY						\
	(DB_DBT_MALLOC | DB_DBT_REALLOC | DB_DBT_USERCOPY | DB_DBT_USERMEM)

#define	JOIN_KEY_INITIAL_SIZE	256

typedef struct __join_cursor {
	uint8_t	 *j_exhausted;		/* Per cursor: move past the current. */
	DBC	**j_curslist;		/* The caller's cursors, null-ended. */
	DBC	**j_firstdup;		/* First matching duplicate, or NULL. */
	DBC	**j_workcurs;		/* Working copies, or NULL. */
	DB	 *j_primary;
	DBT	  j_key;		/* Secondary keys land here. */
	DBT	  j_data;		/* The primary record, join's memory. */
	DBT	  j_cand;		/* The candidate primary key. */
	uint32_t  j_ncurs;
	uint32_t  flags;		/* JOIN_RETRY_KEY */
} JOIN_CURSOR;

#define	JOIN_OF(dbc)	((JOIN_CURSOR *)(void *)(dbc)->internal)

static int __db_join_close_pp(DBC *dbc);
static int __db_join_get_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags);

/* Put and del, and the slots a join cursor does not serve, refuse. */
template <typename... Args>
static int
__db_join_refuse(DBC *dbc, Args...)
{
	(void)dbc;
	return (EINVAL);
}

static int
__db_join_dup(DBC *dbc, DBC **dbcp)
{
	return (__dbc_duplicate(dbc, dbcp, DB_POSITION));
}

/* Close a working cursor slot, keeping the first error. */
static int
__db_join_close_slot(DBC **slot, int ret)
{
	if (*slot != NULL) {
		DB_TRET(__dbc_release(*slot));
		*slot = NULL;
	}
	return (ret);
}

static int
__db_join_count_compare(const void *a, const void *b)
{
	DBC *dbca, *dbcb;
	db_recno_t counta, countb;

	dbca = *(DBC * const *)a;
	dbcb = *(DBC * const *)b;
	if (__dbc_count(dbca, &counta) != 0 ||
	    __dbc_count(dbcb, &countb) != 0)
		return (0);
	return (counta < countb ? -1 : counta > countb ? 1 : 0);
}

static void
__db_join_free(ENV *env, DBC *dbc, JOIN_CURSOR *jc)
{
	if (jc != NULL) {
		__os_free(env, jc->j_exhausted);
		__os_free(env, jc->j_curslist);
		__os_free(env, jc->j_workcurs);
		__os_free(env, jc->j_firstdup);
		__os_free(env, jc->j_key.data);
		if (jc->j_data.data != NULL)
			__os_ufree(env, jc->j_data.data);
		if (jc->j_cand.data != NULL)
			__os_ufree(env, jc->j_cand.data);
		__os_free(env, jc);
	}
	__os_free(env, dbc);
}

int
__db_join_cursor_create(DB *primary, DBC **curslist, DBC **dbcp,
    uint32_t flags)
{
	DBC *dbc;
	ENV *env;
	JOIN_CURSOR *jc;
	uint32_t n;
	int ret;

	env = primary->env;
	dbc = NULL;
	jc = NULL;
	*dbcp = NULL;

	DB_ERR(__os_calloc(env, 1, sizeof(DBC), &dbc));
	DB_ERR(__os_calloc(env, 1, sizeof(JOIN_CURSOR), &jc));
	DB_ERR(__os_malloc(env, JOIN_KEY_INITIAL_SIZE, &jc->j_key.data));
	jc->j_key.ulen = JOIN_KEY_INITIAL_SIZE;
	jc->j_key.flags = DB_DBT_USERMEM;
	jc->j_data.flags = DB_DBT_REALLOC;
	jc->j_cand.flags = DB_DBT_REALLOC;

	for (n = 0; curslist[n] != NULL; ++n)
		;
	DB_ERR(__os_calloc(env, n + 1, sizeof(DBC *), &jc->j_curslist));
	DB_ERR(__os_calloc(env, n + 1, sizeof(DBC *), &jc->j_workcurs));
	DB_ERR(__os_calloc(env, n + 1, sizeof(DBC *), &jc->j_firstdup));
	DB_ERR(__os_calloc(env, n + 1, 1, &jc->j_exhausted));
	memcpy(jc->j_curslist, curslist, n * sizeof(DBC *));
	jc->j_ncurs = n;

	if (!(flags & DB_JOIN_NOSORT))
		qsort(jc->j_curslist, n, sizeof(DBC *),
		    __db_join_count_compare);
	DB_ERR(__db_join_dup(jc->j_curslist[0], &jc->j_workcurs[0]));

	dbc->close = dbc->c_close = __db_join_close_pp;
	dbc->del = dbc->c_del = __db_join_refuse<uint32_t>;
	dbc->get = dbc->c_get = __db_join_get_pp;
	dbc->put = dbc->c_put = __db_join_refuse<DBT *, DBT *, uint32_t>;
	dbc->pget = dbc->c_pget =
	    __db_join_refuse<DBT *, DBT *, DBT *, uint32_t>;
	dbc->count = dbc->c_count = __db_join_refuse<db_recno_t *, uint32_t>;
	dbc->dup = dbc->c_dup = __db_join_refuse<DBC **, uint32_t>;
	dbc->cmp = __db_join_refuse<DBC *, int *, uint32_t>;
	dbc->get_priority = __db_join_refuse<DB_CACHE_PRIORITY *>;
	dbc->set_priority = __db_join_refuse<DB_CACHE_PRIORITY>;
	dbc->dbp = primary;
	dbc->dbenv = primary->dbenv;
	dbc->env = env;
	dbc->dbtype = primary->type;
	dbc->txn = curslist[0]->txn;
	dbc->internal = (struct __dbc_am_state *)(void *)jc;
	jc->j_primary = primary;

	if (MUTEX_LOCK(env, primary->thread_mutex) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	__dbc_queue_append(&primary->join_queue, dbc);
	if (MUTEX_UNLOCK(env, primary->thread_mutex) != 0) {
		/* On the queue already: the handle's close frees it. */
		return (DB_RUNRECOVERY);
	}
	*dbcp = dbc;
	return (0);

err:	if (jc != NULL && jc->j_workcurs != NULL)
		ret = __db_join_close_slot(&jc->j_workcurs[0], ret);
	if (dbc != NULL)
		__db_join_free(env, dbc, jc);
	return (ret);
}

/* Double the secondary-key buffer after DB_BUFFER_SMALL. */
static int
__db_join_grow_key(ENV *env, JOIN_CURSOR *jc)
{
	int ret;

	jc->j_key.ulen <<= 1;
	if ((ret = __os_realloc(env, jc->j_key.ulen, &jc->j_key.data)) != 0) {
		__db_errx(env, "Allocation failed for join key, len = %lu",
		    (unsigned long)jc->j_key.ulen);
		return (ret);
	}
	return (0);
}

/*
 * __db_join_getnext --
 *	Look in dbc for a duplicate equal to the candidate in data: its
 *	current item first unless exhausted, else the next one onward.
 */
static int
__db_join_getnext(DBC *dbc, DBT *key, DBT *data, uint32_t exhausted,
    uint32_t modifiers)
{
	DB *dbp;
	DBT ldata;
	int cmp, ret;

	dbp = dbc->dbp;
	switch (exhausted) {
	case 0:
		memset(&ldata, 0, sizeof(ldata));
		ldata.flags = DB_DBT_MALLOC;
		DB_RET(__dbc_get_dispatch(dbc, key, &ldata,
		    DB_CURRENT | modifiers));
		cmp = dbp->dup_compare != NULL ?
		    dbp->dup_compare(dbp, data, &ldata) :
		    __bam_compare_default(dbp, data, &ldata);
		ret = 0;
		/* An equal item becomes the candidate. */
		if (cmp == 0)
			ret = __db_copy_to_user_dbt(dbp->env, data, ldata.data,
			    ldata.size, NULL, NULL);
		if (ldata.data != NULL)
			__os_ufree(dbp->env, ldata.data);
		if (cmp == 0)
			return (ret);
		/* FALLTHROUGH */
	case 1:
		return (__dbc_get_dispatch(dbc, key, data,
		    DB_GET_BOTH_ONWARD | modifiers));
	default:
		return (EINVAL);
	}
}

/* Read the candidate's record from the primary with the outer locker. */
static int
__db_join_primary_get(DB *primary, DB_THREAD_INFO *ip, DB_TXN *txn,
    DB_LOCKER *locker, DBT *key, DBT *data, uint32_t modifiers)
{
	DBC *dbc;
	int ret;

	DB_ASSERT(primary->env, (modifiers & ~(uint32_t)JOIN_MODIFIERS) == 0);
	DB_RET(__db_cursor_alloc(primary, ip, txn, primary->type,
	    PGNO_INVALID, 0, locker, &dbc));
	if ((modifiers & DB_READ_UNCOMMITTED) ||
	    (txn != NULL && F_ISSET(txn, TXN_READ_UNCOMMITTED)))
		F_SET(dbc, DBC_READ_UNCOMMITTED);
	if ((modifiers & DB_READ_COMMITTED) ||
	    (txn != NULL && F_ISSET(txn, TXN_READ_COMMITTED)))
		F_SET(dbc, DBC_READ_COMMITTED);
	F_SET(dbc, DBC_TRANSIENT);
	dbc->ret_pkey = &primary->ret_pkey;
	dbc->ret_key = &primary->ret_key;
	dbc->ret_data = &primary->ret_data;
	ret = __dbc_get_dispatch(dbc, key, data,
	    DB_SET | (modifiers & DB_RMW));
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * Back at the outer cursor: every other working cursor restarts from its
 * first matching duplicate when both sides sort duplicates, else afresh.
 */
static int
__db_join_restart_all(JOIN_CURSOR *jc)
{
	uint32_t j;
	int outer_sorted, ret;

	outer_sorted = jc->j_curslist[0]->dbp->dup_compare != NULL;
	for (j = 1; j < jc->j_ncurs && jc->j_workcurs[j] != NULL; ++j) {
		DB_RET(__db_join_close_slot(&jc->j_workcurs[j], 0));
		if (outer_sorted && jc->j_curslist[j]->dbp->dup_compare != NULL &&
		    jc->j_firstdup[j] != NULL &&
		    (ret = __db_join_dup(jc->j_firstdup[j],
		    &jc->j_workcurs[j])) != 0)
			return (ret);
		jc->j_exhausted[j] = 0;
	}
	return (0);
}

/* The cursors after i restart from their first matching duplicates. */
static int
__db_join_restart_after(JOIN_CURSOR *jc, uint32_t i)
{
	uint32_t j;
	int ret;

	for (j = i + 1; j < jc->j_ncurs && jc->j_workcurs[j] != NULL; ++j) {
		DB_RET(__db_join_close_slot(&jc->j_workcurs[j], 0));
		jc->j_exhausted[j] = 0;
		if (jc->j_firstdup[j] != NULL &&
		    (ret = __db_join_dup(jc->j_firstdup[j],
		    &jc->j_workcurs[j])) != 0)
			return (ret);
	}
	return (0);
}

/* A get from the outer working cursor, growing the key buffer as needed. */
static int
__db_join_outer_get(DBC *dbc, JOIN_CURSOR *jc, uint32_t op)
{
	int ret;

	while ((ret = __dbc_get_dispatch(jc->j_workcurs[0], &jc->j_key,
	    &jc->j_cand, op)) == DB_BUFFER_SMALL)
		DB_RET(__db_join_grow_key(dbc->env, jc));
	return (ret);
}

static int
__db_join_get(DBC *dbc, DB_THREAD_INFO *ip, DBT *key_arg, DBT *data_arg,
    uint32_t flags)
{
	DBT *cand;
	ENV *env;
	JOIN_CURSOR *jc;
	DB_TXN *txn;
	uint32_t i, modifiers;
	int ret;

	env = dbc->env;
	jc = JOIN_OF(dbc);
	cand = &jc->j_cand;
	modifiers = flags & JOIN_MODIFIERS;
	txn = jc->j_curslist[0]->txn;
	if (F_ISSET(key_arg, DB_DBT_USERCOPY))
		key_arg->data = NULL;

	if (F_ISSET(jc, JOIN_RETRY_KEY)) {
		DB_RET(__db_join_outer_get(dbc, jc, DB_CURRENT | modifiers));
		F_CLR(jc, JOIN_RETRY_KEY);
		goto found;
	}

next:	F_CLR(jc, JOIN_RETRY_KEY);
	DB_RET(__db_join_outer_get(dbc, jc,
	    (jc->j_exhausted[0] ? DB_NEXT_DUP : DB_CURRENT) | modifiers));

	for (i = 1; i < jc->j_ncurs; ++i)
		DB_RET(__db_join_close_slot(&jc->j_firstdup[i], 0));
	jc->j_exhausted[0] = jc->j_ncurs == 1 ? 1 : 0;

	for (i = 1; i < jc->j_ncurs; ++i) {
		DB_ASSERT(env, jc->j_curslist[i] != NULL);
		if (jc->j_workcurs[i] == NULL)
			DB_RET(__db_join_dup(jc->j_curslist[i],
			    &jc->j_workcurs[i]));
lookup:		ret = __db_join_getnext(jc->j_workcurs[i], &jc->j_key, cand,
		    jc->j_exhausted[i], modifiers);
		if (ret == DB_NOTFOUND) {
			jc->j_exhausted[--i] = 1;
			if (i == 0) {
				DB_RET(__db_join_restart_all(jc));
				goto next;
			}
			DB_RET(__db_join_restart_after(jc, i));
			goto lookup;
		}
		if (ret == DB_BUFFER_SMALL) {
			DB_RET(__db_join_grow_key(env, jc));
			goto lookup;
		}
		if (ret != 0)
			return (ret);
		jc->j_exhausted[i] = i == jc->j_ncurs - 1 ? 1 : 0;
		if (jc->j_workcurs[i]->dbp->dup_compare != NULL &&
		    jc->j_firstdup[i] == NULL)
			DB_RET(__db_join_dup(jc->j_workcurs[i],
			    &jc->j_firstdup[i]));
	}

	/* Every cursor holds the candidate: hand it to the caller. */
found:	if (F_ISSET(key_arg, JOIN_KEY_OWN_MEMORY)) {
		if ((ret = __db_copy_to_user_dbt(env, key_arg, cand->data,
		    cand->size, NULL, NULL)) != 0) {
			F_SET(jc, JOIN_RETRY_KEY);
			return (ret);
		}
	} else {
		key_arg->data = cand->data;
		key_arg->size = cand->size;
	}

	if ((flags & DB_OPFLAGS_MASK) == DB_JOIN_ITEM)
		return (0);

	if (!F_ISSET(data_arg, JOIN_DATA_OWN_MEMORY)) {
		ret = __db_join_primary_get(jc->j_primary, ip, txn,
		    jc->j_curslist[0]->locker, cand, &jc->j_data, modifiers);
		if (ret == 0) {
			data_arg->data = jc->j_data.data;
			data_arg->size = jc->j_data.size;
		}
	} else
		ret = __db_join_primary_get(jc->j_primary, ip, txn,
		    jc->j_curslist[0]->locker, cand, data_arg, modifiers);

	if (ret == DB_NOTFOUND) {
		/* Read uncommitted: the candidate was never committed. */
		if ((modifiers & DB_READ_UNCOMMITTED) ||
		    (txn != NULL && F_ISSET(txn, TXN_READ_UNCOMMITTED)))
			goto next;
		return (__db_secondary_corrupt_report(jc->j_primary));
	}
	if (ret != 0)
		F_SET(jc, JOIN_RETRY_KEY);
	return (ret);
}

static int
__db_join_get_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	uint32_t rest;
	int gate, ret;

	env = dbc->env;
	if ((flags & JOIN_MODIFIERS) != 0 && env->lk_handle == NULL)
		return (__db_locking_required_error(env, "DBC->get"));
	rest = flags & ~(uint32_t)JOIN_MODIFIERS;
	if (rest != 0 && rest != DB_JOIN_ITEM)
		return (__db_flags_error(env, "DBC->get", 0));
	if (F_ISSET(key, DB_DBT_PARTIAL)) {
		__db_errx(env,
		    "DB_DBT_PARTIAL may not be set on key during join_get");
		return (EINVAL);
	}
	DB_RET(__db_handle_enter(env, &ip, dbc->txn != NULL, &gate));
	ret = __db_join_get(dbc, ip, key, data, flags);
	ret = __db_handle_leave(env, ip, gate, ret);
	__dbt_userfree(env, key, NULL, NULL);
	return (ret);
}

int
__db_join_close(DBC *dbc)
{
	DB *primary;
	ENV *env;
	JOIN_CURSOR *jc;
	uint32_t i;
	int ret, t_ret;

	primary = dbc->dbp;
	env = dbc->env;
	jc = JOIN_OF(dbc);
	ret = 0;

	if (MUTEX_LOCK(env, primary->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	__dbc_queue_remove(&primary->join_queue, dbc);
	if (MUTEX_UNLOCK(env, primary->thread_mutex) != 0)
		ret = DB_RUNRECOVERY;

	/* Every cursor is closed; the last failure is the result. */
	for (i = 0; i < jc->j_ncurs; ++i) {
		if ((t_ret = __db_join_close_slot(&jc->j_workcurs[i], 0)) != 0)
			ret = t_ret;
		if ((t_ret = __db_join_close_slot(&jc->j_firstdup[i], 0)) != 0)
			ret = t_ret;
	}
	__db_join_free(env, dbc, jc);
	return (ret);
}

static int
__db_join_close_pp(DBC *dbc)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int gate, ret;

	env = dbc->env;
	DB_RET(__db_handle_enter(env, &ip, dbc->txn != NULL, &gate));
	ret = __db_join_close(dbc);
	return (__db_handle_leave(env, ip, gate, ret));
}

/*
 * __db_join_pp --
 *	DB->join: the cursor list holds at least one cursor, and all of them
 *	share one transaction.
 */
int
__db_join_pp(DB *primary, DBC **curslist, DBC **dbcp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	uint32_t i;
	int gate, ret;

	env = primary->env;
	if (!F_ISSET(primary, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->join", 0));
	DB_RET(__db_flags_check(env, "DB->join", flags, DB_JOIN_NOSORT));
	if (curslist == NULL || curslist[0] == NULL) {
		__db_errx(env,
		    "At least one secondary cursor must be specified to DB->join");
		return (EINVAL);
	}
	for (i = 1; curslist[i] != NULL; ++i)
		if (curslist[i]->txn != curslist[0]->txn) {
			__db_errx(env,
			    "All secondary cursors must share the same transaction");
			return (EINVAL);
		}
	DB_RET(__db_handle_enter(env, &ip, curslist[0]->txn != NULL, &gate));
	ret = __db_join_cursor_create(primary, curslist, dbcp, flags);
	return (__db_handle_leave(env, ip, gate, ret));
}
