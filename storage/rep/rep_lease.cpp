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

/* Times: seconds first, then nanoseconds. */
static int
__rep_time_cmp(const db_timespec *a, const db_timespec *b)
{
	if (a->tv_sec != b->tv_sec)
		return (a->tv_sec < b->tv_sec ? -1 : 1);
	if (a->tv_nsec != b->tv_nsec)
		return (a->tv_nsec < b->tv_nsec ? -1 : 1);
	return (0);
}

/* *a += *b, carrying nanoseconds above 999,999,999 into the seconds. */
static void
__rep_time_add(db_timespec *a, const db_timespec *b)
{
	a->tv_sec += b->tv_sec;
	a->tv_nsec += b->tv_nsec;
	if (a->tv_nsec >= 1000000000L) {
		a->tv_sec += a->tv_nsec / 1000000000L;
		a->tv_nsec %= 1000000000L;
	}
}

/*
 * __rep_lease_duration --
 *	How long a lease lasts for a role.  A client binds itself for the
 *	timeout lengthened by the clock-skew ratio, a master trusts a grant
 *	for the timeout shortened by it, so that the client's clock running
 *	fast by up to that ratio never lets the master count a grant the
 *	client no longer honours.  Whole microseconds.
 */
void
__rep_lease_duration(uint32_t lease_timeout, uint32_t skew_fast,
    uint32_t skew_slow, int master, db_timespec *durp)
{
	double ratio, us;
	uint64_t t;

	ratio = skew_slow == 0 || skew_fast == 0 ? 1.0 :
	    (double)skew_fast / (double)skew_slow;
	us = master ? (double)lease_timeout / ratio :
	    (double)lease_timeout * ratio;
	t = us >= 18446744073709551615.0 ? UINT64_MAX : (uint64_t)us;
	durp->tv_sec = (time_t)(t / 1000000);
	durp->tv_nsec = (long)((t % 1000000) * 1000);
}

/*
 * __rep_lease_find --
 *	The entry of eid, else the first free entry, else NULL (every entry
 *	is held by other sites).
 */
REP_LEASE_ENTRY *
__rep_lease_find(REP_LEASE_ENTRY *table, uint32_t n, int eid)
{
	uint32_t i;

	for (i = 0; i < n; ++i)
		if (table[i].eid == eid || table[i].eid == DB_EID_INVALID)
			return (&table[i]);
	return (NULL);
}

/*
 * __rep_lease_update --
 *	Take eid's grant of the master's time stamp msg_time into its entry
 *	when the entry is free or holds an older stamp: the grant then runs
 *	from msg_time for the master's duration and covers the client's
 *	permanent LSN as the grant states it.  1 when the entry changed.
 */
int
__rep_lease_update(REP_LEASE_ENTRY *le, int eid, const db_timespec *msg_time,
    const db_timespec *duration, const DB_LSN *lsnp)
{
	if (le->eid != DB_EID_INVALID &&
	    __rep_time_cmp(&le->start_time, msg_time) >= 0)
		return (0);
	le->eid = eid;
	le->start_time = *msg_time;
	le->end_time = *msg_time;
	__rep_time_add(&le->end_time, duration);
	le->lease_lsn = *lsnp;
	return (1);
}

/*
 * __rep_lease_count_valid --
 *	Count the entries that are in use, not yet expired at now, and cover
 *	max_perm_lsn; the scan stops once min are found.
 */
uint32_t
__rep_lease_count_valid(const REP_LEASE_ENTRY *table, uint32_t n,
    const db_timespec *now, const DB_LSN *max_perm_lsn, uint32_t min)
{
	uint32_t i, valid;

	for (i = 0, valid = 0; i < n && valid < min; ++i) {
		if (table[i].eid == DB_EID_INVALID)
			continue;
		if (__rep_time_cmp(&table[i].end_time, now) >= 0 &&
		    log_compare(&table[i].lease_lsn, max_perm_lsn) >= 0)
			++valid;
	}
	return (valid);
}
