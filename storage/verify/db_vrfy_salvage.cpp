/*
 * verify/db_vrfy_salvage.cpp --
 *	DB->verify with DB_SALVAGE: every key/data pair that can still be
 *	read from a B-tree file, written in the dump text format.  The meta
 *	page and the tree's leaves reached from it come first, then every
 *	page not yet written in page-number order, then the orphans: pages
 *	that could only be written through a parent that was never found,
 *	under the key "UNKNOWN".  Salvage marks keep every page to one write,
 *	which is also what ends a chain or tree that loops.
 */
#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "db/cursor/db_cursor.h"
#include "verify/db_vrfy.h"

#include <string>

/* -------------------------------------------------------------------------
 * Output.
 */
static int
__db_salvage_gather(void *handle, const void *text)
{
	((std::string *)handle)->append((const char *)text);
	return (0);
}

static int
__db_salvage_print(VRFY_STATE *vdp, const void *data, uint32_t size,
    int is_recno)
{
	DBT dbt;

	if (vdp->flags & VS_OTHER_HEADER_DUE) {
		vdp->flags &= ~VS_OTHER_HEADER_DUE;
		vdp->flags |= VS_OTHER_FOOTER_DUE;
		(void)vdp->callback(vdp->handle, "VERSION=3\n");
		(void)vdp->callback(vdp->handle, (vdp->flags & VS_PRINT_TEXT) ?
		    "format=print\n" : "format=bytevalue\n");
		(void)vdp->callback(vdp->handle,
		    "database=__OTHER__\ntype=btree\nHEADER=END\n");
	}
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = (void *)data;
	dbt.size = size;
	/* The item printer writes piecemeal: gather its line, write it once. */
	std::string line;
	(void)__db_dbt_print(&dbt, (vdp->flags & VS_PRINT_TEXT) ? 1 : 0,
	    " ", &line, __db_salvage_gather, is_recno);
	return (vdp->callback(vdp->handle, line.c_str()));
}

int
__db_salvage_print_item(VRFY_STATE *vdp, const void *data, uint32_t size)
{
	return (__db_salvage_print(vdp, data, size, 0));
}

/* A record number key (a queue's), written as its decimal digits. */
int
__db_salvage_print_recno(VRFY_STATE *vdp, uint32_t recno)
{
	return (__db_salvage_print(vdp, &recno, sizeof(recno), 1));
}

