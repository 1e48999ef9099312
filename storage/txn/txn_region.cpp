/*
 * txn/txn_region.cpp --
 *	The transaction region: opening, building and closing it, its size,
 *	the transaction-id space (handing out ids, reclaiming the space when
 *	it runs out, restarting it, __txn_id_set), the scan of the log for
 *	the last checkpoint, and the services the buffer pool asks of
 *	transaction records (addresses, the oldest snapshot LSN, buffer
 *	references).  The lifecycle of records is txn.cpp.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

#include <atomic>

#define	TXN_PRIMARY(mgr)	((mgr)->region)

/*
 * __txn_region_lock --
 *	The whole region: every stripe's mutex in index order, then
 *	region_mutex; DB_RUNRECOVERY on failure.
 */
int
__txn_region_lock(ENV *env)
{
	DB_TXNREGION *region;
	uint32_t i;

	region = env->tx_handle->region;
	for (i = 0; i < TXN_STRIPES; ++i)
		if (MUTEX_LOCK(env, region->stripes[i].mutex) != 0)
			goto err;
	if (MUTEX_LOCK(env, region->region_mutex) == 0)
		return (0);
	/* A lock refused (a panic): release the stripes taken, in reverse. */
err:	while (i > 0) {
		--i;
		(void)MUTEX_UNLOCK(env, region->stripes[i].mutex);
	}
	return (DB_RUNRECOVERY);
}

int
__txn_region_unlock(ENV *env)
{
	DB_TXNREGION *region;
	uint32_t i;
	int ret;

	region = env->tx_handle->region;
	/* The id counter may have been set meanwhile (reclaim, recovery). */
	__txn_id_fast_set(region);
	ret = MUTEX_UNLOCK(env, region->region_mutex) == 0 ? 0 : DB_RUNRECOVERY;
	for (i = TXN_STRIPES; i > 0; --i)
		if (MUTEX_UNLOCK(env, region->stripes[i - 1].mutex) != 0)
			ret = DB_RUNRECOVERY;
	return (ret);
}

/* region_mutex alone: the allocator, names, snapshot_list. */
int
__txn_alloc_lock(ENV *env)
{
	return (MUTEX_LOCK(env, env->tx_handle->region->region_mutex) == 0 ?
	    0 : DB_RUNRECOVERY);
}

int
__txn_alloc_unlock(ENV *env)
{
	return (MUTEX_UNLOCK(env, env->tx_handle->region->region_mutex) == 0 ?
	    0 : DB_RUNRECOVERY);
}

/*
 * Records of transactions start on a boundary of TXN_RECORD_ALIGN bytes:
 * threads of different stripes begin and end theirs at once, and two
 * records handed out one after the other by the allocator (8-byte aligned)
 * would otherwise share a cache line, or a pair of lines the processor
 * fetches together.  The distance back to the allocator's block is kept in
 * the 8 bytes before the record, for __txn_record_free.
 */
#define	TXN_RECORD_ALIGN	128

/* Region space of one record. */
size_t
__txn_record_space(ENV *env)
{
	return (sizeof(TXN_RECORD) + TXN_RECORD_ALIGN +
	    __env_region_alloc_overhead(env) + 20);
}

/* Records taken from the allocator: active ones and the stripes' spares. */
static uint64_t
__txn_records_in_use(DB_TXNMGR *mgr)
{
	DB_TXNREGION *region;
	uint64_t n;
	uint32_t i;

	region = mgr->region;
	for (n = 0, i = 0; i < TXN_STRIPES; ++i)
		n += (uint32_t)__atomic_load_n(&region->stripes[i].active_share,
		    __ATOMIC_RELAXED) + (uint64_t)region->stripes[i].free_count;
	return (n);
}

/* A new record, uninitialised; the caller holds region_mutex. */
int
__txn_record_new(DB_TXNMGR *mgr, TXN_RECORD **tdp)
{
	uint64_t shift;
	uint8_t *raw, *p;
	int ret;

	DB_DEBUG_ASSERT(mgr->env, TXN_ALLOC_HELD(mgr->env));
	*tdp = NULL;
	if ((ret = __env_region_alloc(&mgr->reginfo,
	    sizeof(TXN_RECORD) + TXN_RECORD_ALIGN, &raw)) != 0) {
		/*
		 * The region was sized for max_txns records: out of room
		 * below that, the allocator's lists may be damaged.
		 */
		if (ret == ENOMEM && __txn_records_in_use(mgr) <
		    mgr->region->max_txns)
			ret = __env_region_alloc_audit(&mgr->reginfo,
			    sizeof(TXN_RECORD) + TXN_RECORD_ALIGN);
		return (ret);
	}
	p = (uint8_t *)(((uintptr_t)raw + sizeof(uint64_t) +
	    TXN_RECORD_ALIGN - 1) & ~(uintptr_t)(TXN_RECORD_ALIGN - 1));
	shift = (uint64_t)(p - raw);
	memcpy(p - sizeof(shift), &shift, sizeof(shift));
	*tdp = (TXN_RECORD *)p;
	return (0);
}

