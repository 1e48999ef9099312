/*
 * verify/db_vrfy.cpp --
 *	DB->verify: the argument checks, the per-file driver (page 0 read
 *	straight from the file, the page-size guess, the page pass, the
 *	structure pass, the free list and the reference counts), feedback,
 *	and the verifier state's stores.
 *
 *	A file given to the verifier is expected to be damaged: every page is
 *	read into a private copy, every number on it is checked before it is
 *	used, and every walk is bounded by the file's page count, so a run
 *	ends with a report whatever the bytes are.
 */
#include "kdb_int.h"
#include "db/ops/partition.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "db/handle/db_handle.h"
#include "verify/db_vrfy.h"

#include <new>

int	__db_pr_callback(void *, const void *);	/* verify/db_dump.cpp */

/* Progress of the structure pass: 50 to 99. */
void
__db_vrfy_progress(DB *dbp, VRFY_STATE *vdp)
{
	uint32_t p;

	if (dbp->feedback == NULL)
		return;
	if (vdp->pages_left != 0)
		--vdp->pages_left;
	p = 100 - (uint32_t)(((uint64_t)vdp->pages_left * 50) /
	    ((uint64_t)vdp->last_pgno + 1));
	dbp->feedback(dbp, DB_FEEDBACK_VERIFY, p == 100 ? 99 : (int)p);
}

static void
__vrfy_sw16(uint8_t *p)
{
	uint8_t t;

	t = p[0]; p[0] = p[1]; p[1] = t;
}

/*
 * __db_vrfy_swap_hash_page --
 *	The index array of a bucket page, then in each item that lies on
 *	the page its page numbers and lengths: an item runs to the start of
 *	the item before it.
 */
static void
__db_vrfy_swap_hash_page(DB *dbp, uint8_t *pg, uint32_t pgsize)
{
	uint32_t end, i, n, o, off, over;
	uint16_t dlen, o16;

	over = P_OVERHEAD(dbp);
	n = NUM_ENT((PAGE *)pg);
	for (i = 0; i < n && over + 2 * i + 2 <= pgsize; ++i)
		__vrfy_sw16(pg + over + 2 * i);
	for (i = 0, end = pgsize; i < n && over + 2 * i + 2 <= pgsize;
	    ++i, end = off) {
		memcpy(&o16, pg + over + 2 * i, 2);
		off = o16;
		if (off >= end || off < over)
			break;
		switch (pg[off]) {
		case H_OFFPAGE:
			if (off + HOFFPAGE_SIZE <= end) {
				__db_swap32(pg + off + 4);
				__db_swap32(pg + off + 8);
			}
			break;
		case H_OFFDUP:
			if (off + HOFFDUP_SIZE <= end)
				__db_swap32(pg + off + 4);
			break;
		case H_ONDUP:
			/* Each duplicate: u16 length, bytes, u16 length. */
			for (o = off + 1; o + 2 <= end; o += (uint32_t)dlen + 4) {
				__vrfy_sw16(pg + o);
				memcpy(&dlen, pg + o, 2);
				if (o + 4 + dlen > end)
					break;
				__vrfy_sw16(pg + o + 2 + dlen);
			}
			break;
		default:
			break;
		}
	}
}

/*
 * __db_vrfy_swap_page --
 *	A page of the other byte order into host order, touching only bytes
 *	on the page: an item whose head lies past the page stays as it is,
 *	and the checks report it.  Unlike the buffer pool's conversion it
 *	never treats a damaged page as an engine failure.
 */
static void
__db_vrfy_swap_page(DB *dbp, uint8_t *pg, uint32_t pgsize)
{
	PAGE *h;
	uint32_t end, i, n, off, over;
	uint16_t prev;
	uint8_t type;

	h = (PAGE *)pg;
	type = pg[25];
	if (P_IS_META(type)) {
		/* The generic header's words, then the access method's. */
		for (off = 0; off < 24; off += 4)
			__db_swap32(pg + off);
		for (off = 28; off < 52; off += 4)
			__db_swap32(pg + off);
		/* B-tree 72-91, queue 72-95, hash 72-223 (with spares). */
		end = type == P_BTREE_META ? 92 : type == P_QUEUE_META ? 96 : 224;
		for (off = 72; off < end; off += 4)
			__db_swap32(pg + off);
		return;
	}
	for (off = 0; off < 20; off += 4)
		__db_swap32(pg + off);
	__vrfy_sw16(pg + 20);
	__vrfy_sw16(pg + 22);
	if (type == P_HASH || type == P_HASH_UNSORTED) {
		__db_vrfy_swap_hash_page(dbp, pg, pgsize);
		return;
	}
	if (type != P_IBTREE && type != P_RECNO_INTERNAL && type != P_LBTREE &&
	    type != P_RECNO_LEAF && type != P_DUP_LEAF)
		return;
	over = P_OVERHEAD(dbp);
	n = NUM_ENT(h);
	prev = 0;
	for (i = 0; i < n && over + 2 * i + 2 <= pgsize; ++i) {
		uint16_t off16;
		__vrfy_sw16(pg + over + 2 * i);
		memcpy(&off16, pg + over + 2 * i, 2);
		off = off16;
		/* A key shared by on-page duplicates is converted once. */
		if (type == P_LBTREE && i >= 2) {
			memcpy(&prev, pg + over + 2 * (i - 2), 2);
			if (prev == off16)
				continue;
		}
		if (off < over || off + RINTERNAL_SIZE > pgsize)
			continue;
		if (type == P_RECNO_INTERNAL) {
			__db_swap32(pg + off);
			__db_swap32(pg + off + 4);
			continue;
		}
		__vrfy_sw16(pg + off);
		if (type == P_IBTREE) {
			/* An internal item's head is longer than a leaf's. */
			if (off + BINTERNAL_HSIZE > pgsize)
				continue;
			__db_swap32(pg + off + 4);
			__db_swap32(pg + off + 8);
			if (B_TYPE(pg[off + 2]) != B_ONPAGE &&
			    off + BINTERNAL_HSIZE + BOVFLREF_SIZE <= pgsize) {
				__db_swap32(pg + off + BINTERNAL_HSIZE + 4);
				__db_swap32(pg + off + BINTERNAL_HSIZE + 8);
			}
		} else if (B_TYPE(pg[off + 2]) != B_ONPAGE &&
		    off + BOVFLREF_SIZE <= pgsize) {
			__db_swap32(pg + off + 4);
			__db_swap32(pg + off + 8);
		}
	}
}

