/*
 * hash/hash_stat.cpp --
 *	The walk over every page of a hash database (each bucket's chain and
 *	the overflow chains of its big items), and the statistics built on
 *	it: DB->stat's record and DB->stat_print's report (db/handle/db_stati.cpp
 *	dispatches to them by access method).
 *
 *	A statistics call holds the table lock for reading for as long as
 *	it runs, so the buckets are walked as one state of the table; the
 *	meta page is pinned only while its fields are read or the counted
 *	keys are stored back, and is released before the caller closes the
 *	cursor.  Every page number and item read from the file is checked
 *	before use, and the walk visits no more pages than the file holds,
 *	so that a damaged chain that loops ends in the page-format error.
 */
#include "kdb_int.h"

typedef int (*ham_visit_fn)(DBC *, PAGE *, void *, int *);

/* The bytes of item indx of bucket page p, checked against the page. */
static int
__ham_stat_item(DB *dbp, PAGE *p, uint32_t indx, uint8_t **itemp,
    uint32_t *lenp)
{
	uint32_t end, off;

	end = indx == 0 ? dbp->page_size : P_INP(dbp, p)[indx - 1];
	off = P_INP(dbp, p)[indx];
	if (end > dbp->page_size || off < HOFFSET(p) || off >= end)
		return (__db_page_format_error(dbp->env, PGNO(p)));
	*itemp = (uint8_t *)p + off;
	*lenp = end - off;
	return (0);
}

/*
 * __ham_traverse --
 *	Hand every page of the table to visit: bucket by bucket from 0, each
 *	chain from its first page, the overflow chains of a page's big items
 *	and the pages of its off-page duplicate trees before the page
 *	itself.  With look_past, the buckets of the last doubling that are
 *	not in use yet are visited too, and a page of a group never written
 *	is given an empty bucket header and visited (the walk of a release,
 *	whose visitor frees every page).
 */
