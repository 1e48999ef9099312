/*
 * repmgr/repmgr_site.cpp --
 *	The replication manager's sites: the per-process site table, the
 *	site list shared in the region by every process of one environment,
 *	the local and remote site configuration methods, address resolution
 *	and the schedule of connection attempts.
 *
 *	Shared list.  REPMGR_REGION holds an array of REPMGR_SHARED_SITE
 *	(host name offset and port), in eid order, in the primary region.
 *	Sites are only ever appended, so a process that has copied the first
 *	n entries has the first n eids right; siteaddr_seq rises with every
 *	change of the list, the local address or the peer, and a process
 *	whose own number is lower copies the changes in before it sends,
 *	lists or adds sites.  The list, the local address, the peer and the
 *	listener change only under mtx_repmgr; the array and the host names
 *	are allocated under the primary region's mutex.
 *
 *	Lock order: the process mutex, then mtx_repmgr, then the primary
 *	region's mutex.
 */
#include "kdb_int.h"
#include "repmgr/repmgr_int.h"
#include "repmgr/repmgr_site.h"

#include <limits.h>
#include <netdb.h>
#include <stdio.h>
#include <sys/socket.h>

/* Slots of the site table and the shared array the first time. */
#define	REPMGR_SITES_INITIAL	10
/* Extra delay of a retry towards a site whose address sorts later. */
#define	REPMGR_RETRY_SKEW_NS	200000000L
#define	REPMGR_MAX_PORT		65535U

static const char *cant_call_base =
    "cannot call from base replication application";

/* ---- Small helpers. ---- */

static REGINFO *
__repmgr_primary(ENV *env)
{
	return (env->reginfo);
}

// Region structures store offsets, not pointers, because each process may map the region at a
// different address. The pointer returned is valid in this process only and must not be written
// back into the region.
static char *
__repmgr_region_host(ENV *env, roff_t off)
{
	return ((char *)R_ADDR(__repmgr_primary(env), off));
}

// Returns NULL while no array has been allocated. The array moves when __repmgr_share_sites grows
// it, so fetch the pointer again after anything that can append, instead of keeping it.
static REPMGR_SHARED_SITE *
__repmgr_shared_array(ENV *env, const REPMGR_REGION *region)
{
	if (region->netaddr_off == INVALID_ROFF)
		return (NULL);
	return ((REPMGR_SHARED_SITE *)R_ADDR(__repmgr_primary(env),
	    region->netaddr_off));
}

/* Whether the application is a base-replication one. */
static int
__repmgr_is_base_app(ENV *env)
{
	DB_REP *db_rep;

	db_rep = env->rep_handle;
	// Once the region exists its flag decides, since it is what all processes of the environment
	// see; the handle's flag serves only before that.
	if (db_rep->region != NULL)
		return (F_ISSET(db_rep->region, REP_F_APP_BASEAPI) != 0);
	return (F_ISSET(db_rep, DBREP_APP_BASEAPI) != 0);
}

/* Mark the application as a replication-manager application. */
static void
__repmgr_mark_app(ENV *env)
{
	DB_REP *db_rep;

	db_rep = env->rep_handle;
	if (db_rep->region != NULL) {
		// A base-replication mark is never overridden, in the region or in the handle, so the two
		// kinds of application stay exclusive.
		if (!F_ISSET(db_rep->region, REP_F_APP_BASEAPI))
			F_SET(db_rep->region, REP_F_APP_REPMGR);
	}
	if (!F_ISSET(db_rep, DBREP_APP_BASEAPI))
		F_SET(db_rep, DBREP_APP_REPMGR);
}

/* The environment was opened without replication. */
static int
__repmgr_check_configured(ENV *env, const char *name)
{
	// Before the environment is opened the call passes, because configuration methods may run
	// first and it is not yet known which subsystems will be opened.
	if (ENV_OPENED(env) && !__rep_configured(env))
		return (__env_subsystem_missing_error(env, name, DB_INIT_REP));
	return (0);
}

static int
__repmgr_lock_region(ENV *env, REPMGR_REGION *region)
{
	return (MUTEX_LOCK(env, region->mtx_repmgr));
}

static int
__repmgr_unlock_region(ENV *env, REPMGR_REGION *region)
{
	return (MUTEX_UNLOCK(env, region->mtx_repmgr));
}

// Guards allocation in the primary region. It is the innermost lock, so take mtx_repmgr first when
// both are needed.
static int
__repmgr_lock_primary(ENV *env)
{
	return (MUTEX_LOCK(env, __repmgr_primary(env)->mtx_alloc));
}

static int
__repmgr_unlock_primary(ENV *env)
{
	return (MUTEX_UNLOCK(env, __repmgr_primary(env)->mtx_alloc));
}

/* A copy of a host name in the primary region (its mutex held). */
static int
__repmgr_region_strdup(ENV *env, const char *host, roff_t *offp)
{
	REGINFO *infop;
	size_t len;
	char *p;

	infop = __repmgr_primary(env);
	len = strlen(host) + 1;
	// The offset is stored only after the copy succeeded, so on failure *offp keeps its old value.
	DB_RET(__env_region_alloc(infop, len, &p));
	memcpy(p, host, len);
	*offp = R_OFFSET(infop, p);
	return (0);
}

// Leaves the address empty, with a null host and list, so a second call does nothing. The current
// pointer refers into address_list and is cleared with it, not freed on its own.
static void
__repmgr_netaddr_free(ENV *env, REPMGR_NETADDR *addr)
{
	if (addr->host != NULL)
		__os_free(env, addr->host);
	if (addr->address_list != NULL)
		__os_freeaddrinfo(env, addr->address_list);
	addr->host = NULL;
	addr->address_list = addr->current = NULL;
	addr->port = 0;
}