/*
 * __db_vrfy_read_page --
 *	A private host-order copy of page pgno; DB_PAGE_NOTFOUND past the end
 *	of the file (a partial last page counts as absent).
 */
int
__db_vrfy_read_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    std::vector<uint8_t> &buf)
{
	if (!IS_VALID_PGNO(vdp, pgno))
		return (DB_PAGE_NOTFOUND);
	return (__db_vrfy_read_page_fh(dbp, vdp, vdp->fhp, pgno, buf));
}

/* Page pgno of the file fhp as it lies on disk. */
static int
__db_vrfy_read_raw(DB *dbp, VRFY_STATE *vdp, DB_FH *fhp, uint32_t pgno,
    std::vector<uint8_t> &buf)
{
	size_t nr;
	int ret;

	buf.assign(vdp->pgsize, 0);
	if ((ret = __os_io(dbp->env, DB_IO_READ, fhp, pgno, vdp->pgsize,
	    0, vdp->pgsize, buf.data(), &nr)) != 0)
		return (ret);
	if (nr < vdp->pgsize)
		return (DB_PAGE_NOTFOUND);
	return (0);
}

/*
 * __db_vrfy_page_host --
 *	A page read from disk made the verifier's copy: decrypted, and in
 *	host order.
 */
static int
__db_vrfy_page_host(DB *dbp, VRFY_STATE *vdp, std::vector<uint8_t> &buf)
{
	if (F_ISSET(dbp, DB_AM_ENCRYPT))
		DB_RET(__db_page_decrypt(dbp->env, dbp, (PAGE *)buf.data()));
	if (F_ISSET(dbp, DB_AM_SWAP))
		__db_vrfy_swap_page(dbp, buf.data(), vdp->pgsize);
	return (0);
}

/*
 * __db_vrfy_page_chksum --
 *	Whether the checksum stored on page pgno (as read from disk) holds:
 *	0, -1 when it does not, or an error.  A page whose header names no
 *	page (a hash file's unwritten page, a zeroed page) has none; page 0
 *	was checked as the meta page.
 */
static int
__db_vrfy_page_chksum(DB *dbp, uint32_t pgno, std::vector<uint8_t> &buf)
{
	DB_CIPHER *cipher;
	uint8_t *sum, saved[DB_HMAC_CHKSUM];
	uint32_t hdr_pgno, v;
	size_t len, off;
	int is_hmac, ret;

	memcpy(&hdr_pgno, buf.data() + 8, sizeof(hdr_pgno));
	if (pgno == PGNO_BASE_MD || hdr_pgno == 0 ||
	    !F_ISSET(dbp, DB_AM_CHKSUM))
		return (0);
	cipher = dbp->env->crypto_handle;
	if (P_IS_META(((const PAGE *)buf.data())->type)) {
		is_hmac = ((const DB_META_HDR *)buf.data())->encrypt_alg != 0;
		off = DB_META_CHKSUM_OFF;
		len = DB_META_SIZE;
	} else {
		is_hmac = cipher != NULL;
		off = DB_CHKSUM_OFF;
		len = buf.size();
	}
	if (off + sizeof(saved) > buf.size())
		return (0);
	sum = buf.data() + off;
	/* The check zeroes the stored sum: the page is given back whole. */
	memcpy(saved, sum, sizeof(saved));
	if (F_ISSET(dbp, DB_AM_SWAP) && !is_hmac) {
		memcpy(&v, sum, sizeof(v));
		v = DB_META_SWAP32(v);
		memcpy(sum, &v, sizeof(v));
	}
	ret = __db_checksum_verify(dbp->env, NULL, is_hmac ? cipher : NULL,
	    sum, buf.data(), len, is_hmac);
	memcpy(sum, saved, sizeof(saved));
	return (ret);
}

/*
 * __db_vrfy_read_page_fh --
 *	The same from page number pgno of another file of the database (a
 *	queue's extent file), with no bound but the file's end.
 */
int
__db_vrfy_read_page_fh(DB *dbp, VRFY_STATE *vdp, DB_FH *fhp, uint32_t pgno,
    std::vector<uint8_t> &buf)
{
	int ret;

	if ((ret = __db_vrfy_read_raw(dbp, vdp, fhp, pgno, buf)) != 0)
		return (ret);
	return (__db_vrfy_page_host(dbp, vdp, buf));
}

/*
 * __db_vrfy_overflow_read --
 *	An overflow item's bytes for the key-order checks, read along the
 *	chain from pgno; a chain that is not whole or does not hold tlen
 *	bytes is DB_VERIFY_BAD.  At most last_pgno + 1 pages are read.
 */
int
__db_vrfy_overflow_read(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
    uint32_t tlen, std::vector<uint8_t> &out)
{
	std::vector<uint8_t> buf;
	const PAGE *h;
	uint32_t avail, len, n, over;
	int ret;

	out.clear();
	over = P_OVERHEAD(dbp);
	for (n = 0; pgno != PGNO_INVALID; ++n) {
		if (n > vdp->last_pgno || out.size() >= tlen)
			return (DB_VERIFY_BAD);
		if ((ret = __db_vrfy_read_page(dbp, vdp, pgno, buf)) != 0)
			return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
		h = (const PAGE *)buf.data();
		if (TYPE(h) != P_OVERFLOW || vdp->pgsize <= over)
			return (DB_VERIFY_BAD);
		avail = vdp->pgsize - over;
		len = OV_LEN(h) > avail ? avail : OV_LEN(h);
		if (len > tlen - out.size())
			return (DB_VERIFY_BAD);
		out.insert(out.end(), buf.data() + over, buf.data() + over + len);
		pgno = NEXT_PGNO(h);
	}
	return (out.size() == tlen ? 0 : DB_VERIFY_BAD);
}

