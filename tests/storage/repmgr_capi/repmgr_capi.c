/*
 * repmgr_capi.c --
 *	A C application of the replication manager: strict C11 that includes
 *	only the public header and links only the shared library.  It
 *	configures sites, reads the site list and the statistics, and runs a
 *	master and a client of one group, both environments of this process,
 *	over loopback TCP.
 *
 *	Usage: repmgr_capi <case>; each case runs in new temporary homes,
 *	which are removed afterwards.  The exit status is 0 when every check
 *	of the case held.
 */
#define	_POSIX_C_SOURCE	200809L

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "kestrel48d.h"

/* Holds only the newest message, since each error overwrites the one before. Both environments of
   the group case report here, so the text that failed() prints may come from either site. It is
   empty until the first error. */
static char last_error[1024];

static void
note_error(const DB_ENV *dbenv, const char *prefix, const char *msg)
{
	(void)dbenv;
	(void)prefix;
	(void)snprintf(last_error, sizeof(last_error), "%s", msg);
}

/* Permanent records the manager reported as not acknowledged in time. */
static volatile unsigned long perm_failures;

static void
note_event(DB_ENV *dbenv, uint32_t event, void *info)
{
	(void)dbenv;
	(void)info;
	/* Other events are ignored. start_site registers this callback for both sites, so the count
	   covers the whole process, not one environment. */
	if (event == DB_EVENT_REP_PERM_FAILED)
		perm_failures++;
}

/* Always returns 1, which the CHECK macros pass up as the case's result and main as the exit
   status. */
static int
failed(int line, const char *what)
{
	fprintf(stderr, "repmgr_capi.c:%d: %s\n\tlast error: %s\n", line,
	    what, last_error);
	return (1);
}

/* Returns from the enclosing function, so it fits only functions that return int with 0 for
   success. The condition is evaluated once, which lets case_group assign inside it. */
