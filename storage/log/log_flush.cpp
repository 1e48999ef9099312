/*
 * log/log_flush.cpp --
 *	Making the log durable up to an LSN, with group commit.  One thread
 *	at a time syncs (flush_mutex), with region_mutex released so that
 *	others keep appending; a thread that needs a sync meanwhile parks on
 *	a LOG_COMMIT record of its own.  After each sync the flusher wakes
 *	every parked committer whose record it covered and elects the first
 *	uncovered one to sync next, up to the highest LSN any waiter asked
 *	for (commit_lsn).
 *
 *	States of a LOG_COMMIT: FREE (on free_commit_list, mutex locked) ->
 *	WAITING (on commit_list; the owner blocks on its mutex) -> woken
 *	(released: its LSN is durable; or ELECTED: it syncs next) -> FREE.
 *	An elected waiter is counted in in_flush from its election, so that
 *	newcomers keep parking instead of syncing beside it.
 *
 *	The committers a sync releases are woken together with the one it
 *	elects, and each comes back with its next commit a few microseconds
 *	later.  A thread that synced at once (the elected one, or the first
 *	one back when nobody was left waiting) would leave most of them to
 *	the sync after: half the group per sync.  So it first waits, with
 *	region_mutex released and counted in in_flush, until as many
 *	committers are parked as the last flush served or left waiting
 *	(commit_expect, lowered by at most one a flush), for no longer than
 *	half the last sync took, and gives up as soon as one pause brings
 *	nobody new.  commit_waiters counts the committers parked and not yet
 *	woken: the flusher counts out those it wakes.
 *
 *	A parked committer polls its mutex for up to three syncs' length
 *	(2 ms at most), then sleeps on it (__log_commit_wait).
 */
#include "kdb_int.h"
#include "log/log_int.h"

#include <sched.h>

/* List helpers over region offsets (0 = none). */
static void
__log_list_append(REGINFO *infop, LOG_LIST *list, LOG_COMMIT *c)
{
	roff_t off;

	off = R_OFFSET(infop, c);
	c->links.next = 0;
	c->links.prev = list->last;
	if (list->last != 0)
		((LOG_COMMIT *)R_ADDR(infop, list->last))->links.next = off;
	else
		list->first = off;
	list->last = off;
}

static void
__log_list_push(REGINFO *infop, LOG_LIST *list, LOG_COMMIT *c)
{
	roff_t off;

	off = R_OFFSET(infop, c);
	c->links.prev = 0;
	c->links.next = list->first;
	if (list->first != 0)
		((LOG_COMMIT *)R_ADDR(infop, list->first))->links.prev = off;
	else
		list->last = off;
	list->first = off;
}

static void
__log_list_remove(REGINFO *infop, LOG_LIST *list, LOG_COMMIT *c)
{
	if (c->links.prev != 0)
		((LOG_COMMIT *)R_ADDR(infop, c->links.prev))->links.next =
		    c->links.next;
	else
		list->first = c->links.next;
	if (c->links.next != 0)
		((LOG_COMMIT *)R_ADDR(infop, c->links.next))->links.prev =
		    c->links.prev;
	else
		list->last = c->links.prev;
	c->links.next = c->links.prev = 0;
}

/*
 * __log_flush_to_lsn --
 *	Make the log durable through lsn (everything written so far for
 *	NULL).  The buffer pool calls this before it writes a page.
 */
int
__log_flush_to_lsn(ENV *env, const DB_LSN *lsnp)
{
	DB_LOG *dblp;
	LOG *lp;
	int ret;

	if ((dblp = env->lg_handle) == NULL)
		return (0);
	lp = LOG_PRIMARY(dblp);
	/* An unlocked look: a stale s_lsn only takes the slow path. */
	if (lsnp != NULL && log_compare(lsnp, &lp->s_lsn) < 0)
		return (0);
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	ret = __log_flush_locked(dblp, lsnp, 1);
	DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	return (ret);
}

/*
 * __log_flush_release_waiters --
 *	After a sync: wake every parked committer whose LSN lies before s_lsn
 *	and elect the first one that does not.  `released' counts the
 *	commits this flush already served (the flusher itself).
 */
