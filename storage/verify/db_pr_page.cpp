/*
 * verify/db_pr_page.cpp --
 *	Human-readable printing of database pages, B-tree meta pages and the
 *	handle, through the environment's message channel; the page-type
 *	names; and __db_dumptree, the debugging entry that prints a whole
 *	database file.
 */
#include "kdb_int.h"
#include "db/page/db_page.h"
#include "db/page/db_meta.h"
#include "btree/btree.h"
#include "hash/hash.h"
#include "qam/qam.h"
#include "verify/db_vrfy.h"
#include "mp/mp.h"

#define	PRINT_ITEMS		0x10
#define	PRINT_STABLE_ONLY	0x20

const char *
__db_page_type_name(uint32_t type)
{
	static const char *const names[] = {
		"invalid", NULL, "hash unsorted", "btree internal",
		"recno internal", "btree leaf", "recno leaf", "overflow",
		"hash metadata", "btree metadata", "queue metadata", "queue",
		"duplicate", "hash",
	};

	return (type < sizeof(names) / sizeof(names[0]) ? names[type] : NULL);
}

static const FN __db_btmeta_fn[] = {
	{ 0x01, "duplicates" },
	{ 0x02, "recno" },
	{ 0x04, "btree:recnum" },
	{ 0x08, "recno:fixed-length" },
	{ 0x10, "recno:renumber" },
	{ 0x20, "multiple-databases" },
	{ 0x40, "sorted duplicates" },
	{ 0x80, "compressed" },
	{ 0, NULL }
};

static const FN __db_hmeta_fn[] = {
	{ 0x01, "duplicates" },
	{ 0x02, "multiple-databases" },
	{ 0x04, "sorted duplicates" },
	{ 0, NULL }
};

static const FN __db_handle_fn[] = {
	{ DB_AM_CHKSUM, "checksumming" },
	{ 0x2, "created by compensating transaction" },
	{ 0x8, "database created" },
	{ 0x10, "encompassing file created" },
	{ 0x20, "dbm/ndbm error" },
	{ 0x40, "variable length" },
	{ 0x80, "discard cached pages" },
	{ DB_AM_DUP, "duplicates" },
	{ DB_AM_DUPSORT, "sorted duplicates" },
	{ DB_AM_ENCRYPT, "encrypted" },
	{ DB_AM_FIXEDLEN, "fixed-length records" },
	{ 0x1000, "in-memory" },
	{ 0x4000, "file is being renamed" },
	{ 0x8000, "changes not logged" },
	{ DB_AM_OPEN_CALLED, "open called" },
	{ 0x20000, "pad value" },
	{ DB_AM_PGDEF, "default page size" },
	{ 0x80000, "read-only" },
	{ 0x100000, "read-uncommitted" },
	{ DB_AM_RECNUM, "Btree record numbers" },
	{ 0x400000, "opened for recovery" },
	{ DB_AM_RENUMBER, "renumber" },
	{ 0x1000000, "no reverse splits" },
	{ 0x2000000, "secondary" },
	{ 0x4000000, "load on open" },
	{ 0x8000000, "subdatabases" },
	{ DB_AM_SWAP, "needswap" },
	{ 0x20000000, "transactional" },
	{ DB_AM_VERIFYING, "verifier" },
	{ 0, NULL }
};

/* The names of the handle's flags. */
const FN *
__db_get_flags_fn(void)
{
	return (__db_handle_fn);
}

static void
__db_print_bytes_line(ENV *env, DB_MSG_BUFFER *mbp, const uint8_t *bytes,
    uint32_t len)
{
	__db_print_bytes(env, mbp, bytes, len);
	DB_MSGBUF_FLUSH(env, mbp);
}

void
__db_print_offpage_ref(ENV *env, DB_MSG_BUFFER *mbp, const BOVFLREF *ref)
{
	switch (B_TYPE(ref->type)) {
	case B_DUPREF:
		__db_msgbuf_append(env, mbp, "duplicate: page: %4lu",
		    (unsigned long)ref->pgno);
		break;
	case B_OVFLREF:
		__db_msgbuf_append(env, mbp,
		    "overflow: total len: %4lu page: %4lu",
		    (unsigned long)ref->tlen, (unsigned long)ref->pgno);
		break;
	default:
		break;
	}
	DB_MSGBUF_FLUSH(env, mbp);
}

