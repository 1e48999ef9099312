/*
 * btree/bt_stat.cpp --
 *	Statistics of B-tree and recno databases (gathered and printed), the
 *	estimate behind DB->key_range, and the depth-first walk over every
 *	page of a tree that the statistics are built on.
 */
#include "kdb_int.h"
#include "db/ops/partition.h"

#define	BT_MPF(dbc)	((dbc)->dbp->cache_file)

/* Put back page and lock of the walk, keeping the first error. */
static int
__bam_walk_release(DBC *dbc, PAGE *h, DB_LOCK *lockp, int ret)
{
	if (h != NULL)
		DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
	DB_TRET(__db_pagelock_put(dbc, lockp));
	return (ret);
}

/*
 * Whether a page of the walk may be given back while its lock is kept: a
 * read or write lock keeps the page as it is (a writer needs it
 * written), so the walk can let go of the latch before it waits for
 * other locks and fetch the page again after.  Without such a lock (no
 * locking, a dirty read, a duplicate tree that its parent's lock covers)
 * nothing of the walk waits, and the page stays pinned.
 */
static int
__bam_walk_can_unpin(const DB_LOCK *lockp)
{
	return (LOCK_ISSET(*lockp) &&
	    (lockp->mode == DB_LOCK_READ || lockp->mode == DB_LOCK_WRITE));
}

/*
 * Walk the subtree at child below page *hp (page pgno, locked by
 * *lockp): when the lock allows, *hp is given back first and fetched
 * again after, so that the subtree's lock waits hold no latch.  On an
 * error *hp may be NULL.
 */
static int
__bam_walk_child(DBC *dbc, db_lockmode_t mode, db_pgno_t pgno, PAGE **hp,
    const DB_LOCK *lockp, db_pgno_t child,
    int (*callback)(DBC *, PAGE *, void *, int *), void *cookie)
{
	if (!__bam_walk_can_unpin(lockp))
		return (__bam_tree_walk(dbc, mode, child, callback, cookie));
	DB_RET(__memp_fput(BT_MPF(dbc), dbc->thread_info, *hp,
	    dbc->priority));
	*hp = NULL;
	DB_RET(__bam_tree_walk(dbc, mode, child, callback, cookie));
	return (__memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, 0, hp));
}

int
__bam_tree_walk(DBC *dbc, db_lockmode_t mode, db_pgno_t root,
    int (*callback)(DBC *, PAGE *, void *, int *), void *cookie)
{
	BINTERNAL *bi;
	BLEAF *bk, *bd;
	DB *dbp;
	DB_LOCK lock;
	PAGE *h;
	db_indx_t *inp;
	db_pgno_t pgno;
	uint32_t i;
	int released, ret;

	dbp = dbc->dbp;
	h = NULL;
	LOCK_INIT(lock);
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root, mode, 0, &lock));
	pgno = root;
	if ((ret = __memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, 0, &h)) != 0)
		return (__bam_walk_release(dbc, NULL, &lock, ret));

	inp = P_INP(dbp, h);
	switch (TYPE(h)) {
	case P_IBTREE:
		for (i = 0; ret == 0 && i < NUM_ENT(h); ++i) {
			bi = GET_BINTERNAL(dbp, h, i);
			if (B_TYPE(bi->type) == B_OVFLREF)
				ret = __db_ovfl_traverse(dbc,
				    ((BOVFLREF *)bi->data)->pgno, callback,
				    cookie);
			if (ret == 0)
				ret = __bam_walk_child(dbc, mode, root, &h,
				    &lock, bi->pgno, callback, cookie);
		}
		break;
	case P_RECNO_INTERNAL:
		for (i = 0; ret == 0 && i < NUM_ENT(h); ++i)
			ret = __bam_walk_child(dbc, mode, root, &h, &lock,
			    GET_RINTERNAL(dbp, h, i)->pgno, callback, cookie);
		break;
	case P_LBTREE:
		for (i = 0; ret == 0 && i + 1 < NUM_ENT(h); i += 2) {
			/* The page may have been fetched again. */
			inp = P_INP(dbp, h);
			bk = GET_BLEAF(dbp, h, i);
			bd = GET_BLEAF(dbp, h, i + 1);
			/* A key shared by duplicates is visited once. */
			if (B_TYPE(bk->type) == B_OVFLREF &&
			    (i + 2 >= NUM_ENT(h) || inp[i] != inp[i + 2]))
				ret = __db_ovfl_traverse(dbc,
				    ((BOVFLREF *)bk)->pgno, callback, cookie);
			if (ret != 0)
				break;
			if (B_TYPE(bd->type) == B_DUPREF)
				ret = __bam_walk_child(dbc, mode, root, &h,
				    &lock, ((BOVFLREF *)bd)->pgno, callback,
				    cookie);
			else if (B_TYPE(bd->type) == B_OVFLREF)
				ret = __db_ovfl_traverse(dbc,
				    ((BOVFLREF *)bd)->pgno, callback, cookie);
		}
		break;
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
		for (i = 0; ret == 0 && i < NUM_ENT(h); ++i) {
			bd = GET_BLEAF(dbp, h, i);
			if (B_TYPE(bd->type) == B_OVFLREF)
				ret = __db_ovfl_traverse(dbc,
				    ((BOVFLREF *)bd)->pgno, callback, cookie);
		}
		break;
	default:
		ret = __db_page_format_error(dbc->env, PGNO(h));
		break;
	}
	if (ret == 0) {
		released = 0;
		ret = callback(dbc, h, cookie, &released);
		if (released)
			h = NULL;
	}
	return (__bam_walk_release(dbc, h, &lock, ret));
}

