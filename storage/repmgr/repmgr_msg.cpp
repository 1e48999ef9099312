/*
 * repmgr/repmgr_msg.cpp --
 *	The replication manager's traffic between base replication and the
 *	sockets.  Inbound: the select thread (repmgr_sel.cpp) queues every
 *	base-replication message on the input queue; message threads take
 *	them, hand them to base replication's dispatcher and act on the
 *	result (acknowledge a permanent record, learn a new site, ask for
 *	an election, take over as master).  Outbound: __repmgr_send is the
 *	transport base replication calls for every message; it writes a
 *	frame to one site or broadcasts it, queues what a socket will not
 *	take, and for a permanent record waits until the acknowledgement
 *	policy is satisfied.  Acknowledgements read by the select thread are
 *	recorded here and wake the waiting senders.
 *
 *	Every function runs under the process mutex (DB_REPMGR.mutex) except
 *	the message thread's calls into base replication, which run without
 *	it, and __repmgr_send and __repmgr_send_ack, which take it.  Each
 *	wait releases the mutex and starts waiting in one step.
 *
 * OUTPUT QUEUE of a connection (outbound_queue, out_queue_length):
 *	a frame is written from the caller's buffers with one gather write;
 *	only when the socket takes part of it, or frames are already queued,
 *	is it flattened (once per frame, shared by every connection it is
 *	queued on, reference counted) and queued.  At REPMGR_OUT_QUEUE_LIMIT
 *	entries a blockable sender waits for a drain at most ten
 *	acknowledgement timeouts, after which the connection is
 *	CONN_CONGESTED and frames for it are dropped until its queue empties.
 *
 * ACKNOWLEDGEMENT WAITERS: a sender of a permanent record takes a slot
 *	of the waiters table, points it at the LSN and waits on the slot's
 *	event.  The event is reset when the slot is taken and the sender
 *	tests the policy again whenever it wakes, so a signal meant for an
 *	earlier user of the slot never acknowledges the next one.  Slots are
 *	allocated one by one and never move when the table grows, since
 *	other senders wait on their events meanwhile.
 *
 * MALFORMED INPUT.  A message the dispatcher refuses (a bad version, an
 *	unknown type, a malformed body, an inconsistent lease flag) is
 *	reported and drops the connection it came from; it never ends a
 *	message thread.  Only DB_RUNRECOVERY (the environment panicked) and
 *	resource failures of the manager itself end one.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

static int __repmgr_message_loop(ENV *env);
static int __repmgr_process_one(ENV *env, REPMGR_MESSAGE *msg);
static int __repmgr_note_master(ENV *env);
static int __repmgr_handle_newsite(ENV *env, const DBT *rec);
static int __repmgr_drop_sender(ENV *env, int eid);
static int __repmgr_send_ack_on(ENV *env, REPMGR_CONNECTION *conn,
    uint32_t gen, const DB_LSN *lsnp);
static int __repmgr_waiter_alloc(ENV *env, int *slotp);
static void __repmgr_waiter_release(DB_REPMGR *dbm, int slot);
static int __repmgr_wake_waiters(ENV *env);
static int __repmgr_write_or_queue(ENV *env, REPMGR_CONNECTION *conn,
    REPMGR_FRAME *frame, int blockable);
static int __repmgr_enqueue(ENV *env, REPMGR_CONNECTION *conn,
    REPMGR_FRAME *frame, size_t written);
static int __repmgr_await_drain(ENV *env, REPMGR_CONNECTION *conn,
    uint64_t usec);
static void __repmgr_frame_release(ENV *env, REPMGR_FRAME *frame);
static REPMGR_CONNECTION *__repmgr_ready_main(DB_REPMGR *dbm, int eid);
static int __repmgr_peer_policy(int policy);

#define	US_PER_MS	1000U
#define	US_PER_SEC	1000000U

/* Whether a policy counts only electable sites (priority above 0). */
static int
__repmgr_peer_policy(int policy)
{
	return (policy == DB_REPMGR_ACKS_ALL_PEERS ||
	    policy == DB_REPMGR_ACKS_ONE_PEER ||
	    policy == DB_REPMGR_ACKS_QUORUM);
}

/* A site's main connection when it is CONN_READY, else NULL. */
static REPMGR_CONNECTION *
__repmgr_ready_main(DB_REPMGR *dbm, int eid)
{
	REPMGR_SITE *site;

	if ((site = SITE_FROM_EID(dbm, eid)) == NULL ||
	    site->state != SITE_CONNECTED || site->ref.conn == NULL ||
	    site->ref.conn->state != CONN_READY)
		return (NULL);
	return (site->ref.conn);
}

/* ---------------------------------------------------------------------
 * The input queue.
 */

/* Select thread, mutex held: the block now belongs to the queue. */
int
__repmgr_queue_put(ENV *env, REPMGR_MESSAGE *msg)
{
	DB_REPMGR *dbm;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	TAILQ_INSERT_TAIL(&dbm->input_queue, msg, entries);
	dbm->input_count++;
	dbm->input_bytes += msg->alloc_size;
	return (__repmgr_signal(&dbm->queue_nonempty));
}

/*
 * __repmgr_queue_get --
 *	The next message, waiting for one; DB_REP_UNAVAIL once the manager
 *	is finished, even with messages left (they are freed at close).
 */