/* The free list of a meta page, ten entries a line. */
static void
__db_print_free_list(DB *dbp, const DB_META_HDR *meta)
{
	DB_MSG_BUFFER mb;
	ENV *env;
	PAGE *h;
	db_pgno_t pgno;
	uint32_t n;
	const char *sep;
	int ret;

	env = dbp->env;
	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(env, &mb, "\tfree list: %lu",
	    (unsigned long)meta->free);
	sep = ", ";
	/* A list longer than the file loops: stop at the file's length. */
	for (pgno = meta->free, n = 0; pgno != PGNO_INVALID &&
	    n <= meta->last_pgno; ++n) {
		if ((ret = __memp_page_get(dbp->cache_file, &pgno, NULL, NULL,
		    0, &h)) != 0) {
			DB_MSGBUF_FLUSH(env, &mb);
			__db_msg(env, "Unable to retrieve free-list page: %lu: %s",
			    (unsigned long)pgno, db_strerror(ret));
			break;
		}
		pgno = NEXT_PGNO(h);
		(void)__memp_fput(dbp->cache_file, NULL, h, dbp->priority);
		__db_msgbuf_append(env, &mb, "%s%lu", sep,
		    (unsigned long)pgno);
		if ((n + 1) % 10 == 0) {
			DB_MSGBUF_FLUSH(env, &mb);
			sep = "\t";
		} else
			sep = ", ";
	}
	DB_MSGBUF_FLUSH(env, &mb);
	__db_msg(env, "\tlast_pgno: %lu", (unsigned long)meta->last_pgno);
}

void
__db_print_meta_header(DB *dbp, const DB_META_HDR *meta, const FN *fn,
    uint32_t flags)
{
	DB_MSG_BUFFER mb;
	ENV *env;
	int i;

	env = dbp->env;
	__db_msg(env, "\tmagic: %#lx", (unsigned long)meta->magic);
	__db_msg(env, "\tversion: %lu", (unsigned long)meta->version);
	__db_msg(env, "\tpagesize: %lu", (unsigned long)meta->pagesize);
	__db_msg(env, "\ttype: %lu", (unsigned long)meta->type);
	__db_msg(env, "\tmetaflags %#lx", (unsigned long)meta->metaflags);
	__db_msg(env, "\tkeys: %lu\trecords: %lu",
	    (unsigned long)meta->key_count, (unsigned long)meta->record_count);
	if (meta->nparts != 0)
		__db_msg(env, "\tnparts: %lu", (unsigned long)meta->nparts);
	if (!(flags & PRINT_STABLE_ONLY))
		__db_print_free_list(dbp, meta);
	if (fn != NULL) {
		DB_MSGBUF_INIT(&mb);
		__db_msgbuf_append(env, &mb, "\tflags: %#lx",
		    (unsigned long)meta->flags);
		__db_print_flags(env, &mb, meta->flags, fn, " (", ")");
		DB_MSGBUF_FLUSH(env, &mb);
	}
	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(env, &mb, "\tuid: ");
	for (i = 0; i < DB_FILE_ID_SIZE; ++i)
		__db_msgbuf_append(env, &mb, i == 0 ? "%x" : " %x",
		    (unsigned)meta->uid[i]);
	DB_MSGBUF_FLUSH(env, &mb);
}

int
__db_print_btree_meta(DB *dbp, const DB_BTREE_META *meta, uint32_t flags)
{
	ENV *env;

	env = dbp->env;
	__db_print_meta_header(dbp, &meta->dbmeta, __db_btmeta_fn, flags);
	__db_msg(env, "\tminkey: %lu", (unsigned long)meta->minkey);
	if (dbp->type == DB_RECNO)
		__db_msg(env, "\tre_len: %#lx re_pad: %#lx",
		    (unsigned long)meta->re_len, (unsigned long)meta->re_pad);
	__db_msg(env, "\troot: %lu", (unsigned long)meta->root);
	return (0);
}