/* The free bytes of a page as the statistics count them. */
static uint64_t
__bam_page_free(DB *dbp, PAGE *h)
{
	if (TYPE(h) == P_OVERFLOW)
		return ((uint64_t)(dbp->page_size - P_OVERHEAD(dbp) -
		    OV_LEN(h)));
	return ((uint64_t)P_FREESPACE(dbp, h));
}

/* Whether the item at indx of a leaf is marked deleted. */
static int
__bam_item_deleted(DB *dbp, PAGE *h, uint32_t indx)
{
	return ((GET_BLEAF(dbp, h, indx)->type & B_DELETED) != 0);
}

int
__bam_stat_page(DBC *dbc, PAGE *h, void *cookie, int *releasedp)
{
	DB *dbp;
	BT_STATISTICS *sp;
	db_indx_t *inp;
	uint32_t i, n;

	dbp = dbc->dbp;
	sp = (BT_STATISTICS *)cookie;
	*releasedp = 0;
	inp = P_INP(dbp, h);
	n = NUM_ENT(h);
	switch (TYPE(h)) {
	case P_IBTREE:
	case P_RECNO_INTERNAL:
		++sp->st_internal_pages;
		sp->st_internal_free_bytes += __bam_page_free(dbp, h);
		break;
	case P_LBTREE:
		if (n == 0)
			++sp->st_empty_pages;
		for (i = 0; i + 1 < n; i += 2) {
			if (__bam_item_deleted(dbp, h, i + 1))
				continue;
			if (i + 2 >= n || inp[i] != inp[i + 2])
				++sp->st_key_count;
			if (B_TYPE(GET_BLEAF(dbp, h, i + 1)->type) !=
			    B_DUPREF)
				++sp->st_data_count;
		}
		++sp->st_leaf_pages;
		sp->st_leaf_free_bytes += __bam_page_free(dbp, h);
		break;
	case P_RECNO_LEAF:
		if (n == 0)
			++sp->st_empty_pages;
		if (dbp->type == DB_RECNO) {
			for (i = 0; i < n; ++i)
				if (F_ISSET(dbp, DB_AM_RENUMBER) ||
				    !__bam_item_deleted(dbp, h, i)) {
					++sp->st_key_count;
					++sp->st_data_count;
				}
			++sp->st_leaf_pages;
			sp->st_leaf_free_bytes += __bam_page_free(dbp, h);
		} else {
			sp->st_data_count += n;
			++sp->st_dup_pages;
			sp->st_dup_free_bytes += __bam_page_free(dbp, h);
		}
		break;
	case P_DUP_LEAF:
		if (n == 0)
			++sp->st_empty_pages;
		for (i = 0; i < n; ++i)
			if (!__bam_item_deleted(dbp, h, i))
				++sp->st_data_count;
		++sp->st_dup_pages;
		sp->st_dup_free_bytes += __bam_page_free(dbp, h);
		break;
	case P_OVERFLOW:
		++sp->st_overflow_pages;
		sp->st_overflow_free_bytes += __bam_page_free(dbp, h);
		break;
	default:
		return (__db_page_format_error(dbc->env, PGNO(h)));
	}
	return (0);
}