int
__repmgr_queue_get(ENV *env, REPMGR_MESSAGE **msgp)
{
	DB_REPMGR *dbm;
	REPMGR_MESSAGE *m;
	int ret;

	dbm = __repmgr_handle(env);
	*msgp = NULL;
	DB_RET(__repmgr_lock(&dbm->mutex));
	for (;;) {
		if (dbm->finished) {
			ret = DB_REP_UNAVAIL;
			break;
		}
		if ((m = TAILQ_FIRST(&dbm->input_queue)) != NULL) {
			TAILQ_REMOVE(&dbm->input_queue, m, entries);
			dbm->input_count--;
			dbm->input_bytes -= m->alloc_size;
			*msgp = m;
			ret = 0;
			break;
		}
		/* Manual reset: every waiter wakes, all but one find none. */
		if ((ret = __repmgr_event_reset(&dbm->queue_nonempty)) != 0)
			break;
		if ((ret = __repmgr_event_wait(&dbm->queue_nonempty,
		    &dbm->mutex, REPMGR_WAIT_FOREVER)) != 0)
			break;
	}
	DB_TRET(__repmgr_unlock(&dbm->mutex));
	return (ret);
}

void
__repmgr_queue_destroy(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_MESSAGE *m;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return;
	while ((m = TAILQ_FIRST(&dbm->input_queue)) != NULL) {
		TAILQ_REMOVE(&dbm->input_queue, m, entries);
		__os_free(env, m);
	}
	dbm->input_count = 0;
	dbm->input_bytes = 0;
}

/* ---------------------------------------------------------------------
 * Message threads.
 */

void *
__repmgr_message_thread(void *arg)
{
	ENV *env;
	int ret;

	env = (ENV *)arg;
	if ((ret = __repmgr_message_loop(env)) != 0) {
		__db_err(env, ret, "message thread failed");
		(void)__repmgr_thread_failure(env, ret);
	}
	return (NULL);
}

static int
__repmgr_message_loop(ENV *env)
{
	REPMGR_MESSAGE *msg;
	int ret;

	while ((ret = __repmgr_queue_get(env, &msg)) == 0) {
		while ((ret = __repmgr_process_one(env, msg)) ==
		    DB_LOCK_DEADLOCK)
			__repmgr_verbose(env, "repmgr deadlock retry");
		__os_free(env, msg);
		if (ret != 0)
			return (ret);
	}
	return (ret == DB_REP_UNAVAIL ? 0 : ret);
}

/*
 * Whether an error of message processing ends the message thread: only
 * a panic does (every later call would fail the same way).  Anything
 * else was caused by the one message, or is base replication declining
 * it, and is answered by dropping its connection.
 */
static int
__repmgr_fatal_dispatch_error(ENV *env, int ret)
{
	return (ret == DB_RUNRECOVERY || __env_panic_isset(env));
}

/*
 * __repmgr_note_master --
 *	A client adopts its master while it processes a message, but base
 *	replication reports the new master only once the client is in step
 *	with it; the manager takes the master the region names at once, so
 *	that acknowledgements go to it and the election thread stops
 *	announcing the site meanwhile.  Only rep_start makes the region name
 *	this site.
 */
static int
__repmgr_note_master(ENV *env)
{
	DB_REPMGR *dbm;
	int master;

	dbm = __repmgr_handle(env);
	master = env->rep_handle->region->master_id;
	if (master < 0 || master == dbm->master_eid)
		return (0);
	DB_RET(__repmgr_lock(&dbm->mutex));
	dbm->master_eid = master;
	dbm->found_master = 1;
	return (__repmgr_unlock(&dbm->mutex));
}

/*
 * __repmgr_process_one --
 *	Hand one message to base replication and act on the result.
 */
static int
__repmgr_process_one(ENV *env, REPMGR_MESSAGE *msg)
{
	DB_LSN permlsn;
	DB_REPMGR *dbm;
	REP *rep;
	uint32_t gen;
	int eid, ret, t_ret, takeover;

	dbm = __repmgr_handle(env);
	rep = env->rep_handle->region;
	eid = msg->originating_eid;

	/* The generation an acknowledgement of this message carries. */
	gen = rep->gen;
	ZERO_LSN(permlsn);
	if (!F_ISSET(rep, REP_F_MASTER | REP_F_CLIENT))
		return (0);
	ret = __rep_dispatch_message(env, &msg->control, &msg->rec, eid,
	    &permlsn);
	DB_RET(__repmgr_note_master(env));

	switch (ret) {
	case 0:
		DB_RET(__repmgr_lock(&dbm->mutex));
		takeover = dbm->takeover_pending;
		dbm->takeover_pending = 0;
		DB_RET(__repmgr_unlock(&dbm->mutex));
		if (!takeover)
			return (0);
		if ((ret = __repmgr_take_mastership(env)) != DB_REP_UNAVAIL)
			return (ret);
		/* Could not become master now: let an election decide. */
		DB_RET(__repmgr_lock(&dbm->mutex));
		ret = __repmgr_request_election_op(env, ELECT_OP_ELECTION);
		DB_TRET(__repmgr_unlock(&dbm->mutex));
		return (ret);
	case DB_REP_NEWSITE:
		return (__repmgr_handle_newsite(env, &msg->rec));
	case DB_REP_HOLDELECTION:
		DB_RET(__repmgr_lock(&dbm->mutex));
		ret = __repmgr_request_election_op(env, ELECT_OP_ELECTION);
		DB_TRET(__repmgr_unlock(&dbm->mutex));
		return (ret);
	case DB_REP_DUPMASTER:
		if ((ret = __repmgr_restart(env, DB_REP_CLIENT)) != 0 &&
		    ret != DB_REP_UNAVAIL)
			return (ret);
		DB_RET(__repmgr_lock(&dbm->mutex));
		ret = __repmgr_request_election_op(env, ELECT_OP_ELECTION);
		DB_TRET(__repmgr_unlock(&dbm->mutex));
		return (ret);
	case DB_REP_ISPERM:
		if (dbm->perm_policy == DB_REPMGR_ACKS_NONE ||
		    (__repmgr_peer_policy(dbm->perm_policy) &&
		    rep->priority == 0))
			return (0);
		return (__repmgr_send_ack(env, gen, &permlsn));
	case DB_REP_NOTPERM:
	case DB_REP_IGNORE:
		return (0);
	case DB_LOCK_DEADLOCK:
		return (ret);
	default:
		break;
	}

	__db_err(env, ret, "DB_ENV->rep_process_message");
	if (__repmgr_fatal_dispatch_error(env, ret))
		return (ret);
	/*
	 * A client that may not initialise itself (DB_REP_JOIN_FAILURE
	 * under NOAUTOINIT) has been told so above; its master did nothing
	 * wrong, so the connection stays.
	 */
	if (ret == DB_REP_JOIN_FAILURE)
		return (0);
	DB_RET(__repmgr_lock(&dbm->mutex));
	t_ret = __repmgr_drop_sender(env, eid);
	DB_TRET(__repmgr_unlock(&dbm->mutex));
	return (t_ret);
}

