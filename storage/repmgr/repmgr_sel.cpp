/*
 * repmgr/repmgr_sel.cpp --
 *	The select thread: one per process that runs the manager.  It owns
 *	all socket input: accepts on the listen socket, makes and retries
 *	outgoing connections, reads frames, runs the handshake and version
 *	negotiation, writes queued output when a socket becomes writable,
 *	sends and watches heartbeats, and frees dead connections.  Messages
 *	go to the message threads through the input queue, acknowledgements
 *	to the waiting senders (repmgr_msg.cpp).
 *
 * ROUND: under the process mutex build the wait set (slot 0 `signaler`,
 *	slot 1 the listen socket, then every live connection; defunct ones
 *	are cleaned up instead), compute the timeout, release the mutex and
 *	poll(); take the mutex again and handle every slot that is ready,
 *	then the timers when their deadline has passed.
 *
 * READER of a connection: READ_SIZES (9 header bytes) -> READ_DATA
 *	(control and record, skipped when both are empty) -> processed ->
 *	READ_SIZES.  Every length a peer announces is checked against the
 *	largest part a frame of its type can carry before anything is
 *	allocated (__repmgr_max_control, __repmgr_max_record); a frame of an
 *	unknown type or with a larger length drops the connection.
 *
 * HANDSHAKE (connection states in repmgr_int.h):
 *	connecting side: connected -> send proposal (v1 control, host, NUL,
 *	    proposal (1, 3), pad) -> CONN_CONNECTED -> peer's answer: with a
 *	    confirmation adopt its version, read its parameters and send
 *	    ours -> CONN_READY; without one the peer is a version-1 site.
 *	accepting side: CONN_NEGOTIATE -> proposal: choose a version, send
 *	    parameters with the confirmation -> CONN_PARAMETERS -> peer's
 *	    parameters -> CONN_READY; a version-1 handshake is answered with
 *	    ours -> CONN_READY.
 *	Only a connection in a ready state delivers acknowledgements and
 *	base-replication messages.
 *
 * Every failure of one connection is DB_REP_UNAVAIL and drops that
 * connection only; resource failures end the loop, and the thread then
 * stops the manager (__repmgr_thread_failure).
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Handshake parts: the longest host name, and the records around it. */
#define	REPMGR_MAX_HOST_LEN	1025
#define	REPMGR_MAX_HANDSHAKE_CONTROL	64
// The sum of a handshake record's parts as __repmgr_propose_version builds them: host name, its
// NUL, the version proposal and one pad byte.
#define	REPMGR_MAX_HANDSHAKE_RECORD					\
	(REPMGR_MAX_HOST_LEN + 1 + __REPMGR_VERSION_PROPOSAL_SIZE + 1)
/* A base-replication control header is at most 48 bytes. */
#define	REPMGR_MAX_REP_CONTROL	256
/* Room beyond the largest log record or bulk buffer: file lists, pages. */
#define	REPMGR_RECORD_SLACK	(1024U * 1024)

static int __repmgr_accept(ENV *, DB_REPMGR *);
static int __repmgr_connect_site(ENV *, int);
static int __repmgr_dispatch_sizes(ENV *, REPMGR_CONNECTION *);
static int __repmgr_dispatch_frame(ENV *, REPMGR_CONNECTION *);
static int __repmgr_answer_proposal(ENV *, REPMGR_CONNECTION *);
static int __repmgr_split_rec(ENV *, REPMGR_CONNECTION *, const char **,
    const uint8_t **, size_t *);
static int __repmgr_read_version_response(ENV *, REPMGR_CONNECTION *);
static int __repmgr_read_handshake(ENV *, REPMGR_CONNECTION *,
    const char *);
static int __repmgr_read_v1_handshake(ENV *, REPMGR_CONNECTION *,
    const char *);
static int __repmgr_accept_handshake(ENV *, REPMGR_CONNECTION *,
    const char *, unsigned int, uint32_t, uint32_t);

// NULL until __repmgr_handle_get has set up the manager's state. In this file __repmgr_net_close
// alone tests for that; the other callers run only once the state exists.
static DB_REPMGR *
__repmgr_dbm(ENV *env)
{
	return (__repmgr_handle(env));
}

/* The priority this site announces: the region's, else the handle's. */
static uint32_t
__repmgr_my_priority(ENV *env)
{
	REP *rep;

	if ((rep = REP_REGION(env)) != NULL)
		return ((uint32_t)rep->priority);
	return (env->rep_handle == NULL ? 0 : env->rep_handle->priority);
}

// Reaching either limit pauses input: __repmgr_read_data stops after the part in hand,
// __repmgr_add_to_wait_set leaves out POLLIN for ready connections, and __repmgr_compute_timeout
// shortens the wait. Unread bytes stay in the socket, so a fast peer is slowed by TCP instead of
// filling memory here.
static int
__repmgr_queue_full(const DB_REPMGR *dbm)
{
	return (dbm->input_count >= REPMGR_INPUT_QUEUE_MAX_MSGS ||
	    dbm->input_bytes >= REPMGR_INPUT_QUEUE_MAX_BYTES);
}

/* -------------------------------------------------------------------------
 * Frame limits.
 */
uint32_t
__repmgr_max_control(ENV *env, uint8_t type)
{
	(void)env;
	switch (type) {
	case REPMGR_REP_MESSAGE:
		return (REPMGR_MAX_REP_CONTROL);
	case REPMGR_ACK:
	case REPMGR_HANDSHAKE:
	case REPMGR_HEARTBEAT:
		return (REPMGR_MAX_HANDSHAKE_CONTROL);
	// With a limit of 0, a frame of a type not listed here can carry no control bytes at all.
	default:
		return (0);
	}
}

/*
 * The largest record a base-replication message carries: one log record
 * of the configured log file size, or a bulk buffer, with room for a
 * page or a file list besides.
 */
uint32_t
__repmgr_max_record(ENV *env, uint8_t type)
{
	uint32_t lg_max, max;

	switch (type) {
	case REPMGR_REP_MESSAGE:
		lg_max = 0;
		// If the log file size can't be had, lg_max is 0 and the bulk buffer size alone sets the
		// limit.
		if (env->dbenv->get_lg_max == NULL ||
		    env->dbenv->get_lg_max(env->dbenv, &lg_max) != 0)
			lg_max = 0;
		// The larger of the two counts. With 10 MB log files, if that is more than
		// REP_BULK_BUFSIZE, the limit is 10 MB plus the 1 MB of slack, 11 MB.
		max = lg_max > REP_BULK_BUFSIZE ? lg_max : REP_BULK_BUFSIZE;
		return (max + REPMGR_RECORD_SLACK);
	case REPMGR_HANDSHAKE:
		return (REPMGR_MAX_HANDSHAKE_RECORD);
	case REPMGR_ACK:
	case REPMGR_HEARTBEAT:
		return (REPMGR_MAX_HANDSHAKE_CONTROL);
	default:
		return (0);
	}
}

/* -------------------------------------------------------------------------
 * Handshake senders.
 */
int
__repmgr_send_v1_handshake(ENV *env, REPMGR_CONNECTION *conn,
    const void *buf, size_t len)
{
	// This form opens every outgoing connection, whatever version is settled on later, and also
	// answers a version-1 site. The two differ in buf: __repmgr_propose_version passes host, NUL
	// and a proposal, __repmgr_answer_proposal passes host and NUL only.
	DB_REPMGR *dbm;
	REPMGR_V1_HANDSHAKE hs;
	DBT cntrl, rec;

	dbm = __repmgr_dbm(env);
	__repmgr_v1_handshake_build(dbm->my_addr.port,
	    __repmgr_my_priority(env), &hs);
	memset(&cntrl, 0, sizeof(cntrl));
	memset(&rec, 0, sizeof(rec));
	cntrl.data = &hs;
	cntrl.size = sizeof(hs);
	rec.data = (void *)buf;
	rec.size = (uint32_t)len;
	// The last argument, blockable, is 0 because this runs on the select thread. That thread is
	// the one that flushes queued output, so waiting here for a queue to drain would be waiting
	// for itself.
	return (__repmgr_send_frame(env, conn, REPMGR_HANDSHAKE, &cntrl, &rec,
	    0));
}