/* The header of the database whose meta page is pgno, from its page info. */
static int
__db_salvage_prheader(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    const char *subname)
{
	DBT dbt;
	VRFY_PIREF pip;
	char buf[64];
	int (*cb)(void *, const void *);
	void *h;
	int ret;

	DB_RET(pip.get(vdp, pgno));
	cb = vdp->callback;
	h = vdp->handle;
#define	PR(s) do {							\
	if ((ret = cb(h, s)) != 0)					\
		return (ret);						\
} while (0)
	PR("VERSION=3\n");
	PR((vdp->flags & VS_PRINT_TEXT) ? "format=print\n" :
	    "format=bytevalue\n");
	if (subname != NULL) {
		PR("database=");
		memset(&dbt, 0, sizeof(dbt));
		dbt.data = (void *)subname;
		dbt.size = (uint32_t)strlen(subname);
		if ((ret = __db_dbt_print(&dbt, 1, NULL, h, cb, 0)) != 0)
			return (ret);
	}
	if (pip->type == P_HASH_META) {
		PR("type=hash\n");
		if (pip->h_ffactor != 0) {
			(void)snprintf(buf, sizeof(buf), "h_ffactor=%lu\n",
			    (unsigned long)pip->h_ffactor);
			PR(buf);
		}
		if (pip->h_nelem > 1) {
			(void)snprintf(buf, sizeof(buf), "h_nelem=%lu\n",
			    (unsigned long)pip->h_nelem);
			PR(buf);
		}
	} else if (pip->type == P_QUEUE_META) {
		PR("type=queue\n");
		(void)snprintf(buf, sizeof(buf), "re_len=%lu\n",
		    (unsigned long)pip->re_len);
		PR(buf);
		if (pip->re_pad != 0 && pip->re_pad != ' ') {
			(void)snprintf(buf, sizeof(buf), "re_pad=%#x\n",
			    (unsigned)pip->re_pad);
			PR(buf);
		}
		if (vdp->q_page_ext != 0) {
			(void)snprintf(buf, sizeof(buf), "extentsize=%lu\n",
			    (unsigned long)vdp->q_page_ext);
			PR(buf);
		}
	} else if (pip->flags & PI_RECNO_TREE) {
		PR("type=recno\n");
		if (pip->flags & PI_RENUMBER_SET)
			PR("renumber=1\n");
		if (pip->flags & PI_FIXED_LENGTH) {
			(void)snprintf(buf, sizeof(buf), "re_len=%lu\n",
			    (unsigned long)pip->re_len);
			PR(buf);
			if (pip->re_pad != 0 && pip->re_pad != ' ') {
				(void)snprintf(buf, sizeof(buf), "re_pad=%#x\n",
				    (unsigned)pip->re_pad);
				PR(buf);
			}
		}
	} else {
		PR("type=btree\n");
		if (pip->flags & PI_RECNUM_SET)
			PR("recnum=1\n");
		if (pip->bt_minkey != 0 && pip->bt_minkey != 2) {
			(void)snprintf(buf, sizeof(buf), "bt_minkey=%lu\n",
			    (unsigned long)pip->bt_minkey);
			PR(buf);
		}
	}
	if (pip->flags & PI_CHECKSUMMED)
		PR("chksum=1\n");
	if (pip->flags & PI_DUPS_SEEN)
		PR("duplicates=1\n");
	if (pip->flags & PI_DUPSORT_SET)
		PR("dupsort=1\n");
	if (pip->flags & PI_COMPRESSED)
		PR("compressed=1\n");
	if (pip->type == P_QUEUE_META)
		PR("keys=1\n");
	PR("HEADER=END\n");
#undef PR
	(void)dbp;
	return (0);
}

/* -------------------------------------------------------------------------
 * Overflow chains.
 */

/*
 * __db_salvage_overflow_get --
 *	An overflow item read from any page of its chain: back to the first
 *	page along prev_pgno (at most last_pgno steps: a loop of back links
 *	makes the page where the bound is reached the first), then forward,
 *	each page marked written, so a chain that loops ends at the page met
 *	again.
 */
int
__db_salvage_overflow_get(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    std::vector<uint8_t> &out, uint32_t flags)
{
	std::vector<uint8_t> buf;
	const PAGE *h;
	uint32_t avail, len, n, over;
	int ret;

	out.clear();
	over = P_OVERHEAD(dbp);
	if (vdp->pgsize <= over)
		return (DB_VERIFY_BAD);
	avail = vdp->pgsize - over;
	for (n = 0; n < vdp->last_pgno; ++n) {
		if ((ret = __db_vrfy_read_page(dbp, vdp, pgno, buf)) != 0)
			return (ret);
		h = (const PAGE *)buf.data();
		if (PREV_PGNO(h) == PGNO_INVALID ||
		    !IS_VALID_PGNO(vdp, PREV_PGNO(h)))
			break;
		pgno = PREV_PGNO(h);
	}
	ret = 0;
	while (pgno != PGNO_INVALID && IS_VALID_PGNO(vdp, pgno)) {
		if ((ret = __db_salvage_mark_written(vdp, pgno)) != 0)
			break;
		if ((ret = __db_vrfy_read_page(dbp, vdp, pgno, buf)) != 0)
			break;
		h = (const PAGE *)buf.data();
		if (!(flags & DB_SALVAGE_DEEP) && TYPE(h) != P_OVERFLOW) {
			ret = DB_VERIFY_BAD;
			break;
		}
		len = OV_LEN(h) > avail ? avail : OV_LEN(h);
		out.insert(out.end(), buf.data() + over, buf.data() + over + len);
		pgno = NEXT_PGNO(h);
	}
	if (ret != 0 && !(flags & DB_SALVAGE_DEEP))
		out.clear();
	return (ret);
}