void
__log_flush_release_waiters(DB_LOG *dblp, uint32_t released)
{
	ENV *env;
	LOG *lp;
	LOG_COMMIT *c;
	REGINFO *infop;
	roff_t off, next;
	uint32_t group;
	int elected;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));
	infop = &dblp->reginfo;
	elected = 0;
	/*
	 * The group: the parked committers and the flusher itself, all due
	 * back soon.  A smaller group lowers the expectation by one only: a
	 * committer whose transaction split a page syncs alone while the
	 * others wait for its page locks, and all of them are back right
	 * after it.
	 */
	group = lp->commit_waiters + released;
	lp->commit_expect = group + 1 >= lp->commit_expect ? group :
	    lp->commit_expect - 1;

	if (lp->commit_waiters != 0)
		for (off = lp->commit_list.first; off != 0; off = next) {
			c = (LOG_COMMIT *)R_ADDR(infop, off);
			next = c->links.next;
			/*
			 * A woken committer is no longer counted as parked, so
			 * that a flusher gathering its group before the woken
			 * ones are back counts only those really waiting.
			 */
			if (log_compare(&c->lsn, &lp->s_lsn) < 0) {
				__log_list_remove(infop, &lp->commit_list, c);
				--lp->commit_waiters;
				(void)MUTEX_UNLOCK(env, c->mutex);
				++released;
			} else if (!elected) {
				F_SET(c, LOG_COMMIT_ELECTED);
				__log_list_remove(infop, &lp->commit_list, c);
				--lp->commit_waiters;
				++lp->in_flush;
				elected = 1;
				(void)MUTEX_UNLOCK(env, c->mutex);
			}
		}

	if (released > lp->stat.max_commits_per_flush)
		lp->stat.max_commits_per_flush = released;
	if (released != 0 && (lp->stat.min_commits_per_flush == 0 ||
	    released < lp->stat.min_commits_per_flush))
		lp->stat.min_commits_per_flush = released;
}

/* One pause of a flusher gathering its group, microseconds. */
#define	LOG_GATHER_PAUSE_USEC	50

/* Microseconds between two monotonic times. */
static uint32_t
__log_usec_since(ENV *env, const db_timespec *t0)
{
	db_timespec t1;
	int64_t usec;

	__os_gettime(env, &t1, 1);
	usec = ((int64_t)t1.tv_sec - (int64_t)t0->tv_sec) * 1000000 +
	    ((int64_t)t1.tv_nsec - (int64_t)t0->tv_nsec) / 1000;
	return (usec < 0 ? 0 : usec > UINT32_MAX ? UINT32_MAX :
	    (uint32_t)usec);
}

/*
 * A parked committer polls its mutex, yielding the processor between looks,
 * for up to this many syncs of the last one's length (and never longer than
 * LOG_POLL_MAX_USEC), then sleeps on it.
 */
#define	LOG_POLL_SYNCS		3
#define	LOG_POLL_MAX_USEC	2000

/*
 * __log_commit_wait --
 *	Wait, region_mutex released, until a flusher unlocks commit's mutex.
 *	A parked committer is freed within about two syncs (the one running
 *	and, when its record came too late for that one, the next), and a
 *	thread woken from a futex sleep runs only tens of microseconds after
 *	the release on a virtual machine: as long again as the work of the
 *	next commit.  So while the expected wait is short it polls instead,
 *	and is back the moment the flusher releases it.
 */
static int
__log_commit_wait(DB_LOG *dblp, LOG_COMMIT *commit)
{
	ENV *env;
	db_timespec t0;
	uint32_t budget;
	int ret;

	env = dblp->env;
	budget = dblp->sync_usec * LOG_POLL_SYNCS;
	if (budget > LOG_POLL_MAX_USEC)
		budget = LOG_POLL_MAX_USEC;
	if (budget != 0) {
		__os_gettime(env, &t0, 1);
		do {
			if ((ret = MUTEX_TRYLOCK(env, commit->mutex)) !=
			    DB_LOCK_NOTGRANTED)
				return (ret);
			(void)sched_yield();
		} while (__log_usec_since(env, &t0) < budget);
	}
	/* A long wait: sleep at once rather than spin for that long. */
	return (MUTEX_LOCK_SLEEP(env, commit->mutex));
}

