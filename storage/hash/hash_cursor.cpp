/*
 * hash/hash_cursor.cpp --
 *	The hash cursor: search, get, bulk get, put and delete over the
 *	buckets of a linear hash table, the growth of the table one bucket at
 *	a time, and the emptying of the table for DB->truncate.
 *
 *	A bucket is a chain of P_HASH pages (NEXT_PGNO/PREV_PGNO) starting
 *	at the page the meta page's spares give it; pages of a bucket group
 *	that were never written read as empty.  Pairs keep their page sorted
 *	in key order (or the application's key comparison).  Items longer
 *	than a quarter page go to overflow chains.
 *
 *	Every operation locks the hash meta page (write for changes) for as
 *	long as it runs, which serialises writers of the table; inside a
 *	transaction the lock belongs to the transaction and is held until it
 *	ends, so that no other writer builds on a change an abort may take
 *	back.  The meta page itself is pinned only while its fields are read
 *	or changed, so that page allocation (which works on the file's meta
 *	page) can run in between.
 *
 *	Every page change is logged before it is made, with the LSN the page
 *	carried: a pair added or removed (insdel), a page linked into or out
 *	of a chain (newpage), a bucket added to the table (metagroup).  A
 *	split moves each pair whose hash now selects the new bucket as a
 *	logged removal and a logged insertion.  The element count is a hint
 *	for growth and is not logged.  Without a log the pages take the
 *	not-logged LSN.
 *
 *	A cursor keeps its pair's key: when other writers moved the pair (a
 *	split, an insert before it on its page), the position is found
 *	again by key before it is used.
 *
 *	In a database with duplicates a key's data may be an H_ONDUP
 *	set (sorted by the duplicate comparison, or in insertion order);
 *	the cursor keeps the ordinal of its duplicate in the set (other
 *	cursors of the set are moved when a duplicate is added or taken out
 *	before them).  A set is changed by rewriting its pair (a logged
 *	removal and insertion).  A set that would grow past a big item moves
 *	into an off-page duplicate tree (a duplicate leaf when sorted, a
 *	record-number leaf otherwise) named by an H_OFFDUP item; gets, puts
 *	and deletes in it go through the cursor's off-page cursor, which the
 *	cursor layer drives from the root this cursor hands back.  The
 *	tree's last duplicate deleted frees the tree and takes the pair out.
 */
#include "kdb_int.h"
#include "db/db_bulk.h"
#include "db/db_am_calls.h"

#include <sched.h>

/* What an operation knows of the table: a copy of the meta fields. */
typedef struct {
	uint32_t max_bucket, high_mask, low_mask, ffactor, nelem;
	uint32_t spares[NCACHED];
} HAM_TABLE;

/*
 * The table lock of one operation: write for changes.  A transaction's
 * cursor takes it for the transaction's own locker, which keeps it until
 * the transaction resolves (a lock held again by its holder is counted,
 * not added); *lockp is then left empty, so the operation's release does
 * nothing, except for a read-committed read, whose lock the operation
 * releases.  (A read-uncommitted read is served as read-committed: the
 * table lock is also what keeps writers off the pages while it reads.)
 */
#define	HAM_LOCK_TRIES	64

static int
__ham_lock_meta(DBC *dbc, int write, DB_OPLOCK *lockp)
{
	DB_LOCK_ILOCK obj;
	DB_LOCK lock;
	DBT item;
	ENV *env;

	int i, ret;

	env = dbc->env;
	if (dbc->txn == NULL || dbc->locker == NULL ||
	    env->lk_handle == NULL || (env->flags & ENV_CDB) ||
	    (dbc->flags & (DBC_DONTLOCK | DBC_RECOVER))) {
		/*
		 * Operations hold the lock for microseconds: a few tries
		 * that yield in between take it over without the sleep and
		 * wake-up of a queued request, which would cost more than
		 * the operation itself when threads contend.
		 */
		for (i = 0; i < HAM_LOCK_TRIES; ++i) {
			ret = __am_oplock_get_flags(dbc,
			    HASH_OF(dbc->dbp)->meta_pgno, write,
			    DB_LOCK_NOWAIT, lockp);
			if (ret != DB_LOCK_NOTGRANTED)
				return (ret);
			sched_yield();
		}
		return (__am_oplock_get(dbc, HASH_OF(dbc->dbp)->meta_pgno,
		    write, lockp));
	}
	lockp->locker = NULL;
	LOCK_INIT(lockp->lock);
	obj = dbc->lock_object;
	obj.pgno = HASH_OF(dbc->dbp)->meta_pgno;
	obj.type = DB_RECORD_LOCK;
	memset(&item, 0, sizeof(item));
	item.data = &obj;
	item.size = sizeof(obj);
	ret = __lock_acquire(env, dbc->locker, 0, &item,
	    write ? DB_LOCK_WRITE : DB_LOCK_READ, &lock);
	/* A read of weaker isolation gives its lock back when it is done. */
	if (ret == 0 && !write &&
	    (dbc->flags & (DBC_READ_COMMITTED | DBC_READ_UNCOMMITTED)))
		lockp->lock = lock;
	return (ret);
}

/*
 * __ham_lock_write --
 *	A writer's locks, taken with no page latched: the table lock and the
 *	file's allocation lock.  A write may allocate or free pages (a chain
 *	page, an overflow chain, a duplicate tree, the table's growth) with
 *	pages of the bucket latched, where no wait for a lock is allowed, and
 *	which it cannot know before it has looked; holding the allocation
 *	lock from the start, its allocations and frees never wait.  The
 *	table lock keeps the table's other writers out, so the allocation
 *	lock is only asked for once it is held, without waiting: refused (a
 *	writer of another database of the file holds it), the table lock
 *	goes back while the writer waits, unless a transaction keeps it (the
 *	detector then sees both waits).  A transaction keeps the allocation
 *	lock, as its first allocation would.
 */
static int
__ham_lock_write(DBC *dbc, DB_LOCK *alockp, DB_OPLOCK *lockp)
{
	int ret;

	LOCK_INIT(*alockp);
	for (;;) {
		if ((ret = __ham_lock_meta(dbc, 1, lockp)) != 0) {
			(void)__db_alloc_lock_release(dbc, alockp);
			return (ret);
		}
		if ((ret = __db_alloc_lock_try(dbc, alockp)) != DB_ALLOC_WAIT)
			break;
		if ((ret = __am_oplock_put(dbc, lockp)) != 0 ||
		    (ret = __db_alloc_lock_wait(dbc, alockp)) != 0) {
			(void)__db_alloc_lock_release(dbc, alockp);
			return (ret);
		}
	}
	if (ret != 0)
		(void)__am_oplock_put(dbc, lockp);
	return (ret);
}

/*
 * The end of a write: the allocation lock goes first, so that the next
 * writer of the table finds it free.  ret's error is kept.
 */
static int
__ham_unlock_write(DBC *dbc, DB_LOCK *alockp, DB_OPLOCK *lockp, int ret)
{
	DB_TRET(__db_alloc_lock_release(dbc, alockp));
	DB_TRET(__am_oplock_put(dbc, lockp));
	return (ret);
}

/*
 * __ham_log_insdel --
 *	Log a pair added to or removed from page p at slot indx, and give p
 *	the record's LSN.  An added pair logs its items as they are given to
 *	__ham_pair_insert; a removed pair logs its whole items, type bytes
 *	included, which is what an undo puts back.
 */
static int
__ham_log_insdel(DBC *dbc, PAGE *p, uint32_t opcode, uint32_t indx,
    const DBT *k, const DBT *d)
{
	if (!DBC_LOGGING(dbc)) {
		LSN_NOT_LOGGED(LSN(p));
		return (0);
	}
	return (__ham_insdel_write(dbc->dbp, dbc->txn, &LSN(p), 0, opcode,
	    PGNO(p), indx, &LSN(p), k, d));
}

/*
 * __ham_log_link --
 *	Log page pgno linked between prev and next (or unlinked from them),
 *	and give each page present the record's LSN.
 */
static int
__ham_log_link(DBC *dbc, uint32_t opcode, PAGE *prev, PAGE *p, PAGE *next)
{
	DB_LSN lsn;

	if (!DBC_LOGGING(dbc))
		LSN_NOT_LOGGED(lsn);
	else
		DB_RET(__ham_newpage_write(dbc->dbp, dbc->txn, &lsn, 0, opcode,
		    prev == NULL ? PGNO_INVALID : PGNO(prev),
		    prev == NULL ? NULL : &LSN(prev), PGNO(p), &LSN(p),
		    next == NULL ? PGNO_INVALID : PGNO(next),
		    next == NULL ? NULL : &LSN(next)));
	LSN(p) = lsn;
	if (prev != NULL)
		LSN(prev) = lsn;
	if (next != NULL)
		LSN(next) = lsn;
	return (0);
}

static int
__ham_meta_pin(DBC *dbc, int write, HMETA **metap)
{
	db_pgno_t pgno;

	pgno = HASH_OF(dbc->dbp)->meta_pgno;
	return (__memp_page_get(dbc->dbp->cache_file, &pgno, dbc->thread_info,
	    dbc->txn, write ? DB_MPOOL_DIRTY : 0, metap));
}

static int
__ham_meta_unpin(DBC *dbc, HMETA *meta)
{
	return (__memp_fput(dbc->dbp->cache_file, dbc->thread_info, meta,
	    dbc->priority));
}

static int
__ham_table_read(DBC *dbc, HAM_TABLE *t)
{
	HMETA *m;

	DB_RET(__ham_meta_pin(dbc, 0, &m));
	t->max_bucket = m->max_bucket;
	t->high_mask = m->high_mask;
	t->low_mask = m->low_mask;
	t->ffactor = m->ffactor;
	t->nelem = m->nelem;
	memcpy(t->spares, m->spares, sizeof(t->spares));
	DB_RET(__ham_meta_unpin(dbc, m));
	if (t->max_bucket > t->high_mask ||
	    t->low_mask != (t->high_mask >> 1))
		return (__db_page_format_error(dbc->env,
		    HASH_OF(dbc->dbp)->meta_pgno));
	return (0);
}

static uint32_t
__ham_bucket_of(DB *dbp, const HAM_TABLE *t, const DBT *key)
{
	uint32_t h;

	h = __ham_call_hash(dbp, key->data, key->size);
	return (HAM_BUCKET(t, h));
}

static db_pgno_t
__ham_bucket_page(const HAM_TABLE *t, uint32_t bucket)
{
	return (HAM_BUCKET_TO_PAGE(t, bucket));
}

/*
 * __ham_page_pin --
 *	Pin bucket page pgno; with write it is dirty (and made when it does
 *	not exist).  A page never written is given an empty P_HASH header
 *	when written, and reads as empty (*pp NULL) otherwise.
 */
static int
__ham_page_pin(DBC *dbc, db_pgno_t pgno, int write, PAGE **pp)
{
	DB *dbp;
	PAGE *p;
	int ret;

	dbp = dbc->dbp;
	*pp = NULL;
	ret = __memp_page_get(dbp->cache_file, &pgno, dbc->thread_info, dbc->txn,
	    write ? DB_MPOOL_CREATE | DB_MPOOL_DIRTY : 0, &p);
	if (ret == DB_PAGE_NOTFOUND && !write)
		return (0);
	DB_RET(ret);
	if (PGNO(p) != pgno || TYPE(p) == P_INVALID) {
		if (PGNO(p) != PGNO_INVALID && TYPE(p) != P_INVALID)
			goto bad;
		if (!write) {
			DB_RET(__memp_fput(dbp->cache_file, dbc->thread_info, p,
			    dbc->priority));
			return (0);
		}
		/*
		 * A hole keeps its zero LSN: recovery finds it zero too and
		 * makes it a bucket page before it redoes the first change.
		 */
		__ham_page_init(dbp, p, pgno, 0, 0);
		if (!DBC_LOGGING(dbc))
			LSN_NOT_LOGGED(LSN(p));
	}
	if ((TYPE(p) != P_HASH && TYPE(p) != P_HASH_UNSORTED) ||
	    NUM_ENT(p) % 2 != 0 || HOFFSET(p) > dbp->page_size ||
	    P_OVERHEAD(dbp) + 2U * NUM_ENT(p) > HOFFSET(p))
		goto bad;
	*pp = p;
	return (0);

bad:	(void)__memp_fput(dbp->cache_file, dbc->thread_info, p, dbc->priority);
	return (__db_page_format_error(dbc->env, pgno));
}

static int
__ham_page_unpin(DBC *dbc, PAGE **pp)
{
	int ret;

	if (*pp == NULL)
		return (0);
	ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, *pp,
	    dbc->priority);
	*pp = NULL;
	return (ret);
}

/* The bytes of item indx (type byte included) and their length. */
static int
__ham_item(DB *dbp, PAGE *p, uint32_t indx, uint8_t **itemp, uint32_t *lenp)
{
	uint32_t end, off;

	end = indx == 0 ? dbp->page_size : P_INP(dbp, p)[indx - 1];
	off = P_INP(dbp, p)[indx];
	if (indx >= NUM_ENT(p) || end > dbp->page_size || off < HOFFSET(p) ||
	    off >= end)
		return (__db_page_format_error(dbp->env, PGNO(p)));
	*itemp = (uint8_t *)p + off;
	*lenp = end - off;
	if ((**itemp == H_OFFPAGE && *lenp != HOFFPAGE_SIZE) ||
	    (**itemp == H_OFFDUP && *lenp != HOFFDUP_SIZE) ||
	    (**itemp != H_OFFPAGE && **itemp != H_ONPAGE &&
	    **itemp != H_ONDUP && **itemp != H_OFFDUP))
		return (__db_page_format_error(dbp->env, PGNO(p)));
	return (0);
}

/*
 * The root of the off-page duplicate tree the data of the pair at key
 * slot indx names: 1 and *rootp when it is an H_OFFDUP item, else 0.
 */
static int
__ham_offdup_root(DB *dbp, PAGE *p, uint32_t indx, db_pgno_t *rootp)
{
	uint32_t len;
	uint8_t *item;

	if (__ham_item(dbp, p, indx + 1, &item, &len) != 0 ||
	    *item != H_OFFDUP)
		return (0);
	memcpy(rootp, item + 4, 4);
	return (1);
}

/* A reusable buffer of one operation. */
typedef struct {
	void	*data;
	uint32_t size;
} HAM_BUF;

/*
 * What the lookup of a put's key saw on its miss, so that the insert
 * does not walk the chain again: the first page with need bytes free and
 * the slot there, or else the chain's last page (PGNO_INVALID: nothing
 * seen, the insert walks the chain itself).
 */
typedef struct {
	uint32_t need;			/* The bytes the pair takes. */
	db_pgno_t pgno;			/* The page with room, */
	uint32_t indx;			/* and its slot for the pair. */
	db_pgno_t last;			/* The chain's last page. */
} HAM_SEEK;

