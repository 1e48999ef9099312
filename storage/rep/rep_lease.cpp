/*
 * rep/rep_lease.cpp --
 *	Master leases.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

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

/* ------------------------------------------------------------------------
 * The lease operations on a site.
 */

/* Verbose output under DB_VERB_REP_LEASE. */
#define	__rep_lease_verbose(env, ...)						\
	__rep_verbose_cat(env, DB_VERB_REP_LEASE, __VA_ARGS__)

/* The lease table, NULL when there is none.  Caller holds region_mtx. */
static REP_LEASE_ENTRY *
__rep_lease_table(ENV *env, REP *rep)
{
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	return (rep->elect.lease_table == 0 ? NULL :
	    (REP_LEASE_ENTRY *)R_ADDR(env->reginfo, rep->elect.lease_table));
}

/* The log region's highest permanent LSN, under the log region's mutex. */
static int
__rep_max_perm_lsn(ENV *env, DB_LSN *lsnp)
{
	LOG *lp;

	lsnp->file = lsnp->offset = 0;
	if (env->lg_handle == NULL)
		return (0);
	lp = LOG_PRIMARY(env->lg_handle);
	if (MUTEX_LOCK(env, lp->region_mutex) != 0)
		return (DB_RUNRECOVERY);
	*lsnp = lp->max_perm_lsn;
	if (MUTEX_UNLOCK(env, lp->region_mutex) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/*
 * __rep_lease_table_alloc --
 *	A fresh table of nsites free entries, in place of any old one.  The
 *	offset is cleared first, so that a failed allocation leaves no table.
 */
int
__rep_lease_table_alloc(ENV *env, uint32_t nsites)
{
	REGINFO *infop;
	REP *rep;
	REP_LEASE_ENTRY *le, *table;
	uint32_t i;
	int ret;

	infop = env->reginfo;
	rep = env->rep_handle->region;
	if (nsites > SIZE_MAX / sizeof(REP_LEASE_ENTRY))
		return (ENOMEM);
	if (MUTEX_LOCK(env, infop->mtx_alloc) != 0)
		return (DB_RUNRECOVERY);
	if ((le = __rep_lease_table(env, rep)) != NULL)
		__env_region_free(infop, le);
	rep->elect.lease_table = 0;
	rep->elect.lease_nsites = 0;
	table = NULL;
	ret = __env_region_alloc(infop,
	    (nsites == 0 ? 1 : nsites) * sizeof(REP_LEASE_ENTRY), &table);
	if (ret == 0) {
		for (i = 0; i < nsites; ++i) {
			memset(&table[i], 0, sizeof(table[i]));
			table[i].eid = DB_EID_INVALID;
		}
		rep->elect.lease_table = R_OFFSET(infop, table);
		rep->elect.lease_nsites = nsites;
	}
	if (MUTEX_UNLOCK(env, infop->mtx_alloc) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/* Free the lease table, when there is one. */
void
__rep_lease_table_free(ENV *env)
{
	REGINFO *infop;
	REP *rep;
	REP_LEASE_ENTRY *le;

	infop = env->reginfo;
	rep = env->rep_handle->region;
	if (rep == NULL || MUTEX_LOCK(env, infop->mtx_alloc) != 0)
		return;
	if ((le = __rep_lease_table(env, rep)) != NULL)
		__env_region_free(infop, le);
	rep->elect.lease_table = 0;
	rep->elect.lease_nsites = 0;
	(void)MUTEX_UNLOCK(env, infop->mtx_alloc);
}

/*
 * __rep_lease_expire --
 *	End every grant now: each entry's end becomes its start.  Called by
 *	rep_start, which holds region_mtx.
 */
int
__rep_lease_expire(ENV *env)
{
	REP *rep;
	REP_LEASE_ENTRY *table;
	uint32_t i;

	rep = env->rep_handle->region;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	if ((table = __rep_lease_table(env, rep)) != NULL)
		for (i = 0; i < rep->elect.lease_nsites; ++i)
			table[i].end_time = table[i].start_time;
	return (0);
}

/*
 * __rep_lease_grant --
 *	A client's grant, on the master: it runs from the master's time stamp
 *	the client echoes for the master's lease duration, and covers the
 *	client's permanent LSN.  A grant from a site for which the table has
 *	no entry left (more granting sites than the group's size) is ignored.
 */
int
__rep_lease_grant(ENV *env, __rep_control_args *rp, DBT *rec, int eid)
{
	__rep_grant_info_args gi;
	REP *rep;
	REP_LEASE_ENTRY *le, *table;
	db_timespec msg_time;
	int ret;

	rep = env->rep_handle->region;
	DB_RET(__rep_grant_info_decode(env, &gi,
	    rec == NULL ? NULL : (const uint8_t *)rec->data,
	    rec == NULL ? 0 : rec->size, NULL));
	msg_time.tv_sec = (time_t)gi.msg_sec;
	msg_time.tv_nsec = (long)gi.msg_nsec;

	if (__rep_region_lock(env, rep) != 0)
		return (DB_RUNRECOVERY);
	__rep_lease_verbose(env, "lease_grant: grant msg time %lu %lu",
	    (unsigned long)gi.msg_sec, (unsigned long)gi.msg_nsec);
	ret = 0;
	if ((table = __rep_lease_table(env, rep)) == NULL ||
	    (le = __rep_lease_find(table, rep->elect.lease_nsites, eid)) ==
	    NULL) {
		__rep_lease_verbose(env,
		    "lease_grant: no lease entry for eid %d", eid);
		goto unlock;
	}
	if (__rep_lease_update(le, eid, &msg_time,
	    &rep->elect.lease_duration, &rp->lsn))
		__rep_lease_verbose(env, "lease_grant: eid %d, start %lu %lu, "
		    "end %lu %lu, duration %lu %lu", eid,
		    (unsigned long)le->start_time.tv_sec,
		    (unsigned long)le->start_time.tv_nsec,
		    (unsigned long)le->end_time.tv_sec,
		    (unsigned long)le->end_time.tv_nsec,
		    (unsigned long)rep->elect.lease_duration.tv_sec,
		    (unsigned long)rep->elect.lease_duration.tv_nsec);
unlock:	if (__rep_region_unlock(env, rep) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/*
 * __rep_lease_check --
 *	On a master: 0 when more than half of the group (the master counts
 *	as one) holds unexpired grants covering the last permanent record.
 *	With refresh, a failing check rebroadcasts that record so that the
 *	clients grant again, and looks again, up to five times in all with
 *	a second's sleep between the later looks.
 */
int
__rep_lease_check(ENV *env, int refresh)
{
	DB_LSN max_perm;
	REP *rep;
	REP_LEASE_ENTRY *table;
	db_timespec now;
	uint32_t min, valid;
	int ret, tries;

	rep = env->rep_handle->region;
	DB_RET(__rep_max_perm_lsn(env, &max_perm));
	for (tries = 0;; ++tries) {
		if (__rep_region_lock(env, rep) != 0)
			return (DB_RUNRECOVERY);
		table = __rep_lease_table(env, rep);
		min = rep->elect.lease_nsites / 2;
		__os_gettime(env, &now, 1);
		__rep_lease_verbose(env, "lease_check: try %d min_leases %lu "
		    "curtime %lu %lu, maxLSN [%lu][%lu]", tries,
		    (unsigned long)min, (unsigned long)now.tv_sec,
		    (unsigned long)now.tv_nsec, (unsigned long)max_perm.file,
		    (unsigned long)max_perm.offset);
		valid = table == NULL ? 0 : __rep_lease_count_valid(table,
		    rep->elect.lease_nsites, &now, &max_perm, min);
		if (__rep_region_unlock(env, rep) != 0)
			return (DB_RUNRECOVERY);
		__rep_lease_verbose(env, "valid %lu, min %lu",
		    (unsigned long)valid, (unsigned long)min);
		if (valid >= min)
			return (0);
		if (!refresh)
			break;
		if ((ret = __rep_lease_refresh(env)) != 0)
			return (ret);
		if (tries > 3)
			break;
		if (tries > 0)
			__os_yield(env, 1, 0);
	}
	__rep_lease_verbose(env, "lease_check: Expired.  Only %lu valid",
	    (unsigned long)valid);
	return (DB_REP_LEASE_EXPIRED);
}

/*
 * __rep_lease_check_op --
 *	The check reads and commits make: only a replicated master using
 *	leases asks its clients (with refresh); everyone else passes.
 */
int
__rep_lease_check_op(ENV *env)
{
	REP *rep;

	if (env->rep_handle == NULL || (rep = env->rep_handle->region) == NULL)
		return (0);
	if (!(rep->config_flags & DB_REP_CONF_LEASE) ||
	    !(rep->flags & REP_F_MASTER))
		return (0);
	return (__rep_lease_check(env, 1));
}

/*
 * __rep_lease_refresh --
 *	Rebroadcast the last permanent record of the log, so that the
 *	clients answer it with fresh grants.  0 when the log has none.
 */
int
__rep_lease_refresh(ENV *env)
{
	DB_LOGC *logc;
	DB_LSN lsn;
	DBT rec;
	REP *rep;
	int ret;

	rep = env->rep_handle->region;
	DB_RET(__log_cursor_create(env, &logc));
	memset(&rec, 0, sizeof(rec));
	memset(&lsn, 0, sizeof(lsn));
	ret = __rep_log_backup(env, rep, logc, &lsn);
	if (ret == DB_NOTFOUND)
		ret = 0;
	else if (ret == 0 &&
	    (ret = __logc_get_record(logc, &lsn, &rec, DB_CURRENT)) == 0)
		(void)__rep_send_message(env, DB_EID_BROADCAST, REP_LOG, &lsn,
		    &rec, REPCTL_PERM, 0);
	DB_TRET(__logc_destroy(logc));
	return (ret);
}

/*
 * __rep_lease_grant_send --
 *	On a client that applied a permanent record stamped msg_time: bind
 *	this site for the client's lease duration and tell the master.  A
 *	site in an election grants nothing.
 */
int
__rep_lease_grant_send(ENV *env, const db_timespec *msg_time)
{
	__rep_grant_info_args gi;
	DB_LSN max_perm;
	DBT dbt;
	REP *rep;
	db_timespec expiry;
	uint8_t buf[__REP_GRANT_INFO_SIZE];
	size_t len;
	int master;

	rep = env->rep_handle->region;
	__os_gettime(env, &expiry, 1);
	if (__rep_region_lock(env, rep) != 0)
		return (DB_RUNRECOVERY);
	if (rep->flags & (REP_F_EPHASE1 | REP_F_EPHASE2)) {
		if (__rep_region_unlock(env, rep) != 0)
			return (DB_RUNRECOVERY);
		return (0);
	}
	__rep_time_add(&expiry, &rep->elect.lease_duration);
	if (__rep_time_cmp(&rep->elect.grant_expiry, &expiry) < 0)
		rep->elect.grant_expiry = expiry;
	rep->flags &= ~REP_F_LEASE_EXPIRED;
	master = rep->master_id;
	if (__rep_region_unlock(env, rep) != 0)
		return (DB_RUNRECOVERY);

	gi.msg_sec = (uint32_t)msg_time->tv_sec;
	gi.msg_nsec = (uint32_t)msg_time->tv_nsec;
	DB_RET(__rep_grant_info_encode(env, &gi, buf, sizeof(buf), &len));
	if (master == DB_EID_INVALID)
		return (0);
	DB_RET(__rep_max_perm_lsn(env, &max_perm));
	memset(&dbt, 0, sizeof(dbt));
	dbt.data = buf;
	dbt.size = (uint32_t)len;
	return (__rep_send_message(env, master, REP_LEASE_GRANT, &max_perm,
	    &dbt, 0, 0));
}

/* 1 while this client's last grant still binds it (read without lock). */
int
__rep_islease_granted(ENV *env)
{
	REP *rep;
	db_timespec now, expiry;

	rep = env->rep_handle->region;
	expiry = rep->elect.grant_expiry;
	__os_gettime(env, &now, 1);
	return (__rep_time_cmp(&expiry, &now) >= 0);
}

/*
 * __rep_lease_wait_time --
 *	Microseconds a client must wait before it may take part in electing
 *	a new master: until its last grant runs out, plus one; a site that
 *	never granted waits a whole lease timeout unless it waited already.
 */
uint32_t
__rep_lease_wait_time(ENV *env)
{
	REP *rep;
	db_timespec expiry, now;
	uint32_t us;

	rep = env->rep_handle->region;
	expiry = rep->elect.grant_expiry;
	__rep_lease_verbose(env, "wait_time: grant_expire %lu %lu lease_to %lu",
	    (unsigned long)expiry.tv_sec, (unsigned long)expiry.tv_nsec,
	    (unsigned long)rep->lease_timeout);
	if (expiry.tv_sec == 0 && expiry.tv_nsec == 0)
		return ((rep->flags & REP_F_LEASE_EXPIRED) ? 0 :
		    rep->lease_timeout);
	__os_gettime(env, &now, 1);
	__rep_lease_verbose(env, "wait_time: mytime %lu %lu, grant_expire %lu %lu",
	    (unsigned long)now.tv_sec, (unsigned long)now.tv_nsec,
	    (unsigned long)expiry.tv_sec, (unsigned long)expiry.tv_nsec);
	if (__rep_time_cmp(&expiry, &now) < 0)
		return (0);
	if (expiry.tv_nsec < now.tv_nsec) {
		expiry.tv_sec -= 1;
		expiry.tv_nsec += 1000000000L;
	}
	us = (uint32_t)(expiry.tv_sec - now.tv_sec) * 1000000U +
	    (uint32_t)((expiry.tv_nsec - now.tv_nsec) / 1000) + 1;
	return (us);
}

/*
 * __rep_lease_msg_check --
 *	A message that only a site using leases can take (a lease-covered
 *	record, a grant) reaching a site without them.  The sites disagree on
 *	their configuration; that is the sender's or the application's
 *	mistake, and outside input besides, so the message is refused and
 *	the environment keeps running.
 */
int
__rep_lease_msg_check(ENV *env, const __rep_control_args *rp)
{
	REP *rep;

	rep = env->rep_handle->region;
	if (rep->config_flags & DB_REP_CONF_LEASE)
		return (0);
	if (!(rp->ctlflags & REPCTL_LEASE) && rp->rectype != REP_LEASE_GRANT)
		return (0);
	__db_errx(env, "Inconsistent lease configuration");
	if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
		__rep_verbose_msg(env,
		    "Client received lease message and not using leases");
	return (EINVAL);
}
