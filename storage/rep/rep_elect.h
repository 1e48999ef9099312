/*
 * rep/rep_elect.h --
 *	Elections (rep/rep_elect.cpp) and master leases (rep/rep_lease.cpp):
 *	the election and lease state that lives in the replication region,
 *	the vote tallies, the master's lease table, and the entry points the
 *	rest of replication calls (DB_ENV->rep_elect, the message dispatcher,
 *	rep_start, log apply, the DB and transaction gates).
 *
 *	The state is one record, REP_ELECT, a member of the region (REP,
 *	rep/rep.h) in the block kept for elections and leases.  Every field is
 *	guarded by the region's region_mtx, except where a field says
 *	otherwise.  The tallies and the lease table are allocated from the
 *	primary region under its mtx_alloc; their links are region offsets
 *	(R_ADDR/R_OFFSET), 0 when none.
 *
 *	This header needs only kestrel48d.h and env/env.h, so that rep/rep.h
 *	can include it before it lays out REP.
 */
#ifndef KDB_REP_REP_ELECT_H
#define KDB_REP_REP_ELECT_H

#include <stdint.h>

struct __rep;			/* rep/rep.h: REP */
struct __rep_control;		/* rep/rep_wire.h: __rep_control_args */

/*
 * REP_VTALLY --
 *	One entry of a vote tally, 8 bytes: the election generation of the
 *	vote and the voter's environment id.
 */
typedef struct __rep_vtally {
	uint32_t egen;
	int32_t	 eid;
} REP_VTALLY;

/* The two tallies: phase 1 (sites heard from), phase 2 (votes for us). */
#define	REP_TALLY_VOTE1		1
#define	REP_TALLY_VOTE2		2

/*
 * REP_LEASE_ENTRY --
 *	One grant in the master's lease table, 48 bytes.  eid is
 *	DB_EID_INVALID (-2) for a free entry.  Times are the master's
 *	monotonic clock; lease_lsn never decreases for an entry.
 */
typedef struct __rep_lease_entry {
	int32_t	 eid;
	uint32_t pad;
	db_timespec start_time;		/* Master time stamp echoed back. */
	db_timespec end_time;		/* start_time + lease_duration. */
	DB_LSN	 lease_lsn;		/* Client's max permanent LSN. */
} REP_LEASE_ENTRY;

/*
 * REP_ELECT --
 *	The election and lease state of a site.  All fields under the
 *	region's region_mtx; grant_expiry is also read without it by
 *	__rep_islease_granted and __rep_lease_wait_time, which only compare
 *	it with the clock.
 */
typedef struct __rep_elect {
	/* Election (rep_elect.cpp). */
	uint32_t nsites;		/* Sites assumed in this election. */
	uint32_t nvotes;		/* Votes needed to win it. */
	uint32_t sites_allocated;	/* Entries in each tally. */
	roff_t	 vote1_tally;		/* REP_VTALLY[sites_allocated]. */
	roff_t	 vote2_tally;		/* REP_VTALLY[sites_allocated]. */
	uint32_t sites_heard;		/* Entries used in vote1_tally. */
	uint32_t votes;			/* Entries used in vote2_tally. */
	int32_t	 winner;		/* Best candidate; DB_EID_INVALID. */
	uint32_t winner_priority;
	uint32_t winner_gen;
	uint32_t winner_tiebreaker;
	DB_LSN	 winner_lsn;
	db_timespec election_start;	/* Zero when no election runs. */
	uint32_t elected_notified_egen;	/* Under event_mtx, not region_mtx. */
	uint32_t pad;

	/* Leases (rep_lease.cpp). */
	roff_t	 lease_table;		/* REP_LEASE_ENTRY[lease_nsites]. */
	uint32_t lease_nsites;		/* Entries in lease_table. */
	uint32_t pad2;
	db_timespec lease_duration;	/* Set by rep_start per role. */
	db_timespec grant_expiry;	/* Client: last grant binds until. */
} REP_ELECT;

/*
 * Results used inside an election.  Only DB_REP_EGEN_CHANGED leaves
 * __rep_elect_run (a lease wait ended by a newer generation).
 */
#define	DB_REP_EGEN_CHANGED	(-30894)
#define	DB_TIMED_OUT		(-30887)
#ifndef DB_REP_ELECTED_MASTER
#define	DB_REP_ELECTED_MASTER	(-30892)
#endif

