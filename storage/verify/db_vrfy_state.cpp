/*
 * verify/db_vrfy_state.cpp --
 *	The verifier's state and its stores: the page-info records, the
 *	child lists, the page sets and the salvage marks.  Each store is an
 *	unnamed B-tree database of the engine itself, kept in the buffer
 *	pool with a temporary backing file for the pages the cache writes
 *	out: a run over a file larger than memory keeps its memory to the
 *	cache.
 *
 *	Keys are the four bytes of a page number in host order under the
 *	default byte-string comparison: a walk over a page set or over the
 *	salvage marks visits pages in that byte order, which decides the
 *	order of the salvage output.
 *
 *	A page-info record handed out is on the state's active list with a
 *	holder count; every holder of one page shares the one copy, and the
 *	last release writes it back.
 */
#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/cursor/db_cursor.h"
#include "db/handle/db_handle.h"
#include "verify/db_vrfy.h"

#include <new>

static int __vrfy_store_close(DB *, ENV *);

static void
__vrfy_dbt_pgno(DBT *dbt, db_pgno_t *pgnop)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = pgnop;
	dbt->size = dbt->ulen = sizeof(*pgnop);
	dbt->flags = DB_DBT_USERMEM;
}

static void
__vrfy_dbt_user(DBT *dbt, void *p, uint32_t len)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = p;
	dbt->size = dbt->ulen = len;
	dbt->flags = DB_DBT_USERMEM;
}

/*
 * The environment the page-info, child-list and page-set stores live in:
 * the verified handle's.  A handle made without an environment gets its
 * private one opened, with the handle's cache size, as DB->open would.
 */
static int
__vrfy_store_env(ENV *env)
{
	if (env->mp_handle != NULL)
		return (0);
	if (F_ISSET(env, ENV_DBLOCAL) && !ENV_OPENED(env))
		return (env->dbenv->open(env->dbenv, NULL,
		    DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0));
	return (0);
}

/*
 * __vrfy_store_open --
 *	One unnamed B-tree store.  env NULL: a private environment of its
 *	own; an environment without a buffer pool also gives one.
 */
static int
__vrfy_store_open(ENV *env, DB_THREAD_INFO *ip, uint32_t pgsize, int dups,
    int mode, DB **dbpp)
{
	DB *dbp;
	int ret;

	*dbpp = NULL;
	if (env != NULL && env->mp_handle == NULL)
		env = NULL;
	if (env == NULL) {
		ip = NULL;
		DB_RET(db_create(&dbp, NULL, 0));
	} else
		DB_RET(__db_handle_create(&dbp, env, 0));
	if (dups && (ret = dbp->set_flags(dbp, DB_DUP)) != 0)
		goto err;
	if ((ret = dbp->set_pagesize(dbp, pgsize)) != 0)
		goto err;
	/* The stores are scratch: nothing of them reaches the log. */
	if (env != NULL && env->lg_handle != NULL)
		F_SET(dbp, DB_AM_NOT_DURABLE);
	if (env == NULL)
		ret = dbp->open(dbp, NULL, NULL, NULL, DB_BTREE, DB_CREATE,
		    mode);
	else
		ret = __db_dbopen(dbp, ip, NULL, NULL, NULL, DB_BTREE,
		    DB_CREATE, mode, PGNO_BASE_MD);
	if (ret != 0)
		goto err;
	/*
	 * An unnamed database has no backing file: its pages stay in the
	 * cache.  A store's pages may go to a temporary file, created at
	 * the first page the cache writes out, so a store larger than the
	 * cache fits.
	 */
	if ((ret = dbp->cache_file->set_flags(dbp->cache_file,
	    DB_MPOOL_NOFILE, 0)) != 0)
		goto err;
	*dbpp = dbp;
	return (0);

err:	DB_TRET(__vrfy_store_close(dbp, env));
	return (ret);
}

/*
 * Close one store; a store in a private environment of its own (not env)
 * closes that too.
 */
static int
__vrfy_store_close(DB *dbp, ENV *env)
{
	DB_ENV *dbenv;
	int local, ret;

	if (dbp == NULL)
		return (0);
	dbenv = dbp->dbenv;
	local = dbp->env != env && F_ISSET(dbp->env, ENV_DBLOCAL) ? 1 : 0;
	ret = __db_handle_close(dbp, NULL, 0);
	if (local)
		DB_TRET(__env_handle_close(dbenv, 0));
	return (ret);
}

/* -------------------------------------------------------------------------
 * The state.
 */
