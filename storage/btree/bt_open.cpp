/*
 * btree/bt_open.cpp --
 *	Between the file and the tree: the open of a B-tree handle (the
 *	settings checks, then the root and settings from the metadata page),
 *	the check of an existing metadata page against the handle's flags,
 *	the first pages of a new file or subdatabase, and the page filters
 *	that byte-swap a metadata page of the other byte order.
 *
 *	The metadata page of a file is read twice: once raw by the file
 *	open (db/handle/db_handle.cpp, which calls __bam_meta_check through the
 *	metadata set-up of db/handle/db_meta.cpp), then through the buffer pool
 *	by __bam_read_meta.
 */
#include "kdb_int.h"
#include "db/ops/partition.h"
#include "fileops/fop_int.h"

#define	BT_MPF(dbp)	((dbp)->cache_file)

db_indx_t
__bam_ovflsize(DB *dbp, uint32_t minkey)
{
	uint32_t overhead;

	overhead = F_ISSET(dbp, DB_AM_ENCRYPT) ? SIZEOF_PAGE + 38U :
	    F_ISSET(dbp, DB_AM_CHKSUM) ? SIZEOF_PAGE + 6U : SIZEOF_PAGE;
	return (BT_OVFLSIZE(dbp->page_size, overhead, minkey));
}

int
__bam_open_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    db_pgno_t meta_pgno, uint32_t flags)
{
	BTREE *t;

	(void)name;
	t = (BTREE *)dbp->bt_internal;
	if (t->bt_compare == __bam_compare_default &&
	    t->bt_prefix != __bam_prefix_default) {
		__db_errx(dbp->env,
	"prefix comparison may not be specified for default comparison routine");
		return (EINVAL);
	}
	/* An overflow threshold that wrapped below 0 reads as huge. */
	if (__bam_ovflsize(dbp, t->bt_minkey) >
	    __bam_ovflsize(dbp, BT_DEFAULT_MINKEY)) {
		__db_errx(dbp->env,
		    "bt_minkey value of %lu too high for page size of %lu",
		    (unsigned long)t->bt_minkey,
		    (unsigned long)dbp->page_size);
		return (EINVAL);
	}
	return (__bam_read_meta(dbp, ip, txn, meta_pgno, flags));
}

int
__bam_read_meta(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    db_pgno_t meta_pgno, uint32_t flags)
{
	BTREE *t;
	DBC *dbc;
	DB_BTREE_META *meta;
	DB_LOCK metalock;
	db_pgno_t pgno;
	int ret;

	(void)flags;
	t = (BTREE *)dbp->bt_internal;
	meta = NULL;
	LOCK_INIT(metalock);
	DB_RET(__db_cursor_int(dbp, ip, txn, 0, &dbc));
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, meta_pgno,
	    DB_LOCK_READ, 0, &metalock));
	pgno = meta_pgno;
	DB_ERR(__memp_page_get(BT_MPF(dbp), &pgno, ip, dbc->txn, 0, &meta));
	if (meta->dbmeta.magic == DB_BTREEMAGIC) {
		t->bt_minkey = meta->minkey;
		t->re_pad = (int)meta->re_pad;
		t->re_len = meta->re_len;
		t->bt_meta = meta_pgno;
		t->bt_root = meta->root;
		if (t->bt_minkey < BT_DEFAULT_MINKEY ||
		    t->bt_root == PGNO_INVALID) {
			ret = __db_page_format_error(dbp->env, meta_pgno);
			goto err;
		}
	} else if (!F_ISSET(dbp, DB_AM_RECOVER) &&
	    !(dbp->env->lg_handle != NULL &&
	    FLD_ISSET(dbp->env->lg_handle->flags, DBLOG_RECOVER))) {
		ret = __db_page_format_error(dbp->env, meta_pgno);
		goto err;
	}
	t->bt_lpgno = PGNO_INVALID;

err:	if (meta != NULL)
		DB_TRET(__memp_fput(BT_MPF(dbp), ip, meta, dbc->priority));
	if (LOCK_ISSET(metalock))
		DB_TRET(__lock_release(dbp->env, &metalock));
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}

/*
 * The flags of the file against those the handle was given before open:
 * one row per property, checked in this order.
 */
