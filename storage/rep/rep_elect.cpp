/*
 * rep/rep_elect.cpp --
 *	Elections.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/*
 * For assertions: the caller holds region_mtx, which guards the election
 * and its tallies; tallies made outside a replication region (as the
 * unit tests make them) have no mutex to hold.
 */
#define	REP_ELECT_HELD(env)						\
	((env)->rep_handle == NULL || (env)->rep_handle->region == NULL ||	\
	    MUTEX_IS_OWNED(env, (env)->rep_handle->region->region_mtx))

/* Verbose output under DB_VERB_REP_ELECT. */
#define	__rep_elect_verbose(env, ...)						\
	__rep_verbose_cat(env, DB_VERB_REP_ELECT, __VA_ARGS__)

/* The address of a tally, NULL when it was never made. */
static REP_VTALLY *
__rep_tally_addr(ENV *env, roff_t off)
{
	return (off == 0 ? NULL : (REP_VTALLY *)R_ADDR(env->reginfo, off));
}

/*
 * __rep_tally_grow --
 *	Make both tallies hold at least `needed' entries: twice the present
 *	size, or needed when that is more.  The entries already tallied are
 *	copied into the new tables, so that a site that voted before the
 *	growth is still found there and its vote is not counted twice; the
 *	new space is zeroed.  When either allocation fails both old tables
 *	and the counts stay as they were.  Caller holds region_mtx.
 */