int
__db_vrfy_state_create(ENV *env, DB_THREAD_INFO *ip, uint32_t pgsize,
    VRFY_STATE **vdpp)
{
	VRFY_STATE *vdp;
	int ret;

	*vdpp = NULL;
	if ((vdp = new (std::nothrow) VRFY_STATE()) == NULL)
		return (ENOMEM);
	vdp->thread_info = ip;
	if ((ret = __vrfy_store_env(env)) != 0)
		goto err;
	if ((ret = __vrfy_store_open(env, ip, pgsize, 1, 0600,
	    &vdp->cdbp)) != 0)
		goto err;
	if ((ret = __vrfy_store_open(env, ip, pgsize, 0, 0600,
	    &vdp->pgdbp)) != 0)
		goto err;
	if ((ret = __db_vrfy_pgset_create(env, ip, pgsize,
	    &vdp->pgset)) != 0)
		goto err;
	*vdpp = vdp;
	return (0);

err:	(void)__vrfy_store_close(vdp->pgdbp, env);
	(void)__vrfy_store_close(vdp->cdbp, env);
	delete vdp;
	return (ret);
}

int
__db_vrfy_state_destroy(ENV *env, VRFY_STATE *vdp)
{
	int ret;

	ret = 0;
	while (vdp->activepips != NULL)
		if ((ret = __db_vrfy_pageinfo_put(env, vdp,
		    vdp->activepips)) != 0)
			break;
	/* A record a failed write-back left behind is freed unwritten. */
	while (vdp->activepips != NULL) {
		VRFY_PAGEINFO *pip = vdp->activepips;

		vdp->activepips = pip->next;
		__os_ufree(vdp->pgdbp->env, pip);
	}
	DB_TRET(__db_salvage_marks_close(vdp));
	DB_TRET(__vrfy_store_close(vdp->pgdbp, env));
	DB_TRET(__vrfy_store_close(vdp->cdbp, env));
	DB_TRET(__vrfy_store_close(vdp->pgset, env));
	delete vdp;
	return (ret);
}

/* -------------------------------------------------------------------------
 * Page-info records.
 */
/*
 * A record is allocated with a second copy behind it: the record as the
 * store holds it, whose pi_refcount is 1 when the store holds none yet.
 * The last release writes the record only when it differs from that
 * copy, so the many reads of the structure pass leave the store's pages
 * clean and the cache evicts them without writing.
 */
#define	PIP_STORED(pip)	((pip) + 1)
#define	PIP_STORED_LEN	offsetof(VRFY_PAGEINFO, next)

int
__db_vrfy_pageinfo_alloc(ENV *env, VRFY_PAGEINFO **pipp)
{
	VRFY_PAGEINFO *pip;

	DB_RET(__os_umalloc(env, 2 * sizeof(VRFY_PAGEINFO), &pip));
	memset(pip, 0, 2 * sizeof(*pip));
	PIP_STORED(pip)->pi_refcount = 1;
	*pipp = pip;
	return (0);
}

int
__db_vrfy_pageinfo_get(VRFY_STATE *vdp, db_pgno_t pgno, VRFY_PAGEINFO **pipp)
{
	DB *pgdbp;
	DBT key, data;
	ENV *env;
	VRFY_PAGEINFO *pip;
	int ret;

	*pipp = NULL;
	for (pip = vdp->activepips; pip != NULL; pip = pip->next)
		if (pip->pgno == pgno)
			goto found;
	pgdbp = vdp->pgdbp;
	env = pgdbp->env;
	DB_RET(__db_vrfy_pageinfo_alloc(env, &pip));
	__vrfy_dbt_pgno(&key, &pgno);
	__vrfy_dbt_user(&data, pip, sizeof(*pip));
	if ((ret = __db_get_record(pgdbp, vdp->thread_info, NULL, &key,
	    &data, 0)) == 0) {
		DB_ASSERT(env, data.size == sizeof(VRFY_PAGEINFO));
		memcpy(PIP_STORED(pip), pip, sizeof(*pip));
		PIP_STORED(pip)->pi_refcount = 0;
	} else if (ret == DB_NOTFOUND) {
		/* A page not met yet: its record starts zeroed. */
		memset(pip, 0, sizeof(*pip));
		pip->pgno = pgno;
	} else {
		__os_ufree(env, pip);
		return (ret);
	}
	pip->pi_refcount = 0;
	pip->prev = NULL;
	if ((pip->next = vdp->activepips) != NULL)
		pip->next->prev = pip;
	vdp->activepips = pip;
found:	++pip->pi_refcount;
	*pipp = pip;
	return (0);
}

