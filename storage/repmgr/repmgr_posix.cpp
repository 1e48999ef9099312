/*
 * repmgr/repmgr_posix.cpp --
 *	The replication manager's thread, event and socket layer on Linux,
 *	and the process's table of manager states (one DB_REPMGR per
 *	environment handle).
 *
 *	threads		pthread_create / pthread_join
 *	process mutex	a pthread mutex, private to the process
 *	events		REPMGR_EVENT: flag + mutex + condition variable on
 *			CLOCK_MONOTONIC, auto or manual reset; a wait takes
 *			the event's mutex before it releases the process
 *			mutex, so release-and-wait is atomic for signallers
 *	select wake-up	an eventfd (`signaler`) polled in slot 0
 *	readiness	poll(): POLLIN on the listen socket is accept,
 *			POLLOUT while connecting is connect (SO_ERROR gives
 *			its result), POLLIN read, POLLOUT write, POLLHUP /
 *			POLLERR close with SO_ERROR as the code
 *	transfer	sendmsg(MSG_NOSIGNAL) gather writes, readv scatter
 *			reads; non-blocking sockets (O_NONBLOCK); TCP_NODELAY,
 *			since every frame is written whole in one call
 *	errors		errno values; EAGAIN / EWOULDBLOCK / EINPROGRESS are
 *			"would block", ECONNRESET / ECONNABORTED harmless on
 *			accept
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_msg.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* -------------------------------------------------------------------------
 * The manager's state of an environment handle, kept in its replication
 * handle.
 */
DB_REPMGR *
__repmgr_handle(const ENV *env)
{
	if (env->rep_handle == NULL)
		return (NULL);
	return (__atomic_load_n(&env->rep_handle->repmgr, __ATOMIC_ACQUIRE));
}

int
__repmgr_handle_get(ENV *env, DB_REPMGR **dbmp)
{
	DB_REPMGR *dbm, *expected;

	if ((*dbmp = __repmgr_handle(env)) != NULL)
		return (0);
	if (env->rep_handle == NULL)
		return (EINVAL);
	DB_RET(__os_calloc(env, 1, sizeof(DB_REPMGR), &dbm));
	(void)__repmgr_handle_defaults(env, dbm);
	/* Two threads asking first: the state the first one set is kept. */
	expected = NULL;
	if (!__atomic_compare_exchange_n(&env->rep_handle->repmgr, &expected,
	    dbm, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
		__os_free(env, dbm);
		dbm = expected;
	}
	*dbmp = dbm;
	return (0);
}

void
__repmgr_handle_forget(ENV *env)
{
	DB_REPMGR *dbm;

	if (env->rep_handle == NULL)
		return;
	dbm = __atomic_exchange_n(&env->rep_handle->repmgr, (DB_REPMGR *)NULL,
	    __ATOMIC_ACQ_REL);
	if (dbm != NULL)
		__os_free(env, dbm);
}

int
__repmgr_handle_defaults(ENV *env, DB_REPMGR *dbm)
{
	memset(dbm, 0, sizeof(*dbm));
	dbm->env = env;
	dbm->db_rep = env->rep_handle;
	dbm->perm_policy = DB_REPMGR_ACKS_QUORUM;
	dbm->peer = DB_EID_INVALID;
	dbm->master_eid = DB_EID_INVALID;
	dbm->listen_fd = REPMGR_INVALID_SOCKET;
	dbm->signaler.fd = -1;
	TAILQ_INIT(&dbm->connections);
	TAILQ_INIT(&dbm->retries);
	TAILQ_INIT(&dbm->input_queue);
	__repmgr_waiters_clear(dbm);
	return (0);
}

/* -------------------------------------------------------------------------
 * Threads and the process mutex.
 */
int
__repmgr_thread_start(ENV *env, REPMGR_THREAD *thread)
{
	int ret;

	thread->env = env;
	thread->finished = 0;
	thread->started = 0;
	if ((ret = pthread_create(&thread->thread, NULL, thread->run, env)) != 0)
		return (ret);
	thread->started = 1;
	return (0);
}

int
__repmgr_thread_join(REPMGR_THREAD *thread)
{
	int ret;

	if (!thread->started)
		return (0);
	ret = pthread_join(thread->thread, NULL);
	thread->started = 0;
	return (ret);
}

/*
 * Debug builds make the process mutex error-checking, so that
 * __repmgr_mutex_owned can tell its holder: a second take by the holder
 * is refused with EDEADLK instead of hanging.
 */
int
__repmgr_mutex_create(pthread_mutex_t *mtx)
{
#ifdef NDEBUG
	return (pthread_mutex_init(mtx, NULL));
#else
	pthread_mutexattr_t attr;
	int ret;

	if ((ret = pthread_mutexattr_init(&attr)) != 0)
		return (ret);
	if ((ret = pthread_mutexattr_settype(&attr,
	    PTHREAD_MUTEX_ERRORCHECK)) == 0)
		ret = pthread_mutex_init(mtx, &attr);
	(void)pthread_mutexattr_destroy(&attr);
	return (ret);
#endif
}

/*
 * __repmgr_mutex_owned --
 *	Whether the calling thread holds mtx, for the assertions of the
 *	functions whose callers hold the process mutex.  Only debug builds
 *	call it; a thread that does not hold the mutex waits for it here and
 *	then fails the assertion.
 */
int
__repmgr_mutex_owned(pthread_mutex_t *mtx)
{
#ifdef NDEBUG
	(void)mtx;
	return (1);
#else
	int ret;

	if ((ret = pthread_mutex_lock(mtx)) == EDEADLK)
		return (1);
	if (ret == 0)
		(void)pthread_mutex_unlock(mtx);
	return (0);
#endif
}

int
__repmgr_mutex_close(pthread_mutex_t *mtx)
{
	return (pthread_mutex_destroy(mtx));
}

int
__repmgr_lock(pthread_mutex_t *mtx)
{
	return (pthread_mutex_lock(mtx));
}

int
__repmgr_unlock(pthread_mutex_t *mtx)
{
	return (pthread_mutex_unlock(mtx));
}

/* -------------------------------------------------------------------------
 * Events.
 */
int
__repmgr_event_create(REPMGR_EVENT *ev, int manual)
{
	pthread_condattr_t attr;
	int ret;

	memset(ev, 0, sizeof(*ev));
	if ((ret = pthread_mutex_init(&ev->mtx, NULL)) != 0)
		return (ret);
	if ((ret = pthread_condattr_init(&attr)) != 0)
		goto err_mtx;
	if ((ret = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC)) == 0)
		ret = pthread_cond_init(&ev->cond, &attr);
	(void)pthread_condattr_destroy(&attr);
	if (ret != 0)
		goto err_mtx;
	ev->manual = manual;
	ev->signalled = 0;
	ev->valid = 1;
	return (0);

err_mtx:
	(void)pthread_mutex_destroy(&ev->mtx);
	return (ret);
}

