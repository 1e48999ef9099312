/*
 * env/env_region.cpp --
 *	Regions: creating and joining the primary region "__db.001" with its
 *	consistency checks, the table of REGION descriptors, attaching and
 *	detaching the other regions "__db.%03d", the count of processes using
 *	the environment, and destroying regions and removing their files.
 *	The memory inside each region is handed out by env_alloc.cpp; the
 *	mapping itself is the operating-system layer's (os/os_map.cpp).
 *
 *	Creation of "__db.001" is serialised through the file system: the
 *	exclusive create succeeds for one process only.  The others map the
 *	file and retry (sleeping 3, 6 and 9 seconds) until the creator has
 *	written `magic' at the very end of its DB_ENV->open and the sizes
 *	agree.  `magic' is published with a release store and read with an
 *	acquire load, so that a joiner that sees it also sees everything the
 *	creator wrote before it.
 *
 *	Phases of one attempt of __env_primary_attach:
 *	  name		the file, and whether this process creates it
 *	  join size	the region's size from its file (or its system-memory
 *			record)
 *	  join check	map it; version, signature, panic, magic, descriptor
 *			and subsystems
 *	  create	size, map and fill in a new region
 *	An attempt that fails is undone; one that met a region still being
 *	made is tried again.
 */
#include "kdb_int.h"
#include "env/env_int.h"

/* Region sizes are multiples of this. */
#define	REGION_ROUND	8192
#define	REGION_ROUND_MAX	0xFFFFE000ULL

/* Number of attempts to join the primary region. */
#define	PRIMARY_ATTEMPTS	4

/*
 * __env_struct_sig --
 *	The build signature: a hash of the sizes of the structures that live
 *	in regions or are shared between processes, in a fixed order, so that
 *	builds with different layouts refuse each other's environments.
 *	Slots that no structure fills yet are 0; later parts of the engine add
 *	theirs in the free slots, in order.
 */
uint32_t
__env_struct_sig(void)
{
	uint16_t sizes[106];
	int i;

	memset(sizes, 0, sizeof(sizes));
	i = 0;
	sizes[i++] = (uint16_t)sizeof(REGENV);
	sizes[i++] = (uint16_t)sizeof(REGION);
	sizes[i++] = (uint16_t)sizeof(REGION_ALLOC_HEAD);
	sizes[i++] = (uint16_t)sizeof(REGION_ALLOC_CHUNK);
	sizes[i++] = (uint16_t)sizeof(ALLOC_SH_HEAD);
	sizes[i++] = (uint16_t)sizeof(ALLOC_SH_LINK);
	sizes[i++] = (uint16_t)sizeof(DB_MUTEX);
	sizes[i++] = (uint16_t)sizeof(DB_SHLIST_HEAD);
	sizes[i++] = (uint16_t)sizeof(REGION_CIPHER);
	sizes[i++] = (uint16_t)sizeof(DB_THREAD_TABLE);
	sizes[i++] = (uint16_t)sizeof(DB_THREAD_INFO);
	sizes[i++] = (uint16_t)sizeof(PIN_RECORD);
	sizes[i++] = (uint16_t)sizeof(DB_LSN);
	return (__ham_func5(NULL, sizes, sizeof(sizes)));
}

/*
 * __env_region_sys_attach --
 *	Map a region described by rp.  A new region's size is rounded to a
 *	multiple of 8192 bytes first.  A private region gets a 128-byte heap
 *	block (room for a REGENV) and a byte budget of its size.
 */
int
__env_region_sys_attach(ENV *env, REGINFO *infop, REGION *rp)
{
	int ret;

	if (F_ISSET(infop, REGION_CREATE)) {
		if (rp->size >= REGION_ROUND_MAX)
			rp->size -= rp->size % REGION_ROUND;
		else
			rp->size = (rp->size + REGION_ROUND - 1) /
			    REGION_ROUND * REGION_ROUND;
	}

	if (F_ISSET(env, ENV_PRIVATE)) {
		if ((ret = __os_malloc(env, sizeof(REGENV), &infop->addr)) != 0)
			return (ret);
		infop->max_alloc = (size_t)rp->size;
		return (0);
	}

	if ((ret = __os_region_map(env, infop, rp)) != 0)
		return (ret);
	infop->mapped = *rp;
	if (((uintptr_t)infop->addr & 7) != 0) {
		__db_errx(env, "region memory was not correctly aligned");
		(void)__os_region_unmap(env, infop,
		    F_ISSET(infop, REGION_CREATE) ? 1 : 0);
		return (EINVAL);
	}
	return (0);
}

