/*
 * repmgr/repmgr_int.h --
 *	The replication manager's shared structures: the per-process manager
 *	state (DB_REPMGR), its part of the replication region
 *	(REPMGR_REGION), sites, connections, retries, the input queue, the
 *	acknowledgement waiters, threads and events, and the functions the
 *	manager's files call in each other.  Included after kdb_int.h.
 *
 *	Files: repmgr_wire.h / repmgr_wire.cpp (frames and handshake bytes),
 *	repmgr_posix.cpp (threads, events and sockets on Linux; the table of
 *	per-process states), repmgr_conn.cpp (connection records),
 *	repmgr_sel.cpp (the select thread: accept, connect, read, handshake,
 *	heartbeats), repmgr_msg.cpp / repmgr_elect.cpp / repmgr_method.cpp
 *	(message threads, acknowledged sending, start and stop, elections;
 *	repmgr_msg.h), repmgr_site.cpp / repmgr_stat.cpp (sites, the shared
 *	site list, statistics; repmgr_site.h).
 *
 * GUARDS.  Every field of DB_REPMGR and of the records hanging off it is
 *	read and written under DB_REPMGR.mutex once the manager has started,
 *	except `finished`, which the select thread also reads right after its
 *	wait.  Before start the application configures from one thread and
 *	nothing is locked.  Lock order: DB_REPMGR.mutex, then the region's
 *	mtx_repmgr, then the primary region's mutex; an event's own small
 *	mutex (REPMGR_EVENT) is a leaf taken after any of them.
 *
 * CONNECTION STATES (REPMGR_CONNECTION.state; repmgr_conn.cpp, repmgr_sel.cpp):
 *	outgoing: CONN_CONNECTING --connect done--> CONN_CONNECTED
 *	    (proposal sent) --peer's answer--> CONN_READY
 *	incoming: CONN_NEGOTIATE --versioned proposal answered-->
 *	    CONN_PARAMETERS --peer's parameters--> CONN_READY;
 *	    CONN_NEGOTIATE --version-1 proposal answered--> CONN_READY
 *	CONN_READY --drain wait expired--> CONN_CONGESTED --queue written-->
 *	    CONN_READY; any --failure, supersession, shutdown--> CONN_DEFUNCT
 *	Invariants: (1) a connection is on exactly one of `connections`,
 *	one site's `sub_conns`, or is one site's main connection (ref.conn);
 *	(2) a CONN_DEFUNCT connection has eid -1 and is on `connections`;
 *	(3) only the select thread closes sockets and frees connections,
 *	and never one whose `blockers` is above 0; (4) acknowledgements and
 *	base-replication messages are taken only from a connection in a
 *	ready state, that is one whose handshake completed.
 */
#ifndef KDB_REPMGR_REPMGR_INT_H
#define KDB_REPMGR_REPMGR_INT_H

#include <pthread.h>
#include <sys/queue.h>
#include <sys/uio.h>

#include "rep/rep_int.h"
#include "repmgr/repmgr_wire.h"

/* The local site's own id, as transport and as master id. */
#define	REPMGR_EID_SELF		2147483647
#define	IS_VALID_EID(e)		((e) >= 0)

/* Sockets are file descriptors; -1 is none. */
typedef int repmgr_socket_t;
#define	REPMGR_INVALID_SOCKET	(-1)

/*
 * The wait set of the select thread: slot 0 wakes it (`signaler`), slot 1
 * is the listen socket, the rest are connections.  Connections beyond it
 * are refused (accept) or retried later (connect); they never overflow it.
 * Of the connection slots at most REPMGR_MAX_UNIDENTIFIED belong to
 * accepted connections whose handshake has not finished, so that peers
 * that never finish one cannot take every slot from the group's sites.
 */
#define	REPMGR_WAIT_SLOTS	64
#define	REPMGR_MAX_CONNECTIONS	(REPMGR_WAIT_SLOTS - 2)
#define	REPMGR_MAX_UNIDENTIFIED	16