int
__repmgr_event_close(REPMGR_EVENT *ev)
{
	int ret;

	if (!ev->valid)
		return (0);
	ev->valid = 0;
	ret = pthread_cond_destroy(&ev->cond);
	if (pthread_mutex_destroy(&ev->mtx) != 0 && ret == 0)
		ret = EINVAL;
	return (ret);
}

int
__repmgr_signal(REPMGR_EVENT *ev)
{
	int ret;

	if (!ev->valid)
		return (EINVAL);
	if ((ret = pthread_mutex_lock(&ev->mtx)) != 0)
		return (ret);
	ev->signalled = 1;
	/* A manual-reset event releases every waiter; an auto one, one. */
	ret = ev->manual ? pthread_cond_broadcast(&ev->cond) :
	    pthread_cond_signal(&ev->cond);
	(void)pthread_mutex_unlock(&ev->mtx);
	return (ret);
}

int
__repmgr_event_reset(REPMGR_EVENT *ev)
{
	int ret;

	if (!ev->valid)
		return (EINVAL);
	if ((ret = pthread_mutex_lock(&ev->mtx)) != 0)
		return (ret);
	ev->signalled = 0;
	(void)pthread_mutex_unlock(&ev->mtx);
	return (0);
}

int
__repmgr_event_wait(REPMGR_EVENT *ev, pthread_mutex_t *mtx, long timeout_ms)
{
	struct timespec deadline;
	int ret;

	if (!ev->valid)
		return (EINVAL);
	if (timeout_ms >= 0) {
		(void)clock_gettime(CLOCK_MONOTONIC, &deadline);
		deadline.tv_sec += timeout_ms / 1000;
		deadline.tv_nsec += (timeout_ms % 1000) * 1000000L;
		if (deadline.tv_nsec >= 1000000000L) {
			deadline.tv_sec++;
			deadline.tv_nsec -= 1000000000L;
		}
	}
	if ((ret = pthread_mutex_lock(&ev->mtx)) != 0)
		return (ret);
	if (mtx != NULL && (ret = pthread_mutex_unlock(mtx)) != 0) {
		(void)pthread_mutex_unlock(&ev->mtx);
		return (ret);
	}
	ret = 0;
	while (!ev->signalled && ret == 0)
		ret = timeout_ms >= 0 ?
		    pthread_cond_timedwait(&ev->cond, &ev->mtx, &deadline) :
		    pthread_cond_wait(&ev->cond, &ev->mtx);
	if (ev->signalled) {
		ret = 0;
		if (!ev->manual)
			ev->signalled = 0;
	}
	(void)pthread_mutex_unlock(&ev->mtx);
	if (mtx != NULL)
		DB_TRET(pthread_mutex_lock(mtx));
	return (ret);
}