// Overwrites addr without freeing anything, so it must be empty or freshly allocated. The host is
// copied and the caller keeps its own string. The port is narrowed to 16 bits; the two
// configuration methods check its range beforehand.
static int
__repmgr_netaddr_init(ENV *env, REPMGR_NETADDR *addr, const char *host,
    unsigned int port)
{
	memset(addr, 0, sizeof(*addr));
	DB_RET(__os_strdup(env, host, &addr->host));
	addr->port = (uint16_t)port;
	return (0);
}

/* ---- Destruction. ---- */

static void
__repmgr_free_retries(ENV *env, DB_REPMGR *db_repmgr)
{
	REPMGR_RETRY *retry;
	uint32_t eid;

	while ((retry = TAILQ_FIRST(&db_repmgr->retries)) != NULL) {
		TAILQ_REMOVE(&db_repmgr->retries, retry, entries);
		__os_free(env, retry);
	}
	// Idle sites still point at the retries just freed. Clearing them keeps
	// __repmgr_schedule_connection from unlinking and freeing the same entry again.
	for (eid = 0; eid < db_repmgr->site_cnt; ++eid)
		if (db_repmgr->sites[eid].state == SITE_IDLE)
			db_repmgr->sites[eid].ref.retry = NULL;
}

void
__repmgr_net_destroy(ENV *env, DB_REPMGR *db_repmgr)
{
	uint32_t eid;

	__repmgr_netaddr_free(env, &db_repmgr->my_addr);
	// Without a table there can be no retries either, since scheduling one needs an existing site;
	// only the local address had to go.
	if (db_repmgr->sites == NULL)
		return;
	// Must come before the table is freed, because it clears the retry pointers held in the sites.
	__repmgr_free_retries(env, db_repmgr);
	for (eid = 0; eid < db_repmgr->site_cnt; ++eid)
		__repmgr_netaddr_free(env, &db_repmgr->sites[eid].net_addr);
	__os_free(env, db_repmgr->sites);
	db_repmgr->sites = NULL;
	// Both counters return to zero together with the pointer, so the next __repmgr_new_site
	// allocates from scratch at the initial size.
	db_repmgr->site_cnt = db_repmgr->site_max = 0;
}

void
__repmgr_handle_destroy(ENV *env, DB_REPMGR *db_repmgr)
{
	REPMGR_MESSAGE *msg;

	// Messages still queued are dropped without being processed, so nothing may be reading the
	// queue by now.
	while ((msg = TAILQ_FIRST(&db_repmgr->input_queue)) != NULL) {
		TAILQ_REMOVE(&db_repmgr->input_queue, msg, entries);
		__os_free(env, msg);
	}
	db_repmgr->input_count = 0;
	__repmgr_net_destroy(env, db_repmgr);
	if (db_repmgr->messengers != NULL) {
		__os_free(env, db_repmgr->messengers);
		db_repmgr->messengers = NULL;
	}
}

void
__repmgr_env_destroy(ENV *env)
{
	DB_REPMGR *db_repmgr;

	// Looks the handle up without creating one, so an environment that never used the manager has
	// nothing to tear down.
	if ((db_repmgr = __repmgr_handle(env)) == NULL)
		return;
	__repmgr_handle_destroy(env, db_repmgr);
	if (db_repmgr->mutex_valid) {
		(void)__repmgr_mutex_close(&db_repmgr->mutex);
		db_repmgr->mutex_valid = 0;
	}
	// Comes last: the steps above still work through the handle that this call gives up.
	__repmgr_handle_forget(env);
}

/* ---- The site table. ---- */

REPMGR_SITE *
__repmgr_find_site(ENV *env, const char *host, unsigned int port)
{
	DB_REPMGR *db_repmgr;
	uint32_t eid;

	if ((db_repmgr = __repmgr_handle(env)) == NULL)
		return (NULL);
	for (eid = 0; eid < db_repmgr->site_cnt; ++eid) {
		REPMGR_SITE *site = &db_repmgr->sites[eid];
		if (site->net_addr.port == port &&
		    strcmp(site->net_addr.host, host) == 0)
			return (site);
	}
	return (NULL);
}

int
__repmgr_netaddr_compare(const REPMGR_NETADDR *a, const REPMGR_NETADDR *b)
{
	int c;

	c = strcmp(a->host, b->host);
	if (c != 0)
		return (c < 0 ? -1 : 1);
	if (a->port != b->port)
		return (a->port < b->port ? -1 : 1);
	return (0);
}

// Appends a site to this process's table only; the caller shares it with the region if needed. It
// does not look for duplicates, so callers search first. Growing the table may move it, which
// invalidates every REPMGR_SITE pointer held elsewhere, while eids remain right because they are
// indexes.
int
__repmgr_new_site(ENV *env, REPMGR_SITE **sitep, const char *host,
    unsigned int port, uint32_t state)
{
	DB_REPMGR *db_repmgr;
	REPMGR_SITE *site;
	uint32_t newmax;

	*sitep = NULL;
	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	if (db_repmgr->site_cnt >= db_repmgr->site_max) {
		// Capacity runs 10, 20, 40 and so on. With a 32-bit int the last size accepted is
		// 671088640; the next doubling, 1342177280, exceeds INT_MAX / 2 and gives ENOMEM before
		// anything is changed.
		newmax = db_repmgr->site_max == 0 ?
		    REPMGR_SITES_INITIAL : db_repmgr->site_max * 2;
		/* Eids are ints: the table never grows past INT_MAX. */
		if (newmax > (uint32_t)INT_MAX / 2)
			return (ENOMEM);
		DB_RET(__os_realloc(env, (size_t)newmax * sizeof(REPMGR_SITE),
		    &db_repmgr->sites));
		// Raised only after the reallocation succeeded, so a failure leaves table and capacity in
		// agreement.
		db_repmgr->site_max = newmax;
	}
	site = &db_repmgr->sites[db_repmgr->site_cnt];
	// The slot may hold bytes from realloc or from a site removed earlier, so it is cleared before
	// use.
	memset(site, 0, sizeof(*site));
	DB_RET(__repmgr_netaddr_init(env, &site->net_addr, host, port));
	ZERO_LSN(site->max_ack);
	site->priority = 0;
	site->flags = 0;
	site->ref.conn = NULL;
	TAILQ_INIT(&site->sub_conns);
	site->state = state;
	// Counting the site is the last step: if copying the host name fails, the slot stays outside
	// the table and is reused by the next call.
	db_repmgr->site_cnt++;
	*sitep = site;
	return (0);
}