int
__db_print_hash_meta(DB *dbp, const HASH_METAPAGE *meta, uint32_t flags)
{
	DB_MSG_BUFFER mb;
	ENV *env;
	int i;

	env = dbp->env;
	__db_print_meta_header(dbp, &meta->dbmeta, __db_hmeta_fn, flags);
	__db_msg(env, "\tmax_bucket: %lu", (unsigned long)meta->max_bucket);
	__db_msg(env, "\thigh_mask: %#lx", (unsigned long)meta->high_mask);
	__db_msg(env, "\tlow_mask:  %#lx", (unsigned long)meta->low_mask);
	__db_msg(env, "\tffactor: %lu", (unsigned long)meta->ffactor);
	__db_msg(env, "\tnelem: %lu", (unsigned long)meta->nelem);
	__db_msg(env, "\th_charkey: %#lx", (unsigned long)meta->h_charkey);
	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(env, &mb, "\tspare points: ");
	for (i = 0; i < NCACHED; ++i)
		__db_msgbuf_append(env, &mb, "%lu ",
		    (unsigned long)meta->spares[i]);
	DB_MSGBUF_FLUSH(env, &mb);
	return (0);
}

int
__db_print_queue_meta(DB *dbp, const QMETA *meta, uint32_t flags)
{
	ENV *env;

	env = dbp->env;
	__db_print_meta_header(dbp, &meta->dbmeta, NULL, flags);
	__db_msg(env, "\tfirst_recno: %lu", (unsigned long)meta->first_recno);
	__db_msg(env, "\tcur_recno: %lu", (unsigned long)meta->cur_recno);
	__db_msg(env, "\tre_len: %#lx re_pad: %lu",
	    (unsigned long)meta->re_len, (unsigned long)meta->re_pad);
	__db_msg(env, "\trec_page: %lu", (unsigned long)meta->rec_page);
	__db_msg(env, "\tpage_ext: %lu", (unsigned long)meta->page_ext);
	return (0);
}

/*
 * __db_print_hash_item --
 *	One item of a hash page, len bytes from its type byte: a key or
 *	data item, an on-page duplicate set (each duplicate framed by its
 *	length before and after), an overflow or an off-page duplicate
 *	reference.  EINVAL for an unknown kind.
 */
static int
__db_print_hash_item(DB *dbp, DB_MSG_BUFFER *mbp, const uint8_t *item,
    uint32_t len)
{
	ENV *env;
	uint32_t pgno, pos, tlen;
	uint16_t dlen;

	env = dbp->env;
	if (len == 0) {
		DB_MSGBUF_FLUSH(env, mbp);
		__db_msg(env, "ILLEGAL HASH PAGE TYPE: %lu", 0UL);
		return (EINVAL);
	}
	switch (item[0]) {
	case H_ONPAGE:
		__db_print_bytes_line(env, mbp, item + 1, len - 1);
		return (0);
	case H_ONDUP:
		__db_msgbuf_append(env, mbp, "Duplicates:");
		DB_MSGBUF_FLUSH(env, mbp);
		for (pos = 1; pos + 2 <= len; pos += (uint32_t)dlen + 4) {
			memcpy(&dlen, item + pos, sizeof(dlen));
			if (pos + 2 + dlen > len)
				break;
			__db_msgbuf_append(env, mbp, "\t\t");
			__db_print_bytes_line(env, mbp, item + pos + 2, dlen);
		}
		return (0);
	case H_OFFPAGE:
		if (len < HOFFPAGE_SIZE)
			break;
		memcpy(&pgno, item + 4, sizeof(pgno));
		memcpy(&tlen, item + 8, sizeof(tlen));
		__db_msgbuf_append(env, mbp,
		    "overflow: total len: %4lu page: %4lu",
		    (unsigned long)tlen, (unsigned long)pgno);
		DB_MSGBUF_FLUSH(env, mbp);
		return (0);
	case H_OFFDUP:
		if (len < HOFFDUP_SIZE)
			break;
		memcpy(&pgno, item + 4, sizeof(pgno));
		__db_msgbuf_append(env, mbp, "%4lu [offpage dups]",
		    (unsigned long)pgno);
		DB_MSGBUF_FLUSH(env, mbp);
		return (0);
	default:
		break;
	}
	DB_MSGBUF_FLUSH(env, mbp);
	__db_msg(env, "ILLEGAL HASH PAGE TYPE: %lu", (unsigned long)item[0]);
	return (EINVAL);
}