/*
 * The input queue is bounded by messages and bytes: while it is full the
 * select thread stops reading from ready connections (the peers' sends
 * then back up in TCP) and looks again every REPMGR_QUEUE_FULL_POLL_MS.
 */
#define	REPMGR_INPUT_QUEUE_MAX_MSGS	10000
#define	REPMGR_INPUT_QUEUE_MAX_BYTES	(256U * 1024 * 1024)
#define	REPMGR_QUEUE_FULL_POLL_MS	10

/* Frames queued on one connection before senders block or drop. */
#define	REPMGR_OUT_QUEUE_LIMIT	10

/* -------------------------------------------------------------------------
 * Events (repmgr_posix.cpp).
 *	REPMGR_EVENT: a flag under its own mutex with a condition variable on
 *	CLOCK_MONOTONIC.  An auto-reset event is cleared by the wait that
 *	sees it; a manual-reset one only by __repmgr_event_reset.  A wait
 *	releases the caller's process mutex after taking the event's mutex,
 *	so a signal between the release and the wait is never lost.
 *	REPMGR_WAKER: the select thread's `signaler`, an eventfd the select
 *	thread polls; reading it clears it (auto-reset).
 */
typedef struct __repmgr_event {
	pthread_mutex_t mtx;
	pthread_cond_t cond;
	int	 manual;		/* Manual reset. */
	int	 signalled;
	int	 valid;			/* Created and not yet closed. */
} REPMGR_EVENT;

typedef struct __repmgr_waker {
	int	 fd;			/* eventfd; -1 when none. */
} REPMGR_WAKER;

/* Results of an event wait besides 0 and a system error. */
#define	REPMGR_WAIT_TIMEOUT	ETIMEDOUT
/* A time limit of "no limit". */
#define	REPMGR_WAIT_FOREVER	(-1L)

/* A thread of the manager; its entry routine gets the ENV. */
typedef void *(*repmgr_thread_fn)(void *);
typedef struct __repmgr_thread {
	ENV	*env;
	pthread_t thread;
	repmgr_thread_fn run;
	int	 started;		/* thread is valid (joinable). */
	int	 finished;		/* Set by a thread that ends by itself. */
} REPMGR_THREAD;

/* -------------------------------------------------------------------------
 * Addresses, retries, sites.
 */
typedef struct __repmgr_netaddr {
	char	*host;			/* Owned copy. */
	uint16_t port;			/* Host order. */
	ADDRINFO *address_list;		/* From __os_getaddrinfo; owned. */
	ADDRINFO *current;		/* The entry being tried. */
} REPMGR_NETADDR;

typedef struct __repmgr_retry {
	TAILQ_ENTRY(__repmgr_retry) entries;
	int	 eid;
	db_timespec time;		/* Due, monotonic clock. */
} REPMGR_RETRY;
TAILQ_HEAD(__repmgr_retry_q, __repmgr_retry);

struct __repmgr_connection;
TAILQ_HEAD(__repmgr_conn_list, __repmgr_connection);

#define	SITE_IDLE		1
#define	SITE_CONNECTED		2
#define	SITE_HAS_PRIORITY	0x1

typedef struct __repmgr_site {
	REPMGR_NETADDR net_addr;
	DB_LSN	 max_ack;		/* Highest acknowledged, this gen. */
	uint32_t priority;		/* From the last handshake. */
	db_timespec last_rcvd;		/* Last bytes from it (monotonic). */
	union {
		struct __repmgr_connection *conn; /* SITE_CONNECTED. */
		REPMGR_RETRY *retry;	/* SITE_IDLE, once started. */
	} ref;
	struct __repmgr_conn_list sub_conns;
	uint32_t state;			/* SITE_IDLE, SITE_CONNECTED. */
	uint32_t flags;			/* SITE_HAS_PRIORITY. */

	/* Sites, site list and statistics (repmgr_site.cpp, repmgr_stat.cpp). */
	/* End of the sites block. */
} REPMGR_SITE;

