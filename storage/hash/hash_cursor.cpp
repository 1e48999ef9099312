/*
 * hash/hash_cursor.cpp --
 *	The hash cursor's set-up and close, the locks and pages of one
 *	operation, the search of a key in its bucket, the moves over the
 *	table, and the get and bulk get.
 *	The files of the hash cursor: hash/hash_cursor.cpp (set-up, search,
 *	get and bulk get), hash/hash_put.cpp (putting and deleting pairs,
 *	DB->truncate), hash/hash_grow.cpp (table growth and bucket splits),
 *	hash/hash_dup.cpp (duplicate sets on the page and in off-page
 *	trees), hash/hash_curadj.cpp (keeping the other cursors on their
 *	items), and hash/hash_int.h (what they share).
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
 *	of a chain (newpage), the next page copied onto an emptied first
 *	page (copypage), a bucket added to the table (metagroup).  A split
 *	moves each pair whose hash now selects the new bucket as a logged
 *	removal and a logged insertion.  The element count is a hint for
 *	growth and is not logged.  Without a log the pages take the
 *	not-logged LSN.
 *
 *	Every page change moves the other cursors of the process with their
 *	items (hash/hash_curadj.cpp).  A cursor also keeps its pair's key,
 *	checked at its position before use, and finds the pair again by key
 *	only where no adjustment reached it: a change made by another
 *	process, or one that the abort of a whole transaction took back.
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
#include "db/cursor/db_bulk.h"
#include "db/cursor/db_am_calls.h"
#include "hash/hash_int.h"

#include <sched.h>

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
	/*
	 * A transaction that may not wait is refused at once, with the
	 * deadlock return a page lock's refusal gives it.
	 */
	ret = __lock_acquire(env, dbc->locker,
	    (dbc->txn->flags & TXN_NOWAIT) ? DB_LOCK_NOWAIT : 0, &item,
	    write ? DB_LOCK_WRITE : DB_LOCK_READ, &lock);
	if (ret == DB_LOCK_NOTGRANTED &&
	    !(env->dbenv->flags & DB_ENV_TIME_NOTGRANTED))
		ret = DB_LOCK_DEADLOCK;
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
int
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
int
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
int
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
int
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

int
__ham_meta_pin(DBC *dbc, int write, HASH_METAPAGE **metap)
{
	db_pgno_t pgno;

	pgno = HASH_OF(dbc->dbp)->meta_pgno;
	return (__memp_page_get(dbc->dbp->cache_file, &pgno, dbc->thread_info,
	    dbc->txn, write ? DB_MPOOL_DIRTY : 0, metap));
}

int
__ham_meta_unpin(DBC *dbc, HASH_METAPAGE *meta)
{
	return (__memp_fput(dbc->dbp->cache_file, dbc->thread_info, meta,
	    dbc->priority));
}

int
__ham_table_read(DBC *dbc, HAM_TABLE *t)
{
	HASH_METAPAGE *m;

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

uint32_t
__ham_bucket_of(DB *dbp, const HAM_TABLE *t, const DBT *key)
{
	uint32_t h;

	h = __ham_call_hash(dbp, key->data, key->size);
	return (HAM_BUCKET(t, h));
}

db_pgno_t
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
int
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

int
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
int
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
	memcpy(rootp, ((const HASH_OFFDUP_ITEM *)item)->pgno, 4);
	return (1);
}

/* The whole value of item indx: in place, or read from its chain. */
int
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
int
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
 * __ham_page_search --
 *	On page p, the slot of key (*foundp set) or the key slot before
 *	which it would be inserted: a binary search over a sorted page, a
 *	scan of an unsorted one.  A key that is itself on overflow pages
 *	(kref: its whole H_OFFPAGE item) meets the page's off-page keys
 *	chain against chain, without reading either whole.
 */
