/*
 * btree/bt_compact.cpp --
 *	DB->compact: the caller's __db_compact record steers it and receives
 *	its counts.  The free-list step puts the file's free list in page
 *	order and cuts the free pages that end the file off it; the passes
 *	then walk the leaf level of a B-tree from the start key and merge a
 *	leaf whose free space is above the fill target with the next leaf
 *	when that leaf shares its parent and fits whole into it.  A merge
 *	takes the pairs off the next leaf through a cursor (the emptied leaf
 *	is unlinked and freed, a root left with one child collapses) and
 *	stores them again, where the search now puts them: into the leaf
 *	before.  Every step is an ordinary logged cursor operation, so an
 *	abort restores the tree.  Each pass merges at most one leaf and runs
 *	in a transaction of its own unless the caller passes one; a pass that
 *	deadlocks under its own transaction is aborted and run again.
 */
#include "kdb_int.h"
#include "db/partition.h"

#include <string.h>

/* Consecutive refused locks after which a caller's transaction is told. */
#define	COMPACT_NOTGRANTED_MAX	5

/* A pair taken off the leaf being merged away. */
typedef struct {
	DBT key, data;
} COMPACT_PAIR;

/* The state of one call, kept across its passes. */
typedef struct {
	DB *dbp;
	DB_THREAD_INFO *ip;
	DB_COMPACT *c_data;
	DBT current;			/* Where the next pass starts. */
	const DBT *stop;		/* NULL or empty: the end. */
	uint32_t factor;		/* Free bytes a full leaf may have. */
} COMPACT_STATE;

static int
__bam_compact_copy(ENV *env, DBT *to, const DBT *from)
{
	if (from->size > to->ulen) {
		DB_RET(__os_realloc(env, from->size, &to->data));
		to->ulen = from->size;
	}
	if (from->size != 0)
		memcpy(to->data, from->data, from->size);
	to->size = from->size;
	return (0);
}

static int
__bam_compact_stop_reached(COMPACT_STATE *st, const DBT *key)
{
	BTREE *t;

	if (st->stop == NULL || st->stop->size == 0)
		return (0);
	t = (BTREE *)st->dbp->bt_internal;
	return (t->bt_compare(st->dbp, key, st->stop) >= 0);
}

/* The level of the tree's root page. */
static int
__bam_compact_root_level(DBC *dbc, uint32_t *levelp)
{
	BTREE *t;
	PAGE *h;
	db_pgno_t pgno;

	t = (BTREE *)dbc->dbp->bt_internal;
	pgno = t->bt_root;
	DB_RET(__memp_page_get(dbc->dbp->cache_file, &pgno, dbc->thread_info,
	    dbc->txn, 0, &h));
	*levelp = h->level;
	return (__memp_fput(dbc->dbp->cache_file, dbc->thread_info, h,
	    dbc->priority));
}

/*
 * __bam_compact_same_parent --
 *	Whether the leaf npgno, whose first key is key, is not the first
 *	child of its parent: then the leaf before it has the same parent,
 *	and keys taken off npgno go back into that leaf.
 */
static int
__bam_compact_same_parent(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const DBT *key, db_pgno_t npgno, int *samep)
{
	BT_CURSOR *cp;
	DBC *dbc;
	int exact, ret;

	*samep = 0;
	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc, 0));
	cp = BT_CURSOR_OF(dbc);
	if ((ret = __bam_search_key(dbc, PGNO_INVALID, key,
	    SR_READ | SR_PARENT | SR_DUPFIRST, 1, NULL, &exact)) == 0) {
		*samep = cp->csp != cp->sp && cp->csp->page != NULL &&
		    PGNO(cp->csp->page) == npgno && cp->sp->indx > 0;
		ret = __bam_stack_release(dbc, 0);
	} else if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

static void
__bam_compact_pairs_free(ENV *env, COMPACT_PAIR *pairs, uint32_t n)
{
	uint32_t i;

	if (pairs == NULL)
		return;
	for (i = 0; i < n; ++i) {
		__os_free(env, pairs[i].key.data);
		__os_free(env, pairs[i].data.data);
	}
	__os_free(env, pairs);
}

