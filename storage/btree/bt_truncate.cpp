/*
 * btree/bt_truncate.cpp --
 *	Emptying a B-tree or recno tree by freeing its pages rather than by
 *	deleting its records one by one: the tree walk of bt_stat.cpp visits
 *	every page, children first, and a per-page callback frees it.  The
 *	root stays where it is: DB->truncate turns it into an empty leaf,
 *	the removal of a subdatabase frees it with the metadata page.
 *
 *	Each free is logged by __db_page_free and the root's
 *	re-initialisation by a pg_init record, so a truncate commits,
 *	aborts and recovers like any other change of the tree.
 */
#include "kdb_int.h"
#include "db/cursor/db_cursor.h"
#include "db/cursor/db_am_calls.h"

/* The root of the tree the cursor walks. */
static db_pgno_t
__bam_walk_root(DBC *dbc)
{
	return (BT_CURSOR_OF(dbc)->root);
}

/* Whether h is the root of a B-tree or recno tree the cursor walks. */
static int
__bam_is_walk_root(DBC *dbc, PAGE *h)
{
	DBTYPE type;

	type = dbc->dbp->type;
	return ((type == DB_BTREE || type == DB_RECNO) &&
	    PGNO(h) == __bam_walk_root(dbc));
}

/*
 * __db_reclaim_page_callback --
 *	Free every page but the tree's root, which the walk releases.
 */
int
__db_reclaim_page_callback(DBC *dbc, PAGE *h, void *cookie, int *releasedp)
{
	(void)cookie;
	if (__bam_is_walk_root(dbc, h)) {
		*releasedp = 0;
		return (0);
	}
	*releasedp = 1;
	return (__db_page_free(dbc, h));
}

/*
 * __bam_reinit_root --
 *	Make *hp an empty leaf of type, logged with its old image so that
 *	an abort puts the root back as it was.
 */
static int
__bam_reinit_root(DBC *dbc, PAGE **hp, uint32_t type)
{
	DB *dbp;
	DBT data, hdr;
	PAGE *h;

	dbp = dbc->dbp;
	DB_RET(__memp_make_dirty(dbp->cache_file, hp, dbc->thread_info,
	    dbc->txn, dbc->priority, 0));
	h = *hp;
	if (DBC_LOGGING(dbc)) {
		memset(&hdr, 0, sizeof(hdr));
		memset(&data, 0, sizeof(data));
		hdr.data = h;
		hdr.size = P_OVERHEAD(dbp) + 2U * NUM_ENT(h);
		data.data = (uint8_t *)h + HOFFSET(h);
		data.size = dbp->page_size - (uint32_t)P_HOFFSET_END(h);
		DB_RET(__db_pg_init_write(dbp, dbc->txn, &LSN(h), 0, PGNO(h),
		    &hdr, &data));
	} else
		LSN_NOT_LOGGED(LSN(h));
	P_INIT(h, dbp->page_size, PGNO(h), PGNO_INVALID, PGNO_INVALID,
	    LEAF_LEVEL, type);
	return (0);
}

/* The live entries of a leaf, counted from first by step. */
static uint32_t
__bam_live_entries(DB *dbp, PAGE *h, uint32_t first, uint32_t step,
    int skip_dups)
{
	BLEAF *bl;
	uint32_t i, n;

	n = 0;
	for (i = first; i < NUM_ENT(h); i += step) {
		bl = GET_BLEAF(dbp, h, i);
		if ((bl->type & B_DELETED) ||
		    (skip_dups && B_TYPE(bl->type) == B_DUPREF))
			continue;
		++n;
	}
	return (n);
}

/*
 * __db_truncate_page_callback --
 *	Count the live records of h into the 32-bit counter behind cookie
 *	and give the page up: the tree's root becomes an empty leaf, every
 *	other page is freed; an overflow page shared by several items only
 *	loses one reference.  The page is always consumed.
 */
