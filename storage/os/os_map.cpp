/*
 * os/os_map.cpp --
 *	Mapping shared regions and database files into the address space.
 *
 *	A region of an environment that is not private is either
 *
 *	- file-backed (the default): its file "__db.%03d" in the home is
 *	  grown to the region's size and mapped shared, so that every process
 *	  that maps the file sees the same bytes; or
 *	- in system memory (ENV_SYSTEM_MEM): a System V shared-memory segment.
 *	  The segment id is kept in the region's descriptor (REGION segid),
 *	  where joining processes find it.  A new segment is created under
 *	  the key shm_key + region id - 1 when the application set a key, so
 *	  that other programs can find it, and without a key otherwise.
 *	  Segments outlive processes, so destroying the region removes it.
 *
 *	Regions stay mapped from __os_region_map to __os_region_unmap; the
 *	file handle used to map a file-backed region is closed at once.
 *	Failure to map a region panics the environment.
 */
#include "kdb_int.h"
#include "os/os_int.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

/* The mode of region files and segments: the environment's, else 0600. */
static int
region_mode(ENV *env)
{
	return (env->db_mode == 0 ? DB_OS_MODE_DEFAULT : env->db_mode);
}

/*
 * map_failed --
 *	Report a mapping failure (what names the step that failed) and panic
 *	the environment; DB_RUNRECOVERY is returned.
 */
static int
map_failed(ENV *env, int ret, const char *what)
{
	__db_err_system(env, ret, "%s", what);
	return (__env_panic(env, ret));
}

/*
 * shm_map --
 *	Attach the region's System V segment, creating it when the descriptor
 *	has none yet and the caller may create the region.
 */
static int
shm_map(ENV *env, REGINFO *infop, REGION *rp, size_t len, void **addrp)
{
	key_t key;
	void *addr;
	int id, ret;

	*addrp = NULL;
	if ((ret = __os_fault_check(DB_OS_FAULT_MAP)) != 0)
		return (map_failed(env, ret, "OpenFileMapping"));

	if ((id = rp->segid) == -1) {
		if (!F_ISSET(infop, REGION_CREATE_OK | REGION_CREATE))
			return (map_failed(env, ENOENT, "OpenFileMapping"));
		key = env->dbenv->shm_key == -1 ? IPC_PRIVATE :
		    (key_t)(env->dbenv->shm_key + (long)infop->id - 1);
		RETRY_CHK(((id = shmget(key, len,
		    IPC_CREAT | IPC_EXCL | region_mode(env))) == -1), ret);
		if (ret != 0)
			return (map_failed(env, ret, "OpenFileMapping"));
	}

	RETRY_CHK(((addr = shmat(id, NULL, 0)) == (void *)-1), ret);
	if (ret != 0) {
		if (rp->segid == -1)
			(void)shmctl(id, IPC_RMID, NULL);
		return (map_failed(env, ret, "MapViewOfFile"));
	}
	rp->segid = id;
	*addrp = addr;
	return (0);
}

/*
 * file_map --
 *	Map len bytes of the open region file, growing the file to len bytes
 *	first when it is shorter.  The space of a new region is allocated on
 *	disk at once where the file system can do so, so that a full disk is
 *	an error here instead of a fault when the memory is first touched.
 */
static int
file_map(ENV *env, REGINFO *infop, DB_FH *fhp, size_t len, void **addrp)
{
	struct stat sb;
	void *addr;
	int ret;

	*addrp = NULL;
	RETRY_CHK((fstat(fhp->fd, &sb) != 0), ret);
	if (ret != 0)
		return (map_failed(env, ret, "OpenFileMapping"));
	/*
	 * A region joined must be as long as its recorded size: a file cut
	 * short would be filled with zeros here, and its structures read as
	 * nonsense.  Only an empty file, which its creator may not have
	 * sized yet, is grown by a joiner.
	 */
	if (sb.st_size > 0 && (uint64_t)sb.st_size < len &&
	    !F_ISSET(infop, REGION_CREATE)) {
		__db_errx(env, "%s: region file is shorter than its size %lu",
		    infop->name, (unsigned long)len);
		return (EINVAL);
	}
	if ((uint64_t)sb.st_size < len) {
		ret = F_ISSET(infop, REGION_CREATE) ?
		    posix_fallocate(fhp->fd, 0, (off_t)len) : EOPNOTSUPP;
		if (ret == EOPNOTSUPP || ret == EINVAL)
			RETRY_CHK((FAULT_HIT(DB_OS_FAULT_TRUNCATE) ||
			    ftruncate(fhp->fd, (off_t)len) != 0), ret);
		if (ret != 0)
			return (map_failed(env, ret, "OpenFileMapping"));
	}

	if ((ret = __os_fault_check(DB_OS_FAULT_MAP)) != 0)
		return (map_failed(env, ret, "MapViewOfFile"));
	if ((addr = mmap(NULL, len, PROT_READ | PROT_WRITE, MAP_SHARED,
	    fhp->fd, 0)) == MAP_FAILED)
		return (map_failed(env,
		    __os_posix_err(__os_get_syserr()), "MapViewOfFile"));
#ifdef MADV_HUGEPAGE
	/*
	 * A cache's reads land on random pages of the region, and with the
	 * region mapped in 4 KB pages each one also misses the processor's
	 * address translations.  Asking for huge pages lets the kernel map
	 * the region's file in 2 MB pages throughout (it otherwise does so
	 * for only the parts its read-ahead happened to fill that way).  A
	 * hint: a kernel without them refuses it, and the mapping serves
	 * as before.
	 */
	(void)madvise(addr, len, MADV_HUGEPAGE);
#endif
	*addrp = addr;
	return (0);
}

