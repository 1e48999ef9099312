/*
 * repmgr/repmgr_stat.cpp --
 *	What the replication manager reports: the five counters kept in the
 *	region (DB_ENV->repmgr_stat), their text with the site list
 *	(DB_ENV->repmgr_stat_print), and the known sites with their
 *	connection status (DB_ENV->repmgr_site_list).
 *
 *	The counters are raised without a lock by the select and message
 *	threads of every process, so a copy may be a little behind; reading
 *	and resetting them takes no lock either.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_site.h"

#define	REPMGR_STAT_RESET	DB_STAT_RESET
#define	REPMGR_STAT_ALL		DB_STAT_EVERYTHING

/* The manager's region block, or NULL without a replication region. */
static REPMGR_REGION *
__repmgr_stat_region(ENV *env)
{
	DB_REPMGR *db_repmgr;

	// A NULL result, from a missing handle or from a handle whose region is still unset, makes
	// both statistics entry points answer with the missing-subsystem error before they touch a
	// counter.
	if (!__rep_configured(env) ||
	    (db_repmgr = __repmgr_handle(env)) == NULL)
		return (NULL);
	return (db_repmgr->region);
}

// Copies the counters as one structure into memory from the user allocator, so the receiver must
// release it with the matching __os_ufree. On an allocation failure *statp stays NULL and nothing
// is reset.
static int
__repmgr_stat_int(ENV *env, REPMGR_REGION *region, DB_REPMGR_STAT **statp,
    uint32_t flags)
{
	DB_REPMGR_STAT *stats;

	*statp = NULL;
	DB_RET(__os_umalloc(env, sizeof(DB_REPMGR_STAT), &stats));
	*stats = region->mstat;
	// The reset comes after the copy, so the caller still receives the values that are being
	// cleared.
	if (flags & REPMGR_STAT_RESET)
		memset(&region->mstat, 0, sizeof(region->mstat));
	*statp = stats;
	return (0);
}

int
__repmgr_stat_pp(DB_ENV *dbenv, DB_REPMGR_STAT **statp, uint32_t flags)
{
	REPMGR_REGION *region;
	ENV *env;

	env = dbenv->env;
	if ((region = __repmgr_stat_region(env)) == NULL)
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->repmgr_stat", DB_INIT_REP));
	DB_RET(__db_flags_check(env, "DB_ENV->repmgr_stat", flags,
	    REPMGR_STAT_RESET));
	if (statp == NULL)
		return (EINVAL);
	return (__repmgr_stat_int(env, region, statp, flags));
}

/* The site section of the printer; nothing when the list is empty. */
static int
__repmgr_print_sites(ENV *env)
{
	DB_ENV *dbenv;
	DB_MSG_BUFFER mb;
	DB_REPMGR_SITE *list;
	unsigned int count, i;

	dbenv = env->dbenv;
	count = 0;
	list = NULL;
	// The list comes through the method pointer on DB_ENV, as an application would get it, so this
	// section takes no lock of its own and has one block to free.
	DB_RET(dbenv->repmgr_site_list(dbenv, &count, &list));
	if (count == 0 || list == NULL) {
		if (list != NULL)
			__os_ufree(env, list);
		return (0);
	}
	__db_msg(env, "%s", "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=");
	__db_msg(env, "%s", "DB_REPMGR site information:");
	for (i = 0; i < count; ++i) {
		DB_MSGBUF_INIT(&mb);
		__db_msgbuf_append(env, &mb, "%s (eid: %d, port: %u",
		    list[i].host, list[i].eid, list[i].port);
		// Status 0 means that no connection status applies, and the line then ends after the port,
		// as in "hosta (eid: 0, port: 5000)". Otherwise the same line reads "..., port: 5000,
		// connected)" or "disconnected)".
		if (list[i].status != 0)
			__db_msgbuf_append(env, &mb, ", %sconnected",
			    list[i].status == DB_REPMGR_SITE_CONNECTED ?
			    "" : "dis");
		__db_msgbuf_append(env, &mb, ")");
		DB_MSGBUF_FLUSH(env, &mb);
	}
	__os_ufree(env, list);
	return (0);
}