/*
 * __env_region_sys_detach --
 *	Unmap a region with the size and segment this process mapped, which a
 *	forced remove by another process cannot have overwritten.
 */
int
__env_region_sys_detach(ENV *env, REGINFO *infop, int destroy)
{
	REGION *rp;
	int ret;

	if (F_ISSET(env, ENV_PRIVATE)) {
		__env_region_free_private(infop);
		if (infop->addr != NULL)
			__os_free(env, infop->addr);
		infop->addr = NULL;
		return (0);
	}
	rp = infop->rp;
	infop->rp = &infop->mapped;
	ret = __os_region_unmap(env, infop, destroy);
	infop->rp = rp;
	return (ret);
}

/*
 * __env_region_fault --
 *	With DB_REGION_INIT, touch every 512th byte of a shared region so that
 *	the system commits its pages at open: write a new one, read an old one.
 */
void
__env_region_fault(ENV *env, void *addr, size_t size, int created)
{
	volatile uint8_t *p;
	uint8_t sink;
	size_t i;

	if (F_ISSET(env, ENV_PRIVATE) ||
	    !F_ISSET(env->dbenv, DB_ENV_REGION_INIT))
		return;
	p = (volatile uint8_t *)addr;
	sink = 0;
	for (i = 0; i < size; i += 512) {
		if (created)
			p[i] = 0xdb;
		else
			sink ^= p[i];
	}
	(void)sink;
}

/*
 * __env_region_descriptor_get --
 *	Find the descriptor a REGINFO asks for, or make a new one when the
 *	caller may create the region.  A request with an id wants that id;
 *	one without an id and with REGION_JOIN_OK takes the lowest id of its
 *	type.  New ids are the highest in use + 1.
 */
int
__env_region_descriptor_get(ENV *env, REGINFO *env_infop, REGINFO *infop,
    REGION **rpp)
{
	REGENV *renv;
	REGION *rp, *first_rp, *empty, *found;
	uint32_t i, maxid;

	*rpp = NULL;
	renv = (REGENV *)env_infop->primary;
	first_rp = (REGION *)R_ADDR(env_infop, renv->region_off);

	maxid = 1;
	empty = found = NULL;
	for (i = 0; i < renv->region_cnt; ++i) {
		rp = &first_rp[i];
		if (rp->id == 0) {
			if (empty == NULL)
				empty = rp;
			continue;
		}
		if (rp->id > maxid)
			maxid = rp->id;
		if (infop->id != 0) {
			if (rp->id == infop->id) {
				found = rp;
				break;
			}
		} else if (F_ISSET(infop, REGION_JOIN_OK) &&
		    rp->type == infop->type &&
		    (found == NULL || rp->id < found->id))
			found = rp;
	}
	if (found != NULL) {
		*rpp = found;
		return (0);
	}
	if (!F_ISSET(infop, REGION_CREATE_OK))
		return (ENOENT);
	if (empty == NULL) {
		__db_errx(env, "no room remaining for additional REGIONs");
		return (ENOENT);
	}
	memset(empty, 0, sizeof(*empty));
	empty->segid = -1;
	empty->type = infop->type;
	empty->id = infop->id != 0 ? infop->id : maxid + 1;
	F_SET(infop, REGION_CREATE);
	*rpp = empty;
	return (0);
}

void
__env_region_descriptor_clear(ENV *env, REGION *rp)
{
	(void)env;
	rp->id = 0;
}

/* Undo a failed or retried attempt of __env_primary_attach. */
static void
__env_primary_attempt_undo(ENV *env, REGINFO *infop, REGION *tregion,
    int mapped)
{
	REGION rcopy;
	int destroy;

	if (env->lockfhp != NULL) {
		(void)__os_closehandle(env, env->lockfhp);
		env->lockfhp = NULL;
	}
	destroy = F_ISSET(infop, REGION_CREATE) ? 1 : 0;
	if (mapped) {
		/* Unmapping must not read a descriptor inside the mapping. */
		rcopy = infop->rp == NULL ? *tregion : *infop->rp;
		infop->rp = &rcopy;
		if (infop->primary != NULL)
			infop->addr = infop->primary;
		(void)__env_region_sys_detach(env, infop, destroy);
	} else if (destroy && !F_ISSET(env, ENV_PRIVATE) && infop->name != NULL)
		(void)__os_unlink(env, infop->name, 0);
	if (infop->name != NULL)
		__os_free(env, infop->name);
	__os_free(env, infop);
}