/*
 * __repmgr_drop_sender --
 *	Drop the main connection of the site a refused message came from
 *	(mutex held); the site is retried after connection_retry.
 */
static int
__repmgr_drop_sender(ENV *env, int eid)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	if ((site = SITE_FROM_EID(dbm, eid)) == NULL ||
	    site->state != SITE_CONNECTED || site->ref.conn == NULL)
		return (0);
	__repmgr_verbose(env,
	    "dropping connection of EID %d after a refused message", eid);
	return (__repmgr_drop_connection(env, site->ref.conn));
}

/*
 * __repmgr_handle_newsite --
 *	A new site's descriptor (port, big-endian, then host and NUL) that a
 *	master's base replication handed back.
 */
static int
__repmgr_handle_newsite(ENV *env, const DBT *rec)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;
	char buf[MAX_SITE_LOC_STRING];
	const char *host;
	uint8_t *p;
	unsigned int port;
	int eid, ret;

	dbm = __repmgr_handle(env);
	if (rec->size <= 2 || rec->data == NULL) {
		__db_errx(env, "unexpected cdata size, msg ignored");
		return (0);
	}
	p = (uint8_t *)rec->data;
	port = (unsigned int)p[0] << 8 | (unsigned int)p[1];
	p[rec->size - 1] = '\0';
	host = (const char *)p + 2;

	if (dbm->my_addr.host != NULL && dbm->my_addr.port == port &&
	    strcmp(host, dbm->my_addr.host) == 0) {
		__repmgr_verbose(env, "repmgr ignores own NEWSITE info");
		return (0);
	}

	DB_RET(__repmgr_lock(&dbm->mutex));
	site = NULL;
	ret = __repmgr_add_site(env, host, port, &site, 0);
	if (ret == EEXIST && site != NULL) {
		eid = (int)(site - dbm->sites);
		__repmgr_verbose(env, "NEWSITE info from %s was already known",
		    __repmgr_format_site(&site->net_addr, buf));
		if ((ret = __repmgr_resolve_site(env, eid)) == 0 &&
		    (site = SITE_FROM_EID(dbm, eid)) != NULL &&
		    site->state != SITE_CONNECTED)
			ret = __repmgr_wake_main(env);
	} else if (ret == 0 && site != NULL) {
		__repmgr_verbose(env, "NEWSITE info added %s",
		    __repmgr_format_site(&site->net_addr, buf));
		ret = __repmgr_wake_main(env);
	}
	DB_TRET(__repmgr_unlock(&dbm->mutex));
	return (ret);
}

/* ---------------------------------------------------------------------
 * Acknowledging.
 */

/*
 * __repmgr_send_ack --
 *	Acknowledge a permanent record to the master: its main connection,
 *	then each of its subordinate processes' connections (so that a
 *	writing subordinate process of the master that waits gets it too).
 */
int
__repmgr_send_ack(ENV *env, uint32_t gen, const DB_LSN *lsnp)
{
	DB_REPMGR *dbm;
	REPMGR_CONNECTION *conn, *next;
	REPMGR_SITE *site;
	int master, ret;

	dbm = __repmgr_handle(env);
	ret = 0;
	DB_RET(__repmgr_lock(&dbm->mutex));
	master = dbm->master_eid;
	if (master < 0 || master == REPMGR_EID_SELF ||
	    (site = SITE_FROM_EID(dbm, master)) == NULL) {
		__repmgr_verbose(env, "dropping ack with master %d", master);
		goto out;
	}
	if (site->state == SITE_CONNECTED && site->ref.conn != NULL &&
	    (ret = __repmgr_send_ack_on(env, site->ref.conn, gen,
	    lsnp)) != 0)
		goto out;
	/* A drop unlinks the connection: fetch the next one first. */
	for (conn = TAILQ_FIRST(&site->sub_conns); conn != NULL; conn = next) {
		next = TAILQ_NEXT(conn, entries);
		if ((ret = __repmgr_send_ack_on(env, conn, gen, lsnp)) != 0)
			break;
	}
out:	DB_TRET(__repmgr_unlock(&dbm->mutex));
	return (ret);
}

