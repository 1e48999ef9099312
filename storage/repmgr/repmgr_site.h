/*
 * repmgr/repmgr_site.h --
 *	Sites and the shared site list (repmgr_site.cpp) and the manager's
 *	statistics and site list (repmgr_stat.cpp).  Included after kdb_int.h
 *	and repmgr/repmgr_int.h by the manager's files and by tests.
 *
 *	A site's eid is its index in the process's site table; the shared
 *	list in the region (REPMGR_REGION.netaddr_off) holds the same sites
 *	in the same order, so every process of an environment gives a site
 *	the same eid.  A process copies in the sites others added whenever
 *	its siteaddr_seq is below the region's.
 *
 *	Functions marked "mutex held" expect the caller to hold the process
 *	mutex (DB_REPMGR.mutex) once the manager has started; before start
 *	the application configures from one thread and nothing is locked.
 */
#ifndef KDB_REPMGR_REPMGR_SITE_H
#define KDB_REPMGR_REPMGR_SITE_H

/* The size of the buffers __repmgr_format_site and _eid write into. */
#define	MAX_SITE_LOC_STRING	276

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Configuration methods (installed by __repmgr_dbenv_methods). ---- */
int	__repmgr_set_local_site_pp(DB_ENV *dbenv, const char *host,
	    unsigned int port, uint32_t flags);
int	__repmgr_add_remote_site_pp(DB_ENV *dbenv, const char *host,
	    unsigned int port, int *eidp, uint32_t flags);
int	__repmgr_site_list_pp(DB_ENV *dbenv, unsigned int *countp,
	    DB_REPMGR_SITE **listp);
int	__repmgr_stat_pp(DB_ENV *dbenv, DB_REPMGR_STAT **statp,
	    uint32_t flags);
int	__repmgr_stat_print_pp(DB_ENV *dbenv, uint32_t flags);

/* ---- The region block and the handle's site state. ---- */
/*
 * Base replication's region attach: create the manager's block and share
 * the sites configured so far (created), or merge this process's sites
 * with the shared list (joined).
 */
int	__repmgr_region_attach(ENV *env, REP *rep, int created);
int	__repmgr_region_init(ENV *env, REPMGR_REGION *region);
int	__repmgr_merge_site_list(ENV *env, REPMGR_REGION *region);
/* The process detaches from the replication region. */
int	__repmgr_region_release(ENV *env);
/* Free the handle's sites, retries, addresses and input queue. */
void	__repmgr_handle_destroy(ENV *env, DB_REPMGR *db_repmgr);
/* Free the local address, the retries and every site (network close). */
void	__repmgr_net_destroy(ENV *env, DB_REPMGR *db_repmgr);

/*
 * ---- Sites: the process mutex held once it exists (a site added before
 * the manager starts has none to hold), unless noted. ----
 */
int	__repmgr_add_site(ENV *env, const char *host, unsigned int port,
	    REPMGR_SITE **sitep, uint32_t flags);
int	__repmgr_add_site_from_handshake(ENV *env, const char *host,
	    unsigned int port, REPMGR_SITE **sitep, uint32_t hs_flags);
int	__repmgr_add_site_shared(ENV *env, const char *host,
	    unsigned int port, REPMGR_SITE **sitep, int peer, uint32_t state);
int	__repmgr_new_site(ENV *env, REPMGR_SITE **sitep, const char *host,
	    unsigned int port, uint32_t state);
REPMGR_SITE *__repmgr_find_site(ENV *env, const char *host,
	    unsigned int port);
int	__repmgr_netaddr_compare(const REPMGR_NETADDR *a,
	    const REPMGR_NETADDR *b);
int	__repmgr_resolve_address(ENV *env, const char *host,
	    unsigned int port, int passive, ADDRINFO **listp);
int	__repmgr_resolve_site(ENV *env, int eid);
/* Copy in the shared list's changes (takes mtx_repmgr). */
int	__repmgr_refresh_sites(ENV *env);
/* Whether the process's copy of the shared list is behind the region's. */
int	__repmgr_sites_stale(ENV *env);
int	__repmgr_copy_in_sites(ENV *env);
int	__repmgr_share_sites(ENV *env, REPMGR_REGION *region,
	    uint32_t from, uint32_t to);
int	__repmgr_init_new_sites(ENV *env, uint32_t from, uint32_t to);
int	__repmgr_schedule_connection(ENV *env, int eid, int immediate);

uint32_t __repmgr_get_nsites(ENV *env);
REPMGR_CONNECTION *__repmgr_site_ready_conn(ENV *env, int eid);
REPMGR_CONNECTION *__repmgr_master_connection(ENV *env);

/* "site host:port" into a MAX_SITE_LOC_STRING buffer; returns buf. */
char	*__repmgr_format_site(const REPMGR_NETADDR *addr, char *buf);
/* The same for an eid, or "(unidentified site)". */
char	*__repmgr_format_eid(ENV *env, int eid, char *buf);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_REPMGR_REPMGR_SITE_H */
