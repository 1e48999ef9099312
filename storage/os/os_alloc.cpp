/*
 * os/os_alloc.cpp --
 *	Private memory of the storage engine.
 *
 *	Two families that must never be mixed:
 *
 *	- library-owned blocks (__os_malloc, __os_calloc, __os_realloc,
 *	  __os_strdup, freed with __os_free).  Layout of one block:
 *
 *		offset 0	8 bytes	total block length in host order:
 *					the caller's size (0 counts as 1)
 *					plus 9
 *		offset 8	size	the caller's area (the pointer the
 *					caller holds)
 *		last byte	1	guard byte 0xdb
 *
 *	  The whole block is filled with 0xdb when allocated and again when
 *	  freed, so that reads of uninitialised or freed memory show up; the
 *	  guard byte is checked on free and realloc, and a broken guard ends
 *	  the process.
 *
 *	- application-owned blocks (__os_umalloc, __os_urealloc, freed with
 *	  __os_ufree or by the application): plain memory from the
 *	  environment's application allocator, else the process-wide hook,
 *	  else the C library, handed to the application.
 *
 *	The process-wide hooks live in __db_global_values and are set by the
 *	exported db_env_set_func_* setters before any environment exists.
 */
#include "kdb_int.h"
#include "os/os_int.h"

DB_GLOBALS __db_global_values = { NULL, NULL, NULL };

/* The header of a library-owned block, from the caller's pointer. */
#define	BLOCK_HDR(p)	((uint8_t *)(p) - sizeof(uint64_t))

static uint64_t
block_len(const uint8_t *hdr)
{
	uint64_t len;

	memcpy(&len, hdr, sizeof(len));
	return (len);
}

/*
 * alloc_error --
 *	The error of a failed system allocation: the C library's error number,
 *	or ENOMEM when it left none.  The byte count reported is the one asked
 *	of the allocator, cut to 32 bits.
 */
static int
alloc_error(ENV *env, const char *what, size_t nbytes)
{
	int ret;

	if ((ret = __os_get_errno_raw()) == 0) {
		__os_set_errno(ENOMEM);
		ret = ENOMEM;
	}
	__db_err(env, ret, "%s: %lu", what, (unsigned long)(uint32_t)nbytes);
	return (ret);
}

/* sys_malloc, sys_realloc --
 *	The allocator of the process: the hook when set, else the C library;
 *	an injected allocation fault fails the call as the system would. */
static void *
sys_malloc(size_t n)
{
	int ret;

	if ((ret = __os_fault_check(DB_OS_FAULT_ALLOC)) != 0) {
		__os_set_errno(ret);
		return (NULL);
	}
	return (__db_global_values.j_malloc != NULL ?
	    __db_global_values.j_malloc(n) : malloc(n));
}

static void *
sys_realloc(void *p, size_t n)
{
	int ret;

	if ((ret = __os_fault_check(DB_OS_FAULT_ALLOC)) != 0) {
		__os_set_errno(ret);
		return (NULL);
	}
	return (__db_global_values.j_realloc != NULL ?
	    __db_global_values.j_realloc(p, n) : realloc(p, n));
}

static void
sys_free(void *p)
{
	if (__db_global_values.j_free != NULL)
		__db_global_values.j_free(p);
	else
		free(p);
}

/*
 * block_size --
 *	The total length of a library-owned block for a request of size
 *	bytes, or 0 when it does not fit a size_t.
 */
static size_t
block_size(size_t size)
{
	if (size == 0)
		size = 1;
	if (size > SIZE_MAX - DB_OS_ALLOC_OVERHEAD)
		return (0);
	return (size + DB_OS_ALLOC_OVERHEAD);
}

static void
block_seal(uint8_t *hdr, size_t total)
{
	uint64_t len;

	len = total;
	memcpy(hdr, &len, sizeof(len));
	hdr[total - 1] = DB_OS_GUARD_BYTE;
}

/*
 * guard_check --
 *	A library-owned block's guard byte must be intact; a broken one means
 *	memory was overwritten and the process cannot go on safely.
 */
static void
guard_check(ENV *env, void *ptr)
{
	uint8_t *hdr;

	hdr = BLOCK_HDR(ptr);
	if (hdr[block_len(hdr) - 1] != DB_OS_GUARD_BYTE)
		__os_guard_failure(env);
}

/*
 * __os_guard_failure --
 *	Report a broken guard byte and end the process.
 */
void
__os_guard_failure(ENV *env)
{
	__db_errx(env, "Guard byte incorrect during free");
	__os_abort(env);
}

/*
 * __os_malloc --
 *	Allocate a library-owned block of size bytes into *(void **)retp.
 */
int
__os_malloc(ENV *env, size_t size, void *retp)
{
	uint8_t *hdr;
	size_t total;

	*(void **)retp = NULL;
	if ((total = block_size(size)) == 0) {
		__os_set_errno(ENOMEM);
		return (alloc_error(env, "malloc", size));
	}
	if ((hdr = (uint8_t *)sys_malloc(total)) == NULL)
		return (alloc_error(env, "malloc", total));

	memset(hdr, DB_OS_GUARD_BYTE, total);
	block_seal(hdr, total);
	*(void **)retp = hdr + sizeof(uint64_t);
	return (0);
}

/*
 * __os_calloc --
 *	Allocate a zeroed library-owned block of count * size bytes.  A
 *	product that does not fit a size_t is refused, so that the caller
 *	never gets a block smaller than it asked for.
 */