/* host, NUL, then the extra bytes: the record of a handshake. */
static int
__repmgr_handshake_rec(ENV *env, const void *extra, size_t extra_len,
    uint8_t **bufp, size_t *lenp)
{
	DB_REPMGR *dbm;
	size_t hlen;
	uint8_t *buf;

	dbm = __repmgr_dbm(env);
	hlen = strlen(dbm->my_addr.host);
	// The caller owns the buffer on success and must free it. For host "alpha" and 9 extra bytes
	// it holds 5 + 1 + 9 = 15 bytes.
	DB_RET(__os_malloc(env, hlen + 1 + extra_len, &buf));
	// Copying hlen + 1 bytes takes the NUL along; it is the boundary between the host name and the
	// extra bytes for the reader.
	memcpy(buf, dbm->my_addr.host, hlen + 1);
	if (extra_len != 0)
		memcpy(buf + hlen + 1, extra, extra_len);
	*bufp = buf;
	*lenp = hlen + 1 + extra_len;
	return (0);
}

int
__repmgr_propose_version(ENV *env, REPMGR_CONNECTION *conn)
{
	__repmgr_version_proposal_args prop;
	uint8_t extra[__REPMGR_VERSION_PROPOSAL_SIZE + 1], *rec;
	size_t len;
	int ret;

	// The range is carried after the host name of an otherwise ordinary version-1 handshake. The
	// accepting side tells the two apart by whether anything follows the NUL.
	prop.min = REPMGR_MIN_VERSION;
	prop.max = DB_REPMGR_VERSION;
	__repmgr_version_proposal_encode(env, &prop, extra);
	extra[__REPMGR_VERSION_PROPOSAL_SIZE] = 0;	/* The pad byte. */
	DB_RET(__repmgr_handshake_rec(env, extra, sizeof(extra), &rec, &len));
	ret = __repmgr_send_v1_handshake(env, conn, rec, len);
	__os_free(env, rec);
	return (ret);
}

int
__repmgr_send_handshake(ENV *env, REPMGR_CONNECTION *conn, const void *opt,
    size_t optlen)
{
	DB_REPMGR *dbm;
	__repmgr_handshake_args hs;
	__repmgr_v2handshake_args v2hs;
	uint8_t buf[__REPMGR_HANDSHAKE_SIZE], *rec;
	DBT cntrl, recdbt;
	size_t len;
	int ret;

	dbm = __repmgr_dbm(env);
	memset(&cntrl, 0, sizeof(cntrl));
	cntrl.data = buf;
	// conn->version must be set before this call, since it picks the encoding. Version 1 has its
	// own sender, __repmgr_send_v1_handshake, so here it falls to the default and costs the
	// connection.
	switch (conn->version) {
	case 2:
		/* The subordinate mark cannot be expressed in version 2. */
		if (dbm->listen_fd == REPMGR_INVALID_SOCKET)
			return (DB_REP_UNAVAIL);
		v2hs.port = dbm->my_addr.port;
		v2hs.priority = __repmgr_my_priority(env);
		__repmgr_v2handshake_encode(env, &v2hs, buf);
		cntrl.size = __REPMGR_V2HANDSHAKE_SIZE;
		break;
	case 3:
		hs.port = dbm->my_addr.port;
		hs.priority = __repmgr_my_priority(env);
		// No listen socket means that another process speaks for this site. The flag makes the
		// peer file the connection under the site's sub_conns rather than as its main connection.
		hs.flags = dbm->listen_fd == REPMGR_INVALID_SOCKET ?
		    REPMGR_SUBORDINATE : 0;
		__repmgr_handshake_encode(env, &hs, buf);
		cntrl.size = __REPMGR_HANDSHAKE_SIZE;
		break;
	default:
		return (DB_REP_UNAVAIL);
	}
	DB_RET(__repmgr_handshake_rec(env, opt, optlen, &rec, &len));
	memset(&recdbt, 0, sizeof(recdbt));
	recdbt.data = rec;
	recdbt.size = (uint32_t)len;
	ret = __repmgr_send_frame(env, conn, REPMGR_HANDSHAKE, &cntrl, &recdbt,
	    0);
	__os_free(env, rec);
	return (ret);
}

int
__repmgr_send_heartbeat(ENV *env)
{
	DBT cntrl;
	unsigned int nsites, npeers;

	// Neither control nor record is sent, so the frame is its header alone. The receiver needs no
	// more: any bytes read refresh the site's last_rcvd.
	memset(&cntrl, 0, sizeof(cntrl));
	return (__repmgr_broadcast(env, REPMGR_HEARTBEAT, &cntrl, NULL,
	    &nsites, &npeers));
}

/* -------------------------------------------------------------------------
 * Timers.
 */
#define	HEARTBEAT_NONE		0
#define	HEARTBEAT_SEND		1
#define	HEARTBEAT_MONITOR	2

// Picks the one heartbeat duty this process has now, if any, and its deadline: a master sends, a
// client watches its master, and no process does both. deadlinep is left unset for HEARTBEAT_NONE,
// so the result must be tested before the deadline is used.
static int
__repmgr_next_timeout(ENV *env, db_timespec *deadlinep)
{
	DB_REPMGR *dbm;
	DB_REP *db_rep;
	REPMGR_CONNECTION *conn;
	REPMGR_SITE *site;

	dbm = __repmgr_dbm(env);
	db_rep = env->rep_handle;
	if (dbm->master_eid == REPMGR_EID_SELF && db_rep->heartbeat_send > 0) {
		*deadlinep = dbm->last_bcast;
		// The interval runs from the last broadcast: with last_bcast at 100.2 s and heartbeat_send
		// of 5000000 microseconds, the next heartbeat is due at 105.2 s.
		__repmgr_time_add_usec(deadlinep, db_rep->heartbeat_send);
		return (HEARTBEAT_SEND);
	}
	// Only the listening process watches the master, and only over a connection of version 2 or
	// later. The deadline moves on with each read from the master, because __repmgr_read_data
	// updates last_rcvd.
	if ((conn = __repmgr_master_connection(env)) != NULL &&
	    dbm->listen_fd != REPMGR_INVALID_SOCKET &&
	    db_rep->heartbeat_monitor > 0 && conn->version >= 2 &&
	    (site = SITE_FROM_EID(dbm, dbm->master_eid)) != NULL) {
		*deadlinep = site->last_rcvd;
		__repmgr_time_add_usec(deadlinep, db_rep->heartbeat_monitor);
		return (HEARTBEAT_MONITOR);
	}
	return (HEARTBEAT_NONE);
}

