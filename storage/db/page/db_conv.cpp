/*
 * db/page/db_conv.cpp --
 *	The page-in and page-out filters the buffer pool runs on every page
 *	of a database file: checksums are verified before a page is
 *	decrypted and converted to host order, and computed after it is
 *	converted to the file's order and encrypted, so that a stored
 *	checksum always covers the page as it lies on disk.  Byte swapping
 *	of whole pages, of metadata headers and of page images in log
 *	records, and the host's byte order.
 *
 *	A file is outside input: a page of unknown type or an item of
 *	unknown kind is the page-format error (DB_RUNRECOVERY), an item
 *	offset past the page end is left alone, and nothing is read or
 *	written outside the page.
 */
#include "kdb_int.h"

#define	SWAP32(p)	do {						\
	uint8_t *__p = (uint8_t *)(p), __t;				\
	__t = __p[0]; __p[0] = __p[3]; __p[3] = __t;			\
	__t = __p[1]; __p[1] = __p[2]; __p[2] = __t;			\
} while (0)
#define	SWAP16(p)	do {						\
	uint8_t *__p = (uint8_t *)(p), __t;				\
	__t = __p[0]; __p[0] = __p[1]; __p[1] = __t;			\
} while (0)

static inline uint16_t
__db_get16(const uint8_t *p)
{
	uint16_t v;

	memcpy(&v, p, 2);
	return (v);
}

int
__db_isbigendian(void)
{
	union {
		uint32_t l;
		uint8_t c[4];
	} u;

	u.l = 1;
	return (u.c[3] == 1);
}

/*
 * __db_check_byteorder --
 *	0 for the host's order (0, or the host's own number), the swap
 *	result for the other order, EINVAL for anything else.
 */
int
__db_check_byteorder(ENV *env, int lorder)
{
	int little;

	little = (env->flags & ENV_LITTLE_ENDIAN_HOST) != 0;
	switch (lorder) {
	case 0:
		return (0);
	case 1234:
		return (little ? 0 : DB_BYTEORDER_SWAP);
	case 4321:
		return (little ? DB_BYTEORDER_SWAP : 0);
	default:
		__db_errx(env,
	    "unsupported byte order, only big and little-endian supported");
		return (EINVAL);
	}
}

/* The page of a file hole: type 0, zero LSN, page number 0. */
static int
__db_is_hole(const PAGE *p)
{
	return (p->type == P_INVALID && IS_ZERO_LSN(p->lsn) && p->pgno == 0);
}

/* Swap the integer fields of a page header. */
static void
__db_swap_header(PAGE *p)
{
	SWAP32(&p->lsn.file);
	SWAP32(&p->lsn.offset);
	SWAP32(&p->pgno);
	SWAP32(&p->prev_pgno);
	SWAP32(&p->next_pgno);
	SWAP16(&p->entries);
	SWAP16(&p->hf_offset);
}

/*
 * __db_swap_meta_header --
 *	Swap the integer fields of a metadata header (both directions); the
 *	single bytes at 24-27 and the file id stay as they are.
 */
void
__db_swap_meta_header(DB_META_HDR *meta)
{
	static const uint8_t offs[] = { 0, 4, 8, 12, 16, 20, 28, 32, 36, 40,
	    44, 48 };
	size_t i;

	for (i = 0; i < sizeof(offs); ++i)
		SWAP32((uint8_t *)meta + offs[i]);
}

/*
 * Swap a metadata page whole: a hash or queue meta page by its access
 * method; otherwise the generic header, and for a B-tree the minimum
 * keys, record length, pad, root and encryption magic.
 */
