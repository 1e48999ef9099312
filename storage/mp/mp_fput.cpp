/*
 * mp/mp_fput.cpp --
 *	Page put: end the use of a page that page get returned (pin record,
 *	handle pin count, buffer pin, eviction priority, latch), keep the
 *	region's priority clock from overflowing, release a dead thread's
 *	pins, turn a page got for reading into a writable one, and downgrade
 *	an exclusive latch to shared.
 *
 *	The priority of a buffer is compared with its region's lru_count, a
 *	clock that advances by one on the first release of each buffer in
 *	that region (once per page brought in);
 *	the allocator evicts low priorities first.  A release adds a bonus of
 *	page count / internal priority (dirty buffers another tenth), so
 *	valuable pages stay "in the future" of the clock for longer.
 *
 *	Invariant: a put ends exactly one get: the pin record, the handle's
 *	pin count (pin_count, or the putting thread's stripe of a handle
 *	shared by threads), the buffer's ref and one hold of its latch all
 *	drop by one.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

static_assert(DB_MPOOLFILE_PIN_STRIPES == MPOOL_STRIPES,
    "a handle has a pin counter for each thread stripe");

/*
 * __memp_handle_pins --
 *	The pages got through dbmfp and not put back: exact when no get or
 *	put on the handle runs meanwhile (close, statistics of an idle
 *	handle).
 */
int64_t
__memp_handle_pins(const DB_MPOOLFILE *dbmfp)
{
	int64_t n;
	uint32_t i;

	n = (int64_t)__atomic_load_n(&dbmfp->pin_count, __ATOMIC_ACQUIRE);
	for (i = 0; i < DB_MPOOLFILE_PIN_STRIPES; ++i)
		n += __atomic_load_n(&dbmfp->pin_stripes[i].n,
		    __ATOMIC_RELAXED);
	return (n);
}

/*
 * __memp_over_returned --
 *	Report a handle that had more pages put back than it got, and panic.
 */
int
__memp_over_returned(DB_MPOOLFILE *dbmfp)
{
	__db_errx(dbmfp->env, "%s: more pages returned than retrieved",
	    __memp_handle_name(dbmfp));
	return (__env_panic(dbmfp->env, EACCES));
}

/*
 * __memp_handle_pin --
 *	Count one page got through dbmfp: in the calling thread's stripe on a
 *	handle threads share, so that readers write no common line.
 */
void
__memp_handle_pin(DB_MPOOLFILE *dbmfp)
{
	if (F_ISSET(dbmfp, MP_PIN_STRIPED))
		(void)__atomic_add_fetch(
		    &dbmfp->pin_stripes[__memp_stripe()].n, 1,
		    __ATOMIC_RELAXED);
	else
		(void)__atomic_add_fetch(&dbmfp->pin_count, 1,
		    __ATOMIC_ACQ_REL);
}

/*
 * __memp_handle_unpin --
 *	Count one page put back through dbmfp.  Decrement unless already 0
 *	(see page get).  A striped handle's counters are signed (a page got
 *	on one thread may be put on another); their sum is checked at close.
 */