static const struct {
	uint32_t meta;			/* BTREE_META_* bit. */
	uint32_t am;			/* Handle flag it sets. */
	int	 only;			/* 0, or the one type it is valid for. */
	const char *missing;		/* The handle asked, the file has not. */
} bam_meta_props[] = {
	{ BTREE_META_DUP, DB_AM_DUP, 0,
	    "%s: DB_DUP specified to open method but not set in database" },
	{ BTREE_META_RECNUM, DB_AM_RECNUM, DB_BTREE,
	    "%s: DB_RECNUM specified to open method but not set in database" },
	{ BTREE_META_FIXEDLEN, DB_AM_FIXEDLEN, DB_RECNO,
	    "%s: DB_FIXEDLEN specified to open method but not set in database" },
	{ BTREE_META_RENUMBER, DB_AM_RENUMBER, DB_RECNO,
	    "%s: DB_RENUMBER specified to open method but not set in database" },
	{ BTREE_META_SUBDB, DB_AM_SUBDB, 0,
	    "%s: multiple databases specified but not supported by file" },
	{ BTREE_META_DUPSORT, DB_AM_DUPSORT, 0,
	    "%s: duplicate sort specified but not supported in database" },
	{ BTREE_META_COMPRESS, DB_AM_COMPRESS, 0,
	    "%s: compresssion specified to open method but not set in database" },
};

static int
__bam_type_error(DB *dbp)
{
	__db_errx(dbp->env, dbp->type == DB_BTREE ?
	    "open method type is Btree, database type is Recno" :
	    "open method type is Recno, database type is Btree");
	return (EINVAL);
}

/* Whether the handle asked for the property before open. */
static int
__bam_meta_prop_asked(DB *dbp, uint32_t meta)
{
	BTREE *t;

	t = (BTREE *)dbp->bt_internal;
	switch (meta) {
	case BTREE_META_DUPSORT:
		return (dbp->dup_compare != NULL);
	case BTREE_META_COMPRESS:
		return (t != NULL && t->bt_compress != NULL);
	default:
		return (0);
	}
}

/*
 * __bam_meta_check --
 *	Check an existing metadata page against the handle.  The page is
 *	read in the file's byte order and left as it is: a swapped copy is
 *	checked.
 */
int
__bam_meta_check(DB *dbp, const char *name, DB_BTREE_META *meta)
{
	BTREE *t;
	DB_BTREE_META m;
	ENV *env;
	uint32_t mflags;
	size_t i;
	int asked;

	env = dbp->env;
	memcpy(&m, meta, sizeof(m));
	if (F_ISSET(dbp, DB_AM_SWAP))
		m.dbmeta.version = DB_META_SWAP32(m.dbmeta.version);
	switch (m.dbmeta.version) {
	case 6:
	case 7:
		__db_errx(env, "%s: btree version %lu requires a version upgrade",
		    name, (unsigned long)m.dbmeta.version);
		return (DB_OLDVERSION);
	case 8:
	case 9:
		break;
	default:
		__db_errx(env, "%s: unsupported btree version: %lu",
		    name, (unsigned long)m.dbmeta.version);
		return (EINVAL);
	}
	if (F_ISSET(dbp, DB_AM_SWAP)) {
		m.dbmeta.version = DB_META_SWAP32(m.dbmeta.version);
		DB_RET(__bam_swap_metadata(env, (PAGE *)&m));
	}
	mflags = m.dbmeta.flags;
	if (mflags & ~(uint32_t)BTREE_META_MASK)
		return (__db_flags_error(env, "DB->open", 0));

	if (((mflags & BTREE_META_RECNO) != 0 && dbp->type == DB_BTREE) ||
	    ((mflags & BTREE_META_RECNO) == 0 && dbp->type == DB_RECNO))
		return (__bam_type_error(dbp));
	dbp->type = (mflags & BTREE_META_RECNO) ? DB_RECNO : DB_BTREE;
	DB_RET(__db_am_consistency_check(dbp,
	    dbp->type == DB_RECNO ? AM_ALLOW_RECNO : AM_ALLOW_BTREE));

	t = (BTREE *)dbp->bt_internal;
	for (i = 0; i < sizeof(bam_meta_props) / sizeof(bam_meta_props[0]);
	    i++) {
		asked = F_ISSET(dbp, bam_meta_props[i].am) ||
		    __bam_meta_prop_asked(dbp, bam_meta_props[i].meta);
		if (!(mflags & bam_meta_props[i].meta)) {
			if (asked) {
				__db_errx(env, bam_meta_props[i].missing, name);
				return (EINVAL);
			}
			continue;
		}
		if (bam_meta_props[i].only != 0 &&
		    dbp->type != (DBTYPE)bam_meta_props[i].only)
			return (__bam_type_error(dbp));
		switch (bam_meta_props[i].meta) {
		case BTREE_META_DUPSORT:
			if (dbp->dup_compare == NULL)
				dbp->dup_compare = __bam_compare_default;
			break;
		case BTREE_META_COMPRESS:
			F_SET(dbp, DB_AM_COMPRESS);
			if (t != NULL && t->bt_compress == NULL)
				DB_RET(dbp->set_bt_compress(dbp, NULL, NULL));
			break;
		default:
			break;
		}
		F_SET(dbp, bam_meta_props[i].am);
		if (bam_meta_props[i].meta == BTREE_META_RECNUM &&
		    F_ISSET(dbp, DB_AM_DUP))
			return (__db_flags_error(env, "DB->open", 1));
	}
	/*
	 * The file is outside input: a page size it states must hold a
	 * metadata page (the buffer pool checks the file against it).
	 */
	if (m.dbmeta.pagesize != 0 && (m.dbmeta.pagesize < 512 ||
	    m.dbmeta.pagesize > 65536))
		return (__db_meta_bad_format(dbp, name));
	if (m.dbmeta.pagesize != 0)
		dbp->page_size = m.dbmeta.pagesize;
	memcpy(dbp->fileid, m.dbmeta.uid, DB_FILE_ID_SIZE);
	return (0);
}