/* The whole value of item indx: in place, or read from its chain. */
static int
__ham_item_value(DBC *dbc, PAGE *p, uint32_t indx, DBT *out, HAM_BUF *buf)
{
	uint32_t len, pgno, tlen;
	uint8_t *item;

	DB_RET(__ham_item(dbc->dbp, p, indx, &item, &len));
	memset(out, 0, sizeof(*out));
	/* The duplicates of a tree are read through the tree's cursor. */
	if (*item == H_OFFDUP)
		return (__db_page_format_error(dbc->env, PGNO(p)));
	if (*item == H_ONPAGE) {
		out->data = item + 1;
		out->size = len - 1;
		return (0);
	}
	/* A duplicate set is read element by element, never as one value. */
	if (*item != H_OFFPAGE)
		return (__db_page_format_error(dbc->env, PGNO(p)));
	memcpy(&pgno, item + 4, 4);
	memcpy(&tlen, item + 8, 4);
	DB_RET(__ham_ovfl_len_check(dbc, p, tlen));
	return (__db_ovfl_get(dbc, out, tlen, pgno, &buf->data, &buf->size));
}

/*
 * On-page duplicate sets: the bytes after the H_ONDUP type byte, a
 * run of elements u16 n, n bytes, u16 n.  __ham_dup_next reads the
 * element at *offp into e and moves *offp past it; 1 at the set's end.
 */
static int
__ham_dup_next(DBC *dbc, PAGE *p, const DBT *set, uint32_t *offp, DBT *e)
{
	uint16_t n, tail;
	const uint8_t *b;

	if (*offp >= set->size)
		return (1);
	b = (const uint8_t *)set->data + *offp;
	if (set->size - *offp < 4)
		return (__db_page_format_error(dbc->env, PGNO(p)));
	memcpy(&n, b, 2);
	if ((uint32_t)n + 4 > set->size - *offp)
		return (__db_page_format_error(dbc->env, PGNO(p)));
	memcpy(&tail, b + 2 + n, 2);
	if (tail != n)
		return (__db_page_format_error(dbc->env, PGNO(p)));
	memset(e, 0, sizeof(*e));
	e->data = (void *)(b + 2);
	e->size = n;
	*offp += (uint32_t)n + 4;
	return (0);
}

/*
 * The elements of the data of the pair at key slot indx: a duplicate
 * set's elements, else the one item.  *esp is allocated (free it), *np
 * their number; the bytes stay on the pinned page.
 */
static int
__ham_dup_elems(DBC *dbc, PAGE *p, uint32_t indx, HAM_BUF *buf, DBT **esp,
    uint32_t *np)
{
	DBT e, set, *es;
	uint32_t len, n, off;
	uint8_t *item;
	int ret;

	*esp = NULL;
	*np = 0;
	DB_RET(__ham_item(dbc->dbp, p, indx + 1, &item, &len));
	if (*item != H_ONDUP) {
		DB_RET(__os_malloc(dbc->env, sizeof(DBT), &es));
		if ((ret = __ham_item_value(dbc, p, indx + 1, es, buf)) != 0) {
			__os_free(dbc->env, es);
			return (ret);
		}
		*esp = es;
		*np = 1;
		return (0);
	}
	memset(&set, 0, sizeof(set));
	set.data = item + 1;
	set.size = len - 1;
	/* Each element takes at least its 4 framing bytes. */
	DB_RET(__os_malloc(dbc->env, (set.size / 4 + 1) * sizeof(DBT), &es));
	for (n = 0, off = 0; (ret = __ham_dup_next(dbc, p, &set, &off,
	    &e)) == 0;)
		es[n++] = e;
	if (ret != 1 || n == 0) {
		__os_free(dbc->env, es);
		return (ret != 1 ? ret :
		    __db_page_format_error(dbc->env, PGNO(p)));
	}
	*esp = es;
	*np = n;
	return (0);
}

/* The data the cursor stands on: its duplicate of a set, or the item. */
static int
__ham_cursor_data(DBC *dbc, PAGE *p, uint32_t indx, DBT *out, HAM_BUF *buf)
{
	DBT *es;
	HAM_CURSOR *cp;
	uint32_t len, n;
	uint8_t *item;

	cp = HASH_CURSOR_OF(dbc);
	DB_RET(__ham_item(dbc->dbp, p, indx + 1, &item, &len));
	if (*item != H_ONDUP)
		return (__ham_item_value(dbc, p, indx + 1, out, buf));
	DB_RET(__ham_dup_elems(dbc, p, indx, buf, &es, &n));
	if (cp->dup_indx >= n) {
		__os_free(dbc->env, es);
		return (DB_KEYEMPTY);
	}
	*out = es[cp->dup_indx];
	__os_free(dbc->env, es);
	return (0);
}

/*
 * The order of keys on a page: the application's comparison, else the
 * bytes over the shorter key with the longer key first on a tie.
 */
static int
__ham_key_cmp(DB *dbp, const DBT *a, const DBT *b)
{
	uint32_t n;
	int c;

	if (HASH_OF(dbp)->h_compare != NULL)
		return (HASH_OF(dbp)->h_compare(dbp, a, b));
	n = a->size < b->size ? a->size : b->size;
	if (n != 0 && (c = memcmp(a->data, b->data, n)) != 0)
		return (c);
	return (a->size == b->size ? 0 : a->size > b->size ? -1 : 1);
}

/*
 * __ham_offpage_key_cmp --
 *	The order of a key whose whole H_OFFPAGE item is kref against the
 *	off-page key item of a page, neither read whole without a comparison
 *	function: one chain named twice is one key; else both chains are
 *	walked together over the shorter key, and on a tie the longer key
 *	comes first, as on the page.
 */
static int
__ham_offpage_key_cmp(DBC *dbc, const DBT *kref, uint8_t *item, int *cp)
{
	DBT page, shorter;
	uint8_t cut[HOFFPAGE_SIZE];
	uint32_t kpgno, ktlen, pgno, tlen;
	int c;

	memset(&page, 0, sizeof(page));
	page.data = item;
	page.size = HOFFPAGE_SIZE;
	memcpy(&kpgno, (const uint8_t *)kref->data + 4, 4);
	memcpy(&ktlen, (const uint8_t *)kref->data + 8, 4);
	memcpy(&pgno, item + 4, 4);
	memcpy(&tlen, item + 8, 4);
	if (kpgno == pgno && ktlen == tlen) {
		*cp = 0;
		return (0);
	}
	if (HASH_OF(dbc->dbp)->h_compare != NULL)
		return (__db_ovfl_compare_pair(dbc, kref, &page,
		    HASH_OF(dbc->dbp)->h_compare, cp));
	/*
	 * The pair walk puts the shorter of two keys that agree over its
	 * length first, the page the longer: compare the common length only
	 * (the longer item cut to the shorter's length), then order by
	 * length here.
	 */
	memset(&shorter, 0, sizeof(shorter));
	shorter.data = cut;
	shorter.size = HOFFPAGE_SIZE;
	if (ktlen > tlen) {
		memcpy(cut, kref->data, HOFFPAGE_SIZE);
		memcpy(cut + 8, &tlen, 4);
		DB_RET(__db_ovfl_compare_pair(dbc, &shorter, &page, NULL, &c));
	} else {
		memcpy(cut, item, HOFFPAGE_SIZE);
		memcpy(cut + 8, &ktlen, 4);
		DB_RET(__db_ovfl_compare_pair(dbc, kref, &shorter, NULL, &c));
	}
	*cp = c != 0 ? c : ktlen == tlen ? 0 : ktlen > tlen ? -1 : 1;
	return (0);
}

/*
 * The order of key (kref: its whole H_OFFPAGE item, or NULL) against the
 * key of slot indx of page p.
 */
static int
__ham_slot_cmp(DBC *dbc, PAGE *p, uint32_t indx, const DBT *key,
    const DBT *kref, HAM_BUF *buf, int *cp)
{
	DBT k;
	uint32_t len;
	uint8_t *item;

	if (kref != NULL) {
		DB_RET(__ham_item(dbc->dbp, p, indx, &item, &len));
		if (*item == H_OFFPAGE)
			return (__ham_offpage_key_cmp(dbc, kref, item, cp));
	}
	DB_RET(__ham_item_value(dbc, p, indx, &k, buf));
	*cp = __ham_key_cmp(dbc->dbp, key, &k);
	return (0);
}

/* The largest page whose whole item area a search asks for at once. */
#define	HAM_PREFETCH_MAX	16384

/*
 * __ham_page_find --
 *	On page p, the slot of key (*foundp set) or the key slot before
 *	which it would be inserted: a binary search over a sorted page, a
 *	scan of an unsorted one.  A key that is itself on overflow pages
 *	(kref: its whole H_OFFPAGE item) meets the page's off-page keys
 *	chain against chain, without reading either whole.
 */
static int
__ham_page_find(DBC *dbc, PAGE *p, const DBT *key, const DBT *kref,
    HAM_BUF *buf, uint32_t *indxp, int *foundp)
{
	uint32_t hi, i, lo, mid;
	int c;

	*foundp = 0;
	*indxp = NUM_ENT(p);
	/*
	 * The probes land all over the page, each a miss when the page is
	 * not in the processor's cache: ask for its slots and items at once
	 * (pages of ordinary sizes), so that the misses overlap instead of
	 * following one another.
	 */
	if (dbc->dbp->page_size <= HAM_PREFETCH_MAX) {
		for (i = 0; i < 2U * NUM_ENT(p); i += 32)
			__builtin_prefetch((uint8_t *)P_INP(dbc->dbp, p) + i);
		for (i = HOFFSET(p) & ~63U; i < dbc->dbp->page_size; i += 64)
			__builtin_prefetch((uint8_t *)p + i);
	}
	if (TYPE(p) != P_HASH) {
		for (i = 0; i < NUM_ENT(p); i += 2) {
			DB_RET(__ham_slot_cmp(dbc, p, i, key, kref, buf, &c));
			if (c == 0) {
				*foundp = 1;
				*indxp = i;
				return (0);
			}
		}
		return (0);
	}
	/* The first pair whose key is not below key. */
	lo = 0;
	hi = NUM_ENT(p) / 2;
	while (lo < hi) {
		mid = lo + (hi - lo) / 2;
		DB_RET(__ham_slot_cmp(dbc, p, 2 * mid, key, kref, buf, &c));
		if (c == 0) {
			*foundp = 1;
			*indxp = 2 * mid;
			return (0);
		}
		if (c < 0)
			hi = mid;
		else
			lo = mid + 1;
	}
	*indxp = 2 * lo;
	return (0);
}

/*
 * A step along a bucket chain: a chain longer than the file has pages
 * runs in a cycle, which only a damaged file holds.
 */
static int
__ham_chain_hop(DBC *dbc, db_pgno_t pgno, uint32_t *hopsp)
{
	DB_MPOOLFILE *mpf;
	db_pgno_t last;

	mpf = dbc->dbp->cache_file;
	if (mpf->get_last_pgno(mpf, &last) != 0 ||
	    ++*hopsp > (uint64_t)last + 1)
		return (__db_page_format_error(dbc->env, pgno));
	return (0);
}

/*
 * __ham_lookup --
 *	Find key in its bucket: *pp is the pinned page of the pair and
 *	*indxp its key slot, or *pp NULL when the key is absent.  The chain
 *	is read as it is; with write only the page found is made dirty, so
 *	that the miss of a put of a new key dirties nothing.
 */
static int
__ham_lookup(DBC *dbc, const HAM_TABLE *t, const DBT *key, int write,
    HAM_BUF *buf, PAGE **pp, uint32_t *indxp, HAM_SEEK *seek)
{
	PAGE *p;
	db_pgno_t pgno;
	uint32_t hops, indx;
	int found, ret;

	*pp = NULL;
	hops = 0;
	if (seek != NULL)
		seek->pgno = seek->last = PGNO_INVALID;
	pgno = __ham_bucket_page(t, __ham_bucket_of(dbc->dbp, t, key));
	while (pgno != PGNO_INVALID) {
		DB_RET(__ham_chain_hop(dbc, pgno, &hops));
		DB_RET(__ham_page_pin(dbc, pgno, 0, &p));
		if (p == NULL) {
			if (seek != NULL)
				seek->pgno = seek->last = PGNO_INVALID;
			return (0);
		}
		if ((ret = __ham_page_find(dbc, p, key, NULL, buf, &indx,
		    &found)) == 0 && found && write)
			ret = __memp_make_dirty(dbc->dbp->cache_file, &p,
			    dbc->thread_info, dbc->txn, dbc->priority, 0);
		if (ret != 0 || found) {
			if (ret != 0)
				(void)__ham_page_unpin(dbc, &p);
			else {
				*pp = p;
				*indxp = indx;
			}
			return (ret);
		}
		if (seek != NULL) {
			seek->last = pgno;
			if (seek->pgno == PGNO_INVALID &&
			    P_FREESPACE(dbc->dbp, p) >= (int32_t)seek->need) {
				seek->pgno = pgno;
				seek->indx = TYPE(p) == P_HASH_UNSORTED ?
				    NUM_ENT(p) : indx;
			}
		}
		pgno = NEXT_PGNO(p);
		DB_RET(__ham_page_unpin(dbc, &p));
	}
	return (0);
}

/* Copy the bytes of from into the cursor's own *to (*capp allocated). */
static int
__ham_keep_bytes(ENV *env, DBT *to, uint32_t *capp, const DBT *from)
{
	if (from->size > *capp) {
		DB_RET(__os_realloc(env, from->size, &to->data));
		*capp = from->size;
	}
	if (from->size != 0)
		memcpy(to->data, from->data, from->size);
	to->size = from->size;
	return (0);
}

/* Keep a copy of the key of the cursor's pair. */
static int
__ham_save_key(DBC *dbc, const DBT *key)
{
	HAM_CURSOR *cp;

	cp = HASH_CURSOR_OF(dbc);
	return (__ham_keep_bytes(dbc->env, &cp->ckey, &cp->ckey_cap, key));
}

/* Stand the cursor on the pair at slot indx of the pinned page p. */
static int
__ham_position_at(DBC *dbc, PAGE *p, uint32_t indx, uint32_t bucket,
    HAM_BUF *buf)
{
	DBT k;
	HAM_CURSOR *cp;
	int ret;

	cp = HASH_CURSOR_OF(dbc);
	ret = __ham_item_value(dbc, p, indx, &k, buf);
	if (ret == 0)
		ret = __ham_save_key(dbc, &k);
	cp->pgno = PGNO(p);
	cp->indx = (db_indx_t)indx;
	cp->bucket = bucket;
	cp->flags = ret == 0 ? H_OK : 0;
	cp->dup_indx = 0;
	return (ret);
}

/* The same, and p is released. */
static int
__ham_set_position(DBC *dbc, PAGE *p, uint32_t indx, uint32_t bucket,
    HAM_BUF *buf)
{
	int ret;

	ret = __ham_position_at(dbc, p, indx, bucket, buf);
	DB_TRET(__memp_fput(dbc->dbp->cache_file, dbc->thread_info, p,
	    dbc->priority));
	return (ret);
}