int
__memp_handle_unpin(DB_MPOOLFILE *dbmfp)
{
	uint32_t nref;

	if (F_ISSET(dbmfp, MP_PIN_STRIPED)) {
		(void)__atomic_sub_fetch(
		    &dbmfp->pin_stripes[__memp_stripe()].n, 1,
		    __ATOMIC_RELAXED);
		return (0);
	}
	nref = __atomic_load_n(&dbmfp->pin_count, __ATOMIC_ACQUIRE);
	do {
		if (nref == 0)
			return (__memp_over_returned(dbmfp));
	} while (!__atomic_compare_exchange_n(&dbmfp->pin_count, &nref,
	    nref - 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
	return (0);
}

/*
 * __memp_pin_unrecord --
 *	Take bhp off the records of the buffers thread ip holds.
 */
int
__memp_pin_unrecord(ENV *env, DB_THREAD_INFO *ip, REGINFO *infop, BH *bhp)
{
	PIN_RECORD *list;
	roff_t b_ref;
	uint32_t i;
	char buf[DB_THREADID_STRLEN];

	list = (PIN_RECORD *)R_ADDR(env->reginfo, ip->dbth_pinoff);
	b_ref = R_OFFSET(infop, bhp);
	for (i = 0; i < ip->dbth_pinslots; ++i)
		if (list[i].pr_buffer == b_ref &&
		    list[i].pr_region == (int32_t)bhp->region)
			break;
	if (i == ip->dbth_pinslots) {
		__db_errx(env,
		    "__memp_fput: pinned buffer not found for thread %s",
		    env->dbenv->thread_id_string(env->dbenv,
		    ip->dbth_procid, ip->dbth_threadid, buf));
		return (__env_panic(env, EINVAL));
	}
	list[i].pr_buffer = 0;
	--ip->dbth_pincount;
	return (0);
}

/*
 * The pins of the calling thread whose latch hold was lost while their
 * page was being made dirty: the exclusive take that follows the release
 * of the shared hold failed (a panic ends the wait), or after the page
 * was put for a new version neither the version nor the page's latch
 * could be had again.  The caller still holds the page and puts it back
 * as always; that put must not release a latch the thread does not hold,
 * which would take another thread's hold away.  Only the thread that made
 * the mark ends the pin (the failing call unwinds), so the marks are the
 * thread's own.  A lost hold panics the environment, so a mark means
 * something only while its environment is panicked: marks that a put
 * finds in a sound environment were left by one closed since, and go.
 */
#define	MP_UNLATCHED_MAX	8
static __thread const BH *__memp_unlatched[MP_UNLATCHED_MAX];
static __thread uint32_t __memp_unlatched_n;

/*
 * __memp_unlatched_mark --
 *	Mark bhp's pin as holding no latch and panic the environment (the
 *	page is in an unknown state); DB_RUNRECOVERY.
 */
static int
__memp_unlatched_mark(DB_MPOOLFILE *dbmfp, const BH *bhp)
{
	ENV *env;

	env = dbmfp->env;
	if (__memp_unlatched_n < MP_UNLATCHED_MAX)
		__memp_unlatched[__memp_unlatched_n++] = bhp;
	if (!PANIC_ISSET(env)) {
		__db_errx(env, "%s: page %lu: latch lost while making it dirty",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		(void)__env_panic(env, DB_RUNRECOVERY);
	}
	return (DB_RUNRECOVERY);
}

/* 1 when bhp's pin held no latch (the mark is taken off), else 0. */
int
__memp_unlatched_take(ENV *env, const BH *bhp)
{
	uint32_t i;

	if (!PANIC_ISSET(env)) {
		__memp_unlatched_n = 0;
		return (0);
	}
	for (i = 0; i < __memp_unlatched_n; ++i)
		if (__memp_unlatched[i] == bhp) {
			__memp_unlatched[i] =
			    __memp_unlatched[--__memp_unlatched_n];
			return (1);
		}
	return (0);
}

int
__memp_fput_pp(DB_MPOOLFILE *dbmfp, void *pgaddr, DB_CACHE_PRIORITY priority,
    uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbmfp->env;
	if (flags != 0)
		return (__db_flags_error(env, "DB_MPOOLFILE->put", 0));
	if (!F_ISSET(dbmfp, MP_OPEN_CALLED))
		return (__env_open_order_error(env, "DB_MPOOLFILE->put", 0));
	DB_RET(__env_panic_check(env));
	DB_RET(__env_enter(env, &ip));
	ret = __memp_fput(dbmfp, ip, pgaddr, priority);
	/*
	 * Give back a replication gate that one of the handle's gets kept:
	 * the count never goes below zero, and every gate taken is left.
	 */
	if (ret == 0) {
		uint32_t gates;

		gates = __atomic_load_n(&dbmfp->rep_gates, __ATOMIC_ACQUIRE);
		while (gates > 0 && !__atomic_compare_exchange_n(
		    &dbmfp->rep_gates, &gates, gates - 1, 0, __ATOMIC_ACQ_REL,
		    __ATOMIC_ACQUIRE))
			;
		if (gates > 0)
			ret = __op_rep_leave(env);
	}
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * The priority a released buffer gets from the clock, the region's page
 * count, the internal priority and its dirty state.
 */
static uint32_t
__memp_release_priority(uint32_t lru_count, uint32_t pages, int32_t pri,
    int dirty)
{
	int64_t bonus;
	uint32_t priority;

	priority = lru_count;
	bonus = pri == 0 ? 0 : (int64_t)pages / pri;
	if (dirty)
		bonus += (int64_t)pages / MPOOL_PRI_DIRTY;
	if (bonus > 0) {
		if ((uint64_t)priority + (uint64_t)bonus <= MPOOL_LRU_MAX)
			priority += (uint32_t)bonus;
	} else if (bonus < 0 && (uint64_t)-bonus < priority)
		priority -= (uint32_t)-bonus;
	return (priority);
}

/*
 * __memp_fput --
 *	Release a page got by __memp_page_get.
 */
int
__memp_fput(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, void *pgaddr,
    DB_CACHE_PRIORITY priority)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	ENV *env;
	MPOOL *c_mp;
	MPOOLFILE *mfp;
	REGINFO *infop;
	uint32_t nref;
	int first, unlatched;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	mfp = dbmfp->mfp;

	if (!F_ISSET(dbmfp, MP_PIN_RELEASE)) {
		/* Pages of a mapped file were never pinned. */
		if (__memp_fmapped_is(dbmfp, pgaddr))
			return (0);
		DB_RET(__memp_handle_unpin(dbmfp));
	}

	bhp = BH_OF_PAGE(pgaddr);
	infop = &dbmp->reginfo[bhp->region];
	c_mp = (MPOOL *)infop->primary;
	__memp_latched_add(-1);
	unlatched = 0;
	if (__memp_unlatched_n != 0)
		unlatched = __memp_unlatched_take(env, bhp);

	if (BH_REFCOUNT(bhp) == 0) {
		__db_errx(env, "%s: page %lu: unpinned page returned",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		return (__env_panic(env, EACCES));
	}
	(void)__atomic_add_fetch(&c_mp->stripes[__memp_stripe()].put_counter,
	    1, __ATOMIC_RELAXED);

	if (ip != NULL)
		DB_RET(__memp_pin_unrecord(env, ip, infop, bhp));

	/*
	 * A pin without a latch hold: the buffer's flags and priority
	 * belong to whoever holds the latch now.
	 */
	if (unlatched) {
		(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
		return (0);
	}

	if (BH_FLAGS(bhp) & BH_EXCLUSIVE && BH_FLAGS(bhp) & BH_DIRTY)
		mfp->file_written = 1;
	nref = __atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	if (nref > 1 || (nref == 1 && !BH_FLAG_ISSET(bhp, BH_DIRTY))) {
		/*
		 * Only the exclusive holder sets the flag: a reader of a page
		 * shared by many threads leaves the buffer's line unwritten.
		 */
		if (BH_FLAG_ISSET(bhp, BH_EXCLUSIVE))
			BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
		return (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0 ?
		    DB_RUNRECOVERY : 0);
	}

	first = __memp_put_priority(mfp, c_mp, bhp, priority);
	BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
	if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0)
		return (DB_RUNRECOVERY);
	return (first ? __memp_lru_step(env, infop) : 0);
}

/*
 * __memp_put_priority --
 *	Give buffer bhp, released by its last reader, the priority of the
 *	release: 1 when this is its first release since the page came in.
 *	The clock steps on the first release of a buffer (its priority is
 *	still MPOOL_LRU_MAX), that is once for each page brought in: the
 *	allocator only ever orders buffers to make room for one, so buffers
 *	released between two arrivals may share a value, and a loop of hits
 *	on resident pages writes no shared line.
 */
int
__memp_put_priority(MPOOLFILE *mfp, MPOOL *c_mp, BH *bhp,
    DB_CACHE_PRIORITY priority)
{
	uint32_t lru, value;
	int32_t pri;
	int first;

	lru = __atomic_load_n(&c_mp->lru_count, __ATOMIC_RELAXED);
	first = __atomic_load_n(&bhp->priority, __ATOMIC_RELAXED) ==
	    MPOOL_LRU_MAX;
	if (priority == DB_PRIORITY_VERY_LOW ||
	    mfp->priority == MPOOL_PRI_VERY_LOW)
		value = 0;
	else {
		if (priority == DB_PRIORITY_UNCHANGED ||
		    __memp_priority_to_internal(priority, &pri) != 0)
			pri = mfp->priority;
		value = __memp_release_priority(lru, c_mp->stat.st_page_count,
		    pri, BH_FLAG_ISSET(bhp, BH_DIRTY));
	}
	__atomic_store_n(&bhp->priority, value, __ATOMIC_RELAXED);
	return (first);
}

/* After a buffer's first release: the clock steps. */
int
__memp_lru_step(ENV *env, REGINFO *infop)
{
	MPOOL *c_mp;

	c_mp = (MPOOL *)infop->primary;
	if (__atomic_add_fetch(&c_mp->lru_count, 1, __ATOMIC_RELAXED) ==
	    MPOOL_LRU_MAX)
		return (__memp_lru_reset(env, infop));
	return (0);
}

/*
 * __memp_lru_reset --
 *	The clock of a region nears overflow: move it and every priority
 *	above the step back by the same amount, keeping each version chain
 *	in order.
 */
int
__memp_lru_reset(ENV *env, REGINFO *infop)
{
	BH *bhp, *tbhp;
	DB_MPOOL_BUCKET *hp;
	MPOOL *c_mp;
	uint32_t bucket, floor;

	c_mp = (MPOOL *)infop->primary;
	(void)__atomic_sub_fetch(&c_mp->lru_count, MPOOL_BASE_DECREMENT,
	    __ATOMIC_RELAXED);
	for (hp = MP_HTAB(infop), bucket = 0; bucket < c_mp->htab_buckets;
	    ++hp, ++bucket) {
		if (__sh_empty(&hp->hash_bucket)) {
			c_mp->lru_reset_bucket = bucket + 1;
			continue;
		}
		if (MUTEX_LOCK(env, hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
		c_mp->lru_reset_bucket = bucket + 1;
		for (bhp = BH_FIRST(hp); bhp != NULL; bhp = BH_NEXT(bhp)) {
			floor = 0;
			for (tbhp = bhp; tbhp != NULL; tbhp = BH_OLDER(tbhp)) {
				if (tbhp->priority != MPOOL_LRU_MAX &&
				    tbhp->priority > MPOOL_BASE_DECREMENT) {
					tbhp->priority -= MPOOL_BASE_DECREMENT;
					if (tbhp->priority < floor)
						tbhp->priority = floor;
				}
				floor = tbhp->priority;
			}
		}
		if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
	}
	c_mp->lru_reset_bucket = 0;
	return (0);
}

/*
 * __memp_release_thread_pins --
 *	Put every page a dead thread left pinned.
 */
int
__memp_release_thread_pins(ENV *env, DB_THREAD_INFO *ip)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	DB_MPOOLFILE *dbmfp;
	PIN_RECORD *list;
	REGINFO *infop;
	uint32_t i;
	int ret;

	if ((dbmp = env->mp_handle) == NULL)
		return (0);
	if ((ret = __os_calloc(env, 1, sizeof(DB_MPOOLFILE), &dbmfp)) != 0)
		return (ret);
	dbmfp->env = env;
	dbmfp->flags = MP_PIN_RELEASE;
	for (i = 0; i < ip->dbth_pinslots && ret == 0; ++i) {
		list = (PIN_RECORD *)R_ADDR(env->reginfo, ip->dbth_pinoff);
		if (list[i].pr_buffer == 0)
			continue;
		if (list[i].pr_region < 0 ||
		    (uint32_t)list[i].pr_region >= dbmp->max_nreg) {
			ret = EINVAL;
			break;
		}
		infop = &dbmp->reginfo[list[i].pr_region];
		bhp = (BH *)R_ADDR(infop, list[i].pr_buffer);
		dbmfp->mfp = MP_MFP(dbmp, bhp->mfp_off);
		ret = __memp_fput(dbmfp, ip, BH_BUF(bhp), DB_PRIORITY_UNCHANGED);
	}
	__os_free(env, dbmfp);
	return (ret);
}

int
__memp_unpin_buffers(ENV *env, DB_THREAD_INFO *ip)
{
	return (__memp_release_thread_pins(env, ip));
}

/*
 * __memp_make_dirty_repin --
 *	A new version of bhp's page could not be had (error ret) after bhp
 *	was put: give the caller its pin back as the reference make dirty
 *	took, with the latch held shared again (ret), or, when the latch
 *	cannot be had, marked as holding none (DB_RUNRECOVERY).
 */
static int
__memp_make_dirty_repin(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, BH *bhp,
    int ret)
{
	ENV *env;
	int t_ret;

	env = dbmfp->env;
	if (ip != NULL && (t_ret = __memp_pin_record(env, ip,
	    &env->mp_handle->reginfo[bhp->region], bhp)) != 0) {
		/* The page cannot be the caller's again: recovery is due. */
		(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
		__db_errx(env, "%s: page %lu: pin lost while making it dirty",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		return (__env_panic(env, t_ret));
	}
	if (!F_ISSET(dbmfp, MP_PIN_RELEASE))
		__memp_handle_pin(dbmfp);
	__memp_latched_add(1);
	if (MUTEX_READLOCK(env, bhp->mtx_buf) != 0)
		return (__memp_unlatched_mark(dbmfp, bhp));
	return (ret);
}

/*
 * __memp_make_dirty --
 *	Make a page got for reading writable: in place (latch upgrade), or,
 *	for a multiversion file, as a new version of the page that the
 *	transaction owns.  The caller holds as many pins afterwards as
 *	before; *addrp may point to a new buffer.
 */
int
__memp_make_dirty(DB_MPOOLFILE *dbmfp, void *addrp, DB_THREAD_INFO *ip,
    DB_TXN *txn, DB_CACHE_PRIORITY priority, uint32_t flags)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	DB_TXN *ancestor;
	ENV *env;
	MPOOLFILE *mfp;
	REGINFO *infop;
	db_pgno_t pgno;
	void *pgaddr;
	int ret;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	mfp = dbmfp->mfp;
	pgaddr = *(void **)addrp;
	bhp = BH_OF_PAGE(pgaddr);

	if (BH_FLAG_ISSET(bhp, BH_EXCLUSIVE)) {
		DB_ASSERT(env, BH_FLAG_ISSET(bhp, BH_DIRTY));
		return (0);
	}
	if (flags == 0)
		flags = DB_MPOOL_DIRTY;
	DB_ASSERT(env, flags == DB_MPOOL_DIRTY || flags == DB_MPOOL_EDIT);
	if (F_ISSET(dbmfp, MP_READONLY)) {
		__db_errx(env, "%s: dirty flag set for readonly file page",
		    __memp_handle_name(dbmfp));
		return (EACCES);
	}

	ancestor = txn;
	while (ancestor != NULL && ancestor->parent != NULL)
		ancestor = ancestor->parent;
	if (mfp->multiversion == 0 || txn == NULL ||
	    flags == DB_MPOOL_EDIT || ancestor->record == NULL ||
	    (BH_NEWER(bhp) == NULL &&
	    bhp->td_off == __txn_record_off(env, ancestor->record))) {
		infop = &dbmp->reginfo[bhp->region];
		hp = &MP_HTAB(infop)[bhp->bucket];
		/*
		 * Neither a failed release nor a failed take leaves the
		 * thread a hold of the latch: the pin stays the caller's,
		 * marked so that its put releases no latch.
		 */
		if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0 ||
		    MUTEX_LOCK(env, bhp->mtx_buf) != 0)
			return (__memp_unlatched_mark(dbmfp, bhp));
		DB_ASSERT(env, !BH_FLAG_ISSET(bhp, BH_EXCLUSIVE));
		BH_FLAG_SET(bhp, BH_EXCLUSIVE);
		if (!BH_FLAG_ISSET(bhp, BH_DIRTY)) {
			if (MUTEX_LOCK(env, hp->mtx_hash) != 0)
				return (DB_RUNRECOVERY);
			(void)__atomic_add_fetch(&hp->hash_page_dirty, 1,
			    __ATOMIC_ACQ_REL);
			BH_FLAG_SET(bhp, BH_DIRTY);
			if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0)
				return (DB_RUNRECOVERY);
		}
		return (0);
	}

	/*
	 * A new version: put the page and get the transaction's copy.  The
	 * reference taken here keeps the buffer while it is not pinned.
	 */
	pgno = bhp->pgno;
	(void)__atomic_add_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	if ((ret = __memp_fput(dbmfp, ip, pgaddr, priority)) != 0) {
		__db_errx(env, "%s: error releasing a read-only page",
		    __memp_handle_name(dbmfp));
		goto err;
	}
	*(void **)addrp = NULL;
	if ((ret = __memp_page_get(dbmfp, &pgno, ip, txn, flags,
	    addrp)) != 0) {
		if (ret != DB_LOCK_DEADLOCK)
			__db_errx(env, "%s: error getting a page for writing",
			    __memp_handle_name(dbmfp));
		*(void **)addrp = pgaddr;
		return (__memp_make_dirty_repin(dbmfp, ip, bhp, ret));
	}
	if (pgno != bhp->pgno || *(void **)addrp == pgaddr) {
		__db_errx(env, "%s: page %lu: no new version to write",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		ret = __env_panic(env, EINVAL);
	}
err:	(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	return (ret);
}

/*
 * __memp_downgrade_shared --
 *	Turn the exclusive latch of a page into a shared one.
 */
int
__memp_downgrade_shared(DB_MPOOLFILE *dbmfp, void *pgaddr)
{
	BH *bhp;
	ENV *env;

	env = dbmfp->env;
	bhp = BH_OF_PAGE(pgaddr);
	if (BH_FLAG_ISSET(bhp, BH_DIRTY))
		dbmfp->mfp->file_written = 1;
	DB_ASSERT(env, BH_FLAG_ISSET(bhp, BH_EXCLUSIVE));
	BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
	if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0 ||
	    MUTEX_READLOCK(env, bhp->mtx_buf) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}