/*
 * One attempt to create or join the primary region: its REGINFO, the
 * descriptor the region is attached through until it has its own
 * (tregion), whether the region is mapped (for the undo), and whether a
 * failed attempt may be tried again (retry: the region is being made or
 * changed by another process).
 */
typedef struct __env_primary {
	ENV *env;
	REGINFO *infop;
	REGION tregion;
	uint32_t *init_flagsp;
	uint32_t signature;
	int mapped, retry;
} ENV_PRIMARY;

/*
 * Name the region's file and decide: *createp set when this process
 * creates the environment (a private one, or the file made exclusively
 * here), clear when it joins an existing one.
 */
static int
__env_primary_name(ENV_PRIMARY *pa, int create_ok, int *createp)
{
	ENV *env;
	REGINFO *infop;
	int ret;

	env = pa->env;
	infop = pa->infop;
	*createp = 0;
	if (F_ISSET(env, ENV_PRIVATE)) {
		DB_RET(__os_strdup(env, DB_REGION_NAME_PRIVATE, &infop->name));
		*createp = 1;
		return (0);
	}
	DB_RET(__env_path_resolve(env, FILE_KIND_NONE,
	    DB_REGION_ENV, NULL, &infop->name));
	if (create_ok) {
		ret = __os_open(env, infop->name, 0,
		    DB_OS_CREATE | DB_OS_EXCL | DB_OS_REGION,
		    env->db_mode, &env->lockfhp);
		if (ret == 0) {
			*createp = 1;
			return (0);
		}
		if (ret != EEXIST) {
			__db_err(env, ret, "%s", infop->name);
			return (ret);
		}
	}
	return (0);
}

/*
 * Join: the size of the existing region from its file, which holds the
 * region itself or, for one in system memory, a record of its size and
 * segment id.  A file of another size is one still being written.
 */
static int
__env_primary_join_size(ENV_PRIMARY *pa)
{
	ENV *env;
	REGINFO *infop;
	uint64_t sysmem[2];
	size_t nr, size;
	uint32_t bytes, mbytes;
	int ret;

	env = pa->env;
	infop = pa->infop;
	F_CLR(infop, REGION_CREATE_OK);
	DB_RET(__os_open(env, infop->name, 0, DB_OS_REGION,
	    env->db_mode, &env->lockfhp));
	if ((ret = __os_ioinfo(env, infop->name, env->lockfhp,
	    &mbytes, &bytes, NULL)) != 0) {
		__db_err(env, ret, "%s", infop->name);
		return (ret);
	}
	size = (size_t)mbytes * 1048576 + bytes;
	if (size > DB_SYSMEM_RECORD_SIZE) {
		if (F_ISSET(env, ENV_SYSTEM_MEM)) {
			__db_errx(env,
		    "%s: existing environment not created in system memory",
			    infop->name);
			return (EINVAL);
		}
		pa->tregion.segid = -1;
	} else if (size == DB_SYSMEM_RECORD_SIZE) {
		if ((ret = __os_read(env, env->lockfhp, sysmem,
		    sizeof(sysmem), &nr)) != 0 || nr != sizeof(sysmem)) {
			if (ret == 0)
				ret = EIO;
			__db_err(env, ret,
			    "%s: unable to read system-memory information",
			    infop->name);
			return (ret);
		}
		size = (size_t)sysmem[0];
		memcpy(&pa->tregion.segid, &sysmem[1],
		    sizeof(pa->tregion.segid));
		F_SET(env, ENV_SYSTEM_MEM);
	} else {
		pa->retry = 1;
		return (0);
	}
	(void)__os_closehandle(env, env->lockfhp);
	env->lockfhp = NULL;
	pa->tregion.size = size;
	return (0);
}