static int
__repmgr_send_ack_on(ENV *env, REPMGR_CONNECTION *conn, uint32_t gen,
    const DB_LSN *lsnp)
{
	__repmgr_ack_args ack;
	REPMGR_V1_ACK v1;
	DBT control;
	uint8_t buf[__REPMGR_ACK_SIZE];
	int ret;

	if (conn->state != CONN_READY || conn->version == 0)
		return (0);
	memset(&control, 0, sizeof(control));
	if (conn->version == 1) {
		v1.generation = gen;
		v1.file = lsnp->file;
		v1.offset = lsnp->offset;
		control.data = &v1;
		control.size = (uint32_t)sizeof(v1);
	} else {
		ack.generation = gen;
		ack.lsn = *lsnp;
		__repmgr_ack_encode(env, &ack, buf);
		control.data = buf;
		control.size = (uint32_t)sizeof(buf);
	}
	ret = __repmgr_send_frame(env, conn, REPMGR_ACK, &control, NULL, 0);
	if (ret == DB_REP_UNAVAIL)
		return (__repmgr_drop_connection(env, conn));
	return (ret);
}

/* ---------------------------------------------------------------------
 * The transport.
 */

/*
 * __repmgr_send --
 *	Base replication's send function: one site or all, and for a
 *	permanent record the wait the acknowledgement policy asks for.
 */
int
__repmgr_send(DB_ENV *dbenv, const DBT *control, const DBT *rec,
    const DB_LSN *lsnp, int eid, uint32_t flags)
{
	DB_REPMGR *dbm;
	ENV *env;
	REP *rep;
	REPMGR_CONNECTION *conn;
	REPMGR_SITE *site;
	unsigned int needed, nsites_sent, npeers_sent, sent, n;
	int permanent, ret, t_ret;

	env = dbenv->env;
	rep = env->rep_handle->region;
	permanent = (flags & DB_REP_PERMANENT) != 0 && lsnp != NULL;
	nsites_sent = npeers_sent = 0;
	if ((dbm = __repmgr_handle(env)) == NULL || rep == NULL)
		return (DB_REP_UNAVAIL);

	DB_RET(__repmgr_lock(&dbm->mutex));
	if (__repmgr_sites_stale(env) &&
	    (ret = __repmgr_refresh_sites(env)) != 0)
		goto out;

	if (eid == DB_EID_BROADCAST) {
		if ((ret = __repmgr_broadcast(env, REPMGR_REP_MESSAGE, control,
		    rec, &nsites_sent, &npeers_sent)) != 0)
			goto out;
	} else {
		conn = NULL;
		if ((flags & (DB_REP_ANYWHERE | DB_REP_REREQUEST)) ==
		    DB_REP_ANYWHERE && IS_VALID_EID(dbm->peer) &&
		    (conn = __repmgr_ready_main(dbm, dbm->peer)) != NULL) {
			__repmgr_verbose(env, "sending request to peer");
			eid = dbm->peer;
		} else if ((conn = __repmgr_ready_main(dbm, eid)) == NULL) {
			__repmgr_verbose(env,
			    "ignoring message sent to unavailable site");
			ret = DB_REP_UNAVAIL;
			goto out;
		}
		site = SITE_FROM_EID(dbm, eid);
		ret = __repmgr_send_frame(env, conn, REPMGR_REP_MESSAGE,
		    control, rec, 1);
		if (ret == DB_REP_UNAVAIL &&
		    (t_ret = __repmgr_drop_connection(env, conn)) != 0)
			ret = t_ret;
		if (ret != 0)
			goto out;
		nsites_sent = 1;
		npeers_sent = site != NULL && site->priority > 0 ? 1 : 0;
	}

	if (!permanent)
		goto out;
	n = __repmgr_get_nsites(env);
	n = n > 0 ? n - 1 : 0;
	switch (dbm->perm_policy) {
	case DB_REPMGR_ACKS_ALL:
		needed = n;
		sent = nsites_sent;
		break;
	case DB_REPMGR_ACKS_ALL_PEERS:
	case DB_REPMGR_ACKS_ONE_PEER:
		needed = 1;
		sent = npeers_sent;
		break;
	case DB_REPMGR_ACKS_NONE:
		needed = sent = 0;
		break;
	case DB_REPMGR_ACKS_ONE:
		needed = 1;
		sent = nsites_sent;
		break;
	case DB_REPMGR_ACKS_QUORUM:
		needed = n > 1 || FLD_ISSET(rep->config_flags,
		    DB_REPMGR_CONF_2SITE_STRICT) ? n / 2 : 1;
		sent = npeers_sent;
		break;
	default:
		ret = __db_path_unexpected(env, "__repmgr_send");
		goto out;
	}
	if (needed == 0)
		goto out;
	if (sent < needed) {
		ret = DB_REP_UNAVAIL;
		goto out;
	}
	__repmgr_verbose(env, "will await acknowledgement: need %u", needed);
	ret = __repmgr_await_ack(env, lsnp);

out:	DB_TRET(__repmgr_unlock(&dbm->mutex));
	/* Inside the manager a full queue is DB_TIMED_OUT; not outside. */
	if (ret == DB_TIMED_OUT)
		ret = DB_REP_UNAVAIL;
	if (ret != 0 && permanent) {
		REPMGR_STAT_INC(dbm, perm_failed);
		if (dbenv->event_notify != NULL)
			dbenv->event_notify(dbenv, DB_EVENT_REP_PERM_FAILED,
			    NULL);
	}
	return (ret);
}

/*
 * __repmgr_broadcast --
 *	Write one frame to every site with a ready main connection whose
 *	protocol version accepts the frame's type, never blocking.
 *	Subordinate and congested connections get no broadcasts.
 */