static void
__db_swap_meta_page(ENV *env, PAGE *p)
{
	static const uint16_t bt_offs[] = { 76, 80, 84, 88, 460 };
	size_t i;

	if (p->type == P_HASH_META) {
		(void)__ham_meta_swap(env, p);
		return;
	}
	if (p->type == P_QUEUE_META) {
		(void)__qam_meta_swap(env, p);
		return;
	}
	__db_swap_meta_header((DB_META_HDR *)p);
	if (p->type == P_BTREE_META)
		for (i = 0; i < sizeof(bt_offs) / sizeof(bt_offs[0]); ++i)
			SWAP32((uint8_t *)p + bt_offs[i]);
}

/* Swap the set of on-page hash duplicates that runs from p to end. */
static int
__db_swap_hash_dups(uint8_t *p, uint8_t *end, int pgin)
{
	uint16_t len;

	while (p < end) {
		if (end - p < 2)
			return (EINVAL);
		if (pgin)
			SWAP16(p);
		len = __db_get16(p);
		if (!pgin)
			SWAP16(p);
		if ((size_t)(end - p) < (size_t)len + 4)
			return (EINVAL);
		p += 2 + len;
		if (pgin)
			SWAP16(p);
		else
			SWAP16(p);
		p += 2;
	}
	return (0);
}

/* Swap one item at offset off of a page of type t; 0 or EINVAL. */
static int
__db_swap_item(uint8_t *pg, size_t pgsize, uint32_t off, uint32_t t,
    uint32_t prev_off, int pgin)
{
	uint8_t *item, *end;
	size_t room;

	item = pg + off;
	room = pgsize - off;
	switch (t) {
	case P_HASH_UNSORTED:
	case P_HASH:
		switch (item[0]) {
		case 1:
			return (0);
		case 2:
			end = pg + (prev_off <= pgsize && prev_off > off ?
			    prev_off : pgsize);
			return (__db_swap_hash_dups(item + 1, end, pgin));
		case 3:
			if (room < 12)
				return (EINVAL);
			SWAP32(item + 4);
			SWAP32(item + 8);
			return (0);
		case 4:
			if (room < 8)
				return (EINVAL);
			SWAP32(item + 4);
			return (0);
		}
		return (EINVAL);
	case P_IBTREE:
		if (room < BINTERNAL_HSIZE)
			return (EINVAL);
		SWAP16(item);
		SWAP32(item + 4);
		SWAP32(item + 8);
		switch (B_TYPE(item[2])) {
		case B_ONPAGE:
			return (0);
		case B_DUPREF:
		case B_OVFLREF:
			if (room < BINTERNAL_HSIZE + BOVFLREF_SIZE)
				return (EINVAL);
			SWAP32(item + 16);
			SWAP32(item + 20);
			return (0);
		}
		return (EINVAL);
	case P_RECNO_INTERNAL:
		if (room < RINTERNAL_SIZE)
			return (EINVAL);
		SWAP32(item);
		SWAP32(item + 4);
		return (0);
	default:		/* The leaves. */
		if (room < BLEAF_HSIZE)
			return (EINVAL);
		switch (B_TYPE(item[2])) {
		case B_ONPAGE:
			SWAP16(item);
			return (0);
		case B_DUPREF:
		case B_OVFLREF:
			if (room < BOVFLREF_SIZE)
				return (EINVAL);
			SWAP32(item + 4);
			SWAP32(item + 8);
			return (0);
		}
		return (EINVAL);
	}
}

/*
 * __db_swap_page --
 *	Convert a data page between the file's byte order and the host's:
 *	pgin 1 from file to host, 0 from host to file.  Index entries are
 *	used in host order; an entry at or past the page end is left alone.
 */
