/*
 * repmgr/repmgr_msg.h --
 *	The replication manager's traffic and life cycle: message threads
 *	and acknowledged sending (repmgr_msg.cpp), the election thread
 *	(repmgr_elect.cpp), and starting, configuring and stopping the
 *	manager (repmgr_method.cpp).  Included after kdb_int.h by those
 *	files, by the select thread and by tests.
 *
 *	Every function here that says "mutex held" expects the manager's
 *	process mutex to be held by the caller; the others take it
 *	themselves.
 */
#ifndef KDB_REPMGR_REPMGR_MSG_H
#define KDB_REPMGR_REPMGR_MSG_H

#include "repmgr/repmgr_int.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Message threads and acknowledged sending (repmgr_msg.cpp). ---- */

/* The transport installed for base replication. */
int	__repmgr_send(DB_ENV *dbenv, const DBT *control, const DBT *rec,
	    const DB_LSN *lsnp, int eid, uint32_t flags);
/* Thread entry of a message thread; the argument is the ENV. */
void	*__repmgr_message_thread(void *env);
/* Input queue: put (mutex held, select thread), get, and free all. */
int	__repmgr_queue_put(ENV *env, REPMGR_MESSAGE *msg);
int	__repmgr_queue_get(ENV *env, REPMGR_MESSAGE **msgp);
void	__repmgr_queue_destroy(ENV *env);
/* Build a frame and write or queue it on one connection (mutex held). */
int	__repmgr_send_frame(ENV *env, REPMGR_CONNECTION *conn,
	    uint32_t type, const DBT *control, const DBT *rec, int blockable);
/*
 * Broadcast a frame to every ready main connection (mutex held); counts
 * of the sites and of the electable sites it went to.
 */
int	__repmgr_broadcast(ENV *env, uint32_t type, const DBT *control,
	    const DBT *rec, unsigned int *nsitesp, unsigned int *npeersp);
/* Select thread: a REPMGR_ACK frame was read on conn (mutex held). */
int	__repmgr_record_ack(ENV *env, REPMGR_CONNECTION *conn);
/* Select thread: conn became writable (mutex held). */
int	__repmgr_flush_queue(ENV *env, REPMGR_CONNECTION *conn);
/* Whether enough sites acknowledged lsn under the policy (mutex held). */
int	__repmgr_is_permanent(ENV *env, const DB_LSN *lsnp);
/*
 * Wait until lsn is permanent under the policy, at most ack_timeout
 * (mutex held, released while waiting): 0, or DB_REP_UNAVAIL.
 */
int	__repmgr_await_ack(ENV *env, const DB_LSN *lsnp);
/* Acknowledge a permanent record to the master (takes the mutex). */
int	__repmgr_send_ack(ENV *env, uint32_t gen, const DB_LSN *lsnp);
/* Wake every message thread blocked on conn's drain (mutex held). */
int	__repmgr_signal_drained(ENV *env, REPMGR_CONNECTION *conn);
/* Wake every acknowledgement waiter: the manager stops (mutex held). */
int	__repmgr_wake_all_waiters(ENV *env);
/*
 * The acknowledgement waiters table: free its slots' events and the table
 * itself (networking stops).
 */
void	__repmgr_waiters_free(ENV *env);

/* ---- Election thread (repmgr_elect.cpp). ---- */

void	*__repmgr_election_thread(void *env);
/* Ask the election thread for an operation (mutex held). */
int	__repmgr_request_election_op(ENV *env, int op);

/* ---- Start, stop and configuration (repmgr_method.cpp). ---- */

int	__repmgr_start_selector(ENV *env);
int	__repmgr_stop_threads(ENV *env);
int	__repmgr_join_threads(ENV *env);
/* A manager thread failed: stop all of them and panic the environment. */
int	__repmgr_thread_failure(ENV *env, int why);
/* rep_start as master, or with the given role; mutex not held. */
int	__repmgr_take_mastership(ENV *env);
int	__repmgr_restart(ENV *env, uint32_t flags);
/* A writing process with no transport joins a running manager. */
int	__repmgr_auto_join(ENV *env);
int	__repmgr_shutdown(ENV *env);
int	__repmgr_check_listener(ENV *env);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REPMGR_REPMGR_MSG_H */