/* The last page of the chain of bucket. */
static int
__ham_chain_last(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    db_pgno_t *pgnop)
{
	PAGE *p;
	db_pgno_t pgno;
	uint32_t hops;

	hops = 0;
	pgno = __ham_bucket_page(t, bucket);
	for (;;) {
		*pgnop = pgno;
		DB_RET(__ham_chain_hop(dbc, pgno, &hops));
		DB_RET(__ham_page_pin(dbc, pgno, 0, &p));
		if (p == NULL || NEXT_PGNO(p) == PGNO_INVALID)
			return (__ham_page_unpin(dbc, &p));
		pgno = NEXT_PGNO(p);
		DB_RET(__ham_page_unpin(dbc, &p));
	}
}

/*
 * __ham_walk_next --
 *	Stand on the first pair at or after slot indx of page pgno of
 *	bucket, following the chain and then the later buckets.
 */
static int
__ham_walk_next(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    db_pgno_t pgno, uint32_t indx, HAM_BUF *buf)
{
	PAGE *p;
	db_pgno_t next;
	uint32_t hops;

	hops = 0;
	for (;;) {
		DB_RET(__ham_chain_hop(dbc, pgno, &hops));
		DB_RET(__ham_page_pin(dbc, pgno, 0, &p));
		if (p != NULL && indx < NUM_ENT(p))
			return (__ham_set_position(dbc, p, indx, bucket, buf));
		next = p == NULL ? PGNO_INVALID : NEXT_PGNO(p);
		DB_RET(__ham_page_unpin(dbc, &p));
		indx = 0;
		if (next != PGNO_INVALID) {
			pgno = next;
			continue;
		}
		if (bucket >= t->max_bucket)
			return (DB_NOTFOUND);
		pgno = __ham_bucket_page(t, ++bucket);
		hops = 0;
	}
}

/*
 * __ham_walk_prev --
 *	Stand on the last pair before slot indx (UINT32_MAX: the page end)
 *	of page pgno of bucket, following the chain back and then the
 *	earlier buckets.
 */
static int
__ham_walk_prev(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    db_pgno_t pgno, uint32_t indx, HAM_BUF *buf)
{
	PAGE *p;
	db_pgno_t prev;

	for (;;) {
		DB_RET(__ham_page_pin(dbc, pgno, 0, &p));
		if (p != NULL) {
			if (indx > NUM_ENT(p))
				indx = NUM_ENT(p);
			if (indx >= 2)
				return (__ham_set_position(dbc, p, indx - 2,
				    bucket, buf));
		}
		prev = p == NULL ? PGNO_INVALID : PREV_PGNO(p);
		DB_RET(__ham_page_unpin(dbc, &p));
		indx = UINT32_MAX;
		if (prev != PGNO_INVALID) {
			pgno = prev;
			continue;
		}
		if (bucket == 0)
			return (DB_NOTFOUND);
		DB_RET(__ham_chain_last(dbc, t, --bucket, &pgno));
	}
}

/*
 * __ham_revalidate --
 *	Whether the cursor's pair is still at its page and slot; else find
 *	it again by its key.  *goner is set when the pair no longer exists.
 */
static int
__ham_revalidate(DBC *dbc, const HAM_TABLE *t, HAM_BUF *buf, int *gonep)
{
	DBT k;
	HAM_CURSOR *cp;
	PAGE *p;
	uint32_t indx;
	int ok;

	cp = HASH_CURSOR_OF(dbc);
	*gonep = 0;
	DB_RET(__ham_page_pin(dbc, cp->pgno, 0, &p));
	ok = 0;
	if (p != NULL && cp->indx < NUM_ENT(p) && cp->indx % 2 == 0 &&
	    __ham_item_value(dbc, p, cp->indx, &k, buf) == 0)
		ok = __ham_key_cmp(dbc->dbp, &k, &cp->ckey) == 0;
	DB_RET(__ham_page_unpin(dbc, &p));
	if (ok)
		return (0);
	DB_RET(__ham_lookup(dbc, t, &cp->ckey, 0, buf, &p, &indx,
	    NULL));
	if (p == NULL) {
		*gonep = 1;
		cp->bucket = __ham_bucket_of(dbc->dbp, t, &cp->ckey);
		cp->pgno = __ham_bucket_page(t, cp->bucket);
		cp->indx = 0;
		cp->flags = H_DELETED;
		return (0);
	}
	cp->pgno = PGNO(p);
	cp->indx = (db_indx_t)indx;
	cp->bucket = __ham_bucket_of(dbc->dbp, t, &cp->ckey);
	return (__ham_page_unpin(dbc, &p));
}

/*
 * __ham_return_pair --
 *	Copy the key and data of the cursor's pair to the caller while the
 *	table lock is held (unless the caller holds them already), so that
 *	no writer changes the page under the copy.
 */