int
__db_vrfy_pageinfo_put(ENV *env, VRFY_STATE *vdp, VRFY_PAGEINFO *pip)
{
	DBT key, data;

	/* The records come from the store's allocator. */
	env = vdp->pgdbp->env;

	if (--pip->pi_refcount > 0)
		return (0);
	if (PIP_STORED(pip)->pi_refcount != 0 ||
	    memcmp(pip, PIP_STORED(pip), PIP_STORED_LEN) != 0) {
		__vrfy_dbt_pgno(&key, &pip->pgno);
		__vrfy_dbt_user(&data, pip, sizeof(*pip));
		if (int ret = __db_put_record(vdp->pgdbp, vdp->thread_info,
		    NULL, &key, &data, 0)) {
			/* Still active: the state's destroy tries again. */
			pip->pi_refcount = 1;
			return (ret);
		}
	}
	if (pip->prev != NULL)
		pip->prev->next = pip->next;
	else
		vdp->activepips = pip->next;
	if (pip->next != NULL)
		pip->next->prev = pip->prev;
	__os_ufree(env, pip);
	return (0);
}

/* A copy of the page's record, for a read that keeps no reference. */
int
__db_vrfy_pageinfo_copy(VRFY_STATE *vdp, db_pgno_t pgno, VRFY_PAGEINFO *out)
{
	VRFY_PAGEINFO *pip;

	DB_RET(__db_vrfy_pageinfo_get(vdp, pgno, &pip));
	*out = *pip;
	return (__db_vrfy_pageinfo_put(NULL, vdp, pip));
}

int
__vrfy_pipref::get(VRFY_STATE *state, db_pgno_t pgno)
{
	int ret;

	if ((ret = release()) != 0)
		return (ret);
	if ((ret = __db_vrfy_pageinfo_get(state, pgno, &pip)) != 0)
		return (ret);
	vdp = state;
	return (0);
}

int
__vrfy_pipref::release()
{
	VRFY_PAGEINFO *p;
	int ret;

	if ((p = pip) == NULL)
		return (0);
	pip = NULL;
	if ((ret = __db_vrfy_pageinfo_put(vdp->pgdbp->env, vdp, p)) != 0 &&
	    vdp->deferred_ret == 0)
		vdp->deferred_ret = ret;
	return (ret);
}

/* -------------------------------------------------------------------------
 * Page sets.
 */
int
__db_vrfy_pgset_create(ENV *env, DB_THREAD_INFO *ip, uint32_t pgsize,
    DB **dbpp)
{
	return (__vrfy_store_open(env, ip, pgsize, 0, 0600, dbpp));
}

/* Close a page set made by __db_vrfy_pgset_create in env. */
int
__db_vrfy_pgset_close(ENV *env, DB *dbp)
{
	return (__vrfy_store_close(dbp, env));
}

/*
 * Count one more visit of pgno; *firstp is 1 when it is the first.  The
 * walks that visit each page once use it to stop at a loop.
 */
int
__db_vrfy_pgset_visit(DB *dbp, DB_THREAD_INFO *ip, db_pgno_t pgno,
    int *firstp)
{
	int count;

	DB_RET(__db_vrfy_pgset_count(dbp, ip, pgno, &count));
	*firstp = count == 0;
	return (__db_vrfy_pgset_addref(dbp, ip, pgno));
}

int
__db_vrfy_pgset_count(DB *dbp, DB_THREAD_INFO *ip, db_pgno_t pgno,
    int *countp)
{
	DBT key, data;
	int count, ret;

	*countp = 0;
	__vrfy_dbt_pgno(&key, &pgno);
	__vrfy_dbt_user(&data, &count, sizeof(count));
	if ((ret = __db_get_record(dbp, ip, NULL, &key, &data, 0)) == 0) {
		DB_ASSERT(dbp->env, data.size == sizeof(int));
		*countp = count;
	} else if (ret == DB_NOTFOUND)
		ret = 0;
	return (ret);
}

int
__db_vrfy_pgset_addref(DB *dbp, DB_THREAD_INFO *ip, db_pgno_t pgno)
{
	DBT key, data;
	int count;

	DB_RET(__db_vrfy_pgset_count(dbp, ip, pgno, &count));
	++count;
	__vrfy_dbt_pgno(&key, &pgno);
	__vrfy_dbt_user(&data, &count, sizeof(count));
	return (__db_put_record(dbp, ip, NULL, &key, &data, 0));
}