/*
 * __db_print_queue_records --
 *	The set records of a queue data page: a flags byte and the record's
 *	bytes each, in slots of the record length rounded up to 4 bytes.
 */
static int
__db_print_queue_records(DB *dbp, const PAGE *h)
{
	DB_MSG_BUFFER mb;
	ENV *env;
	QUEUE_SETTINGS *q;
	const uint8_t *pg;
	uint64_t off, recno, slot;

	env = dbp->env;
	if ((q = (QUEUE_SETTINGS *)dbp->q_internal) == NULL || q->rec_page == 0)
		return (0);
	pg = (const uint8_t *)h;
	slot = QAM_SLOT_SIZE(q->re_len);
	recno = (uint64_t)(PGNO(h) - 1) * q->rec_page + 1;
	DB_MSGBUF_INIT(&mb);
	for (off = QAM_PAGE_OVERHEAD(dbp);
	    off + 1 + q->re_len <= dbp->page_size; off += slot, ++recno) {
		if (!(pg[off] & QAM_SLOT_SET))
			continue;
		__db_msgbuf_append(env, &mb, "%s",
		    (pg[off] & QAM_SLOT_VALID) ? "\t" : "       D");
		__db_msgbuf_append(env, &mb, "[%03lu] %4lu ",
		    (unsigned long)recno, (unsigned long)off);
		__db_print_bytes_line(env, &mb, pg + off + 1, q->re_len);
	}
	return (0);
}

/* One item of a B-tree or recno page; EINVAL for an unknown kind. */
static int
__db_print_item(DB *dbp, DB_MSG_BUFFER *mbp, const PAGE *h,
    const uint8_t *item, uint32_t room)
{
	BINTERNAL bi;
	BOVFLREF ref;
	ENV *env;
	RINTERNAL ri;
	uint16_t len;

	env = dbp->env;
	switch (TYPE(h)) {
	case P_IBTREE:
		if (room < BINTERNAL_HSIZE) {
			DB_MSGBUF_FLUSH(env, mbp);
			return (EINVAL);
		}
		memcpy(&bi, item, BINTERNAL_HSIZE);
		if (F_ISSET(dbp, DB_AM_RECNUM))
			__db_msgbuf_append(env, mbp, "count: %4lu ",
			    (unsigned long)bi.nrecs);
		__db_msgbuf_append(env, mbp, "pgno: %4lu type: %lu ",
		    (unsigned long)bi.pgno, (unsigned long)bi.type);
		switch (B_TYPE(bi.type)) {
		case B_ONPAGE:
			__db_print_bytes_line(env, mbp, item + BINTERNAL_HSIZE,
			    bi.len > room - BINTERNAL_HSIZE ?
			    room - BINTERNAL_HSIZE : bi.len);
			return (0);
		case B_DUPREF:
		case B_OVFLREF:
			if (room < BINTERNAL_HSIZE + BOVFLREF_SIZE)
				break;
			memcpy(&ref, item + BINTERNAL_HSIZE, sizeof(ref));
			__db_print_offpage_ref(env, mbp, &ref);
			return (0);
		default:
			break;
		}
		DB_MSGBUF_FLUSH(env, mbp);
		__db_msg(env, "ILLEGAL BINTERNAL TYPE: %lu",
		    (unsigned long)B_TYPE(bi.type));
		return (EINVAL);
	case P_RECNO_INTERNAL:
		if (room < RINTERNAL_SIZE) {
			DB_MSGBUF_FLUSH(env, mbp);
			return (EINVAL);
		}
		memcpy(&ri, item, sizeof(ri));
		__db_msgbuf_append(env, mbp, "entries %4lu pgno %4lu",
		    (unsigned long)ri.nrecs, (unsigned long)ri.pgno);
		DB_MSGBUF_FLUSH(env, mbp);
		return (0);
	default:
		if (room < BLEAF_HSIZE)
			break;
		memcpy(&len, item, sizeof(len));
		switch (B_TYPE(item[2])) {
		case B_ONPAGE:
			__db_print_bytes_line(env, mbp, item + BLEAF_HSIZE,
			    len > room - BLEAF_HSIZE ?
			    room - BLEAF_HSIZE : len);
			return (0);
		case B_DUPREF:
		case B_OVFLREF:
			if (room < BOVFLREF_SIZE)
				break;
			memcpy(&ref, item, sizeof(ref));
			__db_print_offpage_ref(env, mbp, &ref);
			return (0);
		default:
			break;
		}
		DB_MSGBUF_FLUSH(env, mbp);
		__db_msg(env, "ILLEGAL DUPLICATE/LBTREE/LRECNO TYPE: %lu",
		    (unsigned long)B_TYPE(room < BLEAF_HSIZE ? 0 : item[2]));
		return (EINVAL);
	}
	DB_MSGBUF_FLUSH(env, mbp);
	return (EINVAL);
}