/* -------------------------------------------------------------------------
 * Messages and connections.
 */

/*
 * One base-replication message read from a peer: one block holding this
 * header, the control bytes, then the record bytes at the next multiple
 * of 8; the DBTs point into it and it is freed as one.
 */
typedef struct __repmgr_message {
	TAILQ_ENTRY(__repmgr_message) entries;
	int	 originating_eid;
	size_t	 alloc_size;		/* Bytes of the whole block. */
	DBT	 control;
	DBT	 rec;
} REPMGR_MESSAGE;
TAILQ_HEAD(__repmgr_msg_q, __repmgr_message);

/* One frame waiting on a connection's output queue. */
typedef struct __repmgr_queued_output {
	STAILQ_ENTRY(__repmgr_queued_output) entries;
	REPMGR_FLAT_MSG *msg;		/* Reference counted. */
	size_t	 offset;		/* Bytes of it already written. */
} REPMGR_QUEUED_OUTPUT;
STAILQ_HEAD(__repmgr_out_q, __repmgr_queued_output);

/* Connection states and flags. */
#define	CONN_CONGESTED		1
#define	CONN_CONNECTED		2
#define	CONN_CONNECTING		3
#define	CONN_DEFUNCT		4
#define	CONN_NEGOTIATE		5
#define	CONN_PARAMETERS		6
#define	CONN_READY		7
#define	IS_READY_STATE(s)	((s) == CONN_READY || (s) == CONN_CONGESTED)

#define	CONN_INCOMING		0x1	/* Accepted from the listen socket. */

/* Reader phases. */
#define	READ_SIZES		0
#define	READ_DATA		1

/*
 * Network events a socket is selected for and that occurred
 * (__repmgr_set_events, __repmgr_enum_events).
 */
#define	REPMGR_EV_ACCEPT	0x01
#define	REPMGR_EV_CONNECT	0x02
#define	REPMGR_EV_READ		0x04
#define	REPMGR_EV_WRITE		0x08
#define	REPMGR_EV_CLOSE		0x10

/* What occurred on one socket, with one error code per kind. */
typedef struct __repmgr_net_events {
	uint32_t occurred;		/* REPMGR_EV_*. */
	int	 connect_error;
	int	 read_error;
	int	 write_error;
	int	 close_error;
	int	 accept_error;
} REPMGR_NET_EVENTS;

typedef struct __repmgr_connection {
	TAILQ_ENTRY(__repmgr_connection) entries;
	int	 eid;			/* -1 while unknown or after death. */
	repmgr_socket_t fd;
	uint32_t events;		/* Selected REPMGR_EV_*. */
	uint32_t version;		/* 0 until the handshake settles it. */
	uint32_t flags;			/* CONN_INCOMING. */
	int	 state;			/* CONN_*. */

	struct __repmgr_out_q outbound_queue;
	int	 out_queue_length;
	REPMGR_EVENT drained;		/* Manual reset. */
	int	 blockers;		/* Threads waiting for a drain. */

	int	 reading_phase;		/* READ_SIZES, READ_DATA. */
	REPMGR_IOVECS iovecs;		/* Where the bytes being read go. */
	uint8_t	 msg_type;
	uint32_t control_size_buf;	/* Network order, as read. */
	uint32_t rec_size_buf;
	union {
		REPMGR_MESSAGE *rep_message;	/* REPMGR_REP_MESSAGE. */
		struct {
			DBT cntrl, rec;		/* Other types. */
		} repmgr_msg;
	} input;

	/* Message threads and acknowledgements (repmgr_msg.cpp, repmgr_elect.cpp, repmgr_method.cpp). */
	/* End of the message block. */
} REPMGR_CONNECTION;

/* -------------------------------------------------------------------------
 * Acknowledgement waiters (repmgr_msg.cpp; created by __repmgr_net_init).
 */