int
__db_vrfy_pgset_iterate(DBC *dbc, db_pgno_t *pgnop)
{
	DBT key, data;

	__vrfy_dbt_pgno(&key, pgnop);
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_USERMEM | DB_DBT_PARTIAL;
	DB_RET(__dbc_get_dispatch(dbc, &key, &data, DB_NEXT));
	DB_ASSERT(dbc->env, key.size == sizeof(db_pgno_t));
	return (0);
}

/* The state's main page set. */
int
__db_vrfy_pgset_count_main(VRFY_STATE *vdp, db_pgno_t pgno, int *countp)
{
	return (__db_vrfy_pgset_count(vdp->pgset, vdp->thread_info, pgno,
	    countp));
}

int
__db_vrfy_pgset_addref_main(VRFY_STATE *vdp, db_pgno_t pgno)
{
	return (__db_vrfy_pgset_addref(vdp->pgset, vdp->thread_info, pgno));
}

/* -------------------------------------------------------------------------
 * Child lists.
 */
int
__db_vrfy_child_cursor_open(VRFY_STATE *vdp, DBC **dbcp)
{
	return (__db_cursor_open(vdp->cdbp, vdp->thread_info, NULL, dbcp, 0));
}

int
__db_vrfy_child_cursor_close(DBC *dbc)
{
	return (__dbc_release(dbc));
}

static int
__vrfy_child_get(DBC *dbc, db_pgno_t *pgnop, VRFY_CHILDINFO **cipp,
    uint32_t op)
{
	DBT key, data;

	/* The record lives in the cursor's own buffer until its next use. */
	__vrfy_dbt_pgno(&key, pgnop);
	memset(&data, 0, sizeof(data));
	DB_RET(__dbc_get_dispatch(dbc, &key, &data, op));
	DB_ASSERT(dbc->env, data.size == sizeof(VRFY_CHILDINFO));
	*cipp = (VRFY_CHILDINFO *)data.data;
	return (0);
}

int
__db_vrfy_child_first(DBC *dbc, db_pgno_t pgno, VRFY_CHILDINFO **cipp)
{
	return (__vrfy_child_get(dbc, &pgno, cipp, DB_SET));
}

int
__db_vrfy_child_next(DBC *dbc, VRFY_CHILDINFO **cipp)
{
	db_pgno_t pgno;

	return (__vrfy_child_get(dbc, &pgno, cipp, DB_NEXT_DUP));
}

int
__db_vrfy_child_update(DBC *dbc, VRFY_CHILDINFO *cip)
{
	DBT key, data;
	VRFY_CHILDINFO c;

	c = *cip;
	++c.refcnt;
	memset(&key, 0, sizeof(key));
	__vrfy_dbt_user(&data, &c, sizeof(c));
	return (__dbc_put_entry(dbc, &key, &data, DB_CURRENT));
}

/* A child named again by the same parent counts one more reference. */
int
__db_vrfy_child_add(VRFY_STATE *vdp, db_pgno_t parent,
    const VRFY_CHILDINFO *cip)
{
	DBC *dbc;
	DBT key, data;
	VRFY_CHILDINFO *oldcip, c;
	int ret;

	DB_RET(__db_vrfy_child_cursor_open(vdp, &dbc));
	for (ret = __db_vrfy_child_first(dbc, parent, &oldcip); ret == 0;
	    ret = __db_vrfy_child_next(dbc, &oldcip))
		if (oldcip->pgno == cip->pgno) {
			ret = __db_vrfy_child_update(dbc, oldcip);
			DB_TRET(__db_vrfy_child_cursor_close(dbc));
			return (ret);
		}
	DB_TRET(__db_vrfy_child_cursor_close(dbc));
	if (ret != DB_NOTFOUND)
		return (ret);
	c = *cip;
	c.refcnt = 1;
	__vrfy_dbt_pgno(&key, &parent);
	__vrfy_dbt_user(&data, &c, sizeof(c));
	return (__db_put_record(vdp->cdbp, vdp->thread_info, NULL, &key, &data,
	    0));
}

/*
 * The children recorded for parent, in the order found.  One page's list
 * is bounded by the entries of one page.
 */