int
__db_swap_page(DB *dbp, uint32_t pgno, PAGE *pagep, size_t pgsize, int pgin)
{
	uint8_t *pg;
	uint16_t *inp, off, prev;
	uint32_t i, n, overhead, t;
	int hash, ret;

	if (pgsize == 0)
		return (0);
	pg = (uint8_t *)pagep;
	overhead = P_OVERHEAD(dbp);
	if (pgsize < SIZEOF_PAGE)
		return (__db_page_format_error(dbp->env, pgno));
	if (pgin)
		__db_swap_header(pagep);
	t = pagep->type;
	n = pagep->entries;
	inp = (uint16_t *)(pg + overhead);
	hash = t == P_HASH || t == P_HASH_UNSORTED;
	ret = 0;
	switch (t) {
	case P_INVALID:
	case P_OVERFLOW:
	case P_QAMDATA:
		goto done;
	case P_HASH_UNSORTED:
	case P_HASH:
	case P_IBTREE:
	case P_RECNO_INTERNAL:
	case P_LBTREE:
	case P_RECNO_LEAF:
	case P_DUP_LEAF:
		break;
	default:
		goto format;
	}
	/* The index array must lie inside the page. */
	if (overhead + 2 * (size_t)n > pgsize)
		goto format;
	for (i = 0; i < n; ++i) {
		if (pgin)
			SWAP16(&inp[i]);
		off = inp[i];
		/* A hash page's entries are all converted after its items. */
		prev = 0;
		if (i > 0) {
			prev = inp[i - 1];
			if (!pgin && !hash)
				SWAP16(&prev);
		}
		/* A key shared by on-page duplicates is converted once. */
		if (t == P_LBTREE && i >= 2) {
			uint16_t two = inp[i - 2];
			if (!pgin)
				SWAP16(&two);
			if (off == two)
				goto next;
		}
		if (off < overhead || off >= pgsize)
			goto next;
		if (__db_swap_item(pg, pgsize, off, t,
		    i == 0 ? (uint32_t)pgsize : prev, pgin) != 0)
			goto format;
next:		if (!pgin && !hash)
			SWAP16(&inp[i]);
	}
	if (!pgin && hash)
		for (i = 0; i < n; ++i)
			SWAP16(&inp[i]);
done:	if (!pgin)
		__db_swap_header(pagep);
	return (ret);

format:	return (__db_page_format_error(dbp->env, pgno));
}

/*
 * __db_swap_logged_page --
 *	Convert a page image of a log record, and its separate item bytes
 *	when data is given, in place (pgin 1) or, on the way out, into a
 *	buffer of the library's own (data's DB_DBT_APPMALLOC) that the
 *	writer frees.
 */
int
__db_swap_logged_page(DB *dbp, uint8_t *image, uint32_t len, DBT *data,
    int pgin)
{
	ENV *env;
	PAGE *pagep;
	uint8_t *buf, *out;
	uint32_t pgno, hoff, t;
	int ret;

	env = dbp->env;
	if (len < SIZEOF_PAGE)
		return (__db_page_format_error(env, 0));
	pagep = (PAGE *)image;
	t = pagep->type;
	if (P_IS_META(t)) {
		if (len < sizeof(DB_META_HDR))
			return (__db_page_format_error(env, 0));
		if (len >= DB_META_SIZE)
			__db_swap_meta_page(env, pagep);
		else
			__db_swap_meta_header((DB_META_HDR *)image);
		return (0);
	}
	if (t == P_INVALID || t == P_OVERFLOW || t == P_QAMDATA)
		data = NULL;
	if (data == NULL || data->size == 0)
		return (__db_swap_page(dbp, 0, pagep, len, pgin));

	memcpy(&pgno, image + 8, 4);
	memcpy(&hoff, image + 22, 2);
	hoff &= 0xffff;
	if (pgin) {
		SWAP32(&pgno);
		hoff = (uint16_t)((hoff >> 8) | (hoff << 8));
	}
	if (hoff < len)
		return (__db_page_format_error(env, pgno));
	DB_RET(__os_calloc(env, 1, (size_t)hoff + data->size, &buf));
	memcpy(buf, image, len);
	memcpy(buf + hoff, data->data, data->size);
	if ((ret = __db_swap_page(dbp, pgno, (PAGE *)buf,
	    (size_t)hoff + data->size, pgin)) != 0)
		goto err;
	memcpy(image, buf, len);
	if (pgin)
		memcpy(data->data, buf + hoff, data->size);
	else {
		DB_ERR(__os_malloc(env, data->size, &out));
		memcpy(out, buf + hoff, data->size);
		data->data = out;
		data->flags |= DB_DBT_APPMALLOC;
	}
err:	__os_free(env, buf);
	return (ret);
}