/* -------------------------------------------------------------------------
 * Pages.
 */

/*
 * __db_salvage_collect_leaves --
 *	The leaves of the tree under meta page meta, leftmost first: down
 *	the first children, then along next_pgno, each page once.
 */
static int
__db_salvage_walk_leaves(DB *dbp, VRFY_STATE *vdp, uint32_t meta,
    DB *descent, DB *chain, std::vector<uint32_t> &leaves)
{
	std::vector<uint8_t> buf;
	const PAGE *h;
	uint32_t off, pgno;
	uint16_t off16;
	VRFY_PAGEINFO mi;
	int first, ret;

	if ((ret = __db_vrfy_pageinfo_copy(vdp, meta, &mi)) != 0)
		return (ret);
	pgno = mi.root;
	for (;;) {
		if (pgno == meta || pgno == PGNO_INVALID ||
		    !IS_VALID_PGNO(vdp, pgno))
			return (DB_VERIFY_BAD);
		DB_RET(__db_vrfy_pgset_visit(descent, vdp->thread_info, pgno,
		    &first));
		if (!first)
			return (DB_VERIFY_BAD);
		if ((ret = __db_vrfy_read_page(dbp, vdp, pgno, buf)) != 0)
			return (ret);
		h = (const PAGE *)buf.data();
		if (TYPE(h) == P_LBTREE || TYPE(h) == P_RECNO_LEAF)
			break;
		if ((TYPE(h) != P_IBTREE && TYPE(h) != P_RECNO_INTERNAL) ||
		    NUM_ENT(h) == 0 ||
		    P_OVERHEAD(dbp) + 2 > vdp->pgsize)
			return (DB_VERIFY_BAD);
		memcpy(&off16, buf.data() + P_OVERHEAD(dbp), 2);
		off = off16;
		if (TYPE(h) == P_IBTREE) {
			if (off + BINTERNAL_HSIZE > vdp->pgsize)
				return (DB_VERIFY_BAD);
			memcpy(&pgno, buf.data() + off + 4, 4);
		} else {
			if (off + RINTERNAL_SIZE > vdp->pgsize)
				return (DB_VERIFY_BAD);
			memcpy(&pgno, buf.data() + off, 4);
		}
	}
	for (;;) {
		if (pgno == PGNO_INVALID || !IS_VALID_PGNO(vdp, pgno))
			break;
		DB_RET(__db_vrfy_pgset_visit(chain, vdp->thread_info, pgno,
		    &first));
		if (!first)
			break;
		leaves.push_back(pgno);
		if (__db_vrfy_read_page(dbp, vdp, pgno, buf) != 0)
			break;
		pgno = NEXT_PGNO((const PAGE *)buf.data());
	}
	return (0);
}

int
__db_salvage_collect_leaves(DB *dbp, VRFY_STATE *vdp, uint32_t meta,
    std::vector<uint32_t> &leaves)
{
	DB *chain, *descent;
	uint32_t psize;
	int ret;

	/*
	 * Each page once on each walk: page sets in the cache, of the
	 * file's page size when that is one a B-tree can have.
	 */
	chain = descent = NULL;
	psize = vdp->pgsize >= 512 && vdp->pgsize <= 65536 &&
	    (vdp->pgsize & (vdp->pgsize - 1)) == 0 ? vdp->pgsize : 1024;
	if ((ret = __db_vrfy_pgset_create(dbp->env, vdp->thread_info,
	    psize, &descent)) == 0 &&
	    (ret = __db_vrfy_pgset_create(dbp->env, vdp->thread_info,
	    psize, &chain)) == 0)
		ret = __db_salvage_walk_leaves(dbp, vdp, meta, descent, chain,
		    leaves);
	DB_TRET(__db_vrfy_pgset_close(dbp->env, descent));
	DB_TRET(__db_vrfy_pgset_close(dbp->env, chain));
	return (ret);
}

