/*
 * rep/rep_int.h --
 *	What the replication files share among themselves: the region record
 *	REP with its state bits, the internal result codes, the throttle and
 *	bulk-buffer descriptions, and the functions of the region, gates,
 *	sending, message dispatch, log requests and log application.
 *	Included after kdb_int.h by the files of storage/rep/ and by tests.
 *
 *	Files: rep_region.cpp (region, generation files, gates, lockouts,
 *	events), rep_start.cpp (master and client roles), rep_send.cpp
 *	(sending, throttle, bulk buffers), rep_dispatch.cpp (incoming
 *	messages, adopting a master, pacing), rep_log.cpp (log requests and
 *	log messages), rep_apply.cpp (applying log records on a client),
 *	rep_stat.cpp (statistics and verbose output), rep_method.cpp (the
 *	handle and the DB_ENV->rep_* methods), rep_wire.h / rep_wire.cpp (the
 *	wire format).  Elections and leases (rep_elect.cpp, rep_lease.cpp) are
 *	rep_elect.h's; verification and internal initialisation
 *	(rep_verify.cpp, rep_init.cpp, rep_backup.cpp, rep_page.cpp)
 *	rep_init.h's.  rep.h is what the rest of the engine sees.
 *
 * STATE OF A SITE (flags of REP, all changed under region_mtx):
 *	none --rep_start(CLIENT)--> REP_F_CLIENT
 *	none|client --rep_start(MASTER)--> REP_F_MASTER
 *	client: adopting a master sets REP_F_RECOVER_VERIFY (log has records)
 *	    or REP_F_RECOVER_UPDATE (log empty); verification and internal
 *	    initialisation clear them; a client with none of the
 *	    synchronising bits (REP_F_SYNC_MASK) applies live log records.
 *	Invariants: (1) REP_F_CLIENT and REP_F_MASTER are never both set;
 *	(2) a master holds none of the four recover bits; (3) a lockout bit
 *	is cleared by the code that set it.
 */
#ifndef KDB_REP_REP_INT_H
#define KDB_REP_REP_INT_H

#include "rep/rep_wire.h"
#include "rep/rep_elect.h"
#include "rep/rep_init.h"

/* Internal result codes; none reaches the application. */
#define	DB_REP_INIT_LOG_DONE	(-30893)
#define	DB_BULK_OVERFLOW	(-30895)
#define	DB_EVENT_NOT_HANDLED	(-30897)

/* Files of replication in the environment home. */
#define	REP_GENNAME		"__db.rep.gen"
#define	REP_EGENNAME		"__db.rep.egen"
#define	REPDBNAME		"__db.rep.db"

/*
 * State bits of REP.flags: bit, constant, printed name.  One list for the
 * constants and the state printer's name table.
 */
#define	REP_STATE_FLAGS(X)						\
	X(0x1, REP_F_ABBREVIATED)					\
	X(0x2, REP_F_APP_BASEAPI)					\
	X(0x4, REP_F_APP_REPMGR)					\
	X(0x8, REP_F_CLIENT)						\
	X(0x10, REP_F_DELAY)						\
	X(0x20, REP_F_EGENUPDATE)					\
	X(0x40, REP_F_EPHASE0)						\
	X(0x80, REP_F_EPHASE1)						\
	X(0x100, REP_F_EPHASE2)						\
	X(0x200, REP_F_GROUP_ESTD)					\
	X(0x400, REP_F_INREPELECT)					\
	X(0x800, REP_F_INREPSTART)					\
	X(0x1000, REP_F_LEASE_EXPIRED)					\
	X(0x2000, REP_F_MASTER)						\
	X(0x4000, REP_F_MASTERELECT)					\
	X(0x8000, REP_F_NEWFILE)					\
	X(0x10000, REP_F_NIMDBS_LOADED)					\
	X(0x20000, REP_F_NOARCHIVE)					\
	X(0x40000, REP_F_READY_API)					\
	X(0x80000, REP_F_READY_APPLY)					\
	X(0x100000, REP_F_READY_MSG)					\
	X(0x200000, REP_F_READY_OP)					\
	X(0x400000, REP_F_RECOVER_LOG)					\
	X(0x800000, REP_F_RECOVER_PAGE)					\
	X(0x1000000, REP_F_RECOVER_UPDATE)				\
	X(0x2000000, REP_F_RECOVER_VERIFY)				\
	X(0x4000000, REP_F_SKIPPED_APPLY)				\
	X(0x8000000, REP_F_START_CALLED)				\
	X(0x10000000, REP_F_TALLY)