/*
 * Join: map the region and check its header (version, build signature,
 * panic, magic number), its descriptor and the subsystems it was made
 * with.  A header not yet filled in, or a size that changed, is a region
 * another process is making: retry.
 */
static int
__env_primary_join_check(ENV_PRIMARY *pa)
{
	ENV *env;
	REGENV *renv;
	REGINFO *infop;
	REGION *rp;
	int ret;

	env = pa->env;
	infop = pa->infop;
	infop->rp = &pa->tregion;
	DB_RET(__env_region_sys_attach(env, infop, &pa->tregion));
	pa->mapped = 1;
	infop->primary = infop->addr;
	infop->addr = (uint8_t *)infop->addr + sizeof(REGENV);
	renv = (REGENV *)infop->primary;

	/*
	 * A zeroed header is a region whose creator has mapped it but not
	 * yet filled it in: wait as for a missing magic number.
	 */
	if (renv->majver != DB_VERSION_MAJOR ||
	    renv->minver != DB_VERSION_MINOR) {
		if (renv->majver == 0 && renv->minver == 0 &&
		    __atomic_load_n(&renv->magic, __ATOMIC_ACQUIRE) == 0) {
			pa->retry = 1;
			return (0);
		}
		if (renv->majver != 0 || renv->minver != 0) {
			__db_errx(env,
		    "Program version %d.%d doesn't match environment version %d.%d",
			    DB_VERSION_MAJOR, DB_VERSION_MINOR,
			    (int)renv->majver, (int)renv->minver);
			return (DB_VERSION_MISMATCH);
		}
		return (EINVAL);
	}
	if (renv->signature != pa->signature) {
		__db_errx(env, "Build signature doesn't match environment");
		return (DB_VERSION_MISMATCH);
	}
	if (renv->panic != 0 && !F_ISSET(env->dbenv, DB_ENV_NOPANIC))
		return (__env_panic_report(env));
	if (__atomic_load_n(&renv->magic, __ATOMIC_ACQUIRE) !=
	    DB_REGION_MAGIC) {
		pa->retry = 1;
		return (0);
	}
	ret = 0;
	if (renv->region_cnt == 0 || !__env_roff_valid(infop,
	    renv->region_off,
	    (uint64_t)renv->region_cnt * sizeof(REGION)) ||
	    (ret = __env_region_descriptor_get(env, infop, infop,
	    &rp)) != 0 || rp == NULL) {
		__db_errx(env, "%s: unable to find environment",
		    infop->name);
		return (ret == 0 ? EINVAL : ret);
	}
	infop->rp = rp;
	if (rp->size != pa->tregion.size) {
		infop->rp = NULL;
		pa->retry = 1;
		return (0);
	}
	if (pa->init_flagsp != NULL) {
		if ((*pa->init_flagsp & ~renv->init_flags) != 0) {
			__db_errx(env,
		    "configured environment flags incompatible with existing environment");
			return (EINVAL);
		}
		*pa->init_flagsp = renv->init_flags;
	}
	__env_region_fault(env, infop->primary, (size_t)rp->size, 0);
	return (0);
}

/*
 * Create: size and map the region, fill in its header and descriptor
 * array, and, for a region in system memory, write its size and segment
 * id to the region's file for the processes that join it.
 */