int
__ham_traverse(DBC *dbc, ham_visit_fn visit, void *cookie, int look_past)
{
	DB *dbp;
	DB_MPOOLFILE *mpf;
	HASH_METAPAGE *m;
	PAGE *p;
	db_pgno_t pgno, next, meta_pgno;
	uint32_t b, c, i, len, last, max_bucket, spares[NCACHED], seen;
	uint8_t *item;
	int released, ret;

	dbp = dbc->dbp;
	mpf = dbp->cache_file;
	meta_pgno = HASH_OF(dbp)->meta_pgno;
	DB_RET(__memp_page_get(mpf, &meta_pgno, dbc->thread_info, dbc->txn, 0,
	    &m));
	max_bucket = m->max_bucket;
	memcpy(spares, m->spares, sizeof(spares));
	DB_RET(__memp_fput(mpf, dbc->thread_info, m, dbc->priority));
	DB_RET(mpf->get_last_pgno(mpf, &last));
	p = NULL;
	ret = 0;
	seen = 0;
	for (b = 0;; ++b) {
		c = __db_ceil_log2(b + 1);
		if (look_past ? c >= NCACHED || spares[c] == 0 :
		    b > max_bucket || c >= NCACHED)
			break;
		pgno = b + spares[c];
		while (pgno != PGNO_INVALID) {
			if (pgno > last || ++seen > last + 1) {
				ret = __db_page_format_error(dbc->env, pgno);
				goto err;
			}
			ret = __memp_page_get(mpf, &pgno, dbc->thread_info,
			    dbc->txn, 0, &p);
			if (ret == DB_PAGE_NOTFOUND) {
				ret = 0;
				break;
			}
			DB_ERR(ret);
			/* A page of a group never written ends its chain. */
			if (TYPE(p) == P_INVALID || PGNO(p) != pgno) {
				if (TYPE(p) != P_INVALID &&
				    PGNO(p) != PGNO_INVALID) {
					ret = __db_page_format_error(dbc->env,
					    pgno);
					goto err;
				}
				if (!look_past) {
					DB_ERR(__memp_fput(mpf,
					    dbc->thread_info, p,
					    dbc->priority));
					p = NULL;
					break;
				}
				/* Released, it needs a header to be freed. */
				DB_ERR(__memp_make_dirty(mpf, &p,
				    dbc->thread_info, dbc->txn, dbc->priority,
				    0));
				__ham_page_init(dbp, p, pgno, 0, 0);
			}
			if ((TYPE(p) != P_HASH && TYPE(p) != P_HASH_UNSORTED) ||
			    NUM_ENT(p) % 2 != 0 || HOFFSET(p) > dbp->page_size ||
			    P_OVERHEAD(dbp) + 2U * NUM_ENT(p) > HOFFSET(p)) {
				ret = __db_page_format_error(dbc->env, pgno);
				goto err;
			}
			next = NEXT_PGNO(p);
			for (i = 0; i < NUM_ENT(p); ++i) {
				DB_ERR(__ham_stat_item(dbp, p, i, &item, &len));
				switch (HPAGE_PTYPE(item)) {
				case H_ONPAGE:
				case H_ONDUP:
					break;
				case H_OFFPAGE:
					if (len != HOFFPAGE_SIZE) {
						ret = __db_page_format_error(
						    dbc->env, pgno);
						goto err;
					}
					/* Items are unaligned. */
					memcpy(&next, item + 4, sizeof(next));
					DB_ERR(__db_ovfl_traverse(dbc, next,
					    visit, cookie));
					next = NEXT_PGNO(p);
					break;
				case H_OFFDUP:
					if (len != HOFFDUP_SIZE || i % 2 == 0) {
						ret = __db_page_format_error(
						    dbc->env, pgno);
						goto err;
					}
					memcpy(&next, item + 4, sizeof(next));
					if (next == PGNO_INVALID ||
					    next > last) {
						ret = __db_page_format_error(
						    dbc->env, pgno);
						goto err;
					}
					DB_ERR(__bam_tree_walk(dbc,
					    DB_LOCK_READ, next, visit,
					    cookie));
					next = NEXT_PGNO(p);
					break;
				default:
					ret = __db_page_format_error(dbc->env,
					    pgno);
					goto err;
				}
			}
			released = 0;
			ret = visit(dbc, p, cookie, &released);
			if (released)
				p = NULL;
			DB_ERR(ret);
			if (p != NULL) {
				DB_ERR(__memp_fput(mpf, dbc->thread_info, p,
				    dbc->priority));
				p = NULL;
			}
			pgno = next;
		}
	}
err:	if (p != NULL)
		DB_TRET(__memp_fput(mpf, dbc->thread_info, p, dbc->priority));
	return (ret);
}

/* Free every page the walk hands over. */
static int
__ham_release_visit(DBC *dbc, PAGE *p, void *cookie, int *putp)
{
	(void)cookie;
	*putp = 1;
	return (__db_page_free(dbc, p));
}

/*
 * __ham_release_pages --
 *	Free every page of the hash database dbp but its meta page (the
 *	removal of a subdatabase frees that with the master's entry): each
 *	bucket's chain, big items, duplicate trees and the unused buckets of
 *	the last doubling.  The caller holds the database exclusively.
 */
