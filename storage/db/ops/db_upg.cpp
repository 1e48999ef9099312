/*
 * db/ops/db_upg.cpp --
 *	DB->upgrade: rewrite, in place, a database file written in an older
 *	on-disk format so that the current open accepts it.  The first 256
 *	bytes name the access method (magic) and the version; from there
 *	each conversion step up to the current version runs in turn.
 *	Metadata steps rewrite the first 256 bytes; page steps run a pass
 *	over every page with a conversion function per page type.  The
 *	rebuild of old chains of duplicate pages into off-page duplicate
 *	trees, shared by the B-tree and hash steps, is here too.
 *
 *	The upgrade is neither logged nor transactional and runs on a file
 *	nobody else has open.  So that a failed or interrupted upgrade can
 *	simply be run again, a pass writes the file's own metadata page (page
 *	0, which carries the version) only after every other page of the
 *	pass is converted and synced, and the duplicate rebuild leaves a
 *	chain alone that an earlier run already turned into a tree.
 */
#include "kdb_int.h"
#include "db/page/db_meta.h"

#include <utility>

#define	DB_UPGRADE_META_LEN	256	/* Metadata bytes read and written. */
#define	DB_UPGRADE_LIST_STEP	20	/* Growth of the page lists. */

/* -------------------------------------------------------------------------
 * Small helpers.
 */

/*
 * __db_upgrade_bad_page --
 *	A page of the old file that the conversion cannot read.  The file
 *	is outside the environment's regions, so the environment is not
 *	panicked: the upgrade fails and can be run again on a mended file.
 */
int
__db_upgrade_bad_page(DB *dbp, db_pgno_t pgno)
{
	__db_errx(dbp->env, "DB->upgrade: page %lu: illegal page type or format",
	    (unsigned long)pgno);
	return (EINVAL);
}
static void
__db_upgrade_feedback(DB *dbp, int pct)
{
	if (dbp->feedback != NULL)
		dbp->feedback(dbp, DB_FEEDBACK_UPGRADE, pct);
}

/* Read or write one page of the handle's page size. */
static int
__db_upgrade_page_io(DB *dbp, DB_FH *fhp, int op, db_pgno_t pgno, void *buf)
{
	size_t n;

	DB_RET(__os_io(dbp->env, op, fhp, pgno, dbp->page_size, 0,
	    dbp->page_size, (uint8_t *)buf, &n));
	if (n != dbp->page_size)
		return (__db_upgrade_bad_page(dbp, pgno));
	return (0);
}

/* Read or write the first len bytes of the file. */
static int
__db_upgrade_head_io(ENV *env, DB_FH *fhp, int op, void *buf, size_t len,
    size_t *np)
{
	return (__os_io(env, op, fhp, 0, 0, 0, (uint32_t)len, (uint8_t *)buf,
	    np));
}

static int
__db_upgrade_list_add(ENV *env, db_pgno_t **listp, uint32_t *np,
    uint32_t *allocp, db_pgno_t pgno)
{
	if (*np == *allocp) {
		*allocp += DB_UPGRADE_LIST_STEP;
		DB_RET(__os_realloc(env, *allocp * sizeof(db_pgno_t), listp));
	}
	(*listp)[(*np)++] = pgno;
	return (0);
}

/* Whether item i of page h lies on the page with at least len bytes. */
static int
__db_upgrade_item_ok(DB *dbp, PAGE *h, uint32_t i, uint32_t len)
{
	uint32_t off;

	if ((uint32_t)P_OVERHEAD(dbp) + 2U * NUM_ENT(h) > dbp->page_size)
		return (0);
	off = P_INP(dbp, h)[i];
	return (off >= P_OVERHEAD(dbp) && off + len <= dbp->page_size);
}

/* -------------------------------------------------------------------------
 * The page count and the last-page fix.
 */
int
__db_count_file_pages(DB *dbp, const char *real_name, DB_FH *fhp,
    db_pgno_t *countp)
{
	ENV *env;
	uint32_t bytes, mbytes;
	int ret;

	env = dbp->env;
	*countp = 0;
	if ((ret = __os_ioinfo(env, real_name, fhp, &mbytes, &bytes,
	    NULL)) != 0) {
		__db_err(env, ret, "%s", real_name);
		return (ret);
	}
	if (dbp->page_size == 0 || bytes % dbp->page_size != 0) {
		__db_errx(env, "%s: file size not a multiple of the pagesize",
		    real_name);
		return (EINVAL);
	}
	*countp = mbytes * (1048576U / dbp->page_size) +
	    bytes / dbp->page_size;
	return (0);
}