/*
 * Give back a record of __txn_record_new; the caller holds region_mutex,
 * or closes a private region that nobody else uses.
 */
void
__txn_record_free(DB_TXNMGR *mgr, TXN_RECORD *td)
{
	uint64_t shift;

	memcpy(&shift, (uint8_t *)td - sizeof(shift), sizeof(shift));
	__env_region_free(&mgr->reginfo, (uint8_t *)td - shift);
}

int
__txn_stripe_lock(ENV *env, uint32_t stripe)
{
	return (MUTEX_LOCK(env,
	    env->tx_handle->region->stripes[stripe].mutex) == 0 ?
	    0 : DB_RUNRECOVERY);
}

int
__txn_stripe_unlock(ENV *env, uint32_t stripe)
{
	return (MUTEX_UNLOCK(env,
	    env->tx_handle->region->stripes[stripe].mutex) == 0 ?
	    0 : DB_RUNRECOVERY);
}

/*
 * __txn_my_stripe --
 *	The stripe of the calling thread, given out in turn to the threads
 *	of this process as each first asks.
 */
uint32_t
__txn_my_stripe(void)
{
	return (__os_thread_ordinal() % TXN_STRIPES);
}

/* For assertions: the caller holds __txn_region_lock. */
int
__txn_region_held(ENV *env)
{
	DB_TXNREGION *region;
	uint32_t i;

	region = env->tx_handle->region;
	for (i = 0; i < TXN_STRIPES; ++i)
		if (!MUTEX_IS_OWNED(env, region->stripes[i].mutex))
			return (0);
	return (MUTEX_IS_OWNED(env, region->region_mutex));
}

/*
 * The active records of every stripe, stripe by stripe, each stripe's
 * newest first.  The caller holds __txn_region_lock.
 */
static TXN_RECORD *
__txn_active_from(ENV *env, uint32_t stripe)
{
	DB_TXNREGION *region;

	DB_DEBUG_ASSERT(env, __txn_region_held(env));
	region = env->tx_handle->region;
	for (; stripe < TXN_STRIPES; ++stripe)
		if (region->stripes[stripe].active_list.first != 0)
			return (__txn_record_addr(env,
			    region->stripes[stripe].active_list.first));
	return (NULL);
}

TXN_RECORD *
__txn_active_first(ENV *env)
{
	return (__txn_active_from(env, 0));
}

TXN_RECORD *
__txn_active_next(ENV *env, TXN_RECORD *td)
{
	if (td->links.next != 0)
		return (__txn_record_addr(env, td->links.next));
	return (__txn_active_from(env, td->stripe + 1));
}

/* The active transactions of every stripe; the caller holds them all. */
uint32_t
__txn_active_count(DB_TXNREGION *region)
{
	uint32_t i, n;

	for (n = 0, i = 0; i < TXN_STRIPES; ++i)
		n += (uint32_t)region->stripes[i].active_share;
	return (n);
}

/*
 * Make the active count the peak, each stripe's share its own count (a
 * statistics reset); the caller holds __txn_region_lock.
 */
void
__txn_active_reset(ENV *env, DB_TXNREGION *region)
{
	uint32_t i;

	DB_DEBUG_ASSERT(env, __txn_region_held(env));
	region->stat.active_peak = __txn_active_count(region);
	for (i = 0; i < TXN_STRIPES; ++i)
		region->stripes[i].active_share =
		    (region->stripes[i].active_share & 0xffffffffU) << 32 |
		    (region->stripes[i].active_share & 0xffffffffU);
}

/* The sums of the stripes' begin, commit and abort counts. */
void
__txn_stripe_counts(DB_TXNREGION *region, uint64_t *beginsp,
    uint64_t *commitsp, uint64_t *abortsp)
{
	uint32_t i;

	*beginsp = region->stat.begins;
	*commitsp = region->stat.commits;
	*abortsp = region->stat.aborts;
	for (i = 0; i < TXN_STRIPES; ++i) {
		*beginsp += region->stripes[i].begins;
		*commitsp += region->stripes[i].commits;
		*abortsp += region->stripes[i].aborts;
	}
}

/*
 * __txn_region_size --
 *	The configured maximum of records, each with the allocator's chunk
 *	overhead and some slack, plus the region structure and room for
 *	names and grown file-reference arrays.
 */
size_t
__txn_region_size(ENV *env)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	return ((size_t)dbenv->tx_max * __txn_record_space(env) +
	    sizeof(DB_TXNREGION) + 10 * 1024);
}