int
__db_print_page(DB *dbp, PAGE *h, uint32_t flags)
{
	DB_MSG_BUFFER mb;
	ENV *env;
	const uint8_t *pg;
	const char *sep, *name;
	uint32_t end, i, offset, over, pgsize, prev_off;
	uint16_t off16;
	uint8_t type;
	int deleted, ret;

	env = dbp->env;
	prev_off = 0;
	pg = (const uint8_t *)h;
	pgsize = dbp->page_size;
	over = P_OVERHEAD(dbp);
	type = TYPE(h);
	if ((flags & PRINT_STABLE_ONLY) && type == P_INVALID)
		return (0);
	if ((name = __db_page_type_name(type)) == NULL) {
		__db_msg(env, "ILLEGAL PAGE TYPE: page: %lu type: %lu",
		    (unsigned long)PGNO(h), (unsigned long)type);
		return (EINVAL);
	}
	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(env, &mb, "page %lu: %s:", (unsigned long)PGNO(h),
	    name);
	if (!(flags & PRINT_STABLE_ONLY) ||
	    !(P_IS_META(type) || type == P_QAMDATA))
		__db_msgbuf_append(env, &mb, " LSN [%lu][%lu]:",
		    (unsigned long)LSN(h).file, (unsigned long)LSN(h).offset);
	__db_msgbuf_append(env, &mb, " level %lu", (unsigned long)h->level);
	if (type == P_IBTREE || type == P_RECNO_INTERNAL ||
	    (type == P_RECNO_LEAF && dbp->bt_internal != NULL &&
	    PGNO(h) == ((BTREE *)dbp->bt_internal)->bt_root))
		__db_msgbuf_append(env, &mb, " records: %lu",
		    (unsigned long)(type == P_RECNO_LEAF ? NUM_ENT(h) :
		    PREV_PGNO(h)));
	DB_MSGBUF_FLUSH(env, &mb);

	if (type == P_BTREE_META)
		return (__db_print_btree_meta(dbp, (DB_BTREE_META *)h, flags));
	if (type == P_HASH_META)
		return (__db_print_hash_meta(dbp, (HASH_METAPAGE *)h, flags));
	if (type == P_QUEUE_META)
		return (__db_print_queue_meta(dbp, (QMETA *)h, flags));
	if (P_IS_META(type)) {
		__db_print_meta_header(dbp, (DB_META_HDR *)h, NULL, flags);
		return (0);
	}
	if (type == P_QAMDATA)
		return ((flags & PRINT_ITEMS) ?
		    __db_print_queue_records(dbp, h) : 0);
	sep = "\t";
	if (type != P_IBTREE && type != P_RECNO_INTERNAL) {
		__db_msgbuf_append(env, &mb, "%sprev: %4lu next: %4lu", sep,
		    (unsigned long)PREV_PGNO(h), (unsigned long)NEXT_PGNO(h));
		sep = " ";
	}
	if (type == P_OVERFLOW) {
		__db_msgbuf_append(env, &mb, "%sref cnt: %4lu ", sep,
		    (unsigned long)OV_REF(h));
		__db_print_bytes_line(env, &mb, pg + over,
		    OV_LEN(h) > pgsize - over ? pgsize - over : OV_LEN(h));
		return (0);
	}
	__db_msgbuf_append(env, &mb, "%sentries: %4lu", sep,
	    (unsigned long)NUM_ENT(h));
	__db_msgbuf_append(env, &mb, " offset: %4lu", (unsigned long)HOFFSET(h));
	DB_MSGBUF_FLUSH(env, &mb);
	if (type == P_INVALID || !(flags & PRINT_ITEMS))
		return (0);
	ret = 0;
	for (i = 0; i < NUM_ENT(h) && over + 2 * i + 2 <= pgsize; ++i) {
		memcpy(&off16, pg + over + 2 * i, sizeof(off16));
		offset = off16;
		if (offset < over || offset >= pgsize) {
			__db_msg(env, "ILLEGAL PAGE OFFSET: indx: %lu of %lu",
			    (unsigned long)i, (unsigned long)offset);
			ret = EINVAL;
			continue;
		}
		deleted = 0;
		if (type == P_LBTREE) {
			if (i % 2 == 0 && i + 1 < NUM_ENT(h) &&
			    over + 2 * i + 4 <= pgsize) {
				memcpy(&off16, pg + over + 2 * (i + 1), 2);
				if (off16 + 3U <= pgsize &&
				    (pg[off16 + 2] & B_DELETED))
					deleted = 1;
			}
		} else if ((type == P_RECNO_LEAF || type == P_DUP_LEAF) &&
		    offset + 3 <= pgsize && (pg[offset + 2] & B_DELETED))
			deleted = 1;
		__db_msgbuf_append(env, &mb, "%s", deleted ? "       D" : "\t");
		__db_msgbuf_append(env, &mb, "[%03lu] %4lu ", (unsigned long)i,
		    (unsigned long)offset);
		if (type == P_HASH || type == P_HASH_UNSORTED) {
			/* An item ends where the one before it starts. */
			end = i == 0 ? pgsize : prev_off;
			if (__db_print_hash_item(dbp, &mb, pg + offset,
			    end > offset ? end - offset : 0) != 0)
				ret = EINVAL;
		} else if (__db_print_item(dbp, &mb, h, pg + offset,
		    pgsize - offset) != 0)
			ret = EINVAL;
		prev_off = offset;
	}
	return (ret);
}