static int
__env_primary_create(ENV_PRIMARY *pa)
{
	DB_ENV *dbenv;
	ENV *env;
	REGENV *renv;
	REGINFO *infop;
	REGION *rp;
	uint64_t sysmem[2];
	size_t nw, size;
	uint32_t i, nregions, tc;
	int maj, min, patch, ret;

	env = pa->env;
	dbenv = env->dbenv;
	infop = pa->infop;
	F_SET(infop, REGION_CREATE);
	nregions = __memp_region_count_max(env) + 10;
	tc = dbenv->thread_count;
	size = nregions * sizeof(REGION) + dbenv->passwd_len +
	    (tc + tc / 4) * __env_region_alloc_size(112) +
	    env->thr_nbucket * __env_region_alloc_size(16) + 16384;
	pa->tregion.size = size;
	pa->tregion.segid = -1;
	infop->rp = &pa->tregion;
	DB_RET(__env_region_sys_attach(env, infop, &pa->tregion));
	pa->mapped = 1;
	__env_region_fault(env, infop->addr, (size_t)pa->tregion.size, 1);
	infop->primary = infop->addr;
	infop->addr = (uint8_t *)infop->addr + sizeof(REGENV);
	__env_region_alloc_init(infop,
	    (size_t)pa->tregion.size - sizeof(REGENV));

	renv = (REGENV *)infop->primary;
	memset(renv, 0, sizeof(*renv));
	(void)db_version(&maj, &min, &patch);
	renv->majver = (uint32_t)maj;
	renv->minver = (uint32_t)min;
	renv->patchver = (uint32_t)patch;
	renv->signature = pa->signature;
	renv->timestamp = (int64_t)time(NULL);
	__os_unique_id(env, &renv->envid);
	renv->init_flags = pa->init_flagsp == NULL ? 0 : *pa->init_flagsp;
	renv->region_cnt = nregions;

	if ((ret = __env_region_alloc(infop,
	    nregions * sizeof(REGION), &rp)) != 0) {
		__db_err(env, ret, "unable to create new master region array");
		return (ret);
	}
	renv->region_off = R_OFFSET(infop, rp);
	for (i = 0; i < nregions; ++i)
		rp[i].id = 0;

	if ((ret = __env_region_descriptor_get(env, infop, infop,
	    &rp)) != 0 || rp == NULL) {
		__db_errx(env, "%s: unable to find environment", infop->name);
		return (ret == 0 ? EINVAL : ret);
	}
	rp->size = pa->tregion.size;
	rp->segid = pa->tregion.segid;
	infop->rp = rp;

	if (pa->tregion.segid != -1) {
		sysmem[0] = pa->tregion.size;
		sysmem[1] = 0;
		memcpy(&sysmem[1], &pa->tregion.segid,
		    sizeof(pa->tregion.segid));
		if ((ret = __os_write(env, env->lockfhp, sysmem,
		    sizeof(sysmem), &nw)) != 0 || nw != sizeof(sysmem)) {
			if (ret == 0)
				ret = EIO;
			__db_err(env, ret,
			    "%s: unable to write out public environment ID",
			    infop->name);
			return (ret);
		}
	}
	if (env->lockfhp != NULL) {
		(void)__os_closehandle(env, env->lockfhp);
		env->lockfhp = NULL;
	}
	return (0);
}

/*
 * One attempt: name the region's file, then create the region or join
 * the existing one.  Success leaves pa->retry clear.
 */
static int
__env_primary_attempt(ENV_PRIMARY *pa, int create_ok)
{
	int create;

	DB_RET(__env_primary_name(pa, create_ok, &create));
	if (create)
		return (__env_primary_create(pa));
	DB_RET(__env_primary_join_size(pa));
	if (pa->retry)
		return (0);
	return (__env_primary_join_check(pa));
}

/*
 * __env_primary_attach --
 *	Create or join the primary region.  *init_flagsp, when given, holds
 *	the REGENV_INIT_* subsystems the caller wants and comes back as those
 *	of the environment.  An attempt that meets a region another process
 *	is still making is undone and, with retry_ok, made again a little
 *	later, up to PRIMARY_ATTEMPTS times.
 */
int
__env_primary_attach(ENV *env, uint32_t *init_flagsp, int create_ok,
    int retry_ok)
{
	ENV_PRIMARY pa;
	int attempt, ret;

	pa.env = env;
	pa.init_flagsp = init_flagsp;
	pa.signature = __env_struct_sig();

	for (attempt = 1;; ++attempt) {
		pa.infop = NULL;
		pa.mapped = pa.retry = 0;
		memset(&pa.tregion, 0, sizeof(pa.tregion));
		pa.tregion.segid = -1;

		DB_RET(__os_calloc(env, 1, sizeof(REGINFO), &pa.infop));
		pa.infop->env = env;
		pa.infop->type = REGION_TYPE_ENV;
		pa.infop->id = 1;
		pa.infop->flags = REGION_JOIN_OK;
		if (create_ok)
			F_SET(pa.infop, REGION_CREATE_OK);

		if ((ret = __env_primary_attempt(&pa, create_ok)) == 0 &&
		    !pa.retry) {
			env->reginfo = pa.infop;
			return (0);
		}
		__env_primary_attempt_undo(env, pa.infop, &pa.tregion,
		    pa.mapped);
		if (!pa.retry)
			return (ret);
		if (!retry_ok || attempt >= PRIMARY_ATTEMPTS)
			break;
		__os_yield(env, (unsigned long)attempt * 3, 0);
	}
	__db_errx(env, "unable to join the environment");
	return (EAGAIN);
}