void
__bam_build_meta(DB *dbp, DB_BTREE_META *meta, db_pgno_t pgno,
    const DB_LSN *lsnp)
{
	BTREE *t;
	uint32_t f;

	t = (BTREE *)dbp->bt_internal;
	memset(meta, 0, DB_META_SIZE);
	meta->dbmeta.lsn = *lsnp;
	meta->dbmeta.pgno = pgno;
	__db_new_meta_header(dbp, &meta->dbmeta, DB_BTREEMAGIC, BTREE_VERSION,
	    P_BTREE_META, &meta->crypto_magic);
	meta->dbmeta.free = PGNO_INVALID;
	meta->dbmeta.last_pgno = pgno;
	/* A partitioned master records its kind and count. */
	meta->dbmeta.metaflags |= (uint8_t)__part_meta_flags(dbp,
	    &meta->dbmeta.nparts);

	f = 0;
	if (F_ISSET(dbp, DB_AM_DUP))
		f |= BTREE_META_DUP;
	if (dbp->type == DB_RECNO)
		f |= BTREE_META_RECNO;
	if (F_ISSET(dbp, DB_AM_RECNUM))
		f |= BTREE_META_RECNUM;
	if (F_ISSET(dbp, DB_AM_FIXEDLEN))
		f |= BTREE_META_FIXEDLEN;
	if (F_ISSET(dbp, DB_AM_RENUMBER))
		f |= BTREE_META_RENUMBER;
	if (F_ISSET(dbp, DB_AM_SUBDB))
		f |= BTREE_META_SUBDB;
	if (dbp->dup_compare != NULL)
		f |= BTREE_META_DUPSORT;
	if (t->bt_compress != NULL)
		f |= BTREE_META_COMPRESS;
	meta->dbmeta.flags = f;
	memcpy(meta->dbmeta.uid, dbp->fileid, DB_FILE_ID_SIZE);
	meta->minkey = t->bt_minkey;
	meta->re_len = t->re_len;
	meta->re_pad = (uint32_t)t->re_pad;
}

/* An empty root leaf of the tree's type at pgno, never logged. */
static void
__bam_init_root_leaf(DB *dbp, PAGE *pg, db_pgno_t pgno)
{
	P_INIT(pg, dbp->page_size, pgno, PGNO_INVALID, PGNO_INVALID,
	    LEAF_LEVEL, dbp->type == DB_RECNO ? P_RECNO_LEAF : P_LBTREE);
	LSN_NOT_LOGGED(LSN(pg));
}

/*
 * __bam_create_file_pages --
 *	The metadata page and the empty root leaf of a new file (on disk,
 *	written through fhp) or in-memory database (through the cache).
 *	The caller syncs the file.
 */