int
__repmgr_compute_timeout(ENV *env, long *timeout_msp)
{
	DB_REPMGR *dbm;
	REPMGR_RETRY *retry;
	db_timespec deadline, now, t;
	int have;

	dbm = __repmgr_dbm(env);
	// The wait ends at the earlier of the heartbeat deadline and the first retry. Only the head of
	// the retries list is looked at, so that list must be kept in order of time.
	have = __repmgr_next_timeout(env, &deadline) != HEARTBEAT_NONE;
	if ((retry = TAILQ_FIRST(&dbm->retries)) != NULL &&
	    (!have || __repmgr_time_le(&retry->time, &deadline))) {
		deadline = retry->time;
		have = 1;
	}
	if (!have) {
		*timeout_msp = REPMGR_WAIT_FOREVER;
		goto full;
	}
	__repmgr_now(&now);
	if (__repmgr_time_le(&deadline, &now))
		*timeout_msp = 0;
	else {
		// Subtract with a borrow from the seconds. For a deadline of 12.1 s and a clock of 10.6 s
		// this gives 2 s and -500000000 ns, then 1 s and 500000000 ns, which is 1500 ms. Less than
		// a millisecond left comes out as 0; __repmgr_check_timeouts compares the full times
		// again, so nothing fires early.
		t.tv_sec = deadline.tv_sec - now.tv_sec;
		t.tv_nsec = deadline.tv_nsec - now.tv_nsec;
		if (t.tv_nsec < 0) {
			t.tv_sec--;
			t.tv_nsec += 1000000000L;
		}
		*timeout_msp = (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
	}
full:	/* While reading is paused, look at the queue again soon. */
	// Ready sockets are polled without POLLIN while the queue is full, so waiting data would not
	// end the poll. The cap also replaces an endless wait, which is negative.
	if (__repmgr_queue_full(dbm) && (*timeout_msp < 0 ||
	    *timeout_msp > REPMGR_QUEUE_FULL_POLL_MS))
		*timeout_msp = REPMGR_QUEUE_FULL_POLL_MS;
	return (0);
}

int
__repmgr_check_timeouts(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_CONNECTION *conn;
	REPMGR_RETRY *retry;
	REPMGR_SITE *site;
	db_timespec deadline, now;
	int action, eid;

	dbm = __repmgr_dbm(env);
	__repmgr_now(&now);
	action = __repmgr_next_timeout(env, &deadline);
	// The caller knows only that some deadline has passed, and it may have been a retry's. The
	// heartbeat deadline is therefore worked out and tested again here.
	if (action != HEARTBEAT_NONE && __repmgr_time_le(&deadline, &now)) {
		if (action == HEARTBEAT_SEND)
			DB_RET(__repmgr_send_heartbeat(env));
		else if ((conn = __repmgr_master_connection(env)) != NULL) {
			__repmgr_verbose(env,
			    "heartbeat monitor timeout expired");
			REPMGR_STAT_INC(dbm, connection_drop);
			// A master that stayed silent too long is handled like one whose connection broke.
			DB_RET(__repmgr_drop_connection(env, conn));
		}
	}
	while ((retry = TAILQ_FIRST(&dbm->retries)) != NULL &&
	    __repmgr_time_le(&retry->time, &now)) {
		// Take the retry off the list and out of its site before freeing it. __repmgr_try_connect
		// may schedule a new retry for the same site, and __repmgr_connect_site frees whatever
		// retry the site still points to.
		TAILQ_REMOVE(&dbm->retries, retry, entries);
		eid = retry->eid;
		if ((site = SITE_FROM_EID(dbm, eid)) != NULL &&
		    site->state == SITE_IDLE && site->ref.retry == retry)
			site->ref.retry = NULL;
		__os_free(env, retry);
		DB_RET(__repmgr_try_connect(env, eid));
	}
	return (0);
}

/* -------------------------------------------------------------------------
 * Connecting.
 */
int
__repmgr_try_connect(ENV *env, int eid)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;
	ADDRINFO *list;
	int ret, unidentified;

	dbm = __repmgr_dbm(env);
	// An EID that names no site is not an error; there is simply nothing to connect to.
	if ((site = SITE_FROM_EID(dbm, eid)) == NULL)
		return (0);
	/* Already connected (an accepted connection won the race). */
	if (site->state == SITE_CONNECTED && site->ref.conn != NULL)
		return (0);
	/* The wait set is full: try again later rather than overflow it. */
	if (__repmgr_count_connections(dbm, &unidentified) >=
	    REPMGR_MAX_CONNECTIONS) {
		__repmgr_verbose(env,
		    "no room for a connection to EID %d, retrying later", eid);
		return (__repmgr_schedule_connection(env, eid, 0));
	}
	// Addresses are looked up at the first attempt and kept with the site for later ones. A lookup
	// that ends in DB_REP_UNAVAIL is tried again later; any other failure goes up to the select
	// loop and ends it.
	if (site->net_addr.address_list == NULL) {
		ret = __repmgr_resolve_address(env, site->net_addr.host,
		    site->net_addr.port, 0, &list);
		if (ret == DB_REP_UNAVAIL)
			return (__repmgr_schedule_connection(env, eid, 0));
		if (ret != 0)
			return (ret);
		site = &dbm->sites[eid];
		site->net_addr.address_list = list;
	}
	// Each new attempt starts at the first address. __repmgr_connect_site does not reset this,
	// which lets __repmgr_finish_connecting carry on from the address after a failed one.
	site->net_addr.current = site->net_addr.address_list;
	return (__repmgr_connect_site(env, eid));
}

/*
 * Open a non-blocking socket to the site's addresses from the current one
 * on; *resultp is 0 (connected) or EINPROGRESS.
 */
static int
__repmgr_connect_socket(ENV *env, int eid, repmgr_socket_t *fdp,
    int *resultp)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;
	ADDRINFO *ai;
	char buf[MAX_SITE_LOC_STRING];
	const char *why;
	repmgr_socket_t fd;
	int err, ret;

	dbm = __repmgr_dbm(env);
	site = &dbm->sites[eid];
	why = "connection failed";
	// What is returned if no address is left to try. Otherwise err and why describe the last
	// address that failed, and only that one is reported.
	err = ECONNREFUSED;
	for (ai = site->net_addr.current; ai != NULL; ai = ai->ai_next) {
		// Remember which address this attempt uses: when connect() is still in progress, its
		// failure shows up only later, in __repmgr_finish_connecting, which then needs to know
		// where to go on.
		site->net_addr.current = ai;
		if ((fd = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC,
		    0)) < 0) {
			err = errno;
			why = "can't create socket to connect";
			continue;
		}
		if ((ret = __repmgr_set_nonblocking(fd)) != 0) {
			__db_err(env, ret, "can't make nonblock socket to connect");
			(void)close(fd);
			return (ret);
		}
		__repmgr_set_nodelay(fd);
		if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
			ret = 0;
		else
			ret = errno;
		// EINPROGRESS is the normal outcome for a non-blocking socket. The caller then waits for
		// POLLOUT, and the pending socket error tells how the attempt ended.
		if (ret == 0 || ret == EINPROGRESS) {
			__repmgr_verbose(env, "init connection to %s with result %d",
			    __repmgr_format_site(&site->net_addr, buf), ret);
			*fdp = fd;
			*resultp = ret;
			return (0);
		}
		err = ret;
		why = "connection failed";
		(void)close(fd);
	}
	__db_err(env, err, "%s to %s", why,
	    __repmgr_format_site(&site->net_addr, buf));
	return (err);
}

// Makes one attempt at the site's addresses from net_addr.current on, and attaches the new
// connection to the site. Running out of addresses is not an error to the caller: a retry is
// scheduled instead.
static int
__repmgr_connect_site(ENV *env, int eid)
{
	DB_REPMGR *dbm;
	REPMGR_CONNECTION *conn;
	REPMGR_SITE *site;
	repmgr_socket_t fd;
	int result, ret;

	dbm = __repmgr_dbm(env);
	site = &dbm->sites[eid];
	/* A retry still pending for the site is superseded by this attempt. */
	if (site->state == SITE_IDLE && site->ref.retry != NULL) {
		// The site's ref is a retry while the site is SITE_IDLE and a connection while it is
		// SITE_CONNECTED, so the state is tested before ref is read. Left on the list, the old
		// retry would point at a site that has moved on.
		TAILQ_REMOVE(&dbm->retries, site->ref.retry, entries);
		__os_free(env, site->ref.retry);
		site->ref.retry = NULL;
	}
	if ((ret = __repmgr_connect_socket(env, eid, &fd, &result)) != 0) {
		REPMGR_STAT_INC(dbm, connect_fail);
		return (__repmgr_schedule_connection(env, eid, 0));
	}
	// Until this succeeds the descriptor belongs to this function, which is why a failure closes
	// it here.
	if ((ret = __repmgr_new_connection(env, &conn, fd,
	    result == 0 ? CONN_CONNECTED : CONN_CONNECTING)) != 0) {
		(void)close(fd);
		return (ret);
	}
	(void)__repmgr_set_events(conn, result == 0 ?
	    REPMGR_EV_READ | REPMGR_EV_CLOSE : REPMGR_EV_CONNECT);
	// An outgoing connection knows its site from the start, unlike an accepted one, whose eid is
	// -1 until its handshake. It is reached through its site and is not put on dbm->connections.
	conn->eid = eid;
	site = &dbm->sites[eid];
	site->ref.conn = conn;
	site->state = SITE_CONNECTED;
	if (result == 0) {
		__repmgr_now(&site->last_rcvd);
		// The connection was made at once, so no connect event will follow and the proposal goes
		// out now. A broken connection is dropped right here: when __repmgr_finish_connecting is
		// the caller, returning DB_REP_UNAVAIL would make __repmgr_conn_events drop the earlier
		// connection instead of this one.
		if ((ret = __repmgr_propose_version(env, conn)) ==
		    DB_REP_UNAVAIL)
			ret = __repmgr_drop_connection(env, conn);
	}
	return (ret);
}