void
__db_print_handle(DB *dbp, uint32_t flags)
{
	BTREE *t;
	DB_MSG_BUFFER mb;
	ENV *env;
	HASH_SETTINGS *h;
	QUEUE_SETTINGS *q;

	env = dbp->env;
	__db_msg(env, "In-memory DB structure:");
	DB_MSGBUF_INIT(&mb);
	__db_msgbuf_append(env, &mb, "%s: %#lx", __db_type_name(dbp->type),
	    (unsigned long)dbp->flags);
	__db_print_flags(env, &mb, dbp->flags, __db_get_flags_fn(), " (", ")");
	DB_MSGBUF_FLUSH(env, &mb);
	if (dbp->type == DB_HASH && (h = HASH_OF(dbp)) != NULL) {
		__db_msg(env, "meta_pgno: %lu", (unsigned long)h->meta_pgno);
		__db_msg(env, "h_ffactor: %lu", (unsigned long)h->h_ffactor);
		__db_msg(env, "h_nelem: %lu", (unsigned long)h->h_nelem);
		if (!(flags & PRINT_STABLE_ONLY))
			__db_msg(env, "h_hash: %#lx",
			    (unsigned long)(uintptr_t)h->h_hash);
		return;
	}
	if (dbp->type == DB_QUEUE && (q = (QUEUE_SETTINGS *)dbp->q_internal) != NULL) {
		__db_msg(env, "q_meta: %lu", (unsigned long)q->q_meta);
		__db_msg(env, "q_root: %lu", (unsigned long)q->q_root);
		__db_msg(env, "re_pad: %#lx re_len: %lu",
		    (unsigned long)q->re_pad, (unsigned long)q->re_len);
		__db_msg(env, "rec_page: %lu", (unsigned long)q->rec_page);
		__db_msg(env, "page_ext: %lu", (unsigned long)q->page_ext);
		return;
	}
	if ((dbp->type != DB_BTREE && dbp->type != DB_RECNO) ||
	    (t = (BTREE *)dbp->bt_internal) == NULL)
		return;
	__db_msg(env, "bt_meta: %lu bt_root: %lu", (unsigned long)t->bt_meta,
	    (unsigned long)t->bt_root);
	__db_msg(env, "bt_minkey: %lu", (unsigned long)t->bt_minkey);
	if (!(flags & PRINT_STABLE_ONLY)) {
		__db_msg(env, "bt_compare: %#lx bt_prefix: %#lx",
		    (unsigned long)(uintptr_t)t->bt_compare,
		    (unsigned long)(uintptr_t)t->bt_prefix);
		__db_msg(env, "bt_compress: %#lx bt_decompress: %#lx",
		    (unsigned long)(uintptr_t)t->bt_compress,
		    (unsigned long)(uintptr_t)t->bt_decompress);
	}
	__db_msg(env, "bt_lpgno: %lu", (unsigned long)t->bt_lpgno);
	if (dbp->type != DB_RECNO)
		return;
	__db_msg(env, "re_pad: %#lx re_delim: %#lx re_len: %lu re_source: %s",
	    (unsigned long)t->re_pad, (unsigned long)t->re_delim,
	    (unsigned long)t->re_len, t->re_source == NULL ? "" : t->re_source);
	__db_msg(env, "re_modified: %d re_eof: %d re_last: %lu",
	    t->re_modified, t->re_eof, (unsigned long)t->re_last);
}