int
__bam_create_file_pages(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    DB_FH *fhp, const char *name)
{
	DB_BTREE_META *meta;
	DB_LSN lsn;
	ENV *env;
	PAGE *root;
	db_pgno_t pgno;
	void *buf;
	int ret;

	env = dbp->env;
	LSN_NOT_LOGGED(lsn);
	meta = NULL;
	root = NULL;
	buf = NULL;
	ret = 0;
	if (F_ISSET(dbp, DB_AM_INMEM)) {
		pgno = PGNO_BASE_MD;
		DB_ERR(__memp_page_get(BT_MPF(dbp), &pgno, ip, txn,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &meta));
		__bam_build_meta(dbp, meta, PGNO_BASE_MD, &lsn);
		meta->root = 1;
		meta->dbmeta.last_pgno = 1;
		DB_ERR(__db_log_new_page(dbp, txn, (PAGE *)meta));
		ret = __memp_fput(BT_MPF(dbp), ip, meta, dbp->priority);
		meta = NULL;
		DB_ERR(ret);
		pgno = 1;
		DB_ERR(__memp_page_get(BT_MPF(dbp), &pgno, ip, txn,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &root));
		__bam_init_root_leaf(dbp, root, 1);
		DB_ERR(__db_log_new_page(dbp, txn, root));
		ret = __memp_fput(BT_MPF(dbp), ip, root, dbp->priority);
		root = NULL;
		goto err;
	}

	DB_ERR(__os_calloc(env, 1, dbp->page_size, &buf));
	meta = (DB_BTREE_META *)buf;
	__bam_build_meta(dbp, meta, PGNO_BASE_MD, &lsn);
	meta->root = 1;
	meta->dbmeta.last_pgno = 1;
	meta = NULL;
	DB_ERR(__db_new_page_write(dbp, txn, fhp, name, PGNO_BASE_MD, buf));
	memset(buf, 0xdb, dbp->page_size);
	__bam_init_root_leaf(dbp, (PAGE *)buf, 1);
	DB_ERR(__db_new_page_write(dbp, txn, fhp, name, 1, buf));

err:	if (meta != NULL)
		DB_TRET(__memp_fput(BT_MPF(dbp), ip, meta, dbp->priority));
	if (root != NULL)
		DB_TRET(__memp_fput(BT_MPF(dbp), ip, root, dbp->priority));
	__os_free(env, buf);
	return (ret);
}

/*
 * __bam_create_subdb_pages --
 *	The metadata page (meta_pgno of the subdatabase handle) and a new
 *	root leaf of a subdatabase inside the file open as mdbp.
 */
int
__bam_create_subdb_pages(DB *mdbp, DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	DBC *dbc;
	DB_BTREE_META *meta;
	DB_LOCK alock, metalock, rootlock;
	DB_LSN lsn;
	PAGE *root;
	db_pgno_t pgno;
	int ret;

	meta = NULL;
	root = NULL;
	LOCK_INIT(alock);
	LOCK_INIT(metalock);
	LOCK_INIT(rootlock);
	DB_RET(__db_cursor_int(mdbp, ip, txn,
	    F_ISSET(mdbp->env, ENV_CDB) ? DBC_WRITECURSOR : 0, &dbc));
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, dbp->meta_pgno,
	    DB_LOCK_WRITE, 0, &metalock));
	/*
	 * The root's allocation lock and the root itself, before the meta
	 * page is latched: a root past the file's end whose lock is held
	 * elsewhere is waited for with no page latched.
	 */
	while ((ret = __db_alloc_lock_wait(dbc, &alock)) == 0 &&
	    (ret = __db_page_new(dbc, P_ALLOC_RESTART |
	    (dbp->type == DB_RECNO ? P_RECNO_LEAF : P_LBTREE), &rootlock,
	    &root)) == DB_ALLOC_WAIT)
		;
	DB_ERR(ret);
	root->level = LEAF_LEVEL;
	pgno = dbp->meta_pgno;
	DB_ERR(__memp_page_get(BT_MPF(mdbp), &pgno, ip, txn,
	    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &meta));
	lsn = meta->dbmeta.lsn;
	__bam_build_meta(dbp, meta, dbp->meta_pgno, &lsn);
	DB_ERR(__db_log_new_page(mdbp, txn, (PAGE *)meta));

	if (DBC_LOGGING(dbc) && txn != NULL &&
	    !(mdbp->env->lg_handle != NULL &&
	    FLD_ISSET(mdbp->env->lg_handle->flags, DBLOG_RECOVER)))
		DB_ERR(__bam_root_write(mdbp, txn, &meta->dbmeta.lsn, 0,
		    dbp->meta_pgno, PGNO(root), &meta->dbmeta.lsn));
	meta->root = PGNO(root);
	DB_ERR(__db_log_new_page(mdbp, txn, root));

err:	if (meta != NULL)
		DB_TRET(__memp_fput(BT_MPF(mdbp), ip, meta, dbc->priority));
	if (root != NULL)
		DB_TRET(__memp_fput(BT_MPF(mdbp), ip, root, dbc->priority));
	DB_TRET(__db_pagelock_put(dbc, &rootlock));
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	DB_TRET(__db_pagelock_put(dbc, &metalock));
	DB_TRET(__dbc_close_int(dbc));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Page filters.
 */

