/*
 * mp/mp_sync.cpp --
 *	Writing dirty buffers to their files outside eviction: whole-cache
 *	and checkpoint syncs (DB_ENV->memp_sync, checkpoints, replication,
 *	environment close, recovery), the sync of one file (DB_MPOOLFILE->sync)
 *	and, through mp_trickle.cpp, trickle writing.  All of them use one
 *	writer, __memp_sync_pages:
 *
 *	  collect	latch each non-empty bucket exclusively, one at a
 *			time, and note the dirty buffers that qualify for the
 *			kind of sync (MPSYNC_*) in a process-local array
 *	  sort		by MPOOLFILE offset, then page number, so that each
 *			file is written in ascending page order
 *	  log		force the whole log once, before the first write
 *	  write		per entry: find the buffer under the bucket latch
 *			(shared), pin it, drop the bucket latch, take the
 *			buffer latch shared and write; readers go on reading
 *			while a page is written.  A page a writer holds
 *			(BH_EXCLUSIVE) is retried in a later round, a second
 *			apart, by the syncs that end with an fsync
 *	  throttle	sleep maxwrite_sleep after every maxwrite writes
 *	  fsync		the files, for the kinds that ask for it
 *
 *	A sync never waits for ever: a page that the calling thread itself
 *	holds can never be written by it and ends the call with EBUSY at
 *	once; rounds in which no held page was let go are counted, and after
 *	MP_SYNC_IDLE_ROUNDS of them the sync reports the pages still held and
 *	returns EBUSY.
 *
 *	Region 0's `lsn' ("Maximum checkpoint LSN") only grows: an
 *	uninterrupted __memp_sync with an LSN raises it under mtx_region.
 *	Handles the cache opened to write a file (MP_FOR_FLUSH) are closed at
 *	the end of every sync, and midway whenever maxopenfd files were met.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Rounds (a second apart) without progress before a sync gives up. */
#define	MP_SYNC_IDLE_ROUNDS	10

/* The kinds of sync that end with forcing the files to disk. */
#define	MP_SYNC_FSYNC_KINDS						\
	(MPSYNC_CACHE | MPSYNC_CHECKPOINT | MPSYNC_FILE | MPSYNC_QUEUE_EXTENTS)

static int
__memp_lsn_compare(const DB_LSN *a, const DB_LSN *b)
{
	if (a->file != b->file)
		return (a->file < b->file ? -1 : 1);
	if (a->offset != b->offset)
		return (a->offset < b->offset ? -1 : 1);
	return (0);
}

/* DB_ENV->memp_sync. */
int
__memp_sync_entry(DB_ENV *dbenv, DB_LSN *lsnp)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->mp_handle, "memp_sync",
	    DB_INIT_MPOOL));
	if (lsnp != NULL)
		DB_RET(__env_requires_config(env, env->lg_handle, "memp_sync",
		    DB_INIT_LOG));

	DB_RET(__env_enter(env, &ip));
	rep_check = __rep_is_replicated(env);
	if (rep_check && (ret = __rep_api_enter_env(env, 0)) != 0)
		goto err;
	ret = __memp_sync(env, MPSYNC_CACHE, lsnp);
	if (rep_check)
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/* DB_MPOOLFILE->sync. */
int
__memp_file_sync_entry(DB_MPOOLFILE *dbmfp)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret;

	env = dbmfp->env;
	if (!F_ISSET(dbmfp, MP_OPEN_CALLED))
		return (__env_open_order_error(env, "DB_MPOOLFILE->sync", 0));

	DB_RET(__env_enter(env, &ip));
	rep_check = __rep_is_replicated(env);
	if (rep_check && (ret = __rep_api_enter_env(env, 0)) != 0)
		goto err;
	ret = __memp_file_flush(dbmfp);
	if (rep_check)
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __memp_sync --
 *	Write the cache for a kind of sync.  With an LSN: nothing is done when
 *	the cache is already known to be written through it, and the LSN
 *	returned says how far it is known to be written.
 */