/*
 * __env_region_magic_set --
 *	Mark a region this process created as ready for others: the last step
 *	of a successful open.
 */
int
__env_region_magic_set(ENV *env)
{
	REGENV *renv;

	if (env->reginfo != NULL && F_ISSET(env->reginfo, REGION_CREATE)) {
		renv = (REGENV *)env->reginfo->primary;
		__atomic_store_n(&renv->magic, (uint32_t)DB_REGION_MAGIC,
		    __ATOMIC_RELEASE);
	}
	return (0);
}

void
__env_panic_flag_set(ENV *env, int on)
{
	REGENV *renv;

	if ((renv = ENV_REGENV(env)) != NULL)
		renv->panic = on ? 1 : 0;
}

/*
 * __env_primary_detach --
 *	Detach the primary region, destroying it when asked.  Every step runs;
 *	the first error is returned.
 */
int
__env_primary_detach(ENV *env, int destroy)
{
	REGINFO *infop;
	REGENV *renv;
	REGION rcopy;
	int ret;

	if ((infop = env->reginfo) == NULL)
		return (0);
	renv = (REGENV *)infop->primary;

	if (env->lockfhp != NULL) {
		(void)__os_closehandle(env, env->lockfhp);
		env->lockfhp = NULL;
	}
	if (destroy) {
		rcopy = *infop->rp;
		infop->rp = &rcopy;
		if (renv->region_off != 0)
			__env_region_free(infop,
			    R_ADDR(infop, renv->region_off));
	}
	env->reginfo = NULL;
	env->thr_hashtab = NULL;

	infop->addr = infop->primary;
	ret = __env_region_sys_detach(env, infop, destroy);

	if (infop->name != NULL)
		__os_free(env, infop->name);
	__os_free(env, infop);
	return (ret);
}

/*
 * __env_refcount_increment, __env_refcount_decrement --
 *	Count this process in the primary region's refcnt, under mtx_regenv.
 *	The creator allocates that mutex and the failure checks' mtx_failchk.
 */
int
__env_refcount_increment(ENV *env)
{
	REGINFO *infop;
	REGENV *renv;
	int ret;

	infop = env->reginfo;
	renv = (REGENV *)infop->primary;
	if (F_ISSET(infop, REGION_CREATE)) {
		if ((ret = __mutex_alloc(env, MUTEX_KIND_ENV_REGION, 0,
		    &renv->mtx_regenv)) != 0 ||
		    (ret = __mutex_alloc(env, MUTEX_KIND_ENV_REGION, 0,
		    &renv->mtx_failchk)) != 0)
			return (ret);
		renv->refcnt = 1;
	} else {
		if (MUTEX_LOCK(env, renv->mtx_regenv) != 0)
			return (DB_RUNRECOVERY);
		++renv->refcnt;
		if (MUTEX_UNLOCK(env, renv->mtx_regenv) != 0)
			return (DB_RUNRECOVERY);
	}
	F_SET(env, ENV_REF_COUNTED);
	return (0);
}

int
__env_refcount_decrement(ENV *env)
{
	REGINFO *infop;
	REGENV *renv;
	int ret;

	if ((infop = env->reginfo) == NULL)
		return (0);
	renv = (REGENV *)infop->primary;
	if (F_ISSET(env, ENV_REF_COUNTED)) {
		if (MUTEX_LOCK(env, renv->mtx_regenv) != 0)
			return (DB_RUNRECOVERY);
		if (renv->refcnt == 0)
			__db_errx(env, "environment reference count went negative");
		else
			--renv->refcnt;
		if (MUTEX_UNLOCK(env, renv->mtx_regenv) != 0)
			return (DB_RUNRECOVERY);
		F_CLR(env, ENV_REF_COUNTED);
	}
	if (F_ISSET(env, ENV_PRIVATE)) {
		ret = __mutex_free(env, &renv->mtx_failchk);
		DB_TRET(__mutex_free(env, &renv->mtx_regenv));
		return (ret);
	}
	return (0);
}

/*
 * __env_region_join --
 *	Attach a region other than the primary one, creating it when the
 *	REGINFO allows and it does not exist.  On REGION_CREATE the caller
 *	lays out its structures.
 */
