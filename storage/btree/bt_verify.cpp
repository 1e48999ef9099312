/*
 * btree/bt_verify.cpp --
 *	Verification of B-tree and recno files: the meta page, internal and
 *	leaf pages one by one (index array, item layout, children), the key
 *	order on a page, and the walk of the whole tree from its meta page
 *	(levels, record counts, leaf chain, overflow chains, pages reached
 *	once).  The walk refuses a page already on its path and never goes
 *	deeper than a tree of one-byte levels can be.
 *
 *	Phases of the walk of one subtree (__bam_vrfy_subtree):
 *	  itemorder	the key order check the page pass left
 *	  leaf		leaf chain, overflow items, leaf type, duplicate trees
 *	  internal	overflow keys, then each child walked (recno or
 *			B-tree children, with their counts and levels)
 *	  bounds	the keys within the parent's bounds; not empty
 *	  totals	the record count claimed, the page reached once, the
 *			leaf chain ended
 */
#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "verify/db_vrfy.h"
#include "btree/btree.h"

/* B-tree meta flags word. */
#define	BTM_DUP		0x01
#define	BTM_RECNUM	0x04
#define	BTM_FIXEDLEN	0x08
#define	BTM_RENUMBER	0x10
#define	BTM_SUBDB	0x20
#define	BTM_DUPSORT	0x40
#define	BTM_COMPRESS	0x80

/* The B-tree meta page fields past the common header. */
struct __bam_vrfy_meta {
	DB_META_HDR dbmeta;
	uint32_t unused1;
	uint32_t minkey;
	uint32_t re_len;
	uint32_t re_pad;
	uint32_t root;
};

static uint16_t
__bam_ovflsize(uint32_t pgsize, uint32_t overhead, uint32_t minkey)
{
	/* In 64 bits: twice a huge minkey must not wrap to a zero divisor. */
	if (minkey == 0)
		return (0);
	return ((uint16_t)(((uint64_t)(uint32_t)(pgsize - overhead) /
	    (2 * (uint64_t)minkey)) - 10));
}

/*
 * __bam_vrfy_settings --
 *	Install on the handle the settings of the database whose meta flags
 *	are mflags (0 for a hash or queue database), as a file may hold
 *	compressed and plain sub-databases side by side.  A compressed
 *	tree's runs are read through the caller's functions, else the
 *	default pair encoding; with sorted duplicates the raw tree orders
 *	runs by their first data items under the caller's duplicate
 *	comparison (the default one when it has none).  A plain database
 *	gets no compression functions and the caller's own comparison.
 */
void
__bam_vrfy_settings(DB *dbp, VRFY_STATE *vdp, uint32_t mflags)
{
	BTREE *t;

	if ((t = (BTREE *)dbp->bt_internal) == NULL)
		return;
	if (!vdp->cmp_saved) {
		vdp->cmp_saved = 1;
		vdp->cmp_compress = t->bt_compress;
		vdp->cmp_decompress = t->bt_decompress;
		/* The caller's comparison already moved behind the runs'. */
		vdp->cmp_dup = dbp->dup_compare ==
		    __bam_compressed_dup_compare ?
		    t->bt_compress_dup : dbp->dup_compare;
	}
	dbp->dup_compare = vdp->cmp_dup;
	t->bt_compress_dup = NULL;
	if (!(mflags & BTM_COMPRESS)) {
		t->bt_compress = NULL;
		t->bt_decompress = NULL;
		return;
	}
	if (vdp->cmp_compress == NULL) {
		t->bt_compress = __bam_prefix_compress;
		t->bt_decompress = __bam_prefix_decompress;
	} else {
		t->bt_compress = vdp->cmp_compress;
		t->bt_decompress = vdp->cmp_decompress;
	}
	if (!(mflags & BTM_DUPSORT))
		return;
	t->bt_compress_dup = dbp->dup_compare != NULL ?
	    dbp->dup_compare : __bam_compare_default;
	dbp->dup_compare = __bam_compressed_dup_compare;
}

/* Whether h is the meta page of a compressed B-tree. */
int
__bam_vrfy_meta_compressed(const PAGE *h)
{
	return (TYPE(h) == P_BTREE_META &&
	    (((const struct __bam_vrfy_meta *)h)->dbmeta.flags &
	    BTM_COMPRESS) != 0);
}