int
__repmgr_broadcast(ENV *env, uint32_t type, const DBT *control,
    const DBT *rec, unsigned int *nsitesp, unsigned int *npeersp)
{
	DB_REPMGR *dbm;
	REPMGR_CONNECTION *conn;
	REPMGR_FRAME frame;
	uint32_t eid;
	int ret, t_ret;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	*nsitesp = *npeersp = 0;
	ret = 0;
	__repmgr_now(&dbm->last_bcast);
	__repmgr_frame_build(&frame, (uint8_t)type, control, rec);
	for (eid = 0; eid < dbm->site_cnt; eid++) {
		if ((conn = __repmgr_ready_main(dbm, (int)eid)) == NULL)
			continue;
		if (__repmgr_max_type_of_version(conn->version) < type)
			continue;
		ret = __repmgr_write_or_queue(env, conn, &frame, 0);
		if (ret == DB_REP_UNAVAIL) {
			if ((t_ret = __repmgr_drop_connection(env,
			    conn)) != 0) {
				ret = t_ret;
				break;
			}
			ret = 0;
			continue;
		}
		if (ret != 0)
			break;
		(*nsitesp)++;
		if (dbm->sites[eid].priority > 0)
			(*npeersp)++;
	}
	__repmgr_frame_release(env, &frame);
	return (ret);
}

/*
 * __repmgr_send_frame --
 *	Build a frame over the caller's buffers and write or queue it; the
 *	caller holds the process mutex.
 */
int
__repmgr_send_frame(ENV *env, REPMGR_CONNECTION *conn, uint32_t type,
    const DBT *control, const DBT *rec, int blockable)
{
	REPMGR_FRAME frame;
	DBT empty;
	int ret;

	DB_DEBUG_ASSERT(env,
	    __repmgr_mutex_owned(&__repmgr_handle(env)->mutex));
	if (control == NULL) {
		memset(&empty, 0, sizeof(empty));
		control = &empty;
	}
	__repmgr_frame_build(&frame, (uint8_t)type, control, rec);
	ret = __repmgr_write_or_queue(env, conn, &frame, blockable);
	__repmgr_frame_release(env, &frame);
	return (ret);
}

/* A flat copy no queue entry took is freed with the frame. */
static void
__repmgr_frame_release(ENV *env, REPMGR_FRAME *frame)
{
	if (frame->msg != NULL && frame->msg->ref_count == 0)
		__os_free(env, frame->msg);
	frame->msg = NULL;
}

/*
 * __repmgr_write_or_queue --
 *	Write a frame on a connection, or queue it behind what is queued
 *	already.  Each call works on its own copy of the frame's vectors,
 *	so a broadcast's progress on one connection never disturbs the
 *	next.  Results: 0 (written, queued, or dropped at the queue limit
 *	by a caller that may not block), DB_TIMED_OUT (a blockable caller
 *	found the queue full), DB_REP_UNAVAIL (the connection failed; the
 *	caller drops it), or another error.
 */
static int
__repmgr_write_or_queue(ENV *env, REPMGR_CONNECTION *conn,
    REPMGR_FRAME *frame, int blockable)
{
	DB_REPMGR *dbm;
	REPMGR_IOVECS iov;
	char buf[MAX_SITE_LOC_STRING];
	size_t n, written;
	uint32_t timeout;
	int ret;

	dbm = __repmgr_handle(env);
	if (conn->state == CONN_CONNECTING || conn->state == CONN_DEFUNCT)
		return (DB_REP_UNAVAIL);

	if (!STAILQ_EMPTY(&conn->outbound_queue)) {
		__repmgr_verbose(env, "msg to %s to be queued",
		    __repmgr_format_eid(env, conn->eid, buf));
		if (conn->out_queue_length >= REPMGR_OUT_QUEUE_LIMIT &&
		    blockable && conn->state != CONN_CONGESTED) {
			__repmgr_verbose(env,
			    "block msg thread, await queue space");
			timeout = env->rep_handle->ack_timeout;
			if (timeout == 0)
				timeout = US_PER_SEC;
			__repmgr_verbose(env, "will await drain");
			conn->blockers++;
			ret = __repmgr_await_drain(env, conn,
			    (uint64_t)timeout * 10);
			conn->blockers--;
			__repmgr_verbose(env, "drain returned %d (%d,%d)", ret,
			    dbm->finished, conn->out_queue_length);
			if (dbm->finished)
				return (DB_TIMED_OUT);
			if (ret != 0)
				return (ret);
			if (STAILQ_EMPTY(&conn->outbound_queue))
				goto write;
		}
		if (conn->out_queue_length >= REPMGR_OUT_QUEUE_LIMIT) {
			__repmgr_verbose(env, "queue limit exceeded");
			REPMGR_STAT_INC(dbm, msgs_dropped);
			return (blockable ? DB_TIMED_OUT : 0);
		}
		return (__repmgr_enqueue(env, conn, frame, 0));
	}

write:	iov = frame->iovecs;
	written = 0;
	for (;;) {
		n = 0;
		ret = __repmgr_writev(conn->fd, &iov.vectors[iov.offset],
		    iov.count - iov.offset, &n);
		if (ret == 0 && n > 0) {
			written += n;
			if (__repmgr_iovecs_advance(&iov, n))
				return (0);
			continue;
		}
		if (ret == 0 || __repmgr_would_block(ret))
			break;
		__db_err(env, ret, "socket writing failure");
		REPMGR_STAT_INC(dbm, connection_drop);
		return (DB_REP_UNAVAIL);
	}

	__repmgr_verbose(env, "wrote only %lu bytes to %s",
	    (unsigned long)written, __repmgr_format_eid(env, conn->eid, buf));
	DB_RET(__repmgr_enqueue(env, conn, frame, written));
	REPMGR_STAT_INC(dbm, msgs_queued);
	if ((ret = __repmgr_set_events(conn,
	    conn->events | REPMGR_EV_WRITE)) != 0) {
		__db_err(env, ret, "can't add FD_WRITE event bit");
		return (ret);
	}
	return (__repmgr_wake_main(env));
}

