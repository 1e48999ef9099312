/*
 * rep/rep_elect.cpp --
 *	Elections.
 */
#include "kdb_int.h"
#include "rep/rep_wire.h"
#include "rep/rep_elect.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/*
 * Verbose output of elections, under DB_VERB_REP_ELECT.
 */
static void
__rep_elect_verbose(ENV *env, const char *fmt, ...) DB_PRINTFLIKE(2, 3);

static void
__rep_elect_verbose(ENV *env, const char *fmt, ...)
{
	va_list ap;
	char text[DB_ERROR_LINE_LEN];

	if (!__rep_verbose_on(env, DB_VERB_REP_ELECT))
		return;
	va_start(ap, fmt);
	(void)vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	__rep_verbose_msg(env, "%s", text);
}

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

	needed = el->nsites;
	if (*countp + 1 > needed)
		needed = *countp + 1;
	if (*countp == UINT32_MAX)
		return (ENOMEM);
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


int
__rep_elect_run(ENV *env, uint32_t nsites, uint32_t nvotes, uint32_t flags)
{
	(void)env; (void)nsites; (void)nvotes; (void)flags;
	return (DB_REP_UNAVAIL);
}

int
__rep_vote1_receive(ENV *env, __rep_control_args *rp, DBT *rec, int eid)
{
	(void)env; (void)rp; (void)rec; (void)eid;
	return (DB_REP_IGNORE);
}

int
__rep_vote2_receive(ENV *env, __rep_control_args *rp, DBT *rec, int eid)
{
	(void)env; (void)rp; (void)rec; (void)eid;
	return (DB_REP_IGNORE);
}

