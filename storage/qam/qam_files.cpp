/*
 * qam/qam_files.cpp --
 *	Extent file names: "DIR/__dbq.BASE.N" beside the queue's file, with
 *	"." for a name without a directory.
 */
#include "kdb_int.h"

/* Format the name of extent extid into buf of size bytes; *lenp its length. */
static int
__qam_name_format(ENV *env, const char *name, uint32_t extid, char *buf,
    size_t size, size_t *lenp)
{
	const char *sep;
	int n;

	/* A name without a directory is beside the process: ".". */
	if ((sep = strrchr(name, PATH_SEPARATOR)) == NULL)
		n = snprintf(buf, size, ".%c__dbq.%s.%u", PATH_SEPARATOR, name,
		    (unsigned)extid);
	else
		n = snprintf(buf, size, "%.*s%c__dbq.%s.%u", (int)(sep - name),
		    name, PATH_SEPARATOR, sep + 1, (unsigned)extid);
	if (n < 0 || (size_t)n >= size) {
		__db_errx(env, "%s: queue extent file name too long", name);
		return (ENAMETOOLONG);
	}
	*lenp = (size_t)n;
	return (0);
}

/*
 * __qam_extent_name --
 *	The name of extent extid of the queue in file name; a name that does
 *	not fit size bytes (QAM_EXTENT_NAME_MAX for the buffer pool) is
 *	ENAMETOOLONG, never a truncated name.
 */
int
__qam_extent_name(ENV *env, const char *name, uint32_t extid, char *buf,
    size_t size)
{
	size_t len;

	return (__qam_name_format(env, name, extid, buf, size, &len));
}

/*
 * __qam_extent_name_array --
 *	The names of extents extids[0..n-1] of the queue in file name, as one
 *	allocation: n + 1 pointers (the last NULL), then the names.  The
 *	block is sized from the names themselves.  The caller frees it with
 *	one __os_free; no extents give *namesp NULL.
 */
int
__qam_extent_name_array(ENV *env, const char *name, const uint32_t *extids,
    uint32_t n, char ***namesp)
{
	char buf[QAM_EXTENT_NAME_MAX], **names, *p;
	size_t len, total;
	uint32_t i;

	*namesp = NULL;
	if (n == 0)
		return (0);
	total = ((size_t)n + 1) * sizeof(char *);
	for (i = 0; i < n; ++i) {
		DB_RET(__qam_name_format(env, name, extids[i], buf,
		    sizeof(buf), &len));
		total += len + 1;
	}
	DB_RET(__os_malloc(env, total, &names));
	p = (char *)(names + n + 1);
	for (i = 0; i < n; ++i) {
		(void)__qam_name_format(env, name, extids[i], p,
		    total - (size_t)(p - (char *)names), &len);
		names[i] = p;
		p += len + 1;
	}
	names[n] = NULL;
	*namesp = names;
	return (0);
}