typedef struct __repmgr_ack_waiter {
	REPMGR_EVENT event;		/* Auto reset. */
	const DB_LSN *lsnp;		/* Awaited; NULL when idle. */
	int	 next_free;		/* Free list; -1 ends it. */
} REPMGR_ACK_WAITER;

/* Each slot is allocated on its own: its event never moves. */
typedef struct __repmgr_ack_waiters {
	REPMGR_ACK_WAITER **array;	/* size pointers, NULL when unused. */
	int	 size;			/* Slots allocated; 5 at first. */
	int	 next_avail;		/* First never-used slot. */
	int	 first_free;		/* -1: none. */
} REPMGR_ACK_WAITERS;
#define	REPMGR_WAITERS_INITIAL	5

/* Election thread operations. */
#define	ELECT_OP_NONE		0
#define	ELECT_OP_ELECTION	1
#define	ELECT_OP_FAILURE_ELECTION 2
#define	ELECT_OP_REPSTART	3

/* -------------------------------------------------------------------------
 * REPMGR_REGION --
 *	The manager's part of the shared replication state, one per
 *	environment in the primary region; placed and guarded by
 *	repmgr_site.cpp (mtx_repmgr guards every field but the counters,
 *	which are raised without it and may be slightly off).
 */
typedef struct __repmgr_shared_site {
	roff_t	 host;			/* Region offset of the host name. */
	uint16_t port;
} REPMGR_SHARED_SITE;

typedef struct __repmgr_region {
	db_mutex_t mtx_repmgr;
	roff_t	 my_host;		/* INVALID_ROFF when none. */
	uint16_t my_port;
	int	 peer;
	roff_t	 netaddr_off;		/* REPMGR_SHARED_SITE[]. */
	uint32_t site_cnt;
	uint32_t site_max;
	uint32_t siteaddr_seq;
	pid_t	 listener;		/* 0: none. */
	DB_REPMGR_STAT mstat;		/* The five counters. */

	/* Sites, site list and statistics (repmgr_site.cpp, repmgr_stat.cpp). */
	/* End of the sites block. */
} REPMGR_REGION;

/* -------------------------------------------------------------------------
 * DB_REPMGR --
 *	The manager's state of one environment handle in one process.  The
 *	timeouts (ack_timeout, election_retry, connection_retry,
 *	heartbeat_send, heartbeat_monitor) live in the base handle DB_REP.
 *	Guarded by `mutex` after start (see GUARDS above).
 */
typedef struct __db_repmgr {
	ENV	*env;
	DB_REP	*db_rep;		/* env->rep_handle. */
	REPMGR_REGION *region;		/* NULL until attached. */

	int	 nthreads;		/* Message threads started. */
	uint32_t init_policy;		/* repmgr_start flags. */
	int	 perm_policy;		/* Ack policy, DB_REPMGR_ACKS_*. */
	int	 peer;			/* Preferred site; DB_EID_INVALID. */
	int	 master_eid;		/* DB_EID_INVALID, or REPMGR_EID_SELF. */

	REPMGR_THREAD *selector;
	REPMGR_THREAD **messengers;
	REPMGR_THREAD *elect_thread;

	pthread_mutex_t mutex;		/* The process mutex. */
	int	 mutex_valid;
	REPMGR_EVENT queue_nonempty;	/* Manual reset. */
	REPMGR_EVENT check_election;	/* Auto reset. */
	REPMGR_ACK_WAITERS *waiters;	/* Non-NULL while networking runs. */
	REPMGR_WAKER signaler;		/* Wakes the select thread. */

	REPMGR_SITE *sites;		/* Indexed by eid. */
	uint32_t site_cnt;
	uint32_t site_max;
	uint32_t siteaddr_seq;

	struct __repmgr_conn_list connections;
	struct __repmgr_retry_q retries;	/* Earliest first. */

	int	 input_count;		/* Messages in input_queue. */
	size_t	 input_bytes;		/* Their blocks' alloc_size. */
	struct __repmgr_msg_q input_queue;

	repmgr_socket_t listen_fd;	/* Only in the listening process. */
	REPMGR_NETADDR my_addr;
	db_timespec last_bcast;		/* Monotonic. */

	int	 finished;
	int	 kicked_by_handshake;
	int	 found_master;
	int	 takeover_pending;
	int	 operation_needed;	/* ELECT_OP_*. */
	int	 net_started;		/* __repmgr_net_init succeeded. */

	/* Message threads and acknowledgements (repmgr_msg.cpp, repmgr_elect.cpp, repmgr_method.cpp). */
	/* End of the message block. */

	/* Sites, site list and statistics (repmgr_site.cpp, repmgr_stat.cpp). */
	/* End of the sites block. */
} DB_REPMGR;