static int
__repmgr_finish_connecting(ENV *env, REPMGR_CONNECTION *conn,
    const REPMGR_NET_EVENTS *nev)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;
	int eid;

	dbm = __repmgr_dbm(env);
	if (!(nev->occurred & REPMGR_EV_CONNECT))
		return (0);
	eid = conn->eid;
	if ((site = SITE_FROM_EID(dbm, eid)) == NULL)
		return (DB_REP_UNAVAIL);
	if (nev->connect_error != 0) {
		__db_err(env, nev->connect_error, "connecting");
		// The host may have further addresses. Step to the next one and open a new connection for
		// it; only when the list is used up does the attempt count as failed.
		if (site->net_addr.current != NULL &&
		    (site->net_addr.current = site->net_addr.current->ai_next) !=
		    NULL) {
			// The failed connection has to let go of the site first, since __repmgr_connect_site
			// puts the new one in its place.
			DB_RET(__repmgr_disable_connection(env, conn));
			return (__repmgr_connect_site(env, eid));
		}
		REPMGR_STAT_INC(dbm, connect_fail);
		return (DB_REP_UNAVAIL);
	}
	// From here on the connection waits for the peer's answer, which __repmgr_dispatch_frame
	// passes to __repmgr_read_version_response. The wait for POLLOUT must end too: a connected
	// socket is nearly always writable and would wake every poll.
	conn->state = CONN_CONNECTED;
	__repmgr_now(&site->last_rcvd);
	DB_RET(__repmgr_set_events(conn, REPMGR_EV_READ | REPMGR_EV_CLOSE));
	return (__repmgr_propose_version(env, conn));
}

/* -------------------------------------------------------------------------
 * Accepting.
 */
static int
__repmgr_accept(ENV *env, DB_REPMGR *dbm)
{
	REPMGR_CONNECTION *conn;
	repmgr_socket_t fd;
	int live, ret, unidentified;

	// One connection is taken per round. If more are pending, poll() reports the listen socket
	// again in the next round.
	if ((fd = accept4(dbm->listen_fd, NULL, NULL, SOCK_CLOEXEC)) < 0) {
		ret = errno;
		switch (ret) {
		case EAGAIN:
#if EWOULDBLOCK != EAGAIN
		case EWOULDBLOCK:
#endif
		case ECONNRESET:
		case ECONNABORTED:
		case EINTR:
		case EPROTO:
		/*
		 * Out of descriptors or buffers: the peer is refused, the
		 * site goes on with the connections it has.
		 */
		case EMFILE:
		case ENFILE:
		case ENOBUFS:
		case ENOMEM:
			__repmgr_verbose(env,
			    "accept error %d considered innocuous", ret);
			return (0);
		// Any other error says the listen socket itself is unusable; returning it ends the select
		// loop.
		default:
			__db_err(env, ret, "accept error");
			return (ret);
		}
	}
	/* Beyond the wait set's capacity: refused, never waited on. */
	live = __repmgr_count_connections(dbm, &unidentified);
	// Connections whose peer has not yet said who it is have a limit of their own, so that peers
	// which connect and then stay silent cannot use up the places of real sites.
	if (live >= REPMGR_MAX_CONNECTIONS ||
	    unidentified >= REPMGR_MAX_UNIDENTIFIED) {
		__repmgr_verbose(env,
		    "refused a connection: %d open, %d not yet identified",
		    live, unidentified);
		(void)close(fd);
		return (0);
	}
	if ((ret = __repmgr_set_nonblocking(fd)) != 0) {
		__db_err(env, ret, "can't set nonblock after accept");
		(void)close(fd);
		return (ret);
	}
	__repmgr_set_nodelay(fd);
	if ((ret = __repmgr_new_connection(env, &conn, fd,
	    CONN_NEGOTIATE)) != 0) {
		(void)close(fd);
		return (ret);
	}
	(void)__repmgr_set_events(conn, REPMGR_EV_READ | REPMGR_EV_CLOSE);
	// The flag and the eid of -1 tell __repmgr_accept_handshake that this connection must still be
	// matched to a site. Until then it stays on dbm->connections, from which that function removes
	// it.
	conn->flags = CONN_INCOMING;
	conn->eid = -1;
	TAILQ_INSERT_TAIL(&dbm->connections, conn, entries);
	__repmgr_verbose(env, "accepted a new connection");
	return (0);
}

/* -------------------------------------------------------------------------
 * Reading.
 */
int
__repmgr_conn_events(ENV *env, REPMGR_CONNECTION *conn, short revents)
{
	DB_REPMGR *dbm;
	REPMGR_NET_EVENTS nev;
	int ret;

	dbm = __repmgr_dbm(env);
	if ((ret = __repmgr_enum_events(conn->fd, conn->events, revents,
	    &nev)) != 0) {
		__db_err(env, ret, "EnumNetworkEvents");
		ret = DB_REP_UNAVAIL;
		goto done;
	}
	// While connecting, only the outcome of connect() matters; reading and writing start after it.
	if (conn->state == CONN_CONNECTING) {
		ret = __repmgr_finish_connecting(env, conn, &nev);
		goto done;
	}
	// __repmgr_enum_events reports a close only when nothing is left to read, so dropping the
	// connection here loses no data the peer sent before it closed.
	if (nev.occurred & REPMGR_EV_CLOSE) {
		__db_err(env, nev.close_error, "connection closed");
		REPMGR_STAT_INC(dbm, connection_drop);
		ret = DB_REP_UNAVAIL;
		goto done;
	}
	if (nev.occurred & REPMGR_EV_WRITE) {
		if (nev.write_error != 0) {
			__db_err(env, nev.write_error, "error writing");
			ret = DB_REP_UNAVAIL;
			goto done;
		}
		if ((ret = __repmgr_flush_queue(env, conn)) != 0)
			goto done;
	}
	// The state is looked at again because the flush above may have left the connection defunct.
	if (nev.occurred & REPMGR_EV_READ && conn->state != CONN_DEFUNCT) {
		if (nev.read_error != 0) {
			__db_err(env, nev.read_error, "error reading");
			ret = DB_REP_UNAVAIL;
			goto done;
		}
		ret = __repmgr_read_data(env, conn);
	}
// The handlers report a broken connection by the code alone, and the drop happens in this one
// place. Any other error is passed on and ends the select loop.
done:	if (ret == DB_REP_UNAVAIL)
		ret = __repmgr_drop_connection(env, conn);
	return (ret);
}

/*
 * __repmgr_read_data --
 *	Read what the socket holds into the reader's vectors and process
 *	each completed part; a few parts per call, so that one busy peer
 *	does not hold up the others, and none while the input queue is full.
 */