/*
 * __repmgr_enqueue --
 *	Queue a frame with the bytes of it already written, flattening it
 *	first unless an earlier connection did.
 */
static int
__repmgr_enqueue(ENV *env, REPMGR_CONNECTION *conn, REPMGR_FRAME *frame,
    size_t written)
{
	REPMGR_QUEUED_OUTPUT *q;

	if (frame->msg == NULL)
		DB_RET(__repmgr_frame_flatten(env, frame));
	DB_RET(__os_malloc(env, sizeof(*q), &q));
	q->msg = frame->msg;
	q->offset = written;
	q->msg->ref_count++;
	STAILQ_INSERT_TAIL(&conn->outbound_queue, q, entries);
	conn->out_queue_length++;
	return (0);
}

/*
 * __repmgr_await_drain --
 *	Wait until the connection's queue is below the limit, at most usec
 *	microseconds (mutex held).  A wait that runs out marks the
 *	connection CONN_CONGESTED, so later senders drop instead of waiting.
 */
static int
__repmgr_await_drain(ENV *env, REPMGR_CONNECTION *conn, uint64_t usec)
{
	DB_REPMGR *dbm;
	db_timespec deadline, now;
	uint64_t left_ns;
	long ms;
	int ret;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	__repmgr_now(&deadline);
	deadline.tv_sec += (time_t)(usec / US_PER_SEC);
	deadline.tv_nsec += (long)(usec % US_PER_SEC) * 1000;
	if (deadline.tv_nsec >= 1000000000L) {
		deadline.tv_sec++;
		deadline.tv_nsec -= 1000000000L;
	}
	for (;;) {
		if (conn->out_queue_length < REPMGR_OUT_QUEUE_LIMIT)
			return (0);
		DB_RET(__repmgr_event_reset(&conn->drained));
		__repmgr_now(&now);
		if (__repmgr_time_le(&deadline, &now))
			break;
		left_ns = (uint64_t)(deadline.tv_sec - now.tv_sec) *
		    1000000000ULL + (uint64_t)deadline.tv_nsec -
		    (uint64_t)now.tv_nsec;
		ms = (long)((left_ns + 999999) / 1000000);
		ret = __repmgr_event_wait(&conn->drained, &dbm->mutex, ms);
		if (ret == REPMGR_WAIT_TIMEOUT)
			break;
		if (ret != 0)
			return (ret);
		if (dbm->finished)
			return (0);
		if (conn->state == CONN_DEFUNCT)
			return (DB_REP_UNAVAIL);
	}
	conn->state = CONN_CONGESTED;
	return (0);
}

/*
 * __repmgr_flush_queue --
 *	Select thread, on a write event: write what is queued until the
 *	socket would block.  A congested connection whose frame went out
 *	completely is ready again; a connection still in its handshake keeps
 *	its state, which only the handshake advances.
 */
int
__repmgr_flush_queue(ENV *env, REPMGR_CONNECTION *conn)
{
	DB_REPMGR *dbm;
	REPMGR_QUEUED_OUTPUT *q;
	struct iovec iov;
	size_t n;
	int ret;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	while ((q = STAILQ_FIRST(&conn->outbound_queue)) != NULL) {
		if (q->offset < q->msg->length) {
			iov.iov_base = q->msg->data + q->offset;
			iov.iov_len = q->msg->length - q->offset;
			n = 0;
			ret = __repmgr_writev(conn->fd, &iov, 1, &n);
			if (ret != 0 || n == 0) {
				if (ret == 0 || __repmgr_would_block(ret))
					return (0);
				__db_err(env, ret, "writing data");
				REPMGR_STAT_INC(dbm, connection_drop);
				return (DB_REP_UNAVAIL);
			}
			q->offset += n;
			if (q->offset < q->msg->length)
				continue;
		}
		STAILQ_REMOVE_HEAD(&conn->outbound_queue, entries);
		conn->out_queue_length--;
		if (--q->msg->ref_count <= 0)
			__os_free(env, q->msg);
		__os_free(env, q);
		if (conn->state == CONN_CONGESTED)
			conn->state = CONN_READY;
		if (conn->blockers > 0)
			DB_RET(__repmgr_signal(&conn->drained));
	}
	if ((ret = __repmgr_set_events(conn,
	    conn->events & ~(uint32_t)REPMGR_EV_WRITE)) != 0) {
		__db_err(env, ret, "can't remove FD_WRITE event bit");
		return (ret);
	}
	return (0);
}

/* Wake the threads blocked on a connection's drain (mutex held). */
int
__repmgr_signal_drained(ENV *env, REPMGR_CONNECTION *conn)
{
	DB_DEBUG_ASSERT(env,
	    __repmgr_mutex_owned(&__repmgr_handle(env)->mutex));
	if (conn->blockers > 0)
		return (__repmgr_signal(&conn->drained));
	return (0);
}

/* ---------------------------------------------------------------------
 * Acknowledgements and their waiters.
 */

/*
 * __repmgr_is_permanent --
 *	Whether the sites' acknowledgements make lsn safe under the policy
 *	(mutex held).
 */