/*
 * __log_flush_gather --
 *	A flusher's wait for the rest of its group, with region_mutex
 *	held on entry and on return (released during each pause).
 */
static int
__log_flush_gather(DB_LOG *dblp)
{
	ENV *env;
	LOG *lp;
	db_timespec t0, pause;
	uint32_t budget, parked;
	int ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	budget = dblp->sync_usec / 2;
	if (budget < LOG_GATHER_PAUSE_USEC)
		return (0);
	__os_gettime(env, &t0, 1);
	while (lp->commit_waiters + 1 < lp->commit_expect &&
	    __log_usec_since(env, &t0) < budget) {
		parked = lp->commit_waiters;
		if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
			return (ret);
		/*
		 * Give the processor to the committers on their way back,
		 * until one of them parks or the pause is over.  The count
		 * is read unlocked: it only decides when to look again.
		 */
		__os_gettime(env, &pause, 1);
		while (__atomic_load_n(&lp->commit_waiters,
		    __ATOMIC_RELAXED) == parked &&
		    __log_usec_since(env, &pause) < LOG_GATHER_PAUSE_USEC)
			(void)sched_yield();
		if ((ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
			return (ret);
		if (lp->commit_waiters == parked)
			break;
	}
	return (0);
}

/*
 * __log_flush_locked --
 *	Write and sync the log through lsn.  Called and returns with
 *	region_mutex held; with `release' the mutex is dropped during the
 *	sync and the thread may park as a waiting committer.
 */
int
__log_flush_locked(DB_LOG *dblp, const DB_LSN *lsnp, int release)
{
	ENV *env;
	LOG *lp;
	LOG_COMMIT *commit;
	REGINFO *infop;
	DB_LSN flush_lsn, f_lsn;
	db_timespec sync_start;
	size_t b_off;
	uint32_t cur_file, w_off, released;
	int elected, ret, t_ret;

	env = dblp->env;
	lp = LOG_PRIMARY(dblp);
	DB_DEBUG_ASSERT(env, LOG_REGION_HELD(dblp));
	infop = &dblp->reginfo;
	ret = 0;
	released = 0;

	if (lp->db_log_inmemory) {
		lp->s_lsn = lp->lsn;
		++lp->stat.flushes;
		return (0);
	}
	if (lsnp == NULL) {
		flush_lsn.file = lp->lsn.file;
		flush_lsn.offset = lp->lsn.offset - lp->len;
	} else {
		flush_lsn.file = lp->lsn.file;
		flush_lsn.offset = lp->lsn.offset - lp->len;
		if (log_compare(lsnp, &flush_lsn) > 0) {
			__db_errx(env,
    "DB_ENV->log_flush: LSN of %lu/%lu past current end-of-log of %lu/%lu",
			    (unsigned long)lsnp->file,
			    (unsigned long)lsnp->offset,
			    (unsigned long)lp->lsn.file,
			    (unsigned long)lp->lsn.offset);
			__db_errx(env, "%s %s %s",
			    "Database environment corrupt; the wrong log files may",
			    "have been removed or incompatible database files imported",
			    "from another environment");
			return (__env_panic(env, DB_RUNRECOVERY));
		}
		if (log_compare(lsnp, &lp->s_lsn) < 0)
			return (0);
		flush_lsn = *lsnp;
	}

	/* Join a sync in progress: park until a flusher covers us. */
	if (release && lp->in_flush != 0) {
		commit = NULL;
		if (lp->free_commit_list.first != 0) {
			commit = (LOG_COMMIT *)R_ADDR(infop,
			    lp->free_commit_list.first);
			__log_list_remove(infop, &lp->free_commit_list, commit);
		} else if (__env_region_alloc(infop,
		    sizeof(LOG_COMMIT), &commit) == 0) {
			memset(commit, 0, sizeof(*commit));
			if ((ret = __mutex_alloc(env, MUTEX_KIND_TXN_COMMIT,
			    DB_MUTEX_SELF_BLOCK, &commit->mutex)) != 0) {
				__env_region_free(infop, commit);
				return (ret);
			}
			if ((ret = MUTEX_LOCK(env, commit->mutex)) != 0)
				return (ret);
		}
		/*
		 * Without a mutex to sleep on (no locking) a waiter could
		 * not block; such a thread syncs by itself.
		 */
		if (commit != NULL && commit->mutex == MUTEX_INVALID) {
			__log_list_push(infop, &lp->free_commit_list, commit);
			commit = NULL;
		}
		if (commit != NULL) {
			++lp->commit_waiters;
			if (log_compare(&lp->commit_lsn, &flush_lsn) < 0)
				lp->commit_lsn = flush_lsn;
			commit->lsn = flush_lsn;
			__log_list_append(infop, &lp->commit_list, commit);

			if ((ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
				return (ret);
			ret = __log_commit_wait(dblp, commit);
			if ((t_ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
				return (t_ret);
			if (ret != 0)
				return (ret);

			elected = F_ISSET(commit, LOG_COMMIT_ELECTED) ? 1 : 0;
			F_CLR(commit, LOG_COMMIT_ELECTED);
			__log_list_push(infop, &lp->free_commit_list, commit);
			if (!elected)
				return (0);
			--lp->in_flush;
			flush_lsn = lp->commit_lsn;
		}
	}

	/*
	 * About to sync for a group: gather it first, counted in in_flush so
	 * that its members park, and cover whoever parked meanwhile.
	 */
	if (release && lp->commit_expect > 1) {
		++lp->in_flush;
		ret = __log_flush_gather(dblp);
		--lp->in_flush;
		if (ret != 0)
			return (ret);
		if (log_compare(&flush_lsn, &lp->commit_lsn) < 0)
			flush_lsn = lp->commit_lsn;
	}

	if ((ret = MUTEX_LOCK(env, lp->flush_mutex)) != 0)
		return (ret);
	if (log_compare(&flush_lsn, &lp->s_lsn) < 0) {
		ret = MUTEX_UNLOCK(env, lp->flush_mutex);
		goto done;
	}

	if (lp->b_off != 0 && log_compare(&flush_lsn, &lp->f_lsn) >= 0) {
		if ((ret = __log_file_write(dblp,
		    dblp->buffer, lp->b_off)) != 0) {
			(void)MUTEX_UNLOCK(env, lp->flush_mutex);
			goto done;
		}
		lp->b_off = 0;
	} else if (dblp->file_handle == NULL ||
	    dblp->open_file != lp->lsn.file ||
	    dblp->file_timestamp != lp->timestamp) {
		if ((ret = __log_open_current_file(dblp, 0)) != 0) {
			(void)MUTEX_UNLOCK(env, lp->flush_mutex);
			goto done;
		}
	}

	b_off = lp->b_off;
	w_off = lp->w_off;
	f_lsn = lp->f_lsn;
	cur_file = lp->lsn.file;
	++lp->in_flush;
	if (release && (ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
		return (ret);

	__os_gettime(env, &sync_start, 1);
	if ((ret = __os_fsync(env, dblp->file_handle)) != 0) {
		(void)MUTEX_UNLOCK(env, lp->flush_mutex);
		if (release && MUTEX_LOCK(env, lp->region_mutex) != 0)
			return (DB_RUNRECOVERY);
		--lp->in_flush;
		__log_flush_release_waiters(dblp, 0);
		return (__env_panic(env, ret));
	}

	/* The buffer holds bytes of the current file from w_off on. */
	if (b_off == 0) {
		lp->s_lsn.file = cur_file;
		lp->s_lsn.offset = w_off;
	} else
		lp->s_lsn = f_lsn;
	dblp->sync_usec = __log_usec_since(env, &sync_start);
	if ((ret = MUTEX_UNLOCK(env, lp->flush_mutex)) != 0)
		return (ret);
	if (release && (ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (ret);
	--lp->in_flush;
	++lp->stat.flushes;
	released = 1;
	DB_DEBUG_ASSERT(env, LOG_INVARIANTS_HOLD(dblp));

done:	__log_flush_release_waiters(dblp, released);
	return (ret);
}

int
__log_flush_pp(DB_ENV *dbenv, const DB_LSN *lsnp)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->lg_handle, "DB_ENV->log_flush",
	    DB_INIT_LOG));
	DB_RET(__env_enter(env, &ip));
	ret = __log_flush_to_lsn(env, lsnp);
	ENV_LEAVE(env, ip);
	return (ret);
}