/* Lock (read or write) and fetch page pgno; the page and lock out. */
static int
__bam_stat_fetch(DBC *dbc, db_pgno_t pgno, db_lockmode_t mode,
    uint32_t getflags, DB_LOCK *lockp, void *pgp)
{
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno, mode, 0, lockp));
	return (__memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, getflags, pgp));
}

/* Put back *pgp (if any) and release *lockp, keeping the first error. */
static int
__bam_stat_put(DBC *dbc, void *pgp, DB_LOCK *lockp, int ret)
{
	PAGE **hp;

	hp = (PAGE **)pgp;
	if (*hp != NULL) {
		DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, *hp,
		    dbc->priority));
		*hp = NULL;
	}
	if (LOCK_ISSET(*lockp))
		DB_TRET(__db_pagelock_put(dbc, lockp));
	return (ret);
}

int
__bam_stat_collect(DBC *dbc, void *spp, uint32_t flags)
{
	BTREE *t;
	BT_CURSOR *cp;
	DB *dbp;

	/* A partitioned database sums its partitions' figures. */
	if (dbc->flags & DBC_PARTITIONED)
		return (__part_collect_stats(dbc, spp, flags));
	DB_BTREE_META *meta;
	BT_STATISTICS *sp;
	DB_LOCK lock, metalock;
	PAGE *h;
	db_pgno_t last, pgno;
	int full, ret, write_meta;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	meta = NULL;
	h = NULL;
	sp = NULL;
	LOCK_INIT(lock);
	LOCK_INIT(metalock);
	full = flags != DB_STAT_FAST;
	write_meta = 0;
	ret = 0;

	DB_RET(__os_umalloc(dbp->env, sizeof(*sp), &sp));
	memset(sp, 0, sizeof(*sp));
	DB_ERR(__bam_stat_fetch(dbc, PGNO_BASE_MD, DB_LOCK_READ, 0,
	    &metalock, &meta));

	if (full) {
		/* The free list, without page locks. */
		for (pgno = meta->dbmeta.free; pgno != PGNO_INVALID;) {
			DB_ERR(__memp_page_get(BT_MPF(dbc), &pgno,
			    dbc->thread_info, dbc->txn, 0, &h));
			++sp->st_free_pages;
			pgno = NEXT_PGNO(h);
			DB_ERR(__bam_stat_put(dbc, &h, &lock, 0));
		}
		/*
		 * The tree's page locks are waited for with the metadata
		 * page given back, its lock kept, and fetched again after.
		 */
		if (__bam_walk_can_unpin(&metalock)) {
			DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info,
			    meta, dbc->priority));
			meta = NULL;
		}
		DB_ERR(__bam_stat_fetch(dbc, cp->root, DB_LOCK_READ, 0, &lock,
		    &h));
		sp->st_levels = h->level;
		DB_ERR(__bam_stat_put(dbc, &h, &lock, 0));
		DB_ERR(__bam_tree_walk(dbc, DB_LOCK_READ, cp->root,
		    __bam_stat_page, sp));
		/* A compressed leaf holds runs: count the pairs in them. */
		if (F_ISSET(dbp, DB_AM_COMPRESS)) {
			db_recno_t ckeys, cpairs;

			DB_ERR(__bam_compressed_count_records(dbc, &ckeys,
			    &cpairs));
			sp->st_key_count = ckeys;
			sp->st_data_count = cpairs;
		}
		if (meta == NULL) {
			pgno = PGNO_BASE_MD;
			DB_ERR(__memp_page_get(BT_MPF(dbc), &pgno,
			    dbc->thread_info, dbc->txn, 0, &meta));
		}
		write_meta = !F_ISSET(dbp, DB_AM_RDONLY);
	}

	/* A subdatabase's own metadata page, or the one written back. */
	if (t->bt_meta != PGNO_BASE_MD || write_meta) {
		DB_ERR(__bam_stat_put(dbc, &meta, &metalock, 0));
		DB_ERR(__bam_stat_fetch(dbc, t->bt_meta,
		    write_meta ? DB_LOCK_WRITE : DB_LOCK_READ,
		    write_meta ? DB_MPOOL_DIRTY : 0, &metalock, &meta));
	}

	if (!full) {
		if (dbp->type == DB_RECNO || F_ISSET(dbp, DB_AM_RECNUM)) {
			DB_ERR(__bam_stat_fetch(dbc, cp->root, DB_LOCK_READ,
			    0, &lock, &h));
			sp->st_key_count = BT_PAGE_NRECS(h);
			DB_ERR(__bam_stat_put(dbc, &h, &lock, 0));
		} else
			sp->st_key_count = meta->dbmeta.key_count;
		sp->st_data_count = dbp->type == DB_RECNO ?
		    sp->st_key_count : meta->dbmeta.record_count;
	}

	sp->st_meta_flags = meta->dbmeta.flags;
	sp->st_min_keys = meta->minkey;
	sp->st_record_length = meta->re_len;
	sp->st_record_pad = meta->re_pad;
	sp->st_page_size = meta->dbmeta.pagesize;
	sp->st_magic = meta->dbmeta.magic;
	sp->st_version = meta->dbmeta.version;
	last = PGNO_INVALID;
	DB_ERR(__memp_page_get(BT_MPF(dbc), &last, dbc->thread_info,
	    dbc->txn, DB_MPOOL_LAST_PAGE, &h));
	sp->st_page_count = last + 1;
	DB_ERR(__bam_stat_put(dbc, &h, &lock, 0));

	if (write_meta) {
		meta->dbmeta.key_count = sp->st_key_count;
		meta->dbmeta.record_count = sp->st_data_count;
	}