int
__repmgr_is_permanent(ENV *env, const DB_LSN *lsnp)
{
	DB_REPMGR *dbm;
	REP *rep;
	REPMGR_SITE *site;
	uint32_t eid, nsites, nacked, npeers_acked;
	int missing_peer, strict;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	rep = env->rep_handle->region;
	if (dbm->perm_policy == DB_REPMGR_ACKS_NONE)
		return (1);
	nacked = npeers_acked = 0;
	missing_peer = 0;
	for (eid = 0; eid < dbm->site_cnt; eid++) {
		site = &dbm->sites[eid];
		if (!F_ISSET(site, SITE_HAS_PRIORITY)) {
			/* Never told its priority: it may be a peer. */
			missing_peer = 1;
			continue;
		}
		if (log_compare(&site->max_ack, lsnp) >= 0) {
			nacked++;
			if (site->priority > 0)
				npeers_acked++;
		} else if (site->priority > 0)
			missing_peer = 1;
	}
	nsites = __repmgr_get_nsites(env);
	strict = rep != NULL &&
	    FLD_ISSET(rep->config_flags, DB_REPMGR_CONF_2SITE_STRICT);
	switch (dbm->perm_policy) {
	case DB_REPMGR_ACKS_ALL:
		return (nacked + 1 >= nsites);
	case DB_REPMGR_ACKS_ALL_PEERS:
		return (dbm->site_cnt + 1 >= nsites && !missing_peer);
	case DB_REPMGR_ACKS_ONE:
		return (nacked >= 1);
	case DB_REPMGR_ACKS_ONE_PEER:
		return (npeers_acked >= 1);
	case DB_REPMGR_ACKS_QUORUM:
		if (nsites != 2 || strict)
			return (npeers_acked >= (nsites > 0 ?
			    (nsites - 1) / 2 : 0));
		return (npeers_acked >= 1);
	default:
		(void)__db_path_unexpected(env, "__repmgr_is_permanent");
		return (0);
	}
}

/* The waiters table's slot i. */
#define	WAITER(w, i)	((w)->array[(i)])

/*
 * __repmgr_waiter_alloc --
 *	A free slot, else the next never-used one, doubling the table when
 *	it is full (the recorded size changes only once the larger table was
 *	obtained).  Each slot is allocated on its own, so that the slots
 *	other senders wait on stay where they are.  The slot's event is
 *	clear when it is handed out.
 */
static int
__repmgr_waiter_alloc(ENV *env, int *slotp)
{
	DB_REPMGR *dbm;
	REPMGR_ACK_WAITER *slot;
	REPMGR_ACK_WAITERS *w;
	int i, ret;

	dbm = __repmgr_handle(env);
	if ((w = dbm->waiters) == NULL)
		return (DB_REP_UNAVAIL);
	if (w->first_free >= 0) {
		i = w->first_free;
		w->first_free = WAITER(w, i)->next_free;
		DB_RET(__repmgr_event_reset(&WAITER(w, i)->event));
		*slotp = i;
		return (0);
	}
	if (w->next_avail >= w->size) {
		DB_RET(__os_realloc(env,
		    sizeof(REPMGR_ACK_WAITER *) * (size_t)w->size * 2,
		    &w->array));
		memset(&w->array[w->size], 0,
		    sizeof(REPMGR_ACK_WAITER *) * (size_t)w->size);
		w->size *= 2;
	}
	i = w->next_avail;
	DB_RET(__os_calloc(env, 1, sizeof(*slot), &slot));
	if ((ret = __repmgr_event_create(&slot->event, 0)) != 0) {
		__os_free(env, slot);
		return (ret);
	}
	slot->lsnp = NULL;
	slot->next_free = -1;
	WAITER(w, i) = slot;
	w->next_avail++;
	*slotp = i;
	return (0);
}

static void
__repmgr_waiter_release(DB_REPMGR *dbm, int i)
{
	REPMGR_ACK_WAITERS *w;

	w = dbm->waiters;
	WAITER(w, i)->lsnp = NULL;
	WAITER(w, i)->next_free = w->first_free;
	w->first_free = i;
}

/* Networking stops: every slot's event, the slots and the table. */
void
__repmgr_waiters_free(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_ACK_WAITERS *w;
	int i;

	if ((dbm = __repmgr_handle(env)) == NULL ||
	    (w = dbm->waiters) == NULL)
		return;
	for (i = 0; i < w->next_avail; i++)
		if (WAITER(w, i) != NULL) {
			(void)__repmgr_event_close(&WAITER(w, i)->event);
			__os_free(env, WAITER(w, i));
		}
	if (w->array != NULL)
		__os_free(env, w->array);
	__os_free(env, w);
	dbm->waiters = NULL;
}

/*
 * __repmgr_await_ack --
 *	Wait until lsn is permanent under the policy, at most ack_timeout
 *	(no limit when it is 0); mutex held, released while waiting.  The
 *	policy is tested again each time the slot's event wakes the thread.
 */
int
__repmgr_await_ack(ENV *env, const DB_LSN *lsnp)
{
	DB_REPMGR *dbm;
	db_timespec deadline, now;
	uint64_t left_ns;
	uint32_t timeout;
	long ms;
	int i, ret;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	timeout = env->rep_handle->ack_timeout;
	DB_RET(__repmgr_waiter_alloc(env, &i));
	WAITER(dbm->waiters, i)->lsnp = lsnp;
	__repmgr_now(&deadline);
	if (timeout != 0) {
		deadline.tv_sec += (time_t)(timeout / US_PER_SEC);
		deadline.tv_nsec += (long)(timeout % US_PER_SEC) * 1000;
		if (deadline.tv_nsec >= 1000000000L) {
			deadline.tv_sec++;
			deadline.tv_nsec -= 1000000000L;
		}
	}
	for (;;) {
		if (__repmgr_is_permanent(env, lsnp)) {
			ret = 0;
			break;
		}
		if (dbm->finished) {
			ret = DB_REP_UNAVAIL;
			break;
		}
		if (timeout == 0)
			ms = REPMGR_WAIT_FOREVER;
		else {
			__repmgr_now(&now);
			if (__repmgr_time_le(&deadline, &now)) {
				ret = DB_REP_UNAVAIL;
				break;
			}
			left_ns = (uint64_t)(deadline.tv_sec - now.tv_sec) *
			    1000000000ULL + (uint64_t)deadline.tv_nsec -
			    (uint64_t)now.tv_nsec;
			ms = (long)((left_ns + 999999) / 1000000);
		}
		ret = __repmgr_event_wait(&WAITER(dbm->waiters, i)->event,
		    &dbm->mutex, ms);
		if (ret == REPMGR_WAIT_TIMEOUT)
			continue;	/* The deadline test ends it. */
		if (ret != 0)
			break;
	}
	/* The table may have grown meanwhile; the slot did not move. */
	__repmgr_waiter_release(dbm, i);
	return (ret);
}

