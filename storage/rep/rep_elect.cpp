/*
 * rep/rep_elect.cpp --
 *	Elections.
 */
#include "kdb_int.h"
#include "rep/rep_wire.h"
#include "rep/rep_elect.h"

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

int
__rep_tally_add(ENV *env, REP_ELECT *el, int eid, uint32_t *countp,
    uint32_t egen, int table)
{
	(void)env; (void)el; (void)eid; (void)countp; (void)egen; (void)table;
	return (0);
}

int
__rep_tally_grow(ENV *env, REP_ELECT *el, uint32_t needed)
{
	(void)env; (void)el; (void)needed;
	return (0);
}

void
__rep_tally_free(ENV *env, REP_ELECT *el)
{
	(void)env; (void)el;
}

void
__rep_weigh_vote(ENV *env, REP_ELECT *el, int eid, const DB_LSN *lsnp,
    uint32_t priority, uint32_t gen, uint32_t tiebreaker, uint32_t ctlflags)
{
	(void)env; (void)el; (void)eid; (void)lsnp; (void)priority;
	(void)gen; (void)tiebreaker; (void)ctlflags;
}