/*
 * __db_salvage_meta --
 *	A meta page checked by its access method (silently: DB_SALVAGE is
 *	set), which records the settings its header shows, and marked
 *	written.
 */
static int
__db_salvage_meta(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, const PAGE *h,
    uint32_t flags)
{
	int ret;

	switch (TYPE(h)) {
	case P_BTREE_META:
		ret = __bam_vrfy_metapage(dbp, vdp, h, pgno, flags);
		(void)__db_salvage_mark_written(vdp, pgno);
		return (ret);
	case P_HASH_META:
		/* Its duplicate trees hold plain items. */
		__bam_vrfy_settings(dbp, vdp, 0);
		vdp->flags |= VS_SEEN_PLAIN;
		return (__ham_vrfy_metapage(dbp, vdp, h, pgno, flags));
	case P_QUEUE_META:
		return (__qam_vrfy_metapage(dbp, vdp, h, pgno, flags));
	default:
		return (DB_VERIFY_BAD);
	}
}

static int __db_salvage_one_page(DB *, VRFY_STATE *, uint32_t,
    const PAGE *, uint32_t);

/*
 * __db_salvage_data_page --
 *	Write the items of a data page not yet written, through its access
 *	method's salvager, which marks it written; other pages are left.
 */
static int
__db_salvage_data_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    const PAGE *h, uint32_t flags)
{
	switch (TYPE(h)) {
	case P_LBTREE:
	case P_RECNO_LEAF:
		return (__bam_salvage(dbp, vdp, pgno, TYPE(h), h, NULL,
		    flags));
	case P_HASH_UNSORTED:
	case P_HASH:
		return (__ham_salvage_page(dbp, vdp, pgno, h, flags));
	case P_QAMDATA:
		return (__qam_salvage_page(dbp, vdp, pgno, h, flags));
	default:
		return (0);
	}
}

/* One page by its type: written now, or marked to be written later. */
static int
__db_salvage_one_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    const PAGE *h, uint32_t flags)
{
	VRFY_PAGEINFO mi;
	int ret;

	if ((ret = __db_salvage_already_written(vdp, pgno)) != 0)
		return (ret == DB_KEYEXIST ? 0 : ret);
	switch (TYPE(h)) {
	case P_LBTREE:
	case P_HASH_UNSORTED:
	case P_HASH:
	case P_QAMDATA:
		return (__db_salvage_data_page(dbp, vdp, pgno, h, flags));
	case P_IBTREE:
		return (__db_salvage_mark_pending(vdp, pgno,
		    SALVAGE_MARK_BTREE_INTERNAL));
	case P_RECNO_LEAF:
		if (!(flags & DB_SALVAGE_DEEP) &&
		    !(vdp->flags & VS_HAS_SUBDBS) && dbp->type == DB_RECNO)
			return (__db_salvage_data_page(dbp, vdp, pgno, h,
			    flags));
		return (__db_salvage_mark_pending(vdp, pgno,
		    SALVAGE_MARK_RECNO_LEAF));
	case P_OVERFLOW:
		return (__db_salvage_mark_pending(vdp, pgno,
		    SALVAGE_MARK_OVERFLOW));
	case P_DUP_LEAF:
		return (__db_salvage_mark_pending(vdp, pgno,
		    SALVAGE_MARK_DUP_LEAF));
	case P_BTREE_META:
	case P_HASH_META:
	case P_QUEUE_META:
		if ((ret = __db_salvage_meta(dbp, vdp, pgno, h, flags)) != 0)
			return (ret);
		if ((ret = __db_vrfy_pageinfo_copy(vdp, pgno, &mi)) != 0)
			return (ret);
		if ((mi.flags & PI_SUBDB_SET) ||
		    (flags & DB_VERIFY_PARTITION_MEMBER))
			return (0);
		return (__db_salvage_prheader(dbp, vdp, pgno, NULL));
	default:
		return (0);
	}
}