static int
__ham_return_pair(DBC *dbc, DBT *key, DBT *data, HAM_BUF *buf, PAGE *held)
{
	DBT v;
	HAM_CURSOR *cp;
	PAGE *p;
	int ret, t_ret;

	cp = HASH_CURSOR_OF(dbc);
	/* The page of the pair when the caller still holds it. */
	if ((p = held) == NULL)
		DB_RET(__ham_page_pin(dbc, cp->pgno, 0, &p));
	if (p == NULL || cp->indx + 1U >= NUM_ENT(p)) {
		if (held == NULL)
			(void)__ham_page_unpin(dbc, &p);
		return (__db_page_format_error(dbc->env, cp->pgno));
	}
	ret = 0;
	if (key != NULL && !F_ISSET(key, DB_DBT_VALUE_SET)) {
		DB_ERR(__ham_item_value(dbc, p, cp->indx, &v, buf));
		ret = __db_copy_to_user_dbt(dbc->env, key, v.data, v.size,
		    &dbc->ret_key->data, &dbc->ret_key->ulen);
		if (ret != 0 && ret != DB_BUFFER_SMALL)
			goto err;
		F_SET(key, DB_DBT_VALUE_SET);
	}
	if (data != NULL && !F_ISSET(data, DB_DBT_VALUE_SET) &&
	    !F_ISSET(dbc, DBC_MULTIPLE | DBC_MULTIPLE_KEY)) {
		if ((t_ret = __ham_cursor_data(dbc, p, cp->indx, &v,
		    buf)) != 0) {
			ret = t_ret;
			goto err;
		}
		t_ret = __db_copy_to_user_dbt(dbc->env, data, v.data, v.size,
		    &dbc->ret_data->data, &dbc->ret_data->ulen);
		if (t_ret != 0 && (ret == 0 || t_ret != DB_BUFFER_SMALL))
			ret = t_ret;
		F_SET(data, DB_DBT_VALUE_SET);
	}
err:	if (held == NULL)
		DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/* The number of duplicates of the cursor's pair (1 for a single item). */
static int
__ham_cursor_count(DBC *dbc, HAM_BUF *buf, uint32_t *np)
{
	DBT *es;
	HAM_CURSOR *cp;
	PAGE *p;
	db_pgno_t root;
	int ret;

	cp = HASH_CURSOR_OF(dbc);
	es = NULL;
	DB_RET(__ham_page_pin(dbc, cp->pgno, 0, &p));
	if (p == NULL || cp->indx + 1U >= NUM_ENT(p))
		ret = __db_page_format_error(dbc->env, cp->pgno);
	else if (__ham_offdup_root(dbc->dbp, p, cp->indx, &root)) {
		/* The tree's cursor moves over its duplicates. */
		*np = 1;
		ret = 0;
	} else
		ret = __ham_dup_elems(dbc, p, cp->indx, buf, &es, np);
	if (ret == 0)
		__os_free(dbc->env, es);
	DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/*
 * Two duplicates compared: the duplicate order of a sorted set, else
 * byte equality (0 when equal).
 */
static int
__ham_dup_cmp(DB *dbp, const DBT *a, const DBT *b)
{
	if (F_ISSET(dbp, DB_AM_DUPSORT) && dbp->dup_compare != NULL)
		return (dbp->dup_compare(dbp, a, b));
	return (a->size == b->size && (a->size == 0 ||
	    memcmp(a->data, b->data, a->size) == 0) ? 0 : 1);
}

/*
 * __ham_dup_find --
 *	In the data of the pair at key slot indx, the duplicate equal to
 *	data, or with range (sorted sets) the first not below it.
 */
static int
__ham_dup_find(DBC *dbc, PAGE *p, uint32_t indx, const DBT *data, int range,
    HAM_BUF *buf, uint32_t *dupp)
{
	DBT *es;
	uint32_t i, n;
	int c, ret;

	DB_RET(__ham_dup_elems(dbc, p, indx, buf, &es, &n));
	ret = DB_NOTFOUND;
	for (i = 0; i < n; ++i) {
		c = __ham_dup_cmp(dbc->dbp, data, &es[i]);
		if (c == 0 || (range && c < 0 &&
		    F_ISSET(dbc->dbp, DB_AM_DUPSORT))) {
			*dupp = i;
			ret = 0;
			break;
		}
	}
	__os_free(dbc->env, es);
	return (ret);
}

/*
 * __hamc_get --
 *	The cursor get: position, then return the pair's key and data.  In
 *	a duplicate set the cursor moves over the set's elements first.
 */
static int
__hamc_get(DBC *dbc, DBT *key, DBT *data, uint32_t flags, db_pgno_t *pgnop)
{
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_TABLE t;
	HAM_CURSOR *cp;
	PAGE *p;
	db_pgno_t root;
	uint32_t dup, indx, n, op;
	int dups, gone, last, ret;

	if (pgnop != NULL)
		*pgnop = PGNO_INVALID;
	cp = HASH_CURSOR_OF(dbc);
	op = flags & DB_OPFLAGS_MASK;
	dups = F_ISSET(dbc->dbp, DB_AM_DUP) != 0;
	last = 0;
	memset(&buf, 0, sizeof(buf));
	p = NULL;
	DB_RET(__ham_lock_meta(dbc, F_ISSET(dbc, DBC_RMW), &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	if (cp->page != NULL) {
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_ERR(ret);
	}
	gone = 0;
	if ((cp->flags & H_OK) && (op == DB_CURRENT || op == DB_NEXT ||
	    op == DB_NEXT_NODUP || op == DB_PREV || op == DB_PREV_NODUP ||
	    op == DB_NEXT_DUP || op == DB_PREV_DUP))
		DB_ERR(__ham_revalidate(dbc, &t, &buf, &gone));
	/* A move inside the cursor's duplicate set. */
	if (dups && !gone && (cp->flags & H_OK) &&
	    (op == DB_NEXT || op == DB_NEXT_DUP || op == DB_PREV ||
	    op == DB_PREV_DUP)) {
		DB_ERR(__ham_cursor_count(dbc, &buf, &n));
		if (op == DB_NEXT || op == DB_NEXT_DUP)
			dup = (cp->flags & H_DUPDEL) ?
			    cp->dup_indx : cp->dup_indx + 1;
		else
			dup = cp->dup_indx == 0 ? UINT32_MAX : cp->dup_indx - 1;
		if (dup < n) {
			cp->dup_indx = dup;
			cp->flags &= ~(uint32_t)H_DUPDEL;
			DB_ERR(__ham_page_pin(dbc, cp->pgno, 0, &p));
			ret = 0;
			goto found;
		}
	}
	switch (op) {
	case DB_CURRENT:
		if (gone || (cp->flags & (H_DELETED | H_DUPDEL))) {
			ret = DB_KEYEMPTY;
			goto err;
		}
		DB_ERR(__ham_page_pin(dbc, cp->pgno, 0, &p));
		if (p == NULL || cp->indx >= NUM_ENT(p)) {
			ret = DB_KEYEMPTY;
			goto err;
		}
		dup = cp->dup_indx;
		ret = __ham_set_position(dbc, p, cp->indx, cp->bucket, &buf);
		cp->dup_indx = dup;
		p = NULL;
		break;
	case DB_FIRST:
		ret = __ham_walk_next(dbc, &t, 0, __ham_bucket_page(&t, 0), 0,
		    &buf);
		break;
	case DB_LAST:
		last = 1;
		DB_ERR(__ham_chain_last(dbc, &t, t.max_bucket, &indx));
		ret = __ham_walk_prev(dbc, &t, t.max_bucket, indx, UINT32_MAX,
		    &buf);
		break;
	case DB_NEXT:
	case DB_NEXT_NODUP:
		if (!(cp->flags & (H_OK | H_DELETED)))
			ret = __ham_walk_next(dbc, &t, 0,
			    __ham_bucket_page(&t, 0), 0, &buf);
		else if (cp->flags & H_DELETED)
			ret = __ham_walk_next(dbc, &t, cp->bucket, cp->pgno,
			    cp->indx, &buf);
		else
			ret = __ham_walk_next(dbc, &t, cp->bucket, cp->pgno,
			    cp->indx + 2U, &buf);
		break;
	case DB_PREV:
	case DB_PREV_NODUP:
		last = 1;
		if (!(cp->flags & (H_OK | H_DELETED))) {
			DB_ERR(__ham_chain_last(dbc, &t, t.max_bucket, &indx));
			ret = __ham_walk_prev(dbc, &t, t.max_bucket, indx,
			    UINT32_MAX, &buf);
		} else
			ret = __ham_walk_prev(dbc, &t, cp->bucket, cp->pgno,
			    cp->indx, &buf);
		break;
	case DB_NEXT_DUP:
	case DB_PREV_DUP:
		/* Past either end of the set (moves inside it are above). */
		ret = DB_NOTFOUND;
		break;
	case DB_SET:
	case DB_SET_RANGE:
	case DB_GET_BOTH:
	case DB_GET_BOTH_RANGE:
		DB_ERR(__ham_lookup(dbc, &t, key, 0, &buf, &p, &indx, NULL));
		if (p == NULL) {
			ret = DB_NOTFOUND;
			goto err;
		}
		dup = 0;
		if ((op == DB_GET_BOTH || op == DB_GET_BOTH_RANGE) &&
		    !__ham_offdup_root(dbc->dbp, p, indx, &root))
			DB_ERR(__ham_dup_find(dbc, p, indx, data,
			    op == DB_GET_BOTH_RANGE, &buf, &dup));
		/* p stays pinned for the return of the pair. */
		ret = __ham_position_at(dbc, p, indx,
		    __ham_bucket_of(dbc->dbp, &t, key), &buf);
		cp->dup_indx = dup;
		break;
	default:
		__db_errx(dbc->env, "%s: Unknown flag: %#x", "__hamc_get",
		    (unsigned)op);
		ret = EINVAL;
		break;
	}
	/* Arriving backwards at a set stands on its last duplicate. */
	if (ret == 0 && last && dups) {
		ret = __ham_cursor_count(dbc, &buf, &n);
		cp->dup_indx = n - 1;
	}
	/*
	 * On a key whose duplicates are a tree the key is returned here and
	 * the caller goes on in the tree for the data.
	 */
	if (ret == 0 && dups && pgnop != NULL) {
		if (p == NULL)
			DB_ERR(__ham_page_pin(dbc, cp->pgno, 0, &p));
		if (p != NULL && cp->indx + 1U < NUM_ENT(p) &&
		    __ham_offdup_root(dbc->dbp, p, cp->indx, &root)) {
			*pgnop = root;
			cp->dup_indx = 0;
			data = NULL;
		}
	}
found:	if (ret == 0)
		ret = __ham_return_pair(dbc, key, data, &buf, p);
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	if (ret != 0 && cp->page != NULL) {
		(void)__memp_fput(dbc->dbp->cache_file, dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
	}
	__os_free(dbc->env, buf.data);
	DB_TRET(__am_oplock_put(dbc, &lock));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Storing pairs.
 */

/* A pair as it is stored: items, their types and the key's value. */
typedef struct {
	DBT	 kitem, ditem;		/* Bytes after the type byte, or the
					 * whole H_OFFPAGE reference. */
	int	 ktype, dtype;
	uint8_t	 kref[HOFFPAGE_SIZE], dref[HOFFPAGE_SIZE];
	DBT	 key;			/* The whole key, for the order. */
} HAM_PAIR;

static uint32_t
__ham_pair_need(const HAM_PAIR *pr)
{
	return ((pr->ktype == H_OFFPAGE ? HOFFPAGE_SIZE :
	    HKEYDATA_SIZE(pr->kitem.size)) +
	    (pr->dtype == H_OFFPAGE ? HOFFPAGE_SIZE :
	    HKEYDATA_SIZE(pr->ditem.size)) + 4U);
}

/* Make item dbt of a pair: in place, or an overflow chain. */
static int
__ham_make_item(DBC *dbc, DBT *dbt, DBT *item, int *typep, uint8_t *ref)
{
	uint32_t pgno;

	memset(item, 0, sizeof(*item));
	if (dbt->size <= HAM_BIG_ITEM(dbc->dbp)) {
		item->data = dbt->data;
		item->size = dbt->size;
		*typep = H_ONPAGE;
		return (0);
	}
	DB_RET(__db_ovfl_put(dbc, dbt, &pgno));
	memset(ref, 0, HOFFPAGE_SIZE);
	ref[0] = H_OFFPAGE;
	memcpy(ref + 4, &pgno, 4);
	memcpy(ref + 8, &dbt->size, 4);
	item->data = ref;
	item->size = HOFFPAGE_SIZE;
	*typep = H_OFFPAGE;
	return (0);
}

/*
 * __ham_offdup_free --
 *	Give back every page of the off-page duplicate tree at root, the
 *	overflow chains of its items with them.
 */
static int
__ham_offdup_free(DBC *dbc, db_pgno_t root)
{
	DBC *opd;
	PAGE *h;
	db_pgno_t pgno;
	int ret, t_ret;

	DB_RET(__dbc_open_offpage_dup(dbc, root, NULL, &opd));
	/* The tree's frees run under the writer's allocation lock. */
	opd->flags |= dbc->flags & DBC_ALLOC_HELD;
	ret = __bam_tree_walk(opd, DB_LOCK_WRITE, root,
	    __db_reclaim_page_callback, NULL);
	opd->flags &= ~(uint32_t)DBC_ALLOC_HELD;
	pgno = root;
	if (ret == 0 && (ret = __memp_page_get(dbc->dbp->cache_file, &pgno,
	    dbc->thread_info, dbc->txn, DB_MPOOL_DIRTY, &h)) == 0)
		ret = __db_page_free(dbc, h);
	if ((t_ret = __dbc_release(opd)) != 0 && ret == 0)
		ret = t_ret;
	return (ret);
}

/* Give back the overflow chain of the item at slot indx, if it has one. */
static int
__ham_free_key(DBC *dbc, PAGE *p, uint32_t indx)
{
	uint32_t len, pgno;
	uint8_t *item;

	DB_RET(__ham_item(dbc->dbp, p, indx, &item, &len));
	if (*item != H_OFFPAGE)
		return (0);
	memcpy(&pgno, item + 4, 4);
	return (__db_ovfl_delete(dbc, pgno));
}

/* Give back the overflow chain of an H_OFFPAGE item, or a tree. */
static int
__ham_free_item(DBC *dbc, PAGE *p, uint32_t indx)
{
	uint32_t len, pgno;
	uint8_t *item;

	DB_RET(__ham_item(dbc->dbp, p, indx, &item, &len));
	if (*item != H_OFFDUP)
		return (__ham_free_key(dbc, p, indx));
	memcpy(&pgno, item + 4, 4);
	return (__ham_offdup_free(dbc, pgno));
}

/*
 * __ham_bucket_insert --
 *	Put pair pr into bucket, on the first page of its chain with room,
 *	else on a new page linked at the chain's end (*extendedp set).
 */
static int
__ham_bucket_insert(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    HAM_PAIR *pr, HAM_BUF *buf, int *extendedp, db_pgno_t *pgnop,
    uint32_t *indxp, const HAM_SEEK *seek)
{
	DB_LOCK nlock;
	PAGE *p, *np;
	db_pgno_t pgno;
	uint32_t indx, need;
	uint8_t whole[HOFFDUP_SIZE];
	int found, ret;

	/*
	 * A tree reference is logged and stored whole, type byte included,
	 * as the log's item kinds tell only plain, whole and set items.
	 */
	if (pr->dtype == H_OFFDUP && pr->ditem.size == HOFFDUP_SIZE - 1) {
		whole[0] = H_OFFDUP;
		memcpy(whole + 1, pr->ditem.data, HOFFDUP_SIZE - 1);
		pr->ditem.data = whole;
		pr->ditem.size = HOFFDUP_SIZE;
		pr->dtype = H_OFFPAGE;
	}
	need = __ham_pair_need(pr);
	pgno = __ham_bucket_page(t, bucket);
	np = NULL;
	found = 0;
	indx = UINT32_MAX;
	/* The lookup's miss already found the page, or the chain's end. */
	if (seek != NULL && seek->need == need && seek->pgno != PGNO_INVALID) {
		pgno = seek->pgno;
		indx = seek->indx;
	} else if (seek != NULL && seek->need == need &&
	    seek->last != PGNO_INVALID)
		pgno = seek->last;
	for (;;) {
		/* Only the page that changes is made dirty. */
		DB_RET(__ham_page_pin(dbc, pgno, indx != UINT32_MAX, &p));
		if (p == NULL)
			DB_RET(__ham_page_pin(dbc, pgno, 1, &p));
		else if (P_FREESPACE(dbc->dbp, p) >= (int32_t)need ||
		    NEXT_PGNO(p) == PGNO_INVALID) {
			if ((ret = __memp_make_dirty(dbc->dbp->cache_file, &p,
			    dbc->thread_info, dbc->txn, dbc->priority,
			    0)) != 0) {
				(void)__ham_page_unpin(dbc, &p);
				return (ret);
			}
		}
		if (P_FREESPACE(dbc->dbp, p) >= (int32_t)need)
			break;
		if (NEXT_PGNO(p) == PGNO_INVALID) {
			/*
			 * A new page whose lock is held elsewhere is waited
			 * for with the chain's end given back; the table and
			 * allocation locks keep the chain as it is.
			 */
			LOCK_INIT(nlock);
			ret = __db_page_new(dbc, P_HASH | P_ALLOC_RESTART,
			    &nlock, &np);
			if (ret == DB_ALLOC_WAIT) {
				indx = UINT32_MAX;
				DB_RET(__ham_page_unpin(dbc, &p));
				DB_RET(__db_alloc_page_wait(dbc));
				continue;
			}
			if (ret != 0) {
				(void)__ham_page_unpin(dbc, &p);
				return (ret);
			}
			ret = __ham_log_link(dbc, HAM_OP_LINK_PAGE, p, np,
			    NULL);
			if (ret == 0) {
				__ham_page_init(dbc->dbp, np, PGNO(np), PGNO(p),
				    0);
				NEXT_PGNO(p) = PGNO(np);
			}
			DB_TRET(__ham_page_unpin(dbc, &p));
			DB_TRET(__db_pagelock_put(dbc, &nlock));
			if (ret != 0) {
				(void)__ham_page_unpin(dbc, &np);
				return (ret);
			}
			p = np;
			*extendedp = 1;
			break;
		}
		indx = UINT32_MAX;
		pgno = NEXT_PGNO(p);
		DB_RET(__ham_page_unpin(dbc, &p));
	}
	ret = 0;
	if (indx == UINT32_MAX || PGNO(p) != pgno || indx > NUM_ENT(p))
		ret = __ham_page_find(dbc, p, &pr->key,
		    pr->ktype == H_OFFPAGE ? &pr->kitem : NULL, buf, &indx,
		    &found);
	if (ret == 0 && TYPE(p) == P_HASH_UNSORTED)
		indx = NUM_ENT(p);
	if (ret == 0)
		ret = __ham_log_insdel(dbc, p, HAM_OP_ADD_PAIR |
		    (pr->ktype == H_OFFPAGE ? HAM_PAIR_KEY_OFFPAGE : 0) |
		    (pr->dtype == H_OFFPAGE ? HAM_PAIR_DATA_OFFPAGE : 0) |
		    (pr->dtype == H_ONDUP ? HAM_PAIR_DATA_DUPSET : 0),
		    indx, &pr->kitem, &pr->ditem);
	if (ret == 0)
		ret = __ham_pair_insert(dbc, p, indx, &pr->kitem, pr->ktype,
		    &pr->ditem, pr->dtype);
	if (pgnop != NULL) {
		*pgnop = PGNO(p);
		*indxp = indx;
	}
	DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/*
 * __ham_remove_pair --
 *	Take the pair at indx off the pinned dirty page p (its overflow
 *	chains freed when free_items); a chain page left empty is unlinked
 *	and freed.  *nextpgnop and *nextindxp say where the pair after it
 *	now is.  p is released.
 */
static int
__ham_remove_pair(DBC *dbc, PAGE *p, uint32_t indx, int free_items,
    db_pgno_t *nextpgnop, uint32_t *nextindxp)
{
	DBT k, d;
	PAGE *pp, *np;
	db_pgno_t next, prev;
	uint32_t dlen, klen;
	uint8_t *db, *kb;
	int ret;

	pp = np = NULL;
	if (free_items) {
		DB_ERR(__ham_free_item(dbc, p, indx));
		DB_ERR(__ham_free_item(dbc, p, indx + 1));
	}
	DB_ERR(__ham_item(dbc->dbp, p, indx, &kb, &klen));
	DB_ERR(__ham_item(dbc->dbp, p, indx + 1, &db, &dlen));
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = kb;
	k.size = klen;
	d.data = db;
	d.size = dlen;
	DB_ERR(__ham_log_insdel(dbc, p, HAM_OP_REMOVE_PAIR, indx, &k, &d));
	DB_ERR(__ham_pair_remove_unlogged(dbc->dbp, p, indx));
	*nextpgnop = PGNO(p);
	*nextindxp = indx;
	if (NUM_ENT(p) != 0 || PREV_PGNO(p) == PGNO_INVALID)
		return (__ham_page_unpin(dbc, &p));

	/* An empty page of the chain behind the bucket's first page. */
	prev = PREV_PGNO(p);
	next = NEXT_PGNO(p);
	DB_ERR(__ham_page_pin(dbc, prev, 1, &pp));
	if (next != PGNO_INVALID)
		DB_ERR(__ham_page_pin(dbc, next, 1, &np));
	if (pp == NULL || (next != PGNO_INVALID && np == NULL)) {
		ret = __db_page_format_error(dbc->env, PGNO(p));
		goto err;
	}
	DB_ERR(__ham_log_link(dbc, HAM_OP_UNLINK_PAGE, pp, p, np));
	NEXT_PGNO(pp) = next;
	*nextpgnop = prev;
	*nextindxp = NUM_ENT(pp);
	if (np != NULL) {
		PREV_PGNO(np) = prev;
		*nextpgnop = next;
		*nextindxp = 0;
	}
	DB_ERR(__ham_page_unpin(dbc, &pp));
	DB_ERR(__ham_page_unpin(dbc, &np));
	ret = __db_page_free(dbc, p);
	return (ret);

err:	DB_TRET(__ham_page_unpin(dbc, &pp));
	DB_TRET(__ham_page_unpin(dbc, &np));
	DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/*
 * __ham_split_bucket --
 *	After bucket nb was added, move the pairs of bucket ob whose hash
 *	now selects nb: each is taken off its page of ob's chain and put
 *	into nb, its items as they stand (a big item keeps its overflow
 *	chain), both steps logged.  A chain page that empties is unlinked
 *	and freed by the removal.
 */
static int
__ham_split_bucket(DBC *dbc, const HAM_TABLE *t, uint32_t ob)
{
	DB *dbp;
	DBT k;
	HAM_BUF buf, kbuf;
	HAM_PAIR pr;
	PAGE *p;
	db_pgno_t pgno;
	uint32_t dlen, i, klen, nb;
	uint8_t *copy, *db, *kb;
	int extended, ret;

	dbp = dbc->dbp;
	memset(&buf, 0, sizeof(buf));
	memset(&kbuf, 0, sizeof(kbuf));
	copy = NULL;
	p = NULL;
	ret = 0;
	DB_ERR(__os_malloc(dbc->env, dbp->page_size, &copy));
	pgno = __ham_bucket_page(t, ob);
	i = 0;
	while (pgno != PGNO_INVALID) {
		DB_ERR(__ham_page_pin(dbc, pgno, 1, &p));
		/* The next pair of this page that leaves the bucket. */
		for (nb = ob; i < NUM_ENT(p); i += 2) {
			DB_ERR(__ham_item_value(dbc, p, i, &k, &kbuf));
			if ((nb = __ham_bucket_of(dbp, t, &k)) != ob)
				break;
		}
		if (i >= NUM_ENT(p)) {
			pgno = NEXT_PGNO(p);
			i = 0;
			DB_ERR(__ham_page_unpin(dbc, &p));
			continue;
		}
		/* Its items, copied off the page before they are removed. */
		DB_ERR(__ham_item(dbp, p, i, &kb, &klen));
		DB_ERR(__ham_item(dbp, p, i + 1, &db, &dlen));
		memcpy(copy, kb, klen);
		memcpy(copy + klen, db, dlen);
		memset(&pr, 0, sizeof(pr));
		pr.ktype = copy[0];
		pr.dtype = copy[klen];
		pr.kitem.data = pr.ktype == H_OFFPAGE ? copy : copy + 1;
		pr.kitem.size = pr.ktype == H_OFFPAGE ? klen : klen - 1;
		pr.ditem.data = pr.dtype == H_OFFPAGE ? copy + klen :
		    copy + klen + 1;
		pr.ditem.size = pr.dtype == H_OFFPAGE ? dlen : dlen - 1;
		if (pr.ktype == H_OFFPAGE) {
			/* The order search reuses the buffers: a copy. */
			DB_ERR(__os_malloc(dbc->env, k.size + 1, &pr.key.data));
			memcpy(pr.key.data, k.data, k.size);
			pr.key.size = k.size;
		} else
			pr.key = pr.kitem;
		ret = __ham_remove_pair(dbc, p, i, 0, &pgno, &i);
		p = NULL;
		extended = 0;
		if (ret == 0)
			ret = __ham_bucket_insert(dbc, t, nb, &pr, &buf,
			    &extended, NULL, NULL, NULL);
		if (pr.ktype == H_OFFPAGE)
			__os_free(dbc->env, pr.key.data);
		DB_ERR(ret);
	}
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, copy);
	__os_free(dbc->env, kbuf.data);
	__os_free(dbc->env, buf.data);
	return (ret);
}

/*
 * __ham_keeper_pin --
 *	The page that keeps the file's last page number for a growth: the
 *	hash meta page m itself, or, in a file of several databases, page 0
 *	(the master's meta page), write-locked and dirty.
 */
static int
__ham_keeper_pin(DBC *dbc, HMETA *m, DB_LOCK *lockp, DB_META_HDR **keeperp)
{
	db_pgno_t pgno;
	int ret;

	LOCK_INIT(*lockp);
	if (!F_ISSET(dbc->dbp, DB_AM_SUBDB)) {
		*keeperp = &m->dbmeta;
		return (0);
	}
	/*
	 * The file's allocation lock, as page allocation takes it: the
	 * writer holds it already (__ham_lock_write), so the request, made
	 * with the meta page latched, is granted at once.
	 */
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_ALWAYS, PGNO_BASE_MD,
	    DB_LOCK_WRITE, 0, lockp));
	pgno = PGNO_BASE_MD;
	if ((ret = __memp_page_get(dbc->dbp->cache_file, &pgno,
	    dbc->thread_info, dbc->txn, DB_MPOOL_DIRTY, keeperp)) != 0)
		(void)__db_pagelock_put(dbc, lockp);
	return (ret);
}

static int
__ham_keeper_unpin(DBC *dbc, HMETA *m, DB_LOCK *lockp, DB_META_HDR *keeper)
{
	int ret;

	ret = 0;
	if (keeper != NULL && keeper != &m->dbmeta)
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info,
		    keeper, dbc->priority);
	DB_TRET(__db_pagelock_put(dbc, lockp));
	return (ret);
}

/*
 * __ham_table_grow --
 *	Add bucket max_bucket + 1 and split the bucket it comes from.  The
 *	first bucket of a doubling takes a group of pages, one per bucket of
 *	the doubling, from the end of the file (the keeper of the file's
 *	last page number is page 0 in a file of several databases); only
 *	the group's last page is written, the others read as empty until
 *	used.  One metagroup record logs the new bucket, the group and the
 *	meta fields.
 */
static int
__ham_table_grow(DBC *dbc, HAM_TABLE *t)
{
	DB *dbp;
	DB_LOCK klock;
	DB_LSN lsn, pagelsn;
	DB_META_HDR *keeper;
	HMETA *m;
	PAGE *lp;
	db_pgno_t lpgno, npgno;
	uint32_t k, nb, ob;
	int alloc, doubling, ret;

	dbp = dbc->dbp;
	lp = NULL;
	keeper = NULL;
	LOCK_INIT(klock);
	DB_RET(__ham_meta_pin(dbc, 1, &m));
	nb = m->max_bucket + 1;
	ob = nb & m->low_mask;
	doubling = m->max_bucket == m->high_mask;
	k = __db_ceil_log2(nb);
	ret = 0;
	if (nb == 0 || k + 1 >= NCACHED) {
		ret = ENOSPC;
		goto err;
	}
	alloc = doubling && m->spares[k + 1] == 0;
	if (alloc) {
		DB_ERR(__ham_keeper_pin(dbc, m, &klock, &keeper));
		npgno = keeper->last_pgno + 1;
		lpgno = keeper->last_pgno + nb;
		if (lpgno <= keeper->last_pgno) {
			ret = ENOSPC;
			goto err;
		}
	} else
		npgno = lpgno = nb + m->spares[__db_ceil_log2(nb + 1)];
	DB_ERR(__memp_page_get(dbp->cache_file, &lpgno, dbc->thread_info,
	    dbc->txn, DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &lp));
	if (alloc)
		ZERO_LSN(pagelsn);
	else
		pagelsn = LSN(lp);
	if (alloc || PGNO(lp) != lpgno || TYPE(lp) == P_INVALID) {
		if (!alloc && PGNO(lp) != PGNO_INVALID &&
		    TYPE(lp) != P_INVALID) {
			ret = __db_page_format_error(dbc->env, lpgno);
			goto err;
		}
		__ham_page_init(dbp, lp, lpgno, 0, 0);
	}
	if (DBC_LOGGING(dbc))
		DB_ERR(__ham_metagroup_write(dbp, dbc->txn, &lsn, 0,
		    m->max_bucket, alloc ? keeper->pgno :
		    HASH_OF(dbp)->meta_pgno, alloc ? &keeper->lsn : &LSN(m),
		    HASH_OF(dbp)->meta_pgno, &LSN(m), npgno, &pagelsn,
		    (uint32_t)alloc, alloc ? keeper->last_pgno :
		    m->dbmeta.last_pgno));
	else
		LSN_NOT_LOGGED(lsn);
	LSN(lp) = lsn;
	LSN(m) = lsn;
	if (alloc) {
		m->spares[k + 1] = npgno - nb;
		keeper->last_pgno = lpgno;
		keeper->lsn = lsn;
	}
	m->max_bucket = nb;
	if (doubling) {
		m->low_mask = m->high_mask;
		m->high_mask = nb | m->low_mask;
	}
	t->max_bucket = m->max_bucket;
	t->high_mask = m->high_mask;
	t->low_mask = m->low_mask;
	memcpy(t->spares, m->spares, sizeof(t->spares));
err:	if (lp != NULL)
		DB_TRET(__memp_fput(dbp->cache_file, dbc->thread_info, lp,
		    dbc->priority));
	DB_TRET(__ham_keeper_unpin(dbc, m, &klock, keeper));
	DB_TRET(__ham_meta_unpin(dbc, m));
	if (ret == 0)
		ret = __ham_split_bucket(dbc, t, ob);
	return (ret);
}

/*
 * Change the meta page's element count by delta.  The count steers
 * growth only through a fill factor: without one the meta page is left
 * alone, so that a put does not make it dirty for nothing.
 */
static int
__ham_nelem_add(DBC *dbc, int delta, HAM_TABLE *t)
{
	HMETA *m;

	if (t->ffactor == 0)
		return (0);

	DB_RET(__ham_meta_pin(dbc, 1, &m));
	m->nelem = (uint32_t)((int64_t)m->nelem + delta);
	if (!DBC_LOGGING(dbc))
		LSN_NOT_LOGGED(m->dbmeta.lsn);
	t->nelem = m->nelem;
	return (__ham_meta_unpin(dbc, m));
}

/*
 * __ham_pair_rewrite --
 *	Give the pair at key slot indx of the pinned dirty page p new data
 *	(ditem of type dtype, an H_ONDUP set or an H_ONPAGE item): the
 *	pair is removed and put back into its bucket with its key item as
 *	it stands (a big key keeps its chain), both steps logged.  p is
 *	released; *pgnop and *indxp say where the pair now is.
 */
static int
__ham_pair_rewrite(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    const DBT *key, PAGE *p, uint32_t indx, const DBT *ditem, int dtype,
    HAM_BUF *buf, db_pgno_t *pgnop, uint32_t *indxp)
{
	HAM_PAIR pr;
	db_pgno_t npg;
	uint32_t klen, nindx;
	uint8_t *copy, *kb;
	int extended, ret;

	copy = NULL;
	if ((ret = __ham_item(dbc->dbp, p, indx, &kb, &klen)) != 0 ||
	    (ret = __os_malloc(dbc->env, klen, &copy)) != 0) {
		(void)__ham_page_unpin(dbc, &p);
		return (ret);
	}
	memcpy(copy, kb, klen);
	ret = __ham_remove_pair(dbc, p, indx, 0, &npg, &nindx);
	if (ret == 0) {
		memset(&pr, 0, sizeof(pr));
		pr.key = *key;
		pr.ktype = copy[0];
		pr.kitem.data = pr.ktype == H_OFFPAGE ? copy : copy + 1;
		pr.kitem.size = pr.ktype == H_OFFPAGE ? klen : klen - 1;
		pr.ditem = *ditem;
		pr.dtype = dtype;
		extended = 0;
		ret = __ham_bucket_insert(dbc, t, bucket, &pr, buf, &extended,
		    pgnop, indxp, NULL);
	}
	__os_free(dbc->env, copy);
	return (ret);
}

/* Append element e to a set being built at *bp. */
static void
__ham_dup_append(uint8_t **bp, const DBT *e)
{
	uint16_t len;

	len = (uint16_t)e->size;
	memcpy(*bp, &len, 2);
	if (len != 0)
		memcpy(*bp + 2, e->data, len);
	memcpy(*bp + 2 + len, &len, 2);
	*bp += (uint32_t)len + 4;
}

/*
 * __ham_dup_build --
 *	The data of a pair made of the n elements es, element skip left out
 *	(UINT32_MAX: none) and ins (when not NULL) put at position pos, in
 *	*out (allocated: the elements may point into the page that is about
 *	to change): an H_ONDUP set, or the one element left as an
 *	H_ONPAGE item.  A set larger than a big item is refused.
 */
static int
__ham_dup_build(DBC *dbc, const DBT *es, uint32_t n, uint32_t skip,
    const DBT *ins, uint32_t pos, DBT *out, int *dtypep)
{
	const DBT **order;
	uint64_t total;
	uint32_t i, k;
	uint8_t *b;
	int ret;

	memset(out, 0, sizeof(*out));
	DB_RET(__os_malloc(dbc->env, (n + 1) * sizeof(DBT *), &order));
	for (i = k = 0, total = 0; i <= n; ++i) {
		if (ins != NULL && i == pos)
			order[k++] = ins;
		if (i < n && i != skip)
			order[k++] = &es[i];
	}
	for (i = 0; i < k; ++i)
		total += (uint64_t)order[i]->size + 4;
	ret = 0;
	if (k == 1) {
		*dtypep = H_ONPAGE;
		total = order[0]->size;
	} else if (total + 1 > HAM_BIG_ITEM(dbc->dbp)) {
		__db_errx(dbc->env, "hash: a duplicate set of %lu bytes "
		    "does not fit on a page of %lu bytes",
		    (unsigned long)total, (unsigned long)dbc->dbp->page_size);
		ret = ENOSPC;
	} else
		*dtypep = H_ONDUP;
	if (ret == 0)
		ret = __os_malloc(dbc->env, (size_t)total + 1, &out->data);
	if (ret == 0) {
		out->size = (uint32_t)total;
		b = (uint8_t *)out->data;
		if (k == 1 && total != 0)
			memcpy(b, order[0]->data, total);
		for (i = 0; k > 1 && i < k; ++i)
			__ham_dup_append(&b, order[i]);
	}
	__os_free(dbc->env, order);
	return (ret);
}

/*
 * Other cursors in a set that changed: a duplicate added at pos moves
 * those at pos and after up by one; one removed at pos marks those on it
 * deleted and moves those after it down.  In a sorted set val is the
 * duplicate added or removed: a cursor on a deleted duplicate keeps its
 * bytes, and a duplicate added at its place goes after the cursor when
 * it sorts after the deleted one, before it when it sorts before, and
 * when equal takes its place (the cursor stands on it again).  An
 * unsorted set has no such order: the cursor goes after the new one.
 */
typedef struct {
	DBC	*me;
	uint32_t pos;
	int	 added;
	const DBT *val;			/* Sorted sets only, else NULL. */
	int	 ret;
} HAM_DUPADJ;

static int
__ham_dupadj_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_DUPADJ *a;
	HAM_CURSOR *cp, *mine;
	int c;

	(void)unused;
	a = (HAM_DUPADJ *)arg;
	if (dbc == a->me || dbc->dbtype != DB_HASH)
		return (0);
	cp = HASH_CURSOR_OF(dbc);
	mine = HASH_CURSOR_OF(a->me);
	if (!(cp->flags & H_OK) || cp->ckey.size != mine->ckey.size ||
	    (cp->ckey.size != 0 &&
	    memcmp(cp->ckey.data, mine->ckey.data, cp->ckey.size) != 0) ||
	    cp->dup_indx < a->pos)
		return (0);
	if (a->added) {
		if (cp->dup_indx == a->pos && (cp->flags & H_DUPDEL) &&
		    a->val != NULL) {
			c = __ham_dup_cmp(dbc->dbp, a->val, &cp->cdel);
			if (c > 0)
				return (0);
			if (c == 0) {
				cp->flags &= ~(uint32_t)H_DUPDEL;
				return (1);
			}
		}
		++cp->dup_indx;
	} else if (cp->dup_indx == a->pos) {
		if (!(cp->flags & H_DUPDEL) && a->val != NULL &&
		    a->ret == 0)
			a->ret = __ham_keep_bytes(dbc->env, &cp->cdel,
			    &cp->cdel_cap, a->val);
		cp->flags |= H_DUPDEL;
	} else
		--cp->dup_indx;
	return (1);
}

static int
__ham_dupadj(DBC *dbc, uint32_t pos, int added, const DBT *val)
{
	HAM_DUPADJ a;

	a.me = dbc;
	a.pos = pos;
	a.added = added;
	a.val = F_ISSET(dbc->dbp, DB_AM_DUPSORT) ? val : NULL;
	a.ret = 0;
	DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __ham_dupadj_one, &a,
	    NULL));
	return (a.ret);
}

/*
 * The other cursors on a duplicate of a set that moves into a tree: they
 * are collected by a walk before the move and given their off-page
 * cursors after it.
 */
typedef struct {
	DBC	 *me;
	const DBT *key;			/* The set's key. */
	DBC	**list;
	uint32_t n, cap;
	int	  ret;
} HAM_TOTREE;

static int
__ham_totree_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_TOTREE *a;
	HAM_CURSOR *cp;

	(void)unused;
	a = (HAM_TOTREE *)arg;
	if (dbc == a->me || dbc->dbtype != DB_HASH || a->ret != 0)
		return (0);
	cp = HASH_CURSOR_OF(dbc);
	if (!(cp->flags & H_OK) || cp->opd != NULL ||
	    cp->ckey.size != a->key->size || (cp->ckey.size != 0 &&
	    memcmp(cp->ckey.data, a->key->data, cp->ckey.size) != 0))
		return (0);
	if (a->n == a->cap) {
		a->cap = a->cap == 0 ? 8 : 2 * a->cap;
		if ((a->ret = __os_realloc(dbc->env,
		    a->cap * sizeof(DBC *), &a->list)) != 0)
			return (0);
	}
	a->list[a->n++] = dbc;
	return (1);
}