#define	REPMGR_PARTS_PER_READ	32
int
__repmgr_read_data(ENV *env, REPMGR_CONNECTION *conn)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;
	char buf[MAX_SITE_LOC_STRING];
	size_t nr;
	int parts, ret;

	dbm = __repmgr_dbm(env);
	for (parts = 0; parts < REPMGR_PARTS_PER_READ; ) {
		// Read from the first vector not yet filled. A frame may arrive in pieces: if 4 of the 9
		// header bytes come first, the vectors advance by 4 and the part is not complete; the
		// other 5 finish it, in this call or in a later round, since the position is kept in the
		// connection.
		ret = __repmgr_readv(conn->fd,
		    &conn->iovecs.vectors[conn->iovecs.offset],
		    conn->iovecs.count - conn->iovecs.offset, &nr);
		if (ret == EAGAIN)
			return (0);
		// A read of 0 bytes is the peer's end of stream. This holds only as long as the vectors
		// ask for at least one byte, which __repmgr_dispatch_sizes sees to for empty frames.
		if (ret != 0 || nr == 0) {
			if (ret != 0)
				__db_err(env, ret, "can't read from %s",
				    __repmgr_format_eid(env, conn->eid, buf));
			else
				__db_errx(env, "EOF on connection from %s",
				    __repmgr_format_eid(env, conn->eid, buf));
			REPMGR_STAT_INC(dbm, connection_drop);
			return (DB_REP_UNAVAIL);
		}
		// Any bytes count as a sign of life, even part of a frame, so a long record in transit
		// keeps the heartbeat monitor quiet. A connection not yet tied to a site has nothing to
		// update.
		if ((site = SITE_FROM_EID(dbm, conn->eid)) != NULL)
			__repmgr_now(&site->last_rcvd);
		if (!__repmgr_iovecs_advance(&conn->iovecs, nr))
			continue;
		parts++;
		if (conn->reading_phase == READ_SIZES)
			ret = __repmgr_dispatch_sizes(env, conn);
		else
			ret = __repmgr_dispatch_frame(env, conn);
		// Stopping early costs nothing: the unread bytes stay in the socket, and poll() reports
		// them again once reading resumes.
		if (ret != 0 || conn->state == CONN_DEFUNCT ||
		    __repmgr_queue_full(dbm))
			return (ret);
	}
	return (0);
}

static int
__repmgr_bad_type(ENV *env, REPMGR_CONNECTION *conn)
{
	if (IS_READY_STATE(conn->state))
		__db_errx(env, "unexpected msg type rcvd in ready state: %d",
		    (int)conn->msg_type);
	else
		__db_errx(env, "unexpected msg type %d in state %d",
		    (int)conn->msg_type, conn->state);
	return (DB_REP_UNAVAIL);
}

/*
 * __repmgr_dispatch_sizes --
 *	The header is complete: check the type and both lengths, then
 *	allocate where the frame's parts go.
 */
static int
__repmgr_dispatch_sizes(ENV *env, REPMGR_CONNECTION *conn)
{
	REPMGR_MESSAGE *msg;
	uint32_t control_size, rec_size;
	size_t rec_off, total;
	uint8_t *block;
	int ret;

	// The vectors described the header until now; from here on they describe this frame's control
	// and record. The lengths themselves are kept apart, in control_size_buf and rec_size_buf, in
	// network byte order.
	__repmgr_iovecs_init(&conn->iovecs);
	control_size = ntohl(conn->control_size_buf);
	rec_size = ntohl(conn->rec_size_buf);
	if (conn->msg_type < REPMGR_ACK ||
	    conn->msg_type > REPMGR_MAX_FRAME_TYPE)
		return (__repmgr_bad_type(env, conn));
	if (control_size > __repmgr_max_control(env, conn->msg_type) ||
	    rec_size > __repmgr_max_record(env, conn->msg_type)) {
		__db_errx(env,
	    "frame of type %d announces %lu control and %lu record bytes, more than it can carry",
		    (int)conn->msg_type, (unsigned long)control_size,
		    (unsigned long)rec_size);
		return (DB_REP_UNAVAIL);
	}

	if (conn->msg_type == REPMGR_REP_MESSAGE) {
		if (control_size == 0) {
			__db_errx(env, "illegal size for rep msg");
			return (DB_REP_UNAVAIL);
		}
		// Message, control and record share one block, so the message is queued and freed as a
		// unit. The record starts at the next multiple of 8: if the struct took 96 bytes and the
		// control 45, the 141 bytes would round up to 144.
		rec_off = (sizeof(REPMGR_MESSAGE) + control_size + 7) &
		    ~(size_t)7;
		total = rec_off + rec_size;
		DB_RET(__os_malloc(env, total, &block));
		msg = (REPMGR_MESSAGE *)block;
		memset(msg, 0, sizeof(*msg));
		msg->originating_eid = conn->eid;
		msg->alloc_size = total;
		msg->control.data = block + sizeof(REPMGR_MESSAGE);
		msg->control.size = control_size;
		msg->rec.data = rec_size == 0 ? NULL : block + rec_off;
		msg->rec.size = rec_size;
		// The connection owns the block while it is being filled; __repmgr_dispatch_frame hands it
		// to the input queue once it is complete.
		conn->input.rep_message = msg;
		__repmgr_iovecs_add_dbt(&conn->iovecs, &msg->control);
		if (rec_size != 0)
			__repmgr_iovecs_add_dbt(&conn->iovecs, &msg->rec);
	} else {
		memset(&conn->input.repmgr_msg, 0,
		    sizeof(conn->input.repmgr_msg));
		// An empty part gets neither a buffer nor a vector and keeps the zeroes set above, so its
		// data is NULL and its size 0.
		if (control_size != 0) {
			DB_RET(__os_malloc(env, control_size,
			    &conn->input.repmgr_msg.cntrl.data));
			conn->input.repmgr_msg.cntrl.size = control_size;
			__repmgr_iovecs_add_dbt(&conn->iovecs,
			    &conn->input.repmgr_msg.cntrl);
		}
		if (rec_size != 0) {
			if ((ret = __os_malloc(env, rec_size,
			    &conn->input.repmgr_msg.rec.data)) != 0) {
				/* The reader frees what it set up. */
				conn->reading_phase = READ_DATA;
				return (ret);
			}
			conn->input.repmgr_msg.rec.size = rec_size;
			__repmgr_iovecs_add_dbt(&conn->iovecs,
			    &conn->input.repmgr_msg.rec);
		}
	}
	// READ_DATA marks conn->input as holding this frame's buffers. That is why the failure path
	// above sets it before returning, with the control buffer already allocated.
	conn->reading_phase = READ_DATA;
	// There is nothing more to read, so the frame is processed at once. Going back to the reader
	// with no vectors would make the next read return 0 bytes, which it takes for the end of the
	// stream; every heartbeat would then close its connection.
	if (control_size == 0 && rec_size == 0)
		return (__repmgr_dispatch_frame(env, conn));
	return (0);
}

/* Free the parts of the frame just processed and wait for the next. */
static void
__repmgr_frame_done(ENV *env, REPMGR_CONNECTION *conn)
{
	__repmgr_free_frame_input(env, conn);
	__repmgr_reset_for_reading(conn);
}