/*
 * __db_upgrade_fix_last_pgno --
 *	Set the metadata's last_pgno from the file size: the number of the
 *	last page, as page allocation and the verifier read it.
 */
static int
__db_upgrade_fix_last_pgno(DB *dbp, const char *real_name, DB_FH *fhp)
{
	DB_META_HDR meta;
	ENV *env;
	db_pgno_t count;
	size_t n;

	env = dbp->env;
	DB_RET(__db_upgrade_head_io(env, fhp, DB_IO_READ, &meta, sizeof(meta),
	    &n));
	if (n != sizeof(meta))
		return (__db_upgrade_bad_page(dbp, PGNO_BASE_MD));
	dbp->page_size = meta.pagesize;
	DB_RET(__db_count_file_pages(dbp, real_name, fhp, &count));
	meta.last_pgno = count == 0 ? 0 : count - 1;
	return (__db_upgrade_head_io(env, fhp, DB_IO_WRITE, &meta,
	    sizeof(meta), &n));
}

/* -------------------------------------------------------------------------
 * The page pass.
 */
static int
__db_upgrade_page_pass(DB *dbp, const char *real_name, uint32_t flags,
    const DB_UPGRADE_FN *table, DB_FH *fhp)
{
	ENV *env;
	PAGE *meta, *page;
	db_pgno_t count, i;
	int dirty, meta_dirty, ret;

	env = dbp->env;
	meta = page = NULL;
	meta_dirty = 0;
	DB_RET(__db_count_file_pages(dbp, real_name, fhp, &count));
	DB_ERR(__os_malloc(env, dbp->page_size, &page));
	DB_ERR(__os_malloc(env, dbp->page_size, &meta));

	for (i = 0; i < count; ++i) {
		__db_upgrade_feedback(dbp,
		    (int)((uint64_t)i * 100 / (uint64_t)count));
		DB_ERR(__db_upgrade_page_io(dbp, fhp, DB_IO_READ, i, page));
		DB_ERR(__db_page_decrypt(env, dbp, page));
		dirty = 0;
		if (TYPE(page) < P_PAGETYPE_MAX && table[TYPE(page)] != NULL)
			DB_ERR(table[TYPE(page)](dbp, real_name, flags, fhp,
			    page, &dirty));
		if (!dirty)
			continue;
		DB_ERR(__db_page_encrypt_checksum(env, dbp, page));
		if (i == PGNO_BASE_MD) {
			/* The version changes last; see the file's head. */
			memcpy(meta, page, dbp->page_size);
			meta_dirty = 1;
		} else
			DB_ERR(__db_upgrade_page_io(dbp, fhp, DB_IO_WRITE, i,
			    page));
	}
	if (meta_dirty) {
		DB_ERR(__os_fsync(env, fhp));
		DB_ERR(__db_upgrade_page_io(dbp, fhp, DB_IO_WRITE,
		    PGNO_BASE_MD, meta));
	}

err:	__os_free(env, page);
	__os_free(env, meta);
	return (ret);
}

/* The tables of the page passes, by page type. */
static const DB_UPGRADE_FN __db_upgrade_offdup_table[P_PAGETYPE_MAX] = {
	NULL,				/* P_INVALID */
	NULL,				/* P_OLD_DUPLICATE */
	__ham_upgrade_offdup_roots,	/* P_HASH_UNSORTED */
	NULL,				/* P_IBTREE */
	NULL,				/* P_RECNO_INTERNAL */
	__bam_upgrade_leaf_dups,	/* P_LBTREE */
	NULL,				/* P_RECNO_LEAF */
	NULL,				/* P_OVERFLOW */
	__ham_upgrade_meta_to_v7,	/* P_HASH_META */
	__bam_upgrade_meta_to_v8,	/* P_BTREE_META */
	NULL,				/* P_QUEUE_META */
	NULL,				/* P_QAMDATA */
	NULL,				/* P_DUP_LEAF */
	NULL				/* P_HASH */
};