int
__memp_sync(ENV *env, uint32_t flags, DB_LSN *lsnp)
{
	DB_MPOOL *dbmp;
	MPOOL *mp;
	int interrupted, ret;

	dbmp = env->mp_handle;
	mp = MP_MPOOL0(dbmp);

	if (lsnp != NULL) {
		if ((ret = MUTEX_LOCK(env, mp->mtx_region)) != 0)
			return (ret);
		if (__memp_lsn_compare(lsnp, &mp->lsn) <= 0) {
			*lsnp = mp->lsn;
			return (MUTEX_UNLOCK(env, mp->mtx_region));
		}
		if ((ret = MUTEX_UNLOCK(env, mp->mtx_region)) != 0)
			return (ret);
	}

	if ((ret = __memp_sync_pages(env,
	    NULL, 0, flags, NULL, &interrupted)) != 0)
		return (ret);

	if (!interrupted && lsnp != NULL) {
		if ((ret = MUTEX_LOCK(env, mp->mtx_region)) != 0)
			return (ret);
		if (__memp_lsn_compare(lsnp, &mp->lsn) > 0)
			mp->lsn = *lsnp;
		if ((ret = MUTEX_UNLOCK(env, mp->mtx_region)) != 0)
			return (ret);
	}
	return (0);
}

/*
 * __memp_file_flush --
 *	Write and force one file's dirty pages.
 */
int
__memp_file_flush(DB_MPOOLFILE *dbmfp)
{
	MPOOLFILE *mfp;

	mfp = dbmfp->mfp;
	if (F_ISSET(dbmfp, MP_READONLY) || F_ISSET(mfp, MP_TEMP) ||
	    mfp->no_backing_file || !mfp->file_written)
		return (0);
	return (__memp_sync_pages(dbmfp->env,
	    dbmfp, 0, MPSYNC_FILE, NULL, NULL));
}

/*
 * __memp_file_handle_get --
 *	The handle's open file.  A temporary file gets its backing file by
 *	being synced first.
 */
int
__memp_file_handle_get(DB_MPOOLFILE *dbmfp, DB_FH **fhpp)
{
	int ret;

	ret = 0;
	if (dbmfp->fhp == NULL && !dbmfp->mfp->no_backing_file)
		ret = __memp_sync_pages(dbmfp->env,
		    dbmfp, 0, MPSYNC_FILE, NULL, NULL);
	*fhpp = dbmfp->fhp;
	return (ret);
}

/* Work-list order: MPOOLFILE offset, then page number, both unsigned. */
int
__memp_sync_entry_compare(const void *a, const void *b)
{
	const MPSYNC_ENTRY *ea, *eb;

	ea = (const MPSYNC_ENTRY *)a;
	eb = (const MPSYNC_ENTRY *)b;
	if ((uint64_t)ea->track_off != (uint64_t)eb->track_off)
		return ((uint64_t)ea->track_off <
		    (uint64_t)eb->track_off ? -1 : 1);
	if (ea->track_pgno != eb->track_pgno)
		return (ea->track_pgno < eb->track_pgno ? -1 : 1);
	return (0);
}

/* Does a dirty buffer of file mfp qualify for this kind of sync? */
static int
__memp_sync_qualifies(MPOOLFILE *mfp, DB_MPOOLFILE *dbmfp, uint32_t flags)
{
	if (mfp->no_backing_file)
		return (0);
	if (F_ISSET(mfp, MP_TEMP) && !LF_ISSET(MPSYNC_FILE))
		return (0);
	if (LF_ISSET(MPSYNC_CHECKPOINT) && mfp->lsn_off == -1)
		return (0);
	if (LF_ISSET(MPSYNC_QUEUE_EXTENTS) && !F_ISSET(mfp, MP_EXTENT))
		return (0);
	if (dbmfp != NULL && dbmfp->mfp != mfp)
		return (0);
	return (1);
}

#define	MP_STOP_REQUESTED(mp, flags)					\
	(LF_ISSET(MPSYNC_INTERRUPTIBLE) &&				\
	    FLD_ISSET((mp)->memp_flags, DB_MEMP_STOP_SYNC))