/*
 * __bam_compact_merge --
 *	Take every pair off the leaf npgno, on which *dbcp stands at the
 *	first pair, and store them again.  The cursor is closed, so that
 *	leaving the emptied leaf removes it from the tree, and a fresh one
 *	stores the pairs; *dbcp names that one on return.
 */
static int
__bam_compact_merge(DBC **dbcp, db_pgno_t npgno)
{
	DBC *dbc;
	BT_CURSOR *cp;
	COMPACT_PAIR *pairs;
	DBT key, data;
	ENV *env;
	uint32_t cap, i, n;
	int ret;

	dbc = *dbcp;
	env = dbc->env;
	cp = BT_CURSOR_OF(dbc);
	pairs = NULL;
	cap = n = 0;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.flags = data.flags = DB_DBT_REALLOC;

	ret = __dbc_get(dbc, &key, &data, DB_CURRENT);
	while (ret == 0 && cp->pgno == npgno) {
		if (n == cap) {
			cap = cap == 0 ? 64 : cap * 2;
			DB_ERR(__os_realloc(env, cap * sizeof(*pairs),
			    &pairs));
		}
		memset(&pairs[n], 0, sizeof(pairs[n]));
		++n;
		DB_ERR(__bam_compact_copy(env, &pairs[n - 1].key, &key));
		DB_ERR(__bam_compact_copy(env, &pairs[n - 1].data, &data));
		DB_ERR(__dbc_delete_entry(dbc, 0));
		ret = __dbc_get(dbc, &key, &data, DB_NEXT);
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
	if (ret != 0)
		goto err;
	DB_ERR(__dbc_duplicate(dbc, dbcp, 0));
	ret = __dbc_release(dbc);
	dbc = *dbcp;
	if (ret != 0)
		goto err;
	for (i = 0; i < n; ++i) {
		pairs[i].key.flags = pairs[i].data.flags = 0;
		DB_ERR(__dbc_put_entry(dbc, &pairs[i].key, &pairs[i].data,
		    DB_KEYLAST));
	}

err:	__os_ufree(env, key.data);
	__os_ufree(env, data.data);
	__bam_compact_pairs_free(env, pairs, n);
	return (ret);
}

/*
 * The next page and free bytes of page pgno.  The page is read under a
 * read lock of its own, taken with nothing pinned: a page is only pinned
 * under a lock its locker holds, so that a thread holding the page while
 * it waits for a lock of ours is a wait the deadlock detector sees.
 */
static int
__bam_compact_page_info(DBC *dbc, db_pgno_t pgno, db_pgno_t *nextp,
    uint32_t *freep)
{
	DB_LOCK lock;
	PAGE *h;
	int ret;

	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno, DB_LOCK_READ, 0,
	    &lock));
	if ((ret = __memp_page_get(dbc->dbp->cache_file, &pgno,
	    dbc->thread_info, dbc->txn, 0, &h)) == 0) {
		*nextp = NEXT_PGNO(h);
		*freep = (uint32_t)P_FREESPACE(dbc->dbp, h);
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, h,
		    dbc->priority);
	}
	DB_TRET(__db_pagelock_put(dbc, &lock));
	return (ret);
}

/*
 * __bam_compact_pages_in_use --
 *	The pages of the file that are not on its free list: what a merge
 *	freed is the drop of this count, whatever the stores split again.
 */
static int
__bam_compact_pages_in_use(DBC *dbc, uint32_t *countp)
{
	DB_META_HDR *meta;
	PAGE *h;
	db_pgno_t last, pgno;
	uint32_t nfree;

	pgno = PGNO_BASE_MD;
	DB_RET(__memp_page_get(dbc->dbp->cache_file, &pgno, dbc->thread_info,
	    dbc->txn, 0, &meta));
	last = meta->last_pgno;
	pgno = meta->free;
	DB_RET(__memp_fput(dbc->dbp->cache_file, dbc->thread_info, meta,
	    dbc->priority));
	for (nfree = 0; pgno != PGNO_INVALID; ++nfree) {
		/* A free list longer than the file is a damaged file. */
		if (nfree > last || pgno > last)
			return (__db_page_format_error(dbc->env, pgno));
		DB_RET(__memp_page_get(dbc->dbp->cache_file, &pgno,
		    dbc->thread_info, dbc->txn, 0, &h));
		pgno = NEXT_PGNO(h);
		DB_RET(__memp_fput(dbc->dbp->cache_file, dbc->thread_info, h,
		    dbc->priority));
	}
	*countp = last + 1 - nfree;
	return (0);
}