/* What the checksum of page p covers, where it lies, and its form. */
static void
__db_chksum_span(DB *dbp, PAGE *p, size_t pgsize, size_t *lenp,
    size_t *offp, int *is_hmacp)
{
	ENV *env;
	DB_META_HDR *meta;

	env = dbp->env;
	if (P_IS_META(p->type)) {
		meta = (DB_META_HDR *)p;
		if (meta->metaflags & DB_META_CHKSUM)
			dbp->flags |= DB_AM_CHKSUM;
		else
			dbp->flags &= ~(uint32_t)DB_AM_CHKSUM;
		*is_hmacp = meta->encrypt_alg != 0 ||
		    (dbp->flags & DB_AM_ENCRYPT) != 0;
		*offp = DB_META_CHKSUM_OFF;
		*lenp = DB_META_SIZE;
	} else if (__db_is_hole(p)) {
		*is_hmacp = 0;
		*offp = 0;
		*lenp = 0;
	} else {
		*is_hmacp = env->crypto_handle != NULL;
		*offp = DB_CHKSUM_OFF;
		*lenp = pgsize;
	}
}

/* Encryption span of page p: offset 64 to its end, or to 512. */
static size_t
__db_crypt_span(const PAGE *p, size_t pgsize, size_t *ivoffp)
{
	if (P_IS_META(p->type)) {
		*ivoffp = DB_META_IV_OFF;
		return (DB_META_SIZE - DB_CRYPTO_OVERHEAD);
	}
	*ivoffp = DB_IV_OFF;
	return (pgsize - DB_CRYPTO_OVERHEAD);
}

int
__db_page_decrypt(ENV *env, DB *dbp, PAGE *pagep)
{
	DB_CIPHER *db_cipher;
	size_t ivoff, len;

	if (!(dbp->flags & DB_AM_ENCRYPT))
		return (0);
	db_cipher = env->crypto_handle;
	DB_ASSERT(env, db_cipher != NULL);
	DB_ASSERT(env, dbp->flags & DB_AM_CHKSUM);
	DB_ASSERT(env, db_cipher->adj_size(DB_CRYPTO_OVERHEAD) == 0);
	if (__db_is_hole(pagep))
		return (0);
	len = __db_crypt_span(pagep, dbp->page_size, &ivoff);
	return (db_cipher->decrypt(env, db_cipher->cipher_state,
	    (uint8_t *)pagep + ivoff, (uint8_t *)pagep + DB_CRYPTO_OVERHEAD,
	    len));
}

int
__db_page_encrypt_checksum(ENV *env, DB *dbp, PAGE *pagep)
{
	DB_CIPHER *db_cipher;
	const uint8_t *key;
	size_t ivoff, len, off;

	key = NULL;
	if (dbp->flags & DB_AM_ENCRYPT) {
		db_cipher = env->crypto_handle;
		DB_ASSERT(env, db_cipher != NULL);
		DB_ASSERT(env, dbp->flags & DB_AM_CHKSUM);
		DB_ASSERT(env, db_cipher->adj_size(DB_CRYPTO_OVERHEAD) == 0);
		len = __db_crypt_span(pagep, dbp->page_size, &ivoff);
		DB_RET(db_cipher->encrypt(env, db_cipher->cipher_state,
		    (uint8_t *)pagep + ivoff,
		    (uint8_t *)pagep + DB_CRYPTO_OVERHEAD, len));
		key = db_cipher->mac_key;
	}
	if (dbp->flags & DB_AM_CHKSUM) {
		if (P_IS_META(pagep->type)) {
			off = DB_META_CHKSUM_OFF;
			len = DB_META_SIZE;
		} else {
			off = DB_CHKSUM_OFF;
			len = dbp->page_size;
		}
		__db_checksum_compute(NULL, pagep, len, key,
		    (uint8_t *)pagep + off);
		if ((dbp->flags & DB_AM_SWAP) && !(dbp->flags & DB_AM_ENCRYPT))
			SWAP32((uint8_t *)pagep + off);
	}
	return (0);
}

