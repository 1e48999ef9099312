// Fuzz target for the replication manager's frame reader and handshakes:
// the bytes a TCP peer sends, read by the select thread's reader from one
// end of a socket pair while the target writes them into the other.
//
// Input: byte 0 picks where the connection starts (bits 0-1: 0 accepted
// and negotiating, 1 outgoing with the proposal sent, 2 accepted and ready
// at the version of bits 4-5, 3 outgoing and ready) and whether this
// process listens (bit 2); byte 1 is the size of the pieces the stream is
// written in (0: all at once); the rest is the stream, after which the
// peer hangs up.
//
// Refusals are the normal outcome.  Findings: a sanitizer report, a crash,
// or a broken invariant: a connection in a ready state without a site, or
// a queued message from no site (only a completed handshake lets frames
// through).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_msg.h"
#include "repmgr/repmgr_site.h"

namespace {

void
quiet(const DB_ENV *, const char *, const char *)
{
}

// One process's manager state with one known site, built once.
DB_REPMGR *
manager(ENV **envp)
{
	static ENV *env;
	static DB_REPMGR *dbm = [] {
		DB_ENV *dbenv = nullptr;
		DB_REPMGR *d = nullptr;
		REPMGR_SITE *site;
		if (db_env_create(&dbenv, 0) != 0)
			abort();
		dbenv->set_errcall(dbenv, quiet);
		env = dbenv->env;
		env->rep_handle->priority = 100;
		if (__repmgr_handle_get(env, &d) != 0 ||
		    __os_strdup(env, "127.0.0.1", &d->my_addr.host) != 0)
			abort();
		d->my_addr.port = 5000;
		if (__repmgr_mutex_create(&d->mutex) != 0 ||
		    __repmgr_net_init(env, d) != 0 ||
		    __repmgr_new_site(env, &site, "10.0.0.2", 6001,
		    SITE_IDLE) != 0)
			abort();
		d->mutex_valid = 1;
		// No election thread here.
		d->kicked_by_handshake = 1;
		return d;
	}();
	*envp = env;
	return dbm;
}

void
drain(int fd)
{
	char buf[4096];
	while (read(fd, buf, sizeof(buf)) > 0)
		;
}

// Put the state back as it was before the input.
void
reset(ENV *env, DB_REPMGR *dbm)
{
	REPMGR_RETRY *retry;
	REPMGR_MESSAGE *msg;
	uint32_t eid;

	(void)__repmgr_net_close(env);
	while ((retry = TAILQ_FIRST(&dbm->retries)) != NULL) {
		TAILQ_REMOVE(&dbm->retries, retry, entries);
		__os_free(env, retry);
	}
	while ((msg = TAILQ_FIRST(&dbm->input_queue)) != NULL) {
		TAILQ_REMOVE(&dbm->input_queue, msg, entries);
		__os_free(env, msg);
	}
	dbm->input_count = 0;
	dbm->input_bytes = 0;
	for (eid = 0; eid < dbm->site_cnt; eid++) {
		dbm->sites[eid].state = SITE_IDLE;
		dbm->sites[eid].ref.conn = NULL;
		dbm->sites[eid].priority = 0;
		dbm->sites[eid].flags = 0;
		if (!TAILQ_EMPTY(&dbm->sites[eid].sub_conns))
			abort();
	}
	(void)__repmgr_waker_clear(&dbm->signaler);
}

// Invariants that hold after any input.
void
check(DB_REPMGR *dbm, REPMGR_CONNECTION *conn)
{
	REPMGR_MESSAGE *msg;

	if (IS_READY_STATE(conn->state) &&
	    SITE_FROM_EID(dbm, conn->eid) == NULL)
		abort();
	TAILQ_FOREACH(msg, &dbm->input_queue, entries)
		if (SITE_FROM_EID(dbm, msg->originating_eid) == NULL)
			abort();
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	ENV *env;
	DB_REPMGR *dbm;
	REPMGR_CONNECTION *conn;
	size_t chunk, off, n;
	int sv[2], start, ret;

	if (size < 2)
		return 0;
	dbm = manager(&env);
	start = data[0] & 0x3;
	chunk = data[1] == 0 ? size : data[1];
	data += 2;
	size -= 2;

	if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
		abort();
	(void)fcntl(sv[0], F_SETFL, O_NONBLOCK);
	(void)fcntl(sv[1], F_SETFL, O_NONBLOCK);
	if (data[-2] & 0x4)
		dbm->listen_fd = socket(AF_UNIX, SOCK_STREAM, 0);
	if (__repmgr_new_connection(env, &conn, sv[0],
	    start == 1 ? CONN_CONNECTED : start == 0 ? CONN_NEGOTIATE :
	    CONN_READY) != 0)
		abort();
	(void)__repmgr_set_events(conn, REPMGR_EV_READ | REPMGR_EV_CLOSE);
	if (start == 0) {
		conn->flags = CONN_INCOMING;
		TAILQ_INSERT_TAIL(&dbm->connections, conn, entries);
	} else {
		conn->eid = 0;
		dbm->sites[0].ref.conn = conn;
		dbm->sites[0].state = SITE_CONNECTED;
		if (start >= 2)
			conn->version = ((data[-2] >> 4) & 0x3) == 0 ? 3 :
			    (uint32_t)((data[-2] >> 4) & 0x3);
	}

	if (__repmgr_lock(&dbm->mutex) != 0)
		abort();
	ret = 0;
	for (off = 0; off < size && ret == 0 &&
	    conn->state != CONN_DEFUNCT; off += n) {
		n = size - off < chunk ? size - off : chunk;
		if (write(sv[1], data + off, n) != (ssize_t)n)
			abort();
		ret = __repmgr_conn_events(env, conn, POLLIN);
		drain(sv[1]);
		check(dbm, conn);
	}
	if (ret == 0 && conn->state != CONN_DEFUNCT) {
		(void)close(sv[1]);
		sv[1] = -1;
		(void)__repmgr_conn_events(env, conn, POLLIN | POLLHUP);
		check(dbm, conn);
	}
	(void)__repmgr_unlock(&dbm->mutex);
	if (sv[1] >= 0)
		(void)close(sv[1]);
	reset(env, dbm);
	return 0;
}