static int
__ham_totree_collect(DBC *dbc, const DBT *key, HAM_TOTREE *a)
{
	memset(a, 0, sizeof(*a));
	a->me = dbc;
	a->key = key;
	DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __ham_totree_one, a, NULL));
	return (a->ret);
}

/*
 * A deleted duplicate of a sorted set that a cursor stands on: its place
 * (the ordinal of the duplicate after it) and its bytes (the cursor's).
 */
typedef struct {
	uint32_t place;
	const DBT *val;
} HAM_DELPLACE;

/* The order of two deleted duplicates: by place, then duplicate order. */
static int
__ham_delplace_cmp(DB *dbp, const HAM_DELPLACE *a, const HAM_DELPLACE *b)
{
	if (a->place != b->place)
		return (a->place < b->place ? -1 : 1);
	return (__ham_dup_cmp(dbp, a->val, b->val));
}

/*
 * The deleted duplicates of a sorted set that cursors stand on, in order
 * and each once: the tree keeps each as a deleted item, so that a cursor
 * there keeps its place and a duplicate added later sorts against it.
 * *dels is allocated (free it).
 */
static int
__ham_totree_dels(DBC *dbc, const HAM_TOTREE *a, HAM_DELPLACE **dels,
    uint32_t *ndel)
{
	HAM_DELPLACE d;
	HAM_CURSOR *cp;
	uint32_t i, j, n;
	int c;

	*dels = NULL;
	*ndel = n = 0;
	if (a->n == 0)
		return (0);
	DB_RET(__os_malloc(dbc->env, a->n * sizeof(HAM_DELPLACE), dels));
	for (i = 0; i < a->n; ++i) {
		cp = HASH_CURSOR_OF(a->list[i]);
		if (!(cp->flags & H_DUPDEL))
			continue;
		d.place = cp->dup_indx;
		d.val = &cp->cdel;
		c = 1;
		for (j = n; j > 0 && (c = __ham_delplace_cmp(dbc->dbp,
		    &(*dels)[j - 1], &d)) > 0; --j)
			;
		if (j > 0 && c == 0)
			continue;
		memmove(*dels + j + 1, *dels + j,
		    (n - j) * sizeof(HAM_DELPLACE));
		(*dels)[j] = d;
		++n;
	}
	*ndel = n;
	return (0);
}