/* Remove the last site again (its sharing failed). */
static void
__repmgr_remove_last_site(ENV *env, DB_REPMGR *db_repmgr)
{
	REPMGR_SITE *site;

	// Needs at least one site in the table. Only the last one can go, since removing another would
	// shift the eids of those behind it.
	site = &db_repmgr->sites[db_repmgr->site_cnt - 1];
	__repmgr_netaddr_free(env, &site->net_addr);
	db_repmgr->site_cnt--;
}

/* ---- Addresses. ---- */

int
__repmgr_resolve_address(ENV *env, const char *host, unsigned int port,
    int passive, ADDRINFO **listp)
{
	ADDRINFO hints;
	char buf[16];

	*listp = NULL;
	if (port > REPMGR_MAX_PORT) {
		__db_errx(env, "port %u larger than max port %u",
		    port, REPMGR_MAX_PORT);
		return (EINVAL);
	}
	// Unset hints must be zero for getaddrinfo. AF_UNSPEC admits both IPv4 and IPv6 results, and
	// AI_PASSIVE asks for addresses to bind to, where a null host means the wildcard address.
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	if (passive)
		hints.ai_flags = AI_PASSIVE;
	(void)snprintf(buf, sizeof(buf), "%u", port);
	// Every resolver failure becomes DB_REP_UNAVAIL, which lets __repmgr_resolve_site tell a name
	// that does not resolve now from a bad port.
	if (__os_getaddrinfo(env, host, port, buf, &hints, listp) != 0) {
		*listp = NULL;
		return (DB_REP_UNAVAIL);
	}
	return (0);
}

// Does nothing when the network has not started, the eid is unknown or an address list is already
// there, so repeated calls do not look a name up twice.
int
__repmgr_resolve_site(ENV *env, int eid)
{
	DB_REPMGR *db_repmgr;
	REPMGR_SITE *site;
	ADDRINFO *list;
	int ret;

	if ((db_repmgr = __repmgr_handle(env)) == NULL ||
	    !db_repmgr->net_started ||
	    (site = SITE_FROM_EID(db_repmgr, eid)) == NULL ||
	    site->net_addr.address_list != NULL)
		return (0);
	ret = __repmgr_resolve_address(env, site->net_addr.host,
	    site->net_addr.port, 0, &list);
	// An unresolvable name is no error for the caller: address_list stays NULL, so a later call
	// tries the lookup again.
	if (ret == DB_REP_UNAVAIL)
		return (0);
	DB_RET(ret);
	// The site takes over the list, and current starts at its first address.
	site->net_addr.address_list = site->net_addr.current = list;
	return (0);
}

/* ---- Connection retries. ---- */

int
__repmgr_schedule_connection(ENV *env, int eid, int immediate)
{
	DB_REP *db_rep;
	DB_REPMGR *db_repmgr;
	REPMGR_RETRY *retry, *target;
	REPMGR_SITE *site;

	db_rep = env->rep_handle;
	if ((db_repmgr = __repmgr_handle(env)) == NULL ||
	    (site = SITE_FROM_EID(db_repmgr, eid)) == NULL)
		return (EINVAL);

	/* A site has at most one pending retry: replace an older one. */
	if (site->state == SITE_IDLE && site->ref.retry != NULL) {
		// Unlinking must precede the free, since the queue's links live inside the entry.
		TAILQ_REMOVE(&db_repmgr->retries, site->ref.retry, entries);
		__os_free(env, site->ref.retry);
		site->ref.retry = NULL;
	}

	DB_RET(__os_calloc(env, 1, sizeof(REPMGR_RETRY), &retry));
	retry->eid = eid;
	__repmgr_now(&retry->time);
	if (immediate)
		TAILQ_INSERT_HEAD(&db_repmgr->retries, retry, entries);
	else {
		__repmgr_time_add_usec(&retry->time, db_rep->connection_retry);
		/*
		 * Of two sites that lost each other, the one whose address
		 * sorts first reconnects first, so that the two attempts do
		 * not cross.
		 */
		if (db_repmgr->my_addr.host != NULL &&
		    __repmgr_netaddr_compare(&site->net_addr,
		    &db_repmgr->my_addr) > 0) {
			retry->time.tv_nsec += REPMGR_RETRY_SKEW_NS;
			// Carries the overflow so that tv_nsec stays below one second: 900000000 plus the skew
			// gives 1100000000, which becomes one more second and 100000000 ns.
			if (retry->time.tv_nsec >= 1000000000L) {
				retry->time.tv_sec++;
				retry->time.tv_nsec -= 1000000000L;
			}
		}
		// Finds the first entry due later than the new one. Entries due at the same time are
		// passed over, so they keep the order in which they were scheduled.
		TAILQ_FOREACH(target, &db_repmgr->retries, entries)
			if (!__repmgr_time_le(&target->time, &retry->time))
				break;
		if (target == NULL)
			TAILQ_INSERT_TAIL(&db_repmgr->retries, retry, entries);
		else
			TAILQ_INSERT_BEFORE(target, retry, entries);
	}
	// State and reference change together: ref.retry is meaningful only for an idle site, and
	// other functions test the state before they use it. With a selector present, the main thread
	// is then woken to take the changed queue into account.
	site->state = SITE_IDLE;
	site->ref.retry = retry;
	if (db_repmgr->selector != NULL)
		return (__repmgr_wake_main(env));
	return (0);
}