/*
 * One multiversion mutex per transaction, plus region, checkpoint, manager
 * and one per stripe.
 */
uint32_t
__txn_mutexes_needed(ENV *env)
{
	return (env->dbenv->tx_max + 3 + TXN_STRIPES);
}

/*
 * __txn_region_init --
 *	Build DB_TXNREGION in a region this process just created.
 */
static int __txn_region_join_check(ENV *env, REGINFO *infop);
static int __txn_region_lists_check(ENV *env, REGINFO *infop);

static int
__txn_region_init(ENV *env, DB_TXNMGR *mgr)
{
	DB_TXNREGION *region;
	DB_LSN last_ckp;
	db_timespec now;
	void *p;
	uint32_t i;
	int ret;

	ZERO_LSN(last_ckp);
	if (env->lg_handle != NULL) {
		if ((ret = __log_cached_ckp_lsn(env, &last_ckp)) != 0 &&
		    ret != DB_NOTFOUND)
			goto err;
		ret = 0;
		if (IS_ZERO_LSN(last_ckp) &&
		    (ret = __txn_last_checkpoint_scan(env,
		    &last_ckp, NULL)) != 0)
			goto err;
	}

	if ((ret = __env_region_alloc(&mgr->reginfo,
	    sizeof(DB_TXNREGION), &p)) != 0) {
		__db_errx(env,
		    "Unable to allocate memory for the transaction region");
		goto err;
	}
	mgr->reginfo.primary = p;
	region = (DB_TXNREGION *)p;
	memset(region, 0, sizeof(*region));

	if ((ret = __mutex_alloc(env, MUTEX_KIND_TXN_REGION, 0,
	    &region->region_mutex)) != 0)
		goto err;
	mgr->reginfo.mtx_alloc = region->region_mutex;

	region->max_txns = env->dbenv->tx_max;
	region->last_txnid = TXN_MINIMUM;
	region->cur_max_id = TXN_MAXIMUM;
	__txn_id_fast_set(region);
	if ((ret = __mutex_alloc(env, MUTEX_KIND_TXN_CHKPT, 0,
	    &region->ckp_mutex)) != 0)
		goto err;
	region->last_ckp = last_ckp;
	__os_gettime(env, &now, 0);
	region->time_ckp = (int64_t)now.tv_sec;

	memset(&region->stat, 0, sizeof(region->stat));
	region->stat.max_txns = region->max_txns;
	region->snapshot_list.first = region->snapshot_list.last = 0;
	region->flags = 0;
	for (i = 0; i < TXN_STRIPES; ++i)
		if ((ret = __mutex_alloc(env, MUTEX_KIND_TXN_REGION, 0,
		    &region->stripes[i].mutex)) != 0)
			goto err;

err:	return (ret);
}

/*
 * The lists of records a joiner checks before it uses them, as another
 * process left them: each offset must name a whole record inside the
 * region, 8-byte aligned, whose back link names the record before it,
 * and no list may hold more records than the region has room for.
 */
static int
__txn_walk_record_off(const REGINFO *infop, roff_t off)
{
	return (__env_roff_valid(infop, off, sizeof(TXN_RECORD)) &&
	    (off & 7) == 0);
}

/* 0, or 1 when list h of region infop (links at loff) is damaged. */
static int
__txn_walk_list(ENV *env, REGINFO *infop, const TXN_LIST *h, size_t loff,
    int kids)
{
	TXN_LINK *l;
	TXN_RECORD *td;
	roff_t off, prev;
	uint64_t n, max;

	if (h->first == 0)
		return (h->last != 0);
	max = infop->mapped.size / sizeof(TXN_RECORD);
	for (n = 0, prev = 0, off = h->first; off != 0; prev = off,
	    off = l->next) {
		if (++n > max || !__txn_walk_record_off(infop, off))
			return (1);
		td = (TXN_RECORD *)R_ADDR(infop, off);
		l = (TXN_LINK *)((uint8_t *)td + loff);
		if (l->prev != prev || td->stripe >= TXN_STRIPES ||
		    (td->parent != 0 &&
		    !__txn_walk_record_off(infop, td->parent)) ||
		    (td->name != 0 && !__env_roff_valid(infop, td->name, 1)) ||
		    !__env_roff_valid(infop, td->fname_array,
		    (uint64_t)td->fname_slots * sizeof(roff_t)) ||
		    td->fname_count > td->fname_slots ||
		    __mutex_ids_kind_check(env, infop, &td->mvcc_mutex, 1,
		    MUTEX_KIND_TXN_MVCC) != 0)
			return (1);
		if (kids && __txn_walk_list(env, infop, &td->kids,
		    offsetof(TXN_RECORD, child_links), 0))
			return (1);
	}
	return (h->last != prev);
}