/* -------------------------------------------------------------------------
 * Arguments.
 */
static int
__db_verify_args(DB *dbp, const char *name, void *handle, uint32_t flags)
{
	ENV *env;
	int ret;

	env = dbp->env;
	if ((ret = __db_flags_check(env, "DB->verify", flags,
	    DB_SALVAGE_DEEP | DB_NOORDERCHK | DB_ORDERCHKONLY |
	    DB_SALVAGE_TEXT | DB_SALVAGE | DB_VERIFY_UNREFERENCED)) != 0)
		return (ret);
	if (flags & DB_SALVAGE) {
		if (flags & ~(DB_SALVAGE_DEEP | DB_SALVAGE_TEXT | DB_SALVAGE))
			return (__db_flags_error(env, "DB->verify", 1));
		if (handle == NULL) {
			__db_errx(env, "DB_SALVAGE requires a an output handle");
			return (EINVAL);
		}
	} else if (flags & (DB_SALVAGE_DEEP | DB_SALVAGE_TEXT))
		return (__db_flags_error(env, "DB->verify", 1));
	if ((flags & DB_ORDERCHKONLY) &&
	    (flags & (DB_NOORDERCHK | DB_SALVAGE)))
		return (__db_flags_error(env, "DB->verify", 1));
	if ((flags & DB_ORDERCHKONLY) && name == NULL) {
		__db_errx(env, "DB_ORDERCHKONLY requires a database name");
		return (EINVAL);
	}
	return (0);
}

/* -------------------------------------------------------------------------
 * Page 0 and the page size.
 */
static int
__db_vrfy_pagesize_guess(ENV *env, DB_FH *fhp)
{
	uint32_t g, i;
	size_t nr;
	uint8_t type;

	/* A doubled candidate never leaves 512-65536. */
	for (g = 65536; g >= 512; g >>= 1)
		for (i = 1; i <= 3; ++i) {
			if (__os_io(env, DB_IO_READ, fhp, i, g, 25, 1, &type,
			    &nr) != 0 || nr == 0)
				break;
			if (type == 0 || type >= P_PAGETYPE_MAX)
				return ((int)(g == 65536 ? g : 2 * g));
		}
	return (8192);
}