#define	REP_STATE_FLAG_DEFINE(bit, c)	c = bit,
enum { REP_STATE_FLAGS(REP_STATE_FLAG_DEFINE) };
#undef	REP_STATE_FLAG_DEFINE

/* A client is synchronising while any of these is set. */
#define	REP_F_SYNC_MASK		(REP_F_READY_API | REP_F_RECOVER_LOG |	\
	REP_F_RECOVER_PAGE | REP_F_RECOVER_UPDATE | REP_F_RECOVER_VERIFY)
#define	REP_F_RECOVER_MASK	(REP_F_RECOVER_LOG | REP_F_RECOVER_PAGE | \
	REP_F_RECOVER_UPDATE | REP_F_RECOVER_VERIFY)

/*
 * For assertions: the site's role keeps invariants 1 and 2 (a master is
 * no client and holds no recover bit).
 */
#define	REP_ROLE_SOUND(rep)						\
	(!F_ISSET(rep, REP_F_MASTER) ||					\
	    !F_ISSET(rep, REP_F_CLIENT | REP_F_RECOVER_MASK))

/* The size of a private bulk buffer and the space one record takes. */
#define	REP_BULK_BUFSIZE	1048576
#define	REP_BULK_RECORD_OVERHEAD 20
#define	BULK_IN_TRANSIT		0x1

/* Whole seconds after which a stale environment lockout is cleared. */
#define	REP_LOCKOUT_STALE_SEC	30

/*
 * REP --
 *	The replication state shared by every process of one environment, a
 *	block of the primary region (REGENV.rep_off).  Guards:
 *	  region_mtx	   every field not listed below; flags may be read
 *			   without it for a one-bit quick decision
 *	  bookkeeping_mtx  the client log state block (waiting_lsn to
 *			   last_ts) with the log region's ready_lsn and
 *			   max_perm_lsn, the bookkeeping database, the bulk
 *			   buffers
 *	  event_mtx	   newmaster_notified_gen
 *	  set at creation, read-only after: the four mutex ids
 *	Statistics (stat) are counted under region_mtx where the code holds
 *	it and without it on the send path; they may be slightly off.
 */
typedef struct __rep {
	db_mutex_t region_mtx;
	db_mutex_t bookkeeping_mtx;
	db_mutex_t checkpoint_mtx;
	db_mutex_t event_mtx;
	int	 eid;			/* This site's id. */
	int	 master_id;		/* DB_EID_INVALID: none known. */
	uint32_t version;		/* Message version spoken. */
	uint32_t egen;			/* Election generation. */
	uint32_t gen;			/* Master generation. */
	int	 config_nsites;
	uint32_t election_timeout;	/* Microseconds. */
	uint32_t full_election_timeout;
	uint32_t checkpoint_delay;
	uint32_t limit_gbytes;		/* Per-request send limit. */
	uint32_t limit_bytes;
	db_timespec request_min;	/* Re-request waits. */
	db_timespec request_max;
	uint32_t apply_th;		/* Threads inside rep_apply. */
	uint32_t msg_th;		/* Threads processing messages. */
	uint32_t handle_cnt;		/* Calls inside the handle gates. */
	uint32_t op_cnt;		/* Operations inside the op gates. */
	DB_LSN	 ckp_lsn;		/* Sync owed when apply reaches it. */
	DB_LSN	 max_prepare_lsn;
	uint32_t newmaster_notified_gen;
	int	 priority;		/* Election priority. */
	uint32_t lease_timeout;		/* Microseconds. */
	uint32_t skew_fast;		/* Clock-skew ratio. */
	uint32_t skew_slow;
	uint32_t pad0;

	/*
	 * The client log state (bookkeeping_mtx): first record queued after
	 * a gap, highest LSN requested, LSN being verified, previous
	 * checkpoint seen while verifying, highest lease stamp applied; the
	 * current wait before a request is repeated, when the last request
	 * was made or record arrived, and when the last record was queued.
	 */
	DB_LSN	 waiting_lsn;
	DB_LSN	 max_wait_lsn;
	DB_LSN	 verify_lsn;
	DB_LSN	 prev_ckp;
	db_timespec max_lease_ts;
	db_timespec wait_ts;
	db_timespec rcvd_ts;
	db_timespec last_ts;

	/* Elections and leases (rep_elect.cpp, rep_lease.cpp). */
	REP_ELECT elect;
	/* End of the elections and leases block. */

	/*
	 * Client verification and internal initialisation (rep_verify.cpp,
	 * rep_init.cpp, rep_page.cpp, rep_backup.cpp).
	 */
	uint32_t nfiles;
	uint32_t curfile;
	void	*curinfo;		/* __rep_fileinfo_args of curfile. */
	uint8_t	*nextinfo;
	uint8_t	*originfo;
	uint32_t infolen;
	uint32_t originfolen;
	uint32_t infoversion;
	uint32_t first_vers;
	DB_LSN	 first_lsn;		/* Log fetched after the pages. */
	DB_LSN	 last_lsn;		/* End of the log phase. */
	uint32_t ready_pg;
	uint32_t waiting_pg;
	uint32_t max_wait_pg;
	uint32_t npages;
	void	*file_mpf;
	DB	*file_dbp;
	DBC	*queue_dbc;
	/* End of the verification and internal initialisation block. */

	DB_REP_STAT stat;		/* The counters of DB_ENV->rep_stat. */
	uint32_t config_flags;		/* DB_REP_CONF_*. */
	uint32_t flags;			/* REP_F_*. */
	/*
	 * The replication manager's block (sites, local address, counters),
	 * 0 until the manager places it; set under the primary region's
	 * mutex.
	 */
	roff_t	 repmgr_off;
} REP;