/*
 * __db_salvage_tree_pages --
 *	Every page of the database whose meta page is meta, as the access
 *	method collects them: a B-tree's leaves in chain order, a hash
 *	table's bucket pages, a queue's record pages.
 */
static int
__db_salvage_tree_pages(DB *dbp, VRFY_STATE *vdp, uint32_t meta,
    uint32_t flags)
{
	std::vector<uint8_t> buf;
	std::vector<uint32_t> pages;
	VRFY_PAGEINFO mi;
	int ret, t_ret;

	if ((ret = __db_vrfy_pageinfo_copy(vdp, meta, &mi)) != 0)
		return (ret);
	switch (mi.type) {
	case P_BTREE_META:
		ret = __db_salvage_collect_leaves(dbp, vdp, meta, pages);
		break;
	case P_HASH_META:
		ret = __ham_collect_bucket_pages(dbp, vdp, meta, pages);
		break;
	case P_QUEUE_META:
		ret = __qam_collect_record_pages(dbp, vdp, pages);
		break;
	default:
		return (DB_VERIFY_BAD);
	}
	for (uint32_t pgno : pages) {
		if ((t_ret = __db_vrfy_read_page(dbp, vdp, pgno, buf)) != 0 ||
		    (t_ret = __db_salvage_one_page(dbp, vdp, pgno,
		    (const PAGE *)buf.data(), flags)) != 0)
			ret = t_ret;
	}
	return (ret);
}

/*
 * __db_salvage_master_leaf --
 *	Every sub-database a leaf of the master database lists, each in a
 *	section of its own headed by its name.
 */