/* Signal every waiter whose record became permanent (mutex held). */
static int
__repmgr_wake_waiters(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_ACK_WAITERS *w;
	int i, ret;

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	ret = 0;
	if ((w = dbm->waiters) == NULL)
		return (0);
	for (i = 0; i < w->next_avail; i++)
		if (WAITER(w, i) != NULL && WAITER(w, i)->lsnp != NULL &&
		    __repmgr_is_permanent(env, WAITER(w, i)->lsnp))
			DB_TRET(__repmgr_signal(&WAITER(w, i)->event));
	return (ret);
}

/* Wake every waiter, whatever its LSN: the manager stops (mutex held). */
int
__repmgr_wake_all_waiters(ENV *env)
{
	DB_REPMGR *dbm;
	REPMGR_ACK_WAITERS *w;
	int i, ret;

	dbm = __repmgr_handle(env);
	ret = 0;
	DB_DEBUG_ASSERT(env,
	    dbm == NULL || __repmgr_mutex_owned(&dbm->mutex));
	if (dbm == NULL || (w = dbm->waiters) == NULL)
		return (0);
	for (i = 0; i < w->next_avail; i++)
		if (WAITER(w, i) != NULL && WAITER(w, i)->lsnp != NULL)
			DB_TRET(__repmgr_signal(&WAITER(w, i)->event));
	return (ret);
}

/*
 * __repmgr_record_ack --
 *	Select thread, on a REPMGR_ACK frame (mutex held).  Only a
 *	connection whose handshake completed and that names a site counts;
 *	a site's acknowledgements raise its own max_ack, so each site counts
 *	once however many connections it has.
 */
int
__repmgr_record_ack(ENV *env, REPMGR_CONNECTION *conn)
{
	__repmgr_ack_args ack;
	DB_REPMGR *dbm;
	REP *rep;
	REPMGR_SITE *site;
	REPMGR_V1_ACK v1;
	DBT *control, *rec;
	char buf[MAX_SITE_LOC_STRING];

	dbm = __repmgr_handle(env);
	DB_DEBUG_ASSERT(env, __repmgr_mutex_owned(&dbm->mutex));
	rep = env->rep_handle->region;
	if (!IS_READY_STATE(conn->state) ||
	    (site = SITE_FROM_EID(dbm, conn->eid)) == NULL || rep == NULL)
		return (DB_REP_UNAVAIL);
	control = &conn->input.repmgr_msg.cntrl;
	rec = &conn->input.repmgr_msg.rec;
	if (conn->version == 1) {
		if (control->size != REPMGR_V1_ACK_SIZE || rec->size != 0 ||
		    control->data == NULL) {
			__db_errx(env, "bad ack msg size");
			return (DB_REP_UNAVAIL);
		}
		memcpy(&v1, control->data, sizeof(v1));
		ack.generation = v1.generation;
		ack.lsn.file = v1.file;
		ack.lsn.offset = v1.offset;
	} else if (control->data == NULL ||
	    __repmgr_ack_decode(env, &ack, (const uint8_t *)control->data,
	    control->size, NULL) != 0)
		return (DB_REP_UNAVAIL);

	if (ack.generation < rep->gen) {
		__repmgr_verbose(env, "ignoring stale ack (%lu<%lu), from %s",
		    (unsigned long)ack.generation, (unsigned long)rep->gen,
		    __repmgr_format_site(&site->net_addr, buf));
		return (0);
	}
	__repmgr_verbose(env, "got ack [%lu][%lu](%lu) from %s",
	    (unsigned long)ack.lsn.file, (unsigned long)ack.lsn.offset,
	    (unsigned long)ack.generation,
	    __repmgr_format_site(&site->net_addr, buf));
	if (ack.generation == rep->gen &&
	    log_compare(&ack.lsn, &site->max_ack) > 0) {
		site->max_ack = ack.lsn;
		return (__repmgr_wake_waiters(env));
	}
	return (0);
}

/* ---------------------------------------------------------------------
 * Events of base replication.
 */

/*
 * __repmgr_note_event --
 *	Base replication's event delivery calls this first.  A win makes
 *	this site master once the thread that finishes the message or the
 *	election sees takeover_pending; a new master becomes master_eid.
 *	The event always goes on to the application.
 */
int
__repmgr_note_event(ENV *env, uint32_t event, void *info)
{
	DB_REPMGR *dbm;

	if ((dbm = __repmgr_handle(env)) == NULL || dbm->selector == NULL)
		return (DB_EVENT_NOT_HANDLED);
	if (__repmgr_lock(&dbm->mutex) != 0)
		return (DB_EVENT_NOT_HANDLED);
	switch (event) {
	case DB_EVENT_REP_ELECTED:
		dbm->found_master = 1;
		dbm->takeover_pending = 1;
		break;
	case DB_EVENT_REP_NEWMASTER:
		dbm->found_master = 1;
		if (info != NULL)
			dbm->master_eid = *(int *)info;
		break;
	default:
		break;
	}
	(void)__repmgr_unlock(&dbm->mutex);
	return (DB_EVENT_NOT_HANDLED);
}