#define	CHECK(c) do {							\
	if (!(c))							\
		return (failed(__LINE__, #c));				\
} while (0)

/* Keeps the result in ret_ so that a call with side effects runs once although its value is used
   twice. */
#define	CHECK_OK(e) do {						\
	int ret_ = (e);							\
	if (ret_ != 0) {						\
		fprintf(stderr, "%s: %s\n", #e, db_strerror(ret_));	\
		return (failed(__LINE__, #e));				\
	}								\
} while (0)

/* A new temporary home. */
static int
make_home(char *buf, size_t len)
{
	(void)snprintf(buf, len, "/tmp/repmgr_capiXXXXXX");
	/* mkdtemp fills in the X's in place, so buf holds the real path afterwards. The result is 0 on
	   success and 1 on failure. */
	return (mkdtemp(buf) == NULL);
}

static void
remove_home(const char *home)
{
	char cmd[256];

	(void)snprintf(cmd, sizeof(cmd), "rm -rf '%s'", home);
	(void)!system(cmd);
}

static int
free_port(void)
{
	struct sockaddr_in a;
	socklen_t len;
	int fd, port;

	port = -1;
	if ((fd = socket(AF_INET, SOCK_STREAM, 0)) < 0)
		return (-1);
	memset(&a, 0, sizeof(a));
	/* The port stays 0 from the memset, which makes bind pick an unused one; getsockname then
	   reads it back. */
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	len = sizeof(a);
	if (bind(fd, (struct sockaddr *)&a, sizeof(a)) == 0 &&
	    getsockname(fd, (struct sockaddr *)&a, &len) == 0)
		port = ntohs(a.sin_port);
	(void)close(fd);
	return (port);
}

static void
sleep_ms(long ms)
{
	struct timespec ts;

	ts.tv_sec = ms / 1000;
	/* tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns. */
	ts.tv_nsec = (ms % 1000) * 1000000L;
	(void)nanosleep(&ts, NULL);
}

static const uint32_t open_flags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_REP | DB_THREAD;

/* Configuration, the site list and statistics of one unstarted site. */
static int
case_config(const char *home)
{
	DB_ENV *env;
	DB_REPMGR_SITE *list;
	DB_REPMGR_STAT *sp;
	unsigned int n;
	int eid, policy;

	CHECK_OK(db_env_create(&env, 0));
	env->set_errcall(env, note_error);
	CHECK_OK(env->repmgr_set_local_site(env, "127.0.0.1", 7000, 0));
	/* The local address can be set once; a second call is refused. */
	CHECK(env->repmgr_set_local_site(env, "127.0.0.1", 7001, 0) ==
	    EINVAL);
	CHECK_OK(env->repmgr_add_remote_site(env, "127.0.0.1", 7002, NULL,
	    DB_REPMGR_PEER_SITE));
	/* A refused site must leave no entry behind: the list below is expected to hold just ports
	   7002 and 7003. */
	CHECK(env->repmgr_add_remote_site(env, "h", 1, NULL, 0x80) ==
	    EINVAL);
	CHECK_OK(env->repmgr_set_ack_policy(env, DB_REPMGR_ACKS_ALL));
	/* The refused value must not replace DB_REPMGR_ACKS_ALL, which is read back further down. */
	CHECK(env->repmgr_set_ack_policy(env, 7) == EINVAL);
	CHECK_OK(env->open(env, home, open_flags, 0));

	/* Starts at -1 so that the check for 1 proves the call stored an id. The site on 7002, added
	   before the open, comes first in the list. */
	eid = -1;
	CHECK_OK(env->repmgr_add_remote_site(env, "db-b", 7003, &eid, 0));
	CHECK(eid == 1);
	CHECK_OK(env->repmgr_site_list(env, &n, &list));
	CHECK(n == 2);
	CHECK(strcmp(list[0].host, "127.0.0.1") == 0 && list[0].port == 7002);
	CHECK(strcmp(list[1].host, "db-b") == 0 && list[1].eid == 1);
	CHECK(list[0].status == 0 && list[1].status == 0);
	free(list);

	CHECK_OK(env->repmgr_get_ack_policy(env, &policy));
	CHECK(policy == DB_REPMGR_ACKS_ALL);
	CHECK_OK(env->repmgr_stat(env, &sp, DB_STAT_RESET));
	CHECK(sp->perm_failed == 0 && sp->msgs_queued == 0 &&
	    sp->msgs_dropped == 0 && sp->connection_drop == 0 &&
	    sp->connect_fail == 0);
	free(sp);
	CHECK_OK(env->repmgr_stat_print(env, DB_STAT_EVERYTHING));
	CHECK(env->repmgr_start(env, 1, 3) == EINVAL);
	CHECK_OK(env->close(env, 0));
	return (0);
}

/* Whether a client's database holds key. */
static int
has_key(DB_ENV *env, const char *key)
{
	DB *dbp;
	DBT k, d;
	int found;

	found = 0;
	if (db_create(&dbp, env, 0) != 0)
		return (0);
	/* The open fails until the database has reached the client. That counts as "not found", so a
	   caller can simply poll. */
	if (dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE,
	    DB_AUTO_COMMIT | DB_THREAD | DB_RDONLY, 0) == 0) {
		memset(&k, 0, sizeof(k));
		memset(&d, 0, sizeof(d));
		k.data = (void *)key;
		k.size = (uint32_t)strlen(key);
		/* A handle opened with DB_THREAD needs the caller to say where returned data goes; here
		   the library allocates it and the caller frees it. */
		d.flags = DB_DBT_MALLOC;
		if (dbp->get(dbp, NULL, &k, &d, 0) == 0) {
			found = 1;
			free(d.data);
		}
	}
	(void)dbp->close(dbp, 0);
	return (found);
}

static DB_ENV *
start_site(const char *home, int port, int other, uint32_t flags,
    uint32_t priority)
{
	DB_ENV *env;

	if (db_env_create(&env, 0) != 0)
		return (NULL);
	env->set_errcall(env, note_error);
	(void)env->set_event_notify(env, note_event);
	(void)env->rep_set_priority(env, priority);
	(void)env->rep_set_timeout(env, DB_REP_CONNECTION_RETRY, 100000);
	(void)env->rep_set_timeout(env, DB_REP_ACK_TIMEOUT, 3000000);
	/* The calls run left to right and stop at the first failure, so the site is fully configured
	   before it is opened, and opened before it is started. Any failure closes the environment and
	   yields NULL. */
	if (env->repmgr_set_local_site(env, "127.0.0.1", (unsigned)port,
	    0) != 0 ||
	    env->repmgr_add_remote_site(env, "127.0.0.1", (unsigned)other,
	    NULL, 0) != 0 ||
	    env->repmgr_set_ack_policy(env, DB_REPMGR_ACKS_ALL) != 0 ||
	    env->open(env, home, open_flags, 0) != 0 ||
	    env->repmgr_start(env, 1, flags) != 0) {
		(void)env->close(env, 0);
		return (NULL);
	}
	return (env);
}

/* A master and a client of one group in this process. */
static int
case_group(const char *home)
{
	DB_ENV *m, *c;
	DB_REPMGR_SITE *list;
	DB *dbp;
	DB_TXN *txn;
	DBT k, d;
	char mh[512], ch[512];
	unsigned long before;
	unsigned int n;
	int i, mport, cport, connected;

	(void)snprintf(mh, sizeof(mh), "%s/m", home);
	(void)snprintf(ch, sizeof(ch), "%s/c", home);
	CHECK(mkdir(mh, 0700) == 0 && mkdir(ch, 0700) == 0);
	mport = free_port();
	cport = free_port();
	/* Two separate probes may return the same number, because each closes its socket before
	   returning. */
	CHECK(mport > 0 && cport > 0 && mport != cport);
	CHECK((m = start_site(mh, mport, cport, DB_REP_MASTER, 100)) != NULL);
	CHECK((c = start_site(ch, cport, mport, DB_REP_CLIENT, 10)) != NULL);

	/* The master sees its client connected. */
	connected = 0;
	/* Up to 200 tries 50 ms apart, about 10 seconds. The master starts before its client is
	   listening, so its first connection attempt may fail and be retried. */
	for (i = 0; i < 200 && !connected; ++i) {
		CHECK_OK(m->repmgr_site_list(m, &n, &list));
		/* n is tested first, so list[0] is read only when it exists. */
		connected = n == 1 && list[0].status == DB_REPMGR_SITE_CONNECTED;
		free(list);
		if (!connected)
			sleep_ms(50);
	}
	CHECK(connected);

	/* A commit reaches the client. */
	CHECK_OK(db_create(&dbp, m, 0));
	CHECK_OK(dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0));
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	k.data = "key";
	k.size = 3;
	d.data = "value";
	d.size = 5;
	CHECK_OK(m->txn_begin(m, NULL, &txn, 0));
	CHECK_OK(dbp->put(dbp, txn, &k, &d, 0));
	CHECK_OK(txn->commit(txn, 0));
	/* The client may still be catching up when this first commit returns, so its copy is polled
	   for. */
	for (i = 0; i < 200 && !has_key(c, "key"); ++i)
		sleep_ms(50);
	CHECK(has_key(c, "key"));

	/* Once the client has caught up, a commit is acknowledged. */
	before = perm_failures;
	k.data = "key2";
	k.size = 4;
	CHECK_OK(m->txn_begin(m, NULL, &txn, 0));
	CHECK_OK(dbp->put(dbp, txn, &k, &d, 0));
	CHECK_OK(txn->commit(txn, 0));
	/* commit can return 0 even when the acknowledgement did not arrive in time; only the event
	   shows that, hence the comparison of counts. */
	CHECK(perm_failures == before);
	/* Checked once without polling: under DB_REPMGR_ACKS_ALL an acknowledged commit must already
	   be readable at the client. */
	CHECK(has_key(c, "key2"));
	/* The database handle belongs to the master's environment and must be closed before it. */
	CHECK_OK(dbp->close(dbp, 0));
	CHECK_OK(m->repmgr_stat_print(m, 0));

	CHECK_OK(c->close(c, 0));
	CHECK_OK(m->close(m, 0));
	return (0);
}

int
main(int argc, char *argv[])
{
	char home[64];
	int ret;

	if (argc != 2) {
		fprintf(stderr, "usage: repmgr_capi config|group\n");
		/* Status 2 means that no case ran; 1 means that a check failed. */
		return (2);
	}
	if (make_home(home, sizeof(home)) != 0)
		return (2);
	if (strcmp(argv[1], "config") == 0)
		ret = case_config(home);
	else if (strcmp(argv[1], "group") == 0)
		ret = case_group(home);
	else {
		fprintf(stderr, "unknown case %s\n", argv[1]);
		ret = 2;
	}
	/* Reached after a failed check too, since CHECK returns from the case function and does not
	   exit. */
	remove_home(home);
	return (ret);
}