static int
__db_salvage_master_leaf(DB *dbp, VRFY_STATE *vdp, uint32_t leaf,
    const PAGE *h, uint32_t flags)
{
	std::vector<uint8_t> buf, nbuf;
	std::string name;
	BOVFLREF ref;
	const uint8_t *pg;
	uint32_t i, koff, doff, meta, over;
	uint16_t klen, dlen, off16;
	int ret, t_ret;

	pg = (const uint8_t *)h;
	over = P_OVERHEAD(dbp);
	ret = 0;
	for (i = 0; i + 1 < NUM_ENT(h) && over + 2 * i + 4 <= vdp->pgsize;
	    i += 2) {
		memcpy(&off16, pg + over + 2 * i, 2);
		koff = off16;
		memcpy(&off16, pg + over + 2 * i + 2, 2);
		doff = off16;
		if (koff + BLEAF_HSIZE > vdp->pgsize ||
		    doff + BLEAF_HSIZE > vdp->pgsize) {
			ret = DB_VERIFY_BAD;
			continue;
		}
		memcpy(&klen, pg + koff, 2);
		if (B_TYPE(pg[koff + 2]) == B_OVFLREF) {
			if (koff + BOVFLREF_SIZE > vdp->pgsize) {
				ret = DB_VERIFY_BAD;
				continue;
			}
			memcpy(&ref, pg + koff, sizeof(ref));
			if (__db_salvage_overflow_get(dbp, vdp, ref.pgno, nbuf,
			    flags) != 0) {
				ret = DB_VERIFY_BAD;
				continue;
			}
			name.assign((const char *)nbuf.data(), nbuf.size());
		} else if (B_TYPE(pg[koff + 2]) == B_ONPAGE &&
		    koff + BLEAF_HSIZE + klen <= vdp->pgsize)
			name.assign((const char *)pg + koff + BLEAF_HSIZE, klen);
		/* A name with a zero byte in it ends there. */
		name = name.c_str();
		memcpy(&dlen, pg + doff, 2);
		if (B_TYPE(pg[doff + 2]) != B_ONPAGE || dlen != 4 ||
		    doff + BLEAF_HSIZE + 4 > vdp->pgsize) {
			ret = DB_VERIFY_BAD;
			continue;
		}
		meta = (uint32_t)pg[doff + 3] << 24 |
		    (uint32_t)pg[doff + 4] << 16 |
		    (uint32_t)pg[doff + 5] << 8 | pg[doff + 6];
		if (meta == PGNO_BASE_MD || !IS_VALID_PGNO(vdp, meta) ||
		    (t_ret = __db_salvage_already_written(vdp, meta)) != 0) {
			if (!IS_VALID_PGNO(vdp, meta) || meta == PGNO_BASE_MD ||
			    t_ret == DB_KEYEXIST)
				ret = DB_VERIFY_BAD;
			else
				return (t_ret);
			continue;
		}
		if ((t_ret = __db_vrfy_read_page(dbp, vdp, meta, buf)) != 0) {
			ret = t_ret;
			continue;
		}
		if (__db_vrfy_bad_page(dbp, vdp, (const PAGE *)buf.data(),
		    meta, flags) != 0 ||
		    (TYPE((const PAGE *)buf.data()) != P_BTREE_META &&
		    TYPE((const PAGE *)buf.data()) != P_HASH_META)) {
			ret = DB_VERIFY_BAD;
			continue;
		}
		if ((t_ret = __db_salvage_meta(dbp, vdp, meta,
		    (const PAGE *)buf.data(), flags)) != 0) {
			ret = t_ret;
			continue;
		}
		if ((t_ret = __db_salvage_prheader(dbp, vdp, meta,
		    name.c_str())) != 0)
			return (t_ret);
		if ((t_ret = __db_salvage_tree_pages(dbp, vdp, meta,
		    flags)) != 0)
			ret = t_ret;
		if ((t_ret = vdp->callback(vdp->handle, "DATA=END\n")) != 0)
			return (t_ret);
	}
	if ((t_ret = __db_salvage_mark_written(vdp, leaf)) != 0)
		return (t_ret);
	return (ret);
}

/*
 * __db_salvage_master --
 *	Page 0, then either the main database's pages or every
 *	sub-database the master database lists.
 */
static int
__db_salvage_master(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	std::vector<uint8_t> buf;
	std::vector<uint32_t> leaves;
	VRFY_PAGEINFO mi;
	int ret, t_ret;

	if ((ret = __db_vrfy_read_page(dbp, vdp, PGNO_BASE_MD, buf)) != 0)
		return (ret);
	ret = __db_salvage_one_page(dbp, vdp, PGNO_BASE_MD,
	    (const PAGE *)buf.data(), flags);
	if ((t_ret = __db_vrfy_pageinfo_copy(vdp, PGNO_BASE_MD, &mi)) != 0)
		return (t_ret);
	if (!(mi.flags & PI_SUBDB_SET)) {
		if (mi.type == P_INVALID)
			return (ret);
		DB_TRET(__db_salvage_tree_pages(dbp, vdp, PGNO_BASE_MD, flags));
		return (ret);
	}
	vdp->flags |= VS_HAS_SUBDBS;
	DB_TRET(__db_salvage_collect_leaves(dbp, vdp, PGNO_BASE_MD, leaves));
	for (uint32_t leaf : leaves) {
		if ((t_ret = __db_vrfy_read_page(dbp, vdp, leaf, buf)) != 0) {
			ret = t_ret;
			continue;
		}
		if (TYPE((const PAGE *)buf.data()) != P_LBTREE) {
			ret = DB_VERIFY_BAD;
			continue;
		}
		if ((t_ret = __db_salvage_already_written(vdp, leaf)) != 0) {
			if (t_ret != DB_KEYEXIST)
				return (t_ret);
			ret = DB_VERIFY_BAD;
			continue;
		}
		if ((t_ret = __db_salvage_master_leaf(dbp, vdp, leaf,
		    (const PAGE *)buf.data(), flags)) != 0)
			ret = t_ret;
	}
	/*
	 * What is written from here on belongs to no sub-database: read as
	 * plain when the file holds compressed and plain ones alike, as
	 * the database a left-over page belonged to is not known.
	 */
	vdp->flags |= VS_OTHER_HEADER_DUE;
	if ((vdp->flags & VS_SEEN_COMPRESSED) && (vdp->flags & VS_SEEN_PLAIN))
		__bam_vrfy_settings(dbp, vdp, 0);
	return (ret);
}