/* Put cursor dbc on slot indx of the tree at root. */
static int
__ham_cursor_to_offdup(DBC *dbc, db_pgno_t root, uint32_t indx)
{
	BT_CURSOR *bcp;
	HAM_CURSOR *cp;

	cp = HASH_CURSOR_OF(dbc);
	DB_RET(__dbc_open_offpage_dup(dbc, root, cp->opd, &cp->opd));
	bcp = BT_CURSOR_OF(cp->opd);
	bcp->pgno = root;
	bcp->indx = (db_indx_t)indx;
	if (dbc->dbp->dup_compare == NULL)
		bcp->recno = indx + 1;
	return (0);
}

/*
 * The collected cursors follow the set into the tree at root, whose leaf
 * holds the set with each of dels as a deleted item before the duplicate
 * of its place.  A cursor on a deleted duplicate stands deleted in the
 * tree: on its deleted item in a sorted tree, in a record-number tree on
 * the number of the duplicate after it (deleted in place).  Without a
 * place for it (a sorted tree that had no room for the deleted items) it
 * stays on the pair and moves on by key.
 */
static int
__ham_cursors_to_offdup(HAM_TOTREE *a, db_pgno_t root,
    const HAM_DELPLACE *dels, uint32_t ndel, int sorted)
{
	BT_CURSOR *bcp;
	HAM_DELPLACE d;
	HAM_CURSOR *cp;
	uint32_t i, indx, j;
	int deleted, ret;

	for (ret = 0, i = 0; ret == 0 && i < a->n; ++i) {
		cp = HASH_CURSOR_OF(a->list[i]);
		deleted = (cp->flags & H_DUPDEL) != 0;
		if (deleted && sorted && ndel == 0)
			continue;
		/*
		 * Duplicate i is slot i + the deleted items up to its place;
		 * deleted item j is slot place + j.
		 */
		d.place = cp->dup_indx;
		d.val = &cp->cdel;
		for (j = 0; j < ndel && (deleted ? __ham_delplace_cmp(
		    a->me->dbp, &dels[j], &d) < 0 : dels[j].place <= d.place);
		    ++j)
			;
		indx = cp->dup_indx + j;
		if ((ret = __ham_cursor_to_offdup(a->list[i], root,
		    indx)) != 0 || !deleted)
			continue;
		bcp = BT_CURSOR_OF(cp->opd);
		bcp->flags |= C_DELETED;
		if (!sorted)
			bcp->order = 1;
		cp->flags &= ~(uint32_t)H_DUPDEL;
	}
	return (ret);
}

/*
 * __ham_dups_to_offpage --
 *	Move the n duplicates es of the pair at key slot indx of the pinned
 *	dirty page p into a new leaf of an off-page duplicate tree (sorted:
 *	a duplicate leaf; unsorted: a record-number leaf), and rewrite the
 *	pair with an H_OFFDUP reference to it.  A single big item keeps its
 *	overflow chain, which the leaf then references.  p is released; the
 *	cursor stands on the pair, *rootp is the tree's root.
 */
static int
__ham_dups_to_offpage(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    const DBT *key, PAGE *p, uint32_t indx, const DBT *es, uint32_t n,
    HAM_BUF *buf, db_pgno_t *rootp)
{
	BLEAF bl;
	BOVFLREF bo;
	DB *dbp;
	DBT hdr, ref;
	DB_LOCK lock;
	HAM_TOTREE others;
	HAM_CURSOR *cp;
	PAGE *dp;
	db_pgno_t npg, root;
	uint64_t room;
	HAM_DELPLACE *dels;
	const DBT *e;
	uint32_t i, ilen, j, l, ndel, nindx;
	uint8_t item7[HOFFDUP_SIZE - 1], *item;
	int ret, sorted;

	dbp = dbc->dbp;
	cp = HASH_CURSOR_OF(dbc);
	dp = NULL;
	dels = NULL;
	ndel = 0;
	sorted = dbp->dup_compare != NULL;
	LOCK_INIT(lock);
	memset(&others, 0, sizeof(others));
	DB_ERR(__ham_item(dbp, p, indx + 1, &item, &ilen));
	/* The other cursors on the set, and in a sorted set their places. */
	DB_ERR(__ham_totree_collect(dbc, key, &others));
	if (sorted && *item != H_OFFPAGE) {
		DB_ERR(__ham_totree_dels(dbc, &others, &dels, &ndel));
		room = 0;
		for (i = 0; i < n; ++i)
			room += BLEAF_PSIZE(es[i].size) + sizeof(db_indx_t);
		for (j = 0; j < ndel; ++j)
			room += BLEAF_PSIZE(dels[j].val->size) +
			    sizeof(db_indx_t);
		if (room > dbp->page_size - P_OVERHEAD(dbp))
			ndel = 0;
	}
	/*
	 * Nothing has changed yet: a new leaf whose lock is held elsewhere
	 * comes back as DB_ALLOC_WAIT, p released, for the put to wait for
	 * it with no page latched and look again.
	 */
	DB_ERR(__db_page_new(dbc, P_ALLOC_RESTART |
	    (dbp->dup_compare != NULL ? P_DUP_LEAF : P_RECNO_LEAF), &lock, &dp));
	P_INIT(dp, dbp->page_size, PGNO(dp), PGNO_INVALID, PGNO_INVALID,
	    LEAF_LEVEL, TYPE(dp));
	root = PGNO(dp);
	memset(&hdr, 0, sizeof(hdr));
	if (*item == H_OFFPAGE) {
		memset(&bo, 0, sizeof(bo));
		bo.type = B_OVFLREF;
		memcpy(&bo.pgno, item + 4, 4);
		memcpy(&bo.tlen, item + 8, 4);
		hdr.data = &bo;
		hdr.size = BOVFLREF_SIZE;
		DB_ERR(__db_item_insert(dbc, dp, 0, BOVFLREF_SIZE, &hdr, NULL));
	} else
		/* Slot l: element i, the deleted items of its place first. */
		for (i = 0, j = 0, l = 0; i < n || j < ndel; ++l) {
			memset(&bl, 0, sizeof(bl));
			bl.type = B_ONPAGE;
			if (j < ndel && dels[j].place <= i) {
				e = dels[j++].val;
				bl.type |= B_DELETED;
			} else
				e = &es[i++];
			bl.len = (db_indx_t)e->size;
			hdr.data = &bl;
			hdr.size = BLEAF_HSIZE;
			DB_ERR(__db_item_insert(dbc, dp, l,
			    BLEAF_PSIZE(e->size), &hdr,
			    e->size == 0 ? NULL : e));
		}
	ret = __memp_fput(dbp->cache_file, dbc->thread_info, dp,
	    dbc->priority);
	dp = NULL;
	DB_ERR(ret);
	memset(item7, 0, sizeof(item7));
	memcpy(item7 + 3, &root, 4);
	memset(&ref, 0, sizeof(ref));
	ref.data = item7;
	ref.size = sizeof(item7);
	/* es points into p: nothing of it is read after the rewrite. */
	ret = __ham_pair_rewrite(dbc, t, bucket, key, p, indx, &ref,
	    H_OFFDUP, buf, &npg, &nindx);
	p = NULL;
	DB_ERR(ret);
	DB_ERR(__ham_save_key(dbc, key));
	cp->pgno = npg;
	cp->indx = (db_indx_t)nindx;
	cp->bucket = bucket;
	cp->flags = H_OK;
	cp->dup_indx = 0;
	*rootp = root;
	ret = __ham_cursors_to_offdup(&others, root, dels, ndel, sorted);
err:	__os_free(dbc->env, others.list);
	__os_free(dbc->env, dels);
	if (dp != NULL)
		DB_TRET(__memp_fput(dbp->cache_file, dbc->thread_info, dp,
		    dbc->priority));
	DB_TRET(__db_pagelock_put(dbc, &lock));
	DB_TRET(__ham_page_unpin(dbc, &p));
	return (ret);
}

/*
 * The bytes a set of the n elements es would take with ins added and the
 * element skip left out.
 */
static uint64_t
__ham_dup_set_bytes(const DBT *es, uint32_t n, uint32_t skip, const DBT *ins)
{
	uint64_t total;
	uint32_t i;

	total = ins == NULL ? 0 : (uint64_t)ins->size + 4;
	for (i = 0; i < n; ++i)
		if (i != skip)
			total += (uint64_t)es[i].size + 4;
	return (total);
}

/*
 * __ham_put_dup_offpage --
 *	A put that would grow the set past a big item moves the set into a
 *	tree first.  The key codes hand the tree's root back, and the caller
 *	completes the put in the tree; a put at the cursor's duplicate
 *	(DB_CURRENT, DB_BEFORE, DB_AFTER) is made here through the cursor's
 *	own off-page cursor, placed on that duplicate.
 */
static int
__ham_put_dup_offpage(DBC *dbc, const HAM_TABLE *t, uint32_t bucket,
    DBT *key, DBT *data, uint32_t flags, PAGE *p, uint32_t indx,
    const DBT *es, uint32_t n, HAM_BUF *buf, db_pgno_t *pgnop)
{
	HAM_CURSOR *cp;
	db_pgno_t root;
	uint32_t dup;

	cp = HASH_CURSOR_OF(dbc);
	dup = cp->dup_indx;
	root = PGNO_INVALID;
	DB_RET(__ham_dups_to_offpage(dbc, t, bucket, key, p, indx, es, n, buf,
	    &root));
	if (flags != DB_CURRENT && flags != DB_BEFORE && flags != DB_AFTER) {
		*pgnop = root;
		return (0);
	}
	DB_RET(__ham_cursor_to_offdup(dbc, root, dup));
	return (cp->opd->am_put(cp->opd, key, data, flags, NULL));
}

/*
 * __ham_put_dup --
 *	Add data to the duplicates of the present pair at key slot indx of
 *	the pinned dirty page p, or with DB_CURRENT replace the cursor's
 *	duplicate: sorted sets keep the duplicate order (an equal element is
 *	refused, or replaced under DB_OVERWRITE_DUP), unsorted sets take
 *	DB_KEYFIRST first, DB_BEFORE and DB_AFTER next to the cursor's
 *	duplicate and the other codes last.  p is released; the cursor
 *	stands on the new duplicate.
 */
static int
__ham_put_dup(DBC *dbc, const HAM_TABLE *t, uint32_t bucket, DBT *key,
    DBT *data, uint32_t flags, PAGE *p, uint32_t indx, HAM_BUF *buf,
    db_pgno_t *pgnop)
{
	DBT *odata;
	DB *dbp;
	DBT *es, merged, set;
	HAM_CURSOR *cp;
	db_pgno_t npg;
	uint32_t i, n, nindx, pos, skip;
	int c, dtype, ret;

	dtype = 0;
	c = 1;
	dbp = dbc->dbp;
	cp = HASH_CURSOR_OF(dbc);
	es = NULL;
	odata = data;
	memset(&merged, 0, sizeof(merged));
	memset(&set, 0, sizeof(set));
	DB_ERR(__ham_dup_elems(dbc, p, indx, buf, &es, &n));
	skip = UINT32_MAX;
	if (flags == DB_CURRENT || flags == DB_BEFORE || flags == DB_AFTER) {
		if (cp->dup_indx >= n) {
			ret = DB_NOTFOUND;
			goto err;
		}
	}
	if (F_ISSET(data, DB_DBT_PARTIAL)) {
		DBT none;

		memset(&none, 0, sizeof(none));
		DB_ERR(__dbc_merge_partial(dbp, flags == DB_CURRENT ?
		    &es[cp->dup_indx] : &none, data, &merged));
		data = &merged;
	}
	if (flags == DB_CURRENT) {
		pos = skip = cp->dup_indx;
		if (F_ISSET(dbp, DB_AM_DUPSORT) &&
		    __ham_dup_cmp(dbp, data, &es[pos]) != 0) {
			__db_errx(dbc->env,
			    "Existing data sorts differently from put data");
			ret = EINVAL;
			goto err;
		}
	} else if (F_ISSET(dbp, DB_AM_DUPSORT)) {
		for (pos = 0; pos < n; ++pos)
			if ((c = __ham_dup_cmp(dbp, data, &es[pos])) <= 0)
				break;
		if (pos < n && c == 0) {
			if (flags != DB_OVERWRITE_DUP) {
				ret = __db_dup_sorted_error(dbp, flags);
				goto err;
			}
			skip = pos;
		}
	} else {
		if (flags == DB_NODUPDATA)
			for (i = 0; i < n; ++i)
				if (__ham_dup_cmp(dbp, data, &es[i]) == 0) {
					ret = DB_KEYEXIST;
					goto err;
				}
		pos = flags == DB_KEYFIRST ? 0 : flags == DB_BEFORE ?
		    cp->dup_indx : flags == DB_AFTER ? cp->dup_indx + 1 : n;
	}
	if ((n > 1 || skip == UINT32_MAX) && (__ham_dup_set_bytes(es, n, skip,
	    data) + 1 > HAM_BIG_ITEM(dbp) || es[0].size > HAM_BIG_ITEM(dbp))) {
		ret = __ham_put_dup_offpage(dbc, t, bucket, key, odata, flags,
		    p, indx, es, n, buf, pgnop);
		p = NULL;
		goto err;
	}
	/* The elements point into p: the new data is built before removal. */
	DB_ERR(__ham_dup_build(dbc, es, n, skip, data, pos, &set, &dtype));
	ret = __ham_pair_rewrite(dbc, t, bucket, key, p, indx, &set, dtype,
	    buf, &npg, &nindx);
	p = NULL;
	DB_ERR(ret);
	DB_ERR(__ham_save_key(dbc, key));
	cp->pgno = npg;
	cp->indx = (db_indx_t)nindx;
	cp->bucket = bucket;
	cp->flags = H_OK;
	cp->dup_indx = pos;
	/* A replacement leaves the ordinals of the set as they were. */
	if (skip == UINT32_MAX)
		DB_ERR(__ham_dupadj(dbc, pos, 1, data));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, set.data);
	__os_free(dbc->env, es);
	__os_free(dbc->env, merged.data);
	return (ret);
}