int
__bam_swap_metadata(ENV *env, PAGE *pg)
{
	DB_BTREE_META *meta;

	(void)env;
	meta = (DB_BTREE_META *)pg;
	__db_swap_meta_header(&meta->dbmeta);
	__db_swap32(&meta->minkey);
	__db_swap32(&meta->re_len);
	__db_swap32(&meta->re_pad);
	__db_swap32(&meta->root);
	__db_swap32(&meta->crypto_magic);
	return (0);
}

static int
__bam_pg_convert(DB *dbp, db_pgno_t pgno, void *pp, DBT *cookie, int pgin)
{
	const DB_PAGE_COOKIE *pc;
	PAGE *pg;

	pc = (const DB_PAGE_COOKIE *)cookie->data;
	if (!(pc->flags & DB_AM_SWAP))
		return (0);
	pg = (PAGE *)pp;
	if (TYPE(pg) == P_BTREE_META)
		return (__bam_swap_metadata(dbp->env, pg));
	return (__db_swap_page(dbp, pgno, pg, (size_t)pc->pgsize, pgin));
}

/*
 * An item of a B-tree page at offset off: on a 4-byte boundary, inside
 * the item area, its fixed part and its bytes inside the page.
 */
static int
__bam_item_fits(uint32_t type, const uint8_t *pg, uint32_t off,
    uint32_t hoff, uint32_t psize)
{
	const BLEAF *bk;
	const BINTERNAL *bi;

	if (off % 4 != 0 || off < hoff || off >= psize)
		return (0);
	switch (type) {
	case P_RECNO_INTERNAL:
		return (off + RINTERNAL_SIZE <= psize);
	case P_IBTREE:
		if (off + BINTERNAL_HSIZE > psize)
			return (0);
		bi = (const BINTERNAL *)(pg + off);
		if (off + BINTERNAL_HSIZE + bi->len > psize)
			return (0);
		return (B_TYPE(bi->type) == B_ONPAGE ||
		    (B_TYPE(bi->type) == B_OVFLREF &&
		    bi->len >= BOVFLREF_SIZE));
	default:
		if (off + BLEAF_HSIZE > psize)
			return (0);
		bk = (const BLEAF *)(pg + off);
		switch (B_TYPE(bk->type)) {
		case B_ONPAGE:
			return (off + BLEAF_HSIZE + bk->len <= psize);
		case B_DUPREF:
		case B_OVFLREF:
			return (off + BOVFLREF_SIZE <= psize);
		default:
			return (0);
		}
	}
}

/*
 * __bam_page_check --
 *	A B-tree, recno or duplicate page read from a file is outside
 *	input: its index array must end before its item area, every slot
 *	must name an aligned item that lies whole on the page, a leaf must
 *	be at the leaf level and an internal page above it, and an overflow
 *	page's bytes must fit.
 *	Anything else is the page-format error, before any reader meets
 *	the page.  Pages of other types pass unchecked.
 */
int
__bam_page_check(DB *dbp, db_pgno_t pgno, PAGE *h)
{
	const uint16_t *inp;
	uint32_t hoff, i, psize, type;

	psize = dbp->page_size;
	type = TYPE(h);
	switch (type) {
	case P_OVERFLOW:
		if (P_OVERHEAD(dbp) + (uint32_t)OV_LEN(h) > psize)
			goto bad;
		return (0);
	case P_IBTREE:
	case P_RECNO_INTERNAL:
		if (h->level <= LEAF_LEVEL)
			goto bad;
		break;
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
		if (h->level != LEAF_LEVEL)
			goto bad;
		break;
	default:
		return (0);
	}
	hoff = (uint32_t)P_HOFFSET_END(h);
	if (hoff > psize || P_FREESPACE(dbp, h) < 0)
		goto bad;
	inp = P_INP(dbp, h);
	for (i = 0; i < NUM_ENT(h); ++i)
		if (!__bam_item_fits(type, (const uint8_t *)h, inp[i], hoff,
		    psize))
			goto bad;
	return (0);

bad:	return (__db_page_format_error(dbp->env, pgno));
}

int
__bam_pgin(DB *dbp, db_pgno_t pgno, void *pp, DBT *cookie)
{
	DB_RET(__bam_pg_convert(dbp, pgno, pp, cookie, 1));
	return (__bam_page_check(dbp, pgno, (PAGE *)pp));
}

int
__bam_pgout(DB *dbp, db_pgno_t pgno, void *pp, DBT *cookie)
{
	return (__bam_pg_convert(dbp, pgno, pp, cookie, 0));
}