/*
 * __db_salvage_offpage_dups --
 *	A whole off-page duplicate tree under key.  Each page is marked
 *	written as it is reached, so a tree that loops ends at the page met
 *	again; the depth is bounded as in the structure walk.
 */
int
__db_salvage_offpage_dups(DB *dbp, VRFY_STATE *vdp, uint32_t root,
    const DBT *key, uint32_t flags)
{
	std::vector<uint8_t> buf;
	std::vector<uint32_t> kids;
	const PAGE *h;
	uint32_t i, off, child;
	uint16_t off16;
	int ret, t_ret;

	if (root == PGNO_INVALID || !IS_VALID_PGNO(vdp, root) ||
	    vdp->depth >= VRFY_MAX_DEPTH)
		return (DB_VERIFY_BAD);
	if ((ret = __db_vrfy_read_page(dbp, vdp, root, buf)) != 0)
		return (ret);
	h = (const PAGE *)buf.data();
	switch (TYPE(h)) {
	case P_IBTREE:
	case P_RECNO_INTERNAL:
		if ((ret = __db_salvage_mark_written(vdp, root)) != 0)
			return (ret);
		for (i = 0; i < NUM_ENT(h) &&
		    P_OVERHEAD(dbp) + 2 * i + 2 <= vdp->pgsize; ++i) {
			memcpy(&off16, buf.data() + P_OVERHEAD(dbp) + 2 * i, 2);
			off = off16;
			if (off + RINTERNAL_SIZE + 4 > vdp->pgsize)
				continue;
			memcpy(&child, buf.data() + off +
			    (TYPE(h) == P_IBTREE ? 4 : 0), 4);
			kids.push_back(child);
		}
		ret = 0;
		++vdp->depth;
		for (i = 0; i < kids.size(); ++i) {
			if ((t_ret = __db_salvage_offpage_dups(dbp, vdp,
			    kids[i], key, flags)) != 0)
				ret = t_ret;
			flags &= ~SALVAGE_SKIP_FIRST_KEY;
		}
		--vdp->depth;
		return (ret);
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
		return (__bam_salvage(dbp, vdp, root, TYPE(h), h, key, flags));
	default:
		return (DB_VERIFY_BAD);
	}
}

