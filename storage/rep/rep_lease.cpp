/*
 * rep/rep_lease.cpp --
 *	Master leases.
 */
#include "kdb_int.h"
#include "rep/rep_wire.h"
#include "rep/rep_elect.h"

int
__rep_lease_check(ENV *env, int refresh)
{
	(void)env; (void)refresh;
	return (0);
}

int
__rep_lease_refresh(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_lease_grant(ENV *env, __rep_control_args *rp, DBT *rec, int eid)
{
	(void)env; (void)rp; (void)rec; (void)eid;
	return (0);
}

int
__rep_lease_table_alloc(ENV *env, uint32_t nsites)
{
	(void)env; (void)nsites;
	return (0);
}

void
__rep_lease_table_free(ENV *env)
{
	(void)env;
}

int
__rep_lease_expire(ENV *env)
{
	(void)env;
	return (0);
}

int
__rep_lease_grant_send(ENV *env, const db_timespec *msg_time)
{
	(void)env; (void)msg_time;
	return (0);
}

int
__rep_islease_granted(ENV *env)
{
	(void)env;
	return (0);
}

uint32_t
__rep_lease_wait_time(ENV *env)
{
	(void)env;
	return (0);
}

void
__rep_lease_duration(uint32_t lease_timeout, uint32_t skew_fast,
    uint32_t skew_slow, int master, db_timespec *durp)
{
	(void)lease_timeout; (void)skew_fast; (void)skew_slow; (void)master;
	durp->tv_sec = 0;
	durp->tv_nsec = 0;
}

REP_LEASE_ENTRY *
__rep_lease_find(REP_LEASE_ENTRY *table, uint32_t n, int eid)
{
	(void)table; (void)n; (void)eid;
	return (NULL);
}

int
__rep_lease_update(REP_LEASE_ENTRY *le, int eid, const db_timespec *msg_time,
    const db_timespec *duration, const DB_LSN *lsnp)
{
	(void)le; (void)eid; (void)msg_time; (void)duration; (void)lsnp;
	return (0);
}

uint32_t
__rep_lease_count_valid(const REP_LEASE_ENTRY *table, uint32_t n,
    const db_timespec *now, const DB_LSN *max_perm_lsn, uint32_t min)
{
	(void)table; (void)n; (void)now; (void)max_perm_lsn; (void)min;
	return (0);
}