static const DB_UPGRADE_FN __db_upgrade_hash_sort_table[P_PAGETYPE_MAX] = {
	NULL,				/* P_INVALID */
	NULL,				/* P_OLD_DUPLICATE */
	__ham_upgrade_sort_page,	/* P_HASH_UNSORTED */
	NULL,				/* P_IBTREE */
	NULL,				/* P_RECNO_INTERNAL */
	NULL,				/* P_LBTREE */
	NULL,				/* P_RECNO_LEAF */
	NULL,				/* P_OVERFLOW */
	__ham_upgrade_meta_to_v9,	/* P_HASH_META */
	NULL,				/* P_BTREE_META */
	NULL,				/* P_QUEUE_META */
	NULL,				/* P_QAMDATA */
	NULL,				/* P_DUP_LEAF */
	NULL				/* P_HASH */
};

/* -------------------------------------------------------------------------
 * The rebuild of old duplicate chains.
 */

/* The records below a page of a duplicate tree. */
static int
__db_upgrade_page_nrecs(DB *dbp, PAGE *h, db_recno_t *nrecsp)
{
	BINTERNAL *bi;
	uint32_t i, n;

	n = 0;
	for (i = 0; i < NUM_ENT(h); ++i)
		switch (TYPE(h)) {
		case P_IBTREE:
			if (!__db_upgrade_item_ok(dbp, h, i, BINTERNAL_HSIZE))
				return (__db_upgrade_bad_page(dbp, PGNO(h)));
			bi = GET_BINTERNAL(dbp, h, i);
			n += bi->nrecs;
			break;
		case P_RECNO_INTERNAL:
			if (!__db_upgrade_item_ok(dbp, h, i, RINTERNAL_SIZE))
				return (__db_upgrade_bad_page(dbp, PGNO(h)));
			n += GET_RINTERNAL(dbp, h, i)->nrecs;
			break;
		default:
			if (!__db_upgrade_item_ok(dbp, h, i, BLEAF_HSIZE))
				return (__db_upgrade_bad_page(dbp, PGNO(h)));
			if (!(GET_BLEAF(dbp, h, i)->type & B_DELETED))
				++n;
			break;
		}
	*nrecsp = n;
	return (0);
}

/* An overflow chain gained a reference: its first page counts it. */
static int
__db_upgrade_ovfl_ref(DB *dbp, DB_FH *fhp, db_pgno_t pgno, PAGE *buf)
{
	DB_RET(__db_upgrade_page_io(dbp, fhp, DB_IO_READ, pgno, buf));
	if (TYPE(buf) != P_OVERFLOW)
		return (__db_upgrade_bad_page(dbp, pgno));
	++OV_REF(buf);
	return (__db_upgrade_page_io(dbp, fhp, DB_IO_WRITE, pgno, buf));
}

/*
 * __db_upgrade_child_item --
 *	Build in item (page-size bytes) the internal item that refers to the
 *	child page: sorted trees copy the child's first key.
 */
static int
__db_upgrade_child_item(DB *dbp, int sorted, PAGE *child, uint8_t *item,
    uint32_t *lenp)
{
	BINTERNAL *bi, *cbi;
	BLEAF *bk;
	RINTERNAL ri;
	db_recno_t nrecs;
	uint32_t klen;
	uint8_t ktype;
	const uint8_t *kdata;

	nrecs = 0;
	DB_RET(__db_upgrade_page_nrecs(dbp, child, &nrecs));
	if (!sorted) {
		ri.pgno = PGNO(child);
		ri.nrecs = nrecs;
		memcpy(item, &ri, RINTERNAL_SIZE);
		*lenp = RINTERNAL_SIZE;
		return (0);
	}
	if (NUM_ENT(child) == 0)
		return (__db_upgrade_bad_page(dbp, PGNO(child)));
	if (TYPE(child) == P_IBTREE) {
		cbi = GET_BINTERNAL(dbp, child, 0);
		klen = cbi->len;
		ktype = B_TYPE(cbi->type);
		kdata = cbi->data;
		if (!__db_upgrade_item_ok(dbp, child, 0, BINTERNAL_HSIZE + klen))
			return (__db_upgrade_bad_page(dbp, PGNO(child)));
	} else {
		bk = GET_BLEAF(dbp, child, 0);
		ktype = B_TYPE(bk->type);
		if (ktype == B_OVFLREF) {
			klen = BOVFLREF_SIZE;
			kdata = (const uint8_t *)bk;
		} else {
			klen = bk->len;
			kdata = bk->data;
		}
		if (!__db_upgrade_item_ok(dbp, child, 0,
		    ktype == B_OVFLREF ? klen : BLEAF_HSIZE + klen))
			return (__db_upgrade_bad_page(dbp, PGNO(child)));
	}
	if (BINTERNAL_PSIZE(klen) > dbp->page_size / 2)
		return (__db_upgrade_bad_page(dbp, PGNO(child)));
	bi = (BINTERNAL *)item;
	memset(bi, 0, BINTERNAL_HSIZE);
	bi->len = (uint16_t)klen;
	bi->type = ktype;
	bi->pgno = PGNO(child);
	bi->nrecs = nrecs;
	memcpy(bi->data, kdata, klen);
	*lenp = BINTERNAL_HSIZE + klen;
	return (0);
}

