/*
 * repmgr/repmgr_conn.cpp --
 *	Connection records of the replication manager: creating, disabling,
 *	dropping, closing, destroying and visiting them.  The states and
 *	invariants are listed in repmgr_int.h; the select thread
 *	(repmgr_sel.cpp) is the only one that closes and frees them, which
 *	it does between its waits, so a connection another thread sees under
 *	the process mutex stays valid until that thread releases the mutex,
 *	or for longer while it is counted in `blockers`.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

#include <string.h>

int
__repmgr_new_connection(ENV *env, REPMGR_CONNECTION **connp,
    repmgr_socket_t fd, int state)
{
	REPMGR_CONNECTION *c;
	int ret;

	DB_RET(__os_calloc(env, 1, sizeof(REPMGR_CONNECTION), &c));
	if ((ret = __repmgr_event_create(&c->drained, 1)) != 0) {
		__os_free(env, c);
		return (ret);
	}
	c->eid = -1;
	c->fd = fd;
	c->state = state;
	c->blockers = 0;
	STAILQ_INIT(&c->outbound_queue);
	c->out_queue_length = 0;
	__repmgr_reset_for_reading(c);
	*connp = c;
	return (0);
}

/* The reader waits for a new 9-byte header. */
void
__repmgr_reset_for_reading(REPMGR_CONNECTION *conn)
{
	conn->reading_phase = READ_SIZES;
	memset(&conn->input, 0, sizeof(conn->input));
	__repmgr_iovecs_init(&conn->iovecs);
	__repmgr_iovecs_add_buffer(&conn->iovecs, &conn->msg_type, 1);
	__repmgr_iovecs_add_buffer(&conn->iovecs, &conn->control_size_buf, 4);
	__repmgr_iovecs_add_buffer(&conn->iovecs, &conn->rec_size_buf, 4);
}

/* Whether conn is its site's main connection. */
static int
__repmgr_is_main(DB_REPMGR *dbm, REPMGR_CONNECTION *conn)
{
	REPMGR_SITE *site;

	if ((site = SITE_FROM_EID(dbm, conn->eid)) == NULL)
		return (0);
	return (site->state == SITE_CONNECTED && site->ref.conn == conn);
}

/*
 * __repmgr_disable_connection --
 *	Move conn to `connections` as CONN_DEFUNCT with eid -1; its socket
 *	stays open until the select thread cleans it up.  A site whose main
 *	connection this was is left without one (SITE_IDLE, no retry): the
 *	caller schedules a retry or installs a new connection, and no site
 *	ever points at a record the select thread may free.
 */
int
__repmgr_disable_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return (EINVAL);
	if (conn->state == CONN_DEFUNCT)
		return (0);
	if ((site = SITE_FROM_EID(dbm, conn->eid)) != NULL) {
		if (site->state == SITE_CONNECTED && site->ref.conn == conn) {
			site->ref.conn = NULL;
			site->state = SITE_IDLE;
		} else
			TAILQ_REMOVE(&site->sub_conns, conn, entries);
		TAILQ_INSERT_TAIL(&dbm->connections, conn, entries);
	}
	/* A connection without a site is on `connections` already. */
	conn->state = CONN_DEFUNCT;
	conn->eid = -1;
	return (0);
}

/*
 * __repmgr_drop_connection --
 *	The response to any failure of conn: disable it; when it was its
 *	site's main connection, schedule a reconnection, and when this
 *	process listens and it was an established connection to the master,
 *	ask for a failure election.
 */
int
__repmgr_drop_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	DB_REPMGR *dbm;
	int eid, is_main, ret, was_connecting;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return (EINVAL);
	if (conn->state == CONN_DEFUNCT)
		return (__repmgr_wake_main(env));
	eid = conn->eid;
	was_connecting = conn->state == CONN_CONNECTING;
	is_main = __repmgr_is_main(dbm, conn);
	DB_RET(__repmgr_disable_connection(env, conn));
	if (!IS_VALID_EID(eid) || !is_main)
		return (__repmgr_wake_main(env));
	DB_RET(__repmgr_schedule_connection(env, eid, 0));
	if (dbm->listen_fd != REPMGR_INVALID_SOCKET && !was_connecting &&
	    eid == dbm->master_eid)
		ret = __repmgr_request_election_op(env,
		    ELECT_OP_FAILURE_ELECTION);
	else
		ret = 0;
	DB_TRET(__repmgr_wake_main(env));
	return (ret);
}

/*
 * __repmgr_cleanup_defunct --
 *	Select thread, on a CONN_DEFUNCT connection: close its socket; free
 *	it unless threads wait on its drain, which are woken first (they
 *	find it defunct and give up; a later round frees it).
 */
int
__repmgr_cleanup_defunct(ENV *env, REPMGR_CONNECTION *conn)
{
	DB_REPMGR *dbm;
	int ret;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return (EINVAL);
	DB_ASSERT(env, conn->state == CONN_DEFUNCT && conn->eid == -1);
	ret = __repmgr_close_connection(env, conn);
	if (conn->blockers > 0) {
		DB_TRET(__repmgr_signal(&conn->drained));
		return (ret);
	}
	TAILQ_REMOVE(&dbm->connections, conn, entries);
	__repmgr_destroy_connection(env, conn);
	return (ret);
}