int
__os_calloc(ENV *env, size_t count, size_t size, void *retp)
{
	int ret;

	if (size != 0 && count > SIZE_MAX / size) {
		*(void **)retp = NULL;
		__os_set_errno(ENOMEM);
		return (alloc_error(env, "malloc", SIZE_MAX));
	}
	if ((ret = __os_malloc(env, count * size, retp)) != 0)
		return (ret);
	memset(*(void **)retp, 0, count * size);
	return (0);
}

/*
 * __os_realloc --
 *	Resize the library-owned block at *(void **)retp to size bytes (a
 *	null pointer allocates).  On failure *retp keeps the old, still valid
 *	block.  Bytes added by growth are not filled.
 */
int
__os_realloc(ENV *env, size_t size, void *retp)
{
	uint8_t *hdr, *nhdr;
	size_t total;
	void *ptr;

	if ((ptr = *(void **)retp) == NULL)
		return (__os_malloc(env, size, retp));

	guard_check(env, ptr);
	if ((total = block_size(size)) == 0) {
		__os_set_errno(ENOMEM);
		return (alloc_error(env, "realloc", size));
	}
	hdr = BLOCK_HDR(ptr);
	if ((nhdr = (uint8_t *)sys_realloc(hdr, total)) == NULL)
		return (alloc_error(env, "realloc", total));

	block_seal(nhdr, total);
	*(void **)retp = nhdr + sizeof(uint64_t);
	return (0);
}

/*
 * __os_free --
 *	Check and release a library-owned block; NULL does nothing.
 */
void
__os_free(ENV *env, void *ptr)
{
	uint8_t *hdr;

	if (ptr == NULL)
		return;
	guard_check(env, ptr);
	hdr = BLOCK_HDR(ptr);
	memset(hdr, DB_OS_GUARD_BYTE, block_len(hdr));
	sys_free(hdr);
}

/*
 * __os_strdup --
 *	A library-owned copy of str.
 */
int
__os_strdup(ENV *env, const char *str, void *retp)
{
	size_t size;
	int ret;
	void *p;

	*(void **)retp = NULL;
	size = strlen(str) + 1;
	if ((ret = __os_malloc(env, size, &p)) != 0)
		return (ret);
	memcpy(p, str, size);
	*(void **)retp = p;
	return (0);
}

/* The environment's application allocators, if any. */
static DB_ENV *
app_env(ENV *env)
{
	return (env == NULL ? NULL : env->dbenv);
}

/*
 * __os_umalloc --
 *	Allocate size bytes (0 counts as 1) for the application.
 */
int
__os_umalloc(ENV *env, size_t size, void *retp)
{
	DB_ENV *dbenv;
	void *p;

	*(void **)retp = NULL;
	if (size == 0)
		size = 1;

	if ((dbenv = app_env(env)) != NULL && dbenv->app_malloc != NULL) {
		if ((p = dbenv->app_malloc(size)) == NULL) {
			__db_errx(env,
			    "user-specified malloc function returned NULL");
			return (ENOMEM);
		}
	} else if ((p = sys_malloc(size)) == NULL)
		return (alloc_error(env, "malloc", size));

	*(void **)retp = p;
	return (0);
}

/*
 * __os_urealloc --
 *	Resize the application block at *(void **)retp to size bytes (0
 *	counts as 1).  An application realloc is called even for a null
 *	pointer.  On failure *retp keeps the old block, which is still valid
 *	and still the caller's: dropping the pointer would lose the block.
 */
int
__os_urealloc(ENV *env, size_t size, void *retp)
{
	DB_ENV *dbenv;
	void *p, *ptr;

	ptr = *(void **)retp;
	if (size == 0)
		size = 1;

	if ((dbenv = app_env(env)) != NULL && dbenv->app_realloc != NULL) {
		if ((p = dbenv->app_realloc(ptr, size)) == NULL) {
			__db_errx(env,
			    "User-specified realloc function returned NULL");
			return (ENOMEM);
		}
	} else if (ptr == NULL)
		return (__os_umalloc(env, size, retp));
	else if ((p = sys_realloc(ptr, size)) == NULL)
		return (alloc_error(env, "realloc", size));

	*(void **)retp = p;
	return (0);
}

/*
 * __os_ufree --
 *	Free an application block: the application's free, else the hook,
 *	else the C library.  Null pointers are passed on as they are.
 */
void
__os_ufree(ENV *env, void *ptr)
{
	DB_ENV *dbenv;

	if ((dbenv = app_env(env)) != NULL && dbenv->app_free != NULL)
		dbenv->app_free(ptr);
	else
		sys_free(ptr);
}

/*
 * __os_copy_bytes --
 *	Copy len bytes with no assumption on the alignment of either side.
 */
void *
__os_copy_bytes(void *dst, const void *src, size_t len)
{
	if (len != 0)
		memcpy(dst, src, len);
	return (dst);
}

/*
 * db_env_set_func_malloc, db_env_set_func_realloc, db_env_set_func_free --
 *	Replace the process's allocator (NULL restores the C library).  Meant
 *	to be called before any environment is created.
 */
int
db_env_set_func_malloc(void *(*fn)(size_t))
{
	__db_global_values.j_malloc = fn;
	return (0);
}

int
db_env_set_func_realloc(void *(*fn)(void *, size_t))
{
	__db_global_values.j_realloc = fn;
	return (0);
}

int
db_env_set_func_free(void (*fn)(void *))
{
	__db_global_values.j_free = fn;
	return (0);
}