static int
__repmgr_dispatch_frame(ENV *env, REPMGR_CONNECTION *conn)
{
	const char *host;
	const uint8_t *extra;
	size_t extra_len;
	int ret;

	ret = 0;
	// What a frame may be depends on the state: before the handshake is over only REPMGR_HANDSHAKE
	// is accepted, and afterwards a further handshake is an error. Whatever the outcome, the
	// frame's input is released at the end.
	switch (conn->state) {
	case CONN_READY:
	case CONN_CONGESTED:
		switch (conn->msg_type) {
		case REPMGR_ACK:
			ret = __repmgr_record_ack(env, conn);
			break;
		case REPMGR_REP_MESSAGE:
			// On success the queue owns the message, and clearing the pointer keeps
			// __repmgr_frame_done from freeing it. On failure the pointer stays and the message is
			// freed with the frame.
			if ((ret = __repmgr_queue_put(env,
			    conn->input.rep_message)) == 0)
				conn->input.rep_message = NULL;
			break;
		case REPMGR_HEARTBEAT:
			/* Its arrival has set last_rcvd already. */
			break;
		default:
			ret = __repmgr_bad_type(env, conn);
			break;
		}
		break;
	// A frame that completes on a dead connection is discarded without an error, as the connection
	// is already on its way out.
	case CONN_DEFUNCT:
		break;
	case CONN_CONNECTED:
	case CONN_NEGOTIATE:
	case CONN_PARAMETERS:
		if (conn->msg_type != REPMGR_HANDSHAKE) {
			ret = __repmgr_bad_type(env, conn);
			break;
		}
		if (conn->state == CONN_CONNECTED)
			ret = __repmgr_read_version_response(env, conn);
		else if (conn->state == CONN_NEGOTIATE)
			ret = __repmgr_answer_proposal(env, conn);
		else {
			// This is the last step on the accepting side: the peer's parameters in answer to our
			// confirmation. Only the host is used from the record; it has to be used before
			// __repmgr_frame_done frees the input below.
			if ((ret = __repmgr_split_rec(env, conn, &host, &extra,
			    &extra_len)) != 0)
				break;
			if ((ret = __repmgr_read_handshake(env, conn, host)) ==
			    0 && conn->state != CONN_DEFUNCT)
				conn->state = CONN_READY;
		}
		break;
	default:
		ret = __repmgr_bad_type(env, conn);
		break;
	}
	__repmgr_frame_done(env, conn);
	return (ret);
}

/* Split the handshake record just read. */
static int
__repmgr_split_rec(ENV *env, REPMGR_CONNECTION *conn, const char **hostp,
    const uint8_t **extrap, size_t *extra_lenp)
{
	if (__repmgr_split_handshake_rec(
	    (uint8_t *)conn->input.repmgr_msg.rec.data,
	    conn->input.repmgr_msg.rec.size, hostp, extrap, extra_lenp) != 0) {
		__db_errx(env, "handshake is missing rec part");
		return (DB_REP_UNAVAIL);
	}
	return (0);
}

static int
__repmgr_answer_proposal(ENV *env, REPMGR_CONNECTION *conn)
{
	__repmgr_version_proposal_args prop;
	__repmgr_version_confirmation_args conf;
	uint8_t buf[__REPMGR_VERSION_CONFIRMATION_SIZE + 1];
	const char *host;
	const uint8_t *extra;
	size_t extra_len;
	DB_REPMGR *dbm;
	int ret;

	dbm = __repmgr_dbm(env);
	DB_RET(__repmgr_split_rec(env, conn, &host, &extra, &extra_len));
	// Nothing after the host name means a version-1 site. Its handshake is read first, which sets
	// the version and ties the connection to its site, and only then answered; after that there is
	// no further step.
	if (extra == NULL) {
		DB_RET(__repmgr_read_v1_handshake(env, conn, host));
		if (conn->state == CONN_DEFUNCT)
			return (0);
		if ((ret = __repmgr_send_v1_handshake(env, conn,
		    dbm->my_addr.host, strlen(dbm->my_addr.host) + 1)) == 0 &&
		    conn->state != CONN_DEFUNCT)
			conn->state = CONN_READY;
		return (ret);
	}
	if (__repmgr_version_proposal_decode(env, &prop, extra, extra_len,
	    NULL) != 0)
		return (DB_REP_UNAVAIL);
	// 0 means that the two ranges share no version, as when a peer offers 4 to 5 and this site
	// speaks 1 to 3.
	if ((conf.version = __repmgr_choose_version(prop.min, prop.max)) == 0) {
		__db_errx(env, "No available version between %lu and %lu",
		    (unsigned long)prop.min, (unsigned long)prop.max);
		return (DB_REP_UNAVAIL);
	}
	// Set before the answer is sent, because __repmgr_send_handshake chooses its encoding by it.
	conn->version = conf.version;
	__repmgr_version_confirmation_encode(env, &conf, buf);
	buf[__REPMGR_VERSION_CONFIRMATION_SIZE] = 0;	/* The pad byte. */
	// Our parameters travel in the same frame as the confirmation, so the peer has to send just
	// one more frame to complete the exchange.
	if ((ret = __repmgr_send_handshake(env, conn, buf, sizeof(buf))) == 0 &&
	    conn->state != CONN_DEFUNCT)
		conn->state = CONN_PARAMETERS;
	return (ret);
}

static int
__repmgr_read_version_response(ENV *env, REPMGR_CONNECTION *conn)
{
	__repmgr_version_confirmation_args conf;
	const char *host;
	const uint8_t *extra;
	size_t extra_len;
	int ret;

	DB_RET(__repmgr_split_rec(env, conn, &host, &extra, &extra_len));
	// Nothing more is sent to a version-1 site: our proposal was itself a version-1 handshake and
	// has already told it our host, port and priority.
	if (extra == NULL)
		ret = __repmgr_read_v1_handshake(env, conn, host);
	else {
		if (__repmgr_version_confirmation_decode(env, &conf, extra,
		    extra_len, NULL) != 0)
			return (DB_REP_UNAVAIL);
		// A confirmed version of 1 passes this test but gets no further, since
		// __repmgr_read_handshake decodes only versions 2 and 3.
		if (conf.version == 0 || conf.version > DB_REPMGR_VERSION) {
			__db_errx(env, "Can't support confirmed version %lu",
			    (unsigned long)conf.version);
			return (DB_REP_UNAVAIL);
		}
		if (conf.version == 2 &&
		    __repmgr_dbm(env)->listen_fd == REPMGR_INVALID_SOCKET) {
			/*
			 * A version-2 peer cannot be told that this process
			 * is not its site's listener; it would take this
			 * connection for the site's main one.
			 */
			__db_errx(env,
		    "a subordinate process cannot speak version 2 to %s", host);
			return (DB_REP_UNAVAIL);
		}
		// The version has to be in place first: both the decoding of the peer's parameters and the
		// encoding of ours depend on it.
		conn->version = conf.version;
		DB_RET(__repmgr_read_handshake(env, conn, host));
		if (conn->state == CONN_DEFUNCT)
			return (0);
		ret = __repmgr_send_handshake(env, conn, NULL, 0);
	}
	if (ret == 0 && conn->state != CONN_DEFUNCT)
		conn->state = CONN_READY;
	return (ret);
}

static int
__repmgr_read_handshake(ENV *env, REPMGR_CONNECTION *conn, const char *host)
{
	__repmgr_handshake_args hs;
	__repmgr_v2handshake_args v2hs;
	const uint8_t *bp;
	size_t len;

	bp = (const uint8_t *)conn->input.repmgr_msg.cntrl.data;
	len = conn->input.repmgr_msg.cntrl.size;
	switch (conn->version) {
	case 2:
		if (__repmgr_v2handshake_decode(env, &v2hs, bp, len, NULL) != 0)
			return (DB_REP_UNAVAIL);
		// Version 2 has no flags field, so its sender is taken for its site's listener.
		return (__repmgr_accept_handshake(env, conn, host, v2hs.port,
		    v2hs.priority, 0));
	case 3:
		if (__repmgr_handshake_decode(env, &hs, bp, len, NULL) != 0)
			return (DB_REP_UNAVAIL);
		return (__repmgr_accept_handshake(env, conn, host, hs.port,
		    hs.priority, hs.flags));
	default:
		return (DB_REP_UNAVAIL);
	}
}

static int
__repmgr_read_v1_handshake(ENV *env, REPMGR_CONNECTION *conn,
    const char *host)
{
	uint16_t port;
	uint32_t priority;

	if (__repmgr_v1_handshake_read(conn->input.repmgr_msg.cntrl.data,
	    conn->input.repmgr_msg.cntrl.size, &port, &priority) != 0) {
		__db_errx(env, "malformed V1 handshake");
		return (DB_REP_UNAVAIL);
	}
	conn->version = 1;
	return (__repmgr_accept_handshake(env, conn, host, port, priority, 0));
}