/*
 * __ham_put_pair --
 *	Store key/data: an existing pair of the key is replaced (refused
 *	with DB_KEYEXIST under DB_NOOVERWRITE and DB_NODUPDATA); a new pair
 *	may grow the table.  The cursor stands on the pair afterwards.
 */
static int
__ham_put_pair(DBC *dbc, DBT *key, DBT *data, uint32_t flags,
    db_pgno_t *pgnop)
{
	DB *dbp;
	DBT old, merged;
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_PAIR pr;
	HAM_SEEK seek;
	HAM_TABLE t;
	PAGE *p;
	HAM_CURSOR *cp;
	db_pgno_t npg;
	uint32_t bucket, indx, nindx;
	int extended, found, grown, ret;

	dbp = dbc->dbp;
	memset(&buf, 0, sizeof(buf));
	memset(&merged, 0, sizeof(merged));
	memset(&pr, 0, sizeof(pr));
	p = NULL;
	found = 0;
	pr.ktype = pr.dtype = 0;
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
again:	DB_ERR(__ham_table_read(dbc, &t));
	bucket = __ham_bucket_of(dbp, &t, key);
	seek.need = (key->size > HAM_BIG_ITEM(dbp) ? HOFFPAGE_SIZE :
	    HKEYDATA_SIZE(key->size)) + (data->size > HAM_BIG_ITEM(dbp) ?
	    HOFFPAGE_SIZE : HKEYDATA_SIZE(data->size)) + 4U;
	DB_ERR(__ham_lookup(dbc, &t, key, 1, &buf, &p, &indx, &seek));
	found = p != NULL;
	if (found && F_ISSET(dbp, DB_AM_DUP) && flags != DB_NOOVERWRITE) {
		uint32_t ilen;
		uint8_t *item;

		/* A single item replaced goes the way of a unique key's. */
		DB_ERR(__ham_item(dbp, p, indx + 1, &item, &ilen));
		if (*item == H_OFFDUP) {
			/* The caller puts into the key's tree. */
			memcpy(pgnop, item + 4, 4);
			DB_ERR(__ham_save_key(dbc, key));
			cp = HASH_CURSOR_OF(dbc);
			cp->pgno = PGNO(p);
			cp->indx = (db_indx_t)indx;
			cp->bucket = bucket;
			cp->flags = H_OK;
			cp->dup_indx = 0;
			goto err;
		}
		if (flags != DB_CURRENT || *item == H_ONDUP) {
			ret = __ham_put_dup(dbc, &t, bucket, key, data, flags,
			    p, indx, &buf, pgnop);
			p = NULL;
			/* The set's new tree waits for its leaf's lock. */
			if (ret == DB_ALLOC_WAIT &&
			    (ret = __db_alloc_page_wait(dbc)) == 0)
				goto again;
			goto err;
		}
	}
	if (found && (flags == DB_NOOVERWRITE || flags == DB_NODUPDATA)) {
		ret = DB_KEYEXIST;
		goto err;
	}
	if (F_ISSET(data, DB_DBT_PARTIAL)) {
		memset(&old, 0, sizeof(old));
		if (found)
			DB_ERR(__ham_item_value(dbc, p, indx + 1, &old, &buf));
		DB_ERR(__dbc_merge_partial(dbp, &old, data, &merged));
		data = &merged;
	}
	if (found) {
		DB_ERR(__ham_remove_pair(dbc, p, indx, 1, &npg, &nindx));
		p = NULL;
	}
	pr.key = *key;
	DB_ERR(__ham_make_item(dbc, key, &pr.kitem, &pr.ktype, pr.kref));
	DB_ERR(__ham_make_item(dbc, data, &pr.ditem, &pr.dtype, pr.dref));
	extended = 0;
	DB_ERR(__ham_bucket_insert(dbc, &t, bucket, &pr, &buf, &extended,
	    &npg, &nindx, found ? NULL : &seek));
	grown = 0;
	if (!found) {
		DB_ERR(__ham_nelem_add(dbc, 1, &t));
		if (extended || (t.ffactor != 0 &&
		    t.nelem / t.ffactor > t.max_bucket)) {
			grown = 1;
			if ((ret = __ham_table_grow(dbc, &t)) == ENOSPC &&
			    dbc->txn == NULL)
				ret = 0;
		}
		DB_ERR(ret);
	}
	if (!grown) {
		/* The pair is where it was put. */
		DB_ERR(__ham_save_key(dbc, key));
		cp = HASH_CURSOR_OF(dbc);
		cp->pgno = npg;
		cp->indx = (db_indx_t)nindx;
		cp->bucket = bucket;
		cp->flags = H_OK;
		cp->dup_indx = 0;
		goto err;
	}
	/* Stand on the pair, wherever the growth put it. */
	DB_ERR(__ham_lookup(dbc, &t, key, 0, &buf, &p, &indx, NULL));
	if (p == NULL) {
		ret = __db_page_format_error(dbc->env, __ham_bucket_page(&t,
		    bucket));
		goto err;
	}
	ret = __ham_set_position(dbc, p, indx, __ham_bucket_of(dbp, &t, key),
	    &buf);
	p = NULL;
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	if (ret != 0 && !found && pr.ktype == H_OFFPAGE) {
		/* A pair that was not stored leaves no chain behind. */
		uint32_t pgno;

		memcpy(&pgno, pr.kref + 4, 4);
		(void)__db_ovfl_delete(dbc, pgno);
	}
	__os_free(dbc->env, merged.data);
	__os_free(dbc->env, buf.data);
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	return (ret);
}

/*
 * __hamc_put --
 *	The cursor put: DB_CURRENT replaces the data of the cursor's pair
 *	(its duplicate in a set), DB_BEFORE and DB_AFTER add an unsorted
 *	duplicate next to it; the key codes store the pair of the key given.
 */
static int
__hamc_put(DBC *dbc, DBT *key, DBT *data, uint32_t flags, db_pgno_t *pgnop)
{
	DBT k;
	HAM_CURSOR *cp;
	db_pgno_t root;
	int ret;

	if (pgnop == NULL)
		pgnop = &root;
	*pgnop = PGNO_INVALID;
	cp = HASH_CURSOR_OF(dbc);
	if (cp->page != NULL) {
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
	}
	switch (flags) {
	case DB_BEFORE:
	case DB_AFTER:
		if (!F_ISSET(dbc->dbp, DB_AM_DUP) ||
		    F_ISSET(dbc->dbp, DB_AM_DUPSORT)) {
			__db_errx(dbc->env, "illegal flag %sspecified to %s",
			    "", "DBC->put");
			return (EINVAL);
		}
		/* FALLTHROUGH */
	case DB_CURRENT:
		if (!(cp->flags & H_OK) ||
		    (cp->flags & (H_DELETED | H_DUPDEL)))
			return (DB_NOTFOUND);
		memset(&k, 0, sizeof(k));
		DB_RET(__os_malloc(dbc->env, cp->ckey.size + 1, &k.data));
		memcpy(k.data, cp->ckey.data, cp->ckey.size);
		k.size = cp->ckey.size;
		ret = __ham_put_pair(dbc, &k, data, flags, pgnop);
		__os_free(dbc->env, k.data);
		return (ret);
	case DB_KEYFIRST:
	case DB_KEYLAST:
	case DB_NOOVERWRITE:
	case DB_NODUPDATA:
	case DB_OVERWRITE_DUP:
		return (__ham_put_pair(dbc, key, data, flags, pgnop));
	default:
		__db_errx(dbc->env, "illegal flag %sspecified to %s", "",
		    "DBC->put");
		return (EINVAL);
	}
}

/*
 * __ham_del_dup --
 *	Take the cursor's duplicate out of the set of the pair at key slot
 *	indx of the pinned dirty page p; the cursor stays at its ordinal
 *	(H_DUPDEL), so that DB_NEXT returns the duplicate after it.  p is
 *	released.
 */
static int
__ham_del_dup(DBC *dbc, const HAM_TABLE *t, PAGE *p, uint32_t indx,
    DBT *es, uint32_t n, HAM_BUF *buf)
{
	DBT set;
	HAM_CURSOR *cp;
	db_pgno_t npg;
	uint32_t nindx;
	int dtype, ret;

	cp = HASH_CURSOR_OF(dbc);
	/* es points into p: the deleted bytes are kept before it changes. */
	if ((F_ISSET(dbc->dbp, DB_AM_DUPSORT) && (ret = __ham_keep_bytes(
	    dbc->env, &cp->cdel, &cp->cdel_cap, &es[cp->dup_indx])) != 0) ||
	    (ret = __ham_dup_build(dbc, es, n, cp->dup_indx, NULL, 0, &set,
	    &dtype)) != 0) {
		(void)__ham_page_unpin(dbc, &p);
		return (ret);
	}
	ret = __ham_pair_rewrite(dbc, t, cp->bucket, &cp->ckey, p, indx,
	    &set, dtype, buf, &npg, &nindx);
	__os_free(dbc->env, set.data);
	if (ret == 0) {
		cp->pgno = npg;
		cp->indx = (db_indx_t)nindx;
		cp->flags = H_OK | H_DUPDEL;
		ret = __ham_dupadj(dbc, cp->dup_indx, 0, &cp->cdel);
	}
	return (ret);
}

/*
 * __ham_del --
 *	Delete the cursor's pair, or in a set of more than one its duplicate
 *	unless whole; the cursor stays where the pair was, so that DB_NEXT
 *	returns the pair after it.
 */
static int
__ham_del(DBC *dbc, int whole)
{
	DBT *es;
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_TABLE t;
	HAM_CURSOR *cp;
	PAGE *p;
	db_pgno_t npg;
	uint32_t n, nindx;
	int gone, ret;

	cp = HASH_CURSOR_OF(dbc);
	memset(&buf, 0, sizeof(buf));
	p = NULL;
	if (cp->page != NULL) {
		ret = __memp_fput(dbc->dbp->cache_file, dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
	}
	if (!(cp->flags & H_OK) || (cp->flags & (H_DELETED | H_DUPDEL)))
		return (DB_KEYEMPTY);
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	DB_ERR(__ham_revalidate(dbc, &t, &buf, &gone));
	if (gone) {
		ret = DB_KEYEMPTY;
		goto err;
	}
	DB_ERR(__ham_page_pin(dbc, cp->pgno, 1, &p));
	if (!whole && F_ISSET(dbc->dbp, DB_AM_DUP)) {
		DB_ERR(__ham_dup_elems(dbc, p, cp->indx, &buf, &es, &n));
		if (cp->dup_indx >= n) {
			__os_free(dbc->env, es);
			ret = DB_KEYEMPTY;
			goto err;
		}
		if (n > 1) {
			ret = __ham_del_dup(dbc, &t, p, cp->indx, es, n, &buf);
			p = NULL;
			__os_free(dbc->env, es);
			goto err;
		}
		__os_free(dbc->env, es);
	}
	ret = __ham_remove_pair(dbc, p, cp->indx, 1, &npg, &nindx);
	p = NULL;
	DB_ERR(ret);
	cp->pgno = npg;
	cp->indx = (db_indx_t)nindx;
	cp->flags = H_DELETED;
	DB_ERR(__ham_nelem_add(dbc, -1, &t));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, buf.data);
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	return (ret);
}

static int
__hamc_del(DBC *dbc, uint32_t flags)
{
	(void)flags;
	return (__ham_del(dbc, 0));
}

/*
 * __ham_offdup_emptied --
 *	The tree of the cursor's pair is gone (its last duplicate was
 *	deleted): take the pair out of the table.
 */
static int
__ham_offdup_emptied(DBC *dbc)
{
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_TABLE t;
	HAM_CURSOR *cp;
	PAGE *p;
	db_pgno_t npg;
	uint32_t nindx;
	int gone, ret;

	cp = HASH_CURSOR_OF(dbc);
	memset(&buf, 0, sizeof(buf));
	p = NULL;
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	DB_ERR(__ham_revalidate(dbc, &t, &buf, &gone));
	if (gone)
		goto err;
	DB_ERR(__ham_page_pin(dbc, cp->pgno, 1, &p));
	/* The key's own chain goes; the tree's pages are already free. */
	DB_ERR(__ham_free_key(dbc, p, cp->indx));
	ret = __ham_remove_pair(dbc, p, cp->indx, 0, &npg, &nindx);
	p = NULL;
	DB_ERR(ret);
	DB_ERR(__ham_nelem_add(dbc, -1, &t));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, buf.data);
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	return (ret);
}

static int
__hamc_close(DBC *dbc, db_pgno_t root, int *rmroot)
{
	DBC *opd;
	HAM_CURSOR *cp;
	PAGE *p;
	int deleted, ret, rm;

	/* A hash cursor is never inside another tree: root is not used. */
	if (rmroot != NULL)
		*rmroot = 0;
	cp = HASH_CURSOR_OF(dbc);
	ret = 0;
	/*
	 * The off-page cursor removes its deleted duplicate; when that
	 * empties the tree, the tree is freed and the pair goes with it.
	 */
	if ((opd = cp->opd) != NULL) {
		deleted = F_ISSET(BT_CURSOR_OF(opd), C_DELETED) != 0;
		root = PGNO_INVALID;
		if (deleted && (cp->flags & H_OK) &&
		    (ret = __ham_page_pin(dbc, cp->pgno, 0, &p)) == 0) {
			if (p != NULL && cp->indx + 1U < NUM_ENT(p) &&
			    !__ham_offdup_root(dbc->dbp, p, cp->indx, &root))
				root = PGNO_INVALID;
			ret = __ham_page_unpin(dbc, &p);
		}
		rm = 0;
		DB_TRET(opd->am_close(opd, root, &rm));
		if (ret == 0 && rm)
			ret = __ham_offdup_emptied(dbc);
	}
	cp->flags = 0;
	cp->pgno = PGNO_INVALID;
	cp->indx = 0;
	cp->bucket = 0;
	return (ret);
}

static int
__hamc_destroy(DBC *dbc)
{
	HAM_CURSOR *cp;

	cp = HASH_CURSOR_OF(dbc);
	__os_free(dbc->env, cp->ckey.data);
	__os_free(dbc->env, cp->cdel.data);
	__os_free(dbc->env, cp);
	dbc->internal = NULL;
	return (0);
}

/* -------------------------------------------------------------------------
 * Bulk get.
 */

