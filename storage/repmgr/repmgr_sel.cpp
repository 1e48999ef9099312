/*
 * repmgr/repmgr_sel.cpp --
 *	The replication manager's select thread.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"

void *
__repmgr_select_thread(void *env)
{
	(void)env;
	return (NULL);
}

int __repmgr_select_loop(ENV *env) { (void)env; return (EINVAL); }
int __repmgr_listen(ENV *env) { (void)env; return (EINVAL); }
int __repmgr_net_close(ENV *env) { (void)env; return (0); }
int __repmgr_try_connect(ENV *env, int eid) { (void)env; (void)eid; return (EINVAL); }
int __repmgr_propose_version(ENV *env, REPMGR_CONNECTION *conn) { (void)env; (void)conn; return (EINVAL); }
int
__repmgr_send_handshake(ENV *env, REPMGR_CONNECTION *conn, const void *opt,
    size_t optlen)
{
	(void)env; (void)conn; (void)opt; (void)optlen;
	return (EINVAL);
}
int
__repmgr_send_v1_handshake(ENV *env, REPMGR_CONNECTION *conn,
    const void *buf, size_t len)
{
	(void)env; (void)conn; (void)buf; (void)len;
	return (EINVAL);
}
int __repmgr_send_heartbeat(ENV *env) { (void)env; return (EINVAL); }
int __repmgr_compute_timeout(ENV *env, long *tp) { (void)env; *tp = -1; return (0); }
int __repmgr_check_timeouts(ENV *env) { (void)env; return (0); }
int
__repmgr_conn_events(ENV *env, REPMGR_CONNECTION *conn, short revents)
{
	(void)env; (void)conn; (void)revents;
	return (EINVAL);
}
int __repmgr_read_data(ENV *env, REPMGR_CONNECTION *conn) { (void)env; (void)conn; return (EINVAL); }
uint32_t __repmgr_max_control(ENV *env, uint8_t type) { (void)env; (void)type; return (0); }
uint32_t __repmgr_max_record(ENV *env, uint8_t type) { (void)env; (void)type; return (0); }
