/*
 * rep/rep.h --
 *	Replication and the replication manager as the environment sees them:
 *	the per-process handle, the region part, the API gates and the
 *	DB_ENV->rep_* and repmgr_* methods (rep/rep_method.cpp,
 *	repmgr/repmgr_method.cpp).
 *
 *	Until replication is built, no replication handle exists
 *	(rep_handle stays NULL, so the environment is never replicated), the
 *	gates pass and the operations report that the environment was not
 *	configured for replication.
 */
#ifndef KDB_REP_REP_H
#define KDB_REP_REP_H

#ifdef __cplusplus
extern "C" {
#endif

int	__rep_handle_create(DB_ENV *dbenv);
void	__rep_handle_destroy(DB_ENV *dbenv);
int	__rep_region_attach(ENV *env);
int	__rep_region_detach(ENV *env);
int	__rep_close_handles(ENV *env);
int	__rep_init_cleanup(ENV *env);
int	__rep_api_enter_env(ENV *env, int checklock);
int	__rep_api_leave(ENV *env);
int	__rep_stat_print(ENV *env, uint32_t flags);
int	__rep_is_replicated(ENV *env);
int	__op_rep_enter(ENV *env);
int	__op_rep_leave(ENV *env);
/* Replication is configured: a replication handle with a region. */
int	__rep_configured(ENV *env);
/* A client receiving pages (REP_F_CLIENT and REP_F_RECOVER_PAGE). */
int	__rep_client_page_recovery(ENV *env);

int	__repmgr_shutdown(ENV *env);
int	__repmgr_check_listener(ENV *env);

/* Install the replication slots of the method table. */
void	__rep_dbenv_methods(DB_ENV *dbenv);
void	__repmgr_dbenv_methods(DB_ENV *dbenv);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REP_REP_H */