/* Throttle state of one request's answer (on the caller's stack). */
typedef struct __rep_throttle {
	DB_LSN	 lsn;
	DBT	*data_dbt;
	uint32_t gbytes;
	uint32_t bytes;
	uint32_t type;			/* REP_LOG/REP_PAGE, then _MORE. */
} REP_THROTTLE_STATE;
#define	REP_THROTTLE_ONLY	0x1

/* A bulk buffer: the master's log buffer or a private one. */
typedef struct __rep_bulk_buffer {
	uint8_t	*addr;
	size_t	*offp;			/* Bytes filled. */
	uint32_t len;
	uint32_t type;			/* REP_BULK_LOG or REP_BULK_PAGE. */
	DB_LSN	 lsn;			/* LSN of the first record. */
	int	 eid;
	uint32_t *flagsp;		/* BULK_IN_TRANSIT. */
} REP_BULK_BUFFER;

/* The region of an environment, NULL when it has none. */
#define	REP_REGION(env)							\
	((env)->rep_handle == NULL ? (REP *)NULL : (env)->rep_handle->region)

#ifdef __cplusplus
extern "C" {
#endif

/* rep_region.cpp */
int	__rep_gen_file_read(ENV *env, REP *rep);
int	__rep_egen_file_read(ENV *env, REP *rep);
int	__rep_gen_file_write(ENV *env, REP *rep, uint32_t gen);
int	__rep_egen_file_write(ENV *env, REP *rep, uint32_t egen);
int	__rep_lock_out_api(ENV *env, REP *rep);
int	__rep_lock_out_apply(ENV *env, REP *rep, uint32_t threshold);
int	__rep_lock_out_messages(ENV *env, REP *rep, uint32_t threshold);
/*
 * After a lockout failed (region_mtx not held then): clear flags under
 * region_mtx when it can still be taken, else leave them.
 */
void	__rep_lockout_abandon(ENV *env, REP *rep, uint32_t flags);
void	__rep_election_finished(ENV *env, REP *rep, int found_master);
void	__rep_event_notify(ENV *env, uint32_t event, void *info);
int	__rep_notify_new_master(ENV *env, uint32_t gen, int master);
int	__rep_notify_startup_done(ENV *env, uint32_t gen, int master);
int	__rep_region_lock(ENV *env, REP *rep);
int	__rep_region_unlock(ENV *env, REP *rep);
int	__rep_close_bookkeeping(ENV *env);
void	__rep_set_timestamp(ENV *env);
int	__repmgr_note_event(ENV *env, uint32_t event, void *info);
int	__repmgr_auto_join_check(ENV *env);
/*
 * The replication manager's part of the region and of the handle
 * (repmgr/repmgr_site.cpp): placed or joined when the region is created or
 * joined, left when the process detaches, freed with the handle.
 */
int	__repmgr_region_attach(ENV *env, REP *rep, int created);
int	__repmgr_region_release(ENV *env);
void	__repmgr_env_destroy(ENV *env);
int	__rep_env_locked_out(ENV *env);

/* rep_start.cpp */
int	__rep_start_int(ENV *env, DBT *cdata, uint32_t flags);
int	__rep_discard_restored_prepared(ENV *env);

/* rep_send.cpp */
int	__rep_send_message(ENV *env, int eid, uint32_t rtype,
	    const DB_LSN *lsnp, const DBT *dbt, uint32_t ctlflags,
	    uint32_t repflags);
int	__rep_throttle_send(ENV *env, int eid, REP_THROTTLE_STATE *repth,
	    uint32_t mode, uint32_t ctlflags);
int	__rep_bulk_setup(ENV *env, REP_BULK_BUFFER *bulk, int eid,
	    size_t *offp, uint32_t *flagsp, uint32_t type);
int	__rep_bulk_msg(ENV *env, REP_BULK_BUFFER *bulk,
	    REP_THROTTLE_STATE *repth, const DB_LSN *lsnp, const DBT *dbt,
	    uint32_t ctlflags);
int	__rep_send_bulk(ENV *env, REP_BULK_BUFFER *bulk, uint32_t ctlflags);
int	__rep_bulk_release(ENV *env, REP_BULK_BUFFER *bulk,
	    uint32_t ctlflags);
int	__rep_log_bulk_flush(ENV *env);
void	__rep_vote_send(ENV *env, const DB_LSN *lsnp, uint32_t nsites,
	    uint32_t nvotes, uint32_t priority, uint32_t tiebreaker,
	    uint32_t egen, int eid, uint32_t vtype, uint32_t ctlflags);

/* rep_dispatch.cpp */
int	__rep_dispatch_message(ENV *env, DBT *control, DBT *rec, int eid,
	    DB_LSN *ret_lsnp);
int	__rep_adopt_master(ENV *env, const __rep_control_args *rp, int eid);
int	__rep_init_from_empty_log(ENV *env, int master);
int	__rep_skip_message(ENV *env, REP *rep, int eid, uint32_t rectype);
int	__rep_request_due(ENV *env, REP *rep);
int	__rep_resend_request(ENV *env, int rereq);
void	__rep_timespec_add(db_timespec *t, const db_timespec *d);
int	__rep_timespec_cmp(const db_timespec *a, const db_timespec *b);

/* rep_log.cpp */
int	__rep_logreq_answer(ENV *env, const __rep_control_args *rp,
	    const DBT *rec, int eid);
int	__rep_allreq_answer(ENV *env, const __rep_control_args *rp, int eid);
int	__rep_log_receive(ENV *env, DB_THREAD_INFO *ip,
	    const __rep_control_args *rp, DBT *rec, int64_t savetime,
	    DB_LSN *ret_lsnp);
int	__rep_bulk_log_receive(ENV *env, DB_THREAD_INFO *ip,
	    const __rep_control_args *rp, DBT *rec, int64_t savetime,
	    DB_LSN *ret_lsnp);
int	__rep_request_log_gap(ENV *env, REP *rep, const DB_LSN *lsnp,
	    uint32_t gapflags);
int	__rep_log_complete(ENV *env, REP *rep, int64_t savetime,
	    const DB_LSN *last_lsnp);
int	__rep_newfile_check(ENV *env, DB_LOGC *logc, REP *rep,
	    const __rep_control_args *rp, int eid);

/* rep_apply.cpp */
int	__rep_apply(ENV *env, DB_THREAD_INFO *ip, const __rep_control_args *rp,
	    DBT *rec, DB_LSN *ret_lsnp, int *is_dupp, DB_LSN *last_lsnp);
/*
 * Open a client database on demand: which 0 the bookkeeping database
 * "__db.rep.db" (DB_REP bookkeeping_db), else the page database
 * "__db.reppg.db" (REP file_dbp); startup first removes an old copy.
 */
#define	REPPGNAME		"__db.reppg.db"
int	__rep_bookkeeping_open(ENV *env, int startup, int which);

int	__rep_apply_txn_records(ENV *env, DB_THREAD_INFO *ip,
	    const DB_LSN *prevp, const DBT *locks);

/* rep_stat.cpp */
int	__rep_stat_int(ENV *env, DB_REP_STAT **statp, uint32_t flags);
int	__rep_stat_print_int(ENV *env, uint32_t flags);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REP_REP_INT_H */