// Handles the eids from up to but not including to, cut off at the table's end. Without a selector
// the sites are only resolved, and no attempt is queued.
int
__repmgr_init_new_sites(ENV *env, uint32_t from, uint32_t to)
{
	DB_REPMGR *db_repmgr;
	uint32_t eid;

	if ((db_repmgr = __repmgr_handle(env)) == NULL)
		return (0);
	for (eid = from; eid < to && eid < db_repmgr->site_cnt; ++eid) {
		DB_RET(__repmgr_resolve_site(env, (int)eid));
		if (db_repmgr->selector != NULL)
			DB_RET(__repmgr_schedule_connection(env, (int)eid, 1));
	}
	return (0);
}

/* ---- The shared list. ---- */

int
__repmgr_share_sites(ENV *env, REPMGR_REGION *region, uint32_t from,
    uint32_t to)
{
	DB_REPMGR *db_repmgr;
	REGINFO *infop;
	REPMGR_SHARED_SITE *shared, *grown;
	REPMGR_SITE *site;
	uint32_t eid, newmax;
	int added, ret;

	if ((db_repmgr = __repmgr_handle(env)) == NULL)
		return (EINVAL);
	infop = __repmgr_primary(env);
	added = 0;
	ret = 0;
	DB_RET(__repmgr_lock_primary(env));
	for (eid = from; eid < to && eid < db_repmgr->site_cnt; ++eid) {
		/* The shared list and the table are equal up to eid. */
		if (region->site_cnt != eid)
			break;
		site = &db_repmgr->sites[eid];
		shared = __repmgr_shared_array(env, region);
		if (region->site_cnt >= region->site_max) {
			newmax = region->site_max == 0 ?
			    REPMGR_SITES_INITIAL : region->site_max * 2;
			if ((ret = __env_region_alloc(infop,
			    (size_t)newmax * sizeof(REPMGR_SHARED_SITE),
			    &grown)) != 0)
				break;
			// The old entries are copied before their array is freed. The host names stay where
			// they are, since the entries hold only offsets to them.
			if (shared != NULL) {
				memcpy(grown, shared, (size_t)region->site_cnt *
				    sizeof(REPMGR_SHARED_SITE));
				__env_region_free(infop, shared);
			}
			// From here on the offset leads to the larger array. If copying the host name then
			// fails, the array is kept and site_cnt still covers only complete entries.
			region->netaddr_off = R_OFFSET(infop, grown);
			region->site_max = newmax;
			shared = grown;
		}
		if ((ret = __repmgr_region_strdup(env, site->net_addr.host,
		    &shared[eid].host)) != 0)
			break;
		shared[eid].port = site->net_addr.port;
		// Counted only once host and port are both in place, so readers that stop at site_cnt do
		// not meet a half-filled entry.
		region->site_cnt++;
		added = 1;
		__repmgr_verbose(env, "EID %d is assigned for site %s:%lu",
		    (int)eid, site->net_addr.host,
		    (unsigned long)site->net_addr.port);
	}
	// Also reached after a failure halfway: sites appended before it remain in the list, and other
	// processes must still learn of them.
	if (added)
		region->siteaddr_seq++;
	DB_TRET(__repmgr_unlock_primary(env));
	return (ret);
}

/* Append to the table the shared sites it lacks (mtx_repmgr held). */
int
__repmgr_copy_in_sites(ENV *env)
{
	DB_REPMGR *db_repmgr;
	REPMGR_REGION *region;
	REPMGR_SHARED_SITE *shared;
	REPMGR_SITE *site;
	const char *host;
	uint32_t i;

	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	if ((region = db_repmgr->region) == NULL)
		return (0);
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, region->mtx_repmgr));
	shared = __repmgr_shared_array(env, region);
	// The table is a prefix of the shared list, so copying starts at its own length: a process
	// with 2 sites facing 5 shared ones appends eids 2, 3 and 4. The new sites are neither
	// resolved nor scheduled here.
	for (i = db_repmgr->site_cnt; i < region->site_cnt; ++i) {
		host = __repmgr_region_host(env, shared[i].host);
		DB_RET(__repmgr_new_site(env, &site, host, shared[i].port,
		    SITE_IDLE));
		__repmgr_verbose(env, "Site %s:%lu found at EID %u", host,
		    (unsigned long)shared[i].port, i);
	}
	// A table longer than the shared list means this process assigned eids the others do not know,
	// so the copy is refused.
	if (db_repmgr->site_cnt != region->site_cnt) {
		__db_errx(env, "%s: %s", "repmgr site list",
		    "db_rep->site_cnt == rep->site_cnt");
		return (EINVAL);
	}
	db_repmgr->peer = region->peer;
	// Set only after a full copy. If one of the sites fails, the number stays low, the process
	// still counts as stale and the next call goes on from its current length.
	db_repmgr->siteaddr_seq = region->siteaddr_seq;
	return (0);
}

// Returns 0 when there is no handle or no region yet, as there is then no shared list to be
// behind.
int
__repmgr_sites_stale(ENV *env)
{
	DB_REPMGR *db_repmgr;

	return ((db_repmgr = __repmgr_handle(env)) != NULL &&
	    db_repmgr->region != NULL &&
	    db_repmgr->siteaddr_seq < db_repmgr->region->siteaddr_seq);
}

/* Take the region's local address when this process has none. */
static int
__repmgr_copy_in_local(ENV *env, DB_REPMGR *db_repmgr,
    REPMGR_REGION *region)
{
	// An address this process already has is kept, even if the region holds one too.
	if (db_repmgr->my_addr.host != NULL || region->my_host == INVALID_ROFF)
		return (0);
	return (__repmgr_netaddr_init(env, &db_repmgr->my_addr,
	    __repmgr_region_host(env, region->my_host), region->my_port));
}

int
__repmgr_refresh_sites(ENV *env)
{
	DB_REPMGR *db_repmgr;
	REPMGR_REGION *region;
	uint32_t n;
	int ret;

	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	if ((region = db_repmgr->region) == NULL)
		return (0);
	DB_RET(__repmgr_lock_region(env, region));
	// Remembers the old length, so that only the sites copied in below are resolved and scheduled.
	n = db_repmgr->site_cnt;
	if ((ret = __repmgr_copy_in_local(env, db_repmgr, region)) == 0)
		ret = __repmgr_copy_in_sites(env);
	DB_TRET(__repmgr_unlock_region(env, region));
	// Runs after mtx_repmgr is released: a name lookup can block for long and would hold up every
	// process that needs the list.
	if (ret == 0)
		ret = __repmgr_init_new_sites(env, n, db_repmgr->site_cnt);
	return (ret);
}