/*
 * __os_region_map --
 *	Map the region described by rp (its size, and its segment in system
 *	memory) for infop, whose name is the region file; the address goes to
 *	infop->addr.
 */
int
__os_region_map(ENV *env, REGINFO *infop, REGION *rp)
{
	DB_FH *fhp;
	size_t len;
	int ret;

	infop->map_handle = NULL;
	len = (size_t)rp->size;
	if (len == 0 || (uint64_t)len != rp->size)
		return (EINVAL);

	if (F_ISSET(env, ENV_SYSTEM_MEM))
		return (shm_map(env, infop, rp, len, &infop->addr));

	if ((ret = __os_open(env, infop->name, 0, DB_OS_REGION |
	    (F_ISSET(infop, REGION_CREATE_OK) ? DB_OS_CREATE : 0),
	    region_mode(env), &fhp)) != 0) {
		__db_err(env, ret, "%s", infop->name);
		return (ret);
	}
	ret = file_map(env, infop, fhp, len, &infop->addr);
	DB_TRET(__os_closehandle(env, fhp));
	return (ret);
}

/*
 * __os_region_unmap --
 *	Unmap the region of infop; with destroy set also remove it: a system
 *	memory segment is removed, a region file is unlinked (overwritten
 *	first when the environment asks for that).  The first error is
 *	returned.
 */
int
__os_region_unmap(ENV *env, REGINFO *infop, int destroy)
{
	REGION *rp;
	int ret;

	ret = 0;
	infop->map_handle = NULL;
	if ((rp = infop->rp) == NULL)
		return (EINVAL);

	if (F_ISSET(env, ENV_SYSTEM_MEM)) {
		if (infop->addr != NULL && shmdt(infop->addr) != 0) {
			ret = __os_posix_err(__os_get_syserr());
			__db_err_system(env, ret, "UnmapViewOfFile");
		}
		if (destroy && rp->segid != -1 &&
		    shmctl(rp->segid, IPC_RMID, NULL) != 0 && ret == 0)
			ret = __os_posix_err(__os_get_syserr());
		infop->addr = NULL;
		return (ret);
	}

	if (infop->addr != NULL &&
	    munmap(infop->addr, (size_t)rp->size) != 0) {
		ret = __os_posix_err(__os_get_syserr());
		__db_err_system(env, ret, "UnmapViewOfFile");
	}
	infop->addr = NULL;
	if (destroy && infop->name != NULL)
		DB_TRET(__os_unlink(env, infop->name, 1));
	return (ret);
}

/*
 * __os_mapfile --
 *	Map len bytes of the open database file at path for the buffer pool:
 *	read-only, or shared read-write.
 */
int
__os_mapfile(ENV *env, const char *path, DB_FH *fhp, size_t len,
    int is_rdonly, void **addrp)
{
	void *addr;
	int ret;

	*addrp = NULL;
	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: mmap %s", path);

	if ((ret = __os_fault_check(DB_OS_FAULT_MAP)) != 0)
		return (map_failed(env, ret, "MapViewOfFile"));
	if ((addr = mmap(NULL, len, PROT_READ | (is_rdonly ? 0 : PROT_WRITE),
	    MAP_SHARED, fhp->fd, 0)) == MAP_FAILED)
		return (map_failed(env,
		    __os_posix_err(__os_get_syserr()), "MapViewOfFile"));
	*addrp = addr;
	return (0);
}

/*
 * __os_unmapfile --
 *	Unmap a file mapped by __os_mapfile.
 */
int
__os_unmapfile(ENV *env, void *addr, size_t len)
{
	if (__os_fileops_verbose(env, 0))
		__db_msg(env, "fileops: munmap");
	if (munmap(addr, len) != 0)
		return (__os_posix_err(__os_get_syserr()));
	return (0);
}