/*
 * __bam_compact_pass --
 *	One pass: walk the leaves from st->current to the first that wants
 *	filling and whose next leaf can be merged into it, and merge that
 *	one.  *donep is set when the walk reached the end or the stop key.
 */
static int
__bam_compact_pass(COMPACT_STATE *st, DB_TXN *txn, int *donep)
{
	BT_CURSOR *cp;
	DB *dbp;
	DBC *dbc;
	DBT key, data, first;
	DB_COMPACT *c;
	ENV *env;
	db_pgno_t nnpgno, npgno, pgno;
	uint32_t free_bytes, gone, inuse_after, inuse_before, level_after,
	    level_before, usable, used;
	int same, skip, ret;

	dbp = st->dbp;
	env = dbp->env;
	c = st->c_data;
	*donep = 0;
	skip = 0;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	memset(&first, 0, sizeof(first));
	key.flags = data.flags = DB_DBT_REALLOC;
	usable = dbp->page_size - P_OVERHEAD(dbp);

	DB_RET(__db_cursor_open(dbp, st->ip, txn, &dbc, 0));
	cp = BT_CURSOR_OF(dbc);
	if (st->current.size != 0) {
		/* The get reallocates the key in the application's memory. */
		DB_ERR(__os_urealloc(env, st->current.size, &key.data));
		memcpy(key.data, st->current.data, st->current.size);
		key.size = st->current.size;
		ret = __dbc_get(dbc, &key, &data, DB_SET_RANGE);
	} else
		ret = __dbc_get(dbc, &key, &data, DB_FIRST);

	for (;;) {
		if (ret == DB_NOTFOUND) {
			*donep = 1;
			ret = 0;
			break;
		}
		if (ret != 0)
			break;
		/* The cursor stands on the first pair of a leaf. */
		++c->pages_examined;
		DB_ERR(__bam_compact_copy(env, &st->current, &key));
		if (__bam_compact_stop_reached(st, &key)) {
			*donep = 1;
			break;
		}
		pgno = cp->pgno;
		DB_ERR(__bam_compact_page_info(dbc, pgno, &npgno,
		    &free_bytes));
		if (skip) {
			skip = 0;
			free_bytes = 0;
		}
		if (npgno == PGNO_INVALID || c->max_pages == 0) {
			*donep = 1;
			break;
		}

		/* Step to the first pair of the next leaf. */
		do {
			ret = __dbc_get(dbc, &key, &data, DB_NEXT_NODUP);
		} while (ret == 0 && cp->pgno == pgno);
		if (ret != 0 || free_bytes <= st->factor)
			continue;
		if (cp->pgno != npgno) {
			/* A duplicate set runs over the whole next leaf. */
			continue;
		}
		if (__bam_compact_stop_reached(st, &key)) {
			*donep = 1;
			break;
		}
		DB_ERR(__bam_compact_page_info(dbc, npgno, &nnpgno, &used));
		used = usable - used;
		/* An exact fit would split the leaf again. */
		if (used >= free_bytes)
			continue;
		DB_ERR(__bam_compact_copy(env, &first, &key));
		DB_ERR(__bam_compact_same_parent(dbp, st->ip, txn, &first,
		    npgno, &same));
		if (!same)
			continue;

		DB_ERR(__bam_compact_root_level(dbc, &level_before));
		DB_ERR(__bam_compact_pages_in_use(dbc, &inuse_before));
		DB_ERR(__bam_compact_merge(&dbc, npgno));
		DB_ERR(__bam_compact_pages_in_use(dbc, &inuse_after));
		DB_ERR(__bam_compact_root_level(dbc, &level_after));
		gone = inuse_after < inuse_before ?
		    inuse_before - inuse_after : 0;
		c->pages_freed += gone;
		c->max_pages -= gone > c->max_pages ? c->max_pages : gone;
		if (level_after < level_before)
			c->levels_removed += level_before - level_after;
		/* The next pass looks at the filled leaf again. */
		if (gone != 0)
			break;
		/*
		 * The pairs did not stay in the leaf (it split again): go on
		 * from the leaf that now holds the first of them, leaving it
		 * as it is, so that the walk always moves forward.
		 */
		DB_ERR(__os_urealloc(env, first.size, &key.data));
		memcpy(key.data, first.data, first.size);
		key.size = first.size;
		ret = __dbc_get(dbc, &key, &data, DB_SET_RANGE);
		skip = 1;
	}

err:	__os_ufree(env, key.data);
	__os_ufree(env, data.data);
	__os_free(env, first.data);
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __bam_compact_freelist --
 *	Sort the free list and cut the free pages that end the file off it,
 *	counting them in pages_truncated.
 */
static int
__bam_compact_freelist(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    db_pgno_t *lastp)
{
	DB_TXN *ltxn;
	int ret;

	ltxn = NULL;
	if (txn == NULL && F_ISSET(dbp, DB_AM_TXN))
		DB_RET(__txn_do_begin(dbp->env, ip, NULL, &ltxn, 0));
	ret = __db_freelist_sort_truncate(dbp, ip, txn != NULL ? txn : ltxn,
	    NULL, NULL, lastp);
	if (ltxn != NULL)
		ret = __db_txn_auto_resolve(dbp->env, ltxn, 0, ret);
	return (ret);
}

/* The file's last page number, from the metadata page. */
static int
__bam_compact_last_pgno(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    db_pgno_t *lastp)
{
	DB_META_HDR *meta;
	db_pgno_t pgno;

	pgno = PGNO_BASE_MD;
	DB_RET(__memp_page_get(dbp->cache_file, &pgno, ip, txn, 0, &meta));
	*lastp = meta->last_pgno;
	return (__memp_fput(dbp->cache_file, ip, meta, DB_PRIORITY_UNCHANGED));
}

static int
__bam_compact_shrink(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    DB_COMPACT *c_data)
{
	db_pgno_t after, before;

	DB_RET(__bam_compact_last_pgno(dbp, ip, txn, &before));
	DB_RET(__bam_compact_freelist(dbp, ip, txn, &after));
	if (after < before)
		c_data->pages_truncated += before - after;
	return (0);
}

/*
 * __bam_compact_tree --
 *	The driver: the free-list step, then passes until one reports done,
 *	then, with DB_COMPACT_SHRINK, the free-list step again.
 */
static int
__bam_compact_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *start,
    DBT *stop, DB_COMPACT *c_data, uint32_t flags, DBT *end)
{
	COMPACT_STATE st;
	DB_COMPACT save;
	DB_TXN *ltxn;
	ENV *env;
	uint32_t notgranted, usable;
	int done, ret;

	env = dbp->env;
	memset(&st, 0, sizeof(st));
	st.dbp = dbp;
	st.ip = ip;
	st.c_data = c_data;
	st.stop = stop;
	if (start != NULL && start->size != 0)
		DB_RET(__bam_compact_copy(env, &st.current, start));
	if (c_data->max_pages == 0)
		c_data->max_pages = 0xFFFFFFFF;
	usable = dbp->page_size - P_OVERHEAD(dbp);
	st.factor = c_data->fill_percent == 0 || c_data->fill_percent == 100 ?
	    0 : usable - (usable * c_data->fill_percent) / 100;

	ret = 0;
	if (LF_ISSET(DB_COMPACT_LIST_ONLY | DB_COMPACT_SHRINK))
		ret = __bam_compact_shrink(dbp, ip, txn, c_data);
	if (ret != 0 || LF_ISSET(DB_COMPACT_LIST_ONLY) ||
	    dbp->type != DB_BTREE)
		goto done;

	for (done = 0, notgranted = 0; !done;) {
		save = *c_data;
		ltxn = NULL;
		if (txn == NULL && F_ISSET(dbp, DB_AM_TXN)) {
			if ((ret = __txn_do_begin(env, ip, NULL, &ltxn, 0)) !=
			    0)
				break;
			if (c_data->lock_timeout != 0 &&
			    (ret = ltxn->set_timeout(ltxn,
			    c_data->lock_timeout, DB_SET_LOCK_TIMEOUT)) != 0) {
				(void)__txn_do_abort(ltxn);
				break;
			}
		}
		ret = __bam_compact_pass(&st, txn != NULL ? txn : ltxn,
		    &done);
		if (ltxn != NULL) {
			if (ret == 0)
				ret = __txn_do_commit(ltxn, 0);
			else if (__txn_do_abort(ltxn) != 0) {
				ret = __env_panic(env, ret);
				break;
			}
		}
		if (ret == DB_LOCK_DEADLOCK && ltxn != NULL) {
			/* The aborted pass's own counts go with it. */
			c_data->pages_freed = save.pages_freed;
			c_data->levels_removed = save.levels_removed;
			c_data->max_pages = save.max_pages;
			++c_data->deadlocks;
			done = 0;
			ret = 0;
			continue;
		}
		if (ret == DB_LOCK_NOTGRANTED) {
			if (txn != NULL &&
			    ++notgranted > COMPACT_NOTGRANTED_MAX) {
				ret = DB_LOCK_DEADLOCK;
				break;
			}
			if (ltxn != NULL) {
				c_data->pages_freed = save.pages_freed;
				c_data->levels_removed = save.levels_removed;
				c_data->max_pages = save.max_pages;
			}
			done = 0;
			ret = 0;
			continue;
		}
		if (ret != 0)
			break;
		notgranted = 0;
	}
	if (ret == 0 && end != NULL)
		ret = __db_copy_to_user_dbt(env, end, st.current.data,
		    st.current.size, NULL, NULL);
	if (LF_ISSET(DB_COMPACT_SHRINK))
		DB_TRET(__bam_compact_shrink(dbp, ip, txn, c_data));

done:	__os_free(env, st.current.data);
	return (ret);
}