int
__repmgr_stat_print_pp(DB_ENV *dbenv, uint32_t flags)
{
	DB_REPMGR_STAT *sp;
	REPMGR_REGION *region;
	ENV *env;
	int ret;

	env = dbenv->env;
	if ((region = __repmgr_stat_region(env)) == NULL)
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->repmgr_stat_print", DB_INIT_REP));
	DB_RET(__db_flags_check(env, "DB_ENV->repmgr_stat_print", flags,
	    REPMGR_STAT_RESET | REPMGR_STAT_ALL));

	// The whole flag word is passed on because the helper looks at the reset bit alone. With a
	// reset, the lines below still show the old values, since they print the copy.
	DB_RET(__repmgr_stat_int(env, region, &sp, flags));
	__db_dl(env, "Number of PERM messages not acknowledged",
	    (unsigned long)sp->perm_failed);
	__db_dl(env, "Number of messages queued due to network delay",
	    (unsigned long)sp->msgs_queued);
	__db_dl(env, "Number of messages discarded due to queue length",
	    (unsigned long)sp->msgs_dropped);
	__db_dl(env, "Number of existing connections dropped",
	    (unsigned long)sp->connection_drop);
	__db_dl(env, "Number of failed new connection attempts",
	    (unsigned long)sp->connect_fail);
	__os_ufree(env, sp);
	ret = __repmgr_print_sites(env);
	/* DB_STAT_EVERYTHING: the manager has no further state to print. */
	return (ret);
}

// Builds the result in one allocation: the array of entries first, then the host names packed
// behind it. Two sites named "a" and "bcd" need two entries plus 2 + 4 bytes of names. The caller
// frees the single block, and the host pointers die with it.
int
__repmgr_site_list_pp(DB_ENV *dbenv, unsigned int *countp,
    DB_REPMGR_SITE **listp)
{
	DB_REPMGR *db_repmgr;
	DB_REPMGR_SITE *list;
	DB_THREAD_INFO *ip;
	REPMGR_SITE *site;
	ENV *env;
	size_t array_size, total;
	uint32_t eid, status;
	char *name;
	int locked, ret;

	env = dbenv->env;
	// An environment that is not open yet is let through, so sites configured before open can be
	// listed.
	if (ENV_OPENED(env) && !__rep_configured(env))
		return (__env_subsystem_missing_error(env,
		    "DB_ENV->repmgr_site_list", DB_INIT_REP));
	if (countp == NULL || listp == NULL)
		return (EINVAL);
	*countp = 0;
	*listp = NULL;
	if ((db_repmgr = __repmgr_handle(env)) == NULL)
		return (0);

	ret = 0;
	locked = 0;
	if (db_repmgr->region != NULL) {
		// The mutex is taken only once it is usable, and it is held until the names are copied,
		// since a refresh may change the site array.
		if (db_repmgr->mutex_valid) {
			DB_RET(__repmgr_lock(&db_repmgr->mutex));
			locked = 1;
		}
		if ((ret = __env_enter(env, &ip)) != 0)
			goto err;
		if (__repmgr_sites_stale(env))
			ret = __repmgr_refresh_sites(env);
		// The environment is left before ret is examined, so a failed refresh cannot skip the
		// leave.
		ENV_LEAVE(env, ip);
		if (ret != 0)
			goto err;
	}

	// With no sites ret is still 0: the caller gets success, a count of 0 and a NULL list.
	if (db_repmgr->site_cnt == 0)
		goto err;
	array_size = sizeof(DB_REPMGR_SITE) * db_repmgr->site_cnt;
	total = array_size;
	for (eid = 0; eid < db_repmgr->site_cnt; ++eid)
		total += strlen(db_repmgr->sites[eid].net_addr.host) + 1;
	if ((ret = __os_umalloc(env, total, &list)) != 0)
		goto err;
	name = (char *)list + array_size;
	for (eid = 0; eid < db_repmgr->site_cnt; ++eid) {
		size_t len;

		site = &db_repmgr->sites[eid];
		list[eid].eid = (int)eid;
		list[eid].port = site->net_addr.port;
		len = strlen(site->net_addr.host) + 1;
		memcpy(name, site->net_addr.host, len);
		list[eid].host = name;
		name += len;
		// Without a selector no thread is maintaining connections, so the state field is not
		// reported and the status is 0.
		if (db_repmgr->selector == NULL)
			status = 0;
		else if (site->state == SITE_CONNECTED)
			status = DB_REPMGR_SITE_CONNECTED;
		else
			status = DB_REPMGR_SITE_DISCONNECTED;
		list[eid].status = status;
	}
	*countp = db_repmgr->site_cnt;
	*listp = list;

err:	if (locked)
		DB_TRET(__repmgr_unlock(&db_repmgr->mutex));
	return (ret);
}