// Finds or adds a site in both the table and the shared list. Returns 0 for a new site and EEXIST
// for a known one; *sitep is set in both cases, so EEXIST is a result and not a failure. A known
// site keeps its state, whatever state was asked for.
int
__repmgr_add_site_shared(ENV *env, const char *host, unsigned int port,
    REPMGR_SITE **sitep, int peer, uint32_t state)
{
	DB_REPMGR *db_repmgr;
	DB_THREAD_INFO *ip;
	REPMGR_REGION *region;
	REPMGR_SITE *site;
	uint32_t n, eid;
	int existed, ret;

	*sitep = NULL;
	site = NULL;
	eid = 0;
	existed = 0;
	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	if ((region = db_repmgr->region) == NULL)
		return (EINVAL);
	DB_DEBUG_ASSERT(env, !db_repmgr->mutex_valid ||
	    __repmgr_mutex_owned(&db_repmgr->mutex));
	DB_RET(__env_enter(env, &ip));
	if ((ret = __repmgr_lock_region(env, region)) != 0)
		goto leave;

	// The others' sites are copied in before the search. This finds a site that another process
	// has added, and makes the next free index here equal the next one in the region, so a new
	// site gets the same eid everywhere.
	n = db_repmgr->site_cnt;
	if ((ret = __repmgr_copy_in_sites(env)) != 0)
		goto unlock;
	if ((site = __repmgr_find_site(env, host, port)) != NULL)
		existed = 1;
	else {
		if ((ret = __repmgr_new_site(env, &site, host, port,
		    state)) != 0)
			goto unlock;
		eid = db_repmgr->site_cnt - 1;
		// Sharing can stop without an error, hence the second test. A site that did not reach the
		// region is taken out again, or table and list would differ in length and the next copy
		// would fail.
		if ((ret = __repmgr_share_sites(env, region, eid,
		    eid + 1)) != 0 || region->site_cnt != db_repmgr->site_cnt) {
			__repmgr_remove_last_site(env, db_repmgr);
			if (ret == 0)
				ret = ENOMEM;
			goto unlock;
		}
	}
	eid = (uint32_t)(site - db_repmgr->sites);
	if (peer) {
		// Raising the number makes the other processes stale, so they pick up the new peer
		// although the list itself may be unchanged.
		region->peer = db_repmgr->peer = (int)eid;
		region->siteaddr_seq++;
	}
	db_repmgr->siteaddr_seq = region->siteaddr_seq;

unlock:	DB_TRET(__repmgr_unlock_region(env, region));
	if (ret == 0) {
		/*
		 * A site that has just connected to us is not scheduled for
		 * a connection of our own; the others added now are.
		 */
		if (state == SITE_CONNECTED && !existed) {
			// The new site's eid is left out of both ranges. With 2 sites before, 2 copied in and
			// the new one at eid 4, the first call covers eids 2 and 3.
			ret = __repmgr_init_new_sites(env, n, eid);
			if (ret == 0)
				ret = __repmgr_init_new_sites(env, eid + 1,
				    db_repmgr->site_cnt);
		} else
			ret = __repmgr_init_new_sites(env, n,
			    db_repmgr->site_cnt);
		/* The table may have moved: hand back the site by eid. */
		site = &db_repmgr->sites[eid];
	}
leave:	ENV_LEAVE(env, ip);
	if (ret != 0)
		return (ret);
	*sitep = site;
	// Tells the caller whether the site was known before; it may have been copied in from another
	// process only a moment ago.
	return (existed ? EEXIST : 0);
}

int
__repmgr_add_site(ENV *env, const char *host, unsigned int port,
    REPMGR_SITE **sitep, uint32_t flags)
{
	return (__repmgr_add_site_shared(env, host, port, sitep,
	    (flags & DB_REPMGR_PEER_SITE) != 0, SITE_IDLE));
}

// A new site from a subordinate's handshake starts idle, so a connection of our own is scheduled
// to it. Otherwise it starts connected and none is. The caller must then set ref.conn, which is
// still NULL.
int
__repmgr_add_site_from_handshake(ENV *env, const char *host,
    unsigned int port, REPMGR_SITE **sitep, uint32_t hs_flags)
{
	return (__repmgr_add_site_shared(env, host, port, sitep, 0,
	    (hs_flags & REPMGR_SUBORDINATE) ? SITE_IDLE : SITE_CONNECTED));
}

/* ---- The region block. ---- */

/* The creator's share of its configuration (mtx_repmgr held). */
int
__repmgr_region_init(ENV *env, REPMGR_REGION *region)
{
	DB_REPMGR *db_repmgr;
	int ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, region->mtx_repmgr));
	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	// Only an untouched list may be filled: the creator's table becomes the shared list as it
	// stands, with eids starting at 0.
	if (region->siteaddr_seq != 0 || db_repmgr->siteaddr_seq != 0 ||
	    region->site_cnt != 0) {
		__db_errx(env, "repmgr region: site list already set");
		return (EINVAL);
	}
	DB_RET(__repmgr_share_sites(env, region, 0, db_repmgr->site_cnt));
	if (region->site_cnt != db_repmgr->site_cnt)
		return (ENOMEM);
	region->peer = db_repmgr->peer;
	if (db_repmgr->my_addr.host != NULL) {
		DB_RET(__repmgr_lock_primary(env));
		ret = __repmgr_region_strdup(env, db_repmgr->my_addr.host,
		    &region->my_host);
		DB_TRET(__repmgr_unlock_primary(env));
		DB_RET(ret);
		region->my_port = db_repmgr->my_addr.port;
		region->siteaddr_seq++;
	} else
		region->my_host = INVALID_ROFF;
	// The creator starts up to date. With three sites and a local address the region's number goes
	// from 0 to 1 for the list and to 2 for the address, and the process takes 2.
	db_repmgr->siteaddr_seq = region->siteaddr_seq;
	return (0);
}