err:	ret = __bam_stat_put(dbc, &h, &lock, ret);
	ret = __bam_stat_put(dbc, &meta, &metalock, ret);
	if (ret != 0) {
		__os_ufree(dbp->env, sp);
		sp = NULL;
	}
	*(BT_STATISTICS **)spp = sp;
	return (ret);
}

/* The flag names of the metadata's B-tree flags. */
static const FN __bam_meta_fn[] = {
	{ BTREE_META_DUP,	"duplicates" },
	{ BTREE_META_RECNO,	"recno" },
	{ BTREE_META_RECNUM,	"record-numbers" },
	{ BTREE_META_FIXEDLEN,	"fixed-length" },
	{ BTREE_META_RENUMBER,	"renumber" },
	{ BTREE_META_SUBDB,	"multiple-databases" },
	{ BTREE_META_DUPSORT,	"sorted duplicates" },
	{ BTREE_META_COMPRESS,	"compressed" },
	{ 0,			NULL }
};

/*
 * The report's record: the statistics and the cursor's overflow size,
 * which the statistics record has no field for.
 */
typedef struct {
	BT_STATISTICS st;
	uint32_t ovflsize;
} BAM_REPORT;

/* Lines of a B-tree only, of a recno tree only (the rows' when bits). */
#define	BAM_RPT_BTREE	0x1
#define	BAM_RPT_RECNO	0x2

/* The report's lines before the page counts. */
static const DB_STAT_ROW __bam_report_rows[] = {
	DB_STAT_ROW_IF(DL, BAM_REPORT, st.st_min_keys,
	    "Minimum keys per-page", BAM_RPT_BTREE),
	DB_STAT_ROW_IF(DL, BAM_REPORT, st.st_record_length,
	    "Fixed-length record size", BAM_RPT_RECNO),
	DB_STAT_ROW_IF(HEX, BAM_REPORT, st.st_record_pad,
	    "Fixed-length record pad", BAM_RPT_RECNO),
	DB_STAT_ROW_OF(DL, BAM_REPORT, st.st_page_size,
	    "Underlying database page size"),
	DB_STAT_ROW_IF(DL, BAM_REPORT, ovflsize,
	    "Overflow key/data size", BAM_RPT_BTREE),
	DB_STAT_ROW_OF(DL, BAM_REPORT, st.st_levels,
	    "Number of levels in the tree"),
	DB_STAT_ROW_IF(DL, BAM_REPORT, st.st_key_count,
	    "Number of records in the tree", BAM_RPT_RECNO),
	DB_STAT_ROW_IF(DL, BAM_REPORT, st.st_key_count,
	    "Number of unique keys in the tree", BAM_RPT_BTREE),
	DB_STAT_ROW_OF(DL, BAM_REPORT, st.st_data_count,
	    "Number of data items in the tree"),
};

/* The lines after them. */
static const DB_STAT_ROW __bam_report_tail_rows[] = {
	DB_STAT_ROW_OF(DL, BAM_REPORT, st.st_empty_pages,
	    "Number of empty pages"),
	DB_STAT_ROW_OF(DL, BAM_REPORT, st.st_free_pages,
	    "Number of pages on the free list"),
};