/* Event fired when this site wins an election. */
#define	REP_EVENT_ELECTED	5

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Elections (rep_elect.cpp). ---- */

/* The body of DB_ENV->rep_elect, after its argument checks. */
int	__rep_elect_run(ENV *env, uint32_t nsites, uint32_t nvotes,
	    uint32_t flags);

/* The dispatcher's handlers of REP_VOTE1 (30) and REP_VOTE2 (31). */
int	__rep_vote1_receive(ENV *env, struct __rep_control *rp, DBT *rec,
	    int eid);
int	__rep_vote2_receive(ENV *env, struct __rep_control *rp, DBT *rec,
	    int eid);

/*
 * The tallies and the weighing of votes; the caller holds region_mtx,
 * except for __rep_tally_free (region teardown, under the allocator's
 * mutex alone).  __rep_tally_add: 0 recorded, 1 already counted in this or a newer
 * generation, or the growth error.
 */
int	__rep_tally_add(ENV *env, REP_ELECT *el, int eid, uint32_t *countp,
	    uint32_t egen, int table);
int	__rep_tally_grow(ENV *env, REP_ELECT *el, uint32_t needed);
void	__rep_tally_free(ENV *env, REP_ELECT *el);
void	__rep_weigh_vote(ENV *env, REP_ELECT *el, int eid, const DB_LSN *lsnp,
	    uint32_t priority, uint32_t gen, uint32_t tiebreaker,
	    uint32_t ctlflags);

/* ---- Master leases (rep_lease.cpp). ---- */

/* Master: 0 when enough unexpired grants cover the last permanent record. */
int	__rep_lease_check(ENV *env, int refresh);
/* __rep_lease_check_op, asked by reads and commits, is in rep/rep.h. */
/* Master: rebroadcast the last permanent record so clients grant again. */
int	__rep_lease_refresh(ENV *env);
/* Master: the dispatcher's handler of REP_LEASE_GRANT (10). */
int	__rep_lease_grant(ENV *env, struct __rep_control *rp, DBT *rec,
	    int eid);
/* Master: a fresh lease table of nsites entries (rep_start). */
int	__rep_lease_table_alloc(ENV *env, uint32_t nsites);
/* Free the lease table (becoming client, region teardown). */
void	__rep_lease_table_free(ENV *env);
/* Expire every entry of the lease table (rep_start as client, under
   region_mtx). */
int	__rep_lease_expire(ENV *env);
/* Client: grant a lease for a permanent record stamped msg_time. */
int	__rep_lease_grant_send(ENV *env, const db_timespec *msg_time);
/* Client: 1 while the last grant still binds this site. */
int	__rep_islease_granted(ENV *env);
/* Client: microseconds until the last grant runs out. */
uint32_t __rep_lease_wait_time(ENV *env);
/*
 * Any site, before a message is processed: EINVAL ("Inconsistent lease
 * configuration") when the message needs leases (REPCTL_LEASE, or a
 * REP_LEASE_GRANT) and this site has none; the message is refused, the
 * environment goes on.
 */
int	__rep_lease_msg_check(ENV *env, const struct __rep_control *rp);
/* The lease duration for a role (rep_start), from timeout and skew. */
void	__rep_lease_duration(uint32_t lease_timeout, uint32_t skew_fast,
	    uint32_t skew_slow, int master, db_timespec *durp);

/*
 * The table operations under region_mtx, on a table of n entries.
 * __rep_lease_find: the entry of eid, else the first free one, else NULL.
 * __rep_lease_update: take a grant into its entry; 1 when it changed.
 * __rep_lease_count_valid: valid entries, stopping at min.
 */
REP_LEASE_ENTRY *__rep_lease_find(REP_LEASE_ENTRY *table, uint32_t n,
	    int eid);
int	__rep_lease_update(REP_LEASE_ENTRY *le, int eid,
	    const db_timespec *msg_time, const db_timespec *duration,
	    const DB_LSN *lsnp);
uint32_t __rep_lease_count_valid(const REP_LEASE_ENTRY *table, uint32_t n,
	    const db_timespec *now, const DB_LSN *max_perm_lsn, uint32_t min);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REP_REP_ELECT_H */