int
__rep_tally_grow(ENV *env, REP_ELECT *el, uint32_t needed)
{
	REGINFO *infop;
	REP_VTALLY *new1, *new2, *old1, *old2;
	uint64_t nsize;
	int ret;

	DB_DEBUG_ASSERT(env, REP_ELECT_HELD(env));
	infop = env->reginfo;
	nsize = (uint64_t)el->sites_allocated * 2;
	if (nsize < needed)
		nsize = needed;
	if (nsize == 0 || nsize > UINT32_MAX ||
	    nsize > SIZE_MAX / sizeof(REP_VTALLY))
		return (ENOMEM);

	new1 = new2 = NULL;
	if (MUTEX_LOCK(env, infop->mtx_alloc) != 0)
		return (DB_RUNRECOVERY);
	ret = __env_region_alloc(infop, (size_t)nsize * sizeof(REP_VTALLY),
	    &new1);
	if (ret == 0 && (ret = __env_region_alloc(infop,
	    (size_t)nsize * sizeof(REP_VTALLY), &new2)) != 0) {
		__env_region_free(infop, new1);
		new1 = NULL;
	}
	if (ret != 0) {
		(void)MUTEX_UNLOCK(env, infop->mtx_alloc);
		return (ret);
	}
	memset(new1, 0, (size_t)nsize * sizeof(REP_VTALLY));
	memset(new2, 0, (size_t)nsize * sizeof(REP_VTALLY));
	old1 = __rep_tally_addr(env, el->vote1_tally);
	old2 = __rep_tally_addr(env, el->vote2_tally);
	if (old1 != NULL) {
		memcpy(new1, old1, el->sites_allocated * sizeof(REP_VTALLY));
		__env_region_free(infop, old1);
	}
	if (old2 != NULL) {
		memcpy(new2, old2, el->sites_allocated * sizeof(REP_VTALLY));
		__env_region_free(infop, old2);
	}
	el->vote1_tally = R_OFFSET(infop, new1);
	el->vote2_tally = R_OFFSET(infop, new2);
	el->sites_allocated = (uint32_t)nsize;
	if (el->nsites < needed)
		el->nsites = needed;
	if (MUTEX_UNLOCK(env, infop->mtx_alloc) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/*
 * __rep_tally_free --
 *	Release both tallies (region teardown of a private environment).
 */
void
__rep_tally_free(ENV *env, REP_ELECT *el)
{
	REGINFO *infop;
	REP_VTALLY *t;

	infop = env->reginfo;
	if (infop == NULL || MUTEX_LOCK(env, infop->mtx_alloc) != 0)
		return;
	if ((t = __rep_tally_addr(env, el->vote1_tally)) != NULL)
		__env_region_free(infop, t);
	if ((t = __rep_tally_addr(env, el->vote2_tally)) != NULL)
		__env_region_free(infop, t);
	el->vote1_tally = el->vote2_tally = 0;
	el->sites_allocated = 0;
	el->sites_heard = el->votes = 0;
	(void)MUTEX_UNLOCK(env, infop->mtx_alloc);
}

/*
 * __rep_tally_add --
 *	Record eid's vote of generation egen in a tally whose used entries
 *	*countp counts.  0: recorded (a new entry, or an older vote of the
 *	same site moved to this generation, which does not count it again);
 *	1: this site already voted in this or a newer generation.  Caller
 *	holds region_mtx.
 */
int
__rep_tally_add(ENV *env, REP_ELECT *el, int eid, uint32_t *countp,
    uint32_t egen, int table)
{
	REP_VTALLY *tally;
	uint32_t i, needed;
	int ret;

	/*
	 * The tallies grow with the votes actually heard, not with the
	 * group size a vote claims: that comes from a peer, and a claim of
	 * billions of sites must not allocate for them.  The group size is
	 * still raised to cover every site heard.
	 */
	if (*countp == UINT32_MAX)
		return (ENOMEM);
	needed = *countp + 1;
	if (el->sites_allocated < needed &&
	    (ret = __rep_tally_grow(env, el, needed)) != 0) {
		__rep_elect_verbose(env, "Grow sites returned error %d", ret);
		return (ret);
	}
	tally = __rep_tally_addr(env, table == REP_TALLY_VOTE1 ?
	    el->vote1_tally : el->vote2_tally);
	DB_ASSERT(env, tally != NULL && *countp < el->sites_allocated);

	for (i = 0; i < *countp; ++i) {
		if (tally[i].eid != eid)
			continue;
		__rep_elect_verbose(env,
		    "Tally found[%d] (%d, %lu), this vote (%d, %lu)", (int)i,
		    tally[i].eid, (unsigned long)tally[i].egen, eid,
		    (unsigned long)egen);
		if (tally[i].egen >= egen)
			return (1);
		tally[i].egen = egen;
		return (0);
	}
	__rep_elect_verbose(env, "Tallying VOTE%d[%d] (%d, %lu)", table,
	    (int)i, eid, (unsigned long)egen);
	tally[i].egen = egen;
	tally[i].eid = eid;
	++*countp;
	return (0);
}

/*
 * __rep_weigh_vote --
 *	Make a vote the current winner when it beats it.  A site with a
 *	priority beats every priority-0 electable site; within one class the
 *	later LSN wins, then the higher priority, then the larger
 *	tiebreaker.  The first vote heard becomes the winner when it is
 *	electable.  Caller holds region_mtx and has tallied the vote.
 */
void
__rep_weigh_vote(ENV *env, REP_ELECT *el, int eid, const DB_LSN *lsnp,
    uint32_t priority, uint32_t gen, uint32_t tiebreaker, uint32_t ctlflags)
{
	int cmp, electable, replace;

	DB_DEBUG_ASSERT(env, REP_ELECT_HELD(env));
	electable = priority != 0 || (ctlflags & REPCTL_ELECTABLE) != 0;
	if (el->sites_heard == 1) {
		if (electable) {
			el->winner = eid;
			el->winner_priority = priority;
			el->winner_gen = gen;
			el->winner_lsn = *lsnp;
			el->winner_tiebreaker = tiebreaker;
		} else {
			el->winner = DB_EID_INVALID;
			el->winner_priority = 0;
			el->winner_gen = 0;
			el->winner_lsn.file = 0;
			el->winner_lsn.offset = 0;
			el->winner_tiebreaker = 0;
		}
		return;
	}
	if (el->sites_heard < 2 || !electable)
		return;

	cmp = log_compare(lsnp, &el->winner_lsn);
	replace = 0;
	if (priority != 0 && el->winner_priority == 0)
		replace = 1;
	else if ((priority == 0) == (el->winner_priority == 0) && cmp > 0)
		replace = 1;
	else if (cmp == 0 && (priority > el->winner_priority ||
	    (priority == el->winner_priority &&
	    tiebreaker > el->winner_tiebreaker)))
		replace = 1;
	if (!replace)
		return;
	__rep_elect_verbose(env, "Accepting new vote");
	el->winner = eid;
	el->winner_priority = priority;
	el->winner_gen = gen;
	el->winner_lsn = *lsnp;
	el->winner_tiebreaker = tiebreaker;
}

/* ------------------------------------------------------------------------
 * The election body and the vote handlers.
 */

#define	REP_F_ANY_PHASE		(REP_F_EPHASE1 | REP_F_EPHASE2)
#define	REP_LEASES_ON(rep)	(((rep)->config_flags & DB_REP_CONF_LEASE) != 0)

/* The end of the local log, under the log region's mutex. */
static int
__rep_end_of_log(ENV *env, DB_LSN *lsnp)
{
	LOG *lp;

	if (env->lg_handle == NULL) {
		lsnp->file = 1;
		lsnp->offset = 0;
		return (0);
	}
	lp = LOG_PRIMARY(env->lg_handle);
	if (MUTEX_LOCK(env, lp->region_mutex) != 0)
		return (DB_RUNRECOVERY);
	*lsnp = lp->lsn;
	if (MUTEX_UNLOCK(env, lp->region_mutex) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/* The vote a message carries, in the form of the sender's version. */
static int
__rep_vote_decode(ENV *env, const __rep_control_args *rp, const DBT *rec,
    __rep_vote_info_args *vip)
{
	return (__rep_wire_decode(env, &__rep_vote_info_desc,
	    __rep_wire_form(rp->rep_version), vip,
	    rec == NULL ? NULL : (const uint8_t *)rec->data,
	    rec == NULL ? 0 : rec->size, NULL));
}

/* Tell every site that this site is master, with its end of log. */
static int
__rep_announce_master(ENV *env)
{
	DB_LSN lsn;

	DB_RET(__rep_end_of_log(env, &lsn));
	(void)__rep_send_message(env, DB_EID_BROADCAST, REP_NEWMASTER, &lsn,
	    NULL, 0, 0);
	return (0);
}

/* A simulated crash of the election at test point `point'. */
static int
__rep_elect_test_abort(ENV *env, int point)
{
	if (env->test_abort != point)
		return (0);
	env->test_abort = 0;
	return (EINVAL);
}

/*
 * __rep_claim_victory --
 *	This site has the votes it needs: it is to become master (rep_start
 *	consumes REP_F_MASTERELECT).  Caller holds region_mtx.
 */
static void
__rep_claim_victory(ENV *env, REP *rep)
{
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	if (rep->flags & (REP_F_MASTER | REP_F_MASTERELECT))
		return;
	rep->flags |= REP_F_MASTERELECT;
	++rep->stat.elections_won;
	__rep_elect_verbose(env,
	    "Got enough votes to win; election done; winner is %d, gen %lu",
	    rep->master_id, (unsigned long)rep->gen);
}

/*
 * __rep_announce_elected --
 *	Fire the elected event, once per election generation.
 */
static int
__rep_announce_elected(ENV *env, REP *rep, uint32_t egen)
{
	if (MUTEX_LOCK(env, rep->event_mtx) != 0)
		return (DB_RUNRECOVERY);
	if (rep->elect.elected_notified_egen < egen) {
		__rep_event_notify(env, DB_EVENT_REP_ELECTED, NULL);
		rep->elect.elected_notified_egen = egen;
	}
	if (MUTEX_UNLOCK(env, rep->event_mtx) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/* The polling slice of a wait of `timeout' microseconds. */
static uint32_t
__rep_wait_slice(uint32_t timeout)
{
	if (timeout > 5000000)
		return (500000);
	if (timeout < 10)
		return (1);
	return (timeout / 10);
}

/*
 * __rep_election_wait --
 *	Sleep until the phase flag `phase' is cleared by another thread (0,
 *	or DB_REP_EGEN_CHANGED when a newer election generation cleared it)
 *	or until *timeoutp microseconds have passed (DB_TIMED_OUT).  In a
 *	full election the timeout drops to the election timeout as soon as
 *	the group has a master.
 */
static int
__rep_election_wait(ENV *env, uint32_t *timeoutp, int full_elect,
    uint32_t egen, uint32_t phase)
{
	REP *rep;
	uint64_t slept;
	uint32_t slice;
	int answered, ret;

	rep = env->rep_handle->region;
	slice = __rep_wait_slice(*timeoutp);
	for (slept = 0; slept < *timeoutp;) {
		__os_yield(env, slice / 1000000, slice % 1000000);
		DB_RET(__rep_region_lock(env, rep));
		slept += slice;
		answered = 0;
		ret = 0;
		if (full_elect && (rep->flags & REP_F_GROUP_ESTD)) {
			*timeoutp = rep->election_timeout;
			full_elect = 0;
			if (slept < *timeoutp)
				slice = __rep_wait_slice(*timeoutp);
			else {
				ret = DB_TIMED_OUT;
				answered = 1;
			}
		}
		if (!answered && !(rep->flags & phase)) {
			if (egen != rep->egen && phase != REP_F_EPHASE0 &&
			    (rep->flags & (REP_F_EPHASE1 | REP_F_EPHASE2 |
			    REP_F_TALLY | REP_F_EGENUPDATE))) {
				rep->flags &= ~REP_F_EGENUPDATE;
				ret = DB_REP_EGEN_CHANGED;
			}
			answered = 1;
		}
		DB_RET(__rep_region_unlock(env, rep));
		if (answered)
			return (ret);
	}
	return (DB_TIMED_OUT);
}

/*
 * __rep_elect_prepare --
 *	Count the election; a master answers at once by announcing itself.
 *	Otherwise, unless an election of this process is in progress, take
 *	the election for this thread and set the group size and votes.
 *	*set_inelectp tells whether this call set REP_F_INREPELECT.
 */
static int
__rep_elect_prepare(ENV *env, uint32_t nsites, uint32_t nvotes,
    int *in_progressp, int *orig_tallyp)
{
	REP *rep;
	REP_ELECT *el;
	int ret;

	rep = env->rep_handle->region;
	el = &rep->elect;
	DB_RET(__rep_region_lock(env, rep));
	++rep->stat.elections;
	if (rep->flags & REP_F_MASTER) {
		++rep->stat.elections_won;
		DB_RET(__rep_region_unlock(env, rep));
		DB_RET(__rep_announce_master(env));
		if (REP_LEASES_ON(rep))
			(void)__rep_lease_refresh(env);
		return (DB_REP_ELECTED_MASTER);
	}
	*orig_tallyp = (rep->flags & REP_F_TALLY) != 0;
	*in_progressp = (rep->flags &
	    (REP_F_EPHASE1 | REP_F_EPHASE2 | REP_F_INREPELECT)) != 0;
	ret = 0;
	if (!*in_progressp) {
		if (el->sites_allocated < nsites &&
		    (ret = __rep_tally_grow(env, el, nsites)) != 0)
			goto err;
		if ((ret = __rep_elect_test_abort(env, 1)) != 0)
			goto err;
		rep->flags |= REP_F_INREPELECT;
		rep->flags &= ~REP_F_EGENUPDATE;
		if (rep->flags & (REP_F_TALLY | REP_F_ANY_PHASE)) {
			if (el->nsites < nsites)
				el->nsites = nsites;
			if (el->nvotes < nvotes)
				el->nvotes = nvotes;
		} else {
			el->nsites = nsites;
			el->nvotes = nvotes;
		}
	}
err:	DB_TRET(__rep_region_unlock(env, rep));
	return (ret);
}

/* This site holds the votes it needs.  Caller holds region_mtx. */
static int
__rep_elect_won(ENV *env, REP *rep)
{
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	return (rep->elect.votes >= rep->elect.nvotes &&
	    rep->elect.winner == rep->eid);
}

/*
 * ELECT_RUN --
 *	One election, handed from phase to phase of __rep_elect_run.  The
 *	first block is the settings (set before the environment is
 *	entered; prio may drop to 0 during the run); timeout is the wait of
 *	the phase ahead, shortened when the generation changes and doubled
 *	for phase 2 after a vote sent away.  ret is the election's result so
 *	far: each phase reads it where the exits do.  lockout, set_inelect,
 *	orig_tally and owed say what the exits must give back or announce.
 */
typedef struct __elect_run {
	ENV *env;
	REP *rep;
	REP_ELECT *el;
	DB_THREAD_INFO *ip;
	uint32_t nsites, nvotes, priority, prio;
	uint32_t timeout, orig_timeout, saved_timeout;
	int electable, full_elect;

	uint32_t egen;
	int winner;
	int in_progress, lockout, orig_tally, owed, set_inelect;
	int ret;
} ELECT_RUN;

/*
 * The phases of an election, each returned by the one before; ES_ERROR
 * is a region mutex failure (DB_RUNRECOVERY) and ES_LEAVE leaves the
 * environment with ret.
 */
typedef enum {
	ES_PHASE0, ES_ATTEMPT, ES_PHASE1, ES_CHOOSE, ES_VOTE, ES_PHASE2,
	ES_LOCK_DONE, ES_OUT, ES_ERROR, ES_LEAVE
} elect_step;

/*
 * The settings: nsites and nvotes (by default the configured group and
 * its majority), the timeout (the full-election one while the group is
 * not established) and the priority.
 */
static int
__rep_elect_settings(ELECT_RUN *e, uint32_t nsites, uint32_t nvotes)
{
	ENV *env;
	REP *rep;

	env = e->env;
	rep = e->rep;
	if (nsites == 0)
		nsites = (uint32_t)rep->config_nsites;
	if (nvotes == 0)
		nvotes = nsites / 2 + 1;
	if (nvotes <= nsites / 2)
		__db_errx(env, "DB_ENV->rep_elect:WARNING: nvotes (%d) is "
		    "sub-majority with nsites (%d)", (int)nvotes, (int)nsites);
	if (nsites < nvotes) {
		__db_errx(env, "DB_ENV->rep_elect: nvotes (%d) is larger "
		    "than nsites (%d)", (int)nvotes, (int)nsites);
		return (EINVAL);
	}
	e->nsites = nsites;
	e->nvotes = nvotes;

	e->timeout = rep->election_timeout;
	e->full_elect = 0;
	if (!(rep->flags & REP_F_GROUP_ESTD) &&
	    rep->full_election_timeout != 0) {
		e->full_elect = 1;
		e->timeout = rep->full_election_timeout;
	}
	e->orig_timeout = e->timeout;
	e->priority = (uint32_t)rep->priority;
	e->electable = e->priority != 0;
	__rep_elect_verbose(env, "Start election nsites %d, ack %d, priority %d",
	    (int)nsites, (int)nvotes, (int)e->priority);
	return (0);
}

/*
 * Begin: prepare the region for an election; one already in progress,
 * an error of preparing, or an election this site already won ends
 * here.  Returns with region_mtx held on every way but ES_LEAVE.
 */
static elect_step
__rep_elect_begin(ELECT_RUN *e)
{
	ENV *env;
	REP *rep;
	int t_ret;

	env = e->env;
	rep = e->rep;
	e->ret = __rep_elect_prepare(env, e->nsites, e->nvotes,
	    &e->in_progress, &e->orig_tally);
	if (e->ret == DB_REP_ELECTED_MASTER) {
		if ((e->ret = __rep_region_lock(env, rep)) != 0)
			return (ES_LEAVE);
		return (ES_LOCK_DONE);
	}
	if (e->ret != 0 || e->in_progress) {
		if ((t_ret = __rep_region_lock(env, rep)) != 0) {
			e->ret = t_ret;
			return (ES_LEAVE);
		}
		if (e->ret != 0 || !e->in_progress)
			return (ES_LOCK_DONE);
		return (ES_OUT);
	}
	e->set_inelect = 1;

	/* Only a site writing the current log version may lead the group. */
	e->prio = e->priority;
	if (env->lg_handle != NULL &&
	    LOG_PRIMARY(env->lg_handle)->persist.version != DB_LOGVERSION)
		e->prio = 0;

	__os_gettime(env, &e->el->election_start, 1);
	if (__rep_region_lock(env, rep) != 0)
		return (ES_ERROR);
	return (ES_PHASE0);
}

/*
 * Phase 0 (region_mtx held): with leases, wait until a grant this site
 * gave can bind no more; a master heard of in the meantime, or a lease
 * still granted, ends the election.  Then hold off log apply for the
 * length of the election.
 */
static elect_step
__rep_elect_phase0(ELECT_RUN *e)
{
	ENV *env;
	REP *rep;
	uint32_t lease_to;
	int ph0, t_ret;

	env = e->env;
	rep = e->rep;
	DB_DEBUG_ASSERT(env, REP_ELECT_HELD(env));
	if (REP_LEASES_ON(rep) && (lease_to = __rep_lease_wait_time(env)) != 0) {
		rep->flags |= REP_F_EPHASE0;
		if (__rep_region_unlock(env, rep) != 0)
			return (ES_ERROR);
		(void)__rep_send_message(env, DB_EID_BROADCAST, REP_MASTER_REQ,
		    NULL, NULL, 0, 0);
		e->ret = __rep_election_wait(env, &lease_to, 0, rep->egen,
		    REP_F_EPHASE0);
		if ((t_ret = __rep_region_lock(env, rep)) != 0) {
			e->ret = t_ret;
			return (ES_LEAVE);
		}
		ph0 = (rep->flags & REP_F_EPHASE0) != 0;
		rep->flags &= ~REP_F_EPHASE0;
		if (e->ret == 0 || e->ret == DB_REP_EGEN_CHANGED)
			return (ES_OUT);
		if (e->ret != DB_TIMED_OUT)
			return (ES_LOCK_DONE);
		if (!ph0 || __rep_islease_granted(env)) {
			e->ret = 0;
			return (ES_OUT);
		}
		rep->flags |= REP_F_LEASE_EXPIRED;
		e->ret = 0;
	}

	if ((e->ret = __rep_lock_out_apply(env, rep, 0)) != 0) {
		e->lockout = 1;
		return (ES_LEAVE);
	}
	e->lockout = 1;
	if (__rep_region_unlock(env, rep) != 0)
		return (ES_ERROR);
	e->saved_timeout = e->timeout;
	return (ES_ATTEMPT);
}

/*
 * Attempt (8, restarted when the election generation changes): write
 * the next egen, vote for ourselves, and send our VOTE1.  A site that
 * already heard every site chooses at once (region_mtx held).
 */
static elect_step
__rep_elect_attempt(ELECT_RUN *e)
{
	DB_LSN lsn;
	ENV *env;
	REP *rep;
	REP_ELECT *el;
	uint32_t ctlflags, tiebreaker;
	int all_heard;

	env = e->env;
	rep = e->rep;
	el = e->el;
	__os_unique_id(env, &tiebreaker);
	if ((e->ret = __rep_end_of_log(env, &lsn)) != 0)
		return (ES_LEAVE);
	if (__rep_region_lock(env, rep) != 0)
		return (ES_ERROR);
	rep->flags |= REP_F_EPHASE1 | REP_F_NOARCHIVE;
	rep->flags &= ~REP_F_TALLY;
	if (REP_LEASES_ON(rep) && __rep_islease_granted(env)) {
		e->ret = 0;
		return (ES_LOCK_DONE);
	}
	if (rep->flags & (REP_F_READY_API | REP_F_READY_OP |
	    REP_F_RECOVER_LOG | REP_F_RECOVER_PAGE | REP_F_RECOVER_UPDATE)) {
		__rep_elect_verbose(env,
		    "Setting priority 0, unelectable, due to internal init/recovery");
		e->prio = 0;
		e->electable = 0;
	}
	ctlflags = e->electable ? (uint32_t)REPCTL_ELECTABLE : 0;
	if ((e->ret = __rep_egen_file_write(env, rep, rep->egen + 1)) != 0)
		return (ES_LOCK_DONE);
	if (__rep_tally_add(env, el, rep->eid, &el->sites_heard, rep->egen,
	    REP_TALLY_VOTE1) != 0) {
		e->ret = EINVAL;
		return (ES_LOCK_DONE);
	}
	__rep_weigh_vote(env, el, rep->eid, &lsn, e->prio, rep->gen,
	    tiebreaker, ctlflags);
	__rep_elect_verbose(env, "Beginning an election");
	e->egen = rep->egen;
	e->winner = DB_EID_INVALID;
	all_heard = el->sites_heard >= el->nsites && el->winner_priority != 0;
	if (__rep_region_unlock(env, rep) != 0)
		return (ES_ERROR);
	__rep_vote_send(env, &lsn, e->nsites, e->nvotes, e->prio, tiebreaker,
	    e->egen, DB_EID_BROADCAST, REP_VOTE1, ctlflags);
	if ((e->ret = __env_panic_check(env)) != 0)
		return (ES_LEAVE);
	if ((e->ret = __rep_elect_test_abort(env, 2)) != 0)
		return (ES_LEAVE);

	if (all_heard) {
		if (__rep_region_lock(env, rep) != 0)
			return (ES_ERROR);
		return (ES_CHOOSE);
	}
	return (ES_PHASE1);
}

/*
 * Phase 1 (9): wait for the VOTE1s.  A changed generation restarts with
 * a shorter timeout; a wait ended by a VOTE2 goes to phase 2; at the
 * timeout, enough sites heard lets us choose (region_mtx held).
 */
static elect_step
__rep_elect_phase1(ELECT_RUN *e)
{
	ENV *env;
	REP *rep;
	uint32_t to;

	env = e->env;
	rep = e->rep;
	to = e->timeout;
	e->saved_timeout = e->timeout;
	e->ret = __rep_election_wait(env, &e->timeout, e->full_elect, e->egen,
	    REP_F_EPHASE1);
	switch (e->ret) {
	case DB_REP_EGEN_CHANGED:
		if (to < e->timeout)
			e->timeout = to;
		e->timeout = (uint32_t)((uint64_t)e->timeout * 8 / 10);
		__rep_elect_verbose(env, "Egen changed while waiting. Now %lu.  "
		    "New timeout %lu, orig timeout %lu",
		    (unsigned long)rep->egen, (unsigned long)e->timeout,
		    (unsigned long)e->orig_timeout);
		return (ES_ATTEMPT);
	case 0:
		if (__rep_region_lock(env, rep) != 0)
			return (ES_ERROR);
		if (rep->flags & REP_F_ANY_PHASE) {
			if (__rep_region_unlock(env, rep) != 0)
				return (ES_ERROR);
			return (ES_PHASE2);
		}
		__rep_elect_verbose(env, "Ended election phase 1");
		return (ES_OUT);
	case DB_TIMED_OUT:
		break;
	default:
		if (__rep_region_lock(env, rep) != 0)
			return (ES_ERROR);
		return (ES_LOCK_DONE);
	}
	if (__rep_region_lock(env, rep) != 0)
		return (ES_ERROR);
	if (!(rep->flags & REP_F_ANY_PHASE)) {
		__rep_elect_verbose(env, "Ended election after acquiring mutex");
		e->ret = 0;
		return (ES_LOCK_DONE);
	}
	if (e->egen != rep->egen) {
		__rep_elect_verbose(env, "Egen changed from %lu to %lu",
		    (unsigned long)e->egen, (unsigned long)rep->egen);
		if (__rep_region_unlock(env, rep) != 0)
			return (ES_ERROR);
		return (ES_ATTEMPT);
	}
	if (e->el->sites_heard < e->el->nvotes)
		return (ES_VOTE);
	return (ES_CHOOSE);
}

/* Choose (10, region_mtx held): vote for the best site heard. */
static elect_step
__rep_elect_choose(ELECT_RUN *e)
{
	REP *rep;
	REP_ELECT *el;

	DB_DEBUG_ASSERT(e->env, REP_ELECT_HELD(e->env));
	rep = e->rep;
	el = e->el;
	e->winner = el->winner;
	if (e->winner == rep->eid) {
		(void)__rep_tally_add(e->env, el, rep->eid, &el->votes, e->egen,
		    REP_TALLY_VOTE2);
		__rep_elect_verbose(e->env, "Counted my vote %d",
		    (int)el->votes);
	}
	rep->flags |= REP_F_EPHASE2;
	rep->flags &= ~REP_F_EPHASE1;
	return (ES_VOTE);
}

/*
 * Vote (11, region_mtx held): with no winner the election is
 * unavailable; a winner other than us gets our VOTE2, and phase 2
 * waits twice as long.
 */
static elect_step
__rep_elect_vote(ELECT_RUN *e)
{
	ENV *env;
	REP_ELECT *el;
	uint32_t nheard;

	env = e->env;
	DB_DEBUG_ASSERT(env, REP_ELECT_HELD(env));
	el = e->el;
	nheard = el->sites_heard;
	if (e->winner == DB_EID_INVALID) {
		if (nheard < el->nvotes)
			__db_errx(env, "Not enough votes to elect: recvd %d of "
			    "%d from %d sites", (int)nheard, (int)el->nvotes,
			    (int)el->nsites);
		else
			__db_errx(env, "No electable site found: recvd %d of "
			    "%d votes from %d sites", (int)nheard,
			    (int)el->nvotes, (int)el->nsites);
		e->ret = DB_REP_UNAVAIL;
		return (ES_LOCK_DONE);
	}
	if (__rep_region_unlock(env, e->rep) != 0)
		return (ES_ERROR);
	if (e->winner != e->rep->eid) {
		__rep_elect_verbose(env, "Sending vote");
		__rep_vote_send(env, NULL, 0, 0, 0, 0, e->egen, e->winner,
		    REP_VOTE2, 0);
		e->timeout = e->timeout > UINT32_MAX / 2 ?
		    UINT32_MAX : e->timeout * 2;
	}
	return (ES_PHASE2);
}

/*
 * Phase 2 (12): wait for the VOTE2s unless we already won.  A changed
 * generation restarts; at the timeout the election is unavailable
 * unless the votes counted meanwhile make us the winner.
 */
static elect_step
__rep_elect_phase2(ELECT_RUN *e)
{
	ENV *env;
	REP *rep;
	REP_ELECT *el;

	env = e->env;
	rep = e->rep;
	el = e->el;
	if (__rep_region_lock(env, rep) != 0)
		return (ES_ERROR);
	if (__rep_elect_won(env, rep)) {
		__rep_elect_verbose(env,
		    "Skipping phase2 wait: already got %d votes",
		    (int)el->votes);
		__rep_claim_victory(env, rep);
		e->owed = 1;
		e->ret = 0;
		return (ES_LOCK_DONE);
	}
	if (__rep_region_unlock(env, rep) != 0)
		return (ES_ERROR);
	e->ret = __rep_election_wait(env, &e->timeout, e->full_elect, e->egen,
	    REP_F_EPHASE2);
	__rep_elect_verbose(env, "Ended election phase 2 %d", e->ret);
	switch (e->ret) {
	case DB_REP_EGEN_CHANGED:
		if (e->saved_timeout < e->timeout)
			e->timeout = e->saved_timeout;
		e->timeout = (uint32_t)((uint64_t)e->timeout * 8 / 10);
		__rep_elect_verbose(env, "While waiting egen changed to %lu.  "
		    "Phase 2 New timeout %lu, orig timeout %lu",
		    (unsigned long)rep->egen, (unsigned long)e->timeout,
		    (unsigned long)e->orig_timeout);
		return (ES_ATTEMPT);
	case 0:
		if (__rep_region_lock(env, rep) != 0)
			return (ES_ERROR);
		return (ES_OUT);
	case DB_TIMED_OUT:
		break;
	default:
		if (__rep_region_lock(env, rep) != 0)
			return (ES_ERROR);
		return (ES_LOCK_DONE);
	}
	e->ret = DB_REP_UNAVAIL;
	if (__rep_region_lock(env, rep) != 0)
		return (ES_ERROR);
	if (!(rep->flags & REP_F_ANY_PHASE)) {
		__rep_elect_verbose(env,
		    "Ended election phase 2 after acquiring mutex");
		e->ret = 0;
		return (ES_LOCK_DONE);
	}
	if (e->egen != rep->egen) {
		__rep_elect_verbose(env, "Egen ph2 changed from %lu to %lu",
		    (unsigned long)e->egen, (unsigned long)rep->egen);
		if (__rep_region_unlock(env, rep) != 0)
			return (ES_ERROR);
		return (ES_ATTEMPT);
	}
	__rep_elect_verbose(env, "After phase 2: votes %d, nvotes %d, nsites %d",
	    (int)el->votes, (int)el->nvotes, (int)el->nsites);
	if (__rep_elect_won(env, rep)) {
		__rep_claim_victory(env, rep);
		e->owed = 1;
		e->ret = 0;
	}
	return (ES_LOCK_DONE);
}

/*
 * The election-done exit (14, region_mtx held): a result closes the
 * election in the region; an error keeps the tally another election
 * had begun.
 */
static elect_step
__rep_elect_lock_done(ELECT_RUN *e)
{
	DB_DEBUG_ASSERT(e->env, REP_ELECT_HELD(e->env));
	if (e->ret == 0 || e->ret == DB_REP_UNAVAIL)
		__rep_election_finished(e->env, e->rep, 0);
	else if (e->orig_tally)
		e->rep->flags |= REP_F_TALLY;
	return (ES_OUT);
}

/*
 * The final exit (15, region_mtx held): release the apply lockout (and
 * ask again for what was skipped meanwhile, unless we are to be the
 * master), give up region_mtx, and announce a victory.
 */
static elect_step
__rep_elect_out(ELECT_RUN *e)
{
	ENV *env;
	REP *rep;
	uint32_t nheard;
	int need_req, t_ret;

	env = e->env;
	rep = e->rep;
	DB_DEBUG_ASSERT(env, REP_ELECT_HELD(env));
	if (e->set_inelect)
		rep->flags &= ~REP_F_INREPELECT;
	need_req = 0;
	if (e->lockout) {
		need_req = (rep->flags & REP_F_SKIPPED_APPLY) && !e->owed;
		rep->flags &= ~(REP_F_READY_APPLY | REP_F_SKIPPED_APPLY);
	}
	nheard = e->el->sites_heard;
	if ((t_ret = __rep_region_unlock(env, rep)) != 0 && e->ret == 0)
		e->ret = t_ret;
	if (need_req && (t_ret = __rep_resend_request(env, 0)) != 0 &&
	    e->ret == 0)
		e->ret = t_ret;
	if (e->owed)
		e->ret = __rep_announce_elected(env, rep, e->egen);
	__rep_elect_verbose(env,
	    "Ended election with %d, sites %d, egen %lu, flags 0x%lx", e->ret,
	    (int)nheard, (unsigned long)rep->egen, (unsigned long)rep->flags);
	return (ES_LEAVE);
}

/*
 * __rep_elect_run --
 *	Hold one election.  The phases and the exits are numbered as in the
 *	developers' guide: the attempt (restarted when the election
 *	generation changes), phase 1 (VOTE1s), the choice, phase 2 (VOTE2s),
 *	the election-done exit (which closes the election in the region) and
 *	the final exit (which releases the apply lockout and the environment).
 *	Each is a function of ELECT_RUN that returns the next.
 */
int
__rep_elect_run(ENV *env, uint32_t nsites, uint32_t nvotes, uint32_t flags)
{
	ELECT_RUN e;
	elect_step step;

	(void)flags;
	memset(&e, 0, sizeof(e));
	e.env = env;
	e.rep = env->rep_handle->region;
	e.el = &e.rep->elect;
	e.winner = DB_EID_INVALID;
	DB_RET(__rep_elect_settings(&e, nsites, nvotes));
	DB_RET(__env_enter(env, &e.ip));

	step = __rep_elect_begin(&e);
	while (step != ES_LEAVE) {
		switch (step) {
		case ES_PHASE0:
			step = __rep_elect_phase0(&e);
			break;
		case ES_ATTEMPT:
			step = __rep_elect_attempt(&e);
			break;
		case ES_PHASE1:
			step = __rep_elect_phase1(&e);
			break;
		case ES_CHOOSE:
			step = __rep_elect_choose(&e);
			break;
		case ES_VOTE:
			step = __rep_elect_vote(&e);
			break;
		case ES_PHASE2:
			step = __rep_elect_phase2(&e);
			break;
		case ES_LOCK_DONE:
			step = __rep_elect_lock_done(&e);
			break;
		case ES_OUT:
			step = __rep_elect_out(&e);
			break;
		case ES_ERROR:
			/* A region mutex failed: nothing more can be undone. */
			e.ret = DB_RUNRECOVERY;
			step = ES_LEAVE;
			break;
		case ES_LEAVE:
			break;
		}
	}
	(void)__env_leave(env, e.ip);
	return (e.ret);
}

/*
 * __rep_vote1_receive --
 *	A site's phase-1 vote.  A master answers that it is master; a vote
 *	of an older election generation is answered with the current one; a
 *	newer generation ends the local election and adopts it.  Otherwise
 *	the vote is tallied and weighed, and a site in an election that has
 *	now heard every site votes for the winner (or counts its own vote).
 */
int
__rep_vote1_receive(ENV *env, __rep_control_args *rp, DBT *rec, int eid)
{
	__rep_egen_args eg;
	__rep_vote_info_args vi;
	DBT egen_dbt;
	REP *rep;
	REP_ELECT *el;
	uint8_t buf[__REP_EGEN_SIZE];
	size_t len;
	uint32_t egen;
	int inelect, owed, ret, winner;

	rep = env->rep_handle->region;
	el = &rep->elect;
	if (rep->flags & REP_F_MASTER) {
		__rep_elect_verbose(env, "Master received vote");
		return (__rep_announce_master(env));
	}
	DB_RET(__rep_vote_decode(env, rp, rec, &vi));

	DB_RET(__rep_region_lock(env, rep));
	__rep_elect_verbose(env, "Received vote1 egen %lu, egen %lu",
	    (unsigned long)vi.egen, (unsigned long)rep->egen);
	if (vi.egen < rep->egen) {
		__rep_elect_verbose(env,
		    "Received old vote %lu, egen %lu, ignoring vote1",
		    (unsigned long)vi.egen, (unsigned long)rep->egen);
		eg.egen = rep->egen;
		DB_RET(__rep_region_unlock(env, rep));
		DB_RET(__rep_wire_encode(&__rep_egen_desc,
		    __rep_wire_form(rep->version), &eg, buf, sizeof(buf), &len));
		memset(&egen_dbt, 0, sizeof(egen_dbt));
		egen_dbt.data = buf;
		egen_dbt.size = (uint32_t)len;
		(void)__rep_send_message(env, eid, REP_ALIVE, &rp->lsn,
		    &egen_dbt, 0, 0);
		return (0);
	}
	if (vi.egen > rep->egen) {
		__rep_elect_verbose(env,
		    "Received VOTE1 from egen %lu, my egen %lu; reset",
		    (unsigned long)vi.egen, (unsigned long)rep->egen);
		__rep_election_finished(env, rep, 0);
		rep->egen = vi.egen;
		rep->flags |= REP_F_EGENUPDATE;
	}

	inelect = (rep->flags & REP_F_INREPELECT) != 0;
	if (rep->flags & (REP_F_ANY_PHASE | REP_F_TALLY)) {
		if (el->nsites < vi.nsites)
			el->nsites = vi.nsites;
		if (el->nvotes < vi.nvotes)
			el->nvotes = vi.nvotes;
	} else {
		rep->flags |= REP_F_TALLY;
		el->nsites = vi.nsites;
		el->nvotes = vi.nvotes;
	}
	if (el->nsites < el->sites_heard + 1)
		el->nsites = el->sites_heard + 1;

	ret = owed = 0;
	if (rep->flags & REP_F_EPHASE2) {
		__rep_elect_verbose(env, "In phase 2, ignoring vote1");
		goto unlock;
	}
	if ((ret = __rep_tally_add(env, el, eid, &el->sites_heard, vi.egen,
	    REP_TALLY_VOTE1)) != 0) {
		__rep_elect_verbose(env, "Tally returned %d, sites %d", ret,
		    (int)el->sites_heard);
		ret = 0;
		goto unlock;
	}
	__rep_elect_verbose(env,
	    "Incoming vote: (eid)%d (pri)%lu %s (gen)%lu (egen)%lu [%lu,%lu]",
	    eid, (unsigned long)vi.priority,
	    (rp->ctlflags & REPCTL_ELECTABLE) ? "ELECTABLE" : "",
	    (unsigned long)rp->gen, (unsigned long)vi.egen,
	    (unsigned long)rp->lsn.file, (unsigned long)rp->lsn.offset);
	if (el->sites_heard > 1)
		__rep_elect_verbose(env, "Existing vote: (eid)%d (pri)%lu "
		    "(gen)%lu (sites)%d [%lu,%lu]", el->winner,
		    (unsigned long)el->winner_priority,
		    (unsigned long)el->winner_gen, (int)el->sites_heard,
		    (unsigned long)el->winner_lsn.file,
		    (unsigned long)el->winner_lsn.offset);
	__rep_weigh_vote(env, el, eid, &rp->lsn, vi.priority, rp->gen,
	    vi.tiebreaker, rp->ctlflags);

	if (rep->flags & REP_F_ANY_PHASE) {
		if (el->sites_heard >= el->nsites && el->winner_priority != 0) {
			winner = el->winner;
			__rep_elect_verbose(env, "Phase1 election done");
			__rep_elect_verbose(env, "Voting for %d%s", winner,
			    winner == rep->eid ? "(self)" : "");
			rep->flags |= REP_F_EPHASE2;
			rep->flags &= ~REP_F_EPHASE1;
			if (winner != rep->eid) {
				egen = rep->egen;
				DB_RET(__rep_region_unlock(env, rep));
				__rep_vote_send(env, NULL, 0, 0, 0, 0, egen,
				    winner, REP_VOTE2, 0);
				return (0);
			}
			(void)__rep_tally_add(env, el, rep->eid, &el->votes,
			    rep->egen, REP_TALLY_VOTE2);
			__rep_elect_verbose(env,
			    "After phase 1 done: counted vote %d of %d",
			    (int)el->votes, (int)el->nvotes);
			if (el->votes >= el->nvotes) {
				__rep_claim_victory(env, rep);
				owed = 1;
			}
		}
	} else {
		__rep_elect_verbose(env, "Not in election, but received "
		    "vote1 0x%x", (unsigned)rep->flags);
		ret = inelect ? 0 : DB_REP_HOLDELECTION;
	}

unlock:
	egen = rep->egen;
	DB_RET(__rep_region_unlock(env, rep));
	if (owed)
		return (__rep_announce_elected(env, rep, egen));
	return (ret);
}

/*
 * __rep_vote2_receive --
 *	A site's phase-2 vote for this site.  Counted once per site in the
 *	current election generation; the site that gathers the votes it
 *	needs claims the election.
 */
int
__rep_vote2_receive(ENV *env, __rep_control_args *rp, DBT *rec, int eid)
{
	__rep_vote_info_args vi;
	REP *rep;
	REP_ELECT *el;
	uint32_t egen;
	int owed, r, ret;

	rep = env->rep_handle->region;
	el = &rep->elect;
	__rep_elect_verbose(env, "We received a vote%s",
	    (rep->flags & REP_F_MASTER) ? " (master)" : "");
	if (rep->flags & REP_F_MASTER) {
		DB_RET(__rep_announce_master(env));
		DB_RET(__rep_region_lock(env, rep));
		++rep->stat.elections_won;
		DB_RET(__rep_region_unlock(env, rep));
		return (REP_LEASES_ON(rep) ? __rep_lease_refresh(env) : 0);
	}

	DB_RET(__rep_vote_decode(env, rp, rec, &vi));
	DB_RET(__rep_region_lock(env, rep));
	egen = rep->egen;
	ret = owed = 0;
	if (!(rep->flags & (REP_F_ANY_PHASE | REP_F_TALLY)) &&
	    vi.egen >= rep->egen) {
		__rep_elect_verbose(env,
		    "Not in election gen %lu, at %lu, got vote",
		    (unsigned long)vi.egen, (unsigned long)rep->egen);
		ret = DB_REP_HOLDELECTION;
	} else if (vi.egen == rep->egen) {
		r = __rep_tally_add(env, el, eid, &el->votes, vi.egen,
		    REP_TALLY_VOTE2);
		if (r == 0) {
			__rep_elect_verbose(env, "Counted vote %d of %d",
			    (int)el->votes, (int)el->nvotes);
			if (__rep_elect_won(env, rep)) {
				__rep_claim_victory(env, rep);
				owed = 1;
			}
		} else if (r != 1)
			ret = r;
	} else
		__rep_elect_verbose(env, "Bad vote egen %lu.  Mine %lu",
		    (unsigned long)vi.egen, (unsigned long)rep->egen);
	DB_RET(__rep_region_unlock(env, rep));
	if (owed)
		return (__rep_announce_elected(env, rep, egen));
	return (ret);
}