/*
 * __txn_region_lists_check --
 *	Walk the joined region's lists of records (each stripe's active and
 *	free records, with the active ones' children, and the snapshot
 *	transactions) while no other thread can change them: the stripes'
 *	mutexes and the region mutex are tried, never waited for, and a
 *	region in use is not walked (a joiner must not wait for a holder a
 *	failure check may be about to deal with).  Damage is reported;
 *	EINVAL.
 */
static int
__txn_region_lists_check(ENV *env, REGINFO *infop)
{
	DB_TXNREGION *region;
	db_mutex_t ids[TXN_STRIPES + 1];
	const char *what;
	uint32_t i, taken;
	int bad, ret;

	region = (DB_TXNREGION *)infop->primary;
	for (i = 0; i < TXN_STRIPES; ++i)
		ids[i] = region->stripes[i].mutex;
	ids[TXN_STRIPES] = region->region_mutex;
	for (taken = 0; taken < TXN_STRIPES + 1; ++taken)
		if (MUTEX_TRYLOCK(env, ids[taken]) != 0)
			break;
	bad = 0;
	what = NULL;
	if (taken == TXN_STRIPES + 1) {
		for (i = 0; i < TXN_STRIPES && !bad; ++i) {
			what = "active transaction list";
			if ((bad = __txn_walk_list(env, infop,
			    &region->stripes[i].active_list,
			    offsetof(TXN_RECORD, links), 1)) != 0)
				break;
			what = "free transaction list";
			bad = __txn_walk_list(env, infop,
			    &region->stripes[i].free_list,
			    offsetof(TXN_RECORD, links), 0);
		}
		if (!bad) {
			what = "snapshot transaction list";
			bad = __txn_walk_list(env, infop,
			    &region->snapshot_list,
			    offsetof(TXN_RECORD, links), 0);
		}
	}
	ret = 0;
	while (taken > 0)
		if (MUTEX_UNLOCK(env, ids[--taken]) != 0)
			ret = DB_RUNRECOVERY;
	if (bad) {
		__db_errx(env, "%s: region damaged: a %s leads outside the region",
		    infop->name, what);
		return (EINVAL);
	}
	return (ret);
}

/*
 * __txn_region_join_check --
 *	Check what a joining process reads from a transaction region another
 *	process built: the region structure and the heads of its lists of
 *	records must lie in the region, and its mutex ids in the mutex array.
 */
static int
__txn_region_join_check(ENV *env, REGINFO *infop)
{
	DB_TXNREGION *region;
	int ret;

	if (F_ISSET(env, ENV_PRIVATE))
		return (0);
	region = (DB_TXNREGION *)infop->primary;
	{
		REGION_SPAN head[] = { { R_OFFSET(infop, region),
		    sizeof(DB_TXNREGION), "transaction region header" } };

		if ((ret = __env_region_spans_check(env, infop, head, 1)) != 0)
			return (ret);
	}
	{
#define	TXN_LIST_SPAN(l, what)							{ (l).first, (l).first == 0 ? 0 : sizeof(TXN_RECORD), what },		{ (l).last, (l).last == 0 ? 0 : sizeof(TXN_RECORD), what }
		REGION_SPAN spans[2 + 4 * TXN_STRIPES] = {
			TXN_LIST_SPAN(region->snapshot_list,
			    "snapshot transactions"),
		};
		db_mutex_t ids[2 + TXN_STRIPES] = {
		    region->region_mutex, region->ckp_mutex };
		uint32_t i;

		for (i = 0; i < TXN_STRIPES; ++i) {
			REGION_SPAN s[] = {
				TXN_LIST_SPAN(region->stripes[i].active_list,
				    "active transactions"),
				TXN_LIST_SPAN(region->stripes[i].free_list,
				    "free transaction records"),
			};
			memcpy(&spans[2 + 4 * i], s, sizeof(s));
			ids[2 + i] = region->stripes[i].mutex;
		}
#undef TXN_LIST_SPAN
		if ((ret = __env_region_spans_check(env, infop, spans,
		    sizeof(spans) / sizeof(spans[0]))) != 0 ||
		    (ret = __mutex_ids_kind_check(env, infop, &ids[1], 1,
		    MUTEX_KIND_TXN_CHKPT)) != 0)
			return (ret);
		if ((ret = __mutex_ids_distinct_check(env, infop, ids,
		    sizeof(ids) / sizeof(ids[0]))) != 0)
			return (ret);
		ids[1] = ids[0];
		if ((ret = __mutex_ids_kind_check(env, infop, ids,
		    sizeof(ids) / sizeof(ids[0]), MUTEX_KIND_TXN_REGION)) != 0)
			return (ret);
	}
	return (__txn_region_lists_check(env, infop));
}

/*
 * __txn_region_open --
 *	Create or join the transaction region and make this process's
 *	manager the environment's transaction handle.
 */