static int
__db_vrfy_file_header(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	union {
		DB_META_HDR meta;
		uint8_t buf[DB_META_SIZE];
	} u;
	DB_META_HDR *meta;
	ENV *env;
	VRFY_PIREF pip;
	DBTYPE type;
	uint32_t freep, magic, psize, version, vmin, vmax;
	size_t nr;
	int isbad, ret, swapped;

	env = dbp->env;
	meta = &u.meta;
	isbad = swapped = 0;
	dbp->type = DB_UNKNOWN;
	DB_RET(pip.get(vdp, 0));

	if ((ret = __os_io(env, DB_IO_READ, vdp->fhp, 0, 0, 0, DB_META_SIZE,
	    u.buf, &nr)) != 0) {
		__db_err(env, ret, "Metadata page %lu cannot be read", 0UL);
		return (ret);
	}
	if (nr < DB_META_SIZE) {
		EPRINT(flags, (env, "Page %lu: Incomplete metadata page", 0UL));
		return (DB_VERIFY_STOP_PAGE);
	}
	/* Its checksum, its cipher, and its LSN against the log, if any. */
	if ((ret = __db_check_meta_page(env, dbp, meta,
	    META_CHECK_VERIFY)) != 0) {
		isbad = 1;
		EPRINT(flags, (env, "Page %lu: metadata page corrupted", 0UL));
		if (ret != -1) {
			EPRINT(flags, (env,
			    "Page %lu: could not check metadata page", 0UL));
			return (DB_VERIFY_STOP_PAGE);
		}
	}
	if (meta->pgno != PGNO_BASE_MD) {
		isbad = 1;
		EPRINT(flags, (env, "Page %lu: pgno incorrectly set to %lu",
		    0UL, (unsigned long)meta->pgno));
	}
	magic = meta->magic;
	if ((type = __db_magic_to_type(magic)) == DB_UNKNOWN) {
		magic = DB_META_SWAP32(magic);
		if ((type = __db_magic_to_type(magic)) != DB_UNKNOWN)
			swapped = 1;
		else {
			isbad = 1;
			EPRINT(flags, (env, "Page %lu: bad magic number %lu",
			    0UL, (unsigned long)magic));
		}
	}
	dbp->type = type;
	version = meta->version;
	psize = meta->pagesize;
	freep = meta->free;
	if (swapped) {
		version = DB_META_SWAP32(version);
		psize = DB_META_SWAP32(psize);
		freep = DB_META_SWAP32(freep);
	}
	vmin = 1;
	vmax = 0;
	if (type == DB_BTREE) {
		vmin = 8;
		vmax = 9;
	} else if (type == DB_HASH) {
		vmin = 7;
		vmax = 9;
	} else if (type == DB_QUEUE) {
		vmin = 3;
		vmax = 4;
	}
	if (type != DB_UNKNOWN && (version < vmin || version > vmax)) {
		isbad = 1;
		EPRINT(flags, (env,
		    "Page %lu: unsupported DB version %lu; extraneous errors may result",
		    0UL, (unsigned long)version));
	}
	if (psize >= 512 && psize <= 65536 && (psize & (psize - 1)) == 0)
		dbp->page_size = psize;
	else {
		isbad = 1;
		EPRINT(flags, (env, "Page %lu: bad page size %lu", 0UL,
		    (unsigned long)psize));
		if (dbp->page_size < 512 || dbp->page_size > 65536 ||
		    (dbp->page_size & (dbp->page_size - 1)) != 0)
			dbp->page_size =
			    (uint32_t)__db_vrfy_pagesize_guess(env, vdp->fhp);
	}
	if ((type == DB_BTREE && meta->type != P_BTREE_META) ||
	    (type == DB_HASH && meta->type != P_HASH_META) ||
	    (type == DB_QUEUE && meta->type != P_QUEUE_META)) {
		isbad = 1;
		EPRINT(flags, (env, "Page %lu: bad page type %lu", 0UL,
		    (unsigned long)meta->type));
	}
	if (meta->metaflags != 0) {
		if (meta->metaflags & ~0x07) {
			isbad = 1;
			EPRINT(flags, (env,
			    "Page %lu: bad meta-data flags value %#lx", 0UL,
			    (unsigned long)meta->metaflags));
		}
		if (meta->metaflags & DB_META_CHKSUM) {
			pip->flags |= PI_CHECKSUMMED;
			F_SET(dbp, DB_AM_CHKSUM);
		}
		if (meta->metaflags & DB_META_PART_RANGE)
			pip->flags |= PI_PART_RANGE;
		if (meta->metaflags & DB_META_PART_CALLBACK)
			pip->flags |= PI_PART_CALLBACK;
		/* The partition files are verified after the master. */
		if ((meta->metaflags &
		    (DB_META_PART_RANGE | DB_META_PART_CALLBACK)) &&
		    (ret = __part_info_create_from_meta(dbp, meta->metaflags &
		    (DB_META_PART_RANGE | DB_META_PART_CALLBACK), swapped ?
		    DB_META_SWAP32(meta->nparts) : meta->nparts)) != 0)
			return (ret);
	}
	pip->pgno = 0;
	pip->type = meta->type;
	pip->flags |= PI_PARTLY_CHECKED;
	pip->free = freep;
	memcpy(dbp->fileid, meta->uid, DB_FILE_ID_SIZE);
	if (swapped)
		F_SET(dbp, DB_AM_SWAP);
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* -------------------------------------------------------------------------
 * The passes.
 */
static int __db_vrfy_sections_mixed(DB *, VRFY_STATE *);

static int
__db_vrfy_page_pass(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	std::vector<uint8_t> buf;
	ENV *env;
	VRFY_PIREF pip;
	const PAGE *h;
	uint32_t i;
	int isbad, ret, t_ret;

	env = dbp->env;
	isbad = 0;
	for (i = 0; i <= vdp->last_pgno; ++i) {
		if ((ret = __db_vrfy_read_raw(dbp, vdp, vdp->fhp, i,
		    buf)) == 0) {
			if ((t_ret = __db_vrfy_page_chksum(dbp, i, buf)) ==
			    -1) {
				EPRINT(flags, (env,
				    "Page %lu: checksum incorrect",
				    (unsigned long)i));
				isbad = 1;
			} else if (t_ret != 0)
				return (t_ret);
			ret = __db_vrfy_page_host(dbp, vdp, buf);
		}
		if (ret != 0) {
			/* Hash files leave pages of a doubling unwritten. */
			if (dbp->type == DB_HASH) {
				DB_RET(pip.get(vdp, i));
				pip->type = P_INVALID;
				pip->flags &= ~PI_ZERO_PAGE;
				continue;
			}
			if (ret == DB_PAGE_NOTFOUND)
				EPRINT(flags, (env,
    "Page %lu: beyond the end of the file, metadata page has last page as %lu",
				    (unsigned long)i,
				    (unsigned long)vdp->last_pgno));
			return (ret);
		}
		h = (const PAGE *)buf.data();
		t_ret = 0;
		if (i != PGNO_BASE_MD &&
		    (t_ret = __db_vrfy_bad_page(dbp, vdp, h, i, flags)) ==
		    DB_VERIFY_BAD)
			isbad = 1;
		else if (t_ret != 0)
			return (t_ret);
		switch (TYPE(h)) {
		case P_INVALID:
			t_ret = __db_vrfy_free_page(dbp, vdp, h, i, flags);
			break;
		case P_OLD_DUPLICATE:
			EPRINT(flags, (env, "Page %lu: old-style duplicate page",
			    (unsigned long)i));
			t_ret = DB_VERIFY_BAD;
			break;
		case P_IBTREE:
		case P_RECNO_INTERNAL:
		case P_LBTREE:
		case P_DUP_LEAF:
			t_ret = __bam_vrfy(dbp, vdp, h, i, flags);
			break;
		case P_RECNO_LEAF:
			t_ret = __ram_vrfy_leaf(dbp, vdp, h, i, flags);
			break;
		case P_OVERFLOW:
			t_ret = __db_vrfy_overflow_header(dbp, vdp, h, i,
			    flags);
			break;
		case P_BTREE_META:
			t_ret = __bam_vrfy_metapage(dbp, vdp, h, i, flags);
			break;
		case P_HASH_UNSORTED:
		case P_HASH:
			t_ret = __ham_vrfy(dbp, vdp, h, i, flags);
			break;
		case P_HASH_META:
			t_ret = __ham_vrfy_metapage(dbp, vdp, h, i, flags);
			break;
		case P_QUEUE_META:
			/* A record geometry that cannot fit ends the pass. */
			if ((t_ret = __qam_vrfy_metapage(dbp, vdp, h, i,
			    flags)) == DB_VERIFY_STOP_PAGE)
				return (DB_VERIFY_BAD);
			break;
		case P_QAMDATA:
			t_ret = __qam_vrfy_datapage(dbp, vdp, h, i, flags);
			break;
		default:
			EPRINT(flags, (env, "Page %lu: unknown page type %lu",
			    (unsigned long)i, (unsigned long)TYPE(h)));
			t_ret = DB_VERIFY_BAD;
			break;
		}
		if (t_ret == DB_VERIFY_BAD || t_ret == DB_VERIFY_STOP_PAGE)
			isbad = 1;
		else if (t_ret != 0)
			return (t_ret);
		if (i == PGNO_BASE_MD && TYPE(h) == P_BTREE_META) {
			VRFY_PAGEINFO mi;

			if ((t_ret = __db_vrfy_pageinfo_copy(vdp, i,
			    &mi)) != 0)
				return (t_ret);
			if ((mi.flags & PI_SUBDB_SET) &&
			    __db_vrfy_sections_mixed(dbp, vdp))
				vdp->flags |= VS_SECTIONS_MIXED;
		}
		if (dbp->feedback != NULL)
			dbp->feedback(dbp, DB_FEEDBACK_VERIFY,
			    (int)(((uint64_t)i + 1) * 50 /
			    ((uint64_t)vdp->last_pgno + 1)));
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* The free list from the meta page: each page once, each a free page. */
static int
__db_vrfy_free_chain(DB *dbp, VRFY_STATE *vdp, uint32_t meta, uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;
	uint32_t next, prev;
	int refs;

	env = dbp->env;
	prev = meta;
	DB_RET(pip.get(vdp, meta));
	for (next = pip->free;
	    next != PGNO_INVALID; prev = next, next = pip->next_pgno) {
		if (!IS_VALID_PGNO(vdp, next)) {
			EPRINT(flags, (env,
			    "Page %lu: invalid next_pgno %lu on free list page",
			    (unsigned long)prev, (unsigned long)next));
			return (DB_VERIFY_BAD);
		}
		DB_RET(__db_vrfy_pgset_count_main(vdp, next, &refs));
		if (refs != 0) {
			EPRINT(flags, (env,
		    "Page %lu: page %lu encountered a second time on free list",
			    (unsigned long)prev, (unsigned long)next));
			return (DB_VERIFY_BAD);
		}
		DB_RET(__db_vrfy_pgset_addref_main(vdp, next));
		DB_RET(pip.get(vdp, next));
		if (pip->type != P_INVALID) {
			EPRINT(flags, (env,
			    "Page %lu: non-invalid page %lu on free list",
			    (unsigned long)prev, (unsigned long)next));
			return (DB_VERIFY_BAD);
		}
	}
	return (0);
}

/*
 * __db_vrfy_subdb_list --
 *	The sub-databases the master database on page 0 lists: each data
 *	item a four-byte meta page number, most significant byte first, of a
 *	tree checked here.
 */
/*
 * __db_vrfy_subdb_metas --
 *	The meta page numbers the master database on page 0 lists, in its
 *	leaves' order; DB_VERIFY_BAD at an entry that is no page number.
 */
static int
__db_vrfy_subdb_metas(DB *dbp, VRFY_STATE *vdp, std::vector<uint32_t> &metas,
    uint32_t flags)
{
	std::vector<uint32_t> leaves;
	std::vector<uint8_t> buf;
	ENV *env;
	const PAGE *h;
	const uint8_t *pg;
	uint32_t i, meta, off;
	uint16_t len, off16;
	int ret;

	env = dbp->env;
	if ((ret = __db_salvage_collect_leaves(dbp, vdp, PGNO_BASE_MD,
	    leaves)) != 0)
		return (ret);
	for (uint32_t leaf : leaves) {
		if ((ret = __db_vrfy_read_page(dbp, vdp, leaf, buf)) != 0)
			return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
		h = (const PAGE *)buf.data();
		pg = buf.data();
		for (i = 1; i < NUM_ENT(h) &&
		    P_OVERHEAD(dbp) + 2 * i + 2 <= vdp->pgsize; i += 2) {
			memcpy(&off16, pg + P_OVERHEAD(dbp) + 2 * i, 2);
			off = off16;
			if (off + BLEAF_HSIZE > vdp->pgsize)
				return (DB_VERIFY_BAD);
			memcpy(&len, pg + off, 2);
			if (B_TYPE(pg[off + 2]) != B_ONPAGE || len != 4 ||
			    off + BLEAF_HSIZE + 4 > vdp->pgsize) {
				EPRINT(flags, (env,
				    "Subdatabase entry not page-number size"));
				return (DB_VERIFY_BAD);
			}
			meta = (uint32_t)pg[off + 3] << 24 |
			    (uint32_t)pg[off + 4] << 16 |
			    (uint32_t)pg[off + 5] << 8 | pg[off + 6];
			if (meta == PGNO_BASE_MD || !IS_VALID_PGNO(vdp, meta)) {
				EPRINT(flags, (env,
			    "Subdatabase entry references invalid page %lu",
				    (unsigned long)meta));
				return (DB_VERIFY_BAD);
			}
			metas.push_back(meta);
		}
	}
	return (0);
}

/*
 * __db_vrfy_sections_mixed --
 *	Whether the sub-databases page 0 lists are compressed and plain
 *	alike.  Read before the page pass reaches their pages: one handle
 *	checks them all, and the duplicate order of a compressed tree is
 *	not that of a plain one.  A list that cannot be read says no; the
 *	structure pass reports it.
 */
static int
__db_vrfy_sections_mixed(DB *dbp, VRFY_STATE *vdp)
{
	std::vector<uint32_t> metas;
	std::vector<uint8_t> buf;
	int compressed, plain;

	if (__db_vrfy_subdb_metas(dbp, vdp, metas, DB_SALVAGE) != 0)
		return (0);
	compressed = plain = 0;
	for (uint32_t pgno : metas) {
		if (__db_vrfy_read_page(dbp, vdp, pgno, buf) != 0)
			continue;
		if (__bam_vrfy_meta_compressed((const PAGE *)buf.data()))
			compressed = 1;
		else
			plain = 1;
	}
	return (compressed && plain);
}

static int
__db_vrfy_subdb_list(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	std::vector<uint32_t> metas;
	ENV *env;
	VRFY_PIREF pip;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	if ((ret = __db_vrfy_subdb_metas(dbp, vdp, metas, flags)) != 0)
		return (ret);
	for (uint32_t meta : metas) {
		DB_RET(pip.get(vdp, meta));
		if (pip->type == P_HASH_META) {
			__bam_vrfy_settings(dbp, vdp, 0);
			ret = __ham_vrfy_bucket_map(dbp, vdp, meta, flags);
		} else if (pip->type == P_BTREE_META)
			ret = __bam_vrfy_tree(dbp, vdp, meta, flags);
		else {
			EPRINT(flags, (env,
		    "Subdatabase entry references page %lu of invalid type %lu",
			    (unsigned long)meta, (unsigned long)pip->type));
			return (DB_VERIFY_BAD);
		}
		if (ret == DB_VERIFY_BAD)
			isbad = 1;
		else if (ret != 0)
			return (ret);
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/*
 * __db_vrfy_subdb_find --
 *	The meta page number the master database on page 0 lists for the
 *	sub-database name: ENOENT when it is not listed, DB_VERIFY_BAD when
 *	its entry is not a page number.
 */
static int
__db_vrfy_subdb_find(DB *dbp, VRFY_STATE *vdp, const char *name,
    uint32_t *metap, uint32_t flags)
{
	std::vector<uint32_t> leaves;
	std::vector<uint8_t> buf, kbuf;
	BOVFLREF ref;
	const PAGE *h;
	const uint8_t *pg;
	size_t nlen;
	uint32_t i, koff, doff, over;
	uint16_t klen, dlen, off16;
	int ret;

	over = P_OVERHEAD(dbp);
	nlen = strlen(name);
	if ((ret = __db_salvage_collect_leaves(dbp, vdp, PGNO_BASE_MD,
	    leaves)) != 0)
		return (ret);
	for (uint32_t leaf : leaves) {
		if ((ret = __db_vrfy_read_page(dbp, vdp, leaf, buf)) != 0)
			return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
		h = (const PAGE *)buf.data();
		pg = buf.data();
		if (TYPE(h) != P_LBTREE)
			return (DB_VERIFY_BAD);
		for (i = 0; i + 1 < NUM_ENT(h) &&
		    over + 2 * i + 4 <= vdp->pgsize; i += 2) {
			memcpy(&off16, pg + over + 2 * i, 2);
			koff = off16;
			memcpy(&off16, pg + over + 2 * i + 2, 2);
			doff = off16;
			if (koff + BLEAF_HSIZE > vdp->pgsize ||
			    doff + BLEAF_HSIZE > vdp->pgsize)
				return (DB_VERIFY_BAD);
			memcpy(&klen, pg + koff, 2);
			if (B_TYPE(pg[koff + 2]) == B_OVFLREF) {
				if (koff + BOVFLREF_SIZE > vdp->pgsize)
					return (DB_VERIFY_BAD);
				memcpy(&ref, pg + koff, sizeof(ref));
				if (__db_vrfy_overflow_read(dbp, vdp, ref.pgno,
				    ref.tlen, kbuf) != 0)
					return (DB_VERIFY_BAD);
			} else if (koff + BLEAF_HSIZE + klen <= vdp->pgsize)
				kbuf.assign(pg + koff + BLEAF_HSIZE,
				    pg + koff + BLEAF_HSIZE + klen);
			else
				return (DB_VERIFY_BAD);
			if (kbuf.size() != nlen ||
			    memcmp(kbuf.data(), name, nlen) != 0)
				continue;
			memcpy(&dlen, pg + doff, 2);
			if (B_TYPE(pg[doff + 2]) != B_ONPAGE || dlen != 4 ||
			    doff + BLEAF_HSIZE + 4 > vdp->pgsize) {
				EPRINT(flags, (dbp->env,
				    "Subdatabase entry of invalid size"));
				return (DB_VERIFY_BAD);
			}
			*metap = (uint32_t)pg[doff + 3] << 24 |
			    (uint32_t)pg[doff + 4] << 16 |
			    (uint32_t)pg[doff + 5] << 8 | pg[doff + 6];
			return (0);
		}
	}
	return (ENOENT);
}

/*
 * __db_vrfy_order_only --
 *	DB_ORDERCHKONLY: the key order of one named sub-database only: the
 *	order of every leaf of a B-tree, or the hash of every key of a hash
 *	database.  A recno database has no key order to check.
 */
static int
__db_vrfy_order_only(DB *dbp, VRFY_STATE *vdp, const char *subdb,
    uint32_t flags)
{
	std::vector<uint32_t> leaves;
	std::vector<uint8_t> buf;
	ENV *env;
	VRFY_PIREF pip;
	const PAGE *h;
	uint32_t meta = PGNO_INVALID;
	int isbad, ret;

	env = dbp->env;
	isbad = 0;
	flags &= ~DB_NOORDERCHK;
	/* The master database's root, from page 0. */
	if ((ret = __db_vrfy_read_page(dbp, vdp, PGNO_BASE_MD, buf)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
	if (TYPE((const PAGE *)buf.data()) != P_BTREE_META)
		return (ENOENT);
	(void)__bam_vrfy_metapage(dbp, vdp, (const PAGE *)buf.data(),
	    PGNO_BASE_MD, flags | DB_SALVAGE);
	if ((ret = __db_vrfy_subdb_find(dbp, vdp, subdb, &meta, flags)) != 0)
		return (ret);
	if (meta == PGNO_BASE_MD || !IS_VALID_PGNO(vdp, meta)) {
		EPRINT(flags, (env,
		    "Subdatabase entry references invalid page %lu",
		    (unsigned long)meta));
		return (DB_VERIFY_BAD);
	}
	if ((ret = __db_vrfy_read_page(dbp, vdp, meta, buf)) != 0)
		return (ret == DB_PAGE_NOTFOUND ? DB_VERIFY_BAD : ret);
	h = (const PAGE *)buf.data();
	switch (TYPE(h)) {
	case P_BTREE_META:
		(void)__bam_vrfy_metapage(dbp, vdp, h, meta,
		    flags | DB_SALVAGE);
		DB_RET(pip.get(vdp, meta));
		if (pip->flags & PI_RECNO_TREE)
			return (0);
		if ((ret = __db_salvage_collect_leaves(dbp, vdp, meta,
		    leaves)) != 0)
			return (ret);
		vdp->flags |= VS_ORDER_ONLY;
		for (uint32_t leaf : leaves) {
			if ((ret = __db_vrfy_read_page(dbp, vdp, leaf, buf)) !=
			    0)
				return (ret == DB_PAGE_NOTFOUND ?
				    DB_VERIFY_BAD : ret);
			h = (const PAGE *)buf.data();
			if ((ret = __bam_vrfy_itemorder(dbp, vdp, h, leaf,
			    NUM_ENT(h), 1, (pip->flags & PI_DUPS_SEEN) != 0,
			    flags)) == DB_VERIFY_BAD)
				isbad = 1;
			else if (ret != 0)
				return (ret);
		}
		return (isbad ? DB_VERIFY_BAD : 0);
	case P_HASH_META:
		return (__ham_vrfy_order_only(dbp, vdp, meta, flags));
	default:
		EPRINT(flags, (env, "Page %lu: database metapage of bad type %lu",
		    (unsigned long)meta, (unsigned long)TYPE(h)));
		return (DB_VERIFY_BAD);
	}
}

static int
__db_vrfy_structure(DB *dbp, VRFY_STATE *vdp, uint32_t flags)
{
	ENV *env;
	VRFY_PIREF pip;
	uint32_t i;
	int count, isbad, ret;

	env = dbp->env;
	isbad = 0;
	if (dbp->feedback != NULL)
		vdp->pages_left = vdp->last_pgno + 1;
	switch (dbp->type) {
	case DB_BTREE:
	case DB_RECNO:
		ret = __bam_vrfy_tree(dbp, vdp, PGNO_BASE_MD, flags);
		if (ret == 0 && (ret = pip.get(vdp, PGNO_BASE_MD)) == 0 &&
		    (pip->flags & PI_SUBDB_SET)) {
			(void)pip.release();
			ret = __db_vrfy_subdb_list(dbp, vdp, flags);
		}
		break;
	case DB_HASH:
		ret = __ham_vrfy_bucket_map(dbp, vdp, PGNO_BASE_MD, flags);
		break;
	case DB_QUEUE:
		/* Queue pages may be unreferenced or zeroed: no more checks. */
		return (__qam_vrfy_pages(dbp, vdp, flags));
	default:
		return (__db_path_unexpected(env, "__db_vrfy_structure"));
	}
	if (ret == DB_VERIFY_BAD)
		isbad = 1;
	else if (ret != 0)
		return (ret);
	if ((ret = __db_vrfy_free_chain(dbp, vdp, PGNO_BASE_MD, flags)) ==
	    DB_VERIFY_BAD)
		isbad = 1;
	else if (ret != 0)
		return (ret);
	if (isbad)
		return (DB_VERIFY_BAD);
	for (i = 0; i <= vdp->last_pgno; ++i) {
		DB_RET(pip.get(vdp, i));
		DB_RET(__db_vrfy_pgset_count_main(vdp, i, &count));
		if (pip->type == P_OVERFLOW) {
			if ((uint32_t)count != pip->refcount) {
				EPRINT(flags, (env,
			    "Page %lu: overflow refcount %lu, referenced %lu times",
				    (unsigned long)i,
				    (unsigned long)pip->refcount,
				    (unsigned long)count));
				isbad = 1;
			}
		} else if (count == 0 && i != PGNO_BASE_MD &&
		    !(dbp->type == DB_HASH && pip->type == P_INVALID)) {
			EPRINT(flags, (env, "Page %lu: unreferenced page",
			    (unsigned long)i));
			isbad = 1;
		}
		if (pip->flags & PI_ZERO_PAGE) {
			EPRINT(flags, (env, "Page %lu: totally zeroed page",
			    (unsigned long)i));
			isbad = 1;
		}
	}
	return (isbad ? DB_VERIFY_BAD : 0);
}

/* -------------------------------------------------------------------------
 * The driver.
 */

/*
 * __db_verify_partitions --
 *	The partition files of a partitioned master, after the master's own
 *	checks: verified when the master is sound, or salvaged under the one
 *	header (from the master's meta page) and footer of the database.
 */
static int
__db_verify_partitions(DB *dbp, VRFY_STATE *vdp, const char *name,
    void *handle, int (*callback)(void *, const void *), uint32_t flags,
    int salvage, int isbad)
{
	int ret, t_ret;

	if (!salvage)
		return (isbad ? 0 : __part_verify_all(dbp, name, handle,
		    callback, flags));
	vdp->handle = handle;
	vdp->callback = callback;
	if (flags & DB_SALVAGE_TEXT)
		vdp->flags |= VS_PRINT_TEXT;
	if ((ret = __db_salvage_header(dbp, vdp, PGNO_BASE_MD)) != 0)
		return (ret);
	ret = __part_verify_all(dbp, name, handle, callback, flags);
	if (ret != 0 && ret != DB_VERIFY_BAD)
		return (ret);
	if ((t_ret = callback(handle, "DATA=END\n")) != 0)
		return (t_ret);
	return (ret);
}

static int
__db_verify_file(DB *dbp, const char *name, const char *subdb, void *handle,
    int (*callback)(void *, const void *), uint32_t flags)
{
	ENV *env;
	VRFY_STATE *vdp;
	char *real_name;
	uint32_t bytes, cflags, iosize, mbytes;
	uint64_t size;
	int isbad, part_salvage, ret;

	env = dbp->env;
	isbad = 0;
	cflags = flags;
	part_salvage = 0;
	real_name = NULL;
	F_SET(dbp, DB_AM_VERIFYING);
	if (dbp->feedback != NULL)
		dbp->feedback(dbp, DB_FEEDBACK_VERIFY, 0);
	if ((ret = __db_vrfy_state_create(env, NULL, 1024, &vdp)) != 0) {
		__db_err(env, ret, "%s", name);
		return (ret);
	}
	try {
		/* A relative name is a data file of the environment. */
		if ((ret = __env_path_resolve(env, FILE_KIND_DATA, name,
		    NULL, &real_name)) != 0)
			goto done;
		vdp->name = real_name;
		if ((ret = __os_open(env, real_name, 0, DB_OS_RDONLY, 0,
		    &vdp->fhp)) != 0) {
			vdp->fhp = NULL;
			goto done;
		}
		if ((ret = __db_vrfy_file_header(dbp, vdp, flags)) ==
		    DB_VERIFY_BAD)
			isbad = 1;
		else if (ret != 0)
			goto done;
		/*
		 * A partitioned master is verified, not salvaged: its own
		 * tree holds only the boundary keys.  Its partition files
		 * are salvaged below under one header and one footer.
		 */
		if ((flags & DB_SALVAGE) && dbp->p_internal != NULL &&
		    !(flags & DB_VERIFY_PARTITION_MEMBER)) {
			part_salvage = 1;
			flags &= ~(uint32_t)(DB_SALVAGE | DB_SALVAGE_DEEP |
			    DB_SALVAGE_TEXT);
		}
		if (dbp->type == DB_UNKNOWN)
			dbp->type = DB_BTREE;
		vdp->pgsize = dbp->page_size;
		if ((ret = __os_ioinfo(env, real_name, vdp->fhp, &mbytes, &bytes,
		    &iosize)) != 0)
			goto done;
		size = (uint64_t)mbytes * 0x100000 + bytes;
		size /= vdp->pgsize;
		vdp->last_pgno = size == 0 ? 0 :
		    size > UINT32_MAX ? UINT32_MAX - 1 : (uint32_t)(size - 1);
		F_SET(dbp, DB_AM_OPEN_CALLED);
		if (flags & DB_ORDERCHKONLY) {
			if ((ret = __db_vrfy_order_only(dbp, vdp, subdb,
			    flags)) == DB_VERIFY_BAD) {
				isbad = 1;
				ret = 0;
			}
			goto done;
		}
		if (flags & DB_SALVAGE) {
			vdp->handle = handle;
			vdp->callback = callback;
			if (flags & DB_SALVAGE_TEXT)
				vdp->flags |= VS_PRINT_TEXT;
			if ((ret = __db_salvage_run(dbp, vdp, flags)) ==
			    DB_VERIFY_BAD) {
				isbad = 1;
				ret = 0;
			}
			goto done;
		}
		if ((ret = __db_vrfy_page_pass(dbp, vdp, flags)) ==
		    DB_VERIFY_BAD)
			isbad = 1;
		else if (ret == DB_PAGE_NOTFOUND)
			isbad = 1;
		else if (ret != 0)
			goto done;
		if (!isbad) {
			if ((ret = __db_vrfy_structure(dbp, vdp, flags)) ==
			    DB_VERIFY_BAD)
				isbad = 1;
			else if (ret != 0)
				goto done;
		}
		ret = 0;
		if (dbp->p_internal != NULL &&
		    !(cflags & DB_VERIFY_PARTITION_MEMBER) &&
		    (ret = __db_verify_partitions(dbp, vdp, name, handle,
		    callback, cflags, part_salvage, isbad)) == DB_VERIFY_BAD) {
			isbad = 1;
			ret = 0;
		}
	} catch (const std::bad_alloc &) {
		ret = ENOMEM;
	}
done:	if (!(flags & DB_SALVAGE) && dbp->feedback != NULL)
		dbp->feedback(dbp, DB_FEEDBACK_VERIFY, 100);
	if (vdp->fhp != NULL)
		DB_TRET(__os_closehandle(env, vdp->fhp));
	if (ret == 0 && vdp->deferred_ret != 0)
		ret = vdp->deferred_ret;
	DB_TRET(__db_vrfy_state_destroy(env, vdp));
	__os_free(env, real_name);
	if (ret == DB_VERIFY_STOP_PAGE || ret == DB_PAGE_NOTFOUND ||
	    (ret == 0 && isbad))
		ret = DB_VERIFY_BAD;
	/* The file name is an argument: a '%' in it is only text. */
	if (ret != 0)
		__db_err(env, ret, "%s", name);
	return (ret);
}

/*
 * __db_verify_internal --
 *	DB->verify writing through the output callback: the handle is
 *	consumed, closed whatever happens, except when it had been opened,
 *	which is refused first.
 */
int
__db_verify_internal(DB *dbp, const char *file, const char *database,
    void *handle, int (*callback)(void *, const void *), uint32_t flags)
{
	DB_ENV *dbenv;
	DB_THREAD_INFO *ip;
	ENV *env;
	int local, ret;

	env = dbp->env;
	dbenv = dbp->dbenv;
	ip = NULL;
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->verify", 1));
	/*
	 * The verifier takes the environment's mutexes: in an opened
	 * environment it enters it as every call does, so that a thread
	 * table knows the thread.
	 */
	ret = ENV_OPENED(env) ? __env_enter(env, &ip) : 0;
	if (ret == 0 &&
	    (ret = __db_verify_args(dbp, database, handle, flags)) == 0) {
		if (file == NULL) {
			__db_errx(env, "DB->verify: a file name is required");
			ret = EINVAL;
		} else
			ret = __db_verify_file(dbp, file, database, handle,
			    callback, flags);
	}
	local = F_ISSET(env, ENV_DBLOCAL) ? 1 : 0;
	DB_TRET(__db_handle_close(dbp, NULL, 0));
	ENV_LEAVE(env, ip);
	if (local)
		DB_TRET(__env_handle_close(dbenv, 0));
	return (ret);
}

/* DB->verify: the salvage output goes to the FILE. */
static int
__db_verify_pp(DB *dbp, const char *file, const char *database,
    FILE *outfile, uint32_t flags)
{
	return (__db_verify_internal(dbp, file, database, outfile,
	    __db_pr_callback, flags));
}

/*
 * __db_verify_member --
 *	Verify or salvage one partition file of a partitioned database on the
 *	fresh handle dbp, which is closed afterwards.
 */
int
__db_verify_member(DB *dbp, const char *name, void *handle,
    int (*callback)(void *, const void *), uint32_t flags)
{
	int ret;

	ret = __db_verify_file(dbp, name, NULL, handle, callback, flags);
	DB_TRET(__db_handle_close(dbp, NULL, 0));
	return (ret);
}

int	__db_dump_pp(DB *, const char *, int (*)(void *, const void *),
	    void *, int, int);		/* verify/db_dump.cpp */

/* Install DB->verify and DB->dump on a new handle. */
void
__db_vrfy_init(DB *dbp)
{
	dbp->verify = __db_verify_pp;
	dbp->dump = __db_dump_pp;
}