int
__bam_stat_report(DBC *dbc, uint32_t flags)
{
	BAM_REPORT rpt;
	DB *dbp;
	BT_STATISTICS *sp;
	ENV *env;
	uint32_t when;

	dbp = dbc->dbp;
	env = dbp->env;
	DB_RET(__bam_stat_collect(dbc, &sp,
	    (flags & DB_STAT_FAST) ? DB_STAT_FAST : 0));
	memset(&rpt, 0, sizeof(rpt));
	rpt.st = *sp;
	rpt.ovflsize = BT_CURSOR_OF(dbc)->ovflsize;
	__os_ufree(env, sp);
	sp = &rpt.st;
	when = dbp->type == DB_RECNO ? BAM_RPT_RECNO : BAM_RPT_BTREE;

	__db_stat_print_head(dbp, flags, "Btree/Recno", "Btree",
	    sp->st_magic, sp->st_version, 1);
	__db_print_flags(env, NULL, sp->st_meta_flags, __bam_meta_fn, NULL,
	    "\tFlags");
	__db_stat_print_rows_when(env, &rpt, __bam_report_rows,
	    DB_STAT_NROWS(__bam_report_rows), when);

	const DB_STAT_PAGES kinds[] = {
	    { "Number of tree internal pages",
	      "Number of bytes free in tree internal pages",
	      sp->st_internal_pages, sp->st_internal_free_bytes },
	    { "Number of tree leaf pages",
	      "Number of bytes free in tree leaf pages",
	      sp->st_leaf_pages, sp->st_leaf_free_bytes },
	    { "Number of tree duplicate pages",
	      "Number of bytes free in tree duplicate pages",
	      sp->st_dup_pages, sp->st_dup_free_bytes },
	    { "Number of tree overflow pages",
	      "Number of bytes free in tree overflow pages",
	      sp->st_overflow_pages, sp->st_overflow_free_bytes },
	};
	__db_stat_print_pages(env, kinds, sizeof(kinds) / sizeof(kinds[0]),
	    sp->st_page_size, 0);
	__db_stat_print_rows(env, &rpt, __bam_report_tail_rows,
	    DB_STAT_NROWS(__bam_report_tail_rows));
	return (0);
}

/* The cursor flag names. */
static const FN __bam_cursor_fn[] = {
	{ C_DELETED,	"C_DELETED" },
	{ C_RECNUM,	"C_RECNUM" },
	{ C_RENUMBER,	"C_RENUMBER" },
	{ 0,		NULL }
};

void
__bam_cursor_report(DBC *dbc)
{
	BT_CURSOR *cp;
	ENV *env;

	cp = BT_CURSOR_OF(dbc);
	env = dbc->env;
	__db_msg(env, "%lu\t%s", (unsigned long)cp->ovflsize,
	    "Overflow size");
	if (dbc->dbtype == DB_RECNO)
		__db_msg(env, "%lu\t%s", (unsigned long)cp->recno, "Recno");
	__db_msg(env, "%lu\t%s", (unsigned long)cp->order, "Order");
	__db_print_flags(env, NULL, cp->flags, __bam_cursor_fn, NULL,
	    "\tInternal Flags");
}

int
__bam_key_range_estimate(DBC *dbc, DBT *dbt, struct __key_range *kp,
    uint32_t flags)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *sp;
	double factor, i, n;
	int exact;

	(void)flags;
	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bam_search_key(dbc, cp->root, dbt, SR_POSITIONS_ONLY, 1,
	    NULL, &exact));

	kp->less = kp->greater = 0.0;
	factor = 1.0;
	/* A B-tree leaf holds a pair per key. */
	cp->csp->entries = (db_indx_t)(cp->csp->entries / 2);
	cp->csp->indx = (db_indx_t)(cp->csp->indx / 2);
	for (sp = cp->sp; sp <= cp->csp; ++sp) {
		i = sp->indx;
		n = sp->entries;
		if (n == 0)
			continue;
		if (sp->indx == 0)
			kp->greater += factor * (n - 1) / n;
		else if (sp->indx == sp->entries)
			kp->less += factor;
		else {
			kp->less += factor * i / n;
			kp->greater += factor * (n - i - 1) / n;
		}
		factor *= 1.0 / n;
	}
	if (exact)
		kp->equal = factor;
	else {
		kp->equal = 0.0;
		if (kp->less != 1.0)
			kp->greater += factor;
	}
	__bam_stack_clear(cp);
	return (0);
}