int
__txn_region_open(ENV *env, int create_ok)
{
	DB_TXNMGR *mgr;
	uint32_t i;
	int joined, ret;

	joined = 0;
	if ((ret = __os_calloc(env, 1, sizeof(DB_TXNMGR), &mgr)) != 0)
		return (ret);
	mgr->env = env;
	mgr->reginfo.env = env;
	mgr->reginfo.type = REGION_TYPE_TXN;
	mgr->reginfo.id = 0;
	mgr->reginfo.flags = REGION_JOIN_OK;
	if (create_ok)
		F_SET(&mgr->reginfo, REGION_CREATE_OK);

	if ((ret = __env_region_join(env,
	    &mgr->reginfo, __txn_region_size(env))) != 0)
		goto err;
	joined = 1;

	if (F_ISSET(&mgr->reginfo, REGION_CREATE)) {
		if ((ret = __txn_region_init(env, mgr)) != 0)
			goto err;
	} else {
		/* The creator's first allocation holds DB_TXNREGION. */
		mgr->reginfo.primary = (uint8_t *)mgr->reginfo.addr +
		    sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK);
		if ((ret = __txn_region_join_check(env, &mgr->reginfo)) != 0)
			goto err;
	}
	mgr->region = (DB_TXNREGION *)mgr->reginfo.primary;
	mgr->reginfo.mtx_alloc = mgr->region->region_mutex;

	if ((ret = __mutex_alloc(env, MUTEX_KIND_TXN_ACTIVE,
	    DB_MUTEX_PROCESS_PRIVATE, &mgr->mutex)) != 0)
		goto err;
	env->tx_handle = mgr;
	return (0);

err:	env->tx_handle = NULL;
	if (joined) {
		if (F_ISSET(env, ENV_PRIVATE) && mgr->reginfo.primary != NULL) {
			mgr->region = (DB_TXNREGION *)mgr->reginfo.primary;
			for (i = 0; i < TXN_STRIPES; ++i)
				(void)__mutex_free(env,
				    &mgr->region->stripes[i].mutex);
			(void)__mutex_free(env, &mgr->region->region_mutex);
			(void)__mutex_free(env, &mgr->region->ckp_mutex);
			mgr->reginfo.mtx_alloc = MUTEX_INVALID;
		}
		(void)__env_region_release(env, &mgr->reginfo, 0);
	}
	(void)__mutex_free(env, &mgr->mutex);
	__os_free(env, mgr);
	return (ret);
}

/*
 * __txn_handle_ended --
 *	Whether the transaction of a handle has ended through another handle:
 *	two recovery batches can hand out two handles for one prepared
 *	transaction, and once one resolved it, the other's record is gone
 *	(freed, or reused by a later transaction under another id).
 */
static int
__txn_handle_ended(ENV *env, DB_TXN *txn, int *endedp)
{
	TXN_RECORD *td;
	int ret;

	*endedp = 0;
	if (txn->record == NULL)
		return (0);
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	*endedp = 1;
	for (td = __txn_active_first(env); td != NULL;
	    td = __txn_active_next(env, td)) {
		if (td == txn->record && td->txnid == txn->txnid) {
			*endedp = 0;
			break;
		}
	}
	return (__txn_region_unlock(env));
}

/*
 * __txn_region_close --
 *	Resolve this process's remaining transactions (discard the prepared
 *	ones, abort the others), then detach the region.
 */
int
__txn_region_close(ENV *env)
{
	DB_TXNMGR *mgr;
	DB_TXN *txn;
	TXN_RECORD *td;
	TXN_STRIPE *stripe;
	roff_t off;
	uint32_t i;
	int aborted, ended, ret, t_ret;

	if ((mgr = env->tx_handle) == NULL)
		return (0);
	ret = 0;
	aborted = 0;
	while ((txn = __txn_list_first(mgr)) != NULL) {
		if ((ret = __txn_handle_ended(env, txn, &ended)) != 0)
			break;
		if (ended) {
			if ((ret = __txn_handle_drop(txn, 0)) != 0)
				break;
			continue;
		}
		if (txn->record != NULL && txn->record->status == TXN_PREPARED) {
			if ((t_ret = __txn_discard_handle(txn, 0)) != 0) {
				__db_err(env, t_ret,
				    "unable to discard txn %#lx",
				    (unsigned long)txn->txnid);
				ret = t_ret;
				break;
			}
			continue;
		}
		aborted = 1;
		if ((t_ret = __txn_do_abort(txn)) != 0) {
			__db_err(env, t_ret,
			    "unable to abort transaction %#lx",
			    (unsigned long)txn->txnid);
			ret = __env_panic(env, t_ret);
			break;
		}
	}
	if (aborted) {
		__db_errx(env,
		    "Error: closing the transaction region with active transactions");
		if (ret == 0)
			ret = EINVAL;
	}

	(void)__mutex_free(env, &mgr->mutex);
	if (F_ISSET(env, ENV_PRIVATE)) {
		/* Private records are this process's memory: give them back. */
		while ((off = mgr->region->snapshot_list.first) != 0) {
			td = __txn_record_addr(env, off);
			mgr->region->snapshot_list.first = td->links.next;
			(void)__mutex_free(env, &td->mvcc_mutex);
			__txn_record_free(mgr, td);
		}
		for (i = 0; i < TXN_STRIPES; ++i) {
			stripe = &mgr->region->stripes[i];
			while ((off = stripe->free_list.first) != 0) {
				td = __txn_record_addr(env, off);
				stripe->free_list.first = td->links.next;
				__txn_record_free(mgr, td);
			}
			(void)__mutex_free(env, &stripe->mutex);
		}
		(void)__mutex_free(env, &mgr->region->region_mutex);
		(void)__mutex_free(env, &mgr->region->ckp_mutex);
		/* Releasing a private region frees its primary structure. */
		mgr->reginfo.mtx_alloc = MUTEX_INVALID;
	}
	DB_TRET(__env_region_release(env, &mgr->reginfo, 0));
	__os_free(env, mgr);
	env->tx_handle = NULL;
	return (ret);
}