/* Start an empty internal page of the rebuilt tree. */
static void
__db_upgrade_internal_init(DB *dbp, PAGE *h, db_pgno_t pgno, uint32_t level,
    int sorted)
{
	memset(h, 0, dbp->page_size);
	P_INIT(h, dbp->page_size, pgno, PGNO_INVALID, PGNO_INVALID, level,
	    sorted ? P_IBTREE : P_RECNO_INTERNAL);
}

int
__db_upgrade_offpage_dups(DB *dbp, const char *real_name, DB_FH *fhp,
    int sorted, db_pgno_t *pgnop)
{
	ENV *env;
	PAGE *child, *ip, *scratch;
	db_pgno_t *cur, *next, count, next_new, pgno;
	db_recno_t total;
	uint32_t alloc_cur, alloc_next, i, ilen, level, ncur, nnext;
	uint8_t *item;
	int filling, ret;

	env = dbp->env;
	cur = next = NULL;
	child = ip = scratch = NULL;
	item = NULL;
	alloc_cur = alloc_next = ncur = nnext = ilen = 0;
	total = 0;
	DB_ERR(__db_count_file_pages(dbp, real_name, fhp, &count));
	DB_ERR(__os_malloc(env, dbp->page_size, &child));
	DB_ERR(__os_malloc(env, dbp->page_size, &ip));
	DB_ERR(__os_malloc(env, dbp->page_size, &scratch));
	DB_ERR(__os_malloc(env, dbp->page_size, &item));

	/* The chain's pages become the leaves; a tree is left as it is. */
	for (pgno = *pgnop; pgno != PGNO_INVALID; pgno = NEXT_PGNO(child)) {
		if (pgno >= count || ncur >= count) {
			ret = __db_upgrade_bad_page(dbp, pgno);
			goto err;
		}
		DB_ERR(__db_upgrade_page_io(dbp, fhp, DB_IO_READ, pgno, child));
		if (TYPE(child) != P_OLD_DUPLICATE) {
			if (ncur == 0)
				goto err;
			ret = __db_upgrade_bad_page(dbp, pgno);
			goto err;
		}
		DB_ERR(__db_upgrade_list_add(env, &cur, &ncur, &alloc_cur,
		    pgno));
		total += NUM_ENT(child);
		child->level = LEAF_LEVEL;
		TYPE(child) = sorted ? P_DUP_LEAF : P_RECNO_LEAF;
		ZERO_LSN(LSN(child));
		DB_ERR(__db_upgrade_page_io(dbp, fhp, DB_IO_WRITE, pgno,
		    child));
	}

	next_new = count;
	for (level = LEAF_LEVEL + 1; ncur > 1; ++level) {
		nnext = 0;
		filling = 0;
		for (i = 0; i < ncur;) {
			if (!filling) {
				__db_upgrade_internal_init(dbp, ip, next_new++,
				    level, sorted);
				DB_ERR(__db_upgrade_list_add(env, &next,
				    &nnext, &alloc_next, PGNO(ip)));
				filling = 1;
			}
			DB_ERR(__db_upgrade_page_io(dbp, fhp, DB_IO_READ,
			    cur[i], child));
			DB_ERR(__db_upgrade_child_item(dbp, sorted, child,
			    item, &ilen));
			if ((int32_t)(DB_ALIGN4(ilen) + 2U) >
			    P_FREESPACE(dbp, ip)) {
				if (NUM_ENT(ip) == 0) {
					ret = __db_upgrade_bad_page(dbp, cur[i]);
					goto err;
				}
				/* Full: write it and retry on a new page. */
				DB_ERR(__db_upgrade_page_io(dbp, fhp,
				    DB_IO_WRITE, PGNO(ip), ip));
				filling = 0;
				continue;
			}
			HOFFSET(ip) = (uint16_t)(P_HOFFSET_END(ip) -
			    (int32_t)DB_ALIGN4(ilen));
			memcpy((uint8_t *)ip + HOFFSET(ip), item, ilen);
			P_INP(dbp, ip)[NUM_ENT(ip)++] = HOFFSET(ip);
			/* An overflow key copied counts one more reference. */
			if (sorted &&
			    B_TYPE(((BINTERNAL *)item)->type) == B_OVFLREF)
				DB_ERR(__db_upgrade_ovfl_ref(dbp, fhp,
				    ((BOVFLREF *)((BINTERNAL *)item)->data)->pgno,
				    scratch));
			++i;
		}
		if (nnext == 1)
			PREV_PGNO(ip) = total;
		DB_ERR(__db_upgrade_page_io(dbp, fhp, DB_IO_WRITE, PGNO(ip),
		    ip));
		std::swap(cur, next);
		std::swap(alloc_cur, alloc_next);
		ncur = nnext;
	}
	*pgnop = cur[0];

err:	__os_free(env, cur);
	__os_free(env, next);
	__os_free(env, child);
	__os_free(env, ip);
	__os_free(env, scratch);
	__os_free(env, item);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The driver.
 */
static int
__db_upgrade_unsupported(ENV *env, const char *real_name, const char *am,
    uint32_t version)
{
	__db_errx(env, "%s: unsupported %s version: %lu", real_name, am,
	    (unsigned long)version);
	return (DB_OLDVERSION);
}

/* Write a converted metadata page back over the file's head. */
static int
__db_upgrade_write_meta(ENV *env, DB_FH *fhp, uint8_t *mbuf)
{
	size_t n;

	return (__db_upgrade_head_io(env, fhp, DB_IO_WRITE, mbuf,
	    DB_UPGRADE_META_LEN, &n));
}

/*
 * __db_upgrade_dup_steps --
 *	The steps B-tree and hash files share once their metadata is at the
 *	version that still has the old chains of duplicate pages: where
 *	pages is set, the page pass that rebuilds those chains as off-page
 *	duplicate trees; then the last page number set in the metadata.
 */
static int
__db_upgrade_dup_steps(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, const DB_META_HDR *meta, int pages)
{
	if (pages) {
		dbp->page_size = meta->pagesize;
		DB_RET(__db_upgrade_page_pass(dbp, real_name, flags,
		    __db_upgrade_offdup_table, fhp));
	}
	return (__db_upgrade_fix_last_pgno(dbp, real_name, fhp));
}

static int
__db_upgrade_btree(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH *fhp, uint8_t *mbuf)
{
	DB_META_HDR *meta;
	ENV *env;

	env = dbp->env;
	meta = (DB_META_HDR *)mbuf;
	switch (meta->version) {
	case 6:
		DB_RET(__bam_upgrade_meta_to_v7(dbp, real_name, mbuf));
		DB_RET(__db_upgrade_write_meta(env, fhp, mbuf));
		/* FALLTHROUGH */
	case 7:
	case 8:
		/* The conversion above left the metadata at version 7. */
		DB_RET(__db_upgrade_dup_steps(dbp, real_name, flags, fhp,
		    meta, meta->version == 7));
		/* FALLTHROUGH */
	case 9:
		return (0);
	default:
		return (__db_upgrade_unsupported(env, real_name, "btree",
		    meta->version));
	}
}

static int
__db_upgrade_hash(DB *dbp, const char *real_name, uint32_t flags,
    DB_FH **fhpp, uint8_t *mbuf)
{
	DB_META_HDR *meta;
	ENV *env;
	size_t n;

	env = dbp->env;
	meta = (DB_META_HDR *)mbuf;
	switch (meta->version) {
	case 4:
	case 5:
		DB_RET(__ham_upgrade_meta_to_v6(dbp, real_name, mbuf));
		DB_RET(__db_upgrade_write_meta(env, *fhpp, mbuf));
		DB_RET(__ham_upgrade_fix_size(dbp, real_name, *fhpp, mbuf));
		/* FALLTHROUGH */
	case 6:
	case 7:
		/* The conversion above left the metadata at version 6. */
		DB_RET(__db_upgrade_dup_steps(dbp, real_name, flags, *fhpp,
		    meta, meta->version == 6));
		/* FALLTHROUGH */
	case 8:
		/* The version-7 steps rewrote the head: read it again. */
		DB_RET(__db_upgrade_head_io(env, *fhpp, DB_IO_READ, mbuf,
		    DB_UPGRADE_META_LEN, &n));
		dbp->page_size = meta->pagesize;
		if (meta->metaflags & DB_META_CHKSUM)
			F_SET(dbp, DB_AM_CHKSUM);
		if (meta->encrypt_alg != 0) {
			if (env->crypto_handle == NULL) {
				__db_errx(env, "Attempt to upgrade an encrypted "
				    "database without providing a password.");
				return (EINVAL);
			}
			F_SET(dbp, DB_AM_ENCRYPT);
		}
		DB_RET(__ham_upgrade_sorted_pass(dbp, real_name, flags,
		    __db_upgrade_hash_sort_table, fhpp));
		/* FALLTHROUGH */
	case 9:
		return (0);
	default:
		return (__db_upgrade_unsupported(env, real_name, "hash",
		    meta->version));
	}
}

static int
__db_upgrade_queue(DB *dbp, const char *real_name, DB_FH *fhp,
    uint8_t *mbuf)
{
	DB_META_HDR *meta;
	ENV *env;

	env = dbp->env;
	meta = (DB_META_HDR *)mbuf;
	switch (meta->version) {
	case 1:
		DB_RET(__qam_upgrade_meta_to_v2(dbp, real_name, mbuf));
		/* FALLTHROUGH */
	case 2:
		DB_RET(__qam_upgrade_meta_to_v3(dbp, real_name, mbuf));
		return (__db_upgrade_write_meta(env, fhp, mbuf));
	case 3:
	case 4:
		return (0);
	default:
		return (__db_upgrade_unsupported(env, real_name, "queue",
		    meta->version));
	}
}

/*
 * __db_upgrade_run_pass --
 *	A page pass over a file by the handle the caller gives; the hash
 *	steps use it for the sorted pass over a file the buffer pool owns.
 */
int
__db_upgrade_run_pass(DB *dbp, const char *real_name, uint32_t flags,
    const DB_UPGRADE_FN *table, DB_FH *fhp)
{
	return (__db_upgrade_page_pass(dbp, real_name, flags, table, fhp));
}

int
__db_upgrade_file(DB *dbp, const char *fname, uint32_t flags)
{
	DB_FH *fhp;
	DB_META_HDR *meta;
	ENV *env;
	alignas(DB_META_HDR) uint8_t mbuf[DB_UPGRADE_META_LEN];
	char *real_name;
	size_t n;
	uint32_t magic;
	int ret;

	env = dbp->env;
	fhp = NULL;
	real_name = NULL;
	meta = (DB_META_HDR *)mbuf;
	DB_RET(__env_path_resolve(env, FILE_KIND_DATA, fname, NULL,
	    &real_name));
	if ((ret = __os_open(env, real_name, 0, 0, 0, &fhp)) != 0) {
		__db_err(env, ret, "%s", real_name);
		__os_free(env, real_name);
		return (ret);
	}

	__db_upgrade_feedback(dbp, 0);
	memset(mbuf, 0, sizeof(mbuf));
	DB_ERR(__db_upgrade_head_io(env, fhp, DB_IO_READ, mbuf, sizeof(mbuf),
	    &n));
	switch (magic = meta->magic) {
	case DB_BTREEMAGIC:
		ret = __db_upgrade_btree(dbp, real_name, flags, fhp, mbuf);
		break;
	case DB_HASHMAGIC:
		ret = __db_upgrade_hash(dbp, real_name, flags, &fhp, mbuf);
		break;
	case DB_QAMMAGIC:
		ret = __db_upgrade_queue(dbp, real_name, fhp, mbuf);
		break;
	default:
		magic = DB_META_SWAP32(magic);
		if (magic == DB_BTREEMAGIC || magic == DB_HASHMAGIC ||
		    magic == DB_QAMMAGIC)
			__db_errx(env, "%s: DB->upgrade only supported on "
			    "native byte-order systems", real_name);
		else
			__db_errx(env, "%s: unrecognized file type", real_name);
		ret = EINVAL;
		break;
	}
	if (ret == 0 && fhp != NULL)
		ret = __os_fsync(env, fhp);

err:	if (fhp != NULL)
		DB_TRET(__os_closehandle(env, fhp));
	__os_free(env, real_name);
	__db_upgrade_feedback(dbp, 100);
	return (ret);
}

int
__db_upgrade_pp(DB *dbp, const char *fname, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbp->env;
	DB_RET(__db_flags_check(env, "DB->upgrade", flags, DB_DUPSORT));
	DB_RET(__env_enter(env, &ip));
	ret = __db_upgrade_file(dbp, fname, flags);
	ENV_LEAVE(env, ip);
	return (ret);
}