/* Build the temporary handle the filters and the swaps work with. */
static int
__db_cookie_handle(DB_ENV *dbenv, DBT *cookie, DB *dbp)
{
	DB_PAGE_COOKIE pc;

	if (cookie == NULL || cookie->size < sizeof(pc))
		return (EINVAL);
	memcpy(&pc, cookie->data, sizeof(pc));
	memset(dbp, 0, sizeof(*dbp));
	dbp->env = dbenv->env;
	dbp->flags = pc.flags;
	dbp->page_size = (uint32_t)pc.pgsize;
	dbp->type = (DBTYPE)pc.type;
	/* The page must hold its header and checksum area. */
	if (pc.pgsize < DB_META_SIZE || pc.pgsize > 65536)
		return (EINVAL);
	return (0);
}

/*
 * The page type read in: a type no file holds is the page-format error;
 * *holep says whether the page is a file hole that page-in makes an
 * empty hash page.
 */
static int
__db_am_type_check(DB *dbp, uint32_t pgno, const PAGE *pagep, int *holep)
{
	uint32_t t;

	t = pagep->type;
	*holep = 0;
	if (t == P_OLD_DUPLICATE || t >= P_PAGETYPE_MAX)
		return (__db_page_format_error(dbp->env, pgno));
	*holep = (t == P_HASH_UNSORTED || t == P_HASH ||
	    (t == P_INVALID && dbp->type != DB_QUEUE)) && pagep->pgno == 0;
	return (0);
}

/*
 * The access methods' page conversion: a file hole of a hash file (or
 * any file but a queue) read in becomes an empty hash page; with
 * DB_AM_SWAP metadata pages swap their integer fields, queue pages their
 * LSN and number, every other page its header and items.
 */
static int
__db_am_convert(DB *dbp, uint32_t pgno, PAGE *pagep, int pgin)
{
	uint32_t t;
	int hole;

	DB_RET(__db_am_type_check(dbp, pgno, pagep, &hole));
	if (pgin && hole) {
		P_INIT(pagep, dbp->page_size, pgno, 0, 0, 0, P_HASH);
		return (0);
	}
	t = pagep->type;
	if (!(dbp->flags & DB_AM_SWAP))
		return (0);
	if (P_IS_META(t)) {
		__db_swap_meta_page(dbp->env, pagep);
		return (0);
	}
	if (t == P_QAMDATA || (t == P_INVALID && dbp->type == DB_QUEUE)) {
		SWAP32(&pagep->lsn.file);
		SWAP32(&pagep->lsn.offset);
		SWAP32(&pagep->pgno);
		return (0);
	}
	return (__db_swap_page(dbp, pgno, pagep, dbp->page_size, pgin));
}

/*
 * Whether the page is blank: zeros, as a never-written page reads, or
 * zeros followed by the buffer pool's guard fill, as a page it makes past
 * the end of the file starts; the skip bytes at skip_off (where a
 * checksum would lie) are left out.
 */
static int
__db_page_is_blank(const PAGE *p, size_t pgsize, size_t skip_off,
    size_t skip)
{
	const uint8_t *b;
	size_t i;
	int fill;

	b = (const uint8_t *)p;
	for (i = 0, fill = 0; i < pgsize; ++i) {
		if (i >= skip_off && i < skip_off + skip)
			continue;
		if (b[i] == DB_OS_GUARD_BYTE && !fill)
			fill = 1;
		if (b[i] != (fill ? DB_OS_GUARD_BYTE : 0))
			return (0);
	}
	return (1);
}