int
__bam_vrfy_metapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	/* Settings that cannot go together: all of set, none of clear. */
	static const struct {
		uint32_t set, clear;
		const char *msg;
	} illegal[] = {
	    { BTM_RECNUM | BTM_DUP, 0,
	    "Page %lu: Btree metadata page illegally has both recnums and dups" },
	    { BTM_COMPRESS | BTM_RECNUM, 0,
	    "Page %lu: Btree metadata page illegally has both recnums and compression" },
	    { BTM_COMPRESS | BTM_DUP, BTM_DUPSORT,
	    "Page %lu: Btree metadata page illegally has both unsorted duplicates and compression" },
	    { BTM_RECNO | BTM_DUP, 0,
	    "Page %lu: recno metadata page specifies duplicates" },
	};
	const struct __bam_vrfy_meta *meta;
	ENV *env;
	VRFY_PIREF pip;
	uint32_t mflags, over;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	meta = (const struct __bam_vrfy_meta *)h;
	DB_RET(pip.get(vdp, pgno));
	if (!(pip->flags & PI_PARTLY_CHECKED) &&
	    (ret = __db_vrfy_note(__db_vrfy_meta(dbp, vdp, &meta->dbmeta,
	    pgno, flags), &isbad)) != 0)
		return (ret);
	over = P_OVERHEAD(dbp);
	if (meta->minkey < 2 || __bam_ovflsize(dbp->page_size, over,
	    meta->minkey) > __bam_ovflsize(dbp->page_size, over, 2)) {
		pip->bt_minkey = 0;
		EPRINT(flags, (env,
		    "Page %lu: nonsensical bt_minkey value %lu on metadata page",
		    (unsigned long)pgno, (unsigned long)meta->minkey));
		isbad = 1;
	} else
		pip->bt_minkey = meta->minkey;
	pip->re_pad = meta->re_pad;
	pip->re_len = meta->re_len;
	pip->root = 0;
	if (meta->root == PGNO_INVALID || meta->root == pgno ||
	    !IS_VALID_PGNO(vdp, meta->root) ||
	    (pgno == PGNO_BASE_MD && meta->root != 1)) {
		EPRINT(flags, (env,
		    "Page %lu: nonsensical root page %lu on metadata page",
		    (unsigned long)pgno, (unsigned long)meta->root));
		isbad = 1;
	} else
		pip->root = meta->root;
	mflags = meta->dbmeta.flags;
	if (mflags & BTM_RENUMBER)
		pip->flags |= PI_RENUMBER_SET;
	if (mflags & BTM_SUBDB) {
		pip->flags |= PI_SUBDB_SET;
		if ((mflags & BTM_DUP) && pgno == PGNO_BASE_MD) {
			EPRINT(flags, (env,
    "Page %lu: Btree metadata page has both duplicates and multiple databases",
			    (unsigned long)pgno));
			isbad = 1;
		}
	}
	if (mflags & BTM_DUP)
		pip->flags |= PI_DUPS_SEEN;
	if (mflags & BTM_DUPSORT)
		pip->flags |= PI_DUPSORT_SET;
	if (mflags & BTM_RECNUM)
		pip->flags |= PI_RECNUM_SET;
	if (mflags & BTM_RECNO) {
		pip->flags |= PI_RECNO_TREE;
		dbp->type = DB_RECNO;
	} else if (pip->flags & PI_RENUMBER_SET) {
		EPRINT(flags, (env,
		    "Page %lu: metadata page has renumber flag set but is not recno",
		    (unsigned long)pgno));
		isbad = 1;
	}
	if (mflags & BTM_COMPRESS)
		pip->flags |= PI_COMPRESSED;
	/*
	 * The settings of the database this meta page starts, unless the
	 * page pass of a file mixing compressed and plain databases runs:
	 * its pages are checked before their trees are known, under the
	 * plain settings, and their duplicate order later, tree by tree.
	 */
	if (!(vdp->flags & VS_SECTIONS_MIXED))
		__bam_vrfy_settings(dbp, vdp, mflags);
	if (!(mflags & BTM_SUBDB))
		vdp->flags |= (mflags & BTM_COMPRESS) ?
		    VS_SEEN_COMPRESSED : VS_SEEN_PLAIN;
	for (const auto &c : illegal)
		if ((mflags & c.set) == c.set && !(mflags & c.clear)) {
			EPRINT(flags, (env, c.msg, (unsigned long)pgno));
			isbad = 1;
		}
	if (mflags & BTM_FIXEDLEN)
		pip->flags |= PI_FIXED_LENGTH;
	else if (pip->re_len != 0) {
		EPRINT(flags, (env,
		    "Page %lu: re_len of %lu in non-fixed-length database",
		    (unsigned long)pgno, (unsigned long)pip->re_len));
		isbad = 1;
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* The reference an offpage item holds (on an internal page, its data). */
static void
__bam_vrfy_ref(const uint8_t *pg, uint32_t offset, uint8_t ptype,
    BOVFLREF *refp)
{
	memcpy(refp, pg + offset + (ptype == P_IBTREE ? BINTERNAL_HSIZE : 0),
	    sizeof(*refp));
}

/*
 * __bam_vrfy_inp --
 *	The index array and the layout of the items on a B-tree or recno
 *	leaf or B-tree internal page.  The layout map holds one slot per page
 *	byte; an item whose end lies past the page is reported, and nothing
 *	is recorded outside the map.
 */
static int
__bam_vrfy_inp(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint16_t *nentriesp, uint32_t flags)
{
	std::vector<uint32_t> map;
	BOVFLREF ref;
	ENV *env;
	VRFY_CHILDINFO child;
	VRFY_PIREF pip;
	const uint8_t *pg;
	uint32_t end, himark, i, j, offset, pgsize, size;
	uint16_t count, len;
	uint8_t itype, ptype, raw;
	int initem, isbad, isdupitem, ret;

	env = dbp->env;
	pg = (const uint8_t *)h;
	pgsize = vdp->pgsize;
	ptype = TYPE(h);
	isbad = 0;
	ret = 0;
	count = 0;
	DB_RET(pip.get(vdp, pgno));
	map.assign(pgsize, 0);
	himark = pgsize;
	for (i = 0; i < NUM_ENT(h); ++i) {
		ret = __db_vrfy_item_offset(dbp, h, pgno, i, 1, flags,
		    &himark, &offset);
		if (ret == DB_VERIFY_BAD) {
			isbad = 1;
			ret = 0;
			continue;
		}
		if (ret != 0) {
			isbad = 1;
			goto done;
		}
		isdupitem = 0;
		if (map[offset] == 0)
			map[offset] = 1;
		else if (map[offset] == 1) {
			if (ptype == P_LBTREE && i % 2 == 0) {
				pip->flags |= PI_DUPS_SEEN;
				++count;
				isdupitem = 1;
			} else {
				EPRINT(flags, (env,
				    "Page %lu: duplicated item %lu",
				    (unsigned long)pgno, (unsigned long)i));
				isbad = 1;
			}
		}
		raw = pg[offset + 2];
		itype = B_TYPE(raw);
		memcpy(&len, pg + offset, sizeof(len));
		switch (itype) {
		case B_ONPAGE:
			size = ptype == P_IBTREE ?
			    BINTERNAL_PSIZE(len) : BLEAF_PSIZE(len);
			break;
		case B_DUPREF:
			pip->flags |= PI_DUPS_SEEN;
			/* FALLTHROUGH */
		case B_OVFLREF:
			size = ptype == P_IBTREE ?
			    BINTERNAL_HSIZE + BOVFLREF_SIZE : BOVFLREF_SIZE;
			break;
		default:
			size = 4;
			break;
		}
		end = offset + size - 1;
		if (end >= pgsize) {
			EPRINT(flags, (env,
			    "Page %lu: item %lu extends past page boundary",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
			continue;
		}
		if (isdupitem && map[end] != 2) {
			EPRINT(flags, (env, "Page %lu: duplicated item %lu",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
		} else if (map[end] == 0)
			map[end] = 2;
		if ((raw & B_DELETED) && ptype != P_RECNO_LEAF) {
			EPRINT(flags, (env, "Page %lu: item %lu marked deleted",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
		}
		if (itype == B_ONPAGE)
			continue;
		if (itype == B_DUPREF &&
		    (ptype == P_IBTREE || ptype == P_RECNO_LEAF)) {
			EPRINT(flags, (env, ptype == P_IBTREE ?
	    "Page %lu: duplicate page referenced by internal btree page at item %lu" :
			    "Page %lu: duplicate page referenced by recno page at item %lu",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
			continue;
		}
		if (itype != B_DUPREF && itype != B_OVFLREF) {
			EPRINT(flags, (env,
			    "Page %lu: item %lu of invalid type %lu",
			    (unsigned long)pgno, (unsigned long)i,
			    (unsigned long)itype));
			isbad = 1;
			continue;
		}
		__bam_vrfy_ref(pg, offset, ptype, &ref);
		if (itype == B_OVFLREF &&
		    ref.tlen > (uint32_t)(pgsize * vdp->last_pgno)) {
			EPRINT(flags, (env, "Page %lu: impossible tlen %lu, item %lu",
			    (unsigned long)pgno, (unsigned long)ref.tlen,
			    (unsigned long)i));
			isbad = 1;
			continue;
		}
		if (!IS_VALID_PGNO(vdp, ref.pgno) || ref.pgno == pgno ||
		    ref.pgno == PGNO_INVALID) {
			EPRINT(flags, (env,
			    "Page %lu: offpage item %lu has bad pgno %lu",
			    (unsigned long)pgno, (unsigned long)i,
			    (unsigned long)ref.pgno));
			isbad = 1;
			continue;
		}
		memset(&child, 0, sizeof(child));
		child.pgno = ref.pgno;
		child.type = itype == B_OVFLREF ? CHILD_OVERFLOW :
		    CHILD_DUPLICATE;
		child.tlen = ref.tlen;
		DB_RET(__db_vrfy_child_add(vdp, pgno, &child));
	}

	/* The layout: no gaps at aligned offsets, no overlaps. */
	initem = 0;
	for (i = himark; i < pgsize; ++i) {
		if (!initem) {
			switch (map[i]) {
			case 0:
				if (i % 4 == 0) {
					EPRINT(flags, (env,
				    "Page %lu: gap between items at offset %lu",
					    (unsigned long)pgno,
					    (unsigned long)i));
					isbad = 1;
					for (j = i; j + 1 < pgsize &&
					    map[j + 1] == 0; ++j)
						;
					i = j;
				}
				break;
			case 1:
				if (i % 4 != 0) {
					EPRINT(flags, (env,
					    "Page %lu: offset %lu unaligned",
					    (unsigned long)pgno,
					    (unsigned long)i));
					isbad = 1;
				}
				initem = 1;
				++count;
				break;
			default:
				EPRINT(flags, (env,
				    "Page %lu: overlapping items at offset %lu",
				    (unsigned long)pgno, (unsigned long)i));
				isbad = 1;
				break;
			}
		} else if (map[i] == 1) {
			EPRINT(flags, (env,
			    "Page %lu: overlapping items at offset %lu",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
		} else if (map[i] == 2)
			initem = 0;
	}
	if ((uint16_t)himark != HOFFSET(h)) {
		EPRINT(flags, (env, "Page %lu: bad HOFFSET %lu, appears to be %lu",
		    (unsigned long)pgno, (unsigned long)HOFFSET(h),
		    (unsigned long)himark));
		isbad = 1;
	}
done:	if (nentriesp != NULL)
		*nentriesp = count;
	if (ret != 0)
		return (ret);
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* The RINTERNAL items of a recno internal page. */
static int
__ram_vrfy_inp(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint16_t *nentriesp, uint32_t flags)
{
	std::vector<uint8_t> map;
	ENV *env;
	RINTERNAL ri;
	VRFY_CHILDINFO child;
	const uint8_t *pg;
	uint32_t entry, himark, i, offset, pgsize;
	uint16_t count, off16;
	int isbad;

	env = dbp->env;
	pg = (const uint8_t *)h;
	pgsize = vdp->pgsize;
	isbad = 0;
	count = 0;
	map.assign(pgsize, 0);
	himark = pgsize;
	for (i = 0; i < NUM_ENT(h); ++i) {
		entry = P_OVERHEAD(dbp) + 2 * i;
		if (entry + 2 > himark) {
			EPRINT(flags, (env,
			    "Page %lu: entries listing %lu overlaps data",
			    (unsigned long)pgno, (unsigned long)i));
			return (DB_VERIFY_BAD);
		}
		memcpy(&off16, pg + entry, sizeof(off16));
		offset = off16;
		if (offset <= entry || offset > pgsize - RINTERNAL_SIZE) {
			EPRINT(flags, (env, "Page %lu: bad offset %lu at index %lu",
			    (unsigned long)pgno, (unsigned long)offset,
			    (unsigned long)i));
			isbad = 1;
			continue;
		}
		if (offset < himark)
			himark = offset;
		++count;
		if (map[offset] == 0) {
			map[offset] = 1;
			memcpy(&ri, pg + offset, sizeof(ri));
			memset(&child, 0, sizeof(child));
			child.pgno = ri.pgno;
			child.type = CHILD_RECNO;
			child.nrecs = ri.nrecs;
			DB_RET(__db_vrfy_child_add(vdp, pgno, &child));
		} else {
			EPRINT(flags, (env,
		    "Page %lu: RINTERNAL structure at offset %lu referenced twice",
			    (unsigned long)pgno, (unsigned long)offset));
			isbad = 1;
		}
	}
	for (i = himark; i < pgsize; i += RINTERNAL_SIZE)
		if (map[i] != 1) {
			EPRINT(flags, (env,
			    "Page %lu: gap between items at offset %lu",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
		}
	if ((uint16_t)himark != HOFFSET(h)) {
		EPRINT(flags, (env, "Page %lu: bad HOFFSET %lu, appears to be %lu",
		    (unsigned long)pgno, (unsigned long)HOFFSET(h),
		    (unsigned long)himark));
		isbad = 1;
	}
	*nentriesp = count;
	return (isbad ? DB_VERIFY_BAD : 0);
}

int
__bam_vrfy(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	DB_RET(pip.get(vdp, pgno));
	if ((ret = __db_vrfy_note(__db_vrfy_page_header(dbp, vdp, h, pgno,
	    flags), &isbad)) != 0)
		return (ret);
	switch (TYPE(h)) {
	case P_IBTREE:
	case P_RECNO_INTERNAL:
		pip->rec_cnt = PREV_PGNO(h);
		break;
	case P_LBTREE:
		pip->rec_cnt = NUM_ENT(h) / 2;
		break;
	default:
		pip->rec_cnt = NUM_ENT(h);
		break;
	}
	if (TYPE(h) == P_RECNO_INTERNAL) {
		ret = __ram_vrfy_inp(dbp, vdp, h, pgno, &pip->entries, flags);
		return (ret == 0 && isbad ? DB_VERIFY_BAD : ret);
	}
	ret = __bam_vrfy_inp(dbp, vdp, h, pgno, &pip->entries, flags);
	if (ret == DB_VERIFY_BAD || ret == DB_VERIFY_STOP_PAGE) {
		isbad = 1;
		EPRINT(flags, (env, "Page %lu: item order check unsafe: skipping",
		    (unsigned long)pgno));
	} else if (ret != 0)
		return (ret);
	else if (!(flags & DB_NOORDERCHK) &&
	    (vdp->flags & VS_SECTIONS_MIXED))
		/* Which tree holds the page is not known yet. */
		pip->flags |= PI_PARTLY_CHECKED;
	else if (!(flags & DB_NOORDERCHK) &&
	    (ret = __db_vrfy_note(__bam_vrfy_itemorder(dbp, vdp, h, pgno, 0,
	    0, 0, flags), &isbad)) != 0)
		return (ret);
	return (isbad ? DB_VERIFY_BAD : 0);
}

int
__ram_vrfy_leaf(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t flags)
{
	BOVFLREF ref;
	ENV *env;
	VRFY_PIREF pip;
	const uint8_t *pg;
	uint32_t guess, i, len, offset;
	uint16_t len16, off16;
	int isbad, ret;

	env = dbp->env;
	pg = (const uint8_t *)h;
	isbad = 0;
	DB_RET(pip.get(vdp, pgno));
	if ((ret = __db_vrfy_note(__db_vrfy_page_header(dbp, vdp, h, pgno,
	    flags), &isbad)) != 0)
		return (ret);
	if ((ret = __bam_vrfy_inp(dbp, vdp, h, pgno, &pip->entries,
	    flags)) != 0)
		return (ret);
	if (pip->flags & PI_DUPS_SEEN) {
		EPRINT(flags, (env, "Page %lu: Recno database has dups",
		    (unsigned long)pgno));
		return (DB_VERIFY_BAD);
	}
	/* The items were all found on the page by the layout check. */
	guess = 0;
	for (i = 0; i < NUM_ENT(h); ++i) {
		memcpy(&off16, pg + P_OVERHEAD(dbp) + 2 * i, sizeof(off16));
		offset = off16;
		if (pg[offset + 2] & B_DELETED)
			continue;
		if (B_TYPE(pg[offset + 2]) == B_ONPAGE) {
			memcpy(&len16, pg + offset, sizeof(len16));
			len = len16;
		} else if (B_TYPE(pg[offset + 2]) == B_OVFLREF) {
			memcpy(&ref, pg + offset, sizeof(ref));
			len = ref.tlen;
		} else {
			EPRINT(flags, (env,
			    "Page %lu: nonsensical type for item %lu",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
			continue;
		}
		if (guess == 0)
			guess = len;
		else if (len != guess && len != 0) {
			guess = 0;
			break;
		}
	}
	pip->re_len = guess;
	pip->rec_cnt = NUM_ENT(h);
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* -------------------------------------------------------------------------
 * Key order.
 */

/*
 * The key bytes of entry i; an overflow key is read only when ovflok
 * (*isovflp says which it was).  DB_VERIFY_BAD: the item cannot be read.
 */
static int
__bam_vrfy_key(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t i,
    int ovflok, std::vector<uint8_t> &buf, DBT *dbt, int *isovflp,
    uint32_t *offsetp)
{
	BOVFLREF ref;
	const uint8_t *pg, *item;
	uint32_t hsize, offset;
	uint16_t len, off16;
	uint8_t type;

	pg = (const uint8_t *)h;
	*isovflp = 0;
	*offsetp = 0;
	/* The order-only check meets entry counts no page check has seen. */
	if (P_OVERHEAD(dbp) + 2 * i + 2 > vdp->pgsize)
		return (DB_VERIFY_BAD);
	memcpy(&off16, pg + P_OVERHEAD(dbp) + 2 * i, sizeof(off16));
	offset = off16;
	*offsetp = offset;
	hsize = TYPE(h) == P_IBTREE ? BINTERNAL_HSIZE : BLEAF_HSIZE;
	if (offset + hsize > vdp->pgsize)
		return (DB_VERIFY_BAD);
	item = pg + offset;
	memcpy(&len, item, sizeof(len));
	type = B_TYPE(item[2]);
	memset(dbt, 0, sizeof(*dbt));
	if (type == B_OVFLREF) {
		*isovflp = 1;
		if (!ovflok)
			return (0);
		if (offset + hsize + (TYPE(h) == P_IBTREE ?
		    BOVFLREF_SIZE : BOVFLREF_SIZE - BLEAF_HSIZE) > vdp->pgsize)
			return (DB_VERIFY_BAD);
		memcpy(&ref, TYPE(h) == P_IBTREE ? item + hsize : item,
		    sizeof(ref));
		if (__db_vrfy_overflow_read(dbp, vdp, ref.pgno, ref.tlen,
		    buf) != 0)
			return (DB_VERIFY_BAD);
		dbt->data = buf.data();
		dbt->size = (uint32_t)buf.size();
		return (0);
	}
	if (offset + hsize + len > vdp->pgsize)
		return (DB_VERIFY_BAD);
	dbt->data = (void *)(item + hsize);
	dbt->size = len;
	return (0);
}

int
__bam_vrfy_itemorder(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    uint32_t nentries, int ovflok, int hasdups, uint32_t flags)
{
	std::vector<uint8_t> bufs[2];
	BTREE *t;
	DBT items[2], d1, d2;
	ENV *env;
	VRFY_PIREF pip;
	int (*dupfunc)(DB *, const DBT *, const DBT *);
	int (*func)(DB *, const DBT *, const DBT *);
	uint32_t i, offs[2], o1, o2, step, start;
	int cmp, cur, isbad, isovfl, ovfl1, ovfl2, ret, switched;

	env = dbp->env;
	t = (BTREE *)dbp->bt_internal;
	if (vdp != NULL && !(vdp->flags & VS_ORDER_ONLY) &&
	    (ret = pip.get(vdp, pgno)) != 0)
		return (ret);
	if (pip != NULL)
		nentries = pip->entries;
	if (nentries > NUM_ENT(h))
		nentries = NUM_ENT(h);
	if (vdp != NULL && vdp->pgsize > P_OVERHEAD(dbp) &&
	    nentries > (vdp->pgsize - P_OVERHEAD(dbp)) / 2)
		nentries = (vdp->pgsize - P_OVERHEAD(dbp)) / 2;
	dupfunc = dbp->dup_compare != NULL ?
	    dbp->dup_compare : __bam_compare_default;
	if (TYPE(h) == P_DUP_LEAF)
		func = dupfunc;
	else
		func = t != NULL && t->bt_compare != NULL ?
		    t->bt_compare : __bam_compare_default;
	if (TYPE(h) != P_IBTREE && TYPE(h) != P_LBTREE && TYPE(h) != P_DUP_LEAF)
		return (0);
	step = TYPE(h) == P_LBTREE ? 2 : 1;
	start = TYPE(h) == P_IBTREE ? 1 : 0;
	switched = 0;
restart:
	isbad = 0;
	cur = 0;
	memset(items, 0, sizeof(items));
	offs[0] = offs[1] = 0;
	for (i = start; i < nentries; i += step) {
		cur ^= 1;
		ret = __bam_vrfy_key(dbp, vdp, h, i, ovflok, bufs[cur],
		    &items[cur], &isovfl, &offs[cur]);
		if (ret != 0) {
			EPRINT(flags, (env,
			    "Page %lu: error %lu in fetching overflow item %lu",
			    (unsigned long)pgno, (unsigned long)ret,
			    (unsigned long)i));
			isbad = 1;
			continue;
		}
		if (isovfl && !ovflok) {
			if (pip != NULL)
				pip->flags |= PI_PARTLY_CHECKED;
			break;
		}
		if (items[cur ^ 1].data == NULL && items[cur ^ 1].size == 0 &&
		    i == start)
			continue;
		if (i == start)
			continue;
		cmp = offs[0] == offs[1] ? 0 :
		    func(dbp, &items[cur ^ 1], &items[cur]);
		if (cmp > 0) {
			if (TYPE(h) == P_IBTREE && !switched &&
			    func != dupfunc) {
				func = dupfunc;
				switched = 1;
				goto restart;
			}
			EPRINT(flags, (env, "Page %lu: out-of-order key at entry %lu",
			    (unsigned long)pgno, (unsigned long)i));
			isbad = 1;
		} else if (cmp == 0) {
			if (offs[0] != offs[1]) {
				if (TYPE(h) == P_IBTREE && !switched &&
				    func != dupfunc) {
					func = dupfunc;
					switched = 1;
					goto restart;
				}
				EPRINT(flags, (env,
				    "Page %lu: non-dup dup key at entry %lu",
				    (unsigned long)pgno, (unsigned long)i));
				isbad = 1;
			}
			if (pip != NULL)
				pip->flags |= PI_DUPS_SEEN;
			else if (!hasdups) {
				EPRINT(flags, (env,
		    "Page %lu: database with no duplicates has duplicated keys",
				    (unsigned long)pgno));
				isbad = 1;
			}
			if (TYPE(h) == P_LBTREE && i + 1 < nentries) {
				std::vector<uint8_t> b1, b2;
				if (__bam_vrfy_key(dbp, vdp, h, i - 1, 1, b1,
				    &d1, &ovfl1, &o1) != 0 ||
				    __bam_vrfy_key(dbp, vdp, h, i + 1, 1, b2,
				    &d2, &ovfl2, &o2) != 0)
					continue;
				if (dupfunc(dbp, &d1, &d2) > 0 && pip != NULL)
					pip->flags |= PI_DUPS_OUT_OF_ORDER;
			}
		}
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/*
 * __bam_vrfy_treeorder --
 *	A page's first key against the parent's separator above it (not on
 *	an internal page, whose first key is a placeholder) and its last key
 *	against the next separator.  In a duplicate tree the keys are data
 *	items, ordered by the duplicate comparison.
 */
static int
__bam_vrfy_treeorder(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
    const DBT *lo, const DBT *hi, uint32_t flags)
{
	std::vector<uint8_t> kbuf;
	BTREE *t;
	DBT key;
	int (*func)(DB *, const DBT *, const DBT *);
	uint32_t last, off;
	int isovfl;

	if (NUM_ENT(h) == 0)
		return (0);
	t = (BTREE *)dbp->bt_internal;
	if (flags & SUBTREE_IN_DUPSET)
		func = dbp->dup_compare != NULL ?
		    dbp->dup_compare : __bam_compare_default;
	else
		func = t != NULL && t->bt_compare != NULL ?
		    t->bt_compare : __bam_compare_default;
	if (lo != NULL && TYPE(h) != P_IBTREE) {
		if (__bam_vrfy_key(dbp, vdp, h, 0, 1, kbuf, &key, &isovfl,
		    &off) != 0) {
			EPRINT(flags, (dbp->env,
			    "Page %lu: first item on page had comparison error",
			    (unsigned long)pgno));
			return (DB_VERIFY_BAD);
		}
		if (func(dbp, lo, &key) > 0) {
			EPRINT(flags, (dbp->env,
		    "Page %lu: first item on page sorted greater than parent entry",
			    (unsigned long)pgno));
			return (DB_VERIFY_BAD);
		}
	}
	if (hi != NULL) {
		last = TYPE(h) == P_LBTREE ?
		    (NUM_ENT(h) >= 2 ? NUM_ENT(h) - 2U : 0) : NUM_ENT(h) - 1U;
		if (__bam_vrfy_key(dbp, vdp, h, last, 1, kbuf, &key, &isovfl,
		    &off) != 0) {
			EPRINT(flags, (dbp->env,
			    "Page %lu: last item on page had comparison error",
			    (unsigned long)pgno));
			return (DB_VERIFY_BAD);
		}
		if (func(dbp, hi, &key) < 0) {
			EPRINT(flags, (dbp->env,
		    "Page %lu: last item on page sorted greater than parent entry",
			    (unsigned long)pgno));
			return (DB_VERIFY_BAD);
		}
	}
	return (0);
}

/* -------------------------------------------------------------------------
 * The tree walk.
 */
static int __bam_vrfy_subtree(DB *, VRFY_STATE *, uint32_t, const DBT *,
    const DBT *, uint32_t, uint32_t *, uint32_t *, uint32_t *);

/*
 * One more reach of pgno counted in the page set; a page reached before
 * is reported as linked twice, DB_VERIFY_BAD.
 */
static int
__bam_vrfy_reached(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, uint32_t flags)
{
	int refs, ret;

	ret = 0;
	DB_RET(__db_vrfy_pgset_count_main(vdp, pgno, &refs));
	if (refs != 0) {
		EPRINT(flags, (dbp->env, "Page %lu: linked twice",
		    (unsigned long)pgno));
		ret = DB_VERIFY_BAD;
	}
	DB_RET(__db_vrfy_pgset_addref_main(vdp, pgno));
	return (ret);
}

/*
 * The child subtree at pgno, refused when it is on the path already.  The
 * flags go to it as given: SUBTREE_TOP only for the root of a tree of its
 * own (an off-page duplicate tree), whose leaves form a chain of their own.
 */
static int
__bam_vrfy_child(DB *dbp, VRFY_STATE *vdp, uint32_t parent, uint32_t pgno,
    const DBT *lo, const DBT *hi, uint32_t flags, uint32_t *levelp,
    uint32_t *nrecsp, uint32_t *relenp)
{
	int refs;

	*levelp = *nrecsp = *relenp = 0;
	if (!IS_VALID_PGNO(vdp, pgno) || pgno == PGNO_BASE_MD) {
		EPRINT(flags, (dbp->env,
		    "Page %lu: invalid child page %lu", (unsigned long)parent,
		    (unsigned long)pgno));
		return (DB_VERIFY_BAD);
	}
	if (vdp->path.count(pgno) != 0) {
		EPRINT(flags, (dbp->env,
		    "Page %lu: page %lu is its own ancestor",
		    (unsigned long)parent, (unsigned long)pgno));
		return (DB_VERIFY_BAD);
	}
	/* A page reached before is counted, not walked again. */
	DB_RET(__db_vrfy_pgset_count_main(vdp, pgno, &refs));
	if (refs != 0)
		return (__bam_vrfy_reached(dbp, vdp, pgno, flags));
	if (vdp->depth >= VRFY_MAX_DEPTH) {
		EPRINT(flags, (dbp->env, "Page %lu: btree too deep",
		    (unsigned long)pgno));
		return (DB_VERIFY_BAD);
	}
	return (__bam_vrfy_subtree(dbp, vdp, pgno, lo, hi, flags, levelp,
	    nrecsp, relenp));
}

/* A child one level below its parent's level; DB_VERIFY_BAD if not. */
static int
__bam_vrfy_child_level(DB *dbp, uint32_t child, uint32_t child_level,
    uint32_t level, int recno, uint32_t flags)
{
	if (child_level + 1 == level)
		return (0);
	EPRINT(flags, (dbp->env, recno ?
	    "Page %lu: recno level incorrect: got %lu, expected %lu" :
	    "Page %lu: Btree level incorrect: got %lu, expected %lu",
	    (unsigned long)child, (unsigned long)child_level,
	    (unsigned long)(level - 1)));
	return (DB_VERIFY_BAD);
}

static int
__bam_vrfy_leaf_chain(DB *dbp, VRFY_STATE *vdp, VRFY_PAGEINFO *pip,
    uint32_t flags)
{
	ENV *env;
	int isbad;

	env = dbp->env;
	isbad = 0;
	if (vdp->leaf_type == 0) {
		vdp->leaf_type = pip->type;
		if (pip->prev_pgno != PGNO_INVALID) {
			EPRINT(flags, (env,
		    "Page %lu: incorrect prev_pgno %lu found in leaf chain (should be %lu)",
			    (unsigned long)pip->pgno,
			    (unsigned long)pip->prev_pgno,
			    (unsigned long)vdp->prev_pgno));
			isbad = 1;
		}
	} else {
		if (pip->type != vdp->leaf_type) {
			EPRINT(flags, (env,
		    "Page %lu: unexpected page type %lu found in leaf chain (expected %lu)",
			    (unsigned long)pip->pgno, (unsigned long)pip->type,
			    (unsigned long)vdp->leaf_type));
			isbad = 1;
		}
		if (!(vdp->flags & VS_LEAF_CHAIN_BROKEN)) {
			if (pip->pgno != vdp->next_pgno) {
				EPRINT(flags, (env,
		    "Page %lu: incorrect next_pgno %lu found in leaf chain (should be %lu)",
				    (unsigned long)vdp->prev_pgno,
				    (unsigned long)vdp->next_pgno,
				    (unsigned long)pip->pgno));
				isbad = 1;
			}
			if (pip->prev_pgno != vdp->prev_pgno) {
				EPRINT(flags, (env,
		    "Page %lu: incorrect prev_pgno %lu found in leaf chain (should be %lu)",
				    (unsigned long)pip->pgno,
				    (unsigned long)pip->prev_pgno,
				    (unsigned long)vdp->prev_pgno));
				isbad = 1;
			}
		}
	}
	vdp->prev_pgno = pip->pgno;
	vdp->next_pgno = pip->next_pgno;
	vdp->flags &= ~VS_LEAF_CHAIN_BROKEN;
	return (isbad);
}

/* Checks every overflow child of a page; the B-tree walk's part of it. */
static int
__bam_vrfy_ovfl_children(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    uint32_t flags)
{
	std::vector<VRFY_CHILDINFO> kids;
	uint32_t n;
	int isbad, ret;

	isbad = 0;
	DB_RET(__db_vrfy_children(vdp, pgno, kids));
	for (const VRFY_CHILDINFO &c : kids) {
		if (c.type != CHILD_OVERFLOW)
			continue;
		if (flags & SUBTREE_OVERFLOW_FROM_LEAF)
			n = 1;
		else if (c.refcnt > 2) {
			EPRINT(flags, (dbp->env,
	    "Page %lu: overflow page %lu referenced more than twice from internal page",
			    (unsigned long)pgno, (unsigned long)c.pgno));
			isbad = 1;
			continue;
		} else
			n = c.refcnt;
		while (n-- > 0)
			if ((ret = __db_vrfy_note(__db_vrfy_overflow_chain(dbp,
			    vdp, c.pgno, c.tlen, flags), &isbad)) != 0)
				return (ret);
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/*
 * What the walk of one subtree's top page finds, handed from phase to
 * phase: the page's record (pip), the key bounds its parent sets, the
 * page's level, the records and fixed record length found below it, and
 * whether anything was found wrong (isbad).  buf holds the page when a
 * phase reads it.
 */
typedef struct __bam_vrfy_walk {
	DB *dbp;
	VRFY_STATE *vdp;
	VRFY_PAGEINFO *pip;
	const DBT *lo, *hi;
	std::vector<uint8_t> buf;
	uint32_t flags, level, nrecs, pgno, relen;
	int isbad;
} BAM_VRFY_WALK;

/*
 * The order check the page pass left (overflow keys, or a file mixing
 * compressed and plain trees), done first: it also records the on-page
 * duplicates the checks below look at.
 */
static int
__bam_vrfy_walk_itemorder(BAM_VRFY_WALK *w)
{
	VRFY_PAGEINFO *pip;

	pip = w->pip;
	if (!(pip->flags & PI_PARTLY_CHECKED) ||
	    pip->type == P_RECNO_INTERNAL || pip->type == P_RECNO_LEAF)
		return (0);
	DB_RET(__db_vrfy_read_page(w->dbp, w->vdp, w->pgno, w->buf));
	DB_RET(__db_vrfy_note(__bam_vrfy_itemorder(w->dbp, w->vdp,
	    (const PAGE *)w->buf.data(), w->pgno, 0, 1, 0, w->flags),
	    &w->isbad));
	pip->flags &= ~PI_PARTLY_CHECKED;
	return (0);
}

/*
 * The off-page duplicate trees of a B-tree leaf, each the root of a tree
 * of its own, and the order of its duplicate sets.
 */
static int
__bam_vrfy_walk_dup_trees(BAM_VRFY_WALK *w)
{
	std::vector<VRFY_CHILDINFO> kids;
	uint32_t child_level, child_nrecs, child_relen, dflags, flags;

	flags = w->flags;
	DB_RET(__db_vrfy_children(w->vdp, w->pgno, kids));
	for (const VRFY_CHILDINFO &c : kids) {
		if (c.type != CHILD_DUPLICATE)
			continue;
		dflags = (flags & ~SUBTREE_TOP) | SUBTREE_COUNT_RECORDS |
		    SUBTREE_IN_DUPSET;
		if (__db_vrfy_dup_page_type(w->dbp, w->vdp, c.pgno,
		    dflags) != 0) {
			w->isbad = 1;
			continue;
		}
		DB_RET(__db_vrfy_note(__bam_vrfy_child(w->dbp, w->vdp,
		    w->pgno, c.pgno, NULL, NULL, dflags | SUBTREE_TOP,
		    &child_level, &child_nrecs, &child_relen), &w->isbad));
	}
	if ((w->pip->flags & PI_DUPS_OUT_OF_ORDER) &&
	    (flags & SUBTREE_DUPS_SORTED)) {
		EPRINT(flags, (w->dbp->env,
		    "Page %lu: unsorted duplicate set in sorted-dup database",
		    (unsigned long)w->pgno));
		w->isbad = 1;
	}
	return (0);
}

/*
 * A leaf: its place in the leaf chain, its overflow items, a leaf type
 * that fits the tree, its duplicates; the records and record length it
 * gives its parent.
 */
static int
__bam_vrfy_walk_leaf(BAM_VRFY_WALK *w)
{
	ENV *env;
	VRFY_PAGEINFO *pip;
	uint32_t flags;

	env = w->dbp->env;
	pip = w->pip;
	flags = w->flags;
	if (__bam_vrfy_leaf_chain(w->dbp, w->vdp, pip, flags))
		w->isbad = 1;
	DB_RET(__db_vrfy_note(__bam_vrfy_ovfl_children(w->dbp, w->vdp,
	    w->pgno, flags | SUBTREE_OVERFLOW_FROM_LEAF), &w->isbad));
	w->level = LEAF_LEVEL;
	if (pip->type == P_RECNO_LEAF) {
		if (!(flags & SUBTREE_RECNO) &&
		    !((flags & SUBTREE_DUPS_OK) &&
		    !(flags & SUBTREE_DUPS_SORTED))) {
			EPRINT(flags, (env,
			    "Page %lu: recno leaf page non-recno tree",
			    (unsigned long)w->pgno));
			w->isbad = 1;
			w->level = pip->bt_level;
			return (0);
		}
	} else if (flags & SUBTREE_RECNO) {
		EPRINT(flags, (env,
		    "Page %lu: non-recno leaf page in recno tree",
		    (unsigned long)w->pgno));
		w->isbad = 1;
		w->level = pip->bt_level;
		return (0);
	} else if (pip->type == P_LBTREE && (pip->flags & PI_DUPS_SEEN)) {
		if (!(flags & SUBTREE_DUPS_OK)) {
			EPRINT(flags, (env,
			    "Page %lu: duplicates in non-dup btree",
			    (unsigned long)w->pgno));
			w->isbad = 1;
		} else
			DB_RET(__bam_vrfy_walk_dup_trees(w));
	}
	if (flags & SUBTREE_COUNT_RECORDS)
		w->nrecs = pip->rec_cnt;
	if (flags & SUBTREE_FIXED_LENGTH)
		w->relen = pip->re_len;
	return (0);
}

/*
 * A recno internal page's children: each walked, with its record count
 * and record length checked against this page's item and each other.
 */
static int
__bam_vrfy_walk_recno_children(BAM_VRFY_WALK *w)
{
	std::vector<VRFY_CHILDINFO> kids;
	ENV *env;
	uint32_t child_level, child_nrecs, child_relen, flags;

	env = w->dbp->env;
	flags = w->flags;
	DB_RET(__db_vrfy_children(w->vdp, w->pgno, kids));
	for (const VRFY_CHILDINFO &c : kids) {
		if (c.type != CHILD_RECNO)
			continue;
		DB_RET(__db_vrfy_note(__bam_vrfy_child(w->dbp, w->vdp,
		    w->pgno, c.pgno, NULL, NULL, flags & ~SUBTREE_TOP,
		    &child_level, &child_nrecs, &child_relen), &w->isbad));
		if ((flags & SUBTREE_FIXED_LENGTH) && child_relen != 0) {
			if (w->relen == 0)
				w->relen = child_relen;
			else if (w->relen != child_relen) {
				EPRINT(flags, (env,
				    "Page %lu: recno page returned bad re_len %lu",
				    (unsigned long)c.pgno,
				    (unsigned long)child_relen));
				w->isbad = 1;
			}
		}
		if (flags & SUBTREE_COUNT_RECORDS) {
			if (child_nrecs != c.nrecs) {
				EPRINT(flags, (env,
			    "Page %lu: record count incorrect: actual %lu, in record %lu",
				    (unsigned long)c.pgno,
				    (unsigned long)child_nrecs,
				    (unsigned long)c.nrecs));
				w->isbad = 1;
			}
			w->nrecs += child_nrecs;
		}
		if (!w->isbad && __bam_vrfy_child_level(w->dbp,
		    c.pgno, child_level, w->level, 1, flags) != 0)
			w->isbad = 1;
	}
	return (0);
}

/*
 * A B-tree internal page's children: each walked within the key bounds
 * its item and the next one set, with its record count and level
 * checked.
 */
static int
__bam_vrfy_walk_btree_children(BAM_VRFY_WALK *w)
{
	std::vector<uint8_t> bounds[2];
	BINTERNAL bi;
	DB *dbp;
	DBT khi, klo;
	VRFY_STATE *vdp;
	const DBT *chi, *clo;
	const PAGE *h;
	uint32_t child_level, child_nrecs, child_relen, flags, i, koff, nent;
	uint32_t off;
	uint16_t off16;
	int isovfl;

	dbp = w->dbp;
	vdp = w->vdp;
	flags = w->flags;
	DB_RET(__db_vrfy_read_page(dbp, vdp, w->pgno, w->buf));
	h = (const PAGE *)w->buf.data();
	nent = w->pip->entries < NUM_ENT(h) ? w->pip->entries : NUM_ENT(h);
	for (i = 0; i < nent; ++i) {
		memcpy(&off16, w->buf.data() + P_OVERHEAD(dbp) + 2 * i,
		    sizeof(off16));
		off = off16;
		if (off + BINTERNAL_HSIZE > vdp->pgsize)
			continue;
		memcpy(&bi, w->buf.data() + off, BINTERNAL_HSIZE);
		/*
		 * The child's keys lie between this item's key (none for the
		 * first, a placeholder) and the next item's, or this page's
		 * own upper bound after the last.
		 */
		clo = chi = NULL;
		if (i != 0 && __bam_vrfy_key(dbp, vdp, h, i, 1,
		    bounds[0], &klo, &isovfl, &koff) == 0)
			clo = &klo;
		if (i + 1 == nent)
			chi = w->hi;
		else if (__bam_vrfy_key(dbp, vdp, h, i + 1, 1,
		    bounds[1], &khi, &isovfl, &koff) == 0)
			chi = &khi;
		DB_RET(__db_vrfy_note(__bam_vrfy_child(dbp, vdp, w->pgno,
		    bi.pgno, clo, chi, flags & ~SUBTREE_TOP,
		    &child_level, &child_nrecs, &child_relen), &w->isbad));
		if (flags & SUBTREE_COUNT_RECORDS) {
			w->nrecs += child_nrecs;
			if (bi.nrecs != child_nrecs) {
				EPRINT(flags, (dbp->env,
		    "Page %lu: item %lu has incorrect record count of %lu, should be %lu",
				    (unsigned long)w->pgno, (unsigned long)i,
				    (unsigned long)bi.nrecs,
				    (unsigned long)child_nrecs));
				w->isbad = 1;
			}
		}
		if (__bam_vrfy_child_level(dbp, bi.pgno, child_level,
		    w->level, 0, flags) != 0)
			w->isbad = 1;
	}
	return (0);
}

/* An internal page: its overflow keys, then its children. */
static int
__bam_vrfy_walk_internal(BAM_VRFY_WALK *w)
{
	DB_RET(__db_vrfy_note(__bam_vrfy_ovfl_children(w->dbp, w->vdp,
	    w->pgno, w->flags), &w->isbad));
	if (w->pip->type == P_RECNO_INTERNAL)
		return (__bam_vrfy_walk_recno_children(w));
	return (__bam_vrfy_walk_btree_children(w));
}

/*
 * A page found sound so far: its keys within the bounds its parent sets
 * (B-tree pages), and an internal page not empty; *emptyp set when it is.
 */
static int
__bam_vrfy_walk_bounds(BAM_VRFY_WALK *w, int *emptyp)
{
	VRFY_PAGEINFO *pip;

	pip = w->pip;
	*emptyp = 0;
	if (!w->isbad && !(w->flags & DB_NOORDERCHK) &&
	    (w->lo != NULL || w->hi != NULL) &&
	    pip->type != P_RECNO_INTERNAL && pip->type != P_RECNO_LEAF) {
		DB_RET(__db_vrfy_read_page(w->dbp, w->vdp, w->pgno, w->buf));
		DB_RET(__db_vrfy_note(__bam_vrfy_treeorder(w->dbp, w->vdp,
		    (const PAGE *)w->buf.data(), w->pgno, w->lo, w->hi,
		    w->flags), &w->isbad));
	}
	if (!w->isbad &&
	    (pip->type == P_IBTREE || pip->type == P_RECNO_INTERNAL) &&
	    pip->entries == 0) {
		EPRINT(w->flags, (w->dbp->env,
		    "Page %lu: internal page is empty and should not be",
		    (unsigned long)w->pgno));
		w->isbad = 1;
		*emptyp = 1;
	}
	return (0);
}

/*
 * The subtree's totals: the record count a tree's root claims, what the
 * parent is told, the page counted as reached once, and a tree's leaf
 * chain ended.
 */
static void
__bam_vrfy_walk_totals(BAM_VRFY_WALK *w, uint32_t *levelp,
    uint32_t *nrecsp, uint32_t *relenp)
{
	ENV *env;
	uint32_t flags;

	env = w->dbp->env;
	flags = w->flags;
	if ((flags & SUBTREE_COUNT_RECORDS) && (flags & SUBTREE_TOP) &&
	    w->nrecs != w->pip->rec_cnt) {
		EPRINT(flags, (env,
		    "Page %lu: bad record count: has %lu records, claims %lu",
		    (unsigned long)w->pgno, (unsigned long)w->nrecs,
		    (unsigned long)w->pip->rec_cnt));
		w->isbad = 1;
	}
	if (levelp != NULL)
		*levelp = w->level;
	if (nrecsp != NULL)
		*nrecsp = w->nrecs;
	if (relenp != NULL)
		*relenp = w->relen;
	if (__bam_vrfy_reached(w->dbp, w->vdp, w->pgno, flags) != 0)
		w->isbad = 1;
	if ((flags & SUBTREE_TOP) && w->vdp->next_pgno != PGNO_INVALID) {
		EPRINT(flags, (env, "Page %lu: unterminated leaf chain",
		    (unsigned long)w->vdp->prev_pgno));
		w->isbad = 1;
	}
}

/*
 * The walk of the subtree at pgno: the order check the page pass left,
 * the page by its type (a leaf, or an internal page and its children),
 * its key bounds, then its totals.  A tree of its own (SUBTREE_TOP)
 * starts a leaf chain of its own and gives back its parent's after.
 */
static int
__bam_vrfy_subtree(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, const DBT *lo,
    const DBT *hi, uint32_t flags, uint32_t *levelp, uint32_t *nrecsp,
    uint32_t *relenp)
{
	BAM_VRFY_WALK w;
	VRFY_PIREF pip;
	uint32_t save_next, save_prev;
	uint8_t save_type;
	int empty, refs, ret, save_broken;

	ret = 0;
	if (!(flags & DB_SALVAGE))
		__db_vrfy_progress(dbp, vdp);
	DB_RET(pip.get(vdp, pgno));
	w.dbp = dbp;
	w.vdp = vdp;
	w.pip = pip;
	w.lo = lo;
	w.hi = hi;
	w.flags = flags;
	w.pgno = pgno;
	w.level = pip->bt_level;
	w.nrecs = w.relen = 0;
	w.isbad = 0;
	save_prev = vdp->prev_pgno;
	save_next = vdp->next_pgno;
	save_type = vdp->leaf_type;
	save_broken = vdp->flags & VS_LEAF_CHAIN_BROKEN;
	if (flags & SUBTREE_TOP) {
		vdp->prev_pgno = vdp->next_pgno = 0;
		vdp->leaf_type = 0;
		vdp->flags &= ~VS_LEAF_CHAIN_BROKEN;
	}
	vdp->path.insert(pgno);
	++vdp->depth;

	DB_ERR(__bam_vrfy_walk_itemorder(&w));
	switch (pip->type) {
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
		DB_ERR(__bam_vrfy_walk_leaf(&w));
		break;
	case P_RECNO_INTERNAL:
	case P_IBTREE:
		DB_ERR(__bam_vrfy_walk_internal(&w));
		break;
	default:
		(void)__db_vrfy_wrong_type(dbp, pip, pgno,
		    "btree or recno page", "btree or recno page is", flags);
		vdp->flags |= VS_LEAF_CHAIN_BROKEN;
		w.isbad = 1;
		goto err;
	}
	DB_ERR(__bam_vrfy_walk_bounds(&w, &empty));
	if (!empty)
		__bam_vrfy_walk_totals(&w, levelp, nrecsp, relenp);

err:	if (ret != 0 || w.isbad) {
		/* A page that failed still counts as reached once. */
		DB_RET(__db_vrfy_pgset_count_main(vdp, pgno, &refs));
		if (refs == 0)
			DB_RET(__db_vrfy_pgset_addref_main(vdp, pgno));
	}
	vdp->path.erase(pgno);
	--vdp->depth;
	if (flags & SUBTREE_TOP) {
		vdp->prev_pgno = save_prev;
		vdp->next_pgno = save_next;
		vdp->leaf_type = save_type;
		vdp->flags = (vdp->flags & ~VS_LEAF_CHAIN_BROKEN) | save_broken;
	}
	if (ret != 0)
		return (ret);
	return (w.isbad ? DB_VERIFY_BAD : 0);
}

int
__bam_vrfy_tree(DB *dbp, VRFY_STATE *vdp, uint32_t meta_pgno, uint32_t flags)
{
	ENV *env;
	VRFY_PIREF mip, rip;
	uint32_t level, nrecs, relen, sflags;
	int refs, ret;

	env = dbp->env;
	DB_RET(mip.get(vdp, meta_pgno));
	DB_RET(__db_vrfy_pgset_count_main(vdp, meta_pgno, &refs));
	if (refs != 0) {
		EPRINT(flags, (env, "Page %lu: btree metadata page observed twice",
		    (unsigned long)meta_pgno));
		return (DB_VERIFY_BAD);
	}
	DB_RET(__db_vrfy_pgset_addref_main(vdp, meta_pgno));
	if (mip->root == PGNO_INVALID) {
		EPRINT(flags, (env, "Page %lu: btree metadata page has no root",
		    (unsigned long)meta_pgno));
		return (DB_VERIFY_BAD);
	}
	DB_RET(rip.get(vdp, mip->root));
	__bam_vrfy_settings(dbp, vdp,
	    ((mip->flags & PI_COMPRESSED) ? BTM_COMPRESS : 0) |
	    ((mip->flags & PI_DUPSORT_SET) ? BTM_DUPSORT : 0));
	sflags = flags | SUBTREE_TOP;
	switch (rip->type) {
	case P_IBTREE:
	case P_LBTREE:
		if (mip->flags & PI_DUPS_SEEN)
			sflags |= SUBTREE_DUPS_OK;
		if (mip->flags & PI_DUPSORT_SET)
			sflags |= SUBTREE_DUPS_SORTED;
		if (mip->flags & PI_RECNUM_SET)
			sflags |= SUBTREE_COUNT_RECORDS;
		vdp->path.clear();
		vdp->depth = 0;
		return (__bam_vrfy_subtree(dbp, vdp, mip->root, NULL, NULL,
		    sflags, &level, &nrecs, &relen));
	case P_RECNO_INTERNAL:
	case P_RECNO_LEAF:
		sflags |= SUBTREE_COUNT_RECORDS | SUBTREE_RECNO;
		if (mip->re_len != 0)
			sflags |= SUBTREE_FIXED_LENGTH;
		vdp->path.clear();
		vdp->depth = 0;
		ret = __bam_vrfy_subtree(dbp, vdp, mip->root, NULL, NULL,
		    sflags, &level, &nrecs, &relen);
		if (ret != 0)
			return (ret);
		if (mip->re_len != 0 && relen != 0 && mip->re_len != relen) {
			EPRINT(flags, (env,
			    "Page %lu: recno database has bad re_len %lu",
			    (unsigned long)meta_pgno, (unsigned long)relen));
			return (DB_VERIFY_BAD);
		}
		return (0);
	case P_DUP_LEAF:
		EPRINT(flags, (env,
		    "Page %lu: duplicate tree referenced from metadata page",
		    (unsigned long)meta_pgno));
		return (DB_VERIFY_BAD);
	default:
		EPRINT(flags, (env,
		    "Page %lu: btree root of incorrect type %lu on metadata page",
		    (unsigned long)meta_pgno, (unsigned long)rip->type));
		return (DB_VERIFY_BAD);
	}
}

/*
 * __bam_vrfy_duptree --
 *	An off-page duplicate tree held by a page of another access method
 *	(a hash bucket page), checked as a tree of its own.
 */
int
__bam_vrfy_duptree(DB *dbp, VRFY_STATE *vdp, uint32_t root, uint32_t flags)
{
	uint32_t level, nrecs, relen, save_depth;
	int refs, ret;

	if (!IS_VALID_PGNO(vdp, root) || root == PGNO_BASE_MD)
		return (DB_VERIFY_BAD);
	DB_RET(__db_vrfy_pgset_count_main(vdp, root, &refs));
	if (refs != 0)
		return (__bam_vrfy_reached(dbp, vdp, root, flags));
	save_depth = vdp->depth;
	vdp->path.clear();
	vdp->depth = 0;
	ret = __bam_vrfy_subtree(dbp, vdp, root, NULL, NULL,
	    flags | SUBTREE_TOP | SUBTREE_IN_DUPSET,
	    &level, &nrecs, &relen);
	vdp->path.clear();
	vdp->depth = save_depth;
	return (ret);
}

/* -------------------------------------------------------------------------
 * Salvage of one leaf page.
 */

/*
 * __bam_salvage_runkey --
 *	The key a compressed run at entry i of a salvaged page decodes from:
 *	the caller's key on a duplicate page, the page's last key for a data
 *	item of a leaf; NULL when the tree is not compressed, the item is no
 *	run, or its key could not be read.  A duplicate page whose key is
 *	lost (an orphan's page type is its salvage mark) decodes from the
 *	placeholder key the caller writes: the runs of a duplicate tree
 *	hold pairs of its one key, each stored as data after the key it
 *	repeats, so their data decode without the key's bytes.
 */
static const DBT *
__bam_salvage_runkey(DB *dbp, uint32_t ptype, uint32_t i, int haslast,
    const DBT *key, const std::vector<uint8_t> &lastkey, DBT *lk)
{
	if (dbp->bt_internal == NULL ||
	    ((BTREE *)dbp->bt_internal)->bt_compress == NULL)
		return (NULL);
	if (ptype == P_DUP_LEAF || ptype == SALVAGE_MARK_DUP_LEAF)
		return (key);
	if (ptype != P_LBTREE || i % 2 == 0)
		return (NULL);
	if (!haslast)
		return (NULL);
	if (key != NULL)
		return (key);
	memset(lk, 0, sizeof(*lk));
	lk->data = (void *)lastkey.data();
	lk->size = (uint32_t)lastkey.size();
	return (lk);
}

/*
 * __bam_salvage_data --
 *	A data item of a salvaged page: the pairs of a compressed run when
 *	runkey is given, else the bytes as they are.  DB_VERIFY_STOP_PAGE:
 *	the run cannot be decoded.
 */
static int
__bam_salvage_data(DB *dbp, VRFY_STATE *vdp, const DBT *runkey,
    const void *data, uint32_t size)
{
	DBT run;

	if (runkey == NULL)
		return (__db_salvage_print_item(vdp, data, size));
	memset(&run, 0, sizeof(run));
	run.data = (void *)data;
	run.size = size;
	return (__bam_compressed_salvage(dbp, vdp, runkey, &run));
}

/*
 * __bam_salvage --
 *	The readable items of a B-tree leaf, recno leaf or duplicate leaf
 *	page, keys and data kept paired by placeholders where an item cannot
 *	be read; on an internal page only its overflow keys are consumed.
 *	With key, every data item is written after it.  The page is marked
 *	written at the end whatever happened.
 */
int
__bam_salvage(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, uint32_t ptype,
    const PAGE *h, const DBT *key, uint32_t flags)
{
	static const char unkkey[] = "UNKNOWN_KEY";
	static const char unkdata[] = "UNKNOWN_DATA";
	std::vector<uint8_t> ovfl, ovflkey, lastkey;
	BOVFLREF ref;
	DBT lk, rk;
	const DBT *runkey;
	const uint8_t *pg;
	uint32_t himark, i, last, limit, offset, prev_off;
	uint16_t len;
	uint8_t raw, type;
	int haslast, ovfl_ok, ovflkey_ok, ret, run_partial, t_ret;

	pg = (const uint8_t *)h;
	ret = 0;
	ovflkey_ok = 0;
	last = 65535;
	prev_off = 0;
	haslast = key != NULL && !(flags & SALVAGE_KEY_UNKNOWN);
	/*
	 * Under a lost key a run decodes while its pairs repeat the key; a
	 * pair of a later key, whose bytes are stored after the lost key's,
	 * ends that run only.
	 */
	run_partial = key != NULL && !haslast;
	flags &= ~SALVAGE_KEY_UNKNOWN;
	himark = vdp->pgsize;
	limit = NUM_ENT(h);
#define	KEEP(r) do {							\
	if ((r) != 0 && ret == 0)					\
		ret = (r);						\
} while (0)
#define	WRITE(d, n) do {						\
	if ((t_ret = __db_salvage_print_item(vdp, (d), (n))) != 0) {	\
		KEEP(t_ret);						\
		goto done;						\
	}								\
} while (0)
	/*
	 * The result of writing a data item: a run that cannot be decoded
	 * makes the page bad and ends it unless the salvage is deep or the
	 * key is lost; a write error is kept, and ends the page when stop
	 * is set.
	 */
#define	DATA_DONE(r, stop) do {						\
	if ((r) == DB_VERIFY_STOP_PAGE) {				\
		KEEP(DB_VERIFY_BAD);					\
		if (!(flags & DB_SALVAGE_DEEP) && !run_partial)		\
			goto done;					\
	} else if ((r) != 0) {						\
		KEEP(r);						\
		if (stop)						\
			goto done;					\
	}								\
} while (0)
	for (i = 0; (flags & DB_SALVAGE_DEEP) && ptype != P_IBTREE ?
	    1 : i < limit; ++i) {
		t_ret = __db_vrfy_item_offset(dbp, h, pgno, i, 1, flags,
		    &himark, &offset);
		if (t_ret != 0) {
			if (ptype == P_LBTREE && i % 2 == 1 && last == i - 1)
				WRITE(unkdata, sizeof(unkdata) - 1);
			if (t_ret == DB_VERIFY_STOP_PAGE) {
				if (i < limit)
					KEEP(DB_VERIFY_BAD);
				break;
			}
			continue;
		}
		raw = pg[offset + 2];
		type = B_TYPE(raw);
		if ((raw & B_DELETED) && !(flags & DB_SALVAGE_DEEP))
			continue;
		if (ptype == P_LBTREE && i % 2 == 1 && last != i - 1) {
			WRITE(unkkey, sizeof(unkkey) - 1);
			haslast = 0;
		}
		last = i;
		if (key != NULL && (i != 0 || !(flags & SALVAGE_SKIP_FIRST_KEY)))
			WRITE(key->data, key->size);
		memcpy(&len, pg + offset, sizeof(len));
		switch (type) {
		case B_DUPREF:
			if (ptype != P_LBTREE)
				break;
			memcpy(&ref, pg + offset, sizeof(ref));
			if (IS_VALID_PGNO(vdp, ref.pgno) && i % 2 == 1) {
				/* A lost key: the placeholder written for it. */
				memset(&lk, 0, sizeof(lk));
				lk.data = haslast ?
				    (void *)lastkey.data() : (void *)unkkey;
				lk.size = haslast ? (uint32_t)lastkey.size() :
				    (uint32_t)sizeof(unkkey) - 1;
				KEEP(__db_salvage_offpage_dups(dbp, vdp,
				    ref.pgno, &lk, flags |
				    SALVAGE_SKIP_FIRST_KEY |
				    (haslast ? 0 : SALVAGE_KEY_UNKNOWN)));
			} else if (i % 2 == 0) {
				WRITE(unkkey, sizeof(unkkey) - 1);
				if (key == NULL)
					haslast = 0;
			} else
				WRITE(unkdata, sizeof(unkdata) - 1);
			break;
		case B_ONPAGE:
			if (ptype == P_IBTREE)
				break;
			/* The offset check counts the length, not the head. */
			if (len > vdp->pgsize - offset - BLEAF_HSIZE)
				len = (uint16_t)(vdp->pgsize - offset -
				    BLEAF_HSIZE);
			if (i % 2 == 0 && key == NULL) {
				lastkey.assign(pg + offset + BLEAF_HSIZE,
				    pg + offset + BLEAF_HSIZE + len);
				haslast = 1;
			}
			runkey = __bam_salvage_runkey(dbp, ptype, i, haslast,
			    key, lastkey, &rk);
			t_ret = __bam_salvage_data(dbp, vdp, runkey,
			    pg + offset + BLEAF_HSIZE, len);
			DATA_DONE(t_ret, 1);
			break;
		case B_OVFLREF:
			if (ptype == P_IBTREE) {
				if (offset + BINTERNAL_HSIZE + BOVFLREF_SIZE >
				    vdp->pgsize)
					break;
				memcpy(&ref, pg + offset + BINTERNAL_HSIZE,
				    sizeof(ref));
				if ((t_ret = __db_salvage_already_written(vdp,
				    ref.pgno)) == 0)
					KEEP(__db_salvage_overflow_get(dbp,
					    vdp, ref.pgno, ovfl, flags));
				else if (t_ret != DB_KEYEXIST)
					KEEP(t_ret);
				break;
			}
			memcpy(&ref, pg + offset, sizeof(ref));
			if (i % 2 == 0 && i >= 2 && offset == prev_off) {
				ovfl = ovflkey;
				ovfl_ok = ovflkey_ok;
			} else {
				t_ret = __db_salvage_overflow_get(dbp, vdp,
				    ref.pgno, ovfl, flags);
				KEEP(t_ret);
				if ((ovfl_ok = t_ret == 0) == 0)
					ovfl.assign(unkkey,
					    unkkey + sizeof(unkkey) - 1);
				if (i % 2 == 0) {
					ovflkey = ovfl;
					ovflkey_ok = ovfl_ok;
				}
			}
			if (i % 2 == 0 && key == NULL) {
				lastkey = ovfl;
				haslast = ovfl_ok;
			}
			/* Only a chain read whole is decoded as a run. */
			runkey = ovfl_ok ? __bam_salvage_runkey(dbp, ptype, i,
			    haslast, key, lastkey, &rk) : NULL;
			t_ret = __bam_salvage_data(dbp, vdp, runkey,
			    ovfl.data(), (uint32_t)ovfl.size());
			DATA_DONE(t_ret, 0);
			break;
		default:
			break;
		}
		if (i % 2 == 0)
			prev_off = offset;
	}
done:	t_ret = __db_salvage_mark_written(vdp, pgno);
	KEEP(t_ret);
#undef KEEP
#undef WRITE
#undef DATA_DONE
	return (ret);
}