/*
 * What one sync holds, handed from phase to phase: the kind of sync and
 * its file, the cache's limits read at the start, the work list, the
 * write phase's counts and the first error of a page it could not write
 * (ret), which does not stop the sync.
 */
typedef struct __mp_sync {
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOL *mp;
	DB_MPOOLFILE *dbmfp;
	MPSYNC_ENTRY *bharray;
	roff_t last_mf_offset;
	uint32_t ar_cnt, ar_max, filecnt, flags, maxwrite_sleep;
	uint32_t remaining, wrote_cnt, wrote_total;
	int32_t maxopenfd, maxwrite;
	int fsync_kind, interrupted, progress, ret;
} MP_SYNC;

/* Read the cache's limits and allocate the work list. */
static int
__memp_sync_setup(MP_SYNC *s)
{
	ENV *env;
	MPOOL *mp;

	env = s->env;
	mp = s->mp;
	DB_RET(MUTEX_LOCK(env, mp->mtx_region));
	s->maxopenfd = mp->maxopenfd;
	DB_RET(MUTEX_UNLOCK(env, mp->mtx_region));
	s->maxwrite = mp->maxwrite;
	s->maxwrite_sleep = mp->maxwrite_sleep;

	s->ar_max = mp->nreg * mp->htab_buckets;
	if (s->ar_max == 0)
		s->ar_max = 1;
	return (__os_malloc(env,
	    s->ar_max * sizeof(MPSYNC_ENTRY), &s->bharray));
}

/*
 * Note in the work list the dirty buffers of one bucket that qualify.
 * The allocator's sync may run while its caller holds a bucket latch (a
 * resize holds its source bucket): it passes busy buckets by instead of
 * waiting, and DB_LOCK_NOTGRANTED says so.
 */
static int
__memp_sync_collect_bucket(MP_SYNC *s, REGINFO *infop, DB_MPOOL_BUCKET *hp,
    uint32_t n_cache)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	ENV *env;
	MPOOLFILE *mfp;
	uint32_t flags, nchain;
	int bad, ret;

	env = s->env;
	dbmp = s->dbmp;
	flags = s->flags;
	if (LF_ISSET(MPSYNC_ALLOC)) {
		if ((ret = MUTEX_TRYLOCK(env,
		    hp->mtx_hash)) == DB_LOCK_NOTGRANTED)
			return (ret);
	} else
		ret = MUTEX_LOCK(env, hp->mtx_hash);
	if (ret != 0)
		return (ret);
	MP_CHAIN_FOREACH(infop, hp, bhp, nchain, bad) {
		if (!BH_FLAG_ISSET(bhp, BH_DIRTY))
			continue;
		if (!__env_roff_valid(MP_REG0(dbmp),
		    bhp->mfp_off, sizeof(MPOOLFILE))) {
			bad = 1;
			break;
		}
		mfp = MP_MFP(dbmp, bhp->mfp_off);
		if (!__memp_sync_qualifies(mfp, s->dbmfp, flags))
			continue;
		if (s->ar_cnt == s->ar_max) {
			s->ar_max *= 2;
			if ((ret = __os_realloc(env, s->ar_max *
			    sizeof(MPSYNC_ENTRY), &s->bharray)) != 0) {
				(void)MUTEX_UNLOCK(env, hp->mtx_hash);
				return (ret);
			}
		}
		s->bharray[s->ar_cnt].track_hp = hp;
		s->bharray[s->ar_cnt].track_off = bhp->mfp_off;
		s->bharray[s->ar_cnt].track_pgno = bhp->pgno;
		s->bharray[s->ar_cnt].track_reg = n_cache;
		++s->ar_cnt;
	}
	DB_RET(MUTEX_UNLOCK(env, hp->mtx_hash));
	if (bad)
		return (__memp_chain_damaged(env, infop, "hash chain"));
	return (0);
}

/*
 * Collect: latch each non-empty bucket of every cache region, one at a
 * time, and note its qualifying dirty buffers.  A stop request ends the
 * sync (interrupted).
 */
