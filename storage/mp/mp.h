/*
 * mp/mp.h --
 *	The buffer pool as the environment sees it: handle defaults, the
 *	number of cache regions, region open and teardown, page-in/page-out
 *	registration and the DB_ENV->memp_* and cache-setting methods
 *	(mp/mp_method.cpp).
 *
 *	Until the buffer pool is built, the region calls succeed without a
 *	cache (mp_handle stays NULL), the settings are kept in the handle and
 *	the operations report that the environment was not configured for the
 *	memory pool.
 */
#ifndef KDB_MP_MP_H
#define KDB_MP_MP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Cache configuration bit that environment open sets while it creates. */
#define	DB_MEMP_SUPPRESS_WRITE	0x01

int	__memp_env_defaults(DB_ENV *dbenv);
void	__memp_env_free_config(DB_ENV *dbenv);
uint32_t __memp_region_count_max(ENV *env);
int	__memp_region_open(ENV *env, int create_ok);
int	__memp_env_teardown(ENV *env);
int	__memp_sync_pages(ENV *env, uint32_t flags);
int	__memp_pgio_register(ENV *env, int ftype,
	    int (*pgin)(DB_ENV *, db_pgno_t, void *, DBT *),
	    int (*pgout)(DB_ENV *, db_pgno_t, void *, DBT *));
int	__memp_print_stats(ENV *env, uint32_t flags);
int	__memp_unpin_buffers(ENV *env, DB_THREAD_INFO *ip);

/* Installs the buffer pool's slots of the method table. */
void	__memp_dbenv_methods(DB_ENV *dbenv);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_MP_MP_H */