int
__db_vrfy_children(VRFY_STATE *vdp, db_pgno_t parent,
    std::vector<VRFY_CHILDINFO> &out)
{
	DBC *dbc;
	VRFY_CHILDINFO *cip;
	int ret;

	out.clear();
	DB_RET(__db_vrfy_child_cursor_open(vdp, &dbc));
	try {
		for (ret = __db_vrfy_child_first(dbc, parent, &cip); ret == 0;
		    ret = __db_vrfy_child_next(dbc, &cip))
			out.push_back(*cip);
	} catch (const std::bad_alloc &) {
		ret = ENOMEM;
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__db_vrfy_child_cursor_close(dbc));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Salvage marks.
 */
int
__db_salvage_marks_open(VRFY_STATE *vdp)
{
	if (vdp->salvage_pages != NULL)
		return (0);
	return (__vrfy_store_open(NULL, NULL, 1024, 0, 0,
	    &vdp->salvage_pages));
}

int
__db_salvage_marks_close(VRFY_STATE *vdp)
{
	DB *dbp;

	if ((dbp = vdp->salvage_pages) == NULL)
		return (0);
	vdp->salvage_pages = NULL;
	return (__vrfy_store_close(dbp, NULL));
}

int
__db_salvage_already_written(VRFY_STATE *vdp, db_pgno_t pgno)
{
	DBT key, data;
	uint32_t mark;
	int ret;

	/* The marks are opened by the first salvage step that needs them. */
	DB_RET(__db_salvage_marks_open(vdp));
	__vrfy_dbt_pgno(&key, &pgno);
	__vrfy_dbt_user(&data, &mark, sizeof(mark));
	if ((ret = __db_get_record(vdp->salvage_pages, NULL, NULL, &key,
	    &data, 0)) == DB_NOTFOUND)
		return (0);
	if (ret != 0)
		return (ret);
	DB_ASSERT(vdp->salvage_pages->env, data.size == sizeof(uint32_t));
	return (mark == SALVAGE_MARK_DONE ? DB_KEYEXIST : 0);
}

int
__db_salvage_mark_written(VRFY_STATE *vdp, db_pgno_t pgno)
{
	DBT key, data;
	uint32_t mark;
	int ret;

	if ((ret = __db_salvage_already_written(vdp, pgno)) != 0)
		return (ret == DB_KEYEXIST ? DB_VERIFY_BAD : ret);
	mark = SALVAGE_MARK_DONE;
	__vrfy_dbt_pgno(&key, &pgno);
	__vrfy_dbt_user(&data, &mark, sizeof(mark));
	return (__db_put_record(vdp->salvage_pages, NULL, NULL, &key, &data,
	    0));
}

/* The first mark a page gets is kept. */
int
__db_salvage_mark_pending(VRFY_STATE *vdp, db_pgno_t pgno, uint32_t mark)
{
	DBT key, data;
	int ret;

	/* The marks are opened by the first salvage step that needs them. */
	DB_RET(__db_salvage_marks_open(vdp));
	__vrfy_dbt_pgno(&key, &pgno);
	__vrfy_dbt_user(&data, &mark, sizeof(mark));
	ret = __db_put_record(vdp->salvage_pages, NULL, NULL, &key, &data,
	    DB_NOOVERWRITE);
	return (ret == DB_KEYEXIST ? 0 : ret);
}

/*
 * __db_salvage_next_pending --
 *	The next pending page under the caller's cursor (opened on the first
 *	call), its mark removed; DB_NOTFOUND at the end.  An overflow mark is
 *	left for a later walk when skip_overflow is set.  A page marked done
 *	keeps its mark, so a tree salvaged later still writes it only once.
 */
int
__db_salvage_next_pending(VRFY_STATE *vdp, DBC **dbcp, db_pgno_t *pgnop,
    uint32_t *markp, int skip_overflow)
{
	DBC *dbc;
	DBT key, data;
	uint32_t mark;

	DB_RET(__db_salvage_marks_open(vdp));
	if (*dbcp == NULL)
		DB_RET(__db_cursor_open(vdp->salvage_pages, NULL, NULL, dbcp,
		    0));
	dbc = *dbcp;
	for (;;) {
		__vrfy_dbt_pgno(&key, pgnop);
		__vrfy_dbt_user(&data, &mark, sizeof(mark));
		DB_RET(__dbc_get_dispatch(dbc, &key, &data, DB_NEXT));
		DB_ASSERT(dbc->env, key.size == sizeof(db_pgno_t));
		DB_ASSERT(dbc->env, data.size == sizeof(uint32_t));
		if (mark == SALVAGE_MARK_DONE ||
		    (skip_overflow && mark == SALVAGE_MARK_OVERFLOW))
			continue;
		DB_RET(__dbc_delete_entry(dbc, 0));
		*markp = mark;
		return (0);
	}
}