/* A checksum failure: log it when it will matter to a recovery. */
static int
__db_chksum_failed(ENV *env, uint32_t pgno)
{
	DB_LSN lsn;

	if (env->lg_handle != NULL &&
	    !(env->lg_handle->flags & DBLOG_RECOVER) &&
	    __db_cksum_write(env, NULL, &lsn, 0) == 0)
		(void)__log_flush_to_lsn(env, &lsn);
	__db_errx(env, "checksum error: page %lu: catastrophic recovery "
	    "required", (unsigned long)pgno);
	return (__env_panic(env, DB_RUNRECOVERY));
}

/*
 * __db_pgin --
 *	A page read from a database file: verify its checksum, decrypt it,
 *	convert it to host order.
 */
int
__db_pgin(DB_ENV *dbenv, db_pgno_t pgno, void *pp, DBT *cookie)
{
	DB dummy;
	ENV *env;
	PAGE *pagep;
	size_t len, off;
	int is_hmac, ret;

	env = dbenv->env;
	pagep = (PAGE *)pp;
	DB_RET(__db_cookie_handle(dbenv, cookie, &dummy));
	__db_chksum_span(&dummy, pagep, dummy.page_size, &len, &off,
	    &is_hmac);
	/*
	 * A page whose header reads as a file hole but whose other bytes
	 * are not blank is either a zero page the engine wrote (its
	 * checksum matches) or a torn write whose first sector never
	 * reached the disk.  With checksums its checksum decides: a torn page is
	 * damage like any other checksum failure, never a hole to be made
	 * an empty page.
	 */
	if ((dummy.flags & DB_AM_CHKSUM) && len == 0 &&
	    !P_IS_META(pagep->type) &&
	    !__db_page_is_blank(pagep, dummy.page_size, DB_CHKSUM_OFF,
	    env->crypto_handle != NULL ? DB_MAC_KEY : sizeof(uint32_t))) {
		len = dummy.page_size;
		off = DB_CHKSUM_OFF;
		is_hmac = env->crypto_handle != NULL;
	}
	if ((dummy.flags & DB_AM_CHKSUM) && len != 0) {
		if ((dummy.flags & DB_AM_SWAP) && !is_hmac)
			SWAP32((uint8_t *)pagep + off);
		switch (ret = __db_checksum_verify(env, NULL,
		    is_hmac ? env->crypto_handle : NULL,
		    (uint8_t *)pagep + off, pagep, len, is_hmac)) {
		case 0:
			break;
		case -1:
			return (__db_chksum_failed(env, pgno));
		default:
			return (ret);
		}
	}
	if ((dummy.flags & DB_AM_ENCRYPT) && env->crypto_handle == NULL) {
		__db_errx(env, "Encrypted checksum: no encryption key "
		    "specified");
		return (EINVAL);
	}
	DB_RET(__db_page_decrypt(env, &dummy, pagep));
	DB_RET(__db_am_convert(&dummy, pgno, pagep, 1));
	/* B-tree, recno and duplicate pages are checked before use. */
	return (__bam_page_check(&dummy, pgno, pagep));
}

/*
 * __db_pgcheck --
 *	A page of a file mapped read-only, about to be handed out as it lies
 *	in the mapping: the checks __db_pgin makes, reading the page only.
 *	*asisp is 0 where __db_pgin would change the page (checksums,
 *	encryption, byte swapping, a file hole made an empty page): such a
 *	page must be read in instead.
 */