/* Raise one of the five shared counters, when the region is attached. */
#define	REPMGR_STAT_INC(db_repmgr, field) do {				\
	if ((db_repmgr)->region != NULL)				\
		(db_repmgr)->region->mstat.field++;			\
} while (0)

/* The site of a valid remote eid, else NULL. */
#define	SITE_FROM_EID(dbm, eid)						\
	((eid) >= 0 && (uint32_t)(eid) < (dbm)->site_cnt ?		\
	    &(dbm)->sites[(eid)] : (REPMGR_SITE *)NULL)

#ifdef __cplusplus
extern "C" {
#endif

/*
 * repmgr_posix.cpp: the manager's state of env, kept in its replication
 * handle (DB_REP.repmgr).  __repmgr_handle returns it or NULL; __repmgr_handle_get creates it on
 * first use with the defaults (__repmgr_handle_defaults);
 * __repmgr_handle_forget removes and frees the record itself (the caller
 * has released what hangs off it).
 */
DB_REPMGR *__repmgr_handle(const ENV *env);
int	__repmgr_handle_get(ENV *env, DB_REPMGR **dbmp);
void	__repmgr_handle_forget(ENV *env);
int	__repmgr_handle_defaults(ENV *env, DB_REPMGR *db_repmgr);

/* repmgr_posix.cpp: threads, the process mutex, events, sockets. */
int	__repmgr_thread_start(ENV *env, REPMGR_THREAD *thread);
int	__repmgr_thread_join(REPMGR_THREAD *thread);
int	__repmgr_mutex_create(pthread_mutex_t *mtx);
int	__repmgr_mutex_close(pthread_mutex_t *mtx);
int	__repmgr_lock(pthread_mutex_t *mtx);
int	__repmgr_unlock(pthread_mutex_t *mtx);
/* For assertions: the calling thread holds mtx (debug builds only). */
int	__repmgr_mutex_owned(pthread_mutex_t *mtx);
int	__repmgr_event_create(REPMGR_EVENT *ev, int manual);
int	__repmgr_event_close(REPMGR_EVENT *ev);
int	__repmgr_signal(REPMGR_EVENT *ev);
int	__repmgr_event_reset(REPMGR_EVENT *ev);
/*
 * Release mtx and wait for ev in one step, at most timeout_ms
 * milliseconds (REPMGR_WAIT_FOREVER: no limit); mtx is held again on
 * return in every case.  0 when signalled, REPMGR_WAIT_TIMEOUT, or a
 * system error.
 */
int	__repmgr_event_wait(REPMGR_EVENT *ev, pthread_mutex_t *mtx,
	    long timeout_ms);
int	__repmgr_waker_create(REPMGR_WAKER *w);
void	__repmgr_waker_close(REPMGR_WAKER *w);
int	__repmgr_waker_clear(REPMGR_WAKER *w);
int	__repmgr_wake_main(ENV *env);
int	__repmgr_set_nonblocking(repmgr_socket_t fd);
/*
 * Send each frame at once (no coalescing delay): a record that follows
 * another within one commit must not wait for the peer's delayed TCP
 * acknowledgement of the first.
 */
void	__repmgr_set_nodelay(repmgr_socket_t fd);
int	__repmgr_writev(repmgr_socket_t fd, struct iovec *iov, int count,
	    size_t *byte_countp);
int	__repmgr_readv(repmgr_socket_t fd, struct iovec *iov, int count,
	    size_t *byte_countp);
int	__repmgr_set_events(REPMGR_CONNECTION *conn, uint32_t events);
int	__repmgr_enum_events(repmgr_socket_t fd, uint32_t selected,
	    short revents, REPMGR_NET_EVENTS *nep);
int	__repmgr_socket_close(repmgr_socket_t fd);
/* Whether a socket error means "try again later" (would block). */
int	__repmgr_would_block(int err);
int	__repmgr_net_init(ENV *env, DB_REPMGR *db_repmgr);
int	__repmgr_net_deinit(ENV *env, DB_REPMGR *db_repmgr);
void	__repmgr_waiters_clear(DB_REPMGR *db_repmgr);
/* Monotonic now; a + microseconds; a <= b. */
void	__repmgr_now(db_timespec *tp);
void	__repmgr_time_add_usec(db_timespec *tp, uint32_t usec);
int	__repmgr_time_le(const db_timespec *a, const db_timespec *b);

/* repmgr_conn.cpp: connection records. */
int	__repmgr_new_connection(ENV *env, REPMGR_CONNECTION **connp,
	    repmgr_socket_t fd, int state);
void	__repmgr_reset_for_reading(REPMGR_CONNECTION *conn);
int	__repmgr_disable_connection(ENV *env, REPMGR_CONNECTION *conn);
int	__repmgr_drop_connection(ENV *env, REPMGR_CONNECTION *conn);
int	__repmgr_cleanup_defunct(ENV *env, REPMGR_CONNECTION *conn);
int	__repmgr_close_connection(ENV *env, REPMGR_CONNECTION *conn);
void	__repmgr_free_frame_input(ENV *env, REPMGR_CONNECTION *conn);
void	__repmgr_destroy_connection(ENV *env, REPMGR_CONNECTION *conn);
void	__repmgr_unlink_connection(ENV *env, REPMGR_CONNECTION *conn);
typedef int (*repmgr_conn_fn)(ENV *, REPMGR_CONNECTION *, void *);
int	__repmgr_each_connection(ENV *env, repmgr_conn_fn f, void *arg,
	    int stop_at_error);
/* Live (not defunct) connections, and accepted ones not yet identified. */
int	__repmgr_count_connections(DB_REPMGR *db_repmgr, int *unidentifiedp);

/* repmgr_sel.cpp: the select thread, handshakes, versions, heartbeats. */
void	*__repmgr_select_thread(void *env);
int	__repmgr_select_loop(ENV *env);
int	__repmgr_listen(ENV *env);
int	__repmgr_net_close(ENV *env);
int	__repmgr_try_connect(ENV *env, int eid);
int	__repmgr_propose_version(ENV *env, REPMGR_CONNECTION *conn);
int	__repmgr_send_handshake(ENV *env, REPMGR_CONNECTION *conn,
	    const void *opt, size_t optlen);
int	__repmgr_send_v1_handshake(ENV *env, REPMGR_CONNECTION *conn,
	    const void *buf, size_t len);
int	__repmgr_send_heartbeat(ENV *env);
int	__repmgr_compute_timeout(ENV *env, long *timeout_msp);
int	__repmgr_check_timeouts(ENV *env);
int	__repmgr_conn_events(ENV *env, REPMGR_CONNECTION *conn,
	    short revents);
int	__repmgr_read_data(ENV *env, REPMGR_CONNECTION *conn);
/*
 * The largest control and record part a frame of each type may announce;
 * a larger one drops the connection before anything is allocated.
 */
uint32_t __repmgr_max_control(ENV *env, uint8_t type);
uint32_t __repmgr_max_record(ENV *env, uint8_t type);
/* Verbose progress line of the manager (DB_VERB_REPMGR_MISC). */
void	__repmgr_verbose(ENV *env, const char *fmt, ...) DB_PRINTFLIKE(2, 3);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REPMGR_REPMGR_INT_H */