/* A joining process's sites merged with the shared list (takes mtx). */
int
__repmgr_merge_site_list(ENV *env, REPMGR_REGION *region)
{
	DB_REPMGR *db_repmgr;
	REPMGR_SHARED_SITE *shared;
	REPMGR_SITE *site, tmp;
	const char *host;
	uint32_t i, j;
	int ret;

	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	// While the creator is still filling the block it holds this mutex, so a joining process waits
	// here until the creator's sites are in.
	DB_RET(__repmgr_lock_region(env, region));
	ret = 0;
	if (region->my_host != INVALID_ROFF) {
		host = __repmgr_region_host(env, region->my_host);
		// A process without a local address takes the region's; one with a different host or port
		// is refused before its table is reordered.
		if (db_repmgr->my_addr.host == NULL)
			ret = __repmgr_netaddr_init(env, &db_repmgr->my_addr,
			    host, region->my_port);
		else if (strcmp(db_repmgr->my_addr.host, host) != 0 ||
		    db_repmgr->my_addr.port != region->my_port) {
			__db_errx(env,
		    "A mismatching local site address has been set in the environment");
			ret = EINVAL;
		}
		if (ret != 0)
			goto err;
	}
	shared = __repmgr_shared_array(env, region);
	for (i = 0; i < region->site_cnt; ++i) {
		host = __repmgr_region_host(env, shared[i].host);
		__repmgr_verbose(env, "Site %s:%lu found at EID %u", host,
		    (unsigned long)shared[i].port, i);
		// Slots below i already match the shared list, so the search begins at i. If no site
		// matches, j equals the old count, which is just the index __repmgr_new_site then fills.
		for (j = i; j < db_repmgr->site_cnt; ++j)
			if (db_repmgr->sites[j].net_addr.port ==
			    shared[i].port &&
			    strcmp(db_repmgr->sites[j].net_addr.host,
			    host) == 0)
				break;
		if (j == db_repmgr->site_cnt &&
		    (ret = __repmgr_new_site(env, &site, host,
		    shared[i].port, SITE_IDLE)) != 0)
			goto err;
		// Swaps the matching site into slot i. Shared A, B and a table C, A give A, C after the
		// first round; B is then appended and swapped in, leaving A, B, C. The peer is an eid and
		// follows its site: a peer C moves from 0 to 1 to 2.
		if (j != i) {
			tmp = db_repmgr->sites[i];
			db_repmgr->sites[i] = db_repmgr->sites[j];
			db_repmgr->sites[j] = tmp;
			if (db_repmgr->peer == (int)i)
				db_repmgr->peer = (int)j;
			else if (db_repmgr->peer == (int)j)
				db_repmgr->peer = (int)i;
		}
	}
	// The first entries now agree with the shared list, so what remains are sites only this
	// process knew; they are appended and get their final eids.
	if ((ret = __repmgr_share_sites(env, region, region->site_cnt,
	    db_repmgr->site_cnt)) != 0)
		goto err;
	if (region->site_cnt != db_repmgr->site_cnt) {
		ret = ENOMEM;
		goto err;
	}
	// A peer configured by this process replaces the region's, and the raised number tells the
	// others; without one the process takes over the shared peer.
	if (IS_VALID_EID(db_repmgr->peer)) {
		region->peer = db_repmgr->peer;
		region->siteaddr_seq++;
	} else
		db_repmgr->peer = region->peer;
	db_repmgr->siteaddr_seq = region->siteaddr_seq;
err:	DB_TRET(__repmgr_unlock_region(env, region));
	return (ret);
}

// Creates the manager's block or joins an existing one. Which of the two is settled by
// rep->repmgr_off, read under the primary region's mutex.
int
__repmgr_region_attach(ENV *env, REP *rep, int created)
{
	DB_REPMGR *db_repmgr;
	REGINFO *infop;
	REPMGR_REGION *region;
	db_mutex_t mtx;
	int locked, ret;

	(void)created;
	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	infop = __repmgr_primary(env);
	mtx = MUTEX_INVALID;
	locked = 0;
	region = NULL;
	ret = 0;

	/* No mutex is allocated under the primary region's mutex. */
	if (rep->repmgr_off == INVALID_ROFF)
		DB_RET(__mutex_alloc(env, MUTEX_KIND_REPMGR, 0, &mtx));
	DB_ERR(__repmgr_lock_primary(env));
	// Tested again under the mutex, as the first test was only a hint for allocating a mutex.
	// Another process may have published its block in between; this one then joins, and its spare
	// mutex is freed at the end.
	if (rep->repmgr_off == INVALID_ROFF) {
		if (mtx == MUTEX_INVALID) {
			/* Another process came first and gave up: retry. */
			ret = EAGAIN;
			(void)__repmgr_unlock_primary(env);
			goto err;
		}
		if ((ret = __env_region_alloc(infop, sizeof(REPMGR_REGION),
		    &region)) != 0) {
			(void)__repmgr_unlock_primary(env);
			goto err;
		}
		memset(region, 0, sizeof(*region));
		region->mtx_repmgr = mtx;
		// The block owns the mutex now, so the cleanup at the end must not free it.
		mtx = MUTEX_INVALID;
		region->my_host = INVALID_ROFF;
		region->netaddr_off = INVALID_ROFF;
		region->peer = DB_EID_INVALID;
		/*
		 * Held from before the block is published until the
		 * creator's sites are in it, so that a joining process
		 * merges with them and not with an empty list.
		 */
		if ((ret = MUTEX_LOCK(env, region->mtx_repmgr)) != 0) {
			(void)__repmgr_unlock_primary(env);
			goto err;
		}
		locked = 1;
		// Publishing comes after the block is filled in and its mutex taken. Taking mtx_repmgr
		// under the primary mutex reverses the usual order, which cannot deadlock here because no
		// other process can find the block yet.
		rep->repmgr_off = R_OFFSET(infop, region);
	} else
		region = (REPMGR_REGION *)R_ADDR(infop, rep->repmgr_off);
	DB_ERR(__repmgr_unlock_primary(env));

	db_repmgr->region = region;
	// The creator already holds mtx_repmgr and __repmgr_region_init expects that;
	// __repmgr_merge_site_list takes the mutex itself.
	if (locked) {
		ret = __repmgr_region_init(env, region);
		locked = 0;
		DB_TRET(__repmgr_unlock_region(env, region));
	} else
		ret = __repmgr_merge_site_list(env, region);
	if (ret == 0 && !db_repmgr->mutex_valid) {
		if ((ret = __repmgr_mutex_create(&db_repmgr->mutex)) == 0)
			db_repmgr->mutex_valid = 1;
	}
	if (ret != 0)
		db_repmgr->region = NULL;

err:	if (mtx != MUTEX_INVALID)
		DB_TRET(__mutex_free(env, &mtx));
	return (ret);
}

