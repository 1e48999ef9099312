/*
 * repmgr/repmgr_conn.cpp --
 *	Connection records of the replication manager.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"

int
__repmgr_new_connection(ENV *env, REPMGR_CONNECTION **connp,
    repmgr_socket_t fd, int state)
{
	(void)env; (void)connp; (void)fd; (void)state;
	return (EINVAL);
}

void
__repmgr_reset_for_reading(REPMGR_CONNECTION *conn)
{
	(void)conn;
}

int
__repmgr_disable_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	(void)env; (void)conn;
	return (EINVAL);
}

int
__repmgr_drop_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	(void)env; (void)conn;
	return (EINVAL);
}

int
__repmgr_cleanup_defunct(ENV *env, REPMGR_CONNECTION *conn)
{
	(void)env; (void)conn;
	return (EINVAL);
}

int
__repmgr_close_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	(void)env; (void)conn;
	return (EINVAL);
}

void
__repmgr_destroy_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	(void)env; (void)conn;
}

void
__repmgr_unlink_connection(ENV *env, REPMGR_CONNECTION *conn)
{
	(void)env; (void)conn;
}

int
__repmgr_each_connection(ENV *env, repmgr_conn_fn f, void *arg,
    int stop_at_error)
{
	(void)env; (void)f; (void)arg; (void)stop_at_error;
	return (EINVAL);
}

int
__repmgr_count_connections(DB_REPMGR *db_repmgr, int *unidentifiedp)
{
	(void)db_repmgr;
	*unidentifiedp = 0;
	return (0);
}