/*
 * __txn_last_checkpoint_scan --
 *	The LSN of the newest checkpoint record at or before max_lsn (the end
 *	of the log without one); 0/0 when there is none.
 */
int
__txn_last_checkpoint_scan(ENV *env, DB_LSN *lsnp, const DB_LSN *max_lsn)
{
	DB_LOGC *logc;
	DB_LSN lsn;
	DBT rec;
	uint32_t flags;
	int ret;

	ZERO_LSN(*lsnp);
	if ((ret = __log_cursor_create(env, &logc)) != 0)
		return (ret);
	memset(&rec, 0, sizeof(rec));
	if (max_lsn != NULL) {
		lsn = *max_lsn;
		flags = DB_SET;
	} else
		flags = DB_LAST;
	for (;;) {
		if ((ret = __logc_get_record(logc, &lsn, &rec, flags)) != 0)
			break;
		flags = DB_PREV;
		if (rec.size < 4)
			continue;
		if (__logrec_get32((const uint8_t *)rec.data) == DB___txn_ckp) {
			*lsnp = lsn;
			break;
		}
	}
	if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__logc_destroy(logc));
	return (ret);
}

/*
 * __txn_id_fast_set --
 *	Allow ids by plain atomic add up to TXN_STRIPES below the end of the
 *	free run that last_txnid is in (cur_max_id, or TXN_MAXIMUM when the
 *	free range wraps), or forbid them when that end is near.  Called
 *	with no begin running: every stripe held, or the region not in use.
 *	A begin whose add passes the bound clears it before it releases its
 *	stripe, so the bound is passed at most once per stripe: those ids are
 *	still in the free run, and later begins look before they count.
 */
void
__txn_id_fast_set(DB_TXNREGION *region)
{
	uint32_t end, last;

	last = region->last_txnid;
	end = last <= region->cur_max_id ? region->cur_max_id : TXN_MAXIMUM;
	__atomic_store_n(&region->id_fast_below,
	    end - last > 2 * TXN_STRIPES ? end - TXN_STRIPES : 0,
	    __ATOMIC_RELAXED);
}

/*
 * __txn_next_id --
 *	Hand out the next transaction id, or 0 when the free range is used
 *	up: the caller then reclaims the id space (__txn_id_space_refill)
 *	and asks again.  The caller holds stripe sno's mutex, which keeps
 *	cur_max_id still and any reclaim out until the id is on the stripe's
 *	active list.  Ids run up to cur_max_id, wrapping from TXN_MAXIMUM to
 *	TXN_MINIMUM when the free range wraps.  Far from the end of the free
 *	run one atomic add hands the id out (a compare-and-swap that lost to
 *	another stripe would read and try again); near it, each begin checks
 *	the wrap and the end first.  Either way ids are handed out in order.
 */