// Closes the process mutex and detaches the handle. In a shared environment the block and its list
// stay for the other processes; the handle's own site table is left for __repmgr_handle_destroy.
int
__repmgr_region_release(ENV *env)
{
	DB_REPMGR *db_repmgr;
	REGINFO *infop;
	REPMGR_REGION *region;
	REPMGR_SHARED_SITE *shared;
	REP *rep;
	uint32_t i;
	int ret;

	ret = 0;
	if ((db_repmgr = __repmgr_handle(env)) == NULL)
		return (0);
	if (db_repmgr->mutex_valid) {
		DB_TRET(__repmgr_mutex_close(&db_repmgr->mutex));
		db_repmgr->mutex_valid = 0;
	}
	region = db_repmgr->region;
	rep = env->rep_handle->region;
	if (region != NULL && F_ISSET(env, ENV_PRIVATE)) {
		/* Nobody else shares a private region: free the block. */
		infop = __repmgr_primary(env);
		shared = __repmgr_shared_array(env, region);
		// Host names are freed before the array, since their offsets are read from it.
		for (i = 0; shared != NULL && i < region->site_cnt; ++i)
			__env_region_free(infop,
			    __repmgr_region_host(env, shared[i].host));
		if (shared != NULL)
			__env_region_free(infop, shared);
		if (region->my_host != INVALID_ROFF)
			__env_region_free(infop,
			    __repmgr_region_host(env, region->my_host));
		// The mutex id is stored in the block, so the mutex is freed before the block is.
		DB_TRET(__mutex_free(env, &region->mtx_repmgr));
		__env_region_free(infop, region);
		if (rep != NULL)
			rep->repmgr_off = INVALID_ROFF;
	}
	db_repmgr->region = NULL;
	return (ret);
}

/* ---- Configuration methods. ---- */

int
__repmgr_set_local_site_pp(DB_ENV *dbenv, const char *host,
    unsigned int port, uint32_t flags)
{
	DB_REPMGR *db_repmgr;
	DB_THREAD_INFO *ip;
	REPMGR_REGION *region;
	ENV *env;
	const char *rhost;
	int ret;

	env = dbenv->env;
	DB_RET(__repmgr_check_configured(env, "DB_ENV->repmgr_set_local_site"));
	if (__repmgr_is_base_app(env)) {
		__db_errx(env, "%s %s", "DB_ENV->repmgr_set_local_site:",
		    cant_call_base);
		return (EINVAL);
	}
	DB_RET(__repmgr_handle_get(env, &db_repmgr));
	// A selector shows that the manager is running, and its local address must not change from
	// then on.
	if (db_repmgr->selector != NULL) {
		__db_errx(env,
	"DB_ENV->repmgr_set_local_site: must be called before DB_ENV->repmgr_start");
		return (EINVAL);
	}
	if (flags != 0)
		return (__db_flags_error(env, "DB_ENV->repmgr_set_local_site",
		    0));
	if (host == NULL || port == 0) {
		__db_errx(env,
		    "repmgr_set_local_site: host name and port (>0) required");
		return (EINVAL);
	}
	if (port > REPMGR_MAX_PORT) {
		__db_errx(env, "port %u larger than max port %u",
		    port, REPMGR_MAX_PORT);
		return (EINVAL);
	}

	// Before attaching, the address is kept in the handle only; __repmgr_region_init or
	// __repmgr_merge_site_list carries it over later. Setting the same address again is accepted.
	if ((region = db_repmgr->region) == NULL) {
		if (db_repmgr->my_addr.host != NULL) {
			if (strcmp(db_repmgr->my_addr.host, host) != 0 ||
			    db_repmgr->my_addr.port != port) {
				__db_errx(env,
		    "A (different) local site address has already been set");
				return (EINVAL);
			}
		} else
			DB_RET(__repmgr_netaddr_init(env, &db_repmgr->my_addr,
			    host, port));
		__repmgr_mark_app(env);
		return (0);
	}

	DB_RET(__env_enter(env, &ip));
	if ((ret = __repmgr_lock_region(env, region)) != 0)
		goto leave;
	if ((ret = __repmgr_lock_primary(env)) != 0)
		goto unlock;
	// The first address to reach the region is final: the same host and port succeed, also from
	// another process, and anything else gives EINVAL.
	if (region->my_host != INVALID_ROFF) {
		rhost = __repmgr_region_host(env, region->my_host);
		if (strcmp(rhost, host) != 0 || region->my_port != port) {
			__db_errx(env,
		    "A (different) local site address has already been set");
			ret = EINVAL;
		} else if (db_repmgr->my_addr.host == NULL)
			ret = __repmgr_netaddr_init(env, &db_repmgr->my_addr,
			    host, port);
	} else if ((ret = __repmgr_region_strdup(env, host,
	    &region->my_host)) == 0) {
		region->my_port = (uint16_t)port;
		// Frees the handle's previous address first, since __repmgr_netaddr_init overwrites the
		// structure without releasing it.
		__repmgr_netaddr_free(env, &db_repmgr->my_addr);
		if ((ret = __repmgr_netaddr_init(env, &db_repmgr->my_addr,
		    host, port)) == 0)
			region->siteaddr_seq++;
	}
	DB_TRET(__repmgr_unlock_primary(env));
unlock:	DB_TRET(__repmgr_unlock_region(env, region));
leave:	ENV_LEAVE(env, ip);
	if (ret == 0)
		__repmgr_mark_app(env);
	return (ret);
}