int
__ham_release_pages(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	DBC *dbc;
	int ret;

	DB_RET(__db_cursor_open(dbp, ip, txn, &dbc, 0));
	dbc->flags |= DBC_DONTLOCK;
	ret = __ham_traverse(dbc, __ham_release_visit, NULL, 1);
	dbc->flags &= ~(uint32_t)DBC_DONTLOCK;
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/* The number of duplicates of an on-page set of len bytes at set. */
static int
__ham_stat_dups(DBC *dbc, PAGE *p, const uint8_t *set, uint32_t len,
    uint32_t *np)
{
	uint32_t off;
	uint16_t n;

	*np = 0;
	for (off = 0; off < len; off += (uint32_t)n + 4U) {
		if (len - off < 4)
			return (__db_page_format_error(dbc->env, PGNO(p)));
		memcpy(&n, set + off, sizeof(n));
		if ((uint32_t)n + 4U > len - off)
			return (__db_page_format_error(dbc->env, PGNO(p)));
		++*np;
	}
	return (0);
}

/*
 * __ham_stat_visit_page --
 *	Count one page into the statistics record (the cookie).
 */
int
__ham_stat_visit_page(DBC *dbc, PAGE *p, void *cookie, int *putp)
{
	DB *dbp;
	HASH_STATISTICS *sp;
	uint32_t free, i, len, n;
	uint8_t *item;

	dbp = dbc->dbp;
	sp = (HASH_STATISTICS *)cookie;
	*putp = 0;
	switch (TYPE(p)) {
	case P_INVALID:
		return (0);
	case P_HASH:
	case P_HASH_UNSORTED:
		free = HOFFSET(p) - (P_OVERHEAD(dbp) + 2U * NUM_ENT(p));
		if (PREV_PGNO(p) != PGNO_INVALID) {
			++sp->bucket_overflow_pages;
			sp->bucket_overflow_free_bytes += free;
		} else
			sp->bucket_free_bytes += free;
		for (i = 1; i < NUM_ENT(p); i += 2) {
			DB_RET(__ham_stat_item(dbp, p, i, &item, &len));
			switch (HPAGE_PTYPE(item)) {
			case H_ONPAGE:
			case H_OFFPAGE:
				++sp->data_items;
				break;
			case H_ONDUP:
				DB_RET(__ham_stat_dups(dbc, p, item + 1,
				    len - 1, &n));
				sp->data_items += n;
				break;
			case H_OFFDUP:
				break;
			default:
				return (__db_page_format_error(dbc->env,
				    PGNO(p)));
			}
		}
		sp->keys += NUM_ENT(p) / 2;
		return (0);
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		/* A leaf of a duplicate tree: its live duplicates. */
		for (i = 0; i < NUM_ENT(p); ++i)
			if (!(GET_BLEAF(dbp, p, i)->type & B_DELETED))
				++sp->data_items;
		/* FALLTHROUGH */
	case P_IBTREE:
	case P_RECNO_INTERNAL:
		++sp->duplicate_pages;
		sp->duplicate_free_bytes += P_FREESPACE(dbp, p);
		return (0);
	case P_OVERFLOW:
		++sp->overflow_pages;
		sp->overflow_free_bytes += dbp->page_size >
		    P_OVERHEAD(dbp) + (uint32_t)HOFFSET(p) ? dbp->page_size -
		    P_OVERHEAD(dbp) - HOFFSET(p) : 0;
		return (0);
	default:
		return (__db_page_format_error(dbc->env, PGNO(p)));
	}
}

/*
 * __ham_stat_collect --
 *	DB->stat of a hash database: the meta page's figures, and unless
 *	DB_STAT_FAST the counts of a walk over the table, which a writable
 *	handle keeps in the meta page for later fast calls.  *spp is the
 *	caller's to free.
 */
int
__ham_stat_collect(DBC *dbc, void *spp, uint32_t flags)
{
	DB *dbp;
	HASH_STATISTICS *sp;
	DB_MPOOLFILE *mpf;
	DB_OPLOCK lock;
	HASH_METAPAGE *m;
	PAGE *h;
	db_pgno_t meta_pgno, pgno;
	uint32_t last, n;
	int ret;

	dbp = dbc->dbp;
	mpf = dbp->cache_file;
	sp = NULL;
	m = NULL;
	*(HASH_STATISTICS **)spp = NULL;
	meta_pgno = HASH_OF(dbp)->meta_pgno;
	DB_RET(__am_oplock_get(dbc, meta_pgno, 0, &lock));
	DB_ERR(__os_umalloc(dbp->env, sizeof(*sp), &sp));
	memset(sp, 0, sizeof(*sp));
	DB_ERR(__memp_page_get(mpf, &meta_pgno, dbc->thread_info, dbc->txn, 0,
	    &m));
	sp->magic = m->dbmeta.magic;
	sp->version = m->dbmeta.version;
	sp->meta_flags = m->dbmeta.flags;
	sp->keys = m->dbmeta.key_count;
	sp->data_items = m->dbmeta.record_count;
	sp->fill_factor = m->ffactor;
	sp->buckets = m->max_bucket + 1;
	pgno = m->dbmeta.free;
	ret = __memp_fput(mpf, dbc->thread_info, m, dbc->priority);
	m = NULL;
	DB_ERR(ret);
	DB_ERR(mpf->get_last_pgno(mpf, &last));
	sp->pages = last + 1;
	sp->page_size = dbp->page_size;
	if (flags == DB_STAT_FAST)
		goto done;

	/* The free list, no longer than the file. */
	for (n = 0; pgno != PGNO_INVALID; ++n) {
		if (n > last || pgno > last) {
			ret = __db_page_format_error(dbp->env, pgno);
			goto err;
		}
		DB_ERR(__memp_page_get(mpf, &pgno, dbc->thread_info, dbc->txn,
		    0, &h));
		++sp->free_list_pages;
		pgno = NEXT_PGNO(h);
		DB_ERR(__memp_fput(mpf, dbc->thread_info, h, dbc->priority));
	}
	sp->keys = sp->data_items = 0;
	DB_ERR(__ham_traverse(dbc, __ham_stat_visit_page, sp, 0));
	if (!F_ISSET(dbp, DB_AM_RDONLY)) {
		DB_ERR(__memp_page_get(mpf, &meta_pgno, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY, &m));
		m->dbmeta.key_count = sp->keys;
		m->dbmeta.record_count = sp->data_items;
		ret = __memp_fput(mpf, dbc->thread_info, m, dbc->priority);
		m = NULL;
		DB_ERR(ret);
	}
done:	*(HASH_STATISTICS **)spp = sp;
	sp = NULL;
err:	if (m != NULL)
		DB_TRET(__memp_fput(mpf, dbc->thread_info, m, dbc->priority));
	if (sp != NULL)
		__os_ufree(dbp->env, sp);
	DB_TRET(__am_oplock_put(dbc, &lock));
	return (ret);
}

/* The meta-page flag names. */
static const FN __ham_meta_fn[] = {
	{ HASH_META_DUP,	"duplicates" },
	{ HASH_META_SUBDB,	"multiple-databases" },
	{ HASH_META_DUPSORT,	"sorted duplicates" },
	{ 0,			NULL }
};

/* The report's lines before the page counts, and after them. */
static const DB_STAT_ROW __ham_report_rows[] = {
	DB_STAT_ROW_OF(DL, HASH_STATISTICS, pages,
	    "Number of pages in the database"),
	DB_STAT_ROW_OF(DL, HASH_STATISTICS, page_size,
	    "Underlying database page size"),
	DB_STAT_ROW_OF(DL, HASH_STATISTICS, fill_factor,
	    "Specified fill factor"),
	DB_STAT_ROW_OF(DL, HASH_STATISTICS, keys,
	    "Number of keys in the database"),
	DB_STAT_ROW_OF(DL, HASH_STATISTICS, data_items,
	    "Number of data items in the database"),
};
static const DB_STAT_ROW __ham_report_tail_rows[] = {
	DB_STAT_ROW_OF(DL, HASH_STATISTICS, free_list_pages,
	    "Number of pages on the free list"),
};

/*
 * __ham_stat_report --
 *	DB->stat_print of a hash database: the statistics, one per line.
 */
int
__ham_stat_report(DBC *dbc, uint32_t flags)
{
	DB *dbp;
	HASH_STATISTICS *sp;
	ENV *env;

	dbp = dbc->dbp;
	env = dbp->env;
	DB_RET(__ham_stat_collect(dbc, &sp,
	    (flags & DB_STAT_FAST) ? DB_STAT_FAST : 0));
	__db_stat_print_head(dbp, flags, "Hash", "Hash",
	    sp->magic, sp->version, 1);
	__db_print_flags(env, NULL, sp->meta_flags, __ham_meta_fn, NULL,
	    "\tFlags");
	__db_stat_print_rows(env, sp, __ham_report_rows,
	    DB_STAT_NROWS(__ham_report_rows));
	/* The free bytes print as their low 32 bits. */
	const DB_STAT_PAGES kinds[] = {
	    { "Number of hash buckets",
	      "Number of bytes free on bucket pages",
	      sp->buckets, sp->bucket_free_bytes },
	    { "Number of overflow pages",
	      "Number of bytes free in overflow pages",
	      sp->overflow_pages, sp->overflow_free_bytes },
	    { "Number of bucket overflow pages",
	      "Number of bytes free in bucket overflow pages",
	      sp->bucket_overflow_pages, sp->bucket_overflow_free_bytes },
	    { "Number of duplicate pages",
	      "Number of bytes free in duplicate pages",
	      sp->duplicate_pages, sp->duplicate_free_bytes },
	};
	__db_stat_print_pages(env, kinds, sizeof(kinds) / sizeof(kinds[0]),
	    sp->page_size, 1);
	__db_stat_print_rows(env, sp, __ham_report_tail_rows,
	    DB_STAT_NROWS(__ham_report_tail_rows));
	__os_ufree(env, sp);
	return (0);
}

/*
 * __ham_dump_cursor --
 *	The hash part of a cursor for DB->stat_print's cursor list.  This
 *	cursor keeps its pair by bucket and key rather than by offsets and
 *	a room search, so the lines it has no field for print 0; the flags
 *	are shown under the names of the listing's table.
 */
void
__ham_dump_cursor(DBC *dbc)
{
	static const FN fn[] = {
		{ 0x1,	"H_CONTINUE" },
		{ 0x2,	"H_DELETED" },
		{ 0x4,	"H_DUPONLY" },
		{ 0x8,	"H_EXPAND" },
		{ 0x10,	"H_ISDUP" },
		{ 0x20,	"H_NEXT_NODUP" },
		{ 0x40,	"H_NOMORE" },
		{ 0x80,	"H_OK" },
		{ 0,	NULL }
	};
	HAM_CURSOR *hcp;
	ENV *env;
	uint32_t shown;

	env = dbc->env;
	hcp = HASH_CURSOR_OF(dbc);
	if (hcp == NULL)
		return;
	__db_msg(env, "%lu\t%s", (unsigned long)hcp->bucket,
	    "Bucket traversing");
	__db_msg(env, "%lu\t%s", (unsigned long)hcp->bucket, "Bucket locked");
	__db_msg(env, "%lu\t%s", (unsigned long)hcp->dup_indx,
	    "Duplicate set offset");
	__db_msg(env, "%lu\t%s", 0UL, "Current duplicate length");
	__db_msg(env, "%lu\t%s", 0UL, "Total duplicate set length");
	__db_msg(env, "%lu\t%s", 0UL, "Bytes needed for add");
	__db_msg(env, "%lu\t%s", 0UL, "Page on which we can insert");
	__db_msg(env, "%lu\t%s", 0UL, "Order");
	shown = 0;
	if (hcp->flags & (H_DELETED | H_DUPDEL))
		shown |= 0x2;
	if (hcp->flags & H_OK)
		shown |= 0x80;
	__db_print_flags(env, NULL, shown, fn, NULL, "\tInternal Flags");
}