int
__env_region_join(ENV *env, REGINFO *infop, size_t size)
{
	REGION *rp;
	char buf[sizeof(DB_REGION_FMT) + 20];
	int mapped, ret;

	F_CLR(infop, REGION_CREATE);
	if ((ret = __env_region_descriptor_get(env, env->reginfo, infop,
	    &rp)) != 0)
		return (ret);

	mapped = 0;
	infop->env = env;
	infop->rp = rp;
	infop->type = rp->type;
	infop->id = rp->id;
	if (F_ISSET(infop, REGION_CREATE))
		rp->size = size;

	(void)snprintf(buf, sizeof(buf), DB_REGION_FMT, (int)infop->id);
	if ((ret = __env_path_resolve(env, FILE_KIND_NONE, buf, NULL,
	    &infop->name)) != 0)
		goto err;

	if ((ret = __env_region_sys_attach(env, infop, rp)) != 0)
		goto err;
	mapped = 1;
	__env_region_fault(env, infop->addr, (size_t)rp->size,
	    F_ISSET(infop, REGION_CREATE) ? 1 : 0);
	if (F_ISSET(infop, REGION_CREATE))
		__env_region_alloc_init(infop, (size_t)rp->size);
	return (0);

err:	if (mapped)
		(void)__env_region_sys_detach(env, infop,
		    F_ISSET(infop, REGION_CREATE) ? 1 : 0);
	if (infop->name != NULL) {
		__os_free(env, infop->name);
		infop->name = NULL;
	}
	infop->rp = NULL;
	infop->id = 0;
	if (F_ISSET(infop, REGION_CREATE)) {
		__env_region_descriptor_clear(env, rp);
		F_CLR(infop, REGION_CREATE);
	}
	return (ret);
}

/*
 * __env_region_spans_check --
 *	Check the offsets and sizes a joining process read from the header of
 *	a region another process built: each span must lie inside this
 *	process's mapping, so that random bytes in a region file give an
 *	error here instead of a wild access or a huge allocation later.
 */
int
__env_region_spans_check(ENV *env, const REGINFO *infop,
    const REGION_SPAN *spans, size_t n)
{
	size_t i;

	for (i = 0; i < n; ++i)
		if (!__env_roff_valid(infop, spans[i].off, spans[i].len)) {
			__db_errx(env,
			    "%s: region damaged: %s (offset %lu, %llu bytes) "
			    "outside the region", infop->name, spans[i].what,
			    (unsigned long)spans[i].off,
			    (unsigned long long)spans[i].len);
			return (EINVAL);
		}
	return (0);
}

/*
 * __env_region_release --
 *	Detach a region other than the primary one; destroy it when asked or
 *	when the environment is private.
 */
int
__env_region_release(ENV *env, REGINFO *infop, int destroy)
{
	REGION *rp;
	int ret;

	rp = infop->rp;
	if (F_ISSET(env, ENV_PRIVATE)) {
		destroy = 1;
		if (infop->primary != NULL)
			__env_region_free(infop, infop->primary);
	}
	ret = __env_region_sys_detach(env, infop, destroy);
	if (destroy && rp != NULL)
		__env_region_descriptor_clear(env, rp);
	if (infop->name != NULL) {
		__os_free(env, infop->name);
		infop->name = NULL;
	}
	return (ret);
}

/*
 * __env_remove_check --
 *	First half of DB_ENV->remove: may the environment be removed?  An
 *	environment in use by a process is busy unless DB_FORCE is given or it
 *	has already panicked; a removable one is panicked so that late users
 *	stop.
 */
int
__env_remove_check(ENV *env, uint32_t flags)
{
	REGENV *renv;
	int ret;

	if (__env_primary_attach(env, NULL, 0, 1) != 0)
		return (0);
	renv = (REGENV *)env->reginfo->primary;
	if (MUTEX_LOCK(env, renv->mtx_regenv) != 0)
		ret = DB_RUNRECOVERY;
	else {
		if (renv->refcnt == 0 || LF_ISSET(DB_FORCE) ||
		    renv->panic != 0) {
			renv->panic = 1;
			ret = 0;
		} else
			ret = EBUSY;
		DB_TRET(MUTEX_UNLOCK(env, renv->mtx_regenv));
	}
	DB_TRET(__env_primary_detach(env, 0));
	return (ret);
}