int
__ham_page_search(DBC *dbc, PAGE *p, const DBT *key, const DBT *kref,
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
int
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
		if ((ret = __ham_page_search(dbc, p, key, NULL, buf, &indx,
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
int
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
int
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
	DB_DEBUG_ASSERT(dbc->env, __ham_cursor_sound(cp));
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
int
__ham_revalidate(DBC *dbc, const HAM_TABLE *t, HAM_BUF *buf, int *gonep)
{
	DBT k;
	HAM_CURSOR *cp;
	PAGE *p;
	uint32_t indx;
	int ok;

	cp = HASH_CURSOR_OF(dbc);
	*gonep = 0;
	if (cp->bucket == UINT32_MAX)
		cp->bucket = __ham_bucket_of(dbc->dbp, t, &cp->ckey);
	DB_RET(__ham_page_pin(dbc, cp->pgno, 0, &p));
	ok = 0;
	if (p != NULL && cp->indx < NUM_ENT(p) && cp->indx % 2 == 0 &&
	    __ham_item_value(dbc, p, cp->indx, &k, buf) == 0)
		ok = __ham_key_cmp(dbc->dbp, &k, &cp->ckey) == 0;
	DB_RET(__ham_page_unpin(dbc, &p));
	/*
	 * The adjustments keep the position; an abort of a transaction's
	 * change (or a change made in another process) does not tell the
	 * cursors, whose bucket and slot are then taken from the key.
	 */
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
int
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

/* Stand on the first pair of the table. */
static int
__ham_cursor_to_first(DBC *dbc, const HAM_TABLE *t, HAM_BUF *buf)
{
	return (__ham_walk_next(dbc, t, 0, __ham_bucket_page(t, 0), 0, buf));
}

/* Stand on the last pair of the table. */
static int
__ham_cursor_to_last(DBC *dbc, const HAM_TABLE *t, HAM_BUF *buf)
{
	db_pgno_t pgno;

	DB_RET(__ham_chain_last(dbc, t, t->max_bucket, &pgno));
	return (__ham_walk_prev(dbc, t, t->max_bucket, pgno, UINT32_MAX,
	    buf));
}

/*
 * __ham_cursor_step_forward --
 *	Stand on the pair after the cursor's: the pair that took a deleted
 *	pair's slot, else the next one; an unplaced cursor takes the first.
 *	Moves inside a duplicate set are the caller's.
 */
static int
__ham_cursor_step_forward(DBC *dbc, const HAM_TABLE *t, HAM_BUF *buf)
{
	HAM_CURSOR *cp;

	cp = HASH_CURSOR_OF(dbc);
	if (!(cp->flags & (H_OK | H_DELETED)))
		return (__ham_cursor_to_first(dbc, t, buf));
	return (__ham_walk_next(dbc, t, cp->bucket, cp->pgno,
	    (cp->flags & H_DELETED) ? cp->indx : cp->indx + 2U, buf));
}

/* Stand on the pair before the cursor's; an unplaced cursor, the last. */
static int
__ham_cursor_step_back(DBC *dbc, const HAM_TABLE *t, HAM_BUF *buf)
{
	HAM_CURSOR *cp;

	cp = HASH_CURSOR_OF(dbc);
	if (!(cp->flags & (H_OK | H_DELETED)))
		return (__ham_cursor_to_last(dbc, t, buf));
	return (__ham_walk_prev(dbc, t, cp->bucket, cp->pgno, cp->indx,
	    buf));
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
	/* A cursor an abort moved back takes its bucket from its key. */
	if (cp->bucket == UINT32_MAX && (cp->flags & (H_OK | H_DELETED)))
		cp->bucket = __ham_bucket_of(dbc->dbp, &t, &cp->ckey);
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
		ret = __ham_cursor_to_first(dbc, &t, &buf);
		break;
	case DB_LAST:
		last = 1;
		ret = __ham_cursor_to_last(dbc, &t, &buf);
		break;
	case DB_NEXT:
	case DB_NEXT_NODUP:
		ret = __ham_cursor_step_forward(dbc, &t, &buf);
		break;
	case DB_PREV:
	case DB_PREV_NODUP:
		last = 1;
		ret = __ham_cursor_step_back(dbc, &t, &buf);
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

static int
__hamc_finish(DBC *dbc, db_pgno_t root, int *rmroot)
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
__hamc_free(DBC *dbc)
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
	dbc->am_close = __hamc_finish;
	dbc->am_del = __hamc_remove;
	dbc->am_destroy = __hamc_free;
	dbc->am_get = __hamc_get;
	dbc->am_put = __hamc_put;
	dbc->am_writelock = NULL;
	return (0);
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
	to->delete_order = from->delete_order;
	if ((from->flags & H_DUPDEL) && F_ISSET(dbc->dbp, DB_AM_DUPSORT))
		DB_RET(__ham_keep_bytes(dbc->env, &to->cdel, &to->cdel_cap,
		    &from->cdel));
	return (__ham_save_key(dbc_n, &from->ckey));
}