/*
 * __ham_bulk_item --
 *	Place item indx of page p: a big item is copied from its chain, an
 *	item on the page is addressed in the copy of the page's item area
 *	(made at *blkp the first time).  0, or DB_BUFFER_SMALL with *needp
 *	the bytes it wanted.
 */
static int
__ham_bulk_item(DBC *dbc, PAGE *p, uint32_t indx, DB_BULK_FILL *bf,
    uint32_t *blkp, uint32_t *offp, uint32_t *lenp, uint32_t *needp)
{
	uint32_t area, len, pgno, tlen;
	uint8_t *item;

	DB_RET(__ham_item(dbc->dbp, p, indx, &item, &len));
	if (*item == H_OFFPAGE) {
		memcpy(&pgno, item + 4, 4);
		memcpy(&tlen, item + 8, 4);
		if (tlen > bf->space) {
			*needp = tlen + dbc->dbp->page_size;
			return (DB_BUFFER_SMALL);
		}
		DB_RET(__bam_bulk_ovfl_copy(dbc, tlen, pgno, bf->np));
		*offp = (uint32_t)(bf->np - bf->dbuf);
		*lenp = tlen;
		bf->np += tlen;
		bf->space -= tlen;
		return (0);
	}
	if (*blkp == UINT32_MAX) {
		area = dbc->dbp->page_size - HOFFSET(p);
		if (area > bf->space) {
			*needp = area + dbc->dbp->page_size;
			return (DB_BUFFER_SMALL);
		}
		memcpy(bf->np, (uint8_t *)p + HOFFSET(p), area);
		*blkp = (uint32_t)(bf->np - bf->dbuf);
		bf->np += area;
		bf->space -= area;
	}
	*offp = *blkp + (uint32_t)(item - ((uint8_t *)p + HOFFSET(p))) + 1;
	*lenp = len - 1;
	return (0);
}

/* Copy n bytes to the buffer; their offset. */
static uint32_t
__ham_bulk_copy(DB_BULK_FILL *bf, const DBT *dbt)
{
	uint32_t off;

	off = (uint32_t)(bf->np - bf->dbuf);
	if (dbt->size != 0)
		memcpy(bf->np, dbt->data, dbt->size);
	bf->np += dbt->size;
	bf->space -= dbt->size;
	return (off);
}

/*
 * __ham_bulk_dups --
 *	The bulk get of a table with duplicates, on-page sets and off-page
 *	trees alike: the cursor steps through the items as single gets do
 *	(DB_MULTIPLE: the duplicates of its key from its own on;
 *	DB_MULTIPLE_KEY: every duplicate a key/data pair, across keys, or
 *	the first of each key for DB_NEXT_NODUP and the key's own for
 *	DB_NEXT_DUP), each placed as it is read.  It is left on the last
 *	item placed, so that the next step continues with the one that did
 *	not fit.
 */
static int
__ham_bulk_dups(DBC *dbc, DBT *data, uint32_t flags, DB_BULK_FILL *bf)
{
	DBT k, d;
	ENV *env;
	uint32_t ent, koff, need, next, op, placed, prev;
	int key_mode, ret;

	env = dbc->env;
	op = flags & DB_OPFLAGS_MASK;
	key_mode = (flags & DB_MULTIPLE_KEY) != 0;
	if (!key_mode || op == DB_NEXT_DUP) {
		next = DB_NEXT_DUP;
		prev = DB_PREV_DUP;
	} else if (op == DB_NEXT_NODUP) {
		next = DB_NEXT_NODUP;
		prev = DB_PREV_NODUP;
	} else {
		next = DB_NEXT;
		prev = DB_PREV;
	}
	ent = key_mode ? 16U : 8U;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.flags = d.flags = DB_DBT_REALLOC;
	if (!key_mode) {
		/* Only the data is placed: no key bytes are read. */
		k.flags = DB_DBT_PARTIAL | DB_DBT_USERMEM;
	}
	placed = need = 0;
	for (ret = __dbc_get(dbc, &k, &d, DB_CURRENT); ret == 0;
	    ret = __dbc_get(dbc, &k, &d, next)) {
		if ((uint64_t)ent + (key_mode ? k.size : 0) + d.size >
		    bf->space) {
			need = ent + (key_mode ? k.size : 0) + d.size;
			ret = DB_BUFFER_SMALL;
			break;
		}
		bf->space -= ent;
		koff = key_mode ? __ham_bulk_copy(bf, &k) : 0;
		if (key_mode) {
			__db_bulk_entry(bf, koff);
			__db_bulk_entry(bf, k.size);
		}
		__db_bulk_entry(bf, __ham_bulk_copy(bf, &d));
		__db_bulk_entry(bf, d.size);
		++placed;
	}
	if (ret == DB_NOTFOUND && placed != 0)
		ret = 0;
	if (ret == DB_BUFFER_SMALL) {
		if (placed == 0 || (dbc->flags & (DBC_TRANSIENT |
		    DBC_FOR_DB_GET))) {
			data->size = (uint32_t)(((uint64_t)data->ulen -
			    bf->space + need + 1023U) & ~(uint64_t)1023U);
			goto err;
		}
		/* Back onto the last item placed. */
		ret = __dbc_get(dbc, &k, &d, prev);
	}
	if (ret == 0)
		__db_bulk_entry(bf, UINT32_MAX);
err:	if (key_mode && k.data != NULL)
		__os_ufree(env, k.data);
	if (d.data != NULL)
		__os_ufree(env, d.data);
	return (ret);
}

/*
 * __hamc_bulk_get --
 *	DB_MULTIPLE: the data of the cursor's pair.  DB_MULTIPLE_KEY: the
 *	pairs from the cursor's on, across pages and buckets, until the
 *	buffer is full or the table ends.  The cursor is left on the last
 *	pair placed, so that the next DB_NEXT continues with the pair that
 *	did not fit; a buffer that cannot hold the first pair is
 *	DB_BUFFER_SMALL with a size hint, a multiple of 1024.
 */
static int
__hamc_bulk_get(DBC *dbc, DBT *data, uint32_t flags)
{
	DB_OPLOCK lock;
	HAM_BUF buf;
	DB_BULK_FILL bf;
	HAM_TABLE t;
	HAM_CURSOR *cp;
	PAGE *p;
	db_pgno_t lpgno, pgno;
	uint32_t blk, bucket, doff, dlen, indx, koff, klen, lbucket, lindx;
	uint32_t need, placed;
	int gone, key_mode, ret;

	cp = HASH_CURSOR_OF(dbc);
	key_mode = (flags & DB_MULTIPLE_KEY) != 0;
	memset(&buf, 0, sizeof(buf));
	p = NULL;
	need = placed = 0;
	lpgno = PGNO_INVALID;
	lindx = lbucket = 0;
	__db_bulk_init(&bf, data);
	if (F_ISSET(dbc->dbp, DB_AM_DUP))
		return (__ham_bulk_dups(dbc, data, flags, &bf));
	DB_RET(__ham_lock_meta(dbc, F_ISSET(dbc, DBC_RMW), &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	DB_ERR(__ham_revalidate(dbc, &t, &buf, &gone));
	if (gone || !(cp->flags & H_OK)) {
		ret = DB_NOTFOUND;
		goto err;
	}
	pgno = cp->pgno;
	indx = cp->indx;
	bucket = cp->bucket;
	ret = 0;
	for (;;) {
		DB_ERR(__ham_page_pin(dbc, pgno, 0, &p));
		blk = UINT32_MAX;
		for (; p != NULL && indx < NUM_ENT(p); indx += 2) {
			if (bf.space < (key_mode ? 16U : 8U)) {
				need = key_mode ? 16U : 8U;
				ret = DB_BUFFER_SMALL;
				break;
			}
			bf.space -= key_mode ? 16U : 8U;
			if (key_mode && (ret = __ham_bulk_item(dbc, p, indx,
			    &bf, &blk, &koff, &klen, &need)) != 0)
				break;
			if ((ret = __ham_bulk_item(dbc, p, indx + 1, &bf,
			    &blk, &doff, &dlen, &need)) != 0)
				break;
			if (key_mode) {
				__db_bulk_entry(&bf, koff);
				__db_bulk_entry(&bf, klen);
			}
			__db_bulk_entry(&bf, doff);
			__db_bulk_entry(&bf, dlen);
			++placed;
			lpgno = pgno;
			lindx = indx;
			lbucket = bucket;
			if (!key_mode)
				break;
		}
		if (ret != 0 || !key_mode ||
		    (p != NULL && indx < NUM_ENT(p)))
			break;
		/* On to the next page of the chain, or the next bucket. */
		pgno = p == NULL ? PGNO_INVALID : NEXT_PGNO(p);
		DB_ERR(__ham_page_unpin(dbc, &p));
		indx = 0;
		if (pgno == PGNO_INVALID) {
			if (bucket >= t.max_bucket)
				break;
			pgno = __ham_bucket_page(&t, ++bucket);
		}
	}
	DB_TRET(__ham_page_unpin(dbc, &p));
	if (ret == DB_BUFFER_SMALL) {
		if (placed == 0 || (dbc->flags & (DBC_TRANSIENT |
		    DBC_FOR_DB_GET))) {
			data->size = (uint32_t)(((uint64_t)data->ulen - bf.space +
			    need + 1023U) & ~(uint64_t)1023U);
			goto err;
		}
		ret = 0;
	} else if (ret != 0)
		goto err;
	__db_bulk_entry(&bf, UINT32_MAX);
	/* Stand on the last pair placed. */
	if (lpgno != PGNO_INVALID) {
		DB_ERR(__ham_page_pin(dbc, lpgno, 0, &p));
		if (p == NULL) {
			ret = __db_page_format_error(dbc->env, lpgno);
			goto err;
		}
		ret = __ham_set_position(dbc, p, lindx, lbucket, &buf);
		p = NULL;
	}
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	__os_free(dbc->env, buf.data);
	DB_TRET(__am_oplock_put(dbc, &lock));
	return (ret);
}

int
__hamc_create(DBC *dbc)
{
	HAM_CURSOR *cp;

	if (dbc->internal == NULL) {
		DB_RET(__os_calloc(dbc->env, 1, sizeof(HAM_CURSOR), &cp));
		dbc->internal = cp;
	}
	dbc->am_bulk = __hamc_bulk_get;
	dbc->am_close = __hamc_close;
	dbc->am_del = __hamc_del;
	dbc->am_destroy = __hamc_destroy;
	dbc->am_get = __hamc_get;
	dbc->am_put = __hamc_put;
	dbc->am_writelock = NULL;
	return (0);
}

/*
 * __ham_truncate_db --
 *	Empty the table for DB->truncate: every pair is removed as a delete
 *	removes it (logged, its overflow chains freed, emptied chain pages
 *	given back), bucket by bucket; *countp (when given) is the number of
 *	pairs removed, also after a failure.  The geometry of the table
 *	stays as it is.
 */
int
__ham_truncate_db(DBC *dbc, uint32_t *countp)
{
	DB_LOCK alock;
	DB_OPLOCK lock;
	HAM_TABLE t;
	PAGE *p;
	db_pgno_t pgno;
	uint32_t b, indx, n;
	int ret;

	n = 0;
	p = NULL;
	DB_RET(__ham_lock_write(dbc, &alock, &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	for (b = 0; b <= t.max_bucket; ++b) {
		pgno = __ham_bucket_page(&t, b);
		while (pgno != PGNO_INVALID) {
			DB_ERR(__ham_page_pin(dbc, pgno, 0, &p));
			if (p == NULL)
				break;
			if (NUM_ENT(p) == 0) {
				pgno = NEXT_PGNO(p);
				DB_ERR(__ham_page_unpin(dbc, &p));
				continue;
			}
			DB_ERR(__ham_page_unpin(dbc, &p));
			DB_ERR(__ham_page_pin(dbc, pgno, 1, &p));
			ret = __ham_remove_pair(dbc, p, 0, 1, &pgno, &indx);
			p = NULL;
			DB_ERR(ret);
			++n;
			/* An unlinked page left pgno on the page before it. */
			if (indx != 0) {
				DB_ERR(__ham_page_pin(dbc, pgno, 0, &p));
				pgno = p == NULL ? PGNO_INVALID : NEXT_PGNO(p);
				DB_ERR(__ham_page_unpin(dbc, &p));
			}
		}
	}
	DB_ERR(__ham_nelem_add(dbc, -(int)t.nelem, &t));
err:	DB_TRET(__ham_page_unpin(dbc, &p));
	ret = __ham_unlock_write(dbc, &alock, &lock, ret);
	if (countp != NULL)
		*countp = n;
	return (ret);
}

/* DB->del of a hash database: delete the pair the get found, all its
 * duplicates with it. */
int
__ham_fast_delete(DBC *dbc)
{
	return (__ham_del(dbc, 1));
}

/* DBcursor->count: the duplicates of the cursor's pair. */
int
__hamc_dup_count(DBC *dbc, db_recno_t *countp)
{
	DB_OPLOCK lock;
	HAM_BUF buf;
	HAM_TABLE t;
	HAM_CURSOR *cp;
	uint32_t n;
	int gone, ret;

	cp = HASH_CURSOR_OF(dbc);
	*countp = 0;
	if (!(cp->flags & H_OK) || (cp->flags & H_DELETED))
		return (0);
	memset(&buf, 0, sizeof(buf));
	DB_RET(__ham_lock_meta(dbc, 0, &lock));
	DB_ERR(__ham_table_read(dbc, &t));
	DB_ERR(__ham_revalidate(dbc, &t, &buf, &gone));
	if (!gone) {
		DB_ERR(__ham_cursor_count(dbc, &buf, &n));
		*countp = n;
	}
err:	__os_free(dbc->env, buf.data);
	DB_TRET(__am_oplock_put(dbc, &lock));
	return (ret);
}

int
__hamc_compare(DBC *dbc, DBC *other, int *resultp)
{
	HAM_CURSOR *a, *b;

	a = HASH_CURSOR_OF(dbc);
	b = HASH_CURSOR_OF(other);
	*resultp = a->ckey.size == b->ckey.size &&
	    (a->ckey.size == 0 ||
	    memcmp(a->ckey.data, b->ckey.data, a->ckey.size) == 0) &&
	    a->dup_indx == b->dup_indx &&
	    (a->flags & (H_DELETED | H_DUPDEL)) ==
	    (b->flags & (H_DELETED | H_DUPDEL)) ? 0 : 1;
	return (0);
}

int
__hamc_copy_position(DBC *dbc, DBC *dbc_n)
{
	HAM_CURSOR *from, *to;

	from = HASH_CURSOR_OF(dbc);
	to = HASH_CURSOR_OF(dbc_n);
	to->bucket = from->bucket;
	to->flags = from->flags;
	to->dup_indx = from->dup_indx;
	if ((from->flags & H_DUPDEL) && F_ISSET(dbc->dbp, DB_AM_DUPSORT))
		DB_RET(__ham_keep_bytes(dbc->env, &to->cdel, &to->cdel_cap,
		    &from->cdel));
	return (__ham_save_key(dbc_n, &from->ckey));
}