int
__repmgr_add_remote_site_pp(DB_ENV *dbenv, const char *host,
    unsigned int port, int *eidp, uint32_t flags)
{
	DB_REPMGR *db_repmgr;
	REPMGR_SITE *site;
	ENV *env;
	int locked, ret;

	env = dbenv->env;
	DB_RET(__repmgr_check_configured(env,
	    "DB_ENV->repmgr_add_remote_site"));
	if (__repmgr_is_base_app(env)) {
		__db_errx(env, "%s %s", "DB_ENV->repmgr_add_remote_site:",
		    cant_call_base);
		return (EINVAL);
	}
	DB_RET(__db_flags_check(env, "DB_ENV->repmgr_add_remote_site", flags,
	    DB_REPMGR_PEER_SITE));
	if (host == NULL) {
		__db_errx(env, "repmgr_add_remote_site: host name is required");
		return (EINVAL);
	}
	if (port > REPMGR_MAX_PORT) {
		__db_errx(env, "port %u larger than max port %u",
		    port, REPMGR_MAX_PORT);
		return (EINVAL);
	}
	DB_RET(__repmgr_handle_get(env, &db_repmgr));

	// Before attaching, the site goes into the table only and a duplicate is simply reused. *eidp
	// is not written, because the eid is provisional: merging with a shared list may still reorder
	// the table.
	if (db_repmgr->region == NULL) {
		if ((site = __repmgr_find_site(env, host, port)) == NULL)
			DB_RET(__repmgr_new_site(env, &site, host, port,
			    SITE_IDLE));
		if (flags & DB_REPMGR_PEER_SITE)
			db_repmgr->peer = (int)(site - db_repmgr->sites);
		__repmgr_mark_app(env);
		return (0);
	}

	locked = 0;
	// The process mutex is taken before __repmgr_add_site locks mtx_repmgr, as the lock order
	// demands.
	if (db_repmgr->mutex_valid) {
		DB_RET(__repmgr_lock(&db_repmgr->mutex));
		locked = 1;
	}
	ret = __repmgr_add_site(env, host, port, &site, flags);
	if (ret == EEXIST)
		ret = 0;
	// Computed while the process mutex is still held, because another thread adding a site could
	// move the table and leave site pointing into the old one.
	if (ret == 0 && eidp != NULL)
		*eidp = (int)(site - db_repmgr->sites);
	if (locked)
		DB_TRET(__repmgr_unlock(&db_repmgr->mutex));
	if (ret == 0)
		__repmgr_mark_app(env);
	return (ret);
}

/* ---- Queries of the table. ---- */

uint32_t
__repmgr_get_nsites(ENV *env)
{
	DB_REPMGR *db_repmgr;
	REP *rep;

	rep = REP_REGION(env);
	// A configured group size takes precedence over counting.
	if (rep != NULL && rep->config_nsites > 0)
		return ((uint32_t)rep->config_nsites);
	db_repmgr = __repmgr_handle(env);
	// Adds one for the local site: two sites in the table make a group of three, and no handle at
	// all gives 1.
	return ((db_repmgr == NULL ? 0 : db_repmgr->site_cnt) + 1);
}

// The connection is tested for NULL as well as the site for SITE_CONNECTED, because a site added
// from a handshake has that state before its connection is set. Only CONN_READY itself will do
// here.
REPMGR_CONNECTION *
__repmgr_site_ready_conn(ENV *env, int eid)
{
	DB_REPMGR *db_repmgr;
	REPMGR_SITE *site;

	if ((db_repmgr = __repmgr_handle(env)) == NULL ||
	    (site = SITE_FROM_EID(db_repmgr, eid)) == NULL ||
	    site->state != SITE_CONNECTED || site->ref.conn == NULL ||
	    site->ref.conn->state != CONN_READY)
		return (NULL);
	return (site->ref.conn);
}

// Looks up the current master's site and, unlike __repmgr_site_ready_conn, takes any state that
// IS_READY_STATE accepts. Returns NULL when the master is unknown or not connected.
REPMGR_CONNECTION *
__repmgr_master_connection(ENV *env)
{
	DB_REPMGR *db_repmgr;
	REPMGR_SITE *site;

	if ((db_repmgr = __repmgr_handle(env)) == NULL ||
	    (site = SITE_FROM_EID(db_repmgr, db_repmgr->master_eid)) == NULL ||
	    site->state != SITE_CONNECTED || site->ref.conn == NULL ||
	    !IS_READY_STATE(site->ref.conn->state))
		return (NULL);
	return (site->ref.conn);
}

// The buffer must hold MAX_SITE_LOC_STRING bytes; a longer host name is cut off by snprintf, still
// with a terminating null.
char *
__repmgr_format_site(const REPMGR_NETADDR *addr, char *buf)
{
	(void)snprintf(buf, MAX_SITE_LOC_STRING, "site %s:%lu",
	    addr->host == NULL ? "" : addr->host, (unsigned long)addr->port);
	return (buf);
}

char *
__repmgr_format_eid(ENV *env, int eid, char *buf)
{
	DB_REPMGR *db_repmgr;
	REPMGR_SITE *site;

	if ((db_repmgr = __repmgr_handle(env)) != NULL &&
	    (site = SITE_FROM_EID(db_repmgr, eid)) != NULL)
		return (__repmgr_format_site(&site->net_addr, buf));
	(void)snprintf(buf, MAX_SITE_LOC_STRING, "(unidentified site)");
	return (buf);
}