int
__db_pgcheck(DB_ENV *dbenv, db_pgno_t pgno, const void *pp, DBT *cookie,
    int *asisp)
{
	DB dummy;
	PAGE *pagep;
	int hole;

	*asisp = 0;
	DB_RET(__db_cookie_handle(dbenv, cookie, &dummy));
	if ((dummy.flags & (DB_AM_CHKSUM | DB_AM_ENCRYPT | DB_AM_SWAP)) ||
	    dbenv->env->crypto_handle != NULL)
		return (0);
	/* The checks below read the page; none writes it. */
	pagep = (PAGE *)pp;
	DB_RET(__db_am_type_check(&dummy, pgno, pagep, &hole));
	if (hole)
		return (0);
	DB_RET(__bam_page_check(&dummy, pgno, pagep));
	*asisp = 1;
	return (0);
}

/*
 * __db_pgout --
 *	A page about to be written: convert it to the file's order, encrypt
 *	it, store its checksum.
 */
int
__db_pgout(DB_ENV *dbenv, db_pgno_t pgno, void *pp, DBT *cookie)
{
	DB dummy;
	PAGE *pagep;

	pagep = (PAGE *)pp;
	DB_RET(__db_cookie_handle(dbenv, cookie, &dummy));
	if ((dummy.flags & DB_AM_ENCRYPT) && dbenv->env->crypto_handle == NULL)
		return (EINVAL);
	DB_RET(__db_am_convert(&dummy, pgno, pagep, 0));
	return (__db_page_encrypt_checksum(dbenv->env, &dummy, pagep));
}

/*
 * __db_page_cookie_init --
 *	The page filters' cookie of a handle: page size, the checksum,
 *	encryption and byte-swap settings, and the access method.
 */
void
__db_page_cookie_init(const DB *dbp, DB_PAGE_COOKIE *pc, DBT *cookie)
{
	memset(pc, 0, sizeof(*pc));
	pc->pgsize = dbp->page_size;
	pc->flags = dbp->flags & (DB_AM_CHKSUM | DB_AM_ENCRYPT | DB_AM_SWAP);
	pc->type = (uint32_t)dbp->type;
	memset(cookie, 0, sizeof(*cookie));
	cookie->data = pc;
	cookie->size = sizeof(*pc);
}

/*
 * __db_new_meta_header --
 *	The metadata header fields every access method's new metadata page
 *	sets alike: magic, version, page size and type, the checksum flag,
 *	and under encryption the algorithm and the copy of the magic the
 *	method's page keeps at *crypto_magicp.
 */
void
__db_new_meta_header(const DB *dbp, DB_META_HDR *meta, uint32_t magic,
    uint32_t version, uint8_t type, uint32_t *crypto_magicp)
{
	ENV *env;

	env = dbp->env;
	meta->magic = magic;
	meta->version = version;
	meta->pagesize = dbp->page_size;
	if (F_ISSET(dbp, DB_AM_CHKSUM))
		meta->metaflags |= DB_META_CHKSUM;
	if (F_ISSET(dbp, DB_AM_ENCRYPT)) {
		DB_ASSERT(env, env->crypto_handle != NULL &&
		    env->crypto_handle->algorithm != 0);
		meta->encrypt_alg = env->crypto_handle->algorithm;
		*crypto_magicp = magic;
	}
	meta->type = type;
}

/*
 * __db_new_page_write --
 *	Write page pgno of a file being created, held in buf in host order,
 *	through the page-out filter of the handle's settings (buf is left as
 *	the file holds it) and the logged file write, which is not durable
 *	for a not-durable handle.
 */
int
__db_new_page_write(DB *dbp, DB_TXN *txn, DB_FH *fhp, const char *name,
    db_pgno_t pgno, void *buf)
{
	DB_PAGE_COOKIE pc;
	DBT cookie;
	ENV *env;

	env = dbp->env;
	__db_page_cookie_init(dbp, &pc, &cookie);
	DB_RET(__db_pgout(env->dbenv, pgno, buf, &cookie));
	return (__fop_write_logged(env, txn, name, dbp->data_dir,
	    FILE_KIND_DATA, fhp, dbp->page_size, pgno, 0, buf,
	    dbp->page_size, 1,
	    F_ISSET(dbp, DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0));
}