uint32_t
__txn_next_id(ENV *env, DB_TXNREGION *region, uint32_t sno)
{
	uint32_t cur, fast, last, max;

	DB_DEBUG_ASSERT(env, TXN_STRIPE_HELD(env, sno));
	if ((fast = __atomic_load_n(&region->id_fast_below,
	    __ATOMIC_RELAXED)) != 0) {
		last = __atomic_fetch_add(&region->last_txnid, 1,
		    __ATOMIC_RELAXED);
		if (last >= fast)
			__atomic_store_n(&region->id_fast_below, 0,
			    __ATOMIC_RELAXED);
		return (last + 1);
	}
	max = region->cur_max_id;
	last = __atomic_load_n(&region->last_txnid, __ATOMIC_RELAXED);
	for (;;) {
		cur = last == TXN_MAXIMUM && max != TXN_MAXIMUM ?
		    TXN_MINIMUM - 1 : last;
		if (cur == max)
			return (0);
		if (__atomic_compare_exchange_n(&region->last_txnid, &last,
		    cur + 1, 0, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
			return (cur + 1);
	}
}

/*
 * __txn_id_space_refill --
 *	Reclaim the id space once a begin found it used up, unless another
 *	thread did meanwhile.
 */
int
__txn_id_space_refill(ENV *env)
{
	DB_TXNREGION *region;
	int ret;

	region = env->tx_handle->region;
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	if (region->last_txnid == TXN_MAXIMUM &&
	    region->cur_max_id != TXN_MAXIMUM)
		region->last_txnid = TXN_MINIMUM - 1;
	if (region->last_txnid == region->cur_max_id)
		ret = __txn_reclaim_id_space(env);
	DB_TRET(__txn_region_unlock(env));
	return (ret);
}

/*
 * __txn_reclaim_id_space --
 *	Choose the widest range of ids no active transaction holds and log
 *	it as free for reuse.  The caller holds __txn_region_lock, whose
 *	release publishes the new range to the begins' fast path.
 */
int
__txn_reclaim_id_space(ENV *env)
{
	DB_TXNREGION *region;
	DB_LSN lsn;
	TXN_RECORD *td;
	uint32_t *ids, high, low, n, count;
	int ret;

	DB_DEBUG_ASSERT(env, __txn_region_held(env));
	region = env->tx_handle->region;
	ids = NULL;
	ret = 0;

	for (count = 0, td = __txn_active_first(env); td != NULL;
	    td = __txn_active_next(env, td))
		++count;
	if (count != 0 &&
	    (ret = __os_malloc(env, count * sizeof(uint32_t), &ids)) != 0) {
		__db_errx(env, "Unable to allocate transaction recycle buffer");
		goto err;
	}
	for (n = 0, td = __txn_active_first(env); td != NULL && n < count;
	    td = __txn_active_next(env, td))
		ids[n++] = td->txnid;

	low = TXN_MINIMUM - 1;
	high = TXN_MAXIMUM;
	if (n != 0)
		__db_id_gap_find(ids, n, &low, &high);

	/*
	 * The new range is used only once the log says so: ids handed out
	 * again without the recycle record would be taken by recovery for
	 * the older transactions that had them.
	 */
	if (env->lg_handle != NULL) {
		ZERO_LSN(lsn);
		if ((ret = __txn_recycle_write(env, NULL, &lsn, 0,
		    low + 1, high)) != 0)
			goto err;
	}
	region->last_txnid = low;
	region->cur_max_id = high;

err:	if (ids != NULL)
		__os_free(env, ids);
	return (ret);
}

/*
 * __txn_restart_ids --
 *	Start the id space over after an environment open that ran no
 *	recovery: no transaction is active, every id is free.
 */
int
__txn_restart_ids(ENV *env)
{
	DB_LSN lsn;

	DB_ASSERT(env, env->lg_handle != NULL);
	env->tx_handle->region->last_txnid = TXN_MINIMUM;
	__txn_id_fast_set(env->tx_handle->region);
	ZERO_LSN(lsn);
	return (__txn_recycle_write(env, NULL, &lsn, 0,
	    TXN_MINIMUM, TXN_MAXIMUM));
}

/*
 * __txn_continue_ids --
 *	After a recovery that restored no transaction: ids go on above the
 *	highest one the log holds (recovery raised last_txnid to it), so
 *	that no id the log still holds is handed out again, where a later
 *	recovery would take the new transaction's records for the old
 *	one's.  Near the top of the id space the space is reclaimed as a
 *	begin would.
 */
int
__txn_continue_ids(ENV *env)
{
	DB_TXNREGION *region;

	region = env->tx_handle->region;
	if (region->last_txnid < TXN_MINIMUM)
		return (__txn_restart_ids(env));
	if (TXN_MAXIMUM - region->last_txnid <= 2 * TXN_STRIPES)
		return (__txn_reclaim_id_space(env));
	region->cur_max_id = TXN_MAXIMUM;
	__txn_id_fast_set(region);
	return (0);
}

/*
 * __txn_id_set --
 *	Set the id counter and the top of the free range.  Ids below
 *	TXN_MINIMUM belong to the lock manager's lockers, so such values are
 *	refused and nothing is stored: a transaction must never share an id
 *	with a locker.
 */
int
__txn_id_set(ENV *env, uint32_t cur_txnid, uint32_t max_txnid)
{
	DB_TXNREGION *region;
	int ret;

	DB_RET(__env_requires_config(env, env->tx_handle, "txn_id_set",
	    DB_INIT_TXN));
	ret = 0;
	if (cur_txnid < TXN_MINIMUM) {
		__db_errx(env, "Current ID value %lu below minimum",
		    (unsigned long)cur_txnid);
		ret = EINVAL;
	}
	if (max_txnid < TXN_MINIMUM) {
		__db_errx(env, "Maximum ID value %lu below minimum",
		    (unsigned long)max_txnid);
		ret = EINVAL;
	}
	if (ret == 0) {
		region = env->tx_handle->region;
		region->last_txnid = cur_txnid;
		region->cur_max_id = max_txnid;
		__txn_id_fast_set(region);
	}
	return (ret);
}

/*
 * Records as the buffer pool addresses them: region offsets in the
 * transaction region.  Without a transaction manager (a cache used
 * without transactions) a record is process memory and its "offset" is
 * its address.
 */
TXN_RECORD *
__txn_record_addr(ENV *env, roff_t off)
{
	if (env->tx_handle == NULL)
		return ((TXN_RECORD *)(intptr_t)off);
	return ((TXN_RECORD *)R_ADDR(&env->tx_handle->reginfo, off));
}

roff_t
__txn_record_off(ENV *env, TXN_RECORD *td)
{
	if (env->tx_handle == NULL)
		return ((roff_t)(intptr_t)td);
	return (R_OFFSET(&env->tx_handle->reginfo, td));
}

/*
 * __txn_oldest_snapshot_lsn --
 *	The oldest read LSN of any active transaction, or the end of the log
 *	when none has one; unchanged without a transaction manager.
 */
int
__txn_oldest_snapshot_lsn(ENV *env, DB_LSN *lsnp)
{
	TXN_RECORD *td;
	int ret;

	if (env->tx_handle == NULL)
		return (0);
	if (env->lg_handle != NULL &&
	    (ret = __log_current_lsn(env, lsnp, NULL, NULL)) != 0)
		return (ret);
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	for (td = __txn_active_first(env); td != NULL;
	    td = __txn_active_next(env, td)) {
		if (log_compare(&td->read_lsn, lsnp) < 0)
			*lsnp = td->read_lsn;
	}
	return (__txn_region_unlock(env));
}

int
__txn_hold_buffer_ref(ENV *env, TXN_RECORD *td)
{
	int ret;

	DB_ASSERT(env, td != NULL);
	if (MUTEX_LOCK(env, td->mvcc_mutex) != 0)
		return (DB_RUNRECOVERY);
	DB_ASSERT(env, td->mvcc_ref < UINT32_MAX);
	++td->mvcc_ref;
	ret = MUTEX_UNLOCK(env, td->mvcc_mutex) == 0 ? 0 : DB_RUNRECOVERY;
	return (ret);
}

/*
 * __txn_drop_buffer_ref --
 *	Drop one buffer reference.  The last reference to an ended record
 *	waiting on snapshot_list frees it; the caller's hash mutex (held
 *	shared, or 0) is released around that, as region_mutex ranks before
 *	it.
 */
int
__txn_drop_buffer_ref(ENV *env, TXN_RECORD *td, db_mutex_t hash_mtx)
{
	DB_TXNMGR *mgr;
	DB_TXNREGION *region;
	TXN_RECORD *prev, *next;
	int free_it, ret;

	DB_ASSERT(env, td != NULL);
	if (MUTEX_LOCK(env, td->mvcc_mutex) != 0)
		return (DB_RUNRECOVERY);
	DB_ASSERT(env, td->mvcc_ref > 0);
	--td->mvcc_ref;
	free_it = td->mvcc_ref == 0 && F_ISSET(td, TXN_RECORD_MVCC_PENDING);
	if (MUTEX_UNLOCK(env, td->mvcc_mutex) != 0)
		return (DB_RUNRECOVERY);
	if (!free_it || (mgr = env->tx_handle) == NULL)
		return (0);

	if (MUTEX_UNLOCK(env, hash_mtx) != 0)
		return (DB_RUNRECOVERY);
	ret = __mutex_free(env, &td->mvcc_mutex);
	region = mgr->region;
	if (__txn_region_lock(env) != 0)
		return (DB_RUNRECOVERY);
	if (td->links.prev != 0) {
		prev = __txn_record_addr(env, td->links.prev);
		prev->links.next = td->links.next;
	} else
		region->snapshot_list.first = td->links.next;
	if (td->links.next != 0) {
		next = __txn_record_addr(env, td->links.next);
		next->links.prev = td->links.prev;
	} else
		region->snapshot_list.last = td->links.prev;
	--region->stat.snapshots;
	__txn_record_free(mgr, td);
	if (__txn_region_unlock(env) != 0)
		return (DB_RUNRECOVERY);
	if (MUTEX_READLOCK(env, hash_mtx) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}