/* Keep-alive on a subordinate process's connection. */
static int
__repmgr_keepalive(ENV *env, REPMGR_CONNECTION *conn)
{
	int on, ret;

	// The heartbeat monitor watches only the master's connection, so it is left to TCP's own
	// probes to notice a peer on this one that vanished without closing.
	on = 1;
	if (setsockopt(conn->fd, SOL_SOCKET, SO_KEEPALIVE, &on,
	    sizeof(on)) != 0) {
		ret = errno;
		__db_err(env, ret, "can't set KEEPALIVE socket option");
		/* A socket the peer broke: that connection only. */
		return (DB_REP_UNAVAIL);
	}
	return (0);
}

/*
 * __repmgr_accept_handshake --
 *	The peer on conn told who it is: tie the connection to its site
 *	(adding the site when it is new), record its priority, and wake the
 *	election thread when this is the first peer heard without a master.
 */
static int
__repmgr_accept_handshake(ENV *env, REPMGR_CONNECTION *conn,
    const char *host, unsigned int port, uint32_t priority, uint32_t flags)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;
	int eid, ret;

	dbm = __repmgr_dbm(env);
	if (host[0] == '\0' || port == 0) {
		__db_errx(env, "handshake names no host or port");
		return (DB_REP_UNAVAIL);
	}
	// A peer announcing our own address would otherwise be entered as a remote site, and this site
	// would count itself among its peers.
	if (dbm->my_addr.host != NULL && port == dbm->my_addr.port &&
	    strcmp(host, dbm->my_addr.host) == 0) {
		__db_errx(env, "handshake names the local site %s:%u",
		    host, port);
		return (DB_REP_UNAVAIL);
	}

	if (conn->flags & CONN_INCOMING) {
		// An accepted connection is identified once; a second attempt is refused.
		if (conn->eid != -1)
			return (DB_REP_UNAVAIL);
		if ((site = __repmgr_find_site(env, host, port)) == NULL) {
			ret = __repmgr_add_site_from_handshake(env, host, port,
			    &site, flags);
			// EEXIST is no failure: the site is known after all and site points to it, as the
			// index computed below requires.
			if (ret == 0)
				__repmgr_verbose(env,
				    "handshake introduces unknown site %s:%u",
				    host, port);
			else if (ret != EEXIST)
				return (ret);
		}
		// An EID is the site's index in dbm->sites. Keeping the number lets the pointer be taken
		// afresh after calls that may change the table.
		eid = (int)(site - dbm->sites);
		TAILQ_REMOVE(&dbm->connections, conn, entries);
		// A subordinate process's connection is an extra one: it neither replaces the site's main
		// connection nor changes the site's state. It is linked and has its eid before the
		// keep-alive call, so that a failure there drops a connection that can be found.
		if (flags & REPMGR_SUBORDINATE) {
			TAILQ_INSERT_TAIL(&site->sub_conns, conn, entries);
			conn->eid = eid;
			DB_RET(__repmgr_keepalive(env, conn));
		} else {
			if (site->state == SITE_IDLE) {
				__repmgr_verbose(env,
				    "handshake from idle site %s:%u EID %u",
				    host, port, (unsigned)eid);
				// The peer reached us first, so our own pending attempt to connect to it is no
				// longer needed.
				if (site->ref.retry != NULL) {
					TAILQ_REMOVE(&dbm->retries,
					    site->ref.retry, entries);
					__os_free(env, site->ref.retry);
					site->ref.retry = NULL;
				}
			} else if (site->ref.conn != NULL &&
			    site->ref.conn != conn) {
				__repmgr_verbose(env,
				    "connection from %s:%u EID %u supersedes existing",
				    host, port, (unsigned)eid);
				// The newest main connection wins, since the peer may have restarted without the
				// old one noticing. The old one is disabled while ref.conn still points to it,
				// before that pointer is overwritten.
				DB_RET(__repmgr_disable_connection(env,
				    site->ref.conn));
			}
			site = &dbm->sites[eid];
			conn->eid = eid;
			site->ref.conn = conn;
			site->state = SITE_CONNECTED;
			__repmgr_now(&site->last_rcvd);
		}
	} else {
		// On an outgoing connection the site is the one we dialled; the host and port the peer
		// names are logged but not matched against it.
		if ((site = SITE_FROM_EID(dbm, conn->eid)) == NULL)
			return (DB_REP_UNAVAIL);
		eid = conn->eid;
		__repmgr_verbose(env,
		    "handshake from connection to %s:%lu EID %u",
		    host, (unsigned long)port, (unsigned)eid);
	}
	site = &dbm->sites[eid];
	site->priority = priority;
	// Marks the priority as one the site itself has announced.
	site->flags |= SITE_HAS_PRIORITY;

	// A configured master needs no such nudge, and a process that does not listen leaves it to the
	// one that does. kicked_by_handshake is set below so that later handshakes do not ask again.
	if (dbm->listen_fd != REPMGR_INVALID_SOCKET &&
	    dbm->master_eid == DB_EID_INVALID &&
	    dbm->init_policy != DB_REP_MASTER && !dbm->kicked_by_handshake &&
	    !(flags & REPMGR_SUBORDINATE)) {
		dbm->kicked_by_handshake = 1;
		__repmgr_verbose(env,
		    "handshake with no known master to wake election thread");
		return (__repmgr_request_election_op(env, ELECT_OP_REPSTART));
	}
	return (0);
}

/* -------------------------------------------------------------------------
 * The listen socket and shutdown.
 */
int
__repmgr_listen(ENV *env)
{
	DB_REPMGR *dbm;
	ADDRINFO *ai;
	const char *why;
	repmgr_socket_t fd;
	int err, on, ret;

	dbm = __repmgr_dbm(env);
	if (dbm->my_addr.address_list == NULL)
		DB_RET(__repmgr_resolve_address(env, dbm->my_addr.host,
		    dbm->my_addr.port, 1, &dbm->my_addr.address_list));
	dbm->my_addr.current = dbm->my_addr.address_list;
	why = "can't create listen socket";
	err = EINVAL;
	// Take the first local address that can be bound. A failure of socket() or bind() moves on to
	// the next address; any other failure gives up at once.
	for (ai = dbm->my_addr.address_list; ai != NULL; ai = ai->ai_next) {
		if ((fd = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC,
		    0)) < 0) {
			err = errno;
			why = "can't create listen socket";
			continue;
		}
		on = 1;
		// Lets a restarted site bind its port again while connections of its previous run still
		// linger in TIME_WAIT. It has no effect unless set before bind().
		if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on,
		    sizeof(on)) != 0) {
			why = "can't set REUSEADDR socket option";
			goto fail;
		}
		if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
			err = errno;
			why = "can't bind socket to listening address";
			(void)close(fd);
			continue;
		}
		if (listen(fd, 5) != 0) {
			why = "listen()";
			goto fail;
		}
		if ((ret = __repmgr_set_nonblocking(fd)) != 0) {
			// The helper returns its error, while the code at fail takes it from errno.
			errno = ret;
			why = "can't unblock listen socket";
			goto fail;
		}
		// Set only when the socket is fully ready, because the rest of the manager reads a valid
		// listen_fd as "this process is the site's listener".
		dbm->listen_fd = fd;
		return (0);
	}
	__db_err(env, err, "%s", why);
	return (err);

// Save errno first: reporting the error and closing the socket may both change it.
fail:	ret = errno;
	__db_err(env, ret, "%s", why);
	(void)close(fd);
	return (ret);
}

static int
__repmgr_close_one(ENV *env, REPMGR_CONNECTION *conn, void *arg)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;
	int ret;

	dbm = (DB_REPMGR *)arg;
	// A site's main connection is detached by returning the site to idle with no connection.
	// Others, subordinate or not yet identified, sit on a list and have to be unlinked before they
	// are destroyed.
	if ((site = SITE_FROM_EID(dbm, conn->eid)) != NULL &&
	    site->state == SITE_CONNECTED && site->ref.conn == conn) {
		site->ref.conn = NULL;
		site->state = SITE_IDLE;
	} else
		__repmgr_unlink_connection(env, conn);
	ret = __repmgr_close_connection(env, conn);
	// The connection is destroyed even if closing it failed; the error is still returned.
	__repmgr_destroy_connection(env, conn);
	return (ret);
}