int
__db_truncate_page_callback(DBC *dbc, PAGE *h, void *cookie, int *releasedp)
{
	DB *dbp;
	uint32_t *countp;
	int free_it, ret;

	dbp = dbc->dbp;
	countp = (uint32_t *)cookie;
	*releasedp = 1;
	free_it = 1;
	ret = 0;
	switch (TYPE(h)) {
	case P_LBTREE:
		*countp += __bam_live_entries(dbp, h, 1, 2, 1);
		/* FALLTHROUGH */
	case P_IBTREE:
	case P_RECNO_INTERNAL:
	case P_INVALID:
		if (__bam_is_walk_root(dbc, h)) {
			ret = __bam_reinit_root(dbc, &h,
			    dbp->type == DB_RECNO ? P_RECNO_LEAF : P_LBTREE);
			free_it = 0;
		}
		break;
	case P_RECNO_LEAF:
		*countp += __bam_live_entries(dbp, h, 0, 1, 0);
		if (__bam_is_walk_root(dbc, h)) {
			ret = __bam_reinit_root(dbc, &h, P_RECNO_LEAF);
			free_it = 0;
		}
		break;
	case P_DUP_LEAF:
		*countp += __bam_live_entries(dbp, h, 0, 1, 0);
		break;
	case P_OVERFLOW:
		if ((ret = __memp_make_dirty(dbp->cache_file, &h,
		    dbc->thread_info, dbc->txn, dbc->priority, 0)) != 0)
			break;
		if (DBC_LOGGING(dbc))
			ret = __db_ovref_write(dbp, dbc->txn, &LSN(h), 0,
			    PGNO(h), -1, &LSN(h));
		else
			LSN_NOT_LOGGED(LSN(h));
		if (ret == 0 && --OV_REF(h) != 0)
			free_it = 0;
		break;
	default:
		ret = __db_page_format_error(dbc->env, PGNO(h));
		free_it = 0;
		break;
	}
	if (ret == 0 && free_it)
		return (__db_page_free(dbc, h));
	DB_TRET(__memp_fput(dbp->cache_file, dbc->thread_info, h,
	    dbc->priority));
	return (ret);
}

/*
 * __bam_free_all_pages --
 *	Free every page of dbp's tree but its root.  The metadata page is
 *	write-locked for the whole walk, which therefore takes no page
 *	locks of its own.
 */
int
__bam_free_all_pages(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	DBC *dbc;
	DB_LOCK metalock;
	int ret;

	LOCK_INIT(metalock);
	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc, 0));
	if ((ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, PGNO_BASE_MD,
	    DB_LOCK_WRITE, 0, &metalock)) == 0) {
		dbc->flags |= DBC_DONTLOCK;
		ret = __bam_tree_walk(dbc, DB_LOCK_WRITE, __bam_walk_root(dbc),
		    __db_reclaim_page_callback, NULL);
		dbc->flags &= ~(uint32_t)DBC_DONTLOCK;
	}
	DB_TRET(__db_pagelock_put(dbc, &metalock));
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __bam_truncate_tree --
 *	Remove every record of the cursor's tree; *countp, when given,
 *	receives the number removed, also when the walk fails part-way.
 */
int
__bam_truncate_tree(DBC *dbc, uint32_t *countp)
{
	DB_LOCK alock;
	db_recno_t ccount;
	uint32_t count;
	int ret;

	ccount = 0;
	if ((dbc->dbp->flags & DB_AM_COMPRESS) &&
	    (ret = __bam_compressed_count_records(dbc, NULL, &ccount)) != 0)
		return (ret);
	count = 0;
	/*
	 * The walk frees pages with pages latched: the file's allocation
	 * lock is taken first, with none latched.
	 */
	LOCK_INIT(alock);
	DB_RET(__db_alloc_lock_wait(dbc, &alock));
	ret = __bam_tree_walk(dbc, DB_LOCK_WRITE, __bam_walk_root(dbc),
	    __db_truncate_page_callback, &count);
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	if (countp != NULL)
		*countp = (dbc->dbp->flags & DB_AM_COMPRESS) ?
		    (uint32_t)ccount : count;
	return (ret);
}