/*
 * __db_compact_pp --
 *	DB->compact: check the arguments, enter the environment and run the
 *	driver.  A hash database only takes DB_COMPACT_LIST_ONLY.
 */
int
__db_compact_pp(DB *dbp, DB_TXN *txn, DBT *start, DBT *stop, void *c_arg,
    uint32_t flags, DBT *end)
{
	DB_COMPACT local, *c_data;
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbp->env;
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->compact", 0));
	if (F_ISSET(dbp, DB_AM_RDONLY))
		return (__db_readonly_error(env, "DB->compact"));
	if (flags & ~(uint32_t)(DB_COMPACT_LIST_ONLY | DB_COMPACT_SHRINK))
		return (__db_flags_error(env, "DB->compact", 0));
	switch (dbp->type) {
	case DB_BTREE:
	case DB_RECNO:
		break;
	case DB_HASH:
		if (flags & DB_COMPACT_LIST_ONLY)
			break;
		/* FALLTHROUGH */
	default:
		__db_errx(env, "DB->compact: the database type cannot be "
		    "compacted");
		return (EINVAL);
	}
	c_data = (DB_COMPACT *)c_arg;
	if (c_data == NULL) {
		memset(&local, 0, sizeof(local));
		c_data = &local;
	}
	if (c_data->fill_percent > 100) {
		__db_errx(env, "DB->compact: fill percent must be 0 to 100");
		return (EINVAL);
	}
	c_data->truncate_pgno = 0;
	/* A partitioned database compacts every partition. */
	if (DB_IS_PARTITIONED(dbp))
		return (__part_compact_all(dbp, txn, start, stop, c_data,
		    flags, end));

	DB_RET(__env_enter(env, &ip));
	/*
	 * Without the caller's transaction the driver runs each step in a
	 * transaction of its own, so only a given transaction is checked.
	 */
	ret = txn == NULL ? 0 : __db_txn_arg_check(dbp, txn, NULL, 0);
	if (ret == 0)
		ret = __bam_compact_tree(dbp, ip, txn, start, stop, c_data,
		    flags, end);
	ENV_LEAVE(env, ip);
	return (ret);
}