static int
__memp_sync_collect(MP_SYNC *s)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	MPOOL *c_mp, *mp;
	REGINFO *infop;
	uint32_t b, flags, n_cache;
	int ret;

	dbmp = s->dbmp;
	mp = s->mp;
	flags = s->flags;
	for (n_cache = 0; n_cache < mp->nreg; ++n_cache) {
		infop = &dbmp->reginfo[n_cache];
		if (infop->id == 0 || infop->primary == NULL) {
			DB_RET(__memp_regions_sync(dbmp));
			if (infop->id == 0 || infop->primary == NULL)
				continue;
		}
		c_mp = (MPOOL *)infop->primary;
		hp = MP_HTAB(infop);
		for (b = 0; b < c_mp->htab_buckets; ++b, ++hp) {
			if (__sh_empty(&hp->hash_bucket))
				continue;
			if ((ret = __memp_sync_collect_bucket(s, infop, hp,
			    n_cache)) == DB_LOCK_NOTGRANTED)
				continue;
			if (ret != 0)
				return (ret);
			if (MP_STOP_REQUESTED(mp, flags)) {
				++mp->stat.st_sync_interrupts;
				s->interrupted = 1;
				return (0);
			}
		}
	}
	return (0);
}

/* Report every page of the work list still waiting to be written. */
static void
__memp_sync_report_held(MP_SYNC *s)
{
	MPSYNC_ENTRY *ep;

	for (ep = s->bharray; ep < s->bharray + s->ar_cnt; ++ep)
		if (ep->track_hp != NULL)
			__db_err(s->env, EBUSY,
			    "%s: unable to flush page: %lu",
			    __memp_mpoolfile_name(s->dbmp,
			    MP_MFP(s->dbmp, ep->track_off)),
			    (unsigned long)ep->track_pgno);
}

/*
 * A page a writer holds (BH_EXCLUSIVE), with its bucket latched: a sync
 * that ends with an fsync tries it again in a later round, unless the
 * writer is this thread, which waiting cannot help; the others pass it
 * by.
 */
static void
__memp_sync_held_page(MP_SYNC *s, MPSYNC_ENTRY *ep, BH *bhp)
{
	ENV *env;

	env = s->env;
	DB_DEBUG_ASSERT(env, MUTEX_IS_HELD(env, ep->track_hp->mtx_hash));
	if (s->fsync_kind && bhp->mtx_buf != MUTEX_INVALID &&
	    __mutex_is_owned(env, bhp->mtx_buf)) {
		__db_err(env, EBUSY, "%s: unable to flush page: %lu",
		    __memp_mpoolfile_name(s->dbmp,
		    MP_MFP(s->dbmp, bhp->mfp_off)),
		    (unsigned long)bhp->pgno);
		if (s->ret == 0)
			s->ret = EBUSY;
		ep->track_hp = NULL;
		--s->remaining;
	} else if (!s->fsync_kind) {
		ep->track_hp = NULL;
		--s->remaining;
	}
}

/*
 * Write the page of one work-list entry, pinned and latched shared, its
 * bucket latch let go; maxopenfd bounds the files the sync keeps open.
 * A failed write is reported and kept in s->ret; the sync goes on.
 */
static void
__memp_sync_write_page(MP_SYNC *s, DB_MPOOL_BUCKET *hp, BH *bhp)
{
	DB_MPOOL *dbmp;
	ENV *env;
	MPOOLFILE *mfp;
	int ret, t_ret;

	env = s->env;
	dbmp = s->dbmp;
	ret = s->ret;
	mfp = MP_MFP(dbmp, bhp->mfp_off);

	if (s->maxopenfd != 0 && bhp->mfp_off != s->last_mf_offset) {
		if (++s->filecnt >= (uint32_t)s->maxopenfd) {
			s->filecnt = 0;
			DB_TRET(__memp_flush_handles_close(env, 1));
		}
		s->last_mf_offset = bhp->mfp_off;
	}

	if (BH_FLAG_ISSET(bhp, BH_DIRTY)) {
		if ((t_ret = __memp_buffer_write(dbmp,
		    hp, mfp, bhp, 1)) == 0) {
			++s->wrote_cnt;
			++s->wrote_total;
		} else {
			DB_TRET(t_ret);
			__db_errx(env, "%s: unable to flush page: %lu",
			    __memp_mpoolfile_name(dbmp, mfp),
			    (unsigned long)bhp->pgno);
		}
	}
	s->ret = ret;
}

