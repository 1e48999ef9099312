/*
 * rep/rep.h --
 *	Replication and the replication manager as the environment sees them:
 *	the per-process handle, the region part, the API gates and the
 *	DB_ENV->rep_* and repmgr_* methods (rep/rep_method.cpp,
 *	repmgr/repmgr_method.cpp).  The wire format is rep/rep_wire.h.
 *
 *	Every environment handle has a replication handle (DB_REP) from
 *	db_env_create on, which holds the configuration set before open.
 *	Until the replication region is built no environment has one
 *	(region stays NULL), so no environment is replicated: the gates
 *	pass, the configuration methods are refused once the environment is
 *	open, and the operations that need the region report that the
 *	environment was not configured for replication.
 */
#ifndef KDB_REP_REP_H
#define KDB_REP_REP_H

struct __rep;			/* Shared replication state (region). */
typedef struct __db_rep DB_REP;

/* The application's send function (DB_ENV->rep_set_transport). */
typedef int (*rep_send_fn)(DB_ENV *, const DBT *, const DBT *,
    const DB_LSN *, int, uint32_t);

/*
 * DB_REP --
 *	The per-process replication handle, one per environment handle.
 *
 *	Two homes of the configuration: until the environment is opened
 *	with replication (region NULL) the set and get methods read and
 *	write the fields from eid to lease_timeout here; once the region
 *	exists they are copied into it and its copies are the ones used.
 *	send, bookkeeping_db, bulk, flags and the replication manager's
 *	timeouts always live here.  The handle is configured by one thread
 *	before its environment's threads use replication; nothing guards it.
 */
struct __db_rep {
	int32_t	 eid;			/* This site's id; DB_EID_INVALID. */
	uint32_t limit_gbytes;		/* Send limit per request... */
	uint32_t limit_bytes;		/* ... bytes below 2^30. */
	db_timespec request_min;	/* Re-request waits. */
	db_timespec request_max;
	uint32_t skew_fast;		/* Clock-skew ratio. */
	uint32_t skew_slow;
	uint32_t config_flags;		/* DB_REP_CONF_*, DB_REPMGR_CONF_*. */
	uint32_t config_nsites;		/* DB_ENV->rep_set_nsites. */
	uint32_t election_timeout;	/* Microseconds, as all timeouts. */
	uint32_t full_election_timeout;	/* 0: none. */
	uint32_t checkpoint_delay;
	uint32_t priority;		/* 0: never electable. */
	uint32_t lease_timeout;
	rep_send_fn send;		/* The transport; NULL until set. */
	DB	*bookkeeping_db;	/* "__db.rep.db" while open. */
	struct __rep *region;		/* Shared state; NULL until open. */
	uint8_t	*bulk;			/* The log region's bulk buffer. */
	struct __db_repmgr *repmgr;	/* The manager's state; NULL until
					   first used (repmgr/). */

#define	DBREP_APP_BASEAPI	0x1	/* A base-replication application. */
#define	DBREP_APP_REPMGR	0x2	/* A replication-manager one. */
#define	DBREP_OPENFILES		0x4
	uint32_t flags;

	/* The replication manager's timeouts, microseconds. */
	uint32_t ack_timeout;
	uint32_t election_retry;
	uint32_t connection_retry;
	uint32_t heartbeat_send;	/* 0: none. */
	uint32_t heartbeat_monitor;	/* 0: none. */
};

/* Configuration bits DB_ENV->rep_set_config accepts. */
#define	REP_CONFIG_BITS		0x7fU

#ifdef __cplusplus
extern "C" {
#endif

int	__rep_handle_create(DB_ENV *dbenv);
void	__rep_handle_destroy(DB_ENV *dbenv);
int	__rep_region_attach(ENV *env);
int	__rep_region_detach(ENV *env);
int	__rep_close_handles(ENV *env);
int	__rep_init_cleanup(ENV *env);
int	__rep_api_enter_env(ENV *env, int checklock);
int	__rep_api_enter_env_nowait(ENV *env);
int	__rep_api_leave(ENV *env);
int	__rep_stat_print(ENV *env, uint32_t flags);
/*
 * Whether the environment is replicated: it has a replication region.
 * Inline, as every database get, put and cursor step asks.
 */
static inline int
__rep_is_replicated(const ENV *env)
{
	return (env->rep_handle != NULL && env->rep_handle->region != NULL);
}
int	__rep_api_enter_db(DB *dbp, int checkgen, int checklock,
	    int return_now);
int	__rep_archive_blocked(ENV *env);
int	__op_rep_enter(ENV *env);
int	__op_rep_leave(ENV *env);
/*
 * A replication client: its log holds only the master's records, so it
 * writes none of its own (file operations, diagnostic records).
 */
int	__rep_is_client(ENV *env);
#define	IS_REP_CLIENT(env)	__rep_is_client(env)
/*
 * A replication master: its commits carry the lock lists clients take
 * before they replay them.
 */
int	__rep_is_master(ENV *env);
/*
 * Any environment, after a successful read through a DB handle or cursor
 * and before a transaction commits: 0 unless this site is a master using
 * leases whose grants have run out (DB_REP_LEASE_EXPIRED).
 */
int	__rep_lease_check_op(ENV *env);
/* Replication is configured: a replication handle with a region. */
int	__rep_configured(ENV *env);
/* A client receiving pages (REP_F_CLIENT and REP_F_RECOVER_PAGE). */
int	__rep_client_page_recovery(ENV *env);

/*
 * The log writer's hook: on a master, send a record just written (and the
 * new-file announcement when it began a file) to the clients.
 */
int	__rep_log_record_sent(ENV *env, const DB_LSN *lsnp, const DBT *rec,
	    uint32_t put_flags, const DB_LSN *newfile_lsnp);

int	__repmgr_shutdown(ENV *env);
int	__repmgr_check_listener(ENV *env);

/*
 * Output (rep/rep_stat.cpp): the text of a statistics record; verbose
 * lines, printed by callers only when __rep_verbose_on(env, category);
 * one message's control header in words under DB_VERB_REP_MSGS.
 */
struct __rep_control;
void	__rep_stat_print_record(ENV *env, const DB_REP_STAT *sp,
	    uint32_t flags);
int	__rep_verbose_on(const ENV *env, uint32_t category);
void	__rep_verbose_msg(ENV *env, const char *fmt, ...)
	    DB_PRINTFLIKE(2, 3);
/* A verbose line printed only when category is on. */
void	__rep_verbose_cat(ENV *env, uint32_t category, const char *fmt, ...)
	    DB_PRINTFLIKE(3, 4);
void	__rep_message_print(ENV *env, int eid,
	    const struct __rep_control *rp, const char *label,
	    uint32_t send_flags);

/* Key order of the client bookkeeping database. */
int	__rep_lsn_key_compare(DB *dbp, const DBT *a, const DBT *b);

/* Store the send function and this site's id (rep_set_transport). */
int	__rep_install_transport(ENV *env, int eid, rep_send_fn f_send);

/* Install the replication slots of the method table. */
void	__rep_dbenv_methods(DB_ENV *dbenv);
void	__repmgr_dbenv_methods(DB_ENV *dbenv);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REP_REP_H */