int
__repmgr_close_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	int ret;

	ret = 0;
	if (conn->fd != REPMGR_INVALID_SOCKET) {
		if ((ret = __repmgr_socket_close(conn->fd)) != 0)
			__db_err(env, ret, "closing socket");
		conn->fd = REPMGR_INVALID_SOCKET;
	}
	conn->events = 0;
	return (ret);
}

/* Free the buffers of the frame conn is reading (or has just read). */
void
__repmgr_free_frame_input(ENV *env, REPMGR_CONNECTION *conn)
{
	if (conn->msg_type == REPMGR_REP_MESSAGE) {
		if (conn->input.rep_message != NULL)
			__os_free(env, conn->input.rep_message);
	} else {
		if (conn->input.repmgr_msg.cntrl.data != NULL)
			__os_free(env, conn->input.repmgr_msg.cntrl.data);
		if (conn->input.repmgr_msg.rec.data != NULL)
			__os_free(env, conn->input.repmgr_msg.rec.data);
	}
}

/* Free conn with its half-read frame and its queued output. */
void
__repmgr_destroy_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	REPMGR_QUEUED_OUTPUT *out;

	if (conn->reading_phase == READ_DATA)
		__repmgr_free_frame_input(env, conn);
	while ((out = STAILQ_FIRST(&conn->outbound_queue)) != NULL) {
		STAILQ_REMOVE_HEAD(&conn->outbound_queue, entries);
		if (--out->msg->ref_count <= 0)
			__os_free(env, out->msg);
		__os_free(env, out);
	}
	(void)__repmgr_event_close(&conn->drained);
	__os_free(env, conn);
}

/* Take conn off its list; a site's main connection is on none. */
void
__repmgr_unlink_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	DB_REPMGR *dbm;
	REPMGR_SITE *site;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return;
	if ((site = SITE_FROM_EID(dbm, conn->eid)) != NULL) {
		if (site->state == SITE_CONNECTED && site->ref.conn == conn)
			return;
		TAILQ_REMOVE(&site->sub_conns, conn, entries);
	} else
		TAILQ_REMOVE(&dbm->connections, conn, entries);
}

/*
 * __repmgr_each_connection --
 *	Apply f to every connection: `connections`, then per site in eid
 *	order its main connection and its subordinates' ones.  The next
 *	element is fetched before the call, so f may unlink the element.
 */
int
__repmgr_each_connection(ENV *env, repmgr_conn_fn f, void *arg,
    int stop_at_error)
{
	DB_REPMGR *dbm;
	REPMGR_CONNECTION *conn, *next;
	REPMGR_SITE *site;
	uint32_t eid;
	int ret, t_ret;

	if ((dbm = __repmgr_handle(env)) == NULL)
		return (EINVAL);
	ret = 0;
	for (conn = TAILQ_FIRST(&dbm->connections); conn != NULL; conn = next) {
		next = TAILQ_NEXT(conn, entries);
		if ((t_ret = f(env, conn, arg)) != 0) {
			if (stop_at_error)
				return (t_ret);
			DB_TRET(t_ret);
		}
	}
	for (eid = 0; eid < dbm->site_cnt; eid++) {
		site = &dbm->sites[eid];
		if (site->state == SITE_CONNECTED && site->ref.conn != NULL &&
		    (t_ret = f(env, site->ref.conn, arg)) != 0) {
			if (stop_at_error)
				return (t_ret);
			DB_TRET(t_ret);
		}
		/* The table does not move while connections are visited. */
		site = &dbm->sites[eid];
		for (conn = TAILQ_FIRST(&site->sub_conns); conn != NULL;
		    conn = next) {
			next = TAILQ_NEXT(conn, entries);
			if ((t_ret = f(env, conn, arg)) != 0) {
				if (stop_at_error)
					return (t_ret);
				DB_TRET(t_ret);
			}
		}
	}
	return (ret);
}

typedef struct {
	int live;
	int unidentified;
} REPMGR_CONN_COUNT;

static int
__repmgr_count_one(ENV *env, REPMGR_CONNECTION *conn, void *arg)
{
	REPMGR_CONN_COUNT *cnt;

	(void)env;
	cnt = (REPMGR_CONN_COUNT *)arg;
	if (conn->state == CONN_DEFUNCT)
		return (0);
	cnt->live++;
	if (conn->eid == -1 && (conn->flags & CONN_INCOMING))
		cnt->unidentified++;
	return (0);
}

int
__repmgr_count_connections(DB_REPMGR *dbm, int *unidentifiedp)
{
	REPMGR_CONN_COUNT cnt;

	cnt.live = cnt.unidentified = 0;
	(void)__repmgr_each_connection(dbm->env, __repmgr_count_one, &cnt, 0);
	if (unidentifiedp != NULL)
		*unidentifiedp = cnt.unidentified;
	return (cnt.live);
}