/*
 * __db_print_pgno --
 *	Fetch one page through the cache, print it and release it.  A page
 *	that cannot be printed whole does not end the caller's walk; a fetch
 *	or release error does.
 */
static int
__db_print_pgno(DB *dbp, DB_TXN *txn, db_pgno_t pgno, uint32_t flags)
{
	PAGE *h;
	int ret;

	if ((ret = __memp_page_get(dbp->cache_file, &pgno, NULL, txn,
	    0, &h)) != 0)
		return (ret);
	(void)__db_print_page(dbp, h, flags);
	return (__memp_fput(dbp->cache_file, NULL, h, dbp->priority));
}

int
__db_print_all_pages(DB *dbp, DB_TXN *txn, uint32_t flags)
{
	db_pgno_t i, last;
	int ret;

	/* A queue's pages go in record order, its extent files too. */
	if (dbp->type == DB_QUEUE)
		return (__qam_print_pages(dbp, txn, flags));
	if ((ret = dbp->cache_file->get_last_pgno(dbp->cache_file, &last)) != 0)
		return (ret);
	for (i = 0; i <= last; ++i)
		if ((ret = __db_print_pgno(dbp, txn, i, flags)) != 0)
			return (ret);
	return (0);
}

/*
 * __db_print_page_by_number --
 *	Print one page with its items, for a debugger session.
 */
int
__db_print_page_by_number(DB *dbp, DB_TXN *txn, db_pgno_t pgno)
{
	return (__db_print_pgno(dbp, txn, pgno, PRINT_ITEMS));
}

/*
 * __db_loadme --
 *	Nothing but a place for a debugger to stop at.
 */
void
__db_loadme(void)
{
	int pid;

	__os_id(NULL, &pid, NULL);
}

/*
 * __db_dumptree --
 *	Print an open database's handle and every page, to name when given
 *	(in place of the environment's message file for the call).
 */
int
__db_dumptree(DB *dbp, DB_TXN *txn, const char *op, const char *name)
{
	DB_ENV *dbenv;
	FILE *fp, *orig;
	uint32_t flags;
	int ret;

	dbenv = dbp->dbenv;
	for (flags = 0; op != NULL && *op != '\0'; ++op)
		switch (*op) {
		case 'a':
			flags |= PRINT_ITEMS;
			break;
		case 'h':
			break;
		case 'r':
			flags |= PRINT_STABLE_ONLY;
			break;
		default:
			return (EINVAL);
		}
	fp = orig = NULL;
	if (name != NULL) {
		if ((fp = fopen(name, "w")) == NULL)
			return (__os_get_errno());
		dbenv->get_msgfile(dbenv, &orig);
		dbenv->set_msgfile(dbenv, fp);
	}
	__db_print_handle(dbp, flags);
	__db_msg(dbp->env, "%s", "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=");
	ret = __db_print_all_pages(dbp, txn, flags);
	if (fp != NULL) {
		(void)fclose(fp);
		dbenv->set_msgfile(dbenv, orig);
	}
	return (ret);
}