/*
 * __env_regions_remove --
 *	Destroy every region of the environment and remove the region files.
 *	Runs without locks and despite a panic: nobody may use the
 *	environment any more.
 */
int
__env_regions_remove(ENV *env)
{
	DB_ENV *dbenv;
	REGINFO reginfo;
	REGENV *renv;
	REGION *rp;
	uint32_t i, saved;

	dbenv = env->dbenv;
	saved = dbenv->flags & (DB_ENV_NOLOCKING | DB_ENV_NOPANIC);
	F_SET(dbenv, DB_ENV_NOLOCKING | DB_ENV_NOPANIC);

	if (__env_primary_attach(env, NULL, 0, 0) == 0) {
		renv = (REGENV *)env->reginfo->primary;
		renv->panic = 1;
		rp = (REGION *)R_ADDR(env->reginfo, renv->region_off);
		for (i = 0; i < renv->region_cnt; ++i) {
			if (rp[i].id == 0 || rp[i].type == REGION_TYPE_ENV)
				continue;
			memset(&reginfo, 0, sizeof(reginfo));
			reginfo.id = rp[i].id;
			reginfo.type = rp[i].type;
			reginfo.flags = REGION_CREATE_OK;
			if (__env_region_join(env, &reginfo, 0) == 0)
				(void)__env_region_release(env, &reginfo, 1);
		}
		(void)__env_primary_detach(env, 1);
	}
	(void)__env_region_files_remove(env);

	F_CLR(dbenv, DB_ENV_NOLOCKING | DB_ENV_NOPANIC);
	F_SET(dbenv, saved);
	return (0);
}

/* Region files that removal leaves alone. */
static int
__env_region_file_kept(const char *name)
{
	static const char *const kept[] = {
		"__dbq.", "__dbp.", "__db.register", "__db.rep", NULL
	};
	int i;

	for (i = 0; kept[i] != NULL; ++i)
		if (strncmp(name, kept[i], strlen(kept[i])) == 0)
			return (1);
	return (0);
}

/*
 * __env_region_files_remove --
 *	Remove the region files in the home, "__db.001" last, leaving the
 *	registry, the replication files, the queue and partition files and
 *	the backups of transactions.  Unlink errors are ignored.
 */
int
__env_region_files_remove(ENV *env)
{
	char **names, *path, *dir, *sep, *p;
	int cnt, i, ret;

	names = NULL;
	cnt = 0;
	dir = NULL;
	if ((ret = __env_path_resolve(env, FILE_KIND_NONE, DB_REGION_ENV,
	    NULL, &path)) != 0)
		return (ret);
	if ((sep = strrchr(path, PATH_SEPARATOR)) == NULL)
		ret = __os_strdup(env, ".", &dir);
	else if (sep == path)
		ret = __os_strdup(env, "/", &dir);
	else {
		*sep = '\0';
		ret = __os_strdup(env, path, &dir);
		*sep = PATH_SEPARATOR;
	}
	if (ret != 0)
		goto done;

	if ((ret = __os_dirlist(env, dir, 0, &names, &cnt)) != 0) {
		__db_err(env, ret, "%s", dir);
		goto done;
	}
	for (i = cnt - 1; i >= 0; --i) {
		if (strncmp(names[i], DB_REGION_PREFIX,
		    sizeof(DB_REGION_PREFIX) - 1) != 0)
			continue;
		if (__env_region_file_kept(names[i]))
			continue;
		/*
		 * A transaction's backup of a database being removed or
		 * renamed is no region file: recovery may need it to bring
		 * the database back under its name.
		 */
		if (__db_backup_name_is_txn(names[i]))
			continue;
		if (strcmp(names[i], DB_REGION_ENV) == 0)
			continue;
		if (__env_path_resolve(env, FILE_KIND_NONE, names[i], NULL,
		    &p) != 0)
			continue;
		(void)__os_unlink(env, p, 1);
		__os_free(env, p);
	}
	(void)__os_unlink(env, path, 1);

done:	if (names != NULL)
		__os_dirfree(env, names, cnt);
	if (dir != NULL)
		__os_free(env, dir);
	__os_free(env, path);
	return (ret);
}