/*
 * One work-list entry: find its buffer under the bucket latch (shared),
 * pin it, drop the bucket latch, take the buffer latch shared and write
 * (*wrotep).  A page no longer dirty is done with; a page a writer
 * holds, or one with a newer version, waits for a later round.  An error
 * returned ends the sync.
 */
static int
__memp_sync_entry_write(MP_SYNC *s, MPSYNC_ENTRY *ep, int *wrotep)
{
	BH *bhp;
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	REGINFO *tinfop;
	uint32_t nchain;
	int bad, ret;

	env = s->env;
	hp = ep->track_hp;
	DB_RET(MUTEX_READLOCK(env, hp->mtx_hash));
	tinfop = &s->dbmp->reginfo[ep->track_reg];
	MP_CHAIN_FOREACH(tinfop, hp, bhp, nchain, bad)
		if (bhp->pgno == ep->track_pgno &&
		    bhp->mfp_off == ep->track_off)
			break;
	if (bad) {
		(void)MUTEX_UNLOCK(env, hp->mtx_hash);
		return (__memp_chain_damaged(env, tinfop, "hash chain"));
	}
	if (bhp == NULL || !BH_FLAG_ISSET(bhp, BH_DIRTY)) {
		DB_RET(MUTEX_UNLOCK(env, hp->mtx_hash));
		ep->track_hp = NULL;
		--s->remaining;
		s->progress = 1;
		return (0);
	}
	if (BH_FLAG_ISSET(bhp, BH_EXCLUSIVE)) {
		__memp_sync_held_page(s, ep, bhp);
		return (MUTEX_UNLOCK(env, hp->mtx_hash));
	}

	(void)__atomic_fetch_add(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0 ||
	    (ret = MUTEX_READLOCK(env, bhp->mtx_buf)) != 0) {
		(void)__atomic_fetch_sub(&bhp->ref, 1, __ATOMIC_ACQ_REL);
		return (ret);
	}
	if (SH_CHAIN_HASNEXT(&bhp->vc)) {
		/* A newer version appeared: try again later. */
		(void)__atomic_fetch_sub(&bhp->ref, 1, __ATOMIC_ACQ_REL);
		return (MUTEX_UNLOCK(env, bhp->mtx_buf));
	}
	ep->track_hp = NULL;
	--s->remaining;
	s->progress = 1;
	*wrotep = 1;
	__memp_sync_write_page(s, hp, bhp);
	(void)__atomic_fetch_sub(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	return (MUTEX_UNLOCK(env, bhp->mtx_buf));
}

/*
 * Write: go round the work list until every entry is done with, a
 * second apart between rounds; after MP_SYNC_IDLE_ROUNDS rounds in which
 * no held page was let go, report the pages still held and stop with
 * EBUSY in s->ret.  Throttle: sleep maxwrite_sleep after every maxwrite
 * writes.  An error returned, or a stop request (interrupted), ends the
 * sync without its fsync.
 */
static int
__memp_sync_write(MP_SYNC *s)
{
	ENV *env;
	MPOOL *mp;
	uint32_t flags, i, idle_rounds;
	int wrote;

	env = s->env;
	mp = s->mp;
	flags = s->flags;
	s->remaining = s->ar_cnt;
	s->wrote_cnt = s->filecnt = idle_rounds = 0;
	s->progress = 0;
	s->last_mf_offset = INVALID_ROFF;
	for (i = 0; s->remaining > 0; ++i) {
		if (i >= s->ar_cnt) {
			i = 0;
			if (s->progress)
				idle_rounds = 0;
			else if (++idle_rounds >= MP_SYNC_IDLE_ROUNDS) {
				__memp_sync_report_held(s);
				if (s->ret == 0)
					s->ret = EBUSY;
				break;
			}
			s->progress = 0;
			__os_yield(env, 1, 0);
		}
		if (s->bharray[i].track_hp == NULL)
			continue;
		wrote = 0;
		DB_RET(__memp_sync_entry_write(s, &s->bharray[i], &wrote));
		if (!wrote)
			continue;
		if (MP_STOP_REQUESTED(mp, flags)) {
			++mp->stat.st_sync_interrupts;
			s->interrupted = 1;
			return (0);
		}
		if (!LF_ISSET(MPSYNC_NO_THROTTLE) &&
		    !FLD_ISSET(mp->memp_flags, DB_MEMP_NOTHROTTLE) &&
		    s->maxwrite > 0 && s->wrote_cnt >= (uint32_t)s->maxwrite) {
			s->wrote_cnt = 0;
			__os_yield(env, 0, s->maxwrite_sleep);
		}
	}
	return (0);
}

/*
 * __memp_sync_pages --
 *	Write the dirty buffers that qualify for a kind of sync; dbmfp NULL
 *	means every file.  With MPSYNC_TRICKLE at most trickle_max buffers.
 *	Its phases: collect, sort, one log flush for the whole batch, write,
 *	then fsync the files for the kinds that ask for it.
 */
int
__memp_sync_pages(ENV *env, DB_MPOOLFILE *dbmfp, uint32_t trickle_max,
    uint32_t flags, uint32_t *wrote_totalp, int *interruptedp)
{
	MP_SYNC s;
	int ret;

	memset(&s, 0, sizeof(s));
	s.env = env;
	s.dbmp = env->mp_handle;
	s.mp = MP_MPOOL0(s.dbmp);
	s.dbmfp = dbmfp;
	s.flags = flags;
	s.fsync_kind = LF_ISSET(MP_SYNC_FSYNC_KINDS) != 0;
	if (wrote_totalp != NULL)
		*wrote_totalp = 0;
	if (interruptedp != NULL)
		*interruptedp = 0;

	DB_RET(__memp_sync_setup(&s));
	if ((ret = __memp_sync_collect(&s)) != 0 || s.interrupted)
		goto err;
	if (s.ar_cnt == 0)
		goto finish;

	if (s.ar_cnt > 1)
		qsort(s.bharray, s.ar_cnt,
		    sizeof(MPSYNC_ENTRY), __memp_sync_entry_compare);
	if (LF_ISSET(MPSYNC_TRICKLE) && s.ar_cnt > trickle_max)
		s.ar_cnt = trickle_max;

	/* One log flush covers the whole batch. */
	if (env->lg_handle != NULL &&
	    (ret = __log_flush_to_lsn(env, NULL)) != 0)
		goto err;

	if ((ret = __memp_sync_write(&s)) != 0)
		goto err;
	ret = s.ret;
	if (s.interrupted)
		goto err;

finish:
	if (ret == 0 && s.fsync_kind) {
		if (dbmfp != NULL) {
			if (dbmfp->fhp != NULL)
				ret = __os_fsync(env, dbmfp->fhp);
		} else
			ret = __memp_sync_all_files(env);
	}
	DB_TRET(__memp_flush_handles_close(env, 0));

err:	if (s.bharray != NULL)
		__os_free(env, s.bharray);
	if (wrote_totalp != NULL)
		*wrote_totalp = s.wrote_total;
	if (interruptedp != NULL)
		*interruptedp = s.interrupted;
	return (ret);
}

/*
 * __memp_sync_all_files --
 *	Force every written file to disk, then discard the records that were
 *	left without buffers and references.
 */
int
__memp_sync_all_files(ENV *env)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *ftab, *hp;
	MPOOLFILE *mfp;
	uint32_t i, n;
	int bad, need_discard, ret, t_ret;

	dbmp = env->mp_handle;
	need_discard = 0;
	ret = __memp_file_table_walk(env, MP_MPOOL0(dbmp),
	    __memp_file_sync_one, &need_discard, NULL, DB_STAT_WALK_ALL);
	if (!need_discard)
		return (ret);

	ftab = MP_FILE_TABLE(dbmp);
	for (i = 0; i < MPOOL_FILE_BUCKETS; ++i) {
		hp = &ftab[i];
again:		if ((t_ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
			return (ret == 0 ? t_ret : ret);
		MP_FILE_FOREACH(dbmp, hp, mfp, n, bad) {
			if (mfp->deadfile ||
			    __memp_block_count(mfp) != 0 || mfp->refcount != 0)
				continue;
			if ((t_ret = MUTEX_LOCK(env, mfp->mutex)) != 0) {
				(void)MUTEX_UNLOCK(env, hp->mtx_hash);
				return (ret == 0 ? t_ret : ret);
			}
			if (!mfp->deadfile &&
			    __memp_block_count(mfp) == 0 && mfp->refcount == 0) {
				if ((t_ret = MUTEX_UNLOCK(env,
				    hp->mtx_hash)) != 0)
					return (ret == 0 ? t_ret : ret);
				DB_TRET(__memp_mpoolfile_discard(dbmp, mfp));
				goto again;
			}
			if ((t_ret = MUTEX_UNLOCK(env, mfp->mutex)) != 0) {
				(void)MUTEX_UNLOCK(env, hp->mtx_hash);
				return (ret == 0 ? t_ret : ret);
			}
		}
		if (bad && ret == 0)
			ret = DB_RUNRECOVERY;
		DB_TRET(MUTEX_UNLOCK(env, hp->mtx_hash));
		if (bad)
			break;
	}
	return (ret);
}

/*
 * __memp_file_sync_one --
 *	File-table walk callback: force one written file to disk, through a
 *	handle of this process or by name.  Called with the file's
 *	file-table bucket latched.  file_written is cleared only when the
 *	file reached the disk and nobody else holds it.
 */
int
__memp_file_sync_one(ENV *env, MPOOLFILE *mfp, void *argp, uint32_t *countp,
    uint32_t flags)
{
	DB_MPOOL *dbmp;
	DB_MPOOLFILE *dbmfp;
	int *need_discardp, ret, t_ret;

	(void)countp;
	(void)flags;
	dbmp = env->mp_handle;
	dbmfp = NULL;
	need_discardp = (int *)argp;
	DB_DEBUG_ASSERT(env, MUTEX_IS_HELD(env,
	    MP_FILE_TABLE(dbmp)[mfp->bucket].mtx_hash));

	if (!mfp->file_written || mfp->no_backing_file ||
	    mfp->deadfile || F_ISSET(mfp, MP_TEMP))
		return (0);

	if ((ret = MUTEX_LOCK(env, mfp->mutex)) != 0)
		return (ret);
	if (!mfp->file_written || mfp->deadfile)
		return (MUTEX_UNLOCK(env, mfp->mutex));
	++mfp->refcount;
	if ((ret = MUTEX_UNLOCK(env, mfp->mutex)) != 0)
		return (ret);

	if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
		goto release;
	for (dbmfp = dbmp->handles.tqh_first;
	    dbmfp != NULL; dbmfp = dbmfp->q.tqe_next)
		if (dbmfp->mfp == mfp && !F_ISSET(dbmfp, MP_READONLY)) {
			++dbmfp->ref;
			break;
		}
	if ((ret = MUTEX_UNLOCK(env, dbmp->mutex)) != 0)
		goto release;

	if (dbmfp != NULL)
		ret = dbmfp->fhp == NULL ? 0 : __os_fsync(env, dbmfp->fhp);
	else if ((ret = __memp_file_sync_by_name(dbmp, mfp, 1)) != 0)
		__db_err(env, ret, "%s: unable to flush",
		    __memp_mpoolfile_name(dbmp, mfp));

release:
	if ((t_ret = MUTEX_LOCK(env, mfp->mutex)) != 0)
		return (ret == 0 ? t_ret : ret);
	if (ret == 0 && (mfp->refcount == 1 || (mfp->refcount == 2 &&
	    dbmfp != NULL && F_ISSET(dbmfp, MP_FOR_FLUSH)))) {
		mfp->file_written = 0;
		if (mfp->refcount == 1 && __memp_block_count(mfp) == 0)
			*need_discardp = 1;
	}
	if (dbmfp != NULL)
		DB_TRET(__memp_file_close(dbmfp, DB_MPOOL_NOLOCK));
	--mfp->refcount;
	/*
	 * The last handle of a file marked to go at its last close may have
	 * closed while this held its reference: the closer then left the
	 * removal undone, and it falls to this, the last reference.  The
	 * record goes now, or with its last buffer.
	 */
	if (mfp->refcount == 0 && mfp->unlink_on_close && !mfp->deadfile) {
		mfp->deadfile = 1;
		mfp->file_written = 0;
		DB_TRET(__memp_mpoolfile_unlink(dbmp, mfp));
		if (__memp_block_count(mfp) == 0) {
			DB_TRET(__memp_mpoolfile_discard_in_bucket(dbmp, mfp));
			return (ret);
		}
	}
	DB_TRET(MUTEX_UNLOCK(env, mfp->mutex));
	return (ret);
}

/*
 * __memp_file_sync_by_name --
 *	Force a file that this process has no handle for: open it by its
 *	stored name, fsync and close it.
 */
int
__memp_file_sync_by_name(DB_MPOOL *dbmp, MPOOLFILE *mfp, int bucket_locked)
{
	DB_FH *fhp;
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	char *rpath;
	int ret;

	env = dbmp->env;
	hp = &MP_FILE_TABLE(dbmp)[mfp->bucket];
	rpath = NULL;
	fhp = NULL;

	if (!bucket_locked && (ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
		return (ret);
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA,
	    (const char *)R_ADDR(MP_REG0(dbmp), mfp->name_off),
	    NULL, &rpath)) == 0 &&
	    (ret = __os_open(env, rpath, 0, 0, 0, &fhp)) == 0) {
		ret = __os_fsync(env, fhp);
		DB_TRET(__os_closehandle(env, fhp));
	}
	if (rpath != NULL)
		__os_free(env, rpath);
	if (!bucket_locked)
		DB_TRET(MUTEX_UNLOCK(env, hp->mtx_hash));
	return (ret);
}

/*
 * __memp_flush_handles_close --
 *	Close the handles the cache opened to write buffers (MP_FOR_FLUSH),
 *	forcing each file first when do_fsync is set.
 */
int
__memp_flush_handles_close(ENV *env, int do_fsync)
{
	DB_MPOOL *dbmp;
	DB_MPOOLFILE *dbmfp;
	MPOOLFILE *mfp;
	int ret;

	dbmp = env->mp_handle;
	for (;;) {
		if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
			return (ret);
		for (dbmfp = dbmp->handles.tqh_first;
		    dbmfp != NULL; dbmfp = dbmfp->q.tqe_next)
			if (F_ISSET(dbmfp, MP_FOR_FLUSH))
				break;
		if (dbmfp != NULL)
			F_CLR(dbmfp, MP_FOR_FLUSH);
		if ((ret = MUTEX_UNLOCK(env, dbmp->mutex)) != 0)
			return (ret);
		if (dbmfp == NULL)
			return (0);

		if (do_fsync && dbmfp->fhp != NULL) {
			/* The file counts as written until it is on disk. */
			if ((ret = __os_fsync(env, dbmfp->fhp)) != 0)
				return (ret);
			mfp = dbmfp->mfp;
			if (mfp->refcount == 1) {
				if ((ret = MUTEX_LOCK(env, mfp->mutex)) != 0)
					return (ret);
				if (mfp->refcount == 1)
					mfp->file_written = 0;
				if ((ret = MUTEX_UNLOCK(env, mfp->mutex)) != 0)
					return (ret);
			}
		}
		if ((ret = __memp_file_close(dbmfp, 0)) != 0)
			return (ret);
	}
}