int
__repmgr_net_close(ENV *env)
{
	DB_REPMGR *dbm;
	int ret, t_ret, was_listening;

	if ((dbm = __repmgr_dbm(env)) == NULL)
		return (0);
	ret = __repmgr_each_connection(env, __repmgr_close_one, dbm, 0);
	was_listening = dbm->listen_fd != REPMGR_INVALID_SOCKET;
	if (was_listening) {
		DB_TRET(__repmgr_socket_close(dbm->listen_fd));
		dbm->listen_fd = REPMGR_INVALID_SOCKET;
		// The region's listener mark is cleared under the region's own mutex, not the process
		// mutex. Only the process that was listening does so; the mark would otherwise keep naming
		// a listener that is gone.
		if (dbm->region != NULL) {
			if ((t_ret = MUTEX_LOCK(env,
			    dbm->region->mtx_repmgr)) == 0) {
				dbm->region->listener = 0;
				t_ret = MUTEX_UNLOCK(env,
				    dbm->region->mtx_repmgr);
			}
			DB_TRET(t_ret);
		}
	}
	return (ret);
}

/* -------------------------------------------------------------------------
 * The loop.
 */
typedef struct {
	// fds and conns run in parallel: slot i of one belongs to slot i of the other. conns is NULL
	// for the wake-up and the listen socket, which have no connection.
	struct pollfd fds[REPMGR_WAIT_SLOTS];
	REPMGR_CONNECTION *conns[REPMGR_WAIT_SLOTS];
	int n;
	// Taken once per round, so that all connections of the round are treated alike.
	int queue_full;
} REPMGR_WAIT_SET;

// Adds one connection to the set being built, or frees it if it is defunct. This is the moment for
// freeing, because the set still pointed at connections during the previous round, and a handler
// in that round may have made one of them defunct before its slot was reached.
static int
__repmgr_add_to_wait_set(ENV *env, REPMGR_CONNECTION *conn, void *arg)
{
	REPMGR_WAIT_SET *ws;
	short ev;

	ws = (REPMGR_WAIT_SET *)arg;
	if (conn->state == CONN_DEFUNCT)
		return (__repmgr_cleanup_defunct(env, conn));
	if (ws->n >= REPMGR_WAIT_SLOTS) {
		/* Connections are capped below; never overflow the set. */
		__db_errx(env, "more connections than the wait set holds");
		return (__repmgr_drop_connection(env, conn));
	}
	ev = 0;
	if (conn->events & REPMGR_EV_CONNECT)
		ev |= POLLOUT;
	// A full input queue stops reading on ready connections only. Handshakes go on, as they put
	// nothing in the queue.
	if (conn->events & REPMGR_EV_READ &&
	    !(ws->queue_full && IS_READY_STATE(conn->state)))
		ev |= POLLIN;
	if (conn->events & REPMGR_EV_WRITE)
		ev |= POLLOUT;
	// events may be 0 here. poll() reports POLLERR and POLLHUP even so, and a paused connection
	// that breaks is still noticed.
	ws->fds[ws->n].fd = conn->fd;
	ws->fds[ws->n].events = ev;
	ws->fds[ws->n].revents = 0;
	ws->conns[ws->n] = conn;
	ws->n++;
	return (0);
}

int
__repmgr_select_loop(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_CONNECTION *conn;
	REPMGR_WAIT_SET *ws;
	long timeout;
	uint32_t eid;
	int i, listen_slot, nready, ret, t_ret;

	dbm = __repmgr_dbm(env);
	DB_RET(__os_malloc(env, sizeof(REPMGR_WAIT_SET), &ws));
	if ((ret = __repmgr_lock(&dbm->mutex)) != 0) {
		__os_free(env, ws);
		return (ret);
	}
	// Start with every site known so far. Unreachable ones become scheduled retries and do not
	// hold up the loop.
	for (eid = 0; eid < dbm->site_cnt; eid++)
		DB_ERR(__repmgr_try_connect(env, (int)eid));

	for (;;) {
		ws->n = 0;
		ws->queue_full = __repmgr_queue_full(dbm);
		ws->fds[0].fd = dbm->signaler.fd;
		ws->fds[0].events = POLLIN;
		ws->fds[0].revents = 0;
		ws->conns[0] = NULL;
		ws->n = 1;
		listen_slot = -1;
		if (dbm->listen_fd != REPMGR_INVALID_SOCKET) {
			listen_slot = ws->n;
			ws->fds[ws->n].fd = dbm->listen_fd;
			ws->fds[ws->n].events = POLLIN;
			ws->fds[ws->n].revents = 0;
			ws->conns[ws->n] = NULL;
			ws->n++;
		}
		DB_ERR(__repmgr_each_connection(env,
		    __repmgr_add_to_wait_set, ws, 1));
		DB_ERR(__repmgr_compute_timeout(env, &timeout));

		// The message threads and the senders need the mutex, so it must not be held across the
		// wait. The set is private to this thread, and defunct connections are freed only when the
		// next set is built.
		DB_ERR(__repmgr_unlock(&dbm->mutex));
		nready = poll(ws->fds, (nfds_t)ws->n,
		    timeout < 0 ? -1 : (int)timeout);
		// Save errno before taking the mutex, which could change it.
		t_ret = nready < 0 ? errno : 0;
		// The mutex is not held at this point, so this returns directly instead of going through
		// err, which unlocks it.
		if (dbm->finished) {
			__os_free(env, ws);
			return (0);
		}
		if ((ret = __repmgr_lock(&dbm->mutex)) != 0) {
			__os_free(env, ws);
			return (ret);
		}
		if (nready < 0) {
			if (t_ret == EINTR)
				continue;
			ret = t_ret;
			__db_err(env, ret, "poll");
			goto err;
		}
		if (nready > 0) {
			// The wake-up's counter stays readable until it is read back; left alone, it would
			// make every later poll() return at once.
			if (ws->fds[0].revents != 0)
				DB_ERR(__repmgr_waker_clear(&dbm->signaler));
			for (i = 1; i < ws->n; i++) {
				if (ws->fds[i].revents == 0)
					continue;
				if (i == listen_slot) {
					if (ws->fds[i].revents & POLLNVAL) {
						ret = EBADF;
						__db_err(env, ret, "accept error");
						goto err;
					}
					DB_ERR(__repmgr_accept(env, dbm));
					continue;
				}
				conn = ws->conns[i];
				/* Dropped by another handler meanwhile. */
				if (conn->state == CONN_DEFUNCT)
					continue;
				DB_ERR(__repmgr_conn_events(env, conn,
				    ws->fds[i].revents));
			}
		}
		/* Timers run when due, even while sockets keep it busy. */
		DB_ERR(__repmgr_compute_timeout(env, &timeout));
		// 0 means that a deadline has been reached or is less than a millisecond away.
		if (timeout == 0)
			DB_ERR(__repmgr_check_timeouts(env));
	}

// Reached from places that work under the mutex, unlike the two returns after poll(). The
// connections and the listen socket stay open; __repmgr_net_close closes them.
err:	(void)__repmgr_unlock(&dbm->mutex);
	__os_free(env, ws);
	return (ret);
}

void *
__repmgr_select_thread(void *arg)
{
	ENV *env;
	int ret;

	env = (ENV *)arg;
	// A result of 0 is an orderly stop. On failure the loop has already released the process
	// mutex, as __repmgr_thread_failure requires, since it takes the mutex itself.
	if ((ret = __repmgr_select_loop(env)) != 0) {
		__db_err(env, ret, "select loop failed");
		(void)__repmgr_thread_failure(env, ret);
	}
	return (NULL);
}