int
__repmgr_waker_create(REPMGR_WAKER *w)
{
	if ((w->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) < 0) {
		w->fd = -1;
		return (errno);
	}
	return (0);
}

void
__repmgr_waker_close(REPMGR_WAKER *w)
{
	if (w->fd >= 0)
		(void)close(w->fd);
	w->fd = -1;
}

/* Read the counter back to 0: the select thread saw the wake-up. */
int
__repmgr_waker_clear(REPMGR_WAKER *w)
{
	uint64_t v;

	if (w->fd < 0)
		return (EINVAL);
	if (read(w->fd, &v, sizeof(v)) < 0 && errno != EAGAIN)
		return (errno);
	return (0);
}

int
__repmgr_wake_main(ENV *env)
{
	DB_REPMGR *dbm;
	uint64_t one;

	if ((dbm = __repmgr_handle(env)) == NULL || dbm->signaler.fd < 0)
		return (0);
	one = 1;
	/* EAGAIN: the counter is already far from 0, the thread wakes. */
	if (write(dbm->signaler.fd, &one, sizeof(one)) < 0 && errno != EAGAIN)
		return (errno);
	return (0);
}

/* -------------------------------------------------------------------------
 * Sockets.
 */
int
__repmgr_set_nonblocking(repmgr_socket_t fd)
{
	int flags;

	if ((flags = fcntl(fd, F_GETFL, 0)) < 0 ||
	    fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
		return (errno);
	return (0);
}

void
__repmgr_set_nodelay(repmgr_socket_t fd)
{
	int on;

	on = 1;
	/* Not a TCP socket (a test's socket pair): nothing to change. */
	(void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

int
__repmgr_would_block(int err)
{
	return (err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS);
}

int
__repmgr_writev(repmgr_socket_t fd, struct iovec *iov, int count,
    size_t *byte_countp)
{
	struct msghdr mh;
	ssize_t n;

	memset(&mh, 0, sizeof(mh));
	mh.msg_iov = iov;
	mh.msg_iovlen = (size_t)count;
	do {
		n = sendmsg(fd, &mh, MSG_NOSIGNAL);
	} while (n < 0 && errno == EINTR);
	if (n < 0)
		return (errno == EWOULDBLOCK ? EAGAIN : errno);
	*byte_countp = (size_t)n;
	return (0);
}

int
__repmgr_readv(repmgr_socket_t fd, struct iovec *iov, int count,
    size_t *byte_countp)
{
	ssize_t n;

	do {
		n = readv(fd, iov, count);
	} while (n < 0 && errno == EINTR);
	if (n < 0)
		return (errno == EWOULDBLOCK ? EAGAIN : errno);
	*byte_countp = (size_t)n;
	return (0);
}

/* Select the network events of a connection (poll flags per round). */
int
__repmgr_set_events(REPMGR_CONNECTION *conn, uint32_t events)
{
	if (conn->fd == REPMGR_INVALID_SOCKET)
		return (EBADF);
	conn->events = events;
	return (0);
}

/*
 * __repmgr_enum_events --
 *	Turn one socket's poll result into the network events it was
 *	selected for, each with its error code (the socket's pending
 *	error, which reading it clears).
 */
int
__repmgr_enum_events(repmgr_socket_t fd, uint32_t selected, short revents,
    REPMGR_NET_EVENTS *nep)
{
	socklen_t len;
	int soerr;

	memset(nep, 0, sizeof(*nep));
	if (revents & POLLNVAL)
		return (EBADF);
	soerr = 0;
	if (revents & (POLLERR | POLLHUP) ||
	    (selected & REPMGR_EV_CONNECT && revents & POLLOUT)) {
		len = sizeof(soerr);
		if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) < 0)
			return (errno);
	}
	if (selected & REPMGR_EV_ACCEPT && revents & (POLLIN | POLLERR)) {
		nep->occurred |= REPMGR_EV_ACCEPT;
		nep->accept_error = soerr;
		return (0);
	}
	if (selected & REPMGR_EV_CONNECT) {
		if (revents & (POLLOUT | POLLERR | POLLHUP)) {
			nep->occurred |= REPMGR_EV_CONNECT;
			nep->connect_error = soerr != 0 ? soerr :
			    (revents & (POLLERR | POLLHUP) ? ECONNREFUSED : 0);
		}
		return (0);
	}
	/*
	 * Readable data is reported before a close, so that what the peer
	 * sent before it closed is read; the close shows as end of stream.
	 */
	if (selected & REPMGR_EV_READ && revents & POLLIN)
		nep->occurred |= REPMGR_EV_READ;
	if (selected & REPMGR_EV_WRITE && revents & POLLOUT)
		nep->occurred |= REPMGR_EV_WRITE;
	if (revents & (POLLERR | POLLHUP) && !(revents & POLLIN)) {
		nep->occurred |= REPMGR_EV_CLOSE;
		nep->close_error = soerr;
	}
	return (0);
}

int
__repmgr_socket_close(repmgr_socket_t fd)
{
	if (fd == REPMGR_INVALID_SOCKET)
		return (0);
	return (close(fd) < 0 ? errno : 0);
}

/* -------------------------------------------------------------------------
 * Networking of one environment.
 */
void
__repmgr_waiters_clear(DB_REPMGR *dbm)
{
	dbm->waiters = NULL;
}

int
__repmgr_net_init(ENV *env, DB_REPMGR *dbm)
{
	REPMGR_ACK_WAITERS *w;
	int ret;

	w = NULL;
	if ((ret = __repmgr_waker_create(&dbm->signaler)) != 0) {
		__db_err(env, ret, "can't create select thread's wake-up");
		return (ret);
	}
	DB_ERR(__repmgr_event_create(&dbm->queue_nonempty, 1));
	DB_ERR(__repmgr_event_create(&dbm->check_election, 0));
	DB_ERR(__os_calloc(env, 1, sizeof(*w), &w));
	DB_ERR(__os_calloc(env, REPMGR_WAITERS_INITIAL,
	    sizeof(REPMGR_ACK_WAITER *), &w->array));
	w->size = REPMGR_WAITERS_INITIAL;
	w->next_avail = 0;
	w->first_free = -1;
	dbm->waiters = w;
	dbm->net_started = 1;
	return (0);

err:	if (w != NULL)
		__os_free(env, w);
	(void)__repmgr_event_close(&dbm->check_election);
	(void)__repmgr_event_close(&dbm->queue_nonempty);
	__repmgr_waker_close(&dbm->signaler);
	__repmgr_waiters_clear(dbm);
	return (ret);
}

int
__repmgr_net_deinit(ENV *env, DB_REPMGR *dbm)
{
	int ret;

	ret = 0;
	if (dbm->waiters == NULL)
		return (0);
	/* The slots' events, the slots and the table. */
	__repmgr_waiters_free(env);
	dbm->waiters = NULL;
	DB_TRET(__repmgr_event_close(&dbm->queue_nonempty));
	DB_TRET(__repmgr_event_close(&dbm->check_election));
	__repmgr_waker_close(&dbm->signaler);
	__repmgr_waiters_clear(dbm);
	dbm->net_started = 0;
	return (ret);
}

/* -------------------------------------------------------------------------
 * Time: the manager's deadlines use the monotonic clock.
 */
void
__repmgr_now(db_timespec *tp)
{
	(void)clock_gettime(CLOCK_MONOTONIC, tp);
}

void
__repmgr_time_add_usec(db_timespec *tp, uint32_t usec)
{
	tp->tv_sec += (time_t)(usec / 1000000);
	tp->tv_nsec += (long)(usec % 1000000) * 1000L;
	if (tp->tv_nsec >= 1000000000L) {
		tp->tv_sec++;
		tp->tv_nsec -= 1000000000L;
	}
}

int
__repmgr_time_le(const db_timespec *a, const db_timespec *b)
{
	return (a->tv_sec < b->tv_sec ||
	    (a->tv_sec == b->tv_sec && a->tv_nsec <= b->tv_nsec));
}

void
__repmgr_verbose(ENV *env, const char *fmt, ...)
{
	va_list ap;
	char text[DB_ERROR_LINE_LEN];

	if (!__rep_verbose_on(env, DB_VERB_REPMGR_MISC))
		return;
	va_start(ap, fmt);
	(void)vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	__rep_verbose_msg(env, "%s", text);
}