static int
__db_salvage_orphans(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	std::vector<uint8_t> buf, item;
	DBC *dbc;
	DBT key;
	uint32_t mark, pgno;
	int ret, t_ret;

	ret = 0;
	dbc = NULL;
	memset(&key, 0, sizeof(key));
	key.data = (void *)"UNKNOWN";
	key.size = 7;
	while ((t_ret = __db_salvage_next_pending(vdp, &dbc, &pgno, &mark,
	    1)) == 0) {
		if ((t_ret = __db_vrfy_read_page(dbp, vdp, pgno, buf)) != 0) {
			DB_TRET(t_ret);
			continue;
		}
		DB_TRET(__bam_salvage(dbp, vdp, pgno, mark,
		    (const PAGE *)buf.data(),
		    mark == SALVAGE_MARK_BTREE_INTERNAL ? NULL : &key,
		    mark == SALVAGE_MARK_BTREE_INTERNAL ?
		    flags : flags | SALVAGE_KEY_UNKNOWN));
	}
	if (t_ret != DB_NOTFOUND && ret == 0)
		ret = t_ret;
	/* The overflow pages no tree claimed, in a second walk. */
	if (dbc != NULL)
		DB_TRET(__dbc_release(dbc));
	dbc = NULL;
	while ((t_ret = __db_salvage_next_pending(vdp, &dbc, &pgno, &mark,
	    0)) == 0) {
		t_ret = __db_salvage_overflow_get(dbp, vdp, pgno, item, flags);
		if (t_ret == 0 || (flags & DB_SALVAGE_DEEP))
			DB_TRET(__db_salvage_print_item(vdp, item.data(), (uint32_t)item.size()));
		DB_TRET(t_ret);
	}
	if (t_ret != DB_NOTFOUND && ret == 0)
		ret = t_ret;
	if (dbc != NULL)
		DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __db_salvage_header --
 *	The dump header of the database whose meta page pgno was verified:
 *	the one header of a partitioned database, whose partition files are
 *	salvaged without headers of their own.
 */
int
__db_salvage_header(DB *dbp, VRFY_STATE *vdp, uint32_t pgno)
{
	return (__db_salvage_prheader(dbp, vdp, pgno, NULL));
}

/*
 * __db_salvage_run --
 *	The salvage passes of one file whose page 0 was checked.
 */
int
__db_salvage_run(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	std::vector<uint8_t> buf;
	std::vector<uint32_t> leaves;
	uint32_t i;
	int isbad, ret;

	isbad = 0;
	/* Page 0, then the pages of its database or of each sub-database. */
	if (!(flags & DB_SALVAGE_DEEP)) {
		if ((ret = __db_salvage_master(dbp, vdp, flags)) != 0) {
			if (ret != DB_VERIFY_BAD && ret != DB_VERIFY_STOP_PAGE &&
			    ret != DB_PAGE_NOTFOUND)
				return (ret);
			isbad = 1;
		}
	}
	/* Every page not written yet, in page-number order. */
	for (i = 0; i <= vdp->last_pgno; ++i) {
		if ((ret = __db_salvage_already_written(vdp, i)) == DB_KEYEXIST)
			continue;
		if (ret != 0)
			return (ret);
		if ((ret = __db_vrfy_read_page(dbp, vdp, i, buf)) != 0) {
			if (ret == DB_PAGE_NOTFOUND)
				break;
			isbad = 1;
			continue;
		}
		if (__db_vrfy_bad_page(dbp, vdp, (const PAGE *)buf.data(), i,
		    flags) != 0)
			isbad = 1;
		if (__db_salvage_one_page(dbp, vdp, i,
		    (const PAGE *)buf.data(), flags) != 0)
			isbad = 1;
		/* Page by page, orphans of a master file go to "__OTHER__". */
		if (i == PGNO_BASE_MD && !(vdp->flags & VS_HAS_SUBDBS)) {
			VRFY_PAGEINFO mi;

			if ((ret = __db_vrfy_pageinfo_copy(vdp, i, &mi)) != 0)
				return (ret);
			if (mi.flags & PI_SUBDB_SET)
				vdp->flags |= VS_OTHER_HEADER_DUE |
				    VS_HAS_SUBDBS;
		}
	}
	/* A queue's extent files hold its data pages beyond page 0. */
	if ((vdp->flags & VS_QUEUE_META_SEEN) &&
	    (ret = __qam_vrfy_walk(dbp, vdp, flags)) != 0) {
		if (ret != DB_VERIFY_BAD)
			return (ret);
		isbad = 1;
	}
	if (__db_salvage_orphans(dbp, vdp, flags) != 0)
		isbad = 1;
	if (!(flags & DB_VERIFY_PARTITION_MEMBER) &&
	    (!(vdp->flags & VS_HAS_SUBDBS) ||
	    (vdp->flags & VS_OTHER_FOOTER_DUE)))
		if ((ret = vdp->callback(vdp->handle, "DATA=END\n")) != 0)
			return (ret);
	return (isbad ? DB_VERIFY_BAD : 0);
}
